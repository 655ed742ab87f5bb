// The export dialog in a real SDL window (Xvfb and Mesa's llvmpipe in CI) on both rendering devices,
// driven with xdotool as a user would: a click on "Export" runs the export of three photos to its
// summary, the review steps through the results beside their photos, a click on "Done" ends the dialog. The settings, the running export (held by a photo whose
// detection has not ended), the summary, the first-use hint and the deletion cover are captured on
// each device; the two devices' pictures agree, and the parts a user reads (the sleep lock's line, the
// summary, the review's bottom row, the header and summary after the originals went to the trash)
// match their goldens. A grid of forty photos scrolls under the wheel, and
// a click on the maximise button widens the grid, not the settings. With LUMETRIX_CONTACT_SHEET set to a folder the
// captures are written there (tools/export-dialog-sheet.sh makes the contact sheet of docs/). Skips
// without a display or without xdotool.

#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/edit/EditProcessorMgr.h"
#include "app/edit/EditResLoader.h"
#include "app/export/ExportComparePage.h"
#include "app/export/ExportDlg.h"
#include "app/export/ExportMainPage.h"
#include "app/export/ExportPhotoGrid.h"
#include "app/mainwnd/StyleViewWindow.h"
#include "app/mainwnd/tests/DisplayGolden.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "platform/tests/TrashHome.h"
#include "ui/items/TemplateGrid.h"
#include "ui/markup/ElementFactories.h"
#include "ui/window/Window.h"
#include "ui/window/tests/RenderScene.h"

extern char** environ;

