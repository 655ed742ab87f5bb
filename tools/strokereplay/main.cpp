// strokereplay: replays a stroke script through the brush library and writes a PNG.
//
//   strokereplay <script> <out.png> [--mask <in.png> | --photo <in.jpg> [--points <faces>]] [--sheet]
//
// The mask starts empty (the script's canvas line gives its size), from a grey image, as the face
// engine's automatic skin mask of the photo whose faces the points file gives (tools/skinfx's
// format, e.g. data/skinfx/grace_hopper.points), or, for a photo without points, derived from its
// colours: pixels whose chroma lies in the usual skin range (Cr 133-173, Cb 77-127, luma above 40)
// get 200, the rest 1 (an automatic mask never holds 0), softened by a 5 x 5 box. The output is
// the painted mask, or with --sheet (a photo is needed) the photo, the mask before and after, and
// the painted skin over the photo side by side.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/common/ToolCli.h"
#include "tools/strokereplay/EngineMask.h"
#include "tools/strokereplay/StrokeImages.h"
#include "tools/strokereplay/StrokeScript.h"

using strokereplay::Picture;

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "strokereplay: %s\n", message.c_str());
  return 1;
}

Picture DeriveSkinMask(const Picture& photo) {
  Picture hard{photo.width, photo.height, 1, {}};
  hard.bytes.resize(static_cast<size_t>(photo.width) * photo.height);
  for (size_t i = 0; i < hard.bytes.size(); ++i) {
    const float b = photo.bytes[i * 3], g = photo.bytes[i * 3 + 1], r = photo.bytes[i * 3 + 2];
    const float y = 0.299f * r + 0.587f * g + 0.114f * b;
    const float cb = 128.0f - 0.168736f * r - 0.331264f * g + 0.5f * b;
    const float cr = 128.0f + 0.5f * r - 0.418688f * g - 0.081312f * b;
    hard.bytes[i] = (cr >= 133 && cr <= 173 && cb >= 77 && cb <= 127 && y > 40) ? 200 : 1;
  }
  Picture soft = hard;
  for (int32_t y = 0; y < photo.height; ++y)
    for (int32_t x = 0; x < photo.width; ++x) {
      int32_t sum = 0, n = 0;
      for (int32_t dy = -2; dy <= 2; ++dy)
        for (int32_t dx = -2; dx <= 2; ++dx) {
          const int32_t yy = y + dy, xx = x + dx;
          if (yy < 0 || xx < 0 || yy >= photo.height || xx >= photo.width) continue;
          sum += hard.bytes[static_cast<size_t>(yy) * photo.width + xx], ++n;
        }
      soft.bytes[static_cast<size_t>(y) * photo.width + x] = static_cast<uint8_t>(std::max(1, sum / n));
    }
  return soft;
}

// The painted skin over the photo: skin (above the threshold 30) tinted magenta by its value, the
// rest darkened, hand-erased pixels (0) tinted blue.
Picture Overlay(const Picture& photo, const std::vector<uint8_t>& mask) {
  Picture out = photo;
  for (size_t i = 0; i < mask.size(); ++i) {
    uint8_t* p = &out.bytes[i * 3];
    const int32_t m = mask[i];
    if (m > 30) {
      p[0] = static_cast<uint8_t>((p[0] * (512 - m) + 255 * m) / 512);
      p[1] = static_cast<uint8_t>(p[1] * (512 - m) / 512);
      p[2] = static_cast<uint8_t>((p[2] * (512 - m) + 255 * m) / 512);
    } else if (m == 0) {
      p[0] = static_cast<uint8_t>((p[0] + 255) / 2), p[1] = p[1] / 2, p[2] = p[2] / 2;
    } else {
      for (int32_t k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(p[k] * 2 / 5);
    }
  }
  return out;
}

Picture AsColour(const Picture& mask) {
  Picture out{mask.width, mask.height, 3, {}};
  out.bytes.resize(mask.bytes.size() * 3);
  for (size_t i = 0; i < mask.bytes.size(); ++i)
    out.bytes[i * 3] = out.bytes[i * 3 + 1] = out.bytes[i * 3 + 2] = mask.bytes[i];
  return out;
}

Picture Sheet(const std::vector<Picture>& panels) {
  constexpr int32_t kGap = 8;
  Picture sheet{kGap, 0, 3, {}};
  for (const Picture& p : panels)
    sheet.width += p.width + kGap, sheet.height = std::max(sheet.height, p.height);
  sheet.height += 2 * kGap;
  sheet.bytes.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 48);
  int32_t left = kGap;
  for (const Picture& p : panels) {
    for (int32_t y = 0; y < p.height; ++y)
      std::copy_n(&p.bytes[static_cast<size_t>(y) * p.width * 3], p.width * 3,
                  &sheet.bytes[(static_cast<size_t>(y + kGap) * sheet.width + left) * 3]);
    left += p.width + kGap;
  }
  return sheet;
}

}  // namespace

