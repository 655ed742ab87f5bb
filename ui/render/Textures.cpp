/*
 * Turns bitmaps into premultiplied 32-bit textures, optionally with a one-pixel transparent
 * border, and draws them as pictures, nine-blocks and tiles. Pixels run from a DibDescriptor
 * through ConvertDib into a SystemTexture in memory and on to a device surface; a TexturePair
 * keeps both, so UpdateTextureRegion can change a part in memory and upload just that part. The
 * Build functions take the border as present and fill a TexturedGrid with row and column spans,
 * which DrawTexturedGrid later draws with the caller's matrix and alpha. The Gdip functions draw
 * at once and measure the image without a border. No state outlives a call except the
 * multiplication table, built on first use.
 */
#include "ui/render/Textures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "codec/BuiltinRegistry.h"
#include "codec/CodecManager.h"
#include "codec/CodecTypes.h"
#include "codec/facade/SaveSupport.h"

namespace PubQuillon {

// Rounded i * j / 255 for i from -255 to 255 and j from 0 to 255, looked up as table[i * 256 + j].
// For example i = 128, j = 200 gives (25600 + 127) / 255 = 100.
const uint8_t* GetMulDiv255Table() {
  // A function-local static is initialised once even when several threads arrive together, and the
  // vector is never resized, so the returned pointer stays good for the life of the program.
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(511 * 256);
    for (int i = -255; i <= 255; ++i)
      for (int j = 0; j < 256; ++j)
        t[static_cast<size_t>((i + 255) * 256 + j)] = static_cast<uint8_t>((i * j + 127) / 255);
    return t;
  }();
  // Points at row 0 in the middle of the table, which lets callers index with a negative i as
  // well; the 255 rows before it hold the negative factors.
  return table.data() + 255 * 256;
}

namespace {

// Gate for the conversions below, which index the pixels without further checks. The stride may be
// larger than a row (padding) but not smaller, so a negative stride is refused; the row order
// comes from kTextureTopDown instead. A 24-bit row of 5 pixels needs at least 15 bytes.
bool DibIsUsable(const DibDescriptor& dib) {
  if (!dib.pixels || dib.width <= 0 || dib.height <= 0) return false;
  if (dib.bitCount != 8 && dib.bitCount != 24 && dib.bitCount != 32) return false;
  return dib.stride >= static_cast<int64_t>(dib.width) * (dib.bitCount / 8);
}

// Image rows [row0, row0 + rows) and columns [col0, col0 + cols) of a usable bitmap (row 0 the top one
// whichever way it is stored) as premultiplied 32-bit pixels at dst, its rows dstStride bytes apart.
void ConvertDib(const DibDescriptor& dib, int32_t flags, int32_t col0, int32_t row0, int32_t cols,
                int32_t rows, uint8_t* dst, int64_t dstStride) {
  const uint8_t* table = GetMulDiv255Table();
  for (int32_t y = 0; y < rows; ++y) {
    const int32_t imageRow = row0 + y;
    // Without kTextureTopDown the last row in memory is the top of the image: at height 10, image
    // row 0 is read from memory row 9.
    const int32_t memoryRow = (flags & kTextureTopDown) ? imageRow : dib.height - 1 - imageRow;
    const uint8_t* src = dib.pixels + static_cast<int64_t>(memoryRow) * dib.stride;
    uint8_t* out = dst + y * dstStride;
    // The output pointer advances in the loop header, so the two continue paths below still move
    // on to the next pixel.
    for (int32_t x = col0; x < col0 + cols; ++x, out += 4) {
      if (dib.bitCount == 8) {  // grey
        // The byte is used directly as the intensity; no colour table is consulted for 8-bit
        // bitmaps.
        out[0] = out[1] = out[2] = src[x];
        out[3] = 255;
        continue;
      }
      if (dib.bitCount == 24) {
        const uint8_t* p = src + x * 3;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = 255;
        continue;
      }
      const uint8_t* p = src + x * 4;
      const uint8_t a = p[3];
      // Colours that already carry their alpha are copied as they are; multiplying them a second
      // time would darken translucent pixels.
      if (flags & kTexturePremultiplied) {
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
      } else {
        // Picking the row for this alpha once leaves one lookup per channel: with a = 128 a
        // channel of 200 becomes 100.
        const uint8_t* row = table + a * 256;
        out[0] = row[p[0]];
        out[1] = row[p[1]];
        out[2] = row[p[2]];
      }
      out[3] = a;
    }
  }
}

}  // namespace

