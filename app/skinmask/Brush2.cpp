/*
 * Carries a stroke from parameters to pixels. SetParam fills the settings, BeginTarget binds the
 * layer and its undo entry, and Flush then pops the queued dabs one at a time into PaintDab, which
 * prepares the tip, saves the tiles under it and calls the Kernel of the class. These steps share
 * the tip pointers, the target and the tile store as members, so order matters: bind before
 * flushing, and save tiles before a kernel writes. Setters that change size, hardness or the
 * caller's tips drop the built tip, which forces the next dab to build a new one.
 */
#include "app/skinmask/Brush2.h"

#include <algorithm>
#include <climits>

#include "app/skinmask/BlendTables.h"
#include "app/skinmask/BrushTip.h"

namespace {

// A percentage as a fraction in 1/1024: floor((v * 1024 + 50) / 100).
int32_t PercentScaled(int64_t v) {
  // 25 percent gives (25600 + 50) / 100 = 256. C++ division truncates towards zero, so a negative
  // sum takes the second form to round down: -1 gives -974, then -((974 + 99) / 100) = -10.
  const int64_t n = v * 1024 + 50;
  const int64_t q = n >= 0 ? n / 100 : -((-n + 99) / 100);
  return BrushClamp(q, INT32_MIN, INT32_MAX);
}

// A caller's tip is taken only as an 8-bit image of a sensible size with its pixels present.
bool UsableTip(const CodecImage* tip) {
  // The 4096 limit goes with kTipReach, which is half of it plus a margin, so the two have to
  // change together. CopyTip reads width bytes from each row, hence the pitch test.
  return tip != nullptr && tip->format == kBrushAlphaFormat && tip->width > 0 && tip->height > 0 &&
         tip->width <= 4096 && tip->height <= 4096 && tip->pitch[0] >= tip->width && tip->plane[0] != nullptr;
}

CodecImage* CopyTip(CodecAllocator allocator, const CodecImage* tip) {
  CodecImage* copy = BrushAllocImage(allocator, kBrushAlphaFormat, tip->width, tip->height, tip->width);
  if (copy == nullptr) return nullptr;
  // Row by row, because the source may pad its rows while those of the copy follow one another at
  // tip->width.
  for (int32_t y = 0; y < tip->height; ++y)
    CodecMemCopy(copy->plane[0] + static_cast<int64_t>(y) * tip->width,
                 tip->plane[0] + static_cast<int64_t>(y) * tip->pitch[0], tip->width);
  return copy;
}

uint8_t* AlphaRow(const VelBrushTarget& target, int32_t y) {
  return target.alpha->plane[0] + static_cast<int64_t>(y) * target.alpha->pitch[0];
}

}  // namespace

CBrush2::CBrush2(CodecAllocator allocator, int32_t kind) : CMultiTrack(allocator), m_kind(kind) {
  // The qualified name spells out what happens in a constructor: no override of a derived class is
  // reached, so derived members depend on their own initialisers.
  CBrush2::ResetState();
}

CBrush2::~CBrush2() {
  FreeTips();
}

void CBrush2::FreeTip() {
  // m_shifted is either a separate copy or just m_tip again. Only m_shiftOwned tells them apart;
  // freeing it without that test would free the same image twice.
  if (m_shiftOwned) BrushFreeImage(m_allocator, m_shifted);
  m_shifted = nullptr;
  m_shiftOwned = false;
  BrushFreeImage(m_allocator, m_tip);
  m_tip = nullptr;
}

void CBrush2::FreeTips() {
  FreeTip();
  // Goes through the whole array and not just m_customCount slots, because SetSize can set the
  // count to 0 while the images stay allocated.
  for (auto& custom : m_customTips) {
    BrushFreeImage(m_allocator, custom);
    custom = nullptr;
  }
}

