// Writes the program's own BINARY 107 resource to standard output; exits 3
// when the program carries none.
#include <libloaderapi.h>

#include <cstdio>

int main() {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(107), "BINARY");
  if (!found) {
    std::fputs("no resource\n", stderr);
    return 3;
  }
  const void* bytes = LockResource(LoadResource(nullptr, found));
  std::fwrite(bytes, 1, SizeofResource(nullptr, found), stdout);
  return 0;
}
