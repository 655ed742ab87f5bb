// makeupfx: one makeup effect on the faces of a photo.
//
//   makeupfx apply <photo> <points.txt> <effect> <colour> <level> <out.png> [models.dat]
//   makeupfx sheet <out.png> <photo> <points.txt> [<photo> <points.txt>...] -- <effect:colour:level>...
//   makeupfx iris <photo> <points.txt>     (prints each face's iris circles and the detection result)
//   makeupfx iriseval <hand-circles.txt> [sheet.png]
//                                          (the iris circles against circles placed by hand, see
//                                          tools/makeupfx/iris-hand-circles.txt; the sheet shows each
//                                          eye enlarged, the hand circle green, the found one red)
//
// Colours are 0xRRGGBB. Effects: lipstick (colour and gloss at the default level), lipcolour (no
// gloss), gloss (gloss only), tattoo (the default pattern; the colour is not used), eyeline and lash
// (upper and lower), shadow (the default two-layer template, its first layer in the colour, sparkle
// and glitter at their defaults), blush, eyebrow (the erasing warp at 50, the brow model multiplied in
// the colour at the level as its thickness), iriscolour (tone curve and tint), lens (the default lens
// picture), catchlight (the default light shape; the colour is not used), and for checking lipmask,
// eyemask and irismask (the masks drawn white over the photo). The sheet has one row per effect and,
// for each photo, the feature region before and after. The default models come from
// data/makeup_basic.dat unless another file is named.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/makeup/Blush.h"
#include "engine/makeup/CatchLight.h"
#include "engine/makeup/EyeLineLash.h"
#include "engine/makeup/EyeMask.h"
#include "engine/makeup/EyeShadow.h"
#include "engine/makeup/Eyebrow.h"
#include "engine/makeup/HiddenPoints.h"
#include "engine/makeup/IrisColour.h"
#include "engine/makeup/IrisDetect.h"
#include "engine/makeup/LipTattoo.h"
#include "engine/makeup/Lipstick.h"
#include "engine/makeup/MakeupEngine.h"
#include "tools/common/ToolCli.h"
#include "tools/skinfx/SkinPhoto.h"

namespace {

const toolcli::Tool kTool{
    "makeupfx",
    "Usage: makeupfx apply PHOTO POINTS.txt EFFECT COLOUR LEVEL OUT.png [MODELS.dat]\n"
    "       makeupfx sheet OUT.png PHOTO POINTS.txt [PHOTO POINTS.txt]... -- EFFECT:COLOUR:LEVEL...\n"
    "       makeupfx iris PHOTO POINTS.txt\n"
    "       makeupfx iriseval HAND-CIRCLES.txt [SHEET.png]",
    "Applies one makeup effect to the faces of a photo whose 95-point outlines a points file holds, or\n"
    "builds a before/after contact sheet of several effects; iris prints each face's iris circles and\n"
    "iriseval compares them with circles placed by hand (tools/makeupfx/iris-hand-circles.txt).\n"
    "Colours are RRGGBB in hexadecimal, levels 0-100. Effects: lipstick, lipcolour, gloss, tattoo,\n"
    "eyeline, lash, shadow, blush, eyebrow, iriscolour, lens, catchlight, and the masks lipmask,\n"
    "eyemask and irismask drawn white over the photo, and hidden (the lip and brow points green where\n"
    "the photo shows them, red where it finds them covered). The default models are\n"
    "data/makeup_basic.dat.",
    {}};

constexpr uint32_t kCallerYuyv = 0x23;  // the makeup library's caller code of Y0 U Y1 V

// Returns the exit code 1, so a command can report and leave in one statement.
int Fail(const std::string& message) {
  fprintf(stderr, "%s: %s\n", kTool.name, message.c_str());
  return 1;
}

// The model file's bytes, shared by the commands. LoadModels must fill them before an engine is
// set up, and they stay unchanged while engines use them.
std::vector<uint8_t> g_models;

// Replaces what was loaded before. The content is not examined here; a malformed file shows up
// later, as the result of KFM_SetModelData.
bool LoadModels(const std::string& path, std::string* error) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path;
    return false;
  }
  g_models.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) g_models.insert(g_models.end(), buf, buf + n);
  fclose(f);
  return true;
}

enum class Effect {
  kLipstick,
  kLipColour,
  kGloss,
  kLipMask,
  kEyeLine,
  kEyeLash,
  kEyeMask,
  kBlush,
  kShadow,
  kTattoo,
  kEyebrow,
  kIrisColour,
  kLens,
  kCatchLight,
  kIrisMask,
  kHidden
};

