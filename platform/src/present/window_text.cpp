/*
 * Draws a window as lines of text. WindowLines groups the visible children by top edge, orders
 * each group from left to right, and asks ControlLines for the text of each control. That function
 * picks the form by window class, compared without regard to case, and classes it does not know
 * give no lines. Only direct children are visited.
 */
#include "present/window_text.h"

#include <commctrl.h>
#include <strings.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string_view>
#include <utility>

#include "window/window_manager.h"

namespace platform {
namespace {

constexpr int kBarWidth = 30;

bool IsClass(const Window& window, const char* name) {
  return strcasecmp(window.className.c_str(), name) == 0;
}

// "&x" marks a mnemonic and "&&" is an ampersand, unless the control shows
// its text as is.
std::string WithoutMnemonics(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    // Skips the marker and copies what follows: "&File" gives "File" and "A&&B" gives "A&B". A
    // lone "&" at the end has nothing to mark and is kept.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// The bar's width does not change with the number of digits: room is left
// for "100%".
std::string ProgressLine(const Window& bar, size_t columns) {
  // Signed arithmetic, since too few columns must give a negative room and not a huge one. The
  // fixed part takes 7 characters: 20 columns leave a bar of 13, 5 columns leave none, and 0
  // columns means no limit.
  const int room = static_cast<int>(columns) - static_cast<int>(std::string_view("[] 100%").size());
  const int width = columns > 0 ? std::clamp(room, 0, kBarWidth) : kBarWidth;
  // At least 1, so an empty range does not divide by zero.
  const int span = std::max(bar.rangeMax - bar.rangeMin, 1);
  const int percent = (bar.position - bar.rangeMin) * 100 / span;
  // Rounds down: position 50 in a range of 0 to 200 shows 25% and fills 7 of 30 cells.
  const int filled = (bar.position - bar.rangeMin) * width / span;
  std::string line = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
  return line + std::to_string(percent) + "%";
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    // getline splits at the line feed only, so the carriage return of a CRLF ending is still
    // there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> ControlLines(const Window& control, size_t columns) {
  // Bars and edit controls come before the check for empty text: a bar draws its position,
  // whatever its text.
  if (IsClass(control, PROGRESS_CLASSA)) return {ProgressLine(control, columns)};
  if (IsClass(control, "edit")) return TextLines(control.text);
  if (control.text.empty()) return {};
  if (IsClass(control, "static"))
    return {(control.style & SS_NOPREFIX) ? control.text : WithoutMnemonics(control.text)};
  if (IsClass(control, "button")) {
    const std::string caption = WithoutMnemonics(control.text);
    // The button type is a number in the low style bits, not a flag, so it is masked out and
    // compared whole.
    if ((control.style & BS_TYPEMASK) == BS_GROUPBOX) return {caption};
    return {"[ " + caption + " ]"};
  }
  return {};
}

}  // namespace

std::vector<std::string> WindowLines(HWND handle, size_t columns) {
  const Window* window = FindWindowData(handle);
  if (window == nullptr) return {};
  std::vector<std::string> lines{window->text};
  // The map's key order puts the rows from top to bottom; tops must be exactly equal to share a
  // row.
  std::map<LONG, std::vector<const Window*>> rows;
  for (HWND child : window->children) {
    const Window* control = FindWindowData(child);
    if (control->style & WS_VISIBLE) rows[control->rect.top].push_back(control);
  }
  for (auto& [top, controls] : rows) {
    std::stable_sort(controls.begin(), controls.end(),
                     [](const Window* a, const Window* b) { return a->rect.left < b->rect.left; });
    // Single-line controls of a row share one line; a multi-line one breaks it.
    std::string joined;
    for (const Window* control : controls) {
      std::vector<std::string> own = ControlLines(*control, columns);
      if (own.size() == 1) {
        joined += (joined.empty() ? "" : " ") + own.front();
        continue;
      }
      // The exchange also empties the joined text, so controls to the right of a multi-line one
      // start a new line below it.
      if (!joined.empty()) lines.push_back(std::exchange(joined, {}));
      lines.insert(lines.end(), own.begin(), own.end());
    }
    if (!joined.empty()) lines.push_back(joined);
  }
  return lines;
}

}  // namespace platform
