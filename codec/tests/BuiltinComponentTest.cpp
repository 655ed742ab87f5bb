/*
 * Runs the BMP, PNG and TIFF components against outside judges, ImageMagick's convert and libpng,
 * and checks their property rules. Decoding goes from a generated file through a memory stream and
 * a session to packed rows; encoding goes from a computed picture through a session to a file that
 * convert reads back. Other tests skip the session and call a component's slots directly. Sessions
 * and components are closed before their stream, and the manager is destroyed last, in TearDown.
 */
#include "codec/BuiltinComponents.h"

#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>
#include "codec/tests/TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/CodecDecode.h"
#include "codec/CodecEncode.h"
#include "codec/CodecSession.h"
#include "codec/bmp/BitmapInfoHeader.h"

namespace {

namespace fs = std::filesystem;
using codectest::Bytes;
using codectest::ReadFile;
using codectest::Shell;
using codectest::TempDir;

// A small picture with every kind of colour change: hue ramp, grey steps, hard edges.
const char* kPicture =
    "-size 13x7 gradient:red-blue \\( -size 13x7 gradient:green-yellow -rotate 90 -resize 13x7! \\) "
    "-compose overlay -composite";

// RGB bytes of a file as ImageMagick reads it, top row first.
Bytes MagickRgb(const fs::path& file) {
  const fs::path raw = file.string() + ".rgb";
  if (!Shell("convert '" + file.string() + "' -depth 8 rgb:'" + raw.string() + "'")) return {};
  return ReadFile(raw);
}

// RGBA bytes of a PNG as libpng reads it, top row first.
Bytes LibpngRgba(const fs::path& file, int32_t* w, int32_t* h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGBA;
  Bytes out(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) == 0) return {};
  *w = static_cast<int32_t>(image.width);
  *h = static_cast<int32_t>(image.height);
  return out;
}

// Owns what one test needs: a manager with the BMP and PNG components registered, and at most one
// open stream and session. Tests that open TIFF through a session register it themselves.
class BuiltinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CodecManagerCreate(nullptr, &manager_), CodecOk);
    ASSERT_EQ(CodecRegisterComponent(manager_, CodecIdBmpDecoder, CodecMainTypeDecoder, 1, 3,
                                     BmpDecoderComponentCreate),
              0);
    ASSERT_EQ(CodecRegisterComponent(manager_, CodecIdBmpEncoder, CodecMainTypeEncoder, 1, 3,
                                     BmpEncoderComponentCreate),
              0);
    ASSERT_EQ(CodecRegisterComponent(manager_, CodecIdPngDecoder, CodecMainTypeDecoder, 4, 3,
                                     PngDecoderComponentCreate),
              0);
    ASSERT_EQ(CodecRegisterComponent(manager_, CodecIdPngEncoder, CodecMainTypeEncoder, 4, 3,
                                     PngEncoderComponentCreate),
              0);
  }
  // An ASSERT that fails halfway leaves the session and stream open, and they are closed here. The
  // session works on the stream and so goes first; after CloseDecoder both pointers are null and
  // are skipped.
  void TearDown() override {
    if (session_ != nullptr) CodecSessionClose(session_);
    if (stream_ != nullptr) CodecStreamClose(stream_);
    CodecManagerDestroy(manager_);
  }
  fs::path Make(const std::string& name, const std::string& options) {
    const fs::path p = dir_.path / name;
    EXPECT_TRUE(Shell(std::string("convert ") + kPicture + " " + options + " '" + p.string() + "'")) << name;
    return p;
  }
  // bytes_ is refilled and stream_ and session_ are overwritten, so an earlier decoder has to be
  // closed with CloseDecoder first. The bytes live in the fixture to last as long as the stream
  // opened on them.
  CodecStatus OpenDecoder(const fs::path& file) {
    bytes_ = ReadFile(file);
    stream_ = CodecStreamOpenMemory(bytes_.data(), static_cast<int32_t>(bytes_.size()));
    return CodecSessionOpenDecoder(manager_, stream_, 0, &session_);
  }
  // Decodes the open session into rows of `out` (bpp bytes a pixel), each put at the row index
  // the session reports; the result is tightly packed, row index 0 first.
  Bytes DecodeRows(CodecRowFormat out, int32_t bpp, int32_t* width, int32_t* height, int32_t passes = 1) {
    int32_t size[2] = {0, 0};
    EXPECT_EQ(CodecSessionGetProperty(session_, CodecPropImageSize, size, 8), CodecOk);
    const int32_t w = size[0], h = size[1];
    EXPECT_EQ(CodecSessionSetProperty(session_, CodecPropOutputRowFormat, &out, 4), CodecOk);
    // Rounds the row up to a multiple of 4 bytes: 13 pixels of 3 bytes are 39, and (39 + 3) & ~3
    // gives 40.
    const int32_t pitch = (w * bpp + 3) & ~3;
    Bytes padded(static_cast<size_t>(pitch) * h, 0);
    // Interlaced images come once per pass, rows 0 to h - 1 each time, each pass adding its
    // pixels to the rows of the one before.
    for (int32_t done = 0; done < passes * h; ++done) {
      // done counts rows over all passes; done % h brings it back to the row within the pass. With
      // h = 7, done = 9 is row 2 of the second pass and uses the same memory as row 2 of the
      // first.
      uint8_t* planes[3] = {&padded[static_cast<size_t>(done % h) * pitch], nullptr, nullptr};
      const int32_t pitches[3] = {pitch, 0, 0};
      int32_t first = -1, count = 1;
      const CodecStatus status = CodecSessionReadRows(session_, planes, pitches, &first, &count);
      EXPECT_EQ(status, CodecOk);
      EXPECT_EQ(count, 1);
      EXPECT_EQ(first, done % h);
      if (status != CodecOk || first != done % h) break;
    }
    Bytes image;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* p = &padded[static_cast<size_t>(y) * pitch];
      image.insert(image.end(), p, p + static_cast<size_t>(w) * bpp);
    }
    *width = w;
    *height = h;
    return image;
  }
  // Asks the component itself, past the session, and passes a size of 4, so it suits only
  // properties that are one 32-bit value.
  CodecStatus CodecGetComponentProperty(uint16_t id, int32_t* value) {
    return CodecSlotsOf(session_->component)->GetProperty(session_->component, id, value, 4);
  }
  // Nulling the pointers keeps TearDown from closing them again and lets the next round of a
  // test's loop open a new file.
  void CloseDecoder() {
    CodecSessionClose(session_);
    session_ = nullptr;
    CodecStreamClose(stream_);
    stream_ = nullptr;
  }

  TempDir dir_;
  CodecManager* manager_ = nullptr;
  CodecStream* stream_ = nullptr;
  CodecSession* session_ = nullptr;
  Bytes bytes_;
};

