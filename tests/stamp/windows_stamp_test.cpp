// quillow-stamp making Windows downloaders: from the Windows program it is
// named or finds, and the refusals, as a distributor meets them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "pe_image.h"
#include "pe_resources.h"
#include "scratch_directory.h"

namespace {

using testing::HasSubstr;

// The single quotes keep spaces and shell characters in a path from being interpreted; a path
// given here must hold no single quote itself, which would end the quoting early.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// One 5-byte file named "a b&c". The text from 0 to j is exactly 20 bytes, the size of one SHA-1
// piece hash, and 5 bytes fill only one 16384-byte piece, so a single hash is the right count. The
// last two e's close the info dictionary and the torrent.
const std::string kTorrent = "d4:infod6:lengthi5e4:name5:a b&c12:piece lengthi16384e6:pieces20:0123456789abcdefghijee";

class WindowsStamp : public testing::Test {
 protected:
  // Tests that need another torrent write over in.torrent and go on using torrent_, which holds
  // the path and not the content.
  WindowsStamp() { torrent_ = scratch_.Write("in.torrent", kTorrent); }

  // The arguments go to the shell as they are, so callers quote the paths in them. Another tool is
  // named only where the place it lies in matters.
  CommandResult Run(const std::string& arguments, const std::filesystem::path& tool = QUILLOW_STAMP) {
    return RunCommand(Quoted(tool) + " " + arguments, scratch_);
  }
  // The BINARY 107 a Windows program carries.
  std::string CarriedTorrent(const std::filesystem::path& program) const {
    // Read is given paths relative to the scratch folder, so a full path is turned into one first.
    const std::string file = scratch_.Read(std::filesystem::relative(program, scratch_.path()));
    // The span only borrows the bytes of the string above, which therefore has to live until the
    // resources have been read.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    for (const auto& entry : pe::ReadResources(pe::ReadImage(bytes))) {
      // PE resources are identified by a string or by a number, and the two kinds are distinct:
      // the type is the text BINARY, the name the integer 107.
      if (entry.type == resources::ResourceName::String("BINARY") && entry.name == resources::ResourceName::Integer(107))
        return {entry.data.begin(), entry.data.end()};
    }
    // No bencoded torrent starts like this, so a program without the resource fails every
    // comparison and the test's output shows why.
    return "(none)";
  }
  // The order of a directory_iterator is unspecified, hence the sort: two lists can then be
  // compared directly. The command log is left out, so that its appearance between two calls does
  // not count as a change.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
      if (entry.path().filename() != "command.log") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declared first because the initializer of output_ below uses its path; members are initialized
  // in the order of their declaration.
  ScratchDirectory scratch_;
  std::filesystem::path torrent_, output_ = scratch_.path() / "downloader.exe";
};

TEST_F(WindowsStamp, AWindowsProgramMakesAWindowsDownloader) {
  // The second round leaves --windows out: the program given by --exe must then decide the kind of
  // downloader. It also writes over the output of the first round, which is not removed in
  // between.
  for (const char* windows : {"--windows ", ""}) {
    SCOPED_TRACE(windows);
    // The inner parentheses make a std::string first; without them two character pointers would be
    // added, which does not compile.
    CommandResult result = Run(windows + ("--torrent " + Quoted(torrent_)) + " --exe " +
                               Quoted(WINDOWS_PRINTER) + " --output " + Quoted(output_));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(CarriedTorrent(output_), kTorrent);
    // The mask drops bits such as set-user-ID and leaves the nine read, write and execute bits:
    // everyone may read and run the file, only its owner may write it.
    EXPECT_EQ(std::filesystem::status(output_).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0755));
  }
  // Here the tool has to build the torrent itself, from a payload and a web seed, and the program
  // it stamps is the stripped one.
  const auto payload = scratch_.Write("payload.bin", std::string(70000, 'p'));
  CommandResult result = Run("--windows --payload " + Quoted(payload) + " --web-seed http://127.0.0.1:8080/ --exe " +
                             Quoted(WINDOWS_PRINTER_STRIPPED) + " --output " + Quoted(output_));
  ASSERT_EQ(result.status, 0) << result.output;
  // The numbers are bencoded string lengths: the address has 22 bytes, and payload.bin below has
  // 11.
  EXPECT_THAT(CarriedTorrent(output_), HasSubstr("8:url-list22:http://127.0.0.1:8080/"));
  EXPECT_THAT(CarriedTorrent(output_), HasSubstr("6:lengthi70000e4:name11:payload.bin"));
}

