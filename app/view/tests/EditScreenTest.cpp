// The edit screen on the headless screen, driven as a user would: a folder of photos opened (one of a
// person, one without a face in a sub-folder), the bin filled, the source shown once decoded and the
// faces found, the result shown after the automatic retouch, the no-face warning bar, the bin's
// selection and the shortcuts of the main frame, and remove-all.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "app/framework/IniParser.h"
#include "app/framework/ShellHelpers.h"
#include "app/mainwnd/StartGuidMgr.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/view/Navigator.h"
#include "app/view/tests/EditScreenFixture.h"
#include "foundation/MyOperationQueueMgr.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/items/TemplateGrid.h"

namespace apptest {
namespace {

using namespace MyApp;

class EditScreenTest : public EditScreenTestBase {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    StartEditScreen("SelectStyle_FIRSTLOAD=0\nDeletePicDlg=0\n");
  }

  // A copy of the shipped portrait, and a flat photo without a face in a sub-folder.
  void MakeFolder() {
    CopyPortrait(tmp.path());
    Photo("shoot/sub/b.jpg", 640, 480);
  }

  std::wstring WaitText() { return TextOf(Find("txt_message")); }
  int32_t Key(uint32_t vk) {
    plat::MSG m;
    m.message = plat::WM_KEYDOWN;
    m.wParam = vk;
    return manager->OnPreviewMessage(m);
  }
  void OpenShoot() {
    MakeFolder();
    ASSERT_EQ(manager->OpenFiles({plat::Utf8ToWide(tmp / "shoot")}, 0), S_OK);
    ASSERT_TRUE(PumpUntil([&] {
      return photos->GetCount() == 2 && frame->GetPhotoBin() && frame->GetPhotoBin()->ItemCount() == 2;
    }));
  }

  // The folder "shoot" opened, its `count` photos in the bin and laid out: the bin's grid.
  TemplateGrid* OpenShootIntoTheBin(int32_t count) {
    EXPECT_EQ(manager->OpenFiles({plat::Utf8ToWide(tmp / "shoot")}, 0), S_OK);
    EXPECT_TRUE(
        PumpUntil([&] { return frame->GetPhotoBin() && frame->GetPhotoBin()->ItemCount() == count; }));
    Frames();
    return frame->GetPhotoBin() ? frame->GetPhotoBin()->GetGridCtrl()->GetGrid() : nullptr;
  }

  // The zoom's timers and animation frames run on the test's clock, 16 ms a frame.
  bool Animated(const std::function<bool()>& done) {
    return PumpUntil([&] {
      clock.Advance(16);
      return done();
    });
  }
  // Pointer input on the scripted screen at a point of the main window (window coordinates).
  void PointerAt(PubQuillon::DPOINT p) {
    const ScreenRect r = manager->GetWindowRect();
    screen.MoveMouse(r.left + static_cast<int32_t>(p.x), r.top + static_cast<int32_t>(p.y));
    screen.PumpEvents();
    Frames();
  }
  void Press(PubQuillon::DPOINT p) {
    PointerAt(p);
    screen.PressButton(0);
    screen.PumpEvents();
  }
  void Release() {
    screen.ReleaseButton(0);
    screen.PumpEvents();
    Frames();
  }
  // A point of an element at fractions of its size, in window coordinates.
  static PubQuillon::DPOINT At(Element* e, double fx, double fy) {
    const PubQuillon::DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
    return {tl.x + e->GetActualWidth() * fx, tl.y + e->GetActualHeight() * fy};
  }
  PubQuillon::DRect VisiblePart() {
    PubQuillon::DRect r{0, 0, 0, 0};
    View()->GetViewer()->RightView()->GetFrameRect(&r);
    return r;
  }

  // Twenty photos of people, six of them in a sub-folder: the shipped portrait and the two generated
  // faces of the test data, each as it is and mirrored, at a few sizes (written by our codec).
  void MakePortraits(const std::string& folder) {
    const std::string sources[3] = {
        std::string(LUMETRIX_DATA) + "/samples/grace_hopper.jpg",
        std::string(LUMETRIX_DATA) + "/../testdata/engine/faces/avatar-smile.jpg",
        std::string(LUMETRIX_DATA) + "/../testdata/engine/faces/avatar-closed.jpg"};
    CImageIOTools* io = services->GetImageIOTools();
    for (int32_t i = 0; i < 20; ++i) {
      CImageData* raw = nullptr;
      ASSERT_TRUE(io->LoadImage(plat::Utf8ToWide(sources[i % 3]).c_str(), &raw, 0, CodecPixelBgr24));
      CAppAutoPtr<CImageData> image;
      image.Attach(raw);
      SIZE size{0, 0};
      image->GetSize(&size);
      if ((i / 3) % 2) {
        const uint64_t stride = CImageData::RowBytes(24, static_cast<uint32_t>(size.cx));
        for (int32_t y = 0; y < size.cy; ++y) {
          uint8_t* row = static_cast<uint8_t*>(image->GetData()) + 40 + stride * static_cast<uint64_t>(y);
          for (int32_t a = 0, b = size.cx - 1; a < b; ++a, --b)
            for (int k = 0; k < 3; ++k) std::swap(row[a * 3 + k], row[b * 3 + k]);
        }
      }
      // The shorter side from 512 to 704 pixels (the set takes no photo under 480).
      const int32_t shorter = 512 + 64 * ((i / 6) % 4), side = std::min(size.cx, size.cy);
      const SIZE target{size.cx * shorter / side, size.cy * shorter / side};
      CImageData* resized = nullptr;
      ASSERT_TRUE(io->ResizeImage(image.Get(), &resized, target));
      CAppAutoPtr<CImageData> out;
      out.Attach(resized);
      const std::string name =
          (i < 14 ? folder + "/" : folder + "/sub/") + "p" + std::to_string(100 + i) + ".jpg";
      std::filesystem::create_directories(std::filesystem::path(std::string(tmp / name)).parent_path());
      ASSERT_TRUE(io->SaveImage(out.Get(), target, plat::Utf8ToWide(tmp / name).c_str(), 90, CodecPixelBgr24,
                                nullptr, nullptr));
    }
  }
  int32_t KeyWith(uint32_t vk, bool ctrl, bool shift = false) {
    screen.SetKeyState(plat::VK_CONTROL, ctrl);
    screen.SetKeyState(plat::VK_SHIFT, shift);
    const int32_t consumed = Key(vk);
    screen.SetKeyState(plat::VK_CONTROL, false);
    screen.SetKeyState(plat::VK_SHIFT, false);
    return consumed;
  }
  bool Checked(const char* name) {
    auto* check = dynamic_cast<PubQuillon::CheckBox*>(Find(name));
    return check && check->GetIsChecked();
  }
  std::string ZoomBoxText() {
    wchar_t text[32] = {};
    if (auto* box = dynamic_cast<PubQuillon::Edit2*>(Find("Edt_Zoom"))) box->GetText(text, 32);
    return plat::WideToUtf8(text);
  }

