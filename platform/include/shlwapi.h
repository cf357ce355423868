// Version record that a library hands out through its DllGetVersion export.
#pragma once
#include <windef.h>

typedef struct _DLLVERSIONINFO {
  DWORD cbSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformID;
} DLLVERSIONINFO;

typedef HRESULT(CALLBACK* DLLGETVERSIONPROC)(DLLVERSIONINFO*);

static_assert(sizeof(DLLVERSIONINFO) == 20, "DLLVERSIONINFO is five 32-bit fields");
