// Decodes a 24-megapixel RGB PNG with our decoder and with libpng, inflates its image data with our
// inflater and with zlib, and writes it with our encoder and with a plain libpng writer (libpng's
// defaults: zlib level 6, adaptive filters), printing the times and the ratios; then decodes the
// file as a user does, codecimg against a plain libpng reader (png_peer_read), whole processes.

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/WholeProcess.h"
#include "codec/CodecStream.h"
#include "codec/png/PngDecoder.h"
#include "codec/png/PngEncoder.h"
#include "codec/png/PngInflate.h"

namespace {

// One synthetic picture is encoded once by libpng, and that file, or the zlib stream cut out of
// it, feeds both sides of the decode and inflate comparisons, so they work on equal bytes. The
// timing helpers return elapsed seconds with setup and teardown included, and main keeps the
// smallest result through Best. Output buffers belong to main, which reuses them across runs and
// then compares the pixels with the source and the two inflated streams with each other. The last
// comparison starts separate programs, so it first puts the file on disk in a temporary folder.
constexpr uint32_t kW = 6000, kH = 4000;

// The steady clock does not jump when the system time is set; only differences between two calls
// mean anything.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void* Alloc(int32_t n) {
  return std::malloc(static_cast<size_t>(n));
}
void Release(void* p) {
  std::free(p);
}

// A photo-like picture: smooth gradients with mild noise, so that the filters and the matcher work.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> px(size_t{3} * kW * kH);
  // The fixed seed gives the same picture, and so the same file to decode, on each run of the
  // program.
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      // Unsigned overflow wraps modulo 2^32, which the generator relies on. The noise comes from
      // high bits, as the low bits of such a generator repeat with short periods.
      seed = seed * 1664525u + 1013904223u;
      const uint32_t n = (seed >> 24) & 7;
      uint8_t* p = &px[3 * (size_t{y} * kW + x)];
      // For x = 240, y = 400, n = 5 the pixel is 10 + 10 + 5 = 25, 25 + 5 = 30, 20 + 2 = 22. Sums
      // above 255 wrap, so the gradients also contain some sharp edges.
      p[0] = static_cast<uint8_t>((x / 24 + y / 40 + n) & 0xFF);
      p[1] = static_cast<uint8_t>((y / 16 + n) & 0xFF);
      p[2] = static_cast<uint8_t>(((x + y) / 32 + n / 2) & 0xFF);
    }
  return px;
}

std::vector<uint8_t> EncodeWithLibpng(const std::vector<uint8_t>& px) {
  std::vector<uint8_t> out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_set_write_fn(
      p, &out,
      [](png_structp pp, png_bytep d, png_size_t n) {
        // The I/O pointer is the address of out given above, so out must outlive the write struct.
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(pp));
        v->insert(v->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(p, info, kW, kH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The header chunks must go out before the first row, and png_write_end after the last one, or
  // the file is incomplete.
  png_write_info(p, info);
  for (uint32_t y = 0; y < kH; ++y) png_write_row(p, px.data() + size_t{3} * kW * y);
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return out;
}

// The zlib stream of all IDAT chunks.
std::vector<uint8_t> ImageData(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> z;
  // Starts after the 8-byte signature. A chunk is length, type, data and CRC, 12 + len bytes: IHDR
  // with 13 data bytes at 8 puts the next chunk at 33.
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t len =
        (uint32_t{file[at]} << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
    // One zlib stream may be split across several IDAT chunks at arbitrary points, so their data
    // are joined without separators.
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) z.insert(z.end(), &file[at + 8], &file[at + 8 + len]);
    at += 12 + len;
  }
  return z;
}

double OurDecode(std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
  const double t0 = Now();
  CodecStream* st = CodecStreamOpenMemory(file.data(), static_cast<int32_t>(file.size()));
  PngDecoderOpenRecord rec{st, Alloc, Release};
  PngDecoder* d = nullptr;
  if (PngDecoderOpen(&d, &rec) != 0) std::abort();
  uint32_t mode = 1;
  PngDecoderSetProperty(d, 0x20000, &mode, nullptr);
  for (int32_t y = 0; y < static_cast<int32_t>(kH); ++y) {
    // Rows are packed without padding, as in Picture, so that main can compare the whole buffers
    // directly.
    uint8_t* row = out.data() + size_t{3} * kW * static_cast<uint32_t>(y);
    if (PngDecoderReadRows(d, &row, nullptr, &y) != 0) std::abort();
  }
  // The decoder was opened on the stream, so it is closed first.
  PngDecoderClose(&d);
  CodecStreamClose(st);
  return Now() - t0;
}

double LibpngDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
  const double t0 = Now();
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) std::abort();
  // Set between the two calls: the first fills in the file's own format, and the second converts
  // to the one found here.
  img.format = PNG_FORMAT_RGB;
  // A row stride of 0 means tightly packed rows.
  if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) std::abort();
  return Now() - t0;
}

