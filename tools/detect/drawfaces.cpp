// Writes a PNG copy of a photo with every detected face framed (red, with a tick on the side the
// face's top points to).
#include <stdio.h>

#include <algorithm>

#include "tools/common/ToolCli.h"
#include "tools/detect/Photo.h"

namespace {

const toolcli::Tool kTool{
    "drawfaces",
    "Usage: drawfaces PHOTO OUT.png",
    "Writes a PNG copy of a PNG or JPEG photo with every face the detector finds framed in red,\n"
    "with a tick toward the top of the face.",
    {}};

// Points outside the photo are dropped here, so Frame can draw a box that reaches over an edge
// without clipping it first.
void Dot(RgbPhoto& p, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
  // The cast makes the index arithmetic run in size_t, so the offset into a large photo does not
  // overflow int32_t.
  uint8_t* px = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
  px[0] = 255;
  px[1] = 0;
  px[2] = 0;
}

void Frame(RgbPhoto& p, const FoundFace& f) {
  // One pixel of stroke per 60 pixels of face width, and at least one: a difference of 200 gives
  // 3, one of 50 gives 1.
  const int32_t t = std::max(1, (f.right - f.left) / 60);
  // Each pass draws one ring further in, so a thicker frame never grows beyond the face's box.
  for (int32_t k = 0; k < t; ++k) {
    for (int32_t x = f.left; x <= f.right; ++x) {
      Dot(p, x, f.top + k);
      Dot(p, x, f.bottom - k);
    }
    for (int32_t y = f.top; y <= f.bottom; ++y) {
      Dot(p, f.left + k, y);
      Dot(p, f.right - k, y);
    }
  }
  // A tick from the centre toward the top of the face.
  const int32_t cx = (f.left + f.right) / 2, cy = (f.top + f.bottom) / 2, len = (f.bottom - f.top) / 2;
  // Adding 45 before dividing rounds to the nearest quarter turn: 50 gives 95 / 90 = 1, while 350
  // gives 395 / 90 = 4, which % 4 wraps to 0.
  const int32_t d = (f.degrees + 45) / 90 % 4;  // 0 up, 1 left edge, 2 down, 3 right edge
  for (int32_t s = 0; s < len; ++s) {
    const int32_t x = d == 1 ? cx - s : d == 3 ? cx + s : cx;
    const int32_t y = d == 0 ? cy - s : d == 2 ? cy + s : cy;
    for (int32_t k = 0; k < t; ++k) Dot(p, x + k, y + k);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  if (argc != 3) return toolcli::UsageError(kTool, "expected a photo and an output file");
  if (SameFile(argv[1], argv[2]))
    return toolcli::UsageError(kTool, std::string(argv[2]) + " is the input file; it is never overwritten");
  RgbPhoto photo;
  std::string error;
  if (!LoadPhoto(argv[1], &photo, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<FoundFace> faces;
  const int32_t rc = DetectInPhoto(photo, &faces);
  if (rc != 0) {
    fprintf(stderr, "detection failed: result %d\n", rc);
    return 1;
  }
  // The frames overwrite the pixels the detector reads, so they are drawn only once detection is
  // done.
  for (const FoundFace& f : faces) Frame(photo, f);
  if (!SavePng(argv[2], photo, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  printf("%zu face(s) drawn into %s\n", faces.size(), argv[2]);
  return 0;
}
