// The image file facade: sizes, loads (upright by Exif Orientation), resampling, saves in every
// format, the Exif of saved JPEGs as exiftool reads it, and saves that fail leaving no file.

#include <dirent.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "codec/facade/ImageIOTools.h"
#include "codec/tests/TestFiles.h"
#include "foundation/AppAutoPtr.h"

namespace {

using namespace MyApp;
using codectest::Bytes;
using codectest::Capture;
using codectest::ReadFile;
using codectest::Shell;
using codectest::TempDir;
namespace fs = std::filesystem;

// Exercises the CImageIOTools facade and its free helpers through real files, with the ImageMagick
// and exiftool command lines as independent readers. Most tests use a fixture that gives each of
// them a new tools object and a new temporary folder, load a small four-colour picture, pass it
// through a load, resize or save, and then judge pixels, sizes, tags or the folder's listing.
// Pictures are read as raw blocks: a 40-byte header, then rows from the top in B, G, R order,
// padded to four bytes. The strip tests compare their results byte for byte with the whole-picture
// calls, so the two roads must change together. Tests of failed saves rely on the folder being
// empty beforehand, since leftovers are found by listing it.
const std::string kFixtures = std::string(LUMETRIX_TESTDATA) + "/codec/facade/";

// Widens byte by byte without decoding, so a path has to be plain ASCII for the wide form to name
// the same file.
std::wstring W(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}
std::wstring W(const fs::path& p) {
  return W(p.string());
}

struct Rgb {
  int r, g, b;
};
// The quadrant colours sit at the extremes of each channel, so two different ones are 255 apart in
// at least one channel, far beyond the default tolerance of Near.
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kYellow{255, 255, 0};

// The pixel at (x, y) of a 24-bit packed image (bytes B, G, R, top row first).
Rgb PixelAt(CImageData* image, int x, int y) {
  // Nothing checks x and y against the size; a caller has to stay inside the picture or the read
  // leaves the block.
  SIZE size{};
  image->GetSize(&size);
  const auto* rows = static_cast<const uint8_t*>(image->GetData()) + 40;
  // Rounds the row up to whole 32-bit words. A width of 17 has 51 bytes of pixels: (408 + 31) / 32
  // = 13 words, so 52 bytes per row. A width of 48 gives 144 with no padding.
  const size_t row = (static_cast<size_t>(size.cx) * 24 + 31) / 32 * 4;
  const uint8_t* p = rows + y * row + x * 3;
  // The bytes lie as B, G, R, so they are picked in reverse to fill r, g, b.
  return Rgb{p[2], p[1], p[0]};
}

::testing::AssertionResult Near(Rgb got, Rgb want, int tolerance = 48) {
  // Each channel is judged on its own and the limit is inclusive: a difference of 48 passes and 49
  // fails. The slack absorbs JPEG loss and the blending of resampling, which make exact colours
  // impossible here.
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want ("
                                       << want.r << "," << want.g << "," << want.b << ")";
}

SIZE SizeOf(CImageData* image) {
  SIZE s{};
  image->GetSize(&s);
  return s;
}

// The four quadrant colours of the fixtures' upright picture, sampled at the quadrant centres.
void ExpectUprightQuadrants(CImageData* image, const std::string& what) {
  // For a 48 x 32 picture the samples are (12, 8), (36, 8), (12, 24) and (36, 24), well away from
  // the borders where colours blend. As the four colours differ, any turn or mirroring puts a
  // wrong colour on at least one sample.
  const SIZE s = SizeOf(image);
  // Adds the caller's label to each failure below, which would otherwise not tell which file or
  // case was being looked at.
  SCOPED_TRACE(what);
  EXPECT_TRUE(Near(PixelAt(image, s.cx / 4, s.cy / 4), kRed));
  EXPECT_TRUE(Near(PixelAt(image, 3 * s.cx / 4, s.cy / 4), kGreen));
  EXPECT_TRUE(Near(PixelAt(image, s.cx / 4, 3 * s.cy / 4), kBlue));
  EXPECT_TRUE(Near(PixelAt(image, 3 * s.cx / 4, 3 * s.cy / 4), kWhite));
}

// exiftool's JSON (numbers as numbers, tags with their groups) of a file.
std::string ExifToolJson(const fs::path& file) {
  // The error output is folded into the result, so a run that fails shows its reason in the
  // message of the check that misses a tag. The path stands in single quotes and must not contain
  // one itself.
  return Capture("exiftool -n -j -G '" + file.string() + "' 2>&1");
}

// The Exif thumbnail of a file, written to `to`.
void ExtractThumbnail(const fs::path& file, const fs::path& to) {
  // Here the error output stays apart, because any text mixed into the captured bytes would spoil
  // the JPEG.
  const std::string bytes = Capture("exiftool -b -ThumbnailImage '" + file.string() + "'");
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before a caller loads it.
  std::ofstream(to, std::ios::binary) << bytes;
}

// Names in a folder, for checking that a failed save left nothing behind.
std::vector<std::string> Listing(const fs::path& dir) {
  // Hidden names are listed too, which matters because temporary files of a save may begin with a
  // dot. The order is unspecified and subfolders count as one name without being entered.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// GoogleTest builds a new fixture for each test, so no loaded picture, failure reason or file
// carries over from one test to the next through these members.
class ImageIOToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tools_ = new CImageIOTools();
    void* out = nullptr;
    EXPECT_EQ(tools_->QueryInterface(IID_IUnknown, &out), E_FAIL);  // answers no interface at all
    // The pointer began as null, so this shows that the refused query wrote nothing usable into
    // it.
    EXPECT_EQ(out, nullptr);
  }
  // Loads a file at its own size as 24-bit BGR; null on failure.
  CAppAutoPtr<CImageData> Load(const std::wstring& path) {
    CImageData* raw = nullptr;
    CAppAutoPtr<CImageData> image;
    // The raw pointer is attached only after a successful load; on failure the empty holder goes
    // back, and callers have to test it before use. The 0 switches off the rounding to even sides.
    if (tools_->LoadImage(path.c_str(), &raw, 0, CodecPixelBgr24)) image.Attach(raw);
    return image;
  }
  // The fixture picture is 48 x 32 and needs no turn. Most resize and save tests start from it,
  // and their expected numbers depend on that size.
  CAppAutoPtr<CImageData> Upright() { return Load(W(kFixtures + "orient-1.jpg")); }

  CAppAutoPtr<CImageIOTools> tools_;
  TempDir dir_;
};

// ---------------------------------------------------------------------------------------------
// Sizes, extensions and small helpers

TEST(ImageIOSizes, FitLimitAndScaleGiveTheDocumentedSizes) {
  // Each row is an image, a box and the size expected from them.
  struct Fit {
    SIZE image, box, want;
  };
  // The longer side meets the box and the other is scaled and cut down: 2000 * 800 / 3000 = 533.3
  // gives 533, and 800 * 800 / 801 = 799.0 gives 799. A picture that already fits is not enlarged,
  // and a zero side in the picture or the box gives 0 x 0. In the last row 100000 * 50000 is
  // 5,000,000,000, more than an unsigned 32-bit value holds.
  for (const Fit& c : {Fit{{3000, 2000}, {800, 800}, {800, 533}}, Fit{{2000, 3000}, {800, 800}, {533, 800}},
                       Fit{{600, 400}, {800, 800}, {600, 400}}, Fit{{3000, 2000}, {0, 0}, {0, 0}},
                       Fit{{0, 10}, {800, 800}, {0, 0}}, Fit{{801, 800}, {800, 800}, {800, 799}},
                       // Products beyond 32 bits still compare correctly.
                       Fit{{100000, 30000}, {50000, 50000}, {50000, 15000}}}) {
    // Starting from -1 proves that the 0 x 0 answers are written by the call and not left over.
    SIZE out{-1, -1};
    FitSizeInBox(&c.image, &c.box, &out);
    EXPECT_EQ(out.cx, c.want.cx) << c.image.cx << "x" << c.image.cy;
    EXPECT_EQ(out.cy, c.want.cy) << c.image.cx << "x" << c.image.cy;
  }

  struct Limit {
    SIZE image, maximum, want;
  };
  // A maximum width of 0 means no limit, even with a height of 5 beside it, whereas a width with a
  // zero height gives an empty size. The failed-save test depends on the same difference: {0, 0}
  // saves at full size and {800, 0} is refused. 1000 * 800 / 1999 = 400.2 shows the cut to 400.
  for (const Limit& c :
       {Limit{{3000, 2000}, {800, 800}, {800, 533}}, Limit{{1999, 1000}, {800, 800}, {800, 400}},
        Limit{{3000, 2000}, {800, 0}, {0, 0}}, Limit{{3000, 2000}, {0, 5}, {3000, 2000}},
        Limit{{2000, 3000}, {800, 800}, {533, 800}}, Limit{{600, 400}, {800, 800}, {600, 400}}}) {
    const SIZE out = LimitSizeToMaximum(c.image, c.maximum);
    EXPECT_EQ(out.cx, c.want.cx) << c.image.cx << "x" << c.image.cy << " max " << c.maximum.cx;
    EXPECT_EQ(out.cy, c.want.cy) << c.image.cx << "x" << c.image.cy << " max " << c.maximum.cx;
  }

  struct Scaled {
    SIZE file;
    int32_t scale;
    SIZE explicitSize;
    int32_t even;
    bool ok;
    SIZE want;
  };
  // An explicit size counts only if both sides are set: {640, 480} wins and even makes the
  // otherwise refused scale 3 acceptable, while {640, 0} is ignored and scale 2 applies. Rounding
  // to even comes last and goes down: 1003 x 667 at scale 2 is 501 x 333, then 500 x 332. It
  // applies to explicit sizes as well, turning 641 x 481 into 640 x 480.
  for (const Scaled& c :
       {Scaled{{4000, 3000}, 4, {0, 0}, 0, true, {1000, 750}}, Scaled{{4000, 3000}, 3, {0, 0}, 0, false, {}},
        Scaled{{4000, 3000}, -1, {0, 0}, 0, false, {}},
        Scaled{{4000, 3000}, 3, {640, 480}, 0, true, {640, 480}},
        Scaled{{4000, 3000}, 8, {641, 481}, 1, true, {640, 480}},
        Scaled{{4000, 3000}, 2, {640, 0}, 0, true, {2000, 1500}},
        Scaled{{1001, 667}, 1, {0, 0}, 1, true, {1000, 666}},
        Scaled{{1003, 667}, 2, {0, 0}, 1, true, {500, 332}}}) {
    SIZE out{-1, -1};
    EXPECT_EQ(ScaledLoadSize(c.file, c.scale, &c.explicitSize, c.even, &out), c.ok) << "scale " << c.scale;
    // The output size has a meaning only when the call accepted the scale, so refused rows leave
    // it unchecked.
    if (c.ok) {
      EXPECT_EQ(out.cx, c.want.cx) << "scale " << c.scale;
      EXPECT_EQ(out.cy, c.want.cy) << "scale " << c.scale;
    }
  }
}

TEST(ImageIOSizes, ExtensionsPixelFormatsAndColourValues) {
  struct Ext {
    const wchar_t* path;
    CodecImageFormat want;
  };
  // Case does not matter and only the last extension of the last path component decides:
  // "b.jpg.bak" is unknown, and the dot in "/dir.jpg/name" belongs to a folder. Unknown, absent
  // and null all give 0, so callers can treat 0 as no format.
  for (const Ext& c : {Ext{L"/a/b.JPEG", 2}, Ext{L"b.jpg", 2}, Ext{L"/x/b.Tiff", 1024}, Ext{L"b.tif", 1024},
                       Ext{L"b.BMP", 1}, Ext{L"b.png", 8}, Ext{L"b.gif", 4}, Ext{L"b.jpg.bak", 0},
                       Ext{L"/dir.jpg/name", 0}, Ext{L"noext", 0}, Ext{nullptr, 0}}) {
    EXPECT_EQ(GetImageFormatFromExtension(c.path), c.want)
        << (c.path ? std::string(c.path, c.path + wcslen(c.path)) : "null");
  }
  for (CodecPixelFormat f : {0x16000777u, 0x16001777u}) EXPECT_EQ(GetPixelFormatBitCount(f), 24);
  for (CodecPixelFormat f : {0x17000777u, 0x17001777u, 0x37000777u, 0x37001777u, 0x37004777u, 0x37005777u}) {
    EXPECT_EQ(GetPixelFormatBitCount(f), 32);
  }
  for (CodecPixelFormat f : {0x44000000u, 0x64000000u}) EXPECT_EQ(GetPixelFormatBitCount(f), 8);
  // A bit count of 0 marks a format as unsupported. The second value here is the one that
  // LoadImage has to refuse in the bad-input test.
  for (CodecPixelFormat f : {0u, 0x15000454u, 0x70000002u}) EXPECT_EQ(GetPixelFormatBitCount(f), 0);

  EXPECT_EQ(SwapRedBlue(0x00112233u), 0x00332211u);
  EXPECT_EQ(SwapRedBlue(0x00FF0000u), 0x000000FFu);
  EXPECT_EQ(SwapRedBlue(0x0000AB00u), 0x0000AB00u);
  EXPECT_EQ(SwapRedBlue(0x01000000u), 0x00000100u);  // a top byte is added into the second

  uint8_t header[40];
  // Filling the block with a non-zero byte first reveals any header field that the call leaves
  // unwritten, including those expected to be 0.
  std::memset(header, 0xEE, sizeof header);
  InitBitmapInfoHeader(header, 5, 3, 24);
  // Puts the little-endian fields together byte by byte, so the check needs neither a header
  // struct nor an aligned buffer.
  auto u32 = [&](int at) {
    return uint32_t(header[at]) | uint32_t(header[at + 1]) << 8 | uint32_t(header[at + 2]) << 16 |
           uint32_t(header[at + 3]) << 24;
  };
  EXPECT_EQ(u32(0), 40u);
  EXPECT_EQ(u32(4), 5u);
  EXPECT_EQ(u32(8), 3u);
  // The 16-bit plane count, which this header format fixes at 1; the bits per pixel follow it.
  EXPECT_EQ(header[12] | header[13] << 8, 1);
  EXPECT_EQ(header[14] | header[15] << 8, 24);
  EXPECT_EQ(u32(16), 0u);
  EXPECT_EQ(u32(20), 16u * 3);  // rows of 15 bytes padded to 16
  for (int at = 24; at < 40; at += 4) EXPECT_EQ(u32(at), 0u);
  // A null header has to be tolerated. The call returns nothing to compare, so this line passes by
  // not crashing.
  InitBitmapInfoHeader(nullptr, 5, 3, 24);
}

// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(ImageIOToolsTest, EveryExifOrientationLoadsUpright) {
  for (int n = 1; n <= 8; ++n) {
    // The files are numbered by the orientation stored in them and are expected to load as one and
    // the same upright picture.
    const std::wstring path = W(kFixtures + "orient-" + std::to_string(n) + ".jpg");
    CAppAutoPtr<CImageData> image = Load(path);
    ASSERT_TRUE(image) << n;
    const SIZE s = SizeOf(image.Get());
    EXPECT_EQ(s.cx, 48) << n;
    EXPECT_EQ(s.cy, 32) << n;
    // 48 pixels of 3 bytes make 144 bytes per row, already a multiple of four; 32 such rows plus
    // the header give 4648.
    EXPECT_EQ(image->GetDataSize(), 40u + 144u * 32) << n;
    // Kind 1 stands for a load at the file's own size; the table of sizes and scales further down
    // expects other values for fitted and scaled loads.
    EXPECT_EQ(image->GetKind(), 1) << n;
    ExpectUprightQuadrants(image.Get(), "orientation " + std::to_string(n));

    // The reported size is the size the photo loads at.
    ImageFileInfo info{};
    ASSERT_TRUE(tools_->ReadExifInfo(path.c_str(), &info)) << n;
    EXPECT_EQ(info.width, 48) << n;
    EXPECT_EQ(info.height, 32) << n;
    EXPECT_EQ(info.format, 2) << n;
    EXPECT_EQ(info.bitsPerPixel, 24) << n;

    // Orientations 5 to 8 include a quarter turn, so their pixels are stored as 32 x 48. The call
    // takes the stored size and has to exchange the sides in place, giving 48 x 32 for all eight.
    SIZE size{n >= 5 ? 32 : 48, n >= 5 ? 48 : 32};
    int32_t rotation = -1, mirror = -1;
    CodecStream* stream = CodecStreamOpenFile(path.c_str(), CodecStreamModeRead);
    ASSERT_NE(stream, nullptr);
    // The normal orientation 1 is reported as 0, so a caller can read a zero result as nothing to
    // do.
    EXPECT_EQ(CImageIOTools::GetExifOrientation(stream, &size, &rotation, &mirror), n == 1 ? 0 : n);
    CodecStreamClose(stream);
    EXPECT_EQ(size.cx, 48) << n;
    EXPECT_EQ(size.cy, 32) << n;
    // Both tables are indexed by the orientation; entry 0 is padding because the loop starts at 1.
    // The angles are clockwise.
    static constexpr int32_t kRotation[9] = {0, 0, 0, 180, 0, 270, 90, 90, 270};
    // 1 mirrors left to right and 2 top to bottom, applied after the turn. Orientation 5 is a
    // transposed picture: 270 degrees and then a top-to-bottom flip puts it right, while the same
    // flip before the turn would serve orientation 7.
    static constexpr int32_t kMirror[9] = {0, 0, 1, 0, 2, 2, 0, 2, 0};
    EXPECT_EQ(rotation, kRotation[n]) << n;
    EXPECT_EQ(mirror, kMirror[n]) << n;
  }
}

