#include <gtest/gtest.h>

#include "tools/detecteval/EvalData.h"

namespace {

TEST(DetectEvalManifest, ReadsRowsAndJoinsRelativePaths)
{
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

TEST(DetectEvalManifest, WritesWhatItReadsKeepingRelativeFiles)
{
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

TEST(DetectEvalManifest, RejectsMalformedRowsNamingTheLine)
{
    const char* bad[] = {
        "a.jpg\ttrain\tfaces\tsrc",                  // four fields
        "a.jpg\ttest\tfaces\tsrc\t",                  // unknown split
        "a.jpg\ttrain\tface\tsrc\t",                  // unknown kind
        "a.jpg\ttrain\tfaces\tsrc\t1 2 3",            // incomplete box
        "a.jpg\ttrain\tfaces\tsrc\t10 10 10 20",      // empty box
        "a.jpg\ttrain\tfaces\tsrc\t1 2 3 4x",         // not a number
        "a.jpg\ttrain\tnegative\tsrc\t1 2 3 4",       // a negative with a face
        "\ttrain\tfaces\tsrc\t",                      // no path
    };
    for (const char* line : bad) {
        std::vector<ManifestRow> rows;
        std::string error;
        EXPECT_FALSE(ParseManifest(std::string("# header\n") + line + "\n", "", &rows, &error)) << line;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

TEST(DetectEvalMatch, IoUOfExclusiveBoxes)
{
    EXPECT_DOUBLE_EQ(IoU({0, 0, 10, 10}, {0, 0, 10, 10}), 1.0);
    EXPECT_DOUBLE_EQ(IoU({0, 0, 10, 10}, {5, 0, 15, 10}), 50.0 / 150.0);
    EXPECT_DOUBLE_EQ(IoU({0, 0, 10, 10}, {10, 0, 20, 10}), 0.0);  // touching edges share no pixel
    EXPECT_DOUBLE_EQ(IoU({0, 0, 10, 10}, {2, 2, 8, 8}), 36.0 / 100.0);
}

TEST(DetectEvalMatch, OneToOneInFallingIoUOrder)
{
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
}

TEST(DetectEvalMatch, RotatedBoxesFollowThePixels)
{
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

}  // namespace
