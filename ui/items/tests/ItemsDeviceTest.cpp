// The template grid screens and the grouped grid screen on both rendering devices in a real SDL window
// (Xvfb and Mesa's llvmpipe in CI): 10,000 items scrolled part-way, the items gliding to their new
// cells after the grid narrows, an item drag from one grid to a second one with the insert gap open and
// the drag image over it, and 100 groups scrolled part-way, each matching its golden picture. Skips
// without a display or without GL ES.

#include <cstdlib>
#include <functional>

#include "platform/Clock.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/items/MultiTemplateGrid.h"
#include "ui/items/TemplateGrid.h"
#include "ui/items/tests/ItemsFixture.h"
#include "ui/markup/ElementFactories.h"
#include "ui/markup/MarkupFile.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

// The window's client size has to equal the size of the golden pictures, since the comparisons
// demand equal byte counts.
constexpr int32_t kWidth = 480;
constexpr int32_t kHeight = 320;

// Opens a window on the device with the markup file as its content and has `draw` fill and capture it.
std::vector<uint8_t> DrawMarkup(
    RenderThread::DeviceFactory factory, bool* hardware, const wchar_t* title, const char* file,
    const std::function<std::vector<uint8_t>(Application*, Window*, Element*)>& draw) {
  // An empty result tells the caller that the application, the window, the markup or the named
  // grid was not there.
  std::vector<uint8_t> pixels;
  // The factory is in place before the application and its window exist, so that the window is
  // drawn by the chosen device.
  RenderThread::SetDeviceFactory(factory);
  Application* app = CreateApplication();
  if (!app) return pixels;
  app->SetOption(kOptionUnitScale, 1);
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, title, 60, 60, kWidth, kHeight, nullptr, &w);
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (w && loader.LoadElementFile(plat::Utf8ToWide(TestDataPath(file)), &root)) {
    *hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
    w->SetContent(root, 1);
    // The loader's reference ends here and the window's content keeps the root. The bare pointer
    // passed to draw is good only while the window lives.
    root->Release();
    pixels = draw(app, w, root);
  }
  // The window goes before the application it belongs to. The pixels are a copy and outlive both.
  if (w) Object::Dispose(w);
  Object::Dispose(app);
  RenderThread::SetDeviceFactory(nullptr);
  return pixels;
}

std::vector<uint8_t> DrawGroupedScreen(RenderThread::DeviceFactory factory, bool* hardware) {
  std::vector<int32_t> counts;
  // Gives uneven group sizes from 1 to 23 that are the same on each run: group 0 has 1 item, group
  // 1 has 37 % 23 + 1 = 15 and group 2 has 74 % 23 + 1 = 6. No group is empty.
  for (int32_t g = 0; g < 100; ++g) counts.push_back((g * 37) % 23 + 1);
  GroupArray groups(counts);
  PartCustomizer customizer(true, true, true);
  customizer.logging = false;
  return DrawMarkup(factory, hardware, L"Lumetrix grouped grid", "grouped-grid.xml",
                    [&](Application* app, Window* w, Element* root) {
                      std::vector<uint8_t> pixels;
                      auto* grid = dynamic_cast<MultiTemplateGrid*>(FindNamed(root, "grid"));
                      if (!grid) return pixels;
                      grid->SetItemCustomizer(static_cast<IMTGDataItemUICustomize*>(&customizer));
                      grid->SetDataSource(&groups);
                      // One group near the top is collapsed, so the offsets of the groups after it
                      // depend on its items being left out.
                      grid->SetGroupExpanded(2, 0);
                      // Frames are drawn before the scroll so that the grid has a layout, and
                      // again after it so that the capture shows the new position.
                      DrawFrames(app);
                      grid->ScrollTo(333, 1, 1);
                      DrawFrames(app);
                      pixels = Capture(w);
                      // The groups and the customizer are locals of this function, lent to the
                      // grid. They are taken back before DrawMarkup disposes of the window.
                      grid->SetDataSource(nullptr);
                      grid->SetItemCustomizer(nullptr);
                      return pixels;
                    });
}

