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
    std::string file;   // as the manifest writes it (relative to the manifest's folder, or absolute)
    std::string path;   // the file joined to the manifest's folder
    std::string split;  // "train" or "heldout"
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
    int32_t matched = 0;          // true boxes with a detection
    int32_t falsePositives = 0;   // detections matching no true box
};

// One-to-one matching: pairs with IoU >= minIoU are taken in falling IoU order, each true box and
// each detection at most once.
MatchCount MatchBoxes(const std::vector<Box>& truth, const std::vector<Box>& found, double minIoU = 0.5);

// The box after turning the photo (width x height) clockwise by quarterTurns * 90 degrees.
Box RotateBox(const Box& b, int32_t width, int32_t height, int32_t quarterTurns);
