/*
 * Measures the payload rate between samples at least a second apart and keeps the start of a slow
 * stretch in the caller's SlowWatch. One sample at 1024 bytes per second or more ends the stretch,
 * and a tick with nothing to take starts the watch over. Once told, the watch stays silent.
 */
#include "slow_sources.h"

namespace {

using std::chrono::seconds;

const double kSlowBytesPerSecond = 1024;
const seconds kSlowFor{30};

}  // namespace

std::optional<std::string> SlowSourcesText(SlowWatch& watch, std::int64_t received, bool taking,
                                           const std::vector<std::string>& sources,
                                           std::chrono::steady_clock::time_point now) {
  if (watch.told) return std::nullopt;
  if (!taking || sources.empty() || watch.sampled < 0) {
    watch = {now, taking && !sources.empty() ? received : -1, std::nullopt, 0, false};
    return std::nullopt;
  }
  if (now - watch.sampledAt < seconds(1)) return std::nullopt;
  const double rate = double(received - watch.sampled) / std::chrono::duration<double>(now - watch.sampledAt).count();
  if (rate >= kSlowBytesPerSecond) {
    watch.slowSince.reset();
  } else if (!watch.slowSince) {
    // The low rate was measured since the previous sample, so the stretch's time and byte count
    // both start there.
    watch.slowSince = watch.sampledAt;
    watch.receivedWhenSlow = watch.sampled;
  }
  watch.sampledAt = now;
  watch.sampled = received;
  if (!watch.slowSince || now - *watch.slowSince < kSlowFor || received == watch.receivedWhenSlow) {
    return std::nullopt;
  }
  watch.told = true;
  std::string text = "The download is slow: under 1 KB/s for 30 s from ";
  for (const std::string& source : sources) text += source + ", ";
  // Sources are not empty here, so the text ends in a comma and space to replace.
  text.replace(text.size() - 2, 2, ". ");
  return text + "It goes on.";
}
