// The converter member by member: for each case the member that converts the aligned interior
// (or the generic kernel), its time and the time of the nearest libyuv call or chain on the same
// pixels, in thread CPU time (medians of five runs after one unmeasured), and their ratio. Where
// libyuv has no call of its own for the case, the chain is named beside it.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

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

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
// Defined only when the callgrind header is found at build time. Without it Counting is false and
// the cases are always timed.
#define MEMBER_TABLE_COUNTS 1
#endif

#include "MemberTable.h"
#include "codec/convert/CodecConverter.h"
#include "codec/convert/ConvertPlan.h"

namespace {

using namespace member_table;

// Gives the calling thread's CPU time in milliseconds: 2 s and 500,000,000 ns make 2500. Time
// spent waiting does not count, and neither does work done on another thread, so a reading has
// meaning only as a difference between two taken on the same thread.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Calls f six times, so f must do the same work on each call. The first call is not timed, which
// keeps one-time costs, such as the first touch of the target's memory pages, out of the result.
double MedianMs(const std::function<void()>& f) {
  f();
  std::vector<double> v;
  for (int i = 0; i < 5; ++i) {
    const double t0 = CpuMs();
    f();
    v.push_back(CpuMs() - t0);
  }
  std::sort(v.begin(), v.end());
  // The middle of five sorted values: 9, 7, 30, 8, 7 sorts to 7, 7, 8, 9, 30 and gives 8, so a
  // single disturbed run does not shift the result.
  return v[2];
}

// Under callgrind (bench/codec-convert/count-instructions.sh) each side runs once unmeasured and
// once between a reset and a dump of the counts named `label`; the time is then not measured.
bool Counting() {
#ifdef MEMBER_TABLE_COUNTS
  // The macro is nonzero under any Valgrind tool, not just callgrind, and zero in a plain run.
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

// Always returns 0, because the result of a counted run is the dump and not a time; the caller
// stores the 0 so that the row's fields are set.
double CountedRun(const std::function<void()>& f, const std::string& label) {
  f();
#ifdef MEMBER_TABLE_COUNTS
  // Clears the counts after the first run, so the dump holds the second run alone. Reset before
  // the first run, the counts would cover both.
  CALLGRIND_ZERO_STATS;
  f();
  // The label is stored in the dump as its trigger text, which is how counts can be matched to a
  // row.
  CALLGRIND_DUMP_STATS_AT(label.c_str());
#else
  (void)label;
#endif
  return 0;
}

// The member of the aligned pass (the largest area), else of the others; the generic kernel when
// every group declines.
std::string MemberOf(const CodecConverter* c) {
  // Index 2 is the aligned pass and is asked first. A pass can be absent or lack a plan, and one
  // that all three groups decline does not end the search: the next one down is asked.
  for (int k = 2; k >= 0; --k) {
    if (!c->pass[k] || !c->pass[k]->plan) continue;
    const CodecConvertPlan& p = *c->pass[k]->plan;
    // A group answers with the member's name, or null when it declines. The first answer wins, so
    // the 24-bit group goes before YUV and YUV before 16-bit.
    if (const char* m = CodecConvertGroup24Choice(p)) return m;
    if (const char* m = CodecConvertGroupYuvChoice(p)) return m;
    if (const char* m = CodecConvertGroup16Choice(p)) return m;
  }
  // PrintMemberTable lists rows with a name that no group knows last, under "generic".
  return "CodecConvertGeneric";
}

// The base rows, in the same layout as those of AddedRows. None of them gives a class. The
// headings inside only sort the list: the group a row is printed under follows from the name
// MemberOf finds for it.
std::vector<Case> Cases() {
  constexpr int W = 6000, H = 4000, w3 = W / 3, h3 = H / 3, W2 = W / 2, H2 = H / 2;
  using libyuv::kFilterBilinear;
  using libyuv::kFilterNone;
  // Scales the source's three planes into scratch A and returns a view onto them. The rows that
  // use this helper capture it by copy: the peers run after Cases has returned, when a captured
  // reference would refer to a variable that is gone.
  auto i420Scale = [](const Img& s, Scratch& t, int dw, int dh, libyuv::FilterMode f) {
    I420View v(t.A(I420View::Bytes(dw, dh)), dw, dh);
    libyuv::I420Scale(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], s.w, s.h, v.y,
                      dw, v.u, v.cw(), v.v, v.cw(), dw, dh, f);
    return v;
  };
  // Expects packed input, sw * 4 bytes a row. It writes to B because its callers expand the source
  // into A, and the scaler must not write over what it reads.
  auto argbScale = [](const uint8_t* argb, int sw, int sh, Scratch& t, int dw, int dh, libyuv::FilterMode f) {
    uint8_t* out = t.B(static_cast<size_t>(dw) * dh * 4);
    libyuv::ARGBScale(argb, sw * 4, sw, sh, out, dw * 4, dw, dh, f);
    return out;
  };
  std::vector<Case> c = {
      // 24-bit group
      {kBgr24, kI420, W, H, W, H, 0, 0, 0, "I420ToRGB24",
       [](const Img& s, Img& d, Scratch&) {
         // libyuv's RGB24 is B, G, R in memory and its RAW is R, G, B, which is why the kBgr24
         // rows use the one and the kRgb24 row below uses the other.
         libyuv::I420ToRGB24(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], d.plane[0],
                             d.pitch[0], s.w, s.h);
       }},
      {kRgb24, kI420, W, H, W, H, 0, 0, 0, "I420ToRAW",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::I420ToRAW(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], d.plane[0],
                           d.pitch[0], s.w, s.h);
       }},
      {kBgr24, kI420, W2, H2, W, H, 0, 2, 0, "I420Scale bilinear + I420ToRGB24",
       [=](const Img& s, Img& d, Scratch& t) {
         // Enlarges 3000 x 2000 to 6000 x 4000 while the image is still planar, so the colour
         // conversion runs at the full target size.
         const I420View v = i420Scale(s, t, d.w, d.h, kFilterBilinear);
         libyuv::I420ToRGB24(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], d.w, d.h);
       }},
      {kBgr24, kI420, W, H, w3, h3, 0, 0, 0, "I420Scale none + I420ToRGB24",
       [=](const Img& s, Img& d, Scratch& t) {
         const I420View v = i420Scale(s, t, d.w, d.h, kFilterNone);
         libyuv::I420ToRGB24(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], d.w, d.h);
       }},
      {kBgr24, kBgr24, W, H, W, H, 2, 0, 0, "RGB24Mirror",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::RGB24Mirror(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], s.w, s.h);
       }},
      {kBgr24, kBgr24, W, H, H, W, 3, 0, 0, "RGB24ToARGB + ARGBRotate + ARGBToRGB24",
       [](const Img& s, Img& d, Scratch& t) {
         // The turn is done on four-byte pixels: widen, turn, narrow. Each of the two buffers
         // takes 6000 x 4000 x 4 = 96,000,000 bytes.
         uint8_t* a = t.A(static_cast<size_t>(s.w) * s.h * 4);
         uint8_t* b = t.B(static_cast<size_t>(s.w) * s.h * 4);
         libyuv::RGB24ToARGB(s.plane[0], s.pitch[0], a, s.w * 4, s.w, s.h);
         // Rows of the turned image are s.h = 4000 pixels long, hence the stride of 16,000 bytes.
         // The next call has to read with that stride and with the sides swapped.
         libyuv::ARGBRotate(a, s.w * 4, b, s.h * 4, s.w, s.h, libyuv::kRotate90);
         libyuv::ARGBToRGB24(b, s.h * 4, d.plane[0], d.pitch[0], s.h, s.w);
       }},
      {kBgr24, kBgr24, W, H, w3, h3, 0, 2, 0, "RGBScale bilinear",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::RGBScale(s.plane[0], s.pitch[0], s.w, s.h, d.plane[0], d.pitch[0], d.w, d.h, kFilterBilinear);
       }},
      {kBgr24, kBgr24, W, H, w3, h3, 0, 0, 0, "RGBScale none",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::RGBScale(s.plane[0], s.pitch[0], s.w, s.h, d.plane[0], d.pitch[0], d.w, d.h, kFilterNone);
       }},
      {kBgr24, kBgr24, W, H, w3, h3, 4, 0, 0, "RGBScale none (unflipped)",
       [](const Img& s, Img& d, Scratch&) {
         // The peer only scales, as its name says; it still writes as many pixels as the flipped
         // result has.
         libyuv::RGBScale(s.plane[0], s.pitch[0], s.w, s.h, d.plane[0], d.pitch[0], d.w, d.h, kFilterNone);
       }},
      {kBgr24, kBgr24, W, H, h3, w3, 1, 0, 0, "RGBScale none + ARGB transpose chain",
       [](const Img& s, Img& d, Scratch& t) {
         const int sw = d.h, sh = d.w;  // the scaled image before the turn
         // The chain needs all three buffers: scaled bytes in C, widened pixels in A, turned
         // pixels in B. For the 1333 x 2000 target, sw is 2000 and sh is 1333.
         uint8_t* r = t.C(static_cast<size_t>(sw) * sh * 3);
         libyuv::RGBScale(s.plane[0], s.pitch[0], s.w, s.h, r, sw * 3, sw, sh, kFilterNone);
         uint8_t* a = t.A(static_cast<size_t>(sw) * sh * 4);
         uint8_t* b = t.B(static_cast<size_t>(sw) * sh * 4);
         libyuv::RGB24ToARGB(r, sw * 3, a, sw * 4, sw, sh);
         // A turn by 90 stands for the transpose. It moves the same pixels between the same sides,
         // and the result differs only by a left-to-right mirroring.
         libyuv::ARGBRotate(a, sw * 4, b, sh * 4, sw, sh, libyuv::kRotate90);
         libyuv::ARGBToRGB24(b, sh * 4, d.plane[0], d.pitch[0], sh, sw);
       }},
      {kBgr24, kRgb24, W, H, w3, h3, 0, 0, 0, "RGBScale none + RAWToRGB24",
       [](const Img& s, Img& d, Scratch& t) {
         uint8_t* r = t.A(static_cast<size_t>(d.w) * d.h * 3);
         // The scaler does not care about byte order, so the swap can wait until only 2,666,000
         // pixels are left.
         libyuv::RGBScale(s.plane[0], s.pitch[0], s.w, s.h, r, d.w * 3, d.w, d.h, kFilterNone);
         libyuv::RAWToRGB24(r, d.w * 3, d.plane[0], d.pitch[0], d.w, d.h);
       }},
      {kI420, kBgr24, W, H, W, H, 0, 0, 0, "RGB24ToI420",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::RGB24ToI420(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], d.plane[1], d.pitch[1], d.plane[2],
                             d.pitch[2], s.w, s.h);
       }},
      {kI444, kBgr24, W, H, W, H, 0, 0, 0, "RGB24ToARGB + ARGBToI444",
       [](const Img& s, Img& d, Scratch& t) {
         uint8_t* a = t.A(static_cast<size_t>(s.w) * s.h * 4);
         // The 4:4:4 conversion reads four-byte pixels, so the source is widened into A first.
         libyuv::RGB24ToARGB(s.plane[0], s.pitch[0], a, s.w * 4, s.w, s.h);
         libyuv::ARGBToI444(a, s.w * 4, d.plane[0], d.pitch[0], d.plane[1], d.pitch[1], d.plane[2], d.pitch[2], s.w,
                            s.h);
       }},
      {kI422, kBgr24, W, H, W, H, 0, 0, 0, "RGB24ToARGB + ARGBToI422",
       [](const Img& s, Img& d, Scratch& t) {
         uint8_t* a = t.A(static_cast<size_t>(s.w) * s.h * 4);
         libyuv::RGB24ToARGB(s.plane[0], s.pitch[0], a, s.w * 4, s.w, s.h);
         libyuv::ARGBToI422(a, s.w * 4, d.plane[0], d.pitch[0], d.plane[1], d.pitch[1], d.plane[2], d.pitch[2], s.w,
                            s.h);
       }},
      {kI420, kBgr24, W, H, w3, h3, 0, 2, 0, "RGBScale bilinear + RGB24ToI420",
       [](const Img& s, Img& d, Scratch& t) {
         uint8_t* r = t.A(static_cast<size_t>(d.w) * d.h * 3);
         // Scales as RGB before the change to YUV, so the chroma is computed from the already
         // reduced pixels.
         libyuv::RGBScale(s.plane[0], s.pitch[0], s.w, s.h, r, d.w * 3, d.w, d.h, kFilterBilinear);
         libyuv::RGB24ToI420(r, d.w * 3, d.plane[0], d.pitch[0], d.plane[1], d.pitch[1], d.plane[2], d.pitch[2], d.w,
                             d.h);
       }},
      {kBgr24, kBgrx, W, H, W, H, 0, 0, 0, "ARGBToRGB24",
       [](const Img& s, Img& d, Scratch&) {
         // Drops the fourth byte of each pixel and keeps the order of the other three.
         libyuv::ARGBToRGB24(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], s.w, s.h);
       }},
      {kBgr24, kNv12, W, H, W, H, 0, 0, 0, "NV12ToRGB24",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::NV12ToRGB24(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], d.plane[0], d.pitch[0], s.w, s.h);
       }},
      {kNv21, kBgr24, W, H, W, H, 0, 0, 0, "RGB24ToARGB + ARGBToNV21",
       [](const Img& s, Img& d, Scratch& t) {
         uint8_t* a = t.A(static_cast<size_t>(s.w) * s.h * 4);
         libyuv::RGB24ToARGB(s.plane[0], s.pitch[0], a, s.w * 4, s.w, s.h);
         libyuv::ARGBToNV21(a, s.w * 4, d.plane[0], d.pitch[0], d.pairs(), d.pitch[1], s.w, s.h);
       }},
      // YUV group
      {kI420, kI422, W, H, W, H, 0, 0, 0, "I422ToI420",
       [](const Img& s, Img& d, Scratch&) {
         // Luma keeps its size while chroma loses half its height, from 3000 x 4000 to 3000 x
         // 2000.
         libyuv::I422ToI420(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], d.plane[0],
                            d.pitch[0], d.plane[1], d.pitch[1], d.plane[2], d.pitch[2], s.w, s.h);
       }},
      {kI420, kI420, W, H, W, H, 0, 0, 0, "I420Copy",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::I420Copy(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], d.plane[0],
                          d.pitch[0], d.plane[1], d.pitch[1], d.plane[2], d.pitch[2], s.w, s.h);
       }},
      {kI444, kI444, W - 1, H - 1, W - 1, H - 1, 0, 0, 0, "I444Copy",
       [](const Img& s, Img& d, Scratch&) {
         // Both sides are odd here, 5999 x 3999. In 4:4:4 the chroma planes have the luma's size,
         // so no rounding of chroma comes into play.
         libyuv::I444Copy(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], d.plane[0],
                          d.pitch[0], d.plane[1], d.pitch[1], d.plane[2], d.pitch[2], s.w, s.h);
       }},
      {kI420, kNv21, W, H, W, H, 0, 0, 0, "NV21ToI420",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::NV21ToI420(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], d.plane[0], d.pitch[0], d.plane[1],
                            d.pitch[1], d.plane[2], d.pitch[2], s.w, s.h);
       }},
      {kI420, kNv21, W, H, H, W, 5, 0, 0, "NV12ToI420Rotate 270",
       [](const Img& s, Img& d, Scratch&) {
         // The U and V targets are passed in each other's place, because the pairs hold V first
         // and this call reads U first.
         libyuv::NV12ToI420Rotate(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], d.plane[0], d.pitch[0],
                                  d.plane[2], d.pitch[2], d.plane[1], d.pitch[1], s.w, s.h, libyuv::kRotate270);
       }},
      {kI420, kNv21, W, H, w3, h3, 0, 0, 0, "NV12Scale none + NV21ToI420",
       [](const Img& s, Img& d, Scratch& t) {
         // Both halves round up: a 2000 x 1333 target has 1000 x 667 pairs. Rounding 1333 down
         // would leave its last row without chroma.
         const int cw = (d.w + 1) / 2, ch = (d.h + 1) / 2;
         uint8_t* y = t.A(static_cast<size_t>(d.w) * d.h + static_cast<size_t>(cw) * 2 * ch);
         uint8_t* uv = y + static_cast<size_t>(d.w) * d.h;
         // The scaler carries each pair as a whole, so the V-first pairs are still V-first when
         // the NV21 call reads them.
         libyuv::NV12Scale(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], s.w, s.h, y, d.w, uv, cw * 2, d.w, d.h,
                           kFilterNone);
         libyuv::NV21ToI420(y, d.w, uv, cw * 2, d.plane[0], d.pitch[0], d.plane[1], d.pitch[1], d.plane[2],
                            d.pitch[2], d.w, d.h);
       }},
      {kI420, kYuyv, W, H, W, H, 0, 0, 0, "YUY2ToI420",
       [](const Img& s, Img& d, Scratch&) {
         // The source has chroma on each row and the target only one chroma row for two, so the
         // call also reduces chroma in height.
         libyuv::YUY2ToI420(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], d.plane[1], d.pitch[1], d.plane[2],
                            d.pitch[2], s.w, s.h);
       }},
      {kNv21, kNv21, W, H, H, W, 3, 0, 0, "NV12ToI420Rotate 90 + I420ToNV21",
       [](const Img& s, Img& d, Scratch& t) {
         I420View v(t.A(I420View::Bytes(s.h, s.w)), s.h, s.w);
         // The first byte of each pair is taken for U, so with this V-first source V ends up in
         // v.u and U in v.v.
         libyuv::NV12ToI420Rotate(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], v.y, v.w, v.u, v.cw(), v.v, v.cw(),
                                  s.w, s.h, libyuv::kRotate90);
         // Writing v.u first puts V back at the front of each pair. The two exchanges cancel, and
         // the target keeps the source's V-first order.
         libyuv::I420ToNV12(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], d.pairs(), d.pitch[1], v.w,
                            v.h);
       }},
      {kNv21, kNv21, W, H, W, H, 6, 0, 0, "NV12ToI420Rotate 180 + I420ToNV21",
       [](const Img& s, Img& d, Scratch& t) {
         I420View v(t.A(I420View::Bytes(s.w, s.h)), s.w, s.h);
         libyuv::NV12ToI420Rotate(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], v.y, v.w, v.u, v.cw(), v.v, v.cw(),
                                  s.w, s.h, libyuv::kRotate180);
         // The exchange of U and V cancels here as well. A half turn keeps the sides, so the view
         // has the source's 6000 x 4000.
         libyuv::I420ToNV12(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], d.pairs(), d.pitch[1], v.w,
                            v.h);
       }},
      {kNv21, kNv12, W, H, W, H, 0, 0, 0, "NV21ToNV12",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::NV21ToNV12(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], d.plane[0], d.pitch[0], d.pairs(),
                            d.pitch[1], s.w, s.h);
       }},
      {kNv21, kNv12, W, H, W, H, 6, 0, 0, "NV12ToI420Rotate 180 + I420ToNV21",
       [](const Img& s, Img& d, Scratch& t) {
         I420View v(t.A(I420View::Bytes(s.w, s.h)), s.w, s.h);
         libyuv::NV12ToI420Rotate(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], v.y, v.w, v.u, v.cw(), v.v, v.cw(),
                                  s.w, s.h, libyuv::kRotate180);
         // This source has U first, so v.u really holds U, and the NV21 call makes the change of
         // pair order that the target asks for.
         libyuv::I420ToNV21(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], d.pairs(), d.pitch[1], v.w,
                            v.h);
       }},
      {kNv21, kNv21, W, H, w3, h3, 0, 2, 0, "NV12Scale bilinear",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::NV12Scale(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], s.w, s.h, d.plane[0], d.pitch[0],
                           d.pairs(), d.pitch[1], d.w, d.h, kFilterBilinear);
       }},
      {kNv12, kNv12, W, H, w3, h3, 0, 2, 0, "NV12Scale bilinear",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::NV12Scale(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], s.w, s.h, d.plane[0], d.pitch[0],
                           d.pairs(), d.pitch[1], d.w, d.h, kFilterBilinear);
       }},
      {kNv21, kNv21, W, H, w3, h3, 0, 0, 0, "NV12Scale none",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::NV12Scale(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], s.w, s.h, d.plane[0], d.pitch[0],
                           d.pairs(), d.pitch[1], d.w, d.h, kFilterNone);
       }},
      {kNv12, kI420, W, H, W, H, 0, 0, 0, "I420ToNV12",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::I420ToNV12(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], d.plane[0],
                            d.pitch[0], d.pairs(), d.pitch[1], s.w, s.h);
       }},
      {kNv12, kI420, W - 2, H - 2, W - 2, H - 2, 0, 0, 0, "I420ToNV12",
       [](const Img& s, Img& d, Scratch&) {
         // At 5998 x 3998 the chroma is 2999 x 1999: the halves are exact, but both are odd.
         libyuv::I420ToNV12(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], d.plane[0],
                            d.pitch[0], d.pairs(), d.pitch[1], s.w, s.h);
       }},
      {kNv12, kI420, W, H, W, H, 2, 0, 0, "I420Mirror + I420ToNV12",
       [](const Img& s, Img& d, Scratch& t) {
         I420View v(t.A(I420View::Bytes(s.w, s.h)), s.w, s.h);
         // Mirroring happens on the separate planes in A, so the interleaving after it can run
         // forwards as usual.
         libyuv::I420Mirror(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], v.y, v.w, v.u,
                            v.cw(), v.v, v.cw(), s.w, s.h);
         libyuv::I420ToNV12(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], d.pairs(), d.pitch[1], v.w,
                            v.h);
       }},
      {kNv12, kI420, W, H, H, W, 3, 0, 0, "I420Rotate 90 + I420ToNV12",
       [](const Img& s, Img& d, Scratch& t) {
         // The view is made with the sides swapped, 4000 x 6000, while the rotate call gets the
         // size before the turn.
         I420View v(t.A(I420View::Bytes(s.h, s.w)), s.h, s.w);
         libyuv::I420Rotate(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], v.y, v.w, v.u,
                            v.cw(), v.v, v.cw(), s.w, s.h, libyuv::kRotate90);
         libyuv::I420ToNV12(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], d.pairs(), d.pitch[1], v.w,
                            v.h);
       }},
      {kNv12, kI420, W, H, H, W, 5, 0, 0, "I420Rotate 270 + I420ToNV12",
       [](const Img& s, Img& d, Scratch& t) {
         I420View v(t.A(I420View::Bytes(s.h, s.w)), s.h, s.w);
         libyuv::I420Rotate(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], v.y, v.w, v.u,
                            v.cw(), v.v, v.cw(), s.w, s.h, libyuv::kRotate270);
         libyuv::I420ToNV12(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], d.pairs(), d.pitch[1], v.w,
                            v.h);
       }},
      {kNv16, kI422, W, H, W, H, 0, 0, 0, "I422ToNV21",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::I422ToNV21(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], d.plane[0],
                            d.pitch[0], d.pairs(), d.pitch[1], s.w, s.h);
       }},
      {kYuyv, kYuyv, W, H, w3, h3, 0, 0, 0, "YUY2ToARGB + ARGBScale none + ARGBToYUY2",
       [=](const Img& s, Img& d, Scratch& t) {
         uint8_t* a = t.A(static_cast<size_t>(s.w) * s.h * 4);
         // The whole source is widened first, because in the packed format two neighbouring pixels
         // share their chroma and cannot be scaled one by one.
         libyuv::YUY2ToARGB(s.plane[0], s.pitch[0], a, s.w * 4, s.w, s.h);
         uint8_t* b = argbScale(a, s.w, s.h, t, d.w, d.h, kFilterNone);
         // Packing joins each two neighbours under one chroma pair again, now at the target's
         // width of 2000.
         libyuv::ARGBToYUY2(b, d.w * 4, d.plane[0], d.pitch[0], d.w, d.h);
       }},
      // 16-bit group
      {kR565, kI420, W, H, W, H, 0, 0, 0, "I420ToRGB565",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::I420ToRGB565(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], d.plane[0],
                              d.pitch[0], s.w, s.h);
       }},
      {kR565, kI420, W, H, W, H, 0, 0, 1, "I420ToRGB565Dither",
       [](const Img& s, Img& d, Scratch&) {
         // The null matrix selects libyuv's own dither table.
         libyuv::I420ToRGB565Dither(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2],
                                    d.plane[0], d.pitch[0], nullptr, s.w, s.h);
       }},
      {kR565, kI420, W2, H2, W, H, 0, 2, 0, "I420Scale bilinear + I420ToRGB565",
       [=](const Img& s, Img& d, Scratch& t) {
         const I420View v = i420Scale(s, t, d.w, d.h, kFilterBilinear);
         libyuv::I420ToRGB565(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], d.w, d.h);
       }},
      {kR565, kI420, W, H, w3, h3, 0, 0, 0, "I420Scale none + I420ToRGB565",
       [=](const Img& s, Img& d, Scratch& t) {
         const I420View v = i420Scale(s, t, d.w, d.h, kFilterNone);
         libyuv::I420ToRGB565(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], d.w, d.h);
       }},
      {kR565, kNv21, W, H, W, H, 0, 0, 0, "NV12ToRGB565",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::NV12ToRGB565(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], d.plane[0], d.pitch[0], s.w, s.h);
       }},
      {kR565, kNv21, W, H, H, W, 5, 0, 0, "NV12ToI420Rotate 270 + I420ToRGB565",
       [](const Img& s, Img& d, Scratch& t) {
         I420View v(t.A(I420View::Bytes(s.h, s.w)), s.h, s.w);
         libyuv::NV12ToI420Rotate(s.plane[0], s.pitch[0], s.pairs(), s.pitch[1], v.y, v.w, v.u, v.cw(), v.v, v.cw(),
                                  s.w, s.h, libyuv::kRotate270);
         libyuv::I420ToRGB565(v.y, v.w, v.u, v.cw(), v.v, v.cw(), d.plane[0], d.pitch[0], v.w, v.h);
       }},
      {kR565, kR565, W, H, w3, h3, 0, 0, 0, "RGB565ToARGB + ARGBScale none + ARGBToRGB565",
       [=](const Img& s, Img& d, Scratch& t) {
         uint8_t* a = t.A(static_cast<size_t>(s.w) * s.h * 4);
         libyuv::RGB565ToARGB(s.plane[0], s.pitch[0], a, s.w * 4, s.w, s.h);
         // The reduced copy in B takes 2000 x 1333 x 4 = 10,664,000 bytes, against 96,000,000 for
         // the expanded source in A.
         uint8_t* b = argbScale(a, s.w, s.h, t, d.w, d.h, kFilterNone);
         libyuv::ARGBToRGB565(b, d.w * 4, d.plane[0], d.pitch[0], d.w, d.h);
       }},
      {kR565, kR565, W, H, w3, h3, 0, 2, 0, "RGB565ToARGB + ARGBScale bilinear + ARGBToRGB565",
       [=](const Img& s, Img& d, Scratch& t) {
         uint8_t* a = t.A(static_cast<size_t>(s.w) * s.h * 4);
         libyuv::RGB565ToARGB(s.plane[0], s.pitch[0], a, s.w * 4, s.w, s.h);
         uint8_t* b = argbScale(a, s.w, s.h, t, d.w, d.h, kFilterBilinear);
         libyuv::ARGBToRGB565(b, d.w * 4, d.plane[0], d.pitch[0], d.w, d.h);
       }},
      {kR565, kR565, W, H, H, W, 3, 0, 0, "RGB565ToARGB + ARGBRotate + ARGBToRGB565",
       [](const Img& s, Img& d, Scratch& t) {
         uint8_t* a = t.A(static_cast<size_t>(s.w) * s.h * 4);
         uint8_t* b = t.B(static_cast<size_t>(s.w) * s.h * 4);
         libyuv::RGB565ToARGB(s.plane[0], s.pitch[0], a, s.w * 4, s.w, s.h);
         // From here on s.h is the width and s.w the height: 6000 rows of 4000 pixels.
         libyuv::ARGBRotate(a, s.w * 4, b, s.h * 4, s.w, s.h, libyuv::kRotate90);
         libyuv::ARGBToRGB565(b, s.h * 4, d.plane[0], d.pitch[0], s.h, s.w);
       }},
      {kI420, kR565, W, H, W, H, 0, 0, 0, "RGB565ToI420",
       [](const Img& s, Img& d, Scratch&) {
         libyuv::RGB565ToI420(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], d.plane[1], d.pitch[1], d.plane[2],
                              d.pitch[2], s.w, s.h);
       }},
      {kYuyv, kR565, W, H, W, H, 0, 0, 0, "RGB565ToARGB + ARGBToYUY2",
       [](const Img& s, Img& d, Scratch& t) {
         uint8_t* a = t.A(static_cast<size_t>(s.w) * s.h * 4);
         libyuv::RGB565ToARGB(s.plane[0], s.pitch[0], a, s.w * 4, s.w, s.h);
         libyuv::ARGBToYUY2(a, s.w * 4, d.plane[0], d.pitch[0], s.w, s.h);
       }},
      {kR565, kBgr24, W, H, W, H, 0, 0, 0, "RGB24ToARGB + ARGBToRGB565",
       [](const Img& s, Img& d, Scratch& t) {
         uint8_t* a = t.A(static_cast<size_t>(s.w) * s.h * 4);
         libyuv::RGB24ToARGB(s.plane[0], s.pitch[0], a, s.w * 4, s.w, s.h);
         libyuv::ARGBToRGB565(a, s.w * 4, d.plane[0], d.pitch[0], s.w, s.h);
       }},
      {kR565, kBgr24, W, H, W, H, 0, 0, 1, "RGB24ToARGB + ARGBToRGB565Dither",
       [](const Img& s, Img& d, Scratch& t) {
         uint8_t* a = t.A(static_cast<size_t>(s.w) * s.h * 4);
         libyuv::RGB24ToARGB(s.plane[0], s.pitch[0], a, s.w * 4, s.w, s.h);
         // Dithering belongs to this last step, because here the channels are cut from eight bits
         // to five, six and five.
         libyuv::ARGBToRGB565Dither(a, s.w * 4, d.plane[0], d.pitch[0], nullptr, s.w, s.h);
       }},
      {kR565, kBgr24, W, H, w3, h3, 0, 0, 0, "RGBScale none + RGB24ToARGB + ARGBToRGB565",
       [](const Img& s, Img& d, Scratch& t) {
         // The three-byte result goes to C and the four-byte one to A: 7,998,000 and 10,664,000
         // bytes for 2000 x 1333.
         uint8_t* r = t.C(static_cast<size_t>(d.w) * d.h * 3);
         libyuv::RGBScale(s.plane[0], s.pitch[0], s.w, s.h, r, d.w * 3, d.w, d.h, kFilterNone);
         uint8_t* a = t.A(static_cast<size_t>(d.w) * d.h * 4);
         libyuv::RGB24ToARGB(r, d.w * 3, a, d.w * 4, d.w, d.h);
         libyuv::ARGBToRGB565(a, d.w * 4, d.plane[0], d.pitch[0], d.w, d.h);
       }},
      // Generic kernel
      {kI420, kBgr24, W, H, w3, h3, 0, 0, 0, "RGBScale none + RGB24ToI420",
       [](const Img& s, Img& d, Scratch& t) {
         // The heading above is only an expectation: whether this row counts as generic is decided
         // by MemberOf when the case is measured.
         uint8_t* r = t.A(static_cast<size_t>(d.w) * d.h * 3);
         libyuv::RGBScale(s.plane[0], s.pitch[0], s.w, s.h, r, d.w * 3, d.w, d.h, kFilterNone);
         libyuv::RGB24ToI420(r, d.w * 3, d.plane[0], d.pitch[0], d.plane[1], d.pitch[1], d.plane[2], d.pitch[2], d.w,
                             d.h);
       }},
  };
  return c;
}

}  // namespace

