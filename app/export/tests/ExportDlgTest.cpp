// The export dialog on the headless screen, driven as a user would (clicks, keys, typed text), with an
// injected clock, questions, folder opener and power manager: settings and their storage, a whole run
// to the summary with a failure listed, the sub-folder option, a second start, closing while an export
// runs, the originals to the trash, the sleep lock and the after-export action with their refusals,
// the first-use hint, and the review of each result beside its photo (steps, the face zoom, deleting a
// result, going back).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/edit/EditProcessorMgr.h"
#include "app/edit/EditResLoader.h"
#include "app/export/ExportComparePage.h"
#include "app/export/ExportDlg.h"
#include "app/export/ExportMainPage.h"
#include "app/export/ExportPhotoGrid.h"
#include "app/export/ExportStyleGrid.h"
#include "app/framework/IniParser.h"
#include "app/library/FaceInfo.h"
#include "app/mainwnd/StyleViewWindow.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "codec/facade/ImageIOTools.h"
#include "platform/CursorTable.h"
#include "platform/Logind.h"
#include "platform/Text.h"
#include "platform/tests/TrashHome.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/Image.h"
#include "ui/controls/ScrollBar.h"
#include "ui/items/ComboBox.h"
#include "ui/window/Application.h"

namespace apptest {
namespace {

using namespace MyApp;
namespace fs = std::filesystem;

// A power manager that answers as told and counts what it was asked.
class FakePower final : public plat::PowerManager {
 public:
  bool Inhibit(const std::string&, const std::string&, std::string* error) override {
    if (!grant) *error = "no logind on this bus";
    held = grant;
    return grant;
  }
  void ReleaseInhibit() override { held = false; }
  bool Inhibiting() const override { return held; }
  bool Suspend(std::string* error) override {
    ++suspends;
    if (!grant) *error = "no logind on this bus";
    return grant;
  }
  bool PowerOff(std::string* error) override {
    ++powerOffs;
    if (!grant) *error = "no logind on this bus";
    return grant;
  }
  bool grant = true, held = false;
  int suspends = 0, powerOffs = 0;
};

class ExportDlgTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    src = plat::test::TrashHome::Root() + "/src-" + std::to_string(++serial);
    out = tmp / "out";
    fs::create_directories(src);
    UserConfig("[App]\nShowWindMax=0\nWindowR=1300\nWindowB=900\n[ExportSetting]\nExportPath=" + out +
               "\nResizeIndex=0\n[GeneralSetting]\nExportGrid_FIRSTLOAD=0\n");
    MakeManager();
    ASSERT_EQ(manager->CreateMainWnd(SW_SHOWNORMAL, {}), 1);
    manager->ShowWindow(SW_SHOWNORMAL);
    Frames();
    loader = new CLumetrixEditResLoader(EditResPaths{}, nullptr);
    edit = new CEditProcessorMgr(LUMETRIX_PROGRAM_BIN);
  }
  void TearDown() override {
    if (dlg) Object::Dispose(dlg.Detach());
    loader = nullptr;
    edit = nullptr;
    MainWndTest::TearDown();
    fs::remove_all(src);
  }
  // Photos of people copied into the source folder, in the photo set; detection marked as ended
  // without a face (their one result is the original), or still planned to hold a run.
  void AddPhotos(const std::vector<std::string>& names, int32_t status = kFaceStatusFailed) {
    std::vector<std::wstring> paths;
    for (const auto& n : names) {
      fs::copy_file(std::string(LUMETRIX_SAMPLES) + "/grace_hopper.jpg", src + "/" + n);
      paths.push_back(plat::Utf8ToWide(src + "/" + n));
    }
    MediaInfoList made, added;
    photos->CreateMediaInfosForPaths(paths, &made);
    for (auto& p : made) p->SetFaceDetectStatus(status);
    photos->SyncAddMediaInfoSet(made, &added, 0);
    for (auto& p : added) listed.push_back(p);
    // A "broken" photo was readable when it was opened and is spoilt on disk since.
    for (const auto& n : names)
      if (n.rfind("broken", 0) == 0) std::ofstream(src + "/" + n, std::ios::trunc) << "not a jpeg any more";
  }
  void Open() {
    ExportDlgServices s;
    s.exporting.photoSet = photos.Get();
    s.exporting.edit = edit.Get();
    s.exporting.loader = loader.Get();
    s.exporting.centre = centre.Get();
    s.exporting.queue = services->GetDefaultOperationQueue();
    s.exporting.detectionRunning = [] { return true; };
    s.power = &power;
    s.ask = [this](const std::wstring& text, uint32_t, int32_t, uint32_t) {
      asked.push_back(text);
      return answer;
    };
    s.openFolder = [this](const std::wstring& f) { opened.push_back(f); };
    s.localTime = [] {
      std::tm t{};
      t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 18, t.tm_hour = 9, t.tm_min = 5;
      return t;
    };
    dlg = Make<CExportDlg>(framework.Get(), manager.Get(), std::move(s));
  }
  CExportMainPage* Page() const { return dlg->GetMainPage(); }
  Element* Find(const char* name) const { return FindElementByName(dlg->GetContent(), name); }
  bool Shown(const char* name) const {
    for (Element* e = Find(name); e; e = e->GetParentElement())
      if (!e->GetVisible()) return false;
    return Find(name) != nullptr;
  }
  std::wstring Text(const char* name) const { return TextOf(Find(name)); }
  void Click(const char* name) {
    int32_t x = 0, y = 0;
    CentreOf(dlg.Get(), name, &x, &y);
    ASSERT_GT(x, 0) << name;
    ClickAt(x, y);
  }
  // Clicks into the text box, selects all and types `text`.
  void Type(const char* box, const std::wstring& text) {
    Click(box);
    screen.KeyDown(plat::VK_END);
    screen.PumpEvents();
    for (int i = 0; i < 8; ++i) Key(plat::VK_BACK);
    for (wchar_t c : text) {
      // Letters and digits with their own key, other characters as text alone.
      const uint32_t vk = std::iswalnum(c) ? static_cast<uint32_t>(std::towupper(c)) : 0;
      screen.KeyDown(vk, false, c);
      screen.PumpEvents();
      screen.KeyUp(vk);
      screen.PumpEvents();
      Frames(1);  // as between a user's key presses
    }
  }
  void Choose(const char* combo, int32_t index) {
    auto* box = dynamic_cast<ComboBox*>(Find(combo));
    ASSERT_NE(box, nullptr) << combo;
    box->SetCurSel(index);  // raises the selection event as a pick from the list does
  }
  // The program clock moves on in frame ticks and the timers due meanwhile run.
  void Elapse(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 16) {
      clock.Advance(16);
      PumpNotifications();
    }
    Frames(1);
  }
  // Delivers the centre's events inside the dialog's loop until `done` or about 20 s.
  bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 4000 && !done(); ++i) {
      PumpNotifications();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    PumpNotifications();
    return done();
  }
  // Waits about 20 s at most for `done` while the centre's events stay undelivered (the UI thread
  // busy elsewhere).
  static bool WaitUndelivered(const std::function<bool()>& done) {
    for (int i = 0; i < 4000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
  }
  // The review shows the full-size images its sets' loaders delivered (the result's only when it has
  // one to show).
  bool ReviewLoaded(bool result = true) {
    return WaitFor([&] {
      CExportComparePage* page = dlg->GetComparePage();
      return page && page->IsFullShown(kSideLeft) && (!result || page->IsFullShown(kSideRight));
    });
  }
  std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  int32_t Stored(const char* key) { return framework->profile->GetUserInt("ExportSetting", key, -1); }

  static inline int serial = 0;
  std::string src, out;
  CAppAutoPtr<CLumetrixEditResLoader> loader;
  CAppAutoPtr<CEditProcessorMgr> edit;
  Ref<CExportDlg> dlg;
  FakePower power;
  MediaInfoList listed;
  std::vector<std::wstring> asked, opened;
  int32_t answer = kMsgResultYes;
};

