// The teacher's faces of a photo matched one to one with the detector's: best overlap first, at least
// an IoU of 0.3.
#pragma once

#include <algorithm>
#include <tuple>
#include <vector>

#include "tools/detect/Photo.h"

inline constexpr double kTeacherMatchIoU = 0.3;

// IoU of a teacher's box (left, top, right, bottom; right and bottom exclusive) and a detected face
// (inclusive).
inline double TeacherBoxIoU(const double a[4], const FoundFace& f) {
  const double b[4] = {static_cast<double>(f.left), static_cast<double>(f.top), f.right + 1.0,
                       f.bottom + 1.0};
  const double w = std::min(a[2], b[2]) - std::max(a[0], b[0]),
               h = std::min(a[3], b[3]) - std::max(a[1], b[1]);
  if (w <= 0 || h <= 0) return 0;
  const double u = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - w * h;
  return u > 0 ? w * h / u : 0;
}

// For every teacher box the index of its detected face, or -1.
inline std::vector<int32_t> MatchTeacherFaces(const std::vector<const double*>& boxes,
                                              const std::vector<FoundFace>& faces) {
  std::vector<std::tuple<double, size_t, size_t>> cand;
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = 0; j < faces.size(); ++j)
      if (const double v = TeacherBoxIoU(boxes[i], faces[j]); v >= kTeacherMatchIoU)
        cand.emplace_back(-v, i, j);
  std::sort(cand.begin(), cand.end());
  std::vector<int32_t> match(boxes.size(), -1);
  std::vector<bool> used(faces.size(), false);
  for (const auto& [v, i, j] : cand)
    if (match[i] < 0 && !used[j]) match[i] = static_cast<int32_t>(j), used[j] = true;
  return match;
}
