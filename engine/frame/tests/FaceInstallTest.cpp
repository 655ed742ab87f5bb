// Face installation on the sample portrait: outlines given, kept, missing and unsupported; the faces
// compared with the previous ones also when the reset detects them; key points, irises and the
// per-face marks; the key-point update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/FaceInstall.h"
#include "engine/frame/Handle.h"
#include "engine/frame/ParamTable.h"
#include "engine/frame/tests/FramePhoto.h"
#include "engine/frame/tests/LogCapture.h"
#include "engine/makeup/EyeMask.h"
#include "engine/makeup/MakeupEngine.h"
#include "testdata/MissingTool.h"

namespace {

using framephoto::Photo;

using frametest::Collect;
using frametest::gLog;
using frametest::LogCapture;

const char kResetBanner[] = "\n=============KVX_ResetFaceInImage============\n";
const char kUpdateBanner[] = "\n=============KVX_UpdateFaceInfo============\n";

bool SameRect(const KVX_Rect& a, const KVX_Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool Has(const std::string& text) {
  return gLog.find(text) != std::string::npos;
}

// Statuses of one face: skin items that need only the face rectangle, and the outline-bound rest.
void ExpectStatuses(const KVX_ParamTable& t, int32_t face, uint8_t skinItems, uint8_t outlineItems) {
  for (const KVX_StatusArrayInfo& a : kStatusArrays) {
    const bool skin =
        a.status == &KVX_ParamTable::removeShineStatus || a.status == &KVX_ParamTable::skinSoftenStatus ||
        a.status == &KVX_ParamTable::skinBrightStatus || a.status == &KVX_ParamTable::foundationStatus ||
        a.status == &KVX_ParamTable::skinMendStatus;
    if (a.status == &KVX_ParamTable::skinColorStatus) {
      EXPECT_EQ((t.*a.status)[face], KVX_STATUS_UNSUPPORTED) << a.name;
    } else {
      EXPECT_EQ((t.*a.status)[face], skin ? skinItems : outlineItems) << a.name << " face " << face;
    }
  }
}

class FaceInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    framephoto::Rgb rgb;
    if (!framephoto::ReadJpeg(framephoto::SamplePath("grace_hopper.jpg"), &rgb, &why))
      SKIP_OR_FAIL_MISSING(why);
    photo_ = framephoto::Convert(rgb, KVX_FMT_YUYV);
    outline_ = framephoto::ReadOutline(std::string(LUMETRIX_TESTDATA) + "/engine/outline/grace_hopper.txt");
    ASSERT_EQ(outline_.size(), 95u);
    KVX_Rect r = {outline_[0].x, outline_[0].y, outline_[0].x, outline_[0].y};
    for (const KVX_Point& p : outline_) {
      r = {std::min(r.left, p.x), std::min(r.top, p.y), std::max(r.right, p.x + 1),
           std::max(r.bottom, p.y + 1)};
    }
    faces_.count = 1;
    faces_.rect[0] = r;
    faces_.roll[0] = 0;
    makeup_ = framephoto::MakeupModels();
    ASSERT_FALSE(makeup_.empty());
    data_ = {nullptr, 0, makeup_.data(), static_cast<int32_t>(makeup_.size()), nullptr};
    ASSERT_EQ(KVX_Create(mgr_, &data_, &h_), KVX_OK);
  }
  void TearDown() override { KVX_Release(h_); }

  // The portrait's outline for `n` faces.
  std::vector<KVX_OutlineRef> Outlines(int n) {
    return std::vector<KVX_OutlineRef>(n, KVX_OutlineRef{outline_.data(), 95});
  }

  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(96u << 20);
  MemMgr* mgr_ = MemMgrCreate(buffer_.data(), static_cast<int32_t>(buffer_.size()));
  Photo photo_;
  std::vector<uint8_t> makeup_;
  KVX_ModelData data_{};
  std::vector<KVX_Point> outline_;
  KVX_FaceRects faces_{};
  KVX_Handle* h_ = nullptr;
};

TEST_F(FaceInstall, AFailedIrisDetectionIsLoggedAsAFailure) {
  // A flat grey photo: the eye regions have no contrast, so no iris is found.
  KVX_Image flat = photo_.image;
  std::vector<uint8_t> grey(static_cast<size_t>(flat.pitch[0]) * static_cast<size_t>(flat.height), 128);
  flat.plane[0] = grey.data();
  const std::vector<KVX_OutlineRef> outlines = Outlines(1);
  LogCapture capture;
  ASSERT_EQ(KVX_ResetFaceInImage(h_, &flat, &faces_, outlines.data(), nullptr, nullptr, 0), KVX_OK);
  EXPECT_FALSE(Has("IrisDetect OK!")) << gLog;
  EXPECT_TRUE(Has("Error: KFM_IrisDetect=")) << gLog;
  EXPECT_TRUE(Has("Face(0) IrisDetect failed (")) << gLog;
}

