// The engine end to end, on loopback only: a web seed, a tracker and a
// seeding peer on 127.0.0.1.
#include "app_state.h"
#include "download.h"
#include "download_integrity.h"
#include "download_watch.h"
#include "file_trace.h"
#include "loopback.h"
#include "seeder.h"
#include "make_torrent.h"
#include "package.h"
#include "resume_file.h"
#include "session.h"
#include "status.h"
#include "web_seed_policy.h"
#include "web_seed_server.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>

namespace {

using State = libtorrent::torrent_status::state_t;

const int kWebSeedPort = 8081;
const int kTrackerPort = 6969;
const char kTracker[] = "http://127.0.0.1:6969/announce";

class DownloadTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoopbackOnly()) << "run inside a private network namespace (private-network)";
    setenv("XDG_DATA_HOME", scratch_.path().c_str(), 1);
    std::filesystem::create_directory(payloads());
  }

  std::filesystem::path payloads() const { return scratch_.path() / "payloads"; }
  std::filesystem::path folder(const char* name) const {
    std::filesystem::path path = scratch_.path() / name;
    std::filesystem::create_directories(path);
    return path;
  }
  std::filesystem::path resumeFile(const std::string& name) const {
    return scratch_.path() / "Quillow" / (name + ".resume");
  }

  // A payload of `size` bytes and the decoded package for it, its web seed
  // on kWebSeedPort by `scheme`.
  libtorrent::entry Package(const std::string& name, std::uint64_t size, bool webSeed,
                            const std::string& scheme = "http") {
    WritePayload(payloads() / name, size, 7);
    TorrentRecipe recipe;
    recipe.payload = payloads() / name;
    recipe.trackers = {kTracker};
    if (webSeed) recipe.webSeeds = {scheme + "://127.0.0.1:" + std::to_string(kWebSeedPort) + "/"};
    recipe.pieceLength = 65536;
    std::vector<char> bytes = MakeTorrent(recipe);
    libtorrent::entry torrent;
    EXPECT_TRUE(DecodeTorrent(bytes.data(), bytes.size(), torrent));
    return torrent;
  }

  ScratchFolder scratch_;
};

std::unique_ptr<libtorrent::session> Start() {
  std::unique_ptr<libtorrent::session> session(StartSession());
  EXPECT_TRUE(session);
  return session;
}

