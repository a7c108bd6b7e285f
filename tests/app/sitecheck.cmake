# The site check: its table of cases on real folders and stand-in libraries,
# through the function and through KELVOimport.exe /pruefen.

# Stand-in libraries for both machines, whatever this build's: a 64-bit one
# beside the 32-bit program and the reverse. Built with the other
# architecture's compiler by command, since a CMake build has one toolchain.
set(KELVO_STANDIN_SRC ${CMAKE_CURRENT_SOURCE_DIR}/app/sitecheck/StandInLibrary.c)
set(KELVO_STANDIN_DIR ${KELVO_TEST_DIR}/standins)
set(KELVO_STANDINS)
foreach(arch x86_64 i686)
  set(cc ${arch}-w64-mingw32-gcc-posix)
  set(out ${KELVO_STANDIN_DIR}/${arch})
  set(helper ${out}/libKelvoHilfe.a)
  add_custom_command(OUTPUT ${helper}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${arch}-w64-mingw32-dlltool -d ${CMAKE_CURRENT_SOURCE_DIR}/app/sitecheck/KelvoHilfe.def -l ${helper}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/app/sitecheck/KelvoHilfe.def VERBATIM)
  foreach(variant good noexports missinghelper)
    set(dll ${out}/${variant}/KelvoEdaUtils.dll)
    set(flags)
    set(libs)
    if(variant STREQUAL "noexports")
      set(flags -DKELVO_NO_EXPORTS)
    elseif(variant STREQUAL "missinghelper")
      set(flags -DKELVO_NEEDS_HELPER)
      set(libs ${helper})
    endif()
    add_custom_command(OUTPUT ${dll}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/${variant}
      COMMAND ${cc} -shared -O1 -s -static-libgcc ${flags} -o ${dll} ${KELVO_STANDIN_SRC} ${libs}
      DEPENDS ${KELVO_STANDIN_SRC} ${helper} VERBATIM)
    list(APPEND KELVO_STANDINS ${dll})
  endforeach()
endforeach()
add_custom_target(kelvo_standins DEPENDS ${KELVO_STANDINS})

kelvo_add_test(site_check_tests
  SOURCES app/sitecheck/SiteCheckTest.cpp
  LIBS kelvo_site_check kelvo_support kelvo_platform shell32 ole32)
add_dependencies(site_check_tests kelvo_standins KELVOimport)
# The shortcut cases use the user's real Startup folder, like the autostart tests.
set_tests_properties(site_check_tests PROPERTIES RESOURCE_LOCK kelvo_user_autostart)
