// Window classes: those the program registers and the built-in ones.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HICON smallIcon = nullptr;
  // The class menu's resource name: a string, or an integer id when the
  // string is empty.
  std::string menuName;
  WORD menuId = 0;
};

// The class of that name (compared without case), or null.
const WindowClass* FindClass(LPCSTR name);

// Registers a class of the layer itself (controls, dialogs).
void RegisterBuiltInClass(const char* name, WNDPROC proc);

// The procedures of the built-in classes.
LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The class name of dialogs made from templates.
inline constexpr const char* kDialogClass = "#32770";

}  // namespace platform
