/*
 * Builds the binary forms of menu, dialog, icon group and version resources, and splits an icon
 * file into its images. Each builder fills a Bytes buffer with little-endian numbers, UTF-16 text
 * and zero padding, then moves the vector out with Take. Version data passes through two buffers:
 * the fixed fields are laid out first and become the binary value of a root node, which
 * VersionEntry then writes together with its children. IconGroup takes images as ReadIconFile
 * returns them and refers to them by consecutive ids.
 */
#include "layouts.h"

#include <stdexcept>

namespace rc {
namespace {

constexpr uint16_t kMenuPopup = 0x0010;
constexpr uint16_t kMenuEnd = 0x0080;

// Append-only apart from PatchWord. Align4 counts from the start of the buffer, so an aligned
// record has to be built in one buffer from its first byte.
class Bytes {
 public:
  void Byte(uint8_t value) { out_.push_back(value); }
  void Word(uint16_t value) {
    Byte(uint8_t(value));
    Byte(uint8_t(value >> 8));
  }
  void Dword(uint32_t value) {
    Word(uint16_t(value));
    Word(uint16_t(value >> 16));
  }
  void Append(const std::vector<uint8_t>& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  // UTF-8 in, NUL-terminated UTF-16 out; a malformed byte becomes U+FFFD.
  void Wide(const std::string& text) {
    for (char16_t unit : Utf16(text)) Word(unit);
    Word(0);
  }
  void Align4() {
    while (out_.size() % 4) Byte(0);
  }
  // Overwrites two bytes that were written earlier; both must already exist, as no bounds are
  // checked here.
  void PatchWord(size_t at, uint16_t value) {
    out_[at] = uint8_t(value);
    out_[at + 1] = uint8_t(value >> 8);
  }
  size_t size() const { return out_.size(); }
  std::vector<uint8_t> Take() { return std::move(out_); }

  static std::u16string Utf16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
      unsigned char lead = text[i];
      // The high bits of the lead byte give the sequence length: 0xE2 >> 4 is 14, so three bytes.
      // A stray continuation byte such as 0x80 gives 0, which counts as malformed.
      int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
      char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
      // Checking the whole length up front keeps the loop below from reading past the end when the
      // text stops inside a character.
      bool valid = length > 0 && i + length <= text.size();
      for (int k = 1; valid && k < length; ++k) {
        valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        point = (point << 6) | (text[i + k] & 0x3F);
      }
      if (!valid) {
        out += u'\uFFFD';
        // Steps over one byte, not the claimed length, so a good character right after a broken
        // lead byte is still decoded.
        ++i;
        continue;
      }
      i += length;
      // Points above U+FFFF need a surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives
      // 0xD83D and 0xDE00.
      if (point >= 0x10000) {
        point -= 0x10000;
        out += char16_t(0xD800 + (point >> 10));
        out += char16_t(0xDC00 + (point & 0x3FF));
      } else {
        out += char16_t(point);
      }
    }
    return out;
  }

 private:
  std::vector<uint8_t> out_;
};

void MenuItems(Bytes& out, const std::vector<MenuItem>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    // No item count is stored, so the last item of a level carries the end flag. Every nested
    // popup list marks its own end in the same way.
    uint16_t flags = (item.isPopup ? kMenuPopup : 0) | (i + 1 == items.size() ? kMenuEnd : 0);
    out.Word(flags);
    // A popup has no id word; its text follows the flags directly, and its items follow the text.
    if (!item.isPopup) out.Word(item.id);
    out.Wide(item.text);
    if (item.isPopup) MenuItems(out, item.items);
  }
}

void Class(Bytes& out, const ClassName& windowClass) {
  // A nonzero atom wins over the name. The word 0xFFFF tells a reader that an atom follows instead
  // of text.
  if (windowClass.atom) {
    out.Word(0xFFFF);
    out.Word(windowClass.atom);
  } else {
    out.Wide(windowClass.name);
  }
}

void VersionEntry(Bytes& out, const VersionNode& node) {
  // Remembered because the length is known only after the children are written. The record starts
  // at a multiple of 4: the root at 0, a child after Align4.
  size_t start = out.size();
  bool isBlock = node.isBlock;
  std::u16string text = Bytes::Utf16(node.text);
  out.Word(0);  // length, patched below
  if (isBlock) out.Word(0);
  else out.Word(uint16_t(node.isText ? text.size() + 1 : node.binary.size()));
  out.Word(node.isText ? 1 : 0);
  out.Wide(node.key);
  // The value starts on a 4-byte boundary: key "a" ends at 6 + 4 = 10 bytes, so two zero bytes
  // follow.
  out.Align4();
  if (!isBlock && node.isText) out.Wide(node.text);
  if (!isBlock && !node.isText) out.Append(node.binary);
  for (const VersionNode& child : node.children) {
    out.Align4();
    VersionEntry(out, child);
  }
  // Covers the header, value, children and the padding between them, but not the padding before
  // the next sibling, which the parent adds later.
  out.PatchWord(start, uint16_t(out.size() - start));
}

}  // namespace

