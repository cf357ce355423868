// COM: apartment initialisation, object creation, task memory.
#pragma once
#include <windef.h>
#include <winerror.h>
#include <wtypes.h>
#include <unknwn.h>

#define CLSCTX_INPROC_SERVER 0x1
#define REGCLS_MULTIPLEUSE 1

HRESULT WINAPI CoInitialize(LPVOID reserved);

// Classes come from class objects registered in this process, else from the
// in-process server modules ("*.dll") of the system directory: each module
// is asked in name order through its DllGetClassObject export, and the first
// that hands out a class object for the class serves it.
HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid,
                                LPVOID* object);
HRESULT WINAPI CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN classObject, DWORD context,
                                     DWORD flags, LPDWORD cookie);

LPVOID WINAPI CoTaskMemAlloc(SIZE_T size);
void WINAPI CoTaskMemFree(LPVOID memory);

// The export of an in-process server module. Answers CLASS_E_CLASSNOTAVAILABLE
// for a class the module does not serve.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object);
