/*
 * Rebuilds icon files from icon resources and keeps them in a map whose key, the HICON, is the
 * address of the Icon it owns. LoadIconA finds the group, BuildIconFile joins it with the pictures
 * fetched through its callback, and Keep stores the result for FindIcon. Entries are never
 * removed, so handles and the pointers FindIcon gives stay good until the process ends.
 */
#include "window/icons.h"

#include <map>
#include <memory>
#include <utility>

#include "window/resource_bytes.h"
#include "window/template_reader.h"

namespace platform {
namespace {

std::map<HICON, std::unique_ptr<Icon>>& Icons() {
  static std::map<HICON, std::unique_ptr<Icon>> s_icons;
  return s_icons;
}

HICON Keep(std::unique_ptr<Icon> icon) {
  HICON handle = reinterpret_cast<HICON>(icon.get());
  Icons().emplace(handle, std::move(icon));
  return handle;
}

// The system's stock icon or cursor: one object each, no picture of its own.
HICON StockObject(HICON& slot) {
  if (slot == nullptr) slot = Keep(std::make_unique<Icon>());
  return slot;
}

// Low byte first, as icon files have it, whatever the machine's own order: 0x0102 is written as 02
// 01.
void PutWord(std::vector<BYTE>& out, WORD value) {
  out.push_back(LOBYTE(value));
  out.push_back(LOBYTE(value >> 8));
}

void PutDword(std::vector<BYTE>& out, DWORD value) {
  PutWord(out, LOWORD(value));
  PutWord(out, HIWORD(value));
}

// One directory entry of a group: the 12 bytes that an icon file's entry
// shares, then the image's resource id.
struct GroupEntry {
  BYTE size[4];  // width, height, colour count, reserved
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};

}  // namespace

const Icon* FindIcon(HICON icon) {
  auto found = Icons().find(icon);
  return found == Icons().end() ? nullptr : found->second.get();
}

std::optional<std::vector<BYTE>> BuildIconFile(
    std::string_view group, const std::function<std::optional<std::string_view>(WORD id)>& image) {
  TemplateReader reader(group);
  const WORD reserved = reader.Word();
  const WORD type = reader.Word();
  const WORD count = reader.Word();
  if (reserved != 0 || type != 1 || count == 0) return std::nullopt;
  std::vector<GroupEntry> entries(count);
  // Read field by field because an entry takes 14 bytes in the resource, while the structure may
  // be padded.
  for (GroupEntry& entry : entries) {
    for (BYTE& b : entry.size) b = reader.Byte();
    entry.planes = reader.Word();
    entry.bitCount = reader.Word();
    entry.bytes = reader.Dword();
    entry.id = reader.Word();
  }
  if (reader.Failed()) return std::nullopt;

  std::vector<BYTE> file;
  PutWord(file, 0);
  PutWord(file, 1);
  PutWord(file, count);
  std::vector<std::string_view> images;
  // Pictures start after the 6-byte header and 16 bytes for each entry. With two pictures the
  // first is at 38; if it has 100 bytes, the second is at 138.
  DWORD offset = 6 + 16 * count;
  for (const GroupEntry& entry : entries) {
    std::optional<std::string_view> bytes = image(entry.id);
    if (!bytes) return std::nullopt;
    images.push_back(*bytes);
    file.insert(file.end(), std::begin(entry.size), std::end(entry.size));
    PutWord(file, entry.planes);
    PutWord(file, entry.bitCount);
    // The size is that of the picture found, not the group's figure, so that sizes and offsets
    // agree with the data appended below.
    PutDword(file, static_cast<DWORD>(bytes->size()));
    PutDword(file, offset);
    offset += static_cast<DWORD>(bytes->size());
  }
  for (std::string_view bytes : images) file.insert(file.end(), bytes.begin(), bytes.end());
  return file;
}

}  // namespace platform

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
  static HICON s_application = nullptr;
  // Without an instance only the stock application icon is known, and each call gives the same
  // handle.
  if (instance == nullptr)
    return name == IDI_APPLICATION ? platform::StockObject(s_application) : nullptr;
  auto group = platform::FindResourceBytes(instance, name, RT_GROUP_ICON);
  if (!group) return nullptr;
  auto file = platform::BuildIconFile(*group, [instance](WORD id) {
    return platform::FindResourceBytes(instance, MAKEINTRESOURCEA(id), RT_ICON);
  });
  if (!file) return nullptr;
  auto icon = std::make_unique<platform::Icon>();
  icon->iconFile = std::move(*file);
  return platform::Keep(std::move(icon));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  static HICON s_arrow = nullptr;
  return instance == nullptr && name == IDC_ARROW ? platform::StockObject(s_arrow) : nullptr;
}
