// The basic controls loaded from markup in a headless window (software device, injected mouse and
// clock): text blocks with wrapping, ellipsis, shadow and access keys, buttons and check boxes clicked,
// the scroll bar's held buttons repeating on the frame clock, and the scroll panel's virtualised
// layout and its wheel, drag and spring-back motion, and the combo box's items, its drop-down placed
// above or below and closed by a press outside.

#include <algorithm>
#include <cstring>

#include "ui/controls/Button.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/ContentPresenter.h"
#include "ui/controls/ScrollBar.h"
#include "ui/controls/ScrollPanel.h"
#include "ui/controls/TextBlock.h"
#include "ui/display/ImageDsp.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

class ControlsTest : public UiWindowTest {
 protected:
  void SetUp() override {
    ShutdownFramework();
    InitMarkupFramework();
    UiWindowTest::SetUp();
    window = NewWindow();
  }
  void TearDown() override {
    root = nullptr;
    ResetDoubleClickState();  // it keeps the last pressed element
    UiWindowTest::TearDown();
  }
  // Loads the markup as the window's content (a content presenter that lays each child out by its
  // own margin and alignment) and settles the layout.
  void Show(const std::string& children) {
    const std::string text = "<ContentPresenter id=\"root\">" + children + "</ContentPresenter>";
    MarkupFileLoader loader;
    Element* raw = nullptr;
    ASSERT_EQ(loader.LoadElementFile(L"/tmp/controls.xml", &raw, text.c_str()), 1) << loader.GetError();
    root = raw;
    window->SetContent(raw, 1);
    raw->Release();
    root->AddHandler(kEventClicked, root.Get(), &ControlsTest::Record);
    root->AddHandler(kEventChecked, root.Get(), &ControlsTest::Record);
    root->AddHandler(kEventUnchecked, root.Get(), &ControlsTest::Record);
    root->AddHandler(kEventScroll, root.Get(), &ControlsTest::Record);
    Settle();
  }
  template <class T>
  T* Named(const char* name) {
    Element* found = nullptr;
    if (!root || !root->FindName(name, &found) || !found) return nullptr;
    found->Release();
    return dynamic_cast<T*>(found);
  }
  static void Record(Object*, EventManager*, EventArgs* a) {
    Ref<Object> original = Adopt(a->GetOriginalSource());  // both getters add a reference
    Ref<Object> held = original ? original : Adopt(a->GetSource());
    auto* source = dynamic_cast<Element*>(held.Get());
    if (a->GetEventId() == kEventClicked &&
        dynamic_cast<ScrollBar*>(source ? source->GetParentElement() : nullptr))
      return;  // a scroll bar's parts are buttons: their clicks are not what the scroll tests look at
    std::string entry = std::string(source ? source->GetName() : "?") + ":";
    switch (a->GetEventId()) {
      case kEventClicked:
        entry += "Clicked";
        break;
      case kEventChecked:
        entry += "Checked";
        break;
      case kEventUnchecked:
        entry += "Unchecked";
        break;
      default: {
        auto* s = static_cast<ScrollEventArgs*>(a);
        entry += "Scroll" + std::to_string(s->GetScrollKind()) + "=" + std::to_string(int(s->GetValue())) +
                 "@" + std::to_string(s_now);
      }
    }
    s_log.push_back(entry);
  }
  void Press(double x, double y) {
    MoveTo(x, y);
    screen.PressButton(0);
    screen.PumpEvents();
  }
  void Release() {
    screen.ReleaseButton(0);
    screen.PumpEvents();
  }
  // One frame of the pump after the clock moved on by `ms`.
  void Frame(uint32_t ms) {
    clock.Advance(ms);
    s_now += static_cast<int>(ms);
    if (host.FireFrameTimer()) host.RunUntilIdle();
  }

  static inline std::vector<std::string> s_log;
  static inline int s_now = 0;
  Window* window = nullptr;
  Ref<Element> root;
};

// ---- Text block ----

TEST_F(ControlsTest, TextBlockLayoutCasesAsATable) {
  struct Case {
    const char* name;
    const char* attributes;
    // What the case shows against the plain one-line text of the same words.
    bool wider, narrower, taller, cut;
  };
  const char* words = R"( Text="Retouch every face in the folder" FontFamily="Arial" FontSize="16")";
  const Case cases[] = {
      {"plain", "", false, false, false, false},
      {"wrap", R"( TextWrapping="Wrap" Width="120")", false, true, true, false},
      {"ellipsis", R"( TextTrimming="CharacterEllipsis" Width="120")", false, true, false, true},
      {"word-ellipsis", R"( TextTrimming="WordEllipsis" Width="120")", false, true, false, true},
      {"shadow", R"( Shadow.Color="#FF000000" Shadow.Opacity="0.8" Shadow.Feather="3" Shadow.Offset="2,2")",
       true, false, true, false},
      {"bold", R"( FontWeight="Bold")", true, false, false, false},
  };
  std::string markup;
  for (const Case& c : cases)
    markup += std::string("<TextBlock id=\"") + c.name + "\"" + words + c.attributes +
              " HorizontalAlignment=\"Head\" VerticalAlignment=\"Head\"/>";
  Show(markup);
  // The laid-out text's size is the display child's; the desired size also follows Width.
  auto textSize = [](TextBlock* t) {
    return t->GetDisplayChild() ? DPOINT{t->GetDisplayChild()->GetWidth(), t->GetDisplayChild()->GetHeight()}
                                : DPOINT{-1, -1};
  };
  auto* plain = Named<TextBlock>("plain");
  ASSERT_TRUE(plain);
  const DPOINT p = textSize(plain);
  EXPECT_GT(p.x, 150);
  EXPECT_GT(p.y, 10);
  EXPECT_EQ(plain->GetDesiredWidth(), p.x);
  for (const Case& c : cases) {
    auto* t = Named<TextBlock>(c.name);
    ASSERT_TRUE(t) << c.name;
    const DPOINT s = textSize(t);
    EXPECT_EQ(s.x > p.x, c.wider) << c.name << " " << s.x;
    EXPECT_EQ(s.x < p.x, c.narrower) << c.name << " " << s.x;
    EXPECT_EQ(s.y > p.y, c.taller) << c.name << " " << s.y;
    if (c.narrower) {
      EXPECT_LE(s.x, 120) << c.name;
    }
    // A cut text needs more than it shows: the tool-tip test.
    EXPECT_EQ(t->MeasureText().x > t->GetRenderedSize().x + 1, c.cut) << c.name;
    EXPECT_EQ(t->GetActualWidth(), c.narrower ? 120 : s.x) << c.name;  // Width set: its own width
  }
}

