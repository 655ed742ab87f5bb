// Drag and drop: an in-application drag from one element to another in a headless window (the drag
// image window, the DragDrop phases, the drop), the drag image's pixels, sizes and size animation, the
// data object's formats, drag-out and clipboard sessions, and desktop drops (injected window-system
// drop events) with the check of the dropped paths.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Text.h"
#include "ui/display/ImageDsp.h"
#include "ui/input/dragdrop/DataObject.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/input/dragdrop/SysDropTarget.h"
#include "ui/input/dragdrop/SystemDragSession.h"
#include "ui/input/dragdrop/SystemDragState.h"
#include "ui/window/ElementIds.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

// A packed top-down bitmap of w x h pixels, each the given bytes (blue, green, red[, alpha]).
ImagePri* MakeImage(int32_t w, int32_t h, int32_t bits, std::initializer_list<uint8_t> pixel) {
  const int32_t stride = PackedStride(w, bits);
  auto block = std::make_unique<uint8_t[]>(sizeof(PackedBitmapHeader) + static_cast<size_t>(stride) * h);
  PackedBitmapHeader header{40, w, h, 1, static_cast<uint16_t>(bits), 0, static_cast<uint32_t>(stride * h),
                            0,  0, 0, 0};
  std::memcpy(block.get(), &header, sizeof header);
  uint8_t* rows = block.get() + sizeof header;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) std::copy(pixel.begin(), pixel.end(), rows + y * stride + x * (bits / 8));
  auto* image = new ImagePri();
  image->SetBitmap(std::move(block));
  image->SetImageSize(w, h);
  return image;
}

// An element that answers the drag queries as told and logs the drag events reaching it.
class DragElement : public LogElement {
 public:
  DragElement(std::vector<std::string>* log, const char* name)
      : LogElement(log, name, 0), log_(log), name_(name) {}
  void OnQueryDragDropStatus(EventArgs* a) override {
    if (accepts) a->SetHandled(1);
  }
  void OnQueryStartDragImageStatus(EventArgs* a) override {
    if (!startImage) return;
    static_cast<QueryDragImageStatusEventArgs*>(a)->SetImage(startImage.get());
    a->SetHandled(1);
  }
  void OnQueryEndDragImageStatus(EventArgs* a) override {
    if (endSize.x <= 0) return;
    static_cast<QueryDragImageStatusEventArgs*>(a)->SetSize(endSize);
    a->SetHandled(1);
  }
  void OnDragDrop(EventArgs* a) override {
    auto* d = static_cast<DragDropEventArgs*>(a);
    std::string entry = name_ + ":DragDrop" + std::to_string(d->GetPhase());
    if (d->GetPhase() == kDragPhaseDrop && d->GetItems())
      entry += " items " + std::to_string(d->GetItems()->GetCount());
    log_->push_back(entry);
  }
  void OnSystemDragDropIn(EventArgs* a) override {
    auto* s = static_cast<SystemDragDropInEventArgs*>(a);
    std::string entry = name_ + ":SystemDragDropIn" + std::to_string(s->GetPhase());
    for (const auto& f : s->GetFiles()) entry += " " + plat::WideToUtf8(f);
    if (!s->GetText().empty()) entry += " text=" + plat::WideToUtf8(s->GetText());
    log_->push_back(entry);
    s->SetEffect(DROPEFFECT_COPY);
    a->SetHandled(1);
  }

