// A presenter for tests: records what is drawn and what is asked, and answers
// prompts from a script. The user's actions are simulated with the calls of
// window/user_input.h (PressButton, PressCloseBox, ChooseMenuItem).
#pragma once

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "present/presenter.h"

namespace platform {

class TestPresenter : public Presenter {
 public:
  struct Frame {
    HWND window;
    std::vector<std::string> lines;  // as present/window_text.h draws them
  };
  struct ShownMessageBox {
    MessageBoxPrompt box;
    bool ownerEnabled;  // whether the owner could still take input while it was open
  };

  // Answers for the prompts still to come, used in order. A prompt with no
  // scripted answer stays open (the modal loop keeps dispatching) until the
  // test calls AnswerMessageBox / AnswerFolder, e.g. from a window procedure.
  void ScriptMessageBoxAnswer(int button) { boxAnswers_.push_back(button); }
  void ScriptFolderAnswer(std::optional<std::string> folder) { folderAnswers_.push_back(folder); }
  bool PromptOpen() const { return !open_.empty(); }
  void AnswerMessageBox(int button);
  void AnswerFolder(std::optional<std::string> folder);

  const std::vector<ShownMessageBox>& MessageBoxes() const { return boxes_; }
  const std::vector<std::string>& FolderPrompts() const { return folderTitles_; }
  const std::vector<Frame>& Frames() const { return frames_; }
  // The lines last drawn for a window; empty when it was never drawn.
  std::vector<std::string> LastFrame(HWND window) const;
  const std::vector<HWND>& Raised() const { return raised_; }
  int CancelledPrompts() const { return cancelled_; }

  RECT workArea{0, 0, 1024, 768};

  void WindowChanged(HWND window) override;
  void WindowDestroyed(HWND window) override;
  void PaintWindow(HWND window) override;
  void RaiseWindow(HWND window) override { raised_.push_back(window); }
  RECT WorkArea() override { return workArea; }
  void OpenMessageBox(const MessageBoxPrompt& box, MessageBoxAnswer answer) override;
  void OpenFolderPrompt(HWND owner, const std::string& title, FolderAnswer answer) override;
  void CancelPrompt() override;
  void WaitForEvents(int wakeFd, std::optional<Clock::time_point> deadline) override;

 private:
  struct OpenPrompt {
    MessageBoxAnswer box;
    FolderAnswer folder;
  };

  std::deque<int> boxAnswers_;
  std::deque<std::optional<std::string>> folderAnswers_;
  std::vector<OpenPrompt> open_;
  std::vector<ShownMessageBox> boxes_;
  std::vector<std::string> folderTitles_;
  std::vector<Frame> frames_;
  std::set<HWND> dirty_;
  std::vector<HWND> raised_;
  int cancelled_ = 0;
};

// Installs a new test presenter as the presenter of the process.
TestPresenter& InstallTestPresenter();

}  // namespace platform
