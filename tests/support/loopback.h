// Fixtures for tests that run the engine: a scratch folder, a web seed and a
// tracker on 127.0.0.1. Such tests run in a private network namespace with
// only loopback (see LoopbackOnly).
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

// True when the process sees no network interface but "lo": nothing a test
// starts can reach another machine.
bool LoopbackOnly();

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// busybox httpd serving `folder` on 127.0.0.1:`port`; it answers Range requests.
class WebSeed {
 public:
  WebSeed(const std::filesystem::path& folder, int port);
  ~WebSeed();

 private:
  pid_t pid_ = -1;
};

// A minimal HTTP tracker on 127.0.0.1:`port` (path /announce). It remembers
// every announce and answers each peer with the others it has seen.
class Tracker {
 public:
  explicit Tracker(int port);
  ~Tracker();
  std::vector<std::string> PeerIds();  // in the order of their first announce

 private:
  struct Peer {
    std::string id;
    int port;
  };
  void Serve();
  std::string Answer(const std::string& request);

  int socket_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Peer> peers_;
  std::thread thread_;
};

// A listening TCP socket on 127.0.0.1:`port`; throws when it cannot be had.
int ListenOnLoopback(int port);

// "%xx" escapes replaced by their bytes.
std::string PercentDecoded(const std::string& text);

// Reads a whole file.
std::string ReadFile(const std::filesystem::path& path);