TEST_F(ExportDlgTest, SettingsFollowTheControlsAndAreStored) {
  AddPhotos({"a.jpg", "b.jpg"});
  Open();
  struct Seen {
    std::wstring select, total, preview, quality;
    int32_t startOn = -1, qualityOn = -1, combo = -1, q = -1;
  } first, typed, tiff;
  auto look = [&](Seen* s) {
    s->select = Text("Txt_InfoSelect");
    s->total = Text("Txt_InfoExport");
    s->preview = Text("Txt_TipFileNamePrefix");
    s->startOn = Find("Btn_Start")->GetEnable();
    s->qualityOn = Find("Comb_Quality")->GetEnable();
    s->combo = dynamic_cast<ComboBox*>(Find("Comb_Quality"))->GetCurSel();
    s->q = Page()->GetQuality();
    auto* box = dynamic_cast<Edit2*>(Find("Edt_SrcollQuality"));
    wchar_t buffer[16] = {};
    box->GetText(buffer, 16);
    s->quality = buffer;
  };
  Script({[&] { look(&first); }, [&] { Type("Edt_SrcollQuality", L"150"); },
          [&] { Type("Edt_ReNameFile", L"Tr/ip*"); },
          [&] {
            look(&typed);
            Choose("Comb_Format", kFormatTiff);
          },
          [&] {
            look(&tiff);
            Key(plat::VK_ESCAPE);
          }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), nullptr), kDialogCancelled);
  EXPECT_EQ(first.select, L"2 photos");
  EXPECT_EQ(first.total, L"2 files to export");
  EXPECT_EQ(first.startOn, 1);
  EXPECT_EQ(first.q, 100);
  EXPECT_EQ(first.preview, L"The first file will be named Photoname.jpg");
  // 150 typed: 100 written back, the list on custom; the rule loses its slash and asterisk at once.
  EXPECT_EQ(typed.quality, L"100");
  EXPECT_EQ(typed.q, 100);
  EXPECT_EQ(typed.combo, kQualityCustomIndex);
  EXPECT_EQ(typed.preview, L"The first file will be named Trip_1.jpg");
  EXPECT_EQ(tiff.qualityOn, 0);
  EXPECT_EQ(tiff.preview, L"The first file will be named Trip_1.tiff");
  std::string rule;
  framework->profile->GetUserString("ExportSetting", "FileNameRule", "", rule);
  EXPECT_EQ(rule, "Trip");
  EXPECT_EQ(Stored("FormatIndex"), kFormatTiff);
  EXPECT_EQ(Stored("QualityIndex"), kQualityCustomIndex);
  EXPECT_EQ(Stored("CustomQuality"), 100);
  // Closed: the sleep lock is let go.
  EXPECT_FALSE(power.held);
}

TEST_F(ExportDlgTest, ARunReachesTheSummaryListsItsFailuresAndWritesIntoTheSubFolder) {
  AddPhotos({"a.jpg", "b.jpg", "broken.jpg"});
  Open();
  const std::string folder = out + "/202612180905";  // the injected clock's stamp
  int32_t stateAfterStart = -1, finished = -1, doneOpenOn = -1;
  std::wstring failures, written, awake;
  Script({[&] {
            Choose("Comb_Resize", 3);  // a 2048 box: every photo is decoded, the broken one fails
            Click("Btn_Start");
          },
          [&] {
            stateAfterStart = Page()->GetPageState();
            awake = Text("Txt_Awake");
            finished = WaitFor([&] { return Page()->GetPageState() == kPageFinished; });
            failures = Text("Txt_Failures2");
            written = Text("Txt_ExportNumber");
            doneOpenOn = Find("Btn_DoneOpen")->GetEnable();
          },
          [&] { Click("Btn_DoneOpen"); }, [&] { Click("Btn_FinishClose"); }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), nullptr), kDialogCancelled);
  EXPECT_EQ(stateAfterStart, kPageExporting);
  EXPECT_EQ(awake, L"The computer will not go to sleep while photos are exported.");
  ASSERT_EQ(finished, 1);
  EXPECT_EQ(written, L"2 files written");
  EXPECT_NE(failures.find(L"1 file could not be written"), std::wstring::npos) << plat::WideToUtf8(failures);
  EXPECT_NE(failures.find(L"broken.jpg: cannot read the photo"), std::wstring::npos)
      << plat::WideToUtf8(failures);
  EXPECT_EQ(Files(folder), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(doneOpenOn, 1);
  EXPECT_EQ(opened, (std::vector<std::wstring>{plat::Utf8ToWide(folder + "/")}));
  // Nothing of the originals was touched.
  EXPECT_EQ(Files(src), (std::vector<std::string>{"a.jpg", "b.jpg", "broken.jpg"}));
}

