// Stands in for the system browser library. Built once per case, with the
// version it reports, the result of DllGetVersion, or without the export.
#include <windows.h>
#include <shlwapi.h>

#ifdef WITH_DLLGETVERSION
extern "C" __attribute__((visibility("default"))) HRESULT DllGetVersion(DLLVERSIONINFO* info) {
  if (info->cbSize != sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
  info->dwMajorVersion = MAJOR_VERSION;
  info->dwMinorVersion = 99;
  return VERSION_RESULT;
}
#else
extern "C" __attribute__((visibility("default"))) int SomethingElse() { return 0; }
#endif
