// Save as: unique names beside files already there, the name box's cleaning, the format index and
// folder kept in the user configuration, and on the headless screen the dialog writing the photo's
// result as one TIFF (or JPEG) that decodes at the result's size, and saying so when nothing could be
// written.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/framework/ShellHelpers.h"
#include "app/library/MediaInfo.h"
#include "app/mainwnd/SaveAsDlg.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/ImageData.h"
#include "platform/Text.h"
#include "ui/controls/Edit2.h"
#include "ui/items/ComboBox.h"
#include "ui/window/Application.h"

namespace apptest {
namespace {

using namespace MyApp;

TEST(SaveAsRulesTest, NamesAreMadeUniqueCleanedAndBounded) {
  plat::test::TempDir dir;
  const std::wstring folder = plat::Utf8ToWide(dir.path() + "/");
  std::wstring first, second, third;
  // MakeUniquePath is asked for the same stem three times, and the test writes each answer to disk
  // in between, so the plain name, then "_1", then "_2" come back as the earlier ones become
  // taken.
  ASSERT_EQ(MakeUniquePath(folder, L"IMG_1_Lumetrix+", L".jpg", &first), 1);
  EXPECT_EQ(first, folder + L"IMG_1_Lumetrix+.jpg");
  std::ofstream(plat::WideToUtf8(first)) << "x";
  ASSERT_EQ(MakeUniquePath(folder, L"IMG_1_Lumetrix+", L".jpg", &second), 1);
  EXPECT_EQ(second, folder + L"IMG_1_Lumetrix+_1.jpg");
  std::ofstream(plat::WideToUtf8(second)) << "x";
  ASSERT_EQ(MakeUniquePath(folder, L"IMG_1_Lumetrix+", L".jpg", &third), 1);
  EXPECT_EQ(third, folder + L"IMG_1_Lumetrix+_2.jpg");
  // A path that would reach 260 characters gives none.
  std::wstring none = L"kept";
  // The folder, the run of a's and the four characters of ".jpg" add up to exactly 260, which is
  // refused with 0 and leaves the output string as it was. One character less, 259 in all, is
  // accepted below.
  EXPECT_EQ(MakeUniquePath(folder, std::wstring(260 - folder.size() - 4, L'a'), L".jpg", &none), 0);
  EXPECT_EQ(none, L"kept");
  EXPECT_EQ(MakeUniquePath(folder, std::wstring(259 - folder.size() - 4, L'a'), L".jpg", &none), 1);

  // Each pair is the typed text and what is left of it. Path separators, wildcards, braces, angle
  // brackets, the bar, the colon and the ampersand are dropped without a replacement, while spaces
  // and underscores stay.
  const std::pair<const wchar_t*, const wchar_t*> names[] = {
      {L"a:b*c", L"abc"}, {L"{x}|<y>?", L"xy"}, {L"a/b\\c&d", L"abcd"}, {L"plain name_1", L"plain name_1"}};
  for (const auto& [typed, kept] : names) EXPECT_EQ(CleanSaveAsName(typed), kept);
  EXPECT_STREQ(SaveAsExtension(kSaveAsJpeg), L".jpg");
  EXPECT_STREQ(SaveAsExtension(kSaveAsTiff), L".tiff");
  // An index that is neither format falls back to the JPEG extension.
  EXPECT_STREQ(SaveAsExtension(5), L".jpg");
}

// Each test calls Open first, because the dialog, the photo and the output folder do not exist
// before it.
class SaveAsTest : public MainWndTest {
 protected:
  // The config text is appended below the [ExportSetting] header, so a test passes bare key lines
  // such as "SaveAsFormatIndex=1\n".
  void Open(const std::string& config) {
    source = Photo("shots/one.jpg", 640, 480);
    // The trailing slash matters: expected paths are built by appending the file name directly.
    out = tmp / "out/";
    std::filesystem::create_directories(out);
    OpenMainWindow("[ExportSetting]\nSaveAsFolder=" + out + "\n" + config);
    // A fatal assertion in a helper only returns from that helper, so this check keeps the lines
    // below from using a window that failed to open.
    if (HasFatalFailure()) return;
    photo = new CMediaInfo(source, kSetKindUser, services.get());
    dlg = Make<CSaveAsDlg>(framework.Get(), manager.Get());
  }
  void TearDown() override {
    // The dialog goes before the base class takes down the main window it was made for. It is null
    // when Open stopped early.
    if (dlg) Object::Dispose(dlg.Detach());
    photo = nullptr;
    MainWndTest::TearDown();
  }
  // The photo's result: its own pixels, decoded, marked ready.
  void GiveResult() {
    CImageData* raw = nullptr;
    ASSERT_TRUE(services->GetImageIOTools()->LoadImage(source.c_str(), &raw, 0, CodecPixelBgr24));
    CAppAutoPtr<CImageData> image;
    // Attach takes over the reference LoadImage handed out, so there is no Release here as there
    // is in Decoded.
    image.Attach(raw);
    photo->SetResultImage(image.Get());
    photo->SetResultImageStatus(16);
  }
  Element* In(const char* name) const { return FindElementByName(dlg->GetContent(), name); }
  std::wstring Edit(const char* name) const {
    // The buffer starts zeroed, so a missing box reads as an empty string.
    wchar_t text[300] = {};
    if (auto* e = dynamic_cast<Edit2*>(In(name))) e->GetText(text, 300);
    return text;
  }
  // The size of the image file, 0 x 0 when it does not decode.
  SIZE Decoded(const std::wstring& path) {
    CImageData* raw = nullptr;
    SIZE size{0, 0};
    if (services->GetImageIOTools()->LoadImage(path.c_str(), &raw, 0, CodecPixelBgr24) && raw) {
      raw->GetSize(&size);
      raw->Release();
    }
    return size;
  }
  std::wstring source;
  std::string out;
  CAppAutoPtr<CMediaInfo> photo;
  Ref<CSaveAsDlg> dlg;
};

TEST_F(SaveAsTest, EnterInTheNameBoxWritesOneTiffAndASecondSaveTakesTheNextName) {
  Open("SaveAsFormatIndex=1\n");
  GiveResult();
  std::wstring name, folder;
  int32_t format = -1;
  bool nameFocused = false;
  // The steps are queued before DoModal, which returns only once the dialog has closed. What the
  // open dialog shows is therefore copied out here and compared afterwards.
  Script({[&] {
    name = Edit("Edt_RenameName");
    folder = TextOf(In("Txt_ExportPath"));
    format = dynamic_cast<ComboBox*>(In("Comb_Format"))->GetCurSel();
    nameFocused = app->GetFocusedElement() == In("Edt_RenameName");
    Key(plat::VK_RETURN);
  }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), photo.Get()), kDialogConfirmed);
  EXPECT_EQ(name, L"one_Lumetrix+");
  EXPECT_EQ(folder, plat::Utf8ToWide(out));
  EXPECT_EQ(format, kSaveAsTiff);
  EXPECT_TRUE(nameFocused);
  const std::wstring first = plat::Utf8ToWide(out + "one_Lumetrix+.tiff");
  EXPECT_EQ(dlg->SavedPath(), first);
  std::ifstream file(plat::WideToUtf8(first), std::ios::binary);
  char magic[4] = {};
  file.read(magic, 4);
  // A little-endian TIFF starts with "II", 42, 0 and a big-endian one with "MM", 0, 42, so the
  // third byte is 42 or 0 depending on the byte order.
  EXPECT_TRUE((magic[0] == 'I' && magic[1] == 'I' && magic[2] == 42) || (magic[0] == 'M' && magic[2] == 0));
  const SIZE size = Decoded(first);
  EXPECT_EQ(size.cx, 640);
  EXPECT_EQ(size.cy, 480);
  // The same again: the first file stays, the second takes "_1"; only one file per save.
  Object::Dispose(dlg.Detach());
  dlg = Make<CSaveAsDlg>(framework.Get(), manager.Get());
  Script({[&] { Key(plat::VK_RETURN); }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), photo.Get()), kDialogConfirmed);
  EXPECT_EQ(dlg->SavedPath(), plat::Utf8ToWide(out + "one_Lumetrix+_1.tiff"));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u);
  // Without a photo nothing shows.
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), nullptr), kDialogCancelled);
}

TEST_F(SaveAsTest, TheNameIsCleanedAnOddFormatSavesJpegAndACancelledPickerKeepsTheFolder) {
  Open("SaveAsFormatIndex=5\n");
  GiveResult();
  SetPicker([](const PickerRequest&, std::vector<std::wstring>&) { return false; });
  // Starting at 0 proves that the expected -1, no selection for the stored index 5, was read from
  // the list.
  int32_t format = 0;
  std::wstring cleaned;
  Script({[&] {
            format = dynamic_cast<ComboBox*>(In("Comb_Format"))->GetCurSel();
            auto* edit = dynamic_cast<Edit2*>(In("Edt_RenameName"));
            edit->SetText(L"a:b*c");
            // The change event is raised by hand so that the cleaning has run before the box is
            // read back in this same step.
            auto changed = Make<EventArgs>(kEventEditTextChanged, edit);
            edit->RaiseEvent(changed.Get());
            cleaned = Edit("Edt_RenameName");
            int32_t x = 0, y = 0;
            CentreOf(dlg.Get(), "Btn_ChooseFolder", &x, &y);
            ClickAt(x, y);
          },
          [&] {
            int32_t x = 0, y = 0;
            CentreOf(dlg.Get(), "Btn_OK", &x, &y);
            ClickAt(x, y);
          }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), photo.Get()), kDialogConfirmed);
  EXPECT_EQ(format, -1);
  EXPECT_EQ(cleaned, L"abc");
  EXPECT_EQ(dlg->SavedPath(), plat::Utf8ToWide(out + "abc.jpg"));
  EXPECT_EQ(Decoded(dlg->SavedPath()).cx, 640);
  std::string folder;
  framework->profile->GetUserString("ExportSetting", "SaveAsFolder", "", folder);
  EXPECT_EQ(folder, out);
}

// A photo whose result never becomes ready is not waited for forever, and the user is told that
// nothing was written; Escape and Cancel end without a save.
TEST_F(SaveAsTest, NoResultMeansNoFileAndAPlainWord) {
  Open("");
  // The short wait keeps the test quick, since the status set next never becomes ready.
  dlg->SetResultWait(50);
  photo->SetResultImageStatus(1);
  std::wstring box;
  Script({[&] { Key(plat::VK_RETURN); },
          [&] {
            // The message box is not part of the dialog's content, so In cannot find it. The
            // search climbs from the focused element until an ancestor contains the title text.
            if (Element* focused = app->GetFocusedElement())
              for (Element* e = focused; e; e = e->GetParentElement())
                if (Element* t = FindElementByName(e, "_TitleStr")) {
                  box = TextOf(t);
                  break;
                }
            Key(plat::VK_RETURN);
          }});
  // The dialog still counts as confirmed when the save fails; only the empty SavedPath tells the
  // two apart.
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), photo.Get()), kDialogConfirmed);
  EXPECT_TRUE(dlg->SavedPath().empty());
  EXPECT_EQ(box, manager->LoadResString("IDS_SAVEAS_FAILED"));
  EXPECT_TRUE(std::filesystem::is_empty(out));
  Script({[&] { Key(plat::VK_ESCAPE); }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), photo.Get()), kDialogCancelled);
  // One Tab from the name box reaches a control on which Enter cancels instead of saving.
  Script({[&] { Key(plat::VK_TAB); }, [&] { Key(plat::VK_RETURN); }});
  EXPECT_EQ(dlg->DoModal(manager->GetWindow(), photo.Get()), kDialogCancelled);
}

}  // namespace
}  // namespace apptest
