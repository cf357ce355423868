// The Win32 interface the program calls, as far as this layer implements it.
#pragma once

#include <windef.h>
#include <winerror.h>
#include <winbase.h>
#include <libloaderapi.h>
#include <wingdi.h>
#include <winuser.h>