  bool accepts = false;
  struct ReleaseImage {
    void operator()(ImageThumb* i) const { i->Release(); }
  };
  std::unique_ptr<ImageThumb, ReleaseImage> startImage;
  DPOINT endSize{0, 0};

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class DragDropTest : public UiWindowTest {
 protected:
  void SetUp() override {
    UiWindowTest::SetUp();
    InstallDragRouting();
    window = NewWindow();
    root = Make<LogPanel>(&log, "root");
    source = Make<DragElement>(&log, "source");
    target = Make<DragElement>(&log, "target");
    PlaceAt(source.Get(), 20, 20, 100, 100);
    PlaceAt(target.Get(), 200, 20, 100, 100);
    root->InsertChild(-1, source.Get());
    root->InsertChild(-1, target.Get());
    window->SetContent(root.Get(), 1);
    Settle();
  }
  void TearDown() override {
    DragSessionRegistry::RemoveAll();
    ClearProcessClipboard();
    SetSystemDragSourceElement(nullptr);
    source = nullptr;
    target = nullptr;
    root = nullptr;
    SetDragRouting(nullptr);
    UiWindowTest::TearDown();
  }
  // Presses on the source and starts a drag of two items there, as a grid would.
  DragDropSession* StartDrag() {
    MoveTo(50, 50);
    screen.PressButton(0);
    screen.PumpEvents();
    app->SetCaptureElement(-1, source.Get());
    DragDropSession* s = DragSessionRegistry::Create(-1, source.Get(), 0);
    auto items = Make<DDQulArray>();
    auto one = Make<Object>(), two = Make<Object>();
    items->Add(one.Get());
    items->Add(two.Get());
    items->Add(nullptr);
    s->SetItems(7, items.Get());
    s->Release();
    return s;
  }
  void Tick(int ms) {
    clock.Advance(ms);
    app->TickClocks();
  }
  std::vector<std::string> Drops() const {
    std::vector<std::string> out;
    for (const auto& e : log)
      if (e.find("SystemDragDropIn") != std::string::npos) out.push_back(e);
    return out;
  }

  Window* window = nullptr;
  std::vector<std::string> log;
  Ref<LogPanel> root;
  Ref<DragElement> source, target;
};

TEST_F(DragDropTest, DragFromOneElementToAnotherShowsTheImageAndDeliversTheDrop) {
  source->startImage.reset(MakeImage(20, 10, 32, {200, 100, 50, 128}));
  target->accepts = true;
  DragDropSession* s = StartDrag();
  EXPECT_EQ(GetDragCursor(), DragCursor::No);
  MoveTo(60, 50);  // still over the source: no target yet
  ASSERT_TRUE(s->HasDragWindow());
  // The window shows the image with its centre under the pointer (screen 160, 150).
  const auto* shown = plat::HeadlessWindowSystem::GetScreen(s->GetDragWindow());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->width, 20);
  EXPECT_EQ(shown->height, 10);
  int32_t x = 0, y = 0;
  s->GetDragWindow()->GetClientOrigin(&x, &y);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 145);
  // Premultiplied (100, 50, 25, 128), presented at the window's constant alpha of 127.
  ASSERT_EQ(s->GetUploadedPixels().size(), 20u * 10u * 4u);
  EXPECT_EQ(s->GetUploadedPixels()[0], 100);
  EXPECT_EQ(s->GetUploadedPixels()[3], 128);
  EXPECT_EQ(shown->pixels[0], 100 * 127 / 255);
  EXPECT_EQ(shown->pixels[3], 128 * 127 / 255);

  MoveTo(250, 50);  // onto the target
  EXPECT_EQ(GetDragCursor(), DragCursor::Hand);
  EXPECT_EQ(screen.GetSystemCursor(), plat::kSystemCursorHand);
  s->GetDragWindow()->GetClientOrigin(&x, &y);
  EXPECT_EQ(x, 340);
  MoveTo(251, 52);
  screen.ReleaseButton(0);
  screen.PumpEvents();
  const std::vector<std::string> expected = {"target:DragDrop0", "target:DragDrop3", "target:DragDrop3",
                                             "target:DragDrop2 items 2"};
  std::vector<std::string> phases;
  for (const auto& e : log)
    if (e.find(":DragDrop") != std::string::npos) phases.push_back(e);
  EXPECT_EQ(phases, expected);
  EXPECT_EQ(DragSessionRegistry::Find(-1), nullptr);
  EXPECT_EQ(GetDragCursor(), DragCursor::Arrow);
  EXPECT_EQ(app->GetCaptureCount(), 0);
  EXPECT_EQ(IsOleDragActive(), 0);
}

// The application's end ends the drag sessions still registered, with the elements they hold.
TEST_F(DragDropTest, TheApplicationsEndEmptiesTheSessionRegistry) {
  StartDrag();
  ASSERT_NE(DragSessionRegistry::Find(-1), nullptr);
  source = nullptr;
  target = nullptr;
  root = nullptr;
  for (auto& w : windows) w = nullptr;
  Object::Dispose(app);
  app = nullptr;
  EXPECT_EQ(DragSessionRegistry::Find(-1), nullptr);
}

