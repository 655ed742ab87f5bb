// The window's native side and the application's services: the owner window of another program, the
// window rectangle, the framework window class, drop targets, the text input panel, the markup and path
// helpers, thread affinity, private fonts, the devices and the layout of every window.

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/PathUtils.h"
#include "platform/MessageQueue.h"
#include "platform/ThreadAffinity.h"
#include "ui/core/Resources.h"
#include "ui/render/DeviceLost.h"
#include "ui/window/PlatformHost.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

using WindowServicesTest = UiWindowTest;

// Means a window only while the screen has been given a rectangle for it; an unknown handle such
// as 0x123 below gets no owner relation.
constexpr uint64_t kHostEditor = 0x4a00007;

TEST_F(WindowServicesTest, NativeOwnerHoldsTheWindowAndTheRectangleIsTheNearestNativeOnes) {
  const plat::PixelBox editor{0, 0, 1000, 800};
  screen.SetForeignWindow(kHostEditor, &editor);
  Window* raw = nullptr;
  ASSERT_EQ(app->CreateWindowWithNativeParent(plat::WS_VISIBLE, 0, L"edition", 120, 90, 400, 300, kHostEditor,
                                              &raw),
            1);
  // Adopt takes over the reference that creation handed out; the copy in the list is the one
  // TearDown disposes.
  Ref<Window> main = Adopt(raw);
  windows.push_back(main);
  EXPECT_EQ(app->GetWindowAt(app->GetWindowCount() - 1), raw) << "kept in the window list";
  EXPECT_EQ(main->GetParentWindow(), nullptr);
  EXPECT_EQ(main->GetOwnerHandle(), kHostEditor);
  EXPECT_EQ(main->IsOwnedByNativeWindow(), 1);
  EXPECT_EQ(plat::HeadlessWindowSystem::GetForeignOwner(main->GetHwnd()), kHostEditor);
  EXPECT_TRUE(main->GetHwnd()->IsVisible());
  // Filled with -1 so that a call which succeeds without writing would fail the comparison.
  plat::PixelBox r{-1, -1, -1, -1};
  ASSERT_EQ(main->GetWindowRect(&r), 1);
  // Position and size come back as edges: 120 + 400 = 520 and 90 + 300 = 390.
  EXPECT_EQ(r, (plat::PixelBox{120, 90, 520, 390}));

  // An owner the desktop does not know leaves a window of its own; a framework parent wins over an owner.
  ASSERT_EQ(app->CreateWindowWithNativeParent(0, 0, L"stray", 10, 10, 50, 40, 0x123, &raw), 1);
  windows.push_back(Adopt(raw));
  EXPECT_EQ(raw->IsOwnedByNativeWindow(), 0);
  EXPECT_EQ(plat::HeadlessWindowSystem::GetForeignOwner(raw->GetHwnd()), 0u);
  Window* child = nullptr;
  ASSERT_EQ(app->CreateWindow(plat::WS_CHILD, 0, L"child", 10, 20, 100, 50, main.Get(), &child), 1);
  windows.push_back(Adopt(child));
  EXPECT_EQ(child->GetOwnerHandle(), 0u);
  ASSERT_EQ(child->GetWindowRect(&r), 1);
  // The child's (10, 20) is added to the parent's (120, 90), giving 130 and 110; its size of 100
  // by 50 then gives 230 and 160.
  EXPECT_EQ(r, (plat::PixelBox{130, 110, 230, 160})) << "relative to the parent's client area";
  EXPECT_EQ(child->GetWindowRect(nullptr), 0);
  EXPECT_EQ(app->CreateWindowWithNativeParent(0, 0, L"x", 0, 0, 1, 1, kHostEditor, nullptr), 0);
  screen.SetForeignWindow(kHostEditor, nullptr);
}

