// The program's disk back end driven as the engine drives it, with two
// files and a pad between them: the fixture of the back end's tests.
#pragma once

#include "disk_back_end.h"
#include "disk_changes.h"
#include "engine_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <libtorrent/disk_observer.hpp>
#include <libtorrent/error.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/performance_counters.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/storage_defs.hpp>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "scratch_folder.h"

namespace lt = libtorrent;


constexpr int kPiece = 32768;

// a.bin (20000 bytes) and a pad to the piece boundary, then sub/b.bin over
// two and a half pieces: piece 0 ends in the pad, piece 1 is b.bin's start.
inline lt::file_storage Layout() {
  lt::file_storage files;
  files.set_piece_length(kPiece);
  files.add_file("t/a.bin", 20000);
  files.add_file("t/.pad/12768", 12768, lt::file_storage::flag_pad_file);
  files.add_file("t/sub/b.bin", 80000);
  files.set_num_pieces(static_cast<int>((files.total_size() + kPiece - 1) / kPiece));
  return files;
}

inline std::string Payload(const lt::file_storage& files) {  // pad bytes are zeros
  std::mt19937 random(7);
  std::string bytes(static_cast<std::size_t>(files.total_size()), '\0');
  for (std::size_t i = 0; i < 20000; ++i) bytes[i] = static_cast<char>(random());
  for (std::size_t i = kPiece; i < bytes.size(); ++i) bytes[i] = static_cast<char>(random());
  return bytes;
}

struct Observer : lt::disk_observer {
  int calls = 0;
  void on_disk() override { ++calls; }
};

// Another program writes over a few bytes of `file`.
inline void Overwrite(const std::filesystem::path& file) {
  std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
  stream.seekp(100);
  stream << "changed";
}

class DiskBackEndTest : public ::testing::Test {
 protected:
  void Start(int maxQueuedBytes = 1 << 20) {
    settings_.set_int(lt::settings_pack::max_queued_disk_bytes, maxQueuedBytes);
    disk_ = MakeDiskBackEnd(ios_, settings_, counters_);
    lt::storage_params params(files_, nullptr, path_, lt::storage_mode_sparse, priorities_,
                              lt::sha1_hash());
    storage_ = disk_->new_torrent(params, nullptr);
  }

  // Runs the engine's side until `done` holds (ten seconds at most).
  template <typename Done>
  void RunUntil(Done done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
      ios_.restart();
      ios_.run_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(done());
  }

  // Writes the piece's blocks and answers the error of its hash.
  lt::storage_error WriteAndHash(int piece) {
    for (int start = 0; start < files_.piece_size(lt::piece_index_t(piece));
         start += lt::default_block_size) {
      disk_->async_write(storage_, Block(piece, start), payload_.data() + piece * kPiece + start,
                         nullptr, [](const lt::storage_error&) {});
    }
    std::optional<lt::storage_error> answer;
    disk_->async_hash(
        storage_, lt::piece_index_t(piece), {}, lt::disk_interface::v1_hash,
        [&](lt::piece_index_t, const lt::sha1_hash&, const lt::storage_error& e) { answer = e; });
    disk_->submit_jobs();
    RunUntil([&] { return answer.has_value(); });
    return answer.value_or(lt::storage_error());
  }

  lt::storage_error ReadBlock(int piece) {
    std::optional<lt::storage_error> answer;
    disk_->async_read(storage_, Block(piece, 0),
                      [&](lt::disk_buffer_holder, const lt::storage_error& e) { answer = e; });
    disk_->submit_jobs();
    RunUntil([&] { return answer.has_value(); });
    return answer.value_or(lt::storage_error());
  }

  // As the engine asks when a download completes and before resume data is saved.
  void ReleaseFiles() {
    bool answered = false;
    disk_->async_release_files(storage_, [&] { answered = true; });
    disk_->submit_jobs();
    RunUntil([&] { return answered; });
  }

  void Stop() {
    storage_.reset();
    disk_.reset();
  }

