// The eye pair finder: search regions, oriented crops, the cascade searches, the mapping back and the
// dark-band fall-back.
#include "engine/outline/EyePair.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/detect/Integral.h"
#include "engine/kit/Storage.h"
#include "engine/outline/LocatorModels.h"

namespace {

// Finds two eye boxes for each face box of an image. Lineth_EyePairFind checks the whole request,
// then runs Lineth_FaceEyePair per face, which samples two overlapping, orientation-corrected
// crops, runs the eye cascade on each and maps the largest hit back into the image. If either
// search finds nothing, both results are replaced by points from a dark-band response split into
// two clusters. The finder owns the cascade and the result arrays, so results stay valid only
// until its next search or its release.
bool FinderFormat(uint32_t f) {
  switch (f) {
    case 0x101:
    case 0x105:
    case 0x201:
    case 0x204:
    case 0x302:
    case 0x501:
    case 0x503:
    case 0x504:
    case 0x601:
    case 0x701:
    case 0x801:
      return true;
    default:
      return false;
  }
}

// The edges are inclusive, so right and bottom must be below the image size, and a box must span
// at least two pixels each way.
bool BoxInside(const KVX_Image* img, const int32_t* b) {
  return b[0] >= 0 && b[0] < b[2] && b[2] < img->width && b[1] >= 0 && b[1] < b[3] && b[3] < img->height;
}

// Allocated on its own rather than from a storage, so each image needs its own AlignedFree.
ImageHeader* Gray(MemMgr* mgr, int32_t w, int32_t h) {
  return ImageCreateAligned(static_cast<uint64_t>(w) | (static_cast<uint64_t>(h) << 32), DEPTH_8U, 1, mgr);
}

// Largest box of a detection sequence (the first on ties); false when there is none.
bool LargestBox(const Seq* boxes, int32_t out[4]) {
  if (!boxes || boxes->total <= 0) return false;
  // Starting below zero lets even a box of zero area be chosen.
  int64_t best = -1;
  for (int32_t i = 0; i < boxes->total; ++i) {
    const auto* d = SeqAt<Lineth_EyeDetection>(boxes, i);
    const int64_t area = static_cast<int64_t>(d->width) * d->height;
    if (area > best) {
      best = area;
      out[0] = d->x, out[1] = d->y, out[2] = d->width, out[3] = d->height;
    }
  }
  return true;
}

}  // namespace

int32_t Lineth_EyePairCreate(MemMgr* mgr, Lineth_EyePairFinder** out) {
  const LocatorModels& m = LocatorBuiltinModels();
  return Lineth_EyePairCreateWith(mgr, m.eye, m.eyeSize, out);
}

// *out stays null unless everything succeeds; the caller then owns the finder and ends it with
// Lineth_EyePairRelease.
int32_t Lineth_EyePairCreateWith(MemMgr* mgr, const uint8_t* model, size_t size, Lineth_EyePairFinder** out) {
  if (!out) return EYE_PAIR_BAD_ARGUMENT;
  *out = nullptr;
  // Allocated and freed at once: a manager that cannot supply a search's working memory fails here
  // instead of in the middle of a search. Nothing stays reserved.
  void* probe = MemAlloc(mgr, EYE_PAIR_PROBE_BYTES);
  if (!probe) return EYE_PAIR_NO_MEMORY;
  MemFree(mgr, probe);
  // The zeroed block leaves faces and flags null until they are allocated.
  auto* f = static_cast<Lineth_EyePairFinder*>(AlignedCalloc(sizeof(Lineth_EyePairFinder), mgr));
  if (!f) return EYE_PAIR_NO_MEMORY;
  f->mgr = mgr;
  f->cascade = Lineth_EyeCascadeLoad(mgr, model, size, 3, EYE_SIZE_KIND_BUILTIN);
  if (!f->cascade) {
    AlignedFree(&f, mgr);
    return EYE_PAIR_BAD_ARGUMENT;
  }
  f->faces = static_cast<Lineth_FaceEyes*>(AlignedCalloc(sizeof(Lineth_FaceEyes) * EYE_PAIR_MAX_FACES, mgr));
  f->flags = static_cast<int32_t*>(AlignedCalloc(sizeof(int32_t) * EYE_PAIR_MAX_FACES, mgr));
  // Both allocations are tested together; the cascade is loaded by now, so the full release is
  // used.
  if (!f->faces || !f->flags) {
    Lineth_EyePairRelease(f);
    return EYE_PAIR_NO_MEMORY;
  }
  *out = f;
  return EYE_PAIR_OK;
}

