// skinfx: one skin effect on the faces of a photo.
//
//   skinfx apply <photo> <points.txt> <effect> <level> <out.png>
//   skinfx draw <photo> <points.txt> <out.png> [zoom]      face crop with the points and a 10-pixel grid
//   skinfx sheet [--cheeks | --eyes] <out.png> <photo> <points.txt> [<photo> <points.txt>...] -- <effect:level>...
//
// With --cheeks the sheet shows the middle of the face (below the eyes, above the chin) enlarged, for
// the texture effects; with --eyes the band of the eyes.
//
// Effects: brighten, foundation, mend, teeth, blemish, mask, soften, soften-luma, shine, eyes, eyebags, and
// the graph-cut skin extraction drawn like the mask: extract (one shot, with each face's 16-point form),
// extract-95 (one shot with the whole outline, for points files that place all 95), extract-rect (one shot from the face boxes) and extract-tracked (5 tracked calls, the last mask). The
// sheet has one row per effect and, for each photo in turn, the face crop before and after.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/common/ToolCli.h"
#include "tools/skinfx/SkinPhoto.h"

namespace {

const toolcli::Tool kTool{
    "skinfx",
    "Usage: skinfx apply PHOTO POINTS.txt EFFECT LEVEL OUT.png\n"
    "       skinfx draw PHOTO POINTS.txt OUT.png [ZOOM]\n"
    "       skinfx sheet [--cheeks | --eyes] OUT.png PHOTO POINTS.txt [PHOTO POINTS.txt]... -- "
    "EFFECT:LEVEL...",
    "Applies one skin effect at a level (0-100) to the faces of a photo whose outlines a points file\n"
    "holds, draws the points on a face crop with a 10-pixel grid, or builds a before/after contact\n"
    "sheet (--cheeks: the middle of the face enlarged, --eyes: the band of the eyes). Effects:\n"
    "brighten, foundation, mend, teeth, blemish, mask, soften, soften-luma, shine, eyes, eyebags, and\n"
    "the skin extraction drawn like the mask: extract, extract-95, extract-rect, extract-tracked.",
    {{"--cheeks"}, {"--eyes"}}};

int Fail(const std::string& message) {
  fprintf(stderr, "%s: %s\n", kTool.name, message.c_str());
  return 1;
}

void Put(RgbPhoto& p, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
  uint8_t* d = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
  d[0] = r, d[1] = g, d[2] = b;
}

// Crops of the sheet: the face box grown by a quarter on every side; the cheeks (the band of the face box
// from 40 % to 80 % of its height and 10 % to 90 % of its width); the eyes (15 % to 45 % of its height).
enum class CropKind { kFace, kCheeks, kEyes };

KFS_Rect CropOf(const KFS_Rect& f, int32_t w, int32_t h, CropKind kind = CropKind::kFace) {
  if (kind != CropKind::kFace) {
    const int32_t fw = f.right - f.left, fh = f.bottom - f.top;
    const int32_t t = kind == CropKind::kCheeks ? fh * 2 / 5 : fh * 3 / 20;
    const int32_t b = kind == CropKind::kCheeks ? fh * 4 / 5 : fh * 9 / 20;
    return KFS_Rect{std::max(f.left + fw / 10, 0), std::max(f.top + t, 0), std::min(f.right - fw / 10, w),
                    std::min(f.top + b, h)};
  }
  const int32_t gx = (f.right - f.left) / 4, gy = (f.bottom - f.top) / 4;
  return KFS_Rect{std::max(f.left - gx, 0), std::max(f.top - gy, 0), std::min(f.right + gx, w),
                  std::min(f.bottom + gy, h)};
}

// Bilinear resize of a crop to a height of `outH`.
RgbPhoto Crop(const RgbPhoto& p, const KFS_Rect& r, int32_t outH) {
  RgbPhoto out;
  const int32_t cw = r.right - r.left, ch = r.bottom - r.top;
  out.height = outH;
  out.width = std::max(1, cw * outH / ch);
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) {
      const double sx = r.left + (x + 0.5) * cw / out.width - 0.5,
                   sy = r.top + (y + 0.5) * ch / out.height - 0.5;
      const int32_t x0 = std::clamp(static_cast<int32_t>(sx), 0, p.width - 1),
                    y0 = std::clamp(static_cast<int32_t>(sy), 0, p.height - 1);
      const int32_t x1 = std::min(x0 + 1, p.width - 1), y1 = std::min(y0 + 1, p.height - 1);
      const double fx = std::clamp(sx - x0, 0.0, 1.0), fy = std::clamp(sy - y0, 0.0, 1.0);
      for (int32_t k = 0; k < 3; ++k) {
        auto at = [&](int32_t xx, int32_t yy) {
          return p.rgb[(static_cast<size_t>(yy) * p.width + xx) * 3 + k];
        };
        const double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                         (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        out.rgb[(static_cast<size_t>(y) * out.width + x) * 3 + k] = static_cast<uint8_t>(v + 0.5);
      }
    }
  return out;
}

int Apply(int argc, char** argv) {
  if (argc != 7) return toolcli::UsageError(kTool, "apply takes PHOTO POINTS.txt EFFECT LEVEL OUT.png");
  RgbPhoto photo;
  std::vector<PhotoFace> faces;
  std::string error;
  SkinEffect effect;
  if (!LoadPhotoWithPoints(argv[2], argv[3], &photo, &faces, &error)) return Fail(error);
  if (!ParseEffect(argv[4], &effect)) return Fail(std::string("unknown effect ") + argv[4]);
  YuyvPhoto im = ToYuyv(photo);
  const int32_t rc = ApplyEffect(&im, faces, effect, atoi(argv[5]));
  if (rc != 0) return Fail("effect failed: result " + std::to_string(rc));
  if (!SavePng(argv[6], ToRgb(im), &error)) return Fail(error);
  return 0;
}

int Draw(int argc, char** argv) {
  if (argc != 5 && argc != 6) return toolcli::UsageError(kTool, "draw takes PHOTO POINTS.txt OUT.png [ZOOM]");
  RgbPhoto photo;
  std::vector<PhotoFace> faces;
  std::string error;
  if (!LoadPhotoWithPoints(argv[2], argv[3], &photo, &faces, &error)) return Fail(error);
  const int32_t zoom = argc == 6 ? std::clamp(atoi(argv[5]), 1, 8) : 3;
  const KFS_Rect r = CropOf(faces[0].box, photo.width, photo.height);
  RgbPhoto out = Crop(photo, r, (r.bottom - r.top) * zoom);
  // Grid in photo coordinates: every 10 pixels dark, every 50 light.
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) {
      const int32_t px = r.left + x / zoom, py = r.top + y / zoom;
      const bool onX = x % zoom == 0 && px % 10 == 0, onY = y % zoom == 0 && py % 10 == 0;
      if (!onX && !onY) continue;
      const bool major = (onX && px % 50 == 0) || (onY && py % 50 == 0);
      if (major) {
        Put(out, x, y, 255, 255, 0);
      } else if ((x + y) % 2 == 0) {
        Put(out, x, y, 0, 0, 0);
      }
    }
  for (const PhotoFace& f : faces)
    for (int32_t i = 0; i < KVX_OUTLINE_POINTS; ++i) {
      const KVX_Point p = f.points[static_cast<size_t>(i)];
      if (p.x == (f.box.left + f.box.right) / 2 && p.y == (f.box.top + f.box.bottom) / 2) continue;
      const int32_t cx = (p.x - r.left) * zoom + zoom / 2, cy = (p.y - r.top) * zoom + zoom / 2;
      const uint8_t g = static_cast<uint8_t>(i * 53 % 200);
      for (int32_t k = -zoom * 2; k <= zoom * 2; ++k)
        Put(out, cx + k, cy, 255, g, 255), Put(out, cx, cy + k, 255, g, 255);
    }
  if (!SavePng(argv[4], out, &error)) return Fail(error);
  return 0;
}

