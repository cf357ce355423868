/*
 * Checks that a window can be found and brought to the front from another process. A helper starts
 * the peer program with its output on a pipe and collects what it prints, which is how the tests
 * learn that the window is shown and that a request arrived. Each test must wait for "ready"
 * before it searches, and the title carries the process id so that parallel runs do not find each
 * other's windows.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "present/test/test_presenter.h"

namespace {

// The peer process of remote_window_peer.cpp with the terminal presenter; its
// standard output comes through a pipe.
class Peer {
 public:
  Peer(const std::string& className, const std::string& title) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      // Set after the fork, so it reaches the peer but not the test process.
      setenv("QUILLOW_UI", "terminal", 1);
      execl(REMOTE_WINDOW_PEER, REMOTE_WINDOW_PEER, className.c_str(), title.c_str(), nullptr);
      // Reached only when execl fails; the pipe then closes and Said gives up.
      _exit(127);
    }
    close(out[1]);
    output_ = out[0];
  }
  ~Peer() {
    // The guard matters: kill with -1, the value left when no process was started, would signal
    // every process it may.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      // Waiting makes sure the process is gone when the destructor returns, which the
      // killed-process test relies on.
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
  }
  // Reads output (waiting at most a few seconds) until it holds `text`.
  bool Said(const std::string& text) {
    // At most 100 rounds of 100 ms, so about 10 seconds of silence. The text is kept between
    // calls, so output that arrived early is still found later.
    for (int round = 0; round < 100 && text_.find(text) == std::string::npos; ++round) {
      pollfd ready{output_, POLLIN, 0};
      if (poll(&ready, 1, 100) != 1) continue;
      char chunk[512];
      ssize_t count = read(output_, chunk, sizeof chunk);
      if (count <= 0) break;
      text_.append(chunk, count);
    }
    return text_.find(text) != std::string::npos;
  }
  const std::string& text() const { return text_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string text_;
};

// Class names match without regard to case, titles exactly.
TEST(RemoteWindows, AnotherProcessFindsTheWindowAndAsksItToTheFront) {
  platform::InstallTestPresenter();
  std::string title = "Quillow - remote " + std::to_string(getpid());
  Peer peer("QuillowRemoteTest", title);
  ASSERT_TRUE(peer.Said("ready")) << peer.text();

  EXPECT_EQ(FindWindowA("QuillowRemoteTest", (title + " other").c_str()), nullptr);
  // Only the case of the first letter differs: substr(7) drops "Quillow" and the lower-case word
  // takes its place.
  EXPECT_EQ(FindWindowA("QuillowRemoteTest", ("quillow" + title.substr(7)).c_str()), nullptr)
      << "titles match exactly";
  EXPECT_EQ(FindWindowA("OtherClass", title.c_str()), nullptr);
  HWND window = FindWindowA("quillowremotetest", title.c_str());
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  EXPECT_TRUE(SetForegroundWindow(window));
  EXPECT_TRUE(peer.Said("\"" + title + "\" was asked to the front")) << peer.text();
}

TEST(RemoteWindows, AKilledProcessIsNotFound) {
  platform::InstallTestPresenter();
  std::string title = "Quillow - killed " + std::to_string(getpid());
  {
    // The inner scope ends the peer before the last search.
    Peer peer("QuillowRemoteTest", title);
    ASSERT_TRUE(peer.Said("ready")) << peer.text();
    ASSERT_NE(FindWindowA("QuillowRemoteTest", title.c_str()), nullptr);
  }
  EXPECT_EQ(FindWindowA("QuillowRemoteTest", title.c_str()), nullptr);
}

}  // namespace
