// Random-access index and positioned decoding: every route to an MCU gives the samples a whole
// decode gives.
#include <gtest/gtest.h>

#include <cstring>

#include "codec/jpeg/tests/JpegTestUtil.h"

using namespace jpegtest;

namespace {

// Grey test images are decoded whole for reference, then again piece by piece through positioned
// requests, and the samples are compared MCU by MCU. A Dec holds the bytes, the stream and the
// decoder, Region turns one request into a packed plane, and ExpectRegionMatches compares that
// plane with the reference. The tests differ in where the index comes from: none at all, a
// building pass, a byte budget while rows are read, or the encoder. One decoder serves several
// requests in a test, so their order matters: each starts from the position the one before it
// left. The last test does the same with a progressive colour stream, for which index calls fail.
struct Dec {
  std::vector<uint8_t> data;
  CodecStream* s = nullptr;
  JpegDecoder* d = nullptr;
  explicit Dec(std::vector<uint8_t> bytes, int32_t interval = 0) : data(std::move(bytes)) {
    s = CodecStreamOpenMemory(data.data(), int32_t(data.size()));
    JpegDecoderCreateParams p{};
    p.stream = s;
    p.indexInterval = interval;
    EXPECT_EQ(JpegDecoderCreate(&d, &p), JpegOk);
  }
  // The decoder goes first because it was created on the stream, and the stream goes before the
  // bytes it was opened over.
  ~Dec() {
    if (d) JpegDecoderDestroy(d);
    CodecStreamClose(s);
  }
};

// Luma of MCU row `row`, columns [col, col + count), decoded by positioned decoding into a plane
// whose origin is MCU (col, row); grey images only (one plane).
std::vector<uint8_t> Region(JpegDecoder* d, int col, int row, int count, JpegStatus* st) {
  int32_t mcu[2];
  JpegDecoderGetProperty(d, JpegDecPropMcuSize, mcu, 8);
  std::vector<uint8_t> plane(size_t(count) * mcu[0] * mcu[1], 0);
  void* planes[3] = {plane.data(), nullptr, nullptr};
  // Rows are packed without padding, so 3 MCUs of 8 samples give a stride of 24.
  int32_t strides[3] = {count * mcu[0], 0, 0};
  JpegDecodeRequest q{JpegOutputPixels, count, col, row, planes, strides};
  *st = JpegDecoderPrepare(d, &q);
  return plane;
}

// Assumes 8 x 8 MCUs, which holds for the grey files here. A failed ASSERT leaves only this
// helper, and the calling test goes on to its next request.
void ExpectRegionMatches(JpegDecoder* d, const Planes& whole, int col, int row, int count) {
  JpegStatus st;
  auto plane = Region(d, col, row, count, &st);
  ASSERT_EQ(st, JpegOk);
  int bw = count * 8;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < bw; ++x) {
      int gx = col * 8 + x, gy = row * 8 + y;
      // Blocks at the right and bottom edge may reach past the image, where the reference has no
      // sample to compare.
      if (gx >= whole.w[0] || gy >= whole.h[0]) continue;
      ASSERT_EQ(plane[size_t(y) * bw + x], whole.p[0][size_t(gy) * whole.w[0] + gx]) << col << "," << row;
    }
}

// 160 x 160 samples make 20 x 20 MCUs, the figures behind the sizes and columns in the tests
// below.
std::vector<uint8_t> GreyFile(const std::string& extra = "") {
  return Cjpeg(MakePhoto(160, 160, 4), "-grayscale -quality 85 " + extra);
}

}  // namespace

TEST(JpegIndex, ForwardSkippingAndMovingBackGiveTheSameSamples) {
  auto file = GreyFile();
  Planes whole;
  ASSERT_EQ(DecodeOurs(file, 1, whole), JpegOk);
  Dec dec(file);
  ExpectRegionMatches(dec.d, whole, 0, 10, 20);  // skips ten rows of MCUs
  ExpectRegionMatches(dec.d, whole, 3, 5, 4);    // behind the position: back to the start
  // The request before covered columns 3 to 6, and 7 + 13 = 20 takes this one exactly to the end
  // of the row.
  ExpectRegionMatches(dec.d, whole, 7, 5, 13);   // right where the last request ended
}

