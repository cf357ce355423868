/*
 * Looks up modules embedded in the program's own image. VisitCarried walks the records in memory
 * and hands each to a callback, whose result decides whether to go on: the lookup stops at its
 * match, the listing runs to the end. Images are passed as spans into the program's image, not
 * copied.
 */
#include "carried_modules.h"

#include <cstring>
#include <functional>

// The first record; absent (null) in a program that carries no modules.
extern "C" __attribute__((weak, visibility("hidden"))) const uint8_t quillow_carried_modules[];

namespace resources {
namespace {

constexpr size_t kAlignment = 16;

// Rounds up to a multiple of 16: 5 gives 16, 16 stays 16, 17 gives 32.
size_t Padded(uint64_t size) { return size_t((size + kAlignment - 1) / kAlignment * kAlignment); }

uint64_t FieldAt(const uint8_t* at) {
  uint64_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Calls `visit` with each module's name and image until it returns true.
void VisitCarried(const std::function<bool(const std::string&, std::span<const uint8_t>)>& visit) {
  if (quillow_carried_modules == nullptr) return;
  for (const uint8_t* record = quillow_carried_modules;;) {
    const uint64_t nameSize = FieldAt(record), imageSize = FieldAt(record + 8);
    if (nameSize == 0) return;
    const uint8_t* name = record + 16;
    const uint8_t* image = name + Padded(nameSize);
    if (visit(std::string(reinterpret_cast<const char*>(name), nameSize), {image, imageSize})) return;
    // The sizes stored are unpadded, the steps padded: a 5-byte name and a 40-byte image put the
    // image at offset 32 and the next record at 80.
    record = image + Padded(imageSize);
  }
}

}  // namespace

std::optional<std::span<const uint8_t>> CarriedModule(const std::string& name) {
  std::optional<std::span<const uint8_t>> found;
  VisitCarried([&](const std::string& carried, std::span<const uint8_t> image) {
    if (carried == name) found = image;
    return found.has_value();
  });
  return found;
}

std::vector<std::string> CarriedModuleNames() {
  std::vector<std::string> names;
  VisitCarried([&](const std::string& carried, std::span<const uint8_t>) {
    names.push_back(carried);
    return false;
  });
  return names;
}

}  // namespace resources
