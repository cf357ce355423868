// The disk back end on Linux: what only Linux lets another program do to a
// file held open (remove its folder, rename another file over it) or to one
// left alone (write it through a hard link: Windows' watch of folders does
// not tell of that), and the calls the back end makes, in their order
// (file_trace.h): written data synced before the files are let go of, and
// not taken as synced when it cannot be; a file left alone not looked at
// again and again.
#include "disk_back_end_fixture.h"
#include "file_trace.h"

namespace {

TEST_F(DiskBackEndTest, APieceWrittenAfterItsOpenFileWasRemovedOrReplacedFailsItsHash) {
  const std::filesystem::path b = (scratch_.path() / "t/sub/b.bin").make_preferred();
  ExpectTakenAwayFailsItsHash({
      {"folder removed", [&] { std::filesystem::remove_all(scratch_.path() / "t"); }, FileChange::kGone},
      {"file replaced by a copy that keeps its time",
       [&] {
         std::filesystem::path copy = b.string() + ".copy";
         std::filesystem::copy_file(b, copy);
         std::filesystem::last_write_time(copy, std::filesystem::last_write_time(b));
         std::filesystem::rename(copy, b);
       },
       FileChange::kGone},
  });
}

// A file has as many names as links to it, in any folder: a write through
// another name than the download's is found out as one through its own.
TEST_F(DiskBackEndTest, AFileWrittenThroughAHardLinkWhileNothingReadsItIsFoundOutWithinSeconds) {
  const std::filesystem::path b = scratch_.path() / "t/sub/b.bin";
  ExpectChangedFoundOutWithinSeconds({
      {"written through a hard link in another folder",
       [&] {
         std::filesystem::create_directories(moved_);
         std::filesystem::create_hard_link(b, moved_ / "b.bin");
         Overwrite(moved_ / "b.bin");
       },
       FileChange::kChanged},
  });
}

// A download that seeds with no peer reads nothing: a file left alone is
// never taken for changed, nor looked at (an idle program is not woken for
// it). The back end's own writes may set off a look more; then none comes
// (where a look every 2 s would go on).
TEST_F(DiskBackEndTest, AFileLeftAloneIsNotLookedAtAgainAndAgain) {
  const std::filesystem::path b = scratch_.path() / "t/sub/b.bin";
  std::atomic<int> told{0};
  SetFileChangeListener([&] { ++told; });
  Start();
  for (int piece = 0; piece < files_.num_pieces(); ++piece) ASSERT_FALSE(WriteAndHash(piece).ec);
  ReleaseFiles();  // complete: the files are as the back end left them
  StartFileTrace();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point released = Clock::now();
  Clock::time_point lastLook = released;
  for (std::size_t traced = 0; Clock::now() - lastLook < std::chrono::milliseconds(2500) &&
                               Clock::now() - released < std::chrono::seconds(10);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<FileCall> calls = FileTraceSoFar();
    for (; traced < calls.size(); ++traced) {
      if (calls[traced].call == "stat" && calls[traced].path == b.string()) {
        lastLook = Clock::now();
      }
    }
  }
  StopFileTrace();
  EXPECT_GE(Clock::now() - lastLook, std::chrono::milliseconds(2500))
      << "looked at again and again while left alone";
  EXPECT_FALSE(IsChangedFile(b.string()));
  EXPECT_EQ(told, 0);
  Stop();
  SetFileChangeListener(nullptr);
}

// The engine asks the back end to let go of the files when a download
// completes and before it saves resume data: the answer comes only once the
// data written into each file is on the disk. A file only read is not synced,
// nor one that nothing was written into since the last time.
TEST_F(DiskBackEndTest, LettingGoOfTheFilesSyncsWhatWasWrittenFirst) {
  std::filesystem::create_directories(scratch_.path() / "t");
  std::ofstream(scratch_.path() / "t/a.bin", std::ios::binary) << payload_.substr(0, 20000);
  const std::string a = (scratch_.path() / "t/a.bin").string();
  const std::string b = (scratch_.path() / "t/sub/b.bin").string();
  Start();
  StartFileTrace();
  for (int piece = 1; piece < files_.num_pieces(); ++piece) ASSERT_FALSE(WriteAndHash(piece).ec);
  ASSERT_FALSE(ReadBlock(0).ec);
  std::vector<FileCall> atAnswer;
  bool answered = false;
  disk_->async_release_files(storage_, [&] { atAnswer = StopFileTrace(), answered = true; });
  disk_->submit_jobs();
  RunUntil([&] { return answered; });
  auto last = [&](const std::string& call, const std::string& path) {
    for (int i = static_cast<int>(atAnswer.size()) - 1; i >= 0; --i) {
      if (atAnswer[i].call == call && atAnswer[i].path == path) return i;
    }
    return -1;
  };
  ASSERT_GE(last("pwrite", b), 0);
  EXPECT_GT(last("fdatasync", b), last("pwrite", b)) << "b.bin synced after its last write";
  EXPECT_EQ(last("fdatasync", a), -1) << "a.bin was only read";

  StartFileTrace();
  ReleaseFiles();
  for (const FileCall& call : StopFileTrace()) {
    EXPECT_NE(call.call, "fdatasync") << call.path << ": nothing was written since";
  }
}

// A file the back end closed after writing into it (the open files are
// limited) is opened again to be synced when the engine has the back end let
// go of the files. When that open fails (here as a folder made unreadable
// would make it), the data is no more known to be on the disk than after a
// failed sync: the file counts as changed, and resume data claims none of it.
TEST_F(DiskBackEndTest, AWrittenFileThatCannotBeOpenedToBeSyncedIsNotTakenAsSynced) {
  const std::string a = (scratch_.path() / "t/a.bin").string();
  const std::string b = (scratch_.path() / "t/sub/b.bin").string();
  settings_.set_int(lt::settings_pack::file_pool_size, 1);
  Start();
  for (int piece = 0; piece < files_.num_pieces(); ++piece) ASSERT_FALSE(WriteAndHash(piece).ec);
  const lt::error_code denied(EACCES, lt::generic_category());
  FailOpens(a, EACCES);
  ReleaseFiles();
  FailNoOpens();
  EXPECT_EQ(FileChangeOf(a), denied) << "a.bin, closed when b.bin was opened, was taken as synced";
  EXPECT_EQ(ReadBlock(0).ec, denied) << "the engine hears of it";
  EXPECT_FALSE(IsChangedFile(b)) << "b.bin, held open, was synced";
  Stop();
  ForgetChangedFile(a);
}

}  // namespace
