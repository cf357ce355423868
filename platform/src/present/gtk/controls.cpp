// The built-in controls as GTK widgets: push buttons, group boxes, labels,
// the multi-line edit control and the progress bar.
#include <commctrl.h>
#include <strings.h>

#include <memory>

#include "present/gtk/client_area.h"
#include "present/gtk/fonts.h"
#include "present/gtk/shown_window.h"
#include "window/fonts.h"
#include "window/user_input.h"

namespace platform {
namespace {

enum class Kind { None, PushButton, GroupBox, Label, Edit, Progress };

bool IsClass(const Window& window, const char* name) {
  return strcasecmp(window.className.c_str(), name) == 0;
}

// The button type is a number in the masked bits, not a flag, so it is compared whole. A button of
// another type than group box becomes a push button.
Kind KindOf(const Window& window) {
  if (IsClass(window, "button"))
    return (window.style & BS_TYPEMASK) == BS_GROUPBOX ? Kind::GroupBox : Kind::PushButton;
  if (IsClass(window, "static")) return Kind::Label;
  if (IsClass(window, "edit")) return Kind::Edit;
  if (IsClass(window, PROGRESS_CLASSA)) return Kind::Progress;
  return Kind::None;
}

GQuark KindQuark() {
  static const GQuark s_quark = g_quark_from_static_string("quillow-kind");
  return s_quark;
}

// Reads the kind that BuildControl stored on the outer widget. A hosted widget carries none, which
// reads as 0, Kind::None, so UpdateControl leaves its text alone but still places, enables and
// shows it.
Kind KindOf(const ShownControl& shown) {
  return static_cast<Kind>(GPOINTER_TO_INT(g_object_get_qdata(G_OBJECT(shown.outer), KindQuark())));
}

void OnClicked(GtkButton*, gpointer button) { PressButton(static_cast<HWND>(button)); }

// GTK centres a label's text by default; zero alignment starts it at the top left corner of the
// rectangle.
ShownControl BuildLabel() {
  ShownControl shown;
  shown.inner = shown.outer = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(shown.inner), 0);
  gtk_label_set_yalign(GTK_LABEL(shown.inner), 0);
  gtk_label_set_single_line_mode(GTK_LABEL(shown.inner), TRUE);
  return shown;
}

// The one control made of two widgets: text and font go to the inner text view, while position,
// visibility and sensitivity go to the outer scrolled window. With ES_AUTOHSCROLL lines are not
// wrapped; without it they wrap at words, or within a word too long for the line.
ShownControl BuildEdit(const Window& window) {
  ShownControl shown;
  shown.inner = gtk_text_view_new();
  GtkTextView* view = GTK_TEXT_VIEW(shown.inner);
  const bool readOnly = (window.style & ES_READONLY) != 0;
  gtk_text_view_set_editable(view, !readOnly);
  gtk_text_view_set_cursor_visible(view, !readOnly);
  gtk_text_view_set_wrap_mode(view, (window.style & ES_AUTOHSCROLL) ? GTK_WRAP_NONE : GTK_WRAP_WORD_CHAR);
  shown.outer = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(shown.outer), GTK_POLICY_NEVER,
                                 (window.style & WS_VSCROLL) ? GTK_POLICY_ALWAYS : GTK_POLICY_NEVER);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(shown.outer), FALSE);
  if (window.style & WS_BORDER)
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(shown.outer), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(shown.outer), shown.inner);
  return shown;
}

ShownControl BuildWidgets(const Window& window, Kind kind) {
  ShownControl shown;
  switch (kind) {
    case Kind::PushButton:
      shown.inner = shown.outer = gtk_button_new_with_label("");
      gtk_button_set_use_underline(GTK_BUTTON(shown.inner), TRUE);
      // The handle travels as the signal's data, so a click names the window without holding a
      // pointer to its Window record.
      g_signal_connect(shown.inner, "clicked", G_CALLBACK(OnClicked), window.handle);
      break;
    case Kind::GroupBox:
      shown.inner = shown.outer = gtk_frame_new(nullptr);
      gtk_frame_set_shadow_type(GTK_FRAME(shown.outer), GTK_SHADOW_ETCHED_IN);
      break;
    case Kind::Label:
      return BuildLabel();
    case Kind::Edit:
      return BuildEdit(window);
    case Kind::Progress:
      shown.inner = shown.outer = gtk_progress_bar_new();
      break;
    // The result stays without widgets, which BuildControl and UpdateControl take as nothing to
    // show.
    case Kind::None:
      break;
  }
  return shown;
}

void SetText(const ShownControl& shown, Kind kind, const Window& window) {
  const std::string text = DisplayText(window.text);
  switch (kind) {
    case Kind::PushButton:
      gtk_button_set_label(GTK_BUTTON(shown.inner), MnemonicText(text).c_str());
      break;
    case Kind::GroupBox:
      // A null label removes the caption altogether, so the frame's top edge is drawn unbroken.
      gtk_frame_set_label(GTK_FRAME(shown.inner), text.empty() ? nullptr : text.c_str());
      break;
    case Kind::Label:
      // With SS_NOPREFIX an ampersand is ordinary text, so it must not go through MnemonicText.
      if (window.style & SS_NOPREFIX)
        gtk_label_set_text(GTK_LABEL(shown.inner), text.c_str());
      else
        gtk_label_set_text_with_mnemonic(GTK_LABEL(shown.inner), MnemonicText(text).c_str());
      break;
    case Kind::Edit:
      gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(shown.inner)), text.c_str(), -1);
      break;
    case Kind::Progress:
    case Kind::None:
      break;
  }
}

