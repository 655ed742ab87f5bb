/*
 * Turns a format code into planes in memory, runs converters over them and records what the runs
 * do. Info describes the layout of a code, Image allocates and addresses planes from that
 * description, and Conv creates a converter from the formats and sizes of two images. Run and
 * RunGeneric then send the same converter over given images, so a test can compare their Bytes().
 * A BandLog that is alive during a run collects its bands, and Unrotate and Rotate map positions
 * between the target and the unrotated picture.
 */
#pragma once
// Shared pieces of the kernel-group tests: images whose planes are allocated to their exact size
// (so the sanitizer build catches a read or write outside them), converters, the band observer
// and the un-rotation of target positions.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "codec/convert/CodecConverter.h"
#include "codec/convert/ConvertPlan.h"

namespace group_test {

enum class Kind { Packed, Planar, TwoPlane, Yuyv };

struct FormatInfo {
  uint32_t code;
  Kind kind;
  // Zero for every kind but Packed; Pixel() then steps one byte per pixel.
  int bpp;  // packed: bytes per pixel
  int hf, vf;
  bool vFirst;  // two-plane: V byte first in each pair
};

inline FormatInfo Info(uint32_t code) {
  // Bits 12 and 13 don't affect the layout, so 0x16001777 is looked up as 0x16000777. The returned
  // code keeps them, and Conv passes that full code on.
  switch (code & ~0x3000u) {
    case 0x15000454:
    case 0x15001454:
    case 0x15000444:
    case 0x15000554:
    case 0x15001444:
    case 0x15000333:
      return {code, Kind::Packed, 2, 1, 1, false};
    case 0x16000777:
    case 0x16001777:
      return {code, Kind::Packed, 3, 1, 1, false};
    case 0x17000777:
      return {code, Kind::Packed, 4, 1, 1, false};
    case 0x64000000:
      return {code, Kind::Packed, 1, 1, 1, false};
    case 0x50000010:
      return {code, Kind::Yuyv, 0, 2, 1, false};
    case 0x50000811:
      return {code, Kind::Planar, 0, 2, 2, false};
    case 0x50000801:
      return {code, Kind::Planar, 0, 1, 2, false};
    case 0x50000810:
      return {code, Kind::Planar, 0, 2, 1, false};
    case 0x50000800:
      return {code, Kind::Planar, 0, 1, 1, false};
    case 0x70000002:
      return {code, Kind::TwoPlane, 0, 2, 2, true};
    case 0x70000003:
      return {code, Kind::TwoPlane, 0, 2, 2, false};
    case 0x70000004:
      return {code, Kind::TwoPlane, 0, 2, 1, false};
    default:
      // Records the failure without leaving the function, so a usable one-byte layout must still
      // be returned.
      ADD_FAILURE() << std::hex << code;
      return {code, Kind::Packed, 1, 1, 1, false};
  }
}

// Planes of exactly the bytes their rows need, each in its own block. `shift` moves every plane
// one byte off 4-byte alignment (the frame then uses no class-3 pass).
struct Image {
  FormatInfo f;
  int32_t w, h;
  std::vector<std::unique_ptr<uint8_t[]>> blocks;
  std::vector<size_t> sizes;
  uint8_t* plane[3] = {nullptr, nullptr, nullptr};
  int32_t pitch[3] = {0, 0, 0};

