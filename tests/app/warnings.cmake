# The window's warning of documents waiting too long, without the window.
kelvo_add_test(warning_tests
  SOURCES app/warnings/WaitingAlarmTest.cpp ${CMAKE_SOURCE_DIR}/app/WaitingAlarm.cpp
  LIBS kelvo_import kelvo_support kelvo_platform)
