#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

bool LoopbackOnly() {
  // /proc/net/dev lists the interfaces of this process's network namespace
  // (sysfs may still show the host's).
  std::ifstream devices("/proc/net/dev");
  std::string line;
  // The first two lines of the table are headings.
  std::getline(devices, line);
  std::getline(devices, line);
  int interfaces = 0;
  while (std::getline(devices, line)) {
    std::string name = line.substr(0, line.find(':'));
    // The names are padded on the left to line up in the table.
    name.erase(0, name.find_first_not_of(' '));
    if (name != "lo") return false;
    ++interfaces;
  }
  // A table that cannot be read gives zero interfaces and so false: the answer is true only when
  // lo was seen.
  return interfaces == 1;
}

WebSeed::WebSeed(const std::filesystem::path& folder, int port) {
  std::string address = "127.0.0.1:" + std::to_string(port);
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test killed on its time-out takes its server along
    // With -f the server stays in the foreground, so pid_ is the server itself and the destructor
    // can end it and wait for it.
    execlp("busybox", "busybox", "httpd", "-f", "-p", address.c_str(), "-h", folder.c_str(),
           static_cast<char*>(nullptr));
    // Reached only when busybox cannot be run. _exit skips the exit handlers and buffered output
    // copied from the parent, which notices the failure when its probes run out.
    _exit(127);
  }
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // Ready once it accepts a connection; give up after five seconds.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool up = connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    close(probe);
    if (up) return;
    usleep(50000);
  }
  throw std::runtime_error("busybox httpd did not start");
}

WebSeed::~WebSeed() {
  kill(pid_, SIGTERM);
  // Waiting reaps the child, so no zombie is left and the server has ended when the destructor
  // returns.
  waitpid(pid_, nullptr, 0);
}

namespace {

int ConnectToLoopback(int port) {
  int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(connection, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(connection);
    return -1;
  }
  return connection;
}

}  // namespace

DelayedRelay::DelayedRelay(int port, int target, std::chrono::milliseconds delay)
    : socket_(ListenOnLoopback(port)), target_(target), delay_(delay) {
  thread_ = std::thread([this] {
    pollfd waiting{socket_, POLLIN, 0};
    // A time-out gives 0 and leads to another look at stop_, so a relay nobody connects to can
    // still be destroyed.
    while (!stop_ && poll(&waiting, 1, 50) <= 0) {
    }
    if (stop_) return;
    int client = accept(socket_, nullptr, nullptr);
    // Connected before Relay sleeps: the target sees the connection at once and only the data
    // comes late.
    int server = ConnectToLoopback(target_);
    if (client >= 0 && server >= 0) Relay(client, server);
    // Both ends are closed here, so Relay may return from anywhere without closing them.
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  });
}

DelayedRelay::~DelayedRelay() {
  stop_ = true;
  // A relay still in its delay is waited out, as the sleep does not look at stop_.
  thread_.join();
  close(socket_);
}

void DelayedRelay::Relay(int client, int server) {
  // What the client sends meanwhile waits in the socket's buffer.
  std::this_thread::sleep_for(delay_);
  pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  char buffer[65536];
  while (!stop_) {
    if (poll(ends, 2, 50) <= 0) continue;
    for (int from = 0; from < 2; ++from) {
      // A hang-up or an error is read too: the read then reports it, and the end of either side
      // ends the relay.
      if (!(ends[from].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = read(ends[from].fd, buffer, sizeof buffer);
      if (got <= 0) return;
      // send may take only a part, so the rest is offered again. MSG_NOSIGNAL turns a closed end
      // into an error where SIGPIPE would kill the test.
      for (ssize_t sent = 0; sent < got;) {
        ssize_t wrote = send(ends[1 - from].fd, buffer + sent, got - sent, MSG_NOSIGNAL);
        if (wrote <= 0) return;
        sent += wrote;
      }
    }
  }
}

int ListenOnLoopback(int port) {
  int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  // Lets a later test listen on the same port while closed connections of an earlier one still
  // linger.
  setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listening, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      listen(listening, 16) != 0) {
    close(listening);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  return listening;
}

std::string PercentDecoded(const std::string& text) {
  std::string value;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // An escape needs two characters after the percent sign: %41 becomes A, while a percent sign
    // nearer the end is copied as it is. A plus sign stays a plus sign.
    if (text[at] == '%' && at + 2 < text.size()) {
      value += static_cast<char>(std::stoi(text.substr(at + 1, 2), nullptr, 16));
      at += 2;
    } else {
      value += text[at];
    }
  }
  return value;
}

Tracker::Tracker(int port) : socket_(ListenOnLoopback(port)) {
  thread_ = std::thread([this] { Serve(); });
}

Tracker::~Tracker() {
  stop_ = true;
  thread_.join();
  close(socket_);
}

std::vector<std::string> Tracker::PeerIds() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Peers can fall silent without any announce coming in, so the list is brought up to date here
  // as well.
  ForgetSilentPeers();
  std::vector<std::string> ids;
  for (const Peer& peer : peers_) ids.push_back(peer.id);
  return ids;
}