int32_t Lineth_EyePairRelease(Lineth_EyePairFinder* f) {
  if (!f) return EYE_PAIR_BAD_ARGUMENT;
  // Copied first, because the finder that holds it is itself freed last.
  MemMgr* mgr = f->mgr;
  Lineth_EyeCascadeRelease(&f->cascade, mgr);
  AlignedFree(&f->faces, mgr);
  AlignedFree(&f->flags, mgr);
  AlignedFree(&f, mgr);
  return EYE_PAIR_OK;
}

// The result gets pointers into the finder's own arrays, not copies, so a second call overwrites
// the first call's faces and flags.
int32_t Lineth_EyePairFind(Lineth_EyePairFinder* f, const KVX_Image* image, const Lineth_EyePairRequest* req,
                           Lineth_EyePairResult* res) {
  if (!f || !image || !req || !res || image->width <= 0 || image->height <= 0 || image->pitch[0] <= 0 ||
      !image->plane[0] || !FinderFormat(image->format))
    return EYE_PAIR_BAD_ARGUMENT;
  if (req->count < 1 || req->count > EYE_PAIR_MAX_FACES || !req->boxes || !req->orientations)
    return EYE_PAIR_BAD_ARGUMENT;
  // All faces are checked before any work, so a bad box or code leaves the result and the arrays
  // untouched. Codes 5 to 12 pass here but yield a count of 0.
  for (int32_t i = 0; i < req->count; ++i) {
    const int32_t code = req->orientations[i];
    if (code < 1 || code > 12 || !BoxInside(image, req->boxes + 4 * i)) return EYE_PAIR_BAD_ARGUMENT;
  }
  res->faces = f->faces;
  res->flags = f->flags;
  res->faceCount = req->count;
  res->twoBoxCount = 0;
  // All slots are cleared, not just req->count, so nothing remains from an earlier, longer
  // request.
  std::memset(f->faces, 0, sizeof(Lineth_FaceEyes) * EYE_PAIR_MAX_FACES);
  std::memset(f->flags, 0, sizeof(int32_t) * EYE_PAIR_MAX_FACES);
  for (int32_t i = 0; i < req->count; ++i) {
    const int32_t rc = Lineth_FaceEyePair(f, image, req->boxes + 4 * i, req->orientations[i], &f->faces[i]);
    // Stops at the first failure: earlier faces keep their boxes, and twoBoxCount covers only
    // those.
    if (rc != EYE_PAIR_OK) return rc;
    // Every face with code 1 to 4 that succeeds has two boxes, since the fall-back also writes
    // two; the flag stays 0 for the other codes.
    if (f->faces[i].count > 1) {
      f->flags[i] = 1;
      ++res->twoBoxCount;
    }
  }
  return EYE_PAIR_OK;
}

