// labelfaces: boxes the faces of the manifest's unlabelled training photos with dlib's HOG
// frontal face detector (Boost licence) and writes a new manifest.
//
//   labelfaces <manifest.tsv> <out.tsv>
//   labelfaces --mask ADJUST <manifest.tsv> <out.tsv>
//
// A labelled row becomes kind "teacher": its boxes are the teacher's, and faces the teacher missed
// (turned, small, profile) stay unboxed, so training must not take negatives from such a photo.
// Rows where the teacher finds nothing stay "unlabelled". Held-out rows and every other kind are
// copied unchanged; the teacher never labels a held-out photo.
//
// With --mask the teacher boxes every training photo with faces (kinds faces, teacher and
// unlabelled) with its score threshold moved by ADJUST (below zero: doubtful faces too), and only
// those rows are written, with the boxes found. They mark where faces may be, so that negatives
// taken from those photos' backgrounds stay clear of them; they are not labels.
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "tools/common/ToolCli.h"
#include "tools/detect/Photo.h"
#include "tools/detecteval/EvalData.h"
#include "tools/detecteval/HogDetector.h"

namespace {

const toolcli::Tool kTool{
    "labelfaces",
    "Usage: labelfaces MANIFEST.tsv OUT.tsv\n"
    "       labelfaces --mask ADJUST MANIFEST.tsv OUT.tsv",
    "Boxes the faces of the manifest's unlabelled training photos with dlib's HOG face detector and\n"
    "writes a new manifest; with --mask it boxes every training photo with faces, its threshold moved\n"
    "by ADJUST, and writes only those rows.",
    {{"--mask", true}}};

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  bool mask = false;
  double adjust = 0;
  if (argc == 5 && std::string(argv[1]) == "--mask") {
    char* end = nullptr;
    adjust = strtod(argv[2], &end);
    if (end == argv[2] || *end != '\0' || adjust < -3 || adjust > 3) {
      return toolcli::UsageError(kTool, "--mask needs a threshold change between -3 and 3");
    }
    mask = true;
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) return toolcli::UsageError(kTool, "expected a manifest and an output file");
  std::vector<ManifestRow> rows;
  std::string error;
  if (!ReadManifest(argv[1], &rows, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  HogDetector hog;
  int labelled = 0, boxes = 0, empty = 0;
  std::vector<ManifestRow> masked;
  for (ManifestRow& row : rows) {
    if (row.split != "train") continue;
    if (mask ? row.kind != "faces" && row.kind != "teacher" && row.kind != "unlabelled"
             : row.kind != "unlabelled")
      continue;
    RgbPhoto photo;
    if (!LoadPhoto(row.path, &photo, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::vector<uint8_t> grey(static_cast<size_t>(photo.width) * photo.height);
    for (size_t i = 0; i < grey.size(); ++i) {
      const uint8_t* p = &photo.rgb[i * 3];
      grey[i] = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
    }
    const std::vector<Box> found = hog.Detect(grey.data(), photo.width, photo.height, adjust);
    if (mask) {
      masked.push_back(row);
      masked.back().boxes = found;
      boxes += static_cast<int>(found.size());
      continue;
    }
    if (found.empty()) {
      ++empty;
      continue;
    }
    row.kind = "teacher";
    row.boxes = found;
    ++labelled;
    boxes += static_cast<int>(found.size());
  }
  const std::string out = argv[2], tmp = out + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << FormatManifest(mask ? masked : rows);
    if (!f.flush()) {
      fprintf(stderr, "cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  if (rename(tmp.c_str(), out.c_str()) != 0) {
    fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  if (mask) {
    printf("%zu photos masked with %d boxes; wrote %s\n", masked.size(), boxes, out.c_str());
    return 0;
  }
  printf("%d photos labelled with %d boxes, %d without a face found; wrote %s\n", labelled, boxes, empty,
         out.c_str());
  return 0;
}
