// A 24-megapixel JPEG (4000 x 6000, quality 90, 4:2:0) decoded to a 1600-pixel fit and to a
// 160-pixel thumbnail: through the codec library's public decode, through libjpeg-turbo's scaled
// decoding (the smallest scale whose output is not below the target) followed by a bilinear
// libyuv resize to the exact size, and by the vipsthumbnail program (process time, with its own
// thread count and with one thread). Prints the median of each and the ratios to ours.
//
// The photo is made at run time from the sample portrait: upscaled, with a little grain so that
// the file holds about as much detail per pixel as a camera's, and written to a temporary folder.

#include <spawn.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <libyuv/scale.h>
#include <libyuv/scale_rgb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "codec/BuiltinComponents.h"
#include "codec/CodecImageApi.h"
#include "codec/jpeg/JpegComponents.h"

extern char** environ;

namespace {

constexpr int kW = 4000, kH = 6000;

double MedianMs(const std::function<bool()>& run, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) return -1;
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The 24 MP test photo as JPEG bytes, or empty when the sample cannot be read.
std::vector<unsigned char> MakePhoto(const std::string& samplePath) {
  const std::vector<unsigned char> sample = ReadFile(samplePath);
  if (sample.empty()) return {};
  tjhandle d = tjInitDecompress();
  int w = 0, h = 0, sub = 0, colour = 0;
  std::vector<unsigned char> small;
  bool ok = tjDecompressHeader3(d, sample.data(), sample.size(), &w, &h, &sub, &colour) == 0;
  if (ok) {
    small.resize(static_cast<size_t>(w) * h * 3);
    ok = tjDecompress2(d, sample.data(), sample.size(), small.data(), w, 0, h, TJPF_RGB, 0) == 0;
  }
  tjDestroy(d);
  if (!ok) return {};
  std::vector<unsigned char> big(static_cast<size_t>(kW) * kH * 3);
  libyuv::RGBScale(small.data(), w * 3, w, h, big.data(), kW * 3, kW, kH, libyuv::kFilterBilinear);
  uint32_t seed = 12345;
  for (unsigned char& v : big) {
    seed = seed * 1103515245u + 12345u;
    const int grain = static_cast<int>((seed >> 16) % 25) - 12;
    v = static_cast<unsigned char>(std::clamp(v + grain, 0, 255));
  }
  tjhandle c = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  ok = tjCompress2(c, big.data(), kW, 0, kH, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) == 0;
  std::vector<unsigned char> bytes;
  if (ok) bytes.assign(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(c);
  return bytes;
}

void FitSize(int n, int* w, int* h) {
  if (kW >= kH) {
    *w = n, *h = std::max(1, static_cast<int>((int64_t{kH} * n * 2 + kW) / (int64_t{kW} * 2)));
  } else {
    *h = n, *w = std::max(1, static_cast<int>((int64_t{kW} * n * 2 + kH) / (int64_t{kH} * 2)));
  }
}

struct Ours {
  CodecManager* manager = nullptr;
  Ours() {
    CodecManagerCreate(CodecAllocator{}, &manager);
    CodecRegisterComponent(manager, CodecIdJpegDecoder, CodecMainTypeDecoder,
                           CodecFormatSubType(CodecFormatJpeg), 3, JpegDecoderComponentCreate);
  }
  ~Ours() { CodecManagerDestroy(manager); }

  // Decodes into a w x h BGR image; the pixels are kept in `out` (tightly packed).
  bool Decode(std::vector<unsigned char>& jpeg, int w, int h, std::vector<unsigned char>* out) {
    CodecStream* stream = CodecStreamOpenMemory(jpeg.data(), static_cast<int32_t>(jpeg.size()));
    CodecImage image{};
    image.format = CodecPixelBgr24;
    image.width = w;
    image.height = h;
    const CodecStatus status = CodecDecodeImage(manager, stream, CodecFormatJpeg, &image);
    CodecStreamClose(stream);
    if (status != CodecOk) {
      std::fprintf(stderr, "our decode to %dx%d failed: status %d\n", w, h, status);
      return false;
    }
    if (out != nullptr) {
      out->resize(static_cast<size_t>(w) * h * 3);
      for (int y = 0; y < h; ++y) {
        std::memcpy(out->data() + static_cast<size_t>(y) * w * 3,
                    image.plane[0] + static_cast<size_t>(y) * image.pitch[0], static_cast<size_t>(w) * 3);
      }
    }
    CodecImageFreePlanes(&image);
    return true;
  }
};

struct Turbo {
  tjhandle handle = tjInitDecompress();
  std::vector<unsigned char> scaled;
  ~Turbo() { tjDestroy(handle); }

  // The smallest of libjpeg-turbo's scales (at most 1) whose output is at least w x h.
  static tjscalingfactor ScaleFor(int w, int h) {
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    tjscalingfactor best{1, 1};
    for (int i = 0; i < count; ++i) {
      const tjscalingfactor f = factors[i];
      if (f.num > f.denom) continue;
      if (TJSCALED(kW, f) >= w && TJSCALED(kH, f) >= h && TJSCALED(kW, f) < TJSCALED(kW, best)) best = f;
    }
    return best;
  }

  bool Decode(const std::vector<unsigned char>& jpeg, int w, int h, std::vector<unsigned char>* out) {
    const tjscalingfactor f = ScaleFor(w, h);
    const int sw = TJSCALED(kW, f), sh = TJSCALED(kH, f);
    scaled.resize(static_cast<size_t>(sw) * sh * 3);
    if (tjDecompress2(handle, jpeg.data(), jpeg.size(), scaled.data(), sw, 0, sh, TJPF_BGR, 0) != 0)
      return false;
    out->resize(static_cast<size_t>(w) * h * 3);
    return libyuv::RGBScale(scaled.data(), sw * 3, sw, sh, out->data(), w * 3, w, h,
                            libyuv::kFilterBilinear) == 0;
  }
};

// Runs vipsthumbnail on the file; true when it exits with 0.
bool RunVips(const std::string& input, int size, const std::string& output, bool oneThread) {
  const std::string sizeText = std::to_string(size);
  const char* argv[] = {"vipsthumbnail", input.c_str(), "--size", sizeText.c_str(), "-o",
                        output.c_str(),  nullptr};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "VIPS_CONCURRENCY=", 17) != 0) env.emplace_back(*e);
  }
  if (oneThread) env.emplace_back("VIPS_CONCURRENCY=1");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "vipsthumbnail", nullptr, nullptr, const_cast<char* const*>(argv), envp.data()) !=
      0) {
    return false;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A time, or a dash when the run failed or was left out.
std::string Ms(double ms) {
  if (ms < 0) return "-";
  char text[32];
  std::snprintf(text, sizeof(text), "%.2f", ms);
  return text;
}

std::string Ratio(double a, double b) {
  if (a < 0 || b <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof(text), "%.2f", a / b);
  return text;
}

double MeanDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size() || a.empty()) return -1;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string sample = argc > 1 ? argv[1] : LUMETRIX_SAMPLES "/grace_hopper.jpg";
  std::vector<unsigned char> jpeg = MakePhoto(sample);
  if (jpeg.empty()) {
    std::fprintf(stderr, "cannot make the test photo from %s\n", sample.c_str());
    return 1;
  }
  char folder[] = "/tmp/codec-thumb-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string file = std::string(folder) + "/photo.jpg";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  std::printf("photo: %dx%d, quality 90, 4:2:0, %.1f MB\n", kW, kH, jpeg.size() / 1e6);
  const bool haveVips = RunVips(file, 160, std::string(folder) + "/probe.v", true);
  if (!haveVips) std::printf("vipsthumbnail did not run; its columns are left out\n");

  Ours ours;
  Turbo turbo;
  std::printf("\n%-10s %-11s %10s %14s %12s %12s   %s\n", "target", "size", "ours ms", "turbo+yuv ms",
              "vips ms", "vips 1t ms", "ratios ours/turbo, ours/vips, ours/vips 1t");
  for (const int target : {1600, 160}) {
    int w = 0, h = 0;
    FitSize(target, &w, &h);
    const int runs = target >= 1000 ? 9 : 15;
    std::vector<unsigned char> a, b;
    const double oursMs = MedianMs([&] { return ours.Decode(jpeg, w, h, &a); }, runs);
    const double turboMs = MedianMs([&] { return turbo.Decode(jpeg, w, h, &b); }, runs);
    const std::string out = std::string(folder) + "/thumb.v";
    const double vipsMs = haveVips ? MedianMs([&] { return RunVips(file, target, out, false); }, runs) : -1;
    const double vips1Ms = haveVips ? MedianMs([&] { return RunVips(file, target, out, true); }, runs) : -1;
    const tjscalingfactor f = Turbo::ScaleFor(w, h);
    char size[32];
    std::snprintf(size, sizeof(size), "%dx%d", w, h);
    std::printf("fit %-6d %-11s %10s %14s %12s %12s   %s, %s, %s\n", target, size, Ms(oursMs).c_str(),
                Ms(turboMs).c_str(), Ms(vipsMs).c_str(), Ms(vips1Ms).c_str(), Ratio(oursMs, turboMs).c_str(),
                Ratio(oursMs, vipsMs).c_str(), Ratio(oursMs, vips1Ms).c_str());
    std::printf("           (turbo scale %d/%d", f.num, f.denom);
    if (oursMs >= 0 && turboMs >= 0)
      std::printf("; mean difference ours vs turbo+yuv %.2f levels", MeanDifference(a, b));
    std::printf(")\n");
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
