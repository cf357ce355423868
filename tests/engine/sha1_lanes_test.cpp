// SHA-1 in lanes against the engine's own hasher: messages of every length
// around the padding's edges, lanes of different lengths side by side (the
// shorter ones stand still while the others go on), every number of lanes
// (each picks a different vector width), and a message moved to another lane
// halfway.
#include "sha1_lanes.h"

#include <gtest/gtest.h>

#include <libtorrent/hasher.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace lt = libtorrent;

namespace {

std::string Message(std::size_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(length, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

lt::sha1_hash Sha1(const std::string& message) {
  return lt::hasher(message.data(), static_cast<int>(message.size())).final();
}

// Feeds every message in steps of `step` bytes (a multiple of 64), then
// finishes them all.
std::vector<lt::sha1_hash> HashInLanes(const std::vector<std::string>& messages, std::size_t step) {
  Sha1Lanes lanes;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    lanes.Load(static_cast<int>(i), Sha1Lanes::kStart);
    longest = std::max(longest, messages[i].size());
  }
  for (std::size_t offset = 0; offset < longest; offset += step) {
    const unsigned char* data[Sha1Lanes::kLanes] = {};
    std::uint32_t counts[Sha1Lanes::kLanes] = {};
    for (std::size_t i = 0; i < messages.size(); ++i) {
      std::size_t whole = messages[i].size() / 64 * 64;
      if (offset >= whole) continue;
      data[i] = reinterpret_cast<const unsigned char*>(messages[i].data() + offset);
      counts[i] = static_cast<std::uint32_t>(std::min(step, whole - offset) / 64);
    }
    lanes.Feed(data, counts);
  }
  bool finish[Sha1Lanes::kLanes] = {};
  std::uint64_t length[Sha1Lanes::kLanes] = {};
  const unsigned char* tails[Sha1Lanes::kLanes] = {};
  for (std::size_t i = 0; i < messages.size(); ++i) {
    finish[i] = true;
    length[i] = messages[i].size();
    std::size_t whole = messages[i].size() / 64 * 64;
    tails[i] = reinterpret_cast<const unsigned char*>(messages[i].data() + whole);
  }
  lanes.Finish(finish, length, tails);
  std::vector<lt::sha1_hash> hashes;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    hashes.push_back(lanes.Hash(static_cast<int>(i)));
  }
  return hashes;
}

TEST(Sha1LanesTest, EveryLaneHashesItsOwnMessage) {
  // Lengths around one and two blocks of padding, a block, and pieces.
  const std::vector<std::size_t> lengths = {0,  1,   55,  56,    63,    64,    65,   119,
                                            120, 128, 1000, 16384, 16385, 49152, 70000};
  for (int count : {1, 2, 3, 4, 5, 8, 9, 12, 16}) {
    std::vector<std::string> messages;
    for (int i = 0; i < count; ++i) {
      messages.push_back(Message(lengths[static_cast<std::size_t>(i * 7 + count) % lengths.size()],
                                 static_cast<unsigned>(i + 100 * count)));
    }
    std::vector<lt::sha1_hash> hashes = HashInLanes(messages, 16384);
    for (int i = 0; i < count; ++i) {
      const std::string& message = messages[static_cast<std::size_t>(i)];
      EXPECT_EQ(hashes[static_cast<std::size_t>(i)], Sha1(message))
          << count << " lanes, lane " << i << ", " << message.size() << " bytes";
    }
  }
}

TEST(Sha1LanesTest, AMessageGoesOnInAnotherLane) {
  std::string message = Message(16384 * 3 + 10, 1);
  Sha1Lanes first;
  first.Load(3, Sha1Lanes::kStart);
  const unsigned char* data[Sha1Lanes::kLanes] = {};
  std::uint32_t counts[Sha1Lanes::kLanes] = {};
  data[3] = reinterpret_cast<const unsigned char*>(message.data());
  counts[3] = 16384 / 64;
  first.Feed(data, counts);

  Sha1Lanes second;
  second.Load(11, first.Save(3));
  data[3] = nullptr;
  counts[3] = 0;
  data[11] = reinterpret_cast<const unsigned char*>(message.data() + 16384);
  counts[11] = 2 * 16384 / 64;
  second.Feed(data, counts);
  bool finish[Sha1Lanes::kLanes] = {};
  std::uint64_t length[Sha1Lanes::kLanes] = {};
  const unsigned char* tails[Sha1Lanes::kLanes] = {};
  finish[11] = true;
  length[11] = message.size();
  tails[11] = reinterpret_cast<const unsigned char*>(message.data() + 3 * 16384);
  second.Finish(finish, length, tails);
  EXPECT_EQ(second.Hash(11), Sha1(message));
}

}  // namespace
