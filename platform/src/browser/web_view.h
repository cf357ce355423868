// The page itself: a WebKit web view in a private, ephemeral web context, and
// the navigation rule of the control — the host's own navigation passes, every
// navigation the page starts is asked for first.
#pragma once

#include <windef.h>

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace browser {

// What the view asks of the control, on the GUI thread.
class WebViewClient {
 public:
  // A navigation the page started (a link, a form, a script, a frame, a new
  // window): true lets it happen; a new window's page then opens in place.
  virtual bool AllowNavigation(const std::string& uri) = 0;
  // A document finished loading in the view.
  virtual void DocumentLoaded(const std::string& uri) = 0;
  // A right click at `at` (screen pixels): true when the page shows no menu.
  virtual bool ClaimContextMenu(POINT at) = 0;
  // Whether the page's dialogs (alert, confirm, prompt) are suppressed.
  virtual bool SilentDialogs() = 0;

 protected:
  ~WebViewClient() = default;
};

struct ViewState;

class WebView {
 public:
  explicit WebView(WebViewClient& client);
  // The client hears nothing more, even from inside one of its own calls.
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  GtkWidget* Widget() const;
  // The host's own navigation: it and its redirects pass without asking.
  void Load(const std::string& uri);
  // Whether the page may show scroll bars of its own.
  void AllowScrollBars(bool allowed);

  // Whether a document has been shown since the view was made.
  bool HasDocument() const;
  // document.bgColor of the document now shown (any colour HTML takes), set
  // by the time it returns.
  void SetPageColour(const std::string& colour);
  // Whether the document now shown has an element with this id or name;
  // waits for the page's answer.
  bool HasElement(const std::string& name);

 private:
  WebKitWebView* view_;
  ViewState* state_;  // belongs to view_ and lives as long as it does
};

}  // namespace browser
