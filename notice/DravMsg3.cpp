// The messaging library: the notice page shown by the framework's web-browser element inside the
// window the program gives it. Pages come only from the program folder's "Notice" folder (served by the
// browser's application scheme); the page talks back through window.external:
//   CloseNotice()          asks to close the notice (code 2)
//   StartProduct(text)     asks to start the notice's product with that argument (code 6)
//   OpenLink(address)      asks to open a link (code 7)
// and the first document loaded reports the page as shown (code 5, 0); a page that cannot be loaded
// reports code 5 with -1.
//
// Built as a module that the program loads by its path; the framework it draws with is the program's
// own, whose symbols the program exports.

#include <string>

#include "notice/MessagingLibrary.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/WebView.h"
#include "ui/input/browser/EmbedWebBrowser.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/Window.h"

using namespace PubQuillon;

namespace {

constexpr const char* kPageMarkup =
    "<EmbedWebBrowser id=\"NoticePage\" Width=\"260\" Height=\"170\" HorizontalAlignment=\"Head\""
    " VerticalAlignment=\"Head\" SupportAutoScale=\"false\"/>";
constexpr const wchar_t* kScheme = L"lumetrix://app/";
constexpr const char* kContentFolder = "/Notice";

std::string ContentRoot() {
  return plat::ProgramFolder() + kContentFolder;
}

// The application-scheme address of a page of the notice folder: a path relative to it, a file address
// inside it, or an application-scheme address. Anything else (a web page, a file elsewhere) is empty.
std::wstring PageAddress(const std::wstring& url) {
  if (url.empty()) return {};
  if (url.rfind(kScheme, 0) == 0) return url;
  const std::wstring fileScheme = L"file://";
  if (url.rfind(fileScheme, 0) == 0) {
    const std::string path = plat::WideToUtf8(url.substr(fileScheme.size()));
    const std::string root = ContentRoot() + "/";
    if (path.rfind(root, 0) != 0) return {};
    return kScheme + plat::Utf8ToWide(path.substr(root.size()));
  }
  const size_t colon = url.find(L':');
  if (colon != std::wstring::npos || url[0] == L'/') return {};
  // The scheme itself keeps the page inside the folder (a ".." or a link out fails to load).
  return kScheme + url;
}

class NoticePage final : public Object, public IEmbedWebBrowserHandler {
 public:
  NoticePage() = default;

  int32_t Open(Window* window, DravNoticeCallback callback) {
    if (!window || !callback || browser_) return -1;
    Ref<Element> content = Adopt(window->GetContent());
    if (!content) return -1;
    plat::SetWebContentRoot(ContentRoot());
    MarkupFileLoader loader;
    Element* made = nullptr;
    if (!loader.LoadElementFile(L"DravMsg3", &made, kPageMarkup) || !made) return -1;
    Ref<Element> element = Adopt(made);
    auto* browser = dynamic_cast<EmbedWebBrowser*>(element.Get());
    if (!browser || !content->InsertChild(-1, browser)) return -1;
    browser_ = browser;
    callback_ = callback;
    browser->SetExternalHandler(this);
    browser->AddHandler(kEventBrowserDocumentComplete, this, &NoticePage::OnEvent);
    browser->AddHandler(kEventBrowserExternalCall, this, &NoticePage::OnEvent);
    if (browser->CreateBrowser(0) != 0) return -1;
    for (const wchar_t* name : {L"CloseNotice", L"StartProduct", L"OpenLink"}) browser->AddExternalName(name);
    return 0;
  }

  int32_t Go(const std::wstring& url) {
    if (!browser_) return -1;
    const std::wstring address = PageAddress(url);
    if (address.empty()) return -1;
    return browser_->Navigate(address.c_str(), 0, nullptr, 0) == 0 ? 0 : -1;
  }

