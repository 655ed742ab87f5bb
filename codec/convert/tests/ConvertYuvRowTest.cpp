// The AVX2 row converter against the plain one: the same bytes for every colour table, both byte
// orders, full and halved chroma, every length around the 16-pixel step and every byte value.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "codec/convert/ConvertYuvRow.h"

namespace {

using codec_yuvrow::YuvRow;

TEST(ConvertYuvRow, Avx2GivesThePlainBytes) {
  const codec_yuvrow::YuvRowFn simd = codec_yuvrow::YuvRowAvx2();
  if (simd == nullptr) GTEST_SKIP() << "no AVX2 on this processor";
  // Luma and chroma cover all 256 values and their pairings (the two planes advance at different
  // rates), extremes included: the clamp is where a wrong lane would show.
  // The last 65536 pixels pair every luma value with every U and every V value (the vector form
  // splits each colour sum into 16-bit halves, whose carry depends on the pairing).
  constexpr size_t kEvery = 65536;
  std::vector<uint8_t> y(1024 + kEvery), u(y.size()), v(y.size()), y2(y.size());
  uint32_t s = 7;
  for (size_t i = 0; i < y.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    const size_t e = i - 1024;
    y[i] = uint8_t(i < 256 ? i : (i < 1024 ? s >> 24 : e & 255));
    u[i] = uint8_t(i < 256 ? 255 - i : (i < 1024 ? s >> 16 : e >> 8));
    v[i] = uint8_t(i < 256 ? (i * 7) & 255 : (i < 1024 ? s >> 8 : (e >> 8) ^ 0x5A));
    y2[i] = uint8_t(255 - y[i]);
  }
  // The same chroma as the interleaved pairs of a two-plane image, U first and V first.
  std::vector<uint8_t> uv(2 * y.size()), vu(uv.size());
  for (size_t i = 0; i < y.size(); ++i) {
    uv[2 * i] = vu[2 * i + 1] = u[i];
    uv[2 * i + 1] = vu[2 * i] = v[i];
  }
  for (uint32_t cs : {codec_tables::kBt601Limited, codec_tables::kBt601Full, codec_tables::kBt709Limited,
                      codec_tables::kBt709Full}) {
    alignas(4) uint8_t table[codec_tables::kYuvRgb24Bytes];
    codec_tables::BuildYuvToRgb24(table, cs);
    const auto t = codec_tables::MakeYuvRgbView(table, codec_tables::kYuvRgb24IndexU,
                                                codec_tables::kYuvRgb24IndexV, codec_tables::kYuvRgb24IndexY);
    for (int halved : {0, 1})
      for (bool rgb : {false, true})
        for (bool two : {false, true})
          for (int count : {1, 15, 16, 17, 31, 33, 500, 501, 512, -1}) {
            SCOPED_TRACE(testing::Message() << "space " << std::hex << cs << std::dec << " halved " << halved
                                            << " rgb " << rgb << " two rows " << two << " count " << count);
            for (int start : {0, 3}) {
              // -1: the pairings, each chroma sample its own (halved rows pair a luma value with
              // every other chroma sample only).
              const size_t at = count < 0 ? 1024 : size_t(start);
              const int n = count < 0 ? int(kEvery) : count;
              if (count < 0 && start) continue;
              std::vector<uint8_t> plain(size_t(n) * 3 + 8, 0xAA), fast(plain.size(), 0xAA);
              std::vector<uint8_t> plain2(plain), fast2(plain);
              YuvRow row{plain.data(),
                         y.data() + at,
                         u.data() + at,
                         v.data() + at,
                         n,
                         halved,
                         rgb,
                         two ? plain2.data() : nullptr,
                         two ? y2.data() + at : nullptr};
              codec_yuvrow::YuvRowPlain(row, t);
              row.dst = fast.data();
              if (two) row.dst2 = fast2.data();
              simd(row, t);
              ASSERT_EQ(plain, fast) << "start " << start;
              ASSERT_EQ(plain2, fast2) << "start " << start;
              if (!halved) {
                // Scaled rows' form: the chroma laid out once, then the row through it.
                std::vector<int16_t> lanes(5 * size_t(n) + 80);
                codec_yuvrow::ChromaLanesAvx2()(row.u, row.v, n, t, lanes.data());
                std::vector<uint8_t> laid(plain.size(), 0xAA);
                YuvRow one = row;
                one.dst = laid.data();
                one.dst2 = nullptr;
                one.y2 = nullptr;
                codec_yuvrow::LanesRowAvx2()(one, lanes.data(), t);
                ASSERT_EQ(plain, laid) << "chroma laid out, start " << start;
                continue;
              }
              for (int vFirst : {0, 1}) {
                const uint8_t* pairs = (vFirst ? vu : uv).data() + 2 * at;
                std::vector<uint8_t> pair(fast.size(), 0xAA), pair2(pair);
                YuvRow in{pair.data(),
                          row.y,
                          pairs + vFirst,
                          pairs + 1 - vFirst,
                          n,
                          1,
                          rgb,
                          two ? pair2.data() : nullptr,
                          row.y2,
                          2};
                simd(in, t);
                ASSERT_EQ(plain, pair) << "pairs, V first " << vFirst;
                ASSERT_EQ(plain2, pair2) << "pairs, V first " << vFirst;
                std::fill(pair.begin(), pair.end(), 0xAA);
                codec_yuvrow::YuvRowPlain(in, t);
                ASSERT_EQ(plain, pair) << "plain pairs, V first " << vFirst;
              }
            }
          }
  }
}

// Packed Y0 U Y1 V rows read in place give the planar converter's bytes on the row taken apart, in
// both forms; a colour table that is none of the four colour spaces' (one chroma entry changed)
// takes the gathers and still gives its own sums.
TEST(ConvertYuvRow, PackedRowsGiveThePlanarBytes) {
  std::vector<uint8_t> yuyv(2 * 600);
  uint32_t s = 11;
  for (size_t i = 0; i < yuyv.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    yuyv[i] = uint8_t(i < 512 ? (i * 131) >> 1 : s >> 24);
  }
  const codec_yuvrow::YuyvRowFn simd = codec_yuvrow::YuyvRowAvx2();
  for (uint32_t cs : {codec_tables::kBt601Limited, codec_tables::kBt601Full, codec_tables::kBt709Limited,
                      codec_tables::kBt709Full, 0u})
    for (bool rgb : {false, true})
      for (int count : {1, 2, 15, 16, 19, 35, 63, 64, 65, 66, 199, 600}) {
        SCOPED_TRACE(testing::Message()
                     << "space " << std::hex << cs << std::dec << " rgb " << rgb << " count " << count);
        alignas(4) uint8_t table[codec_tables::kYuvRgb24Bytes];
        codec_tables::BuildYuvToRgb24(table, cs == 0 ? codec_tables::kBt601Full : cs);
        if (cs == 0) reinterpret_cast<int32_t*>(table)[codec_tables::kYuvRgb24IndexU + 200] += 1 << 20;
        const auto t =
            codec_tables::MakeYuvRgbView(table, codec_tables::kYuvRgb24IndexU, codec_tables::kYuvRgb24IndexV,
                                         codec_tables::kYuvRgb24IndexY);
        std::vector<uint8_t> y(count), u((count + 1) / 2), v((count + 1) / 2);
        for (int i = 0; i < count; ++i) y[i] = yuyv[2 * i];
        for (int i = 0; i < (count + 1) / 2; ++i) u[i] = yuyv[4 * i + 1], v[i] = yuyv[4 * i + 3];
        std::vector<uint8_t> want(size_t(count) * 3 + 8, 0xAA), plain(want.size(), 0xAA),
            fast(want.size(), 0xAA);
        codec_yuvrow::YuvRowPlain({want.data(), y.data(), u.data(), v.data(), count, 1, rgb}, t);
        codec_yuvrow::YuyvRowPlain({plain.data(), yuyv.data(), count, rgb}, t);
        EXPECT_EQ(plain, want);
        if (simd == nullptr) continue;
        simd({fast.data(), yuyv.data(), count, rgb}, t);
        EXPECT_EQ(fast, want);
      }
}

TEST(ConvertYuvRow, PlainFormMatchesTheColourTableSums) {
  // Full-range BT.601 mid-grey and the primaries' corners, B, G, R order.
  alignas(4) uint8_t table[codec_tables::kYuvRgb24Bytes];
  codec_tables::BuildYuvToRgb24(table, codec_tables::kBt601Full);
  const auto t = codec_tables::MakeYuvRgbView(table, codec_tables::kYuvRgb24IndexU,
                                              codec_tables::kYuvRgb24IndexV, codec_tables::kYuvRgb24IndexY);
  const uint8_t y[4] = {128, 0, 255, 76}, u[4] = {128, 128, 128, 85}, v[4] = {128, 128, 128, 255};
  uint8_t out[12];
  codec_yuvrow::YuvRowPlain({out, y, u, v, 4, 0, false}, t);
  const uint8_t want[12] = {128, 128, 128, 0, 0, 0, 255, 255, 255, 0, 0, 255};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(out[i], want[i], 1) << i;
}

}  // namespace

