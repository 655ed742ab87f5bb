// The whole retouch of a 24-megapixel photo with one face, step by step, the way the retouch program
// runs it (decode, BGR24 to Y0 U Y1 V, detection, outline fit, install, the style's pipeline, back to
// BGR24, JPEG save), with the richest shipped style ("evening"). The photo is the sample portrait
// upscaled (bicubic) to 4528 x 5304 and saved at quality 95 into a temporary folder; it is not kept.
//
// Peers measured in the same run: libyuv's RGB24 -> ARGB -> YUY2 and YUY2 -> ARGB -> RGB24 on the same
// pixels, libjpeg-turbo's in-process encode of the same rows, and, as whole processes, the retouch
// program against the codec-only round trip `djpeg | cjpeg -quality 90` of the same file.
//
// Usage: retouch_bench [runs] (default 5, after one uncounted; medians). Time it pinned, e.g. taskset -c 0,1.
//        retouch_bench --make <file.jpg>: only writes the 24 MP photo (for timing whole commands).
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <stdio.h>
#include <stdlib.h>
#include <turbojpeg.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench/WholeProcess.h"
#include "tools/retouch/EngineData.h"
#include "tools/retouch/RetouchPhoto.h"
#include "tools/retouch/Session.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 4528, kHeight = 5304;  // 24.0 MP, the portrait's aspect
constexpr int32_t kQuality = 90;

const Clock::time_point kStart = Clock::now();
int32_t NowMs() {
  return static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - kStart).count());
}

std::string gLog;
void Collect(const char* text) {
  gLog += text;
}

