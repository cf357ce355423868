/*
 * Turns one StatusFields record into the status line and the percentage, and compares it with the
 * previous tick's to fill in rates and to judge whether ticks may stop. No state is kept here: the
 * caller holds the earlier record. Rates have to be filled in before the line is formatted or
 * IsSettled is asked, since both read them.
 */
#include "status.h"

#include <charconv>

namespace {

using State = libtorrent::torrent_status::state_t;

// One decimal, always with a point whatever the process locale says.
std::string Fixed1(double value) {
  char text[64];
  // to_chars writes no terminating zero, so the string is built up to the returned end.
  auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1).ptr;
  return std::string(text, end);
}

}  // namespace

bool IsComplete(State state) {
  return state == State::finished || state == State::seeding;
}

const char* StatusWord(const StatusFields& status) {
  if (status.paused) return "Paused";
  switch (status.state) {
    case State::checking_files:
    case State::checking_resume_data:
      return "Checking files";
    case State::downloading:
      if (status.awaitingTracker && status.downloadRate == 0) return "Connecting";
      return "Downloading";
    case State::downloading_metadata:
      return "Downloading";
    case State::seeding:
      return "Seeding";
    default:
      return "Unkown";
  }
}

std::string FormatStatusText(const StatusFields& status) {
  // The line was formatted into a buffer of 70 characters, zero included.
  const std::size_t kLongestLine = 69;
  std::string line = std::string(StatusWord(status)) + " - " +
                     Fixed1(status.totalDone / 1048576.0) + " MB / " +
                     Fixed1(status.totalSize / 1048576.0) + " MB (D: " +
                     Fixed1(status.downloadRate / 1024.0) + " KB/s U: " +
                     Fixed1(status.uploadRate / 1024.0) + " KB/s)";
  if (line.size() > kLongestLine) line.resize(kLongestLine);
  return line;
}

void FillMissingRates(const StatusFields& before, double seconds, StatusFields& now) {
  if (seconds <= 0) return;
  // A rate the engine gave is kept, and a counter that fell back yields none. 5120 more bytes in
  // 0.1 s give 51200 bytes per second, shown as 50.0 KB/s.
  if (now.downloadRate == 0 && now.downloaded > before.downloaded) {
    now.downloadRate = (now.downloaded - before.downloaded) / seconds;
  }
  if (now.uploadRate == 0 && now.uploaded > before.uploaded) {
    now.uploadRate = (now.uploaded - before.uploaded) / seconds;
  }
}

bool IsSettled(const StatusFields& before, const StatusFields& now) {
  return (IsComplete(now.state) || now.paused) && now.connections == 0 &&
         now.connectCandidates == 0 && now.downloadRate == 0 && now.uploadRate == 0 &&
         now == before;
}

bool TicksOnNews(const std::optional<StatusFields>& last, bool ticksStopped) {
  // The test for an empty record has to come before those that read it.
  return ticksStopped || !last || last->state == State::checking_files ||
         last->state == State::checking_resume_data || last->awaitingTracker;
}

int ProgressPercent(const StatusFields& status) {
  // Adding 0.5 before the cast rounds to the nearest: 0.994 gives 99, while 0.996 gives 100.
  int percent = static_cast<int>(status.progress * 100.0 + 0.5);
  // A rounded 100 of a download still missing data, or of a file check, is not done.
  if (percent >= 100 && !IsComplete(status.state)) return 99;
  return percent;
}
