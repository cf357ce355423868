// Dispatch ids of the web-browser control's events (DWebBrowserEvents2).
#pragma once

// Arguments, last first: 6 the browser, 5 the URL (a VARIANT by reference
// holding a BSTR), 4 flags, 3 target frame, 2 post data, 1 headers, 0 the
// cancel flag (a VARIANT_BOOL by reference).
#define DISPID_BEFORENAVIGATE2 250
// Arguments, last first: 1 the browser, 0 the URL.
#define DISPID_DOCUMENTCOMPLETE 259