TEST_F(FaceInstall, GivenFullOutlineInstallsEverything) {
  const std::vector<KVX_OutlineRef> outlines = Outlines(1);
  KVX_ParamTable params;
  std::memset(&params, 0xEE, sizeof(params));
  KVX_FaceInfo info{nullptr, nullptr, 7, 0};
  LogCapture capture;
  ASSERT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, &faces_, outlines.data(), &params, &info, 0), KVX_OK);
  const KVX_Rect& r = faces_.rect[0];
  char rectLine[96];
  snprintf(rectLine, sizeof(rectLine), "----Face(0):FaceRect=(%d,%d,%d,%d)\n", r.left, r.top, r.right,
           r.bottom);
  EXPECT_EQ(gLog, std::string(kResetBanner) + "Input image format=501, width=512, height=600\n" +
                      "pFaceRect: lFaceNum=1\n" + "Face detect Skip and the face is OK! \n" + rectLine +
                      "----Face(0):FaceRoll=0\n" + "Face(0) KFS_ResetFacesInImage OK! time=0ms\n" +
                      "Face(0) KFM_SetLipKeyPts OK! time=0ms\n" + "Face(0) IrisDetect OK! time=0ms\n" +
                      "Default Parameter Face(0) OK!\n");
  EXPECT_EQ(h_->faceCount, 1);
  EXPECT_EQ(h_->faceRollCode[0], 1);
  EXPECT_EQ(h_->outline[0].count, 95);
  EXPECT_EQ(h_->outline[0].point[42].x, outline_[42].x);
  ExpectStatuses(h_->params, 0, KVX_STATUS_DISABLED, KVX_STATUS_DISABLED);
  EXPECT_EQ(h_->params.deblemishStatus[1], KVX_STATUS_UNSUPPORTED);  // an empty slot
  EXPECT_EQ(std::memcmp(&params, &h_->params, sizeof(params)), 0);
  EXPECT_EQ(info.keyPoints, h_->keyPoints);
  EXPECT_EQ(info.iris, h_->iris);
  EXPECT_EQ(info.faceCount, 1);
  EXPECT_EQ(info.firstFace, 7);
  // Key points of the default lip form (4 mouth, 2 inner-lip points) and the lip key points given to
  // the makeup context.
  const KVX_KeyPointSet& k = h_->keyPoints[0];
  EXPECT_EQ(k.group[KVX_KP_MOUTH].count, 4);
  EXPECT_EQ(k.group[KVX_KP_INNER_LIP].points[1].x, outline_[93].x);
  ASSERT_NE(h_->makeup[0], nullptr);
  EXPECT_EQ(h_->makeup[0]->lipForm, KFM_LIP_4_2);
  ASSERT_NE(h_->skin[0], nullptr);
  EXPECT_EQ(h_->skin[0]->faceCount, 1);
  // Both irises lie in their eyes' boxes.
  const KVX_IrisInfo& iris = h_->iris[0];
  EXPECT_GT(iris.firstRadius, 0);
  EXPECT_GT(iris.secondRadius, 0);
  EXPECT_GE(iris.firstX, std::min(outline_[39].x, outline_[45].x));
  EXPECT_LE(iris.firstX, std::max(outline_[39].x, outline_[45].x));
}