namespace apptest {
namespace {

using namespace MyApp;
namespace fs = std::filesystem;

// Runs xdotool with the arguments and waits for it.
bool Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"/usr/bin/xdotool"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class ExportDlgDisplayTest : public ::testing::Test, public MainWndWorld {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "no xdotool";
    sdl = plat::CreateSdlWindowSystem();
    if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
    plat::SetWindowSystem(sdl.get());
    InitMarkupFramework();
    StartWorld();
    // The program folder's preset styles, for the list of extra styles.
    loader =
        new CLumetrixEditResLoader(EditResPaths{std::string(LUMETRIX_PROGRAM_BIN) + "/", tmp / "custom/"},
                                   services->GetDefaultOperationQueue());
    loader->Init(0);
    std::vector<CAppAutoPtr<CStyleResource>> presets;
    for (int i = 0; i < 500 && presets.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      loader->GetStylesByType(1, &presets);
    }
    edit = new CEditProcessorMgr(LUMETRIX_PROGRAM_BIN);
  }
  void TearDown() override {
    CloseAll();
    if (loader) loader->Exit();
    loader = nullptr;
    edit = nullptr;
    StopWorld();
    plat::SetWindowSystem(nullptr);
    sdl.reset();
    RenderThread::SetDeviceFactory(nullptr);
  }
  // The main window over three photos, the last held by its detection; `more` faceless photos
  // before them fill the grid.
  bool OpenMain(RenderThread::DeviceFactory factory, int more = 0) {
    RenderThread::SetDeviceFactory(factory);
    app = CreateApplication();
    if (!app) return false;
    app->SetOption(kOptionUnitScale, 1);
    UserConfig(
        "[App]\nShowWindMax=0\nWindowL=0\nWindowT=0\nWindowR=1200\nWindowB=760\n[ExportSetting]"
        "\nExportPath=" +
        std::string(tmp / "out") + "\n[GeneralSetting]\nExportGrid_FIRSTLOAD=0\n");
    MakeManager(app);
    if (manager->CreateMainWnd(SW_SHOWNORMAL, {}) != 1) return false;
    manager->ShowWindow(SW_SHOWNORMAL);
    fs::create_directories(tmp / "src");
    std::vector<std::wstring> paths;
    std::vector<std::string> names;
    for (int i = 0; i < more; ++i) names.push_back("more-" + std::to_string(i) + ".jpg");
    for (const char* n : {"anna.jpg", "ben.jpg", "held.jpg"}) names.push_back(n);
    for (const auto& n : names) {
      fs::copy_file(std::string(LUMETRIX_SAMPLES) + "/grace_hopper.jpg", tmp / ("src/" + n),
                    fs::copy_options::overwrite_existing);
      paths.push_back(plat::Utf8ToWide(tmp / ("src/" + n)));
    }
    MediaInfoList made, added;
    photos->CreateMediaInfosForPaths(paths, &made);
    for (auto& p : made) p->SetFaceDetectStatus(kFaceStatusFailed);
    made.back()->SetFaceDetectStatus(kFaceStatusPlanned);  // holds the run until the test lets it go
    photos->SyncAddMediaInfoSet(made, &added, 0);
    held = made.back();
    return true;
  }
  bool OpenDialog() {
    ExportDlgServices s;
    s.exporting.photoSet = photos.Get();
    s.exporting.edit = edit.Get();
    s.exporting.loader = loader.Get();
    s.exporting.centre = centre.Get();
    s.exporting.queue = services->GetDefaultOperationQueue();
    s.exporting.detectionRunning = [] { return true; };
    s.ask = [](const std::wstring&, uint32_t, int32_t, uint32_t) { return kMsgResultYes; };
    s.openFolder = [this](const std::wstring& f) { opened.push_back(f); };
    s.localTime = [] {
      std::tm t{};
      t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 18, t.tm_hour = 9, t.tm_min = 5;
      return t;
    };
    dlg = Make<CExportDlg>(framework.Get(), manager.Get(), std::move(s));
    const std::wstring path = plat::Utf8ToWide(std::string(LUMETRIX_UI_DIR) + "/App_Export.xml");
    if (!dlg->Create(kDialogExStyle, kDialogStyle, path.c_str(), nullptr,
                     {0, 0, kExportDlgWidth, kExportDlgHeight}, app, manager->GetWindow(),
                     manager->GetSkinResources(), 1))
      return false;
    dlg->ShowWindow(SW_SHOW);
    dlg->MoveWindow({0, 0, kExportDlgWidth, kExportDlgHeight});
    return Until([] { return true; });
  }
  void CloseAll() {
    if (dlg) {
      dlg->Close();
      Object::Dispose(dlg.Detach());
    }
    held = nullptr;
    CloseManager();
    if (app) Object::Dispose(app);
    app = nullptr;
    RenderThread::SetDeviceFactory(nullptr);
  }
  bool Until(const std::function<bool()>& done, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      sdl->PumpEvents();
      PumpNotifications();
      app->TickClocks();
      DrawFrames(app, 1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // The pointer moved through the X server to the element's centre.
  bool PointAt(const char* name) {
    Element* e = FindElementByName(dlg->GetContent(), name);
    if (!e) return false;
    const DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
    const DPOINT size = e->LocalToWindowSize(e->GetActualWidth(), e->GetActualHeight());
    const ScreenRect r = dlg->GetWindowRect();
    const int32_t x = r.left + static_cast<int32_t>(tl.x + size.x / 2),
                  y = r.top + static_cast<int32_t>(tl.y + size.y / 2);
    if (!Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)})) return false;
    Until([] { return false; }, 100);
    return true;
  }
  // A real click on the element through the X server.
  bool ClickOn(const char* name) {
    if (!PointAt(name) || !Xdotool({"click", "1"})) return false;
    Until([] { return false; }, 100);
    return true;
  }
  // Text typed into the element after a click on it (the click gives the window the keyboard).
  bool TypeInto(const char* name, const std::string& text) {
    if (!ClickOn(name)) return false;
    Xdotool({"key", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
    if (!Xdotool({"type", "--delay", "30", text})) return false;
    Until([] { return false; }, 200);
    return true;
  }
  std::vector<uint8_t> Shot(const std::string& name) {
    DrawFrames(app, 4);
    BitmapInfoHeader h;
    dlg->GetWindow()->CaptureImage(&h, nullptr);
    std::vector<uint8_t> pixels(h.biSizeImage);
    if (!dlg->GetWindow()->CaptureImage(&h, pixels.data())) pixels.clear();
    if (const char* folder = std::getenv("LUMETRIX_CONTACT_SHEET"); folder && !pixels.empty()) {
      fs::create_directories(folder);
      plat::WritePng(std::string(folder) + "/" + name + ".png", h.biWidth, h.biHeight, pixels.data(),
                     h.biWidth * 4);
    }
    return pixels;
  }

  // The element's rectangle in window pixels, `wide` stretching it to its parent's width.
  MyApp::ScreenRect RectOf(const char* name, bool wide = false) {
    Element* e = FindElementByName(dlg->GetContent(), name);
    if (!e) return {0, 0, 0, 0};
    Element* across = wide && e->GetParentElement() ? e->GetParentElement() : e;
    const DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
    const DPOINT size = e->LocalToWindowSize(e->GetActualWidth(), e->GetActualHeight());
    const DPOINT atl = across->LocalToWindow({across->GetActualX(), across->GetActualY()});
    const DPOINT asize = across->LocalToWindowSize(across->GetActualWidth(), across->GetActualHeight());
    return {static_cast<int32_t>(atl.x), static_cast<int32_t>(tl.y), static_cast<int32_t>(atl.x + asize.x),
            static_cast<int32_t>(tl.y + size.y)};
  }
  // A part of the dialog's capture, as a golden of its own: the parts of `blank` inside it (texts
  // that differ from run to run) painted opaque black.
  struct Part {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
  };
  Part Cut(const std::vector<uint8_t>& shot, MyApp::ScreenRect r,
           const std::vector<MyApp::ScreenRect>& blank = {}) {
    Part part;
    r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
    r.right = std::min(r.right, kExportDlgWidth), r.bottom = std::min(r.bottom, kExportDlgHeight);
    if (r.right <= r.left || r.bottom <= r.top ||
        shot.size() < size_t(kExportDlgWidth) * kExportDlgHeight * 4)
      return part;
    part.width = r.right - r.left, part.height = r.bottom - r.top;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        bool hidden = false;
        for (const auto& b : blank)
          hidden = hidden || (x >= b.left && x < b.right && y >= b.top && y < b.bottom);
        const size_t at = (size_t(y) * kExportDlgWidth + x) * 4;
        for (int c = 0; c < 4; ++c) part.pixels.push_back(hidden ? (c == 3 ? 255 : 0) : shot[at + c]);
      }
    return part;
  }

  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl;
  Application* app = nullptr;
  CAppAutoPtr<CLumetrixEditResLoader> loader;
  CAppAutoPtr<CEditProcessorMgr> edit;
  CAppAutoPtr<CMediaInfo> held;
  Ref<CExportDlg> dlg;
  std::vector<std::wstring> opened;
};

// The mean channel difference of two pictures of the same size.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
  return sum / static_cast<double>(a.size());
}

