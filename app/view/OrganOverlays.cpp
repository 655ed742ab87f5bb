/*
 * Builds overlay bitmaps from masks and brow curves, as 32-bit blocks that start with a bitmap
 * header. A mask is coloured byte by byte. A curve is first moved into its own box by CurveInBox;
 * DrawBrowImage then strokes it with the brush engine and copies the coverage into the alpha
 * channel. Both image makers get zeroed memory from NewBlock and pass it to Wrap, which returns an
 * image with one reference for the caller.
 */
#include "app/view/OrganOverlays.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/skinmask/Brush2.h"
#include "app/skinmask/VelBrush.h"
#include "codec/facade/ImageIOTools.h"

namespace MyApp {

namespace {

constexpr uint32_t kHeaderBytes = 40;
// A point closer than this to the previous kept one adds nothing to the stroke.
constexpr double kSamePointEpsilon = 1e-7;
// The brow stroke: a smooth line of a few units with soft edges.
constexpr int32_t kBrowHardness = 90;
constexpr int32_t kBrowTrackMode = 3;
constexpr int32_t kBrowSubPixel = 1;
constexpr int32_t kBrowSpacing = 5;
constexpr int32_t kBrowSize = 4;

// A zeroed 32-bit W x H block with its header; null when the size is empty or too large.
uint8_t* NewBlock(int32_t w, int32_t h, uint32_t* bytes) {
  if (w <= 0 || h <= 0) return nullptr;
  // Computed in 64 bits because 32 can overflow: 40000 x 40000 pixels need about 6.4 billion
  // bytes, which is over UINT32_MAX and gives null.
  const uint64_t total = kHeaderBytes + 4ull * static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  if (total > UINT32_MAX) return nullptr;
  // The zeroing matters: MakeMaskOverlayImage skips mask bytes of 0 and relies on those pixels
  // being transparent already.
  auto* block = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(total)));
  if (!block) return nullptr;
  InitBitmapInfoHeader(block, w, h, 32);
  *bytes = static_cast<uint32_t>(total);
  return block;
}

// The caller gives up the block in either case: the image has it on success, and a failed Attach
// frees it here.
CImageData* Wrap(uint8_t* block, uint32_t bytes, int32_t w, int32_t h) {
  auto* image = new CImageData();
  image->AddRef();  // the caller's reference
  if (!image->Attach(block, bytes, w, h)) {
    std::free(block);
    image->Release();
    return nullptr;
  }
  return image;
}

}  // namespace

CImageData* MakeMaskOverlayImage(const KVX_Mask& mask, uint32_t colour) {
  const int32_t w = mask.right - mask.left, h = mask.bottom - mask.top;
  if (!mask.data || w <= 0 || h <= 0 || mask.pitch < w) return nullptr;
  uint32_t bytes = 0;
  uint8_t* block = NewBlock(w, h, &bytes);
  if (!block) return nullptr;
  const auto blue = static_cast<uint8_t>(colour & 0xFF);
  const auto green = static_cast<uint8_t>((colour >> 8) & 0xFF);
  const auto red = static_cast<uint8_t>((colour >> 16) & 0xFF);
  const uint32_t alpha = colour >> 24;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* from = mask.data + static_cast<ptrdiff_t>(y) * mask.pitch;
    uint8_t* to = block + kHeaderBytes + 4ull * static_cast<uint64_t>(w) * static_cast<uint64_t>(y);
    for (int32_t x = 0; x < w; ++x, to += 4) {
      const uint32_t m = from[x];
      if (m == 0) continue;
      to[0] = blue;
      to[1] = green;
      to[2] = red;
      // With a colour alpha of 63 and a mask byte of 128 this gives 63 * 128 / 255 = 31. The
      // colour bytes are stored at full strength, not multiplied by alpha.
      to[3] = static_cast<uint8_t>(alpha * m / 255);
    }
  }
  return Wrap(block, bytes, w, h);
}