TEST_F(BuiltinTest, BitmapsOfEveryDepthDecodeToWhatImageMagickReads) {
  const struct {
    const char* name;
    const char* options;
    int32_t rowFormat;
  } cases[] = {
      {"b24.bmp", "-type TrueColor", CodecRowBgr24},
      {"b8.bmp", "-colors 200 -type Palette", CodecRowIndex8},
      {"b4.bmp", "-colors 16 -type Palette", CodecRowIndex4},
      {"b1.bmp", "-colors 2 -type Palette -define bmp:format=bmp3", CodecRowIndex1},
      {"b16.bmp", "-define bmp:subtype=RGB565", CodecRowRgb565},
      {"b32.bmp", "-alpha set -type TrueColorAlpha", CodecRowBgra32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = Make(c.name, c.options);
    ASSERT_EQ(OpenDecoder(file), CodecOk);
    int32_t format = 0;
    EXPECT_EQ(CodecSessionGetProperty(session_, CodecPropNativeRowFormat, &format, 4), CodecOk);
    EXPECT_EQ(format, c.rowFormat);
    int32_t w = 0, h = 0;
    const Bytes bgr = DecodeRows(2, 3, &w, &h);
    // Row index 0 is the file's first row, the bottom one.
    Bytes rgb;
    // Walks the rows from last to first and swaps blue and red, turning bottom-up BGR into the
    // top-down RGB that MagickRgb returns.
    for (int32_t y = h - 1; y >= 0; --y) {
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = &bgr[(static_cast<size_t>(y) * w + x) * 3];
        rgb.insert(rgb.end(), {p[2], p[1], p[0]});
      }
    }
    const Bytes want = MagickRgb(file);
    ASSERT_EQ(rgb.size(), want.size());
    // 5-6-5 samples are widened without repeating their top bits.
    const int tolerance = c.rowFormat == 5 ? 7 : 0;
    // A 5-bit 31 shifted up by 3 becomes 248 against a full 255, hence the 7; a 6-bit 63 becomes
    // 252, only 3 off. Other formats must match exactly.
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_LE(std::abs(rgb[i] - want[i]), tolerance) << "byte " << i;
    }
    CloseDecoder();
  }
}

