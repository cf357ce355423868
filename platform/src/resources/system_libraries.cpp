// Libraries of the system directory: its files where the machine has one,
// else the copies this program carries, loaded from memory on first use and
// kept for the life of the process.
#include "system_libraries.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "carried_modules.h"
#include "module_image.h"

namespace resources {
namespace {

std::mutex s_mutex;
// File name -> the name dlopen knows the loaded copy by.
std::map<std::string, std::string> s_carried;

// The name to dlopen for the carried copy of `fileName`, loading it the first
// time; its first reference is never given back.
std::string CarriedLibrary(const std::string& fileName, OpenedLibrary& result) {
  std::lock_guard lock(s_mutex);
  if (auto loaded = s_carried.find(fileName); loaded != s_carried.end()) return loaded->second;
  const auto image = CarriedModule(fileName);
  if (!image) {
    result.absent = true;
    result.why = fileName + ": no such library in the system directory, nor carried by the program";
    return {};
  }
  const auto loaded = LoadModuleImage(*image, fileName, result.why);
  if (!loaded) return {};
  return s_carried[fileName] = loaded->name;
}

}  // namespace

OpenedLibrary OpenLibrary(std::string name) {
  if (name.empty()) return {nullptr, true, "a library without a name"};
  std::ranges::replace(name, '\\', '/');
  const SystemDirectory directory = FindSystemDirectory();
  std::filesystem::path path = name;
  if (name.find('/') == std::string::npos) path = std::filesystem::path(directory.path) / name;
  OpenedLibrary result;
  std::string opened = path.string();
  if (!directory.found && path.parent_path() == directory.path) {
    opened = CarriedLibrary(path.filename().string(), result);
    if (opened.empty()) return result;
  } else if (std::error_code error; !std::filesystem::exists(path, error)) {
    result.absent = true;
  }
  result.library = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (result.library == nullptr) result.why = dlerror();
  return result;
}

std::vector<std::string> SystemLibraryNames() {
  const SystemDirectory directory = FindSystemDirectory();
  if (!directory.found) return CarriedModuleNames();
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory.path, error))
    if (entry.is_regular_file(error)) names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace resources
