// The application's road (its decode, its working image, CKarvexEngine's detection and outline fit at
// the detector's face scale) and the retouch program's road (its Photo and Session) on the same
// files, upright and rolled: the same faces and the same outlines, point by point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/edit/DeSpotProcessor.h"
#include "app/edit/KarvexEngine.h"
#include "app/edit/YUVImageData.h"
#include "codec/facade/ImageIOTools.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "tools/retouch/RetouchPhoto.h"
#include "tools/retouch/Session.h"

namespace {

using namespace MyApp;

// The photo with its pixels made anew by change(source rows, destination rows, pitch, size), written
// as PNG.
template <typename Change>
bool WriteChanged(const std::string& from, const std::string& to, Change change) {
  CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
  CImageData* raw = nullptr;
  if (!io->LoadImage(plat::Utf8ToWide(from).c_str(), &raw, 0, CodecPixelBgr24)) return false;
  CAppAutoPtr<CImageData> image;
  image.Attach(raw);
  SIZE size{};
  image->GetSize(&size);
  CAppAutoPtr<CImageData> turned;
  turned.Attach(CopyImageData(image.Get()));
  if (!turned) return false;
  const int32_t pitch = static_cast<int32_t>(CImageData::RowBytes(24, static_cast<uint32_t>(size.cx)));
  change(static_cast<const uint8_t*>(image->GetData()) + 40, static_cast<uint8_t*>(turned->GetData()) + 40,
         pitch, size);
  return io->SaveImage(turned.Get(), size, plat::Utf8ToWide(to).c_str(), 100, CodecPixelBgr24, nullptr,
                       nullptr);
}

// The photo turned by `degrees` about its centre on a canvas of its own size (bilinear, black where
// the turned photo does not reach), written as PNG.
bool WriteRolled(const std::string& from, double degrees, const std::string& to) {
  return WriteChanged(from, to, [degrees](const uint8_t* src, uint8_t* dst, int32_t pitch, SIZE size) {
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double cx = (size.cx - 1) / 2.0, cy = (size.cy - 1) / 2.0;
    for (int32_t y = 0; y < size.cy; ++y)
      for (int32_t x = 0; x < size.cx; ++x) {
        const double sx = c * (x - cx) + s * (y - cy) + cx, sy = -s * (x - cx) + c * (y - cy) + cy;
        const int32_t x0 = static_cast<int32_t>(std::floor(sx)), y0 = static_cast<int32_t>(std::floor(sy));
        uint8_t* out = dst + static_cast<ptrdiff_t>(y) * pitch + 3 * x;
        if (x0 < 0 || y0 < 0 || x0 + 1 >= size.cx || y0 + 1 >= size.cy) {
          out[0] = out[1] = out[2] = 0;
          continue;
        }
        const double fx = sx - x0, fy = sy - y0;
        for (int k = 0; k < 3; ++k) {
          auto at = [&](int32_t px, int32_t py) {
            return src[static_cast<ptrdiff_t>(py) * pitch + 3 * px + k];
          };
          const double v = (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
                           fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
          out[k] = static_cast<uint8_t>(std::lround(v));
        }
      }
  });
}

// The photo painted over in blue: each pixel keeps its luma and takes a chroma no skin has.
bool WriteBlue(const std::string& from, const std::string& to) {
  return WriteChanged(from, to, [](const uint8_t* src, uint8_t* dst, int32_t pitch, SIZE size) {
    for (int32_t y = 0; y < size.cy; ++y)
      for (int32_t x = 0; x < size.cx; ++x) {
        const uint8_t* in = src + static_cast<ptrdiff_t>(y) * pitch + 3 * x;  // blue, green, red
        uint8_t* out = dst + static_cast<ptrdiff_t>(y) * pitch + 3 * x;
        const int luma = (29 * in[0] + 150 * in[1] + 77 * in[2]) >> 8;
        out[0] = static_cast<uint8_t>(std::min(255, luma + 44));
        out[1] = static_cast<uint8_t>(luma);
        out[2] = static_cast<uint8_t>(std::max(0, luma - 17));
      }
  });
}

struct Face {
  KVX_Rect rect;
  std::vector<KVX_Point> outline;
};

// The application's road: the full-size decode the export and the detector make, the working image,
// the detector's face scale.
std::vector<Face> AppFaces(const std::string& path) {
  std::vector<Face> faces;
  const std::wstring wide = plat::Utf8ToWide(path);
  CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
  CImageData* raw = nullptr;
  if (!io->LoadImage(wide.c_str(), &raw, 0, CodecPixelBgr24)) return faces;
  CAppAutoPtr<CImageData> image;
  image.Attach(raw);
  CAppAutoPtr<CYUVImageData> yuv(new CYUVImageData());
  if (yuv->FromImageData(image.Get()) != S_OK) return faces;
  CAppAutoPtr<CKarvexEngine> engine(new CKarvexEngine());
  if (engine->Create(0) != 1) return faces;
  CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(wide, 1000, 0, kSetKindUser, nullptr));
  CAppAutoPtr<CFaceInfoSet> set(new CFaceInfoSet(wide, 0));
  if (engine->DetectFaceFeaturePoints(photo.Get(), yuv.Get(), set.Get(), kDefaultFaceScale) != 1)
    return faces;
  for (int32_t i = 0; i < set->GetFaceCount(); ++i) {
    const CFaceFeaturePointsParam* p = set->FaceAt(i)->GetFeaturePoints();
    Face f{KVX_Rect{p->rect.left, p->rect.top, p->rect.right, p->rect.bottom}, {}};
    for (int32_t k = 0; k < kOutlinePointCount; ++k)
      f.outline.push_back(KVX_Point{p->outline[k].x, p->outline[k].y});
    faces.push_back(f);
  }
  return faces;
}

// The retouch program's road (with its check of false faces unless `checked` is false).
std::vector<Face> RetouchFaces(const std::string& path, bool checked = true) {
  std::vector<Face> faces;
  std::string error;
  retouch::ModelFiles files;
  if (!retouch::ReadModelFiles(std::string(LUMETRIX_PROGRAM_BIN) + "/KarvexData", &files, &error))
    return faces;
  retouch::Photo photo;
  retouch::Session session;
  if (!photo.Load(path, &error) || !photo.ToEngine(&error) || !session.Open(files, &error)) return faces;
  if (checked && !session.FindFaces(photo.Engine(), &error)) return faces;
  if (!checked) {
    if (!session.Detect(photo.Engine(), &error)) return faces;
    session.FitOutlines();
  }
  for (int32_t i = 0; i < session.FaceCount(); ++i) {
    const KVX_OutlinePoints& o = session.Outline(i);
    if (o.count != KVX_OUTLINE_POINTS) continue;  // as the application, which keeps no face without one
    faces.push_back(Face{session.Faces().rect[i], std::vector<KVX_Point>(o.point, o.point + o.count)});
  }
  return faces;
}

class Roads : public testing::Test {
 protected:
  static void SetUpTestSuite() { CKarvexEngine::LoadEngineData(LUMETRIX_PROGRAM_BIN); }
  static void TearDownTestSuite() { CKarvexEngine::FreeEngineData(); }
  plat::test::ScopedEnv program_{plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN};
  plat::test::TempDir dir_;
};

TEST_F(Roads, BothRoadsHandTheEngineTheSamePixels) {
  const std::string path = std::string(LUMETRIX_SAMPLES) + "/grace_hopper.jpg";
  CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
  CImageData* raw = nullptr;
  ASSERT_TRUE(io->LoadImage(plat::Utf8ToWide(path).c_str(), &raw, 0, CodecPixelBgr24));
  CAppAutoPtr<CImageData> image;
  image.Attach(raw);
  CAppAutoPtr<CYUVImageData> yuv(new CYUVImageData());
  ASSERT_EQ(yuv->FromImageData(image.Get()), S_OK);
  retouch::Photo photo;
  std::string error;
  ASSERT_TRUE(photo.Load(path, &error) && photo.ToEngine(&error)) << error;
  const KVX_Image& a = *yuv->Image();
  const KVX_Image& b = *photo.Engine();
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height & ~1, b.height & ~1);
  int64_t differing = 0, first = -1;
  for (int32_t y = 0; y < (a.height & ~1); ++y)
    for (int32_t x = 0; x < 2 * a.width; ++x)
      if (a.plane[0][y * a.pitch[0] + x] != b.plane[0][y * b.pitch[0] + x]) {
        if (first < 0) first = int64_t{y} * 2 * a.width + x;
        ++differing;
      }
  EXPECT_EQ(differing, 0) << "first at byte " << first;
}

