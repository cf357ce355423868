/*
 * Plays both the screen and the user for tests. Changed windows gather in dirty_ under their
 * top-level window, and WaitForEvents draws the visible ones as text frames before it sleeps in
 * poll. Prompts stack in open_, each entry holding one of two callbacks. A scripted answer is
 * given from inside the opening call; without one the prompt stays until an answer call or
 * CancelPrompt removes it.
 */
#include "present/test/test_presenter.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>

#include "present/window_text.h"
#include "window/window_manager.h"

namespace platform {
namespace {

// A test that waits this long with nothing to wake it would wait for ever.
constexpr auto kLongestWait = std::chrono::seconds(10);

}  // namespace

void TestPresenter::AnswerMessageBox(int button) {
  if (open_.empty() || !open_.back().box) return;
  // The entry leaves the stack before its callback runs, because the callback may open another
  // prompt and so change open_.
  MessageBoxAnswer answer = std::move(open_.back().box);
  open_.pop_back();
  answer(button);
}

void TestPresenter::AnswerFolder(std::optional<std::string> folder) {
  if (open_.empty() || !open_.back().folder) return;
  FolderAnswer answer = std::move(open_.back().folder);
  open_.pop_back();
  answer(std::move(folder));
}

std::vector<std::string> TestPresenter::LastFrame(HWND window) const {
  // Frames are stored under the top-level window, so a child's handle finds none.
  for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame)
    if (frame->window == window) return frame->lines;
  return {};
}

void TestPresenter::WindowChanged(HWND window) { dirty_.insert(TopLevelOf(window)); }

void TestPresenter::WindowDestroyed(HWND window) { dirty_.erase(window); }

void TestPresenter::PaintWindow(HWND window) {
  const HWND top = TopLevelOf(window);
  dirty_.erase(top);
  frames_.push_back({top, WindowLines(top)});
}

void TestPresenter::OpenMessageBox(const MessageBoxPrompt& box, MessageBoxAnswer answer) {
  boxes_.push_back({box, box.owner != nullptr && IsEnabledForInput(box.owner)});
  // Pushed before the script is consulted, since AnswerMessageBox looks for the callback at the
  // top of open_.
  open_.push_back({std::move(answer), nullptr});
  if (boxAnswers_.empty()) return;
  const int button = boxAnswers_.front();
  boxAnswers_.pop_front();
  AnswerMessageBox(button);
}

void TestPresenter::OpenFolderPrompt(HWND, const std::string& title, FolderAnswer answer) {
  folderTitles_.push_back(title);
  open_.push_back({nullptr, std::move(answer)});
  if (folderAnswers_.empty()) return;
  std::optional<std::string> folder = folderAnswers_.front();
  folderAnswers_.pop_front();
  AnswerFolder(std::move(folder));
}

void TestPresenter::CancelPrompt() {
  if (open_.empty()) return;
  // The callback is dropped without being called.
  open_.pop_back();
  ++cancelled_;
}

void TestPresenter::WaitForEvents(int wakeFd, std::optional<Clock::time_point> deadline) {
  // Iterates over a copy, as PaintWindow erases from dirty_ and would invalidate the loop's
  // iterator.
  for (HWND window : std::set<HWND>(dirty_))
    if (const Window* data = FindWindowData(window); data && (data->style & WS_VISIBLE))
      PaintWindow(window);
  dirty_.clear();
  const Clock::time_point until = deadline.value_or(Clock::now() + kLongestWait);
  // Rounded up so that poll does not return just before the deadline: 0.4 ms left waits 1 ms. A
  // deadline already past is clamped to 0 below, because poll takes a negative timeout as no
  // limit.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
  pollfd wake{wakeFd, POLLIN, 0};
  if (poll(&wake, 1, static_cast<int>(std::max<long long>(wait.count(), 0))) == 0 && !deadline) {
    std::fprintf(stderr, "test presenter: the GUI thread waits for something that never comes\n");
    std::abort();
  }
}

TestPresenter& InstallTestPresenter() {
  auto presenter = std::make_unique<TestPresenter>();
  TestPresenter& installed = *presenter;
  InstallPresenter(std::move(presenter));
  return installed;
}

}  // namespace platform