std::vector<uint8_t> DrawScreen(RenderThread::DeviceFactory factory, bool* hardware) {
  // The items and the customizer are declared outside the callback, so they outlive the window
  // that DrawMarkup opens and closes.
  CountArray items(10000);
  CountingCustomizer customizer;
  return DrawMarkup(factory, hardware, L"Lumetrix template grid", "template-grid.xml",
                    [&](Application* app, Window* w, Element* root) {
                      std::vector<uint8_t> pixels;
                      auto* grid = dynamic_cast<TemplateGrid*>(FindNamed(root, "grid"));
                      if (!grid) return pixels;
                      grid->SetItemCustomizer(&customizer);
                      grid->SetDataSource(&items);
                      DrawFrames(app);
                      // The scroll follows a first drawn layout, because the offset is clamped to
                      // an extent that depends on the cells and the view.
                      grid->ScrollTo(1234);
                      DrawFrames(app);
                      pixels = Capture(w);
                      // Taken back after the capture, since clearing the data first would empty
                      // the picture.
                      grid->SetDataSource(nullptr);
                      grid->SetItemCustomizer(nullptr);
                      return pixels;
                    });
}

// Draws the screen on both devices in real windows and compares each with the golden the headless
// software device drew: the software picture exactly, the GL ES one within 1.
void ExpectScreenOnBothDevices(std::vector<uint8_t> (*draw)(RenderThread::DeviceFactory, bool*),
                               const char* goldenFile, const std::string& capture) {
  // Time stands still unless a test advances it, so nothing that depends on the clock can differ
  // between the two drawings.
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  // The skip leaves only this helper, which is enough because the tests that call it do nothing
  // afterwards.
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  InitMarkupFramework();
  bool hardware = false;
  // Both calls write the same flag, so the hardware device must come second: afterwards the flag
  // tells whether that one really drew in hardware.
  const std::vector<uint8_t> software = draw(&MakeSoftwareDevice, &hardware);
  const std::vector<uint8_t> gl = draw(&MakeSharedHardwareDevice, &hardware);
  // The global pointer is cleared before the local window system it refers to is destroyed.
  plat::SetWindowSystem(nullptr);
  const std::vector<uint8_t> golden = ReadGolden(goldenFile, kWidth, kHeight);
  ASSERT_FALSE(golden.empty());
  // Also catches a failed software drawing, whose empty vector can't match the golden's 480 x 320
  // x 4 = 614,400 bytes.
  ASSERT_EQ(software.size(), golden.size());
  EXPECT_EQ(MaxChannelDifference(software, golden), 0);
  // The pictures are written after the software comparison, which doesn't stop the test on a
  // mismatch, so a differing picture can still be looked at.
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    plat::WritePng(std::string(out) + "/" + capture + "-software.png", kWidth, kHeight, software.data(),
                   kWidth * 4);
    if (!gl.empty())
      plat::WritePng(std::string(out) + "/" + capture + "-gles.png", kWidth, kHeight, gl.data(), kWidth * 4);
  }
  // The skip comes this late so that the software result counts even on a machine without the
  // hardware device.
  if (!hardware) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.size(), golden.size());
  EXPECT_LE(MaxChannelDifference(gl, golden), 1);
}

TEST(ItemsDeviceTest, GridScreenMatchesTheGoldenOnBothDevices) {
  ExpectScreenOnBothDevices(&DrawScreen, "template-grid.png", "template-grid");
}

// ---- The glide after a layout change ----

// The grid screen with ItemMoveAnimation, narrowed from 468 to 400 units: the frames before the
// change, 48 ms into the glide of the items from their old cells (four per line) to their new ones
// (three), and at its end.
struct GridGlideRun {
  bool hardware = false;
  // The callback fills before and end itself; middle comes back as the result of DrawMarkup. If
  // the grid isn't found, the three stay empty.
  std::vector<uint8_t> before, middle, end;
};