namespace {

TEST(ConvertYuvRow, Bgr420And422Avx2GiveThePlainBytes) {
  const codec_yuvrow::Bgr420Fn simd = codec_yuvrow::Bgr420Avx2();
  const codec_yuvrow::Bgr422Fn simd422 = codec_yuvrow::Bgr422Avx2();
  if (simd == nullptr || simd422 == nullptr) GTEST_SKIP() << "no AVX2 on this processor";
  std::vector<uint8_t> s0(3 * 300), s1(3 * 300);
  uint32_t s = 3;
  for (size_t i = 0; i < s0.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    s0[i] = uint8_t(i < 256 ? i : s >> 24);
    s1[i] = uint8_t(i < 256 ? 255 - i : s >> 16);
  }
  for (uint32_t cs : {codec_tables::kBt601Limited, codec_tables::kBt601Full, codec_tables::kBt709Limited,
                      codec_tables::kBt709Full}) {
    alignas(4) uint8_t table[codec_tables::kRgbYuvBytes];
    codec_tables::BuildRgbToYuv(table, cs);
    const codec_tables::RgbYuvView t{reinterpret_cast<const int32_t*>(table)};
    for (int count : {4, 8, 12, 16, 20, 64, 100, 296}) {
      // The rows end exactly at the buffers' ends: nothing may be read past them.
      const uint8_t* a = s0.data() + s0.size() - size_t(count) * 3;
      const uint8_t* b = s1.data() + s1.size() - size_t(count) * 3;
      std::vector<uint8_t> plain(size_t(count) * 3, 0xAA), fast(plain.size(), 0xAA);
      auto rows = [&](std::vector<uint8_t>& out) {
        uint8_t* o = out.data();
        return codec_yuvrow::Bgr420Rows{a, b, o, o + count, o + 2 * count, o + 2 * count + count / 2, count};
      };
      codec_yuvrow::Bgr420Plain(rows(plain), t);
      simd(rows(fast), t);
      EXPECT_EQ(plain, fast) << "space " << std::hex << cs << std::dec << " count " << count;
      // One row of the same pixels into 4:2:2 (also on counts off the multiples of four).
      for (int n : {count, count - 2}) {
        const uint8_t* r = s0.data() + s0.size() - size_t(n) * 3;
        std::vector<uint8_t> plain422(size_t(n) * 2, 0xAA), fast422(plain422.size(), 0xAA);
        auto row = [&](std::vector<uint8_t>& out) {
          uint8_t* o = out.data();
          return codec_yuvrow::Bgr422Row{r, o, o + n, o + n + n / 2, n};
        };
        codec_yuvrow::Bgr422Plain(row(plain422), t);
        simd422(row(fast422), t);
        EXPECT_EQ(plain422, fast422) << "4:2:2 space " << std::hex << cs << std::dec << " count " << n;
      }
    }
  }
}

TEST(ConvertYuvRow, Bgr444Avx2GivesThePlainBytes) {
  const codec_yuvrow::Bgr444Fn simd = codec_yuvrow::Bgr444Avx2();
  if (simd == nullptr) GTEST_SKIP() << "no AVX2 on this processor";
  // Every byte value in every channel, then noise.
  std::vector<uint8_t> src(3 * 400);
  uint32_t s = 5;
  for (size_t i = 0; i < src.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    src[i] = uint8_t(i < 768 ? (i * 85) >> 2 : s >> 24);
  }
  for (uint32_t cs : {codec_tables::kBt601Limited, codec_tables::kBt601Full, codec_tables::kBt709Limited,
                      codec_tables::kBt709Full}) {
    alignas(4) uint8_t table[codec_tables::kRgbYuvBytes];
    codec_tables::BuildRgbToYuv(table, cs);
    const codec_tables::RgbYuvView t{reinterpret_cast<const int32_t*>(table)};
    for (int count : {1, 15, 16, 17, 18, 19, 33, 64, 101, 400}) {
      // The row ends exactly at the buffer's end: nothing may be read past it.
      const uint8_t* a = src.data() + src.size() - size_t(count) * 3;
      std::vector<uint8_t> plain(size_t(count) * 3, 0xAA), fast(plain.size(), 0xAA);
      auto row = [&](std::vector<uint8_t>& out) {
        uint8_t* o = out.data();
        return codec_yuvrow::Bgr444Row{a, o, o + count, o + 2 * count, count};
      };
      codec_yuvrow::Bgr444Plain(row(plain), t);
      simd(row(fast), t);
      EXPECT_EQ(plain, fast) << "space " << std::hex << cs << std::dec << " count " << count;
    }
  }
}

}  // namespace

