/*
 * Prepares photos for the skin engine, runs one effect on them and lays the results out for
 * comparison. LoadPhotoWithPoints yields an RGB photo and its faces in the same pixel coordinates;
 * ToYuyv packs the photo, ApplyEffect changes that packed copy in place, and ToRgb turns it back
 * for output or for a PairSheet. The extraction effects go through a Dermisk context and the
 * others through a KFS one. Each run creates and releases its own context, so nothing is carried
 * from one call to the next.
 */
#include "tools/skinfx/SkinPhoto.h"

#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/skin/BlemishRemove.h"
#include "engine/skin/Complexion.h"
#include "engine/skin/EyeBagRemove.h"
#include "engine/skin/EyeBrighten.h"
#include "engine/skin/ShineRemove.h"
#include "engine/skin/SkinContext.h"
#include "engine/skin/SkinImage.h"
#include "engine/skin/SkinMaskDetect.h"
#include "engine/skin/SkinMend.h"
#include "engine/skin/SkinSoften.h"
#include "engine/skin/TeethWhiten.h"
#include "engine/skin/extract/Extract.h"

// Appends to `faces` without clearing it, and on failure leaves in it the faces read before the
// bad line. Coordinates are returned as written: the scale is only reported, and applying it is
// the caller's task. If several scale lines appear, the last one counts.
bool LoadPoints(const std::string& path, std::vector<PhotoFace>* faces, std::string* error, int32_t* scale) {
  if (scale) *scale = 1;
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::string line;
  int32_t lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    const size_t hash = line.find('#');
    // The comment is cut off before parsing, so a blank or comment-only line has no first word and
    // is skipped, though it still counts in the line numbers of messages.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream ls(line);
    std::string word;
    if (!(ls >> word)) continue;
    if (word == "scale") {
      int32_t n = 0;
      // Checked even when the caller passes no `scale`, so a file is accepted or refused the same
      // way for each caller.
      if (!(ls >> n) || n < 1 || n > 4) {
        *error = path + ":" + std::to_string(lineNo) + ": expected scale 1-4";
        return false;
      }
      if (scale) *scale = n;
      continue;
    }
    if (word == "face") {
      PhotoFace f;
      if (!(ls >> f.box.left >> f.box.top >> f.box.right >> f.box.bottom) || f.box.right <= f.box.left ||
          f.box.bottom <= f.box.top) {
        *error = path + ":" + std::to_string(lineNo) + ": expected face left top right bottom";
        return false;
      }
      // Gives each outline point a valid position before any is placed: a box of 100 50 300 250
      // starts them all at (200, 150).
      f.points.assign(KVX_OUTLINE_POINTS,
                      KVX_Point{(f.box.left + f.box.right) / 2, (f.box.top + f.box.bottom) / 2});
      faces->push_back(f);
      continue;
    }
    int32_t index = -1, x = 0, y = 0;
    std::istringstream ws(word);
    // A point belongs to the latest face line, hence the test for an empty list. The index bounds
    // also protect the write below; a repeated index replaces the earlier position.
    if (!(ws >> index) || !(ls >> x >> y) || index < 0 || index >= KVX_OUTLINE_POINTS || faces->empty()) {
      *error = path + ":" + std::to_string(lineNo) + ": expected <index 0-94> <x> <y> after a face line";
      return false;
    }
    faces->back().points[static_cast<size_t>(index)] = KVX_Point{x, y};
  }
  if (faces->empty()) {
    *error = path + ": no face";
    return false;
  }
  return true;
}

