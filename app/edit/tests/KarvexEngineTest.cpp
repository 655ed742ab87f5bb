#include <gtest/gtest.h>

#include <thread>

#include "app/edit/KarvexEngine.h"
#include "app/edit/MakeupTemplates.h"
#include "app/edit/StyleToEngine.h"
#include "app/edit/YUVImageData.h"
#include "codec/facade/ImageIOTools.h"
#include "platform/Folders.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;

// The engine library and its models come from the build's program folder.
class Engine : public testing::Test {
 protected:
  static void SetUpTestSuite() { CKarvexEngine::LoadEngineData(LUMETRIX_PROGRAM_BIN); }
  static void TearDownTestSuite() { CKarvexEngine::FreeEngineData(); }
  CAppAutoPtr<CYUVImageData> Photo(const wchar_t* path) {
    CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
    CImageData* raw = nullptr;
    EXPECT_TRUE(io->LoadImage(path, &raw, 0, CodecPixelBgr24));
    CAppAutoPtr<CImageData> image;
    image.Attach(raw);
    CAppAutoPtr<CYUVImageData> yuv(new CYUVImageData());
    if (image) {
      EXPECT_EQ(yuv->FromImageData(image.Get()), S_OK);
    }
    return yuv;
  }
  plat::test::ScopedEnv program_{plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN};
};

TEST_F(Engine, FindsTheSamplePortraitsFaceWithItsOutline) {
  std::string error;
  ASSERT_NE(KarvexApi::Get(&error), nullptr) << error;
  CAppAutoPtr<CKarvexEngine> engine(new CKarvexEngine());
  ASSERT_EQ(engine->Create(0), 1);
  const std::wstring path = LUMETRIX_SAMPLES L"/grace_hopper.jpg";
  CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(path, 1000, 0, kSetKindUser, nullptr));
  auto yuv = Photo(path.c_str());
  CAppAutoPtr<CFaceInfoSet> faces(new CFaceInfoSet(path, 0));
  ASSERT_EQ(engine->DetectFaceFeaturePoints(photo.Get(), yuv.Get(), faces.Get()), 1);
  ASSERT_GE(faces->GetFaceCount(), 1);
  const CFaceFeaturePointsParam* p = faces->FaceAt(0)->GetFeaturePoints();
  EXPECT_GT(p->rect.right, p->rect.left);
  EXPECT_EQ(p->flag, 0);
  EXPECT_EQ(faces->FaceAt(0)->GetFaceKey(), photo->GetFaceKey(p->rect));
  EXPECT_EQ(p->keyPoints[8].x, p->outline[39].x);
  photo->SetFaceInfoSet(faces.Get());
  EXPECT_EQ(engine->RefreshFaceInfo(photo.Get()), 1);
}

TEST_F(Engine, BlankPictureAndMissingHandle) {
  CAppAutoPtr<CKarvexEngine> none(new CKarvexEngine());
  KVX_Mask a{}, b{};
  EXPECT_EQ(none->GetEyeMask(0, &a, &b), -1);
  EXPECT_EQ(none->GetLipMask(0, &a), -1);
  CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(L"/blank.png", kSetKindUser, nullptr));
  CAppAutoPtr<CFaceInfoSet> faces(new CFaceInfoSet(L"/blank.png", 0));
  CAppAutoPtr<CYUVImageData> yuv(new CYUVImageData());
  EXPECT_EQ(none->DetectFaceFeaturePoints(photo.Get(), yuv.Get(), faces.Get()), 0);

  CAppAutoPtr<CKarvexEngine> engine(new CKarvexEngine());
  ASSERT_EQ(engine->Create(1), 1);
  KVX_Image blank{};
  std::vector<uint8_t> gray(64 * 2 * 64, 128);
  blank.format = KVX_FMT_YUYV, blank.width = 64, blank.height = 64, blank.pitch[0] = 128;
  blank.plane[0] = gray.data();
  ASSERT_EQ(yuv->SetOffScreenYUV(&blank), S_OK);
  // Two threads on one wrapper take turns on its handle.
  auto detect = [&] { EXPECT_EQ(engine->DetectFaceFeaturePoints(photo.Get(), yuv.Get(), faces.Get()), 0); };
  std::thread other(detect);
  detect();
  other.join();
  EXPECT_EQ(faces->GetFaceCount(), 0);
}

// The shipped makeup templates: two of every kind, each with its thumbnail, colour list and (eye
// shadow and blush) one layer per colour, and each model taken by the engine for the sample face.
TEST_F(Engine, ShippedMakeupTemplatesLoadIntoTheEngine) {
  CAppAutoPtr<CKarvexEngine> engine(new CKarvexEngine());
  ASSERT_EQ(engine->Create(0), 1);
  const std::wstring path = LUMETRIX_SAMPLES L"/grace_hopper.jpg";
  CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(path, 1000, 0, kSetKindUser, nullptr));
  auto yuv = Photo(path.c_str());
  CAppAutoPtr<CFaceInfoSet> faces(new CFaceInfoSet(path, 0));
  ASSERT_EQ(engine->DetectFaceFeaturePoints(photo.Get(), yuv.Get(), faces.Get()), 1);
  CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
  for (int32_t kind = 0; kind < kTemplateKindCount; ++kind) {
    CAppAutoPtr<CCfgTemplateArray> templates(new CCfgTemplateArray(kind, LUMETRIX_PROGRAM_BIN));
    ASSERT_EQ(templates->Fill(io.Get()), S_OK);
    ASSERT_EQ(templates->GetCount(), 2) << TemplateKindFolder(kind);
    for (uint32_t i = 0; i < 2; ++i) {
      CfgTemplate* raw = nullptr;
      ASSERT_EQ(templates->GetAt(i, &raw), S_OK);
      CAppAutoPtr<CfgTemplate> t;
      t.Attach(raw);
      const std::string where = std::string(TemplateKindFolder(kind)) + t->GetName();
      CImageData* thumb = nullptr;
      ASSERT_EQ(t->GetThumbnail(&thumb), S_OK);
      ASSERT_NE(thumb, nullptr) << where;
      thumb->Release();
      int32_t colours[5];
      t->GetColors(colours);
      EXPECT_EQ(colours[4], kind == kTemplateContactLens ? 0 : 1) << where;
      const bool layered = kind == kTemplateEyeShadow || kind == kTemplateBlush;
      CImageData* layer = nullptr;
      EXPECT_EQ(t->GetLayerImage(&layer, 0), S_OK);
      EXPECT_EQ(layer != nullptr, layered) << where;
      if (layer) layer->Release();
      KVX_ParamTable table{};
      EXPECT_EQ(
          engine->LoadTemplateParam(
              &table, TemplateModelPath(LUMETRIX_PROGRAM_BIN, kind, t->GetName().c_str()), yuv->Image()),
          1)
          << where;
    }
  }
}

}  // namespace
