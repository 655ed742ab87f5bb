// Misuse of the C interface through the shared library alone: null handles and records, images whose
// pitches, sizes or planes do not describe their pixels, faces and face indexes outside the installed
// ones. Every image's pixels are an exact-size block, so a read past them shows under the address
// sanitizer; every call must refuse with its code or do nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/KarvexFace.h"

namespace {

// Both sizes are even, so the halved chroma planes come out exact: 32x24 for each I420 chroma
// plane, and 64 bytes by 24 rows for NV12. The face rectangle {8, 8, 40, 40} used below lies fully
// inside.
constexpr int32_t kWidth = 64, kHeight = 48;

// An image of the given format over exact-size planes of its own.
struct OwnedImage {
  // The plane pointers in this record point into the vectors below. A plain copy of the record
  // shares those pixels, and a copy of the whole struct would still point at the first one's
  // planes.
  KVX_Image image{};
  std::vector<uint8_t> planes[3];

  // Three layouts are built. I420 takes 3072 + 768 + 768 bytes, NV12 takes 3072 + 1536, and the
  // default branch makes one packed plane of 128 bytes by 48 rows, 6144 in all.
  explicit OwnedImage(uint32_t format) {
    image.format = format;
    image.width = kWidth;
    image.height = kHeight;
    // The pitch equals the row length, so there is no padding that could hide an overrun. Each
    // plane holds a single value, 90, 130 or 170 by its index, which makes the picture flat.
    auto add = [&](int i, int32_t rowBytes, int32_t rows) {
      planes[i].assign(static_cast<size_t>(rowBytes) * rows, static_cast<uint8_t>(90 + 40 * i));
      image.plane[i] = planes[i].data();
      image.pitch[i] = rowBytes;
    };
    switch (format) {
      case KVX_FMT_I420:
        add(0, kWidth, kHeight);
        add(1, kWidth / 2, kHeight / 2);
        add(2, kWidth / 2, kHeight / 2);
        break;
      case KVX_FMT_NV12:
        add(0, kWidth, kHeight);
        add(1, kWidth, kHeight / 2);
        break;
      default:
        add(0, 2 * kWidth, kHeight);
        break;
    }
  }
};

// One way of getting an image record wrong, and the code every image-taking call must answer.
struct BadImage {
  const char* what;
  uint32_t format;
  // Runs on a finished, valid image and breaks it in place, so a refusal can be traced to that one
  // change. The unknown format has nothing to change here, because the format itself is the
  // mistake.
  std::function<void(KVX_Image&)> spoil;
  int expect;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<BadImage>& BadImages() {
  // The near misses sit one byte under the limit: pitch 127 for a 128-byte YUYV row, 31 for a
  // 32-byte chroma row. The huge pitch, INT_MAX / 4 = 536870911, times 48 rows gives about 25.8
  // billion bytes, which no 32-bit size can hold.
  static const std::vector<BadImage> cases = {
      {"negative pitch", KVX_FMT_YUYV, [](KVX_Image& i) { i.pitch[0] = -1024; }, KVX_ERR_BAD_ARGUMENT},
      {"zero pitch", KVX_FMT_YUYV, [](KVX_Image& i) { i.pitch[0] = 0; }, KVX_ERR_BAD_ARGUMENT},
      {"pitch one short of a row", KVX_FMT_YUYV, [](KVX_Image& i) { i.pitch[0] = 2 * kWidth - 1; },
       KVX_ERR_BAD_ARGUMENT},
      {"rows beyond 2 GB", KVX_FMT_YUYV, [](KVX_Image& i) { i.pitch[0] = INT_MAX / 4; },
       KVX_ERR_BAD_ARGUMENT},
      {"no pixels", KVX_FMT_YUYV, [](KVX_Image& i) { i.plane[0] = nullptr; }, KVX_ERR_BAD_ARGUMENT},
      {"zero width", KVX_FMT_YUYV, [](KVX_Image& i) { i.width = 0; }, KVX_ERR_BAD_ARGUMENT},
      {"negative height", KVX_FMT_YUYV, [](KVX_Image& i) { i.height = -48; }, KVX_ERR_BAD_ARGUMENT},
      {"planar without its V plane", KVX_FMT_I420, [](KVX_Image& i) { i.plane[2] = nullptr; },
       KVX_ERR_BAD_ARGUMENT},
      {"planar chroma pitch short", KVX_FMT_I420, [](KVX_Image& i) { i.pitch[1] = kWidth / 2 - 1; },
       KVX_ERR_BAD_ARGUMENT},
      {"planar luma pitch negative", KVX_FMT_I420, [](KVX_Image& i) { i.pitch[0] = -kWidth; },
       KVX_ERR_BAD_ARGUMENT},
      {"two-plane without its chroma", KVX_FMT_NV12, [](KVX_Image& i) { i.plane[1] = nullptr; },
       KVX_ERR_BAD_ARGUMENT},
      {"unknown format", 0x777, [](KVX_Image&) {}, KVX_ERR_PIXEL_FORMAT},
  };
  return cases;
}

// Owns one handle, created without a caller's memory manager or models, and releases it at the end
// of the scope, also when an ASSERT leaves the test early. It must not be copied, or the handle
// would be released twice.
struct Engine {
  KVX_Handle* h = nullptr;
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow.
  Engine() { EXPECT_EQ(KVX_Create(nullptr, nullptr, &h), KVX_OK); }
  ~Engine() { KVX_Release(h); }
};

// No outline needed: the faces are installed without one.
constexpr int kNoOutline = 2;

// Each case gets a new engine with one face installed from a good image, so there is state a
// refused call could damage. The broken image then goes through detection, installation, update
// and both sides of processing, and a last run on the good image shows the handle survived.
TEST(Misuse, EveryImageCallRefusesAnImageThatDoesNotDescribeItsPixels) {
  for (const BadImage& c : BadImages()) {
    SCOPED_TRACE(c.what);
    Engine e;
    OwnedImage good(KVX_FMT_YUYV);
    KVX_FaceRects faces{};
    faces.count = 1;
    faces.rect[0] = {8, 8, 40, 40};
    ASSERT_EQ(KVX_ResetFaceInImage(e.h, &good.image, &faces, nullptr, nullptr, nullptr, kNoOutline), KVX_OK);

    // The unknown format has no layout of its own, so its planes are built as YUYV and the odd
    // code is written into the record afterwards.
    OwnedImage bad(c.format == 0x777 ? uint32_t{KVX_FMT_YUYV} : c.format);
    bad.image.format = c.format;
    c.spoil(bad.image);
    // Starts with a count of 0, so the 1 expected below can only have been written by the refused
    // detection, from the face installed above.
    KVX_FaceRects found{};
    const int detected = KVX_FaceDetect(e.h, &bad.image, 36, &found);
    // The detector answers a format the engine does not know with its own code.
    if (c.expect == KVX_ERR_PIXEL_FORMAT) {
      // Here the exact code is left open and just success is ruled out.
      EXPECT_NE(detected, KVX_OK);
    } else {
      EXPECT_EQ(detected, c.expect);
    }
    EXPECT_EQ(found.count, 1);  // the installed faces stay
    // The installation leaves a format it does not know to the detector and the libraries.
    if (c.expect != KVX_ERR_PIXEL_FORMAT) {
      EXPECT_EQ(KVX_ResetFaceInImage(e.h, &bad.image, &faces, nullptr, nullptr, nullptr, kNoOutline),
                c.expect);
      // The face info is null, so the image is the one thing this call has to judge.
      EXPECT_EQ(KVX_UpdateFaceInfo(e.h, &bad.image, nullptr, nullptr, nullptr, nullptr, nullptr), c.expect);
    }
    // The bad record as source and as destination, with the same shape on the other side.
    OwnedImage other(c.format == 0x777 ? uint32_t{KVX_FMT_YUYV} : c.format);
    // Format, width and height follow the broken record, so the two sides never disagree in shape
    // and the refusal cannot be put down to a mismatch. For a bad size or format both sides are
    // wrong; for a bad pitch or plane just one is.
    other.image.format = c.format;
    other.image.width = bad.image.width;
    other.image.height = bad.image.height;
    EXPECT_EQ(KVX_Process(e.h, &bad.image, nullptr, nullptr, &other.image, nullptr, nullptr), c.expect);
    EXPECT_EQ(KVX_Process(e.h, &other.image, nullptr, nullptr, &bad.image, nullptr, nullptr), c.expect);
    // The handle still works on the good image.
    KVX_Image out = good.image;
    // The output keeps the good image's format, size and pitch but gets its own zero-filled block
    // of 6144 bytes. The source bytes are all 90, so equality at the end proves that the whole
    // picture was copied.
    std::vector<uint8_t> pixels(good.planes[0].size());
    out.plane[0] = pixels.data();
    // (A flat picture has no skin for the skin mask step: that step fails, the copy stands.)
    const int rc = KVX_Process(e.h, &good.image, nullptr, nullptr, &out, nullptr, nullptr);
    EXPECT_TRUE(rc == KVX_OK || rc == KVX_ERR_STEP_FAILED) << rc;
    EXPECT_EQ(pixels, good.planes[0]);
  }
}

// Calls with null records, face indexes outside the installed faces and broken masks.
struct Call {
  // One call with a single mistake or a small group of them. It receives a handle with one face
  // installed and a valid image, and ignores whichever it replaces with null. The expected number
  // is whatever the lambda returns: an engine code, a flag or an untouched counter.
  const char* what;
  std::function<int(KVX_Handle*, const KVX_Image&)> run;
  int expect;
};

// Turns the returned pointer into a number that fits the table: 0 when a sheet came back, 1 when
// there was none.
int KeySheetOf(KVX_Handle* h, int face) {
  return KVX_KeySheetToServer(h, face) ? 0 : 1;
}

TEST(Misuse, CallsRefuseNullRecordsAndFacesOutsideTheInstalledOnes) {
  // Holds exactly the 16x16 bytes the mask cases describe. The lambdas capture it by reference,
  // which is valid because the table is run inside this test.
  uint8_t maskPixels[16 * 16] = {};
  // Static, so the lambdas can use it without capturing it.
  static const uint8_t kStyle[] = {3, 0, 0, 0, 1, 0, 0, 0, 70, 0, 0, 0};
  const std::vector<Call> calls = {
      {"create without out",
       [](KVX_Handle*, const KVX_Image&) { return KVX_Create(nullptr, nullptr, nullptr); },
       KVX_ERR_BAD_ARGUMENT},
      {"detect, null handle",
       [](KVX_Handle*, const KVX_Image& i) { return KVX_FaceDetect(nullptr, &i, 36, nullptr); },
       KVX_ERR_BAD_ARGUMENT},
      {"detect, null image",
       [](KVX_Handle* h, const KVX_Image&) { return KVX_FaceDetect(h, nullptr, 36, nullptr); },
       KVX_ERR_BAD_ARGUMENT},
      {"key sheet, face -1", [](KVX_Handle* h, const KVX_Image&) { return KeySheetOf(h, -1); }, 1},
      {"key sheet, face 1 of 1", [](KVX_Handle* h, const KVX_Image&) { return KeySheetOf(h, 1); }, 1},
      {"key sheet, face 32", [](KVX_Handle* h, const KVX_Image&) { return KeySheetOf(h, 32); }, 1},
      {"key sheet, null handle", [](KVX_Handle*, const KVX_Image&) { return KeySheetOf(nullptr, 0); }, 1},
      {"outline, null handle",
       [](KVX_Handle*, const KVX_Image&) { return KVX_OutlineByKeySheet(nullptr, nullptr); },
       KVX_ERR_BAD_ARGUMENT},
      {"outline without a sheet",
       [](KVX_Handle* h, const KVX_Image&) { return KVX_OutlineByKeySheet(h, nullptr); }, KVX_OK},
      {"reset, null handle",
       [](KVX_Handle*, const KVX_Image& i) {
         return KVX_ResetFaceInImage(nullptr, &i, nullptr, nullptr, nullptr, nullptr, kNoOutline);
       },
       KVX_ERR_BAD_ARGUMENT},
      {"update, face range beyond the faces",
       [](KVX_Handle* h, const KVX_Image&) {
         // There is room for the maximum number of faces, so the array covers the range asked for.
         // Faces 0 and 1 are requested while one is installed, and that alone causes the refusal.
         KVX_KeyPointSet sets[KVX_MAX_FACES] = {};
         const KVX_FaceInfo info = {sets, nullptr, 0, 2};
         return KVX_UpdateFaceInfo(h, nullptr, nullptr, &info, nullptr, nullptr, nullptr);
       },
       KVX_ERR_FACE_RANGE},
      {"update, negative first face",
       [](KVX_Handle* h, const KVX_Image&) {
         KVX_KeyPointSet sets[KVX_MAX_FACES] = {};
         // The range ends at -1 + 1 = 0, which is within the installed faces, so a check of the
         // end alone would let it through. The start has to be checked as well.
         const KVX_FaceInfo info = {sets, nullptr, -1, 1};
         return KVX_UpdateFaceInfo(h, nullptr, nullptr, &info, nullptr, nullptr, nullptr);
       },
       KVX_ERR_FACE_RANGE},
      {"update, no key points",
       [](KVX_Handle* h, const KVX_Image&) {
         // The range is valid for the one installed face, so the missing key points are what must
         // be reported.
         const KVX_FaceInfo info = {nullptr, nullptr, 0, 1};
         return KVX_UpdateFaceInfo(h, nullptr, nullptr, &info, nullptr, nullptr, nullptr);
       },
       KVX_ERR_NO_KEY_POINTS},
      {"process, null destination",
       [](KVX_Handle* h, const KVX_Image& i) {
         return KVX_Process(h, &i, nullptr, nullptr, nullptr, nullptr, nullptr);
       },
       KVX_ERR_BAD_ARGUMENT},
      {"process, face range beyond the faces",
       [](KVX_Handle* h, const KVX_Image& i) {
         KVX_Image out = i;
         // Starts at face 1 when only face 0 exists. Processing answers a bad range with the
         // general argument code, while the update call has a code of its own for it.
         const KVX_FaceInfo info = {nullptr, nullptr, 1, 1};
         return KVX_Process(h, &i, nullptr, &info, &out, nullptr, nullptr);
       },
       KVX_ERR_BAD_ARGUMENT},
      {"process, face count overflowing",
       [](KVX_Handle* h, const KVX_Image& i) {
         KVX_Image out = i;
         KVX_KeyPointSet sets[KVX_MAX_FACES] = {};
         // First face plus count is 1 + INT_MAX, which does not fit an int. A range check that
         // forms this sum in 32 bits could see a negative end and accept it.
         const KVX_FaceInfo info = {sets, nullptr, 1, INT_MAX};
         return KVX_Process(h, &i, nullptr, &info, &out, nullptr, nullptr);
       },
       KVX_ERR_BAD_ARGUMENT},
      {"skin mask, null out", [](KVX_Handle* h, const KVX_Image&) { return KVX_GetSkinMask(h, 0, nullptr); },
       KVX_ERR_BAD_ARGUMENT},
      {"skin mask, face 1 of 1",
       [](KVX_Handle* h, const KVX_Image&) {
         KVX_Mask m{};
         return KVX_GetSkinMask(h, 1, &m);
       },
       KVX_ERR_BAD_ARGUMENT},
      {"set skin mask, pitch below the width",
       [&](KVX_Handle* h, const KVX_Image&) {
         const KVX_Mask m = {maskPixels, 15, 0, 0, 16, 16};
         return KVX_SetSkinMask(h, 0, &m);
       },
       KVX_ERR_BAD_ARGUMENT},
      {"set skin mask, negative pitch",
       [&](KVX_Handle* h, const KVX_Image&) {
         // The size of the pitch would fit the 16-byte rows; just its sign is wrong.
         const KVX_Mask m = {maskPixels, -16, 0, 0, 16, 16};
         return KVX_SetSkinMask(h, 0, &m);
       },
       KVX_ERR_BAD_ARGUMENT},
      {"set skin mask, negative left",
       [&](KVX_Handle* h, const KVX_Image&) {
         // The rectangle is still 12 - (-4) = 16 wide and matches the pitch, so the negative left
         // edge is the only mistake.
         const KVX_Mask m = {maskPixels, 16, -4, 0, 12, 16};
         return KVX_SetSkinMask(h, 0, &m);
       },
       KVX_ERR_BAD_ARGUMENT},
      {"set skin mask, inverted rectangle",
       [&](KVX_Handle* h, const KVX_Image&) {
         // Width and height are both 2 - 10 = -8, and their product is a positive 64, so a test of
         // the area alone would not notice the inversion.
         const KVX_Mask m = {maskPixels, 16, 10, 10, 2, 2};
         return KVX_SetSkinMask(h, 0, &m);
       },
       KVX_ERR_BAD_ARGUMENT},
      {"set skin mask, no pixels",
       [](KVX_Handle* h, const KVX_Image&) {
         const KVX_Mask m = {nullptr, 16, 0, 0, 16, 16};
         return KVX_SetSkinMask(h, 0, &m);
       },
       KVX_ERR_BAD_ARGUMENT},
      {"eye mask, face -1",
       [](KVX_Handle* h, const KVX_Image&) {
         KVX_Mask a{}, b{};
         return KVX_GetEyeMask(h, -1, &a, &b);
       },
       KVX_ERR_BAD_ARGUMENT},
      {"lip mask, face 1 of 1",
       [](KVX_Handle* h, const KVX_Image&) {
         KVX_Mask m{};
         return KVX_GetLipMask(h, 1, &m);
       },
       KVX_ERR_BAD_ARGUMENT},
      {"brow curve, null handle",
       [](KVX_Handle*, const KVX_Image&) {
         KVX_BrowCurve a{}, b{};
         return KVX_GetBrowCurve(nullptr, 0, &a, &b);
       },
       KVX_ERR_BAD_ARGUMENT},
      {"feature points, face 32 and -1",
       [](KVX_Handle* h, const KVX_Image&) {
         // The marker -7 must survive all three calls: two name faces outside the range, and the
         // third names the installed face but gives no place for any result.
         int count = -7;
         KVX_GetFeaturePoints(h, 32, nullptr, &count, nullptr);
         KVX_GetFeaturePoints(h, -1, nullptr, &count, nullptr);
         KVX_GetFeaturePoints(h, 0, nullptr, nullptr, nullptr);
         return count;
       },
       -7},
      {"status helpers, null arrays and far faces",
       [](KVX_Handle*, const KVX_Image&) {
         uint8_t status[KVX_MAX_FACES] = {};
         KVX_Set_Status(nullptr, 1, 0);
         KVX_Set_Status(status, 1, 32);
         KVX_Set_Status(status, 1, INT_MAX);
         // The array is all zero and the setters were given no valid target, so each getter should
         // add 0 to the sum.
         return KVX_Get_Status(nullptr, 0) + KVX_Get_Status(status, 32) + KVX_Get_Status(status, INT_MIN);
       },
       0},
      {"style, null handle",
       [](KVX_Handle*, const KVX_Image&) {
         KVX_ParamTable t;
         return KVX_LoadParamFromConfig(nullptr, &t, kStyle, sizeof(kStyle));
       },
       KVX_ERR_NULL_HANDLE},
      {"style, null table",
       [](KVX_Handle* h, const KVX_Image&) {
         return KVX_LoadParamFromConfig(h, nullptr, kStyle, sizeof(kStyle));
       },
       KVX_ERR_BAD_ARGUMENT},
      {"style, null bytes",
       [](KVX_Handle* h, const KVX_Image&) {
         KVX_ParamTable t;
         // The length matches the real style data, which leaves the null pointer as the mistake.
         return KVX_LoadParamFromConfig(h, &t, nullptr, 12);
       },
       KVX_ERR_BAD_ARGUMENT},
      {"config version, null handle",
       [](KVX_Handle*, const KVX_Image&) { return KVX_GetConfigVersion(nullptr) == nullptr ? 0 : 1; }, 0},
  };
  OwnedImage image(KVX_FMT_YUYV);
  for (const Call& c : calls) {
    SCOPED_TRACE(c.what);
    // A new engine for each call keeps whatever one call leaves behind from changing the answer of
    // the next. The image is shared by all of them.
    Engine e;
    KVX_FaceRects faces{};
    faces.count = 1;
    // With this one face, index 0 is valid and index 1 is the first one outside, which the cases
    // above rely on.
    faces.rect[0] = {8, 8, 40, 40};
    ASSERT_EQ(KVX_ResetFaceInImage(e.h, &image.image, &faces, nullptr, nullptr, nullptr, kNoOutline), KVX_OK);
    EXPECT_EQ(c.run(e.h, image.image), c.expect);
  }
}

// Face records that do not fit the image: counts outside 0-32, rectangles outside the image, empty or
// turned inside out. The installation takes what it can; nothing reads outside the pixels.
TEST(Misuse, FaceRecordsOutsideTheImageAreNotFollowedOutOfIt) {
  struct Faces {
    const char* what;
    int32_t count;
    KVX_Rect rect;
    int expect;  // a rectangle that keeps nothing of the image is refused
  };
  // Refused and reduced records are told apart: a rectangle reaching past the image on all sides
  // still covers pixels and is accepted, while one beside it or turned inside out covers none. A
  // negative count is accepted too, but installs no face.
  const Faces cases[] = {
      {"count beyond 32", 1000, {8, 8, 40, 40}, KVX_OK},
      {"negative count", -3, {8, 8, 40, 40}, KVX_OK},
      {"rectangle round the image", 1, {-5000, -5000, 90000, 90000}, KVX_OK},
      {"rectangle beside the image", 1, {500, 500, 540, 540}, KVX_ERR_BAD_ARGUMENT},
      {"rectangle inside out", 1, {40, 40, 8, 8}, KVX_ERR_BAD_ARGUMENT},
      {"rectangle at the int limits", 1, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, KVX_OK},
  };
  OwnedImage image(KVX_FMT_YUYV);
  for (const Faces& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e;
    KVX_FaceRects faces{};
    faces.count = c.count;
    // Fills every slot, not just the counted ones, so that a count of 1000 finds the same usable
    // rectangle in each slot up to the last.
    for (KVX_Rect& r : faces.rect) r = c.rect;
    KVX_ParamTable params{};
    EXPECT_EQ(KVX_ResetFaceInImage(e.h, &image.image, &faces, nullptr, &params, nullptr, kNoOutline),
              c.expect);
    int installed = 0;
    for (int f = 0; f < KVX_MAX_FACES; ++f) {
      int count = 0;
      KVX_GetFeaturePoints(e.h, f, nullptr, &count, nullptr);
      // A sheet comes back only for an installed face, so asking for every index counts the faces
      // without looking into the handle.
      if (KVX_KeySheetToServer(e.h, f)) {
        ++installed;
        // Finishes the sheet just handed out before the next face is asked for one.
        KVX_OutlineByKeySheet(e.h, nullptr);
      }
    }
    // Refusal is tested first, because the refused cases also have a count of 1. The others give 0
    // for -3, 32 for 1000 and 1 for 1.
    EXPECT_EQ(installed, c.expect != KVX_OK        ? 0
                         : c.count < 0             ? 0
                         : c.count > KVX_MAX_FACES ? KVX_MAX_FACES
                                                   : c.count);
    int32_t rect[4] = {};
    KVX_GetFeaturePoints(e.h, 0, nullptr, nullptr, rect);
    if (installed) {
      // The stored rectangle must already be cut to the image: edges such as -5000 and 90000 have
      // to end up within 0 to 64 across and 0 to 48 down.
      EXPECT_TRUE(rect[0] >= 0 && rect[1] >= 0 && rect[2] <= kWidth && rect[3] <= kHeight);
    }
    KVX_Mask mask{};
    // The result is not compared, here or for the processing below. These calls run so that a read
    // outside the pixels can show under the sanitizer, also in the cases where no face was
    // installed.
    KVX_GetSkinMask(e.h, -1, &mask);
    // Two face steps are switched on, so that processing has work to do with the installed
    // rectangles instead of just copying the picture.
    KVX_Set_Status(params.skinSoftenStatus, KVX_STATUS_ENABLED, -1);
    KVX_Set_Status(params.eyeBrightStatus, KVX_STATUS_ENABLED, -1);
    KVX_Image out = image.image;
    // The output block is exact in size as well, so a write past its end would show just like a
    // read past the source.
    std::vector<uint8_t> pixels(image.planes[0].size());
    out.plane[0] = pixels.data();
    KVX_Process(e.h, &image.image, &params, nullptr, &out, nullptr, nullptr);
  }
}

}  // namespace
