#include "resume_file.h"

#include <libtorrent/read_resume_data.hpp>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

std::string ResumeFileName(const std::string& torrentName) {
  std::string name = torrentName;
  if (name == "." || name == "..") name.assign(name.size(), '_');
  for (char& c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) c = '_';
  }
  return name + ".resume";
}

libtorrent::add_torrent_params ReadResumeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return libtorrent::read_resume_data(bytes);
}

namespace {

bool WriteAll(int fd, const std::vector<char>& data) {
  std::size_t written = 0;
  while (written < data.size()) {
    ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// The rename is durable only once the folder itself is synced.
bool SyncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced;
}

}  // namespace

bool WriteResumeFile(const std::filesystem::path& path, const std::vector<char>& data) {
  // One fixed temporary name: a write cut short by a kill is replaced by the next one.
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool written = WriteAll(fd, data) && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return SyncFolder(path.parent_path().empty() ? "." : path.parent_path());
}
