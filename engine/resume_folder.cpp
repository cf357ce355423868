#include "resume_file.h"

#include <windows.h>
#include <shlobj.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

struct ResumeFolder {
  std::filesystem::path path;
  bool fallback;  // not in the user's application-data folder
};

// Where the program keeps its resume data when the user's application-data
// folder cannot be told (no home at all, or a path too long for the
// buffer): "Quillow" in the working directory, as the program once fell back
// to a folder at the root of the system drive.
ResumeFolder FallbackFolder() { return {std::filesystem::current_path() / "Quillow", true}; }

ResumeFolder ChooseResumeFolder() {
  LPITEMIDLIST itemList = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &itemList))) {
    return FallbackFolder();
  }
  char appData[MAX_PATH];
  bool found = SHGetPathFromIDListA(itemList, appData);
  CoTaskMemFree(itemList);
  return found ? ResumeFolder{std::filesystem::path(appData) / "Quillow", false} : FallbackFolder();
}

// One level, private to the user; an existing folder is taken as it is.
void MakeFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return;
  std::error_code error(errno, std::generic_category());
  if (error == std::errc::file_exists && std::filesystem::is_directory(folder)) return;
  throw std::filesystem::filesystem_error("cannot make the resume folder", folder, error);
}

// The user's own folder, which no one else may write to: a folder shared
// with others (the working directory may be one) would let another user
// plant a link where the program writes.
bool IsPrivateFolder(const std::filesystem::path& folder) {
  struct stat info;
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::optional<std::filesystem::path> GetResumeFolder() {
  ResumeFolder folder = ChooseResumeFolder();
  MakeFolder(folder.path);
  if (folder.fallback && !IsPrivateFolder(folder.path)) {
    OutputDebugStringA(("Quillow: " + folder.path.string() +
                        " is not a folder of this user's alone: no resume data is read or written")
                           .c_str());
    return std::nullopt;
  }
  return folder.path;
}

std::optional<std::filesystem::path> GetResumePath(const std::string& torrentName) {
  std::optional<std::filesystem::path> folder = GetResumeFolder();
  if (!folder) return std::nullopt;
  return *folder / ResumeFileName(torrentName);
}