// Loads into a local photo first, so `out` is untouched when either file fails; `faces` may by
// then hold some entries.
bool LoadPhotoWithPoints(const std::string& photo, const std::string& points, RgbPhoto* out,
                         std::vector<PhotoFace>* faces, std::string* error) {
  int32_t n = 1;
  RgbPhoto p;
  if (!LoadPhoto(photo, &p, error) || !LoadPoints(points, faces, error, &n)) return false;
  if (n == 1) {
    *out = std::move(p);
    return true;
  }
  // Bilinear enlargement; points and boxes scale with it.
  out->width = p.width * n, out->height = p.height * n;
  out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
  for (int32_t y = 0; y < out->height; ++y)
    for (int32_t x = 0; x < out->width; ++x) {
      // Maps the centre of an output pixel back to source coordinates. With n = 2, x = 3 gives 3.5
      // / 2 - 0.5 = 1.25, a blend of three quarters of column 1 and one quarter of column 2. At x
      // = 0 the result is -0.25, which the clamps turn into a plain copy of column 0.
      const double sx = (x + 0.5) / n - 0.5, sy = (y + 0.5) / n - 0.5;
      const int32_t x0 = std::clamp(static_cast<int32_t>(sx), 0, p.width - 1),
                    y0 = std::clamp(static_cast<int32_t>(sy), 0, p.height - 1);
      // In the last column and row the neighbour is the pixel itself, so nothing is read past the
      // edge.
      const int32_t x1 = std::min(x0 + 1, p.width - 1), y1 = std::min(y0 + 1, p.height - 1);
      const double fx = std::clamp(sx - x0, 0.0, 1.0), fy = std::clamp(sy - y0, 0.0, 1.0);
      for (int32_t k = 0; k < 3; ++k) {
        auto at = [&](int32_t xx, int32_t yy) {
          return p.rgb[(static_cast<size_t>(yy) * p.width + xx) * 3 + k];
        };
        const double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                         (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        // The weights add up to 1, so the value stays within 0 to 255 and needs only rounding.
        out->rgb[(static_cast<size_t>(y) * out->width + x) * 3 + k] = static_cast<uint8_t>(v + 0.5);
      }
    }
  for (PhotoFace& f : *faces) {
    f.box = KFS_Rect{f.box.left * n, f.box.top * n, f.box.right * n, f.box.bottom * n};
    // A point names a pixel, so it moves to the middle of the n x n block that pixel became: with
    // n = 2, x = 10 goes to 21. Box edges are only multiplied.
    for (KVX_Point& q : f.points) q = KVX_Point{q.x * n + n / 2, q.y * n + n / 2};
  }
  return true;
}

// The record borrows `bytes` and copies nothing: what the engine writes through it lands in this
// photo, and it is valid only while the photo lives and `bytes` is not resized.
KFS_Image YuyvPhoto::Record() {
  KFS_Image im{};
  im.width = width, im.height = height, im.format = KFS_FMT_YUYV;
  im.one.pitch = 2 * width, im.one.data = bytes.data();
  return im;
}

YuyvPhoto ToYuyv(const RgbPhoto& p) {
  YuyvPhoto out;
  // Two pixels share one U and one V, so the width must be even; an odd photo loses its last
  // column, 101 becoming 100.
  out.width = p.width & ~1, out.height = p.height;
  out.bytes.resize(static_cast<size_t>(out.width) * out.height * 2);
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; x += 2) {
      int32_t c[2];
      for (int32_t k = 0; k < 2; ++k) {
        // Steps through the source by its own width, which may be one more than the output's.
        const uint8_t* s = &p.rgb[(static_cast<size_t>(y) * p.width + x + k) * 3];
        KFS_RgbToYuv((s[0] << 16) | (s[1] << 8) | s[2], &c[k]);
      }
      uint8_t* d = &out.bytes[(static_cast<size_t>(y) * out.width + x) * 2];
      d[0] = static_cast<uint8_t>(c[0] >> 16), d[2] = static_cast<uint8_t>(c[1] >> 16);
      // Each pixel keeps its own luma, while chroma is the pair's mean with halves rounded up: U
      // values 100 and 103 give (203 + 1) / 2 = 102.
      d[1] = static_cast<uint8_t>((((c[0] >> 8) & 0xFF) + ((c[1] >> 8) & 0xFF) + 1) / 2);
      d[3] = static_cast<uint8_t>(((c[0] & 0xFF) + (c[1] & 0xFF) + 1) / 2);
    }
  return out;
}

RgbPhoto ToRgb(const YuyvPhoto& im) {
  RgbPhoto out;
  out.width = im.width, out.height = im.height;
  out.rgb.resize(static_cast<size_t>(im.width) * im.height * 3);
  for (int32_t y = 0; y < im.height; ++y)
    for (int32_t x = 0; x < im.width; ++x) {
      // Goes back to the start of the pair. For x = 5 the pair begins at pixel 4, and (x & 1) * 2
      // picks the second luma, s[2]; both pixels use the same s[1] and s[3]. The averaged chroma
      // is not recovered, so a round trip is not exact.
      const uint8_t* s = &im.bytes[(static_cast<size_t>(y) * im.width + (x & ~1)) * 2];
      int32_t rgb = 0;
      KFS_YuvToRgb((s[(x & 1) * 2] << 16) | (s[1] << 8) | s[3], &rgb);
      uint8_t* d = &out.rgb[(static_cast<size_t>(y) * im.width + x) * 3];
      d[0] = static_cast<uint8_t>(rgb >> 16), d[1] = static_cast<uint8_t>(rgb >> 8),
      d[2] = static_cast<uint8_t>(rgb);
    }
  return out;
}

