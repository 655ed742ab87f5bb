// The web-view module: WebKitGTK 4.1 (GTK 3) pages in off-screen windows, drawn by their owner from
// snapshots, with the owner's input forwarded as synthesised GDK events. WebKit's web processes run in
// its sandbox. Pages come only from the application scheme, which serves the files under one content
// folder with a content-security policy that keeps every load and form inside that scheme; any other
// navigation is refused. window.external is a script object whose methods are exactly the owner's
// registered names; each call posts a message whose reply (a promise in the page) is the owner's
// answer. WebKit answers script calls and snapshots asynchronously: the calls here wait for them by
// iterating GLib's default context, up to a timeout.

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/WebViewModule.h"

namespace {

// One page and what belongs to it. The raw pointer is the handle the owner holds, the user data of
// the signal handlers connected in Create and the "lumetrix-view" data on the web view, so those
// three links must be cut before it is deleted: Destroy and Free do that in turn.
struct View {
  LumetrixWebHost host{};
  // Kept resolved, because FileOf compares it with resolved file paths; an unresolved root behind
  // a symbolic link would match nothing.
  std::string root;  // real path of the content folder
  std::string scheme;
  // Owns the web view placed in it: destroying the window ends both.
  GtkWidget* window = nullptr;
  WebKitWebView* web = nullptr;
  // The view's own reference, released in Free.
  WebKitUserContentManager* content = nullptr;
  // The set answers lookups in ExternalCall and catches duplicates; the vector beside it keeps
  // registration order for the generated script. Both must be changed together.
  std::set<std::string> names;
  std::vector<std::string> namesInOrder;
  int32_t width = 0, height = 0;
  bool committed = false;  // the current load replaced the document
  // Calls into the view still running (callbacks, waits); a view destroyed meanwhile is freed when the
  // last one returns, and hears nothing more.
  int32_t busy = 0;
  // Set by Destroy when it is called while busy is above zero. From then on the view is
  // unreachable for its owner and only waits for the last Busy to end.
  bool doomed = false;
  // GLib source id, 0 when nothing is queued. The timer holds a bare pointer to the view, so it
  // has to be removed before the view goes.
  guint refreshSource = 0;  // a picture-change notice due shortly after forwarded input
};

// Declared ahead because the last Busy to end may have to free the view.
void Free(View* v);

// Keeps a view's memory alive for the length of a scope. Example: CallFunction raises busy to 1,
// the page calls window.external and ExternalCall raises it to 2, and the owner's handler destroys
// the view. Destroy only marks it, the inner scope drops to 1, and the outer one reaches 0 and
// frees it. Results must therefore be in locals before the scope closes.
struct Busy {
  explicit Busy(View* view) : v(view) { ++v->busy; }
  ~Busy() {
    if (--v->busy == 0 && v->doomed) Free(v);
  }
  // A copy would lower the count twice for one increment and free the view too early.
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  View* v;
};

// Shared by all views and created on first use by EnsureGtk; null also tells Pump that there is
// nothing to run yet.
WebKitWebContext* g_context = nullptr;
// Schemes already registered on the shared context. Registration is per context, not per view, so
// a second view with the same scheme must skip it.
std::vector<std::string> g_schemes;

// Waits on GLib's default context until `done` or the timeout; false on timeout.
bool WaitFor(const bool* done, int32_t timeoutMs) {
  // Monotonic time is in microseconds, the timeout in milliseconds. With a timeout of 0 the
  // function only reports whether the flag is already set.
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutMs) * 1000;
  // The flag is tested before the clock, so an outcome delivered by the last iteration counts even
  // if the deadline passed meanwhile.
  while (!*done) {
    const gint64 left = deadline - g_get_monotonic_time();
    if (left <= 0) return false;
    // A blocking iteration sleeps until some source fires, so a timer bounds the sleep to 50 ms at
    // most. With 120 ms left the timer is 50 ms; with 300 microseconds left it is 0 + 1 = 1 ms,
    // never 0, which avoids spinning at the end.
    GSource* wake = g_timeout_source_new(static_cast<guint>(std::min<gint64>(left / 1000 + 1, 50)));
    g_source_set_callback(
        wake, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(wake, nullptr);
    // Other sources are dispatched here too, among them signal handlers that call the owner.
    // Callers must expect re-entry, and a view destroyed during the wait, which is why they hold a
    // Busy.
    g_main_context_iteration(nullptr, TRUE);
    // Another source may have ended the iteration, leaving the timer attached; without this each
    // turn would leave one more behind.
    g_source_destroy(wake);
    g_source_unref(wake);
  }
  return true;
}

// Builds a quoted literal that is valid both as JSON and inside the script text assembled here.
// Null gives an empty literal. Bytes from 0x80 up are copied as they are, so UTF-8 text stays
// UTF-8.
std::string JsonString(const char* text) {
  std::string out = "\"";
  for (const char* p = text ? text : ""; *p; ++p) {
    // Unsigned on purpose: with a signed char, every byte of a multi-byte character would be
    // negative and pass the control-character test below.
    const auto c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  // U+2028 and U+2029 end a line in older script parsers: escape them too.
  for (size_t at = 0; (at = out.find("\xE2\x80", at)) != std::string::npos;) {
    // The two bytes searched for also begin other punctuation, such as the en dash (E2 80 93), so
    // the third byte decides. A non-match is stepped over and left unchanged.
    if (at + 2 < out.size() && (out[at + 2] == '\xA8' || out[at + 2] == '\xA9')) {
      out.replace(at, 3, out[at + 2] == '\xA8' ? "\\u2028" : "\\u2029");
    } else {
      at += 2;
    }
  }
  return out + "\"";
}

// Turns a value from the owner into script text for CallFunction. The kinds are those ValueOf
// produces: 1 null, 2 boolean, 3 number, 4 text.
std::string JsonValue(const LumetrixWebValue& v) {
  switch (v.kind) {
    case 1:
      return "null";
    case 2:
      return v.boolean ? "true" : "false";
    case 3: {
      // JSON has no form for infinity or NaN, so they reach the page as null.
      if (!std::isfinite(v.number)) return "null";
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", v.number);
      return buf;
    }
    case 4:
      return JsonString(v.text);
    default:
      // JSON cannot express undefined, so kind 0 arrives as null here, while JsValueOf can hand
      // the page a real undefined.
      return "null";
  }
}

// The page-side script of every document: window.external and the picture-change notices.
std::string UserScript(const View& v) {
  // Two registered names Open and Save give ["Open","Save"]. Each goes through JsonString, so a
  // quote in a name cannot end the literal.
  std::string list = "[";
  for (size_t i = 0; i < v.namesInOrder.size(); ++i)
    list += (i ? "," : "") + JsonString(v.namesInOrder[i].c_str());
  list += "]";
  // A registered name reads as a function that posts its name and arguments to ExternalCall. Any
  // other string property reads as true, though the "in" operator reports only registered names.
  // The symbol-keyed function adds names to a document already loaded. Picture changes are
  // gathered: the first one starts a 16 ms timer, and further ones before it fires add no message.
  return "(() => {\n"
         "  const names = new Set(" +
         list +
         ");\n"
         "  const handlers = window.webkit.messageHandlers;\n"
         "  const ext = new Proxy(Object.create(null), {\n"
         "    get(_, p) {\n"
         "      if (typeof p !== 'string') return undefined;\n"
         "      if (names.has(p)) return (...args) => handlers.lumetrixExternal.postMessage({name: p, "
         "args});\n"
         "      return true;\n"
         "    },\n"
         "    has(_, p) { return names.has(p); },\n"
         "    set() { return false; },\n"
         "  });\n"
         "  Object.defineProperty(window, 'external', {value: ext, configurable: false, writable: false});\n"
         "  Object.defineProperty(window, Symbol.for('lumetrix.external'), {value: (n) => names.add(n)});\n"
         "  let queued = false;\n"
         "  const changed = () => {\n"
         "    if (queued) return;\n"
         "    queued = true;\n"
         "    setTimeout(() => { queued = false; handlers.lumetrixView.postMessage(0); }, 16);\n"
         "  };\n"
         "  new MutationObserver(changed).observe(document,\n"
         "      {subtree: true, childList: true, attributes: true, characterData: true});\n"
         "  // Changes of the picture that leave the DOM alone: typing into fields, scrolling, the caret.\n"
         "  for (const type of ['input', 'scroll', 'selectionchange', 'focusin', 'focusout', 'load',\n"
         "                      'transitionend', 'animationend'])\n"
         "    document.addEventListener(type, changed, true);\n"
         "  // Uncaught script errors of the page (not failed loads of its images, which do not bubble).\n"
         "  window.addEventListener('error', (e) => handlers.lumetrixError.postMessage(String(e.message)));\n"
         "})();\n";
}

// Affects documents loaded from now on; the current one keeps the script it started with.
void InstallUserScript(View* v) {
  // The script carries the full name list, so the old one is replaced. Adding a second would run
  // both in every new document, and the second could not redefine window.external.
  webkit_user_content_manager_remove_all_scripts(v->content);
  const std::string source = UserScript(*v);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  // The manager takes its own reference, so the local one is dropped after this. Injection at
  // document start puts window.external in place before the page's own scripts run.
  webkit_user_content_manager_add_script(v->content, script);
  webkit_user_script_unref(script);
}

// Tells the owner, unless it has ended the view meanwhile.
void Notify(View* v, int32_t what, const char* uri) {
  // Codes used: 1 document committed, 2 load finished, 3 picture may have changed, 4 navigation
  // refused, 5 load failed, 6 script error (the text is its message, not an address), 7 print
  // requested. Destroy clears the pointer, so when a handler ends the view, later notices from the
  // same function are dropped.
  if (v->host.notify) v->host.notify(v->host.user, what, uri);
}

// Lets the scheme handler, which is registered without a view, find the one behind a request. Null
// once Free has cleared the link.
View* ViewOf(WebKitWebView* web) {
  return web ? static_cast<View*>(g_object_get_data(G_OBJECT(web), "lumetrix-view")) : nullptr;
}

bool IsOurs(const View* v, const char* uri) {
  if (!uri) return false;
  if (std::strcmp(uri, "about:blank") == 0) return true;
  const std::string prefix = v->scheme + "://app/";
  return std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
}

// Goes by the end of the name, ignoring case: for logo.PNG the last four characters match ".png".
// An unknown ending is served as plain bytes.
const char* MimeOf(const std::string& path) {
  struct Row {
    const char* ext;
    const char* mime;
  };
  static constexpr Row kRows[] = {
      {".html", "text/html"},     {".htm", "text/html"},  {".css", "text/css"},
      {".js", "text/javascript"}, {".png", "image/png"},  {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},  {".txt", "text/plain"}, {".json", "application/json"}};
  for (const Row& r : kRows) {
    const size_t n = std::strlen(r.ext);
    // The size test comes first, since a name shorter than the ending would put the start pointer
    // before the string.
    if (path.size() >= n && g_ascii_strcasecmp(path.c_str() + path.size() - n, r.ext) == 0) return r.mime;
  }
  return "application/octet-stream";
}

// The file of an application-scheme address, inside the content folder; empty when there is none.
std::string FileOf(const View* v, const char* uri) {
  const std::string prefix = v->scheme + "://app/";
  if (!uri || std::strncmp(uri, prefix.c_str(), prefix.size()) != 0) return {};
  std::string rest = uri + prefix.size();
  rest = rest.substr(0, rest.find_first_of("?#"));
  char* unescaped = g_uri_unescape_string(rest.c_str(), nullptr);
  if (!unescaped) return {};
  std::string relative = unescaped;
  g_free(unescaped);
  if (relative.empty() || relative.find('\0') != std::string::npos) return {};
  char* joined = g_build_filename(v->root.c_str(), relative.c_str(), nullptr);
  // Resolves "..", and symbolic links, and fails when the file does not exist. The containment
  // test below is only meaningful on this resolved path.
  char* real = realpath(joined, nullptr);
  g_free(joined);
  if (!real) return {};
  std::string file = real;
  std::free(real);
  // The added slash makes the match end at a folder boundary: with the root /data/web, the file
  // /data/web2/a.html is rejected although it starts with the same characters.
  if (file.compare(0, v->root.size() + 1, v->root + "/") != 0) return {};
  if (!g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) return {};
  return file;
}

// Answers one request of the application scheme. A request without a view, an address FileOf
// rejects and an unreadable file all end in the same "not found" error, which for a page load
// surfaces in LoadFailed.
void ServeScheme(WebKitURISchemeRequest* request, gpointer) {
  View* v = ViewOf(webkit_uri_scheme_request_get_web_view(request));
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const std::string file = v ? FileOf(v, uri) : std::string();
  gchar* data = nullptr;
  gsize length = 0;
  if (file.empty() || !g_file_get_contents(file.c_str(), &data, &length, nullptr)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri ? uri : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream takes over the buffer and releases it with g_free, so data must not be freed here.
  GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(length), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_content_type(response, MimeOf(file));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string self = v->scheme + ":";
  // With the scheme "demo" this reads: default-src demo: 'unsafe-inline'; img-src demo: data:; and
  // so on. Inline scripts and styles of the content files are allowed, and images may also be data
  // addresses.
  const std::string policy = "default-src " + self + " 'unsafe-inline'; img-src " + self +
                             " data:; form-action 'none'; frame-ancestors 'none'";
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

gboolean DecidePolicy(WebKitWebView* web, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer data) {
  auto* v = static_cast<View*>(data);
  Busy hold(v);
  // FALSE leaves the decision to WebKit. Responses must leave here, because the cast below holds
  // only for the two navigation types.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  const char* method = webkit_uri_request_get_http_method(request);
  // Any method other than GET counts as a post; a missing method counts as GET.
  const bool post = method && g_ascii_strcasecmp(method, "GET") != 0;
  // New windows are never opened; a navigation leaves the application scheme never, and posts nowhere.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && IsOurs(v, uri) && !post) return FALSE;
  // The decision is made here, so the function returns TRUE to stop WebKit from applying its
  // default as well.
  webkit_policy_decision_ignore(decision);
  Notify(v, 4, uri);
  (void)web;
  return TRUE;
}

void LoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
  auto* v = static_cast<View*>(data);
  Busy hold(v);
  const char* current = webkit_web_view_get_uri(web);
  // Copied before the first notice: the owner's handler may start another load, and WebKit may
  // then replace the string behind the pointer.
  const std::string uri = current ? current : "";
  // Cleared at each start, so a load that never commits cannot be taken for a finished one because
  // of its predecessor.
  if (event == WEBKIT_LOAD_STARTED) v->committed = false;
  if (event == WEBKIT_LOAD_COMMITTED) {
    v->committed = true;
    Notify(v, 1, uri.c_str());
  }
  // A load that failed before it was committed finishes too, and leaves the old document.
  if (event == WEBKIT_LOAD_FINISHED && v->committed) {
    Notify(v, 2, uri.c_str());
    // The finished page also counts as a changed picture, so the owner takes a new snapshot
    // without waiting for a message from the page.
    Notify(v, 3, uri.c_str());
  }
}

// A load that fails (a missing file of the application scheme, an address outside the content folder)
// keeps the current page: no error page is shown, and the owner hears of it as a refusal. Loads the
// navigation policy stopped were reported as refused already.
gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* v = static_cast<View*>(data);
  Busy hold(v);
  const bool policy = error && error->domain == WEBKIT_POLICY_ERROR;
  // A load is cancelled when, for instance, a newer one takes its place; that is no failure to
  // report.
  const bool cancelled =
      error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  if (!policy && !cancelled) Notify(v, 5, uri);
  // TRUE tells WebKit the failure is handled, which is what keeps its error page away.
  return TRUE;
}

// Converts a page value for the owner. Undefined or missing gives kind 0; text gives kind 4;
// arrays and objects also arrive as kind 4, holding their JSON, so [1,2] becomes the text [1,2].
// The text pointer refers to storage, which the caller must keep alive and unmoved as long as the
// value is used.
LumetrixWebValue ValueOf(JSCValue* value, std::string* storage) {
  LumetrixWebValue out{};
  if (!value || jsc_value_is_undefined(value)) return out;
  if (jsc_value_is_null(value)) {
    out.kind = 1;
  } else if (jsc_value_is_boolean(value)) {
    out.kind = 2;
    out.boolean = jsc_value_to_boolean(value) ? 1 : 0;
  } else if (jsc_value_is_number(value)) {
    out.kind = 3;
    out.number = jsc_value_to_double(value);
  } else {
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    *storage = text ? text : "";
    g_free(text);
    out.kind = 4;
    out.text = storage->c_str();
  }
  return out;
}

// The reverse of ValueOf, for answers to the page. The caller owns the returned reference.
JSCValue* JsValueOf(JSCContext* context, const LumetrixWebValue& v) {
  switch (v.kind) {
    case 1:
      return jsc_value_new_null(context);
    case 2:
      return jsc_value_new_boolean(context, v.boolean != 0);
    case 3:
      return jsc_value_new_number(context, v.number);
    case 4:
      return jsc_value_new_string(context, v.text ? v.text : "");
    default:
      return jsc_value_new_undefined(context);
  }
}

// Handles one window.external call: unpacks the posted name and arguments, asks the owner, and
// settles the page's promise through the reply. An unregistered name, an owner without a callback
// and an owner returning zero all reject it with the same message.
gboolean ExternalCall(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                      gpointer data) {
  auto* v = static_cast<View*>(data);
  Busy hold(v);
  std::string name;
  if (jsc_value_is_object(message)) {
    JSCValue* n = jsc_value_object_get_property(message, "name");
    if (n && jsc_value_is_string(n)) {
      char* text = jsc_value_to_string(n);
      name = text ? text : "";
      g_free(text);
    }
    if (n) g_object_unref(n);
  }
  std::vector<std::string> storage;
  std::vector<LumetrixWebValue> args;
  if (jsc_value_is_object(message)) {
    JSCValue* list = jsc_value_object_get_property(message, "args");
    if (list && jsc_value_is_array(list)) {
      JSCValue* length = jsc_value_object_get_property(list, "length");
      // At most 64 arguments are passed on; later ones are dropped.
      const int32_t count = std::clamp(jsc_value_to_int32(length), 0, 64);
      g_object_unref(length);
      // Sized once, before any value points into it. Growing it inside the loop would move the
      // strings and leave the earlier text pointers dangling.
      storage.resize(static_cast<size_t>(count));
      for (int32_t i = 0; i < count; ++i) {
        JSCValue* item = jsc_value_object_get_property_at_index(list, static_cast<guint>(i));
        args.push_back(ValueOf(item, &storage[static_cast<size_t>(i)]));
        if (item) g_object_unref(item);
      }
    }
    if (list) g_object_unref(list);
  }
  LumetrixWebValue result{};
  // Checked here again, since a page can post to the message handler directly with any name.
  const bool known = v->names.count(name) != 0;
  if (!known || !v->host.external ||
      !v->host.external(v->host.user, name.c_str(), args.data(), static_cast<int32_t>(args.size()),
                        &result)) {
    const std::string error = "window.external has no method " + name;
    webkit_script_message_reply_return_error_message(reply, error.c_str());
    return TRUE;
  }
  // Text in the result is read only now, after the owner's callback has returned, so the owner
  // must keep it valid beyond its return.
  JSCValue* answer = JsValueOf(jsc_value_get_context(message), result);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

void ViewChanged(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  auto* v = static_cast<View*>(data);
  Busy hold(v);
  Notify(v, 3, webkit_web_view_get_uri(v->web));
}

void ScriptError(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* v = static_cast<View*>(data);
  Busy hold(v);
  // Borrowed from the result, so it is not released; only the text copied out of it is.
  JSCValue* message = result ? webkit_javascript_result_get_js_value(result) : nullptr;
  char* text = message && jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr;
  Notify(v, 6, text ? text : "");
  g_free(text);
}

// window.print(): the owner hears of it; WebKit's own print dialog never opens.
gboolean PrintRequested(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
  auto* v = static_cast<View*>(data);
  Busy hold(v);
  Notify(v, 7, webkit_web_view_get_uri(v->web));
  return TRUE;
}

gboolean NoContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

bool EnsureGtk() {
  // The outcome is remembered either way: after one failed start every later Create fails at once
  // without trying again.
  static int state = 0;  // 0 untried, 1 ready, 2 no display
  if (state == 0) state = gtk_init_check(nullptr, nullptr) ? 1 : 2;
  if (state != 1) return false;
  if (!g_context) {
    g_context = webkit_web_context_new();
    // Has to be set before the context starts its first web process.
    webkit_web_context_set_sandbox_enabled(g_context, TRUE);
    webkit_web_context_set_cache_model(g_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  }
  return true;
}

// Builds a view of 800 by 600 with nothing loaded. Null is returned for missing arguments, an
// empty scheme, no display or a content folder that does not resolve; the first three are tested
// before anything is allocated.
void* Create(const LumetrixWebHost* host, const char* contentRoot, const char* scheme) {
  if (!host || !contentRoot || !scheme || !*scheme || !EnsureGtk()) return nullptr;
  char* real = realpath(contentRoot, nullptr);
  if (!real) return nullptr;
  auto* v = new View;
  v->host = *host;
  v->root = real;
  std::free(real);
  v->scheme = scheme;
  if (std::find(g_schemes.begin(), g_schemes.end(), v->scheme) == g_schemes.end()) {
    webkit_web_context_register_uri_scheme(g_context, scheme, &ServeScheme, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(g_context),
                                                          scheme);
    g_schemes.push_back(v->scheme);
  }
  v->content = webkit_user_content_manager_new();
  // Each signal is connected before its handler name is registered, so no message can arrive
  // unheard.
  g_signal_connect(v->content, "script-message-with-reply-received::lumetrixExternal",
                   G_CALLBACK(&ExternalCall), v);
  webkit_user_content_manager_register_script_message_handler_with_reply(v->content, "lumetrixExternal",
                                                                         nullptr);
  g_signal_connect(v->content, "script-message-received::lumetrixView", G_CALLBACK(&ViewChanged), v);
  webkit_user_content_manager_register_script_message_handler(v->content, "lumetrixView");
  g_signal_connect(v->content, "script-message-received::lumetrixError", G_CALLBACK(&ScriptError), v);
  webkit_user_content_manager_register_script_message_handler(v->content, "lumetrixError");
  InstallUserScript(v);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  v->web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g_context,
                                        "user-content-manager", v->content, "settings", settings, nullptr));
  g_object_unref(settings);
  // Must be in place before the first load, because ServeScheme reaches the view only through it.
  g_object_set_data(G_OBJECT(v->web), "lumetrix-view", v);
  g_signal_connect(v->web, "decide-policy", G_CALLBACK(&DecidePolicy), v);
  g_signal_connect(v->web, "load-changed", G_CALLBACK(&LoadChanged), v);
  g_signal_connect(v->web, "load-failed", G_CALLBACK(&LoadFailed), v);
  g_signal_connect(v->web, "context-menu", G_CALLBACK(&NoContextMenu), v);
  g_signal_connect(v->web, "print", G_CALLBACK(&PrintRequested), v);
  v->window = gtk_offscreen_window_new();
  // The container takes over the new widget's floating reference; no other is held here.
  gtk_container_add(GTK_CONTAINER(v->window), GTK_WIDGET(v->web));
  // Recorded so that a Resize to this same size returns without waiting.
  v->width = 800;
  v->height = 600;
  gtk_widget_set_size_request(GTK_WIDGET(v->web), v->width, v->height);
  gtk_widget_show_all(v->window);
  return v;
}

// Reached only with busy at 0, from Destroy or from the last Busy. The object link is cleared
// before the widget is destroyed, so a scheme request still under way finds no view instead of a
// deleted one.
void Free(View* v) {
  webkit_user_content_manager_unregister_script_message_handler(v->content, "lumetrixExternal");
  webkit_user_content_manager_unregister_script_message_handler(v->content, "lumetrixView");
  webkit_user_content_manager_unregister_script_message_handler(v->content, "lumetrixError");
  g_object_set_data(G_OBJECT(v->web), "lumetrix-view", nullptr);
  gtk_widget_destroy(v->window);
  g_object_unref(v->content);
  delete v;
}

// Ends the view for the owner at once, even if its memory must stay a while. Everything that could
// call back is cut first, and only then is busy looked at, so a view left waiting is already
// silent. Null is accepted.
void Destroy(void* view) {
  auto* v = static_cast<View*>(view);
  if (!v) return;
  // Matches on the user data, so it removes every handler that Create connected with this view.
  g_signal_handlers_disconnect_by_data(v->web, v);
  g_signal_handlers_disconnect_by_data(v->content, v);
  v->host.notify = nullptr;
  v->host.external = nullptr;
  if (v->refreshSource) g_source_remove(std::exchange(v->refreshSource, 0));
  if (v->busy > 0) {
    v->doomed = true;  // an owner's handler ended the view from inside one of its calls
    return;
  }
  Free(v);
}

// A return of 0 means only that the load was started; its outcome comes later as notices. A
// refused address gives 1 and a notice with code 4.
int32_t Navigate(void* view, const char* url) {
  auto* v = static_cast<View*>(view);
  if (!v || !url || !IsOurs(v, url)) {
    if (v) Notify(v, 4, url);
    return 1;
  }
  webkit_web_view_load_uri(v->web, url);
  return 0;
}

// One asynchronous call's outcome; the waiter may give up first, then the callback frees it.
struct Pending {
  bool done = false;
  bool abandoned = false;
  bool failed = false;
  JSCValue* value = nullptr;
  cairo_surface_t* surface = nullptr;
};

void FinishScript(GObject* source, GAsyncResult* result, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  GError* error = nullptr;
  // The result is collected even when nobody waits any more, because it has to be released.
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error) g_error_free(error);
  if (p->abandoned) {
    if (value) g_object_unref(value);
    delete p;
    return;
  }
  p->value = value;
  p->failed = value == nullptr;
  // Set last, after the outcome is stored: this is the flag WaitFor watches.
  p->done = true;
}

// Runs an async function body; the pending record (done, or abandoned on timeout: null).
Pending* RunScript(View* v, const std::string& body, int32_t timeoutMs) {
  auto* p = new Pending;
  webkit_web_view_call_async_javascript_function(v->web, body.c_str(), static_cast<gssize>(body.size()),
                                                 nullptr, nullptr, nullptr, nullptr, &FinishScript, p);
  if (!WaitFor(&p->done, timeoutMs)) {
    // The callback cannot slip in between the timeout and this line, as it runs only while the
    // context is iterated. After this the record belongs to the callback.
    p->abandoned = true;
    return nullptr;
  }
  return p;
}

void FreePending(Pending* p) {
  if (p->value) g_object_unref(p->value);
  if (p->surface) cairo_surface_destroy(p->surface);
  delete p;
}

// Calls a global function of the page. Returns 0 on success, 1 for bad arguments, a missing
// function or a script that threw, 2 when no page was ever loaded, 3 on timeout; after a timeout
// the function may still run to its end.
int32_t CallFunction(void* view, const char* name, const LumetrixWebValue* args, int32_t count,
                     int32_t timeoutMs) {
  auto* v = static_cast<View*>(view);
  if (!v || !name) return 1;
  Busy hold(v);
  if (!webkit_web_view_get_uri(v->web)) return 2;
  std::string list = "[";
  for (int32_t i = 0; i < count; ++i) list += (i ? "," : "") + JsonValue(args[i]);
  list += "]";
  // For the name add with the numbers 2 and 3 the call becomes f(...[2,3]). The result is reduced
  // to a plain value, since WebKit must serialise what the body returns and an arbitrary object,
  // such as a DOM node, could make a successful call fail.
  const std::string body = "const f = globalThis[" + JsonString(name) +
                           "];\n"
                           "if (typeof f !== 'function') throw new TypeError('no such function');\n"
                           "const r = f(..." +
                           list +
                           ");\n"
                           "return r === undefined || r === null || typeof r !== 'object' ? r : String(r);\n";
  Pending* p = RunScript(v, body, timeoutMs);
  if (!p) return 3;
  const int32_t rc = p->failed ? 1 : 0;
  FreePending(p);
  return rc;
}

// On success the text belongs to the caller, who releases it with FreeBlock. A document without a
// body yields null in the script and the return value 1.
int32_t BodyHtml(void* view, char** html, int32_t timeoutMs) {
  auto* v = static_cast<View*>(view);
  if (!v || !html) return 1;
  Busy hold(v);
  *html = nullptr;
  if (!webkit_web_view_get_uri(v->web)) return 1;
  Pending* p = RunScript(v, "return document.body ? document.body.innerHTML : null;", timeoutMs);
  if (!p) return 3;
  int32_t rc = 1;
  if (!p->failed && jsc_value_is_string(p->value)) {
    *html = jsc_value_to_string(p->value);
    rc = 0;
  }
  FreePending(p);
  return rc;
}

// Names are only ever added; null entries and names already known are skipped.
void SetExternalNames(void* view, const char* const* names, int32_t count) {
  auto* v = static_cast<View*>(view);
  if (!v) return;
  std::vector<std::string> added;
  for (int32_t i = 0; i < count; ++i) {
    if (!names[i] || v->names.count(names[i])) continue;
    v->names.insert(names[i]);
    v->namesInOrder.push_back(names[i]);
    added.push_back(names[i]);
  }
  InstallUserScript(v);  // for the next documents
  // The current document learns them now (the owner still refuses any name it did not register).
  for (const std::string& name : added) {
    // The optional call does nothing in a document that lacks the injected function, such as one
    // loaded before any script was installed. No result is awaited.
    const std::string add = "window[Symbol.for('lumetrix.external')]?.(" + JsonString(name.c_str()) + ");";
    webkit_web_view_evaluate_javascript(v->web, add.c_str(), static_cast<gssize>(add.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
}

void Resize(void* view, int32_t width, int32_t height) {
  auto* v = static_cast<View*>(view);
  if (!v || width <= 0 || height <= 0 || (width == v->width && height == v->height)) return;
  // The loop below dispatches events, so the owner may destroy the view in the middle of it.
  Busy hold(v);
  v->width = width;
  v->height = height;
  gtk_widget_set_size_request(GTK_WIDGET(v->web), width, height);
  gtk_window_resize(GTK_WINDOW(v->window), width, height);
  // The new size reaches the page through GTK's layout pass: wait for it (briefly).
  const gint64 deadline = g_get_monotonic_time() + 2000000;
  while ((gtk_widget_get_allocated_width(GTK_WIDGET(v->web)) != width ||
          gtk_widget_get_allocated_height(GTK_WIDGET(v->web)) != height) &&
         g_get_monotonic_time() < deadline)
    g_main_context_iteration(nullptr, FALSE);
}

void FinishSnapshot(GObject* source, GAsyncResult* result, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error) g_error_free(error);
  if (p->abandoned) {
    if (surface) cairo_surface_destroy(surface);
    delete p;
    return;
  }
  p->surface = surface;
  p->failed = surface == nullptr;
  p->done = true;
}

// Copies the visible area into a new block of width × height × 4 bytes without row padding, to be
// released with FreeBlock. Returns 0 on success, 3 on timeout and 1 otherwise; the sizes are
// written only on success.
int32_t Snapshot(void* view, uint8_t** pixels, int32_t* width, int32_t* height, int32_t timeoutMs) {
  auto* v = static_cast<View*>(view);
  if (!v || !pixels || !width || !height) return 1;
  Busy hold(v);
  *pixels = nullptr;
  auto* p = new Pending;
  webkit_web_view_get_snapshot(v->web, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               &FinishSnapshot, p);
  if (!WaitFor(&p->done, timeoutMs)) {
    p->abandoned = true;
    return 3;
  }
  int32_t rc = 1;
  cairo_surface_t* s = p->surface;
  if (s && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE) {
    // Cairo requires pending drawing to be flushed before the pixel memory is read directly.
    cairo_surface_flush(s);
    const int32_t w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int32_t stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const cairo_format_t format = cairo_image_surface_get_format(s);
    if (data && w > 0 && h > 0 && (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)) {
      auto* out = static_cast<uint8_t*>(g_malloc(static_cast<size_t>(w) * h * 4));
      for (int32_t y = 0; y < h; ++y) {
        // Copied row by row because the surface's stride may be wider than its pixels. At a width
        // of 3, row 1 goes to byte 12 of the output but comes from byte stride of the source.
        std::memcpy(out + static_cast<size_t>(y) * w * 4, data + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(w) * 4);
        // This format leaves the fourth byte undefined, so it is set to opaque. At width 3, the
        // pixel x = 2, y = 1 has it at (3 + 2) × 4 + 3 = 23, the last byte of the second row.
        if (format == CAIRO_FORMAT_RGB24)
          for (int32_t x = 0; x < w; ++x) out[(static_cast<size_t>(y) * w + x) * 4 + 3] = 255;
      }
      *pixels = out;
      *width = w;
      *height = h;
      rc = 0;
    }
  }
  FreePending(p);
  return rc;
}

// A scale of 1.5 gives 150 % and 1.5; 0.05 gives 5, raised to 10 % and 0.1; 12 gives 1200, lowered
// to 1000 % and 10. The inner clamp comes before the cast, because converting a double too large
// for the integer type is undefined.
void SetZoom(void* view, double scale) {
  auto* v = static_cast<View*>(view);
  if (!v || !std::isfinite(scale)) return;
  // Percent, truncated, within the range the view offers (10 % to 1000 %).
  const int64_t percent =
      std::clamp<int64_t>(static_cast<int64_t>(std::clamp(scale * 100.0, -1e9, 1e9)), 10, 1000);
  webkit_web_view_set_zoom_level(v->web, static_cast<double>(percent) / 100.0);
}

void Focus(void* view) {
  auto* v = static_cast<View*>(view);
  if (!v) return;
  gtk_widget_grab_focus(GTK_WIDGET(v->web));
  // The off-screen window never gets the desktop's focus: the view is told it has it.
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  // gdk_event_free drops a reference to the event's window, so one is taken here; the pointer and
  // key events below do the same.
  event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(v->window)));
  event->focus_change.send_event = TRUE;
  event->focus_change.in = TRUE;
  gtk_widget_send_focus_change(GTK_WIDGET(v->web), event);
  gdk_event_free(event);
}

GdkDevice* Pointer() {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

// Bit 1 of the owner's modifiers is Shift and bit 2 is Control; other bits are ignored. Of the
// mouse buttons only a held first button shows in the state, which is what makes a motion a drag.
GdkModifierType Modifiers(uint32_t modifiers, int32_t heldButton) {
  int m = 0;
  if (modifiers & 1) m |= GDK_SHIFT_MASK;
  if (modifiers & 2) m |= GDK_CONTROL_MASK;
  if (heldButton == 1) m |= GDK_BUTTON1_MASK;
  return static_cast<GdkModifierType>(m);
}

// Input usually changes the picture (hover, press, caret) without a notice of the page's own: one comes
// shortly after the last forwarded event.
gboolean RefreshLater(gpointer data) {
  auto* v = static_cast<View*>(data);
  // Cleared first: this timer is ending anyway, so a Destroy from the handler must not remove it
  // again, and input sent from the handler can queue a new one.
  v->refreshSource = 0;
  Busy hold(v);
  Notify(v, 3, webkit_web_view_get_uri(v->web));
  return G_SOURCE_REMOVE;
}

void QueueRefresh(View* v) {
  // A notice already due is not postponed. Inputs at 0, 20 and 40 ms share the one at 60 ms; an
  // input at 70 ms brings the next at 130 ms.
  if (!v->refreshSource) v->refreshSource = g_timeout_add(60, &RefreshLater, v);
}

// Kinds are 0 motion, 1 press, 2 release and 3 scroll; others are ignored. Positions are passed on
// unchanged as coordinates in the web view's window.
void PointerInput(void* view, int32_t kind, double x, double y, int32_t button, double delta,
                  uint32_t modifiers) {
  // One value for all views: the button of the last press, or 0 after a release.
  static int32_t held = 0;
  auto* v = static_cast<View*>(view);
  if (!v) return;
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(v->web));
  if (!target) return;
  // GDK event times are 32-bit milliseconds, so the value wraps around after about 49.7 days.
  const guint32 time = static_cast<guint32>(g_get_monotonic_time() / 1000);
  GdkEvent* event = nullptr;
  if (kind == 0) {
    event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.x = x;
    event->motion.y = y;
    event->motion.time = time;
    event->motion.state = Modifiers(modifiers, held);
  } else if (kind == 1 || kind == 2) {
    event = gdk_event_new(kind == 1 ? GDK_BUTTON_PRESS : GDK_BUTTON_RELEASE);
    event->button.x = x;
    event->button.y = y;
    event->button.button = static_cast<guint>(std::clamp(button, 1, 3));
    event->button.time = time;
    // GDK's state describes the moment before the event, so a press does not list its own button
    // but a release does. For the same reason held changes only on the next line.
    event->button.state = Modifiers(modifiers, kind == 2 ? held : 0);
    held = kind == 1 ? button : 0;
  } else if (kind == 3) {
    event = gdk_event_new(GDK_SCROLL);
    event->scroll.x = x;
    event->scroll.y = y;
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    event->scroll.delta_y = delta;
    event->scroll.time = time;
    event->scroll.state = Modifiers(modifiers, held);
  } else {
    return;
  }
  event->any.window = GDK_WINDOW(g_object_ref(target));
  event->any.send_event = TRUE;
  if (GdkDevice* device = Pointer()) gdk_event_set_device(event, device);
  gtk_widget_event(GTK_WIDGET(v->web), event);
  gdk_event_free(event);
  QueueRefresh(v);
}

// Maps a virtual key code, with the character it typed if known, to a GDK key. The table comes
// first, so Return or Tab stay named keys even when a character accompanies them; the character
// precedes the letter rule because it already carries case and layout.
guint KeyvalOf(uint32_t vk, uint32_t character) {
  struct Row {
    uint32_t vk;
    guint keyval;
  };
  static constexpr Row kRows[] = {{0x08, GDK_KEY_BackSpace}, {0x09, GDK_KEY_Tab},    {0x0D, GDK_KEY_Return},
                                  {0x1B, GDK_KEY_Escape},    {0x20, GDK_KEY_space},  {0x21, GDK_KEY_Page_Up},
                                  {0x22, GDK_KEY_Page_Down}, {0x23, GDK_KEY_End},    {0x24, GDK_KEY_Home},
                                  {0x25, GDK_KEY_Left},      {0x26, GDK_KEY_Up},     {0x27, GDK_KEY_Right},
                                  {0x28, GDK_KEY_Down},      {0x2E, GDK_KEY_Delete}, {0x10, GDK_KEY_Shift_L},
                                  {0x11, GDK_KEY_Control_L}};
  for (const Row& r : kRows)
    if (r.vk == vk) return r.keyval;
  // The codes are consecutive on both sides: 0x74 is 4 past the first and gives F5.
  if (vk >= 0x70 && vk <= 0x7B) return GDK_KEY_F1 + (vk - 0x70);
  if (character) return gdk_unicode_to_keyval(character);
  // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61) and leaves digits alone, as '5' (0x35)
  // already has it.
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return gdk_unicode_to_keyval(vk | 0x20u);
  return GDK_KEY_VoidSymbol;
}

void KeyInput(void* view, int32_t press, uint32_t virtualKey, uint32_t character, uint32_t modifiers) {
  auto* v = static_cast<View*>(view);
  if (!v) return;
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(v->web));
  const guint keyval = KeyvalOf(virtualKey, character);
  if (!target || keyval == GDK_KEY_VoidSymbol) return;
  GdkEvent* event = gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  event->key.window = GDK_WINDOW(g_object_ref(target));
  event->key.send_event = TRUE;
  event->key.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
  event->key.keyval = keyval;
  event->key.state = Modifiers(modifiers, 0);
  // The text the key types, as X gives it (control characters for Backspace, Tab, Return and Escape).
  const gunichar typed = gdk_keyval_to_unicode(keyval);
  // Zero-filled because g_unichar_to_utf8 writes no terminator; it writes at most six bytes. A key
  // that types nothing leaves an empty string.
  char text[8] = {};
  if (typed) g_unichar_to_utf8(typed, text);
  event->key.string = g_strdup(text);
  event->key.length = static_cast<gint>(std::strlen(text));
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                        &n) &&
      n > 0)
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  if (GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr)
    gdk_event_set_device(event, keyboard);
  gtk_widget_event(GTK_WIDGET(v->web), event);
  gdk_event_free(event);
  QueueRefresh(v);
}

