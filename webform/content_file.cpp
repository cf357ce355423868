// The content path: HTML written into a temporary file (Ready, Set) that a
// Go with no URL shows. Files already shown are deleted at the next Go.
#include <cstdio>
#include <cstring>

#include "webf.h"

namespace {

// Names run from wbf0.html to wbf99999.html.
constexpr DWORD kNameCount = 100000;
constexpr DWORD kLongestName = sizeof("wbf99999.html") - 1;
// Web views that clash take neighbouring numbers; a hundred taken names in a
// row is no longer a clash, and Ready gives up.
constexpr DWORD kAttempts = 100;

}  // namespace

// The file is made new, so an existing file or link of that name is never
// opened; a taken name moves on to the next number. Any other failure ends
// the search at once, since another name would fail the same way.
// INVALID_HANDLE_VALUE when no file could be made, or when the temporary
// directory leaves no room for the name in htmlPath.
HANDLE TWebf::Ready() {
  if (htmlFile != INVALID_HANDLE_VALUE) {
    OutputDebugStringA("Webform error: asked for Ready(), but something already is.");
    return htmlFile;
  }
  const DWORD length = GetTempPathA(MAX_PATH, htmlPath);
  if (length == 0 || length + kLongestName >= MAX_PATH) return INVALID_HANDLE_VALUE;
  DWORD n = GetTickCount() / 100;
  for (DWORD tried = 0; tried < kAttempts; ++tried, ++n) {
    std::snprintf(htmlPath + length, MAX_PATH - length, "wbf%lu.html",
                  static_cast<unsigned long>(n % kNameCount));
    htmlFile = CreateFileA(htmlPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (htmlFile != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return htmlFile;
}

// Appends the text as it stands; returns the number of bytes written. A null
// text is empty.
DWORD TWebf::Set(LPCSTR text) {
  if (htmlFile == INVALID_HANDLE_VALUE) {
    OutputDebugStringA("Webform error: tried to Set, but haven't Ready()ed");
    return 0;
  }
  DWORD written = 0;
  if (text != nullptr) WriteFile(htmlFile, text, std::strlen(text), &written, nullptr);
  return written;
}

// A file that cannot be deleted yet (the browser may still hold it) stays
// queued and is tried again at the next call.
void TWebf::DeleteStaleFiles() {
  std::erase_if(staleFiles, [](const std::string& path) { return DeleteFileA(path.c_str()); });
}
