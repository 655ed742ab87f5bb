#include "tools/dlibshape/ShapeSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// The hand-placed outline of data/samples/grace_hopper.jpg (512 x 600), a near-frontal face.
struct HandOutline {
  double p[95][2];
};

HandOutline ReadHandOutline() {
  HandOutline o{};
  std::ifstream in(std::string(LUMETRIX_TESTDATA) + "/engine/outline/grace_hopper.txt");
  std::string line;
  int32_t n = 0;
  while (std::getline(in, line) && n < 95) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    s >> o.p[n][0] >> o.p[n][1];
    ++n;
  }
  EXPECT_EQ(n, 95);
  return o;
}

TEST(ShapeSetTest, MirrorPartnerSwapsSidesWithinEachFeature) {
  const std::array<int32_t, 95>& partner = MirrorPartner();
  for (int32_t i = 0; i < 95; ++i) {
    ASSERT_GE(partner[i], 0) << i;
    EXPECT_EQ(partner[partner[i]], i) << i;
    EXPECT_EQ(OutlineGroup(partner[i]), OutlineGroup(i)) << i;
  }
  // A near-frontal face mirrored about its own middle lands on itself: every point near the point it
  // was mirrored from (this face: within 4.5% of the eye distance on the eyes and lips, 8% elsewhere).
  // A wrong pair, even of two neighbouring points of a lid (8% of the eye distance apart), moves a
  // point further.
  constexpr double kNear[5] = {0.09, 0.09, 0.06, 0.09, 0.06};  // edge, brows, eyes, nose, lips
  const HandOutline hand = ReadHandOutline();
  const double iod = InterOcular(hand.p);
  ASSERT_GT(iod, 50);
  double mirrored[95][2];
  MirrorOutline(hand.p, 512, mirrored);
  double shift = 0;  // the mirror about the face's middle instead of the photo's
  for (int32_t i = 0; i < 95; ++i) shift += (hand.p[i][0] - mirrored[i][0]) / 95;
  for (int32_t i = 0; i < 95; ++i) {
    const double e = std::hypot(mirrored[i][0] + shift - hand.p[i][0], mirrored[i][1] - hand.p[i][1]) / iod;
    EXPECT_LT(e, kNear[OutlineGroup(i)]) << "point " << i;
  }
  // Mirroring twice gives the outline back.
  double twice[95][2];
  MirrorOutline(mirrored, 512, twice);
  for (int32_t i = 0; i < 95; ++i) {
    EXPECT_DOUBLE_EQ(twice[i][0], hand.p[i][0]);
    EXPECT_DOUBLE_EQ(twice[i][1], hand.p[i][1]);
  }
}

TEST(ShapeSetTest, LayoutsKeepTheirGroupSizes) {
  struct Case {
    int32_t points;
    std::array<int32_t, 5> groups;  // edge, brows, eyes, nose, lips
  };
  for (const Case& c : {Case{95, {19, 20, 24, 12, 20}}, Case{68, {17, 10, 12, 9, 20}}}) {
    const std::vector<int32_t> layout = ShapeLayout(c.points);
    ASSERT_EQ(layout.size(), static_cast<size_t>(c.points));
    EXPECT_EQ(std::set<int32_t>(layout.begin(), layout.end()).size(), layout.size()) << "repeated points";
    std::array<int32_t, 5> groups{};
    for (int32_t p : layout) {
      ASSERT_GE(OutlineGroup(p), 0) << p;
      ++groups[OutlineGroup(p)];
    }
    EXPECT_EQ(groups, c.groups) << c.points;
  }
  EXPECT_TRUE(ShapeLayout(0).empty());
  EXPECT_TRUE(ShapeLayout(16).empty());
}

