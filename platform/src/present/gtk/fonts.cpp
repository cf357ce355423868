#include "present/gtk/fonts.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace platform {
namespace {

constexpr int kDefaultPixels = 12;
// Text that a program placed for a face the machine lacks fits where it was
// placed when the stand-in's letters are on average no wider than Arial's
// (Liberation Sans and Nimbus Sans have its widths), the narrowest of the
// faces Windows programs name. A wider stand-in is drawn smaller: DejaVu
// Sans, the usual default, averages 0.62 em, so 12 pixels become 11.
constexpr double kStandInLetterWidth = 0.59;  // em
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kLetters = sizeof kAlphabet - 1;

using Description = std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)>;
using Layout = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

PangoContext* ScreenContext() {
  static PangoContext* s_context = gdk_pango_context_get();
  return s_context;
}

std::string Face(const LOGFONTA& font) {
  const std::string face(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
  return face.empty() ? "Sans" : face;
}

Description NewDescription(const std::string& face, double pixels, int weight, bool italic) {
  Description description(pango_font_description_new(), &pango_font_description_free);
  pango_font_description_set_family(description.get(), face.c_str());
  pango_font_description_set_absolute_size(description.get(), pixels * PANGO_SCALE);
  pango_font_description_set_weight(description.get(), static_cast<PangoWeight>(weight));
  pango_font_description_set_style(description.get(), italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return description;
}

int Weight(const LOGFONTA& font) {
  return font.lfWeight == 0 ? 400 : std::clamp<int>((font.lfWeight + 50) / 100 * 100, 100, 900);
}

// The average letter advance of the description's font, in pixels.
double LetterWidth(const PangoFontDescription* description) {
  Layout layout(pango_layout_new(ScreenContext()), &g_object_unref);
  pango_layout_set_font_description(layout.get(), description);
  pango_layout_set_text(layout.get(), kAlphabet, -1);
  PangoRectangle logical{};
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE / kLetters;
}

// Whether the machine has the face itself (fontconfig names families without
// regard to case).
bool Installed(const std::string& face) {
  static const std::set<std::string> s_families = [] {
    std::set<std::string> names;
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(pango_context_get_font_map(ScreenContext()), &families, &count);
    for (int i = 0; i < count; ++i) {
      gchar* name = g_utf8_casefold(pango_font_family_get_name(families[i]), -1);
      names.insert(name);
      g_free(name);
    }
    g_free(families);
    return names;
  }();
  gchar* name = g_utf8_casefold(face.c_str(), -1);
  const bool installed = s_families.count(name) > 0;
  g_free(name);
  return installed;
}

// The size at which the face's stand-in keeps the text within the room the
// program gave it: a whole pixel at a time smaller, down to three quarters.
// Measured at the regular weight, so that the weights of one size stay one.
double StandInPixels(const std::string& face, double pixels) {
  for (double size = pixels; size > pixels * 3 / 4; size -= 1) {
    Description regular = NewDescription(face, size, 400, false);
    if (LetterWidth(regular.get()) <= kStandInLetterWidth * pixels) return size;
  }
  return std::ceil(pixels * 3 / 4);
}

// The em size in pixels. A negative height is the character height, which is
// the em size; a positive one is the cell height (ascent plus descent), which
// depends on the face.
double AskedPixels(const LOGFONTA& font) {
  if (font.lfHeight < 0) return -font.lfHeight;
  if (font.lfHeight == 0) return kDefaultPixels;
  Description probe = NewDescription(Face(font), 100, Weight(font), font.lfItalic != 0);
  PangoFontMetrics* metrics = pango_context_get_metrics(ScreenContext(), probe.get(), nullptr);
  const double cell = static_cast<double>(pango_font_metrics_get_ascent(metrics) +
                                          pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
  pango_font_metrics_unref(metrics);
  return cell > 0 ? font.lfHeight * 100.0 / cell : font.lfHeight;
}

// The size drawn: as asked in the face itself, else as its stand-in fits.
double EmPixels(const LOGFONTA& font) {
  const double asked = AskedPixels(font);
  return Installed(Face(font)) ? asked : StandInPixels(Face(font), asked);
}

// A CSS string with its quotes and backslashes escaped.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (c != '\n' && c != '\r') quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::string FontCss(const LOGFONTA& font) {
  char size[32];
  g_ascii_formatd(size, sizeof size, "%.2f", EmPixels(font));
  return "* { font-family: " + Quoted(Face(font)) + "; font-size: " + size +
         "px; font-weight: " + std::to_string(Weight(font)) +
         "; font-style: " + (font.lfItalic ? "italic" : "normal") + "; }";
}

SIZE MeasureDialogBaseUnits(const LOGFONTA& font) {
  Layout layout(pango_layout_new(ScreenContext()), &g_object_unref);
  Description description = NewDescription(Face(font), EmPixels(font), Weight(font), font.lfItalic != 0);
  pango_layout_set_font_description(layout.get(), description.get());
  pango_layout_set_text(layout.get(), kAlphabet, -1);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout.get(), &width, &height);
  return SIZE{(width / 26 + 1) / 2, height};
}

}  // namespace platform
