/*
 * Mirrors the window records as GTK widgets: WindowChanged collects handles, and ApplyChanges
 * later brings the widgets in line with the records. WaitForEvents, painting, raising, restoring
 * and opening a prompt all apply changes first, so they work on current widgets. Controls get
 * widgets only once their top-level window has one. Input, the wake-up descriptor and the deadline
 * all arrive through GLib's default main context, one iteration per wait. Open prompts form a
 * stack that is answered through OnResponse or dropped by CancelPrompt.
 */
#include "present/gtk/gtk_presenter.h"

#include <glib-unix.h>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <cmath>
#include <utility>

#include "present/gtk/fonts.h"
#include "present/gtk/theme.h"
#include "window/window_manager.h"

namespace platform {
namespace {

// Parts are clamped first so that rounding stays within a byte; 0.5 gives 127.5, which rounds to
// 128.
COLORREF ToColorRef(const GdkRGBA& colour) {
  auto byte = [](double part) { return static_cast<BYTE>(std::lround(std::clamp(part, 0.0, 1.0) * 255)); };
  return RGB(byte(colour.red), byte(colour.green), byte(colour.blue));
}

// Nothing is read from the descriptor here: being dispatched is enough to end the blocking
// iteration, and the source stays attached for the next wait.
gboolean Woken(gint, GIOCondition, gpointer) { return G_SOURCE_CONTINUE; }
gboolean DeadlinePassed(gpointer) { return G_SOURCE_REMOVE; }

GtkMessageType MessageType(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return GTK_MESSAGE_ERROR;
    case MB_ICONWARNING:
      return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION:
      return GTK_MESSAGE_INFO;
  }
  return GTK_MESSAGE_OTHER;
}

}  // namespace

GtkPresenter::GtkPresenter() { InstallTheme(); }

GtkPresenter::~GtkPresenter() {
  if (wakeSource_ != nullptr) {
    // Destroying detaches the source from the main context; the creation reference is released
    // separately.
    g_source_destroy(wakeSource_);
    g_source_unref(wakeSource_);
  }
}

void GtkPresenter::WindowChanged(HWND window) {
  changed_.insert(window);
  const Window* data = FindWindowData(window);
  // A hidden window leaves the screen before anything else runs: the program
  // may be about to wait for seconds (saving, stopping the engine).
  if (data != nullptr && IsTopLevel(*data) && !(data->style & WS_VISIBLE)) HideAtOnce(window);
}

// Removes the handle everywhere it is kept, so nothing is applied to it later. The flush sends the
// request now, as the program may not return to the main loop for a while.
void GtkPresenter::WindowDestroyed(HWND window) {
  changed_.erase(window);
  if (focus_ == window) focus_ = nullptr;
  ForgetControl(window);
  if (auto top = topLevels_.find(window); top != topLevels_.end()) {
    gtk_widget_destroy(top->second.window);
    topLevels_.erase(top);
    gdk_display_flush(gdk_display_get_default());
  }
}

// Applies the pending changes of all windows, not just the one named.
void GtkPresenter::PaintWindow(HWND) { ApplyChanges(); }

void GtkPresenter::RaiseWindow(HWND window) {
  // The window may have been made visible just before this call and have no GTK window until the
  // changes are applied.
  ApplyChanges();
  GtkWindow* gtkWindow = GtkWindowOf(window);
  if (gtkWindow == nullptr) return;
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  // A window manager honours an activation request only with a real time.
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(gtkWindow));
  if (gdkWindow != nullptr && GDK_IS_X11_WINDOW(gdkWindow)) time = gdk_x11_get_server_time(gdkWindow);
#endif
  gtk_window_present_with_time(gtkWindow, time);
  gdk_display_flush(gdk_display_get_default());
}

void GtkPresenter::RestoreWindow(HWND window) {
  ApplyChanges();
  if (GtkWindow* gtkWindow = GtkWindowOf(window)) gtk_window_deiconify(gtkWindow);
}

// Tries the primary monitor, then the first one, then assumes 1024 by 768. Right and bottom are
// sums: an area at x 100 that is 800 wide ends at 900.
RECT GtkPresenter::WorkArea() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return RECT{0, 0, 1024, 768};
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return RECT{area.x, area.y, area.x + area.width, area.y + area.height};
}

int GtkPresenter::SystemMetric(int index) {
  if (index == SM_CYMENU) return MenuBarHeight();
  return Presenter::SystemMetric(index);
}

COLORREF GtkPresenter::SystemColor(int index) {
  if (index == COLOR_BTNFACE) return ToColorRef(WindowBackground());
  return Presenter::SystemColor(index);
}

SIZE GtkPresenter::DialogBaseUnits(const LOGFONTA& font) { return MeasureDialogBaseUnits(font); }

