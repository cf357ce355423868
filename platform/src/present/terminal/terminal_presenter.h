// Draws the windows as a few lines on standard output and reads the answers to
// prompts from standard input. On a terminal the lines are redrawn in place,
// fitted to its width, with a footer saying how to close; otherwise (a pipe, a
// log) changed lines are printed, at most once a second, and questions go to
// the terminal or to standard error. SIGINT, SIGTERM and SIGHUP act as the
// close box of every window.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "present/presenter.h"

namespace platform {

class TerminalPresenter : public Presenter {
 public:
  TerminalPresenter();
  ~TerminalPresenter() override;

  void WindowChanged(HWND window) override;
  void WindowDestroyed(HWND window) override;
  void PaintWindow(HWND window) override;
  void RaiseWindow(HWND window) override;
  RECT WorkArea() override;
  void OpenMessageBox(const MessageBoxPrompt& box, MessageBoxAnswer answer) override;
  void OpenFolderPrompt(HWND owner, const std::string& title, FolderAnswer answer) override;
  void CancelPrompt() override;
  void WaitForEvents(int wakeFd, std::optional<Clock::time_point> deadline) override;

 private:
  // A prompt waiting for a line of input.
  struct LinePrompt {
    std::string question;
    std::string again;  // asked after an answer that did not fit
    // Takes a line, or nothing at the end of input; false asks again.
    std::function<bool(std::optional<std::string> line)> take;
  };

  void Draw(bool now);
  void DrawInPlace();
  void DrawChangedLines();
  void EraseBlock();
  void Print(const std::string& text);
  void PrintPrompt(const std::string& text);
  void PrintMessage(const std::string& text);
  void Ask(LinePrompt prompt);
  void ReadInput();
  void TakeLines();
  void EndInput();
  void HandleSignals();
  std::vector<HWND> VisibleWindows() const;

  bool tty_;
  // Questions and what answers them: standard output on a terminal.
  int promptOutput_;
  // The folder the prompt last gave, said again after the completion notice.
  std::string chosenFolder_;
  std::set<HWND> dirty_;
  // A terminal: the number of lines of the block drawn last, redrawn in place.
  int blockLines_ = 0;
  // Not a terminal: the lines last printed for each window.
  std::map<HWND, std::vector<std::string>> printed_;
  Clock::time_point lastPrint_{};
  std::vector<LinePrompt> prompts_;
  std::string input_;
  bool inputEnded_ = false;
};

}  // namespace platform
