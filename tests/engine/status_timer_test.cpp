// The status timer against the layer's test presenter: what the window shows
// tick by tick, and the one completion notice.
#include "app_state.h"
#include "download.h"
#include "loopback.h"
#include "make_torrent.h"
#include "package.h"
#include "session.h"
#include "status_timer.h"

#include "present/test/test_presenter.h"
#include "window/window_manager.h"

#include <commctrl.h>
#include <libtorrent/session.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

class StatusTimerTest : public testing::Test {
 protected:
  void SetUp() override {
    presenter_ = &platform::InstallTestPresenter();
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = PlainProc;
    windowClass.lpszClassName = "StatusTimerTest";
    RegisterClassExA(&windowClass);
    g_mainWindow = CreateWindowExA(0, "StatusTimerTest", "Quillow - demo", WS_SYSMENU, 0, 0, 400,
                                   200, nullptr, nullptr, nullptr, nullptr);
    g_statusLabel = Child("static", "Initializing");
    g_progressBar = Child(PROGRESS_CLASSA, "");
    g_actionButton = Child("button", "Cancel");
    g_timerBusy = g_completionShown = g_shuttingDown = false;
    g_lastPercent = 0;
    g_torrent = {};
  }

  void TearDown() override {
    DestroyWindow(g_mainWindow);
    g_mainWindow = g_statusLabel = g_progressBar = g_actionButton = nullptr;
    g_torrent = {};
  }

  static HWND Child(const char* className, const char* text) {
    return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, g_mainWindow,
                           nullptr, nullptr, nullptr);
  }
  static std::string Text(HWND window) { return platform::FindWindowData(window)->text; }
  static int Position() { return platform::FindWindowData(g_progressBar)->position; }

  platform::TestPresenter* presenter_ = nullptr;
};

TEST_F(StatusTimerTest, ATickThatMeetsAnEngineErrorLeavesTheTimerFree) {
  OnStatusTimer(IDT_STATUS);  // g_torrent refers to no download
  EXPECT_FALSE(g_timerBusy);
  EXPECT_EQ(Text(g_statusLabel), "Initializing");
}

// Runs in a private network namespace: it starts an engine session.
TEST_F(StatusTimerTest, ACompleteDownloadIsAnnouncedOnce) {
  ASSERT_TRUE(LoopbackOnly());
  ScratchFolder scratch;
  setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
  WritePayload(scratch.path() / "demo.bin", 300000, 3);
  TorrentRecipe recipe;
  recipe.payload = scratch.path() / "demo.bin";
  std::vector<char> bytes = MakeTorrent(recipe);
  libtorrent::entry package;
  ASSERT_TRUE(DecodeTorrent(bytes.data(), bytes.size(), package));
  std::unique_ptr<libtorrent::session> session(StartSession());
  g_session = session.get();
  ASSERT_TRUE(AddDownload(*session, package, scratch.path().string(), g_torrent));

  // Other timers, a busy tick and a shutdown leave everything as it is.
  for (auto [busy, shuttingDown, timer] : {std::tuple{false, false, 2}, {true, false, IDT_STATUS},
                                           {false, true, IDT_STATUS}}) {
    g_timerBusy = busy;
    g_shuttingDown = shuttingDown;
    OnStatusTimer(timer);
    EXPECT_EQ(Text(g_statusLabel), "Initializing");
    EXPECT_EQ(g_timerBusy, busy);
  }
  g_timerBusy = g_shuttingDown = false;

  // The file is there whole: once checked, the download is complete.
  presenter_->ScriptMessageBoxAnswer(IDOK);
  for (int tick = 0; tick < 300 && !g_completionShown; ++tick) {
    OnStatusTimer(IDT_STATUS);
    EXPECT_FALSE(g_timerBusy);
    EXPECT_EQ(Position(), g_lastPercent);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(g_completionShown);
  EXPECT_EQ(Position(), 100);
  EXPECT_EQ(Text(g_actionButton), "Close");
  EXPECT_EQ(Text(g_statusLabel).substr(0, 25), "Seeding - 0.3 MB / 0.3 MB");
  for (int tick = 0; tick < 3; ++tick) OnStatusTimer(IDT_STATUS);
  ASSERT_EQ(presenter_->MessageBoxes().size(), 1u);
  const platform::MessageBoxPrompt& box = presenter_->MessageBoxes()[0].box;
  EXPECT_EQ(box.owner, g_mainWindow);
  EXPECT_EQ(box.text, "Download completed successfully!");
  EXPECT_EQ(box.caption, "Download complete!");
  EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONINFORMATION));
  g_torrent = {};
  g_session = nullptr;
}

}  // namespace
