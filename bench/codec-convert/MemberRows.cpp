// Rows of the member table for the members the first cases do not reach, with the nearest libyuv
// call or chain on the same pixels. A member the plan builder gives its class only for frames a
// caller rarely has (the group tests set the class the same way) sets the aligned pass's class.

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>
#include <libyuv/rotate_argb.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>
#include <libyuv/scale_rgb.h>
#include <libyuv/scale_uv.h>

#include "MemberTable.h"

namespace member_table {

namespace {

using libyuv::FilterMode;
using libyuv::kFilterBilinear;
using libyuv::kFilterNone;
using libyuv::RotationMode;

// Widens w before the product, so the multiplication and a later factor of 3 or 4 run in size_t
// instead of int. Neither side may be negative. 6000 x 4000 gives 24,000,000.
size_t Area(int w, int h) {
  return static_cast<size_t>(w) * h;
}

// The source's 4:2:0 planes scaled to w x h into scratch A.
I420View ScaledI420(const Img& s, Scratch& t, int w, int h, FilterMode f) {
  // All three scaled planes share one block in A: luma rows lie w bytes apart and chroma rows cw()
  // apart, with no padding. The returned view only points there, so A must stay untouched until
  // the last step has read it.
  I420View v(t.A(I420View::Bytes(w, h)), w, h);
  libyuv::I420Scale(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], s.w, s.h, v.y, w,
                    v.u, v.cw(), v.v, v.cw(), w, h, f);
  return v;
}

// A 4:2:0 view turned into scratch B.
I420View Turned(const I420View& v, Scratch& t, RotationMode m) {
  // A quarter turn swaps the sides, a half turn keeps them: a 2000 x 1333 view turned by 90 needs
  // a 1333 x 2000 target.
  const bool swap = m == libyuv::kRotate90 || m == libyuv::kRotate270;
  const int w = swap ? v.h : v.w, h = swap ? v.w : v.h;
  I420View r(t.B(I420View::Bytes(w, h)), w, h);
  // The call takes the size before the turn (v.w, v.h); the size after it shows only in the
  // target's strides. Reading from A and writing to B lets a view from ScaledI420 go straight in.
  libyuv::I420Rotate(v.y, v.w, v.u, v.cw(), v.v, v.cw(), r.y, r.w, r.u, r.cw(), r.v, r.cw(), v.w, v.h, m);
  return r;
}

// 4:2:0 planes into blue-high 5-6-5: R, G, B, A bytes read as libyuv's B, G, R, A.
void I420ToBlueHigh(const I420View& v, Img& d, Scratch& t) {
  // C is used because A may hold the view being read. The view must already have the target's
  // size, since d.w and d.h drive both calls.
  uint8_t* a = t.C(Area(d.w, d.h) * 4);
  libyuv::I420ToABGR(v.y, v.w, v.u, v.cw(), v.v, v.cw(), a, d.w * 4, d.w, d.h);
  // The first call leaves red in byte 0, which this one takes for blue and packs into the low five
  // bits, so the real blue lands in the high five. The change of order costs no extra pass.
  libyuv::ARGBToRGB565(a, d.w * 4, d.plane[0], d.pitch[0], d.w, d.h);
}

// Wraps the source's own planes without a copy, so the same-size row can share I420ToBlueHigh with
// the scaled ones. A view has no pitches of its own: its users step by w and cw(), so the source's
// rows must be packed, 6000 bytes of luma and 3000 of chroma for a 6000-wide image.
I420View Whole(const Img& s) {
  I420View v(s.plane[0], s.w, s.h);
  // The constructor is given the luma plane only, so U and V are pointed at the source's own
  // chroma planes afterwards.
  v.u = s.plane[1];
  v.v = s.plane[2];
  return v;
}

// Two-plane 4:2:2 into separate U and V planes in scratch A and B.
void SplitPairs(const Img& s, Scratch& t, uint8_t** u, uint8_t** v) {
  // Rounds up, so an odd width keeps its last chroma column: 1333 gives 667, 6000 gives 3000. The
  // height is not halved, because 4:2:2 has a chroma row for each luma row.
  const int cw = (s.w + 1) / 2;
  *u = t.A(Area(cw, s.h));
  *v = t.B(Area(cw, s.h));
  // The plane width counts pairs, not bytes. Taking A and B for the result leaves C free for the
  // turned chroma that TurnI422IntoPairs builds next.
  libyuv::SplitUVPlane(s.pairs(), s.pitch[1], *u, cw, *v, cw, cw, s.h);
}

// Three-plane 4:2:2 (its own planes) turned and merged into a two-plane 4:2:2 target.
void TurnI422IntoPairs(const uint8_t* y, int py, const uint8_t* u, int pu, const uint8_t* v, int pv, int w,
                       int h, Img& d, Scratch& t, RotationMode m) {
  // Taken from the target, since this is the chroma width after the turn. When 6000 x 4000 is
  // turned into 4000 x 6000 it is 2000, while the source's chroma is 3000 wide.
  const int cw = (d.w + 1) / 2;
  // One block holds both turned planes, U first and V right behind it, 12,000,000 bytes each for a
  // 4000 x 6000 target. It has to be C, as u and v may lie in A and B.
  uint8_t* tu = t.C(2 * Area(cw, d.h));
  uint8_t* tv = tu + Area(cw, d.h);
  // Turning 4:2:2 takes more than moving bytes. A 3000 x 4000 chroma plane turns into 4000 x 3000,
  // but the target needs 2000 x 6000, so libyuv also rescales chroma in this call. The w and h
  // passed are the source's.
  libyuv::I422Rotate(y, py, u, pu, v, pv, d.plane[0], d.pitch[0], tu, cw, tv, cw, w, h, m);
  // Luma is already in the target by now; only the chroma is left to interleave, U first in each
  // pair.
  libyuv::MergeUVPlane(tu, cw, tv, cw, d.pairs(), d.pitch[1], cw, d.h);
}

// Splits the pairs into A and B, then turns and merges through C. The cw below must equal the one
// SplitPairs computes, because it is the stride of both split planes.
void Nv16Turned(const Img& s, Img& d, Scratch& t, RotationMode m) {
  uint8_t *u, *v;
  SplitPairs(s, t, &u, &v);
  const int cw = (s.w + 1) / 2;
  TurnI422IntoPairs(s.plane[0], s.pitch[0], u, cw, v, cw, s.w, s.h, d, t, m);
}

// The source already has separate chroma planes, so the split step of Nv16Turned falls away and C
// is the only scratch in use.
void I422Turned(const Img& s, Img& d, Scratch& t, RotationMode m) {
  TurnI422IntoPairs(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], s.w, s.h, d, t,
                    m);
}

