// Builds resource templates byte by byte, as a resource compiler lays them out.
#pragma once

#include <windows.h>

#include <string>

class TemplateBytes {
 public:
  TemplateBytes& Word(WORD value) {
    bytes_ += static_cast<char>(value & 0xFF);
    bytes_ += static_cast<char>(value >> 8);
    return *this;
  }
  TemplateBytes& Dword(DWORD value) { return Word(LOWORD(value)).Word(HIWORD(value)); }
  TemplateBytes& Byte(BYTE value) {
    bytes_ += static_cast<char>(value);
    return *this;
  }
  // ASCII text as NUL-terminated UTF-16.
  TemplateBytes& String(const std::string& text) {
    for (unsigned char c : text) Word(c);
    return Word(0);
  }
  TemplateBytes& Align() {
    while (bytes_.size() % 4 != 0) bytes_ += '\0';
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};
