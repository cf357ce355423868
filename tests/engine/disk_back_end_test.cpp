// The program's disk back end driven as the engine drives it: blocks written
// in any order, hashes asked for before the writes are done, reads across
// file and pad-file boundaries, a file cut short, a writer told to wait,
// files changed by another program. (disk_back_end_trace_test.cpp: the
// calls the back end makes, in their order.)
#include "disk_back_end_fixture.h"

namespace {

TEST_F(DiskBackEndTest, BlocksInAnyOrderHashAndReadBackAcrossFilesAndPads) {
  Start();
  const int pieces = files_.num_pieces();
  int writes = 0, hashes = 0, failures = 0;
  // Last block first; each piece's hash is asked for as soon as its blocks
  // are handed over, before any write has been done.
  for (int piece = pieces - 1; piece >= 0; --piece) {
    for (int start = files_.piece_size(lt::piece_index_t(piece)) - 1; start >= 0;
         start -= lt::default_block_size) {
      lt::peer_request r = Block(piece, start / lt::default_block_size * lt::default_block_size);
      disk_->async_write(storage_, r, payload_.data() + piece * kPiece + r.start, nullptr,
                         [&](const lt::storage_error& e) { ++writes, failures += bool(e.ec); });
    }
    disk_->async_hash(
        storage_, lt::piece_index_t(piece), {}, lt::disk_interface::v1_hash,
        [&, piece](lt::piece_index_t p, const lt::sha1_hash& hash, const lt::storage_error& e) {
          ++hashes;
          const int size = files_.piece_size(p);
          EXPECT_EQ(hash, lt::hasher(payload_.data() + piece * kPiece, size).final())
              << "piece " << piece;
          failures += bool(e.ec);
        });
  }
  disk_->submit_jobs();
  RunUntil([&] { return hashes == pieces; });
  EXPECT_EQ(failures, 0);

  // A read over a.bin's end, the pad and into nothing else of piece 0.
  std::string got;
  lt::peer_request r = Block(0, lt::default_block_size);
  disk_->async_read(storage_, r, [&](lt::disk_buffer_holder block, const lt::storage_error& e) {
    EXPECT_FALSE(e.ec) << e.ec.message();
    got.assign(block.data(), static_cast<std::size_t>(r.length));
  });
  disk_->submit_jobs();
  RunUntil([&] { return !got.empty(); });
  EXPECT_EQ(got, payload_.substr(lt::default_block_size, static_cast<std::size_t>(r.length)));

  bool stopped = false;
  disk_->async_stop_torrent(storage_, [&] { stopped = true; });
  RunUntil([&] { return stopped; });
  EXPECT_EQ(writes, 7);
  EXPECT_EQ(ReadFile(scratch_.path() / "t/a.bin"), payload_.substr(0, 20000));
  EXPECT_EQ(ReadFile(scratch_.path() / "t/sub/b.bin"), payload_.substr(kPiece));
  EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "t/.pad"));
}

