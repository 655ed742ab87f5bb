/*
 * Encodes small bitmaps into a memory stream and checks the files in two ways: libpng reports the
 * colour type, text, density and palette, and the project's own decoder gives the pixels back.
 * Encode runs the whole life of an encoder: open, optional palette, rows one at a time, close,
 * then reading the stream back. Its Result keeps the status of each stage apart, so the failure
 * test can tell at which stage an error surfaced.
 */
#include "codec/png/PngEncoder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/png/tests/PngTestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// open and close start at -1, so a stage that was not reached can't pass for success. rows starts
// at 0 because the row loop runs only while it equals CodecOk.
struct Result {
  CodecStatus open = -1, rows = 0, close = -1;
  Bytes file;
};

// Writes the rows; a capacity above 0 writes into a fixed buffer of that size.
Result Encode(const BitmapInfoHeader& h, const Bytes& rows, const uint8_t* palette = nullptr,
              int32_t capacity = 0) {
  Result r;
  Bytes fixed(static_cast<size_t>(capacity > 0 ? capacity : 1));
  // Null with size 0 asks for a stream that grows with the writes; a fixed capacity makes writes
  // fail once it is full.
  CodecStream* st =
      capacity > 0 ? CodecStreamOpenMemory(fixed.data(), capacity) : CodecStreamOpenMemory(nullptr, 0);
  PngEncoder* e = nullptr;
  r.open = PngEncoderOpen(st, &h, &e);
  // After a failed open there is no encoder to close, so only the stream is released and close
  // stays at -1.
  if (r.open != CodecOk) {
    CodecStreamClose(st);
    return r;
  }
  // The palette has to be set before the first row, since PLTE comes ahead of the image data in a
  // PNG.
  if (palette) {
    EXPECT_EQ(PngEncoderSetProperty(e, palette), CodecOk);
  }
  // Rows are packed without padding to four bytes: 18 bytes over 2 rows gives 9 for three 24-bit
  // pixels.
  const size_t stride = rows.size() / static_cast<size_t>(h.biHeight);
  for (int32_t y = 0; y < h.biHeight && r.rows == CodecOk; ++y) {
    int32_t n = 0;
    r.rows = PngEncoderWriteRows(e, 0, 1, rows.data() + stride * y, &n);
  }
  // Close runs even after a failed row, to release the encoder and record what it reports. The
  // size is taken afterwards because closing still writes the end of the file.
  r.close = PngEncoderClose(e);
  const int32_t n = CodecStreamGetSize(st);
  r.file.resize(static_cast<size_t>(n > 0 ? n : 0));
  // Writing left the position at the end, so rewind before reading.
  CodecStreamSeek(st, CodecSeekStart, 0);
  if (n > 0) CodecStreamRead(st, r.file.data(), n);
  CodecStreamClose(st);
  return r;
}

// The defaults mean absent: type stays -1 if libpng can't read the header, and resX, unit and
// paletteSize keep theirs when the chunk is missing.
struct Info {
  int type = -1, depth = 0, texts = 0;
  std::string keys;
  png_uint_32 resX = 0;
  int unit = -1;
  int paletteSize = 0;
};

struct Mem {
  const Bytes* f;
  size_t pos;
};

Info Inspect(const Bytes& file) {
  Info info;
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop pi = png_create_info_struct(p);
  Mem m{&file, 0};
  // libpng reports errors by jumping back here, so a broken file ends with the reader freed and
  // the info as it stands.
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &pi, nullptr);
    return info;
  }
  png_set_read_fn(p, &m, [](png_structp pp, png_bytep out, png_size_t n) {
    auto* mm = static_cast<Mem*>(png_get_io_ptr(pp));
    // png_error doesn't return, so the copy below can't run past the end of the file.
    if (mm->pos + n > mm->f->size()) png_error(pp, "eof");
    std::memcpy(out, mm->f->data() + mm->pos, n);
    mm->pos += n;
  });
  png_read_info(p, pi);
  info.type = png_get_color_type(p, pi);
  info.depth = png_get_bit_depth(p, pi);
  png_textp text = nullptr;
  info.texts = png_get_text(p, pi, &text, nullptr);
  for (int i = 0; i < info.texts; ++i) info.keys += std::string(text[i].key) + "=" + text[i].text + ";";
  png_uint_32 ry = 0;
  png_get_pHYs(p, pi, &info.resX, &ry, &info.unit);
  png_colorp pal = nullptr;
  png_get_PLTE(p, pi, &pal, &info.paletteSize);
  png_destroy_read_struct(&p, &pi, nullptr);
  return info;
}

