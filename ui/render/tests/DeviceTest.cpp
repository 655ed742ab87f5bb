// The device-lost manager's state machine, the software drawing device and render layers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Graphics.h"
#include "platform/Result.h"
#include "ui/core/QulMatrix.h"
#include "ui/render/DeviceLost.h"
#include "ui/render/RenderLayer.h"
#include "ui/render/Textures.h"
#include "ui/render/tests/MaskedDrawCases.h"

namespace {

using namespace PubQuillon;

struct Listener {
  DeviceLostManager* manager = nullptr;
  std::vector<int32_t> seen;  // IsLost at each call
  int64_t token = 0;
  static void Call(void* self) {
    auto* l = static_cast<Listener*>(self);
    int32_t lost = 0;
    l->manager->IsLost(&lost);
    l->seen.push_back(lost);
    // The protocol: give the device up when lost, take it again when restored.
    if (lost)
      l->manager->EndUse(&l->token);
    else
      l->manager->BeginUse(&l->token);
  }
};

class DeviceLostTest : public ::testing::Test {
 protected:
  plat::ManualClock clock{1000};
  plat::ScopedClock scope{clock};
  int resets = 0;
  int32_t resetResult = 0;
  DeviceLostManager manager{[this] {
    ++resets;
    return resetResult;
  }};
};

TEST_F(DeviceLostTest, ALossGivesOneLostAndOneRestoredNoticeOnceTheLastUseEnds) {
  Listener a, b;
  a.manager = b.manager = &manager;
  manager.BeginUse(&a.token);
  manager.BeginUse(&b.token);
  manager.AddListener(&a, &Listener::Call);
  manager.AddListener(&a, &Listener::Call);  // the same pair is kept once
  manager.AddListener(&b, &Listener::Call);

  manager.NotifyLost();
  manager.NotifyLost();         // already lost: nothing more is posted
  EXPECT_TRUE(a.seen.empty());  // notices are delivered later, on the UI thread
  EXPECT_EQ(manager.DeliverNotices(), 2);
  EXPECT_EQ(manager.DeliverNotices(), 0);
  EXPECT_TRUE(manager.IsTimerRunning());
  EXPECT_EQ(manager.GetUseCount(), 0);  // both listeners gave the device up

  clock.Advance(199);
  manager.Tick();
  EXPECT_EQ(resets, 0);  // the timer's period has not passed
  clock.Advance(1);
  EXPECT_EQ(manager.Tick(), 0);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(manager.DeliverNotices(), 2);
  EXPECT_FALSE(manager.IsTimerRunning());
  EXPECT_EQ(a.seen, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(b.seen, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(manager.GetUseCount(), 2);
}

TEST_F(DeviceLostTest, NoResetWhileAUseIsOutstandingOrTheResetFails) {
  int64_t held = 0;
  manager.BeginUse(&held);
  manager.NotifyLost();
  manager.DeliverNotices();
  for (int i = 0; i < 5; ++i) {
    clock.Advance(200);
    EXPECT_EQ(manager.Tick(), static_cast<int32_t>(0x88760868u));
  }
  EXPECT_EQ(resets, 0);
  manager.EndUse(&held);
  resetResult = 1;  // the device cannot be reset yet: the next tick tries again
  clock.Advance(200);
  manager.Tick();
  int32_t lost = 0;
  manager.IsLost(&lost);
  EXPECT_EQ(lost, 1);
  resetResult = 0;
  clock.Advance(200);
  EXPECT_EQ(manager.Tick(), 0);
  EXPECT_EQ(resets, 2);
}

TEST_F(DeviceLostTest, TokensEndOnceAndARemovedListenerIsNotCalled) {
  int64_t token = 0;
  EXPECT_EQ(manager.BeginUse(nullptr), plat::E_FAIL);
  EXPECT_EQ(manager.EndUse(&token), plat::E_FAIL);  // holds 0
  manager.BeginUse(&token);
  EXPECT_EQ(token, 1);
  EXPECT_EQ(manager.EndUse(&token), 0);
  EXPECT_EQ(manager.EndUse(&token), plat::E_FAIL);
  EXPECT_EQ(manager.GetUseCount(), 0);

  Listener a;
  a.manager = &manager;
  manager.AddListener(&a, &Listener::Call);
  manager.NotifyLost();
  manager.RemoveListener(&a, &Listener::Call);
  EXPECT_EQ(manager.DeliverNotices(), 0);
  EXPECT_TRUE(a.seen.empty());
}

// ---- The software drawing device ----

TEST(SoftwareGraphicsTest, PremultipliedPixelsStayAsGivenAndSizesFollowTheSurfaceLimits) {
  auto g = plat::CreateSoftwareGraphics();
  // Already premultiplied (alpha 0x80, channels at most 0x80): kept byte for byte.
  const uint32_t px[4] = {0x80402010u, 0x00000000u, 0xFF112233u, 0x40404040u};
  auto s = g->CreateSurfaceFromPixels(2, 2, reinterpret_cast<const uint8_t*>(px), 8);
  ASSERT_NE(s, nullptr);
  uint32_t back[4] = {};
  ASSERT_TRUE(g->ReadPixels(s.get(), {0, 0, 2, 2}, reinterpret_cast<uint8_t*>(back), 8));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], px[i]) << i;

  // Texture limits are the surface limits, not 256x256; a size outside them fails outright.
  EXPECT_EQ(g->GetInfo().maxSurfaceSize, 32767);
  EXPECT_NE(g->CreateSurface(4000, 3), nullptr);
  EXPECT_EQ(g->CreateSurface(0, 10), nullptr);
  EXPECT_EQ(g->CreateSurface(40000, 1), nullptr);
  EXPECT_EQ(g->CreateSurfaceFromPixels(2, 2, nullptr, 8), nullptr);
  EXPECT_EQ(g->CreateSurfaceFromPixels(2, 2, reinterpret_cast<const uint8_t*>(px), 4),
            nullptr);  // short rows
  EXPECT_FALSE(g->ReadPixels(s.get(), {1, 1, 3, 3}, reinterpret_cast<uint8_t*>(back), 8));
}

TEST(SoftwareGraphicsTest, FillsAreNotAntialiasedAndBlendSourceOver) {
  auto g = plat::CreateSoftwareGraphics();
  auto s = g->CreateSurface(8, 4);
  ASSERT_TRUE(g->BeginDraw(s.get()));
  // x 0.6-2.6 and y 0.4-2.4: the pixels whose centres lie inside are columns 1-2 of rows 0-1.
  g->FillRect(plat::Affine::Translation(0.6, 0.4), 2.0, 2.0, 0xFF0000FFu);
  g->FillRect(plat::Affine::Translation(0, 0), 8, 4, 0x80800000u);  // half red over everything
  g->SetClip({6, 0, 8, 4});
  g->Clear({0, 0, 8, 4}, 0xFF00FF00u);  // only the clip is replaced
  g->EndDraw();
  std::vector<uint32_t> p(32);
  ASSERT_TRUE(g->ReadPixels(s.get(), {0, 0, 8, 4}, reinterpret_cast<uint8_t*>(p.data()), 32));
  EXPECT_EQ(p[0], 0x80800000u);
  EXPECT_EQ(p[1 * 8 + 1], 0xFF80007Fu);  // blue under half red: 0x80 + 0 / 0 + 255 * 127 / 255
  EXPECT_EQ(p[0 * 8 + 2], 0xFF80007Fu);
  EXPECT_EQ(p[2 * 8 + 2], 0x80800000u);  // outside the square
  EXPECT_EQ(p[1 * 8 + 3], 0x80800000u);
  EXPECT_EQ(p[0 * 8 + 6], 0xFF00FF00u);
}

TEST(SoftwareGraphicsTest, AMaskedDrawMultipliesEveryChannelByMaskAndFactorOnce) {
  auto g = plat::CreateSoftwareGraphics();
  const std::vector<uint32_t> p = masked::DrawCases(g.get());
  ASSERT_EQ(p.size(), size_t(masked::kCaseCount));
  for (int32_t i = 0; i < masked::kCaseCount; ++i)
    EXPECT_EQ(p[size_t(i)], masked::kCases[i].expected) << masked::kCases[i].what;
}

TEST(SoftwareGraphicsTest, TheMaskIsReadAtTheMatchingPlaceOfItsAreaAndClampedToItsEdge) {
  auto g = plat::CreateSoftwareGraphics();
  const std::vector<uint32_t> white(4, 0xFFFFFFFFu);
  // A 2 x 1 mask: alpha 255 then 0.
  const uint32_t maskPixels[2] = {0xFFFFFFFFu, 0};
  auto colour = g->CreateSurfaceFromPixels(4, 1, reinterpret_cast<const uint8_t*>(white.data()), 16);
  auto mask = g->CreateSurfaceFromPixels(2, 1, reinterpret_cast<const uint8_t*>(maskPixels), 8);
  auto target = g->CreateSurface(4, 1);
  ASSERT_TRUE(colour && mask && target && g->BeginDraw(target.get()));
  // The colour's columns 0-3 meet the mask's columns -1..3: left of the mask its first pixel repeats,
  // right of it its last one.
  g->DrawSurfaceMasked(colour.get(), {0, 0, 4, 1}, mask.get(), {-1, 0, 3, 1}, false, {}, 4, 1, 255);
  g->EndDraw();
  uint32_t out[4] = {};
  ASSERT_TRUE(g->ReadPixels(target.get(), {0, 0, 4, 1}, reinterpret_cast<uint8_t*>(out), 16));
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  EXPECT_EQ(out[1], 0xFFFFFFFFu);
  EXPECT_EQ(out[2], 0u);
  EXPECT_EQ(out[3], 0u);
}

// ---- Surfaces from bitmaps ----

TEST(TextureTest, TheMulDivTableRoundsAndItsNegativeRowsTruncateTowardZero) {
  const uint8_t* t = GetMulDiv255Table();
  EXPECT_EQ(t[(255 << 8) | 255], 255);
  EXPECT_EQ(t[(128 << 8) | 255], 128);
  EXPECT_EQ(t[(127 << 8) | 1], 0);  // (127 + 127) / 255
  EXPECT_EQ(t[(128 << 8) | 2], 1);
  EXPECT_EQ(t[-255 * 256 + 255], static_cast<uint8_t>(-254));  // (-65025 + 127) / 255 truncated
  EXPECT_EQ(t[-1 * 256 + 0], 0);
}

std::vector<uint32_t> Read(plat::GraphicsDevice* g, plat::GraphicsSurface* s) {
  std::vector<uint32_t> p(static_cast<size_t>(s->Width()) * s->Height());
  g->ReadPixels(s, {0, 0, s->Width(), s->Height()}, reinterpret_cast<uint8_t*>(p.data()), s->Width() * 4);
  return p;
}

TEST(TextureTest, BitmapsBecomeSurfacesWithATransparentBorder) {
  auto g = plat::CreateSoftwareGraphics();
  // Two rows of two pixels; row 0 in memory is the bottom row unless flag 2.
  const uint32_t straight[4] = {0x80FF0000u, 0xFF00FF00u, 0x400000FFu, 0x00FFFFFFu};
  DibDescriptor d{2, 2, reinterpret_cast<const uint8_t*>(straight), 8, 32};
  auto bottomUp = CreateTextureFromDib(g.get(), d, 0);
  ASSERT_NE(bottomUp, nullptr);
  ASSERT_EQ(bottomUp->Width(), 4);
  std::vector<uint32_t> p = Read(g.get(), bottomUp.get());
  EXPECT_EQ(p[0], 0u);                   // the border
  EXPECT_EQ(p[1 * 4 + 1], 0x40000040u);  // image top-left = memory row 1, premultiplied
  EXPECT_EQ(p[1 * 4 + 2], 0u);           // alpha 0 premultiplies to nothing
  EXPECT_EQ(p[2 * 4 + 1], 0x80800000u);
  EXPECT_EQ(p[2 * 4 + 2], 0xFF00FF00u);
  EXPECT_EQ(p[3 * 4 + 3], 0u);

  // Already premultiplied and top-down, no border: copied byte for byte, never premultiplied twice.
  const uint32_t premultiplied[4] = {0x80800000u, 0xFF00FF00u, 0x40000040u, 0u};
  DibDescriptor q{2, 2, reinterpret_cast<const uint8_t*>(premultiplied), 8, 32};
  auto same = CreateTextureFromDib(g.get(), q, kTexturePremultiplied | kTextureTopDown | kTextureNoBorder);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(Read(g.get(), same.get()), std::vector<uint32_t>(premultiplied, premultiplied + 4));

  // 24 bits: opaque.
  const uint8_t rgb[8] = {1, 2, 3, 4, 5, 6, 0, 0};  // one row of two pixels, padded to 8
  DibDescriptor c{2, 1, rgb, 8, 24};
  auto opaque = CreateTextureFromDib(g.get(), c, kTextureNoBorder);
  ASSERT_NE(opaque, nullptr);
  EXPECT_EQ(Read(g.get(), opaque.get()), (std::vector<uint32_t>{0xFF030201u, 0xFF060504u}));

  // Depths other than 24 and 32, short strides and empty images fail instead of giving an unfilled surface.
  DibDescriptor bad = d;
  bad.bitCount = 16;
  EXPECT_EQ(CreateTextureFromDib(g.get(), bad, 0), nullptr);
  bad = d;
  bad.stride = 4;
  EXPECT_EQ(CreateTextureFromDib(g.get(), bad, 0), nullptr);
  bad = d;
  bad.width = 0;
  EXPECT_EQ(CreateTextureFromDib(g.get(), bad, 0), nullptr);
  EXPECT_EQ(CreateTextureFromDib(nullptr, d, 0), nullptr);
}

// ---- Geometry: image quad, nine-block, tiles ----

// A w x h image of distinct opaque pixels (blue = x, green = y), turned into a bordered surface.
std::unique_ptr<plat::GraphicsSurface> Gradient(plat::GraphicsDevice* g, int32_t w, int32_t h,
                                                std::vector<uint32_t>* pixels) {
  pixels->resize(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      (*pixels)[static_cast<size_t>(y) * w + x] = 0xFF000000u | (40u + 10u * y) << 8 | (30u + 10u * x);
  DibDescriptor d{w, h, reinterpret_cast<const uint8_t*>(pixels->data()), w * 4, 32};
  return CreateTextureFromDib(g, d, kTextureTopDown | kTexturePremultiplied);
}

// Draws the grid into a fresh target of the given size and reads it back.
std::vector<uint32_t> DrawGrid(plat::GraphicsDevice* g, plat::GraphicsSurface* texture,
                               const TexturedGrid& grid, int32_t w, int32_t h, const plat::Affine& m = {}) {
  auto target = g->CreateSurface(w, h);
  EXPECT_TRUE(g->BeginDraw(target.get()));
  DrawTexturedGrid(g, texture, grid, m, 255);
  g->EndDraw();
  return Read(g, target.get());
}

// ---- Drawing in perspective ----

// A 100 x 60 plane turned by 40 degrees about its vertical centre line and seen from 300 units away, as
// the carousel turns an item right of the centre: its left half recedes.
plat::Projective Turned(double dx, double dy) {
  const double angle = 40, eye = 300, t = angle * QulMatrix::kRadiansPerDegree;
  QulMatrix projection, m;
  projection.m[4] = std::sin(t) / eye + std::cos(t);
  projection.m[5] = std::sin(t) / eye;
  m.Translate(-50, -30);
  m.Rotate(-90);
  m.Multiply(projection);
  m.Rotate(90);
  m.Translate(50 + dx, 30 + dy);
  return {m.m[0], m.m[1], m.m[3], m.m[4], m.m[6], m.m[7], m.m[2], m.m[5], m.m[8]};
}

// One opaque colour with a one-pixel black column at the plane's middle (x = 50).
std::vector<uint32_t> DrawTurnedPlane(plat::GraphicsDevice* g, const plat::Projective& m) {
  std::vector<uint32_t> plane(100 * 60, 0xFF2060C0u);
  for (int32_t y = 0; y < 60; ++y) plane[static_cast<size_t>(y) * 100 + 50] = 0xFF000000u;
  auto source = g->CreateSurfaceFromPixels(100, 60, reinterpret_cast<const uint8_t*>(plane.data()), 400);
  auto target = g->CreateSurface(140, 100);
  EXPECT_TRUE(source && target && g->BeginDraw(target.get()));
  if (!source || !target) return {};
  g->DrawSurfaceAreaProjective(source.get(), {0, 0, 100, 60}, m, 100, 60, 255);
  g->EndDraw();
  std::vector<uint32_t> out(140 * 100);
  EXPECT_TRUE(g->ReadPixels(target.get(), {0, 0, 140, 100}, reinterpret_cast<uint8_t*>(out.data()), 560));
  return out;
}

// Covered pixels of a column; the column holding the darkest pixel of a row.
int32_t ColumnHeight(const std::vector<uint32_t>& p, int32_t x) {
  int32_t n = 0;
  for (int32_t y = 0; y < 100; ++y) n += (p[static_cast<size_t>(y) * 140 + x] >> 24) != 0;
  return n;
}
int32_t DarkestColumn(const std::vector<uint32_t>& p, int32_t y) {
  int32_t best = -1;
  uint32_t low = 0x1000;
  for (int32_t x = 0; x < 140; ++x) {
    const uint32_t v = p[static_cast<size_t>(y) * 140 + x];
    if ((v >> 24) == 0) continue;
    const uint32_t sum = (v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF);
    if (sum < low) low = sum, best = x;
  }
  return best;
}

void ExpectPerspective(plat::GraphicsDevice* g) {
  const plat::Projective m = Turned(20, 20);
  const std::vector<uint32_t> p = DrawTurnedPlane(g, m);
  ASSERT_EQ(p.size(), size_t{140 * 100});
  // The exact corners: the left edge is far, the right edge near.
  auto project = [&](double x, double y) {
    const double w = m.p * x + m.q * y + m.r;
    return std::pair<double, double>{(m.a * x + m.c * y + m.e) / w, (m.b * x + m.d * y + m.f) / w};
  };
  const double lx = project(0, 0).first, rx = project(100, 0).first;
  const double farTop = project(0, 0).second, farBottom = project(0, 60).second;
  const int32_t left = static_cast<int32_t>(std::floor(lx)) + 1,
                right = static_cast<int32_t>(std::ceil(rx)) - 2;
  // Narrower at the far edge: the far (left) column is shorter than 60 units, the near one taller.
  EXPECT_LT(ColumnHeight(p, left), 58) << lx;
  EXPECT_GT(ColumnHeight(p, right), 62) << rx;
  EXPECT_NEAR(ColumnHeight(p, left), farBottom - farTop, 2.0);
  EXPECT_GT(ColumnHeight(p, right), ColumnHeight(p, left) + 10);
  // The texture follows the plane: the middle column lands where the projection puts x = 50, not
  // halfway between the projected edges (an affine fill of the quad would put it there).
  const double middle = project(50.5, 30).first;
  EXPECT_LE(std::fabs(DarkestColumn(p, 50) + 0.5 - middle), 1.0) << middle;
  EXPECT_GT(std::fabs((lx + rx) / 2 - middle), 3.0);
  // Nothing outside the projected quad.
  EXPECT_EQ(ColumnHeight(p, static_cast<int32_t>(std::floor(lx)) - 2), 0);
  EXPECT_EQ(ColumnHeight(p, static_cast<int32_t>(std::ceil(rx)) + 1), 0);
}

TEST(PerspectiveDrawTest, ATurnedPlaneIsNarrowerAtItsFarEdgeAndItsTextureFollowsThePlane) {
  auto g = plat::CreateSoftwareGraphics();
  ExpectPerspective(g.get());
  // An affine placement draws as the plain area draw.
  const std::vector<uint32_t> flat =
      DrawTurnedPlane(g.get(), plat::Projective::FromAffine(plat::Affine::Translation(20, 20)));
  ASSERT_EQ(flat.size(), size_t{140 * 100});
  EXPECT_EQ(ColumnHeight(flat, 21), 60);
  EXPECT_EQ(ColumnHeight(flat, 118), 60);
  EXPECT_EQ(DarkestColumn(flat, 50), 70);
}

TEST(PerspectiveDrawTest, TheGlesDeviceDrawsTheTurnAsTheSoftwareDevice) {
  // Kept to the end of the process, as the window tests keep theirs (the driver's teardown leaks).
  static plat::GraphicsDevice* gl = plat::CreateGlesGraphics().release();
  if (!gl) GTEST_SKIP() << "no GL ES device";
  ExpectPerspective(gl);
  auto soft = plat::CreateSoftwareGraphics();
  const std::vector<uint32_t> a = DrawTurnedPlane(gl, Turned(20, 20)),
                              b = DrawTurnedPlane(soft.get(), Turned(20, 20));
  ASSERT_EQ(a.size(), b.size());
  // Pixels whose centre lies on the quad's edge may fall either way; inside, the samples agree.
  int32_t differ = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int32_t worst = 0;
    for (int s = 0; s < 32; s += 8)
      worst = std::max(worst, std::abs(static_cast<int32_t>((a[i] >> s) & 0xFF) -
                                       static_cast<int32_t>((b[i] >> s) & 0xFF)));
    differ += worst > 24;
  }
  EXPECT_LT(differ, 40);
}

TEST(GeometryTest, NineBlockSpansKeepMarginsAndCentreAndClampWhatDoesNotFit) {
  NineBlockParams p;
  p.left = 3;
  p.right = 2;
  p.top = 4;
  p.bottom = 1;
  TexturedGrid grid;
  // At its own size (10 x 8 image, 12 x 10 texture) the stretch bands are the outer halves of the
  // centre's edge texels, and the centre is sampled between its edge texels' middles.
  ASSERT_EQ(BuildNineBlock(12, 10, p, 10, 8, nullptr, &grid), 1);
  ASSERT_EQ(grid.columns.size(), 5u);
  EXPECT_EQ(grid.columns[1].from, 3);
  EXPECT_EQ(grid.columns[1].to, 3.5);
  EXPECT_EQ(grid.columns[1].srcFrom, 4.5);  // the middle of the centre's first texel
  EXPECT_EQ(grid.columns[3].from, 7.5);
  EXPECT_EQ(grid.columns[3].to, 8);
  EXPECT_EQ(grid.columns[0].from, -1);  // grown by the border texel
  EXPECT_EQ(grid.columns[0].srcTo, 4);  // the margin ends after the border and the left margin
  EXPECT_EQ(grid.columns[4].to, 11);
  EXPECT_EQ(grid.columns[2].srcFrom, 4.5);
  EXPECT_EQ(grid.columns[2].srcTo, 8.5);
  EXPECT_EQ(grid.rows[2].from, 4.5);
  EXPECT_EQ(grid.rows[2].to, 6.5);
  EXPECT_EQ(grid.boundsLeft, -1);
  EXPECT_EQ(grid.boundsBottom, 9);

  // Grown: margins and centre keep their size, two equal bands take the growth and repeat one texel.
  ASSERT_EQ(BuildNineBlock(12, 10, p, 30, 8, nullptr, &grid), 1);
  EXPECT_EQ(grid.columns[1].from, 3);
  EXPECT_EQ(grid.columns[1].to, 13.5);
  EXPECT_EQ(grid.columns[1].srcFrom, grid.columns[1].srcTo);
  EXPECT_EQ(grid.columns[2].to - grid.columns[2].from, 4);
  EXPECT_EQ(grid.columns[3].to - grid.columns[3].from, 10.5);
  EXPECT_EQ(grid.columns[4].from, 28);

  // Shrunk below the image: everything scales down with it.
  ASSERT_EQ(BuildNineBlock(12, 10, p, 5, 8, nullptr, &grid), 1);
  EXPECT_DOUBLE_EQ(grid.columns[1].from, 1.5);
  EXPECT_DOUBLE_EQ(grid.columns[4].from, 4);
  EXPECT_DOUBLE_EQ(grid.columns[0].from, -0.5);

  // Margins larger than the image: clamped to it, a left margin past the right one empties the centre,
  // and no span reads outside the texture.
  NineBlockParams wide = p;
  wide.left = 8;
  wide.right = 7;
  wide.top = -5;
  wide.bottom = 50;
  ASSERT_EQ(BuildNineBlock(12, 10, wide, 20, 8, nullptr, &grid), 1);
  EXPECT_EQ(grid.columns[2].from, grid.columns[2].to);
  EXPECT_EQ(grid.rows[0].to, 0);  // top margin 0
  for (const auto* spans : {&grid.columns, &grid.rows})
    for (const GridSpan& s : *spans) {
      EXPECT_GE(s.srcFrom, 0);
      EXPECT_LE(s.srcTo, spans == &grid.columns ? 12 : 10);
      EXPECT_LE(s.from, s.to);
    }

  // A scale pair divides the image and its margins.
  const double scale[2] = {2, 1};
  ASSERT_EQ(BuildNineBlock(12, 10, p, 30, 8, scale, &grid), 1);
  EXPECT_DOUBLE_EQ(grid.columns[1].from, 1.5);
  EXPECT_DOUBLE_EQ(grid.columns[4].from, 29);

  NineBlockParams wrongKind = p;
  wrongKind.kind = 2;
  EXPECT_EQ(BuildNineBlock(12, 10, wrongKind, 30, 8, nullptr, &grid), 0);
  EXPECT_TRUE(grid.IsEmpty());
  EXPECT_EQ(BuildNineBlock(12, 10, p, 0, 8, nullptr, &grid), 0);
  EXPECT_EQ(BuildNineBlock(2, 10, p, 30, 8, nullptr, &grid), 0);  // no border texel
}

TEST(GeometryTest, ANineBlockDrawsItsCornersAndCentreExactlyAndStretchesTheMarginTexel) {
  auto g = plat::CreateSoftwareGraphics();
  std::vector<uint32_t> image;
  auto texture = Gradient(g.get(), 6, 6, &image);
  ASSERT_NE(texture, nullptr);
  NineBlockParams p;
  p.left = p.right = p.top = p.bottom = 2;
  TexturedGrid grid;
  ASSERT_EQ(BuildNineBlock(8, 8, p, 14, 10, nullptr, &grid), 1);
  const std::vector<uint32_t> out = DrawGrid(g.get(), texture.get(), grid, 14, 10);
  auto at = [&](int32_t x, int32_t y) { return out[static_cast<size_t>(y) * 14 + x]; };
  auto img = [&](int32_t x, int32_t y) { return image[static_cast<size_t>(y) * 6 + x]; };
  EXPECT_EQ(at(0, 0), img(0, 0));
  EXPECT_EQ(at(13, 9), img(5, 5));
  EXPECT_EQ(at(12, 0), img(4, 0));
  EXPECT_EQ(at(6, 4), img(2, 2));  // the centre [2, 4) sits at 2 + (14 - 6) / 2 = 6
  EXPECT_EQ(at(7, 5), img(3, 3));
  // A stretch band between margin and centre repeats the centre's edge column, unblended.
  EXPECT_EQ(at(2, 0), at(5, 0));
  EXPECT_EQ(at(2, 0), img(2, 0));
  EXPECT_EQ(at(8, 0), img(3, 0));
  EXPECT_EQ(at(2, 3), img(2, 2));  // where two bands cross: the centre's corner texel
}

TEST(GeometryTest, ANineBlockPlacedBetweenPixelsKeepsItsMarginOutOfTheCentre) {
  auto g = plat::CreateSoftwareGraphics();
  // Red margins of 2 around a blue centre of 2 x 2.
  std::vector<uint32_t> image(36);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 6; ++x)
      image[static_cast<size_t>(y) * 6 + x] = x < 2 || x >= 4 || y < 2 || y >= 4 ? 0xFFFF0000u : 0xFF0000FFu;
  DibDescriptor d{6, 6, reinterpret_cast<const uint8_t*>(image.data()), 24, 32};
  auto texture = CreateTextureFromDib(g.get(), d, kTextureTopDown | kTexturePremultiplied);
  ASSERT_NE(texture, nullptr);
  NineBlockParams p;
  p.left = p.right = p.top = p.bottom = 2;
  TexturedGrid grid;
  ASSERT_EQ(BuildNineBlock(8, 8, p, 14, 10, nullptr, &grid), 1);
  // Moved by half a pixel, every pixel centre falls on a texel boundary: still no pixel wholly inside
  // the margins' inner edges (2.5 .. 12.5 by 2.5 .. 8.5) takes any red.
  const std::vector<uint32_t> out =
      DrawGrid(g.get(), texture.get(), grid, 14, 10, plat::Affine::Translation(0.5, 0.5));
  for (int32_t y = 3; y < 8; ++y)
    for (int32_t x = 3; x < 12; ++x)
      EXPECT_EQ(out[static_cast<size_t>(y) * 14 + x], 0xFF0000FFu) << x << "," << y;
}