// Each control has its own font, as the program made it.
void SetFont(GtkWidget* widget, HFONT font) {
  const LOGFONTA* description = FindFont(font);
  if (description == nullptr) return;
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  // The provider is remembered on the widget so that the next font replaces it rather than piling
  // up. An unknown font returns above and leaves the current one in place.
  static const GQuark s_provider = g_quark_from_static_string("quillow-font");
  if (auto* old = static_cast<GtkStyleProvider*>(g_object_get_qdata(G_OBJECT(widget), s_provider)))
    gtk_style_context_remove_provider(style, old);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, FontCss(*description).c_str(), -1, nullptr);
  // One above application priority, so the control's own font wins over style sheets added at that
  // level.
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  // The widget takes over the creation reference; storing a new provider releases the previous
  // one.
  g_object_set_qdata_full(G_OBJECT(widget), s_provider, css, g_object_unref);
}

// The share of the range covered: position 50 in a range of 0 to 200 gives 0.25. An empty or
// reversed range gives 0 and avoids dividing by zero.
double Fraction(const Window& bar) {
  const int span = bar.rangeMax - bar.rangeMin;
  return span > 0 ? static_cast<double>(bar.position - bar.rangeMin) / span : 0;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// Turns Windows mnemonics into GTK's: "&Save_as && go" becomes "_Save__as & go". Underscores are
// doubled to stay literal, a doubled ampersand becomes one, and an ampersand at the very end is
// kept as it is.
std::string MnemonicText(const std::string& text) {
  std::string marked;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      marked += "__";
    } else if (text[i] == '&' && i + 1 < text.size()) {
      marked += text[i + 1] == '&' ? "&" : "_";
      if (text[i + 1] == '&') ++i;
    } else {
      marked += text[i];
    }
  }
  return marked;
}

std::string DisplayText(const std::string& text) {
  std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(text.c_str(), -1), &g_free);
  std::string shown;
  // Drops the carriage return of each CR LF pair, so "a\r\nb" becomes "a\nb"; a lone one stays.
  // Looking one character ahead stays inside the string, as the last character is followed by the
  // terminator.
  for (const char* c = valid.get(); *c != '\0'; ++c)
    if (!(c[0] == '\r' && c[1] == '\n')) shown += *c;
  return shown;
}

ShownControl BuildControl(const Window& window) {
  const Kind kind = KindOf(window);
  ShownControl shown = BuildWidgets(window, kind);
  if (shown.outer == nullptr) return shown;
  g_object_set_qdata(G_OBJECT(shown.outer), KindQuark(), GINT_TO_POINTER(static_cast<int>(kind)));
  // Takes a reference of our own, so the widget lives independently of its container until
  // ForgetControl releases it.
  g_object_ref_sink(shown.outer);
  // Marks the inner widgets visible, then hides the outer one, so that UpdateControl has only the
  // outer widget to show or hide.
  gtk_widget_show_all(shown.outer);
  gtk_widget_hide(shown.outer);
  return shown;
}

// Compares the window with what was last applied and touches GTK only where they differ, so
// repeated calls cost little. The new value is recorded along with each change.
void UpdateControl(ShownControl& shown, const Window& window, GtkWidget* area) {
  if (shown.outer == nullptr) return;
  const Kind kind = KindOf(shown);
  if (shown.text != window.text) {
    shown.text = window.text;
    SetText(shown, kind, window);
  }
  if (shown.font != window.font) {
    shown.font = window.font;
    SetFont(shown.inner, window.font);
  }
  if (kind == Kind::Progress && shown.fraction != Fraction(window)) {
    shown.fraction = Fraction(window);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(shown.inner), shown.fraction);
  }
  const bool enabled = !(window.style & WS_DISABLED);
  if (shown.enabled != enabled) {
    shown.enabled = enabled;
    gtk_widget_set_sensitive(shown.outer, enabled);
  }
  // A widget without a parent is placed even if its rectangle equals the recorded one, since
  // placing is also what adds it to the area. A rectangle from (10, 20) to (110, 45) gives a size
  // of 100 by 25.
  if (!SameRect(shown.rect, window.rect) || gtk_widget_get_parent(shown.outer) == nullptr) {
    shown.rect = window.rect;
    PlaceInClientArea(area, shown.outer, window.rect.left, window.rect.top,
                      window.rect.right - window.rect.left, window.rect.bottom - window.rect.top);
  }
  const bool visible = (window.style & WS_VISIBLE) != 0;
  if (shown.visible != visible) {
    shown.visible = visible;
    gtk_widget_set_visible(shown.outer, visible);
  }
}

}  // namespace platform
