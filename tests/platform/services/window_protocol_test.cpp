/*
 * Checks the platform's window request protocol at two levels. Requests are encoded and decoded in
 * memory first, including damaged bytes that must be refused. The Socket fixture then gives each
 * test its own temporary directory and socket path, where ServeWindowRequests has to be running
 * before AskPeer can get an answer. The last test forks a child under another user id and reads
 * the outcome from its exit code.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "instances/window_protocol.h"

namespace {

using platform::WindowRequest;

WindowRequest Request(WindowRequest::Kind kind, std::string className = {}, std::string title = {},
                      uint64_t window = 0, int32_t showCommand = 0) {
  // Fields a request kind does not use keep their defaults, so the round trip can compare all five
  // fields for every kind.
  WindowRequest request{};
  request.kind = kind;
  request.className = className;
  request.title = title;
  request.window = window;
  request.showCommand = showCommand;
  return request;
}

TEST(WindowProtocol, RequestsSurviveTheirEncoding) {
  const struct {
    const char* label;
    WindowRequest request;
  } cases[] = {
      {"find", Request(WindowRequest::Find, "Quillow", "Quillow - caf\xC3\xA9 / ..")},
      {"find, empty title", Request(WindowRequest::Find, "Quillow", "")},
      {"show", Request(WindowRequest::Show, "", "", 0x7f00deadbeef, 1)},
      {"raise", Request(WindowRequest::Raise, "", "", 42)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto decoded = platform::DecodeRequest(platform::EncodeRequest(c.request));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, c.request.kind);
    EXPECT_EQ(decoded->className, c.request.className);
    EXPECT_EQ(decoded->title, c.request.title);
    EXPECT_EQ(decoded->window, c.request.window);
    EXPECT_EQ(decoded->showCommand, c.request.showCommand);
  }
}

TEST(WindowProtocol, MalformedRequestsAreRefused) {
  std::string raise = platform::EncodeRequest(Request(WindowRequest::Raise, "", "", 42));
  // Covers empty input, an unknown kind, a find request without its separator, one byte too few
  // and one too many. The last case has the eight bytes of the window value but nothing after
  // them.
  const std::string cases[] = {
      "",
      "X",
      "Fno separator",
      raise.substr(0, raise.size() - 1),
      raise + "x",
      std::string("S") + std::string(8, '\0'),  // no show command
  };
  for (const std::string& bytes : cases) EXPECT_FALSE(platform::DecodeRequest(bytes)) << bytes;
}

class Socket : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "protocol-XXXXXX").string();
    directory_ = mkdtemp(pattern.data());
    path_ = directory_ + "/peer.sock";
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  std::string directory_, path_;
};

TEST_F(Socket, PeerAnswersEachRequest) {
  ASSERT_TRUE(platform::ServeWindowRequests(path_, [](const WindowRequest& request) -> uint64_t {
    return request.kind == WindowRequest::Find && request.title == "Quillow - x" ? 77 : 0;
  }));
  EXPECT_EQ(platform::AskPeer(path_, Request(WindowRequest::Find, "Quillow", "Quillow - x")), 77u);
  // A reply of 0 is still a reply. It differs from the empty result below, where no socket exists.
  EXPECT_EQ(platform::AskPeer(path_, Request(WindowRequest::Find, "Quillow", "other")), 0u);
  EXPECT_FALSE(platform::AskPeer(directory_ + "/nobody.sock", Request(WindowRequest::Raise)));
}

TEST_F(Socket, OtherUsersAreNotAnswered) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  ASSERT_TRUE(platform::ServeWindowRequests(path_, [](const WindowRequest&) -> uint64_t { return 5; }));
  // With the directory and the socket opened to all users, file permissions cannot be what keeps
  // the child from an answer.
  chmod(directory_.c_str(), 0755);
  chmod(path_.c_str(), 0777);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setuid(65534) != 0) _exit(2);
    auto reply = platform::AskPeer(path_, Request(WindowRequest::Raise, "", "", 1));
    // _exit keeps the forked copy from running the test runner's own exit handling.
    _exit(reply ? 1 : 0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered another user, 2: could not switch user";
}

}  // namespace