void CBrush2::ResetState() {
  FreeTips();
  // Hardness and the erosion falloff and depth keep their values. The last two have no effect
  // while the erosion amount is 0, since BuildTip then skips ErodeTip.
  m_customCount = 0;
  m_noise = 0;
  m_erosionAmount = 0;
  m_flag = 0;
  m_subPixel = 0;
  m_lastWidth = 0;
  m_lastHardness = m_lastErosion = m_lastCustomCount = 0;
}

// The tips are copied, so the caller's images need not outlive the call. The loop stops at the
// first tip that is unusable or cannot be copied, which leaves a run without gaps for BuildTip to
// index: of good, good, bad, good the first two are kept. A null array or a count of 0 or less
// just removes the old tips.
void CBrush2::SetCustomTips(const CodecImage* const* tips, const CodecImage* const*, int32_t count) {
  FreeTips();
  m_customCount = 0;
  const int32_t n = std::clamp(count, 0, kMaxCustomTips);
  for (int32_t i = 0; i < n && tips != nullptr; ++i) {
    if (!UsableTip(tips[i])) break;
    m_customTips[m_customCount] = CopyTip(m_allocator, tips[i]);
    if (m_customTips[m_customCount] == nullptr) break;
    ++m_customCount;
  }
}

void CBrush2::SetSize(int32_t size) {
  FreeTip();
  size = std::clamp(size, 0, kMaxBrushSize);
  // Size 0 means the caller's tips at their own size, taken from the shorter side of the first: a
  // 64 x 48 tip gives 48. Any other size goes back to the round tip, so a caller's tip that is to
  // be painted at a chosen size must be set after that size.
  if (size != 0)
    m_customCount = 0;
  else if (m_customCount > 0)
    size = std::min(m_customTips[0]->width, m_customTips[0]->height);
  SetSizeAndMinimum(size);
}

void CBrush2::SetHardness(int32_t hardness) {
  FreeTip();
  m_hardness = std::clamp(hardness, 0, 100);
}

void CBrush2::SetParam(int32_t id, intptr_t value, int32_t byteCount, float scale) {
  // Numbers are clamped to 32 bits once for all ids. kParamCustomTip uses the raw value instead,
  // because an address can need the full width of intptr_t.
  const int32_t v = BrushClamp(value, INT32_MIN, INT32_MAX);
  switch (id) {
    case kParamSize:
      SetSize(BrushTrunc(static_cast<float>(v) * scale));
      break;
    case kParamHardness:
      SetHardness(v);
      break;
    case kParamColor:
      SetColor(v);
      break;
    case kParamSpacing:
      m_spacing = PercentScaled(v);
      break;
    case kParamMinWidthRatio:
      // 50 percent becomes 50 * 1024 / 100 = 512, and a scale of 0.5 turns that into 256.
      SetMinimumWidthRatio(
          std::clamp(BrushTrunc(static_cast<float>(int64_t{v} * 1024 / 100) * scale), 0, 1024));
      break;
    case kParamWidthMode:
      m_widthMode = v;
      break;
    case kParamSpeedSensitivity:
      m_speedSensitivity = v;
      break;
    case kParamRandomWidth:
      m_randomWidth = v;
      break;
    case kParamOpacity:
      SetOpacity(v);
      break;
    case 10:
      m_storedSettings[1] = v;
      break;
    case 11:
      m_storedSettings[2] = v;
      break;
    case 12:
      m_storedSettings[0] = v;
      break;
    case kParamStrength:
      // 50 percent gives 512. The cap of 1024 is the full strength the kernels compare against.
      m_strength = std::clamp(PercentScaled(v), 0, 1024);
      break;
    case kParamSpeedWindow:
      m_speedWindowMode = v;
      break;
    case 15:
      m_storedSetting15 = v;
      break;
    case 21:
      m_storedSetting21 = v;
      break;
    case kParamNoise:
      SetNoise(v);
      break;
    case kParamErosion:
      SetErosion(v);
      break;
    case kParamErosionFalloff:
      SetErosionFalloff(v);
      break;
    case kParamErosionDepth:
      SetErosionDepth(v);
      break;
    case kParamTrackMode:
      SetTrackMode(v);
      break;
    case kParamMinimumMove:
      m_minimumMove = PercentScaled(v);
      break;
    case kParamCustomTip: {
      // The value is the address of one tip image; the byte count must say that it is one.
      if (value == 0 || byteCount != static_cast<int32_t>(sizeof(CodecImage))) break;
      const auto* tip = reinterpret_cast<const CodecImage*>(value);
      // The address of a local is enough here, since SetCustomTips copies the image before it
      // returns.
      SetCustomTips(&tip, nullptr, 1);
      break;
    }
    case kParamSubPixel:
      m_subPixel = v;
      break;
    case kParamWidthChangeRatio:
      m_widthChangeRatio = static_cast<float>(v) / 100.0f;
      break;
    case kParamWidthChangeLimit:
      m_widthChangeLimit = static_cast<float>(v) * scale / 100.0f;
      break;
    default:
      break;  // 16 to 20 and unknown ids
  }
}

