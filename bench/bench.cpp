// quillow-bench: the engine's side of bench/run. Every command runs an engine
// session; bench/run starts it in a private network namespace.
//
//   quillow-bench time TORRENT FOLDER [--disk posix|mmap]
//       adds the torrent as the program does and prints the seconds until all
//       data is present: a download, or a full check when FOLDER holds the file
//   quillow-bench seed TORRENT FOLDER READY_FILE
//       a tracker on 127.0.0.1:6969 and a seeding peer on 127.0.0.1:6881 until
//       SIGTERM; READY_FILE appears once the peer seeds and has announced
#include "disk_back_end.h"
#include "download.h"
#include "loopback.h"
#include "package.h"
#include "seeder.h"
#include "session.h"
#include "status.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/mmap_disk_io.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

libtorrent::entry ReadTorrent(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  libtorrent::entry torrent;
  TorrentFacts facts;
  if (!DecodeTorrent(bytes.data(), bytes.size(), torrent) || !ReadTorrentFacts(torrent, facts)) {
    throw std::runtime_error(std::string("not a torrent: ") + path);
  }
  return torrent;
}

libtorrent::session_params Params(const std::string& disk) {
  libtorrent::session_params params = SessionParams();
  if (disk == "mmap") params.disk_io_constructor = libtorrent::mmap_disk_io_constructor;
  if (disk == "posix") params.disk_io_constructor = libtorrent::posix_disk_io_constructor;
  return params;
}

// Whether `alerts` tell of the download finishing and, after that, of a
// tracker's answer (to the "completed" announce the engine then sends).
struct FinishNews {
  bool finished = false;
  bool answered = false;
  void Read(const std::vector<libtorrent::alert*>& alerts,
            const libtorrent::torrent_handle& handle) {
    for (libtorrent::alert* alert : alerts) {
      auto* torrentAlert = dynamic_cast<libtorrent::torrent_alert*>(alert);
      if (!torrentAlert || torrentAlert->handle != handle) continue;
      if (libtorrent::alert_cast<libtorrent::torrent_finished_alert>(alert)) finished = true;
      if (finished && (libtorrent::alert_cast<libtorrent::tracker_reply_alert>(alert) ||
                       libtorrent::alert_cast<libtorrent::tracker_error_alert>(alert))) {
        answered = true;
      }
    }
  }
};

// Adds the torrent and waits (at most ten minutes) until all of it is present.
// Asked at the program's pace, 100 ms, or at once when the engine has news
// (a change of state comes as an alert). A status every 10 ms, each a call
// into the network thread, made 1 GiB from the web seed 0.2 s slower.
//
// A download with a tracker is over once the tracker has answered its
// "completed" (2 s at most): a session ended while that announce is on its
// way sends no "stopped", the tracker keeps this departed peer listed, and
// the next download from the same seeder stalls on it.
double TimeToComplete(libtorrent::session& session, const libtorrent::entry& torrent,
                      const std::string& folder) {
  Clock::time_point start = Clock::now();
  libtorrent::torrent_handle handle;
  if (!AddDownload(session, torrent, folder, handle)) throw std::runtime_error("cannot add");
  std::vector<libtorrent::alert*> alerts;
  FinishNews news;
  auto awaitNews = [&] {  // 100 ms at most
    session.wait_for_alert(std::chrono::milliseconds(100));
    session.pop_alerts(&alerts);
    news.Read(alerts, handle);
  };
  // Bounded by the clock: a busy engine has news far more often than 100 ms.
  Clock::time_point giveUp = start + std::chrono::minutes(10);
  while (!IsComplete(handle.status().state) && Clock::now() < giveUp) awaitNews();
  if (!IsComplete(handle.status().state)) throw std::runtime_error("did not complete");
  Clock::time_point done = Clock::now();
  bool tracked = !handle.trackers().empty();
  while (tracked && !news.answered && Clock::now() < done + std::chrono::seconds(2)) awaitNews();
  return std::chrono::duration<double>(done - start).count();
}

int Seed(const libtorrent::entry& torrent, const std::string& folder, const char* readyFile) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  Tracker tracker(6969);
  libtorrent::session_params params(LoopbackSeederSettings());
  params.disk_io_constructor = MakeDiskBackEnd;
  libtorrent::session seeder(std::move(params));
  TimeToComplete(seeder, torrent, folder);
  for (int tick = 0; tick < 1000 && tracker.PeerIds().empty(); ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ofstream(readyFile) << "ready\n";
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: quillow-bench time|seed TORRENT FOLDER [--disk posix|mmap | READY_FILE]\n",
               stderr);
    return 2;
  }
  try {
    if (!LoopbackOnly()) throw std::runtime_error("run inside a private network namespace");
    std::string command = argv[1];
    libtorrent::entry torrent = ReadTorrent(argv[2]);
    std::string folder = argv[3];
    if (command == "seed") return Seed(torrent, folder, argc > 4 ? argv[4] : "ready");
    if (command != "time") throw std::runtime_error("unknown command " + command);
    std::string disk = argc > 5 && std::string(argv[4]) == "--disk" ? argv[5] : "";
    libtorrent::session session(Params(disk));
    std::printf("%.2f\n", TimeToComplete(session, torrent, folder));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quillow-bench: %s\n", error.what());
    return 1;
  }
}
