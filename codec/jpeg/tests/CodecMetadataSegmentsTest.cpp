// JPEG metadata segments: collecting, thumbnail and FlashPix extraction, the replaced region and
// the in-place rewrite, including failures part-way and malformed headers.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <dirent.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <string>

#include "codec/CodecExifWriter.h"
#include "codec/CodecMemory.h"
#include "codec/jpeg/CodecJpegSegments.h"
#include "codec/tests/ExifTestUtil.h"

namespace {

using namespace exiftest;

// A segment of exactly `total` bytes (marker included) whose body starts with `id`.
Bytes SegmentOfSize(uint8_t marker, const Bytes& id, size_t total) {
  // The 4 bytes taken off are the marker and the length field, so total must be at least 4 plus
  // the size of id; a smaller one would cut id short.
  Bytes body = id;
  body.resize(total - 4, 0x11);
  return Segment(marker, body);
}
Bytes ExifSegmentOfSize(size_t total) {
  Tiff t(true);
  // Tags 40962 and 40963 (PixelXDimension and PixelYDimension) start as 1, so that a patch to the
  // real frame size shows up in a comparison.
  t.Short(Tiff::Ifd0, 274, 6).Short(Tiff::Exif, 40962, 1).Short(Tiff::Exif, 40963, 1);
  return SegmentOfSize(0xE1, Cat({Str("Exif"), Bytes{0, 0}, t.Build()}), total);
}
Bytes Fpxr(const Bytes& payload, uint16_t index) {
  // Thirteen bytes precede the payload in the body: the id, then nine bytes with index in the
  // fourth and fifth, low byte first. Collected FlashPix data is expected without them.
  return Segment(
      0xE2, Cat({Str("FPXR"), Bytes{0, 0, 2, uint8_t(index), uint8_t(index >> 8), 0, 0, 0, 0}, payload}));
}
Bytes Jfif() {
  return SegmentOfSize(0xE0, Str(std::string("JFIF\0", 5)), 18);
}

// An own (growing) memory stream holding the bytes; Contents() reads it back.
class RwStream {
 public:
  explicit RwStream(const Bytes& b) : s_(CodecStreamOpenMemory(nullptr, 0)) {
    CodecStreamWrite(s_, b.data(), static_cast<int32_t>(b.size()));
  }
  ~RwStream() { CodecStreamClose(s_); }
  RwStream(const RwStream&) = delete;
  RwStream& operator=(const RwStream&) = delete;
  CodecStream* get() const { return s_; }
  // Rewinds first, so the result does not depend on where the call under test left the position.
  Bytes Contents() const {
    Bytes out(static_cast<size_t>(CodecStreamGetSize(s_)));
    CodecStreamSeek(s_, CodecSeekStart, 0);
    CodecStreamRead(s_, out.data(), static_cast<int32_t>(out.size()));
    return out;
  }

