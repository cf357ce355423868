// Reads the binary resource templates (menus, dialogs, icon groups): little-
// endian fields, UTF-16 strings, and names that are a string or an ordinal.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// A string, or an ordinal when `ordinal` is set; empty with neither.
struct NameOrOrdinal {
  std::string name;
  WORD ordinal = 0;
  bool isOrdinal = false;
};

// Every read past the end sets `failed` and yields zeros or empty strings, so
// a parser reads on and checks once.
class TemplateReader {
 public:
  explicit TemplateReader(std::string_view bytes) : bytes_(bytes) {}

  WORD Word();
  DWORD Dword();
  short Short() { return static_cast<short>(Word()); }
  BYTE Byte();
  std::string String();  // NUL-terminated UTF-16, as UTF-8
  NameOrOrdinal Name();  // 0x0000 none, 0xFFFF then an ordinal, else a string
  void AlignToDword();
  void Skip(size_t count);
  bool AtEnd() const { return offset_ >= bytes_.size(); }
  bool Failed() const { return failed_; }

 private:
  std::string_view bytes_;
  size_t offset_ = 0;
  bool failed_ = false;
};

}  // namespace platform
