// Every file of PngSuite must decode to libpng's pixels, and the deliberately broken ones must fail.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "codec/png/tests/PngTestUtil.h"
#include "testdata/MissingTool.h"

namespace {

namespace fs = std::filesystem;
const char* kSuite = "/usr/share/doc/libsixel-examples/examples/images/pngsuite";

std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

struct Reference {
  uint32_t w = 0, h = 0;
  int colorType = 0, depth = 0;
  bool trns = false;
  std::vector<uint8_t> bgra;
};

// The read position libpng's callback keeps between calls. The vector is borrowed and must outlive
// the decode; pos stays within its size, since ReadCb checks before it advances.
struct MemReader {
  const std::vector<uint8_t>* data;
  size_t pos;
};

// png_error does not return: it jumps back to the setjmp in LibpngDecode, so the copy runs only
// when all n bytes are there. A truncated file thus ends as a failed decode, not as stale bytes in
// out.
void ReadCb(png_structp p, png_bytep out, png_size_t n) {
  auto* m = static_cast<MemReader*>(png_get_io_ptr(p));
  if (m->pos + n > m->data->size()) png_error(p, "eof");
  std::memcpy(out, m->data->data() + m->pos, n);
  m->pos += n;
}

// libpng with expansion to 8-bit BGRA, 16-bit samples cut to their high byte, no gamma.
bool LibpngDecode(const std::vector<uint8_t>& file, Reference* ref) {
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  MemReader m{&file, 0};
  // Errors libpng raises in the calls below arrive here as a second return with a nonzero value;
  // both structs are freed and the caller gets false. The jump point must be set before the
  // reading starts.
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    return false;
  }
  png_set_read_fn(p, &m, ReadCb);
  png_read_info(p, info);
  ref->w = png_get_image_width(p, info);
  ref->h = png_get_image_height(p, info);
  ref->colorType = png_get_color_type(p, info);
  ref->depth = png_get_bit_depth(p, info);
  ref->trns = png_get_valid(p, info, PNG_INFO_tRNS) != 0;
  png_set_expand(p);
  png_set_strip_16(p);
  png_set_gray_to_rgb(p);
  png_set_bgr(p);
  // Images still without alpha get an opaque fourth byte, so each row is 4 * w bytes, the size the
  // buffer below is laid out for. Images with an alpha channel or an expanded tRNS keep their own
  // values.
  png_set_filler(p, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(p);
  png_read_update_info(p, info);
  ref->bgra.assign(size_t{4} * ref->w * ref->h, 0);
  std::vector<png_bytep> rows(ref->h);
  for (uint32_t y = 0; y < ref->h; ++y) rows[y] = ref->bgra.data() + size_t{4} * ref->w * y;
  png_read_image(p, rows.data());
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  return true;
}

std::vector<fs::path> SuiteFiles() {
  std::vector<fs::path> files;
  if (!fs::exists(kSuite)) return files;
  for (const auto& e : fs::recursive_directory_iterator(kSuite))
    if (e.path().extension() == ".png") files.push_back(e.path());
  // Directory order is unspecified; sorting makes runs and their failure output repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(PngSuite, GoodFilesMatchLibpng) {
  const auto files = SuiteFiles();
  if (files.empty()) SKIP_OR_FAIL_MISSING("PngSuite not installed (libsixel-examples)");
  int checked = 0;
  for (const auto& path : files) {
    if (path.filename().string()[0] == 'x') continue;
    SCOPED_TRACE(path.filename().string());
    const auto file = ReadFile(path);
    Reference ref;
    ASSERT_TRUE(LibpngDecode(file, &ref));
    const auto ours = pngtest::Decode(file, 3);
    ASSERT_EQ(ours.open, 0);
    ASSERT_EQ(ours.rows, 0);
    ASSERT_EQ(ours.width, ref.w);
    ASSERT_EQ(ours.height, ref.h);
    // Mode 3 carries alpha from palettes, from 2- and 4-bit grey tables and from alpha channels;
    // single-colour transparency of 1-, 8- and 16-bit grey and of RGB stays opaque there.
    const bool alphaComparable = !ref.trns || ref.colorType == PNG_COLOR_TYPE_PALETTE ||
                                 (ref.colorType == PNG_COLOR_TYPE_GRAY && (ref.depth == 2 || ref.depth == 4));
    // Mismatches are counted, so a wrong file gives one failure rather than one for each byte.
    size_t bad = 0;
    for (size_t i = 0; i < ref.bgra.size(); ++i) {
      if (i % 4 == 3 && !alphaComparable) continue;
      if (ours.pixels[i] != ref.bgra[i]) ++bad;
    }
    EXPECT_EQ(bad, 0u);
    ++checked;
  }
  // Guards against a run that passes because the directory holds only a few files: at least 101
  // must have been compared.
  EXPECT_GT(checked, 100);
}

TEST(PngSuite, BrokenFilesAreRefused) {
  const auto files = SuiteFiles();
  if (files.empty()) SKIP_OR_FAIL_MISSING("PngSuite not installed (libsixel-examples)");
  for (const auto& path : files) {
    if (path.filename().string()[0] != 'x') continue;
    SCOPED_TRACE(path.filename().string());
    const auto ours = pngtest::Decode(ReadFile(path), 3);
    // A damaged file may be refused at open or only once its rows are read, so either status
    // counts.
    EXPECT_TRUE(ours.open != 0 || ours.rows != 0);
  }
}

}  // namespace