// Checks the registered class first, then two windows made from it, the message window and a plain
// one, and last that a repeated start changes nothing.
TEST_F(WindowServicesTest, FrameworkClassCarriesTheMessageWindowAndTheApplicationsArguments) {
  const FrameworkWindowClassInfo& info = GetFrameworkWindowClass();
  EXPECT_TRUE(info.registered);
  EXPECT_EQ(info.classStyle, kClassStyleHRedraw | kClassStyleVRedraw);
  EXPECT_EQ(info.cursor, plat::kSystemCursorArrow);
  // The message-only window is one of the class with the message window's own procedure.
  PlatformMessageHost messages;
  ASSERT_NE(messages.GetWindow(), nullptr);
  EXPECT_EQ(plat::GetClassNameW(messages.GetWindow()), kFrameworkWindowClass);
  EXPECT_NE(plat::GetWindowLongPtrW(messages.GetWindow(), plat::GWLP_WNDPROC), 0);
  // A plain window of the class is made (its procedure answers creation) and ignores what it is sent.
  plat::HWND plain = plat::CreateWindowExW(0, kFrameworkWindowClass, L"", 0, 0, 0, 0, 0, plat::HWND_MESSAGE,
                                           nullptr, nullptr, nullptr);
  ASSERT_NE(plain, nullptr);
  // A private message with arbitrary parameters; the answer 0 shows that the class procedure takes
  // no action of its own on it.
  EXPECT_EQ(plat::SendMessageW(plain, plat::WM_USER + 5, 1, 2), 0);
  // This window was made by the platform call and is not in the fixture's list, so the test
  // destroys it itself.
  plat::DestroyWindow(plain);
  // A second start returns the first application and keeps its arguments.
  int icon = 0, caller = 0;
  // The addresses of the two locals serve only as pointers that are not null, to be told apart
  // from the null the application must keep.
  EXPECT_EQ(CreateApplication(&icon, &caller, 3, &icon), app);
  // SetUp started the application without arguments, so the 3 passed above must not show up here.
  EXPECT_EQ(app->GetShowCommand(), 0);
  EXPECT_EQ(app->GetCallerPointer(), nullptr);
  EXPECT_EQ(CreateApplicationUnchecked(), app);
}

// A drop target of the test's: counts the live ones.
int g_liveTargets = 0;
// The count falls in the destructor, so it shows when the last reference is gone and not merely
// when a window forgets its target.
class CountedTarget : public Object {
 public:
  CountedTarget() { ++g_liveTargets; }
  ~CountedTarget() override { --g_liveTargets; }
};
std::vector<std::string> g_dropped;
// The new object's first reference goes to the caller, which is why revoking the target later
// brings the count back to 0.
Object* MakeCountedTarget(Window*) {
  return new CountedTarget;
}
void NoteDrop(Window*, const plat::DropPayload& drop) {
  for (const auto& f : drop.files) g_dropped.push_back(f);
}

