// The layer's system directory and the libraries in it. A machine without a
// system directory has the copies the program carries inside itself instead.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace resources {

// The system directory (QUILLOW_SYSTEM_DIR, else in the build tree the folder
// "system" beside the program, else the installed one) and whether the
// machine has it: the environment is taken as it is, the other two only when
// they are folders that no one but the user or root could have filled
// (trusted_folder.h). Without one, `path` is the installed one's, where a
// package would put it, and the program loads the modules it carries.
struct SystemDirectory {
  std::string path;
  bool found = false;
};
SystemDirectory FindSystemDirectory();

// The folder "system" beside `program` when the program stands in the
// folder it was built in and the folder is trusted. The build tree is known
// by the SHA-256 digest of its canonical path (platform::Sha256Hex), so
// that a copy carries no path of the machine that built it. Nothing
// otherwise, and when there is such a folder, `why` says why it is not
// loaded.
std::optional<std::filesystem::path> BuildTreeFolder(const std::filesystem::path& program,
                                                     const std::string& buildTreeDigest, std::string& why);

// A library opened with dlopen, or why not; `absent` when there is no such
// file, nor a carried copy of it.
struct OpenedLibrary {
  void* library = nullptr;
  bool absent = false;
  std::string why;
};

// A bare name ("x.dll") is a library of the system directory; a name with a
// directory part is a path, and either separator may be used.
OpenedLibrary OpenLibrary(std::string name);

// The file names of the system directory's libraries.
std::vector<std::string> SystemLibraryNames();

}  // namespace resources