TEST(GeometryTest, ANineBlockWithoutMarginsStretchesItsOutermostPixelsFully) {
  auto g = plat::CreateSoftwareGraphics();
  std::vector<uint32_t> image;
  auto texture = Gradient(g.get(), 6, 6, &image);
  ASSERT_NE(texture, nullptr);
  TexturedGrid grid;
  ASSERT_EQ(BuildNineBlock(8, 8, NineBlockParams{}, 14, 10, nullptr, &grid), 1);
  const std::vector<uint32_t> out = DrawGrid(g.get(), texture.get(), grid, 14, 10);
  auto at = [&](int32_t x, int32_t y) { return out[static_cast<size_t>(y) * 14 + x]; };
  auto img = [&](int32_t x, int32_t y) { return image[static_cast<size_t>(y) * 6 + x]; };
  // The image at its own size in the middle, its edge pixels out to the target's edges at full
  // strength (not blended with the texture's transparent border).
  EXPECT_EQ(at(0, 0), img(0, 0));
  EXPECT_EQ(at(13, 9), img(5, 5));
  EXPECT_EQ(at(0, 5), img(0, 3));
  EXPECT_EQ(at(6, 2), img(2, 0));
  EXPECT_EQ(at(4, 4), img(0, 2));
}

TEST(GeometryTest, AnImageQuadShowsItsPartOnWholePixels) {
  TexturedGrid grid;
  // A 10 x 10 image shown at 20.3 .. 40.3 (scale 2); only its right half is drawn.
  const DRect image{20.3, 5.25, 40.3, 25.25}, drawing{30.3, 5.25, 40.3, 25.25};
  ASSERT_EQ(BuildImageQuad(12, 12, nullptr, drawing, image, &grid), 1);
  EXPECT_DOUBLE_EQ(grid.columns[0].srcFrom, 6);  // border + 5 texels
  EXPECT_DOUBLE_EQ(grid.columns[0].srcTo, 11);
  EXPECT_DOUBLE_EQ(grid.rows[0].srcFrom, 1);
  EXPECT_NEAR(grid.placement.e, -0.3, 1e-12);
  EXPECT_NEAR(grid.boundsLeft, 30, 1e-5);
  EXPECT_NEAR(grid.boundsTop, 5, 1e-5);
  EXPECT_NEAR(grid.boundsBottom, 25, 1e-5);

  // Through a matrix (a move by 0.6, 0.6): the mapped corner is snapped.
  const plat::Affine m = plat::Affine::Translation(0.6, 0.6);
  ASSERT_EQ(BuildImageQuad(12, 12, &m, drawing, image, &grid), 1);
  EXPECT_NEAR(grid.boundsLeft, 30, 1e-5);
  EXPECT_NEAR(grid.boundsTop, 5, 1e-5);

  EXPECT_EQ(BuildImageQuad(12, 12, nullptr, DRect{30, 5, 30, 25}, image, &grid), 0);  // empty drawing
  EXPECT_TRUE(grid.IsEmpty());
}

