// Watching the one download for what stops it or keeps it from getting data:
// an engine error (a destination that cannot be written), a web seed that
// keeps sending bad data, and web seeds that cannot serve at all.
// The engine drops a web seed that sent one bad piece; it is added again
// after a wait, and only bad data without any new piece in between gives up.
// A web seed that cannot serve (refused, not found, an error status, a
// redirect loop, an answer that stalls or ends early) is never given up: the
// engine would wait 30 s after a refusal and never ask again after an error
// status, so the program takes the seed out and adds it again after a wait
// that grows to a minute, and says once which source fails and how when
// nothing comes in.
#pragma once

#include "seed_look.h"
#include "slow_sources.h"

#include <libtorrent/error_code.hpp>
#include <libtorrent/fwd.hpp>
#include <libtorrent/operations.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using WatchClock = std::chrono::steady_clock;

// Why the program looks closer at a web seed (seed_look.h): the engine's
// word for a failure that the server's own answer can say more of.
enum class Look {
  kNone,
  kCertificate,  // it did not verify: why
  kConnection,   // the connection never ended being made: which part of it
  kAnswer,       // the engine could not take the answer: what it was
  kData,         // its data failed the hash check: whether its answers are the file at all
  kAgain,        // its answers were not the file: whether they are now, before the engine fetches again
};

// How a request to a web seed failed, in words, and whether the engine tries
// the seed again at once by itself (it reconnects at once after an answer
// that stalled or ended early, which also ends each answer of a server that
// closes after it).
struct SourceFailure {
  std::string words;
  bool retriedAtOnce = false;
  Look look = Look::kNone;  // what a closer look can tell of it
};

// Words for an error status of a web seed; `said` is the server's own status
// line ("418 I'm a teapot"), when known.
std::string HttpStatusWords(int status, std::string_view said);

// Words for a TLS failure of a web seed or tracker, when `error` is one.
std::optional<std::string> SecureConnectionFailure(const libtorrent::error_code& error);

// The words for a server whose certificate is not trusted, and why.
std::string UntrustedCertificateWords(const std::string& why);

// The words for a web seed's connection that ended on `error` during `op`;
// none when the end is not a failure of the source (the engine closed it).
std::optional<SourceFailure> DescribeSourceFailure(libtorrent::operation_t op,
                                                   const libtorrent::error_code& error);

struct FailingSource {
  std::string where;  // the address the failure names
  std::string words;
  int failures = 0;  // since data last came in
  bool looking = false;  // it is being looked at closer; the notice waits
  Look looked = Look::kNone;  // the failure a closer look explained,
  std::optional<std::string> found;  // and the words it found: those of its later failures of that kind
  bool lookBeforeAdding = false;  // its answers were not the file: looked at before the engine fetches again
};

// The ends of a web seed's answers that came before the engine asked them to
// (the connection closed or was reset): how much came in between them.
struct AnswerEnds {
  std::int64_t receivedAtLast = -1;  // payload received at the last one; -1 none yet
  int shortInARow = 0;  // answers in a row that ended with less than the least asked
};

struct DownloadWatch {
  int badDataInARow = 0;  // bad data from web seeds with no new piece in between
  int piecesAtLastBadData = 0;
  std::map<std::string, WatchClock::time_point> retries;  // seeds taken out, when to add them again
  std::map<std::string, FailingSource> failing;  // package web seeds failing since data last came in
  std::map<std::string, AnswerEnds> answerEnds;  // package web seeds whose answers ended early
  std::map<std::string, WatchClock::time_point> connectingSince;  // seeds whose connection is being made
  std::optional<WatchClock::time_point> firstFailure;  // since data last came in
  std::int64_t receivedAtFirstFailure = 0;
  std::int64_t received = 0;  // payload bytes received so far
  bool told = false;     // the failing sources were told, and no data came in since
  SlowWatch slow;
  bool stopped = false;  // the user has been told why; nothing more is watched
};

