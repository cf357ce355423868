#include "browser/web_context.h"

#include <webkit2/webkit2.h>

namespace browser {
namespace {

void RefuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

}  // namespace

WebKitWebContext* PrivateWebContext() {
  static WebKitWebContext* const s_context = [] {
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    g_signal_connect(context, "download-started", G_CALLBACK(RefuseDownload), nullptr);
    return context;
  }();
  return s_context;
}

}  // namespace browser
