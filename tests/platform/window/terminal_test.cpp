// The terminal presenter, seen from outside: a small Win32 program run with
// its output on a pipe or a pseudo-terminal, answered on standard input and
// closed by signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::seconds(20);

struct Child {
  pid_t pid = -1;
  int input = -1;   // we write the answers here
  int output = -1;  // and read what the program draws here
  std::string seen;
};

[[noreturn]] void Exec(const std::vector<std::string>& args, const char* ui = "terminal") {
  setenv("QUILLOW_UI", ui, 1);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Standard output and error both go to the pipe we read.
Child StartWithPipes(const std::vector<std::string>& args, const char* ui = "terminal") {
  int in[2], out[2];
  EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    Exec(args, ui);
  }
  close(in[0]);
  close(out[1]);
  child.input = in[1];
  child.output = out[0];
  return child;
}

Child StartInTerminal(const std::vector<std::string>& args) {
  Child child;
  int terminal = -1;
  child.pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child.pid == 0) Exec(args);
  child.input = child.output = terminal;
  return child;
}

// Reads the program's output until `enough` holds, the output ends or the
// time limit passes; true when `enough` held.
bool ReadUntil(Child& child, const std::function<bool(const std::string&)>& enough) {
  const Clock::time_point deadline = Clock::now() + kLimit;
  while (!enough(child.seen)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{child.output, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t got = read(child.output, buffer, sizeof buffer);
    if (got <= 0) return false;  // a pseudo-terminal reports EIO once the program ended
    child.seen.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void Say(Child& child, const std::string& text) {
  ASSERT_EQ(write(child.input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// The exit code, after reading the rest of the output; -1 when the program
// did not exit normally.
int Finish(Child& child) {
  ReadUntil(child, [](const std::string&) { return false; });
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.output);
  if (child.input != child.output) close(child.input);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Title(const Child& child) { return "Hello " + std::to_string(child.pid); }

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

TEST(TerminalPresenter, InAPipeDrawsPlainLinesAndTakesTheAnswer) {
  Child child = StartWithPipes({HELLO_PROGRAM});
  Say(child, "maybe\ny\n");
  close(child.input);
  EXPECT_EQ(Finish(child), 0);
  const std::string& out = child.seen;
  EXPECT_TRUE(Contains(out, Title(child) + "\nFile: hello.bin\nStatus: Initializing\n"));
  EXPECT_TRUE(Contains(out, "== Hello ==\nStart?\n(y/n) maybe\nPlease answer y or n.\n(y/n) y\n"));
  EXPECT_TRUE(Contains(out, "Status: Tick 10\n[##############################] 100%\n[ Close ]\n"));
  EXPECT_TRUE(Contains(out, "== Hello ==\nAll done.\n"));
  EXPECT_FALSE(Contains(out, "\x1b["));
  // Ten ticks in about a second: changed lines are printed at most once a second.
  EXPECT_LT(Count(out, "Status: Tick"), 10u);
}

TEST(TerminalPresenter, TheEndOfInputAnswersNo) {
  Child child = StartWithPipes({HELLO_PROGRAM});
  close(child.input);
  EXPECT_EQ(Finish(child), 2);
  EXPECT_TRUE(Contains(child.seen, "Start?\n(y/n) \n"));
}

// Asking for GTK where no display can be opened is an error, not a quiet
// fallback to the terminal.
TEST(TerminalPresenter, GtkForcedWithoutADisplayIsAnError) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  Child child = StartWithPipes({HELLO_PROGRAM}, "gtk");
  close(child.input);
  EXPECT_EQ(Finish(child), 1);
  EXPECT_TRUE(Contains(child.seen, "QUILLOW_UI=gtk: no GTK presenter: "));
  EXPECT_EQ(Count(child.seen, "\n"), 1u);
}

TEST(TerminalPresenter, InATerminalRedrawsInPlace) {
  Child child = StartInTerminal({HELLO_PROGRAM});
  ASSERT_TRUE(ReadUntil(child, [](const std::string& out) { return Contains(out, "(y/n) "); }));
  Say(child, "y\n");
  EXPECT_EQ(Finish(child), 0);
  const std::string& out = child.seen;
  // Six lines up to the start of the block (the window and the footer), clear,
  // and the new state.
  EXPECT_TRUE(
      Contains(out, "\x1b[6F\x1b[J" + Title(child) + "\r\nFile: hello.bin\r\nStatus: Tick 3\r\n"));
  EXPECT_TRUE(Contains(out, "[ Cancel ]\r\nCtrl+C closes; progress is kept\r\n"));
  EXPECT_TRUE(Contains(out, "All done."));
  // The question took the window's place: no window block stands above it.
  EXPECT_TRUE(Contains(out, "\x1b[J== Hello ==\r\nStart?\r\n(y/n) "));
}

// With the output in a log and the answers typed on a terminal, the question
// is asked on the terminal and the log keeps the window's lines.
TEST(TerminalPresenter, QuestionsGoToTheTerminalWhenTheOutputDoesNot) {
  int log[2];
  ASSERT_EQ(pipe2(log, O_CLOEXEC), 0);
  Child child;
  int terminal = -1;
  child.pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child.pid == 0) {
    dup2(log[1], STDOUT_FILENO);
    Exec({HELLO_PROGRAM});
  }
  close(log[1]);
  child.input = child.output = terminal;
  ASSERT_TRUE(ReadUntil(child, [](const std::string& out) { return Contains(out, "(y/n) "); }));
  Say(child, "y\n");
  EXPECT_EQ(Finish(child), 0);
  Child logged{-1, -1, log[0], {}};
  ReadUntil(logged, [](const std::string&) { return false; });
  close(log[0]);
  EXPECT_TRUE(Contains(child.seen, "Start?\r\n(y/n) ")) << child.seen;
  EXPECT_FALSE(Contains(logged.seen, "Start?")) << logged.seen;
  EXPECT_TRUE(Contains(logged.seen, "File: hello.bin\n")) << logged.seen;
}

// A close signal is the close box of every window: while the loop runs it
// ends the program through WM_CLOSE; while a question waits it dismisses it.
TEST(TerminalPresenter, CloseSignalsTakeTheClosePath) {
  struct Case {
    int signal;
    bool answerFirst;
    int exitCode;
  };
  for (const Case& test : {Case{SIGINT, true, 0}, Case{SIGTERM, true, 0}, Case{SIGHUP, true, 0},
                           Case{SIGINT, false, 2}}) {
    SCOPED_TRACE(test.signal);
    Child child = StartWithPipes({HELLO_PROGRAM, "stay"});
    ASSERT_TRUE(ReadUntil(child, [](const std::string& out) { return Contains(out, "(y/n) "); }));
    if (test.answerFirst) {
      Say(child, "y\n");
      ASSERT_TRUE(
          ReadUntil(child, [](const std::string& out) { return Contains(out, "(y/n) y\n"); }));
    }
    kill(child.pid, test.signal);
    EXPECT_EQ(Finish(child), test.exitCode);
  }
}

// Another process finds the window by class and title, restores it and asks
// it to the front; the terminal says so.
TEST(TerminalPresenter, AnotherProcessFindsTheWindowAndRaisesIt) {
  Child child = StartWithPipes({HELLO_PROGRAM, "stay"});
  Say(child, "y\n");
  ASSERT_TRUE(ReadUntil(child, [](const std::string& out) { return Contains(out, "(y/n) y\n"); }));
  HWND window = FindWindowA("Hello", Title(child).c_str());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(ShowWindow(window, SW_SHOWNORMAL));
  EXPECT_TRUE(SetForegroundWindow(window));
  EXPECT_TRUE(ReadUntil(child, [&](const std::string& out) {
    return Contains(out, "\"" + Title(child) + "\" was asked to the front\n");
  }));
  EXPECT_EQ(FindWindowA("Hello", "Hello 0"), nullptr);
  kill(child.pid, SIGTERM);
  EXPECT_EQ(Finish(child), 0);
}
