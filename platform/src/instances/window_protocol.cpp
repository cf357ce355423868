/*
 * Carries window requests between processes over Unix packet sockets, one request and one 64-bit
 * reply to a connection. AskPeer encodes, sends and waits; at the other end the thread started by
 * ServeWindowRequests accepts a connection, and AnswerConnection checks the caller, decodes the
 * packet and calls the handler. The socket keeps packet boundaries, so no length is sent. Numbers
 * travel in native byte order, both ends being on one machine. EncodeRequest and DecodeRequest
 * must agree on the layout.
 */
#include "instances/window_protocol.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace platform {
namespace {

const size_t kMaxRequest = 16384;
// Three seconds for a send or a receive, so that a silent peer cannot hold up the asker or the
// single listener thread for good.
const timeval kPatience = {3, 0};

template <typename T>
void Append(std::string& bytes, T value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool Take(const std::string& bytes, size_t& at, T& value) {
  // The subtraction cannot wrap: `at` starts at 1 in a packet that is not empty and moves on only
  // past bytes found to be there.
  if (bytes.size() - at < sizeof value) return false;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  at += sizeof value;
  return true;
}

std::optional<sockaddr_un> AddressOf(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating NUL must fit too: with Linux's 108-byte sun_path, 107 characters pass and 108
  // do not.
  if (socketPath.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  return address;
}

int PacketSocket() { return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0); }

void SetPatience(int fd) {
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kPatience, sizeof kPatience);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kPatience, sizeof kPatience);
}

// The directory is private to the user, but a socket may still be reached
// through a descriptor passed on: ask the kernel who is calling.
bool IsSameUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid();
}

void AnswerConnection(int fd, const std::function<uint64_t(const WindowRequest&)>& answer) {
  SetPatience(fd);
  if (!IsSameUser(fd)) return;
  std::string bytes(kMaxRequest, '\0');
  // With MSG_TRUNC recv returns the packet's real length even when the buffer is smaller, so an
  // oversized request is dropped below instead of being decoded cut short.
  ssize_t length = recv(fd, bytes.data(), bytes.size(), MSG_TRUNC);
  if (length <= 0 || static_cast<size_t>(length) > bytes.size()) return;
  bytes.resize(length);
  std::optional<WindowRequest> request = DecodeRequest(bytes);
  if (!request) return;
  uint64_t reply = answer(*request);
  // MSG_NOSIGNAL turns a caller that has already gone into an error here instead of a SIGPIPE.
  send(fd, &reply, sizeof reply, MSG_NOSIGNAL);
}

}  // namespace

std::string EncodeRequest(const WindowRequest& request) {
  std::string bytes(1, request.kind);
  // Class `A` with title `Hi` becomes five bytes: the kind, `A`, a NUL, `Hi`. The first NUL ends
  // the class name, so that name must not contain one; the title runs to the end of the packet.
  if (request.kind == WindowRequest::Find) {
    bytes += request.className;
    bytes += '\0';
    bytes += request.title;
    return bytes;
  }
  Append(bytes, request.window);
  if (request.kind == WindowRequest::Show) Append(bytes, request.showCommand);
  return bytes;
}

std::optional<WindowRequest> DecodeRequest(const std::string& bytes) {
  if (bytes.empty()) return std::nullopt;
  WindowRequest request{};
  request.kind = static_cast<WindowRequest::Kind>(bytes[0]);
  size_t at = 1;
  switch (request.kind) {
    case WindowRequest::Find: {
      size_t separator = bytes.find('\0', at);
      if (separator == std::string::npos) return std::nullopt;
      request.className = bytes.substr(at, separator - at);
      request.title = bytes.substr(separator + 1);
      return request;
    }
    case WindowRequest::Show:
      if (!Take(bytes, at, request.window) || !Take(bytes, at, request.showCommand))
        return std::nullopt;
      break;
    case WindowRequest::Raise:
      if (!Take(bytes, at, request.window)) return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  // Bytes left over mean that the sender used another layout, so the request is refused as a
  // whole.
  if (at != bytes.size()) return std::nullopt;
  return request;
}

std::optional<uint64_t> AskPeer(const std::string& socketPath, const WindowRequest& request) {
  std::optional<sockaddr_un> address = AddressOf(socketPath);
  std::string bytes = EncodeRequest(request);
  if (!address || bytes.size() > kMaxRequest) return std::nullopt;
  int fd = PacketSocket();
  if (fd < 0) return std::nullopt;
  SetPatience(fd);
  uint64_t reply = 0;
  // Each step runs only if the one before succeeded, and the socket is closed either way. A peer
  // that refuses the request closes without replying: recv then returns 0 and the caller gets
  // nothing, which differs from an answered 0.
  bool answered =
      connect(fd, reinterpret_cast<sockaddr*>(&*address), sizeof *address) == 0 &&
      send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()) &&
      recv(fd, &reply, sizeof reply, 0) == sizeof reply;
  close(fd);
  if (!answered) return std::nullopt;
  return reply;
}

bool ServeWindowRequests(const std::string& socketPath,
                         std::function<uint64_t(const WindowRequest&)> answer) {
  std::optional<sockaddr_un> address = AddressOf(socketPath);
  if (!address) return false;
  int listener = PacketSocket();
  if (listener < 0) return false;
  // bind fails with EADDRINUSE while the name exists, even when nobody listens on it.
  unlink(socketPath.c_str());  // a socket left by an earlier process of this id
  if (bind(listener, reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0 ||
      listen(listener, 16) != 0) {
    close(listener);
    return false;
  }
  // The detached thread owns its copy of the handler and has no way to be stopped from outside, so
  // whatever the handler uses must last until the process ends.
  std::thread([listener, answer = std::move(answer)] {
    for (;;) {
      int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Shortages of descriptors or memory can pass, so the loop pauses instead of spinning;
        // other errors end the listener.
        if (errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // until resources free up
        continue;
      }
      // Connections are served one at a time, so this listener does not run the handler
      // concurrently with itself.
      AnswerConnection(fd, answer);
      close(fd);
    }
  }).detach();
  return true;
}

}  // namespace platform
