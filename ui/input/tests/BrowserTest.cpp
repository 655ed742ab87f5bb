// The web-browser element without WebKit (the plain web view): what needs a window, the container's
// external names, a scaled element's window and zoom, the child window's close, the snapshot's layout,
// and the click, double-click and drag events of snapshot mode driven by scripted input and a manual
// clock.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WebView.h"
#include "ui/display/ImageDsp.h"
#include "ui/input/browser/EmbedWebBrowser.h"
#include "ui/markup/tests/MarkupFixture.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

// Listener that keeps the element's events in order with their two values, so a test can compare
// the whole sequence and not just the last event.
struct Seen : Object {
  struct Event {
    EventId id;
    double v1, v2;
  };
  std::vector<Event> events;
  static void Record(Object* listener, EventManager*, EventArgs* args) {
    // Arguments of another type are ignored, so the listener can be attached to any event.
    auto* e = dynamic_cast<EBDWBEventArgs*>(args);
    if (e) static_cast<Seen*>(listener)->events.push_back({e->GetEventId(), e->GetValue1(), e->GetValue2()});
  }
  // Arrangement events come with layout passes and would clutter the click and command sequences,
  // so they are left out unless a test asks for them.
  std::vector<EventId> Ids(bool withArranged = false) const {
    std::vector<EventId> out;
    for (const Event& e : events)
      if (withArranged || e.id != kEventBrowserArranged) out.push_back(e.id);
    return out;
  }
};

// Runs the element on the software device with the web view module switched off, so that the plain
// view is made whether or not WebKit is installed.
class BrowserTest : public OnSoftwareDevice<MarkupTest> {
 protected:
  void SetUp() override {
    // The switch outlives a single test. It is turned off before the base sets anything up and
    // turned on again only after the base has torn everything down, so no view is made or
    // destroyed under the other setting.
    plat::SetWebViewModuleEnabled(false);
    OnSoftwareDevice<MarkupTest>::SetUp();
  }
  void TearDown() override {
    OnSoftwareDevice<MarkupTest>::TearDown();
    plat::SetWebViewModuleEnabled(true);
  }
  // A 101 x 80 browser at (20, 30) of a 200 x 150 window.
  void Open() {
    // A failed assertion in this helper ends the helper, not the test that called it, so the test
    // goes on with whatever page holds at that point.
    Element* raw = nullptr;
    MarkupFileLoader loader;
    ASSERT_EQ(loader.LoadElementFile(L"/tmp/browser.xml", &raw,
                                     R"(<ContentPresenter id="root" BkColor="#FF202020">
                                          <EmbedWebBrowser id="page" Width="101" Height="80" Margin="20,30,0,0"
                                                           HorizontalAlignment="Head" VerticalAlignment="Head"
                                                           SupportAutoScale="TRUE"/>
                                        </ContentPresenter>)"),
              1)
        << loader.GetError();
    window = NewWindow(200, 150);
    window->SetContent(raw, 1);
    root = raw;
    // The window has the content now, so the loader's reference is given back; root and page are
    // plain pointers that rely on the window from here on.
    raw->Release();
    page = dynamic_cast<EmbedWebBrowser*>(Named(root, "page"));
    ASSERT_NE(page, nullptr);
    // Attached before the first Settle, so that events from the first layout would be recorded as
    // well.
    for (EventId id : {kEventBrowserArranged, kEventBrowserClick, kEventBrowserDoubleClick, kEventBrowserDrag,
                       kEventBrowserClose, kEventBrowserExternalCall})
      page->AddHandler(id, seen.Get(), &Seen::Record);
    Settle();
  }
  // The pointer is moved to the point first, so the button goes down over whatever lies there.
  void Press(double x, double y) {
    MoveTo(x, y);
    screen.PressButton(0);
    screen.PumpEvents();
  }
  // A release at another point than the press therefore delivers a move with the button still
  // down.
  void Release(double x, double y) {
    MoveTo(x, y);
    screen.ReleaseButton(0);
    screen.PumpEvents();
  }

