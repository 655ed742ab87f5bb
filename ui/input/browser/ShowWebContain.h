#pragma once
// The browser container of the web-browser element: it keeps the control host (EmbedWebHost.h) for the
// element's child window, registers the document host's UI handler with it, turns the host's browser
// events into the element's events, exposes the names the element registers to page script as
// window.external methods (an unregistered name fails the script's call), passes the page's doc-host
// commands to the element, and offers navigation, script calls, the body text, zoom, focus, key
// pre-translation and snapshots of the page.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageQueue.h"
#include "platform/WebView.h"
#include "ui/input/browser/EmbedWebHost.h"

namespace PubQuillon {

class EmbedWebBrowser;
class CShowWebContain;

// window.external: names resolve through the container, method calls become its external-call events.
class CImpIDispatch final : public IWebExternalDispatch {
 public:
  explicit CImpIDispatch(IEmbeddedWebContainer* container) : container_(container) {}
  // IDispatch only (kWebViewInterface stands for nothing here): every id but 0 is refused.
  int32_t QueryInterface(uint32_t interfaceId, void** out);
  uint32_t AddRef() override { return static_cast<uint32_t>(++refCount_); }
  uint32_t Release() override { return static_cast<uint32_t>(--refCount_); }
  int32_t GetTypeInfoCount() const { return kWebNotImpl; }
  int32_t GetIDsOfNames(const wchar_t* const* names, uint32_t count, int32_t* ids) override;
  // A method call goes to the container's InvokeExternal (its answer ignored); a property read answers
  // true. Always kWebOk.
  int32_t Invoke(int32_t dispId, uint32_t flags, WebDispParams* params, plat::WebValue* result) override;
  int32_t GetRefCount() const { return refCount_; }

 private:
  int32_t refCount_ = 0;
  IEmbeddedWebContainer* container_;
};

// The document host's UI handler: no context menu, the host-UI flags, swallowed refresh, find, print and
// select-all keys, the application's drop target, and window.external.
class CMyDocHostUIHandler final : public IWebDocHostUIHandler {
 public:
  CMyDocHostUIHandler(IEmbeddedWebContainer* container, uint32_t hostFlags)
      : container_(container), external_(container), hostFlags_(hostFlags) {}
  // The host's QueryHostInterface; kWebNoInterface without a host.
  int32_t QueryInterface(const plat::GUID& interfaceId, void** out);
  uint32_t AddRef() const { return 1; }
  uint32_t Release() const { return 0; }
  // kWebOk: the page shows no context menu (the host's view never opens one).
  int32_t ShowContextMenu() const { return kWebOk; }
  int32_t GetHostInfo(DocHostUIInfo* info) const override;
  int32_t EnableModeless() const { return kWebOk; }
  int32_t OnDocWindowActivate() const { return kWebOk; }
  int32_t OnFrameWindowActivate() const { return kWebOk; }
  // kWebOk (swallowed) for the key-down of F5, and of F, P or A with Ctrl; kWebNotImpl for the rest.
  int32_t TranslateAccelerator(const WebKeyMessage& message) override;
  int32_t GetDropTarget(void* offered, void** out);
  int32_t GetExternal(IWebExternalDispatch** out) override;
  uint32_t GetHostFlags() const { return hostFlags_; }
  CImpIDispatch& GetDispatch() { return external_; }

 private:
  IEmbeddedWebContainer* container_;
  CImpIDispatch external_;
  uint32_t hostFlags_;
};

// Told of the page's picture changes through the view object of the first snapshot of each document.
class CMyAdviseSink final : public IWebAdviseSink {
 public:
  explicit CMyAdviseSink(CShowWebContain* container) : container_(container) {}
  uint32_t AddRef() { return static_cast<uint32_t>(++refCount_); }
  uint32_t Release() { return static_cast<uint32_t>(--refCount_); }
  // Raises the view-change event on the container's element (nothing without either).
  void OnViewChange(uint32_t aspect, int32_t index) override;
  void SetContainer(CShowWebContain* container) { container_ = container; }

 private:
  int32_t refCount_ = 0;
  CShowWebContain* container_;
};

// An event sink for page events that the container never connects: every call is answered and ignored.
class CHtmlEventSink final {
 public:
  explicit CHtmlEventSink(CShowWebContain* container) : container_(container) {}
  int32_t Invoke(int32_t, uint32_t, WebDispParams*, plat::WebValue*) const { return kWebOk; }
  CShowWebContain* GetContainer() const { return container_; }

