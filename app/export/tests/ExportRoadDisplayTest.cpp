// The photographer's whole road in a real SDL window (Xvfb and Mesa's llvmpipe in CI) on both
// rendering devices, driven through the X server with xdotool as a user would: a folder of photos of
// people opened in the main window (each photo carries Exif of its own), one style given to every
// photo, one slider of the Custom tab dragged on the current photo, then File > Export photos...:
// quality 85 and a rename rule typed, one extra style checked, Export clicked, the progress followed to
// the summary, three results reviewed beside their photos (a face of the strip zooms both views), one
// result deleted, the dialog closed. The review's zoom bar and face strip match their goldens. Then every file the export wrote is there, decodes, keeps its
// photo's Exif, and nothing was overwritten (a file planted under the first name stays, the photos are
// unchanged); Save as writes one TIFF. LUMETRIX_ROAD_PHOTOS sets the number of photos (3 by default,
// which keeps the test to seconds a device; the report's run uses 30). Skips without a display or
// without xdotool, and without exiftool (which checks the Exif) except under CI, where it fails.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

#include "app/edit/EditResLoader.h"
#include "app/export/ExportComparePage.h"
#include "app/export/ExportDlg.h"
#include "app/export/ExportMainPage.h"
#include "app/mainwnd/AppMenus.h"
#include "app/mainwnd/SaveAsDlg.h"
#include "app/mainwnd/tests/DisplayGolden.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/panels/EditScreenSidePanel.h"
#include "app/view/tests/EditScreenFixture.h"
#include "codec/facade/ImageIOTools.h"
#include "platform/Folders.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "platform/tests/TrashHome.h"
#include "testdata/MissingTool.h"
#include "ui/controls/Button.h"
#include "ui/markup/ElementFactories.h"
#include "ui/window/Modal.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/XDrive.h"

