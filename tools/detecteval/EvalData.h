// Ground truth for the detector evaluation: the training cache's manifest and the matching of found
// faces against true boxes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Left, top, right, bottom in photo pixels; right and bottom are exclusive.
struct Box {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct ManifestRow {
  std::string file;  // as the manifest writes it (relative to the manifest's folder, or absolute)
  std::string path;  // the file joined to the manifest's folder
  // "train", "heldout" (the collection's own held-out rows), or, in a three-way manifest, "tune"
  // (chooses strictness, seeds, recipes) and "test" (reported, never used to choose anything)
  std::string split;
  // "faces" (every face boxed), "teacher" (boxes from a teacher detector; faces it missed may be
  // unboxed), "unlabelled", "crop" (the photo is one face) or "negative" (no face)
  std::string kind;
  std::string source;
  std::vector<Box> boxes;
};

// Parses manifest text (one row a line: path, split, kind, source, boxes, tab-separated; boxes are
// groups of four integers; '#' starts a comment line). Relative paths are joined to baseDir.
// False with a message naming the line on malformed input.
bool ParseManifest(const std::string& text, const std::string& baseDir, std::vector<ManifestRow>* rows,
                   std::string* error);
bool ReadManifest(const std::string& file, std::vector<ManifestRow>* rows, std::string* error);
// Manifest text of the rows (their file, not path), with the format's header lines.
std::string FormatManifest(const std::vector<ManifestRow>& rows);

double IoU(const Box& a, const Box& b);

struct MatchCount {
  int32_t matched = 0;         // true boxes with a detection
  int32_t falsePositives = 0;  // detections matching no true box
};

// One-to-one matching: pairs with IoU >= minIoU are taken in falling IoU order, each true box and
// each detection at most once.
MatchCount MatchBoxes(const std::vector<Box>& truth, const std::vector<Box>& found, double minIoU = 0.5);
// The same, and which true boxes and which detections were matched.
MatchCount MatchBoxes(const std::vector<Box>& truth, const std::vector<Box>& found, double minIoU,
                      std::vector<bool>* truthMatched, std::vector<bool>* foundMatched);

// Face-size bands by box width: 0 under 40 pixels, 1 from 40 to 80, 2 over 80.
enum { kBandSmall = 40, kBandLarge = 80, kBandCount = 3 };
int32_t SizeBand(const Box& b);

// The pose bands of a true face from the teacher's pose (degrees). Roll: under 10, 10 to 30, over
// 30. Yaw (the head turned about its vertical axis): under 20 frontal, 20 to 30 three-quarter, 30
// and over profile; the teacher's mesh under-reads large turns (its largest yaw on the tuning and
// test splits is 44 degrees), so its 30 is a head turned well past three-quarter. Upright frontal:
// roll under 10 and yaw under 20. Band kNoPose: the face has no pose.
enum { kRollBandCount = 3, kYawBandCount = 3, kNoPose = 3 };
struct PoseBands {
  int32_t roll = kNoPose, yaw = kNoPose;
  bool uprightFrontal = false;
};
PoseBands PoseBandsOf(double yaw, double roll);

// The box after turning the photo (width x height) clockwise by quarterTurns * 90 degrees.
Box RotateBox(const Box& b, int32_t width, int32_t height, int32_t quarterTurns);

// Turning a photo clockwise by any angle about its centre onto a canvas that holds it whole.
struct Turn {
  double degrees = 0;
  int32_t width = 0, height = 0;        // the photo's size
  int32_t outWidth = 0, outHeight = 0;  // the canvas's size
  double cosA = 1, sinA = 0;

  Turn(int32_t w, int32_t h, double deg);
  // Maps a point of the photo (continuous coordinates: pixel (x, y) covers [x, x+1) x [y, y+1))
  // to the canvas.
  void Map(double x, double y, double* outX, double* outY) const;
  // A face box on the canvas: its centre turns with the photo, its size stays (it is swapped when
  // the turn is nearer to a quarter turn than to upright), and it stays axis-aligned, as a face
  // detector boxes a face rolled by that angle. A quarter turn gives RotateBox's box.
  Box MapBox(const Box& b) const;
  // The 2 x 3 matrix taking canvas pixel indices back to photo pixel indices (for resampling).
  void InverseMatrix(double m[6]) const;
};