TEST_F(FaceInstall, OutlinesAreKeptOnlyForUnchangedFaces) {
  const std::vector<KVX_OutlineRef> outlines = Outlines(1);
  ASSERT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, &faces_, outlines.data(), nullptr, nullptr, 0), KVX_OK);
  LogCapture capture;
  // The same faces again without outlines: the outline stays.
  ASSERT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, &faces_, nullptr, nullptr, nullptr, 0x80), KVX_OK);
  EXPECT_TRUE(Has("Face(0) Outline detect skip and the Outline is OK! time=0ms\n----Outline Pts=95\n"));
  EXPECT_EQ(h_->outline[0].count, 95);
  ExpectStatuses(h_->params, 0, KVX_STATUS_DISABLED, KVX_STATUS_DISABLED);

  // A moved face needs an outline: none is supplied, so the face is marked invalid and keeps none.
  KVX_FaceRects moved = faces_;
  moved.rect[0].left += 4;
  gLog.clear();
  EXPECT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, &moved, nullptr, nullptr, nullptr, 0),
            KVX_ERR_NO_OUTLINE);
  EXPECT_TRUE(Has("Face(0) Outline Error! res=-1602, time=0ms\n"));
  EXPECT_TRUE(Has("Error: KVX_ResetFaceInImage=-1602!!!\n"));
  EXPECT_EQ(h_->outline[0].count, 0);
  EXPECT_EQ(h_->outlineMissing[0], 1);
  EXPECT_EQ(h_->keyPoints[0].group[0].points, nullptr);
  ExpectStatuses(h_->params, 0, KVX_STATUS_DISABLED, KVX_STATUS_INVALID);
  // The makeup context of the face holds no geometry of the earlier outline.
  KVX_Mask eye{};
  EXPECT_EQ(KFM_GetEyeMask(h_->makeup[0], &eye, nullptr), KFM_ERR_NO_GEOMETRY);

  // Asked again with the same faces, the missing outline is still missing.
  gLog.clear();
  EXPECT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, &moved, nullptr, nullptr, nullptr, 0),
            KVX_ERR_NO_OUTLINE);
  EXPECT_FALSE(Has("Outline detect skip"));
  // Short kinds report their own code.
  EXPECT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, &moved, nullptr, nullptr, nullptr, KVX_KIND_16),
            KVX_ERR_NO_SHORT_OUTLINE);
  // No outline wanted: nothing is missing and the outline-bound items are unsupported.
  EXPECT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, &moved, nullptr, nullptr, nullptr, KVX_KIND_NONE),
            KVX_OK);
  ExpectStatuses(h_->params, 0, KVX_STATUS_DISABLED, KVX_STATUS_UNSUPPORTED);
}

// The reset that detects the faces compares them with the faces installed before.
TEST_F(FaceInstall, DetectedFacesAreComparedWithThePreviousOnes) {
  const std::vector<KVX_OutlineRef> outlines = Outlines(1);
  // Given faces and outline, then detected faces (another rectangle): the outline cannot be kept.
  ASSERT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, &faces_, outlines.data(), nullptr, nullptr, 0), KVX_OK);
  LogCapture capture;
  EXPECT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, nullptr, nullptr, nullptr, nullptr, 0),
            KVX_ERR_NO_OUTLINE);
  EXPECT_TRUE(Has("\n=============KVX_FaceRectsDetect============\nFace detect OK! time=0ms\n"));
  ASSERT_EQ(h_->faceCount, 1);
  EXPECT_FALSE(SameRect(h_->faceRect[0], faces_.rect[0]));
  EXPECT_EQ(h_->outline[0].count, 0);
  // Detected with an outline, then detected again without: the same faces keep it.
  ASSERT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, nullptr, outlines.data(), nullptr, nullptr, 0), KVX_OK);
  gLog.clear();
  EXPECT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, nullptr, nullptr, nullptr, nullptr, 0), KVX_OK);
  EXPECT_TRUE(Has("Outline detect skip"));
}

TEST_F(FaceInstall, FailedDetectionIsReported) {
  Photo odd = photo_;
  odd.image.format = 0x999;
  const std::vector<KVX_OutlineRef> outlines = Outlines(1);
  ASSERT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, &faces_, outlines.data(), nullptr, nullptr, 0), KVX_OK);
  LogCapture capture;
  EXPECT_EQ(KVX_ResetFaceInImage(h_, &odd.image, nullptr, nullptr, nullptr, nullptr, 0), 2);
  EXPECT_TRUE(Has("Face detect Error! res=2, time=0ms\n"));
  EXPECT_TRUE(Has("Error: KVX_ResetFaceInImage=2!!!\n"));
  EXPECT_EQ(h_->faceCount, 0);
}

TEST_F(FaceInstall, ArgumentsAndUnsupportedRoll) {
  LogCapture capture;
  EXPECT_EQ(KVX_ResetFaceInImage(nullptr, &photo_.image, &faces_, nullptr, nullptr, nullptr, 0),
            KVX_ERR_BAD_ARGUMENT);
  KVX_Image empty = photo_.image;
  empty.height = 0;
  EXPECT_EQ(KVX_ResetFaceInImage(h_, &empty, &faces_, nullptr, nullptr, nullptr, 0), KVX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(KVX_UpdateFaceInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            KVX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(gLog, std::string(kResetBanner) + kResetBanner + kUpdateBanner);

  // A roll of 45 degrees has no roll code: no outline, invalid marks, the result unchanged.
  KVX_FaceRects rolled = faces_;
  rolled.roll[0] = 45;
  gLog.clear();
  EXPECT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, &rolled, nullptr, nullptr, nullptr, 0), KVX_OK);
  EXPECT_TRUE(Has("Face(0) Outline error! Unsupported Roll!\n"));
  EXPECT_EQ(h_->faceRollCode[0], 0);
  ExpectStatuses(h_->params, 0, KVX_STATUS_DISABLED, KVX_STATUS_INVALID);
}