// Leaves in m_tip the tip for this dab, or null when it could not be made. A plain brush keeps its
// tip without comparing widths, so it depends on SetSize, SetHardness and SetCustomTips having
// freed m_tip whenever it no longer fits. Any other brush is compared with the m_last fields, and
// noise, erosion or a caller's tip forces a new build.
void CBrush2::BuildTip(const VelBrushDab& dab) {
  const float w = dab.width;
  const bool plain =
      m_randomWidth == 0 && m_widthMode == 0 && m_noise == 0 && m_erosionAmount == 0 && m_flag == 0;
  // 1. A plain brush keeps its tip; without custom tips it takes one from the cache.
  if (plain && m_tip != nullptr) {
    // kept
  } else if (plain && m_customCount == 0) {
    FreeTip();
    m_tip = GetBrushTip(m_allocator, w, m_hardness);
  } else if (m_tip != nullptr && m_customCount == 0 && m_lastCustomCount == 0 && m_lastErosion == 0 &&
             m_erosionAmount == 0 && m_lastWidth == w && m_lastHardness == m_hardness && m_noise == 0) {
    // 2. Same width and hardness as the last build, nothing random: kept.
  } else {
    // 3. A new build.
    m_lastWidth = w;
    m_lastHardness = m_hardness;
    m_lastErosion = m_erosionAmount;
    m_lastCustomCount = m_customCount;
    FreeTip();
    // 4. The round tip, or one of the caller's tips, never the same one more than three times running.
    if (m_customCount == 0) {
      m_tip = GetBrushTip(m_allocator, w, m_hardness);
    } else {
      int32_t i = BrushRand() % m_customCount;
      // The first pick sets the count to 0, the second and third in a row raise it to 1 and 2, and
      // a fourth reaches 3 and moves on to the next tip. With a single tip, (0 + 1) % 1 is 0
      // again, so that tip simply goes on being used.
      if (i == m_lastCustom) {
        if (++m_repeatCount >= kMaxTipRepeats) i = (i + 1) % m_customCount;
      }
      if (i != m_lastCustom) {
        m_lastCustom = i;
        m_repeatCount = 0;
      }
      // A copy, because noise and erosion work on m_tip itself and the stored tip must stay as it
      // was for later dabs.
      m_tip = BrushCopyImage(m_allocator, m_customTips[i]);
    }
    // 5-7. Noise, erosion, and a caller's tip resized to the dab.
    if (m_tip != nullptr && m_noise != 0) AddTipNoise(m_tip, m_noise);
    if (m_tip != nullptr && m_erosionAmount != 0)
      ErodeTip(m_tip, BrushTrunc(w), m_erosionAmount, m_erosionFalloff, m_erosionDepth);
    if (m_tip != nullptr && m_customCount > 0 && static_cast<float>(size()) != w) {
      // Passes the dab's width against the nominal size, so the tip changes in that proportion. If
      // the resize fails, m_tip becomes null and PrepareTip turns the dab away.
      CodecImage* resized = ResizeTip(m_allocator, m_tip, BrushTrunc(w), size());
      BrushFreeImage(m_allocator, m_tip);
      m_tip = resized;
    }
  }
  // 8. Where the dab point sits inside the tip.
  m_halfWidth = m_tip ? m_tip->width / 2 : 0;
  m_halfHeight = m_tip ? m_tip->height / 2 : 0;
}

