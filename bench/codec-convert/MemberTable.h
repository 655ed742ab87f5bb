#pragma once
// The member table's images, peer chains and cases, shared by the table (MemberTable.cpp) and the
// files that add rows to it (MemberRows.cpp).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace member_table {

constexpr uint32_t kI420 = 0x50000811, kI422 = 0x50000810, kI444 = 0x50000800;
constexpr uint32_t kNv21 = 0x70000002, kNv12 = 0x70000003, kNv16 = 0x70000004;
constexpr uint32_t kYuyv = 0x50000010, kBgr24 = 0x16000777, kRgb24 = 0x16001777, kBgrx = 0x17000777;
constexpr uint32_t kR565 = 0x15000454, kB565 = 0x15001454;

// One image of a format the table uses, planes filled with noise.
struct Img {
  int w = 0, h = 0;
  std::vector<uint8_t> buf;
  uint8_t* plane[3] = {};
  int32_t pitch[3] = {};
  Img(uint32_t fmt, int width, int height) : w(width), h(height) {
    int hf = 1, vf = 1, bpp = 0;
    bool planar = false, pairs = false;
    switch (fmt) {
      case kI420:
        planar = true, hf = vf = 2;
        break;
      case kI422:
        planar = true, hf = 2;
        break;
      case kI444:
        planar = true;
        break;
      case kNv21:
      case kNv12:
        pairs = true, hf = vf = 2;
        break;
      case kNv16:
        pairs = true, hf = 2;
        break;
      case kBgrx:
        bpp = 4;
        break;
      case kBgr24:
      case kRgb24:
        bpp = 3;
        break;
      default:  // 5-6-5 and Y0 U Y1 V
        bpp = 2;
        break;
    }
    const int cw = (w + hf - 1) / hf, ch = (h + vf - 1) / vf;
    if (planar) {
      buf.assign(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch, 0);
      plane[0] = buf.data();
      plane[1] = plane[0] + static_cast<size_t>(w) * h;
      plane[2] = plane[1] + static_cast<size_t>(cw) * ch;
      pitch[0] = w;
      pitch[1] = pitch[2] = cw;
    } else if (pairs) {
      buf.assign(static_cast<size_t>(w) * h + static_cast<size_t>(cw) * 2 * ch, 0);
      plane[0] = buf.data();
      uint8_t* c = plane[0] + static_cast<size_t>(w) * h;
      plane[1] = fmt == kNv21 ? c + 1 : c;
      plane[2] = fmt == kNv21 ? c : c + 1;
      pitch[0] = w;
      pitch[1] = pitch[2] = cw * 2;
    } else {
      buf.assign(static_cast<size_t>(w) * h * bpp, 0);
      plane[0] = plane[1] = plane[2] = buf.data();
      pitch[0] = pitch[1] = pitch[2] = w * bpp;
    }
    uint32_t s = static_cast<uint32_t>(fmt) ^ 0x9e3779b9u;
    for (auto& b : buf) b = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 16);
  }
  uint8_t* pairs() const { return std::min(plane[1], plane[2]); }
};

// Intermediate buffers of the peer chains, made on the unmeasured first run.
struct Scratch {
  std::vector<uint8_t> a, b, c;
  uint8_t* A(size_t n) { return (a.size() < n ? a.resize(n) : void()), a.data(); }
  uint8_t* B(size_t n) { return (b.size() < n ? b.resize(n) : void()), b.data(); }
  uint8_t* C(size_t n) { return (c.size() < n ? c.resize(n) : void()), c.data(); }
};

using Peer = std::function<void(const Img& s, Img& d, Scratch& t)>;

struct Case {
  uint32_t dst, src;
  int sw, sh, dw, dh;  // the target in its own (turned) frame
  uint32_t orientation;
  int32_t interpolation, dither;
  const char* peerName;  // null: libyuv has no call or chain for the case
  Peer peer;
  // Non-zero: the class of the aligned pass is set to it, for members that take the interior only
  // in a class the plan builder gives other frames (as the group tests set it).
  uint32_t interiorClass = 0;
};

// I420 planes of a w x h image inside one buffer.
struct I420View {
  uint8_t *y, *u, *v;
  int w, h;
  I420View(uint8_t* base, int width, int height) : w(width), h(height) {
    y = base;
    u = y + static_cast<size_t>(w) * h;
    v = u + static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
  }
  static size_t Bytes(int w, int h) {
    return static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
  }
  int cw() const { return (w + 1) / 2; }
};

// Rows beyond the table's first cases, so that every member of the three groups has one.
std::vector<Case> AddedRows();

}  // namespace member_table