// Blocks that come in order are hashed as they are written; a block written
// again (a peer's bad data replaced) must count as it ends up on disk.
TEST_F(DiskBackEndTest, AHashMatchesWhatIsOnDiskWhenABlockIsWrittenAgain) {
  Start();
  const std::string wrong(lt::default_block_size, 'x');
  const char* piece1 = payload_.data() + kPiece;
  const struct {
    int start;
    const char* data;
  } writes[] = {
      {0, wrong.data()}, {lt::default_block_size, piece1 + lt::default_block_size}, {0, piece1}};
  int answers = 0;
  for (const auto& w : writes) {
    disk_->async_write(storage_, Block(1, w.start), w.data, nullptr,
                       [&](const lt::storage_error&) { ++answers; });
  }
  lt::sha1_hash got;
  disk_->async_hash(storage_, lt::piece_index_t(1), {}, lt::disk_interface::v1_hash,
                    [&](lt::piece_index_t, const lt::sha1_hash& hash, const lt::storage_error&) {
                      got = hash, ++answers;
                    });
  // Piece 2 in order: hashed from the blocks as they went by.
  for (int start = 0; start < kPiece; start += lt::default_block_size) {
    disk_->async_write(storage_, Block(2, start), payload_.data() + 2 * kPiece + start, nullptr,
                       [&](const lt::storage_error&) { ++answers; });
  }
  lt::sha1_hash got2;
  disk_->async_hash(storage_, lt::piece_index_t(2), {}, lt::disk_interface::v1_hash,
                    [&](lt::piece_index_t, const lt::sha1_hash& hash, const lt::storage_error&) {
                      got2 = hash, ++answers;
                    });
  disk_->submit_jobs();
  RunUntil([&] { return answers == 7; });
  EXPECT_EQ(got, lt::hasher(piece1, kPiece).final());
  EXPECT_EQ(got2, lt::hasher(payload_.data() + 2 * kPiece, kPiece).final());
}

// v2 torrents check SHA-256 of each block, of a piece or of one block.
TEST_F(DiskBackEndTest, BlockHashesOfV2Torrents) {
  std::filesystem::create_directories(scratch_.path() / "t/sub");
  std::ofstream(scratch_.path() / "t/sub/b.bin", std::ios::binary) << payload_.substr(kPiece);
  Start();
  auto blockHash = [&](int piece, int start) {
    const int size =
        std::min(lt::default_block_size, files_.piece_size2(lt::piece_index_t(piece)) - start);
    return lt::hasher256(payload_.data() + piece * kPiece + start, size).final();
  };
  std::vector<lt::sha256_hash> blocks(2);
  lt::sha256_hash single;
  int answers = 0;
  disk_->async_hash(storage_, lt::piece_index_t(1), blocks, {},
                    [&](lt::piece_index_t, const lt::sha1_hash&, const lt::storage_error& e) {
                      EXPECT_FALSE(e.ec);
                      ++answers;
                    });
  disk_->async_hash2(
      storage_, lt::piece_index_t(3), 0, {},
      [&](lt::piece_index_t, const lt::sha256_hash& hash, const lt::storage_error& e) {
        EXPECT_FALSE(e.ec);
        single = hash, ++answers;
      });
  disk_->submit_jobs();
  RunUntil([&] { return answers == 2; });
  EXPECT_EQ(blocks[0], blockHash(1, 0));
  EXPECT_EQ(blocks[1], blockHash(1, lt::default_block_size));
  EXPECT_EQ(single, blockHash(3, 0));  // the file's last, short block
}

TEST_F(DiskBackEndTest, AFileCutShortIsAnErrorNotData) {
  std::filesystem::create_directories(scratch_.path() / "t/sub");
  std::ofstream(scratch_.path() / "t/a.bin", std::ios::binary) << payload_.substr(0, 20000);
  std::ofstream(scratch_.path() / "t/sub/b.bin", std::ios::binary) << payload_.substr(kPiece, 1000);
  Start();
  lt::storage_error readError, hashError;
  int answers = 0;
  disk_->async_read(
      storage_, Block(1, lt::default_block_size),
      [&](lt::disk_buffer_holder, const lt::storage_error& e) { readError = e, ++answers; });
  disk_->async_hash(storage_, lt::piece_index_t(2), {}, lt::disk_interface::v1_hash,
                    [&](lt::piece_index_t, const lt::sha1_hash&, const lt::storage_error& e) {
                      hashError = e, ++answers;
                    });
  disk_->submit_jobs();
  RunUntil([&] { return answers == 2; });
  EXPECT_EQ(readError.ec, lt::errors::file_too_short);
  EXPECT_EQ(readError.operation, lt::operation_t::file_read);
  EXPECT_EQ(hashError.ec, lt::errors::file_too_short);
  EXPECT_EQ(hashError.file(), lt::file_index_t(2));
}

