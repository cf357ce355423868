# The engine for the Windows program: OpenSSL and libtorrent-rasterbar built
# from Debian's source packages with mingw-w64 (cmake/build_engine_windows.sh),
# once per version into the user's cache, as the Linux engine is (Engine.cmake).
set(QUILLOW_ENGINE_VERSION 2.0.8-1)
# Part of the cache's name: raise it when build_engine_windows.sh builds differently.
set(QUILLOW_ENGINE_RECIPE 3)

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(cache $ENV{XDG_CACHE_HOME})
else()
  set(cache $ENV{HOME}/.cache)
endif()
set(QUILLOW_ENGINE_PREFIX
    ${cache}/quillow/engine/windows-libtorrent-rasterbar-${QUILLOW_ENGINE_VERSION}-r${QUILLOW_ENGINE_RECIPE})
if(NOT IS_DIRECTORY ${QUILLOW_ENGINE_PREFIX})
  message(STATUS "Building the engine for Windows (OpenSSL and libtorrent-rasterbar ${QUILLOW_ENGINE_VERSION}) "
                 "into ${QUILLOW_ENGINE_PREFIX}: once per version, the longest step of a first build")
  execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/build_engine_windows.sh ${QUILLOW_ENGINE_VERSION}
                          ${QUILLOW_ENGINE_PREFIX}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The engine for Windows could not be built (cmake/build_engine_windows.sh, status ${result})")
  endif()
endif()

# A tree configured with an older engine holds its paths in the cache: look
# again each time (it is quick).
unset(LibtorrentRasterbar_DIR CACHE)
foreach(variable LIB_EAY SSL_EAY OPENSSL_INCLUDE_DIR OPENSSL_CRYPTO_LIBRARY OPENSSL_SSL_LIBRARY)
  unset(${variable} CACHE)
endforeach()
list(APPEND CMAKE_FIND_ROOT_PATH ${QUILLOW_ENGINE_PREFIX})
set(OPENSSL_ROOT_DIR ${QUILLOW_ENGINE_PREFIX})
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(Boost_INCLUDE_DIR ${QUILLOW_ENGINE_PREFIX}/boost-include)
set(Boost_NO_BOOST_CMAKE ON)
find_package(LibtorrentRasterbar REQUIRED CONFIG)
