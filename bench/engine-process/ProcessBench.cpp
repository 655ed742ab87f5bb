// Times KVX_Process with every effect on: one face of a 24-megapixel photo (the sample portrait scaled
// ten times and cut to 4000 x 6000 around the face, Y0 U Y1 V) and four faces of a 12-megapixel photo (the portrait
// tiled 2 x 2, each tile 1600 x 1875). The engine runs on its caller's thread (one handle, one thread);
// the pipeline has no threads of its own, so the figures are single-threaded. The time of every step is
// taken from the engine's own log lines ("time= N ms", clock from the timer hook), summed over the faces
// and printed so that the slowest step shows.
//
// Peer: OpenCV's bilateralFilter (d 9, sigmas 40) on the BGR pixels of the same face boxes, one
// softening pass of the kind the skin steps do (a peer, not a reference).
//
// Usage: engine_process_bench [repeats] (default 3; the best run is printed)
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "engine/KarvexFace.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

const Clock::time_point kStart = Clock::now();
int32_t NowMs() {
  return static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - kStart).count());
}

std::string gLog;
void Collect(const char* text) {
  gLog += text;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return b;
  int c;
  while ((c = fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
  fclose(f);
  return b;
}

std::vector<KVX_Point> ReadOutline(const std::string& path) {
  std::vector<KVX_Point> points;
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return points;
  char line[256];
  while (fgets(line, sizeof(line), f)) {
    int x = 0, y = 0;
    if (line[0] != '#' && sscanf(line, "%d %d", &x, &y) == 2) points.push_back({x, y});
  }
  fclose(f);
  return points;
}

// BGR to packed Y0 U Y1 V (BT.601 studio range, chroma of the pair's first pixel).
std::vector<uint8_t> ToYuyv(const cv::Mat& bgr) {
  std::vector<uint8_t> out(static_cast<size_t>(bgr.cols) * bgr.rows * 2);
  for (int y = 0; y < bgr.rows; ++y) {
    const uint8_t* row = bgr.ptr<uint8_t>(y);
    uint8_t* o = out.data() + static_cast<size_t>(y) * bgr.cols * 2;
    for (int x = 0; x + 1 < bgr.cols; x += 2) {
      const int b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
      const int b1 = row[3 * x + 3], g1 = row[3 * x + 4], r1 = row[3 * x + 5];
      o[2 * x] = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
      o[2 * x + 1] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
      o[2 * x + 2] = static_cast<uint8_t>(((66 * r1 + 129 * g1 + 25 * b1 + 128) >> 8) + 16);
      o[2 * x + 3] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    }
  }
  return out;
}

struct Scene {
  const char* label;
  cv::Mat bgr;
  std::vector<KVX_Rect> faces;
  std::vector<std::vector<KVX_Point>> outlines;
};

// The portrait scaled by s and placed at (ox, oy) of the scene.
void PlaceFace(Scene& scene, const cv::Mat& portrait, const std::vector<KVX_Point>& outline, double s, int ox,
               int oy) {
  cv::Mat scaled;
  cv::resize(portrait, scaled, cv::Size(), s, s, cv::INTER_LINEAR);
  const int sx = std::max(0, -ox), sy = std::max(0, -oy), dx = std::max(0, ox), dy = std::max(0, oy);
  const int w = std::min(scaled.cols - sx, scene.bgr.cols - dx),
            h = std::min(scaled.rows - sy, scene.bgr.rows - dy);
  scaled(cv::Rect(sx, sy, w, h)).copyTo(scene.bgr(cv::Rect(dx, dy, w, h)));
  auto at = [&](int v, int o) { return static_cast<int32_t>(v * s + o); };
  scene.faces.push_back({at(150, ox), at(120, oy), at(375, ox), at(345, oy)});
  std::vector<KVX_Point> points;
  for (const KVX_Point& p : outline) points.push_back({at(p.x, ox), at(p.y, oy)});
  scene.outlines.push_back(points);
}

// Step name -> ms summed over the faces, from the OK lines of one run's log.
std::map<std::string, int> StepTimes(const std::string& log) {
  std::map<std::string, int> times;
  size_t at = 0;
  while ((at = log.find("----Face(", at)) != std::string::npos) {
    const size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end - at);
    at = end;
    const size_t ok = line.find(" OK!");
    const size_t t = line.find("time=");
    if (ok == std::string::npos || t == std::string::npos) continue;
    const size_t name = line.find(") ") + 2;
    times[line.substr(name, ok - name)] += atoi(line.c_str() + t + 5);
  }
  return times;
}

void RunScene(const Scene& scene, const std::vector<uint8_t>& makeup, int repeats) {
  const std::vector<uint8_t> yuyv = ToYuyv(scene.bgr);
  const int32_t w = scene.bgr.cols & ~1, h = scene.bgr.rows;
  KVX_Image source = {KVX_FMT_YUYV, w, h, {const_cast<uint8_t*>(yuyv.data())}, {scene.bgr.cols * 2}};
  std::vector<uint8_t> out(yuyv.size());
  KVX_Image destination = source;
  destination.plane[0] = out.data();

  const KVX_ModelData data = {nullptr, 0, makeup.data(), static_cast<int32_t>(makeup.size()), nullptr};
  KVX_Handle* handle = nullptr;
  if (KVX_Create(nullptr, &data, &handle) != 0) return;
  KVX_FaceRects faces{};
  faces.count = static_cast<int32_t>(scene.faces.size());
  std::vector<KVX_OutlineRef> refs;
  for (size_t f = 0; f < scene.faces.size(); ++f) {
    faces.rect[f] = scene.faces[f];
    refs.push_back({const_cast<KVX_Point*>(scene.outlines[f].data()), 95});
  }
  KVX_ParamTable params;
  const auto r0 = Clock::now();
  const int reset = KVX_ResetFaceInImage(handle, &source, &faces, refs.data(), &params, nullptr, 0);
  const double resetMs = Ms(Clock::now() - r0);
  // Every effect on for every face (the engine's default levels, colours and models).
  uint8_t* statuses[] = {params.deblemishStatus,     params.eyeBrightStatus,     params.depouchStatus,
                         params.teethWhiteStatus,    params.removeShineStatus,   params.skinSoftenStatus,
                         params.skinBrightStatus,    params.foundationStatus,    params.skinMendStatus,
                         params.eyeBrowStatus,       params.eyeColorStatus,      params.contactLenStatus,
                         params.catchLightStatus,    params.eyeLinerStatus,      params.eyeLowerLinerStatus,
                         params.eyeShadowStatus,     params.eyeLashStatus,       params.eyeLowerLashStatus,
                         params.blushStatus,         params.lipstickStatus,      params.lipTattoosStatus,
                         params.noseHighlightStatus, params.eyeEnlargmentStatus, params.smileDefineStatus,
                         params.cheekLiftStatus,     params.slenderFaceStatus};
  for (uint8_t* s : statuses) KVX_Set_Status(s, KVX_STATUS_ENABLED, -1);

  double best = 1e30;
  std::string bestLog;
  int result = 0;
  for (int i = 0; i < repeats; ++i) {
    gLog.clear();
    const auto t0 = Clock::now();
    result = KVX_Process(handle, &source, &params, nullptr, &destination, nullptr, nullptr);
    const double ms = Ms(Clock::now() - t0);
    if (ms < best) best = ms, bestLog = gLog;
  }
  // The peer over the same face boxes.
  double peer = 1e30;
  for (int i = 0; i < repeats; ++i) {
    const auto t0 = Clock::now();
    for (const KVX_Rect& r : scene.faces) {
      const cv::Rect box(r.left, r.top, r.right - r.left, r.bottom - r.top);
      cv::Mat in = scene.bgr(box & cv::Rect(0, 0, scene.bgr.cols, scene.bgr.rows)), softened;
      cv::bilateralFilter(in, softened, 9, 40, 40);
    }
    peer = std::min(peer, Ms(Clock::now() - t0));
  }
  printf(
      "%s (%d x %d, %zu face%s): KVX_Process %.1f ms (result %d; reset %.1f ms, result %d), "
      "OpenCV bilateralFilter over the face boxes %.1f ms, ratio %.2f\n",
      scene.label, w, h, scene.faces.size(), scene.faces.size() > 1 ? "s" : "", best, result, resetMs, reset,
      peer, best / peer);
  const std::map<std::string, int> times = StepTimes(bestLog);
  std::vector<std::pair<int, std::string>> sorted;
  for (const auto& [name, ms] : times) sorted.push_back({ms, name});
  std::sort(sorted.rbegin(), sorted.rend());
  printf("  per step (ms, all faces):");
  for (const auto& [ms, name] : sorted) printf(" %s %d,", name.c_str(), ms);
  printf("\n");
  size_t err = 0;
  while ((err = bestLog.find("Error: ", err)) != std::string::npos) {
    const size_t end = bestLog.find('\n', err);
    printf("  %s\n", bestLog.substr(err, end - err).c_str());
    err = end;
  }
  KVX_Release(handle);
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  const std::string root = LUMETRIX_SOURCE;
  const cv::Mat portrait = cv::imread(root + "/data/samples/grace_hopper.jpg");
  const std::vector<KVX_Point> outline = ReadOutline(root + "/testdata/engine/outline/grace_hopper.txt");
  const std::vector<uint8_t> makeup = ReadFile(root + "/data/makeup_basic.dat");
  if (portrait.empty() || outline.size() != 95 || makeup.empty()) {
    printf("sample portrait, outline or makeup models missing under %s\n", root.c_str());
    return 1;
  }
  KVX_SetPrintf(Collect);
  KVX_SetTimer(NowMs);

  Scene one{"24 MP, one face", cv::Mat(6000, 4000, CV_8UC3, cv::Scalar(200, 180, 160)), {}, {}};
  PlaceFace(one, portrait, outline, 10.0, -625, 0);
  RunScene(one, makeup, repeats);

  Scene four{"12 MP, four faces", cv::Mat(3750, 3200, CV_8UC3, cv::Scalar(200, 180, 160)), {}, {}};
  for (int i = 0; i < 4; ++i) PlaceFace(four, portrait, outline, 3.125, (i % 2) * 1600, (i / 2) * 1875);
  RunScene(four, makeup, repeats);
  KVX_SetPrintf(nullptr);
  return 0;
}
