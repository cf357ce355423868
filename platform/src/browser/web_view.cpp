#include "browser/web_view.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include "browser/page_limits.h"
#include "browser/web_context.h"

namespace browser {

// What the view's signal handlers work with. It belongs to the WebKit view,
// so a handler that is running when the control lets the view go still finds
// it; only the client is gone then.
struct ViewState {
  ViewState(WebKitWebView* view, WebViewClient* client) : view(view), client(client) {}

  WebKitWebView* view;
  WebViewClient* client;
  // The host's navigations whose policy WebKit has not asked for yet.
  std::deque<std::string> ownLoads;
  bool hasDocument = false;
  // The load in progress ended without a document of its own: it was
  // replaced by another, what it fetched was refused, or it failed.
  bool unreported = false;
  // The last navigation let through failed. WebKit then shows an empty page
  // of its own ("about:blank", never asked about, and sometimes without
  // reporting the failure), which is no document of the host's either.
  bool failed = false;
  // Where the last navigation let through was going.
  std::string letThrough;

  void Load(const std::string& uri) {
    webkit_web_view_load_uri(view, uri.c_str());
    // The address as WebKit will ask about it ("http://host" becomes "http://host/").
    const char* pending = webkit_web_view_get_uri(view);
    ownLoads.push_back(pending != nullptr ? pending : uri);
  }

  // WebKit asks about navigations in the order they were started: an own
  // navigation it has not asked about by the time it asks about a later one
  // is forgotten.
  bool TakeOwnLoad(const std::string& uri) {
    auto own = std::find(ownLoads.begin(), ownLoads.end(), uri);
    if (own == ownLoads.end()) return false;
    ownLoads.erase(ownLoads.begin(), own + 1);
    return true;
  }

  bool Allow(const std::string& uri) { return client != nullptr && client->AllowNavigation(uri); }
};

namespace {

constexpr char kNoScrollBars[] = "html { overflow: hidden !important; }";

std::string RequestUri(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

// Redirects of a navigation that was allowed pass with it. A response that
// cannot be shown would be downloaded: it is refused. New windows reach
// "create", those a script opens unasked too.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
      return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = RequestUri(action);
  if (webkit_navigation_action_is_redirect(action) || state->TakeOwnLoad(uri) || state->Allow(uri)) {
    state->failed = false;
    state->letThrough = uri;
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// window.open and target=_blank: no second window; an allowed page opens here.
GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  const std::string uri = RequestUri(action);
  if (state->Allow(uri) && state->client != nullptr) state->Load(uri);
  return nullptr;
}

// A load that failed leaves no document of its own: WebKit's page saying why
// ("Could not connect to …") is not shown, and nothing is reported complete.
gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  state->unreported = true;
  if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
      !g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    state->failed = true;
  return TRUE;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      state->unreported = false;
      break;
    case WEBKIT_LOAD_COMMITTED:
      state->hasDocument = true;
      break;
    case WEBKIT_LOAD_FINISHED:
      if (!std::exchange(state->unreported, false) && !state->failed && state->client != nullptr) {
        const char* shown = webkit_web_view_get_uri(view);
        const std::string uri = shown != nullptr ? shown : "";
        if (uri != "about:blank" || state->letThrough == uri) state->client->DocumentLoaded(uri);
      }
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
  }
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent* event, WebKitHitTestResult*,
                       gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  gdouble x = 0, y = 0;
  if (event != nullptr) gdk_event_get_root_coords(event, &x, &y);
  return state->client == nullptr ||
         state->client->ClaimContextMenu(POINT{LONG(std::lround(x)), LONG(std::lround(y))});
}

// A silenced page's alert returns at once, confirm answers Cancel, prompt
// answers nothing, and leaving the page is never held up by it.
gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  if (state->client != nullptr && !state->client->SilentDialogs()) return FALSE;
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  return TRUE;
}

}  // namespace

WebView::WebView(WebViewClient& client)
    : view_(WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_context(PrivateWebContext())))),
      state_(new ViewState(view_, &client)) {
  g_object_set_data_full(G_OBJECT(view_), "quillow-view-state", state_,
                         [](gpointer state) { delete static_cast<ViewState*>(state); });
  // Pinned, though they are WebKit's defaults: a page opened from disk reads
  // no other file, and no page reaches beyond its own origin.
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // Not a pop-up blocker's silence: such a window is asked for like any other.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  LimitPage(view_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), state_);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), state_);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), state_);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), state_);
  g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), state_);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), state_);
}

WebView::~WebView() {
  state_->client = nullptr;
  webkit_web_view_stop_loading(view_);
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
}

GtkWidget* WebView::Widget() const { return GTK_WIDGET(view_); }

void WebView::Load(const std::string& uri) { state_->Load(uri); }

void WebView::AllowScrollBars(bool allowed) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  webkit_user_content_manager_remove_all_style_sheets(content);
  if (allowed) return;
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      kNoScrollBars, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
}

bool WebView::HasDocument() const { return state_->hasDocument; }

}  // namespace browser
