#pragma once
// A web page shown inside a framework element. The page is rendered off screen and its owner draws it
// from snapshots and forwards its input; it comes only from the application scheme ("lumetrix://app/
// <path>"), which serves the files under the web content folder, and any other navigation is refused.
//
// Two backends: the WebKitGTK module (lumetrix_webkit.so, loaded at run time when a page is first made,
// so that programs that never show a page never load GTK 3), and a plain one used when the module or a
// display is missing, whose picture says "no browser" and whose operations all fail.
//
// WebKit answers script calls and snapshots asynchronously; CallFunction, GetBodyHtml and Snapshot wait
// for the answer by running GLib's pending work (which may deliver the client's notices meanwhile), up to
// a timeout. PumpWebViews runs that work between frames.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

struct WebValue {
  enum Kind : int32_t { kUndefined = 0, kNull = 1, kBool = 2, kNumber = 3, kString = 4 };
  Kind kind = kUndefined;
  bool boolean = false;
  double number = 0;
  std::wstring text;
};

class WebViewClient {
 public:
  virtual ~WebViewClient() = default;
  virtual void OnWebNavigateComplete() {}
  virtual void OnWebDocumentComplete() {}
  // The page's picture changed (a snapshot now would differ).
  virtual void OnWebViewChanged() {}
  virtual void OnWebNavigationRefused(const std::string& /*uri*/) {}
  // A load that was allowed failed (no such file of the content folder); the current document stays.
  virtual void OnWebLoadFailed(const std::string& /*uri*/) {}
  // An uncaught error of page script (its message, UTF-8); the page goes on.
  virtual void OnWebScriptError(const std::string& /*message*/) {}
  // window.print() of the page; nothing is printed.
  virtual void OnWebPrintRequested() {}
  // A window.external method call from page script (arguments first one first): true when the name is
  // one of the client's methods, with *result what the script receives; false fails the script's call.
  virtual bool OnWebExternalCall(const std::wstring& name, const std::vector<WebValue>& args,
                                 WebValue* result) = 0;
};

inline constexpr const char* kWebScheme = "lumetrix";

class WebView {
 public:
  // Results of CallFunction.
  static constexpr int32_t kDone = 0, kNoFunction = 1, kNoDocument = 2, kTimedOut = 3;

  // The module's view when it loads and has a display, else the plain one. The client outlives the view.
  static std::unique_ptr<WebView> Create(WebViewClient* client);
  virtual ~WebView() = default;

  // False for the plain backend.
  virtual bool IsLive() const = 0;
  // False when refused: anything but the application scheme and about:blank (the client hears of it).
  virtual bool Navigate(const std::wstring& url) = 0;
  // Calls the page's global function with the arguments (first one first).
  virtual int32_t CallFunction(const std::wstring& name, const std::vector<WebValue>& args) = 0;
  virtual bool GetBodyHtml(std::u16string* out) = 0;
  // Adds the names page script may call as window.external methods.
  virtual void AddExternalNames(const std::vector<std::wstring>& names) = 0;
  virtual void Resize(int32_t width, int32_t height) = 0;
  virtual void GetSize(int32_t* width, int32_t* height) const = 0;
  // The visible page: width x height premultiplied 0xAARRGGBB pixels, top row first.
  virtual bool Snapshot(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) = 0;
  virtual void SetZoom(double scale) = 0;
  // The host's look for this document and every later one: a user style sheet and whether images load.
  virtual void SetHostUI(const std::string& /*css*/, bool /*loadImages*/) {}
  virtual void Focus() = 0;
  // Input in view pixels: kind 0 move, 1 press, 2 release, 3 wheel (delta in lines, down positive);
  // button 1 left, 2 middle, 3 right; modifiers bit 0 Shift, bit 1 Ctrl.
  virtual void Pointer(int32_t kind, double x, double y, int32_t button, double delta,
                       uint32_t modifiers) = 0;
  virtual void Key(bool press, uint32_t virtualKey, uint32_t character, uint32_t modifiers) = 0;
};

// Runs the web views' pending work, waiting up to waitMs for some; false when no module is loaded.
bool PumpWebViews(int32_t waitMs);
// The folder the application scheme serves (default: the program folder); made absolute by the view.
void SetWebContentRoot(const std::string& folder);
std::string GetWebContentRoot();
// How long CallFunction, GetBodyHtml and Snapshot wait for WebKit (default 10 seconds).
void SetWebCallTimeout(int32_t milliseconds);
// Off: Create makes plain views only (the module is not loaded).
void SetWebViewModuleEnabled(bool enabled);
// Draws the plain backend's picture into width x height pixels (0xAARRGGBB).
void DrawNoBrowser(uint32_t* pixels, int32_t width, int32_t height);

}  // namespace plat
