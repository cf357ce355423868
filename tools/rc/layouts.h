// The binary layouts of the standard resource types: menu template, extended
// dialog template, icon group directory and version record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rc {

struct MenuItem {
  std::string text;
  uint16_t id = 0;
  bool isPopup = false;
  std::vector<MenuItem> items;  // a popup's items
};

// A window class given by its atom (0x80 button, 0x81 edit, 0x82 static...) or by name.
struct ClassName {
  uint16_t atom = 0;
  std::string name;
};

struct DialogControl {
  uint32_t helpId = 0;
  uint32_t exStyle = 0;
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t id = 0;
  ClassName windowClass;
  std::string text;
};

struct DialogFont {
  uint16_t pointSize = 0;
  uint16_t weight = 0;
  uint8_t italic = 0;
  uint8_t charset = 1;
  std::string face;
};

struct Dialog {
  uint32_t helpId = 0;
  uint32_t exStyle = 0;
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  std::optional<DialogFont> font;
  std::vector<DialogControl> controls;
};

// One image of an icon file, with its directory entry.
struct IconImage {
  uint8_t width = 0, height = 0, colorCount = 0;
  uint16_t planes = 0, bitCount = 0;
  std::vector<uint8_t> data;
};

struct FixedFileInfo {
  uint32_t fileVersion[2] = {0, 0};     // most, least significant
  uint32_t productVersion[2] = {0, 0};
  uint32_t fileFlagsMask = 0, fileFlags = 0, fileOs = 0, fileType = 0, fileSubtype = 0;
};

// A BLOCK (children only) or a VALUE (text, or binary words and double words).
struct VersionNode {
  std::string key;
  bool isBlock = false;
  bool isText = true;
  std::string text;
  std::vector<uint8_t> binary;
  std::vector<VersionNode> children;
};

std::vector<uint8_t> MenuTemplate(const std::vector<MenuItem>& items);
std::vector<uint8_t> DialogTemplate(const Dialog& dialog);
// Throws std::runtime_error when the file is not an icon file.
std::vector<IconImage> ReadIconFile(const std::vector<uint8_t>& file);
std::vector<uint8_t> IconGroup(const std::vector<IconImage>& images, uint16_t firstId);
std::vector<uint8_t> VersionInfo(const FixedFileInfo& fixed, const std::vector<VersionNode>& children);

}  // namespace rc
