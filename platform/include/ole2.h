// OLE: COM and Automation for a container of embedded objects.
#pragma once
#include <objbase.h>
#include <oleauto.h>
