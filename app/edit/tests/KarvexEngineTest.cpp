/*
 * Drives the face engine wrapper with a sample portrait and with small hand-made buffers, covering
 * detection, skin masks, a softening run and the makeup templates. The engine data is loaded once
 * for the suite, while each test creates its own engine object and opens its handle with Create. A
 * picture is decoded to YUV, detection fills a face set from it, and that set has to be attached
 * to the photo record before calls that take only the record can find the faces. The mask image
 * test works on plain bytes and needs no engine.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "app/edit/DeSpotProcessor.h"
#include "app/edit/EditOperation.h"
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
  // Failures here are EXPECTs because a fatal ASSERT cannot be used in a function that returns a
  // value. A picture that fails to load therefore comes back as a YUV object that was never
  // filled, not as null.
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
  // Exists only while a test's fixture object does. SetUpTestSuite runs before the first such
  // object, so it gets the folder as an argument instead.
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
  // The key is derived from the face rectangle, so the one stored by detection must equal the one
  // the photo computes again from the same rectangle.
  EXPECT_EQ(faces->FaceAt(0)->GetFaceKey(), photo->GetFaceKey(p->rect));
  EXPECT_EQ(p->keyPoints[8].x, p->outline[39].x);
  // RefreshFaceInfo receives only the photo, so the detected set is attached first.
  photo->SetFaceInfoSet(faces.Get());
  EXPECT_EQ(engine->RefreshFaceInfo(photo.Get()), 1);
}

TEST_F(Engine, BlankPictureAndMissingHandle) {
  // Create is not called on this object, so it has no handle: the mask getters answer -1, while
  // detection answers 0, the same value as for a picture without a face.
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
  // YUYV takes two bytes per pixel, so a row of 64 pixels is 128 bytes and 64 rows make 8192. The
  // value 128 in every byte is a flat mid grey with neutral chroma.
  std::vector<uint8_t> gray(64 * 2 * 64, 128);
  blank.format = KVX_FMT_YUYV, blank.width = 64, blank.height = 64, blank.pitch[0] = 128;
  blank.plane[0] = gray.data();
  ASSERT_EQ(yuv->SetOffScreenYUV(&blank), S_OK);
  // Two threads on one wrapper take turns on its handle.
  auto detect = [&] { EXPECT_EQ(engine->DetectFaceFeaturePoints(photo.Get(), yuv.Get(), faces.Get()), 0); };
  std::thread other(detect);
  detect();
  // Both threads are given the same face set, so it is read only after the join.
  other.join();
  EXPECT_EQ(faces->GetFaceCount(), 0);
}

TEST(SkinMaskImage, ValuesRaisedByOneRowsPaddedAndEmptyRefused) {
  // 5x2 mask inside a pitch of 8, its rectangle not at the origin.
  uint8_t rows[16] = {0, 1, 254, 255, 30, 9, 9, 9, 200, 100, 0, 255, 7, 9, 9, 9};
  // The rectangle is left 10, top 20, right 15, bottom 22, giving 15 - 10 = 5 columns and 22 - 20
  // = 2 rows. The first byte of the buffer is already the rectangle's top left pixel; 10 and 20
  // are not offsets into it.
  const KVX_Mask mask{rows, 8, 10, 20, 15, 22};
  CAppAutoPtr<CImageData> image;
  image.Attach(MakeSkinMaskImage(mask));
  ASSERT_TRUE(image);
  SIZE size{};
  image->GetSize(&size);
  EXPECT_EQ(size.cx, 5);
  EXPECT_EQ(size.cy, 2);
  // A 40 byte header, then two rows of 5 bytes, each padded to the next multiple of four, 8: 56
  // bytes in all.
  ASSERT_EQ(image->GetDataSize(), 40u + 8u * 2u);
  const auto* px = static_cast<const uint8_t*>(image->GetData()) + 40;
  // Each pixel goes up by one and stops at 255, so 0 becomes 1 and both 254 and 255 become 255.
  // The 9s beyond the fifth column are source padding and come out as 0.
  const uint8_t want[16] = {1, 2, 255, 255, 31, 0, 0, 0, 201, 101, 1, 255, 8, 0, 0, 0};
  EXPECT_EQ(std::memcmp(px, want, sizeof(want)), 0);
  // Left and right are both 3, so the width is zero although the height is 6.
  const KVX_Mask empty{rows, 8, 3, 3, 3, 9};
  EXPECT_EQ(MakeSkinMaskImage(empty), nullptr);
  // A row of 5 pixels cannot fit in a pitch of 2.
  const KVX_Mask narrowPitch{rows, 2, 0, 0, 5, 1};
  EXPECT_EQ(MakeSkinMaskImage(narrowPitch), nullptr);
}

// The automatic skin mask of the sample portrait, and the skin mask a run hands to the engine: a
// painted mask that marks no skin keeps the skin softening off the photo.
TEST_F(Engine, AutomaticSkinMaskAndThePaintedMaskInARun) {
  CAppAutoPtr<CKarvexEngine> engine(new CKarvexEngine());
  ASSERT_EQ(engine->Create(0), 1);
  const std::wstring path = LUMETRIX_SAMPLES L"/grace_hopper.jpg";
  auto yuv = Photo(path.c_str());
  // Builds a new photo record with its own face set on each call, so a mask made or set in one
  // case cannot reach the next. The YUV picture is shared by all of them.
  auto detected = [&] {
    CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(path, 1000, 0, kSetKindUser, nullptr));
    CAppAutoPtr<CFaceInfoSet> faces(new CFaceInfoSet(path, 0));
    EXPECT_EQ(engine->DetectFaceFeaturePoints(photo.Get(), yuv.Get(), faces.Get()), 1);
    photo->SetFaceInfoSet(faces.Get());
    return photo;
  };
  CAppAutoPtr<CMediaInfo> none(new CMediaInfo(path, kSetKindUser, nullptr));
  EXPECT_EQ(engine->AutoCreateSkinMask(none.Get(), yuv.Get()), E_FAIL);  // no face set
  auto photo = detected();
  ASSERT_EQ(engine->AutoCreateSkinMask(photo.Get(), yuv.Get()), S_OK);
  ASSERT_EQ(photo->GetAutoSkinMaskStatus(), kImageStatusReady);
  ASSERT_EQ(photo->GetSkinMaskStatus(), kImageStatusReady);
  CImageData *automatic = nullptr, *mask = nullptr;
  ASSERT_TRUE(photo->GetAutoSkinMask(&automatic));
  ASSERT_TRUE(photo->GetSkinMask(&mask));
  CAppAutoPtr<CImageData> a, m;
  a.Attach(automatic);
  m.Attach(mask);
  EXPECT_NE(a.Get(), m.Get());  // the skin mask is a copy, painted apart from the automatic one
  ASSERT_EQ(a->GetDataSize(), m->GetDataSize());
  EXPECT_EQ(std::memcmp(a->GetData(), m->GetData(), a->GetDataSize()), 0);
  SIZE size{};
  a->GetSize(&size);
  const auto* px = static_cast<const uint8_t*>(a->GetData()) + 40;
  // Rows of the 8-bit mask are padded, so they are stepped by this pitch and not by the width.
  const uint64_t pitch = CImageData::RowBytes(8, static_cast<uint32_t>(size.cx));
  int32_t zero = 0, skin = 0;
  for (int32_t y = 0; y < size.cy; ++y)
    for (int32_t x = 0; x < size.cx; ++x) {
      zero += px[pitch * static_cast<uint64_t>(y) + static_cast<uint64_t>(x)] == 0;
      skin += px[pitch * static_cast<uint64_t>(y) + static_cast<uint64_t>(x)] > 30;
    }
  // Mask values are stored raised by one, so even a pixel without skin holds 1.
  EXPECT_EQ(zero, 0);
  // More than 2% of the mask must be skin; a mask of 100 by 100 would need over 200 such pixels.
  EXPECT_GT(skin, size.cx * size.cy / 50);

  tagStyleParam soften = tagStyleParam::MakeDefault();
  soften.enableSkin = 1;
  soften.skinCleanEnable = 1;
  soften.skinCleanIntensity = 100;
  CAppAutoPtr<CEditOperation> op(new CEditOperation());
  op->SetStyleParam(&soften);
  // Counts the bytes that differ between the input and the result of a run, or gives -1 when the
  // run returns S_OK but hands out no picture. Each picture is stepped by its own pitch, and
  // padding past width * 2 is not compared.
  auto changedBytes = [&](CMediaInfo* p) {
    CYUVImageData* raw = nullptr;
    EXPECT_EQ(engine->ProcessEditOPForYUV(p, yuv.Get(), op.Get(), &raw, LUMETRIX_PROGRAM_BIN), S_OK);
    CAppAutoPtr<CYUVImageData> out;
    out.Attach(raw);
    if (!out) return -1;
    const KVX_Image* before = yuv->Image();
    const KVX_Image* after = out->Image();
    int32_t changed = 0;
    for (int32_t y = 0; y < before->height; ++y)
      for (int32_t x = 0; x < before->width * 2; ++x)
        changed += before->plane[0][y * before->pitch[0] + x] != after->plane[0][y * after->pitch[0] + x];
    return changed;
  };
  // The automatic mask: the run makes the photo's skin mask and softens the skin.
  auto fresh = detected();
  EXPECT_GT(changedBytes(fresh.Get()), 1000);
  EXPECT_EQ(fresh->GetSkinMaskStatus(), kImageStatusReady);
  // A painted mask with no skin in it (1 everywhere): nothing is softened.
  auto painted = detected();
  painted->SetSkinMaskAuto(0);
  CAppAutoPtr<CImageData> bare;
  // Copying the real mask keeps its header and size; only the bytes after the 40 byte header are
  // overwritten.
  bare.Attach(CopyImageData(m.Get()));
  std::memset(static_cast<uint8_t*>(bare->GetData()) + 40, 1, bare->GetDataSize() - 40);
  painted->SetSkinMask(bare.Get());
  painted->SetSkinMaskStatus(kImageStatusReady);
  const int32_t unpainted = changedBytes(painted.Get());
  // Rules out -1, which would otherwise pass the comparison below without any picture having been
  // made.
  EXPECT_GE(unpainted, 0);
  // If the automatic mask changes 50000 bytes, the bare one must change fewer than 5000. The
  // second run on this photo starts with its skin mask already made.
  EXPECT_LT(unpainted, changedBytes(fresh.Get()) / 10);
  // A painted mask that is not there gives no result.
  auto missing = detected();
  missing->SetSkinMaskAuto(0);
  EXPECT_EQ(changedBytes(missing.Get()), -1);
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
  // LoadTemplateParam below is given the picture but no face, so detection runs first on the same
  // engine.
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
      // Slot 4 holds the number of colours and the slots before it the colours themselves. Contact
      // lenses ship with none, the other kinds with one.
      EXPECT_EQ(colours[4], kind == kTemplateContactLens ? 0 : 1) << where;
      const bool layered = kind == kTemplateEyeShadow || kind == kTemplateBlush;
      CImageData* layer = nullptr;
      // A template without layers still answers S_OK, so only the pointer tells whether there is
      // an image.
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
