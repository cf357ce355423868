// quillow-stamp: writes a copy of the program that carries another .torrent,
// made here of a payload or made elsewhere.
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
#include <stdexcept>
#include <string>
#include <vector>

#include "archive.h"
#include "file_state.h"
#include "make_torrent.h"
#include "package.h"
#include "printable_text.h"
#include "refusal.h"

namespace {

constexpr const char* kHelp =
    "usage: quillow-stamp --payload FILE --web-seed URL [--start-page URL] [--tracker URL]...\n"
    "                     --output FILE [--exe FILE]\n"
    "       quillow-stamp --torrent FILE --output FILE [--exe FILE]\n"
    "\n"
    "Writes a copy of the Quillow program that downloads the content of another\n"
    ".torrent: the copy carries it as its embedded torrent (resource BINARY 107)\n"
    "and is otherwise the same program. No compiler is needed.\n"
    "\n"
    "  --payload FILE    make the torrent of FILE (the engine's piece size, hashed\n"
    "                    on all cores)\n"
    "  --web-seed URL    where FILE is offered over HTTP(S), answering range requests:\n"
    "                    a folder ending in / (the file's name is appended) or the\n"
    "                    file's own address\n"
    "  --start-page URL  the page the window shows (default: the built-in one)\n"
    "  --tracker URL     a tracker, so that downloaders find each other; repeatable\n"
    "  --torrent FILE    a .torrent made elsewhere, instead of --payload\n"
    "  --output FILE     the program to write (mode 0755); written whole or not at all,\n"
    "                    and never over the payload, the torrent or the program copied\n"
    "  --exe FILE        the program to copy (default: quillow beside this tool)\n"
    "\n"
    "The torrent is refused, with the reason, when the program would report it as\n"
    "corrupt or the engine would refuse or change it: a name it drops, cuts or\n"
    "rewrites (\".\", \"..\", longer than 240 bytes, a backslash), a web seed or\n"
    "tracker it would not use or cannot reach (a port of 0 or over 65535, a line\n"
    "break). So is an empty payload, and one that changes while it is hashed.\n";

constexpr uint16_t kLanguage = 0x0409;

struct Options {
  std::filesystem::path torrent, payload, output, exe;
  std::string webSeed, startPage;
  std::vector<std::string> trackers;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    if (name == "--torrent") options.torrent = argv[i + 1];
    else if (name == "--payload") options.payload = argv[i + 1];
    else if (name == "--web-seed") options.webSeed = argv[i + 1];
    else if (name == "--start-page") options.startPage = argv[i + 1];
    else if (name == "--tracker") options.trackers.push_back(argv[i + 1]);
    else if (name == "--output") options.output = argv[i + 1];
    else if (name == "--exe") options.exe = argv[i + 1];
    else return std::nullopt;
  }
  const bool made = !options.payload.empty();
  const bool recipe = !options.webSeed.empty() || !options.startPage.empty() || !options.trackers.empty();
  if (argc % 2 == 0 || options.output.empty() || made == !options.torrent.empty()) return std::nullopt;
  if (made ? options.webSeed.empty() : recipe) return std::nullopt;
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

// Names, paths and addresses are the distributor's bytes: a control byte
// among them is shown, not obeyed by the terminal.
int Fail(const std::string& message) {
  std::cerr << "quillow-stamp: " << platform::PrintableText(message) << "\n";
  return 1;
}

// The copy is renamed over --output: that must be no file the copy is made
// of, whichever name, link or hard link reaches it.
std::optional<std::string> OutputRefusal(const Options& options) {
  const std::optional<FileState> output = StateOf(options.output);
  if (!output) return std::nullopt;
  const struct {
    const std::filesystem::path& path;
    const char* what;
  } inputs[] = {{options.payload, "the payload"}, {options.torrent, "the torrent"}, {options.exe, "the program"}};
  for (const auto& input : inputs) {
    const std::optional<FileState> state = input.path.empty() ? std::nullopt : StateOf(input.path);
    if (state && SameFile(*state, *output)) {
      return options.output.string() + ": is " + input.what + " (" + input.path.string() +
             "), which the copy is made of; write the copy to a file of its own";
    }
  }
  return std::nullopt;
}

// "Hashing NAME: 42%" on a terminal, redrawn in place; nothing otherwise.
HashProgress ProgressLine(const std::string& name) {
  if (!isatty(STDERR_FILENO)) return {};
  return [name, shown = -1](int hashed, int pieces) mutable {
    const int percent = int(int64_t(hashed) * 100 / pieces);
    if (percent == shown) return;
    shown = percent;
    std::cerr << "\rHashing " << platform::PrintableText(name) << ": " << percent << "%"
              << (hashed == pieces ? "\n" : "") << std::flush;
  };
}

// The torrent of the payload; throws with the reason when it cannot be made.
std::string MakePayloadTorrent(const Options& options) {
  const std::string name = options.payload.filename().string();
  const auto refuse = [&options](const std::string& reason) {
    return std::runtime_error(options.payload.string() + ": " + reason);
  };
  std::error_code error;
  if (!std::filesystem::is_regular_file(options.payload, error)) {
    throw refuse("not a file" + (error ? ": " + error.message() : ""));
  }
  if (auto refusal = RecipeRefusal(name, {options.webSeed}, options.trackers)) throw refuse(*refusal);
  const std::optional<FileState> before = StateOf(options.payload);
  if (!before) throw refuse(std::string("cannot read: ") + std::strerror(errno));
  if (before->size == 0) throw refuse("the payload is empty: there would be nothing to download");
  TorrentRecipe recipe{options.payload, options.trackers, {options.webSeed}, options.startPage, 0};
  std::vector<char> torrent = MakeTorrent(recipe, ProgressLine(name));
  // A file still being written or copied would give hashes of no content
  // the web seed will ever serve.
  const std::optional<FileState> after = StateOf(options.payload);
  const std::optional<std::string> change = after ? Change(*before, *after) : "it is gone";
  if (change) throw refuse("the payload changed while it was hashed (" + *change + "); stamp it once it is complete");
  return std::string(torrent.begin(), torrent.end());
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
  if (std::optional<std::string> refusal = OutputRefusal(*options)) return Fail(*refusal);
  std::optional<std::string> torrent;
  if (!options->payload.empty()) {
    try {
      torrent = MakePayloadTorrent(*options);
    } catch (const std::exception& failure) {
      return Fail(failure.what());
    }
  } else {
    torrent = ReadFile(options->torrent);
    if (!torrent) return Fail(options->torrent.string() + ": cannot read: " + std::strerror(errno));
  }
  const std::filesystem::path& source = options->payload.empty() ? options->torrent : options->payload;
  if (std::optional<std::string> refusal = Refusal(*torrent)) return Fail(source.string() + ": " + *refusal);
  std::optional<resources::FileArchive> archive = resources::ReadFileArchive(options->exe);
  if (!archive) return Fail(options->exe.string() + ": not a Quillow program carrying a resource archive");
  std::optional<std::string> program = ReadFile(options->exe, std::streamsize(archive->programSize));
  if (!program) return Fail(options->exe.string() + ": cannot read: " + std::strerror(errno));
  if (!WriteWhole(options->output, *program, StampedArchive(std::move(archive->entries), *torrent)))
    return Fail(options->output.string() + ": cannot write: " + std::strerror(errno));
  return 0;
}
