#include "ui/input/browser/ShowWebContain.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "ui/input/browser/EmbedWebBrowser.h"

namespace PubQuillon {

CShowWebContain::CShowWebContain(uint32_t hostFlags) : hostFlags_(hostFlags) {}

CShowWebContain::~CShowWebContain() {
  *alive_ = false;
  Destroy();
}

int32_t CShowWebContain::Create(plat::HWND host, const WebRect* rect) {
  if (view_) return 1;
  host_ = host;
  view_ = plat::WebView::Create(this);
  if (!view_) return 0;
  rect_ = rect ? *rect : WebRect{0, 0, 800, 600};
  if (rect_.right - rect_.left <= 0 || rect_.bottom - rect_.top <= 0) rect_ = WebRect{0, 0, 800, 600};
  Resize(rect_);
  std::vector<std::wstring> all;
  for (const auto& [id, name] : names_) all.push_back(name);
  if (!all.empty()) view_->AddExternalNames(all);
  return 1;
}

void CShowWebContain::Destroy() {
  element_ = nullptr;
  view_.reset();
  host_ = nullptr;
}

int32_t CShowWebContain::Resize(const WebRect& rect) {
  if (!view_) return 1;
  rect_ = WebRect{0, 0, rect.right - rect.left, rect.bottom - rect.top};
  view_->Resize(rect_.right, rect_.bottom);
  return 0;
}

int32_t CShowWebContain::Navigate(const wchar_t* url, int32_t postFlag, const uint8_t* post,
                                  uint32_t postLength) {
  if (!view_ || !url) return 0;
  if (postFlag) {
    // Form data would leave for a server: nothing is navigated, with data or without.
    (void)post;
    (void)postLength;
    OnWebNavigationRefused(plat::WideToUtf8(url));
    return 0;
  }
  view_->Navigate(url);
  return 0;
}

int32_t CShowWebContain::InvokeScript(const wchar_t* name, const plat::WebValue* args, int32_t count) {
  if (!view_ || !name) return kWebFail;
  Resize(rect_);
  std::vector<plat::WebValue> inOrder;
  // The caller gives them last argument first; the page takes them first one first.
  for (int32_t i = count - 1; args && i >= 0; --i) inOrder.push_back(args[i]);
  switch (view_->CallFunction(name, inOrder)) {
    case plat::WebView::kDone:
    case plat::WebView::kNoDocument:
      return kWebOk;
    default:
      return kWebFail;
  }
}

int32_t CShowWebContain::GetBodyHtml(void** buffer, uint32_t* length) {
  if (!buffer || !length || !view_) return kWebFalse;
  Resize(rect_);
  std::u16string html;
  if (!view_->GetBodyHtml(&html)) return kWebFalse;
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
  const int32_t id = ++nameCount_;
  names_[id] = name;
  narrowNames_[id] = plat::WideToUtf8(name);
  if (view_) view_->AddExternalNames({name});
  return kWebOk;
}

int32_t CShowWebContain::GetDispIdOfName(const wchar_t* name) const {
  if (!name) return 0;
  for (const auto& [id, known] : names_)
    if (known == name) return id;
  return 0;
}

int32_t CShowWebContain::InvokeExternal(int32_t dispId, uint32_t flags, WebDispParams* params,
                                        plat::WebValue* result) {
  const auto found = narrowNames_.find(dispId);
  if (found == narrowNames_.end()) return kWebFalse;
  if (element_) {
    auto args = Make<EBDWBEventArgs>(kEventBrowserExternalCall, element_, found->second.c_str(), params,
                                     flags, result, rect_.right - rect_.left, rect_.bottom - rect_.top);
    element_->OnHostEvent(args.Get());
  }
  return kWebOk;
}

bool CShowWebContain::GetSnapshotBitmap(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  if (!view_ || rect_.right <= 0 || rect_.bottom <= 0) return false;
  return view_->Snapshot(pixels, width, height);
}

int32_t CShowWebContain::TranslateAccelerator(bool press, uint32_t virtualKey, uint32_t character, bool ctrl,
                                              int32_t* handled) {
  int32_t dummy = 0;
  if (!handled) handled = &dummy;
  *handled = 0;
  if (!view_) return 0;
  const bool swallowed = virtualKey == plat::VK_F1 + 4 ||
                         (ctrl && (virtualKey == 'F' || virtualKey == 'P' || virtualKey == 'A'));
  if (swallowed) {
    *handled = 1;
    return 0;
  }
  view_->Key(press, virtualKey, character, ctrl ? 2u : 0u);
  *handled = 1;
  return 0;
}

void CShowWebContain::FocusDocument() {
  if (view_) view_->Focus();
}

void CShowWebContain::SetZoom(double scale) {
  if (view_) view_->SetZoom(scale);
}

int32_t CShowWebContain::QueryBrowser(uint32_t interfaceId, void** out) {
  if (!out) return kWebFail;
  *out = nullptr;
  if (interfaceId != kWebViewInterface) return kWebFalse;
  *out = view_.get();
  return view_ ? kWebOk : kWebFail;
}

bool CShowWebContain::ForwardFirst(int32_t dispId, WebDispParams* params) {
  if (!element_) return false;
  int32_t handled = 0;
  element_->InvokeExternalEvent(dispId, 0, params, nullptr, this, &handled);
  return handled == 1;
}

void CShowWebContain::OnWebNavigateComplete() {
  const std::shared_ptr<bool> alive = alive_;
  if (ForwardFirst(kDispIdNavigateComplete2, nullptr) || !*alive || !element_) return;
  auto args = Make<EBDWBEventArgs>(kEventBrowserNavigateComplete, element_, nullptr, nullptr, 0, nullptr,
                                   rect_.right - rect_.left, rect_.bottom - rect_.top);
  element_->OnHostEvent(args.Get());
}

void CShowWebContain::OnWebDocumentComplete() {
  const std::shared_ptr<bool> alive = alive_;
  if (ForwardFirst(kDispIdDocumentComplete, nullptr) || !*alive) return;
  Resize(rect_);
  if (!element_) return;
  auto args = Make<EBDWBEventArgs>(kEventBrowserDocumentComplete, element_, nullptr, nullptr, 0, nullptr,
                                   rect_.right - rect_.left, rect_.bottom - rect_.top);
  element_->OnHostEvent(args.Get());
}

void CShowWebContain::OnWebViewChanged() {
  if (!element_) return;
  auto args = Make<EBDWBEventArgs>(kEventBrowserViewChanged, element_, nullptr, nullptr, 0, nullptr, 0, 0);
  element_->OnHostEvent(args.Get());
}

void CShowWebContain::ForwardAddress(int32_t dispId, const std::string& uri) {
  plat::WebValue address;
  address.kind = plat::WebValue::kString;
  address.text = plat::Utf8ToWide(uri);
  WebDispParams params;
  params.rgvarg = &address;
  params.cArgs = 1;
  ForwardFirst(dispId, &params);
}

void CShowWebContain::OnWebNavigationRefused(const std::string& uri) {
  ForwardAddress(kDispIdBeforeNavigate2, uri);
}

void CShowWebContain::OnWebLoadFailed(const std::string& uri) {
  ForwardAddress(kDispIdNavigateError, uri);
}

bool CShowWebContain::OnWebExternalCall(const std::wstring& name, const std::vector<plat::WebValue>& args,
                                        plat::WebValue* result) {
  const int32_t id = GetDispIdOfName(name.c_str());
  if (!id) return false;
  std::vector<plat::WebValue> lastFirst(args.rbegin(), args.rend());
  WebDispParams params;
  params.rgvarg = lastFirst.empty() ? nullptr : lastFirst.data();
  params.cArgs = static_cast<uint32_t>(lastFirst.size());
  return InvokeExternal(id, kDispatchMethod, &params, result) == kWebOk;
}

}  // namespace PubQuillon