namespace {

// RGB rows to Y0 U Y1 V: the plain form against hand sums of the tables (chroma from the second
// pixel of a pair), and the AVX2 form against the plain one for every colour space, all three byte
// orders that occur and every length around the 16-pixel step, the rows ending at their buffers.
TEST(ConvertYuvRow, RgbToYuyvRows) {
  alignas(4) uint8_t table[codec_tables::kRgbYuvBytes];
  codec_tables::BuildRgbToYuv(table, codec_tables::kBt601Full);
  const codec_tables::RgbYuvView full{reinterpret_cast<const int32_t*>(table)};
  {
    // B, G, R: black then white, pure red then pure blue.
    const uint8_t bgr[12] = {0, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0};
    uint8_t out[8];
    codec_yuvrow::RgbYuyvPlain({bgr, out, 4, {2, 1, 0}}, full);
    // Y = (19595 R + 38470 G + 7471 B) >> 16; U, V of the second pixel:
    // white: U = V = (128 << 16) >> 16 = 128; blue: U = (128 << 16) + 32768 * 255 >> 16 = 255,
    // V = ((128 << 16) - 5329 * 255) >> 16 = 107.
    const uint8_t want[8] = {0, 128, 255, 128, 76, 255, 29, 107};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], want[i]) << i;
  }
  const codec_yuvrow::RgbYuyvFn simd = codec_yuvrow::RgbYuyvAvx2();
  if (simd == nullptr) GTEST_SKIP() << "no AVX2 on this processor";
  std::vector<uint8_t> src(3 * 400);
  uint32_t s = 5;
  for (size_t i = 0; i < src.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    src[i] = uint8_t(i < 768 ? (i % 3 == 0 ? i / 3 : (i % 3 == 1 ? 255 - i / 3 : 0xFF * (i & 1))) : s >> 24);
  }
  for (uint32_t cs : {codec_tables::kBt601Limited, codec_tables::kBt601Full, codec_tables::kBt709Limited,
                      codec_tables::kBt709Full}) {
    codec_tables::BuildRgbToYuv(table, cs);
    const codec_tables::RgbYuvView t{reinterpret_cast<const int32_t*>(table)};
    for (const auto& at : {std::array<int32_t, 3>{2, 1, 0}, {0, 1, 2}, {1, 2, 0}})
      for (int count : {2, 16, 18, 20, 32, 34, 36, 64, 100, 398, 400}) {
        const uint8_t* row = src.data() + src.size() - size_t(count) * 3;
        std::vector<uint8_t> plain(size_t(count) * 2, 0xAA), fast(plain.size(), 0x55);
        codec_yuvrow::RgbYuyvPlain({row, plain.data(), count, {at[0], at[1], at[2]}}, t);
        simd({row, fast.data(), count, {at[0], at[1], at[2]}}, t);
        EXPECT_EQ(plain, fast) << "space " << std::hex << cs << std::dec << " count " << count << " R at "
                               << at[0];
      }
  }
}

}  // namespace