TEST_F(ControlsTest, TextBlockAccessKeysTextAndDefaults) {
  Show(R"(<TextBlock id="key" Text="&amp;File" HotkeyPrefix="1" FontFamily="Arial" FontSize="16"/>
          <TextBlock id="raw" Text="&amp;File" FontFamily="Arial" FontSize="16"/>
          <TextBlock id="empty" Text=""/>)");
  auto* key = Named<TextBlock>("key");
  auto* raw = Named<TextBlock>("raw");
  auto* empty = Named<TextBlock>("empty");
  ASSERT_TRUE(key && raw && empty);
  // The prefix is not drawn: the access-key text is narrower than the same text shown as it is.
  EXPECT_LT(key->GetDesiredWidth(), raw->GetDesiredWidth());
  EXPECT_GT(key->GetDesiredWidth(), 0);
  wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(key->GetText(buffer, 4), 3);
  EXPECT_EQ(std::wstring(buffer), L"&Fi");
  EXPECT_EQ(key->GetText(nullptr, 0), 5);
  EXPECT_EQ(key->GetText(buffer, 1), 0);
  EXPECT_EQ(buffer[0], L'\0');
  // No attributes: unset text, no size, centred in its rectangle.
  EXPECT_FALSE(empty->IsSet(kPropText));
  EXPECT_EQ(empty->GetDesiredWidth(), 0);
  EXPECT_EQ(empty->GetActualWidth(), 0);
  EXPECT_EQ(empty->GetActualX(), 200);
  EXPECT_EQ(empty->GetActualY(), 150);
  EXPECT_EQ(empty->GetHitTestVisible(), 0);
  // A colour change redraws without a new layout; a size change lays out again.
  TextRenderer* r = raw->GetRenderer();
  raw->SetForeground(0xFF00FF00u);
  app->GetElementUpdateQueues()->RunPropertyPasses();
  EXPECT_TRUE(r->IsBitmapDirty());
  EXPECT_FALSE(r->IsLayoutDirty());
  raw->SetFontSize(24);
  app->GetElementUpdateQueues()->RunPropertyPasses();
  EXPECT_TRUE(r->IsLayoutDirty());
  Settle();
  EXPECT_FALSE(r->IsBitmapDirty());
}

// A text bitmap wider than a device texture allows is shown through tiles; a small one in one piece.
TEST_F(ControlsTest, WideTextGoesToTilesAndSmallTextToOneSurface) {
  const TextureLimits& limits = GetTextureLimits();
  const int letters = static_cast<int>(limits.maxTextureWidth / 40) + 4;
  std::string wide(static_cast<size_t>(letters), 'W');
  Show("<TextBlock id=\"wide\" Text=\"" + wide + R"(" FontFamily="Arial" FontSize="60"/>)" +
       R"(<TextBlock id="small" Text="Small" FontFamily="Arial" FontSize="60"/>)");
  auto* w = Named<TextBlock>("wide");
  auto* small = Named<TextBlock>("small");
  ASSERT_TRUE(w && small);
  ASSERT_GT(w->GetDisplayChild()->GetWidth(), limits.maxTextureWidth - 2.0);
  EXPECT_NE(w->GetDisplayChild()->GetBlockManager(), nullptr);
  EXPECT_EQ(small->GetDisplayChild()->GetBlockManager(), nullptr);
  // The text changed to a short one: back to one surface, the tiles dropped.
  w->SetText(L"Short");
  Settle();
  EXPECT_EQ(w->GetDisplayChild()->GetBlockManager(), nullptr);
}

TEST_F(ControlsTest, ShadowRecordsAndTheirRemoval) {
  TextShadow s;
  s.size = 0;
  TextShadowInit(&s);
  EXPECT_EQ(s.size, 48);
  EXPECT_EQ(s.colour, 0xFF000000u);
  EXPECT_EQ(s.opacity, 1.0);
  TextGlow g;
  TextEffectInit(&g);
  EXPECT_EQ(g.size, 24);
  Show(R"(<TextBlock id="t" Text="Shadow" FontFamily="Arial" FontSize="16" Shadow.Feather="4"/>)");
  auto* t = Named<TextBlock>("t");
  ASSERT_TRUE(t);
  TextIntRect margins{0, 0, 1, 1};
  t->GetRenderer()->GetShadowMargins(&margins);
  EXPECT_LT(margins.left, 0);  // a shadow of feather 4
  t->ClearValue(kPropShadowFeather);
  Settle();
  margins = {0, 0, 1, 1};
  t->GetRenderer()->GetShadowMargins(&margins);
  EXPECT_EQ(margins.left, 0);  // every shadow property cleared: no shadow
}

// ---- Button and check box ----

