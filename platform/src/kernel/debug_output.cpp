#include <unistd.h>

#include <string>

#include <windows.h>

#include "present/printable_text.h"

// One write per line, so lines of several threads do not mix. The text may
// carry a torrent name or a path: it reaches the terminal escaped, on one line.
void WINAPI OutputDebugStringA(LPCSTR text) {
  if (text == nullptr) return;
  std::string_view shown = text;
  if (!shown.empty() && shown.back() == '\n') shown.remove_suffix(1);
  std::string line = "debug: " + platform::PrintableText(shown) + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;  // nowhere to report a failing standard error
}
