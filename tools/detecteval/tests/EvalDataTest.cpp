#include <gtest/gtest.h>

#include "tools/detecteval/EvalData.h"

namespace {

TEST(DetectEvalManifest, ReadsRowsAndJoinsRelativePaths) {
  const std::string text =
      "# lumetrix-train manifest 1\n"
      "dlib/a.jpg\theldout\tfaces\tlibdlib19.1\t10 20 50 60 100 100 140 150\r\n"
      "\n"
      "/abs/b.png\ttrain\tnegative\tgnome-backgrounds\t\n"
      "c d.jpg\ttrain\tunlabelled\tnpm:x@1\t\n";
  std::vector<ManifestRow> rows;
  std::string error;
  ASSERT_TRUE(ParseManifest(text, "/cache", &rows, &error)) << error;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].path, "/cache/dlib/a.jpg");
  EXPECT_EQ(rows[0].split, "heldout");
  ASSERT_EQ(rows[0].boxes.size(), 2u);
  EXPECT_EQ(rows[0].boxes[1].left, 100);
  EXPECT_EQ(rows[0].boxes[1].bottom, 150);
  EXPECT_EQ(rows[1].path, "/abs/b.png");
  EXPECT_TRUE(rows[1].boxes.empty());
  EXPECT_EQ(rows[2].path, "/cache/c d.jpg");
}

TEST(DetectEvalManifest, WritesWhatItReadsKeepingRelativeFiles) {
  const std::string text =
      "dlib/a.jpg\theldout\tfaces\tlibdlib19.1\t10 20 50 60 100 100 140 150\n"
      "npm/b.jpg\ttrain\tteacher\tnpm:x@1\t-3 0 40 41\n"
      "c.jpg\ttrain\tnegative\tsrc\t\n";
  std::vector<ManifestRow> rows;
  std::string error;
  ASSERT_TRUE(ParseManifest(text, "/cache", &rows, &error)) << error;
  const std::string written = FormatManifest(rows);
  EXPECT_EQ(written.substr(written.find("dlib/")), text);
  std::vector<ManifestRow> again;
  ASSERT_TRUE(ParseManifest(written, "/cache", &again, &error)) << error;
  ASSERT_EQ(again.size(), rows.size());
  EXPECT_EQ(again[1].path, "/cache/npm/b.jpg");
  EXPECT_EQ(again[1].boxes[0].left, -3);
}

