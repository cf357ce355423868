// A download that takes its data at a trickle. Sources that fail are named
// by the download watch; one that keeps answering, but with under 1 KB/s,
// fails nothing the engine reports, and the user sees only a rate near zero.
// So it is said once that the download is slow, and from where.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SlowWatch {
  std::chrono::steady_clock::time_point sampledAt;
  std::int64_t sampled = -1;  // payload received at the last sample; -1 none
  std::optional<std::chrono::steady_clock::time_point> slowSince;
  std::int64_t receivedWhenSlow = 0;  // payload received when it became slow
  bool told = false;
};

// Called on every tick with the payload received so far, whether the
// download has data to take from `sources` (the web seeds in use), and the
// time; looks once a second. Answers, once, what to tell when each second
// for 30 s brought under 1 KB but something came in: nothing at all is
// the sources' failure, told by the download watch.
std::optional<std::string> SlowSourcesText(SlowWatch& watch, std::int64_t received, bool taking,
                                           const std::vector<std::string>& sources,
                                           std::chrono::steady_clock::time_point now);
