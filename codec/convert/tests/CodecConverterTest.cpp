#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "codec/convert/CodecConverter.h"
#include "codec/convert/ConvertPlan.h"
#include "codec/convert/ConvertRows.h"

namespace {

// A test image with its own storage; `shift` offsets plane 0 to break 4-byte alignment.
struct Img {
  uint32_t format = 0;
  int32_t w = 0, h = 0;
  std::vector<uint8_t> store;
  uint8_t* plane[3] = {nullptr, nullptr, nullptr};
  int32_t pitch[3] = {0, 0, 0};
  int32_t chromaW = 0, chromaH = 0;

  Img(uint32_t fmt, int32_t width, int32_t height, int shift = 0) : format(fmt), w(width), h(height) {
    int32_t bpp = 0, hf = 1, vf = 1;
    bool planar = false, nv = false;
    switch (fmt & ~0x3000u) {
      case 0x16000777:
      case 0x16000555:
      case 0x16001777:
        bpp = 3;
        break;
      case 0x17000777:
      case 0x37000777:
      case 0x17001777:
      case 0x37001777:
      case 0x37004777:
        bpp = 4;
        break;
      case 0x15000454:
      case 0x15000444:
      case 0x50000010:
      case 0x50000210:
      case 0x50000310:
      case 0x50000410:
      case 0x50000610:
      case 0x50000710:
        bpp = 2;
        break;
      case 0x64000000:
      case 0x44000000:
        bpp = 1;
        break;
      case 0x41000000:
        bpp = 0;
        break;
      case 0x50000811:
        planar = true;
        hf = vf = 2;
        break;
      case 0x50000810:
        planar = true;
        hf = 2;
        break;
      case 0x50000801:
        planar = true;
        vf = 2;
        break;
      case 0x50000800:
        planar = true;
        break;
      case 0x70000002:
      case 0x70000003:
        nv = true;
        hf = vf = 2;
        break;
      default:
        ADD_FAILURE() << std::hex << fmt;
        break;
    }
    if (fmt == 0x41000000)
      pitch[0] = (w + 7) / 8 + 3;
    else
      pitch[0] = (planar || nv ? w : w * bpp) + 5;  // deliberately not a multiple of 4 ...
    pitch[0] = (pitch[0] + 3) / 4 * 4;              // ... then rounded, so alignment follows `shift`
    chromaW = (w + hf - 1) / hf;
    chromaH = (h + vf - 1) / vf;
    size_t size = static_cast<size_t>(pitch[0]) * h + 8;
    if (planar) {
      pitch[1] = pitch[2] = (chromaW + 3) / 4 * 4;
      size += 2 * static_cast<size_t>(pitch[1]) * chromaH;
    }
    if (nv) {
      pitch[1] = pitch[2] = (chromaW * 2 + 3) / 4 * 4;
      size += static_cast<size_t>(pitch[1]) * chromaH;
    }
    store.assign(size + 16, 0);
    uint8_t* base = store.data() + ((16 - (reinterpret_cast<uintptr_t>(store.data()) & 15)) & 15) + shift;
    plane[0] = base;
    if (planar) {
      plane[1] = base + static_cast<size_t>(pitch[0]) * h;
      plane[2] = plane[1] + static_cast<size_t>(pitch[1]) * chromaH;
    }
    if (nv) {
      uint8_t* c = base + static_cast<size_t>(pitch[0]) * h;
      const bool vFirst = (fmt & ~0x3000u) == 0x70000002;
      plane[1] = vFirst ? c + 1 : c;
      plane[2] = vFirst ? c : c + 1;
    }
    if (!planar && !nv) {
      pitch[1] = pitch[2] = pitch[0];
    }
  }
  void Fill(uint32_t seed) {
    uint32_t s = seed * 2654435761u + 1;
    for (auto& b : store) {
      s = s * 1103515245u + 12345u;
      b = static_cast<uint8_t>(s >> 16);
    }
  }
  uint8_t* px(int32_t x, int32_t y, int32_t bpp) {
    return plane[0] + static_cast<ptrdiff_t>(y) * pitch[0] + x * bpp;
  }
};

CodecConvertOptions Options(int32_t interpolation = 0, uint32_t orientation = 0) {
  CodecConvertOptions o;
  std::memset(&o, 0, sizeof(o));
  o.interpolation = interpolation;
  o.orientation = orientation;
  o.passMode = 256;
  o.alpha = 255;
  return o;
}

struct Conv {
  CodecConverter* c = nullptr;
  CodecStatus status = CodecOk;
  Conv(const Img& dst, const Img& src, const CodecConvertOptions& o, const uint8_t* palette = nullptr) {
    CodecConvertImageDesc d{dst.format, dst.w, dst.h, 0, nullptr};
    CodecConvertImageDesc s{src.format, src.w, src.h, 0, palette};
    status = CodecConverterCreate(&d, &s, &o, &c);
  }
  ~Conv() { CodecConverterDestroy(c); }
  CodecStatus Run(Img& dst, const Img& src, const CodecRect* r = nullptr) {
    const uint8_t* sp[3] = {src.plane[0], src.plane[1], src.plane[2]};
    return CodecConverterRun(c, dst.plane, r, dst.pitch, sp, src.pitch);
  }
  const CodecConvertPlan& plan(int k) const { return *c->pass[k]->plan; }
};

// Target position -> un-rotated position: mirror y, mirror x, transpose.
void Unrotate(uint32_t o, int32_t W, int32_t H, int32_t tx, int32_t ty, int32_t* ux, int32_t* uy) {
  if (o & 4) ty = H - 1 - ty;
  if (o & 2) tx = W - 1 - tx;
  if (o & 1) std::swap(tx, ty);
  *ux = tx;
  *uy = ty;
}

}  // namespace

