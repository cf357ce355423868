// Modules and the resources of the program's own executable.
#pragma once
#include <windef.h>

// Standard resource types, as integer resource names.
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_VERSION MAKEINTRESOURCEA(16)
#define RT_HTML MAKEINTRESOURCEA(23)
#define RT_MANIFEST MAKEINTRESOURCEA(24)

// A null name is the program itself; "kernel32.dll" is the layer's own
// kernel, whose exports GetProcAddress resolves by name.
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);

// The full path of the program's executable (a null module or the program's
// handle): the length copied, without the terminating NUL. A buffer too small
// takes what fits and a NUL, and the result is `size`.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// A bare library name ("x.dll") is looked up in the system directory; a name
// with a directory part is taken as a path.
HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
BOOL WINAPI FreeLibrary(HMODULE module);

// The directory holding the layer's loadable modules: $QUILLOW_SYSTEM_DIR when
// set, else for the program of the build tree the folder "system" beside it,
// else the installed one (<libdir>/quillow/system). Returns the length copied, or
// the size needed (terminating NUL included) when the buffer is too small.
UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size);

// Resources of the program's own executable (a null module or the program's
// handle). Every look-up fails with a null result when the executable carries
// no resource archive or a damaged one.
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);
BOOL WINAPI FreeResource(HGLOBAL data);
