// The edition's window on the headless screen (manual clock, injected input): the program's main window
// and edit screen over the host picture, without file handling, and its endings: OK hands the picture
// and the settings back, Cancel, the close button and Ctrl+Q leave it as it was, and the program's keys
// for other photos and for removing one do nothing; the Help menu's about dialog opens over it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/library/FaceDetector.h"
#include "app/library/FaceInfo.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/panels/EditScreenSidePanel.h"
#include "app/skinmask/SkinMaskSession.h"
#include "app/view/MainFrame.h"
#include "foundation/AppEventParam.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "plugin/PluginMainWnd.h"
#include "plugin/tests/HostRecordFixture.h"
#include "ui/core/NameScope.h"

namespace {

using namespace MyApp;
using plugintest::HostImage;
using PubQuillon::Make;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The markup without its first comment and without the element that carries `attribute` (with its
// children and its line); empty when the attribute is not there.
std::string Without(std::string text, const std::string& attribute) {
  const size_t at = text.find(attribute);
  const size_t open = at == std::string::npos ? at : text.rfind('<', at);
  if (open == std::string::npos) return {};
  const size_t nameEnd = text.find_first_of(" \n", open);
  const std::string tag = text.substr(open + 1, nameEnd - open - 1);
  size_t end = text.find('>', open);
  if (text[end - 1] != '/') {
    // Closing tags of the same name, counting the ones opened in between.
    int depth = 1;
    for (size_t i = end; depth > 0;) {
      const size_t next = text.find(tag, i);
      if (next == std::string::npos) return {};
      const char after = text[next + tag.size()];
      const bool closing = text[next - 1] == '/' && text[next - 2] == '<' && after == '>';
      const bool opening = text[next - 1] == '<' && (after == ' ' || after == '\n' || after == '>');
      depth += opening ? 1 : closing ? -1 : 0;
      i = next + tag.size();
      end = text.find('>', i);
    }
  }
  const size_t lineStart = text.rfind('\n', open) + 1;
  text.erase(lineStart, end + 2 - lineStart);
  return text;
}

std::string WithoutComment(std::string text) {
  const size_t open = text.find("<!--");
  if (open != std::string::npos) text.erase(open, text.find("-->", open) + 3 - open);
  return text;
}

// The edition's own markup is the program's but for the file handling it leaves out and its OK and
// Cancel, so that what the program's edit screen, main window and Edit menu gain reaches the edition.
TEST(EditionMarkup, IsTheProgramsWithoutItsFileHandling) {
  struct Case {
    const char* file;
    std::vector<std::string> programOnly, editionOnly;
  } cases[] = {
      {"LX_MainFrame.xml",
       {"id=\"Btn_FileName\"", "id=\"Btn_BinAddPhoto\"", "id=\"Btn_RemoveAll\"", "id=\"Btn_Export\""},
       {"id=\"Btn_OK\"", "id=\"Btn_Cancel\""}},
      {"App_MainFrame.xml", {"Key=\"sampleItem\"", "id=\"Itm_File\"", "id=\"Pan_StartPage\""}, {}},
      {"APP_Menu_Edit.xml", {"id=\"Sep_2\"", "id=\"Itm_RemoveMenu\"", "id=\"Itm_RemobeAll\""}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string program = WithoutComment(ReadText(std::string(LUMETRIX_UI_DIR) + "/" + c.file));
    std::string edition = WithoutComment(ReadText(std::string(EDITION_UI_DIR) + "/" + c.file));
    ASSERT_FALSE(program.empty());
    ASSERT_FALSE(edition.empty());
    for (const std::string& a : c.programOnly) {
      program = Without(program, a);
      ASSERT_FALSE(program.empty()) << a;
    }
    for (const std::string& a : c.editionOnly) {
      edition = Without(edition, a);
      ASSERT_FALSE(edition.empty()) << a;
    }
    EXPECT_EQ(edition, program);
  }
}

class EditionWindowTest : public apptest::MainWndTest {
 protected:
  void TearDown() override {
    CloseManager();
    if (host_) host_->Uninit();
    host_ = nullptr;
    if (detector_) detector_->Exit();
    detector_ = nullptr;
    apptest::MainWndTest::TearDown();
  }

  // The edition's window over `doc` (an interactive record), its picture loaded and shown.
  void OpenEdition(HostImage& doc) {
    UserConfig("[App]\nShowWindMax=0\n[GeneralSetting]\nSelectStyle_FIRSTLOAD=0\n");
    MakeManager();  // the program's environment: the photo set, the framework, the application
    MainWndEnvironment env = manager->Environment();
    Object::Dispose(manager.Detach());
    env.withFiles = false;
    if (detector_) env.faceDetector = detector_.Get();
    RegisterPluginEditScreen();  // the edition's edit screen, as the edition registers it
    env.uiFolder = plat::Utf8ToWide(std::string(EDITION_UI_DIR) + "/");
    host_ = new CHostImageSet(photos.Get(), services.get());
    ASSERT_EQ(host_->InitFromHostRecord(&doc.record), 1);
    std::filesystem::create_directories(tmp / "user");
    Ref<CPluginMainWndMgr> edition =
        Make<CPluginMainWndMgr>(std::move(env), host_.Get(), plat::Utf8ToWide(tmp / "user/"));
    edition_ = edition.Get();
    manager = Ref<CMainWndMgr>(edition.Get());
    ASSERT_EQ(manager->CreateMainWnd(SW_SHOWNORMAL, {}), 1);
    manager->ShowWindow(SW_SHOWNORMAL);
    ASSERT_TRUE(PumpUntil([&] { return photos->GetCount() == 1 && Shown("Btn_OK"); }));
  }

  void ClickOn(const char* name) {
    int32_t x = 0, y = 0;
    CentreOf(manager.Get(), name, &x, &y);
    ASSERT_GE(x, 0) << name;
    ClickAt(x, y);
  }

  // Runs the window's loop with `steps`; true when the loop ended before a last step that would have
  // found the window still open.
  bool LoopEndsAfter(std::vector<std::function<void()>> steps) {
    bool stillOpen = false;
    steps.push_back([&] { stillOpen = true; });
    Script(std::move(steps));
    manager->RunMessageLoop();
    return !stillOpen;
  }

  CAppAutoPtr<CHostImageSet> host_;
  CAppAutoPtr<CFaceDetetor> detector_;  // none unless a test makes one before OpenEdition
  CPluginMainWndMgr* edition_ = nullptr;
};

TEST_F(EditionWindowTest, OpensOverTheHostPictureWithOkAndCancelAndWithoutFileHandling) {
  HostImage doc(64, 48, 1);
  OpenEdition(doc);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(manager->GetMinimumWidth(), 1088);
  EXPECT_EQ(manager->GetMinimumHeight(), 690);
  const ScreenRect r = manager->GetWindowRect();
  EXPECT_EQ(r.Width(), 1088);
  EXPECT_EQ(r.Height(), 690);
  for (const char* present : {"Itm_Edit", "Itm_View", "Itm_Help", "Btn_OK", "Btn_Cancel"})
    EXPECT_NE(Find(present), nullptr) << present;
  for (const char* absent : {"Itm_File", "Pan_StartPage", "Btn_BinAddPhoto", "Btn_RemoveAll", "Btn_Export"})
    EXPECT_EQ(Find(absent), nullptr) << absent;
  EXPECT_EQ(manager->GetStartPage(), nullptr);
  EXPECT_TRUE(Shown("Dpl_BinRoot"));  // the one photo
  // Closing with an unsaved edit asks nothing in the edition.
  EXPECT_EQ(manager->CanClose(), 1);
}

// The editor's window owns the edition's: the main window is made owned by it and opens centred on it.
TEST_F(EditionWindowTest, OpensOwnedByTheEditorsWindowAndCentredOnIt) {
  constexpr uint64_t kEditor = 0x4a0000b;
  const plat::PixelBox editor{0, 0, 1200, 900};
  screen.SetForeignWindow(kEditor, &editor);
  HostImage doc(64, 48, 1);
  doc.record.hostWindow = reinterpret_cast<void*>(kEditor);
  OpenEdition(doc);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(manager->GetWindow()->GetOwnerHandle(), kEditor);
  EXPECT_EQ(manager->GetWindow()->IsOwnedByNativeWindow(), 1);
  EXPECT_EQ(plat::HeadlessWindowSystem::GetForeignOwner(manager->GetNative()), kEditor);
  const ScreenRect r = manager->GetWindowRect();
  EXPECT_EQ((r.left + r.right) / 2, 600);
  EXPECT_EQ((r.top + r.bottom) / 2, 450);
  screen.SetForeignWindow(kEditor, nullptr);
}

TEST_F(EditionWindowTest, OkHandsThePictureBackAndEveryOtherEndingLeavesItAsItWas) {
  struct Case {
    const char* what;
    std::function<void()> act;
    int32_t resultPresent;
  } cases[] = {
      {"OK", [this] { ClickOn("Btn_OK"); }, 1},
      {"Cancel", [this] { ClickOn("Btn_Cancel"); }, 0},
      {"the close button", [this] { ClickOn("Btn_Close"); }, 0},
      {"Ctrl+Q",
       [this] {
         screen.SetFocus(manager->GetNative());
         screen.SetKeyState(plat::VK_CONTROL, true);
         Key('Q');
         screen.SetKeyState(plat::VK_CONTROL, false);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostImage doc(64, 48, 1);
    OpenEdition(doc);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(LoopEndsAfter({[&] { c.act(); }}));
    EXPECT_EQ(doc.record.resultPresent, c.resultPresent);
    EXPECT_EQ(doc.record.resultRows != nullptr, c.resultPresent == 1);
    const std::string settings = plat::Utf16ToUtf8(
        std::u16string_view(doc.record.paramFilePath, plat::Utf16Length(doc.record.paramFilePath, 260)));
    EXPECT_EQ(!settings.empty() && std::filesystem::exists(settings), c.resultPresent == 1) << settings;
    if (c.resultPresent == 1) {
      // Without a style the document's own pixels: (5, 2) is (50, 40, 7), rows top-down B, G, R.
      const uint8_t* px = doc.record.resultRows + 2 * doc.record.resultStride + 5 * 3;
      EXPECT_EQ(px[0], 7);
      EXPECT_EQ(px[1], 40);
      EXPECT_EQ(px[2], 50);
    }
    CloseManager();
    host_->Uninit();
    host_ = nullptr;
  }
}

TEST_F(EditionWindowTest, TheProgramsKeysForOtherPhotosAndRemovingDoNothing) {
  HostImage doc(64, 48, 1);
  OpenEdition(doc);
  ASSERT_FALSE(HasFatalFailure());
  screen.SetFocus(manager->GetNative());
  bool checked = false;
  EXPECT_TRUE(LoopEndsAfter({[&] { Key(0x2E); },  // Delete
                             [&] { Key(0x22); },  // Page Down
                             [&] {
                               EXPECT_EQ(photos->GetCount(), 1);
                               EXPECT_EQ(FocusedDialog(), nullptr);  // no question about removing it
                               checked = true;
                               ClickOn("Btn_Cancel");
                             }}));
  EXPECT_TRUE(checked);
  EXPECT_EQ(doc.record.resultPresent, 0);
}

TEST_F(EditionWindowTest, TheHelpMenusAboutOpensOverTheWindowAndAClickClosesIt) {
  HostImage doc(64, 48, 1);
  OpenEdition(doc);
  ASSERT_FALSE(HasFatalFailure());
  bool aboutShown = false, closed = false;
  EXPECT_TRUE(LoopEndsAfter({[&] { manager->RunMenuAction(MenuAction::About); },
                             [&] {
                               CMyQulWindow* about = FocusedDialog();
                               ASSERT_NE(about, nullptr);
                               aboutShown =
                                   FindElementByName(about->GetContent(), "Txt_VersionNum") != nullptr;
                               const ScreenRect r = about->GetWindowRect();
                               ClickAt(r.left + 30, r.bottom - 30);
                             },
                             [&] {
                               closed = FocusedDialog() == nullptr;
                               ClickOn("Btn_Cancel");
                             }}));
  EXPECT_TRUE(aboutShown);
  EXPECT_TRUE(closed);
  EXPECT_EQ(doc.record.resultPresent, 0);
}

// The frame's root is in the window's names, its creation is reported with 1, and F1 opens the
// edition's own help page.
TEST_F(EditionWindowTest, TheFrameIsNamedReportedAndF1OpensTheEditionsHelpPage) {
  HostImage doc(64, 48, 1);
  OpenEdition(doc);
  ASSERT_FALSE(HasFatalFailure());
  auto* screen = dynamic_cast<CAppLogicBase*>(manager->GetEditScreen());
  ASSERT_NE(screen, nullptr);
  Ref<PubQuillon::NameScope> scope = PubQuillon::Adopt(manager->GetContent()->FindNameScope());
  ASSERT_TRUE(scope);
  Ref<PubQuillon::DependencyObject> named = PubQuillon::Adopt(scope->Find("np_LXRoot"));
  EXPECT_EQ(named.Get(), screen->GetRootElement());
  const auto& usage = framework->usage;
  EXPECT_NE(std::find(usage.begin(), usage.end(), std::pair<int32_t, int32_t>{kUsageFrameCreated, 1}),
            usage.end());
  EXPECT_EQ(std::find(usage.begin(), usage.end(), std::pair<int32_t, int32_t>{kUsageFrameCreated, 0}),
            usage.end());
  EXPECT_TRUE(LoopEndsAfter({[&] { Key(plat::VK_F1); }, [&] { ClickOn("Btn_Cancel"); }}));
  ASSERT_EQ(framework->opened.size(), 1u);
  EXPECT_EQ(framework->opened[0], plat::Utf8ToWide(kEditionHelpPage));
}

// A face detection that ran out of memory ends the run with the out-of-memory message: the window
// closes and the picture stays as it was.
TEST_F(EditionWindowTest, AFaceDetectionOutOfMemoryEndsTheRunWithItsMessage) {
  HostImage doc(64, 48, 1);
  detector_ = new CFaceDetetor(services.get(), nullptr);
  OpenEdition(doc);
  ASSERT_FALSE(HasFatalFailure());
  std::wstring text;
  EXPECT_TRUE(LoopEndsAfter({[&] {
                               CAppAutoPtr<CAppEventParam> param(
                                   new CAppEventParam(CFaceDetetor::tagNotifyInfo{L"photo", E_OUTOFMEMORY}));
                               detector_->OnFinishFaceDetect(0, 0, param.Get());
                             },
                             [&] {
                               CMyQulWindow* box = FocusedDialog();
                               ASSERT_NE(box, nullptr);
                               text = apptest::TextOf(FindElementByName(box->GetContent(), "_TitleStr"));
                               Key(plat::VK_RETURN);
                             }}));
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text, manager->LoadResString("IDS_NoEnoughMemory"));
  EXPECT_EQ(doc.record.resultPresent, 0);
}

// A block the skin-area dialog could not have ends the dialog and the run, once, with the out-of-memory
// message: the window closes and the picture stays as it was.
TEST_F(EditionWindowTest, TheSkinAreaDialogOutOfMemoryEndsTheRunOnceWithItsMessage) {
  // The program's side panel (which opens the dialog) and the failing blocks, for this test only.
  struct Restore {
    ~Restore() {
      SetSkinMaskAllocationFault(nullptr);
      SetSidePanelFactory({});
    }
  } restore;
  SetSidePanelFactory(EditScreenSidePanelFactory());
  HostImage doc(64, 48, 1);
  OpenEdition(doc);
  ASSERT_FALSE(HasFatalFailure());
  CMediaInfo* raw = nullptr;
  ASSERT_TRUE(photos->GetCurrentMediaInfo(&raw) >= 0 && raw);
  CAppAutoPtr<CMediaInfo> photo;
  photo.Attach(raw);
  // One face, and both masks ready: the dialog copies the mask as it opens.
  const FaceRect rect{16, 10, 48, 40};
  CFaceFeaturePointsParam points;
  points.rect = rect;
  for (int32_t i = 0; i < kOutlinePointCount; ++i)
    points.outline[i] = FacePoint{rect.left + i % 32, rect.top + i};
  points.UpdateKeyPoints();
  CAppAutoPtr<CFaceInfo> face(new CFaceInfo(photo->GetFaceKey(rect)));
  face->SetFeaturePoints(&points);
  CAppAutoPtr<CFaceInfoSet> faces(new CFaceInfoSet(photo->GetPath(), 0));
  faces->AddFace(face.Get());
  photo->SetFaceInfoSet(faces.Get());
  photo->SetSkinMask(NewMask(64, 48, 10).Get());
  photo->SetSkinMaskStatus(kImageStatusReady);
  photo->SetAutoSkinMask(NewMask(64, 48, 200).Get());
  photo->SetAutoSkinMaskStatus(kImageStatusReady);
  static int32_t asked;
  asked = 0;
  SetSkinMaskAllocationFault([](uint64_t) { return ++asked > 0; });
  std::wstring text;
  const bool ended = LoopEndsAfter({[&] {
                                      screen.SetFocus(manager->GetNative());
                                      screen.SetKeyState(plat::VK_CONTROL, true);
                                      Key('D');
                                      screen.SetKeyState(plat::VK_CONTROL, false);
                                    },
                                    [&] {
                                      CMyQulWindow* box = FocusedDialog();
                                      ASSERT_NE(box, nullptr);
                                      text =
                                          apptest::TextOf(FindElementByName(box->GetContent(), "_TitleStr"));
                                      Key(plat::VK_RETURN);
                                    }});
  SetSkinMaskAllocationFault(nullptr);
  EXPECT_TRUE(ended);
  EXPECT_GT(asked, 0);  // the dialog opened and asked for its blocks
  EXPECT_EQ(text, manager->LoadResString("IDS_NoEnoughMemory"));
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(doc.record.resultPresent, 0);
  EXPECT_EQ(doc.record.resultRows, nullptr);
}

// The picture's key is no file: the view still waits for its faces (no face detector here, so they are
// never found) with the detecting text, and the path it shows is the host document's file.
TEST_F(EditionWindowTest, ThePictureWaitsForItsFacesWithTheDetectingText) {
  HostImage doc(64, 48, 1);
  const std::string document = tmp / "portrait.psd";
  std::ofstream(document) << "the editor's document";
  const std::u16string field = plat::Utf8ToUtf16(document);
  std::memcpy(doc.record.sourcePath, field.data(), field.size() * sizeof(char16_t));
  OpenEdition(doc);
  ASSERT_FALSE(HasFatalFailure());
  Frames();
  EXPECT_TRUE(Shown("np_Waiting"));
  EXPECT_EQ(apptest::TextOf(Find("txt_message")), manager->LoadResString("IDS_DETETINGFACE"));
  EXPECT_FALSE(manager->LoadResString("IDS_DETETINGFACE").empty());
  auto* frame = dynamic_cast<CUIMainFrame*>(manager->GetEditScreen());
  ASSERT_TRUE(frame && frame->GetViewMgr());
  EXPECT_EQ(plat::WideToUtf8(frame->GetViewMgr()->GetCurrentPath()), document);
}

}  // namespace