TEST_F(DiskBackEndTest, AWriterThatOutrunsTheDiskWaitsUntilItCatchesUp) {
  Start(lt::default_block_size);
  auto observer = std::make_shared<Observer>();
  int writes = 0;
  bool toldToWait = false;
  for (int start = 0; start < kPiece; start += lt::default_block_size) {
    toldToWait |= disk_->async_write(storage_, Block(1, start), payload_.data() + kPiece + start,
                                     observer, [&](const lt::storage_error&) { ++writes; });
  }
  EXPECT_TRUE(toldToWait);
  disk_->submit_jobs();
  RunUntil([&] { return writes == 2 && observer->calls == 1; });
}

// The disk threads hand their answers over in batches: every answer still
// arrives, in the order of the requests for one piece, and before whatever
// the engine asks after it (here, letting go of the files).
TEST_F(DiskBackEndTest, AnswersArriveInOrderAndBeforeWhatFollows) {
  Start();
  const int kWrites = 40;  // more than one batch, over two pieces
  std::vector<int> answered[2];
  for (int i = 0; i < kWrites; ++i) {
    const int piece = 1 + i % 2;
    disk_->async_write(storage_, Block(piece, 0), payload_.data() + piece * kPiece, nullptr,
                       [&, piece, i](const lt::storage_error& e) {
                         EXPECT_FALSE(e.ec);
                         answered[piece - 1].push_back(i);
                       });
  }
  disk_->submit_jobs();
  int answersBeforeRelease = -1;
  disk_->async_release_files(storage_, [&] {
    answersBeforeRelease = static_cast<int>(answered[0].size() + answered[1].size());
  });
  RunUntil([&] { return answersBeforeRelease >= 0; });
  EXPECT_EQ(answersBeforeRelease, kWrites);
  for (int piece = 0; piece < 2; ++piece) {
    EXPECT_TRUE(std::is_sorted(answered[piece].begin(), answered[piece].end()));
  }
}

// The engine may run the last answers after it has let go of the back end.
TEST_F(DiskBackEndTest, AnswersOutliveTheBackEnd) {
  Start();
  int answers = 0;
  for (int piece = 0; piece < files_.num_pieces(); ++piece) {
    disk_->async_write(storage_, Block(piece, 0), payload_.data() + piece * kPiece, nullptr,
                       [&](const lt::storage_error&) { ++answers; });
  }
  disk_->submit_jobs();
  storage_.reset();
  disk_.reset();
  RunUntil([&] { return answers == files_.num_pieces(); });
}

TEST_F(DiskBackEndTest, ASkippedFileGoesToTheEnginesPartFile) {
  Start();
  int answers = 0;
  disk_->async_set_file_priority(storage_,
                                 {lt::dont_download, lt::default_priority, lt::default_priority},
                                 [&](const lt::storage_error& e, auto) {
                                   EXPECT_FALSE(e.ec);
                                   ++answers;
                                 });
  disk_->async_write(storage_, Block(0, 0), payload_.data(), nullptr,
                     [&](const lt::storage_error& e) {
                       EXPECT_FALSE(e.ec);
                       ++answers;
                     });
  disk_->submit_jobs();
  RunUntil([&] { return answers == 2; });
  EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "t/a.bin"));
}

// Another program takes the file away, replaces it or cuts it short while
// blocks are still being written into it: the piece written after that
// fails its hash with the reason, instead of passing with bytes that are in
// no file at the path. The engine then stops the download and says why.
TEST_F(DiskBackEndTest, APieceWrittenAfterItsFileWasTakenAwayFailsItsHash) {
  const std::filesystem::path folder = scratch_.path() / "t";
  const std::filesystem::path b = (folder / "sub/b.bin").make_preferred();
  const std::filesystem::path sub = b.parent_path(), moved = scratch_.path() / "moved";
  ExpectTakenAwayFailsItsHash({
      {"folder moved", [&] { std::filesystem::rename(folder, moved); }, FileChange::kGone},
      {"folder moved, a copy that keeps its size and time put in its place",
       [&] {
         std::filesystem::rename(sub, moved);
         std::filesystem::create_directory(sub);
         std::filesystem::copy_file(moved / "b.bin", b);
         std::filesystem::last_write_time(b, std::filesystem::last_write_time(moved / "b.bin"));
       },
       FileChange::kGone},
      {"file cut short", [&] { std::filesystem::resize_file(b, kPiece); }, FileChange::kChanged},
  });
}

