# The folders the program refuses to watch, as a table of cases, without the window.
kelvo_add_test(watch_folder_rules_tests
  SOURCES app/watchfolder/WatchFolderRulesTest.cpp
  LIBS kelvo_watch_folder_rules)
