// The loopback tracker answered with raw HTTP announces, as a peer sends them.
#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libtorrent/bdecode.hpp>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// A fixed port, which is free for sure only in a network namespace of the test's own.
const int kPort = 6970;

// Sends one announce and answers the ports of the peers in the reply.
std::set<int> Announce(const std::string& id, int port, const std::string& event = "") {
  int connection = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kPort);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(connection, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  // The info hash is mere filler: the tracker does not look at it and keeps one list for all
  // announces.
  std::string request = "GET /announce?info_hash=%01%02&peer_id=" + id + "&port=" + std::to_string(port) +
                        (event.empty() ? "" : "&event=" + event) + " HTTP/1.0\r\n\r\n";
  send(connection, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buffer[4096];
  // The tracker closes the connection after its reply, so reading until the end gets the whole of
  // it.
  for (ssize_t n; (n = recv(connection, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, n);
  close(connection);

  std::string body = reply.substr(reply.find("\r\n\r\n") + 4);
  libtorrent::error_code error;
  libtorrent::bdecode_node answer = libtorrent::bdecode(body, error);
  EXPECT_FALSE(error) << body;
  EXPECT_EQ(answer.dict_find_int_value("interval"), Tracker::kAnnounceInterval);
  EXPECT_EQ(answer.dict_find_int_value("min interval"), Tracker::kAnnounceInterval);
  std::string peers(answer.dict_find_string_value("peers"));
  std::set<int> ports;
  for (std::size_t at = 0; at + 6 <= peers.size(); at += 6) {
    EXPECT_EQ(peers.substr(at, 4), std::string("\x7f\x00\x00\x01", 4));
    // The casts keep bytes above 127 from turning negative: 1a and e1 give 26 * 256 + 225 = 6881.
    ports.insert(static_cast<unsigned char>(peers[at + 4]) << 8 | static_cast<unsigned char>(peers[at + 5]));
  }
  return ports;
}

TEST(LoopbackTracker, AnswersWithThePeersStillThere) {
  // An ASSERT, so that nothing listens or connects outside the private namespace.
  ASSERT_TRUE(LoopbackOnly()) << "run inside a private network namespace (private-network)";
  Tracker tracker(kPort);
  // A peer is not told of itself, so the first one gets an empty list.
  EXPECT_EQ(Announce("seeder", 6881, "started"), std::set<int>{});
  EXPECT_EQ(Announce("first", 1538, "started"), std::set<int>{6881});
  // A peer is known by its id: announcing again, from another port, moves it.
  EXPECT_EQ(Announce("first", 1539), std::set<int>{6881});
  EXPECT_EQ(Announce("second", 1540, "started"), (std::set<int>{6881, 1539}));
  // The stopping peer still gets the others, with the port 1539 it had moved to no longer listed
  // afterwards.
  EXPECT_EQ(Announce("first", 1539, "stopped"), (std::set<int>{6881, 1540}));
  EXPECT_EQ(Announce("third", 1541, "started"), (std::set<int>{6881, 1540}));
  // In the order of first announces, with the stopped peer gone and the rest not moved.
  EXPECT_EQ(tracker.PeerIds(), (std::vector<std::string>{"seeder", "second", "third"}));
}

}  // namespace
