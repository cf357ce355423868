# The Windows build tree (cmake/mingw-w64.cmake): the program's own code
# against the Windows headers and import libraries. The layer is not built:
# `platform` stands for the system's own libraries. The C++ runtime, libgcc
# and the POSIX threads the engine uses are linked in, so that the program
# imports only Windows' own DLLs; it is a GUI program whose entry is WinMain.
include(EngineWindows)  # LibtorrentRasterbar::torrent-rasterbar, static; static OpenSSL
include(ResourcesWindows)  # quillow_add_resources() with windres
string(APPEND CMAKE_EXE_LINKER_FLAGS " -static -Wl,--gc-sections")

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
