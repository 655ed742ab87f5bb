#include "tools/dlibshape/ShapeSet.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// Mirror pairs of the outline (each point and the point it becomes); the chin, the lip middles and
// the upper and lower inner-lip middles map onto themselves. See tools/traindata/teacher/outline.mjs
// for the order of each feature's points.
constexpr int32_t kPairs[][2] = {
    // face edge, image left to right over the chin
    {0, 18},
    {1, 17},
    {2, 16},
    {3, 15},
    {4, 14},
    {5, 13},
    {6, 12},
    {7, 11},
    {8, 10},
    {9, 9},
    // brows: outer ends, the upper edges from outside in, inner ends, the lower edges from inside out
    {19, 34},
    {20, 33},
    {21, 32},
    {22, 31},
    {23, 30},
    {24, 29},
    {25, 38},
    {26, 37},
    {27, 36},
    {28, 35},
    // eyes: outer corners, the upper lids from outside in, inner corners, the lower lids from inside out
    {39, 57},
    {40, 56},
    {41, 55},
    {42, 54},
    {43, 53},
    {44, 52},
    {45, 51},
    {46, 62},
    {47, 61},
    {48, 60},
    {49, 59},
    {50, 58},
    // nose: the sides of the bridge, the wings, the nostrils, either side of the columella
    {63, 74},
    {64, 73},
    {65, 72},
    {66, 71},
    {67, 70},
    {68, 69},
    // outer lip line: corners, upper lip, middles, lower lip
    {75, 81},
    {76, 80},
    {77, 79},
    {78, 78},
    {82, 86},
    {83, 85},
    {84, 84},
    // inner lip line
    {87, 91},
    {88, 90},
    {89, 89},
    {92, 94},
    {93, 93}};

// 68 of the outline's points in the common layout's group sizes: 17 on the face edge (all but the
// second from each end), 5 on each brow (both ends and three of the upper edge), 6 on each eye (the
// corners and two points of each lid, a third and two thirds along), 9 on the nose (the middle and
// lower bridge sides, the wings, the nostrils and the two points below the tip) and all 20 of the
// lips.
constexpr int32_t kLayout68[68] = {0,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 18,
                                   19, 20, 22, 23, 24, 29, 30, 31, 33, 34, 39, 41, 43, 45, 47, 49, 51,
                                   53, 55, 57, 59, 61, 64, 65, 66, 67, 68, 69, 70, 71, 73, 75, 76, 77,
                                   78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94};

double IoU(const std::array<double, 4>& a, const FoundFace& f) {
  // The detector's rectangles are inclusive.
  const double b[4] = {static_cast<double>(f.left), static_cast<double>(f.top), f.right + 1.0,
                       f.bottom + 1.0};
  const double w = std::min(a[2], b[2]) - std::max(a[0], b[0]);
  const double h = std::min(a[3], b[3]) - std::max(a[1], b[1]);
  if (w <= 0 || h <= 0) return 0;
  const double united = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - w * h;
  return united > 0 ? w * h / united : 0;
}

}  // namespace

std::vector<int32_t> ShapeLayout(int32_t points) {
  if (points == 68) return std::vector<int32_t>(std::begin(kLayout68), std::end(kLayout68));
  if (points != 95) return {};
  std::vector<int32_t> all(95);
  for (int32_t i = 0; i < 95; ++i) all[i] = i;
  return all;
}

const std::array<int32_t, 95>& MirrorPartner() {
  static const std::array<int32_t, 95> partner = [] {
    std::array<int32_t, 95> p{};
    p.fill(-1);
    for (const auto& pair : kPairs) {
      p[pair[0]] = pair[1];
      p[pair[1]] = pair[0];
    }
    return p;
  }();
  return partner;
}

void MirrorOutline(const double in[95][2], int32_t width, double out[95][2]) {
  const std::array<int32_t, 95>& partner = MirrorPartner();
  for (int32_t i = 0; i < 95; ++i) {
    out[partner[i]][0] = (width - 1) - in[i][0];
    out[partner[i]][1] = in[i][1];
  }
}

std::vector<int32_t> MatchFaces(const std::vector<std::array<double, 4>>& teacher,
                                const std::vector<FoundFace>& found, double minIoU) {
  std::vector<std::tuple<double, size_t, size_t>> pairs;
  for (size_t i = 0; i < teacher.size(); ++i)
    for (size_t j = 0; j < found.size(); ++j) {
      const double v = IoU(teacher[i], found[j]);
      if (v >= minIoU) pairs.emplace_back(-v, i, j);
    }
  std::sort(pairs.begin(), pairs.end());
  std::vector<int32_t> match(teacher.size(), -1);
  std::vector<bool> taken(found.size(), false);
  for (const auto& [v, i, j] : pairs)
    if (match[i] < 0 && !taken[j]) {
      match[i] = static_cast<int32_t>(j);
      taken[j] = true;
    }
  return match;
}

std::vector<uint8_t> GreyOf(const RgbPhoto& photo) {
  std::vector<uint8_t> grey(static_cast<size_t>(photo.width) * photo.height);
  for (size_t i = 0; i < grey.size(); ++i) {
    const uint8_t* c = &photo.rgb[3 * i];
    const double y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    grey[i] = static_cast<uint8_t>(std::clamp(y + 0.5, 0.0, 255.0));
  }
  return grey;
}

double InterOcular(const double p[95][2]) {
  return std::hypot((p[51][0] + p[57][0] - p[39][0] - p[45][0]) / 2,
                    (p[51][1] + p[57][1] - p[39][1] - p[45][1]) / 2);
}

int32_t OutlineGroup(int32_t point) {
  constexpr int32_t kLast[ShapeErrors::kGroups] = {18, 38, 62, 74, 94};
  if (point < 0) return -1;
  for (int32_t g = 0; g < ShapeErrors::kGroups; ++g)
    if (point <= kLast[g]) return g;
  return -1;
}

const char* ShapeErrors::GroupName(int32_t group) {
  static const char* const kNames[kGroups] = {"edge", "brows", "eyes", "nose", "lips"};
  return group >= 0 && group < kGroups ? kNames[group] : "";
}

ShapeErrors::ShapeErrors(std::vector<int32_t> layout) : layout_(std::move(layout)) {
  for (int32_t p : layout_)
    if (OutlineGroup(p) >= 0) ++groupPoints_[OutlineGroup(p)];
}

bool ShapeErrors::Add(const std::vector<std::array<double, 2>>& predicted, const double teacher[95][2]) {
  const double iod = InterOcular(teacher);
  if (!(iod > 1) || predicted.size() != layout_.size()) return false;
  std::array<double, kGroups> group{};
  double total = 0;
  for (size_t k = 0; k < layout_.size(); ++k) {
    const int32_t p = layout_[k];
    const double e = std::hypot(predicted[k][0] - teacher[p][0], predicted[k][1] - teacher[p][1]) / iod;
    group[OutlineGroup(p)] += e;
    total += e;
  }
  for (int32_t g = 0; g < kGroups; ++g)
    if (groupPoints_[g]) sum_[g] += group[g] / groupPoints_[g];
  const double mean = total / static_cast<double>(layout_.size());
  all_ += mean;
  failed_ += mean > kFailShare;
  ++faces_;
  return true;
}

double ShapeErrors::Group(int32_t group) const {
  if (group < 0 || group >= kGroups || !groupPoints_[group] || !faces_) return -1;
  return sum_[group] / faces_;
}
