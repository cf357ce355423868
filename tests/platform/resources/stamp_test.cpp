// quillow-stamp: a copy of a program carrying another torrent, and refusals.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "archive.h"
#include "scratch_directory.h"

namespace {

using testing::HasSubstr;

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

const std::string kPieces = "0123456789abcdefghij";
const std::string kGoodTorrent = "d8:announce22:http://127.0.0.1:1/ann4:infod6:lengthi5e4:name5:a b&c12:piece lengthi16384e"
                                 "6:pieces20:" + kPieces + "ee";

class Stamp : public testing::Test {
 protected:
  CommandResult Run(const std::string& arguments) {
    return RunCommand(std::string(QUILLOW_STAMP) + " " + arguments, scratch_);
  }
  CommandResult StampWith(const std::string& torrent, const std::filesystem::path& exe = RESOURCE_PRINTER) {
    auto file = scratch_.Write("in.torrent", torrent);
    return Run("--torrent " + Quoted(file) + " --exe " + Quoted(exe) + " --output " + Quoted(output_));
  }
  // Everything in the scratch directory but the files the test itself wrote.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
      std::string name = entry.path().filename().string();
      if (name != "in.torrent" && name != "command.log" && name != "plain") names.push_back(name);
    }
    return names;
  }

  ScratchDirectory scratch_;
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
  EXPECT_EQ(copy->programSize, original->programSize);
  ASSERT_EQ(copy->entries.size(), original->entries.size());
  EXPECT_EQ(copy->entries[1].name, resources::ResourceName::String("GREETING"));
  EXPECT_EQ(copy->entries[1].data, original->entries[1].data);
  EXPECT_EQ(RunCommand(Quoted(RESOURCE_PRINTER), scratch_).output, std::string("QD\0\xff\r\n\x01 payload", 15));

  // A stamped copy can be stamped again: the torrent is replaced, not added.
  std::filesystem::copy_file(output_, scratch_.path() / "first");
  const std::string other = "d4:infod6:lengthi9e4:name5:other12:piece lengthi16e6:pieces20:" + kPieces + "ee";
  ASSERT_EQ(StampWith(other, scratch_.path() / "first").status, 0);
  EXPECT_EQ(RunCommand(Quoted(output_), scratch_).output, other);
  EXPECT_EQ(resources::ReadFileArchive(output_)->entries.size(), original->entries.size());
}

TEST_F(Stamp, RefusesATorrentTheProgramWouldReportCorrupt) {
  struct Case {
    const char* what;
    std::string torrent;
  };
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
  std::string info = paths.empty() ? "6:lengthi5e" : "5:filesl" + files + "e";
  info += "4:name" + Bencoded(name) + "12:piece lengthi16384e6:pieces" + Bencoded(kPieces);
  return "d" + (tracker.empty() ? "" : "8:announce" + Bencoded(tracker)) + "4:infod" + info + "e" +
         (webSeed.empty() ? "" : "8:url-list" + Bencoded(webSeed)) + "e";
}

// Names the engine drops, cuts or rewrites, and addresses it would not use:
// the copy would fail, or ask the web seed for a file it does not have.
TEST_F(Stamp, RefusesWhatTheEngineWouldDropOrChange) {
  const std::string longName(241, 'n');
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
      {"not UTF-8", TorrentOf("bad\xff"), "the engine would save \"bad\xff\" as \"bad_\""},
      {"a web seed over FTP", TorrentOf("x", "ftp://127.0.0.1/x"),
       "does not use the web seed \"ftp://127.0.0.1/x\": it takes only http:// and https:// addresses"},
      {"a web seed without a host", TorrentOf("x", "http:///x"), "the web seed \"http:///x\" names no host"},
      {"a query string to a local web seed", TorrentOf("x", "http://127.0.0.1:8080/x?key=1"),
       "it sends no query string to an address of the local network"},
      {"an internationalised host", TorrentOf("x", "https://xn--80ak6aa92e.com/"), "no internationalised host name"},
      {"a tracker over web sockets", TorrentOf("x", "", "ws://127.0.0.1/announce"),
       "does not use the tracker \"ws://127.0.0.1/announce\": it takes only http://, https:// and udp:// addresses"},
  };
  for (const std::string& good : {TorrentOf(std::string(240, 'n')), TorrentOf("x", "https://files.example.org/x?key=1",
                                                                              "udp://127.0.0.1:6969")}) {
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
  auto payload = scratch_.Write("plain", std::string(100000, 'p'));
  CommandResult result = Run("--payload " + Quoted(payload) + " --web-seed http://127.0.0.1:8080/ --start-page " +
                             "https://example.org/ --tracker http://127.0.0.1:6969/announce --tracker " +
                             "udp://127.0.0.1:6969 --exe " + Quoted(RESOURCE_PRINTER) + " --output " + Quoted(output_));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "") << "no progress line off a terminal";
  const std::string torrent = RunCommand(Quoted(output_), scratch_).output;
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
  };
  scratch_.Write(longName, "hello");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandResult result = Run("--payload " + Quoted(scratch_.path() / c.payload) + " --web-seed " + c.webSeed +
                               " --exe " + Quoted(RESOURCE_PRINTER) + " --output " + Quoted(output_));
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.output, HasSubstr(c.reason));
    EXPECT_FALSE(std::filesystem::exists(output_));
  }
}

TEST_F(Stamp, RefusesAnInputThatIsNotAProgramWithResources) {
  auto plain = scratch_.Write("plain", "#!/bin/sh\necho not a program with resources\n");
  for (const std::filesystem::path& exe : {plain, scratch_.path() / "absent"}) {
    SCOPED_TRACE(exe);
    CommandResult result = StampWith(kGoodTorrent, exe);
    EXPECT_NE(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr("not a Quillow program carrying a resource archive"));
    EXPECT_THAT(Leftovers(), testing::IsEmpty());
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
