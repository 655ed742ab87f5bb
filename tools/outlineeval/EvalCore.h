// Pieces of the outline evaluation: the file of hand-placed key points, a photo turned with its points
// as the detector evaluation turns it, and points between a photo and the key sheet the engine frame
// made for one of its faces.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/frame/Handle.h"
#include "tools/detect/Photo.h"
#include "tools/detecteval/EvalData.h"

// One face of the hand-placed key points (tools/outlineeval/hand-keys.tsv describes the format).
struct HandFace {
  std::string root;  // "cache" or "repo": what the path is relative to
  std::string path, split;
  double keys[16][2];  // the locator's order, photo pixel coordinates
};

// One line of the file; false with the reason for a malformed line.
bool ParseHandLine(const std::string& line, HandFace* face, std::string* why);
// Every face of the file (comments and empty lines skipped); false with "file:line: reason".
bool ReadHandKeys(const std::string& path, std::vector<HandFace>* faces, std::string* why);

// The inter-ocular distance of 16 key points: between the middles of the eye corners K0/K3 and K4/K7.
double KeyInterOcular(const double keys[16][2]);

// The photo turned clockwise by the turn's angle onto a canvas that holds it whole (bilinear, black
// around it), and a point's pixel coordinates (pixel centres at whole numbers) on that canvas.
RgbPhoto TurnRgb(const RgbPhoto& photo, const Turn& turn);
void TurnPoint(const Turn& turn, double x, double y, double* outX, double* outY);

// The maps between photo pixels and the key sheet of KVX_KeySheetToServer: through the sheet's crop
// and rotation records into the sheet's source (the photo itself, or the frame's de-rotation image)
// and through the handle's inverse map into the photo.
struct SheetMap {
  Lineth_CropRecord crop;
  Lineth_RotationRecord rotation;
  float inverse[6];

  // A sheet point in the photo (the frame's map, not rounded).
  void ToPhoto(const int32_t sheet[2], double out[2]) const;
  // A point of the sheet's source (where the outline fit returns its points) in the photo.
  void SourceToPhoto(const int32_t source[2], double out[2]) const;
  // A photo point on the sheet (the inverse of ToPhoto, rounded to the sheet's pixels).
  void ToSheet(const double photo[2], int32_t out[2]) const;
};
// The maps of the handle's current key sheet (between KVX_KeySheetToServer and KVX_OutlineByKeySheet).
SheetMap SheetMapOf(const KVX_Handle* handle);

// What one face gives through the frame's key sheet and outline calls, all in photo pixels.
struct FaceRun {
  bool sheet = false;  // the frame made a key sheet
  double meanShape[95][2];
  bool located = false;  // the locator found its keys on the sheet
  double locatorKeys[16][2], locatorStart[95][2];
  bool fitted = false;  // the frame's own fit (locator and five stages) succeeded
  double chain[95][2];
  bool given = false;  // the five stages from the teacher's keys succeeded
  double givenStart[95][2], givenFit[95][2];
};

// Runs face `face` of the handle's faces through KVX_KeySheetToServer and KVX_OutlineByKeySheet,
// and on the same sheet the mean shape, the locator alone and its start shape; with `teacher` (95
// photo points) also the start shape and the five stages from the teacher's keys. `model` must be
// the bytes the handle was made with.
FaceRun RunFace(KVX_Handle* handle, int32_t face, const std::vector<uint8_t>& model,
                const double (*teacher)[2]);
