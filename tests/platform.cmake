kelvo_add_test(platform_tests SOURCES platform/TextTest.cpp platform/PathTest.cpp platform/CountedStringTest.cpp platform/TraceTest.cpp
          platform/FullPathTest.cpp platform/TestAreaTest.cpp
  LIBS kelvo_archive)
