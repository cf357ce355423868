// Counting web-seed failures: a wait before a dropped seed is added again, and
// the point at which failures without progress stop the download.
#include "download_watch.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::seconds;

const WatchClock::time_point kStart{};
const WebSeedFailure kBadData{"http://127.0.0.1:8081/", "bad data", true};
const WebSeedFailure kNotFound{"http://127.0.0.1:8081/a.bin", "404 Not Found", false};

TEST(DownloadWatchTest, ADroppedSeedComesBackAfterAWaitThatDoubles) {
  DownloadWatch watch;
  EXPECT_FALSE(CountWebSeedFailure(watch, kBadData, 5, kStart));
  EXPECT_TRUE(TakeDueWebSeeds(watch, kStart + seconds(1)).empty());
  EXPECT_EQ(TakeDueWebSeeds(watch, kStart + seconds(2)), std::vector<std::string>{kBadData.url});
  EXPECT_TRUE(TakeDueWebSeeds(watch, kStart + seconds(3)).empty()) << "taken once";

  EXPECT_FALSE(CountWebSeedFailure(watch, kBadData, 5, kStart + seconds(10)));
  EXPECT_TRUE(TakeDueWebSeeds(watch, kStart + seconds(13)).empty());
  EXPECT_EQ(TakeDueWebSeeds(watch, kStart + seconds(14)).size(), 1u);

  // A seed the engine keeps (it answered an error) is retried by the engine itself.
  CountWebSeedFailure(watch, kNotFound, 5, kStart + seconds(20));
  EXPECT_TRUE(TakeDueWebSeeds(watch, kStart + seconds(1000)).empty());
}

TEST(DownloadWatchTest, OnlyFailuresWithoutANewPieceInBetweenStopTheDownload) {
  const struct {
    std::vector<int> piecesAtEachFailure;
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
    for (int pieces : c.piecesAtEachFailure) {
      stops = CountWebSeedFailure(watch, pieces % 2 ? kNotFound : kBadData, pieces, kStart);
    }
    EXPECT_EQ(stops, c.stops) << testing::PrintToString(c.piecesAtEachFailure);
  }
}

TEST(DownloadWatchTest, AnHttpsUrlIsFoundByItsPort) {
  const std::vector<std::string> urls = {"http://127.0.0.1:8443/a.bin", "https://files.example.org/a.bin",
                                         "https://127.0.0.1:8443/", "https://[::1]/b.bin"};
  const struct {
    int port;
    std::string url;
  } cases[] = {{443, "https://files.example.org/a.bin"}, {8443, "https://127.0.0.1:8443/"}, {80, ""}};
  for (const auto& c : cases) EXPECT_EQ(HttpsUrlOnPort(urls, c.port), c.url) << c.port;
  EXPECT_EQ(HttpsUrlOnPort({"https://[::1]/b.bin"}, 443), "https://[::1]/b.bin");
  EXPECT_EQ(HttpsUrlOnPort({"https://[::1]:9443"}, 9443), "https://[::1]:9443");
}

}  // namespace