// The result is emptied before the bitmap is checked, so a failed call leaves an empty texture and
// not the previous picture. With the border, a 10 x 10 bitmap becomes a 12 x 12 texture.
bool CreateSystemTextureFromDib(const DibDescriptor& dib, int32_t flags, SystemTexture* out) {
  if (!out) return false;
  *out = SystemTexture{};
  if (!DibIsUsable(dib)) return false;
  const int32_t border = (flags & kTextureNoBorder) ? 0 : 1;
  // Computed in 64 bits, since the bordered size of a very large bitmap, and the product tested
  // below, can exceed 32 bits.
  const int64_t w = static_cast<int64_t>(dib.width) + 2 * border,
                h = static_cast<int64_t>(dib.height) + 2 * border;
  // The limit also makes the narrowing casts below valid: with w * h at most 2^28, neither side
  // exceeds 2^28, and a row of w * 4 bytes still fits in an int32_t.
  if (w * h > (int64_t{1} << 28)) return false;           // past the largest picture the codecs open
  out->pixels.assign(static_cast<size_t>(w * h * 4), 0);  // the border stays transparent black
  out->width = static_cast<int32_t>(w);
  out->height = static_cast<int32_t>(h);
  // The first image pixel goes to column `border` of row `border`. In a 12-pixel-wide bordered
  // texture that is pixel 13, byte 52; the row step stays the full texture width, so the
  // conversion skips over the side borders.
  ConvertDib(dib, flags, 0, 0, dib.width, dib.height,
             &out->pixels[static_cast<size_t>((border * w + border) * 4)], w * 4);
  return true;
}

// Makes a device surface only; the copy in memory is a temporary that goes away on return. Null
// comes back for an unusable bitmap, one too large for the device, or a failed creation.
std::unique_ptr<plat::GraphicsSurface> CreateTextureFromDib(plat::GraphicsDevice* device,
                                                            const DibDescriptor& dib, int32_t flags) {
  if (!device || !DibIsUsable(dib)) return nullptr;
  const int32_t border = (flags & kTextureNoBorder) ? 0 : 1;
  const int32_t limit = device->GetInfo().maxSurfaceSize;
  // The size is tested with the border included and before any pixels are converted, so an
  // oversized bitmap costs no allocation.
  if (static_cast<int64_t>(dib.width) + 2 * border > limit ||
      static_cast<int64_t>(dib.height) + 2 * border > limit)
    return nullptr;
  SystemTexture t;
  if (!CreateSystemTextureFromDib(dib, flags, &t)) return nullptr;
  return device->CreateSurfaceFromPixels(t.width, t.height, t.pixels.data(), t.width * 4);
}

// Fills both halves of the pair, the copy in memory and the device surface. It is all or nothing:
// on failure both are emptied, so a caller never finds a memory copy without its surface.
int32_t CreateTextureFromDib(plat::GraphicsDevice* device, const DibDescriptor& dib, int32_t flags,
                             TexturePair* out) {
  if (!out) return 0;
  out->device.reset();
  out->system = SystemTexture{};
  if (!device || !CreateSystemTextureFromDib(dib, flags, &out->system)) return 0;
  // The device half was reset above, so this call creates a surface of the matching size and, with
  // a null rectangle, uploads the whole texture.
  if (!CopyTextureToDevicePool(device, true, out->system, &out->device, nullptr)) {
    out->device.reset();
    out->system = SystemTexture{};
    return 0;
  }
  return 1;
}

// Uploads a rectangle of the memory copy, or the whole of it for null, to the same place on the
// surface. Both must have the same size, as no scaling or offset is applied. A surface created
// here stays in *destination even when the write then fails, so CreateTextureFromDib resets it
// itself.
int32_t CopyTextureToDevicePool(plat::GraphicsDevice* device, bool createIfMissing,
                                const SystemTexture& source,
                                std::unique_ptr<plat::GraphicsSurface>* destination,
                                const plat::PixelRect* rect) {
  // The pixel count must match the stated size exactly, because the pointer arithmetic below
  // relies on tightly packed rows of width * 4 bytes.
  if (!device || !destination || source.width <= 0 || source.height <= 0 ||
      source.pixels.size() != static_cast<size_t>(source.width) * source.height * 4)
    return 0;
  if (!*destination && createIfMissing) *destination = device->CreateSurface(source.width, source.height);
  plat::GraphicsSurface* d = destination->get();
  if (!d || d->Width() != source.width || d->Height() != source.height) return 0;
  const plat::PixelRect whole{0, 0, source.width, source.height};
  const plat::PixelRect r = rect ? rect->Intersect(whole) : whole;
  // A rectangle wholly outside the texture counts as failure (0), not as an upload with nothing to
  // do.
  if (r.IsEmpty()) return 0;
  // Address of the rectangle's first pixel; the write then steps by full texture rows. In a
  // 12-pixel-wide texture, left 3 and top 2 give (2 * 12 + 3) * 4 = 108 bytes.
  const uint8_t* first = source.pixels.data() + (static_cast<size_t>(r.top) * source.width + r.left) * 4;
  return device->WritePixels(d, r, first, source.width * 4) ? 1 : 0;
}

