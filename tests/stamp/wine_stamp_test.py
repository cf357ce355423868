#!/usr/bin/env python3
"""Windows downloaders stamped on Linux, as the Windows loader finds their torrent.

Stamps the Windows resource printer and the Windows program with a torrent,
stamps a stamped copy again, and has the resource printer, run under Wine,
load each copy as data and print what FindResourceA finds: BINARY 107 must
be the torrent, and the other resources as they were.

    wine_stamp_test.py --wine RUNNER --stamp QUILLOW_STAMP --printer PRINTER.EXE
                       --program QUILLOW.EXE
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def windows_path(path):
    """The path as a Windows program names it: Wine's drive Z: is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    parser = argparse.ArgumentParser()
    for name in ("--wine", "--stamp", "--printer", "--program"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="quillow-wine-stamp-")
    try:
        run(args, folder)
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("passed")
    return 0


def torrent_of(name):
    """A torrent of one 5-byte file."""
    return b"d4:infod6:lengthi5e4:name%d:%s12:piece lengthi16384e6:pieces20:%see" % (len(name), name, b"p" * 20)


def stamp(args, torrent, exe, output):
    torrent_file = output + ".torrent"
    with open(torrent_file, "wb") as file:
        file.write(torrent)
    result = subprocess.run([args.stamp, "--windows", "--torrent", torrent_file, "--exe", exe, "--output", output],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    check(result.returncode == 0, f"quillow-stamp --exe {exe}: {result.stdout.decode()}")
    return output


def resources(args, queries):
    """The resources (program, type, name) the printer finds under Wine, in
    one run: the bytes of each, or None."""
    command = [args.wine, args.printer]
    for program, kind, name in queries:
        command += [windows_path(program), kind, name]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)
    check(result.returncode == 0, f"the printer exited with {result.returncode}: {result.stderr.decode()}")
    found, rest = [], result.stdout
    for _ in queries:
        size, _, rest = rest.partition(b"\n")
        check(size == b"none" or size.isdigit(), f"the printer printed {result.stdout[:200]!r}")
        found.append(None if size == b"none" else rest[:int(size)])
        rest = rest[len(found[-1] or b""):]
    check(rest == b"", f"the printer printed more: {rest[:200]!r}")
    return found


def run(args, folder):
    torrent, other = torrent_of(b"wine test.bin"), torrent_of(b"other.bin")
    printer = stamp(args, torrent, args.printer, os.path.join(folder, "printer.exe"))
    program = stamp(args, torrent, args.program, os.path.join(folder, "quillow.exe"))
    # A copy stamped again is the program stamped once with the second torrent.
    again = stamp(args, other, program, os.path.join(folder, "again.exe"))
    once = stamp(args, other, args.program, os.path.join(folder, "once.exe"))
    check(filecmp.cmp(again, once, shallow=False), "a stamped copy stamped again differs from one stamped once")

    kept = [("#23", "START_PAGE"), ("#24", "#1")]  # the start page and the manifest
    queries = [(printer, "BINARY", "#107"), (program, "BINARY", "#107"), (again, "BINARY", "#107")]
    for original, copy in ((args.printer, printer), (args.program, program)):
        queries += [(path, kind, name) for kind, name in kept for path in (original, copy)]
    found = resources(args, queries)
    for (path, kind, name), data in zip(queries, found):
        print(f"{path} {kind} {name}: {'not found' if data is None else f'{len(data)} bytes'}")
    check(found[:3] == [torrent, torrent, other], "a copy does not carry its torrent as BINARY 107")
    for index in range(3, len(queries), 2):
        check(found[index] is not None and found[index] == found[index + 1],
              f"{queries[index + 1]} is not carried over as it was")


if __name__ == "__main__":
    sys.exit(main())
