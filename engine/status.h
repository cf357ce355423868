// The status line and percentage shown ten times a second, from a plain
// record of the engine's status fields.
#pragma once

#include <libtorrent/fwd.hpp>
#include <libtorrent/torrent_status.hpp>

#include <cstdint>
#include <optional>
#include <string>

struct StatusFields {
  libtorrent::torrent_status::state_t state = libtorrent::torrent_status::checking_files;
  bool paused = false;
  bool awaitingTracker = false;  // the torrent has trackers and none has answered yet
  float progress = 0;            // while checking: the share of the check done
  std::int64_t totalDone = 0;
  std::int64_t totalSize = 0;
  double downloadRate = 0;  // bytes per second
  double uploadRate = 0;
  std::int64_t downloaded = 0;  // bytes moved this session, protocol included
  std::int64_t uploaded = 0;
  int connections = 0;        // to peers and web seeds, half-open ones included
  int connectCandidates = 0;  // known peers the engine may still try to reach

  bool operator==(const StatusFields&) const = default;
};

// All wanted data is present: the engine says finished or seeding.
bool IsComplete(libtorrent::torrent_status::state_t state);

const char* StatusWord(const StatusFields& status);

// "<word> - <done> MB / <size> MB (D: <down> KB/s U: <up> KB/s)", cut after
// its 69th character.
std::string FormatStatusText(const StatusFields& status);

// The rounded percentage; 100 only once the download is complete.
int ProgressPercent(const StatusFields& status);

// The engine works its rates out on its own tick, which is slow while the
// download is settled: a rate it has not worked out yet, while bytes moved
// in the `seconds` since the tick `before`, is taken from those bytes.
void FillMissingRates(const StatusFields& before, double seconds, StatusFields& now);

// Nothing shown can change before the engine posts news: the download is
// complete or paused, has no connection and no peer left to try, its rates
// have fallen to nothing, and it shows as it did on the tick `before`.
bool IsSettled(const StatusFields& before, const StatusFields& now);

// Whether the engine's news is worth a tick before the timer's next one,
// given what the last tick read (nothing yet: none) and whether the ticks
// are stopped. Only while the timer is stopped, before the first snapshot
// or during a file check, whose end nothing but the news announces, and
// while the trackers' first answer is awaited: until then web seeds are
// asked for little, and peers it names take over from them (web seed
// policy). Otherwise the next tick shows it, and a stream of news adds no
// ticks.
bool TicksOnNews(const std::optional<StatusFields>& last, bool ticksStopped);

// A tick reads the engine once: one status snapshot, metadata included,
// from which the status line, the percentage and the completion test all come.
libtorrent::torrent_status ReadStatus(const libtorrent::torrent_handle& torrent);
StatusFields StatusFieldsOf(const libtorrent::torrent_status& status);

// The same from the engine, one snapshot each.
StatusFields ReadStatusFields(const libtorrent::torrent_handle& torrent);
std::string FormatStatusLine(const libtorrent::torrent_handle& torrent);
int GetProgressPercent(const libtorrent::torrent_handle& torrent);