TEST_F(Roads, BothRoadsFindTheSameFacesAndOutlinesUprightAndRolled) {
  ASSERT_EQ(kDefaultFaceScale, retouch::kFaceScale);
  const std::string photos[] = {std::string(LUMETRIX_SAMPLES) + "/grace_hopper.jpg",
                                std::string(LUMETRIX_TESTDATA) + "/engine/detect/astronaut.jpg"};
  int32_t compared = 0;
  for (const std::string& photo : photos) {
    for (const double roll : {0.0, 15.0, 30.0, -30.0}) {
      std::string path = photo;
      if (roll != 0) {
        path = dir_.path() + "/rolled" + std::to_string(compared) + ".png";
        ASSERT_TRUE(WriteRolled(photo, roll, path)) << photo;
      }
      SCOPED_TRACE(photo + " rolled " + std::to_string(roll));
      const std::vector<Face> app = AppFaces(path), tool = RetouchFaces(path);
      ASSERT_EQ(app.size(), tool.size());
      for (size_t f = 0; f < app.size(); ++f) {
        EXPECT_EQ(std::memcmp(&app[f].rect, &tool[f].rect, sizeof(KVX_Rect)), 0) << "face " << f;
        ASSERT_EQ(app[f].outline.size(), tool[f].outline.size());
        for (size_t k = 0; k < app[f].outline.size(); ++k) {
          EXPECT_EQ(app[f].outline[k].x, tool[f].outline[k].x) << "face " << f << " point " << k;
          EXPECT_EQ(app[f].outline[k].y, tool[f].outline[k].y) << "face " << f << " point " << k;
        }
      }
      compared += static_cast<int32_t>(app.size());
    }
  }
  // The upright photos' faces at least (the rolled ones as far as the detector finds them).
  EXPECT_GE(compared, 2);
}

// A face painted over in blue gets an outline on both roads and is left out on both: no skin.
TEST_F(Roads, BothRoadsLeaveOutAFaceWithoutSkin) {
  const std::string path = dir_.path() + "/blue.png";
  ASSERT_TRUE(WriteBlue(std::string(LUMETRIX_SAMPLES) + "/grace_hopper.jpg", path));
  EXPECT_EQ(RetouchFaces(path, false).size(), 1u);
  EXPECT_EQ(RetouchFaces(path).size(), 0u);
  EXPECT_EQ(AppFaces(path).size(), 0u);
}

}  // namespace
