/*
 * Builds a modeless dialog from a template: parses it, measures the font's base units, turns
 * dialog units into pixels, creates the frame and then its controls, and lets the dialog procedure
 * set them up before anything is shown. CreateDialogParamA finds the template among the resources
 * and hands it to CreateDialogFromTemplate. Callbacks run during the set-up can destroy the
 * dialog, so its handle is looked up again after them.
 */
#include "window/dialogs.h"

#include "present/presenter.h"
#include "window/dialog_template.h"
#include "window/resource_bytes.h"
#include "window/window_classes.h"
#include "window/window_manager.h"

namespace platform {
namespace {

// Multiplies and divides, rounding halves away from zero.
int Scale(int value, int numerator, int denominator) {
  // The division truncates towards zero, so half the denominator is first added in the direction
  // of the sign. 7 * 6 / 4 is (42 + 2) / 4 = 11, and -7 gives -11.
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>((product >= 0 ? product + half : product - half) / denominator);
}

// A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height.
// With a base of 6 by 13, a size of 50 by 14 units becomes 75 by 23 pixels. Sizes are scaled apart
// from positions, so equal controls stay equal wherever they stand.
RECT ToPixels(const SIZE& base, short x, short y, short cx, short cy) {
  const int left = Scale(x, base.cx, 4);
  const int top = Scale(y, base.cy, 8);
  return RECT{left, top, left + Scale(cx, base.cx, 4), top + Scale(cy, base.cy, 8)};
}

// Null for an ordinal not listed here. A name's pointer belongs to `windowClass` and lasts no
// longer than it does.
const char* ControlClass(const NameOrOrdinal& windowClass) {
  if (!windowClass.isOrdinal) return windowClass.name.c_str();
  switch (windowClass.ordinal) {
    case 0x80:
      return "button";
    case 0x81:
      return "edit";
    case 0x82:
      return "static";
  }
  return nullptr;
}

// The template's font; dialogs without one use the 8-point system font.
LOGFONTA TemplateFont(const DialogTemplate& dialog) {
  LOGFONTA font{};
  // A negative height asks for the height of the characters, not of the line cell. At 96 pixels
  // and 72 points to the inch, 8 points give -11.
  font.lfHeight = -Scale(dialog.pointSize != 0 ? dialog.pointSize : 8, 96, 72);
  font.lfWeight = dialog.weight;
  font.lfItalic = dialog.italic;
  font.lfCharSet = dialog.charSet;
  // copy writes no NUL; the zeroed structure and the limit of LF_FACESIZE - 1 supply it.
  dialog.face.copy(font.lfFaceName, LF_FACESIZE - 1);
  return font;
}

// Where the dialog's frame goes: centred in the work area, or at the
// template's position in the owner's client area.
RECT PlaceDialog(const DialogTemplate& dialog, const SIZE& base, HWND owner) {
  // The dialog does not exist yet, so a temporary Window with its style stands in for measuring
  // the frame. The template's size is that of the client area, and the insets are added to it.
  Window probe;
  probe.style = dialog.style;
  const RECT insets = NonClientInsets(probe);
  const RECT client = ToPixels(base, dialog.x, dialog.y, dialog.cx, dialog.cy);
  const int width = client.right - client.left + insets.left + insets.right;
  const int height = client.bottom - client.top + insets.top + insets.bottom;
  POINT origin{client.left, client.top};
  if (dialog.style & DS_CENTER) {
    const RECT area = CurrentPresenter().WorkArea();
    origin = POINT{area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2};
  } else if (const Window* ownerWindow = FindWindowData(owner)) {
    const POINT ownerClient = ClientOrigin(*ownerWindow);
    origin = POINT{ownerClient.x + client.left, ownerClient.y + client.top};
  }
  return RECT{origin.x, origin.y, origin.x + width, origin.y + height};
}

void CreateControls(HWND dialog, const DialogTemplate& dialogTemplate, const SIZE& base,
                    HINSTANCE instance, HFONT font) {
  for (const DialogItemTemplate& item : dialogTemplate.items) {
    const char* className = ControlClass(item.windowClass);
    // An item of an unknown class is left out, and the rest of the dialog is still built.
    if (className == nullptr) continue;
    const RECT rect = ToPixels(base, item.x, item.y, item.cx, item.cy);
    HWND control =
        CreateWindowExA(item.exStyle, className, item.title.name.c_str(), item.style | WS_CHILD,
                        rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, dialog,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), instance, nullptr);
    if (control != nullptr && font != nullptr)
      SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

HWND FirstTabStop(HWND dialog) {
  for (HWND child : FindWindowData(dialog)->children) {
    const DWORD style = FindWindowData(child)->style;
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return child;
  }
  return nullptr;
}

}  // namespace

HWND CreateDialogFromTemplate(std::string_view templateBytes, HINSTANCE instance, HWND owner,
                              DLGPROC dialogProc, LPARAM initParam) {
  const std::optional<DialogTemplate> dialogTemplate = ParseDialogTemplate(templateBytes);
  if (!dialogTemplate) return nullptr;
  const LOGFONTA font = TemplateFont(*dialogTemplate);
  const SIZE base = CurrentPresenter().DialogBaseUnits(font);
  const RECT frame = PlaceDialog(*dialogTemplate, base, owner);
  // WS_VISIBLE is held back so that the dialog does not appear before its controls exist and
  // WM_INITDIALOG has been answered.
  HWND dialog = CreateWindowExA(dialogTemplate->exStyle, kDialogClass,
                                dialogTemplate->title.c_str(), dialogTemplate->style & ~WS_VISIBLE,
                                frame.left, frame.top, frame.right - frame.left,
                                frame.bottom - frame.top, owner, nullptr, instance, nullptr);
  if (dialog == nullptr) return nullptr;
  Window* window = FindWindowData(dialog);
  // Stored once CreateWindowExA has returned, so messages sent during creation cannot reach the
  // dialog procedure.
  window->dialogProc = dialogProc;
  if (dialogTemplate->style & DS_SETFONT)
    window->font = window->dialogFont = CreateFontIndirectA(&font);
  CreateControls(dialog, *dialogTemplate, base, instance, window->font);

  const HWND firstTabStop = FirstTabStop(dialog);
  const LRESULT focusDefault =
      SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTabStop), initParam);
  // The dialog procedure may have destroyed the dialog, which leaves `window` unusable; only the
  // handle may be asked about from here on.
  if (FindWindowData(dialog) == nullptr) return nullptr;
  // A nonzero answer to WM_INITDIALOG accepts the default focus; zero means the procedure has
  // chosen for itself.
  if (focusDefault && firstTabStop != nullptr) SetFocusedWindow(firstTabStop);
  if (dialogTemplate->style & WS_VISIBLE) ShowWindow(dialog, SW_SHOWNORMAL);
  return FindWindowData(dialog) != nullptr ? dialog : nullptr;
}

// The dialog procedure answers first; FALSE asks for the default processing.
LRESULT CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // A nonzero answer is returned as the message's result, and `window` is not touched after the
  // call, which may have destroyed it.
  const Window* window = FindWindowData(dialog);
  if (window != nullptr && window->dialogProc != nullptr) {
    if (const INT_PTR handled = window->dialogProc(dialog, message, wParam, lParam)) return handled;
  }
  return DefWindowProcA(dialog, message, wParam, lParam);
}

}  // namespace platform

HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner,
                               DLGPROC dialogProc, LPARAM initParam) {
  auto bytes = platform::FindResourceBytes(instance, templateName, RT_DIALOG);
  if (!bytes) return nullptr;
  return platform::CreateDialogFromTemplate(*bytes, instance, owner, dialogProc, initParam);
}
