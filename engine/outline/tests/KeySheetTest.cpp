#include "engine/outline/KeySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A synthetic picture: luma per pixel, chroma constant over each 2 x 2 block, so that every source
// format can hold exactly the same picture.
uint8_t LumaAt(int32_t x, int32_t y) {
  return static_cast<uint8_t>(x * 7 + y * 13 + (x * y) % 5);
}
uint8_t UAt(int32_t x, int32_t y) {
  return static_cast<uint8_t>(40 + (x / 2) * 3 + (y / 2) * 5);
}
uint8_t VAt(int32_t x, int32_t y) {
  return static_cast<uint8_t>(200 - (x / 2) * 5 + (y / 2) * 3);
}

// The picture in one of the engine's formats, rows padded by `pad` bytes.
struct Source {
  std::vector<uint8_t> plane[3];
  KVX_Image image{};
};

Source MakeSource(uint32_t format, int32_t W, int32_t H, int32_t pad = 0) {
  Source s;
  s.image.format = format;
  s.image.width = W;
  s.image.height = H;
  auto plane = [&](int32_t k, int32_t rowBytes, int32_t rows) {
    s.image.pitch[k] = rowBytes + pad;
    s.plane[k].assign(static_cast<size_t>(rowBytes + pad) * rows, 0xEE);
    s.image.plane[k] = s.plane[k].data();
  };
  auto at = [&](int32_t k, int32_t x, int32_t y) -> uint8_t& {
    return s.plane[k][static_cast<size_t>(y) * s.image.pitch[k] + x];
  };
  switch (format) {
    case KVX_FMT_YUYV:
    case KVX_FMT_YVYU_SWAP:
      plane(0, 2 * W, H);
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; x += 2) {
          const bool swap = format == KVX_FMT_YVYU_SWAP;
          at(0, 2 * x + 0, y) = swap ? LumaAt(x + 1, y) : LumaAt(x, y);
          at(0, 2 * x + 1, y) = swap ? VAt(x, y) : UAt(x, y);
          at(0, 2 * x + 2, y) = swap ? LumaAt(x, y) : LumaAt(x + 1, y);
          at(0, 2 * x + 3, y) = swap ? UAt(x, y) : VAt(x, y);
        }
      break;
    default: {
      plane(0, W, H);
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) at(0, x, y) = LumaAt(x, y);
      const bool halfHeight = format == KVX_FMT_I420 || format == KVX_FMT_NV12 || format == KVX_FMT_NV21;
      const int32_t ch = halfHeight ? H / 2 : H;
      if (format == KVX_FMT_I420 || format == KVX_FMT_I422 || format == KVX_FMT_I444) {
        const int32_t cw = format == KVX_FMT_I444 ? W : W / 2;
        plane(1, cw, ch);
        plane(2, cw, ch);
        for (int32_t y = 0; y < ch; ++y)
          for (int32_t x = 0; x < cw; ++x) {
            const int32_t sx = format == KVX_FMT_I444 ? x : 2 * x, sy = halfHeight ? 2 * y : y;
            at(1, x, y) = UAt(sx, sy);
            at(2, x, y) = VAt(sx, sy);
          }
      } else {
        plane(1, W, ch);
        const bool vu = format == KVX_FMT_NV21;
        for (int32_t y = 0; y < ch; ++y)
          for (int32_t x = 0; x < W / 2; ++x) {
            const int32_t sy = halfHeight ? 2 * y : y;
            at(1, 2 * x, y) = vu ? VAt(2 * x, sy) : UAt(2 * x, sy);
            at(1, 2 * x + 1, y) = vu ? UAt(2 * x, sy) : VAt(2 * x, sy);
          }
      }
    }
  }
  return s;
}