// Matches the whole name, case included, and leaves `out` alone when it is unknown. A new effect
// needs an entry here and a branch in ApplyEffect.
bool ParseEffect(const std::string& name, SkinEffect* out) {
  static const struct {
    const char* name;
    SkinEffect effect;
  } kNames[] = {{"brighten", SkinEffect::kBrighten},
                {"foundation", SkinEffect::kFoundation},
                {"mend", SkinEffect::kMend},
                {"teeth", SkinEffect::kTeeth},
                {"blemish", SkinEffect::kBlemish},
                {"mask", SkinEffect::kMask},
                {"soften", SkinEffect::kSoften},
                {"soften-luma", SkinEffect::kSoftenLuma},
                {"shine", SkinEffect::kShine},
                {"eyes", SkinEffect::kEyes},
                {"eyebags", SkinEffect::kEyeBags},
                {"extract", SkinEffect::kExtract},
                {"extract-95", SkinEffect::kExtract95},
                {"extract-rect", SkinEffect::kExtractRect},
                {"extract-tracked", SkinEffect::kExtractTracked}};
  for (const auto& n : kNames)
    if (name == n.name) {
      *out = n.effect;
      return true;
    }
  return false;
}

namespace {

// Luma halved, a mask of any size added as a red tint.
void TintWithMask(YuyvPhoto* image, const uint8_t* pixels, int32_t pitch, int32_t mw, int32_t mh) {
  for (int32_t y = 0; y < image->height; ++y)
    for (int32_t x = 0; x < image->width; x += 2) {
      uint8_t* p = &image->bytes[(static_cast<size_t>(y) * image->width + x) * 2];
      // Picks the nearest mask column by proportion: for an image 400 wide and a mask 100 wide, x
      // = 202 reads column 50. The product is taken in 64 bits so that it cannot overflow. The
      // mask is sampled once per pixel pair.
      const int32_t mx = std::min(static_cast<int32_t>(static_cast<int64_t>(x) * mw / image->width), mw - 1);
      const int32_t my = std::min(static_cast<int32_t>(static_cast<int64_t>(y) * mh / image->height), mh - 1);
      const int32_t m = pixels[my * pitch + mx];
      // At most 127 + 85 = 212, so the sum fits a byte.
      p[0] = static_cast<uint8_t>(p[0] / 2 + m / 3), p[2] = static_cast<uint8_t>(p[2] / 2 + m / 3);
      // The photo's own chroma is replaced. Where the mask is 0 both values are 128, a neutral
      // grey; at 255 U falls to 97 and V rises to 213, which is the red.
      p[1] = static_cast<uint8_t>(128 - m / 8), p[3] = static_cast<uint8_t>(128 + m / 3);
    }
}

// The 16-point form of a face's outline: eye corners and lids, mouth, face edges, chin and nose (the
// nose from points 66 and 71, or 67 and 70 where only those were placed).
std::vector<int32_t> SixteenPoints(const PhotoFace& f) {
  static constexpr int32_t kPick[15] = {39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, 84, 3, 15, 9};
  std::vector<int32_t> out(32);
  // The result is flat x, y pairs: point k is at 2k and 2k + 1. This loop fills points 0 to 14.
  for (int32_t k = 0; k < 15; ++k) out[2 * k] = f.points[kPick[k]].x, out[2 * k + 1] = f.points[kPick[k]].y;
  const KVX_Point centre{(f.box.left + f.box.right) / 2, (f.box.top + f.box.bottom) / 2};
  const bool placed = f.points[66].x != centre.x || f.points[66].y != centre.y;
  const KVX_Point a = f.points[placed ? 66 : 67], b = f.points[placed ? 71 : 70];
  // Point 15, the nose, is the midpoint of the two chosen outline points.
  out[30] = (a.x + b.x) / 2, out[31] = (a.y + b.y) / 2;
  // The lids (1, 2, 5, 6) are the eye's top and bottom points of the outline.
  out[2] = f.points[42].x, out[3] = f.points[42].y, out[4] = f.points[48].x, out[5] = f.points[48].y;
  // Points 5 and 6, at offsets 10 to 13. These writes must follow the loop, which fills the same
  // slots.
  out[10] = f.points[54].x, out[11] = f.points[54].y, out[12] = f.points[60].x, out[13] = f.points[60].y;
  return out;
}

int32_t ApplyExtraction(YuyvPhoto* image, const std::vector<PhotoFace>& faces, SkinEffect effect) {
  // `rects`, `rolls` and `outlines` run in parallel, with entry i of each belonging to face i; a
  // rect takes four numbers and each roll is 0.
  std::vector<int32_t> rects, rolls(faces.size(), 0);
  std::vector<std::vector<int32_t>> points;
  std::vector<Dermisk_Outline> outlines;
  for (const PhotoFace& f : faces) {
    rects.insert(rects.end(), {f.box.left, f.box.top, f.box.right, f.box.bottom});
    std::vector<int32_t> p;
    // The box-only and tracked effects leave `p` empty, which becomes a null outline with a count
    // of 0 below. Otherwise the count is half the numbers: 32 give 16 points, 190 give 95.
    if (effect == SkinEffect::kExtract) p = SixteenPoints(f);
    if (effect == SkinEffect::kExtract95)
      for (const KVX_Point& q : f.points) p.insert(p.end(), {q.x, q.y});
    points.push_back(p);
  }
  for (auto& p : points)
    outlines.push_back({p.empty() ? nullptr : p.data(), static_cast<int32_t>(p.size() / 2)});
  // The list holds only pointers into these local vectors, so they must stay alive and unchanged
  // until the last extraction call.
  Dermisk_FaceList list{rects.data(), rolls.data(), outlines.data(), static_cast<int32_t>(faces.size())};
  Dermisk_Image im{};
  im.format = DERMISK_FMT_YUYV, im.width = image->width, im.height = image->height;
  im.plane[0] = image->bytes.data(), im.pitch[0] = 2 * image->width;
  Dermisk_Context* ctx = nullptr;
  int32_t rc = Dermisk_Create(nullptr, &ctx);
  if (rc != 0) return rc;
  Dermisk_Mask mask{};
  if (effect == SkinEffect::kExtractTracked) {
    // All five calls share one context and the same picture. A negative result ends the loop
    // early; zero and positive results let it go on.
    for (int32_t call = 0; call < 5 && rc >= 0; ++call) rc = Dermisk_ExtractTracked(ctx, &im, &list, &mask);
  } else {
    rc = Dermisk_Extract(ctx, &im, &list, &mask);
  }
  // Drawn whenever there are mask pixels, whatever the result code, and before the context that
  // supplied them is released.
  if (mask.pixels != nullptr) TintWithMask(image, mask.pixels, mask.pitch, mask.width, mask.height);
  Dermisk_Release(ctx);
  return rc;
}

}  // namespace

