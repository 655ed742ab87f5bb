// Links the shared library alone: only the exported interface is reachable.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/KarvexFace.h"
#include "engine/frame/tests/FramePhoto.h"
#include "testdata/MissingTool.h"

namespace {

// The printf hook receives only the text, with no context argument, so the captured log has to
// live in a global. Each test that reads it clears it first.
std::string gLog;
void Collect(const char* text) {
  gLog += text;
}

TEST(SharedLibrary, CreateVersionsAndRelease) {
  gLog.clear();
  // Installed before KVX_Create, since the create banner and version lines are logged during that
  // call and the prefix check below needs them.
  KVX_SetPrintf(Collect);
  KVX_Handle* h = nullptr;
  ASSERT_EQ(KVX_Create(nullptr, nullptr, &h), KVX_OK);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(KVX_GetIntegrateVersion()->version, "Velmora_KarvexFace_2.2.0.4609");
  EXPECT_STREQ(KVX_GetOutlineVersion()->version, "Velmora_Lineth_1.2.0.154");
  EXPECT_STREQ(KVX_GetTessaryVersion()->version, "Velmora_Tessary_3.1.0.6004");
  EXPECT_STREQ(KVX_GetGlamyrVersion()->version, "1.2.0.13203");
  EXPECT_STREQ(KVX_GetJuvenaVersion()->version, "1.2.0.9");
  EXPECT_NE(KVX_GetFaceMaskVersion(), nullptr);
  EXPECT_STREQ(KVX_GetConfigVersion(h)->version, "");
  EXPECT_EQ(KVX_Release(h), KVX_OK);
  // The hook is process-wide, so it is removed here to keep later tests from appending to gLog.
  KVX_SetPrintf(nullptr);
  // rfind with position 0 can match only at index 0, so a result of 0 means that the log begins
  // with this text.
  EXPECT_EQ(
      gLog.rfind("\n=============KVX_Create============\nKarvex Face - Velmora_KarvexFace_2.2.0.4609\n", 0),
      0u);
  // The Juvena line and the release banner must be adjacent, which also proves that the version
  // getters called between create and release log nothing.
  EXPECT_NE(gLog.find("Juvena - 1.2.0.9\n\n=============KVX_Release============\n"), std::string::npos);
}

// The application's sequence on the sample portrait: detection, the key sheet and outline calls of
// the face (no outline model data here, so nothing is fitted), the installation with the hand-placed
// outline, and a key-point update.
TEST(SharedLibrary, DetectOutlineInstallAndUpdate) {
  framephoto::Rgb rgb;
  std::string why;
  if (!framephoto::ReadJpeg(framephoto::SamplePath("grace_hopper.jpg"), &rgb, &why))
    SKIP_OR_FAIL_MISSING(why);
  const framephoto::Photo photo = framephoto::Convert(rgb, KVX_FMT_YUYV);
  std::vector<KVX_Point> outline =
      framephoto::ReadOutline(std::string(LUMETRIX_TESTDATA) + "/engine/outline/grace_hopper.txt");
  // The count is asserted because the outline reference below passes a literal 95 and a later
  // check indexes point 9.
  ASSERT_EQ(outline.size(), 95u);
  std::vector<uint8_t> makeup = framephoto::MakeupModels();
  const KVX_ModelData data = {nullptr, 0, makeup.data(), static_cast<int32_t>(makeup.size()), nullptr};
  KVX_Handle* h = nullptr;
  ASSERT_EQ(KVX_Create(nullptr, &data, &h), KVX_OK);

  KVX_FaceRects faces{};
  ASSERT_EQ(KVX_FaceDetect(h, &photo.image, 36, &faces), KVX_OK);
  ASSERT_EQ(faces.count, 1);
  EXPECT_NE(KVX_KeySheetToServer(h, 0), nullptr);
  KVX_OutlineRef fitted = {nullptr, 0};
  EXPECT_EQ(KVX_OutlineByKeySheet(h, &fitted), KVX_OK);
  EXPECT_EQ(fitted.points, nullptr);

  const KVX_OutlineRef outlines[1] = {{outline.data(), 95}};
  // Left uninitialised on purpose of the check below: KVX_ResetFaceInImage must fill it, and
  // lipstick must come out as DISABLED.
  KVX_ParamTable params;
  KVX_FaceInfo info{};
  ASSERT_EQ(KVX_ResetFaceInImage(h, &photo.image, &faces, outlines, &params, &info, 0), KVX_OK);
  EXPECT_EQ(info.faceCount, 1);
  EXPECT_EQ(KVX_Get_Status(params.lipstickStatus, 0), KVX_STATUS_DISABLED);
  KVX_Set_Status(params.lipstickStatus, KVX_STATUS_ENABLED, 0);
  info.firstFace = 0;
  // The same params and info objects each fill two arguments, so the update has to work in place,
  // and the lipstick status enabled above must survive it.
  EXPECT_EQ(KVX_UpdateFaceInfo(h, &photo.image, &faces, &info, &params, &params, &info), KVX_OK);
  EXPECT_EQ(KVX_Get_Status(params.lipstickStatus, 0), KVX_STATUS_ENABLED);
  // A null handle gives the bad-argument code here, whereas KVX_LoadParamFromConfig reports
  // KVX_ERR_NULL_HANDLE for one.
  EXPECT_EQ(KVX_OutlineByKeySheet(nullptr, nullptr), KVX_ERR_BAD_ARGUMENT);

  // Masks, curves and points of the installed face.
  KVX_Mask skin{};
  ASSERT_EQ(KVX_GetSkinMask(h, 0, &skin), KVX_OK);
  EXPECT_GT(skin.right, 0);
  // Mask data is addressed from the image origin, so the copy needs bottom full rows of pitch
  // bytes. Bytes of a row from right onwards stay zero.
  std::vector<uint8_t> painted(static_cast<size_t>(skin.pitch) * skin.bottom);
  for (int32_t y = 0; y < skin.bottom; ++y) {
    for (int32_t x = 0; x < skin.right; ++x) painted[y * skin.pitch + x] = skin.data[y * skin.pitch + x];
  }
  const KVX_Mask paint = {painted.data(), skin.pitch, 0, 0, skin.right, skin.bottom};
  // The mask handed back is the test's own buffer, not the pointer that the getter returned, and
  // the face index is -1 where the getters take 0.
  EXPECT_EQ(KVX_SetSkinMask(h, -1, &paint), KVX_OK);
  KVX_Mask eyeA{}, eyeB{}, lip{};
  EXPECT_EQ(KVX_GetEyeMask(h, 0, &eyeA, &eyeB), KVX_OK);
  EXPECT_EQ(KVX_GetLipMask(h, 0, &lip), KVX_OK);
  KVX_BrowCurve browA{}, browB{};
  EXPECT_EQ(KVX_GetBrowCurve(h, 0, &browA, &browB), KVX_OK);
  // Points are interleaved x, y pairs, so 95 points need 190 values and the x of point 9 sits at
  // index 18.
  int32_t points[2 * 95];
  int count = 0;
  int32_t rect[4];
  KVX_GetFeaturePoints(h, 0, points, &count, rect);
  EXPECT_EQ(count, 95);
  EXPECT_EQ(points[2 * 9], outline[9].x);
  EXPECT_EQ(rect[0], faces.rect[0].left);
  EXPECT_EQ(KVX_GetModelName(nullptr, nullptr), nullptr);
  KVX_Release(h);
}

TEST(SharedLibrary, StatusHelpers) {
  // Zero-filled so that untouched entries read as UNDEFINED. Setting face 5 must change neither
  // its neighbour 4 nor entry 5 of another effect's array, and reading index -1 must give 0
  // instead of an entry.
  KVX_ParamTable table{};
  KVX_Set_Status(table.blushStatus, KVX_STATUS_ENABLED, 5);
  EXPECT_EQ(KVX_Get_Status(table.blushStatus, 5), KVX_STATUS_ENABLED);
  EXPECT_EQ(KVX_Get_Status(table.blushStatus, 4), KVX_STATUS_UNDEFINED);
  EXPECT_EQ(KVX_Get_Status(table.blushStatus, -1), 0);
  EXPECT_EQ(table.eyeBrightStatus[5], 0);
}

TEST(SharedLibrary, LoadsAStyleTemplate) {
  KVX_Handle* h = nullptr;
  ASSERT_EQ(KVX_Create(nullptr, nullptr, &h), KVX_OK);
  // A style name and an enabled eye brightening at level 70.
  const uint8_t style[] = {29, 0, 0,  0, 4, 0, 0, 0, 'S', 'o', 'f', 't', 3, 0, 0, 0, 1, 0,
                           0,  0, 70, 0, 0, 0, 0, 0, 0,   0,   0,   0,   0, 0, 0, 0, 0, 0};
  KVX_ParamTable table;
  // The 36 bytes are nine little-endian words: 29, length 4 and "Soft" form the name record, then
  // 3, 1, 70 and three zeros form the eye-bright record.
  ASSERT_EQ(KVX_LoadParamFromConfig(h, &table, style, sizeof(style)), KVX_OK);
  // A record carries one status word for all faces, so entry 31 is set as well as entry 0.
  EXPECT_EQ(table.eyeBrightStatus[31], KVX_STATUS_ENABLED);
  EXPECT_EQ(table.eyeBrightLevel, 70);
  EXPECT_STREQ(KVX_GetConfigVersion(h)->version, "Soft");
  // With 35 bytes the last word of the eye-bright record has only three bytes left, and the whole
  // template is refused.
  EXPECT_EQ(KVX_LoadParamFromConfig(h, &table, style, sizeof(style) - 1), KVX_ERR_TEMPLATE);
  KVX_Release(h);
}

// A full process of the installed portrait with lipstick and softening into another image.
TEST(SharedLibrary, ProcessRetouchesTheInstalledFace) {
  framephoto::Rgb rgb;
  std::string why;
  if (!framephoto::ReadJpeg(framephoto::SamplePath("grace_hopper.jpg"), &rgb, &why))
    SKIP_OR_FAIL_MISSING(why);
  const framephoto::Photo photo = framephoto::Convert(rgb, KVX_FMT_YUYV);
  std::vector<KVX_Point> outline =
      framephoto::ReadOutline(std::string(LUMETRIX_TESTDATA) + "/engine/outline/grace_hopper.txt");
  ASSERT_EQ(outline.size(), 95u);
  std::vector<uint8_t> makeup = framephoto::MakeupModels();
  const KVX_ModelData data = {nullptr, 0, makeup.data(), static_cast<int32_t>(makeup.size()), nullptr};
  KVX_Handle* h = nullptr;
  ASSERT_EQ(KVX_Create(nullptr, &data, &h), KVX_OK);
  KVX_FaceRects faces{};
  faces.count = 1;
  // The box is set by hand, so this test does not depend on detection. It spans x 150 to 375 and y
  // 120 to 345.
  faces.rect[0] = {150, 120, 375, 345};
  const KVX_OutlineRef outlines[1] = {{outline.data(), 95}};
  KVX_ParamTable params;
  ASSERT_EQ(KVX_ResetFaceInImage(h, &photo.image, &faces, outlines, &params, nullptr, 0), KVX_OK);
  // Statuses are set after the reset because that call fills the table; enabling them earlier
  // would be lost.
  KVX_Set_Status(params.lipstickStatus, KVX_STATUS_ENABLED, 0);
  KVX_Set_Status(params.skinSoftenStatus, KVX_STATUS_ENABLED, 0);
  std::vector<uint8_t> out(photo.plane[0].size());
  // Format, size and pitch are taken from the source and only the pixel pointer is replaced, so
  // one byte offset addresses the same pixel in both images.
  KVX_Image dst = photo.image;
  dst.plane[0] = out.data();
  EXPECT_EQ(KVX_Process(h, &photo.image, &params, nullptr, &dst, nullptr, nullptr), KVX_OK);
  // The middle of the lower lip changed, the top-left corner did not.
  const size_t lip = static_cast<size_t>(280) * photo.image.pitch[0] + 2 * 266;
  EXPECT_NE(out[lip], photo.plane[0][lip]);
  // The 64 bytes are the first 32 pixels of row 0, outside the face box.
  EXPECT_EQ(std::memcmp(out.data(), photo.plane[0].data(), 64), 0);
  KVX_Release(h);
}

}  // namespace