 private:
  CodecStream* s_;
};

struct Region {
  CodecStatus status;
  int32_t found, c, e;
};
Region FindRegion(const Bytes& file) {
  MemStream s(file);
  Region r{0, -1, -1, -1};
  r.status = CodecJpegFindExifRegion(s.get(), &r.found, &r.c, &r.e);
  return r;
}

// The last two numbers of a row follow from the segment sizes: 3000 + 100 + 100 = 3200, and 2 for
// the SOI in front; 400 for Exif plus 5 for the one-letter comment = 405, and 5002 for SOI and the
// 5000-byte APP0. An APP0 in front of the Exif segment is thus left out, while one standing alone
// counts with its 18 bytes.
TEST(CodecMetadataSegments, RegionOfTheHeader) {
  const Bytes tail = ImageTail();
  struct Case {
    const char* name;
    Bytes file;
    Region expected;
  } cases[] = {
      {"APP0 only", Cat({Soi(), Jfif(), tail}), {0, 0, 18, 2}},
      {"Exif and FlashPix",
       Cat({Soi(), ExifSegmentOfSize(3000), SegmentOfSize(0xE2, Str("FPXR"), 100),
            SegmentOfSize(0xE2, Str("FPXR"), 100), tail}),
       {0, 1, 3200, 2}},
      {"big APP0 first",
       Cat({Soi(), SegmentOfSize(0xE0, Str("JFIF"), 5000), ExifSegmentOfSize(400), Segment(0xFE, Str("c")),
            tail}),
       {0, 1, 405, 5002}},
      // An XMP APP1 inside the run is counted, so that the region ends on a segment boundary.
      {"XMP inside the run",
       Cat({Soi(), ExifSegmentOfSize(100), XmpApp1(), Jfif(), tail}),
       {0, 1, 100 + static_cast<int32_t>(XmpApp1().size()) + 18, 2}},
      {"not a JPEG", Str("GIF89a...."), {-1, -1, -1, -1}},
      {"length below 2", Cat({Soi(), Bytes{0xFF, 0xE0, 0, 0}, tail}), {CodecBadData, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Region r = FindRegion(c.file);
    EXPECT_EQ(r.status, c.expected.status);
    // The -1 entries of the failing rows are fillers: the outputs are compared on success alone.
    if (c.expected.status == 0) {
      EXPECT_EQ(r.found, c.expected.found);
      EXPECT_EQ(r.c, c.expected.c);
      EXPECT_EQ(r.e, c.expected.e);
    }
  }
}

TEST(CodecMetadataSegments, WriteGrowsTheFileAndReplacesApp0) {
  const Bytes tail = ImageTail();
  RwStream s(Cat({Soi(), Jfif(), tail}));
  const Bytes block = ExifSegmentOfSize(2000);
  ASSERT_EQ(CodecJpegWriteMetadata(s.get(), block.data(), 2000), CodecOk);
  const Bytes out = s.Contents();
  // The 2000-byte block takes the place of the 18-byte APP0, so the file grows by 1982 and the
  // image data must arrive unchanged behind it.
  ASSERT_EQ(out.size(), 2 + 18 + tail.size() + 1982);
  EXPECT_EQ(Bytes(out.end() - static_cast<std::ptrdiff_t>(tail.size()), out.end()), tail);
  EXPECT_EQ(out[2], 0xFF);
  EXPECT_EQ(out[3], 0xE1);
  // PixelX/YDimension now state the frame size of the file.
  MemStream check(out);
  int32_t w = 0, h = 0;
  ASSERT_EQ(CodecJpegReadFrameSize(check.get(), &w, &h), CodecOk);
  EXPECT_EQ(w, 24);
  Bytes expected = block;
  CodecExifPatchPixelSize(expected.data(), 2000, 24, 16);
  // Makes sure the patch really alters the block; otherwise the comparison after it would also
  // pass for a writer that patched nothing.
  EXPECT_NE(expected, block);
  EXPECT_EQ(Bytes(out.begin() + 2, out.begin() + 2002), expected);
}

TEST(CodecMetadataSegments, WriteIntoALargerRegionKeepsTheSize) {
  const Bytes tail = ImageTail();
  const Bytes file = Cat({Soi(), ExifSegmentOfSize(3000), SegmentOfSize(0xE2, Str("FPXR"), 100),
                          SegmentOfSize(0xE2, Str("FPXR"), 100), tail});
  RwStream s(file);
  const Bytes block = ExifSegmentOfSize(3100);
  ASSERT_EQ(CodecJpegWriteMetadata(s.get(), block.data(), 3100), CodecOk);
  const Bytes out = s.Contents();
  ASSERT_EQ(out.size(), file.size());
  // The region is 3200 bytes and the block 3100. The 100 spare bytes join the Exif segment, whose
  // length field becomes 3200 - 2 = 3198, and are filled with 0xFF; the image data stays at offset
  // 3202.
  EXPECT_EQ((out[4] << 8) | out[5], 3198);
  for (size_t k = 2 + 3100; k < 3202; ++k) EXPECT_EQ(out[k], 0xFF);
  EXPECT_EQ(Bytes(out.begin() + 3202, out.end()), tail);
}

TEST(CodecMetadataSegments, SmallerBlockKeepsItsFlashPixSegments) {
  const Bytes tail = ImageTail();
  RwStream s(Cat({Soi(), ExifSegmentOfSize(3000), tail}));
  const Bytes fpx = Fpxr(Str("flashpix-data"), 0);
  // The block is 500 + 30 bytes for a region of 3000, so space is left over again, but now a
  // second segment follows the Exif one. Reading the FlashPix data back shows that it can still be
  // found.
  const Bytes block = Cat({ExifSegmentOfSize(500), fpx});
  ASSERT_EQ(CodecJpegWriteMetadata(s.get(), block.data(), static_cast<int32_t>(block.size())), CodecOk);
  uint8_t* data = nullptr;
  int32_t size = 0;
  ASSERT_EQ(CodecJpegCollectFlashPix(s.get(), &data, &size), CodecOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)), "flashpix-data");
  CodecMemFree(nullptr, data);
}

TEST(CodecMetadataSegments, MalformedTargetsAreLeftUntouched) {
  const Bytes block = ExifSegmentOfSize(200);
  const Bytes tail = ImageTail();
  const Bytes cases[] = {
      Cat({Soi(), Jfif()}),                                       // header ends inside the run
      Cat({Soi(), Bytes{0xFF, 0xE0, 0x00, 0x01}, tail}),          // length below 2
      Cat({Soi(), Jfif(), Segment(0xDB, Bytes(65, 0))}),          // no frame header
      Cat({Soi(), Bytes{0xFF, 0xE2, 0x7F, 0xFF}, Bytes(10, 0)}),  // segment runs past the end
  };
  // The targets differ in where reading the header goes wrong. Comparing the whole contents shows
  // that a refused write leaves no trace in the stream.
  for (const Bytes& file : cases) {
    RwStream s(file);
    EXPECT_NE(CodecJpegWriteMetadata(s.get(), block.data(), 200), CodecOk);
    EXPECT_EQ(s.Contents(), file);
  }
  RwStream s(cases[0]);
  EXPECT_EQ(CodecJpegWriteMetadata(s.get(), nullptr, 200), CodecBadArgument);
  EXPECT_EQ(CodecJpegWriteMetadata(s.get(), block.data(), 0), CodecBadArgument);
}

// Counts the directory entries whose name starts with stem and ".meta-"; rfind with position 0 is
// a prefix test. A directory that cannot be opened counts as 0.
size_t TempLeftovers(const std::string& dir, const std::string& stem) {
  size_t n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::string(e->d_name).rfind(stem + ".meta-", 0) == 0) ++n;
    }
    closedir(d);
  }
  return n;
}

