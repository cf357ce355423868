/*
 * Removes a test's folder, ignoring failures because a destructor must not throw, and reads files
 * whole as raw bytes.
 */
#include "scratch_folder.h"

#include <fstream>
#include <iterator>

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
