// The status timer against the layer's test presenter: what the window shows
// tick by tick, and the one completion notice.
#include "app_state.h"
#include "download.h"
#include "loopback.h"
#include "make_torrent.h"
#include "package.h"
#include "seeder.h"
#include "session.h"
#include "status.h"
#include "status_timer.h"

#include "present/test/test_presenter.h"
#include "window/window_manager.h"

#include <commctrl.h>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>
#include <sched.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Ticks and news reach the status timer as they reach it from the main window.
LRESULT CALLBACK TickingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) OnStatusTimer(wParam);
  if (message == WM_ENGINENEWS) OnEngineNews();
  return DefWindowProcA(window, message, wParam, lParam);
}

// Ends every wait of the message loop within a second, so that a loop
// waiting for a stopped timer ends.
const UINT_PTR kWatchdog = 99;

class StatusTimerTest : public testing::Test {
 protected:
  void SetUp() override {
    presenter_ = &platform::InstallTestPresenter();
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = TickingProc;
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
    g_session = nullptr;
    session_.reset();
  }

  // A session in g_session and in g_torrent a download whose file is
  // already there whole. It starts an engine session: the test runs in a
  // private network namespace.
  void AddCompleteDownload(std::uint64_t size = 300000) {
    ASSERT_TRUE(LoopbackOnly());
    setenv("XDG_DATA_HOME", scratch_.path().c_str(), 1);
    WritePayload(scratch_.path() / "demo.bin", size, 3);
    TorrentRecipe recipe;
    recipe.payload = scratch_.path() / "demo.bin";
    torrentBytes_ = MakeTorrent(recipe);
    libtorrent::entry package;
    ASSERT_TRUE(DecodeTorrent(torrentBytes_.data(), torrentBytes_.size(), package));
    session_.reset(StartSession());
    g_session = session_.get();
    ASSERT_TRUE(AddDownload(*session_, package, scratch_.path().string(), g_torrent));
  }

  static HWND Child(const char* className, const char* text) {
    return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, g_mainWindow,
                           nullptr, nullptr, nullptr);
  }
  static std::string Text(HWND window) { return platform::FindWindowData(window)->text; }
  static int EngineTick() {
    return g_session->get_settings().get_int(libtorrent::settings_pack::tick_interval);
  }

  // Runs the message loop (at most 60 s) until a message meets `done`, which
  // sees each one after its dispatch; false when none did.
  static bool RunUntil(const std::function<bool(const MSG&)>& done) {
    SetTimer(g_mainWindow, kWatchdog, 1000, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    MSG message;
    while (std::chrono::steady_clock::now() < deadline && GetMessageA(&message, nullptr, 0, 0)) {
      DispatchMessageA(&message);
      if (done(message)) return true;
    }
    return false;
  }

  // Runs the loop until a whole watchdog period passes without a status tick.
  static bool RunUntilTheTicksStop() {
    int ticks = 0;
    return RunUntil([&](const MSG& message) {
      if (message.message != WM_TIMER) return false;
      if (message.wParam == IDT_STATUS) ++ticks;
      if (message.wParam != kWatchdog) return false;
      const bool stopped = ticks == 0;
      ticks = 0;
      return stopped;
    });
  }
  static int Position() { return platform::FindWindowData(g_progressBar)->position; }

  platform::TestPresenter* presenter_ = nullptr;
  ScratchFolder scratch_;
  std::vector<char> torrentBytes_;
  std::unique_ptr<libtorrent::session> session_;
};

TEST_F(StatusTimerTest, ATickThatMeetsAnEngineErrorLeavesTheTimerFree) {
  OnStatusTimer(IDT_STATUS);  // g_torrent refers to no download
  EXPECT_FALSE(g_timerBusy);
  EXPECT_EQ(Text(g_statusLabel), "Initializing");
}

TEST_F(StatusTimerTest, ACompleteDownloadIsAnnouncedOnce) {
  ASSERT_NO_FATAL_FAILURE(AddCompleteDownload());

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
}

