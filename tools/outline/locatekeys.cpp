// Runs the face detector on a photo and the key-point locator on every face it finds; prints the 16
// points of each face and, when an output file is named, draws them.
//
// The locator's nose, mouth and eye cascades are the trained ones (data/outline/locator-*.bin, read at start); a
// face whose eyes the eye cascade misses gets them from the finder's dark-band estimate.
// tools/outline/locatorsteps measures each of the locator's steps against the outline teacher.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/MemMgr.h"
#include "engine/outline/Locator.h"
#include "engine/outline/TrainedTables.h"
#include "tools/common/ToolCli.h"
#include "tools/detect/Photo.h"

namespace {

// Indexed by key-point number, the same numbering as ColourOf and the coordinate pairs in pts; a
// change of order has to be made in all three.
const char* const kNames[16] = {"eye A outer", "brow A outer", "brow A inner", "eye A inner",
                                "eye B inner", "brow B inner", "brow B outer", "eye B outer",
                                "mouth A",     "upper lip",    "mouth B",      "lower lip",
                                "edge A",      "edge B",       "chin",         "nose"};

struct Rgb {
  uint8_t r, g, b;
};

Rgb ColourOf(int32_t i) {
  if (i == 0 || i == 3 || i == 4 || i == 7) return {0, 230, 0};    // eye corners
  if (i == 1 || i == 2 || i == 5 || i == 6) return {255, 220, 0};  // brows
  if (i >= 8 && i <= 11) return {255, 40, 40};                     // mouth
  if (i == 15) return {255, 0, 255};                               // nose
  return {40, 140, 255};                                           // face edges and chin
}

// Draws two crossing bars, each 2 * r + 1 long and three pixels thick. The bounds test is made per
// pixel, so a point at or beyond the photo's edge is drawn as far as it fits.
void Cross(RgbPhoto& p, int32_t x, int32_t y, int32_t r, Rgb c) {
  for (int32_t d = -r; d <= r; ++d)
    for (int32_t t = -1; t <= 1; ++t) {
      const int32_t pts[2][2] = {{x + d, y + t}, {x + t, y + d}};
      for (const auto& q : pts) {
        if (q[0] < 0 || q[1] < 0 || q[0] >= p.width || q[1] >= p.height) continue;
        uint8_t* px = &p.rgb[(static_cast<size_t>(q[1]) * p.width + q[0]) * 3];
        px[0] = c.r, px[1] = c.g, px[2] = c.b;
      }
    }
}

// The photo as packed 4:2:2 (Y0 U Y1 V), the format the locator takes for every orientation.
std::vector<uint8_t> ToYuyv(const RgbPhoto& p, int32_t* pitch) {
  *pitch = (p.width * 2 + 3) & ~3;
  // Rows are padded to a multiple of four bytes, which gives an odd width a complete last group:
  // width 5 makes (10 + 3) & ~3 = 12. Bytes that no pixel writes, such as the last V of that row,
  // stay at the neutral 128.
  std::vector<uint8_t> out(static_cast<size_t>(*pitch) * p.height, 128);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      const uint8_t* s = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
      const int32_t R = s[0], G = s[1], B = s[2];
      uint8_t* row = out.data() + static_cast<size_t>(y) * *pitch;
      // Limited-range luma: black gives 16 and white 219 + 16 = 235, so no clamp is needed here.
      row[2 * x] = static_cast<uint8_t>(((66 * R + 129 * G + 25 * B + 128) >> 8) + 16);
      // Chroma is not averaged over the pair: the even pixel supplies U and the odd one V.
      const int32_t chroma = (x & 1) == 0 ? ((-38 * R - 74 * G + 112 * B + 128) >> 8) + 128
                                          : ((112 * R - 94 * G - 18 * B + 128) >> 8) + 128;
      // Each pair of pixels takes four bytes, so x = 5 writes its V at 4 * 2 + 3 = 11.
      row[4 * (x >> 1) + ((x & 1) == 0 ? 1 : 3)] = static_cast<uint8_t>(std::clamp(chroma, 0, 255));
    }
  return out;
}

// Rounds to the nearest quarter turn, then maps it to the locator's code, which does not follow
// the turn's order: 80 degrees gives (80 + 45) / 90 = 1 and code 2, while 180 gives code 4 and 270
// code 3.
int32_t OrientationOf(int32_t degrees) {
  switch (((degrees + 45) / 90) % 4) {
    case 1:
      return 2;  // chin toward the right
    case 2:
      return 4;
    case 3:
      return 3;
    default:
      return 1;
  }
}

// Scales the rectangle to a square by picking single source pixels. Both ends are inclusive: l =
// 10, r = 521 and side 256 span 512 pixels, so x = 1 reads column 12. Coordinates outside the
// photo are clamped, which repeats its border pixels, so callers may pass a rectangle that sticks
// out.
RgbPhoto Crop(const RgbPhoto& p, int32_t l, int32_t t, int32_t r, int32_t b, int32_t side) {
  RgbPhoto out;
  out.width = side;
  out.height = side;
  out.rgb.resize(static_cast<size_t>(side) * side * 3);
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      const int32_t sx = std::clamp(l + x * (r - l + 1) / side, 0, p.width - 1);
      const int32_t sy = std::clamp(t + y * (b - t + 1) / side, 0, p.height - 1);
      memcpy(&out.rgb[(static_cast<size_t>(y) * side + x) * 3],
             &p.rgb[(static_cast<size_t>(sy) * p.width + sx) * 3], 3);
    }
  return out;
}

}  // namespace

