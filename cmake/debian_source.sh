# fetch_debian_source WORK SUITES PACKAGE[=VERSION]
#
# Unpacks Debian's source package into WORK, fetched and verified by apt (the
# archive's signed Release file, then every file's hash) from deb-src entries
# made here for the given SUITES of Debian's main archive ("bookworm").
# Runs as root or as a normal user: apt gets a sources list, package lists and
# cache of its own under WORK/apt.
fetch_debian_source() {
  (
    work=$1 suites=$2 package=$3
    apt=$work/apt
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
    : >"$apt/sources.list"
    for suite in $suites; do
      echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
        "http://deb.debian.org/debian $suite main" >>"$apt/sources.list"
    done
    set -- -q -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/sources.list.d" \
      -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User="$(id -un)"
    apt-get "$@" update
    cd "$work" && apt-get "$@" source "$package"
  )
}
