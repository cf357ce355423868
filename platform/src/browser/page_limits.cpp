#include "browser/page_limits.h"

#include <webkit2/webkit2.h>

namespace browser {
namespace {

// WebKit's own handlers would show a GTK print dialog, file or colour
// chooser, or a login form over the page.
gboolean RefusePrint(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

gboolean RefuseFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
  webkit_file_chooser_request_cancel(request);
  return TRUE;
}

gboolean RefuseColourChooser(WebKitWebView*, WebKitColorChooserRequest* request, GdkRectangle*, gpointer) {
  webkit_color_chooser_request_cancel(request);
  return TRUE;
}

// Without credentials: the page then shows what the server sent with its
// refusal.
gboolean RefuseAuthentication(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
  webkit_authentication_request_authenticate(request, nullptr);
  return TRUE;
}

}  // namespace

void LimitPage(WebKitWebView* view) {
  webkit_settings_set_enable_fullscreen(webkit_web_view_get_settings(view), FALSE);
  g_signal_connect(view, "print", G_CALLBACK(RefusePrint), nullptr);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(RefuseFileChooser), nullptr);
  g_signal_connect(view, "run-color-chooser", G_CALLBACK(RefuseColourChooser), nullptr);
  g_signal_connect(view, "authenticate", G_CALLBACK(RefuseAuthentication), nullptr);
}

}  // namespace browser
