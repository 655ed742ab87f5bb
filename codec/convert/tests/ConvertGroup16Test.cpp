// The 16-bit kernel group against the generic kernel. Members give the generic kernel's pixels,
// except where they differ by design; there the test states the rule:
// - YUV block members: one chroma sample per 2 x 2 block of the un-rotated frame (the top-left
//   pixel's), and dither errors carried top-left, top-right, bottom-left, bottom-right as the
//   block's pixels lie in the target;
// - the 4-row members into Y0 U Y1 V: each pair's U from its left pixel;
// - the blue-high nearest member never dithers;
// - the dithered 24-bit copy carries each byte's truncation error (the generic kernel dithers YUV
//   sources only).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <string>

#include "codec/convert/ConvertRows.h"
#include "codec/convert/ConverterTables.h"
#include "codec/convert/tests/GroupTestSupport.h"

namespace {

using namespace group_test;

constexpr uint32_t k420 = 0x50000811, k440 = 0x50000801, k422 = 0x50000810, k444 = 0x50000800;
constexpr uint32_t kYuyv = 0x50000010, kNv21 = 0x70000002, kNv12 = 0x70000003;
constexpr uint32_t kR565 = 0x15000454, kB565 = 0x15001454, k555 = 0x15000444;
constexpr uint32_t kBgr24 = 0x16000777, kRgb24 = 0x16001777;

bool Is16(uint32_t c) {
  return (c >> 24) == 0x15;
}

bool YuvCode(uint32_t c) {
  return (c >> 28) == 5 || (c >> 28) == 7;
}

struct UnrotatedRect {
  int32_t left, top, right, bottom;
};

UnrotatedRect Unrotated(uint32_t o, int32_t W, int32_t H, const CodecRect& r) {
  auto a = Unrotate(o, W, H, r.left, r.top);
  auto z = Unrotate(o, W, H, r.right - 1, r.bottom - 1);
  return {std::min(a.first, z.first), std::min(a.second, z.second), std::max(a.first, z.first) + 1,
          std::max(a.second, z.second) + 1};
}

void Put16(uint8_t* p, uint32_t w) {
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
}

// A unit-step YUV block band: blocks from the band's corner, the top-left pixel's chroma, the
// pixels formed top-left, top-right, bottom-left, bottom-right with the carries running on.
void BlockBand(const CodecConvertPlan& plan, uint32_t o, const BandRecord& b, Image& src, Image* ref) {
  const auto t = codec_tables::MakeYuvRgbView(plan.table, plan.indexU, plan.indexV, plan.indexY);
  const UnrotatedRect u = Unrotated(o, ref->w, ref->h, b.rect);
  int32_t carry[3] = {0, 0, 0};
  if (plan.dither) {
    carry[0] = 3;
    carry[1] = 1;
    carry[2] = 3;
  }
  for (int32_t by = u.top; by < u.bottom; by += 2) {
    for (int32_t bx = u.left; bx < u.right; bx += 2) {
      const uint8_t cu = *src.U(bx, by), cv = *src.V(bx, by);
      // The block's pixels in the order they lie in the target (row, then column there).
      std::array<std::array<int32_t, 2>, 4> px{{{bx, by}, {bx + 1, by}, {bx, by + 1}, {bx + 1, by + 1}}};
      std::sort(px.begin(), px.end(), [&](const auto& a, const auto& c) {
        const auto ta = Rotate(o, ref->w, ref->h, a[0], a[1]), tc = Rotate(o, ref->w, ref->h, c[0], c[1]);
        return std::pair{ta.second, ta.first} < std::pair{tc.second, tc.first};
      });
      for (const auto& q : px) {
        if (q[0] >= u.right || q[1] >= u.bottom) continue;
        const uint8_t y = src.plane[0][q[1] * src.pitch[0] + q[0]];
        const int32_t raw[3] = {codec_tables::YuvRawR(t, y, cv), codec_tables::YuvRawG(t, y, cu, cv),
                                codec_tables::YuvRawB(t, y, cu)};
        const int shift[3] = {3, 2, 3};
        uint32_t word = 0;
        for (int c = 0; c < 3; ++c) {
          const int32_t s = raw[c] + carry[c];
          word |= static_cast<uint32_t>(t.clamp[s >> shift[c]]) << plan.dstShift[c];
          if (plan.dither) carry[c] = s & ((1 << shift[c]) - 1);
        }
        const auto d = Rotate(o, ref->w, ref->h, q[0], q[1]);
        Put16(ref->Pixel(d.first, d.second), word);
      }
    }
  }
}

// The dithered 24-bit copy of one band (no orientation, unit step): B, G, R bytes, carries 3, 1, 3.
void DitheredCopyBand(const BandRecord& b, Image& src, Image* ref) {
  uint32_t c[3] = {3, 1, 3};
  for (int32_t y = b.rect.top; y < b.rect.bottom; ++y) {
    for (int32_t x = b.rect.left; x < b.rect.right; ++x) {
      const uint8_t* s = src.Pixel(x, y);
      uint32_t m[3];
      for (int k = 0; k < 3; ++k) {
        const uint32_t sum = s[k] + c[k];
        m[k] = std::min(sum, 255u);
        c[k] = sum & (k == 1 ? 3u : 7u);
      }
      Put16(ref->Pixel(x, y), (m[2] & 0xF8) << 8 | (m[1] & 0xFC) << 3 | m[0] >> 3);
    }
  }
}

// The 4-row members into Y0 U Y1 V (no orientation, unit step): each pair's U from its left pixel,
// the rest as the generic kernel gives it.
void QuadPairBand(const CodecConvertPlan& plan, const BandRecord& b, Image& src, Image* ref) {
  const codec_tables::RgbYuvView t{reinterpret_cast<const int32_t*>(plan.table)};
  const bool blueHigh = plan.srcShift[2] == 11;
  for (int32_t y = b.rect.top; y < b.rect.bottom; ++y)
    for (int32_t x = b.rect.left; x + 1 < b.rect.right; x += 2) {
      const uint8_t* s = src.Pixel(x, y);
      const uint32_t w = s[0] | s[1] << 8;
      const uint8_t high = (w >> 8) & 0xF8, middle = (w >> 3) & 0xFC, low = (w & 0x1F) << 3;
      *ref->U(x, y) =
          blueHigh ? codec_tables::RgbToU(t, low, middle, high) : codec_tables::RgbToU(t, high, middle, low);
    }
}

struct Pair {
  uint32_t src, dst;
};

const Pair kPairs[] = {
    {k420, kR565},  {k440, kR565},   {k422, kR565},   {k444, kR565},   {k420, kB565},   {k444, kB565},
    {kNv21, kR565}, {kNv12, kR565},  {kNv21, kB565},  {kR565, kR565},  {kB565, kB565},  {kR565, kB565},
    {kR565, k420},  {kR565, k440},   {kR565, k422},   {kR565, k444},   {kB565, k420},   {kR565, kYuyv},
    {kB565, kYuyv}, {kBgr24, kR565}, {kRgb24, kB565}, {kRgb24, kR565}, {kBgr24, kB565}, {k555, k555},
    {k420, k555},   {kBgr24, k555},
};

const char* const kMembers[] = {
    "Cvt16YuvToB565Smooth",
    "Cvt16YuvToB565Near",
    "Cvt16YuvToB565CopyBlock",
    "Cvt16YuvToRgb16Copy",
    "Cvt16YuvToR565CopyBlock",
    "Cvt16YuvToR565CopyBlockDither",
    "Cvt16YuvToR565NearBlock",
    "Cvt16YuvToR565Near",
    "Cvt16YuvToR565SmoothDither",
    "Cvt16YuvToR565SmoothBlock",
    "Cvt16YuvToR565Smooth",
    "Cvt16NvToR565CopyBlock",
    "Cvt16NvToR565CopyBlockDither",
    "Cvt16NvToR565CopyWideRot",
    "Cvt16NvToR565CopyBlockRot",
    "Cvt16NvToR565CopyBlockRotDither",
    "Cvt16NvToR565Near",
    "Cvt16NvToR565NearBlock",
    "Cvt16NvToR565Copy",
    "Cvt16Rgb16SmoothPair",
    "Cvt16Rgb16NearPair",
    "Cvt16Rgb16Near",
    "Cvt16Rgb16CopyRot",
    "Cvt16Rgb16Copy",
    "Cvt16Rgb16Smooth",
    "Cvt16R565ToYuvCopyQuad",
    "Cvt16R565ToYuvCopyBlock",
    "Cvt16R565ToYuvCopy",
    "Cvt16R565ToYuvSmooth",
    "Cvt16B565ToYuyvCopyQuad",
    "Cvt16B565ToYuyvCopy",
    "Cvt16R565ToYuyvCopyQuad",
    "Cvt16R565ToYuyvCopy",
    "Cvt16Rgb24To565NearBlock",
    "Cvt16Rgb24To565SmoothPair",
    "Cvt16Rgb24To565NearBlockSwap",
    "Cvt16Rgb24To565Copy",
    "Cvt16Rgb24To565CopyDither",
    "Cvt16Rgb24To565Near",
    "Cvt16Rgb24To565NearOriented",
    "Cvt16Rgb24To565Smooth",
};

const std::set<std::string> kVectorFirst = {"Cvt16R565ToYuvCopyQuad", "Cvt16R565ToYuvCopyBlock"};

struct Size {
  int32_t sw, sh, dw, dh;
};

// `unlowered` keeps class 3 for the aligned pass where the plan builder would lower it.
void Check(const Pair& p, const Size& s, uint32_t o, int32_t interp, int32_t dither, bool shift,
           bool unlowered, std::set<std::string>* seen) {
  Image src(p.src, s.sw, s.sh, shift);
  src.Fill(static_cast<uint32_t>(s.dw * 31 + o * 3 + interp + dither));
  const int32_t W = (o & 1) ? s.dh : s.dw, H = (o & 1) ? s.dw : s.dh;
  Image got(p.dst, W, H, shift), ref(p.dst, W, H, shift);
  got.Fill(9);
  ref.CopyFrom(got);
  Conv c(got, src, Options(interp, o, dither));
  ASSERT_EQ(c.status, CodecOk);
  if (unlowered) c.plan(3).alignment = 3;
  const bool unit = c.plan(1).unitStep != 0;
  // Scaled block members sample chroma at the block's top-left position: with flat chroma the
  // generic kernel's pixels are expected (the chroma rule has its own test).
  if (!unit && YuvCode(p.src) &&
      (CodecConvertGroup16BlockChroma(c.plan(2)) || CodecConvertGroup16BlockChroma(c.plan(3)))) {
    for (int32_t y = 0; y < s.sh; ++y)
      for (int32_t x = 0; x < s.sw; ++x) {
        *src.U(x, y) = 90;
        *src.V(x, y) = 200;
      }
  }
  BandLog log;
  ASSERT_EQ(c.Run(got, src), CodecOk);
  const std::vector<BandRecord> bands = log.bands;
  ASSERT_EQ(c.RunGeneric(ref, src), CodecOk);
  for (const BandRecord& b : bands) {
    const CodecConvertPlan& plan = c.plan(b.pass);
    const char* name = CodecConvertGroup16Choice(plan);
    if (!name) continue;
    seen->insert(name);
    const std::string n = name;
    if (CodecConvertGroup16BlockChroma(plan) && unit) {
      BlockBand(plan, o, b, src, &ref);
    } else if (n == "Cvt16YuvToB565Near" && plan.dither) {
      Conv plainConv(got, src, Options(interp, o, 0));
      Image undithered(p.dst, W, H, shift);
      ASSERT_EQ(plainConv.RunGeneric(undithered, src, &b.rect), CodecOk);
      for (int32_t y = b.rect.top; y < b.rect.bottom; ++y)
        for (int32_t x = b.rect.left; x < b.rect.right; ++x)
          std::memcpy(ref.Pixel(x, y), undithered.Pixel(x, y), 2);
    } else if (n == "Cvt16Rgb24To565CopyDither") {
      DitheredCopyBand(b, src, &ref);
    } else if (n == "Cvt16R565ToYuyvCopyQuad" || n == "Cvt16B565ToYuyvCopyQuad") {
      QuadPairBand(plan, b, src, &ref);
    }
  }
  const std::vector<uint8_t> a = got.Bytes(), e = ref.Bytes();
  const size_t at = static_cast<size_t>(std::mismatch(a.begin(), a.end(), e.begin()).first - a.begin());
  ASSERT_EQ(at, a.size()) << "first differing byte " << at << ": " << std::hex << p.dst << " <- " << p.src
                          << std::dec << " " << s.sw << "x" << s.sh << " -> " << W << "x" << H << " o" << o
                          << " interp " << interp << " dither " << dither << " shift " << shift;
}

}  // namespace