TEST_F(ExportDlgTest, ASecondStartAndClosingWhileExportingAreRefusedUntilTheUserAgrees) {
  AddPhotos({"held.jpg"}, kFaceStatusPlanned);  // waits for its detection: the run stays under way
  Open();
  int32_t runningAfterNo = -1, stateAfterSecond = -1;
  Script({[&] { Click("Btn_Start"); },
          [&] {
            Page()->StartExport();  // a second start while the first runs
            stateAfterSecond = Page()->GetPageState();
            answer = kMsgResultNo;
            Click("Btn_Close");
          },
          [&] {
            runningAfterNo = dlg->GetExportProcessor()->Running() ? 1 : 0;
            answer = kMsgResultYes;
            Click("Btn_Close");
          }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), nullptr), kDialogCancelled);
  EXPECT_EQ(stateAfterSecond, kPageExporting);
  EXPECT_EQ(runningAfterNo, 1);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], manager->LoadResString("IDS_EXIT_EXPORTING"));
  EXPECT_TRUE(Files(out + "/202612180905").empty());
  // Reopened: the settings again, nothing of the last run.
  listed[0]->SetFaceDetectStatus(kFaceStatusFailed);
  int32_t state = -1;
  Script({[&] {
    state = Page()->GetPageState();
    Key(plat::VK_ESCAPE);
  }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  EXPECT_EQ(state, kPageSettings);
}

// The edit screen decodes a photo with its width and height made even; an edited photo of odd size
// exported from the dialog while that picture is at hand is still written at the photo's own size.
TEST_F(ExportDlgTest, EditedPhotosOfOddSizeAreWrittenAtTheirOwnSize) {
  const SIZE sizes[] = {{726, 825}, {725, 824}, {725, 825}, {726, 824}};
  CAppAutoPtr<CImageIOTools> tools(new CImageIOTools());
  CImageData* raw = nullptr;
  ASSERT_TRUE(tools->LoadImage(plat::Utf8ToWide(std::string(LUMETRIX_SAMPLES) + "/grace_hopper.jpg").c_str(),
                               &raw, 0, CodecPixelBgr24));
  CAppAutoPtr<CImageData> portrait;
  portrait.Attach(raw);
  std::vector<std::wstring> paths;
  for (const SIZE& s : sizes) {
    const std::string path = src + "/odd-" + std::to_string(s.cx) + "x" + std::to_string(s.cy) + ".jpg";
    ASSERT_TRUE(tools->SaveImage(portrait.Get(), s, plat::Utf8ToWide(path).c_str(), 90, CodecPixelBgr24,
                                 nullptr, nullptr));
    paths.push_back(plat::Utf8ToWide(path));
  }
  MediaInfoList made, added;
  photos->CreateMediaInfosForPaths(paths, &made);
  tagSpotParam spots{};
  spots.AddSpot(300, 300, 12);
  for (auto& p : made) {
    // A face as detection leaves it; no style: the spots alone are its edit.
    CAppAutoPtr<CFaceInfoSet> faces(new CFaceInfoSet(p->GetPath(), 0));
    CAppAutoPtr<CFaceInfo> face(new CFaceInfo("k"));
    CFaceFeaturePointsParam points;
    points.rect = {250, 150, 500, 450};
    face->SetFeaturePoints(&points);
    faces->AddFace(face.Get());
    p->SetFaceInfoSet(faces.Get());
    p->SetFaceDetectStatus(kFaceStatusStored);
    p->SetSpotParam(&spots);
    // Decoded as the edit screen decodes it.
    CImageData* shown = nullptr;
    ASSERT_TRUE(tools->LoadImage(p->GetPath().c_str(), &shown, 1, CodecPixelBgr24));
    p->SetOrgImage(shown);
    shown->Release();
    p->SetOrgImageStatus(kImageStatusReady);
  }
  photos->SyncAddMediaInfoSet(made, &added, 0);
  for (auto& p : added) listed.push_back(p);
  Open();
  int32_t finished = -1;
  Script({[&] { Click("Btn_Start"); },
          [&] { finished = WaitFor([&] { return Page()->GetPageState() == kPageFinished; }); },
          [&] { Click("Btn_FinishClose"); }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  ASSERT_EQ(finished, 1);
  auto ReadAll = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const SIZE& s : sizes) {
    const std::string name = "odd-" + std::to_string(s.cx) + "x" + std::to_string(s.cy) + ".jpg";
    CImageData* written = nullptr;
    ASSERT_TRUE(tools->LoadImage(plat::Utf8ToWide(out + "/202612180905/" + name).c_str(), &written, 0,
                                 CodecPixelBgr24))
        << name;
    CAppAutoPtr<CImageData> image;
    image.Attach(written);
    SIZE got{};
    image->GetSize(&got);
    EXPECT_EQ(got.cx, s.cx) << name;
    EXPECT_EQ(got.cy, s.cy) << name;
    EXPECT_NE(ReadAll(out + "/202612180905/" + name), ReadAll(src + "/" + name))
        << name << ": not the file itself";
  }
}

TEST_F(ExportDlgTest, DeletingOriginalsTrashesOnlyPhotosWrittenElsewhere) {
  AddPhotos({"a.jpg", "b.jpg", "broken.jpg"});
  Open();
  bool coverShown = false, coverGone = false;
  std::wstring percent;
  Script({[&] {
            Choose("Comb_Resize", 3);
            Click("Btn_Start");
          },
          [&] { ASSERT_TRUE(WaitFor([&] { return Page()->GetPageState() == kPageFinished; })); },
          [&] {
            Click("Btn_DeleteOriginal");
            coverShown = Shown("Pan_Cover");
            percent = Text("txt_percent");
            coverGone = WaitFor([&] { return !Shown("Pan_Cover"); });
            Key(plat::VK_ESCAPE);
          }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], manager->LoadResString("IDS_REMOVEEXPORTORG"));
  EXPECT_TRUE(coverShown);
  EXPECT_TRUE(percent == L"0%" || percent == L"50%") << plat::WideToUtf8(percent);
  EXPECT_TRUE(coverGone);
  // The photo whose export failed keeps its file; the two exported ones are in the trash.
  EXPECT_EQ(Files(src), (std::vector<std::string>{"broken.jpg"}));
  EXPECT_TRUE(fs::exists(plat::test::TrashHome::Trash() + "/files/a.jpg"));
  EXPECT_EQ(photos->GetCount(), 0);
}

TEST_F(ExportDlgTest, AfterTheOriginalsGoTheHeaderCountsWhatIsLeft) {
  AddPhotos({"a.jpg", "b.jpg"});
  Open();
  std::wstring before, select, toExport;
  int32_t moveOn = -1, reviewOn = -1;
  Script({[&] { Click("Btn_Start"); },
          [&] {
            ASSERT_TRUE(WaitFor([&] { return Page()->GetPageState() == kPageFinished; }));
            before = Text("Txt_InfoSelect");
          },
          [&] {
            Click("Btn_DeleteOriginal");
            ASSERT_TRUE(WaitFor([&] { return !Shown("Pan_Cover"); }));
            select = Text("Txt_InfoSelect"), toExport = Text("Txt_InfoExport");
            moveOn = Find("Btn_DeleteOriginal")->GetEnable(), reviewOn = Find("Btn_DoneShow")->GetEnable();
            Key(plat::VK_ESCAPE);
          }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  EXPECT_EQ(before, L"2 photos");
  EXPECT_EQ(select, L"0 photos");
  EXPECT_EQ(toExport, L"0 files to export");
  EXPECT_EQ(moveOn, 0);
  EXPECT_EQ(reviewOn, 0);
}

TEST_F(ExportDlgTest, CountsAreWordedInTheirNumberAndANoughtIsNotSaid) {
  // The summary's date in the POSIX locale (the one without a short date of its own).
  const char* lcAll = std::getenv("LC_ALL");
  const std::string savedLcAll = lcAll ? lcAll : "";
  setenv("LC_ALL", "C", 1);
  AddPhotos({"a.jpg"});
  Open();
  std::wstring select, toExport, written, noFace, time, date;
  bool faceShown = true, multiShown = true, noFaceShown = false;
  Script({[&] {
            select = Text("Txt_InfoSelect"), toExport = Text("Txt_InfoExport");
            Click("Btn_Start");
          },
          [&] {
            ASSERT_TRUE(WaitFor([&] { return Page()->GetPageState() == kPageFinished; }));
            written = Text("Txt_ExportNumber"), noFace = Text("Txt_NoFaceNum"), time = Text("Txt_ExportTime");
            date = Text("Txt_Date");
            faceShown = Shown("Txt_FaceNum"), multiShown = Shown("Txt_MultiFaceNum");
            noFaceShown = Shown("Txt_NoFaceNum");
            Key(plat::VK_ESCAPE);
          }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  lcAll ? setenv("LC_ALL", savedLcAll.c_str(), 1) : unsetenv("LC_ALL");
  EXPECT_EQ(date, L"Finished on 2026-12-18");
  EXPECT_EQ(select, L"1 photo");
  EXPECT_EQ(toExport, L"1 file to export");
  EXPECT_EQ(written, L"1 file written");
  EXPECT_EQ(noFace, L"No face was found in 1 photo.");
  EXPECT_TRUE(noFaceShown);
  // No photo had a face: those two lines say nothing.
  EXPECT_FALSE(faceShown);
  EXPECT_FALSE(multiShown);
  EXPECT_TRUE(time == L"0 seconds" || time == L"1 second") << plat::WideToUtf8(time);
}

TEST_F(ExportDlgTest, RefusedSleepLockAndAfterExportActionAreShown) {
  AddPhotos({"a.jpg"});
  power.grant = false;
  Open();
  std::wstring awake, after;
  Script({[&] {
            Choose("Comb_Action", kAfterSleep);
            Click("Btn_Start");
          },
          [&] {
            awake = Text("Txt_Awake");
            ASSERT_TRUE(WaitFor([&] { return Page()->GetPageState() == kPageFinished; }));
            after = Text("Txt_AfterAction");
            Key(plat::VK_ESCAPE);
          }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  // The bus's own words go to the log, not to the user.
  EXPECT_EQ(awake, L"The computer may go to sleep during the export.");
  EXPECT_EQ(power.suspends, 1);
  EXPECT_EQ(after, L"The computer was not put to sleep: no logind on this bus");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], after);
  // Granted: one suspend, no note.
  power.grant = true;
  asked.clear();
  Script({[&] {
            Choose("Comb_Action", kAfterShutDown);
            Click("Btn_Start");
          },
          [&] {
            ASSERT_TRUE(WaitFor([&] { return Page()->GetPageState() == kPageFinished; }));
            Key(plat::VK_ESCAPE);
          }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  EXPECT_EQ(power.powerOffs, 1);
  EXPECT_TRUE(asked.empty());
}

TEST_F(ExportDlgTest, TheHintShowsOnceAndEnterHidesIt) {
  AddPhotos({"a.jpg"});
  framework->profile->SetUserInt("GeneralSetting", "ExportGrid_FIRSTLOAD", 1);
  framework->profile->FlushUser();
  Open();
  bool shown = false, hidden = false;
  int32_t state = -1;
  Script({[&] {
            shown = Shown("Grd_Export");
            Key(plat::VK_RETURN);  // taken by the hint, not the export
          },
          [&] {
            hidden = !Shown("Grd_Export");
            state = Page()->GetPageState();
            Key(plat::VK_ESCAPE);
          }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(hidden);
  EXPECT_EQ(state, kPageSettings);
  // Shown once is in the settings file at once: a program killed now does not show it again.
  {
    CMyIniParser file(true);
    file.Load(plat::Utf8ToWide(tmp / "UserConfig.set"));
    EXPECT_EQ(file.GetInt("GeneralSetting", "ExportGrid_FIRSTLOAD", 1), 0);
  }
  Script({[&] {
    shown = Shown("Grd_Export");
    Key(plat::VK_ESCAPE);
  }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  EXPECT_FALSE(shown);
}

TEST_F(ExportDlgTest, ExtraStylesAddOneResultPerPhotoWhileChecked) {
  AddPhotos({"a.jpg", "b.jpg"}, kFaceStatusNone);  // detection to come: each may take extra styles
  tagStyleParam on = tagStyleParam::MakeDefault();
  on.enableSkin = on.skinCleanEnable = 1;
  for (const auto& [name, id] : {std::pair<const wchar_t*, int32_t>{L"Warm", 9101}, {L"Cool", 9102}}) {
    CStyleResource* made = nullptr;
    ASSERT_EQ(loader->CreateCustomStyle(name, tmp / (std::to_string(id) + ".ini"), &on, &made, id), S_OK);
    CAppAutoPtr<CStyleResource>().Attach(made);
  }
  Open();
  int32_t items = -1, checkedAfterClick = -1;
  std::wstring label, totalChecked, totalUnchecked;
  std::vector<std::wstring> chosen;
  bool anyCase = false;
  Script({[&] {
            items = Page()->GetStyleGrid() ? Page()->GetStyleGrid()->GetItemCount() : -1;
            label = Text("Txt_StyleName");
            Click("Chk_StyleName");
          },
          [&] {
            checkedAfterClick = dynamic_cast<CheckBox*>(Find("Chk_StyleName"))->GetIsChecked();
            chosen = Page()->GetChosenStyles();
            anyCase = Page()->IsStyleChosen(L"WARM") == 1;
            totalChecked = Text("Txt_InfoExport");
            Page()->ToggleStyle(1, L"warm");  // the same name again: listed once
            Click("Chk_StyleName");
          },
          [&] {
            totalUnchecked = Text("Txt_InfoExport");
            Key(plat::VK_ESCAPE);
          }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  EXPECT_EQ(items, 2);
  EXPECT_EQ(label, L"Warm");
  EXPECT_EQ(checkedAfterClick, 1);
  EXPECT_EQ(chosen, (std::vector<std::wstring>{L"Warm"}));
  EXPECT_TRUE(anyCase);
  EXPECT_EQ(totalChecked, L"4 files to export");
  EXPECT_EQ(totalUnchecked, L"2 files to export");
  EXPECT_TRUE(Page() == nullptr || Page()->GetChosenStyles().empty());
}

TEST_F(ExportDlgTest, PhotoGridBadgesFollowTheResultsAndFacelessPhotosLeaveWhenOnlyEditedGoOut) {
  AddPhotos({"a.jpg", "b.jpg", "c.jpg"}, kFaceStatusNone);
  tagStyleParam on = tagStyleParam::MakeDefault();
  on.enableSkin = on.skinCleanEnable = 1;
  CStyleResource* made = nullptr;
  ASSERT_EQ(loader->CreateCustomStyle(L"Warm", tmp / "9101.ini", &on, &made, 9101), S_OK);
  CAppAutoPtr<CStyleResource> warm;
  warm.Attach(made);
  for (auto& p : listed) p->SetStyleResource(warm.Get());  // all three edited
  Open();
  struct Marks {
    bool badge = false, noFace = false;
    std::wstring count;
  };
  auto marksOf = [&](int32_t index) {
    Marks m;
    auto* item = Page()->GetPhotoGrid()->GetItem(index);
    Element* presenter = item ? item->GetBoundElement() : nullptr;
    if (!presenter) return m;
    auto visible = [&](const char* n) {
      Element* e = FindElementByName(presenter, n);
      return e && e->GetVisible();
    };
    m.badge = visible("Pan_Num");
    m.noFace = visible("Pan_noface");
    if (auto* num = dynamic_cast<Button*>(FindElementByName(presenter, "Txt_Num"))) {
      wchar_t text[16] = {};
      num->GetContent(text, 16);
      m.count = text;
    }
    return m;
  };
  auto frames = [&](int32_t index) {  // {hover frame, normal frame} shown
    Element* presenter = Page()->GetPhotoGrid()->GetItem(index)->GetBoundElement();
    Element* roll = presenter ? FindElementByName(presenter, "Item_Roll") : nullptr;
    Element* norm = presenter ? FindElementByName(presenter, "Item_Norm") : nullptr;
    return std::pair<bool, bool>{roll && roll->GetVisible(), norm && norm->GetVisible()};
  };
  auto pointAt = [&](const char* name) {
    int32_t x = 0, y = 0;
    CentreOf(dlg.Get(), name, &x, &y);
    screen.MoveMouse(x, y);
    screen.PumpEvents();
  };
  std::pair<bool, bool> overFrames, awayFrames;
  Marks oneResult, twoResults, keptMarks;
  int32_t itemsAfterDrop = -1, photosAfterDrop = -1, groupsAfterDrop = -1, itemsKept = -1;
  int32_t droppedMarkedRemoved = -1;
  bool thumbnails = false;
  std::wstring totalAfterDrop;
  CCompareFileSetMgr* sets = nullptr;
  Script({[&] {
            ASSERT_NE(Page()->GetPhotoGrid(), nullptr);
            // No bin loaded them: the export photo set's loader brings each item its thumbnail.
            thumbnails = WaitFor([&] {
              for (int32_t i = 0; i < 3; ++i) {
                auto* item = Page()->GetPhotoGrid()->GetItem(i);
                Element* presenter = item ? item->GetBoundElement() : nullptr;
                auto* image =
                    presenter ? dynamic_cast<Image*>(FindElementByName(presenter, "Img_Pic")) : nullptr;
                if (!image || !image->GetImageThumb()) return false;
              }
              return true;
            });
            oneResult = marksOf(0);
            Page()->ToggleStyle(1, L"Warm");
            pointAt("Img_Pic");  // the first item's picture
          },
          [&] {
            twoResults = marksOf(0);
            overFrames = frames(0);
            pointAt("Btn_Start");
          },
          [&] {
            awayFrames = frames(0);
            Click("Chk_ExportOnly");
          },
          [&] {
            // a's detection ends without a face: no longer edited, it leaves list and sets.
            listed[0]->SetFaceDetectStatus(kFaceStatusFailed);
            Page()->GetPhotoGrid()->OnFaceDetectFinished(listed[0]->GetPath());
            sets = dlg->GetCompareSets();
            itemsAfterDrop = Page()->GetPhotoGrid()->GetItemCount();
            photosAfterDrop = sets->ExportSet()->GetCount();
            groupsAfterDrop = sets->ResultSet()->GetGroupCount();
            totalAfterDrop = Text("Txt_InfoExport");
            droppedMarkedRemoved = listed[0]->IsRemoved();  // the library still has it
            Click("Chk_ExportOnly");
          },
          [&] {
            // With every photo going out, a faceless one stays, marked.
            listed[1]->SetFaceDetectStatus(kFaceStatusFailed);
            Page()->GetPhotoGrid()->OnFaceDetectFinished(listed[1]->GetPath());
            itemsKept = Page()->GetPhotoGrid()->GetItemCount();
          },
          [&] {
            keptMarks = marksOf(1);
            Key(plat::VK_ESCAPE);
          }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  EXPECT_TRUE(thumbnails);
  EXPECT_EQ(overFrames, std::make_pair(true, false));
  EXPECT_EQ(awayFrames, std::make_pair(false, true));
  EXPECT_FALSE(oneResult.badge);
  EXPECT_TRUE(twoResults.badge);
  EXPECT_EQ(twoResults.count, L"2");
  EXPECT_FALSE(twoResults.noFace);
  EXPECT_EQ(itemsAfterDrop, 2);
  EXPECT_EQ(photosAfterDrop, 2);
  EXPECT_EQ(groupsAfterDrop, 2);
  EXPECT_EQ(droppedMarkedRemoved, 0);
  EXPECT_EQ(totalAfterDrop, L"4 files to export");
  EXPECT_EQ(itemsKept, 3);
  EXPECT_TRUE(keptMarks.noFace);
  EXPECT_FALSE(keptMarks.badge);  // a faceless photo has its original alone
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// A run's results reviewed beside their photos: the rows follow the steps (buttons and Page keys), the
// ends do nothing, a deleted result goes to the trash while its photo stays, and Back returns to the
// summary, where a double-click on a photo of the grid opens the review on it.
TEST_F(ExportDlgTest, TheReviewStepsThroughTheResultsAndDeletesOneToTheTrash) {
  AddPhotos({"a.jpg", "b.jpg", "c.jpg"});
  Open();
  const std::string folder = out + "/202612180905";
  struct Row {
    std::wstring name, size, num, nameE, sizeE, numE;
    int32_t left = -1, right = -1, leftE = -1, rightE = -1, del = -1, noResult = -1, zoomLocked = -1;
    double leftScale = 0, rightScale = 0;
  };
  auto row = [&] {
    Row r;
    // The photo grid's items have a "Txt_Num" of their own: the review's is under its page.
    r.name = Text("Txt_Name"), r.size = Text("Txt_Size");
    r.num = TextOf(FindElementByName(Find("Dpl_CompareView"), "Txt_Num"));
    r.nameE = Text("Txt_NameE"), r.sizeE = Text("Txt_SizeE"), r.numE = Text("Txt_NumE");
    r.left = Find("Btn_Left")->GetEnable(), r.right = Find("Btn_Right")->GetEnable();
    r.leftE = Find("Btn_LeftE")->GetEnable(), r.rightE = Find("Btn_RightE")->GetEnable();
    r.del = Find("Btn_Delete")->GetEnable(), r.noResult = Shown("Pan_Noresult") ? 1 : 0;
    if (CExportComparePage* page = dlg->GetComparePage(); page && page->GetViewer()) {
      r.zoomLocked = page->GetViewer()->IsZoomDisabled();
      r.leftScale = page->GetViewer()->LeftView()->GetScale();
      r.rightScale = page->GetViewer()->RightView()->GetScale();
    }
    return r;
  };
  int32_t showOn = -1, step = -1, bothViews = -1, backStep = -1, reopened = -1;
  Row first, second, third, lastAgain, deleted;
  std::wstring reopenedName;
  Script({[&] { Click("Btn_Start"); },
          [&] {
            ASSERT_TRUE(WaitFor([&] { return Page()->GetPageState() == kPageFinished; }));
            showOn = Shown("Btn_DoneShow") && Find("Btn_DoneShow")->GetEnable() ? 1 : 0;
          },
          [&] { Click("Btn_DoneShow"); },
          [&] {
            step = dlg->GetCurrentStep();
            bothViews = Shown("pv_Ctrl_left") && Shown("pv_Ctrl_right") ? 1 : 0;
            ASSERT_TRUE(ReviewLoaded());
          },
          [&] {  // laid out
            first = row();
            Key(plat::VK_NEXT);
          },
          [&] { ASSERT_TRUE(ReviewLoaded()); },
          [&] {
            second = row();
            Click("Btn_RightE");  // b has one result: on to c
          },
          [&] { ASSERT_TRUE(ReviewLoaded()); },
          [&] {
            third = row();
            Key(plat::VK_NEXT);  // the last photo: nothing
          },
          [&] {
            lastAgain = row();
            Click("Btn_Delete");
          },
          [&] {
            ASSERT_TRUE(ReviewLoaded(false));
            deleted = row();
            Click("Btn_OK");
          },
          [&] {
            backStep = dlg->GetCurrentStep();
            // A double-click on the grid's first photo opens the review on it.
            int32_t x = 0, y = 0;
            CentreOf(dlg.Get(), "Img_Pic", &x, &y);
            ClickAt(x, y);
            ClickAt(x, y);
          },
          [&] {
            reopened = dlg->GetCurrentStep() == kExportStepCompare ? 1 : 0;
            ReviewLoaded();
            reopenedName = Text("Txt_Name");
            Key(plat::VK_ESCAPE);  // back to the summary
          },
          [&] { Key(plat::VK_ESCAPE); }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  EXPECT_EQ(showOn, 1);
  EXPECT_EQ(step, kExportStepCompare);
  EXPECT_EQ(bothViews, 1);
  EXPECT_EQ(first.name, L"a.jpg");
  EXPECT_EQ(first.size, L"(512X600)");
  EXPECT_EQ(first.num, L"1/3");
  EXPECT_EQ(first.nameE, L"a.jpg");
  EXPECT_EQ(first.sizeE, L"(512X600)");
  EXPECT_EQ(first.numE, L"1/1");
  EXPECT_EQ(first.left, 0);
  EXPECT_EQ(first.right, 1);
  EXPECT_EQ(first.leftE, 0);
  EXPECT_EQ(first.rightE, 1);
  EXPECT_EQ(first.del, 1);
  EXPECT_EQ(first.noResult, 0);
  EXPECT_EQ(first.zoomLocked, 0);  // same pixel size: the views zoom in step
  EXPECT_GT(first.leftScale, 0);
  EXPECT_DOUBLE_EQ(first.rightScale, first.leftScale);  // both images shown at one scale
  EXPECT_EQ(second.name, L"b.jpg");
  EXPECT_EQ(second.num, L"2/3");
  EXPECT_EQ(second.leftE, 1);  // the first result of a later photo steps back to the photo before
  EXPECT_EQ(third.name, L"c.jpg");
  EXPECT_EQ(third.right, 0);
  EXPECT_EQ(third.rightE, 0);
  EXPECT_EQ(lastAgain.name, L"c.jpg");
  // Deleted: the row says there is nothing more to show for c.
  EXPECT_EQ(deleted.name, L"c.jpg");
  EXPECT_EQ(deleted.numE, L"");
  EXPECT_EQ(deleted.noResult, 1);
  EXPECT_EQ(deleted.del, 0);
  EXPECT_EQ(deleted.leftE, 0);
  EXPECT_EQ(deleted.rightE, 0);
  EXPECT_EQ(Files(folder), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_TRUE(fs::exists(plat::test::TrashHome::Trash() + "/files/c.jpg"));
  EXPECT_EQ(Files(src), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_EQ(backStep, kExportStepMain);
  EXPECT_EQ(reopened, 1);
  EXPECT_EQ(reopenedName, L"a.jpg");
}

// The photo grid after a run: a rest of the pointer on a written photo opens the popup of its results
// above it once its 500 ms timer ends (leaving before that cancels it, and nothing starts before the
// run), a pick in the popup opens that result in the review, the selection mark follows the grid's
// selection, and a double-click opens the review only while the summary offers results.
TEST_F(ExportDlgTest, TheGridsResultPopupSelectionMarkAndDoubleClickFollowWhatCanShow) {
  AddPhotos({"a.jpg", "b.jpg"});
  Open();
  auto presenter = [&](int32_t i) {
    CGridItemBase* item = Page()->GetPhotoGrid()->GetItem(i);
    return item ? item->GetBoundElement() : nullptr;
  };
  auto item = [&](int32_t i) { return dynamic_cast<CExportThumbItem*>(Page()->GetPhotoGrid()->GetItem(i)); };
  auto screenOf = [&](Element* e, double fx, double fy) {
    const DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
    const DPOINT size = e->LocalToWindowSize(e->GetActualWidth(), e->GetActualHeight());
    const DPOINT p{tl.x + size.x * fx, tl.y + size.y * fy};
    DPOINT out{};
    dlg->GetWindow()->ClientToScreen(&p, &out);
    return std::pair<int32_t, int32_t>{static_cast<int32_t>(out.x), static_cast<int32_t>(out.y)};
  };
  auto pointAt = [&](int32_t i) {
    const auto [x, y] = screenOf(presenter(i), 0.5, 0.5);
    screen.MoveMouse(x, y);
    screen.PumpEvents();
    Frames(1);
  };
  auto away = [&] {
    int32_t x = 0, y = 0;
    CentreOf(dlg.Get(), "Btn_Start", &x, &y);
    screen.MoveMouse(x, y);
    screen.PumpEvents();
    Frames(1);
  };
  auto popupTimers = [&] {
    return std::count_if(framework->timers.begin(), framework->timers.end(),
                         [](const auto& t) { return t.second == 500u; });
  };
  auto fireHoverTimer = [&] {
    for (const auto& [info, ms] : framework->timers)
      if (ms == 500u) {
        const MyApp::TimerCallbackInfo copy = info;
        int32_t result = 0;
        copy.callback(copy.context, copy.id, &result);
        return true;
      }
    return false;
  };
  auto doubleClick = [&](int32_t i) {
    const auto [x, y] = screenOf(presenter(i), 0.5, 0.5);
    ClickAt(x, y);
    ClickAt(x, y);
  };
  auto selectMarks = [&] {
    std::vector<bool> marks;
    for (int32_t i = 0; i < 2; ++i) {
      Element* mark = presenter(i) ? FindElementByName(presenter(i), "Item_Select") : nullptr;
      marks.push_back(mark && mark->GetVisible());
    }
    return marks;
  };
  int64_t timersBeforeRun = -1, timersOver = -1, timersLeft = -1;
  int32_t stepBeforeRun = -1, popupShown = -1, popupItems = -1, stepAfterPick = -1, stepWhileBarred = -1;
  int32_t stepAfterDoubleClick = -1, onTimerAfterOpen = -1;
  std::wstring popupPhoto, pickedName, openedName;
  std::pair<int32_t, int32_t> itemTop{-1, -1};
  ScreenRect popupRect{};
  std::vector<bool> marksNone, marksSecond;
  Script({[&] {
            pointAt(0);
            timersBeforeRun = popupTimers();
            away();
            doubleClick(0);
            stepBeforeRun = dlg->GetCurrentStep();
            Click("Btn_Start");
          },
          [&] {
            ASSERT_TRUE(WaitFor([&] { return Page()->GetPageState() == kPageFinished; }));
            away();
          },
          [&] {
            pointAt(0);
            timersOver = popupTimers();
            away();
            timersLeft = popupTimers();
            pointAt(0);
            ASSERT_TRUE(fireHoverTimer());
            CStyleViewWindow* popup = Page()->GetPhotoGrid()->GetResultPopup();
            popupShown =
                popup && popup->IsShown() && popup->GetNative() && popup->GetNative()->IsVisible() ? 1 : 0;
            if (popup) {
              popupPhoto = popup->GetPhotoPath();
              popupItems = popup->GetGridControl()->GetItemCount();
              popupRect = popup->GetWindowRect();
            }
            itemTop = screenOf(presenter(0), 0.5, 0.0);
            // The pick of the popup's only result.
            if (popup) popup->GetGridControl()->SelectRange(0, 0, 1, 1);
          },
          [&] {
            stepAfterPick = dlg->GetCurrentStep();
            ReviewLoaded();
            pickedName = Text("Txt_Name");
            Click("Btn_OK");
          },
          [&] {
            marksNone = selectMarks();
            Page()->GetPhotoGrid()->SelectRange(1, 1, 1, 1);
          },
          [&] {
            marksSecond = selectMarks();
            // The summary's review closed: the grid does not open it either.
            Find("Btn_DoneShow")->SetEnable(0);
            doubleClick(1);
          },
          [&] {
            stepWhileBarred = dlg->GetCurrentStep();
            Find("Btn_DoneShow")->SetEnable(1);
            pointAt(1);  // a rest begins...
            doubleClick(1);
          },
          [&] {
            stepAfterDoubleClick = dlg->GetCurrentStep();
            onTimerAfterOpen = item(1) ? item(1)->IsHoverTimerOn() : -1;  // ...and ends with the open
            ReviewLoaded();
            openedName = Text("Txt_Name");
            Key(plat::VK_ESCAPE);
          },
          [&] { Key(plat::VK_ESCAPE); }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  EXPECT_EQ(timersBeforeRun, 0) << "nothing written yet: no popup timer";
  EXPECT_EQ(stepBeforeRun, kExportStepMain);
  EXPECT_EQ(timersOver, 1);
  EXPECT_EQ(timersLeft, 0) << "leaving cancels the popup";
  EXPECT_EQ(popupShown, 1);
  EXPECT_EQ(popupPhoto, listed[0]->GetPath());
  EXPECT_EQ(popupItems, 1);
  // Centred above the middle of the item's top edge.
  EXPECT_NEAR((popupRect.left + popupRect.right) / 2, itemTop.first, 2);
  EXPECT_NEAR(popupRect.bottom, itemTop.second, 2);
  EXPECT_EQ(stepAfterPick, kExportStepCompare);
  EXPECT_EQ(pickedName, L"a.jpg");
  EXPECT_EQ(marksNone, (std::vector<bool>{true, false})) << "the first photo was clicked";
  EXPECT_EQ(marksSecond, (std::vector<bool>{false, true}));
  EXPECT_EQ(stepWhileBarred, kExportStepMain);
  EXPECT_EQ(stepAfterDoubleClick, kExportStepCompare);
  EXPECT_EQ(onTimerAfterOpen, 0);
  EXPECT_EQ(openedName, L"b.jpg");
}

// Before anything is written the review stays shut; afterwards a face from the strip zooms both views
// onto it, Ctrl+F toggles fit and 100%, and unchecking the compare box leaves the photo alone with
// its own row only (the result's row comes back with both views, and when the review opens again).
TEST_F(ExportDlgTest, TheFaceStripZoomsBothViewsOntoAFace) {
  AddPhotos({"face.jpg"});
  Open();
  int32_t beforeRun = -1, stripShown = -1, mode = -1, leftAlone = -1;
  std::vector<int32_t> resultRow;  // shown: both views, the photo alone, both again, reopened alone
  double fit = 0, zoomed = 0, leftScale = 0, rightScale = 0, actual = 0, atOnce = 0, midway = 0;
  double barMin = 0, barMax = 0, barValue = 0, retried = 0, beforeRetry = 0;
  bool pending = false, pendingAfter = true;
  int32_t handOver = -1, stripItems = 0, nextFace = -1;
  double stripWidth = 0;
  Script({[&] {
            beforeRun = dlg->ShowReview(listed[0]->GetPath());
            Click("Btn_Start");
          },
          [&] {
            ASSERT_TRUE(WaitFor([&] { return Page()->GetPageState() == kPageFinished; }));
            // The photo's face as detection leaves it (a small one, off centre).
            CAppAutoPtr<CFaceInfoSet> faces(new CFaceInfoSet(listed[0]->GetPath(), 0));
            CAppAutoPtr<CFaceInfo> face(new CFaceInfo("k"));
            CFaceFeaturePointsParam points;
            points.rect = {300, 100, 400, 200};
            face->SetFeaturePoints(&points);
            faces->AddFace(face.Get());
            // Nine more small ones, the fifth left out of the retouch: the strip shows every face
            // that takes part, not a fixed number of them.
            for (int32_t k = 0; k < 9; ++k) {
              CAppAutoPtr<CFaceInfo> more(new CFaceInfo("k"));
              CFaceFeaturePointsParam at;
              at.rect = {10 + k * 40, 400, 40 + k * 40, 440};
              more->SetFeaturePoints(&at);
              more->m_checked = k != 4;
              faces->AddFace(more.Get());
            }
            listed[0]->SetFaceInfoSet(faces.Get());
            listed[0]->SetFaceDetectStatus(kImageStatusReady);
          },
          [&] { Click("Btn_DoneShow"); }, [&] { ASSERT_TRUE(ReviewLoaded()); },
          [&] {
            CMyTemplateGridCtrl* strip = dlg->GetComparePage()->GetFaceStrip();
            stripShown = Shown("Dpl_faceBinRoot") && strip ? 1 : 0;
            stripItems = strip ? strip->GetItemCount() : -1;
            stripWidth = Find("TMG_portrait")->GetWidth();
            fit = dlg->GetComparePage()->GetViewer()->GetFitScale();
            // The face's picture, the first of the strip.
            int32_t x = 0, y = 0;
            CentreOf(dlg.Get(), "TMG_portrait", &x, &y);
            const double width = Find("TMG_portrait")->GetActualWidth();
            ClickAt(x - static_cast<int32_t>(width / 2) + 24, y);
          },
          [&] {
            CExportCompareViewer* v = dlg->GetComparePage()->GetViewer();
            atOnce = v->GetScale();
            Elapse(300);
            midway = v->GetScale();
            Elapse(1200);
            zoomed = v->GetScale();
            leftScale = v->LeftView()->GetScale();
            rightScale = v->RightView()->GetScale();
            auto* bar = dynamic_cast<PubQuillon::ScrollBar*>(Find("Scr_Zoom"));
            ASSERT_NE(bar, nullptr);
            barMin = bar->GetMinimum();
            barMax = bar->GetMaximum();
            barValue = bar->GetValue();
            // Before the views know the fit scale of a new photo the face zoom waits 50 ms.
            v->ZoomToFitNow();
            Frames();
            v->ResetFitScale();
            beforeRetry = v->GetScale();
            int32_t w = 0, h = 0;
            v->GetPhotoSize(&w, &h);
            v->DoFitToFace(FaceRect{300, 100, 400, 200}, w, h, false);
            pending = v->IsFaceZoomPending();
            v->LeftView()->InvalidateArrange();
            v->RightView()->InvalidateArrange();
            Frames();
            Elapse(64);
            pendingAfter = v->IsFaceZoomPending();
            retried = v->GetScale();
            // Over a view zoomed beyond fit the pointer is the grab hand.
            int32_t x = 0, y = 0;
            CentreOf(dlg.Get(), "pv_Ctrl_right", &x, &y);
            screen.MoveMouse(x, y);
          },
          [&] {
            handOver = screen.GetSystemCursor();
            // Ctrl+Tab: the strip's next face becomes the photo's current one.
            screen.SetKeyState(plat::VK_CONTROL, true);
            Key(plat::VK_TAB);
            screen.SetKeyState(plat::VK_CONTROL, false);
            CFaceInfoSet* raw = nullptr;
            if (listed[0]->GetFaceInfoSet(&raw) && raw) {
              nextFace = raw->GetCurrentIndex();
              raw->Release();
            }
            Key(plat::VK_ESCAPE);
            dlg->ShowReview(listed[0]->GetPath());
          },
          [&] { ASSERT_TRUE(ReviewLoaded()); },
          [&] {
            dlg->GetComparePage()->GetViewer()->ZoomToActualSize();
            actual = dlg->GetComparePage()->GetViewer()->GetScale();
            resultRow.push_back(Shown("Dpl_ResultRow") ? 1 : 0);
            Click("Chk_Compare");
          },
          [&] {
            mode = dlg->GetComparePage()->GetViewer()->GetCompareMode();
            leftAlone = Shown("pv_Ctrl_left") && !Shown("pv_Ctrl_right") ? 1 : 0;
            resultRow.push_back(Shown("Dpl_ResultRow") ? 1 : 0);
            Click("Chk_Compare");
          },
          [&] {
            resultRow.push_back(Shown("Dpl_ResultRow") ? 1 : 0);
            Click("Chk_Compare");
          },
          [&] {
            Key(plat::VK_ESCAPE);
            dlg->ShowReview(listed[0]->GetPath());
          },
          [&] {
            resultRow.push_back(Shown("Dpl_ResultRow") ? 1 : 0);
            Key(plat::VK_ESCAPE);
          },
          [&] { Key(plat::VK_ESCAPE); }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  EXPECT_EQ(beforeRun, 0);
  EXPECT_EQ(stripShown, 1);
  EXPECT_EQ(stripItems, 9);
  EXPECT_DOUBLE_EQ(stripWidth, 5 * 40 + 16 + 42);  // five pictures wide, the rest scrolls
  EXPECT_EQ(nextFace, 1);
  ASSERT_GT(fit, 0);
  EXPECT_DOUBLE_EQ(atOnce, fit);  // the face zoom runs along the curve
  EXPECT_GT(midway, fit);
  EXPECT_LT(midway, zoomed);
  EXPECT_GT(zoomed, fit * 1.5);
  EXPECT_LE(zoomed, kZoomMaxScale);
  EXPECT_DOUBLE_EQ(leftScale, rightScale);
  EXPECT_NEAR(barMin, fit, 1e-9);
  EXPECT_DOUBLE_EQ(barMax, kZoomMaxScale);
  EXPECT_NEAR(barValue, zoomed, 1e-9);
  EXPECT_EQ(handOver, plat::CursorForId(plat::kCursorIdPanHand, 0));
  EXPECT_TRUE(pending);
  EXPECT_FALSE(pendingAfter);
  EXPECT_NEAR(beforeRetry, fit, 1e-9);
  EXPECT_GT(retried, fit * 1.5);
  EXPECT_DOUBLE_EQ(actual, 1.0);
  EXPECT_EQ(mode, kCompareLeftOnly);
  EXPECT_EQ(leftAlone, 1);
  EXPECT_EQ(resultRow, (std::vector<int32_t>{1, 0, 1, 1}));
}

// While the export runs the review opens on a photo already written and follows the run: the photo
// still waiting shows that nothing is there yet until its result is written.
TEST_F(ExportDlgTest, TheReviewFollowsARunningExport) {
  AddPhotos({"a.jpg"});
  AddPhotos({"held.jpg"}, kFaceStatusPlanned);  // waits for its detection
  Open();
  int32_t heldBefore = -1, opened = -1, waitingNoResult = -1, laterNoResult = -1, laterLoaded = -1;
  std::wstring waitingName, laterNameE;
  Script({[&] { Click("Btn_Start"); },
          [&] {
            ASSERT_TRUE(WaitFor([&] { return dlg->GetExportProcessor()->Statistics().resultsWritten == 1; }));
            heldBefore = dlg->ShowReview(listed[1]->GetPath());
            opened = dlg->ShowReview(listed[0]->GetPath());
            Key(plat::VK_NEXT);
          },
          [&] {
            waitingName = Text("Txt_Name");
            waitingNoResult = Shown("Pan_Noresult") ? 1 : 0;
            listed[1]->SetFaceDetectStatus(kFaceStatusFailed);
            ASSERT_TRUE(WaitFor([&] { return Page()->GetPageState() == kPageFinished; }));
            laterNameE = Text("Txt_NameE");
            laterNoResult = Shown("Pan_Noresult") ? 1 : 0;
            laterLoaded = ReviewLoaded() ? 1 : 0;  // the result's loader learnt of the new file
            Key(plat::VK_ESCAPE);
          },
          [&] { Key(plat::VK_ESCAPE); }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  EXPECT_EQ(heldBefore, 0);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(waitingName, L"held.jpg");
  EXPECT_EQ(waitingNoResult, 1);
  EXPECT_EQ(laterNameE, L"held.jpg");
  EXPECT_EQ(laterNoResult, 0);
  EXPECT_EQ(laterLoaded, 1);
}

// The page may draw a result between its write and the event that tells of it, here when the photo's
// own full-size image comes in first: the result's loader is still asked for it.
TEST_F(ExportDlgTest, TheReviewLoadsAResultItDrewBeforeItsWriteWasTold) {
  AddPhotos({"a.jpg"});
  AddPhotos({"held.jpg"}, kFaceStatusPlanned);
  Open();
  auto heldWritten = [&] {
    ResultList results;
    return dlg->GetCompareSets()->ResultSet()->FindGroupByPath(listed[1]->GetPath(), &results) &&
           !results.empty() && results[0]->IsExported();
  };
  int32_t loaded = -1;
  std::wstring nameE;
  Script({[&] { Click("Btn_Start"); },
          [&] {
            ASSERT_TRUE(WaitFor([&] { return dlg->GetExportProcessor()->Statistics().resultsWritten == 1; }));
            ASSERT_EQ(dlg->ShowReview(listed[0]->GetPath()), 1);
            Key(plat::VK_NEXT);
          },
          [&] {
            ASSERT_TRUE(WaitUndelivered([&] { return listed[1]->GetOrgImageStatus() == kImageStatusReady; }));
            listed[1]->SetFaceDetectStatus(kFaceStatusFailed);
            ASSERT_TRUE(WaitUndelivered(heldWritten));
            loaded = ReviewLoaded() ? 1 : 0;
            nameE = Text("Txt_NameE");
            Key(plat::VK_ESCAPE);
          },
          [&] { Key(plat::VK_ESCAPE); }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  EXPECT_EQ(nameE, L"held.jpg");
  EXPECT_EQ(loaded, 1);
}

// The review decodes nothing itself: until the sets' loaders tell it their full-size images are in,
// the result cannot be deleted and, once the delay runs out, both sides show their waiting
// indicators; then it shows the images and the indicators go. The
// photo's loader fills only the library record's original (never the result image the edit screen
// shows) and frees it when the review moves on or the dialog closes.
TEST_F(ExportDlgTest, TheReviewWaitsForTheLoadersAndShowsWhatTheyDeliver) {
  AddPhotos({"a.jpg", "b.jpg"});
  Open();
  struct State {
    int32_t waitingL = -1, waitingR = -1, fullL = -1, fullR = -1, del = -1;
  };
  auto state = [&] {
    CExportComparePage* page = dlg->GetComparePage();
    auto* boxL = dynamic_cast<CheckBox*>(Find("Chk_waitL"));
    auto* boxR = dynamic_cast<CheckBox*>(Find("Chk_wait"));
    State st;
    st.waitingL = Shown("Pan_WaitingL") && boxL && boxL->GetIsChecked() ? 1 : 0;
    st.waitingR = Shown("Pan_Waiting") && boxR && boxR->GetIsChecked() ? 1 : 0;
    st.fullL = page->IsFullShown(kSideLeft) ? 1 : 0;
    st.fullR = page->IsFullShown(kSideRight) ? 1 : 0;
    st.del = Find("Btn_Delete")->GetEnable();
    return st;
  };
  // The review's waiting delays, run out at once.
  auto reviewTimers = [&](bool fire) {
    std::vector<TimerCallbackInfo> delays;
    for (const auto& [info, ms] : framework->timers)
      if (ms == kReviewWaitingDelayMs) delays.push_back(info);
    for (const auto& info : delays) {
      int32_t result = 0;
      if (fire) info.callback(info.context, info.id, &result);
    }
    return delays.size();
  };
  State before, delayed, after;
  size_t delaysBefore = 0, delaysAfter = 9;
  int32_t resultImage = -1, orgA = -1, orgAAfterMove = -1, orgB = -1;
  Script({[&] { Click("Btn_Start"); },
          [&] {
            ASSERT_TRUE(WaitFor([&] { return Page()->GetPageState() == kPageFinished; }));
            ASSERT_EQ(dlg->ShowReview(listed[0]->GetPath()), 1);
            before = state();  // as the page drew it: no notification has been handled since
            delaysBefore = reviewTimers(true);
            delayed = state();
            ASSERT_TRUE(ReviewLoaded());
            after = state();
            delaysAfter = reviewTimers(false);
            orgA = listed[0]->GetOrgImageStatus();
            resultImage = listed[0]->GetResultImageStatus();
            Key(plat::VK_NEXT);
          },
          [&] {
            ASSERT_TRUE(ReviewLoaded());
            orgB = listed[1]->GetOrgImageStatus();
            orgAAfterMove = listed[0]->GetOrgImageStatus();
            Key(plat::VK_ESCAPE);
          },
          [&] { Key(plat::VK_ESCAPE); }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  EXPECT_EQ(before.waitingL, 0);  // not before the delay
  EXPECT_EQ(before.waitingR, 0);
  // Mostly neither image is in when the page first draws; one decoded before that (a small photo
  // on an idle loader) is shown at once and waits for nothing.
  EXPECT_EQ(delaysBefore, static_cast<size_t>(2 - before.fullL - before.fullR));
  EXPECT_EQ(delayed.waitingL, 1 - before.fullL);
  EXPECT_EQ(delayed.waitingR, 1 - before.fullR);
  EXPECT_EQ(delaysAfter, 0u);
  EXPECT_EQ(before.del, before.fullR);  // a result leaves only once it is shown
  EXPECT_EQ(after.waitingL, 0);
  EXPECT_EQ(after.waitingR, 0);
  EXPECT_EQ(after.fullL, 1);
  EXPECT_EQ(after.fullR, 1);
  EXPECT_EQ(after.del, 1);
  EXPECT_EQ(orgA, kImageStatusReady);
  EXPECT_EQ(resultImage, kImageStatusNone);
  EXPECT_EQ(orgB, kImageStatusReady);
  EXPECT_EQ(orgAAfterMove, kImageStatusNone);
  EXPECT_EQ(listed[1]->GetOrgImageStatus(), kImageStatusNone);  // freed when the dialog closed
}

// A result of another pixel size than its photo (a resized export) is shown fitted with zooming locked:
// the zoom buttons are off and the zoom keys change nothing; the Delete key trashes it.
TEST_F(ExportDlgTest, AResizedResultLocksTheZoomAndTheDeleteKeyTrashesIt) {
  AddPhotos({"small.jpg"});
  Open();
  const std::string result = out + "/202612180905/small.jpg";
  std::wstring sizeE;
  int32_t locked = -1, zoomInOn = -1, zoomBarOn = -1, deleted = -1;
  double before = 0, after = 0;
  Script({[&] { Click("Btn_Start"); },
          [&] {
            ASSERT_TRUE(WaitFor([&] { return Page()->GetPageState() == kPageFinished; }));
            // The written file replaced by one fitted into a 256 box.
            CAppAutoPtr<CImageIOTools> tools(new CImageIOTools());
            CImageData* raw = nullptr;
            ASSERT_TRUE(tools->LoadImageFit(plat::Utf8ToWide(result).c_str(), &raw, 256, CodecPixelBgr24));
            CAppAutoPtr<CImageData> small;
            small.Attach(raw);
            SIZE size{};
            small->GetSize(&size);
            ASSERT_TRUE(tools->SaveImage(small.Get(), size, plat::Utf8ToWide(result).c_str(), 90,
                                         CodecPixelBgr24, nullptr, nullptr));
          },
          [&] { Click("Btn_DoneShow"); }, [&] { ASSERT_TRUE(ReviewLoaded()); },
          [&] {
            CExportCompareViewer* v = dlg->GetComparePage()->GetViewer();
            sizeE = Text("Txt_SizeE");  // the file as the loader decoded it, not as it was written
            locked = v->IsZoomDisabled();
            zoomInOn = Find("Btn_ZoomIn")->GetEnable();
            zoomBarOn = Find("Scr_Zoom")->GetEnable();
            before = v->RightView()->GetScale();
            Key(0xBB);  // plus
            Click("Btn_ZoomIn");
          },
          [&] {
            Elapse(1200);
            after = dlg->GetComparePage()->GetViewer()->RightView()->GetScale();
            Key(plat::VK_DELETE);
            deleted = fs::exists(result) ? 0 : 1;
            Key(plat::VK_ESCAPE);
          },
          [&] { Key(plat::VK_ESCAPE); }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  EXPECT_EQ(sizeE, L"(218X256)");
  EXPECT_EQ(locked, 1);
  EXPECT_EQ(zoomInOn, 0);
  EXPECT_EQ(zoomBarOn, 0);
  EXPECT_GT(before, 0);
  EXPECT_DOUBLE_EQ(after, before);
  EXPECT_EQ(deleted, 1);
  EXPECT_TRUE(fs::exists(plat::test::TrashHome::Trash() + "/files/small.jpg"));
  EXPECT_TRUE(fs::exists(src + "/small.jpg"));
}

TEST(FaceZoomScale, FillsNinetyPercentWithinFitAndTheLargestScale) {
  struct Case {
    double w, h, vw, vh, fit, expected;
  } cases[] = {
      {200, 100, 1000, 800, 0.5, 4.0},    // 4.5 capped at the largest scale
      {400, 400, 1000, 800, 0.5, 1.8},    // the height is the tighter direction: 0.9 * 800 / 400
      {800, 200, 1000, 800, 0.5, 1.125},  // the width is: 0.9 * 1000 / 800
      {900, 900, 1000, 800, 1.2, 1.2},    // below the fit scale: the fit scale
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(FaceZoomScale(c.w, c.h, c.vw, c.vh, c.fit, kZoomMaxScale), c.expected)
        << c.w << "x" << c.h;
}

}  // namespace
}  // namespace apptest
