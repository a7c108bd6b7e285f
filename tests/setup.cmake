# The setup program (`make dist` writes dist/KELVOimport-<version>-setup.exe),
# run silently under Wine: install, upgrade over a running copy, uninstall.
# The tests skip themselves when there is no setup program. They drive the
# setup that KELVO_SETUP_EXE names (a Unix path), by default the one in dist/.
# The shipped setup is a 32-bit program: it runs only where Wine runs 32-bit
# code. Elsewhere a 64-bit setup from the same script and the 64-bit build
# exercises the same steps (see setup/build-setup.sh):
#   tools/stage-payload.sh build/win64 "$(tools/version.sh)" /tmp/payload64
#   setup/build-setup.sh /tmp/payload64 "$(tools/version.sh)" build/win64/setup64/KELVOimport-setup.exe
#   cmake build/win64 -DKELVO_SETUP_EXE=$PWD/build/win64/setup64/KELVOimport-setup.exe
set(KELVO_SETUP_EXE "" CACHE FILEPATH
  "Setup program driven by setup_tests (empty: dist/KELVOimport-<version>-setup.exe of the source tree)")

kelvo_add_test(setup_tests
  SOURCES setup/SetupTest.cpp setup/SetupPagesTest.cpp setup/SetupDriver.cpp ui/AppDriver.cpp
  LIBS kelvo_support kelvo_platform version shell32 ole32 uuid)
target_compile_definitions(setup_tests PRIVATE
  KELVO_SETUP_EXE="${KELVO_SETUP_EXE}" KELVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# The running copy in the upgrade and uninstall tests is this build's program.
add_dependencies(setup_tests KELVOimport copy_sim_to_tests)
# Setup writes the user's uninstall entry, Start-menu and Startup shortcuts;
# Wine's menu builder stays off so that shortcuts can be deleted.
set_tests_properties(setup_tests PROPERTIES
  RESOURCE_LOCK kelvo_user_autostart
  ENVIRONMENT "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d"
  LABELS setup)