int32_t ApplyEffect(YuyvPhoto* image, const std::vector<PhotoFace>& faces, SkinEffect effect, int32_t level) {
  // The extraction effects take no level and need no skin context, so they leave before one is
  // created.
  if (effect == SkinEffect::kExtract || effect == SkinEffect::kExtract95 ||
      effect == SkinEffect::kExtractRect || effect == SkinEffect::kExtractTracked)
    return ApplyExtraction(image, faces, effect);
  KFS_SkinContext* c = nullptr;
  int32_t rc = KFS_Init(nullptr, KFS_FLAG_WHOLE_IMAGE, &c);
  if (rc) return rc;
  std::vector<KFS_Rect> rects;
  std::vector<KVX_OutlineRef> refs;
  std::vector<std::vector<KVX_Point>> pts;
  for (const PhotoFace& f : faces) {
    rects.push_back(f.box);
    pts.push_back(f.points);
  }
  // Each reference points into `pts`, which must therefore outlive the effect call.
  for (auto& p : pts) refs.push_back(KVX_OutlineRef{p.data(), static_cast<int32_t>(p.size())});
  KFS_FaceInput input{rects.data(), nullptr, refs.data(), static_cast<int32_t>(faces.size()), 0};
  KFS_Image im = image->Record();
  // The effects work on the picture and faces registered here. If this fails, the effect is
  // skipped but the context is still released at the end.
  rc = KFS_SetInputImage(c, &im, &input);
  if (rc == 0) {
    switch (effect) {
      case SkinEffect::kBrighten:
        // Brighten and foundation share one routine with two levels; setting the other to 0 lets
        // each be seen alone. `im` is both source and destination, here and in the effects below,
        // so the result replaces the photo.
        KFS_SetSkinComplexionLevel(c, level, 0);
        rc = KFS_SkinComplexion(c, &im, &im);
        break;
      case SkinEffect::kFoundation:
        KFS_SetSkinComplexionLevel(c, 0, level);
        rc = KFS_SkinComplexion(c, &im, &im);
        break;
      case SkinEffect::kMend:
        KSM_SetLevel(c, level);
        rc = KSM_SkinMend(c, &im, &im);
        break;
      case SkinEffect::kTeeth:
        KTW_SetLevel(c, level);
        rc = KTW_Teeth_Whitening(c, &im, &im);
        break;
      case SkinEffect::kSoften:
      case SkinEffect::kSoftenLuma:
        KSS_SetMode(c, effect == SkinEffect::kSoften ? KFS_DEFAULT_SOFTEN_MODE : 0);
        KSS_SetLevel(c, level);
        rc = KSS_SkinSoften(c, &im, &im);
        break;
      case SkinEffect::kExtract:
      case SkinEffect::kExtract95:
      case SkinEffect::kExtractRect:
      case SkinEffect::kExtractTracked:
        break;  // run above, without a skin context
      case SkinEffect::kEyeBags:
        c->depouchLevel = level;  // the engine keeps 100; the tool lets the level vary
        rc = KDP_DePouch(c, &im, &im, nullptr, 0);
        break;
      case SkinEffect::kEyes:
        KEB_SetLevel(c, level);
        rc = KEB_Eye_Brightening(c, &im, &im);
        break;
      case SkinEffect::kShine:
        KAS_SetLevel(c, level);
        KAS_SetArea(c, 45);  // the engine frame's default area
        rc = KAS_Antishine(c, &im, &im);
        break;
      // Takes no level, and neither does the mask below.
      case SkinEffect::kBlemish:
        rc = KDB_Deblemish(c, &im, &im, nullptr, 0);
        break;
      case SkinEffect::kMask: {
        KFS_MaskView v{};
        rc = KFS_SkinMaskDetect(c, nullptr, nullptr, &v);
        if (rc == 0) {
          // Luma halved, the mask added as a red tint.
          const int32_t s = c->scale;
          for (int32_t y = 0; y < image->height; ++y)
            for (int32_t x = 0; x < image->width; x += 2) {
              uint8_t* p = &image->bytes[(static_cast<size_t>(y) * image->width + x) * 2];
              // The mask is smaller than the photo by the factor `s`: with s = 4, x = 202 reads
              // column 50. The minimum covers a last, incomplete block, as when x = 400 meets a
              // mask 100 wide and reads column 99.
              const int32_t mx = std::min(x / s, v.width - 1), my = std::min(y / s, v.height - 1);
              const int32_t m = v.pixels[my * v.pitch + mx];
              p[0] = static_cast<uint8_t>(p[0] / 2 + m / 3), p[2] = static_cast<uint8_t>(p[2] / 2 + m / 3);
              p[1] = static_cast<uint8_t>(128 - m / 8), p[3] = static_cast<uint8_t>(128 + m / 3);
            }
        }
        break;
      }
    }
  }
  // Reached on each path once the context exists; the mask view above has been read by then.
  KFS_Release(c);
  return rc;
}