// Replaces whatever showed the window with the given widget, or, when it is null, lets the next
// ApplyChanges build the built-in control again. The fresh entry and the change mark make
// UpdateControl place the widget, which stays hidden until then. A null window is accepted without
// effect.
bool GtkPresenter::HostWidget(HWND window, void* widget) {
  if (window == nullptr) return true;
  ForgetControl(window);
  if (widget != nullptr) {
    ShownControl& shown = controls_[window];
    shown.outer = shown.inner = GTK_WIDGET(g_object_ref_sink(widget));
    shown.hosted = true;
    gtk_widget_hide(shown.outer);
  }
  changed_.insert(window);
  return true;
}

// Built-in controls are ours to destroy; a hosted widget is only let go.
void GtkPresenter::ForgetControl(HWND handle) {
  auto control = controls_.find(handle);
  if (control == controls_.end()) return;
  if (GtkWidget* widget = control->second.outer) {
    if (control->second.hosted) {
      if (GtkWidget* parent = gtk_widget_get_parent(widget))
        gtk_container_remove(GTK_CONTAINER(parent), widget);
    } else {
      gtk_widget_destroy(widget);
    }
    // Gives back the reference taken in BuildControl or HostWidget; until here it keeps the widget
    // valid through its removal.
    g_object_unref(widget);
  }
  controls_.erase(control);
}

void GtkPresenter::OpenMessageBox(const MessageBoxPrompt& box, MessageBoxAnswer answer) {
  ApplyChanges();
  const bool question = (box.type & MB_TYPEMASK) == MB_YESNO;
  // The text is passed as an argument to "%s", so percent signs in it are shown literally. An
  // owner that is not on screen gives a dialog without a parent.
  GtkWidget* dialog = gtk_message_dialog_new(
      GtkWindowOf(box.owner), GTK_DIALOG_MODAL, MessageType(box.type),
      question ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", DisplayText(box.text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), DisplayText(box.caption).c_str());
  // The callback runs after this method has returned, so it copies the answer function and the
  // flag and does not refer to the box.
  OpenPrompt(dialog, [answer, question](int response) {
    if (response == GTK_RESPONSE_YES) answer(IDYES);
    else if (response == GTK_RESPONSE_NO || question) answer(IDNO);  // closed unanswered: No
    else answer(IDOK);
  });
}

void GtkPresenter::OpenFolderPrompt(HWND owner, const std::string& title, FolderAnswer answer) {
  ApplyChanges();
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      DisplayText(title).c_str(), GtkWindowOf(owner), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
      "_Cancel", GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 720, 480);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  // Without a folder to start in, the chooser opens on recent files, where no folder can be chosen.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
  // Asks the dialog itself for the folder, so it must run before the dialog is destroyed;
  // OnResponse keeps that order. Cancelling, closing or choosing something that is not a directory
  // answers with an empty optional.
  OpenPrompt(dialog, [answer, dialog](int response) {
    gchar* chosen = response == GTK_RESPONSE_ACCEPT
                        ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                        : nullptr;
    std::optional<std::string> folder;
    if (chosen != nullptr && g_file_test(chosen, G_FILE_TEST_IS_DIR)) folder = chosen;
    g_free(chosen);
    answer(folder);
  });
}

void GtkPresenter::OpenPrompt(GtkWidget* dialog, std::function<void(int response)> respond) {
  // The newest prompt is at the back, which is the one CancelPrompt closes.
  prompts_.push_back({dialog, std::move(respond)});
  g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), this);
  gtk_widget_show(dialog);
}

// The prompt is closed before the answer returns to the modal loop, which
// may open the next one at once.
void GtkPresenter::OnResponse(GtkDialog* dialog, gint response, gpointer self) {
  auto& prompts = static_cast<GtkPresenter*>(self)->prompts_;
  auto prompt = std::find_if(prompts.begin(), prompts.end(),
                             [dialog](const Prompt& p) { return p.dialog == GTK_WIDGET(dialog); });
  // A dialog no longer listed has already been answered, so a second response is ignored.
  if (prompt == prompts.end()) return;
  // Moved out first, because erasing the entry destroys the function stored in it. The entry goes
  // before the call, so a prompt opened or cancelled from within the answer does not meet this
  // one.
  const auto respond = std::move(prompt->respond);
  prompts.erase(prompt);
  respond(response);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Closes the newest prompt without calling its answer function.
void GtkPresenter::CancelPrompt() {
  if (prompts_.empty()) return;
  gtk_widget_destroy(prompts_.back().dialog);
  prompts_.pop_back();
}

// Runs one iteration of the main context and returns after whatever was dispatched first. A return
// therefore does not mean that the deadline has passed; without a deadline it blocks until some
// source is ready.
void GtkPresenter::WaitForEvents(int wakeFd, std::optional<Clock::time_point> deadline) {
  ApplyChanges();
  WatchWakeFd(wakeFd);
  GSource* timeout = nullptr;
  if (deadline) {
    // Rounded up: with 0.3 ms left it waits 1 ms, where rounding down would give 0 and turn the
    // rest of the wait into polling.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    if (wait.count() <= 0) {
      // The deadline is already over, but events that are ready still get one turn without
      // blocking.
      g_main_context_iteration(nullptr, FALSE);
      return;
    }
    timeout = g_timeout_source_new(static_cast<guint>(wait.count()));
    g_source_set_callback(timeout, DeadlinePassed, nullptr, nullptr);
    g_source_attach(timeout, nullptr);
  }
  g_main_context_iteration(nullptr, TRUE);
  if (timeout != nullptr) {
    // The timer may not have fired, and left attached it would end a later wait too early.
    g_source_destroy(timeout);
    g_source_unref(timeout);
  }
}

