// The trainer's blocks read back through the engine's loaders, feature tables and kernels.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <functional>
#include <random>

#include "engine/detect/Integral.h"
#include "engine/detect/ModelArea.h"
#include "engine/kit/Image.h"
#include "tools/detect/Photo.h"
#include "tools/train/Train.h"

using namespace train;

namespace {

// A face-like window: two dark eyes and a darker mouth on a lighter face, with noise.
GrayImage FaceWindow(std::mt19937& rng, bool eyes = true, bool mouth = true) {
  std::uniform_int_distribution<int> noise(-18, 18), base(110, 190), shift(-1, 1);
  GrayImage g{kWindow, kWindow, std::vector<uint8_t>(kWindow * kWindow)};
  const int b = base(rng), dx = shift(rng), dy = shift(rng);
  for (int y = 0; y < kWindow; ++y) {
    for (int x = 0; x < kWindow; ++x) {
      int v = b;
      const int u = x - dx, w = y - dy;
      if (eyes && w >= 5 && w <= 8 && ((u >= 3 && u <= 7) || (u >= 12 && u <= 16))) v = b - 70;
      if (mouth && w >= 13 && w <= 15 && u >= 7 && u <= 12) v = b - 45;
      g.px[static_cast<size_t>(y * kWindow + x)] = static_cast<uint8_t>(std::clamp(v + noise(rng), 0, 255));
    }
  }
  return g;
}

// Scenes of random rectangles and noise.
GrayImage Clutter(std::mt19937& rng, int side) {
  GrayImage g{side, side, std::vector<uint8_t>(static_cast<size_t>(side * side))};
  std::uniform_int_distribution<int> v(0, 255), pos(0, side - 1), n(-20, 20);
  for (auto& p : g.px) p = static_cast<uint8_t>(v(rng) / 4 + 100);
  for (int k = 0; k < 60; ++k) {
    const int x0 = pos(rng), y0 = pos(rng), w = pos(rng) / 4 + 1, h = pos(rng) / 4 + 1, c = v(rng);
    for (int y = y0; y < std::min(side, y0 + h); ++y)
      for (int x = x0; x < std::min(side, x0 + w); ++x)
        g.px[static_cast<size_t>(y * side + x)] = static_cast<uint8_t>(c);
  }
  // Decoys: half faces at the window's size.
  for (int k = 0; k < 12; ++k) {
    const GrayImage d = FaceWindow(rng, k % 2 == 0, k % 2 == 1);
    const int x0 = pos(rng) % (side - kWindow), y0 = pos(rng) % (side - kWindow);
    for (int y = 0; y < kWindow; ++y)
      for (int x = 0; x < kWindow; ++x) g.px[static_cast<size_t>((y0 + y) * side + x0 + x)] = d.At(x, y);
  }
  for (auto& p : g.px) p = static_cast<uint8_t>(std::clamp(p + n(rng), 0, 255));
  return g;
}

GrayImage Mirror(const GrayImage& g) {
  GrayImage m = g;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) m.px[static_cast<size_t>(y * g.width + x)] = g.At(g.width - 1 - x, y);
  return m;
}

MatrixHeader Matrix(int32_t rows, int32_t cols, int32_t type, void* data, int32_t step) {
  MatrixHeader m{};
  MatrixInitHeader(&m, rows, cols, type, data, step);
  return m;
}

// A level image with the window pasted at (x0, y0) and the engine's images of it, as the scan
// passes build them.
struct Level {
  static constexpr int W = 48, H = 40, x0 = 9, y0 = 7;
  std::vector<uint8_t> levels = std::vector<uint8_t>(4 * W * H);
  std::vector<uint16_t> sum16 = std::vector<uint16_t>(1024 * (H + 3));
  std::vector<uint32_t> sq = std::vector<uint32_t>(1024 * (H + 3));
  std::vector<uint8_t> patch = std::vector<uint8_t>(4 * 36 * 36);

  Level(const GrayImage& window, std::mt19937& rng) {
    std::uniform_int_distribution<int> v(0, 255);
    for (int i = 0; i < W * H; ++i) levels[static_cast<size_t>(i)] = static_cast<uint8_t>(v(rng));
    for (int y = 0; y < kWindow; ++y)
      for (int x = 0; x < kWindow; ++x) levels[static_cast<size_t>((y0 + y) * W + x0 + x)] = window.At(x, y);
    IntegralImages16(levels.data(), W, sum16.data(), 2048, sq.data(), 4096,
                     static_cast<uint32_t>(W) | static_cast<uint64_t>(H) << 32);
    MatrixHeader i16 = Matrix(H + 3, 1024, CODE_16S, sum16.data(), 2048);
    for (int k = 1; k <= 3; ++k) {
      MatrixHeader dst = Matrix(H, W, CODE_8U, levels.data() + k * W * H, W);
      BoxAverage(&dst, &i16, W - (1 << k) + 1, H - (1 << k) + 1, k, 0, 0);
    }
  }
  void Bind(PointCascade* c) {
    CascadePlane lv[4], pt[4];
    for (int l = 0; l < 4; ++l) {
      lv[l] = CascadePlane{levels.data() + l * W * H, W, W, H};
      pt[l] = CascadePlane{patch.data() + l * 36 * 36, 36, 36, 36};
    }
    const CascadePlane s16{sum16.data(), 2048, 1024, H + 3};
    PointCascadeBuildTables(c, s16, CascadePlane{sq.data(), 4096, 1024, H + 3}, s16, lv, pt);
    PointCascadeSetScale(c, 1.0);
  }
  int32_t Classify(PointCascade* c, int32_t* score, int32_t orientation = 1) {
    Bind(c);
    PointWindow w{y0 << 10 | x0, 0};
    PointCascadeNormalise(c, 4, &w, 1);
    return PointCascadeClassify(c, &w, orientation, score, 0);
  }
};

// A verification patch with the window at (x0, y0).
struct Patch {
  static constexpr int x0 = 4, y0 = 3;
  std::vector<uint8_t> px = std::vector<uint8_t>(50 * 50, 0);
  std::vector<int32_t> sum = std::vector<int32_t>(51 * 51), sq = std::vector<int32_t>(51 * 51);

  explicit Patch(const GrayImage& window, std::mt19937& rng) {
    std::uniform_int_distribution<int> v(0, 255);
    for (auto& p : px) p = static_cast<uint8_t>(v(rng));
    for (int y = 0; y < kWindow; ++y)
      for (int x = 0; x < kWindow; ++x) px[static_cast<size_t>((y0 + y) * 50 + x0 + x)] = window.At(x, y);
    MatrixHeader s = Matrix(50, 50, CODE_8U, px.data(), 50);
    MatrixHeader i = Matrix(51, 51, CODE_32S, sum.data(), 204), q = Matrix(51, 51, CODE_32S, sq.data(), 204);
    IntegralImage(&s, &i, &q);
  }
  int32_t Classify(RectCascade* c, int32_t* score) {
    RectCascadeBuildTables(c, CascadePlane{sum.data(), 204, 51, 51}, CascadePlane{sq.data(), 204, 51, 51},
                           CascadePlane{nullptr, 0, 0, 0});
    RectCascadeSetScale(c, 1.0);
    return RectCascadeClassify(c, static_cast<uint64_t>(y0) << 32 | x0, 1, 4, score);
  }
};

struct Trained {
  std::vector<GrayImage> faces, others;
  Cascade cascade;
  TrainReport report;
};

Trained TrainSmall(bool rect, int32_t smooth = 0, std::function<void(const Cascade&)> afterStage = nullptr) {
  Trained t;
  std::mt19937 rng(rect ? 11 : 7);
  for (int i = 0; i < 300; ++i) t.faces.push_back(FaceWindow(rng));
  std::vector<GrayImage> scenes;
  for (int i = 0; i < 4; ++i) scenes.push_back(Clutter(rng, 96));
  NegativeSource negatives(scenes, 3);
  for (int i = 0; i < 60; ++i) t.others.push_back(negatives.Next());
  TrainParams p;
  p.rect = rect;
  p.stages = 3;
  p.pool = 60;
  p.negatives = 300;
  p.maxFeatures = 8;
  p.falseAlarm = 0.3;
  p.mineAttempts = 20000;
  p.smooth = smooth;
  p.verbose = getenv("TRAIN_VERBOSE") != nullptr;
  p.afterStage = std::move(afterStage);
  t.cascade = TrainCascade(t.faces, negatives, p, &t.report);
  return t;
}

const Trained& Point() {
  static const Trained t = TrainSmall(false);
  return t;
}

const Trained& Rect() {
  static const Trained t = TrainSmall(true);
  return t;
}

}  // namespace

TEST(Manifest, ParsesPhotosBoxesAndNegatives) {
  std::vector<ManifestEntry> e;
  std::string err;
  ASSERT_TRUE(ParseManifest("# faces\n/abs/a.jpg\t10 20 30 40 1 2 3 4\r\n\nneg.png\nsub/b c.png\t5 6 7 8\n",
                            "/cache", &e, &err))
      << err;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].path, "/abs/a.jpg");
  ASSERT_EQ(e[0].faces.size(), 2u);
  EXPECT_EQ(e[0].faces[1].w, 3);
  EXPECT_EQ(e[1].path, "/cache/neg.png");
  EXPECT_TRUE(e[1].faces.empty());
  EXPECT_EQ(e[2].path, "/cache/sub/b c.png");
  EXPECT_EQ(e[2].faces[0].h, 8);
  EXPECT_EQ(e[1].kind, PhotoKind::Negative);
  EXPECT_EQ(e[2].kind, PhotoKind::Faces);
}

