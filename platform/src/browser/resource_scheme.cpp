/*
 * Serves res: requests of a WebKit context from the HTML resources in the program's own file.
 * ServeProgramPages registers ServePage, which splits the address into a module path and a
 * resource name and then either streams the resource or reports an error through Refuse. Each path
 * through ServePage finishes the request exactly once.
 */
#include "browser/resource_scheme.h"

#include <libloaderapi.h>
#include <webkit2/webkit2.h>

#include <string>

namespace browser {
namespace {

constexpr char kScheme[] = "res";

// Empty for text that does not unescape to a string (an escaped NUL).
std::string Unescaped(const std::string& text) {
  gchar* plain = g_uri_unescape_string(text.c_str(), nullptr);
  std::string unescaped = plain != nullptr ? plain : "";
  g_free(plain);
  return unescaped;
}

std::string ProgramPath() {
  char path[4096];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // A length equal to the buffer size means the path may be cut short, so it counts as unknown.
  // The empty result matches no request, as ServePage turns an empty module away first.
  return length == 0 || length == sizeof path ? std::string() : std::string(path, length);
}

void Refuse(WebKitURISchemeRequest* request, const std::string& why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void ServePage(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string prefix = std::string(kScheme) + "://";
  const std::size_t slash = uri.rfind('/');
  if (!uri.starts_with(prefix) || slash < prefix.size()) return Refuse(request, "no resource named in " + uri);
  const std::string module = Unescaped(uri.substr(prefix.size(), slash - prefix.size()));
  const std::string name = Unescaped(uri.substr(slash + 1));
  if (module.empty() || module != ProgramPath()) return Refuse(request, "not the program's own file: " + uri);
  HRSRC found = name.empty() ? nullptr : FindResourceA(nullptr, name.c_str(), RT_HTML);
  if (found == nullptr) return Refuse(request, "the program carries no page " + name);
  const DWORD size = SizeofResource(nullptr, found);
  // The program's resources stay in memory as long as it runs.
  GInputStream* page = g_memory_input_stream_new_from_data(LockResource(LoadResource(nullptr, found)), size, nullptr);
  webkit_uri_scheme_request_finish(request, page, size, "text/html");
  g_object_unref(page);
}

}  // namespace

void ServeProgramPages(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kScheme, ServePage, nullptr, nullptr);
  // Like a file of the machine: no page of the network loads one.
  webkit_security_manager_register_uri_scheme_as_local(webkit_web_context_get_security_manager(context), kScheme);
}

}  // namespace browser