 private:
  CShowWebContain* container_;
};

class CShowWebContain final : public IEmbeddedWebContainer {
 public:
  explicit CShowWebContain(uint32_t hostFlags);
  ~CShowWebContain();
  CShowWebContain(const CShowWebContain&) = delete;
  CShowWebContain& operator=(const CShowWebContain&) = delete;

  void SetBrowserElement(EmbedWebBrowser* element) { element_ = element; }
  EmbedWebBrowser* GetBrowserElement() const { return element_; }
  uint32_t GetHostFlags() const { return uiHandler_.GetHostFlags(); }
  const WebRect& GetRect() const { return rect_; }
  CMyDocHostUIHandler& GetUIHandler() { return uiHandler_; }
  CHtmlEventSink& GetHtmlEventSink() { return htmlEventSink_; }
  // The snapshot's sink, made at the first snapshot (null before).
  CMyAdviseSink* GetAdviseSink() const { return adviseSink_.get(); }
  // Whether the current document's view object is held (from its first snapshot to the next navigation).
  bool HoldsViewObject() const { return viewObject_ != nullptr; }

  // Makes the host for the window over the rectangle (the default size 800 x 600 without one): 1 when a
  // host exists, else 0.
  int32_t Create(plat::HWND host, const WebRect* rect);
  void Destroy();
  // The view takes the rectangle's size: 0, or 1 without a host.
  int32_t Resize(const WebRect& rect);
  // Drops the view object and deactivates the host, which the navigation activates again; 0.
  int32_t Navigate(const wchar_t* url, int32_t postFlag, const uint8_t* post, uint32_t postLength);
  // Calls the page's global function; the arguments come last one first. 0 done (and without a
  // document), kWebFail for a missing function or a call that failed.
  int32_t InvokeScript(const wchar_t* name, const plat::WebValue* args, int32_t count);
  // The body's inner HTML as UTF-16 without terminator into a malloc'd buffer (replaced by a larger one
  // when *length is too small): 0, or kWebFalse.
  int32_t GetBodyHtml(void** buffer, uint32_t* length);
  // 0 added (ids 1, 2, 3 ... in order, never reused), kWebFalse already there, kWebFail for null.
  int32_t AddExternalName(const wchar_t* name);
  // A picture of the page at the rectangle's size (0xAARRGGBB, top row first); false without one. The
  // first one of a document subscribes the advise sink to its view changes.
  bool GetSnapshotBitmap(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);
  // Backspace, F5 and the arrows go straight to the page; every other key to the host, whose UI handler
  // may swallow it. *handled 1 when the page or the handler took the key; the result is 0.
  int32_t TranslateAccelerator(bool press, uint32_t virtualKey, uint32_t character, bool ctrl,
                               int32_t* handled);
  void FocusDocument();
  // Zoom in percent: scale x 100 truncated, within 10 to 1000.
  void SetZoom(double scale);
  // kWebFail for a null out pointer; the web view for kWebViewInterface; kWebFalse for any other id.
  int32_t QueryBrowser(uint32_t interfaceId, void** out);
  plat::WebView* GetView() const;

  // IEmbeddedWebContainer.
  IEmbedWebBrowser* GetBrowser() override { return host_; }
  int32_t GetDispIdOfName(const wchar_t* name) override;
  int32_t InvokeExternal(int32_t dispId, uint32_t flags, WebDispParams* params,
                         plat::WebValue* result) override;
  int32_t GetDropTarget(void* offered, void** out) override;
  int32_t Exec(uint32_t commandId, uint32_t option, const plat::WebValue* in, plat::WebValue* out) override;

  // The host's browser events (the user value is the container).
  static void OnBrowserEvent(int32_t dispId, uint32_t flags, WebDispParams* params, plat::WebValue* result,
                             void* user);
  // Raises an event without parameters on the element, with the rectangle's size or (0, 0).
  void RaiseOnElement(uint32_t id, bool withSize);

 private:
  // False once the container is gone: an element's handler may destroy the browser from inside a notice.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  IEmbedWebBrowser* host_ = nullptr;
  CMyDocHostUIHandler uiHandler_;
  IWebViewObject* viewObject_ = nullptr;
  std::unique_ptr<CMyAdviseSink> adviseSink_;
  WebRect rect_;
  plat::HWND hostWindow_ = nullptr;
  CHtmlEventSink htmlEventSink_{this};
  EmbedWebBrowser* element_ = nullptr;
  int32_t nameCount_ = 0;
  std::map<int32_t, std::wstring> names_;
  std::map<int32_t, std::string> narrowNames_;
};

}  // namespace PubQuillon
