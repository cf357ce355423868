// The window tree: creation, destruction, and what each window keeps.
#include <wingdi.h>

#include <algorithm>
#include <map>
#include <memory>

#include "instances/remote_windows.h"
#include "present/presenter.h"
#include "window/menus.h"
#include "window/message_queue.h"
#include "window/window_classes.h"
#include "window/window_manager.h"

namespace platform {
namespace {

// Owns the windows. A Window stays at one address until FreeTree erases its entry, so a pointer to
// it survives the creation of other windows but not its own destruction.
std::map<HWND, std::unique_ptr<Window>>& Windows() {
  static std::map<HWND, std::unique_ptr<Window>> s_windows;
  return s_windows;
}

// Handles are appended at creation and erased in FreeTree, which keeps the creation order that
// FindWindowA searches in.
std::vector<HWND>& TopLevelOrder() {
  static std::vector<HWND> s_order;
  return s_order;
}

// FreeTree clears this when the window it names is freed.
HWND g_focus = nullptr;

// Handles are never reused, so a stale handle stays invalid.
HWND NewHandle() {
  static uintptr_t s_next = 0x1000;
  s_next += 4;
  return reinterpret_cast<HWND>(s_next);
}

// WS_CAPTION is more than one bit, WS_BORDER among them, so the whole mask is compared: a popup
// with WS_BORDER alone has no caption.
bool HasCaption(const Window& window) {
  if (window.style & WS_CHILD) return false;
  // An overlapped window always gets a caption from the system.
  return (window.style & WS_POPUP) == 0 || (window.style & WS_CAPTION) == WS_CAPTION;
}

// A parent gets WM_DESTROY before its children. The handler runs program code that may destroy
// windows, so the window is looked up again after the message, and the children are walked in a
// copy of the list.
void SendDestroyToTree(HWND handle) {
  SendMessageA(handle, WM_DESTROY, 0, 0);
  Window* window = FindWindowData(handle);
  if (window == nullptr) return;
  for (HWND child : std::vector<HWND>(window->children)) SendDestroyToTree(child);
}

// Frees the children before the window itself. Each child erases itself from its parent's list, so
// the loop needs a copy of that list.
void FreeTree(HWND handle) {
  Window* window = FindWindowData(handle);
  if (window == nullptr) return;
  for (HWND child : std::vector<HWND>(window->children)) FreeTree(child);
  CurrentPresenter().WindowDestroyed(handle);
  ForgetWindowMessages(handle);
  if (IsTopLevel(*window)) WithdrawTopLevelWindow(handle);
  if (window->dialogFont != nullptr) DeleteObject(window->dialogFont);
  if (g_focus == handle) g_focus = nullptr;
  // A top-level window has a null parent, for which the lookup finds nothing.
  if (Window* parent = FindWindowData(window->parent)) std::erase(parent->children, handle);
  std::erase(TopLevelOrder(), handle);
  // This deletes the Window, so it must come after the last use of `window`.
  Windows().erase(handle);
}

}  // namespace

Window* FindWindowData(HWND window) {
  auto found = Windows().find(window);
  return found == Windows().end() ? nullptr : found->second.get();
}

bool IsTopLevel(const Window& window) { return (window.style & WS_CHILD) == 0; }

// Climbs through parents but not owners: a control in an owned dialog gives the dialog, not the
// dialog's owner.
HWND TopLevelOf(HWND handle) {
  Window* window = FindWindowData(handle);
  while (window != nullptr && !IsTopLevel(*window)) window = FindWindowData(window->parent);
  return window == nullptr ? nullptr : window->handle;
}

std::vector<HWND> TopLevelWindows() { return TopLevelOrder(); }

RECT NonClientInsets(const Window& window) {
  RECT insets{};
  if (window.style & WS_CHILD) return insets;
  // With a frame of 3, a caption of 20 and a menu bar of 18, a captioned window gets 3 at the
  // left, right and bottom and 3 + 20 + 18 = 41 at the top. A popup with only WS_BORDER and no
  // menu gets 1 on each side.
  int frameX = 0, frameY = 0;
  if (HasCaption(window) || (window.style & (WS_DLGFRAME | DS_MODALFRAME))) {
    frameX = GetSystemMetrics(SM_CXDLGFRAME);
    frameY = GetSystemMetrics(SM_CYDLGFRAME);
  } else if (window.style & WS_BORDER) {
    frameX = frameY = 1;
  }
  insets.left = insets.right = frameX;
  insets.top = insets.bottom = frameY;
  if (HasCaption(window)) insets.top += GetSystemMetrics(SM_CYCAPTION);
  if (!window.menu.empty()) insets.top += GetSystemMetrics(SM_CYMENU);
  return insets;
}

POINT ClientOrigin(const Window& window) {
  RECT insets = NonClientInsets(window);
  return POINT{window.rect.left + insets.left, window.rect.top + insets.top};
}

// A control is blocked through its top-level window even when its own WS_DISABLED bit is clear, so
// a prompt has to disable just one window to block all the controls in it.
bool IsEnabledForInput(HWND handle) {
  Window* window = FindWindowData(handle);
  Window* top = FindWindowData(TopLevelOf(handle));
  return window != nullptr && top != nullptr && !(window->style & WS_DISABLED) &&
         !(top->style & WS_DISABLED);
}

void SetEnabled(HWND handle, bool enabled) {
  Window* window = FindWindowData(handle);
  if (window == nullptr) return;
  if (enabled)
    window->style &= ~WS_DISABLED;
  else
    window->style |= WS_DISABLED;
  WindowChanged(handle);
}

HWND FocusedWindow() { return g_focus; }

void SetFocusedWindow(HWND window) {
  g_focus = window;
  WindowChanged(window);
}

// To be called after a change to the style, text or focus. A visible top-level window is announced
// again with its current text and a hidden one is withdrawn; a child window concerns the presenter
// alone.
void WindowChanged(HWND handle) {
  const Window* window = FindWindowData(handle);
  if (window == nullptr) return;
  if (IsTopLevel(*window) && (window->style & WS_VISIBLE))
    AnnounceTopLevelWindow(handle, window->className, window->text);
  else if (IsTopLevel(*window))
    WithdrawTopLevelWindow(handle);
  CurrentPresenter().WindowChanged(handle);
}

HWND FinishCreation(HWND handle, DWORD requestedStyle, CREATESTRUCTA& create) {
  // An answer of -1 to WM_CREATE aborts the creation.
  if (SendMessageA(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  RECT client;
  // The WM_CREATE handler may have destroyed the window without answering -1; the handle is then
  // unknown and this call fails.
  if (!GetClientRect(handle, &client)) return nullptr;
  SendMessageA(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  WindowChanged(handle);
  if (requestedStyle & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
  // The WM_SIZE handler may have destroyed the window too, so the handle is checked once more
  // before it is returned.
  return FindWindowData(handle) == nullptr ? nullptr : handle;
}

}  // namespace platform

using platform::FindWindowData;
using platform::Window;

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
  const platform::WindowClass* windowClass = platform::FindClass(className);
  if (windowClass == nullptr) return nullptr;
  if ((style & WS_CHILD) && FindWindowData(parent) == nullptr) return nullptr;

  auto window = std::make_unique<Window>();
  HWND handle = platform::NewHandle();
  window->handle = handle;
  window->className = windowClass->name;
  window->proc = windowClass->proc;
  window->style = style & ~WS_VISIBLE;  // shown once created
  window->exStyle = exStyle;
  window->text = windowName != nullptr ? windowName : "";
  window->rect = RECT{x, y, x + width, y + height};
  window->smallIcon = windowClass->smallIcon;
  // For a child window the menu argument carries its control id. Otherwise the menu bar comes from
  // the class, and the parent argument names the owner, raised to its top-level window when it is
  // a child.
  if (style & WS_CHILD) {
    window->parent = parent;
    window->id = reinterpret_cast<LONG_PTR>(menu);
    FindWindowData(parent)->children.push_back(handle);
  } else {
    window->owner = platform::TopLevelOf(parent);
    window->menu = platform::LoadClassMenu(*windowClass);
    platform::TopLevelOrder().push_back(handle);
  }
  // The window must be in the table before FinishCreation, because SendMessageA finds the
  // procedure through the handle and WM_CREATE would otherwise reach nobody.
  platform::Windows().emplace(handle, std::move(window));

  // The structure lists height before width and y before x, the reverse of the arguments. Its
  // style is the requested one, with WS_VISIBLE if that was asked for.
  CREATESTRUCTA create{
      param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
      windowName, className, exStyle};
  return platform::FinishCreation(handle, style, create);
}

BOOL WINAPI DestroyWindow(HWND handle) {
  Window* window = FindWindowData(handle);
  if (window == nullptr || window->destroying) return FALSE;
  // A nested call for the same window, for example from its WM_DESTROY handler, now returns FALSE
  // instead of freeing the tree under the outer call.
  window->destroying = true;
  ShowWindow(handle, SW_HIDE);
  // Owned windows go before their owner. The loop runs over a copy of the order, since each
  // destruction shortens the original; a handle already gone finds nothing and is passed over.
  for (HWND owned : platform::TopLevelWindows())
    if (Window* other = FindWindowData(owned); other != nullptr && other->owner == handle)
      DestroyWindow(owned);
  // The whole tree hears WM_DESTROY before FreeTree starts, so the handlers can still look up the
  // window and its children.
  platform::SendDestroyToTree(handle);
  platform::FreeTree(handle);
  return TRUE;
}

LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = FindWindowData(handle);
  if (window == nullptr) return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(handle);
      return 0;
    case WM_SETTEXT:
      window->text = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
      platform::WindowChanged(handle);
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      // The size in wParam includes the terminator: for "Hello" and a size of 4, min(5, 3) = 3
      // characters are copied, the NUL goes to index 3 and the result is 3.
      const size_t copied = std::min<size_t>(window->text.size(), wParam - 1);
      auto* buffer = reinterpret_cast<LPSTR>(lParam);
      window->text.copy(buffer, copied);
      buffer[copied] = '\0';
      return static_cast<LRESULT>(copied);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(window->text.size());
  }
  return 0;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND handle, int index) {
  Window* window = FindWindowData(handle);
  if (window == nullptr) return 0;
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG>(window->style);
    case GWL_ID:
      return window->id;
    case GWLP_USERDATA:
      return window->userData;
  }
  return 0;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND handle, int index, LONG_PTR value) {
  Window* window = FindWindowData(handle);
  if (window == nullptr) return 0;
  // Read before the switch overwrites it. A result of 0 is ambiguous: it may be the old value, an
  // unknown handle or an unsupported index.
  const LONG_PTR previous = GetWindowLongPtrA(handle, index);
  switch (index) {
    case GWL_STYLE:
      // The style holds the visible and enabled bits, so this write can show, hide or disable the
      // window, and the presenter has to be told.
      window->style = static_cast<DWORD>(value);
      platform::WindowChanged(handle);
      break;
    case GWL_ID:
      window->id = value;
      break;
    case GWLP_USERDATA:
      window->userData = value;
      break;
    default:
      return 0;
  }
  return previous;
}

