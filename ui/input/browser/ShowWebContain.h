#pragma once
// The browser container of the web-browser element: it keeps the element's web view (platform/
// WebView.h) inside the element's child window, turns the view's notices into the element's browser
// events, exposes the names the element registers to page script as window.external methods (an
// unregistered name fails the script's call), and offers navigation, script calls, the body text, zoom,
// focus, key pre-translation and snapshots of the page.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageQueue.h"
#include "platform/WebView.h"

namespace PubQuillon {

class EmbedWebBrowser;

// A script call's parameter block: the arguments (last argument first), no named arguments, and their
// counts.
struct WebDispParams {
  plat::WebValue* rgvarg = nullptr;
  int32_t* rgdispidNamedArgs = nullptr;
  uint32_t cArgs = 0;
  uint32_t cNamedArgs = 0;
};
static_assert(sizeof(WebDispParams) == 24);

// A rectangle of 32-bit window pixels.
struct WebRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Result codes of the container and the element (the platform's HRESULT values).
inline constexpr int32_t kWebOk = 0;
inline constexpr int32_t kWebFalse = 1;
inline constexpr int32_t kWebFail = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t kWebNotImpl = static_cast<int32_t>(0x80004001u);
inline constexpr int32_t kWebCommandNotSupported = static_cast<int32_t>(0x80040100u);
// Browser events handed to the external handler first (their dispatch ids).
inline constexpr int32_t kDispIdNavigateComplete2 = 252;
inline constexpr int32_t kDispIdDocumentComplete = 259;
// A refused navigation (a BeforeNavigate2 the container cancelled) and a failed load; the address is the
// one argument of both.
inline constexpr int32_t kDispIdBeforeNavigate2 = 250;
inline constexpr int32_t kDispIdNavigateError = 271;
inline constexpr uint32_t kDispatchMethod = 1;
inline constexpr uint32_t kDispatchPropertyGet = 2;
// The interface id QueryBrowser answers with the web view.
inline constexpr uint32_t kWebViewInterface = 0x57454256u;

class CShowWebContain final : public plat::WebViewClient {
 public:
  explicit CShowWebContain(uint32_t hostFlags);
  ~CShowWebContain() override;
  CShowWebContain(const CShowWebContain&) = delete;
  CShowWebContain& operator=(const CShowWebContain&) = delete;

  void SetBrowserElement(EmbedWebBrowser* element) { element_ = element; }
  EmbedWebBrowser* GetBrowserElement() const { return element_; }
  uint32_t GetHostFlags() const { return hostFlags_; }
  const WebRect& GetRect() const { return rect_; }

  // Makes the web view for the host window over the rectangle (the default size 800 x 600 without one):
  // 1 when a view exists, else 0.
  int32_t Create(plat::HWND host, const WebRect* rect);
  void Destroy();
  // The view takes the rectangle's size: 0, or 1 without a view.
  int32_t Resize(const WebRect& rect);
  // Nothing is loaded with the post flag (no form data leaves the program); 0.
  int32_t Navigate(const wchar_t* url, int32_t postFlag, const uint8_t* post, uint32_t postLength);
  // Calls the page's global function; the arguments come last one first. 0 done (and without a
  // document), kWebFail for a missing function or a call that failed.
  int32_t InvokeScript(const wchar_t* name, const plat::WebValue* args, int32_t count);
  // The body's inner HTML as UTF-16 without terminator into a malloc'd buffer (replaced by a larger one
  // when *length is too small): 0, or kWebFalse.
  int32_t GetBodyHtml(void** buffer, uint32_t* length);
  // 0 added (ids 1, 2, 3 ... in order, never reused), kWebFalse already there, kWebFail for null.
  int32_t AddExternalName(const wchar_t* name);
  // The id of a registered name (case-sensitive), 0 for any other.
  int32_t GetDispIdOfName(const wchar_t* name) const;
  // Raises the external-call event for a registered id: kWebOk, else kWebFalse and nothing is raised.
  int32_t InvokeExternal(int32_t dispId, uint32_t flags, WebDispParams* params, plat::WebValue* result);
  // A picture of the page at the rectangle's size (0xAARRGGBB, top row first); false without one.
  bool GetSnapshotBitmap(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);
  // Keys the page never sees (F5, and Ctrl with F, P or A): *handled 1 for them; the others go to the
  // page. The result is 0.
  int32_t TranslateAccelerator(bool press, uint32_t virtualKey, uint32_t character, bool ctrl,
                               int32_t* handled);
  void FocusDocument();
  // Zoom in percent: scale x 100 truncated, within 10 to 1000.
  void SetZoom(double scale);
  // kWebFail for a null out pointer; the web view for kWebViewInterface; kWebFalse for any other id.
  int32_t QueryBrowser(uint32_t interfaceId, void** out);
  plat::WebView* GetView() const { return view_.get(); }

  // The view's notices.
  void OnWebNavigateComplete() override;
  void OnWebDocumentComplete() override;
  void OnWebViewChanged() override;
  void OnWebNavigationRefused(const std::string& uri) override;
  void OnWebLoadFailed(const std::string& uri) override;
  bool OnWebExternalCall(const std::wstring& name, const std::vector<plat::WebValue>& args,
                         plat::WebValue* result) override;

 private:
  // Asks the element's external handler first; true when it handled the event.
  bool ForwardFirst(int32_t dispId, WebDispParams* params);
  void ForwardAddress(int32_t dispId, const std::string& uri);

  uint32_t hostFlags_;
  // False once the container is gone: an element's handler may destroy the browser from inside a notice.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<plat::WebView> view_;
  plat::HWND host_ = nullptr;
  EmbedWebBrowser* element_ = nullptr;
  WebRect rect_;
  int32_t nameCount_ = 0;
  std::map<int32_t, std::wstring> names_;
  std::map<int32_t, std::string> narrowNames_;
};

}  // namespace PubQuillon
