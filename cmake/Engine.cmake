# The engine, libtorrent-rasterbar, as one static library for the whole tree:
# a copy of the program runs where no engine is installed. It is built from
# Debian's source package of the version the program is built and tested on
# (cmake/build_engine.sh), once per version, into the user's cache outside any
# build tree, so that a new build tree or a second configure finds it built.
# OpenSSL comes from the static archives of libssl-dev, for the engine and the
# layer alike.
set(QUILLOW_ENGINE_VERSION 2.0.8-1)
# Part of the cache's name: raise it when build_engine.sh builds differently.
set(QUILLOW_ENGINE_RECIPE 1)

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(cache $ENV{XDG_CACHE_HOME})
else()
  set(cache $ENV{HOME}/.cache)
endif()
set(QUILLOW_ENGINE_PREFIX
    ${cache}/quillow/engine/libtorrent-rasterbar-${QUILLOW_ENGINE_VERSION}-r${QUILLOW_ENGINE_RECIPE})
if(NOT IS_DIRECTORY ${QUILLOW_ENGINE_PREFIX})
  message(STATUS "Building the engine (libtorrent-rasterbar ${QUILLOW_ENGINE_VERSION}) into "
                 "${QUILLOW_ENGINE_PREFIX}: once per version, the longest step of a first build")
  execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/build_engine.sh ${QUILLOW_ENGINE_VERSION}
                          ${QUILLOW_ENGINE_PREFIX}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The engine could not be built (cmake/build_engine.sh, status ${result})")
  endif()
endif()

# A build tree configured when the engine and OpenSSL were linked as shared
# libraries holds those in its cache: look again each time (it is quick).
unset(LibtorrentRasterbar_DIR CACHE)
unset(OPENSSL_CRYPTO_LIBRARY CACHE)
unset(OPENSSL_SSL_LIBRARY CACHE)
set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(LibtorrentRasterbar REQUIRED CONFIG PATHS ${QUILLOW_ENGINE_PREFIX} NO_DEFAULT_PATH)

# The program links the C++ runtime statically; this keeps the newest C
# library version it requires at 2.35 (cmake/arc4random.cpp). --undefined
# makes the link take it from here rather than from the C library, whatever
# the order of the link line.
add_library(quillow_arc4random STATIC ${CMAKE_CURRENT_LIST_DIR}/arc4random.cpp)
target_link_options(quillow_arc4random INTERFACE LINKER:--undefined=arc4random)
set_property(TARGET LibtorrentRasterbar::torrent-rasterbar APPEND PROPERTY INTERFACE_LINK_LIBRARIES
             quillow_arc4random)