TEST(GeometryTest, TiledCopyWrapsAndRefusesAStartOutsideTheSource) {
  // A 3 x 2 source area at (1, 1) of a 5 x 4 plane; pixel value = 10 * row + column.
  std::vector<uint32_t> src(20), dst(7 * 3, 0);
  for (int32_t i = 0; i < 20; ++i) src[static_cast<size_t>(i)] = static_cast<uint32_t>(10 * (i / 5) + i % 5);
  const PixelPlane from{reinterpret_cast<uint8_t*>(src.data()), 5, 4, 20},
      to{reinterpret_cast<uint8_t*>(dst.data()), 7, 3, 28};
  ASSERT_TRUE(TiledCopy(from, to, 1, 1, 4, 3, 3, 2, {0, 0, 7, 3}));
  EXPECT_EQ(dst, (std::vector<uint32_t>{23, 21, 22, 23, 21, 22, 23,  //
                                        13, 11, 12, 13, 11, 12, 13,  //
                                        23, 21, 22, 23, 21, 22, 23}));
  std::fill(dst.begin(), dst.end(), 0u);
  EXPECT_FALSE(TiledCopy(from, to, 1, 1, 4, 3, 0, 2, {0, 0, 7, 3}));  // start left of the area
  EXPECT_FALSE(TiledCopy(from, to, 1, 1, 4, 3, 1, 3, {0, 0, 7, 3}));  // start below it
  EXPECT_FALSE(TiledCopy(from, to, 1, 1, 6, 3, 1, 1, {0, 0, 7, 3}));  // area outside the plane
  EXPECT_FALSE(TiledCopy(from, to, 1, 1, 4, 3, 1, 1, {0, 0, 8, 3}));  // destination outside
  EXPECT_EQ(dst, std::vector<uint32_t>(21, 0u));
}