TEST_F(BuiltinTest, PngsDecodeToWhatLibpngReads) {
  const struct {
    const char* name;
    const char* options;
    int32_t rowFormat;
    bool palette;
  } cases[] = {
      // Grey rows come with a grey ramp as their palette.
      {"grey.png", "-colorspace Gray -define png:color-type=0", 25, true},
      {"rgb.png", "-define png:color-type=2", 2, false},
      {"rgba.png", "-alpha on -channel A -fx 'i/w' +channel -define png:color-type=6", 37, false},
      {"palette.png", "-colors 20 -define png:color-type=3", 25, true},
      {"interlaced.png", "-interlace PNG -define png:color-type=2", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = Make(c.name, std::string(c.options) + " -depth 8 -define png:bit-depth=8");
    int32_t refW = 0, refH = 0;
    const Bytes ref = LibpngRgba(file, &refW, &refH);
    ASSERT_FALSE(ref.empty());
    ASSERT_EQ(OpenDecoder(file), CodecOk);
    int32_t format = 0, entries = -1;
    EXPECT_EQ(CodecSessionGetProperty(session_, CodecPropNativeRowFormat, &format, 4), CodecOk);
    EXPECT_EQ(format, c.rowFormat);
    EXPECT_EQ(CodecGetComponentProperty(CodecPropPaletteSize, &entries), CodecOk);
    EXPECT_EQ(entries > 0, c.palette);
    if (entries > 0) {
      // The palette goes out only into a buffer that holds all of it.
      Bytes palette(static_cast<size_t>(entries) * 4);
      CodecComponent* comp = session_->component;
      EXPECT_EQ(CodecSlotsOf(comp)->GetProperty(comp, CodecPropPalette, palette.data(), entries * 4),
                CodecOk);
      EXPECT_EQ(CodecSlotsOf(comp)->GetProperty(comp, CodecPropPalette, palette.data(), entries * 4 - 4),
                CodecBufferTooSmall);
    }
    int32_t w = 0, h = 0;
    const bool alpha = c.rowFormat == 37;
    const int32_t bpp = alpha ? 4 : 3;
    // The seven passes of an interlaced file each go through all rows, and DecodeRows needs this
    // count, or it would stop after the first pass with the picture incomplete.
    int32_t passes = 0;
    EXPECT_EQ(CodecGetComponentProperty(CodecPropPassCount, &passes), CodecOk);
    EXPECT_EQ(passes, std::string(c.name) == "interlaced.png" ? 7 : 1);
    const Bytes got = DecodeRows(alpha ? 37 : 2, bpp, &w, &h, passes);
    ASSERT_EQ(w, refW);
    ASSERT_EQ(h, refH);
    Bytes want;
    for (size_t i = 0; i < ref.size(); i += 4) {
      want.insert(want.end(), {ref[i + 2], ref[i + 1], ref[i]});
      if (alpha) want.push_back(ref[i + 3]);
    }
    EXPECT_EQ(got, want);
    CloseDecoder();
  }
}

// Writes a w x h picture through an encoder session into `file` and returns the status of the
// last write. Rows are given top row first in `input` layout (bpp bytes a pixel).
struct EncodeJob {
  // Selects the encoder; fileFormat is the row layout asked for in the file and input the layout
  // of the rows handed over.
  uint32_t format;
  CodecRowFormat fileFormat;
  CodecRowFormat input;
  int32_t bpp;
  std::vector<uint32_t> palette;  // blue, green, red, 0 entries
};

class BuiltinEncodeTest : public BuiltinTest {
 protected:
  // The values come from x and y alone, so a swapped row, column or channel shows up in the
  // comparison. One-byte pixels are palette indices: (10 + 3 * 5) % 16 = 9 at x = 10, y = 5.
  // colours matters only for those and must be above zero there.
  Bytes Picture(int32_t w, int32_t h, int32_t bpp, int32_t colours) {
    Bytes px(static_cast<size_t>(w) * h * bpp);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * bpp];
        if (bpp == 1) {
          p[0] = static_cast<uint8_t>((x + 3 * y) % colours);
          continue;
        }
        p[0] = static_cast<uint8_t>(x * 19);
        p[1] = static_cast<uint8_t>(y * 37);
        p[2] = static_cast<uint8_t>((x ^ y) * 11);
        if (bpp == 4) p[3] = static_cast<uint8_t>(255 - x * 9);
      }
    }
    return px;
  }
  // A failed ASSERT leaves only this function, so the calling test goes on to its own checks. px
  // is packed with the top row first and must hold w * h * job.bpp bytes.
  void Encode(const EncodeJob& job, const fs::path& file, const Bytes& px, int32_t w, int32_t h,
              bool topDown) {
    const std::string narrow = file.string();
    const std::wstring wide(narrow.begin(), narrow.end());
    CodecStream* out = CodecStreamOpenFile(wide.c_str(), CodecStreamModeReadWriteNew);
    ASSERT_NE(out, nullptr);
    CodecEncodeParams params{out, w, h, static_cast<uint32_t>(job.fileFormat), 3780, 3780};
    CodecSession* s = nullptr;
    ASSERT_EQ(CodecSessionOpenEncoderEx(manager_, &params, job.format, 0, &s), CodecOk);
    EXPECT_EQ(params.rowFormat, static_cast<uint32_t>(job.fileFormat));
    EXPECT_EQ(CodecSessionSetProperty(s, CodecPropEncRowFormat, &job.input, 4), CodecOk);
    if (!job.palette.empty()) {
      EXPECT_EQ(CodecSessionSetProperty(s, CodecPropEncPalette, job.palette.data(),
                                        static_cast<int32_t>(job.palette.size() * 4)),
                CodecOk);
    }
    if (topDown) {
      const int32_t on = 1;
      EXPECT_EQ(CodecSessionSetProperty(s, CodecPropBmpEncTopDown, &on, 4), CodecOk);
    }
    // Rows in two calls, padded to a pitch no core row size matches.
    const int32_t pitch = w * job.bpp + 5;
    // For 11 pixels of 3 bytes the pitch is 38, against 33 bytes of pixels and 36 for a row
    // aligned to 4. An encoder that steps by its own row size instead of the given pitch would
    // read shifted pixels.
    Bytes rows(static_cast<size_t>(pitch) * h);
    for (int32_t y = 0; y < h; ++y) {
      std::memcpy(&rows[static_cast<size_t>(y) * pitch], &px[static_cast<size_t>(y) * w * job.bpp],
                  static_cast<size_t>(w) * job.bpp);
    }
    int32_t done = 0;
    // The second part takes the remainder, so odd heights work too: 7 rows go as 3 and 4. done
    // carries the start row of the second call.
    for (int32_t part : {h / 2, h - h / 2}) {
      const uint8_t* planes[3] = {&rows[static_cast<size_t>(done) * pitch], nullptr, nullptr};
      const int32_t pitches[3] = {pitch, 0, 0};
      int32_t count = part;
      EXPECT_EQ(CodecSessionWriteRows(s, planes, pitches, &count), CodecOk);
      EXPECT_EQ(count, part);
      done += part;
    }
    EXPECT_EQ(CodecSessionClose(s), CodecOk);
    // The session goes first, since its encoder works on this stream. Success is 1 here, while the
    // session calls are checked against CodecOk.
    EXPECT_EQ(CodecStreamClose(out), 1);
  }
};