// The clock is the caller's, already installed, and this function moves it forward by 43 steps of
// 16 ms, 688 ms in all.
GridGlideRun RunGridGlide(RenderThread::DeviceFactory factory, plat::ManualClock& clock) {
  GridGlideRun run;
  CountArray items(10000);
  CountingCustomizer customizer;
  run.middle = DrawMarkup(factory, &run.hardware, L"Lumetrix template grid glide", "template-grid.xml",
                          [&](Application* app, Window* w, Element* root) {
                            std::vector<uint8_t> middle;
                            auto* grid = dynamic_cast<TemplateGrid*>(FindNamed(root, "grid"));
                            if (!grid) return middle;
                            const auto frames = [&](int n) {
                              for (int frame = 0; frame < n; ++frame) {
                                // Each step advances the clock and ticks the application, so the
                                // glide runs through its frames as it would live instead of in one
                                // jump. The drawing follows once, after the last step.
                                clock.Advance(16);
                                app->TickClocks();
                              }
                              DrawFrames(app);
                            };
                            // The flag is added to those from the markup, which stay as they are.
                            grid->SetFlags(grid->GetFlags() | kTGItemMoveAnimation);
                            grid->SetItemCustomizer(&customizer);
                            grid->SetDataSource(&items);
                            grid->ScrollTo(1234);
                            DrawFrames(app);
                            // Captured with the old width fully laid out; the glide needs these
                            // cells as its starting places.
                            run.before = Capture(w);
                            grid->SetWidth(400);
                            // Drawing without moving the clock lays the grid out at the new width,
                            // so the glide starts at time zero for the steps that follow.
                            DrawFrames(app);
                            // Three steps of 16 ms make the 48 ms at which the golden was taken;
                            // another count would show the items elsewhere.
                            frames(3);
                            middle = Capture(w);
                            // Another 640 ms, which must be longer than what is left of the glide
                            // for the last picture to show the items at rest.
                            frames(40);
                            run.end = Capture(w);
                            grid->SetDataSource(nullptr);
                            grid->SetItemCustomizer(nullptr);
                            return middle;
                          });
  return run;
}

TEST(ItemsDeviceTest, ItemsGlideAfterTheGridNarrowsOnBothDevices) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  InitMarkupFramework();
  const GridGlideRun software = RunGridGlide(&MakeSoftwareDevice, clock);
  // The second run begins 688 ms later on the same clock. That changes nothing in the picture,
  // since the glide depends on elapsed time only.
  const GridGlideRun gl = RunGridGlide(&MakeSharedHardwareDevice, clock);
  plat::SetWindowSystem(nullptr);
  // An empty picture here would make the comparisons below meaningless.
  ASSERT_FALSE(software.middle.empty());
  // Under way: neither the old picture nor the new one.
  EXPECT_GT(MaxChannelDifference(software.middle, software.before), 0);
  // Guards against a glide that has already finished after 48 ms, or that was skipped.
  EXPECT_GT(MaxChannelDifference(software.middle, software.end), 0);
  const std::vector<uint8_t> golden =
      ReadGolden("template-grid-glide.png", kWidth, kHeight, &software.middle);
  ASSERT_EQ(software.middle.size(), golden.size());
  EXPECT_EQ(MaxChannelDifference(software.middle, golden), 0);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    for (const GridGlideRun* run : {&software, &gl}) {
      const std::string name = run == &gl ? "gles" : "software";
      const std::pair<const char*, const std::vector<uint8_t>*> shots[] = {
          {"before", &run->before}, {"middle", &run->middle}, {"end", &run->end}};
      for (const auto& [when, pixels] : shots)
        if (!pixels->empty())
          plat::WritePng(std::string(out) + "/grid-glide-" + name + "-" + when + ".png", kWidth, kHeight,
                         pixels->data(), kWidth * 4);
    }
  }
  if (!gl.hardware) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.middle.size(), golden.size());
  EXPECT_LE(MaxChannelDifference(gl.middle, golden), 1);
  // The final picture has no golden of its own, so the two devices are compared with each other.
  EXPECT_LE(MaxChannelDifference(gl.end, software.end), 1);
}

