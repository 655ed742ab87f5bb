// Converts a 12 MP image between the main formats (the face engine's working formats among them) with the general converter and with libyuv,
// then prints the time ratio of each pair (ours / libyuv; below 1 means faster), and then the
// converter member by member beside libyuv (MemberTable.cpp; --members prints that table alone).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_rgb.h>

#include "codec/convert/CodecConverter.h"

namespace {

constexpr int kW = 4000, kH = 3000;  // 12 MP
// Integer division makes the small image 1333 by 1000, so the reduction is exactly 3 down but
// about 3.0008 across. Both scaling peers get these same sizes.
constexpr int kSmallW = kW / 3, kSmallH = kH / 3;

// Three separate 8-bit planes without row padding. hf and vf are the chroma divisors: 2, 2 halves
// chroma both ways, 2, 1 halves it only across. The plane pointers aim into the object's own
// vectors, so a copy would still point at the original's buffers; the benchmarks pass these by
// reference.
struct Planes {
  std::vector<uint8_t> y, u, v;
  int32_t pitch[3];
  uint8_t* plane[3];
  Planes(int w, int h, int hf, int vf) {
    // Rounds up so that an odd edge keeps its chroma sample: a width of 5 with hf 2 gives 3, while
    // 4000 gives 2000.
    const int cw = (w + hf - 1) / hf, ch = (h + vf - 1) / vf;
    y.assign(static_cast<size_t>(w) * h, 0);
    u.assign(static_cast<size_t>(cw) * ch, 0);
    v.assign(static_cast<size_t>(cw) * ch, 0);
    pitch[0] = w;
    pitch[1] = pitch[2] = cw;
    plane[0] = y.data();
    plane[1] = u.data();
    plane[2] = v.data();
    // The fixed seed gives both halves of a pair identical input on every run. The state carries
    // on from plane to plane, and bits 16 to 23 are taken because the low bits of such a generator
    // repeat quickly. Destinations are filled too, so their memory has been written to before
    // timing starts.
    uint32_t s = 12345;
    for (auto* vec : {&y, &u, &v})
      for (auto& b : *vec) b = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 16);
  }
};

// One buffer of interleaved pixels, bpp bytes each, with rows packed tightly: 3 bytes a pixel
// gives a pitch of 12000 at full width.
struct Packed {
  std::vector<uint8_t> data;
  int32_t pitch[3];
  uint8_t* plane[3];
  Packed(int w, int h, int bpp) {
    data.assign(static_cast<size_t>(w) * h * bpp, 0);
    // All three entries describe the same buffer, so RunOurs can treat this type like the planar
    // ones, and the libyuv calls simply use entry 0.
    pitch[0] = pitch[1] = pitch[2] = w * bpp;
    plane[0] = plane[1] = plane[2] = data.data();
    uint32_t s = 777;
    for (auto& b : data) b = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 16);
  }
};

// Luma plane and one plane of interleaved chroma pairs (V first when `vFirst`).
struct TwoPlanes {
  std::vector<uint8_t> y, uv;
  int32_t pitch[3];
  uint8_t* plane[3];
  TwoPlanes(int w, int h, bool vFirst) {
    // Counts chroma pairs, not bytes, rounding odd edges up. A row of pairs therefore takes cw * 2
    // bytes, 4000 at full width.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    y.assign(static_cast<size_t>(w) * h, 0);
    uv.assign(static_cast<size_t>(cw) * 2 * ch, 0);
    pitch[0] = w;
    pitch[1] = pitch[2] = cw * 2;
    plane[0] = y.data();
    // Entry 1 is U and entry 2 is V in either order, as in Planes; only their byte offsets within
    // the pair swap. With vFirst, V starts at byte 0 and U at byte 1, and both step by two bytes.
    plane[1] = uv.data() + (vFirst ? 1 : 0);
    plane[2] = uv.data() + (vFirst ? 0 : 1);
    uint32_t s = 4242;
    for (auto* vec : {&y, &uv})
      for (auto& b : *vec) b = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 16);
  }
  // The start of the pair plane whichever component comes first, which is what the libyuv calls
  // take. plane[1] would not do here, since it lies one byte in when V comes first.
  uint8_t* pairs() { return uv.data(); }
  const uint8_t* pairs() const { return uv.data(); }
};