// Each case writes a picture, lets convert turn it into raw samples and compares those with the
// source. 11 pixels of 3 bytes are 33, so 24-bit bitmap rows need padding to 36.
TEST_F(BuiltinEncodeTest, WrittenFilesReadBackInImageMagick) {
  ASSERT_EQ(CodecRegisterComponent(manager_, CodecIdTiffEncoder, CodecMainTypeEncoder, 6, 3,
                                   TiffEncoderComponentCreate),
            0);
  // Entry i holds the grey i * 17 in all three colours: index 9 gives 153, or 0x999999, and 15
  // gives 0xFFFFFF. The other 240 entries are black; the picture uses only indices 0 to 15.
  std::vector<uint32_t> grey16;
  for (uint32_t i = 0; i < 256; ++i) grey16.push_back(i < 16 ? (i * 17) * 0x010101u : 0);
  const struct {
    const char* name;
    EncodeJob job;
  } cases[] = {
      {"e24.bmp", {CodecFormatBmp, 2, 2, 3, {}}},  {"e8.bmp", {CodecFormatBmp, 29, 29, 1, grey16}},
      {"e24.png", {CodecFormatPng, 2, 2, 3, {}}},  {"e32.png", {CodecFormatPng, 37, 37, 4, {}}},
      {"e24.tif", {CodecFormatTiff, 1, 1, 3, {}}},
  };
  const int32_t w = 11, h = 6;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_.path / c.name;
    const Bytes px = Picture(w, h, c.job.bpp, 16);
    Encode(c.job, file, px, w, h, c.job.format == CodecFormatBmp);
    const bool alpha = c.job.bpp == 4;
    const fs::path raw = file.string() + ".raw";
    ASSERT_TRUE(Shell("convert '" + file.string() + "' -depth 8 " + (alpha ? "rgba:'" : "rgb:'") +
                      raw.string() + "'"));
    const Bytes got = ReadFile(raw);
    Bytes want;
    for (int32_t i = 0; i < w * h; ++i) {
      const uint8_t* p = &px[static_cast<size_t>(i) * c.job.bpp];
      if (c.job.bpp == 1) {
        const uint8_t v = static_cast<uint8_t>(p[0] * 17);
        want.insert(want.end(), {v, v, v});
      } else if (c.job.fileFormat == 1) {
        want.insert(want.end(), {p[0], p[1], p[2]});  // rows in red, green, blue order
      } else {
        want.insert(want.end(), {p[2], p[1], p[0]});
        if (alpha) want.push_back(p[3]);
      }
    }
    EXPECT_EQ(got, want);
  }
}