TEST_F(WindowServicesTest, DropTargetsAreRegisteredRevokedAndNeverGivenToToolWindows) {
  // Static because it is installed by address. The previous routing is put back at the end, as it
  // is not part of the application that TearDown disposes.
  static const DragRouting routing{nullptr, nullptr, &NoteDrop, nullptr, &MakeCountedTarget};
  const DragRouting* before = GetDragRouting();
  SetDragRouting(&routing);
  // Both globals outlive a single test, so they are reset before the first window can touch them.
  g_liveTargets = 0;
  g_dropped.clear();
  {
    Window* w = NewWindow();
    ASSERT_NE(w->GetDropTarget(), nullptr) << "registered with the handle";
    EXPECT_EQ(g_liveTargets, 1);
    // The default window covers 100 to 500 across and 100 to 400 down, so (150, 150) lies inside
    // it.
    ASSERT_TRUE(screen.Drop(150, 150, {{"/a.jpg"}, {}}));
    EXPECT_EQ(g_dropped, std::vector<std::string>{"/a.jpg"});

    EXPECT_EQ(w->RevokeDropTarget(), plat::S_OK);
    EXPECT_EQ(w->GetDropTarget(), nullptr);
    EXPECT_EQ(g_liveTargets, 0);
    // Drop returns true here as well, so its result does not tell whether a target took the files;
    // the unchanged size of g_dropped does.
    ASSERT_TRUE(screen.Drop(150, 150, {{"/b.jpg"}, {}}));
    EXPECT_EQ(g_dropped.size(), 1u) << "no target, no drop";

    auto own = Make<CountedTarget>();
    EXPECT_EQ(w->RegisterDropTarget(own.Get()), plat::S_OK);
    EXPECT_EQ(w->GetDropTarget(), own.Get()) << "a given target is kept unchanged";
    // Null asks for a target from the routing's factory, in place of the one given before.
    EXPECT_EQ(w->RegisterDropTarget(nullptr), plat::S_OK);
    // The test's own reference still keeps the first target alive, so the new one cannot have the
    // same address by chance.
    EXPECT_NE(w->GetDropTarget(), own.Get()) << "the earlier one was revoked first";
    own = nullptr;
    // Once that reference is dropped, the target made by the factory is the one left.
    EXPECT_EQ(g_liveTargets, 1);

    Window* tool = nullptr;
    // Placed clear of the first window, so the drop at (650, 650) can only meet the tool window.
    app->CreateWindow(plat::WS_VISIBLE, plat::WS_EX_TOOLWINDOW, L"tool", 600, 600, 100, 100, nullptr, &tool);
    windows.push_back(Adopt(tool));
    EXPECT_EQ(tool->GetDropTarget(), nullptr);
    // S_FALSE is a success code: nothing was done, and that is not an error.
    EXPECT_EQ(tool->RegisterDropTarget(nullptr), plat::S_FALSE);
    EXPECT_EQ(tool->RevokeDropTarget(), plat::S_FALSE);
    EXPECT_EQ(tool->GetDropTarget(), nullptr);
    ASSERT_TRUE(screen.Drop(650, 650, {{"/c.jpg"}, {}}));
    EXPECT_EQ(g_dropped.size(), 1u);
  }
  // Done here and not left to TearDown, so that the count can be checked while the test's routing
  // is still installed.
  for (auto& w : windows) Object::Dispose(w.Detach());
  windows.clear();
  EXPECT_EQ(g_liveTargets, 0) << "disposing a window revokes its target";
  SetDragRouting(before);
}

// A text input panel that logs the calls it gets.
std::vector<std::string> g_panelLog;
// Makes the attach call fail, to show which of the set-up calls still follow a refusal.
bool g_panelRefusesWindow = false;
// The destructor logs too, so the expected lists also fix that the closing calls come before the
// release.
class LoggingPanel : public plat::TextInputPanel {
 public:
  ~LoggingPanel() override { g_panelLog.push_back("released"); }
  plat::HRESULT PutAttachedEditWindow(plat::NativeWindow* window) override {
    g_panelLog.push_back(window ? "attach" : "attach-null");
    return g_panelRefusesWindow ? plat::E_FAIL : plat::S_OK;
  }
  plat::HRESULT PutInPlaceVisibleOnFocus(bool visible) override {
    g_panelLog.push_back(std::string("onfocus=") + (visible ? "1" : "0"));
    return plat::S_OK;
  }
  plat::HRESULT PutDefaultInPlaceState(int32_t state) override {
    g_panelLog.push_back("state=" + std::to_string(state));
    return plat::S_OK;
  }
  plat::HRESULT PutDefaultInputArea(int32_t area) override {
    g_panelLog.push_back("area=" + std::to_string(area));
    return plat::S_OK;
  }
  plat::HRESULT SetInPlaceVisibility(bool visible) override {
    g_panelLog.push_back(std::string("visible=") + (visible ? "1" : "0"));
    return plat::S_OK;
  }
};
std::unique_ptr<plat::TextInputPanel> MakeLoggingPanel() {
  return std::make_unique<LoggingPanel>();
}