TEST(CodecMetadataSegments, FailedFileRewriteLeavesTheOriginalIntact) {
  const std::string path = TempPath("intact.jpg");
  const Bytes original = Cat({Soi(), Jfif(), ImageTail(), Bytes(20000, 0x42)});
  WriteFile(path, original);
  const std::wstring wpath(path.begin(), path.end());
  const Bytes block = ExifSegmentOfSize(30000);

  // The file may not grow past its own size plus a little: the rewrite fails part-way through
  // moving the image data.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; when it is ignored,
  // the write fails with an error instead and the test can go on.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered, as an unprivileged process could not raise the hard one again.
  // The finished file would be 29982 bytes longer than the original, well past the 5000 allowed.
  small.rlim_cur = original.size() + 5000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const CodecStatus st = CodecJpegWriteMetadataFile(wpath.c_str(), block.data(), 30000);
  // Limit and handler come back before the results are checked, so that a failing check cannot
  // leave them in force for other tests.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_NE(st, CodecOk);
  EXPECT_EQ(ReadFile(path), original);
  const std::string dir = path.substr(0, path.rfind('/'));
  const std::string stem = path.substr(path.rfind('/') + 1);
  EXPECT_EQ(TempLeftovers(dir, stem), 0u);

  // Without the limit the same rewrite succeeds and replaces the file, keeping its permission bits.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(CodecJpegWriteMetadataFile(wpath.c_str(), block.data(), 30000), CodecOk);
  EXPECT_EQ(ReadFile(path).size(), original.size() - 18 + 30000);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(TempLeftovers(dir, stem), 0u);
  std::remove(path.c_str());
  EXPECT_EQ(CodecJpegWriteMetadataFile(wpath.c_str(), block.data(), 30000), CodecNotFound);
}

struct Extracted {
  CodecStatus status;
  Bytes bytes;
};
// Copies the bytes out before the extractor's buffer is given back; bytes stays empty when there
// was no buffer.
Extracted Thumbnail(const Bytes& file) {
  MemStream s(file);
  uint8_t* copy = nullptr;
  int32_t len = 0;
  Extracted x;
  x.status = CodecJpegExtractThumbnail(s.get(), &copy, &len);
  if (copy != nullptr) x.bytes.assign(copy, copy + len);
  CodecJpegFreeThumbnail(copy);
  return x;
}

Bytes ExifWithThumbnail(const Bytes& thumb, uint32_t statedLength) {
  Tiff t(false);
  // Tag 513 holds the thumbnail's offset from the start of the TIFF data, known only once Build
  // has fixed the size, so it starts as 0 and is patched below. Tag 514 takes the stated length,
  // which callers may set apart from the real one.
  t.Short(Tiff::Ifd0, 274, 1)
      .Add(Tiff::Ifd1, 513, 4, 1, t.U32(0))
      .Add(Tiff::Ifd1, 514, 4, 1, t.U32(statedLength));
  Bytes tiff = t.Build();
  // Point 513 at the thumbnail appended after the structure.
  const uint32_t at = static_cast<uint32_t>(tiff.size());
  // Finds the entry by its big-endian bytes: tag 0x0201 (513) and type 4 in the second type byte.
  // Tag, type and count take 2 + 2 + 4 bytes, so the value sits at p + 8; overwriting its 4 bytes
  // moves nothing else.
  for (size_t p = 0; p + 12 <= tiff.size(); ++p) {
    if (tiff[p] == 0x02 && tiff[p + 1] == 0x01 && tiff[p + 3] == 4) {
      const Bytes v = t.U32(at);
      std::copy(v.begin(), v.end(), tiff.begin() + static_cast<std::ptrdiff_t>(p + 8));
      break;
    }
  }
  return ExifApp1(Cat({tiff, thumb}));
}