// Names must match exactly, including case. On an unknown name *out is left unset, so callers must
// not use it after false.
bool ParseMakeup(const std::string& name, Effect* out) {
  const struct {
    const char* name;
    Effect effect;
  } names[] = {{"lipstick", Effect::kLipstick}, {"lipcolour", Effect::kLipColour},
               {"gloss", Effect::kGloss},       {"lipmask", Effect::kLipMask},
               {"eyeline", Effect::kEyeLine},   {"lash", Effect::kEyeLash},
               {"eyemask", Effect::kEyeMask},   {"blush", Effect::kBlush},
               {"shadow", Effect::kShadow},     {"tattoo", Effect::kTattoo},
               {"eyebrow", Effect::kEyebrow},   {"iriscolour", Effect::kIrisColour},
               {"lens", Effect::kLens},         {"catchlight", Effect::kCatchLight},
               {"irismask", Effect::kIrisMask}, {"hidden", Effect::kHidden}};
  for (const auto& n : names)
    if (name == n.name) {
      *out = n.effect;
      return true;
    }
  return false;
}

// 0xRRGGBB as the effects' colour word (red in the low byte).
int32_t ColourWord(uint32_t rgb) {
  // Swaps the outer bytes and drops anything above 24 bits: 0xE1806D becomes 0x6D80E1.
  return static_cast<int32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

// Runs the effect on every face; returns the first non-zero result.
int32_t ApplyMakeup(YuyvPhoto* im, const std::vector<PhotoFace>& faces, Effect effect, uint32_t rgb,
                    int32_t level) {
  // rec describes im's own bytes rather than a copy, and the effects receive it as their output.
  // Two bytes per pixel make the pitch 1280 for a width of 640.
  KVX_Image rec{};
  rec.format = kCallerYuyv;
  rec.width = im->width;
  rec.height = im->height;
  rec.plane[0] = im->bytes.data();
  rec.pitch[0] = 2 * im->width;
  KFM_Image kim;
  KFM_ImportImage(&kim, &rec);
  int32_t result = 0;
  for (const PhotoFace& f : faces) {
    // Each face gets a new engine, so no setting or outline carries over from the one before.
    KFM_Engine* e = nullptr;
    if (KFM_InitialEngine(nullptr, &e) != KFM_OK) return KFM_ERR_MEMORY;
    // The steps run in this order and stop at the first failure. The effect is then skipped, but
    // the engine is still released below.
    int32_t rc = KFM_SetInputImage(e, &kim);
    if (rc == KFM_OK) rc = KFM_SetModelData(e, g_models.data(), static_cast<int32_t>(g_models.size()));
    if (rc == KFM_OK) rc = KFM_SetInputLineth(e, f.points.data(), static_cast<int32_t>(f.points.size()));
    if (rc == KFM_OK) {
      switch (effect) {
        case Effect::kLipstick:
        case Effect::kLipColour:
        case Effect::kGloss:
          // One library call serves three effects through its two levels: lipstick sets colour to
          // level and gloss to 50, lipcolour sets gloss to 0, and gloss sets colour to 0 and gloss
          // to level.
          KFM_SetLipStickIntensity(e, effect == Effect::kGloss ? 0 : level);
          KFM_SetLipGlossIntensity(e, effect == Effect::kLipColour ? 0
                                      : effect == Effect::kGloss   ? level
                                                                   : 50);
          KFM_SetLipStickColor(e, ColourWord(rgb));
          rc = KFM_LipStick(e, &rec);
          break;
        case Effect::kEyeLine:
          KFM_SetEyeLineIntensity(e, level);
          KFM_SetEyeLineColor(e, ColourWord(rgb));
          // The lower lid is switched on explicitly, here and for the lashes, so that both lids
          // are drawn.
          KFM_EnableLowerEyeLine(e, 1);
          rc = KFM_EyeLine(e, &rec);
          break;
        case Effect::kEyeLash:
          KFM_SetEyeLashIntensity(e, level);
          KFM_SetEyeLashColor(e, ColourWord(rgb));
          KFM_EnableLowerEyeLash(e, 1);
          rc = KFM_EyeLash(e, &rec);
          break;
        case Effect::kBlush: {
          const int32_t colour = ColourWord(rgb);
          KFM_SetBlushIntensity(e, level);
          KFM_SetBlushMultiColor(e, &colour, 1);
          rc = KFM_Blush(e, &rec);
          break;
        }
        case Effect::kShadow: {
          // One layer in the colour, with the sparkle and glitter at the default levels.
          const int32_t colour = ColourWord(rgb);
          KFM_SetEyeShadowIntensity(e, level);
          KFM_SetEyeShadowMultiColor(e, &colour, 1);
          rc = KFM_EyeShadow(e, &rec);
          break;
        }
        case Effect::kTattoo:
          KFM_SetLipTattoosIntensity(e, level);
          rc = KFM_LipTattoos(e, &rec);
          break;
        case Effect::kEyebrow:
          // The level argument goes to the thickness, so the intensity takes the library's
          // default.
          KFM_SetEyebrowIntensity(e, KFM_DEFAULT_LEVEL);
          KFM_SetEyeBrowColor(e, ColourWord(rgb));
          KFM_SetEyebrowThickness(e, level);
          rc = KFM_Eyebrow(e, &rec);
          break;
        case Effect::kIrisColour:
          KFM_SetIrisIntensity(e, level);
          KFM_SetIrisColor(e, ColourWord(rgb));
          rc = KFM_IrisColor(e, &rec);
          break;
        case Effect::kLens:
          KFM_SetContactLenIntensity(e, level);
          rc = KFM_ContactLen(e, &rec);
          break;
        case Effect::kCatchLight:
          KFM_SetLightIntensity(e, level);
          rc = KFM_CatchLight(e, &rec);
          break;
        case Effect::kIrisMask: {
          // The iris masks drawn white at their own weight, through the eye-aligned frame.
          KFM_IrisMask m[2] = {};
          rc = KFM_GetIrisMask(e, &m[0], &m[1]);
          for (int32_t y = 0; rc == 0 && y < im->height; ++y)
            for (int32_t x = 0; x < im->width; ++x)
              for (const KFM_IrisMask& k : m) {
                if (!k.mask) continue;
                // The loop runs over photo pixels and looks each one up in the aligned frame.
                // Going the other way, from mask to photo, could leave holes when the eyes are
                // tilted.
                const KVX_Point a = KFM_ToAligned(x, y, e->align);
                if (a.x < k.left || a.x >= k.right || a.y < k.top || a.y >= k.bottom) continue;
                // Mask rows are padded to a multiple of 4 bytes, so a mask 45 wide has rows 48
                // bytes apart.
                const int32_t w =
                    k.mask[int64_t{a.y - k.top} * ((k.right - k.left + 3) & ~3) + (a.x - k.left)];
                // In YUYV each pixel's luma is its even byte: at width 640, pixel (3, 2) has it at
                // (2 * 640 + 3) * 2 = 2566. Chroma is left alone, so tinted areas brighten but
                // keep some of their colour.
                uint8_t& luma = im->bytes[(static_cast<size_t>(y) * im->width + x) * 2];
                // Moves luma towards 255 by the mask weight: luma 100 at weight 128 becomes (100 *
                // 127 + 255 * 128) / 255 = 177.
                luma = static_cast<uint8_t>((luma * (255 - w) + 255 * w) / 255);
              }
          break;
        }
        case Effect::kHidden: {
          // The lip and brow points, green where the photo shows them and red where it is covered.
          uint8_t seen[KVX_OUTLINE_POINTS];
          KFM_FindHiddenPoints(&kim, f.points.data(), seen);
          // The dot size follows the distance between points 75 and 81, so it suits the face: 120
          // pixels give 3, and small faces get at least 1.
          const int32_t dot = std::max(1, (f.points[81].x - f.points[75].x) / 40);
          printf("hidden:");
          for (int32_t i = KFM_FIRST_BROW_POINT; i <= KFM_LAST_LIP_POINT; ++i) {
            // The brow and lip points are two separate ranges of the outline; the points between
            // them are passed over.
            if (i > KFM_LAST_BROW_POINT && i < KFM_FIRST_LIP_POINT) continue;
            // The numbers of covered points go to stdout, one line per face; a face with none
            // covered prints just the heading.
            if (!seen[i]) printf(" %d", i);
            const uint32_t colour = seen[i] ? 0x91362Au : 0x515AF0u;  // Y U V of green and red
            const KVX_Point at = f.points[i];
            KFM_DrawLine(&kim, {at.x - dot, at.y}, {at.x + dot, at.y}, colour, dot);
          }
          printf("\n");
          break;
        }
        case Effect::kLipMask:
        case Effect::kEyeMask: {
          // The mask drawn white over the photo at its own weight.
          KVX_Mask masks[2] = {};
          rc = effect == Effect::kLipMask ? KFM_GetLipMask(e, &masks[0])
                                          : KFM_GetEyeMask(e, &masks[0], &masks[1]);
          for (const KVX_Mask& m : masks) {
            if (rc != 0 || !m.data) continue;
            // A mask may reach past the photo, so its rectangle is cut to the photo first; the
            // index into m.data still counts from the mask's own corner.
            for (int32_t y = std::max(m.top, 0); y < std::min(m.bottom, im->height); ++y)
              for (int32_t x = std::max(m.left, 0); x < std::min(m.right, im->width); ++x) {
                const int32_t w = m.data[int64_t{y - m.top} * m.pitch + (x - m.left)];
                uint8_t& luma = im->bytes[(static_cast<size_t>(y) * im->width + x) * 2];
                luma = static_cast<uint8_t>((luma * (255 - w) + 255 * w) / 255);
              }
          }
          break;
        }
      }
    }
    KFM_ReleaseEngine(e);
    // Keeps the first failure but goes on, so the remaining faces still get the effect.
    if (rc != 0 && result == 0) result = rc;
  }
  return result;
}

// Pixels outside the photo are dropped silently, so circles and cells may be drawn partly over an
// edge.
void Put(RgbPhoto& p, int32_t x, int32_t y, const uint8_t* c) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
  uint8_t* d = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
  d[0] = c[0], d[1] = c[1], d[2] = c[2];
}