// Lets the owner's loop drive GLib: optionally sleeps up to waitMs for a first event, then runs
// what is ready without blocking. Returns 1 if anything was dispatched.
int32_t Pump(int32_t waitMs) {
  if (!g_context) return 0;
  bool ran = false;
  if (waitMs > 0) {
    GSource* wake = g_timeout_source_new(static_cast<guint>(waitMs));
    g_source_set_callback(
        wake, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(wake, nullptr);
    ran = g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(wake);
    g_source_unref(wake);
  }
  // Bounded, so that a source that is always ready cannot keep the owner inside this call.
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) ran = true;
  return ran ? 1 : 0;
}

// Frees the blocks handed out by BodyHtml and Snapshot, which come from GLib's allocator and so
// must not go to another one.
void FreeBlock(void* block) {
  g_free(block);
}

void SetHostUI(void* view, const char* css, int32_t loadImages) {
  auto* v = static_cast<View*>(view);
  if (!v) return;
  // The new sheet replaces the former one; null or empty text just removes it.
  webkit_user_content_manager_remove_all_style_sheets(v->content);
  if (css && *css) {
    // Applied at user level, so by the CSS cascade a page's own ordinary rules win over it unless
    // a rule is marked important.
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(css, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                              WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(v->content, sheet);
    webkit_user_style_sheet_unref(sheet);
  }
  webkit_settings_set_auto_load_images(webkit_web_view_get_settings(v->web), loadImages ? TRUE : FALSE);
}

// Filled by position, so the order must stay that of the fields in LumetrixWebKitApi. The size in
// front lets a caller see how much of the table is there.
const LumetrixWebKitApi kApi = {
    sizeof(LumetrixWebKitApi),
    &Create,
    &Destroy,
    &Navigate,
    &CallFunction,
    &BodyHtml,
    &SetExternalNames,
    &Resize,
    &Snapshot,
    &SetZoom,
    &Focus,
    &PointerInput,
    &KeyInput,
    &Pump,
    &FreeBlock,
    &SetHostUI,
};

}  // namespace

// The module's one exported symbol: C linkage keeps the name plain for lookup at run time, and the
// table it returns has static lifetime and is not to be freed.
extern "C" __attribute__((visibility("default"))) const LumetrixWebKitApi* LumetrixWebKitEntry() {
  return &kApi;
}
