// Fits the 95-point outline on each face of a photo: detector -> key sheet -> key points -> the five
// stages, and draws the outline on the photo.
//
// The 16 key points come from the key-point locator on the face's sheet, or from a hand-placed
// outline given with --outline (mapped onto the sheet). Without --model the outline model file is the
// program folder's KarvexData/outline.dat. Stage 1's classifiers and every stage's shape models are
// trained; the other stages' classifiers and the locator's cascades are still placeholders.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/outline/OutlineFit.h"
#include "engine/outline/TrainedTables.h"
#include "platform/Folders.h"
#include "tools/common/ToolCli.h"
#include "tools/detect/Photo.h"
#include "tools/outline/SheetTools.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// Fills a square of 2 * radius + 1 pixels a side, so radius 0 sets one pixel. Pixels outside the
// photo are skipped one by one, which lets callers pass points beyond its edges.
void Dot(RgbPhoto& p, int32_t x, int32_t y, Rgb c, int32_t radius) {
  for (int32_t dy = -radius; dy <= radius; ++dy)
    for (int32_t dx = -radius; dx <= radius; ++dx) {
      const int32_t px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= p.width || py >= p.height) continue;
      uint8_t* q = &p.rgb[(static_cast<size_t>(py) * p.width + px) * 3];
      q[0] = c.r, q[1] = c.g, q[2] = c.b;
    }
}

void Line(RgbPhoto& p, const int32_t* a, const int32_t* b, Rgb c) {
  // One step per pixel of the longer axis leaves no gaps: (0,0) to (4,2) takes 4 steps with y = 0,
  // 0, 1, 1, 2. The minimum of 1 avoids a division by zero when both ends coincide.
  const int32_t steps = std::max({std::abs(b[0] - a[0]), std::abs(b[1] - a[1]), 1});
  for (int32_t s = 0; s <= steps; ++s)
    Dot(p, a[0] + (b[0] - a[0]) * s / steps, a[1] + (b[1] - a[1]) * s / steps, c, 0);
}

// The outline's features as point runs; closed runs end where they began.
void DrawOutline(RgbPhoto& p, const int32_t pts[95][2], Rgb line, Rgb dot) {
  // The runs cover points 0 to 94 without gap or overlap, so each point belongs to exactly one
  // feature.
  struct Run {
    int32_t first, last;
    bool closed;
  } runs[] = {{0, 18, false}, {19, 28, true},  {29, 38, true}, {39, 50, true},
              {51, 62, true}, {63, 74, false}, {75, 86, true}, {87, 94, true}};
  for (const Run& r : runs) {
    for (int32_t i = r.first; i < r.last; ++i) Line(p, pts[i], pts[i + 1], line);
    if (r.closed) Line(p, pts[r.last], pts[r.first], line);
  }
  // Drawn after all the lines, so the dots stay visible on top of them.
  for (int32_t i = 0; i < 95; ++i) Dot(p, pts[i][0], pts[i][1], dot, 1);
}

// Takes one "x y" pair from each line that is neither blank nor a # line, and stops after 95; text
// behind the second number is ignored. A file that cannot be opened yields no lines and so returns
// false. On false, pts may be partly filled.
bool ReadOutline(const std::string& path, int32_t pts[95][2]) {
  std::ifstream in(path);
  std::string line;
  int32_t n = 0;
  while (n < 95 && std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    if (!(s >> pts[n][0] >> pts[n][1])) return false;
    ++n;
  }
  return n == 95;
}