bool CloseCrop(Effect e) {
  return e == Effect::kIrisColour || e == Effect::kLens || e == Effect::kCatchLight ||
         e == Effect::kIrisMask || e == Effect::kEyebrow;
}

// Region of the points grown by half its size (at least 8 pixels), cut to the photo; the iris effects
// and the eyebrow get a close crop of both eyes (and brows).
KFS_Rect RegionOf(const PhotoFace& f, const std::vector<int32_t>& points, int32_t w, int32_t h, bool close) {
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (int32_t i : points) {
    const KVX_Point p = f.points[static_cast<size_t>(i)];
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  if (close) {
    // The vertical margin fills the height up to a third of the points' width. Points spanning 180
    // x 40 get margins of 15 and 10, a crop of 210 x 60; a taller span still gets at least 4.
    const int32_t gx = std::max(4, (x1 - x0) / 12), gy = std::max(4, (x1 - x0) / 6 - (y1 - y0) / 2);
    return KFS_Rect{std::max(x0 - gx, 0), std::max(y0 - gy, 0), std::min(x1 + gx, w), std::min(y1 + gy, h)};
  }
  // Wide regions (both eyes) get height enough for a crop of at most 3:1.
  const int32_t gx = std::max(8, (x1 - x0) / 2), gy = std::max({8, (y1 - y0) / 2, (x1 - x0) / 4});
  return KFS_Rect{std::max(x0 - gx, 0), std::max(y0 - gy, 0), std::min(x1 + gx, w), std::min(y1 + gy, h)};
}

// Nearest-neighbour enlargement of a crop to a height of outH.
RgbPhoto Crop(const RgbPhoto& p, const KFS_Rect& r, int32_t outH) {
  RgbPhoto out;
  const int32_t cw = r.right - r.left, ch = r.bottom - r.top;
  out.height = outH;
  out.width = std::max(1, cw * outH / ch);
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) {
      // Multiplying before dividing keeps the mapping even, and the rounding down keeps it inside
      // the crop: for 210 columns shown as 700, x = 699 reads column 209.
      const int32_t sx = r.left + x * cw / out.width, sy = r.top + y * ch / out.height;
      Put(out, x, y, &p.rgb[(static_cast<size_t>(sy) * p.width + sx) * 3]);
    }
  return out;
}