TEST(CodecConverter, Rotation90OfASmallImage) {
  // a b c        d a
  // d e f   ->   e b
  //              f c
  Img src(0x16000777, 3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) std::memset(src.px(x, y, 3), 'a' + y * 3 + x, 3);
  Img dst(0x16000777, 2, 3);
  Conv c(dst, src, Options(0, 3));
  ASSERT_EQ(c.status, CodecOk);
  ASSERT_EQ(c.Run(dst, src), CodecOk);
  const char want[3][2] = {{'d', 'a'}, {'e', 'b'}, {'f', 'c'}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(*dst.px(x, y, 3), want[y][x]) << x << "," << y;
}

TEST(CodecConverter, EveryOrientationMapsPixelsAsDefined) {
  // Sizes cover the aligned inner pass, the border strips and bands of 32 rows (70 rows).
  for (auto [w, h] : {std::pair{13, 9}, std::pair{8, 8}, std::pair{70, 5}, std::pair{5, 70}}) {
    for (uint32_t o = 0; o < 8; ++o) {
      for (bool generic : {false, true}) {
        Img src(0x16000777, w, h);
        src.Fill(o + 7u * w);
        const int32_t W = (o & 1) ? h : w, H = (o & 1) ? w : h;
        Img dst(0x16000777, W, H);
        Conv c(dst, src, Options(0, o));
        ASSERT_EQ(c.status, CodecOk);
        const bool old = CodecConvertSetGenericOnly(generic);
        ASSERT_EQ(c.Run(dst, src), CodecOk);
        CodecConvertSetGenericOnly(old);
        for (int32_t ty = 0; ty < H; ++ty)
          for (int32_t tx = 0; tx < W; ++tx) {
            int32_t ux, uy;
            Unrotate(o, W, H, tx, ty, &ux, &uy);
            ASSERT_EQ(0, std::memcmp(dst.px(tx, ty, 3), src.px(ux, uy, 3), 3))
                << "o=" << o << " " << w << "x" << h << " at " << tx << "," << ty << " generic=" << generic;
          }
      }
    }
  }
}

TEST(CodecConverter, PlanarChromaFollowsTheOrientation) {
  // 4:2:0 target written through a 90-degree rotation: chroma of the rotated image.
  Img src(0x50000811, 6, 4);
  src.Fill(3);
  Img back(0x50000800, 4, 6);
  Conv c(back, src, Options(0, 3));
  ASSERT_EQ(c.status, CodecOk);
  ASSERT_EQ(c.Run(back, src), CodecOk);
  for (int ty = 0; ty < 6; ++ty)
    for (int tx = 0; tx < 4; ++tx) {
      int32_t ux, uy;
      Unrotate(3, 4, 6, tx, ty, &ux, &uy);
      EXPECT_EQ(back.plane[0][ty * back.pitch[0] + tx], src.plane[0][uy * src.pitch[0] + ux]);
      EXPECT_EQ(back.plane[1][ty * back.pitch[1] + tx], src.plane[1][(uy / 2) * src.pitch[1] + ux / 2]);
      EXPECT_EQ(back.plane[2][ty * back.pitch[2] + tx], src.plane[2][(uy / 2) * src.pitch[2] + ux / 2]);
    }
}

TEST(CodecConverter, SamplingPositionsWhenScaling) {
  auto run = [](int32_t sw, int32_t dw, int32_t interp, int scale) {
    Img src(0x16000777, sw, 1);
    for (int x = 0; x < sw; ++x) std::memset(src.px(x, 0, 3), x * scale, 3);
    Img dst(0x16000777, dw, 1);
    Conv c(dst, src, Options(interp));
    EXPECT_EQ(c.status, CodecOk);
    EXPECT_EQ(c.Run(dst, src), CodecOk);
    std::vector<int> out;
    for (int x = 0; x < dw; ++x) out.push_back(*dst.px(x, 0, 3));
    return out;
  };
  // 4 -> 8 bilinear: column 0 reads column 0, column 7 column 3 (weight 0), column 6 is 2.75.
  const auto up = run(4, 8, 2, 40);
  EXPECT_EQ(up[0], 0);
  EXPECT_EQ(up[7], 120);
  EXPECT_EQ(up[6], 110);
  EXPECT_EQ(up[1], 10);  // position 0.25
  // 8 -> 4 bilinear: column 3 samples 6.5.
  EXPECT_EQ(run(8, 4, 2, 30)[3], 195);
  // Nearest 2x down reads column 2k.
  EXPECT_EQ(run(8, 4, 0, 30), (std::vector<int>{0, 60, 120, 180}));
}

TEST(CodecConverter, GroupMembersGiveTheGenericPixels) {
  struct Pair {
    uint32_t dst, src;
    bool expectGroup;
  } pairs[] = {
      {0x16000777, 0x50000811, true},  {0x16001777, 0x50000811, true},  {0x16000777, 0x50000810, true},
      {0x16001777, 0x50000800, true},  {0x16000777, 0x16000777, true},  {0x16001777, 0x16001777, false},
      {0x16000777, 0x16001777, false}, {0x50000811, 0x16000777, true},  {0x50000810, 0x16000777, true},
      {0x16000777, 0x17000777, true},  {0x15000454, 0x16000777, false}, {0x50000010, 0x16000777, false},
      {0x16000777, 0x70000002, true},  {0x64000000, 0x16000777, false}, {0x16001777, 0x70000003, true},
      {0x70000002, 0x16000777, true},  {0x70000003, 0x16000777, true},  {0x70000002, 0x16001777, false},
      {0x50000800, 0x16000777, true},  {0x50000811, 0x16001777, false},
  };
  int chosen = 0;
  for (const Pair& p : pairs) {
    // The fourth reduces wide rows: a run of 16 target columns reads up to about 60 source bytes.
    // The fifth copies rows of a whole number of 16-pixel steps; the last turns blocks of eight rows
    // with columns left over after the last 8 x 8 block.
    for (auto [sw, sh, dw, dh] :
         {std::array{37, 29, 37, 29}, std::array{37, 29, 12, 10}, std::array{37, 29, 80, 61},
          std::array{150, 40, 40, 13}, std::array{32, 5, 32, 5}, std::array{44, 12, 44, 12}}) {
      for (int32_t interp : {0, 2}) {
        for (uint32_t o = 0; o < 8; ++o) {
          for (int shift : {0, 1}) {
            Img src(p.src, sw, sh, shift);
            src.Fill(dw + o);
            const int32_t W = (o & 1) ? dh : dw, H = (o & 1) ? dw : dh;
            Img a(p.dst, W, H, shift), b(p.dst, W, H, shift);
            a.Fill(5), b.Fill(5);  // bytes between the rows that a member writes stand out
            Conv c(a, src, Options(interp, o));
            ASSERT_EQ(c.status, CodecOk);
            if (CodecConvertGroup24Choice(c.plan(0)) || CodecConvertGroup24Choice(c.plan(2))) ++chosen;
            ASSERT_EQ(c.Run(a, src), CodecOk);
            // The reference: the generic kernel's per-pixel walk (its whole-row paths that share
            // the members' vector forms stand aside with the plain forms).
            const bool old = CodecConvertSetGenericOnly(true), oldPlain = codec_rows::UsePlain(true);
            ASSERT_EQ(c.Run(b, src), CodecOk);
            codec_rows::UsePlain(oldPlain);
            CodecConvertSetGenericOnly(old);
            ASSERT_EQ(a.store, b.store) << std::hex << p.dst << " <- " << p.src << std::dec << " " << W << "x"
                                        << H << " interp " << interp << " o " << o << " shift " << shift;
          }
        }
      }
    }
  }
  EXPECT_GT(chosen, 0);
  // Rectangles with odd edges into 4:2:0: the blocks inside them by pairs of rows, the pixels around
  // them one by one, each chroma sample from its block's last pixel inside the rectangle.
  for (const CodecRect& r : {CodecRect{3, 1, 36, 28}, CodecRect{1, 2, 30, 9}, CodecRect{0, 0, 37, 29}})
    for (uint32_t fmt : {0x50000811u, 0x70000002u, 0x70000003u}) {
      Img src(0x16000777, 37, 29), a(fmt, 37, 29), b(fmt, 37, 29);
      src.Fill(r.left * 5 + r.top);
      a.Fill(3), b.Fill(3);
      Conv c(a, src, Options(0, 0));
      ASSERT_EQ(c.status, CodecOk);
      ASSERT_EQ(c.Run(a, src, &r), CodecOk);
      const bool old = CodecConvertSetGenericOnly(true);
      ASSERT_EQ(c.Run(b, src, &r), CodecOk);
      CodecConvertSetGenericOnly(old);
      EXPECT_EQ(a.store, b.store) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
    }
}

TEST(CodecConverter, GroupSelection) {
  struct Case {
    uint32_t dst, src;
    int32_t dw, dh, interp;
    uint32_t orientation;
    int pass;
    const char* member;
  } cases[] = {
      {0x16000777, 0x50000811, 16, 16, 0, 0, 0, "YuvToBgr24Copy"},
      {0x16001777, 0x50000811, 16, 16, 0, 0, 0, "YuvToRgb24Copy"},
      {0x16001777, 0x50000811, 32, 32, 2, 0, 0, "YuvToRgb24Smooth"},
      {0x16000777, 0x50000811, 8, 8, 0, 0, 0, "YuvToBgr24Nearest"},
      {0x16000777, 0x16000777, 8, 8, 0, 0, 2, "Rgb24QuadsPlain"},
      {0x16000777, 0x16000777, 8, 8, 0, 0, 0, "Rgb24Nearest"},
      {0x16000777, 0x16000777, 8, 8, 0, 4, 2, "Rgb24QuadsFlipped"},
      {0x16000777, 0x16000777, 8, 8, 0, 5, 2, "Rgb24QuadsTransposed"},
      {0x16000777, 0x16000777, 8, 8, 0, 3, 2, "Rgb24Quads"},
      {0x16000777, 0x16000777, 8, 8, 2, 0, 1, nullptr},  // bilinear with class 2 declines
      {0x16000777, 0x16000777, 8, 8, 2, 0, 0, "Rgb24Smooth"},
      {0x16000777, 0x16000777, 16, 16, 2, 0, 0, "Rgb24Copy"},
      {0x16000777, 0x16001777, 8, 8, 0, 0, 2, "Rgb24SwapQuads"},
      {0x16000777, 0x16001777, 16, 16, 0, 0, 2, nullptr},
      {0x50000811, 0x16000777, 16, 16, 0, 0, 2, "Bgr24ToYuv420Quads"},
      {0x50000811, 0x16000777, 16, 16, 0, 0, 1, "Bgr24ToYuvCopy"},
      {0x50000811, 0x16000777, 8, 8, 2, 0, 1, "Bgr24ToYuvSmooth"},
      {0x50000811, 0x16000777, 8, 8, 0, 0, 1, nullptr},  // scaled nearest goes to the generic kernel
      {0x50000811, 0x16001777, 16, 16, 0, 0, 1, nullptr},
      {0x16000777, 0x70000002, 16, 16, 0, 0, 0, "YuvToBgr24Copy"},
      {0x16001777, 0x70000003, 32, 32, 2, 0, 0, "YuvToRgb24Smooth"},
      {0x70000002, 0x16000777, 16, 16, 0, 0, 2, "Bgr24ToYuvCopy"},
      {0x70000003, 0x16000777, 8, 8, 2, 0, 1, "Bgr24ToYuvSmooth"},
      {0x16000777, 0x17000777, 16, 16, 0, 0, 0, "Bgrx32ToBgr24Copy"},
  };
  for (const Case& k : cases) {
    Img src(k.src, 16, 16), dst(k.dst, k.dw, k.dh);
    Conv c(dst, src, Options(k.interp, k.orientation));
    ASSERT_EQ(c.status, CodecOk);
    const char* got = CodecConvertGroup24Choice(c.plan(k.pass));
    if (!k.member)
      EXPECT_EQ(got, nullptr) << std::hex << k.dst << " " << k.src;
    else
      EXPECT_STREQ(got ? got : "(declined)", k.member) << std::hex << k.dst << " " << k.src;
  }
}

TEST(CodecConverter, ColourConversionValues) {
  // 4:2:0 (81, 90, 240) is pure red, whatever byte order the 24-bit target has.
  Img yuv(0x50000811, 4, 4);
  std::memset(yuv.plane[0], 81, static_cast<size_t>(yuv.pitch[0]) * 4);
  std::memset(yuv.plane[1], 90, static_cast<size_t>(yuv.pitch[1]) * 2);
  std::memset(yuv.plane[2], 240, static_cast<size_t>(yuv.pitch[2]) * 2);
  Img bgr(0x16000777, 4, 4), rgb(0x16001777, 4, 4), bgra(0x37000777, 4, 4), w565(0x15000454, 4, 4);
  Conv c1(bgr, yuv, Options()), c2(rgb, yuv, Options()), c3(bgra, yuv, Options()), c4(w565, yuv, Options());
  ASSERT_EQ(c1.Run(bgr, yuv), CodecOk);
  ASSERT_EQ(c2.Run(rgb, yuv), CodecOk);
  ASSERT_EQ(c3.Run(bgra, yuv), CodecOk);
  ASSERT_EQ(c4.Run(w565, yuv), CodecOk);
  EXPECT_EQ(std::vector<uint8_t>(bgr.px(3, 3, 3), bgr.px(3, 3, 3) + 3), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(std::vector<uint8_t>(rgb.px(0, 0, 3), rgb.px(0, 0, 3) + 3), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(bgra.px(1, 2, 4), bgra.px(1, 2, 4) + 4),
            (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(w565.px(2, 1, 2)[0] | w565.px(2, 1, 2)[1] << 8, 0xF800);

  // 24-bit white into limited-range 4:2:0 and grey.
  Img white(0x16000777, 4, 4);
  std::memset(white.plane[0], 255, white.store.size() - 32);
  Img out(0x50000811, 4, 4), grey(0x64000000, 4, 4);
  Conv c5(out, white, Options()), c6(grey, white, Options());
  ASSERT_EQ(c5.Run(out, white), CodecOk);
  ASSERT_EQ(c6.Run(grey, white), CodecOk);
  EXPECT_EQ(out.plane[0][0], 234);
  // Kc - Ur - Ug = -3: white's chroma lands just below 128 (no rounding term).
  EXPECT_EQ(out.plane[1][1], 127);
  EXPECT_EQ(out.plane[2][1], 127);
  EXPECT_EQ(grey.plane[0][grey.pitch[0] + 3], 234);

  // Grey limited to full range goes through the range table.
  Img g1(0x64000000, 2, 1), g2(0x64001000, 2, 1);
  g1.plane[0][0] = 16;
  g1.plane[0][1] = 235;
  Conv c7(g2, g1, Options());
  EXPECT_EQ(c7.plan(0).yuvAdjust, 1u);
  ASSERT_EQ(c7.Run(g2, g1), CodecOk);
  EXPECT_EQ(g2.plane[0][0], 0);
  EXPECT_EQ(g2.plane[0][1], 255);
  // ... and so does limited 4:4:4 to full, chroma through its own part of the table: the ends of
  // the limited ranges stretch to 0 and 255, the neutral chroma stays.
  Img p1(0x50000800, 2, 1), p2(0x50001800, 2, 1);
  const uint8_t level[3][2] = {{16, 235}, {16, 240}, {128, 240}};
  for (int k = 0; k < 3; ++k) std::memcpy(p1.plane[k], level[k], 2);
  Conv c8(p2, p1, Options());
  EXPECT_EQ(c8.plan(0).yuvAdjust, 1u);
  ASSERT_EQ(c8.Run(p2, p1), CodecOk);
  const uint8_t stretched[3][2] = {{0, 255}, {0, 255}, {128, 255}};
  for (int k = 0; k < 3; ++k)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(p2.plane[k][x], stretched[k][x]) << "plane " << k << " x " << x;
}

TEST(CodecConverter, DitherInto565SpreadsTheError) {
  // A flat grey whose red lies half-way between two 5-bit levels alternates with dither.
  Img grey(0x64001000, 8, 2);  // full range: the level is the colour
  std::memset(grey.plane[0], 100, grey.store.size() - 32);
  Img plain(0x15000454, 8, 2), dith(0x15000454, 8, 2);
  CodecConvertOptions o = Options();
  Conv c1(plain, grey, o);
  o.dither = 1;
  Conv c2(dith, grey, o);
  ASSERT_EQ(c2.plan(0).dither, 1u);
  ASSERT_EQ(c1.Run(plain, grey), CodecOk);
  ASSERT_EQ(c2.Run(dith, grey), CodecOk);
  auto red = [](Img& im, int x, int y) { return (im.px(x, y, 2)[0] | im.px(x, y, 2)[1] << 8) >> 11; };
  // 100 / 8 = 12.5: carries start at 3, so the levels go 12, 13, 12, 13 and run on into row 2.
  std::vector<int> rowPlain, rowDith;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) {
      rowPlain.push_back(red(plain, x, y));
      rowDith.push_back(red(dith, x, y));
    }
  EXPECT_EQ(rowPlain, std::vector<int>(16, 12));
  EXPECT_EQ(rowDith, (std::vector<int>{12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12, 13}));
}

TEST(CodecConverter, AlphaAndPalettes) {
  // A 32-bit source with alpha, bilinear into 32-bit: the fourth byte is the nearest sample's.
  Img src(0x37000777, 2, 1), dst(0x37000777, 4, 1);
  const uint8_t px[8] = {10, 20, 30, 40, 50, 60, 70, 200};
  std::memcpy(src.plane[0], px, 8);
  Conv c(dst, src, Options(2));
  ASSERT_EQ(c.Run(dst, src), CodecOk);
  EXPECT_EQ(dst.px(0, 0, 4)[3], 40);
  EXPECT_EQ(dst.px(3, 0, 4)[3], 200);
  EXPECT_EQ(dst.px(3, 0, 4)[0], 50);

  // 1-bit palette source: the leftmost pixel in the top bit; entry bytes are B, G, R.
  const uint8_t palette[8] = {1, 2, 3, 0, 200, 150, 100, 0};
  Img pal(0x41000000, 3, 1), bgr(0x16000777, 3, 1);
  pal.plane[0][0] = 0xA0;
  Conv cp(bgr, pal, Options(), palette);
  ASSERT_EQ(cp.status, CodecOk);
  ASSERT_EQ(cp.Run(bgr, pal), CodecOk);
  EXPECT_EQ(std::vector<uint8_t>(bgr.plane[0], bgr.plane[0] + 9),
            (std::vector<uint8_t>{200, 150, 100, 1, 2, 3, 200, 150, 100}));
  EXPECT_EQ(cp.plan(2).alignment, 1u);  // palette sources run through the general pass only

  // A palette target receives nothing.
  Img idx(0x44000000, 3, 1);
  std::memset(idx.plane[0], 0x5A, 3);
  Conv ct(idx, bgr, Options());
  ASSERT_EQ(ct.status, CodecOk);
  ASSERT_EQ(ct.Run(idx, bgr), CodecOk);
  EXPECT_EQ(idx.plane[0][0], 0x5A);
  EXPECT_EQ(idx.plane[0][2], 0x5A);
}

TEST(CodecConverter, PackedYuvRoundTrip) {
  // Y0 U Y1 V into 24-bit and back: luma per pixel, chroma per pair.
  Img yuyv(0x50000010, 4, 2);
  const uint8_t row[8] = {16, 128, 235, 128, 81, 90, 81, 240};
  std::memcpy(yuyv.plane[0], row, 8);
  std::memcpy(yuyv.plane[0] + yuyv.pitch[0], row, 8);
  Img bgr(0x16000777, 4, 2);
  Conv c(bgr, yuyv, Options());
  ASSERT_EQ(c.Run(bgr, yuyv), CodecOk);
  EXPECT_EQ(std::vector<uint8_t>(bgr.plane[0], bgr.plane[0] + 12),
            (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255}));
}

TEST(CodecConverter, ConstructionRules) {
  CodecConvertImageDesc t{0x16000777, 8, 8, 0, nullptr}, s{0x37000777, 8, 8, 0, nullptr};
  CodecConvertOptions o = Options();
  o.dither = 1;
  CodecConverter* c = nullptr;
  ASSERT_EQ(CodecConverterCreate(&t, &s, &o, &c), CodecOk);
  EXPECT_EQ(s.format, 0x37000777u);  // the caller's description is left alone
  EXPECT_EQ(c->pass[0]->plan->srcLayout.bits, 32u);
  EXPECT_EQ(c->pass[0]->plan->dither, 0u);  // dither only for 16-bit targets
  for (int k = 0; k < 3; ++k) EXPECT_EQ(c->pass[k]->plan->alignment, static_cast<uint32_t>(k + 1));
  CodecConverterDestroy(c);

  struct Case {
    uint32_t dst, src;
    int32_t interp, srcW;
    uint32_t pass3Class;
    uint32_t yuvAdjust;
  } cases[] = {
      {0x70000003, 0x70000002, 0, 8, 3, 0},   // nearest two-plane swap keeps class 3
      {0x50000800, 0x70000002, 0, 8, 2, 0},   // ... into 4:4:4 it drops to 2
      {0x16000777, 0x50000811, 2, 16, 2, 0},  // interpolating at a non-unit step
      {0x50001811, 0x50003811, 0, 8, 3, 0},   // BT.601 full to BT.709 full: range equal
      {0x64001000, 0x64000000, 0, 8, 2, 1},   // limited to full at unit step: class 2
      {0x16000777, 0x50000813, 0, 8, 1, 0},   // free factors: general pass only
  };
  for (const Case& k : cases) {
    CodecConvertImageDesc d{k.dst, 8, 8, 0, nullptr}, sd{k.src, k.srcW, k.srcW, 0, nullptr};
    CodecConvertOptions op = Options(k.interp);
    ASSERT_EQ(CodecConverterCreate(&d, &sd, &op, &c), CodecOk) << std::hex << k.src;
    EXPECT_EQ(c->pass[2]->plan->alignment, k.pass3Class) << std::hex << k.dst << " " << k.src;
    EXPECT_EQ(c->pass[2]->plan->yuvAdjust, k.yuvAdjust) << std::hex << k.dst << " " << k.src;
    CodecConverterDestroy(c);
  }
}

TEST(CodecConverter, Errors) {
  CodecConvertImageDesc t{0x16000777, 8, 8, 0, nullptr}, s{0x16000777, 8, 8, 0, nullptr};
  CodecConvertOptions o = Options();
  CodecConverter* c = reinterpret_cast<CodecConverter*>(1);
  EXPECT_EQ(CodecConverterCreate(nullptr, &s, &o, &c), CodecBadArgument);
  EXPECT_EQ(c, nullptr);
  CodecConvertImageDesc zero = t;
  zero.width = 0;
  EXPECT_EQ(CodecConverterCreate(&zero, &s, &o, &c), CodecBadArgument);
  for (uint32_t bad : {0x42000000u, 0x14000777u, 0x62000000u, 0x50000900u, 0x80000000u, 0x15000fffu}) {
    CodecConvertImageDesc b = t;
    b.format = bad;
    EXPECT_EQ(CodecConverterCreate(&b, &s, &o, &c), CodecUnsupported) << std::hex << bad;
    EXPECT_EQ(c, nullptr);
  }
  // A palette source needs its palette.
  CodecConvertImageDesc pal{0x44000000, 8, 8, 0, nullptr};
  EXPECT_EQ(CodecConverterCreate(&t, &pal, &o, &c), CodecBadArgument);
  // More than 65536 target pixels per source pixel: the step truncates to zero.
  CodecConvertImageDesc huge{0x16000777, 70000, 1, 0, nullptr}, one{0x16000777, 1, 1, 0, nullptr};
  EXPECT_EQ(CodecConverterCreate(&huge, &one, &o, &c), CodecBadArgument);
  // A step that does not fit 32 bits.
  CodecConvertImageDesc wide{0x16000777, 70000, 1, 0, nullptr};
  EXPECT_EQ(CodecConverterCreate(&one, &wide, &o, &c), CodecBadArgument);

  ASSERT_EQ(CodecConverterCreate(&t, &s, &o, &c), CodecOk);
  std::vector<uint8_t> buf(8 * 24);
  uint8_t* planes[3] = {buf.data(), nullptr, nullptr};
  const uint8_t* sp[3] = {buf.data(), nullptr, nullptr};
  const uint8_t* nullSp[3] = {nullptr, nullptr, nullptr};
  int32_t pitches[3] = {24, 0, 0};
  EXPECT_EQ(CodecConverterRun(c, nullptr, nullptr, pitches, sp, pitches), CodecBadArgument);
  EXPECT_EQ(CodecConverterRun(c, planes, nullptr, pitches, nullSp, pitches), CodecBadArgument);
  EXPECT_EQ(CodecConverterRun(c, planes, nullptr, nullptr, sp, pitches), CodecBadArgument);
  CodecRect a{1, 1, 2, 2}, b{0, 0, 1, 1};
  EXPECT_EQ(CodecConverterMapRect(c, &a, &b), CodecBadArgument);
  CodecConverterDestroy(c);
  CodecConverterDestroy(nullptr);

  // Planar images need all three planes.
  CodecConvertImageDesc yuv{0x50000811, 8, 8, 0, nullptr};
  ASSERT_EQ(CodecConverterCreate(&t, &yuv, &o, &c), CodecOk);
  EXPECT_EQ(CodecConverterRun(c, planes, nullptr, pitches, sp, pitches), CodecBadArgument);
  CodecConverterDestroy(c);
}

TEST(CodecConverter, MapRect) {
  // Bilinear 2x upscale of 4 x 4: the whole target needs the whole source.
  Img src(0x16000777, 4, 4), dst(0x16000777, 8, 8);
  Conv c(dst, src, Options(2));
  CodecRect t{0, 0, 8, 8}, s{0, 0, 0, 0};
  ASSERT_EQ(CodecConverterMapRect(c.c, &t, &s), CodecOk);
  EXPECT_EQ((std::vector<int>{s.left, s.top, s.right, s.bottom}), (std::vector<int>{0, 0, 4, 4}));
  EXPECT_EQ(t.right, 8);  // the input is left as it was
  // Nearest 2x down: target row 1 needs source rows 2..3.
  Img big(0x16000777, 8, 8), small(0x16000777, 4, 4);
  Conv n(small, big, Options());
  CodecRect t2{0, 1, 4, 2}, s2{0, 0, 0, 0};
  ASSERT_EQ(CodecConverterMapRect(n.c, &t2, &s2), CodecOk);
  EXPECT_EQ((std::vector<int>{s2.left, s2.top, s2.right, s2.bottom}), (std::vector<int>{0, 2, 7, 3}));
  // And back: source rows 2..4 affect target rows 1..2.
  CodecRect t3{0, 0, 0, 0}, s3{0, 2, 8, 4};
  ASSERT_EQ(CodecConverterMapRect(n.c, &t3, &s3), CodecOk);
  EXPECT_EQ((std::vector<int>{t3.left, t3.top, t3.right, t3.bottom}), (std::vector<int>{0, 1, 4, 2}));
}

TEST(CodecConverter, MapRectThroughARotation) {
  // 90 degrees, unit step: source pixel (3, 0) of a 4 x 2 image lands on target (1, 3).
  Img src(0x16000777, 4, 2), dst(0x16000777, 2, 4);
  Conv c(dst, src, Options(0, 3));
  CodecRect t{0, 0, 0, 0}, s{3, 0, 4, 1};
  ASSERT_EQ(CodecConverterMapRect(c.c, &t, &s), CodecOk);
  EXPECT_EQ((std::vector<int>{t.left, t.top, t.right, t.bottom}), (std::vector<int>{1, 3, 2, 4}));
  EXPECT_EQ((std::vector<int>{s.left, s.top, s.right, s.bottom}), (std::vector<int>{3, 0, 4, 1}));
}

TEST(CodecConverter, WidePositionsDoNotOverflow) {
  // 40000 columns down to 4: positions pass 2^31 in 16.16 and must still read the right columns.
  Img src(0x16000777, 40000, 1), dst(0x16000777, 4, 1);
  for (int x = 0; x < 40000; ++x) std::memset(src.px(x, 0, 3), x / 10000 * 50 + 1, 3);
  Conv c(dst, src, Options());
  ASSERT_EQ(c.status, CodecOk);
  ASSERT_EQ(c.Run(dst, src), CodecOk);
  EXPECT_EQ((std::vector<int>{*dst.px(0, 0, 3), *dst.px(1, 0, 3), *dst.px(2, 0, 3), *dst.px(3, 0, 3)}),
            (std::vector<int>{1, 51, 101, 151}));
}

TEST(CodecConverter, RectanglesAreLimitedToTheTarget) {
  // A rectangle reaching past a target whose width is not a multiple of four: the aligned
  // 4:2:0 path must not write past the target.
  Img src(0x16000777, 10, 8), a(0x50000811, 10, 8), b(0x50000811, 10, 8);
  src.Fill(5);
  Conv c(a, src, Options());
  const CodecRect big{-3, -2, 40, 40};
  ASSERT_EQ(c.Run(a, src, &big), CodecOk);
  ASSERT_EQ(c.Run(b, src), CodecOk);
  EXPECT_EQ(a.store, b.store);
  // A rectangle outside the target converts nothing.
  Img d(0x16000777, 10, 8);
  std::vector<uint8_t> before = d.store;
  Conv c2(d, src, Options());
  const CodecRect outside{20, 20, 30, 30};
  ASSERT_EQ(c2.Run(d, src, &outside), CodecOk);
  EXPECT_EQ(d.store, before);
}

TEST(CodecConverter, TwoPlaneChromaOrder) {
  // V-first and U-first interleaved chroma of (81, 90, 240) both give pure red.
  for (uint32_t fmt : {0x70000002u, 0x70000003u}) {
    Img nv(fmt, 4, 4);
    std::memset(nv.plane[0], 81, static_cast<size_t>(nv.pitch[0]) * 4);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        nv.plane[1][y * nv.pitch[1] + 2 * x] = 90;
        nv.plane[2][y * nv.pitch[2] + 2 * x] = 240;
      }
    Img bgr(0x16000777, 4, 4);
    Conv c(bgr, nv, Options());
    ASSERT_EQ(c.Run(bgr, nv), CodecOk);
    EXPECT_EQ(std::vector<uint8_t>(bgr.px(3, 3, 3), bgr.px(3, 3, 3) + 3), (std::vector<uint8_t>{0, 0, 255}))
        << std::hex << fmt;
  }
}

TEST(CodecConverter, PackedLayoutsWithExchangedLuma) {
  // 0x50000310 is 0x50000210 with the two luma samples of each pair exchanged, both ways.
  Img src(0x16000777, 6, 3);
  src.Fill(11);
  Img plain(0x50000210, 6, 3), swapped(0x50000310, 6, 3);
  Conv c1(plain, src, Options()), c2(swapped, src, Options());
  ASSERT_EQ(c1.Run(plain, src), CodecOk);
  ASSERT_EQ(c2.Run(swapped, src), CodecOk);
  for (int y = 0; y < 3; ++y)
    for (int g = 0; g < 3; ++g) {
      const uint8_t* p = plain.px(2 * g, y, 2);
      const uint8_t* s = swapped.px(2 * g, y, 2);
      EXPECT_EQ(p[0], s[2]);
      EXPECT_EQ(p[2], s[0]);
      EXPECT_EQ(p[1], s[1]);
      EXPECT_EQ(p[3], s[3]);
    }
  Img back1(0x16000777, 6, 3), back2(0x16000777, 6, 3);
  Conv c3(back1, plain, Options()), c4(back2, swapped, Options());
  ASSERT_EQ(c3.Run(back1, plain), CodecOk);
  ASSERT_EQ(c4.Run(back2, swapped), CodecOk);
  EXPECT_EQ(back1.store, back2.store);
}

namespace {
struct BandLog {
  std::vector<std::vector<int>> bands;  // pass, left, top, right, bottom
  static void Note(void* ctx, uint32_t pass, const CodecRect& r) {
    static_cast<BandLog*>(ctx)->bands.push_back({static_cast<int>(pass), r.left, r.top, r.right, r.bottom});
  }
};
std::vector<std::vector<int>> Bands(uint32_t orientation, int w, int h, int shift,
                                    const CodecRect* rect = nullptr) {
  const int32_t W = (orientation & 1) ? h : w, H = (orientation & 1) ? w : h;
  Img src(0x16000777, w, h, shift), dst(0x16000777, W, H, shift);
  Conv c(dst, src, Options(0, orientation));
  BandLog log;
  CodecConvertSetBandObserver(&BandLog::Note, &log);
  c.Run(dst, src, rect);
  CodecConvertSetBandObserver(nullptr, nullptr);
  return log.bands;
}
}  // namespace

TEST(CodecConverter, AlignmentSplitAndBands) {
  using V = std::vector<std::vector<int>>;
  // 4 x 4 at (0, 0), aligned: the inner part is empty, the top strip takes all four rows.
  EXPECT_EQ(Bands(0, 4, 4, 0), (V{{1, 0, 0, 4, 4}}));
  // 8 x 8: pass 3 converts [4, 8) x [4, 8); pass 1 the top rows and the left columns.
  EXPECT_EQ(Bands(0, 8, 8, 0), (V{{3, 4, 4, 8, 8}, {1, 0, 0, 8, 4}, {1, 0, 4, 4, 8}}));
  // A misaligned buffer: pass 2 on even edges.
  EXPECT_EQ(Bands(0, 7, 5, 1), (V{{2, 0, 0, 6, 4}, {1, 0, 4, 7, 5}, {1, 6, 0, 7, 4}}));
  // Transposing runs in bands of 32 target rows: 70 rows give 32, 32 and 6.
  const CodecRect r{0, 0, 3, 70};
  const V t = Bands(1, 70, 3, 1, &r);
  ASSERT_EQ(t.size(), 6u);  // pass 2 on [0, 2) x [0, 70), then the right strip, each in three bands
  EXPECT_EQ(t[0], (std::vector<int>{2, 0, 0, 2, 32}));
  EXPECT_EQ(t[1], (std::vector<int>{2, 0, 32, 2, 64}));
  EXPECT_EQ(t[2], (std::vector<int>{2, 0, 64, 2, 70}));
  EXPECT_EQ(t[5], (std::vector<int>{1, 2, 64, 3, 70}));
  // Mirroring with a target not a multiple of four keeps to pass 2 even when aligned.
  EXPECT_EQ(Bands(6, 6, 6, 0)[0][0], 2);
}

namespace {

// One conversion of the whole target or of `rect`, all bands to the groups or all to the generic kernel.
void Convert(Img& dst, const Img& src, const CodecRect* rect, bool genericOnly) {
  Conv c(dst, src, Options());
  ASSERT_EQ(c.status, CodecOk);
  const bool old = CodecConvertSetGenericOnly(genericOnly);
  EXPECT_EQ(c.Run(dst, src, rect), CodecOk);
  CodecConvertSetGenericOnly(old);
}

}  // namespace

// 24-bit RGB to packed 4:2:2 and back, the engine's working format, against the same conversion
// through planar 4:2:2 pixel by pixel (a YUV-to-YUV copy on the packed side): the same bytes for
// every packed order, both RGB orders, both ranges, odd rectangle edges and misaligned rows.
TEST(CodecConverter, PackedYuv422RowsMatchThePixelWalk) {
  // The last two keep the luma of a pair in the other order.
  const uint32_t packed[] = {0x50000010, 0x50000210, 0x50000410, 0x50000610,
                             0x50001010, 0x50000310, 0x50000710};
  const CodecRect odd{3, 1, 37, 4};
  for (const uint32_t yuv : packed)
    for (const uint32_t rgb : {0x16000777u, 0x16001777u})
      for (const CodecRect* rect : {static_cast<const CodecRect*>(nullptr), &odd}) {
        const uint32_t planar = 0x50000810u | (yuv & 0x3000u);
        const int32_t w = 38, h = 5;  // rows of two 16-pixel steps and a rest
        SCOPED_TRACE(testing::Message() << std::hex << yuv << " " << rgb << (rect ? " odd rect" : ""));
        {
          Img src(rgb, w, h, 1), fast(yuv, w, h), mid(planar, w, h), slow(yuv, w, h);
          src.Fill(yuv + rgb);
          fast.Fill(5), mid.Fill(6), slow.Fill(5);
          Convert(fast, src, rect, false);
          Convert(mid, src, rect, true);
          Convert(slow, mid, rect, true);
          EXPECT_EQ(fast.store, slow.store) << "RGB to packed";
        }
        {
          Img src(yuv, w, h, 1), fast(rgb, w, h, 2), mid(planar, w, h), slow(rgb, w, h, 2);
          src.Fill(yuv ^ rgb);
          fast.Fill(7), mid.Fill(8), slow.Fill(7);
          Convert(fast, src, rect, false);
          Convert(mid, src, rect, true);
          Convert(slow, mid, rect, true);
          EXPECT_EQ(fast.store, slow.store) << "packed to RGB";
        }
      }
}