struct Sheet {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(LINETH_SHEET_BUFFER_BYTES, 0x5A);
  Lineth_SheetImage image{0, nullptr, 0, 0, 0};
  Lineth_FaceBox face{-1, -1, -1, -1};
  Lineth_RotationRecord rotation{-9, -9, -9, -9, -9, -9};
  Lineth_CropRecord crop{-9, -9, -9, -9};
  Sheet() { image.pixels = buffer.data(); }
  int32_t Make(const KVX_Image& src, const Lineth_FaceBox& box, int32_t code, MemMgr* mgr = nullptr) {
    return Lineth_MakeKeySheet(mgr, &src, &image, code, &box, &face, &rotation, &crop);
  }
  uint8_t Y(int32_t x, int32_t y) const { return buffer[static_cast<size_t>(y) * image.pitch + 2 * x]; }
  uint8_t U(int32_t x, int32_t y) const {
    return buffer[static_cast<size_t>(y) * image.pitch + (x / 2) * 4 + 1];
  }
  uint8_t V(int32_t x, int32_t y) const {
    return buffer[static_cast<size_t>(y) * image.pitch + (x / 2) * 4 + 3];
  }
  std::vector<uint8_t> Bytes() const {
    return {buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(image.pitch) * image.height};
  }
};

TEST(KeySheet, CropGeometryOfTheWorkedExamples) {
  struct Case {
    int32_t W, H;
    Lineth_FaceBox face;
    int32_t S, T;
    Lineth_FaceBox inSheet;
    Lineth_CropRecord crop;
  } cases[] = {
      {1000, 800, {300, 200, 200, 200}, 400, 400, {100, 100, 200, 200}, {200, 100, 400, 400}},
      {640, 480, {50, 40, 120, 120}, 400, 382, {86, 69, 208, 208}, {0, 0, 230, 400}},
      // 400 wide keeps the narrow sheet, 401 the wide one; the odd width is made even for the crop.
      {2000, 2000, {600, 600, 400, 300}, 400, 400, {100, 100, 200, 150}, {400, 400, 800, 400}},
      {2000, 2000, {601, 600, 401, 300}, 800, 800, {201, 200, 401, 300}, {400, 400, 800, 800}},
      // The crop's left edge is always even; its top need not be. The last column is never taken.
      {1000, 800, {301, 201, 200, 200}, 400, 400, {101, 100, 200, 200}, {200, 101, 400, 400}},
      {600, 800, {300, 200, 200, 200}, 400, 401, {100, 100, 200, 200}, {200, 100, 399, 400}},
  };
  for (const Case& c : cases) {
    Source src = MakeSource(KVX_FMT_YUYV, c.W, c.H);
    Sheet sheet;
    ASSERT_EQ(sheet.Make(src.image, c.face, LINETH_TURN_NONE), LINETH_OK);
    EXPECT_EQ(sheet.image.format, LINETH_FMT_YUYV);
    EXPECT_EQ(sheet.image.width, c.S);
    EXPECT_EQ(sheet.image.height, c.T) << c.face.x;
    EXPECT_EQ(sheet.image.pitch, 2 * c.S);
    EXPECT_EQ(0, memcmp(&sheet.face, &c.inSheet, sizeof(c.inSheet)))
        << sheet.face.x << " " << sheet.face.y << " " << sheet.face.width;
    EXPECT_EQ(0, memcmp(&sheet.crop, &c.crop, sizeof(c.crop)))
        << sheet.crop.x << " " << sheet.crop.y << " " << sheet.crop.size;
    const Lineth_RotationRecord none{1, 0, sheet.face.x + sheet.face.width / 2,
                                     0, 1, sheet.face.y + sheet.face.height / 2};
    EXPECT_EQ(0, memcmp(&sheet.rotation, &none, sizeof(none)));
  }
}