// Converts a bitmap into part of an existing pair, with x and y counted from the first pixel
// inside the border. The one-pixel border is taken for granted here; kTextureNoBorder in the flags
// does not change the placement.
int32_t UpdateTextureRegion(const DibDescriptor& dib, int32_t x, int32_t y, int32_t flags,
                            plat::GraphicsDevice* device, TexturePair* pair) {
  if (!device || !pair || !DibIsUsable(dib)) return 0;
  SystemTexture& t = pair->system;
  // The bitmap's place in the texture, past the border, cut to the texture.
  const int64_t left = static_cast<int64_t>(x) + 1, top = static_cast<int64_t>(y) + 1;
  // With x = -3 the bitmap starts at texture column -2, so l is 0 and its first two columns are
  // skipped through l - left = 2 below. The sums are 64-bit so that extreme positions cannot
  // overflow.
  const int64_t l = std::max<int64_t>(left, 0), tp = std::max<int64_t>(top, 0);
  const int64_t r = std::min<int64_t>(left + dib.width, t.width),
                b = std::min<int64_t>(top + dib.height, t.height);
  // Also catches a pair whose memory copy is empty (width 0), before its pixel vector is indexed.
  if (r <= l || b <= tp) return 0;
  const plat::PixelRect area{static_cast<int32_t>(l), static_cast<int32_t>(tp), static_cast<int32_t>(r),
                             static_cast<int32_t>(b)};
  // The memory copy is changed first and the surface is then written from it. If the upload fails,
  // the memory copy already holds the new pixels while the surface does not.
  ConvertDib(dib, flags, static_cast<int32_t>(l - left), static_cast<int32_t>(tp - top), area.Width(),
             area.Height(), &t.pixels[static_cast<size_t>((tp * t.width + l) * 4)],
             static_cast<int64_t>(t.width) * 4);
  // A missing surface is not created here: it would receive this area only and leave the rest of
  // the texture unwritten.
  return CopyTextureToDevicePool(device, false, t, &pair->device, &area);
}

// Carries the pixels over through memory: read back from the old device, then used to make a new
// surface on the other one. The old surface is replaced only once the new one exists, so after a
// failure *texture is unchanged.
int32_t MoveTextureToDevice(std::unique_ptr<plat::GraphicsSurface>* texture, plat::GraphicsDevice* from,
                            plat::GraphicsDevice* to) {
  if (!texture || !*texture || !from || !to) return 0;
  if (from == to) return 1;
  plat::GraphicsSurface* old = texture->get();
  const int32_t w = old->Width(), h = old->Height();
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  if (!from->ReadPixels(old, {0, 0, w, h}, pixels.data(), w * 4)) return 0;
  auto made = to->CreateSurfaceFromPixels(w, h, pixels.data(), w * 4);
  if (!made) return 0;
  *texture = std::move(made);
  return 1;
}

// ---- Geometry ----

namespace {

// Guards the geometry functions: an infinity or NaN would pass through the arithmetic into
// coordinates and into casts to integers, which are undefined for such values.
bool Finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

void Apply(const plat::Affine& m, double x, double y, double* ox, double* oy) {
  *ox = m.a * x + m.c * y + m.e;
  *oy = m.b * x + m.d * y + m.f;
}

// Encloses the placed grid in an upright box. All four corners are transformed because a rotation
// or mirroring can make a different corner the leftmost or topmost. An empty grid keeps the bounds
// it has.
void ComputeBounds(TexturedGrid* g) {
  if (g->IsEmpty()) return;
  // The outer edges are enough, since the spans of an axis are stored in order and adjoin one
  // another.
  const double xs[2] = {g->columns.front().from, g->columns.back().to};
  const double ys[2] = {g->rows.front().from, g->rows.back().to};
  double l = 0, t = 0, r = 0, b = 0;
  bool first = true;
  for (double x : xs)
    for (double y : ys) {
      double px = 0, py = 0;
      Apply(g->placement, x, y, &px, &py);
      if (first || px < l) l = px;
      if (first || px > r) r = px;
      if (first || py < t) t = py;
      if (first || py > b) b = py;
      first = false;
    }
  g->boundsLeft = static_cast<float>(l);
  g->boundsTop = static_cast<float>(t);
  g->boundsRight = static_cast<float>(r);
  g->boundsBottom = static_cast<float>(b);
}

// One axis of a nine-block: the near margin ends at `lo`, the far margin starts at `hi` (image units,
// image size `size`), one texel is `texel` units, the target is `target` units and the texture `tex`
// pixels. Five spans: near margin, stretch band, centre, stretch band, far margin. A stretch band repeats
// the centre's edge texel, sampled at its middle (at the texel boundary it would be half the margin's,
// or half the transparent border when the margin is 0), and reaches half a texel into the centre: the
// centre is sampled between the middles of its edge texels only, so that no point of it, turned or
// placed between pixels, blends in the margin beyond the band. A centre narrower than a texel gives its
// middle.
void FrameAxis(double lo, double hi, double size, double texel, double target, double tex,
               std::vector<GridSpan>* out) {
  // The extra length target - size is shared equally by the two stretch bands. With size 30, lo
  // 10, hi 20 and target 50 the cuts fall at 10, 20, 30 and 40.
  const double x1 = lo, x2 = lo + (target - size) / 2, x3 = x2 + (hi - lo), x4 = target - (size - hi);
  // Image units become texture pixels, with the border texel counted at both ends. Continuing the
  // example with texel 1 and tex 32: a = 11 / 32 * 32 = 11 and b = 21.
  const double a = (lo + texel) / (size + 2 * texel) * tex, b = (hi + texel) / (size + 2 * texel) * tex;
  // At least one whole texel of centre is needed, or a + 0.5 would pass b - 0.5 and the centre
  // would be sampled backwards. In the example the centre runs from 20.5 to 29.5 and samples 11.5
  // to 20.5.
  if (b - a >= 1) {
    const double half = texel / 2;
    *out = {{-texel, x1, 0, a},
            {x1, x2 + half, a + 0.5, a + 0.5},
            {x2 + half, x3 - half, a + 0.5, b - 0.5},
            {x3 - half, x4, b - 0.5, b - 0.5},
            {x4, target + texel, b, tex}};
  } else {
    const double middle = (a + b) / 2;
    *out = {{-texel, x1, 0, a},
            {x1, x2, middle, middle},
            {x2, x3, a, b},
            {x3, x4, middle, middle},
            {x4, target + texel, b, tex}};
  }
}

// x modulo a positive period, in [0, period).
double PeriodicOffset(double x, double period) {
  // Flooring, unlike std::fmod, brings negative values into range too: x = -3 with period 10 gives
  // -3 + 10 = 7.
  double r = x - std::floor(x / period) * period;
  // Rounding can land exactly on the period: for a tiny negative x the sum x + period is the
  // period itself. That is the same phase as 0, so 0 is returned to keep the range half open.
  return (r >= period || r < 0) ? 0 : r;
}

}  // namespace

