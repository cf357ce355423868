// Requests between processes about their top-level windows: one request and
// one answer per connection, over a unix-domain socket of the instance
// directory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

struct WindowRequest {
  enum Kind : char { Find = 'F', Show = 'S', Raise = 'R' } kind;
  std::string className;  // Find
  std::string title;      // Find
  uint64_t window = 0;    // Show, Raise: the id a Find answered
  int32_t showCommand = 0;
};

std::string EncodeRequest(const WindowRequest& request);
std::optional<WindowRequest> DecodeRequest(const std::string& bytes);

// Sends `request` to the process listening at `socketPath` and returns its
// answer (a window id for Find, 1 or 0 for the others). Nothing when the peer
// cannot be reached or does not answer within a few seconds.
std::optional<uint64_t> AskPeer(const std::string& socketPath, const WindowRequest& request);

// Listens at `socketPath` on a thread of its own for the life of the process,
// answering requests of processes of the same user with `answer`. False when
// the socket cannot be made.
bool ServeWindowRequests(const std::string& socketPath,
                         std::function<uint64_t(const WindowRequest&)> answer);

}  // namespace platform
