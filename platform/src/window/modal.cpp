#include "window/modal.h"

#include <functional>

#include "present/presenter.h"
#include "window/message_queue.h"
#include "window/window_manager.h"

namespace platform {
namespace {

// Opens a prompt and dispatches the thread's messages until `answered` is
// set. The owner's top-level window is disabled meanwhile. When the owner is destroyed or a
// quit request arrives, the prompt is cancelled (the quit request is kept for
// the outer loop); the result then says the prompt went unanswered.
bool RunModal(HWND owner, const bool& answered, const std::function<void()>& open) {
  const HWND top = TopLevelOf(owner);
  const bool disable = top != nullptr && IsEnabledForInput(top);
  if (disable) SetEnabled(top, false);
  open();
  auto ended = [&] { return answered || (top != nullptr && FindWindowData(top) == nullptr); };
  for (;;) {
    MSG msg;
    const Fetched fetched = FetchMessage(msg, ended);
    if (fetched == Fetched::Interrupted) break;
    if (fetched == Fetched::Quit) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (!answered) CurrentPresenter().CancelPrompt();
  if (disable) SetEnabled(top, true);
  return answered;
}

}  // namespace

int UnansweredButton(UINT type) { return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK; }

std::optional<std::string> BrowseForFolder(HWND owner, const std::string& title) {
  bool answered = false;
  std::optional<std::string> folder;
  auto open = [&] {
    CurrentPresenter().OpenFolderPrompt(owner, title, [&](std::optional<std::string> chosen) {
      folder = std::move(chosen);
      answered = true;
    });
  };
  if (!RunModal(owner, answered, open)) return std::nullopt;
  return folder;
}

}  // namespace platform

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  bool answered = false;
  int button = 0;
  const platform::MessageBoxPrompt box{owner, caption != nullptr ? caption : "Error",
                                       text != nullptr ? text : "", type};
  auto open = [&] {
    platform::CurrentPresenter().OpenMessageBox(box, [&](int chosen) {
      button = chosen;
      answered = true;
    });
  };
  if (!platform::RunModal(owner, answered, open)) return platform::UnansweredButton(type);
  return button;
}
