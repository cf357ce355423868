#!/usr/bin/env python3
"""What a downloader carries: no debugging information and no path of the
machine that built it.

Stamps the program (Linux or Windows) with a torrent and looks at every byte
of the copy: no name of a .debug_ section, no COFF symbol table in a Windows
copy, and none of the folders given with --forbid (the source and build
trees), the user's home folder and the user's cache, where the engine is
built. A Linux copy must still find its torrent (--help names it).

    carried_test.py --stamp QUILLOW_STAMP --program PROGRAM [--forbid FOLDER]...
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile


def stamp(args, folder):
    torrent = os.path.join(folder, "in.torrent")
    name = b"carried test.bin"
    with open(torrent, "wb") as file:
        file.write(b"d4:infod6:lengthi5e4:name%d:%s12:piece lengthi16384e6:pieces20:%see" % (len(name), name, b"p" * 20))
    copy = os.path.join(folder, "downloader")
    subprocess.run([args.stamp, "--torrent", torrent, "--exe", args.program, "--output", copy], check=True, timeout=120)
    return copy


def symbol_count(image):
    """The number of COFF symbols a PE image's file header gives."""
    header = struct.unpack_from("<I", image, 0x3C)[0] + 4
    return struct.unpack_from("<I", image, header + 12)[0]


def problems(args, copy):
    with open(copy, "rb") as file:
        image = file.read()
    found = []
    if b".debug_" in image:
        found.append("it names a .debug_ section")
    if image.startswith(b"MZ") and symbol_count(image) != 0:
        found.append("it carries a COFF symbol table")
    home = os.path.expanduser("~")
    folders = args.forbid + ([home] if home not in ("/", "") else [])
    for folder in folders:
        if os.path.realpath(folder).encode() in image or folder.encode() in image:
            found.append(f"it carries the path {folder}")
    if image.startswith(b"\x7fELF"):
        shown = subprocess.run([copy, "--help"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        if b"carried test.bin" not in shown.stdout:
            found.append(f"--help does not name its torrent: {shown.stdout[:300]!r}")
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stamp", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--forbid", action="append", default=[])
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="quillow-carried-") as folder:
        found = problems(args, stamp(args, folder))
    for problem in found:
        print(f"FAILED: {args.program} stamped: {problem}")
    if not found:
        print("passed")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
