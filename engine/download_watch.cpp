/*
 * Keeps account of the web seeds that fail during a download: puts errors and answers into words,
 * sets when a seed is tried again, and decides when the user is told. The functions share one
 * DownloadWatch, and the time is passed in, so none of them reads a clock. CountSourceFailure
 * takes a failure as DescribeSourceFailure words it and sets a retry, which TakeDueWebSeeds hands
 * out once due. NoteLook puts what a look at the server found in place of the engine's words.
 * NoteReceived forgives seeds when data comes in, and FailingSourcesText speaks only when all the
 * seeds it is given are failing.
 */
#include "download_watch.h"
#include "certificate_probe.h"
#include "web_seed_policy.h"

#include <libtorrent/error_code.hpp>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

using std::chrono::seconds;

const seconds kFirstWebSeedWait{2};
const seconds kLongestWebSeedWait{60};
// Failures as brief as a server's restart are not worth a box.
const seconds kQuietBeforeTelling{10};
// The least the program asks of a web seed at a time: an answer that ends
// with less came in part, but for a file's last bytes.
const std::int64_t kLeastAnswer = kCautiousRequestBytes;

// Doubles from 2 s: 2, 4, 8, 16, 32, then 64 cut to 60. The shift stops at 5, so a long row of
// failures cannot overflow it; `failures` must be at least 1, or the shift would be negative.
seconds WaitAfter(int failures) {
  return std::min(kFirstWebSeedWait * (1 << std::min(failures - 1, 5)), kLongestWebSeedWait);
}

// The seed's answers keep ending early while what they bring comes in.
bool EndsShort(const DownloadWatch& watch, const std::string& seed, std::int64_t received) {
  auto ends = watch.answerEnds.find(seed);
  return ends != watch.answerEnds.end() && ends->second.shortInARow >= kShortAnswersToFail &&
         received - ends->second.receivedAtLast < kLeastAnswer;
}

// Counts an answer of `seed` that ended early; true when it is to be left to
// the engine, which asks again at once: something came in since the seed's
// last one.
bool CountAnswerEnd(DownloadWatch& watch, const std::string& seed) {
  AnswerEnds& ends = watch.answerEnds[seed];
  // A negative mark means that no answer of this seed has ended yet. What it brought cannot be
  // told then, so the first end neither counts as short nor makes the seed wait.
  const bool first = ends.receivedAtLast < 0;
  const std::int64_t brought = watch.received - ends.receivedAtLast;
  ends.shortInARow = !first && brought < kLeastAnswer ? ends.shortInARow + 1 : 0;
  ends.receivedAtLast = watch.received;
  // Looser than the count above: an answer that brought a little, but less than kLeastAnswer,
  // counts as short and is still left to the engine.
  return first || brought > 0;
}

// The engine checks certificates against the machine's store and refuses
// a server whose certificate does not verify.
bool IsUntrustedCertificate(const libtorrent::error_code& error) {
  // OpenSSL packs the library and the reason into one value, so the reason is taken out before it
  // is compared.
  return error.category() == boost::asio::error::get_ssl_category() &&
         ERR_GET_REASON(static_cast<unsigned long>(error.value())) == SSL_R_CERTIFICATE_VERIFY_FAILED;
}

// The system's own codes, Winsock's on Windows: asio names them alike.
std::optional<std::string> SystemWords(const libtorrent::error_code& error) {
  namespace asio = boost::asio::error;
  if (error == asio::connection_refused) return "connection refused";
  if (error == asio::host_unreachable) return "host unreachable";
  if (error == asio::network_unreachable) return "network unreachable";
  if (error == asio::timed_out) return "no answer to the connection";
  return std::nullopt;
}

}  // namespace