TEST(KeySheet, SamplesByTheNearestNeighbourRule) {
  // Step 588 (second worked example): sheet sample j takes source (512 + 588 j) >> 10.
  Source src = MakeSource(KVX_FMT_YUYV, 640, 480);
  Sheet sheet;
  ASSERT_EQ(sheet.Make(src.image, {50, 40, 120, 120}, LINETH_TURN_NONE), LINETH_OK);
  for (int32_t i : {0, 1, 2, 100, 381})
    for (int32_t j : {0, 1, 2, 3, 57, 200, 398, 399}) {
      const int32_t sx = (512 + j * 588) >> 10, sy = (512 + i * 588) >> 10;
      ASSERT_EQ(sheet.Y(j, i), LumaAt(sx, sy)) << j << "," << i;
      const int32_t cx = (512 + (j & ~1) * 588) >> 10;
      ASSERT_EQ(sheet.U(j, i), UAt(cx, sy));
      ASSERT_EQ(sheet.V(j, i), VAt(cx, sy));
    }
}

TEST(KeySheet, EveryFormatAndPaddedRowsGiveTheSameSheet) {
  // Step 1024 and an even crop top: all seven formats hold the same picture and give the same bytes,
  // also with padded rows (each plane addressed with its own pitch).
  const Lineth_FaceBox face{300, 200, 200, 200};
  Source ref = MakeSource(KVX_FMT_YUYV, 1000, 800);
  Sheet expected;
  ASSERT_EQ(expected.Make(ref.image, face, LINETH_TURN_NONE), LINETH_OK);
  for (uint32_t format : {KVX_FMT_YUYV, KVX_FMT_YVYU_SWAP, KVX_FMT_I420, KVX_FMT_I422, KVX_FMT_NV12,
                          KVX_FMT_NV21, KVX_FMT_NV16})
    for (int32_t pad : {0, 12}) {
      Source src = MakeSource(format, 1000, 800, pad);
      Sheet sheet;
      ASSERT_EQ(sheet.Make(src.image, face, LINETH_TURN_NONE), LINETH_OK) << std::hex << format;
      EXPECT_EQ(sheet.Bytes(), expected.Bytes()) << std::hex << format << " pad " << std::dec << pad;
    }
}

TEST(KeySheet, OddHeightWithHalfHeightChromaFillsTheLastRow) {
  // H = 500 gives cropH 399 and T = 399: the last sheet row repeats the quarter row above it.
  const Lineth_FaceBox face{300, 200, 200, 200};
  for (uint32_t format : {KVX_FMT_I420, KVX_FMT_NV12, KVX_FMT_NV21}) {
    Source src = MakeSource(format, 1000, 500);
    Sheet sheet;
    ASSERT_EQ(sheet.Make(src.image, face, LINETH_TURN_NONE), LINETH_OK);
    ASSERT_EQ(sheet.image.height, 399);
    for (int32_t x = 0; x < 400; x += 2) {
      ASSERT_EQ(sheet.U(x, 398), sheet.U(x, 397)) << std::hex << format;
      ASSERT_EQ(sheet.V(x, 398), sheet.V(x, 397));
      ASSERT_EQ(sheet.U(x, 398), UAt(200 + x, 100 + 396));
    }
  }
}

TEST(KeySheet, RefusesWhatItCannotConvert) {
  struct Case {
    const char* what;
    uint32_t format;
    int32_t W, H;
    Lineth_FaceBox face;
  } cases[] = {
      {"0x604 has no conversion to the sheet", KVX_FMT_I444, 1000, 800, {300, 200, 200, 200}},
      {"an unknown format", 0x999, 1000, 800, {300, 200, 200, 200}},
      {"a face wholly left of the image: crop width 0", KVX_FMT_YUYV, 1000, 800, {-500, 200, 200, 200}},
      {"a zero face width", KVX_FMT_YUYV, 1000, 800, {300, 200, 0, 200}},
      {"a sheet taller than the caller's buffer", KVX_FMT_YUYV, 1000, 4000, {-251, 1000, 200, 200}},
  };
  for (const Case& c : cases) {
    Source src = MakeSource(c.format == 0x999 ? static_cast<uint32_t>(KVX_FMT_YUYV) : c.format, c.W, c.H);
    src.image.format = c.format;
    Sheet sheet;
    EXPECT_EQ(sheet.Make(src.image, c.face, LINETH_TURN_NONE), LINETH_ERR_CONVERT) << c.what;
    EXPECT_EQ(sheet.crop.size, -9) << c.what;
    EXPECT_EQ(sheet.image.pixels[0], 0x5A) << c.what;
  }
  // A pitch that does not hold a row is refused too.
  Source src = MakeSource(KVX_FMT_I420, 1000, 800);
  src.image.pitch[1] = 100;
  Sheet sheet;
  EXPECT_EQ(sheet.Make(src.image, {300, 200, 200, 200}, LINETH_TURN_NONE), LINETH_ERR_CONVERT);
}