  // The engine finds its model files in the program folder.
  plat::test::ScopedEnv program{plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN};
};

TEST_F(EditScreenTest, AFolderOpensIntoTheBinAndThePortraitShowsWithItsRetouch) {
  OpenShoot();
  EXPECT_TRUE(Shown("Dpl_LXFrame"));
  EXPECT_TRUE(Shown("Dpl_BinRoot"));
  EXPECT_TRUE(Find("Btn_RemoveAll")->GetEnable());
  // The portrait comes first: the detecting text while its faces are looked for, then the source.
  CMediaInfo* portrait = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    portrait = Current();
    return portrait && Settled(portrait);
  })) << (portrait ? portrait->GetOrgImageStatus() : -1)
      << " " << (portrait ? portrait->GetFaceDetectStatus() : -1);
  ASSERT_EQ(portrait->GetPath(), plat::Utf8ToWide(tmp / "shoot/a.jpg"));
  ASSERT_EQ(portrait->GetFaceDetectStatus(), kFaceStatusStored);
  ASSERT_TRUE(PumpUntil([&] { return !View()->IsWaitShown(); }));
  CNormalCompareViewer* viewer = View()->GetViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(View()->ToolState().FileName(), L"a");
  EXPECT_EQ(View()->GetToolBar()->FaceItemCount(), portrait->GetFaceCount());
  EXPECT_TRUE(Shown("Chk_ShowKeypoints"));
  EXPECT_FALSE(Shown("Btn_RefreshFace")) << "only in key-point mode";
  EXPECT_TRUE(Shown("Chk_Compare"));
  EXPECT_TRUE(Shown("Chk_FitIn"));
  EXPECT_TRUE(dynamic_cast<PubQuillon::CheckBox*>(Find("Chk_FitIn"))->GetIsChecked()) << "at the fit scale";
  EXPECT_FALSE(viewer->GetImageState()) << "the decoded source, not the thumbnail standing in";
  EXPECT_EQ(frame->GetPhotoBin()->ItemAt(0)->Marks().select, true);
  // The strip's grid: its wheel pace, and keys it leaves to the main frame.
  auto* grid = dynamic_cast<PubQuillon::TemplateGrid*>(Find("tgd_photobin"));
  ASSERT_NE(grid, nullptr);
  EXPECT_DOUBLE_EQ(grid->GetWheelSpeedRatio(), 1.3);
  for (PubQuillon::EventId id : {PubQuillon::kEventKeyDown, PubQuillon::kEventKeyUp}) {
    PubQuillon::Ref<PubQuillon::KeyEventArgs> key =
        PubQuillon::Make<PubQuillon::KeyEventArgs>(id, grid, plat::VK_RIGHT, 0);
    grid->RaiseRoutedEvent(key.Get());
    EXPECT_TRUE(key->GetHandled()) << id;
  }
  EXPECT_EQ(frame->GetPhotoBin()->ItemAt(0)->Marks().select, true) << "the key moved nothing";

  // A style with an effect: the view asks for the retouch with the processing text and shows the
  // result once the edit processor is done.
  tagStyleParam block = tagStyleParam::MakeDefault();
  block.enableSkin = 1;
  block.skinCleanEnable = 1;
  block.skinCleanIntensity = 100;
  portrait->SetStyleResource(CAppAutoPtr<CStyleResource>(new CStyleResource(block)).Get());
  portrait->SetResultImageStatus(kImageStatusNone);
  View()->ShowPhoto(portrait, true);
  EXPECT_TRUE(View()->IsWaitShown());
  EXPECT_EQ(WaitText(), manager->LoadResString("IDS_PROCESSING"));
  ASSERT_TRUE(PumpUntil(
      [&] { return portrait->GetResultImageStatus() == kImageStatusReady && !View()->IsWaitShown(); }));
  CImageData* rawSource = nullptr;
  CImageData* rawResult = nullptr;
  ASSERT_TRUE(portrait->GetOrgImage(&rawSource));
  ASSERT_TRUE(portrait->GetResultImage(&rawResult));
  CAppAutoPtr<CImageData> source, result;
  source.Attach(rawSource);
  result.Attach(rawResult);
  ASSERT_EQ(source->GetDataSize(), result->GetDataSize());
  EXPECT_NE(std::memcmp(source->GetData(), result->GetData(), source->GetDataSize()), 0) << "retouched";
  // The bin marks the photo as edited.
  EXPECT_TRUE(frame->GetPhotoBin()->ItemAt(0)->Marks().editInfo);
}