  // Members are destroyed after TearDown has run, so the listener is still there while the base
  // takes the scene apart.
  Owned<Seen> seen = Own<Seen>();
  Window* window = nullptr;
  Element* root = nullptr;
  EmbedWebBrowser* page = nullptr;
};

// The element here never joins a window, which is the precondition every operation below is
// missing.
TEST_F(BrowserTest, WithoutWindowOrContainerEveryOperationFailsAndMakesNothing) {
  Owned<EmbedWebBrowser> loose = Own<EmbedWebBrowser>();
  // The element's own operations answer 0 for success and 1 for failure, the reverse of a truth
  // value; the interface-style calls further down answer with the kWeb codes.
  EXPECT_EQ(loose->CreateBrowser(0), 1);
  EXPECT_EQ(loose->GetWindowHandle(), nullptr);
  EXPECT_EQ(loose->GetContainer(), nullptr);
  EXPECT_EQ(loose->Navigate(L"lumetrix://app/browser.html", 0, nullptr, 0), 1);
  EXPECT_EQ(loose->CallScript(L"f", nullptr, 0), 1);
  EXPECT_EQ(loose->AddExternalName(L"Save"), 1);
  EXPECT_EQ(loose->ResizeBrowser({0, 0, 10, 10}), 1);
  void* out = nullptr;
  EXPECT_EQ(loose->QueryBrowserInterface(kWebViewInterface, &out), kWebFail);
  uint32_t length = 0;
  EXPECT_EQ(loose->GetBodyHtml(&out, &length), 1);
  EXPECT_EQ(loose->TakeSnapshot(), nullptr);
  // The static entry points receive the element as their context argument. With no handler set, a
  // command is reported as unsupported and a drop target as not implemented.
  EXPECT_EQ(EmbedWebBrowser::ExecCommand(loose.Get(), 1, 0, nullptr, nullptr), kWebCommandNotSupported);
  EXPECT_EQ(EmbedWebBrowser::GetDropTarget(loose.Get(), nullptr, &out), kWebNotImpl);
}

TEST_F(BrowserTest, PlainViewShowsNoBrowserAndKeepsTheWindowOverTheElement) {
  Open();
  EXPECT_TRUE(page->GetSupportAutoScale());
  ASSERT_EQ(page->CreateBrowser(0), 0);
  EXPECT_EQ(page->CreateBrowser(0), 0);  // a second request keeps the container
  ASSERT_NE(page->GetContainer(), nullptr);
  EXPECT_FALSE(page->GetContainer()->GetView()->IsLive());
  EXPECT_EQ(plat::GetClassNameW(page->GetWindowHandle()), L"EmbedWebBrowserwnd");
  // Open settled the layout before there was a browser, so another arrange is requested before the
  // child window's place is checked.
  page->InvalidateArrange();
  Settle();
  EXPECT_TRUE(page->IsBrowserWindowShown());
  // The right and bottom edges are exclusive: 20 + 101 is 121 and 30 + 80 is 110.
  const WebRect r = page->GetWindowRect();
  EXPECT_EQ(std::vector<int32_t>({r.left, r.top, r.right, r.bottom}),
            std::vector<int32_t>({20, 30, 121, 110}));
  // The snapshot is a bottom-up 24-bit bitmap of the element's pixels; 101 pixels make rows of 304 bytes.
  ASSERT_NE(page->GetSnapshot(), nullptr);
  const PackedBitmapHeader* bitmap = page->GetSnapshot()->GetBitmap();
  EXPECT_EQ(bitmap->width, 101);
  EXPECT_EQ(bitmap->height, 80);
  EXPECT_EQ(bitmap->bitCount, 24);
  // 101 pixels of 3 bytes take 303 bytes, and bitmap rows are padded to a multiple of 4.
  EXPECT_EQ(bitmap->sizeImage, 304u * 80u);
  DrawFrames(app);
  const std::vector<uint8_t> px = Capture(window);
  // The plain ground, and the dark ink of "no browser" across the middle row.
  EXPECT_EQ(PixelAt(px, 200, 25, 35) & 0xFFFFFFu, 0xEDEDEDu);
  // Row 70 is halfway between 30 and 110. The ground's blue of 0xED is well above 0xA0, so only
  // dark pixels count, and asking for just a few keeps the check independent of the exact glyph
  // shapes.
  int ink = 0;
  for (int32_t x = 20; x < 121; ++x) ink += (PixelAt(px, 200, x, 70) & 0xFFu) < 0xA0 ? 1 : 0;
  EXPECT_GT(ink, 3);
  // Navigating the plain view loads nothing, and still reports the arrangement.
  seen->events.clear();
  EXPECT_EQ(page->Navigate(L"lumetrix://app/browser.html", 0, nullptr, 0), 0);
  EXPECT_EQ(seen->Ids(true), std::vector<EventId>({kEventBrowserArranged}));
  EXPECT_EQ(page->CallScript(L"save", nullptr, 0), 0);  // no document: nothing to call
  page->DestroyBrowser();
  EXPECT_EQ(page->GetContainer(), nullptr);
  EXPECT_EQ(page->GetWindowHandle(), nullptr);
}

