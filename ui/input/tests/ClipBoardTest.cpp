// The clipboard tray in a headless window: items dropped on it stay at the drop point and fit their
// thumbnail box, are moved about and brought to the front, leave the tray when dragged out onto an
// accepting element, and the view's pan and zoom map drop points and pointer moves.

#include <gtest/gtest.h>

#include <cstring>

#include "ui/core/QulTransform.h"
#include "ui/display/ImageDsp.h"
#include "ui/input/ClipBoard.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/window/ElementIds.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

ImagePri* SolidImage(int32_t w, int32_t h) {
  const int32_t stride = PackedStride(w, 32);
  auto block = std::make_unique<uint8_t[]>(sizeof(PackedBitmapHeader) + static_cast<size_t>(stride) * h);
  PackedBitmapHeader header{40, w, h, 1, 32, 0, static_cast<uint32_t>(stride * h), 0, 0, 0, 0};
  std::memcpy(block.get(), &header, sizeof header);
  std::memset(block.get() + sizeof header, 0xff, static_cast<size_t>(stride) * h);
  auto* image = new ImagePri();
  image->SetBitmap(std::move(block));
  image->SetImageSize(w, h);
  return image;
}

// A dragged item with a solid thumbnail of the given size and a kind.
class ThumbItem : public DDDItem {
 public:
  ThumbItem(int32_t w, int32_t h, int32_t kind) : image_(SolidImage(w, h)), kind_(kind) {}
  ~ThumbItem() override { image_->Release(); }
  int32_t IsImageItem() override { return 1; }
  int32_t GetSourceKind() override { return kind_; }
  int32_t GetSourceIndex() override { return 0; }
  ImageThumb* GetThumb() override { return image_; }

 private:
  ImagePri* image_;
  int32_t kind_;
};

// An element that takes every drop offered to it.
class Taker : public Element {
 public:
  void OnQueryDragDropStatus(EventArgs* a) override { a->SetHandled(1); }
  int32_t drops = 0;
  void OnDragDrop(EventArgs* a) override {
    if (static_cast<DragDropEventArgs*>(a)->GetPhase() == kDragPhaseDrop) ++drops;
    a->SetHandled(1);
  }
};

struct TrayEvents {
  std::vector<DPOINT> endDrop;
  std::vector<DDDItem*> endDropped;
};
TrayEvents* g_events = nullptr;

void OnTrayEvent(Object* /*listener*/, EventManager* /*sender*/, EventArgs* args) {
  if (args->GetEventId() == kEventClipBoardEndDrop)
    g_events->endDrop.push_back(static_cast<cbEndDropEventArgs*>(args)->GetPoint());
  else
    g_events->endDropped.push_back(static_cast<cbEndDroppedEventArgs*>(args)->GetItem());
}

class ClipBoardTest : public UiWindowTest {
 protected:
  void SetUp() override {
    UiWindowTest::SetUp();
    InstallDragRouting();
    g_events = &events;
    window = NewWindow();
    root = Make<OverlayPanel<Element>>();
    source = Make<Taker>();
    taker = Make<Taker>();
    tray = Make<ClipBoard>();
    PlaceAt(source.Get(), 0, 0, 40, 40);
    PlaceAt(taker.Get(), 0, 250, 100, 50);
    PlaceAt(tray.Get(), 0, 0, 400, 300);
    root->InsertChild(-1, tray.Get());
    root->InsertChild(-1, source.Get());
    root->InsertChild(-1, taker.Get());
    listener = Make<Object>();
    tray->AddHandler(kEventClipBoardEndDrop, listener.Get(), &OnTrayEvent);
    tray->AddHandler(kEventClipBoardEndDropped, listener.Get(), &OnTrayEvent);
    window->SetContent(root.Get(), 1);
    Settle();
  }
  void TearDown() override {
    DragSessionRegistry::RemoveAll();
    g_events = nullptr;
    tray = nullptr;
    source = nullptr;
    taker = nullptr;
    root = nullptr;
    SetDragRouting(nullptr);
    UiWindowTest::TearDown();
  }
  // A drag of the items from the small source element, released at (x, y).
  void DropFromSource(std::initializer_list<Object*> dragged, double x, double y) {
    MoveTo(20, 20);
    screen.PressButton(0);
    screen.PumpEvents();
    app->SetCaptureElement(-1, source.Get());
    DragDropSession* s = DragSessionRegistry::Create(-1, source.Get(), 0);
    auto items = Make<DDQulArray>();
    for (Object* o : dragged) items->Add(o);
    s->SetItems(1, items.Get());
    s->Release();
    MoveTo(x - 1, y - 1);
    MoveTo(x, y);
    screen.ReleaseButton(0);
    screen.PumpEvents();
    Settle();
  }
  // Presses at `from`, moves in steps to `to` and releases there.
  void DragOnTray(DPOINT from, DPOINT to) {
    MoveTo(from.x, from.y);
    screen.PressButton(0);
    screen.PumpEvents();
    for (int i = 1; i <= 4; ++i) MoveTo(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4);
    screen.ReleaseButton(0);
    screen.PumpEvents();
    Settle();
  }
  DPOINT Center(DDDItem* item) {
    DPOINT p{-1, -1};
    EXPECT_EQ(tray->GetItemPosition(item, &p), 1);
    return p;
  }