TEST_F(EditScreenTest, APhotoWithoutAFaceShowsTheWarningBarAndTheNoFaceBadge) {
  OpenShoot();
  // The portrait is looked at first (moving on at once gives its detection up).
  ASSERT_TRUE(PumpUntil([&] { return Settled(Current()) && !View()->IsWaitShown(); }));
  ASSERT_EQ(Current()->GetFaceDetectStatus(), kFaceStatusStored);
  Key(plat::VK_NEXT);
  CMediaInfo* flat = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    flat = Current();
    return flat && photos->GetCurrentIndex() == 1 && Settled(flat);
  }));
  EXPECT_EQ(flat->GetFaceDetectStatus(), kFaceStatusFailed);
  ASSERT_TRUE(PumpUntil([&] { return Shown("Dpl_Tips") && !View()->IsWaitShown(); }, 3000))
      << Shown("Dpl_Tips") << View()->IsWaitShown() << " " << flat->GetOrgImageStatus();
  ASSERT_TRUE(PumpUntil([&] { return frame->GetPhotoBin()->ItemAt(1)->Marks().noFace; }));
  EXPECT_FALSE(frame->GetPhotoBin()->ItemAt(1)->Marks().editInfo);
  EXPECT_TRUE(frame->GetPhotoBin()->ItemAt(1)->Marks().select);
  EXPECT_FALSE(frame->GetPhotoBin()->ItemAt(0)->Marks().select);
  // Back to the portrait: the warning bar goes.
  Key(plat::VK_HOME);
  ASSERT_TRUE(PumpUntil([&] { return photos->GetCurrentIndex() == 0 && !Shown("Dpl_Tips"); }, 3000))
      << photos->GetCurrentIndex() << " " << plat::WideToUtf8(View()->GetCurrentPath()) << " "
      << Current()->GetOrgImageStatus() << " " << Current()->GetFaceDetectStatus();
}

// A photo shown anew has its name drop in over the lower part of the view; when the storyboard ends
// on the frame clock the name goes.
TEST_F(EditScreenTest, AnotherPhotoShowsItsNameWhileTheDropRuns) {
  OpenShoot();
  ASSERT_TRUE(PumpUntil([&] { return Settled(Current()) && !View()->IsWaitShown(); }));
  auto runOut = [&] {
    for (int i = 0; i < 40; ++i) {
      clock.Advance(100);
      if (!host.FireFrameTimer()) break;
      host.RunUntilIdle();
    }
  };
  runOut();
  EXPECT_FALSE(Shown("Dpl_Ani"));
  Key(plat::VK_NEXT);
  ASSERT_TRUE(PumpUntil(
      [&] { return photos->GetCurrentIndex() == 1 && View()->GetCurrentPath() == Current()->GetPath(); }));
  EXPECT_TRUE(Shown("Dpl_Ani"));
  const std::wstring& path = Current()->GetPath();
  EXPECT_EQ(TextOf(Find("Txt_NameAni")), path.substr(path.find_last_of(L'/') + 1));
  Element* panel = Find("Pan_TextAni");
  Element* viewer = Find("np_Viewer");
  EXPECT_DOUBLE_EQ(panel->GetCanvasTop(), viewer->GetActualHeight() - 4 * panel->GetHeight());
  runOut();
  EXPECT_FALSE(Shown("Dpl_Ani"));
}

// Showing a photo puts up the wait message only while something is still to come: a photo whose
// source could not be decoded waits for nothing (no later event would take the message down).
TEST_F(EditScreenTest, ShowingAPhotoWaitsOnlyForWhatIsStillToCome) {
  OpenShoot();
  ASSERT_TRUE(PumpUntil([&] { return Settled(Current()) && !View()->IsWaitShown(); }));
  const std::wstring file = Photo("alone.jpg", 640, 480);
  struct Case {
    const char* what;
    int32_t source, faces;
    bool wait;
  } cases[] = {
      {"the source cannot be decoded", kImageStatusDecodeFailed, kFaceStatusPlanned, false},
      {"the source and the faces are still to come", kImageStatusNone, kFaceStatusPlanned, true},
      {"the faces are known and the source is still to come", kImageStatusLoading, kFaceStatusStored, true},
  };
  for (const Case& c : cases) {
    // A photo of no set: nothing loads it behind the test's back.
    CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(file, kSetKindUser, services.get()));
    photo->SetOrgImageStatus(c.source);
    photo->SetFaceDetectStatus(c.faces);
    View()->ShowPhoto(photo.Get(), true);
    EXPECT_EQ(View()->IsWaitShown(), c.wait) << c.what;
    if (c.wait) {
      EXPECT_EQ(WaitText(), c.faces == kFaceStatusStored ? L"" : manager->LoadResString("IDS_DETETINGFACE"))
          << c.what;
    }
  }
}

TEST_F(EditScreenTest, TheBinCentresTheItemUnderTheViewerEvenWhenAskedTwiceBeforeALayout) {
  // Five photos, so that the scroll of a middle one is not held by the ends of the strip.
  MakeFolder();
  for (const char* name : {"shoot/c.jpg", "shoot/d.jpg", "shoot/e.jpg"}) Photo(name, 640, 480);
  TemplateGrid* grid = OpenShootIntoTheBin(5);
  ASSERT_TRUE(grid);
  CMediaBinMgr* bin = frame->GetPhotoBin();
  Element* centre = frame->GetCenterGrid();
  for (int32_t index : {2, 1, 3}) {
    bin->ScrollToItem(index);
    bin->ScrollToItem(index);
    Frames();
    DRect cell{};
    ASSERT_TRUE(grid->GetItemRect(index, &cell));
    EXPECT_NEAR((cell.left + cell.right) / 2, centre->GetActualX() + centre->GetActualWidth() / 2, 0.5)
        << index;
  }
}

TEST_F(EditScreenTest, EndAndHomeBringTheFarEndOfALongStripUnderTheViewer) {
  // More photos than the strip shows: the last item has no element until the strip scrolls to it.
  for (int32_t i = 0; i < 24; ++i) Photo("shoot/p" + std::to_string(100 + i) + ".jpg", 640, 480);
  TemplateGrid* grid = OpenShootIntoTheBin(24);
  ASSERT_TRUE(grid);
  Element* centre = frame->GetCenterGrid();
  const double middle = centre->GetActualX() + centre->GetActualWidth() / 2;
  auto centred = [&](int32_t index) {
    DRect cell{};
    return grid->GetItemRect(index, &cell) && std::abs((cell.left + cell.right) / 2 - middle) < 0.5;
  };
  for (const auto& [vk, at] : {std::pair{plat::VK_END, 23}, std::pair{plat::VK_HOME, 0}}) {
    const int32_t index = at;  // a lambda may not take a structured binding
    EXPECT_EQ(Key(vk), 1) << vk;
    EXPECT_TRUE(Animated([&] { return photos->GetCurrentIndex() == index && centred(index); })) << vk;
    EXPECT_TRUE(grid->GetPresenter()->GetItemElement(index)) << "item " << index << " is not in view";
  }
}

