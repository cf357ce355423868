// A Windows program as quillow-stamp reads it: its PE headers, resource
// tree and version record, stamped, and the stamped image read back.
#include "pe_resources.h"
#include "pe_stamp.h"
#include "version_record.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  try {
    std::vector<resources::ResourceEntry> entries = pe::StampableResources(file);
    ProductName(entries);
    entries.push_back({resources::ResourceName::String("BINARY"), resources::ResourceName::Integer(107), 0x409,
                       {'d', 'e'}});
    const std::vector<uint8_t> stamped = pe::WithResources(file, entries);
    if (pe::ReadResources(pe::ReadImage(stamped)).size() != entries.size()) __builtin_trap();
  } catch (const pe::ImageError&) {
  }
  return 0;
}