// Goes through a three-plane image in A: one call splits the pairs and turns, a second one
// interleaves again, writing straight to the target.
void NvTurnedToNv(const Img& s, Img& d, Scratch& t, RotationMode m) {
  const bool swap = m == libyuv::kRotate90 || m == libyuv::kRotate270;
  // Quarter turns swap the sides: 6000 x 4000 becomes a 4000 x 6000 view, while 180 keeps 6000 x
  // 4000. The same size must go into the byte count and the view, or the planes would not fit the
  // block.
  I420View v(t.A(I420View::Bytes(swap ? s.h : s.w, swap ? s.w : s.h)), swap ? s.h : s.w, swap ? s.w : s.h);
  libyuv::NV12ToI420Rotate(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], v.y, v.w, v.u, v.cw(), v.v, v.cw(),
                           s.w, s.h, m);
  libyuv::I420ToNV21(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], d.pairs(), d.pitch[1], v.w,
                     v.h);
}

// 5-6-5 words into 32-bit pixels in scratch A, scaled (when the sizes differ) into scratch B.
uint8_t* R565ToArgbScaled(const Img& s, Scratch& t, int w, int h, FilterMode f) {
  // Four bytes for each source pixel, 96,000,000 for 6000 x 4000: the whole source is expanded
  // before the scaling.
  uint8_t* a = t.A(Area(s.w, s.h) * 4);
  libyuv::RGB565ToARGB(s.plane[0], s.pitch[0], a, s.w * 4, s.w, s.h);
  // At equal size the pixels stay in A and the filter has no effect, so a caller can use B for its
  // next step. Otherwise the result lies in B.
  if (w == s.w && h == s.h) return a;
  uint8_t* b = t.B(Area(w, h) * 4);
  libyuv::ARGBScale(a, s.w * 4, s.w, s.h, b, w * 4, w, h, f);
  return b;
}

