// The common controls: the progress bar.
#pragma once

#include <windef.h>
#include <winuser.h>

#define PROGRESS_CLASSA "msctls_progress32"
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)

VOID WINAPI InitCommonControls(VOID);