TEST_F(BrowserTest, ScaledElementScalesItsWindowSnapshotAndZoom) {
  Open();
  ASSERT_EQ(page->CreateBrowser(0), 0);
  Settle();
  EXPECT_EQ(page->GetZoomScale(), 1.0);
  QulMatrix scale;
  // Entries 0 and 4 are the horizontal and vertical factors on the matrix diagonal.
  scale.m[0] = scale.m[4] = 1.5;
  auto* transform = new MatrixTransform(scale);
  page->SetRenderTransform(transform);
  // The element has the transform now, so the reference from new is given back.
  transform->Release();
  Settle();
  EXPECT_EQ(page->GetZoomScale(), 1.5);
  const WebRect r = page->GetWindowRect();
  EXPECT_EQ(r.right - r.left, 151);  // 101 x 1.5, truncated
  // 80 x 1.5 is exactly 120, so truncation shows only in the width.
  EXPECT_EQ(r.bottom - r.top, 120);
  ASSERT_NE(page->GetSnapshot(), nullptr);
  // The snapshot follows the scaled window and not the layout width of 101.
  EXPECT_EQ(page->GetSnapshot()->GetBitmap()->width, 151);
}

TEST_F(BrowserTest, ExternalNamesTakeIdsInOrderAndUnknownOnesRaiseNothing) {
  Open();
  ASSERT_EQ(page->CreateBrowser(0), 0);
  CShowWebContain* c = page->GetContainer();
  EXPECT_EQ(page->AddExternalName(L"Save"), kWebOk);
  // A repeated name is answered with kWebFalse and uses up no id, which is why Load gets 2 below
  // and not 3.
  EXPECT_EQ(page->AddExternalName(L"Save"), kWebFalse);
  EXPECT_EQ(page->AddExternalName(L"Load"), kWebOk);
  EXPECT_EQ(page->AddExternalName(nullptr), kWebFail);
  EXPECT_EQ(c->GetDispIdOfName(L"Save"), 1);
  EXPECT_EQ(c->GetDispIdOfName(L"Load"), 2);
  EXPECT_EQ(c->GetDispIdOfName(L"save"), 0);  // case matters
  // Invocation parameters are stored last argument first, so this array stands for the call (1,
  // 2).
  plat::WebValue args[2];
  args[0].kind = plat::WebValue::kNumber;
  args[0].number = 2;
  args[1].kind = plat::WebValue::kNumber;
  args[1].number = 1;
  WebDispParams params{args, nullptr, 2, 0};
  plat::WebValue result;
  // Ids 1 and 2 are taken, so 3 is the first one without a name.
  EXPECT_EQ(c->InvokeExternal(3, kDispatchMethod, &params, &result), kWebFalse);
  EXPECT_TRUE(seen->Ids().empty());
  // A page's call of an unregistered name fails; a registered one raises the event with its name.
  auto* view = dynamic_cast<plat::WebViewClient*>(c->GetBrowser());
  ASSERT_NE(view, nullptr);
  // This is the route a page's call takes, by name instead of id. The false answer tells the view
  // that the name is unknown.
  EXPECT_FALSE(view->OnWebExternalCall(L"Delete", {}, &result));
  EXPECT_TRUE(seen->Ids().empty());
  // At this entry the arguments are given in the page's own order, hence the swapped elements.
  EXPECT_TRUE(view->OnWebExternalCall(L"Save", {args[1], args[0]}, &result));
  EXPECT_EQ(seen->Ids(), std::vector<EventId>({kEventBrowserExternalCall}));
}

