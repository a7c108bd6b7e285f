# The setup program of this build (setup/CMakeLists.txt), run under Wine:
# silent install, upgrade over a running copy, uninstall, the pages clicked
# through. KELVO_SETUP_EXE (a Unix path) drives another setup instead.
set(KELVO_SETUP_EXE "" CACHE FILEPATH "Setup program driven by setup_tests (empty: this build's own)")
if(KELVO_SETUP_EXE)
  set(KELVO_SETUP_UNDER_TEST ${KELVO_SETUP_EXE})
else()
  set(KELVO_SETUP_UNDER_TEST ${KELVO_SETUP_OUTPUT})
endif()

kelvo_add_test(setup_tests
  SOURCES setup/SetupTest.cpp setup/SetupPagesTest.cpp setup/SetupDriver.cpp
  LIBS kelvo_support kelvo_platform version shell32 ole32 uuid)
target_compile_definitions(setup_tests PRIVATE
  KELVO_SETUP_EXE="${KELVO_SETUP_UNDER_TEST}" KELVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# The running copy in the upgrade and uninstall tests is this build's program.
add_dependencies(setup_tests KELVOimport copy_sim_to_tests kelvo_setup)
# Setup writes the user's uninstall entry, Start-menu and Startup shortcuts.
set_tests_properties(setup_tests PROPERTIES RESOURCE_LOCK kelvo_user_autostart LABELS setup)
