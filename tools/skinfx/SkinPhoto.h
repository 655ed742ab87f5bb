// Photos for the skin effects: the points file, RGB <-> Y0 U Y1 V conversion and one effect run.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/skin/SkinTypes.h"
#include "tools/detect/Photo.h"

// One face of a points file: its box and 95 outline points (those not given stay at the box centre).
struct PhotoFace {
  KFS_Rect box{};
  std::vector<KVX_Point> points;
};

// Points file: "face left top right bottom" starts a face; "<index> <x> <y>" places outline point index;
// "scale <n>" (1-4) asks for the photo enlarged n times; '#' starts a comment. False with a message on a
// malformed file.
bool LoadPoints(const std::string& path, std::vector<PhotoFace>* faces, std::string* error,
                int32_t* scale = nullptr);

// A photo with its faces, enlarged as its points file asks.
bool LoadPhotoWithPoints(const std::string& photo, const std::string& points, RgbPhoto* out,
                         std::vector<PhotoFace>* faces, std::string* error);

// Packed Y0 U Y1 V image of the photo (even width), full-range BT.601, and back.
struct YuyvPhoto {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;  // 2 bytes per pixel
  KFS_Image Record();          // engine format code of Y0 U Y1 V
};
YuyvPhoto ToYuyv(const RgbPhoto& photo);
// A contact sheet of before/after pairs: one row of crops cellH high per entry, gap pixels apart and
// three gaps between pairs, on dark grey.
RgbPhoto PairSheet(const std::vector<std::vector<RgbPhoto>>& rows, int32_t cellH, int32_t gap);
RgbPhoto ToRgb(const YuyvPhoto& image);

// Effects of the tool.
// kSoften softens luma and chroma (mode 0x103), kSoftenLuma luma only (mode 0); kShine removes shine
// with the engine frame's default area of 45; kEyes brightens the eyes; kEyeBags removes eye bags at
// the level given (the engine always uses 100).
enum class SkinEffect {
  kBrighten,
  kFoundation,
  kMend,
  kTeeth,
  kBlemish,
  kMask,
  kSoften,
  kSoftenLuma,
  kShine,
  kEyes,
  kEyeBags,
  kExtract,         // graph-cut skin extraction, one shot, with each face's 16-point form
  kExtract95,       // the same with the whole 95-point outline (every point placed)
  kExtractRect,     // the same from the face boxes alone
  kExtractTracked,  // the tracked extraction, run over 5 calls of the photo; the last mask is drawn
};
bool ParseEffect(const std::string& name, SkinEffect* out);

// Runs one effect at a level over every face of the image, in whole-image mode. Returns the effect's
// result code; with kMask and the extraction kinds the image is replaced by the skin mask drawn over the
// photo (luma halved, the mask as a red tint).
int32_t ApplyEffect(YuyvPhoto* image, const std::vector<PhotoFace>& faces, SkinEffect effect, int32_t level);
