// Watching web seeds: the wait before a seed taken out is added again, the
// point at which bad data stops the download, the words for each way a
// source fails, and the one notice that nothing (or little) comes in, or
// that it comes slowly.
#include "certificate_probe.h"
#include "download_watch.h"
#include "slow_sources.h"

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
      {operation_t::bittorrent, errors::invalid_range, "does not answer range requests", false},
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
  EXPECT_EQ(untrusted->look, Look::kCertificate) << "worth a closer look";
  EXPECT_EQ(tls->look, Look::kNone);
  EXPECT_EQ(DescribeSourceFailure(operation_t::bittorrent, libtorrent::errors::invalid_range)->look, Look::kAnswer)
      << "the answer itself says more";
}

TEST(DownloadWatchTest, AnErrorStatusSaysWhatIsWrong) {
  const struct {
    int status;
    std::string said;  // the server's status line
    std::string words;
  } cases[] = {
      {404, "404 Nicht gefunden", "404 Not Found"},
      {416, "416 Requested Range Not Satisfiable",
       "416 Range Not Satisfiable: the server's file is shorter than the package's"},
      {418, "418 I'm a teapot", "418 I'm a teapot"},
      {418, "", "418 (an HTTP error)"},
      {418, "418 \x1b[2Jcleared", "418 (an HTTP error)"},
      {418, "200 OK", "418 (an HTTP error)"},
      {418, "418 " + std::string(100, 'x'), "418 (an HTTP error)"},
  };
  for (const auto& c : cases) EXPECT_EQ(HttpStatusWords(c.status, c.said), c.words) << c.said;
  // A status the engine names from its code alone.
  EXPECT_EQ(DescribeSourceFailure(operation_t::bittorrent, libtorrent::error_code(416, libtorrent::http_category()))->words,
            HttpStatusWords(416, ""));
}