TEST_F(ControlsTest, ButtonWithoutTemplateShowsItsContentThroughBindings) {
  Show(R"(<Button id="ok" Content="&amp;File" HotkeyPrefix="1" FontFamily="Arial" FontSize="16"
              Padding="4,2,4,2" HorizontalAlignment="Head" VerticalAlignment="Head" Margin="10,10,0,0"/>)");
  auto* ok = Named<Button>("ok");
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->GetChildCount(), 1);
  auto* presenter = dynamic_cast<ContentPresenter*>(ok->GetChildAt(0));
  ASSERT_TRUE(presenter);
  TextBlock* text = ok->GetContentTextBlock();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->GetParentElement(), presenter);
  wchar_t buffer[16] = {};
  text->GetText(buffer, 16);
  EXPECT_EQ(std::wstring(buffer), L"&File");
  EXPECT_EQ(text->GetFontSize(), 16);
  DRect m;
  presenter->GetMargin(&m);
  EXPECT_EQ(m.left, 4);
  EXPECT_GT(ok->GetActualWidth(), 8);
  ok->SetContent(L"Open");
  ok->SetFontSize(20);
  Settle();
  text->GetText(buffer, 16);
  EXPECT_EQ(std::wstring(buffer), L"Open");
  EXPECT_EQ(text->GetFontSize(), 20);
  // A clone has no hot-key prefix.
  Owned<Button> copy(static_cast<Button*>(ok->Clone()));
  EXPECT_EQ(copy->GetHotkeyPrefix(), 0);
  EXPECT_EQ(ok->GetHotkeyPrefix(), 1);
}

TEST_F(ControlsTest, InjectedClicksLogClickedAndChecked) {
  Show(R"(<Button id="go" Content="Go" FontFamily="Arial" FontSize="16" Width="80" Height="30"
              HorizontalAlignment="Head" VerticalAlignment="Head" Margin="10,10,0,0"/>
          <CheckBox id="skin" Content="Skin" FontFamily="Arial" FontSize="16" Width="80" Height="30"
              HorizontalAlignment="Head" VerticalAlignment="Head" Margin="10,60,0,0"/>)");
  auto* go = Named<Button>("go");
  auto* skin = Named<CheckBox>("skin");
  ASSERT_TRUE(go && skin);
  s_log.clear();
  Press(40, 25);
  EXPECT_EQ(go->IsPressed(), 1);
  Release();
  EXPECT_EQ(go->IsPressed(), 0);
  // Pressed, moved off, released outside: nothing; back over the button: Clicked.
  Press(40, 25);
  MoveTo(300, 200);
  Release();
  Press(40, 25);
  MoveTo(300, 200);
  MoveTo(50, 20);
  Release();
  Click(40, 75);
  Click(40, 75);
  EXPECT_EQ(s_log, std::vector<std::string>({"go:Clicked", "go:Clicked", "skin:Checked", "skin:Clicked",
                                             "skin:Unchecked", "skin:Clicked"}));
  EXPECT_EQ(skin->GetIsChecked(), 0);
  s_log.clear();
  skin->SetIsChecked(1);  // from code: no event
  EXPECT_TRUE(s_log.empty());
  skin->PerformClick();
  EXPECT_EQ(s_log, std::vector<std::string>({"skin:Unchecked", "skin:Clicked"}));
  // Setter and trigger texts of the control's own properties parse.
  QulValue* parsed = nullptr;
  ASSERT_EQ(skin->ParseValue("IsChecked", L"true", &parsed), 1);
  Ref<QulValue> hold = Adopt(parsed);
  int32_t on = 0;
  EXPECT_EQ(parsed->GetBool(&on), 1);
  EXPECT_EQ(on, 1);
  skin->SetIsChecked(1);
  Owned<CheckBox> checkedCopy(static_cast<CheckBox*>(skin->Clone()));
  EXPECT_EQ(checkedCopy->GetIsChecked(), 1);
}

TEST_F(ControlsTest, RouteUpTouchLetsAncestorsSeeThePress) {
  Show(R"(<Button id="b" Content="B" RouteUpTouch="true" Width="80" Height="30"
              HorizontalAlignment="Head" VerticalAlignment="Head"/>)");
  static int downs = 0, ups = 0;
  downs = ups = 0;
  root->AddHandler(kEventTouchDown, root.Get(), [](Object*, EventManager*, EventArgs*) { ++downs; });
  root->AddHandler(kEventTouchUp, root.Get(), [](Object*, EventManager*, EventArgs*) { ++ups; });
  s_log.clear();
  Click(20, 10);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(s_log, std::vector<std::string>({"b:Clicked"}));
}

// ---- Scroll bar ----

// A horizontal bar of 240 with 20-wide line buttons: a track of 200.
const char* const kScrollBar = R"(
  <ScrollBar id="bar" Width="240" Height="20" HorizontalAlignment="Head" VerticalAlignment="Head"
             Margin="20,100,0,0" %s>
    <Button id="polarul" Width="20" Height="20"/>
    <Button id="thumb" Height="20"/>
    <Button id="pageul" Height="20"/>
    <Button id="pagedr" Height="20"/>
    <Button id="polardr" Width="20" Height="20"/>
  </ScrollBar>)";

std::string ScrollMarkup(const char* attributes) {
  char text[1024];
  std::snprintf(text, sizeof text, kScrollBar, attributes);
  return text;
}

