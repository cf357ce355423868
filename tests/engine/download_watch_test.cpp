// Watching web seeds: the wait before a seed taken out is added again, the
// point at which bad data stops the download, the words for each way a
// source fails, and the one notice that nothing comes in.
#include "download_watch.h"

#include <boost/asio/ssl/error.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/asio/error.hpp>
#include <libtorrent/error_code.hpp>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using libtorrent::operation_t;
using std::chrono::seconds;

const WatchClock::time_point kStart{};
const std::string kSeed = "http://127.0.0.1:8081/";
const SourceFailure kRefused{"connection refused", false};
const SourceFailure kEndedEarly{"the connection closed before the answer ended", true};

TEST(DownloadWatchTest, ASeedWithBadDataComesBackAfterAWaitThatDoubles) {
  DownloadWatch watch;
  EXPECT_FALSE(CountBadData(watch, kSeed, 5, kStart));
  EXPECT_TRUE(TakeDueWebSeeds(watch, kStart + seconds(1)).empty());
  EXPECT_EQ(TakeDueWebSeeds(watch, kStart + seconds(2)), std::vector<std::string>{kSeed});
  EXPECT_TRUE(TakeDueWebSeeds(watch, kStart + seconds(3)).empty()) << "taken once";

  EXPECT_FALSE(CountBadData(watch, kSeed, 5, kStart + seconds(10)));
  EXPECT_TRUE(TakeDueWebSeeds(watch, kStart + seconds(13)).empty());
  EXPECT_EQ(TakeDueWebSeeds(watch, kStart + seconds(14)).size(), 1u);
}

TEST(DownloadWatchTest, OnlyBadDataWithoutANewPieceInBetweenStopsTheDownload) {
  const struct {
    std::vector<int> piecesAtEachBadData;
    bool stops;
  } cases[] = {
      {{3, 3, 3}, false},
      {{3, 3, 3, 3}, true},
      {{0, 0, 0, 1, 1, 1}, false},
      {{0, 0, 0, 1, 1, 1, 1}, true},
  };
  for (const auto& c : cases) {
    DownloadWatch watch;
    bool stops = false;
    for (int pieces : c.piecesAtEachBadData) stops = CountBadData(watch, kSeed, pieces, kStart);
    EXPECT_EQ(stops, c.stops) << testing::PrintToString(c.piecesAtEachBadData);
  }
  // Sources that cannot serve never stop it, however often they fail.
  DownloadWatch watch;
  for (int failure = 0; failure < 20; ++failure) {
    CountSourceFailure(watch, kSeed, kSeed, kRefused, kStart + seconds(100 * failure));
    TakeDueWebSeeds(watch, kStart + seconds(100 * failure + 99));
  }
  EXPECT_FALSE(watch.stopped);
}

TEST(DownloadWatchTest, EachWayASourceFailsHasItsWords) {
  namespace asio = boost::asio::error;
  namespace errors = libtorrent::errors;
  const auto system = [](int code) { return libtorrent::error_code(code, boost::system::system_category()); };
  const struct {
    operation_t op;
    libtorrent::error_code error;
    std::optional<std::string> words;
    bool retriedAtOnce;
  } cases[] = {
      {operation_t::connect, system(ECONNREFUSED), "connection refused", false},
      {operation_t::connect, system(EHOSTUNREACH), "host unreachable", false},
      {operation_t::connect, system(ENETUNREACH), "network unreachable", false},
      {operation_t::connect, errors::timed_out, "timed out", false},
      {operation_t::unknown, asio::host_not_found, "host name not found", false},
      {operation_t::unknown, asio::host_not_found_try_again, "host name not found", false},
      {operation_t::bittorrent, libtorrent::error_code(404, libtorrent::http_category()), "404 Not Found", false},
      {operation_t::bittorrent, libtorrent::error_code(500, libtorrent::http_category()),
       "500 Internal Server Error", false},
      {operation_t::bittorrent, errors::redirecting, "redirects that lead to no data", false},
      {operation_t::bittorrent, errors::http_parse_error, "not an HTTP answer", false},
      {operation_t::bittorrent, errors::invalid_range, "no answer to range requests", false},
      {operation_t::bittorrent, errors::timed_out_inactivity, "the answer stalled", true},
      {operation_t::sock_read, asio::eof, "the connection closed before the answer ended", true},
      {operation_t::sock_read, asio::connection_reset, "connection reset", true},
      // Ends the engine or the program chose are no failure of the source.
      {operation_t::bittorrent, asio::operation_aborted, std::nullopt, false},
      {operation_t::bittorrent, errors::torrent_finished, std::nullopt, false},
      {operation_t::bittorrent, errors::uninteresting_upload_peer, std::nullopt, false},
      {operation_t::bittorrent, errors::torrent_paused, std::nullopt, false},
  };
  for (const auto& c : cases) {
    std::optional<SourceFailure> failure = DescribeSourceFailure(c.op, c.error);
    ASSERT_EQ(failure.has_value(), c.words.has_value()) << c.error.message();
    if (!failure) continue;
    EXPECT_EQ(failure->words, *c.words);
    EXPECT_EQ(failure->retriedAtOnce, c.retriedAtOnce) << *c.words;
  }
  const std::optional<SourceFailure> tls =
      DescribeSourceFailure(operation_t::ssl_handshake, libtorrent::error_code(1, boost::system::generic_category()));
  ASSERT_TRUE(tls);
  EXPECT_EQ(tls->words.rfind("no secure connection could be made: ", 0), 0u) << tls->words;
  const libtorrent::error_code unverified(
      static_cast<int>(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_CERTIFICATE_VERIFY_FAILED)),
      boost::asio::error::get_ssl_category());
  const std::optional<SourceFailure> untrusted = DescribeSourceFailure(operation_t::ssl_handshake, unverified);
  ASSERT_TRUE(untrusted);
  EXPECT_EQ(untrusted->words.rfind("the server's certificate could not be verified, so it is not trusted: ", 0), 0u)
      << untrusted->words;
}

