#!/usr/bin/env python3
"""The Debian package, as a distributor and a receiving machine use it.

Builds the .deb with cpack and checks what it declares and holds. In CI as
root it installs it with apt-get (and removes it afterwards); elsewhere it
unpacks it into a temporary folder. Either way the packaged programs then run
end to end in the terminal, in a private network namespace that has only
loopback: --help and --version, and the distributor's one command
(quillow-stamp --payload with a web seed, the stamped copy downloading it),
for Linux and, from the Windows program the package installs, for Windows
(its PE image read back with the cross toolchain's objdump).

    deb_test.py --cpack CPACK --config CPackConfig.cmake --prefix DIR --system-dir DIR
                --windows-dir DIR --private-network SCRIPT --e2e-dir DIR
"""
import argparse
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

PORT = 8080
OBJDUMP = "x86_64-w64-mingw32-objdump"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--e2e-dir", required=True)
    parser.add_argument("--cpack")
    parser.add_argument("--config")
    parser.add_argument("--prefix")
    parser.add_argument("--system-dir")
    parser.add_argument("--windows-dir")
    parser.add_argument("--private-network")
    parser.add_argument("--run-installed", metavar="BINDIR", help="(inside the namespace) the end-to-end run")
    args = parser.parse_args()
    sys.path.insert(0, args.e2e_dir)
    global e2e
    import e2e
    root = tempfile.mkdtemp(prefix="quillow-deb-")
    try:
        if args.run_installed:
            run_installed(args.run_installed, root)
        else:
            package(args, root)
    except e2e.Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("passed")
    return 0