// Destination comes before source in the arguments. The caller owns the result, and RunOurs is
// what destroys it.
CodecConverter* Make(uint32_t dst, int dw, int dh, uint32_t src, int sw, int sh, int interpolation = 0) {
  CodecConvertImageDesc d{dst, dw, dh, 0, nullptr}, s{src, sw, sh, 0, nullptr};
  CodecConvertOptions o;
  // Clears every option first, so the fields not set below are zero rather than stack leftovers.
  std::memset(&o, 0, sizeof(o));
  o.interpolation = interpolation;
  o.passMode = 256;
  o.alpha = 255;
  CodecConverter* c = nullptr;
  // Stops the whole program if a converter can't be built, so no benchmark starts without one and
  // no ratios are printed from a partial run.
  if (CodecConverterCreate(&d, &s, &o, &c) != CodecOk) std::abort();
  return c;
}

// Times a converter over any buffer types that have plane and pitch arrays. It takes over c and
// destroys it, so each call needs a fresh one from Make. Buffers and converter are built by the
// caller before the loop, which keeps their setup out of the measured time.
template <typename Src, typename Dst>
void RunOurs(benchmark::State& state, CodecConverter* c, Dst& dst, const Src& src) {
  // Retyped as pointers to const, because an array of uint8_t* does not convert to const
  // uint8_t**.
  const uint8_t* sp[3] = {src.plane[0], src.plane[1], src.plane[2]};
  for (auto _ : state) {
    CodecConverterRun(c, dst.plane, nullptr, dst.pitch, sp, src.pitch);
    // Makes the compiler assume that memory is observed here, so the writes of an iteration can't
    // be dropped as unused.
    benchmark::ClobberMemory();
  }
  CodecConverterDestroy(c);
}