std::string HttpStatusWords(int status, std::string_view said) {
  // A web seed is asked only for parts of the file the package describes.
  if (status == 416) return "416 Range Not Satisfiable: the server's file is shorter than the package's";
  const std::string known = libtorrent::error_code(status, libtorrent::http_category()).message();
  if (!known.ends_with("(unknown HTTP error)")) return known;
  // The server's own words, when it gave any that can be shown.
  const std::string number = std::to_string(status);
  const bool printable = std::all_of(said.begin(), said.end(), [](char c) { return c >= ' ' && c <= '~'; });
  // The text must begin with the same number and have something after it: for 599, "599 Busy" is
  // shown, while "599 " or "Busy" gives "599 (an HTTP error)". The limit of 80 keeps a server from
  // filling the box.
  if (printable && said.size() > number.size() + 1 && said.size() <= 80 && said.starts_with(number + " ")) {
    return std::string(said);
  }
  return number + " (an HTTP error)";
}


std::optional<std::string> SecureConnectionFailure(const libtorrent::error_code& error) {
  // By prefix, since asio has a second category for its TLS streams, "asio.ssl.stream".
  if (!std::string_view(error.category().name()).starts_with("asio.ssl")) return std::nullopt;
  if (IsUntrustedCertificate(error)) return UntrustedCertificateWords(error.message());
  return "no secure connection could be made: " + error.message();
}

std::string UntrustedCertificateWords(const std::string& why) {
  return "the server's certificate could not be verified, so it is not trusted: " + why;
}

// Nothing is returned for an error that is not the source's failure. The order of the tests
// matters, as one error can fit several; the flag after the words says that the engine asks again
// at once, which CountSourceFailure then weighs.
std::optional<SourceFailure> DescribeSourceFailure(libtorrent::operation_t op,
                                                   const libtorrent::error_code& error) {
  namespace errors = libtorrent::errors;
  namespace asio = boost::asio::error;
  if (!error || error == asio::operation_aborted) return std::nullopt;  // taken out by the program
  const std::string_view category = error.category().name();
  if (category == libtorrent::http_category().name()) return SourceFailure{HttpStatusWords(error.value(), {}), false};
  if (std::optional<std::string> words = SecureConnectionFailure(error)) {
    return SourceFailure{*words, false, IsUntrustedCertificate(error) ? Look::kCertificate : Look::kNone};
  }
  // Catches handshakes that end with an error of another category, such as a reset. It comes
  // before the tests for a closed or reset connection, which would call them answers cut short and
  // have them retried at once.
  if (op == libtorrent::operation_t::ssl_handshake) {
    return SourceFailure{"no secure connection could be made: " + error.message(), false};
  }
  if (error == asio::host_not_found || error == asio::host_not_found_try_again ||
      error == asio::no_data) {
    return SourceFailure{"host name not found", false};
  }
  if (error == asio::eof) return SourceFailure{"the connection closed before the answer ended", true};
  if (error == asio::connection_reset) return SourceFailure{"connection reset", true};
  if (error == errors::timed_out_inactivity) return SourceFailure{"the answer stalled", true};
  if (error == errors::redirecting) return SourceFailure{"redirects that lead to no data", false};
  if (error == errors::http_parse_error) return SourceFailure{"not an HTTP answer", false};
  if (error == errors::invalid_range || error == errors::no_content_length) {
    return SourceFailure{"does not answer range requests", false, Look::kAnswer};
  }
  if (std::optional<std::string> words = SystemWords(error)) return SourceFailure{*words, false};
  // Any other end of a connection being made is the source's failure too.
  if (op == libtorrent::operation_t::connect) return SourceFailure{error.message(), false};
  return std::nullopt;
}

bool CountBadData(DownloadWatch& watch, const std::string& url, int piecesHave,
                  WatchClock::time_point now) {
  // One count serves the whole download, not each seed: any piece gained since the last bad data
  // ends the row, whichever seed brought it.
  if (piecesHave > watch.piecesAtLastBadData) watch.badDataInARow = 0;
  watch.piecesAtLastBadData = piecesHave;
  ++watch.badDataInARow;
  // The first in a row waits 2 s, the second 4 s, the third 8 s; the doubling stops growing at
  // kWebSeedFailuresToStop.
  const int doublings = std::min(watch.badDataInARow, kWebSeedFailuresToStop) - 1;
  watch.retries[url] = now + kFirstWebSeedWait * (1 << doublings);
  return watch.badDataInARow >= kWebSeedFailuresToStop;
}