  struct TakenAway {
    const char* what;
    std::function<void()> act;
    FileChange change;
  };
  // While the back end holds sub/b.bin open, having written its last two
  // pieces, another program acts: the piece written next fails its hash.
  void ExpectTakenAwayFailsItsHash(const std::vector<TakenAway>& cases) {
    const std::string b = (scratch_.path() / "t/sub/b.bin").make_preferred().string();
    for (const TakenAway& c : cases) {
      Start();
      EXPECT_FALSE(WriteAndHash(3).ec) << c.what;  // b.bin's end: the file has its size
      EXPECT_FALSE(WriteAndHash(2).ec) << c.what;
      c.act();
      lt::storage_error error = WriteAndHash(1);
      EXPECT_EQ(error.ec, FileChangeError(c.change)) << c.what << ": " << error.ec.message();
      EXPECT_EQ(error.file(), lt::file_index_t(2)) << c.what;
      EXPECT_TRUE(IsChangedFile(b)) << c.what;
      Stop();
      ForgetChangedFile(b);
      std::filesystem::remove_all(scratch_.path() / "t");
      std::filesystem::remove_all(scratch_.path() / "moved");
    }
  }

  struct Changed {
    const char* what;
    std::function<void()> act;
    FileChange change;
    bool aToo = false;  // a.bin goes with it
  };
  // The download complete, nothing reads sub/b.bin (the first case first
  // leaves it alone for a while); then another program acts: the change is
  // found out within seconds and the program is told, once for each file.
  // `moved_` is there for the acts to use.
  void ExpectChangedFoundOutWithinSeconds(const std::vector<Changed>& cases) {
    const std::string a = (scratch_.path() / "t/a.bin").make_preferred().string();
    const std::string b = (scratch_.path() / "t/sub/b.bin").make_preferred().string();
    std::atomic<int> told{0};
    SetFileChangeListener([&] { ++told; });
    bool leftAlone = true;
    for (const Changed& c : cases) {
      Start();
      for (int piece = 0; piece < files_.num_pieces(); ++piece) {
        ASSERT_FALSE(WriteAndHash(piece).ec) << c.what;
      }
      ReleaseFiles();  // complete: the files are as the back end left them
      if (leftAlone) {
        // Looked at for a while (every 2 s where the system tells nothing).
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        EXPECT_FALSE(IsChangedFile(b));
        EXPECT_EQ(told, 0);
        leftAlone = false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a time of its own
      c.act();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while ((!IsChangedFile(b) || IsChangedFile(a) != c.aToo) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      EXPECT_EQ(FileChangeOf(b), FileChangeError(c.change)) << c.what;
      EXPECT_EQ(told.exchange(0), c.aToo ? 2 : 1) << c.what;
      EXPECT_EQ(IsChangedFile(a), c.aToo) << c.what;
      EXPECT_EQ(ReadBlock(2).ec, FileChangeError(c.change)) << c.what << ": the engine hears of it";
      Stop();
      ForgetChangedFile(b);
      ForgetChangedFile(a);
      std::filesystem::remove_all(scratch_.path() / "t");
      std::filesystem::remove_all(moved_);
    }
    SetFileChangeListener(nullptr);
  }

  lt::peer_request Block(int piece, int start) const {
    lt::peer_request r;
    r.piece = lt::piece_index_t(piece);
    r.start = start;
    r.length = std::min(lt::default_block_size, files_.piece_size(r.piece) - start);
    return r;
  }

  ScratchFolder scratch_;
  std::string path_ = Utf8FromPath(scratch_.path());
  const std::filesystem::path moved_ = scratch_.path() / "moved";
  lt::file_storage files_ = Layout();
  std::string payload_ = Payload(files_);
  lt::aux::vector<lt::download_priority_t, lt::file_index_t> priorities_;
  lt::io_context ios_;
  lt::settings_pack settings_;
  lt::counters counters_;
  std::unique_ptr<lt::disk_interface> disk_;
  lt::storage_holder storage_;
};
