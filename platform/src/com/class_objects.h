// Where CoCreateInstance finds the class object of a class.
#pragma once

#include <objbase.h>

namespace platform {

// The class factory of `clsid` (one reference for the caller) from the class
// objects registered in this process, or null.
IClassFactory* FindRegisteredClassFactory(REFCLSID clsid);

// The class factory of `clsid` from the in-process server modules of the
// system directory, or null. A module that serves a class stays loaded.
IClassFactory* FindServerClassFactory(REFCLSID clsid);

}  // namespace platform
