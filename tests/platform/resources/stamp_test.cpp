// quillow-stamp: a copy of a program carrying another torrent, and refusals.
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>

#include "archive.h"
#include "scratch_directory.h"

namespace {

using testing::HasSubstr;

// Runs the stamping tool as a separate process and judges it by its exit status, its messages and
// the files it leaves. The program it copies is a small printer that writes its embedded torrent
// to standard output, so running a stamped copy shows what it carries. StampWith writes a torrent
// into the scratch directory and stamps it to output_, while tests of payloads, odd arguments or
// changing files build their own command lines. Many refusal tests look for the reason in the
// output and then check that no output file remains. Paths go through Quoted because Run and
// RunCommand hand them to a shell.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Twenty bytes, the length of one SHA-1 piece hash. No test downloads anything, so the bytes need
// not be a true hash.
const std::string kPieces = "0123456789abcdefghij";
// The 5 bytes fit in one piece of 16384, so a single hash is right. It is built from kPieces,
// which has to be defined first because constants like these are initialised in order of
// definition.
const std::string kGoodTorrent = "d8:announce22:http://127.0.0.1:1/ann4:infod6:lengthi5e4:name5:a b&c12:piece lengthi16384e"
                                 "6:pieces20:" + kPieces + "ee";

class Stamp : public testing::Test {
 protected:
  // The arguments reach the shell as they are, so callers quote the paths themselves.
  CommandResult Run(const std::string& arguments) {
    return RunCommand(std::string(QUILLOW_STAMP) + " " + arguments, scratch_);
  }
  // Reads output_ when called, so a test can send the copy elsewhere by changing that member
  // first, as the one with the unwritable output does. The torrent is written to in.torrent, over
  // the last one.
  CommandResult StampWith(const std::string& torrent, const std::filesystem::path& exe = RESOURCE_PRINTER) {
    auto file = scratch_.Write("in.torrent", torrent);
    return Run("--torrent " + Quoted(file) + " --exe " + Quoted(exe) + " --output " + Quoted(output_));
  }
  // Everything in the scratch directory but the files the test itself wrote.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    // Looks only at names directly in the directory. The stamped copy and any temporary file of
    // the tool count as leftovers, so a successful stamp has to be removed before this can be
    // expected empty.
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
      std::string name = entry.path().filename().string();
      if (name != "in.torrent" && name != "command.log" && name != "plain") names.push_back(name);
    }
    return names;
  }

  ScratchDirectory scratch_;
  // Declared after scratch_ because members are initialised in that order and this one needs its
  // path.
  std::filesystem::path output_ = scratch_.path() / "copy";
};

TEST_F(Stamp, CopyCarriesTheTorrentAndKeepsEverythingElse) {
  CommandResult result = StampWith(kGoodTorrent);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ((std::filesystem::status(output_).permissions() & std::filesystem::perms::all),
            std::filesystem::perms(0755));
  CommandResult printed = RunCommand(Quoted(output_), scratch_);
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.output, kGoodTorrent);

  auto original = resources::ReadFileArchive(RESOURCE_PRINTER);
  auto copy = resources::ReadFileArchive(output_);
  ASSERT_TRUE(original && copy);
  ASSERT_EQ(copy->entries.size(), original->entries.size());
  EXPECT_EQ(copy->entries[1].name, resources::ResourceName::String("GREETING"));
  EXPECT_EQ(copy->entries[1].data, original->entries[1].data);
  // The program that was copied still prints its own 15 bytes, NUL and 0xFF among them, so the
  // tool did not write into it.
  EXPECT_EQ(RunCommand(Quoted(RESOURCE_PRINTER), scratch_).output, std::string("QD\0\xff\r\n\x01 payload", 15));

  // A stamped copy can be stamped again: the torrent is replaced, not added.
  std::filesystem::copy_file(output_, scratch_.path() / "first");
  // 9 bytes in pieces of 16 still need just one hash. The first copy serves as the program here
  // under another name, since an output that is one of the inputs is refused.
  const std::string other = "d4:infod6:lengthi9e4:name5:other12:piece lengthi16e6:pieces20:" + kPieces + "ee";
  ASSERT_EQ(StampWith(other, scratch_.path() / "first").status, 0);
  EXPECT_EQ(RunCommand(Quoted(output_), scratch_).output, other);
  EXPECT_EQ(resources::ReadFileArchive(output_)->entries.size(), original->entries.size());
}

