# Debian packages the project needs, and a quiet installer for them.
BUILD_PACKAGES="g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libtorrent-rasterbar-dev libssl-dev"
TEST_PACKAGES="iproute2 util-linux busybox python3"
DEMO_PACKAGES="iproute2 util-linux busybox"
FUZZ_PACKAGES="clang libclang-rt-dev"

install_packages() {
  missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
}
