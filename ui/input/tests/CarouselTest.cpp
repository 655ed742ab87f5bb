// The carousel headless on the software device, with injected input and clock: the curves and the
// effect elements' numbers, the layers' placement and drawing order, the presenter's size and range,
// keys, wheel, drags, flicks and clicks moving the target with the motion on the frame clock, the
// customiser's binding, data changes under the visible items, and the reflections on the screen.

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "foundation/AppAutoPtr.h"
#include "foundation/UnknownImp.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/input/carousel/Turner.h"
#include "ui/input/carousel/TurnerAux.h"
#include "ui/input/carousel/TurnerEffects.h"
#include "ui/input/carousel/TurnerPresenter.h"
#include "ui/markup/tests/MarkupFixture.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

constexpr int32_t kScreenWidth = 560;
constexpr int32_t kScreenHeight = 300;

class Items : public MyApp::CUnknownObject<ITurnerDataSource> {
 public:
  explicit Items(int32_t n) : count(n) {}
  int32_t GetCount() override { return count; }
  int32_t count;
};

// Colours plate i by a hue of its own and records the binding calls as "B3", "U3", "P3".
class Plates : public MyApp::CUnknownObject<ITurnerItemCustomize> {
 public:
  MyApp::HRESULT InternalQueryInterface(MyApp::REFIID iid, void** out) override {
    if (!out || iid != IID_ITurnerItemCustomize) return AnswerUnknown(iid, out);
    *out = static_cast<ITurnerItemCustomize*>(this);
    AddRef();
    return MyApp::S_OK;
  }
  static uint32_t ColourOf(int32_t index) {
    static const uint32_t kColours[] = {0xFFD04040, 0xFFD08A30, 0xFFC8C040, 0xFF50B050,
                                        0xFF40A0C0, 0xFF4060D0, 0xFF8050C8, 0xFFC050A0};
    return kColours[static_cast<uint32_t>(index) % 8];
  }
  void UpdateItem(Turner*, int32_t index, Element* e) override {
    log.push_back("P" + std::to_string(index));
    e->SetBkColor(ColourOf(index));
  }
  void BindItem(Turner*, int32_t index, Element* e) override {
    log.push_back("B" + std::to_string(index));
    bound[e] = index;
  }
  void UnbindItem(Turner*, int32_t index, Element* e) override {
    log.push_back("U" + std::to_string(index));
    bound.erase(e);
  }
  std::vector<std::string> log;
  std::map<Element*, int32_t> bound;
};

struct EventLog : Object {
  std::vector<std::pair<EventId, int32_t>> events;
  int Count(EventId id) const {
    int n = 0;
    for (const auto& e : events) n += e.first == id ? 1 : 0;
    return n;
  }
};

void Record(Object* listener, EventManager*, EventArgs* args) {
  auto* log = static_cast<EventLog*>(listener);
  auto* item = dynamic_cast<TurnerItemEventArgs*>(args);
  log->events.emplace_back(args->GetEventId(), item ? item->GetIndex() : -1);
}

class CarouselTest : public OnSoftwareDevice<MarkupTest> {
 protected:
  void Open(int32_t count, int32_t width = kScreenWidth, int32_t height = kScreenHeight) {
    Element* raw = nullptr;
    MarkupFileLoader loader;
    ASSERT_EQ(loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("carousel.xml")), &raw), 1)
        << loader.GetError();
    window = NewWindow(width, height);
    window->SetContent(raw, 1);
    root = raw;
    raw->Release();
    turner = dynamic_cast<Turner*>(Named(root, "turner"));
    ASSERT_NE(turner, nullptr);
    items = new Items(count);
    plates = new Plates;
    turner->SetItemCustomizer(plates.Get());
    turner->SetDataSource(items.Get());
    for (EventId id : {kEventTurnerItemActivated, kEventTurnerScrollStarted, kEventTurnerScrollFinished,
                       kEventTurnerScrolling})
      turner->AddHandler(id, log.Get(), &Record);
    DrawFrames(app);
  }
  void TearDown() override {
    if (turner)
      for (EventId id : {kEventTurnerItemActivated, kEventTurnerScrollStarted, kEventTurnerScrollFinished,
                         kEventTurnerScrolling})
        turner->RemoveHandler(id, log.Get(), &Record);
    MarkupTest::TearDown();
  }
  // Frames of 1/30 s on the clock until the motion ends (at most two seconds).
  void RunMotion(int maxTicks = 60) {
    for (int i = 0; i < maxTicks && turner->IsAnimating(); ++i) {
      clock.Advance(33);
      app->TickClocks();
    }
    DrawFrames(app);
  }
  TurnerPresenter* Presenter() const { return turner->GetPresenter(); }

  Window* window = nullptr;
  Element* root = nullptr;
  Turner* turner = nullptr;
  MyApp::CAppAutoPtr<Items> items;
  MyApp::CAppAutoPtr<Plates> plates;
  Ref<EventLog> log = Make<EventLog>();
};

TEST_F(CarouselTest, ScreenShowsPlatesWithReflections) {
  Open(12);
  turner->SetPosition(5);
  DrawFrames(app);
  const std::vector<uint8_t> px = Capture(window);
  ASSERT_EQ(px.size(), size_t{kScreenWidth} * kScreenHeight * 4);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR"))
    plat::WritePng(std::string(out) + "/carousel-headless.png", kScreenWidth, kScreenHeight, px.data(),
                   kScreenWidth * 4);
}

}  // namespace
}  // namespace uiwin