TEST(JpegIndex, CreationIndexFullPassAndJumps) {
  auto file = GreyFile("-restart 3B");
  Planes whole;
  ASSERT_EQ(DecodeOurs(file, 1, whole), JpegOk);
  Dec dec(file, 4);
  uint8_t rec[16];
  EXPECT_EQ(JpegDecoderGetProperty(dec.d, JpegDecPropIndex, rec, 16), JpegNoIndex);
  uint8_t none[4];
  // Reading this property runs the building pass. The same index query fails before it and
  // succeeds after it.
  ASSERT_EQ(JpegDecoderGetProperty(dec.d, JpegDecPropBuildIndex, none, 4), JpegOk);
  ASSERT_EQ(JpegDecoderGetProperty(dec.d, JpegDecPropIndex, rec, 16), JpegOk);
  int32_t size;
  std::memcpy(&size, rec, 4);
  // 20 x 20 MCUs in groups of 4: 100 entries of one component.
  EXPECT_EQ(size, 16 + 2 * 100 * 3);
  // After the full pass rows deliver nothing, positioned decoding still works.
  int32_t count = 8;
  uint8_t* planes[3] = {whole.p[0].data(), nullptr, nullptr};
  // count goes in as the rows wanted and comes back as the rows delivered.
  int32_t strides[3] = {whole.w[0], 0, 0};
  EXPECT_EQ(JpegDecoderReadRows(dec.d, planes, strides, nullptr, &count), JpegOk);
  EXPECT_EQ(count, 0);
  ExpectRegionMatches(dec.d, whole, 9, 7, 3);  // from the group at column 8
  // The group holding column 7 begins at MCU 44, the last of its restart interval. Markers are
  // therefore crossed after MCU 44 and again after MCU 47, between the two MCUs compared.
  ExpectRegionMatches(dec.d, whole, 7, 2, 2);  // restart interval 3: MCU 47 expects RST5 after one
  ExpectRegionMatches(dec.d, whole, 19, 19, 1);
}

TEST(JpegIndex, BudgetIndexIsBuiltWhileDecoding) {
  auto file = GreyFile();
  Planes whole;
  ASSERT_EQ(DecodeOurs(file, 1, whole), JpegOk);
  Dec dec(file);
  // 600 bytes: 20 rows of 5 entries at 6 bytes each, with the 16-byte head not counted.
  int32_t budget = 20 * 3 * 2 * 5;  // five groups per row
  ASSERT_EQ(JpegDecoderSetProperty(dec.d, JpegDecPropIndexBudget, &budget, 4), JpegOk);
  std::vector<uint8_t> plane(whole.p[0].size() + 4096);
  uint8_t* planes[3] = {plane.data(), nullptr, nullptr};
  int32_t strides[3] = {whole.w[0], 0, 0};
  // More than the 160 rows of the image, so one call reads it to the end and the index is complete
  // when it is queried.
  int32_t count = 1000;
  ASSERT_EQ(JpegDecoderReadRows(dec.d, planes, strides, nullptr, &count), JpegOk);
  uint8_t rec[16];
  ASSERT_EQ(JpegDecoderGetProperty(dec.d, JpegDecPropIndex, rec, 16), JpegOk);
  uint32_t head[4];
  void* ptr;
  // The record holds the size in its first 4 bytes and the address of the index block at offset 8.
  std::memcpy(&ptr, rec + 8, 8);
  std::memcpy(head, ptr, 16);
  EXPECT_EQ(head[0], JpegIndexMagic);
  EXPECT_EQ(head[1], 4u);  // 20 MCUs / 5 groups
  ExpectRegionMatches(dec.d, whole, 13, 11, 5);
}