// The application's side of the element: browser events offered first, doc-host commands.
struct Handler : Object, IEmbedWebBrowserHandler, IEmbedWebBrowserCommandHandler {
  std::vector<int32_t> offered;
  int32_t handledId = 0;  // the event this handler keeps from the container
  std::vector<std::pair<uint32_t, std::wstring>> commands;
  int32_t OnBrowserEvent(int32_t dispId, uint32_t, WebDispParams*, plat::WebValue*, CShowWebContain*,
                         int32_t* handled) override {
    // Recorded before the decision, so an event that the handler keeps for itself shows up here
    // too.
    offered.push_back(dispId);
    *handled = dispId == handledId ? 1 : 0;
    return 0;
  }
  int32_t GetDropTarget(void*, void** out) override {
    *out = this;
    // The handler hands out its own address, so a test can see that the call arrived here and that
    // the output came back unchanged.
    return kWebOk;
  }
  int32_t Exec(uint32_t commandId, uint32_t, const plat::WebValue* in, plat::WebValue*) override {
    // A command without input is stored with empty text, which is what the print request is
    // compared with.
    commands.emplace_back(commandId, in ? in->text : L"");
    return kWebOk;
  }
};

TEST_F(BrowserTest, HostEventsCommandsUIHandlerAndSinksTakeTheirRoutes) {
  Open();
  for (EventId id : {kEventBrowserDocumentComplete, kEventBrowserNavigateComplete})
    page->AddHandler(id, seen.Get(), &Seen::Record);
  // The two flags combine to 0xC, the value GetHostInfo must report further down.
  ASSERT_EQ(page->CreateBrowser(0x8 | 0x4), 0);
  CShowWebContain* c = page->GetContainer();
  IEmbedWebBrowser* host = c->GetBrowser();
  // The host object is also the view's client and the container base. Casting to both lets the
  // test play the web view by calling its callbacks directly, with no page involved.
  auto* view = dynamic_cast<plat::WebViewClient*>(host);
  auto* base = dynamic_cast<ContainerBase*>(host);
  ASSERT_TRUE(view && base);
  EXPECT_TRUE(base->IsActive());
  EXPECT_EQ(base->GetActiveWidth(), 101);  // activated at the element's size, not the default one

  // Doc-host commands: the group is checked, then the element's command handler answers.
  const plat::GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  CMyCommandTarget& target = base->GetCommandTarget();
  // The group is checked before the handler: a null or foreign group is unknown, while the right
  // group gets as far as finding that nobody handles the command.
  EXPECT_EQ(target.Exec(nullptr, kOleCmdIdShowPrint, 0, nullptr, nullptr), kWebUnknownGroup);
  EXPECT_EQ(target.Exec(&other, kOleCmdIdShowPrint, 0, nullptr, nullptr), kWebUnknownGroup);
  EXPECT_EQ(target.Exec(&kCgidDocHostCommandHandler, kOleCmdIdShowPrint, 0, nullptr, nullptr),
            kWebCommandNotSupported);  // no handler yet
  Owned<Handler> handler = Own<Handler>();
  page->SetExternalHandler(handler.Get());
  view->OnWebScriptError("page fault 7");
  view->OnWebPrintRequested();
  EXPECT_EQ(handler->commands, (std::vector<std::pair<uint32_t, std::wstring>>{
                                   {kOleCmdIdShowScriptError, L"page fault 7"}, {kOleCmdIdShowPrint, L""}}));
  void* drop = nullptr;
  EXPECT_EQ(c->GetUIHandler().GetDropTarget(nullptr, &drop), kWebOk);
  EXPECT_EQ(drop, handler.Get());

  // Browser events are offered to the handler first; one it handles goes no further.
  handler->handledId = kDispIdNavigateComplete2;
  view->OnWebNavigateComplete();
  view->OnWebDocumentComplete();
  view->OnWebNavigationRefused("https://example.com/");
  EXPECT_EQ(handler->offered, std::vector<int32_t>({kDispIdNavigateComplete2, kDispIdDocumentComplete,
                                                    kDispIdBeforeNavigate2}));
  // The handler kept the navigate-complete event, so of the two events the listener was added for
  // above only document-complete reaches the element, carrying the element's size.
  ASSERT_EQ(seen->Ids(), std::vector<EventId>({kEventBrowserDocumentComplete}));
  EXPECT_EQ(seen->events.back().v1, 101);
  EXPECT_EQ(seen->events.back().v2, 80);
  // An inactive host delivers no events; the next placement activates it again.
  host->Deactivate();
  // A second deactivation in a row must change nothing.
  host->Deactivate();
  view->OnWebDocumentComplete();
  // Still the three from before: the callback on the inactive host was not offered to the handler.
  EXPECT_EQ(handler->offered.size(), 3u);
  c->Resize({0, 0, 101, 80});
  EXPECT_TRUE(base->IsEventSinkConnected());
  // Emptied here so that the property read below can be shown to raise no event.
  seen->events.clear();

  // The UI handler: its flags, the keys it swallows, window.external.
  DocHostUIInfo info;
  EXPECT_EQ(c->GetUIHandler().GetHostInfo(&info), kWebOk);
  EXPECT_EQ(info.cbSize, 32u);
  EXPECT_EQ(info.dwFlags, 0xCu);
  struct KeyCase {
    uint32_t message, vk, modifiers;
    int32_t answer;
  };
  // kWebOk means the key is swallowed. F5 is swallowed when it goes down, as a plain or a system
  // key, but not when it comes up. P, F and A are swallowed with modifier value 2; P without it,
  // and C even with it, are left alone.
  for (const KeyCase& k :
       {KeyCase{plat::WM_KEYDOWN, plat::VK_F1 + 4, 0, kWebOk},
        KeyCase{plat::WM_SYSKEYDOWN, plat::VK_F1 + 4, 0, kWebOk},
        KeyCase{plat::WM_KEYUP, plat::VK_F1 + 4, 0, kWebNotImpl}, KeyCase{plat::WM_KEYDOWN, 'P', 2, kWebOk},
        KeyCase{plat::WM_KEYDOWN, 'F', 2, kWebOk}, KeyCase{plat::WM_KEYDOWN, 'A', 2, kWebOk},
        KeyCase{plat::WM_KEYDOWN, 'P', 0, kWebNotImpl}, KeyCase{plat::WM_KEYDOWN, 'C', 2, kWebNotImpl}})
    EXPECT_EQ(c->GetUIHandler().TranslateAccelerator({k.message, k.vk, 0, k.modifiers}), k.answer)
        << k.message << " " << k.vk << " " << k.modifiers;
  IWebExternalDispatch* external = nullptr;
  ASSERT_EQ(c->GetUIHandler().GetExternal(&external), kWebOk);
  // The one counted reference is paired with the Release after the property check.
  EXPECT_EQ(c->GetUIHandler().GetDispatch().GetRefCount(), 1);
  ASSERT_EQ(page->AddExternalName(L"Save"), kWebOk);
  const wchar_t* names[] = {L"Save", L"Other"};
  // A start value that is neither 0 nor an id handed out, so an untouched slot can be told from a
  // written one.
  int32_t ids[] = {-5, -5};
  external->GetIDsOfNames(names, 2, ids);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], -5);  // an unregistered name leaves its slot alone
  plat::WebValue property;
  // No name has id 9, yet reading it as a property succeeds with true; only method calls look for
  // a registered name and raise the event.
  EXPECT_EQ(external->Invoke(9, kDispatchPropertyGet, nullptr, &property), kWebOk);
  EXPECT_EQ(property.kind, plat::WebValue::kBool);
  EXPECT_TRUE(property.boolean);
  EXPECT_TRUE(seen->Ids().empty());
  external->Release();

  // The advise sink: told of view changes from a document's first snapshot to the next navigation.
  ASSERT_NE(c->GetAdviseSink(), nullptr);  // the completed document's snapshot made it
  c->Navigate(L"lumetrix://app/browser.html", 0, nullptr, 0);
  // Navigating lets go of the view object, so change notices mean nothing until a new snapshot
  // takes hold of it.
  EXPECT_FALSE(c->HoldsViewObject());
  Settle();
  // Cleared after settling, so an arrangement caused by the navigation itself is not mistaken for
  // an answer to the notice below.
  seen->events.clear();
  view->OnWebViewChanged();
  Settle();
  EXPECT_TRUE(seen->Ids(true).empty());
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  // Taking a snapshot picks the view object up again, and the same notice that was ignored a
  // moment ago now leads to one arrangement.
  ASSERT_TRUE(c->GetSnapshotBitmap(&pixels, &w, &h));
  EXPECT_TRUE(c->HoldsViewObject());
  view->OnWebViewChanged();
  Settle();
  EXPECT_EQ(seen->Ids(true), std::vector<EventId>({kEventBrowserArranged}));
  EXPECT_EQ(c->GetHtmlEventSink().Invoke(1, kDispatchMethod, nullptr, nullptr), kWebOk);

  // The handler is local to this test while the page lives until teardown, so the page is detached
  // from it once the browser is gone.
  page->DestroyBrowser();
  page->SetExternalHandler(nullptr);
}