TEST(Manifest, ReadsCollectionRowsAndNeverTheHeldOutSplit) {
  std::vector<ManifestEntry> e;
  std::string err;
  ASSERT_TRUE(
      ParseManifest("# lumetrix-train manifest 1\n"
                    "f/a.jpg\ttrain\tfaces\tpkg\t10 20 40 60 0 0 5 5\n"
                    "f/held.jpg\theldout\tfaces\tpkg\t1 1 9 9\n"
                    "c/j.jpg\ttrain\tcrop\tpkg\t\n"
                    "n/w.jpg\ttrain\tnegative\tpkg\t\n"
                    "u/x.jpg\ttrain\tunlabelled\tnpm:y@1\t\n"
                    "t/l.jpg\ttrain\tteacher\tnpm:y@1\t3 4 13 14\n",
                    "/c", &e, &err))
      << err;
  ASSERT_EQ(e.size(), 5u);
  // A teacher's boxes are faces like any other.
  EXPECT_EQ(e[4].kind, PhotoKind::Faces);
  ASSERT_EQ(e[4].faces.size(), 1u);
  EXPECT_EQ(e[4].faces[0].w, 10);
  // A sixth column gives yaw, roll and pitch per box.
  std::vector<ManifestEntry> posed;
  ASSERT_TRUE(ParseManifest("t/p.jpg\ttrain\tteacher\tpkg\t0 0 10 10 5 5 25 25\t-3.5 5 1 40 -2 0\n", "",
                            &posed, &err))
      << err;
  ASSERT_EQ(posed[0].faces.size(), 2u);
  EXPECT_EQ(posed[0].faces[0].roll, 5);
  EXPECT_EQ(posed[0].faces[1].yaw, 40);
  EXPECT_FALSE(ParseManifest("t/p.jpg\ttrain\tteacher\tpkg\t0 0 10 10\t1 2\n", "", &posed, &err));
  EXPECT_FALSE(ParseManifest("t/p.jpg\ttrain\tteacher\tpkg\t0 0 10 10\t1 2 x\n", "", &posed, &err));
  EXPECT_EQ(e[0].path, "/c/f/a.jpg");
  ASSERT_EQ(e[0].faces.size(), 2u);
  EXPECT_EQ(e[0].faces[0].x, 10);
  EXPECT_EQ(e[0].faces[0].w, 30);  // right edge exclusive
  EXPECT_EQ(e[0].faces[0].h, 40);
  EXPECT_EQ(e[1].kind, PhotoKind::Crop);
  EXPECT_EQ(e[2].kind, PhotoKind::Negative);
  EXPECT_EQ(e[3].kind, PhotoKind::Unlabelled);
  ASSERT_TRUE(ParseManifest("f/a.jpg\ttrain\tfaces\tpkg\t1 1 9 9\nf/held.jpg\theldout\tfaces\tpkg\t1 1 9 9\n",
                            "", &e, &err, true));
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].path, "f/held.jpg");
  for (const char* bad :
       {"a.jpg\tdev\tfaces\tp\t\n", "a.jpg\ttrain\tdogs\tp\t\n", "a.jpg\ttrain\tnegative\tp\t1 1 4 4\n",
        "a.jpg\ttrain\tfaces\tp\n", "a.jpg\ttrain\tfaces\tp\t9 9 4 4\n"}) {
    EXPECT_FALSE(ParseManifest(bad, "", &e, &err)) << bad;
  }
}

TEST(Manifest, RejectsMalformedLinesWithTheirNumber) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"a.png\t1 2 3\n", "line 1: boxes need four numbers"},
      {"ok.png\n\nb.png\t1 2 x 4\n", "line 3: not a number: x"},
      {"c.png\t1 2 0 4\n", "line 1: box with no area"},
      {"\t1 2 3 4\n", "line 1: empty path"},
      {"d.png\t1 2 99999999999 4\n", "line 1: not a number"},
  };
  for (const auto& c : cases) {
    std::vector<ManifestEntry> e;
    std::string err;
    EXPECT_FALSE(ParseManifest(c.text, "", &e, &err)) << c.text;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST(Samples, CutWindowTurnsAndMirrors) {
  // A bright pixel right of the centre moves above it when the view is turned by 90 degrees.
  GrayImage img{60, 60, std::vector<uint8_t>(3600, 0)};
  for (int y = 28; y < 32; ++y)
    for (int x = 40; x < 44; ++x) img.px[static_cast<size_t>(y * 60 + x)] = 255;
  auto brightest = [](const GrayImage& w) {
    size_t best = 0;
    for (size_t i = 0; i < w.px.size(); ++i)
      if (w.px[i] > w.px[best]) best = i;
    return std::pair<int, int>(static_cast<int>(best % kWindow), static_cast<int>(best / kWindow));
  };
  const auto up = brightest(CutWindow(img, 30, 30, 40, 0, false));
  EXPECT_GT(up.first, 14);
  EXPECT_NEAR(up.second, 10, 1);
  const auto mirrored = brightest(CutWindow(img, 30, 30, 40, 0, true));
  EXPECT_LT(mirrored.first, 6);
  const auto turned = brightest(CutWindow(img, 30, 30, 40, 90, false));
  EXPECT_NEAR(turned.first, 10, 1);
  EXPECT_GT(turned.second, 14);
}

TEST(Samples, MirroredFaceKeepsTheRoll) {
  // A window of the face mirrored in the photo, cut turned by 30 degrees, is the window of the
  // mirror image cut the same way: still rolled +30. The window mirror after the turn is instead
  // the mirror image cut at -30.
  GrayImage img{60, 60, std::vector<uint8_t>(3600)};
  std::mt19937 rng(5);
  for (uint8_t& p : img.px) p = static_cast<uint8_t>(rng() & 255);
  GrayImage flipped = img;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) flipped.px[static_cast<size_t>(y * 60 + x)] = img.At(59 - x, y);
  auto maxDiff = [](const GrayImage& a, const GrayImage& b) {
    int d = 0;
    for (size_t i = 0; i < a.px.size(); ++i) d = std::max(d, std::abs(a.px[i] - b.px[i]));
    return d;
  };
  EXPECT_LE(maxDiff(CutWindow(img, 30, 30, 30, 30, true, true), CutWindow(flipped, 30, 30, 30, 30, false)),
            1);
  EXPECT_LE(maxDiff(CutWindow(img, 30, 30, 30, 30, true, false), CutWindow(flipped, 30, 30, 30, -30, false)),
            1);
  EXPECT_GT(maxDiff(CutWindow(img, 30, 30, 30, 30, true, true), CutWindow(img, 30, 30, 30, 30, true, false)),
            40);
}

TEST(Boosting, StagesMeetTheirHitRateAndCutFalseAlarms) {
  for (const Trained* t : {&Point(), &Rect()}) {
    // Three stages, unless mining found too few negatives that the earlier stages accept.
    ASSERT_GE(t->cascade.stages.size(), 2u);
    EXPECT_TRUE(t->cascade.stages.size() == 3u || t->report.exhausted);
    EXPECT_EQ(t->cascade.stages[0].weaks.size(), 3u);
    for (const auto& s : t->report.stages) EXPECT_GE(s.hitRate, 0.99);
    int found = 0, false_ = 0;
    for (const GrayImage& g : t->faces) {
      PointSample ps;
      RectSample rs;
      SampleMaker mk;
      t->cascade.rect ? mk.Rect(g, &rs) : mk.Point(g, &ps);
      int32_t score;
      found += Classify(t->cascade, &ps, &rs, &score) == 1;
    }
    for (const GrayImage& g : t->others) {
      PointSample ps;
      RectSample rs;
      SampleMaker mk;
      t->cascade.rect ? mk.Rect(g, &rs) : mk.Point(g, &ps);
      int32_t score;
      false_ += Classify(t->cascade, &ps, &rs, &score) == 1;
    }
    EXPECT_GE(found, 290) << t->cascade.rect;
    EXPECT_LE(false_, 6) << t->cascade.rect;
  }
}

TEST(Boosting, SmoothedBinsKeepTheirWeightAndStillMakeWorkingStages) {
  struct Case {
    int32_t spike, passes;
    std::vector<std::pair<int32_t, double>> expect;  // bin, weight; every other bin 0
  };
  const Case cases[] = {
      {10, 0, {{10, 1.0}}},
      {10, 1, {{9, 0.25}, {10, 0.5}, {11, 0.25}}},
      {10, 2, {{8, 0.0625}, {9, 0.25}, {10, 0.375}, {11, 0.25}, {12, 0.0625}}},
      {0, 1, {{0, 0.75}, {1, 0.25}}},
      {47, 1, {{46, 0.25}, {47, 0.75}}},
  };
  for (const Case& c : cases) {
    double bins[48] = {};
    bins[c.spike] = 1.0;
    SmoothBins(bins, 48, c.passes);
    double want[48] = {};
    for (const auto& [b, v] : c.expect) want[b] = v;
    double total = 0;
    for (int b = 0; b < 48; ++b) {
      EXPECT_NEAR(bins[b], want[b], 1e-12) << "spike " << c.spike << " passes " << c.passes << " bin " << b;
      total += bins[b];
    }
    EXPECT_NEAR(total, 1.0, 1e-12);
  }
  // Tables filled from smoothed weights still give stages that keep their positives.
  const Trained t = TrainSmall(false, 2);
  ASSERT_GE(t.cascade.stages.size(), 2u);
  for (const auto& s : t.report.stages) EXPECT_GE(s.hitRate, 0.99);
  int found = 0;
  SampleMaker mk;
  for (const GrayImage& g : t.faces) {
    PointSample ps;
    mk.Point(g, &ps);
    int32_t score;
    found += Classify(t.cascade, &ps, nullptr, &score) == 1;
  }
  EXPECT_GE(found, 290);
}

