#include "about_dialog.h"

#include "app_state.h"
#include "fonts.h"
#include "resource.h"

#include <string>

namespace {

// The text resource, loaded afresh on every opening; empty when it is missing.
std::string LoadAboutText() {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(IDR_ABOUT_TEXT), "TEXT");
  if (!resource) return {};
  HGLOBAL loaded = LoadResource(module, resource);
  const DWORD size = SizeofResource(module, resource);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  // The resource has no terminating zero: its size says where the text ends.
  std::string text = bytes ? std::string(static_cast<const char*>(bytes), size) : std::string();
  if (loaded) FreeResource(loaded);
  return text;
}

}  // namespace

BOOL InitAboutDialog(HWND dialog) {
  HWND textBox = GetDlgItem(dialog, IDC_ABOUT_TEXT);
  SetWindowTextA(textBox, LoadAboutText().c_str());
  SendMessageA(textBox, WM_SETFONT, reinterpret_cast<WPARAM>(CreateProgramFont("Arial", 12, FW_NORMAL)), 0);
  return TRUE;
}

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return InitAboutDialog(dialog);
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) DestroyWindow(dialog);
      return FALSE;
    case WM_CLOSE:
      DestroyWindow(dialog);
      return FALSE;
    case WM_DESTROY:
      g_aboutDialog = nullptr;
      return FALSE;
  }
  return FALSE;
}
