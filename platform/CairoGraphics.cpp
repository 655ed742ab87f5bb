// The software drawing device: cairo image surfaces in ARGB32 (premultiplied, blue-green-red-alpha
// bytes in memory on little-endian machines), drawn without antialiasing.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Graphics.h"
#include "platform/NativeWindow.h"

namespace plat {

PixelRect PixelRect::Intersect(const PixelRect& o) const {
  PixelRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
              std::min(bottom, o.bottom)};
  if (r.IsEmpty()) r = {0, 0, 0, 0};
  return r;
}

// Applies this matrix first and t second, on row vectors, so the order matters. Scale 2 then move
// 10 takes x = 3 to 16; move 10 then scale 2 takes it to 26.
Affine Affine::Then(const Affine& t) const {
  return {a * t.a + b * t.c, a * t.b + b * t.d,       c * t.a + d * t.c,
          c * t.b + d * t.d, e * t.a + f * t.c + t.e, e * t.b + f * t.d + t.f};
}

bool Affine::IsFinite() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
         std::isfinite(f);
}

// The last column of t is 0, 0, 1, so p, q and r pass through unchanged. A move by 10 turns a into
// a + 10p, c into c + 10q and e into e + 10r, which is exactly 10 pixels once x is divided by W.
Projective Projective::Then(const Affine& t) const {
  // Row form [x y 1] x [a b p; c d q; e f r] x [ta tb 0; tc td 0; te tf 1].
  return {a * t.a + b * t.c + p * t.e,
          a * t.b + b * t.d + p * t.f,
          c * t.a + d * t.c + q * t.e,
          c * t.b + d * t.d + q * t.f,
          e * t.a + f * t.c + r * t.e,
          e * t.b + f * t.d + r * t.f,
          p,
          q,
          r};
}

bool Projective::IsFinite() const {
  for (double v : {a, b, c, d, e, f, p, q, r})
    if (!std::isfinite(v)) return false;
  return true;
}

// Fallback for a device without perspective: a matrix that isn't affine draws nothing and reports
// nothing. CairoGraphics overrides it.
void GraphicsDevice::DrawSurfaceAreaProjective(GraphicsSurface* source, const SourceArea& area,
                                               const Projective& matrix, double width, double height,
                                               uint8_t alpha) {
  if (matrix.IsAffine()) DrawSurfaceArea(source, area, matrix.ToAffine(), width, height, alpha);
}

