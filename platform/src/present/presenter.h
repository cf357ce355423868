// What shows the windows of the process to the user and asks the user
// questions: the terminal, a recording presenter in tests, or GTK. The window
// manager calls it on the GUI thread only.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

using Clock = std::chrono::steady_clock;

struct MessageBoxPrompt {
  HWND owner;
  std::string caption;
  std::string text;
  UINT type;  // MB_ flags: buttons and icon
};

using MessageBoxAnswer = std::function<void(int buttonId)>;
using FolderAnswer = std::function<void(std::optional<std::string> folder)>;

class Presenter {
 public:
  virtual ~Presenter() = default;

  // A window was created, shown, hidden, retitled or changed its content. The
  // presenter redraws it when the thread next waits (WaitForEvents).
  virtual void WindowChanged(HWND window) = 0;
  // The window is being destroyed; its handle is still valid during the call
  // and never again afterwards.
  virtual void WindowDestroyed(HWND window) = 0;
  // Draws the window at once (UpdateWindow).
  virtual void PaintWindow(HWND window) = 0;
  // Restores a top-level window and brings it to the front.
  virtual void RaiseWindow(HWND window) = 0;
  // Restores a minimised top-level window (ShowWindow with SW_SHOWNORMAL).
  // Presenters without minimised windows have nothing to do.
  virtual void RestoreWindow(HWND) {}
  // The screen's work area, in pixels.
  virtual RECT WorkArea() = 0;

  // Shows a widget of the presenter's toolkit in a child window's place, or
  // takes it away (null); false when the presenter has no such widgets. A
  // null window asks whether it has them at all.
  virtual bool HostWidget(HWND, void*) { return false; }

  // The system's metrics, colours and dialog base units as this presenter
  // draws them. Presenters without pixels answer those of the classic,
  // unthemed look the program was laid out for.
  virtual int SystemMetric(int index);
  virtual COLORREF SystemColor(int index);
  // A dialog unit is a quarter of the font's average character width and an
  // eighth of its height: these are that width and height, in pixels.
  virtual SIZE DialogBaseUnits(const LOGFONTA& font);

  // Prompts are answered on the GUI thread, at once or from inside a later
  // WaitForEvents, by calling `answer` exactly once. Meanwhile the modal loop
  // keeps dispatching the thread's messages. A message box answers with the
  // button id; a folder prompt with an absolute path or nothing (cancelled).
  virtual void OpenMessageBox(const MessageBoxPrompt& box, MessageBoxAnswer answer) = 0;
  virtual void OpenFolderPrompt(HWND owner, const std::string& title, FolderAnswer answer) = 0;
  // The most recently opened prompt that is still open ends unanswered (its
  // owner went away, or the thread is quitting); its answer is not called.
  virtual void CancelPrompt() = 0;

  // Blocks the GUI thread until `wakeFd` is readable, `deadline` has passed, or
  // the presenter has handled an event of its own (input, a signal, an answer).
  // It also draws what changed since the last wait.
  virtual void WaitForEvents(int wakeFd, std::optional<Clock::time_point> deadline) = 0;
};

// The presenter of the process. Chosen at first use: QUILLOW_UI=terminal or
// gtk forces one; otherwise GTK when a display can be opened, else terminal.
Presenter& CurrentPresenter();

// Replaces the presenter, e.g. with a recording one in a test.
void InstallPresenter(std::unique_ptr<Presenter> presenter);

}  // namespace platform
