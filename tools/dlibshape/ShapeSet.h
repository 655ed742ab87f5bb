// What dlib's shape predictor learns and is measured on, from the outline teacher's point set
// (outline-points.tsv): the point layouts it is trained on (all 95 outline points, or 68 of them in
// the group sizes of the common 68-point layout), the left-right mirror of an outline, the
// detector's faces matched to the teacher's, the photo in grey, and the error measure of
// outlineeval (per group, a share of the teacher's inter-ocular distance; a face fails when its mean
// error over all its points exceeds 10%).
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "tools/detect/Photo.h"

// The outline points a predictor of `points` parts learns, in its part order: 0..94 for 95, the
// subset for 68; empty for any other count.
std::vector<int32_t> ShapeLayout(int32_t points);

// The outline point each point becomes when the photo is mirrored left to right (the image's left
// eye becomes its right eye); applying it twice gives every point back.
const std::array<int32_t, 95>& MirrorPartner();

// The outline of the photo mirrored left to right (pixel x becomes width - 1 - x), in outline order.
void MirrorOutline(const double in[95][2], int32_t width, double out[95][2]);

// The teacher's boxes (left top right bottom, right and bottom exclusive) matched one to one with
// the detected faces, best overlap first, at an overlap (IoU) of at least minIoU: per teacher box the
// index of its face, or -1.
std::vector<int32_t> MatchFaces(const std::vector<std::array<double, 4>>& teacher,
                                const std::vector<FoundFace>& found, double minIoU = 0.3);

// The photo's luma (BT.601 weights, rounded), the grey image dlib's predictor reads.
std::vector<uint8_t> GreyOf(const RgbPhoto& photo);

// The distance between the middles of the two eyes' corners (39/45 and 51/57) of an outline.
double InterOcular(const double outline[95][2]);

// Per-group point errors of predicted shapes against the teacher's outlines.
class ShapeErrors {
 public:
  static constexpr double kFailShare = 0.10;
  static constexpr int32_t kGroups = 5;  // edge, brows, eyes, nose, lips
  static const char* GroupName(int32_t group);

  explicit ShapeErrors(std::vector<int32_t> layout);
  // One face: predicted[k] is the point of layout[k]. Faces whose teacher has no inter-ocular
  // distance are not counted (false).
  bool Add(const std::vector<std::array<double, 2>>& predicted, const double teacher[95][2]);

  int32_t Faces() const { return faces_; }
  int32_t Failed() const { return failed_; }
  // Mean over the faces of each face's mean error in the group, as a share (0.05 = 5%); -1 for a
  // group the layout has no point of, or when no face was added.
  double Group(int32_t group) const;
  double All() const { return faces_ ? all_ / faces_ : -1; }

 private:
  std::vector<int32_t> layout_;
  std::array<int32_t, kGroups> groupPoints_{};
  std::array<double, kGroups> sum_{};
  double all_ = 0;
  int32_t faces_ = 0, failed_ = 0;
};

// The group of an outline point (0 edge .. 4 lips), -1 outside 0..94.
int32_t OutlineGroup(int32_t point);