// ---- The software device's paths ----

namespace {

constexpr const char* kEncoderTypes[] = {"image/bmp", "image/jpeg", "image/png", "image/tiff"};

}  // namespace

// The id is the position in kEncoderTypes, so reordering that list changes the ids. The comparison
// is case-sensitive; null and unknown types give -1.
int32_t GetEncoderClsid(const char* mimeType) {
  if (!mimeType) return -1;
  for (size_t i = 0; i < std::size(kEncoderTypes); ++i)
    if (std::strcmp(kEncoderTypes[i], mimeType) == 0) return static_cast<int32_t>(i);
  return -1;
}

int32_t SaveImageAsJpeg(plat::GraphicsDevice* device, plat::GraphicsSurface* image,
                        const std::wstring& path) {
  if (!device || !image || path.empty() || GetEncoderClsid("image/jpeg") < 0) return 0;
  const int32_t w = image->Width(), h = image->Height();
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  if (!device->ReadPixels(image, {0, 0, w, h}, pixels.data(), w * 4)) return 0;
  // Blue, green, red without the premultiplication (transparent pixels become black).
  std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
  // Undoes the premultiplication with rounding: a channel of 100 at alpha 128 gives (25500 + 64) /
  // 128 = 199. The cap at 255 covers a channel larger than its alpha, which would otherwise wrap
  // in the byte.
  for (size_t i = 0, j = 0; i < pixels.size(); i += 4, j += 3) {
    const uint32_t a = pixels[i + 3];
    for (int c = 0; c < 3; ++c)
      bgr[j + c] =
          a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (pixels[i + c] * 255 + a / 2) / a));
  }
  CodecManager* manager = nullptr;
  if (CodecManagerCreate(CodecAllocator{}, &manager) != CodecOk || !manager) return 0;
  CodecRegisterBuiltinComponents(manager, 3);
  // The picture only points into bgr, so that vector has to live until the encoding is done.
  CodecImage picture{CodecPixelBgr24, w, h, {w * 3, 0, 0}, {bgr.data(), nullptr, nullptr}};
  MyApp::SafeFileWrite file(path.c_str());
  // The short-circuit matters: the file is committed only after the encoder has succeeded.
  const bool ok =
      MyApp::EncodeToFile(manager, CodecFormatJpeg, picture, 100, CodecPixelBgr24, &file) && file.Commit();
  CodecManagerDestroy(manager);
  return ok ? 1 : 0;
}

// Drops kTexturePremultiplied, so the colours of a 32-bit bitmap are multiplied by their alpha
// here whatever the caller passed. The other flags keep their meaning.
std::unique_ptr<plat::GraphicsSurface> CreateGdipBitmapFromDib(plat::GraphicsDevice* device,
                                                               const DibDescriptor& dib, int32_t flags) {
  return CreateTextureFromDib(device, dib, flags & ~kTexturePremultiplied);
}

// Fills a rectangle with the colour of one image pixel. Without an image, or when the read fails,
// the fill is opaque black; a fully transparent pixel draws nothing.
void FillRectWithPixelColour(plat::GraphicsDevice* device, plat::GraphicsSurface* image,
                             const plat::Affine& matrix, const DRect& rect, int32_t x, int32_t y) {
  if (!device) return;
  uint8_t px[4] = {0, 0, 0, 255};  // opaque black unless the pixel is read
  if (image) {
    // Negative positions are moved to 0. DrawNineBlockGdip relies on this: with a zero left margin
    // it asks for column left - 1 = -1 and gets column 0.
    const int32_t cx = std::max(x, 0), cy = std::max(y, 0);
    uint8_t read[4] = {};
    if (device->ReadPixels(image, {cx, cy, cx + 1, cy + 1}, read, 4)) std::memcpy(px, read, 4);
  }
  if (px[3] == 0) return;
  // Packs alpha, red, green and blue from the high byte down; the bytes in memory run blue, green,
  // red, alpha.
  const uint32_t colour = static_cast<uint32_t>(px[3]) << 24 | static_cast<uint32_t>(px[2]) << 16 |
                          static_cast<uint32_t>(px[1]) << 8 | px[0];
  // The rectangle's corner is applied before the matrix, so the offset is rotated and scaled along
  // with the rectangle.
  device->FillRect(plat::Affine::Translation(rect.left, rect.top).Then(matrix), rect.right - rect.left,
                   rect.bottom - rect.top, colour);
}

