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
      {"no name", torrent("", "16384", kPieces), "missing name"},
      {"a name of .", torrent(".", "16384", kPieces), "missing name"},
      {"a name of ..", torrent("..", "16384", kPieces), "missing name"},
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
  EXPECT_THAT(help.output, HasSubstr("usage: quillow-stamp --torrent FILE --output FILE [--exe FILE]"));
  EXPECT_THAT(help.output, HasSubstr("BINARY 107"));
  for (const char* arguments : {"", "--torrent x", "--output y", "--torrent x --output y --bogus z",
                                "--torrent x --output"}) {
    SCOPED_TRACE(arguments);
    CommandResult result = Run(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.output, HasSubstr("usage:"));
  }
}

}  // namespace