int Sheet(int argc, char** argv) {
  CropKind crop = CropKind::kFace;
  if (argc > 2 && (std::string(argv[2]) == "--cheeks" || std::string(argv[2]) == "--eyes")) {
    crop = std::string(argv[2]) == "--cheeks" ? CropKind::kCheeks : CropKind::kEyes;
    ++argv, --argc;
  }
  if (argc < 7)
    return toolcli::UsageError(kTool, "sheet takes OUT.png, photos with their points, -- and the effects");
  struct Input {
    RgbPhoto photo;
    std::vector<PhotoFace> faces;
  };
  std::vector<Input> inputs;
  int32_t i = 3;
  std::string error;
  for (; i + 1 < argc && std::string(argv[i]) != "--"; i += 2) {
    Input in;
    if (!LoadPhotoWithPoints(argv[i], argv[i + 1], &in.photo, &in.faces, &error)) return Fail(error);
    inputs.push_back(std::move(in));
  }
  if (i >= argc || std::string(argv[i]) != "--")
    return toolcli::UsageError(kTool, "missing -- before the effects");
  const int32_t cellH = 260, gap = 6;
  std::vector<std::vector<RgbPhoto>> rows;
  for (++i; i < argc; ++i) {
    const std::string item = argv[i];
    const size_t colon = item.find(':');
    SkinEffect effect;
    if (!ParseEffect(item.substr(0, colon), &effect)) return Fail("unknown effect " + item);
    const int32_t level = colon == std::string::npos ? 100 : atoi(item.c_str() + colon + 1);
    rows.emplace_back();
    for (const Input& in : inputs) {
      YuyvPhoto im = ToYuyv(in.photo);
      const RgbPhoto before = ToRgb(im);
      const int32_t rc = ApplyEffect(&im, in.faces, effect, level);
      if (rc != 0) fprintf(stderr, "%s: result %d\n", item.c_str(), rc);
      const KFS_Rect r = CropOf(in.faces[0].box, im.width, im.height, crop);
      const RgbPhoto after = ToRgb(im);
      size_t changed = 0;
      for (size_t k = 0; k < after.rgb.size(); k += 3)
        changed += before.rgb[k] != after.rgb[k] || before.rgb[k + 1] != after.rgb[k + 1] ||
                   before.rgb[k + 2] != after.rgb[k + 2];
      rows.back().push_back(Crop(before, r, cellH));
      rows.back().push_back(Crop(after, r, cellH));
      printf("row %zu: %s, %zu pixels changed\n", rows.size(), item.c_str(), changed);
    }
  }
  const RgbPhoto sheet = PairSheet(rows, cellH, gap);
  if (!SavePng(argv[2], sheet, &error)) return Fail(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "apply") return Apply(argc, argv);
  if (cmd == "draw") return Draw(argc, argv);
  if (cmd == "sheet") return Sheet(argc, argv);
  return toolcli::UsageError(kTool, cmd.empty() ? "expected apply, draw or sheet"
                                                : "unknown command " + cmd + " (apply, draw or sheet)");
}