TEST_F(ImageIOToolsTest, OrientationsOutsideTheStandardKeepTheStoredPictureAndSize) {
  // Orientation 12 is no turn: the photo loads as stored and is reported at that size.
  const fs::path odd = dir_.path / "orient-12.jpg";
  // exiftool writes a changed copy and leaves the fixture alone; with -n it takes 12 as a raw
  // number instead of looking for the name of an orientation.
  ASSERT_TRUE(
      Shell("exiftool -q -n -o '" + odd.string() + "' -Orientation=12 '" + kFixtures + "orient-6.jpg'"));
  CAppAutoPtr<CImageData> image = Load(W(odd));
  ASSERT_TRUE(image);
  EXPECT_EQ(SizeOf(image.Get()).cx, 32);
  EXPECT_EQ(SizeOf(image.Get()).cy, 48);
  // Stored turned a quarter counter-clockwise: red is now bottom left.
  EXPECT_TRUE(Near(PixelAt(image.Get(), 8, 40), kRed));
  ImageFileInfo info{};
  // ReadExifInfo has to agree with the loader here too. If it exchanged the sides for any value
  // above 4, it would announce 48 x 32 for a picture that loads as 32 x 48.
  ASSERT_TRUE(tools_->ReadExifInfo(W(odd).c_str(), &info));
  EXPECT_EQ(info.width, 32);
  EXPECT_EQ(info.height, 48);
}

