#!/usr/bin/env python3
"""What the Windows loader loads for the program at start: only Windows' own
KnownDLLs, which it never looks for in the program's folder. The C++
runtime, libgcc, the POSIX threads, the engine and OpenSSL are linked in, so
a copy runs on a machine that has nothing installed; the system DLLs it
needs that are not KnownDLLs are delay-loaded from System32
(cmake/WindowsProgram.cmake), so a DLL left beside a downloader in a
Downloads folder is never loaded.

    imports.py OBJDUMP PROGRAM.exe
"""
import re
import subprocess
import sys

# Windows 10's and 11's KnownDLLs (HKLM\\SYSTEM\\CurrentControlSet\\Control\\
# Session Manager\\KnownDLLs), and ntdll and kernelbase, which are always loaded.
KNOWN = {"advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll",
         "gdi32.dll", "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "kernelbase.dll",
         "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll",
         "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shcore.dll", "shell32.dll",
         "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll"}

objdump, program = sys.argv[1:]
headers = subprocess.run([objdump, "-p", program], check=True, capture_output=True, text=True).stdout
imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
others = sorted(imported - KNOWN)
print("imports:", " ".join(sorted(imported)))
if not imported or others:
    sys.exit(f"{program} imports DLLs that the loader would look for in its own folder first: "
             f"{' '.join(others) or '(none read)'}; delay-load them (cmake/WindowsProgram.cmake)")
