#!/usr/bin/env python3
"""The Windows program imports only Windows' own DLLs: the C++ runtime, libgcc,
the POSIX threads, the engine and OpenSSL are linked in, so a copy runs on a
machine that has nothing installed.

    imports.py OBJDUMP PROGRAM.exe
"""
import re
import subprocess
import sys

# DLLs every Windows 10 has in System32.
WINDOWS = {"advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "gdi32.dll",
           "iphlpapi.dll", "kernel32.dll", "msvcrt.dll", "mswsock.dll", "ole32.dll", "oleaut32.dll",
           "shell32.dll", "shlwapi.dll", "user32.dll", "ws2_32.dll"}

objdump, program = sys.argv[1:]
headers = subprocess.run([objdump, "-p", program], check=True, capture_output=True, text=True).stdout
imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
others = sorted(imported - WINDOWS)
print("imports:", " ".join(sorted(imported)))
if not imported or others:
    sys.exit(f"{program} imports DLLs that Windows does not have: {' '.join(others) or '(none read)'}")
