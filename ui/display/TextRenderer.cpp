#include "ui/display/TextRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "platform/TextLayout.h"
#include "ui/render/Device.h"
#include "ui/render/Textures.h"
#include "ui/window/Application.h"

namespace PubQuillon {

bool RectIsEmpty(const TextIntRect* r) {
  return !r || r->left >= r->right || r->top >= r->bottom;
}

int32_t RectUnion(TextIntRect* out, const TextIntRect& a, const TextIntRect& b) {
  if (!out) return 0;
  const bool ea = RectIsEmpty(&a), eb = RectIsEmpty(&b);
  if (ea && eb) return 0;
  if (ea) {
    *out = b;
  } else if (eb) {
    *out = a;
  } else {
    *out = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
  }
  return 1;
}

void RectInflate(TextIntRect* r, int32_t dx, int32_t dy) {
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
}

void RectOffset(TextIntRect* r, int32_t dx, int32_t dy) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}

int32_t CeilAboveOne(double x) {
  return x > 1 ? static_cast<int32_t>(std::ceil(x)) : 0;
}

int32_t DoublesDiffer(double a, double b) {
  return std::fabs(a - b) > 1e-9 ? 1 : 0;
}

PackedBitmap NewPackedBitmap(int32_t width, int32_t height, int32_t bitCount) {
  if (width <= 0 || height <= 0 || (bitCount != 32 && bitCount != 8)) return nullptr;
  const int64_t row = bitCount == 32 ? int64_t{width} * 4 : width;
  const int64_t bytes = row * height;
  if (bytes > (int64_t{1} << 31)) return nullptr;
  auto* block = new (std::nothrow) uint8_t[sizeof(PackedBitmapHeader) + static_cast<size_t>(bytes)]();
  if (!block) return nullptr;
  auto* h = reinterpret_cast<PackedBitmapHeader*>(block);
  h->size = sizeof(PackedBitmapHeader);
  h->width = width;
  h->height = height;
  h->planes = 1;
  h->bitCount = static_cast<uint16_t>(bitCount);
  h->sizeImage = static_cast<uint32_t>(bytes);
  return PackedBitmap(h);
}

namespace {

const uint8_t* T() {
  return GetMulDiv255Table();
}
inline uint8_t Mul(uint32_t v, uint32_t c) {
  return T()[(v << 8) | (c & 0xFF)];
}

plat::TextFont PlatFont(const TextFontDescription& f, double scaleY) {
  plat::TextFont out;
  out.family = plat::WideToUtf8(f.faceName);
  out.cellHeight = std::ceil(f.height * scaleY);
  out.weight = f.weight;
  out.italic = f.italic;
  out.underline = f.underline;
  out.strikeout = f.strikeout;
  return out;
}

}  // namespace

PackedBitmap ColourCoverage(const PackedBitmapHeader* mask, uint32_t colour) {
  if (!mask || mask->bitCount != 8) return nullptr;
  PackedBitmap out = NewPackedBitmap(mask->width, mask->height, 32);
  if (!out) return nullptr;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(mask + 1);
  uint8_t* dst = BitmapRows(out.get());
  const size_t n = static_cast<size_t>(mask->width) * mask->height;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = src[i];
    dst[i * 4 + 0] = Mul(v, colour);
    dst[i * 4 + 1] = Mul(v, colour >> 8);
    dst[i * 4 + 2] = Mul(v, colour >> 16);
    dst[i * 4 + 3] = static_cast<uint8_t>(v);
  }
  return out;
}

namespace {
// Device pixels per logical unit of the display (1 without an application).
void DisplayScale(double* sx, double* sy) {
  Application* app = GetApplication();
  *sx = app ? app->GetRenderThread().GetScaleX() : 1.0;
  *sy = app ? app->GetRenderThread().GetScaleY() : 1.0;
}
}  // namespace

