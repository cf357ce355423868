// A module someone else put into a folder "system" beside a downloader, under
// the names of the layer's modules. Loading it runs its constructor, which
// leaves the file named by QUILLOW_PLANTED_MARK: the tests check that none
// appears.
#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void LeaveMark() {
  const char* mark = std::getenv("QUILLOW_PLANTED_MARK");
  if (mark == nullptr) return;
  if (std::FILE* file = std::fopen(mark, "w")) std::fclose(file);
}