TEST_F(ControlsTest, ScrollBarLaysOutTheTrackInOrderWithTheThumbSizedByTheViewport) {
  Show(ScrollMarkup(R"(Value="50")"));
  auto* bar = Named<ScrollBar>("bar");
  ASSERT_TRUE(bar);
  auto* thumb = Named<Element>("thumb");
  auto* up = Named<Element>("pageul");
  auto* down = Named<Element>("pagedr");
  // Thumb listed before the page regions still shows page, thumb, page.
  const double thumbLength = 200.0 * 5 / 105;
  EXPECT_NEAR(thumb->GetActualWidth(), thumbLength, 1e-6);
  EXPECT_NEAR(up->GetActualX(), 40, 1e-6);
  EXPECT_NEAR(up->GetActualWidth(), (200 - thumbLength) / 2, 1e-6);
  EXPECT_NEAR(thumb->GetActualX(), 40 + (200 - thumbLength) / 2, 1e-6);
  EXPECT_NEAR(down->GetActualX(), thumb->GetActualX() + thumbLength, 1e-6);
  // Clamping, and re-clamping when the range shrinks, without an event.
  s_log.clear();
  bar->SetValue(150);
  EXPECT_EQ(bar->GetValue(), 100);
  bar->SetMaximum(50);
  Settle();
  EXPECT_EQ(bar->GetValue(), 50);
  bar->SetMinimum(80);  // above Maximum: SetValue refuses
  Settle();
  EXPECT_EQ(bar->SetValue(10), 0);
  EXPECT_EQ(bar->LineDown(), 0);
  EXPECT_TRUE(s_log.empty());
}

// A held line button steps at the press, 300 ms later, then every 30 ms; at the limit it stops itself.
TEST_F(ControlsTest, HeldScrollButtonStepsAt0And300And330Milliseconds) {
  Show(ScrollMarkup(R"(Value="10")"));
  auto* bar = Named<ScrollBar>("bar");
  ASSERT_TRUE(bar);
  s_log.clear();
  s_now = 0;
  Press(250, 110);  // "polardr"
  Frame(0);         // the frame the repeat's registration asked for
  for (int i = 0; i < 11; ++i) Frame(30);
  EXPECT_EQ(s_log,
            std::vector<std::string>({"bar:Scroll3=11@0", "bar:Scroll3=12@300", "bar:Scroll3=13@330"}));
  Frame(30);
  EXPECT_EQ(s_log.back(), "bar:Scroll3=14@360");  // and on every 30 ms
  Release();
  EXPECT_EQ(bar->IsRepeating(), 0);
  Frame(300);
  EXPECT_EQ(s_log.size(), 4u);
  // From 98: 99 at the press, 100 after 300 ms, then the repeat ends itself.
  bar->SetValue(98);
  Settle();
  s_log.clear();
  s_now = 0;
  Press(250, 110);
  Frame(0);
  for (int i = 0; i < 11; ++i) Frame(30);
  EXPECT_EQ(s_log, std::vector<std::string>({"bar:Scroll3=99@0", "bar:Scroll3=100@300"}));
  EXPECT_EQ(bar->IsRepeating(), 0);
  Release();
}

TEST_F(ControlsTest, PageRegionPagesUntilTheThumbReachesThePointer) {
  Show(ScrollMarkup(R"(LargeChange="20")"));
  auto* bar = Named<ScrollBar>("bar");
  ASSERT_TRUE(bar);
  s_log.clear();
  s_now = 0;
  Press(180, 110);  // in "pagedr", about 3/5 along the track
  Frame(0);
  for (int i = 0; i < 30; ++i) {
    Frame(30);
    Settle();
  }
  // Paged by 20 while the pointer was past the thumb; then the thumb sits under it and paging pauses.
  ASSERT_GE(s_log.size(), 3u);
  EXPECT_EQ(s_log[0], "bar:Scroll1=20@0");
  EXPECT_EQ(bar->IsRepeating(), 1);
  const double value = bar->GetValue();
  EXPECT_GE(value, 60);
  EXPECT_LE(value, 80);
  Release();
  EXPECT_EQ(bar->IsRepeating(), 0);
}

TEST_F(ControlsTest, MoveToPointAndThumbDragEndWithOneDragEnd) {
  Show(ScrollMarkup(R"(IsMoveToPointEnabled="1")"));
  auto* bar = Named<ScrollBar>("bar");
  ASSERT_TRUE(bar);
  s_log.clear();
  Press(160, 110);  // the thumb's centre goes under the pointer: kind 4
  ASSERT_EQ(s_log.size(), 1u);
  EXPECT_EQ(s_log[0].substr(0, 12), "bar:Scroll4=");
  const double thumb = 200.0 * 5 / 105;
  EXPECT_NEAR(bar->GetValue(), 100 * (160 - 40 - thumb / 2) / (200 - thumb), 1e-6);
  Settle();
  MoveTo(170, 110);  // tracking on (kind 4), then one end of the drag (kind 5)
  Release();
  ASSERT_GE(s_log.size(), 3u);
  EXPECT_EQ(s_log[s_log.size() - 2].substr(0, 12), "bar:Scroll4=");
  EXPECT_EQ(s_log.back().substr(0, 12), "bar:Scroll5=");
  // Dragging the thumb by 19 pixels moves the value by 100 * 19 / (200 - thumb).
  Settle();
  s_log.clear();
  const double before = bar->GetValue();
  auto* part = Named<Element>("thumb");
  const double grabX = 20 + part->GetActualX() + part->GetActualWidth() / 2 - 20;
  Press(grabX, 110);
  Settle();  // the layout after the press records the page regions' lengths
  MoveTo(grabX + 19, 110);
  Release();
  EXPECT_NEAR(bar->GetValue() - before, 100 * 19 / (200 - thumb), 1e-6);
  ASSERT_EQ(s_log.size(), 2u);
  EXPECT_EQ(s_log[1].substr(0, 12), "bar:Scroll5=");
}

// ---- Scroll panel ----

