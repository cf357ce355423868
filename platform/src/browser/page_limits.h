// What a page may not do of its own: open a window or a dialog of the
// toolkit's, or take the screen. The host's windows keep the keyboard
// whatever the page asks.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace browser {

// Printing, file and colour choosers, HTTP authentication and every
// permission request (location, notifications, clipboard, pointer lock, …)
// are refused without a word to the user; full screen, camera and microphone
// are not offered to the page at all.
void LimitPage(WebKitWebView* view);

}  // namespace browser
