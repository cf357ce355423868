"""A root file system that holds only the C library's files: a program run in
it meets a machine where nothing else is installed.

    root = BareRoot(folder)                  # the C library's files at their paths
    root.add(program, "/quillow")            # anything else a test places in it
    root.add(ca_file, "/etc/ssl/certs/ca-certificates.crt")
    subprocess.run(root.command(["/quillow", "--version"]))

The C library's files are this machine's libc6 package's shared libraries
and its dynamic loader, as dpkg lists them. A command runs chrooted in the
root, in a mount namespace of its own that binds the machine's /proc and /dev
into it and gives it an empty /tmp; the mounts end with the command. It needs
root, or the capabilities of a user namespace (tests/support/private-network
gives either), and runs in the caller's network namespace, so a server the
test starts on loopback outside the root answers inside it.
"""
import os
import re
import shutil
import subprocess

# Run on the machine's side before the chroot: the mounts, then the command.
# The tools are named by their paths: the command's environment may be the
# root's, whose PATH means nothing on the machine.
ENTER = ('mount=$1 chroot=$2 root=$3; shift 3; '
         '"$mount" --rbind /proc "$root/proc" && "$mount" --rbind /dev "$root/dev" && '
         '"$mount" -t tmpfs -o mode=1777 tmpfs "$root/tmp" && exec "$chroot" "$root" "$@"')


class BareRoot:
    def __init__(self, path):
        self.path = path
        for folder in ("proc", "dev", "tmp"):
            os.makedirs(self.inside(folder), exist_ok=True)
        for library in c_library_files():
            self.add(library, library)

    def inside(self, path):
        """Where a path of the root is on the machine."""
        return os.path.join(self.path, path.lstrip("/"))

    def add(self, source, path, mode=None):
        """Copies the file `source` to `path` of the root; a symbolic link stays a link."""
        target = self.inside(path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(source, target, follow_symlinks=False)
        if mode is not None:
            os.chmod(target, mode)
        return target

    def command(self, argv):
        """The command line that runs `argv` (paths of the root) chrooted in it."""
        return [system_tool("unshare"), "--mount", "/bin/sh", "-c", ENTER, "bare-root", system_tool("mount"),
                system_tool("chroot"), self.path, *argv]


def system_tool(name):
    """The path of an administration tool, found in the sbin folders too: a
    normal user's PATH leaves them out (chroot, tc), though the tool runs in
    the private network namespace all the same."""
    path = shutil.which(name, path=os.pathsep.join([os.environ.get("PATH", ""), "/usr/sbin", "/sbin"]))
    if path is None:
        raise RuntimeError(f"{name} is not installed")
    return path


def c_library_files():
    """The shared libraries and the loader that the libc6 package installs."""
    listing = subprocess.run(["dpkg", "-L", "libc6"], stdout=subprocess.PIPE, check=True,
                             text=True).stdout.splitlines()
    return [path for path in listing
            if re.search(r"\.so(\.[0-9]+)*$", path) and "/gconv/" not in path and os.path.lexists(path)]