// Each face's key-point buffer fits its own outline: a 16-point first outline does not shrink the
// buffer of a face with 95 points.
TEST_F(FaceInstall, KeyPointBuffersPerFace) {
  KVX_FaceRects two = faces_;
  two.count = 2;
  two.rect[1] = faces_.rect[0];
  std::vector<KVX_Point> sixteen(16);
  for (int i = 0; i < 16; ++i)
    sixteen[i] = outline_[std::vector<int>{39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, 84, 4, 14, 9, 67}[i]];
  std::vector<KVX_OutlineRef> outlines = {{sixteen.data(), 16}, {outline_.data(), 95}};
  ASSERT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, &two, outlines.data(), nullptr, nullptr, 0), KVX_OK);
  EXPECT_EQ(h_->keyPoints[0].group[KVX_KP_FIRST_BROW].count, 2);
  EXPECT_EQ(h_->keyPoints[1].group[KVX_KP_FIRST_BROW].count, 3);
  EXPECT_EQ(h_->keyPoints[1].group[KVX_KP_FIRST_BROW].points[2].x, outline_[24].x);
  EXPECT_EQ(h_->params.eyeBrowStatus[0], KVX_STATUS_UNSUPPORTED);
  EXPECT_EQ(h_->params.eyeBrowStatus[1], KVX_STATUS_DISABLED);
  // Slots without a face follow the first outline's kind.
  EXPECT_EQ(h_->keyPoints[2].group[KVX_KP_FIRST_BROW].count, 2);
}

TEST_F(FaceInstall, UpdateChecksTheRangeAndTheSets) {
  KVX_FaceRects two = faces_;
  two.count = 2;
  two.rect[1] = faces_.rect[0];
  const std::vector<KVX_OutlineRef> outlines = Outlines(2);
  KVX_FaceInfo info{};
  ASSERT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, &two, outlines.data(), nullptr, &info, 0), KVX_OK);
  const KVX_OutlinePoints before = h_->outline[0];
  const struct {
    int32_t first, count, result;
  } ranges[] = {{1, 2, KVX_ERR_FACE_RANGE},
                {-1, 1, KVX_ERR_FACE_RANGE},
                {0, -1, KVX_ERR_FACE_RANGE},
                {0, 3, KVX_ERR_FACE_RANGE}};
  for (const auto& r : ranges) {
    KVX_FaceInfo range = info;
    range.firstFace = r.first;
    range.faceCount = r.count;
    EXPECT_EQ(KVX_UpdateFaceInfo(h_, &photo_.image, nullptr, &range, nullptr, nullptr, nullptr), r.result)
        << r.first << " " << r.count;
  }
  KVX_FaceInfo none = info;
  none.keyPoints = nullptr;
  EXPECT_EQ(KVX_UpdateFaceInfo(h_, &photo_.image, nullptr, &none, nullptr, nullptr, nullptr),
            KVX_ERR_NO_KEY_POINTS);
  // A malformed second set refuses the whole update: the first face stays as it was.
  std::vector<KVX_KeyPointSet> sets(KVX_MAX_FACES);
  std::memcpy(sets.data(), h_->keyPoints, sizeof(KVX_KeyPointSet) * 2);
  std::vector<KVX_Point> moved(h_->keyPoints[0].group[KVX_KP_FIRST_EYE].points,
                               h_->keyPoints[0].group[KVX_KP_FIRST_EYE].points + 4);
  for (KVX_Point& p : moved) p.x += 3;
  sets[0].group[KVX_KP_FIRST_EYE].points = moved.data();
  sets[1].group[KVX_KP_NOSE].points = nullptr;
  KVX_FaceInfo bad{sets.data(), nullptr, 0, 2};
  EXPECT_EQ(KVX_UpdateFaceInfo(h_, &photo_.image, nullptr, &bad, nullptr, nullptr, nullptr),
            KVX_ERR_NO_KEY_POINTS);
  EXPECT_EQ(std::memcmp(&h_->outline[0], &before, sizeof(before)), 0);
}