TextRenderer::TextRenderer() {
  DisplayScale(&scaleX_, &scaleY_);
}

int32_t TextRenderer::UpdateScale(const Element* element) {
  double sx = 1, sy = 1;
  bool changed = false;
  const Application* app = GetApplication();
  if (app && app->GetOption(kOptionTextAtElementScale)) {
    if (element) {
      const DPOINT unit = element->LocalToWindowSize(1, 1);
      sx = std::fabs(unit.x);
      sy = std::fabs(unit.y);
    }
    changed = DoublesDiffer(sx, scaleX_) || DoublesDiffer(sy, scaleY_);
  } else {
    DisplayScale(&sx, &sy);
    changed = sx != scaleX_ || sy != scaleY_;
  }
  // A collapsed transform leaves nothing to draw at: keep the last scale.
  if (!changed || !(sx > 0) || !(sy > 0)) return 0;
  scaleX_ = sx;
  scaleY_ = sy;
  const double w = desiredW_, h = desiredH_;
  layoutDirty_ = 1;
  Rerender();
  // The bitmap is drawn again at the new scale even when the logical size stays.
  bitmapDirty_ = 1;
  return DoublesDiffer(w, desiredW_) || DoublesDiffer(h, desiredH_) ? 1 : 0;
}

int32_t TextRenderer::SetText(const wchar_t* text) {
  const std::wstring t = text ? text : L"";
  if (t == text_) return 0;
  text_ = t;
  layoutDirty_ = bitmapDirty_ = 1;
  return 1;
}

void TextRenderer::SetFont(const TextFontDescription& font) {
  font_ = font;
  layoutDirty_ = bitmapDirty_ = 1;
}

void TextRenderer::SetForeground(uint32_t argb) {
  if (argb == foreground_) return;
  foreground_ = argb;
  bitmapDirty_ = 1;
}

#define LUMETRIX_TEXT_SETTER(Name, field) \
  void TextRenderer::Name(int32_t v) {    \
    if (v == field) return;               \
    field = v;                            \
    layoutDirty_ = bitmapDirty_ = 1;      \
  }
LUMETRIX_TEXT_SETTER(SetHotkeyPrefix, hotkey_)
LUMETRIX_TEXT_SETTER(SetTextAlignment, alignment_)
LUMETRIX_TEXT_SETTER(SetWrapping, wrapping_)
LUMETRIX_TEXT_SETTER(SetLayoutKind, layoutKind_)
LUMETRIX_TEXT_SETTER(SetFontFrom, fontFrom_)
#undef LUMETRIX_TEXT_SETTER

void TextRenderer::SetShadow(const TextShadow* shadow) {
  if (!shadow) {
    if (!shadow_) return;
    shadow_.reset();
  } else {
    if (!shadow_) shadow_ = std::make_unique<TextShadow>();
    const int32_t size = shadow_->size;
    *shadow_ = *shadow;
    shadow_->size = size;
  }
  layoutDirty_ = bitmapDirty_ = 1;
}

void TextRenderer::SetGlow(const TextGlow* glow) {
  if (!glow) {
    if (!glow_) return;
    glow_.reset();
  } else {
    if (!glow_) glow_ = std::make_unique<TextGlow>();
    const int32_t size = glow_->size;
    *glow_ = *glow;
    glow_->size = size;
  }
  layoutDirty_ = bitmapDirty_ = 1;
}

void TextRenderer::GetShadowMargins(TextIntRect* r) const {
  if (!shadow_) return;
  const int32_t s = CeilAboveOne(shadow_->feather);
  RectInflate(r, s, s);
  RectOffset(r, static_cast<int32_t>(shadow_->offsetX), static_cast<int32_t>(shadow_->offsetY));
}

void TextRenderer::GetGlowMargins(TextIntRect* r) const {
  if (!glow_) return;
  const int32_t g = CeilAboveOne(glow_->feather);
  RectInflate(r, g, g);
}