// The section names of an ELF image, and the bytes its loadable segments
// map, the ELF header's section fields aside.
struct ElfImage {
  std::vector<std::string> sections;
  std::string loaded;
};

// Expects a complete 64-bit image in the machine's own byte order; offsets and counts are used as
// they stand. The structures are copied out with memcpy because a string's bytes need not be
// aligned for them.
ElfImage ReadElf(const std::string& file) {
  ElfImage image;
  Elf64_Ehdr header;
  std::memcpy(&header, file.data(), sizeof header);
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), file.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  for (const Elf64_Shdr& section : sections) {
    image.sections.emplace_back(file.c_str() + sections[header.e_shstrndx].sh_offset + section.sh_name);
  }
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, file.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    // Takes the size in the file, not in memory, since zero-filled data such as .bss has no bytes
    // to compare.
    if (segment.p_type == PT_LOAD) image.loaded += file.substr(segment.p_offset, segment.p_filesz);
  }
  // The first loaded segment normally begins with the ELF header, whose section fields must change
  // when sections go. They are blanked in both images so that the rest can be compared; this
  // relies on that segment starting at file offset 0.
  image.loaded.replace(offsetof(Elf64_Ehdr, e_shoff), sizeof header.e_shoff, sizeof header.e_shoff, '\0');
  image.loaded.replace(offsetof(Elf64_Ehdr, e_shnum), 4, 4, '\0');  // e_shnum and e_shstrndx
  return image;
}

bool IsDebugging(const std::string& section) { return section.starts_with(".debug_"); }

// A downloader carries no debugging information: the .debug_ sections are
// dropped, and what the loader maps is as it was. The copy runs.
TEST_F(Stamp, CopyCarriesNoDebuggingInformation) {
  ASSERT_EQ(StampWith(kGoodTorrent).status, 0);
  const std::string original = scratch_.Read(std::filesystem::relative(RESOURCE_PRINTER, scratch_.path()));
  const std::string copy = scratch_.Read("copy");
  const ElfImage before = ReadElf(original), after = ReadElf(copy);
  // Without debugging sections in the original, the checks that follow would pass and prove
  // nothing.
  ASSERT_TRUE(std::any_of(before.sections.begin(), before.sections.end(), IsDebugging)) << "built with -g";
  EXPECT_TRUE(std::none_of(after.sections.begin(), after.sections.end(), IsDebugging));
  std::vector<std::string> kept;
  std::copy_if(before.sections.begin(), before.sections.end(), std::back_inserter(kept),
               [](const std::string& name) { return !IsDebugging(name); });
  EXPECT_EQ(after.sections, kept) << "the others, symbols included, are kept in their order";
  EXPECT_TRUE(after.loaded == before.loaded) << "the loaded bytes are as they were";
  // Searches the whole file, so the name table must be free of the dropped names too.
  EXPECT_EQ(copy.find(".debug_"), std::string::npos) << "nor their names";
  EXPECT_EQ(RunCommand(Quoted(output_), scratch_).output, kGoodTorrent);
}