TEST_F(ImageIOToolsTest, LoadsGiveTheRequestedSizesAndScales) {
  const fs::path png = dir_.path / "wide.png", jpg = dir_.path / "big.jpg", thin = dir_.path / "thin.bmp";
  // The "!" makes ImageMagick take the exact size and ignore the proportions. Two odd sides make
  // both the rounding to even and the cut after a division visible.
  ASSERT_TRUE(Shell("convert '" + kFixtures + "orient-1.jpg' -resize 101x67! '" + png.string() + "'"));
  ASSERT_TRUE(
      Shell("convert '" + kFixtures + "orient-1.jpg' -resize 400x300! -quality 95 '" + jpg.string() + "'"));
  // One pixel wide, so that rounding to even or dividing by a scale leaves a width of 0, which has
  // to be refused.
  ASSERT_TRUE(Shell("convert -size 1x50 xc:gray '" + thin.string() + "'"));

  struct Case {
    const char* what;
    fs::path file;
    int op;  // 0 load, 1 fit, 2 scaled
    int32_t arg;
    SIZE explicitSize;
    int32_t even;
    bool ok;
    SIZE want;
    // The value expected from GetKind: 1 for the file's own size, -1 for a fitted load, and for a
    // scaled load the scale that was asked for.
    int32_t kind;
  };
  // Fit 80 gives 67 * 80 / 101 = 53.07, so 53, and scale 8 gives 300 / 8 = 37.5, so 37. Turned
  // files are measured upright: orient-8.jpg is stored as 32 x 48, yet scale 2 yields 24 x 16.
  // With an explicit size the kind still reports the requested scale, even 3, which alone would be
  // refused.
  const Case cases[] = {
      {"own size", png, 0, 0, {}, 0, true, {101, 67}, 1},
      {"even", png, 0, 0, {}, 1, true, {100, 66}, 1},
      {"even, one pixel wide", thin, 0, 0, {}, 1, false, {}, 0},
      {"fit 80", png, 1, 80, {}, 0, true, {80, 53}, -1},
      {"fit larger than the file", png, 1, 800, {}, 0, true, {101, 67}, -1},
      {"fit 0", png, 1, 0, {}, 0, false, {}, 0},
      {"jpeg scale 4", jpg, 2, 4, {}, 0, true, {100, 75}, 4},
      {"jpeg scale 8", jpg, 2, 8, {}, 0, true, {50, 37}, 8},
      {"jpeg scale 2 even", jpg, 2, 2, {}, 1, true, {200, 150}, 2},
      {"jpeg scale 3", jpg, 2, 3, {}, 0, false, {}, 0},
      {"jpeg explicit", jpg, 2, 3, {64, 48}, 0, true, {64, 48}, 3},
      {"jpeg fit", jpg, 1, 80, {}, 0, true, {80, 60}, -1},
      {"turned jpeg fit", fs::path(kFixtures + "orient-6.jpg"), 1, 24, {}, 0, true, {24, 16}, -1},
      {"turned jpeg scale 2", fs::path(kFixtures + "orient-8.jpg"), 2, 2, {}, 0, true, {24, 16}, 2},
      {"jpeg own size", jpg, 0, 0, {}, 0, true, {400, 300}, 1},
      {"png scale 2", png, 2, 2, {}, 0, true, {50, 33}, 2},
      {"scale 8 on a 1-pixel-wide file", thin, 2, 8, {}, 0, false, {}, 0},
  };
  for (const Case& c : cases) {
    CImageData* raw = nullptr;
    const std::wstring path = W(c.file);
    BOOL ok = 0;
    if (c.op == 0) ok = tools_->LoadImage(path.c_str(), &raw, c.even, CodecPixelBgr24);
    if (c.op == 1) ok = tools_->LoadImageFit(path.c_str(), &raw, c.arg, CodecPixelBgr24);
    if (c.op == 2)
      ok = tools_->LoadImageScaled(path.c_str(), &raw, c.arg, &c.explicitSize, c.even, CodecPixelBgr24);
    // BOOL is an integer type, so it is turned into a truth value before the comparison with bool.
    EXPECT_EQ(ok != 0, c.ok) << c.what;
    if (!ok) {
      // A refused load has to leave the caller's pointer null, so there is nothing to release on
      // this path.
      EXPECT_EQ(raw, nullptr) << c.what;
      continue;
    }
    CAppAutoPtr<CImageData> image;
    image.Attach(raw);
    EXPECT_EQ(SizeOf(raw).cx, c.want.cx) << c.what;
    EXPECT_EQ(SizeOf(raw).cy, c.want.cy) << c.what;
    EXPECT_EQ(raw->GetKind(), c.kind) << c.what;
    // The header inside the block must agree with GetSize. The two low bytes of each little-endian
    // side are enough for sizes below 65536.
    const uint8_t* h = static_cast<const uint8_t*>(raw->GetData());
    EXPECT_EQ(h[4] | h[5] << 8, c.want.cx) << c.what;
    EXPECT_EQ(h[8] | h[9] << 8, c.want.cy) << c.what;
    ExpectUprightQuadrants(raw, c.what);
  }
}

TEST_F(ImageIOToolsTest, BadInputFailsAndWritesNoImage) {
  const fs::path junk = dir_.path / "junk.jpg", cut = dir_.path / "cut.jpg";
  {
    // Temporaries write both files, so they are closed and flushed before the loads begin.
    std::ofstream(junk, std::ios::binary) << "not an image at all";
    const Bytes whole = ReadFile(kFixtures + "source.jpg");
    // Only the first 300 bytes are kept: the file begins like the real photo and then stops.
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), 300);
  }
  // The last entry is the folder itself, a path that exists but holds no image data.
  for (const fs::path& p : {dir_.path / "missing.jpg", junk, cut, dir_.path}) {
    CImageData* raw = nullptr;
    EXPECT_EQ(tools_->LoadImage(W(p).c_str(), &raw, 0, CodecPixelBgr24), 0) << p;
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(tools_->LoadImageFit(W(p).c_str(), &raw, 50, CodecPixelBgr24), 0) << p;
    EXPECT_EQ(raw, nullptr);
  }
  // The sevens stand for the caller's earlier contents; a failed read must not overwrite them.
  ImageFileInfo info{7, 7, 7, 7, 7};
  EXPECT_EQ(tools_->ReadExifInfo(W(junk).c_str(), &info), 0);
  EXPECT_EQ(info.width, 7);
  CImageData* raw = nullptr;
  EXPECT_EQ(tools_->LoadImage(nullptr, &raw, 0, CodecPixelBgr24), 0);
  // A pixel format the facade does not lay out.
  EXPECT_EQ(tools_->LoadImage(W(kFixtures + "orient-1.jpg").c_str(), &raw, 0, 0x15000454u), 0);
  EXPECT_EQ(raw, nullptr);
}