// Inverse of the sampling in Lineth_OrientedCrop: a change to the axes of one must be made in the
// other.
void Lineth_EyeMapBack(const int32_t region[4], int32_t code, bool mirrored, const int32_t found[4],
                       int32_t out[4]) {
  const int32_t x0 = region[0], y0 = region[1], g = region[2], h = region[3];
  // Image pixels per crop pixel in 16.16 fixed point; a region 136 wide gives 131072, that is 2.0.
  const int64_t Sx = static_cast<int32_t>((static_cast<int64_t>(g) * 65536) / EYE_CROP_SIDE);
  const int64_t Sy = static_cast<int32_t>((static_cast<int64_t>(h) * 65536) / EYE_CROP_SIDE);
  const int32_t x = found[0], y = found[1], w = found[2], hh = found[3];
  // The hit is shifted by 2 crop pixels along the columns and 1 down the rows. For x = 10 and w =
  // 20, a is 12, or 68 - 10 - 2 - 20 = 36 when mirrored.
  const int64_t a = mirrored ? EYE_CROP_SIDE - x - EYE_CROP_SIDE / 30 - w : x + EYE_CROP_SIDE / 30;
  const int64_t b = y + EYE_CROP_SIDE / 40;
  auto m = [](int64_t v, int64_t s) { return static_cast<int32_t>((v * s) >> 16); };
  switch (code) {
    case 2:
      // Crop rows run along image x for codes 2 and 3, so width and height swap. With a 136 x 136
      // region, a hit of x 10, y 20, width 20, height 16 becomes 32 x 40 at (x0 + 42, y0 + 72).
      out[2] = m(hh, Sx), out[3] = m(w, Sy);
      out[0] = x0 + m(b, Sx), out[1] = y0 + h - m(a, Sy) - out[3];
      break;
    case 3:
      out[2] = m(hh, Sx), out[3] = m(w, Sy);
      out[0] = x0 + g - m(b, Sx) - out[2], out[1] = y0 + m(a, Sy);
      break;
    case 4:
      out[2] = m(w, Sx), out[3] = m(hh, Sy);
      out[0] = x0 + g - m(a, Sx) - out[2], out[1] = y0 + h - m(b, Sy) - out[3];
      break;
    default:
      out[2] = m(w, Sx), out[3] = m(hh, Sy);
      out[0] = x0 + m(a, Sx), out[1] = y0 + m(b, Sy);
      break;
  }
}

int32_t Lineth_FaceEyePair(Lineth_EyePairFinder* f, const KVX_Image* image, const int32_t box[4],
                           int32_t code, Lineth_FaceEyes* out) {
  if (!BoxInside(image, box)) return EYE_PAIR_BAD_ARGUMENT;
  *out = Lineth_FaceEyes{};
  // Orientation codes without search regions give no eyes.
  if (code < 1 || code > 4) return EYE_PAIR_OK;
  MemMgr* mgr = f->mgr;
  MemStorage* storage = StorageCreate(0, mgr, KitSetting::Outline);
  ImageHeader* crop = storage ? Gray(mgr, EYE_CROP_SIDE, EYE_CROP_SIDE) : nullptr;
  // Every exit after the allocations goes through here, so crop and storage are freed on success
  // and failure alike.
  auto finish = [&](int32_t rc) {
    AlignedFree(&crop, mgr);
    StorageRelease(&storage, mgr);
    return rc;
  };
  if (!crop) return finish(EYE_PAIR_NO_MEMORY);
  const int32_t L = box[0], T = box[1], R = box[2], B = box[3];
  // Each region takes three quarters of the box and the offset is one quarter, so the two overlap
  // by half the box. A box 96 across gives regions of 72 starting at 0 and 24.
  const int32_t g = (R - L) * 18 / 24, h = (B - T) * 18 / 24, ox = (R - L) * 6 / 24, oy = (B - T) * 6 / 24;
  const int32_t first[4][2] = {{L, T}, {L, T + oy}, {L + ox, T}, {L + ox, T + oy}};
  // Differs from the first table only along the eye line: in x for codes 1 and 4, in y for codes 2
  // and 3.
  const int32_t second[4][2] = {{L + ox, T}, {L, T}, {L + ox, T + oy}, {L, T + oy}};
  bool found[2] = {false, false};
  for (int32_t search = 0; search < 2; ++search) {
    const int32_t* corner = search == 0 ? first[code - 1] : second[code - 1];
    // A box only one pixel across gives a region of 0; both searches are skipped and the fall-back
    // decides.
    if (g <= 0 || h <= 0) break;
    const int32_t region[4] = {corner[0], corner[1], g, h};
    // Drops the first search's detections, whose chosen box has already been copied into out.
    if (search == 1) StorageRewind(storage, mgr);
    std::memset(crop->data, 0, static_cast<size_t>(crop->step) * crop->height);
    // The second crop is mirrored so that both eyes face the cascade the same way round; the same
    // flag must reach Lineth_EyeMapBack.
    Lineth_OrientedCrop(image, crop, region, search == 1, code);
    Seq* boxes = Lineth_EyeCascadeDetect(crop, f->cascade, storage, mgr, 2);
    if (!boxes) return finish(EYE_PAIR_NO_MEMORY);
    int32_t chosen[4];
    if (LargestBox(boxes, chosen)) {
      Lineth_EyeMapBack(region, code, search == 1, chosen, out->box[out->count]);
      ++out->count;
      found[search] = true;
    }
  }
  // A single hit is not kept: both slots are overwritten with 1 x 1 boxes, so the two results come
  // from the same method.
  if (!found[0] || !found[1]) {
    EyePoint p0{}, p1{};
    if (Lineth_EyeBandFallback(mgr, image, box, code, &p0, &p1) != EYE_PAIR_OK)
      return finish(EYE_PAIR_NO_MEMORY);
    out->box[0][0] = p0.x, out->box[0][1] = p0.y, out->box[0][2] = 1, out->box[0][3] = 1;
    out->box[1][0] = p1.x, out->box[1][1] = p1.y, out->box[1][2] = 1, out->box[1][3] = 1;
    out->count = 2;
  }
  return finish(EYE_PAIR_OK);
}