// ---- The drag from one grid to another ----

struct GridDragRun {
  bool hardware = false;
  std::vector<uint8_t> frame;  // the window with the gap open
  // True only if the session has a drag window and that window has a real backend handle.
  bool dragWindow = false;
  // The drag image lives in a window of its own, so it isn't part of frame and is kept apart. Its
  // position is relative to the main window.
  std::vector<uint8_t> image;  // the drag image as its window shows it, and where (client pixels)
  int32_t imageWidth = 0, imageHeight = 0, imageX = 0, imageY = 0;
  // One entry is added for each drop, so a missing or repeated drop changes the text.
  std::string events;
};

// Plays the application's side of the drag. The handlers are static and get this object as their
// listener; it must not outlive the string it writes to or the image it lends.
struct DragAnswers : Object {
  std::string* events = nullptr;
  ImageThumb* image = nullptr;  // not counted
  static void OnStartImage(Object* l, EventManager*, EventArgs* a) {
    static_cast<QueryDragImageStatusEventArgs*>(a)->SetImage(static_cast<DragAnswers*>(l)->image);
    a->SetHandled(1);
  }
  // Lets grid b take part as a target at all; the kind of drop is decided separately in
  // OnQueryDrop.
  static void OnAccept(Object*, EventManager*, EventArgs* a) { a->SetHandled(1); }
  static void OnQueryDrop(Object*, EventManager*, EventArgs* a) {
    const int32_t k = static_cast<TemplateGridDropEventArgs*>(a)->GetKind();
    // Only the two insert kinds are accepted. Other kinds stay unhandled, so the answer to them is
    // no.
    if (k == kGridDropInsertOwn || k == kGridDropInsertForeign) a->SetHandled(1);
  }
  static void OnDrop(Object* l, EventManager*, EventArgs* a) {
    auto* d = static_cast<TemplateGridDropEventArgs*>(a);
    *static_cast<DragAnswers*>(l)->events += "Drop " + std::to_string(d->GetKind()) + ":" +
                                             std::to_string(d->GetItemIndex()) + " of " +
                                             std::to_string(d->GetDragArgs()->GetItems()->GetCount());
    a->SetHandled(1);
  }
};