void TextRenderer::GetEffectMargins(int32_t* ew, int32_t* eh) const {
  TextIntRect s{0, 0, 1, 1}, g{0, 0, 1, 1}, u{0, 0, 1, 1};
  GetShadowMargins(&s);
  GetGlowMargins(&g);
  RectUnion(&u, s, g);
  *ew = (u.right - u.left) - 1;
  *eh = (u.bottom - u.top) - 1;
}

int32_t TextRenderer::Render(double aw, double ah) {
  const bool ellipsis = layoutKind_ >= 3 && layoutKind_ <= 5;
  if (!layoutDirty_) {
    if (aw != lastW_ || (ellipsis && ah != lastH_)) layoutDirty_ = 1;
    if (!layoutDirty_) return 1;
  }
  layoutDirty_ = 0;
  lastW_ = aw;
  double h = 0;
  if (ellipsis) {
    lastH_ = ah;
    h = ah;
  }
  if (text_.empty()) {
    desiredW_ = desiredH_ = 0;
    return 1;
  }
  int32_t ew = 0, eh = 0;
  GetEffectMargins(&ew, &eh);
  double lw = aw * scaleX_ - ew;
  const double lh = h * scaleY_ - eh;
  originX_ = originY_ = boxW_ = boxH_ = 0;
  double layoutWidth = lw;
  if (wrapping_ == 1 && layoutKind_ == 0) {
    layoutWidth = 102400;
    if (lw < 1e-7) lw = 102400;
  }
  plat::TextFormat format;
  format.alignment = alignment_;
  format.noWrap = wrapping_ == 1;
  format.trimming = layoutKind_;
  format.hotkeyPrefix = hotkey_ != 0;
  const plat::TextFont font = PlatFont(font_, scaleY_);
  plat::TextExtents ext;
  // An unbounded line is laid out free; the reported width is clamped afterwards.
  const double measureWidth = layoutWidth >= 102400 ? 0 : std::max(layoutWidth, 0.0);
  if (font_.faceName.empty() || !plat::MeasureText(text_, font, format, measureWidth, lh, &ext)) {
    desiredW_ = desiredH_ = 0;
    return 0;
  }
  double io = 0;
  if (font_.italic) {
    if (alignment_ == 1 || alignment_ == 2) {
      plat::TextFormat left = format;
      left.alignment = 0;
      plat::TextExtents l;
      if (plat::MeasureText(text_, font, left, measureWidth, lh, &l)) io = l.x;
    } else {
      io = ext.x;
    }
    io = std::max(io, 0.0);
  }
  double width = static_cast<float>(ext.width + io);
  width = std::min(width, std::max(lw, 0.0));
  const double height = ext.height;
  if (width != rawW_ || height != rawH_) bitmapDirty_ = 1;
  rawW_ = width;
  rawH_ = height;
  originX_ = -ext.x;
  originY_ = -ext.y;
  boxW_ = measureWidth > 0 ? measureWidth : ext.boxWidth;
  boxH_ = ext.boxHeight;
  desiredW_ = std::ceil(width + ew) / scaleX_;
  desiredH_ = std::ceil(height + eh) / scaleY_;
  return 1;
}

std::unique_ptr<TextRenderer> TextRenderer::Clone() const {
  auto copy = std::make_unique<TextRenderer>();
  copy->text_ = text_;
  copy->font_ = font_;
  copy->alignment_ = alignment_;
  copy->wrapping_ = wrapping_;
  copy->layoutKind_ = layoutKind_;
  copy->hotkey_ = hotkey_;
  if (shadow_) copy->shadow_ = std::make_unique<TextShadow>(*shadow_);
  if (glow_) copy->glow_ = std::make_unique<TextGlow>(*glow_);
  return copy;
}