TEST(ConvertGroup16, MembersGiveTheGenericPixelsOrTheirOwnRule) {
  const Size sizes[] = {
      {28, 20, 28, 20},  // unit step, class-3 interior
      {27, 19, 27, 19},  // unit step, odd planes
      {28, 20, 16, 12},  // reduced
      {32, 16, 32, 16},  // unit step, rows of whole 16s: turned pairs four pairs of rows at a time
      {20, 16, 32, 24},  // enlarged
      {20, 16, 31, 26},  // enlarged, odd
      {20, 16, 20, 24},  // one unit step
      {96, 24, 32, 8},   // reduced to a third: a row's samples farther apart than one 16-byte window
  };
  std::set<std::string> seen;
  for (const Pair& p : kPairs)
    for (const Size& s : sizes)
      for (uint32_t o = 0; o < 8; ++o)
        for (int32_t interp : {0, 2})
          for (int32_t dither : {0, 1})
            for (bool shift : {false, true})
              for (bool unlowered : {false, true}) {
                if (s.sw == s.dw && s.sh == s.dh && interp) continue;
                if (unlowered && p.src != kNv21 && p.src != kNv12) continue;
                // The creator clears dither except for 16-bit targets; 16-bit sources never dither.
                if (dither && (!Is16(p.dst) || Is16(p.src))) continue;
                Check(p, s, o, interp, dither, shift, unlowered, &seen);
                if (HasFatalFailure()) return;
              }
  EXPECT_EQ(CodecConvertGroup16Declines(), 0) << "bands a chosen member left to the generic kernel";
  for (const char* m : kMembers) {
    EXPECT_TRUE(seen.count(m)) << m << " was never chosen";
    // Whole unturned images go to the vector rows where the processor has them; those members'
    // own loops are checked below with the vector forms off.
    if (!kVectorFirst.count(m)) {
      EXPECT_GT(CodecConvertGroup16OwnLoopRuns(m), 0) << m << " never ran its own loop";
    }
  }
}