  void Place(const DravRect& rect) {
    if (!browser_) return;
    browser_->SetMargin(DRect{static_cast<double>(rect.left), static_cast<double>(rect.top), 0, 0});
    browser_->SetWidth(rect.right - rect.left);
    browser_->SetHeight(rect.bottom - rect.top);
  }

  void Close() {
    if (!browser_) return;
    Ref<EmbedWebBrowser> browser = browser_;
    browser_ = nullptr;
    browser->RemoveHandler(kEventBrowserDocumentComplete, this, &NoticePage::OnEvent);
    browser->RemoveHandler(kEventBrowserExternalCall, this, &NoticePage::OnEvent);
    browser->SetExternalHandler(nullptr);
    browser->DestroyBrowser();
    if (Element* parent = browser->GetParentElement()) parent->RemoveChild(browser.Get());
  }

  // Navigation refused or failed before the page was shown: the page cannot be shown.
  int32_t OnBrowserEvent(int32_t dispId, uint32_t, WebDispParams*, plat::WebValue*, CShowWebContain*,
                         int32_t* handled) override {
    if (dispId == kDispIdBeforeNavigate2 || dispId == kDispIdNavigateError) Report(kNoticeShown, -1);
    *handled = 0;
    return 0;
  }
  int32_t GetDropTarget(void*, void**) override { return kWebNotImpl; }

 private:
  void Report(int32_t code, intptr_t parameter) {
    if (code == kNoticeShown) {
      if (reported_) return;
      reported_ = true;
    }
    if (callback_) callback_(nullptr, code, parameter);
  }

  static void OnEvent(Object* listener, EventManager*, EventArgs* args) {
    auto* self = static_cast<NoticePage*>(listener);
    auto* e = dynamic_cast<EBDWBEventArgs*>(args);
    if (!e) return;
    if (e->GetEventId() == kEventBrowserDocumentComplete) {
      self->Report(kNoticeShown, 0);
      return;
    }
    const std::string name = e->GetName() ? e->GetName() : "";
    const WebDispParams& p = e->GetParameters();
    // The page's last argument comes first; each request takes one.
    const std::u16string text = p.cArgs >= 1 ? plat::WideToUtf16(p.rgvarg[0].text) : std::u16string();
    if (plat::WebValue* result = e->GetResult()) result->kind = plat::WebValue::kUndefined;
    if (name == "CloseNotice")
      self->Report(kNoticeClose, 0);
    else if (name == "StartProduct")
      self->Report(kNoticeLaunch, reinterpret_cast<intptr_t>(text.c_str()));
    else if (name == "OpenLink")
      self->Report(kNoticeOpenLink, reinterpret_cast<intptr_t>(text.c_str()));
  }

  Ref<EmbedWebBrowser> browser_;
  DravNoticeCallback callback_ = nullptr;
  bool reported_ = false;
};

NoticePage* PageOf(void* ui) {
  return static_cast<NoticePage*>(ui);
}

}  // namespace

extern "C" {

void* PUI_CreatePaymentUI(int32_t, int32_t, const char16_t*) {
  return Make<NoticePage>().Detach();
}

void PUI_ReleasePaymentUI(void* ui) {
  if (!ui) return;
  PageOf(ui)->Close();
  PageOf(ui)->Release();
}

int32_t PUI_OpenUI(void* ui, void* window, int32_t, DravNoticeCallback callback) {
  return ui ? PageOf(ui)->Open(static_cast<Window*>(window), callback) : -1;
}

int32_t PUI_GotoURL(void* ui, const DravUrlTarget* target) {
  if (!ui || !target || target->kind != 1) return -1;
  std::u16string url;
  for (const char16_t* c = target->url; c && *c && url.size() < 4096; ++c) url.push_back(*c);
  return PageOf(ui)->Go(plat::Utf16ToWide(url));
}

void PUI_CloseUI(void* ui) {
  if (ui) PageOf(ui)->Close();
}

void PUI_PlaceUI(void* ui, const DravRect* rect) {
  if (ui && rect) PageOf(ui)->Place(*rect);
}
}