double OurInflate(const std::vector<uint8_t>& z, std::vector<uint8_t>& out) {
  const double t0 = Now();
  auto s = std::make_unique<PngInflateState>();
  std::vector<uint8_t> window(32768);
  *s = PngInflateState{};
  s->wbits = 15;
  // The window holds 32768 = 2^15 bytes, matching wbits, and must live until the loop ends.
  s->window = window.data();
  PngInflateReset(s.get());
  s->nextIn = z.data();
  s->availIn = static_cast<uint32_t>(z.size());
  // Row-sized output slices, as the decoder uses them.
  const uint32_t rowBytes = 3 * kW + 1;
  size_t pos = 0;
  for (;;) {
    s->nextOut = out.data() + pos;
    // A slice is a filter byte plus 18000 pixel bytes; the minimum keeps the last one inside out.
    s->availOut = static_cast<uint32_t>(std::min<size_t>(rowBytes, out.size() - pos));
    const uint32_t before = s->availOut;
    const int32_t r = PngInflate(s.get());
    // The drop in availOut is the number of bytes produced, so a partly filled slice continues
    // where it stopped.
    pos += before - s->availOut;
    if (r == kPngInflateEnd) break;
    if (r != kPngInflateOk) std::abort();
  }
  return Now() - t0;
}

double ZlibInflate(const std::vector<uint8_t>& z, std::vector<uint8_t>& out) {
  const double t0 = Now();
  // Zeroed allocator fields make zlib use its default allocation functions.
  z_stream zs{};
  inflateInit(&zs);
  // zlib's next_in is not const by default, but inflate does not write to its input.
  zs.next_in = const_cast<uint8_t*>(z.data());
  zs.avail_in = static_cast<uInt>(z.size());
  const uint32_t rowBytes = 3 * kW + 1;
  size_t pos = 0;
  for (;;) {
    zs.next_out = out.data() + pos;
    // Once out is full this is 0, and a further call can still consume the end of the stream and
    // its checksum to return Z_STREAM_END.
    zs.avail_out = static_cast<uInt>(std::min<size_t>(rowBytes, out.size() - pos));
    const uInt before = zs.avail_out;
    const int r = inflate(&zs, Z_NO_FLUSH);
    pos += before - zs.avail_out;
    if (r == Z_STREAM_END) break;
    if (r != Z_OK) std::abort();
  }
  inflateEnd(&zs);
  return Now() - t0;
}

// Our encoder into a memory stream, rows top-down as B, G, R (the encoder swaps to R, G, B).
double OurEncode(const std::vector<uint8_t>& bgr, std::vector<uint8_t>& out, size_t* size) {
  const double t0 = Now();
  CodecStream* st = CodecStreamOpenMemory(out.data(), static_cast<int32_t>(out.size()));
  BitmapInfoHeader h{};
  h.biSize = sizeof h;
  h.biWidth = static_cast<int32_t>(kW);
  // A negative height marks the rows as top-down.
  h.biHeight = -static_cast<int32_t>(kH);
  h.biPlanes = 1;
  h.biBitCount = 24;
  PngEncoder* e = nullptr;
  if (PngEncoderOpen(st, &h, &e) != 0) std::abort();
  for (uint32_t y = 0; y < kH; ++y) {
    int32_t written = 0;
    if (PngEncoderWriteRows(e, 0, 1, bgr.data() + size_t{3} * kW * y, &written) != 0) std::abort();
  }
  // Closed before the position is read, so that anything written on closing counts towards the
  // size.
  if (PngEncoderClose(e) != 0) std::abort();
  *size = static_cast<size_t>(CodecStreamTell(st));
  CodecStreamClose(st);
  return Now() - t0;
}