// Bad data from web seeds in a row, with no new piece in between, that stops the download.
constexpr int kWebSeedFailuresToStop = 4;

// Counts bad data from the web seed `url` (the engine dropped it) while the
// download has `piecesHave` pieces; the seed is due again after a wait that
// doubles with each in a row. True when it keeps coming: the download is to
// be stopped.
bool CountBadData(DownloadWatch& watch, const std::string& url, int piecesHave,
                  WatchClock::time_point now);

// Answers in a row that end early with less than the least a web seed is
// asked for at a time, after which the seed is counted as failing although
// what they brought comes in.
constexpr int kShortAnswersToFail = 3;

// Payload bytes received so far; any new ones clear the failures, but for
// seeds whose answers keep ending early.
void NoteReceived(DownloadWatch& watch, std::int64_t received);

// Counts a failure of the package's web seed `seed`, named at `where`. True
// when the seed is to be taken out now: it is due again after a wait that
// doubles from 2 s to at most a minute with each failure since data last
// came in. Failures of a seed already taken out are passed over. An answer
// that ended early is left to the engine, which asks again at once, unless
// nothing came in since the seed's last one.
bool CountSourceFailure(DownloadWatch& watch, const std::string& seed, const std::string& where,
                        const SourceFailure& failure, WatchClock::time_point now);

// The seeds taken out whose wait is over; they are no longer remembered.
std::vector<std::string> TakeDueWebSeeds(DownloadWatch& watch, WatchClock::time_point now);

// The words for what a closer look of kind `kind` found wrong, `asked` the
// range it asked for; none when it found nothing that explains the failure.
std::optional<std::string> LookWords(Look kind, const SeedLook& look, const ByteRange& asked);

// Words for an answer that is not the part of the file asked for (`asked`),
// though the engine took it or named it otherwise; none when it is.
std::optional<std::string> AnswerFaultWords(const SeedAnswer& answer, const ByteRange& asked);

// A closer look at the failing `seed` began.
void NoteLookBegun(DownloadWatch& watch, const std::string& seed);

// What a closer look of kind `kind` at `seed` (named at `where`) found; none
// when nothing. A seed whose data failed the hash check and whose answers
// are found not to be the file is failing from now, and looked at again
// (kAgain) when its wait is over instead of being added again: true when
// that look finds its answers right, and the seed is to be added again;
// otherwise it waits longer.
bool NoteLook(DownloadWatch& watch, const std::string& seed, const std::string& where, Look kind,
              const std::optional<std::string>& found, WatchClock::time_point now);

// The longest a web seed's connection is let be made (the engine waits 25 s
// for a TLS one, beyond what a user is kept waiting for the notice).
constexpr std::chrono::seconds kLongestConnect{10};

// Called with the web seeds whose connection is being made now; answers
// those that have been at it for kLongestConnect, and forgets them.
std::vector<std::string> StalledConnections(DownloadWatch& watch, const std::set<std::string>& connecting,
                                            WatchClock::time_point now);

// What to tell, once, when every one of `seeds` has failed and nothing came
// in for 10 s since the first failure, or little: what the answers of seeds
// that keep ending early bring. A closer look at a certificate is waited for.
std::optional<std::string> FailingSourcesText(DownloadWatch& watch,
                                              const std::vector<std::string>& seeds,
                                              WatchClock::time_point now);

// The text of the box that tells why the download stopped.
std::string StoppedText(const std::string& reason, const std::string& where);

// Called on every tick with its status snapshot and what the engine
// reported since the last tick (its alerts): takes failing web seeds out
// and adds them again when their wait is over, and stops a download whose
// files fail or whose web seeds keep sending bad data; holds the web seeds
// back while peers deliver (web_seed_policy.h). Answers what to tell
// the user: why the download stopped, or which sources fail; each once.
std::optional<std::string> WatchDownload(libtorrent::session& session,
                                         const std::vector<libtorrent::alert*>& alerts,
                                         const libtorrent::torrent_handle& torrent,
                                         const libtorrent::torrent_status& status);