// The pattern of the Ours functions: build source and destination, then pass Make the
// destination's code and size followed by the source's. The buffer types and bytes per pixel must
// agree with those codes, since the pitches handed to the converter come from the buffers.
void OursI420ToBgr24(benchmark::State& st) {
  Planes src(kW, kH, 2, 2);
  Packed dst(kW, kH, 3);
  RunOurs(st, Make(0x16000777, kW, kH, 0x50000811, kW, kH), dst, src);
}
// libyuv's RGB24 is stored as B, G, R in memory, which makes it the peer of Bgr24 with no channel
// swap.
void YuvI420ToBgr24(benchmark::State& st) {
  Planes src(kW, kH, 2, 2);
  Packed dst(kW, kH, 3);
  for (auto _ : st)
    libyuv::I420ToRGB24(src.plane[0], src.pitch[0], src.plane[1], src.pitch[1], src.plane[2], src.pitch[2],
                        dst.plane[0], dst.pitch[0], kW, kH);
}
// Chroma is halved only across, so U and V are 2000 by 3000 here, twice the rows of the 4:2:0
// case.
void OursI422ToBgr24(benchmark::State& st) {
  Planes src(kW, kH, 2, 1);
  Packed dst(kW, kH, 3);
  RunOurs(st, Make(0x16000777, kW, kH, 0x50000810, kW, kH), dst, src);
}
void YuvI422ToBgr24(benchmark::State& st) {
  Planes src(kW, kH, 2, 1);
  Packed dst(kW, kH, 3);
  for (auto _ : st)
    libyuv::I422ToRGB24(src.plane[0], src.pitch[0], src.plane[1], src.pitch[1], src.plane[2], src.pitch[2],
                        dst.plane[0], dst.pitch[0], kW, kH);
}
void OursBgr24ToI420(benchmark::State& st) {
  Packed src(kW, kH, 3);
  Planes dst(kW, kH, 2, 2);
  RunOurs(st, Make(0x50000811, kW, kH, 0x16000777, kW, kH), dst, src);
}
void YuvBgr24ToI420(benchmark::State& st) {
  Packed src(kW, kH, 3);
  Planes dst(kW, kH, 2, 2);
  for (auto _ : st)
    libyuv::RGB24ToI420(src.plane[0], src.pitch[0], dst.plane[0], dst.pitch[0], dst.plane[1], dst.pitch[1],
                        dst.plane[2], dst.pitch[2], kW, kH);
}
void OursBgr24ToI422(benchmark::State& st) {
  Packed src(kW, kH, 3);
  Planes dst(kW, kH, 2, 1);
  RunOurs(st, Make(0x50000810, kW, kH, 0x16000777, kW, kH), dst, src);
}
// libyuv has no direct 24-bit to 4:2:2: through its 32-bit format.
void YuvBgr24ToI422(benchmark::State& st) {
  // The intermediate image is allocated outside the loop, so only the two passes are timed. They
  // still write and reread 48,000,000 bytes per iteration, which counts in libyuv's time.
  Packed src(kW, kH, 3), tmp(kW, kH, 4);
  Planes dst(kW, kH, 2, 1);
  for (auto _ : st) {
    libyuv::RGB24ToARGB(src.plane[0], src.pitch[0], tmp.plane[0], tmp.pitch[0], kW, kH);
    libyuv::ARGBToI422(tmp.plane[0], tmp.pitch[0], dst.plane[0], dst.pitch[0], dst.plane[1], dst.pitch[1],
                       dst.plane[2], dst.pitch[2], kW, kH);
  }
}
// Interpolation 0 is set against libyuv's kFilterNone, which picks single source pixels without
// blending.
void OursScaleThirdNearest(benchmark::State& st) {
  Packed src(kW, kH, 3), dst(kSmallW, kSmallH, 3);
  RunOurs(st, Make(0x16000777, kSmallW, kSmallH, 0x16000777, kW, kH, 0), dst, src);
}
void YuvScaleThirdNearest(benchmark::State& st) {
  Packed src(kW, kH, 3), dst(kSmallW, kSmallH, 3);
  for (auto _ : st)
    libyuv::RGBScale(src.plane[0], src.pitch[0], kW, kH, dst.plane[0], dst.pitch[0], kSmallW, kSmallH,
                     libyuv::kFilterNone);
}
// Differs from the nearest case only in interpolation 2, matched with kFilterBilinear in the peer.
void OursScaleThirdBilinear(benchmark::State& st) {
  Packed src(kW, kH, 3), dst(kSmallW, kSmallH, 3);
  RunOurs(st, Make(0x16000777, kSmallW, kSmallH, 0x16000777, kW, kH, 2), dst, src);
}
void YuvScaleThirdBilinear(benchmark::State& st) {
  Packed src(kW, kH, 3), dst(kSmallW, kSmallH, 3);
  for (auto _ : st)
    libyuv::RGBScale(src.plane[0], src.pitch[0], kW, kH, dst.plane[0], dst.pitch[0], kSmallW, kSmallH,
                     libyuv::kFilterBilinear);
}
// The vFirst flag of the buffer has to change together with the format code: false here, true in
// the NV21 functions. Otherwise the U and V pointers would be exchanged.
void OursNv12ToI420(benchmark::State& st) {
  TwoPlanes src(kW, kH, false);
  Planes dst(kW, kH, 2, 2);
  RunOurs(st, Make(0x50000811, kW, kH, 0x70000003, kW, kH), dst, src);
}
void YuvNv12ToI420(benchmark::State& st) {
  TwoPlanes src(kW, kH, false);
  Planes dst(kW, kH, 2, 2);
  for (auto _ : st)
    libyuv::NV12ToI420(src.plane[0], src.pitch[0], src.pairs(), src.pitch[1], dst.plane[0], dst.pitch[0],
                       dst.plane[1], dst.pitch[1], dst.plane[2], dst.pitch[2], kW, kH);
}
void OursNv21ToI420(benchmark::State& st) {
  TwoPlanes src(kW, kH, true);
  Planes dst(kW, kH, 2, 2);
  RunOurs(st, Make(0x50000811, kW, kH, 0x70000002, kW, kH), dst, src);
}
// pairs() matters most here: V comes first, so plane[1] would start the chroma rows one byte late.
void YuvNv21ToI420(benchmark::State& st) {
  TwoPlanes src(kW, kH, true);
  Planes dst(kW, kH, 2, 2);
  for (auto _ : st)
    libyuv::NV21ToI420(src.plane[0], src.pitch[0], src.pairs(), src.pitch[1], dst.plane[0], dst.pitch[0],
                       dst.plane[1], dst.pitch[1], dst.plane[2], dst.pitch[2], kW, kH);
}
void OursI420ToNv12(benchmark::State& st) {
  Planes src(kW, kH, 2, 2);
  TwoPlanes dst(kW, kH, false);
  RunOurs(st, Make(0x70000003, kW, kH, 0x50000811, kW, kH), dst, src);
}
void YuvI420ToNv12(benchmark::State& st) {
  Planes src(kW, kH, 2, 2);
  TwoPlanes dst(kW, kH, false);
  for (auto _ : st)
    libyuv::I420ToNV12(src.plane[0], src.pitch[0], src.plane[1], src.pitch[1], src.plane[2], src.pitch[2],
                       dst.plane[0], dst.pitch[0], dst.pairs(), dst.pitch[1], kW, kH);
}
void OursI420ToNv21(benchmark::State& st) {
  Planes src(kW, kH, 2, 2);
  TwoPlanes dst(kW, kH, true);
  RunOurs(st, Make(0x70000002, kW, kH, 0x50000811, kW, kH), dst, src);
}
void YuvI420ToNv21(benchmark::State& st) {
  Planes src(kW, kH, 2, 2);
  TwoPlanes dst(kW, kH, true);
  for (auto _ : st)
    libyuv::I420ToNV21(src.plane[0], src.pitch[0], src.plane[1], src.pitch[1], src.plane[2], src.pitch[2],
                       dst.plane[0], dst.pitch[0], dst.pairs(), dst.pitch[1], kW, kH);
}
// The face engine's working formats from and to the decoder's B, G, R rows: packed Y0 U Y1 V and
// the two-plane 4:2:0 layouts. libyuv has no direct 24-bit <-> YUY2 or 24-bit -> NV21/NV12 call:
// those peers go through its 32-bit format, as a caller of libyuv would.
void OursBgr24ToYuyv(benchmark::State& st) {
  // Two bytes a pixel on average: four bytes carry two pixels that share one U and one V, so a row
  // is 8000 bytes. The even width leaves no half-filled group at the end.
  Packed src(kW, kH, 3), dst(kW, kH, 2);
  RunOurs(st, Make(0x50000010, kW, kH, 0x16000777, kW, kH), dst, src);
}
void YuvBgr24ToYuyv(benchmark::State& st) {
  Packed src(kW, kH, 3), tmp(kW, kH, 4), dst(kW, kH, 2);
  for (auto _ : st) {
    libyuv::RGB24ToARGB(src.plane[0], src.pitch[0], tmp.plane[0], tmp.pitch[0], kW, kH);
    libyuv::ARGBToYUY2(tmp.plane[0], tmp.pitch[0], dst.plane[0], dst.pitch[0], kW, kH);
  }
}
void OursYuyvToBgr24(benchmark::State& st) {
  Packed src(kW, kH, 2), dst(kW, kH, 3);
  RunOurs(st, Make(0x16000777, kW, kH, 0x50000010, kW, kH), dst, src);
}
void YuvYuyvToBgr24(benchmark::State& st) {
  Packed src(kW, kH, 2), tmp(kW, kH, 4), dst(kW, kH, 3);
  for (auto _ : st) {
    libyuv::YUY2ToARGB(src.plane[0], src.pitch[0], tmp.plane[0], tmp.pitch[0], kW, kH);
    libyuv::ARGBToRGB24(tmp.plane[0], tmp.pitch[0], dst.plane[0], dst.pitch[0], kW, kH);
  }
}
void OursBgr24ToNv21(benchmark::State& st) {
  Packed src(kW, kH, 3);
  TwoPlanes dst(kW, kH, true);
  RunOurs(st, Make(0x70000002, kW, kH, 0x16000777, kW, kH), dst, src);
}
void YuvBgr24ToNv21(benchmark::State& st) {
  Packed src(kW, kH, 3), tmp(kW, kH, 4);
  TwoPlanes dst(kW, kH, true);
  for (auto _ : st) {
    libyuv::RGB24ToARGB(src.plane[0], src.pitch[0], tmp.plane[0], tmp.pitch[0], kW, kH);
    libyuv::ARGBToNV21(tmp.plane[0], tmp.pitch[0], dst.plane[0], dst.pitch[0], dst.pairs(), dst.pitch[1], kW,
                       kH);
  }
}
void OursNv21ToBgr24(benchmark::State& st) {
  TwoPlanes src(kW, kH, true);
  Packed dst(kW, kH, 3);
  RunOurs(st, Make(0x16000777, kW, kH, 0x70000002, kW, kH), dst, src);
}
// A single direct call, unlike the opposite direction, so this ratio compares one pass with one
// pass.
void YuvNv21ToBgr24(benchmark::State& st) {
  TwoPlanes src(kW, kH, true);
  Packed dst(kW, kH, 3);
  for (auto _ : st)
    libyuv::NV21ToRGB24(src.plane[0], src.pitch[0], src.pairs(), src.pitch[1], dst.plane[0], dst.pitch[0], kW,
                        kH);
}
void OursBgr24ToNv12(benchmark::State& st) {
  Packed src(kW, kH, 3);
  TwoPlanes dst(kW, kH, false);
  RunOurs(st, Make(0x70000003, kW, kH, 0x16000777, kW, kH), dst, src);
}
void YuvBgr24ToNv12(benchmark::State& st) {
  Packed src(kW, kH, 3), tmp(kW, kH, 4);
  TwoPlanes dst(kW, kH, false);
  for (auto _ : st) {
    libyuv::RGB24ToARGB(src.plane[0], src.pitch[0], tmp.plane[0], tmp.pitch[0], kW, kH);
    libyuv::ARGBToNV12(tmp.plane[0], tmp.pitch[0], dst.plane[0], dst.pitch[0], dst.pairs(), dst.pitch[1], kW,
                       kH);
  }
}
void OursNv12ToBgr24(benchmark::State& st) {
  TwoPlanes src(kW, kH, false);
  Packed dst(kW, kH, 3);
  RunOurs(st, Make(0x16000777, kW, kH, 0x70000003, kW, kH), dst, src);
}
void YuvNv12ToBgr24(benchmark::State& st) {
  TwoPlanes src(kW, kH, false);
  Packed dst(kW, kH, 3);
  for (auto _ : st)
    libyuv::NV12ToRGB24(src.plane[0], src.pitch[0], src.pairs(), src.pitch[1], dst.plane[0], dst.pitch[0], kW,
                        kH);
}
// 5-6-5 words with red in the top bits, both ways.
void OursI420ToRgb565(benchmark::State& st) {
  Planes src(kW, kH, 2, 2);
  Packed dst(kW, kH, 2);
  RunOurs(st, Make(0x15000454, kW, kH, 0x50000811, kW, kH), dst, src);
}
void YuvI420ToRgb565(benchmark::State& st) {
  Planes src(kW, kH, 2, 2);
  Packed dst(kW, kH, 2);
  for (auto _ : st)
    libyuv::I420ToRGB565(src.plane[0], src.pitch[0], src.plane[1], src.pitch[1], src.plane[2], src.pitch[2],
                         dst.plane[0], dst.pitch[0], kW, kH);
}
void OursRgb565ToI420(benchmark::State& st) {
  Packed src(kW, kH, 2);
  Planes dst(kW, kH, 2, 2);
  RunOurs(st, Make(0x50000811, kW, kH, 0x15000454, kW, kH), dst, src);
}
// libyuv reads 5-6-5 straight into the three planes, so no 32-bit buffer is needed.
void YuvRgb565ToI420(benchmark::State& st) {
  Packed src(kW, kH, 2);
  Planes dst(kW, kH, 2, 2);
  for (auto _ : st)
    libyuv::RGB565ToI420(src.plane[0], src.pitch[0], dst.plane[0], dst.pitch[0], dst.plane[1], dst.pitch[1],
                         dst.plane[2], dst.pitch[2], kW, kH);
}
// 24-bit B, G, R into 5-6-5, 5-6-5 into the engine's Y0 U Y1 V, and two-plane 4:2:0 into 5-6-5
// (libyuv goes through 32-bit ARGB where it has no direct path).
void OursBgr24ToRgb565(benchmark::State& st) {
  Packed src(kW, kH, 3);
  Packed dst(kW, kH, 2);
  RunOurs(st, Make(0x15000454, kW, kH, 0x16000777, kW, kH), dst, src);
}
void YuvBgr24ToRgb565(benchmark::State& st) {
  Packed src(kW, kH, 3);
  Packed tmp(kW, kH, 4);
  Packed dst(kW, kH, 2);
  for (auto _ : st) {
    libyuv::RGB24ToARGB(src.plane[0], src.pitch[0], tmp.plane[0], tmp.pitch[0], kW, kH);
    libyuv::ARGBToRGB565(tmp.plane[0], tmp.pitch[0], dst.plane[0], dst.pitch[0], kW, kH);
  }
}
void OursRgb565ToYuyv(benchmark::State& st) {
  Packed src(kW, kH, 2);
  Packed dst(kW, kH, 2);
  RunOurs(st, Make(0x50000010, kW, kH, 0x15000454, kW, kH), dst, src);
}
// Source and destination both take 2 bytes a pixel, but the image between them takes 4, so the
// peer moves more memory than its end formats suggest.
void YuvRgb565ToYuyv(benchmark::State& st) {
  Packed src(kW, kH, 2);
  Packed tmp(kW, kH, 4);
  Packed dst(kW, kH, 2);
  for (auto _ : st) {
    libyuv::RGB565ToARGB(src.plane[0], src.pitch[0], tmp.plane[0], tmp.pitch[0], kW, kH);
    libyuv::ARGBToYUY2(tmp.plane[0], tmp.pitch[0], dst.plane[0], dst.pitch[0], kW, kH);
  }
}
void OursNv12ToRgb565(benchmark::State& st) {
  TwoPlanes src(kW, kH, false);
  Packed dst(kW, kH, 2);
  RunOurs(st, Make(0x15000454, kW, kH, 0x70000003, kW, kH), dst, src);
}
void YuvNv12ToRgb565(benchmark::State& st) {
  TwoPlanes src(kW, kH, false);
  Packed dst(kW, kH, 2);
  for (auto _ : st)
    libyuv::NV12ToRGB565(src.plane[0], src.pitch[0], src.pairs(), src.pitch[1], dst.plane[0], dst.pitch[0],
                         kW, kH);
}