void Blit(RgbPhoto& dst, const RgbPhoto& src, int32_t ox, int32_t oy) {
  for (int32_t y = 0; y < src.height; ++y)
    for (int32_t x = 0; x < src.width; ++x)
      Put(dst, ox + x, oy + y, &src.rgb[(static_cast<size_t>(y) * src.width + x) * 3]);
}

// The outline points that frame an effect's region.
std::vector<int32_t> RegionPoints(Effect effect) {
  switch (effect) {
    case Effect::kLipstick:
    case Effect::kLipColour:
    case Effect::kGloss:
    case Effect::kLipMask:
    case Effect::kTattoo:
      return {75, 78, 81, 84};
    case Effect::kBlush:
      return {3, 15, 39, 57, 75, 81};
    case Effect::kEyebrow:
      return {19, 24, 29, 34, 42, 54};
    case Effect::kHidden:
      return {19, 24, 29, 34, 75, 81, 84};
    // The effects not named above all concern the eyes and are framed by points of both.
    default:
      return {39, 42, 45, 48, 51, 54, 57, 60};
  }
}

// Splits EFFECT:COLOUR:LEVEL. In "lipstick:C02040:60" the colons are at 8 and 15, so the colour is
// the six characters between them. A missing colon or unknown effect gives false; colour or level
// text that is not a number is read as 0, without an error.
bool ParseItem(const std::string& item, Effect* effect, uint32_t* rgb, int32_t* level) {
  const size_t a = item.find(':'), b = a == std::string::npos ? a : item.find(':', a + 1);
  if (b == std::string::npos || !ParseMakeup(item.substr(0, a), effect)) return false;
  *rgb = static_cast<uint32_t>(strtoul(item.substr(a + 1, b - a - 1).c_str(), nullptr, 16));
  *level = atoi(item.c_str() + b + 1);
  return true;
}