TEST_F(Stamp, RefusesATorrentTheProgramWouldReportCorrupt) {
  struct Case {
    const char* what;
    std::string torrent;
  };
  // From the list at the top on, the cases are well-formed bencoding, and the fault lies in a
  // value of the wrong type or a key that is missing or misspelt. Keys are matched exactly: Name
  // is not name.
  const Case cases[] = {
      {"empty", ""},
      {"not bencoding", "hello"},
      {"cut short", kGoodTorrent.substr(0, 40)},
      {"list at the top", "li1ee"},
      {"no info", "d4:infxd4:name1:xee"},
      {"info not a dictionary", "d4:info4:texte"},
      {"no name", "d4:infod12:piece lengthi1e6:pieces0:ee"},
      {"name spelt Name", "d4:infod4:Name1:x12:piece lengthi1e6:pieces0:ee"},
      {"name an integer", "d4:infod4:namei1e12:piece lengthi1e6:pieces0:ee"},
      {"no piece length", "d4:infod4:name1:x6:pieces0:ee"},
      {"piece length a string", "d4:infod4:name1:x12:piece length1:16:pieces0:ee"},
      {"no pieces", "d4:infod4:name1:x12:piece lengthi1eee"},
      {"pieces a list", "d4:infod4:name1:x12:piece lengthi1e6:piecesleee"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandResult result = StampWith(c.torrent);
    EXPECT_NE(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr("corrupt"));
    EXPECT_THAT(Leftovers(), testing::IsEmpty());
  }
}

// What the program would take at its start but the engine refuses when the
// download is added ("Could not add Torrent.") is refused here already.
TEST_F(Stamp, RefusesATorrentTheEngineWouldNotAdd) {
  const auto torrent = [](const std::string& name, const std::string& pieceLength,
                          const std::string& pieces, const std::string& length = "5") {
    return "d4:infod6:lengthi" + length + "e4:name" + std::to_string(name.size()) + ":" + name +
           "12:piece lengthi" + pieceLength + "e6:pieces" + std::to_string(pieces.size()) + ":" +
           pieces + "ee";
  };
  // The number of hashes has to be the length divided by the piece length, rounded up. 5 bytes in
  // pieces of 16384 need one hash of 20 bytes, so 40, 24 and 0 bytes are wrong. The last case has
  // matching values, a length of 0 and no hash, and fails for the length alone.
  const struct {
    const char* what;
    std::string torrent, reason;
  } cases[] = {
      {"piece length 0", torrent("x", "0", kPieces), "piece length"},
      {"a negative piece length", torrent("x", "-16384", kPieces), "piece length"},
      {"a piece too many", torrent("x", "16384", kPieces + kPieces), "number of piece hashes"},
      {"a piece and a half", torrent("x", "16384", kPieces + "half"), "number of piece hashes"},
      {"no pieces for the length", torrent("x", "16384", ""), "number of piece hashes"},
      {"nothing to download", torrent("x", "16384", "", "0"), "invalid length"},
  };
  // Shows that the unchanged pattern is accepted, so each refusal below comes from what its case
  // alters. The output is then removed, or Leftovers would report it.
  ASSERT_EQ(StampWith(torrent("x", "16384", kPieces)).status, 0) << "the pattern is a good one";
  std::filesystem::remove(output_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandResult result = StampWith(c.torrent);
    EXPECT_NE(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr("the program could not add this torrent: "));
    EXPECT_THAT(result.output, HasSubstr(c.reason));
    EXPECT_THAT(Leftovers(), testing::IsEmpty());
  }
}

// A string as bencoding writes it.
std::string Bencoded(const std::string& text) { return std::to_string(text.size()) + ":" + text; }

// A torrent of one 5-byte file, or of 5-byte files named by `paths` (bencoded
// lists of path elements; one piece in all), with a web seed and a tracker
// when given.
std::string TorrentOf(const std::string& name, const std::string& webSeed = "", const std::string& tracker = "",
                      const std::vector<std::string>& paths = {}) {
  std::string files;
  for (const std::string& path : paths) files += "d6:lengthi5e4:path" + path + "e";
  // Bencoded dictionaries keep their keys in sorted order, so the parts are joined in a fixed
  // sequence: files or length, name, piece length and pieces here, then announce, info and
  // url-list around them.
  std::string info = paths.empty() ? "6:lengthi5e" : "5:filesl" + files + "e";
  info += "4:name" + Bencoded(name) + "12:piece lengthi16384e6:pieces" + Bencoded(kPieces);
  return "d" + (tracker.empty() ? "" : "8:announce" + Bencoded(tracker)) + "4:infod" + info + "e" +
         (webSeed.empty() ? "" : "8:url-list" + Bencoded(webSeed)) + "e";
}

// Names the engine drops, cuts or rewrites, and addresses it would not use:
// the copy would fail, or ask the web seed for a file it does not have.
TEST_F(Stamp, RefusesWhatTheEngineWouldDropOrChange) {
  const std::string longName(241, 'n');
  // The limit for a name is 240 bytes: 241 is the first length refused, and with .iso it comes to
  // 245. Cut to 16 bits, port 99999 would turn into 34463 and 65536 into 0. A byte that is not
  // valid text is shown as an escape, as in bad\xff.
  const struct {
    const char* what;
    std::string torrent, reason;
  } cases[] = {
      {"no name", TorrentOf(""), "\"\" cannot be the name of a file or folder"},
      {"a name of .", TorrentOf("."), "\".\" cannot be the name of a file or folder"},
      {"a name of ..", TorrentOf(".."), "\"..\" cannot be the name of a file or folder"},
      {"a name of 241 bytes", TorrentOf(longName + ".iso"),
       "is 245 bytes long; the engine keeps at most 240 bytes of a name and would ask the web seed for the shortened name"},
      {"a folder's file named ..", TorrentOf("dir", "", "", {"l1:xe", "l2:..1:ye"}), "\"..\" cannot be the name"},
      {"a path element of 241 bytes", TorrentOf("dir", "", "", {"l" + Bencoded(longName) + "e"}), "is 241 bytes long"},
      {"a backslash", TorrentOf("a\\b"), "the engine would save \"a\\b\" as \"ab\""},
      {"a slash in the name", TorrentOf("a/b"), "the engine would save \"a/b\" as \"ab\""},
      {"not UTF-8", TorrentOf("bad\xff"), "the engine would save \"bad\\xff\" as \"bad_\""},
      {"a web seed over FTP", TorrentOf("x", "ftp://127.0.0.1/x"),
       "does not use the web seed \"ftp://127.0.0.1/x\": it takes only http:// and https:// addresses"},
      {"a web seed without a host", TorrentOf("x", "http:///x"), "the web seed \"http:///x\" names no host"},
      {"a query string to a local web seed", TorrentOf("x", "http://127.0.0.1:8080/x?key=1"),
       "it sends no query string to an address of the local network"},
      {"an internationalised host", TorrentOf("x", "https://xn--80ak6aa92e.com/"), "no internationalised host name"},
      {"a tracker over web sockets", TorrentOf("x", "", "ws://127.0.0.1/announce"),
       "does not use the tracker \"ws://127.0.0.1/announce\": it takes only http://, https:// and udp:// addresses"},
      // The engine cuts a port to 16 bits and reads an empty one as 0: it
      // would ask another server, or none, and the copy would wait forever.
      {"a web seed's port over 65535", TorrentOf("x", "http://127.0.0.1:99999/x"),
       "cannot reach the web seed \"http://127.0.0.1:99999/x\": its port must be a number from 1 to 65535"},
      {"a web seed's port 0", TorrentOf("x", "http://127.0.0.1:0/x"), "its port must be a number from 1 to 65535"},
      {"an empty port", TorrentOf("x", "http://127.0.0.1:/x"), "its port must be a number from 1 to 65535"},
      {"a port in letters", TorrentOf("x", "http://127.0.0.1:http/x"), "its port must be a number"},
      {"an IPv6 web seed's port", TorrentOf("x", "http://[::1]:165536/x"), "its port must be a number"},
      {"a tracker's port", TorrentOf("x", "", "udp://127.0.0.1:65536"),
       "cannot reach the tracker \"udp://127.0.0.1:65536\": its port"},
      {"a line break in a web seed's path", TorrentOf("x", "http://127.0.0.1/x\r\nHost: other"),
       "cannot reach the web seed \"http://127.0.0.1/x\\x0d\\x0aHost: other\": an address holds no line break"},
      {"a line break in a tracker", TorrentOf("x", "", "http://127.0.0.1/announce\n"),
       "cannot reach the tracker \"http://127.0.0.1/announce\\x0a\": an address holds no line break"},
  };
  // Accepted edges of the same rules: a name of exactly 240 bytes, port 65535, a port with leading
  // zeros, and a query string when the web seed's host is not a local address.
  for (const std::string& good : {TorrentOf(std::string(240, 'n')), TorrentOf("x", "https://files.example.org/x?key=1",
                                                                              "udp://127.0.0.1:6969"),
                                  TorrentOf("x", "http://[::1]:65535/x", "http://127.0.0.1:00080/announce")}) {
    ASSERT_EQ(StampWith(good).status, 0) << "the pattern is a good one";
    std::filesystem::remove(output_);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandResult result = StampWith(c.torrent);
    EXPECT_NE(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr(c.reason));
    EXPECT_THAT(Leftovers(), testing::IsEmpty());
  }
}

TEST_F(Stamp, MakesTheTorrentOfAPayload) {
  // 100000 bytes in pieces of 16384 make 6 full pieces and a rest, so 7 hashes of 20 bytes: the
  // pieces string is 140 long. The file's name becomes the torrent's name.
  auto payload = scratch_.Write("plain", std::string(100000, 'p'));
  CommandResult result = Run("--payload " + Quoted(payload) + " --web-seed http://127.0.0.1:8080/ --start-page " +
                             "https://example.org/ --tracker http://127.0.0.1:6969/announce --tracker " +
                             "udp://127.0.0.1:6969 --exe " + Quoted(RESOURCE_PRINTER) + " --output " + Quoted(output_));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "") << "no progress line off a terminal";
  const std::string torrent = RunCommand(Quoted(output_), scratch_).output;
  // The start page is stored as the comment, and the two --tracker options end up in a single
  // inner list of announce-list, in the order given.
  for (const char* part :
       {"7:comment20:https://example.org/", "8:url-list22:http://127.0.0.1:8080/", "13:announce-listll30:http://127.0.0.1:6969/announce20:udp://127.0.0.1:6969ee",
        "6:lengthi100000e4:name5:plain12:piece lengthi16384e6:pieces140:"}) {
    EXPECT_THAT(torrent, HasSubstr(part));
  }
}

