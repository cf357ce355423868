// quillow-stamp: writes a copy of the program that carries another .torrent,
// made here of a payload or made elsewhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive.h"
#include "elf_image.h"
#include "file_state.h"
#include "make_torrent.h"
#include "package.h"
#include "pe_stamp.h"
#include "printable_text.h"
#include "refusal.h"
#include "version_record.h"

namespace {

// Goes to standard output for --help, and to standard error with exit status 2 when the arguments
// do not fit.
constexpr const char* kHelp =
    "usage: quillow-stamp --payload FILE --web-seed URL [--start-page URL] [--tracker URL]...\n"
    "                     --output FILE [--exe FILE]\n"
    "       quillow-stamp --torrent FILE --output FILE [--exe FILE]\n"
    "       quillow-stamp --windows ...   (either of the above, for a Windows downloader)\n"
    "\n"
    "Writes a copy of the Quillow program that downloads the content of another\n"
    ".torrent: the copy carries it as its embedded torrent (resource BINARY 107)\n"
    "and is otherwise the same program. No compiler is needed; a Windows copy is\n"
    "made here too, with no Windows tool.\n"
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
    "  --windows         write a Windows downloader (.exe) from the Windows program\n"
    "                    this build made, or that the package installed\n"
    "  --exe FILE        the program to copy (default: quillow beside this tool); a\n"
    "                    Windows program (a PE image) makes a Windows downloader\n"
    "\n"
    "The torrent is refused, with the reason, when the program would report it as\n"
    "corrupt or the engine would refuse or change it: a name it drops, cuts or\n"
    "rewrites (\".\", \"..\", longer than 240 bytes, a backslash), a web seed or\n"
    "tracker it would not use or cannot reach (a port of 0 or over 65535, a line\n"
    "break). For a Windows downloader, so is a name Windows changes or opens as a\n"
    "device (< > : \" | ? *, a trailing dot or space, CON, AUX, NUL, COM1, LPT1...).\n"
    "So is an empty payload, and one that changes while it is hashed; a program\n"
    "that is not Quillow; and a signed Windows program (stamp it first, then sign\n"
    "the copy). The copy carries no debugging information.\n";

// Used when a torrent resource has to be added; one that is replaced keeps the language it had.
constexpr uint16_t kLanguage = 0x0409;

// An empty path or string means the option was not given. Once ParseOptions returns, exactly one
// of `torrent` and `payload` is set, and `output` and `exe` are filled in.
struct Options {
  std::filesystem::path torrent, payload, output, exe;
  std::string webSeed, startPage;
  std::vector<std::string> trackers;
  bool windows = false;
};

// The Windows program for --windows without --exe: the one the build made
// beside this tool, or the one the package installed.
std::filesystem::path DefaultWindowsProgram(const std::filesystem::path& tools) {
  const std::filesystem::path built = tools / "windows" / "quillow.exe";
  std::error_code error;
  // With the error code, a path that cannot be examined counts as absent instead of throwing.
  if (std::filesystem::exists(built, error)) return built;
  // The path is tidied as text without looking at the disk; whether the program is there shows
  // when LoadProgram reads it.
  return (tools / QUILLOW_WINDOWS_PROGRAM_FROM_BINDIR).lexically_normal();
}

// Arguments are read in pairs of name and value. A repeated option replaces its earlier value,
// except --tracker, which adds to the list. Anything that does not fit gives nothing, and main
// prints the usage.
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  int values = 0;  // arguments given as name and value
  for (int i = 1; i < argc; i += 2) {
    std::string name = argv[i];
    if (name == "--windows") {
      options.windows = true;
      // This option has no value: stepping back one cancels half of the loop's step of two.
      --i;
      continue;
    }
    if (i + 1 == argc) return std::nullopt;
    values += 2;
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
  // The count catches a repeated --windows: "--windows --torrent a --output b" has argc 6 = 4 + 1
  // + 1, while a second --windows makes argc 7 and is refused. The last test is true when both or
  // neither of --payload and --torrent were given.
  if (values + 1 + options.windows != argc || options.output.empty() || made == !options.torrent.empty()) {
    return std::nullopt;
  }
  // A payload needs a web seed. With a finished torrent the recipe options would have no effect,
  // so they are refused rather than ignored.
  if (made ? options.webSeed.empty() : recipe) return std::nullopt;
  if (options.exe.empty()) {
    // The link leads to the running tool itself, so the default is found whatever the working
    // directory or the name it was started by.
    const std::filesystem::path tools = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    options.exe = options.windows ? DefaultWindowsProgram(tools) : tools / "quillow";
  }
  return options;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives nothing, whereas an empty file gives an empty string.
  if (!in) return std::nullopt;
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The resources with `torrent` as BINARY 107, in place of the one they had.
std::vector<resources::ResourceEntry> WithTorrent(std::vector<resources::ResourceEntry> entries,
                                                  const std::string& torrent) {
  const auto type = resources::ResourceName::String("BINARY");
  const auto name = resources::ResourceName::Integer(IDR_TORRENT);
  std::vector<uint8_t> data(torrent.begin(), torrent.end());
  // Language plays no part in the match. The first entry found gets the new data in its old
  // position and the search ends there.
  for (auto& entry : entries) {
    if (entry.type == type && entry.name == name) {
      entry.data = std::move(data);
      return entries;
    }
  }
  entries.push_back({type, name, kLanguage, std::move(data)});
  return entries;
}

// A view, not a copy: the string must outlive the span and stay unchanged meanwhile.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Writes a temporary file beside `output` and renames it over `output`, so a
// reader never sees a half-written program.
bool WriteWhole(const std::filesystem::path& output, std::initializer_list<std::span<const uint8_t>> parts) {
  // The temporary file has to share the output's directory because rename cannot move a file
  // between file systems. A bare file name has an empty parent, which stands for the current
  // directory.
  std::filesystem::path directory = output.parent_path().empty() ? "." : output.parent_path();
  std::string temporary = (directory / ".quillow-stamp-XXXXXX").string();
  // mkstemp replaces the X's inside `temporary`, which from then on holds the real name for the
  // rename or the unlink.
  int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  auto writeAll = [fd](const void* data, size_t size) {
    for (auto* p = static_cast<const char*>(data); size;) {
      // One call may take fewer bytes than asked, so the loop goes on from where it stopped until
      // nothing is left.
      ssize_t written = write(fd, p, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      p += written;
      size -= size_t(written);
    }
    return true;
  };
  // mkstemp creates the file readable and writable by its owner alone, hence the change of mode.
  // The fsync comes before the rename so that the output's name is not given to data still waiting
  // to be written.
  bool ok = std::all_of(parts.begin(), parts.end(), [&](auto part) { return writeAll(part.data(), part.size()); }) &&
            fchmod(fd, 0755) == 0 && fsync(fd) == 0;
  // close stands first so that it runs even after an earlier failure; an error it reports also
  // counts as a failed write.
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(temporary.c_str(), output.c_str()) == 0) return true;
  // unlink may overwrite errno, which main still needs for its message.
  int saved = errno;
  unlink(temporary.c_str());
  errno = saved;
  return false;
}

// Names, paths and addresses are the distributor's bytes: a control byte
// among them is shown, not obeyed by the terminal.
int Fail(const std::string& message) {
  // Returns the exit status so that main can report and leave in one statement; 1 sets these
  // failures apart from the 2 of a usage error.
  std::cerr << "quillow-stamp: " << platform::PrintableText(message) << "\n";
  return 1;
}

// The copy is renamed over --output: that must be no file the copy is made
// of, whichever name, link or hard link reaches it.
std::optional<std::string> OutputRefusal(const Options& options) {
  const std::optional<FileState> output = StateOf(options.output);
  // An output that does not exist yet cannot be one of the inputs.
  if (!output) return std::nullopt;
  const struct {
    const std::filesystem::path& path;
    const char* what;
  } inputs[] = {{options.payload, "the payload"}, {options.torrent, "the torrent"}, {options.exe, "the program"}};
  for (const auto& input : inputs) {
    // An input that cannot be found is passed over here; the step that reads it reports the
    // failure.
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
  // The callback remembers the last percentage drawn, so the line is redrawn only when the number
  // changes. Starting at -1 lets 0% appear.
  return [name, shown = -1](int hashed, int pieces) mutable {
    // Widened before multiplying: 30,000,000 pieces times 100 is 3,000,000,000, more than a 32-bit
    // int holds. Rounding down means 100 appears only with the last piece, so the closing line
    // break is not skipped.
    const int percent = int(int64_t(hashed) * 100 / pieces);
    if (percent == shown) return;
    shown = percent;
    std::cerr << "\rHashing " << platform::PrintableText(name) << ": " << percent << "%"
              << (hashed == pieces ? "\n" : "") << std::flush;
  };
}

// The torrent of the payload; throws with the reason when it cannot be made.
std::string MakePayloadTorrent(const Options& options, TargetSystem system) {
  const std::string name = options.payload.filename().string();
  const auto refuse = [&options](const std::string& reason) {
    return std::runtime_error(options.payload.string() + ": " + reason);
  };
  std::error_code error;
  if (!std::filesystem::is_regular_file(options.payload, error)) {
    throw refuse("not a file" + (error ? ": " + error.message() : ""));
  }
  // The name and addresses are judged before the hashing, which may take long for a large payload.
  if (auto refusal = RecipeRefusal(name, {options.webSeed}, options.trackers, system)) throw refuse(*refusal);
  // This state is taken before the first byte is hashed and compared with a second one afterwards,
  // so a write in between shows up in the size or the times.
  const std::optional<FileState> before = StateOf(options.payload);
  if (!before) throw refuse(std::string("cannot read: ") + std::strerror(errno));
  if (before->size == 0) throw refuse("the payload is empty: there would be nothing to download");
  TorrentRecipe recipe{options.payload, options.trackers, {options.webSeed}, options.startPage, 0};
  std::vector<char> torrent = MakeTorrent(recipe, ProgressLine(name));
  // A file still being written or copied would give hashes of no content
  // the web seed will ever serve.
  const std::optional<FileState> after = StateOf(options.payload);
  // A payload that grew from 4096 to 8192 bytes is refused with "its size went from 4096 to 8192
  // bytes"; one that stat no longer finds is reported as gone.
  const std::optional<std::string> change = after ? Change(*before, *after) : "it is gone";
  if (change) throw refuse("the payload changed while it was hashed (" + *change + "); stamp it once it is complete");
  return std::string(torrent.begin(), torrent.end());
}

// The program a copy is made of: the Windows program whole, or the Linux
// program's image before its resource archive without its debugging
// information; and its resources.
struct Program {
  // Set from what the file turns out to be, not from the --windows option; main uses it to choose
  // the naming rules and the way the copy is written.
  bool windows = false;
  std::vector<uint8_t> image;
  std::vector<resources::ResourceEntry> resources;
};

// A downloader of any other program would run that program: the Windows
// program says what it is in its version record, as every Windows program
// may.
void CheckQuillow(const std::string& exe, const std::vector<resources::ResourceEntry>& entries) {
  // A stamped downloader passes this test too, because WithTorrent leaves every entry but the
  // torrent as it was. A missing product name compares unequal and gets its own wording below.
  const std::optional<std::string> product = ProductName(entries);
  if (product == "Quillow") return;
  throw std::runtime_error(exe + ": not a Quillow program (" +
                           (product ? "its version record names the product \"" + *product + "\""
                                    : std::string("it carries no version record naming its product")) +
                           "); --exe names the Windows program quillow.exe or a downloader stamped from it");
}

// The program --exe names (or the default), checked before a payload is
// hashed; throws with the reason when no copy can be made of it.
Program LoadProgram(const Options& options) {
  const std::string exe = options.exe.string();
  // A failed read is not reported at once: the branches below word it differently for a Windows
  // and a Linux program.
  std::optional<std::string> file = ReadFile(options.exe);
  // The content decides before the option does, so --exe with a PE image makes a Windows copy even
  // without --windows.
  if (file && pe::LooksLikeImage(Bytes(*file))) {
    std::vector<resources::ResourceEntry> entries;
    try {
      entries = pe::StampableResources(Bytes(*file));
    } catch (const pe::ImageError& error) {
      // The image error does not say which file it is about, so the path is put in front.
      throw std::runtime_error(exe + ": " + error.what());
    }
    CheckQuillow(exe, entries);
    return {true, {file->begin(), file->end()}, std::move(entries)};
  }
  if (options.windows) {
    if (!file) throw std::runtime_error(exe + ": cannot read the Windows program: " + std::strerror(errno));
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \x7f escape.
    if (file->starts_with("\x7f" "ELF")) {
      throw std::runtime_error(exe + ": is a Linux program; --windows makes a copy of the Windows program "
                                     "(quillow.exe, a PE image)");
    }
    throw std::runtime_error(exe + ": not a Windows program (no PE headers)");
  }
  std::optional<resources::FileArchive> archive = resources::ReadFileArchive(options.exe);
  // The size test must come before `first` below, which requires a count no larger than the span.
  if (!archive || !file || archive->programSize > file->size()) {
    throw std::runtime_error(exe + ": not a Quillow program carrying a resource archive");
  }
  try {
    // Only the bytes before the archive are an ELF image to copy; main writes a new archive behind
    // them.
    return {false, elf::WithoutDebugging(Bytes(*file).first(archive->programSize)), std::move(archive->entries)};
  } catch (const elf::ImageError& error) {
    throw std::runtime_error(exe + ": " + error.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Accepted only as the sole argument; beside others, --help is an unknown option and leads to
  // the usage error.
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << kHelp;
    return 0;
  }
  std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::cerr << kHelp;
    return 2;
  }
  // Checked before anything is read or hashed, since a successful write would replace the input.
  if (std::optional<std::string> refusal = OutputRefusal(*options)) return Fail(*refusal);
  Program program;
  try {
    program = LoadProgram(*options);
  } catch (const std::exception& failure) {
    return Fail(failure.what());
  }
  // The system comes from the program loaded, so the torrent is judged by the rules of the place
  // where the copy will run.
  const TargetSystem system = program.windows ? TargetSystem::Windows : TargetSystem::Linux;
  std::optional<std::string> torrent;
  if (!options->payload.empty()) {
    try {
      torrent = MakePayloadTorrent(*options, system);
    } catch (const std::exception& failure) {
      return Fail(failure.what());
    }
  } else {
    torrent = ReadFile(options->torrent);
    if (!torrent) return Fail(options->torrent.string() + ": cannot read: " + std::strerror(errno));
  }
  const std::filesystem::path& source = options->payload.empty() ? options->torrent : options->payload;
  // Applies to both kinds of torrent: one just made of a payload is checked again in its finished
  // form.
  if (std::optional<std::string> refusal = Refusal(*torrent, system)) return Fail(source.string() + ": " + *refusal);
  const auto resources = WithTorrent(std::move(program.resources), *torrent);
  // A Linux copy is two parts written back to back, the image and then the archive. The spans
  // refer to temporaries, which last until WriteWhole has returned.
  const bool written = program.windows
                           ? WriteWhole(options->output, {pe::WithResources(program.image, resources)})
                           : WriteWhole(options->output, {program.image, resources::WriteArchive(resources)});
  if (!written) return Fail(options->output.string() + ": cannot write: " + std::strerror(errno));
  return 0;
}
