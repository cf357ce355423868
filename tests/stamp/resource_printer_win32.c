/* A Windows program that prints one resource of a program file, loaded as
 * data as the loader maps it: its size on a line of its own, then its bytes.
 *   resource_printer FILE TYPE NAME    (a number as "#107", as FindResourceA takes it)
 * Exit status 1 when the resource is not found, 2 when FILE cannot be loaded. */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: resource_printer FILE TYPE NAME\n");
    return 2;
  }
  HMODULE module = LoadLibraryExA(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    fprintf(stderr, "%s: cannot be loaded (error %lu)\n", argv[1], GetLastError());
    return 2;
  }
  HRSRC found = FindResourceA(module, argv[3], argv[2]);
  if (!found) {
    fprintf(stderr, "%s: no resource %s of type %s (error %lu)\n", argv[1], argv[3], argv[2], GetLastError());
    return 1;
  }
  DWORD size = SizeofResource(module, found);
  const void* bytes = LockResource(LoadResource(module, found));
  _setmode(_fileno(stdout), _O_BINARY);
  printf("%lu\n", (unsigned long)size);
  fwrite(bytes, 1, size, stdout);
  return 0;
}
