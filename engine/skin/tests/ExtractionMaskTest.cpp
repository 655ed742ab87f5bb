// The skin mask built by the graph-cut skin extraction (skin flag 0x100000) and the life of the skin
// context's own extraction context (skin flag 0x10000), on the drawn face of the extraction's tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/skin/SkinContext.h"
#include "engine/skin/SkinMaskDetect.h"
#include "engine/skin/extract/Extract.h"
#include "engine/skin/extract/tests/SyntheticFace.h"
#include "engine/skin/tests/SkinTestUtil.h"
#include "testdata/MissingTool.h"

namespace {

constexpr uint32_t kExtract = KFS_FLAG_EXTRACTION_MASKS;
constexpr uint32_t kKeep = KFS_FLAG_KEEP_EXTRACTION;

// The drawn face in one of the skin library's input forms: the engine's format codes for the layouts
// the engine hands in, a working layout code for the three-plane 4:2:0 image.
struct FaceImage {
  const SyntheticFace& face;
  KFS_Image im{};
  Dermisk_Image converted{};
  OwnedImage i420;
  FaceImage(const SyntheticFace& f, uint32_t format)
      : face(f), i420(format == KFS_LAYOUT_I420 ? KFS_LAYOUT_I420 : KFS_LAYOUT_Y8, f.width, f.height) {
    im.width = f.width, im.height = f.height, im.format = format;
    if (format == KFS_FMT_YUYV) {
      converted = f.As(DERMISK_FMT_YUYV);
      im.one.pitch = converted.pitch[0], im.one.data = converted.plane[0];
    } else if (format == KFS_FMT_NV12 || format == KFS_FMT_NV21) {
      converted = f.As(format == KFS_FMT_NV12 ? DERMISK_FMT_NV12 : DERMISK_FMT_NV21);
      for (int32_t k = 0; k < 2; ++k)
        im.pl.pitch[k] = converted.pitch[k], im.pl.plane[k] = converted.plane[k];
    } else if (format == KFS_FMT_BGR24) {
      im.one.pitch = f.bgr.pitch[0], im.one.data = f.bgr.plane[0];
    } else {
      uint32_t pitches[3];
      for (int32_t k = 0; k < 3; ++k) pitches[k] = static_cast<uint32_t>(i420.im.pl.pitch[k]);
      KFS_Bgr24ToI420(f.bgr.plane[0], static_cast<uint32_t>(f.bgr.pitch[0]), i420.im.pl.plane, pitches,
                      f.width, f.height);
      im = i420.im;
    }
  }
  ~FaceImage() { Dermisk_FreeImage(nullptr, &converted); }
  FaceImage(const FaceImage&) = delete;
  FaceImage& operator=(const FaceImage&) = delete;
};

// One skin context given the drawn face as its one face.
struct Scene {
  TestManager mm{1 << 23};
  KFS_SkinContext* c = nullptr;
  KFS_Rect rect;
  KVX_OutlineRef ref{};
  Scene(const SyntheticFace& f, uint32_t flags) : rect{f.rect[0], f.rect[1], f.rect[2], f.rect[3]} {
    EXPECT_EQ(KFS_Init(mm.mgr, flags, &c), 0);
  }
  ~Scene() {
    KFS_Release(c);
    EXPECT_EQ(mm.InUse(), 0u);
  }
  int32_t Detect(const KFS_Image& image, KFS_MaskView* out, bool outline = false) {
    ref = KVX_OutlineRef{outline ? const_cast<KVX_Point*>(Points16()) : nullptr, outline ? 16 : 0};
    KFS_FaceInput faces{&rect, nullptr, outline ? &ref : nullptr, 1, 0};
    EXPECT_EQ(KFS_SetInputImage(c, &image, &faces), 0);
    return KFS_SkinMaskDetect(c, nullptr, nullptr, out);
  }
  const SyntheticFace* face = nullptr;
  const KVX_Point* Points16() const { return reinterpret_cast<const KVX_Point*>(face->points16.data()); }
};

// Mean mask value over the drawn skin and over the background well away from the face.
struct Coverage {
  double skin, background, neck;
};
Coverage Measure(const SyntheticFace& f, const KFS_MaskView& m) {
  double skin = 0, back = 0, neck = 0;
  int64_t ns = 0, nb = 0, nn = 0;
  for (int32_t y = 0; y < m.height; ++y)
    for (int32_t x = 0; x < m.width; ++x) {
      const int32_t tx = x * f.width / m.width, ty = y * f.height / m.height;
      const double fx = (tx - f.cx) / f.ax, fy = (ty - f.cy) / f.ay;
      const uint8_t v = m.pixels[static_cast<int64_t>(y) * m.pitch + x];
      const bool truth = f.truth[static_cast<size_t>(ty) * f.width + tx] != 0;
      if (truth && fx * fx + fy * fy < 0.5) {
        skin += v, ++ns;
      } else if (truth && fy > 1.15 && fy < 1.6) {
        neck += v, ++nn;
      } else if (fx * fx + fy * fy > 2.5) {
        back += v, ++nb;
      }
    }
  return Coverage{skin / static_cast<double>(ns), back / static_cast<double>(nb),
                  nn ? neck / static_cast<double>(nn) : 0.0};
}

TEST(ExtractionMask, FaceMaskComesFromTheExtractionInEveryLayout) {
  // Full resolution (packed 4:2:2 and both two-plane 4:2:0 orders) and the reduced B G R road (three
  // planes, and B G R itself), where the face's rectangle and points are taken down by the scale.
  SyntheticFace f(320, 240, 150, 118, 48, 60);
  const uint32_t formats[] = {KFS_FMT_YUYV, KFS_FMT_NV12, KFS_FMT_NV21, KFS_LAYOUT_I420, KFS_FMT_BGR24};
  for (uint32_t format : formats) {
    for (bool outline : {false, true}) {
      SCOPED_TRACE(testing::Message() << std::hex << format << " outline " << outline);
      FaceImage img(f, format);
      Scene builtIn(f, 0), extracted(f, kExtract);
      builtIn.face = extracted.face = &f;
      KFS_MaskView a{}, b{};
      ASSERT_EQ(builtIn.Detect(img.im, &a, outline), 0);
      ASSERT_EQ(extracted.Detect(img.im, &b, outline), 0);
      ASSERT_EQ(b.width, 160);
      ASSERT_EQ(b.height, 120);
      EXPECT_EQ(extracted.c->scale, 2);
      const KFS_Rect whole{0, 0, 160, 120};
      EXPECT_EQ(std::memcmp(&extracted.c->mask.rect, &whole, sizeof(whole)), 0);
      const Coverage cov = Measure(f, b);
      EXPECT_GT(cov.skin, 200.0);
      EXPECT_LT(cov.background, 8.0);
      EXPECT_GT(MaskAgreement(f, b.pixels, b.pitch, b.width, b.height), 0.72);
      // The extraction's mask, not the built-in detector's: it follows the skin down the neck, past the
      // ellipse the built-in detector grows in.
      const Coverage own = Measure(f, a);
      EXPECT_GT(cov.neck, own.neck + 60.0);
      EXPECT_GT(cov.neck, 90.0);
    }
  }
}

TEST(ExtractionMask, KeptContextTracksFromImageToImageAndFreesEverything) {
  // On the C heap, so that the leak checker of the sanitizer build sees whatever is left behind; the
  // block manager's count checks the same under a manager.
  for (bool heap : {true, false}) {
    SCOPED_TRACE(heap);
    TestManager mm(1 << 23);
    MemMgr* mgr = heap ? nullptr : mm.mgr;
    KFS_SkinContext* c = nullptr;
    ASSERT_EQ(KFS_Init(mgr, kKeep | kExtract | KFS_FLAG_WHOLE_IMAGE, &c), 0);
    ASSERT_NE(c->extraction, nullptr);
    for (int32_t frame = 0; frame < 3; ++frame) {
      SyntheticFace f(320, 240, 146.0f + 3.0f * frame, 118, 48, 60);
      FaceImage img(f, frame == 1 ? KFS_FMT_NV21 : KFS_FMT_YUYV);
      KFS_Rect rect{f.rect[0], f.rect[1], f.rect[2], f.rect[3]};
      KFS_FaceInput faces{&rect, nullptr, nullptr, 1, 0};
      ASSERT_EQ(KFS_SetInputImage(c, &img.im, &faces), 0);
      KFS_MaskView out{};
      ASSERT_EQ(KFS_SkinMaskDetect(c, nullptr, nullptr, &out), 0) << frame;
      EXPECT_GT(Measure(f, out).skin, 200.0) << frame;
      EXPECT_LT(Measure(f, out).background, 8.0) << frame;
    }
    EXPECT_EQ(c->extraction->trackedCalls, 3);
    KFS_Release(c);
    EXPECT_EQ(mm.InUse(), 0u);
  }
}

TEST(ExtractionMask, ExtractionContextThatCannotBeMadeLeavesAWorkingSkinContext) {
  // The smallest manager that holds the skin context but not the extraction's: the context is handed
  // out with the extraction's result, and its release frees what exists.
  bool met = false;
  for (int32_t bytes = 256; bytes < (1 << 16) && !met; bytes += 64) {
    TestManager mm(bytes);
    KFS_SkinContext* c = nullptr;
    const int32_t rc = KFS_Init(mm.mgr, kKeep | kExtract, &c);
    if (rc == KFS_ERR_MEMORY) {
      EXPECT_EQ(c, nullptr);
      continue;
    }
    met = true;
    EXPECT_EQ(rc, DERMISK_ERR_MEMORY);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->extraction, nullptr);
    EXPECT_EQ(c->teethLevel, KFS_DEFAULT_TEETH_LEVEL);
    KFS_Release(c);
    EXPECT_EQ(mm.InUse(), 0u);
  }
  EXPECT_TRUE(met);