TEST_F(EditScreenTest, PhotosWhoseNamesDifferOnlyInCaseEachHaveTheirItem) {
  for (const char* name : {"shoot/a.jpg", "shoot/B.jpg", "shoot/b.jpg", "shoot/c.jpg"}) Photo(name, 640, 480);
  // One of the pair first, so that the bin is made with it and the folder's photos come in one by one.
  ASSERT_EQ(manager->OpenFiles({plat::Utf8ToWide(tmp / "shoot/B.jpg")}, 0), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return frame->GetPhotoBin() && frame->GetPhotoBin()->ItemCount() == 1; }));
  ASSERT_TRUE(OpenShootIntoTheBin(4));
  EXPECT_EQ(photos->GetCount(), 4);
  CMediaBinMgr* bin = frame->GetPhotoBin();
  for (int32_t i = 0; i < 4; ++i) {
    CMediaInfo* raw = nullptr;
    ASSERT_TRUE(photos->GetMediaInfoAt(i, &raw));
    CAppAutoPtr<CMediaInfo> photo;
    photo.Attach(raw);
    ASSERT_TRUE(bin->ItemAt(i));
    EXPECT_EQ(bin->ItemAt(i)->GetPath(), photo->GetPath()) << i;
  }
  // Selecting the second of the pair shows that photo, not the first.
  const std::wstring second = bin->ItemAt(2)->GetPath();
  bin->GetGridCtrl()->SelectRange(2, 2, 1, 1);
  ASSERT_TRUE(PumpUntil([&] { return Current() && Current()->GetPath() == second; }));
}

TEST_F(EditScreenTest, DeletingTheFirstPhotoShowsAndSelectsTheNextOne) {
  for (const char* name : {"shoot/a.jpg", "shoot/b.jpg", "shoot/c.jpg"}) Photo(name, 640, 480);
  ASSERT_TRUE(OpenShootIntoTheBin(3));
  ASSERT_TRUE(PumpUntil([&] { return photos->GetCurrentIndex() == 0 && View()->GetCurrentPath() != L""; }));
  const std::wstring next = plat::Utf8ToWide(tmp / "shoot/b.jpg");
  EXPECT_EQ(Key(plat::VK_DELETE), 1);
  CMediaBinMgr* bin = frame->GetPhotoBin();
  EXPECT_TRUE(PumpUntil([&] {
    return photos->GetCount() == 2 && Current() && Current()->GetPath() == next &&
           View()->GetCurrentPath() == next && bin->GetGridCtrl()->GetSelectedCount() == 1 &&
           bin->GetGridCtrl()->GetSelectedIndex(0) == 0;
  })) << plat::WideToUtf8(View()->GetCurrentPath())
      << " " << bin->GetGridCtrl()->GetSelectedCount();
  // The last ones deleted: the start page takes the window again.
  for (int32_t left : {1, 0}) {
    EXPECT_EQ(Key(plat::VK_DELETE), 1);
    EXPECT_TRUE(PumpUntil([&] { return photos->GetCount() == left && bin->ItemCount() == left; })) << left;
  }
  EXPECT_TRUE(PumpUntil([&] { return !frame->IsActive(); })) << "the edit screen stays over an empty set";
}

TEST_F(EditScreenTest, ShortcutsMoveDeleteAndZoomAsTheKeyTableSays) {
  OpenShoot();
  ASSERT_TRUE(PumpUntil([&] { return Settled(Current()) && !View()->IsWaitShown(); }));
  struct Case {
    uint32_t vk;
    int32_t current;
  };
  for (const Case& c : {Case{plat::VK_END, 1}, Case{plat::VK_PRIOR, 0}, Case{plat::VK_NEXT, 1},
                        Case{plat::VK_NEXT, 1}, Case{plat::VK_HOME, 0}, Case{plat::VK_PRIOR, 0}}) {
    EXPECT_EQ(Key(c.vk), 1) << c.vk;
    EXPECT_TRUE(PumpUntil([&] { return photos->GetCurrentIndex() == c.current; })) << c.vk;
  }
  // The automatic edit of the photo shown last has finished too (the wait overlay is down), so that its
  // result does not arrive in the middle of the zoom on a slow machine.
  ASSERT_TRUE(PumpUntil([&] {
    return Settled(Current()) && View()->GetViewer()->GetFitScale() > 0 && !View()->IsWaitShown();
  })) << Current()->GetOrgImageStatus()
      << " " << Current()->GetFaceDetectStatus() << " " << View()->GetViewer()->GetFitScale();
  CNormalCompareViewer* viewer = View()->GetViewer();
  const double fit = viewer->GetScale();
  EXPECT_EQ(Key(kVkOemPlus), 1);
  // The zoom's timers and animation frames run on the test's clock, 16 ms a frame.
  auto animated = [&](const std::function<bool()>& done) {
    return PumpUntil([&] {
      clock.Advance(16);
      return done();
    });
  };
  ASSERT_TRUE(animated([&] { return !viewer->IsZoomBusy() && viewer->GetScale() > fit * 1.01; }));
  EXPECT_EQ(Key(kVkSubtract), 1);
  const double zoomed = viewer->GetScale();
  ASSERT_TRUE(animated([&] { return !viewer->IsZoomBusy() && viewer->GetScale() < zoomed * 0.99; }))
      << fit << " " << zoomed << " " << viewer->GetScale() << " " << viewer->IsZoomBusy();
  // Delete without the warning (DeletePicDlg 0): the photo leaves the set and the bin.
  EXPECT_EQ(Key(plat::VK_DELETE), 1);
  ASSERT_TRUE(PumpUntil([&] { return photos->GetCount() == 1 && frame->GetPhotoBin()->ItemCount() == 1; }));
  EXPECT_EQ(frame->GetPhotoBin()->ItemAt(0)->GetPath(), plat::Utf8ToWide(tmp / "shoot/sub/b.jpg"));
}

