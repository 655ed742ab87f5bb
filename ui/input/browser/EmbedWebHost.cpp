/*
 * Wraps one web view as a reference-counted browser object for its owner. Calls from the owner
 * first activate the control, which applies the host's settings and gives it a size, and then
 * resize it, navigate it or send it keys. Reports from the view go back as dispatch events through
 * the callback, as view changes through the advise sink, or as commands through the command
 * target. Dispatch events pass only while the control is active, since eventCookie_ gates them.
 * Registered services are stored as plain pointers without a reference, so they have to stay alive
 * as long as they are registered.
 */
#include "ui/input/browser/EmbedWebHost.h"

#include "platform/NativeWindow.h"
#include "platform/Text.h"

namespace PubQuillon {
namespace {

constexpr int32_t kDefaultWidth = 800, kDefaultHeight = 600;

}  // namespace

int32_t CMyCommandTarget::Exec(const plat::GUID* group, uint32_t commandId, uint32_t option,
                               const plat::WebValue* in, plat::WebValue* out) {
  if (!group || *group != kCgidDocHostCommandHandler) return kWebUnknownGroup;
  // owner_ points at the place where the owner is kept, so it is read afresh on each call and an
  // owner cleared in the meantime is noticed.
  if (!*owner_) return kWebCommandNotSupported;
  return (*owner_)->Exec(commandId, option, in, out);
}

ContainerBase::ContainerBase(plat::HWND host) : host_(host) {}

// Takes effect once per activation; when already active the size is ignored, and callers use
// Resize for later changes. One unusable side replaces both: 0 by 300 becomes 800 by 600.
void ContainerBase::ActivateWithSize(int32_t width, int32_t height) {
  if (active_) return;
  active_ = true;
  if (width <= 0 || height <= 0) {
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  if (!control_) return;
  ApplyHostInfo();
  control_->Resize(width, height);
  control_->GetSize(&activeWidth_, &activeHeight_);
  // Set last, so events that the control raises while it is being set up are dropped by FireEvent.
  // Without a control this is not reached and no events pass.
  eventCookie_ = 1;
}

// Called only once control_ is known to exist. The first registered UI handler decides, and if it
// fails the info is reset, in case it was partly filled in.
void ContainerBase::ApplyHostInfo() {
  DocHostUIInfo info;
  for (const auto& [id, object] : services_) {
    if (id != kIidDocHostUIHandler) continue;
    if (static_cast<IWebDocHostUIHandler*>(object)->GetHostInfo(&info) != kWebOk) info = DocHostUIInfo{};
    break;
  }
  std::string css;
  if (info.dwFlags & kDocHostUIFlagDialog)
    css +=
        "* { -webkit-user-select: none; user-select: none; }\n"
        "input, textarea, [contenteditable] { -webkit-user-select: auto; user-select: auto; }\n";
  if (info.dwFlags & kDocHostUIFlagScrollNo) css += "html, body { overflow: hidden !important; }\n";
  // The call is made even with no style text, so that a host without special flags gets the plain
  // settings.
  control_->SetHostUI(css, (info.dwFlags & kDocHostUIFlagNoPics) == 0);
}

void ContainerBase::DeactivateControl() {
  if (!active_) return;
  active_ = false;
  eventCookie_ = 0;
}

MyEmbedWebBrowser::MyEmbedWebBrowser(plat::HWND host) : ContainerBase(host) {
  control_ = plat::WebView::Create(this);
}

// The sink and the events are cut off before the control is destroyed, so what it reports on its
// way out reaches neither. The services go after it, as the control may still ask for them.
MyEmbedWebBrowser::~MyEmbedWebBrowser() {
  adviseSink_ = nullptr;
  DeactivateControl();
  control_.reset();
  services_.clear();
}

// Unlike usual COM practice, no reference is added: the pointer is borrowed, must not be released
// for this call, and is valid only while this object lives.
int32_t MyEmbedWebBrowser::QueryInterface(uint32_t interfaceId, void** out) {
  if (!out) return kWebFail;
  *out = nullptr;
  if (!control_) return kWebNoInterface;
  if (interfaceId == kWebViewInterface) *out = control_.get();
  if (interfaceId == kWebViewObjectInterface) *out = static_cast<IWebViewObject*>(this);
  return *out ? kWebOk : kWebNoInterface;
}

uint32_t MyEmbedWebBrowser::AddRef() {
  return static_cast<uint32_t>(++refCount_);
}

uint32_t MyEmbedWebBrowser::Release() {
  // The count is copied first because refCount_ no longer exists after the delete.
  const int32_t count = --refCount_;
  if (count == 0) delete this;
  return static_cast<uint32_t>(count);
}

int32_t MyEmbedWebBrowser::SetObjectRects(const WebRect* position, const WebRect* /*clip*/) {
  if (!control_) return kWebOk;
  // A first rectangle of {0, 0, 640, 480} activates at that size. With {10, 20, 650, 500} the
  // control starts at the default size, and the Resize below brings it to 640 by 480. An empty
  // rectangle leaves the size alone.
  if (active_ || !position || position->left != 0 || position->top != 0)
    ActivateWithSize(0, 0);
  else
    ActivateWithSize(position->right, position->bottom);
  if (position && position->right > position->left && position->bottom > position->top)
    control_->Resize(position->right - position->left, position->bottom - position->top);
  return kWebOk;
}

int32_t MyEmbedWebBrowser::Navigate(const wchar_t* url, int32_t postFlag, const uint8_t* /*post*/,
                                    uint32_t /*postLength*/) {
  if (!url || !control_) return kWebOk;
  // Activation has to come before loading, or the events of this navigation would be dropped. If
  // rectangles were set earlier, this call does nothing.
  ActivateWithSize(0, 0);
  if (postFlag) {
    // Form data would leave for a server: nothing is navigated, with data or without.
    OnWebNavigationRefused(plat::WideToUtf8(url));
    return kWebOk;
  }
  control_->Navigate(url);
  return kWebOk;
}

// The host's UI handler sees the key first, and its kWebOk keeps the key from the page. The result
// is kWebOk in both cases, so it does not tell who used the key.
int32_t MyEmbedWebBrowser::TranslateAccelerator(bool press, uint32_t virtualKey, uint32_t character,
                                                uint32_t modifiers) {
  if (!control_) return kWebFalse;
  void* found = nullptr;
  if (QueryHostInterface(kIidDocHostUIHandler, &found) == kWebOk) {
    WebKeyMessage message{press ? plat::WM_KEYDOWN : plat::WM_KEYUP, virtualKey, character, modifiers};
    if (static_cast<IWebDocHostUIHandler*>(found)->TranslateAccelerator(message) == kWebOk) return kWebOk;
  }
  control_->Key(press, virtualKey, character, modifiers);
  return kWebOk;
}

void MyEmbedWebBrowser::SetEventCallback(EmbedWebEventCallback callback, void* user) {
  callback_ = callback;
  callbackUser_ = user;
}

int32_t MyEmbedWebBrowser::RegisterService(const plat::GUID& interfaceId, void* object) {
  if (!object) return kWebFalse;
  // Entries are not checked for duplicates. QueryHostInterface returns the first match, so
  // registering an id again does not replace the earlier object.
  services_.emplace_back(interfaceId, object);
  return kWebOk;
}

int32_t MyEmbedWebBrowser::QueryHostInterface(const plat::GUID& interfaceId, void** out) {
  if (!out) return kWebFail;
  *out = nullptr;
  for (const auto& [id, object] : services_) {
    if (id == interfaceId) {
      *out = object;
      return kWebOk;
    }
  }
  return kWebNoInterface;
}

int32_t MyEmbedWebBrowser::SetAdvise(uint32_t /*aspect*/, uint32_t /*flags*/, IWebAdviseSink* sink) {
  // There is room for one sink: a new one replaces the last, and null turns the reports off.
  adviseSink_ = sink;
  return kWebOk;
}

int32_t MyEmbedWebBrowser::Draw(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  return control_ && control_->Snapshot(pixels, width, height) ? kWebOk : kWebFail;
}

void MyEmbedWebBrowser::FireEvent(int32_t dispId, WebDispParams* params) {
  if (eventCookie_ && callback_) callback_(dispId, 0, params, nullptr, callbackUser_);
}

// The value and its parameter block live on this stack frame, so the callback must copy the text
// if it needs it after returning.
void MyEmbedWebBrowser::FireAddress(int32_t dispId, const std::string& uri) {
  plat::WebValue address;
  address.kind = plat::WebValue::kString;
  address.text = plat::Utf8ToWide(uri);
  WebDispParams params;
  params.rgvarg = &address;
  params.cArgs = 1;
  FireEvent(dispId, &params);
}

void MyEmbedWebBrowser::OnWebNavigateComplete() {
  FireEvent(kDispIdNavigateComplete2, nullptr);
}

void MyEmbedWebBrowser::OnWebDocumentComplete() {
  FireEvent(kDispIdDocumentComplete, nullptr);
}

void MyEmbedWebBrowser::OnWebViewChanged() {
  // This path does not look at eventCookie_, so the sink hears of view changes even when dispatch
  // events are held back.
  if (adviseSink_) adviseSink_->OnViewChange(1, -1);
}

void MyEmbedWebBrowser::OnWebNavigationRefused(const std::string& uri) {
  FireAddress(kDispIdBeforeNavigate2, uri);
}

void MyEmbedWebBrowser::OnWebLoadFailed(const std::string& uri) {
  FireAddress(kDispIdNavigateError, uri);
}

void MyEmbedWebBrowser::ExecDocHostCommand(uint32_t commandId, const std::string& text) {
  plat::WebValue in, out;
  in.kind = plat::WebValue::kString;
  in.text = plat::Utf8ToWide(text);
  // The group is the one that Exec accepts. Its result and the output value are dropped, so the
  // owner's answer changes nothing here.
  commandTarget_.Exec(&kCgidDocHostCommandHandler, commandId, 0, &in, &out);
}

void MyEmbedWebBrowser::OnWebScriptError(const std::string& message) {
  // The page goes on whatever the owner answers; WebKit shows no dialog of its own.
  ExecDocHostCommand(kOleCmdIdShowScriptError, message);
}

void MyEmbedWebBrowser::OnWebPrintRequested() {
  // Nothing is printed: the program has no printing, and its owner may show what it likes instead.
  ExecDocHostCommand(kOleCmdIdShowPrint, {});
}

// False means that the call was not taken: there is no UI handler, no external object, or the name
// is unknown to it.
bool MyEmbedWebBrowser::OnWebExternalCall(const std::wstring& name, const std::vector<plat::WebValue>& args,
                                          plat::WebValue* result) {
  void* found = nullptr;
  if (QueryHostInterface(kIidDocHostUIHandler, &found) != kWebOk) return false;
  IWebExternalDispatch* external = nullptr;
  if (static_cast<IWebDocHostUIHandler*>(found)->GetExternal(&external) != kWebOk || !external) return false;
  const wchar_t* names[] = {name.c_str()};
  int32_t id = 0;
  external->GetIDsOfNames(names, 1, &id);
  // The id starts at 0 and is still 0 when the name was not found. The reference from GetExternal
  // has to be given back on this path too.
  if (id == 0) {
    external->Release();
    return false;
  }
  // Dispatch parameters are passed last first, so a script call with 1, 2, 3 arrives as 3, 2, 1.
  std::vector<plat::WebValue> lastFirst(args.rbegin(), args.rend());
  WebDispParams params;
  params.rgvarg = lastFirst.empty() ? nullptr : lastFirst.data();
  params.cArgs = static_cast<uint32_t>(lastFirst.size());
  // The owner's handlers may end the container (and with it window.external) inside the call: the host
  // stays until the call is over, and a container that let go of it took its external object along.
  AddRef();
  external->Invoke(id, kDispatchMethod, &params, result);
  if (owner_) external->Release();
  // This may delete the object, so no member may be used after it.
  Release();
  return true;
}

// A missing host or out pointer gives 1 and leaves the output untouched. A web view that could not
// be created still gives 0; the methods test control_ themselves.
int32_t CreateEmbedWebBrowser(plat::HWND host, IEmbedWebBrowser** out) {
  if (!host || !out) return 1;
  *out = new MyEmbedWebBrowser(host);
  return 0;
}

}  // namespace PubQuillon
