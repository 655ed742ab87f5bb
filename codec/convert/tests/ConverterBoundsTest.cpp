// Random conversions between every layout the converter takes, over planes allocated to their
// exact size: the sanitizer build catches any read or write outside them, and the kernel groups
// must give the generic kernel's pixels.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codec/convert/CodecConverter.h"
#include "codec/convert/ConvertPlan.h"

namespace {

// Chroma is stored once per hf by vf pixels, so 0x50000813 with 2 and 4 shares one U and one V
// among eight pixels. Only kind 0 uses bits to size its rows; the other kinds size them from the
// width and hf.
struct Format {
  uint32_t code;
  int kind;  // 0 packed (bits per pixel), 1 planar, 2 two-plane, 3 packed 4:2:2
  int bits, hf, vf;
};

const Format kFormats[] = {
    {0x16000777, 0, 24, 1, 1}, {0x16001777, 0, 24, 1, 1}, {0x16000555, 0, 24, 1, 1},
    {0x17000777, 0, 32, 1, 1}, {0x37000777, 0, 32, 1, 1}, {0x37004777, 0, 32, 1, 1},
    {0x15000454, 0, 16, 1, 1}, {0x15001454, 0, 16, 1, 1}, {0x15000444, 0, 16, 1, 1},
    {0x15001333, 0, 16, 1, 1}, {0x44000000, 0, 8, 1, 1},  {0x43000000, 0, 4, 1, 1},
    {0x41000000, 0, 1, 1, 1},  {0x64000000, 0, 8, 1, 1},  {0x64001000, 0, 8, 1, 1},
    {0x50000000, 0, 24, 1, 1}, {0x50000010, 3, 16, 2, 1}, {0x50000210, 3, 16, 2, 1},
    {0x50000310, 3, 16, 2, 1}, {0x50000811, 1, 8, 2, 2},  {0x50001810, 1, 8, 2, 1},
    {0x50000801, 1, 8, 1, 2},  {0x50000800, 1, 8, 1, 1},  {0x50000a11, 1, 8, 2, 2},
    {0x50000813, 1, 8, 2, 4},  {0x70000002, 2, 8, 2, 2},  {0x70000003, 2, 8, 2, 2},
    {0x70000004, 2, 8, 2, 1},
};

// Planes sized exactly: pitch = the bytes a row needs, one block per plane.
struct ExactImage {
  std::vector<std::unique_ptr<uint8_t[]>> blocks;
  std::vector<size_t> sizes;
  uint8_t* plane[3] = {nullptr, nullptr, nullptr};
  int32_t pitch[3] = {0, 0, 0};

  ExactImage(const Format& f, int w, int h, std::mt19937& rng) {
    // The returned pointer stays valid as blocks grows, because moving a unique_ptr doesn't move
    // the bytes it owns. Each byte draws from rng, so creating an image also shifts every later
    // random choice in the test.
    auto block = [&](size_t n) {
      blocks.emplace_back(new uint8_t[n]);
      sizes.push_back(n);
      for (size_t i = 0; i < n; ++i) blocks.back()[i] = static_cast<uint8_t>(rng());
      return blocks.back().get();
    };
    // Rounds up so that an odd edge still has its chroma sample: w 5 with hf 2 gives 3, and h 7
    // with vf 4 gives 2.
    const int cw = (w + f.hf - 1) / f.hf, ch = (h + f.vf - 1) / f.vf;
    switch (f.kind) {
      case 0:
        // Rows end on a whole byte: 9 pixels at 1 bit take 2 bytes, 5 pixels at 4 bits take 3.
        pitch[0] = (w * f.bits + 7) / 8;
        break;
      case 3:
        // Four bytes carry two pixels, so a width of 5 needs 3 groups, or 12 bytes.
        pitch[0] = cw * 4;
        break;
      default:
        pitch[0] = w;
        break;
    }
    plane[0] = block(static_cast<size_t>(pitch[0]) * h);
    if (f.kind == 1) {
      pitch[1] = pitch[2] = cw;
      plane[1] = block(static_cast<size_t>(cw) * ch);
      plane[2] = block(static_cast<size_t>(cw) * ch);
    } else if (f.kind == 2) {
      pitch[1] = pitch[2] = cw * 2;
      // Both chroma pointers lead into one interleaved block, one byte apart, so Bytes() and
      // CopyFrom() handle that block once.
      uint8_t* c = block(static_cast<size_t>(cw) * 2 * ch);
      plane[1] = c;
      plane[2] = c + 1;
    }
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < blocks.size(); ++i)
      out.insert(out.end(), blocks[i].get(), blocks[i].get() + sizes[i]);
    return out;
  }
  // Both images must have the same format and size, since the lengths come from this image alone.
  void CopyFrom(const ExactImage& o) {
    for (size_t i = 0; i < blocks.size(); ++i) std::memcpy(blocks[i].get(), o.blocks[i].get(), sizes[i]);
  }
};

}  // namespace

