// Module handles of the layer: the program itself, the layer's kernel, and
// libraries loaded from the system directory.
#pragma once

#include <windef.h>

namespace resources {

// True for a null module and for the program's own handle: the modules whose
// resources are the program's.
bool IsProgramModule(HMODULE module);

}  // namespace resources
