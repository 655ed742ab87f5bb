#include "ui/window/tests/RenderScene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace uiwin {

namespace {

Element* Box(Element* parent, double x, double y, double w, double h, uint32_t colour) {
  auto* e = new OverlayPanel<>;
  PlaceAt(e, x, y, w, h);
  e->SetBkColor(colour);
  parent->InsertChild(-1, e);
  e->Release();  // the parent holds it
  return e;
}

}  // namespace

RenderScene BuildRenderScene(Window* window) {
  RenderScene s;
  auto* root = new OverlayPanel<>;
  root->SetBkColor(0xFF202830);
  window->SetContent(root, 1);
  root->Release();
  s.root = root;
  s.red = Box(root, 10, 10, 60, 40, 0xFFE04040);
  s.green = Box(root, 40, 30, 60, 40, 0xFF40C060);
  s.green->SetAlpha(128);
  s.clipper = Box(root, 110, 10, 80, 50, 0xFF303070);
  s.clipper->SetClipBound(1);
  s.yellow = Box(s.clipper, 50, 20, 50, 50, 0xFFF0D020);
  s.rotated = Box(root, 20, 85, 40, 30, 0xFF30D0D0);
  {
    const double a = 30.0 * 3.14159265358979323846 / 180.0, c = std::cos(a), n = std::sin(a);
    QulMatrix m;  // about the centre (20, 15): translate(-20,-15) rotate translate(20,15)
    m.m[0] = c;
    m.m[1] = n;
    m.m[3] = -n;
    m.m[4] = c;
    m.m[6] = -20 * c + 15 * n + 20;
    m.m[7] = -20 * n - 15 * c + 15;
    auto* t = new MatrixTransform(m);
    s.rotated->SetRenderTransform(t);
    t->Release();
  }
  s.scaled = Box(root, 80, 85, 20, 20, 0xFFD040C0);
  {
    QulMatrix m;
    m.m[0] = m.m[4] = 1.5;
    auto* t = new MatrixTransform(m);
    s.scaled->SetRenderTransform(t);
    t->Release();
  }
  s.cached = Box(root, 125, 75, 60, 60, 0x80FFFFFF);
  s.cached->EnableMergeCache();
  s.blue = Box(s.cached, 10, 10, 30, 30, 0xFF2060E0);
  s.cached->CreateRenderLayer();
  s.tiny = Box(root, 5, 135, 10, 10, 0xFFFFFFFF);
  return s;
}

void DrawFrames(Application* app, int frames) {
  ElementUpdateQueues* q = app->GetElementUpdateQueues();
  for (int i = 0; i < frames; ++i) {
    app->GetRenderThread().ServiceDevice();
    q->RunUpdatePass();
    q->RunRenderPass();
    q->RunLayerPass();
  }
  q->RunRenderPass();  // the last render's present
}

std::vector<uint8_t> Capture(Window* window) {
  BitmapInfoHeader h;
  window->CaptureImage(&h, nullptr);
  std::vector<uint8_t> pixels(h.biSizeImage);
  if (!window->CaptureImage(&h, pixels.data())) pixels.clear();
  return pixels;
}

uint32_t PixelAt(const std::vector<uint8_t>& p, int32_t width, int32_t x, int32_t y) {
  const size_t i = (static_cast<size_t>(y) * width + x) * 4;
  return static_cast<uint32_t>(p[i]) | (static_cast<uint32_t>(p[i + 1]) << 8) |
         (static_cast<uint32_t>(p[i + 2]) << 16) | (static_cast<uint32_t>(p[i + 3]) << 24);
}

int MaxChannelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

std::string TestDataPath(const char* name) {
  return std::string(LUMETRIX_TESTDATA) + "/ui/" + name;
}

}  // namespace uiwin