TEST_F(EditScreenTest, TheRoadThroughAFolderOfTwentyPortraits) {
  MakePortraits("people");
  if (HasFatalFailure()) return;
  ASSERT_EQ(manager->OpenFiles({plat::Utf8ToWide(tmp / "people")}, 0), S_OK);
  // The set fills on its worker; the bin is made once the first photo's notice reaches this thread,
  // which on a busy machine can be after the last photo went into the set.
  ASSERT_TRUE(PumpUntil([&] {
    return photos->GetCount() == 20 && frame->GetPhotoBin() && frame->GetPhotoBin()->ItemCount() == 20;
  }));
  CMediaBinMgr* bin = frame->GetPhotoBin();
  int32_t inSub = 0;
  for (int32_t i = 0; i < 20; ++i)
    inSub += bin->ItemAt(i)->GetPath().find(L"/people/sub/") != std::wstring::npos;
  EXPECT_EQ(inSub, 6) << "the sub-folder's photos too";

  // The bin fills with thumbnails, the visible ones first.
  int32_t first = -1, last = -1;
  ASSERT_TRUE(PumpUntil([&] {
    bin->GetVisibleRange(&first, &last);
    return first >= 0 && last > first;
  }));
  ASSERT_LT(last, 19) << "the strip shows a part of the folder";
  auto thumbReady = [&](int32_t i) {
    CMediaInfo* raw = nullptr;
    if (!photos->GetMediaInfoAt(i, &raw) || !raw) return false;
    CAppAutoPtr<CMediaInfo> photo;
    photo.Attach(raw);
    return photo->GetThumbStatus() == kImageStatusReady;
  };
  bool outsideBeforeInside = false;
  ASSERT_TRUE(PumpUntil([&] {
    bool inside = true;
    for (int32_t i = first; i <= last; ++i) inside = inside && thumbReady(i);
    if (!inside)
      for (int32_t i = last + 1; i < 20; ++i) outsideBeforeInside = outsideBeforeInside || thumbReady(i);
    return inside;
  }));
  EXPECT_FALSE(outsideBeforeInside);
  for (int32_t i = first; i <= last; ++i)
    EXPECT_TRUE(PumpUntil([&] { return bin->ItemAt(i)->IsThumbLoaded(); }));

  // A click on the fourth thumbnail shows that photo with its retouch once its face is found.
  CMediaInfo* raw = nullptr;
  ASSERT_TRUE(photos->GetMediaInfoAt(3, &raw));
  CAppAutoPtr<CMediaInfo> picked;
  picked.Attach(raw);
  tagStyleParam block = tagStyleParam::MakeDefault();
  block.enableSkin = 1;
  block.skinCleanEnable = 1;
  block.skinCleanIntensity = 100;
  picked->SetStyleResource(CAppAutoPtr<CStyleResource>(new CStyleResource(block)).Get());
  TemplateGrid* grid = bin->GetGridCtrl()->GetGrid();
  Press(At(grid->GetPresenter()->GetItemElement(3), 0.5, 0.5));
  Release();
  ASSERT_TRUE(PumpUntil([&] { return photos->GetCurrentIndex() == 3; }));
  ASSERT_TRUE(PumpUntil([&] {
    return Settled(picked.Get()) && picked->GetResultImageStatus() == kImageStatusReady &&
           !View()->IsWaitShown();
  })) << picked->GetFaceDetectStatus()
      << " " << picked->GetResultImageStatus();
  EXPECT_EQ(picked->GetFaceDetectStatus(), kFaceStatusStored);
  CNormalCompareViewer* viewer = View()->GetViewer();
  EXPECT_FALSE(viewer->GetImageState()) << "the decoded photo, not its thumbnail";
  ASSERT_TRUE(PumpUntil([&] { return viewer->GetFitScale() > 0; }));
  const double fit = viewer->GetFitScale();

  // The wheel over the photo zooms by the steps: notches close together make one larger step.
  struct Notches {
    int32_t count;
    int32_t levels;
  };
  for (const Notches& n : {Notches{1, 1}, Notches{2, 2}, Notches{3, 4}}) {
    viewer->ZoomToFitAnimated(false);
    Frames();
    PointerAt(At(Find("np_Viewer"), 0.4, 0.4));
    for (int32_t i = 0; i < n.count; ++i) {
      screen.Wheel(1);
      screen.PumpEvents();
    }
    ASSERT_TRUE(Animated([&] { return !viewer->IsZoomBusy(); })) << n.count;
    EXPECT_DOUBLE_EQ(viewer->GetScale(), kZoomLevels[static_cast<size_t>(ZoomLevelIndex(fit) + n.levels)])
        << n.count << " notches";
    EXPECT_EQ(ZoomBoxText(), FormatZoomPercent(viewer->GetScale())) << "the navigator follows";
  }
  ASSERT_EQ(KeyWith('F', true), 1);  // zoomed in: back to fit
  ASSERT_TRUE(Animated([&] { return !viewer->IsZoomBusy(); }));
  EXPECT_TRUE(viewer->GetFitState());

  // Every shortcut of the edit screen, through the main window as the keyboard gives them.
  std::vector<int32_t> picks;
  SetPicker([&](const PickerRequest&, std::vector<std::wstring>&) {
    picks.push_back(1);
    return false;
  });
  double zoomed = 0;
  struct Shortcut {
    const char* name;
    uint32_t vk;
    bool ctrl, shift;
    int32_t consumed;
    std::function<bool()> done;
  };
  const Shortcut table[] = {
      {"end", plat::VK_END, false, false, 1, [&] { return photos->GetCurrentIndex() == 19; }},
      {"home", plat::VK_HOME, false, false, 1, [&] { return photos->GetCurrentIndex() == 0; }},
      {"page down", plat::VK_NEXT, false, false, 1, [&] { return photos->GetCurrentIndex() == 1; }},
      {"page up", plat::VK_PRIOR, false, false, 1, [&] { return photos->GetCurrentIndex() == 0; }},
      {"page up at the first", plat::VK_PRIOR, false, false, 1,
       [&] { return photos->GetCurrentIndex() == 0; }},
      {"ctrl+b both views", 'B', true, false, 1, [&] { return viewer->GetCompareMode() == kCompareBoth; }},
      {"ctrl+b one view", 'B', true, false, 1, [&] { return viewer->GetCompareMode() == kCompareRightOnly; }},
      {"ctrl+f 100 %", 'F', true, false, 1,
       [&] { return !viewer->IsZoomBusy() && viewer->GetScale() == 1.0 && ZoomBoxText() == "100%"; }},
      {"ctrl+f fit", 'F', true, false, 1, [&] { return !viewer->IsZoomBusy() && viewer->GetFitState(); }},
      {"plus", kVkOemPlus, false, false, 1,
       [&] { return !viewer->IsZoomBusy() && (zoomed = viewer->GetScale()) > viewer->GetFitScale() * 1.01; }},
      {"minus", kVkSubtract, false, false, 1,
       [&] { return !viewer->IsZoomBusy() && viewer->GetScale() < zoomed * 0.99; }},
      {"ctrl+k key points", 'K', true, false, 1, [&] { return Checked("Chk_ShowKeypoints"); }},
      {"ctrl+k again", 'K', true, false, 1, [&] { return !Checked("Chk_ShowKeypoints"); }},
      {"ctrl+l lock face", 'L', true, false, 1, [&] { return Checked("Chk_LockFace"); }},
      {"ctrl+l again", 'L', true, false, 1, [&] { return !Checked("Chk_LockFace"); }},
      {"ctrl+tab next face", plat::VK_TAB, true, false, 1, [] { return true; }},
      {"ctrl+o open", 'O', true, false, 1, [&] { return picks.size() == 1; }},
      {"ctrl+e export", 'E', true, false, 1, [] { return true; }},
      {"ctrl+d no side panel", 'D', true, false, 1, [] { return true; }},
      {"ctrl+z no side panel", 'Z', true, false, 1, [] { return true; }},
      {"f1 help", plat::VK_F1, false, false, 1, [] { return true; }},
      {"q does nothing", 'Q', false, false, 0, [&] { return photos->GetCurrentIndex() == 0; }},
      {"delete", plat::VK_DELETE, false, false, 1,
       [&] { return photos->GetCount() == 19 && bin->ItemCount() == 19; }},
  };
  for (const Shortcut& k : table) {
    // A zoom starts once the shown photo's source, faces and automatic edit are in: on a slow machine
    // their arrival would otherwise stop the zoom half way, as it should.
    const std::string name = k.name;
    if (name.rfind("ctrl+f", 0) == 0 || name == "plus" || name == "minus") {
      ASSERT_TRUE(PumpUntil([&] { return Settled(Current()) && EditsDone() && !View()->IsWaitShown(); }))
          << k.name;
    }
    EXPECT_EQ(KeyWith(k.vk, k.ctrl, k.shift), k.consumed) << k.name;
    EXPECT_TRUE(Animated(k.done)) << k.name;
  }
  // Enter and Space in the zoom box leave it.
  for (uint32_t vk : {plat::VK_RETURN, plat::VK_SPACE}) {
    app->SetFocusedElement(Find("Edt_Zoom"));
    EXPECT_EQ(Key(vk), 1) << vk;
    EXPECT_EQ(app->GetFocusedElement(), nullptr) << vk;
  }
  // Ctrl+S shows the save-as dialog for the photo; Escape closes it.
  bool saveAsShown = false;
  Script({[&] {
    saveAsShown =
        FocusedDialog() != nullptr && FindElementByName(FocusedDialog()->GetContent(), "Btn_ChooseFolder");
    AppWindowTest::Key(plat::VK_ESCAPE);
  }});
  EXPECT_EQ(KeyWith('S', true), 1);
  EXPECT_TRUE(saveAsShown);
  // Shift+Delete asks before it removes all; the question cancelled keeps them.
  Script({[&] { AppWindowTest::Key(plat::VK_ESCAPE); }});
  EXPECT_EQ(KeyWith(plat::VK_DELETE, false, true), 1);
  EXPECT_EQ(photos->GetCount(), 19);
}