// A file the back end has let go of is looked at again when it is taken up
// and whenever the engine asks the back end to let go: what another program
// did to it meanwhile is found out either way, and no read of it passes.
TEST_F(DiskBackEndTest, AFileChangedBehindTheBackEndsBackIsFoundOut) {
  const std::filesystem::path b = (scratch_.path() / "t/sub/b.bin").make_preferred();
  const struct {
    const char* what;
    std::function<void()> act;
    FileChange change;
  } cases[] = {
      {"overwritten",
       [&] {
         std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a time of its own
         Overwrite(b);
       },
       FileChange::kChanged},
      {"removed", [&] { std::filesystem::remove(b); }, FileChange::kGone},
      {"cut short", [&] { std::filesystem::resize_file(b, 70000); }, FileChange::kChanged},
  };
  for (const auto& c : cases) {
    for (bool atRelease : {true, false}) {
      const std::string when = atRelease ? " (found at the release)" : " (found at the read)";
      Start();
      for (int piece = 0; piece < files_.num_pieces(); ++piece) {
        ASSERT_FALSE(WriteAndHash(piece).ec) << c.what << when;
      }
      ReleaseFiles();  // as the download completes: the files are as the back end left them
      EXPECT_FALSE(IsChangedFile(b.string())) << c.what << when;
      c.act();
      if (atRelease) ReleaseFiles();
      EXPECT_EQ(ReadBlock(1).ec, FileChangeError(c.change)) << c.what << when;
      EXPECT_EQ(ReadBlock(2).ec, FileChangeError(c.change)) << c.what << when;
      EXPECT_FALSE(ReadBlock(0).ec) << c.what << when << ": a.bin is untouched";
      ReleaseFiles();
      EXPECT_TRUE(IsChangedFile(b.string())) << c.what << when;
      EXPECT_FALSE(IsChangedFile((scratch_.path() / "t/a.bin").make_preferred().string())) << c.what << when;
      Stop();
      ForgetChangedFile(b.string());
      std::filesystem::remove_all(scratch_.path() / "t");
    }
  }
}

// A download that seeds with no peer reads nothing: what another program
// does to a file or to a folder on its path is still found out within
// seconds, and the program is told so that it can stop the download. A file
// left alone is never taken for changed.
TEST_F(DiskBackEndTest, AFileChangedWhileNothingReadsItIsFoundOutWithinSeconds) {
  const std::filesystem::path b = (scratch_.path() / "t/sub/b.bin").make_preferred();
  ExpectChangedFoundOutWithinSeconds({
      {"overwritten", [&] { Overwrite(b); }, FileChange::kChanged},
      {"cut short", [&] { std::filesystem::resize_file(b, 70000); }, FileChange::kChanged},
      {"removed", [&] { std::filesystem::remove(b); }, FileChange::kGone},
      {"replaced",
       [&] {
         // The same bytes: only its time tells.
         std::ofstream(b.string() + ".new", std::ios::binary) << payload_.substr(32768);
         std::filesystem::rename(b.string() + ".new", b);
       },
       FileChange::kChanged},  // closed, the file is known by its size and time
      {"its folder moved", [&] { std::filesystem::rename(b.parent_path(), moved_); },
       FileChange::kGone},
      {"a folder above moved", [&] { std::filesystem::rename(scratch_.path() / "t", moved_); },
       FileChange::kGone, true},
  });
}

}  // namespace