TEST_F(WindowServicesTest, TextInputPanelIsAttachedToEveryWindowWhenTheDesktopHasOne) {
  struct Case {
    bool provider;
    bool refuses;
    std::vector<std::string> created, disposed;
  };
  // In the second case the refused attach ends the set-up after one call, yet the window keeps the
  // panel and closes it in the same way as an attached one. Without a provider there is no panel
  // and nothing is logged.
  const Case cases[] = {
      {true, false, {"attach", "onfocus=0", "state=2", "area=1"}, {"onfocus=1", "visible=0", "released"}},
      {true, true, {"attach"}, {"onfocus=1", "visible=0", "released"}},
      {false, false, {}, {}},
  };
  for (const Case& c : cases) {
    // Set before the window is made, because the panel is attached during creation; the setter
    // returns the provider to restore.
    const plat::TextInputPanelProvider before =
        plat::SetTextInputPanelProvider(c.provider ? &MakeLoggingPanel : nullptr);
    g_panelRefusesWindow = c.refuses;
    g_panelLog.clear();
    Window* w = NewWindow();
    EXPECT_EQ(g_panelLog, c.created);
    EXPECT_EQ(w->GetTextInputPanel() != nullptr, c.provider);
    // Cleared between creation and disposal so that each list is compared on its own.
    g_panelLog.clear();
    Object::Dispose(windows.back().Detach());
    // Detach left an empty reference at the back; it is removed so that the list holds live
    // windows only.
    windows.pop_back();
    EXPECT_EQ(g_panelLog, c.disposed);
    plat::SetTextInputPanelProvider(before);
  }
}

// The markup entries hand the path built in the program folder to the markup library.
std::vector<std::wstring> g_loadedPaths;
// Reports success with a null element, since the test looks at the path and never at the tree.
int32_t RecordElementLoad(const wchar_t* path, Element** out, Resources*) {
  g_loadedPaths.push_back(path);
  *out = nullptr;
  return 1;
}
// Unlike the element loader this one must make a real object, because the callers below take it
// over as a dictionary.
int32_t RecordResourceLoad(const wchar_t* path, Resources** out) {
  g_loadedPaths.push_back(path);
  *out = new Resources;
  return 1;
}

TEST_F(WindowServicesTest, MarkupEntriesBuildProgramPathsAndNeedTheApplication) {
  Element* root = nullptr;
  EXPECT_EQ(LoadMarkup(app, L"/x.xml", &root, nullptr), 0) << "no markup library installed";
  static const FrameworkLibraries libraries{&RecordElementLoad, &RecordResourceLoad};
  const FrameworkLibraries* before = GetFrameworkLibraries();
  SetFrameworkLibraries(&libraries);
  g_loadedPaths.clear();
  const std::wstring folder = MyApp::GetModuleFolderPath(nullptr);
  ASSERT_FALSE(folder.empty());
  // The leading separator is dropped and backslashes become slashes, so the result is the folder
  // followed by UI/Main.xml. LoadMarkup, in contrast, passes its path on as it stands.
  EXPECT_EQ(LoadMarkupFile(app, L"\\UI\\Main.xml", &root, nullptr), 1);
  EXPECT_EQ(LoadMarkup(app, L"/abs/Main.xml", &root, nullptr), 1);
  Resources* dictionary = nullptr;
  EXPECT_EQ(LoadResourceMarkupFile(app, L"/UI/Strings.xml", &dictionary), 1);
  ReleaseRef(dictionary);
  EXPECT_EQ(g_loadedPaths, (std::vector<std::wstring>{folder + L"UI/Main.xml", L"/abs/Main.xml",
                                                      folder + L"UI/Strings.xml"}));
  // A name that does not fit a path buffer with the folder is never loaded.
  g_loadedPaths.clear();
  // The name alone already has kMaxPath characters, so no room is left for the folder or the
  // terminator.
  const std::wstring longName(MyApp::kMaxPath, L'a');
  EXPECT_EQ(LoadMarkupFile(app, longName.c_str(), &root, nullptr), 0);
  EXPECT_TRUE(g_loadedPaths.empty());
  // The application's dictionary from a resource file.
  Ref<Resources> old = Adopt(app->GetResources());
  EXPECT_EQ(app->LoadResourcesFile(L"\\UI\\Skin.xml"), 1);
  Ref<Resources> now = Adopt(app->GetResources());
  EXPECT_NE(now.Get(), old.Get());
  EXPECT_EQ(g_loadedPaths.back(), folder + L"UI/Skin.xml");
  // CreateResources makes a separate dictionary and does not hand out the one in use.
  Ref<Resources> fresh = Adopt(app->CreateResources());
  EXPECT_NE(fresh.Get(), nullptr);
  EXPECT_NE(fresh.Get(), now.Get());
  SetFrameworkLibraries(before);
}

