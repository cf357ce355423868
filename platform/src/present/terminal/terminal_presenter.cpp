#include "present/terminal/terminal_presenter.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "present/printable_text.h"
#include "present/window_text.h"
#include "window/modal.h"
#include "window/user_input.h"
#include "window/window_manager.h"

namespace platform {
namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;
constexpr auto kPlainInterval = std::chrono::seconds(1);
constexpr std::array kCloseSignals{SIGINT, SIGTERM, SIGHUP};
constexpr const char* kFooter = "Ctrl+C closes; progress is kept";

// The signal handler only writes to this pipe; the GUI thread reads it.
int g_signalPipe[2] = {-1, -1};

void OnCloseSignal(int signal) {
  const char number = static_cast<char>(signal);
  [[maybe_unused]] ssize_t written = write(g_signalPipe[1], &number, 1);
}

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // output closed: nobody is watching
    done += static_cast<size_t>(written);
  }
}

size_t TerminalColumns() {
  winsize size{};
  return ioctl(kOutput, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col : 80;
}

// A line longer than the terminal would wrap and spoil the in-place redraw.
std::string FitToTerminal(const std::string& line, size_t columns) {
  return line.size() < columns ? line : line.substr(0, columns - 1);
}

// Where questions go when standard output is not a terminal (a log, a pipe):
// the terminal the answers are typed on, if there is one, else standard error.
int PromptOutput() {
  if (isatty(kInput)) {
    const int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (terminal >= 0) return terminal;
  }
  return STDERR_FILENO;
}

// "~" and "~/..." as a shell would have expanded them.
std::string ExpandHome(const std::string& path) {
  if (path != "~" && path.rfind("~/", 0) != 0) return path;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  return home != nullptr ? home + path.substr(1) : path;
}

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

TerminalPresenter::TerminalPresenter()
    : tty_(isatty(kOutput) != 0), promptOutput_(tty_ ? kOutput : PromptOutput()) {
  if (pipe2(g_signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;  // signals keep their default
  struct sigaction action {};
  action.sa_handler = OnCloseSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kCloseSignals) sigaction(signal, &action, nullptr);
}

TerminalPresenter::~TerminalPresenter() {
  if (promptOutput_ != kOutput && promptOutput_ != STDERR_FILENO) close(promptOutput_);
  for (int signal : kCloseSignals) ::signal(signal, SIG_DFL);
  for (int& end : g_signalPipe) {
    if (end >= 0) close(end);
    end = -1;
  }
}

void TerminalPresenter::WindowChanged(HWND window) { dirty_.insert(TopLevelOf(window)); }

void TerminalPresenter::WindowDestroyed(HWND window) {
  if (!IsTopLevel(*FindWindowData(window))) return;
  if (tty_) {
    // The window's last lines stay on the screen; what follows goes below.
    blockLines_ = 0;
  } else {
    dirty_.insert(window);
    DrawChangedLines();
    printed_.erase(window);
  }
  dirty_.erase(window);
}

void TerminalPresenter::PaintWindow(HWND window) {
  dirty_.insert(TopLevelOf(window));
  Draw(true);
}

void TerminalPresenter::RaiseWindow(HWND window) {
  PrintMessage("\"" + PrintableText(FindWindowData(window)->text) + "\" was asked to the front\n");
}

RECT TerminalPresenter::WorkArea() { return RECT{0, 0, 1024, 768}; }

void TerminalPresenter::OpenMessageBox(const MessageBoxPrompt& box, MessageBoxAnswer answer) {
  const std::string shown =
      "== " + PrintableText(box.caption) + " ==\n" + PrintableText(box.text) + "\n";
  if ((box.type & MB_TYPEMASK) != MB_YESNO) {
    // The program's one information box after a folder was chosen is the
    // completion notice: the person at the terminal wants the files next.
    const bool information = (box.type & MB_ICONMASK) == MB_ICONINFORMATION;
    PrintMessage(shown + (information && !chosenFolder_.empty()
                              ? "Files are in: " + PrintableText(chosenFolder_) + "\n"
                              : ""));
    answer(IDOK);
    return;
  }
  Ask({shown + "(y/n) ", "(y/n) ", [this, answer](std::optional<std::string> line) {
         const std::string reply = Lowered(line.value_or("n"));
         if (reply == "y" || reply == "yes") {
           answer(IDYES);
         } else if (reply == "n" || reply == "no") {
           answer(IDNO);
         } else {
           PrintPrompt("Please answer y or n.\n");
           return false;
         }
         return true;
       }});
}

void TerminalPresenter::OpenFolderPrompt(HWND, const std::string& title, FolderAnswer answer) {
  Ask({PrintableText(title) + "\nFolder: ", "Folder: ", [this, answer](std::optional<std::string> line) {
         if (!line || line->empty()) {
           PrintPrompt("Cancelled\n");
           answer(std::nullopt);
           return true;
         }
         const std::string typed = ExpandHome(*line);
         std::error_code error;
         if (!std::filesystem::is_directory(typed, error)) {
           PrintPrompt("Not an existing folder: " + PrintableText(typed) + "\n");
           return false;
         }
         std::filesystem::path folder = std::filesystem::absolute(typed).lexically_normal();
         if (folder.has_relative_path() && !folder.has_filename()) folder = folder.parent_path();
         // The shell hands a folder on in a buffer of MAX_PATH characters.
         if (folder.string().size() >= MAX_PATH) {
           PrintPrompt("Too long, a folder path has at most " + std::to_string(MAX_PATH - 1) +
                       " bytes: " + PrintableText(folder.string()) + "\n");
           return false;
         }
         chosenFolder_ = folder.string();
         answer(chosenFolder_);
         return true;
       }});
}

void TerminalPresenter::CancelPrompt() {
  if (prompts_.empty()) return;
  prompts_.pop_back();
  PrintPrompt("\n");
}

void TerminalPresenter::WaitForEvents(int wakeFd, std::optional<Clock::time_point> deadline) {
  Draw(false);
  if (!tty_ && !dirty_.empty() && prompts_.empty()) {
    const Clock::time_point nextPrint = lastPrint_ + kPlainInterval;
    deadline = deadline ? std::min(*deadline, nextPrint) : nextPrint;
  }
  const bool reading = !prompts_.empty() && !inputEnded_;
  std::array<pollfd, 3> fds{
      {{wakeFd, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}, {kInput, POLLIN, 0}}};
  int timeout = -1;
  if (deadline) {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    timeout = static_cast<int>(std::max<long long>(wait.count(), 0));
  }
  if (poll(fds.data(), reading ? 3 : 2, timeout) <= 0) return;
  if (fds[1].revents) HandleSignals();
  if (reading && fds[2].revents) ReadInput();
}

void TerminalPresenter::Draw(bool now) {
  if (dirty_.empty() || !prompts_.empty()) return;
  if (tty_) {
    DrawInPlace();
  } else if (now || Clock::now() - lastPrint_ >= kPlainInterval) {
    DrawChangedLines();
  }
}

// The windows, and below them how to close them.
void TerminalPresenter::DrawInPlace() {
  EraseBlock();
  const size_t columns = TerminalColumns();
  std::string block;
  for (HWND window : VisibleWindows()) {
    for (const std::string& line : WindowLines(window, columns - 1)) {
      block += FitToTerminal(PrintableText(line), columns) + "\n";
      ++blockLines_;
    }
  }
  if (blockLines_ > 0) {
    block += FitToTerminal(kFooter, columns) + "\n";
    ++blockLines_;
  }
  Print(block);
  dirty_.clear();
}

void TerminalPresenter::DrawChangedLines() {
  std::string changed;
  for (HWND window : dirty_) {
    if (FindWindowData(window) == nullptr) continue;
    const std::vector<std::string> lines = WindowLines(window);
    std::vector<std::string>& before = printed_[window];
    for (size_t i = 0; i < lines.size(); ++i)
      if (i >= before.size() || before[i] != lines[i]) changed += PrintableText(lines[i]) + "\n";
    before = lines;
  }
  Print(changed);
  dirty_.clear();
  lastPrint_ = Clock::now();
}

void TerminalPresenter::EraseBlock() {
  if (blockLines_ > 0) Print("\x1b[" + std::to_string(blockLines_) + "F\x1b[J");
  blockLines_ = 0;
}

void TerminalPresenter::Print(const std::string& text) { WriteAll(kOutput, text); }

void TerminalPresenter::PrintPrompt(const std::string& text) { WriteAll(promptOutput_, text); }

// A message that needs no answer: on a terminal it goes above the windows,
// which are drawn again below it.
void TerminalPresenter::PrintMessage(const std::string& text) {
  if (!tty_) {
    Draw(true);
    Print(text);
    return;
  }
  EraseBlock();
  Print(text);
  for (HWND window : VisibleWindows()) dirty_.insert(window);
  Draw(true);
}

// On a terminal the windows make way for the question, and are drawn again
// below it once it is answered; in a log their last state goes first.
void TerminalPresenter::Ask(LinePrompt prompt) {
  if (tty_) EraseBlock();
  else Draw(true);
  PrintPrompt(prompt.question);
  prompts_.push_back(std::move(prompt));
  if (inputEnded_) {
    PrintPrompt("\n");
    EndInput();
  } else {
    TakeLines();
  }
}

void TerminalPresenter::ReadInput() {
  char buffer[4096];
  const ssize_t got = read(kInput, buffer, sizeof buffer);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (got <= 0) {
    EndInput();
    return;
  }
  input_.append(buffer, static_cast<size_t>(got));
  TakeLines();
}

void TerminalPresenter::TakeLines() {
  for (size_t end = input_.find('\n'); end != std::string::npos && !prompts_.empty();
       end = input_.find('\n')) {
    std::string line = input_.substr(0, end);
    input_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!isatty(kInput)) PrintPrompt(PrintableText(line) + "\n");  // a terminal has echoed it already
    const auto take = prompts_.back().take;
    if (take(line))
      prompts_.pop_back();
    else
      PrintPrompt(prompts_.back().again);
  }
}

// End of input answers every open prompt as if it were dismissed: a question
// with No, a folder prompt with nothing. An unfinished last line counts.
void TerminalPresenter::EndInput() {
  if (!inputEnded_) {
    inputEnded_ = true;
    if (!input_.empty()) input_ += '\n';
    TakeLines();
    PrintPrompt("\n");
  }
  while (!prompts_.empty()) {
    const auto take = prompts_.back().take;
    prompts_.pop_back();
    take(std::nullopt);
  }
}

// A close signal is the close box of every window, prompts included.
void TerminalPresenter::HandleSignals() {
  char numbers[16];
  while (read(g_signalPipe[0], numbers, sizeof numbers) > 0) {
  }
  if (!prompts_.empty()) {
    const auto take = prompts_.back().take;
    prompts_.pop_back();
    PrintPrompt("\n");
    take(std::nullopt);
  }
  CloseTopLevelWindows();
}

std::vector<HWND> TerminalPresenter::VisibleWindows() const {
  std::vector<HWND> visible;
  for (HWND window : TopLevelWindows())
    if (FindWindowData(window)->style & WS_VISIBLE) visible.push_back(window);
  return visible;
}

}  // namespace platform