// Refused before the payload is read, with nothing written.
TEST_F(WindowsStamp, RefusesWhatIsNoWindowsProgramItCanStamp) {
  // Kept whole for two uses: the damaged copies are made from it, and each case compares
  // quillow.exe with it afterwards.
  const std::string printer = scratch_.Read(std::filesystem::relative(WINDOWS_PRINTER, scratch_.path()));
  std::string signedProgram = printer;
  // The PE format keeps the offset of its signature at 0x3c. From there 24 bytes skip the
  // signature and the file header, 112 lead to the data directories of a 64-bit optional header,
  // and 4 entries of 8 bytes to the certificate table. With a signature at 128 that is 128 + 24 +
  // 112 + 32 = 296.
  const size_t certificates = *reinterpret_cast<const uint32_t*>(printer.data() + 0x3c) + 24 + 112 + 8 * 4;
  // The entry's second half is its size, lowest byte first. A size other than zero is what makes
  // the copy count as signed; no certificate is added.
  signedProgram[certificates + 4] = 8;
  scratch_.Write("signed.exe", signedProgram);
  // A third of the file still holds the headers, so the refusal has to come from a section that
  // reaches past the end.
  scratch_.Write("cut.exe", printer.substr(0, printer.size() / 3));
  scratch_.Write("text", "not a program\n");
  scratch_.Write("empty", "");  // a payload refused, were it read first
  // A copy in the scratch folder, so that the case naming it as the output cannot harm the program
  // the build made.
  std::filesystem::copy_file(WINDOWS_PRINTER, scratch_.path() / "quillow.exe");
  // The bare names are relative to the scratch folder, where the command runs, and each reason is
  // only a part of the expected message.
  const struct {
    const char* what;
    std::string arguments, reason;
  } cases[] = {
      {"a Linux program", "--windows --exe " + Quoted(LINUX_PROGRAM),
       "is a Linux program; --windows makes a copy of the Windows program (quillow.exe, a PE image)"},
      {"a text", "--windows --exe text", "text: not a Windows program (no PE headers)"},
      {"no file", "--windows --exe absent.exe", "absent.exe: cannot read the Windows program: No such file"},
      {"a signed program", "--exe signed.exe", "signed.exe: it is signed"},
      {"a program cut short", "--windows --exe cut.exe", "cut.exe: its section"},
      {"another program", "--windows --exe " + Quoted(OTHER_WINDOWS_PROGRAM),
       "other_program.exe: not a Quillow program (its version record names the product \"Other Editor\"); --exe "
       "names the Windows program quillow.exe or a downloader stamped from it"},
      {"the output is the program", "--windows --exe quillow.exe --output quillow.exe", "quillow.exe: is the program"},
  };
  // Taken after the inputs are written: whatever a refused run leaves behind, a partial output
  // included, shows up as a difference.
  const std::vector<std::string> before = Names();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the case that brings its own --output goes without out.exe.
    const std::string output = c.arguments.find("--output") == std::string::npos ? " --output out.exe" : "";
    CommandResult result = RunCommand("cd " + Quoted(scratch_.path()) + " && " + QUILLOW_STAMP +
                                          " --payload empty --web-seed http://127.0.0.1/ " + c.arguments + output,
                                      scratch_);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, HasSubstr(c.reason));
    EXPECT_EQ(Names(), before);
    // The list of names cannot show a file changed in place, so the bytes are compared too.
    EXPECT_EQ(scratch_.Read("quillow.exe"), printer);
  }
}

