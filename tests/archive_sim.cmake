# The stand-in archive library, called through the import library like the program does.
kelvo_add_test(archive_sim_tests
  SOURCES
    archive_sim/SimFixture.cpp
    archive_sim/GetPatientTest.cpp
    archive_sim/WriteExtDokTest.cpp
    archive_sim/LibraryTest.cpp
  LIBS kelvo_archive ole32 oleaut32 uuid version
  LABELS archive_sim)
