/*
 * Builds the fixed pictures that render tests draw, and reads back and compares their pixels.
 * BuildRenderScene fills a window with overlapping, clipped, transformed and cached boxes;
 * DrawFrames then runs the passes that put it on a device, and Capture fetches the result.
 * DrawTextureScene needs no window: it draws textured grids straight to a graphics device and
 * returns the bytes. Buffers hold four bytes per pixel with no row padding, and an empty one
 * reports failure. Single pixels are checked with PixelAt, Over and Near, whole pictures with
 * ReadGolden and MaxChannelDifference.
 */
#include "ui/window/tests/RenderScene.h"

#include "platform/MessageQueue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/render/RenderDevices.h"
#include "ui/render/Textures.h"
#include "ui/window/RenderDevice.h"

namespace uiwin {

namespace {

// Returns a borrowed pointer: after the Release it is good only as long as the parent keeps the
// child.
Element* Box(Element* parent, double x, double y, double w, double h, uint32_t colour) {
  auto* e = new OverlayPanel<>;
  PlaceAt(e, x, y, w, h);
  e->SetBkColor(colour);
  parent->InsertChild(-1, e);
  e->Release();  // the parent holds it
  return e;
}

}  // namespace

// The numbers are chosen to interact: green overlaps red in x 40 to 70, y 30 to 50, so its alpha
// shows there, and yellow reaches past the 80x50 clipper, so only 30x30 of its 50x50 may appear.
RenderScene BuildRenderScene(Window* window) {
  RenderScene s;
  auto* root = new OverlayPanel<>;
  root->SetBkColor(0xFF202830);
  window->SetContent(root, 1);
  // From here on the window's reference keeps root alive while the boxes are added.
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
    // Points are row vectors, x' = x*m[0] + y*m[3] + m[6]. Check with the centre: 20c - 15n - 20c
    // + 15n + 20 = 20, so it stays in place.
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
    // No translation, so the box grows from its own top left corner: 20x20 at (80, 85) covers
    // 30x30.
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

std::vector<uint8_t> DrawTextureScene(plat::GraphicsDevice* g) {
  // A 12 x 12 frame: a 3-pixel orange ring with a distinct corner, a translucent blue centre.
  std::vector<uint32_t> frame(144);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      const bool ring = x < 3 || y < 3 || x >= 9 || y >= 9;
      // The added x * 8 is at most 88, and 0x20 + 88 = 120 stays inside the lowest byte, so only
      // that channel varies along the ring.
      uint32_t c = ring ? 0xFFE08020u + static_cast<uint32_t>(x * 8) : 0xA0304070u;  // straight alpha
      if (x < 3 && y < 3) c = 0xFFF0F0F0u;
      frame[static_cast<size_t>(y) * 12 + x] = c;
    }
  // A 6 x 4 tile: two colours split unevenly, so a wrong offset shows.
  std::vector<uint32_t> tile(24);
  for (int32_t i = 0; i < 24; ++i)
    tile[static_cast<size_t>(i)] = (i % 6 < 2 || i / 6 == 3) ? 0xFF40A0E0u : 0xFF203040u;
  // A 16 x 16 gradient image.
  std::vector<uint32_t> image(256);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x)
      image[static_cast<size_t>(y) * 16 + x] =
          0xFF000000u | static_cast<uint32_t>(x * 16) << 16 | static_cast<uint32_t>(y * 16) << 8 | 0x60u;
  // The descriptor only points into px, with rows of w * 4 bytes, first row on top.
  auto texture = [&](const std::vector<uint32_t>& px, int32_t w, int32_t h) {
    DibDescriptor d{w, h, reinterpret_cast<const uint8_t*>(px.data()), w * 4, 32};
    return CreateTextureFromDib(g, d, kTextureTopDown);
  };
  auto frameTex = texture(frame, 12, 12), tileTex = texture(tile, 6, 4), imageTex = texture(image, 16, 16);
  auto target = g->CreateSurface(kTextureSceneWidth, kTextureSceneHeight);
  // One empty result covers a failed texture, a failed target and a refused BeginDraw.
  if (!frameTex || !tileTex || !imageTex || !target || !g->BeginDraw(target.get())) return {};
  g->Clear({0, 0, kTextureSceneWidth, kTextureSceneHeight}, 0xFF181818u);

