/*
 * Feeds small bencoded packages to the decoder and checks the facts, sizes and start page drawn
 * from them. Read chains DecodeTorrent and ReadTorrentFacts as one yes or no, while the start page
 * and lookup tests call their functions directly. A bencoded string is its length, a colon and its
 * bytes, so whoever edits a literal must adjust the length too, or the case fails for another
 * reason than the one it names.
 */
#include "package.h"
#include "start_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PackageCase {
  const char* what;
  std::string bytes;
};

// A well-formed info dictionary around the given "pieces" string.
std::string Package(const std::string& pieces) {
  // The length is taken from the argument, so 45 bytes give "6:pieces45:" and the bytes. The two
  // closing letters end the info dictionary and the outer one.
  return "d7:comment4:page4:infod4:name4:demo12:piece lengthi524288e6:pieces" +
         std::to_string(pieces.size()) + ":" + pieces + "ee";
}

// Facts are read only from a torrent that decoded. Nothing is caught here, so an exception from
// either step fails the test instead of counting as a refusal.
bool Read(const std::string& bytes, TorrentFacts& facts) {
  libtorrent::entry torrent;
  return DecodeTorrent(bytes.data(), bytes.size(), torrent) && ReadTorrentFacts(torrent, facts);
}

TEST(PackageTest, RefusesEveryCorruptPackage) {
  // An empty "pieces" string is not itself a fault, as the next test accepts one; it only keeps
  // these literals short.
  const PackageCase cases[] = {
      {"empty", ""},
      {"not bencoding", "hello world"},
      {"truncated", "d4:infod4:name4:demo"},
      {"list at the top", "l4:infoe"},
      {"string at the top", "4:info"},
      {"integer at the top", "i42e"},
      {"no info", "d7:comment4:pagee"},
      {"info a list", "d4:infol4:nameee"},
      {"info a string", "d4:info4:namee"},
      {"name missing", "d4:infod12:piece lengthi1e6:pieces0:ee"},
      {"name an integer", "d4:infod4:namei1e12:piece lengthi1e6:pieces0:ee"},
      {"Name for name", "d4:infod4:Name4:demo12:piece lengthi1e6:pieces0:ee"},
      {"piece length missing", "d4:infod4:name4:demo6:pieces0:ee"},
      {"piece length a string", "d4:infod4:name4:demo12:piece length1:16:pieces0:ee"},
      {"pieces missing", "d4:infod4:name4:demo12:piece lengthi1eee"},
      {"pieces a list", "d4:infod4:name4:demo12:piece lengthi1e6:piecesleee"},
  };
  for (const PackageCase& c : cases) {
    TorrentFacts facts;
    EXPECT_FALSE(Read(c.bytes, facts)) << c.what;
  }
}

TEST(PackageTest, ReadsNamePieceLengthAndWholePieces) {
  const struct {
    std::string pieces;
    // A piece hash is a 20-byte SHA-1, so 45 bytes hold two whole ones and the 5 left over are not
    // counted.
    std::uint32_t count;
  } cases[] = {{std::string(45, 'x'), 2}, {"", 0}, {std::string(40, 'x'), 2}};
  for (const auto& c : cases) {
    TorrentFacts facts;
    ASSERT_TRUE(Read(Package(c.pieces), facts));
    EXPECT_EQ(facts.name, "demo");
    EXPECT_EQ(facts.pieceLength, 524288);
    EXPECT_EQ(facts.pieceCount, c.count) << c.pieces.size() << " bytes";
  }
}

TEST(PackageTest, KeepsNameBytesIgnoresExtraKeysAndTrailingBytes) {
  // The explicit length keeps the bytes after the NUL, which would otherwise end the string at
  // "a".
  const std::string name("a\0b/\xff ", 6);
  const std::string bytes = "d8:announce3:url4:infod6:lengthi9e4:name6:" + name +
                            "12:piece lengthi16384e6:pieces0:7:privatei1eeeTRAILING";
  TorrentFacts facts;
  ASSERT_TRUE(Read(bytes, facts));
  EXPECT_EQ(facts.name, name);
}

TEST(PackageTest, RequiredSizeCountsWholePiecesIn64Bits) {
  TorrentFacts facts;
  facts.pieceLength = 524288;
  facts.pieceCount = 2410;
  EXPECT_EQ(facts.RequiredSize(), 1263534080u);
  facts.pieceCount = 0xFFFFFFFFu;
  // Nearly 2^51, so the product must be formed in 64 bits; the first size would still fit in 32.
  EXPECT_EQ(facts.RequiredSize(), 0xFFFFFFFFull * 524288u);
}

TEST(PackageTest, StartPageComesFromAByteStringCommentOnly) {
  const struct {
    const char* what;
    std::string bytes;
    std::string url;
  } cases[] = {
      {"no comment", "d4:infodee", "default"},
      {"comment", "d7:comment17:http://x/?a=b c#d4:infodee", "http://x/?a=b c#d"},
      {"empty comment", "d7:comment0:4:infodee", ""},
      {"integer comment", "d7:commenti5e4:infodee", "default"},
      {"list comment", "d7:commentl1:ae4:infodee", "default"},
  };
  for (const auto& c : cases) {
    libtorrent::entry torrent;
    ASSERT_TRUE(DecodeTorrent(c.bytes.data(), c.bytes.size(), torrent)) << c.what;
    // The preset shows which comments are ignored: an absent one or one of another type leaves it,
    // while an empty string replaces it with nothing.
    std::string url = "default";
    LookupStartPage(torrent, url);
    EXPECT_EQ(url, c.url) << c.what;
  }
}

// The built-in page's address reaches the browser control whole, whatever
// the folder the program was started from is called.
TEST(PackageTest, BuiltInStartPageAddressEscapesWhatAnAddressCannotHold) {
  // Escaping goes byte by byte, so a two-byte UTF-8 letter becomes two escapes. "%" is escaped as
  // well, or "100%" could be read as the start of one; slashes, backslashes and the drive's colon
  // stay.
  const struct {
    std::string path, url;
  } cases[] = {
      {"/usr/bin/quillow", "res:///usr/bin/quillow/START_PAGE"},
      {"/home/a b/100%/x#1?y/quillow", "res:///home/a%20b/100%25/x%231%3Fy/quillow/START_PAGE"},
      {"/tmp/caf\xc3\xa9/\x1b[2J\n/quillow", "res:///tmp/caf%C3%A9/%1B%5B2J%0A/quillow/START_PAGE"},
      {"C:\\Program Files\\Quillow\\quillow.exe", "res://C:\\Program%20Files\\Quillow\\quillow.exe/START_PAGE"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResourceUrl(c.path, kStartPageResource), c.url) << c.path;
}

TEST(PackageTest, LookupsMatchKeysExactlyAndLeaveAbsentOnesUntouched) {
  libtorrent::entry::dictionary_type dictionary;
  dictionary["name"] = "demo";
  dictionary["size"] = 7;
  std::string text = "kept";
  std::int64_t number = -1;
  EXPECT_FALSE(LookupString(dictionary, "Name", text));
  EXPECT_FALSE(LookupString(dictionary, "name ", text));
  EXPECT_FALSE(LookupInteger(dictionary, "Size", number));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(number, -1);
  EXPECT_TRUE(LookupString(dictionary, "name", text));
  EXPECT_TRUE(LookupInteger(dictionary, "size", number));
  EXPECT_EQ(text, "demo");
  EXPECT_EQ(number, 7);
  // A key that is present with the wrong type throws, so false means only that the key is absent.
  EXPECT_THROW(LookupInteger(dictionary, "name", number), libtorrent::system_error);
}

}  // namespace