namespace apptest {
namespace {

using namespace MyApp;
namespace fs = std::filesystem;

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe)) out += chunk;
    pclose(pipe);
  }
  return out;
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ExportRoadDisplayTest : public ::testing::Test, public EditScreenDisplayWorld {
 protected:
  void SetUp() override {
    if (!uiwin::HaveXdotool()) GTEST_SKIP() << "no xdotool";
    sdl = plat::CreateSdlWindowSystem();
    if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
    if (Shell("exiftool -ver").empty()) SKIP_OR_FAIL_MISSING("exiftool checks the Exif of the results");
    plat::SetWindowSystem(sdl.get());
    InitMarkupFramework();
    StartWorld();
    CKarvexEngine::LoadEngineData(LUMETRIX_PROGRAM_BIN);
    const char* env = std::getenv("LUMETRIX_ROAD_PHOTOS");
    count = std::max(2, env ? std::atoi(env) : 3);
    MakePhotos();
    // The program folder's preset styles: the style given to every photo and the extra one.
    loader =
        new CLumetrixEditResLoader(EditResPaths{std::string(LUMETRIX_PROGRAM_BIN) + "/", tmp / "custom/"},
                                   services->GetDefaultOperationQueue());
    loader->Init(0);
    for (int i = 0; i < 500 && presets.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      loader->GetStylesByType(1, &presets);
    }
  }
  void TearDown() override {
    Close();
    if (loader) loader->Exit();
    loader = nullptr;
    presets.clear();
    StopWorld();
    plat::SetWindowSystem(nullptr);
    sdl.reset();
  }
  // Photos of one, two or three people side by side (the shipped portrait and the test faces), at
  // sizes a little apart, each with Exif of its own written by exiftool.
  void MakePhotos() {
    src = plat::test::TrashHome::Root() + "/road-" + std::to_string(::getpid());
    fs::remove_all(src);
    fs::create_directories(src);
    CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
    std::vector<CAppAutoPtr<CImageData>> faces;
    for (const std::string& f : {std::string(LUMETRIX_DATA) + "/samples/grace_hopper.jpg",
                                 std::string(LUMETRIX_TESTDATA) + "/engine/faces/avatar-smile.jpg",
                                 std::string(LUMETRIX_TESTDATA) + "/engine/faces/avatar-closed.jpg"}) {
      CImageData* raw = nullptr;
      ASSERT_TRUE(io->LoadImageFit(plat::Utf8ToWide(f).c_str(), &raw, 600, CodecPixelBgr24)) << f;
      faces.emplace_back();
      faces.back().Attach(raw);
    }
    for (int i = 0; i < count; ++i) {
      const int people = 1 + i % 3;
      // Side by side on one canvas, each face photo at the same height.
      constexpr int32_t kHeight = 600;  // above the smallest photo the set takes
      std::vector<CAppAutoPtr<CImageData>> parts;
      int32_t width = 0;
      for (int k = 0; k < people; ++k) {
        CImageData* face = faces[static_cast<size_t>((i + k) % 3)].Get();
        SIZE s{};
        face->GetSize(&s);
        const SIZE t{(s.cx * kHeight / s.cy) & ~1, kHeight};
        CImageData* raw = nullptr;
        ASSERT_TRUE(io->ResizeImage(face, &raw, t));
        parts.emplace_back();
        parts.back().Attach(raw);
        width += t.cx;
      }
      const uint64_t stride = CImageData::RowBytes(24, static_cast<uint32_t>(width));
      const size_t size = 40 + static_cast<size_t>(stride) * kHeight;
      void* block = std::malloc(size);
      InitBitmapInfoHeader(block, width, kHeight, 24);
      int32_t x = 0;
      for (const auto& part : parts) {
        SIZE s{};
        part->GetSize(&s);
        const uint64_t from = CImageData::RowBytes(24, static_cast<uint32_t>(s.cx));
        for (int32_t y = 0; y < kHeight; ++y)
          std::memcpy(static_cast<uint8_t*>(block) + 40 + stride * static_cast<uint64_t>(y) + 3 * x,
                      static_cast<const uint8_t*>(part->GetData()) + 40 + from * static_cast<uint64_t>(y),
                      static_cast<size_t>(3 * s.cx));
        x += s.cx;
      }
      CAppAutoPtr<CImageData> canvas(new CImageData());
      canvas->Attach(block, static_cast<uint32_t>(size), width, kHeight, 1, 0);
      // A little apart in size: the largest one and a half times the smallest.
      const double scale = 1.0 + static_cast<double>(i % 5) / 8;
      const SIZE target{static_cast<int32_t>(width * scale) & ~1, static_cast<int32_t>(kHeight * scale) & ~1};
      CImageData* big = nullptr;
      ASSERT_TRUE(io->ResizeImage(canvas.Get(), &big, target));
      CAppAutoPtr<CImageData> photo;
      photo.Attach(big);
      char name[48];
      std::snprintf(name, sizeof name, "people-%02d.jpg", i);
      ASSERT_TRUE(io->SaveImage(photo.Get(), target, plat::Utf8ToWide(src + "/" + name).c_str(), 90,
                                CodecPixelBgr24, nullptr, nullptr));
    }
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original -Make=RoadTest -Model=Camera "
                           "'-DateTimeOriginal=2021:05:06 07:08:09' '" +
                           src + "'")
                              .c_str()),
              0);
    for (const auto& e : fs::directory_iterator(src))
      before[e.path().filename().string()] = Contents(e.path());
  }

  // The main window with the edit screen and the side panel, the folder opened, every photo's faces
  // found and the first photo shown.
  bool Open(RenderThread::DeviceFactory factory) {
    if (!StartEditScreen(
            factory, 1280, 900,
            "[GeneralSetting]\nSelectStyle_FIRSTLOAD=0\nExportGrid_FIRSTLOAD=0\nCleanupPanel_FIRSTLOAD=0\n"
            "[ExportSetting]\nExportPath=" +
                out + "\nCreateSubFolder=0\nSaveAsFolder=" + saved + "\nSaveAsFormatIndex=1\n",
            [this] { manager->SetExportEntry([this] { OpenExportDialog(); }); }))
      return false;
    manager->OpenFiles({plat::Utf8ToWide(src)}, 0);
    return Until(
        [&] {
          if (photos->GetCount() != count || !View() || View()->IsWaitShown()) return false;
          for (int32_t i = 0; i < count; ++i) {
            CMediaInfo* raw = nullptr;
            if (!photos->GetMediaInfoAt(i, &raw) || !raw) return false;
            const int32_t status = raw->GetFaceDetectStatus();
            raw->Release();
            if (status != kFaceStatusStored && status != kFaceStatusFailed) return false;
          }
          return Settled(Current());
        },
        12000);
  }
  // What the menu's entry opens: the export dialog over the main window as the program's opens it,
  // shown without its modal loop, so that the test's own loop goes on driving it.
  void OpenExportDialog() {
    ExportDlgServices s;
    s.exporting.photoSet = photos.Get();
    s.exporting.detector = detector.Get();
    s.exporting.edit = editor.Get();
    s.exporting.loader = loader.Get();
    s.exporting.centre = centre.Get();
    s.exporting.queue = services->GetDefaultOperationQueue();
    s.exporting.detectionRunning = [] { return true; };
    s.exporting.software = L"Lumetrix";
    s.ask = [](const std::wstring&, uint32_t, int32_t, uint32_t) { return kMsgResultYes; };
    s.openFolder = [](const std::wstring&) {};
    dlg = Make<CExportDlg>(framework.Get(), manager.Get(), std::move(s));
    const std::wstring path = plat::Utf8ToWide(std::string(LUMETRIX_UI_DIR) + "/App_Export.xml");
    if (!dlg->Create(kDialogExStyle, kDialogStyle, path.c_str(), nullptr,
                     {0, 0, kExportDlgWidth, kExportDlgHeight}, app, manager->GetWindow(),
                     manager->GetSkinResources(), 1)) {
      Object::Dispose(dlg.Detach());
      return;
    }
    dlg->ShowWindow(SW_SHOW);
    dlg->MoveWindow({0, 0, kExportDlgWidth, kExportDlgHeight});
  }
  void Close() {
    if (dlg) {
      dlg->Close();
      Object::Dispose(dlg.Detach());
    }
    CloseEditScreen();
  }
  bool Until(const std::function<bool()>& done, int turns = 2000) {
    return EditScreenDisplayWorld::Until(done, turns, true);
  }
  void Settle(int turns = 20) {
    Until([] { return false; }, turns);
  }
  // The point of an element of a window on the X screen (fx, fy: where in it, 0.5 the middle).
  static bool ScreenPoint(CMyQulWindow* w, Element* e, double fx, double fy, int32_t* x, int32_t* y) {
    if (!w || !e || e->GetActualWidth() <= 0) return false;
    const DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
    const DPOINT size = e->LocalToWindowSize(e->GetActualWidth(), e->GetActualHeight());
    int32_t ox = 0, oy = 0;
    w->GetWindow()->GetHwnd()->GetClientOrigin(&ox, &oy);
    *x = ox + static_cast<int32_t>(tl.x + size.x * fx);
    *y = oy + static_cast<int32_t>(tl.y + size.y * fy);
    return true;
  }
  bool ClickOn(CMyQulWindow* w, Element* e, double fx = 0.5, double fy = 0.5) {
    int32_t x = 0, y = 0;
    if (!ScreenPoint(w, e, fx, fy, &x, &y)) return false;
    // Without --sync: xdotool would wait for a move that does not come when the pointer is there.
    uiwin::Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
    Settle(10);
    uiwin::Xdo("click 1");
    Settle(20);
    return true;
  }
  bool Click(const char* name) { return ClickOn(dlg.Get(), FindElementByName(dlg->GetContent(), name)); }
  bool ClickMain(const char* name) {
    return ClickOn(manager.Get(), FindElementByName(manager->GetContent(), name));
  }
  // Text typed into a box after a click on it (the click gives the window the keyboard).
  bool TypeInto(const char* name, const std::string& text) {
    if (!Click(name)) return false;
    uiwin::Xdo("key End BackSpace BackSpace BackSpace BackSpace");
    uiwin::Xdo("type --delay 30 '" + text + "'");
    Settle(40);
    return true;
  }
  // Presses on the element's middle, moves by dx in steps and lets go there.
  bool DragMain(Element* e, int dx) {
    int32_t x = 0, y = 0;
    if (!ScreenPoint(manager.Get(), e, 0.5, 0.5, &x, &y)) return false;
    uiwin::Xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
    Settle(10);
    for (int step = 1; step <= 4; ++step)
      uiwin::Xdo("mousemove --sync " + std::to_string(x + dx * step / 4) + " " + std::to_string(y));
    uiwin::Xdo("mouseup 1");
    Settle(30);
    return true;
  }
  std::string Text(const char* name) {
    return plat::WideToUtf8(TextOf(FindElementByName(dlg->GetContent(), name)));
  }
  CExportMainPage* Page() { return dlg ? dlg->GetMainPage() : nullptr; }
  static const tagStyleParam* BlockOf(CMediaInfo* photo) {
    CStyleResource* raw = nullptr;
    if (!photo || !photo->GetStyleResource(&raw) || !raw) return nullptr;
    raw->Release();  // the photo keeps it
    return raw->GetStyleParam();
  }

  // The rows of a window's capture that an element spans, across the whole width.
  struct Rows {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
  };
  static Rows RowsOf(const std::vector<uint8_t>& shot, int32_t width, int32_t height, Element* e) {
    Rows rows;
    if (!e || shot.size() < static_cast<size_t>(width) * height * 4) return rows;
    const int32_t top = std::max(0, static_cast<int32_t>(e->GetActualY()));
    const int32_t bottom = std::min(height, static_cast<int32_t>(e->GetActualY() + e->GetActualHeight()));
    if (bottom <= top) return rows;
    rows.width = width, rows.height = bottom - top;
    rows.pixels.assign(shot.begin() + static_cast<ptrdiff_t>(top) * width * 4,
                       shot.begin() + static_cast<ptrdiff_t>(bottom) * width * 4);
    return rows;
  }

  plat::test::ScopedEnv program{plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN};
  Rows reviewRows[2][2];  // per device: the zoom bar's row, the face strip's
  CAppAutoPtr<CLumetrixEditResLoader> loader;
  std::vector<CAppAutoPtr<CStyleResource>> presets;
  Ref<CExportDlg> dlg;
  int count = 3;
  std::string src, out, saved;
  std::map<std::string, std::string> before;  // each photo's bytes before the road
};