// The control host alone: creation, its registered services, and the size each first step activates it at.
TEST_F(BrowserTest, HostActivatesOnceAtTheSizeOfItsFirstStep) {
  Open();
  ASSERT_EQ(page->CreateBrowser(0), 0);
  // The hosts below are made directly on the page's child window, beside the one the page already
  // has there.
  const plat::HWND hwnd = page->GetWindowHandle();
  IEmbedWebBrowser* host = nullptr;
  // A missing window and a missing output pointer are both refused with 1.
  EXPECT_EQ(CreateEmbedWebBrowser(plat::HWND{}, &host), 1);
  EXPECT_EQ(CreateEmbedWebBrowser(hwnd, nullptr), 1);
  ASSERT_EQ(CreateEmbedWebBrowser(hwnd, &host), 0);
  int32_t service = 0;
  void* out = nullptr;
  // Registering null is answered with kWebFalse and stores nothing, so the query for that id below
  // finds no interface.
  EXPECT_EQ(host->RegisterService(kIidDocHostUIHandler, nullptr), kWebFalse);
  EXPECT_EQ(host->RegisterService(kCgidDocHostCommandHandler, &service), kWebOk);
  EXPECT_EQ(host->QueryHostInterface(kIidDocHostUIHandler, &out), kWebNoInterface);
  EXPECT_EQ(host->QueryHostInterface(kCgidDocHostCommandHandler, &out), kWebOk);
  // The service is never called; only its address matters, which must come back as it was
  // registered.
  EXPECT_EQ(out, &service);
  EXPECT_EQ(host->QueryInterface(kWebViewObjectInterface, &out), kWebOk);
  EXPECT_EQ(host->QueryInterface(12345, &out), kWebNoInterface);
  // An answer of 2 shows that the successful QueryInterface above left the count at 1, so its
  // result is not a reference to release. The last Release below gives up the one from creation.
  EXPECT_EQ(host->AddRef(), 2u);
  EXPECT_EQ(host->Release(), 1u);
  host->Release();

  // One way of waking a fresh host, with the size it must then be active at.
  struct Case {
    const char* step;
    WebRect rect;
    int32_t width, height;
  };
  // Both rectangles measure 640 by 480, but only the one starting at the origin sets the size: the
  // one at (10, 10) falls back to 800 by 600, as do the steps that bring no rectangle.
  for (const Case& c : {Case{"rects at the origin", {0, 0, 640, 480}, 640, 480},
                        Case{"rects elsewhere", {10, 10, 650, 490}, 800, 600}, Case{"navigate", {}, 800, 600},
                        Case{"activate", {}, 800, 600}}) {
    ASSERT_EQ(CreateEmbedWebBrowser(hwnd, &host), 0);
    auto* base = dynamic_cast<ContainerBase*>(host);
    ASSERT_NE(base, nullptr);
    EXPECT_FALSE(base->IsActive()) << c.step;
    const std::string step = c.step;
    if (step == "navigate")
      host->Navigate(L"about:blank", 0, nullptr, 0);
    else if (step == "activate")
      host->Activate();
    else
      host->SetObjectRects(&c.rect, &c.rect);
    EXPECT_TRUE(base->IsActive() && base->IsEventSinkConnected()) << c.step;
    EXPECT_EQ(base->GetActiveWidth(), c.width) << c.step;
    EXPECT_EQ(base->GetActiveHeight(), c.height) << c.step;
    // Activation happens once; a deactivated host activates again at its next step.
    const WebRect small{0, 0, 50, 40};
    host->SetObjectRects(&small, &small);
    // The 50 by 40 rectangle reaches a host that is already active, so the size from its
    // activation stands.
    EXPECT_EQ(base->GetActiveWidth(), c.width) << c.step;
    host->Deactivate();
    host->Deactivate();
    // The activation and the event sink must both be gone; either one left over fails the check.
    EXPECT_FALSE(base->IsActive() || base->IsEventSinkConnected()) << c.step;
    host->SetObjectRects(&small, &small);
    // After the deactivation the same rectangle counts as a first step again and now sets the
    // width.
    EXPECT_EQ(base->GetActiveWidth(), 50) << c.step;
    host->Release();
  }
}