TEST_F(EditScreenTest, AnEditResultArrivingInTheMiddleOfAZoomLetsTheZoomRunToItsEnd) {
  OpenShoot();
  ASSERT_TRUE(PumpUntil([&] { return Settled(Current()) && !View()->IsWaitShown(); }));
  CMediaInfo* portrait = Current();
  CNormalCompareViewer* viewer = View()->GetViewer();
  ASSERT_TRUE(PumpUntil([&] { return viewer->GetFitScale() > 0; }));
  CImageData* rawSource = nullptr;
  ASSERT_TRUE(portrait->GetOrgImage(&rawSource));
  CAppAutoPtr<CImageData> source;
  source.Attach(rawSource);
  // The result comes while the notches are gathered, at the first frame, half way and at the last frame.
  for (int32_t afterMs : {40, 96, 400, 784}) {
    viewer->ZoomToFitAnimated(false);
    Frames();
    const double fit = viewer->GetScale();
    EXPECT_EQ(Key(kVkOemPlus), 1);
    for (int32_t ms = 0; ms < afterMs; ms += 8) {
      clock.Advance(8);
      PumpNotifications();
      screen.PumpEvents();
      host.RunUntilIdle();
      Frames(1);
    }
    EXPECT_TRUE(viewer->IsZoomBusy()) << afterMs;
    // While the scale animates the photo is placed to the fraction of a pixel.
    EXPECT_EQ(viewer->RightView()->GetPosInteger(), afterMs < 80 ? 1 : 0) << afterMs;
    CAppAutoPtr<CPhotoEditTask> task(new CPhotoEditTask());
    task->photo = portrait;
    task->operation = CAppAutoPtr<CEditOperation>(new CEditOperation());
    CStyleResource* rawStyle = nullptr;
    CAppAutoPtr<CStyleResource> style;
    if (portrait->GetStyleResource(&rawStyle) && rawStyle) style.Attach(rawStyle);
    task->operation->SetStyleParam(style ? style->GetStyleParam() : nullptr);
    portrait->SetResultImage(source.Get());
    portrait->SetResultImageStatus(kImageStatusReady);
    View()->OnEditFinished(MSGWND_EVENT_FINISH_EDIT, 1, task.Get());
    ASSERT_TRUE(Animated([&] { return !viewer->IsZoomBusy(); })) << afterMs;
    EXPECT_GT(viewer->GetScale(), fit * 1.01) << afterMs;
    EXPECT_EQ(viewer->RightView()->GetPosInteger(), 1) << afterMs;
    EXPECT_EQ(ZoomLevelIndex(viewer->GetScale()), ZoomLevelIndex(fit) + 1) << afterMs;
  }
}

