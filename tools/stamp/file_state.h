// Which file a path names and whether it changed: the stamp tool writes over
// nothing it reads, and takes no payload that changed while it was hashed.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
};

// The file a path names, through symbolic links; nothing when there is none.
std::optional<FileState> StateOf(const std::filesystem::path& path);

// One file, whatever its names: the same path, a link or a hard link.
bool SameFile(const FileState& one, const FileState& other);

// How the file differs from what it was, in words; nothing when it is as it was.
std::optional<std::string> Change(const FileState& before, const FileState& after);
