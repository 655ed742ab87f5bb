// The colour selector on its own markup in a headless window: the colour the owner sets moves the hue
// strip and the spot without calling the owner back, a press on the field or the spot picks, the
// number boxes refuse what is not 0-255, and the field is redrawn in place only for a new hue.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/panels/ColorSelector.h"
#include "app/view/DisplayLayer.h"
#include "app/window/tests/WindowFixture.h"
#include "platform/Text.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/ScrollBar.h"
#include "ui/input/panels/DockPanel.h"
#include "ui/window/Window.h"

namespace apptest {
namespace {

using MyApp::CColorSelector;
using PubQuillon::Edit2;
using PubQuillon::ScrollBar;

// The owner: what the selector told it.
class Owner final : public PubQuillon::Object {
 public:
  std::vector<int32_t> colors;
  std::vector<std::pair<int32_t, int32_t>> invalid;
  static void Changed(int32_t color, Object* owner) { static_cast<Owner*>(owner)->colors.push_back(color); }
  static void Invalid(int32_t minimum, int32_t maximum, Object* owner) {
    static_cast<Owner*>(owner)->invalid.emplace_back(minimum, maximum);
  }
};

// The program folder's colour selector markup, as the side panel's host names it.
std::wstring SelectorMarkup(const std::string& uiFolder = LUMETRIX_UI_DIR) {
  return plat::Utf8ToWide(uiFolder + "/ColorSelector.xml");
}

class ColorSelectorTest : public AppWindowTest {
 protected:
  void SetUp() override {
    AppWindowTest::SetUp();
    ::setenv("LUMETRIX_PROGRAM_DIR", std::filesystem::path(LUMETRIX_UI_DIR).parent_path().c_str(), 1);
    window = NewWindow(300, 220);  // at (100, 100)
    hostElement.Attach(new PubQuillon::DockPanel());
    window->SetContent(hostElement.Get(), 1);
    owner = Make<Owner>();
    selector = Make<CColorSelector>(app, hostElement.Get());
    selector->SetCallbacks(&Owner::Changed, &Owner::Invalid, owner.Get());
    ASSERT_EQ(selector->Create(SelectorMarkup()), 1);
    Settle();
    field = selector->GetFieldModel();
  }
  void TearDown() override {
    selector->Destroy();
    selector = nullptr;
    ::unsetenv("LUMETRIX_PROGRAM_DIR");
    AppWindowTest::TearDown();
  }
  double Hue() { return dynamic_cast<ScrollBar*>(selector->GetControl(MyApp::kSelHueStrip))->GetValue(); }
  double SpotLeft() { return selector->GetControl(MyApp::kSelSpot)->GetCanvasLeft(); }
  double SpotTop() { return selector->GetControl(MyApp::kSelSpot)->GetCanvasTop(); }
  // A pixel of the field as 0xAARRGGBB (stored blue, green, red, alpha; the top row first).
  uint32_t FieldPixel(int32_t x, int32_t y) {
    const auto* header = reinterpret_cast<const uint8_t*>(selector->GetFieldImage()->GetBitmap());
    const int32_t width = static_cast<int32_t>(field.GetWidth());
    const uint8_t* p = header + 40 + (static_cast<size_t>(y) * width + x) * 4;
    return static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  void TypeComponent(MyApp::ColorSelectorControl which, const wchar_t* text) {
    auto* box = dynamic_cast<Edit2*>(selector->GetControl(which));
    ASSERT_NE(box, nullptr);
    box->SetText(text);
    box->SetIsFocused(0);
    auto args = Make<EventArgs>(PubQuillon::kEventKillFocus, box);
    box->RaiseRoutedEvent(args.Get());
  }
  std::wstring Component(MyApp::ColorSelectorControl which) {
    wchar_t text[16] = {};
    dynamic_cast<Edit2*>(selector->GetControl(which))->GetText(text, 16);
    return text;
  }

  Window* window = nullptr;
  Ref<Element> hostElement;
  Ref<Owner> owner;
  Ref<CColorSelector> selector;
  MyApp::CColorFieldModel field;
};

TEST_F(ColorSelectorTest, CreateLoadsTheMarkupAndStartsAtTheSpotOfTheMarkup) {
  for (int i = 0; i < MyApp::kSelControlCount; ++i)
    EXPECT_NE(selector->GetControl(static_cast<MyApp::ColorSelectorControl>(i)), nullptr) << i;
  EXPECT_GE(field.GetWidth(), 2);
  EXPECT_GE(field.GetHeight(), 2);
  EXPECT_EQ(selector->IsAttached(), 1);
  // The markup puts the spot in the top right corner at hue 0: pure red, told to nobody.
  EXPECT_EQ(selector->GetColor(), 0x0000FF);
  EXPECT_TRUE(owner->colors.empty());
  EXPECT_EQ(FieldPixel(0, 0), 0xFFFFFFFFu) << "white at saturation 0, value 1";
  EXPECT_EQ(FieldPixel(static_cast<int32_t>(field.GetWidth()) - 1, 0), 0xFFFF0000u) << "red at the right";
}

TEST_F(ColorSelectorTest, OwnersColoursMoveStripAndSpotWithoutCallingBack) {
  struct Case {
    int32_t color;
    double hue;   // strip position afterwards
    double s, v;  // where the spot's centre stands
  };
  const Case cases[] = {
      {0x0000FF, 0, 1, 1},             // pure red: position 0, never 180; top right
      {0xFF0000, 60, 1, 1},            // blue
      {0x808080, 60, 0, 128.0 / 255},  // grey: the strip stays where it was, the spot at the left border
      {0x000000, 60, 0, 0},            // black: bottom left
  };
  for (const Case& c : cases) {
    selector->SetColor(c.color);
    EXPECT_DOUBLE_EQ(Hue(), c.hue) << std::hex << c.color;
    EXPECT_NEAR(SpotLeft(), field.SpotLeftFor(c.s), 1e-9) << std::hex << c.color;
    EXPECT_NEAR(SpotTop(), field.SpotTopFor(c.v), 1e-9) << std::hex << c.color;
    EXPECT_EQ(Component(MyApp::kSelRed), std::to_wstring(c.color & 0xFF));
  }
  EXPECT_TRUE(owner->colors.empty());
}

TEST_F(ColorSelectorTest, PressOnFieldOrSpotPicksAndClampsToTheBorder) {
  // A click in the field's middle: half saturation, half value of red.
  Element* picture = selector->GetControl(MyApp::kSelField);
  const PubQuillon::DPOINT tl = picture->LocalToWindow({picture->GetActualX(), picture->GetActualY()});
  Click(tl.x + field.GetWidth() / 2, tl.y + field.GetHeight() / 2);
  ASSERT_EQ(owner->colors.size(), 1u);
  EXPECT_EQ(owner->colors[0], MyApp::HsvToRgb(0, 0.5, 0.5));
  EXPECT_NEAR(SpotLeft(), field.GetWidth() / 2 - field.GetSpotRadius(), 1);
  // A press on the spot picture picks the point under it just the same.
  Settle();
  Element* spot = selector->GetControl(MyApp::kSelSpotImage);
  const PubQuillon::DPOINT st = spot->LocalToWindow({spot->GetActualX(), spot->GetActualY()});
  Click(st.x + field.GetSpotRadius(), st.y + field.GetSpotRadius());
  EXPECT_EQ(selector->GetColor(), owner->colors[0]) << "the same point: no new colour";
  EXPECT_EQ(owner->colors.size(), 1u);
  // Dragging past the field: clamped to the right border at the top (saturation 1), then the bottom.
  selector->PickAt(field.GetWidth() + 80, -40);
  EXPECT_EQ(selector->GetColor(), 0x0000FF);
  EXPECT_DOUBLE_EQ(SpotLeft(), field.GetWidth() - field.GetSpotRadius());
  selector->PickAt(field.GetWidth() / 3, field.GetHeight() + 80);
  EXPECT_EQ(selector->GetColor(), 0) << "the bottom is black";
  EXPECT_EQ(owner->colors.size(), 3u);
}

TEST_F(ColorSelectorTest, NumberBoxesRefuseWhatIsNotAComponentAndPutTheOldValueBack) {
  selector->SetColor(0x204060);
  TypeComponent(MyApp::kSelGreen, L"256");
  ASSERT_EQ(owner->invalid.size(), 1u);
  EXPECT_EQ(owner->invalid[0], std::make_pair(0, 255));
  EXPECT_EQ(Component(MyApp::kSelGreen), L"64");
  EXPECT_EQ(selector->GetColor(), 0x204060);
  TypeComponent(MyApp::kSelGreen, L"64");  // the value shown: nothing happens
  TypeComponent(MyApp::kSelRed, L"x1");
  EXPECT_EQ(owner->invalid.size(), 2u);
  EXPECT_TRUE(owner->colors.empty());
  TypeComponent(MyApp::kSelBlue, L" 255");
  EXPECT_EQ(selector->GetColor(), 0xFF4060);
  ASSERT_EQ(owner->colors.size(), 1u) << "a typed component is the user's colour";
  EXPECT_DOUBLE_EQ(Hue(), MyApp::PositionOfHue(MyApp::RgbToHsv(0xFF4060).h));
}

TEST_F(ColorSelectorTest, HueStripRedrawsTheFieldInPlaceAndCallsOnlyForANewColour) {
  const void* pixels = selector->GetFieldImage()->GetBitmap();
  auto* strip = selector->GetControl(MyApp::kSelHueStrip);
  auto moveHue = [&](double position) {
    auto args =
        Make<PubQuillon::ScrollEventArgs>(PubQuillon::kEventScroll, strip, PubQuillon::kScrollDrag, position);
    strip->RaiseRoutedEvent(args.Get());
  };
  moveHue(60);  // blue, the spot still top right
  EXPECT_EQ(selector->GetColor(), 0xFF0000);
  EXPECT_EQ(owner->colors.size(), 1u);
  EXPECT_EQ(selector->GetFieldImage()->GetBitmap(), pixels) << "rewritten in place";
  const int32_t right = static_cast<int32_t>(field.GetWidth()) - 1;
  EXPECT_EQ(FieldPixel(right, 0), 0xFF0000FFu);
  // With the spot at saturation 0 a new hue changes the field but not the colour: nobody is called.
  selector->PickAt(0, field.GetHeight() / 2);
  const size_t told = owner->colors.size();
  moveHue(120);
  EXPECT_EQ(owner->colors.size(), told);
  EXPECT_EQ(FieldPixel(right, 0), 0xFF00FF00u);
  // A grey keeps the field as it is.
  selector->SetColor(0x808080);
  EXPECT_EQ(FieldPixel(right, 0), 0xFF00FF00u);
}

TEST_F(ColorSelectorTest, CallbacksNeedAllThreeAndAMissingMarkupLeavesNothingToShow) {
  Ref<Owner> other = Make<Owner>();
  Ref<CColorSelector> lone = Make<CColorSelector>(app, hostElement.Get());
  lone->SetCallbacks(&Owner::Changed, nullptr, other.Get());
  ASSERT_EQ(lone->Create(SelectorMarkup()), 1);
  lone->PickAt(3, 3);
  EXPECT_TRUE(other->colors.empty()) << "callbacks were not taken";
  lone->Destroy();
  EXPECT_EQ(hostElement->GetChildCount(), 1) << "only the first selector's tree is left";
  Ref<CColorSelector> empty = Make<CColorSelector>(app, hostElement.Get());
  EXPECT_EQ(empty->Create(SelectorMarkup("/nonexistent-program-folder/UI")), 0);
  EXPECT_EQ(empty->Create(std::wstring()), 0);
  empty->SetColor(0x123456);
  EXPECT_EQ(empty->GetColor(), 0x123456);
  EXPECT_EQ(Make<CColorSelector>(nullptr, hostElement.Get())->Create(SelectorMarkup()), 0);
  empty->Destroy();
}

}  // namespace
}  // namespace apptest