// Collects the times so that each pair's ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The base class still prints the usual console rows. Times are keyed by full benchmark name, so
  // when repetitions report the same name again the last one stays.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Time per iteration in the run's own unit. PAIR gives both halves milliseconds, so the units
    // cancel in the ratio.
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void PrintRatios() const {
    std::printf("\nours / libyuv (time ratio, below 1 is faster):\n");
    for (const auto& [name, t] : times_) {
      // A match at position 0 means the name starts with "Ours"; the Yuv entries are only looked
      // up as peers.
      if (name.rfind("Ours", 0) != 0) continue;
      // Swaps the four-letter prefix and keeps the rest, including the suffix that UseRealTime
      // adds: "OursI420ToBgr24/real_time" looks for "YuvI420ToBgr24/real_time".
      const std::string peer = "Yuv" + name.substr(4);
      auto it = times_.find(peer);
      // A pair is left out when its peer did not run, for example under a benchmark filter, or
      // when its time is zero. Otherwise 3 ms against 6 ms prints 0.50.
      if (it != times_.end() && it->second > 0)
        std::printf("  %-28s %6.2f\n", name.c_str() + 4, t / it->second);
    }
  }

 private:
  // Sorted by name, so the ratios come out alphabetically rather than in the order of
  // registration.
  std::map<std::string, double> times_;
};

}  // namespace