// Item 1 of grid "a" (two items selected) pressed and moved sideways starts the drag; the moves over
// "b" open the gap before its item 4; the frames run until the gap has opened; then the release drops.
GridDragRun RunGridDrag(RenderThread::DeviceFactory factory, plat::ManualClock& clock) {
  GridDragRun run;
  RenderThread::SetDeviceFactory(factory);
  Application* app = CreateApplication();
  if (!app) return run;
  app->SetOption(kOptionUnitScale, 1);
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix grid drag", 60, 60, kWidth, kHeight, nullptr, &w);
  MarkupFileLoader loader;
  Element* root = nullptr;
  CountArray itemsA(24), itemsB(14);
  DraggingCustomizer customizerA;
  // Grid a gets a customizer that answers the drag questions, while b needs only the plain
  // counting one.
  customizerA.answersDrag = true;
  CountingCustomizer customizerB;
  auto answers = Make<DragAnswers>();
  answers->events = &run.events;
  // A plain 48 by 36 picture, the size the test later expects from the drag window. This function
  // owns it, and the answers object only borrows it.
  ImagePri* image = SolidDragImage(48, 36, ItemColour(1));
  answers->image = image;
  if (w && loader.LoadElementFile(plat::Utf8ToWide(TestDataPath("template-grid-drag.xml")), &root)) {
    run.hardware = w->GetRenderDevice() && w->GetRenderDevice()->IsHardware();
    w->SetContent(root, 1);
    root->Release();
    auto* a = dynamic_cast<TemplateGrid*>(FindNamed(root, "a"));
    auto* b = dynamic_cast<TemplateGrid*>(FindNamed(root, "b"));
    if (a && b) {
      a->SetItemCustomizer(static_cast<CountingCustomizer*>(&customizerA));
      a->SetDataSource(&itemsA);
      b->SetItemCustomizer(&customizerB);
      b->SetDataSource(&itemsB);
      a->AddHandler(kEventQueryStartDragImageStatus, answers.Get(), &DragAnswers::OnStartImage);
      b->AddHandler(kEventQueryDragDropStatus, answers.Get(), &DragAnswers::OnAccept);
      b->AddHandler(kEventTemplateQueryDrop, answers.Get(), &DragAnswers::OnQueryDrop);
      b->AddHandler(kEventTemplateDrop, answers.Get(), &DragAnswers::OnDrop);
      DrawFrames(app);
      // The press below lands on a selected item, so the drag takes both selected items and not
      // just the one under the pointer.
      a->SelectRange(1, 2, 0);
      TGContentPresenter* p = a->GetPresenter();
      // The pointer id -1 has to be the same in the touch events, in the registry lookup and in
      // the removal, since it ties them to one session.
      auto down = Make<TouchEventArgs>(kEventTouchDown, p, DPOINT{112, 32}, -1, 0);
      p->OnTouchDown(down.Get());
      // Moves 20 to the right and 1 down, enough to turn the press into a drag.
      auto start = Make<TouchEventArgs>(kEventTouchMove, p, DPOINT{132, 33}, -1, 0);
      p->OnTouchMove(start.Get());
      DragDropSession* s = DragSessionRegistry::Find(-1);
      if (s) {
        // An extra reference keeps the session alive through EndDrag and its removal from the
        // registry.
        Ref<DragDropSession> hold(s);
        // The moves as the window layer feeds them to the session.
        for (const DPOINT& at : {DPOINT{200, 60}, DPOINT{340, 95}, DPOINT{342, 96}}) {
          // The events still name grid a as their source though the points lie over b: the session
          // finds the target from the position.
          auto move = Make<TouchEventArgs>(kEventTouchMove, a, at, -1, 0);
          s->UpdateDrag(move.Get());
        }
        // Forty steps of 16 ms give the gap 640 ms to open; a shorter run could catch it half
        // open.
        for (int frame = 0; frame < 40; ++frame) {
          clock.Advance(16);
          app->TickClocks();
        }
        DrawFrames(app);
        // Captured before the release, because the gap exists only while the drag is under way.
        run.frame = Capture(w);
        run.dragWindow = s->HasDragWindow() && s->GetDragWindow()->GetBackendHandle();
        if (s->HasDragWindow()) {
          int32_t ox = 0, oy = 0;
          w->GetHwnd()->GetClientOrigin(&ox, &oy);
          s->GetDragWindow()->GetClientOrigin(&run.imageX, &run.imageY);
          // Both origins are on the screen, so subtracting gives client pixels: an image window at
          // 380, 140 over a client area at 60, 60 is at 320, 80.
          run.imageX -= ox;
          run.imageY -= oy;
          run.image = s->GetUploadedPixels();
          run.imageWidth = static_cast<int32_t>(s->GetUploadedSize().x);
          run.imageHeight = static_cast<int32_t>(s->GetUploadedSize().y);
        }
        // The release is at the last move's point, so the drop goes to the place where the gap was
        // opened.
        auto up = Make<TouchEventArgs>(kEventTouchUp, a, DPOINT{342, 96}, -1, 0);
        s->EndDrag(up.Get());
        // The session ends first and makes the drop; then the presenter that took the press gets
        // its release, and last the registry entry goes.
        p->OnTouchUp(up.Get());
        DragSessionRegistry::Remove(-1);
      }
      // Handlers, data and customizers belong to this function, so the grids let go of them while
      // the window is still there.
      a->RemoveCallback(kEventQueryStartDragImageStatus, nullptr);
      for (EventId id : {kEventQueryDragDropStatus, kEventTemplateQueryDrop, kEventTemplateDrop})
        b->RemoveCallback(id, nullptr);
      a->SetDataSource(nullptr);
      a->SetItemCustomizer(nullptr);
      b->SetDataSource(nullptr);
      b->SetItemCustomizer(nullptr);
    }
  }
  if (w) Object::Dispose(w);
  Object::Dispose(app);
  // The image is released last, when neither the session nor the application can use it any more.
  image->Release();
  RenderThread::SetDeviceFactory(nullptr);
  return run;
}