TEST(Blocks, EngineScoresPointWindowsAsTheTrainer) {
  const Trained& t = Point();
  const std::vector<uint8_t> block = WriteBlock(t.cascade, false, 1234);
  ASSERT_EQ(block.size(), BlockSize(t.cascade, false));
  EXPECT_EQ(PointCascadeBlockSize(block.data(), false), block.size());
  const std::vector<uint8_t> second = WriteBlock(t.cascade, true, 1234);
  EXPECT_EQ(PointCascadeBlockSize(second.data(), true), second.size());
  PointCascade* c = PointCascadeLoad(nullptr, nullptr, block.data(), 5);
  PointCascade* m = PointCascadeLoad(nullptr, c, second.data(), 5);
  ASSERT_TRUE(c && m);
  ASSERT_EQ(c->stageCount, static_cast<int32_t>(t.cascade.stages.size()));
  std::mt19937 rng(5);
  SampleMaker mk;
  int accepted = 0, rejected = 0;
  std::vector<GrayImage> all = t.faces;
  all.insert(all.end(), t.others.begin(), t.others.end());
  for (const GrayImage& g : all) {
    PointSample s;
    mk.Point(g, &s);
    int32_t want = -999, got = -999, mirrored = -999;
    const int32_t r = Classify(t.cascade, &s, nullptr, &want);
    Level level(g, rng);
    ASSERT_EQ(level.Classify(c, &got), r);
    ASSERT_EQ(got, want);
    // The mirrored second block scores the mirrored window exactly as the first the window.
    Level flipped(Mirror(g), rng);
    ASSERT_EQ(flipped.Classify(m, &mirrored), r);
    ASSERT_EQ(mirrored, want);
    (r == 1 ? accepted : rejected)++;
  }
  EXPECT_GT(accepted, 0);
  EXPECT_GT(rejected, 0);
  PointCascadeFree(nullptr, m);
  PointCascadeFree(nullptr, c);
}

TEST(Blocks, EngineScoresRectangleWindowsAsTheTrainer) {
  const Trained& t = Rect();
  const std::vector<uint8_t> block = WriteBlock(t.cascade, false, 99);
  ASSERT_EQ(block.size(), BlockSize(t.cascade, false));
  EXPECT_EQ(RectCascadeBlockSize(block.data(), false), block.size());
  const std::vector<uint8_t> second = WriteBlock(t.cascade, true, 99);
  EXPECT_EQ(RectCascadeBlockSize(second.data(), true), second.size());
  EXPECT_EQ(second.size(), BlockSize(t.cascade, true));
  RectCascade* c = RectCascadeLoad(nullptr, nullptr, block.data(), 5);
  RectCascade* m = RectCascadeLoad(nullptr, c, second.data(), 5);
  ASSERT_TRUE(c && m);
  std::mt19937 rng(9);
  SampleMaker mk;
  const Cascade mirror = MirrorCascade(t.cascade);
  int accepted = 0, rejected = 0, agree = 0;
  std::vector<GrayImage> all = t.faces;
  all.insert(all.end(), t.others.begin(), t.others.end());
  for (const GrayImage& g : all) {
    RectSample s;
    mk.Rect(g, &s);
    int32_t want = -999, got = -999;
    const int32_t r = Classify(t.cascade, nullptr, &s, &want);
    Patch patch(g, rng);
    ASSERT_EQ(patch.Classify(c, &got), r);
    ASSERT_EQ(got, want);
    // The second block is the trainer's mirrored cascade, bit for bit.
    RectSample f;
    mk.Rect(Mirror(g), &f);
    int32_t wantM = -999, gotM = -999;
    const int32_t rm = Classify(mirror, nullptr, &f, &wantM);
    Patch flipped(Mirror(g), rng);
    ASSERT_EQ(flipped.Classify(m, &gotM), rm);
    ASSERT_EQ(gotM, wantM);
    agree += rm == r;
    (r == 1 ? accepted : rejected)++;
  }
  EXPECT_GT(accepted, 0);
  EXPECT_GT(rejected, 0);
  // Remapped sign-flipped tables keep the mirror's decisions close to the original's.
  EXPECT_GE(agree, static_cast<int>(all.size()) * 9 / 10);
  RectCascadeFree(nullptr, m);
  RectCascadeFree(nullptr, c);
}

TEST(Blocks, TurnedOrientationsScoreTurnedWindowsAsTheUprightCascade) {
  // A face turned by 90 degrees counter-clockwise (its top at the left edge) is what
  // orientation 2 reads; turned the other way, orientation 3. CutWindow undoes the same turn.
  const Trained& t = Point();
  const std::vector<uint8_t> block = WriteBlock(t.cascade, false, 0);
  PointCascade* c = PointCascadeLoad(nullptr, nullptr, block.data(), 5);
  ASSERT_NE(c, nullptr);
  std::mt19937 rng(21);
  SampleMaker mk;
  for (size_t i = 0; i < t.faces.size(); i += 7) {
    const GrayImage& g = t.faces[i];
    GrayImage left = g, right = g;
    for (int r = 0; r < kWindow; ++r) {
      for (int x = 0; x < kWindow; ++x) {
        left.px[static_cast<size_t>((kWindow - 1 - x) * kWindow + r)] = g.At(x, r);
        right.px[static_cast<size_t>(x * kWindow + kWindow - 1 - r)] = g.At(x, r);
      }
    }
    PointSample s;
    mk.Point(g, &s);
    int32_t want, got2, got3;
    const int32_t r = Classify(t.cascade, &s, nullptr, &want);
    Level l2(left, rng), l3(right, rng);
    EXPECT_EQ(l2.Classify(c, &got2, 2), r);
    EXPECT_EQ(got2, want);
    EXPECT_EQ(l3.Classify(c, &got3, 3), r);
    EXPECT_EQ(got3, want);
    const GrayImage back = CutWindow(left, 10, 10, 20, 90, false);
    // TurnQuarter counter-clockwise gives the same turned window as the loop above.
    EXPECT_EQ(TurnQuarter(g, false).px, left.px);
    EXPECT_EQ(TurnQuarter(g, true).px, right.px);
    for (size_t k = 0; k < back.px.size(); ++k) ASSERT_NEAR(back.px[k], g.px[k], 1) << k;
  }
  PointCascadeFree(nullptr, c);
}

TEST(Scan, FindsAPastedFaceAndCountsOtherHits) {
  std::mt19937 rng(31);
  GrayImage scene = Clutter(rng, 80);
  // A face of side 24 at (30, 20): the pyramid's level of scale 1.2 holds it at window size.
  const GrayImage face = FaceWindow(rng);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x)
      scene.px[static_cast<size_t>((20 + y) * 80 + 30 + x)] = face.At(x * 20 / 24, y * 20 / 24);
  const ScanResult r = ScanPhoto(Point().cascade, scene, {FaceBox{30, 20, 24, 24}, FaceBox{0, 56, 24, 24}});
  EXPECT_EQ(r.faces, 2);
  EXPECT_EQ(r.found, 1);
  EXPECT_GE(r.accepted, 1);
  EXPECT_LE(r.falsePositives, r.accepted);
  EXPECT_GT(r.windows, 61 * 61 + 45 * 45);
}

TEST(Scan, PyramidsOfOddSizedPhotosStayInsideTheirSource) {
  // Widths and heights whose downscaled sizes round differently (read under the sanitizers).
  std::mt19937 rng(41);
  std::vector<GrayImage> images;
  for (const auto& [w, h] : {std::pair<int, int>{1931, 97}, {123, 77}, {61, 205}}) {
    GrayImage g{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h))};
    for (auto& p : g.px) p = static_cast<uint8_t>(rng());
    images.push_back(g);
  }
  const ScanResult r = ScanPhoto(Point().cascade, images[1], {});
  EXPECT_GT(r.windows, 104 * 58);
  NegativeSource source(images, 5);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(source.Next().px.size(), static_cast<size_t>(kWindow * kWindow));
}