TEST_F(Stamp, RefusesAPayloadBeforeHashingIt) {
  const std::string longName(241, 'n');
  auto payload = scratch_.Write("plain", "hello");
  std::filesystem::create_directory(scratch_.path() / "folder");
  const struct {
    const char* what;
    std::string payload, webSeed, reason;
  } cases[] = {
      {"a folder", "folder", "http://127.0.0.1/", "folder: not a file"},
      {"no such file", "absent", "http://127.0.0.1/", "absent: not a file"},
      {"a name the engine cuts", longName, "http://127.0.0.1/", "is 241 bytes long"},
      {"a web seed it would not use", "plain", "ftp://127.0.0.1/", "takes only http:// and https://"},
      {"a web seed it cannot reach", "plain", "http://127.0.0.1:99999/", "port must be a number from 1 to 65535"},
      {"an empty payload", "empty", "http://127.0.0.1/", "empty: the payload is empty"},
      {"a backslash in the name", "a\\b", "http://127.0.0.1/", "the engine would save \"a\\b\" as \"ab\""},
      {"a name that is not UTF-8", "bad\xff", "http://127.0.0.1/", "the engine would save \"bad\\xff\" as \"bad_\""},
  };
  scratch_.Write(longName, "hello");
  scratch_.Write("empty", "");
  scratch_.Write("a\\b", "hello");
  scratch_.Write("bad\xff", "hello");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandResult result = Run("--payload " + Quoted(scratch_.path() / c.payload) + " --web-seed " + c.webSeed +
                               " --exe " + Quoted(RESOURCE_PRINTER) + " --output " + Quoted(output_));
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, HasSubstr(c.reason));
    EXPECT_FALSE(std::filesystem::exists(output_));
  }
}