  // Such a context (no extraction context of its own) extracts in one shot.
  SyntheticFace f(320, 240, 150, 118, 48, 60);
  FaceImage img(f, KFS_FMT_YUYV);
  Scene sc(f, kExtract);
  sc.face = &f;
  KFS_MaskView out{};
  ASSERT_EQ(sc.Detect(img.im, &out), 0);
  EXPECT_GT(Measure(f, out).skin, 200.0);
}

TEST(ExtractionMask, ManagersOfAnySizeEndWhole) {
  // However early the memory runs out (skin context, extraction context, reduced images, face list,
  // the extraction's own buffers), the detection answers a memory result and the release returns
  // every block.
  SyntheticFace f(160, 120, 76, 58, 24, 30);
  for (uint32_t format : {KFS_FMT_YUYV, KFS_FMT_BGR24}) {
    FaceImage img(f, format);
    for (uint32_t flags : {kExtract, kExtract | kKeep}) {
      bool whole = false;
      for (int32_t bytes = 1024; bytes < (1 << 22) && !whole; bytes = bytes * 5 / 4) {
        SCOPED_TRACE(testing::Message() << format << " " << flags << " " << bytes);
        TestManager mm(bytes);
        KFS_SkinContext* c = nullptr;
        KFS_Init(mm.mgr, flags, &c);
        if (c) {
          KFS_Rect rect{f.rect[0], f.rect[1], f.rect[2], f.rect[3]};
          KVX_OutlineRef ref{reinterpret_cast<KVX_Point*>(f.points16.data()), 16};
          KFS_FaceInput faces{&rect, nullptr, &ref, 1, 0};
          if (KFS_SetInputImage(c, &img.im, &faces) == 0) {
            const int32_t rc = KFS_SkinMaskDetect(c, nullptr, nullptr, nullptr);
            EXPECT_TRUE(rc == 0 || rc == KFS_ERR_MEMORY || rc == DERMISK_ERR_MEMORY) << rc;
            whole = rc == 0;
          }
        }
        KFS_Release(c);
        EXPECT_EQ(mm.InUse(), 0u);
      }
      EXPECT_TRUE(whole) << format << " " << flags;
    }
  }
}