TEST(Scan, BackgroundNegativesKeepClearOfTheirFaces) {
  // A white 24 x 24 "face" at (20, 20) on black: a window at a size the face could be found at
  // (half to twice its side) that overlaps it by a quarter would hold more than 200 of its pixels.
  GrayImage photo{80, 80, std::vector<uint8_t>(80 * 80, 0)};
  for (int y = 20; y < 44; ++y)
    for (int x = 20; x < 44; ++x) photo.px[static_cast<size_t>(y * 80 + x)] = 255;
  const auto whitest = [](NegativeSource& src, int* touching) {
    int most = 0;
    *touching = 0;
    for (int i = 0; i < 4000; ++i) {
      const GrayImage w = src.Next();
      int sum = 0;
      for (uint8_t p : w.px) sum += p;
      most = std::max(most, sum / 255);
      if (sum > 0) ++*touching;
    }
    return most;
  };
  int touching = 0;
  NegativeSource plain({photo}, 7);
  EXPECT_GE(whitest(plain, &touching), 350);
  NegativeSource masked({photo}, 7, {{FaceBox{20, 20, 24, 24}}});
  EXPECT_FALSE(masked.Empty());
  EXPECT_LE(whitest(masked, &touching), 205);
  EXPECT_GT(touching, 0);  // windows beside the face, and much smaller or larger ones, still come
  // Keeping clear only of windows that overlap the face by half draws the ones that hold it too
  // loosely to be reported as it (a half overlap is 325 of its pixels in a window).
  NegativeSource loose({photo}, 7, {{FaceBox{20, 20, 24, 24}}}, 0.5);
  const int loosest = whitest(loose, &touching);
  EXPECT_GT(loosest, 205);
  EXPECT_LE(loosest, 340);
  // A photo that is one face at every size gives nothing rather than drawing for ever.
  GrayImage closeUp{40, 40, std::vector<uint8_t>(40 * 40, 255)};
  NegativeSource none({closeUp}, 7, {{FaceBox{0, 0, 40, 40}}});
  EXPECT_TRUE(none.Empty());
}

TEST(Blocks, ReadBackGivesTheSameBlockAndRefusesDamagedOnes) {
  for (const Trained* t : {&Point(), &Rect()}) {
    const std::vector<uint8_t> block = WriteBlock(t->cascade, false, 5);
    Cascade back;
    std::string err;
    ASSERT_TRUE(ReadBlock(block.data(), block.size(), t->cascade.rect, &back, &err)) << err;
    EXPECT_EQ(WriteBlock(back, false, 5), block);
    EXPECT_EQ(WriteBlock(back, true, 5), WriteBlock(t->cascade, true, 5));
    EXPECT_FALSE(ReadBlock(block.data(), block.size() - 1, t->cascade.rect, &back, &err));
    EXPECT_EQ(err, "block truncated");
    std::vector<uint8_t> bad = block;
    bad[16] = 0xFF;  // first stage's feature count
    EXPECT_FALSE(ReadBlock(bad.data(), bad.size(), t->cascade.rect, &back, &err));
    bad = block;
    bad[4] = 0;  // no stages
    EXPECT_FALSE(ReadBlock(bad.data(), bad.size(), t->cascade.rect, &back, &err));
  }
  // A sample code past the window's edge.
  std::vector<uint8_t> point = WriteBlock(Point().cascade, false, 5);
  point[16 + 24] = 19;
  point[16 + 25] = 3 << 2;  // level 3 at column 19
  Cascade back;
  std::string err;
  EXPECT_FALSE(ReadBlock(point.data(), point.size(), false, &back, &err));
  EXPECT_NE(err.find("outside the window"), std::string::npos) << err;
}

namespace {

// A cascade of the given stage count, three trained-looking weak learners a stage.
Cascade Filler(const Cascade& like, int32_t stages) {
  Cascade c;
  c.rect = like.rect;
  for (int32_t s = 0; s < stages; ++s)
    c.stages.push_back(like.stages[static_cast<size_t>(s) % like.stages.size()]);
  for (Stage& st : c.stages) st.weaks.resize(3);
  return c;
}

}  // namespace

TEST(Area, EngineParsesEveryBlockWithTheStatedStageCounts) {
  std::vector<Cascade> views, verify;
  for (const ModelBlockInfo& b : kViewModels) views.push_back(Filler(Point().cascade, b.stages));
  for (const ModelBlockInfo& b : kVerifyModels) verify.push_back(Filler(Rect().cascade, b.stages));
  // Bigger stages in one slot: it still has to fit before the next block.
  views[0] = Point().cascade;
  while (views[0].stages.size() < 13) views[0].stages.push_back(Point().cascade.stages.back());
  std::vector<uint8_t> area;
  std::string err;
  ASSERT_TRUE(WriteModelArea(views, verify, &area, &err)) << err;
  EXPECT_EQ(area.size() % 16, 0u);
  EXPECT_EQ(memcmp(area.data(), LightingTable().data(), 65536), 0);
  PointCascade* pv[kViewModelCount] = {};
  for (int m = 0; m < kViewModelCount; ++m) {
    const ModelBlockInfo& b = kViewModels[m];
    const bool second = b.pairFirst >= 0;
    const uint8_t* p = area.data() + b.offset;
    const size_t size = PointCascadeBlockSize(p, second);
    EXPECT_EQ(size, BlockSize(views[static_cast<size_t>(second ? b.pairFirst : m)], second)) << m;
    if (b.limit)
      EXPECT_LE(b.offset + size, b.limit) << m;
    else
      EXPECT_LE(b.offset + size, area.size());
    pv[m] = PointCascadeLoad(nullptr, second ? pv[b.pairFirst] : nullptr, p, 5);
    ASSERT_NE(pv[m], nullptr);
    EXPECT_EQ(pv[m]->stageCount, b.stages) << m;
    if (second) {
      int32_t tag1, tag2;
      memcpy(&tag1, area.data() + kViewModels[b.pairFirst].offset, 4);
      memcpy(&tag2, p, 4);
      EXPECT_EQ(tag1, tag2);
    }
  }
  RectCascade* rv[kVerifyModelCount] = {};
  for (int m = 0; m < kVerifyModelCount; ++m) {
    const ModelBlockInfo& b = kVerifyModels[m];
    const bool second = b.pairFirst >= 0;
    const uint8_t* p = area.data() + b.offset;
    EXPECT_LE(b.offset + RectCascadeBlockSize(p, second), b.limit) << m;
    rv[m] = RectCascadeLoad(nullptr, second ? rv[b.pairFirst] : nullptr, p, 5);
    ASSERT_NE(rv[m], nullptr);
    EXPECT_EQ(rv[m]->stageCount, b.stages) << m;
  }
  for (int m = kViewModelCount - 1; m >= 0; --m) PointCascadeFree(nullptr, pv[m]);
  for (int m = kVerifyModelCount - 1; m >= 0; --m) RectCascadeFree(nullptr, rv[m]);
}

TEST(Area, BuiltInBlocksReadBackAndWrittenAgainAreTheSameBytes) {
  // What buildarea --extract relies on: a built-in block read and written with the size tag it
  // carries gives the area's own bytes, so tuning from extracted blocks starts at the built-in area.
  const uint8_t* area = ModelArea();
  ASSERT_NE(area, nullptr);
  for (int rect = 0; rect < 2; ++rect) {
    const ModelBlockInfo* slots = rect ? kVerifyModels : kViewModels;
    const int count = rect ? kVerifyModelCount : kViewModelCount;
    for (int m = 0; m < count; ++m) {
      if (slots[m].pairFirst >= 0) continue;
      Cascade c;
      std::string err;
      ASSERT_TRUE(ReadBlock(area + slots[m].offset, ModelAreaSize() - slots[m].offset, rect != 0, &c, &err))
          << m << ": " << err;
      int32_t tag;
      memcpy(&tag, area + slots[m].offset, 4);
      const std::vector<uint8_t> again = WriteBlock(c, false, tag);
      ASSERT_LE(slots[m].offset + again.size(), ModelAreaSize()) << m;
      EXPECT_EQ(memcmp(again.data(), area + slots[m].offset, again.size()), 0) << (rect ? "VR" : "view") << m;
    }
  }
}

TEST(Area, RefusesWrongStageCountsAndOverruns) {
  std::vector<Cascade> views, verify;
  for (const ModelBlockInfo& b : kViewModels) views.push_back(Filler(Point().cascade, b.stages));
  for (const ModelBlockInfo& b : kVerifyModels) verify.push_back(Filler(Rect().cascade, b.stages));
  std::vector<uint8_t> area;
  std::string err;
  std::vector<Cascade> bad = views;
  bad[3].stages.pop_back();
  EXPECT_FALSE(WriteModelArea(bad, verify, &area, &err));
  EXPECT_NE(err.find("view 3: 10 stages, the slot holds 11"), std::string::npos) << err;
  // VR2 (a second block) lies 87,648 bytes behind VR1: a first block of 14 stages with too many
  // features runs into it.
  std::vector<Cascade> big = verify;
  for (Stage& st : big[1].stages) st.weaks.resize(70, st.weaks[0]);
  EXPECT_FALSE(WriteModelArea(views, big, &area, &err));
  EXPECT_NE(err.find("VR1"), std::string::npos) << err;
  EXPECT_NE(err.find("overrun"), std::string::npos) << err;
  EXPECT_TRUE(area.empty());
}

TEST(Scan, WeightedNegativeImagesAreDrawnInProportion) {
  // Two flat images of one size told apart by their grey; the second of two equal-sized images is
  // drawn weight / (weight + 1) of the time, whatever its pyramid holds.
  struct Case {
    std::vector<double> weights;
    double share;  // of the draws from the second image
  };
  const Case cases[] = {{{}, 0.5}, {{1, 1}, 0.5}, {{1, 4}, 0.8}, {{3, 1}, 0.25}, {{1, 8}, 8.0 / 9}};
  for (const Case& c : cases) {
    std::vector<GrayImage> images(2, GrayImage{60, 40, std::vector<uint8_t>(60 * 40, 30)});
    std::fill(images[1].px.begin(), images[1].px.end(), uint8_t{200});
    NegativeSource source(images, 9, {}, 0.25, c.weights);
    int second = 0;
    constexpr int kDraws = 8000;
    for (int i = 0; i < kDraws; ++i) second += source.Next().px[0] > 115;
    EXPECT_NEAR(static_cast<double>(second) / kDraws, c.share, 0.02) << c.weights.size();
  }
}

