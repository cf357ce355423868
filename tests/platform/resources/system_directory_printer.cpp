// Writes the layer's system directory, as this program finds it, to standard output.
#include <libloaderapi.h>

#include <cstdio>

int main() {
  char directory[4096];
  const UINT length = GetSystemDirectoryA(directory, sizeof directory);
  if (length == 0 || length >= sizeof directory) return 3;
  std::fwrite(directory, 1, length, stdout);
  return 0;
}