TEST(ShapeSetTest, ErrorsPerGroupAsShareOfTheEyeDistance) {
  const HandOutline hand = ReadHandOutline();
  const double iod = InterOcular(hand.p);
  struct Case {
    const char* name;
    int32_t points;
    double dx;      // shift of the moved points, a share of the eye distance
    int32_t moved;  // group moved (-1: all)
    double all;     // expected mean over all points
    bool failed;
  };
  const Case cases[] = {
      {"all 5%", 95, 0.05, -1, 0.05, false},
      {"all 12%", 95, 0.12, -1, 0.12, true},
      {"lips 30%", 95, 0.30, 4, 0.30 * 20 / 95, false},
      {"lips 30%, 68 points", 68, 0.30, 4, 0.30 * 20 / 68, false},
      {"edge 50%, 68 points", 68, 0.50, 0, 0.50 * 17 / 68, true},
  };
  for (const Case& c : cases) {
    const std::vector<int32_t> layout = ShapeLayout(c.points);
    ShapeErrors errors(layout);
    std::vector<std::array<double, 2>> predicted;
    for (int32_t p : layout) {
      const bool move = c.moved < 0 || OutlineGroup(p) == c.moved;
      predicted.push_back({hand.p[p][0] + (move ? c.dx * iod : 0), hand.p[p][1]});
    }
    ASSERT_TRUE(errors.Add(predicted, hand.p)) << c.name;
    EXPECT_EQ(errors.Faces(), 1);
    EXPECT_NEAR(errors.All(), c.all, 1e-9) << c.name;
    EXPECT_EQ(errors.Failed(), c.failed ? 1 : 0) << c.name;
    for (int32_t g = 0; g < ShapeErrors::kGroups; ++g)
      EXPECT_NEAR(errors.Group(g), c.moved < 0 || g == c.moved ? c.dx : 0, 1e-9) << c.name << " " << g;
  }
  // A second face averages per face; a teacher without an eye distance or a shape of the wrong size
  // is not counted.
  ShapeErrors errors(ShapeLayout(95));
  std::vector<std::array<double, 2>> exact, shifted;
  for (int32_t p = 0; p < 95; ++p) {
    exact.push_back({hand.p[p][0], hand.p[p][1]});
    shifted.push_back({hand.p[p][0], hand.p[p][1] + 0.2 * iod});
  }
  EXPECT_TRUE(errors.Add(exact, hand.p));
  EXPECT_TRUE(errors.Add(shifted, hand.p));
  double collapsed[95][2] = {};
  EXPECT_FALSE(errors.Add(exact, collapsed));
  EXPECT_FALSE(errors.Add(std::vector<std::array<double, 2>>(68), hand.p));
  EXPECT_EQ(errors.Faces(), 2);
  EXPECT_NEAR(errors.All(), 0.1, 1e-9);
  EXPECT_EQ(errors.Failed(), 1);
}

TEST(ShapeSetTest, MatchFacesOneToOneBestOverlapFirst) {
  auto face = [](int32_t l, int32_t t, int32_t r, int32_t b) { return FoundFace{l, t, r, b, 0, 0}; };
  // Teacher boxes are exclusive on the right and bottom, the detector's inclusive: (0 0 9 9) is the
  // teacher's first box exactly and wins over (0 0 10 10).
  const std::vector<std::array<double, 4>> teacher = {{0, 0, 10, 10}, {2, 0, 12, 10}, {100, 100, 120, 120}};
  const std::vector<FoundFace> found = {face(0, 0, 10, 10), face(0, 0, 9, 9), face(107, 107, 126, 126)};
  const std::vector<int32_t> match = MatchFaces(teacher, found);
  ASSERT_EQ(match.size(), 3u);
  EXPECT_EQ(match[0], 1);
  EXPECT_EQ(match[1], 0);   // the other box of the same face, taken second
  EXPECT_EQ(match[2], -1);  // IoU 0.27
  EXPECT_EQ(MatchFaces(teacher, found, 0.25)[2], 2);
  EXPECT_TRUE(MatchFaces(teacher, {})[0] < 0);
}

}  // namespace