// The whole-row members without orientation, with and without the vector forms, on rows long
// enough for them (and odd tails).
TEST(ConvertGroup16, PlainAndVectorFormsAgree) {
  const Pair pairs[] = {{k420, kR565},  {k422, kB565},  {k444, kR565},  {kNv21, kR565},
                        {kNv12, kR565}, {kR565, k420},  {kR565, k422},  {kR565, k444},
                        {kR565, k440},  {kR565, kYuyv}, {kB565, kYuyv}, {kBgr24, kR565}};
  std::set<std::string> seen;
  for (bool plain : {false, true}) {
    const bool old = codec_rows::UsePlain(plain);
    for (const Pair& p : pairs)
      for (const Size& s : {Size{72, 10, 72, 10}, Size{67, 9, 67, 9}})
        for (bool shift : {false, true}) {
          Check(p, s, 0, 0, 0, shift, false, &seen);
          if (HasFatalFailure()) break;
        }
    codec_rows::UsePlain(old);
  }
  for (const std::string& m : kVectorFirst)
    EXPECT_GT(CodecConvertGroup16OwnLoopRuns(m.c_str()), 0) << m << " never ran its own loop";
  // Colours at the ends of the range through the vector form as well, upright and turned by 270
  // degrees; dithered, the vector form must carry the errors through the pixels it leaves to the
  // one-by-one form as the plain form does.
  for (const uint32_t turn : {0u, 5u})
    for (int32_t dither : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "orientation " << turn << " dither " << dither);
      std::vector<uint8_t> plainBytes;
      for (bool plain : {true, false}) {
        const bool old = codec_rows::UsePlain(plain);
        const int32_t tw = turn ? 8 : 32, th = turn ? 32 : 8;
        Image src(turn ? kNv21 : k420, 32, 8), got(kR565, tw, th);
        const int32_t step = turn ? 2 : 1;
        for (int32_t y = 0; y < 8; ++y)
          for (int32_t x = 0; x < 32; ++x)
            src.plane[0][y * 32 + x] = static_cast<uint8_t>(y & 1 ? 255 - x * 8 : x * 8);
        for (int32_t y = 0; y < 4; ++y)
          for (int32_t x = 0; x < 16; ++x) {
            src.plane[1][y * src.pitch[1] + x * step] = static_cast<uint8_t>(x * 17);
            src.plane[2][y * src.pitch[2] + x * step] = static_cast<uint8_t>(255 - std::abs(x - 4) * 17);
          }
        Image ref(kR565, tw, th);
        Conv c(got, src, Options(0, turn, dither));
        // A red term pushed past the clamp area's 5-bit part for the largest V: those pixels leave the
        // vector form's ranges and must still read the table's codes.
        for (uint32_t pass = 1; pass <= 3; ++pass) {
          CodecConvertPlan& plan = c.plan(pass);
          int32_t* tv = reinterpret_cast<int32_t*>(plan.table) + plan.indexV;
          tv[255] = static_cast<int32_t>(static_cast<uint32_t>(tv[255]) + (100u << 23));
        }
        ASSERT_EQ(c.Run(got, src), CodecOk);
        if (dither) {
          if (plain)
            plainBytes = got.Bytes();
          else
            EXPECT_EQ(got.Bytes(), plainBytes) << "dithered";
        } else {
          ASSERT_EQ(c.RunGeneric(ref, src), CodecOk);
          EXPECT_EQ(got.Bytes(), ref.Bytes()) << "plain " << plain;
        }
        codec_rows::UsePlain(old);
      }
    }
}

TEST(ConvertGroup16, Selection) {
  struct Case {
    uint32_t src, dst;
    int32_t sw, sh, dw, dh, interp;
    uint32_t o;
    int32_t dither;
    uint32_t pass;
    const char* member;
  } cases[] = {
      {k420, kB565, 16, 16, 16, 16, 0, 0, 1, 3, nullptr},  // blue-high, class 3, dither
      {k420, kB565, 16, 16, 16, 16, 0, 0, 1, 1, "Cvt16YuvToRgb16Copy"},
      {k420, kR565, 16, 16, 8, 8, 0, 0, 1, 1, nullptr},  // red-high nearest with dither
      {k420, kB565, 16, 16, 8, 8, 0, 0, 1, 1, "Cvt16YuvToB565Near"},
      {kNv21, kB565, 16, 16, 16, 16, 0, 0, 0, 3, nullptr},
      {kR565, kB565, 16, 16, 16, 16, 0, 0, 0, 1, nullptr},
      {kB565, kB565, 16, 16, 16, 16, 0, 0, 0, 1, nullptr},  // blue-high at unit step
      {kR565, kYuyv, 16, 16, 16, 16, 0, 2, 0, 3, nullptr},
      {kR565, kYuyv, 16, 16, 8, 8, 0, 0, 0, 3, nullptr},
      {kB565, k420, 16, 16, 16, 16, 0, 0, 0, 3, nullptr},
      {kNv21, kR565, 16, 16, 16, 8, 0, 0, 0, 3, nullptr},  // exactly one unit step
      {kNv12, kR565, 16, 16, 16, 8, 0, 0, 0, 2, "Cvt16NvToR565NearBlock"},
      {k555, k555, 16, 16, 8, 8, 0, 0, 0, 1, nullptr},  // 5-5-5 words go to the generic kernel
      {k420, k555, 16, 16, 16, 16, 0, 0, 0, 1, nullptr},
      {0x15000333, kR565, 16, 16, 8, 8, 0, 0, 0, 1, nullptr},  // 4-4-4
      {kBgr24, kR565, 16, 16, 16, 16, 0, 2, 0, 1, nullptr},    // unit copy with a mirror
      {kBgr24, kR565, 16, 16, 16, 16, 0, 0, 1, 1, "Cvt16Rgb24To565CopyDither"},
      {kBgr24, 0x17000777, 16, 16, 8, 8, 0, 0, 0, 1, nullptr},  // neither side 16-bit
  };
  for (const Case& k : cases) {
    Image src(k.src, k.sw, k.sh), dst(k.dst, k.dw, k.dh);
    Conv c(dst, src, Options(k.interp, k.o, k.dither));
    ASSERT_EQ(c.status, CodecOk);
    const char* got = CodecConvertGroup16Choice(c.plan(k.pass));
    if (!k.member)
      EXPECT_EQ(got, nullptr) << std::hex << k.dst << " <- " << k.src << " o" << k.o;
    else
      EXPECT_STREQ(got ? got : "(declined)", k.member) << std::hex << k.dst << " <- " << k.src << " o" << k.o;
  }
}