TEST(GeometryTest, TilesRepeatWithAnyOffsetAsOnePeriodicPicture) {
  auto g = plat::CreateSoftwareGraphics();
  std::vector<uint32_t> tile;
  // A 16-pixel tile packs 14 times: a 232 x 232 texture for a square tile.
  auto square = Gradient(g.get(), 16, 16, &tile);
  std::unique_ptr<plat::GraphicsSurface> big;
  TexturedGrid grid;
  TileParams p;
  ASSERT_EQ(BuildTileTextures(g.get(), square.get(), p, 100, 40, &big, &grid), 1);
  EXPECT_EQ(big->Width(), 232);
  EXPECT_EQ(big->Height(), 232);

  // A 7 x 5 tile (packed 34 x 47 times) over 500 x 23, three cells wide: every pixel is tile[(x + ox) mod 7][(y + oy) mod 5], for offsets inside,
  // beyond and before the first tile.
  auto texture = Gradient(g.get(), 7, 5, &tile);
  struct Case {
    double ox, oy;
    int32_t ex, ey;  // the offset in whole tiles' terms
  } cases[] = {{0, 0, 0, 0}, {3, 2, 3, 2}, {10, 7, 3, 2}, {-4, -3, 3, 2}, {-7, -10, 0, 0}};
  for (const Case& c : cases) {
    p.offsetX = c.ox;
    p.offsetY = c.oy;
    ASSERT_EQ(BuildTileTextures(g.get(), texture.get(), p, 500, 23, &big, &grid), 1) << c.ox;
    EXPECT_EQ(grid.columns.size(), 3u);
    EXPECT_EQ(grid.columns.front().from, 0);
    EXPECT_EQ(grid.columns.back().to, 500);
    const std::vector<uint32_t> out = DrawGrid(g.get(), big.get(), grid, 500, 23);
    int wrong = 0;
    for (int32_t y = 0; y < 23; ++y)
      for (int32_t x = 0; x < 500; ++x)
        wrong += out[static_cast<size_t>(y) * 500 + x] !=
                 tile[static_cast<size_t>((y + c.ey) % 5) * 7 + (x + c.ex) % 7];
    EXPECT_EQ(wrong, 0) << "offset " << c.ox << ", " << c.oy;
  }

  p.kind = 1;
  EXPECT_EQ(BuildTileTextures(g.get(), texture.get(), p, 60, 23, &big, &grid), 0);
  EXPECT_EQ(big, nullptr);
  p.kind = 2;
  p.tileWidth = 1e-6;  // millions of cells: refused
  EXPECT_EQ(BuildTileTextures(g.get(), texture.get(), p, 60, 23, &big, &grid), 0);
}

