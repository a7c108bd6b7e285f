# The shipped 32-bit program and the tested 64-bit program both link the archive
# library at load time and import exactly its two functions.
if(TARGET KELVOimport)
  add_test(NAME archive_imports
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check-archive-imports.sh
            ${KELVO_OBJDUMP} $<TARGET_FILE:KELVOimport>
            i686-w64-mingw32-objdump ${CMAKE_BINARY_DIR}/../win32/KELVOimport.exe)
endif()