// The earlier shifted copy is released first, since each dab has its own sub-pixel offset. Without
// a shift m_shifted merely borrows m_tip. A failed shift leaves it null, so the dab is dropped and
// not painted at the wrong offset.
void CBrush2::ShiftTipForDab(const VelBrushDab& dab) {
  if (m_shiftOwned) BrushFreeImage(m_allocator, m_shifted);
  m_shifted = m_tip;
  m_shiftOwned = false;
  // Tips narrower or lower than 2 pixels are painted unshifted.
  if (m_subPixel != 0 && (dab.subX != 0 || dab.subY != 0) && m_tip && m_tip->width >= 2 &&
      m_tip->height >= 2) {
    m_shifted = ShiftTip(m_allocator, m_tip, dab.subX, dab.subY);
    m_shiftOwned = m_shifted != nullptr;
  }
}

bool CBrush2::PrepareTip(const VelBrushDab& dab) {
  BuildTip(dab);
  if (m_tip == nullptr) return false;
  ShiftTipForDab(dab);
  return m_shifted != nullptr;
}

void CBrush2::BeginTarget(const VelBrushTarget& target, VelBrushUndoEntry* entry, bool refuse) {
  // Forgetting the last pick lets the stroke start with any of the caller's tips, whatever the one
  // before ended on.
  m_repeatCount = 0;
  m_lastCustom = -1;
  m_target = target;
  // Widened by the reach of a tip on each side, because a dab centred outside the layer can still
  // touch it.
  SetVisibleBox(CodecRect{target.rect.left - kTipReach, target.rect.top - kTipReach,
                          target.rect.right + kTipReach, target.rect.bottom + kTipReach});
  if (entry != nullptr) {
    m_undoEntry = entry;
    // Only the paint brush changes colour, so the others do not ask for colour tiles. When no
    // store can be had, m_refuse makes PaintDab skip the dabs, so nothing is painted that could
    // not be undone.
    m_store = TileStoreAttach(m_allocator, entry, m_kind, target, m_kind == kBrushKindPaint);
    m_refuse = m_store == nullptr;
  } else if (refuse) {
    m_undoEntry = nullptr;
    m_store = nullptr;
    m_refuse = true;
  }
}

VelBrushTileSet* CBrush2::SaveTiles(const VelBrushTarget& target, const CodecRect& rect, bool* failed) {
  // Without a store *failed stays as it was, so the dab is painted with no undo.
  if (m_store == nullptr) return nullptr;
  TileSetSave(m_allocator, m_store->tiles, target, rect, failed);
  return m_store->tiles;
}

int32_t CBrush2::PaintDab(const VelBrushTarget& target, const VelBrushDab& dab, CodecRect* rect) {
  // ForgetTarget leaves a null alpha plane, so dabs still queued after it end here.
  if (m_refuse || target.alpha == nullptr || !CanPaint()) return 0;
  // 1-3. The tip and the dab's rectangle, clipped to the layer.
  if (!PrepareTip(dab)) return 0;
  // In 64 bits: a dab handed in at the edge of the int32 range must not wrap into the picture.
  const int64_t left = int64_t{dab.x} - m_halfWidth, top = int64_t{dab.y} - m_halfHeight;
  // Right and bottom are exclusive. A tip 21 wide has a half width of 10, so at x = 100 it covers
  // 90 up to but not including 111.
  const int64_t right = left + m_shifted->width, bottom = top + m_shifted->height;
  if (right <= target.rect.left || bottom <= target.rect.top || left >= target.rect.right ||
      top >= target.rect.bottom)
    return 0;
  // Narrowing to 32 bits has to wait for the overlap test above, which has by now turned away dabs
  // far outside the layer.
  const CodecRect dabRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                          static_cast<int32_t>(bottom)};
  const CodecRect clip = BrushRectIntersect(dabRect, target.rect);
  if (BrushRectEmpty(clip)) return 0;
  // 4. The tiles under the dab, from before the stroke; a dab whose tiles cannot be kept is not painted.
  bool failed = false;
  // Must come before the kernel, as it keeps the pixels about to be overwritten. The paint brush
  // also reads m_dabTiles back within the same dab.
  m_dabTiles = SaveTiles(target, clip, &failed);
  if (failed) return 0;
  // 5-6. The class kernel.
  if (rect) *rect = clip;
  Kernel(target, dab, dabRect, clip);
  return 1;
}

