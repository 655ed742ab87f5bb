#pragma once
// The control host of the browser container: it owns the page's web view (platform/WebView.h) for the
// element's child window and gives the container one interface, IEmbedWebBrowser, to place, activate,
// navigate, feed keys to and close it. The view's notices become browser events with their dispatch ids
// (handed to the event callback while the host is active), window.external calls go to the object the
// document host's UI handler hands out for them, and the page's requests that a browser shell answers
// with a dialog (a script error, window.print()) are doc-host commands of the host's command target,
// which passes them to its owner.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Guid.h"
#include "platform/MessageQueue.h"
#include "platform/WebView.h"

namespace PubQuillon {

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

// Result codes of the host, the container and the element (the platform's HRESULT values).
inline constexpr int32_t kWebOk = 0;
inline constexpr int32_t kWebFalse = 1;
inline constexpr int32_t kWebFail = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t kWebNotImpl = static_cast<int32_t>(0x80004001u);
inline constexpr int32_t kWebNoInterface = static_cast<int32_t>(0x80004002u);
inline constexpr int32_t kWebCommandNotSupported = static_cast<int32_t>(0x80040100u);
inline constexpr int32_t kWebUnknownGroup = static_cast<int32_t>(0x80040104u);
// Browser events (their dispatch ids).
inline constexpr int32_t kDispIdNavigateComplete2 = 252;
inline constexpr int32_t kDispIdDocumentComplete = 259;
// A refused navigation (a BeforeNavigate2 the host cancelled) and a failed load; the address is the one
// argument of both.
inline constexpr int32_t kDispIdBeforeNavigate2 = 250;
inline constexpr int32_t kDispIdNavigateError = 271;
inline constexpr uint32_t kDispatchMethod = 1;
inline constexpr uint32_t kDispatchPropertyGet = 2;
// Doc-host commands the host's command target passes to its owner: an uncaught script error of the page
// (in: its message) and window.print() (in: the page's address).
inline constexpr uint32_t kOleCmdIdShowScriptError = 40;
inline constexpr uint32_t kOleCmdIdShowPrint = 44;
// The interface id under which the host answers with its web view.
inline constexpr uint32_t kWebViewInterface = 0x57454256u;
// The interface id under which the host answers with its view object (IWebViewObject).
inline constexpr uint32_t kWebViewObjectInterface = 0x5745564Fu;

inline constexpr plat::GUID kIidDocHostUIHandler{
    0xBD3F23C0, 0xD43E, 0x11CF, {0x89, 0x3B, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x1A}};
inline constexpr plat::GUID kCgidDocHostCommandHandler{
    0xF38BC242, 0xB950, 0x11D1, {0x89, 0x18, 0x00, 0xC0, 0x4F, 0xC2, 0xC8, 0x36}};

// Told of changes of the page's picture by the view object it advises.
class IWebAdviseSink {
 public:
  virtual ~IWebAdviseSink() = default;
  virtual void OnViewChange(uint32_t aspect, int32_t index) = 0;
};

// The view object of the current page: its picture and the sink told of its changes.
class IWebViewObject {
 public:
  virtual ~IWebViewObject() = default;
  // Holds the sink (no reference) until the next SetAdvise; null stops the notices.
  virtual int32_t SetAdvise(uint32_t aspect, uint32_t flags, IWebAdviseSink* sink) = 0;
  // The picture at the view's size (0xAARRGGBB, top row first): kWebOk, else kWebFail.
  virtual int32_t Draw(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) = 0;
};

// The owner's side of the host (the browser container), in its order of operations.
class IEmbedWebBrowser;
class IEmbeddedWebContainer {
 public:
  // The host (no reference added).
  virtual IEmbedWebBrowser* GetBrowser() = 0;
  // The id of a registered window.external name (case-sensitive); 0 for any other and for null.
  virtual int32_t GetDispIdOfName(const wchar_t* name) = 0;
  // Raises the external-call event for a registered id: kWebOk, else kWebFalse and nothing is raised.
  virtual int32_t InvokeExternal(int32_t dispId, uint32_t flags, WebDispParams* params,
                                 plat::WebValue* result) = 0;
  virtual int32_t GetDropTarget(void* offered, void** out) = 0;
  virtual int32_t Exec(uint32_t commandId, uint32_t option, const plat::WebValue* in,
                       plat::WebValue* out) = 0;

