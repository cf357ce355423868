#include "download_watch.h"

#include <algorithm>

namespace {

const std::chrono::seconds kFirstWebSeedWait{2};

}  // namespace

bool CountWebSeedFailure(DownloadWatch& watch, const WebSeedFailure& failure, int piecesHave,
                         WatchClock::time_point now) {
  if (piecesHave > watch.piecesAtLastFailure) watch.failuresInARow = 0;
  watch.piecesAtLastFailure = piecesHave;
  ++watch.failuresInARow;
  if (failure.dropped) {
    const int doublings = std::min(watch.failuresInARow, kWebSeedFailuresToStop) - 1;
    watch.retries[failure.url] = now + kFirstWebSeedWait * (1 << doublings);
  }
  return watch.failuresInARow >= kWebSeedFailuresToStop;
}

std::vector<std::string> TakeDueWebSeeds(DownloadWatch& watch, WatchClock::time_point now) {
  std::vector<std::string> due;
  for (auto retry = watch.retries.begin(); retry != watch.retries.end();) {
    if (retry->second > now) {
      ++retry;
      continue;
    }
    due.push_back(retry->first);
    retry = watch.retries.erase(retry);
  }
  return due;
}

std::string HttpsUrlOnPort(const std::vector<std::string>& urls, int port) {
  const std::string scheme = "https://";
  for (const std::string& url : urls) {
    if (url.compare(0, scheme.size(), scheme) != 0) continue;
    const std::string authority = url.substr(scheme.size(), url.find_first_of("/?#", scheme.size()) - scheme.size());
    const size_t colon = authority.rfind(':');
    const bool named = colon != std::string::npos && authority.find(']', colon) == std::string::npos;
    const std::string digits = named ? authority.substr(colon + 1) : "443";
    if (digits == std::to_string(port)) return url;
  }
  return {};
}

std::string StoppedText(const std::string& reason, const std::string& where) {
  return "Download stopped: " + reason + (where.empty() ? "" : " (" + where + ")");
}