TEST(PngEncoder, KindsTextAndPhysicalSize) {
  BitmapInfoHeader h24{40, 3, 2, 1, 24, 0, 0, 1000, 1000, 0, 0};
  const Bytes bgr = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Result rgb = Encode(h24, bgr);
  ASSERT_EQ(rgb.close, CodecOk);
  const Info i24 = Inspect(rgb.file);
  EXPECT_EQ(i24.type, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(i24.depth, 8);
  // The encoder adds these three texts by itself; nothing in the test supplies them.
  EXPECT_EQ(i24.keys, "Title=None;Author=Unknown;Description=;");
  EXPECT_EQ(i24.resX, 1000u);
  EXPECT_EQ(i24.unit, PNG_RESOLUTION_METER);
  // Our own decoder reads it back in blue-green-red order.
  EXPECT_EQ(pngtest::Decode(rgb.file, 2).pixels, bgr);

  BitmapInfoHeader h32{40, 2, 1, 1, 32, 0, 0, 0, 0, 0, 0};
  const Result rgba = Encode(h32, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(Inspect(rgba.file).type, PNG_COLOR_TYPE_RGB_ALPHA);
  // The fourth byte of each pixel is alpha and returns unchanged, so colours are not multiplied by
  // it.
  EXPECT_EQ(pngtest::Decode(rgba.file, 3).pixels, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

  BitmapInfoHeader h8{40, 4, 1, 1, 8, 0, 0, 0, 0, 0, 0};
  const Result grey = Encode(h8, Bytes{0, 100, 200, 255});
  EXPECT_EQ(Inspect(grey.file).type, PNG_COLOR_TYPE_GRAY);
  EXPECT_EQ(pngtest::Decode(grey.file, 0).pixels, (Bytes{0, 100, 200, 255}));

  Bytes pal(1024);
  pal[0] = 0x10, pal[1] = 0x20, pal[2] = 0x30;
  // The header is the one used for grey; setting a palette is what switches the file to indexed
  // colour.
  const Result indexed = Encode(h8, Bytes{0, 0, 0, 0}, pal.data());
  const Info ip = Inspect(indexed.file);
  EXPECT_EQ(ip.type, PNG_COLOR_TYPE_PALETTE);
  // All 256 entries are written although the pixels use just entry 0. Entries are four bytes with
  // blue first, so 0x10, 0x20, 0x30 decodes to red 0x30, green 0x20, blue 0x10.
  EXPECT_EQ(ip.paletteSize, 256);
  EXPECT_EQ(pngtest::Decode(indexed.file, 1).pixels,
            (Bytes{0x30, 0x20, 0x10, 0x30, 0x20, 0x10, 0x30, 0x20, 0x10, 0x30, 0x20, 0x10}));

  BitmapInfoHeader h16{40, 2, 1, 1, 16, 0, 0, 0, 0, 0, 0};
  const Result g16 = Encode(h16, Bytes{0x34, 0x12, 0xCD, 0xAB});
  // PNG stores 16-bit samples high byte first, so the encoder must swap: unswapped rows would give
  // 0x34 and 0xCD here.
  EXPECT_EQ(pngtest::Decode(g16.file, 0).pixels, (Bytes{0x12, 0xAB}));  // little-endian rows, high bytes kept
}

TEST(PngEncoder, FailuresAreReported) {
  BitmapInfoHeader h24{40, 3, 2, 1, 24, 0, 0, 1000, 1000, 0, 0};
  const Bytes rows(18, 7);
  const Result whole = Encode(h24, rows);
  ASSERT_EQ(whole.close, CodecOk);
  // Room for everything but the final 12-byte IEND chunk: closing must not claim success. A stream
  // that refuses bytes is a write error; other libpng failures stay 1.
  const Result noEnd = Encode(h24, rows, nullptr, static_cast<int32_t>(whole.file.size()) - 12);
  // All image data fits, so the shortage can show only at close.
  EXPECT_EQ(noEnd.rows, CodecOk);
  EXPECT_EQ(noEnd.close, CodecWriteError);
  const Result tiny = Encode(h24, rows, nullptr, 20);
  // 20 bytes hold the signature and part of IHDR. Opening still succeeds, as a failed open would
  // have left rows at 0; the error comes with the rows, and close repeats it.
  EXPECT_EQ(tiny.rows, CodecWriteError);
  EXPECT_EQ(tiny.close, CodecWriteError);
  BitmapInfoHeader bad{40, 3, 2, 1, 12, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Encode(bad, rows).open, 1);
  EXPECT_EQ(PngEncoderOpen(nullptr, &h24, nullptr), CodecBadArgument);
}

}  // namespace