  Window* window = nullptr;
  TrayEvents events;
  Ref<OverlayPanel<Element>> root;
  Ref<Taker> source, taker;
  Ref<ClipBoard> tray;
  Ref<Object> listener;
};

TEST_F(ClipBoardTest, DroppedItemsStayAtTheDropPointFannedOutAndFitTheirBox) {
  auto a = Make<ThumbItem>(400, 200, 1), b = Make<ThumbItem>(50, 80, 1), c = Make<ThumbItem>(300, 300, 2);
  DropFromSource({a.Get(), b.Get(), c.Get()}, 100, 100);
  ASSERT_EQ(tray->GetItemCount(), 3);
  // Item i lies at the drop point plus 5 i (i + 1).
  EXPECT_EQ(Center(a.Get()).x, 100);
  EXPECT_EQ(Center(b.Get()).y, 110);
  EXPECT_EQ(Center(c.Get()).x, 130);
  ASSERT_EQ(events.endDrop.size(), 1u);
  EXPECT_EQ(events.endDrop[0].x, 130);
  // Laid out around the centre, fitted into the 100 x 100 box keeping the aspect ratio.
  CBItem* wide = tray->FindItem(a.Get());
  EXPECT_EQ(wide->GetActualWidth(), 100);
  EXPECT_EQ(wide->GetActualHeight(), 50);
  EXPECT_EQ(wide->GetActualX(), 50);
  EXPECT_EQ(wide->GetActualY(), 75);
  EXPECT_EQ(tray->FindItem(b.Get())->GetActualWidth(), 50);
  EXPECT_EQ(tray->FindItem(b.Get())->GetActualHeight(), 80);

  // A box of 100 x 60 for later items: a square becomes 60 x 60.
  tray->SetThumbBox(100, 60);
  auto d = Make<ThumbItem>(300, 300, 2);
  const DPOINT at{300, 200};
  ASSERT_EQ(tray->AddItem(d.Get(), &at), 1);
  Settle();
  EXPECT_EQ(tray->FindItem(d.Get())->GetActualWidth(), 60);
  EXPECT_EQ(tray->FindItem(d.Get())->GetActualHeight(), 60);

  // A second drop of an item already there adds nothing and still reports the drop.
  DropFromSource({a.Get()}, 200, 200);
  EXPECT_EQ(tray->GetItemCount(), 4);
  EXPECT_EQ(Center(a.Get()).x, 100);
  EXPECT_EQ(events.endDrop.size(), 2u);

  // The filter shows kind 2 only, and the count keeps every item.
  const int32_t kinds[] = {2};
  tray->SetFilter(kinds, 1, 1);
  EXPECT_EQ(tray->GetChildCount(), 2);
  EXPECT_EQ(tray->GetItemCount(), 4);
  tray->SetFilter(nullptr, 0, 0);
  EXPECT_EQ(tray->GetChildCount(), 4);
}

