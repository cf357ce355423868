#include "module_image.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>  // mkostemp
#include <cstring>
#include <system_error>

namespace resources {
namespace {

// MFD_EXEC, newer than the C library's headers: kernels that may refuse
// executable memory files (vm.memfd_noexec) want it said; older kernels
// refuse the unknown flag, and their memory files are executable anyway.
constexpr unsigned kMemoryFileExecutable = 0x0010U;

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(size_t(written));
  }
  return true;
}

std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// What the loader says of `path`, without the path itself, which the caller
// names its own way (a memory file's name means nothing once it is closed).
std::string LoaderError(const std::string& path) {
  std::string error = dlerror();
  if (error.starts_with(path + ": ")) error.erase(0, path.size() + 2);
  return error;
}

// A memory file holding the image that the loader can open by its /proc
// name, or -1 (and why) where memory files are refused or /proc is missing.
int MemoryFile(std::span<const uint8_t> image, const std::string& name, std::string& why) {
  int fd = memfd_create(name.c_str(), MFD_CLOEXEC | kMemoryFileExecutable);
  if (fd < 0 && errno == EINVAL) fd = memfd_create(name.c_str(), MFD_CLOEXEC);
  if (fd < 0) {
    why = std::string("no memory file: ") + std::strerror(errno);
    return -1;
  }
  if (access(ProcName(fd).c_str(), R_OK) != 0) why = "no /proc to open a memory file by";
  else if (!WriteAll(fd, image)) why = std::string("cannot write a memory file: ") + std::strerror(errno);
  else return fd;
  close(fd);
  return -1;
}

}  // namespace

std::optional<LoadedImage> LoadThroughTemporaryFile(std::span<const uint8_t> image, const std::string& name,
                                                    const std::filesystem::path& directory, std::string& why) {
  std::string path = (directory / ("quillow-" + name + "-XXXXXX")).string();
  const int fd = mkostemp(path.data(), O_CLOEXEC);  // a new name, made exclusively, the owner's alone
  if (fd < 0) {
    why = "cannot make a temporary file in " + directory.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  bool written = fchmod(fd, 0700) == 0 && WriteAll(fd, image);
  const int writeError = errno;
  written = close(fd) == 0 && written;
  void* library = nullptr;
  // The file is gone before the reason is read: it names the folder, not the file.
  if (!written) why = "cannot write a temporary file in " + directory.string() + ": " + std::strerror(writeError);
  else if (!(library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)))
    why = "a temporary file in " + directory.string() + " cannot be loaded: " + LoaderError(path);
  unlink(path.c_str());
  if (library == nullptr) return std::nullopt;
  return LoadedImage{library, path};
}

std::optional<LoadedImage> LoadModuleImage(std::span<const uint8_t> image, const std::string& name,
                                           std::string& why) {
  std::string memoryWhy;
  const int fd = MemoryFile(image, name, memoryWhy);
  if (fd < 0) {
    // Both ways are named: the second one's failure alone would hide why
    // the first was not taken.
    std::error_code error;
    const auto temporary = std::filesystem::temp_directory_path(error);
    std::string fileWhy = "no temporary folder: " + error.message();
    std::optional<LoadedImage> loaded;
    if (!error) loaded = LoadThroughTemporaryFile(image, name, temporary, fileWhy);
    if (!loaded) why = memoryWhy + "; " + fileWhy;
    return loaded;
  }
  const std::string path = ProcName(fd);
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    why = "from memory: " + LoaderError(path);
    close(fd);
    return std::nullopt;
  }
  return LoadedImage{library, path};  // the file stays open: no other library gets its name
}

}  // namespace resources
