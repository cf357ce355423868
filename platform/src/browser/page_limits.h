// What a page may not do of its own: open a window or a dialog of the
// toolkit's, or take the screen. The host's windows keep the keyboard
// whatever the page asks.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace browser {

// Printing, file and colour choosers and HTTP authentication are refused
// without a word to the user; full screen is not offered to the page at all.
// Permission requests (location, notifications, camera, microphone,
// clipboard, pointer lock) keep WebKit's own answers, which show nothing.
void LimitPage(WebKitWebView* view);

}  // namespace browser