TEST_F(DragDropTest, ReleaseOutsideAnyTargetDropsNothing) {
  target->accepts = true;
  DragDropSession* s = StartDrag();
  MoveTo(250, 50);
  MoveTo(350, 200);  // off the target: it is left
  Ref<DragDropSession> hold(s);
  auto up = Make<TouchEventArgs>(kEventTouchUp, source.Get(), DPOINT{350, 200}, -1, 0);
  EXPECT_EQ(s->EndDrag(up.Get()), 0);
  EXPECT_EQ(s->IsDropped(), 0);
  std::vector<std::string> phases;
  for (const auto& e : log)
    if (e.find(":DragDrop") != std::string::npos) phases.push_back(e);
  EXPECT_EQ(phases, (std::vector<std::string>{"target:DragDrop0", "target:DragDrop1"}));
  EXPECT_EQ(GetDragCursor(), DragCursor::Arrow);
}

TEST_F(DragDropTest, EndImageSizeDelaysTheDropUntilTheAnimationEnds) {
  source->startImage.reset(MakeImage(100, 100, 32, {10, 20, 30, 255}));
  target->accepts = true;
  target->endSize = DPOINT{50, 50};
  DragDropSession* s = StartDrag();
  Ref<DragDropSession> hold(s);
  MoveTo(250, 50);
  screen.ReleaseButton(0);
  screen.PumpEvents();
  auto drops = [&] {
    int n = 0;
    for (const auto& e : log) n += e.rfind("target:DragDrop2", 0) == 0;
    return n;
  };
  EXPECT_EQ(drops(), 0);  // waits for the image
  EXPECT_TRUE(s->IsAnimating());
  EXPECT_TRUE(s->IsAlive());  // removed from the registry, kept until the animation ends
  Tick(200);
  EXPECT_EQ(s->GetUploadedSize().x, 75);
  Tick(200);
  EXPECT_EQ(drops(), 1);
  EXPECT_FALSE(s->IsAnimating());
  EXPECT_FALSE(s->IsAlive());
}

TEST_F(DragDropTest, ANewSessionForThePointerRetiresTheOldOne) {
  StartDrag();
  static int ends;
  ends = 0;
  const EventCallback count = [](Object*, EventManager*, EventArgs*) { ++ends; };
  source->AddHandler(kEventEndDragDrop, source.Get(), count);
  DragSessionRegistry::Create(-1, target.Get(), 0)->Release();
  EXPECT_EQ(ends, 1);  // the old session was retired first
  source->RemoveHandler(kEventEndDragDrop, source.Get(), count);
  ASSERT_NE(DragSessionRegistry::Find(-1), nullptr);
  EXPECT_EQ(DragSessionRegistry::Find(-1)->GetSourceElement(), target.Get());
}

// The image window's sizes and pixels, without a drag.
TEST_F(DragDropTest, DragImageUploadAnchorAndParking) {
  const struct {
    int32_t bits;
    std::initializer_list<uint8_t> in;
    uint8_t out[4];
  } pixels[] = {{32, {200, 100, 50, 128}, {100, 50, 25, 128}}, {24, {10, 20, 30}, {10, 20, 30, 255}}};
  for (const auto& c : pixels) {
    auto s = Adopt(new DragDropSession(nullptr, 0));
    ImagePri* image = MakeImage(4, 3, c.bits, c.in);
    s->SetDragImage(image);
    image->Release();
    ASSERT_TRUE(s->HasDragWindow()) << c.bits;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s->GetUploadedPixels()[static_cast<size_t>(i)], c.out[i]) << c.bits;
    Object::Dispose(s.Detach());
  }

  auto s = Adopt(new DragDropSession(nullptr, 0));
  ImagePri* image = MakeImage(100, 100, 32, {1, 2, 3, 255});
  s->SetDragImage(image);
  image->Release();
  // Base 200 x 100: the image is shown 100 x 100, and anchor (50, 50) is its centre... of the fitted box.
  s->SetBaseSize(DPOINT{200, 100});
  EXPECT_EQ(s->GetUploadedSize().x, 100);
  EXPECT_EQ(s->GetUploadedSize().y, 100);
  s->SetAnchor(DPOINT{0, 0});
  auto move = Make<TouchEventArgs>(kEventTouchMove, nullptr, DPOINT{300, 400}, -1, 0);
  s->UpdateDrag(move.Get());
  int32_t x = 0, y = 0;
  s->GetDragWindow()->GetClientOrigin(&x, &y);
  EXPECT_EQ(x, 300);  // anchor (0, 0): the top-left corner follows the pointer
  EXPECT_EQ(y, 400);
  // A display size of 0 parks the window; moves leave it there.
  s->SetDisplaySize(DPOINT{0, 0});
  EXPECT_TRUE(s->IsParked());
  s->UpdateDrag(move.Get());
  s->GetDragWindow()->GetClientOrigin(&x, &y);
  EXPECT_EQ(x, -10000);
  EXPECT_EQ(y, -10000);
  Object::Dispose(s.Detach());
}

