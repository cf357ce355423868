// The package as the program finds it: resource "BINARY" 107 of its own file.
#include "app_state.h"
#include "package.h"

#include "present/test/test_presenter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Reads the package out of the running test program and checks what ends up in the facts and the
// globals. Order matters: g_startPageUrl must be compared with the built-in address before
// LookupStartPage replaces it with the torrent's comment.
TEST(EmbeddedPackageTest, ReadsTheProgramsOwnPackage) {
  platform::TestPresenter& presenter = platform::InstallTestPresenter();
  libtorrent::entry torrent;
  TorrentFacts facts;
  ASSERT_TRUE(ReadEmbeddedPackage(torrent, facts));
  EXPECT_EQ(g_torrentName, "demo file");
  EXPECT_EQ(facts.pieceLength, 16384);
  EXPECT_EQ(facts.pieceCount, 2u);
  EXPECT_TRUE(presenter.MessageBoxes().empty());
  EXPECT_EQ(g_startPageUrl, "res://" + std::filesystem::read_symlink("/proc/self/exe").string() + "/START_PAGE")
      << "the built-in page of the program's own file, before the comment";
  LookupStartPage(torrent, g_startPageUrl);
  EXPECT_EQ(g_startPageUrl, "http://127.0.0.1:9/demo");
}

}  // namespace