TEST_F(ExportRoadDisplayTest, FromAFolderOfPhotosToCheckedFilesOnBothDevices) {
  ASSERT_FALSE(presets.empty());
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  for (int d = 0; d < 2; ++d) {
    const std::string device = d ? "gl" : "sw";
    SCOPED_TRACE(device);
    out = plat::test::TrashHome::Root() + "/road-out-" + device;
    saved = plat::test::TrashHome::Root() + "/road-saved-" + device;
    fs::remove_all(out);
    fs::remove_all(saved);
    fs::create_directories(out);
    fs::create_directories(saved);
    // A file under the name the first result would take: it stays as it is.
    std::ofstream(out + "/Road_1.jpg") << "not ours";
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(Open(factories[d]));

    // One style for every photo, as the style panel's choice applied to all.
    CStyleResource* style = presets.front().Get();
    photos->SetStyleToAll(style);
    View()->ShowPhoto(Current(), true);
    ASSERT_TRUE(Until([&] { return Current()->GetResultImageStatus() == kImageStatusReady; }));
    // One slider of the Custom tab, on the current photo only: soft skin dragged to the right.
    ASSERT_TRUE(ClickMain("Chk_Beautify"));
    Element* group = FindElementByName(manager->GetContent(), "Chk_SSOpen");
    ASSERT_TRUE(ClickOn(manager.Get(), group, 0.3, 0.5));
    Element* bar = FindElementByName(manager->GetContent(), "Scr_SS");
    ASSERT_NE(bar, nullptr);
    const int32_t was = BlockOf(Current()) ? BlockOf(Current())->skinCleanIntensity : -1;
    ASSERT_TRUE(DragMain(FindElementByName(bar, "thumb"), 60));
    ASSERT_TRUE(Until([&] {
      const tagStyleParam* block = BlockOf(Current());
      return block && block->skinCleanIntensity != was;
    }));
    CMediaInfo* other = nullptr;
    ASSERT_TRUE(photos->GetMediaInfoAt(1, &other));
    EXPECT_EQ(BlockOf(other)->skinCleanIntensity, style->GetStyleParam()->skinCleanIntensity);
    other->Release();

    // File > Export photos...
    ASSERT_TRUE(ClickMain("Itm_File"));
    CAppMenu* file = manager->GetAppMenu(AppMenu::File);
    ASSERT_TRUE(file && file->GetMenu() && file->GetMenu()->GetWindow());
    ASSERT_TRUE(Until([&] { return file->GetItem("Itm_Export")->GetActualWidth() > 0; }));
    {
      Window* w = file->GetMenu()->GetWindow();
      Element* item = file->GetItem("Itm_Export");
      int32_t x = 0, y = 0;
      w->GetHwnd()->GetClientOrigin(&x, &y);
      const DPOINT tl = item->LocalToWindow({item->GetActualX(), item->GetActualY()});
      const DPOINT size = item->LocalToWindowSize(item->GetActualWidth(), item->GetActualHeight());
      uiwin::XClickAt(x + static_cast<int32_t>(tl.x + size.x / 2),
                      y + static_cast<int32_t>(tl.y + size.y / 2));
    }
    ASSERT_TRUE(Until([&] { return dlg && Page() && Page()->GetPageState() == kPageSettings; }));
    Settle(40);
    ASSERT_TRUE(TypeInto("Edt_SrcollQuality", "85"));
    EXPECT_EQ(Page()->GetQuality(), 85);
    ASSERT_TRUE(TypeInto("Edt_ReNameFile", "Road"));
    ASSERT_TRUE(Click("Chk_StyleName"));  // the first extra style of the list
    ASSERT_EQ(Page()->GetChosenStyles().size(), 1u);
    ASSERT_TRUE(Click("Btn_Start"));
    // The progress moves on to the summary.
    std::vector<int32_t> seen;
    ASSERT_TRUE(Until(
        [&] {
          const int32_t n = dlg->GetExportProcessor()->Statistics().resultsWritten;
          if (Page()->GetPageState() == kPageExporting && (seen.empty() || seen.back() != n))
            seen.push_back(n);
          return Page()->GetPageState() == kPageFinished;
        },
        60000));
    EXPECT_GE(seen.size(), 2u) << "the progress was seen moving";
    const int32_t written = dlg->GetExportProcessor()->Statistics().resultsWritten;
    EXPECT_EQ(written, 2 * count);
    EXPECT_EQ(Text("Txt_ExportNumber").find(std::to_string(written)), 0u) << Text("Txt_ExportNumber");
    // The summary names the destination folder on its button.
    auto* folderButton = dynamic_cast<Button*>(FindElementByName(dlg->GetContent(), "Btn_DestFolder"));
    ASSERT_NE(folderButton, nullptr);
    wchar_t named[1024] = {};
    folderButton->GetContent(named, 1024);
    EXPECT_EQ(plat::WideToUtf8(named).find(out), 0u) << plat::WideToUtf8(named);
    // What the export says it wrote.
    std::vector<std::string> files;
    for (const auto& photo : dlg->GetCompareSets()->ExportSet()->Photos()) {
      ResultList results;
      ASSERT_TRUE(dlg->GetCompareSets()->ResultSet()->FindGroupByPath(photo->GetPath(), &results));
      for (const auto& r : results) files.push_back(plat::WideToUtf8(r->GetPath()));
    }
    ASSERT_EQ(static_cast<int32_t>(files.size()), written);

    // The review: three results beside their photos, a face of the strip zooming both views.
    ASSERT_TRUE(Click("Btn_DoneShow"));
    ASSERT_TRUE(Until([&] { return dlg->GetCurrentStep() == kExportStepCompare; }));
    CExportComparePage* review = dlg->GetComparePage();
    std::vector<std::string> reviewed;
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(Until([&] {
        return review->IsFullShown(kSideLeft) && review->IsFullShown(kSideRight);
      }));  // what the sets' loaders delivered
      Settle(20);
      reviewed.push_back(Text("Txt_NameE"));
      if (k == 0) {
        const double fit = review->GetViewer()->GetFitScale();
        // The strip's first picture: 4 pixels of margin, then the 40-pixel item.
        Element* strip = FindElementByName(dlg->GetContent(), "TMG_portrait");
        ASSERT_TRUE(strip && strip->GetActualWidth() > 0);
        ASSERT_TRUE(ClickOn(dlg.Get(), strip, 24.0 / strip->GetActualWidth(), 0.5));
        EXPECT_TRUE(Until([&] { return review->GetViewer()->GetScale() > fit * 1.2; }));
        EXPECT_DOUBLE_EQ(review->GetViewer()->LeftView()->GetScale(),
                         review->GetViewer()->RightView()->GetScale());
        EXPECT_TRUE(Until([&] { return !review->GetViewer()->IsZoomBusy(); }));
        Settle(20);
        int32_t w = 0, h = 0;
        const std::vector<uint8_t> shot =
            CaptureForSheet(dlg->GetWindow(), "review-face-strip-" + device, &w, &h);
        // The rows a user reads: the zoom bar's (its thumb where the zoom ended) and the face strip's.
        Element* zoomRow = FindElementByName(dlg->GetContent(), "Scr_Zoom")->GetParentElement();
        reviewRows[d][0] = RowsOf(shot, w, h, zoomRow);
        reviewRows[d][1] = RowsOf(shot, w, h, FindElementByName(dlg->GetContent(), "Dpl_faceBinRoot"));
      }
      if (k < 2) {
        ASSERT_TRUE(Click("Btn_RightE"));
      }
    }
    EXPECT_EQ(reviewed[0], fs::path(files[0]).filename().string());
    EXPECT_EQ(reviewed[1], fs::path(files[1]).filename().string());
    EXPECT_EQ(reviewed[2], fs::path(files[2]).filename().string());
    EXPECT_EQ(review->GetPhotoIndex(), 1);
    // Deleting the shown one: to the trash, its photo stays.
    ASSERT_TRUE(Click("Btn_Delete"));
    ASSERT_TRUE(Until([&] { return !fs::exists(files[2]); }));
    EXPECT_TRUE(
        fs::exists(plat::test::TrashHome::Trash() + "/files/" + fs::path(files[2]).filename().string()));
    ASSERT_TRUE(Click("Btn_OK"));
    ASSERT_TRUE(Until([&] { return dlg->GetCurrentStep() == kExportStepMain; }));
    // "Close" ends the dialog's loop (the window then goes, as the end of the modal loop takes it).
    ASSERT_TRUE(Click("Btn_FinishClose"));
    ASSERT_TRUE(Until([&] { return dlg->GetModal() && !dlg->GetModal()->IsRunning(); }));
    EXPECT_EQ(dlg->GetModal()->GetResult(), kDialogCancelled);
    dlg->OnEndModal(1);  // closed, and its loop leaves the chain for the next dialog's
    Object::Dispose(dlg.Detach());

    // Every file the export wrote but the deleted one is there, decodes, and keeps its photo's Exif;
    // the planted file and the photos are as they were.
    CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
    for (size_t i = 0; i < files.size(); ++i) {
      if (i == 2) continue;
      SCOPED_TRACE(files[i]);
      ASSERT_TRUE(fs::exists(files[i]));
      EXPECT_EQ(fs::path(files[i]).parent_path().string(), out);
      CImageData* raw = nullptr;
      EXPECT_TRUE(io->LoadImage(plat::Utf8ToWide(files[i]).c_str(), &raw, 0, CodecPixelBgr24));
      if (raw) raw->Release();
      EXPECT_EQ(Shell("exiftool -s -s -s -Make -Model -DateTimeOriginal '" + files[i] + "'"),
                "RoadTest\nCamera\n2021:05:06 07:08:09\n");
    }
    EXPECT_EQ(Contents(out + "/Road_1.jpg"), "not ours");
    size_t inOut = 0;
    for (const auto& e : fs::directory_iterator(out)) inOut += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(inOut, files.size());  // the results less the deleted one, and the planted file
    for (const auto& [name, bytes] : before) EXPECT_TRUE(Contents(src + "/" + name) == bytes) << name;

    // Save as: one TIFF of the current photo, in the folder and format the settings remember.
    Ref<CSaveAsDlg> saveAs = Make<CSaveAsDlg>(framework.Get(), manager.Get());
    saveAs->SetPhotoForTesting(Current());
    const std::wstring markup = plat::Utf8ToWide(std::string(LUMETRIX_UI_DIR) + "/LX_SaveAs.xml");
    ASSERT_TRUE(saveAs->Create(kDialogExStyle, kDialogStyle, markup.c_str(), nullptr, {0, 0, 384, 200}, app,
                               manager->GetWindow(), manager->GetSkinResources(), 1));
    saveAs->ShowWindow(SW_SHOW);
    Settle(30);
    ASSERT_TRUE(ClickOn(saveAs.Get(), FindElementByName(saveAs->GetContent(), "Btn_OK")));
    ASSERT_TRUE(Until([&] { return !saveAs->SavedPath().empty(); }));
    std::vector<std::string> tiffs;
    for (const auto& e : fs::directory_iterator(saved)) tiffs.push_back(e.path().filename().string());
    ASSERT_EQ(tiffs.size(), 1u);
    EXPECT_EQ(fs::path(tiffs[0]).extension(), ".tiff");
    CImageData* raw = nullptr;
    EXPECT_TRUE(io->LoadImage(plat::Utf8ToWide(saved + "/" + tiffs[0]).c_str(), &raw, 0, CodecPixelBgr24));
    if (raw) raw->Release();
    saveAs->Close();
    Object::Dispose(saveAs.Detach());
    Close();
    std::printf("[ road ] %s: %d photos, %d files, %.1f s\n", device.c_str(), count, written,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  // The review's zoom bar and face strip (the face's picture in it) match their goldens on both devices.
  const char* const goldens[2] = {"app/export-review-zoom-bar.png", "app/export-review-face-strip.png"};
  for (int i = 0; i < 2; ++i)
    ExpectDevicesMatchGolden(goldens[i], reviewRows[0][i].width, reviewRows[0][i].height,
                             reviewRows[0][i].pixels, reviewRows[1][i].pixels);
}

}  // namespace
}  // namespace apptest