double Ms(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// The engine's per-step figures from its log: "NN----Face(0) Name OK!  time= T ms".
std::map<std::string, double> EngineSteps(const std::string& log) {
  std::map<std::string, double> steps;
  size_t at = 0;
  while ((at = log.find("----Face(", at)) != std::string::npos) {
    const size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? log.size() : end;
    const size_t name = line.find(") ");
    const size_t ok = line.find(" OK!");
    const size_t time = line.find("time=");
    if (name == std::string::npos || ok == std::string::npos || time == std::string::npos) continue;
    steps[line.substr(name + 2, ok - name - 2)] += atof(line.c_str() + time + 5);
  }
  return steps;
}

struct Table {
  std::vector<std::string> order;
  std::map<std::string, std::vector<double>> runs;
  void Add(const std::string& step, double ms) {
    if (!runs.count(step)) order.push_back(step);
    runs[step].push_back(ms);
  }
  void Print() const {
    for (const std::string& s : order)
      printf("| %-34s | %8.1f |\n", s.c_str(), wholeprocess::Median(runs.at(s)));
  }
};

// The machine's load averages (1, 5 and 15 minutes) and its processor count: the machine may be
// shared, so wall times are read beside them.
void PrintLoad(const char* label) {
  double l1 = 0, l5 = 0, l15 = 0;
  FILE* f = fopen("/proc/loadavg", "r");
  if (f != nullptr) {
    if (fscanf(f, "%lf %lf %lf", &l1, &l5, &l15) != 3) l1 = l5 = l15 = 0;
    fclose(f);
  }
  printf("%s: %.2f %.2f %.2f on %ld processors\n", label, l1, l5, l15, sysconf(_SC_NPROCESSORS_ONLN));
}

bool Fail(const std::string& message) {
  fprintf(stderr, "retouch_bench: %s\n", message.c_str());
  return false;
}

// One retouch in process, each step timed.
bool RetouchOnce(const std::string& in, const std::string& out, const retouch::ModelFiles& files,
                 const std::vector<uint8_t>& style, Table* table) {
  std::string error;
  retouch::Photo photo;
  retouch::Session session;
  KVX_ParamTable params{};
  std::string warning;
  const Clock::time_point whole = Clock::now();
  struct Step {
    const char* name;
    std::function<bool()> run;
  };
  const Step steps[] = {
      {"decode", [&] { return photo.Load(in, &error); }},
      {"BGR24 -> YUYV", [&] { return photo.ToEngine(&error); }},
      {"engine start", [&] { return session.Open(files, &error); }},
      {"detect", [&] { return session.Detect(photo.Engine(), &error); }},
      {"outline",
       [&] {
         session.FitOutlines();
         return true;
       }},
      {"install", [&] { return session.Install(&error); }},
      {"style", [&] { return session.LoadStyle(style, &params, &error); }},
      {"process", [&] { return session.Process(params, nullptr, nullptr, &warning, &error); }},
      {"YUYV -> BGR24", [&] { return photo.FromEngine(&error); }},
      {"save (JPEG encode)", [&] { return photo.Save(out, kQuality, &error); }},
  };
  for (const Step& s : steps) {
    if (s.name == std::string("process")) gLog.clear();
    const Clock::time_point t0 = Clock::now();
    if (!s.run()) return Fail(std::string(s.name) + ": " + error);
    table->Add(s.name, Ms(t0));
    if (s.name == std::string("detect") && session.FaceCount() != 1)
      return Fail("expected one face, found " + std::to_string(session.FaceCount()));
    if (s.name == std::string("process"))
      for (const auto& [name, ms] : EngineSteps(gLog)) table->Add("  process: " + name, ms);
  }
  table->Add("whole retouch (in process)", Ms(whole));
  return true;
}

// The peers on the same pixels: libyuv both ways (through its 32-bit format, as it has no direct
// 24-bit <-> YUY2 call) and libjpeg-turbo's encode of the BGR rows.
struct PeerBuffers {
  std::vector<uint8_t> argb, yuy2;
  cv::Mat back;
};

void Peers(const cv::Mat& bgr, PeerBuffers* b, Table* table) {
  const int w = bgr.cols & ~1, h = bgr.rows;
  // Made and touched once, before the first timing, as the retouch's own buffers are by then.
  if (b->argb.empty()) {
    b->argb.assign(static_cast<size_t>(w) * h * 4, 0);
    b->yuy2.assign(static_cast<size_t>(w) * h * 2, 0);
    b->back = cv::Mat(h, w, CV_8UC3, cv::Scalar(0, 0, 0));
  }
  std::vector<uint8_t>& argb = b->argb;
  std::vector<uint8_t>& yuy2 = b->yuy2;
  cv::Mat& back = b->back;
  Clock::time_point t0 = Clock::now();
  libyuv::RGB24ToARGB(bgr.data, static_cast<int>(bgr.step), argb.data(), w * 4, w, h);
  libyuv::ARGBToYUY2(argb.data(), w * 4, yuy2.data(), w * 2, w, h);
  table->Add("libyuv RGB24 -> ARGB -> YUY2", Ms(t0));
  t0 = Clock::now();
  libyuv::YUY2ToARGB(yuy2.data(), w * 2, argb.data(), w * 4, w, h);
  libyuv::ARGBToRGB24(argb.data(), w * 4, back.data, static_cast<int>(back.step), w, h);
  table->Add("libyuv YUY2 -> ARGB -> RGB24", Ms(t0));
  tjhandle tj = tjInitCompress();
  unsigned char* jpg = nullptr;
  unsigned long size = 0;
  t0 = Clock::now();
  tjCompress2(tj, bgr.data, bgr.cols, static_cast<int>(bgr.step), bgr.rows, TJPF_BGR, &jpg, &size, TJSAMP_420,
              kQuality, 0);
  table->Add("libjpeg-turbo encode (in process)", Ms(t0));
  tjFree(jpg);
  tjDestroy(tj);
}

}  // namespace

