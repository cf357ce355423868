# The Windows build tree (cmake/mingw-w64.cmake): the program's own code
# against the Windows headers and import libraries. The layer is not built:
# `platform` stands for the system's own libraries. The C++ runtime, libgcc
# and the POSIX threads the engine uses are linked in, so that the program
# imports only Windows' own DLLs; it is a GUI program whose entry is WinMain.
include(EngineWindows)  # LibtorrentRasterbar::torrent-rasterbar, static; static OpenSSL
include(ResourcesWindows)  # quillow_add_resources() with windres
string(APPEND CMAKE_EXE_LINKER_FLAGS " -static -Wl,--gc-sections")

# The system DLLs the program needs that are not among Windows' KnownDLLs:
# the loader would look for them in the program's folder first. They are
# linked through delay-import libraries made here from the toolchain's own,
# found first by name, so that they are loaded later from System32 only
# (app/system_dlls_win32.cpp). tests/wine/imports.py checks what is left.
set(delay_imports ${PROJECT_BINARY_DIR}/delay-imports)
file(MAKE_DIRECTORY ${delay_imports})
foreach(dll comctl32 crypt32 iphlpapi mswsock)
  find_library(import_library_${dll} ${dll} REQUIRED)
  execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/delay_import_library.sh ${CMAKE_NM} ${CMAKE_DLLTOOL}
                          ${import_library_${dll}} ${dll}.dll ${delay_imports}/lib${dll}.a
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "No delay-import library for ${dll}.dll (cmake/delay_import_library.sh)")
  endif()
endforeach()
link_directories(BEFORE ${delay_imports})

add_library(platform INTERFACE)
target_link_libraries(platform INTERFACE user32 gdi32 comctl32 comdlg32 shell32 shlwapi ole32 oleaut32 uuid)

# Text made safe for a terminal: pure text, shared with the Linux layer.
add_library(printable_text STATIC ${PROJECT_SOURCE_DIR}/platform/src/present/printable_text.cpp)
target_include_directories(printable_text PUBLIC ${PROJECT_SOURCE_DIR}/platform/src/present)

enable_testing()
add_subdirectory(res)
add_subdirectory(package)
add_subdirectory(engine)
add_subdirectory(webform)
add_subdirectory(ui)
add_subdirectory(app)
add_subdirectory(tests)  # the unit tests that are not about Linux
