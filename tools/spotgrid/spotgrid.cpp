// spotgrid [--step N] [--radius R[,R...]] [--list] <photo> <outline>: the spot tool over a grid of spots on
// one face. The outline file holds the face's 95 points, one "x y" pair a line ('#' starts a comment
// line), as testdata/edit/bearded_chin.txt does. A spot is placed every N pixels (16) across and down
// wherever its centre lies inside the face's contour (points 0-18, closed from the last to the first)
// and off its lips, eyes and brows; each is filled alone on a fresh copy of the photo, as the spot tool
// does with the outline given, and its fill (the disc of radius R - 1) is set against the ring of
// radii R + 1 to R + 6 around it. Counted, as the spot tool's tests judge a fill:
//   lips      redder (red less green) than the ring by more than 8: the lips' colour carried in
//   bright    brighter or darker (luma) than the ring by more than 15
//   uneven    brighter or darker than the smooth surface the surroundings span over the spot by more
//             than 6 (a pale or dark oval; a ring's own slope, as at the face's edge, does not count)
//   flat      a spread of luma under 0.4 times the ring's: a flat patch (a fill without a relief of its
//             own in a ring that spans a beard and bare skin counts here too)
//   smooth    a roughness (mean luma step between neighbours) under 0.4 times the ring's: a patch
//             without the texture around it
// and the mean and the spread of both brightness differences over all spots. --list
// prints one line a spot.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "app/edit/DeSpotProcessor.h"
#include "app/edit/SpotFill.h"
#include "app/edit/tests/SpotMeasure.h"
#include "codec/facade/ImageIOTools.h"
#include "platform/Text.h"
#include "tools/common/ToolCli.h"

