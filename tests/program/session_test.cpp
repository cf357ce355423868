// Timer ticks and the shutdown with a real engine session: a small download
// whose data is already in place, so the engine checks it and seeds. Runs in a
// private network namespace.
#include "download.h"
#include "loopback.h"
#include "make_torrent.h"
#include "program_fixture.h"
#include "session.h"
#include "status_timer.h"

#include <commctrl.h>

#include <libtorrent/bdecode.hpp>
#include <libtorrent/entry.hpp>
#include <libtorrent/session.hpp>

#include <chrono>
#include <cstdlib>

#include "window/user_input.h"

namespace fs = std::filesystem;

namespace {

const char* const kName = "tick & tock.bin";

class SessionTest : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoopbackOnly()) << "run this test in a private network namespace";
    ProgramTest::SetUp();
    fs::create_directories(scratch.path() / "data");
    fs::create_directories(scratch.path() / "destination");
    setenv("XDG_DATA_HOME", (scratch.path() / "data").c_str(), 1);
    g_torrentName = kName;

    const fs::path payload = scratch.path() / "destination" / kName;
    WritePayload(payload, 1 << 20, 7);
    TorrentRecipe recipe;
    recipe.payload = payload;
    recipe.pieceLength = 16384;
    const std::vector<char> bytes = MakeTorrent(recipe);
    torrent = libtorrent::bdecode(libtorrent::span<const char>(bytes.data(), bytes.size()));
  }

  // Creates the window, starts the engine and the timer, as the entry point does.
  void StartDownload() {
    ASSERT_TRUE(CreateMain());
    g_session = StartSession();
    ASSERT_NE(g_session, nullptr);
    ASSERT_TRUE(AddDownload(*g_session, torrent, (scratch.path() / "destination").string(), g_torrent));
    SetTimer(g_mainWindow, IDT_STATUS, 100, nullptr);
  }

  // Dispatches until `done`, for at most 30 seconds.
  static void PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    MSG msg;
    while (!done() && std::chrono::steady_clock::now() < deadline && GetMessageA(&msg, nullptr, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  fs::path ResumeFile() const { return scratch.path() / "data" / "Quillow" / (std::string(kName) + ".resume"); }

  int CompletionBoxes() const {
    int count = 0;
    for (const auto& shown : presenter->MessageBoxes())
      if (shown.box.text == "Download completed successfully!") {
        EXPECT_EQ(shown.box.caption, "Download complete!");
        EXPECT_EQ(shown.box.type, UINT(MB_ICONINFORMATION));
        EXPECT_EQ(shown.box.owner, g_mainWindow);
        ++count;
      }
    return count;
  }

  ScratchFolder scratch;
  libtorrent::entry torrent;
};

TEST_F(SessionTest, TicksShowProgressAndTheCompletionOnce) {
  presenter->ScriptMessageBoxAnswer(IDOK);
  StartDownload();
  PumpUntil([] { return g_completionShown; });
  ASSERT_TRUE(g_completionShown);
  // A few more ticks change nothing of the completion.
  int ticks = 0;
  SetTimer(g_mainWindow, 2, 100, nullptr);  // an id the status handler ignores
  PumpUntil([&] { return Data(g_statusLabel).text.rfind("Seeding - 1.0 MB / 1.0 MB", 0) == 0 && ++ticks > 5; });

  EXPECT_EQ(Data(g_statusLabel).text.rfind("Seeding - 1.0 MB / 1.0 MB (D: ", 0), 0u) << Data(g_statusLabel).text;
  EXPECT_EQ(Data(g_progressBar).position, 100);
  EXPECT_EQ(Data(g_actionButton).text, "Close");
  EXPECT_EQ(CompletionBoxes(), 1);

  platform::PressButton(g_actionButton);
  EXPECT_TRUE(PumpUntilQuit());
  EXPECT_TRUE(fs::exists(ResumeFile()));
}

// A presenter whose completion box meets a close request (as from a signal)
// while it is open.
class CloseInsideBox : public platform::TestPresenter {
 public:
  void OpenMessageBox(const platform::MessageBoxPrompt& box, platform::MessageBoxAnswer answer) override {
    TestPresenter::OpenMessageBox(box, std::move(answer));
    platform::CloseTopLevelWindows();
  }
};

TEST_F(SessionTest, CloseRequestInsideTheCompletionBoxEndsOnceTheTickReturns) {
  auto closing = std::make_unique<CloseInsideBox>();
  presenter = closing.get();
  platform::InstallPresenter(std::move(closing));
  StartDownload();
  const HWND window = g_mainWindow;
  EXPECT_TRUE(PumpUntilQuit());
  EXPECT_EQ(platform::FindWindowData(window), nullptr);
  EXPECT_TRUE(g_completionShown);
  EXPECT_FALSE(g_timerBusy);
  EXPECT_EQ(CompletionBoxes(), 1);
  EXPECT_TRUE(fs::exists(ResumeFile()));  // the session was saved after the tick returned
}

}  // namespace
