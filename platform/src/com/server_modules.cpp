// In-process servers: the modules ("*.dll") of the system directory, asked in
// name order through their DllGetClassObject export.
#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

#include "com/class_objects.h"
#include "resources/system_libraries.h"

namespace platform {
namespace {

using GetClassObject = HRESULT (*)(REFCLSID, REFIID, LPVOID*);

std::vector<std::string> ServerModuleNames() {
  std::vector<std::string> names;
  for (std::string& name : resources::SystemLibraryNames())
    if (name.size() > 4 && name.ends_with(".dll")) names.push_back(std::move(name));
  std::sort(names.begin(), names.end());
  return names;
}

// The class factory of `clsid` from `module`, or null.
IClassFactory* AskModule(HMODULE module, REFCLSID clsid) {
  auto getClassObject = reinterpret_cast<GetClassObject>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  IClassFactory* factory = nullptr;
  if (getClassObject == nullptr ||
      FAILED(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
    return nullptr;
  return factory;
}

}  // namespace

IClassFactory* FindServerClassFactory(REFCLSID clsid) {
  for (const std::string& name : ServerModuleNames()) {
    HMODULE module = LoadLibraryA(name.c_str());
    if (module == nullptr) continue;
    // A module that serves a class stays loaded: objects it made may live on.
    if (IClassFactory* factory = AskModule(module, clsid)) return factory;
    FreeLibrary(module);
  }
  return nullptr;
}

}  // namespace platform
