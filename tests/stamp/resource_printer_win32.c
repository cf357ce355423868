/* A Windows program that prints resources of program files, each loaded as
 * data as the loader maps it: for each FILE TYPE NAME (a number as "#107",
 * as FindResourceA takes it), the resource's size on a line of its own and
 * its bytes, or "none" on a line when it is not found.
 *   resource_printer FILE TYPE NAME [FILE TYPE NAME]...
 * Exit status 2 when a FILE cannot be loaded. */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc < 4 || (argc - 1) % 3 != 0) {
    fprintf(stderr, "usage: resource_printer FILE TYPE NAME [FILE TYPE NAME]...\n");
    return 2;
  }
  _setmode(_fileno(stdout), _O_BINARY);
  for (int i = 1; i < argc; i += 3) {
    HMODULE module = LoadLibraryExA(argv[i], NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
      fprintf(stderr, "%s: cannot be loaded (error %lu)\n", argv[i], GetLastError());
      return 2;
    }
    HRSRC found = FindResourceA(module, argv[i + 2], argv[i + 1]);
    if (found) {
      DWORD size = SizeofResource(module, found);
      printf("%lu\n", (unsigned long)size);
      fwrite(LockResource(LoadResource(module, found)), 1, size, stdout);
    } else {
      printf("none\n");
    }
    FreeLibrary(module);
  }
  return 0;
}