// A string as bencoding writes it.
std::string Bencoded(const std::string& text) { return std::to_string(text.size()) + ":" + text; }

// A torrent of one 5-byte file named `name`, or of a folder `name` holding
// 5-byte files at `paths` (bencoded lists of path elements).
std::string TorrentOf(const std::string& name, const std::vector<std::string>& paths = {}) {
  // With no paths the torrent gets a plain length; otherwise each path becomes a file entry. The
  // path l1:xe, for example, gives d6:lengthi5e4:pathl1:xee.
  std::string files;
  for (const std::string& path : paths) files += "d6:lengthi5e4:path" + path + "e";
  // Bencoding wants dictionary keys sorted, and both length and files come before name. One hash
  // is enough, since the few 5-byte files fit in one piece.
  return "d4:infod" + (paths.empty() ? "6:lengthi5e" : "5:filesl" + files + "e") + "4:name" + Bencoded(name) +
         "12:piece lengthi16384e6:pieces20:0123456789abcdefghijee";
}

// Windows changes names the engine keeps on Linux, and opens a device for
// some: a Windows downloader would ask the web seed for a file it does not
// have, or stop. Each rule, in the torrent's name and in a path of its
// files, is refused for a Windows downloader with the rule it breaks.
TEST_F(WindowsStamp, RefusesNamesWindowsWouldChangeOrOpenAsADevice) {
  const std::string forbidden = "Windows allows none of < > : \" | ? * in a name";
  const std::string trailing = "ends with a dot or a space: Windows drops them";
  // Devices are matched without regard to case, to what follows the first dot or to a space before
  // it: Prn.tar.gz is PRN and "con .txt" is CON. The bytes c2 b9 are a superscript one in UTF-8,
  // which Windows takes as a digit there. Where two paths are wrong, the reason names the first.
  const struct {
    std::string name;
    std::vector<std::string> paths;
    std::string reason;
  } cases[] = {
      {"What?.bin", {}, "the name \"What?.bin\" holds '?': " + forbidden},
      {"Part: 2.bin", {}, "holds ':': " + forbidden},
      {"a<b", {}, "holds '<'"},
      {"a>b", {}, "holds '>'"},
      {"say \"hi\"", {}, "holds '\"'"},
      {"a|b", {}, "holds '|'"},
      {"*.bin", {}, "holds '*'"},
      {"trailing.", {}, "the name \"trailing.\" " + trailing},
      {"trailing ", {}, trailing},
      {"aux.bin", {}, "the name \"aux.bin\" is the Windows device AUX (with or without an extension): Windows "
                      "would open the device, not a file, and the download would stop"},
      {"nul", {}, "is the Windows device NUL"},
      {"CON", {}, "is the Windows device CON"},
      {"Prn.tar.gz", {}, "is the Windows device PRN"},
      {"com1.txt", {}, "is the Windows device COM1"},
      {"LPT9", {}, "is the Windows device LPT9"},
      {"conout$.log", {}, "is the Windows device CONOUT$"},
      {"con .txt", {}, "is the Windows device CON"},
      {"COM\xc2\xb9.bin", {}, "is the Windows device COM\xc2\xb9"},
      {"folder", {"l3:sub8:what?.ine"}, "the name \"what?.in\" holds '?'"},
      {"folder", {"l5:fine.e", "l4:subs3:nule"}, "the name \"fine.\" " + trailing},
      {"folder", {"l4:subs7:lpt3.gze"}, "is the Windows device LPT3"},
      {"folder.", {"l1:xe"}, "the name \"folder.\" " + trailing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_.Write("in.torrent", TorrentOf(c.name, c.paths));
    CommandResult result = Run("--windows --torrent " + Quoted(torrent_) + " --exe " + Quoted(WINDOWS_PRINTER) +
                               " --output " + Quoted(output_));
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, HasSubstr(c.reason));
    EXPECT_FALSE(std::filesystem::exists(output_));
    // The engine on Linux keeps them: a Linux downloader is made.
    result = Run("--torrent " + Quoted(torrent_) + " --exe " + Quoted(LINUX_PROGRAM) + " --output " + Quoted(output_));
    EXPECT_EQ(result.status, 0) << result.output;
    // The next case checks that no output exists, so the Linux downloader must be gone by then.
    std::filesystem::remove(output_);
  }
  // Near misses of each kind of rule: a device name that is only a beginning, two digits after
  // COM, a space or dot that is not at the end, and letters outside ASCII.
  for (const std::string good : {"auxiliary.bin", "con-tent", "COM10", "nul_", "x .bin", ".hidden",
                                 "Zo\xc3\xab \xc3\x86r\xc3\xb8.bin", "a.b.c"}) {
    SCOPED_TRACE(good);
    scratch_.Write("in.torrent", TorrentOf(good));
    CommandResult result = Run("--windows --torrent " + Quoted(torrent_) + " --exe " + Quoted(WINDOWS_PRINTER) +
                               " --output " + Quoted(output_));
    EXPECT_EQ(result.status, 0) << result.output;
  }
  // A payload's name is refused before it is hashed.
  const auto payload = scratch_.Write("What?.bin", "hello");
  CommandResult result = Run("--windows --payload " + Quoted(payload) + " --web-seed http://127.0.0.1/ --exe " +
                             Quoted(WINDOWS_PRINTER) + " --output " + Quoted(output_));
  EXPECT_EQ(result.status, 1);
  // The name comes from the payload's file and not from a torrent, so the message starts with that
  // file.
  EXPECT_THAT(result.output, HasSubstr("What?.bin: the name \"What?.bin\" holds '?'"));
}