TEST_F(ImageIOToolsTest, EachThreadHearsWhyItsOwnLoadFailed) {
  // The loaders of several photo sets decode through one object at once: a load on another thread
  // neither clears nor overwrites the reason this thread's load failed.
  const std::wstring missing = W(dir_.path / "missing.jpg"), good = W(kFixtures + "orient-1.jpg");
  // The two promises force the order that matters: the loader thread fails first, this thread then
  // loads successfully, and only after that does the loader ask for its reason. Without them the
  // good load could finish first and the test would prove nothing.
  std::promise<void> failed, otherLoaded;
  std::string heard = "not asked";
  std::thread loader([&] {
    CImageData* raw = nullptr;
    EXPECT_EQ(tools_->LoadImage(missing.c_str(), &raw, 0, CodecPixelBgr24), 0);
    failed.set_value();
    otherLoaded.get_future().wait();
    heard = tools_->LastLoadFailure();
  });
  failed.get_future().wait();
  CImageData* raw = nullptr;
  EXPECT_TRUE(tools_->LoadImage(good.c_str(), &raw, 0, CodecPixelBgr24));
  CAppAutoPtr<CImageData> image;
  image.Attach(raw);
  // The successful load leaves this thread with an empty reason, although the other thread's
  // failure happened on the same object.
  EXPECT_EQ(tools_->LastLoadFailure(), "");
  otherLoaded.set_value();
  // After the join, heard can be read without a race, and the locals that the thread captured by
  // reference are no longer in use.
  loader.join();
  EXPECT_EQ(heard, "the file cannot be opened");
}

TEST_F(ImageIOToolsTest, FourByteOutputOfThreeByteFilesIsOpaque) {
  // A 24-bit BMP decoded into 32-bit rows: the decoder writes the colour bytes only, so the fourth
  // byte is whatever the facade put there first. It must be opaque, not what the heap held.
  const fs::path bmp = dir_.path / "rgb.bmp";
  ASSERT_TRUE(Shell("convert '" + kFixtures + "orient-1.jpg' -type truecolor BMP3:'" + bmp.string() + "'"));
  for (CodecPixelFormat format : {0x17000777u, 0x37000777u}) {
    // Eight blocks of the size of the expected result, 40 + 48 * 32 * 4 = 6184 bytes, are filled
    // with 0x5A and freed again. The allocator is then likely to hand one of them to the load, so
    // fourth bytes that nobody sets would show up as 0x5A and not as a lucky value.
    std::vector<void*> dirt;
    for (int i = 0; i < 8; ++i) {
      void* p = std::malloc(40 + 48 * 32 * 4);
      std::memset(p, 0x5A, 40 + 48 * 32 * 4);
      dirt.push_back(p);
    }
    for (void* p : dirt) std::free(p);
    CImageData* raw = nullptr;
    ASSERT_TRUE(tools_->LoadImage(W(bmp).c_str(), &raw, 0, format));
    CAppAutoPtr<CImageData> image;
    image.Attach(raw);
    ASSERT_EQ(raw->GetDataSize(), 40u + 48 * 32 * 4);
    const auto* px = static_cast<const uint8_t*>(raw->GetData()) + 40;
    // Bad pixels are counted and reported as one number, which avoids up to 1536 separate
    // failures.
    int wrong = 0;
    for (int i = 0; i < 48 * 32; ++i) wrong += px[i * 4 + 3] != 255;
    EXPECT_EQ(wrong, 0) << std::hex << format;
    EXPECT_TRUE(Near(Rgb{px[2], px[1], px[0]}, kRed));
  }
}

// ---------------------------------------------------------------------------------------------
// Resampling

