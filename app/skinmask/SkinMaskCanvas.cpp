/*
 * Holds a hand-editable skin mask: brush strokes go into a one-byte layer, and the alpha byte of a
 * four-byte overlay records whether a pixel is skin, not skin, painted or erased. Create has to
 * succeed first, then BuildOverlay fills overlay and layer from a mask. Strokes, undo and redo
 * change the layer, and MergeRect carries the changed rectangle into the overlay. WriteBack
 * finally turns the painted and erased marks into mask values. The free functions work out the
 * working size and the eye and mouth rectangles.
 */
#include "app/skinmask/SkinMaskCanvas.h"

#include <algorithm>
#include <cmath>

#include "app/skinmask/Brush2.h"
#include "app/skinmask/MultiTrack.h"

SkinWorkingSize ComputeWorkingSize(int32_t width, int32_t height, int32_t maxSize) {
  SkinWorkingSize size{width, height, 1.0, false};
  if (width <= 0 || height <= 0 || maxSize <= 0) return size;
  const int64_t pixels = static_cast<int64_t>(width) * height;
  // The limit is on the area, not the side: with maxSize 2000, 4000x1000 is exactly at the limit
  // and stays as it is.
  if (pixels <= static_cast<int64_t>(maxSize) * maxSize) return size;
  size.resampled = true;
  // The longer side becomes maxSize: 4000x3000 with maxSize 1000 gives 1000x750 and factor 4.0.
  // The products are taken in 64 bits so that they cannot overflow.
  if (width < height) {
    size.width = static_cast<int32_t>(static_cast<int64_t>(width) * maxSize / height);
    size.height = maxSize;
    size.factor = static_cast<double>(height) / maxSize;
  } else {
    size.width = maxSize;
    size.height = static_cast<int32_t>(static_cast<int64_t>(height) * maxSize / width);
    size.factor = static_cast<double>(width) / maxSize;
  }
  // A very thin picture can truncate to 0: 100000x10 with maxSize 500 gives height 0, raised to 1
  // here.
  size.width = std::max(size.width, 1);
  size.height = std::max(size.height, 1);
  return size;
}

namespace {

struct Extremes {
  int32_t minX, maxX, minY, maxY;
};

// Bounds of four consecutive points, divided by factor and truncated toward zero; first may be at
// most 20.
Extremes ExtremesOf(const SkinPoint (&points)[24], int32_t first, double factor) {
  Extremes e{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
  for (int32_t i = first; i < first + 4; ++i) {
    const auto x = static_cast<int32_t>(points[i].x / factor);
    const auto y = static_cast<int32_t>(points[i].y / factor);
    e.minX = std::min(e.minX, x);
    e.maxX = std::max(e.maxX, x);
    e.minY = std::min(e.minY, y);
    e.maxY = std::max(e.maxY, y);
  }
  return e;
}

}  // namespace

void EyeLipRects(const SkinPoint (&points)[24], double factor, CodecRect out[3]) {
  // Written as a negation so that NaN falls back to 1.0 as well as zero and negative factors.
  if (!(factor > 0)) factor = 1.0;
  const Extremes left = ExtremesOf(points, 8, factor);
  const Extremes right = ExtremesOf(points, 12, factor);
  const Extremes mouth = ExtremesOf(points, 18, factor);
  const int32_t lw = left.maxX - left.minX, lh = left.maxY - left.minY;
  const int32_t rw = right.maxX - right.minX, rh = right.maxY - right.minY;
  const int32_t mh = mouth.maxY - mouth.minY;
  // Grown by the full height above and a third below, and by a third of the width on the right;
  // the right eye gets that third on its left instead. An eye from (100, 50) to (130, 62) gives
  // 100, 38, 140, 66.
  out[0] = CodecRect{left.minX, left.minY - lh, left.maxX + lw / 3, left.maxY + lh / 3};
  out[1] = CodecRect{right.minX - rw / 3, right.minY - rh, right.maxX, right.maxY + rh / 3};
  out[2] = CodecRect{mouth.minX, mouth.minY - mh, mouth.maxX, mouth.maxY + mh / 5};
}

CodecRect ClipRect(const CodecRect& rect, int32_t width, int32_t height) {
  CodecRect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width),
              std::min(rect.bottom, height)};
  // A rectangle wholly outside, or inverted, becomes empty instead of negative, so loops over it
  // do nothing.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

void RaiseRectsAsSkin(uint8_t* mask, int32_t width, int32_t height, int32_t pitch, const CodecRect* rects,
                      int32_t count, bool followsAuto) {
  if (!mask || !rects) return;
  for (int32_t i = 0; i < count; ++i) {
    const CodecRect r = ClipRect(rects[i], width, height);
    for (int32_t y = r.top; y < r.bottom; ++y) {
      uint8_t* row = mask + static_cast<size_t>(y) * static_cast<size_t>(pitch);
      // Without followsAuto, pixels at 0 stay 0 and only nonzero ones are raised.
      for (int32_t x = r.left; x < r.right; ++x)
        if (followsAuto || row[x] != 0) row[x] = 255;
    }
  }
}

