#!/bin/sh
# Builds the engine for the Windows program: OpenSSL and libtorrent-rasterbar
# cross-compiled with mingw-w64 as static libraries from Debian's source
# packages (libtorrent-rasterbar of one version, OpenSSL the newest in
# bookworm), installed into PREFIX with Debian's Boost headers. As build_engine.sh: PREFIX exists only once the build is
# complete, and two builds at once take turns.
#
#   build_engine_windows.sh DEBIAN_VERSION PREFIX
set -eu
version=$1
prefix=$2
toolchain=$(cd "$(dirname "$0")" && pwd)/mingw-w64.cmake
[ -d "$prefix" ] && exit 0
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
[ -d "$prefix" ] && exit 0
work=$(mktemp -d "$prefix.work.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM
install=$work/install
mkdir -p "$install"

. "$(dirname "$0")/debian_source.sh"
fetch_debian_source "$work/openssl" bookworm openssl
fetch_debian_source "$work/libtorrent" bookworm "libtorrent-rasterbar=$version"

# OpenSSL: the libraries and headers only, no shared libraries, tests or
# programs. A downloader runs from a Downloads folder: it reads no
# configuration file and loads no module or engine (no-autoload-config,
# no-dso), and the folders compiled into it (where OpenSSL would look for
# certificates) are ones only an administrator can make on Windows: a path
# of the build machine such as /home/... is C:\home\... there, which any
# user may create. Configure takes Windows paths on Windows only: they are
# given to make.
openssl_dir="C:/Program Files/Quillow/OpenSSL"
openssl_source=$(echo "$work"/openssl/openssl-*/)
(
  cd "$openssl_source"
  ./Configure mingw64 no-shared no-tests no-autoload-config no-dso --libdir=lib \
    CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar RANLIB=x86_64-w64-mingw32-ranlib \
    RC=x86_64-w64-mingw32-windres CFLAGS="-O2 -g0"
  make -j2 build_libs OPENSSLDIR="$openssl_dir/ssl" ENGINESDIR="$openssl_dir/engines" \
    MODULESDIR="$openssl_dir/modules" >/dev/null
  mkdir -p "$install/include" "$install/lib"
  cp -R include/openssl "$install/include/"
  cp libssl.a libcrypto.a "$install/lib/"
)
dpkg-parsechangelog -l "$openssl_source/debian/changelog" -S Version >"$install/openssl-version"

# Boost is headers only for the engine: Debian's, seen through a folder of
# their own so that the cross compiler sees no other host header.
mkdir -p "$install/boost-include"
ln -s /usr/include/boost "$install/boost-include/boost"

# The engine with the Linux build's settings (build_engine.sh).
cmake -S "$work/libtorrent/libtorrent-rasterbar-${version%-*}" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$install" \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="-O2 -g0 -ffunction-sections -fdata-sections" \
  -DCMAKE_CXX_FLAGS="-O2 -g0 -ffunction-sections -fdata-sections" \
  -DCMAKE_INSTALL_PREFIX="$install" -DCMAKE_INSTALL_LIBDIR=lib \
  -DBUILD_SHARED_LIBS=OFF -Dpython-bindings=OFF \
  -DOPENSSL_ROOT_DIR="$install" -DOPENSSL_USE_STATIC_LIBS=ON -DCMAKE_REQUIRE_FIND_PACKAGE_OpenSSL=ON \
  -DBoost_INCLUDE_DIR="$install/boost-include" -DBoost_NO_BOOST_CMAKE=ON
cmake --build "$work/build" -j2
cmake --install "$work/build"
mv "$install" "$prefix"
