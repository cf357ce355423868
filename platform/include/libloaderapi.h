#pragma once
#include <windef.h>

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