// Twelve items of 100 with gaps of 10 in a panel 250 high at the window's top left; the panel's own
// children hold its presenter and, beside it, its bar.
std::string PanelMarkup(const char* attributes, int items = 12) {
  std::string text =
      R"(<ScrollPanel id="panel" Width="240" Height="250" HorizontalAlignment="Head" VerticalAlignment="Head"
             ItemSpace="10" ScrollBar="sbar" )";
  text += attributes;
  text += R"(><ContentPresenter>
        <SPContentPresenter Width="200" Height="250" HorizontalAlignment="Head" VerticalAlignment="Head"/>
        <ScrollBar id="sbar" LayoutMethod="Vertical" Width="20" Height="250" HorizontalAlignment="Head"
                   VerticalAlignment="Head" Margin="220,0,0,0"/>
      </ContentPresenter><ScrollPanel.Content>)";
  for (int i = 0; i < items; ++i) text += "<Panel id=\"item" + std::to_string(i) + "\" Height=\"100\"/>";
  text += "</ScrollPanel.Content></ScrollPanel>";
  return text;
}

class ScrollPanelTest : public ControlsTest {
 protected:
  void Open(const char* attributes = "", int items = 12) {
    Show(PanelMarkup(attributes, items));
    panel = Named<ScrollPanel>("panel");
    ASSERT_TRUE(panel);
    panel->AddHandler(kEventScrollPanelMeasured, panel, &ScrollPanelTest::RecordMeasured);
    Settle();
  }
  static void RecordMeasured(Object*, EventManager*, EventArgs* a) {
    s_measured.push_back(static_cast<ScrollPanelMeasureItemEventArgs*>(a)->GetAllMeasured());
  }
  // The offsets after each frame of `ms` until the motion ends (at most `limit` frames).
  std::vector<int> Run(uint32_t ms, int limit = 40) {
    std::vector<int> offsets;
    for (int i = 0; i < limit && panel->GetPresenter()->IsAnimating(); ++i) {
      Frame(ms);
      offsets.push_back(static_cast<int>(panel->GetOffset()));
    }
    Settle();
    return offsets;
  }
  static inline std::vector<int32_t> s_measured;
  ScrollPanel* panel = nullptr;
};

TEST_F(ScrollPanelTest, MeasuresFiveAPassAndRealisesOnlyTheVisibleItems) {
  Open();
  SPContentPresenter* presenter = panel->GetPresenter();
  ASSERT_TRUE(presenter);
  s_measured.clear();
  panel->RefreshItem(-1);  // everything measured again, five items a layout pass
  Settle();
  // Three passes of five, five and two items; only the last reports every item measured.
  EXPECT_EQ(s_measured, std::vector<int32_t>({0, 0, 1}));
  EXPECT_EQ(presenter->GetContentLength(), 1310);
  EXPECT_EQ(panel->GetMaxOffset(), 1060);
  // Items 0-2 overlap the window [0, 250): they alone are the presenter's children.
  EXPECT_EQ(presenter->GetChildCount(), 3);
  EXPECT_EQ(presenter->GetRealisedFirst(), 0);
  Element* found = nullptr;
  ASSERT_TRUE(panel->FindName("sbar", &found));
  Ref<ScrollBar> barRef = Adopt(dynamic_cast<ScrollBar*>(found));
  ScrollBar* bar = barRef.Get();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->GetMaximum(), 1060);
  EXPECT_EQ(bar->GetViewportSize(), 250);
  // Only realised items are in the tree; the panel finds every item.
  EXPECT_TRUE(Named<Element>("item1"));
  EXPECT_EQ(Named<Element>("item5"), nullptr);
  Ref<Element> sixth = Adopt(panel->FindItemByName("item5"));
  EXPECT_TRUE(sixth);
  Ref<Element> second = Adopt(panel->FindItemByName("ITEM1"));
  ASSERT_TRUE(second);
  EXPECT_NEAR(second->GetActualY() - presenter->GetActualY(), 110, 1e-9);
  // The bar drives the offset in whole units; the end of its drag changes nothing more.
  auto drag = Make<ScrollEventArgs>(kEventScroll, bar, kScrollDrag, 123.7);
  bar->RaiseRoutedEvent(drag.Get());
  Settle();
  EXPECT_EQ(panel->GetOffset(), 123);
  auto end = Make<ScrollEventArgs>(kEventScroll, bar, kScrollDragEnd, 500.0);
  bar->RaiseRoutedEvent(end.Get());
  Settle();
  EXPECT_EQ(panel->GetOffset(), 123);
  // Window [123, 373): items 1-3; item 1 sits at 110 - 123 above the presenter's top.
  EXPECT_EQ(presenter->GetRealisedFirst(), 1);
  EXPECT_EQ(presenter->GetChildCount(), 3);
  EXPECT_NEAR(second->GetActualY() - presenter->GetActualY(), -13, 1e-9);
  // Scrolling past the end is clamped without animation.
  panel->ScrollTo(5000, 0);
  Settle();
  EXPECT_EQ(panel->GetOffset(), 1060);
  EXPECT_EQ(bar->GetValue(), 1060);
}