TEST_F(StatusTimerTest, TheTimerStopsWhileNothingCanChangeAndNewsStartsItAtOnce) {
  ASSERT_NO_FATAL_FAILURE(AddCompleteDownload());
  const int sessionTick = EngineTick();

  // The engine's news of the added download comes before the first tick, and is shown.
  presenter_->ScriptMessageBoxAnswer(IDOK);  // the completion notice, maybe as soon as that
  StartStatusTimer();
  MSG first;
  ASSERT_TRUE(GetMessageA(&first, nullptr, 0, 0));
  EXPECT_EQ(first.message, static_cast<UINT>(WM_ENGINENEWS));
  DispatchMessageA(&first);
  EXPECT_NE(Text(g_statusLabel), "Initializing");

  // Complete and seeding with no peer: nothing can change, the ticks stop
  // and the engine ticks less often.
  ASSERT_TRUE(RunUntilTheTicksStop());
  EXPECT_TRUE(g_completionShown);
  EXPECT_EQ(Text(g_statusLabel).substr(0, 7), "Seeding");
  EXPECT_FALSE(KillTimer(g_mainWindow, IDT_STATUS)) << "the status timer still runs";
  EXPECT_GT(EngineTick(), sessionTick);

  // The engine's news of a change is shown at once, and the ticks go on.
  g_torrent.pause();
  ASSERT_TRUE(RunUntil([](const MSG&) { return Text(g_statusLabel).substr(0, 6) == "Paused"; }));
  EXPECT_EQ(EngineTick(), sessionTick);
  EXPECT_TRUE(KillTimer(g_mainWindow, IDT_STATUS)) << "the status timer did not start again";
}

// A peer whose handshake comes 0.3 s after its connection, then takes the
// whole download at about 2 MB/s.
TEST_F(StatusTimerTest, APeerTakingDataKeepsTheTicksGoingAndItsUploadShown) {
  using Clock = std::chrono::steady_clock;
  ASSERT_NO_FATAL_FAILURE(AddCompleteDownload(8 << 20));
  presenter_->ScriptMessageBoxAnswer(IDOK);
  StartStatusTimer();
  ASSERT_TRUE(RunUntilTheTicksStop());

  const int kRelayPort = 6890;
  DelayedRelay relay(kRelayPort, g_session->listen_port(), std::chrono::milliseconds(300));
  libtorrent::settings_pack settings = LoopbackSeederSettings();
  settings.set_str(libtorrent::settings_pack::listen_interfaces, "127.0.0.1:6882");
  settings.set_int(libtorrent::settings_pack::download_rate_limit, 2 << 20);
  settings.set_bool(libtorrent::settings_pack::enable_outgoing_utp, false);
  libtorrent::session peer(settings);
  libtorrent::add_torrent_params params;
  params.ti = std::make_shared<libtorrent::torrent_info>(torrentBytes_, libtorrent::from_span);
  params.save_path = (scratch_.path() / "peer").string();
  libtorrent::torrent_handle taker = peer.add_torrent(std::move(params));
  taker.connect_peer({libtorrent::make_address_v4("127.0.0.1"), kRelayPort});

  // From the peer's first bytes to its last, every second has its ticks.
  std::optional<Clock::time_point> firstBytes, uploadShown;
  int ticks = 0;
  int secondsWithoutTicks = 0;
  ASSERT_TRUE(RunUntil([&](const MSG& message) {
    const libtorrent::torrent_status taken = taker.status();
    if (!firstBytes && taken.total_payload_download > 0) firstBytes = Clock::now();
    if (!uploadShown && Text(g_statusLabel).find("U: 0.0 KB/s") == std::string::npos) {
      uploadShown = Clock::now();
    }
    if (message.message == WM_TIMER && message.wParam == IDT_STATUS) ++ticks;
    if (message.message == WM_TIMER && message.wParam == kWatchdog) {
      if (firstBytes && ticks == 0) ++secondsWithoutTicks;
      ticks = 0;
    }
    return IsComplete(taken.state);
  })) << "the peer did not get the download";
  ASSERT_TRUE(firstBytes);
  ASSERT_TRUE(uploadShown) << "the upload never showed: " << Text(g_statusLabel);
  EXPECT_LE(*uploadShown - *firstBytes, std::chrono::milliseconds(1500));
  EXPECT_EQ(secondsWithoutTicks, 0);
}