// Registers both halves of a conversion, which must exist as Ours and Yuv functions with the same
// ending, since PrintRatios matches them by it. Wall time is used, so work done on other threads
// counts as elapsed time rather than being missed. The closing semicolon comes from the place of
// use.
#define PAIR(name)                                                     \
  BENCHMARK(Ours##name)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK(Yuv##name)->Unit(benchmark::kMillisecond)->UseRealTime()

// Registration order places each converter run right before its libyuv peer. A new conversion
// needs its two functions and one line here.
PAIR(I420ToBgr24);
PAIR(I422ToBgr24);
PAIR(Bgr24ToI420);
PAIR(Bgr24ToI422);
PAIR(ScaleThirdNearest);
PAIR(ScaleThirdBilinear);
PAIR(Nv12ToI420);
PAIR(Nv21ToI420);
PAIR(I420ToNv12);
PAIR(I420ToNv21);
PAIR(Bgr24ToYuyv);
PAIR(YuyvToBgr24);
PAIR(Bgr24ToNv21);
PAIR(Nv21ToBgr24);
PAIR(Bgr24ToNv12);
PAIR(Nv12ToBgr24);
PAIR(I420ToRgb565);
PAIR(Rgb565ToI420);
PAIR(Bgr24ToRgb565);
PAIR(Rgb565ToYuyv);
PAIR(Nv12ToRgb565);

// Declared outside the unnamed namespace so that it links to the definition in another source
// file; inside it, this would name a separate local function.
bool PrintMemberTable(const char* only);

// --members: the member table only; --only=TEXT: of it, the rows whose member's name contains TEXT.
int main(int argc, char** argv) {
  bool membersOnly = false;
  const char* only = nullptr;
  // Read before benchmark::Initialize, which handles the library's own flags. The 7 is the length
  // of "--only=", and the rest of the argument is used in place, without a copy.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--members") == 0) membersOnly = true;
    if (std::strncmp(argv[i], "--only=", 7) == 0) only = argv[i] + 7;
  }
  // A filter alone also selects the table, even an empty one, because the pointer is then not
  // null. No benchmark runs on this path.
  if (membersOnly || only) return PrintMemberTable(only) ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  // Passing the reporter replaces the library's default display and fills the times that
  // PrintRatios needs, so the ratios can only be printed afterwards.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  // A null filter asks for no restriction on the rows. The exit status follows this table alone; a
  // poor ratio does not make the program fail.
  const bool complete = PrintMemberTable(nullptr);
  benchmark::Shutdown();
  return complete ? 0 : 1;
}