// Works on any device, since it uses only the virtual calls: read both surfaces back, multiply the
// colour by the mask on the CPU, upload the product and draw it with DrawSurfaceArea.
void GraphicsDevice::DrawSurfaceMasked(GraphicsSurface* source, const SourceArea& area, GraphicsSurface* mask,
                                       const SourceArea& maskArea, bool reverse, const Affine& matrix,
                                       double width, double height, uint8_t alpha) {
  if (!source || !mask || alpha == 0 || !source->IsAlive() || !mask->IsAlive()) return;
  // Must come before the conversions below: turning a NaN into an integer is undefined, and
  // clamping doesn't remove it.
  for (double v : {area.left, area.top, area.right, area.bottom, maskArea.left, maskArea.top, maskArea.right,
                   maskArea.bottom})
    if (!std::isfinite(v)) return;
  const int32_t sw = source->Width(), sh = source->Height(), mw = mask->Width(), mh = mask->Height();
  auto whole = [](double v, int32_t limit) {
    return static_cast<int32_t>(std::clamp(std::floor(v + 0.5), 0.0, static_cast<double>(limit)));
  };
  PixelRect r{whole(area.left, sw), whole(area.top, sh), whole(area.right, sw), whole(area.bottom, sh)};
  // An area thinner than a pixel can round to nothing: 3.1..3.4 becomes 3..3 and is widened to
  // 3..4. At the far edge of the surface there is no column to widen into, so the area stays empty
  // and the next check returns.
  if (r.right == r.left && r.left < sw) ++r.right;  // a single column of samples
  if (r.bottom == r.top && r.top < sh) ++r.bottom;
  if (r.IsEmpty()) return;
  const int32_t w = r.Width(), h = r.Height();
  // The mask pixel under the centre of each source pixel, clamped to the mask's edges.
  const double aw = area.right - area.left, ah = area.bottom - area.top;
  // Mask pixels per source pixel. With 100 source columns over 50 mask columns kx is 0.5, so
  // column 10, centre 10.5, reads mask column 5. A zero or negative extent gives 0, and every
  // column then reads the mask at maskArea.left.
  const double kx = aw > 0 ? (maskArea.right - maskArea.left) / aw : 0;
  const double ky = ah > 0 ? (maskArea.bottom - maskArea.top) / ah : 0;
  auto maskIndex = [](double position, int32_t size) {
    return static_cast<int32_t>(std::clamp(std::floor(position), 0.0, static_cast<double>(size - 1)));
  };
  std::vector<int32_t> columns(static_cast<size_t>(w)), rows(static_cast<size_t>(h));
  for (int32_t x = 0; x < w; ++x)
    columns[static_cast<size_t>(x)] = maskIndex(maskArea.left + (r.left + x + 0.5 - area.left) * kx, mw);
  for (int32_t y = 0; y < h; ++y)
    rows[static_cast<size_t>(y)] = maskIndex(maskArea.top + (r.top + y + 0.5 - area.top) * ky, mh);
  // Only the part of the mask those pixels fall on is read.
  const auto [minX, maxX] = std::minmax_element(columns.begin(), columns.end());
  // The smallest and largest index are searched for, not taken from the ends, because a mask area
  // with right below left makes the indices run backwards.
  const auto [minY, maxY] = std::minmax_element(rows.begin(), rows.end());
  // The indices are inclusive and a PixelRect's right and bottom are exclusive, hence the + 1.
  const PixelRect m{*minX, *minY, *maxX + 1, *maxY + 1};
  std::vector<uint8_t> colour(static_cast<size_t>(w) * h * 4),
      alphas(static_cast<size_t>(m.Width()) * m.Height() * 4);
  if (!ReadPixels(source, r, colour.data(), w * 4) || !ReadPixels(mask, m, alphas.data(), m.Width() * 4))
    return;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = &colour[static_cast<size_t>(y) * w * 4];
    const uint8_t* maskRow =
        &alphas[static_cast<size_t>(rows[static_cast<size_t>(y)] - m.top) * m.Width() * 4];
    for (int32_t x = 0; x < w; ++x) {
      // Byte 3 of a pixel is its alpha; the mask's colour plays no part.
      const uint32_t a = maskRow[static_cast<size_t>(columns[static_cast<size_t>(x)] - m.left) * 4 + 3];
      // Mask and overall alpha become one factor from 0 to 65025 (255 x 255), so there is only one
      // rounding per channel.
      const uint32_t factor = (reverse ? 255 - a : a) * alpha;
      for (int c = 0; c < 4; ++c) {
        uint8_t& v = row[static_cast<size_t>(x) * 4 + c];
        // Adding half the divisor rounds to nearest: v = 200 with mask 128 and alpha 255 gives
        // (6528000 + 32512) / 65025 = 100. The largest product, 255 x 65025, fits easily in 32
        // bits. All four channels are scaled alike, which keeps the pixel premultiplied.
        v = static_cast<uint8_t>((v * factor + 32512) / 65025);
      }
    }
  }
  auto product = CreateSurfaceFromPixels(w, h, colour.data(), w * 4);
  if (!product) return;
  // The product starts at r, so the area is shifted by r's corner and keeps its fraction: left 2.3
  // with r.left 2 becomes 0.3. Alpha is 255 because the factor above has already applied it.
  DrawSurfaceArea(product.get(),
                  {area.left - r.left, area.top - r.top, area.right - r.left, area.bottom - r.top}, matrix,
                  width, height, 255);
}

namespace {

// cairo's own surface limit.
constexpr int32_t kCairoMaxSize = 32767;

// Owns one cairo reference: the constructor takes over the caller's and the destructor drops it.
// Get only lends the pointer.
class CairoSurface final : public GraphicsSurface {
 public:
  explicit CairoSurface(cairo_surface_t* s) : surface_(s) {}
  ~CairoSurface() override { cairo_surface_destroy(surface_); }
  int32_t Width() const override { return cairo_image_surface_get_width(surface_); }
  int32_t Height() const override { return cairo_image_surface_get_height(surface_); }
  bool IsAlive() const override { return true; }
  cairo_surface_t* Get() const { return surface_; }

 private:
  cairo_surface_t* surface_;
};

// cairo takes its numbers in the order xx, yx, xy, yy, x0, y0, which is a to f as they stand: x' =
// a x + c y + e and y' = b x + d y + f.
cairo_matrix_t ToCairo(const Affine& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.e, m.f);
  return c;
}

