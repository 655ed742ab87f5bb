// The YUV kernel group against the generic kernel: luma always byte for byte; chroma byte for
// byte from the one-pixel members, and from the block members the chroma the generic kernel
// gives the first pixel (in the un-rotated frame) of each block.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "codec/convert/ConvertRows.h"
#include "codec/convert/tests/GroupTestSupport.h"

namespace {

using namespace group_test;

constexpr uint32_t k420 = 0x50000811, k440 = 0x50000801, k422 = 0x50000810, k444 = 0x50000800;
constexpr uint32_t kGrey = 0x64000000, kYuyv = 0x50000010;
constexpr uint32_t kNv21 = 0x70000002, kNv12 = 0x70000003, kNv16 = 0x70000004;

bool TwoPlaneCode(uint32_t c) {
  return c == kNv21 || c == kNv12 || c == kNv16;
}

// The expected target of a run: the generic kernel's, with the chroma of every block-member band
// replaced by the chroma the generic kernel writes for the block's first pixel.
void Expected(const Conv& c, uint32_t o, const Image& src, const std::vector<BandRecord>& bands, Image* ref,
              Image& got, std::set<std::string>* seen) {
  ASSERT_EQ(c.RunGeneric(*ref, src), CodecOk);
  Image scratch(ref->f.code, ref->w, ref->h);
  std::map<std::pair<int32_t, int32_t>, std::pair<uint8_t, uint8_t>> firstChroma;
  const bool pitchesAgree = (!TwoPlaneCode(src.f.code) || src.pitch[1] == src.pitch[0]) &&
                            (!TwoPlaneCode(ref->f.code) || ref->pitch[1] == ref->pitch[0]);
  for (const BandRecord& b : bands) {
    const CodecConvertPlan& plan = c.plan(b.pass);
    const char* name = CodecConvertGroupYuvChoice(plan);
    if (!name || !pitchesAgree) continue;
    seen->insert(name);
    // The bilinear members take the chroma of the left and upper sample, the generic kernel that of
    // the nearer one: their chroma is checked by ScalingMembersTakeTheChromaOfTheirRule.
    if (std::string(name).find("Smooth") != std::string::npos) {
      for (int32_t ty = b.rect.top; ty < b.rect.bottom; ++ty)
        for (int32_t tx = b.rect.left; tx < b.rect.right; ++tx) {
          *ref->U(tx, ty) = *got.U(tx, ty);
          *ref->V(tx, ty) = *got.V(tx, ty);
        }
      continue;
    }
    if (!CodecConvertGroupYuvFirstPixelChroma(plan)) continue;
    const int32_t W = ref->w, H = ref->h;
    auto a = Unrotate(o, W, H, b.rect.left, b.rect.top);
    auto z = Unrotate(o, W, H, b.rect.right - 1, b.rect.bottom - 1);
    const int32_t ux0 = std::min(a.first, z.first), uy0 = std::min(a.second, z.second);
    int32_t hb = ref->f.hf, vb = ref->f.vf;
    if (o & 1) std::swap(hb, vb);
    if ((o & 1) && ref->f.code == kNv16) hb = vb = 2;
    for (int32_t ty = b.rect.top; ty < b.rect.bottom; ++ty) {
      for (int32_t tx = b.rect.left; tx < b.rect.right; ++tx) {
        const auto u = Unrotate(o, W, H, tx, ty);
        const int32_t bx = ux0 + (u.first - ux0) / hb * hb, by = uy0 + (u.second - uy0) / vb * vb;
        const auto d = Rotate(o, W, H, bx, by);
        auto it = firstChroma.find(d);
        if (it == firstChroma.end()) {
          const CodecRect one{d.first, d.second, d.first + 1, d.second + 1};
          EXPECT_EQ(c.RunGeneric(scratch, src, &one), CodecOk);
          it = firstChroma.emplace(d, std::pair{*scratch.U(d.first, d.second), *scratch.V(d.first, d.second)})
                   .first;
        }
        *ref->U(tx, ty) = it->second.first;
        *ref->V(tx, ty) = it->second.second;
      }
    }
  }
}

struct Pair {
  uint32_t src, dst;
};

const Pair kPairs[] = {
    // three-plane re-sampling and copies
    {k422, k420},
    {k440, k420},
    {k420, k440},
    {k420, k422},
    {k420, k420},
    {k440, k440},
    {k422, k422},
    {k444, k444},
    // two-plane and packed into three-plane 4:2:0
    {kNv21, k420},
    {kNv12, k420},
    {kYuyv, k420},
    {kNv16, k420},
    // two-plane into two-plane
    {kNv21, kNv21},
    {kNv12, kNv12},
    {kNv21, kNv12},
    {kNv12, kNv21},
    {kNv16, kNv16},
    // three-plane or grey into two-plane
    {k420, kNv21},
    {k440, kNv12},
    {k422, kNv21},
    {k444, kNv12},
    {kGrey, kNv21},
    {k420, kNv16},
    {k422, kNv16},
    {k444, kNv16},
    {k440, kNv16},
    {kGrey, kNv16},
    // packed resampled
    {kYuyv, kYuyv},
};

const char* const kMembers[] = {
    "CvtYuvPlanarRelayout",
    "CvtYuvPlanarCopyQuad",
    "CvtYuvPlanarCopy",
    "CvtYuvNvToPlanarRot270Quad",
    "CvtYuvNvToPlanarRot270Block",
    "CvtYuvNvToPlanarCopyQuad",
    "CvtYuvNvToPlanarNear",
    "CvtYuvNvToPlanarNearQuad",
    "CvtYuvYuyvToPlanarCopyQuad",
    "CvtYuvNvRot90Quad",
    "CvtYuvNvMirrorQuad",
    "CvtYuvNvRot270Quad",
    "CvtYuvNvFlipQuad",
    "CvtYuvNvOriented",
    "CvtYuvNvRot180",
    "CvtYuvNvNearQuad",
    "CvtYuvNvSmoothWide",
    "CvtYuvNvSmooth",
    "CvtYuvNvSwapCopyQuad",
    "CvtYuvNvSwapCopy",
    "CvtYuvNvSwapRot180Quad",
    "CvtYuvNvSwapRot180",
    "CvtYuvPlanarToNvRot90Quad",
    "CvtYuvPlanarToNvMirrorQuad",
    "CvtYuvPlanarToNvTransposeQuad",
    "CvtYuvPlanarToNvCopyQuad",
    "CvtYuvPlanarToNvCopy",
    "CvtYuvNv16ToPlanarCopyQuad",
    "CvtYuvNv16Rot90Quad",
    "CvtYuvNv16MirrorQuad",
    "CvtYuvNv16Rot270Quad",
    "CvtYuvNv16FlipQuad",
    "CvtYuvNv16NearQuad",
    "CvtYuvPlanarToNv16Rot90Quad",
    "CvtYuvPlanarToNv16MirrorQuad",
    "CvtYuvPlanarToNv16Rot270Quad",
    "CvtYuvPlanarToNv16CopyQuad",
    "CvtYuvPlanarToNv16TransposeQuad",
    "CvtYuvYuyvNearPair",
};

struct Size {
  int32_t sw, sh, dw, dh;
  bool wide;
};

// One conversion through the groups and its expectation; `unlowered` keeps class 3 for the
// aligned pass where the plan builder would lower it (a plan whose class was not lowered).
void Check(const Pair& p, const Size& s, uint32_t o, int32_t interp, bool shift, bool unlowered,
           std::set<std::string>* seen) {
  Image src(p.src, s.sw, s.sh, shift);
  src.Fill(static_cast<uint32_t>(s.dw * 131 + o * 7 + interp));
  const int32_t W = (o & 1) ? s.dh : s.dw, H = (o & 1) ? s.dw : s.dh;
  Image got(p.dst, W, H, shift), ref(p.dst, W, H, shift);
  got.Fill(5);
  ref.CopyFrom(got);
  Conv c(got, src, Options(interp, o));
  ASSERT_EQ(c.status, CodecOk);
  if (unlowered) c.plan(3).alignment = 3;
  BandLog log;
  ASSERT_EQ(c.Run(got, src), CodecOk);
  const std::vector<BandRecord> bands = log.bands;
  Expected(c, o, src, bands, &ref, got, seen);
  const std::vector<uint8_t> a = got.Bytes(), e = ref.Bytes();
  const size_t at = static_cast<size_t>(std::mismatch(a.begin(), a.end(), e.begin()).first - a.begin());
  ASSERT_EQ(at, a.size()) << "first differing byte " << at << ": " << std::hex << p.dst << " <- " << p.src
                          << std::dec << " " << s.sw << "x" << s.sh << " -> " << W << "x" << H << " o" << o
                          << " interp " << interp << " shift " << shift << " unlowered " << unlowered;
}

}  // namespace