// B, G, R bytes scaled into scratch C, then into 32-bit pixels in scratch A.
uint8_t* Bgr24ScaledToArgb(const Img& s, Scratch& t, int w, int h, FilterMode f, bool rgbBytes) {
  // Scaling comes first so that only the target's pixels are widened: 2000 x 1333 is 2,666,000
  // pixels in place of 24,000,000.
  uint8_t* r = t.C(Area(w, h) * 3);
  libyuv::RGBScale(s.plane[0], s.pitch[0], s.w, s.h, r, w * 3, w, h, f);
  uint8_t* a = t.A(Area(w, h) * 4);
  // The scaler treats the three channels alike, so the byte order matters only here: RAW reads R,
  // G, B and RGB24 reads B, G, R.
  if (rgbBytes)
    libyuv::RAWToARGB(r, w * 3, a, w * 4, w, h);
  else
    libyuv::RGB24ToARGB(r, w * 3, a, w * 4, w, h);
  return a;
}

// 32-bit pixels turned by 90 degrees into scratch B (w x h before the turn).
uint8_t* ArgbTurned(const uint8_t* a, Scratch& t, int w, int h) {
  // A turn keeps the number of pixels, so w x h sizes the result too; only the stride changes, to
  // h pixels. 2000 x 1333 becomes rows of 1333 pixels, 5332 bytes each.
  uint8_t* b = t.B(Area(w, h) * 4);
  libyuv::ARGBRotate(a, w * 4, b, h * 4, w, h, libyuv::kRotate90);
  return b;
}

// Two-plane 4:2:0 scaled (nearest) into scratch A, then into red-high 5-6-5.
void NvScaledTo565(const Img& s, Img& d, Scratch& t) {
  const int cw = (d.w + 1) / 2;
  // Luma and pairs share one block. For 2000 x 1333 that is 2,666,000 bytes of luma plus 667 rows
  // of 2000 bytes, 4,000,000 in all. A pair row takes cw * 2 bytes, one more than the width when
  // the width is odd.
  uint8_t* y = t.A(Area(d.w, d.h) + Area(cw * 2, (d.h + 1) / 2));
  uint8_t* uv = y + Area(d.w, d.h);
  libyuv::NV12Scale(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], s.w, s.h, y, d.w, uv, cw * 2, d.w, d.h,
                    kFilterNone);
  libyuv::NV12ToRGB565(y, d.w, uv, cw * 2, d.plane[0], d.pitch[0], d.w, d.h);
}

}  // namespace

