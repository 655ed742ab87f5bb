// The basic controls loaded from markup in a headless window (software device, injected mouse and
// clock): text blocks with wrapping, ellipsis, shadow and access keys, buttons and check boxes clicked,
// the scroll bar's held buttons repeating on the frame clock, and the scroll panel's virtualised
// layout and its wheel, drag and spring-back motion, and the combo box's items, its drop-down placed
// above or below and closed by a press outside.

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <tuple>

#include "ui/controls/Button.h"
#include "ui/controls/ContentPresenter.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/EditPresenter.h"
#include "ui/controls/Menu.h"
#include "ui/controls/ScrollBar.h"
#include "ui/controls/ScrollPanel.h"
#include "ui/controls/TextBlock.h"
#include "ui/core/Resources.h"
#include "ui/core/Templates.h"
#include "ui/display/ImageDsp.h"
#include "ui/input/Edit.h"
#include "ui/items/ComboBox.h"
#include "ui/items/TemplateGrid.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/ControlLook.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/ToolTips.h"
#include "ui/window/tests/RenderScene.h"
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

// ---- Templates and hover ----

// The element of that name anywhere below `e` (template parts live in their own name scopes).
Element* Descendant(Element* e, const char* name) {
  if (!e) return nullptr;
  if (std::strcmp(e->GetName(), name) == 0) return e;
  for (int32_t i = 0; i < e->GetChildCount(); ++i)
    if (Element* found = Descendant(e->GetChildAt(i), name)) return found;
  return nullptr;
}

// A template's parts read their markup values at the template level: the template's trigger setters
// aimed at a named part win over the part's own value, and the template's root takes the control's
// values through the template binding (its own markup value only where the control sets none).
TEST_F(ControlsTest, TemplateTriggersBeatTheirPartsMarkupAndTheRootTakesTheControlsValues) {
  Show(R"(<Button id="b" BkColor="#FF102030" Width="80" Height="30" HorizontalAlignment="Head"
              VerticalAlignment="Head" Margin="10,10,0,0">
            <Button.Template><ControlTemplate>
              <ControlTemplate.Triggers>
                <Trigger Property="IsPressed" Value="true">
                  <Setter TargetName="part" Property="BkColor" Value="#FF00FF00"/>
                </Trigger>
              </ControlTemplate.Triggers>
              <ContentPresenter id="face" BkColor="#FFFF0000" Foreground="#FF445566">
                <ContentPresenter id="part" BkColor="#FF0000FF"/>
              </ContentPresenter>
            </ControlTemplate></Button.Template>
          </Button>
          <CheckBox id="c" Width="80" Height="30" HorizontalAlignment="Head" VerticalAlignment="Head"
                    Margin="10,60,0,0">
            <CheckBox.Template><ControlTemplate>
              <ControlTemplate.Triggers>
                <Trigger Property="IsChecked" Value="true"><Setter TargetName="tick" Property="Visible" Value="true"/></Trigger>
              </ControlTemplate.Triggers>
              <ContentPresenter><ContentPresenter id="tick" Visible="false" BkColor="#FFFFFFFF"/></ContentPresenter>
            </ControlTemplate></CheckBox.Template>
          </CheckBox>
          <Button id="lone" Width="80" Height="30" HorizontalAlignment="Head" VerticalAlignment="Head"
                  Margin="10,110,0,0">
            <Button.Template><ControlTemplate>
              <ControlTemplate.Triggers>
                <Trigger Property="IsPressed" Value="true">
                  <Setter TargetName="lr" Property="FontSize" Value="30"/>
                </Trigger>
              </ControlTemplate.Triggers>
              <ContentPresenter id="lr" FontSize="11"/>
            </ControlTemplate></Button.Template>
          </Button>)");
  auto* b = Named<Button>("b");
  auto* c = Named<CheckBox>("c");
  auto* lone = Named<Button>("lone");
  ASSERT_TRUE(b && c && lone);
  Element* face = Descendant(b, "face");
  Element* part = Descendant(b, "part");
  ASSERT_TRUE(face && part);
  EXPECT_EQ(face->GetBkColor(), 0xFF102030u);  // the control's value through the template binding
  // The control sets no Foreground: the root keeps its markup value.
  EXPECT_EQ(face->GetForeground(), 0xFF445566u);
  EXPECT_EQ(part->GetBkColor(), 0xFF0000FFu);
  Press(40, 25);
  Settle();
  EXPECT_EQ(part->GetBkColor(), 0xFF00FF00u);
  Release();
  Settle();
  EXPECT_EQ(part->GetBkColor(), 0xFF0000FFu);
  // The check box's tick shows while it is checked.
  Element* tick = Descendant(c, "tick");
  ASSERT_TRUE(tick);
  EXPECT_FALSE(tick->IsVisible());
  Click(40, 75);
  Settle();
  EXPECT_EQ(c->GetIsChecked(), 1);
  EXPECT_TRUE(tick->IsVisible());
  Click(40, 75);
  Settle();
  EXPECT_FALSE(tick->IsVisible());
  // A lone element as the whole template reads its values at the template level too.
  ASSERT_GE(lone->GetChildCount(), 1);
  Element* loneRoot = lone->GetChildAt(0);
  Ref<QulValue> local = Adopt(loneRoot->GetLocalValue(kPropFontSize));
  EXPECT_FALSE(local);
  Press(40, 125);
  Settle();
  EXPECT_EQ(loneRoot->GetFontSize(), 30);
  Release();
  Settle();
  EXPECT_NE(loneRoot->GetFontSize(), 30);
}

// Hover follows the pointer in the drawn window: a template trigger on IsMouseOver applies when the
// pointer moves over the control and goes when it moves off, with no press in between, also when the
// control was under the pointer from the start (it is hovered from the first move).
class HoverTest : public OnSoftwareDevice<ControlsTest> {};

TEST_F(HoverTest, MouseOverTriggersFollowThePointer) {
  const char* markup = R"(<Button id="h" Width="80" Height="30" HorizontalAlignment="Head"
              VerticalAlignment="Head" Margin="10,10,0,0">
            <Button.Template><ControlTemplate>
              <ControlTemplate.Triggers>
                <Trigger Property="IsMouseOver" Value="true">
                  <Setter TargetName="skin" Property="BkColor" Value="#FFE0E0E0"/>
                </Trigger>
              </ControlTemplate.Triggers>
              <ContentPresenter>
                <ContentPresenter id="skin" BkColor="#FF202020" Width="80" Height="30"/>
              </ContentPresenter>
            </ControlTemplate></Button.Template>
          </Button>)";
  MoveTo(40, 25);  // under the pointer before the screen is there
  Show(markup);
  auto* h = Named<Button>("h");
  ASSERT_TRUE(h && Descendant(h, "skin"));
  auto drawn = [&] {
    DrawFrames(app);
    return PixelAt(Capture(window), 400, 50, 25);
  };
  EXPECT_EQ(drawn(), 0xFF202020u);
  MoveTo(41, 25);  // the first move over it
  EXPECT_EQ(drawn(), 0xFFE0E0E0u);
  EXPECT_EQ(h->IsMouseOver(), 1);
  for (int round = 0; round < 2; ++round) {
    MoveTo(300, 200);
    EXPECT_EQ(drawn(), 0xFF202020u) << round;
    EXPECT_EQ(h->IsMouseOver(), 0) << round;
    MoveTo(30, 20);
    EXPECT_EQ(drawn(), 0xFFE0E0E0u) << round;
  }
}

// A template's root draws the ground its markup gives it while the control sets no colour of its own,
// and the control's colour wins once it sets one; a trigger on the root beats both. The nested part
// (a unit smaller all round) keeps its own colour, so the root shows as a one-unit edge around it.
using TemplateGroundTest = HoverTest;

TEST_F(TemplateGroundTest, TheRootsMarkupColourIsDrawnUnlessTheControlSetsOne) {
  Show(R"(<CheckBox id="plain" Width="60" Height="30" HorizontalAlignment="Head" VerticalAlignment="Head"
                    Margin="10,10,0,0">
            <CheckBox.Template><ControlTemplate>
              <ControlTemplate.Triggers>
                <Trigger Property="IsChecked" Value="true"><Setter TargetName="ground" Property="BkColor" Value="#FF4D8DFF"/></Trigger>
                <Trigger Property="IsMouseOver" Value="true"><Setter TargetName="edge" Property="BkColor" Value="#FF454952"/></Trigger>
              </ControlTemplate.Triggers>
              <ContentPresenter id="edge" BkColor="#FF3A3D44" Foreground="#FF102030">
                <ContentPresenter id="ground" BkColor="#FF202226" Width="58" Height="28"/>
              </ContentPresenter>
            </ControlTemplate></CheckBox.Template>
          </CheckBox>
          <CheckBox id="own" BkColor="#FF800000" Width="60" Height="30" HorizontalAlignment="Head"
                    VerticalAlignment="Head" Margin="10,60,0,0">
            <CheckBox.Template><ControlTemplate>
              <ContentPresenter id="edge" BkColor="#FF3A3D44"/>
            </ControlTemplate></CheckBox.Template>
          </CheckBox>)");
  auto* plain = Named<CheckBox>("plain");
  ASSERT_TRUE(plain && Named<CheckBox>("own"));
  Element* edge = Descendant(plain, "edge");
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->GetForeground(), 0xFF102030u);
  auto drawn = [&](int32_t x, int32_t y) {
    DrawFrames(app);
    return PixelAt(Capture(window), 400, x, y);
  };
  MoveTo(300, 200);
  EXPECT_EQ(drawn(10, 10), 0xFF3A3D44u);  // the edge
  EXPECT_EQ(drawn(40, 25), 0xFF202226u);  // the ground inside it
  EXPECT_EQ(drawn(40, 75), 0xFF800000u);  // the control's own colour beats the template's
  Click(40, 25);
  MoveTo(300, 200);
  EXPECT_EQ(plain->GetIsChecked(), 1);
  EXPECT_EQ(drawn(10, 10), 0xFF3A3D44u);
  EXPECT_EQ(drawn(40, 25), 0xFF4D8DFFu);
  MoveTo(40, 25);
  EXPECT_EQ(drawn(10, 10), 0xFF454952u);  // hover lightens the edge
  MoveTo(300, 200);
  EXPECT_EQ(drawn(10, 10), 0xFF3A3D44u);  // and leaves the markup's colour behind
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

// ---- Text box ----

// A text box at (10, 10) of 220 x 60 with its presenter and a vertical bar of 12 docked at its right.
const char* const kTextBox = R"(
  <Edit2 id="box" Width="220" Height="60" HorizontalAlignment="Head" VerticalAlignment="Head"
         Margin="10,10,0,0" FontFamily="Arial" FontSize="16" ScrollBarV="vbar" %s>
    <DockPanel>
      <ScrollBar id="vbar" DockPanel.Dock="Right" Width="12" LayoutMethod="Vertical"/>
      <EditPresenter id="face" TextFore="#FF000000" TextBack="#FFFFFFFF" SelectFore="#FFFFFFFF"
                     SelectBack="#FF3060C0" TipsSelectFore="#FF808080" TipsSelectBack="#FFFFFFFF"/>
    </DockPanel>
  </Edit2>
  <Edit2 id="other" Width="220" Height="30" HorizontalAlignment="Head" VerticalAlignment="Head"
         Margin="10,100,0,0" FontFamily="Arial" FontSize="16" %s>
    <EditPresenter TextFore="#FF000000" TextBack="#FFFFFFFF"/>
  </Edit2>)";

