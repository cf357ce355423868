# The Windows program, built by this (Linux) build from the same source tree
# with mingw-w64 (cmake/mingw-w64.cmake) into build/windows, on every build
# (its own build is quick when nothing changed). Its first configure builds
# the engine for Windows into the user's cache (cmake/EngineWindows.cmake).
# Tests and tools of this tree find the program at QUILLOW_WINDOWS_PROGRAM.
include(ExternalProject)
set(QUILLOW_WINDOWS_BINARY_DIR ${PROJECT_BINARY_DIR}/windows)
set(QUILLOW_WINDOWS_PROGRAM ${QUILLOW_WINDOWS_BINARY_DIR}/quillow.exe)
set(launchers)
foreach(language C CXX)
  if(CMAKE_${language}_COMPILER_LAUNCHER)
    list(APPEND launchers -DCMAKE_${language}_COMPILER_LAUNCHER=${CMAKE_${language}_COMPILER_LAUNCHER})
  endif()
endforeach()
ExternalProject_Add(quillow-windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${QUILLOW_WINDOWS_BINARY_DIR}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DQUILLOW_WERROR=${QUILLOW_WERROR} ${launchers}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${QUILLOW_WINDOWS_PROGRAM}
  USES_TERMINAL_CONFIGURE ON
  USES_TERMINAL_BUILD ON)
