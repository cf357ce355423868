/*
 * Makes the folder with mkdtemp, which writes the chosen name into the pattern itself, hence the
 * modifiable string.
 */
#include "scratch_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillow-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}