TEST_F(ExportDlgDisplayTest, ARunFromTheSettingsToTheSummaryOnBothDevices) {
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  const char* const names[2] = {"sw", "gl"};
  std::vector<uint8_t> settings[2], summary[2];
  // The parts a user reads on each device: the sleep lock's line while exporting, the summary, the
  // review's bottom row, and after the originals went to the trash the header and the summary again.
  const char* const goldens[5] = {"app/export-exporting-awake.png", "app/export-summary.png",
                                  "app/export-review-row.png", "app/export-trashed-header.png",
                                  "app/export-trashed-summary.png"};
  Part parts[2][5];
  for (int d = 0; d < 2; ++d) {
    ASSERT_TRUE(OpenMain(factories[d]));
    ASSERT_TRUE(OpenDialog());
    const std::string n = names[d];
    dlg->ShowHint(1);
    Shot(n + "-2-first-use-hint");
    dlg->ShowHint(0);
    ASSERT_TRUE(ClickOn("Chk_StyleName"));  // one extra style (the photos have no face: no more files)
    EXPECT_EQ(dlg->GetMainPage()->GetChosenStyles().size(), 1u) << n;
    ASSERT_TRUE(TypeInto("Edt_ReNameFile", "Trip"));
    ASSERT_TRUE(TypeInto("Edt_SrcollQuality", "85"));
    EXPECT_EQ(dlg->GetMainPage()->GetQuality(), 85) << n;
    settings[d] = Shot(n + "-1-settings");
    ASSERT_TRUE(ClickOn("Btn_Start"));
    ASSERT_TRUE(Until([&] { return dlg->GetMainPage()->GetPageState() == kPageExporting; })) << n;
    // Two photos written, the third waits for its detection.
    ASSERT_TRUE(Until([&] { return dlg->GetExportProcessor()->Statistics().resultsWritten == 2; })) << n;
    parts[d][0] = Cut(Shot(n + "-3-exporting"), RectOf("Txt_Awake", true));
    held->SetFaceDetectStatus(kFaceStatusFailed);
    ASSERT_TRUE(Until([&] { return dlg->GetMainPage()->GetPageState() == kPageFinished; })) << n;
    summary[d] = Shot(n + "-4-summary");
    // The destination (a folder of this run) and the seconds (the held photo's wait) blanked.
    const std::vector<MyApp::ScreenRect> changing = {RectOf("Btn_DestFolder"), RectOf("Txt_ExportTime")};
    parts[d][1] = Cut(summary[d], RectOf("Dpn_Finish"), changing);
    // The review: each result beside its photo, stepped with the button and Page Down, the photo
    // alone once the compare box is off, then back to the summary.
    ASSERT_TRUE(ClickOn("Btn_DoneShow"));
    ASSERT_TRUE(Until([&] { return dlg->GetCurrentStep() == kExportStepCompare; })) << n;
    EXPECT_EQ(TextOf(FindElementByName(dlg->GetContent(), "Txt_NameE")), L"Trip_1.jpg") << n;
    // Both full-size images in from the sets' loaders.
    EXPECT_TRUE(Until([&] {
      return dlg->GetComparePage()->IsFullShown(kSideLeft) && dlg->GetComparePage()->IsFullShown(kSideRight);
    })) << n;
    const std::vector<uint8_t> review = Shot(n + "-8-review");
    // The bottom row across the dialog: the result's Delete button whole inside it.
    const MyApp::ScreenRect row = RectOf("Dpl_ResultRow");
    parts[d][2] = Cut(review, {0, row.top, kExportDlgWidth, row.bottom});
    EXPECT_LE(RectOf("Btn_Delete").right, kExportDlgWidth - 8) << n;
    // The result is drawn in the right view, not only the photo in the left one: the middle of the
    // right half is not the empty view's ground.
    const size_t at =
        (static_cast<size_t>(kExportDlgHeight / 2) * kExportDlgWidth + kExportDlgWidth * 3 / 4) * 4;
    ASSERT_GT(review.size(), at + 2) << n;
    EXPECT_FALSE(review[at] == 0x16 && review[at + 1] == 0x14 && review[at + 2] == 0x14) << n;
    ASSERT_TRUE(ClickOn("Btn_Right"));
    EXPECT_TRUE(Until([&] { return dlg->GetComparePage()->GetPhotoIndex() == 1; })) << n;
    EXPECT_TRUE(Xdotool({"key", "Next"}));
    EXPECT_TRUE(Until([&] { return dlg->GetComparePage()->GetPhotoIndex() == 2; })) << n;
    ASSERT_TRUE(ClickOn("Chk_Compare"));
    EXPECT_TRUE(Until([&] {
      return dlg->GetComparePage()->GetViewer()->GetCompareMode() == kCompareLeftOnly;
    })) << n;
    Shot(n + "-9-review-photo-alone");
    ASSERT_TRUE(ClickOn("Btn_OK"));
    EXPECT_TRUE(Until([&] { return dlg->GetCurrentStep() == kExportStepMain; })) << n;
    dlg->ShowCover(1, L"50%");
    Shot(n + "-5-deleting-originals");
    dlg->ShowCover(0, nullptr);
    opened.clear();
    ASSERT_TRUE(ClickOn("Btn_DoneOpen"));
    EXPECT_TRUE(Until([&] { return !opened.empty(); }, 5000)) << n;
    // The originals to the trash (the box's Yes): nothing is left to export, and the summary's two
    // buttons are off and look it.
    ASSERT_TRUE(ClickOn("Btn_DeleteOriginal"));
    EXPECT_TRUE(Until([&] {
      return photos->GetCount() == 0 && !FindElementByName(dlg->GetContent(), "Pan_Cover")->GetVisible();
    })) << n;
    const std::vector<uint8_t> trashed = Shot(n + "-a-originals-trashed");
    parts[d][3] = Cut(trashed, RectOf("Txt_InfoSelect", true));
    parts[d][4] = Cut(trashed, RectOf("Dpn_Finish"), changing);
    CloseAll();
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(tmp / "out/202612180905"))
      files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Trip_1.jpg", "Trip_2.jpg", "Trip_3.jpg"})) << n;
    fs::remove_all(tmp / "out");
  }
  // The devices agree within their rounding of text and blending.
  EXPECT_LT(MeanDifference(settings[0], settings[1]), 3.0);
  EXPECT_LT(MeanDifference(summary[0], summary[1]), 3.0);
  for (int i = 0; i < 5; ++i)
    ExpectDevicesMatchGolden(goldens[i], parts[0][i].width, parts[0][i].height, parts[0][i].pixels,
                             parts[1][i].pixels);
}