void NoteReceived(DownloadWatch& watch, std::int64_t received) {
  if (received > watch.received) {
    // A seed whose answers keep ending short stays failing although data came in. The new total is
    // passed along because watch.received still holds the old one, which the test above needed.
    std::erase_if(watch.failing, [&](const auto& source) { return !EndsShort(watch, source.first, received); });
    if (watch.failing.empty()) {
      watch.firstFailure.reset();
      // Only when no seed is failing any more may a later row of failures be told again.
      watch.told = false;
    }
  }
  watch.received = received;
}

// Answers true when the seed is now to wait for its retry, false when it already waits or is left
// to the engine.
bool CountSourceFailure(DownloadWatch& watch, const std::string& seed, const std::string& where,
                        const SourceFailure& failure, WatchClock::time_point now) {
  // A seed already waiting is not counted again, so several connections lost together do not
  // lengthen its wait.
  if (watch.retries.count(seed)) return false;
  FailingSource& source = watch.failing[seed];
  source.where = where;
  // What a look found says more than the engine's error, so it is kept while the failure calls for
  // the same kind of look. NoteLook sets `looked` and `found` together, which is why `found` can
  // be read here.
  const bool explained = failure.look != Look::kNone && failure.look == source.looked;
  source.words = explained ? *source.found : failure.words;
  ++source.failures;
  if (!watch.firstFailure) {
    watch.firstFailure = now;
    watch.receivedAtFirstFailure = watch.received;
  }
  if (failure.retriedAtOnce && CountAnswerEnd(watch, seed)) return false;
  watch.retries[seed] = now + WaitAfter(source.failures);
  return true;
}

std::optional<std::string> AnswerFaultWords(const SeedAnswer& answer, const ByteRange& asked) {
  // Tested before the range: an encoded body is not the file's own bytes, whatever range it
  // claims.
  if (!answer.contentEncoding.empty() && answer.contentEncoding != "identity") {
    return "the server sends the file encoded (Content-Encoding: " + answer.contentEncoding + "), not as it is";
  }
  if (answer.status == 206) {
    long long first = -1, last = -1;
    if (std::sscanf(answer.contentRange.c_str(), "bytes %lld-%lld", &first, &last) != 2) {
      return "the server answers with another range than the one asked for";
    }
    if (first == asked.first && last == asked.last) return std::nullopt;
    return "the server answers with another range than the one asked for (bytes " + std::to_string(first) + "-" +
           std::to_string(last) + " for " + std::to_string(asked.first) + "-" + std::to_string(asked.last) + ")";
  }
  const bool page = answer.contentType.starts_with("text/html") || answer.contentType.starts_with("application/xhtml");
  if (answer.status == 200 && page) return "the server answers with a web page, not the file";
  // No fault recognised, which is not proof that the seed serves ranges: a 200 of another content
  // type ends here too.
  return std::nullopt;
}

std::optional<std::string> LookWords(Look kind, const SeedLook& look, const ByteRange& asked) {
  switch (kind) {
    case Look::kCertificate: {
      std::optional<std::string> fault = CertificateFault(look);
      return fault ? std::optional(UntrustedCertificateWords(*fault)) : std::nullopt;
    }
    case Look::kConnection:
      if (!look.connected) return "no answer to the connection";
      if (look.secure && !look.secured) return "the server took the connection but did not finish the secure handshake";
      return std::nullopt;
    case Look::kAnswer:
    case Look::kData:
    case Look::kAgain:
      return look.answer ? AnswerFaultWords(*look.answer, asked) : std::nullopt;
    case Look::kNone:
      break;
  }
  return std::nullopt;
}

void NoteLookBegun(DownloadWatch& watch, const std::string& seed) {
  auto source = watch.failing.find(seed);
  // Holds back FailingSourcesText until NoteLook clears it, so that the box can give the reason
  // found. A seed no longer failing is not entered anew.
  if (source != watch.failing.end()) source->second.looking = true;
}

