// res: addresses, as the system control reads them:
// res://<file of a module>/<name of an HTML resource>. Only the program's own
// file is read, from its resources: nothing else of the machine, and nothing
// of the network.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace browser {

void ServeProgramPages(WebKitWebContext* context);

}  // namespace browser
