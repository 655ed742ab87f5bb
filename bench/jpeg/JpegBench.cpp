// 24-megapixel 4:2:0 baseline photo: our decoder at 1/1 and 1/8 and our encoder at quality 90,
// against libjpeg-turbo's planar calls in the same run (best-of-N process CPU times and our/their
// ratio), our encode of 24-bit B, G, R rows into memory as a save does it (rows converted by the
// general converter in bands, then coded) against tjCompress2 from the same rows (process CPU
// time of interleaved pairs: the median, range and count under 1.2 of the pair ratios), then
// as a user runs them: codecimg against djpeg and cjpeg, whole processes, interleaved, on that file
// or on a photo given as the first argument (a 24 MP 4:2:0 q90 file made from a real photo), and
// the start-up of both on an 8 x 8 file. codecimg's saves force the file to the disk before they
// rename it into place; djpeg's writes do not.
#include <time.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/WholeProcess.h"
#include "codec/BuiltinRegistry.h"
#include "codec/CodecImageApi.h"
#include "codec/CodecStream.h"
#include "codec/facade/SaveSupport.h"
#include "codec/jpeg/JpegCodecCore.h"

namespace {

constexpr int kW = 6000, kH = 4000;

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The least CPU time of the process (every thread of it) over `runs` calls: the machine may be
// shared, and CPU time leaves out the waits for a core.
double BestMs(const std::function<void()>& f, int runs) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const double t0 = CpuMs();
    f();
    const double ms = CpuMs() - t0;
    if (ms < best) best = ms;
  }
  return best;
}