TEST_F(EditScreenTest, TheNavigatorShowsThePhotoWithTheViewedPartAndPansAndZoomsTheViewer) {
  // One wide photo, larger than the view at 100 % both ways.
  Photo("wide/w.jpg", 2400, 1600);
  ASSERT_EQ(manager->OpenFiles({plat::Utf8ToWide(tmp / "wide")}, 0), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return Settled(Current()) && !View()->IsWaitShown(); }));
  CNavigatorMgr* nav = frame->GetNavigator();
  ASSERT_NE(nav, nullptr);
  CPVNavigator* picture = nav->GetPicture();
  ASSERT_NE(picture, nullptr);
  CNormalCompareViewer* viewer = View()->GetViewer();
  ASSERT_TRUE(PumpUntil([&] { return viewer->GetFitScale() > 0 && picture->Picture(); }))
      << viewer->GetFitScale() << " " << (picture->Picture() != nullptr) << " "
      << Current()->GetOrgImageStatus();
  Frames();
  EXPECT_TRUE(Shown("Pan_Navigator"));
  // The 256-pixel copy of the decoded photo, and at fit the frame covers all of it.
  SIZE size{0, 0};
  picture->Picture()->GetSize(&size);
  EXPECT_EQ(size.cx, 256);
  EXPECT_EQ(size.cy, 170);
  EXPECT_FALSE(picture->ShowingThumbnail());
  const SIZE fitted = picture->Frame().FittedPicture();
  ASSERT_GT(fitted.cx, 0);
  EXPECT_NEAR(picture->Frame().FrameWidth(), fitted.cx, 1.0);
  EXPECT_NEAR(picture->Frame().FrameHeight(), fitted.cy, 1.0);
  auto* box = dynamic_cast<PubQuillon::Edit2*>(Find("Edt_Zoom"));
  auto* fitCheck = dynamic_cast<PubQuillon::CheckBox*>(Find("Chck_NavFitin"));
  ASSERT_TRUE(box && fitCheck);
  auto boxText = [&] {
    wchar_t text[32] = {};
    box->GetText(text, 32);
    return plat::WideToUtf8(text);
  };
  EXPECT_EQ(boxText(), FormatZoomPercent(viewer->GetFitScale()));
  EXPECT_TRUE(fitCheck->GetIsChecked());

  // Unticking fit shows 100 % at once and zooms there.
  Press(At(fitCheck, 0.5, 0.5));
  Release();
  EXPECT_FALSE(fitCheck->GetIsChecked());
  EXPECT_EQ(boxText(), "100%");
  ASSERT_TRUE(Animated([&] { return !viewer->IsZoomBusy(); }));
  Frames();
  EXPECT_DOUBLE_EQ(viewer->GetScale(), 1.0);
  Element* frameBox = picture->FrameElement();
  ASSERT_LT(picture->Frame().FrameWidth(), fitted.cx - 10) << "the frame marks the part shown";
  ASSERT_LT(picture->Frame().FrameHeight(), fitted.cy - 10);

  // Dragging the frame past the picture's top left corner stops it there and shows the photo's corner.
  Press(At(frameBox, 0.5, 0.5));
  const PubQuillon::DPOINT grip = At(frameBox, 0.5, 0.5);
  PointerAt({grip.x - 150, grip.y - 150});
  Release();
  Frames();
  EXPECT_NEAR(VisiblePart().left, 0, 1.0);
  EXPECT_NEAR(VisiblePart().top, 0, 1.0);
  EXPECT_NEAR(picture->Frame().FrameX(), (picture->CanvasElement()->GetActualWidth() - fitted.cx) / 2, 1.0);
  EXPECT_DOUBLE_EQ(viewer->GetScale(), 1.0) << "panning keeps the zoom";

  // A press on the picture beside the frame, at its bottom right corner, centres the frame there
  // (clamped): the viewer shows the photo's bottom right corner.
  Element* canvas = picture->CanvasElement();
  const double cw = canvas->GetActualWidth(), ch = canvas->GetActualHeight();
  Press(At(canvas, (cw + fitted.cx) / 2 / cw - 0.01, (ch + fitted.cy) / 2 / ch - 0.01));
  Release();
  Frames();
  EXPECT_NEAR(VisiblePart().right, 2400, 1.0);
  EXPECT_NEAR(VisiblePart().bottom, 1600, 1.0);

  // A zoom typed into the box, then fit again from the check box.
  box->SetText(L"150%");
  app->SetFocusedElement(box);
  app->SetFocusedElement(nullptr);
  Frames();
  EXPECT_DOUBLE_EQ(viewer->GetScale(), 1.5);
  EXPECT_EQ(boxText(), "150%");
  Press(At(fitCheck, 0.5, 0.5));
  Release();
  EXPECT_TRUE(fitCheck->GetIsChecked());
  EXPECT_EQ(boxText(), FormatZoomPercent(viewer->GetFitScale())) << "the fit percentage before the end";
  ASSERT_TRUE(Animated([&] { return !viewer->IsZoomBusy(); }));
  Frames();
  EXPECT_TRUE(viewer->GetFitState());
  EXPECT_NEAR(picture->Frame().FrameWidth(), fitted.cx, 1.0);

  // A zoom key: the box follows the zoom once it has run.
  EXPECT_EQ(Key(kVkOemPlus), 1);
  ASSERT_TRUE(Animated([&] { return !viewer->IsZoomBusy(); }));
  Frames();
  EXPECT_GT(viewer->GetScale(), viewer->GetFitScale());
  EXPECT_EQ(boxText(), FormatZoomPercent(viewer->GetScale()));
}