TEST_F(WindowServicesTest, PathAppendJoinsWithOneSeparatorWithinThePathBuffer) {
  struct Case {
    const wchar_t* path;
    const wchar_t* more;
    int32_t result;
    const wchar_t* expected;
  };
  // A separator on both sides is reduced to one, and an empty part on either side adds none:
  // nothing trails after /opt/app and nothing leads before UI.
  const Case cases[] = {
      {L"/opt/app", L"UI", 1, L"/opt/app/UI"},
      {L"/opt/app/", L"\\UI\\Main.xml", 1, L"/opt/app/UI/Main.xml"},
      {L"/opt/app", L"", 1, L"/opt/app"},
      {L"", L"UI", 1, L"UI"},
  };
  for (const Case& c : cases) {
    wchar_t buffer[MyApp::kMaxPath] = {};
    std::wcscpy(buffer, c.path);
    EXPECT_EQ(PathAppend(buffer, c.more), c.result) << c.more;
    EXPECT_STREQ(buffer, c.expected);
  }
  wchar_t buffer[MyApp::kMaxPath] = L"/opt/app";
  // The first length would fit alone but not after the folder: 8 characters, a separator and
  // kMaxPath - 5 more make kMaxPath + 4. The same buffer is used for the three lengths, so a
  // partial write would also spoil the later rounds.
  for (const size_t length : {MyApp::kMaxPath - 5, MyApp::kMaxPath, 4 * MyApp::kMaxPath}) {
    const std::wstring tooLong(length, L'n');
    EXPECT_EQ(PathAppend(buffer, tooLong.c_str()), 0) << length;
    EXPECT_STREQ(buffer, L"/opt/app") << "unchanged when it does not fit";
  }
  EXPECT_EQ(PathAppend(nullptr, L"x"), 0);
  EXPECT_EQ(PathAppend(buffer, nullptr), 0);
}

TEST_F(WindowServicesTest, AffinityPinsTheCallingThreadAndRestoresIt) {
  // Runs on a thread of its own, so a failed assertion that leaves early cannot leave the test
  // runner's thread pinned.
  std::thread([] {
    const uint64_t original = plat::GetThreadAffinityMask();
    ASSERT_NE(original, 0u);
    // Keeps the lowest set bit, which is a processor the thread may already use: 1100 and its
    // two's complement share just 0100.
    const uint64_t lowest = original & (~original + 1);
    uint64_t saved = 0;
    ASSERT_EQ(SetCurrentThreadAffinity(&saved, lowest), 1);
    EXPECT_EQ(saved, original);
    EXPECT_EQ(plat::GetThreadAffinityMask(), lowest);
    // A mask of 0 is refused; the 77 shows that the saved value is then not written, and the
    // pinning from before stays.
    uint64_t untouched = 77;
    EXPECT_EQ(SetCurrentThreadAffinity(&untouched, 0), 0);
    EXPECT_EQ(untouched, 77u);
    EXPECT_EQ(plat::GetThreadAffinityMask(), lowest);
    RestoreCurrentThreadAffinity(saved);
    EXPECT_EQ(plat::GetThreadAffinityMask(), original);
  }).join();
}

TEST_F(WindowServicesTest, PrivateFontsAreAddedToTheApplicationsCollection) {
  const wchar_t* font = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // The success path needs a real font file, so the test is skipped on a machine that lacks it.
  if (!std::filesystem::exists(font)) GTEST_SKIP() << "no DejaVu Sans";
  EXPECT_EQ(app->GetPrivateFontCollection(), nullptr);
  EXPECT_EQ(app->AddPrivateFontFile(L"/nonexistent/None.ttf"), 0);
  // The failed add has already made the collection, so it exists but is empty; only a file that
  // was found is listed in it.
  ASSERT_NE(app->GetPrivateFontCollection(), nullptr) << "made on first use";
  EXPECT_TRUE(app->GetPrivateFontCollection()->empty());
  EXPECT_EQ(app->AddPrivateFontFile(font), 1);
  EXPECT_EQ(*app->GetPrivateFontCollection(), std::vector<std::wstring>{font});
  EXPECT_EQ(app->AddPrivateFontFile(nullptr), 0);
}