class TextBoxTest : public ControlsTest {
 protected:
  void ShowBox(const char* attributes, const char* otherAttributes = "") {
    char text[2048];
    std::snprintf(text, sizeof text, kTextBox, attributes, otherAttributes);
    Show(text);
    box = Named<Edit2>("box");
    ASSERT_NE(box, nullptr);
    box->AddHandler(kEventEditTextChanged, box, &TextBoxTest::Changed);
    s_changes = 0;
  }
  static void Changed(Object*, EventManager*, EventArgs*) { ++s_changes; }
  static std::wstring TextOf(Edit2* e) {
    wchar_t buffer[512];
    const int32_t n = e->GetText(buffer, 512);
    return std::wstring(buffer, static_cast<size_t>(n));
  }
  void Type(const std::wstring& text) {
    for (wchar_t c : text) screen.KeyDown(0, false, c);
    screen.PumpEvents();
    Settle();
  }
  void Key(uint32_t vk, bool ctrl = false, bool shift = false) {
    if (ctrl) screen.KeyDown(plat::VK_CONTROL);
    if (shift) screen.KeyDown(plat::VK_SHIFT);
    screen.KeyDown(vk);
    screen.KeyUp(vk);
    if (shift) screen.KeyUp(plat::VK_SHIFT);
    if (ctrl) screen.KeyUp(plat::VK_CONTROL);
    screen.PumpEvents();
    Settle();
  }
  // A click on the text box's presenter at a point of the box (the box is at (10, 10)).
  void PressBox(double x, double y) {
    Press(10 + x, 10 + y);
    Release();
    Settle();
  }
  int32_t Selection(int32_t* end) {
    int32_t start = -1;
    box->GetSel(&start, end);
    return start;
  }

  static inline int s_changes = 0;
  Edit2* box = nullptr;
};

TEST_F(TextBoxTest, TypedTextRaisesChangesAndOneUndoStepSwapsBack) {
  ShowBox(R"(MultiLine="True")");
  PressBox(20, 10);
  ASSERT_EQ(box->IsFocusedBox(), 1);
  Type(L"cat");
  EXPECT_EQ(TextOf(box), L"cat");
  EXPECT_EQ(s_changes, 3);
  EXPECT_EQ(box->GetCaretIndex(), 3);
  EXPECT_GT(box->GetCaretX(), 10);
  // Moving away and typing again starts a new step: Ctrl+Z undoes only the second typing.
  Key(plat::VK_HOME);
  EXPECT_EQ(box->GetCaretIndex(), 0);
  Type(L"a ");
  EXPECT_EQ(TextOf(box), L"a cat");
  Key('Z', true);
  EXPECT_EQ(TextOf(box), L"cat");
  EXPECT_EQ(box->GetCaretIndex(), 0);
  Key('Z', true);  // the second Ctrl+Z redoes, the typed characters selected
  EXPECT_EQ(TextOf(box), L"a cat");
  int32_t end = -1;
  EXPECT_EQ(Selection(&end), 0);
  EXPECT_EQ(end, 2);
  // Backspace and Delete; Enter starts a new line in a multi-line box.
  Key(plat::VK_END, true);
  Key(plat::VK_BACK);
  EXPECT_EQ(TextOf(box), L"a ca");
  Type(L"\r");
  EXPECT_EQ(TextOf(box), L"a ca\n");
  EXPECT_EQ(box->GetLines().size(), 2u);
  EXPECT_EQ(box->GetCaretY(), box->GetLineHeight());
  Key(plat::VK_HOME, true);
  Key(plat::VK_DELETE);
  EXPECT_EQ(TextOf(box), L" ca\n");
  // Control characters and a disabled key do nothing.
  Type(L"\t");
  EXPECT_EQ(TextOf(box), L" ca\n");
}

// Keys and characters that arrive in the frame a program replaced the text in, before the box was
// laid out again, act on the new text: nothing is dropped.
TEST_F(TextBoxTest, InputRightAfterSetTextInTheSameFrameIsKept) {
  struct Case {
    const char* attributes;
    const wchar_t* before;
    uint32_t key;  // sent first, 0 for none
    const wchar_t* typed;
    const wchar_t* expected;
    int32_t caret;
  };
  const Case cases[] = {
      {"", L"dog", 0, L"s!", L"dogs!", 5},
      {R"(MultiLine="True")", L"one\ntwo", 0, L"\rx", L"one\ntwo\nx", 9},
      {"", L"dog", plat::VK_BACK, L"t", L"dot", 3},
      {R"(MultiLine="True")", L"cat", plat::VK_HOME, L"a ", L"a cat", 2},
  };
  for (const Case& c : cases) {
    ShowBox(c.attributes);
    PressBox(20, 10);
    ASSERT_EQ(box->IsFocusedBox(), 1);
    Type(L"old");
    box->SetText(c.before);
    if (c.key) {
      screen.KeyDown(c.key);
      screen.KeyUp(c.key);
    }
    for (const wchar_t* t = c.typed; *t; ++t) screen.KeyDown(0, false, *t);
    screen.PumpEvents();
    Settle();
    EXPECT_EQ(TextOf(box), c.expected) << c.attributes << " " << c.typed;
    EXPECT_EQ(box->GetCaretIndex(), c.caret) << c.attributes << " " << c.typed;
  }
}

// A press, and a drag from it, that arrive in the frame a program replaced the text in, before the
// box was laid out again, focus the box, place the caret and select in the new text just as they do
// once the box is laid out.
TEST_F(TextBoxTest, PressRightAfterSetTextInTheSameFrameActsOnTheNewText) {
  struct Case {
    const char* attributes;
    bool focused;  // the box had the focus before the text was replaced
    const wchar_t* text;
    double x, y;          // the press, in the box
    double dragX, dragY;  // where the pointer is let go, in the box
  };
  const Case cases[] = {
      {"", false, L"dog house", 2, 10, 2, 10},
      {"", true, L"dog house", 30, 10, 30, 10},
      {"", true, L"dog house", 2, 10, 50, 10},
      {R"(MultiLine="True")", true, L"one\ntwo\nsix", 2, 30, 2, 30},
      {R"(MultiLine="True")", false, L"one\ntwo\nsix", 20, 10, 20, 30},
  };
  // Focused, selection start and end.
  using Outcome = std::tuple<int32_t, int32_t, int32_t>;
  auto press = [&](const Case& c, bool sameFrame) {
    ShowBox(c.attributes);
    if (c.focused) {
      PressBox(20, 10);
      Type(L"old");
    }
    box->SetText(c.text);
    if (!sameFrame) Settle();
    MoveTo(10 + c.x, 10 + c.y);
    screen.PressButton(0);
    screen.MoveMouse(static_cast<int32_t>(110 + c.dragX), static_cast<int32_t>(110 + c.dragY));
    screen.ReleaseButton(0);
    screen.PumpEvents();
    Settle();
    int32_t end = -1;
    const int32_t start = Selection(&end);
    return Outcome{box->IsFocusedBox(), start, end};
  };
  for (const Case& c : cases) {
    const Outcome laidOut = press(c, false);
    const int32_t length = static_cast<int32_t>(std::wcslen(c.text));
    // The case presses inside the text: the caret or the selection is not where SetText left it.
    ASSERT_EQ(std::get<0>(laidOut), 1) << c.text << " at " << c.x;
    ASSERT_NE(laidOut, Outcome(1, length, length)) << c.text << " at " << c.x;
    EXPECT_EQ(press(c, true), laidOut) << c.attributes << " " << c.text << " at " << c.x << "," << c.y;
  }
}

// Everything a multi-line box derives from laying its text out, to compare a box that took an edit
// with the same text laid out afresh.
struct BoxLayout {
  std::vector<int32_t> widths, order, wraps, lines, hits;
  std::vector<uint8_t> attrs;
  int32_t lineHeight = 0, caretX = 0, caretY = 0;
  bool operator==(const BoxLayout&) const = default;
};

BoxLayout CaptureLayout(Edit2* box) {
  BoxLayout out;
  const EditAnalysis& a = box->GetAnalysis();
  out.widths = a.widths;
  out.order = a.order;
  out.attrs = a.attrs;
  out.lineHeight = a.lineHeight;
  for (const EditLine& line : box->GetLines()) {
    out.lines.insert(out.lines.end(), {line.first, line.count, line.width, line.offset});
    out.lines.insert(out.lines.end(), line.visual.begin(), line.visual.end());
  }
  out.wraps.resize(static_cast<size_t>(box->GetWrapPositions(nullptr, 0)));
  box->GetWrapPositions(out.wraps.data(), static_cast<int32_t>(out.wraps.size()));
  out.caretX = box->GetCaretX();
  out.caretY = box->GetCaretY();
  // A hit test at the start, the end and across every line, its top and bottom half.
  const int32_t h = a.lineHeight;
  for (size_t li = 0; li < box->GetLines().size(); ++li)
    for (int32_t y : {static_cast<int32_t>(li) * h + 1, static_cast<int32_t>(li + 1) * h - 1})
      for (int32_t x : {kEditLineStart, 0, 7, 33, 90, 150, 400, kEditLineEnd}) {
        int32_t cx = 0, cy = 0;
        out.hits.insert(out.hits.end(), {box->HitTest(x, y, &cx, &cy), cx, cy});
      }
  return out;
}

// Paragraphs that wrap in the box, short ones, an empty one and one with a right-to-left word.
std::wstring LongBoxText() {
  std::wstring text;
  for (int p = 0; p < 12; ++p) {
    text += L"para " + std::to_wstring(p);
    for (int w = 0; w < (p * 5) % 13; ++w) text += L" word" + std::to_wstring(w);
    if (p == 4) text += L" ab \u05d0\u05d1\u05d2 cd";
    text += p == 7 ? L"\n\n" : L"\n";
  }
  return text + L"tail";
}