TEST(ExtractionMask, ExtractionFailureEndsTheDetection) {
  // A face of no width: the extraction's result is the detection's, and no half-made mask is kept.
  SyntheticFace f(320, 240, 150, 118, 48, 60);
  FaceImage img(f, KFS_FMT_YUYV);
  Scene sc(f, kExtract);
  sc.rect = KFS_Rect{100, 60, 100, 180};
  KFS_MaskView out{};
  EXPECT_EQ(sc.Detect(img.im, &out), DERMISK_ERR_FACE_SIZE);
  EXPECT_EQ(out.pixels, nullptr);
}

TEST(ExtractionMask, KeepFlagKeepsSmallRegionsOfTheWholeImage) {
  // A small skin-coloured spot far from the face survives the whole-image mask only with the keep flag.
  SyntheticFace f(320, 240, 100, 118, 48, 60);
  uint8_t* bgr = f.bgr.plane[0];
  for (int32_t y = 200; y < 204; ++y)
    for (int32_t x = 280; x < 284; ++x) {
      uint8_t* p = bgr + static_cast<int64_t>(y) * f.bgr.pitch[0] + 3 * x;
      p[0] = 105, p[1] = 135, p[2] = 195;
    }
  FaceImage img(f, KFS_FMT_YUYV);
  for (uint32_t keep : {0u, kKeep}) {
    Scene sc(f, KFS_FLAG_WHOLE_IMAGE | keep);
    sc.face = &f;
    KFS_MaskView out{};
    ASSERT_EQ(sc.Detect(img.im, &out), 0);
    const uint8_t spot = out.pixels[101 * out.pitch + 141];
    if (keep)
      EXPECT_GT(spot, 0);
    else
      EXPECT_EQ(spot, 0);
  }
}