TEST(ConvertGroupYuv, MembersGiveTheGenericPixelsOrTheFirstPixelChroma) {
  const Size sizes[] = {
      {28, 20, 28, 20, false},  // unit step, class-3 interior
      {27, 19, 27, 19, false},  // unit step, odd planes
      {34, 22, 34, 22, false},  // unit step, even edges off the multiples of four
      {40, 38, 40, 38, false},  // unit step, tall enough for turned 32 x 16 blocks
      {28, 20, 16, 12, false},  // reduced, class-3 interior
      {20, 16, 32, 24, false},  // enlarged, class-3 interior
      {20, 16, 31, 26, false},  // enlarged, odd planes
      {72, 8, 72, 8, true},     // rows long enough for the vector helpers
  };
  std::set<std::string> seen;
  for (bool plain : {false, true}) {
    const bool old = codec_rows::UsePlain(plain);
    for (const Pair& p : kPairs) {
      const bool sameTwoPlane = p.src == p.dst && (p.src == kNv21 || p.src == kNv12);
      for (const Size& s : sizes) {
        if (plain && !s.wide) continue;
        const bool unit = s.sw == s.dw && s.sh == s.dh;
        for (uint32_t o = 0; o < 8; ++o) {
          if (s.wide && o) continue;
          for (int32_t interp : {0, 2}) {
            if (unit && interp) continue;
            for (bool shift : {false, true}) {
              for (bool unlowered : {false, true}) {
                if (unlowered && !sameTwoPlane) continue;
                Check(p, s, o, interp, shift, unlowered, &seen);
                if (HasFatalFailure()) {
                  codec_rows::UsePlain(old);
                  return;
                }
              }
            }
          }
        }
      }
    }
    codec_rows::UsePlain(old);
  }
  // Unturned copies between images placed away from the corner (both origins at (2, 2); the planes
  // are addressed from the corner, so the buffers are that much larger) leave the whole-row copy
  // to the members' own loops.
  const std::pair<uint32_t, uint32_t> placed[] = {{k440, k440},  {k444, k444},   {k422, k420},
                                                  {k420, kNv21}, {kGrey, kNv12}, {kNv12, kNv21},
                                                  {kNv21, kNv12}};
  for (const auto& [from, to] : placed) {
    for (int32_t w : {27, 28}) {
      Image src(from, w + 2, 22), got(to, w + 2, 22), ref(to, w + 2, 22);
      src.Fill(static_cast<uint32_t>(w) + from);
      got.Fill(5);
      ref.CopyFrom(got);
      CodecConvertOptions o = Options(0, 0);
      o.sourceOriginX = o.sourceOriginY = o.targetOriginX = o.targetOriginY = 2;
      const CodecConvertImageDesc d{to, w, 20, 0, nullptr}, sd{from, w, 20, 0, nullptr};
      CodecConverter* c = nullptr;
      ASSERT_EQ(CodecConverterCreate(&d, &sd, &o, &c), CodecOk);
      const uint8_t* sp[3] = {src.plane[0], src.plane[1], src.plane[2]};
      ASSERT_EQ(CodecConverterRun(c, got.plane, nullptr, got.pitch, sp, src.pitch), CodecOk);
      const bool old = CodecConvertSetGenericOnly(true);
      ASSERT_EQ(CodecConverterRun(c, ref.plane, nullptr, ref.pitch, sp, src.pitch), CodecOk);
      CodecConvertSetGenericOnly(old);
      CodecConverterDestroy(c);
      EXPECT_EQ(got.Bytes(), ref.Bytes()) << std::hex << to << " <- " << from << std::dec << " width " << w;
    }
  }
  for (const char* m : kMembers) EXPECT_TRUE(seen.count(m)) << m << " was never chosen";
  for (const char* m : kMembers)
    EXPECT_GT(CodecConvertGroupYuvOwnLoopRuns(m), 0) << m << " never ran its own loop";
}