// The queue is emptied even if no dab can be painted. In that case the result is 0 and *rect is
// left alone.
int32_t CBrush2::Flush(CodecRect* rect) {
  CodecRect painted{0, 0, 0, 0};
  bool any = false;
  VelBrushDab dab;
  while (PopDab(&dab)) {
    CodecRect one;
    if (PaintDab(m_target, dab, &one) == 0) continue;
    // The first rectangle is taken as it is; a union with the zero start value could pull in the
    // layer's origin.
    painted = any ? BrushRectUnion(painted, one) : one;
    any = true;
  }
  if (any && rect) *rect = painted;
  return any ? 1 : 0;
}

void CMaskBrush::Kernel(const VelBrushTarget& target, const VelBrushDab&, const CodecRect& dabRect,
                        const CodecRect& clip) {
  const int32_t tipPitch = m_shifted->pitch[0];
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    uint8_t* a = AlphaRow(target, y) + clip.left;
    // Starts at the part of the tip that survived clipping: with the dab's left at -5 and the
    // clip's at 0, reading begins at tip column 5.
    const uint8_t* t =
        m_shifted->plane[0] + static_cast<int64_t>(y - dabRect.top) * tipPitch + (clip.left - dabRect.left);
    const int32_t n = clip.right - clip.left;
    // Taking the larger value means overlapping dabs do not build up: alpha 200 under tip 120
    // stays 200. The dab's strength plays no part.
    for (int32_t x = 0; x < n; ++x) a[x] = std::max(a[x], t[x]);
  }
}

void CEraseBrushs::Kernel(const VelBrushTarget& target, const VelBrushDab& dab, const CodecRect& dabRect,
                          const CodecRect& clip) {
  const int32_t tipPitch = m_shifted->pitch[0];
  const int32_t s = dab.strength;
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    uint8_t* a = AlphaRow(target, y) + clip.left;
    const uint8_t* t =
        m_shifted->plane[0] + static_cast<int64_t>(y - dabRect.top) * tipPitch + (clip.left - dabRect.left);
    const int32_t n = clip.right - clip.left;
    if (s == 1024) {
      for (int32_t x = 0; x < n; ++x) a[x] = static_cast<uint8_t>(std::max(a[x] - t[x], 0));
    } else {
      // Alpha 200 under tip 120 falls to 80 at full strength, and at 512 by 512 * 120 / 1024 = 60
      // to 140. Unlike the mask brush, overlapping dabs add up, down to the floor of 0.
      for (int32_t x = 0; x < n; ++x) a[x] = static_cast<uint8_t>(std::max(a[x] - s * t[x] / 1024, 0));
    }
  }
}

CPaintBrushs::~CPaintBrushs() {
  FreeBuffers();
}

void CPaintBrushs::FreeBuffers() {
  BrushFreeImage(m_allocator, m_bufferColor);
  BrushFreeImage(m_allocator, m_bufferAlpha);
  m_bufferColor = m_bufferAlpha = nullptr;
}

void CPaintBrushs::SetOpacity(int32_t percent) {
  // Percent to 0..255, rounded: 50 gives (12750 + 50) / 100 = 128 and 100 gives 255.
  m_opacity = std::clamp(BrushClamp((int64_t{percent} * 255 + 50) / 100, INT32_MIN, INT32_MAX), 0, 255);
}