SkinMaskCanvas::~SkinMaskCanvas() {
  VelBrushDestroy(m_context);
}

bool SkinMaskCanvas::Create(int32_t width, int32_t height, int32_t threshold) {
  // Old state goes first, so a failed Create leaves no context, which the other methods check for.
  VelBrushDestroy(m_context);
  m_context = nullptr;
  m_overlay.clear();
  // Back to 0 so that the next SetBrushRadius is not taken for unchanged and reaches the new
  // brushes.
  m_brushRadius = 0;
  m_maskBrush = m_eraser = -1;
  m_threshold = threshold;
  if (width <= 0 || height <= 0) return false;
  m_width = width;
  m_height = height;
  m_context = VelBrushCreate(nullptr, width, height, 1, kSkinUndoDepth);
  if (!m_context) return false;
  VelBrushSetLayer(m_context, 0, kVelLayerDirect, width, height);
  // The result of VelBrushSetLayer is not used; having an image is the test that the layer exists.
  if (!VelBrushGetLayerImage(m_context, 0)) {
    VelBrushDestroy(m_context);
    m_context = nullptr;
    return false;
  }
  m_maskBrush = VelBrushAddBrush(m_context, kVelBrushMask);
  m_eraser = VelBrushAddBrush(m_context, kVelBrushErase);
  for (int32_t id : {m_maskBrush, m_eraser}) {
    VelBrushSetBrushParam(m_context, id, 0, kParamHardness, 100, 0);
    VelBrushSetBrushParam(m_context, id, 0, kParamTrackMode, kTrackLine, 0);
    VelBrushSetBrushParam(m_context, id, 0, kParamSpacing, 5, 0);
    VelBrushCommitBrush(m_context, id, 0);
  }
  return true;
}

void SkinMaskCanvas::SetBrushRadius(int32_t screenRadius, double viewerScale) {
  if (screenRadius < 1 || !m_context || !(viewerScale > 0)) return;
  // Screen radius to picture pixels, rounded: 10 at scale 0.4 gives 25, and a brush size of 49.
  const auto r = static_cast<int32_t>(screenRadius / viewerScale + 0.5);
  if (r == m_brushRadius) return;
  m_brushRadius = r;
  for (int32_t id : {m_maskBrush, m_eraser}) {
    VelBrushSetBrushParam(m_context, id, 0, kParamSize, 2 * r - 1, 0);
    VelBrushCommitBrush(m_context, id, 0);
  }
}

uint8_t* SkinMaskCanvas::LayerPixels() const {
  const CodecImage* layer = m_context ? VelBrushGetLayerImage(m_context, 0) : nullptr;
  return layer ? layer->plane[0] : nullptr;
}

int32_t SkinMaskCanvas::LayerPitch() const {
  const CodecImage* layer = m_context ? VelBrushGetLayerImage(m_context, 0) : nullptr;
  return layer ? layer->pitch[0] : 0;
}

bool SkinMaskCanvas::BuildOverlay(const uint8_t* mask, int32_t pitch) {
  CodecImage* layer = m_context ? VelBrushGetLayerImage(m_context, 0) : nullptr;
  if (!layer || !mask || layer->width < m_width || layer->height < m_height) return false;
  // Empty means the first build since Create; only then are the colour bytes written.
  const bool fresh = m_overlay.empty();
  if (fresh) m_overlay.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4, 0);
  for (int32_t y = 0; y < m_height; ++y) {
    const uint8_t* m = mask + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    uint8_t* l = layer->plane[0] + static_cast<size_t>(y) * static_cast<size_t>(layer->pitch[0]);
    for (int32_t x = 0; x < m_width; ++x) {
      uint8_t* px = &m_overlay[Index(x, y) * 4];
      uint8_t a;
      if (fresh) {
        px[0] = kOverlayBlue;
        px[1] = kOverlayGreen;
        px[2] = kOverlayRed;
        a = m[x] > m_threshold ? kOverlaySkin : kOverlayNotSkin;
      } else {
        // On a rebuild an erased mark survives unless the mask is now above the threshold, while a
        // painted mark is replaced by skin or not skin.
        a = m[x] > m_threshold ? kOverlaySkin : (px[3] != kOverlayErased ? kOverlayNotSkin : kOverlayErased);
      }
      px[3] = a;
      // Layer and overlay start out equal, so that MergeRect can read later changes off the layer
      // values.
      l[x] = a;
    }
  }
  return true;
}

