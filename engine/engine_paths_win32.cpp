#include "engine_paths.h"

// The engine on Windows turns every path from UTF-8 into UTF-16 and calls the
// system's wide functions, whatever the environment says.
void KeepEnginePathsInUtf8() {}