LONG WINAPI GetWindowLongA(HWND window, int index) {
  return static_cast<LONG>(GetWindowLongPtrA(window, index));
}

LONG WINAPI SetWindowLongA(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrA(window, index, value));
}

HWND WINAPI GetParent(HWND handle) {
  Window* window = FindWindowData(handle);
  if (window == nullptr) return nullptr;
  if (window->style & WS_CHILD) return window->parent;
  // An overlapped window gives null even when it has an owner; GetParent reports owners for popups
  // only.
  return (window->style & WS_POPUP) ? window->owner : nullptr;
}

BOOL WINAPI GetClientRect(HWND handle, LPRECT rect) {
  Window* window = FindWindowData(handle);
  if (window == nullptr || rect == nullptr) return FALSE;
  const RECT insets = platform::NonClientInsets(*window);
  // With insets of 3 at the left, right and bottom and 23 at the top, a 200 by 100 window has a
  // client area of 194 by 74. A window smaller than its frame gets 0 instead of a negative size.
  const LONG width = window->rect.right - window->rect.left - insets.left - insets.right;
  const LONG height = window->rect.bottom - window->rect.top - insets.top - insets.bottom;
  *rect = RECT{0, 0, std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
  return TRUE;
}

BOOL WINAPI ShowWindow(HWND handle, int command) {
  Window* window = FindWindowData(handle);
  // A handle missing from this process's table may be one that FindWindowA got from another
  // instance, so it is passed on.
  if (window == nullptr) return platform::ShowRemoteWindow(handle, command);
  const bool wasVisible = (window->style & WS_VISIBLE) != 0;
  if (command == SW_HIDE)
    window->style &= ~WS_VISIBLE;
  else
    window->style |= WS_VISIBLE;
  // Commands other than SW_HIDE all count as showing, and the change is reported only when the
  // visible bit really flipped.
  if (wasVisible != ((window->style & WS_VISIBLE) != 0)) platform::WindowChanged(handle);
  // This also runs for a window that was already visible.
  if (command == SW_SHOWNORMAL && platform::IsTopLevel(*window))
    platform::CurrentPresenter().RestoreWindow(handle);
  return wasVisible;
}

BOOL WINAPI UpdateWindow(HWND handle) {
  if (FindWindowData(handle) == nullptr) return FALSE;
  platform::CurrentPresenter().PaintWindow(handle);
  return TRUE;
}

BOOL WINAPI SetForegroundWindow(HWND handle) {
  // A child's handle raises the top-level window that contains it.
  HWND top = platform::TopLevelOf(handle);
  if (top == nullptr) return platform::RaiseRemoteWindow(handle);
  platform::CurrentPresenter().RaiseWindow(top);
  return TRUE;
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
  if (FindWindowData(window) == nullptr) return FALSE;
  // The text goes through the window's own procedure, so a class can handle WM_SETTEXT itself;
  // DefWindowProcA is what stores it for those that pass the message on.
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  Window* window = FindWindowData(dialog);
  if (window == nullptr) return nullptr;
  // Searches direct children only, and the first one created wins when ids repeat. FreeTree takes
  // a child off this list before erasing it, so each handle here still has a window.
  for (HWND child : window->children)
    if (FindWindowData(child)->id == id) return child;
  return nullptr;
}

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName) {
  const platform::WindowClass* windowClass = className ? platform::FindClass(className) : nullptr;
  for (HWND handle : platform::TopLevelWindows()) {
    Window* window = FindWindowData(handle);
    // Compares with the name as registered, so a search in other letter case still matches. A
    // class unknown here rules out the local windows, but the search among other instances below
    // still takes place.
    if (className != nullptr && (windowClass == nullptr || window->className != windowClass->name))
      continue;
    if (windowName != nullptr && window->text != windowName) continue;
    return handle;
  }
  // Another instance of the program may show the window.
  if (className == nullptr || windowName == nullptr) return nullptr;
  return platform::FindRemoteWindow(className, windowName);
}