  Image(uint32_t code, int32_t width, int32_t height, bool shift = false)
      : f(Info(code)), w(width), h(height) {
    const int off = shift ? 1 : 0;
    auto block = [&](size_t n) {
      blocks.emplace_back(new uint8_t[n + off]);
      // The recorded size includes the shift byte, so Fill, Bytes and CopyFrom cover it too.
      // Images copied into each other must therefore agree on shift as well as on format and size.
      sizes.push_back(n + off);
      std::memset(blocks.back().get(), 0, n + off);
      return blocks.back().get() + off;
    };
    const int32_t cw = (w + f.hf - 1) / f.hf, ch = (h + f.vf - 1) / f.vf;
    switch (f.kind) {
      case Kind::Packed:
        pitch[0] = w * f.bpp;
        plane[0] = block(static_cast<size_t>(pitch[0]) * h);
        // The chroma pitches get a value although planes 1 and 2 stay null for this kind.
        pitch[1] = pitch[2] = pitch[0];
        break;
      case Kind::Yuyv:
        pitch[0] = pitch[1] = pitch[2] = cw * 4;
        plane[0] = block(static_cast<size_t>(pitch[0]) * h);
        break;
      case Kind::Planar:
        pitch[0] = w;
        pitch[1] = pitch[2] = cw;
        plane[0] = block(static_cast<size_t>(w) * h);
        plane[1] = block(static_cast<size_t>(cw) * ch);
        plane[2] = block(static_cast<size_t>(cw) * ch);
        break;
      case Kind::TwoPlane: {
        pitch[0] = w;
        pitch[1] = pitch[2] = cw * 2;
        plane[0] = block(static_cast<size_t>(w) * h);
        uint8_t* c = block(static_cast<size_t>(cw) * 2 * ch);
        // plane[1] is U and plane[2] is V whatever the byte order in memory; for 0x70000002 V
        // comes first, so U starts at the second byte.
        plane[1] = f.vFirst ? c + 1 : c;
        plane[2] = f.vFirst ? c : c + 1;
        break;
      }
    }
  }
  // A linear congruential generator with wrapping 32-bit arithmetic, so a seed gives the same
  // bytes everywhere. Seed 0 starts at state 1, steps to 1103527590 and writes 198 first. The
  // state runs on from block to block.
  void Fill(uint32_t seed) {
    uint32_t s = seed * 2654435761u + 1;
    for (size_t i = 0; i < blocks.size(); ++i)
      for (size_t k = 0; k < sizes[i]; ++k) {
        s = s * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very few
        // steps.
        blocks[i][k] = static_cast<uint8_t>(s >> 16);
      }
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < blocks.size(); ++i)
      out.insert(out.end(), blocks[i].get(), blocks[i].get() + sizes[i]);
    return out;
  }
  void CopyFrom(const Image& o) {
    for (size_t i = 0; i < blocks.size(); ++i) std::memcpy(blocks[i].get(), o.blocks[i].get(), sizes[i]);
  }
  // Addresses of the U and V samples that target pixel (x, y) writes.
  uint8_t* U(int32_t x, int32_t y) { return Chroma(1, x, y); }
  uint8_t* V(int32_t x, int32_t y) { return Chroma(2, x, y); }
  // k is 1 for U and 2 for V. All pixels of one hf by vf cell get the same address: with 2 by 2
  // chroma, (5, 3) and (4, 2) both lead to sample (2, 1). In a Yuyv row x 5 is in group 2, so U is
  // at byte 9 and V at byte 11. Packed images have no chroma and give null.
  uint8_t* Chroma(int k, int32_t x, int32_t y) {
    const int32_t cx = x / f.hf, cy = y / f.vf;
    switch (f.kind) {
      case Kind::Yuyv:
        return plane[0] + static_cast<ptrdiff_t>(y) * pitch[0] + 4 * cx + (k == 1 ? 1 : 3);
      case Kind::Planar:
        return plane[k] + static_cast<ptrdiff_t>(cy) * pitch[k] + cx;
      case Kind::TwoPlane:
        return plane[k] + static_cast<ptrdiff_t>(cy) * pitch[k] + 2 * cx;
      default:
        return nullptr;
    }
  }
  // Addresses a packed pixel, or a luma sample of a planar or two-plane image.
  uint8_t* Pixel(int32_t x, int32_t y) {
    return plane[0] + static_cast<ptrdiff_t>(y) * pitch[0] + x * (f.bpp ? f.bpp : 1);
  }
};