int Apply(int argc, char** argv) {
  // argc includes the program and command names, so 8 means six arguments and 9 adds the model
  // file.
  if (argc != 8 && argc != 9)
    return toolcli::UsageError(kTool,
                               "apply takes PHOTO POINTS.txt EFFECT COLOUR LEVEL OUT.png [MODELS.dat]");
  RgbPhoto photo;
  std::vector<PhotoFace> faces;
  std::string error;
  Effect effect;
  if (!LoadModels(argc == 9 ? argv[8] : LUMETRIX_SOURCE_DIR "/data/makeup_basic.dat", &error))
    return Fail(error);
  if (!LoadPhotoWithPoints(argv[2], argv[3], &photo, &faces, &error)) return Fail(error);
  if (!ParseMakeup(argv[4], &effect)) return Fail(std::string("unknown effect ") + argv[4]);
  YuyvPhoto im = ToYuyv(photo);
  const int32_t rc =
      ApplyMakeup(&im, faces, effect, static_cast<uint32_t>(strtoul(argv[5], nullptr, 16)), atoi(argv[6]));
  // A failure on any face stops here, so no output is written even if other faces succeeded.
  if (rc != 0) return Fail("effect failed: result " + std::to_string(rc));
  if (!SavePng(argv[7], ToRgb(im), &error)) return Fail(error);
  return 0;
}

int Sheet(int argc, char** argv) {
  // The smallest valid call has seven words: program, sheet, output, one photo, its points, the
  // dashes and one effect.
  if (argc < 7)
    return toolcli::UsageError(kTool, "sheet takes OUT.png, photos with their points, -- and the effects");
  struct Input {
    RgbPhoto photo;
    std::vector<PhotoFace> faces;
  };
  std::vector<Input> inputs;
  std::string error;
  if (!LoadModels(LUMETRIX_SOURCE_DIR "/data/makeup_basic.dat", &error)) return Fail(error);
  int32_t i = 3;
  // Photos are taken in pairs, and i + 1 < argc makes sure that the second of a pair exists. The
  // loop may also end because the arguments ran out, so the dashes are checked again below.
  for (; i + 1 < argc && std::string(argv[i]) != "--"; i += 2) {
    Input in;
    if (!LoadPhotoWithPoints(argv[i], argv[i + 1], &in.photo, &in.faces, &error)) return Fail(error);
    inputs.push_back(std::move(in));
  }
  if (i >= argc || std::string(argv[i]) != "--")
    return toolcli::UsageError(kTool, "missing -- before the effects");
  const int32_t cellH = 200, gap = 6;
  std::vector<std::vector<RgbPhoto>> rows;
  for (++i; i < argc; ++i) {
    Effect effect;
    uint32_t rgb;
    int32_t level;
    if (!ParseItem(argv[i], &effect, &rgb, &level)) return Fail(std::string("bad effect item ") + argv[i]);
    rows.emplace_back();
    for (const Input& in : inputs) {
      // Each effect starts from a new conversion of the untouched photo, so the rows show single
      // effects and not their sum.
      YuyvPhoto im = ToYuyv(in.photo);
      // The before picture goes through the same YUYV round trip as the after picture, so colour
      // lost in the conversion is not counted as a change.
      const RgbPhoto before = ToRgb(im);
      const int32_t rc = ApplyMakeup(&im, in.faces, effect, rgb, level);
      // Unlike in Apply, a failed effect is only reported; its cells are still added, so the row
      // keeps its full length.
      if (rc != 0) fprintf(stderr, "%s: result %d\n", argv[i], rc);
      // The effect is applied to every face, but the crop frames only the first.
      const KFS_Rect r = RegionOf(in.faces[0], RegionPoints(effect), im.width, im.height, CloseCrop(effect));
      const RgbPhoto after = ToRgb(im);
      size_t changed = 0;
      // A pixel counts once if any of its three channels differs. The count covers the whole
      // photo, not just the crop shown.
      for (size_t k = 0; k < after.rgb.size(); k += 3)
        changed += before.rgb[k] != after.rgb[k] || before.rgb[k + 1] != after.rgb[k + 1] ||
                   before.rgb[k + 2] != after.rgb[k + 2];
      rows.back().push_back(Crop(before, r, cellH));
      rows.back().push_back(Crop(after, r, cellH));
      printf("row %zu: %s, %zu pixels changed\n", rows.size(), argv[i], changed);
    }
  }
  const RgbPhoto sheet = PairSheet(rows, cellH, gap);
  if (!SavePng(argv[2], sheet, &error)) return Fail(error);
  return 0;
}

}  // namespace