TEST_F(ImageIOToolsTest, ResizeCropAndMaskGiveTheirSizesAndContent) {
  CAppAutoPtr<CImageData> upright = Upright();
  ASSERT_TRUE(upright);

  CImageData* raw = nullptr;
  ASSERT_TRUE(tools_->ResizeImage(upright.Get(), &raw, SIZE{24, 16}));
  CAppAutoPtr<CImageData> small;
  small.Attach(raw);
  EXPECT_EQ(SizeOf(raw).cx, 24);
  EXPECT_EQ(SizeOf(raw).cy, 16);
  // 24 pixels take 72 bytes per row, which needs no padding.
  EXPECT_EQ(raw->GetDataSize(), 40u + 72 * 16);
  ExpectUprightQuadrants(raw, "resized");

  // A crop of the top right quadrant, blown up.
  const CodecRect green{28, 2, 44, 14};
  SIZE target{30, 20};
  raw = nullptr;
  ASSERT_TRUE(tools_->CropResizeImage(upright.Get(), &green, &target, &raw));
  CAppAutoPtr<CImageData> crop;
  crop.Attach(raw);
  EXPECT_EQ(SizeOf(raw).cx, 30);
  EXPECT_EQ(SizeOf(raw).cy, 20);
  // The target goes in by address and has to come back unchanged, as the calls below use it again.
  EXPECT_EQ(target.cx, 30);
  // The four corners and the middle are enough to expose a crop that is shifted or reaches too far
  // on any side.
  for (auto [x, y] : {std::pair{0, 0}, {29, 0}, {0, 19}, {29, 19}, {15, 10}}) {
    EXPECT_TRUE(Near(PixelAt(raw, x, y), kGreen)) << x << "," << y;
  }
  // The whole image as the rectangle is a plain resize.
  const CodecRect whole{0, 0, 48, 32};
  raw = nullptr;
  ASSERT_TRUE(tools_->CropResizeImage(upright.Get(), &whole, &target, &raw));
  CAppAutoPtr<CImageData> all;
  all.Attach(raw);
  ExpectUprightQuadrants(raw, "whole-image crop");
  // The right edge at 60 lies beyond the width of 48; such a rectangle is refused and not clipped.
  const CodecRect outside{40, 0, 60, 10};
  raw = nullptr;
  EXPECT_EQ(tools_->CropResizeImage(upright.Get(), &outside, &target, &raw), 0);
  EXPECT_EQ(raw, nullptr);

  // A mask 10 x 4 whose left half is 0 and right half 200, to 5 x 2.
  std::vector<uint8_t> mask(40 + 12 * 4, 0);
  InitBitmapInfoHeader(mask.data(), 10, 4, 8);
  // Sets pixels 5 to 9 of each row; the two padding bytes behind them stay 0.
  for (int y = 0; y < 4; ++y) std::memset(&mask[40 + y * 12 + 5], 200, 5);
  void* block = nullptr;
  ASSERT_TRUE(tools_->ResizeMask(mask.data(), &block, SIZE{4, 2}));
  const auto* m = static_cast<const uint8_t*>(block);
  EXPECT_EQ(m[4], 4);
  EXPECT_EQ(m[8], 2);
  EXPECT_EQ(m[14], 8);
  // A width of 4 needs no padding, so the two rows begin at bytes 40 and 44. Just the outer
  // columns are compared, because the middle ones may hold blends of 0 and 200.
  EXPECT_EQ(m[40], 0);
  EXPECT_EQ(m[43], 200);
  EXPECT_EQ(m[44], 0);
  EXPECT_EQ(m[47], 200);
  // The mask comes back as a bare malloc block with its own header, so the caller has to release
  // it with free.
  std::free(block);

  // Empty targets and images without pixels are refused.
  CAppAutoPtr<CImageData> empty = new CImageData();
  raw = nullptr;
  EXPECT_EQ(tools_->ResizeImage(upright.Get(), &raw, SIZE{0, 5}), 0);
  EXPECT_EQ(tools_->ResizeImage(empty.Get(), &raw, SIZE{5, 5}), 0);
  EXPECT_EQ(tools_->CropResizeImage(empty.Get(), &whole, &target, &raw), 0);
  EXPECT_EQ(tools_->SaveImage(empty.Get(), SIZE{5, 5}, W(dir_.path / "e.png").c_str(), 90, CodecPixelBgr24,
                              nullptr, nullptr),
            0);
  // One check covers the refused resizes and the refused crop above, which all share this pointer.
  EXPECT_EQ(raw, nullptr);
  block = nullptr;
  EXPECT_EQ(tools_->ResizeMask(mask.data(), &block, SIZE{0, 2}), 0);
  EXPECT_EQ(block, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST_F(ImageIOToolsTest, SavedFilesOfEveryFormatReadBackUpright) {
  CAppAutoPtr<CImageData> upright = Upright();
  ASSERT_TRUE(upright);
  // "out.jpg" and "out.JPEG" are two files on a case-sensitive file system, and the count of six
  // at the end depends on that.
  for (const char* name : {"out.bmp", "out.png", "out.tif", "out.jpg", "out.JPEG"}) {
    const fs::path file = dir_.path / name;
    // The second size is written over the file of the first, so replacing an existing file is
    // covered in every format.
    for (SIZE size : {SIZE{48, 32}, SIZE{24, 16}}) {
      ASSERT_TRUE(
          tools_->SaveImage(upright.Get(), size, W(file).c_str(), 95, CodecPixelBgr24, nullptr, nullptr))
          << name;
      // An independent reader sees the picture the right way up at the saved size.
      const fs::path ppm = dir_.path / "check.ppm";
      // Reading the file with ImageMagick catches mistakes that this library's writer and reader
      // would both make and so hide from each other.
      ASSERT_TRUE(Shell("convert '" + file.string() + "' '" + ppm.string() + "'")) << name;
      CAppAutoPtr<CImageData> back = Load(W(file));
      ASSERT_TRUE(back) << name;
      EXPECT_EQ(SizeOf(back.Get()).cx, size.cx) << name;
      EXPECT_EQ(SizeOf(back.Get()).cy, size.cy) << name;
      ExpectUprightQuadrants(back.Get(), name);
      const Bytes p = ReadFile(ppm);
      // P6 header "P6\nW H\n255\n", then the top-left pixel.
      size_t at = 0;
      // The position moves on after each byte is counted, so it stops on the first byte behind the
      // third newline, which is the red value of the first pixel.
      for (int lines = 0; lines < 3 && at < p.size(); ++at) lines += p[at] == '\n';
      // Guards the reads below against a check image that is empty or too short.
      ASSERT_LT(at + 3, p.size());
      EXPECT_TRUE(Near(Rgb{p[at], p[at + 1], p[at + 2]}, kRed))
          << name << " top left as ImageMagick reads it";
    }
  }
  EXPECT_EQ(Listing(dir_.path).size(), 6u);  // the five files and the check image, nothing else
}

TEST_F(ImageIOToolsTest, SavedJpegCarriesTheSourceExifWithTheSavedSize) {
  CAppAutoPtr<CImageData> upright = Upright();
  ASSERT_TRUE(upright);
  const fs::path out = dir_.path / "export.jpg";
  const std::wstring source = W(kFixtures + "source.jpg");
  SIZE saved{};
  // The size is a maximum here, not the final size: 48 x 32 limited to 40 x 40 gives 32 * 40 / 48
  // = 26.7, so 40 x 26. The size used comes back in saved, and the Exif dimensions have to match
  // it.
  ASSERT_TRUE(tools_->SaveImageFile(upright.Get(), SIZE{40, 40}, W(out).c_str(), &saved, 90, CodecPixelBgr24,
                                    source.c_str(), L"Lumetrix 1.0"));
  EXPECT_EQ(saved.cx, 40);
  EXPECT_EQ(saved.cy, 26);

  const std::string json = ExifToolJson(out);
  for (const char* want :
       {"\"EXIF:Orientation\": 1", "\"EXIF:ExifImageWidth\": 40", "\"EXIF:ExifImageHeight\": 26",
        "\"EXIF:Software\": \"Lumetrix 1.0\"", "\"EXIF:Make\": \"FacadeMaker\"",
        "\"EXIF:Model\": \"Facade Cam 2\"", "\"EXIF:DateTimeOriginal\": \"2009:07:14 18:05:33\"",
        "\"EXIF:ISO\": 200", "\"EXIF:FNumber\": 4", "\"EXIF:MeteringMode\": 5",
        "\"EXIF:GPSLatitudeRef\": \"S\"", "\"EXIF:GPSLatitude\": 33.5", "\"File:ImageWidth\": 40",
        "\"File:ImageHeight\": 26",
        // The colour profile and the XMP of the source survive the export.
        "\"ICC_Profile:ProfileClass\": \"mntr\"", "\"ICC_Profile:ProfileCMMType\": \"lcms\"",
        "\"XMP:Title\": \"Facade XMP title\""}) {
    EXPECT_NE(json.find(want), std::string::npos) << want << "\n" << json;
  }
  // exiftool reports a damaged tag structure as a warning, so its absence is what shows that the
  // rewritten metadata is well formed.
  EXPECT_EQ(json.find("Warning"), std::string::npos) << json;

  // The thumbnail shows the saved picture, not the source's yellow one.
  const fs::path thumb = dir_.path / "thumb.jpg";
  ExtractThumbnail(out, thumb);
  CAppAutoPtr<CImageData> t = Load(W(thumb));
  ASSERT_TRUE(t);
  EXPECT_EQ(SizeOf(t.Get()).cx, 40);  // never enlarged beyond the saved image
  EXPECT_EQ(SizeOf(t.Get()).cy, 26);
  ExpectUprightQuadrants(t.Get(), "thumbnail");
  // The point lies in the bottom right quadrant, which is white in the saved picture. White and
  // yellow differ by 255 in blue, so a thumbnail left over from the source would be noticed.
  EXPECT_FALSE(Near(PixelAt(t.Get(), 30, 20), kYellow));
  // The -G1 option names the exact directory, which separates the thumbnail's own orientation from
  // that of the main image.
  const std::string ifd1 = Capture("exiftool -n -j -G1 -IFD1:Orientation '" + out.string() + "'");
  EXPECT_NE(ifd1.find("\"IFD1:Orientation\": 1"), std::string::npos) << ifd1;

  // A photo as large as the thumbnail box and more gets a thumbnail fitted into 160 x 120.
  const fs::path big = dir_.path / "big.jpg";
  // Unlike SaveImageFile, this call takes the size as exact and enlarges the 48 x 32 picture to
  // 480 x 320.
  ASSERT_TRUE(tools_->SaveImage(upright.Get(), SIZE{480, 320}, W(big).c_str(), 80, CodecPixelBgr24,
                                source.c_str(), nullptr));
  ExtractThumbnail(big, thumb);
  t = Load(W(thumb));
  ASSERT_TRUE(t);
  EXPECT_EQ(SizeOf(t.Get()).cx, 160);
  // 320 * 160 / 480 = 106.7 is rounded to the nearest value for the thumbnail, whereas the saved
  // picture's 26.7 above was cut to 26.
  EXPECT_EQ(SizeOf(t.Get()).cy, 107);
  ExpectUprightQuadrants(t.Get(), "large thumbnail");
  const std::string bigJson = ExifToolJson(big);
  // Without a software text the source's own value is kept.
  EXPECT_NE(bigJson.find("\"EXIF:Software\": \"CamFirmware\""), std::string::npos) << bigJson;
}

TEST_F(ImageIOToolsTest, SavingOverTheSourceKeepsItsExif) {
  // The name has 234 bytes of the 255 that common Linux file systems allow, so a temporary name
  // made by adding more than 21 bytes to it could not be created.
  const fs::path photo = dir_.path / (std::string(230, 'p') + ".jpg");  // no room for a longer name
  fs::copy_file(kFixtures + "source.jpg", photo);
  CAppAutoPtr<CImageData> image = Load(W(photo));
  ASSERT_TRUE(image);
  // Source and destination are the same path, so the metadata has to be taken from the old file
  // before the new one replaces it.
  ASSERT_TRUE(tools_->SaveImage(image.Get(), SIZE{32, 24}, W(photo).c_str(), 90, CodecPixelBgr24,
                                W(photo).c_str(), L"Edited"));
  const std::string json = ExifToolJson(photo);
  for (const char* want : {"\"EXIF:Make\": \"FacadeMaker\"", "\"EXIF:Software\": \"Edited\"",
                           "\"File:ImageWidth\": 32", "\"XMP:Title\": \"Facade XMP title\""}) {
    EXPECT_NE(json.find(want), std::string::npos) << want << "\n" << json;
  }
  EXPECT_EQ(Listing(dir_.path).size(), 1u);
}

TEST_F(ImageIOToolsTest, SavedJpegWithoutSourceGetsAFreshExifBlock) {
  CAppAutoPtr<CImageData> upright = Upright();
  ASSERT_TRUE(upright);
  // No source and a source that does not exist must lead to the same result: the save succeeds
  // with a new block, and a missing source is not an error.
  for (const bool missingSource : {false, true}) {
    const fs::path out = dir_.path / "fresh.jpg";
    const std::wstring gone = W(dir_.path / "gone.jpg");
    ASSERT_TRUE(tools_->SaveImage(upright.Get(), SIZE{48, 32}, W(out).c_str(), 90, CodecPixelBgr24,
                                  missingSource ? gone.c_str() : nullptr, L"Tool"));
    const std::string json = ExifToolJson(out);
    for (const char* want : {"\"EXIF:Orientation\": 1", "\"EXIF:ExifImageWidth\": 48",
                             "\"EXIF:ExifImageHeight\": 32", "\"EXIF:Software\": \"Tool\""}) {
      EXPECT_NE(json.find(want), std::string::npos) << want << "\n" << json;
    }
    // These are plain substring searches over the whole JSON, so any tag whose name or group
    // contains one of them makes the check fail.
    for (const char* absent : {"Make", "ThumbnailImage", "ICC_Profile", "XMP:", "Warning"}) {
      EXPECT_EQ(json.find(absent), std::string::npos) << absent << "\n" << json;
    }
  }
}

TEST_F(ImageIOToolsTest, ParseExifReadsTheShownFields) {
  CodecMetadata* metadata = nullptr;
  ASSERT_EQ(CodecMetadataCreate(nullptr, &metadata), CodecOk);
  CodecStream* stream = CodecStreamOpenFile(W(kFixtures + "source.jpg").c_str(), CodecStreamModeRead);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(CodecMetadataLoad(metadata, stream), CodecOk);
  // The stream is closed before the first parse, so the metadata must not depend on it any longer.
  CodecStreamClose(stream);

  ExifInfo info;
  InitExifInfo(&info);
  // All mask bits are set, which selects every field; the narrower mask further down shows what
  // happens to the others.
  ASSERT_TRUE(CImageIOTools::ParseExif(metadata, 0xFFFFFFFFu, &info));
  EXPECT_EQ(info.size, 1700u);
  EXPECT_EQ(std::u16string(info.exifVersion), u"0232");
  EXPECT_EQ(std::u16string(info.make), u"FacadeMaker");
  EXPECT_EQ(std::u16string(info.model), u"Facade Cam 2");
  EXPECT_EQ(std::u16string(info.software), u"CamFirmware");
  EXPECT_EQ(info.isoSpeedRatings, 200);
  // Fractions are compared by multiplying across, so 1/250 and 4/1000 would both pass. The
  // exposure bias of -1/2 and the brightness of 29/4 are checked the same way.
  EXPECT_EQ(info.exposureTime[0] * 250, info.exposureTime[1]);
  EXPECT_EQ(info.fNumber[0], 4 * info.fNumber[1]);
  // 14 July 2009 18:05:33 as 100 ns ticks since 1601.
  const uint64_t ticks = (uint64_t{1247594733} + 11644473600u) * 10000000u;
  EXPECT_EQ(info.dateTimeOriginal.dwLowDateTime, static_cast<uint32_t>(ticks));
  EXPECT_EQ(info.dateTimeOriginal.dwHighDateTime, static_cast<uint32_t>(ticks >> 32));
  EXPECT_EQ(info.exposureBiasValue[0] * 2, -info.exposureBiasValue[1]);
  EXPECT_EQ(info.flash, 1);
  EXPECT_EQ(info.focalLength[0], 50 * info.focalLength[1]);
  EXPECT_EQ(info.exposureMode, 0);
  EXPECT_EQ(info.exposureProgram, 2);
  EXPECT_EQ(info.meteringMode, 5);
  EXPECT_EQ(info.gpsLatitudeRef, 'S');
  EXPECT_EQ(info.gpsLatitude[0], 33 * info.gpsLatitude[1]);
  EXPECT_EQ(info.gpsLongitudeRef, 'E');
  EXPECT_EQ(info.gpsLongitude[0], 151 * info.gpsLongitude[1]);
  EXPECT_EQ(info.gpsAltitudeRef, 0);
  EXPECT_EQ(info.gpsAltitude[0], 12 * info.gpsAltitude[1]);
  EXPECT_EQ(info.colorSpace, 1);
  EXPECT_EQ(info.orientation, 1u);
  EXPECT_EQ(info.whiteBalance, 0);
  EXPECT_EQ(info.brightnessValue[0] * 4, 29 * info.brightnessValue[1]);
  EXPECT_EQ(info.contrast, 1);
  EXPECT_EQ(info.saturation, 2);

  // Only the selected fields are read; ExifVersion always is.
  InitExifInfo(&info);
  ASSERT_TRUE(CImageIOTools::ParseExif(metadata, kExifInfoMake | kExifInfoFlash, &info));
  EXPECT_EQ(std::u16string(info.make), u"FacadeMaker");
  EXPECT_EQ(info.flash, 1);
  EXPECT_EQ(std::u16string(info.model), u"");
  EXPECT_EQ(info.meteringMode, -1);
  EXPECT_EQ(info.isoSpeedRatings, 0);
  EXPECT_EQ(std::u16string(info.exifVersion), u"0232");
  CodecMetadataDestroy(metadata);

  // Dates: numbers the text lacks stay 0; a text without a valid date leaves the field alone.
  struct DateCase {
    const char* text;
    bool converts;
    uint64_t unixSeconds;
  };
  // A date alone counts as midnight. Blanks and 30 February do not convert. The first day of 1601
  // converts to 0 ticks, so a zero result is a valid date and differs from a field that was left
  // alone.
  for (const DateCase& c :
       {DateCase{"2009:07:14", true, 1247529600}, DateCase{"    :  :     :  :  ", false, 0},
        DateCase{"2009:02:30 00:00:00", false, 0}, DateCase{"1601:01:01 00:00:00", true, 0}}) {
    ASSERT_EQ(CodecMetadataCreate(nullptr, &metadata), CodecOk);
    char text[20] = {};
    // At most 19 characters are copied into a zeroed array of 20, so the text stays terminated and
    // shorter texts are filled up with zeros.
    std::strncpy(text, c.text, 19);
    ASSERT_EQ(CodecMetadataSetTag(metadata, 36867, text, 20), CodecOk) << c.text;
    InitExifInfo(&info);
    // The sevens reveal whether the parser wrote to the field at all, which a zero could not, as
    // zero is a valid result.
    info.dateTimeOriginal = FILETIME{7, 7};
    ASSERT_TRUE(CImageIOTools::ParseExif(metadata, kExifInfoDateTimeOriginal, &info));
    // The 1601 case lies before the Unix epoch and cannot be given as an unsigned count of Unix
    // seconds, so its 0 is a marker for zero ticks and skips the conversion.
    const uint64_t want = c.unixSeconds == 0 && c.converts ? 0 : (c.unixSeconds + 11644473600u) * 10000000u;
    if (c.converts) {
      EXPECT_EQ(info.dateTimeOriginal.dwLowDateTime, static_cast<uint32_t>(want)) << c.text;
      EXPECT_EQ(info.dateTimeOriginal.dwHighDateTime, static_cast<uint32_t>(want >> 32)) << c.text;
    } else {
      EXPECT_EQ(info.dateTimeOriginal.dwLowDateTime, 7u) << c.text;
    }
    CodecMetadataDestroy(metadata);
  }
  EXPECT_EQ(CImageIOTools::ParseExif(nullptr, 0, &info), 0);
}

// ---------------------------------------------------------------------------------------------
// Failed saves

// Runs fn with the process's file size limit at `limit` bytes (writes past it fail).
template <typename Fn>
void WithFileSizeLimit(rlim_t limit, Fn fn) {
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write just fails with an error, as it would on a full disk.
  auto handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary process may
  // raise the soft one again afterwards.
  small.rlim_cur = limit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit holds for the whole process, so other threads that write files during this call are
  // affected too. The callbacks have to return normally, since an exception would skip the two
  // restoring calls below.
  fn();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, handler);
}

TEST_F(ImageIOToolsTest, FailedSavesLeaveNoFileAndKeepAnExistingOne) {
  CAppAutoPtr<CImageData> upright = Upright();
  ASSERT_TRUE(upright);
  const std::wstring source = W(kFixtures + "source.jpg");
  // The size of a complete export, so that a limit can fall between the image and its Exif.
  const fs::path probe = dir_.path / "probe.jpg";
  ASSERT_TRUE(tools_->SaveImage(upright.Get(), SIZE{48, 32}, W(probe).c_str(), 90, CodecPixelBgr24,
                                source.c_str(), L"Tool"));
  // A limit one byte below this size lets nearly all of the export through and stops it at the
  // very end.
  const uintmax_t complete = fs::file_size(probe);
  // The loop below expects an empty folder after each case, so the probe has to go first.
  fs::remove(probe);

  struct Case {
    const char* what;
    std::string name;
    SIZE maximum;
    rlim_t limit;  // 0: none
  };
  // A maximum of {0, 0} sets no bound on the size, so those rows fail for the reason in their
  // label. The cases share one folder, and a file left by one would also fail the ones after it.
  const Case cases[] = {
      {"folder missing", "nowhere/out.jpg", {0, 0}, 0},
      {"gif cannot be written", "out.gif", {0, 0}, 0},
      {"unknown extension", "out.jpg.bak", {0, 0}, 0},
      {"empty maximum", "out.jpg", {800, 0}, 0},
      {"disk full while writing the image", "out.png", {0, 0}, 100},
      {"disk full while writing the jpeg", "out.jpg", {0, 0}, 100},
      {"disk full while writing the exif", "out.jpg", {0, 0}, complete - 1},
  };
  for (const Case& c : cases) {
    const fs::path out = dir_.path / c.name;
    SIZE saved{-1, -1};
    // Starting from 1 makes sure that the zero checked later comes from the call.
    BOOL ok = 1;
    auto save = [&] {
      ok = tools_->SaveImageFile(upright.Get(), c.maximum, W(out).c_str(), &saved, 90, CodecPixelBgr24,
                                 source.c_str(), L"Tool");
    };
    if (c.limit != 0) {
      WithFileSizeLimit(c.limit, save);
    } else {
      save();
    }
    EXPECT_EQ(ok, 0) << c.what;
    EXPECT_TRUE(Listing(dir_.path).empty())
        << c.what << ": " << (Listing(dir_.path).empty() ? "" : Listing(dir_.path)[0]);
  }

  // A failed save over an existing file leaves that file as it was.
  const fs::path keep = dir_.path / "keep.jpg";
  ASSERT_TRUE(
      tools_->SaveImage(upright.Get(), SIZE{48, 32}, W(keep).c_str(), 90, CodecPixelBgr24, nullptr, nullptr));
  const Bytes before = ReadFile(keep);
  BOOL ok = 1;
  // The picture and quality are the same as before, but the source's metadata and a longer text
  // are added, so ten spare bytes do not suffice and the save fails while a good file already has
  // that name.
  WithFileSizeLimit(before.size() + 10, [&] {
    ok = tools_->SaveImage(upright.Get(), SIZE{48, 32}, W(keep).c_str(), 90, CodecPixelBgr24, source.c_str(),
                           L"A much longer Software text than before");
  });
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(ReadFile(keep), before);
  EXPECT_EQ(Listing(dir_.path).size(), 1u);
  // Out-of-range qualities are refused.
  EXPECT_EQ(
      tools_->SaveImage(upright.Get(), SIZE{48, 32}, W(keep).c_str(), 101, CodecPixelBgr24, nullptr, nullptr),
      0);
  EXPECT_EQ(
      tools_->SaveImage(upright.Get(), SIZE{48, 32}, W(keep).c_str(), -1, CodecPixelBgr24, nullptr, nullptr),
      0);
  // A refused quality must be noticed before the existing file is touched.
  EXPECT_EQ(ReadFile(keep), before);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Saves and loads strip by strip

namespace {

// A 24-bit picture with detail in every 2 x 2 block (so that chroma subsampling across a strip's
// edge would show).
CAppAutoPtr<CImageData> Textured(CImageIOTools* tools, CImageData* from, SIZE size) {
  CImageData* raw = nullptr;
  CAppAutoPtr<CImageData> image;
  // Hands back an empty holder if the resize fails, which the tests check before using the
  // picture.
  if (!tools->ResizeImage(from, &raw, size)) return image;
  image.Attach(raw);
  auto* rows = static_cast<uint8_t*>(image->GetData()) + 40;
  const size_t pitch = CImageData::RowBytes(24, static_cast<uint32_t>(size.cx));
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx * 3; ++x)
      rows[y * pitch + x] =
          static_cast<uint8_t>(rows[y * pitch + x] ^ ((x * 7 + y * 13) * (x % 3 + y % 5) & 0x3F));
  return image;
}

// Makes a view and copies no pixels: the plane points into the image's own block just behind the
// header, so the image has to outlive the view, and writing through the view changes the image.
CodecImage RowsOf(CImageData* image) {
  SIZE size{};
  image->GetSize(&size);
  CodecImage rows{};
  rows.format = CodecPixelBgr24;
  rows.width = size.cx;
  rows.height = size.cy;
  rows.pitch[0] = static_cast<int32_t>(CImageData::RowBytes(24, static_cast<uint32_t>(size.cx)));
  rows.plane[0] = static_cast<uint8_t*>(image->GetData()) + 40;
  return rows;
}

// A filler that copies the picture's rows into each strip (and counts the strips).
CImageIOTools::StripFiller CopyRows(const CodecImage& rows, int* strips = nullptr, int failAt = -1) {
  // The view is captured by value, but its pixels and the counter are not, so both have to live
  // until the save is over.
  return [rows, strips, failAt](int32_t top, CodecImage* strip) {
    // The count begins at 1 with the first strip, so the default of -1 never matches. Without a
    // counter nothing is compared, and failAt has no effect.
    if (strips != nullptr && ++*strips == failAt) return false;
    // Refuses strips that reach outside the picture or have another width, so a wrong position
    // fails the save and does not read beyond the rows.
    if (top < 0 || top + strip->height > rows.height || strip->width != rows.width) return false;
    // Copies row by row because the two pitches may differ; the padding at the end of a row is not
    // copied.
    for (int32_t r = 0; r < strip->height; ++r)
      std::memcpy(strip->plane[0] + static_cast<size_t>(r) * strip->pitch[0],
                  rows.plane[0] + static_cast<size_t>(top + r) * rows.pitch[0],
                  static_cast<size_t>(rows.width) * 3);
    return true;
  };
}

}  // namespace

TEST_F(ImageIOToolsTest, StripSavesAndLoadsGiveTheWholePicturesBytes) {
  CAppAutoPtr<CImageData> upright = Upright();
  ASSERT_TRUE(upright);
  struct Case {
    SIZE size;
    int32_t strip;
  };
  // Odd heights (a last strip of one row), strips of two rows, a picture smaller than a strip, odd
  // widths, and heights that are whole strips.
  const Case cases[] = {{{48, 33}, 16}, {{17, 5}, 2},  {{40, 10}, 64}, {{64, 32}, 16},
                        {{35, 1}, 2},   {{29, 47}, 6}, {{96, 80}, 32}};
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.size.cx) + "x" + std::to_string(c.size.cy) + " in strips of " +
                             std::to_string(c.strip);
    CAppAutoPtr<CImageData> picture = Textured(tools_.Get(), upright.Get(), c.size);
    ASSERT_TRUE(picture) << what;
    const CodecImage rows = RowsOf(picture.Get());
    for (const char* name : {"whole.jpg", "whole.png", "whole.tif"}) {
      const fs::path whole = dir_.path / name, strips = dir_.path / (std::string("strips-") + name);
      ASSERT_TRUE(
          tools_->SaveImage(picture.Get(), c.size, W(whole).c_str(), 92, CodecPixelBgr24, nullptr, L"Tool"))
          << what << " " << name;
      ASSERT_TRUE(tools_->CanSaveStrips(W(strips).c_str(), nullptr));
      ASSERT_TRUE(tools_->SaveImageStrips(c.size, W(strips).c_str(), 92, CodecPixelBgr24, c.strip,
                                          CopyRows(rows), nullptr, L"Tool"))
          << what << " " << name;
      // Asks for identical bytes, not just similar pixels, so the strip writer has to encode and
      // tag exactly as the whole-picture writer does, for each format in the list.
      EXPECT_EQ(ReadFile(whole), ReadFile(strips)) << what << " " << name;
    }

    // The strips of a load are the whole load's rows.
    const fs::path jpeg = dir_.path / "whole.jpg";
    CAppAutoPtr<CImageData> loaded = Load(W(jpeg));
    ASSERT_TRUE(loaded) << what;
    const CodecImage want = RowsOf(loaded.Get());
    int32_t next = 0;
    bool same = true;
    ASSERT_TRUE(tools_->LoadImageStrips(
        W(jpeg).c_str(), c.strip, CodecPixelBgr24,
        [&](int32_t top, const CodecImage& strip) {
          // Strips must arrive from top to bottom without gaps or overlaps, so each one has to
          // start where the last ended. After the first mismatch the flag stays false and no more
          // rows are compared, but the load runs on to its end.
          same = same && top == next && strip.width == want.width && strip.height <= c.strip;
          for (int32_t r = 0; same && r < strip.height; ++r)
            same = std::memcmp(strip.plane[0] + static_cast<size_t>(r) * strip.pitch[0],
                               want.plane[0] + static_cast<size_t>(top + r) * want.pitch[0],
                               static_cast<size_t>(want.width) * 3) == 0;
          next = top + strip.height;
          return true;
        }))
        << what << ": " << tools_->LastLoadFailure();
    EXPECT_TRUE(same) << what;
    // Shows that the strips reached the last row; matching strips alone would not reveal a load
    // that stopped early.
    EXPECT_EQ(next, c.size.cy) << what;

    // A photo saved again with each strip changed on the way is the whole road's file of the
    // changed picture.
    auto change = [](uint8_t* row, int32_t top, int32_t r, int32_t width) {
      for (int32_t x = 0; x < width * 3; ++x) row[x] = static_cast<uint8_t>(row[x] ^ ((top + r + x) & 0x55));
    };
    // Alters the loaded picture in place through the view, so this has to come after the strips
    // were compared with it.
    for (int32_t r = 0; r < want.height; ++r)
      change(want.plane[0] + static_cast<size_t>(r) * want.pitch[0], 0, r, want.width);
    const fs::path changed = dir_.path / "changed.jpg", recoded = dir_.path / "recoded.jpg";
    ASSERT_TRUE(
        tools_->SaveImage(loaded.Get(), c.size, W(changed).c_str(), 90, CodecPixelBgr24, nullptr, L"Tool"));
    SIZE saved{};
    EXPECT_EQ(tools_->RecodeImageStrips(
                  W(jpeg).c_str(), W(recoded).c_str(), 90, c.strip,
                  [&](int32_t top, CodecImage* strip) {
                    for (int32_t r = 0; r < strip->height; ++r)
                      change(strip->plane[0] + static_cast<size_t>(r) * strip->pitch[0], top, r,
                             strip->width);
                    return true;
                  },
                  L"Tool", &saved),
              CImageIOTools::Recode::Written)
        << what;
    EXPECT_EQ(saved.cx, c.size.cx);
    EXPECT_EQ(saved.cy, c.size.cy);
    EXPECT_EQ(ReadFile(changed), ReadFile(recoded)) << what;
    // Empties the folder, so that each case begins without files of the previous one.
    for (const std::string& f : Listing(dir_.path)) fs::remove(dir_.path / f);
  }
}

