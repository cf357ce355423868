// The document now shown, reached through scripts that WebKit runs in the
// page; values pass as arguments, never as script text.
#include <webkit2/webkit2.h>

#include <memory>

#include "browser/web_view.h"

namespace browser {
namespace {

constexpr char kSetColour[] = "document.bgColor = colour;";
constexpr char kHasElement[] =
    "return document.getElementById(name) !== null || document.getElementsByName(name).length > 0;";
// A script takes milliseconds; a page that never answers (its web process
// hung) is given up on, as having no such element.
constexpr guint kAnswerWaitMs = 5000;

GVariant* Arguments(const char* name, const std::string& value) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, name, "s", value.c_str());
  return g_variant_dict_end(&arguments);
}

struct Answer {
  bool done = false;
  bool value = false;
};

// The answer may come after the wait gave up: it is shared with the wait.
void OnAnswer(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Answer>> answer(static_cast<std::shared_ptr<Answer>*>(data));
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  (*answer)->value = value != nullptr && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value != nullptr) g_object_unref(value);
  (*answer)->done = true;
}

gboolean GiveUp(gpointer late) {
  *static_cast<bool*>(late) = true;
  return G_SOURCE_REMOVE;
}

// Runs `body` in the page and waits for it to end, running the GUI thread's
// events meanwhile as a modal loop does: the control's callers expect the
// page changed, or their answer, on return. True when the script returned
// true.
bool RunInPage(WebKitWebView* view, const char* body, GVariant* arguments) {
  auto answer = std::make_shared<Answer>();
  webkit_web_view_call_async_javascript_function(view, body, -1, arguments, nullptr, nullptr, nullptr,
                                                 OnAnswer, new std::shared_ptr<Answer>(answer));
  bool late = false;
  const guint timer = g_timeout_add(kAnswerWaitMs, GiveUp, &late);
  while (!answer->done && !late) g_main_context_iteration(nullptr, TRUE);
  if (!late) g_source_remove(timer);
  return answer->value;
}

}  // namespace

void WebView::SetPageColour(const std::string& colour) {
  RunInPage(view_, kSetColour, Arguments("colour", colour));
}

bool WebView::HasElement(const std::string& name) {
  return RunInPage(view_, kHasElement, Arguments("name", name));
}

}  // namespace browser