// A component made straight from the manager, closed at the end of the scope.
struct Component {
  // Null means already closed. Tests that must close the component ahead of a stream do so by hand
  // and null this, or the destructor would close it twice.
  CodecComponent* c = nullptr;
  Component(CodecManager* manager, CodecComponentFactory factory) {
    EXPECT_EQ(factory(manager, &c), CodecOk);
  }
  ~Component() {
    if (c != nullptr) CodecSlotsOf(c)->Close(c);
  }
  // Gives the slot table only; the slots still take the component as an argument, hence calls of
  // the form comp->Open(comp.c, ...).
  const CodecComponentSlots* operator->() const { return CodecSlotsOf(c); }
};

TEST_F(BuiltinTest, IdsAndVersions) {
  const struct {
    CodecComponentFactory factory;
    uint32_t id;
    int32_t major, minor, build;
    const char* text;
  } cases[] = {
      {BmpDecoderComponentCreate, 0x81001001, 2, 0, 2, "2.0.2.01252007"},
      {BmpEncoderComponentCreate, 0x81002001, 2, 0, 2, "2.0.2.01252007"},
      {PngDecoderComponentCreate, 0x81001204, 0, 1, 0, "0.1.0.00000000"},
      {PngEncoderComponentCreate, 0x81002004, 2, 0, 2, "2.0.2.01252007"},
      {TiffDecoderComponentCreate, 0x81001006, 3, 8, 2, "3.8.2.09182008"},
      {TiffEncoderComponentCreate, 0x81002006, 3, 8, 2, "3.8.2.09192008"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Component comp(manager_, c.factory);
    uint32_t id = 0;
    EXPECT_EQ(comp->GetId(comp.c, &id), CodecOk);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(comp->GetId(comp.c, nullptr), CodecBadArgument);
    int32_t major = -1, minor = -1, build = -1;
    char text[32] = {};
    EXPECT_EQ(comp->GetVersion(comp.c, &major, &minor, &build, text, sizeof text), CodecOk);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(build, c.build);
    EXPECT_STREQ(text, c.text);
    // Without a core nothing is read or written.
    int32_t v = 0;
    EXPECT_EQ(comp->GetProperty(comp.c, CodecPropImageSize, nullptr, 8), CodecBadArgument);
    // The upper 20 bits tell the kinds apart: 0x81002001 >> 12 is 0x81002 for an encoder,
    // 0x81001001 >> 12 is 0x81001 for a decoder. Encoders answer with a bad argument, decoders
    // with a refusal.
    EXPECT_EQ(comp->SetProperty(comp.c, CodecPropOutputSize, nullptr, 8),
              c.id >> 12 == 0x81002 ? CodecBadArgument : CodecRefused);
    EXPECT_NE(comp->Process(comp.c, &v), CodecOk);
  }
  CodecComponent* out = nullptr;
  EXPECT_EQ(BmpDecoderComponentCreate(nullptr, &out), CodecBadArgument);
  EXPECT_EQ(PngDecoderComponentCreate(manager_, nullptr), CodecBadArgument);
}

// A one-pixel bitmap with a 40-byte header, optionally followed by three bit-field masks.
Bytes TinyBitmap(uint16_t bits, const uint32_t* masks) {
  // 14 bytes of file header and 40 of info header make 54; three 4-byte masks raise that to 66.
  // One pixel of up to 32 bits then fits in the 4 bytes added for its padded row.
  const uint32_t headerBytes = 14 + 40 + (masks != nullptr ? 12 : 0);
  Bytes b(headerBytes + 4, 0);
  // memcpy can store at offsets that are not aligned for the type, such as the file size at 2. It
  // writes the host's byte order, which matches the format's little-endian fields on x86 and
  // similar hosts.
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, headerBytes);
  put32(14, 40);
  put32(18, 1);
  put32(22, 1);
  put16(26, 1);
  put16(28, bits);
  // Compression 3 says that colour masks follow the header, and 0 that the default layout for the
  // bit depth holds.
  put32(30, masks != nullptr ? 3 : 0);
  if (masks != nullptr) std::memcpy(&b[54], masks, 12);
  return b;
}