// Samples plane 0 bilinearly so that the face stands upright in dst. Orientation codes outside 1
// to 4 return 0 and leave dst as it was.
int32_t Lineth_OrientedCrop(const KVX_Image* src, ImageHeader* dst, const int32_t region[4], bool mirror,
                            int32_t code) {
  if (src->format != 0x601 && src->format != 0x701 && src->format != 0x801) return EYE_CROP_BAD_FORMAT;
  if (code < 1 || code > 4) return 0;
  const int32_t Dw = dst->width, Dh = dst->height;
  const int32_t x0 = region[0], y0 = region[1], rw = region[2], rh = region[3];
  const bool turned = code == 2 || code == 3;
  const int64_t along = turned ? rh : rw, across = turned ? rw : rh;
  // Step per crop column in 16.16 fixed point: 72 pixels onto 68 columns gives 69391, about 1.06.
  const int64_t ex = Dw > 0 ? along * 65536 / Dw : 1;
  const int64_t ey = Dh > 0 ? across * 65536 / Dh : 1;
  // The last row and column that may be interpolated toward: inside the region and the image.
  const int32_t lastCol = std::min(x0 + rw - 1, src->width - 1),
                lastRow = std::min(y0 + rh - 1, src->height - 1);
  const uint8_t* plane = src->plane[0];
  const int32_t pitch = src->pitch[0];
  for (int32_t i = 0; i < Dh; ++i) {
    uint8_t* row = dst->data + static_cast<int64_t>(dst->step) * i;
    for (int32_t j = 0; j < Dw; ++j) {
      int64_t X, Y;
      // The crop's origin is a different region corner for each code: code 2 starts at the bottom
      // left and its columns climb the image, code 4 starts at the bottom right and runs backwards
      // on both axes.
      switch (code) {
        case 2:
          X = (int64_t{x0} << 16) + i * ey, Y = (int64_t{y0 + rh} << 16) - j * ex;
          break;
        case 3:
          X = (int64_t{x0 + rw} << 16) - i * ey, Y = (int64_t{y0} << 16) + j * ex;
          break;
        case 4:
          X = (int64_t{x0 + rw} << 16) - j * ex, Y = (int64_t{y0 + rh} << 16) - i * ey;
          break;
        default:
          X = (int64_t{x0} << 16) + j * ex, Y = (int64_t{y0} << 16) + i * ey;
          break;
      }
      // Codes that start from the far edge first land one pixel past the region, which may also be
      // past the image.
      const int32_t ix = std::clamp(static_cast<int32_t>(X >> 16), 0, src->width - 1);
      const int32_t iy = std::clamp(static_cast<int32_t>(Y >> 16), 0, src->height - 1);
      const int32_t fx = static_cast<int32_t>(X & 0xFFFF), fy = static_cast<int32_t>(Y & 0xFFFF);
      const uint8_t* p = plane + static_cast<int64_t>(iy) * pitch + ix;
      int32_t v;
      // At the last column or row the pixel is copied as it is, so the neighbours at p[1] and
      // p[pitch] are not read.
      if (ix + 1 > lastCol || iy + 1 > lastRow) {
        v = p[0];
      } else {
        // With p[0] = 100, p[1] = 200 and fx = 32768 this gives 150.
        const int32_t top = (p[0] + (((p[1] - p[0]) * fx) >> 16)) & 0xFF;
        const int32_t bottom = (p[pitch] + (((p[pitch + 1] - p[pitch]) * fx) >> 16)) & 0xFF;
        v = (top + (((bottom - top) * fy) >> 16)) & 0xFF;
      }
      // Mirroring changes only where the sample is stored, not where it is read.
      row[mirror ? Dw - 1 - j : j] = static_cast<uint8_t>(v);
    }
  }
  return 0;
}