TEST(DetectEvalManifest, RejectsMalformedRowsNamingTheLine) {
  const char* bad[] = {
      "a.jpg\ttrain\tfaces\tsrc",               // four fields
      "a.jpg\tholdout\tfaces\tsrc\t",           // unknown split
      "a.jpg\ttrain\tface\tsrc\t",              // unknown kind
      "a.jpg\ttrain\tfaces\tsrc\t1 2 3",        // incomplete box
      "a.jpg\ttrain\tfaces\tsrc\t10 10 10 20",  // empty box
      "a.jpg\ttrain\tfaces\tsrc\t1 2 3 4x",     // not a number
      "a.jpg\ttrain\tnegative\tsrc\t1 2 3 4",   // a negative with a face
      "\ttrain\tfaces\tsrc\t",                  // no path
  };
  for (const char* line : bad) {
    std::vector<ManifestRow> rows;
    std::string error;
    EXPECT_FALSE(ParseManifest(std::string("# header\n") + line + "\n", "", &rows, &error)) << line;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

TEST(DetectEvalMatch, IoUOfExclusiveBoxes) {
  EXPECT_DOUBLE_EQ(IoU({0, 0, 10, 10}, {0, 0, 10, 10}), 1.0);
  EXPECT_DOUBLE_EQ(IoU({0, 0, 10, 10}, {5, 0, 15, 10}), 50.0 / 150.0);
  EXPECT_DOUBLE_EQ(IoU({0, 0, 10, 10}, {10, 0, 20, 10}), 0.0);  // touching edges share no pixel
  EXPECT_DOUBLE_EQ(IoU({0, 0, 10, 10}, {2, 2, 8, 8}), 36.0 / 100.0);
}

TEST(DetectEvalMatch, OneToOneInFallingIoUOrder) {
  // Detection 0 is face B exactly and also overlaps A (IoU 0.54); detection 1 overlaps only A
  // (IoU 0.53). Letting A take its best detection first would leave B unmatched; taking pairs
  // best first matches both faces. The far detection is a false positive.
  const std::vector<Box> truth = {{0, 0, 10, 10}, {3, 0, 13, 10}};
  const std::vector<Box> found = {{3, 0, 13, 10}, {0, 0, 10, 19}, {50, 50, 60, 60}};
  MatchCount c = MatchBoxes(truth, found);
  EXPECT_EQ(c.matched, 2);
  EXPECT_EQ(c.falsePositives, 1);

  // Two detections on one face: one matches, the other is a false positive.
  c = MatchBoxes({{0, 0, 10, 10}}, {{0, 0, 10, 10}, {1, 1, 10, 10}});
  EXPECT_EQ(c.matched, 1);
  EXPECT_EQ(c.falsePositives, 1);

  // Below the threshold nothing matches.
  c = MatchBoxes({{0, 0, 10, 10}}, {{5, 0, 15, 10}});
  EXPECT_EQ(c.matched, 0);
  EXPECT_EQ(c.falsePositives, 1);

  // No detections on a photo without faces.
  c = MatchBoxes({}, {});
  EXPECT_EQ(c.matched, 0);
  EXPECT_EQ(c.falsePositives, 0);

  // Which ones matched: in the first case both faces and the first two detections.
  std::vector<bool> t, f;
  c = MatchBoxes(truth, found, 0.5, &t, &f);
  EXPECT_EQ(t, (std::vector<bool>{true, true}));
  EXPECT_EQ(f, (std::vector<bool>{true, true, false}));
}

TEST(DetectEvalMatch, SizeBandsByWidth) {
  // Under 40, 40 to 80 inclusive, over 80 (width = right - left, right exclusive).
  const struct { int32_t width, band; } cases[] = {{10, 0}, {39, 0}, {40, 1}, {80, 1}, {81, 2}, {500, 2}};
  for (const auto& c : cases) EXPECT_EQ(SizeBand(Box{5, 5, 5 + c.width, 5 + c.width}), c.band) << c.width;
}

TEST(DetectEvalManifest, ReadsTheThreeWaySplits) {
  std::vector<ManifestRow> rows;
  std::string error;
  ASSERT_TRUE(
      ParseManifest("a.jpg\ttune\tfaces\ts\t1 1 9 9\nb.jpg\ttest\tnegative\ts\t\n", "", &rows, &error))
      << error;
  EXPECT_EQ(rows[0].split, "tune");
  EXPECT_EQ(rows[1].split, "test");
}

TEST(DetectEvalMatch, RotatedBoxesFollowThePixels) {
  // A 1-pixel box at (x 2, y 1) of a 5 x 3 photo; turning clockwise by 90 moves pixel (x, y) to
  // (H - 1 - y, x), by 180 to (W - 1 - x, H - 1 - y), by 270 to (y, W - 1 - x).
  const Box b{2, 1, 3, 2};
  struct Case {
    int turns;
    Box want;
  } cases[] = {{0, {2, 1, 3, 2}}, {1, {1, 2, 2, 3}}, {2, {2, 1, 3, 2}}, {3, {1, 2, 2, 3}}};
  for (const Case& c : cases) {
    const Box r = RotateBox(b, 5, 3, c.turns);
    EXPECT_EQ(r.left, c.want.left) << c.turns;
    EXPECT_EQ(r.top, c.want.top) << c.turns;
    EXPECT_EQ(r.right, c.want.right) << c.turns;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.turns;
  }
  // A wide box becomes tall and four quarter turns give it back.
  const Box wide{0, 0, 4, 1};
  const Box tall = RotateBox(wide, 5, 3, 1);
  EXPECT_EQ(tall.right - tall.left, 1);
  EXPECT_EQ(tall.bottom - tall.top, 4);
  Box back = wide;
  for (int i = 0; i < 4; ++i) back = RotateBox(back, i % 2 ? 3 : 5, i % 2 ? 5 : 3, 1);
  EXPECT_EQ(back.left, wide.left);
  EXPECT_EQ(back.right, wide.right);
  EXPECT_EQ(back.bottom, wide.bottom);
}

TEST(DetectEvalMatch, AnyTurnAgreesWithQuarterTurnsAndKeepsFacesUpright) {
  // Quarter turns through the general path give RotateBox's boxes and the swapped canvas.
  const Box boxes[] = {{2, 1, 3, 2}, {0, 0, 4, 1}, {10, 20, 47, 60}, {0, 0, 101, 37}};
  for (int32_t deg : {90, 180, 270, -90}) {
    const Turn t(101, 37, deg);
    const bool swap = deg % 180 != 0;
    EXPECT_EQ(t.outWidth, swap ? 37 : 101) << deg;
    EXPECT_EQ(t.outHeight, swap ? 101 : 37) << deg;
    for (const Box& b : boxes) {
      const Box want = RotateBox(b, 101, 37, (deg / 90 + 4) % 4), got = t.MapBox(b);
      EXPECT_EQ(got.left, want.left) << deg;
      EXPECT_EQ(got.top, want.top) << deg;
      EXPECT_EQ(got.right, want.right) << deg;
      EXPECT_EQ(got.bottom, want.bottom) << deg;
    }
  }
  // 30 degrees clockwise: a 100 x 50 photo needs a 112 x 94 canvas (86.6 + 25 by 50 + 43.3).
  // A box at the centre stays at the centre; one 40 pixels right of it moves down by 20 and
  // keeps its size, axis-aligned.
  const Turn t(100, 50, 30);
  EXPECT_EQ(t.outWidth, 112);
  EXPECT_EQ(t.outHeight, 94);
  const Box mid = t.MapBox({40, 15, 60, 35});
  EXPECT_EQ(mid.left, 46);
  EXPECT_EQ(mid.top, 37);
  EXPECT_EQ(mid.right, 66);
  EXPECT_EQ(mid.bottom, 57);
  const Box right = t.MapBox({80, 15, 100, 35});  // centre (90, 25) goes to (90.64, 67)
  EXPECT_EQ(right.left, 81);
  EXPECT_EQ(right.top, 57);
  EXPECT_EQ(right.right, 101);
  EXPECT_EQ(right.bottom, 77);
}

TEST(DetectEvalMatch, ResamplingMatrixUndoesTheTurn) {
  // The canvas pixel a photo pixel lands on must sample that photo pixel back.
  for (double deg : {30.0, -30.0, 90.0, 200.0}) {
    const Turn t(64, 48, deg);
    double m[6];
    t.InverseMatrix(m);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 47}, std::pair{20, 35}}) {
      double X = 0, Y = 0;
      t.Map(x + 0.5, y + 0.5, &X, &Y);
      const double i = X - 0.5, j = Y - 0.5;
      EXPECT_NEAR(m[0] * i + m[1] * j + m[2], x, 1e-9) << deg;
      EXPECT_NEAR(m[3] * i + m[4] * j + m[5], y, 1e-9) << deg;
    }
  }
}

}  // namespace

TEST(DetectEvalPoses, BandsByRollAndYawEitherWay) {
  struct Case {
    double yaw, roll;
    int32_t rollBand, yawBand;
    bool uprightFrontal;
  } const cases[] = {
      {0, 0, 0, 0, true},      {-19.9, 9.9, 0, 0, true}, {20, 0, 0, 1, false}, {-29.9, -5, 0, 1, false},
      {30, 0, 0, 2, false},    {-43.5, 2, 0, 2, false},  {5, 10, 1, 0, false}, {5, -30, 1, 0, false},
      {25, 30.1, 2, 1, false}, {-60, -45, 2, 2, false},
  };
  for (const Case& c : cases) {
    const PoseBands b = PoseBandsOf(c.yaw, c.roll);
    EXPECT_EQ(b.roll, c.rollBand) << c.yaw << " " << c.roll;
    EXPECT_EQ(b.yaw, c.yawBand) << c.yaw << " " << c.roll;
    EXPECT_EQ(b.uprightFrontal, c.uprightFrontal) << c.yaw << " " << c.roll;
  }
  EXPECT_EQ(PoseBands{}.roll, kNoPose);
  EXPECT_EQ(PoseBands{}.yaw, kNoPose);
}
