// The resume file on Linux: links another user plants, owners and
// permissions of the resume folder, a writer killed, a full disk.
#include "loopback.h"
#include "resume_bytes.h"
#include "resume_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

std::string Text(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Another user who can write to the folder plants links: none is followed,
// and the file is the owner's alone.
TEST(ResumeFileTest, NoLinkIsFollowedAndTheFileIsPrivate) {
  std::error_code error;
  ScratchFolder folder;
  const std::filesystem::path victim = folder.path() / "victim", path = folder.path() / "demo.resume";
  WriteBytes(victim, "victim");
  for (const std::filesystem::path& link : {ResumeTemporaryPath(path), path}) {
    std::filesystem::create_symlink(victim, link);
    if (link == path) {
      EXPECT_TRUE(ReadResumeFile(path).params.save_path.empty());
    }
    ASSERT_TRUE(WriteResumeFile(path, ResumeBytes(1), error)) << link;
    EXPECT_EQ(ReadFile(victim), "victim") << link;
    EXPECT_EQ(ReadResumeFile(path).params.peers.size(), 1u);
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write);
    std::filesystem::remove(path);
  }
}

// The process without a home, in `folder`: the resume folder falls back to
// "Quillow" there. Restored at the end.
class HomelessIn {
 public:
  explicit HomelessIn(const std::filesystem::path& folder) : cwd_(std::filesystem::current_path()) {
    for (auto& [name, value] : saved_) {
      if (const char* set = getenv(name)) value = set;
      unsetenv(name);
    }
    std::filesystem::current_path(folder);
  }
  ~HomelessIn() {
    std::filesystem::current_path(cwd_);
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
    }
  }

 private:
  std::pair<const char*, std::optional<std::string>> saved_[2] = {{"HOME", {}}, {"XDG_DATA_HOME", {}}};
  std::filesystem::path cwd_;
};

// The resume folder, in the application-data folder or in the fallback
// (the working directory may be shared, like /tmp), is used only when it is
// the user's alone; a link is followed only when the user made it and it
// leads to such a folder. Otherwise no resume data is kept, and why is told.
TEST(ResumeFileTest, TheResumeFolderIsUsedOnlyWhenItIsTheUsersAlone) {
  namespace fs = std::filesystem;
  const bool root = geteuid() == 0;
  ScratchFolder scratch;
  const fs::path shared = scratch.path() / "shared", quillow = shared / "Quillow";
  const fs::path own = scratch.path() / "own", others = scratch.path() / "others";
  fs::create_directories(own);
  fs::permissions(own, fs::perms::owner_all);
  // As root, a folder given away; as anyone else, the root folder is another user's.
  fs::create_directories(others);
  if (root) {
    ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
  }
  const fs::path othersFolder = root ? others : fs::path("/");
  const struct {
    const char* planted;
    const char* why;  // null: used
    bool asRoot;      // only root can give a file away
  } cases[] = {{"nothing", nullptr, false},
               {"a folder others may write to", "can be written by others", false},
               {"a link of the user's to the user's own folder", nullptr, false},
               {"a link to a folder of another user", "leads to a folder of another user", false},
               {"a link of another user to the user's own folder", "is a link of another user", true},
               {"a folder of another user", "belongs to another user", true}};
  for (bool fallback : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.planted) + (fallback ? ", in the fallback" : ", in the data folder"));
      if (c.asRoot && !root) continue;
      fs::create_directory(shared);
      fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
      const std::string planted = c.planted;
      if (planted == "a folder others may write to") {
        fs::create_directory(quillow);
        fs::permissions(quillow, fs::perms::all);
      } else if (planted == "a link of the user's to the user's own folder") {
        fs::create_directory_symlink(own, quillow);
      } else if (planted == "a link to a folder of another user") {
        fs::create_directory_symlink(othersFolder, quillow);
      } else if (planted == "a link of another user to the user's own folder") {
        fs::create_directory_symlink(own, quillow);
        ASSERT_EQ(lchown(quillow.c_str(), 65534, 65534), 0);
      } else if (planted == "a folder of another user") {
        fs::create_directory(quillow);
        ASSERT_EQ(chown(quillow.c_str(), 65534, 65534), 0);
        fs::permissions(quillow, fs::perms::owner_all);
      }
      HomelessIn homeless(fallback ? shared : scratch.path());
      if (!fallback) setenv("XDG_DATA_HOME", shared.c_str(), 1);
      const std::optional<fs::path> folder = GetResumeFolder();
      const std::optional<std::string> notKept = WhyProgressNotKept();
      if (c.why == nullptr) {
        EXPECT_EQ(folder, quillow);
        EXPECT_EQ(fs::status(quillow).permissions(), fs::perms::owner_all);
        EXPECT_EQ(GetResumePath("demo"), quillow / "demo.resume");
        EXPECT_EQ(notKept, std::nullopt);
      } else {
        EXPECT_EQ(folder, std::nullopt);
        EXPECT_EQ(GetResumePath("demo"), std::nullopt);
        EXPECT_EQ(notKept, quillow.string() + " " + c.why);
      }
      unsetenv("XDG_DATA_HOME");
      fs::remove_all(shared);
    }
  }
}