// Nearest 2x reduction of 4:4:4 through the red-high block member: with flat luma, the four
// pixels of each block are the generic kernel's top-left pixel of the block.
// Flat luma and chroma varying along both axes: each pixel of a scaled block member's bands is the
// generic kernel's pixel at its 2 x 2 block's top-left corner (blocks counted from the band's).
TEST(ConvertGroup16, ScaledBlocksTakeTheTopLeftChroma) {
  struct Case {
    int32_t interp;
    const char* member;
  };
  for (const Case& k : {Case{0, "Cvt16YuvToR565NearBlock"}, Case{2, "Cvt16YuvToR565SmoothBlock"}})
    for (bool plain : {false, true}) {
      const bool old = codec_rows::UsePlain(plain);
      Image src(k444, 48, 16), got(kR565, 24, 8), ref(kR565, 24, 8);
      for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 48; ++x) {
          src.plane[0][y * src.pitch[0] + x] = 120;
          *src.U(x, y) = static_cast<uint8_t>(40 + 4 * x);
          *src.V(x, y) = static_cast<uint8_t>(60 + 9 * y);
        }
      Conv c(got, src, Options(k.interp, 0));
      BandLog log;
      ASSERT_EQ(c.Run(got, src), CodecOk);
      const std::vector<BandRecord> bands = log.bands;
      ASSERT_EQ(c.RunGeneric(ref, src), CodecOk);
      EXPECT_NE(std::memcmp(ref.Pixel(4, 4), ref.Pixel(5, 5), 2), 0);  // the fixture's chroma varies
      int32_t checked = 0;
      for (const BandRecord& b : bands) {
        const char* name = CodecConvertGroup16Choice(c.plan(b.pass));
        if (!name || std::strcmp(name, k.member) != 0) continue;
        for (int32_t y = b.rect.top; y < b.rect.bottom; ++y)
          for (int32_t x = b.rect.left; x < b.rect.right; ++x, ++checked) {
            const int32_t bx = b.rect.left + ((x - b.rect.left) & ~1),
                          by = b.rect.top + ((y - b.rect.top) & ~1);
            EXPECT_EQ(std::memcmp(got.Pixel(x, y), ref.Pixel(bx, by), 2), 0)
                << k.member << " plain " << plain << " at " << x << "," << y;
          }
      }
      EXPECT_GT(checked, 0) << k.member << " converted no band";
      codec_rows::UsePlain(old);
    }
}

// 24-bit to 5-6-5 with dithering: each byte carries its truncation error; a sum above 255 is
// limited before the shift, the carry taken from the full sum.
TEST(ConvertGroup16, DitheredCopyCarries) {
  Image src(kBgr24, 4, 1), got(kR565, 4, 1);
  for (int32_t x = 0; x < 4; ++x) {
    uint8_t* p = src.Pixel(x, 0);
    p[0] = 0;
    p[1] = 130;
    p[2] = 255;
  }
  Conv c(got, src, Options(0, 0, 1));
  ASSERT_STREQ(CodecConvertGroup16Choice(c.plan(1)), "Cvt16Rgb24To565CopyDither");
  ASSERT_EQ(c.Run(got, src), CodecOk);
  const uint32_t greens[4] = {32, 33, 32, 33};  // sums 131, 133, 131, 133
  for (int32_t x = 0; x < 4; ++x) {
    const uint32_t w = got.Pixel(x, 0)[0] | got.Pixel(x, 0)[1] << 8;
    EXPECT_EQ(w >> 11, 31u) << x;
    EXPECT_EQ((w >> 5) & 63, greens[x]) << x;
  }
}

namespace {

// Red-high words into Y0 U Y1 V, pairs of pure red (0xF800: fields 248, 0, 0) then pure blue
// (0x001F: 0, 0, 248), BT.601 limited range: Y red = (16 << 16) + 16763 * 248 >> 16 = 79, Y blue =
// (16 << 16) + 6391 * 248 >> 16 = 40, U = (128 << 16) - 9676 * 248 >> 16 = 91 of red or
// (128 << 16) + 28672 * 248 >> 16 = 236 of blue, V of blue = (128 << 16) - 4663 * 248 >> 16 = 110.
// An 8 x 8 target: the class-3 pass converts [4, 8) x [4, 8) four rows a pair at a time, U from the
// left pixel; the border strips go pixel by pixel, U and V from the right one.
TEST(ConvertGroup16, PackedQuadsTakeULeftAndVRight) {
  for (uint32_t code : {kR565, kB565}) {
    Image src(code, 8, 8), dst(kYuyv, 8, 8);
    const uint16_t red = code == kR565 ? 0xF800 : 0x001F, blue = code == kR565 ? 0x001F : 0xF800;
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) Put16(src.Pixel(x, y), x % 2 == 0 ? red : blue);
    Conv c(dst, src, Options(0, 0));
    ASSERT_EQ(c.status, CodecOk);
    ASSERT_EQ(c.Run(dst, src), CodecOk);
    EXPECT_STREQ(CodecConvertGroup16Choice(c.plan(3)),
                 code == kR565 ? "Cvt16R565ToYuyvCopyQuad" : "Cvt16B565ToYuyvCopyQuad");
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; x += 2) {
        const uint8_t* pair = dst.plane[0] + static_cast<ptrdiff_t>(y) * dst.pitch[0] + 2 * x;
        const bool quad = x >= 4 && y >= 4;
        EXPECT_EQ(pair[0], 79) << x << "," << y;
        EXPECT_EQ(pair[1], quad ? 91 : 236) << x << "," << y;
        EXPECT_EQ(pair[2], 40) << x << "," << y;
        EXPECT_EQ(pair[3], 110) << x << "," << y;
      }
  }
}

}  // namespace