TEST(ConvertGroupYuv, Selection) {
  struct Case {
    uint32_t src, dst;
    int32_t sw, sh, dw, dh, interp;
    uint32_t o;
    uint32_t pass;
    const char* member;
  } cases[] = {
      {kNv21, kNv21, 16, 16, 16, 16, 0, 0, 1, nullptr},  // a plain copy goes to the generic kernel
      {kNv21, k420, 16, 16, 16, 16, 0, 7, 3, nullptr},   // all three flags
      {kNv21, k420, 16, 16, 16, 16, 0, 5, 3, "CvtYuvNvToPlanarRot270Quad"},
      {kNv21, k420, 16, 16, 16, 16, 0, 5, 2, "CvtYuvNvToPlanarRot270Block"},
      {kNv21, k420, 16, 16, 16, 16, 0, 5, 1, nullptr},
      {k440, k440, 16, 16, 16, 16, 0, 0, 3, "CvtYuvPlanarCopy"},
      {k444, k444, 16, 16, 16, 16, 0, 0, 3, "CvtYuvPlanarCopy"},
      {k422, k422, 16, 16, 16, 16, 0, 0, 3, "CvtYuvPlanarCopyQuad"},
      {kNv12, k420, 16, 16, 8, 8, 0, 0, 1, nullptr},  // U-first scaled declines
      {kNv21, k420, 16, 16, 8, 8, 0, 0, 3, "CvtYuvNvToPlanarNearQuad"},
      {kNv21, k420, 16, 16, 8, 8, 2, 0, 1, nullptr},  // bilinear declines
      {kNv21, kNv12, 16, 16, 16, 16, 0, 2, 1, "CvtYuvNvOriented"},
      {kYuyv, kYuyv, 16, 16, 16, 16, 0, 0, 2, nullptr},
      {kYuyv, kYuyv, 16, 16, 8, 8, 0, 0, 2, "CvtYuvYuyvNearPair"},
      {kYuyv, kYuyv, 16, 16, 8, 8, 0, 0, 1, nullptr},
      {k444, kNv12, 16, 16, 16, 16, 0, 7, 3, nullptr},
      {k444, kNv16, 16, 16, 16, 16, 0, 7, 3, nullptr},
      {k444, kNv16, 16, 16, 16, 16, 0, 1, 3, "CvtYuvPlanarToNv16TransposeQuad"},
      {kNv21, kNv21, 16, 16, 24, 24, 2, 0, 3, "CvtYuvNvSmoothWide"},
      {kNv12, kNv12, 16, 16, 24, 24, 2, 0, 3, "CvtYuvNvSmooth"},  // class lowered to 2
  };
  for (const Case& k : cases) {
    Image src(k.src, k.sw, k.sh), dst(k.dst, k.dw, k.dh);
    Conv c(dst, src, Options(k.interp, k.o));
    ASSERT_EQ(c.status, CodecOk);
    const char* got = CodecConvertGroupYuvChoice(c.plan(k.pass));
    if (!k.member)
      EXPECT_EQ(got, nullptr) << std::hex << k.dst << " <- " << k.src << " o" << k.o;
    else
      EXPECT_STREQ(got ? got : "(declined)", k.member) << std::hex << k.dst << " <- " << k.src << " o" << k.o;
  }
}