RgbPhoto PairSheet(const std::vector<std::vector<RgbPhoto>>& rows, int32_t cellH, int32_t gap) {
  RgbPhoto sheet;
  int32_t width = 0;
  for (const auto& row : rows) {
    int32_t w = gap;
    // Crops at even positions are followed by one gap, those at odd positions, which end a pair,
    // by three. Two crops 100 wide with a gap of 10 need 10 + 100 + 10 + 100 + 30 = 250. The step
    // at the end of the drawing loop must stay the same as this sum.
    for (size_t k = 0; k < row.size(); ++k) w += row[k].width + (k % 2 ? 3 * gap : gap);
    width = std::max(width, w);
  }
  sheet.width = width;
  // A gap above each row and one below the last: two rows of 200 with a gap of 10 give 430.
  sheet.height = static_cast<int32_t>(rows.size()) * (cellH + gap) + gap;
  sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 40);
  for (size_t r = 0; r < rows.size(); ++r) {
    const int32_t y = gap + static_cast<int32_t>(r) * (cellH + gap);
    int32_t x = gap;
    for (size_t k = 0; k < rows[r].size(); ++k) {
      const RgbPhoto& cell = rows[r][k];
      // Copying is clipped only at the sheet's edges, so crops must be no taller than `cellH` to
      // stay within their row.
      for (int32_t cy = 0; cy < cell.height && y + cy < sheet.height; ++cy)
        for (int32_t cx = 0; cx < cell.width && x + cx < sheet.width; ++cx)
          for (int32_t ch = 0; ch < 3; ++ch)
            sheet.rgb[(static_cast<size_t>(y + cy) * sheet.width + x + cx) * 3 + ch] =
                cell.rgb[(static_cast<size_t>(cy) * cell.width + cx) * 3 + ch];
      x += cell.width + (k % 2 ? 3 * gap : gap);
    }
  }
  return sheet;
}