TEST_F(BrowserTest, CloseRaisesTheEventAndLeavesTheWindow) {
  Open();
  ASSERT_EQ(page->CreateBrowser(0), 0);
  plat::HWND hwnd = page->GetWindowHandle();
  plat::SendMessageW(hwnd, plat::WM_CLOSE, 0, 0);
  // Default handling of WM_CLOSE destroys a window. Here the message only raises the event, and
  // the owner decides what happens to the browser.
  EXPECT_TRUE(plat::IsWindow(hwnd));
  ASSERT_EQ(seen->Ids(), std::vector<EventId>({kEventBrowserClose}));
  EXPECT_EQ(seen->events.back().v1, 101);
  EXPECT_EQ(seen->events.back().v2, 80);
}

// Pointer scripts on the snapshot: press and release points (client pixels), the time before each
// release, and the events raised.
struct PointerCase {
  const char* name;
  std::vector<std::vector<double>> steps;  // {press x, press y, release x, release y, ms held}
  std::vector<EventId> expected;
};

TEST_F(BrowserTest, SnapshotModeTurnsPressesIntoClicksDoubleClicksAndDrags) {
  // A second press 5 and 3 pixels away still makes a double click, while one 30 pixels away or
  // held for 900 ms counts as a new click. In the last case the final press lands where the drag
  // ended and is still a single click, because the drag discarded the click before it.
  const std::vector<PointerCase> cases = {
      {"one click", {{50, 60, 50, 60, 50}}, {kEventBrowserClick}},
      {"double click",
       {{50, 60, 50, 60, 50}, {55, 63, 55, 63, 50}},
       {kEventBrowserClick, kEventBrowserDoubleClick}},
      {"second press far away",
       {{50, 60, 50, 60, 50}, {80, 90, 80, 90, 50}},
       {kEventBrowserClick, kEventBrowserClick}},
      {"too slow for a double click",
       {{50, 60, 50, 60, 50}, {50, 60, 50, 60, 900}},
       {kEventBrowserClick, kEventBrowserClick}},
      {"drag", {{50, 60, 90, 75, 50}}, {kEventBrowserDrag}},
      {"drag clears the pending click",
       {{50, 60, 50, 60, 50}, {50, 60, 70, 60, 50}, {70, 60, 70, 60, 50}},
       {kEventBrowserClick, kEventBrowserDrag, kEventBrowserClick}},
  };
  Open();
  ASSERT_EQ(page->CreateBrowser(0), 0);
  // Snapshot mode hides the child window, so the pointer reaches the element itself.
  page->SetSnapshotMode(1);
  Settle();
  EXPECT_FALSE(page->IsBrowserWindowShown());
  for (const PointerCase& c : cases) {
    SCOPED_TRACE(c.name);
    seen->events.clear();
    for (const std::vector<double>& s : c.steps) {
      Press(s[0], s[1]);
      // The clock is manual, so the time between press and release is exactly the step's last
      // number, however slowly the test runs.
      clock.Advance(static_cast<uint64_t>(s[4]));
      // A drag passes through its midpoint, (70, 67.5) for the first one, so the element sees
      // movement before the pointer reaches the release point.
      if (s[2] != s[0] || s[3] != s[1]) MoveTo((s[0] + s[2]) / 2, (s[1] + s[3]) / 2);
      Release(s[2], s[3]);
      Settle();
    }
    EXPECT_EQ(seen->Ids(), c.expected);
    // A drag reports its displacement and not a position: from (50, 60) to (90, 75) gives 40 and
    // 15.
    if (c.expected.back() == kEventBrowserDrag) {
      const std::vector<double>& s = c.steps.back();
      EXPECT_EQ(seen->events.back().v1, s[2] - s[0]);
      EXPECT_EQ(seen->events.back().v2, s[3] - s[1]);
    }
    // The case ends at (55, 63), which gives 35 and 33.
    if (c.expected.back() == kEventBrowserDoubleClick) {
      // The release point relative to the element's top-left corner (20, 30).
      EXPECT_EQ(seen->events.back().v1, 35);
      EXPECT_EQ(seen->events.back().v2, 33);
    }
    clock.Advance(2000);  // no pending click carries over to the next case
  }
}