def output(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    e2e.check(result.returncode == 0, f"{' '.join(command)} failed:\n{result.stdout.decode()}")
    return result.stdout.decode()


def package(args, root):
    output([args.cpack, "-G", "DEB", "--config", args.config, "-B", root])
    debs = [name for name in os.listdir(root) if name.endswith(".deb")]
    e2e.check(len(debs) == 1, f"cpack made {debs}")
    deb = os.path.join(root, debs[0])

    fields = dict(line.split(": ", 1) for line in output(["dpkg-deb", "-f", deb]).splitlines() if ": " in line)
    e2e.check(fields.get("Package") == "quillow", fields)
    depends, recommends = fields.get("Depends", ""), fields.get("Recommends", "")
    # The program carries the engine, TLS and the C++ runtime: it needs the C library only.
    e2e.check(depends.startswith("libc6 ") and "," not in depends, "Depends: " + depends)
    e2e.check("libgtk-3-0" in recommends and "libwebkit2gtk-4.1-0" in recommends, "Recommends: " + recommends)

    bindir, share = args.prefix.lstrip("/") + "/bin", args.prefix.lstrip("/") + "/share"
    expected = [f"{bindir}/quillow", f"{bindir}/quillow-stamp", args.system_dir.lstrip("/") + "/gtk-presenter.so",
                f"{share}/applications/quillow.desktop", f"{share}/man/man1/quillow.1.gz",
                f"{share}/man/man1/quillow-stamp.1.gz", f"{share}/doc/quillow/README.md",
                f"{share}/doc/quillow/LICENSE"]
    windows_program = args.prefix.lstrip("/") + f"/{args.windows_dir}/quillow.exe"
    expected.append(windows_program)
    expected += [f"{share}/icons/hicolor/{n}x{n}/apps/quillow.png" for n in (16, 32, 64, 128, 256)]
    contents = output(["dpkg-deb", "-c", deb])
    for path in expected:
        e2e.check(f" ./{path}\n" in contents, f"{path} is not in the package:\n{contents}")

    unpacked = os.path.join(root, "unpacked")
    output(["dpkg-deb", "-x", deb, unpacked])
    for binary in expected[:3]:
        sections = output(["readelf", "-S", "-W", os.path.join(unpacked, binary)])
        e2e.check(".symtab" not in sections and ".debug_info" not in sections, f"{binary} is not stripped")
    sections = output([OBJDUMP, "-h", os.path.join(unpacked, windows_program)])
    e2e.check(".debug_info" not in sections, f"{windows_program} is not stripped")
    with open(os.path.join(unpacked, expected[3])) as entry:
        e2e.check("StartupWMClass=Quillow\n" in entry.read(), "the desktop entry names another window class")

    install = os.geteuid() == 0 and os.environ.get("CI") == "true"
    prefix = "/" if install else unpacked
    if install:
        output(["apt-get", "install", "-y", "-q", deb])
    print(f"running the programs {'installed with apt-get' if install else 'unpacked in ' + unpacked}")
    try:
        output([args.private_network, sys.executable, __file__, "--e2e-dir", args.e2e_dir,
                "--run-installed", os.path.join(prefix, bindir)])
    finally:
        if install:
            output(["apt-get", "remove", "--purge", "-y", "-q", "quillow"])


def run_installed(bindir, root):
    """The packaged programs as a user and a distributor use them."""
    quillow, stamp = os.path.join(bindir, "quillow"), os.path.join(bindir, "quillow-stamp")
    for command, text in [([quillow, "--help"], "usage: quillow"), ([quillow, "--version"], "Quillow "),
                          ([stamp, "--help"], "usage: quillow-stamp")]:
        e2e.check(text in output(command), f"{command} does not answer {text!r}")

    www, destination, data = (os.path.join(root, name) for name in ("www", "destination", "data"))
    for folder in (www, destination, data):
        os.makedirs(folder)
    payload = os.path.join(www, "deb test payload.bin")
    with open(payload, "wb") as file:
        file.write(os.urandom(3 << 20))
    downloader = os.path.join(root, "payload-downloader")
    output([stamp, "--payload", payload, "--web-seed", f"http://127.0.0.1:{PORT}/",
            "--output", downloader])  # the quillow beside it

    server = e2e.WebSeed(www)
    env = dict(os.environ, QUILLOW_UI="terminal", XDG_DATA_HOME=data)
    env.pop("QUILLOW_SYSTEM_DIR", None)
    program = e2e.Program([downloader], env, root)
    try:
        program.wait_for("Folder: ")
        program.type(destination)
        program.wait_for("Download completed successfully!")
        program.process.send_signal(signal.SIGINT)
        e2e.check(program.exit_code() == 0, "exit code after Ctrl+C")
    finally:
        program.kill()
        server.stop()
    with open(payload, "rb") as sent, open(os.path.join(destination, os.path.basename(payload)), "rb") as got:
        e2e.check(hashlib.sha1(sent.read()).digest() == hashlib.sha1(got.read()).digest(), "the download differs")

    # The same payload made into a Windows downloader, from the installed
    # Windows program: it carries the torrent the Linux one carries.
    windows = os.path.join(root, "payload-downloader.exe")
    output([stamp, "--windows", "--payload", payload, "--web-seed", f"http://127.0.0.1:{PORT}/", "--output", windows])
    torrent = windows_torrent(windows)
    e2e.check(torrent.startswith(b"d") and b"4:name20:deb test payload.bin" in torrent, f"BINARY 107 is {torrent[:80]}")
    with open(downloader, "rb") as linux:
        e2e.check(torrent in linux.read(), "the Windows downloader carries another torrent than the Linux one")


def windows_torrent(exe):
    """The BINARY 107 of a Windows program, where objdump finds it."""
    headers, private = output([OBJDUMP, "-h", exe]), output([OBJDUMP, "-p", exe])
    sections = re.findall(r"^\s*\d+ (\S+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", headers, re.M)
    e2e.check(sections and sections[-1][0] == ".rsrc", f"the resources are not the last section:\n{headers}")
    base = int(re.search(r"^ImageBase\s+([0-9a-f]+)", private, re.M).group(1), 16)
    leaf = re.search(r"\]: BINARY, .*?Entry: ID: 0x00006b.*?Leaf: Addr: 0x([0-9a-f]+), Size: 0x([0-9a-f]+)", private,
                     re.S)
    e2e.check(leaf, f"no BINARY 107 in the resources:\n{private}")
    address, size = (int(field, 16) for field in leaf.groups())
    _, vma, offset = sections[-1]
    with open(exe, "rb") as image:
        image.seek(int(offset, 16) + base + address - int(vma, 16))
        return image.read(size)


if __name__ == "__main__":
    sys.exit(main())
