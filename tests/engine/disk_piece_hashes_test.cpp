// Pieces hashed from their blocks as written, several at once: every piece
// gets its own hash whatever its length and however its blocks interleave
// with others', blocks held past the share are hashed ahead of their piece
// (in lanes, or alone when too few pieces are held), and a piece whose
// blocks did not all come in order is left to be read back.
#include "disk_piece_hashes.h"

#include <gtest/gtest.h>

#include <libtorrent/disk_interface.hpp>
#include <libtorrent/hasher.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace lt = libtorrent;

namespace {

const int kBlock = lt::default_block_size;

std::string Bytes(int length, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

struct Fixture {
  explicit Fixture(int parts, std::int64_t held = 64 << 20) : hashes(parts, held, blocks) {}

  // Block `index` of the piece, as the back end hands it over.
  bool Hold(int piece, int index) {
    const std::string& bytes = pieces.at(piece);
    int offset = index * kBlock;
    int length = std::min(kBlock, static_cast<int>(bytes.size()) - offset);
    char* block = blocks.Take();
    std::memcpy(block, bytes.data() + offset, static_cast<std::size_t>(length));
    bool held = hashes.Hold(lt::piece_index_t(piece), offset, block, length);
    if (!held) blocks.Give(block);
    return held;
  }
  int Blocks(int piece) const {
    return (static_cast<int>(pieces.at(piece).size()) + kBlock - 1) / kBlock;
  }
  void Await(int piece) {
    hashes.Await(lt::piece_index_t(piece), static_cast<int>(pieces.at(piece).size()),
                 [this, piece](const std::optional<lt::sha1_hash>& hash) {
                   EXPECT_EQ(answers.count(piece), 0u) << "piece " << piece << " answered twice";
                   answers[piece] = hash;
                 });
  }
  lt::sha1_hash Expected(int piece) const {
    const std::string& bytes = pieces.at(piece);
    return lt::hasher(bytes.data(), static_cast<int>(bytes.size())).final();
  }

  DiskBlocks blocks{4096};
  DiskPieceHashes hashes;
  std::map<int, std::string> pieces;
  std::map<int, std::optional<lt::sha1_hash>> answers;
};

TEST(DiskPieceHashesTest, PiecesWaitingTogetherGetTheirOwnHashes) {
  Fixture f(2);
  // 40 pieces over two parts: more than a set of lanes in each, the last
  // one short and ending inside 64 bytes.
  for (int piece = 0; piece < 40; ++piece) {
    f.pieces[piece] = Bytes(piece == 39 ? 12345 : 3 * kBlock + 1000, static_cast<unsigned>(piece));
  }
  // Blocks of the pieces interleaved, as from several sources at once.
  for (int index = 0; index < 4; ++index) {
    for (int piece = 0; piece < 40; ++piece) {
      if (index < f.Blocks(piece)) f.Hold(piece, index);
    }
  }
  for (int piece = 0; piece < 40; ++piece) f.Await(piece);
  if (Sha1Lanes::Pay()) {  // else each piece was answered as it came
    EXPECT_TRUE(f.hashes.Due(lt::piece_index_t(0)));
    EXPECT_EQ(f.hashes.Waiting(lt::piece_index_t(0)), 20);
    f.hashes.Run(lt::piece_index_t(0));  // the even pieces' part only
    EXPECT_EQ(f.answers.size(), 20u);
    EXPECT_EQ(f.hashes.Waiting(lt::piece_index_t(1)), 20);
    f.hashes.Run(lt::piece_index_t(1));
  }
  ASSERT_EQ(f.answers.size(), 40u);
  for (int piece = 0; piece < 40; ++piece) {
    ASSERT_TRUE(f.answers[piece].has_value()) << "piece " << piece;
    EXPECT_EQ(*f.answers[piece], f.Expected(piece)) << "piece " << piece;
  }
}

TEST(DiskPieceHashesTest, BlocksHeldPastTheShareAreHashedAheadOfTheirPiece) {
  // Pieces in lanes, and too few for lanes, each hashed alone.
  for (int count : {8, 3}) {
    Fixture f(1, 3 * kBlock);
    for (int piece = 0; piece < count; ++piece) {
      // Piece 1's last block ends inside 64 bytes; piece 2 is one short block.
      int size = piece == 1 ? kBlock + 100 : piece == 2 ? 100 : 4 * kBlock;
      f.pieces[piece] = Bytes(size, static_cast<unsigned>(piece));
    }
    for (int piece = 0; piece < count; ++piece) {
      for (int index = 0; index < std::min(2, f.Blocks(piece)); ++index) f.Hold(piece, index);
    }
    EXPECT_EQ(f.hashes.Due(lt::piece_index_t(0)), Sha1Lanes::Pay()) << count;
    f.hashes.Run(lt::piece_index_t(0));  // none waits: they are hashed so far
    EXPECT_FALSE(f.hashes.Due(lt::piece_index_t(0))) << count;
    EXPECT_TRUE(f.answers.empty()) << count;
    for (int piece = 0; piece < count; ++piece) {
      for (int index = 2; index < f.Blocks(piece); ++index) f.Hold(piece, index);
      f.Await(piece);
    }
    f.hashes.Run(lt::piece_index_t(0));
    for (int piece = 0; piece < count; ++piece) {
      ASSERT_TRUE(f.answers[piece].has_value()) << count << " pieces, piece " << piece;
      EXPECT_EQ(*f.answers[piece], f.Expected(piece)) << count << " pieces, piece " << piece;
    }
  }
}

TEST(DiskPieceHashesTest, APieceNotHeldInOrderIsLeftToBeReadBack) {
  struct Case {
    const char* what;
    std::vector<int> blocks;  // held in this order; -1 awaits
    bool held;                // only where pieces wait for lanes
  };
  const Case cases[] = {
      {"a block before the first", {1, 0, 2, -1}, false},
      {"a block written again", {0, 1, 1, 2, -1}, false},
      {"a block missing", {0, 2, -1}, false},
      {"a block after the piece was complete", {0, 1, 2, -1, 2}, true},
  };
  for (const Case& c : cases) {
    if (c.held && !Sha1Lanes::Pay()) continue;
    Fixture f(1);
    f.pieces[5] = Bytes(3 * kBlock, 5);
    for (int block : c.blocks) {
      if (block < 0) {
        f.Await(5);
      } else {
        f.Hold(5, block);
      }
    }
    f.hashes.Run(lt::piece_index_t(5));
    ASSERT_EQ(f.answers.count(5), 1u) << c.what;
    EXPECT_FALSE(f.answers[5].has_value()) << c.what;
    EXPECT_EQ(f.hashes.Waiting(lt::piece_index_t(5)), 0) << c.what;
  }
}

TEST(DiskPieceHashesTest, AWaitingPieceForgottenIsLeftToBeReadBack) {
  if (!Sha1Lanes::Pay()) GTEST_SKIP() << "pieces are answered as they come";
  Fixture f(1);
  f.pieces[0] = Bytes(kBlock, 1);
  ASSERT_TRUE(f.Hold(0, 0));
  f.Await(0);
  f.hashes.Forget(lt::piece_index_t(0));
  ASSERT_EQ(f.answers.count(0), 1u);
  EXPECT_FALSE(f.answers[0].has_value());
  EXPECT_EQ(f.hashes.Waiting(lt::piece_index_t(0)), 0);
}

}  // namespace