inline CodecConvertOptions Options(int32_t interpolation, uint32_t orientation, int32_t dither = 0) {
  CodecConvertOptions o;
  // Fields not set below stay zero.
  std::memset(&o, 0, sizeof(o));
  o.interpolation = interpolation;
  o.orientation = orientation;
  o.passMode = 256;
  o.alpha = 255;
  o.dither = dither;
  return o;
}

struct Conv {
  CodecConverter* c = nullptr;
  CodecStatus status = CodecOk;
  // Reads only the code and size of each image, so later runs may use other images of the same
  // format and size. The result is kept in status instead of being asserted, which lets a test
  // check a refused conversion.
  Conv(const Image& dst, const Image& src, const CodecConvertOptions& o) {
    CodecConvertImageDesc d{dst.f.code, dst.w, dst.h, 0, nullptr};
    CodecConvertImageDesc s{src.f.code, src.w, src.h, 0, nullptr};
    status = CodecConverterCreate(&d, &s, &o, &c);
  }
  ~Conv() { CodecConverterDestroy(c); }
  // The destructor destroys c, so a copy would destroy the same converter twice.
  Conv(const Conv&) = delete;
  Conv& operator=(const Conv&) = delete;
  CodecStatus Run(Image& dst, const Image& src, const CodecRect* r = nullptr) const {
    const uint8_t* sp[3] = {src.plane[0], src.plane[1], src.plane[2]};
    return CodecConverterRun(c, dst.plane, r, dst.pitch, sp, src.pitch);
  }
  CodecStatus RunGeneric(Image& dst, const Image& src, const CodecRect* r = nullptr) const {
    // Keeps the previous setting and puts it back, so a caller that already forced the generic
    // kernel still has it afterwards.
    const bool old = CodecConvertSetGenericOnly(true);
    const CodecStatus st = Run(dst, src, r);
    CodecConvertSetGenericOnly(old);
    return st;
  }
  // passMode counts from 1, so 1 selects pass[0] and 0 isn't allowed. The converter must have been
  // created and must hold that pass.
  CodecConvertPlan& plan(uint32_t passMode) const { return *c->pass[passMode - 1]->plan; }
};

struct BandRecord {
  uint32_t pass;
  CodecRect rect;
};

// Records the bands of every run while it lives.
class BandLog {
 public:
  // Registers this object's address as the context, so the object must stay where it is while
  // observed; that is why copying is deleted.
  BandLog() { old_ = CodecConvertSetBandObserver(&BandLog::Observe, this); }
  ~BandLog() { CodecConvertSetBandObserver(old_, nullptr); }
  BandLog(const BandLog&) = delete;
  BandLog& operator=(const BandLog&) = delete;
  std::vector<BandRecord> bands;

 private:
  // Static because the observer is a plain function pointer; the context brings back the object.
  static void Observe(void* self, uint32_t pass, const CodecRect& r) {
    static_cast<BandLog*>(self)->bands.push_back({pass, r});
  }
  CodecConvertBandObserver old_ = nullptr;
};

// Target position -> un-rotated position (mirror y, mirror x, transpose) and back.
inline std::pair<int32_t, int32_t> Unrotate(uint32_t o, int32_t W, int32_t H, int32_t tx, int32_t ty) {
  if (o & 4) ty = H - 1 - ty;
  if (o & 2) tx = W - 1 - tx;
  // The swap comes last, since both mirrors are measured with the target's W and H. With W 4, H 3
  // and o 7, (0, 0) becomes (3, 2) and then (2, 3).
  if (o & 1) std::swap(tx, ty);
  return {tx, ty};
}
// Undoes Unrotate by taking its steps in reverse: for the same W, H and o, (2, 3) swaps to (3, 2)
// and mirrors back to (0, 0). W and H are again the target's.
inline std::pair<int32_t, int32_t> Rotate(uint32_t o, int32_t W, int32_t H, int32_t ux, int32_t uy) {
  if (o & 1) std::swap(ux, uy);
  if (o & 2) ux = W - 1 - ux;
  if (o & 4) uy = H - 1 - uy;
  return {ux, uy};
}

}  // namespace group_test
