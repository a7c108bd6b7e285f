# The soak driver: KELVOimport.exe under Wine and Xvfb with the stand-in
# archive and thousands of documents. The soak is no ctest test: `make soak
# BUILD=<root>` runs it (tests/soak/run-soak.sh).

# The soak driver: a Win32 console program that works KELVOimport.exe from
# outside (tests/app/ui/AppDriver) and judges the result with the invariant checker
# of the fault tests. Built with the tests, run only by tests/soak/run-soak.sh.
add_executable(soak_driver
  soak/SoakDriver.cpp soak/DriverSupport.cpp soak/ProcessSample.cpp support/OpenHandles.cpp)
target_compile_options(soak_driver PRIVATE ${KELVO_WARNINGS})
target_link_options(soak_driver PRIVATE -municode)
target_link_libraries(soak_driver PRIVATE kelvo_testsupport kelvo_app_parts kelvo_support kelvo_platform psapi ntdll)
set_target_properties(soak_driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELVO_TEST_DIR})
add_dependencies(soak_driver KELVOimport KelvoEdaUtils copy_sim_to_tests)

# The multi-instance driver: several KELVOimport.exe (program folders of their
# own, one stand-in archive store) on one watch folder. The large run is
# `make soak-multi` (tests/soak/run-multi.sh); a smaller real one is in the
# suite: three instances, 200 documents in bursts, one killed and started again;
# and two instances starting at the same moment on 100 documents already there.
add_executable(multi_driver
  soak/MultiDriver.cpp soak/DriverSupport.cpp)
target_compile_options(multi_driver PRIVATE ${KELVO_WARNINGS})
target_link_options(multi_driver PRIVATE -municode)
target_link_libraries(multi_driver PRIVATE kelvo_cycle_fixture kelvo_testsupport kelvo_import kelvo_support kelvo_platform)
set_target_properties(multi_driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KELVO_TEST_DIR})
add_dependencies(multi_driver KELVOimport KelvoEdaUtils copy_sim_to_tests)
add_test(NAME multi_instance COMMAND multi_driver --instances 3 --docs 200 --kill WORKING_DIRECTORY ${KELVO_TEST_DIR})
add_test(NAME multi_instance_start COMMAND multi_driver --instances 2 --preloaded 100 WORKING_DIRECTORY ${KELVO_TEST_DIR})
# Their windows come forward at every alert: they share the desktop with the
# window tests one at a time.
set_tests_properties(multi_instance multi_instance_start PROPERTIES
  RESOURCE_LOCK kelvo_user_autostart
  LABELS ui)