namespace {

// 5-6-5 members that move whole words, every source word distinct (0x100 y + x + 1), so that a
// word or half word put in the wrong place shows:
// - a turn by 90 degrees (transpose, mirror x) at unit step of 8 x 8: target (tx, ty) holds source
//   (ty, 7 - tx) (mirror x, then transpose); the class-3 pass writes two source rows a word;
// - nearest halving of 16 x 16: target (tx, ty) reads source (2 tx, 2 ty); the class-3 pass stores
//   two target pixels a word, each column from its own position.
TEST(ConvertGroup16, WordMembersPlaceEachSourceWord) {
  struct Case {
    uint32_t code;
    int32_t sw, dw;
    uint32_t orientation;
    const char* member;
    int32_t (*sx)(int32_t tx, int32_t ty);
    int32_t (*sy)(int32_t tx, int32_t ty);
  } cases[] = {
      {kR565, 8, 8, 3, "Cvt16Rgb16CopyRot", [](int32_t, int32_t ty) { return ty; },
       [](int32_t tx, int32_t) { return 7 - tx; }},
      {kB565, 16, 8, 0, "Cvt16Rgb16NearPair", [](int32_t tx, int32_t) { return 2 * tx; },
       [](int32_t, int32_t ty) { return 2 * ty; }},
  };
  for (const Case& k : cases) {
    Image src(k.code, k.sw, k.sw), dst(k.code, k.dw, k.dw);
    for (int32_t y = 0; y < k.sw; ++y)
      for (int32_t x = 0; x < k.sw; ++x) Put16(src.Pixel(x, y), 0x100u * static_cast<uint32_t>(y) + x + 1);
    Conv c(dst, src, Options(0, k.orientation));
    ASSERT_EQ(c.status, CodecOk);
    ASSERT_EQ(c.Run(dst, src), CodecOk);
    EXPECT_STREQ(CodecConvertGroup16Choice(c.plan(3)), k.member);
    for (int32_t ty = 0; ty < k.dw; ++ty)
      for (int32_t tx = 0; tx < k.dw; ++tx) {
        const uint8_t* d = dst.Pixel(tx, ty);
        EXPECT_EQ(static_cast<uint32_t>(d[0] | d[1] << 8),
                  0x100u * static_cast<uint32_t>(k.sy(tx, ty)) + static_cast<uint32_t>(k.sx(tx, ty)) + 1)
            << k.member << " at " << tx << "," << ty;
      }
  }
}

// Dithered blocks carry their errors through the four pixels in the order they lie in the target.
// A flat picture whose blue sum ends in 4 (b & 7 == 4) gives codes alternating b >> 3 and b >> 3 + 1
// from carry 3 on: in every orientation the block's left target column gets the first and the right
// one the second. 6 x 6 two-plane 4:2:0 in class 2: unturned, flipped and turned by 270 degrees.
TEST(ConvertGroup16, DitheredBlocksCarryInTargetOrder) {
  for (uint32_t o : {0u, 4u, 5u}) {
    Image src(kNv21, 6, 6), dst(kR565, 6, 6);
    Conv c(dst, src, Options(0, o, 1));
    ASSERT_EQ(c.status, CodecOk);
    const CodecConvertPlan& plan = c.plan(2);
    const auto t = codec_tables::MakeYuvRgbView(plan.table, plan.indexU, plan.indexV, plan.indexY);
    // A luma and U whose blue sum ends in 4, and neutral V.
    uint8_t luma = 0, u = 128;
    for (int32_t k = 0; k < 256 && luma == 0; ++k)
      if ((codec_tables::YuvRawB(t, static_cast<uint8_t>(k), u) & 7) == 4 && k > 40 && k < 200)
        luma = static_cast<uint8_t>(k);
    ASSERT_NE(luma, 0);
    const int32_t raw = codec_tables::YuvRawB(t, luma, u);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        src.plane[0][y * src.pitch[0] + x] = luma;
        *src.U(x, y) = u;
        *src.V(x, y) = 128;
      }
    ASSERT_EQ(c.Run(dst, src), CodecOk);
    EXPECT_STREQ(CodecConvertGroup16Choice(plan),
                 o == 5 ? "Cvt16NvToR565CopyBlockRotDither" : "Cvt16NvToR565CopyBlockDither");
    for (int32_t ty = 0; ty < 6; ++ty)
      for (int32_t tx = 0; tx < 6; ++tx) {
        const uint8_t* d = dst.Pixel(tx, ty);
        const uint32_t blue = static_cast<uint32_t>(d[0] | d[1] << 8) & 0x1F;
        EXPECT_EQ(blue, t.clamp[(raw >> 3) + (tx & 1)]) << "o " << o << " at " << tx << "," << ty;
      }
  }
}

}  // namespace

