#pragma once
#include <windef.h>

#define SW_SHOWDEFAULT 10