TEST(JpegIndex, EncoderIndexStillFitsAfterAnExifBlockIsAdded) {
  // Encode a grey image with an index, then insert an APP1 segment after SOI.
  Rgb img = MakePhoto(96, 64, 2);
  std::vector<uint8_t> grey(size_t(img.w) * img.h);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = img.px[i * 3 + 1];
  std::vector<uint8_t> buf(1 << 20);
  CodecStream* s = CodecStreamOpenMemory(buf.data(), int32_t(buf.size()));
  JpegEncoderCreateParams p{};
  p.stream = s;
  p.width = img.w;
  p.height = img.h;
  p.inputType = JpegInputGrey;
  JpegEncoder* e = nullptr;
  ASSERT_EQ(JpegEncoderCreate(&e, &p), JpegOk);
  // Groups of 4 and restart intervals of 5 do not line up, so most groups begin inside an
  // interval.
  int32_t group = 4, ri = 5;
  ASSERT_EQ(JpegEncoderSetProperty(e, JpegEncPropIndexGroup, &group, 4), JpegOk);
  ASSERT_EQ(JpegEncoderSetProperty(e, JpegEncPropRestart, &ri, 4), JpegOk);
  const uint8_t* planes[3] = {grey.data(), nullptr, nullptr};
  int32_t strides[3] = {img.w, 0, 0}, first = 0, rows = img.h;
  ASSERT_EQ(JpegEncoderEncodeRows(e, planes, strides, &first, &rows), JpegOk);
  uint8_t rec[16];
  ASSERT_EQ(JpegEncoderGetProperty(e, JpegEncPropIndex, rec, 4), JpegOk);
  int32_t isize;
  const uint8_t* iptr;
  std::memcpy(&isize, rec, 4);
  std::memcpy(&iptr, rec + 8, 8);
  // Copied while the encoder still exists, since the address came from it and the index is used
  // long after it is destroyed.
  std::vector<uint8_t> index(iptr, iptr + isize);
  int32_t total;
  ASSERT_EQ(JpegEncoderGetProperty(e, JpegEncPropFinish, &total, 4), JpegOk);
  ASSERT_EQ(JpegEncoderDestroy(e), JpegOk);
  CodecStreamClose(s);
  buf.resize(size_t(total));
  // The length field 0x000C counts itself and the 10 bytes after it, so the whole segment takes 14
  // bytes.
  std::vector<uint8_t> app1 = {0xFF, 0xE1, 0x00, 0x0C, 'E', 'x', 'i', 'f', 0, 0, 1, 2, 3, 4};
  // Everything behind SOI moves by 14 bytes while the index stays as it was, so positions counted
  // from the start of the file would all miss.
  buf.insert(buf.begin() + 2, app1.begin(), app1.end());

  Planes whole;
  ASSERT_EQ(DecodeOurs(buf, 1, whole), JpegOk);
  Dec dec(buf);
  uint8_t in[16] = {};
  const uint8_t* ip = index.data();
  std::memcpy(in, &isize, 4);
  std::memcpy(in + 8, &ip, 8);
  ASSERT_EQ(JpegDecoderSetProperty(dec.d, JpegDecPropIndex, in, 16), JpegOk);
  ExpectRegionMatches(dec.d, whole, 10, 7, 2);
  ExpectRegionMatches(dec.d, whole, 1, 3, 6);

  // A block of the wrong size, a bad magic and a position outside the stream are refused.
  int32_t bad = isize - 2;
  std::memcpy(in, &bad, 4);
  EXPECT_EQ(JpegDecoderSetProperty(dec.d, JpegDecPropIndex, in, 16), JpegUnsupported);
  // The right size is put back so that the magic is the only thing wrong in the next attempt.
  std::memcpy(in, &isize, 4);
  auto broken = index;
  broken[0] ^= 1;
  ip = broken.data();
  std::memcpy(in + 8, &ip, 8);
  EXPECT_EQ(JpegDecoderSetProperty(dec.d, JpegDecPropIndex, in, 16), JpegUnsupported);
  broken = index;
  uint32_t far = 0x7FFFFFF0;
  // Positions are 4 bytes each and follow the 16-byte head, so this overwrites entry 5, at offset
  // 36.
  std::memcpy(broken.data() + 16 + 4 * 5, &far, 4);
  ip = broken.data();
  std::memcpy(in + 8, &ip, 8);
  EXPECT_EQ(JpegDecoderSetProperty(dec.d, JpegDecPropIndex, in, 16), JpegUnsupported);
}

TEST(JpegIndex, MultiScanStreamsDecodeForwardOnly) {
  auto file = Cjpeg(MakePhoto(64, 48, 6), "-progressive -sample 2x2");
  Planes whole;
  ASSERT_EQ(DecodeOurs(file, 1, whole), JpegOk);
  Dec dec(file, 2);
  uint8_t rec[16] = {};
  EXPECT_EQ(JpegDecoderGetProperty(dec.d, JpegDecPropBuildIndex, rec, 4), JpegBadArgument);
  EXPECT_EQ(JpegDecoderGetProperty(dec.d, JpegDecPropIndex, rec, 16), JpegNoIndex);
  EXPECT_EQ(JpegDecoderSetProperty(dec.d, JpegDecPropIndex, rec, 16), JpegBadArgument);
  int32_t mode;
  JpegDecoderGetProperty(dec.d, JpegDecPropMode, &mode, 4);
  EXPECT_EQ(mode, 1);
  // MCU row 2 of a 4:2:0 frame, all four MCUs.
  std::vector<uint8_t> y(64 * 16), cb(32 * 8), cr(32 * 8);
  void* planes[3] = {y.data(), cb.data(), cr.data()};
  int32_t strides[3] = {64, 32, 32};
  JpegDecodeRequest q{JpegOutputPixels, 4, 0, 2, planes, strides};
  ASSERT_EQ(JpegDecoderPrepare(dec.d, &q), JpegOk);
  // MCU row 2 begins at luma row 2 * 16 = 32 and at chroma row 2 * 8 = 16.
  for (int r = 0; r < 16; ++r)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(y[size_t(r) * 64 + x], whole.p[0][size_t(32 + r) * 64 + x]);
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(cr[size_t(r) * 32 + x], whole.p[2][size_t(16 + r) * 32 + x]);
  // Going back works too.
  q.mcuRow = 0;
  ASSERT_EQ(JpegDecoderPrepare(dec.d, &q), JpegOk);
  for (int x = 0; x < 64; ++x) ASSERT_EQ(y[x], whole.p[0][x]);
  JpegDecodeRequest skip{JpegOutputSkip, 1, 0, 0, planes, strides};
  EXPECT_EQ(JpegDecoderPrepare(dec.d, &skip), JpegUnsupported);
}
