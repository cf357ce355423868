#!/usr/bin/env python3
"""What a copy of the program asks of the machine it is handed to.

    portable_test.py needed|glibc BINARY...
    portable_test.py exports PROGRAM EXPORTS_MAP LAYER_LIBRARY MODULE...
    portable_test.py size PROGRAM RESOURCE_ARCHIVE STAMP MAKETORRENT
    portable_test.py windows-size WINDOWS_PROGRAM STAMP MAKETORRENT

needed   each binary's NEEDED entries name only the C library's own files
glibc    no binary requires a symbol version newer than GLIBC_2.35
exports  the program exports the layer's entry points of EXPORTS_MAP and
         nothing else (none of the engine's, TLS's or the C++ runtime's), and
         each of them that a module imports
size     a stamped copy, stripped as it is installed, is at most 12 MB
windows-size  a Windows downloader stamped from the Windows program, stripped
         as it is installed, is at most 16 MiB
"""
import os
import re
import subprocess
import sys
import tempfile

C_LIBRARY = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2", "libpthread.so.0", "libdl.so.2",
             "librt.so.1", "libresolv.so.2"}
NEWEST_GLIBC = (2, 35)
SIZE_LIMIT = 12 * 1024 * 1024
WINDOWS_SIZE_LIMIT = 16 * 1024 * 1024
# Symbols the linker defines in every executable.
LINKER_MADE = {"_IO_stdin_used", "__bss_start", "_edata", "_end"}


def output(*command):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout


def needed(*binaries):
    problems = []
    for binary in binaries:
        entries = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", output("readelf", "-d", "-W", binary))
        problems += [f"{binary} needs {entry}" for entry in entries if entry not in C_LIBRARY]
        if "libc.so.6" not in entries:
            problems.append(f"{binary}: no NEEDED libc.so.6 in {entries}")
    return problems


def glibc(*binaries):
    problems = []
    for binary in binaries:
        for line in output("objdump", "-T", "-w", binary).splitlines():
            match = re.search(r"\bGLIBC_(\d+)\.(\d+)(?:\.\d+)?\b", line)
            if match and tuple(map(int, match.groups())) > NEWEST_GLIBC:
                problems.append(f"{binary}: {line.split()[-1]} needs GLIBC_{'.'.join(match.groups())}")
    return problems


def exports(program, exports_map, layer, *modules):
    with open(exports_map) as text:
        script = re.sub(r"#.*", "", text.read())
    # C names stand bare, C++ names quoted as nm -C writes them.
    listed = set(re.findall(r'"([^"]+)";', script)) | set(re.findall(r"^\s*([A-Za-z_]\w*);", script, re.M))
    exported = {line.split(None, 2)[2] for line in output("nm", "-D", "-C", "--defined-only", program).splitlines()}
    # The C library's data the program uses is copied into it by the linker and
    # shows as defined there, under the C library's version.
    exported = {name for name in exported if "@GLIBC_" not in name}
    problems = [f"{program} exports {name}" for name in sorted(exported - listed - LINKER_MADE)]
    # What a module imports of the layer (LAYER, its static library).
    held = {line.split(None, 2)[2] for line in output("nm", "-C", "--defined-only", layer).splitlines()
            if len(line.split(None, 2)) == 3}
    for module in modules:
        imported = {line.split(None, 1)[1] for line in output("nm", "-D", "-C", "--undefined-only", module).splitlines()}
        problems += [f"{module} imports the layer's {name}, which {program} does not export"
                     for name in sorted((imported & held) - exported)]
    return problems


def stamped_size(folder, program, stamp, maketorrent):
    """The size of `program` stamped with a small torrent, in bytes."""
    torrent, stamped = os.path.join(folder, "t.torrent"), os.path.join(folder, "copy")
    with open(os.path.join(folder, "payload"), "wb") as payload:
        payload.write(b"payload\n" * 1024)
    output(maketorrent, "--payload", os.path.join(folder, "payload"), "--output", torrent,
           "--web-seed", "http://127.0.0.1:8080/payload")
    output(stamp, "--torrent", torrent, "--exe", program, "--output", stamped)
    return os.path.getsize(stamped)


def checked_size(name, size, limit):
    print(f"{name}, stripped: {size} bytes ({size / 1048576:.2f} MiB)")
    return [f"the {name} is {size} bytes, over {limit}"] if size > limit else []


def size(program, archive, stamp, maketorrent):
    with tempfile.TemporaryDirectory(prefix="quillow-size-") as folder:
        stripped = os.path.join(folder, "quillow")
        # As cmake --install makes the installed program: stripped, its resources appended again.
        output("strip", "-o", stripped, program)
        with open(archive, "rb") as resources, open(stripped, "ab") as copy:
            copy.write(resources.read())
        return checked_size("stamped copy", stamped_size(folder, stripped, stamp, maketorrent), SIZE_LIMIT)


def windows_size(program, stamp, maketorrent):
    with tempfile.TemporaryDirectory(prefix="quillow-size-") as folder:
        stripped = os.path.join(folder, "quillow.exe")
        output("x86_64-w64-mingw32-strip", "-o", stripped, program)  # as cmake --install does
        return checked_size("Windows downloader", stamped_size(folder, stripped, stamp, maketorrent),
                            WINDOWS_SIZE_LIMIT)


def main():
    cases = {"needed": needed, "glibc": glibc, "exports": exports, "size": size, "windows-size": windows_size}
    problems = cases[sys.argv[1]](*sys.argv[2:])
    for problem in problems:
        print(problem)
    print("FAILED" if problems else "passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