// A one-pixel repeating source holding the exact premultiplied bytes (cairo's RGBA doubles would round).
cairo_pattern_t* SolidPattern(uint32_t argb, cairo_surface_t** holder) {
  *holder = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  // Direct access to a cairo surface's bytes needs a flush before it and mark_dirty after it, here
  // and wherever this file writes pixels itself.
  cairo_surface_flush(*holder);
  // ARGB32 is a 32-bit word in the machine's own byte order, so the value is copied as it is. It
  // must already be premultiplied.
  std::memcpy(cairo_image_surface_get_data(*holder), &argb, 4);
  cairo_surface_mark_dirty(*holder);
  // The pattern takes its own reference to the surface, so the caller has to destroy both the
  // pattern and the holder.
  cairo_pattern_t* p = cairo_pattern_create_for_surface(*holder);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  return p;
}

// BeginDraw pushes a frame and EndDraw pops it; clipping and drawing act on the top frame and do
// nothing without one. Creating surfaces and copying pixels need no frame. Whole-pixel copies and
// fills go through cairo, while scaled, turned or perspective areas are computed here and written
// straight into the target's bytes.
class CairoGraphics final : public GraphicsDevice {
 public:
  // Frees the contexts of frames left open. EndDraw still touches each target, so those surfaces
  // must outlive the device or have their frames ended first.
  ~CairoGraphics() override {
    while (!stack_.empty()) EndDraw();
  }
  bool IsHardware() const override { return false; }
  GraphicsInfo GetInfo() const override {
    return {"cairo image surface", cairo_version_string(), kCairoMaxSize, false};
  }

