#include "version_record.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "little_endian.h"

namespace {

constexpr uint16_t kVersionType = 16;  // RT_VERSION
constexpr size_t kNodeHeader = 6;      // length, value length, type

// A node of the record: a key, a value and child nodes, each starting on a
// 4-byte boundary of the record.
struct Node {
  std::u16string key;
  size_t value = 0, children = 0, end = 0;  // offsets in the record
};

// The UTF-16 text at `offset` up to its terminating zero or `end`, a
// character beyond ASCII written '?' (the name is compared and shown, never
// kept); `offset` is left past the zero.
std::u16string Text(std::span<const uint8_t> record, size_t& offset, size_t end) {
  std::u16string text;
  for (; offset + 2 <= end; offset += 2) {
    const char16_t unit = char16_t(pe::Get(record, offset, 2));
    if (unit == 0) {
      offset += 2;
      break;
    }
    text += unit < 0x80 ? unit : u'?';
  }
  return text;
}

size_t Align4(size_t offset) { return (offset + 3) & ~size_t(3); }

// The nodes between `begin` and `end`; nothing past a node that does not fit.
std::vector<Node> Nodes(std::span<const uint8_t> record, size_t begin, size_t end) {
  std::vector<Node> nodes;
  for (size_t at = Align4(begin); at + kNodeHeader <= end;) {
    const size_t length = pe::Get(record, at, 2);
    if (length < kNodeHeader || length > end - at) break;
    Node node;
    node.end = at + length;
    const size_t valueLength = pe::Get(record, at + 2, 2);
    const bool text = pe::Get(record, at + 4, 2) == 1;
    size_t offset = at + kNodeHeader;
    node.key = Text(record, offset, node.end);
    node.value = std::min(Align4(offset), node.end);
    node.children = std::min(Align4(node.value + valueLength * (text ? 2 : 1)), node.end);
    nodes.push_back(std::move(node));
    at = Align4(node.end);
  }
  return nodes;
}

std::optional<std::string> RecordProductName(std::span<const uint8_t> record) {
  for (const Node& root : Nodes(record, 0, record.size())) {
    if (root.key != u"VS_VERSION_INFO") continue;
    for (const Node& strings : Nodes(record, root.children, root.end)) {
      if (strings.key != u"StringFileInfo") continue;
      for (const Node& table : Nodes(record, strings.children, strings.end)) {
        for (const Node& value : Nodes(record, table.children, table.end)) {
          if (value.key != u"ProductName") continue;
          size_t offset = value.value;
          const std::u16string name = Text(record, offset, value.end);
          return std::string(name.begin(), name.end());
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ProductName(const std::vector<resources::ResourceEntry>& entries) {
  for (const resources::ResourceEntry& entry : entries) {
    if (entry.type == resources::ResourceName::Integer(kVersionType)) return RecordProductName(entry.data);
  }
  return std::nullopt;
}
