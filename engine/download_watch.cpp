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

std::string StoppedText(const std::string& reason, const std::string& where) {
  return "Download stopped: " + reason + (where.empty() ? "" : " (" + where + ")");
}
