// Where CoCreateInstance finds the class object of a class.
#pragma once

#include <objbase.h>

namespace platform {

// The class factory of `clsid` (one reference for the caller) from the class
// objects registered in this process, or null.
IClassFactory* FindRegisteredClassFactory(REFCLSID clsid);

}  // namespace platform