// Polls (at most `seconds`) until the download reaches one of the complete states.
bool WaitForCompletion(const libtorrent::torrent_handle& torrent, int seconds = 60) {
  for (int tick = 0; tick < seconds * 10; ++tick) {
    if (IsComplete(torrent.status().state)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Watches the download as the status timer does, ten times a second, until
// `done` holds or the download is stopped (at most `seconds`); answers all it
// told the user, in order.
std::vector<std::string> WatchUntil(libtorrent::session& session,
                                    const libtorrent::torrent_handle& torrent,
                                    const std::function<bool()>& done, int seconds = 60) {
  std::vector<std::string> told;
  auto stopped = [&] { return !told.empty() && told.back().starts_with("Download stopped: "); };
  for (int tick = 0; tick < seconds * 10 && !stopped() && !done(); ++tick) {
    const libtorrent::torrent_status status = ReadStatus(torrent);
    std::vector<libtorrent::alert*> alerts;
    session.pop_alerts(&alerts);
    if (std::optional<std::string> text = WatchDownload(session, alerts, torrent, status)) told.push_back(*text);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return told;
}

// Watches the download as the status timer does, the check before the
// completion included, until the completion would be shown (`shown`) or the
// download is stopped (at most `seconds`); answers all it told the user.
std::vector<std::string> WatchToCompletion(libtorrent::session& session,
                                           const libtorrent::torrent_handle& torrent, bool& shown,
                                           int seconds = 60) {
  std::vector<std::string> told;
  for (int tick = 0; tick < seconds * 10 && !shown; ++tick) {
    libtorrent::torrent_status status = ReadStatus(torrent);
    std::vector<libtorrent::alert*> alerts;
    session.pop_alerts(&alerts);
    if (std::optional<std::string> text = WatchDownload(session, alerts, torrent, status)) {
      told.push_back(*text);
      if (text->starts_with("Download stopped: ")) break;
    }
    std::optional<std::string> changed;
    shown = AdvanceCompletion(torrent, status, changed) == CompletionStep::kShow;
    if (changed) told.push_back(*changed);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return told;
}

void FlipByte(const std::filesystem::path& path, std::streamoff at) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(at);
  char byte = static_cast<char>(file.get() ^ 0xff);
  file.seekp(at);
  file.put(byte);
}

// The name under which the engine keeps the package's one file.
std::string StoredName(const libtorrent::entry& package) {
  std::vector<char> bytes;
  libtorrent::bencode(std::back_inserter(bytes), package);
  return libtorrent::torrent_info(bytes, libtorrent::from_span).files().file_path(libtorrent::file_index_t{0});
}

// An edit that leaves the file's size and time as they were: no stamp shows it.
void FlipByteKeepingTime(const std::filesystem::path& path, std::streamoff at) {
  std::filesystem::file_time_type modified = std::filesystem::last_write_time(path);
  FlipByte(path, at);
  std::filesystem::last_write_time(path, modified);
}

TEST_F(DownloadTest, FromAWebSeedThenResumesAndChecksAnotherFolder) {
  WebSeed webSeed(payloads(), kWebSeedPort);
  Tracker tracker(kTrackerPort);
  const std::string name = "demo.bin";
  libtorrent::entry package = Package(name, 3 << 20, true);
  g_torrentName = name;

  // First run: fetch everything from the web seed, then save resume data.
  std::unique_ptr<libtorrent::session> session = Start();
  g_session = session.get();
  std::unique_ptr<libtorrent::session> second = Start();
  EXPECT_EQ(session->listen_port(), 1538);
  EXPECT_EQ(second->listen_port(), 1539);
  second.reset();
  libtorrent::torrent_handle torrent;
  ASSERT_TRUE(AddDownload(*session, package, folder("first").string(), torrent));
  ASSERT_TRUE(WaitForCompletion(torrent));
  EXPECT_EQ(GetProgressPercent(torrent), 100);
  EXPECT_TRUE(ReadFile(folder("first") / name) == ReadFile(payloads() / name)) << "payload differs";
  ASSERT_FALSE(tracker.PeerIds().empty());
  EXPECT_EQ(tracker.PeerIds().front().substr(0, 8), "-QX1002-");
  SaveResumeData(torrent);
  ASSERT_TRUE(std::filesystem::exists(resumeFile(name)));
  session.reset();

  // Second run, same folder, the file untouched: the resume data is taken
  // and nothing is fetched again.
  session = Start();
  g_session = session.get();
  ASSERT_TRUE(AddDownload(*session, package, folder("first").string(), torrent));
  ASSERT_TRUE(WaitForCompletion(torrent));
  EXPECT_EQ(torrent.status().state, State::seeding);
  EXPECT_EQ(torrent.status().total_payload_download, 0);
  EXPECT_TRUE(std::filesystem::exists(resumeFile(name)));
  SaveResumeData(torrent);
  session.reset();
  // One web seed: the resume data's copy of the package's is not added to it
  // (two connections to one server fetched the same pieces twice).
  EXPECT_EQ(libtorrent::read_resume_data(ReadFile(resumeFile(name))).url_seeds,
            std::vector<std::string>{"http://127.0.0.1:8081/"});

  // Third run into another folder that holds a same-sized stranger: the
  // files are checked and the real payload is fetched.
  std::ofstream(folder("other") / name, std::ios::binary) << std::string(3 << 20, 'x');
  session = Start();
  g_session = session.get();
  ASSERT_TRUE(AddDownload(*session, package, folder("other").string(), torrent));
  ASSERT_TRUE(WaitForCompletion(torrent));
  EXPECT_GT(torrent.status().total_payload_download, 0);
  EXPECT_TRUE(ReadFile(folder("other") / name) == ReadFile(payloads() / name)) << "payload differs";
  session.reset();
  g_session = nullptr;
}

// A web seed that sends one bad piece is dropped by the engine; it is added
// again after a wait and the download completes.
TEST_F(DownloadTest, AWebSeedThatSendsOneBadPieceIsTriedAgain) {
  const std::string name = "flaky.bin";
  libtorrent::entry package = Package(name, 1 << 20, true);
  WebSeedServer webSeed(payloads(), kWebSeedPort);
  webSeed.CorruptByte(3 * 65536 + 100, 1);
  std::unique_ptr<libtorrent::session> session = Start();
  libtorrent::torrent_handle torrent;
  ASSERT_TRUE(AddDownload(*session, package, folder("into").string(), torrent));
  std::vector<std::string> told =
      WatchUntil(*session, torrent, [&] { return IsComplete(torrent.status().state); });
  EXPECT_TRUE(told.empty()) << testing::PrintToString(told);
  EXPECT_EQ(webSeed.CorruptAnswers(), 1);
  EXPECT_TRUE(IsComplete(torrent.status().state));
  EXPECT_TRUE(ReadFile(folder("into") / name) == ReadFile(payloads() / name)) << "payload differs";
}

// A web seed that keeps sending bad data stops the download with its reason;
// the resume data saved then still brings the package's web seed and tracker
// back, and with a healthy server the next run completes.
TEST_F(DownloadTest, AWebSeedThatKeepsFailingStopsTheDownloadUntilTheNextRun) {
  const std::string name = "bad.bin";
  libtorrent::entry package = Package(name, 1 << 20, true);
  g_torrentName = name;
  auto webSeed = std::make_unique<WebSeedServer>(payloads(), kWebSeedPort);
  webSeed->CorruptByte(3 * 65536 + 100, 1000);
  std::unique_ptr<libtorrent::session> session = Start();
  g_session = session.get();
  libtorrent::torrent_handle torrent;
  ASSERT_TRUE(AddDownload(*session, package, folder("into").string(), torrent));
  std::vector<std::string> told = WatchUntil(*session, torrent, [&] {
    return bool(torrent.status().flags & libtorrent::torrent_flags::paused);
  });
  ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told);
  EXPECT_EQ(told[0],
            "Download stopped: the web seed sent data that failed the hash check "
            "(http://127.0.0.1:8081/)");
  EXPECT_GE(webSeed->CorruptAnswers(), kWebSeedFailuresToStop) << "tried again after each";
  EXPECT_FALSE(IsComplete(torrent.status().state));
  EXPECT_TRUE(torrent.url_seeds().empty()) << "the engine dropped it";
  SaveResumeData(torrent);
  session.reset();

  webSeed.reset();
  webSeed = std::make_unique<WebSeedServer>(payloads(), kWebSeedPort);
  session = Start();
  g_session = session.get();
  ASSERT_TRUE(AddDownload(*session, package, folder("into").string(), torrent));
  EXPECT_EQ(torrent.url_seeds(), std::set<std::string>{"http://127.0.0.1:8081/"});
  ASSERT_EQ(torrent.trackers().size(), 1u);
  EXPECT_EQ(torrent.trackers()[0].url, kTracker);
  told = WatchUntil(*session, torrent, [&] { return IsComplete(torrent.status().state); });
  EXPECT_TRUE(told.empty()) << testing::PrintToString(told);
  EXPECT_TRUE(ReadFile(folder("into") / name) == ReadFile(payloads() / name)) << "payload differs";
  session.reset();
  g_session = nullptr;
}

// A web seed that refuses connections, and one that answers 404: while
// nothing comes in, the user is told once, within 30 s of the first
// failure, which source fails and how; the engine keeps trying, and once
// the source serves the download completes in the same run.
TEST_F(DownloadTest, AWebSeedThatCannotServeIsToldOnceAndTriedUntilItServes) {
  using Clock = std::chrono::steady_clock;
  const struct {
    const char* name;
    int status;  // the server's answer while it fails; 0: no server
    const char* told;
  } cases[] = {
      {"refused.bin", 0, "http://127.0.0.1:8081/: connection refused. "},
      {"missing.bin", 404, "http://127.0.0.1:8081/missing.bin: 404 Not Found. "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    libtorrent::entry package = Package(c.name, 1 << 20, true);
    std::unique_ptr<WebSeedServer> webSeed;
    if (c.status) {
      webSeed = std::make_unique<WebSeedServer>(payloads(), kWebSeedPort);
      webSeed->AnswerWith(c.status);
    }
    std::unique_ptr<libtorrent::session> session = Start();
    libtorrent::torrent_handle torrent;
    ASSERT_TRUE(AddDownload(*session, package, folder(c.name).string(), torrent));
    const Clock::time_point added = Clock::now();
    std::vector<std::string> told;
    while (told.empty() && Clock::now() - added < std::chrono::seconds(31)) {
      told = WatchUntil(*session, torrent, [] { return false; }, 1);
    }
    ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told);
    EXPECT_EQ(told[0], std::string("Nothing is coming in: ") + c.told +
                           "The download goes on when a source answers.");
    EXPECT_FALSE(torrent.status().flags & libtorrent::torrent_flags::paused);

    if (c.status) webSeed->AnswerWith(0);
    else webSeed = std::make_unique<WebSeedServer>(payloads(), kWebSeedPort);
    const Clock::time_point serving = Clock::now();
    told = WatchUntil(*session, torrent, [&] { return IsComplete(torrent.status().state); }, 90);
    EXPECT_TRUE(told.empty()) << testing::PrintToString(told);
    ASSERT_TRUE(IsComplete(torrent.status().state));
    EXPECT_LT(Clock::now() - serving, std::chrono::seconds(62)) << "tried at least once a minute";
    EXPECT_TRUE(ReadFile(folder(c.name) / c.name) == ReadFile(payloads() / c.name)) << "payload differs";
  }
}

// Servers that answer, but not as a web seed must: each is named, once,
// within 30 s of the start (a trickle once it has been one for 30 s), and
// the download goes on.
TEST_F(DownloadTest, AWebSeedThatMisbehavesIsNamed) {
  using Clock = std::chrono::steady_clock;
  using Answering = WebSeedServer::Answering;
  const struct {
    const char* name;
    std::function<void(WebSeedServer&)> misbehave;
    int withinSeconds;
    const char* told;
    const char* scheme = "http";
  } cases[] = {
      {"never-shakes-hands.bin", [](WebSeedServer& server) { server.Answer(Answering::kNothing); }, 30,
       "Nothing is coming in: https://127.0.0.1:8081/: the server took the connection but did not finish the secure "
       "handshake. The download goes on when a source answers.",
       "https"},
      {"encoded.bin", [](WebSeedServer& server) { server.Answer(Answering::kEncoded); }, 30,
       "Nothing is coming in: http://127.0.0.1:8081/: the server sends the file encoded (Content-Encoding: gzip), "
       "not as it is. The download goes on when a source answers."},
      {"other-range.bin", [](WebSeedServer& server) { server.Answer(Answering::kOtherRange); }, 30,
       "Nothing is coming in: http://127.0.0.1:8081/: the server answers with another range than the one asked "
       "for (bytes 1-1024 for 0-1023). The download goes on when a source answers."},
      {"page.bin", [](WebSeedServer& server) { server.Answer(Answering::kPage); }, 30,
       "Nothing is coming in: http://127.0.0.1:8081/: the server answers with a web page, not the file. "
       "The download goes on when a source answers."},
      // More than the 4 MiB a request asks for at most.
      {"ignores-range.bin", [](WebSeedServer& server) { server.IgnoreRange(); }, 30,
       "Nothing is coming in: http://127.0.0.1:8081/: does not answer range requests. "
       "The download goes on when a source answers."},
      {"ends-early.bin", [](WebSeedServer& server) { server.EndAnswersAfter(20000); }, 30,
       "Little is coming in: http://127.0.0.1:8081/: the connection closed before the answer ended, again and "
       "again. The download goes on with what comes in."},
      {"shorter.bin", [](WebSeedServer& server) { server.AnswerWith(416); }, 30,
       "Nothing is coming in: http://127.0.0.1:8081/shorter.bin: 416 Range Not Satisfiable: the server's file is "
       "shorter than the package's. The download goes on when a source answers."},
      {"trickles.bin", [](WebSeedServer& server) { server.Trickle(500); }, 40,
       "The download is slow: under 1 KB/s for 30 s from http://127.0.0.1:8081/. It goes on."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    libtorrent::entry package = Package(c.name, 16 << 20, true, c.scheme);
    WebSeedServer webSeed(payloads(), kWebSeedPort);
    c.misbehave(webSeed);
    std::unique_ptr<libtorrent::session> session = Start();
    libtorrent::torrent_handle torrent;
    ASSERT_TRUE(AddDownload(*session, package, folder(c.name).string(), torrent));
    const Clock::time_point added = Clock::now();
    std::vector<std::string> told;
    while (told.empty() && Clock::now() - added < std::chrono::seconds(c.withinSeconds)) {
      told = WatchUntil(*session, torrent, [] { return false; }, 1);
    }
    told.resize(std::min<std::size_t>(told.size(), 1));
    for (int second = 0; second < 3; ++second) {
      std::vector<std::string> more = WatchUntil(*session, torrent, [] { return false; }, 1);
      told.insert(told.end(), more.begin(), more.end());
    }
    EXPECT_EQ(told.size(), 1u) << testing::PrintToString(told);
    if (!told.empty()) {
      EXPECT_EQ(told[0], c.told);
    }
    EXPECT_FALSE(torrent.status().flags & libtorrent::torrent_flags::paused);
    session.reset();
  }

  // A payload that one request takes whole comes from a server that ignores Range.
  libtorrent::entry package = Package("whole.bin", 4 << 20, true);
  WebSeedServer webSeed(payloads(), kWebSeedPort);
  webSeed.IgnoreRange();
  std::unique_ptr<libtorrent::session> session = Start();
  libtorrent::torrent_handle torrent;
  ASSERT_TRUE(AddDownload(*session, package, folder("whole").string(), torrent));
  const std::vector<std::string> told =
      WatchUntil(*session, torrent, [&] { return IsComplete(torrent.status().state); });
  EXPECT_TRUE(told.empty()) << testing::PrintToString(told);
  EXPECT_TRUE(ReadFile(folder("whole") / "whole.bin") == ReadFile(payloads() / "whole.bin")) << "payload differs";
}

TEST_F(DownloadTest, UnusableResumeFilesAreDeletedAndTheDownloadAdded) {
  std::unique_ptr<libtorrent::session> session = Start();
  libtorrent::add_torrent_params foreign;
  foreign.info_hashes.v1 = libtorrent::sha1_hash("another torrent.....");
  const std::vector<char> foreignData = libtorrent::write_resume_data_buf(foreign);
  const struct {
    const char* name;
    std::string contents;
  } cases[] = {
      {"empty.bin", ""},
      {"garbage.bin", "this is no bencoding"},
      {"list.bin", "l4:spame"},
      {"foreign.bin", std::string(foreignData.begin(), foreignData.end())},
  };
  std::filesystem::create_directories(scratch_.path() / "Quillow");
  for (const auto& c : cases) {
    libtorrent::entry package = Package(c.name, 20000, false);
    std::ofstream(resumeFile(c.name), std::ios::binary) << c.contents;
    libtorrent::torrent_handle torrent;
    EXPECT_TRUE(AddDownload(*session, package, folder("into").string(), torrent)) << c.name;
    EXPECT_TRUE(torrent.is_valid()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(resumeFile(c.name))) << c.name;
  }
}

TEST_F(DownloadTest, AResumeFolderThatCannotBeMadeFailsTheAdd) {
  std::ofstream(scratch_.path() / "not-a-folder") << "x";
  setenv("XDG_DATA_HOME", (scratch_.path() / "not-a-folder").c_str(), 1);
  std::unique_ptr<libtorrent::session> session = Start();
  libtorrent::torrent_handle torrent;
  EXPECT_FALSE(AddDownload(*session, Package("demo.bin", 20000, false), folder("into").string(),
                           torrent));
  EXPECT_FALSE(torrent.is_valid());
}

// Each failed save is told in a box (here printed by the terminal's
// presenter), and the shutdown goes on.
TEST_F(DownloadTest, SavingWithoutAFolderOrADownloadEnds) {
  setenv("QUILLOW_UI", "terminal", 1);
  std::unique_ptr<libtorrent::session> session = Start();
  g_session = session.get();
  SaveResumeData(libtorrent::torrent_handle());  // the engine knows no such download
  g_torrentName = "demo.bin";
  libtorrent::torrent_handle torrent;
  ASSERT_TRUE(AddDownload(*session, Package("demo.bin", 20000, false), folder("into").string(),
                          torrent));
  std::filesystem::remove_all(scratch_.path() / "Quillow");
  std::ofstream(scratch_.path() / "not-a-folder") << "x";
  setenv("XDG_DATA_HOME", (scratch_.path() / "not-a-folder").c_str(), 1);
  SaveResumeData(torrent);  // the folder is gone and cannot be made again
  session.reset();
  g_session = nullptr;
}

// The engine names such a download after "name.utf-8"; the resume file is
// written and read under "name" all the same.
TEST_F(DownloadTest, APackageWithAnotherUtf8NameFindsItsResumeFile) {
  libtorrent::entry package = Package("plain.bin", 200000, false);
  package["info"]["name.utf-8"] = "fancy.bin";
  std::filesystem::copy_file(payloads() / "plain.bin", folder("into") / "fancy.bin");
  g_torrentName = "plain.bin";

  std::unique_ptr<libtorrent::session> session = Start();
  g_session = session.get();
  libtorrent::torrent_handle torrent;
  ASSERT_TRUE(AddDownload(*session, package, folder("into").string(), torrent));
  ASSERT_TRUE(WaitForCompletion(torrent));
  EXPECT_EQ(torrent.status().name, "fancy.bin");
  SaveResumeData(torrent);
  session.reset();
  ASSERT_TRUE(std::filesystem::exists(resumeFile("plain.bin")));
  EXPECT_FALSE(std::filesystem::exists(resumeFile("fancy.bin")));

  // Taken again: a changed byte goes unnoticed only when the resume data is used.
  FlipByteKeepingTime(folder("into") / "fancy.bin", 1000);
  session = Start();
  g_session = session.get();
  ASSERT_TRUE(AddDownload(*session, package, folder("into").string(), torrent));
  ASSERT_TRUE(WaitForCompletion(torrent, 10));
  EXPECT_EQ(torrent.status().state, State::seeding);
  session.reset();
  g_session = nullptr;
}

// A file edited since the resume data was saved is checked, not trusted: the
// download is not complete, though the file has its size.
TEST_F(DownloadTest, AFileEditedBetweenRunsIsCheckedNotTrusted) {
  const std::string name = "edited.bin";
  libtorrent::entry package = Package(name, 200000, false);
  std::filesystem::copy_file(payloads() / name, folder("into") / name);
  g_torrentName = name;
  std::unique_ptr<libtorrent::session> session = Start();
  g_session = session.get();
  libtorrent::torrent_handle torrent;
  ASSERT_TRUE(AddDownload(*session, package, folder("into").string(), torrent));
  ASSERT_TRUE(WaitForCompletion(torrent));
  SaveResumeData(torrent);
  session.reset();

  FlipByte(folder("into") / name, 70000);
  session = Start();
  g_session = session.get();
  ASSERT_TRUE(AddDownload(*session, package, folder("into").string(), torrent));
  for (int tick = 0; tick < 100 && torrent.status().state != State::downloading; ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  libtorrent::torrent_status status = torrent.status();
  EXPECT_EQ(status.state, State::downloading);
  EXPECT_EQ(status.num_pieces, status.pieces.size() - 1) << "the edited piece is missing";
  EXPECT_LT(GetProgressPercent(torrent), 100);
  session.reset();
  g_session = nullptr;
}

// Another program writes into a download's file, or cuts it short, while
// it seeds with no peer to read it: within seconds the download stops with
// the reason, and the next run checks the file and fetches only what is wrong.
TEST_F(DownloadTest, AFileChangedWhileSeedingStopsTheDownloadAndIsFetchedAgainAfterARestart) {
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> act;
    std::int64_t wrong;  // bytes
  } cases[] = {
      {"overwritten.bin",
       [](const std::filesystem::path& file) {
         std::fstream other(file, std::ios::in | std::ios::out | std::ios::binary);
         other.seekp(1 << 20);
         other << std::string(1 << 20, 'x');
       },
       1 << 20},
      {"cut-short.bin", [](const std::filesystem::path& file) { std::filesystem::resize_file(file, 1 << 20); },
       2 << 20},
  };
  for (const auto& c : cases) {
    libtorrent::entry package = Package(c.name, 3 << 20, true);
    const std::filesystem::path file = folder("into") / c.name;
    std::filesystem::copy_file(payloads() / c.name, file);
    g_torrentName = c.name;
    std::unique_ptr<libtorrent::session> session = Start();
    g_session = session.get();
    libtorrent::torrent_handle torrent;
    ASSERT_TRUE(AddDownload(*session, package, folder("into").string(), torrent)) << c.name;
    ASSERT_TRUE(WaitForCompletion(torrent)) << c.name;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a time of its own
    c.act(file);
    std::vector<std::string> told = WatchUntil(*session, torrent, [] { return false; }, 10);
    ASSERT_EQ(told.size(), 1u) << c.name << ": " << testing::PrintToString(told);
    EXPECT_EQ(told[0], "Download stopped: the file was changed by another program (" + file.string() + ")");
    EXPECT_TRUE(torrent.status().flags & libtorrent::torrent_flags::paused) << c.name;
    SaveResumeData(torrent);
    session.reset();

    WebSeedServer webSeed(payloads(), kWebSeedPort);
    session = Start();
    g_session = session.get();
    ASSERT_TRUE(AddDownload(*session, package, folder("into").string(), torrent)) << c.name;
    ASSERT_TRUE(WaitForCompletion(torrent)) << c.name;
    const libtorrent::torrent_status status = torrent.status();
    EXPECT_GE(status.total_payload_download, c.wrong) << c.name;
    EXPECT_LT(status.total_payload_download, c.wrong + (1 << 20)) << c.name << ": what is wrong only";
    EXPECT_TRUE(ReadFile(file) == ReadFile(payloads() / c.name)) << c.name << ": payload differs";
    session.reset();
  }
  g_session = nullptr;
}

// Another program writes over a part already downloaded while the download
// runs. The back end, writing into the file, can only tell that it did not
// shrink; so before the download is shown complete every piece is checked
// against the file: the overwritten ones are fetched again, and the user is
// told why.
TEST_F(DownloadTest, AFileOverwrittenWhileDownloadingIsFetchedAgainBeforeItIsShownComplete) {
  const std::string name = "overwritten.bin";
  libtorrent::entry package = Package(name, 1 << 20, true);
  const std::filesystem::path file = folder("into") / name;
  // The whole file is asked for in one answer, whose last piece is bad: the
  // engine drops the web seed, which is added again 2 s later.
  WebSeedServer webSeed(payloads(), kWebSeedPort);
  webSeed.CorruptByte(15 * 65536 + 100, 1);
  std::unique_ptr<libtorrent::session> session = Start();
  libtorrent::torrent_handle torrent;
  ASSERT_TRUE(AddDownload(*session, package, folder("into").string(), torrent));
  SetWebSeedRequestBytes(*session, kRequestBytes);
  EXPECT_TRUE(WatchUntil(*session, torrent, [&] { return torrent.status().num_pieces >= 15; }).empty());
  ASSERT_EQ(torrent.status().num_pieces, 15);
  {
    std::fstream other(file, std::ios::in | std::ios::out | std::ios::binary);
    other.seekp(3 * 65536);
    other << std::string(2 * 65536, 'x');
  }
  bool shown = false;
  std::vector<std::string> told = WatchToCompletion(*session, torrent, shown);
  EXPECT_TRUE(shown);
  ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told);
  EXPECT_EQ(told[0], "Download not complete: the file was changed by another program (" +
                         file.string() + "). What it changed is fetched again.");
  EXPECT_TRUE(ReadFile(file) == ReadFile(payloads() / name)) << "payload differs";
}

// Another program takes the download's file away, or cuts it short, while a
// piece is still to come: the piece is not counted, the download stops with
// the reason and is never complete; the next run fetches what is missing.
TEST_F(DownloadTest, AFileTakenAwayWhileDownloadingStopsTheDownload) {
  const std::string name = "taken.bin";
  libtorrent::entry package = Package(name, 1 << 20, true);
  g_torrentName = name;
  const std::filesystem::path into = scratch_.path() / "into";
  const std::filesystem::path file = into / name;
  const int kPiece = 65536;
  const struct {
    const char* what;
    std::function<void()> act;
    const char* reason;
  } cases[] = {
      {"folder removed", [&] { std::filesystem::remove_all(into); },
       "the file was removed or replaced by another program"},
      {"folder moved", [&] { std::filesystem::rename(into, scratch_.path() / "moved"); },
       "the file was removed or replaced by another program"},
      {"file cut short", [&] { std::filesystem::resize_file(file, 5 * kPiece); },
       "the file was changed by another program"},
  };
  for (const auto& c : cases) {
    // All but piece 5 is there; the web seed starts once the file is taken away.
    std::string bytes = ReadFile(payloads() / name);
    std::fill(bytes.begin() + 5 * kPiece, bytes.begin() + 6 * kPiece, '\0');
    std::filesystem::create_directories(into);
    std::ofstream(file, std::ios::binary) << bytes;
    std::unique_ptr<libtorrent::session> session = Start();
    g_session = session.get();
    libtorrent::settings_pack retry;
    retry.set_int(libtorrent::settings_pack::urlseed_wait_retry, 1);
    session->apply_settings(retry);
    libtorrent::torrent_handle torrent;
    ASSERT_TRUE(AddDownload(*session, package, into.string(), torrent)) << c.what;
    for (int tick = 0; tick < 100 && torrent.status().num_pieces < 15; ++tick) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(torrent.status().num_pieces, 15) << c.what;
    c.act();
    std::vector<libtorrent::alert*> refused;  // the web seed was not there yet
    session->pop_alerts(&refused);
    auto webSeed = std::make_unique<WebSeedServer>(payloads(), kWebSeedPort);
    std::vector<std::string> told =
        WatchUntil(*session, torrent, [&] { return IsComplete(torrent.status().state); });
    ASSERT_FALSE(told.empty()) << c.what << ": " << torrent.status().state;
    EXPECT_EQ(told.back(), "Download stopped: " + std::string(c.reason) + " (" + file.string() + ")")
        << c.what;
    EXPECT_FALSE(IsComplete(torrent.status().state)) << c.what;
    SaveResumeData(torrent);
    session.reset();

    std::filesystem::create_directories(into);
    session = Start();
    g_session = session.get();
    ASSERT_TRUE(AddDownload(*session, package, into.string(), torrent)) << c.what;
    EXPECT_TRUE(WaitForCompletion(torrent)) << c.what;
    EXPECT_TRUE(ReadFile(file) == ReadFile(payloads() / name)) << c.what << ": payload differs";
    session.reset();
    webSeed.reset();
    std::filesystem::remove_all(into);
    std::filesystem::remove_all(scratch_.path() / "moved");
  }
  g_session = nullptr;
}

// Resume data claims only what is on the disk: the data written into the
// payload is synced before the resume file that counts its pieces replaces
// the old one. Here the download stops short of complete (the web seed's
// last piece is always bad), so only the save can have synced it. The engine
// drops the seed on the bad piece, so the whole file is asked for in one
// answer, as it is once a silent tracker is given up on: every other piece
// comes before the bad one.
TEST_F(DownloadTest, TheResumeFileReplacesTheOldOneOnlyOnceThePayloadIsSynced) {
  const std::string name = "synced.bin";
  libtorrent::entry package = Package(name, 1 << 20, true);
  g_torrentName = name;
  WebSeedServer webSeed(payloads(), kWebSeedPort);
  webSeed.CorruptByte(15 * 65536 + 100, 1000);
  std::unique_ptr<libtorrent::session> session = Start();
  g_session = session.get();
  libtorrent::torrent_handle torrent;
  StartFileTrace();
  ASSERT_TRUE(AddDownload(*session, package, folder("into").string(), torrent));
  SetWebSeedRequestBytes(*session, kRequestBytes);
  for (int tick = 0; tick < 300 && torrent.status().num_pieces < 15; ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(torrent.status().num_pieces, 15);
  SaveResumeData(torrent);
  std::vector<FileCall> trace = StopFileTrace();
  session.reset();
  g_session = nullptr;

  auto last = [&](const std::string& call, const std::filesystem::path& path) {
    for (int i = static_cast<int>(trace.size()) - 1; i >= 0; --i) {
      if (trace[i].call == call && trace[i].path == path.string()) return i;
    }
    return -1;
  };
  const std::filesystem::path payload = folder("into") / name;
  ASSERT_GE(last("pwrite", payload), 0);
  EXPECT_GT(last("fdatasync", payload), last("pwrite", payload)) << "synced after its last write";
  EXPECT_GT(last("rename", resumeFile(name)), last("fdatasync", payload))
      << "the resume file replaced after the sync";
  const std::string saved = ReadFile(resumeFile(name));
  EXPECT_EQ(libtorrent::read_resume_data(saved).have_pieces.count(), 15);
}

// Names up to the longest a file may have (255 bytes; 83 CJK characters are
// 249) download, save resume data and resume from it, under the POSIX locale
// too (a new account has no LANG).
TEST_F(DownloadTest, LongNamesDownloadAndResume) {
  setenv("LANG", "C", 1);
  for (std::size_t bytes : {245, 249, 255}) {
    std::string name;
    while (name.size() + 3 <= bytes) name += "\xe5\x90\x8d";
    name += std::string(bytes - name.size(), 'x');
    libtorrent::entry package = Package(name, 100000, false);
    // The engine cuts a file's name to fit the file system; the torrent keeps it.
    const std::string into = folder(("into" + std::to_string(bytes)).c_str()).string();
    const std::filesystem::path file = std::filesystem::path(into) / StoredName(package);
    std::filesystem::copy_file(payloads() / name, file);
    g_torrentName = name;
    std::unique_ptr<libtorrent::session> session = Start();
    g_session = session.get();
    libtorrent::torrent_handle torrent;
    ASSERT_TRUE(AddDownload(*session, package, into, torrent)) << bytes;
    ASSERT_TRUE(WaitForCompletion(torrent));
    SaveResumeData(torrent);
    session.reset();

    // Taken again: a changed byte goes unnoticed only when the resume data is used.
    FlipByteKeepingTime(file, 1000);
    session = Start();
    g_session = session.get();
    ASSERT_TRUE(AddDownload(*session, package, into, torrent)) << bytes;
    EXPECT_TRUE(WaitForCompletion(torrent, 10)) << bytes << ": the resume data was not used";
    session.reset();
  }
  g_session = nullptr;
}

// A libtorrent peer on 127.0.0.1 that seeds the payload; the program's
// session finds it through the tracker and downloads over TCP.
TEST_F(DownloadTest, FromASeedingPeerOverTcp) {
  Tracker tracker(kTrackerPort);
  const std::string name = "peer.bin";
  libtorrent::entry package = Package(name, 3 << 20, false);

  libtorrent::session seeder(LoopbackSeederSettings());
  libtorrent::torrent_handle seed;
  ASSERT_TRUE(AddDownload(seeder, package, payloads().string(), seed));
  ASSERT_TRUE(WaitForCompletion(seed));
  for (int tick = 0; tick < 100 && tracker.PeerIds().empty(); ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(tracker.PeerIds().size(), 1u) << "the seeder announced itself";

  std::unique_ptr<libtorrent::session> session = Start();
  libtorrent::settings_pack watch;
  watch.set_int(libtorrent::settings_pack::alert_mask, libtorrent::alert_category::connect);
  session->apply_settings(watch);
  libtorrent::torrent_handle torrent;
  ASSERT_TRUE(AddDownload(*session, package, folder("into").string(), torrent));
  ASSERT_TRUE(WaitForCompletion(torrent));
  EXPECT_TRUE(ReadFile(folder("into") / name) == ReadFile(payloads() / name)) << "payload differs";

  std::vector<libtorrent::alert*> alerts;
  session->pop_alerts(&alerts);
  int connections = 0;
  for (libtorrent::alert* alert : alerts) {
    if (auto* connect = libtorrent::alert_cast<libtorrent::peer_connect_alert>(alert)) {
      ++connections;
      EXPECT_EQ(connect->socket_type, libtorrent::socket_type_t::tcp);
    }
  }
  EXPECT_GT(connections, 0);
}

}  // namespace