TEST(CodecMetadataSegments, ThumbnailExtraction) {
  const Bytes thumb = Cat({Soi(), ImageTail(8, 6)});
  const Bytes icc = Segment(0xE2, Str(std::string("ICC_PROFILE\0\1\1xxxx", 18)));
  EXPECT_EQ(Thumbnail(Cat({Soi(), ExifWithThumbnail(thumb, uint32_t(thumb.size())), ImageTail()})).bytes,
            thumb);
  EXPECT_EQ(
      Thumbnail(Cat({Soi(), XmpApp1(), ExifWithThumbnail(thumb, uint32_t(thumb.size())), icc, ImageTail()}))
          .bytes,
      thumb);
  // Tag 514 missing or 0: the thumbnail runs to the end of the collected segments.
  EXPECT_EQ(Thumbnail(Cat({Soi(), ExifWithThumbnail(thumb, 0), ImageTail()})).bytes, thumb);
  // A stated length beyond the collected segments is cut at their end.
  const Extracted cut = Thumbnail(Cat({Soi(), ExifWithThumbnail(thumb, 60000), ImageTail()}));
  EXPECT_EQ(cut.status, CodecOk);
  EXPECT_EQ(cut.bytes, thumb);
  Tiff none(true);
  none.Short(Tiff::Ifd0, 274, 1);
  EXPECT_EQ(Thumbnail(Cat({Soi(), ExifApp1(none.Build()), ImageTail()})).status, CodecUnsupported);
  EXPECT_EQ(Thumbnail(Str("not a jpeg")).status, CodecUnsupported);

  const Extracted real = Thumbnail(ReadFile(Fixture("le-camera.jpg")));
  ASSERT_EQ(real.status, CodecOk);
  // Must stop the test on failure, since the lines after it index into the bytes. 0xFF 0xD8 is the
  // SOI that opens a JPEG.
  ASSERT_GE(real.bytes.size(), 4u);
  EXPECT_EQ(real.bytes[0], 0xFF);
  EXPECT_EQ(real.bytes[1], 0xD8);
}

TEST(CodecMetadataSegments, FlashPixJoinedInFileOrder) {
  // The ICC segment uses the same 0xE2 marker and sits between two FPXR parts, so the parts must
  // be picked by their id and not by the marker alone.
  const Bytes icc = Segment(0xE2, Str(std::string("ICC_PROFILE\0\1\1xxxx", 18)));
  const Bytes file = Cat({Soi(), Jfif(), ExifSegmentOfSize(100), Fpxr(Str("one-"), 0), icc,
                          Fpxr(Str("two-"), 1), Fpxr(Str("three"), 2), ImageTail()});
  MemStream s(file);
  uint8_t* data = nullptr;
  int32_t size = 0;
  ASSERT_EQ(CodecJpegCollectFlashPix(s.get(), &data, &size), CodecOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)), "one-two-three");
  CodecMemFree(nullptr, data);
  MemStream none(Cat({Soi(), ExifSegmentOfSize(100), icc, ImageTail()}));
  EXPECT_EQ(CodecJpegCollectFlashPix(none.get(), &data, &size), CodecUnsupported);
}

TEST(CodecMetadataSegments, CollectingChecksEveryLength) {
  uint8_t* buf = nullptr;
  int32_t size = 0;
  // One length is below the 2 bytes the field itself takes; the other, 0x4000, claims 16384 bytes
  // where 3 follow. Both must fail without handing out a buffer.
  MemStream bad(Cat({Soi(), Bytes{0xFF, 0xE1, 0x00, 0x01}, ImageTail()}));
  EXPECT_EQ(CodecJpegCollectAppSegments(bad.get(), &buf, &size), CodecBadData);
  MemStream past(Cat({Soi(), Bytes{0xFF, 0xE1, 0x40, 0x00, 1, 2, 3}}));
  EXPECT_EQ(CodecJpegCollectAppSegments(past.get(), &buf, &size), CodecBadData);
  EXPECT_EQ(buf, nullptr);
  const Bytes app = Cat({Jfif(), Segment(0xE3, Str("skipped")), Segment(0xFE, Str("kept"))});
  MemStream good(Cat({Soi(), app, ImageTail()}));
  ASSERT_EQ(CodecJpegCollectAppSegments(good.get(), &buf, &size), CodecOk);
  // SOI and the APP3 segment are gone, the comment is kept, and the kept segments still carry
  // their markers and lengths.
  EXPECT_EQ(Bytes(buf, buf + size), Cat({Jfif(), Segment(0xFE, Str("kept"))}));
  CodecMemFree(nullptr, buf);
}

}  // namespace
