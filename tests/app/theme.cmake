# The look of the main window without the window: the colours it chooses with
# and without high contrast, the status bar, and the pictures of the tray icon.
kelvo_add_test(theme_tests
  SOURCES app/theme/ThemeTest.cpp app/theme/StateIconsTest.cpp
          ${CMAKE_SOURCE_DIR}/app/Theme.cpp ${CMAKE_SOURCE_DIR}/app/StateIcons.cpp
  LIBS kelvo_platform comctl32 gdi32 user32)
# The program icon is read from KELVOimport.exe.
add_dependencies(theme_tests KELVOimport)
