// The web-browser element over WebKit in a real SDL window (Xvfb), on both rendering devices: the shipped
// page loads from the application scheme, a click forwarded to the page makes one window.external round
// trip whose answer the page shows, an uncaught script error and window.print() reach the application's
// command handler, the host-UI flags keep text outside the page's fields from selection, a script call
// recolours it, and the snapshot the element draws shows
// both on each device. Remote pages, files, form posts, addresses outside the content folder and
// unregistered window.external names are all refused. Skips without a display or without the WebKit module.

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "platform/WebView.h"
#include "ui/display/ImageDsp.h"
#include "ui/input/browser/EmbedWebBrowser.h"
#include "ui/input/tests/DeviceScreen.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 200;

// The owner's side of one page: the events it saw, the browser events its handler was offered first,
// and the page's body text after each step.
struct PageRun : Object, IEmbedWebBrowserHandler, IEmbedWebBrowserCommandHandler {
  int documents = 0, externalCalls = 0;
  std::string externalName;
  uint32_t externalArgs = 0;
  std::wstring firstArgument, secondArgument;
  std::vector<std::wstring> refused;  // addresses the container refused to navigate to
  std::vector<std::wstring> failed;   // allowed addresses that did not load
  bool live = false;
  std::string afterSave, afterTyping, afterRefusals, afterProbe;
  int32_t missingCall = 0, colourCall = 0, pairCall = -1;
  std::string afterPair, afterStyle;
  EmbedWebBrowser* page = nullptr;
  bool closed = false, closedCleanly = false;

  int32_t OnBrowserEvent(int32_t dispId, uint32_t, WebDispParams* params, plat::WebValue*, CShowWebContain*,
                         int32_t* handled) override {
    if (dispId == kDispIdBeforeNavigate2 && params && params->cArgs == 1)
      refused.push_back(params->rgvarg[0].text);
    if (dispId == kDispIdNavigateError && params && params->cArgs == 1)
      failed.push_back(params->rgvarg[0].text);
    *handled = 0;
    return 0;
  }
  int32_t GetDropTarget(void*, void**) override { return kWebNotImpl; }
  std::vector<uint32_t> commands;
  std::wstring scriptError;
  int32_t Exec(uint32_t commandId, uint32_t, const plat::WebValue* in, plat::WebValue*) override {
    commands.push_back(commandId);
    if (commandId == kOleCmdIdShowScriptError && in) scriptError = in->text;
    return kWebOk;
  }

  static void OnEvent(Object* listener, EventManager*, EventArgs* args) {
    auto* run = static_cast<PageRun*>(listener);
    auto* e = dynamic_cast<EBDWBEventArgs*>(args);
    if (!e) return;
    if (e->GetEventId() == kEventBrowserDocumentComplete) ++run->documents;
    if (e->GetEventId() != kEventBrowserExternalCall) return;
    if (e->GetName() && std::string(e->GetName()) == "Close") {
      // The owner ends the browser from inside the page's call.
      if (run->page) run->page->DestroyBrowser();
      run->closed = true;
      return;
    }
    ++run->externalCalls;
    run->externalName = e->GetName() ? e->GetName() : "";
    const WebDispParams& p = e->GetParameters();
    run->externalArgs = p.cArgs;
    if (p.cArgs == 2) {  // last argument first
      run->secondArgument = p.rgvarg[0].text;
      run->firstArgument = std::to_wstring(static_cast<int>(p.rgvarg[1].number));
    }
    if (plat::WebValue* result = e->GetResult()) {
      result->kind = plat::WebValue::kString;
      result->text = L"saved " + run->firstArgument + L" and " + run->secondArgument;
    }
  }
};
PageRun* g_run = nullptr;

// Runs the window's frames and WebKit's work until `done` or a minute has passed (a loaded machine
// starts WebKit's processes slowly).
template <class Done>
bool WaitFor(Application* app, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    plat::PumpWebViews(20);
    DrawFrames(app, 1);
  }
  return true;
}

std::string Body(EmbedWebBrowser* page) {
  void* buffer = nullptr;
  uint32_t length = 0;
  std::string text;
  if (page->GetBodyHtml(&buffer, &length) == 0 && buffer) {
    const auto* units = static_cast<const char16_t*>(buffer);
    for (uint32_t i = 0; i < length / 2; ++i)
      text.push_back(units[i] < 0x80 ? static_cast<char>(units[i]) : '?');
  }
  std::free(buffer);
  return text;
}

void Mouse(Window* w, uint32_t message, int32_t x, int32_t y) {
  Window::FrameworkWindowProc(w->GetHwnd(), message, message == plat::WM_LBUTTONDOWN ? plat::MK_LBUTTON : 0,
                              static_cast<int64_t>((y << 16) | (x & 0xFFFF)));
}

