/*
 * Creates the process's web context on first use and finds out, also once, whether bubblewrap can
 * start. Both results sit in function-local statics, so concurrent first calls wait for one
 * initialisation and later calls get the stored value.
 */
#include "browser/web_context.h"

#include <webkit2/webkit2.h>

#include "browser/resource_scheme.h"

namespace browser {
namespace {

void RefuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

}  // namespace

WebKitWebContext* PrivateWebContext() {
  static WebKitWebContext* const s_context = [] {
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    g_signal_connect(context, "download-started", G_CALLBACK(RefuseDownload), nullptr);
    ServeProgramPages(context);
    return context;
  }();
  return s_context;
}

bool SandboxAvailable() {
  static const bool s_available = [] {
    const char* argv[] = {
        "bwrap",         "--ro-bind",         "/",    "/",    "--unshare-pid", "--unshare-ipc",
        "--unshare-uts", "--die-with-parent", "true", nullptr};
    // Both parts must hold: a bwrap that is not installed fails the spawn, while one that cannot
    // make its namespaces starts but exits with a status other than 0.
    gint status = 0;
    return g_spawn_sync(
               nullptr, const_cast<gchar**>(argv), nullptr,
               GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
               nullptr, nullptr, nullptr, nullptr, &status, nullptr) &&
           g_spawn_check_wait_status(status, nullptr);
  }();
  return s_available;
}

}  // namespace browser