TEST_F(ClipBoardTest, PressingAnItemBringsItToTheFrontAndDraggingMovesIt) {
  auto a = Make<ThumbItem>(100, 100, 1), b = Make<ThumbItem>(100, 100, 1);
  const DPOINT pa{150, 150}, pb{170, 170};
  tray->AddItem(a.Get(), &pa);
  tray->AddItem(b.Get(), &pb);
  Settle();
  // (130, 130) is on both; the later one is on top, so the press picks b: press a at its free corner.
  DragOnTray({110, 110}, {140, 130});
  EXPECT_EQ(Center(a.Get()).x, 180);
  EXPECT_EQ(Center(a.Get()).y, 170);
  EXPECT_EQ(tray->GetChildAt(1), tray->FindItem(a.Get()));
  Ref<DDDItem> last = Adopt(tray->GetItem(1));
  EXPECT_EQ(last.Get(), a.Get());
  EXPECT_TRUE(events.endDropped.empty());
  EXPECT_EQ(tray->GetItemCount(), 2);
  EXPECT_EQ(DragSessionRegistry::Find(-1), nullptr);
  EXPECT_EQ(tray->GetFlags() & ClipBoard::kFlagPressed, 0u);
  // Pressing the empty tray moves nothing.
  DragOnTray({350, 50}, {300, 60});
  EXPECT_EQ(Center(a.Get()).x, 180);
  EXPECT_EQ(Center(b.Get()).x, 170);
}

TEST_F(ClipBoardTest, AnItemDraggedOntoAnAcceptingElementLeavesTheTray) {
  auto a = Make<ThumbItem>(60, 60, 1), b = Make<ThumbItem>(60, 60, 1);
  const DPOINT pa{200, 100}, pb{320, 100};
  tray->AddItem(a.Get(), &pa);
  tray->AddItem(b.Get(), &pb);
  Settle();
  // Released over the top-right corner of the tray, away from any taker: it stays and shows again.
  DragOnTray({200, 100}, {380, 20});
  EXPECT_EQ(tray->GetItemCount(), 2);
  EXPECT_EQ(tray->FindItem(a.Get())->GetVisible(), 1);
  // Onto the taker: dropped there, removed from the tray, reported.
  const DPOINT before = Center(b.Get());
  DragOnTray(before, {50, 275});
  EXPECT_EQ(taker->drops, 1);
  EXPECT_EQ(tray->GetItemCount(), 1);
  EXPECT_EQ(tray->FindItem(b.Get()), nullptr);
  ASSERT_EQ(events.endDropped.size(), 1u);
  EXPECT_EQ(events.endDropped[0], b.Get());
  EXPECT_EQ(tray->GetChildCount(), 1);
  EXPECT_EQ(DragSessionRegistry::Find(-1), nullptr);
}

TEST_F(ClipBoardTest, PanAndZoomMapDropsAndMovesThroughTheView) {
  EXPECT_EQ(tray->IsViewReset(), 1);
  tray->SetZoom(2);
  tray->Pan(10, 20);
  EXPECT_EQ(tray->IsViewReset(), 0);
  Ref<QulTransform> view = Adopt(tray->GetRenderTransformForSub());
  ASSERT_TRUE(view);
  QulMatrix m;
  view->GetMatrix(&m);
  DPOINT mapped{0, 0};
  m.TransformPoint(&mapped, {5, 5});
  EXPECT_EQ(mapped.x, 30);  // (5 + 10) x 2
  EXPECT_EQ(mapped.y, 50);  // (5 + 20) x 2
  // A drop at a window point is stored where the view shows it under the pointer.
  auto a = Make<ThumbItem>(40, 40, 1);
  DropFromSource({a.Get()}, 130, 150);
  EXPECT_EQ(Center(a.Get()).x, 55);
  EXPECT_EQ(Center(a.Get()).y, 55);
  // A pointer move of 40 on the screen moves the item by 20 in the tray's content.
  DragOnTray({130, 150}, {170, 150});
  EXPECT_EQ(Center(a.Get()).x, 75);
  EXPECT_EQ(Center(a.Get()).y, 55);
  // Only the pan left: the group holds the translation alone.
  tray->SetZoom(1);
  view = Adopt(tray->GetRenderTransformForSub());
  view->GetMatrix(&m);
  m.TransformPoint(&mapped, {5, 5});
  EXPECT_EQ(mapped.x, 15);
  tray->ResetView();
  EXPECT_EQ(tray->IsViewReset(), 1);
  EXPECT_EQ(tray->GetZoom(), 1);
  EXPECT_EQ(Adopt(tray->GetRenderTransformForSub()).Get(), nullptr);
}

}  // namespace
}  // namespace uiwin