// Callers hold mutex_. With an interval of 5 seconds, a peer last heard more than 15 seconds ago
// is dropped.
void Tracker::ForgetSilentPeers() {
  std::chrono::steady_clock::time_point heard = std::chrono::steady_clock::now() -
                                                std::chrono::seconds(3 * kAnnounceInterval);
  std::erase_if(peers_, [heard](const Peer& peer) { return peer.announced < heard; });
}

void Tracker::Serve() {
  while (!stop_) {
    pollfd waiting{socket_, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) continue;
    int client = accept(socket_, nullptr, nullptr);
    if (client < 0) continue;
    std::string request;
    char buffer[4096];
    // The request line is all we need; announces are small GET requests.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      pollfd readable{client, POLLIN, 0};
      // Clients are served one at a time, so one that sends nothing may hold up the others for two
      // seconds at most per wait.
      if (poll(&readable, 1, 2000) <= 0) break;
      ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    std::string body = Answer(request);
    std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body;
    send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    close(client);
  }
}

namespace {

// The value of `key` in the query of a request line, percent-decoded.
std::string QueryValue(const std::string& request, const std::string& key) {
  std::string line = request.substr(0, request.find("\r\n"));
  // The leading ? or & keeps a key from matching the end of a longer one: port is not found in
  // "&support=". The two characters around the key are why its size plus 2 is skipped.
  std::size_t at = line.find("?" + key + "=");
  if (at == std::string::npos) at = line.find("&" + key + "=");
  if (at == std::string::npos) return {};
  at += key.size() + 2;
  return PercentDecoded(line.substr(at, line.find_first_of("& ", at) - at));
}

}  // namespace

std::string Tracker::Answer(const std::string& request) {
  std::string id = QueryValue(request, "peer_id");
  std::string port = QueryValue(request, "port");
  auto same = [&id](const Peer& peer) { return peer.id == id; };
  std::lock_guard<std::mutex> lock(mutex_);
  ForgetSilentPeers();
  if (QueryValue(request, "event") == "stopped") {
    // A peer that stops is removed first and still gets the list of the others.
    std::erase_if(peers_, same);
  } else if (!id.empty()) {
    auto known = std::find_if(peers_.begin(), peers_.end(), same);
    // New peers go to the end, which keeps the order of first announces; a known one keeps its
    // place and only its port and time change.
    if (known == peers_.end()) known = peers_.insert(known, {id, 0, {}});
    known->port = port.empty() ? 0 : std::stoi(port);
    known->announced = std::chrono::steady_clock::now();
  }
  std::string compact;
  for (const Peer& peer : peers_) {
    if (same(peer)) continue;
    // The length is given because the address holds zero bytes, at which a plain C string would
    // end.
    compact += std::string("\x7f\x00\x00\x01", 4);
    // The port goes high byte first: 6881 is 0x1ae1, so the bytes are 1a and e1.
    compact += static_cast<char>(peer.port >> 8);
    compact += static_cast<char>(peer.port & 0xff);
  }
  std::string interval = "i" + std::to_string(kAnnounceInterval) + "e";
  // The keys are in sorted order, as bencoding requires. Each peer takes 6 bytes, so two peers
  // give 5:peers12: and then 12 bytes.
  return "d8:interval" + interval + "12:min interval" + interval + "5:peers" +
         std::to_string(compact.size()) + ":" + compact + "e";
}
