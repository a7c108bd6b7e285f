# What crosses the boundaries of the process and of the architecture: the
# archive library's calling convention and names, and pointer-sized window data.

# A library with the archive's names and the wrong convention (stdcall), for the
# calling-convention test. Undecorated names, as the archive's.
add_library(KelvoEdaUtilsStdcall SHARED boundary/StdcallArchive.cpp)
set_target_properties(KelvoEdaUtilsStdcall PROPERTIES PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${KELVO_TEST_DIR}/stdcall)
target_link_options(KelvoEdaUtilsStdcall PRIVATE -Wl,--kill-at)

kelvo_add_test(boundary_tests
  SOURCES boundary/CallingConventionTest.cpp boundary/WindowObjectTest.cpp
  LIBS kelvo_platform user32)
add_dependencies(boundary_tests KelvoEdaUtilsStdcall)
# A frame pointer keeps the locals reachable while a wrong convention moves the
# stack pointer; without deferred pops the caller's clean-up follows each call.
set_source_files_properties(boundary/CallingConventionTest.cpp PROPERTIES
  COMPILE_OPTIONS "-fno-omit-frame-pointer;-fno-defer-pop")

# Both builds of the program import exactly the archive library's two functions,
# bound at their first call. It starts no Windows program (label host), so it
# runs where the 32-bit suite cannot.
add_test(NAME archive_imports
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check-archive-imports.sh ${KELVO_OBJDUMP} $<TARGET_FILE:KELVOimport>)
set_tests_properties(archive_imports PROPERTIES LABELS host)