int Iris(int argc, char** argv) {
  if (argc != 4) return toolcli::UsageError(kTool, "iris takes PHOTO POINTS.txt");
  std::string error;
  if (!LoadModels(LUMETRIX_SOURCE_DIR "/data/makeup_basic.dat", &error)) return Fail(error);
  RgbPhoto photo;
  std::vector<PhotoFace> faces;
  if (!LoadPhotoWithPoints(argv[2], argv[3], &photo, &faces, &error)) return Fail(error);
  YuyvPhoto im = ToYuyv(photo);
  KVX_Image rec{};
  rec.format = kCallerYuyv;
  rec.width = im.width;
  rec.height = im.height;
  rec.plane[0] = im.bytes.data();
  rec.pitch[0] = 2 * im.width;
  KFM_Image kim;
  KFM_ImportImage(&kim, &rec);
  for (const PhotoFace& f : faces) {
    KFM_Engine* e = nullptr;
    if (KFM_InitialEngine(nullptr, &e) != KFM_OK) return Fail("out of memory");
    int32_t rc = KFM_SetInputImage(e, &kim);
    if (rc == KFM_OK) rc = KFM_SetModelData(e, g_models.data(), static_cast<int32_t>(g_models.size()));
    if (rc == KFM_OK) rc = KFM_SetInputLineth(e, f.points.data(), static_cast<int32_t>(f.points.size()));
    // Zeroed so that the line printed below has defined values when a step before the detection
    // fails.
    KFM_IrisCircle a{}, b{};
    if (rc == KFM_OK) rc = KFM_IrisDetect(e, &a, &b);
    // A failed detection is part of the output and not an error: the result code is printed, the
    // next face follows, and the command still returns 0.
    printf("result %d: eye A (%d, %d) r %d, eye B (%d, %d) r %d\n", rc, a.x, a.y, a.radius, b.x, b.y,
           b.radius);
    KFM_ReleaseEngine(e);
  }
  return 0;
}

