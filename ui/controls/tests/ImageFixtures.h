#pragma once
// The small pictures the image tests show, made by rule: each channel is a linear ramp, so a sample
// taken anywhere tells which picture position it came from. The committed copies under testdata/ui
// are written by these functions (LUMETRIX_UPDATE_GOLDENS=1 with the controls tests).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Text.h"
#include "ui/controls/Image.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {

struct FixturePicture {
  const char* name;
  int32_t width, height;
};

// 30 x 20: blue 8 x, green 12 y, red 180; opaque.
inline constexpr FixturePicture kPhotoPicture{"image-photo.png", 30, 20};
// 20 x 20: blue 12 x, green 12 y, red 220; the centre (5..15 both ways) half transparent.
inline constexpr FixturePicture kFramePicture{"image-frame.png", 20, 20};
// 16 x 16: blue 16 x, green 16 y, red 40; opaque.
inline constexpr FixturePicture kTilePicture{"image-tile.png", 16, 16};

// Straight (not premultiplied) blue, green, red, alpha of a pixel.
inline void FixturePixel(const FixturePicture& p, int32_t x, int32_t y, uint8_t out[4]) {
  const std::string name = p.name;
  if (name == kPhotoPicture.name) {
    out[0] = static_cast<uint8_t>(8 * x);
    out[1] = static_cast<uint8_t>(12 * y);
    out[2] = 180;
    out[3] = 255;
  } else if (name == kFramePicture.name) {
    out[0] = static_cast<uint8_t>(12 * x);
    out[1] = static_cast<uint8_t>(12 * y);
    out[2] = 220;
    out[3] = (x >= 5 && x < 15 && y >= 5 && y < 15) ? 128 : 255;
  } else {
    out[0] = static_cast<uint8_t>(16 * x);
    out[1] = static_cast<uint8_t>(16 * y);
    out[2] = 40;
    out[3] = 255;
  }
}

// Premultiplied rows, as plat::WritePng takes them.
inline std::vector<uint8_t> FixturePixels(const FixturePicture& p) {
  std::vector<uint8_t> rows(static_cast<size_t>(p.width) * p.height * 4);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      uint8_t s[4];
      FixturePixel(p, x, y, s);
      uint8_t* d = &rows[(static_cast<size_t>(y) * p.width + x) * 4];
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * s[3] + 127) / 255);
      d[3] = s[3];
    }
  return rows;
}

inline bool WriteFixture(const FixturePicture& p, const std::string& path) {
  const std::vector<uint8_t> rows = FixturePixels(p);
  return plat::WritePng(path, p.width, p.height, rows.data(), p.width * 4);
}

// An image of a file of `folder` placed at a fixed rectangle of the panel (the panel holds it).
inline Image* AddImage(Element* panel, const std::string& folder, const char* file, uint32_t kind, double x,
                       double y, double w, double h) {
  auto* image = new Image;
  PlaceAt(image, x, y, w, h);
  image->SetKind(kind);
  if (file) image->SetFile(plat::Utf8ToWide(folder + "/" + file).c_str());
  panel->InsertChild(-1, image);
  image->Release();
  return image;
}

// The three kinds side by side in 200 x 100: the photo fitted (Uniform) into 60 x 60, the frame as a
// 60 x 90 nine-block with margins of 5, the tile over 60 x 90 from offset (4, 2).
inline constexpr int32_t kImageKindsWidth = 200;
inline constexpr int32_t kImageKindsHeight = 100;
struct ImageKinds {
  Image* normal = nullptr;
  Image* nine = nullptr;
  Image* tile = nullptr;
};
inline ImageKinds AddImageKinds(Element* panel, const std::string& folder) {
  ImageKinds k;
  k.normal = AddImage(panel, folder, kPhotoPicture.name, kImageKindNormal, 4, 4, 60, 60);
  k.nine = AddImage(panel, folder, kFramePicture.name, kImageKindNineBlock, 70, 4, 60, 90);
  k.nine->SetNBLeft(5);
  k.nine->SetNBRight(5);
  k.nine->SetNBTop(5);
  k.nine->SetNBBottom(5);
  k.tile = AddImage(panel, folder, kTilePicture.name, kImageKindTile, 136, 4, 60, 90);
  k.tile->SetTileOffsetX(4);
  k.tile->SetTileOffsetY(2);
  return k;
}

}  // namespace uiwin