PackedBitmap TextRenderer::DrawBitmap() {
  bitmapDirty_ = 0;
  if (text_.empty()) return nullptr;
  Render(lastW_, lastH_);
  bitmapDirty_ = 0;
  int32_t ew = 0, eh = 0;
  GetEffectMargins(&ew, &eh);
  const int32_t W = static_cast<int32_t>(std::ceil(desiredW_ * scaleX_ - 1e-11)) - ew;
  const int32_t H = static_cast<int32_t>(std::ceil(desiredH_ * scaleY_ - 1e-11)) - eh;
  PackedBitmap mask = NewPackedBitmap(W, H, 8);
  if (!mask) return nullptr;
  plat::TextFormat format;
  format.alignment = alignment_;
  format.noWrap = wrapping_ == 1;
  format.trimming = layoutKind_;
  format.hotkeyPrefix = hotkey_ != 0;
  if (!plat::DrawTextCoverage(text_, PlatFont(font_, scaleY_), format, originX_, originY_,
                              boxW_ >= 102400 ? 0 : boxW_, boxH_, W, H, BitmapRows(mask.get()), W))
    return nullptr;
  if (shadow_ || glow_) return ComposeEffects(mask.get());
  return ColourCoverage(mask.get(), foreground_);
}

PackedBitmap TextRenderer::ComposeEffects(const PackedBitmapHeader* mask) const {
  if (!mask || mask->bitCount != 8) return nullptr;
  const int32_t W = mask->width, H = mask->height;
  const TextIntRect text{0, 0, W, H};
  TextIntRect canvas = text;
  int32_t sdx = 0, sdy = 0;
  if (shadow_) {
    TextIntRect s = text;
    const int32_t f = CeilAboveOne(shadow_->feather);
    RectInflate(&s, f, f);
    sdx = static_cast<int32_t>(shadow_->offsetX);
    sdy = static_cast<int32_t>(shadow_->offsetY);
    RectOffset(&s, sdx, sdy);
    RectUnion(&canvas, canvas, s);
  }
  PackedBitmap glowMask;
  int32_t g = 0;
  if (glow_) {
    glowMask = MakeGlowMask(mask);
    g = CeilAboveOne(glow_->feather);
    TextIntRect gr = text;
    RectInflate(&gr, g, g);
    RectUnion(&canvas, canvas, gr);
  }
  const int32_t CW = canvas.right - canvas.left, CH = canvas.bottom - canvas.top;
  PackedBitmap out = NewPackedBitmap(CW, CH, 32);
  if (!out) return nullptr;
  uint8_t* dst = BitmapRows(out.get());
  const uint8_t* m = reinterpret_cast<const uint8_t*>(mask + 1);
  if (shadow_) {
    const uint32_t c = shadow_->colour;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const int32_t tx = x + sdx - canvas.left, ty = y + sdy - canvas.top;
        if (tx < 0 || ty < 0 || tx >= CW || ty >= CH) continue;
        const uint32_t a =
            static_cast<uint32_t>(static_cast<int32_t>(m[y * W + x] * shadow_->opacity)) & 0xFF;
        uint8_t* p = dst + (static_cast<size_t>(ty) * CW + tx) * 4;
        p[0] = Mul(a, c);
        p[1] = Mul(a, c >> 8);
        p[2] = Mul(a, c >> 16);
        p[3] = static_cast<uint8_t>(a);
      }
  }
  auto over = [&](const uint8_t* cov, int32_t w, int32_t h, int32_t left, int32_t top, uint32_t c) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const int32_t tx = x + left, ty = y + top;
        if (tx < 0 || ty < 0 || tx >= CW || ty >= CH) continue;
        const uint32_t v = cov[static_cast<size_t>(y) * w + x];
        const double k = 1 - v / 255.0;
        uint8_t* p = dst + (static_cast<size_t>(ty) * CW + tx) * 4;
        p[0] = static_cast<uint8_t>(static_cast<int32_t>(Mul(v, c) + k * p[0]));
        p[1] = static_cast<uint8_t>(static_cast<int32_t>(Mul(v, c >> 8) + k * p[1]));
        p[2] = static_cast<uint8_t>(static_cast<int32_t>(Mul(v, c >> 16) + k * p[2]));
        p[3] = static_cast<uint8_t>(static_cast<int32_t>(v + k * p[3]));
      }
  };
  if (glowMask)
    over(reinterpret_cast<const uint8_t*>(glowMask.get() + 1), glowMask->width, glowMask->height,
         -g - canvas.left, -g - canvas.top, glow_->colour);
  over(m, W, H, -canvas.left, -canvas.top, foreground_);
  return out;
}

