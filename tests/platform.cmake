kelvo_add_test(platform_tests SOURCES platform/TextTest.cpp LIBS kelvo_platform)
