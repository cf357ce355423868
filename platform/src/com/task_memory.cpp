/*
 * Serves task memory from malloc, raising size 0 to 1 so that null means failure.
 */
#include <objbase.h>

#include <cstdlib>

LPVOID WINAPI CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }

void WINAPI CoTaskMemFree(LPVOID memory) { std::free(memory); }
