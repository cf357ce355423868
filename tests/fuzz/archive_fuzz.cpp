// The resource archive reader: what it takes must be written back the same.
#include "archive.h"

#include <cstdint>
#include <cstdlib>

// Parses the input, writes the entries out, parses that again and aborts unless the same entries
// return in the same order. Entries are compared, not bytes, so input laid out differently from
// what WriteArchive produces still passes. Refused input is no failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<std::vector<resources::ResourceEntry>> entries = resources::ParseArchive({data, size});
  if (!entries) return 0;
  std::vector<uint8_t> written = resources::WriteArchive(*entries);
  std::optional<std::vector<resources::ResourceEntry>> again = resources::ParseArchive(written);
  if (!again || again->size() != entries->size()) std::abort();
  for (size_t i = 0; i < entries->size(); ++i) {
    const resources::ResourceEntry &before = (*entries)[i], &after = (*again)[i];
    if (!(after.type == before.type) || !(after.name == before.name) ||
        after.language != before.language || after.data != before.data) {
      std::abort();
    }
  }
  return 0;
}
