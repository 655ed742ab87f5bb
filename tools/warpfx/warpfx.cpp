// warpfx <photo> <outline.txt> <warp> <level> <out.png|jpg>
//
// Applies one face-shape warp at a level (0..100) to the faces of a photo, working on the engine's
// packed 4:2:2 image as the engine does. The outline file holds one or more 95-point outlines, one
// "x y" pair a line ('#' starts a comment). Warps: slender, eyes, smile, nose, cheek, highlight.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/warp/Warp.h"
#include "tools/common/ToolCli.h"
#include "tools/yuvconv/YuvConvert.h"

namespace {

const toolcli::Tool kTool{
    "warpfx",
    "Usage: warpfx PHOTO OUTLINE.txt WARP LEVEL OUT.png|OUT.jpg",
    "Applies one face-shape warp at a level (0-100) to the faces of a photo, on the engine's 4:2:2\n"
    "image. OUTLINE.txt holds one or more 95-point outlines, one \"x y\" pair a line ('#' starts a\n"
    "comment). Warps: slender, eyes, smile, nose, cheek, highlight.",
    {}};

struct Named {
  const char* name;
  int32_t type;
};
constexpr Named kWarps[] = {{"slender", JUVENA_SLENDER_FACE}, {"eyes", JUVENA_EYE_ENLARGE},
                            {"smile", JUVENA_SMILE},          {"nose", JUVENA_NOSE_NARROW},
                            {"cheek", JUVENA_CHEEK_LIFT},     {"highlight", JUVENA_NOSE_HIGHLIGHT}};

bool ReadOutlines(const std::string& path, std::vector<int32_t>* points, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::string line;
  int32_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream fields(line);
    long x, y;
    if (!(fields >> x)) continue;
    if (!(fields >> y) || x < 0 || y < 0 || x > 65535 || y > 65535) {
      *error = path + ":" + std::to_string(number) + ": expected two coordinates \"x y\"";
      return false;
    }
    points->push_back(static_cast<int32_t>(x));
    points->push_back(static_cast<int32_t>(y));
  }
  if (points->empty() || points->size() % (2 * JUVENA_OUTLINE_POINTS) != 0) {
    *error = path + ": the file must hold whole 95-point outlines";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  if (argc != 6)
    return toolcli::UsageError(kTool, "expected a photo, an outline file, a warp, a level and an output");
  int32_t type = 0;
  for (const Named& w : kWarps)
    if (std::string(argv[3]) == w.name) type = w.type;
  char* end = nullptr;
  const long level = std::strtol(argv[4], &end, 10);
  if (type == 0) return toolcli::UsageError(kTool, std::string("unknown warp ") + argv[3]);
  if (*end != '\0' || level < 0 || level > 100) return toolcli::UsageError(kTool, "the level is 0-100");

  std::string error;
  yuvconv::RgbImage photo;
  std::vector<int32_t> points;
  if (!yuvconv::ReadPhoto(argv[1], &photo, &error) || !ReadOutlines(argv[2], &points, &error)) {
    std::fprintf(stderr, "warpfx: %s\n", error.c_str());
    return 1;
  }
  // The engine works on an even width; the last column of an odd-width photo stays as it is.
  yuvconv::RgbImage even = photo;
  even.width = photo.width & ~1;
  if (even.width != photo.width) {
    even.rgb.clear();
    for (int32_t y = 0; y < photo.height; ++y)
      even.rgb.insert(even.rgb.end(), photo.rgb.begin() + 3 * y * photo.width,
                      photo.rgb.begin() + 3 * (y * photo.width + even.width));
  }
  yuvconv::YuvImage yuv;
  if (!yuvconv::RgbToYuv(even, KVX_FMT_YUYV, &yuv)) {
    std::fprintf(stderr, "warpfx: the photo cannot be converted to the engine's 4:2:2 format\n");
    return 1;
  }
  JuvenaImage image{yuv.image.width, yuv.image.height, JUVENA_YUYV, yuv.image.pitch[0], yuv.image.plane[0]};
  const int32_t faceCount = static_cast<int32_t>(points.size() / (2 * JUVENA_OUTLINE_POINTS));
  // One face a call, as the engine runs the warps.
  for (int32_t f = 0; f < faceCount; ++f) {
    JuvenaWarp* warp = nullptr;
    if (Juvena_Create(nullptr, type, &warp) != JUVENA_OK) {
      std::fprintf(stderr, "warpfx: out of memory\n");
      return 1;
    }
    Juvena_SetLevel(warp, static_cast<int32_t>(level));
    const int32_t rect[1][4] = {{0, 0, 0, 0}};
    const JuvenaFaces faces{rect, 1, points.data() + 2 * JUVENA_OUTLINE_POINTS * f, JUVENA_OUTLINE_POINTS};
    const int32_t status = Juvena_Process(warp, &image, &faces, nullptr);
    Juvena_Destroy(warp);
    if (status != JUVENA_OK) {
      std::fprintf(stderr, "warpfx: face %d: %s (%d)\n", f + 1,
                   status == JUVENA_NO_MEMORY ? "out of memory" : "the face or image cannot be warped",
                   status);
      return 1;
    }
  }
  yuvconv::RgbImage back;
  yuvconv::YuvToRgb(yuv.image, &back);
  // Odd widths: the warped columns go back into the photo.
  for (int32_t y = 0; y < photo.height; ++y)
    std::copy(back.rgb.begin() + 3 * y * back.width, back.rgb.begin() + 3 * (y + 1) * back.width,
              photo.rgb.begin() + 3 * y * photo.width);
  if (!yuvconv::WritePhoto(argv[5], photo, &error)) {
    std::fprintf(stderr, "warpfx: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
