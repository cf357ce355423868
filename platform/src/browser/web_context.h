// The one web context of the process's web views.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace browser {

// Ephemeral (nothing is stored under the user's home), its web processes in
// WebKit's sandbox, and no downloads: a page starts none.
WebKitWebContext* PrivateWebContext();

}  // namespace browser