TEST_F(ScrollPanelTest, ItemsAboveTheWindowGrowWithoutMovingTheVisibleOnesAndRemovalsCloseUp) {
  Open();
  SPContentPresenter* presenter = panel->GetPresenter();
  panel->ScrollTo(300, 0);
  Settle();
  Ref<Element> third = Adopt(panel->GetItem(2));
  const double before = third->GetActualY();
  // Item 0, above the window, grows by 40: the offset follows, so item 2 stays where it was.
  Ref<Element> first = Adopt(panel->GetItem(0));
  first->SetHeight(140);
  panel->RefreshItem(0);
  Settle();
  EXPECT_EQ(panel->GetOffset(), 340);
  EXPECT_EQ(presenter->GetContentLength(), 1350);
  EXPECT_EQ(third->GetActualY(), before);
  // A hidden item takes no room and adds no gap.
  third->SetVisible(0);
  panel->RefreshItem(2);
  Settle();
  EXPECT_EQ(presenter->GetContentLength(), 1240);
  // Removing the first two records: the content closes up and the realised nodes follow their items.
  panel->ScrollTo(0, 0);
  Settle();
  panel->RemoveItems(0, 2);
  Settle();
  EXPECT_EQ(panel->GetRecordCount(), 10);
  EXPECT_EQ(presenter->GetContentLength(), 1240 - 140 - 110 - 10);
  EXPECT_EQ(panel->GetItemCount(), 12);         // the elements stay in the panel's list
  EXPECT_EQ(presenter->GetRealisedFirst(), 1);  // record 0 is the hidden item now: no room, no node
  panel->RemoveItems(5, 100);
  Settle();
  EXPECT_EQ(panel->GetRecordCount(), 5);
  panel->ClearItems();
  Settle();
  EXPECT_EQ(presenter->GetChildCount(), 0);
  EXPECT_EQ(presenter->GetContentLength(), 0);
}

TEST_F(ScrollPanelTest, ShortContentHidesTheBarAndTailSitsAtTheEnd) {
  Open(R"(ArrangeOrder="Tail" ContentMargin="0,20,0,0")", 2);
  Element* found = nullptr;
  ASSERT_TRUE(panel->FindName("sbar", &found));
  Ref<ScrollBar> barRef = Adopt(dynamic_cast<ScrollBar*>(found));
  ScrollBar* bar = barRef.Get();
  ASSERT_TRUE(bar);
  EXPECT_EQ(panel->GetMaxOffset(), 0);
  EXPECT_EQ(bar->GetMaximum(), 1);
  EXPECT_EQ(bar->IsVisible(), 0);
  // 210 of content in 230 below the top margin: the items are pushed 20 down from the margin.
  Ref<Element> first = Adopt(panel->GetItem(0));
  EXPECT_NEAR(first->GetActualY() - panel->GetPresenter()->GetActualY(), 40, 1e-9);
}

TEST_F(ScrollPanelTest, OneWheelNotchGlidesSixtyUnitsInSixTenthsOfASecond) {
  Open();
  Element* found = nullptr;
  ASSERT_TRUE(panel->FindName("sbar", &found));
  Ref<ScrollBar> barRef = Adopt(dynamic_cast<ScrollBar*>(found));
  ScrollBar* bar = barRef.Get();
  MoveTo(100, 100);
  screen.Wheel(-1);  // toward the end
  screen.PumpEvents();
  EXPECT_EQ(panel->GetPresenter()->GetMotionSpeed(), 200);
  // s + 200t - 166.67t^2 in whole units, every 100 ms.
  EXPECT_EQ(Run(100), std::vector<int>({18, 33, 45, 53, 58, 60}));
  EXPECT_EQ(bar->GetValue(), 60);
  // Toward the start from 0: 60 past the start, then back in 0.36 s.
  panel->ScrollTo(0, 0);
  Settle();
  screen.Wheel(1);
  screen.PumpEvents();
  const std::vector<int> offsets = Run(60);
  ASSERT_FALSE(offsets.empty());
  EXPECT_EQ(*std::min_element(offsets.begin(), offsets.end()), -60);
  EXPECT_EQ(offsets.back(), 0);
  EXPECT_EQ(panel->GetPresenter()->GetMotionDuration(), 0.36);
  // Off: the wheel goes on to the ancestors and nothing moves.
  panel->SetMouseWheelScroll(1);
  screen.Wheel(-1);
  screen.PumpEvents();
  EXPECT_EQ(panel->GetPresenter()->IsAnimating(), 0);
}

TEST_F(ScrollPanelTest, NotchesDuringAMotionAddEightyUnitsPerSecond) {
  Open();
  MoveTo(100, 100);
  std::vector<double> speeds;
  for (int i = 0; i < 3; ++i) {
    screen.Wheel(-1);
    screen.PumpEvents();
    speeds.push_back(panel->GetPresenter()->GetMotionSpeed());
    Frame(0);
    Frame(50);
  }
  ASSERT_EQ(speeds.size(), 3u);
  EXPECT_EQ(speeds[0], 200);
  // Each restart adds 80 to the running motion's initial speed.
  EXPECT_EQ(speeds[1], 280);
  EXPECT_EQ(speeds[2], 360);
  Run(100);
  EXPECT_GT(panel->GetOffset(), 60);
}

TEST_F(ScrollPanelTest, DragPastTheTopStretchesAndSpringsBack) {
  Open();
  Press(100, 10);
  MoveTo(100, 110);
  MoveTo(100, 210);  // 200 past the top: u = -200 / 6, shown at u * (2 + u / 100)
  EXPECT_EQ(panel->GetOffset(), -55);
  EXPECT_EQ(panel->GetPresenter()->IsDragging(), 1);
  Release();
  EXPECT_EQ(panel->GetPresenter()->IsAnimating(), 1);
  EXPECT_NEAR(panel->GetPresenter()->GetMotionDuration(), 0.355, 1e-12);
  const std::vector<int> back = Run(50);
  EXPECT_EQ(back.back(), 0);
  EXPECT_LE(back.size(), 9u);
  // A drag inside the range moves the content with the finger; a quick release flings it on.
  Press(100, 200);
  Frame(16);
  MoveTo(100, 150);
  Frame(16);
  MoveTo(100, 100);
  EXPECT_EQ(panel->GetOffset(), 100);
  Release();
  ASSERT_EQ(panel->GetPresenter()->IsAnimating(), 1);
  EXPECT_EQ(panel->GetPresenter()->GetMotionSpeed(), 3125);  // 50 units in 16 ms
  Run(100);
  EXPECT_EQ(panel->GetOffset(), 1060);  // stopped at the overscroll limit and sprung back to the end
}

