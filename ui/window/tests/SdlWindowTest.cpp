// A real SDL window (under Xvfb in CI): its client area is exactly the requested size and SDL input
// events reach its elements. Skips when no display can be opened.

#include "platform/Clock.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdl = plat::CreateSdlWindowSystem();
    if (!sdl) GTEST_SKIP() << "no display (DISPLAY unset or no X server)";
    plat::SetWindowSystem(sdl.get());
    app = CreateApplication();
    ASSERT_NE(app, nullptr);
    app->SetOption(kOptionUnitScale, 1);
  }
  void TearDown() override {
    if (window) Object::Dispose(window.Detach());
    if (app) Object::Dispose(app);
    plat::SetWindowSystem(nullptr);
    sdl.reset();
  }
  // Pumps SDL events until `done` or about two seconds of real time pass.
  template <class Done>
  bool PumpUntil(Done done) {
    for (int i = 0; i < 200 && !done(); ++i) {
      sdl->PumpEvents();
      plat::Sleep(10);
    }
    return done();
  }

  std::unique_ptr<plat::WindowSystem> sdl;
  Application* app = nullptr;
  Ref<Window> window;
};

TEST_F(SdlWindowTest, ClientAreaIsExactly400By300AndInputReachesElements) {
  Window* w = nullptr;
  app->CreateWindow(plat::WS_VISIBLE, 0, L"Lumetrix display test", 100, 100, 400, 300, nullptr, &w);
  ASSERT_NE(w, nullptr);
  window = Adopt(w);
  ASSERT_NE(w->GetHwnd(), nullptr);
  std::vector<std::string> log;
  auto root = Own<LogElement>(&log, "root", kTouchAnyContacts);
  w->SetContent(root.Get(), 1);
  PumpUntil([] { return false; });  // let the window manager settle
  int32_t cw = 0, ch = 0;
  w->GetHwnd()->GetClientSize(&cw, &ch);
  EXPECT_EQ(cw, 400);
  EXPECT_EQ(ch, 300);
  int32_t l = 0, t = 0, r = 0, b = 0;
  w->GetClientRect(&l, &t, &r, &b);
  EXPECT_EQ(r - l, 400);
  EXPECT_EQ(b - t, 300);

  // Button events put into SDL's own queue travel through the window system to the element.
  for (int i = 0; i < 10; ++i) app->GetElementUpdateQueues()->RunUpdatePass();
  ASSERT_EQ(root->GetActualWidth(), 400);
  ASSERT_TRUE(sdl->PushNativeButton(w->GetHwnd(), 0, true, 120, 80));
  ASSERT_TRUE(sdl->PushNativeButton(w->GetHwnd(), 0, false, 120, 80));
  EXPECT_TRUE(PumpUntil([&] { return log.size() >= 2; }));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "root:TouchDown");
  EXPECT_EQ(log[1], "root:TouchUp");
  ASSERT_FALSE(root->positions.empty());
  EXPECT_EQ(root->positions[0].x, 120);
  EXPECT_EQ(root->positions[0].y, 80);
  Object::Dispose(root.Detach());
}

}  // namespace
}  // namespace uiwin
