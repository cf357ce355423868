#include "download_watch.h"

#include <libtorrent/error_code.hpp>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace {

using std::chrono::seconds;

const seconds kFirstWebSeedWait{2};
const seconds kLongestWebSeedWait{60};
// Failures as brief as a server's restart are not worth a box.
const seconds kQuietBeforeTelling{10};

seconds WaitAfter(int failures) {
  return std::min(kFirstWebSeedWait * (1 << std::min(failures - 1, 5)), kLongestWebSeedWait);
}

std::optional<std::string> SystemWords(int code) {
  switch (code) {
    case ECONNREFUSED:
      return "connection refused";
    case EHOSTUNREACH:
      return "host unreachable";
    case ENETUNREACH:
      return "network unreachable";
    case ETIMEDOUT:
      return "no answer to the connection";
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> SecureConnectionFailure(const libtorrent::error_code& error) {
  if (!std::string_view(error.category().name()).starts_with("asio.ssl")) return std::nullopt;
  // The engine checks certificates against the machine's store and refuses
  // a server whose certificate does not verify.
  if (error.category() == boost::asio::error::get_ssl_category() &&
      ERR_GET_REASON(static_cast<unsigned long>(error.value())) == SSL_R_CERTIFICATE_VERIFY_FAILED) {
    return "the server's certificate could not be verified, so it is not trusted: " + error.message();
  }
  return "no secure connection could be made: " + error.message();
}

std::optional<SourceFailure> DescribeSourceFailure(libtorrent::operation_t op,
                                                   const libtorrent::error_code& error) {
  namespace errors = libtorrent::errors;
  namespace asio = boost::asio::error;
  if (!error || error == asio::operation_aborted) return std::nullopt;  // taken out by the program
  const std::string_view category = error.category().name();
  if (category == libtorrent::http_category().name()) return SourceFailure{error.message(), false};
  if (std::optional<std::string> words = SecureConnectionFailure(error)) return SourceFailure{*words, false};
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
    return SourceFailure{"no answer to range requests", false};
  }
  if (error.category() == boost::system::system_category()) {
    if (std::optional<std::string> words = SystemWords(error.value())) return SourceFailure{*words, false};
  }
  // Any other end of a connection being made is the source's failure too.
  if (op == libtorrent::operation_t::connect) return SourceFailure{error.message(), false};
  return std::nullopt;
}

bool CountBadData(DownloadWatch& watch, const std::string& url, int piecesHave,
                  WatchClock::time_point now) {
  if (piecesHave > watch.piecesAtLastBadData) watch.badDataInARow = 0;
  watch.piecesAtLastBadData = piecesHave;
  ++watch.badDataInARow;
  const int doublings = std::min(watch.badDataInARow, kWebSeedFailuresToStop) - 1;
  watch.retries[url] = now + kFirstWebSeedWait * (1 << doublings);
  return watch.badDataInARow >= kWebSeedFailuresToStop;
}

void NoteReceived(DownloadWatch& watch, std::int64_t received) {
  if (received > watch.received) {
    watch.failing.clear();
    watch.firstFailure.reset();
    watch.told = false;
  }
  watch.received = received;
}

bool CountSourceFailure(DownloadWatch& watch, const std::string& seed, const std::string& where,
                        const SourceFailure& failure, WatchClock::time_point now) {
  if (watch.retries.count(seed)) return false;
  FailingSource& source = watch.failing[seed];
  source.where = where;
  source.words = failure.words;
  ++source.failures;
  if (!watch.firstFailure) watch.firstFailure = now;
  // The engine's own try comes at once after a failure of that kind; a
  // second one with nothing in between is no longer left to it.
  if (failure.retriedAtOnce && source.failures < 2) return false;
  watch.retries[seed] = now + WaitAfter(source.failures);
  return true;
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

std::optional<std::string> FailingSourcesText(DownloadWatch& watch,
                                              const std::vector<std::string>& seeds,
                                              WatchClock::time_point now) {
  if (watch.told || seeds.empty() || !watch.firstFailure ||
      now - *watch.firstFailure < kQuietBeforeTelling) {
    return std::nullopt;
  }
  // One line: the terminal shows a box's text on one.
  std::string text = "Nothing is coming in: ";
  for (const std::string& seed : seeds) {
    auto source = watch.failing.find(seed);
    if (source == watch.failing.end()) return std::nullopt;
    text += source->second.where + ": " + source->second.words + "; ";
  }
  watch.told = true;
  text.replace(text.size() - 2, 2, ". ");
  return text + "The download goes on when a source answers.";
}

std::string StoppedText(const std::string& reason, const std::string& where) {
  return "Download stopped: " + reason + (where.empty() ? "" : " (" + where + ")");
}