// Marks places where the middle third of a window is darker than the bands on both sides taken
// together; horizontal picks bands stacked in y. False means memory ran out, with dst unwritten.
bool Lineth_ThreeBandResponse(MemMgr* mgr, const ImageHeader* src, ImageHeader* dst, bool horizontal,
                              int32_t a, int32_t e) {
  const int32_t w = src->width, h = src->height;
  // The integral image has one extra row and column, so S needs no special case at the top or left
  // edge.
  const int64_t cells = static_cast<int64_t>(w + 1) * (h + 1);
  auto* integral = static_cast<int32_t*>(AlignedCalloc(static_cast<size_t>(cells) * 4, mgr));
  auto* response = static_cast<int32_t*>(AlignedCalloc(static_cast<size_t>(w) * h * 4, mgr));
  if (!integral || !response) {
    AlignedFree(&integral, mgr);
    AlignedFree(&response, mgr);
    return false;
  }
  MatrixHeader ih{};
  MatrixInitHeader(&ih, h + 1, w + 1, CODE_32S, integral, 4 * (w + 1));
  IntegralImage(src, &ih, nullptr);
  auto S = [&](int32_t r0, int32_t r1, int32_t c0, int32_t c1) {  // rows [r0, r1), columns [c0, c1)
    const int32_t* I = integral;
    const int32_t p = w + 1;
    return I[r1 * p + c1] - I[r0 * p + c1] - I[r1 * p + c0] + I[r0 * p + c0];
  };
  int32_t M = 0;
  if (horizontal) {
    const int32_t e3 = e / 3;
    // The margins keep every window inside the image; positions outside them keep the zero of the
    // fresh array.
    for (int32_t y = e; y <= h - e - 1; ++y)
      for (int32_t x = a; x <= w - a - 1; ++x) {
        // Whole window minus three times its middle third, which cancels on flat areas only if e
        // is a multiple of 3. With a = 2 and e = 3, a level of 100 around a middle of 0 gives
        // 1600.
        const int32_t v = S(y - e, y + e, x - a, x + a) - 3 * S(y - e3, y + e3, x - a, x + a);
        if (v > 0) response[y * w + x] = v, M = std::max(M, v);
      }
  } else {
    const int32_t a3 = a / 3;
    for (int32_t y = e; y <= h - e - 1; ++y)
      for (int32_t x = a; x <= w - a - 1; ++x) {
        const int32_t v = S(y - e, y + e, x - a, x + a) - 3 * S(y - e, y + e, x - a3, x + a3);
        if (v > 0) response[y * w + x] = v, M = std::max(M, v);
      }
  }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // The + 1 avoids dividing by zero when nothing responded; the strongest response maps to at
      // most 254.
      const int64_t v = static_cast<int64_t>(response[y * w + x]) * 255 / (static_cast<int64_t>(M) + 1);
      dst->data[static_cast<int64_t>(y) * dst->step + x] =
          static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
    }
  AlignedFree(&integral, mgr);
  AlignedFree(&response, mgr);
  return true;
}

