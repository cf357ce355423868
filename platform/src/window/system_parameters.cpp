// Metrics, the work area and colours of the classic, unthemed look the
// program was laid out for.
#include <windows.h>

#include "present/presenter.h"

int WINAPI GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CYCAPTION:
    case SM_CYMENU:
      return 19;
  }
  return 0;
}

BOOL WINAPI SystemParametersInfoA(UINT action, UINT, LPVOID value, UINT) {
  if (action != SPI_GETWORKAREA || value == nullptr) return FALSE;
  *static_cast<RECT*>(value) = platform::CurrentPresenter().WorkArea();
  return TRUE;
}

DWORD WINAPI GetSysColor(int index) {
  return index == COLOR_BTNFACE ? RGB(212, 208, 200) : RGB(0, 0, 0);
}
