/*
 * Tests reading stored face data back from picture files: a trailer behind a PNG, or a tagged
 * segment inside a JPEG. Most cases build a record in memory, let the writer functions put it into
 * bytes that need not be a decodable picture, save them to a temporary folder and load them
 * through a media info object whose frame size is set by hand. The last two tests use the shipped
 * samples instead: one expects a single plausible face in each listed photo, the other compares
 * the sample folder's pictures pairwise.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/library/EmbeddedFaceData.h"
#include "app/library/LibraryServices.h"
#include "app/library/MediaInfo.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/StringUtils.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;
using plat::test::TempDir;

// Builds a record whose face i has the rectangle (10 + 50i, 20, 50 + 50i, 80), so face 1 is (60,
// 20, 100, 80). The rectangles are 10 apart and never overlap.
EmbeddedFaceRecord Record(int32_t count, int32_t width = 400, int32_t height = 300) {
  EmbeddedFaceRecord r = EmbeddedFaceRecord::Empty();
  r.faceCount = count;
  r.imageWidth = width;
  r.imageHeight = height;
  // Fills every slot whatever the count says, so a count above the limit, as in Record(6), still
  // writes within the arrays.
  for (int32_t i = 0; i < kEmbeddedMaxFaces; ++i) {
    r.rects[i][0] = 10 + 50 * i;
    r.rects[i][1] = 20;
    r.rects[i][2] = 50 + 50 * i;
    r.rects[i][3] = 80;
    // The remainders keep the outline inside its 40 by 60 rectangle: for face 0, point 94 lands at
    // x = 10 + 14 = 24 and y = 20 + 34 = 54.
    for (int32_t p = 0; p < 95; ++p) {
      r.outlines[i][2 * p] = 10 + 50 * i + p % 40;
      r.outlines[i][2 * p + 1] = 20 + p % 60;
    }
  }
  std::strcpy(r.productTag, kProductTag);
  return r;
}

std::vector<uint8_t> FakeJpeg() {
  // SOI and an APP0 segment of 16 bytes, then bytes that are not a real picture (the frame comes from
  // the record's photo), then EOI.
  std::vector<uint8_t> f(6 + 14 + 300 + 2, 0);
  const uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
  std::copy(std::begin(head), std::end(head), f.begin());
  // The APP0 length of 16 counts its own two bytes, so the segment covers offsets 4 to 19 and the
  // filler starts at 20.
  std::fill(f.begin() + 20, f.end() - 2, uint8_t{0x55});
  f[f.size() - 2] = 0xFF;
  f[f.size() - 1] = 0xD9;
  return f;
}

class EmbeddedFaces : public testing::Test {
 protected:
  std::wstring Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test opens the path.
    std::ofstream(tmp_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return Utf8ToWide(tmp_ / name);
  }
  // The 64 bytes in front of the trailer are no real PNG; these tests depend on the extension and
  // the trailer only.
  std::wstring WritePng(const std::string& name, const EmbeddedFaceRecord& r) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(AddFaceTrailer(std::vector<uint8_t>(64, 0x89), r, &out));
    return Write(name, out);
  }
  // Sets the frame size directly because the files cannot be decoded. It has to equal the size in
  // the record, or loading is refused.
  CAppAutoPtr<CMediaInfo> Sample(const std::wstring& path, int32_t width = 400, int32_t height = 300) {
    CAppAutoPtr<CMediaInfo> p(new CMediaInfo(path, kSetKindSample, nullptr));
    p->SetFrameInfo(PhotoFrameInfo{width, height, 8, 0, 24});
    return p;
  }
  TempDir tmp_;
};

TEST_F(EmbeddedFaces, TrailerGivesFacesWithKeysAndNoMask) {
  auto two = Sample(WritePng("two.png", Record(2)));
  ASSERT_TRUE(two->LoadEmbeddedFaceData());
  EXPECT_EQ(two->GetFaceCount(), 2);
  EXPECT_EQ(two->GetFaceDetectStatus(), kFaceStatusStored);
  CFaceInfoSet* set = nullptr;
  ASSERT_TRUE(two->GetFaceInfoSet(&set));
  // The key is made from the rectangle, here that of face 1, so the stored face and the photo must
  // agree on it.
  EXPECT_EQ(set->FaceAt(1)->GetFaceKey(), two->GetFaceKey(FaceRect{60, 20, 100, 80}));
  const CFaceFeaturePointsParam* p = set->FaceAt(0)->GetFeaturePoints();
  EXPECT_EQ(p->flag, 0);
  // Record() sets no key points, so this one has to come from the outline: x = 10 + 3 = 13 in
  // both.
  EXPECT_EQ(p->keyPoints[0].x, p->outline[3].x);
  set->Release();
  CImageData* mask = nullptr;
  EXPECT_FALSE(two->GetSkinMask(&mask));
  EXPECT_EQ(two->IsSkinMaskAuto(), 1);

  // The capitals are deliberate: the PNG extension is matched without regard to case.
  auto one = Sample(WritePng("one.PNG", Record(1)));
  ASSERT_TRUE(one->LoadEmbeddedFaceData());
  ASSERT_TRUE(one->GetFaceInfoSet(&set));
  EXPECT_EQ(set->FaceAt(0)->GetFaceKey(), "");
  set->Release();
}

TEST_F(EmbeddedFaces, RecordsThatGiveNoFace) {
  EmbeddedFaceRecord six = Record(6);
  six.rects[1][2] = six.rects[1][0];  // zero width: skipped
  auto p = Sample(WritePng("six.png", six));
  ASSERT_TRUE(p->LoadEmbeddedFaceData());
  // Six claimed faces less the skipped one would be five; three shows that the count is also
  // capped at the slots a record has.
  EXPECT_EQ(p->GetFaceCount(), 3);

  EmbeddedFaceRecord none = Record(1);
  // The bottom becomes 15, above the top of 20. With its only face unusable, the whole load fails.
  none.rects[0][3] = none.rects[0][1] - 5;
  EXPECT_FALSE(Sample(WritePng("none.png", none))->LoadEmbeddedFaceData());
  // One pixel of difference from the photo's width of 400 is enough to refuse the record.
  EXPECT_FALSE(Sample(WritePng("wide.png", Record(2, 401)))->LoadEmbeddedFaceData());
  EmbeddedFaceRecord loud = Record(1);
  std::strcpy(loud.productTag, "LUMETRIX+");
  EXPECT_TRUE(Sample(WritePng("loud.png", loud))->LoadEmbeddedFaceData());
  EmbeddedFaceRecord other = Record(1);
  std::strcpy(other.productTag, "Other");
  EXPECT_FALSE(Sample(WritePng("other.png", other))->LoadEmbeddedFaceData());
  EXPECT_FALSE(Sample(Write("tiny.png", {1, 2, 3}))->LoadEmbeddedFaceData());
}

TEST_F(EmbeddedFaces, JpegSegmentWithMask) {
  EmbeddedFaceRecord r = Record(1);
  r.maskWidth = 4;
  r.maskHeight = 25;
  r.maskLength = 100;
  std::vector<uint8_t> rows(100);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> jpeg;
  // The mask's 4 x 25 pixels match the 100 bytes of rows, and a width of 4 needs no padding to a
  // four-byte boundary.
  ASSERT_TRUE(AddFaceSegment(FakeJpeg(), r, rows, &jpeg));
  auto photo = Sample(Write("m.jpg", jpeg));
  ASSERT_TRUE(photo->LoadEmbeddedFaceData());
  CImageData* mask = nullptr;
  CImageData* automatic = nullptr;
  ASSERT_TRUE(photo->GetSkinMask(&mask));
  ASSERT_TRUE(photo->GetAutoSkinMask(&automatic));
  // Both getters return the same object, but each call hands out its own reference, hence the two
  // releases below.
  EXPECT_EQ(mask, automatic);
  EXPECT_EQ(mask->GetDataSize(), 140u);
  // The pixels start 40 bytes in, which also explains the size of 140. The last byte written is
  // still last, so the rows are not flipped.
  EXPECT_EQ(static_cast<uint8_t*>(mask->GetData())[40 + 99], 99);
  EXPECT_EQ(photo->IsSkinMaskAuto(), 0);
  EXPECT_EQ(photo->GetSkinMaskStatus(), kImageStatusReady);
  mask->Release();
  automatic->Release();

  // A mask that claims more rows than the segment holds is refused; the faces stay.
  r.maskLength = 200;
  ASSERT_TRUE(AddFaceSegment(FakeJpeg(), r, rows, &jpeg));
  auto big = Sample(Write("big.jpg", jpeg));
  ASSERT_TRUE(big->LoadEmbeddedFaceData());
  EXPECT_FALSE(big->GetSkinMask(&mask));
  // Running the writer on its own output replaces the segment.
  std::vector<uint8_t> twice;
  ASSERT_TRUE(AddFaceSegment(jpeg, r, {}, &twice));
  // The second pass has no mask rows, so the file shrinks by exactly 100 bytes. A second segment
  // added beside the first would have made it larger.
  EXPECT_EQ(twice.size(), jpeg.size() - rows.size());
}

TEST_F(EmbeddedFaces, JpegReaderRefusals) {
  const EmbeddedFaceRecord r = Record(1);
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(AddFaceSegment(FakeJpeg(), r, {}, &jpeg));
  EXPECT_FALSE(Sample(Write("a.jpeg", jpeg))->LoadEmbeddedFaceData());  // only ".jpg" is read

  std::vector<uint8_t> lower = jpeg;
  // The tag sits at offset 6, after SOI (2), the marker (2) and the length (2), as the writer puts
  // its segment directly behind SOI.
  std::memcpy(lower.data() + 6, "Lumetrix+", 9);  // the segment tag is case-sensitive
  EXPECT_FALSE(Sample(Write("lower.jpg", lower))->LoadEmbeddedFaceData());

  // 200 bytes end in the middle of the 3440-byte record.
  std::vector<uint8_t> small(jpeg.begin(), jpeg.begin() + 200);
  EXPECT_FALSE(Sample(Write("small.jpg", small))->LoadEmbeddedFaceData());

  // A segment too short for the record: nothing read from beyond it.
  std::vector<uint8_t> shortSeg = {0xFF, 0xD8, 0xFF, 0xEE, 0x00, 0x0D};
  shortSeg.insert(shortSeg.end(), kSegmentTag, kSegmentTag + 9);
  // The declared length of 13 covers itself (2), the tag (9) and just 2 bytes of record, although
  // the file goes on for longer than a whole record.
  shortSeg.resize(shortSeg.size() + 4000, 0);
  EXPECT_FALSE(Sample(Write("short.jpg", shortSeg))->LoadEmbeddedFaceData());

  // The segment after others is still found.
  std::vector<uint8_t> later = FakeJpeg();
  // Cuts out the complete segment: marker and length (4), tag (9) and record (3440). It goes in at
  // offset 20, right behind APP0, so the reader must step over that segment first.
  std::vector<uint8_t> segment(jpeg.begin() + 2, jpeg.begin() + 2 + 4 + 9 + 3440);
  later.insert(later.begin() + 20, segment.begin(), segment.end());
  EXPECT_TRUE(Sample(Write("later.jpg", later))->LoadEmbeddedFaceData());
}

// The shipped samples, written by tools/samplefaces from the engine's detection, read back.
TEST(ShippedSamples, CarryTheEnginesFaces) {
  CLibraryServices services(L"");
  for (const char* name :
       {"SampleFolder/grace_hopper.jpg", "SampleFolder/eileen_collins.png", "Flash/mm.jpg"}) {
    const std::wstring path = Utf8ToWide(std::string(LUMETRIX_DATA) + "/" + name);
    CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(path, kSetKindSample, &services));
    ASSERT_TRUE(photo->LoadEmbeddedFaceData()) << name;
    ASSERT_EQ(photo->GetFaceCount(), 1) << name;
    CFaceInfoSet* set = nullptr;
    ASSERT_TRUE(photo->GetFaceInfoSet(&set));
    const CFaceFeaturePointsParam* p = set->FaceAt(0)->GetFeaturePoints();
    EXPECT_GT(p->rect.right - p->rect.left, 50) << name;
    EXPECT_GT(p->outline[60].x, p->outline[39].x) << name;  // a fitted outline, eyes apart
    set->Release();
  }
}

// The start page's samples are distinct photos, not one photo at two sizes: brought down to 8 x 8
// grey cells, any two of them differ by far more than a rescale of one photo does (under 3 of 255).
TEST(ShippedSamples, AreDistinctPhotos) {
  CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
  std::vector<std::string> names;
  std::vector<std::array<double, 64>> cells;
  for (const auto& entry : std::filesystem::directory_iterator(LUMETRIX_DATA "/SampleFolder")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".jpg" && ext != ".png") continue;
    CImageData* raw = nullptr;
    ASSERT_TRUE(io->LoadImage(Utf8ToWide(entry.path().string()).c_str(), &raw, 0, CodecPixelBgr24))
        << entry.path();
    CAppAutoPtr<CImageData> image;
    // Takes over the reference from LoadImage, so the picture is released at the end of each
    // round.
    image.Attach(raw);
    SIZE size{};
    image->GetSize(&size);
    // At least 8 pixels each way put a pixel in every cell, which the division by the cell's count
    // relies on.
    ASSERT_GT(size.cx, 8);
    ASSERT_GT(size.cy, 8);
    // Dividing the buffer size by the height includes any padding at the end of a row, which width
    // x 3 would miss.
    const size_t stride = image->GetDataSize() / static_cast<size_t>(size.cy);
    const auto* bytes = static_cast<const uint8_t*>(image->GetData());
    std::array<double, 64> sum{};
    std::array<int, 64> count{};
    for (int32_t y = 0; y < size.cy; ++y)
      for (int32_t x = 0; x < size.cx; ++x) {
        const uint8_t* p = bytes + y * stride + x * 3;
        // Scales the position to a row and column from 0 to 7: in a height of 600, y = 599 gives
        // 4792 / 600 = 7.
        const int cell = (y * 8 / size.cy) * 8 + x * 8 / size.cx;
        sum[cell] += (p[0] + p[1] + p[2]) / 3.0;
        ++count[cell];
      }
    for (int c = 0; c < 64; ++c) sum[c] /= count[c];
    names.push_back(entry.path().filename().string());
    cells.push_back(sum);
  }
  ASSERT_GE(cells.size(), 2u);
  for (size_t a = 0; a < cells.size(); ++a)
    for (size_t b = a + 1; b < cells.size(); ++b) {
      double difference = 0;
      // The mean absolute difference over the cells: if half of them differ by 20 and the rest by
      // nothing, it is 10, too little to pass.
      for (int c = 0; c < 64; ++c) difference += std::fabs(cells[a][c] - cells[b][c]) / 64;
      EXPECT_GT(difference, 12) << names[a] << " and " << names[b] << " look like one photo";
    }
}

}  // namespace
