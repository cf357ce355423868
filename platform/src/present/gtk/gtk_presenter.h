// Draws the windows of the process as real GTK 3 windows and widgets and asks
// the user with GTK dialogs. Changes are applied when the thread next waits,
// except that a window that is hidden or destroyed leaves the screen at once.
#pragma once

#include <gtk/gtk.h>

#include <list>
#include <map>
#include <set>

#include "present/gtk/shown_window.h"
#include "present/presenter.h"

namespace platform {

class GtkPresenter : public Presenter {
 public:
  GtkPresenter();
  ~GtkPresenter() override;

  void WindowChanged(HWND window) override;
  void WindowDestroyed(HWND window) override;
  void PaintWindow(HWND window) override;
  void RaiseWindow(HWND window) override;
  void RestoreWindow(HWND window) override;
  RECT WorkArea() override;
  int SystemMetric(int index) override;
  COLORREF SystemColor(int index) override;
  SIZE DialogBaseUnits(const LOGFONTA& font) override;
  bool HostWidget(HWND window, void* widget) override;
  void OpenMessageBox(const MessageBoxPrompt& box, MessageBoxAnswer answer) override;
  void OpenFolderPrompt(HWND owner, const std::string& title, FolderAnswer answer) override;
  void CancelPrompt() override;
  void WaitForEvents(int wakeFd, std::optional<Clock::time_point> deadline) override;

 private:
  struct Prompt {
    GtkWidget* dialog;
    std::function<void(int response)> respond;
  };

  void ApplyChanges();
  void ApplyTopLevel(HWND handle);
  void ApplyControl(HWND handle);
  void HideAtOnce(HWND handle);
  void ForgetControl(HWND handle);
  GtkWindow* GtkWindowOf(HWND window) const;
  void OpenPrompt(GtkWidget* dialog, std::function<void(int response)> respond);
  static void OnResponse(GtkDialog* dialog, gint response, gpointer presenter);
  void WatchWakeFd(int wakeFd);

  std::map<HWND, ShownTopLevel> topLevels_;
  std::map<HWND, ShownControl> controls_;
  std::set<HWND> changed_;
  HWND focus_ = nullptr;
  std::list<Prompt> prompts_;
  GSource* wakeSource_ = nullptr;
  int wakeFd_ = -1;
};

}  // namespace platform