TEST_F(TextBoxTest, AnEditMeasuresOnlyItsParagraphsAndLaysOutAsAFreshBoxWould) {
  ShowBox(R"(MultiLine="True" VAutoScroll="True")");
  const std::wstring text = LongBoxText();
  const std::u16string text16(text.begin(), text.end());
  box->SetText(text.c_str());
  PressBox(20, 10);
  ASSERT_EQ(box->IsFocusedBox(), 1);
  Settle();
  ASSERT_GT(box->GetWrapPositions(nullptr, 0), 3);
  // Where the paragraph holding a unit starts and where the next one starts.
  const auto paragraphOf = [](const std::u16string& t, int32_t i, int32_t* from, int32_t* to) {
    *from = i;
    while (*from > 0 && t[static_cast<size_t>(*from - 1)] != u'\n') --*from;
    *to = i;
    while (*to < static_cast<int32_t>(t.size()) && t[static_cast<size_t>(*to)] != u'\n') ++*to;
    if (*to < static_cast<int32_t>(t.size())) ++*to;
  };
  const int32_t p3 = static_cast<int32_t>(text16.find(u"para 3")),
                p4 = static_cast<int32_t>(text16.find(u"para 4"));
  const int32_t p5 = static_cast<int32_t>(text16.find(u"para 5")),
                p6 = static_cast<int32_t>(text16.find(u"para 6"));
  const int32_t tail = static_cast<int32_t>(text16.find(u"tail"));
  struct Case {
    const char* what;
    int32_t selStart, selEnd;  // the selection the edit starts from
    std::function<void()> edit;
    int32_t remeasuredFrom, remeasuredTo;  // in the old text's numbers, before the edit
  };
  const auto type = [this](const wchar_t* t) { return [this, t] { Type(t); }; };
  const auto key = [this](uint32_t vk) { return [this, vk] { Key(vk); }; };
  int32_t a = 0, b = 0;
  paragraphOf(text16, p3 + 9, &a, &b);
  const std::vector<Case> cases = {
      {"a letter inside a wrapping paragraph", p3 + 9, p3 + 9, type(L"x"), a, b},
      {"a letter at a paragraph's start", p5, p5, type(L"y"), p5, p6},
      {"a line feed splits a paragraph", p3 + 9, p3 + 9, type(L"\r"), a, b},
      {"a backspace at a paragraph's start joins two", p4, p4, key(plat::VK_BACK), p3, p5},
      {"a selection over three paragraphs typed over", p3 + 2, p5 + 3, type(L"z"), p3, p6},
      {"a letter in the right-to-left paragraph", p4 + 12, p4 + 12, type(L"q"), p4, p5},
      {"a letter in the last paragraph", tail + 2, tail + 2, type(L"w"), tail,
       static_cast<int32_t>(text16.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box->SetText(text.c_str());
    Settle();
    ASSERT_EQ(box->SetSel(c.selStart, c.selEnd), 1);
    Key(plat::VK_SHIFT);  // a key that moves nothing brings the caret to the selection
    c.edit();
    const std::u16string edited = box->GetDisplayText();
    ASSERT_NE(edited, text16);
    int32_t from = -1, to = -1;
    box->GetLastRemeasured(&from, &to);
    const int32_t delta = static_cast<int32_t>(edited.size()) - static_cast<int32_t>(text16.size());
    EXPECT_EQ(from, c.remeasuredFrom);
    EXPECT_EQ(to, c.remeasuredTo + delta);
    EXPECT_LT(to - from, static_cast<int32_t>(edited.size()) / 2);
    const BoxLayout incremental = CaptureLayout(box);
    // The same text measured and broken whole, the caret where the edit left it.
    const int32_t caret = box->GetCaretIndex();
    const std::wstring wide(edited.begin(), edited.end());
    box->SetText(wide.c_str());
    box->SetSel(caret, caret);
    Key(plat::VK_SHIFT);
    box->GetLastRemeasured(&from, &to);
    ASSERT_EQ(to - from, static_cast<int32_t>(edited.size()));
    const BoxLayout fresh = CaptureLayout(box);
    EXPECT_EQ(incremental.widths, fresh.widths);
    EXPECT_EQ(incremental.order, fresh.order);
    EXPECT_EQ(incremental.attrs, fresh.attrs);
    EXPECT_EQ(incremental.lines, fresh.lines);
    EXPECT_EQ(incremental.wraps, fresh.wraps);
    EXPECT_EQ(incremental.hits, fresh.hits);
    EXPECT_TRUE(incremental == fresh);
  }
}

// A long paragraph of words with a word of 200 letters in it, between two short ones.
std::wstring LongParagraphText() {
  std::wstring text = L"first line\n";
  for (int w = 0; w < 60; ++w) text += L"word" + std::to_wstring(w) + (w % 7 == 3 ? L", " : L" ");
  text += std::wstring(200, L'x') + L" (and) more words after it";
  for (int w = 0; w < 30; ++w) text += L" tail" + std::to_wstring(w);
  return text + L"\nlast line";
}

// Inside a long paragraph of plain text an edit measures only the words about it, and the box lays
// out and hit-tests exactly as one that measured the edited text whole.
TEST_F(TextBoxTest, AnEditInALongParagraphMeasuresOnlyTheWordsAboutIt) {
  ShowBox(R"(MultiLine="True" VAutoScroll="True")");
  const std::wstring text = LongParagraphText();
  const std::u16string text16(text.begin(), text.end());
  box->SetText(text.c_str());
  PressBox(20, 10);
  ASSERT_EQ(box->IsFocusedBox(), 1);
  const auto at = [&](const char16_t* s) { return static_cast<int32_t>(text16.find(s)); };
  const int32_t paragraph = at(u"word0"), letters = at(u"xxx"), tail = at(u"\nlast");
  struct Case {
    const char* what;
    int32_t selStart, selEnd;
    std::function<void()> edit;
    bool piecewise;  // measured again in part
  };
  const auto type = [this](const wchar_t* t) { return [this, t] { Type(t); }; };
  const auto key = [this](uint32_t vk) { return [this, vk] { Key(vk); }; };
  const std::vector<Case> cases = {
      {"a letter inside a word", at(u"word31") + 2, at(u"word31") + 2, type(L"q"), true},
      {"a letter at the paragraph's start", paragraph, paragraph, type(L"A"), true},
      {"a letter at the paragraph's end", tail, tail, type(L"z"), true},
      {"a letter inside the long word", letters + 100, letters + 100, type(L"y"), true},
      {"a space splits the long word", letters + 70, letters + 70, type(L" "), true},
      {"a backspace joins two words", at(u"word12"), at(u"word12"), key(plat::VK_BACK), true},
      {"a word selected and typed over", at(u"word20"), at(u"word22"), type(L"Z"), true},
      {"punctuation after a space", at(u"word40"), at(u"word40"), type(L") "), true},
      {"a line feed splits the paragraph", at(u"word30"), at(u"word30"), type(L"\r"), false},
      {"a right-to-left letter", at(u"word25"), at(u"word25"), type(L"\u05d0"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box->SetText(text.c_str());
    Settle();
    ASSERT_EQ(box->SetSel(c.selStart, c.selEnd), 1);
    Key(plat::VK_SHIFT);
    c.edit();
    const std::u16string edited = box->GetDisplayText();
    ASSERT_NE(edited, text16);
    int32_t from = -1, to = -1;
    box->GetLastRemeasured(&from, &to);
    if (c.piecewise) {
      EXPECT_LE(from, c.selStart);
      EXPECT_LT(to - from, (tail - paragraph) / 3);
    }
    const BoxLayout incremental = CaptureLayout(box);
    const int32_t caret = box->GetCaretIndex();
    box->SetText(std::wstring(edited.begin(), edited.end()).c_str());
    box->SetSel(caret, caret);
    Key(plat::VK_SHIFT);
    const BoxLayout fresh = CaptureLayout(box);
    EXPECT_EQ(incremental.widths, fresh.widths);
    EXPECT_EQ(incremental.attrs, fresh.attrs);
    EXPECT_EQ(incremental.order, fresh.order);
    EXPECT_EQ(incremental.lines, fresh.lines);
    EXPECT_EQ(incremental.wraps, fresh.wraps);
    EXPECT_TRUE(incremental == fresh);
  }
  // Measured in pieces, the paragraph still breaks after spaces only (inside the long word where it
  // must), every line within the box.
  box->SetText(text.c_str());
  Settle();
  int32_t wrapped = 0;
  for (const EditLine& line : box->GetLines()) {
    const int32_t end = line.first + line.count;
    if (line.first < paragraph || end >= tail || line.count == 0) continue;
    ++wrapped;
    EXPECT_LE(line.width, box->GetViewWidth());
    if (text16[static_cast<size_t>(end)] != u'x') {
      EXPECT_EQ(text16[static_cast<size_t>(end - 1)], u' ') << "line at " << line.first;
    }
  }
  EXPECT_GT(wrapped, 5);
}

TEST_F(TextBoxTest, UndoAndResizeAfterAnEditKeepTheLayoutWhole) {
  ShowBox(R"(MultiLine="True" VAutoScroll="True")");
  const std::wstring text = LongBoxText();
  box->SetText(text.c_str());
  PressBox(20, 10);
  Settle();
  const BoxLayout before = CaptureLayout(box);
  const int32_t caret = box->GetCaretIndex();
  Type(L"abc");
  Key('Z', true);  // one undo step takes the typing back
  EXPECT_EQ(box->GetDisplayText(), std::u16string(text.begin(), text.end()));
  box->SetSel(caret, caret);
  Key(plat::VK_SHIFT);
  EXPECT_TRUE(CaptureLayout(box) == before);
  // A narrower box breaks every paragraph again; the lines match a box that was always that narrow.
  Type(L"x");
  box->SetWidth(150);
  Settle();
  const BoxLayout narrow = CaptureLayout(box);
  EXPECT_GT(narrow.wraps.size(), before.wraps.size());
  const std::u16string now = box->GetDisplayText();
  const int32_t at = box->GetCaretIndex();
  box->SetText(std::wstring(now.begin(), now.end()).c_str());
  box->SetSel(at, at);
  Key(plat::VK_SHIFT);
  EXPECT_TRUE(CaptureLayout(box) == narrow);
}

// The picture a text box shows after a run of edits, scrolls and caret moves, each drawn over the
// last picture, is the one it shows when drawn afresh.
TEST_F(TextBoxTest, AKeyPictureDrawnOverTheLastOneMatchesOneDrawnAfresh) {
  ShowBox(R"(MultiLine="True" VAutoScroll="True")");
  auto* face = Named<EditPresenter>("face");
  ASSERT_NE(face, nullptr);
  box->SetText(LongBoxText().c_str());
  PressBox(20, 10);
  Settle();
  const auto pixels = [face] {
    const PackedBitmapHeader* p = face->GetPicture();
    if (!p) return std::vector<uint8_t>();
    const uint8_t* rows = BitmapRows(const_cast<PackedBitmapHeader*>(p));
    return std::vector<uint8_t>(rows, rows + static_cast<size_t>(p->width) * p->height * 4);
  };
  const auto expectAsDrawnAfresh = [&](const char* step) {
    SCOPED_TRACE(step);
    const std::vector<uint8_t> drawn = pixels();
    const int32_t scroll = box->GetScroll(1);
    ASSERT_FALSE(drawn.empty());
    // Another width makes the box draw everything again; back at its width it does so once more.
    box->SetWidth(200);
    Settle();
    box->SetWidth(220);
    Settle();
    ASSERT_EQ(box->GetScroll(1), scroll);
    EXPECT_TRUE(pixels() == drawn);
  };
  const int32_t p4 = static_cast<int32_t>(box->GetDisplayText().find(u"para 4"));
  box->SetSel(p4 + 3, p4 + 3);
  Key(plat::VK_SHIFT);
  Type(L"k");
  expectAsDrawnAfresh("a letter typed");
  Type(L"mn\r");
  Key(plat::VK_BACK);
  Key(plat::VK_BACK);
  expectAsDrawnAfresh("a line split and joined again");
  Key(plat::VK_RIGHT, false, true);
  Key(plat::VK_RIGHT, false, true);
  Key(plat::VK_DOWN, false, true);
  expectAsDrawnAfresh("a selection over two lines");
  box->SetScrollOffset(1, box->GetScroll(1) + box->GetLineHeight() / 2);
  Settle();
  Key(plat::VK_LEFT);
  EXPECT_EQ(box->GetCaretVisible(), 1);
  expectAsDrawnAfresh("scrolled half a line, the caret moved");
  Edit2::BlinkTick();
  Settle();
  EXPECT_EQ(box->GetCaretVisible(), 0);
  expectAsDrawnAfresh("the caret blinked off");
  Edit2::BlinkTick();
  Settle();
  Key(plat::VK_RIGHT);
  expectAsDrawnAfresh("the caret blinked on and moved");
  Key(plat::VK_END, true);
  Type(L"zz");
  expectAsDrawnAfresh("typing at the end scrolls there");
}

TEST_F(TextBoxTest, NumberFilterLimitsTypingAndPastingAndMaxLengthCuts) {
  ShowBox(R"(Number="True" InputCtrl="5")");
  PressBox(20, 10);
  Type(L"1a2");
  EXPECT_EQ(TextOf(box), L"12");
  plat::GetWindowSystem().SetClipboardText(L"x3y456789");
  Key('V', true);
  EXPECT_EQ(TextOf(box), L"12345");  // the digits only, cut to the five the box holds
  Type(L"6");
  EXPECT_EQ(TextOf(box), L"12345");
  EXPECT_EQ(box->SetMaxLength(3), 3u);
  EXPECT_EQ(TextOf(box), L"123");
  EXPECT_EQ(box->SetMaxLength(0x80000000u), 3u);
  EXPECT_EQ(box->GetMaxLength(), 3u);
}

TEST_F(TextBoxTest, CopyAndPasteGoThroughTheClipboardWithLineEnds) {
  ShowBox(R"(MultiLine="True")", R"(MultiLine="False")");
  box->SetText(L"one\ntwo");
  PressBox(20, 10);
  Key('A', true);
  Key('C', true);
  EXPECT_EQ(plat::GetWindowSystem().GetClipboardText(), L"one\r\ntwo");
  Key(plat::VK_END, true);
  Key('V', true);
  EXPECT_EQ(TextOf(box), L"one\ntwoone\ntwo");
  // A single-line box takes the first line only.
  auto* other = Named<Edit2>("other");
  Press(30, 110);
  Settle();
  ASSERT_EQ(other->IsFocusedBox(), 1);
  Key('V', true);
  EXPECT_EQ(TextOf(other), L"one");
  // Cut removes the selection and puts it on the clipboard.
  Key(plat::VK_HOME, false, true);
  Key('X', true);
  EXPECT_EQ(TextOf(other), L"");
  EXPECT_EQ(plat::GetWindowSystem().GetClipboardText(), L"one");
}

TEST_F(TextBoxTest, PasswordBoxShowsStarsAndCopiesThem) {
  ShowBox(R"(Password="True" MultiLine="True")");
  EXPECT_EQ(box->GetFlags() & kEditMultiLine, 0u);  // a password box stays single-line
  PressBox(20, 10);
  Type(L"pw1");
  EXPECT_EQ(TextOf(box), L"pw1");
  EXPECT_EQ(box->GetDisplayText(), u"***");
  Key('A', true);
  Key('C', true);
  EXPECT_EQ(plat::GetWindowSystem().GetClipboardText(), L"***");
  Key(plat::VK_RIGHT);
  Key(plat::VK_BACK);
  EXPECT_EQ(TextOf(box), L"pw");
  EXPECT_EQ(box->GetDisplayText(), u"**");
}

// A one-line box holds its line in the middle of its height (the caret, the drawn text and the hit test
// with it); a multi-line box, and one too low for its line, keep the line under the top margin.
TEST_F(TextBoxTest, AOneLineBoxCentresItsLineVertically) {
  ShowBox("");
  auto* other = Named<Edit2>("other");
  auto* face = Named<EditPresenter>("face");
  ASSERT_TRUE(other && face);
  for (Edit2* e : {box, other}) {
    const int32_t lh = e->GetLineHeight(), room = static_cast<int32_t>(e->GetActualHeight()) - 4;
    ASSERT_GT(lh, 0);
    ASSERT_LT(lh, room);
    EXPECT_EQ(e->GetTextOriginY(), 2 + (room - lh) / 2);  // 2: the presenter's top margin
    EXPECT_GE(e->GetViewHeight(), lh);
  }
  // The drawn text: the rows with text coverage lie round the middle of the box.
  box->SetText(L"Hg");
  Settle();
  const PackedBitmapHeader* picture = face->GetPicture();
  ASSERT_NE(picture, nullptr);
  const int32_t width = picture->width, height = picture->height;
  const uint8_t* rows = BitmapRows(const_cast<PackedBitmapHeader*>(picture));
  int32_t first = -1, last = -1;
  for (int32_t y = 0; y < height; ++y) {  // bottom row first
    const uint8_t* row = rows + static_cast<size_t>(height - 1 - y) * width * 4;
    for (int32_t x = 0; x < width; ++x)
      if (row[4 * x] < 128) {  // dark text on the white ground
        if (first < 0) first = y;
        last = y;
        break;
      }
  }
  ASSERT_GE(first, 0);
  EXPECT_LE(std::abs((first + last) / 2 - height / 2), 4) << first << ".." << last << " of " << height;

  ShowBox(R"(MultiLine="True")");
  EXPECT_EQ(box->GetTextOriginY(), 2);
  ShowBox("");
  box->SetHeight(14);  // lower than its line
  Settle();
  EXPECT_EQ(box->GetTextOriginY(), 2);
}

TEST_F(TextBoxTest, InjectedCompositionPlacesTheImeAtTheCaretAndCommitsItsCharacters) {
  ShowBox("");
  PressBox(20, 10);
  Type(L"ab");
  screen.Compose(L"ni");
  screen.PumpEvents();
  const auto& place = screen.GetTextInputPlace();
  EXPECT_EQ(place.window, window->GetHwnd());
  EXPECT_EQ(place.area, (plat::PixelBox{10, 10, 230, 70}));
  EXPECT_EQ(place.x, 10 + 2 + box->GetCaretX());
  EXPECT_EQ(place.y, 10 + box->GetTextOriginY());
  screen.Commit(L"\u4f60\u597d\U0001F600");
  screen.PumpEvents();
  Settle();
  EXPECT_EQ(TextOf(box), L"ab\u4f60\u597d\U0001F600");
  EXPECT_EQ(box->GetDisplayText().size(), 6u);  // the emoji counts two UTF-16 units
  EXPECT_EQ(box->GetCaretIndex(), 6);
  EXPECT_EQ(box->GetAnalysis().widths[5], 0);
}

TEST_F(TextBoxTest, DragSelectsAroundTheAnchorAndDoubleClickSelectsAWord) {
  ShowBox("");
  box->SetText(L"hello world");
  Settle();
  Press(10 + 4, 20);  // before "h"
  Settle();
  EXPECT_EQ(box->GetCaretIndex(), 0);
  MoveTo(10 + 40, 20);
  Settle();
  int32_t end = -1;
  EXPECT_EQ(Selection(&end), 0);
  EXPECT_GT(end, 2);
  const int32_t dragged = end;
  Release();
  Settle();
  EXPECT_EQ(end, dragged);
  // The double click: a second press within the double-click time on the same place.
  int32_t w = 0;
  for (int i = 0; i < 7; ++i) w += box->GetAnalysis().widths[static_cast<size_t>(i)];
  const double x = 2 + w + 3;  // inside the "o" of "world"
  PressBox(x, 10);
  Release();
  PressBox(x, 10);
  Release();
  Settle();
  EXPECT_EQ(Selection(&end), 6);
  EXPECT_EQ(end, 11);
  // Shift+Left moves the selection's moving end.
  Key(plat::VK_LEFT, false, true);
  EXPECT_EQ(Selection(&end), 6);
  EXPECT_EQ(end, 10);
}

TEST_F(TextBoxTest, CaretOfRightToLeftTextInHebrewAndArabic) {
  for (const wchar_t* text : {L"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd",
                              L"\u0645\u0631\u062d\u0628\u0627 \u0628\u0643"}) {
    ShowBox(R"(ReadFromRToL="True")");
    box->SetText(text);
    Settle();
    const int32_t view = box->GetViewWidth(), width = box->GetLines()[0].width;
    ASSERT_GT(width, 20);
    EXPECT_NEAR(box->GetCaretX(), view - width, 1);  // SetText leaves the caret at the logical end
    PressBox(20, 10);
    Key(plat::VK_END, true);
    // The logical end stands at the left end of the right-aligned text, the start at the right edge.
    EXPECT_NEAR(box->GetCaretX(), view - width, 1);
    Key(plat::VK_HOME, true);
    EXPECT_EQ(box->GetCaretIndex(), 0);
    EXPECT_EQ(box->GetCaretX(), view);
    // Left moves on in reading order, which is toward the left.
    Key(plat::VK_LEFT);
    EXPECT_EQ(box->GetCaretIndex(), 1);
    EXPECT_LT(box->GetCaretX(), view - 3);
    const int32_t one = box->GetCaretX();
    Key(plat::VK_LEFT);
    EXPECT_LT(box->GetCaretX(), one);
    Key(plat::VK_RIGHT);
    EXPECT_EQ(box->GetCaretX(), one);
    // A press near the right edge puts the caret at the start; near the left end at the end.
    PressBox(2 + view - 1, 10);
    EXPECT_EQ(box->GetCaretIndex(), 0);
    PressBox(2 + view - width - 5, 10);
    EXPECT_EQ(box->GetCaretIndex(), static_cast<int32_t>(std::wcslen(text)));
    root = nullptr;
    ResetDoubleClickState();
    Settle();
  }
}

TEST_F(TextBoxTest, MixedTextKeepsVisualOrderForTheCaretWalk) {
  ShowBox("");
  box->SetText(L"ab \u05d0\u05d1\u05d2");
  Settle();
  const EditAnalysis& a = box->GetAnalysis();
  ASSERT_EQ(a.count, 6);
  // The Hebrew run shows right to left: its first letter is the rightmost.
  EXPECT_EQ(a.order[0], 0);
  EXPECT_EQ(a.order[3], 5);
  EXPECT_EQ(a.order[5], 3);
  // The caret before the Hebrew letter bet stands right of the letter gimel.
  box->SetSel(4, 4);
  PressBox(0, 0);  // focus; the press moves the caret to 0
  Key(plat::VK_RIGHT);
  Key(plat::VK_RIGHT);
  Key(plat::VK_RIGHT);
  Key(plat::VK_RIGHT);
  EXPECT_EQ(box->GetCaretIndex(), 4);
  EXPECT_EQ(box->GetCaretX(), a.widths[0] + a.widths[1] + a.widths[2] + a.widths[5]);
}

TEST_F(TextBoxTest, LongTextWrapsAndScrollsWithTheBarAndTheWheel) {
  ShowBox(R"(MultiLine="True" VAutoScroll="True")");
  auto* bar = Named<ScrollBar>("vbar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetVisible(), 0);  // nothing to scroll yet
  box->SetText(
      L"Every face in the folder is softened brightened and reshaped by the chosen style "
      L"while the originals stay untouched on the disk");
  Settle();
  const auto& lines = box->GetLines();
  ASSERT_GE(lines.size(), 4u);
  const int32_t wraps = box->GetWrapPositions(nullptr, 0);
  EXPECT_EQ(wraps, static_cast<int32_t>(lines.size()) - 1);
  std::vector<int32_t> positions(static_cast<size_t>(wraps));
  ASSERT_EQ(box->GetWrapPositions(positions.data(), wraps), wraps);
  for (size_t i = 0; i < positions.size(); ++i) {
    EXPECT_EQ(positions[i], lines[i + 1].first);
    EXPECT_EQ(box->GetDisplayText()[static_cast<size_t>(positions[i]) - 1], u' ');  // broken after a space
    EXPECT_LE(lines[i].width, box->GetViewWidth());
  }
  const int32_t lh = box->GetLineHeight();
  const int32_t max = static_cast<int32_t>(lines.size()) * lh + 4 - 60;
  EXPECT_EQ(box->GetMaxScroll(1), max);
  EXPECT_EQ(bar->GetVisible(), 1);
  EXPECT_EQ(bar->GetMaximum(), max);
  EXPECT_EQ(bar->GetSmallChange(), lh);
  // SetText left the caret at the end without scrolling; typing brings the caret into view.
  PressBox(20, 10);
  Key(plat::VK_END, true);
  EXPECT_EQ(box->GetScroll(1), box->GetCaretY() + lh - box->GetViewHeight());
  EXPECT_EQ(bar->GetValue(), box->GetScroll(1));
  // The wheel: 3 lines toward the start for any positive delta, clamped.
  screen.Wheel(1);
  screen.PumpEvents();
  Settle();
  EXPECT_EQ(box->GetScroll(1), std::max(0, max - 3 * lh));
  // The bar's scrolling sets the offset (as a thumb drag reports it).
  bar->SetValue(lh);
  auto dragged = Make<ScrollEventArgs>(kEventScroll, bar, 4, bar->GetValue());
  bar->RaiseRoutedEvent(dragged.Get());
  Settle();
  EXPECT_EQ(box->GetScroll(1), lh);
}

TEST_F(TextBoxTest, HintShowsSelectedInTheTipsColoursWhileEmptyAndUnfocused) {
  ShowBox(R"(TipString="Search faces")");
  auto* face = Named<EditPresenter>("face");
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(box->IsHintShown(), 1);
  EXPECT_EQ(box->GetDisplayText(), u"Search faces");
  EXPECT_EQ(box->GetText(nullptr, 0), 0);
  EXPECT_EQ(face->colours.selectFore, 0xFF808080u);  // exchanged with TipsSelectFore
  EXPECT_EQ(box->SetSel(0, 1), 0);
  PressBox(20, 10);
  EXPECT_EQ(box->IsHintShown(), 0);
  EXPECT_EQ(box->GetDisplayText(), u"");
  EXPECT_EQ(face->colours.selectFore, 0xFFFFFFFFu);
  EXPECT_EQ(Edit2::GetBlinkListSize(), 1u);
  EXPECT_EQ(Edit2::IsBlinkTimerRunning(), 1);
  // Focus elsewhere: the hint returns and the timer stops with the last focused box.
  Press(30, 110);
  Settle();
  EXPECT_EQ(box->IsHintShown(), 1);
  EXPECT_EQ(Edit2::GetBlinkListSize(), 1u);
  root = nullptr;
  Settle();
}

TEST_F(TextBoxTest, TextAndSelectionInterfaceKeepsItsBounds) {
  ShowBox("");
  box->SetText(L"fives");
  PressBox(20, 10);
  int32_t end = -1;
  EXPECT_EQ(box->SetSel(3, -1), 1);
  EXPECT_EQ(Selection(&end), 3);
  EXPECT_EQ(end, 5);
  EXPECT_EQ(box->SetSel(4, 2), 0);
  EXPECT_EQ(box->SetSel(0, 6), 0);
  EXPECT_EQ(Selection(&end), 3);
  wchar_t small[4] = {L'?', L'?', L'?', L'?'};
  EXPECT_EQ(box->GetText(small, 4), 3);
  EXPECT_EQ(std::wstring(small), L"fiv");
  EXPECT_EQ(box->GetText(nullptr, 0), 5);
  EXPECT_EQ(box->GetText(small, 0), 0);
  // Two boxes focused one after the other share the one blink timer; it stops with the last focus.
  Press(30, 110);
  Settle();
  EXPECT_EQ(Edit2::GetBlinkListSize(), 1u);
  EXPECT_EQ(Edit2::IsBlinkTimerRunning(), 1);
  GetApplication()->SetFocusedElement(nullptr);
  Settle();
  EXPECT_EQ(Edit2::GetBlinkListSize(), 0u);
  EXPECT_EQ(Edit2::IsBlinkTimerRunning(), 0);
  // A single-line box shows only the first line of a text.
  box->SetText(L"two\nwords");
  EXPECT_EQ(TextOf(box), L"two");
}

TEST_F(TextBoxTest, AFullSingleLineRefusesCharactersUnlessItScrollsAlong) {
  ShowBox("", R"(HAutoScroll="True")");
  PressBox(20, 10);
  const std::wstring many(60, L'm');
  Type(many);
  const size_t kept = box->GetDisplayText().size();
  EXPECT_LT(kept, many.size());
  EXPECT_LE(box->GetLines()[0].width, box->GetViewWidth());
  Type(L"m");
  EXPECT_EQ(box->GetDisplayText().size(), kept);
  EXPECT_EQ(box->GetScroll(0), 0);
  // With HAutoScroll the line grows and the view follows: the caret ends exactly at the right edge;
  // going home scrolls back to the start.
  auto* other = Named<Edit2>("other");
  Press(30, 110);
  Settle();
  Type(many);
  EXPECT_EQ(other->GetDisplayText().size(), many.size());
  EXPECT_GT(other->GetScroll(0), 0);
  EXPECT_EQ(other->GetCaretX() - other->GetScroll(0), other->GetViewWidth());
  Key(plat::VK_HOME);
  EXPECT_EQ(other->GetCaretIndex(), 0);
  EXPECT_EQ(other->GetScroll(0), 0);
}

// The context menu: a data template's menu named "Mnu_Sort", shown on a right-button release over the
// box with its items enabled by what the box and the clipboard hold; a chosen item replays its key with
// Ctrl forced, and the box keeps its focus state while the menu is open.
TEST_F(TextBoxTest, ContextMenuEnablesItsItemsAndReplaysTheChosenOneWithCtrl) {
  ShowBox(R"(RightButtonMenu="boxMenu" TipString="Name")");
  auto menu = Make<QulMenu>();
  menu->SetName("Mnu_Sort");
  const char* names[] = {"RigthBtn_PASTE", "RigthBtn_COPY", "RigthBtn_CUT", "RigthBtn_SELALL",
                         "RigthBtn_DEL"};
  for (const char* name : names) {
    auto item = Make<QulMenuItem>();
    item->SetName(name);
    menu->InsertItem(item.Get(), -1);
  }
  auto tmpl = Make<DataTemplate>();
  tmpl->SetContent(menu.Get());
  Ref<Resources> resources = Adopt(box->GetOrCreateResources());
  resources->Add("boxMenu", tmpl.Get());
  auto item = [&](const char* name) {
    Element* found = nullptr;
    menu->FindItemByName(name, &found);
    Ref<Element> held = Adopt(found);
    return held.Get();
  };
  auto rightClick = [&](double x, double y) {
    MoveTo(x, y);
    screen.PressButton(1);
    screen.ReleaseButton(1);
    screen.PumpEvents();
    Settle();
  };
  box->SetText(L"hello world");
  PressBox(20, 10);
  box->SetSel(0, 5);
  plat::GetWindowSystem().SetClipboardText(L"");
  rightClick(40, 20);
  ASSERT_EQ(box->IsContextMenuOpen(), 1);
  EXPECT_EQ(app->GetOpenPopupCount(), 1u);
  const struct {
    const char* name;
    int32_t enabled;
  } enabled[] = {{"RigthBtn_PASTE", 0},
                 {"RigthBtn_COPY", 1},
                 {"RigthBtn_CUT", 1},
                 {"RigthBtn_SELALL", 1},
                 {"RigthBtn_DEL", 1}};
  for (const auto& c : enabled) EXPECT_EQ(item(c.name)->GetEnable(), c.enabled) << c.name;
  // The menu has the keyboard now; the box stays focused and shows no hint while it is open.
  EXPECT_EQ(box->IsFocusedBox(), 1);
  // Choosing Cut (as the menu does: the chain closes, then the item raises its command).
  Ref<Element> cut(item("RigthBtn_CUT"));
  menu->CloseMenuChain();
  auto command = Make<EventArgs>(kEventMenuCommand, cut.Get());
  cut->RaiseEvent(command.Get());
  Settle();
  EXPECT_EQ(TextOf(box), L" world");
  EXPECT_EQ(plat::GetWindowSystem().GetClipboardText(), L"hello");
  EXPECT_EQ(box->IsContextMenuOpen(), 0);
  EXPECT_EQ(app->GetOpenPopupCount(), 0u);
  EXPECT_EQ(app->GetFocusedElement(), box);
  // Now the clipboard holds text and nothing is selected: paste and select-all only.
  rightClick(40, 20);
  ASSERT_EQ(box->IsContextMenuOpen(), 1);
  const int32_t second[] = {1, 0, 0, 1, 0};
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(item(names[i])->GetEnable(), second[i]) << names[i];
  Ref<Element> all(item("RigthBtn_SELALL"));
  menu->CloseMenuChain();
  auto selectAll = Make<EventArgs>(kEventMenuCommand, all.Get());
  all->RaiseEvent(selectAll.Get());
  int32_t end = -1;
  EXPECT_EQ(Selection(&end), 0);
  EXPECT_EQ(end, 6);
  // A disabled item lost the box's handler: its command changes nothing.
  Ref<Element> paste(item("RigthBtn_DEL"));
  auto del = Make<EventArgs>(kEventMenuCommand, paste.Get());
  paste->RaiseEvent(del.Get());
  EXPECT_EQ(TextOf(box), L" world");
}

// The same menu written in markup: a data template of the root's resources.
TEST_F(TextBoxTest, ContextMenuFromAMarkupTemplate) {
  Show(R"(<ContentPresenter.Resources>
            <DataTemplate Key="boxMenu">
              <Menu id="Mnu_Sort" LayoutMethod="Vertical" TemplateItemHeight="22">
                <MenuItem id="RigthBtn_COPY" Header="Copy"/>
                <MenuItem id="RigthBtn_SELALL" Header="Select all"/>
              </Menu>
            </DataTemplate>
          </ContentPresenter.Resources>
          <Edit2 id="box" Width="220" Height="30" HorizontalAlignment="Head" VerticalAlignment="Head"
                 Margin="10,10,0,0" FontFamily="Arial" FontSize="16" RightButtonMenu="boxMenu">
            <EditPresenter TextFore="#FF000000" TextBack="#FFFFFFFF"/>
          </Edit2>)");
  box = Named<Edit2>("box");
  ASSERT_NE(box, nullptr);
  box->SetText(L"portrait");
  Settle();
  MoveTo(40, 20);
  screen.PressButton(1);
  screen.ReleaseButton(1);
  screen.PumpEvents();
  Settle();
  ASSERT_EQ(box->IsContextMenuOpen(), 1);
  EXPECT_EQ(app->GetOpenPopupCount(), 1u);
  Ref<Object> value = Adopt(box->FindResourceObject("boxMenu"));
  auto* tmpl = dynamic_cast<DataTemplate*>(value.Get());
  ASSERT_NE(tmpl, nullptr);
  Ref<DependencyObject> content = Adopt(tmpl->GetContent());
  auto* menu = dynamic_cast<QulMenu*>(content.Get());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetItemCount(), 2);
  Element* found = nullptr;
  ASSERT_TRUE(menu->FindItemByName("RigthBtn_SELALL", &found));
  Ref<Element> all = Adopt(found);
  EXPECT_EQ(all->GetEnable(), 1);
  menu->CloseMenuChain();
  auto command = Make<EventArgs>(kEventMenuCommand, all.Get());
  all->RaiseEvent(command.Get());
  int32_t end = -1;
  EXPECT_EQ(Selection(&end), 0);
  EXPECT_EQ(end, 8);
}

// Without a menu under its key the release is left alone.
TEST_F(TextBoxTest, ContextMenuKeyWithoutATemplateShowsNothing) {
  ShowBox(R"(RightButtonMenu="missing")");
  MoveTo(40, 20);
  screen.PressButton(1);
  screen.ReleaseButton(1);
  screen.PumpEvents();
  Settle();
  EXPECT_EQ(box->IsContextMenuOpen(), 0);
  EXPECT_EQ(app->GetOpenPopupCount(), 0u);
}

// A window losing the keyboard takes the focus from its own text box only: the word of the owner's
// loss can come after its dialog's box was clicked, and the box goes on taking the keys.
TEST_F(TextBoxTest, AnotherWindowLosingTheKeyboardLeavesTheBoxFocused) {
  ShowBox("");
  Window* other = NewWindow(200, 100, 600, 100);
  ASSERT_NE(other, nullptr);
  PressBox(20, 10);
  ASSERT_EQ(app->GetFocusedElement(), box);
  other->GetHwnd()->Send(plat::WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(app->GetFocusedElement(), box);
  Type(L"85");
  EXPECT_EQ(TextOf(box), L"85");
  window->GetHwnd()->Send(plat::WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(app->GetFocusedElement(), nullptr);
}

TEST(EditPresenterTest, KeyPixelsTurnIntoTheColourSlots) {
  struct Case {
    uint8_t b, r;
    uint32_t expect;  // premultiplied 0xAARRGGBB
  } cases[] = {
      {0, 0, 0xFFFFFFFFu},      // the ground: TextBack
      {0, 255, 0xFF000000u},    // full text coverage: TextFore
      {0, 128, 0xFF7F7F7Fu},    // 255 + (0 - 255) x 128 / 255, truncated
      {255, 255, 0x80000080u},  // magenta: SelectBack, premultiplied (alpha 128 makes 255 128)
      {255, 0, 0xFF00FF00u},    // blue: SelectFore
  };
  EditColours colours;
  colours.textFore = 0xFF000000u;
  colours.textBack = 0xFFFFFFFFu;
  colours.selectFore = 0xFF00FF00u;
  colours.selectBack = 0x800000FFu;
  for (const Case& c : cases) {
    const uint8_t key[4] = {c.b, 0, c.r, 255};
    PackedBitmap out = ColorizeKeyPixels(colours, key, 1, 1, 4);
    ASSERT_TRUE(out);
    const uint8_t* p = BitmapRows(out.get());
    const uint32_t got = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    EXPECT_EQ(got, c.expect) << int(c.b) << "," << int(c.r);
  }
  EditColours none;
  const uint8_t key[4] = {0, 0, 200, 255};
  PackedBitmap out = ColorizeKeyPixels(none, key, 1, 1, 4);
  EXPECT_EQ(BitmapRows(out.get())[3], 0);  // no colours: transparent
  EXPECT_FALSE(ColorizeKeyPixels(none, nullptr, 1, 1, 4));
}

}  // namespace
}  // namespace uiwin

namespace uiwin {
namespace {

// Tool tips on the software device of a headless window: shown after the owner's delay, drawn in their
// own popup window below the cursor, hidden after 5 s or by a press on the owner.
class ToolTipTest : public OnSoftwareDevice<ControlsTest> {
 protected:
  void Hover(double x, double y) {
    MoveTo(x, y);
    Settle();
  }
  static constexpr const char* kButton =
      "<Button id=\"save\" Content=\"Save\" Tips=\"Save the retouched photo\" TipsDelay=\"400\" "
      "FontFamily=\"Arial\" FontSize=\"14\" Width=\"80\" Height=\"28\" HorizontalAlignment=\"Head\" "
      "VerticalAlignment=\"Head\" Margin=\"20,20,0,0\"/>";
};

TEST_F(ToolTipTest, ShownAfterItsDelayBelowTheCursorAndHiddenAfterFiveSeconds) {
  Show(kButton);
  auto* save = Named<Button>("save");
  ASSERT_TRUE(save);
  Hover(40, 30);
  ToolTips* tip = save->GetToolTip();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(GetCurrentToolTips(), tip);
  EXPECT_EQ(tip->GetContentText(), L"Save the retouched photo");
  ASSERT_NE(tip->GetPopupWindow(), nullptr);  // pending: the window exists, the tip is not in it yet
  EXPECT_FALSE(tip->IsTipShown());
  clock.Advance(399);
  RunDueThreadTimers();
  EXPECT_FALSE(tip->IsTipShown());
  // Moving on the owner pops the tip again; the running delay is not restarted.
  Hover(44, 30);
  clock.Advance(1);
  RunDueThreadTimers();
  ASSERT_TRUE(tip->IsTipShown());
  Window* popup = tip->GetPopupWindow();
  ASSERT_NE(popup, nullptr);
  DrawFrames(app);
  // One default content in the controls' look: the text in the UI face at 13 on the panel ground
  // inside a line.
  ASSERT_EQ(tip->GetChildCount(), 1);
  Element* text = tip->GetDefaultText();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetFontSize(), kLookFontSize);
  EXPECT_EQ(text->GetForeground(), kLookText);
  EXPECT_EQ(text->GetParentElement()->GetBkColor(), kLookPanel);
  EXPECT_EQ(tip->GetChildAt(0)->GetBkColor(), kLookLine);
  // At the cursor's x (screen 144, 130) and clear of both the pointer's arrow (down to 150) and the
  // button (screen 120..148): 4 under the button's lower edge; sized to the text.
  EXPECT_EQ(tip->GetPosition().x, 144);
  EXPECT_EQ(tip->GetPosition().y, 152);
  int32_t l = 0, t = 0, r = 0, b = 0;
  popup->GetClientRect(&l, &t, &r, &b);
  EXPECT_EQ(r - l, static_cast<int32_t>(tip->GetDesiredWidth()));
  EXPECT_EQ(b - t, static_cast<int32_t>(tip->GetDesiredHeight()));
  ASSERT_GT(r - l, 0);
  const std::vector<uint8_t> pixels = Capture(popup);
  const std::vector<uint8_t> golden = ReadGolden("tooltip.png", r - l, b - t, &pixels);
  ASSERT_EQ(golden.size(), pixels.size()) << "testdata/ui/tooltip.png";
  EXPECT_LE(MaxChannelDifference(pixels, golden), 1);

  clock.Advance(4999);
  RunDueThreadTimers();
  EXPECT_TRUE(tip->IsTipShown());
  clock.Advance(1);
  RunDueThreadTimers();
  EXPECT_FALSE(tip->IsTipShown());
  EXPECT_EQ(tip->GetPopupWindow(), nullptr);
  EXPECT_EQ(GetCurrentToolTips(), nullptr);
  EXPECT_EQ(GetToolTipShowTimer(), 0u);
  EXPECT_EQ(GetToolTipAutoHideTimer(), 0u);

  // Shown and hidden again: still a single default content.
  for (int i = 0; i < 3; ++i) {
    Hover(20, 150);
    Hover(40, 30);
    clock.Advance(400);
    RunDueThreadTimers();
    ASSERT_TRUE(tip->IsTipShown());
    EXPECT_EQ(tip->GetChildCount(), 1);
  }
  // Leaving the owner hides the tip.
  Hover(20, 150);
  EXPECT_FALSE(tip->IsTipShown());
}

TEST_F(ToolTipTest, PressingTheOwnerHidesItsTipAtOnce) {
  Show(kButton);
  auto* save = Named<Button>("save");
  ASSERT_TRUE(save);
  Hover(40, 30);
  clock.Advance(400);
  RunDueThreadTimers();
  ASSERT_TRUE(save->GetToolTip()->IsTipShown());
  Click(40, 30);
  EXPECT_FALSE(save->GetToolTip()->IsTipShown());
  EXPECT_EQ(GetToolTipAutoHideTimer(), 0u);
}

// Near the screen's edges: a tip that does not fit below its owner sits above it, 4 pixels clear of its
// top edge; one wider than the room right of the cursor meets the right edge.
TEST_F(ToolTipTest, PlacementKeepsTheTipOnTheScreen) {
  Window* corner = NewWindow(200, 100, 1180, 990);
  auto owner = Own<Element>();
  PlaceAt(owner.Get(), 0, 0, 100, 34);
  corner->SetContent(owner.Get(), 0);
  owner->SetTips(L"A long tip that does not fit");
  Settle();
  screen.MoveMouse(1230, 1000);
  screen.PumpEvents();
  Settle();
  ToolTips* tip = owner->GetToolTip();
  ASSERT_NE(tip, nullptr);
  ASSERT_TRUE(tip->IsTipShown());  // no delay
  DrawFrames(app);
  const double w = tip->GetDesiredWidth(), h = tip->GetDesiredHeight();
  ASSERT_GT(w, 50);
  EXPECT_DOUBLE_EQ(tip->GetPosition().x, 1280 - w);
  EXPECT_DOUBLE_EQ(tip->GetPosition().y, 990 - 4 - h);  // above the owner (screen 990..1024), not on it
  corner->SetContent(nullptr, 0);
}

// PopupAt shows the tip at once, stays below the cursor even where it does not fit (pinned) and ends
// with the auto-hide. A tip is measured in its screen-sized popup window, so at its widest it meets the
// screen's right edge from x 0.
TEST_F(ToolTipTest, PopupAtShowsAtOnceAndStaysPinned) {
  Show(kButton);
  auto* save = Named<Button>("save");
  ASSERT_TRUE(save);
  auto tip = Own<ToolTips>();
  tip->SetOwner(save);
  tip->SetContent(std::wstring(120, L'W').c_str());
  screen.MoveMouse(140, 1010);
  screen.PumpEvents();
  tip->PopupAt(10, 10);
  EXPECT_EQ(tip->GetPosition().x, 110);  // the owner window's (10, 10) on the screen
  ASSERT_TRUE(tip->IsTipShown());
  EXPECT_EQ(GetToolTipShowTimer(), 0u);
  EXPECT_NE(GetToolTipAutoHideTimer(), 0u);
  DrawFrames(app);
  ASSERT_GT(tip->GetDesiredWidth(), 1000);
  EXPECT_DOUBLE_EQ(tip->GetPosition().x, 1280 - tip->GetDesiredWidth());
  EXPECT_DOUBLE_EQ(tip->GetPosition().y, 1030);  // pinned: not moved above the cursor
  clock.Advance(5000);
  RunDueThreadTimers();
  EXPECT_FALSE(tip->IsTipShown());
  EXPECT_EQ(GetCurrentToolTips(), nullptr);
}

// Clearing an element whose tip is not the current one hides the current tip of another element.
TEST_F(ToolTipTest, ClearingAnotherOwnerHidesTheCurrentTip) {
  Show(std::string(kButton) +
       "<Button id=\"open\" Content=\"Open\" Tips=\"Open a photo\" Width=\"80\" Height=\"28\" "
       "HorizontalAlignment=\"Head\" VerticalAlignment=\"Head\" Margin=\"20,80,0,0\"/>");
  auto* save = Named<Button>("save");
  auto* open = Named<Button>("open");
  ASSERT_TRUE(save && open);
  Hover(40, 30);
  clock.Advance(400);
  RunDueThreadTimers();
  Hover(40, 90);
  Hover(40, 30);  // the save tip is current again and shown
  ToolTips* current = GetCurrentToolTips();
  ASSERT_EQ(current, save->GetToolTip());
  ASSERT_NE(open->GetToolTip(), nullptr);
  open->Clear();
  EXPECT_EQ(GetCurrentToolTips(), nullptr);
  EXPECT_FALSE(save->GetToolTip()->IsTipShown());
}

// ---- The controls' states ----

// Buttons, a button with its own hover look and a text box on the window ground, drawn by the software
// device: the ground each shows under the pointer and pressed, and the focus ring.
class ControlStateTest : public OnSoftwareDevice<ControlsTest> {
 protected:
  void SetUp() override {
    OnSoftwareDevice<ControlsTest>::SetUp();
    Show(R"(<Button id="plain" Content="Cancel" Focusable="true" BkColor="#FF3A3D44" Width="96" Height="28"
              HorizontalAlignment="Head" VerticalAlignment="Head" Margin="20,20,0,0"/>
      <Button id="accent" Content="Export" Focusable="true" BkColor="#FF4D8DFF" Width="96" Height="28"
              HorizontalAlignment="Head" VerticalAlignment="Head" Margin="140,20,0,0"/>
      <Button id="bar" BkColor="#FF2A2C31" Width="40" Height="28"
              HorizontalAlignment="Head" VerticalAlignment="Head" Margin="260,20,0,0"/>
      <Button id="off" Content="Off" BkColor="#FF3A3D44" Enable="false" Width="60" Height="28"
              HorizontalAlignment="Head" VerticalAlignment="Head" Margin="320,20,0,0"/>
      <Button id="own" Width="60" Height="28"
              HorizontalAlignment="Head" VerticalAlignment="Head" Margin="20,120,0,0">
        <Button.Template><ControlTemplate>
          <ControlTemplate.Triggers>
            <Trigger Property="IsMouseOver" Value="true"><Setter Property="BkColor" Value="#FF3A3D44"/></Trigger>
          </ControlTemplate.Triggers>
          <ContentPresenter/>
        </ControlTemplate></Button.Template>
      </Button>
      <Edit2 id="field" Width="200" Height="28" HorizontalAlignment="Head" VerticalAlignment="Head"
             Margin="20,70,0,0" FontFamily="Liberation Sans" FontSize="13">
        <EditPresenter TextFore="#FFE8E8EA" TextBack="#FF3A3D44"/>
      </Edit2>)");
    ASSERT_FALSE(IsKeyboardInUse());  // a new application has seen no key
  }
  uint32_t At(int32_t x, int32_t y) {
    DrawFrames(app);
    return PixelAt(Capture(window), 400, x, y);
  }
};

TEST_F(ControlStateTest, TheGroundFollowsThePointerOnEnterPressAndLeave) {
  struct Case {
    const char* name;
    int32_t x, y;  // a ground pixel inside the button, away from its text
    uint32_t ground, hover, pressed;
  } cases[] = {
      {"plain", 24, 24, kLookControl, kLookControlHover, kLookControlPressed},
      {"accent", 144, 24, kLookAccent, kLookAccentHover, StateGroundColour(kLookAccent, true, true)},
      {"bar", 264, 24, 0xFF2A2C31, StateGroundColour(0xFF2A2C31, true, false),
       StateGroundColour(0xFF2A2C31, true, true)},
      {"off", 324, 24, kLookControl, kLookControl, kLookControl},  // disabled: no state look
      {"own", 24, 124, 0, kLookControl, kLookControl},  // the markup's own look alone (clear ground)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* button = Named<Button>(c.name);
    ASSERT_NE(button, nullptr);
    MoveTo(390, 290);
    Settle();
    EXPECT_EQ(At(c.x, c.y), c.ground);
    MoveTo(c.x + 4, c.y + 4);
    Settle();
    EXPECT_EQ(At(c.x, c.y), c.hover);
    screen.PressButton(0);
    screen.PumpEvents();
    Settle();
    EXPECT_EQ(At(c.x, c.y), c.pressed);
    Release();
    MoveTo(390, 290);
    Settle();
    EXPECT_EQ(At(c.x, c.y), c.ground);
  }
  // Lighter under the pointer, darker pressed, whatever the ground; a clear ground stays clear.
  EXPECT_GT(StateGroundColour(0xFF8A3A3A, true, false) & 0xFF, 0x3Au);
  EXPECT_LT(StateGroundColour(0xFF8A3A3A, true, true) & 0xFF, 0x3Au);
  EXPECT_EQ(StateGroundColour(0x00000000, true, true), 0u);
  EXPECT_EQ(StateGroundColour(0x803A3D44, true, false), 0x80454952u);
}

// A push button shows the 2-unit accent ring, 1 unit off its edge, only while the keyboard is in use:
// not after a click, from the next key press on, and no more after the next click. A text box shows it
// whenever it has the focus.
TEST_F(ControlStateTest, TheFocusRingShowsForTheKeyboardOnly) {
  auto* plain = Named<Button>("plain");
  auto* accent = Named<Button>("accent");
  ASSERT_TRUE(plain && accent);
  const auto ring = [&](int32_t left, int32_t top) {  // a control's left edge at (left, top + 14)
    return std::tuple(At(left - 2, top + 14), At(left - 1, top + 14), At(left - 4, top + 14));
  };
  const uint32_t ground = At(4, 4);  // the window's
  Press(40, 30);
  Release();
  Settle();
  ASSERT_TRUE(plain->IsFocused());
  EXPECT_EQ(ring(20, 20), std::tuple(ground, ground, ground));
  // A modifier on its own (the start of a shortcut) is not the keyboard taking over.
  for (uint32_t modifier : {plat::VK_SHIFT, plat::VK_CONTROL}) {
    screen.KeyDown(modifier);
    screen.KeyUp(modifier);
    screen.PumpEvents();
    Settle();
    EXPECT_EQ(ring(20, 20), std::tuple(ground, ground, ground)) << modifier;
  }
  screen.KeyDown(plat::VK_TAB);
  screen.KeyUp(plat::VK_TAB);
  screen.PumpEvents();
  Settle();
  EXPECT_EQ(ring(20, 20), std::tuple(kLookAccent, ground, ground));
  // Focus moved from code while the keyboard is in use: the ring moves with it (on the accent ground
  // too, the gap keeps it apart).
  app->SetFocusedElement(accent);
  Settle();
  EXPECT_EQ(ring(20, 20), std::tuple(ground, ground, ground));
  EXPECT_EQ(ring(140, 20), std::tuple(kLookAccent, ground, ground));
  // A click on the text box: its ring shows at once, the button's does not come back.
  Press(60, 80);
  Release();
  Settle();
  auto* field = Named<Edit2>("field");
  ASSERT_TRUE(field && field->IsFocused());
  EXPECT_EQ(ring(20, 70), std::tuple(kLookAccent, ground, ground));
  EXPECT_EQ(ring(140, 20), std::tuple(ground, ground, ground));
  app->SetFocusedElement(nullptr);
  Settle();
  EXPECT_EQ(ring(20, 70), std::tuple(ground, ground, ground));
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
    <ComboBox.Resources>
      <DataTemplate Key="cbItem">
        <ContentPresenter>
          <ContentPresenter id="_roll" BkColor="#FF505A68" Visible="false"/>
          <ContentPresenter id="_push" BkColor="#FF3D6FB6" Visible="false"/>
          <TextBlock id="_itemText" FontFamily="Arial" FontSize="12" HorizontalAlignment="Head"/>
        </ContentPresenter>
      </DataTemplate>
    </ComboBox.Resources>
    <ComboBox.Template>
      <ControlTemplate>
        <ContentPresenter id="cb_root" BkColor="#FF44505E">
          <Button id="btn_Edit" Width="100" Height="24" HorizontalAlignment="Head" BkColor="#FF3D6FB6"/>
          %s
          <Button id="cb_BtnDown" Width="20" Height="24" HorizontalAlignment="Tail" BkColor="#FF8A96A6"/>
          <ContentPresenter id="cb_Panel" Visible="false">
            <ContentPresenter id="cb_ListPanel" BkColor="#FF2A2E35">
              <TemplateGrid id="cb_ComboGrid" TemplateKey="cbItem"><TGContentPresenter/></TemplateGrid>
            </ContentPresenter>
          </ContentPresenter>
        </ContentPresenter>
      </ControlTemplate>
    </ComboBox.Template>
  </ComboBox>)";

// The box's edit part, as a framework text box or as the native one.
const char* const kComboEdit2 = R"(<Edit2 id="cb_Edit" Width="100" Height="24" HorizontalAlignment="Head"
    FontFamily="Arial" FontSize="12"><EditPresenter TextFore="#FF000000" TextBack="#FFFFFFFF"/></Edit2>)";
const char* const kComboEdit = R"(<Edit id="cb_Edit" Width="100" Height="24" HorizontalAlignment="Head"/>)";

class ComboBoxTest : public ControlsTest {
 protected:
  void Open(int x, int y, const char* attributes = "", const char* editPart = kComboEdit2) {
    char text[4096];
    std::snprintf(text, sizeof text, kComboBox, x, y, attributes, editPart);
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
      case kEventComboSelectionChanged: {
        s_combo.push_back("Selection");
        Ref<Object> original = Adopt(a->GetOriginalSource());
        s_source = original.Get();
        break;
      }
      default:
        s_combo.push_back("Outside");
        if (s_keepOpen) a->SetHandled(1);
    }
  }
  static void RecordEdit(Object*, EventManager*, EventArgs* a) {
    const wchar_t* text = static_cast<ComboBoxEventArgs*>(a)->GetText();
    s_edits.push_back(
        std::wstring(a->GetEventId() == kEventComboEditCommitted ? L"committed:" : L"changed:") +
        (text ? text : L""));
  }
  static inline std::vector<std::string> s_combo;
  static inline std::vector<std::wstring> s_edits;
  static inline Object* s_source = nullptr;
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

// The list moved into the drop-down window still finds an item template kept in the screen's root
// dictionary, and the first opening shows the current item.
TEST_F(ComboBoxTest, DropDownFindsTheRootsItemTemplateAndOpensOnTheCurrentItem) {
  std::string text = kComboBox;
  const size_t from = text.find("<ComboBox.Resources>");
  const size_t to = text.find("</ComboBox.Resources>") + std::strlen("</ComboBox.Resources>");
  const std::string templates = text.substr(from, to - from);
  text.erase(from, to - from);
  char markup[4096];
  std::snprintf(markup, sizeof markup, text.c_str(), 20, 40, "", kComboEdit2);
  std::string rooted = templates;
  rooted.replace(rooted.find("ComboBox.Resources"), 18, "ContentPresenter.Resources");
  rooted.replace(rooted.rfind("ComboBox.Resources"), 18, "ContentPresenter.Resources");
  Show(rooted + markup);
  combo = Named<ComboBox>("combo");
  ASSERT_TRUE(combo);
  for (const wchar_t* t : {L"Natural", L"Soft", L"Glamour", L"Studio", L"Warm", L"Cool"}) combo->AddItem(t);
  combo->SetCurSel(5);
  Settle();
  combo->ShowDropDown(1);
  Settle();
  ASSERT_EQ(combo->IsDropDownOpen(), 1);
  TemplateGrid* grid = combo->GetListGrid();
  ASSERT_TRUE(grid);
  int32_t first = -1, last = -1;
  grid->GetVisibleRange(&first, &last);
  EXPECT_LE(first, 5);
  EXPECT_GE(last, 5);
  ASSERT_TRUE(grid->GetPresenter());
  Element* current = grid->GetPresenter()->GetItemElement(5);
  ASSERT_TRUE(current);
  Element* label = nullptr;
  ASSERT_TRUE(current->FindName("_itemText", &label) && label);
  label->Release();
  wchar_t shown[16] = {};
  static_cast<TextBlock*>(label)->GetText(shown, 16);
  EXPECT_STREQ(shown, L"Cool");
  combo->ShowDropDown(0);
}

// A window that loses the system's focus takes the keyboard focus from its text box, whose focused
// state goes with it; a combo box's text box keeps it while the box's list is open.
TEST_F(ComboBoxTest, LosingTheWindowFocusUnfocusesTheTextBoxUnlessItsListIsOpen) {
  Open(20, 40, R"(Editable="true")");
  auto* edit = Named<Edit2>("cb_Edit");
  ASSERT_TRUE(edit);
  auto killFocus = [&] { Window::FrameworkWindowProc(window->GetHwnd(), plat::WM_KILLFOCUS, 0, 0); };
  app->SetFocusedElement(edit);
  Settle();
  ASSERT_EQ(edit->IsFocused(), 1);
  combo->ShowDropDown(1);
  Settle();
  app->SetFocusedElement(edit);
  killFocus();
  EXPECT_EQ(app->GetFocusedElement(), edit);
  combo->ShowDropDown(0);
  Settle();
  app->SetFocusedElement(edit);
  killFocus();
  Settle();
  EXPECT_EQ(app->GetFocusedElement(), nullptr);
  EXPECT_EQ(edit->IsFocused(), 0);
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

// The list grid shows the box's items; keys move its focused item and Enter, Space or a click choose.
TEST_F(ComboBoxTest, ListRowsKeysAndClicksChooseItems) {
  struct Case {
    const char* name;
    std::vector<uint32_t> keys;
    int32_t selection;
    const wchar_t* text;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"down twice, escape", {40, 40, 27}, 0, L"Soft", {"Closed"}},
      {"down three times, enter", {40, 40, 40, 13}, 2, L"Glamour", {"Selection", "Closed"}},
      {"up stops at the first row", {40, 38, 38, 13}, 0, L"Natural", {"Closed"}},
      {"down past the last row", {40, 40, 40, 40, 40, 40, 40, 32}, 4, L"Warm", {"Selection", "Closed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(20, 40);
    combo->SetCurSel(0);
    combo->ShowDropDown(1);
    Settle();
    TemplateGrid* grid = combo->GetListGrid();
    ASSERT_TRUE(grid);
    EXPECT_EQ(app->GetFocusedElement(), grid);
    // The realised rows carry the items' texts; the selected row alone shows its mark.
    Ref<Element> row = Adopt(grid->GetItemPresenter(1));
    ASSERT_TRUE(row);
    Element* found = nullptr;
    ASSERT_TRUE(row->FindName("_itemText", &found) && found);
    Ref<Element> text = Adopt(found);
    wchar_t rowText[16] = {};
    static_cast<TextBlock*>(text.Get())->GetText(rowText, 16);
    EXPECT_STREQ(rowText, L"Soft");
    s_combo.clear();
    Object* lastSource = nullptr;
    for (uint32_t vk : c.keys) {
      auto key = Make<KeyEventArgs>(kEventKeyDown, grid, vk, 0);
      grid->RaiseRoutedEvent(key.Get());
      lastSource = grid;
    }
    EXPECT_EQ(combo->GetCurSel(), c.selection);
    EXPECT_STREQ(combo->PeekText(), c.text);
    EXPECT_EQ(s_combo, c.events);
    EXPECT_EQ(combo->IsDropDownOpen(), 0);
    EXPECT_EQ(s_source, c.events.size() > 1 ? lastSource : nullptr);
    s_source = nullptr;
  }
  // The row under the pointer is lit; arrow keys take over until the pointer moves again.
  combo->ShowDropDown(1);
  Settle();
  TemplateGrid* grid = combo->GetListGrid();
  ComboRect rect;
  combo->GetDropDownRect(&rect);
  auto rowPart = [&](int32_t index, const char* name) -> Element* {
    Ref<Element> row = Adopt(grid->GetItemPresenter(index));
    Element* part = nullptr;
    if (!row || !row->FindName(name, &part) || !part) return nullptr;
    part->Release();
    return part;
  };
  int32_t first = 0, last = 0;
  grid->GetVisibleRange(&first, &last);
  ASSERT_LE(first, 3);
  DRect cell;
  ASSERT_TRUE(grid->GetItemRect(3, &cell));
  const DPOINT local{30, (cell.top + cell.bottom) / 2};
  DPOINT at{0, 0};
  combo->GetLogic()->GetDropDownWindow()->ClientToScreen(&local, &at);
  screen.MoveMouse(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
  screen.PumpEvents();
  Settle();
  EXPECT_EQ(grid->GetFocusedItem(), 3);
  ASSERT_TRUE(rowPart(3, "_roll"));
  EXPECT_EQ(rowPart(3, "_roll")->GetVisible(), 1);
  EXPECT_EQ(rowPart(4, "_push")->GetVisible(), 1);  // "Warm" is chosen
  EXPECT_EQ(rowPart(3, "_push")->GetVisible(), 0);
  // A click on a row chooses it, even the row already chosen, and closes.
  for (int32_t pick : {2, 2}) {
    if (!combo->IsDropDownOpen()) combo->ShowDropDown(1);
    Settle();
    s_combo.clear();
    Ref<Element> row = Adopt(grid->GetItemPresenter(pick));
    ASSERT_TRUE(grid->GetItemRect(pick, &cell));
    const DPOINT onRow{30, (cell.top + cell.bottom) / 2};
    combo->GetLogic()->GetDropDownWindow()->ClientToScreen(&onRow, &at);
    clock.Advance(1000);  // apart from the last click: no double click
    screen.MoveMouse(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
    screen.PressButton(0);
    screen.ReleaseButton(0);
    screen.PumpEvents();
    Settle();
    EXPECT_EQ(combo->GetCurSel(), pick);
    EXPECT_STREQ(combo->PeekText(), L"Glamour");
    EXPECT_EQ(s_combo, std::vector<std::string>({"Selection", "Closed"}));
    // The event's source is where the grid raised its click: the list's presenter, around the row.
    auto* source = dynamic_cast<Element*>(s_source);
    EXPECT_TRUE(source && Element::IsAncestorOf(source, row.Get()));
  }
}

// The edit part: its text becomes the box's (cut to LimitEditLen), Enter commits, Escape puts the chosen
// item's text back; the tip text reaches a framework text box. Both kinds of edit part.
TEST_F(ComboBoxTest, EditPartTextLimitCommitAndTip) {
  for (const char* kind : {kComboEdit2, kComboEdit}) {
    SCOPED_TRACE(kind);
    Open(20, 40, R"(Editable="true" LimitEditLen="4")", kind);
    for (EventId id : {kEventComboEditTextChanged, kEventComboEditCommitted})
      root->AddHandler(id, root.Get(), &ComboBoxTest::RecordEdit);
    s_edits.clear();
    combo->SetTipText(L"Style name");
    Element* part = Named<Element>("cb_Edit");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->GetEnable(), 1);
    EXPECT_EQ(Named<Button>("btn_Edit")->GetVisible(), 0);
    auto* edit2 = dynamic_cast<Edit2*>(part);
    auto* native = dynamic_cast<Edit*>(part);
    ASSERT_TRUE(edit2 || native);
    if (edit2) {
      wchar_t tip[32] = {};
      edit2->GetTipString(tip, 32);
      EXPECT_STREQ(tip, L"Style name");
    }
    auto setEdit = [&](const wchar_t* t) {
      if (edit2)
        edit2->SetText(t);
      else
        native->SetText(t);
    };
    auto editText = [&] {
      wchar_t buffer[32] = {};
      if (edit2)
        edit2->GetText(buffer, 32);
      else
        native->GetText(buffer, 32);
      return std::wstring(buffer);
    };
    Click(40, 52);  // on the edit part: it takes the keyboard focus
    Release();
    Settle();
    if (edit2) {
      for (wchar_t ch : std::wstring(L"abcde")) screen.KeyDown(0, false, ch);
      screen.PumpEvents();
      Settle();
    } else {
      setEdit(L"abcde");  // the native control reports a changed text as typing does
    }
    EXPECT_EQ(editText(), L"abcd");
    EXPECT_STREQ(combo->PeekText(), L"abcd");
    ASSERT_FALSE(s_edits.empty());
    EXPECT_EQ(s_edits.back(), L"changed:abcd");
    // Each typed key is reported, the fifth with the text cut back to four.
    if (edit2) {
      EXPECT_EQ(s_edits, std::vector<std::wstring>({L"changed:a", L"changed:ab", L"changed:abc",
                                                    L"changed:abcd", L"changed:abcd"}));
    }
    app->SetFocusedElement(part);
    s_edits.clear();
    auto enter = Make<KeyEventArgs>(kEventKeyDown, part, 13, 0);
    part->RaiseRoutedEvent(enter.Get());
    EXPECT_EQ(s_edits, std::vector<std::wstring>({L"committed:abcd"}));
    // Escape with typed text gives the chosen item's text back to the box and raises nothing.
    combo->SetCurSel(1);
    setEdit(L"xy");
    s_edits.clear();
    auto escape = Make<KeyEventArgs>(kEventKeyDown, part, 27, 0);
    part->RaiseRoutedEvent(escape.Get());
    EXPECT_TRUE(s_edits.empty());
    EXPECT_STREQ(combo->PeekText(), L"Soft");
    // Enter in an empty edit part commits no text.
    setEdit(L"");
    app->SetFocusedElement(part);
    s_edits.clear();
    auto again = Make<KeyEventArgs>(kEventKeyDown, part, 13, 0);
    part->RaiseRoutedEvent(again.Get());
    EXPECT_EQ(s_edits, std::vector<std::wstring>({L"committed:"}));
    EXPECT_STREQ(combo->PeekText(), L"");
    combo->SetEditable(0);
    EXPECT_EQ(part->GetEnable(), 0);
  }
}

}  // namespace
}  // namespace uiwin