// Before and after crops of one face, side by side.
void AppendContact(const RgbPhoto& before, const RgbPhoto& after, const FoundFace& f,
                   std::vector<RgbPhoto>* rows) {
  // The margin is a third of the face's width on every side, cut off at the photo's edges. A face
  // 300 wide well inside the photo gets 100 on each side, so the crop is 500 wide and the row 2 *
  // 500 + 8 = 1008.
  const int32_t w = f.right - f.left, pad = w / 3;
  const int32_t x0 = std::max(0, f.left - pad), y0 = std::max(0, f.top - pad);
  const int32_t x1 = std::min(before.width, f.right + pad), y1 = std::min(before.height, f.bottom + pad);
  RgbPhoto row;
  row.width = 2 * (x1 - x0) + 8;
  row.height = y1 - y0;
  row.rgb.assign(static_cast<size_t>(row.width) * row.height * 3, 255);
  for (int32_t y = 0; y < row.height; ++y)
    for (int32_t x = 0; x < x1 - x0; ++x)
      for (int32_t k = 0; k < 3; ++k) {
        // One source offset serves both photos, so before and after must have the same dimensions.
        const size_t s = (static_cast<size_t>(y0 + y) * before.width + x0 + x) * 3 + k;
        row.rgb[(static_cast<size_t>(y) * row.width + x) * 3 + k] = before.rgb[s];
        // The second copy starts 8 pixels behind the first; the gap keeps the white fill.
        row.rgb[(static_cast<size_t>(y) * row.width + x + (x1 - x0) + 8) * 3 + k] = after.rgb[s];
      }
  rows->push_back(std::move(row));
}

}  // namespace

