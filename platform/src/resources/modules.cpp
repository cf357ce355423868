#include "modules.h"

#include <dlfcn.h>
#include <libloaderapi.h>
#include <strings.h>
#include <winbase.h>
#include <winerror.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "kernel_exports.h"
#include "system_libraries.h"

namespace {

// A library loaded by LoadLibraryA; dlopen gives the same handle for
// the same file, so one Module per handle, counted like Win32 modules.
struct Module {
  void* library = nullptr;
  int references = 0;
};

// The program and the kernel are marked by the addresses of these objects.
Module s_program;
Module s_kernel;

std::mutex s_mutex;
std::map<void*, Module> s_libraries;

HMODULE HandleOf(Module* module) { return reinterpret_cast<HMODULE>(module); }

// The loaded library behind a handle, or null when it is none of ours.
Module* LibraryOf(HMODULE handle) {
  auto* module = reinterpret_cast<Module*>(handle);
  for (auto& [library, loaded] : s_libraries)
    if (&loaded == module) return &loaded;
  return nullptr;
}

}  // namespace

namespace resources {

bool IsProgramModule(HMODULE module) { return !module || module == HandleOf(&s_program); }

}  // namespace resources

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  if (!moduleName) return HandleOf(&s_program);
  if (strcasecmp(moduleName, "kernel32.dll") == 0 || strcasecmp(moduleName, "kernel32") == 0)
    return HandleOf(&s_kernel);
  return nullptr;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  if (!resources::IsProgramModule(module)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::error_code error;
  const std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error || size == 0) {
    SetLastError(error ? ERROR_FILE_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const size_t copied = std::min<size_t>(path.size(), size - 1);
  std::memcpy(fileName, path.data(), copied);
  fileName[copied] = '\0';
  if (copied < path.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  return DWORD(copied);
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
  if (!fileName) return nullptr;
  const resources::OpenedLibrary opened = resources::OpenLibrary(fileName);
  if (!opened.library) {
    // A library that is there but cannot be loaded says why: on a machine
    // without a library it needs, that is all there is to see of it.
    if (!opened.absent) OutputDebugStringA((std::string(fileName) + " cannot be loaded: " + opened.why).c_str());
    return nullptr;
  }
  std::lock_guard lock(s_mutex);
  Module& module = s_libraries[opened.library];
  module.library = opened.library;
  ++module.references;
  return HandleOf(&module);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  // Exports are looked up by name only.
  if (!procName || IS_INTRESOURCE(procName)) return nullptr;
  if (module == HandleOf(&s_kernel)) return resources::KernelExport(procName);
  std::lock_guard lock(s_mutex);
  Module* library = LibraryOf(module);
  if (!library) return nullptr;
  return reinterpret_cast<FARPROC>(dlsym(library->library, procName));
}

BOOL WINAPI FreeLibrary(HMODULE handle) {
  std::lock_guard lock(s_mutex);
  Module* module = LibraryOf(handle);
  if (!module) return FALSE;
  void* library = module->library;
  if (--module->references == 0) s_libraries.erase(library);
  return dlclose(library) == 0;
}