  NineBlockParams nine;
  nine.left = nine.right = nine.top = nine.bottom = 3;
  TexturedGrid grid;
  // The 14 is the frame's 12 pixels plus 2, as the 18 further down is the image's 16 plus 2;
  // resizing a picture means changing these too.
  if (BuildNineBlock(14, 14, nine, 60, 40, nullptr, &grid))  // grown
    DrawTexturedGrid(g, frameTex.get(), grid, plat::Affine::Translation(10, 10), 220);
  if (BuildNineBlock(14, 14, nine, 8, 20, nullptr, &grid))  // narrower than the image
    DrawTexturedGrid(g, frameTex.get(), grid, plat::Affine::Translation(80, 10), 255);
  if (BuildNineBlock(14, 14, nine, 50, 30, nullptr, &grid)) {  // rotated 20 degrees
    const double a = 20.0 * 3.14159265358979323846 / 180.0;
    // The grid's origin lands on (120, 8), and its far top corner (50, 0) on about (167, 25).
    const plat::Affine m{std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 120, 8};
    DrawTexturedGrid(g, frameTex.get(), grid, m, 255);
  }
  TileParams tiles;
  tiles.offsetX = -4;
  tiles.offsetY = -1;
  // Declared outside the if, so the tiled texture lives past EndDraw.
  std::unique_ptr<plat::GraphicsSurface> big;
  if (BuildTileTextures(g, tileTex.get(), tiles, 90, 50, &big, &grid))
    DrawTexturedGrid(g, big.get(), grid, plat::Affine::Translation(10, 60), 255);
  // The right half of the image shown at twice its size from a fractional corner.
  const DRect shown{110.4, 62.7, 142.4, 94.7}, half{126.4, 62.7, 142.4, 94.7};
  if (BuildImageQuad(18, 18, nullptr, half, shown, &grid)) DrawTexturedGrid(g, imageTex.get(), grid, {}, 255);
  // And the whole image enlarged 3x by a matrix.
  const plat::Affine three{3, 0, 0, 2, 0, 0};
  // The matrix takes x 50..66 to 150..198 and y 32..48 to 64..96. It is already worked into the
  // grid, so the draw itself gets a default Affine.
  if (BuildImageQuad(18, 18, &three, DRect{50, 32, 66, 48}, DRect{50, 32, 66, 48}, &grid))
    DrawTexturedGrid(g, imageTex.get(), grid, {}, 255);
  g->EndDraw();
  std::vector<uint8_t> out(static_cast<size_t>(kTextureSceneWidth) * kTextureSceneHeight * 4);
  if (!g->ReadPixels(target.get(), {0, 0, kTextureSceneWidth, kTextureSceneHeight}, out.data(),
                     kTextureSceneWidth * 4))
    out.clear();
  return out;
}

IRenderDevice* MakeSoftwareDevice() {
  return new SoftwareRenderDevice;
}

IRenderDevice* MakeSharedHardwareDevice() {
  // Initialised once, so a null result is kept too and not retried. The static holds on to its own
  // reference and each caller gets another, so callers can release theirs without ending the
  // shared device.
  static IRenderDevice* shared = CreateRenderDevice(false);  // kept to the end of the process
  if (shared) shared->AddRef();
  return shared;
}

// Layout has to come before rendering, as the render pass draws what the update pass arranged.
// With frames at 0 the closing render pass still runs.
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

// Takes only WM_TIMER, leaving other messages queued, and returns without waiting once none is
// due.
void RunDueThreadTimers() {
  plat::MSG m;
  while (plat::PeekMessageW(&m, nullptr, plat::WM_TIMER, plat::WM_TIMER, plat::PM_REMOVE))
    plat::DispatchMessageW(&m);
}

std::vector<uint8_t> Capture(Window* window) {
  BitmapInfoHeader h;
  // With no buffer this call only fills the header, whose biSizeImage sizes the buffer for the
  // second call.
  window->CaptureImage(&h, nullptr);
  std::vector<uint8_t> pixels(h.biSizeImage);
  if (!window->CaptureImage(&h, pixels.data())) pixels.clear();
  return pixels;
}

// The first byte becomes the lowest eight bits. Coordinates are not range checked; with width 200,
// (5, 2) reads from byte (2 * 200 + 5) * 4 = 1620.
uint32_t PixelAt(const std::vector<uint8_t>& p, int32_t width, int32_t x, int32_t y) {
  const size_t i = (static_cast<size_t>(y) * width + x) * 4;
  return static_cast<uint32_t>(p[i]) | (static_cast<uint32_t>(p[i + 1]) << 8) |
         (static_cast<uint32_t>(p[i + 2]) << 16) | (static_cast<uint32_t>(p[i + 3]) << 24);
}

// Source-over for a premultiplied src, rounded to nearest: 0x80800000 over 0xFF0000FF gives
// 0xFF80007F, the low byte being (255 * 127 + 127) / 255 = 127. The clamp keeps a channel from
// carrying into its neighbour.
uint32_t Over(uint32_t src, uint32_t dst) {
  uint32_t out = 0;
  const uint32_t sa = src >> 24;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    out |= std::min<uint32_t>(255, s + (d * (255 - sa) + 127) / 255) << shift;
  }
  return out;
}

// Alpha counts like the colours, and a difference equal to the tolerance still passes.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

int MaxChannelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // 256 is more than two bytes can differ by, so a size mismatch fails any tolerance up to 255.
  // Two empty buffers give 0, so check for empty first.
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

std::string TestDataPath(const char* name) {
  return std::string(LUMETRIX_TESTDATA) + "/ui/" + name;
}

std::vector<uint8_t> ReadGolden(const char* name, int32_t width, int32_t height,
                                const std::vector<uint8_t>* fresh) {
  const std::string path = TestDataPath(name);
  // Any value of the variable, even an empty one, turns this on. The new file is then read back
  // below, so that run compares the picture with itself.
  if (fresh && std::getenv("LUMETRIX_UPDATE_GOLDENS"))
    plat::WritePng(path, width, height, fresh->data(), width * 4);
  int32_t w = 0, h = 0;
  std::vector<uint8_t> g;
  // A golden of another size counts as missing and comes back empty.
  if (!plat::ReadPng(path, &w, &h, &g) || w != width || h != height) g.clear();
  return g;
}

}  // namespace uiwin
