// A scratch folder for a test's files, on Linux and on Windows
// (scratch_folder_posix.cpp, scratch_folder_win32.cpp).
#pragma once

#include <filesystem>
#include <string>

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Reads a whole file.
std::string ReadFile(const std::filesystem::path& path);