TEST(ItemsDeviceTest, DragToASecondGridShowsTheImageAndTheGapThenDropsOnBothDevices) {
  plat::ManualClock clock{5000};
  plat::ScopedClock clockScope{clock};
  std::unique_ptr<plat::WindowSystem> sdl = plat::CreateSdlWindowSystem();
  if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
  plat::SetWindowSystem(sdl.get());
  InitMarkupFramework();
  const GridDragRun software = RunGridDrag(&MakeSoftwareDevice, clock);
  const GridDragRun gl = RunGridDrag(&MakeSharedHardwareDevice, clock);
  plat::SetWindowSystem(nullptr);
  for (const GridDragRun* run : {&software, &gl}) {
    // Without the hardware device the second run is left out here, so it can't fail the checks;
    // the skip at the end reports it.
    if (run == &gl && !gl.hardware) continue;
    SCOPED_TRACE(run == &gl ? "GL ES" : "software");
    EXPECT_TRUE(run->dragWindow);
    EXPECT_EQ(run->imageWidth, 48);
    EXPECT_EQ(run->imageHeight, 36);
    // Kind 2 at index 4 with the two selected items, exactly once. The text is the same for both
    // devices because the drop doesn't depend on how the grid is drawn.
    EXPECT_EQ(run->events, "Drop 2:4 of 2");
  }
  const std::vector<uint8_t> golden = ReadGolden("template-grid-drag.png", kWidth, kHeight, &software.frame);
  ASSERT_FALSE(golden.empty());
  ASSERT_EQ(software.frame.size(), golden.size());
  EXPECT_EQ(MaxChannelDifference(software.frame, golden), 0);
  if (const char* out = std::getenv("LUMETRIX_CAPTURE_DIR")) {
    for (const GridDragRun* run : {&software, &gl}) {
      // A run that drew no frame has no image to write either.
      if (run->frame.empty()) continue;
      const std::string name = run == &gl ? "gles" : "software";
      plat::WritePng(std::string(out) + "/grid-drag-" + name + ".png", kWidth, kHeight, run->frame.data(),
                     kWidth * 4);
      if (!run->image.empty())
        plat::WritePng(std::string(out) + "/grid-drag-image-" + name + "+" + std::to_string(run->imageX) +
                           "+" + std::to_string(run->imageY) + ".png",
                       run->imageWidth, run->imageHeight, run->image.data(), run->imageWidth * 4);
    }
  }
  if (!gl.hardware) GTEST_SKIP() << "no GL ES device";
  ASSERT_EQ(gl.frame.size(), golden.size());
  // Only the frame is compared with a golden; the image is checked by its size above.
  EXPECT_LE(MaxChannelDifference(gl.frame, golden), 1);
}

TEST(ItemsDeviceTest, GroupedGridScreenMatchesTheGoldenOnBothDevices) {
  ExpectScreenOnBothDevices(&DrawGroupedScreen, "grouped-grid.png", "grouped-grid");
}

}  // namespace
}  // namespace uiwin
