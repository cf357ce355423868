#!/bin/sh
# Makes a delay-import library for one Windows DLL from the toolchain's own
# import library: the same functions, but the DLL is loaded at the first
# call rather than by the loader at start (app/system_dlls_win32.cpp says why).
#
#   delay_import_library.sh NM DLLTOOL IMPORT_LIBRARY DLL_NAME OUTPUT
set -eu
nm=$1 dlltool=$2 import_library=$3 dll=$4 output=$5
def=$output.def
{
  echo "LIBRARY $dll"
  echo "EXPORTS"
  "$nm" "$import_library" | sed -n 's/^.* I __imp_\(.*\)$/\1/p' | sort -u
} >"$def"
"$dlltool" --input-def "$def" --dllname "$dll" --output-delaylib "$output"