// A folder of the user's that cannot be written is still read from; the
// user is told that progress will not be kept.
TEST(ResumeFileTest, AFolderThatCannotBeWrittenIsReadButProgressIsNotKept) {
  ScratchFolder scratch;
  const std::filesystem::path quillow = scratch.path() / "Quillow";
  std::filesystem::create_directory(quillow);
  std::filesystem::permissions(quillow, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root writes anything it may: a read-only mount stops it, in a mount namespace of its own.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (unshare(CLONE_NEWNS) != 0 ||
                               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                               mount(quillow.c_str(), quillow.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                               mount(nullptr, quillow.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                                     nullptr) != 0)) {
          _exit(10);
        }
        setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
        const std::optional<std::string> why = WhyProgressNotKept();
        std::fprintf(stderr, "%s\n", why.value_or("(kept)").c_str());
        const std::string reason = geteuid() == 0 ? "Read-only file system" : "Permission denied";
        _exit(GetResumeFolder() == quillow && why == quillow.string() + " cannot be written: " + reason ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The application-data path does not fit the shell's buffer: the fallback.
TEST(ResumeFileTest, ADataPathTooLongForTheBufferFallsBack) {
  ScratchFolder scratch;
  HomelessIn homeless(scratch.path());
  setenv("XDG_DATA_HOME", (scratch.path() / std::string(300, 'd')).c_str(), 1);
  EXPECT_EQ(GetResumeFolder(), scratch.path() / "Quillow");
}

TEST(ResumeFileTest, AFileThatCannotBeOpenedReadsAsNoResumeData) {
  std::error_code error;
  ScratchFolder folder;
  std::filesystem::path path = folder.path() / "locked.resume";
  ASSERT_TRUE(WriteResumeFile(path, ResumeBytes(1), error));
  std::filesystem::permissions(path, std::filesystem::perms::none);
  // Root opens anything: read as an ordinary user.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
        _exit(ReadResumeFile(path).params.save_path.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Kills a writer at different moments; each time the file holds either the old
// resume data or the new, whole.
TEST(ResumeFileTest, AWriterKilledAtAnyMomentLeavesAWholeFile) {
  std::error_code error;
  ScratchFolder folder;
  std::filesystem::path path = folder.path() / "demo.resume";
  const std::vector<char> before = ResumeBytes(10), after = ResumeBytes(400000);
  for (int delayMicroseconds : {0, 200, 1000, 3000, 10000, 30000}) {
    ASSERT_TRUE(WriteResumeFile(path, before, error));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t writer = fork();
    if (writer == 0) {
      close(ready[0]);
      if (write(ready[1], "!", 1) != 1) _exit(2);
      for (int i = 0; i < 100; ++i) WriteResumeFile(path, after, error);
      _exit(0);
    }
    close(ready[1]);
    char signal;
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    close(ready[0]);
    usleep(static_cast<useconds_t>(delayMicroseconds));
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    std::string contents = ReadFile(path);
    EXPECT_TRUE(contents == Text(before) || contents == Text(after))
        << "killed after " << delayMicroseconds << " us: " << contents.size() << " bytes";
  }
}

// In a private mount namespace, a tiny tmpfs fills up under the write.
TEST(ResumeFileTest, AFullDiskKeepsTheOldFile) {
  std::error_code error;
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  ScratchFolder folder;
  std::filesystem::path disk = folder.path();
  EXPECT_EXIT(
      {
        if (unshare(CLONE_NEWNS) != 0) _exit(10);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(11);
        if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) _exit(12);
        std::filesystem::path path = disk / "demo.resume";
        if (!WriteResumeFile(path, ResumeBytes(10), error)) _exit(13);
        if (WriteResumeFile(path, ResumeBytes(400000), error)) _exit(14);
        if (error != std::errc::no_space_on_device) _exit(17);
        if (ReadResumeFile(path).params.peers.size() != 10) _exit(15);
        if (std::filesystem::exists(ResumeTemporaryPath(path))) _exit(16);
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