TEST_F(ScrollPanelTest, TouchScreenOnlyIgnoresTheMouseAndScrollToAnimates) {
  Open(R"(TouchScroll="OnTouchScreen")");
  Press(100, 200);
  MoveTo(100, 100);
  Release();
  EXPECT_EQ(panel->GetOffset(), 0);
  panel->ScrollTo(5000, 1);
  EXPECT_EQ(panel->GetPresenter()->GetMotionDuration(), 0.6);  // 1060 units: 0.2 + 1.06, capped
  const std::vector<int> offsets = Run(100);
  EXPECT_EQ(offsets.size(), 6u);  // the motion starts at the call: the first tick moves it
  EXPECT_EQ(offsets.back(), 1060);
}

// ---- Combo box ----

// Where the drop-down goes for a box 100 x 20 at (sx, sy) with a list 60 high on a screen 1024 high.
TEST(ComboPlacementTest, BelowUnlessThereIsNoRoomOrAboveIsPreferred) {
  struct Case {
    double sy;
    int32_t dropShowPos;
    int32_t below;
    ComboRect rect;
    double windowY;
  };
  const Case cases[] = {
      {100, 0, 1, {50, 100, 150, 180}, 120},    // room below
      {950, 0, 0, {50, 890, 150, 970}, 890},    // 970 + 60 > 1024: above
      {944, 0, 1, {50, 944, 150, 1024}, 964},   // exactly fits below
      {100, 1, 0, {50, 40, 150, 120}, 40},      // above preferred and fits
      {30, 1, 1, {50, 30, 150, 110}, 50},       // above preferred but off the top: below
      {1010, 1, 0, {50, 950, 150, 1030}, 950},  // neither fits: above
  };
  for (const Case& c : cases) {
    const ComboDropDownPlacement p = PlaceComboDropDown(50, c.sy, 100, 20, 60, 1024, c.dropShowPos);
    EXPECT_EQ(p.below, c.below) << c.sy << " " << c.dropShowPos;
    EXPECT_EQ(p.rect, c.rect) << c.sy << " " << c.dropShowPos;
    EXPECT_EQ(p.position.y, c.windowY) << c.sy << " " << c.dropShowPos;
    EXPECT_EQ(p.position.x, 50);
  }
}

const char* const kComboBox = R"(
  <ComboBox id="combo" Width="120" Height="24" HorizontalAlignment="Head" VerticalAlignment="Head"
            Margin="%d,%d,0,0" MaxShowCount="#3" ItemHeight="20" %s>
    <ComboBox.Template>
      <ControlTemplate>
        <ContentPresenter id="cb_root" BkColor="#FF44505E">
          <Button id="btn_Edit" Width="100" Height="24" HorizontalAlignment="Head" BkColor="#FF3D6FB6"/>
          <Button id="cb_BtnDown" Width="20" Height="24" HorizontalAlignment="Tail" BkColor="#FF8A96A6"/>
          <ContentPresenter id="cb_Panel" Visible="false">
            <ContentPresenter id="cb_ListPanel" BkColor="#FF2A2E35"/>
          </ContentPresenter>
        </ContentPresenter>
      </ControlTemplate>
    </ComboBox.Template>
  </ComboBox>)";

class ComboBoxTest : public ControlsTest {
 protected:
  void Open(int x, int y, const char* attributes = "") {
    char text[2048];
    std::snprintf(text, sizeof text, kComboBox, x, y, attributes);
    Show(text);
    combo = Named<ComboBox>("combo");
    ASSERT_TRUE(combo);
    for (EventId id : {kEventComboDropDownOpening, kEventComboDropDownClosed, kEventComboSelectionChanged,
                       kEventComboOutsidePressed})
      root->AddHandler(id, root.Get(), &ComboBoxTest::RecordCombo);
    for (const wchar_t* t : {L"Natural", L"Soft", L"Glamour", L"Studio", L"Warm"}) combo->AddItem(t);
    s_combo.clear();
    Settle();
  }
  static void RecordCombo(Object*, EventManager*, EventArgs* a) {
    switch (a->GetEventId()) {
      case kEventComboDropDownOpening:
        s_combo.push_back("Opening");
        break;
      case kEventComboDropDownClosed:
        s_combo.push_back("Closed");
        break;
      case kEventComboSelectionChanged:
        s_combo.push_back("Selection");
        break;
      default:
        s_combo.push_back("Outside");
        if (s_keepOpen) a->SetHandled(1);
    }
  }
  static inline std::vector<std::string> s_combo;
  static inline bool s_keepOpen = false;
  ComboBox* combo = nullptr;
};