TEST_F(BuiltinTest, BitmapRowFormatFollowsTheMasks) {
  // In memory the lowest byte comes first: mRgbx has red in the top byte, so its bytes read spare,
  // blue, green, red, which is the ABGR order; mXrgb gives blue, green, red, spare.
  const uint32_t m555[3] = {0x7C00, 0x03E0, 0x001F}, m565[3] = {0xF800, 0x07E0, 0x001F},
                 m444[3] = {0x0F00, 0x00F0, 0x000F}, mRgbx[3] = {0xFF000000u, 0x00FF0000, 0x0000FF00},
                 mXrgb[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  const struct {
    uint16_t bits;
    const uint32_t* masks;
    int32_t rowFormat;
  } cases[] = {
      {16, m555, CodecRowRgb555},    {16, nullptr, CodecRowRgb555}, {16, m565, CodecRowRgb565},
      {16, m444, CodecRowRgb444},    {32, mRgbx, CodecRowAbgr32},   {32, mXrgb, CodecRowBgra32},
      {32, nullptr, CodecRowBgra32}, {24, nullptr, CodecRowBgr24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, row format " << c.rowFormat);
    Bytes file = TinyBitmap(c.bits, c.masks);
    CodecStream* st = CodecStreamOpenMemory(file.data(), static_cast<int32_t>(file.size()));
    Component comp(manager_, BmpDecoderComponentCreate);
    ASSERT_EQ(comp->Open(comp.c, st), CodecOk);
    int32_t format = 0, alpha = -1;
    EXPECT_EQ(comp->GetProperty(comp.c, CodecPropNativeRowFormat, &format, 4), CodecOk);
    EXPECT_EQ(format, c.rowFormat);
    EXPECT_EQ(comp->GetProperty(comp.c, CodecPropHasAlpha, &alpha, 4), CodecOk);
    // The 32-bit cases all report alpha, even where the masks name only three colours and leave
    // the fourth byte over.
    EXPECT_EQ(alpha, c.bits == 32 ? 1 : 0);
    uint32_t masks[3] = {};
    EXPECT_EQ(comp->GetProperty(comp.c, CodecPropBmpMasks, masks, 12),
              c.masks != nullptr ? CodecOk : CodecRefused);
    if (c.masks != nullptr) {
      EXPECT_EQ(std::memcmp(masks, c.masks, 12), 0);
    }
    // Closed by hand since the destructor runs at the end of the loop body, after the stream is
    // gone.
    comp->Close(comp.c);
    comp.c = nullptr;
    CodecStreamClose(st);
  }
}

TEST_F(BuiltinTest, BitmapDecoderSettlesOnFittedSizeAndFreezesOnceRowsFlow) {
  const fs::path file = Make("fit.bmp", "-type TrueColor -resize 40x20!");
  Bytes bytes = ReadFile(file);
  CodecStream* st = CodecStreamOpenMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
  Component comp(manager_, BmpDecoderComponentCreate);
  ASSERT_EQ(comp->Open(comp.c, st), CodecOk);
  // The 40 x 20 source is twice as wide as high, so a 10 x 10 box is filled in width and the
  // height becomes 10 * 20 / 40 = 5. The settled size is written back into the same array.
  int32_t size[2] = {10, 10};
  EXPECT_EQ(comp->SetProperty(comp.c, CodecPropOutputSize, size, 8), CodecOk);
  EXPECT_EQ(size[0], 10);
  EXPECT_EQ(size[1], 5);
  int32_t out[2] = {};
  EXPECT_EQ(comp->GetProperty(comp.c, CodecPropOutputSize, out, 8), CodecOk);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], 5);
  BitmapInfoHeader info{};
  // The header describes the scaled output, not the file's 40 pixels; a buffer of 39 bytes, one
  // short of the header, is turned down below.
  EXPECT_EQ(comp->GetProperty(comp.c, CodecPropBitmapHeader, &info, 40), CodecOk);
  EXPECT_EQ(info.biWidth, 10);
  EXPECT_EQ(info.biBitCount, 24);
  EXPECT_EQ(comp->GetProperty(comp.c, CodecPropBitmapHeader, &info, 39), CodecBadArgument);
  const int32_t four = 4;
  EXPECT_EQ(comp->SetProperty(comp.c, CodecPropBitsPerPixel, &four, 4), CodecUnsupported);

  // 10 pixels of 3 bytes take 30, padded to 32, and the buffer holds exactly the 5 output rows.
  // Asking for 9 below therefore relies on the decoder to cut the count, or it would write past
  // the end.
  Bytes rows(5 * 32, 0xAB);
  uint8_t* planes[3] = {rows.data(), nullptr, nullptr};
  const int32_t pitches[3] = {32, 0, 0};
  int32_t first = -1, count = 9;
  CodecDecodeRowArgs args{planes, pitches, &first, &count};
  EXPECT_EQ(comp->Process(comp.c, &args), CodecOk);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(count, 5);  // no more rows than the output holds
  size[0] = size[1] = 20;
  EXPECT_EQ(comp->SetProperty(comp.c, CodecPropOutputSize, size, 8), CodecRefused);
  EXPECT_EQ(comp->SetProperty(comp.c, CodecPropBmpFlip, &four, 4), CodecRefused);
  comp->Close(comp.c);
  comp.c = nullptr;
  CodecStreamClose(st);
}

