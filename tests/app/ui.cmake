# The program itself, driven from outside under Wine and Xvfb: the ui programs
# start KELVOimport.exe in temporary program folders, work its window, tray and
# message boxes, and record what it plays. One program per area, so that each
# stays well inside the test timeout on a busy machine.
set(KELVO_UI_TESTS
  "ui_startup_tests=app/ui/StartupTest.cpp"
  "ui_window_tests=app/ui/WindowTest.cpp,app/ui/TrayTest.cpp"
  "ui_settings_tests=app/ui/SettingsPageTest.cpp"
  "ui_import_tests=app/ui/ImportRunTest.cpp,app/ui/FailedPageTest.cpp"
  "ui_batch_tests=app/ui/BatchTest.cpp")
# The autostart migration uses the user's Run key and Startup folder, like the
# autostart tests (Wine's menu builder is off in tools/wine-env.sh, so that
# shortcuts can be deleted): one ui program at a time.
# The sound: ALSA's default device becomes a file device recording into
# ui-sound/capture.wav (through a null device, so nothing needs a sound card).
set(KELVO_UI_SOUND_DIR ${KELVO_TEST_DIR}/ui-sound)
file(MAKE_DIRECTORY ${KELVO_UI_SOUND_DIR})
set(KELVO_SOUND_WAV ${KELVO_UI_SOUND_DIR}/capture.wav)
configure_file(${CMAKE_SOURCE_DIR}/tools/asound-record.conf.in ${KELVO_UI_SOUND_DIR}/asound.conf @ONLY)
foreach(entry ${KELVO_UI_TESTS})
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 sources)
  string(REPLACE "," ";" sources "${sources}")
  kelvo_add_test(${name} SOURCES ${sources} LIBS kelvo_import kelvo_support kelvo_platform version shell32)
  add_dependencies(${name} KELVOimport kelvo_standins)
  set_tests_properties(${name} PROPERTIES
    RESOURCE_LOCK kelvo_user_autostart
    ENVIRONMENT "ALSA_CONFIG_PATH=${KELVO_UI_SOUND_DIR}/asound.conf;KELVO_UI_SOUND_CAPTURE=${KELVO_SOUND_WAV}"
    LABELS ui)
endforeach()
# The waiting warning and the failed documents page age documents themselves
# (see KELVO_STORED_FILE_TIMES in import.cmake).
set_property(TEST ui_window_tests ui_import_tests APPEND PROPERTY ENVIRONMENT "${KELVO_STORED_FILE_TIMES}")

# The window at 96, 144 and 192 DPI: dpi-tests.sh starts the Wine session again
# at each DPI and runs ui_dpi_tests in it, alone, then restores the DPI it found.
add_executable(ui_dpi_tests app/ui/DpiTest.cpp)
target_compile_options(ui_dpi_tests PRIVATE ${KELVO_WARNINGS})
target_link_libraries(ui_dpi_tests PRIVATE kelvo_import kelvo_support kelvo_platform kelvo_testsupport gtest_main)
set_target_properties(ui_dpi_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELVO_TEST_DIR})
add_dependencies(ui_dpi_tests KELVOimport KelvoEdaUtils)
add_test(NAME ui_dpi_tests
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/app/ui/dpi-tests.sh $<TARGET_FILE:ui_dpi_tests>
  WORKING_DIRECTORY ${KELVO_TEST_DIR})
set_tests_properties(ui_dpi_tests PROPERTIES
  RUN_SERIAL TRUE
  LABELS ui)