// ---- Render layers ----

class LayerTest : public ::testing::Test {
 protected:
  std::unique_ptr<plat::GraphicsDevice> g = plat::CreateSoftwareGraphics();
  Object a, b;
};

TEST_F(LayerTest, ElementsRegisterOnceAndHoldTheLayer) {
  auto* layer = new RenderLayer;
  EXPECT_EQ(layer->AddElement(nullptr), 0);
  EXPECT_EQ(layer->AddElement(&a), 1);
  EXPECT_EQ(layer->AddElement(&a), -1);
  EXPECT_EQ(layer->GetRefCount(), 2);
  EXPECT_EQ(layer->AddElement(&b), 1);
  EXPECT_EQ(layer->GetElementAt(0), std::min(&a, &b));  // ascending address
  EXPECT_EQ(layer->GetElementAt(2), nullptr);
  EXPECT_EQ(layer->GetElementAt(-1), nullptr);
  layer->Release();  // the creation reference: the elements keep it alive
  layer->RemoveElement(&a);
  EXPECT_EQ(layer->GetRefCount(), 1);
  layer->RemoveElement(&b);  // frees it
}

TEST_F(LayerTest, RectsSurfacesAndTheClearedDrawingArea) {
  RenderLayer layer;
  const DRect empty{5, 5, 5, 9};
  EXPECT_EQ(layer.SetRects(&empty, nullptr), 0);
  EXPECT_EQ(layer.SetRects(nullptr, nullptr), 0);
  EXPECT_TRUE(layer.IsEmpty());
  EXPECT_EQ(layer.CreateSurface(g.get()), 0);
  const DRect r{10, 20, 18, 24};
  EXPECT_EQ(layer.SetRects(&r, &empty), 1);  // an empty clip means the layer rectangle
  EXPECT_EQ(layer.GetDirtyRect()->left, 10);
  EXPECT_EQ(layer.GetDirtyRect()->bottom, 24);
  ASSERT_EQ(layer.CreateSurface(g.get()), 1);
  plat::GraphicsSurface* first = layer.GetSurface();
  EXPECT_EQ(layer.CreateSurface(g.get()), 1);
  EXPECT_EQ(layer.GetSurface(), first);  // same size: kept

  // Fill the surface, then begin drawing with an area partly outside: only the inside is cleared.
  ASSERT_TRUE(g->BeginDraw(first));
  g->FillRect({}, 8, 4, 0xFFFFFFFFu);
  g->EndDraw();
  ASSERT_EQ(layer.BeginDraw(g.get(), {14, 0, 40, 22}), 1);
  EXPECT_EQ(layer.BeginDraw(g.get(), {0, 0, 1, 1}), 1);  // already the target: nothing again
  layer.EndDraw(g.get());
  std::vector<uint32_t> p(32);
  ASSERT_TRUE(g->ReadPixels(first, {0, 0, 8, 4}, reinterpret_cast<uint8_t*>(p.data()), 32));
  EXPECT_EQ(p[0 * 8 + 3], 0xFFFFFFFFu);
  EXPECT_EQ(p[0 * 8 + 4], 0u);
  EXPECT_EQ(p[1 * 8 + 7], 0u);
  EXPECT_EQ(p[2 * 8 + 7], 0xFFFFFFFFu);
  layer.Reset(g.get());
  EXPECT_TRUE(layer.IsEmpty());
  EXPECT_EQ(layer.GetSurface(), nullptr);
}

}  // namespace
