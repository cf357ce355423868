// Watching the one download for what stops it for good: an engine error
// (a destination that cannot be written), a web seed or tracker whose
// certificate is not trusted, or web seeds that keep failing.
// The engine drops a web seed that sent one bad piece; it is added again
// after a wait, and only failures without any new piece in between give up.
#pragma once

#include <libtorrent/fwd.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

using WatchClock = std::chrono::steady_clock;

struct WebSeedFailure {
  std::string url;
  std::string reason;    // in words
  bool dropped = false;  // the engine removed the web seed (it sent bad data)
};

struct DownloadWatch {
  int failuresInARow = 0;  // web-seed failures with no new piece in between
  int piecesAtLastFailure = 0;
  std::map<std::string, WatchClock::time_point> retries;  // dropped seeds, when to add them again
  bool stopped = false;  // the user has been told why; nothing more is watched
};

// Web-seed failures in a row, with no new piece in between, that stop the download.
constexpr int kWebSeedFailuresToStop = 4;

// Counts a failure while the download has `piecesHave` pieces; a dropped
// seed is due again after a wait that doubles with each failure in a row.
// True when the web seeds keep failing: the download is to be stopped.
bool CountWebSeedFailure(DownloadWatch& watch, const WebSeedFailure& failure, int piecesHave,
                         WatchClock::time_point now);

// The dropped seeds whose wait is over; they are no longer remembered.
std::vector<std::string> TakeDueWebSeeds(DownloadWatch& watch, WatchClock::time_point now);

// The first https URL among `urls` on `port` (443 when it names none);
// empty when there is none.
std::string HttpsUrlOnPort(const std::vector<std::string>& urls, int port);

// The text of the box that tells why the download stopped.
std::string StoppedText(const std::string& reason, const std::string& where);

// Called on every tick with its status snapshot and what the engine
// reported since the last tick (its alerts): adds dropped web seeds again
// when their wait is over, and stops a download whose web seeds keep
// failing. Answers why the download stopped, once.
std::optional<std::string> WatchDownload(const std::vector<libtorrent::alert*>& alerts,
                                         const libtorrent::torrent_handle& torrent,
                                         const libtorrent::torrent_status& status);