std::vector<uint8_t> MenuTemplate(const std::vector<MenuItem>& items) {
  Bytes out;
  out.Word(0);  // version
  out.Word(0);  // offset of the items after the header
  MenuItems(out, items);
  return out.Take();
}

std::vector<uint8_t> DialogTemplate(const Dialog& dialog) {
  constexpr uint32_t kSetFont = 0x40;
  Bytes out;
  out.Word(1);  // version
  out.Word(0xFFFF);  // signature of the extended form
  out.Dword(dialog.helpId);
  out.Dword(dialog.exStyle);
  out.Dword(dialog.style);
  out.Word(uint16_t(dialog.controls.size()));
  for (int16_t value : {dialog.x, dialog.y, dialog.cx, dialog.cy}) out.Word(uint16_t(value));
  out.Word(0);  // no menu
  out.Word(0);  // the standard dialog class
  out.Wide(dialog.caption);
  // The style bit announces the font fields, so they are left out without it; a reader would
  // otherwise take them for the first control.
  if (dialog.font && (dialog.style & kSetFont)) {
    out.Word(dialog.font->pointSize);
    out.Word(dialog.font->weight);
    out.Byte(dialog.font->italic);
    out.Byte(dialog.font->charset);
    out.Wide(dialog.font->face);
  }
  for (const DialogControl& control : dialog.controls) {
    // Captions, font names and control texts vary in length, so the padding is worked out anew
    // before each control.
    out.Align4();
    out.Dword(control.helpId);
    out.Dword(control.exStyle);
    out.Dword(control.style);
    for (int16_t value : {control.x, control.y, control.cx, control.cy}) out.Word(uint16_t(value));
    out.Dword(control.id);
    Class(out, control.windowClass);
    out.Wide(control.text);
    out.Word(0);  // no creation data
  }
  return out.Take();
}

std::vector<IconImage> ReadIconFile(const std::vector<uint8_t>& file) {
  auto word = [&](size_t at) { return uint16_t(file[at] | file[at + 1] << 8); };
  auto dword = [&](size_t at) { return uint32_t(word(at) | uint32_t(word(at + 2)) << 16); };
  // The size test comes first, so the short-circuit keeps word() from reading beyond a tiny file.
  if (file.size() < 6 || word(0) != 0 || word(2) != 1 || word(4) == 0)
    throw std::runtime_error("not an icon file");
  uint16_t count = word(4);
  if (file.size() < 6 + 16u * count) throw std::runtime_error("icon file directory is cut short");
  std::vector<IconImage> images;
  for (size_t i = 0; i < count; ++i) {
    size_t entry = 6 + 16 * i;
    uint32_t size = dword(entry + 8), offset = dword(entry + 12);
    // Subtracting after the first test cannot wrap, whereas offset + size could overflow 32 bits
    // and slip through.
    if (offset > file.size() || size > file.size() - offset) throw std::runtime_error("icon image lies outside the file");
    images.push_back({file[entry], file[entry + 1], file[entry + 2], word(entry + 4), word(entry + 6),
                      {file.begin() + offset, file.begin() + offset + size}});
  }
  return images;
}

std::vector<uint8_t> IconGroup(const std::vector<IconImage>& images, uint16_t firstId) {
  Bytes out;
  out.Word(0);
  out.Word(1);  // icons, not cursors
  out.Word(uint16_t(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    const IconImage& image = images[i];
    out.Byte(image.width);
    out.Byte(image.height);
    out.Byte(image.colorCount);
    out.Byte(0);
    out.Word(image.planes);
    out.Word(image.bitCount);
    out.Dword(uint32_t(image.data.size()));
    // Where the file's entry has a 4-byte offset, the group has a 2-byte id, making entries 14
    // bytes instead of 16. The caller must store image i under firstId + i.
    out.Word(uint16_t(firstId + i));
  }
  return out.Take();
}

std::vector<uint8_t> VersionInfo(const FixedFileInfo& fixed, const std::vector<VersionNode>& children) {
  constexpr uint32_t kSignature = 0xFEEF04BD;
  constexpr uint32_t kStructureVersion = 0x00010000;
  Bytes value;
  for (uint32_t field : {kSignature, kStructureVersion, fixed.fileVersion[0], fixed.fileVersion[1],
                         fixed.productVersion[0], fixed.productVersion[1], fixed.fileFlagsMask, fixed.fileFlags,
                         fixed.fileOs, fixed.fileType, fixed.fileSubtype, 0u, 0u})
    value.Dword(field);
  // Neither block nor text, so VersionEntry writes the 13 double words as a binary value of 52
  // bytes and then the children.
  VersionNode root{"VS_VERSION_INFO", false, false, {}, value.Take(), children};
  Bytes out;
  VersionEntry(out, root);
  return out.Take();
}

}  // namespace rc
