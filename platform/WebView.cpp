#include "platform/WebView.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "platform/GlContext.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "platform/TextLayout.h"
#include "platform/WebViewModule.h"

namespace plat {
namespace {

std::string g_contentRoot;
int32_t g_timeoutMs = 10000;
bool g_moduleEnabled = true;

// The module, loaded once (and kept: GTK cannot be unloaded); null when it is missing.
const LumetrixWebKitApi* g_api = nullptr;

// Every call into the module may run GTK, which makes GL contexts of its own current.
const LumetrixWebKitApi* Touch(const LumetrixWebKitApi* api) {
  NoteForeignGlContext();
  return api;
}

const LumetrixWebKitApi* Api() {
  static bool tried = false;
  if (tried || !g_moduleEnabled) return g_api;
  tried = true;
  std::vector<std::string> candidates = {ProgramFolder() + "/" + kWebKitModuleName};
#ifdef LUMETRIX_WEBKIT_MODULE
  candidates.push_back(LUMETRIX_WEBKIT_MODULE);
#endif
  for (const std::string& path : candidates) {
    ModuleHandle module = ModuleLoad(path);
    if (!module) continue;
    auto entry = reinterpret_cast<LumetrixWebKitEntryFn>(ModuleSymbol(module, kWebKitModuleEntry));
    const LumetrixWebKitApi* api = entry ? entry() : nullptr;
    if (api && api->size == sizeof(LumetrixWebKitApi)) {
      g_api = api;
      break;
    }
    ModuleUnload(module);
  }
  return g_api;
}

LumetrixWebValue ToModule(const WebValue& v, std::string* storage) {
  LumetrixWebValue out{};
  out.kind = v.kind;
  out.boolean = v.boolean ? 1 : 0;
  out.number = v.number;
  if (v.kind == WebValue::kString) {
    *storage = WideToUtf8(v.text);
    out.text = storage->c_str();
  }
  return out;
}

WebValue FromModule(const LumetrixWebValue& v) {
  WebValue out;
  out.kind = v.kind >= 0 && v.kind <= 4 ? static_cast<WebValue::Kind>(v.kind) : WebValue::kUndefined;
  out.boolean = v.boolean != 0;
  out.number = v.number;
  if (out.kind == WebValue::kString) out.text = Utf8ToWide(v.text ? v.text : "");
  return out;
}

// The plain backend: no page, a "no browser" picture.
class PlainWebView final : public WebView {
 public:
  bool IsLive() const override { return false; }
  bool Navigate(const std::wstring&) override { return false; }
  int32_t CallFunction(const std::wstring&, const std::vector<WebValue>&) override { return kNoDocument; }
  bool GetBodyHtml(std::u16string*) override { return false; }
  void AddExternalNames(const std::vector<std::wstring>&) override {}
  void Resize(int32_t width, int32_t height) override {
    if (width > 0 && height > 0) {
      width_ = width;
      height_ = height;
    }
  }
  void GetSize(int32_t* width, int32_t* height) const override {
    *width = width_;
    *height = height_;
  }
  bool Snapshot(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) override {
    pixels->assign(static_cast<size_t>(width_) * height_, 0);
    DrawNoBrowser(pixels->data(), width_, height_);
    *width = width_;
    *height = height_;
    return true;
  }
  void SetZoom(double) override {}
  void Focus() override {}
  void Pointer(int32_t, double, double, int32_t, double, uint32_t) override {}
  void Key(bool, uint32_t, uint32_t, uint32_t) override {}

 private:
  int32_t width_ = 800, height_ = 600;
};

// The module's view. An owner's handler may end the view from inside any call that waits for WebKit or
// delivers a notice: after such a call nothing here touches the object again (the module keeps its own
// side until the call returns).
class ModuleWebView final : public WebView {
 public:
  ModuleWebView(const LumetrixWebKitApi* api, WebViewClient* client) : api_(api), client_(client) {}
  ~ModuleWebView() override {
    if (view_) Touch(api_)->destroy(view_);
  }
  bool Open() {
    LumetrixWebHost host{};
    host.user = this;
    host.notify = &Notify;
    host.external = &External;
    const std::string root = GetWebContentRoot();
    view_ = Touch(api_)->create(&host, root.c_str(), kWebScheme);
    return view_ != nullptr;
  }

