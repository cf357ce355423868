/*
 * Decodes a byte view from front to back: the wider fields, strings and names are all built on
 * Byte, with the low byte of each word first. A read past the end sets a flag that nothing clears
 * and moves the offset to the end, so later reads yield zeros.
 */
#include "window/template_reader.h"

namespace platform {
namespace {

// Each continuation byte holds six bits: 0x20AC is written as E2 82 AC.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

BYTE TemplateReader::Byte() {
  if (offset_ + 1 > bytes_.size()) {
    failed_ = true;
    offset_ = bytes_.size();
    return 0;
  }
  return static_cast<BYTE>(bytes_[offset_++]);
}

WORD TemplateReader::Word() {
  const WORD low = Byte();
  return static_cast<WORD>(low | (Byte() << 8));
}

DWORD TemplateReader::Dword() {
  const DWORD low = Word();
  return low | (static_cast<DWORD>(Word()) << 16);
}

std::string TemplateReader::String() {
  std::string text;
  for (WORD unit = Word(); unit != 0 && !failed_; unit = Word()) {
    char32_t code = unit;
    if (unit >= 0xD800 && unit < 0xDC00) {
      const WORD low = Word();
      // A surrogate pair makes one character: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600.
      code = (low >= 0xDC00 && low < 0xE000) ? 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)
                                             : 0xFFFD;
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      code = 0xFFFD;
    }
    AppendUtf8(text, code);
  }
  return text;
}

NameOrOrdinal TemplateReader::Name() {
  NameOrOrdinal result;
  const WORD first = Word();
  if (first == 0xFFFF) {
    result.isOrdinal = true;
    result.ordinal = Word();
  } else if (first != 0) {
    offset_ -= 2;
    result.name = String();
  }
  return result;
}

// Counts from the start of the view: offset 6 skips 2 bytes, and the outer % 4 turns the 4 of an
// aligned offset such as 8 into 0.
void TemplateReader::AlignToDword() { Skip((4 - offset_ % 4) % 4); }

void TemplateReader::Skip(size_t count) {
  if (offset_ + count > bytes_.size()) {
    failed_ = true;
    offset_ = bytes_.size();
    return;
  }
  offset_ += count;
}

}  // namespace platform