void SkinMaskCanvas::MergeRect(const CodecRect& rect) {
  const CodecImage* layer = m_context ? VelBrushGetLayerImage(m_context, 0) : nullptr;
  if (!layer || m_overlay.empty()) return;
  const CodecRect r = ClipRect(rect, std::min(m_width, layer->width), std::min(m_height, layer->height));
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* l = layer->plane[0] + static_cast<size_t>(y) * static_cast<size_t>(layer->pitch[0]);
    for (int32_t x = r.left; x < r.right; ++x) {
      uint8_t& a = m_overlay[Index(x, y) * 4 + 3];
      const uint8_t v = l[x];
      if (v >= kOverlayPainted) {
        // Painting over skin leaves it marked as skin, so WriteBack keeps its mask value.
        if (a != kOverlaySkin) a = kOverlayPainted;
      } else if (v == kOverlayErased || v == kOverlayNotSkin) {
        a = v;
      }
    }
  }
}

CodecRect SkinMaskCanvas::Flush(Tool tool) {
  CodecRect rect{0, 0, 0, 0};
  if (!m_context) return rect;
  // Any result but 1 counts as nothing painted: no merge, and an empty rectangle.
  if (Paint_Flush(m_context, BrushId(tool), 0, &rect) != 1) return CodecRect{0, 0, 0, 0};
  rect = ClipRect(rect, m_width, m_height);
  MergeRect(rect);
  return rect;
}

CodecRect SkinMaskCanvas::StrokeBegin(int32_t x, int32_t y, Tool tool, int32_t time) {
  if (!m_context) return CodecRect{0, 0, 0, 0};
  // StrokeMove is given no tool, so it flushes the brush remembered here.
  m_strokeTool = tool;
  VelBrushStrokeBegin(m_context, x, y, 0, BrushId(tool), time, 0);
  return Flush(tool);
}

CodecRect SkinMaskCanvas::StrokeMove(int32_t x, int32_t y, int32_t time) {
  if (!m_context) return CodecRect{0, 0, 0, 0};
  VelBrushStrokeMove(m_context, x, y, 0, time, 0);
  return Flush(m_strokeTool);
}

void SkinMaskCanvas::StrokeEnd(int32_t x, int32_t y, int32_t time) {
  // No Flush follows, so the overlay stays as the last merge left it.
  if (m_context) VelBrushStrokeEnd(m_context, x, y, 0, time, 0);
}

bool SkinMaskCanvas::CanUndo() const {
  return m_context && VelBrushCanUndo(m_context, 0) != 0;
}
bool SkinMaskCanvas::CanRedo() const {
  return m_context && VelBrushCanRedo(m_context, 0) != 0;
}

bool SkinMaskCanvas::Undo(CodecRect* changed) {
  CodecRect rect{0, 0, 0, 0};
  if (!m_context || VelBrushUndo(m_context, &rect, 0, 0) != 1) return false;
  // MergeRect clips for itself; changed is written only on success.
  MergeRect(rect);
  if (changed) *changed = ClipRect(rect, m_width, m_height);
  return true;
}

bool SkinMaskCanvas::Redo(CodecRect* changed) {
  CodecRect rect{0, 0, 0, 0};
  if (!m_context || VelBrushRedo(m_context, &rect, 0) != 1) return false;
  MergeRect(rect);
  if (changed) *changed = ClipRect(rect, m_width, m_height);
  return true;
}

void SkinMaskCanvas::ClearLayer() {
  // Touches the layer only; the overlay keeps its marks.
  if (m_context) VelBrushClearLayer(m_context, 0);
}

// Edits s in place, with t supplying the values for painted pixels; pixels marked skin or not skin
// keep what s holds.
bool SkinMaskCanvas::WriteBack(uint8_t* s, int32_t sPitch, const uint8_t* t, int32_t tPitch) const {
  if (!s || !t || m_overlay.empty()) return false;
  const int32_t T = m_threshold;  // the skin threshold
  bool modified = false;
  for (int32_t y = 0; y < m_height; ++y) {
    uint8_t* sr = s + static_cast<size_t>(y) * static_cast<size_t>(sPitch);
    const uint8_t* tr = t + static_cast<size_t>(y) * static_cast<size_t>(tPitch);
    for (int32_t x = 0; x < m_width; ++x) {
      const uint8_t a = m_overlay[Index(x, y) * 4 + 3];
      const int32_t m = sr[x], tv = tr[x];
      int32_t next = m;
      if (a == kOverlayErased) {
        next = 0;
      } else if (a == kOverlayPainted) {
        // A painted pixel has to end above T. With T 100 and s at 40, a t of 180 is taken as it
        // is, while a t of 60 gives 60 / 2 + 101 = 131. If s is already above T, it changes only
        // when t is above T too.
        if (m <= T)
          next = tv > T ? tv : std::min(tv / 2 + T + 1, 255);
        else if (tv > T)
          next = tv;
      }
      // Only real changes count, so erasing a pixel that is already 0 does not report a
      // modification.
      if (next != m) {
        sr[x] = static_cast<uint8_t>(next);
        modified = true;
      }
    }
  }
  return modified;
}
