/*
 * Tests named mutexes as a marker that a program is already running: creating a name that is held
 * still gives a handle, but the last error says it exists. The tests cover this within one
 * process, between processes and between users, and check that the name is free again after its
 * holder closes it or is killed. GetLastError must be read directly after the creation, before
 * another call can change it.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "kernel/named_mutex.h"

namespace {

// Names are unique per test process, so parallel runs do not meet.
std::string UniqueName(const std::string& tail) {
  return "Global\\Quillow - " + std::to_string(getpid()) + " " + tail;
}

struct MutexName {
  const char* label;
  std::string tail;
};

// Names that would be harmful or impossible as file names: path separators, parent folders, bytes
// that are not valid UTF-8, control characters and excessive length.
const MutexName kNames[] = {
    {"slashes", "a/b/c"},
    {"dot dot", "../../../etc/passwd"},
    {"backslashes", "..\\..\\x"},
    {"non-ASCII bytes", "caf\xC3\xA9 \xFF\xFE\x80"},
    {"control bytes", "line\nfeed\ttab\x01"},
    {"very long", std::string(5000, 'x')},
};

TEST(NamedMutex, NameReachesTheFileSystemOnlyAsAHash) {
  std::set<std::string> fileNames;
  for (const MutexName& name : kNames) {
    SCOPED_TRACE(name.label);
    std::string fileName = platform::MutexFileName(UniqueName(name.tail));
    // The fixed prefix is followed by 64 characters, however long the name is.
    EXPECT_EQ(fileName.size(), std::string("quillow-mutex-").size() + 64);
    // The argument is a set of allowed characters, not a prefix, so this rules out slashes, dots
    // and control bytes anywhere.
    EXPECT_EQ(fileName.find_first_not_of("quillow-mutex-0123456789abcdef"), std::string::npos);
    fileNames.insert(fileName);
  }
  EXPECT_EQ(fileNames.size(), std::size(kNames));
}

TEST(NamedMutex, SecondCreationOfANameSeesItExists) {
  for (const MutexName& name : kNames) {
    SCOPED_TRACE(name.label);
    std::string full = UniqueName(name.tail);
    // A stale error, to show that a successful first creation clears it.
    SetLastError(12345);
    HANDLE first = CreateMutexA(nullptr, TRUE, full.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateMutexA(nullptr, TRUE, full.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(first));
    HANDLE again = CreateMutexA(nullptr, TRUE, full.c_str());
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "closing the creator releases the name";
    EXPECT_TRUE(CloseHandle(again));
  }
}

TEST(NamedMutex, NamesAreIndependent) {
  HANDLE a = CreateMutexA(nullptr, TRUE, UniqueName("A").c_str());
  HANDLE b = CreateMutexA(nullptr, TRUE, UniqueName("B").c_str());
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(a);
  CloseHandle(b);
}

// Waits (bounded) for one byte from the child; 0 when none came.
char ReadSignal(int fd) {
  pollfd ready{fd, POLLIN, 0};
  char byte = 0;
  // Waits up to 20 seconds; end of file, as when the child died without writing, also gives 0.
  if (poll(&ready, 1, 20000) != 1 || read(fd, &byte, 1) != 1) return 0;
  return byte;
}

TEST(NamedMutex, OwnedByAnotherProcessUntilItIsKilled) {
  // Built before the fork, as the name contains the process id and would differ if the child made
  // its own.
  std::string name = UniqueName("killed owner");
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CreateMutexA(nullptr, TRUE, name.c_str());
    char verdict = GetLastError() == ERROR_SUCCESS ? 'y' : 'n';
    if (write(pipeFds[1], &verdict, 1) != 1) _exit(1);
    // Keeps the child alive and its handle open until the parent kills it.
    pause();
    _exit(0);
  }
  close(pipeFds[1]);
  EXPECT_EQ(ReadSignal(pipeFds[0]), 'y') << "the child created the mutex";
  close(pipeFds[0]);

  HANDLE second = CreateMutexA(nullptr, TRUE, name.c_str());
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(second);

  // SIGKILL leaves the child no chance to clean up, so the name must become free without its help.
  kill(child, SIGKILL);
  int status = 0;
  // Only once the child is reaped is it certain that it has ended and holds nothing.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  HANDLE owner = CreateMutexA(nullptr, TRUE, name.c_str());
  EXPECT_NE(owner, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(owner);
}

// Machine-wide: a process of another user sees the name taken too.
TEST(NamedMutex, AnotherUserSeesItExists) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  std::string name = UniqueName("other user");
  HANDLE owner = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because after setuid the process no longer has the right to change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    HANDLE seen = CreateMutexA(nullptr, TRUE, name.c_str());
    _exit(seen != nullptr && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  CloseHandle(owner);
}

TEST(KernelHandles, CloseHandleRefusesUnknownAndClosedHandles) {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, UniqueName("closing").c_str());
  EXPECT_TRUE(CloseHandle(mutex));
  EXPECT_FALSE(CloseHandle(mutex));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // An address that was never given out as a handle must be refused as well.
  int local = 0;
  EXPECT_FALSE(CloseHandle(&local));
}

}  // namespace