  std::unique_ptr<GraphicsSurface> CreateSurface(int32_t width, int32_t height) override {
    if (width < 1 || height < 1 || width > kCairoMaxSize || height > kCairoMaxSize) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // cairo reports failure through an error surface, not a null pointer, so the status is what
    // has to be tested.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      return nullptr;
    }
    return std::make_unique<CairoSurface>(s);  // cairo clears new image surfaces
  }

  std::unique_ptr<GraphicsSurface> CreateSurfaceFromPixels(int32_t width, int32_t height,
                                                           const uint8_t* pixels, int32_t stride) override {
    // Compared in 64 bits, because the width hasn't been checked yet and width * 4 could overflow
    // 32 bits. A width below 1 may pass here but is refused by CreateSurface.
    if (!pixels || stride < static_cast<int64_t>(width) * 4) return nullptr;
    auto surface = CreateSurface(width, height);
    if (!surface) return nullptr;
    cairo_surface_t* s = static_cast<CairoSurface*>(surface.get())->Get();
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    const int32_t dstStride = cairo_image_surface_get_stride(s);
    // Copied row by row because the caller's stride may be wider than cairo's.
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(data + static_cast<size_t>(y) * dstStride, pixels + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(width) * 4);
    cairo_surface_mark_dirty(s);
    return surface;
  }

  // Frames nest: drawing moves to the new target until the matching EndDraw. A null target or
  // another device's surface fails the cast and is refused, and no frame is pushed. The clip
  // starts as the whole target.
  bool BeginDraw(GraphicsSurface* target) override {
    auto* t = dynamic_cast<CairoSurface*>(target);
    if (!t) return false;
    cairo_t* cr = cairo_create(t->Get());
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
      cairo_destroy(cr);
      return false;
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    stack_.push_back({cr, t, {0, 0, t->Width(), t->Height()}});
    return true;
  }
  // The outer frame carries on with its own context, so its clip is as it was. The pop comes last
  // because both lines before it read the top frame.
  void EndDraw() override {
    if (stack_.empty()) return;
    cairo_destroy(stack_.back().cr);
    cairo_surface_flush(stack_.back().target->Get());
    stack_.pop_back();
  }
  // The clip is kept twice: cairo's copy limits what cairo draws, and the frame's copy limits
  // SamplePixels, which writes bytes past cairo. The two must change together.
  void SetClip(const PixelRect& clip) override {
    if (stack_.empty()) return;
    stack_.back().clip =
        clip.Intersect({0, 0, stack_.back().target->Width(), stack_.back().target->Height()});
    cairo_t* cr = stack_.back().cr;
    // cairo_clip can only shrink the present clip, so the old one has to be dropped first or a
    // clip could never grow again.
    cairo_reset_clip(cr);
    cairo_identity_matrix(cr);
    // A negative width would make cairo span the rectangle the other way: left 10, right 4 would
    // let 4..10 through. Held at zero, it lets nothing through.
    cairo_rectangle(cr, clip.left, clip.top, std::max(0, clip.Width()), std::max(0, clip.Height()));
    cairo_clip(cr);
  }
  // The area is in target pixels and is still cut by the current clip.
  void Clear(const PixelRect& area, uint32_t argb) override {
    if (stack_.empty() || area.IsEmpty()) return;
    cairo_t* cr = stack_.back().cr;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_surface_t* holder = nullptr;
    cairo_pattern_t* p = SolidPattern(argb, &holder);
    cairo_set_source(cr, p);
    // SOURCE replaces the pixels, alpha included, so clearing to 0 erases; the default operator
    // would blend and leave them unchanged. cairo_restore brings the former operator back.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
    cairo_fill(cr);
    // The context holds its own reference to the pattern, and the pattern to the surface, so both
    // can be let go here.
    cairo_pattern_destroy(p);
    cairo_surface_destroy(holder);
    cairo_restore(cr);
  }
  void FillRect(const Affine& m, double width, double height, uint32_t argb) override {
    // Written as !(width > 0) so that a NaN is refused too; width <= 0 would let it pass.
    if (stack_.empty() || !(width > 0) || !(height > 0) || !m.IsFinite() || (argb >> 24) == 0) return;
    cairo_t* cr = stack_.back().cr;
    cairo_save(cr);
    if (!SetMatrix(cr, m)) {
      cairo_restore(cr);
      return;
    }
    cairo_rectangle(cr, 0, 0, width, height);
    // The path was turned into device coordinates when the rectangle was added, so resetting the
    // matrix leaves the shape alone. Only the colour pattern, set next, is affected: it is laid
    // without scaling or turning.
    cairo_identity_matrix(cr);
    cairo_surface_t* holder = nullptr;
    cairo_pattern_t* p = SolidPattern(argb, &holder);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_surface_destroy(holder);
    cairo_restore(cr);
  }
  void DrawSurface(GraphicsSurface* source, const Affine& m, uint8_t alpha) override {
    auto* src = dynamic_cast<CairoSurface*>(source);
    if (stack_.empty() || !src || alpha == 0 || !m.IsFinite()) return;
    cairo_t* cr = stack_.back().cr;
    cairo_save(cr);
    if (!SetMatrix(cr, m)) {
      cairo_restore(cr);
      return;
    }
    // Only the quad of the source is touched, as on the GL device; inside it the edge pixels repeat.
    cairo_rectangle(cr, 0, 0, src->Width(), src->Height());
    // cairo_paint fills the whole clip and PAD repeats the edge pixels without end, so without
    // this clip the source's rim would smear across the target.
    cairo_clip(cr);
    cairo_set_source_surface(cr, src->Get(), 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    // When the source only moves by whole pixels, each pixel lands on exactly one other and
    // NEAREST copies it unchanged. Any other placement is interpolated.
    const bool integerPlacement =
        m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == std::floor(m.e) && m.f == std::floor(m.f);
    cairo_pattern_set_filter(p, integerPlacement ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    if (alpha == 255)
      cairo_paint(cr);
    else
      cairo_paint_with_alpha(cr, alpha / 255.0);
    cairo_restore(cr);
  }

  void DrawSurfaceArea(GraphicsSurface* source, const SourceArea& area, const Affine& m, double width,
                       double height, uint8_t alpha) override {
    auto* src = dynamic_cast<CairoSurface*>(source);
    // A zero determinant is refused here because SampleArea divides by it.
    if (stack_.empty() || !src || alpha == 0 || !m.IsFinite() || !(width > 0) || !(height > 0) ||
        !std::isfinite(width) || !std::isfinite(height) || !IsFiniteArea(area) || m.a * m.d - m.b * m.c == 0)
      return;
    // True only when the area is drawn at its own size, unturned, from whole source pixels onto
    // whole target pixels. Source columns 10..30 drawn 20 wide at x = 5 qualify; at x = 5.5 they
    // go to SampleArea.
    const bool exact = m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == std::floor(m.e) &&
                       m.f == std::floor(m.f) && area.right - area.left == width &&
                       area.bottom - area.top == height && area.left == std::floor(area.left) &&
                       area.top == std::floor(area.top);
    if (!exact) {
      SampleArea(src, area, m, width, height, alpha);
      return;
    }
    // Texels meet pixels one to one: cairo copies them.
    cairo_t* cr = stack_.back().cr;
    cairo_save(cr);
    // The result can be ignored: an exact matrix is a plain move, which always has an inverse.
    SetMatrix(cr, m);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    // Shifts the source back so that the area's corner falls on the origin: with area.left 10,
    // source column 10 lands at x = 0.
    cairo_set_source_surface(cr, src->Get(), -area.left, -area.top);
    cairo_pattern_t* p = cairo_get_source(cr);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    if (alpha == 255)
      cairo_paint(cr);
    else
      cairo_paint_with_alpha(cr, alpha / 255.0);
    cairo_restore(cr);
  }

  void DrawSurfaceAreaProjective(GraphicsSurface* source, const SourceArea& area, const Projective& m,
                                 double width, double height, uint8_t alpha) override {
    // An affine matrix takes the simpler way, which can still end in an exact copy.
    if (m.IsAffine()) {
      DrawSurfaceArea(source, area, m.ToAffine(), width, height, alpha);
      return;
    }
    auto* src = dynamic_cast<CairoSurface*>(source);
    if (stack_.empty() || !src || alpha == 0 || !m.IsFinite() || !(width > 0) || !(height > 0) ||
        !std::isfinite(width) || !std::isfinite(height) || !IsFiniteArea(area))
      return;
    SampleAreaProjective(src, area, m, width, height, alpha);
  }

  // Overwrites without blending, and heeds neither clip nor frames. An area that sticks out of the
  // target is refused whole, not trimmed.
  bool WritePixels(GraphicsSurface* target, const PixelRect& area, const uint8_t* pixels,
                   int32_t stride) override {
    auto* t = dynamic_cast<CairoSurface*>(target);
    if (!t || !pixels || area.IsEmpty() || area.left < 0 || area.top < 0 || area.right > t->Width() ||
        area.bottom > t->Height() || stride < static_cast<int64_t>(area.Width()) * 4)
      return false;
    cairo_surface_t* s = t->Get();
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    const int32_t dstStride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < area.Height(); ++y)
      std::memcpy(data + static_cast<size_t>(area.top + y) * dstStride + static_cast<size_t>(area.left) * 4,
                  pixels + static_cast<size_t>(y) * stride, static_cast<size_t>(area.Width()) * 4);
    cairo_surface_mark_dirty_rectangle(s, area.left, area.top, area.Width(), area.Height());
    return true;
  }

  // The first row of the area goes to the start of out, whatever the area's position. Flushing
  // first brings finished drawing into the bytes being read.
  bool ReadPixels(GraphicsSurface* source, const PixelRect& area, uint8_t* out, int32_t stride) override {
    auto* src = dynamic_cast<CairoSurface*>(source);
    if (!src || !out || area.IsEmpty() || area.left < 0 || area.top < 0 || area.right > src->Width() ||
        area.bottom > src->Height() || stride < static_cast<int64_t>(area.Width()) * 4)
      return false;
    cairo_surface_flush(src->Get());
    const uint8_t* data = cairo_image_surface_get_data(src->Get());
    const int32_t srcStride = cairo_image_surface_get_stride(src->Get());
    for (int32_t y = area.top; y < area.bottom; ++y)
      std::memcpy(out + static_cast<size_t>(y - area.top) * stride,
                  data + static_cast<size_t>(y) * srcStride + static_cast<size_t>(area.left) * 4,
                  static_cast<size_t>(area.Width()) * 4);
    return true;
  }

  bool Present(GraphicsSurface* source, NativeWindow* window, const PixelRect& area) override {
    auto* src = dynamic_cast<CairoSurface*>(source);
    if (!src || !window) return false;
    cairo_surface_flush(src->Get());
    // The area is trimmed, but the data pointer stays at the surface's first pixel, so the window
    // gets coordinates within the whole image.
    const PixelRect r = area.Intersect({0, 0, src->Width(), src->Height()});
    return window->PresentPixels(cairo_image_surface_get_data(src->Get()),
                                 cairo_image_surface_get_stride(src->Get()), r.left, r.top, r.right,
                                 r.bottom);
  }

 private:
  // The frame owns cr, which EndDraw destroys, and only borrows target. The clip is in target
  // pixels and never reaches outside the target; BoxOf and SamplePixels rely on that.
  struct Frame {
    cairo_t* cr;
    CairoSurface* target;
    PixelRect clip;
  };

  // Bilinear sampling with full-precision weights (pixman's 7-bit weights would part from the GL
  // device's by more than 1 per channel): every pixel whose centre lies inside the placed quad gets the
  // source sample at the matching position, faded, blended source-over.
  void SampleArea(CairoSurface* src, const SourceArea& area, const Affine& m, double w, double h,
                  uint8_t alpha) {
    const double det = m.a * m.d - m.b * m.c;
    double corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    for (auto& c : corners) {
      const double x = m.a * c[0] + m.c * c[1] + m.e, y = m.b * c[0] + m.d * c[1] + m.f;
      c[0] = x;
      c[1] = y;
    }
    // Inverts the matrix for each pixel. With scale 2 and a move to x = 10, the centre 14.5 gives
    // dx = 4.5 and x = 2 x 4.5 / 4 = 2.25. The callback accepts every point, as SamplePixels
    // itself tests against the quad.
    SamplePixels(src, area, w, h, alpha, BoxOf(corners), [&](double px, double py, double* x, double* y) {
      const double dx = px - m.e, dy = py - m.f;
      *x = (m.d * dx - m.c * dy) / det;
      *y = (-m.b * dx + m.a * dy) / det;
      return true;
    });
  }

  // The same with the quad in perspective: each pixel centre is taken back onto the plane through the
  // inverse of the projection, so the texture is exact (no strips, no affine approximation).
  void SampleAreaProjective(CairoSurface* src, const SourceArea& area, const Projective& m, double w,
                            double h, uint8_t alpha) {
    // Column form: (X W, Y W, W) = H (x, y, 1) with H = [a c e; b d f; p q r]; the inverse by cofactors.
    const double h00 = m.a, h01 = m.c, h02 = m.e, h10 = m.b, h11 = m.d, h12 = m.f, h20 = m.p, h21 = m.q,
                 h22 = m.r;
    // The cofactors aren't divided by the determinant: x and y are each divided by s below, where
    // a common factor cancels out.
    const double i00 = h11 * h22 - h12 * h21, i01 = h02 * h21 - h01 * h22, i02 = h01 * h12 - h02 * h11;
    const double i10 = h12 * h20 - h10 * h22, i11 = h00 * h22 - h02 * h20, i12 = h02 * h10 - h00 * h12;
    const double i20 = h10 * h21 - h11 * h20, i21 = h01 * h20 - h00 * h21, i22 = h00 * h11 - h01 * h10;
    const double det = h00 * i00 + h01 * i10 + h02 * i20;
    if (det == 0 || !std::isfinite(det)) return;
    double corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    bool inFront = true;
    for (auto& c : corners) {
      // W at this corner: positive means in front of the eye. At zero the divisions below give no
      // usable number, but then inFront is false and the corners aren't used.
      const double wq = m.p * c[0] + m.q * c[1] + m.r;
      inFront = inFront && wq > 0;
      const double x = (m.a * c[0] + m.c * c[1] + m.e) / wq, y = (m.b * c[0] + m.d * c[1] + m.f) / wq;
      c[0] = x;
      c[1] = y;
    }
    // A plane that reaches behind the eye has no bounded picture: every pixel of the clip is tried.
    const PixelRect box = inFront ? BoxOf(corners) : stack_.back().clip;
    SamplePixels(src, area, w, h, alpha, box, [&](double px, double py, double* x, double* y) {
      const double s = i20 * px + i21 * py + i22;
      // Here the line of sight runs along the plane and never meets it, as on a horizon.
      if (s == 0) return false;
      *x = (i00 * px + i01 * py + i02) / s;
      *y = (i10 * px + i11 * py + i12) / s;
      // Points behind the eye project too, as a mirrored ghost, so W is checked at the point
      // found. With p = -0.01, q = 0 and r = 1, x = 150 has W = -0.5 and is dropped.
      return m.p * *x + m.q * *y + m.r > 0;
    });
  }

  // The clip's part of the smallest pixel box holding the four points.
  PixelRect BoxOf(const double (&corners)[4][2]) const {
    double minX = corners[0][0], maxX = minX, minY = corners[0][1], maxY = minY;
    for (const auto& c : corners) {
      minX = std::min(minX, c[0]);
      maxX = std::max(maxX, c[0]);
      minY = std::min(minY, c[1]);
      maxY = std::max(maxY, c[1]);
    }
    // Converting a double beyond the int32 range is undefined, so values are clamped first. The
    // limits lie at or outside the edges of any target, so the intersection comes out the same.
    auto pixel = [](double v) { return static_cast<int32_t>(std::clamp(v, -1.0, double(kCairoMaxSize))); };
    return stack_.back().clip.Intersect(
        {pixel(std::floor(minX)), pixel(std::floor(minY)), pixel(std::ceil(maxX)), pixel(std::ceil(maxY))});
  }

  // Every pixel of the box whose centre `toPlane` takes inside (0, 0, w, h) gets the bilinear source
  // sample at the matching place of the area, faded, blended source-over.
  template <class ToPlane>
  void SamplePixels(CairoSurface* src, const SourceArea& area, double w, double h, uint8_t alpha,
                    const PixelRect& box, ToPlane toPlane) {
    if (box.IsEmpty()) return;
    // The bytes are written with no further bounds check, so the box must already lie within the
    // frame's clip; both sources of it, BoxOf and the clip itself, see to that.
    Frame& f = stack_.back();
    cairo_surface_t* dst = f.target->Get();
    cairo_surface_flush(dst);
    cairo_surface_flush(src->Get());
    uint8_t* out = cairo_image_surface_get_data(dst);
    const int32_t outStride = cairo_image_surface_get_stride(dst);
    const uint8_t* in = cairo_image_surface_get_data(src->Get());
    const int32_t inStride = cairo_image_surface_get_stride(src->Get());
    const int32_t sw = src->Width(), sh = src->Height();
    const double kx = (area.right - area.left) / w, ky = (area.bottom - area.top) / h, fade = alpha / 255.0;
    for (int32_t py = box.top; py < box.bottom; ++py) {
      uint8_t* row = out + static_cast<size_t>(py) * outStride;
      for (int32_t px = box.left; px < box.right; ++px) {
        double x = 0, y = 0;
        // The right and bottom edges are left out, so two quads that share an edge don't both
        // paint a centre lying on it. The negated test also drops NaN.
        if (!toPlane(px + 0.5, py + 0.5, &x, &y) || !(x >= 0 && x < w && y >= 0 && y < h)) continue;
        // Pixel values sit at centres, hence the - 0.5. With an area from 0 at scale 1, x = 2.5
        // gives 2.0, pure pixel 2, and x = 2.75 gives 2.25, three parts pixel 2 and one part pixel
        // 3.
        const double su = area.left + x * kx - 0.5, sv = area.top + y * ky - 0.5;
        const double fu = std::floor(su), fv = std::floor(sv), t = su - fu, u = sv - fv;
        auto clampTo = [](double v, int32_t n) {
          return static_cast<int32_t>(std::clamp(v, 0.0, double(n - 1)));
        };
        // Clamped to the edges of the source, not of the area, so a sample near the area's rim can
        // mix in a pixel from just outside it.
        const int32_t x0 = clampTo(fu, sw), x1 = clampTo(fu + 1, sw), y0 = clampTo(fv, sh),
                      y1 = clampTo(fv + 1, sh);
        const uint8_t* r0 = in + static_cast<size_t>(y0) * inStride;
        const uint8_t* r1 = in + static_cast<size_t>(y1) * inStride;
        uint8_t s[4];
        for (int c = 0; c < 4; ++c) {
          const double top = r0[x0 * 4 + c] + (r0[x1 * 4 + c] - r0[x0 * 4 + c]) * t;
          const double bottom = r1[x0 * 4 + c] + (r1[x1 * 4 + c] - r1[x0 * 4 + c]) * t;
          // The fade scales alpha along with the colours, as premultiplied pixels need.
          s[c] = static_cast<uint8_t>(std::clamp(std::lround((top + (bottom - top) * u) * fade), 0L, 255L));
        }
        uint8_t* d = row + static_cast<size_t>(px) * 4;
        // Source-over for premultiplied pixels: s = 100 with alpha 128 over d = 200 gives 100 +
        // 200 x 127 / 255, rounded to 200. Both terms are rounded separately, so the sum is capped
        // at 255.
        for (int c = 0; c < 4; ++c)
          d[c] = static_cast<uint8_t>(std::min(255L, s[c] + std::lround(d[c] * (255 - s[3]) / 255.0)));
      }
    }
    cairo_surface_mark_dirty_rectangle(dst, box.left, box.top, box.Width(), box.Height());
  }

  static bool IsFiniteArea(const SourceArea& a) {
    return std::isfinite(a.left) && std::isfinite(a.top) && std::isfinite(a.right) && std::isfinite(a.bottom);
  }
  static bool SetMatrix(cairo_t* cr, const Affine& m) {
    cairo_matrix_t c = ToCairo(m);
    // Tested beforehand because setting a singular matrix puts the context into an error state
    // that cairo_restore doesn't clear, and the rest of the frame would be lost. The test inverts
    // c in place, so c is built again afterwards.
    if (cairo_matrix_invert(&c) != CAIRO_STATUS_SUCCESS) return false;  // singular: nothing to draw
    c = ToCairo(m);
    cairo_set_matrix(cr, &c);
    return true;
  }
  std::vector<Frame> stack_;
};

}  // namespace