// A photo decoded by libjpeg-turbo's djpeg, as B G R rows without padding; empty when it cannot be.
struct BgrPhoto {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> px;
};
BgrPhoto ReadJpegBgr(const std::string& path) {
  BgrPhoto out;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    fclose(f);
  } else {
    return out;
  }
  FILE* p = popen(("djpeg -pnm '" + path + "' 2>/dev/null").c_str(), "r");
  if (!p) return out;
  int w = 0, h = 0, maxv = 0;
  if (fscanf(p, "P6 %d %d %d", &w, &h, &maxv) == 3 && fgetc(p) != EOF && w > 0 && h > 0 && maxv == 255) {
    out.w = w, out.h = h;
    out.px.resize(static_cast<size_t>(w) * h * 3);
    if (fread(out.px.data(), 1, out.px.size(), p) != out.px.size()) out.px.clear();
  }
  if (pclose(p) != 0) out.px.clear();
  for (size_t i = 0; i + 2 < out.px.size(); i += 3) std::swap(out.px[i], out.px[i + 2]);
  return out;
}

// The 95 "x y" lines of an outline file (lines starting with # are comments).
std::vector<KVX_Point> ReadOutline(const std::string& path) {
  std::ifstream in(path);
  std::vector<KVX_Point> pts;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    KVX_Point q{};
    if (ss >> q.x >> q.y) pts.push_back(q);
  }
  return pts;
}

// Mean mask value over an image-pixel box.
double BoxMean(const KFS_MaskView& m, int32_t s, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  double sum = 0;
  int64_t n = 0;
  for (int32_t y = y0 / s; y < y1 / s; ++y)
    for (int32_t x = x0 / s; x < x1 / s; ++x) sum += m.pixels[static_cast<int64_t>(y) * m.pitch + x], ++n;
  return n ? sum / static_cast<double>(n) : 0.0;
}

