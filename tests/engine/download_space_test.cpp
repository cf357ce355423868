// The space a download needs in a folder: what its files there already hold
// is counted, by the blocks they take, not by their sizes.
#include "download.h"
#include "loopback.h"
#include "make_torrent.h"
#include "package.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

namespace {

// Not a multiple of 4096: with blocks of that size the whole file takes 74 of them, 303104 bytes,
// yet exactly 300000 must be counted.
const std::uint64_t kLength = 300000;

TEST(DownloadSpaceTest, TheFilesInTheFolderCountByWhatTheyHold) {
  ScratchFolder scratch;
  const std::filesystem::path payload = scratch.path() / "demo.bin", into = scratch.path() / "into";
  WritePayload(payload, kLength, 5);
  TorrentRecipe recipe;
  recipe.payload = payload;
  const std::vector<char> bytes = MakeTorrent(recipe);
  libtorrent::entry package;
  ASSERT_TRUE(DecodeTorrent(bytes.data(), bytes.size(), package));

  const std::filesystem::path file = into / "demo.bin";
  const struct {
    const char* folderHolds;
    // Inclusive bounds. They differ only for the sparse file, where the file system decides how
    // much is allocated; staying below kLength shows that the size was not taken.
    std::uint64_t least, most;
  } cases[] = {
      {"nothing", 0, 0},
      {"the whole file", kLength, kLength},
      {"a sparse file with its first 64 KiB", 65536, kLength - 1},
      {"a longer file", kLength, kLength},
      {"a folder of the file's name", 0, 0},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(into);
    std::filesystem::create_directory(into);
    const std::string holds = c.folderHolds;
    if (holds == "the whole file") std::filesystem::copy_file(payload, file);
    if (holds == "a longer file") WritePayload(file, kLength + 100000, 5);
    if (holds == "a folder of the file's name") std::filesystem::create_directory(file);
    if (holds == "a sparse file with its first 64 KiB") {
      // The temporary stream closes at the end of this statement, so the 65536 bytes are in the
      // file before the resize adds a hole of 234464.
      std::ofstream(file, std::ios::binary) << std::string(65536, 'x');
      std::filesystem::resize_file(file, kLength);
    }
    const std::uint64_t present = DownloadBytesInFolder(package, into.string());
    EXPECT_GE(present, c.least) << holds;
    EXPECT_LE(present, c.most) << holds;
  }
  package["info"]["piece length"] = 0;  // a package the engine refuses counts nothing
  // The last case left an empty folder under this name, which would make the copy fail. With the
  // whole file back in place, a result of 0 can only come from the package.
  std::filesystem::remove(file);
  std::filesystem::copy_file(payload, file);
  EXPECT_EQ(DownloadBytesInFolder(package, into.string()), 0u);
}

}  // namespace