namespace {

// One axis of the GDI+ nine-block: the five destination lengths and source spans.
struct NineAxis {
  // Destination lengths in the order lead margin, band, centre, band, trail margin.
  double length[5];
  double from[5], to[5];
};

NineAxis NineBlockAxis(double given, double pixels, double lead, double trail, double destination) {
  NineAxis a{};
  const double centre = std::max(0.0, pixels - lead - trail);
  // An image larger than the destination has its margins shrunk in proportion and gets no bands:
  // given 40, lead and trail 10, destination 20 yields margins of 5 and a centre of 10.
  if (given > destination) {
    a.length[0] = lead * destination / given;
    a.length[4] = trail * destination / given;
    a.length[2] = destination - a.length[0] - a.length[4];
    a.length[1] = a.length[3] = 0;
  } else {
    // Otherwise the margins and centre keep their pixel size and the bands share the rest: 30
    // pixels with margins of 10 in a destination of 50 gives five lengths of 10.
    a.length[0] = lead;
    a.length[4] = trail;
    a.length[2] = centre;
    a.length[1] = a.length[3] = (destination - pixels) / 2;
  }
  // The bands repeat the first and the last centre texel (a half-texel strip about its centre).
  const double spans[5][2] = {{0, lead},
                              {lead + 0.25, lead + 0.75},
                              {lead, lead + centre},
                              {lead + centre - 0.75, lead + centre - 0.25},
                              {lead + centre, lead + centre + trail}};
  for (int i = 0; i < 5; ++i) {
    a.from[i] = spans[i][0];
    a.to[i] = spans[i][1];
  }
  return a;
}

}  // namespace

// Draws up to 25 cells, walking the rows and columns of two NineBlockAxis results. Image sizes of
// zero or less fall back to the surface's own pixel size.
void DrawNineBlockGdip(plat::GraphicsDevice* device, double imageWidth, double imageHeight, double left,
                       double right, double top, double bottom, const DRect& destination,
                       plat::GraphicsSurface* image, const plat::Affine& matrix) {
  if (!device || !image ||
      !Finite({imageWidth, imageHeight, left, right, top, bottom, destination.left, destination.top,
               destination.right, destination.bottom}))
    return;
  const double pw = image->Width(), ph = image->Height();
  const double gw = imageWidth > 0 ? imageWidth : pw, gh = imageHeight > 0 ? imageHeight : ph;
  const double dw = destination.right - destination.left, dh = destination.bottom - destination.top;
  // Written as !(x > 0) so that a NaN, which fails every ordered comparison, is refused as well;
  // two finite edges can still give an infinite difference.
  if (!(dw > 0) || !(dh > 0)) return;
  const NineAxis cols = NineBlockAxis(gw, pw, left, right, dw), rows = NineBlockAxis(gh, ph, top, bottom, dh);
  const double ic = std::max(0.0, pw - left - right), mc = std::max(0.0, ph - top - bottom);
  double y = destination.top;
  for (int j = 0; j < 5; ++j) {
    double x = destination.left;
    for (int i = 0; i < 5; ++i) {
      const double w = cols.length[i], h = rows.length[j];
      if (w > 0 && h > 0) {
        if ((i == 1 || i == 3) && (j == 1 || j == 3)) {
          // Where two bands cross: the pixel beside the centre's corner.
          const int32_t px = static_cast<int32_t>(i == 1 ? left - 1 : left + ic - 1),
                        py = static_cast<int32_t>(j == 1 ? top - 1 : top + mc - 1);
          FillRectWithPixelColour(device, image, matrix, {x, y, x + w, y + h}, px, py);
        } else {
          device->DrawSurfaceArea(image, {cols.from[i], rows.from[j], cols.to[i], rows.to[j]},
                                  plat::Affine::Translation(x, y).Then(matrix), w, h, 255);
        }
      }
      // Cells without a positive length are neither drawn nor allowed to move the position back,
      // hence the max with 0.
      x += std::max(0.0, w);
    }
    y += std::max(0.0, rows.length[j]);
  }
}