TEST_F(BuiltinTest, PngDecoderFitsRequestsToTheAspectRatio) {
  const fs::path file = dir_.path / "wide.png";
  ASSERT_TRUE(Shell("convert -size 1000x500 gradient:white-black -depth 8 '" + file.string() + "'"));
  Bytes bytes = ReadFile(file);
  const struct {
    // request is the box asked for and settled the largest size within it that keeps the 2:1
    // shape: 400 x 400 is bound by width, 100 x 10 by height, giving 10 * 2 = 20. The 2000 x 1000
    // case stops at the image's own size, so there is no enlarging.
    int32_t request[2], settled[2];
  } cases[] = {
      {{400, 400}, {400, 200}},
      {{2000, 1000}, {1000, 500}},
      {{100, 10}, {20, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.request[0] << "x" << c.request[1]);
    CodecStream* st = CodecStreamOpenMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
    Component comp(manager_, PngDecoderComponentCreate);
    ASSERT_EQ(comp->Open(comp.c, st), CodecOk);
    int32_t image[2] = {};
    EXPECT_EQ(comp->GetProperty(comp.c, CodecPropImageSize, image, 8), CodecOk);
    EXPECT_EQ(image[0], 1000);
    int32_t size[2] = {c.request[0], c.request[1]};
    EXPECT_EQ(comp->SetProperty(comp.c, CodecPropOutputSize, size, 8), CodecOk);
    EXPECT_EQ(size[0], c.settled[0]);
    EXPECT_EQ(size[1], c.settled[1]);
    int32_t out[2] = {};
    EXPECT_EQ(comp->GetProperty(comp.c, CodecPropOutputSize, out, 8), CodecOk);
    EXPECT_EQ(out[0], c.settled[0]);
    EXPECT_EQ(out[1], c.settled[1]);
    const int32_t bad = CodecRowLuma8;
    EXPECT_EQ(comp->SetProperty(comp.c, CodecPropOutputRowFormat, &bad, 4), CodecUnsupported);
    comp->Close(comp.c);
    comp.c = nullptr;
    CodecStreamClose(st);
  }
}

TEST_F(BuiltinTest, EncodersRewriteOfferedRowFormats) {
  const struct {
    CodecComponentFactory factory;
    int32_t offered;
    CodecStatus status;
    int32_t settled;
  } cases[] = {
      {PngEncoderComponentCreate, CodecRowBgr565, CodecOk, CodecRowBgr24},
      {PngEncoderComponentCreate, CodecRowRgba32, CodecOk, CodecRowBgra32},
      {PngEncoderComponentCreate, CodecRowIndex8, CodecOk, CodecRowIndex8},
      {PngEncoderComponentCreate, CodecRowRgb24, CodecOk, CodecRowBgr24},
      {BmpEncoderComponentCreate, CodecRowIndex8, CodecUnsupported, CodecRowIndex8},
      {BmpEncoderComponentCreate, CodecRowLuma8, CodecUnsupported, CodecRowLuma8},
      {BmpEncoderComponentCreate, CodecRowGrey8, CodecOk, CodecRowGrey8},
      {BmpEncoderComponentCreate, CodecRowBgr565, CodecOk, CodecRowBgr24},
      {BmpEncoderComponentCreate, CodecRowBgra32, CodecOk, CodecRowBgra32},
      {TiffEncoderComponentCreate, CodecRowBgr24, CodecOk, CodecRowRgb24},
      {TiffEncoderComponentCreate, CodecRowIndex4, CodecOk, CodecRowIndex4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "offered " << c.offered);
    Component comp(manager_, c.factory);
    int32_t format = c.offered;
    // One variable carries the offer in and the settled format out. A refused offer must leave it
    // as it was, as with Index8 on the bitmap encoder, which accepts Grey8; an accepted one may be
    // replaced by a format the encoder takes, such as Bgr565 by Bgr24.
    EXPECT_EQ(comp->SetProperty(comp.c, CodecPropEncRowFormat, &format, 4), c.status);
    EXPECT_EQ(format, c.settled);
  }
}

TEST_F(BuiltinTest, TiffDecodesAsRedGreenBlueAlpha) {
  ASSERT_EQ(CodecRegisterComponent(manager_, CodecIdTiffDecoder, CodecMainTypeDecoder, 6, 3,
                                   TiffDecoderComponentCreate),
            0);
  // Opaque: the RGBA reader premultiplies a file's own alpha.
  const fs::path file = Make("d.tif", "-type TrueColor -depth 8 -compress lzw");
  ASSERT_EQ(OpenDecoder(file), CodecOk);
  int32_t format = 0, bits = 0;
  EXPECT_EQ(CodecSessionGetProperty(session_, CodecPropNativeRowFormat, &format, 4), CodecOk);
  EXPECT_EQ(format, CodecRowRgba32);
  EXPECT_EQ(CodecGetComponentProperty(CodecPropBitsPerPixel, &bits), CodecOk);
  EXPECT_EQ(bits, 32);
  int32_t w = 0, h = 0;
  // Rows are compared without reversing, so the decoder has to deliver the top row first. Even
  // this 24-bit file comes as 4 bytes a pixel.
  const Bytes got = DecodeRows(36, 4, &w, &h);
  const fs::path raw = file.string() + ".rgba";
  ASSERT_TRUE(Shell("convert '" + file.string() + "' -depth 8 rgba:'" + raw.string() + "'"));
  EXPECT_EQ(got, ReadFile(raw));
  CloseDecoder();
}

TEST_F(BuiltinTest, BrokenFilesFailToOpenAndReleaseTheirCores) {
  ASSERT_EQ(CodecRegisterComponent(manager_, CodecIdTiffDecoder, CodecMainTypeDecoder, 6, 3,
                                   TiffDecoderComponentCreate),
            0);
  const struct {
    const char* name;
    const char* options;
    size_t keep;   // bytes kept of the file
    size_t smash;  // offset overwritten with 0xFF bytes (0: none)
  } cases[] = {
      {"cut.bmp", "-type TrueColor", 30, 0},
      {"bad.png", "-define png:color-type=2", 40, 16},  // IHDR width and height smashed
      {"bad.tif", "-type TrueColor", 16, 4},            // first directory offset smashed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = ReadFile(Make(c.name, c.options));
    // The cuts leave 30 bytes of a bitmap whose headers need at least 54, 40 of a PNG, whose IHDR
    // chunk ends at 33, and 16 of a TIFF. smash + 8 stays within keep in both smashed cases, 24 of
    // 40 and 12 of 16, so the memset fits.
    bytes.resize(c.keep);
    if (c.smash != 0) std::memset(&bytes[c.smash], 0xFF, 8);
    CodecStream* st = CodecStreamOpenMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
    CodecSession* s = nullptr;
    EXPECT_NE(CodecSessionOpenDecoder(manager_, st, 0, &s), CodecOk);
    // A failed open leaves no session to close; the stream stays with the caller, who closes it
    // next.
    EXPECT_EQ(s, nullptr);
    CodecStreamClose(st);
  }
}

// A 4-bit index can name 16 colours, so the palette must be 16 * 4 = 64 bytes; 60 bytes is one
// entry short and rejected, since a pixel with index 15 would have no colour.
TEST_F(BuiltinTest, EncoderPalettesMustHoldEveryEntry) {
  const fs::path file = dir_.path / "p.png";
  const std::string narrow = file.string();
  const std::wstring wide(narrow.begin(), narrow.end());
  const CodecComponentFactory factories[] = {BmpEncoderComponentCreate, PngEncoderComponentCreate};
  for (CodecComponentFactory factory : factories) {
    CodecStream* out = CodecStreamOpenFile(wide.c_str(), CodecStreamModeReadWriteNew);
    ASSERT_NE(out, nullptr);
    Component comp(manager_, factory);
    CodecEncodeParams params{out, 4, 4, CodecRowIndex4, 3780, 3780};
    ASSERT_EQ(comp->Open(comp.c, &params), CodecOk);
    std::vector<uint32_t> palette(16, 0x00808080);
    EXPECT_EQ(comp->SetProperty(comp.c, CodecPropEncPalette, palette.data(), 15 * 4), CodecBadArgument);
    EXPECT_EQ(comp->SetProperty(comp.c, CodecPropEncPalette, palette.data(), 16 * 4), CodecOk);
    int32_t size[2] = {};
    EXPECT_EQ(comp->GetProperty(comp.c, CodecPropImageSize, size, 8), CodecOk);
    EXPECT_EQ(size[0], 4);
    // The encoder palette can be set but not read back.
    EXPECT_EQ(comp->GetProperty(comp.c, CodecPropEncPalette, size, 4), CodecUnsupported);
    comp->Close(comp.c);
    comp.c = nullptr;
    CodecStreamClose(out);
  }
}

}  // namespace
