/*
 * Keeps the table of window classes from which new windows take their procedure, icon and menu.
 * The built-in classes are entered on the first lookup by name, and RegisterClassExA looks a name
 * up before inserting it, so the program cannot take over a built-in one.
 */
#include "window/window_classes.h"

#include <commctrl.h>
#include <strings.h>

#include <map>

namespace platform {
namespace {

struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

// Entries are not erased and map nodes do not move, so a pointer from FindClass stays valid while
// more classes are registered.
std::map<std::string, WindowClass, NoCase>& Classes() {
  static std::map<std::string, WindowClass, NoCase> s_classes;
  return s_classes;
}

ATOM NextAtom() {
  static ATOM s_atom = 0xC000;
  return s_atom++;
}

void RegisterBuiltInClasses() {
  static bool s_done = false;
  if (s_done) return;
  s_done = true;
  RegisterBuiltInClass("button", ButtonProc);
  RegisterBuiltInClass("static", StaticProc);
  RegisterBuiltInClass("edit", EditProc);
  RegisterBuiltInClass(PROGRESS_CLASSA, ProgressProc);
  RegisterBuiltInClass(kDialogClass, DialogProc);
}

}  // namespace

void RegisterBuiltInClass(const char* name, WNDPROC proc) {
  WindowClass windowClass;
  windowClass.name = name;
  windowClass.atom = NextAtom();
  windowClass.proc = proc;
  // An existing entry of the same name is left as it is.
  Classes().emplace(name, windowClass);
}

const WindowClass* FindClass(LPCSTR name) {
  // An atom in place of a name is a small integer, not a pointer to text, so it must be turned
  // away before the map compares strings.
  if (name == nullptr || IS_INTRESOURCE(name)) return nullptr;
  RegisterBuiltInClasses();
  auto found = Classes().find(name);
  return found == Classes().end() ? nullptr : &found->second;
}

}  // namespace platform

using platform::WindowClass;

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) ||
      windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
      IS_INTRESOURCE(windowClass->lpszClassName) ||
      platform::FindClass(windowClass->lpszClassName) != nullptr)
    return 0;
  WindowClass registered;
  registered.name = windowClass->lpszClassName;
  registered.atom = platform::NextAtom();
  registered.proc = windowClass->lpfnWndProc;
  registered.instance = windowClass->hInstance;
  registered.smallIcon = windowClass->hIconSm;
  const LPCSTR menu = windowClass->lpszMenuName;
  // An integer id travels in the pointer itself; copying it as a string would read from a bad
  // address.
  if (menu != nullptr && IS_INTRESOURCE(menu))
    registered.menuId = LOWORD(menu);
  else if (menu != nullptr)
    registered.menuName = menu;
  platform::Classes().emplace(registered.name, registered);
  return registered.atom;
}

VOID WINAPI InitCommonControls(VOID) {
  // The progress bar's class is one of the built-in classes, always there.
}
