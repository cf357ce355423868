#include "engine_paths.h"
#include "folder_security_win32.h"
#include "resume_file.h"
#include "windows_names.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <system_error>

namespace {

// Where the resume data is kept when the user's application data cannot be
// told: the folder at the root of the system drive the program always used.
std::filesystem::path FallbackFolder() { return L"C:\\Quillow"; }

// "Quillow" in the user's roaming application data (%APPDATA%).
std::filesystem::path ChooseResumeFolder() {
  PWSTR appData = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &appData))) {
    folder = std::filesystem::path(appData) / L"Quillow";
  }
  CoTaskMemFree(appData);
  return folder.empty() ? FallbackFolder() : folder;
}

// One level, private to the user; an existing folder is taken as it is
// (and looked at afterwards).
void MakeFolder(const std::filesystem::path& folder) {
  if (MakePrivateFolder(folder)) return;
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS && std::filesystem::is_directory(folder)) return;
  throw std::filesystem::filesystem_error(
      "cannot make the resume folder", folder,
      std::error_code(static_cast<int>(code), std::system_category()));
}

std::filesystem::path MadeResumeFolder() {
  std::filesystem::path folder = ChooseResumeFolder();
  MakeFolder(folder);
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> GetResumeFolder() {
  std::filesystem::path folder = MadeResumeFolder();
  if (!WhyFolderNotPrivate(folder).empty()) return std::nullopt;
  return folder;
}

std::optional<std::string> WhyProgressNotKept() {
  std::filesystem::path folder = MadeResumeFolder();
  std::string why = WhyFolderNotPrivate(folder);
  if (why.empty()) why = WhyFolderNotWritable(folder);
  if (why.empty()) return std::nullopt;
  return Utf8FromPath(folder) + " " + why;
}

std::optional<std::filesystem::path> GetResumePath(const std::string& torrentName) {
  std::optional<std::filesystem::path> folder = GetResumeFolder();
  if (!folder) return std::nullopt;
  return *folder / PathFromUtf8(ResumeFileName(NameForWindows(torrentName)));
}