const toolcli::Tool kTool{
    "strokereplay",
    "Usage: strokereplay SCRIPT OUT.png [--mask IN.png | --photo IN.jpg [--points FACES]] [--sheet]",
    "Replays a brush stroke script through the brush library onto an empty mask, a grey mask image\n"
    "(--mask) or a photo's automatic skin mask (--photo, with the faces of --points), and writes the\n"
    "painted mask as a PNG; --sheet writes the photo with the mask before and after.",
    {{"--mask", true}, {"--photo", true}, {"--points", true}, {"--sheet"}}};

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  if (argc < 3) return toolcli::UsageError(kTool, "expected a script and an output file");
  const std::string scriptPath = argv[1], outPath = argv[2];
  std::string maskPath, photoPath, pointsPath;
  bool sheet = false;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--mask" && i + 1 < argc)
      maskPath = argv[++i];
    else if (arg == "--photo" && i + 1 < argc)
      photoPath = argv[++i];
    else if (arg == "--points" && i + 1 < argc)
      pointsPath = argv[++i];
    else if (arg == "--sheet")
      sheet = true;
    else
      return toolcli::UsageError(kTool, "unexpected argument " + arg);
  }
  if (sheet && photoPath.empty()) return toolcli::UsageError(kTool, "--sheet needs --photo");
  if (!pointsPath.empty() && photoPath.empty()) return toolcli::UsageError(kTool, "--points needs --photo");
  std::ifstream file(scriptPath, std::ios::binary);
  if (!file) return Fail(scriptPath + ": cannot be read");
  std::ostringstream text;
  text << file.rdbuf();
  strokereplay::StrokeScript script;
  std::string error;
  if (!strokereplay::ParseStrokeScript(text.str(), &script, &error)) return Fail(scriptPath + ": " + error);

  Picture photo, seed;
  if (!pointsPath.empty()) {
    if (!strokereplay::EngineSkinMask(photoPath, pointsPath, &photo, &seed, &error)) return Fail(error);
  } else if (!photoPath.empty()) {
    if (!strokereplay::LoadPicture(photoPath, 3, &photo, &error)) return Fail(error);
    seed = DeriveSkinMask(photo);
  } else if (!maskPath.empty()) {
    if (!strokereplay::LoadPicture(maskPath, 1, &seed, &error)) return Fail(error);
  } else {
    seed = Picture{script.width, script.height, 1, {}};
  }
  strokereplay::ReplayResult result;
  if (!strokereplay::ReplayStrokes(script, seed.width, seed.height,
                                   seed.bytes.empty() ? nullptr : seed.bytes.data(), &result, &error))
    return Fail(scriptPath + ": " + error);
  std::printf("%d x %d, %d painting flushes, %d undo/redo steps\n", seed.width, seed.height, result.flushes,
              result.undos);
  const Picture painted{seed.width, seed.height, 1, result.mask};
  const Picture out =
      sheet ? Sheet({photo, AsColour(seed), AsColour(painted), Overlay(photo, result.mask)}) : painted;
  if (!strokereplay::SavePicture(outPath, out, &error)) return Fail(error);
  return 0;
}