TEST(DownloadWatchTest, EachCertificateFaultHasItsWords) {
  const struct {
    long result;
    std::optional<std::string> words;
  } cases[] = {
      {X509_V_OK, std::nullopt},
      {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, "it is self-signed"},
      {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, "it is self-signed"},
      {X509_V_ERR_CERT_HAS_EXPIRED, "it has expired"},
      {X509_V_ERR_CERT_NOT_YET_VALID, "it is not valid yet"},
      {X509_V_ERR_HOSTNAME_MISMATCH, "it is for another host"},
      {X509_V_ERR_IP_ADDRESS_MISMATCH, "it is for another host"},
      {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, "it was issued by an authority this machine does not know"},
      {X509_V_ERR_CERT_REVOKED, "certificate revoked"},
  };
  for (const auto& c : cases) EXPECT_EQ(CertificateFaultWords(c.result), c.words) << c.result;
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

// A server that closes after each answer ends every one with the
// connection; one whose answers break off does so with less than was asked.
// Only the second is named, and it is left in: what it brings comes in.
TEST(DownloadWatchTest, AnswersThatKeepEndingEarlyAreNamedThoughSomethingComesIn) {
  const std::vector<std::string> seeds{kSeed};
  const struct {
    std::int64_t perAnswer;  // payload bytes each answer brings before it ends
    bool told;
  } cases[] = {{20000, true}, {200 * 1024, true}, {256 * 1024, false}, {4 << 20, false}};
  for (const auto& c : cases) {
    DownloadWatch watch;
    std::optional<std::string> told;
    for (int second = 0; second < 30 && !told; ++second) {
      const WatchClock::time_point now = kStart + seconds(second);
      NoteReceived(watch, c.perAnswer * second);
      EXPECT_FALSE(CountSourceFailure(watch, kSeed, kSeed, kEndedEarly, now)) << c.perAnswer << " taken out";
      TakeDueWebSeeds(watch, now);
      told = FailingSourcesText(watch, seeds, now);
      if (told) {
        EXPECT_EQ(second, kShortAnswersToFail + 10) << "10 s after the third short answer";
      }
    }
    ASSERT_EQ(told.has_value(), c.told) << c.perAnswer;
    if (!told) continue;
    EXPECT_EQ(*told, "Little is coming in: http://127.0.0.1:8081/: the connection closed before the answer "
                     "ended, again and again. The download goes on with what comes in.");
  }

  // Once a whole answer's worth comes in, the seed is forgiven.
  DownloadWatch watch;
  for (int second = 0; second <= kShortAnswersToFail; ++second) {
    NoteReceived(watch, 1000 * second);
    CountSourceFailure(watch, kSeed, kSeed, kEndedEarly, kStart + seconds(second));
  }
  NoteReceived(watch, 1 << 20);
  EXPECT_TRUE(watch.failing.empty());
  EXPECT_FALSE(FailingSourcesText(watch, seeds, kStart + seconds(60)));
}

// The engine names only "certificate verify failed"; the program looks
// closer and the notice waits for what it finds, which stays the words for
// the seed's later refusals.
TEST(DownloadWatchTest, TheNoticeWaitsForACloserLookAtACertificate) {
  const std::vector<std::string> seeds{kSeed};
  const SourceFailure refused{UntrustedCertificateWords("certificate verify failed"), false, Look::kCertificate};
  DownloadWatch watch;
  CountSourceFailure(watch, kSeed, kSeed, refused, kStart);
  NoteLookBegun(watch, kSeed);
  EXPECT_FALSE(FailingSourcesText(watch, seeds, kStart + seconds(12))) << "still looking";
  NoteLook(watch, kSeed, kSeed, Look::kCertificate, UntrustedCertificateWords("it has expired"), kStart);
  TakeDueWebSeeds(watch, kStart + seconds(12));
  CountSourceFailure(watch, kSeed, kSeed, refused, kStart + seconds(12));
  EXPECT_EQ(FailingSourcesText(watch, seeds, kStart + seconds(12)),
            "Nothing is coming in: http://127.0.0.1:8081/: the server's certificate could not be verified, so it "
            "is not trusted: it has expired. The download goes on when a source answers.");

  // A look that finds nothing (or cannot connect) leaves the engine's words.
  DownloadWatch other;
  CountSourceFailure(other, kSeed, kSeed, refused, kStart);
  NoteLookBegun(other, kSeed);
  NoteLook(other, kSeed, kSeed, Look::kCertificate, std::nullopt, kStart);
  EXPECT_EQ(other.failing.at(kSeed).words, refused.words);
  EXPECT_TRUE(FailingSourcesText(other, seeds, kStart + seconds(10)));
}

// A look that got as far as it says: connected, shaken hands, answered.
SeedLook LookThatGot(bool secure, bool connected, bool secured, std::optional<SeedAnswer> answer = std::nullopt) {
  SeedLook look;
  look.secure = secure;
  look.connected = connected;
  look.secured = secured;
  look.answer = answer;
  return look;
}

// What the program's own look at a seed reads from the head of its answer
// to a small range, and from how far its connection and handshake got.
TEST(DownloadWatchTest, ALookSaysWhatTheEngineCouldNot) {
  const ByteRange asked{0, 1023};
  const std::string encoded = "the server sends the file encoded (Content-Encoding: gzip), not as it is";
  const std::string otherRange = "the server answers with another range than the one asked for";
  const std::string page = "the server answers with a web page, not the file";
  const struct {
    SeedAnswer answer;
    std::optional<std::string> words;
  } answers[] = {
      {{206, "", "bytes 0-1023/16777216", "application/octet-stream"}, std::nullopt},
      {{206, "identity", "bytes 0-1023/16777216", ""}, std::nullopt},
      {{206, "gzip", "bytes 0-1023/16777216", "application/octet-stream"}, encoded},
      {{200, "gzip", "", "text/html"}, encoded},
      {{206, "", "bytes 1024-2047/16777216", ""}, otherRange + " (bytes 1024-2047 for 0-1023)"},
      {{206, "", "bytes 0-99/100", ""}, otherRange + " (bytes 0-99 for 0-1023)"},
      {{206, "", "bytes */16777216", ""}, otherRange},
      {{200, "", "", "text/html; charset=utf-8"}, page},
      {{200, "", "", "application/xhtml+xml"}, page},
      {{200, "", "", "application/octet-stream"}, std::nullopt},  // ignores ranges: the engine's words
  };
  for (const auto& c : answers) {
    EXPECT_EQ(AnswerFaultWords(c.answer, asked), c.words) << c.answer.status << " " << c.answer.contentRange;
    EXPECT_EQ(LookWords(Look::kData, LookThatGot(false, true, false, c.answer), asked), c.words)
        << c.answer.contentRange;
  }
  EXPECT_EQ(LookWords(Look::kAnswer, LookThatGot(false, true, false), asked), std::nullopt) << "no answer came";

  const struct {
    SeedLook look;
    std::optional<std::string> words;
  } connections[] = {
      {LookThatGot(true, false, false), "no answer to the connection"},
      {LookThatGot(true, true, false), "the server took the connection but did not finish the secure handshake"},
      {LookThatGot(true, true, true), std::nullopt},
      {LookThatGot(false, false, false), "no answer to the connection"},
      {LookThatGot(false, true, false), std::nullopt},
  };
  for (const auto& c : connections) {
    EXPECT_EQ(LookWords(Look::kConnection, c.look, asked), c.words) << c.look.secure << c.look.connected;
  }
}

// The engine takes an encoded answer as the file and bans the seed for the
// hash check it fails; once a look finds why, the seed is a source that
// cannot serve, named, and looked at again instead of fetched from when its
// wait is over, until its answers are the file.
TEST(DownloadWatchTest, ASeedWhoseAnswersAreNotTheFileIsLookedAtBeforeItIsAddedAgain) {
  const std::vector<std::string> seeds{kSeed};
  const std::string encoded = "the server sends the file encoded (Content-Encoding: gzip), not as it is";
  DownloadWatch watch;
  CountBadData(watch, kSeed, 0, kStart);
  EXPECT_FALSE(NoteLook(watch, kSeed, kSeed, Look::kData, std::nullopt, kStart)) << "nothing found: bad data";
  EXPECT_TRUE(watch.failing.empty());
  EXPECT_FALSE(NoteLook(watch, kSeed, kSeed, Look::kData, encoded, kStart));
  ASSERT_TRUE(watch.failing.count(kSeed));
  EXPECT_TRUE(watch.failing.at(kSeed).lookBeforeAdding);
  EXPECT_EQ(TakeDueWebSeeds(watch, kStart + seconds(2)), seeds);
  NoteLookBegun(watch, kSeed);
  EXPECT_FALSE(NoteLook(watch, kSeed, kSeed, Look::kAgain, encoded, kStart + seconds(2))) << "still encoded";
  EXPECT_TRUE(TakeDueWebSeeds(watch, kStart + seconds(5)).empty()) << "a longer wait";
  EXPECT_EQ(TakeDueWebSeeds(watch, kStart + seconds(6)), seeds);
  EXPECT_EQ(FailingSourcesText(watch, seeds, kStart + seconds(10)),
            "Nothing is coming in: http://127.0.0.1:8081/: " + encoded + ". The download goes on when a source answers.");
  EXPECT_TRUE(NoteLook(watch, kSeed, kSeed, Look::kAgain, std::nullopt, kStart + seconds(12))) << "fixed: added";
  EXPECT_FALSE(watch.failing.at(kSeed).lookBeforeAdding);
  EXPECT_FALSE(watch.stopped);

  // Answers the engine could not take keep the words a look found for them.
  DownloadWatch other;
  const SourceFailure invalidRange{"does not answer range requests", false, Look::kAnswer};
  CountSourceFailure(other, kSeed, kSeed, invalidRange, kStart);
  NoteLookBegun(other, kSeed);
  EXPECT_FALSE(FailingSourcesText(other, seeds, kStart + seconds(10))) << "still looking";
  NoteLook(other, kSeed, kSeed, Look::kAnswer, "the server answers with a web page, not the file", kStart);
  TakeDueWebSeeds(other, kStart + seconds(2));
  CountSourceFailure(other, kSeed, kSeed, invalidRange, kStart + seconds(2));
  EXPECT_EQ(other.failing.at(kSeed).words, "the server answers with a web page, not the file");
  EXPECT_FALSE(other.failing.at(kSeed).lookBeforeAdding) << "the engine takes none of its answers";
}

// A connection still being made 10 s after it began is the seed's failure;
// one seen made in between starts the count again.
TEST(DownloadWatchTest, AConnectionThatIsNeverMadeIsAFailureAfterTenSeconds) {
  const std::string other = "https://127.0.0.1:8443/";
  DownloadWatch watch;
  std::vector<int> stalledAt;
  for (int second = 0; second <= 30; ++second) {
    std::set<std::string> connecting{kSeed};
    if (second != 15) connecting.insert(other);  // made at 15 s, and a new one after
    for (const std::string& seed : StalledConnections(watch, connecting, kStart + seconds(second))) {
      stalledAt.push_back(seed == kSeed ? second : -second);
    }
  }
  EXPECT_EQ(stalledAt, (std::vector<int>{10, -10, 21, -26}));
}

// The download is slow: each second for 30 s brought under 1 KB, from
// sources that fail nothing. Told once.
TEST(DownloadWatchTest, ASlowDownloadIsToldOnce) {
  const std::vector<std::string> seeds{kSeed};
  const struct {
    const char* what;
    std::vector<int> bytesEachSecond;  // repeated for 60 s
    bool taking;
    std::optional<int> toldAt;  // second
  } cases[] = {
      {"trickle", {500}, true, 30},
      {"just under 1 KB/s", {1000}, true, 30},
      {"1 KB/s", {1024}, true, std::nullopt},
      {"a fast second now and then", {0, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500,
                                      500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 100000},
       true, std::nullopt},
      {"nothing at all: the sources fail", {0}, true, std::nullopt},
      {"nothing to take", {500}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SlowWatch watch;
    std::int64_t received = 0;
    std::vector<int> toldAt;
    for (int second = 0; second <= 60; ++second) {
      if (second > 0) received += c.bytesEachSecond[std::size_t(second - 1) % c.bytesEachSecond.size()];
      // Ticks come ten times a second; one look a second is all it takes.
      for (int tick = 0; tick < 10; ++tick) {
        const auto now = kStart + seconds(second) + std::chrono::milliseconds(100 * tick);
        std::optional<std::string> told = SlowSourcesText(watch, received, c.taking, seeds, now);
        if (!told) continue;
        toldAt.push_back(second);
        EXPECT_EQ(*told, "The download is slow: under 1 KB/s for 30 s from http://127.0.0.1:8081/. It goes on.");
      }
    }
    EXPECT_EQ(toldAt, c.toldAt ? std::vector<int>{*c.toldAt} : std::vector<int>{}) << c.what;
  }
  SlowWatch noSource;
  for (int second = 0; second <= 60; ++second) {
    EXPECT_FALSE(SlowSourcesText(noSource, 500 * second, true, {}, kStart + seconds(second)));
  }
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