// Photo-like planes: smooth shading, soft shapes, edges and a little grain.
void MakePlanes(std::vector<uint8_t>& y, std::vector<uint8_t>& cb, std::vector<uint8_t>& cr) {
  y.resize(size_t(kW) * kH);
  cb.resize(size_t(kW / 2) * (kH / 2));
  cr.resize(cb.size());
  uint32_t s = 1;
  for (int r = 0; r < kH; ++r)
    for (int c = 0; c < kW; ++c) {
      s = s * 1103515245u + 12345u;
      int v = 60 + (c * 120) / kW + (r * 60) / kH + int((s >> 16) & 7);
      int dx = c % 900 - 450, dy = r % 700 - 350;
      if (dx * dx + dy * dy < 200 * 200) v += 50;
      if ((c / 37 + r / 53) % 11 == 0) v -= 30;
      y[size_t(r) * kW + c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  for (int r = 0; r < kH / 2; ++r)
    for (int c = 0; c < kW / 2; ++c) {
      cb[size_t(r) * (kW / 2) + c] = uint8_t(110 + (c * 30) / (kW / 2));
      cr[size_t(r) * (kW / 2) + c] = uint8_t(140 - (r * 30) / (kH / 2));
    }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint8_t> y, cb, cr;
  MakePlanes(y, cb, cr);
  const unsigned char* src[3] = {y.data(), cb.data(), cr.data()};
  tjhandle tc = tjInitCompress();
  unsigned char* jpg = nullptr;
  unsigned long jpgSize = 0;
  tjCompressFromYUVPlanes(tc, src, kW, nullptr, kH, TJSAMP_420, &jpg, &jpgSize, 90, 0);
  std::vector<uint8_t> file(jpg, jpg + jpgSize);
  std::printf("24 MP 4:2:0 baseline, %lu bytes\n", jpgSize);

  std::vector<uint8_t> oy(size_t(kW) * (kH + 16)), ocb(size_t(kW / 2) * (kH / 2 + 8)), ocr(ocb.size());
  tjhandle td = tjInitDecompress();
  for (int scale : {1, 8}) {
    int sw = kW / scale, sh = kH / scale;
    double ours = BestMs(
        [&] {
          CodecStream* s = CodecStreamOpenMemory(file.data(), int32_t(file.size()));
          JpegDecoderCreateParams p{};
          p.stream = s;
          p.readerBufferSize = 131072;
          JpegDecoder* d = nullptr;
          JpegDecoderCreate(&d, &p);
          int32_t sc = scale;
          JpegDecoderSetProperty(d, JpegDecPropScale, &sc, 4);
          uint8_t* planes[3] = {oy.data(), ocb.data(), ocr.data()};
          int32_t strides[3] = {kW / scale, kW / 2 / scale, kW / 2 / scale};
          int32_t rows = kH;
          JpegDecoderReadRows(d, planes, strides, nullptr, &rows);
          JpegDecoderDestroy(d);
          CodecStreamClose(s);
        },
        scale == 1 ? 5 : 10);
    double theirs = BestMs(
        [&] {
          unsigned char* planes[3] = {oy.data(), ocb.data(), ocr.data()};
          tjDecompressToYUVPlanes(td, file.data(), file.size(), planes, sw, nullptr, sh, TJFLAG_FASTDCT);
        },
        scale == 1 ? 5 : 10);
    std::printf("decode 1/%d in-process: ours %.1f ms, libjpeg-turbo (fast DCT) %.1f ms, ratio %.2f\n", scale,
                ours, theirs, ours / theirs);
  }
  std::vector<uint8_t> out(size_t(kW) * kH * 2);
  int32_t written = 0;
  double ours = BestMs(
      [&] {
        CodecStream* s = CodecStreamOpenMemory(out.data(), int32_t(out.size()));
        JpegEncoderCreateParams p{};
        p.stream = s;
        p.width = kW;
        p.height = kH;
        p.bufferSize = 65536;
        p.inputType = JpegInputYuv420;
        JpegEncoder* e = nullptr;
        JpegEncoderCreate(&e, &p);
        int32_t q = 90, rounding = 1;
        JpegEncoderSetProperty(e, JpegEncPropRounding, &rounding, 4);
        JpegEncoderSetProperty(e, JpegEncPropQuality, &q, 4);
        const uint8_t* planes[3] = {y.data(), cb.data(), cr.data()};
        int32_t strides[3] = {kW, kW / 2, kW / 2}, first = 0, rows = kH;
        JpegEncoderEncodeRows(e, planes, strides, &first, &rows);
        JpegEncoderGetProperty(e, JpegEncPropFinish, &written, 4);
        JpegEncoderDestroy(e);
        CodecStreamClose(s);
      },
      5);
  double theirs = BestMs(
      [&] {
        unsigned char* buf = nullptr;
        unsigned long size = 0;
        tjCompressFromYUVPlanes(tc, src, kW, nullptr, kH, TJSAMP_420, &buf, &size, 90, TJFLAG_FASTDCT);
        tjFree(buf);
      },
      5);
  std::printf(
      "encode q90 in-process: ours %.1f ms (%d bytes), libjpeg-turbo (fast DCT) %.1f ms, ratio %.2f\n", ours,
      written, theirs, ours / theirs);

  // From B, G, R rows (the planes above turned into a picture by libjpeg-turbo's own decode), as a
  // save encodes them: pairs of one call each, the order inside a pair alternating; the ratio of
  // each pair, their median and range, how many pairs are under 1.2, and the best of each.
  {
    std::vector<uint8_t> bgr(size_t(kW) * kH * 3);
    tjDecompress2(td, file.data(), file.size(), bgr.data(), kW, kW * 3, kH, TJPF_BGR, 0);
    CodecManager* manager = nullptr;
    CodecManagerCreate(CodecAllocator{}, &manager);
    CodecRegisterBuiltinComponents(manager, 3);
    CodecImage image{CodecPixelBgr24, kW, kH, {kW * 3, 0, 0}, {bgr.data(), nullptr, nullptr}};
    std::vector<uint8_t> bytes;
    unsigned long theirSize = 0;
    auto oursOnce = [&] {
      return BestMs(
          [&] {
            MyApp::EncodeToMemory(manager, CodecFormatJpeg, image, 90, CodecPixelBgr24, &bytes, nullptr);
          },
          1);
    };
    auto theirsOnce = [&] {
      return BestMs(
          [&] {
            unsigned char* buf = nullptr;
            tjCompress2(tc, bgr.data(), kW, kW * 3, kH, TJPF_BGR, &buf, &theirSize, TJSAMP_420, 90,
                        TJFLAG_FASTDCT);
            tjFree(buf);
          },
          1);
    };
    oursOnce();
    theirsOnce();
    constexpr int kPairs = 15;
    std::vector<double> a, b, ratio;
    for (int i = 0; i < kPairs; ++i) {
      double x = 0, y = 0;
      if (i % 2 == 0) {
        x = oursOnce();
        y = theirsOnce();
      } else {
        y = theirsOnce();
        x = oursOnce();
      }
      a.push_back(x), b.push_back(y), ratio.push_back(x / y);
    }
    const double median = wholeprocess::Median(ratio);
    const auto under = std::count_if(ratio.begin(), ratio.end(), [](double r) { return r < 1.2; });
    std::printf(
        "encode q90 from BGR rows in-process: ours %.1f ms (%zu bytes), libjpeg-turbo (fast DCT) %.1f ms "
        "(%lu "
        "bytes), medians of %d interleaved pairs; pair ratio median %.2f, range %.2f-%.2f, %d of %d under "
        "1.2; "
        "best %.1f / %.1f ms\n",
        wholeprocess::Median(a), bytes.size(), wholeprocess::Median(b), theirSize, kPairs, median,
        *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()),
        int(under), kPairs, *std::min_element(a.begin(), a.end()), *std::min_element(b.begin(), b.end()));
    CodecManagerDestroy(manager);
  }

  // Whole processes on the same file: codecimg (beside this program's folder) and the peer tools
  // (left out with --in-process).
  const bool inProcessOnly = argc > 1 && std::string(argv[1]) == "--in-process";
  namespace fs = std::filesystem;
  const std::string codecimg =
      (fs::read_symlink("/proc/self/exe").parent_path() / ".." / "bin" / "codecimg").string();
  std::string dirPattern = (fs::temp_directory_path() / "jpegbench-XXXXXX").string();
  if (!inProcessOnly && mkdtemp(dirPattern.data()) != nullptr) {
    const std::string dir = dirPattern, bmp = dir + "/photo.bmp";
    std::string photo = dir + "/photo.jpg";
    if (FILE* f = std::fopen(photo.c_str(), "wb")) {
      std::fwrite(file.data(), 1, file.size(), f);
      std::fclose(f);
    }
    if (argc > 1) {
      photo = argv[1];
      std::printf("whole processes on %s\n", photo.c_str());
    }
    wholeprocess::RunMs({codecimg, "decode", photo, bmp});
    constexpr int kRuns = 9;
    wholeprocess::Compare("decode 1/1 to BMP", {codecimg, "decode", photo, dir + "/a.bmp"}, "djpeg -ppm",
                          {"djpeg", "-ppm", "-outfile", dir + "/b.ppm", photo}, kRuns);
    wholeprocess::Compare("decode 1/1 to BMP", {codecimg, "decode", photo, dir + "/a.bmp"}, "djpeg -bmp",
                          {"djpeg", "-bmp", "-outfile", dir + "/b.bmp", photo}, kRuns);
    wholeprocess::Compare("decode 1/8 to BMP", {codecimg, "decode", photo, dir + "/a8.bmp", "--scale", "1/8"},
                          "djpeg -scale 1/8 -ppm",
                          {"djpeg", "-scale", "1/8", "-ppm", "-outfile", dir + "/b8.ppm", photo}, kRuns);
    wholeprocess::Compare("encode q90 from BMP", {codecimg, "encode", bmp, dir + "/a.jpg", "--quality", "90"},
                          "cjpeg -quality 90", {"cjpeg", "-quality", "90", "-outfile", dir + "/b.jpg", bmp},
                          kRuns);
    // Start-up: an 8 x 8 picture.
    const std::string tiny = dir + "/tiny.jpg";
    {
      std::vector<uint8_t> grey(64, 128);
      unsigned char* buf = nullptr;
      unsigned long size = 0;
      tjCompress2(tc, grey.data(), 8, 8, 8, TJPF_GRAY, &buf, &size, TJSAMP_GRAY, 90, 0);
      if (FILE* f = std::fopen(tiny.c_str(), "wb")) {
        std::fwrite(buf, 1, size, f);
        std::fclose(f);
      }
      tjFree(buf);
    }
    constexpr int kStartRuns = 31;
    wholeprocess::Compare("start-up: info of an 8x8 file", {codecimg, "info", tiny}, "djpeg -ppm",
                          {"djpeg", "-ppm", "-outfile", dir + "/t.ppm", tiny}, kStartRuns);
    wholeprocess::Compare("start-up: decode an 8x8 file to BMP", {codecimg, "decode", tiny, dir + "/t.bmp"},
                          "djpeg -ppm", {"djpeg", "-ppm", "-outfile", dir + "/t.ppm", tiny}, kStartRuns);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  tjFree(jpg);
  tjDestroy(tc);
  tjDestroy(td);
  return 0;
}
