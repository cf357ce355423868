#include "trusted_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace resources {
namespace {

// Empty when `path` itself (not what a link leads to) is the user's or
// root's and writable by its owner alone; else why not.
std::string WhyNotOwn(const std::filesystem::path& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return path.string() + ": " + std::strerror(errno);
  if (S_ISLNK(info.st_mode)) return path.string() + " is a link";
  if (info.st_uid != geteuid() && info.st_uid != 0) return path.string() + " belongs to another user";
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return path.string() + " can be written by others";
  return {};
}

}  // namespace

std::string WhyNotTrusted(const std::filesystem::path& folder) {
  // Whoever may write the folder holding it may put another folder in its place.
  for (const auto& path : {folder.parent_path(), folder})
    if (std::string why = WhyNotOwn(path); !why.empty()) return why;
  std::error_code error;
  std::filesystem::directory_iterator entry(folder, error), end;
  for (; !error && entry != end; entry.increment(error))
    if (std::string why = WhyNotOwn(entry->path()); !why.empty()) return why;
  if (error) return folder.string() + ": " + error.message();
  return {};
}

}  // namespace resources