void CPaintBrushs::ResetState() {
  CBrush2::ResetState();
  m_opacity = 255;
}

void CPaintBrushs::BeginTarget(const VelBrushTarget& target, VelBrushUndoEntry* entry, bool refuse) {
  // The old buffers hold the previous stroke and were sized for its layer, so they go before the
  // new binding.
  FreeBuffers();
  CBrush2::BeginTarget(target, entry, refuse);
  if (m_opacity < 255 && target.color && target.alpha) {
    const int32_t w = target.rect.right - target.rect.left, h = target.rect.bottom - target.rect.top;
    m_bufferColor = BrushAllocImage(m_allocator, kBrushColorFormat, w, h);
    m_bufferAlpha = BrushAllocImage(m_allocator, kBrushAlphaFormat, w, h);
    // Alpha has to start at 0 because dabs accumulate in it. Colour needs no clearing: Kernel
    // writes it for the whole clip before the blend reads that clip.
    if (m_bufferAlpha) CodecMemSet(m_bufferAlpha->plane[0], 0, m_bufferAlpha->pitch[0] * h);
    // Both buffers or neither. With neither, CanPaint turns away dabs below full opacity.
    if (!m_bufferColor || !m_bufferAlpha) FreeBuffers();
  }
}

void CPaintBrushs::Kernel(const VelBrushTarget& target, const VelBrushDab& dab, const CodecRect& dabRect,
                          const CodecRect& clip) {
  if (target.color == nullptr) return;
  const int32_t tipPitch = m_shifted->pitch[0];
  const int32_t s = dab.strength;
  // Strength 512 gives 127, which BlendMul then applies to the tip. At 1024 the tip value is used
  // directly.
  const int32_t weakened = s * 255 / 1024;
  const uint8_t K[3] = {static_cast<uint8_t>(m_color & 0xFF), static_cast<uint8_t>((m_color >> 8) & 0xFF),
                        static_cast<uint8_t>((m_color >> 16) & 0xFF)};
  const bool direct = m_opacity >= 255;
  CodecImage* colorPlane = direct ? target.color : m_bufferColor;
  CodecImage* alphaPlane = direct ? target.alpha : m_bufferAlpha;
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    uint8_t* a = alphaPlane->plane[0] + static_cast<int64_t>(y) * alphaPlane->pitch[0];
    uint8_t* c = colorPlane->plane[0] + static_cast<int64_t>(y) * colorPlane->pitch[0];
    const uint8_t* t = m_shifted->plane[0] + static_cast<int64_t>(y - dabRect.top) * tipPitch - dabRect.left;
    for (int32_t x = clip.left; x < clip.right; ++x) {
      const int32_t tp = s == 1024 ? t[x] : BlendMul(weakened, t[x]);
      // The screen brings alpha towards 255 without passing it: alpha 128 under tip 128 gives 128
      // + 128 - 64 = 192.
      const int32_t n = BlendScreen(a[x], tp);
      uint8_t* px = c + static_cast<int64_t>(x) * 3;
      if (direct) {
        // The share of the new alpha that comes from this dab, in 1/256. With 128 of 192 it is
        // 170, so a colour byte goes from 0 to 169 for a brush byte of 255. On an empty pixel it
        // is 256 and the brush colour replaces the old one; where the tip is 0 it is 0 and the
        // colour stays.
        const int32_t weight = BlendDiv(tp, n);
        for (int32_t k = 0; k < 3; ++k) px[k] = BlendMix(px[k], K[k], weight);
      } else {
        px[0] = K[0], px[1] = K[1], px[2] = K[2];
      }
      a[x] = static_cast<uint8_t>(n);
    }
  }
  if (direct) return;
  // At a stroke opacity: the stroke so far, from its buffer, over the layer as it was before the stroke.
  if (m_dabTiles) TileSetRestore(m_dabTiles, target, clip);
  VelBrushBlendLayer(target.color, target.alpha, m_bufferColor, m_bufferAlpha, m_opacity, clip, clip);
}
