// Metrics, the work area and colours, as the presenter draws them.
#include <windows.h>

#include "present/presenter.h"

int WINAPI GetSystemMetrics(int index) { return platform::CurrentPresenter().SystemMetric(index); }

BOOL WINAPI SystemParametersInfoA(UINT action, UINT, LPVOID value, UINT) {
  if (action != SPI_GETWORKAREA || value == nullptr) return FALSE;
  *static_cast<RECT*>(value) = platform::CurrentPresenter().WorkArea();
  return TRUE;
}

DWORD WINAPI GetSysColor(int index) { return platform::CurrentPresenter().SystemColor(index); }