TEST_F(BrowserTest, ReleaseOutsideRaisesNoClickButLeavesItPending) {
  Open();
  ASSERT_EQ(page->CreateBrowser(0), 0);
  page->SetSnapshotMode(1);
  Settle();
  ASSERT_EQ(page->IsMouseOver(), 0);  // the pointer is away from the element throughout
  // Calls the touch handlers directly without moving the pointer, so the element never counts as
  // hovered. Both handlers must mark the event as handled even when no browser event follows.
  auto touch = [&](EventId id, double x, double y) {
    TouchEventArgs args(id, page, {x, y}, -1, 0);
    id == kEventTouchDown ? page->OnTouchDown(&args) : page->OnTouchUp(&args);
    EXPECT_EQ(args.GetHandled(), 1);
  };
  touch(kEventTouchDown, 50, 60);
  clock.Advance(30);
  touch(kEventTouchUp, 50, 60);
  // The release came while the pointer was not over the element, so no click is reported.
  EXPECT_TRUE(seen->Ids().empty());
  touch(kEventTouchDown, 52, 61);
  clock.Advance(30);
  touch(kEventTouchUp, 52, 61);
  // The second tap, 2 and 1 pixels away and shortly after, completes a double click. That is only
  // possible if the first tap was remembered although it raised nothing.
  EXPECT_EQ(seen->Ids(), std::vector<EventId>({kEventBrowserDoubleClick}));
}

}  // namespace
}  // namespace uiwin