namespace {

// One measured case. k points into the case list of PrintMemberTable, so that list must outlive
// the rows and must not grow while they exist. ours and peer are milliseconds, or 0 in a counting
// run.
struct Row {
  std::string member;
  const Case* k;
  double ours, peer;
};

// Skipped is silent and harmless; Failed means that the converter could not be created, and it
// makes the whole table fail.
enum class Outcome { Measured, Skipped, Failed };

// One row for a case: its member, our time and the peer's; skipped when `only` is set and the
// member's name does not contain it.
Outcome Measure(const Case& k, const char* only, Row* out) {
  // The target comes first here and in the create call. The two descriptions carry format and
  // size; the pixels are passed only when the converter runs.
  CodecConvertImageDesc d{k.dst, k.dw, k.dh, 0, nullptr}, s{k.src, k.sw, k.sh, 0, nullptr};
  CodecConvertOptions o;
  // Clears the options that are not set below, so that none holds a stray value.
  std::memset(&o, 0, sizeof(o));
  o.interpolation = k.interpolation;
  o.orientation = k.orientation;
  o.dither = k.dither;
  o.passMode = 256;
  o.alpha = 255;
  CodecConverter* c = nullptr;
  // Leaves before *out is filled, so the caller must not use the row when the outcome is Failed.
  if (CodecConverterCreate(&d, &s, &o, &c) != CodecOk) return Outcome::Failed;
  // Has to come before MemberOf, which asks the groups about the plan as it stands at that moment.
  // When there is no aligned pass or it has no plan, the forced class is dropped and the case runs
  // on.
  if (k.interiorClass && c->pass[2] && c->pass[2]->plan) c->pass[2]->plan->alignment = k.interiorClass;
  out->member = MemberOf(c);
  // A case-sensitive search inside the name. It cannot come earlier, because the name is known
  // only once the converter and its plans exist.
  if (only && out->member.find(only) == std::string::npos) {
    CodecConverterDestroy(c);
    return Outcome::Skipped;
  }
  // The images are made only for cases that pass the filter. Two targets of the same format and
  // size keep our writes and the peer's apart; their contents are not compared here, only the work
  // is measured.
  Img src(k.src, k.sw, k.sh), ours(k.dst, k.dw, k.dh), peer(k.dst, k.dw, k.dh);
  out->k = &k;
  const uint8_t* sp[3] = {src.plane[0], src.plane[1], src.plane[2]};
  // Refers to c and the images instead of copying them, so its runs must be over before the
  // converter is destroyed.
  auto runOurs = [&] { CodecConverterRun(c, ours.plane, nullptr, ours.pitch, sp, src.pitch); };
  // Declared outside the lambda so that it is not built anew inside the timed region.
  Scratch t;
  auto runPeer = [&] { k.peer(src, peer, t); };
  if (Counting()) {
    // The scaled 5-6-5 row with class 3, for example, ends in "6000x4000->2000x1333 o0 bilinear
    // c3". A longer text is cut at 159 characters and still terminated.
    char label[160];
    std::snprintf(label, sizeof(label), "%s %x<-%x %dx%d->%dx%d o%u%s%s c%u", out->member.c_str(), k.dst,
                  k.src, k.sw, k.sh, k.dw, k.dh, k.orientation, k.interpolation == 2 ? " bilinear" : "",
                  k.dither ? " dither" : "", k.interiorClass);
    // The prefix tells the two dumps of one case apart, since the rest of the label is the same.
    out->ours = CountedRun(runOurs, std::string("ours ") + label);
    out->peer = k.peer ? CountedRun(runPeer, std::string("peer ") + label) : 0;
    CodecConverterDestroy(c);
    return Outcome::Measured;
  }
  out->ours = MedianMs(runOurs);
  // The timing above was the last use of the converter, so it can go before the peer runs.
  CodecConverterDestroy(c);
  // A case without a peer stores 0 here; PrintRow tests k.peer itself and does not show the
  // number.
  out->peer = k.peer ? MedianMs(runPeer) : 0;
  return Outcome::Measured;
}

void PrintRow(const char* group, const Row& r) {
  const Case& k = *r.k;
  // Orientation, filter, dither and class share one column. Class 3 is named as such and any other
  // nonzero class prints as class 2; the rows use only these two.
  std::printf("| %s | %s | %x <- %x | %dx%d -> %dx%d | %u%s%s%s | %.2f | ", group, r.member.c_str(), k.dst,
              k.src, k.sw, k.sh, k.dw, k.dh, k.orientation, k.interpolation == 2 ? " bilinear" : "",
              k.dither ? " dither" : "",
              k.interiorClass ? (k.interiorClass == 3 ? " class 3" : " class 2") : "", r.ours);
  // The ratio is our time over the peer's, so below 1 ours is faster: 6 ms against 8 gives 0.75. A
  // peer time of 0, as in a counting run, prints 0 in place of a division by zero.
  if (k.peer)
    std::printf("%s | %.2f | %.2f |\n", k.peerName, r.peer, r.peer > 0 ? r.ours / r.peer : 0);
  else
    std::printf("no peer | | |\n");
}

}  // namespace

