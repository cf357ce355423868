// The terminal presenter's folder prompt, with standard input, output and
// error of the test process put on pipes: with no terminal, the questions go
// to standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "present/terminal/terminal_presenter.h"

namespace {

class TerminalPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(input_, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(output_, O_CLOEXEC | O_NONBLOCK), 0);
    savedInput_ = dup(STDIN_FILENO);
    savedOutput_ = dup(STDOUT_FILENO);
    savedError_ = dup(STDERR_FILENO);
    dup2(input_[0], STDIN_FILENO);
    dup2(output_[1], STDOUT_FILENO);
    dup2(output_[1], STDERR_FILENO);
    wake_ = eventfd(0, EFD_CLOEXEC);
  }

  void TearDown() override {
    dup2(savedInput_, STDIN_FILENO);
    dup2(savedOutput_, STDOUT_FILENO);
    dup2(savedError_, STDERR_FILENO);
    for (int fd : {input_[0], input_[1], output_[0], output_[1], savedInput_, savedOutput_, savedError_, wake_})
      if (fd >= 0) close(fd);
  }

  // Types `typed` (closing the input when `endInput`) and waits, a bounded
  // number of times, for the prompt's answer.
  std::optional<std::string> AskFolder(const std::string& typed, bool endInput) {
    platform::TerminalPresenter presenter;
    bool answered = false;
    std::optional<std::string> folder;
    presenter.OpenFolderPrompt(nullptr, "Choose a folder", [&](std::optional<std::string> chosen) {
      folder = chosen;
      answered = true;
    });
    EXPECT_EQ(write(input_[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    if (endInput) {
      close(input_[1]);
      input_[1] = -1;
    }
    for (int i = 0; i < 50 && !answered; ++i)
      presenter.WaitForEvents(wake_, platform::Clock::now() + std::chrono::milliseconds(200));
    EXPECT_TRUE(answered);
    printed = TakeOutput();
    return folder;
  }

  // What the presenter has written so far.
  std::string TakeOutput() {
    char buffer[4096];
    const ssize_t got = read(output_[0], buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "";
  }

  std::string printed;

 private:
  int input_[2] = {-1, -1};
  int output_[2] = {-1, -1};
  int savedInput_ = -1;
  int savedOutput_ = -1;
  int savedError_ = -1;
  int wake_ = -1;
};

}  // namespace

TEST_F(TerminalPrompt, AnExistingFolderIsGivenAbsoluteAndAnythingElseAskedAgain) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::filesystem::path relative = std::filesystem::relative(folder) / ".";
  EXPECT_EQ(AskFolder("/no/such/folder\n" + relative.string() + "\n", false),
            folder.lexically_normal().string());
  EXPECT_EQ(printed,
            "Choose a folder\nFolder: /no/such/folder\nNot an existing folder: /no/such/folder\n"
            "Folder: " +
                relative.string() + "\n");
}

// The shell hands the folder on in a buffer of MAX_PATH (260) characters: a
// longer path is refused and asked again, not taken and then lost.
TEST_F(TerminalPrompt, AFolderPathLongerThanTheBufferIsAskedAgain) {
  char pattern[] = "/tmp/quillow-prompt-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::filesystem::path longest = pattern;
  while (longest.string().size() < MAX_PATH - 1) {
    const size_t left = MAX_PATH - 1 - longest.string().size() - 1;
    longest /= std::string(std::min<size_t>(left, 200), 'd');
  }
  std::filesystem::create_directories(longest / "e");
  ASSERT_EQ(longest.string().size(), MAX_PATH - 1u);
  EXPECT_EQ(AskFolder(longest.string() + "\n", false), longest.string());
  EXPECT_EQ(AskFolder((longest / "e").string() + "\n\n", false), std::nullopt);
  EXPECT_NE(printed.find("Too long, a folder path has at most 259 bytes: " + (longest / "e").string() +
                         "\nFolder: \n"),
            std::string::npos)
      << printed;
  std::filesystem::remove_all(pattern);
}

TEST_F(TerminalPrompt, AnEmptyLineOrTheEndOfInputCancelsAndSaysSo) {
  EXPECT_EQ(AskFolder("\n", false), std::nullopt);
  EXPECT_EQ(printed, "Choose a folder\nFolder: \nCancelled\n");
  EXPECT_EQ(AskFolder("", true), std::nullopt);
  EXPECT_EQ(printed, "Choose a folder\nFolder: \nCancelled\n");
}

TEST_F(TerminalPrompt, TildeIsTheHomeFolder) {
  const std::filesystem::path home = std::filesystem::temp_directory_path() / "prompt-home";
  std::filesystem::create_directories(home / "downloads");
  const char* saved = std::getenv("HOME");
  const std::string savedHome = saved ? saved : "";
  setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(AskFolder("~\n", false), home.string());
  EXPECT_EQ(AskFolder("~/downloads/\n", false), (home / "downloads").string());
  EXPECT_EQ(AskFolder("~nobody-here\n\n", false), std::nullopt);  // only the user's own
  EXPECT_NE(printed.find("Not an existing folder: ~nobody-here\n"), std::string::npos) << printed;
  if (saved) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
  std::filesystem::remove_all(home);
}

// Text from the program's input (a torrent name in a title, a path in a box)
// and the echo of what was typed reach the terminal escaped.
TEST_F(TerminalPrompt, ControlBytesAreShownEscaped) {
  AskFolder("\x1b[2J\n\n", false);
  EXPECT_EQ(printed,
            "Choose a folder\nFolder: \\x1b[2J\nNot an existing folder: \\x1b[2J\nFolder: \nCancelled\n");
  {
    platform::TerminalPresenter presenter;
    presenter.OpenMessageBox({nullptr, "Torrent \x9b" "2J", "at /tmp/\x1b]0;x\x07\n", MB_OK},
                             [](int) {});
  }
  EXPECT_EQ(TakeOutput(), "== Torrent \\x9b2J ==\nat /tmp/\\x1b]0;x\\x07\\x0a\n");
}