TEST(Boosting, KeptNegativesAreThoseTheLastStageAcceptsAndDeepStagesGetMore) {
  // A mining budget that runs short after the first stages: keeping the last stage's survivors
  // gives each later stage more negatives, and exactly the survivors are kept.
  auto train = [](bool keep) {
    std::mt19937 rng(23);
    Trained t;
    for (int i = 0; i < 300; ++i) t.faces.push_back(FaceWindow(rng));
    // Scenes tiled with faces: most windows hold parts of two to four of them, and a stage of three
    // features passes many.
    std::vector<GrayImage> scenes;
    for (int i = 0; i < 4; ++i) {
      GrayImage g{100, 100, std::vector<uint8_t>(100 * 100)};
      for (int ty = 0; ty < 5; ++ty)
        for (int tx = 0; tx < 5; ++tx) {
          const GrayImage d = FaceWindow(rng);
          for (int y = 0; y < kWindow; ++y)
            for (int x = 0; x < kWindow; ++x)
              g.px[static_cast<size_t>((ty * kWindow + y) * 100 + tx * kWindow + x)] = d.At(x, y);
        }
      scenes.push_back(std::move(g));
    }
    NegativeSource negatives(scenes, 3);
    for (int i = 0; i < 60; ++i) t.others.push_back(negatives.Next());
    TrainParams p;
    p.stages = 5;
    p.pool = 60;
    p.negatives = 400;
    p.maxFeatures = 3;
    p.falseAlarm = 0.01;
    p.mineAttempts = 4000;
    p.keepNegatives = keep;
    p.threads = 2;
    p.verbose = getenv("TRAIN_VERBOSE") != nullptr;
    t.cascade = TrainCascade(t.faces, negatives, p, &t.report);
    return t;
  };
  const Trained kept = train(true), fresh = train(false);
  const auto& ks = kept.report.stages;
  ASSERT_GE(ks.size(), 4u);
  EXPECT_EQ(ks[0].kept, 0);
  for (size_t s = 1; s < ks.size(); ++s) {
    SCOPED_TRACE(s);
    // The stage before passed falseAlarm x negatives of its windows; those, and no others, stay.
    const long survivors = lround(ks[s - 1].falseAlarm * ks[s - 1].negatives);
    EXPECT_EQ(ks[s].kept, std::min<long>(survivors, 400));
    EXPECT_GE(ks[s].negatives, ks[s].kept);
    EXPECT_GE(ks[s].hitRate, 0.99);
  }
  for (const auto& st : fresh.report.stages) EXPECT_EQ(st.kept, 0);
  // The same budget: from the third stage on the fresh mining finds fewer.
  ASSERT_GE(fresh.report.stages.size(), 3u);
  EXPECT_GT(ks[2].negatives, fresh.report.stages[2].negatives);
  // And the cascade still tells faces from clutter.
  SampleMaker mk;
  auto accepted = [&](const std::vector<GrayImage>& windows) {
    int n = 0;
    for (const GrayImage& g : windows) {
      PointSample ps;
      mk.Point(g, &ps);
      int32_t score;
      n += Classify(kept.cascade, &ps, nullptr, &score) == 1;
    }
    return n;
  };
  EXPECT_GE(accepted(kept.faces), 285);
  EXPECT_LE(accepted(kept.others), 6);
}

TEST(Boosting, SlotBudgetsAndStageCountHoldWhenNegativesRunOut) {
  // Room for the headers and a few features only, and too few negatives for the later stages:
  // every stage still comes out, within both blocks' room.
  std::mt19937 rng(41);
  std::vector<GrayImage> faces;
  for (int i = 0; i < 200; ++i) faces.push_back(FaceWindow(rng));
  for (bool rect : {false, true}) {
    SCOPED_TRACE(rect ? "rect" : "point");
    NegativeSource negatives({Clutter(rng, 64)}, 5);
    TrainParams p;
    p.rect = rect;
    p.stages = 9;
    p.pool = 40;
    p.negatives = 200;
    p.maxFeatures = 50;
    p.falseAlarm = 0.05;
    p.mineAttempts = 20000;
    p.fillStages = true;
    p.threads = 2;
    const size_t header = 16 + (rect ? 52 : 24) * static_cast<size_t>(p.stages);
    p.firstBytes = header + 40 * 112;
    p.secondBytes = header + (rect ? 40 * 16 + 6 * 96 : 40 * 6);
    TrainReport report;
    const Cascade c = TrainCascade(faces, negatives, p, &report);
    ASSERT_EQ(c.stages.size(), 9u);
    EXPECT_TRUE(report.exhausted);
    EXPECT_LE(BlockSize(c, false), p.firstBytes);
    EXPECT_LE(BlockSize(c, true), p.secondBytes);
    EXPECT_EQ(c.stages[0].weaks.size(), 3u);
    // Filled stages pass every window; the trained ones still accept most faces.
    SampleMaker mk;
    int accepted = 0;
    for (const GrayImage& f : faces) {
      PointSample ps;
      RectSample rs;
      if (rect)
        mk.Rect(f, &rs);
      else
        mk.Point(f, &ps);
      int32_t score;
      accepted += Classify(c, &ps, &rs, &score) == 1;
    }
    EXPECT_GE(accepted, 170);

    // With seven of the nine stages run by the detector, the last two only pass, one feature
    // each, whatever the negatives leave.
    p.runStages = 7;
    const Cascade run = TrainCascade(faces, negatives, p, nullptr);
    ASSERT_EQ(run.stages.size(), 9u);
    for (size_t s = 7; s < 9; ++s) {
      EXPECT_EQ(run.stages[s].weaks.size(), 1u) << s;
      EXPECT_LT(run.stages[s].threshold, 0) << s;
    }
    EXPECT_LE(BlockSize(run, false), p.firstBytes);
  }
}

TEST(Boosting, BlockWrittenAfterEachStageLeavesTheTrainingAsItWas) {
  // The block handed out after every stage has the full stage count (the stages to come pass
  // every window), its trained stages are those of the finished cascade, and asking for it draws
  // nothing from the generator: the finished cascade is the same with it and without.
  for (bool rect : {false, true}) {
    SCOPED_TRACE(rect ? "rect" : "point");
    const Cascade& plain = (rect ? Rect() : Point()).cascade;
    std::vector<Cascade> parts;
    const Trained t = TrainSmall(rect, 0, [&](const Cascade& part) { parts.push_back(part); });
    const Cascade& c = t.cascade;
    EXPECT_EQ(WriteBlock(c, false, 0), WriteBlock(plain, false, 0));
    ASSERT_GE(c.stages.size(), 2u);
    ASSERT_EQ(parts.size(), c.stages.size());
    for (size_t k = 0; k < parts.size(); ++k) {
      ASSERT_EQ(parts[k].stages.size(), 3u) << k;
      for (size_t s = 0; s <= k; ++s) {
        Cascade a, b;
        a.rect = b.rect = rect;
        a.stages = {parts[k].stages[s]};
        b.stages = {c.stages[s]};
        EXPECT_EQ(WriteBlock(a, false, 0), WriteBlock(b, false, 0)) << k << " " << s;
      }
      for (size_t s = k + 1; s < 3; ++s) EXPECT_LT(parts[k].stages[s].threshold, 0) << k << " " << s;
    }
    // A written part reads back as a block of the full stage count.
    Cascade back;
    std::string err;
    const std::vector<uint8_t> bytes = WriteBlock(parts[0], false, 0);
    EXPECT_TRUE(ReadBlock(bytes.data(), bytes.size(), rect, &back, &err)) << err;
    EXPECT_EQ(back.stages.size(), 3u);
  }
}

TEST(Lighting, DerivedTableSpreadsEachNeighbourhoodsValues) {
  // Photos whose pixels stay within +-20 of a dark and of a bright level: the rows of those
  // neighbourhoods stretch that narrow range over most of 0..255, so a dim face and a bright one
  // come out alike. Every row keeps the order of the pixel values.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> d(-20, 20);
  std::vector<GrayImage> photos;
  for (int level : {50, 190}) {
    GrayImage g{256, 256, std::vector<uint8_t>(256 * 256)};
    for (uint8_t& p : g.px) p = static_cast<uint8_t>(level + d(rng));
    photos.push_back(g);
  }
  const std::vector<uint8_t> t = LightingTableFrom(photos);
  ASSERT_EQ(t.size(), 65536u);
  for (int b = 0; b < 256; ++b)
    for (int p = 1; p < 256; ++p)
      ASSERT_LE(t[static_cast<size_t>(b * 256 + p - 1)], t[static_cast<size_t>(b * 256 + p)])
          << b << " " << p;
  for (int level : {50, 190}) {
    const uint8_t* row = &t[static_cast<size_t>(level * 256)];
    EXPECT_LT(row[level - 18], 40) << level;
    EXPECT_GT(row[level + 18], 215) << level;
    EXPECT_NEAR(row[level], 128, 12) << level;
  }
  // A neighbourhood the photos never show keeps close to the identity.
  EXPECT_NEAR(t[120 * 256 + 60], 60, 6);
  EXPECT_NEAR(t[120 * 256 + 200], 200, 6);
}