// Every member of the three groups, in each group's own order (the names come from the groups, so
// a member added later without a row here shows as "no row" and fails the run). `only`: the rows
// whose member's name contains it, without the check.
bool PrintMemberTable(const char* only) {
  std::vector<Case> cases = Cases();
  // All cases are appended before the first one is measured: the rows keep pointers to them, and
  // growth of the vector would move them. The temporary list lives until the loop ends, so its
  // elements can be moved out.
  for (Case& k : AddedRows()) cases.push_back(std::move(k));
  std::printf("\nmembers (24 MP unless scaled; thread CPU ms, medians of 5 after one unmeasured):\n");
  std::printf("| group | member | target <- source | sizes | orientation | ours | libyuv | ms | ratio |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  std::vector<Row> rows;
  bool ok = true;
  for (const Case& k : cases) {
    Row r;
    const Outcome m = Measure(k, only, &r);
    if (m == Outcome::Measured) {
      rows.push_back(r);
    } else if (m == Outcome::Failed) {
      // Printed at once, ahead of the grouped rows. Measure creates the converter before it
      // filters, so this can fail the run even when `only` is set.
      std::printf("| | (cannot build) | %x <- %x | | | | | | |\n", k.dst, k.src);
      ok = false;
    }
  }
  // One mark for each row, set when a group prints it. Rows still unmarked at the end belong to no
  // group.
  std::vector<bool> printed(rows.size(), false);
  // member(i) gives the names by index and must end with null, since the loop below has no other
  // stop.
  struct Group {
    const char* name;
    const char* (*member)(int);
  };
  const Group groups[] = {{"24-bit", CodecConvertGroup24Member},
                          {"YUV", CodecConvertGroupYuvMember},
                          {"16-bit", CodecConvertGroup16Member}};
  int members = 0, covered = 0;
  for (const Group& g : groups)
    for (int i = 0; const char* m = g.member(i); ++i) {
      ++members;
      bool any = false;
      // Goes through all rows for each member, because several cases can lead to the same one and
      // each gets its line. The comparison is by text, as the row holds a string.
      for (size_t j = 0; j < rows.size(); ++j)
        if (rows[j].member == m) {
          PrintRow(g.name, rows[j]);
          printed[j] = any = true;
        }
      if (any) {
        // Counts the member once, however many rows it has.
        ++covered;
      } else if (!only) {
        // Reached only in a full run. With `only` set most names are filtered out on purpose, so a
        // member without a row is then no failure.
        std::printf("| %s | %s | no row | | | | | | |\n", g.name, m);
        ok = false;
      }
    }
  // Picks up what the groups did not list, such as rows that carry the fallback name from
  // MemberOf.
  for (size_t j = 0; j < rows.size(); ++j)
    if (!printed[j]) PrintRow("generic", rows[j]);
  // With rows for two out of three members this prints "2 of 3 members have a row; FAILED: rows
  // missing". A filtered run has no meaningful total and prints none.
  if (!only)
    std::printf("\n%d of %d members have a row%s\n", covered, members, ok ? "" : "; FAILED: rows missing");
  // True when each converter could be created and, in a full run, each listed member has a row.
  return ok;
}