TEST(KeySheet, BadRotationCodeLeavesTheSheetUnturned) {
  Source src = MakeSource(KVX_FMT_YUYV, 1000, 800);
  Sheet upright, bad;
  ASSERT_EQ(upright.Make(src.image, {300, 200, 200, 200}, LINETH_TURN_NONE), LINETH_OK);
  EXPECT_EQ(bad.Make(src.image, {300, 200, 200, 200}, 7), LINETH_ERR_ROTATION);
  EXPECT_EQ(bad.Bytes(), upright.Bytes());
  EXPECT_EQ(bad.crop.size, 400);
  EXPECT_EQ(bad.face.width, 200);
  EXPECT_EQ(bad.rotation.a, -9);
}

// The source pixel under pixel (ux, uy) of the face's upright frame for each turn of a W x H source.
void UprightToSource(int32_t code, int32_t W, int32_t H, int32_t ux, int32_t uy, int32_t* sx, int32_t* sy) {
  if (code == LINETH_TURN_90) {
    *sx = uy, *sy = H - 1 - ux;
  } else if (code == LINETH_TURN_270) {
    *sx = W - 1 - uy, *sy = ux;
  } else {
    *sx = W - 1 - ux, *sy = H - 1 - uy;
  }
}

TEST(KeySheet, TurnedFacesAreCutFromTheirUprightFrame) {
  // A face lying on its side or upside down gets the sheet that the source turned upright gives,
  // and the records map every sheet point to the source pixel under that sheet's point.
  const int32_t W = 1000, H = 800;
  Source src = MakeSource(KVX_FMT_YUYV, W, H);
  const Lineth_FaceBox face{310, 201, 200, 160};
  const struct {
    int32_t code;
    Lineth_FaceBox upright;  // the face box in the upright frame (exclusive right and bottom)
  } cases[] = {{LINETH_TURN_90, {H - 201 - 160, 310, 160, 200}},
               {LINETH_TURN_270, {201, W - 310 - 200, 160, 200}},
               {LINETH_TURN_180, {W - 310 - 200, H - 201 - 160, 200, 160}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const bool quarter = c.code != LINETH_TURN_180;
    const int32_t UW = quarter ? H : W, UH = quarter ? W : H;
    // The upright frame as a picture of its own, luma only (chroma neutral).
    Source up;
    up.image.format = KVX_FMT_YUYV;
    up.image.width = UW;
    up.image.height = UH;
    up.image.pitch[0] = 2 * UW;
    up.plane[0].assign(static_cast<size_t>(2) * UW * UH, 128);
    up.image.plane[0] = up.plane[0].data();
    for (int32_t y = 0; y < UH; ++y)
      for (int32_t x = 0; x < UW; ++x) {
        int32_t sx, sy;
        UprightToSource(c.code, W, H, x, y, &sx, &sy);
        up.plane[0][(static_cast<size_t>(y) * UW + x) * 2] = LumaAt(sx, sy);
      }
    Sheet turned, upright;
    ASSERT_EQ(turned.Make(src.image, face, c.code), LINETH_OK);
    ASSERT_EQ(upright.Make(up.image, c.upright, LINETH_TURN_NONE), LINETH_OK);
    ASSERT_EQ(turned.image.width, upright.image.width);
    ASSERT_EQ(turned.image.height, upright.image.height);
    EXPECT_EQ(0, memcmp(&turned.face, &upright.face, sizeof(upright.face)));
    for (int32_t y = 0; y < turned.image.height; ++y)
      for (int32_t x = 0; x < turned.image.width; ++x)
        ASSERT_EQ(turned.Y(x, y), upright.Y(x, y)) << x << "," << y;
    // Chroma: the pair's first sample's own pixel in the source.
    const int32_t step = upright.crop.size * 1024 / upright.image.width;
    for (int32_t y : {0, 77, turned.image.height - 1})
      for (int32_t x : {0, 2, 150, turned.image.width - 2}) {
        int32_t sx, sy;
        UprightToSource(c.code, W, H, upright.crop.x + ((512 + x * step) >> 10),
                        upright.crop.y + ((512 + y * step) >> 10), &sx, &sy);
        EXPECT_EQ(turned.U(x, y), UAt(sx, sy)) << x << "," << y;
        EXPECT_EQ(turned.V(x, y), VAt(sx, sy)) << x << "," << y;
      }
    // Points of the sheet: through the turn and the crop record into the source, exactly where the
    // upright sheet's crop record puts them, turned.
    int32_t pts[95][2], back[95][2];
    for (int32_t i = 0; i < 95; ++i)
      pts[i][0] = (i * 37) % turned.image.width, pts[i][1] = (i * 53 + 11) % turned.image.height;
    Lineth_UnrotatePoints(pts, back, &turned.rotation);
    for (int32_t i = 0; i < 95; ++i) {
      const int32_t sx =
          static_cast<int32_t>(static_cast<int64_t>(back[i][0]) * turned.crop.size / turned.crop.sheetWidth) +
          turned.crop.x;
      const int32_t sy =
          static_cast<int32_t>(static_cast<int64_t>(back[i][1]) * turned.crop.size / turned.crop.sheetWidth) +
          turned.crop.y;
      int32_t wx, wy;
      UprightToSource(c.code, W, H, pts[i][0] * upright.crop.size / upright.crop.sheetWidth + upright.crop.x,
                      pts[i][1] * upright.crop.size / upright.crop.sheetWidth + upright.crop.y, &wx, &wy);
      ASSERT_EQ(sx, wx) << "point " << i;
      ASSERT_EQ(sy, wy) << "point " << i;
    }
  }
  // The half-turn record maps (x, y) to (2 cx - x, 2 cy - y).
  const Lineth_RotationRecord half{-1, 0, 50, 0, -1, 70};
  int32_t in[95][2] = {}, out[95][2];
  in[3][0] = 10, in[3][1] = 20;
  Lineth_UnrotatePoints(in, out, &half);
  EXPECT_EQ(out[3][0], 90);
  EXPECT_EQ(out[3][1], 120);
}

TEST(KeySheet, NoMemoryLeavesTheRecordsAsTheyWere) {
  Source src = MakeSource(KVX_FMT_I420, 1000, 800);
  std::vector<uint8_t> arena(200000);
  MemMgr* mgr = MemMgrCreate(arena.data(), static_cast<int32_t>(arena.size()));
  Sheet sheet;
  EXPECT_EQ(sheet.Make(src.image, {300, 200, 200, 200}, LINETH_TURN_NONE, mgr), LINETH_ERR_NO_MEMORY);
  EXPECT_EQ(sheet.image.width, 0);
  EXPECT_EQ(sheet.crop.size, -9);
  EXPECT_EQ(sheet.face.x, -1);
  // Everything taken was returned: the whole arena is free again.
  void* all = MemAlloc(mgr, 190000);
  EXPECT_NE(all, nullptr);
}

}  // namespace
