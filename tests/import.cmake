# The cycle on a program and a watch folder with test doubles for the operator:
# the fixture the import and the fault tests build on.
add_library(kelvo_cycle_fixture STATIC import/CycleFixture.cpp)
target_compile_options(kelvo_cycle_fixture PRIVATE ${KELVO_WARNINGS})
target_link_libraries(kelvo_cycle_fixture PUBLIC kelvo_import kelvo_testsupport)

kelvo_add_test(import_tests
  SOURCES import/ImportFixture.cpp import/CycleTest.cpp import/ListingTest.cpp import/ExchangeTest.cpp import/FailedDocumentsTest.cpp
          import/CrossVolumeTest.cpp import/JournalTest.cpp
          import/SharedFolderTest.cpp import/FileMoveTest.cpp import/WaitingDocumentsTest.cpp
          import/HangingArchiveTest.cpp import/EntryCornersTest.cpp import/MonthFolderTest.cpp
  LIBS kelvo_cycle_fixture)
# Stored file times under libfaketime: see KELVO_STORED_FILE_TIMES in CMakeLists.txt.
set_tests_properties(import_tests PROPERTIES ENVIRONMENT "${KELVO_STORED_FILE_TIMES}")
# Sorting folders on other volumes (a full one among them): run natively, it
# prepares the folders and then runs the CrossVolume cases under Wine.
add_test(NAME import_cross_volume
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/import/cross-volume.sh $<TARGET_FILE:import_tests>
  WORKING_DIRECTORY ${KELVO_TEST_DIR})
set_tests_properties(import_cross_volume PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
