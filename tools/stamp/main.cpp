// quillow-stamp: writes a copy of the program that carries another .torrent.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include <libtorrent/bencode.hpp>
#include <libtorrent/torrent_info.hpp>

#include "archive.h"
#include "package.h"

namespace {

constexpr const char* kHelp =
    "usage: quillow-stamp --torrent FILE --output FILE [--exe FILE]\n"
    "\n"
    "Writes a copy of the Quillow program that downloads the content of another\n"
    ".torrent: the copy carries FILE as its embedded torrent (resource BINARY 107)\n"
    "and is otherwise the same program. No compiler is needed.\n"
    "\n"
    "  --torrent FILE  the .torrent to embed; it must be one the program accepts:\n"
    "                  a bencoded dictionary with an \"info\" dictionary holding\n"
    "                  \"name\" and \"pieces\" (strings) and \"piece length\" (integer),\n"
    "                  that the engine can add (a name, lengths and pieces that fit)\n"
    "  --output FILE   the program to write (mode 0755); written whole or not at all\n"
    "  --exe FILE      the program to copy (default: quillow beside this tool)\n";

constexpr uint16_t kLanguage = 0x0409;

struct Options {
  std::filesystem::path torrent, output, exe;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    if (name == "--torrent") options.torrent = argv[i + 1];
    else if (name == "--output") options.output = argv[i + 1];
    else if (name == "--exe") options.exe = argv[i + 1];
    else return std::nullopt;
  }
  if (argc % 2 == 0 || options.torrent.empty() || options.output.empty()) return std::nullopt;
  if (options.exe.empty()) options.exe = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "quillow";
  return options;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path, std::streamsize limit = -1) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  if (limit < 0) {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    bytes.resize(size_t(limit));
    in.read(bytes.data(), limit);
  }
  if (in.bad() || (limit >= 0 && in.gcount() != limit)) return std::nullopt;
  return bytes;
}

// Why the program would refuse the torrent: its own check of the package
// when it starts, then the engine's when the download is added (no name, a
// name of "." or "..", a piece length or a number of pieces that does not
// fit the length, ...). Nothing when it would take it.
std::optional<std::string> Refusal(const std::string& bytes) {
  libtorrent::entry torrent;
  TorrentFacts facts;
  if (!DecodeTorrent(bytes.data(), bytes.size(), torrent) || !ReadTorrentFacts(torrent, facts)) {
    return "the program would report this torrent as corrupt (it must be a bencoded dictionary "
           "with an \"info\" dictionary holding \"name\", \"piece length\" and \"pieces\")";
  }
  std::vector<char> metadata;  // the engine is handed the package as the program decoded it
  libtorrent::bencode(std::back_inserter(metadata), torrent);
  libtorrent::error_code error;
  libtorrent::torrent_info info(metadata, error, libtorrent::from_span);
  if (error) return "the program could not add this torrent: " + error.message();
  return std::nullopt;
}

// The archive with `torrent` as BINARY 107, in place of the one it had.
std::vector<uint8_t> StampedArchive(std::vector<resources::ResourceEntry> entries, const std::string& torrent) {
  const auto type = resources::ResourceName::String("BINARY");
  const auto name = resources::ResourceName::Integer(IDR_TORRENT);
  std::vector<uint8_t> data(torrent.begin(), torrent.end());
  for (auto& entry : entries) {
    if (entry.type == type && entry.name == name) {
      entry.data = std::move(data);
      return resources::WriteArchive(entries);
    }
  }
  entries.push_back({type, name, kLanguage, std::move(data)});
  return resources::WriteArchive(entries);
}

// Writes a temporary file beside `output` and renames it over `output`, so a
// reader never sees a half-written program.
bool WriteWhole(const std::filesystem::path& output, const std::string& program, const std::vector<uint8_t>& archive) {
  std::filesystem::path directory = output.parent_path().empty() ? "." : output.parent_path();
  std::string temporary = (directory / ".quillow-stamp-XXXXXX").string();
  int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  auto writeAll = [fd](const void* data, size_t size) {
    for (auto* p = static_cast<const char*>(data); size;) {
      ssize_t written = write(fd, p, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      p += written;
      size -= size_t(written);
    }
    return true;
  };
  bool ok = writeAll(program.data(), program.size()) && writeAll(archive.data(), archive.size()) &&
            fchmod(fd, 0755) == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(temporary.c_str(), output.c_str()) == 0) return true;
  int saved = errno;
  unlink(temporary.c_str());
  errno = saved;
  return false;
}

int Fail(const std::string& message) {
  std::cerr << "quillow-stamp: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << kHelp;
    return 0;
  }
  std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::cerr << kHelp;
    return 2;
  }
  std::optional<std::string> torrent = ReadFile(options->torrent);
  if (!torrent) return Fail(options->torrent.string() + ": cannot read: " + std::strerror(errno));
  if (std::optional<std::string> refusal = Refusal(*torrent))
    return Fail(options->torrent.string() + ": " + *refusal);
  std::optional<resources::FileArchive> archive = resources::ReadFileArchive(options->exe);
  if (!archive) return Fail(options->exe.string() + ": not a Quillow program carrying a resource archive");
  std::optional<std::string> program = ReadFile(options->exe, std::streamsize(archive->programSize));
  if (!program) return Fail(options->exe.string() + ": cannot read: " + std::strerror(errno));
  if (!WriteWhole(options->output, *program, StampedArchive(std::move(archive->entries), *torrent)))
    return Fail(options->output.string() + ": cannot write: " + std::strerror(errno));
  return 0;
}