TEST_F(DragDropTest, SizeAnimationIsLinearOverFourTenthsAndNotRestartedByTheSameTarget) {
  auto s = Adopt(new DragDropSession(nullptr, 0));
  ImagePri* image = MakeImage(100, 100, 32, {1, 2, 3, 255});
  s->SetDragImage(image);
  image->Release();
  EXPECT_EQ(s->AnimateToSize(DPOINT{50, 50}), 1);
  Tick(100);
  EXPECT_EQ(s->AnimateToSize(DPOINT{50, 50}), 0);  // already heading there
  Tick(100);
  EXPECT_EQ(s->GetDisplaySize(DPOINT{100, 100}, 1, nullptr).x, 75);
  Tick(300);
  EXPECT_EQ(s->GetDisplaySize(DPOINT{100, 100}, 1, nullptr).x, 50);
  EXPECT_FALSE(s->IsAnimating());
  Object::Dispose(s.Detach());
}

TEST(DDQulArray, OutOfRangeIndicesGiveNull) {
  auto items = Make<DDQulArray>();
  auto one = Make<Object>();
  items->Add(one.Get());
  EXPECT_EQ(items->GetAt(-1), nullptr);
  EXPECT_EQ(items->GetAt(1), nullptr);
  Ref<Object> got = Adopt(items->GetAt(0));
  EXPECT_EQ(got.Get(), one.Get());
}