TEST_F(ImageIOToolsTest, StripRoadsRefuseWhatTheyCannotGiveAndFailWhole) {
  CAppAutoPtr<CImageData> upright = Upright();
  ASSERT_TRUE(upright);
  const SIZE size{48, 40};
  CAppAutoPtr<CImageData> picture = Textured(tools_.Get(), upright.Get(), size);
  ASSERT_TRUE(picture);
  const CodecImage rows = RowsOf(picture.Get());
  const fs::path out = dir_.path / "out.jpg";

  // A source with an Exif thumbnail needs the whole picture (the thumbnail is made of it); a GIF
  // cannot be written at all.
  EXPECT_FALSE(tools_->CanSaveStrips(W(out).c_str(), W(kFixtures + "source.jpg").c_str()));
  EXPECT_FALSE(tools_->CanSaveStrips(W(dir_.path / "out.gif").c_str(), nullptr));

  // A filler that fails in the middle, a full disk and a missing folder leave no file and no
  // temporary one.
  int strips = 0;
  // 40 rows in strips of 8 would take five calls. The filler refuses the third, and the count of 3
  // also shows that it is not called again after that.
  EXPECT_FALSE(tools_->SaveImageStrips(size, W(out).c_str(), 90, CodecPixelBgr24, 8,
                                       CopyRows(rows, &strips, 3), nullptr, nullptr));
  EXPECT_EQ(strips, 3);
  BOOL ok = 1;
  WithFileSizeLimit(100, [&] {
    ok = tools_->SaveImageStrips(size, W(out).c_str(), 90, CodecPixelBgr24, 8, CopyRows(rows), nullptr,
                                 nullptr);
  });
  EXPECT_FALSE(ok);
  EXPECT_FALSE(tools_->SaveImageStrips(size, W(dir_.path / "nowhere/out.jpg").c_str(), 90, CodecPixelBgr24, 8,
                                       CopyRows(rows), nullptr, nullptr));
  EXPECT_TRUE(Listing(dir_.path).empty()) << Listing(dir_.path)[0];

  // Loads: a photo that must be turned, a file cut short, and a taker that stops.
  auto take = [](int32_t, const CodecImage&) { return true; };
  EXPECT_FALSE(tools_->LoadImageStrips(W(kFixtures + "orient-6.jpg").c_str(), 16, CodecPixelBgr24, take));
  ASSERT_TRUE(tools_->SaveImage(picture.Get(), size, W(out).c_str(), 90, CodecPixelBgr24, nullptr, nullptr));
  Bytes bytes = ReadFile(out);
  // Keeps two thirds of a good file, so the loss shows itself only when the decoder runs out of
  // data.
  bytes.resize(bytes.size() * 2 / 3);
  const fs::path cut = dir_.path / "cut.jpg";
  {
    std::ofstream f(cut, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  EXPECT_EQ(Load(W(cut)).Get(), nullptr);  // the whole load fails too
  EXPECT_FALSE(tools_->LoadImageStrips(W(cut).c_str(), 16, CodecPixelBgr24, take));
  EXPECT_FALSE(tools_->LastLoadFailure().empty());
  // Saving a photo again: the cut file fails on the way and leaves nothing; a turned photo and a
  // source with a thumbnail are refused before anything is written.
  const fs::path again = dir_.path / "again.jpg";
  auto keep = [](int32_t, CodecImage*) { return true; };
  // ReadFailed and Refused are different answers: the cut file looks acceptable and breaks during
  // decoding, after work has begun, while the two photos below are turned down at the start.
  EXPECT_EQ(tools_->RecodeImageStrips(W(cut).c_str(), W(again).c_str(), 90, 16, keep, nullptr, nullptr),
            CImageIOTools::Recode::ReadFailed);
  EXPECT_EQ(tools_->RecodeImageStrips(W(kFixtures + "orient-6.jpg").c_str(), W(again).c_str(), 90, 16, keep,
                                      nullptr, nullptr),
            CImageIOTools::Recode::Refused);
  EXPECT_EQ(tools_->RecodeImageStrips(W(kFixtures + "source.jpg").c_str(), W(again).c_str(), 90, 16, keep,
                                      nullptr, nullptr),
            CImageIOTools::Recode::Refused);
  EXPECT_FALSE(fs::exists(again));
  // CanRecodeStrips gives the answer in advance and has to agree with what RecodeImageStrips does
  // with the same files.
  EXPECT_TRUE(tools_->CanRecodeStrips(W(out).c_str(), W(again).c_str()));
  EXPECT_FALSE(tools_->CanRecodeStrips(W(kFixtures + "orient-6.jpg").c_str(), W(again).c_str()));
  EXPECT_FALSE(tools_->CanRecodeStrips(W(kFixtures + "source.jpg").c_str(), W(again).c_str()));
  EXPECT_EQ(Listing(dir_.path).size(), 2u);  // out.jpg and cut.jpg
  int taken = 0;
  // The taker returns false on its second strip. The load then has to fail, and a count of 2 out
  // of five possible strips shows that it stopped at once.
  EXPECT_FALSE(tools_->LoadImageStrips(W(out).c_str(), 8, CodecPixelBgr24,
                                       [&](int32_t, const CodecImage&) { return ++taken < 2; }));
  EXPECT_EQ(taken, 2);
}

namespace {

// Symbolic links to `victim` under every name a save beside `folder` could once choose for its
// temporary files (".save-PID-N.tmp" and the Exif rewrite's ".save-PID-metaN.tmp").
void PlantLinks(const fs::path& folder, const fs::path& victim, int count) {
  // The saves run inside this test process, so its own id is the one that would appear in such
  // names.
  const std::string pid = std::to_string(getpid());
  for (int n = 1; n <= count; ++n) {
    for (const std::string& name : {".save-" + pid + "-" + std::to_string(n) + ".tmp",
                                    ".save-" + pid + "-meta" + std::to_string(n) + ".tmp"})
      fs::create_symlink(victim, folder / name);
  }
}

}  // namespace

// Another user who can write in a shared destination folder plants links where the save's
// temporary files would go: the save never writes through them, in any format or road.
TEST_F(ImageIOToolsTest, LinksPlantedInTheFolderNeverReachTheirTarget) {
  CAppAutoPtr<CImageData> upright = Upright();
  ASSERT_TRUE(upright);
  const fs::path privateDir = dir_.path / "private";
  const fs::path shared = dir_.path / "shared";
  fs::create_directories(privateDir);
  fs::create_directories(shared);
  const fs::path victim = privateDir / "own-photo.jpg";
  // The temporary stream closes here, so the 20 bytes are on disk before any save runs.
  std::ofstream(victim, std::ios::binary) << "the user's own photo";
  PlantLinks(shared, victim, 400);
  const std::wstring source = W(kFixtures + "source.jpg");
  for (const char* name : {"a.jpg", "b.png", "c.tif", "d.jpg"}) {
    SIZE saved{};
    ASSERT_TRUE(tools_->SaveImageFile(upright.Get(), SIZE{40, 40}, W(shared / name).c_str(), &saved, 90,
                                      CodecPixelBgr24, source.c_str(), L"Lumetrix 1.0"))
        << name;
    // The size is taken through links, so a destination that had become a link to the 20-byte
    // victim would fail this check as well.
    EXPECT_GT(fs::file_size(shared / name), 100u) << name;
  }
  EXPECT_TRUE(tools_->SaveImageStrips(
      SIZE{16, 16}, W(shared / "strips.jpg").c_str(), 90, CodecPixelBgr24, 8,
      [](int32_t, CodecImage* strip) {
        // Fills the whole strip, padding included, with mid grey. 16 rows in strips of 8 make two
        // calls.
        std::memset(strip->plane[0], 0x80, static_cast<size_t>(strip->pitch[0]) * strip->height);
        return true;
      },
      source.c_str(), L"Lumetrix 1.0"));
  // Size and text are both checked, since reading one line alone would miss bytes added behind a
  // newline.
  EXPECT_EQ(fs::file_size(victim), std::string("the user's own photo").size());
  std::string content;
  std::getline(std::ifstream(victim), content);
  EXPECT_EQ(content, "the user's own photo");
  // Changing permissions through a link alters its target, so the victim's mode is looked at as
  // well as its content.
  EXPECT_EQ(fs::status(victim).permissions() & fs::perms::owner_exec, fs::perms::none);
}