// Repeats one tile over the destination, starting offsetX and offsetY before its corner. Tiles at
// the edges can reach beyond the destination; no clip is set here.
void DrawTiledGdip(plat::GraphicsDevice* device, double tileWidth, double tileHeight, double offsetX,
                   double offsetY, const DRect& destination, plat::GraphicsSurface* image,
                   const plat::Affine& matrix, int32_t imageWidth, int32_t imageHeight) {
  if (!device || !image || imageWidth <= 0 || imageHeight <= 0 ||
      !Finite({tileWidth, tileHeight, offsetX, offsetY, destination.left, destination.top, destination.right,
               destination.bottom}))
    return;
  const double tw = tileWidth > 0 ? tileWidth : imageWidth, th = tileHeight > 0 ? tileHeight : imageHeight;
  // kx and ky set which copy of the tile is read from the image: kx / 2 whole tiles in, by integer
  // division. A 16-pixel-wide tile is read from column 16, a 1-pixel-wide one from column 2, so
  // the image has to hold the tile repeated that far.
  const int32_t kx = imageWidth == 1 ? 5 : 3, ky = imageHeight == 1 ? 5 : 3;
  const double dw = destination.right - destination.left, dh = destination.bottom - destination.top;
  if (!(dw > 0) || !(dh > 0)) return;
  // A width of 100 with offset 10 and tiles of 32 gives trunc(110 / 32 + 1) = 4 columns, starting
  // at -10, 22, 54 and 86 from the left edge.
  const double columns = std::trunc((dw + offsetX) / tw + 1), rows = std::trunc((dh + offsetY) / th + 1);
  // Bounds the number of draw calls and keeps the casts to int32_t below within range.
  if (!(columns > 0) || !(rows > 0) || columns * rows > 1e6) return;
  const double sx = imageWidth * (kx / 2), sy = imageHeight * (ky / 2);
  for (int32_t i = 0; i < static_cast<int32_t>(rows); ++i)
    for (int32_t j = 0; j < static_cast<int32_t>(columns); ++j)
      device->DrawSurfaceArea(
          image, {sx, sy, sx + imageWidth, sy + imageHeight},
          plat::Affine::Translation(destination.left + j * tw - offsetX, destination.top + i * th - offsetY)
              .Then(matrix),
          tw, th, 255);
}

// Draws the cell at each crossing of a row span and a column span. The grid's own placement
// applies first, then the caller's matrix, so one grid can be redrawn under different matrices.
void DrawTexturedGrid(plat::GraphicsDevice* device, plat::GraphicsSurface* texture, const TexturedGrid& grid,
                      const plat::Affine& matrix, uint8_t alpha) {
  if (!device || !texture || alpha == 0) return;
  const plat::Affine placed = grid.placement.Then(matrix);
  for (const GridSpan& r : grid.rows)
    for (const GridSpan& c : grid.columns) {
      const double w = c.to - c.from, h = r.to - r.from;
      // Tests the destination size only. A source span of zero width is legitimate: the stretch
      // bands from FrameAxis sample a single position such as 11.5 to 11.5.
      if (!(w > 0) || !(h > 0)) continue;
      device->DrawSurfaceArea(texture, {c.srcFrom, r.srcFrom, c.srcTo, r.srcTo},
                              plat::Affine::Translation(c.from, r.from).Then(placed), w, h, alpha);
    }
}

// Makes a one-cell grid showing the part of the image that `drawing` covers. The texture must
// carry the border, so 3 pixels is the smallest side that leaves any picture.
int32_t BuildImageQuad(int32_t texWidth, int32_t texHeight, const plat::Affine* matrix, const DRect& drawing,
                       const DRect& image, TexturedGrid* out) {
  if (!out) return 0;
  out->Clear();
  const double iw = image.right - image.left, ih = image.bottom - image.top;
  if (texWidth < 3 || texHeight < 3 || !(drawing.right > drawing.left) || !(drawing.bottom > drawing.top) ||
      !(iw > 0) || !(ih > 0) ||
      !Finite({drawing.left, drawing.top, drawing.right, drawing.bottom, image.left, image.top, image.right,
               image.bottom}) ||
      (matrix && !matrix->IsFinite()))
    return 0;
  // Texture pixels per image unit, border excluded. For a 102-pixel texture, an image from 0 to 50
  // and drawing from 10 to 50, sx is 2 and the source runs from 1 + 20 = 21 to 102 - 1 = 101.
  const double sx = (texWidth - 2) / iw, sy = (texHeight - 2) / ih;
  out->columns = {{drawing.left, drawing.right, 1 + (drawing.left - image.left) * sx,
                   texWidth - (1 + (image.right - drawing.right) * sx)}};
  out->rows = {{drawing.top, drawing.bottom, 1 + (drawing.top - image.top) * sy,
                texHeight - (1 + (image.bottom - drawing.bottom) * sy)}};
  const plat::Affine m = matrix ? *matrix : plat::Affine{};
  double ox = 0, oy = 0;
  Apply(m, image.left, image.top, &ox, &oy);
  // Shifts the placed image so that its corner falls on a whole pixel: 10.7 moves to 10. The
  // image's corner is used rather than the drawing's, so different parts of one image get the same
  // shift and still meet.
  out->placement = m.Then(plat::Affine::Translation(std::floor(ox) - ox, std::floor(oy) - oy));
  ComputeBounds(out);
  return 1;
}