namespace {

// Cases worked out by hand from each member's own sampling, packing and chroma rule. A source
// pixel is given as a 5-6-5 word, as 24-bit bytes b0 | b1 << 8 | b2 << 16, or for YUV sources as
// y | u << 8 | v << 16 (u and v the same for every pixel of a chroma cell). What a target pixel
// should hold: a 5-6-5 word from RGB sources; y | u << 8 | v << 16 from YUV sources, formed by
// the plan's table without dithering; for YUV targets the red, green and blue (8-bit scale) of
// its luma in the low 24 bits and of its chroma sample above them, converted by the plan's table.
// Only the bands of the named member are compared, and there must be at least one.
struct RuleCase {
  const char* member;
  uint32_t src, dst;
  int32_t sw, sh, dw, dh;
  int32_t interp;
  uint32_t o;
  int32_t dither;
  bool shift;
  uint32_t (*pixel)(int32_t x, int32_t y);
  uint64_t (*want)(int32_t tx, int32_t ty);
};

constexpr uint32_t kRed565 = 0xF800, kBlue565 = 0x001F;
constexpr uint64_t kRed = 248, kBlue = 248u << 16;

uint64_t Rgb(uint64_t luma, uint64_t chroma) {
  return luma | chroma << 24;
}

// A 5-6-5 word of the 8-bit values r, g, b (low bits dropped), red-high.
uint32_t Word(uint32_t high, uint32_t middle, uint32_t low) {
  return (high >> 3) << 11 | (middle >> 2) << 5 | low >> 3;
}

void FillRule(Image& src, uint32_t (*pixel)(int32_t, int32_t)) {
  for (int32_t y = 0; y < src.h; ++y)
    for (int32_t x = 0; x < src.w; ++x) {
      const uint32_t v = pixel(x, y);
      if (YuvCode(src.f.code)) {
        src.plane[0][y * src.pitch[0] + x] = static_cast<uint8_t>(v);
        *src.U(x, y) = static_cast<uint8_t>(v >> 8);
        *src.V(x, y) = static_cast<uint8_t>(v >> 16);
      } else {
        uint8_t* p = src.Pixel(x, y);
        for (int k = 0; k < src.f.bpp; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
      }
    }
}

void CheckRule(const RuleCase& k) {
  Image src(k.src, k.sw, k.sh, k.shift), got(k.dst, k.dw, k.dh, k.shift);
  FillRule(src, k.pixel);
  Conv c(got, src, Options(k.interp, k.o, k.dither));
  ASSERT_EQ(c.status, CodecOk) << k.member;
  BandLog log;
  ASSERT_EQ(c.Run(got, src), CodecOk) << k.member;
  int bands = 0;
  for (const BandRecord& b : log.bands) {
    const CodecConvertPlan& plan = c.plan(b.pass);
    const char* name = CodecConvertGroup16Choice(plan);
    if (!name || std::string(name) != k.member) continue;
    ++bands;
    const auto yt = codec_tables::MakeYuvRgbView(plan.table, plan.indexU, plan.indexV, plan.indexY);
    const codec_tables::RgbYuvView rt{reinterpret_cast<const int32_t*>(plan.table)};
    for (int32_t ty = b.rect.top; ty < b.rect.bottom; ++ty)
      for (int32_t tx = b.rect.left; tx < b.rect.right; ++tx) {
        const uint64_t w = k.want(tx, ty);
        if (Is16(k.dst)) {
          uint32_t expect = static_cast<uint32_t>(w);
          if (YuvCode(k.src)) {
            const uint8_t y = static_cast<uint8_t>(w), u = static_cast<uint8_t>(w >> 8),
                          v = static_cast<uint8_t>(w >> 16);
            const uint32_t r = yt.clamp[codec_tables::YuvRawR(yt, y, v) >> 3];
            const uint32_t g = yt.clamp[codec_tables::YuvRawG(yt, y, u, v) >> 2];
            const uint32_t bl = yt.clamp[codec_tables::YuvRawB(yt, y, u) >> 3];
            expect = plan.dstShift[0] == 11 ? (r << 11 | g << 5 | bl) : (bl << 11 | g << 5 | r);
          }
          const uint8_t* d = got.Pixel(tx, ty);
          ASSERT_EQ(static_cast<uint32_t>(d[0] | d[1] << 8), expect) << k.member << " at " << tx << "," << ty;
        } else {
          auto ch = [&](uint64_t v, int i) { return static_cast<uint8_t>(v >> (8 * i)); };
          const uint64_t l = w & 0xFFFFFF, cw = w >> 24;
          const uint8_t* yp = got.f.kind == Kind::Yuyv
                                  ? got.plane[0] + static_cast<ptrdiff_t>(ty) * got.pitch[0] + 2 * tx
                                  : got.plane[0] + static_cast<ptrdiff_t>(ty) * got.pitch[0] + tx;
          ASSERT_EQ(*yp, codec_tables::RgbToY(rt, ch(l, 0), ch(l, 1), ch(l, 2)))
              << k.member << " Y at " << tx << "," << ty;
          ASSERT_EQ(*got.U(tx, ty), codec_tables::RgbToU(rt, ch(cw, 0), ch(cw, 1), ch(cw, 2)))
              << k.member << " U at " << tx << "," << ty;
          ASSERT_EQ(*got.V(tx, ty), codec_tables::RgbToV(rt, ch(cw, 0), ch(cw, 1), ch(cw, 2)))
              << k.member << " V at " << tx << "," << ty;
        }
      }
  }
  EXPECT_GT(bands, 0) << k.member << " took no band";
}

// Fixtures: a ramp of distinct 24-bit pixels, YUV whose chroma cells differ.
uint32_t Ramp24(int32_t x, int32_t y) {
  return static_cast<uint32_t>((8 * x) & 0xFF) | static_cast<uint32_t>((4 * y + 2) & 0xFF) << 8 |
         static_cast<uint32_t>((8 * (x + y) + 5) & 0xFF) << 16;
}
uint32_t Direct24(int32_t x, int32_t y) {
  const uint32_t v = Ramp24(x, y);
  return Word(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
}
uint32_t Swapped24(int32_t x, int32_t y) {
  const uint32_t v = Ramp24(x, y);
  return Word(v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF);
}
// 4:2:0 (and two-plane) cells of 2 x 2: U and V change from cell to cell, luma from pixel to pixel.
uint32_t Yuv420(int32_t x, int32_t y) {
  return static_cast<uint32_t>(30 + 7 * x + 13 * y) | static_cast<uint32_t>(60 + 23 * (x >> 1)) << 8 |
         static_cast<uint32_t>(80 + 29 * (y >> 1)) << 16;
}
// 4:4:4 with flat luma: the chroma of every pixel its own.
uint32_t Yuv444(int32_t x, int32_t y) {
  return 120u | static_cast<uint32_t>(40 + 11 * x) << 8 | static_cast<uint32_t>(60 + 9 * y) << 16;
}
// A luma ramp 0, 200 across two columns, neutral chroma.
uint32_t LumaStep(int32_t x, int32_t) {
  return (x ? 200u : 0u) | 128u << 8 | 128u << 16;
}
// Bilinear doubling of two columns a, b (the first and last target column clamped): a,
// a + (b - a) / 4, a + 3 (b - a) / 4, b, by the integer parts of the rule.
uint32_t Doubled(int32_t tx, uint32_t a, uint32_t b) {
  const int32_t ia = static_cast<int32_t>(a), ib = static_cast<int32_t>(b);
  const int32_t w[4] = {0, 0x4000, 0xC000, 0x10000};
  return static_cast<uint32_t>(((ia << 16) + w[tx] * (ib - ia)) >> 16);
}

TEST(ConvertGroup16, MembersFollowTheirOwnRule) {
  const RuleCase cases[] = {
      // 5-6-5 to 5-6-5. Bilinear doubling of 0xF800, 0x0000: high fields 248, 186, 62, 0.
      {"Cvt16Rgb16Smooth", kR565, kR565, 2, 1, 4, 1, 2, 0, 0, false,
       [](int32_t x, int32_t) { return x ? 0u : kRed565; },
       [](int32_t tx, int32_t) -> uint64_t {
         return std::array<uint32_t, 4>{0xF800, 0xB800, 0x3800, 0}[tx];
       }},
      {"Cvt16Rgb16SmoothPair", kR565, kR565, 2, 1, 4, 2, 2, 0, 0, true,
       [](int32_t x, int32_t) { return x ? 0u : kRed565; },
       [](int32_t tx, int32_t) -> uint64_t {
         return std::array<uint32_t, 4>{0xF800, 0xB800, 0x3800, 0}[tx];
       }},
      // Nearest halving in x: the columns at positions 0 and 2.
      {"Cvt16Rgb16Near", kR565, kR565, 4, 1, 2, 1, 0, 0, 0, false,
       [](int32_t x, int32_t) { return static_cast<uint32_t>(x + 1); },
       [](int32_t tx, int32_t) -> uint64_t { return static_cast<uint64_t>(2 * tx + 1); }},
      // The same flipped (mirror y): target row 0 is source row 1.
      {"Cvt16Rgb16Near", kB565, kB565, 4, 2, 2, 2, 0, 4, 0, false,
       [](int32_t x, int32_t y) { return static_cast<uint32_t>(4 * y + x + 1); },
       [](int32_t tx, int32_t ty) -> uint64_t { return static_cast<uint64_t>(4 * (1 - ty) + 2 * tx + 1); }},
      // Mirrored copies, even and odd widths: the row reversed.
      {"Cvt16Rgb16Copy", kR565, kR565, 4, 1, 4, 1, 0, 2, 0, false,
       [](int32_t x, int32_t) { return static_cast<uint32_t>(x + 1); },
       [](int32_t tx, int32_t) -> uint64_t { return static_cast<uint64_t>(4 - tx); }},
      {"Cvt16Rgb16Copy", kR565, kR565, 3, 1, 3, 1, 0, 2, 0, false,
       [](int32_t x, int32_t) { return static_cast<uint32_t>(x + 1); },
       [](int32_t tx, int32_t) -> uint64_t { return static_cast<uint64_t>(3 - tx); }},
      // 24-bit to 5-6-5: B 0x10, G 0x84, R 0xF8 -> 31 << 11 | 33 << 5 | 2 = 0xFC22; B 0xFF, G 3,
      // R 7 -> 0x001F.
      {"Cvt16Rgb24To565Copy", kBgr24, kR565, 2, 1, 2, 1, 0, 0, 0, false,
       [](int32_t x, int32_t) { return x ? 0x0703FFu : 0xF88410u; },
       [](int32_t tx, int32_t) -> uint64_t { return tx ? 0x001F : 0xFC22; }},
      {"Cvt16Rgb24To565Near", kBgr24, kR565, 4, 1, 2, 1, 0, 0, 0, false,
       [](int32_t x, int32_t) {
         return std::array<uint32_t, 4>{0xF88410, 0, 0x0703FF, 0}[x];
       },
       [](int32_t tx, int32_t) -> uint64_t { return tx ? 0x001F : 0xFC22; }},
      {"Cvt16Rgb24To565NearOriented", kBgr24, kR565, 4, 1, 2, 1, 0, 2, 0, false,
       [](int32_t x, int32_t) {
         return std::array<uint32_t, 4>{0xF88410, 0, 0x0703FF, 0}[x];
       },
       [](int32_t tx, int32_t) -> uint64_t { return tx ? 0xFC22 : 0x001F; }},
      // Bilinear doubling of byte 2 (248, 0): the words of the 5-6-5 case above.
      {"Cvt16Rgb24To565Smooth", kBgr24, kR565, 2, 1, 4, 1, 2, 0, 0, false,
       [](int32_t x, int32_t) { return x ? 0u : 248u << 16; },
       [](int32_t tx, int32_t) -> uint64_t {
         return std::array<uint32_t, 4>{0xF800, 0xB800, 0x3800, 0}[tx];
       }},
      {"Cvt16Rgb24To565SmoothPair", kBgr24, kR565, 2, 1, 4, 2, 2, 0, 0, true,
       [](int32_t x, int32_t) { return x ? 0u : 248u << 16; },
       [](int32_t tx, int32_t) -> uint64_t {
         return std::array<uint32_t, 4>{0xF800, 0xB800, 0x3800, 0}[tx];
       }},
      {"Cvt16Rgb24To565SmoothPair", kRgb24, kB565, 2, 1, 4, 2, 2, 0, 0, true,
       [](int32_t x, int32_t) { return x ? 0u : 248u << 16; },
       [](int32_t tx, int32_t) -> uint64_t {
         return std::array<uint32_t, 4>{0xF800, 0xB800, 0x3800, 0}[tx];
       }},
      // Nearest halving in blocks: target (tx, ty) from source (2 tx, 2 ty), byte 2 into the high
      // field (direct) or byte 0 (swapped); mirrored in x, from source (2 (7 - tx), 2 ty).
      {"Cvt16Rgb24To565NearBlock", kRgb24, kB565, 16, 16, 8, 8, 0, 0, 0, false, Ramp24,
       [](int32_t tx, int32_t ty) -> uint64_t { return Direct24(2 * tx, 2 * ty); }},
      {"Cvt16Rgb24To565NearBlock", kBgr24, kR565, 16, 16, 8, 8, 0, 2, 0, false, Ramp24,
       [](int32_t tx, int32_t ty) -> uint64_t { return Direct24(2 * (7 - tx), 2 * ty); }},
      {"Cvt16Rgb24To565NearBlockSwap", kRgb24, kR565, 16, 16, 8, 8, 0, 0, 0, false, Ramp24,
       [](int32_t tx, int32_t ty) -> uint64_t { return Swapped24(2 * tx, 2 * ty); }},

      // 5-6-5 to packed Y0 U Y1 V, pixel by pixel: U and V of each pair from its right pixel.
      {"Cvt16R565ToYuyvCopy", kR565, kYuyv, 4, 1, 4, 1, 0, 0, 0, false,
       [](int32_t x, int32_t) { return x % 2 ? kBlue565 : kRed565; },
       [](int32_t tx, int32_t) { return Rgb(tx % 2 ? kBlue : kRed, kBlue); }},
      {"Cvt16B565ToYuyvCopy", kB565, kYuyv, 4, 1, 4, 1, 0, 0, 0, false,
       [](int32_t x, int32_t) { return x % 2 ? kRed565 : kBlue565; },
       [](int32_t tx, int32_t) { return Rgb(tx % 2 ? kBlue : kRed, kBlue); }},
      // 5-6-5 to 4:2:0, 2 x 2 blocks (class 2) and 4 x 4 blocks (class 3): each cell's U and V
      // from its bottom-right pixel.
      {"Cvt16R565ToYuvCopyBlock", kR565, k420, 4, 2, 4, 2, 0, 0, 0, true,
       [](int32_t x, int32_t y) { return (x + y) % 3 ? kBlue565 : kRed565; },
       [](int32_t tx, int32_t ty) {
         return Rgb((tx + ty) % 3 ? kBlue : kRed, ((tx | 1) + 1) % 3 ? kBlue : kRed);
       }},
      {"Cvt16R565ToYuvCopyQuad", kR565, k420, 8, 8, 8, 8, 0, 0, 0, false,
       [](int32_t x, int32_t y) { return (x + y) % 3 ? kBlue565 : kRed565; },
       [](int32_t tx, int32_t ty) {
         return Rgb((tx + ty) % 3 ? kBlue : kRed, ((tx | 1) + (ty | 1)) % 3 ? kBlue : kRed);
       }},
      // Mirrored in x: the cell keeps the last pixel in the un-rotated scan, source (1, 1).
      {"Cvt16R565ToYuvCopy", kR565, k420, 2, 2, 2, 2, 0, 2, 0, false,
       [](int32_t x, int32_t y) { return x && y ? kBlue565 : kRed565; },
       [](int32_t tx, int32_t ty) { return Rgb(tx == 0 && ty == 1 ? kBlue : kRed, kBlue); }},
      // Bilinear doubling of red 248, 0 into 4:4:4.
      {"Cvt16R565ToYuvSmooth", kR565, k444, 2, 1, 4, 1, 2, 0, 0, false,
       [](int32_t x, int32_t) { return x ? 0u : kRed565; },
       [](int32_t tx, int32_t) {
         const uint64_t r = Doubled(tx, 248, 0);
         return Rgb(r, r);
       }},

      // YUV to 5-6-5. Bilinear doubling of luma 0, 200: 0, 50, 150, 200.
      {"Cvt16YuvToB565Smooth", k444, kB565, 2, 1, 4, 1, 2, 0, 0, false, LumaStep,
       [](int32_t tx, int32_t) -> uint64_t { return Doubled(tx, 0, 200) | 128u << 8 | 128u << 16; }},
      {"Cvt16YuvToR565Smooth", k444, kR565, 2, 1, 4, 1, 2, 0, 0, false, LumaStep,
       [](int32_t tx, int32_t) -> uint64_t { return Doubled(tx, 0, 200) | 128u << 8 | 128u << 16; }},
      {"Cvt16YuvToR565SmoothBlock", k444, kR565, 2, 1, 4, 2, 2, 0, 0, true, LumaStep,
       [](int32_t tx, int32_t) -> uint64_t { return Doubled(tx, 0, 200) | 128u << 8 | 128u << 16; }},
      // Nearest halving: luma, U and V of source (2 tx, 2 ty); blue-high never dithered.
      {"Cvt16YuvToR565Near", k444, kR565, 8, 8, 4, 4, 0, 0, 0, false, Yuv444,
       [](int32_t tx, int32_t ty) -> uint64_t { return Yuv444(2 * tx, 2 * ty); }},
      {"Cvt16YuvToB565Near", k420, kB565, 8, 8, 4, 4, 0, 0, 1, false, Yuv420,
       [](int32_t tx, int32_t ty) -> uint64_t { return Yuv420(2 * tx, 2 * ty); }},
      {"Cvt16NvToR565Near", kNv21, kR565, 8, 8, 4, 4, 0, 0, 0, false, Yuv420,
       [](int32_t tx, int32_t ty) -> uint64_t { return Yuv420(2 * tx, 2 * ty); }},
      // Nearest halving in blocks: each pixel's own luma, the chroma at the block's top-left pixel.
      {"Cvt16YuvToR565NearBlock", k444, kR565, 16, 16, 8, 8, 0, 0, 0, false, Yuv444,
       [](int32_t tx, int32_t ty) -> uint64_t {
         return (Yuv444(2 * tx, 2 * ty) & 0xFF) | (Yuv444(2 * (tx & ~1), 2 * (ty & ~1)) & 0xFFFF00);
       }},
      {"Cvt16NvToR565NearBlock", kNv12, kR565, 8, 8, 4, 4, 0, 0, 0, true, Yuv420,
       [](int32_t tx, int32_t ty) -> uint64_t {
         return (Yuv420(2 * tx, 2 * ty) & 0xFF) | (Yuv420(2 * (tx & ~1), 2 * (ty & ~1)) & 0xFFFF00);
       }},
      // Unit step: pixel for pixel; the blocks of 4:4:4 share the top-left pixel's chroma.
      {"Cvt16YuvToRgb16Copy", k420, kR565, 6, 6, 6, 6, 0, 3, 0, false, Yuv420,
       [](int32_t tx, int32_t ty) -> uint64_t { return Yuv420(ty, 5 - tx); }},
      {"Cvt16NvToR565Copy", kNv12, kR565, 5, 5, 5, 5, 0, 4, 0, false, Yuv420,
       [](int32_t tx, int32_t ty) -> uint64_t { return Yuv420(tx, 4 - ty); }},
      {"Cvt16NvToR565CopyBlock", kNv21, kR565, 6, 6, 6, 6, 0, 4, 0, true, Yuv420,
       [](int32_t tx, int32_t ty) -> uint64_t { return Yuv420(tx, 5 - ty); }},
      {"Cvt16YuvToR565CopyBlock", k444, kR565, 8, 8, 8, 8, 0, 0, 0, false, Yuv444,
       [](int32_t tx, int32_t ty) -> uint64_t { return Yuv444(tx & ~1, ty & ~1); }},
      {"Cvt16YuvToB565CopyBlock", k444, kB565, 8, 8, 8, 8, 0, 7, 0, false, Yuv444,
       [](int32_t tx, int32_t ty) -> uint64_t {
         // Target (tx, ty) is un-rotated (7 - ty, 7 - tx).
         return Yuv444((7 - ty) & ~1, (7 - tx) & ~1);
       }},
  };
  for (bool plain : {false, true}) {
    const bool old = codec_rows::UsePlain(plain);
    for (const RuleCase& k : cases) {
      CheckRule(k);
      if (HasFatalFailure()) break;
    }
    codec_rows::UsePlain(old);
    if (HasFatalFailure()) return;
  }
}

}  // namespace

namespace {

// Dithering members on a flat picture whose blue sum ends in 4 (b & 7 == 4): from carry 3 the blue
// codes alternate b >> 3, (b >> 3) + 1 in the order the member forms its pixels. One-pixel members
// form the un-rotated rows top to bottom, each left to right, carrying across row ends (a row of
// three starts the next row on the second code); block members form each 2 x 2 block top-left,
// top-right, bottom-left, bottom-right.
TEST(ConvertGroup16, DitheringMembersCarryInTheirOrder) {
  struct Case {
    const char* member;
    uint32_t src, dst;
    int32_t sw, sh, dw, dh, interp;
    bool shift;
    // 1 where the second code is expected, by the position in the band and its width
    int32_t (*second)(int32_t x, int32_t y, int32_t width);
    CodecRect run = {0, 0, 0, 0};  // all of the target when empty
  } cases[] = {
      // Columns 1 to 3 of two rows: bands of an odd width carry across the row end.
      {"Cvt16YuvToRgb16Copy",
       k420,
       kR565,
       6,
       2,
       6,
       2,
       0,
       false,
       [](int32_t x, int32_t y, int32_t w) { return (w * y + x) & 1; },
       {1, 0, 4, 2}},
      {"Cvt16YuvToR565SmoothDither", k420, kR565, 4, 2, 6, 1, 2, false,
       [](int32_t x, int32_t, int32_t) { return x & 1; }},
      {"Cvt16YuvToB565Smooth", k422, kB565, 4, 2, 6, 1, 2, false,
       [](int32_t x, int32_t, int32_t) { return x & 1; }},
      {"Cvt16YuvToR565CopyBlockDither", k420, kR565, 8, 8, 8, 8, 0, false,
       [](int32_t x, int32_t, int32_t) { return x & 1; }},
      {"Cvt16NvToR565CopyBlockDither", kNv21, kR565, 6, 6, 6, 6, 0, true,
       [](int32_t x, int32_t, int32_t) { return x & 1; }},
  };
  for (const Case& k : cases) {
    Image src(k.src, k.sw, k.sh, k.shift), dst(k.dst, k.dw, k.dh, k.shift);
    Conv c(dst, src, Options(k.interp, 0, 1));
    ASSERT_EQ(c.status, CodecOk);
    const CodecConvertPlan& plan = c.plan(1);
    const auto t = codec_tables::MakeYuvRgbView(plan.table, plan.indexU, plan.indexV, plan.indexY);
    uint8_t luma = 0;
    for (int32_t v = 41; v < 200 && luma == 0; ++v)
      if ((codec_tables::YuvRawB(t, static_cast<uint8_t>(v), 128) & 7) == 4) luma = static_cast<uint8_t>(v);
    ASSERT_NE(luma, 0);
    const int32_t raw = codec_tables::YuvRawB(t, luma, 128);
    for (int32_t y = 0; y < k.sh; ++y)
      for (int32_t x = 0; x < k.sw; ++x) {
        src.plane[0][y * src.pitch[0] + x] = luma;
        *src.U(x, y) = 128;
        *src.V(x, y) = 128;
      }
    BandLog log;
    ASSERT_EQ(c.Run(dst, src, k.run.right > k.run.left ? &k.run : nullptr), CodecOk);
    int bands = 0;
    for (const BandRecord& b : log.bands) {
      const char* name = CodecConvertGroup16Choice(c.plan(b.pass));
      if (!name || std::string(name) != k.member) continue;
      ++bands;
      for (int32_t ty = b.rect.top; ty < b.rect.bottom; ++ty)
        for (int32_t tx = b.rect.left; tx < b.rect.right; ++tx) {
          const uint8_t* d = dst.Pixel(tx, ty);
          const uint32_t w = static_cast<uint32_t>(d[0] | d[1] << 8);
          const uint32_t blue = k.dst == kB565 ? w >> 11 : w & 0x1F;
          EXPECT_EQ(
              blue,
              t.clamp[(raw >> 3) + k.second(tx - b.rect.left, ty - b.rect.top, b.rect.right - b.rect.left)])
              << k.member << " at " << tx << "," << ty;
        }
    }
    EXPECT_GT(bands, 0) << k.member << " took no band";
  }
}

}  // namespace