double LibpngEncode(const std::vector<uint8_t>& px, size_t* size) {
  const double t0 = Now();
  *size = EncodeWithLibpng(px).size();
  return Now() - t0;
}

// Takes the minimum because interference from other work mostly adds time.
template <class F>
double Best(F f, int runs = 3) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const double t = f();
    if (t < best) best = t;
  }
  return best;
}

}  // namespace

int main() {
  const auto px = Picture();
  auto file = EncodeWithLibpng(px);
  const auto z = ImageData(file);
  std::printf("image %ux%u RGB, PNG %zu bytes, image data %zu bytes\n", kW, kH, file.size(), z.size());
  std::vector<uint8_t> a(px.size()), b(px.size());
  const double ours = Best([&] { return OurDecode(file, a); });
  const double lib = Best([&] { return LibpngDecode(file, b); });
  if (a != px || b != px) std::printf("warning: decoded pixels differ from the source\n");
  std::printf("decode: ours %.3f s, libpng %.3f s, ours/libpng %.2f\n", ours, lib, ours / lib);
  // 4000 rows of 18001 bytes, 72,004,000 in all: inflated data still carry one filter byte per
  // row.
  std::vector<uint8_t> ia(size_t{kH} * (3 * kW + 1)), ib(ia.size());
  const double oi = Best([&] { return OurInflate(z, ia); });
  const double zi = Best([&] { return ZlibInflate(z, ib); });
  if (ia != ib) std::printf("warning: inflated data differ\n");
  std::printf("inflate: ours %.3f s, zlib %.3f s, ours/zlib %.2f\n", oi, zi, oi / zi);
  // The sink is a fixed buffer with 1 MiB beyond the raw pixel size for the encoded file.
  std::vector<uint8_t> bgr(px.size()), sink(px.size() + (size_t{1} << 20));
  for (size_t i = 0; i < px.size(); i += 3) bgr[i] = px[i + 2], bgr[i + 1] = px[i + 1], bgr[i + 2] = px[i];
  size_t ourSize = 0, libSize = 0;
  const double ow = Best([&] { return OurEncode(bgr, sink, &ourSize); }, 2);
  const double lw = Best([&] { return LibpngEncode(px, &libSize); }, 2);
  std::printf("write: ours %.3f s (%zu bytes), libpng %.3f s (%zu bytes), ours/libpng %.2f\n", ow, ourSize,
              lw, libSize, ow / lw);

  namespace fs = std::filesystem;
  const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string codecimg = (here / ".." / "bin" / "codecimg").string(),
                    peer = (here / "png_peer_read").string();
  std::string dirPattern = (fs::temp_directory_path() / "pngbench-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so dirPattern holds the real folder name
  // afterwards. If it fails, the whole-process comparison is skipped.
  if (mkdtemp(dirPattern.data()) != nullptr) {
    const std::string dir = dirPattern, photo = dir + "/photo.png";
    if (FILE* f = std::fopen(photo.c_str(), "wb")) {
      std::fwrite(file.data(), 1, file.size(), f);
      // Closing flushes the buffered data before the other processes open the file.
      std::fclose(f);
    }
    wholeprocess::Compare("decode to BMP / PPM", {codecimg, "convert", photo, dir + "/a.bmp"},
                          "png_peer_read (libpng)", {peer, photo, dir + "/b.ppm"}, 9);
    // With an error code, a failed cleanup does not throw.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return 0;
}
