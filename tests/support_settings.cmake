# Settings file and start with Windows, against Wine's profile functions,
# registry and shell links; the watch for a library call that does not return.
kelvo_add_test(support_settings_tests
  SOURCES support/SettingsTest.cpp support/OpenHandles.cpp support/LibraryHangWatchTest.cpp
          support/LibraryCrashTest.cpp
  LIBS kelvo_support ntdll)
# A program that crashes as told, with the program's crash trace.
add_executable(crashprobe support/crashprobe.cpp)
target_compile_options(crashprobe PRIVATE ${KELVO_WARNINGS})
target_link_libraries(crashprobe PRIVATE kelvo_support)
target_link_options(crashprobe PRIVATE -municode)
set_target_properties(crashprobe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELVO_TEST_DIR})
add_dependencies(support_settings_tests crashprobe)
kelvo_add_test(support_autostart_tests
  SOURCES support/AutostartTest.cpp support/OpenHandles.cpp
  LIBS kelvo_support ntdll)
# The autostart tests use the user's real Run key and Startup folder: no other
# test that touches them may run at the same time. Wine's menu builder, which
# every saved shortcut would start and which can block a shortcut's deletion,
# is off for every test (tools/wine-env.sh).
set_tests_properties(support_autostart_tests PROPERTIES RESOURCE_LOCK kelvo_user_autostart)