 protected:
  ~IEmbeddedWebContainer() = default;
};

// A key message for the page: WM_KEYDOWN, WM_SYSKEYDOWN, WM_KEYUP or WM_SYSKEYUP with its virtual key, the
// character it types (0 for none) and the modifiers (bit 0 Shift, bit 1 Ctrl).
struct WebKeyMessage {
  uint32_t message = 0;
  uint32_t virtualKey = 0;
  uint32_t character = 0;
  uint32_t modifiers = 0;
};

// The object behind window.external.
class IWebExternalDispatch {
 public:
  // For each name its id (0 leaves the slot as given): kWebOk.
  virtual int32_t GetIDsOfNames(const wchar_t* const* names, uint32_t count, int32_t* ids) = 0;
  virtual int32_t Invoke(int32_t dispId, uint32_t flags, WebDispParams* params, plat::WebValue* result) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IWebExternalDispatch() = default;
};

// What a page's DOCHOSTUIINFO carries (cbSize 32).
struct DocHostUIInfo {
  uint32_t cbSize = 0;
  uint32_t dwFlags = 0;
  uint32_t dwDoubleClick = 0;
  uint32_t reserved = 0;
  const wchar_t* pchHostCss = nullptr;
  const wchar_t* pchHostNS = nullptr;
};

// Host-UI flags the web view gives an effect: no text selection outside form fields, no scroll bars, no
// images. The page draws no 3-D border whatever the flags say.
inline constexpr uint32_t kDocHostUIFlagDialog = 0x1;
inline constexpr uint32_t kDocHostUIFlagScrollNo = 0x8;
inline constexpr uint32_t kDocHostUIFlagNoPics = 0x100000;

// The document host's UI handler, registered with the host under kIidDocHostUIHandler.
class IWebDocHostUIHandler {
 public:
  virtual int32_t GetHostInfo(DocHostUIInfo* info) const = 0;
  // kWebOk swallows the key; anything else leaves it to the page.
  virtual int32_t TranslateAccelerator(const WebKeyMessage& message) = 0;
  // window.external, with a reference added.
  virtual int32_t GetExternal(IWebExternalDispatch** out) = 0;

 protected:
  ~IWebDocHostUIHandler() = default;
};

// Every browser event while the host is active: (dispatch id, call flags, parameters, result, user).
using EmbedWebEventCallback = void (*)(int32_t dispId, uint32_t flags, WebDispParams* params,
                                       plat::WebValue* result, void* user);

class IEmbedWebBrowser {
 public:
  // The control's interfaces: kWebViewInterface the web view, kWebViewObjectInterface its view object;
  // kWebNoInterface for any other and without a control.
  virtual int32_t QueryInterface(uint32_t interfaceId, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  // At 0 the host is destroyed (deactivated first).
  virtual uint32_t Release() = 0;
  // Activates the host at the position's size when it starts at (0, 0) (else 800 x 600), then gives the
  // view the position's size.
  virtual int32_t SetObjectRects(const WebRect* position, const WebRect* clip) = 0;
  // Nothing is loaded with the post flag (no form data leaves the program); activates first.
  virtual int32_t Navigate(const wchar_t* url, int32_t postFlag, const uint8_t* post,
                           uint32_t postLength) = 0;
  // A key for the page: the registered UI handler may swallow it, else the page takes it. kWebOk when
  // either happened, kWebFalse without a control.
  virtual int32_t TranslateAccelerator(bool press, uint32_t virtualKey, uint32_t character,
                                       uint32_t modifiers) = 0;
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  virtual void SetEventCallback(EmbedWebEventCallback callback, void* user) = 0;
  // Adds {id, object} to the registered objects (no reference added): kWebOk, kWebFalse for null.
  virtual int32_t RegisterService(const plat::GUID& interfaceId, void* object) = 0;
  // The first registered object with that id; kWebNoInterface for any other.
  virtual int32_t QueryHostInterface(const plat::GUID& interfaceId, void** out) = 0;
  virtual void SetOwner(IEmbeddedWebContainer* owner) = 0;

 protected:
  ~IEmbedWebBrowser() = default;
};

// The host's command target: doc-host commands go to the owner's Exec.
class CMyCommandTarget {
 public:
  explicit CMyCommandTarget(IEmbeddedWebContainer** owner) : owner_(owner) {}
  int32_t QueryStatus() const { return kWebOk; }
  // kWebUnknownGroup for a group other than the doc-host command handler's (or none);
  // kWebCommandNotSupported without an owner; else the owner's answer.
  int32_t Exec(const plat::GUID* group, uint32_t commandId, uint32_t option, const plat::WebValue* in,
               plat::WebValue* out);