TEST_F(FaceInstall, UpdateMovesKeyPointsIntoTheOutlineAndTheContexts) {
  const std::vector<KVX_OutlineRef> outlines = Outlines(1);
  ASSERT_EQ(KVX_ResetFaceInImage(h_, &photo_.image, &faces_, outlines.data(), nullptr, nullptr, 0), KVX_OK);
  const KVX_Rect boxBefore = h_->makeup[0]->eyeBoxA;
  // The first eye's key points moved 6 pixels to the right.
  std::vector<KVX_KeyPointSet> sets(KVX_MAX_FACES);
  sets[0] = h_->keyPoints[0];
  std::vector<KVX_Point> eye(sets[0].group[KVX_KP_FIRST_EYE].points,
                             sets[0].group[KVX_KP_FIRST_EYE].points + 4);
  for (KVX_Point& p : eye) p.x += 6;
  sets[0].group[KVX_KP_FIRST_EYE].points = eye.data();
  KVX_FaceInfo info{sets.data(), nullptr, 0, 1};
  KVX_ParamTable incoming;
  KVX_InitDefaultParams(&incoming);
  KVX_Set_Status(incoming.lipstickStatus, KVX_STATUS_ENABLED, 0);
  KVX_ParamTable out;
  KVX_FaceInfo infoOut{};
  LogCapture capture;
  ASSERT_EQ(KVX_UpdateFaceInfo(h_, &photo_.image, &faces_, &info, &incoming, &out, &infoOut), KVX_OK);
  EXPECT_EQ(h_->outline[0].point[42].x, outline_[42].x + 6);
  EXPECT_EQ(h_->outline[0].point[40].x, outline_[40].x);
  // The makeup context took the moved eye before its irises were looked for again.
  EXPECT_EQ(h_->makeup[0]->eyeBoxA.left, boxBefore.left + 6);
  EXPECT_TRUE(Has("Face(0) IrisDetect OK! time=0ms\nFace(0) IrisDetect OK! time=0ms\n----"));
  EXPECT_TRUE(Has("Update Param Face(0) ...\n"));
  EXPECT_TRUE(Has("----19 Enable eLipstick!\n"));
  EXPECT_EQ(out.lipstickStatus[0], KVX_STATUS_ENABLED);
  EXPECT_EQ(infoOut.keyPoints, h_->keyPoints);
  EXPECT_EQ(infoOut.faceCount, 1);

  // Without an image the irises are looked for on the updated outline as well.
  for (KVX_Point& p : eye) p.x += 4;
  gLog.clear();
  ASSERT_EQ(KVX_UpdateFaceInfo(h_, nullptr, nullptr, &info, nullptr, nullptr, nullptr), KVX_OK);
  EXPECT_EQ(h_->makeup[0]->eyeBoxA.left, boxBefore.left + 10);
  EXPECT_EQ(gLog, std::string(kUpdateBanner) + "Face(0) IrisDetect OK! time=0ms\n----Found Iris ! \n");

  // A different face list is only noted.
  KVX_FaceRects other = faces_;
  other.count = 2;
  gLog.clear();
  EXPECT_EQ(KVX_UpdateFaceInfo(h_, nullptr, &other, nullptr, nullptr, nullptr, nullptr), KVX_OK);
  EXPECT_EQ(gLog, std::string(kUpdateBanner) +
                      "The face number is not equal to the number in KVX_ResetFaceInImage\n");

  // Two equal face-edge points say the face has no key points; the caller's irises are copied.
  KVX_Point same[2] = {{5, 5}, {5, 5}};
  sets[0].group[KVX_KP_FACE_EDGE].points = same;
  std::vector<KVX_IrisInfo> irises(KVX_MAX_FACES, KVX_IrisInfo{1, 2, 3, 4, 5, 6});
  KVX_FaceInfo cleared{sets.data(), irises.data(), 0, 1};
  EXPECT_EQ(KVX_UpdateFaceInfo(h_, &photo_.image, nullptr, &cleared, nullptr, nullptr, nullptr), KVX_OK);
  EXPECT_EQ(h_->outline[0].count, 0);
  EXPECT_EQ(h_->params.eyeBrowStatus[0], KVX_STATUS_UNSUPPORTED);
  EXPECT_EQ(h_->params.skinSoftenStatus[0], KVX_STATUS_DISABLED);
  EXPECT_EQ(h_->iris[0].secondRadius, 6);
}

}  // namespace
