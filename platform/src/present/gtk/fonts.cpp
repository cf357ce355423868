#include "present/gtk/fonts.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace platform {
namespace {

constexpr int kDefaultPixels = 12;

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

// The em size in pixels. A negative height is the character height, which is
// the em size; a positive one is the cell height (ascent plus descent), which
// depends on the face.
double EmPixels(const LOGFONTA& font) {
  if (font.lfHeight < 0) return -font.lfHeight;
  if (font.lfHeight == 0) return kDefaultPixels;
  Description probe = NewDescription(Face(font), 100, Weight(font), font.lfItalic != 0);
  PangoFontMetrics* metrics = pango_context_get_metrics(ScreenContext(), probe.get(), nullptr);
  const double cell = static_cast<double>(pango_font_metrics_get_ascent(metrics) +
                                          pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
  pango_font_metrics_unref(metrics);
  return cell > 0 ? font.lfHeight * 100.0 / cell : font.lfHeight;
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
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  Layout layout(pango_layout_new(ScreenContext()), &g_object_unref);
  Description description = NewDescription(Face(font), EmPixels(font), Weight(font), font.lfItalic != 0);
  pango_layout_set_font_description(layout.get(), description.get());
  pango_layout_set_text(layout.get(), kAlphabet, -1);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout.get(), &width, &height);
  return SIZE{(width / 26 + 1) / 2, height};
}

}  // namespace platform
