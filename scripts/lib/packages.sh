# Debian packages the project needs, and a quiet installer for them. The
# engine is built from its Debian source package (cmake/build_engine.sh:
# apt-get source, dpkg-source, the archive's keyring) with Boost's headers
# and OpenSSL's static archives. The Windows program is cross-built with
# mingw-w64, its engine and OpenSSL from their source packages too
# (cmake/build_engine_windows.sh: perl and make for OpenSSL), its tests with
# GoogleTest's source, and run under Wine.
BUILD_PACKAGES="g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev googletest libboost-dev libssl-dev zlib1g-dev libgtk-3-dev
  libwebkit2gtk-4.1-dev python3 dpkg-dev xz-utils debian-archive-keyring
  g++-mingw-w64-x86-64-posix perl make"
TEST_PACKAGES="iproute2 util-linux busybox python3 xvfb openbox xdotool imagemagick openssl wine wine64 osslsigncode"
DEMO_PACKAGES="iproute2 util-linux busybox libgtk-3-0"
FUZZ_PACKAGES="clang libclang-rt-dev"

install_packages() {
  missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  # Installing is the one step that needs root: a normal user goes through sudo.
  if [ "$(id -u)" -eq 0 ]; then
    SUDO=
  elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo DEBIAN_FRONTEND=noninteractive"
  else
    echo "These Debian packages are missing:$missing" >&2
    echo "Install them as root (apt-get install$missing), or install sudo for this user." >&2
    exit 1
  fi
  echo "Installing:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
}
