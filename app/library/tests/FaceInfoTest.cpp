/*
 * Exercises faces in memory, with no database or file involved. Key points are derived from a
 * face's outline and can be written back into it; a face keeps the points in use apart from the
 * detected ones, and syncing puts the detected values back. A set holds faces in the order they
 * were added, with one current index and a count of the checked ones.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "app/library/FaceInfo.h"

namespace {

using namespace MyApp;

CAppAutoPtr<CFaceInfo> NewFace(const char* key = "k") {
  return CAppAutoPtr<CFaceInfo>(new CFaceInfo(key));
}

TEST(FeaturePoints, KeyPointsFromTheOutlineAndBack) {
  CFaceFeaturePointsParam p;
  for (int32_t i = 0; i < kOutlinePointCount; ++i) p.outline[i] = FacePoint{i * 2, i * 3};
  // Key 3 is the midpoint of outline 21 and 26: (10 + 13) / 2 = 11 and (20 + 25) / 2 = 22. Key 6
  // halves the sum of 32 and 37, so x is -3 / 2.
  p.outline[21] = {10, 20};
  p.outline[26] = {13, 25};
  p.outline[32] = {-3, 0};
  p.outline[37] = {0, 0};
  p.UpdateKeyPoints();
  EXPECT_EQ(p.keyPoints[3].x, 11);
  EXPECT_EQ(p.keyPoints[3].y, 22);
  EXPECT_EQ(p.keyPoints[6].x, -1);  // truncated toward zero
  EXPECT_EQ(p.keyPoints[0].x, 6);   // outline 3
  EXPECT_EQ(p.keyPoints[23].y, 93 * 3);

  p.keyPoints[3] = {50, 60};
  p.keyPoints[0] = {1, 2};
  const FacePoint untouched = p.outline[1];
  // A midpoint key goes back into both of its outline points, so averaging the two equal points
  // returns exactly 50, 60.
  p.UpdateOutlineFromKeyPoints();
  EXPECT_EQ(p.outline[21].x, 50);
  EXPECT_EQ(p.outline[26].y, 60);
  EXPECT_EQ(p.outline[3].x, 1);
  EXPECT_EQ(p.outline[1].x, untouched.x);
  p.UpdateKeyPoints();
  EXPECT_EQ(p.keyPoints[3].x, 50);
  EXPECT_EQ(p.keyPoints[3].y, 60);
}

TEST(FeaturePoints, MidpointOfPointsNearTheIntLimits) {
  // Outline points as a damaged database row or embedded face data may hold them.
  CFaceFeaturePointsParam p;
  p.outline[21] = {INT32_MAX, INT32_MIN};
  p.outline[26] = {INT32_MAX - 2, INT32_MIN + 1};
  p.outline[32] = {INT32_MAX, INT32_MIN};
  p.outline[37] = {INT32_MIN, INT32_MAX};
  p.UpdateKeyPoints();  // UBSan reports a signed overflow in a 32-bit sum
  // The x sum is 2^32 - 4, which halves to 2^31 - 2. For key 6 the two limits add up to -1, which
  // truncates to 0.
  EXPECT_EQ(p.keyPoints[3].x, INT32_MAX - 1);
  EXPECT_EQ(p.keyPoints[3].y, INT32_MIN + 1);  // -(2^32 - 1) / 2, truncated toward zero
  EXPECT_EQ(p.keyPoints[6].x, 0);
  EXPECT_EQ(p.keyPoints[6].y, 0);
}

TEST(FaceInfo, SetKeyPointAndSync) {
  auto face = NewFace();
  CFaceFeaturePointsParam p;
  p.rect = {1, 2, 30, 40};
  p.flag = 0;
  face->SetFeaturePoints(&p);
  EXPECT_EQ(face->SyncFeaturePoints(), 0);
  // The packed value carries x in its low 32 bits and y in its high 32 bits.
  face->SetKeyPoint(3, (uint64_t{7} << 32) | 5u);
  const CFaceFeaturePointsParam* used = face->GetFeaturePoints();
  EXPECT_EQ(used->outline[21].x, 5);
  EXPECT_EQ(used->outline[26].y, 7);
  EXPECT_EQ(face->GetDetectedFeaturePoints()->outline[21].x, 0);
  // Returns 1 when there was an edit to drop and 0 when there was none.
  EXPECT_EQ(face->SyncFeaturePoints(), 1);
  EXPECT_EQ(face->SyncFeaturePoints(), 0);
  EXPECT_EQ(face->GetFeaturePoints()->outline[21].x, 0);
  face->SetKeyPoint(24, 1);  // out of range: ignored
  EXPECT_EQ(face->SyncFeaturePoints(), 0);
}

TEST(FaceInfo, ThumbnailIgnoresNull) {
  auto face = NewFace();
  CImageData* out = nullptr;
  EXPECT_FALSE(face->GetThumbnail(&out));
  EXPECT_FALSE(face->SetThumbnail(nullptr));
  CAppAutoPtr<CImageData> img(new CImageData());
  EXPECT_TRUE(face->SetThumbnail(img.Get()));
  ASSERT_TRUE(face->GetThumbnail(&out));
  EXPECT_EQ(out, img.Get());
  // GetThumbnail hands out a reference that the caller must release.
  out->Release();
}

TEST(FaceInfoSet, CurrentIndexAndCheckedCount) {
  CAppAutoPtr<CFaceInfoSet> set(new CFaceInfoSet(L"/p.jpg", 0));
  EXPECT_EQ(set->GetCheckedFaceCount(), 0);
  EXPECT_FALSE(set->AddFace(nullptr));
  auto a = NewFace("a"), b = NewFace("b");
  set->AddFace(a.Get());
  set->AddFace(b.Get());
  int32_t previous = 77;
  // Two faces allow indexes 0 and 1; a refused index leaves the output as it was, hence the 77.
  EXPECT_FALSE(set->SetCurrentIndex(2, &previous));
  EXPECT_EQ(previous, 77);
  EXPECT_TRUE(set->SetCurrentIndex(1, &previous));
  EXPECT_EQ(previous, 0);
  CFaceInfo* current = nullptr;
  int32_t index = -1;
  ASSERT_TRUE(set->GetCurrentFace(&current, &index));
  EXPECT_EQ(current, b.Get());
  EXPECT_EQ(index, 1);
  current->Release();
  a->m_checked = 0;
  b->m_checked = 0;
  EXPECT_EQ(set->GetCheckedFaceCount(), 0);
  b->m_checked = 1;
  EXPECT_EQ(set->GetCheckedFaceCount(), 1);
}

}  // namespace