int32_t BuildNineBlock(int32_t texWidth, int32_t texHeight, const NineBlockParams& p, double targetWidth,
                       double targetHeight, const double* scale, TexturedGrid* out) {
  if (!out) return 0;
  out->Clear();
  if (p.kind != 1 || texWidth < 3 || texHeight < 3 || !(targetWidth > 0) || !(targetHeight > 0) ||
      !Finite({targetWidth, targetHeight, p.imageWidth, p.imageHeight, p.left, p.right, p.top, p.bottom}))
    return 0;
  // Zero means the texture's size without its border. A negative size is not replaced and is
  // refused further down.
  double w = p.imageWidth != 0 ? p.imageWidth : texWidth - 2;
  double h = p.imageHeight != 0 ? p.imageHeight : texHeight - 2;
  double left = p.left, right = p.right, top = p.top, bottom = p.bottom;
  if (scale && (scale[0] != 1 || scale[1] != 1)) {
    if (!(scale[0] > 0) || !(scale[1] > 0) || !Finite({scale[0], scale[1]})) return 0;
    w /= scale[0];
    left /= scale[0];
    right /= scale[0];
    h /= scale[1];
    top /= scale[1];
    bottom /= scale[1];
  }
  if (!(w > 0) || !(h > 0)) return 0;
  // l and r become positions where the margins end and begin, not widths. std::clamp needs its
  // limits in order, which the check of w and h above provides.
  double l = std::clamp(left, 0.0, w), r = std::clamp(w - right, 0.0, w);
  double t = std::clamp(top, 0.0, h), b = std::clamp(h - bottom, 0.0, h);
  // Overlapping margins leave an empty centre, with the near margin winning: w = 40, left 30 and
  // right 20 give l = 30 and r = 20, which is raised to 30.
  r = std::max(r, l);
  b = std::max(b, t);
  // A target smaller than the image shrinks margins and centre together, so no length is left over
  // for the bands. Each axis is scaled on its own; the other may still stretch.
  if (w > targetWidth) {
    const double f = targetWidth / w;
    w *= f;
    l *= f;
    r *= f;
  }
  if (h > targetHeight) {
    const double f = targetHeight / h;
    h *= f;
    t *= f;
    b *= f;
  }
  // The fourth argument is the size of one texel in target units, taken after the shrinking above
  // so that the border scales with the picture.
  FrameAxis(l, r, w, w / (texWidth - 2), targetWidth, texWidth, &out->columns);
  FrameAxis(t, b, h, h / (texHeight - 2), targetHeight, texHeight, &out->rows);
  ComputeBounds(out);
  return 1;
}

// Fills a rectangle of dst with a repeating block of src. Reading begins at the start position
// and, at the end column or row, goes back to the restart one. The two planes must not overlap, as
// memcpy does the copying.
bool TiledCopy(const PixelPlane& src, const PixelPlane& dst, int32_t restartColumn, int32_t restartRow,
               int32_t endColumn, int32_t endRow, int32_t startColumn, int32_t startRow,
               const plat::PixelRect& rect) {
  auto valid = [](const PixelPlane& p) {
    return p.pixels && p.width > 0 && p.height > 0 && p.stride >= static_cast<int64_t>(p.width) * 4;
  };
  if (!valid(src) || !valid(dst)) return false;
  // The start must lie inside the block. This makes every run below at least one pixel long, so
  // the inner loop ends, and keeps reads inside src.
  if (restartColumn < 0 || restartColumn >= endColumn || endColumn > src.width || restartRow < 0 ||
      restartRow >= endRow || endRow > src.height || startColumn < restartColumn ||
      startColumn >= endColumn || startRow < restartRow || startRow >= endRow)
    return false;
  if (rect.IsEmpty()) return true;
  if (rect.left < 0 || rect.top < 0 || rect.right > dst.width || rect.bottom > dst.height) return false;
  int32_t row = startRow;
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    const uint8_t* srcRow = src.pixels + static_cast<int64_t>(row) * src.stride;
    uint8_t* dstRow = dst.pixels + static_cast<int64_t>(y) * dst.stride;
    int32_t column = startColumn;
    for (int32_t x = rect.left; x < rect.right;) {
      // Copies the longest run before the block ends. With the block in columns 1 to 3, start 3
      // and five pixels to fill, the runs are 1, 3 and 1 pixels: columns 3, 1, 2, 3, 1.
      const int32_t n = std::min(rect.right - x, endColumn - column);
      std::memcpy(dstRow + static_cast<int64_t>(x) * 4, srcRow + static_cast<int64_t>(column) * 4,
                  static_cast<size_t>(n) * 4);
      x += n;
      column = restartColumn;
    }
    if (++row == endRow) row = restartRow;
  }
  return true;
}

