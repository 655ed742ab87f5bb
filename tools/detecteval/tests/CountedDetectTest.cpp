// The evaluation's count of classified windows: a measure the detector's speed rules are written on,
// so counting must not change what is found, and one photo must give one count, run after run.
#include <gtest/gtest.h>

#include "tools/detect/Photo.h"

namespace {

bool SameFaces(const std::vector<FoundFace>& a, const std::vector<FoundFace>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].left != b[i].left || a[i].top != b[i].top || a[i].right != b[i].right ||
        a[i].bottom != b[i].bottom || a[i].roll != b[i].roll)
      return false;
  return true;
}

TEST(CountedDetect, CountingChangesNoFaceAndGivesOneCountAPhoto) {
  RgbPhoto photo;
  std::string error;
  ASSERT_TRUE(LoadPhoto(LUMETRIX_SAMPLES "/grace_hopper.jpg", &photo, &error)) << error;
  for (const bool yuyv : {false, true}) {
    DetectSettings plain;
    plain.yuyv = yuyv;
    std::vector<FoundFace> want;
    ASSERT_EQ(DetectInPhoto(photo, &want, plain), 0);
    ASSERT_EQ(want.size(), 1u) << "yuyv " << yuyv;
    int64_t counts[2] = {0, 0};
    for (int64_t& count : counts) {
      DetectSettings counted = plain;
      counted.classified = &count;
      std::vector<FoundFace> got;
      ASSERT_EQ(DetectInPhoto(photo, &got, counted), 0);
      EXPECT_TRUE(SameFaces(got, want)) << "yuyv " << yuyv;
    }
    EXPECT_GT(counts[0], 0) << "yuyv " << yuyv;
    EXPECT_EQ(counts[0], counts[1]) << "yuyv " << yuyv;
  }
}

}  // namespace