TEST(ConvertGroupYuv, RangeChangesAreLeftToTheGenericKernel) {
  Image src(0x70001002, 16, 16), dst(k420, 16, 16);  // full-range source, limited-range target
  Conv c(dst, src, Options(0, 0));
  ASSERT_EQ(c.status, CodecOk);
  EXPECT_EQ(CodecConvertGroupYuvChoice(c.plan(3)), nullptr);
}

// Two-plane images whose chroma rows are spaced differently from their luma rows go to the
// generic kernel, which reads each plane with its own pitch.
TEST(ConvertGroupYuv, TwoPlaneChromaPitchOfItsOwn) {
  const int32_t w = 16, h = 8;
  std::vector<uint8_t> luma(w * h), chroma(24 * h / 2);
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = static_cast<uint8_t>(i * 13 + 1);
  Image dst(k420, w, h), ref(k420, w, h);
  Image src(kNv12, w, h);
  Conv c(dst, src, Options(0, 0));
  ASSERT_EQ(c.status, CodecOk);
  ASSERT_STREQ(CodecConvertGroupYuvChoice(c.plan(3)), "CvtYuvNvToPlanarCopyQuad");
  const uint8_t* sp[3] = {luma.data(), chroma.data(), chroma.data() + 1};
  const int32_t spitch[3] = {w, 24, 24};
  ASSERT_EQ(CodecConverterRun(c.c, dst.plane, nullptr, dst.pitch, sp, spitch), CodecOk);
  for (int32_t y = 0; y < h / 2; ++y)
    for (int32_t x = 0; x < w / 2; ++x) {
      EXPECT_EQ(*dst.U(2 * x, 2 * y), chroma[y * 24 + 2 * x]);
      EXPECT_EQ(*dst.V(2 * x, 2 * y), chroma[y * 24 + 2 * x + 1]);
    }
}