// A key by its code (with no character) or a character (with its key's down and up around it; keys
// other than letters, digits and space stand in as one punctuation key).
void Key(Window* w, uint32_t vk, wchar_t c) {
  uint32_t code = vk;
  if (!code) code = c >= L'a' && c <= L'z' ? c - 0x20 : (c >= L'0' && c <= L'9') || c == L' ' ? c : 0xBA;
  Window::FrameworkWindowProc(w->GetHwnd(), plat::WM_KEYDOWN, code, 1);
  if (c) Window::FrameworkWindowProc(w->GetHwnd(), plat::WM_CHAR, static_cast<uint64_t>(c), 1);
  Window::FrameworkWindowProc(w->GetHwnd(), plat::WM_KEYUP, code, 1);
}

void DrivePage(Element* root) {
  PageRun& run = *g_run;
  auto* page = dynamic_cast<EmbedWebBrowser*>(FindNamed(root, "page"));
  Application* app = GetApplication();
  Window* w = page ? page->GetWindow() : nullptr;
  if (!page || !app || !w) return;
  run.page = page;
  page->SetExternalHandler(&run);
  page->AddHandler(kEventBrowserDocumentComplete, &run, &PageRun::OnEvent);
  page->AddHandler(kEventBrowserExternalCall, &run, &PageRun::OnEvent);
  // A dialog's page: no text selection outside its fields, no scroll bars.
  if (page->CreateBrowser(kDocHostUIFlagDialog | kDocHostUIFlagScrollNo) != 0) return;
  run.live = page->GetContainer()->GetView()->IsLive();
  if (!run.live) return;
  page->AddExternalName(L"Save");
  page->Navigate(L"lumetrix://app/browser.html", 0, nullptr, 0);
  if (!WaitFor(app, [&] { return run.documents >= 1; })) return;
  DrawFrames(app);
  // The page's Save button at (70, 100) of the page, the page at (10, 10) of the window.
  Mouse(w, plat::WM_MOUSEMOVE, 80, 110);
  Mouse(w, plat::WM_LBUTTONDOWN, 80, 110);
  Mouse(w, plat::WM_LBUTTONUP, 80, 110);
  WaitFor(app, [&] { return Body(page).find("saved 1 and two") != std::string::npos; });
  run.afterSave = Body(page);
  // Keys typed after a click into the page's field reach it (F5 is kept from the page).
  Mouse(w, plat::WM_LBUTTONDOWN, 60, 147);
  Mouse(w, plat::WM_LBUTTONUP, 60, 147);
  WaitFor(app, [&] { return Body(page).find(">focused<") != std::string::npos; });
  Key(w, plat::VK_F1 + 4, 0);
  for (wchar_t c : std::wstring(L"ok 7")) Key(w, 0, c);
  Key(w, plat::VK_BACK, 0);
  Key(w, 0, L'!');
  // The page takes keys one after the other: only the last state is unique to the whole sequence.
  WaitFor(app, [&] { return Body(page).find("typed:ok !<") != std::string::npos; });
  run.afterTyping = Body(page);
  page->CallScript(L"blurField", nullptr, 0);  // no caret blinking in the pictures
  // Script arguments are given last one first.
  plat::WebValue pair[2];
  pair[0].kind = pair[1].kind = plat::WebValue::kString;
  pair[0].text = L"second";
  pair[1].text = L"first";
  run.pairCall = page->CallScript(L"pair", pair, 2);
  run.afterPair = Body(page);
  // Nothing leaves the program's own content: a remote page, a file, a form post, a post from code.
  page->Navigate(L"https://example.com/", 0, nullptr, 0);
  page->Navigate(L"file:///etc/passwd", 0, nullptr, 0);
  const char kForm[] = "k=v";
  page->Navigate(L"lumetrix://app/browser.html", 1, reinterpret_cast<const uint8_t*>(kForm), 3);
  page->CallScript(L"goRemote", nullptr, 0);
  WaitFor(app, [&] { return run.refused.size() >= 4; });
  // The scheme serves the content folder's files only.
  page->Navigate(L"lumetrix://app/..%2F..%2F..%2Fetc%2Fpasswd", 0, nullptr, 0);
  WaitFor(app, [&] { return run.failed.size() >= 1; });
  page->Navigate(L"lumetrix://app/missing.html", 0, nullptr, 0);
  WaitFor(app, [&] { return run.failed.size() >= 2; });
  // The page's own form post stops at its content policy, before it becomes a navigation.
  page->CallScript(L"postForm", nullptr, 0);
  DrawFrames(app);
  run.afterRefusals = Body(page);
  page->CallScript(L"probeExternal", nullptr, 0);
  WaitFor(app, [&] { return Body(page).find("property:") != std::string::npos; });
  run.afterProbe = Body(page);
  page->CallScript(L"styleProbe", nullptr, 0);
  run.afterStyle = Body(page);
  page->CallScript(L"failLater", nullptr, 0);
  page->CallScript(L"askPrint", nullptr, 0);
  WaitFor(app, [&] { return run.commands.size() >= 2; });
  run.missingCall = page->CallScript(L"noSuchFunction", nullptr, 0);
  plat::WebValue colour;
  colour.kind = plat::WebValue::kString;
  colour.text = L"#2e8b57";
  run.colourCall = page->CallScript(L"setColour", &colour, 1);
  // The recoloured page reaches the element's snapshot after its view-change notice.
  WaitFor(app, [&] {
    ImagePri* shot = page->GetSnapshot();
    if (!shot) return false;
    const PackedBitmapHeader* header = shot->GetBitmap();
    const DibDescriptor dib = PackedBitmapDib(header);
    // Row 20 from the top of a bottom-up bitmap, pixel 50: blue, green, red.
    const uint8_t* p = dib.pixels + static_cast<size_t>(dib.height - 1 - 20) * dib.stride + 50 * 3;
    return p[0] == 0x57 && p[1] == 0x8b && p[2] == 0x2e;
  });
  // The page asks to be closed, and the owner destroys the browser inside that call.
  page->AddExternalName(L"Close");
  page->CallScript(L"closeFromPage", nullptr, 0);
  WaitFor(app, [&] { return run.closed; });
  run.closedCleanly = run.closed && !page->GetContainer() && !page->GetWindowHandle() && page->GetSnapshot();
  DrawFrames(app);
}

