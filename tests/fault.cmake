# Fault injection, load and bad input against the real import cycle: the import
# service, the archive exchange and the stand-in archive DLL, under Wine.

# "Another program" holding a file open, started by the tests.
add_executable(holdfile fault/holdfile.cpp)
target_compile_options(holdfile PRIVATE ${KELVO_WARNINGS})
target_include_directories(holdfile PRIVATE ${CMAKE_SOURCE_DIR})
target_link_options(holdfile PRIVATE -municode)
set_target_properties(holdfile PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELVO_TEST_DIR})

# "Another session" of the program on the same program folder.
add_executable(othersession fault/othersession.cpp)
target_compile_options(othersession PRIVATE ${KELVO_WARNINGS})
target_link_libraries(othersession PRIVATE kelvo_import)
target_link_options(othersession PRIVATE -municode)
set_target_properties(othersession PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELVO_TEST_DIR})

kelvo_add_test(fault_tests
  SOURCES fault/FaultFixture.cpp fault/InvariantTest.cpp fault/FolderFaultTest.cpp
          fault/ProcessFaultTest.cpp fault/ClaimFaultTest.cpp fault/FailClosedTest.cpp fault/CutShortTest.cpp fault/ArchiveFaultTest.cpp fault/BadInputTest.cpp fault/VolumeFaultTest.cpp
  LIBS kelvo_cycle_fixture)
add_dependencies(fault_tests holdfile othersession)

# Full and read-only volumes: mounted by the wrapper (as root), the Volume cases
# then run under Wine.
add_test(NAME fault_volumes
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fault/fault-volumes.sh $<TARGET_FILE:fault_tests>
  WORKING_DIRECTORY ${KELVO_TEST_DIR})
set_tests_properties(fault_volumes PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