  bool IsLive() const override { return true; }
  bool Navigate(const std::wstring& url) override {
    return Touch(api_)->navigate(view_, WideToUtf8(url).c_str()) == 0;
  }
  int32_t CallFunction(const std::wstring& name, const std::vector<WebValue>& args) override {
    std::vector<std::string> storage(args.size());
    std::vector<LumetrixWebValue> values;
    for (size_t i = 0; i < args.size(); ++i) values.push_back(ToModule(args[i], &storage[i]));
    return Touch(api_)->call_function(view_, WideToUtf8(name).c_str(), values.data(),
                                      static_cast<int32_t>(values.size()), g_timeoutMs);
  }
  bool GetBodyHtml(std::u16string* out) override {
    const LumetrixWebKitApi* api = api_;
    char* html = nullptr;
    if (api->body_html(view_, &html, g_timeoutMs) != 0 || !html) return false;
    const std::wstring wide = Utf8ToWide(html);
    api->free_block(html);
    out->clear();
    for (wchar_t c : wide) {
      const auto u = static_cast<uint32_t>(c);
      if (u >= 0x10000) {
        out->push_back(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
        out->push_back(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
      } else {
        out->push_back(static_cast<char16_t>(u));
      }
    }
    return true;
  }
  void AddExternalNames(const std::vector<std::wstring>& names) override {
    std::vector<std::string> utf8;
    for (const std::wstring& n : names) utf8.push_back(WideToUtf8(n));
    std::vector<const char*> list;
    for (const std::string& n : utf8) list.push_back(n.c_str());
    Touch(api_)->set_external_names(view_, list.data(), static_cast<int32_t>(list.size()));
  }
  void Resize(int32_t width, int32_t height) override {
    if (width <= 0 || height <= 0) return;
    width_ = width;
    height_ = height;
    Touch(api_)->resize(view_, width, height);
  }
  void GetSize(int32_t* width, int32_t* height) const override {
    *width = width_;
    *height = height_;
  }
  bool Snapshot(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) override {
    const LumetrixWebKitApi* api = api_;
    uint8_t* block = nullptr;
    int32_t w = 0, h = 0;
    if (api->snapshot(view_, &block, &w, &h, g_timeoutMs) != 0 || !block) return false;
    pixels->resize(static_cast<size_t>(w) * h);
    std::copy_n(reinterpret_cast<const uint32_t*>(block), pixels->size(), pixels->data());
    api->free_block(block);
    *width = w;
    *height = h;
    return true;
  }
  void SetZoom(double scale) override { Touch(api_)->set_zoom(view_, scale); }
  void SetHostUI(const std::string& css, bool loadImages) override {
    Touch(api_)->set_host_ui(view_, css.c_str(), loadImages ? 1 : 0);
  }
  void Focus() override { Touch(api_)->focus(view_); }
  void Pointer(int32_t kind, double x, double y, int32_t button, double delta, uint32_t modifiers) override {
    Touch(api_)->pointer(view_, kind, x, y, button, delta, modifiers);
  }
  void Key(bool press, uint32_t virtualKey, uint32_t character, uint32_t modifiers) override {
    Touch(api_)->key(view_, press ? 1 : 0, virtualKey, character, modifiers);
  }

 private:
  static void Notify(void* user, int32_t what, const char* uri) {
    WebViewClient* client = static_cast<ModuleWebView*>(user)->client_;
    const std::string address = uri ? uri : "";
    switch (what) {
      case 1:
        client->OnWebNavigateComplete();
        break;
      case 2:
        client->OnWebDocumentComplete();
        break;
      case 3:
        client->OnWebViewChanged();
        break;
      case 4:
        client->OnWebNavigationRefused(address);
        break;
      case 5:
        client->OnWebLoadFailed(address);
        break;
      case 6:
        client->OnWebScriptError(address);
        break;
      case 7:
        client->OnWebPrintRequested();
        break;
      default:
        break;
    }
  }
  static int32_t External(void* user, const char* name, const LumetrixWebValue* args, int32_t count,
                          LumetrixWebValue* result) {
    WebViewClient* client = static_cast<ModuleWebView*>(user)->client_;
    std::vector<WebValue> values;
    for (int32_t i = 0; i < count; ++i) values.push_back(FromModule(args[i]));
    WebValue answer;
    if (!client->OnWebExternalCall(Utf8ToWide(name ? name : ""), values, &answer)) return 0;
    // Kept until the next answer (the module copies it first); not in the view, which may be gone.
    static std::string s_answerText;
    *result = ToModule(answer, &s_answerText);
    return 1;
  }

  const LumetrixWebKitApi* api_;
  WebViewClient* client_;
  void* view_ = nullptr;
  int32_t width_ = 800, height_ = 600;
};

}  // namespace

std::unique_ptr<WebView> WebView::Create(WebViewClient* client) {
  if (const LumetrixWebKitApi* api = g_moduleEnabled ? Api() : nullptr; api && client) {
    auto view = std::make_unique<ModuleWebView>(api, client);
    if (view->Open()) return view;
  }
  return std::make_unique<PlainWebView>();
}

bool PumpWebViews(int32_t waitMs) {
  if (!g_api) return false;
  Touch(g_api)->pump(waitMs);
  return true;
}

void SetWebContentRoot(const std::string& folder) {
  g_contentRoot = folder;
}

std::string GetWebContentRoot() {
  return g_contentRoot.empty() ? ProgramFolder() : g_contentRoot;
}

void SetWebCallTimeout(int32_t milliseconds) {
  g_timeoutMs = std::max(1, milliseconds);
}

void SetWebViewModuleEnabled(bool enabled) {
  g_moduleEnabled = enabled;
}

void DrawNoBrowser(uint32_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0) return;
  constexpr uint32_t kGround = 0xFFEDEDED, kInk = 0xFF5A5A5A;
  std::fill(pixels, pixels + static_cast<size_t>(width) * height, kGround);
  TextFont font;
  font.family = "Arial";
  font.cellHeight = std::clamp(height / 8.0, 10.0, 24.0);
  TextFormat format;
  format.alignment = 2;
  std::vector<uint8_t> mask(static_cast<size_t>(width) * height, 0);
  const double boxTop = (height - font.cellHeight) / 2;
  if (!DrawTextCoverage(L"no browser", font, format, 0, boxTop, width, font.cellHeight, width, height,
                        mask.data(), width))
    return;
  for (size_t i = 0; i < mask.size(); ++i) {
    const uint32_t a = mask[i];
    if (!a) continue;
    uint32_t out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t g = (kGround >> shift) & 0xFF, k = (kInk >> shift) & 0xFF;
      out |= ((g * (255 - a) + k * a + 127) / 255) << shift;
    }
    pixels[i] = out;
  }
}

}  // namespace plat
