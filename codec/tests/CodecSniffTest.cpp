/*
 * Feeds picture files, hand-built headers and damaged copies to the sniffing and probing
 * functions, and compares the status, format code, size, bits and flags that come back. ProbeBytes
 * is the shared path: it opens a memory stream over a byte vector, moves to a chosen position,
 * calls CodecProbeImage and checks that the position is unchanged. Load supplies bytes from the
 * test data folder, while Tiff and Jpeg build small headers in memory. Some tests call a sniffer
 * or reader directly to reach one check on its own. A memory stream works on the caller's bytes,
 * so the vector must outlive the stream.
 */
#include "codec/CodecSniff.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Fixture(const std::string& name) {
  std::string path = LUMETRIX_TESTDATA;
  path += "/codec/sniff/";
  path += name;
  return path;
}

// A file that cannot be opened gives an empty vector and no error here, so the failure shows up
// later as a wrong status or a failed size check.
Bytes Load(const std::string& name) {
  std::ifstream in(Fixture(name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Keeps the whole length of the view, so a std::string with zero bytes inside arrives complete. A
// bare literal turned into a view is cut at its first zero byte.
Bytes Of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// The odd starting values mark outputs that were not written: a size still at -7 after a probe
// means that the call never stored one.
struct Probe {
  CodecStatus status = -1;
  CodecImageFormat format = 0xDEAD;
  int32_t size[2] = {-7, -7};
  uint32_t flags = 0xDEAD;
  int32_t bits = -7;
};

// Probes a memory stream over the bytes, starting from `start`, and checks the position is kept.
Probe ProbeBytes(Bytes bytes, int32_t start = 0) {
  Probe p;
  // An empty vector is passed as a null pointer with length 0, which opens a stream that owns its
  // storage instead of one over the caller's bytes.
  CodecStream* s =
      CodecStreamOpenMemory(bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()));
  // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
  // function that returns a Probe.
  EXPECT_NE(s, nullptr);
  CodecStreamSeek(s, CodecSeekStart, start);
  // Read back instead of reusing `start`, since a memory stream clamps a seek past its end: start
  // 3 on a 2-byte stream would give position 2.
  const int32_t before = CodecStreamTell(s);
  p.status = CodecProbeImage(s, &p.format, p.size, &p.flags, &p.bits);
  EXPECT_EQ(CodecStreamTell(s), before) << "position not restored";
  CodecStreamClose(s);
  return p;
}

// The bits column holds what each reader reports, which is not the same measure for every format:
// rgb24.bmp expects 24 for the pixel, while the TIFF rows expect 8, the depth of the first sample.
struct FixtureCase {
  const char* file;
  CodecImageFormat format;
  int32_t width, height, bits;
  uint32_t flags;
};

const FixtureCase kFixtures[] = {
    {"rgb24.bmp", 1, 7, 5, 24, 0},     {"pal8.bmp", 1, 7, 5, 4, 0},         {"core.bmp", 1, 7, 5, 24, 0},
    {"v5.bmp", 1, 7, 5, 32, 0},        {"base.jpg", 2, 7, 5, 24, 4},        {"prog.jpg", 2, 7, 5, 24, 5},
    {"grey.jpg", 2, 7, 5, 8, 4},       {"cmyk.jpg", 2, 7, 5, 24, 4},        {"rgb16.png", 8, 7, 5, 48, 0},
    {"rgba.png", 8, 7, 5, 32, 0},      {"pal.png", 8, 7, 5, 8, 0},          {"greya.png", 8, 7, 5, 16, 0},
    {"rgb-le.tif", 1024, 7, 5, 8, 0},  {"rgb-be.tif", 1024, 7, 5, 8, 0},    {"grey.tif", 1024, 7, 5, 8, 0},
    {"greya.tif", 1024, 7, 5, 8, 0},   {"one.gif", 4, 7, 5, 3, 0},          {"anim.gif", 4, 7, 5, 3, 0},
    {"icon.ico", 2048, 16, 16, 32, 0}, {"cursor.cur", 2048, 16, 16, 32, 0}, {"mono.wbmp", 32, 7, 5, 1, 0},
};

TEST(CodecSniff, RealFilesOfEveryFormatThroughFileStreams) {
  for (const auto& c : kFixtures) {
    SCOPED_TRACE(c.file);
    const std::wstring path = plat::Utf8ToWide(Fixture(c.file));
    CodecStream* s = CodecStreamOpenFile(path.c_str(), CodecStreamModeRead);
    ASSERT_NE(s, nullptr);
    Probe p;
    p.status = CodecProbeImage(s, &p.format, p.size, &p.flags, &p.bits);
    EXPECT_EQ(p.status, CodecOk);
    EXPECT_EQ(p.format, c.format);
    EXPECT_EQ(p.size[0], c.width);
    EXPECT_EQ(p.size[1], c.height);
    EXPECT_EQ(p.bits, c.bits);
    EXPECT_EQ(p.flags, c.flags);
    EXPECT_EQ(CodecStreamTell(s), 0);
    // No seek is needed before this second call, because the probe has just left the stream at
    // position 0.
    CodecImageFormat only = 0;
    EXPECT_EQ(CodecProbeFormat(s, &only), CodecOk);
    EXPECT_EQ(only, c.format);
    CodecStreamClose(s);
  }
}

TEST(CodecSniff, PluginFormatsAreRecognisedButNotRead) {
  for (const char* file : {"drawing.svg", "drawing.svgz"}) {
    // Starting at position 3 shows that recognition looks at the beginning of the stream and not
    // at the current position; from byte 3 the leading signature would be missed.
    const Probe p = ProbeBytes(Load(file), 3);
    EXPECT_EQ(p.status, CodecOk) << file;
    // CodecOk here means only that the format was recognised. Code that uses the size or bits has
    // to look at the format first, as both stay unwritten for this one.
    EXPECT_EQ(p.format, CodecFormatOther) << file;
    EXPECT_EQ(p.size[0], -7) << file;  // nothing read
    EXPECT_EQ(p.bits, -7) << file;
  }
}

TEST(CodecSniff, SignatureTable) {
  // Rows with zero bytes give their length, because the plain constructor would stop at the first
  // zero and turn "BM\0\0" into two bytes. The "ftypheic" literal is split from "\x18" since a hex
  // escape takes every hex digit that follows, and 'f' is one. Near misses sit beside the accepted
  // forms: four bytes starting with BM pass, three do not.
  const std::pair<std::string, std::pair<CodecStatus, CodecImageFormat>> cases[] = {
      {std::string("BM\0\0", 4), {0, 1}},
      {std::string("BM\0", 3), {3, 0}},
      {std::string("\0\0\1\0\0\0", 6), {0, 2048}},
      {std::string("\0\0\2\0\0\0", 6), {0, 2048}},
      {std::string("\0\0\0\x18"
                   "ftypheic",
                   12),
       {3, 0}},
      {std::string("\0\0\5\0", 4), {0, 32}},
      {std::string("\0\1\0\0", 4), {3, 0}},
      {"FWS\x09rest", {0, 128}},
      {"CWS\x09rest", {3, 0}},
      {"<?xml version=\"1.0\"?><svg/>", {0, 256}},
      {"<?xml version=\"1.0\"?><html/>", {3, 0}},
      {std::string("\x1F\x8B\x08\x00", 4), {0, 256}},
      {std::string("\x1F\x8B\x07\x00", 4), {3, 0}},
      {"\xFF\xD8\xFF\xE0", {0, 2}},
      {"\xFF\xD9\xFF\xE0", {3, 0}},
      {"GIF8", {0, 4}},
      {std::string("II*\0", 4), {0, 1024}},
      {std::string("MM\0*", 4), {0, 1024}},
      {std::string("IM*\0", 4), {3, 0}},
      {"\x89PNG", {0, 8}},
      {"\x89PNx", {3, 0}},
      {"RIFF", {3, 0}},
  };
  for (const auto& [bytes, expected] : cases) {
    Bytes b = Of(bytes);
    CodecStream* s = CodecStreamOpenMemory(b.data(), static_cast<int32_t>(b.size()));
    // Starts as neither 0 nor a listed code, so the refused rows prove that the function stores 0
    // itself on failure.
    CodecImageFormat code = 0xDEAD;
    EXPECT_EQ(CodecSniffFormat(s, &code), expected.first) << testing::PrintToString(bytes);
    EXPECT_EQ(code, expected.second) << testing::PrintToString(bytes);
    CodecStreamClose(s);
  }
  // Begins at a valid code to show that even a null stream clears the output before the error is
  // returned.
  CodecImageFormat code = 1;
  EXPECT_EQ(CodecSniffFormat(nullptr, &code), CodecBadArgument);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(CodecProbeImage(nullptr, nullptr, nullptr, nullptr, nullptr), CodecBadArgument);
}

TEST(CodecSniff, SvgMarkerMustLieInsideOneChunk) {
  std::string text = "<?xml version=\"1.0\"?>";
  text.resize(254, ' ');
  text += "<svg>";  // straddles the first two 256-byte chunks
  // A stream with its own storage is needed here, since the test appends to it later and a stream
  // over a caller's buffer cannot grow.
  CodecStream* s = CodecStreamOpenMemory(nullptr, 0);
  CodecStreamWrite(s, text.data(), static_cast<int32_t>(text.size()));
  CodecStreamSeek(s, CodecSeekStart, 7);
  // The marker fills bytes 254 to 258, so the first chunk ends in "<s" and the second starts with
  // "vg>". Neither holds it whole, and the result is 1.
  EXPECT_EQ(CodecSniffSvg(s), 1);
  EXPECT_EQ(CodecStreamTell(s), 7);
  CodecStreamSeek(s, CodecSeekEnd, 0);
  CodecStreamWrite(s, "<svg/>", 6);
  // The added marker fills bytes 259 to 264, all in the second chunk, and the result becomes 0.
  // The position is at the end by now, so the search has to go back to the start by itself. An
  // empty stream gives 0 as well.
  EXPECT_EQ(CodecSniffSvg(s), 0);
  CodecStreamClose(s);
  CodecStream* empty = CodecStreamOpenMemory(nullptr, 0);
  EXPECT_EQ(CodecSniffSvg(empty), 0);
  CodecStreamClose(empty);
}

// A little-endian TIFF with the given entries (tag, type, count, value), first IFD at 8.
Bytes Tiff(std::initializer_list<std::array<uint32_t, 4>> entries, Bytes tail = {}) {
  // The header is the byte order mark II, the version 42 and the offset 8, all low byte first.
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](uint32_t v) { b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  put16(static_cast<uint32_t>(entries.size()));
  // A 16-bit value written as 32 bits has its low half first, so a reader that takes two bytes
  // from the field still gets it: 640 becomes 80 02 00 00.
  for (const auto& e : entries) put16(e[0]), put16(e[1]), put32(e[2]), put32(e[3]);
  put32(0);
  // The tail begins at byte 14 + 12 * entries, the number an entry must hold to point at it.
  // Adding an entry to a test moves it by 12.
  for (uint8_t x : tail) b.push_back(x);
  return b;
}

TEST(CodecSniff, TiffBitsPerSample) {
  // 8 + 2 + 4 * 12 + 4 = 62: the sample values follow the IFD.
  const Bytes rgb =
      Tiff({{256, 3, 1, 640}, {257, 4, 1, 480}, {277, 3, 1, 3}, {258, 3, 3, 62}}, {16, 0, 16, 0, 16, 0});
  // Three 16-bit bit counts take 6 bytes and do not fit the 4-byte value field, so the last entry
  // holds the offset 62 instead of the values.
  Probe p = ProbeBytes(rgb);
  EXPECT_EQ(p.status, CodecOk);
  EXPECT_EQ(p.size[0], 640);
  EXPECT_EQ(p.size[1], 480);
  EXPECT_EQ(p.bits, 16);  // the first sample's bits

  p = ProbeBytes(Tiff({{256, 3, 1, 4}, {257, 3, 1, 4}, {277, 3, 1, 3}, {258, 3, 2, 0x00080008}}));
  EXPECT_EQ(p.status, CodecUnsupported);  // fewer bit counts than samples

  // Two 16-bit values fit the entry's field and are read from it.
  p = ProbeBytes(Tiff({{256, 3, 1, 4}, {257, 3, 1, 4}, {277, 3, 1, 2}, {258, 3, 2, 0x00080008}}));
  EXPECT_EQ(p.status, CodecOk);
  EXPECT_EQ(p.bits, 8);

  // Last occurrence wins; a value offset past the end is a short read.
  p = ProbeBytes(Tiff({{256, 3, 1, 4}, {256, 3, 1, 9}, {257, 3, 1, 4}, {277, 3, 1, 3}, {258, 3, 3, 5000}}));
  // Five entries make a file of 8 + 2 + 60 + 4 = 74 bytes, so offset 5000 lies outside it.
  EXPECT_EQ(p.status, CodecBadData);
  Bytes noBits = Tiff({{256, 3, 1, 4}, {256, 3, 1, 9}, {257, 3, 1, 4}});
  CodecStream* s = CodecStreamOpenMemory(noBits.data(), static_cast<int32_t>(noBits.size()));
  int32_t w = 0;
  // Reading directly, with no bits entry and with null for the outputs not wanted, still succeeds.
  // The width is 9 because the second entry 256 replaces the first.
  EXPECT_EQ(CodecReadTiffInfo(s, &w, nullptr, nullptr), CodecOk);
  EXPECT_EQ(w, 9);
  CodecStreamClose(s);

  Bytes badVersion = Tiff({});
  badVersion[2] = 43;
  EXPECT_EQ(ProbeBytes(badVersion).status, CodecUnsupported);
}

Bytes Jpeg(std::initializer_list<uint8_t> afterSoi) {
  Bytes b;
  b.reserve(afterSoi.size() + 2);
  b.push_back(0xFF);
  b.push_back(0xD8);
  for (uint8_t x : afterSoi) b.push_back(x);
  return b;
}

TEST(CodecSniff, JpegMarkersAndSegments) {
  // SOF0 with height 0x1006: a valid value, not mistaken for the read failure status.
  Probe p = ProbeBytes(Jpeg({0xFF, 0xC0, 0, 17, 8, 0x10, 0x06, 0x00, 0x20, 3}));
  // Height precedes width in a frame header: 10 06 is 4102 and 00 20 is 32. The length promises 17
  // bytes but the data stops after the component count, so nothing beyond that count is needed.
  EXPECT_EQ(p.status, CodecOk);
  EXPECT_EQ(p.size[0], 32);
  EXPECT_EQ(p.size[1], 0x1006);
  // Fill bytes, skipped segments and other frame kinds.
  p = ProbeBytes(Jpeg({0xFF, 0xFF, 0xFF, 0xE1, 0, 4, 1, 2, 0x00, 0xFF, 0xC9, 0, 11, 8, 0, 2, 0, 3, 1}));
  // Length 4 counts its own two bytes, which leaves the bytes 1 and 2 to skip. The search then
  // steps over the stray 00 to reach FF C9.
  EXPECT_EQ(p.status, CodecOk);
  EXPECT_EQ(p.flags, 1u);
  EXPECT_EQ(p.bits, 8);
  p = ProbeBytes(Jpeg({0xFF, 0xCA, 0, 11, 8, 0, 2, 0, 3, 1}));
  EXPECT_EQ(p.flags, 5u);
  // Start of scan or end of image before any frame header.
  EXPECT_EQ(ProbeBytes(Jpeg({0xFF, 0xDA, 0, 2, 0, 0})).status, CodecUnsupported);
  // Finding no frame header in readable data is reported as unsupported, apart from the bad data
  // status for input that ends too early.
  EXPECT_EQ(ProbeBytes(Jpeg({0xFF, 0xD9, 0, 0})).status, CodecUnsupported);
  // Segment lengths below 2 are malformed, never a huge skip or a loop.
  EXPECT_EQ(ProbeBytes(Jpeg({0xFF, 0xE0, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0, 2, 0, 3, 1})).status, CodecBadData);
  // A length includes its own two bytes, so 1 would leave -1 bytes to skip. The valid frame header
  // behind it shows that the reader stops at the bad length and does not search on.
  EXPECT_EQ(ProbeBytes(Jpeg({0xFF, 0xE0, 0, 1, 0xFF, 0xC0, 0, 11, 8, 0, 2, 0, 3, 1})).status, CodecBadData);
  // Running out of bytes.
  EXPECT_EQ(ProbeBytes(Jpeg({0xFF, 0xE0, 0, 16, 1, 2})).status, CodecBadData);
  EXPECT_EQ(ProbeBytes(Jpeg({0x00, 0x00, 0x00})).status, CodecBadData);
  // The reader itself checks the start-of-image marker.
  Bytes notJpeg = Of("\xFF\xD9\xFF\xC0");
  CodecStream* s = CodecStreamOpenMemory(notJpeg.data(), 4);
  EXPECT_EQ(CodecReadJpegInfo(s, nullptr, nullptr, nullptr, nullptr), CodecUnsupported);
  CodecStreamClose(s);
}

TEST(CodecSniff, BmpHeights) {
  Bytes b = Load("rgb24.bmp");
  // Guards the writes to bytes 22 to 25 below; 54 is the 14-byte file header plus the 40-byte info
  // header.
  ASSERT_GE(b.size(), 54u);
  b[22] = 0xFB, b[23] = b[24] = b[25] = 0xFF;  // height -5: rows stored top-down
  Probe p = ProbeBytes(b);
  EXPECT_EQ(p.status, CodecOk);
  EXPECT_EQ(p.size[1], 5);
  // Bytes 00 00 00 80 are -2147483648, whose negation does not fit 32 bits, so the height is
  // refused instead of being turned positive.
  b[22] = b[23] = b[24] = 0, b[25] = 0x80;  // INT32_MIN has no absolute value
  EXPECT_EQ(ProbeBytes(b).status, CodecBadData);
}

TEST(CodecSniff, WbmpAndIconFields) {
  // Each byte carries 7 bits and its top bit says that another follows: 81 00 is 1 * 128 + 0 =
  // 128. In the last case three bytes give 0x1FFFFF, of which the low 16 bits are kept.
  EXPECT_EQ(ProbeBytes({0, 0, 0x81, 0x00, 0x05, 0}).size[0], 128);           // multi-byte width
  EXPECT_EQ(ProbeBytes({0, 0, 0x00, 0x05, 0, 0}).status, CodecUnsupported);  // width 0
  EXPECT_EQ(ProbeBytes({0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 5}).size[0], 0xFFFF);  // at most 3 bytes, 16 bits
  Bytes icon = Load("icon.ico");
  // The image count is at bytes 4 and 5. The signature still matches with a count of 0, as the
  // signature table shows, so the refusal comes from the icon reader.
  icon[4] = icon[5] = 0;  // no images
  EXPECT_EQ(ProbeBytes(icon).status, CodecUnsupported);
  icon = Load("icon.ico");
  // The first entry's image offset becomes 0x7FF0F0F0, which stays positive as a signed 32-bit
  // number and so tests the range, not the sign.
  icon[18] = icon[19] = icon[20] = 0xF0, icon[21] = 0x7F;  // image offset past the end
  EXPECT_EQ(ProbeBytes(icon).status, CodecBadData);
}

TEST(CodecSniff, ProbeReadsNothingBeyondTheFormatWhenOnlyTheFormatIsAsked) {
  // The format is stored even though the status is a failure, so a caller can still tell what kind
  // of file it was.
  const Probe p = ProbeBytes(Of("FWS\x09rest"));
  EXPECT_EQ(p.status, CodecUnsupported);  // SWF has no reader
  EXPECT_EQ(p.format, CodecFormatSwf);
  Bytes swf = Of("FWS\x09rest");
  CodecStream* s = CodecStreamOpenMemory(swf.data(), static_cast<int32_t>(swf.size()));
  CodecImageFormat code = 0;
  EXPECT_EQ(CodecProbeFormat(s, &code), CodecOk);
  EXPECT_EQ(code, CodecFormatSwf);
  CodecStreamClose(s);
}

// Both sweeps below accept these statuses and no others, so a new status that damaged input can
// produce has to be added here.
bool Allowed(CodecStatus s) {
  return s == CodecOk || s == CodecBadArgument || s == CodecUnsupported || s == CodecNoMemory ||
         s == CodecStreamError || s == CodecBadData;
}

TEST(CodecSniff, TruncatedCopiesFailCleanlyOrAgree) {
  std::vector<std::string> files;
  for (const auto& c : kFixtures) files.push_back(c.file);
  files.push_back("drawing.svg");
  for (const auto& file : files) {
    const Bytes full = Load(file);
    const Probe whole = ProbeBytes(full);
    ASSERT_EQ(whole.status, CodecOk) << file;
    for (size_t n = 0; n < full.size(); ++n) {
      // Prefixes of three bytes or more are probed from position 1, which also checks on failing
      // input that the position is put back.
      const Probe p =
          ProbeBytes(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)), n > 2 ? 1 : 0);
      ASSERT_TRUE(Allowed(p.status)) << file << " at " << n << ": " << p.status;
      if (p.status == CodecOk) {
        // Whatever reads fine from a prefix reads as from the whole file.
        EXPECT_EQ(p.format, whole.format) << file << " at " << n;
        EXPECT_EQ(p.size[0], whole.size[0]) << file << " at " << n;
        EXPECT_EQ(p.size[1], whole.size[1]) << file << " at " << n;
        EXPECT_EQ(p.bits, whole.bits) << file << " at " << n;
      }
    }
  }
}

TEST(CodecSniff, CorruptedCopiesNeverCrash) {
  for (const auto& c : kFixtures) {
    const Bytes full = Load(c.file);
    for (size_t i = 0; i < full.size(); ++i) {
      // FF inverts the whole byte and 80 flips its top bit alone, which turns small lengths into
      // large or negative ones. Each round starts from a fresh copy, so exactly one byte is wrong
      // at a time.
      for (uint8_t mask : {uint8_t{0xFF}, uint8_t{0x80}}) {
        Bytes b = full;
        b[i] ^= mask;
        const Probe p = ProbeBytes(b);
        ASSERT_TRUE(Allowed(p.status)) << c.file << " byte " << i;
      }
    }
  }
}

}  // namespace