// The chroma every scaling member writes, worked out by hand from its sampling rule: each target
// chroma sample (cx, cy) holds the source chroma sample (cols[cx], rows[cy]) of the member that
// converted the sample's first pixel. The source's chroma samples are numbered so that a value
// names its sample: U = column + 16 * row, V = 255 - U. Bands the members decline (the
// generic kernel's) are left to the test above.
TEST(ConvertGroupYuv, ScalingMembersTakeTheChromaOfTheirRule) {
  struct Rule {
    const char* member;
    std::vector<int32_t> cols, rows;
  };
  struct Case {
    uint32_t src, dst;
    int32_t sw, sh, dw, dh, interp;
    bool shift, unlowered;
    std::vector<Rule> rules;
  };
  const std::vector<int32_t> even{0, 2, 4, 6, 8, 10, 12, 14}, odd{1, 3, 5, 7, 9, 11, 13, 15};
  const std::vector<int32_t> even4{0, 2, 4, 6}, odd4{1, 3, 5, 7}, all8{0, 1, 2, 3, 4, 5, 6, 7};
  const Case cases[] = {
      // Nearest 32 x 16 to 16 x 8: target pixel (x, y) reads source (2x, 2y). Block members take
      // the block's first pixel (source pixel (4cx, 4cy)), the one-pixel member (on the border
      // strips, or everywhere when no pass is aligned) its last (4cx + 2, 4cy + 2).
      {kNv21,
       k420,
       32,
       16,
       16,
       8,
       0,
       false,
       false,
       {{"CvtYuvNvToPlanarNearQuad", even, even4}, {"CvtYuvNvToPlanarNear", odd, odd4}}},
      {kNv21, k420, 32, 16, 16, 8, 0, true, false, {{"CvtYuvNvToPlanarNear", odd, odd4}}},
      {kNv12, kNv12, 32, 16, 16, 8, 0, false, true, {{"CvtYuvNvNearQuad", even, even4}}},
      {kNv21, kNv21, 32, 16, 16, 8, 0, false, true, {{"CvtYuvNvNearQuad", even, even4}}},
      // 4:2:2 has a chroma row per row: target row y reads source row 2y.
      {kNv16, kNv16, 32, 16, 16, 8, 0, false, false, {{"CvtYuvNv16NearQuad", even, even}}},
      // Packed, 16 to 8 columns: target pair k takes the chroma of source pair 2k.
      {kYuyv, kYuyv, 16, 8, 8, 8, 0, false, false, {{"CvtYuvYuyvNearPair", {0, 2, 4, 6}, all8}}},
      // Bilinear 8 x 8 to 12 x 12 (step 0xAAAA): the integer parts of the twelve positions along
      // either axis are 0 0 1 1 2 3 3 4 5 5 6 7 (the first below zero, the last at the interior end);
      // the nearer sample would give 3 at the fourth. Halved and taken at the block's first pixel:
      // 0 0 1 1 2 3; at its last: 0 0 1 2 2 3.
      {kNv21,
       kNv21,
       8,
       8,
       12,
       12,
       2,
       false,
       false,
       {{"CvtYuvNvSmoothWide", {0, 0, 1, 1, 2, 3}, {0, 0, 1, 1, 2, 3}},
        {"CvtYuvNvSmooth", {0, 0, 1, 2, 2, 3}, {0, 0, 1, 2, 2, 3}}}},
      {kNv12,
       kNv12,
       8,
       8,
       12,
       12,
       2,
       true,
       false,
       {{"CvtYuvNvSmooth", {0, 0, 1, 2, 2, 3}, {0, 0, 1, 2, 2, 3}}}},
      // Bilinear 8 x 8 to 11 x 11, one band: integer parts 0 0 1 2 2 3 4 4 5 6 7; the last chroma
      // column and row hold one pixel each (the tenth), whose own sample decides.
      {kNv12,
       kNv12,
       8,
       8,
       11,
       11,
       2,
       true,
       false,
       {{"CvtYuvNvSmooth", {0, 1, 1, 2, 3, 3}, {0, 1, 1, 2, 3, 3}}}},
  };
  for (const Case& k : cases) {
    Image src(k.src, k.sw, k.sh, k.shift);
    src.Fill(3);
    for (int32_t y = 0; y < k.sh; y += src.f.vf)
      for (int32_t x = 0; x < k.sw; x += src.f.hf) {
        const int32_t n = x / src.f.hf + 16 * (y / src.f.vf);
        *src.U(x, y) = static_cast<uint8_t>(n);
        *src.V(x, y) = static_cast<uint8_t>(255 - n);
      }
    Image dst(k.dst, k.dw, k.dh, k.shift);
    if (TwoPlaneCode(k.dst) && dst.pitch[0] != dst.pitch[1]) {
      // An odd width: luma rows padded to the chroma's pitch (the members read one pitch).
      const size_t size = static_cast<size_t>(dst.pitch[1]) * static_cast<size_t>(k.dh);
      dst.blocks[0].reset(new uint8_t[size]());
      dst.sizes[0] = size;
      dst.plane[0] = dst.blocks[0].get();
      dst.pitch[0] = dst.pitch[1];
    }
    Conv c(dst, src, Options(k.interp, 0));
    ASSERT_EQ(c.status, CodecOk);
    if (k.unlowered) c.plan(3).alignment = 3;
    BandLog log;
    ASSERT_EQ(c.Run(dst, src), CodecOk);
    std::set<std::string> seen;
    const int32_t hf = dst.f.hf, vf = dst.f.vf;
    for (const BandRecord& b : log.bands) {
      const char* name = CodecConvertGroupYuvChoice(c.plan(b.pass));
      if (!name) continue;
      const Rule* rule = nullptr;
      for (const Rule& r : k.rules)
        if (std::string(name) == r.member) rule = &r;
      ASSERT_TRUE(rule) << name << " for " << std::hex << k.dst << " <- " << k.src;
      seen.insert(rule->member);
      for (int32_t y = b.rect.top; y < b.rect.bottom; ++y)
        for (int32_t x = b.rect.left; x < b.rect.right; ++x) {
          if (x % hf || y % vf) continue;
          const size_t cx = static_cast<size_t>(x / hf), cy = static_cast<size_t>(y / vf);
          const int32_t n = rule->cols[cx] + 16 * rule->rows[cy];
          EXPECT_EQ(*dst.U(x, y), n) << rule->member << " chroma (" << cx << ", " << cy << ")";
          EXPECT_EQ(*dst.V(x, y), 255 - n) << rule->member << " chroma (" << cx << ", " << cy << ")";
        }
    }
    for (const Rule& r : k.rules) EXPECT_TRUE(seen.count(r.member)) << r.member << " was never chosen";
  }
}