// The data object's formats, one row per case.
TEST(DataObject, Formats) {
  auto fmt = [](uint16_t cf) { return FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; };
  auto text = [](QulDataObj* o) {
    FORMATETC f{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m;
    if (plat::Failed(o->GetData(&f, &m))) return std::u16string(u"<none>");
    std::u16string s(reinterpret_cast<const char16_t*>(m.hGlobal->bytes.data()), m.hGlobal->bytes.size() / 2);
    ReleaseStgMedium(&m);
    return s;
  };
  {  // Two paths a and bc: the 32-byte CF_HDROP block.
    QulDataObj* o = new QulDataObj();
    o->AddFile(L"a");
    o->AddFile(L"bc");
    EXPECT_EQ(o->CommitFileList(), plat::S_OK);
    const FORMATETC f = fmt(CF_HDROP);
    STGMEDIUM m;
    ASSERT_EQ(o->GetData(&f, &m), plat::S_OK);
    ASSERT_EQ(GlobalSize(m.hGlobal), 32u);
    const uint8_t expected[32] = {20, 0, 0, 0, 0,   0, 0, 0, 0,   0, 0,   0, 0, 0, 0, 0,
                                  1,  0, 0, 0, 'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(m.hGlobal->bytes.data(), expected, 32), 0);
    EXPECT_EQ(ReadFileDrop(m.hGlobal), (std::vector<std::wstring>{L"a", L"bc"}));
    ReleaseStgMedium(&m);
    EXPECT_EQ(o->CommitFileList(), plat::E_FAIL);  // the list was cleared
    o->Release();
  }
  {  // Missing formats, replacement of a key, text lengths.
    QulDataObj* o = new QulDataObj();
    const FORMATETC missing = fmt(CF_HDROP);
    STGMEDIUM m;
    EXPECT_EQ(o->GetData(&missing, &m), plat::E_OUTOFMEMORY);
    EXPECT_EQ(o->QueryGetData(&missing), DV_E_FORMATETC);
    EXPECT_EQ(o->QueryGetData(nullptr), DV_E_FORMATETC);
    EXPECT_EQ(o->GetDataHere(&missing, &m), plat::E_NOTIMPL);
    EXPECT_EQ(o->GetDataHere(nullptr, &m), plat::E_INVALIDARG);
    EXPECT_EQ(o->SetData(&missing, &m, 0), DV_E_FORMATETC);
    const struct {
      int32_t length;
      std::u16string stored;
    } lengths[] = {{-1, u"abcdef"}, {6, u"abcdef"}, {100, u"abcdef"}, {3, u"abc"}, {0, u""}};
    for (const auto& c : lengths) {
      EXPECT_EQ(o->SetText(L"abcdef", c.length), plat::S_OK);
      EXPECT_EQ(text(o), c.stored + u'\0') << c.length;
      EXPECT_EQ(o->GetRecordCount(), 1u);  // the newer text replaced the older
    }
    // The enumerator: direction 3 gives none; Next past the end and Skip past it fail.
    IEnumFORMATETC* e = nullptr;
    EXPECT_EQ(o->EnumFormatEtc(3, &e), plat::S_OK);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(o->EnumFormatEtc(DATADIR_GET, nullptr), OLE_S_USEREGENUM);
    ASSERT_EQ(o->EnumFormatEtc(DATADIR_GET, &e), plat::S_OK);
    FORMATETC got[2];
    uint32_t fetched = 9;
    EXPECT_EQ(e->Next(2, got, &fetched), plat::S_OK);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got[0].cfFormat, CF_UNICODETEXT);
    EXPECT_EQ(e->Next(1, got, &fetched), plat::S_FALSE);
    EXPECT_EQ(fetched, 0u);
    e->Reset();
    EXPECT_EQ(e->Skip(2), plat::S_FALSE);
    EXPECT_EQ(e->Next(1, got, &fetched), plat::S_FALSE);
    e->Release();
    o->Release();
  }
  {  // A handed-out global block outlives the object until its receiver lets go.
    QulDataObj* o = new QulDataObj();
    o->SetText(L"kept", -1);
    const FORMATETC f = fmt(CF_UNICODETEXT);
    STGMEDIUM m;
    ASSERT_EQ(o->GetData(&f, &m), plat::S_OK);
    EXPECT_NE(m.pUnkForRelease, nullptr);
    o->Release();
    EXPECT_EQ(std::memcmp(m.hGlobal->bytes.data(), u"kept", 8), 0);
    ReleaseStgMedium(&m);
  }
  {  // Interfaces.
    QulDataObj* o = new QulDataObj();
    void* out = nullptr;
    EXPECT_EQ(o->QueryInterface(IID_IAsyncOperation, &out), plat::S_OK);
    static_cast<IAsyncOperation*>(out)->Release();
    EXPECT_EQ(o->QueryInterface(IID_IEnumFORMATETC, &out), plat::E_NOTIMPL);
    EXPECT_EQ(o->GetCanonicalFormatEtc(nullptr, nullptr), DATA_S_SAMEFORMATETC);
    EXPECT_EQ(GetSystemDragState().dataObjectAlive, 1);
    o->Release();
    EXPECT_EQ(GetSystemDragState().dataObjectAlive, 0);
  }
}

// Drag-out and clipboard: what handlers put in reaches the process's clipboard and the desktop's text.
class DragOutElement : public Element {
 public:
  void OnEvent(EventArgs* a) {
    if (a->GetEventId() == kEventSystemClipBoard) {
      auto* c = static_cast<SystemClipBoardEventArgs*>(a);
      IDragDropSetData* set = c->GetSetData();
      set->SetText(L"Gruß", -1);
      set->AddFile(L"/photos/one.jpg");
      set->Release();
      a->SetHandled(1);
    } else if (a->GetEventId() == kEventSystemDragDropOut) {
      ++dragOuts;
      auto* d = static_cast<SystemDragDropOutEventArgs*>(a);
      EXPECT_EQ(d->GetAllowedEffects(), 0x80000007u);
      IDragDropSetData* set = d->GetSetData();
      set->AddFile(L"/photos/one.jpg");
      set->Release();
      d->SetCancel(cancel);
      a->SetHandled(1);
    }
  }
  static void Handler(Object* listener, EventManager*, EventArgs* a) {
    static_cast<DragOutElement*>(listener)->OnEvent(a);
  }
  int dragOuts = 0;
  int32_t cancel = 0;
};

TEST_F(DragDropTest, ClipboardCopyAndDragOut) {
  auto e = Make<DragOutElement>();
  e->AddHandler(kEventSystemClipBoard, e.Get(), &DragOutElement::Handler);
  e->AddHandler(kEventSystemDragDropOut, e.Get(), &DragOutElement::Handler);
  auto session = Adopt(new SystemDragDropAndClipBoardSession());
  EXPECT_EQ(session->Start(), 0);  // no source element
  session->SetSourceElement(e.Get());
  EXPECT_EQ(session->CopyToClipboard(), 1);
  EXPECT_EQ(plat::GetWindowSystem().GetClipboardText(), L"Gruß");
  ASSERT_NE(PeekClipboardDataObject(), nullptr);
  FORMATETC hdrop{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(PeekClipboardDataObject()->QueryGetData(&hdrop), plat::S_OK);

  // A drag out finds no receiver outside the process: it ends at once, successfully, counter restored.
  EXPECT_EQ(session->Start(), 1);
  EXPECT_EQ(e->dragOuts, 1);
  EXPECT_EQ(IsOleDragActive(), 0);
  EXPECT_EQ(PeekSystemDragSourceElement(), e.Get());
  e->cancel = 1;
  EXPECT_EQ(session->DoDragOut(), 1);
  EXPECT_EQ(e->dragOuts, 2);
  Object::Dispose(session.Detach());
  SetSystemDragSourceElement(nullptr);
  e->RemoveHandler(kEventSystemClipBoard, e.Get(), &DragOutElement::Handler);
  e->RemoveHandler(kEventSystemDragDropOut, e.Get(), &DragOutElement::Handler);
  Object::Dispose(e.Detach());
}

TEST(DropSource, ContinueAndFeedback) {
  auto* source = new QulDropSource();
  EXPECT_EQ(source->QueryContinueDrag(1, plat::MK_LBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_EQ(source->QueryContinueDrag(0, plat::MK_LBUTTON), plat::S_OK);
  EXPECT_EQ(source->QueryContinueDrag(0, 0), DRAGDROP_S_DROP);
  EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
  void* out = nullptr;
  EXPECT_EQ(source->QueryInterface(IID_IDataObject, &out), plat::E_NOTIMPL);
  source->Release();
}

// Desktop drops: a folder of fixtures made by the test.
class SystemDropTest : public DragDropTest {
 protected:
  void SetUp() override {
    DragDropTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("dragdrop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "sub" / "photos.jpg");  // a folder with a photo's name
    for (const char* name : {"face.jpg", "scan.TIF", "notes.txt"}) std::ofstream(dir / name) << "x";
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    DragDropTest::TearDown();
  }
  std::string P(const std::string& rel) const { return (dir / rel).string(); }
  std::filesystem::path dir;
};

TEST_F(SystemDropTest, DroppedFileArrivesAsTheSystemDropEvent) {
  uint32_t windowPhases = 0;
  struct Counter : Object {
    uint32_t* phases;
  };
  auto counter = Make<Counter>();
  counter->phases = &windowPhases;
  const EventCallback count = [](Object* l, EventManager*, EventArgs* a) {
    *static_cast<Counter*>(l)->phases |= 1u << static_cast<SystemDragDropInEventArgs*>(a)->GetPhase();
  };
  window->AddHandler(kEventWindowSystemDragDropIn, counter.Get(), count);
  plat::DropPayload drop;
  drop.files = {P("face.jpg"), P("scan.TIF")};
  ASSERT_TRUE(screen.Drop(350, 150, drop));  // client (250, 50): the target
  const std::vector<std::string> expected = {
      "target:SystemDragDropIn1 " + P("face.jpg") + " " + P("scan.TIF"),
      "target:SystemDragDropIn4 " + P("face.jpg") + " " + P("scan.TIF")};
  // Enter (phase 1) and drop (phase 4) reach the element, all made at the drop; the window saw enter,
  // over and drop.
  EXPECT_EQ(Drops(), expected);
  EXPECT_EQ(windowPhases, (1u << 1) | (1u << 2) | (1u << 4));
  window->RemoveHandler(kEventWindowSystemDragDropIn, counter.Get(), count);
}

TEST_F(SystemDropTest, BadDropsAreRefused) {
  const struct {
    const char* what;
    std::string path;
  } bad[] = {
      {"missing file", P("gone.jpg")},
      {"directory", P("sub/photos.jpg")},
      {"unsupported kind", P("notes.txt")},
      {"a path through ..", P("sub/../face.jpg")},
      {"a path with .", P("./face.jpg")},
      {"relative path", "face.jpg"},
      {"empty", ""},
  };
  for (const auto& c : bad) {
    EXPECT_EQ(AcceptDroppedPath(c.path), 0) << c.what;
    log.clear();
    plat::DropPayload drop;
    drop.files = {c.path};
    screen.Drop(350, 150, drop);
    EXPECT_TRUE(Drops().empty()) << c.what;
  }
  EXPECT_EQ(AcceptDroppedPath(P("face.jpg")), 1);
  // A mixed drop passes on the good file only; text comes along.
  log.clear();
  plat::DropPayload mixed;
  mixed.files = {P("notes.txt"), P("face.jpg"), P("sub/../scan.TIF")};
  mixed.texts = {"hello"};
  screen.Drop(150, 150, mixed);  // the source element
  ASSERT_EQ(Drops().size(), 2u);
  EXPECT_EQ(Drops()[1], "source:SystemDragDropIn4 " + P("face.jpg") + " text=hello");
}

// The drop target driven as the desktop's drag loop would: moves from one element to another, the window
// leaving, and a disabled window.
TEST_F(DragDropTest, DropTargetPhasesFollowTheCursor) {
  auto target = Make<QulSysDropTarget>(window);
  QulDataObj* data = new QulDataObj();
  data->SetText(L"t", -1);
  const uint32_t allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  uint32_t effect = allowed;
  EXPECT_EQ(target->DragEnter(data, 0, DPOINT{150, 150}, &effect), plat::S_OK);
  EXPECT_TRUE(Drops().empty());  // no element event on enter
  effect = allowed;
  target->DragOver(0, DPOINT{150, 150}, &effect);  // client (50, 50): the source
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  effect = allowed;
  target->DragOver(0, DPOINT{350, 150}, &effect);  // on to the target
  effect = allowed;
  target->DragOver(0, DPOINT{350, 380}, &effect);  // below every element: only the root is hit
  target->DragLeave();
  const std::vector<std::string> expected = {
      "source:SystemDragDropIn1 text=t", "target:SystemDragDropIn1 text=t", "source:SystemDragDropIn3 text=t",
      "target:SystemDragDropIn3 text=t"};  // the root (entered last) logs nothing
  EXPECT_EQ(Drops(), expected);
  EXPECT_EQ(target->GetEffect(), 0u);

  // A disabled window: no effect and no event.
  log.clear();
  window->EnableWindow(0);
  effect = allowed;
  target->DragEnter(data, 0, DPOINT{150, 150}, &effect);
  EXPECT_EQ(effect, 0u);
  effect = allowed;
  target->DragOver(0, DPOINT{150, 150}, &effect);
  EXPECT_EQ(effect, 0u);
  effect = allowed;
  target->Drop(data, 0, DPOINT{150, 150}, &effect);
  EXPECT_EQ(effect, 0u);
  EXPECT_TRUE(Drops().empty());
  window->EnableWindow(1);
  data->Release();
  Object::Dispose(target.Detach());
}

class PhotoItem : public DDImageItem {
 public:
  using DDImageItem::DDImageItem;
  int32_t GetSourceKind() override { return 0; }
  int32_t GetSourceIndex() override { return 0; }
};

TEST(DDImageItem, StackingOffsetsLieWithinFifteenEitherWay) {
  for (int i = 0; i < 200; ++i) {
    auto item = Make<PhotoItem>(nullptr);
    EXPECT_EQ(item->IsImageItem(), 1);
    EXPECT_GE(item->GetOffset(), -15.0);
    EXPECT_LE(item->GetOffset(), 14.99);
    EXPECT_EQ(item->GetImage(), nullptr);  // no source, no image
    EXPECT_EQ(item->GetRequestedSize().x, 100);
  }
}

}  // namespace
}  // namespace uiwin