TEST(Lighting, ShiftTableLiftsDarkSurroundsAndKeepsDetail) {
  const std::vector<uint8_t> none = ShiftLightingTable(0);
  const std::vector<uint8_t> t = ShiftLightingTable(0.4);
  ASSERT_EQ(t.size(), 65536u);
  // Pull 0 is the identity, and so is the row of a mid-grey neighbourhood.
  for (int p = 0; p < 256; ++p) {
    EXPECT_EQ(none[static_cast<size_t>(40 * 256 + p)], p);
    EXPECT_EQ(t[static_cast<size_t>(128 * 256 + p)], p);
  }
  // b = blurred value, p = pixel, the value the table must give.
  const int cases[][3] = {
      {28, 20, 60},     // dark surround: lifted by 0.4 x 100
      {228, 240, 200},  // bright surround: lowered by 0.4 x 100
      {0, 250, 255},    // clamped at white
      {255, 5, 0},      // clamped at black
      {126, 10, 11},    // 10 + 0.8 rounds to 11
  };
  for (const auto& c : cases)
    EXPECT_EQ(t[static_cast<size_t>(c[0] * 256 + c[1])], c[2]) << c[0] << " " << c[1];
  // Within a row the steps between pixel values stay as they were (away from the clamps).
  for (int p = 1; p < 200; ++p)
    EXPECT_EQ(t[static_cast<size_t>(28 * 256 + p)] - t[static_cast<size_t>(28 * 256 + p - 1)], 1);
}

TEST(Lighting, RegionAroundABoxStaysInsideThePhoto) {
  GrayImage g{100, 80, std::vector<uint8_t>(8000)};
  for (size_t i = 0; i < g.px.size(); ++i) g.px[i] = static_cast<uint8_t>(i % 251);
  const GrayImage r = LightingRegion(g, FaceBox{80, 10, 20, 30});
  // The box's centre (90, 25) with half side 30: columns 60..99, rows 0..54.
  EXPECT_EQ(r.width, 40);
  EXPECT_EQ(r.height, 55);
  EXPECT_EQ(r.At(0, 0), g.At(60, 0));
  EXPECT_EQ(r.At(39, 54), g.At(99, 54));
}

TEST(Lighting, NormalisedCopyIsTheDetectorsWorkImageUnderAnyLight) {
  // One textured scene shot dim and bright: the table derived from both maps the two copies
  // close together, while the plain photos lie about a hundred grey levels apart.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> d(-20, 20);
  GrayImage dim{1440, 900, std::vector<uint8_t>(1440 * 900)}, bright = dim;
  for (size_t i = 0; i < dim.px.size(); ++i) {
    const int t = d(rng);
    dim.px[i] = static_cast<uint8_t>(50 + t);
    bright.px[i] = static_cast<uint8_t>(160 + 2 * t);
  }
  const std::vector<uint8_t> table = LightingTableFrom({dim, bright});
  GrayImage a, b;
  double scale = 0;
  ASSERT_TRUE(NormalisedCopy(dim, table, 720, &a, &scale));
  // Brought down to the work image's side first.
  EXPECT_EQ(a.width, 720);
  EXPECT_NEAR(a.height, 450, 1);  // the downscale keeps its last row inside the source
  EXPECT_DOUBLE_EQ(scale, 0.5);
  ASSERT_TRUE(NormalisedCopy(bright, table, 720, &b, &scale));
  double diff = 0, mean = 0;
  for (size_t i = 0; i < a.px.size(); ++i) {
    diff += std::abs(a.px[i] - b.px[i]);
    mean += a.px[i];
  }
  EXPECT_LT(diff / static_cast<double>(a.px.size()), 25);
  EXPECT_GT(mean / static_cast<double>(a.px.size()), 80);
  // A small image keeps its size; one of a single pixel, or a table of another size, is refused.
  GrayImage small{300, 200, std::vector<uint8_t>(300 * 200, 90)};
  ASSERT_TRUE(NormalisedCopy(small, table, 720, &a, &scale));
  EXPECT_EQ(a.width, 300);
  EXPECT_DOUBLE_EQ(scale, 1.0);
  EXPECT_FALSE(NormalisedCopy(GrayImage{1, 1, {7}}, table, 720, &a, &scale));
  EXPECT_FALSE(NormalisedCopy(small, std::vector<uint8_t>(100), 720, &a, &scale));
}

TEST(Area, SourceLiteralHoldsTheBytesExactly) {
  // Quotes, backslashes, question marks, digits right after escapes and every byte value.
  std::vector<uint8_t> area = {'"', '\\', '?', '?', '=', 0, '1', '7', 255, '8', '\n', 'a', 0, 0, 9, '0'};
  for (int b = 0; b < 256; ++b) area.push_back(static_cast<uint8_t>(b));
  // A short escape near the end of a line followed by a digit.
  for (int k = 0; k < 120; ++k) area.insert(area.end(), {'a', 0, '5'});
  area.resize(800, 7);
  const std::string src = AreaSource(area, "a test");
  EXPECT_NE(src.find("kAreaSize = 800;"), std::string::npos);
  // Undo the literal's escapes as the compiler does.
  const size_t start = src.find("=\n\"") + 3, end = src.find("\";\n", start);
  ASSERT_NE(end, std::string::npos);
  std::vector<uint8_t> back;
  for (size_t i = start; i < end; ++i) {
    if (src[i] == '"') {  // a literal ends and the next one starts on its own line
      ASSERT_EQ(src.compare(i, 3, "\"\n\""), 0) << i;
      i += 2;
      continue;
    }
    ASSERT_NE(src[i], '\n');
    ASSERT_NE(src[i], '?');
    if (src[i] != '\\') {
      back.push_back(static_cast<uint8_t>(src[i]));
      continue;
    }
    int v = 0, digits = 0;
    while (digits < 3 && src[i + 1] >= '0' && src[i + 1] <= '7') v = v * 8 + (src[++i] - '0'), ++digits;
    ASSERT_GE(digits, 1) << i;
    back.push_back(static_cast<uint8_t>(v));
  }
  EXPECT_EQ(back, area);
}

TEST(Samples, BlurAndJpegKeepTheWindowsMean) {
  std::mt19937 rng(8);
  const GrayImage w = FaceWindow(rng);
  auto stats = [](const GrayImage& g, double* mean, double* var) {
    double s = 0, q = 0;
    for (uint8_t p : g.px) s += p, q += p * p;
    *mean = s / static_cast<double>(g.px.size());
    *var = q / static_cast<double>(g.px.size()) - *mean * *mean;
  };
  double m0, v0, m1, v1, m2, v2;
  stats(w, &m0, &v0);
  const GrayImage blurred = BlurWindow(w, 1.0), jpeg = JpegWindow(w, 40);
  stats(blurred, &m1, &v1);
  stats(jpeg, &m2, &v2);
  EXPECT_NEAR(m1, m0, 2.5);
  EXPECT_LT(v1, 0.8 * v0);
  EXPECT_NEAR(m2, m0, 3);
  EXPECT_NE(jpeg.px, w.px);
  int far = 0;
  for (size_t i = 0; i < w.px.size(); ++i) far += std::abs(jpeg.px[i] - w.px[i]) > 40;
  EXPECT_LT(far, 20);
}

TEST(Blocks, RejectAllCascadeRejectsEveryWindowInTheEngine) {
  std::mt19937 rng(12);
  const Cascade point = RejectAllCascade(false, 13), rect = RejectAllCascade(true, 14);
  ASSERT_EQ(point.stages.size(), 13u);
  EXPECT_EQ(point.stages[0].weaks.size(), 3u);
  const std::vector<uint8_t> pb = WriteBlock(point, false, 0), rb = WriteBlock(rect, false, 0);
  PointCascade* pc = PointCascadeLoad(nullptr, nullptr, pb.data(), 5);
  RectCascade* rc = RectCascadeLoad(nullptr, nullptr, rb.data(), 5);
  ASSERT_NE(pc, nullptr);
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(pc->stageCount, 13);
  EXPECT_EQ(rc->stageCount, 14);
  SampleMaker mk;
  for (int i = 0; i < 20; ++i) {
    const GrayImage g = FaceWindow(rng);
    Level l(g, rng);
    int32_t score;
    for (int32_t o = 1; o <= 3; ++o) EXPECT_EQ(l.Classify(pc, &score, o), 0);
    PointSample ps;
    RectSample rs;
    mk.Point(g, &ps);
    mk.Rect(g, &rs);
    EXPECT_EQ(Classify(point, &ps, nullptr, &score), 0);
    EXPECT_EQ(Classify(rect, nullptr, &rs, &score), 0);
  }
  PointCascadeFree(nullptr, pc);
  RectCascadeFree(nullptr, rc);
}