// 5-6-5 rows: the AVX2 forms (chroma samples read in place, or each pixel's terms laid out first)
// give the plain words for every colour space, both field orders, halved and full chroma, chroma pairs, two rows and every pairing of values; a
// chroma table that is none of the four spaces' takes the gathers, and lanes whose indexes leave
// the clamp areas' arithmetic part take the table one pixel at a time.
TEST(ConvertYuvRow, Rows565GiveTheTableWords) {
  constexpr size_t kEvery = 65536;
  std::vector<uint8_t> y(1024 + kEvery), u(y.size()), v(y.size()), y2(y.size());
  uint32_t s = 5;
  for (size_t i = 0; i < y.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    const size_t e = i - 1024;
    y[i] = uint8_t(i < 1024 ? s >> 24 : e & 255);
    u[i] = uint8_t(i < 1024 ? s >> 16 : e >> 8);
    v[i] = uint8_t(i < 1024 ? s >> 8 : (e >> 8) ^ 0xA5);
    y2[i] = uint8_t(255 - y[i]);
  }
  std::vector<uint8_t> uv(2 * y.size());
  for (size_t i = 0; i < y.size(); ++i) uv[2 * i] = v[i], uv[2 * i + 1] = u[i];  // V first
  const codec_yuvrow::Yuv565Fn simd = codec_yuvrow::Yuv565RowAvx2();
  // 1: one chroma entry off the colour space's line; 2: luma twice as steep (bright pixels leave
  // the arithmetic range).
  for (int odd : {0, 1, 2})
    for (uint32_t cs : {codec_tables::kBt601Limited, codec_tables::kBt601Full, codec_tables::kBt709Limited,
                        codec_tables::kBt709Full}) {
      alignas(4) uint8_t t16[codec_tables::kYuvRgb16Bytes];
      codec_tables::BuildYuvToRgb16(t16, cs, 5, 6, 5);
      int32_t* w16 = reinterpret_cast<int32_t*>(t16);
      if (odd == 1) w16[codec_tables::kYuvRgb16IndexU + 77] += 3 << 20;
      if (odd == 2)
        for (int i = 0; i < 256; ++i) w16[codec_tables::kYuvRgb16IndexY + i] *= 2;
      const auto v16 = codec_tables::MakeYuvRgbView(
          t16, codec_tables::kYuvRgb16IndexU, codec_tables::kYuvRgb16IndexV, codec_tables::kYuvRgb16IndexY);
      for (int halved : {0, 1})
        for (bool blueHigh : {false, true})
          for (int count : {15, 16, 17, 63, 64, 97, -1}) {
            SCOPED_TRACE(testing::Message()
                         << "space " << std::hex << cs << std::dec << " odd " << odd << " halved " << halved
                         << " blue high " << blueHigh << " count " << count);
            const size_t at = count < 0 ? 1024 : 3;
            const int n = count < 0 ? int(kEvery) : count;
            std::vector<uint8_t> plain(size_t(n) * 2, 0xAA), plain2(plain);
            codec_yuvrow::Yuv565Row row{};
            row.dst = plain.data();
            row.y = y.data() + at;
            row.u = u.data() + at;
            row.v = v.data() + at;
            row.count = n;
            row.halved = halved;
            row.shiftR = blueHigh ? 0 : 11;
            row.shiftB = blueHigh ? 11 : 0;
            row.dst2 = plain2.data();
            row.y2 = y2.data() + at;
            codec_yuvrow::Yuv565RowPlain(row, v16);
            if (simd == nullptr) continue;
            for (int pairs : {0, 1}) {
              if (pairs && !halved) continue;
              std::vector<uint8_t> fast(plain.size(), 0xAA), fast2(plain.size(), 0xAA);
              codec_yuvrow::Yuv565Row in = row;
              in.dst = fast.data();
              in.dst2 = fast2.data();
              if (pairs) {
                in.u = uv.data() + 2 * at + 1;
                in.v = uv.data() + 2 * at;
                in.chromaStep = 2;
              }
              simd(in, v16);
              ASSERT_EQ(plain, fast) << "pairs " << pairs;
              ASSERT_EQ(plain2, fast2) << "pairs " << pairs;
            }
            // The scaled rows' form: each pixel's terms laid out once, then the row through them.
            std::vector<int32_t> tu(size_t(n) + 16), tv(tu.size());
            for (int i = 0; i < n; ++i) {
              const int c = halved ? i >> 1 : i;
              tu[size_t(i)] = v16.tu[row.u[c]];
              tv[size_t(i)] = v16.tv[row.v[c]];
            }
            std::vector<int16_t> lanes(5 * size_t(n) + 80);
            codec_yuvrow::Terms565Avx2()(tu.data(), tv.data(), n, lanes.data());
            std::vector<uint8_t> words(plain.size(), 0xAA);
            codec_yuvrow::Words565Avx2()(
                {words.data(), row.y, tu.data(), tv.data(), lanes.data(), n, row.shiftR, row.shiftB}, v16);
            ASSERT_EQ(plain, words) << "terms laid out";
            // Two rows through the same terms in one call (luma rows and words one after the other),
            // by both forms.
            std::vector<uint8_t> lumaRows(row.y, row.y + n);
            lumaRows.insert(lumaRows.end(), row.y2, row.y2 + n);
            std::vector<uint8_t> both = plain;
            both.insert(both.end(), plain2.begin(), plain2.end());
            for (const codec_yuvrow::Words565Fn form :
                 {codec_yuvrow::Words565Avx2(), &codec_yuvrow::Words565Plain}) {
              std::vector<uint8_t> rows2(both.size(), 0xAA);
              codec_yuvrow::Words565Row two{rows2.data(), lumaRows.data(), tu.data(),
                                            tv.data(),    lanes.data(),    n,
                                            row.shiftR,   row.shiftB};
              two.rows = 2;
              two.yNext = n;
              two.dstNext = 2 * std::ptrdiff_t{n};
              form(two, v16);
              ASSERT_EQ(both, rows2) << "two rows, plain form " << (form == &codec_yuvrow::Words565Plain);
            }
          }
    }
}