// Answers true only after a kAgain look, when it found no fault or the seed is no longer failing.
bool NoteLook(DownloadWatch& watch, const std::string& seed, const std::string& where, Look kind,
              const std::optional<std::string>& found, WatchClock::time_point now) {
  auto source = watch.failing.find(seed);
  if (source == watch.failing.end()) {
    if (kind != Look::kData || !found) return kind == Look::kAgain;  // forgiven meanwhile: data came in
    // Bad data that its answers explain: the seed cannot serve, and says why.
    FailingSource explained;
    explained.where = where;
    explained.failures = 1;
    explained.lookBeforeAdding = true;
    source = watch.failing.emplace(seed, explained).first;
    if (!watch.firstFailure) {
      watch.firstFailure = now;
      watch.receivedAtFirstFailure = watch.received;
    }
  }
  FailingSource& failing = source->second;
  failing.looking = false;
  if (kind == Look::kAgain && !found) failing.lookBeforeAdding = false;
  if (!found) return kind == Look::kAgain;
  // Kept as kData so that it matches the kind passed to CountSourceFailure below, which then keeps
  // these words and sets the next wait.
  failing.looked = kind == Look::kAgain ? Look::kData : kind;
  failing.found = found;
  failing.words = *found;
  if (kind == Look::kAgain) CountSourceFailure(watch, seed, where, SourceFailure{*found, false, Look::kData}, now);
  return false;
}

std::vector<std::string> StalledConnections(DownloadWatch& watch, const std::set<std::string>& connecting,
                                            WatchClock::time_point now) {
  // A seed that has stopped connecting loses its start time, so its next attempt is timed from the
  // beginning.
  std::erase_if(watch.connectingSince, [&](const auto& seed) { return !connecting.count(seed.first); });
  std::vector<std::string> stalled;
  for (const std::string& seed : connecting) {
    // emplace leaves an existing entry alone, so this is when the seed was first seen connecting.
    const WatchClock::time_point since = watch.connectingSince.emplace(seed, now).first->second;
    if (now - since < kLongestConnect) continue;
    stalled.push_back(seed);
    // Reported once; if it is still connecting at the next call, its time starts over.
    watch.connectingSince.erase(seed);
  }
  return stalled;
}

std::vector<std::string> TakeDueWebSeeds(DownloadWatch& watch, WatchClock::time_point now) {
  std::vector<std::string> due;
  for (auto retry = watch.retries.begin(); retry != watch.retries.end();) {
    if (retry->second > now) {
      ++retry;
      continue;
    }
    due.push_back(retry->first);
    // Taking the entry out also lets CountSourceFailure count this seed's failures again.
    retry = watch.retries.erase(retry);
  }
  return due;
}

std::optional<std::string> FailingSourcesText(DownloadWatch& watch,
                                              const std::vector<std::string>& seeds,
                                              WatchClock::time_point now) {
  if (watch.told || seeds.empty() || !watch.firstFailure ||
      now - *watch.firstFailure < kQuietBeforeTelling) {
    return std::nullopt;
  }
  // One line: the terminal shows a box's text on one.
  const bool little = watch.received > watch.receivedAtFirstFailure;
  std::string text = little ? "Little is coming in: " : "Nothing is coming in: ";
  for (const std::string& seed : seeds) {
    auto source = watch.failing.find(seed);
    // One seed that is not failing, or is still being looked at, is enough to say nothing; `told`
    // stays unset, so a later call tries again.
    if (source == watch.failing.end() || source->second.looking) return std::nullopt;
    const bool again = EndsShort(watch, seed, watch.received);
    text += source->second.where + ": " + source->second.words + (again ? ", again and again; " : "; ");
  }
  watch.told = true;
  // Each entry ends with "; ", and the last one becomes ". ". There is at least one, since an
  // empty list returned above.
  text.replace(text.size() - 2, 2, ". ");
  return text + (little ? "The download goes on with what comes in." : "The download goes on when a source answers.");
}

std::string StoppedText(const std::string& reason, const std::string& where) {
  return "Download stopped: " + reason + (where.empty() ? "" : " (" + where + ")");
}