TEST(Samples, ToneLightingNoiseAndResolutionChanges) {
  std::mt19937 rng(21);
  const GrayImage w = FaceWindow(rng);
  auto mean = [](const GrayImage& g) {
    double s = 0;
    for (uint8_t p : g.px) s += p;
    return s / static_cast<double>(g.px.size());
  };
  auto leftMinusRight = [](const GrayImage& g) {
    double d = 0;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width / 2; ++x) d += g.At(x, y) - g.At(g.width - 1 - x, y);
    return d / (g.height * (g.width / 2));
  };

  // Gamma: the ends stay, the order of values stays, above 1 darkens the middle.
  GrayImage ramp{256, 1, std::vector<uint8_t>(256)};
  for (int v = 0; v < 256; ++v) ramp.px[static_cast<size_t>(v)] = static_cast<uint8_t>(v);
  for (double e : {0.5, 1.0, 1.8}) {
    const GrayImage g = GammaWindow(ramp, e);
    EXPECT_EQ(g.px[0], 0) << e;
    EXPECT_EQ(g.px[255], 255) << e;
    for (int v = 1; v < 256; ++v)
      ASSERT_GE(g.px[static_cast<size_t>(v)], g.px[static_cast<size_t>(v - 1)]) << e;
    if (e == 1.0) {
      EXPECT_EQ(g.px, ramp.px);
    } else if (e > 1) {
      EXPECT_LT(g.px[128], 100);
    } else {
      EXPECT_GT(g.px[128], 160);
    }
  }

  // A ramp lights the side it points to and darkens the other, the mean kept.
  const GrayImage lit = RampWindow(w, 0, 40);  // towards +x: the right side brighter
  EXPECT_LT(leftMinusRight(lit) - leftMinusRight(w), -30);
  EXPECT_GT(leftMinusRight(RampWindow(w, 180, 40)) - leftMinusRight(w), 30);
  EXPECT_NEAR(mean(lit), mean(w), 1.5);
  const GrayImage down = RampWindow(w, 90, 40);  // towards +y (down on screen)
  EXPECT_NEAR(leftMinusRight(down), leftMinusRight(w), 1.0);
  EXPECT_GT(down.At(10, 19), w.At(10, 19));
  EXPECT_LT(down.At(10, 0), w.At(10, 0));

  // Noise: the mean kept, a spread of about sigma.
  const GrayImage flat{kWindow, kWindow, std::vector<uint8_t>(kWindow * kWindow, 128)};
  const GrayImage noisy = NoiseWindow(flat, 6, rng);
  double var = 0;
  for (uint8_t p : noisy.px) var += (p - 128.0) * (p - 128.0);
  EXPECT_NEAR(std::sqrt(var / static_cast<double>(noisy.px.size())), 6, 1.5);
  EXPECT_NEAR(mean(noisy), 128, 1.5);

  // Low resolution: a one-pixel checkerboard averages out, coarse shapes and the mean stay; a
  // side as large as the window changes nothing.
  GrayImage checker = flat;
  for (int y = 0; y < kWindow; ++y)
    for (int x = 0; x < kWindow; ++x)
      checker.px[static_cast<size_t>(y * kWindow + x)] = (x + y) % 2 ? 200 : 40;
  const GrayImage soft = LowResWindow(checker, 10);
  for (uint8_t p : soft.px) ASSERT_NEAR(p, 120, 2);
  const GrayImage small = LowResWindow(w, 9);
  EXPECT_NEAR(mean(small), mean(w), 2);
  EXPECT_LT(small.At(5, 6), small.At(10, 2) - 20);  // the dark eye survives
  EXPECT_EQ(LowResWindow(w, kWindow).px, w.px);
}

TEST(Samples, LowLightAndWashedOutWindows) {
  std::mt19937 rng(5);
  const GrayImage w = FaceWindow(rng);
  auto stats = [](const GrayImage& g, double* mean, double* sd) {
    double s = 0, q = 0;
    for (uint8_t p : g.px) s += p;
    *mean = s / static_cast<double>(g.px.size());
    for (uint8_t p : g.px) q += (p - *mean) * (p - *mean);
    *sd = std::sqrt(q / static_cast<double>(g.px.size()));
  };
  EXPECT_EQ(DarkWindow(w, 1.0).px, w.px);
  EXPECT_EQ(FlatWindow(w, 1.0).px, w.px);
  const GrayImage dark = DarkWindow(w, 0.3);
  for (size_t i = 0; i < w.px.size(); ++i) ASSERT_NEAR(dark.px[i], 0.3 * w.px[i], 0.5 + 1e-9) << i;
  double m0, s0, m1, s1;
  stats(w, &m0, &s0);
  stats(FlatWindow(w, 0.5), &m1, &s1);
  EXPECT_NEAR(m1, m0, 0.6);
  EXPECT_NEAR(s1, 0.5 * s0, 0.6);
}

namespace {

// Windows cut as they are: no jitter of place, size, turn or light, and no mirrored copies.
Augment Unjittered() {
  Augment aug;
  aug.scaleJitter = aug.shiftJitter = aug.rotJitter = aug.gainJitter = 0;
  aug.offsetJitter = 0;
  aug.mirror = false;
  return aug;
}

}  // namespace

TEST(Samples, SmallFacesAreCutFromTheWholePhotoBroughtDown) {
  // A photo dark left of x = 400 and bright right of it, with a one-pixel checkerboard on both
  // sides; the face box straddles the edge off the photo's centre.
  GrayImage photo{800, 500, std::vector<uint8_t>(800 * 500)};
  for (int y = 0; y < photo.height; ++y)
    for (int x = 0; x < photo.width; ++x)
      photo.px[static_cast<size_t>(y * photo.width + x)] =
          static_cast<uint8_t>((x < 400 ? 40 : 180) + ((x + y) % 2 ? 30 : -30));
  const FaceBox box{300, 150, 200, 200};
  Augment aug = Unjittered();
  aug.smallFaces = 4;
  std::mt19937 rng(7);
  std::vector<GrayImage> got;
  CutSmallFaces(photo, box, aug, rng, &got);
  ASSERT_EQ(got.size(), 4u);
  for (const GrayImage& g : got) {
    // The area downscale averages the checkerboard away; the edge stays in the middle.
    for (int y = 0; y < kWindow; ++y) {
      for (int x = 0; x < kWindow / 2 - 2; ++x) ASSERT_NEAR(g.At(x, y), 40, 6) << x << "," << y;
      for (int x = kWindow / 2 + 2; x < kWindow; ++x) ASSERT_NEAR(g.At(x, y), 180, 6) << x << "," << y;
    }
  }
  // The same seed gives the same windows; mirrored copies come in pairs.
  std::mt19937 again(7);
  std::vector<GrayImage> same;
  CutSmallFaces(photo, box, aug, again, &same);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(same[i].px, got[i].px) << i;
  aug.mirror = true;
  std::vector<GrayImage> pairs;
  CutSmallFaces(photo, box, aug, again, &pairs);
  ASSERT_EQ(pairs.size(), 8u);
  EXPECT_NEAR(pairs[0].At(2, 10), 40, 6);
  EXPECT_NEAR(pairs[1].At(2, 10), 180, 6);
  // A face already smaller than the window is cut from the photo as it is; none asked, none cut.
  std::vector<GrayImage> tiny;
  CutSmallFaces(photo, FaceBox{392, 200, 16, 16}, aug, again, &tiny);
  EXPECT_EQ(tiny.size(), 8u);
  aug.smallFaces = 0;
  CutSmallFaces(photo, box, aug, again, &tiny);
  EXPECT_EQ(tiny.size(), 8u);
}

TEST(Samples, GlassesAreDrawnAcrossTheEyesOnly) {
  // A flat grey photo: whatever a window holds besides grey is the glasses. They sit in the band
  // of the eyes (rows 4 to 11 of a window framed on the box), never over the mouth or the brow.
  GrayImage photo{300, 300, std::vector<uint8_t>(300 * 300, 128)};
  Augment aug = Unjittered();
  aug.copies = 13;
  aug.glasses = 1;
  std::mt19937 rng(5);
  std::vector<GrayImage> got;
  CutPositives(photo, FaceBox{100, 100, 100, 100}, aug, rng, &got);
  ASSERT_EQ(got.size(), 13u);
  for (int y = 0; y < kWindow; ++y)
    for (int x = 0; x < kWindow; ++x) ASSERT_EQ(got[0].At(x, y), 128);  // the plain window has none
  int strongest = 0;
  for (size_t i = 1; i < got.size(); ++i) {
    int band = 0;
    for (int y = 0; y < kWindow; ++y) {
      for (int x = 0; x < kWindow; ++x) {
        const int d = std::abs(got[i].At(x, y) - 128);
        if (y < 3 || y > 12) {
          ASSERT_EQ(d, 0) << i << ": " << x << "," << y;
        }
        if (y >= 4 && y <= 11) band = std::max(band, d);
      }
    }
    EXPECT_GT(band, 1) << i;
    strongest = std::max(strongest, band);
  }
  EXPECT_GT(strongest, 40);
  // Mirrored copies come with their own glasses window, one for one.
  aug.mirror = true;
  std::vector<GrayImage> pairs;
  CutPositives(photo, FaceBox{100, 100, 100, 100}, aug, rng, &pairs);
  EXPECT_EQ(pairs.size(), 26u);
}