// A name is the distributor's bytes, and a refusal shows it as the program's
// terminal does: a control byte is written out, never obeyed.
TEST_F(Stamp, RefusalsShowControlBytesOfANameEscaped) {
  // The slash is what gets the name refused; the escape sequences after it must then appear in the
  // message only as \x1b and \x07.
  const std::string name = "a/\x1b]0;owned\x07\x1b[2J";
  CommandResult result = StampWith(TorrentOf(name));
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.output, HasSubstr("the engine would save \"a/\\x1b]0;owned\\x07\\x1b[2J\""));
  // The class covers the control bytes from 1 to 31 except the line feed, which ends the tool's
  // own lines.
  EXPECT_THAT(result.output, testing::Not(testing::ContainsRegex("[\x01-\x09\x0b-\x1f]")));

  auto payload = scratch_.Write(std::string(241, 'n') + "\x1b[2J", "hello");
  result = Run("--payload " + Quoted(payload) + " --web-seed http://127.0.0.1/ --exe " + Quoted(RESOURCE_PRINTER) +
               " --output " + Quoted(output_));
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.output, HasSubstr("n\\x1b[2J: the name"));
  EXPECT_THAT(result.output, testing::Not(HasSubstr("\x1b")));
}

// The copy is renamed over --output: were that one of its inputs, by any of
// its names, the distributor's file would be gone.
TEST_F(Stamp, RefusesAnOutputThatIsOneOfItsInputs) {
  const std::string payloadBytes(100000, 'p');
  auto payload = scratch_.Write("payload.iso", payloadBytes);
  auto torrent = scratch_.Write("in.torrent", kGoodTorrent);
  auto program = scratch_.path() / "printer";
  std::filesystem::copy_file(RESOURCE_PRINTER, program);
  // A symbolic link resolves to the payload's path, but a hard link is an equal second name of the
  // file, so comparing resolved paths would miss it.
  std::filesystem::create_symlink(payload, scratch_.path() / "payload-link");
  std::filesystem::create_hard_link(torrent, scratch_.path() / "torrent-link");
  const std::string fromPayload = "--payload " + Quoted(payload) + " --web-seed http://127.0.0.1/ --exe " + Quoted(program);
  const std::string fromTorrent = "--torrent " + Quoted(torrent) + " --exe " + Quoted(program);
  const struct {
    const char* what;
    std::string arguments, output, reason;
  } cases[] = {
      {"the payload", fromPayload, "payload.iso", "is the payload"},
      {"a link to the payload", fromPayload, "payload-link", "is the payload"},
      {"the torrent", fromTorrent, "in.torrent", "is the torrent"},
      {"a hard link of the torrent", fromTorrent, "torrent-link", "is the torrent"},
      {"the program copied", fromTorrent, "printer", "is the program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandResult result = Run(c.arguments + " --output " + Quoted(scratch_.path() / c.output));
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, HasSubstr(c.output + ": " + c.reason));
    EXPECT_EQ(scratch_.Read("payload.iso"), payloadBytes);
    EXPECT_EQ(scratch_.Read("in.torrent"), kGoodTorrent);
    // A rename onto the link would have put a regular file in its place and left the payload
    // untouched, so the bytes above would not show it.
    EXPECT_TRUE(std::filesystem::is_symlink(scratch_.path() / "payload-link"));
    EXPECT_EQ(std::filesystem::hard_link_count(torrent), 2u);
    EXPECT_EQ(RunCommand(Quoted(program), scratch_).output, std::string("QD\0\xff\r\n\x01 payload", 15));
    // Leftovers would also list this test's own inputs, so the tool's temporary files are looked
    // for by their prefix.
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path()))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".quillow-stamp")) << entry.path();
  }
}