// Without --exe: the Windows program the build made beside the tool, or the
// one the package installs; neither, and the tool says where it looked.
TEST_F(WindowsStamp, FindsTheWindowsProgramTheBuildMadeOrThePackageInstalled) {
  const std::filesystem::path root = scratch_.path();
  const std::filesystem::path installed = root / "usr" / WINDOWS_PROGRAM_FROM_BINDIR;
  for (const auto& program : {root / "build" / "windows" / "quillow.exe", installed}) {
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(WINDOWS_PRINTER, program);
  }
  std::filesystem::create_directories(root / "usr" / "bin");
  std::filesystem::create_directories(root / "lone");
  // The tool searches from the folder it lies in, so it is copied into three: beside a build, in
  // an installed layout, and in one with no Windows program near.
  for (const auto& folder : {root / "build", root / "usr" / "bin", root / "lone"}) {
    std::filesystem::copy_file(QUILLOW_STAMP, folder / "quillow-stamp");
  }
  for (const auto& folder : {root / "build", root / "usr" / "bin"}) {
    SCOPED_TRACE(folder);
    // Otherwise the downloader made by the first copy could pass for that of the second.
    std::filesystem::remove(output_);
    CommandResult result = Run("--windows --torrent " + Quoted(torrent_) + " --output " + Quoted(output_),
                               folder / "quillow-stamp");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(CarriedTorrent(output_), kTorrent);
  }
  CommandResult result = Run("--windows --torrent " + Quoted(torrent_) + " --output " + Quoted(output_),
                             root / "lone" / "quillow-stamp");
  EXPECT_EQ(result.status, 1);
  // The place named for root/lone is one level up and then down lib, written without any ".." in
  // it.
  EXPECT_THAT(result.output, HasSubstr((root / "lib/quillow/windows/quillow.exe").string() +
                                       ": cannot read the Windows program: No such file"));
}

TEST_F(WindowsStamp, HelpNamesWindows) {
  CommandResult help = Run("--help");
  EXPECT_THAT(help.output, HasSubstr("quillow-stamp --windows ...   (either of the above, for a Windows downloader)"));
  EXPECT_THAT(help.output, HasSubstr("--windows         write a Windows downloader"));
  // Status 2 marks a mistake in the command line itself, here missing options or one given twice;
  // the refusals in the other tests give 1.
  for (const char* arguments : {"--windows", "--windows --windows --torrent x --output y", "--torrent x --windows"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(Run(arguments).status, 2);
  }
}

}  // namespace