TEST(Samples, ColourCastMovesSkinAgainstItsSurroundings) {
  // Left half skin-like orange, right half blue-grey, about the same luma in white light: under
  // blue light the skin darkens far more than the blue side, so the two change places.
  RgbPhoto photo{8, 2, {}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint8_t skin[3] = {200, 140, 110}, blue[3] = {120, 150, 210};
      const uint8_t* c = x < 4 ? skin : blue;
      photo.rgb.insert(photo.rgb.end(), c, c + 3);
    }
  const std::string path = (std::filesystem::temp_directory_path() / "train-cast-test.png").string();
  std::string err;
  ASSERT_TRUE(SavePng(path, photo, &err)) << err;
  GrayImage plain, blueLight, same;
  ASSERT_TRUE(LoadGray(path, &plain, &err)) << err;
  const double none[3] = {1, 1, 1}, cool[3] = {0.6, 0.9, 1.4};
  ASSERT_TRUE(LoadGrayCast(path, none, &same, &err)) << err;
  EXPECT_EQ(same.px, plain.px);  // no cast: the luma LoadGray gives
  ASSERT_TRUE(LoadGrayCast(path, cool, &blueLight, &err)) << err;
  std::filesystem::remove(path);
  EXPECT_LT(blueLight.At(1, 0), plain.At(1, 0) - 20);
  EXPECT_GT(blueLight.At(6, 1), plain.At(6, 1) - 25);
  EXPECT_GT(blueLight.At(6, 1) - blueLight.At(1, 0), plain.At(6, 1) - plain.At(1, 0) + 5);
  // A missing file is an error, not an empty image.
  EXPECT_FALSE(LoadGrayCast(path, cool, &same, &err));

  // Random casts keep the light's overall level (gains multiply to 1) and vary in hue.
  std::mt19937 rng(3);
  double minRed = 9, maxRed = 0;
  for (int k = 0; k < 200; ++k) {
    double g[3];
    RandomCast(0.6, rng, g);
    EXPECT_NEAR(g[0] * g[1] * g[2], 1.0, 1e-9);
    for (double v : g) {
      EXPECT_GE(v, exp(-0.6 * sqrt(2.0 / 3.0)) - 1e-9);
      EXPECT_LE(v, exp(0.6 * sqrt(2.0 / 3.0)) + 1e-9);
    }
    minRed = std::min(minRed, g[0]);
    maxRed = std::max(maxRed, g[0]);
  }
  EXPECT_LT(minRed, 0.75);
  EXPECT_GT(maxRed, 1.3);
}

TEST(Samples, PastedBackgroundReplacesOnlyTheCornersAroundTheFace) {
  GrayImage face{kWindow, kWindow, std::vector<uint8_t>(kWindow * kWindow, 200)};
  GrayImage back{kWindow, kWindow, std::vector<uint8_t>(kWindow * kWindow, 10)};
  const GrayImage got = PasteOnBackground(face, back);
  ASSERT_EQ(got.width, kWindow);
  ASSERT_EQ(got.height, kWindow);
  // The face's middle stays, the corners are the background's, the edge between is feathered.
  for (int y = 6; y < 14; ++y)
    for (int x = 6; x < 14; ++x) EXPECT_EQ(got.At(x, y), 200) << x << "," << y;
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kWindow - 1, 0}, std::pair{0, kWindow - 1},
                             std::pair{kWindow - 1, kWindow - 1}})
    EXPECT_EQ(got.At(x, y), 10) << x << "," << y;
  int between = 0, kept = 0;
  for (uint8_t v : got.px) {
    between += v > 10 && v < 200;
    kept += v == 200;
  }
  EXPECT_GT(between, 0);
  // The ellipse (semi-axes 0.44 and 0.5 of the side) keeps most of the window.
  EXPECT_GT(kept, kWindow * kWindow / 2);
  EXPECT_LT(kept, kWindow * kWindow * 9 / 10);
}

TEST(Samples, RollShareTurnsWindowsUpToItsLimit) {
  // A dark horizontal bar through the box centre: its slope in each window gives the roll.
  GrayImage photo{200, 200, std::vector<uint8_t>(200 * 200, 220)};
  for (int y = 96; y < 104; ++y)
    for (int x = 0; x < 200; ++x) photo.px[static_cast<size_t>(y * 200 + x)] = 20;
  Augment aug = Unjittered();
  aug.copies = 41;
  aug.rollShare = 1;
  aug.rollMax = 30;
  auto angle = [](const GrayImage& g) {
    // Principal axis of the dark pixels, in degrees.
    double n = 0, mx = 0, my = 0;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x)
        if (g.At(x, y) < 120) n += 1, mx += x, my += y;
    mx /= n, my /= n;
    double sxx = 0, syy = 0, sxy = 0;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x)
        if (g.At(x, y) < 120)
          sxx += (x - mx) * (x - mx), syy += (y - my) * (y - my), sxy += (x - mx) * (y - my);
    return 0.5 * std::atan2(2 * sxy, sxx - syy) * 180 / M_PI;
  };
  std::mt19937 rng(3);
  std::vector<GrayImage> got;
  CutPositives(photo, FaceBox{50, 50, 100, 100}, aug, rng, &got);
  ASSERT_EQ(got.size(), 41u);
  EXPECT_NEAR(angle(got[0]), 0, 1);  // the first window stays unturned
  double most = 0;
  for (size_t i = 1; i < got.size(); ++i) {
    const double a = std::abs(angle(got[i]));
    EXPECT_LT(a, 32) << i;
    most = std::max(most, a);
  }
  EXPECT_GT(most, 20);
  // Without the share the windows keep the small jitter (none here).
  aug.rollShare = 0;
  got.clear();
  CutPositives(photo, FaceBox{50, 50, 100, 100}, aug, rng, &got);
  for (const GrayImage& g : got) EXPECT_NEAR(angle(g), 0, 1);
}

TEST(Samples, FolderCapThinsVideoFramesAndKeepsEverythingElse) {
  std::vector<ManifestEntry> e;
  auto add = [&](const std::string& path, PhotoKind kind) {
    ManifestEntry m;
    m.path = path;
    m.kind = kind;
    if (kind == PhotoKind::Faces) m.faces.push_back(FaceBox{1, 2, 3, 4});
    e.push_back(m);
  };
  for (int i = 0; i < 10; ++i) add("/c/frames/a/" + std::to_string(i) + ".png", PhotoKind::Faces);
  add("/c/still.png", PhotoKind::Faces);
  for (int i = 0; i < 5; ++i) add("/c/crops/" + std::to_string(i) + ".png", PhotoKind::Crop);
  for (int i = 0; i < 6; ++i) add("/c/neg/" + std::to_string(i) + ".png", PhotoKind::Negative);
  add("/c/frames/b/0.png", PhotoKind::Faces);
  add("/c/frames/b/1.png", PhotoKind::Faces);

  const struct {
    int32_t cap;
    size_t dropped;
    std::vector<std::string> frames;  // the kept photos of folder a
  } cases[] = {
      {0, 0, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {20, 0, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {4, 6, {"0", "2", "5", "7"}},
      {1, 10, {"0"}},  // folder b keeps its first as well
  };
  for (const auto& c : cases) {
    std::vector<ManifestEntry> got = e;
    EXPECT_EQ(CapFacePhotosPerFolder(&got, c.cap), c.dropped) << c.cap;
    std::vector<std::string> frames;
    size_t crops = 0, negatives = 0, b = 0;
    bool still = false;
    for (const ManifestEntry& m : got) {
      ASSERT_FALSE(m.path.empty()) << c.cap;
      if (m.path.rfind("/c/frames/a/", 0) == 0) frames.push_back(m.path.substr(12, m.path.size() - 16));
      crops += m.kind == PhotoKind::Crop;
      negatives += m.kind == PhotoKind::Negative;
      b += m.path.rfind("/c/frames/b/", 0) == 0;
      still = still || (m.path == "/c/still.png" && m.faces.size() == 1);
    }
    EXPECT_EQ(frames, c.frames) << c.cap;
    EXPECT_EQ(crops, 5u);
    EXPECT_EQ(negatives, 6u);
    EXPECT_TRUE(still);
    EXPECT_EQ(b, c.cap == 1 ? 1u : 2u);
    // Manifest order is kept.
    EXPECT_EQ(got.back().path, c.cap == 1 ? "/c/frames/b/0.png" : "/c/frames/b/1.png");
  }
}

TEST(Samples, CropsTakeTheirOwnCopyCount) {
  std::mt19937 rng(5);
  GrayImage crop{40, 40, std::vector<uint8_t>(1600, 120)};
  Augment aug;
  aug.copies = 2;
  std::vector<GrayImage> out;
  CutCrop(crop, aug, rng, &out);
  EXPECT_EQ(out.size(), 4u);  // each copy also mirrored
  aug.cropCopies = 5;
  out.clear();
  CutCrop(crop, aug, rng, &out);
  EXPECT_EQ(out.size(), 10u);
  out.clear();
  CutPositives(crop, FaceBox{5, 5, 30, 30}, aug, rng, &out);
  EXPECT_EQ(out.size(), 4u);
}

TEST(Blocks, StrictnessRaisesTheStagesAfterThePreTest) {
  Cascade c;
  c.stages.resize(6);
  for (Stage& s : c.stages) s.weaks.resize(2);
  c.stages[4].weaks.resize(1);
  c.stages[4].threshold = -1;  // a stage that passes every window
  struct Case {
    const char* text;
    bool ok;
    int32_t thresholds[6];
  };
  const Case cases[] = {
      {"0.5", true, {0, 0, 0, 512, -1, 512}},
      {"-0.25,5:1", true, {0, 0, 0, -256, -1, 1024}},
      {"0,3:2", true, {0, 0, 0, 2048, -1, 2048}},
      {"0.5,2:1", false, {}},
      {"0.5,5", false, {}},
      {"0.5,5:", false, {}},
      {"x", false, {}},
      {"101", false, {}},
      {"nan", false, {}},
      {"0,4:nan", false, {}},
      {"0.5 ", false, {}},
  };
  for (const Case& k : cases) {
    Strictness s;
    ASSERT_EQ(ParseStrictness(k.text, &s), k.ok) << k.text;
    if (!k.ok) continue;
    Cascade t = c;
    ApplyStrictness(&t, s);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t.stages[i].threshold, k.thresholds[i]) << k.text << " stage " << i;
  }
}