TEST(ConverterBounds, RandomConversionsStayInsideTheirPlanes) {
  // The fixed seed repeats the same 600 cases on every run, so a failure can be reproduced.
  std::mt19937 rng(20261215);
  std::vector<uint8_t> palette(1024);
  for (auto& b : palette) b = static_cast<uint8_t>(rng());
  const int n = static_cast<int>(sizeof(kFormats) / sizeof(kFormats[0]));
  for (int iter = 0; iter < 600; ++iter) {
    const Format& sf = kFormats[rng() % n];
    const Format& df = kFormats[rng() % n];
    const int sw = 1 + static_cast<int>(rng() % 23), sh = 1 + static_cast<int>(rng() % 19);
    int dw = 1 + static_cast<int>(rng() % 23), dh = 1 + static_cast<int>(rng() % 19);
    // Forces equal sizes in a third of the cases. Independent draws would match only once in 23 *
    // 19 = 437, leaving unscaled conversions almost untested.
    if (rng() % 3 == 0) {
      dw = sw;
      dh = sh;
    }
    const uint32_t orientation = rng() % 8;
    // Bit 0 of the orientation swaps the axes, so a 10x4 source copied without scaling needs a
    // 4x10 target. Swapping half the time covers that case as well as the stretched one.
    if ((orientation & 1) && rng() % 2) std::swap(dw, dh);
    CodecConvertOptions o;
    std::memset(&o, 0, sizeof(o));
    o.interpolation = rng() % 2 ? 2 : 0;
    o.orientation = orientation;
    o.passMode = 256;
    o.alpha = 255;
    o.dither = static_cast<int32_t>(rng() % 2);
    CodecConvertImageDesc d{df.code, dw, dh, 0, nullptr}, s{sf.code, sw, sh, 0, palette.data()};
    CodecConverter* c = nullptr;
    ASSERT_EQ(CodecConverterCreate(&d, &s, &o, &c), CodecOk) << std::hex << df.code << " <- " << sf.code;
    ExactImage src(sf, sw, sh, rng), a(df, dw, dh, rng), b(df, dw, dh, rng);
    // Both targets must start from the same bytes: whatever a run leaves alone, such as pixels
    // outside the rectangle, is compared too.
    b.CopyFrom(a);
    CodecRect rect{static_cast<int32_t>(rng() % dw), static_cast<int32_t>(rng() % dh), 0, 0};
    // Keeps the rectangle non-empty and inside the target: with dw 10 and left 7, right falls in 8
    // to 10.
    rect.right = rect.left + 1 + static_cast<int32_t>(rng() % (dw - rect.left));
    rect.bottom = rect.top + 1 + static_cast<int32_t>(rng() % (dh - rect.top));
    const CodecRect* r = rng() % 2 ? &rect : nullptr;
    const uint8_t* sp[3] = {src.plane[0], src.plane[1], src.plane[2]};
    ASSERT_EQ(CodecConverterRun(c, a.plane, r, a.pitch, sp, src.pitch), CodecOk);
    // The switch takes no converter, so it reaches beyond c; the value it held before is put back
    // after the second run.
    const bool old = CodecConvertSetGenericOnly(true);
    ASSERT_EQ(CodecConverterRun(c, b.plane, r, b.pitch, sp, src.pitch), CodecOk);
    CodecConvertSetGenericOnly(old);
    EXPECT_EQ(a.Bytes(), b.Bytes()) << std::hex << df.code << " <- " << sf.code << std::dec << " " << sw
                                    << "x" << sh << " -> " << dw << "x" << dh << " o" << orientation << " i"
                                    << o.interpolation;
    CodecConverterDestroy(c);
  }
}
