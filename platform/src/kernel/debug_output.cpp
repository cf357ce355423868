#include <unistd.h>

#include <string>

#include <windows.h>

// One write per line, so lines of several threads do not mix.
void WINAPI OutputDebugStringA(LPCSTR text) {
  if (text == nullptr) return;
  std::string line = std::string("debug: ") + text;
  if (line.back() != '\n') line += '\n';
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;  // nowhere to report a failing standard error
}