TEST(ExtractionMask, RealPortraitSkinIsFoundAndItsBackdropIsNot) {
  const std::string data = LUMETRIX_TESTDATA;
  const BgrPhoto photo = ReadJpegBgr(data + "/../data/samples/grace_hopper.jpg");
  if (photo.px.empty()) SKIP_OR_FAIL_MISSING("djpeg or data/samples/grace_hopper.jpg");
  const std::vector<KVX_Point> pts = ReadOutline(data + "/engine/outline/grace_hopper.txt");
  ASSERT_EQ(pts.size(), 95u);
  KFS_Rect rect{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (int32_t i = 0; i <= 18; ++i) {
    rect.left = std::min(rect.left, pts[i].x), rect.right = std::max(rect.right, pts[i].x);
    rect.top = std::min(rect.top, pts[i].y), rect.bottom = std::max(rect.bottom, pts[i].y);
  }
  rect.top = std::min(rect.top, pts[19].y);  // up to the brows
  std::vector<uint8_t> yuyv(static_cast<size_t>(photo.w) * 2 * photo.h);
  KFS_Bgr24ToYuyv(photo.px.data(), static_cast<uint32_t>(3 * photo.w), yuyv.data(),
                  static_cast<uint32_t>(2 * photo.w), photo.w, photo.h);
  KFS_Image packed{};
  packed.width = photo.w, packed.height = photo.h, packed.format = KFS_FMT_YUYV;
  packed.one.pitch = 2 * photo.w, packed.one.data = yuyv.data();
  KFS_Image bgr = packed;
  bgr.format = KFS_FMT_BGR24, bgr.one.pitch = 3 * photo.w,
  bgr.one.data = const_cast<uint8_t*>(photo.px.data());
  for (const KFS_Image* image : {&packed, &bgr}) {
    SCOPED_TRACE(image->format);
    for (bool outline : {false, true}) {
      SCOPED_TRACE(outline);
      TestManager mm(1 << 24);
      KFS_SkinContext* c = nullptr;
      ASSERT_EQ(KFS_Init(mm.mgr, kExtract, &c), 0);
      KVX_OutlineRef ref{const_cast<KVX_Point*>(pts.data()), 95};
      KFS_FaceInput faces{&rect, nullptr, outline ? &ref : nullptr, 1, 0};
      ASSERT_EQ(KFS_SetInputImage(c, image, &faces), 0);
      KFS_MaskView m{};
      ASSERT_EQ(KFS_SkinMaskDetect(c, nullptr, nullptr, &m), 0);
      const int32_t s = c->scale;
      // Nose bridge and both cheeks (between the eyes and the mouth line) are skin.
      const int32_t eyeY = pts[45].y, mouthY = pts[75].y;
      const double nose = BoxMean(m, s, pts[45].x, eyeY + 10, pts[51].x, mouthY - 10);
      const double cheekA = BoxMean(m, s, pts[39].x, eyeY + 20, pts[45].x, mouthY);
      const double cheekB = BoxMean(m, s, pts[51].x, eyeY + 20, pts[57].x, mouthY);
      // The backdrop beside the head and the uniform below the chin are not.
      const double backdrop = BoxMean(m, s, 0, 0, 100, 300);
      const double uniform = BoxMean(m, s, 80, 480, 430, 600);
      EXPECT_GT(nose, 200.0);
      EXPECT_GT(cheekA, 200.0);
      EXPECT_GT(cheekB, 200.0);
      EXPECT_LT(backdrop, 5.0);
      EXPECT_LT(uniform, 5.0);
      // The built-in detector's mask of the same face holds far less sure skin: the mask is the
      // extraction's.
      KFS_SkinContext* b = nullptr;
      ASSERT_EQ(KFS_Init(mm.mgr, 0, &b), 0);
      ASSERT_EQ(KFS_SetInputImage(b, image, &faces), 0);
      KFS_MaskView mb{};
      ASSERT_EQ(KFS_SkinMaskDetect(b, nullptr, nullptr, &mb), 0);
      int32_t sure = 0, sureBuiltIn = 0;
      for (int32_t y = 0; y < m.height; ++y)
        for (int32_t x = 0; x < m.width; ++x)
          sure += m.pixels[y * m.pitch + x] > 127, sureBuiltIn += mb.pixels[y * mb.pitch + x] > 127;
      EXPECT_GT(sure, sureBuiltIn * 3 / 2);
      KFS_Release(b);
      KFS_Release(c);
      EXPECT_EQ(mm.InUse(), 0u);
    }
  }
}

}  // namespace
