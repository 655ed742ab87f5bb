/*
 * Feeds small stroke scripts to the parser and the replayer and checks the error texts, the
 * filled-in defaults and the painted pixels. A script is parsed into a StrokeScript, which the
 * replay tests pass to ReplayStrokes with a canvas size and an optional seed mask to get a
 * ReplayResult. One replay is compared byte for byte with a stored picture, so a change in what
 * the brushes paint shows up there.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/strokereplay/StrokeImages.h"
#include "tools/strokereplay/StrokeScript.h"

namespace {

using strokereplay::ParseStrokeScript;
using strokereplay::StrokeScript;

// A file that cannot be opened gives an empty string, not an error; binary mode keeps the line
// ends as stored.
std::string Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(StrokeReplayTest, ScriptErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"canvas 10 10\nfly 1 2\n", "line 2: unknown command \"fly\""},
      {"brush pencil 5\n", "line 1: brush type must be mask, erase or paint"},
      {"begin 1\n", "line 1: too few operands for begin"},
      {"begin 1 2 3 4 5\n", "line 1: too many operands for begin"},
      {"move 1 99999999999\n", "line 1: \"99999999999\" is not a 32-bit integer"},
      {"move 1 2x\n", "line 1: \"2x\" is not a 32-bit integer"},
      {"canvas 0 5\n", "line 1: canvas sides must be 1 to 16384"},
      {"canvas 5 20000\n", "line 1: canvas sides must be 1 to 16384"},
  };
  for (const Case& c : cases) {
    StrokeScript script;
    std::string error;
    EXPECT_FALSE(ParseStrokeScript(c.text, &script, &error)) << c.text;
    EXPECT_EQ(error, c.message);
  }
  StrokeScript script;
  std::string error;
  ASSERT_TRUE(ParseStrokeScript(
      "# all defaults\ncanvas 8 4\nbrush erase 3\nbegin 1 1\nmove 2 2 512 100\nend 3 3\n", &script, &error));
  // The # line makes no op but canvas does, so the brush is ops[1], the begin ops[2] and the end
  // ops[4].
  ASSERT_EQ(script.ops.size(), 5u);
  EXPECT_EQ(script.width, 8);
  EXPECT_EQ(script.ops[1].v[2], 100);  // hardness
  EXPECT_EQ(script.ops[1].v[3], 5);    // spacing
  EXPECT_EQ(script.ops[2].v[3], 16);   // times step 16 ms unless given
  // The move gave its own time, 100, so the end without one gets 100 + 16 = 116.
  EXPECT_EQ(script.ops[4].v[3], 116);
}

TEST(StrokeReplayTest, ReplayMatchesTheRecordedGolden) {
  const std::string dir = std::string(LUMETRIX_TESTDATA) + "/strokereplay/";
  StrokeScript script;
  std::string error;
  ASSERT_TRUE(ParseStrokeScript(Read(dir + "golden-strokes.txt"), &script, &error)) << error;
  strokereplay::ReplayResult result;
  ASSERT_TRUE(strokereplay::ReplayStrokes(script, script.width, script.height, nullptr, &result, &error))
      << error;
  strokereplay::Picture golden;
  ASSERT_TRUE(strokereplay::LoadPicture(dir + "golden-strokes.png", 1, &golden, &error)) << error;
  ASSERT_EQ(golden.width, script.width);
  ASSERT_EQ(golden.height, script.height);
  int32_t differing = 0, painted = 0;
  for (size_t i = 0; i < golden.bytes.size(); ++i) {
    // Counting the mismatches instead of stopping at the first shows in a failure how far the two
    // pictures are apart.
    differing += golden.bytes[i] != result.mask[i];
    painted += result.mask[i] != 0;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(painted, 500);
  EXPECT_EQ(result.undos, 2);
}

TEST(StrokeReplayTest, SeedIsPaintedOver) {
  StrokeScript script;
  std::string error;
  ASSERT_TRUE(ParseStrokeScript("brush erase 5 100\nbegin 4 4\nend 4 4\n", &script, &error));
  const std::vector<uint8_t> seed(16 * 8, 120);
  strokereplay::ReplayResult result;
  ASSERT_TRUE(strokereplay::ReplayStrokes(script, 16, 8, seed.data(), &result, &error));
  // Index 4 * 16 + 4 is pixel (4, 4), the centre of the erasing dab; the corner lies outside it
  // and keeps the seed's 120.
  EXPECT_EQ(result.mask[4 * 16 + 4], 0);
  EXPECT_EQ(result.mask[0], 120);
  EXPECT_FALSE(strokereplay::ReplayStrokes(script, 0, 8, nullptr, &result, &error));
}

}  // namespace