// A hardware-like device with a device-lost manager.
class LosableDevice : public IRenderDevice {
 public:
  int32_t IsHardware() const override { return 1; }
  int32_t IsLost() const override {
    int32_t lost = 0;
    manager_.IsLost(&lost);
    return lost;
  }
  IDeviceLost* GetDeviceLost() override { return &manager_; }

 private:
  // Mutable because IsLost is const here but has to ask the manager. The reset step does nothing
  // and returns 0.
  mutable DeviceLostManager manager_{[] { return 0; }};
};

TEST_F(WindowServicesTest, DevicesTheSoftwareOneTheLossNoticeAndTheManagerCreator) {
  EXPECT_EQ(app->NotifyDeviceLost(), 0) << "the null device has no device-lost service";
  IRenderDevice* software = app->GetGdiplusDevice();
  ASSERT_NE(software, nullptr);
  EXPECT_EQ(software->IsHardware(), 0);
  EXPECT_NE(software->GetGraphics(), nullptr);
  EXPECT_EQ(app->GetGdiplusDevice(), software) << "one for the application";

  auto device = Make<LosableDevice>();
  // Keeps the present device so that it can be put back after the test's own has been installed.
  Ref<IRenderDevice> previous(app->GetRenderThread().GetDevice());
  app->GetRenderThread().SetDevice(device.Get());
  EXPECT_EQ(device->IsLost(), 0);
  EXPECT_EQ(app->NotifyDeviceLost(), 1);
  EXPECT_EQ(device->IsLost(), 1);
  // Put back before the local device goes out of scope, since the render thread lives on until the
  // application is disposed.
  app->GetRenderThread().SetDevice(previous.Get());

  int resets = 0;
  std::unique_ptr<DeviceLostManager> made;
  // The comma expression counts the reset and then returns 0 as the step's result.
  EXPECT_EQ(app->GetDeviceLostMgrCreator()->Create([&] { return ++resets, 0; }, &made), 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(app->GetDeviceLostMgrCreator()->Create([] { return 0; }, nullptr), 0);
  made->NotifyLost();
  made->DeliverNotices();  // starts the recovery timer
  // One millisecond past the period, so the timer is due when Tick looks at the manual clock; the
  // reset runs there, not when the loss is noted.
  clock.Advance(kDeviceLostTimerPeriodMs + 1);
  made->Tick();
  EXPECT_EQ(resets, 1) << "the manager resets its device with the step it was made with";
}

// Takes the whole size it is offered, so its actual width can be compared with the window's.
class MeasureCounter : public Element {
 public:
  DPOINT MeasureOverride(const DPOINT& available) override {
    ++measures;
    return available;
  }
  int measures = 0;
};

TEST_F(WindowServicesTest, UpdateAllWindowLayoutsMeasuresEveryWindowsContentAgain) {
  std::vector<MeasureCounter*> contents;
  for (int i = 0; i < 2; ++i) {
    // The windows are 200 and 300 wide and start at 100 and 420, so they do not overlap.
    Window* w = NewWindow(200 + 100 * i, 100, 100 + 320 * i, 100);
    auto* content = new MeasureCounter;
    w->SetContent(content, 1);
    // The window holds its own reference to the content, so the plain pointers kept in the list
    // stay valid while the windows live.
    content->Release();
    contents.push_back(content);
  }
  // Finishes the first layout, so that the counts taken next can only grow through the call under
  // test.
  Settle();
  const int before0 = contents[0]->measures, before1 = contents[1]->measures;
  app->UpdateAllWindowLayouts();
  Settle();  // layout runs in the update pass
  // Compared as greater and not as an exact number, because one update may measure an element more
  // than once.
  EXPECT_GT(contents[0]->measures, before0);
  EXPECT_GT(contents[1]->measures, before1);
  EXPECT_EQ(contents[1]->GetActualWidth(), 300);
  // Without the libraries above, the sessions and the image-file service are absent, never half made.
  EXPECT_EQ(app->CreateClipboardSession(), nullptr);
  EXPECT_EQ(app->StartDragDrop(-1, contents[0], 0), nullptr);
  EXPECT_EQ(app->GetImageFileLoader(), nullptr);
}

}  // namespace
}  // namespace uiwin
