// A downloader is run from a Downloads folder, where other pages may have
// left files. Windows looks for a DLL in the program's own folder first,
// except for the few it keeps loaded for everyone (its KnownDLLs), so every
// DLL this program loads must come from System32 alone: the DLLs it imports
// that are not KnownDLLs are delay-loaded (the build links them through
// delay-import libraries), and from here on every load by name (those, the
// engine's own, and the imports of every DLL loaded later) searches
// System32 only.
#include <windows.h>

namespace {

// Before any other code of the program runs.
__attribute__((constructor(101))) void SearchSystemFolderOnly() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace
