// The style preview strip: its width for the number of results, and on the headless screen the strip
// placed centred above the thumbnail's point with one named preview per result, a written result
// switching the host to its compare page and closing the strip, a result not yet written doing
// nothing, a photo without results giving the empty strip, and the pointer's leaving closing it at
// the hover timer's tick.

#include <gtest/gtest.h>

#include <cmath>

#include "app/mainwnd/StyleViewWindow.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "ui/controls/Image.h"
#include "ui/items/TemplateGrid.h"

namespace apptest {
namespace {

using namespace MyApp;

TEST(StyleStripWidthTest, TemplatesGapsAndEndsUpToFive) {
  struct Case {
    int32_t count;
    double width, left, gap;
    int32_t expected;
  } cases[] = {
      {0, 72, 0, 8, 44},       // the empty strip: the ends less one gap
      {1, 72, 0, 8, 124},      // one template and the ends
      {3, 72, 0, 8, 284},      // 3 x 72 + 2 gaps + 52
      {5, 72, 0, 8, 444},      //
      {9, 72, 0, 8, 444},      // never wider than five
      {2, 70.5, 1.25, 6, 201}  // fractions cut off at the end
  };
  for (const Case& c : cases)
    EXPECT_EQ(StyleStripWidth(c.count, c.width, c.left, c.gap), c.expected) << c.count << " x " << c.width;
}

class FakeStyleHost : public IStylePreviewHost {
 public:
  bool GetResults(const std::wstring& photoPath, std::vector<StylePreviewEntry>* out) override {
    asked.push_back(photoPath);
    if (photoPath != photo) return false;
    *out = results;
    return true;
  }
  bool ShowCompare(const std::wstring& photoPath, int32_t index) override {
    compared.emplace_back(photoPath, index);
    return true;
  }
  std::wstring photo;
  std::vector<StylePreviewEntry> results;
  std::vector<std::wstring> asked;
  std::vector<std::pair<std::wstring, int32_t>> compared;
};

class StyleViewTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    OpenMainWindow();
    if (HasFatalFailure()) return;
    host.photo = Photo("shots/beach.jpg", 320, 240);
    host.results = {{Photo("out/beach_Lumetrix+.jpg", 320, 240), 1},
                    {Photo("out/beach_Soft.jpg", 320, 240), 1},
                    {plat::Utf8ToWide(tmp / "out/beach_Warm.jpg"), 0}};
    strip = Make<CStyleViewWindow>(framework.Get(), manager.Get(), &host);
    ASSERT_EQ(strip->CreatePopup(manager->GetWindow()), 1);
  }
  void TearDown() override {
    if (strip) {
      strip->Close();
      Object::Dispose(strip.Detach());
    }
    MainWndTest::TearDown();
  }
  // The preview's presenter once the grid has laid it out.
  Element* Presenter(int32_t index) {
    CGridItemBase* item = strip->GetGridControl()->GetItem(index);
    PumpUntil([&] { return item && item->GetBoundElement() != nullptr; }, 5000);
    return item ? item->GetBoundElement() : nullptr;
  }
  bool Visible() const { return strip->GetNative() && strip->GetNative()->IsVisible(); }

  FakeStyleHost host;
  Ref<CStyleViewWindow> strip;
};

TEST_F(StyleViewTest, TheStripShowsOneNamedPreviewPerResultAndAWrittenOneOpensTheComparePage) {
  strip->ShowFor(1, 600, 400, host.photo, nullptr);
  ASSERT_TRUE(Visible());
  ASSERT_EQ(strip->GetGridControl()->GetItemCount(), 3);
  const double s = strip->GetScale();
  const ScreenRect placed = strip->GetWindowRect();
  EXPECT_EQ(placed.Width(), std::lround(284 * s));
  EXPECT_EQ(placed.Height(), std::lround(87 * s));
  EXPECT_EQ(placed.left, std::lround((600 - 142) * s));
  EXPECT_EQ(placed.top, std::lround((400 - 87) * s));

  const wchar_t* names[] = {L"beach_Lumetrix+", L"beach_Soft", L"beach_Warm"};
  for (int32_t i = 0; i < 3; ++i) {
    Element* presenter = Presenter(i);
    ASSERT_NE(presenter, nullptr) << i;
    EXPECT_EQ(TextOf(FindElementByName(presenter, "Txt_EftName")), names[i]);
    auto* image = dynamic_cast<Image*>(FindElementByName(presenter, "img_display"));
    ASSERT_NE(image, nullptr);
    // Only a written result has a picture to show.
    EXPECT_EQ(image->GetFile(), i < 2 ? host.results[i].path : std::wstring()) << i;
    EXPECT_FALSE(FindElementByName(presenter, "Btn_DeleteW")->GetVisible());
  }

  // Choosing the result not yet written: nothing happens, the strip stays.
  strip->GetGridControl()->SelectRange(2, 2, 1, 1);
  EXPECT_TRUE(host.compared.empty());
  EXPECT_TRUE(Visible());
  EXPECT_TRUE(FindElementByName(Presenter(2), "Item_Select")->GetVisible());

  // Choosing a written one: the host's compare page with that result, and the strip closes.
  strip->GetGridControl()->SelectRange(1, 1, 1, 1);
  ASSERT_EQ(host.compared.size(), 1u);
  EXPECT_EQ(host.compared[0], std::make_pair(host.photo, 1));
  EXPECT_FALSE(Visible());
  EXPECT_EQ(strip->IsShown(), 0);

  // A photo the export has no results for: the empty strip, its items gone.
  strip->ShowFor(1, 300, 200, L"/elsewhere/other.jpg", nullptr);
  EXPECT_TRUE(Visible());
  EXPECT_EQ(strip->GetGridControl()->GetItemCount(), 0);
  EXPECT_EQ(strip->GetWindowRect().Width(), std::lround(44 * s));
}

// Result names outside ASCII are shown as they stand, whatever the locale.
TEST_F(StyleViewTest, NamesOutsideAsciiAreShownWhole) {
  host.results = {{plat::Utf8ToWide(tmp / "out/plage_Été 写真 😀.jpg"), 0}};
  strip->ShowFor(1, 600, 400, host.photo, nullptr);
  ASSERT_EQ(strip->GetGridControl()->GetItemCount(), 1);
  Element* presenter = Presenter(0);
  ASSERT_NE(presenter, nullptr);
  EXPECT_EQ(TextOf(FindElementByName(presenter, "Txt_EftName")), plat::Utf8ToWide("plage_Été 写真 😀"));
}

TEST_F(StyleViewTest, ThePointerOverNeitherTheStripNorItsThumbnailClosesIt) {
  Element* anchor = Find("Dpn_Main");
  ASSERT_NE(anchor, nullptr);
  strip->ShowFor(1, 600, 400, host.photo, anchor);
  ASSERT_TRUE(Visible());
  // Over the thumbnail: the check keeps the strip.
  anchor->SetBoolProperty(kPropIsMouseOver, 1);
  strip->CheckHover();
  EXPECT_TRUE(Visible());
  // Over neither: the next tick of the hover timer (every second while shown) closes and empties it,
  // and the timer goes.
  anchor->SetBoolProperty(kPropIsMouseOver, 0);
  // The strip's timer is the newest (the main window's start-up timer came first).
  ASSERT_FALSE(framework->timers.empty());
  const size_t timers = framework->timers.size();
  const auto [timer, interval] = framework->timers.back();
  EXPECT_EQ(interval, 1000u);
  int32_t result = 0;
  timer.callback(timer.context, timer.id, &result);
  EXPECT_EQ(framework->timers.size(), timers - 1);
  EXPECT_FALSE(Visible());
  EXPECT_EQ(strip->GetGridControl()->GetItemCount(), 0);
  EXPECT_TRUE(strip->GetPhotoPath().empty());
}

}  // namespace
}  // namespace apptest