std::vector<tagCurvePointF> CurveInBox(const std::vector<tagPointD>& viewPoints, double* minX, double* minY,
                                       int32_t* width, int32_t* height) {
  // The first point is meant to replace these start values. With no points they stay, so the
  // returned corner is 1e9 with a size of 0 x 0; test the size before using the corner.
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (const tagPointD& p : viewPoints) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  std::vector<tagCurvePointF> kept;
  for (const tagPointD& p : viewPoints) {
    const tagCurvePointF f{static_cast<float>(p.x - x0), static_cast<float>(p.y - y0)};
    // Compared with the last kept point only, so a curve that comes back to an earlier place keeps
    // that point.
    if (!kept.empty() && std::fabs(f.x - kept.back().x) < kSamePointEpsilon &&
        std::fabs(f.y - kept.back().y) < kSamePointEpsilon)
      continue;
    kept.push_back(f);
  }
  *minX = x0;
  *minY = y0;
  *width = viewPoints.empty() ? 0 : static_cast<int32_t>(std::ceil(x1 - x0));
  *height = viewPoints.empty() ? 0 : static_cast<int32_t>(std::ceil(y1 - y0));
  return kept;
}

CImageData* DrawBrowImage(const std::vector<tagCurvePointF>& points, int32_t width, int32_t height,
                          int32_t time) {
  if (points.empty() || width <= 0 || height <= 0) return nullptr;
  VelBrushContext* context = VelBrushCreate(nullptr, width, height, 1, 0);
  if (!context) return nullptr;
  VelBrushSetLayer(context, 0, kVelLayerDirect, width, height);
  const int32_t brush = VelBrushAddBrush(context, kVelBrushMask);
  const std::pair<int32_t, int32_t> params[] = {{kParamHardness, kBrowHardness},
                                                {kParamTrackMode, kBrowTrackMode},
                                                {kParamSubPixel, kBrowSubPixel},
                                                {kParamSpacing, kBrowSpacing},
                                                {kParamSize, kBrowSize}};
  for (const auto& [param, value] : params) VelBrushSetBrushParam(context, brush, 0, param, value, 0);
  VelBrushCommitBrush(context, brush, 0);
  auto ix = [](float v) { return static_cast<int32_t>(v); };
  VelBrushStrokeBegin(context, ix(points.front().x), ix(points.front().y), 0, brush, time, 0);
  // The first point is sent again as a move, so a curve of one point still gets a begin, a move
  // and an end.
  for (const tagCurvePointF& p : points) VelBrushStrokeMove(context, ix(p.x), ix(p.y), 0, time, 0);
  VelBrushStrokeEnd(context, ix(points.back().x), ix(points.back().y), 0, time, 0);
  CodecRect dirty{};
  CImageData* image = nullptr;
  const CodecImage* layer =
      Paint_Flush(context, brush, 0, &dirty) ? VelBrushGetLayerImage(context, 0) : nullptr;
  // Copying from a layer smaller than the requested size would read past its edge, so such a layer
  // gives no image.
  if (layer && layer->plane[0] && layer->width >= width && layer->height >= height) {
    uint32_t bytes = 0;
    if (uint8_t* block = NewBlock(width, height, &bytes)) {
      for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from = layer->plane[0] + static_cast<ptrdiff_t>(y) * layer->pitch[0];
        uint8_t* to = block + kHeaderBytes + 4ull * static_cast<uint64_t>(width) * static_cast<uint64_t>(y);
        for (int32_t x = 0; x < width; ++x, to += 4) {
          to[0] = to[1] = to[2] = 255;
          to[3] = from[x];
        }
      }
      image = Wrap(block, bytes, width, height);
    }
  }
  // Each path after a successful create comes through here, and the coverage has been copied into
  // the image's own block by now.
  VelBrushDestroy(context);
  return image;
}

}  // namespace MyApp
