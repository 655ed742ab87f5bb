// makeupsheet <makeup_basic.dat> <photo.jpg> <out.png>: lays the default templates onto the sample
// portrait with the makeup library's warps and writes a before/after contact sheet (whole face, both
// eyes and the mouth, the close-ups at twice their size).
//
// The face points are placed by hand on data/samples/grace_hopper.jpg (512 x 600); no detector runs
// here. The colours go on with a plain alpha blend through each warped layer, which shows where and how
// the templates land, not how the effects will colour them.
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "engine/makeup/LayerWarp.h"
#include "engine/makeup/MakeupEngine.h"
#include "engine/makeup/PointWarp.h"
#include "tools/common/ToolCli.h"

namespace {

const toolcli::Tool kTool{
    "makeupsheet",
    "Usage: makeupsheet MAKEUP_BASIC.dat PHOTO.jpg OUT.png",
    "Lays the default makeup templates onto the sample portrait (data/samples/grace_hopper.jpg, with\n"
    "hand-placed face points) and writes a before/after contact sheet.",
    {}};

struct Rgb {
  // Pixels are packed RGB bytes, top row first, with no padding, so a row is w * 3 bytes. With w =
  // 704, pixel (8, 8) starts at byte (8 * 704 + 8) * 3 = 16920. at() checks no bounds; callers
  // clip first or pass coordinates known to be inside.
  int32_t w = 0, h = 0;
  std::vector<uint8_t> px;
  uint8_t* at(int32_t x, int32_t y) { return &px[(size_t(y) * w + x) * 3]; }
};

// Returns false only when the file cannot be opened. jpeg_std_error installs libjpeg's default
// handler, which prints a message and ends the process on a decoding error.
bool ReadJpeg(const char* path, Rgb* out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  // Must come after jpeg_read_header, which sets its own default here, and before
  // jpeg_start_decompress. It makes each pixel three bytes, as the buffer size below assumes.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  // The output size is final only once decompression has started.
  out->w = int32_t(d.output_width);
  out->h = int32_t(d.output_height);
  out->px.resize(size_t(out->w) * out->h * 3);
  while (d.output_scanline < d.output_height) {
    // jpeg_read_scanlines advances output_scanline, so the row pointer is taken anew on each pass
    // and the loop needs no counter.
    JSAMPROW row = out->at(0, int32_t(d.output_scanline));
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return true;
}

bool WritePng(const Rgb& img, const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point, so a failure in any of the write calls
  // below ends in this cleanup and false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, uint32_t(img.w), uint32_t(img.h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < img.h; ++y)
    png_write_row(png, const_cast<uint8_t*>(&img.px[size_t(y) * img.w * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only at the close, so a write that fails there, as on a full
  // disk, also counts as a failure.
  return std::fclose(f) == 0;
}

// Blends colour c (0xRRGGBB) into the photo through a mask, at strength alpha / 256 of the mask.
void Blend(Rgb& img, const KVX_Mask& m, uint32_t c, int32_t alpha) {
  const int32_t rgb[3] = {int32_t(c >> 16 & 0xFF), int32_t(c >> 8 & 0xFF), int32_t(c & 0xFF)};
  for (int32_t y = m.top; y < m.bottom; ++y)
    for (int32_t x = m.left; x < m.right; ++x) {
      // The mask rectangle is half-open and may reach past the photo; pixels outside are skipped
      // one by one.
      if (x < 0 || y < 0 || x >= img.w || y >= img.h) continue;
      // k is the mask weight scaled to 0..255: a full 255 gives 119 at alpha 120 and stays 255 at
      // alpha 256, the highest alpha that keeps k in range.
      const int32_t k = m.data[int64_t{y - m.top} * m.pitch + (x - m.left)] * alpha / 256;
      uint8_t* p = img.at(x, y);
      // The difference may be negative, hence the signed arithmetic. A byte of 200 moving to 16
      // with k = 229 changes by -184 * 229 / 255 = -165 and becomes 35.
      for (int32_t i = 0; i < 3; ++i) p[i] = uint8_t(p[i] + (rgb[i] - p[i]) * k / 255);
    }
}

// A grey template plane as a mask over (0, 0, w, h), optionally mirrored and inverted, in its own copy.
struct Layer {
  std::vector<uint8_t> px;
  // mask.data points into px, so the mask is usable only while this Layer lives, and a copied
  // Layer would still refer to the source's pixels.
  KVX_Mask mask{};
  KVX_Point anchors[6]{};
  Layer(const KFM_ModelSlot& s, bool mirror, bool invert) {
    // Rows are padded to a multiple of 4 bytes: a width of 45 gives a pitch of 48. The padding
    // stays 0 even in an inverted layer.
    const int32_t w = s.image.width, h = s.image.height, pitch = (w + 3) & ~3;
    px.assign(size_t(pitch) * h, 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t v = s.image.plane[0][int64_t{y} * s.image.pitch[0] + x];
        px[size_t(y) * pitch + (mirror ? w - 1 - x : x)] = invert ? uint8_t(255 - v) : v;
      }
    mask = {px.data(), pitch, 0, 0, w, h};
    // Anchors are mirrored by the same w - 1 - x as the pixels, so each stays on its feature but
    // keeps its number. Those past pointCount stay at (0, 0).
    for (int32_t i = 0; i < s.pointCount && i < 6; ++i)
      anchors[i] = {mirror ? w - 1 - s.points[i].x : s.points[i].x, s.points[i].y};
  }
};

// Lays three template anchors onto three face points and blends the layer.
void LayOn(Rgb& img, const Layer& l, int32_t a, int32_t b, int32_t c, const KVX_Point* face, uint32_t colour,
           int32_t alpha, int32_t mode) {
  // a, b and c choose which anchor lands on face[0], face[1] and face[2], which lets a caller
  // reorder the anchors of a mirrored layer.
  const KVX_Point src[3] = {l.anchors[a], l.anchors[b], l.anchors[c]};
  KVX_Mask out{};
  // A failed warp leaves the photo as it was and reports nothing; the sheet then lacks this layer.
  if (KFM_WarpMaskLayer(nullptr, &l.mask, src, face, &out, mode, 0, {0, 0, img.w, img.h}) != KFM_OK) return;
  Blend(img, out, colour, alpha);
  KFM_MaskFree(nullptr, &out);
}

// The eye mask as the eye-mask builder lays it: two triangle pairs split along the corner line.
void EyeMask(Rgb& img, const KFM_ModelSlot& t, const KVX_Point* p, bool second, uint32_t colour) {
  const Layer l(t, second, false);
  const KVX_Point* T = l.anchors;
  // p runs from the image-left corner to the image-right one for both eyes. Mirroring moves
  // anchors 0 and 2 to opposite sides, so they swap roles for the second eye.
  const KVX_Point up[3] = {second ? T[2] : T[0], T[1], second ? T[0] : T[2]};
  const KVX_Point low[3] = {up[0], T[3], up[2]};
  const KVX_Point faceUp[3] = {p[0], p[1], p[2]}, faceLow[3] = {p[0], p[3], p[2]};
  KVX_Rect r;
  // Both masks are allocated over the union of the two mapped rectangles, so the merge below can
  // use the same x and y for either.
  KFM_RectUnion(&r, KFM_MapRect(KFM_MaskRect(l.mask), up, faceUp),
                KFM_MapRect(KFM_MaskRect(l.mask), low, faceLow));
  KVX_Mask m{}, lm{};
  if (KFM_MaskAlloc(nullptr, &m, r) != KFM_OK || KFM_MaskAlloc(nullptr, &lm, r) != KFM_OK) return;
  KFM_MaskFill(&m, 0);
  KFM_MaskFill(&lm, 0);
  KFM_WarpMaskInto(nullptr, &l.mask, up, faceUp, &m, nullptr, KFM_WARP_PLAIN);
  KFM_WarpMaskInto(nullptr, &l.mask, low, faceLow, &lm, nullptr, KFM_WARP_PLAIN);
  // Below the line from p[0] to p[2] the lower warp replaces the upper; pixels on the line keep
  // the upper. For corners (209, 183) and (245, 182), pixel (227, 189) gives -252 < -18 and takes
  // the lower one, while (227, 174) gives 288 and does not. The test needs p[0] to be the
  // image-left corner.
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      if ((p[0].x - p[2].x) * (y - p[2].y) < (p[0].y - p[2].y) * (x - p[2].x))
        m.data[int64_t{y - r.top} * m.pitch + (x - r.left)] =
            lm.data[int64_t{y - r.top} * lm.pitch + (x - r.left)];
  Blend(img, m, colour, 70);
  KFM_MaskFree(nullptr, &m);
  KFM_MaskFree(nullptr, &lm);
}

// A grey template warped onto control points with a point warp, blended where it is not 0.
void PointLayer(Rgb& img, const KFM_ModelSlot& t, const KVX_Point* src, const KVX_Point* dst, int32_t n,
                int32_t type, uint32_t colour, int32_t alpha) {
  KFM_Image out{};
  KVX_Point origin;
  if (KFM_PointWarp(nullptr, &t.image, &out, &origin, src, dst, n, 0, type) != KFM_OK) {
    KFM_FreeImage(nullptr, &out);
    return;
  }
  // The mask borrows the warped image's plane and places it at origin in the photo, so the image
  // may be freed only after the blend.
  const KVX_Mask m{out.plane[0], out.pitch[0],         origin.x,
                   origin.y,     origin.x + out.width, origin.y + out.height};
  Blend(img, m, colour, alpha);
  KFM_FreeImage(nullptr, &out);
}

// Enlarges by an integer scale, repeating pixels: at scale 2, x = 0 and x = 1 both read column
// r.left. Nothing is clipped, so r must lie inside src and the enlarged crop inside sheet.
void Crop(const Rgb& src, KVX_Rect r, int32_t scale, Rgb& sheet, int32_t ox, int32_t oy) {
  for (int32_t y = 0; y < (r.bottom - r.top) * scale; ++y)
    for (int32_t x = 0; x < (r.right - r.left) * scale; ++x) {
      const uint8_t* p = &src.px[(size_t(r.top + y / scale) * src.w + (r.left + x / scale)) * 3];
      std::memcpy(sheet.at(ox + x, oy + y), p, 3);
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  if (argc != 4) return toolcli::UsageError(kTool, "expected the model file, the photo and the output file");
  FILE* f = std::fopen(argv[1], "rb");
  if (!f) return 1;
  // An int32_t buffer gives the model bytes 4-byte alignment. It holds 1 MiB, the most that is
  // read, and outlives the engine released at the end of main.
  std::vector<int32_t> words(1 << 18);
  const size_t n = std::fread(words.data(), 1, words.size() * 4, f);
  std::fclose(f);
  KFM_Engine* e = nullptr;
  KFM_InitialEngine(nullptr, &e);
  if (KFM_SetModelData(e, reinterpret_cast<const uint8_t*>(words.data()), int32_t(n)) != KFM_OK) {
    std::fprintf(stderr, "%s: malformed model file\n", argv[1]);
    return 1;
  }
  Rgb before;
  if (!ReadJpeg(argv[2], &before)) return 1;
  Rgb after = before;

  // Hand-placed points: per eye outer / inner corner (image-left corner first), lid middles.
  const KVX_Point eyeA[4] = {{209, 183}, {227, 174}, {245, 182}, {227, 189}};
  const KVX_Point eyeB[4] = {{291, 181}, {309, 172}, {328, 179}, {309, 187}};
  // Both cheek lists run from the outer cheek over the outer eye corner to the mouth corner, so
  // the mirrored blush keeps the anchor order 0, 1, 2. The eye lists run image-left to
  // image-right, so the mirrored eye layers swap anchors 0 and 2.
  const KVX_Point cheekA[3] = {{168, 235}, {209, 183}, {230, 284}};
  const KVX_Point cheekB[3] = {{356, 232}, {328, 179}, {296, 281}};
  const KVX_Point lips[6] = {{230, 284}, {262, 276}, {296, 281}, {262, 294}, {262, 284}, {262, 286}};

  // Each layer blends over the result of those before it, so the order matters: the liner lies
  // over the shadow and the lashes over the liner.
  const Layer blushA(e->blushModel, false, false), blushB(e->blushModel, true, false);
  LayOn(after, blushA, 0, 1, 2, cheekA, 0xE1806D, 120, KFM_WARP_PLAIN);
  LayOn(after, blushB, 0, 1, 2, cheekB, 0xE1806D, 120, KFM_WARP_PLAIN);
  EyeMask(after, e->eyeMaskTemplate, eyeA, false, 0x3050C0);
  EyeMask(after, e->eyeMaskTemplate, eyeB, true, 0x3050C0);
  const Layer shadowA(e->shadowModel, false, false), shadowB(e->shadowModel, true, false);
  const KVX_Point shadowFaceA[3] = {eyeA[0], eyeA[2], eyeA[3]}, shadowFaceB[3] = {eyeB[0], eyeB[2], eyeB[3]};
  LayOn(after, shadowA, 0, 2, 3, shadowFaceA, 0x8C6A5A, 150, KFM_WARP_PLAIN);
  LayOn(after, shadowB, 2, 0, 3, shadowFaceB, 0x8C6A5A, 150, KFM_WARP_PLAIN);
  // Inverting turns the template's dark pixels into high weights, so the drawn line takes the
  // colour and its white ground, at 255, has no effect.
  const Layer lineA(e->upperLineModel, false, true), lineB(e->upperLineModel, true, true);
  LayOn(after, lineA, 0, 1, 2, eyeA, 0x101010, 230, KFM_WARP_PLAIN);
  LayOn(after, lineB, 2, 1, 0, eyeB, 0x101010, 230, KFM_WARP_PLAIN);
  const Layer lashA(e->upperLashModel, false, true), lashB(e->upperLashModel, true, true);
  LayOn(after, lashA, 0, 1, 2, eyeA, 0x000000, 256, KFM_WARP_REDUCE_FIRST);
  LayOn(after, lashB, 2, 1, 0, eyeB, 0x000000, 256, KFM_WARP_REDUCE_FIRST);
  PointLayer(after, e->lipTemplate, e->lipTemplate.points, lips, 6, KFM_PWARP_MLS_AFFINE, 0xC02040, 110);
  // The gloss is pinned by four points only, the mouth corners and the outer top and bottom; the
  // lip colour also uses the two points between the lips.
  const KVX_Point glossSrc[4] = {e->glossModel.points[0], e->glossModel.points[1], e->glossModel.points[2],
                                 e->glossModel.points[3]};
  const KVX_Point glossDst[4] = {lips[0], lips[1], lips[2], lips[3]};
  PointLayer(after, e->glossModel, glossSrc, glossDst, 4, KFM_PWARP_TPS, 0xFFFFFF, 120);

  // These fixed rectangles fit the hand-placed points and need a photo of at least 380 x 320. The
  // eye crop of 170 x 55 doubles to 340 x 110, the full cell; the mouth becomes 210 x 110 and the
  // face stays 230 x 180.
  const KVX_Rect face{150, 140, 380, 320}, eyes{180, 152, 350, 207}, mouth{210, 250, 315, 305};
  constexpr int32_t kPad = 8;
  Rgb sheet;
  // Two 340-pixel columns and three gaps of 8 make 704; rows of 180, 110 and 110 with four gaps
  // make 432. The offsets passed to Crop repeat these sizes, so a change here must be made there
  // too.
  sheet.w = 2 * 340 + 3 * kPad;
  sheet.h = 180 + 110 + 110 + 4 * kPad;
  sheet.px.assign(size_t(sheet.w) * sheet.h * 3, 40);
  Crop(before, face, 1, sheet, kPad, kPad);
  Crop(after, face, 1, sheet, 2 * kPad + 340, kPad);
  Crop(before, eyes, 2, sheet, kPad, 2 * kPad + 180);
  Crop(after, eyes, 2, sheet, 2 * kPad + 340, 2 * kPad + 180);
  Crop(before, mouth, 2, sheet, kPad, 3 * kPad + 290);
  Crop(after, mouth, 2, sheet, 2 * kPad + 340, 3 * kPad + 290);
  KFM_ReleaseEngine(e);
  return WritePng(sheet, argv[3]) ? 0 : 1;
}
