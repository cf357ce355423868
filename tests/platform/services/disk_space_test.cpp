/*
 * Checks the free-space calls against a tmpfs whose size and fill the test sets itself, so exact
 * figures can be expected. The helper forks a child that mounts the volume in its own mount
 * namespace, fills it, asks both calls and sends the answers back through a pipe. The parent reads
 * them, reaps the child and compares.
 */
#include <windows.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

struct Answers {
  ULONGLONG available, total, free;
  ULONGLONG clusterBytes;  // sectors per cluster × bytes per sector × free clusters
};

// In a child with a private mount of a tmpfs of `sizeKiB` holding a file of
// `usedKiB`: what both calls answer for the folder. False when no private
// mount could be made (not root).
bool AnswersOnTmpfs(unsigned sizeKiB, unsigned usedKiB, Answers& answers) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tmpfs-XXXXXX").string();
  std::string folder = mkdtemp(pattern.data());
  int results[2];
  if (pipe(results) != 0) return false;
  pid_t child = fork();
  if (child == 0) {
    close(results[0]);
    std::string options = "size=" + std::to_string(sizeKiB) + "k";
    // A new namespace can still share mount events with the old one, so the whole tree is made
    // private before the tmpfs is mounted; otherwise the mount could show up in the parent.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
      _exit(1);
    int file = open((folder + "/used").c_str(), O_WRONLY | O_CREAT, 0600);
    std::string block(1024, 'x');
    for (unsigned i = 0; i < usedKiB; ++i)
      if (write(file, block.data(), block.size()) != 1024) _exit(1);
    close(file);
    ULARGE_INTEGER available, total, free;
    DWORD sectors, bytes, freeClusters, totalClusters;
    // Stays all zero when either call fails, which the comparison of the total then reports.
    Answers found{};
    if (GetDiskFreeSpaceExA(folder.c_str(), &available, &total, &free) &&
        GetDiskFreeSpaceA(folder.c_str(), &sectors, &bytes, &freeClusters, &totalClusters))
      found = {available.QuadPart, total.QuadPart, free.QuadPart,
               ULONGLONG(sectors) * bytes * freeClusters};
    _exit(write(results[1], &found, sizeof found) == sizeof found ? 0 : 1);
  }
  // With the parent's copy of the write end closed, a child that exits early gives end of file
  // here rather than a read that blocks for good.
  close(results[1]);
  bool read_ = read(results[0], &answers, sizeof answers) == sizeof answers;
  close(results[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // The tmpfs and its file exist only in the child's namespace, so the parent sees an empty folder
  // that rmdir can remove.
  rmdir(folder.c_str());
  return read_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(DiskSpace, AnswersOnAVolumeOfKnownSize) {
  // For example, 4096 KiB with 1024 used gives a total of 4194304 bytes and 3145728 available; the
  // full volume gives 0.
  const struct {
    unsigned sizeKiB, usedKiB;
  } cases[] = {{4096, 0}, {4096, 1024}, {4096, 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.usedKiB) + " of " + std::to_string(c.sizeKiB) + " KiB used");
    Answers answers;
    if (!AnswersOnTmpfs(c.sizeKiB, c.usedKiB, answers)) GTEST_SKIP() << "needs a private mount";
    EXPECT_EQ(answers.total, c.sizeKiB * 1024ull);
    EXPECT_EQ(answers.available, (c.sizeKiB - c.usedKiB) * 1024ull);
    EXPECT_EQ(answers.free, answers.available);
    EXPECT_EQ(answers.clusterBytes, answers.available);
  }
}

}  // namespace
