// The notice's window as it slides in, headless: a framework window on the headless window system,
// drawn by the software device, with a stand-in for the page (the page's size, placed as the page is).
// Every step of the slide is on the screen whole, painted by the page, the moment the window has its
// size: no row the window just gained is left unpainted or shows the window's ground.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "notice/NoticeWindow.h"
#include "notice/NoticeWindowSurface.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace dravnote {
namespace {

using namespace PubQuillon;

constexpr uint32_t kGround = 0xFF1F2024;  // the window's root panel, as the program makes it
constexpr uint32_t kPage = 0xFF2A2C31;

IRenderDevice* SoftwareDevice() {
  return new SoftwareRenderDevice;
}

class NoticeSurfaceTest : public uiwin::UiWindowTest {
 protected:
  NoticeSurfaceTest() { RenderThread::SetDeviceFactory(&SoftwareDevice); }
  ~NoticeSurfaceTest() override { RenderThread::SetDeviceFactory(nullptr); }
  // Runs the frame pump's passes (device choice, layout, drawing, presents) until nothing is left.
  void DrawFrames() {
    ElementUpdateQueues* q = app->GetElementUpdateQueues();
    for (int i = 0; i < 4; ++i) {
      app->GetRenderThread().ServiceDevice();
      q->RunUpdatePass();
      q->RunRenderPass();
      q->RunLayerPass();
    }
    q->RunRenderPass();
  }
};

// What of the window's screen is not the page's colour: the count of such pixels, and the first.
int Unpainted(const plat::HeadlessWindowSystem::Screen& screen, std::string* first) {
  int count = 0;
  for (int32_t y = 0; y < screen.height; ++y)
    for (int32_t x = 0; x < screen.width; ++x) {
      const uint8_t* p = &screen.pixels[(static_cast<size_t>(y) * screen.width + x) * 4];
      const uint32_t c = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
      if (c == kPage) continue;
      if (count++ == 0) *first = std::to_string(x) + "," + std::to_string(y);
    }
  return count;
}

TEST_F(NoticeSurfaceTest, EverySlideStepIsShownWholeByThePage) {
  Window* window = nullptr;
  app->CreateWindow(plat::WS_POPUP, plat::WS_EX_TOPMOST | plat::WS_EX_TOOLWINDOW, L"dravnote", 0, 0,
                    kNoticeWidth, kNoticeHeight, nullptr, &window);
  ASSERT_NE(window, nullptr);
  windows.push_back(Adopt(window));
  auto* root = new uiwin::OverlayPanel<>;
  root->SetBkColor(kGround);
  window->SetContent(root, 1);
  root->Release();
  auto* page = new uiwin::OverlayPanel<>;
  uiwin::PlaceAt(page, 0, 0, kNoticeWidth, kNoticeHeight);
  page->SetBkColor(kPage);
  root->InsertChild(-1, page);
  page->Release();
  DrawFrames();

  // As the notice window slides it in at the bottom-right corner of the screen.
  WindowSurface surface(window);
  const int32_t x = 1280 - kNoticeWidth, bottom = 1024;
  surface.Place(x, bottom, kNoticeWidth, 0);
  surface.Show(true);
  for (int32_t height = kSlideStep; height <= kNoticeHeight; height += kSlideStep) {
    SCOPED_TRACE(height);
    surface.Place(x, bottom - height, kNoticeWidth, height);
    const auto* screen = plat::HeadlessWindowSystem::GetScreen(window->GetHwnd());
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->width, kNoticeWidth);
    ASSERT_EQ(screen->height, height);
    std::string first;
    ASSERT_EQ(Unpainted(*screen, &first), 0) << "first at " << first;
    // The frames the pump had in hand change nothing of it.
    DrawFrames();
    ASSERT_EQ(Unpainted(*screen, &first), 0) << "after the pump, first at " << first;
  }
}

}  // namespace
}  // namespace dravnote