// A folder made read-only by a bind mount, which stops root too, in a
// mount namespace of the test's thread: unshare acts on the calling thread
// alone, and this one writes the resume file (the engine's threads keep
// the machine's namespace).
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::filesystem::path& folder) : folder_(folder) {
    static const bool s_unshared =
        unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    made_ = s_unshared && mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
            mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  ~ReadOnlyFolder() { umount2(folder_.c_str(), MNT_DETACH); }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool Made() const { return made_; }

 private:
  const std::filesystem::path folder_;
  bool made_ = false;
};

// Ticks the resume saves while the download runs, as the status timer does
// with its news, until `done` holds after a tick (at most 10 s).
bool TickSavesUntil(std::chrono::steady_clock::time_point now,
                    const std::function<bool(const std::vector<libtorrent::alert*>&)>& done) {
  for (int tick = 0; tick < 100; ++tick) {
    std::vector<libtorrent::alert*> news;
    g_session->pop_alerts(&news);
    KeepResumeData(news, ReadStatus(g_torrent), now);
    if (done(news)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Whether the news ended a save: the back end let go of the files.
bool FilesLetGo(const std::vector<libtorrent::alert*>& news) {
  for (libtorrent::alert* alert : news) {
    if (libtorrent::alert_cast<libtorrent::cache_flushed_alert>(alert)) return true;
  }
  return false;
}

// A resume folder that stops taking the resume data while the download
// runs (a full disk, or made read-only) is told at the first save that
// fails, once; the saves go on, and one that succeeds says nothing. A save
// at the shutdown that fails after that is told again.
TEST_F(StatusTimerTest, AResumeFolderThatStopsTakingProgressIsToldOnceAndTriedAgain) {
  ASSERT_NO_FATAL_FAILURE(AddCompleteDownload());
  g_torrentName = "demo.bin";
  const std::filesystem::path quillow = scratch_.path() / "Quillow";
  const std::filesystem::path resume = quillow / "demo.bin.resume";
  const std::string cannot = resume.string() + " cannot be written: Read-only file system";
  for (int tick = 0; tick < 100 && ReadStatus(g_torrent).state != libtorrent::torrent_status::seeding; ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  presenter_->ScriptMessageBoxAnswer(IDOK);
  presenter_->ScriptMessageBoxAnswer(IDOK);
  auto boxTexts = [&] {
    std::vector<std::string> texts;
    for (const auto& shown : presenter_->MessageBoxes()) {
      EXPECT_EQ(shown.box.caption, "Resume Problem!");
      texts.push_back(shown.box.text);
    }
    return texts;
  };
  const auto start = std::chrono::steady_clock::now();
  {
    ReadOnlyFolder readOnly(quillow);
    ASSERT_TRUE(readOnly.Made());
    ASSERT_TRUE(TickSavesUntil(start, [&](const auto&) { return !boxTexts().empty(); }))
        << "no save that failed was told";
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Progress is not being kept: " + cannot +
                                                   ". Saving it is tried again every minute."});
    ASSERT_TRUE(TickSavesUntil(start + std::chrono::hours(1), FilesLetGo)) << "not tried again";
    EXPECT_EQ(boxTexts().size(), 1u) << "told again";
  }
  EXPECT_FALSE(std::filesystem::exists(resume));
  EXPECT_TRUE(TickSavesUntil(start + std::chrono::hours(2),
                             [&](const auto&) { return std::filesystem::exists(resume); }))
      << "not saved once the folder took it";
  EXPECT_EQ(boxTexts().size(), 1u) << "a save that succeeded was told";

  ReadOnlyFolder readOnly(quillow);
  ASSERT_TRUE(readOnly.Made());
  SaveResumeData(g_torrent);
  ASSERT_EQ(boxTexts().size(), 2u) << "the failed save at the shutdown was not told";
  EXPECT_EQ(boxTexts()[1], "Progress was not kept: " + cannot + ".");
}

}  // namespace
