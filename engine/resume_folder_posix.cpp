#include "resume_file.h"

#include <windows.h>
#include <shlobj.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace {

// Where the program keeps its resume data when the user's application-data
// folder cannot be told (no home at all, or a path too long for the
// buffer): "Quillow" in the working directory, as the program once fell back
// to a folder at the root of the system drive.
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

// One level, private to the user; an existing folder is taken as it is.
void MakeFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return;
  std::error_code error(errno, std::generic_category());
  if (error == std::errc::file_exists && std::filesystem::is_directory(folder)) return;
  throw std::filesystem::filesystem_error("cannot make the resume folder", folder, error);
}

// Empty when the folder is the user's alone; else why not. A link is
// followed only when the user made it and it leads to such a folder: the
// folder may sit in a place others can write to (the working directory of
// the fallback may be /tmp), where another user could plant a link or a
// folder of their own to learn what this user downloads, or to have the
// program write where they choose.
std::string WhyNotPrivate(const std::filesystem::path& folder) {
  struct stat entry, info;
  if (::lstat(folder.c_str(), &entry) != 0 || ::stat(folder.c_str(), &info) != 0) {
    return std::string("cannot be looked at: ") + std::strerror(errno);
  }
  if (entry.st_uid != ::geteuid()) {
    return S_ISLNK(entry.st_mode) ? "is a link of another user" : "belongs to another user";
  }
  if (!S_ISDIR(info.st_mode)) return "is not a folder";
  if (info.st_uid != ::geteuid()) return "leads to a folder of another user";
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return "can be written by others";
  return {};
}

// The chosen folder, made when missing.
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
  if (why.empty() && ::access(folder.c_str(), W_OK | X_OK) != 0) {
    why = std::string("cannot be written: ") + std::strerror(errno);
  }
  if (why.empty()) return std::nullopt;
  return folder.string() + " " + why;
}

std::optional<std::filesystem::path> GetResumePath(const std::string& torrentName) {
  std::optional<std::filesystem::path> folder = GetResumeFolder();
  if (!folder) return std::nullopt;
  return *folder / ResumeFileName(torrentName);
}