TEST_F(ComboBoxTest, ItemsSelectionTextAndAttributes) {
  Open(20, 20, R"(DropShowPos="true" Editable="" LimitEditLen="#10")");
  EXPECT_EQ(combo->GetMaxShowCount(), 3);
  EXPECT_EQ(combo->GetDropShowPos(), 1);
  EXPECT_EQ(combo->GetEditable(), 0);  // present but empty: unchanged
  EXPECT_EQ(combo->GetLimitEditLen(), 16u);
  EXPECT_EQ(combo->GetCount(), 5);
  EXPECT_EQ(combo->GetCurSel(), -1);
  // Selecting shows the item's text on the button; the same index again raises nothing.
  EXPECT_EQ(combo->SetCurSel(2), -1);
  EXPECT_EQ(combo->SetCurSel(2), 2);
  EXPECT_EQ(combo->SetCurSel(9), -1);
  EXPECT_EQ(s_combo, std::vector<std::string>({"Selection"}));
  wchar_t shown[32] = {};
  auto* button = Named<Button>("btn_Edit");
  ASSERT_TRUE(button);
  button->GetContent(shown, 32);
  EXPECT_STREQ(shown, L"Glamour");
  wchar_t small[7] = {L'x'};
  EXPECT_EQ(combo->GetText(small, 7), 7);  // "Glamour" and its end need 8
  EXPECT_STREQ(small, L"");
  // Finding and removing ignore letter case.
  combo->InsertItem(1, L"soft");
  EXPECT_EQ(combo->FindItemExact(0, L"SOFT"), 1);
  EXPECT_EQ(combo->FindItemExact(2, L"SOFT"), 2);
  EXPECT_EQ(combo->FindItemExact(-1, L"soft"), -1);
  EXPECT_EQ(combo->RemoveItemsByText(0, L"Soft"), 4);
  EXPECT_EQ(combo->RemoveItemsByText(0, L"Soft"), -1);
  EXPECT_EQ(combo->InsertItem(9, L"Late"), -1);
  EXPECT_EQ(combo->SetItemData(0, 42), 1);
  EXPECT_EQ(combo->GetItemData(0), 42u);
  EXPECT_EQ(combo->GetItemText(4), nullptr);
  // A clone keeps the drop-down settings but not the edit limit.
  Owned<ComboBox> copy(static_cast<ComboBox*>(combo->Clone()));
  EXPECT_EQ(copy->GetDropShowPos(), 1);
  EXPECT_EQ(copy->GetItemHeight(), 20);
  EXPECT_EQ(copy->GetLimitEditLen(), 0u);
  combo->ClearItems();
  EXPECT_EQ(combo->GetCount(), 0);
  EXPECT_EQ(combo->GetCurSel(), -1);
}

TEST_F(ComboBoxTest, ClickOpensBelowAndAPressOutsideClosesAndIsSwallowed) {
  Open(20, 40);
  const size_t windowsBefore = app->GetWindowCount();
  Click(40, 50);  // on the button part
  Release();
  ASSERT_EQ(combo->IsDropDownOpen(), 1);
  EXPECT_EQ(CComboBoxLogic::GetOpenComboBox(), combo);
  EXPECT_EQ(app->GetWindowCount(), windowsBefore + 1);
  // The box at screen (120, 140), 24 high; three rows of 20 below it.
  ComboRect rect;
  combo->GetDropDownRect(&rect);
  EXPECT_EQ(rect, (ComboRect{120, 164, 240, 224}));
  EXPECT_EQ(combo->GetLogic()->OpenedBelow(), 1);
  // Opening again keeps the window and says so once more.
  combo->ShowDropDown(1);
  EXPECT_EQ(app->GetWindowCount(), windowsBefore + 1);
  EXPECT_EQ(s_combo, std::vector<std::string>({"Opening", "Opening"}));
  // A press inside the box changes nothing; one outside with a handler that keeps it open neither.
  s_combo.clear();
  s_keepOpen = true;
  Click(300, 250);
  Release();
  s_keepOpen = false;
  EXPECT_EQ(combo->IsDropDownOpen(), 1);
  EXPECT_EQ(s_combo, std::vector<std::string>({"Outside"}));
  // Unhandled, it closes the drop-down and never reaches what lies under it.
  s_combo.clear();
  s_log.clear();
  Click(300, 250);
  Release();
  EXPECT_EQ(combo->IsDropDownOpen(), 0);
  EXPECT_EQ(s_combo, std::vector<std::string>({"Outside", "Closed"}));
  EXPECT_EQ(app->GetWindowCount(), windowsBefore);
  EXPECT_EQ(CComboBoxLogic::GetOpenComboBox(), nullptr);
  ComboRect closed;
  combo->GetDropDownRect(&closed);
  EXPECT_EQ(closed, ComboRect{});
  // Closing a closed box raises nothing.
  s_combo.clear();
  combo->ShowDropDown(0);
  EXPECT_TRUE(s_combo.empty());
  // Disposing an open box takes its drop-down window with it.
  combo->ShowDropDown(1);
  ASSERT_EQ(app->GetWindowCount(), windowsBefore + 1);
  root = nullptr;
  window->SetContent(nullptr, 1);
  EXPECT_EQ(app->GetWindowCount(), windowsBefore);
  EXPECT_EQ(CComboBoxLogic::GetOpenComboBox(), nullptr);
  EXPECT_EQ(app->IsPopupTrackingActive(), 0);
}

TEST_F(ComboBoxTest, NearTheBottomOfTheScreenItOpensAbove) {
  window = NewWindow(400, 120, 100, 900);
  Open(20, 50);  // the box at screen y 950: 974 + 60 is past the screen's 1024
  combo->ShowDropDown(1);
  ASSERT_EQ(combo->IsDropDownOpen(), 1);
  EXPECT_EQ(combo->GetLogic()->OpenedBelow(), 0);
  ComboRect rect;
  combo->GetDropDownRect(&rect);
  EXPECT_EQ(rect, (ComboRect{120, 890, 240, 950}));
  // Keys on the button part toggle it.
  auto* button = Named<Button>("btn_Edit");
  auto down = Make<KeyEventArgs>(kEventKeyDown, button, 40, 0);
  button->RaiseRoutedEvent(down.Get());
  EXPECT_EQ(combo->IsDropDownOpen(), 0);
  button->RaiseRoutedEvent(down.Get());
  EXPECT_EQ(combo->IsDropDownOpen(), 1);
  auto escape = Make<KeyEventArgs>(kEventKeyDown, button, 27, 0);
  button->RaiseRoutedEvent(escape.Get());
  EXPECT_EQ(combo->IsDropDownOpen(), 0);
}

}  // namespace
}  // namespace uiwin
