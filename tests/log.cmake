kelvo_add_test(log_tests SOURCES log/LogTest.cpp log/EventLogTest.cpp LIBS kelvo_support)
# The event log's message table is read from the program itself.
add_dependencies(log_tests KELVOimport)
# The same formats under a second locale. Wine takes the user locale from LANG at
# process start but keeps its formats in the registry, which a process under the
# suite's locale would set back: the program runs with a registry of its own.
add_test(NAME log_tests_en_US
  COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-run-own-prefix.sh $<TARGET_FILE:log_tests> --gtest_filter=LocaleFormatTest.*
  WORKING_DIRECTORY ${KELVO_TEST_DIR})
set_tests_properties(log_tests_en_US PROPERTIES
  ENVIRONMENT "LANG=en_US.UTF-8;LC_ALL=en_US.UTF-8;KELVO_EXPECT_LOCALE=en-US")