int main(int argc, char** argv) {
  const bool makeOnly = argc > 2 && std::string(argv[1]) == "--make";
  const int runs = argc > 1 && !makeOnly ? std::max(1, atoi(argv[1])) : 5;
  const std::string root = LUMETRIX_SOURCE;
  // The program beside this one's folder when there is one (a copied build measures its own),
  // else the one this bench was built with.
  std::string program = RETOUCH_PROGRAM;
  {
    std::error_code se;
    const std::filesystem::path near =
        std::filesystem::read_symlink("/proc/self/exe", se).parent_path() / ".." / "bin" / "retouch";
    if (!se && std::filesystem::exists(near, se)) program = near.lexically_normal().string();
  }
  const std::string dataDir = std::filesystem::path(program).parent_path().string() + "/KarvexData";
  const cv::Mat portrait = cv::imread(root + "/data/samples/grace_hopper.jpg");
  if (portrait.empty()) return Fail("no sample portrait under " + root), 1;
  std::error_code ec;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("retouch_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(dir, ec);
  const std::string in = (dir / "portrait24.jpg").string(), out = (dir / "out.jpg").string();
  cv::Mat big;
  cv::resize(portrait, big, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_CUBIC);
  if (!cv::imwrite(makeOnly ? argv[2] : in, big, {cv::IMWRITE_JPEG_QUALITY, 95}))
    return Fail("cannot write the photo"), 1;
  if (makeOnly) return std::filesystem::remove_all(dir, ec), 0;

  retouch::ModelFiles files;
  std::string error;
  if (!retouch::ReadModelFiles(dataDir, &files, &error)) return Fail(error), 1;
  std::vector<uint8_t> style;
  {
    FILE* f = fopen((dataDir + "/styles/evening.cng").c_str(), "rb");
    if (f == nullptr) return Fail("no evening style in " + dataDir), 1;
    int c;
    while ((c = fgetc(f)) != EOF) style.push_back(static_cast<uint8_t>(c));
    fclose(f);
  }
  KVX_SetPrintf(Collect);
  KVX_SetTimer(NowMs);
  printf("%d x %d (%.1f MP), one face, style evening, quality %d; medians of %d runs\n", kWidth, kHeight,
         kWidth * static_cast<double>(kHeight) / 1e6, kQuality, runs);
  PrintLoad("load before the runs");
  printf("\n");
  Table table, warmUp;
  PeerBuffers buffers;
  for (int i = 0; i <= runs; ++i) {  // run 0 warms the caches and the allocator up, uncounted
    if (!RetouchOnce(in, out, files, style, i == 0 ? &warmUp : &table)) return 1;
    Peers(big, &buffers, i == 0 ? &warmUp : &table);
  }
  KVX_SetPrintf(nullptr);
  printf("| step | ms |\n|---|---|\n");
  table.Print();
  printf("\n");
  // The whole program at 2, 6, 12 and 24 MP (the portrait's aspect), each beside the codec-only
  // round trip of the same file.
  for (const double mp : {2.0, 6.0, 12.0, 24.0}) {
    std::string photo = in;
    if (mp < 24) {
      const double scale = std::sqrt(mp * 1e6 / (static_cast<double>(kWidth) * kHeight));
      const int w = static_cast<int>(kWidth * scale) & ~1, h = static_cast<int>(kHeight * scale) & ~1;
      cv::Mat sized;
      cv::resize(portrait, sized, cv::Size(w, h), 0, 0, cv::INTER_CUBIC);
      photo = (dir / ("portrait" + std::to_string(static_cast<int>(mp)) + ".jpg")).string();
      if (!cv::imwrite(photo, sized, {cv::IMWRITE_JPEG_QUALITY, 95}))
        return Fail("cannot write the photo"), 1;
    }
    const std::string pipe = "djpeg '" + photo + "' | cjpeg -quality 90 > /dev/null";
    const std::string label = std::to_string(static_cast<int>(mp)) + " MP retouch --style evening";
    wholeprocess::Compare(label.c_str(),
                          {program, photo, out, "--style", "evening", "--quality", "90", "--quiet"},
                          "djpeg | cjpeg", {"/bin/sh", "-c", pipe}, runs);
  }
  PrintLoad("load after the runs");
  std::filesystem::remove_all(dir, ec);
  return 0;
}