TEST(ConvertRows, VectorFormsGiveThePlainBytes) {
  // Every row helper at every length up to a few vector steps (the vector loops and their plain
  // tails), on noise, with the vector forms and the plain forms.
  std::vector<uint8_t> src(4 * 200 + 64);
  uint32_t seed = 11;
  for (auto& v : src) v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  const auto run = [&](bool plain, int32_t n) {
    const bool old = codec_rows::UsePlain(plain);
    std::vector<uint8_t> out(2000, 0);
    uint8_t* o = out.data();
    codec_rows::Deinterleave(src.data(), o, o + 200, n);
    codec_rows::Interleave(src.data(), src.data() + 300, o + 400, n);
    codec_rows::SwapPairs(src.data(), o + 800, n);
    codec_rows::EvenBytes(src.data(), o + 1200, n);
    codec_rows::Reverse(src.data(), o + 1400, n);
    codec_rows::PackedChroma(src.data(), o + 1600, o + 1800, n);
    std::vector<uint8_t> three(3 * static_cast<size_t>(n));
    codec_rows::DropFourth(src.data(), three.data(), n);
    out.insert(out.end(), three.begin(), three.end());
    std::vector<uint8_t> pairs(2 * static_cast<size_t>(n));
    codec_rows::ReversePairs(src.data(), pairs.data(), n);
    out.insert(out.end(), pairs.begin(), pairs.end());
    // Gathers whose runs of 16 read one window (enlarging), span too far (reducing) or would read
    // past the end.
    std::vector<int32_t> index(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      index[static_cast<size_t>(i)] = i < 48 ? (i * 5) / 8 : (i < 80 ? 2 * i : 90 + i / 2);
    const codec_rows::BytePicker picker = codec_rows::MakeBytePicker(index.data(), n, 138);
    std::vector<uint8_t> picked(static_cast<size_t>(n));
    codec_rows::PickBytes(picker, src.data(), picked.data());
    out.insert(out.end(), picked.begin(), picked.end());
    codec_rows::UsePlain(old);
    return out;
  };
  for (int32_t n = 0; n <= 100; ++n) EXPECT_EQ(run(false, n), run(true, n)) << "length " << n;
  // The plain forms themselves, at one length.
  const std::vector<uint8_t> plain = run(true, 5);
  const uint8_t* s = src.data();
  EXPECT_EQ(plain[0], s[0]);
  EXPECT_EQ(plain[200 + 4], s[9]);
  EXPECT_EQ(plain[400 + 9], s[300 + 4]);
  EXPECT_EQ(plain[800 + 1], s[0]);
  EXPECT_EQ(plain[1200 + 4], s[8]);
  EXPECT_EQ(plain[1400], s[4]);
  EXPECT_EQ(plain[1600 + 2], s[9]);
  EXPECT_EQ(plain[1800 + 2], s[11]);
  EXPECT_EQ(plain[2000 + 5], s[6]);
  EXPECT_EQ(plain[2015], s[8]);
  EXPECT_EQ(plain[2015 + 3], s[7]);
  EXPECT_EQ(plain[2025 + 4], s[2]);
}
