#include "engine_paths.h"
#include "resume_file.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <system_error>

namespace {

std::filesystem::path FallbackFolder() { return std::filesystem::current_path() / "Quillow"; }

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

// One level; it takes the permissions of the folder it is made in, which
// for the user's application data are the user's own. An existing folder is
// taken as it is.
void MakeFolder(const std::filesystem::path& folder) {
  if (CreateDirectoryW(folder.c_str(), nullptr)) return;
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS && std::filesystem::is_directory(folder)) return;
  throw std::filesystem::filesystem_error(
      "cannot make the resume folder", folder,
      std::error_code(static_cast<int>(code), std::system_category()));
}

std::string SystemWords(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

// Empty when the folder can hold the resume data; else why not. Windows
// keeps the user's profile to the user by its permissions, so what is left
// to refuse is what another program put in the folder's place: a file, or a
// link (a junction needs no privilege and may lead anywhere).
std::string WhyNotPrivate(const std::filesystem::path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "cannot be looked at: " + SystemWords(GetLastError());
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "is a link";
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "is not a folder";
  return {};
}

// Whether a file can be made in the folder: its permissions and the
// read-only media it may be on are told only by trying.
std::string WhyNotWritable(const std::filesystem::path& folder) {
  const std::filesystem::path probe = folder / L".quillow-write-probe";
  HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "cannot be written: " + SystemWords(GetLastError());
  CloseHandle(file);
  return {};
}

std::filesystem::path MadeResumeFolder() {
  std::filesystem::path folder = ChooseResumeFolder();
  MakeFolder(folder);
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> GetResumeFolder() {
  std::filesystem::path folder = MadeResumeFolder();
  if (!WhyNotPrivate(folder).empty()) return std::nullopt;
  return folder;
}

std::optional<std::string> WhyProgressNotKept() {
  std::filesystem::path folder = MadeResumeFolder();
  std::string why = WhyNotPrivate(folder);
  if (why.empty()) why = WhyNotWritable(folder);
  if (why.empty()) return std::nullopt;
  return Utf8FromPath(folder) + " " + why;
}

std::optional<std::filesystem::path> GetResumePath(const std::string& torrentName) {
  std::optional<std::filesystem::path> folder = GetResumeFolder();
  if (!folder) return std::nullopt;
  return *folder / PathFromUtf8(ResumeFileName(torrentName));
}
