// Basic Win32 types with their Win32 widths on 64-bit Linux: DWORD, LONG and
// UINT are 32-bit; WPARAM, LPARAM, LRESULT and the *_PTR types are
// pointer-sized; WCHAR and OLECHAR are UTF-16 code units.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define WINAPI
#define CALLBACK
#define APIENTRY
// C linkage keeps the exported name unmangled, so DllGetClassObject can be found in a module by
// its plain name.
#define STDAPI extern "C" HRESULT
#define STDMETHODCALLTYPE
#define FAR
#define NEAR
#define CONST const

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define MAX_PATH 260

// An int, so every nonzero value counts as true; compare with FALSE rather than TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int INT;
typedef unsigned int UINT;
// Not a C long, which is 64 bits wide on 64-bit Linux and would change the structure layouts.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
// Signed, so a failure code, which has its top bit set, is negative: 0x80040200 is below zero,
// S_OK is not.
typedef LONG HRESULT;
typedef DWORD COLORREF;
typedef float FLOAT;

typedef char CHAR;
// Not wchar_t, which is 32 bits wide on Linux; literals therefore need the u prefix, not L.
typedef char16_t WCHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void VOID;
typedef BOOL* LPBOOL;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef BYTE* LPBYTE;

// Both views share the same 8 bytes, low half first as on a little-endian machine: a QuadPart of
// 0x100000000 reads as HighPart 1 and LowPart 0.
typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// Handles are distinct opaque pointer types, as with STRICT.
#define DECLARE_HANDLE(name) \
  struct name##__;           \
  typedef struct name##__* name
typedef void* HANDLE;
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HRSRC);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HACCEL);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef void* HGDIOBJ;
typedef HANDLE HGLOBAL;
typedef INT_PTR(WINAPI* FARPROC)();

// Right and bottom lie just outside the area: {10, 20, 110, 70} is 100 wide and 50 high.
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *LPPOINT;

typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *LPSIZE;

// The result is unsigned, so a packed negative coordinate needs a cast to SHORT: 0xFFFF reads as
// 65535, not -1.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define MAKEWORD(a, b) ((WORD)(((BYTE)(a)) | ((WORD)((BYTE)(b))) << 8))
// The WORD casts stop a negative low part from spilling into the high half: MAKELONG(-1, 2) is
// 0x0002FFFF.
#define MAKELONG(a, b) ((LONG)(((WORD)(a)) | ((DWORD)((WORD)(b))) << 16))

#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// True for any value below 0x10000, null included, so test it before reading a resource name as
// text.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
