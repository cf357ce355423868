// The one web context of the process's web views.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace browser {

// Ephemeral (nothing is stored under the user's home), its web processes in
// WebKit's sandbox, no downloads (a page starts none), and the program's own
// pages at their res: addresses.
WebKitWebContext* PrivateWebContext();

// Whether WebKit's sandbox (bubblewrap) can start here. Where it cannot (not
// installed, no user namespaces for an ordinary user, or capabilities that
// it refuses to run with) WebKit would end the whole process at its first
// page. Tried once per process.
bool SandboxAvailable();

}  // namespace browser
