// Fixtures for tests that run the engine: a scratch folder, a web seed and a
// tracker on 127.0.0.1. Such tests run in a private network namespace with
// only loopback (see LoopbackOnly).
#pragma once

#include "scratch_folder.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

// True when the process sees no network interface but "lo": nothing a test
// starts can reach another machine.
bool LoopbackOnly();

// busybox httpd serving `folder` on 127.0.0.1:`port`; it answers Range requests.
class WebSeed {
 public:
  WebSeed(const std::filesystem::path& folder, int port);
  ~WebSeed();

 private:
  pid_t pid_ = -1;
};

// A minimal HTTP tracker on 127.0.0.1:`port` (path /announce). It answers
// each peer with the others that are still there: a peer, known by its id, is
// forgotten on its "stopped" announce and when it has not announced for three
// intervals. Every peer is on 127.0.0.1, and a libtorrent peer keeps one entry
// per address by default, so a departed peer left in the answer would hide a
// live one. Peers are told to announce every kAnnounceInterval: a libtorrent
// peer meant to stay listed needs `min_announce_interval` no longer than that.
class Tracker {
 public:
  static constexpr int kAnnounceInterval = 5;  // seconds

  explicit Tracker(int port);
  ~Tracker();
  std::vector<std::string> PeerIds();  // in the order of their first announce

 private:
  struct Peer {
    std::string id;
    int port;
    std::chrono::steady_clock::time_point announced;
  };
  void Serve();
  std::string Answer(const std::string& request);
  void ForgetSilentPeers();

  int socket_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Peer> peers_;
  std::thread thread_;
};

// Relays one TCP connection from 127.0.0.1:`port` to 127.0.0.1:`target`. The
// target sees the connection at once, and what the client sends only after
// `delay`: a peer whose handshake comes late.
class DelayedRelay {
 public:
  DelayedRelay(int port, int target, std::chrono::milliseconds delay);
  ~DelayedRelay();

 private:
  void Relay(int client, int server);

  int socket_ = -1;
  int target_;
  std::chrono::milliseconds delay_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A listening TCP socket on 127.0.0.1:`port`; throws when it cannot be had.
int ListenOnLoopback(int port);

// "%xx" escapes replaced by their bytes.
std::string PercentDecoded(const std::string& text);