TEST(DownloadWatchTest, AFailingSeedIsTakenOutForAWaitThatGrowsToAMinute) {
  DownloadWatch watch;
  WatchClock::time_point now = kStart;
  std::vector<int> waits;
  for (int failure = 0; failure < 8; ++failure) {
    ASSERT_TRUE(CountSourceFailure(watch, kSeed, kSeed, kRefused, now));
    EXPECT_FALSE(CountSourceFailure(watch, kSeed, kSeed, kRefused, now)) << "already out";
    WatchClock::time_point due = now;
    while (TakeDueWebSeeds(watch, due).empty()) due += seconds(1);
    waits.push_back(static_cast<int>((due - now) / seconds(1)));
    now = due;
  }
  EXPECT_EQ(waits, (std::vector<int>{2, 4, 8, 16, 32, 60, 60, 60}));

  // Data coming in starts the waits over.
  NoteReceived(watch, 1);
  ASSERT_TRUE(CountSourceFailure(watch, kSeed, kSeed, kRefused, now));
  EXPECT_EQ(TakeDueWebSeeds(watch, now + seconds(2)).size(), 1u);

  // After an answer that ended early the engine tries again at once; only a
  // second failure with nothing in between takes the seed out.
  DownloadWatch early;
  EXPECT_FALSE(CountSourceFailure(early, kSeed, kSeed, kEndedEarly, kStart));
  NoteReceived(early, 100);
  EXPECT_FALSE(CountSourceFailure(early, kSeed, kSeed, kEndedEarly, kStart));
  EXPECT_TRUE(CountSourceFailure(early, kSeed, kSeed, kEndedEarly, kStart));
}

TEST(DownloadWatchTest, EveryFailingSourceIsToldOnceWhenNothingComesIn) {
  const std::string other = "http://127.0.0.1:8082/a.bin";
  const std::vector<std::string> seeds{kSeed, other};
  DownloadWatch watch;
  CountSourceFailure(watch, kSeed, kSeed + "a.bin", {"404 Not Found", false}, kStart);
  EXPECT_FALSE(FailingSourcesText(watch, seeds, kStart + seconds(30))) << "the other seed serves";
  CountSourceFailure(watch, other, other, kRefused, kStart + seconds(1));
  EXPECT_FALSE(FailingSourcesText(watch, seeds, kStart + seconds(9))) << "too soon";
  EXPECT_EQ(FailingSourcesText(watch, seeds, kStart + seconds(10)),
            "Nothing is coming in: http://127.0.0.1:8081/a.bin: 404 Not Found; "
            "http://127.0.0.1:8082/a.bin: connection refused. "
            "The download goes on when a source answers.");
  EXPECT_FALSE(FailingSourcesText(watch, seeds, kStart + seconds(20))) << "told once";

  // Data came in, and later the sources fail again: that is told again.
  NoteReceived(watch, 1000);
  EXPECT_FALSE(FailingSourcesText(watch, seeds, kStart + seconds(60)));
  TakeDueWebSeeds(watch, kStart + seconds(60));
  CountSourceFailure(watch, kSeed, kSeed, kRefused, kStart + seconds(60));
  CountSourceFailure(watch, other, other, kRefused, kStart + seconds(60));
  EXPECT_TRUE(FailingSourcesText(watch, seeds, kStart + seconds(70)));
  EXPECT_FALSE(FailingSourcesText(watch, {}, kStart + seconds(70))) << "no web seed";
}

}  // namespace