namespace {

// A Cairo surface holding the premultiplied pixels; null for a size or stride it cannot take.
cairo_surface_t* SurfaceOf(int32_t width, int32_t height, const uint8_t* pixels, int32_t stride) {
  // The pixels are copied, so the caller's buffer isn't needed afterwards; the caller has to
  // destroy the surface.
  if (!pixels || width < 1 || height < 1 || width > kCairoMaxSize || height > kCairoMaxSize ||
      stride < static_cast<int64_t>(width) * 4)
    return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  uint8_t* data = cairo_image_surface_get_data(s);
  const int32_t dstStride = cairo_image_surface_get_stride(s);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(data + static_cast<size_t>(y) * dstStride, pixels + static_cast<size_t>(y) * stride,
                static_cast<size_t>(width) * 4);
  cairo_surface_mark_dirty(s);
  return s;
}

// cairo hands over the PNG in pieces, in order; closure is the string that EncodePng passed in.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Takes premultiplied pixels; cairo divides the alpha back out, as PNG stores plain colour.
bool WritePng(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels, int32_t stride) {
  cairo_surface_t* s = SurfaceOf(width, height, pixels, stride);
  if (!s) return false;
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

bool EncodePng(int32_t width, int32_t height, const uint8_t* pixels, int32_t stride, std::string* out) {
  if (!out) return false;
  // Cleared before the input is checked, so refused input leaves an empty string. If encoding
  // fails midway, out may hold part of a PNG, so it counts only when the result is true.
  out->clear();
  cairo_surface_t* s = SurfaceOf(width, height, pixels, stride);
  if (!s) return false;
  const bool ok = cairo_surface_write_to_png_stream(s, &AppendBytes, out) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

// Gives premultiplied ARGB32 rows packed without gaps, width * 4 bytes each. If the file can't be
// loaded, the outputs keep their old values.
bool ReadPng(const std::string& path, int32_t* width, int32_t* height, std::vector<uint8_t>* pixels) {
  if (!width || !height || !pixels) return false;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    cairo_surface_t* argb = s;
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
      // RGB24 and others: draw onto an ARGB32 surface.
      argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s),
                                        cairo_image_surface_get_height(s));
      // The fourth byte of an RGB24 pixel is undefined, so it can't be copied as alpha; painting
      // onto the new surface makes those pixels opaque.
      cairo_t* cr = cairo_create(argb);
      cairo_set_source_surface(cr, s, 0, 0);
      cairo_paint(cr);
      cairo_destroy(cr);
    }
    cairo_surface_flush(argb);
    *width = cairo_image_surface_get_width(argb);
    *height = cairo_image_surface_get_height(argb);
    const int32_t stride = cairo_image_surface_get_stride(argb);
    const uint8_t* data = cairo_image_surface_get_data(argb);
    pixels->resize(static_cast<size_t>(*width) * *height * 4);
    for (int32_t y = 0; y < *height; ++y)
      std::memcpy(&(*pixels)[static_cast<size_t>(y) * *width * 4], data + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(*width) * 4);
    // Only a converted copy is freed here. The loaded surface is destroyed below in every case,
    // including a failed load.
    if (argb != s) cairo_surface_destroy(argb);
  }
  cairo_surface_destroy(s);
  return ok;
}

std::unique_ptr<GraphicsDevice> CreateSoftwareGraphics() {
  return std::make_unique<CairoGraphics>();
}

}  // namespace plat