TEST_F(ExportDlgDisplayTest, TheGridScrollsUnderTheWheelAndTheLayoutFollowsMaximising) {
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  const char* const names[2] = {"sw", "gl"};
  // The scroll animation and the frames it asks for run on the test's clock, which a thread of its
  // own moves on throughout, as real time would.
  struct RunningClock {
    explicit RunningClock(plat::ManualClock& c)
        : ticker([this, &c] {
            while (!stop.load()) {
              c.Advance(1);
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
          }) {}
    ~RunningClock() {
      stop.store(true);
      ticker.join();
    }
    std::atomic<bool> stop{false};
    std::thread ticker;
  } running(clock);
  for (int d = 0; d < 2; ++d) {
    const std::string n = names[d];
    ASSERT_TRUE(OpenMain(factories[d], 37));
    ASSERT_TRUE(OpenDialog());
    auto* grid =
        dynamic_cast<PubQuillon::TemplateGrid*>(FindElementByName(dlg->GetContent(), "MTG_ExportPic"));
    ASSERT_NE(grid, nullptr);
    int32_t first = -1, last = -1;
    grid->GetVisibleRange(&first, &last);
    EXPECT_EQ(first, 0) << n;
    ASSERT_LT(last, 39) << n << ": every photo in view, nothing to scroll";
    // Three notches down over the grid.
    ASSERT_TRUE(PointAt("MTG_ExportPic"));
    EXPECT_TRUE(Xdotool({"click", "--repeat", "3", "--delay", "40", "5"}));
    const bool scrolled = Until([&] {
      grid->GetVisibleRange(&first, &last);
      return first > 0;
    });
    Until([] { return false; }, 600);  // the animation settles
    EXPECT_TRUE(scrolled) << n;
    Shot(n + "-6-grid-scrolled");
    // A larger window: the grid gets wider, the settings column keeps its width.
    Element* settings = FindElementByName(dlg->GetContent(), "Dpn_Setting");
    ASSERT_NE(settings, nullptr);
    const double gridWidth = grid->GetActualWidth(), settingsWidth = settings->GetActualWidth();
    // The title bar's maximise button: the dialog takes the screen.
    const int32_t width = dlg->GetWindowRect().right - dlg->GetWindowRect().left;
    ASSERT_TRUE(ClickOn("Chk_Restore"));
    EXPECT_TRUE(Until([&] { return dlg->GetWindowRect().right - dlg->GetWindowRect().left > width; })) << n;
    Until([] { return false; }, 200);
    EXPECT_GT(grid->GetActualWidth(), gridWidth + 100) << n;
    EXPECT_EQ(settings->GetActualWidth(), settingsWidth) << n;
    Shot(n + "-7-maximised");
    CloseAll();
    fs::remove_all(tmp / "src");
  }
}

// After a run, the pointer resting on a written photo of the grid lights its hover frame and, at the
// end of the hover timer, opens the popup of its results above it; a real click on the popup's
// preview opens that result in the review. The popup and the hovered grid are captured on each
// device and agree.
TEST_F(ExportDlgDisplayTest, TheResultPopupOverTheGridOpensTheReviewOnBothDevices) {
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  const char* const names[2] = {"sw", "gl"};
  std::vector<uint8_t> hovered[2], popups[2];
  for (int d = 0; d < 2; ++d) {
    const std::string n = names[d];
    ASSERT_TRUE(OpenMain(factories[d]));
    held->SetFaceDetectStatus(kFaceStatusFailed);  // nothing holds this run
    ASSERT_TRUE(OpenDialog());
    ASSERT_TRUE(ClickOn("Btn_Start"));
    ASSERT_TRUE(Until([&] { return dlg->GetMainPage()->GetPageState() == kPageFinished; })) << n;
    ASSERT_TRUE(PointAt("Img_Pic"));  // the first photo
    auto popupTimer = [&] {
      for (const auto& [info, ms] : framework->timers)
        if (ms == 500u) return std::optional<TimerCallbackInfo>(info);
      return std::optional<TimerCallbackInfo>();
    };
    ASSERT_TRUE(Until([&] { return popupTimer().has_value(); }, 5000)) << n;
    Element* roll = FindElementByName(dlg->GetContent(), "Item_Roll");
    ASSERT_NE(roll, nullptr);
    EXPECT_TRUE(roll->GetVisible()) << n;
    hovered[d] = Shot(n + "-d-grid-hovered");
    const TimerCallbackInfo timer = *popupTimer();
    int32_t result = 0;
    timer.callback(timer.context, timer.id, &result);  // the 500 ms are up
    CStyleViewWindow* popup = dlg->GetMainPage()->GetPhotoGrid()->GetResultPopup();
    ASSERT_NE(popup, nullptr) << n;
    ASSERT_TRUE(Until([&] {
      CGridItemBase* item = popup->GetGridControl()->GetItem(0);
      return popup->GetNative()->IsVisible() && item && item->GetBoundElement();
    })) << n;
    Until([] { return false; }, 300);  // the preview decodes its file
    // The popup stands above the item, its middle over the item's middle.
    Element* picture = FindElementByName(dlg->GetContent(), "Img_Pic");
    const ScreenRect placed = popup->GetWindowRect();
    const ScreenRect dialog = dlg->GetWindowRect();
    const DPOINT tl = picture->LocalToWindow({picture->GetActualX(), picture->GetActualY()});
    EXPECT_LE(placed.bottom, dialog.top + static_cast<int32_t>(tl.y) + 2) << n;
    popups[d] = [&] {
      DrawFrames(app, 4);
      BitmapInfoHeader h;
      popup->GetWindow()->CaptureImage(&h, nullptr);
      std::vector<uint8_t> pixels(h.biSizeImage);
      if (!popup->GetWindow()->CaptureImage(&h, pixels.data())) pixels.clear();
      if (const char* folder = std::getenv("LUMETRIX_CONTACT_SHEET"); folder && !pixels.empty())
        plat::WritePng(std::string(folder) + "/" + n + "-e-result-popup.png", h.biWidth, h.biHeight,
                       pixels.data(), h.biWidth * 4);
      return pixels;
    }();
    ASSERT_FALSE(popups[d].empty()) << n;
    // A click on the preview opens the review on that result.
    Element* preview = popup->GetGridControl()->GetItem(0)->GetBoundElement();
    const DPOINT ptl = preview->LocalToWindow({preview->GetActualX(), preview->GetActualY()});
    const DPOINT psize = preview->LocalToWindowSize(preview->GetActualWidth(), preview->GetActualHeight());
    ASSERT_TRUE(Xdotool({"mousemove", "--sync",
                         std::to_string(placed.left + static_cast<int32_t>(ptl.x + psize.x / 2)),
                         std::to_string(placed.top + static_cast<int32_t>(ptl.y + psize.y / 2))}));
    Until([] { return false; }, 100);
    ASSERT_TRUE(Xdotool({"click", "1"}));
    EXPECT_TRUE(Until([&] { return dlg->GetCurrentStep() == kExportStepCompare; })) << n;
    EXPECT_EQ(TextOf(FindElementByName(dlg->GetContent(), "Txt_Name")), L"anna.jpg") << n;
    EXPECT_TRUE(Until([&] { return !popup->GetNative()->IsVisible(); }, 3000)) << n;
    Shot(n + "-f-review-from-popup");
    CloseAll();
    fs::remove_all(tmp / "out");
    fs::remove_all(tmp / "src");
  }
  EXPECT_LT(MeanDifference(hovered[0], hovered[1]), 3.0);
  ASSERT_EQ(popups[0].size(), popups[1].size());
  EXPECT_LT(MeanDifference(popups[0], popups[1]), 3.0);
}

}  // namespace
}  // namespace apptest