PackedBitmap TextRenderer::MakeGlowMask(const PackedBitmapHeader* mask) const {
  if (!mask || mask->bitCount != 8 || !glow_) return nullptr;
  const int32_t g = CeilAboveOne(glow_->feather);
  const int32_t W = mask->width + 2 * g, H = mask->height + 2 * g;
  PackedBitmap out = NewPackedBitmap(W, H, 8);
  if (!out) return nullptr;
  uint8_t* a = BitmapRows(out.get());
  const uint8_t* src = reinterpret_cast<const uint8_t*>(mask + 1);
  for (int32_t y = 0; y < mask->height; ++y)
    std::memcpy(a + static_cast<size_t>(y + g) * W + g, src + static_cast<size_t>(y) * mask->width,
                static_cast<size_t>(mask->width));
  const int32_t n = std::clamp(static_cast<int32_t>(std::ceil(glow_->feather)), 2, 32);
  const int32_t c = n / 2;
  std::vector<uint8_t> b(static_cast<size_t>(W) * H);
  std::vector<uint8_t> D(static_cast<size_t>(256) * n);
  for (size_t i = 0; i < D.size(); ++i) D[i] = static_cast<uint8_t>((static_cast<size_t>(c) + i) / n);
  // One running sum per line; indexes outside the line repeat its edge pixel.
  auto pass = [&](const uint8_t* in, uint8_t* outp, int32_t lines, int32_t length, int32_t step,
                  int32_t lineStep) {
    for (int32_t l = 0; l < lines; ++l) {
      const uint8_t* line = in + static_cast<size_t>(l) * lineStep;
      uint8_t* o = outp + static_cast<size_t>(l) * lineStep;
      auto at = [&](int32_t i) { return line[static_cast<size_t>(std::clamp(i, 0, length - 1)) * step]; };
      uint32_t sum = 0;
      for (int32_t i = -c; i < -c + n; ++i) sum += at(i);
      for (int32_t x = 0; x < length; ++x) {
        o[static_cast<size_t>(x) * step] = D[sum];
        sum += at(x - c + n);
        sum -= at(x - c);
      }
    }
  };
  pass(a, b.data(), H, W, 1, W);
  pass(b.data(), a, W, H, W, 1);
  return out;
}

const TextureLimits& GetTextureLimits() {
  static TextureLimits limits;
  static bool filled = false;
  if (!filled) {
    filled = true;
    {
      plat::WindowSystem* ws = &plat::GetWindowSystem();
      int32_t w = 0, h = 0;
      ws->GetScreenSize(&w, &h);
      if (w > 0 && h > 0) {
        limits.screenWidth = static_cast<uint32_t>(w);
        limits.screenHeight = static_cast<uint32_t>(h);
      }
    }
    Application* app = GetApplication();
    IRenderDevice* device = app ? app->GetDefaultRenderDevice() : nullptr;
    if (device && device->IsHardware() && device->GetGraphics()) {
      const int32_t max = device->GetGraphics()->GetInfo().maxSurfaceSize;
      if (max > 0) limits.maxTextureWidth = limits.maxTextureHeight = static_cast<uint32_t>(max);
    }
  }
  return limits;
}

}  // namespace PubQuillon