// Makes a larger texture holding several copies of a bordered tile, and a grid that repeats it
// over the target, so that small tiles need fewer draws. On failure *outTexture is null.
int32_t BuildTileTextures(plat::GraphicsDevice* device, plat::GraphicsSurface* tile, const TileParams& p,
                          double targetWidth, double targetHeight,
                          std::unique_ptr<plat::GraphicsSurface>* outTexture, TexturedGrid* out) {
  if (!outTexture || !out) return 0;
  outTexture->reset();
  out->Clear();
  if (!device || !tile || !tile->IsAlive() || p.kind != 2 || !(targetWidth > 0) || !(targetHeight > 0) ||
      !Finite({targetWidth, targetHeight, p.tileWidth, p.tileHeight, p.offsetX, p.offsetY}))
    return 0;
  const int32_t texW = tile->Width(), texH = tile->Height(), tw = texW - 2, th = texH - 2;
  if (tw <= 0 || th <= 0) return 0;
  // Copies per axis, as many as fit in 239 pixels and at least one: a tile 50 pixels wide gets 4,
  // a core of 200 and a texture width of 208. A tile wider than 239 pixels is held once.
  const int32_t q = std::max(1, 239 / tw), o = std::max(1, 239 / th);
  const int32_t bigW = tw * q, bigH = th * o, sizeW = bigW + 8, sizeH = bigH + 8;
  const double tileW = p.tileWidth != 0 ? p.tileWidth : tw, tileH = p.tileHeight != 0 ? p.tileHeight : th;
  if (!(tileW > 0) || !(tileH > 0)) return 0;
  const double stepX = tileW * q, stepY = tileH * o;
  // Only the phase of the offset matters, so it is reduced to one tile; this also turns negative
  // offsets into positive ones.
  const double ox = PeriodicOffset(p.offsetX, tileW), oy = PeriodicOffset(p.offsetY, tileH);
  // One more than the number of cells, as the loop in `axis` runs from 1 to n - 1. Target 500,
  // offset 10 and step 200 give ceil(510 / 200) + 1 = 4, hence 3 cells.
  const double nxD = std::ceil((targetWidth + ox) / stepX) + 1,
               nyD = std::ceil((targetHeight + oy) / stepY) + 1;
  constexpr double kMaxCells = 1 << 20;  // a tiny tile over a huge target is refused, not drawn forever
  if (!(nxD >= 2) || !(nyD >= 2) || !((nxD - 1) * (nyD - 1) <= kMaxCells)) return 0;
  const int32_t nx = static_cast<int32_t>(nxD), ny = static_cast<int32_t>(nyD);

  std::vector<uint8_t> tilePixels(static_cast<size_t>(texW) * texH * 4);
  if (!device->ReadPixels(tile, {0, 0, texW, texH}, tilePixels.data(), texW * 4)) return 0;
  // Starts transparent, and the copies below do not reach the outermost ring of pixels, which
  // therefore stays transparent like the border of other textures.
  std::vector<uint8_t> big(static_cast<size_t>(sizeW) * sizeH * 4, 0);
  const PixelPlane from{tilePixels.data(), texW, texH, texW * 4}, to{big.data(), sizeW, sizeH, sizeW * 4};
  auto wrap = [](double v, int32_t period) { return static_cast<int32_t>(std::fmod(std::trunc(v), period)); };
  const int32_t ix = wrap(ox, tw), iy = wrap(oy, th), edgeX = wrap(ox + targetWidth, tw),
                edgeY = wrap(oy + targetHeight, th);
  struct Copy {
    plat::PixelRect rect;
    // Source position of the copy's first pixel. The core copy starts at column tw, the tile's
    // last, for destination column 3, so column 4 receives the tile's first pixel. The + 1 on the
    // others steps over the tile's border and keeps them within 1 to tw or th, as TiledCopy
    // requires.
    int32_t column, row;
  };
  // The core [4, 4 + big) holds whole tiles, framed by their wrap-around neighbours.
  const Copy copies[] = {{{3, 3, bigW + 5, bigH + 5}, tw, th},
                         {{3, 1, bigW + 5, 3}, tw, iy + 1},
                         {{3, bigH + 5, bigW + 5, bigH + 7}, tw, edgeY + 1},
                         {{1, 3, 3, bigH + 5}, ix + 1, th},
                         {{bigW + 5, 3, bigW + 7, bigH + 5}, edgeX + 1, th}};
  for (const Copy& c : copies)
    if (!TiledCopy(from, to, 1, 1, tw + 1, th + 1, c.column, c.row, c.rect)) return 0;
  *outTexture = device->CreateSurfaceFromPixels(sizeW, sizeH, big.data(), sizeW * 4);
  if (!*outTexture) return 0;

  // Cuts one axis into cells of one core each; the first is shortened by the offset and the last
  // by the target's end. With step 200, offset 10 and target 500 they are 0 to 190, 190 to 390 and
  // 390 to 500.
  auto axis = [](int32_t n, double step, double offset, double target, int32_t bigSize,
                 std::vector<GridSpan>* spans) {
    double prev = 0;
    for (int32_t k = 1; k < n; ++k) {
      const double next = std::min(step * k - offset, target);
      spans->push_back({prev, next, 4, static_cast<double>(bigSize + 4)});
      prev = next;
    }
    // The end cells show only part of the core, so their source is trimmed to match: from 10 + 4 =
    // 14 in the first, up to 510 - 400 + 4 = 114 in the last. With n = 2 both corrections fall on
    // the same cell; n is at least 2, so a cell exists.
    spans->front().srcFrom = offset * bigSize / step + 4;
    spans->back().srcTo = (offset + target - (n - 2) * step) * bigSize / step + 4;
  };
  axis(nx, stepX, ox, targetWidth, bigW, &out->columns);
  axis(ny, stepY, oy, targetHeight, bigH, &out->rows);
  ComputeBounds(out);
  return 1;
}

}  // namespace PubQuillon
