#include "resume_file.h"

#include <libtorrent/bdecode.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <iterator>

namespace {

const char kStampsKey[] = "quillow-file-stamps";

bool IsInteger(const libtorrent::bdecode_node& node) {
  return node.type() == libtorrent::bdecode_node::int_t;
}

// The stamps saved with the resume data; none when they are missing or malformed.
FileStamps ReadStamps(const std::vector<char>& bytes) {
  libtorrent::error_code error;
  libtorrent::bdecode_node resume = libtorrent::bdecode(bytes, error);
  if (error || resume.type() != libtorrent::bdecode_node::dict_t) return {};
  libtorrent::bdecode_node list = resume.dict_find_list(kStampsKey);
  if (list.type() != libtorrent::bdecode_node::list_t) return {};
  FileStamps stamps;
  for (int i = 0; i < list.list_size(); ++i) {
    libtorrent::bdecode_node stamp = list.list_at(i);
    if (stamp.type() != libtorrent::bdecode_node::list_t || stamp.list_size() != 2 ||
        !IsInteger(stamp.list_at(0)) || !IsInteger(stamp.list_at(1))) {
      return {};
    }
    stamps.push_back({stamp.list_at(0).int_value(), stamp.list_at(1).int_value()});
  }
  return stamps;
}

bool ReadAll(int fd, std::vector<char>& bytes) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

}  // namespace

FileStamps StampFiles(const libtorrent::file_storage& files, const std::string& folder) {
  FileStamps stamps;
  for (libtorrent::file_index_t index : files.file_range()) {
    std::filesystem::path path = files.file_path(index, folder);
    std::error_code error;
    FileStamp stamp;
    auto size = std::filesystem::file_size(path, error);
    auto modified = std::filesystem::last_write_time(path, error);
    if (!error) stamp = {static_cast<std::int64_t>(size), modified.time_since_epoch().count()};
    stamps.push_back(stamp);
  }
  return stamps;
}

void ForgetPieces(libtorrent::add_torrent_params& params) {
  params.have_pieces.clear();
  params.verified_pieces.clear();
  params.unfinished_pieces.clear();
  params.flags &= ~libtorrent::torrent_flags::seed_mode;
}

ResumeData DecodeResumeData(const std::vector<char>& bytes) {
  return {libtorrent::read_resume_data(bytes), ReadStamps(bytes)};
}

ResumeData ReadResumeFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  std::vector<char> bytes;
  bool read = ReadAll(fd, bytes);
  ::close(fd);
  if (!read) return {};
  return DecodeResumeData(bytes);
}

std::vector<char> EncodeResumeData(const ResumeData& resume) {
  libtorrent::entry data = libtorrent::write_resume_data(resume.params);
  libtorrent::entry::list_type& stamps = data[kStampsKey].list();
  for (const FileStamp& stamp : resume.stamps) {
    stamps.push_back(libtorrent::entry::list_type{stamp.size, stamp.modified});
  }
  std::vector<char> bytes;
  libtorrent::bencode(std::back_inserter(bytes), data);
  return bytes;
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
  std::filesystem::path temporary = ResumeTemporaryPath(path);
  // Made anew, never through a link, and for the owner's eyes only: resume
  // data tells what a person downloads and where. A temporary file left by
  // a write cut short goes first.
  ::unlink(temporary.c_str());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = WriteAll(fd, data) && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return SyncFolder(path.parent_path().empty() ? "." : path.parent_path());
}
