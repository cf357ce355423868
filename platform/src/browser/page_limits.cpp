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

// Every request a page can make of the user: location, notifications, the
// clipboard, pointer lock, and the rest. WebKit's own answer lets pointer lock
// through, which takes the pointer from the desktop. The answer is given at
// once: the page's process waits for the clipboard's without running anything
// else, its timers included.
gboolean RefusePermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace

void LimitPage(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_fullscreen(settings, FALSE);
  // No camera or microphone is opened, or even listed, for a page.
  webkit_settings_set_enable_media_stream(settings, FALSE);
  g_signal_connect(view, "print", G_CALLBACK(RefusePrint), nullptr);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(RefuseFileChooser), nullptr);
  g_signal_connect(view, "run-color-chooser", G_CALLBACK(RefuseColourChooser), nullptr);
  g_signal_connect(view, "authenticate", G_CALLBACK(RefuseAuthentication), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(RefusePermission), nullptr);
}

}  // namespace browser