const toolcli::Tool kTool{
    "locatekeys",
    "Usage: locatekeys PHOTO [OUT.png] [--sheet]",
    "Runs the face detector on a PNG or JPEG photo and the key-point locator on every face; prints the\n"
    "16 points of each face and, when OUT.png is named, draws them on the photo (with --sheet: a\n"
    "contact sheet of each face before and after).",
    {{"--sheet"}}};

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  // The outline library's trained tables, read at start: without them no face gets its points.
  if (std::string why; !Lineth_LoadTrainedTables(&why)) {
    fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  const auto sheetAt = [&](int i) { return strcmp(argv[i], "--sheet") == 0; };
  // The order of the tests matters: each index is checked against argc before strcmp reads it.
  // Since --sheet is accepted only as the last of three arguments, argc == 4 stands for
  // contact-sheet mode from here on.
  if (argc < 2 || argc > 4 || sheetAt(1) || (argc >= 3 && sheetAt(2)) || (argc == 4 && !sheetAt(3)))
    return toolcli::UsageError(kTool, "expected a photo, then at most an output file and --sheet");
  RgbPhoto photo;
  std::string error;
  if (!LoadPhoto(argv[1], &photo, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<FoundFace> faces;
  const int32_t drc = DetectInPhoto(photo, &faces);
  if (drc != 0) {
    fprintf(stderr, "detection failed: result %d\n", drc);
    return 1;
  }
  int32_t pitch = 0;
  const std::vector<uint8_t> yuyv = ToYuyv(photo, &pitch);
  // The record only points at yuyv's bytes, so yuyv has to outlive every locator call.
  const Lineth_LocatorImage image{photo.width, photo.height, LOC_FMT_YUYV, pitch, yuyv.data()};
  // Work memory of 64 MiB for the locator; uint64_t elements give it eight-byte alignment. It is
  // declared outside the loop because the manager built on it serves every face.
  std::vector<uint64_t> block((64u << 20) / 8);
  MemMgr* mgr = MemMgrCreate(block.data(), 64 << 20);
  // Crosses go onto a copy, so photo can still supply the unmarked crops.
  RgbPhoto drawn = photo;
  std::vector<RgbPhoto> sheet;
  printf("%zu face(s) in %s (%d x %d)\n", faces.size(), argv[1], photo.width, photo.height);
  for (size_t k = 0; k < faces.size(); ++k) {
    const FoundFace& f = faces[k];
    // Sixteen x, y pairs, zeroed so that an entry the locator leaves unwritten prints as 0.
    int32_t pts[32] = {};
    // The box is limited to the photo's pixels with inclusive ends: in a photo 640 wide, right is
    // at most 639.
    Lineth_LocatorRequest req{std::max(f.left, 0),
                              std::max(f.top, 0),
                              std::min(f.right, photo.width - 1),
                              std::min(f.bottom, photo.height - 1),
                              OrientationOf(f.degrees),
                              0,
                              pts,
                              8};
    const int32_t rc = Lineth_LocateKeyPoints(mgr, &image, &req, nullptr, nullptr);
    printf("face %zu: box %d %d %d %d, %d degrees, locator result %d\n", k, req.left, req.top, req.right,
           req.bottom, f.degrees, rc);
    // Results 0, 4 and 6 go on to print and draw the points; with any other result the face gets
    // just its box line.
    if (rc != 0 && rc != 4 && rc != 6) continue;
    // The cross grows with the face: a box 400 wide gives arms of 10 pixels, and small boxes keep
    // at least 2.
    const int32_t r = std::max(2, (req.right - req.left) / 40);
    for (int32_t i = 0; i < 16; ++i) {
      printf("  %2d %-13s %5d %5d\n", i, kNames[i], pts[2 * i], pts[2 * i + 1]);
      Cross(drawn, pts[2 * i], pts[2 * i + 1], r, ColourOf(i));
    }
    if (argc == 4) {
      // The crop is made square from the box's width alone: a width of 200 gives a margin of 50
      // and a side of 300, measured down from 50 above the top.
      const int32_t w = req.right - req.left, pad = w / 4;
      const int32_t l = req.left - pad, t = req.top - pad, rr = req.right + pad,
                    b = req.top - pad + (w + 2 * pad);
      // Pushed in pairs, unmarked then marked; the layout below relies on even entries being the
      // left ones.
      sheet.push_back(Crop(photo, l, t, rr, b, 256));
      sheet.push_back(Crop(drawn, l, t, rr, b, 256));
    }
  }
  if (argc >= 3) {
    RgbPhoto out = drawn;
    if (argc == 4) {
      // Pairs side by side, one face a row.
      out.width = 2 * 256 + 12;
      // At least one row, so the picture has a height even when no face gave points.
      out.height = std::max<int32_t>(1, static_cast<int32_t>(sheet.size() / 2)) * (256 + 8);
      out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, 255);
      for (size_t i = 0; i < sheet.size(); ++i) {
        // Cells are 264 apart with a small margin: entry 3, the marked crop of the second pair,
        // starts at x = 264 + 2 = 266 and y = 264 + 4 = 268.
        const int32_t ox = (i % 2) * (256 + 8) + 2, oy = static_cast<int32_t>(i / 2) * (256 + 8) + 4;
        for (int32_t y = 0; y < 256; ++y)
          memcpy(&out.rgb[(static_cast<size_t>(oy + y) * out.width + ox) * 3],
                 &sheet[i].rgb[static_cast<size_t>(y) * 256 * 3], 256 * 3);
      }
    }
    if (!SavePng(argv[2], out, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    printf("drawn into %s\n", argv[2]);
  }
  return 0;
}