// The queue's wake-up descriptor is one of the main context's sources, so a
// posted message ends the wait as an input event does.
void GtkPresenter::WatchWakeFd(int wakeFd) {
  // The source is kept across waits and rebuilt only when the descriptor changes.
  if (wakeFd == wakeFd_) return;
  if (wakeSource_ != nullptr) {
    g_source_destroy(wakeSource_);
    g_source_unref(wakeSource_);
  }
  wakeFd_ = wakeFd;
  wakeSource_ = g_unix_fd_source_new(wakeFd, G_IO_IN);
  // GLib calls the callback of a descriptor source with the descriptor and condition, although the
  // setter takes a plain GSourceFunc; hence the casts.
  g_source_set_callback(wakeSource_, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(Woken)),
                        nullptr, nullptr);
  g_source_attach(wakeSource_, nullptr);
}

void GtkPresenter::ApplyChanges() {
  // The set is emptied before the work starts, so a change reported meanwhile is kept for the next
  // run. Handles are looked up again because a window may be gone by now.
  const std::set<HWND> changed = std::exchange(changed_, {});
  for (HWND handle : changed) {
    const Window* window = FindWindowData(handle);
    if (window == nullptr) continue;
    if (IsTopLevel(*window))
      ApplyTopLevel(handle);
    else
      ApplyControl(handle);
  }
  // Focus comes last, when the widgets of new controls exist. It is passed on only when it differs
  // from the last one applied, so GTK's focus is not grabbed again at each wait.
  const HWND focus = FocusedWindow();
  if (focus != focus_) {
    focus_ = focus;
    if (auto control = controls_.find(focus); control != controls_.end())
      gtk_widget_grab_focus(control->second.inner);
  }
}

void GtkPresenter::ApplyTopLevel(HWND handle) {
  const Window* window = FindWindowData(handle);
  auto found = topLevels_.find(handle);
  if (!(window->style & WS_VISIBLE)) {
    HideAtOnce(handle);
    return;
  }
  if (found == topLevels_.end()) {
    found = topLevels_.emplace(handle, BuildTopLevel(*window, GtkWindowOf(window->owner))).first;
    // Must follow the insertion above, as ApplyControl looks the parent up in topLevels_. Controls
    // that changed before their window was on screen were skipped and are built here.
    for (HWND child : window->children) ApplyControl(child);
    focus_ = nullptr;  // a new window takes the focus it was given
  }
  ShownTopLevel& shown = found->second;
  if (const std::string title = DisplayText(window->text); title != shown.title) {
    shown.title = title;
    gtk_window_set_title(GTK_WINDOW(shown.window), title.c_str());
  }
  gtk_widget_show(shown.window);
}

// Expects a handle whose record exists, which its callers look up from live windows.
void GtkPresenter::ApplyControl(HWND handle) {
  const Window* window = FindWindowData(handle);
  auto top = topLevels_.find(window->parent);
  if (top == topLevels_.end()) return;  // drawn with its window
  auto shown = controls_.find(handle);
  // An entry made by HostWidget is found here, so the built-in control is not built over the
  // hosted widget.
  if (shown == controls_.end()) shown = controls_.emplace(handle, BuildControl(*window)).first;
  UpdateControl(shown->second, *window, top->second.area);
}

// The flush sends the hide request at once instead of at the next main loop iteration. A window
// that is not shown is left alone, which spares the flush.
void GtkPresenter::HideAtOnce(HWND handle) {
  auto shown = topLevels_.find(handle);
  if (shown == topLevels_.end() || !gtk_widget_get_visible(shown->second.window)) return;
  gtk_widget_hide(shown->second.window);
  gdk_display_flush(gdk_display_get_default());
}

// Accepts a control's handle as well, since it goes through the top-level window; null means that
// window has no GTK counterpart yet.
GtkWindow* GtkPresenter::GtkWindowOf(HWND window) const {
  auto shown = topLevels_.find(TopLevelOf(window));
  return shown == topLevels_.end() ? nullptr : GTK_WINDOW(shown->second.window);
}

}  // namespace platform
