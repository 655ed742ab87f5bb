// Face detection through the handle: argument errors, a detector failure, and a real portrait
// checked against the detector run directly with the engine's settings.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "engine/detect/Detector.h"
#include "engine/detect/I420Photo.h"
#include "engine/frame/Handle.h"
#include "engine/frame/tests/LogCapture.h"
#include "testdata/MissingTool.h"

namespace {

using frametest::Collect;
using frametest::gLog;
using frametest::LogCapture;

// The name in the banner differs from the function's, KVX_FaceDetect. The tests compare the whole
// log, so this text must match byte for byte.
const char kBanner[] = "\n=============KVX_FaceRectsDetect============\n";
// Both the direct detector run and the runs through the handle use this scale; with different ones
// the rectangles could not be compared.
constexpr int kFaceScale = 36;

// Rows are packed without padding: w * 3 bytes each, w * h * 3 in all.
struct Rgb {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> px;
};

// Decodes a JPEG with djpeg (libjpeg-turbo-progs) into packed RGB; false with the reason.
bool ReadJpeg(const std::string& path, Rgb* out, std::string* why) {
  FILE* f = fopen(path.c_str(), "rb");
  // The path goes between single quotes in the shell command below, so one that contains a quote
  // is refused with the same reason as an absent file.
  if (!f || path.find('\'') != std::string::npos) {
    if (f) fclose(f);
    *why = path + " is missing";
    return false;
  }
  fclose(f);
  FILE* p = popen(("djpeg -pnm '" + path + "' 2>/dev/null").c_str(), "r");
  if (!p) {
    *why = "djpeg cannot be started";
    return false;
  }
  int w = 0, h = 0, maxv = 0;
  // The fgetc takes the one whitespace byte that ends the P6 header; left in, it would shift every
  // sample by a byte. A maximum of 255 means one byte per sample.
  if (fscanf(p, "P6 %d %d %d", &w, &h, &maxv) == 3 && fgetc(p) != EOF && w > 0 && h > 0 && maxv == 255) {
    out->w = w;
    out->h = h;
    out->px.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    // A short read empties px, which the check after pclose turns into a failure.
    if (fread(out->px.data(), 1, out->px.size(), p) != out->px.size()) out->px.clear();
  }
  // pclose stands first in the condition so that the pipe is closed on every path.
  if (pclose(p) != 0 || out->px.empty()) {
    *why = "djpeg could not decode " + path;
    return false;
  }
  return true;
}

// Members are initialised in declaration order, so buffer must stay ahead of mgr, which is created
// inside it. An Arena has to outlive the handles that allocate from it.
struct Arena {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(64u << 20);
  MemMgr* mgr = MemMgrCreate(buffer.data(), static_cast<int32_t>(buffer.size()));
};

TEST(FaceDetect, RollCodesMapToDegrees) {
  // The index is the roll code. Codes 1 to 12 have an angle, not in rising order (3 gives 270, 4
  // gives 180); 0 and 13 test both edges and give -1.
  const int32_t degrees[] = {-1, 0, 90, 270, 180, 30, 60, 120, 150, 210, 240, 300, 330, -1};
  for (int32_t code = 0; code <= 13; ++code) EXPECT_EQ(KVX_RollCodeToDegrees(code), degrees[code]) << code;
  EXPECT_EQ(KVX_RollCodeToDegrees(-5), -1);
}

TEST(FaceDetect, MissingHandleOrImage) {
  LogCapture capture;
  KVX_Handle* h = nullptr;
  ASSERT_EQ(KVX_Create(nullptr, nullptr, &h), KVX_OK);
  KVX_Image image{};
  // Drops whatever KVX_Create logged, so that only the detection calls are compared.
  gLog.clear();
  EXPECT_EQ(KVX_FaceDetect(nullptr, &image, kFaceScale, nullptr), KVX_ERR_BAD_ARGUMENT);
  EXPECT_EQ(KVX_FaceDetect(h, nullptr, kFaceScale, nullptr), KVX_ERR_BAD_ARGUMENT);
  // One banner per call and nothing else: it is logged even when an argument is refused.
  EXPECT_EQ(gLog, std::string(kBanner) + kBanner);
  KVX_Release(h);
}

TEST(FaceDetect, DetectorFailureIsLoggedAndOutShowsTheHandle) {
  LogCapture capture;
  Arena arena;
  KVX_Handle* h = nullptr;
  ASSERT_EQ(KVX_Create(arena.mgr, nullptr, &h), KVX_OK);
  // A planted earlier result. The failing call must leave it in the handle and still copy it to
  // out, which the checks on count, rect and roll below show.
  h->faceCount = 1;
  h->faceRect[0] = {10, 20, 110, 120};
  h->faceRoll[0] = 90;
  std::vector<uint8_t> pixels(64 * 64 * 2, 128);
  KVX_Image image{};
  image.format = 0x999;  // no such pixel format
  image.width = 64;
  image.height = 64;
  image.plane[0] = pixels.data();
  image.pitch[0] = 128;
  KVX_FaceRects out{};
  gLog.clear();
  const int rc = KVX_FaceDetect(h, &image, kFaceScale, &out);
  EXPECT_EQ(rc, QUORVEL_BAD_ARGUMENT);
  EXPECT_EQ(gLog, std::string(kBanner) + "Error: Quorvel_Detect=2!!!\n");
  EXPECT_EQ(out.count, 1);
  EXPECT_EQ(out.rect[0].left, 10);
  EXPECT_EQ(out.rect[0].bottom, 120);
  EXPECT_EQ(out.roll[0], 90);
  // A bad face scale fails in the detector's set-up.
  gLog.clear();
  EXPECT_EQ(KVX_FaceDetect(h, &image, -1, nullptr), QUORVEL_BAD_ARGUMENT);
  EXPECT_EQ(gLog, std::string(kBanner) + "Error: Quorvel_Init=2!!!\n");
  KVX_Release(h);
}

TEST(FaceDetect, PortraitFaceLandsInHandleAndOut) {
  Rgb photo;
  std::string why;
  if (!ReadJpeg(std::string(LUMETRIX_TESTDATA) + "/../data/samples/grace_hopper.jpg", &photo, &why))
    SKIP_OR_FAIL_MISSING(why);
  I420Photo in(photo.px.data(), photo.w, photo.h);

  // The detector alone, as the engine runs it. Its rectangles are inclusive, the engine's exclusive.
  Arena direct;
  QuorvelHandle* detector = nullptr;
  ASSERT_EQ(Quorvel_Init(direct.mgr, &detector, 2, kFaceScale, KVX_MAX_FACES), 0);
  int32_t rects[KVX_MAX_FACES][4];
  int32_t rolls[KVX_MAX_FACES];
  // The result record refers to the two arrays above, so the detector's output is read from rects
  // and rolls, and only the count from the record.
  QuorvelResult want = {rects, 0, rolls};
  // The detector gets its own copy of the image record, so the later run through the handle starts
  // from an unchanged one; both share the same pixels.
  KVX_Image copy = in.image;
  ASSERT_EQ(Quorvel_Detect(direct.mgr, detector, &copy, 1, &want, nullptr, nullptr), 0);
  Quorvel_Release(direct.mgr, detector);
  ASSERT_EQ(want.count, 1);
  // Roll code 1 is 0 degrees, the value expected from the handle further down.
  ASSERT_EQ(rolls[0], 1);

  LogCapture capture;
  Arena arena;
  KVX_Handle* h = nullptr;
  ASSERT_EQ(KVX_Create(arena.mgr, nullptr, &h), KVX_OK);
  KVX_FaceRects out{};
  gLog.clear();
  ASSERT_EQ(KVX_FaceDetect(h, &in.image, kFaceScale, &out), KVX_OK);
  EXPECT_EQ(gLog, kBanner);
  EXPECT_EQ(h->faceCount, 1);
  EXPECT_EQ(out.count, 1);
  EXPECT_EQ(out.roll[0], 0);
  EXPECT_EQ(h->faceRoll[0], 0);
  const KVX_Rect r = out.rect[0];
  // Right and bottom grow by one to become exclusive: an inclusive span of 10 to 109 turns into 10
  // to 110, and right minus left is then the width, 100.
  EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
            (std::vector<int32_t>{rects[0][0], rects[0][1], rects[0][2] + 1, rects[0][3] + 1}));
  EXPECT_EQ(h->faceRect[0].left, r.left);
  EXPECT_EQ(h->faceRect[0].bottom, r.bottom);
  EXPECT_EQ(h->image.plane[0], in.image.plane[0]);  // the record is kept, not the pixels
  KVX_Release(h);
}

}  // namespace
