#include "resume_file.h"

#include <windows.h>
#include <shlobj.h>

namespace {

// Where the program keeps its resume data when the user's application-data
// folder cannot be told (no home at all): "Quillow" in the working directory,
// as the program once fell back to a folder at the root of the system drive.
std::filesystem::path FallbackFolder() { return std::filesystem::current_path() / "Quillow"; }

std::filesystem::path ChooseResumeFolder() {
  LPITEMIDLIST itemList = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &itemList))) {
    return FallbackFolder();
  }
  char appData[MAX_PATH];
  bool found = SHGetPathFromIDListA(itemList, appData);
  CoTaskMemFree(itemList);
  return found ? std::filesystem::path(appData) / "Quillow" : FallbackFolder();
}

}  // namespace

std::filesystem::path GetResumeFolder() {
  std::filesystem::path folder = ChooseResumeFolder();
  if (!std::filesystem::exists(folder)) std::filesystem::create_directory(folder);
  return folder;
}