namespace {

using namespace MyApp;

const toolcli::Tool kTool{
    "spotgrid",
    "Usage: spotgrid [--step N] [--radius R[,R...]] [--list] <photo> <outline>",
    "Fills a grid of spots on the face of a photo one by one, as the spot tool does, and counts the fills\n"
    "that carry the lips' colour in, differ in brightness from their surround, or come out flat.",
    {{"--step", true}, {"--radius", true}, {"--list"}},
};

bool InsideContour(const FaceOutline& face, double x, double y) {
  bool inside = false;
  for (int32_t i = 0, j = 18; i <= 18; j = i++) {
    const FacePoint& a = face[static_cast<size_t>(i)];
    const FacePoint& b = face[static_cast<size_t>(j)];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / static_cast<double>(b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

int Number(const char* text, int least, int most) {
  char* end = nullptr;
  const long v = strtol(text, &end, 10);
  if (!end || *end || v < least || v > most) return -1;
  return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  int step = 16;
  std::vector<int> radii{10};
  bool list = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--step" && i + 1 < argc) {
      step = Number(argv[++i], 2, 200);
      if (step < 0) return toolcli::UsageError(kTool, "--step takes a whole number from 2 to 200");
    } else if (arg == "--radius" && i + 1 < argc) {
      radii.clear();
      for (std::string rest = argv[++i]; !rest.empty();) {
        const size_t comma = rest.find(',');
        const int r = Number(rest.substr(0, comma).c_str(), 1, 200);
        if (r < 0)
          return toolcli::UsageError(kTool, "--radius takes whole numbers from 1 to 200, split by commas");
        radii.push_back(r);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
      }
      if (radii.empty())
        return toolcli::UsageError(kTool, "--radius takes whole numbers from 1 to 200, split by commas");
    } else if (arg == "--list") {
      list = true;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return toolcli::UsageError(kTool, "expected a photo and an outline file");

  CAppAutoPtr<CImageIOTools> tools(new CImageIOTools());
  CImageData* raw = nullptr;
  if (!tools->LoadImage(plat::Utf8ToWide(files[0]).c_str(), &raw, 0, CodecPixelBgr24) || !raw) {
    fprintf(stderr, "spotgrid: cannot read the photo %s\n", files[0].c_str());
    return 1;
  }
  CAppAutoPtr<CImageData> photo;
  photo.Attach(raw);
  SIZE size{};
  photo->GetSize(&size);
  const int32_t width = size.cx, height = size.cy;

  FaceOutline face{};
  std::ifstream in(files[1]);
  std::string line;
  size_t n = 0;
  while (std::getline(in, line) && n < face.size())
    if (!line.empty() && line[0] != '#' && sscanf(line.c_str(), "%d %d", &face[n].x, &face[n].y) == 2) ++n;
  if (n != face.size()) {
    fprintf(stderr, "spotgrid: the outline file %s holds %zu points, not %zu\n", files[1].c_str(), n,
            face.size());
    return 1;
  }
  const std::vector<FaceOutline> faces{face};
  const SpotArea whole{0, 0, width, height};
  const std::vector<uint8_t> regions = SpotRegionMap(faces, whole, width, height);

  int32_t spots = 0, lips = 0, bright = 0, pale = 0, flat = 0, unfilled = 0;
  int32_t uneven = 0, paleOval = 0, smooth = 0;
  double sum = 0, squares = 0, ovalSum = 0, ovalSquares = 0;
  for (const int32_t radius : radii)
    for (int32_t y = step / 2; y < height; y += step)
      for (int32_t x = step / 2; x < width; x += step) {
        if (!InsideContour(face, x + 0.5, y + 0.5)) continue;
        if (regions[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] !=
            kSpotRegionSkin)
          continue;
        if (x - radius - 6 < 0 || y - radius - 6 < 0 || x + radius + 6 >= width || y + radius + 6 >= height)
          continue;
        CAppAutoPtr<CImageData> copy;
        copy.Attach(CopyImageData(photo.Get()));
        if (!copy) return 1;
        tagSpotParam one{};
        one.AddSpot(x, y, radius);
        if (Failed(CDeSpotProcessor::FillSpots(copy.Get(), &one, 0, &faces))) return 1;
        ++spots;
        if (std::memcmp(copy->GetData(), photo->GetData(), photo->GetDataSize()) == 0) ++unfilled;
        const auto* pixels = static_cast<const uint8_t*>(copy->GetData()) + 40;
        const auto row = static_cast<int64_t>(CImageData::RowBytes(24, static_cast<uint32_t>(width)));
        const spotmeasure::Look inside =
            spotmeasure::RingLook(pixels, row, width, height, x, y, -1, radius - 1);
        const spotmeasure::Look around =
            spotmeasure::RingLook(pixels, row, width, height, x, y, radius + 1, radius + 6);
        const double shift = inside.brightness - around.brightness;
        const double oval = spotmeasure::MembraneShift(pixels, row, x, y, radius);
        const bool isUneven = std::abs(oval) > 6.0;
        uneven += isUneven, paleOval += isUneven && oval > 0;
        ovalSum += oval, ovalSquares += oval * oval;
        const bool isLips = inside.redness - around.redness > 8.0, isBright = std::abs(shift) > 15.0,
                   isFlat = inside.spread < 0.4 * around.spread,
                   isSmooth = inside.roughness < 0.4 * around.roughness;
        smooth += isSmooth;
        lips += isLips, bright += isBright, pale += isBright && shift > 0, flat += isFlat;
        sum += shift, squares += shift * shift;
        if (list)
          printf(
              "%4d %4d %3d  redness %+6.1f  brightness %+6.1f  against the surroundings %+6.1f  spread %5.1f "
              "/ %5.1f"
              "%s%s%s%s%s\n",
              x, y, radius, inside.redness - around.redness, shift, oval, inside.spread, around.spread,
              isLips ? " lips" : "", isBright ? " bright" : "", isUneven ? " uneven" : "",
              isFlat ? " flat" : "", isSmooth ? " smooth" : "");
      }
  if (!spots) {
    fprintf(stderr, "spotgrid: no spot of the grid lies on the face\n");
    return 1;
  }
  const double mean = sum / spots;
  std::string sizes;
  for (const int r : radii) sizes += (sizes.empty() ? "" : ",") + std::to_string(r);
  printf(
      "%d spots of radius %s every %d pixels (%d left as they were): lips %d, bright %d (%d paler, %d "
      "darker), "
      "uneven %d (%d paler, %d darker), flat %d, smooth %d; brightness against the ring %+.2f (spread %.2f), "
      "against "
      "the "
      "surroundings %+.2f (spread %.2f)\n",
      spots, sizes.c_str(), step, unfilled, lips, bright, pale, bright - pale, uneven, paleOval,
      uneven - paleOval, flat, smooth, mean, std::sqrt(std::max(0.0, squares / spots - mean * mean)),
      ovalSum / spots, std::sqrt(std::max(0.0, ovalSquares / spots - (ovalSum / spots) * (ovalSum / spots))));
  return 0;
}
