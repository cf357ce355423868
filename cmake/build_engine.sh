#!/bin/sh
# Builds the engine, libtorrent-rasterbar, as a static library from Debian's
# source package of one version, and installs it into PREFIX. PREFIX exists
# only once the build is complete, so a finished build is never repeated and
# an interrupted one leaves nothing that looks finished. Runs as root or as a
# normal user.
#
#   build_engine.sh DEBIAN_VERSION PREFIX
set -eu
version=$1
prefix=$2
[ -d "$prefix" ] && exit 0
mkdir -p "$(dirname "$prefix")"
# Two builds at once (two build trees configuring together) take turns.
exec 9>"$prefix.lock"
flock 9
[ -d "$prefix" ] && exit 0
work=$(mktemp -d "$prefix.work.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM

# The source package, from Debian's archive.
. "$(dirname "$0")/debian_source.sh"
fetch_debian_source "$work" bookworm "libtorrent-rasterbar=$version"
source_dir=$work/libtorrent-rasterbar-${version%-*}

# Debian's build (debian/rules: dh with cmake and ninja, dpkg-buildflags),
# without the Python bindings and static; no examples, tests or tools (off by
# default). Without debugging information, which Debian moves out of its
# package too and which would only slow the build; each function and datum in
# a section of its own, so that the program's link drops what it never calls.
eval "$(cd "$source_dir" && dpkg-buildflags --export=sh)"
CFLAGS="$CFLAGS -g0 -ffunction-sections -fdata-sections"
CXXFLAGS="$CXXFLAGS -g0 -ffunction-sections -fdata-sections"
cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_INSTALL_PREFIX="$work/install" -DCMAKE_INSTALL_LIBDIR=lib \
  -DBUILD_SHARED_LIBS=OFF -Dpython-bindings=OFF
cmake --build "$work/build" -j2
cmake --install "$work/build"
mv "$work/install" "$prefix"