 private:
  IEmbeddedWebContainer** owner_;
};

// The host's state, as the container sees it through IEmbedWebBrowser.
class ContainerBase {
 public:
  explicit ContainerBase(plat::HWND host);
  virtual ~ContainerBase() = default;
  bool IsActive() const { return active_; }
  // Whether the event connection is made (it is while the host is active).
  bool IsEventSinkConnected() const { return eventCookie_ != 0; }
  int32_t GetActiveWidth() const { return activeWidth_; }
  int32_t GetActiveHeight() const { return activeHeight_; }
  CMyCommandTarget& GetCommandTarget() { return commandTarget_; }

 protected:
  void ActivateWithSize(int32_t width, int32_t height);
  void DeactivateControl();
  // Gives the view the effect of the UI handler's host-UI flags.
  void ApplyHostInfo();

  IEmbeddedWebContainer* owner_ = nullptr;
  std::unique_ptr<plat::WebView> control_;
  CMyCommandTarget commandTarget_{&owner_};
  bool active_ = false;
  plat::HWND host_;
  int32_t refCount_ = 1;
  std::vector<std::pair<plat::GUID, void*>> services_;
  uint32_t eventCookie_ = 0;
  int32_t activeWidth_ = 0, activeHeight_ = 0;
  EmbedWebEventCallback callback_ = nullptr;
  void* callbackUser_ = nullptr;
  IWebAdviseSink* adviseSink_ = nullptr;
};

class MyEmbedWebBrowser final : public ContainerBase,
                                public IEmbedWebBrowser,
                                public IWebViewObject,
                                public plat::WebViewClient {
 public:
  explicit MyEmbedWebBrowser(plat::HWND host);
  ~MyEmbedWebBrowser() override;
  MyEmbedWebBrowser(const MyEmbedWebBrowser&) = delete;
  MyEmbedWebBrowser& operator=(const MyEmbedWebBrowser&) = delete;

  int32_t QueryInterface(uint32_t interfaceId, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  int32_t SetObjectRects(const WebRect* position, const WebRect* clip) override;
  int32_t Navigate(const wchar_t* url, int32_t postFlag, const uint8_t* post, uint32_t postLength) override;
  int32_t TranslateAccelerator(bool press, uint32_t virtualKey, uint32_t character,
                               uint32_t modifiers) override;
  void Activate() override { ActivateWithSize(0, 0); }
  void Deactivate() override { DeactivateControl(); }
  void SetEventCallback(EmbedWebEventCallback callback, void* user) override;
  int32_t RegisterService(const plat::GUID& interfaceId, void* object) override;
  int32_t QueryHostInterface(const plat::GUID& interfaceId, void** out) override;
  void SetOwner(IEmbeddedWebContainer* owner) override { owner_ = owner; }

  int32_t SetAdvise(uint32_t aspect, uint32_t flags, IWebAdviseSink* sink) override;
  int32_t Draw(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) override;

  // The view's notices. An owner's handler may release the host from inside any of them: nothing here
  // touches the object after handing a notice on.
  void OnWebNavigateComplete() override;
  void OnWebDocumentComplete() override;
  void OnWebViewChanged() override;
  void OnWebNavigationRefused(const std::string& uri) override;
  void OnWebLoadFailed(const std::string& uri) override;
  void OnWebScriptError(const std::string& message) override;
  void OnWebPrintRequested() override;
  bool OnWebExternalCall(const std::wstring& name, const std::vector<plat::WebValue>& args,
                         plat::WebValue* result) override;

 private:
  void FireEvent(int32_t dispId, WebDispParams* params);
  void FireAddress(int32_t dispId, const std::string& uri);
  void ExecDocHostCommand(uint32_t commandId, const std::string& text);
};

// The host for the window: 1 for a null window or out pointer, else 0 with *out at count 1.
int32_t CreateEmbedWebBrowser(plat::HWND host, IEmbedWebBrowser** out);

}  // namespace PubQuillon
