#include "scratch_folder.h"

#include <windows.h>

#include <random>
#include <stdexcept>
#include <string>

// A name of its own in the temporary folder: CreateDirectory fails on one
// taken, and another is tried.
ScratchFolder::ScratchFolder() {
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (L"quillow-test-" + std::to_wstring(random()));
    if (CreateDirectoryW(folder.c_str(), nullptr)) {
      path_ = folder;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("no scratch folder could be made");
}