// Each row reads: target, source, source size, target size, orientation, interpolation (2 is
// bilinear), dither, peer name, peer. A trailing 2 or 3 is the class that Measure writes into the
// aligned pass's plan. The peers capture nothing and work only through the source, target and
// scratch they are handed, so the table can outlive this call.
std::vector<Case> AddedRows() {
  // The division drops the remainder: w3 is 2000 and h3 is 1333, so the reduced rows scale by
  // exactly 3 across and slightly more than 3 down. The enlarging rows start from 3000 x 2000.
  constexpr int W = 6000, H = 4000, w3 = W / 3, h3 = H / 3, W2 = W / 2, H2 = H / 2;
  using libyuv::kRotate180;
  using libyuv::kRotate270;
  using libyuv::kRotate90;
  // Orientation, as the peers show it: 0 as is, 1 transposed, 2 mirrored left to right, 3 turned
  // by 90, 4 upside down, 5 turned by 270, 6 turned by 180. For 1, 3 and 5 the target size must be
  // written with its sides swapped.
  std::vector<Case> c = {
      // 16-bit group: three-plane YUV into 5-6-5
      {kB565, kI420, W2, H2, W, H, 0, 2, 0, "I420Scale bilinear + I420ToABGR + ARGBToRGB565",
       [](const Img& s, Img& d, Scratch& t) { I420ToBlueHigh(ScaledI420(s, t, d.w, d.h, kFilterBilinear), d, t); }},
      {kB565, kI420, W, H, w3, h3, 0, 0, 0, "I420Scale none + I420ToABGR + ARGBToRGB565",
       [](const Img& s, Img& d, Scratch& t) { I420ToBlueHigh(ScaledI420(s, t, d.w, d.h, kFilterNone), d, t); }},
      {kB565, kI420, W, H, W, H, 0, 0, 0, "I420ToABGR + ARGBToRGB565",
       [](const Img& s, Img& d, Scratch& t) { I420ToBlueHigh(Whole(s), d, t); }},
      {kR565, kI420, W, H, W, H, 0, 0, 0, "I420ToRGB565",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::I420ToRGB565(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], d.plane[0],
                              d.pitch[0], s.w, s.h);
       },
       2},
      {kR565, kI420, W, H, h3, w3, 3, 0, 0, "I420Scale none + I420Rotate 90 + I420ToRGB565",
       [](const Img& s, Img& d, Scratch& t) {
         // The turn comes last, so the scale aims at the target's sides swapped: d is 1333 x 2000,
         // the view is scaled to 2000 x 1333 and then turned to fit.
         const I420View r = Turned(ScaledI420(s, t, d.h, d.w, kFilterNone), t, kRotate90);
         libyuv::I420ToRGB565(r.y, r.w, r.u, r.cw(), r.v, r.cw(), d.plane[0], d.pitch[0], d.w, d.h);
       }},
      {kR565, kI420, W2, H2, W, H, 0, 2, 1, "I420Scale bilinear + I420ToRGB565Dither",
       [](const Img& s, Img& d, Scratch& t) {
         const I420View v = ScaledI420(s, t, d.w, d.h, kFilterBilinear);
         // With no matrix given, libyuv applies its built-in 4 x 4 dither table.
         libyuv::I420ToRGB565Dither(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], nullptr, d.w, d.h);
       }},
      {kR565, kI420, W2, H2, H, W, 3, 2, 0, "I420Scale bilinear + I420Rotate 90 + I420ToRGB565",
       [](const Img& s, Img& d, Scratch& t) {
         // Enlarges before it turns: 3000 x 2000 to 6000 x 4000, then to 4000 x 6000, so the turn
         // handles the full target size.
         const I420View r = Turned(ScaledI420(s, t, d.h, d.w, kFilterBilinear), t, kRotate90);
         libyuv::I420ToRGB565(r.y, r.w, r.u, r.cw(), r.v, r.cw(), d.plane[0], d.pitch[0], d.w, d.h);
       }},
      // 16-bit group: two-plane 4:2:0 into 5-6-5
      {kR565, kNv21, W, H, W, H, 0, 0, 1, "NV21ToI420 + I420ToRGB565Dither",
       [](const Img& s, Img& d, Scratch& t) {
         // The pairs are split first because the dithering call takes three separate planes.
         I420View v(t.A(I420View::Bytes(s.w, s.h)), s.w, s.h);
         libyuv::NV21ToI420(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], v.y, v.w, v.u, v.cw(), v.v, v.cw(), s.w,
                            s.h);
         libyuv::I420ToRGB565Dither(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], nullptr, s.w, s.h);
       }},
      {kR565, kNv21, W, H, H, W, 5, 0, 0, "NV12ToI420Rotate 270 + I420ToRGB565",
       [](const Img& s, Img& d, Scratch& t) {
         // The view has the size after the turn, 4000 x 6000, while the rotate call below is still
         // given the source's 6000 x 4000.
         I420View v(t.A(I420View::Bytes(s.h, s.w)), s.h, s.w);
         libyuv::NV12ToI420Rotate(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], v.y, v.w, v.u, v.cw(), v.v, v.cw(),
                                  s.w, s.h, kRotate270);
         libyuv::I420ToRGB565(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], v.w, v.h);
       },
       3},
      {kR565, kNv21, W, H, H, W, 5, 0, 1, "NV12ToI420Rotate 270 + I420ToRGB565Dither",
       [](const Img& s, Img& d, Scratch& t) {
         I420View v(t.A(I420View::Bytes(s.h, s.w)), s.h, s.w);
         libyuv::NV12ToI420Rotate(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], v.y, v.w, v.u, v.cw(), v.v, v.cw(),
                                  s.w, s.h, kRotate270);
         libyuv::I420ToRGB565Dither(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], nullptr, v.w, v.h);
       }},
      {kR565, kNv21, W, H, w3, h3, 0, 0, 0, "NV12Scale none + NV12ToRGB565",
       NvScaledTo565},
      {kR565, kNv12, W, H, w3, h3, 0, 0, 0, "NV12Scale none + NV12ToRGB565",
       NvScaledTo565},
      {kR565, kNv12, W, H, W, H, 0, 0, 0, "NV12ToRGB565",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::NV12ToRGB565(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], d.plane[0], d.pitch[0], s.w, s.h);
       },
       3},
      // 16-bit group: 5-6-5 into 5-6-5
      {kR565, kR565, W, H, h3, w3, 3, 0, 0, "RGB565ToARGB + ARGBScale none + ARGBRotate 90 + ARGBToRGB565",
       [](const Img& s, Img& d, Scratch& t) {
         const uint8_t* a = ArgbTurned(R565ToArgbScaled(s, t, d.h, d.w, kFilterNone), t, d.h, d.w);
         libyuv::ARGBToRGB565(a, d.w * 4, d.plane[0], d.pitch[0], d.w, d.h);
       }},
      {kR565, kR565, W, H, W, H, 0, 0, 0, "CopyPlane",
       [](const Img& s, Img& d, Scratch&) {
         // CopyPlane counts bytes, and a 5-6-5 word has two: 6000 pixels are 12,000 bytes a row.
         libyuv::CopyPlane(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], s.w * 2, s.h);
       }},
      {kR565, kR565, W, H, w3, h3, 0, 2, 0, "RGB565ToARGB + ARGBScale bilinear + ARGBToRGB565",
       [](const Img& s, Img& d, Scratch& t) {
         const uint8_t* a = R565ToArgbScaled(s, t, d.w, d.h, kFilterBilinear);
         libyuv::ARGBToRGB565(a, d.w * 4, d.plane[0], d.pitch[0], d.w, d.h);
       },
       3},
      // 16-bit group: 5-6-5 into YUV
      {kI420, kR565, W, H, W, H, 0, 0, 0, "RGB565ToI420",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::RGB565ToI420(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], d.plane[1], d.pitch[1], d.plane[2],
                              d.pitch[2], s.w, s.h);
       },
       2},
      {kI444, kR565, W, H, W, H, 0, 0, 0, "RGB565ToARGB + ARGBToI444",
       [](const Img& s, Img& d, Scratch& t) {
         // The sizes are equal, so the helper returns right after the expansion and the filter
         // argument plays no part.
         const uint8_t* a = R565ToArgbScaled(s, t, s.w, s.h, kFilterNone);
         libyuv::ARGBToI444(a, s.w * 4, d.plane[0], d.pitch[0], d.plane[1], d.pitch[1], d.plane[2], d.pitch[2], s.w,
                            s.h);
       }},
      {kI420, kR565, W, H, w3, h3, 0, 2, 0, "RGB565ToARGB + ARGBScale bilinear + ARGBToI420",
       [](const Img& s, Img& d, Scratch& t) {
         const uint8_t* a = R565ToArgbScaled(s, t, d.w, d.h, kFilterBilinear);
         libyuv::ARGBToI420(a, d.w * 4, d.plane[0], d.pitch[0], d.plane[1], d.pitch[1], d.plane[2], d.pitch[2], d.w,
                            d.h);
       }},
      {kYuyv, kB565, W, H, W, H, 0, 0, 0, "RGB565ToARGB + ABGRToARGB + ARGBToYUY2",
       [](const Img& s, Img& d, Scratch& t) {
         const uint8_t* a = R565ToArgbScaled(s, t, s.w, s.h, kFilterNone);
         // B is free here, as the same-size expansion left its result in A.
         uint8_t* b = t.B(Area(s.w, s.h) * 4);
         // The expansion took the words as red-high, so red and blue are exchanged in a. Swapping
         // bytes 0 and 2 puts them right before the YUV step, which weights red and blue
         // differently.
         libyuv::ABGRToARGB(a, s.w * 4, b, s.w * 4, s.w, s.h);
         libyuv::ARGBToYUY2(b, s.w * 4, d.plane[0], d.pitch[0], s.w, s.h);
       }},
      {kYuyv, kB565, W, H, W, H, 0, 0, 0, "RGB565ToARGB + ABGRToARGB + ARGBToYUY2",
       [](const Img& s, Img& d, Scratch& t) {
         // Same conversion and chain as the row before; only the forced class 2 differs, which can
         // lead the group to another member.
         const uint8_t* a = R565ToArgbScaled(s, t, s.w, s.h, kFilterNone);
         uint8_t* b = t.B(Area(s.w, s.h) * 4);
         libyuv::ABGRToARGB(a, s.w * 4, b, s.w * 4, s.w, s.h);
         libyuv::ARGBToYUY2(b, s.w * 4, d.plane[0], d.pitch[0], s.w, s.h);
       },
       2},
      {kYuyv, kR565, W, H, W, H, 0, 0, 0, "RGB565ToARGB + ARGBToYUY2",
       [](const Img& s, Img& d, Scratch& t) {
         const uint8_t* a = R565ToArgbScaled(s, t, s.w, s.h, kFilterNone);
         libyuv::ARGBToYUY2(a, s.w * 4, d.plane[0], d.pitch[0], s.w, s.h);
       },
       2},
      // 16-bit group: 24-bit RGB into 5-6-5
      {kR565, kBgr24, W, H, h3, w3, 3, 0, 0, "RGBScale none + RGB24ToARGB + ARGBRotate 90 + ARGBToRGB565",
       [](const Img& s, Img& d, Scratch& t) {
         // Scales to 2000 x 1333 through C into A, then turns into B, so each step reads from a
         // buffer it does not write.
         const uint8_t* a = ArgbTurned(Bgr24ScaledToArgb(s, t, d.h, d.w, kFilterNone, false), t, d.h, d.w);
         libyuv::ARGBToRGB565(a, d.w * 4, d.plane[0], d.pitch[0], d.w, d.h);
       }},
      {kR565, kBgr24, W, H, h3, w3, 3, 0, 0, "RGBScale none + RGB24ToARGB + ARGBRotate 90 + ARGBToRGB565",
       [](const Img& s, Img& d, Scratch& t) {
         const uint8_t* a = ArgbTurned(Bgr24ScaledToArgb(s, t, d.h, d.w, kFilterNone, false), t, d.h, d.w);
         libyuv::ARGBToRGB565(a, d.w * 4, d.plane[0], d.pitch[0], d.w, d.h);
       },
       2},
      {kR565, kBgr24, W, H, w3, h3, 0, 2, 0, "RGBScale bilinear + RGB24ToARGB + ARGBToRGB565",
       [](const Img& s, Img& d, Scratch& t) {
         const uint8_t* a = Bgr24ScaledToArgb(s, t, d.w, d.h, kFilterBilinear, false);
         libyuv::ARGBToRGB565(a, d.w * 4, d.plane[0], d.pitch[0], d.w, d.h);
       }},
      {kR565, kBgr24, W, H, w3, h3, 0, 2, 0, "RGBScale bilinear + RGB24ToARGB + ARGBToRGB565",
       [](const Img& s, Img& d, Scratch& t) {
         const uint8_t* a = Bgr24ScaledToArgb(s, t, d.w, d.h, kFilterBilinear, false);
         libyuv::ARGBToRGB565(a, d.w * 4, d.plane[0], d.pitch[0], d.w, d.h);
       },
       3},
      {kR565, kRgb24, W, H, w3, h3, 0, 0, 0, "RGBScale none + RAWToARGB + ARGBToRGB565",
       [](const Img& s, Img& d, Scratch& t) {
         // The last argument picks the RAW expansion, since the source's bytes run R, G, B.
         const uint8_t* a = Bgr24ScaledToArgb(s, t, d.w, d.h, kFilterNone, true);
         libyuv::ARGBToRGB565(a, d.w * 4, d.plane[0], d.pitch[0], d.w, d.h);
       }},
      // YUV group
      {kI420, kNv21, W, H, H, W, 5, 0, 0, "NV12ToI420Rotate 270",
       [](const Img& s, Img& d, Scratch&) {
         // The pairs hold V first, but this call takes the first byte for U. Handing it plane[2]
         // in the U place and plane[1] in the V place gets each channel into its own plane without
         // a further pass.
         libyuv::NV12ToI420Rotate(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], d.plane[0], d.pitch[0],
                                  d.plane[2], d.pitch[2], d.plane[1], d.pitch[1], s.w, s.h, kRotate270);
       },
       2},
      {kI420, kNv21, W, H, W, H, 0, 0, 0, "NV21ToI420",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::NV21ToI420(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], d.plane[0], d.pitch[0], d.plane[1],
                            d.pitch[1], d.plane[2], d.pitch[2], s.w, s.h);
       },
       2},
      {kNv21, kNv21, W, H, H, W, 3, 0, 0, "NV12ToI420Rotate 90 + I420ToNV21",
       [](const Img& s, Img& d, Scratch& t) { NvTurnedToNv(s, d, t, kRotate90); }, 3},
      {kNv21, kNv21, W, H, W, H, 2, 0, 0, "NV12Mirror",
       [](const Img& s, Img& d, Scratch&) {
         // Pairs are mirrored as units, so the order inside each pair survives.
         libyuv::NV12Mirror(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], d.plane[0], d.pitch[0], d.pairs(),
                            d.pitch[1], s.w, s.h);
       },
       3},
      {kNv21, kNv21, W, H, H, W, 5, 0, 0, "NV12ToI420Rotate 270 + I420ToNV21",
       [](const Img& s, Img& d, Scratch& t) { NvTurnedToNv(s, d, t, kRotate270); }, 3},
      {kNv21, kNv21, W, H, W, H, 4, 0, 0, "NV12Copy (negative height)",
       [](const Img& s, Img& d, Scratch&) {
         // libyuv takes a negative height as a request to turn the image upside down, so the flip
         // needs no pass of its own.
         libyuv::NV12Copy(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], d.plane[0], d.pitch[0], d.pairs(),
                          d.pitch[1], s.w, -s.h);
       },
       3},
      {kNv21, kNv21, W, H, w3, h3, 0, 0, 0, "NV12Scale none",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::NV12Scale(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], s.w, s.h, d.plane[0], d.pitch[0],
                           d.pairs(), d.pitch[1], d.w, d.h, kFilterNone);
       },
       3},
      {kNv21, kNv12, W, H, W, H, 0, 0, 0, "NV21ToNV12",
       [](const Img& s, Img& d, Scratch&) {
         // The call swaps the two bytes of each pair, which works in both directions, so it also
         // serves for kNv12 into kNv21.
         libyuv::NV21ToNV12(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], d.plane[0], d.pitch[0], d.pairs(),
                            d.pitch[1], s.w, s.h);
       },
       2},
      {kNv21, kNv12, W, H, W, H, 6, 0, 0, "NV12ToI420Rotate 180 + I420ToNV21",
       [](const Img& s, Img& d, Scratch& t) { NvTurnedToNv(s, d, t, kRotate180); }, 2},
      {kNv12, kI420, W, H, W, H, 0, 0, 0, "I420ToNV12",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::I420ToNV12(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], d.plane[0],
                            d.pitch[0], d.pairs(), d.pitch[1], s.w, s.h);
       },
       2},
      {kI420, kNv16, W, H, W, H, 0, 0, 0, "SplitUVPlane + I422ToI420",
       [](const Img& s, Img& d, Scratch& t) {
         uint8_t *u, *v;
         SplitPairs(s, t, &u, &v);
         const int cw = (s.w + 1) / 2;
         // Only chroma shrinks, and only in height: 3000 x 4000 planes become 3000 x 2000.
         libyuv::I422ToI420(s.plane[0], s.pitch[0], u, cw, v, cw, d.plane[0], d.pitch[0], d.plane[1], d.pitch[1],
                            d.plane[2], d.pitch[2], s.w, s.h);
       }},
      {kNv16, kNv16, W, H, H, W, 3, 0, 0, "SplitUVPlane + I422Rotate 90 + MergeUVPlane",
       [](const Img& s, Img& d, Scratch& t) { Nv16Turned(s, d, t, kRotate90); }},
      {kNv16, kNv16, W, H, W, H, 2, 0, 0, "MirrorPlane + MirrorUVPlane",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::MirrorPlane(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], s.w, s.h);
         // The width counts pairs, 3000 for 6000 pixels, and the height is the full s.h because
         // the format is 4:2:2.
         libyuv::MirrorUVPlane(s.pairs(), s.pitch[1], d.pairs(), d.pitch[1], (s.w + 1) / 2, s.h);
       }},
      {kNv16, kNv16, W, H, H, W, 5, 0, 0, "SplitUVPlane + I422Rotate 270 + MergeUVPlane",
       [](const Img& s, Img& d, Scratch& t) { Nv16Turned(s, d, t, kRotate270); }},
      {kNv16, kNv16, W, H, W, H, 4, 0, 0, "CopyPlane x 2 (negative height)",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::CopyPlane(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], s.w, -s.h);
         // The width is the source's pitch in bytes, so the whole pair row is copied; the target's
         // rows must be at least that long.
         libyuv::CopyPlane(s.pairs(), s.pitch[1], d.pairs(), d.pitch[1], s.pitch[1], -s.h);
       }},
      {kNv16, kNv16, W, H, w3, h3, 0, 0, 0, "ScalePlane none + UVScale none",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::ScalePlane(s.plane[0], s.pitch[0], s.w, s.h, d.plane[0], d.pitch[0], d.w, d.h, kFilterNone);
         // Sizes count pairs: 3000 x 4000 goes to 1000 x 1333. The chroma height follows the luma
         // height.
         libyuv::UVScale(s.pairs(), s.pitch[1], (s.w + 1) / 2, s.h, d.pairs(), d.pitch[1], (d.w + 1) / 2, d.h,
                         kFilterNone);
       }},
      {kNv16, kI422, W, H, H, W, 3, 0, 0, "I422Rotate 90 + MergeUVPlane",
       [](const Img& s, Img& d, Scratch& t) { I422Turned(s, d, t, kRotate90); }},
      {kNv16, kI422, W, H, W, H, 2, 0, 0, "MirrorPlane x 3 + MergeUVPlane",
       [](const Img& s, Img& d, Scratch& t) {
         const int cw = (s.w + 1) / 2;
         uint8_t* u = t.A(Area(cw, s.h));
         uint8_t* v = t.B(Area(cw, s.h));
         libyuv::MirrorPlane(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], s.w, s.h);
         libyuv::MirrorPlane(s.plane[1], s.pitch[1], u, cw, cw, s.h);
         libyuv::MirrorPlane(s.plane[2], s.pitch[2], v, cw, cw, s.h);
         // The merge needs U and V at once, so both are mirrored into A and B before any pair is
         // written.
         libyuv::MergeUVPlane(u, cw, v, cw, d.pairs(), d.pitch[1], cw, s.h);
       }},
      {kNv16, kI422, W, H, H, W, 5, 0, 0, "I422Rotate 270 + MergeUVPlane",
       [](const Img& s, Img& d, Scratch& t) { I422Turned(s, d, t, kRotate270); }},
      {kNv16, kI422, W, H, H, W, 1, 0, 0, "I422Rotate 90 + MergeUVPlane (a turn for the transpose)",
       [](const Img& s, Img& d, Scratch& t) { I422Turned(s, d, t, kRotate90); }},
      // 24-bit group
      {kRgb24, kI420, W2, H2, W, H, 0, 2, 0, "I420Scale bilinear + I420ToRAW",
       [](const Img& s, Img& d, Scratch& t) {
         const I420View v = ScaledI420(s, t, d.w, d.h, kFilterBilinear);
         libyuv::I420ToRAW(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], d.w, d.h);
       }},
      {kRgb24, kI420, W, H, w3, h3, 0, 0, 0, "I420Scale none + I420ToRAW",
       [](const Img& s, Img& d, Scratch& t) {
         const I420View v = ScaledI420(s, t, d.w, d.h, kFilterNone);
         libyuv::I420ToRAW(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], d.w, d.h);
       }},
      {kBgr24, kBgr24, W, H, w3, h3, 0, 0, 0, "RGBScale none",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::RGBScale(s.plane[0], s.pitch[0], s.w, s.h, d.plane[0], d.pitch[0], d.w, d.h, kFilterNone);
       },
       2},
      {kBgr24, kBgr24, W, H, w3, h3, 2, 0, 0, "RGBScale none + RGB24Mirror",
       [](const Img& s, Img& d, Scratch& t) {
         // Scaling first leaves 2,666,000 pixels to mirror, 7,998,000 bytes in A.
         uint8_t* r = t.A(Area(d.w, d.h) * 3);
         libyuv::RGBScale(s.plane[0], s.pitch[0], s.w, s.h, r, d.w * 3, d.w, d.h, kFilterNone);
         libyuv::RGB24Mirror(r, d.w * 3, d.plane[0], d.pitch[0], d.w, d.h);
       }},
  };
  return c;
}

}  // namespace member_table