// Clusters pixels by Manhattan distance, weighted by gray value, starting at one and three
// quarters of the width: (25, 22) and (75, 22) for a 100 x 45 image.
int32_t Lineth_TwoMeans(const ImageHeader* img, EyePoint* A, EyePoint* B, int32_t limit) {
  const int32_t w = img->width, h = img->height;
  EyePoint a{w / 4, h / 2}, b{3 * w / 4, h / 2};
  // Bounded: nothing guarantees that the Manhattan assignment settles.
  int32_t round = 0;
  while (round < limit) {
    ++round;
    int64_t sa = 0, sax = 0, say = 0, sb = 0, sbx = 0, sby = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const int64_t p = img->data[static_cast<int64_t>(y) * img->step + x];
        // Pixels at equal distance go to b.
        if (std::abs(x - a.x) + std::abs(y - a.y) < std::abs(x - b.x) + std::abs(y - b.y))
          sa += p, sax += p * x, say += p * y;
        else
          sb += p, sbx += p * x, sby += p * y;
      }
    // A cluster without weight has zero sums too, so its centre becomes (0, 0).
    if (sa == 0) sa = 1;
    if (sb == 0) sb = 1;
    const EyePoint na{static_cast<int32_t>(sax / sa), static_cast<int32_t>(say / sa)};
    const EyePoint nb{static_cast<int32_t>(sbx / sb), static_cast<int32_t>(sby / sb)};
    // Centres are whole pixels, so exact equality is a usable stop; the round that confirms it is
    // counted as well.
    const bool same = na.x == a.x && na.y == a.y && nb.x == b.x && nb.y == b.y;
    a = na, b = nb;
    if (same) break;
  }
  *A = a;
  *B = b;
  return round;
}

int32_t Lineth_EyeBandFallback(MemMgr* mgr, const KVX_Image* image, const int32_t box[4], int32_t code,
                               EyePoint* p0, EyePoint* p1) {
  const int32_t L = box[0], T = box[1], R = box[2], B = box[3];
  // The band starts a tenth in and 16 % down, and spans 80 % by 36 % of the box. For a square
  // upright face that has the proportions of the 100 x 45 band image.
  const int32_t x = L + (R - L) / 10, y = T + (B - T) * 4 / 25, bw = (R - L) * 4 / 5, bh = (B - T) * 9 / 25;
  ImageHeader* band = Gray(mgr, EYE_BAND_WIDTH, EYE_BAND_HEIGHT);
  ImageHeader* resp = Gray(mgr, EYE_BAND_WIDTH, EYE_BAND_HEIGHT);
  // Stays the result unless the last step is reached; p0 and p1 are written only on success.
  int32_t rc = EYE_PAIR_NO_MEMORY;
  if (band && resp) {
    const int32_t region[4] = {x, y, bw, bh};
    Lineth_OrientedCrop(image, band, region, false, code);
    if (Lineth_ThreeBandResponse(mgr, band, resp, true, 2, 3)) {
      EyePoint A{}, Bc{};
      Lineth_TwoMeans(resp, &A, &Bc);
      *p0 = EyePoint{x + bw * A.x / 100, y + bw * A.y / 100};
      *p1 = EyePoint{x + bw * Bc.x / 100, y + bw * Bc.y / 100};
      rc = EYE_PAIR_OK;
    }
  }
  AlignedFree(&band, mgr);
  AlignedFree(&resp, mgr);
  return rc;
}
