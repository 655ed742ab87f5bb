/*
 * Carries traffic both ways between a browser element and the host that owns its web view. Create
 * wires the host to the container and sizes it; calls that need a view return early before that
 * and after Destroy. Host events arrive in OnBrowserEvent, go to the element first and may then be
 * raised as the container's own events. Script calls on window.external come through the UI
 * handler's dispatch object, which looks names up in the container and raises an event for their
 * ids. The size in rect_, moved to origin (0, 0) by Resize, serves layout, snapshots and events
 * alike.
 */
#include "ui/input/browser/ShowWebContain.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "ui/input/browser/EmbedWebBrowser.h"
#include "ui/window/Application.h"

namespace PubQuillon {

int32_t CImpIDispatch::QueryInterface(uint32_t interfaceId, void** out) {
  if (!out) return kWebFail;
  *out = nullptr;
  if (interfaceId != 0) return kWebNoInterface;
  AddRef();
  *out = static_cast<IWebExternalDispatch*>(this);
  return kWebOk;
}

// An unknown name is no error here: its slot keeps what the caller put in it, so the caller must
// preset the slots to tell the two apart. With slots {0, 0} and only the second name registered as
// 3, the result is {0, 3}.
int32_t CImpIDispatch::GetIDsOfNames(const wchar_t* const* names, uint32_t count, int32_t* ids) {
  for (uint32_t i = 0; names && ids && i < count; ++i) {
    const int32_t id = container_ ? container_->GetDispIdOfName(names[i]) : 0;
    if (id) ids[i] = id;
  }
  return kWebOk;
}

int32_t CImpIDispatch::Invoke(int32_t dispId, uint32_t flags, WebDispParams* params, plat::WebValue* result) {
  // The method bit is tested first, so flags of 3 (method and property read) make a call, not a
  // read.
  if (flags & kDispatchMethod) {
    if (container_) container_->InvokeExternal(dispId, flags, params, result);
  } else if ((flags & kDispatchPropertyGet) && result) {
    result->kind = plat::WebValue::kBool;
    result->boolean = true;
  }
  return kWebOk;
}

int32_t CMyDocHostUIHandler::QueryInterface(const plat::GUID& interfaceId, void** out) {
  IEmbedWebBrowser* host = container_ ? container_->GetBrowser() : nullptr;
  if (!host) {
    if (out) *out = nullptr;
    return kWebNoInterface;
  }
  return host->QueryHostInterface(interfaceId, out);
}

// The two string pointers are left as the caller set them; cbSize 32 is four 32-bit fields plus
// two 8-byte pointers.
int32_t CMyDocHostUIHandler::GetHostInfo(DocHostUIInfo* info) const {
  if (!info) return kWebFail;
  info->cbSize = 32;
  info->dwFlags = hostFlags_;
  info->dwDoubleClick = 0;
  return kWebOk;
}

int32_t CMyDocHostUIHandler::TranslateAccelerator(const WebKeyMessage& message) {
  if (message.message != plat::WM_KEYDOWN && message.message != plat::WM_SYSKEYDOWN) return kWebNotImpl;
  const uint32_t vk = message.virtualKey;
  if (vk == plat::VK_F1 + 4) return kWebOk;
  // Only the Ctrl bit is tested, so Ctrl+Shift+P is swallowed like Ctrl+P. Letters are compared as
  // virtual keys, which are the upper-case codes whatever character is typed.
  if ((message.modifiers & 2u) && (vk == 'F' || vk == 'P' || vk == 'A')) return kWebOk;
  return kWebNotImpl;
}

int32_t CMyDocHostUIHandler::GetDropTarget(void* offered, void** out) {
  return container_ ? container_->GetDropTarget(offered, out) : kWebNotImpl;
}

// The object handed out is a member of this handler. Its count reaching 0 frees nothing, and the
// pointer is good only as long as the container that holds the handler.
int32_t CMyDocHostUIHandler::GetExternal(IWebExternalDispatch** out) {
  if (!out) return kWebFail;
  external_.AddRef();
  *out = &external_;
  return kWebOk;
}

void CMyAdviseSink::OnViewChange(uint32_t, int32_t) {
  if (container_ && container_->GetBrowserElement())
    container_->RaiseOnElement(kEventBrowserViewChanged, false);
}

CShowWebContain::CShowWebContain(uint32_t hostFlags) : uiHandler_(this, hostFlags) {}

CShowWebContain::~CShowWebContain() {
  *alive_ = false;
  Destroy();
}

plat::WebView* CShowWebContain::GetView() const {
  void* view = nullptr;
  if (!host_ || host_->QueryInterface(kWebViewInterface, &view) != kWebOk) return nullptr;
  return static_cast<plat::WebView*>(view);
}

// A second call with a host in place changes nothing, neither window nor rectangle, and still
// answers 1.
int32_t CShowWebContain::Create(plat::HWND host, const WebRect* rect) {
  if (host_) return 1;
  hostWindow_ = host;
  if (CreateEmbedWebBrowser(host, &host_) != 0 || !host_) {
    host_ = nullptr;
    return 0;
  }
  // Owner, UI handler and callback go in before Resize, because SetObjectRects activates the host,
  // and activation may already ask for the handler's flags or raise events.
  host_->SetOwner(this);
  host_->RegisterService(kIidDocHostUIHandler, static_cast<IWebDocHostUIHandler*>(&uiHandler_));
  host_->SetEventCallback(&CShowWebContain::OnBrowserEvent, this);
  rect_ = rect ? *rect : WebRect{0, 0, 800, 600};
  if (rect_.right - rect_.left <= 0 || rect_.bottom - rect_.top <= 0) rect_ = WebRect{0, 0, 800, 600};
  Resize(rect_);
  // Names registered while there was no view were only stored; they are given to the new view
  // here, in id order.
  std::vector<std::wstring> all;
  for (const auto& [id, name] : names_) all.push_back(name);
  if (plat::WebView* view = GetView(); view && !all.empty()) view->AddExternalNames(all);
  return 1;
}

// The order matters. The element is dropped first so that teardown raises nothing on it, and the
// sink is unsubscribed before it is deleted because the view object holds it without a reference.
// The view object comes from the host uncounted, so it is forgotten before the host is released.
// Registered names stay for a later Create, but the element must be set again.
void CShowWebContain::Destroy() {
  element_ = nullptr;
  if (host_) host_->SetOwner(nullptr);
  if (adviseSink_) {
    if (viewObject_) viewObject_->SetAdvise(1, 0, nullptr);
    adviseSink_->SetContainer(nullptr);
    adviseSink_->Release();
    adviseSink_.reset();
  }
  viewObject_ = nullptr;
  // The member is cleared before Release, so a call coming back during the host's teardown finds
  // no host.
  if (host_) std::exchange(host_, nullptr)->Release();
  hostWindow_ = nullptr;
}

int32_t CShowWebContain::Resize(const WebRect& rect) {
  if (!host_) return 1;
  // Moved to the origin because the host activates at the given size only for a position starting
  // at (0, 0): {10, 20, 110, 70} becomes {0, 0, 100, 50}. The new value is complete before it is
  // assigned, so callers may pass rect_ itself.
  rect_ = WebRect{0, 0, rect.right - rect.left, rect.bottom - rect.top};
  host_->SetObjectRects(&rect_, &rect_);
  return 0;
}

int32_t CShowWebContain::Navigate(const wchar_t* url, int32_t postFlag, const uint8_t* post,
                                  uint32_t postLength) {
  if (!host_) return 0;
  // The next snapshot takes the new document's view object.
  if (viewObject_) std::exchange(viewObject_, nullptr)->SetAdvise(1, 0, nullptr);
  if (!(GetApplication() && GetApplication()->GetOption(kOptionBrowserPlacement))) {
    host_->Deactivate();
    // Activated afresh at the element's size, not the default one the page would first lay out for.
    host_->SetObjectRects(&rect_, &rect_);
  }
  host_->Navigate(url, postFlag, post, postLength);
  return 0;
}

int32_t CShowWebContain::InvokeScript(const wchar_t* name, const plat::WebValue* args, int32_t count) {
  plat::WebView* view = GetView();
  if (!view || !name) return kWebFail;
  // Besides restoring the size, this activates the host if it was deactivated, before the page is
  // called.
  Resize(rect_);
  std::vector<plat::WebValue> inOrder;
  // The caller gives them last argument first; the page takes them first one first.
  for (int32_t i = count - 1; args && i >= 0; --i) inOrder.push_back(args[i]);
  switch (view->CallFunction(name, inOrder)) {
    case plat::WebView::kDone:
    case plat::WebView::kNoDocument:
      return kWebOk;
    default:
      return kWebFail;
  }
}

// Lengths are in bytes: a body of "ab" needs 4. If *length is 2, the old buffer is freed and a
// 4-byte one takes its place; if it is 10, the buffer is kept and *length becomes 4. On kWebFalse
// both are left untouched.
int32_t CShowWebContain::GetBodyHtml(void** buffer, uint32_t* length) {
  plat::WebView* view = GetView();
  if (!buffer || !length || !view) return kWebFalse;
  Resize(rect_);
  std::u16string html;
  if (!view->GetBodyHtml(&html)) return kWebFalse;
  const auto size = static_cast<uint32_t>(html.size() * sizeof(char16_t));
  if (*length < size) {
    std::free(*buffer);
    *buffer = std::calloc(std::max<uint32_t>(size, 1), 1);
  }
  *length = size;
  if (*buffer && size) std::memcpy(*buffer, html.data(), size);
  return kWebOk;
}

int32_t CShowWebContain::AddExternalName(const wchar_t* name) {
  if (!name) return kWebFail;
  if (GetDispIdOfName(name)) return kWebFalse;
  // Counting starts at 1 because 0 is the lookup's answer for an unknown name.
  const int32_t id = ++nameCount_;
  names_[id] = name;
  narrowNames_[id] = plat::WideToUtf8(name);
  if (plat::WebView* view = GetView()) view->AddExternalNames({name});
  return kWebOk;
}

int32_t CShowWebContain::GetDispIdOfName(const wchar_t* name) {
  if (!name) return 0;
  for (const auto& [id, known] : names_)
    if (known == name) return id;
  return 0;
}

// A registered id answers kWebOk even with no element to raise the event on; only an unknown id
// gives kWebFalse.
int32_t CShowWebContain::InvokeExternal(int32_t dispId, uint32_t flags, WebDispParams* params,
                                        plat::WebValue* result) {
  const auto found = narrowNames_.find(dispId);
  if (found == narrowNames_.end()) return kWebFalse;
  if (element_) {
    // The event borrows the UTF-8 name from the map, whose entries are never removed while the
    // container lives.
    auto args = Make<EBDWBEventArgs>(kEventBrowserExternalCall, element_, found->second.c_str(), params,
                                     flags, result, rect_.right - rect_.left, rect_.bottom - rect_.top);
    element_->RaiseBrowserEvent(element_, args.Get());
  }
  return kWebOk;
}

int32_t CShowWebContain::GetDropTarget(void* offered, void** out) {
  return element_ ? element_->GetDropTarget(element_, offered, out) : kWebNotImpl;
}

int32_t CShowWebContain::Exec(uint32_t commandId, uint32_t option, const plat::WebValue* in,
                              plat::WebValue* out) {
  // Without an element the answer is the same one the command target gives without an owner.
  return element_ ? element_->ExecCommand(element_, commandId, option, in, out) : kWebCommandNotSupported;
}

bool CShowWebContain::GetSnapshotBitmap(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  if (!host_ || rect_.right <= 0 || rect_.bottom <= 0) return false;
  if (!viewObject_) {
    void* object = nullptr;
    if (host_->QueryInterface(kWebViewObjectInterface, &object) == kWebOk && object) {
      viewObject_ = static_cast<IWebViewObject*>(object);
      // One sink serves every document: Navigate only unsubscribes it, and the next snapshot
      // subscribes it to the new view object. Its AddRef is paired with the Release in Destroy.
      if (!adviseSink_) {
        adviseSink_ = std::make_unique<CMyAdviseSink>(this);
        adviseSink_->AddRef();
      }
      viewObject_->SetAdvise(1, 0, adviseSink_.get());
    }
  }
  if (!viewObject_) return false;
  return viewObject_->Draw(pixels, width, height) == kWebOk;
}

int32_t CShowWebContain::TranslateAccelerator(bool press, uint32_t virtualKey, uint32_t character, bool ctrl,
                                              int32_t* handled) {
  int32_t dummy = 0;
  // Pointing at a local spares the later writes a null check.
  if (!handled) handled = &dummy;
  *handled = 0;
  plat::WebView* view = GetView();
  if (!view) return 0;
  const uint32_t modifiers = ctrl ? 2u : 0u;
  // These keys bypass the UI handler, which would otherwise swallow the F5 key-down. The range
  // covers the four consecutive codes left, up, right and down.
  const bool leftAlone = virtualKey == plat::VK_BACK || virtualKey == plat::VK_F1 + 4 ||
                         (virtualKey >= plat::VK_LEFT && virtualKey <= plat::VK_LEFT + 3);
  if (leftAlone) {
    // Not an accelerator: the page's own key, which the page takes as it comes.
    view->Key(press, virtualKey, character, modifiers);
    *handled = 1;
    return 0;
  }
  // Here *handled does not tell a swallowed key from one the page took: Ctrl+F stopped by the
  // handler also gives 1.
  if (host_->TranslateAccelerator(press, virtualKey, character, modifiers) == kWebOk) *handled = 1;
  return 0;
}

void CShowWebContain::FocusDocument() {
  if (plat::WebView* view = GetView()) view->Focus();
}

void CShowWebContain::SetZoom(double scale) {
  if (plat::WebView* view = GetView()) view->SetZoom(scale);
}

int32_t CShowWebContain::QueryBrowser(uint32_t interfaceId, void** out) {
  if (!out) return kWebFail;
  *out = nullptr;
  // The id is checked before the host, so an unsupported id gives kWebFalse even when no host
  // exists.
  if (interfaceId != kWebViewInterface) return kWebFalse;
  if (!host_) return kWebFail;
  return host_->QueryInterface(interfaceId, out) == kWebOk ? kWebOk : kWebFail;
}

void CShowWebContain::RaiseOnElement(uint32_t id, bool withSize) {
  if (!element_) return;
  const double w = withSize ? rect_.right - rect_.left : 0, h = withSize ? rect_.bottom - rect_.top : 0;
  auto args = Make<EBDWBEventArgs>(id, element_, nullptr, nullptr, 0, nullptr, w, h);
  element_->RaiseBrowserEvent(element_, args.Get());
}

void CShowWebContain::OnBrowserEvent(int32_t dispId, uint32_t flags, WebDispParams* params,
                                     plat::WebValue* result, void* user) {
  auto* self = static_cast<CShowWebContain*>(user);
  if (!self) return;
  // A copy of the flag's pointer outlives the container, so it can still be read after a handler
  // has destroyed it.
  const std::shared_ptr<bool> alive = self->alive_;
  if (EmbedWebBrowser* element = self->element_) {
    int32_t handled = 0;
    element->ForwardBrowserEvent(element, dispId, flags, params, result, self, &handled);
    // The flag is tested first: once it is false, self must not be touched. A handler that sets
    // handled to 1 suppresses the container's own resize and event below.
    if (!*alive || handled == 1) return;
  }
  if (dispId == kDispIdDocumentComplete) {
    // The size is applied before the event, so the element's handler meets the page at the
    // container's size. Raising comes last because that handler may destroy the container too.
    self->Resize(self->rect_);
    self->RaiseOnElement(kEventBrowserDocumentComplete, true);
  } else if (dispId == kDispIdNavigateComplete2) {
    self->RaiseOnElement(kEventBrowserNavigateComplete, true);
  }
}

}  // namespace PubQuillon