// Whether process `pid` has `path` open.
bool HasOpen(pid_t pid, const std::filesystem::path& path) {
  // The process may end at any moment; with the error code, a listing that cannot be opened is
  // empty instead of throwing.
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    // The links name resolved paths, so path has to be canonical for the comparison to hold.
    if (std::filesystem::read_symlink(fd.path(), error) == path) return true;
  }
  return false;
}

// A payload still being written when it is stamped gives hashes of content
// the web seed will never serve: every copy would fail its check. The tool
// is stopped while it reads the payload, the payload changed, and the tool
// let go on.
TEST_F(Stamp, RefusesAPayloadThatChangedWhileItWasHashed) {
  const std::filesystem::path payload = scratch_.path() / "growing.iso";
  // The three changes show in different ways. Appending 4 bytes to 1 << 30 = 1073741824 moves the
  // size to 1073741828. Writing in place keeps the size, so the file's times have to tell.
  // Renaming puts a new file under the name, while the tool still holds the old one open.
  const struct {
    const char* what;
    std::function<void()> change;
    std::string reason;
  } cases[] = {
      {"appended to", [&] { std::ofstream(payload, std::ios::app) << "more"; },
       "its size went from 1073741824 to 1073741828 bytes"},
      {"written in place", [&] { std::fstream(payload, std::ios::in | std::ios::out | std::ios::binary) << "over"; },
       "it was written to"},
      {"replaced", [&] { std::filesystem::rename(scratch_.Write("other", std::string(100, 'o')), payload); },
       "another file took its name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(payload);
    std::ofstream(payload, std::ios::binary).close();
    std::filesystem::resize_file(payload, 1 << 30);  // sparse: read fast, hashed for a second or so
    // An old time, so that a write now moves it, however coarse the clock.
    std::filesystem::last_write_time(payload, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const std::string log = (scratch_.path() / "stamp.log").string();
    const std::string output = output_.string(), exe = RESOURCE_PRINTER;
    // RunCommand would wait for the tool to end and runs it through a shell. Spawning it directly
    // gives the tool's own process id at once, which the /proc lookup and the signals need.
    const char* argv[] = {QUILLOW_STAMP, "--payload", payload.c_str(), "--web-seed", "http://127.0.0.1/",
                          "--exe", exe.c_str(), "--output", output.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, QUILLOW_STAMP, &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const std::filesystem::path opened = std::filesystem::canonical(payload);
    bool caught = false;
    for (int i = 0; i < 60000 && !caught; ++i) {  // a minute at most
      // Stops the tool as soon as it has the payload open, so that the change falls after its
      // start and before its end.
      caught = HasOpen(pid, opened) && kill(pid, SIGSTOP) == 0;
      siginfo_t ended{};
      // Leaves the loop early if the tool has already ended. WNOWAIT keeps it waitable, so the
      // waitpid below still gets its status; ended is zeroed, so a child still running shows as
      // si_pid 0.
      if (!caught && waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid) break;
      if (!caught) usleep(1000);
    }
    if (caught) c.change();
    // Sent in either case: a stopped tool would never end and waitpid would block. The child is
    // not yet reaped, so its id cannot have passed to another process.
    kill(pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Checked only now, so that a failure leaves no child process behind.
    ASSERT_TRUE(caught) << "the tool never read the payload";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_THAT(scratch_.Read("stamp.log"), HasSubstr("growing.iso: the payload changed while it was hashed (" +
                                                      c.reason + "); stamp it once it is complete"));
    EXPECT_FALSE(std::filesystem::exists(output_));
  }
}

TEST_F(Stamp, RefusesAnInputThatIsNotAProgramWithResources) {
  const std::string script = "#!/bin/sh\necho not a program with resources\n";
  const std::string printer = scratch_.Read(std::filesystem::relative(RESOURCE_PRINTER, scratch_.path()));
  // The archive sits behind the program in the file, so everything from programSize on is a
  // complete archive that can be put behind other bytes.
  const std::string archive = printer.substr(resources::ReadFileArchive(RESOURCE_PRINTER)->programSize);
  // Without an archive the input is refused for that. With a real archive appended it gets past
  // that check and fails on the ELF part: the script has no ELF header, and the first 4096 bytes
  // of the printer lack tables its header points to.
  const struct {
    std::filesystem::path exe;
    std::string reason;
  } cases[] = {
      {scratch_.Write("plain", script), "not a Quillow program carrying a resource archive"},
      {scratch_.path() / "absent", "not a Quillow program carrying a resource archive"},
      {scratch_.Write("script-with-archive", script + archive), "script-with-archive: not a 64-bit little-endian ELF"},
      {scratch_.Write("cut-with-archive", printer.substr(0, 4096) + archive),
       "cut-with-archive: its ELF headers are cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    CommandResult result = StampWith(kGoodTorrent, c.exe);
    EXPECT_NE(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr(c.reason));
    EXPECT_THAT(Leftovers(), testing::UnorderedElementsAre("script-with-archive", "cut-with-archive"));
  }
}

TEST_F(Stamp, UnwritableOutputLeavesNothingBehind) {
  output_ = scratch_.path() / "no-such-directory" / "copy";
  CommandResult result = StampWith(kGoodTorrent);
  EXPECT_NE(result.status, 0);
  EXPECT_THAT(result.output, HasSubstr("cannot write"));
  EXPECT_THAT(Leftovers(), testing::IsEmpty());
}

TEST_F(Stamp, HelpExplainsAndBadArgumentsAreRefused) {
  CommandResult help = Run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.output, HasSubstr("usage: quillow-stamp --payload FILE --web-seed URL"));
  EXPECT_THAT(help.output, HasSubstr("quillow-stamp --torrent FILE --output FILE [--exe FILE]"));
  EXPECT_THAT(help.output, HasSubstr("BINARY 107"));
  // In turn: no arguments, a missing output, a missing input, an unknown option, an option without
  // its value, a payload without a web seed, a web seed beside a torrent, and both kinds of input
  // at once.
  for (const char* arguments : {"", "--torrent x", "--output y", "--torrent x --output y --bogus z",
                                "--torrent x --output", "--payload x --output y",
                                "--torrent x --web-seed http://h/ --output y",
                                "--torrent x --payload x --web-seed http://h/ --output y"}) {
    SCOPED_TRACE(arguments);
    CommandResult result = Run(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.output, HasSubstr("usage:"));
  }
}

}  // namespace