void CheckRun(const PageRun& run) {
  EXPECT_EQ(run.documents, 1);  // nothing refused was loaded
  EXPECT_EQ(run.externalCalls, 1);
  EXPECT_EQ(run.externalName, "Save");
  EXPECT_EQ(run.externalArgs, 2u);
  EXPECT_NE(run.afterSave.find("saved 1 and two"), std::string::npos) << run.afterSave;
  EXPECT_NE(run.afterTyping.find("typed:ok !</div>"), std::string::npos) << run.afterTyping;
  EXPECT_EQ(run.refused,
            std::vector<std::wstring>({L"https://example.com/", L"file:///etc/passwd",
                                       L"lumetrix://app/browser.html", L"http://example.invalid/"}));
  EXPECT_EQ(run.failed, std::vector<std::wstring>(
                            {L"lumetrix://app/..%2F..%2F..%2Fetc%2Fpasswd", L"lumetrix://app/missing.html"}));
  EXPECT_NE(run.afterRefusals.find("saved 1 and two"), std::string::npos) << "the page was replaced";
  EXPECT_NE(run.afterProbe.find("unknown:TypeError direct:refused property:true"), std::string::npos)
      << run.afterProbe;
  EXPECT_EQ(run.commands, std::vector<uint32_t>({kOleCmdIdShowScriptError, kOleCmdIdShowPrint}));
  EXPECT_NE(run.scriptError.find(L"page fault 7"), std::wstring::npos) << plat::WideToUtf8(run.scriptError);
  EXPECT_NE(run.afterStyle.find("data-select=\"none\""), std::string::npos) << run.afterStyle;
  EXPECT_EQ(run.pairCall, kWebOk);
  EXPECT_NE(run.afterPair.find("pair:first|second"), std::string::npos) << run.afterPair;
  EXPECT_EQ(run.missingCall, kWebFail);
  EXPECT_EQ(run.colourCall, kWebOk);
  EXPECT_TRUE(run.closedCleanly);
}

TEST(BrowserDeviceTest, ShippedPageRoundTripsAndRefusesEverythingElseOnBothDevices) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  InitMarkupFramework();
  plat::SetWebContentRoot(TestDataPath(""));
  Owned<PageRun> softwareRun = Own<PageRun>(), glRun = Own<PageRun>();
  bool hardware = false;
  g_run = softwareRun.Get();
  const std::vector<uint8_t> software =
      DrawScreenOn(&MakeSoftwareDevice, &hardware, "browser.xml", kWidth, kHeight, &DrivePage);
  g_run = glRun.Get();
  const std::vector<uint8_t> gl =
      DrawScreenOn(&MakeSharedHardwareDevice, &hardware, "browser.xml", kWidth, kHeight, &DrivePage);
  g_run = nullptr;
  plat::SetWindowSystem(nullptr);
  if (!softwareRun->live) GTEST_SKIP() << "no WebKit module";
  CheckRun(*softwareRun.Get());
  ASSERT_EQ(software.size(), size_t{kWidth} * kHeight * 4);
  // The recoloured band and the page's ground, inside the element at (10, 10).
  EXPECT_EQ(PixelAt(software, kWidth, 60, 30) & 0xFFFFFFu, 0x2E8B57u);
  EXPECT_EQ(PixelAt(software, kWidth, 250, 170) & 0xFFFFFFu, 0xF4F0E8u);
  EXPECT_EQ(PixelAt(software, kWidth, 5, 5) & 0xFFFFFFu, 0x2A2E35u);  // the panel around it
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    std::vector<uint8_t> both(software);
    if (gl.size() == software.size()) both.insert(both.end(), gl.begin(), gl.end());
    plat::WritePng(std::string(out) + "/ui-browser-contact-sheet.png", kWidth,
                   static_cast<int32_t>(both.size() / (size_t{kWidth} * 4)), both.data(), kWidth * 4);
  }
  if (!hardware) GTEST_SKIP() << "no GL ES device";
  CheckRun(*glRun.Get());
  ASSERT_EQ(gl.size(), software.size());
  EXPECT_LE(MaxChannelDifference(gl, software), 2);
}

}  // namespace
}  // namespace uiwin
