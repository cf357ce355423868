// Reads the standard resource layouts back, so tests can state what a
// compiled template holds.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Reads forward through a vector it does not own, so the vector must outlive the cursor. Values
// are read through Byte, which throws at the end, so a pos moved too far shows up at the next
// read.
struct ByteCursor {
  const std::vector<uint8_t>& bytes;
  size_t pos = 0;

  uint8_t Byte() {
    if (pos >= bytes.size()) throw std::out_of_range("read past the end");
    return bytes[pos++];
  }
  uint16_t Word() { return uint16_t(Byte() | Byte() << 8); }
  uint32_t Dword() { return Word() | uint32_t(Word()) << 16; }
  // A NUL-terminated UTF-16 string of ASCII characters.
  std::string Text() {
    std::string text;
    for (uint16_t unit; (unit = Word()) != 0;) text += char(unit);
    return text;
  }
  // 0xFFFF + ordinal as "#ordinal", else the string.
  std::string NameOrOrdinal() {
    // Peeks with at(), which throws when fewer than two bytes remain, and moves pos only for an
    // ordinal, so Text still sees a string from its first unit. Ordinal 101 comes back as "#101".
    if (bytes.at(pos) == 0xFF && bytes.at(pos + 1) == 0xFF) {
      pos += 2;
      return "#" + std::to_string(Word());
    }
    return Text();
  }
  // Rounds up to a multiple of four counted from the start of the vector: 45 becomes 48, and 48
  // stays.
  void Align4() { pos = (pos + 3) & ~size_t(3); }
};

struct DecodedControl {
  uint32_t style = 0, exStyle = 0, id = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::string windowClass, text;
  size_t offset = 0;  // where the item began in the template
};

struct DecodedDialog {
  uint32_t style = 0, exStyle = 0, helpId = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::string menu, windowClass, caption, face;
  uint16_t pointSize = 0, weight = 0;
  uint8_t italic = 0, charset = 0;
  std::vector<DecodedControl> controls;
};

inline DecodedDialog DecodeDialog(const std::vector<uint8_t>& bytes) {
  ByteCursor in{bytes};
  DecodedDialog dialog;
  if (in.Word() != 1 || in.Word() != 0xFFFF) throw std::runtime_error("not an extended dialog template");
  dialog.helpId = in.Dword();
  dialog.exStyle = in.Dword();
  dialog.style = in.Dword();
  uint16_t count = in.Word();
  for (int16_t* value : {&dialog.x, &dialog.y, &dialog.cx, &dialog.cy}) *value = int16_t(in.Word());
  dialog.menu = in.NameOrOrdinal();
  dialog.windowClass = in.NameOrOrdinal();
  dialog.caption = in.Text();
  // The font fields exist only when this style bit is set; reading them without it would eat into
  // the first control.
  if (dialog.style & 0x40) {
    dialog.pointSize = in.Word();
    dialog.weight = in.Word();
    dialog.italic = in.Byte();
    dialog.charset = in.Byte();
    dialog.face = in.Text();
  }
  for (uint16_t i = 0; i < count; ++i) {
    in.Align4();
    DecodedControl control;
    control.offset = in.pos;
    in.Dword();  // help id
    control.exStyle = in.Dword();
    control.style = in.Dword();
    for (int16_t* value : {&control.x, &control.y, &control.cx, &control.cy}) *value = int16_t(in.Word());
    control.id = in.Dword();
    control.windowClass = in.NameOrOrdinal();
    control.text = in.NameOrOrdinal();
    uint16_t extra = in.Word();
    // Extra bytes are skipped, not kept. A count that runs too far is caught by the next read or
    // by the final size check.
    in.pos += extra;
    dialog.controls.push_back(control);
  }
  if (in.pos != bytes.size()) throw std::runtime_error("bytes left after the last control");
  return dialog;
}

// A version record node: key, type, value bytes and children.
struct DecodedVersionNode {
  std::string key;
  uint16_t type = 0;
  std::vector<uint8_t> value;
  std::vector<DecodedVersionNode> children;
};

// Decodes the node at start, an offset into the whole vector, and calls itself for the children.
inline DecodedVersionNode DecodeVersionNode(const std::vector<uint8_t>& bytes, size_t start) {
  ByteCursor in{bytes, start};
  uint16_t length = in.Word();
  uint16_t valueLength = in.Word();
  DecodedVersionNode node;
  node.type = in.Word();
  node.key = in.Text();
  in.Align4();
  // With type 1 the length counts two-byte units, so 5 means 10 bytes; otherwise it counts bytes.
  size_t valueBytes = node.type == 1 ? valueLength * 2u : valueLength;
  if (in.pos + valueBytes > start + length) throw std::runtime_error("value outside its node");
  node.value.assign(bytes.begin() + in.pos, bytes.begin() + in.pos + valueBytes);
  in.pos += valueBytes;
  for (in.Align4(); in.pos < start + length; in.Align4()) {
    // A temporary cursor reads the length, so in.pos stays at the child's start for the recursive
    // call.
    uint16_t childLength = ByteCursor{bytes, in.pos}.Word();
    if (childLength == 0) throw std::runtime_error("empty node");
    node.children.push_back(DecodeVersionNode(bytes, in.pos));
    // The recursive call moves only its own cursor, so the child's stated length is added here.
    in.pos += childLength;
  }
  return node;
}