namespace {

// One photo block of the hand-circle file: its points-file lines and the hand circles per face.
struct HandCircle {
  // Centre and radius in photo pixels, with fractions allowed. A radius of 0 marks an eye without
  // a hand circle.
  double x = 0, y = 0, r = 0;
};
struct EvalPhoto {
  std::string path;
  std::string points;                            // the block's points-file lines
  std::vector<std::vector<HandCircle>> circles;  // per face: eye A, eye B (r 0 when not given)
};

// The first variable that is set and not empty wins. LUMETRIX_TRAIN_CACHE names the cache folder
// itself, while the other two name a parent to which lumetrix-train is added; without HOME the
// path starts at the current folder.
std::string CachePath(const std::string& rel) {
  const char* env = getenv("LUMETRIX_TRAIN_CACHE");
  if (env && *env) return std::string(env) + "/" + rel;
  const char* xdg = getenv("XDG_CACHE_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/lumetrix-train/" + rel;
  const char* home = getenv("HOME");
  return std::string(home ? home : ".") + "/.cache/lumetrix-train/" + rel;
}

// Reads line by line, with the latest photo line owning what follows. iris lines are kept as
// circles; other lines are collected unparsed for the points-file reader. A file without any photo
// line succeeds with an empty list.
bool ReadHandCircles(const std::string& path, std::vector<EvalPhoto>* out, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::string line;
  int32_t no = 0;
  while (std::getline(in, line)) {
    ++no;
    // Comments are cut only for the parsing here; the points text keeps the line as written.
    const std::string raw = line;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream ls(line);
    std::string word;
    if (!(ls >> word)) continue;
    if (word == "photo") {
      std::string p;
      ls >> p;
      EvalPhoto e;
      // rfind with position 0 tests for the prefix. A cache: path is looked up in the cache folder
      // without those six characters; any other path is relative to the source folder.
      e.path =
          p.rfind("cache:", 0) == 0 ? CachePath(p.substr(6)) : std::string(LUMETRIX_SOURCE_DIR) + "/" + p;
      out->push_back(e);
      continue;
    }
    if (out->empty()) {
      *error = path + ":" + std::to_string(no) + ": expected a photo line first";
      return false;
    }
    EvalPhoto& e = out->back();
    if (word == "iris") {
      std::string eye;
      HandCircle c;
      // The circle belongs to the latest face, so an iris line before any face line is an error. A
      // second line for the same eye replaces the first.
      if (!(ls >> eye >> c.x >> c.y >> c.r) || (eye != "A" && eye != "B") || e.circles.empty()) {
        *error = path + ":" + std::to_string(no) + ": expected iris A|B x y radius after a face";
        return false;
      }
      e.circles.back()[eye == "A" ? 0 : 1] = c;
      continue;
    }
    // A face line opens a pair of empty circles, and is also passed on below, because the
    // points-file reader needs it too.
    if (word == "face") e.circles.emplace_back(2);
    e.points += raw + "\n";
  }
  return true;
}

void DrawCircle(RgbPhoto& p, double cx, double cy, double r, const uint8_t* colour, int32_t scale) {
  // The circumference is about 6.28 * r * scale sheet pixels, so 7 steps per unit leave no gaps:
  // radius 8 at scale 6 takes 336 steps for about 302 pixels. Tiny circles still get 24.
  const int32_t steps = std::max(24, static_cast<int32_t>(r * scale * 7));
  for (int32_t i = 0; i < steps; ++i) {
    const double a = 2 * M_PI * i / steps;
    Put(p, static_cast<int32_t>(std::lround((cx + r * std::cos(a)) * scale)),
        static_cast<int32_t>(std::lround((cy + r * std::sin(a)) * scale)), colour);
  }
}

}  // namespace

int IrisEval(int argc, char** argv) {
  if (argc != 3 && argc != 4)
    return toolcli::UsageError(kTool, "iriseval takes HAND-CIRCLES.txt [SHEET.png]");
  std::string error;
  if (!LoadModels(LUMETRIX_SOURCE_DIR "/data/makeup_basic.dat", &error)) return Fail(error);
  std::vector<EvalPhoto> photos;
  if (!ReadHandCircles(argv[2], &photos, &error)) return Fail(error);
  const int32_t zoom = 6, cell = 40;  // each eye: a 40 x 40 pixel crop (of the scaled photo) six times
  std::vector<RgbPhoto> cells;
  int32_t eyes = 0, found = 0, within = 0;
  double sumCentre = 0, sumRadius = 0, sumRel = 0;
  std::vector<double> rel;
  printf("eye\thand x y r\tfound x y r\tcentre error\t/ hand radius\tradius error\n");
  for (const EvalPhoto& ep : photos) {
    // The block's points go through the points-file reader by way of a file of a fresh name.
    std::random_device rd;
    const std::string tmp =
        (std::filesystem::temp_directory_path() / ("makeupfx-iris-" + std::to_string(rd()) + ".txt"))
            .string();
    // Mode "wx" fails if the file already exists, so an unlucky name cannot overwrite another
    // file.
    FILE* pf = fopen(tmp.c_str(), "wx");
    if (!pf) return Fail("cannot make a temporary points file");
    const bool written = fwrite(ep.points.data(), 1, ep.points.size(), pf) == ep.points.size();
    // fclose stands first so that it runs even after a short write; it also reports data that
    // could not be flushed.
    if (fclose(pf) != 0 || !written) {
      remove(tmp.c_str());
      return Fail("cannot write a temporary points file");
    }
    RgbPhoto photo;
    std::vector<PhotoFace> faces;
    const bool ok = LoadPhotoWithPoints(ep.path, tmp, &photo, &faces, &error);
    // Removed before the result is tested, so the file does not stay behind when loading fails.
    remove(tmp.c_str());
    if (!ok) return Fail(error);
    YuyvPhoto im = ToYuyv(photo);
    KVX_Image rec{};
    rec.format = kCallerYuyv;
    rec.width = im.width;
    rec.height = im.height;
    rec.plane[0] = im.bytes.data();
    rec.pitch[0] = 2 * im.width;
    KFM_Image kim;
    KFM_ImportImage(&kim, &rec);
    // Faces are matched with hand circles by their order in the block, as far as both lists reach.
    for (size_t f = 0; f < faces.size() && f < ep.circles.size(); ++f) {
      KFM_Engine* e = nullptr;
      if (KFM_InitialEngine(nullptr, &e) != KFM_OK) return Fail("out of memory");
      int32_t rc = KFM_SetInputImage(e, &kim);
      if (rc == KFM_OK) rc = KFM_SetModelData(e, g_models.data(), static_cast<int32_t>(g_models.size()));
      if (rc == KFM_OK)
        rc = KFM_SetInputLineth(e, faces[f].points.data(), static_cast<int32_t>(faces[f].points.size()));
      KFM_IrisCircle got[2] = {};
      if (rc == KFM_OK) rc = KFM_IrisDetect(e, &got[0], &got[1]);
      // The circles are plain values in got, so the engine can go before they are compared.
      KFM_ReleaseEngine(e);
      const std::string name = ep.path.substr(ep.path.find_last_of('/') + 1);
      for (int32_t k = 0; k < 2; ++k) {
        const HandCircle& h = ep.circles[f][static_cast<size_t>(k)];
        // Eyes without a hand circle are left out of the counts and of the sheet.
        if (h.r <= 0) continue;
        ++eyes;
        char label[160];
        snprintf(label, sizeof label, "%s face %zu eye %c", name.c_str(), f + 1, k ? 'B' : 'A');
        const KFM_IrisCircle& g = got[k];
        if (g.radius > 0) {
          ++found;
          // d is the distance between the centres. rr is signed, positive when the found circle is
          // larger; only its size enters the mean.
          const double d = std::hypot(g.x - h.x, g.y - h.y), rr = g.radius - h.r;
          sumCentre += d, sumRadius += std::fabs(rr), sumRel += d / h.r;
          rel.push_back(d / h.r);
          // Counts centres off by at most a tenth of the hand radius, so 0.8 pixels for a radius
          // of 8.
          within += d <= 0.1 * h.r;
          printf("%s\t%.1f %.1f %.1f\t%d %d %d\t%.2f\t%.2f\t%+.1f\n", label, h.x, h.y, h.r, g.x, g.y,
                 g.radius, d, d / h.r, rr);
        } else {
          printf("%s\t%.1f %.1f %.1f\tnone (result %d)\t-\t-\t-\n", label, h.x, h.y, h.r, rc);
        }
        // The eye's cell: hand circle green, found circle red, centres marked.
        RgbPhoto c;
        c.width = c.height = cell * zoom;
        c.rgb.assign(static_cast<size_t>(c.width) * c.height * 3, 0);
        // The crop is centred on the hand circle, cut to whole pixels. With h.x = 101.7, ox is 81
        // and the centre is drawn at (101.7 - 81 + 0.5) * 6, rounded to 127.
        const int32_t ox = static_cast<int32_t>(h.x) - cell / 2, oy = static_cast<int32_t>(h.y) - cell / 2;
        for (int32_t y = 0; y < c.height; ++y)
          for (int32_t x = 0; x < c.width; ++x) {
            const int32_t sx = ox + x / zoom, sy = oy + y / zoom;
            // Parts of the crop beyond the photo keep the black they were filled with.
            if (sx >= 0 && sy >= 0 && sx < photo.width && sy < photo.height)
              Put(c, x, y, &photo.rgb[(static_cast<size_t>(sy) * photo.width + sx) * 3]);
          }
        const uint8_t green[3] = {0, 255, 0}, red[3] = {255, 40, 40};
        // Pixel (x, y) covers [x, x + 1): a centre at x lies at x + 0.5 in crop units.
        DrawCircle(c, h.x - ox + 0.5, h.y - oy + 0.5, h.r, green, zoom);
        // A radius of 0.3 photo pixels gives a ring under two sheet pixels in radius, which serves
        // as the centre mark.
        DrawCircle(c, h.x - ox + 0.5, h.y - oy + 0.5, 0.3, green, zoom);
        if (g.radius > 0) {
          DrawCircle(c, g.x - ox + 0.5, g.y - oy + 0.5, g.radius, red, zoom);
          DrawCircle(c, g.x - ox + 0.5, g.y - oy + 0.5, 0.3, red, zoom);
        }
        // An eye that was not found still gets its cell, with only the green circle, so misses can
        // be seen on the sheet.
        cells.push_back(std::move(c));
      }
    }
  }
  // Sorted for the median, taken at index size / 2; for an even number of values that is the upper
  // of the middle two.
  std::sort(rel.begin(), rel.end());
  // The means, the median and the 10% count cover only eyes that were found, so they must be read
  // together with the found count. With none found they print as 0.
  printf(
      "eyes %d, found %d; centre error mean %.2f px, mean %.3f of the hand radius, median %.3f; within 10%% "
      "of the radius: %d of %d found; radius error mean |%.2f| px\n",
      eyes, found, found ? sumCentre / found : 0.0, found ? sumRel / found : 0.0,
      rel.empty() ? 0.0 : rel[rel.size() / 2], within, found, found ? sumRadius / found : 0.0);
  if (argc == 4) {
    const int32_t per = 6, gap = 4, side = cell * zoom;
    RgbPhoto sheet;
    // Rounds up to whole rows: 13 cells at six per row need (13 + 5) / 6 = 3.
    const int32_t n = static_cast<int32_t>(cells.size()), rows = (n + per - 1) / per;
    sheet.width = per * (side + gap) + gap;
    sheet.height = rows * (side + gap) + gap;
    sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 40);
    // Cells fill row by row. A cell and its gap take 244 pixels, so cell 7 is in column 1 of row
    // 1, at (248, 248).
    for (int32_t i = 0; i < n; ++i)
      Blit(sheet, cells[static_cast<size_t>(i)], gap + (i % per) * (side + gap),
           gap + (i / per) * (side + gap));
    if (!SavePng(argv[3], sheet, &error)) return Fail(error);
  }
  return 0;
}

int main(int argc, char** argv) {
  // The shared options are handled before the command word is looked at; any answer but kGoOn is
  // the exit code.
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "apply") return Apply(argc, argv);
  if (cmd == "sheet") return Sheet(argc, argv);
  if (cmd == "iris") return Iris(argc, argv);
  if (cmd == "iriseval") return IrisEval(argc, argv);
  return toolcli::UsageError(kTool, cmd.empty()
                                        ? "expected apply, sheet, iris or iriseval"
                                        : "unknown command " + cmd + " (apply, sheet, iris or iriseval)");
}
