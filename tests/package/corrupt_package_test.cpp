// A program whose package is corrupt tells the user so, with no owner window.
#include "app_state.h"
#include "package.h"

#include "present/test/test_presenter.h"

#include <gtest/gtest.h>

namespace {

TEST(CorruptPackageTest, ShowsTheErrorBoxAndFails) {
  platform::TestPresenter& presenter = platform::InstallTestPresenter();
  presenter.ScriptMessageBoxAnswer(IDOK);
  libtorrent::entry torrent;
  TorrentFacts facts;
  EXPECT_FALSE(ReadEmbeddedPackage(torrent, facts));
  ASSERT_EQ(presenter.MessageBoxes().size(), 1u);
  const platform::MessageBoxPrompt& box = presenter.MessageBoxes()[0].box;
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.text, "Please redownload Quillow!");
  EXPECT_EQ(box.caption, "File is corrupted!");
  EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONERROR));
  EXPECT_TRUE(g_torrentName.empty());
}

}  // namespace