TEST_F(EditScreenTest, TheNavigatorsZoomFollowsAZoomThatLeavesTheWholePhotoInView) {
  // A photo smaller than the view: it fits at 100 %, and one zoom step in still shows all of it, so
  // the part shown (the frame of the navigator) stays the same while the scale changes. The box and
  // the bar follow the zoom all the same.
  Photo("small/s.jpg", 560, 420);
  ASSERT_EQ(manager->OpenFiles({plat::Utf8ToWide(tmp / "small")}, 0), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return Current() && Settled(Current()) && !View()->IsWaitShown(); }));
  CNormalCompareViewer* viewer = View()->GetViewer();
  ASSERT_TRUE(PumpUntil([&] { return viewer->GetFitScale() > 0; }));
  Frames();
  ASSERT_DOUBLE_EQ(viewer->GetFitScale(), 1.0);
  ASSERT_GT(viewer->RightView()->GetActualWidth(), 560 * 1.2);
  ASSERT_GT(viewer->RightView()->GetActualHeight(), 420 * 1.2);
  EXPECT_EQ(ZoomBoxText(), "100%");
  const PubQuillon::DRect whole = VisiblePart();

  // A zoom key: the box and the bar follow the zoom once it has run, though the whole photo stays in view.
  EXPECT_EQ(Key(kVkOemPlus), 1);
  ASSERT_TRUE(Animated([&] { return !viewer->IsZoomBusy(); }));
  Frames();
  EXPECT_DOUBLE_EQ(viewer->GetScale(), 1.15);
  EXPECT_EQ(VisiblePart().right - VisiblePart().left, whole.right - whole.left) << "all of the photo in view";
  EXPECT_EQ(ZoomBoxText(), "115%");
  auto* bar = dynamic_cast<PubQuillon::ScrollBar*>(Find("Scr_Zoom"));
  ASSERT_NE(bar, nullptr);
  EXPECT_NEAR(bar->GetValue(), 1.15, 1e-6);

  // Fit from the tool bar: back to 100 % in the box and on the bar at the animation's end.
  viewer->ZoomToFitAnimated(true);
  ASSERT_TRUE(Animated([&] { return !viewer->IsZoomBusy(); }));
  Frames();
  EXPECT_TRUE(viewer->GetFitState());
  EXPECT_EQ(ZoomBoxText(), "100%");
  EXPECT_NEAR(bar->GetValue(), 1.0, 1e-6);
}

TEST_F(EditScreenTest, WheelElementsAreKeptOnceAndRemovedOnlyWhenListed) {
  OpenShoot();
  const size_t before = frame->WheelElementCount();  // the bin keeps the wheel for itself
  EXPECT_EQ(before, 1U);
  Element* centre = frame->GetCenterGrid();
  frame->AddWheelElement(centre);
  frame->AddWheelElement(centre);
  EXPECT_EQ(frame->WheelElementCount(), before + 1);
  frame->RemoveWheelElement(Find("Dpl_Title"));
  frame->RemoveWheelElement(nullptr);
  EXPECT_EQ(frame->WheelElementCount(), before + 1);
  frame->RemoveWheelElement(centre);
  EXPECT_EQ(frame->WheelElementCount(), before);
}

// The first-run guide of a user who has not seen it: it comes with the first photo, and the mark that
// it was shown is in the settings file as soon as it is set. A program killed after the guide (which
// never writes its settings back at the end) starts again from that file and shows no guide.
class FirstRunGuideTest : public EditScreenTestBase {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    StartEditScreen("DeletePicDlg=0\n");
  }
  // What the next start reads: the file as it is now, not the running program's memory.
  int32_t OnDisk(const char* key) {
    CMyIniParser file(true);
    file.Load(plat::Utf8ToWide(tmp / "UserConfig.set"));
    return file.GetInt("GeneralSetting", key, 1);
  }
  int32_t Key(uint32_t vk) {
    plat::MSG m;
    m.message = plat::WM_KEYDOWN;
    m.wParam = vk;
    return manager->OnPreviewMessage(m);
  }
  plat::test::ScopedEnv program{plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN};
};

TEST_F(FirstRunGuideTest, TheShownMarkIsInTheFileBeforeTheProgramEnds) {
  EXPECT_EQ(OnDisk("FirstRun"), 0) << "the window's first start";
  ASSERT_EQ(OnDisk("SelectStyle_FIRSTLOAD"), 1);
  OpenPortrait();
  CStartGuidMgr* guide = manager->GetStartGuide();
  ASSERT_NE(guide, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return guide->IsActive() && guide->IsStepShown(0); }));
  EXPECT_EQ(OnDisk("SelectStyle_FIRSTLOAD"), 0);
  // The user steps through it: three steps, then it is gone.
  for (int i = 0; i < 3; ++i) {
    Key(plat::VK_RETURN);
    Frames();
  }
  EXPECT_FALSE(guide->IsActive());
  EXPECT_EQ(OnDisk("SelectStyle_FIRSTLOAD"), 0);
}

}  // namespace
}  // namespace apptest