const toolcli::Tool kTool{
    "fitoutline",
    "Usage: fitoutline PHOTO OUT.png [--outline POINTS.txt] [--model OUTLINE.dat] [--contact SHEET.png]",
    "Fits the 95-point outline on each face of a photo (detector, key sheet, key points, the five\n"
    "stages) and draws it. --outline takes the 16 key points from a hand-placed outline; without\n"
    "--model the outline model is the program folder's KarvexData/outline.dat.",
    {{"--outline", true}, {"--model", true}, {"--contact", true}}};

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  // The outline library's trained tables, read at start: without them no face gets its points.
  if (std::string why; !Lineth_LoadTrainedTables(&why)) {
    fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  std::string outlinePath, modelPath, contactPath;
  std::vector<std::string> args;
  for (int32_t i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The ++i consumes the option's value, so it is not counted among the two positional
    // arguments. A repeated option keeps its last value.
    if ((a == "--outline" || a == "--model" || a == "--contact") && i + 1 < argc) {
      (a == "--outline" ? outlinePath : a == "--model" ? modelPath : contactPath) = argv[++i];
    } else {
      args.push_back(a);
    }
  }
  if (args.size() != 2) return toolcli::UsageError(kTool, "expected a photo and an output file");
  RgbPhoto photo;
  std::string error;
  if (!LoadPhoto(args[0], &photo, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The model file: --model, else the program folder's (the build writes it: stage 1 trained, the
  // other stages generator data).
  if (modelPath.empty()) {
    modelPath = plat::ProgramFolder() + "/KarvexData/outline.dat";
  }
  std::vector<uint8_t> model;
  {
    std::ifstream in(modelPath, std::ios::binary);
    model.assign(std::istreambuf_iterator<char>(in), {});
  }
  // A file that could not be opened leaves the vector empty, so this test covers a missing file as
  // well as a short one.
  if (model.size() < LINETH_MODEL_FILE_BYTES) {
    fprintf(stderr, "%s is not an outline model file\n", modelPath.c_str());
    return 1;
  }
  int32_t hand[95][2];
  // hand is uninitialised unless haveHand is true, so every later use has to test the flag first.
  const bool haveHand = !outlinePath.empty() && ReadOutline(outlinePath, hand);
  if (!outlinePath.empty() && !haveHand) {
    fprintf(stderr, "cannot read 95 points from %s\n", outlinePath.c_str());
    return 1;
  }
  std::vector<FoundFace> faces;
  const int32_t rc = DetectInPhoto(photo, &faces);
  if (rc != 0) {
    fprintf(stderr, "detection failed: result %d\n", rc);
    return 1;
  }
  // Converted once, before anything is drawn: the loop marks photo, but every face is fitted on
  // these unmarked pixels. The image record points into yuyv, which therefore has to live through
  // the loop.
  std::vector<uint8_t> yuyv = PhotoToYuyv(photo);
  KVX_Image image = YuyvImageOf(photo, yuyv);
  // One pixel buffer is shared by all faces. Each pass overwrites it, so nothing may keep a
  // pointer to a sheet beyond its own pass.
  std::vector<uint8_t> sheetPixels(LINETH_SHEET_BUFFER_BYTES);
  // An unmarked copy for the left half of the contact rows, since photo collects the drawings.
  const RgbPhoto before = photo;
  std::vector<RgbPhoto> contact;
  int32_t fitted = 0;
  for (const FoundFace& f : faces) {
    Lineth_SheetImage sheet{0, sheetPixels.data(), 0, 0, 0};
    const Lineth_FaceBox box{f.left, f.top, f.right - f.left, f.bottom - f.top};
    Lineth_FaceBox inSheet;
    Lineth_RotationRecord rotation;
    Lineth_CropRecord crop;
    // RotationCode rounds the roll to the nearest quarter turn: 80 degrees gives (80 + 360 + 45) /
    // 90 = 5, and 5 % 4 = 1 selects LINETH_TURN_90. A face without a sheet is reported and
    // skipped, and the others still run.
    int32_t r = Lineth_MakeKeySheet(nullptr, &image, &sheet, RotationCode(f.degrees), &box, &inSheet,
                                    &rotation, &crop);
    if (r != 0) {
      fprintf(stderr, "face at %d,%d: key sheet result %d\n", f.left, f.top, r);
      continue;
    }
    // The key points: the locator's on the sheet, or those of a hand-placed outline.
    Lineth_SheetKeys keys;
    const Lineth_SheetKeys* given = nullptr;
    if (haveHand) {
      int32_t onSheet[95][2];
      // The hand-placed points are photo pixels, so they go through this face's own crop and
      // rotation. With several faces in the photo, the same outline supplies the keys for each of
      // them.
      for (int32_t i = 0; i < 95; ++i) SourceToSheet(hand[i], crop, rotation, onSheet[i]);
      KeysFromOutline(onSheet, &keys);
      given = &keys;
    }
    int32_t points[95][2];
    r = Lineth_FitOutline(nullptr, model.data(), model.size(), &sheet, &inSheet, &rotation, &crop, given,
                          points);
    if (r != 0) {
      fprintf(stderr, "face at %d,%d: outline result %d\n", f.left, f.top, r);
      continue;
    }
    ++fitted;
    printf("face %d,%d %dx%d roll %d: sheet %dx%d\n", box.x, box.y, box.width, box.height, f.degrees,
           sheet.width, sheet.height);
    // Ten points a line; 95 points leave a last line of five, which the printf below ends.
    for (int32_t i = 0; i < 95; ++i) printf("%d %d%s", points[i][0], points[i][1], i % 10 == 9 ? "\n" : "  ");
    printf("\n");
    // The hand-placed outline goes first, so the fitted one lies over it where they meet.
    if (haveHand) DrawOutline(photo, hand, {60, 90, 255}, {0, 0, 255});
    DrawOutline(photo, points, {40, 220, 40}, {255, 40, 40});
    // photo still carries the drawings of earlier faces, so a neighbour's outline can show in this
    // crop.
    AppendContact(before, photo, f, &contact);
  }
  if (!SavePng(args[1], photo, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (!contactPath.empty() && !contact.empty()) {
    RgbPhoto sheet;
    // The widest row has to be known before any row is placed, because every offset below uses the
    // common width.
    for (const RgbPhoto& r : contact) sheet.width = std::max(sheet.width, r.width);
    for (const RgbPhoto& r : contact) {
      const size_t at = sheet.rgb.size();
      // New rows start white, so a row narrower than the sheet keeps a white strip at its right.
      sheet.rgb.resize(at + static_cast<size_t>(sheet.width) * r.height * 3, 255);
      for (int32_t y = 0; y < r.height; ++y)
        memcpy(&sheet.rgb[at + static_cast<size_t>(y) * sheet.width * 3],
               &r.rgb[static_cast<size_t>(y) * r.width * 3], static_cast<size_t>(r.width) * 3);
      // Grows together with rgb, so the height always matches the bytes appended so far.
      sheet.height += r.height;
    }
    if (!SavePng(contactPath, sheet, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  // Reached even when no face was fitted: the photo is then saved undrawn and the exit code is
  // still 0.
  printf("%d of %zu face(s) fitted into %s\n", fitted, faces.size(), args[1].c_str());
  return 0;
}
