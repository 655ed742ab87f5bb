// detecteval: measures face detectors on photos with true face boxes.
//
//   detecteval [options] <manifest.tsv>
//     --split NAME                rows to use: train, heldout, tune, test or all (default heldout;
//                                 tune and test are the splits of a three-way manifest, see
//                                 tools/traindata/split3.py). Every run on test is counted in
//                                 test-split-runs.log beside the manifest, and the count printed.
//     --negatives                 also run on the split's photos without faces (every detection
//                                 there is a false positive)
//     --rotate DEGREES            turn every photo (and its boxes) clockwise first; quarter turns
//                                 move pixels exactly, other angles (e.g. 30 or -30 for rolled
//                                 faces) resample onto a canvas that holds the whole photo, black
//                                 around it, each true box turned about its centre and kept
//                                 upright at its size
//     --cast NAME                 every photo seen under a colour cast first (after any turn):
//                                 tungsten (orange lamp), stage (magenta-blue stage light), shade
//                                 (blue shade), sepia (an old print), swap (a false-colour scan,
//                                 red and blue swapped)
//     --only ours,ours-yuyv,haar,hog
//                                 detectors to run (default all built in). `ours` is our detector
//                                 on studio-range I420 (the tools' input), `ours-yuyv` the same
//                                 detector on full-range YUYV as retouch and the application feed
//                                 it (the engine's own path)
//     --face-scale N              our detector's face scale, 2 to 51 (default 36: the work image's
//                                 longer side is 20 N pixels)
//     --ours-mode N               diagnostics: our detector in mode N (1 to 6) instead of the
//                                 engine's mode 2
//     --ours-no-normalised        diagnostics: ours without the passes on the normalised image
//     --ours-grey                 diagnostics: ours on the luma plane alone (grey input, so the
//                                 skin-tone mask admits every window and no normalised pass runs)
//     --ours-no-mask              diagnostics: ours with every window admitted by the skin-tone
//                                 mask (one skin colour for all chroma), luma and normalised
//                                 passes as the engine runs them
//     --ours-near-misses D,M,L    ours with the pooling of view 11's windows that nearly pass at
//                                 another rule: pools of at least M windows that passed D stages
//                                 or more on L levels or more becoming candidates (the engine's
//                                 own: 7,8,1)
//     --ours-near-misses-wide S,M[,D]  ours with a pool whose seed is at least S per mille of
//                                 the work image's shorter side becoming a candidate with M
//                                 windows or more that passed D stages or more (D: 7; M 0: no
//                                 wide pools; the engine's own: 200,4,7)
//     --ours-no-near-misses       ours without that pooling
//     --ours-pooled-look T        a pooled face stays only when the pooled faces' look at its
//                                 upright patch gives at least T (the engine's -1; -100: every
//                                 one stays)
//     --ours-full-scan-from P     diagnostics: ours with every level of scale P or more scanned in
//                                 full (none only re-checking the level above's windows); 0 none
//     --ours-open-top-faces       diagnostics: with it, a face added on such a level stays open for
//                                 the next level, where a smaller candidate over it takes its box
//     --ours-full-scan-mends      diagnostics: with the full levels, pooled candidates also tried on
//                                 the one-hit verification grid
//     --ours-verify-rejected-again
//                                 diagnostics: a candidate rejected once in a run is verified again
//                                 (the engine keeps its verdict)
//     --ours-turn D               ours with the upright family's turned scans at +D and -D degrees
//                                 (0 off; the engine's own without it); the detector
//                                 `ours-no-turn` in --only is ours with them off, in the same run
//     --ours-turn-wide D          ours with a second pair of turned scans at +D and -D degrees
//     --ours-turn-wide-look T     the second look's line for the faces only that pair found
//     --ours-turn-hits N          ours keeping a face the turned scans alone found only with at
//                                 least N window hits behind it (the engine's own without it)
//     --ours-turn-score S         the same for its score (at least S)
//     --turned-faces              one tab-separated line per face the turned scans alone found
//                                 (ours' detectors): "turned", detector, file, the box, its score,
//                                 its hits, 1 when it matched a true face, the roll band of that
//                                 face with --poses (0, 1, 2 as the table, 3 no pose, 8 added for
//                                 upright frontal; -1 none) and the turned images that found it
//                                 (1 the + turn, 2 the - turn, 3 both), then 1 when it passed
//                                 the verification of its roll on the photo's own image, and
//                                 that roll (degrees, counter-clockwise), and the second look's
//                                 logit of its upright patch (Quorvel_SecondLookScore)
//     --face-patches FILE         writes one line per face that ours found
//                                 (ours alone, not its variants): file, the turn, the box, whether
//                                 the turned scans alone found it, its score, hits, whether it
//                                 matched a true face, its roll, and its upright patch (32 x 32
//                                 luma of the work image, Quorvel_UprightPatch) in hexadecimal, then
//                                 1 when the pooling of windows that nearly pass made it and the
//                                 pooled faces' look then; for learning what parts the detector's true
//                                 faces from its false ones
//     --ours-second-look T        ours keeping a face the turned scans alone found only when the
//                                 second look at its upright patch gives a logit of at least T
//                                 (the engine's -2.5); -100 takes the look off
//     --ours-plain-look T         ours keeping a face of the upright family the plain scan found
//                                 only when its second look gives at least T (the engine's -2.5);
//                                 -100 takes the look off
//     --ours-turned-views-upright ours verifying the candidates of views 1/2 (turned heads) with the
//                                 upright verifier instead of their pair's (frontal faces rolled 15)
//     --ours-plain-look-skips-turned ours leaving the faces of views 1/2 out of the plain look
//     --ours-look-families T      ours keeping a face of the families of photos turned by 90 and
//                                 270 only when its second look gives at least T (the engine's -3);
//                                 -100 takes the look off
//     --ours-turn-both-ways       ours keeping such a face only when both turned images found it
//     --ours-turn-upright L       ours keeping such a face rolled L degrees or less (either way)
//                                 only when it passes the verification of the view nearest its
//                                 roll on the photo's own (unturned) image (0 checks none, as the
//                                 engine)
//     --poses FILE                recall by the faces' roll (under 10 degrees, 10 to 30, over 30,
//                                 no pose), on the upright frontal faces (roll under 10, yaw
//                                 under 20) and by the faces' yaw (under 20 frontal, 20 to 30
//                                 three-quarter, 30 and over profile, no pose), from a manifest with a pose column (the second
//                                 teacher's --held-out output) whose box matches the true box
//                                 (IoU >= 0.5); upright photos only
//     --ours-level-reach N        ours with windows hanging over a level's edge by up to N level
//                                 pixels (0 to 3; the engine's 3); 0 the scan without the border
//     --ours-oracle M             diagnostics: a verifier that knows the true boxes decides: 1, any
//                                 candidate it would take that lies on no true face (its centre in
//                                 the box, its side half to twice the box's) is turned down, at the
//                                 verification, the groups accepted on their own hits and the
//                                 rescue; 2, every upright verification also takes those on a face;
//                                 3, every candidate is taken whatever the verdict (no true boxes
//                                 read: for harvesting the face-like windows of photos without a face)
//     --haar <cascade.xml>        OpenCV cascade (default Debian's haarcascade_frontalface_alt.xml)
//     --verbose                   one line per photo and detector
//     --list                      one tab-separated line per photo and detector: detector, file,
//                                 true faces, matched, false positives, the boxes found
//                                 (left top right bottom, right and bottom exclusive)
//     --by-source                 the table once more for each source of the manifest
//
// Photos of kind "faces" count towards recall: a detection matches a true box when their
// intersection over union is at least 0.5, one to one. Recall is also given per face-size band
// (true box width under 40 pixels, 40 to 80, over 80), and the false faces per band of their own
// width. For the true faces over 80 pixels the best IoU any box of the detector reaches is
// summed up too (quartiles, shares at 0.5 and 0.7), to see how well the boxes fit the faces.
// Time is wall time per photo for the detector call alone, photo decoding excluded. For ours the windows
// its scan classified are counted too (summed over the photos): the same on every run of one build.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "engine/detect/Detector.h"
#include "tools/common/ToolCli.h"
#include "tools/detect/Photo.h"
#include "tools/detecteval/EvalData.h"
#if LUMETRIX_WITH_DLIB
#include "tools/detecteval/HogDetector.h"
#endif

namespace {

// Roll bands of the true faces with --poses: under 10 degrees, 10 to 30, over 30, no pose; and
// the upright frontal faces (roll under 10, yaw under 20) once more. Yaw bands: frontal,
// three-quarter, profile, no pose (PoseBandsOf).
constexpr int kRollBands = 5;
const char* const kRollBandNames[kRollBands] = {"roll under 10", "roll 10 to 30", "roll over 30", "no pose",
                                                "upright frontal"};
constexpr int kYawBands = kYawBandCount + 1;
const char* const kYawBandNames[kYawBands] = {"yaw under 20", "yaw 20 to 30", "yaw 30 and over", "no pose"};
// The faces of the roll band 10 to 30 once more, by yaw (under 20, 20 and over) and by width
// (under 40 px, 40 px and over): which of the rolled heads a detector misses.
constexpr int kRolledParts = 4;
const char* const kRolledPartNames[kRolledParts] = {"yaw under 20", "yaw 20 and over", "under 40 px",
                                                    "40 px and over"};

struct Tally {
  int64_t images = 0, truth = 0, matched = 0, falsePositives = 0;
  int64_t rollTruth[kRollBands] = {}, rollMatched[kRollBands] = {};
  int64_t yawTruth[kYawBands] = {}, yawMatched[kYawBands] = {};
  int64_t rolledTruth[kRolledParts] = {}, rolledMatched[kRolledParts] = {};
  int64_t bandTruth[kBandCount] = {}, bandMatched[kBandCount] = {}, bandFalse[kBandCount] = {};
  double seconds = 0;
  int64_t classified = 0;        // windows our scan's view jobs classified (ours only)
  int64_t verified = 0;          // windows our verification cascades classified (ours only)
  std::vector<double> largeIoU;  // best IoU of any found box, per true face over 80 px

  // poses: per true box its pose bands, or empty.
  void Add(const std::vector<Box>& truthBoxes, const std::vector<Box>& found, double s,
           const std::vector<PoseBands>& poses = {}) {
    std::vector<bool> t, f;
    const MatchCount c = MatchBoxes(truthBoxes, found, 0.5, &t, &f);
    for (size_t i = 0; i < poses.size() && i < truthBoxes.size(); ++i) {
      ++rollTruth[poses[i].roll];
      rollMatched[poses[i].roll] += t[i];
      ++yawTruth[poses[i].yaw];
      yawMatched[poses[i].yaw] += t[i];
      if (poses[i].uprightFrontal) {
        ++rollTruth[kRollBands - 1];
        rollMatched[kRollBands - 1] += t[i];
      }
      if (poses[i].roll == 1) {
        const int byYaw = poses[i].yaw == 0 ? 0 : 1;
        const int byWidth = truthBoxes[i].right - truthBoxes[i].left < 40 ? 2 : 3;
        for (const int part : {byYaw, byWidth}) {
          ++rolledTruth[part];
          rolledMatched[part] += t[i];
        }
      }
    }
    ++images;
    truth += static_cast<int64_t>(truthBoxes.size());
    matched += c.matched;
    falsePositives += c.falsePositives;
    for (size_t i = 0; i < truthBoxes.size(); ++i) {
      ++bandTruth[SizeBand(truthBoxes[i])];
      if (t[i]) ++bandMatched[SizeBand(truthBoxes[i])];
      if (SizeBand(truthBoxes[i]) == kBandCount - 1) {
        double best = 0;
        for (const Box& b : found) best = std::max(best, IoU(truthBoxes[i], b));
        largeIoU.push_back(best);
      }
    }
    for (size_t i = 0; i < found.size(); ++i)
      if (!f[i]) ++bandFalse[SizeBand(found[i])];
    seconds += s;
  }
};

struct Detector {
  std::string name;
  std::function<std::vector<Box>(const RgbPhoto&, const cv::Mat& grey)> detect;
  Tally all{};
  std::map<std::string, Tally> bySource{};
  std::shared_ptr<int64_t> classified{};  // ours: the scan's classified windows so far
  std::shared_ptr<int64_t> verified{};    // ours: the verification's so far
};

void PrintTable(const std::vector<std::unique_ptr<Detector>>& detectors,
                const Tally* (*pick)(const Detector&, const void*), const void* arg) {
  printf("%-16s %8s %8s %8s %10s %12s\n", "detector", "found", "recall", "false", "false/img", "ms/img");
  for (const auto& d : detectors) {
    const Tally* t = pick(*d, arg);
    if (!t || t->images == 0) continue;
    printf("%-16s %8lld %8.3f %8lld %10.3f %12.1f\n", d->name.c_str(), static_cast<long long>(t->matched),
           t->truth ? static_cast<double>(t->matched) / t->truth : 0.0,
           static_cast<long long>(t->falsePositives), static_cast<double>(t->falsePositives) / t->images,
           1000.0 * t->seconds / t->images);
  }
  // The scan's work as a count: it does not move with the machine's load as the times do.
  for (const auto& d : detectors) {
    const Tally* t = pick(*d, arg);
    if (!t || t->images == 0 || !d->classified) continue;
    printf("%-16s %lld windows classified by the view jobs, %.0f a photo; %lld by the verification\n",
           d->name.c_str(), static_cast<long long>(t->classified),
           static_cast<double>(t->classified) / t->images, static_cast<long long>(t->verified));
  }
  // Per roll band (with --poses): found / true faces.
  bool anyRoll = false;
  for (const auto& d : detectors) {
    const Tally* t = pick(*d, arg);
    for (int b = 0; t && b < kRollBands; ++b) anyRoll = anyRoll || t->rollTruth[b] > 0;
  }
  const auto bandTable = [&](const char* title, const char* const* names, int count, auto matched,
                             auto truth) {
    printf("%-16s", title);
    for (int b = 0; b < count; ++b) printf(" %16s", names[b]);
    printf("\n");
    for (const auto& d : detectors) {
      const Tally* t = pick(*d, arg);
      if (!t || t->images == 0) continue;
      printf("%-16s", d->name.c_str());
      for (int b = 0; b < count; ++b) {
        const int64_t m = (t->*matched)[b], n = (t->*truth)[b];
        char cell[64];
        snprintf(cell, sizeof(cell), "%lld/%lld %.3f", static_cast<long long>(m), static_cast<long long>(n),
                 n ? static_cast<double>(m) / static_cast<double>(n) : 0.0);
        printf(" %16s", cell);
      }
      printf("\n");
    }
  };
  if (anyRoll) {
    bandTable("by roll", kRollBandNames, kRollBands, &Tally::rollMatched, &Tally::rollTruth);
    bandTable("by yaw", kYawBandNames, kYawBands, &Tally::yawMatched, &Tally::yawTruth);
    bandTable("roll 10 to 30", kRolledPartNames, kRolledParts, &Tally::rolledMatched, &Tally::rolledTruth);
  }
  // Per face-size band: found / true faces (recall), and false faces of that width.
  printf("%-16s %20s %20s %20s\n", "by face width", "under 40 px", "40 to 80 px", "over 80 px");
  for (const auto& d : detectors) {
    const Tally* t = pick(*d, arg);
    if (!t || t->images == 0) continue;
    printf("%-16s", d->name.c_str());
    for (int b = 0; b < kBandCount; ++b) {
      char cell[64];
      if (t->bandTruth[b] > 0)
        snprintf(cell, sizeof(cell), "%lld/%lld %.3f, %lld false", static_cast<long long>(t->bandMatched[b]),
                 static_cast<long long>(t->bandTruth[b]),
                 static_cast<double>(t->bandMatched[b]) / static_cast<double>(t->bandTruth[b]),
                 static_cast<long long>(t->bandFalse[b]));
      else
        snprintf(cell, sizeof(cell), "-, %lld false", static_cast<long long>(t->bandFalse[b]));
      printf(" %20s", cell);
    }
    printf("\n");
  }
  printf("%-16s %s\n", "IoU over 80 px", "best box a face: quartiles, share >= 0.5, share >= 0.7");
  for (const auto& d : detectors) {
    const Tally* t = pick(*d, arg);
    if (!t || t->largeIoU.empty()) continue;
    std::vector<double> v = t->largeIoU;
    std::sort(v.begin(), v.end());
    const auto at = [&v](double q) {
      return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
    };
    const auto share = [&v](double m) {
      return static_cast<double>(v.end() - std::lower_bound(v.begin(), v.end(), m)) /
             static_cast<double>(v.size());
    };
    printf("%-16s %.3f %.3f %.3f, %.3f, %.3f (%zu faces)\n", d->name.c_str(), at(0.25), at(0.5), at(0.75),
           share(0.5), share(0.7), v.size());
  }
}

RgbPhoto Rotate(const RgbPhoto& p, int32_t quarterTurns) {
  if (quarterTurns == 0) return p;
  RgbPhoto out;
  const bool swap = quarterTurns % 2 != 0;
  out.width = swap ? p.height : p.width;
  out.height = swap ? p.width : p.height;
  out.rgb.resize(p.rgb.size());
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x) {
      int32_t nx = x, ny = y;
      if (quarterTurns == 1) {
        nx = p.height - 1 - y;
        ny = x;
      }
      if (quarterTurns == 2) {
        nx = p.width - 1 - x;
        ny = p.height - 1 - y;
      }
      if (quarterTurns == 3) {
        nx = y;
        ny = p.width - 1 - x;
      }
      memcpy(&out.rgb[(static_cast<size_t>(ny) * out.width + nx) * 3],
             &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3], 3);
    }
  }
  return out;
}

RgbPhoto TurnPhoto(const RgbPhoto& p, const Turn& turn) {
  RgbPhoto out;
  out.width = turn.outWidth;
  out.height = turn.outHeight;
  out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, 0);
  double m[6];
  turn.InverseMatrix(m);
  const cv::Mat src(p.height, p.width, CV_8UC3, const_cast<uint8_t*>(p.rgb.data()));
  cv::Mat dst(out.height, out.width, CV_8UC3, out.rgb.data());
  cv::warpAffine(src, dst, cv::Mat(2, 3, CV_64F, m), dst.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                 cv::BORDER_CONSTANT, cv::Scalar::all(0));
  return out;
}

// The photo as a camera or a scanner would have seen it under the named colour cast; false for an
// unknown name.
bool CastPhoto(const std::string& name, RgbPhoto* p) {
  // Rows: output R, G, B from input R, G, B.
  static const struct {
    const char* name;
    float m[9];
  } kCasts[] = {
      {"tungsten", {1.25f, 0, 0, 0, 0.95f, 0, 0, 0, 0.55f}},
      {"stage", {0.95f, 0, 0, 0, 0.55f, 0, 0, 0, 1.35f}},
      {"shade", {0.7f, 0, 0, 0, 0.9f, 0, 0, 0, 1.3f}},
      {"sepia", {0.393f, 0.769f, 0.189f, 0.349f, 0.686f, 0.168f, 0.272f, 0.534f, 0.131f}},
      {"swap", {0, 0, 1, 0, 1, 0, 1, 0, 0}},
  };
  for (const auto& c : kCasts) {
    if (name != c.name) continue;
    for (size_t i = 0; i + 2 < p->rgb.size(); i += 3) {
      const float r = p->rgb[i], g = p->rgb[i + 1], b = p->rgb[i + 2];
      for (int k = 0; k < 3; ++k) {
        const float v = c.m[3 * k] * r + c.m[3 * k + 1] * g + c.m[3 * k + 2] * b + 0.5f;
        p->rgb[i + k] = static_cast<uint8_t>(v > 255.0f ? 255.0f : v);
      }
    }
    return true;
  }
  return false;
}

// The true boxes of the photo being run, for --ours-oracle.
std::vector<std::array<int32_t, 4>> g_truth;

// A box of a pose manifest and the pose the teacher gave it (degrees).
struct Posed {
  Box box;
  double yaw, roll;
};

// Reads a manifest with a sixth column of poses (yaw roll pitch per box, in the boxes' order): the
// posed boxes by the row's file.
bool ReadPoses(const std::string& file, std::map<std::string, std::vector<Posed>>* out, std::string* error) {
  FILE* f = fopen(file.c_str(), "r");
  if (!f) {
    *error = "cannot read " + file;
    return false;
  }
  char line[65536];
  int64_t number = 0;
  bool ok = true;
  while (ok && fgets(line, sizeof(line), f)) {
    ++number;
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    std::vector<std::string> cols;
    for (size_t at = 0;;) {
      const size_t tab = text.find('\t', at);
      cols.push_back(text.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    std::vector<double> boxes, pose;
    for (auto [col, values] : {std::pair{4, &boxes}, std::pair{5, &pose}}) {
      if (static_cast<size_t>(col) >= cols.size()) continue;
      const char* p = cols[static_cast<size_t>(col)].c_str();
      for (char* end = nullptr;; p = end) {
        const double v = strtod(p, &end);
        if (end == p) break;
        values->push_back(v);
      }
    }
    if (boxes.size() % 4 != 0 || pose.size() != boxes.size() / 4 * 3) {
      *error = file + ":" + std::to_string(number) + ": boxes and poses do not pair up";
      ok = false;
      break;
    }
    auto& list = (*out)[cols[0]];
    for (size_t i = 0; i * 4 < boxes.size(); ++i) {
      const Box b{static_cast<int32_t>(boxes[4 * i]), static_cast<int32_t>(boxes[4 * i + 1]),
                  static_cast<int32_t>(boxes[4 * i + 2]), static_cast<int32_t>(boxes[4 * i + 3])};
      list.push_back(Posed{b, pose[3 * i], pose[3 * i + 1]});
    }
  }
  fclose(f);
  return ok;
}

// Ours' last run's faces in the order it returned them (for --turned-faces).
std::vector<FoundFace> g_lastOurs;

std::vector<Box> RunOurs(const RgbPhoto& photo, const DetectSettings& settings) {
  std::vector<FoundFace> faces;
  const int32_t rc = DetectInPhoto(photo, &faces, settings);
  if (rc != 0) fprintf(stderr, "our detector: result %d\n", rc);
  std::vector<Box> out;
  for (const FoundFace& f : faces) out.push_back(Box{f.left, f.top, f.right + 1, f.bottom + 1});
  g_lastOurs = std::move(faces);
  return out;
}

// A whole decimal number from lo to hi into *out; false (out unspecified) otherwise.
bool WholeNumber(const std::string& d, int32_t lo, int32_t hi, int32_t* out) {
  const auto r = std::from_chars(d.data(), d.data() + d.size(), *out);
  return r.ec == std::errc() && r.ptr == d.data() + d.size() && *out >= lo && *out <= hi;
}

// A logit from -100 to 100 into *out; false (out unspecified) otherwise.
bool Logit(const char* text, float* out) {
  char* end = nullptr;
  *out = strtof(text, &end);
  return end != text && !*end && *out >= -100.0f && *out <= 100.0f;
}

// The program's name: detectevalwide is built from this file too.
#ifndef DETECTEVAL_NAME
#define DETECTEVAL_NAME "detecteval"
#endif

const toolcli::Tool kTool{
    DETECTEVAL_NAME,
    "Usage: " DETECTEVAL_NAME
    " [--split train|heldout|tune|test|all] [--negatives] [--rotate DEGREES]\n"
    "                  [--cast tungsten|stage|shade|sepia|swap]\n"
    "                  [--only ours,ours-yuyv,ours-no-turn,haar,hog] [--face-scale N] [--haar CASCADE.xml] "
    "[--verbose]\n"
    "                  [--list] [--ours-mode N] [--ours-no-normalised] [--ours-grey] [--ours-no-mask]\n"
    "                  [--ours-no-near-misses] [--ours-near-misses DEPTH,MEMBERS,LEVELS]\n"
    "                  [--ours-near-misses-wide SHARE,MEMBERS[,DEPTH]]\n"
    "                  [--ours-full-scan-from SCALE] [--ours-open-top-faces]\n"
    "                  [--ours-full-scan-mends] [--ours-verify-rejected-again] [--ours-oracle 1|2|3]\n"
    "                  [--ours-level-reach N] [--ours-turn D] [--ours-turn-wide D]\n"
    "                  [--ours-turn-wide-look T] [--ours-turn-hits N] [--ours-turn-score S]\n"
    "                  [--ours-turn-both-ways] [--ours-turn-upright L] [--ours-second-look T]\n"
    "                  [--ours-plain-look T] [--ours-look-families T] [--ours-pooled-look T]\n"
    "                  [--ours-turned-views-upright] [--ours-plain-look-skips-turned]\n"
    "                  [--poses FILE] [--by-source] [--turned-faces] [--face-patches FILE]\n"
    "                  MANIFEST.tsv",
    "Measures face detectors (ours, OpenCV's Haar cascade, dlib's HOG detector) on the photos of one\n"
    "split of a manifest with true face boxes: recall and false positives.",
    {{"--split", true},
     {"--only", true},
     {"--haar", true},
     {"--cast", true},
     {"--rotate", true},
     {"--face-scale", true},
     {"--ours-mode", true},
     {"--ours-no-normalised"},
     {"--ours-grey"},
     {"--ours-no-mask"},
     {"--ours-no-near-misses"},
     {"--ours-near-misses", true},
     {"--ours-near-misses-wide", true},
     {"--ours-full-scan-from", true},
     {"--ours-open-top-faces"},
     {"--ours-full-scan-mends"},
     {"--ours-verify-rejected-again"},
     {"--ours-oracle", true},
     {"--ours-level-reach", true},
     {"--ours-turn", true},
     {"--ours-turn-wide", true},
     {"--ours-turn-wide-look", true},
     {"--ours-turn-hits", true},
     {"--ours-turn-score", true},
     {"--turned-faces"},
     {"--face-patches", true},
     {"--ours-turn-both-ways"},
     {"--ours-turn-upright", true},
     {"--ours-second-look", true},
     {"--ours-plain-look", true},
     {"--ours-look-families", true},
     {"--ours-pooled-look", true},
     {"--ours-turned-views-upright"},
     {"--ours-plain-look-skips-turned"},
     {"--poses", true},
     {"--negatives"},
     {"--verbose"},
     {"--list"},
     {"--by-source"}}};

int Usage(const std::string& why) {
  return toolcli::UsageError(kTool, why);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  std::string split = "heldout", only = "ours,ours-yuyv,haar,hog", manifest, cast, posesFile;
  std::string haarFile = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt.xml";
  bool negatives = false, verbose = false, list = false, bySource = false, turnedFaces = false;
  std::string patchFile;
  int32_t turns = 0, degrees = 0;  // quarter turns, or any other angle
  DetectSettings ours;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--split" && hasValue)
      split = argv[++i];
    else if (a == "--only" && hasValue)
      only = argv[++i];
    else if (a == "--haar" && hasValue)
      haarFile = argv[++i];
    else if (a == "--cast" && hasValue) {
      cast = argv[++i];
      RgbPhoto probe;
      if (!CastPhoto(cast, &probe)) return Usage("--cast takes tungsten, stage, shade, sepia or swap");
    } else if (a == "--rotate" && hasValue) {
      const std::string d = argv[++i];
      const auto r = std::from_chars(d.data(), d.data() + d.size(), degrees);
      if (r.ec != std::errc() || r.ptr != d.data() + d.size() || degrees <= -360 || degrees >= 360)
        return Usage("--rotate takes whole degrees from -359 to 359");
      if (degrees % 90 == 0) {
        turns = (degrees / 90 + 4) % 4;
        degrees = 0;
      }
    } else if (a == "--face-scale" && hasValue) {
      if (!WholeNumber(argv[++i], 2, QUORVEL_MAX_FACE_SCALE, &ours.faceScale))
        return Usage("--face-scale takes 2 to " + std::to_string(QUORVEL_MAX_FACE_SCALE));
    } else if (a == "--ours-mode" && hasValue) {
      if (!WholeNumber(argv[++i], 1, 6, &ours.mode)) return Usage("--ours-mode takes 1 to 6");
    } else if (a == "--ours-no-normalised")
      ours.normalisedPass = false;
    else if (a == "--ours-grey")
      ours.grey = true;
    else if (a == "--ours-no-mask")
      ours.noMask = true;
    else if (a == "--ours-no-near-misses")
      ours.nearMisses = false;
    else if (a == "--ours-near-misses" && hasValue) {
      // depth,members,levels
      int32_t v[3];
      const std::string t = argv[++i];
      if (sscanf(t.c_str(), "%d,%d,%d", &v[0], &v[1], &v[2]) != 3 || v[0] < 1 || v[1] < 1 || v[2] < 1)
        return Usage("--ours-near-misses takes DEPTH,MEMBERS,LEVELS");
      ours.nearMisses = true;
      ours.nearDepth = v[0];
      ours.nearMembers = v[1];
      ours.nearLevels = v[2];
    } else if (a == "--ours-near-misses-wide" && hasValue) {
      // share (per mille of the work image's shorter side),members[,depth]
      int32_t v[3] = {0, 0, QuorvelNearMissRule{}.wideDepth};
      const std::string t = argv[++i];
      const int got = sscanf(t.c_str(), "%d,%d,%d", &v[0], &v[1], &v[2]);
      if (got < 2 || v[0] < 1 || v[0] > 1000 || v[1] < 0 || v[2] < 1)
        return Usage("--ours-near-misses-wide takes SHARE,MEMBERS[,DEPTH]");
      ours.nearWideShare = v[0];
      ours.nearWideMembers = v[1];
      ours.nearWideDepth = v[2];
    } else if (a == "--ours-full-scan-from" && hasValue) {
      char* end = nullptr;
      const double v = strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || !(v >= 0.0 && v <= 1000.0))
        return Usage("--ours-full-scan-from takes a scale from 0 to 1000");
      ours.fullScanFrom = v;
    } else if (a == "--ours-open-top-faces") {
      ours.openTopFaces = true;
    } else if (a == "--ours-full-scan-mends") {
      ours.fullScanMends = true;
    } else if (a == "--ours-oracle" && hasValue) {
      if (!WholeNumber(argv[++i], 0, 3, &ours.oracle)) return Usage("--ours-oracle takes 0, 1, 2 or 3");
      ours.truth = &g_truth;
    } else if (a == "--ours-verify-rejected-again") {
      ours.verifyRejectedAgain = true;
    } else if (a == "--ours-level-reach" && hasValue) {
      if (!WholeNumber(argv[++i], 0, 3, &ours.levelReach)) return Usage("--ours-level-reach takes 0 to 3");
    } else if (a == "--ours-turn" && hasValue) {
      if (!WholeNumber(argv[++i], 0, 40, &ours.turnDegrees)) return Usage("--ours-turn takes 0 to 40");
    } else if (a == "--ours-turn-wide" && hasValue) {
      if (!WholeNumber(argv[++i], 0, 45, &ours.turnDegreesWide))
        return Usage("--ours-turn-wide takes 0 to 45");
    } else if (a == "--ours-turn-wide-look" && hasValue) {
      if (!Logit(argv[++i], &ours.turnWideSecondLookLine))
        return Usage("--ours-turn-wide-look takes a logit from -100 to 100");
    } else if (a == "--ours-turn-hits" && hasValue) {
      if (!WholeNumber(argv[++i], 0, 1000, &ours.turnMinHits))
        return Usage("--ours-turn-hits takes 0 to 1000");
    } else if (a == "--ours-turn-score" && hasValue) {
      if (!WholeNumber(argv[++i], -100000, 100000, &ours.turnMinScore))
        return Usage("--ours-turn-score takes -100000 to 100000");
    } else if (a == "--ours-turned-views-upright") {
      ours.turnedViewsUprightVerify = true;
    } else if (a == "--ours-plain-look-skips-turned") {
      ours.plainLookSkipsTurnedViews = true;
    } else if (a == "--ours-turn-both-ways") {
      ours.turnBothWays = true;
    } else if (a == "--ours-turn-upright" && hasValue) {
      if (!WholeNumber(argv[++i], 0, 90, &ours.turnVerifyUpright))
        return Usage("--ours-turn-upright takes 0 to 90");
    } else if (a == "--ours-second-look" && hasValue) {
      if (!Logit(argv[++i], &ours.turnSecondLookLine))
        return Usage("--ours-second-look takes a logit from -100 (no look) to 100");
      ours.turnSecondLook = true;
    } else if (a == "--ours-plain-look" && hasValue) {
      if (!Logit(argv[++i], &ours.plainSecondLookLine))
        return Usage("--ours-plain-look takes a logit from -100 (no look) to 100");
      ours.plainSecondLook = true;
    } else if (a == "--ours-look-families" && hasValue) {
      if (!Logit(argv[++i], &ours.plainLookFamilyLine))
        return Usage("--ours-look-families takes a logit from -100 (no look) to 100");
      ours.plainLookFamilies = true;
    } else if (a == "--ours-pooled-look" && hasValue) {
      if (!Logit(argv[++i], &ours.nearLookLine))
        return Usage("--ours-pooled-look takes a logit from -100 (every pooled face) to 100");
    } else if (a == "--face-patches" && hasValue) {
      patchFile = argv[++i];
      ours.patches = true;
    } else if (a == "--turned-faces") {
      turnedFaces = true;
      ours.turnUprightVerdicts = true;
    } else if (a == "--poses" && hasValue) {
      posesFile = argv[++i];
    } else if (a == "--negatives")
      negatives = true;
    else if (a == "--verbose")
      verbose = true;
    else if (a == "--list")
      list = true;
    else if (a == "--by-source")
      bySource = true;
    else if (!a.empty() && a[0] != '-' && manifest.empty())
      manifest = a;
    else
      return Usage(toolcli::LooksLikeOption(a) ? a + " needs a value" : "one manifest only");
  }
  if (manifest.empty() ||
      (split != "train" && split != "heldout" && split != "tune" && split != "test" && split != "all"))
    return Usage("expected a manifest and a split of train, heldout, tune, test or all");

  std::vector<ManifestRow> rows;
  std::string error;
  if (!ReadManifest(manifest, &rows, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  std::map<std::string, std::vector<Posed>> poses;
  if (!posesFile.empty() && !ReadPoses(posesFile, &poses, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto wanted = [&](const char* name) {
    return ("," + only + ",").find(std::string(",") + name + ",") != std::string::npos;
  };
  std::vector<std::unique_ptr<Detector>> detectors;
  // Ours with its own settings, counting the windows its scan and verification classified.
  auto addOurs = [&](const char* name, DetectSettings settings) {
    auto count = std::make_shared<int64_t>(0), verified = std::make_shared<int64_t>(0);
    settings.classified = count.get();
    settings.verified = verified.get();
    detectors.push_back(std::make_unique<Detector>(
        Detector{name, [settings](const RgbPhoto& p, const cv::Mat&) { return RunOurs(p, settings); }}));
    detectors.back()->classified = count;
    detectors.back()->verified = verified;
  };
  if (wanted("ours")) addOurs("ours", ours);
  if (wanted("ours-yuyv")) {
    DetectSettings engine = ours;
    engine.yuyv = true;
    addOurs("ours-yuyv", engine);
  }
  if (wanted("ours-no-turn")) {
    DetectSettings plain = ours;
    plain.turnDegrees = 0;
    addOurs("ours-no-turn", plain);
  }
  auto haar = std::make_shared<cv::CascadeClassifier>();
  if (wanted("haar")) {
    if (!haar->load(haarFile)) {
      fprintf(stderr, "cannot load the OpenCV cascade %s\n", haarFile.c_str());
      return 1;
    }
    // OpenCV's defaults as its face detection sample uses them: equalised grey, 1.1, 3 neighbours.
    detectors.push_back(
        std::make_unique<Detector>(Detector{"opencv-haar-alt", [haar](const RgbPhoto&, const cv::Mat& grey) {
                                              cv::Mat eq;
                                              cv::equalizeHist(grey, eq);
                                              std::vector<cv::Rect> found;
                                              haar->detectMultiScale(eq, found, 1.1, 3, 0, cv::Size(20, 20));
                                              std::vector<Box> out;
                                              for (const cv::Rect& r : found)
                                                out.push_back(Box{r.x, r.y, r.x + r.width, r.y + r.height});
                                              return out;
                                            }}));
  }
#if LUMETRIX_WITH_DLIB
  if (wanted("hog")) {
    auto hog = std::make_shared<HogDetector>();
    detectors.push_back(
        std::make_unique<Detector>(Detector{"dlib-hog", [hog](const RgbPhoto&, const cv::Mat& grey) {
                                              return hog->Detect(grey.ptr<uint8_t>(0), grey.cols, grey.rows);
                                            }}));
  }
#else
  if (wanted("hog")) fprintf(stderr, "dlib was not found at build time: the HOG detector is left out\n");
#endif
  if (detectors.empty()) return Usage("--only names no detector of this build (ours, haar, hog)");

  std::unique_ptr<FILE, int (*)(FILE*)> patchOut(nullptr, fclose);
  if (!patchFile.empty()) {
    patchOut.reset(fopen(patchFile.c_str(), "w"));
    if (!patchOut) {
      fprintf(stderr, "cannot write %s\n", patchFile.c_str());
      return 1;
    }
  }
  FILE* const patches = patchOut.get();
  int64_t photos = 0, truthTotal = 0;
  std::map<std::string, std::pair<int64_t, int64_t>> sources;  // photos, true faces
  for (const ManifestRow& row : rows) {
    if (split != "all" && row.split != split) continue;
    const bool isFaces = row.kind == "faces";
    if (!isFaces && !(negatives && row.kind == "negative")) continue;
    RgbPhoto photo;
    if (!LoadPhoto(row.path, &photo, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::vector<Box> truth;
    if (degrees != 0) {
      const Turn turn(photo.width, photo.height, degrees);
      for (const Box& b : row.boxes) truth.push_back(turn.MapBox(b));
      photo = TurnPhoto(photo, turn);
    } else {
      for (const Box& b : row.boxes) truth.push_back(RotateBox(b, photo.width, photo.height, turns));
      photo = Rotate(photo, turns);
    }
    if (!cast.empty()) CastPhoto(cast, &photo);
    cv::Mat rgb(photo.height, photo.width, CV_8UC3, photo.rgb.data()), grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    ++photos;
    truthTotal += static_cast<int64_t>(truth.size());
    auto& src = sources[row.source];
    ++src.first;
    src.second += static_cast<int64_t>(truth.size());
    std::vector<PoseBands> rolls;
    if (!poses.empty() && degrees == 0 && turns == 0) {
      const auto it = poses.find(row.file);
      for (const Box& b : truth) {
        PoseBands bands;
        if (it != poses.end()) {
          double best = 0.5;
          for (const auto& p : it->second) {
            const double iou = IoU(b, p.box);
            if (iou < best) continue;
            best = iou;
            bands = PoseBandsOf(p.yaw, p.roll);
          }
        }
        rolls.push_back(bands);
      }
    }
    g_truth.clear();
    for (const Box& b : truth) g_truth.push_back({b.left, b.top, b.right, b.bottom});
    for (auto& d : detectors) {
      const int64_t before = d->classified ? *d->classified : 0,
                    verifiedBefore = d->verified ? *d->verified : 0;
      const auto t0 = std::chrono::steady_clock::now();
      const std::vector<Box> found = d->detect(photo, grey);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      const int64_t windows = d->classified ? *d->classified - before : 0;
      const int64_t verifiedWindows = d->verified ? *d->verified - verifiedBefore : 0;
      std::vector<bool> truthMatched, foundMatched;
      const MatchCount c = MatchBoxes(truth, found, 0.5, &truthMatched, &foundMatched);
      d->all.Add(truth, found, seconds, rolls);
      d->all.classified += windows;
      d->all.verified += verifiedWindows;
      d->bySource[row.source].Add(truth, found, seconds);
      d->bySource[row.source].classified += windows;
      d->bySource[row.source].verified += verifiedWindows;
      if (verbose)
        printf("%-16s %s: %d/%zu found, %d false%s\n", d->name.c_str(), row.path.c_str(), c.matched,
               truth.size(), c.falsePositives,
               d->classified ? (", " + std::to_string(windows) + " windows classified, " +
                                std::to_string(verifiedWindows) + " verified")
                                   .c_str()
                             : "");
      if (turnedFaces && d->classified && g_lastOurs.size() == found.size()) {
        // Each face the turned scans alone found: its score, hits, whether it matched a true face
        // and, with --poses, the roll band of the true face it overlaps most.
        for (size_t i = 0; i < found.size(); ++i) {
          if (!g_lastOurs[i].turned) continue;
          int band = -1;
          double best = 0.5;
          for (size_t t = 0; t < truth.size() && foundMatched[i]; ++t) {
            const double iou = IoU(truth[t], found[i]);
            if (!truthMatched[t] || iou < best) continue;
            best = iou;
            band = t < rolls.size() ? rolls[t].roll | (rolls[t].uprightFrontal ? 8 : 0) : -1;
          }
          printf("turned\t%s\t%s\t%d %d %d %d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%.4f\n", d->name.c_str(),
                 row.file.c_str(), found[i].left, found[i].top, found[i].right, found[i].bottom,
                 g_lastOurs[i].score, g_lastOurs[i].hits, foundMatched[i] ? 1 : 0, band, g_lastOurs[i].turns,
                 g_lastOurs[i].upright ? 1 : 0, g_lastOurs[i].turnedRoll,
                 static_cast<double>(g_lastOurs[i].look));
        }
      }
      if (patches && d->name == "ours" && g_lastOurs.size() == found.size()) {
        static const char kHex[] = "0123456789abcdef";
        for (size_t i = 0; i < found.size(); ++i) {
          const FoundFace& f = g_lastOurs[i];
          if (f.patch.empty()) continue;
          std::string hex;
          hex.reserve(2 * f.patch.size());
          for (uint8_t v : f.patch) {
            hex.push_back(kHex[v >> 4]);
            hex.push_back(kHex[v & 15]);
          }
          fprintf(patches, "%s\t%d\t%d %d %d %d\t%d\t%d\t%d\t%d\t%d\t%s\t%d\t%.4f\n", row.file.c_str(),
                  degrees ? degrees : 90 * turns, found[i].left, found[i].top, found[i].right,
                  found[i].bottom, f.turned ? 1 : 0, f.score, f.hits, foundMatched[i] ? 1 : 0, f.patchRoll,
                  hex.c_str(), f.pooled ? 1 : 0, static_cast<double>(f.pooledLook));
        }
      }
      if (list) {
        printf("%s\t%s\t%zu\t%d\t%d\t", d->name.c_str(), row.file.c_str(), truth.size(), c.matched,
               c.falsePositives);
        for (size_t i = 0; i < found.size(); ++i)
          printf("%s%d %d %d %d", i ? " " : "", found[i].left, found[i].top, found[i].right, found[i].bottom);
        printf("\n");
      }
    }
  }
  if (photos == 0) {
    fprintf(stderr, "no photos selected\n");
    return 1;
  }
  if (split == "test") {
    // The test split chooses nothing; how often it was looked at is part of every figure from it.
    const size_t slash = manifest.find_last_of('/');
    const std::string log =
        (slash == std::string::npos ? std::string(".") : manifest.substr(0, slash)) + "/test-split-runs.log";
    int64_t runs = 0;
    if (FILE* f = fopen(log.c_str(), "r")) {
      for (int ch; (ch = fgetc(f)) != EOF;) runs += ch == '\n';
      fclose(f);
    }
    if (FILE* f = fopen(log.c_str(), "a")) {
      fprintf(f, "%lld\t%s\t%s\trotation %d%s%s\n", static_cast<long long>(time(nullptr)), manifest.c_str(),
              only.c_str(), degrees != 0 ? degrees : turns * 90, cast.empty() ? "" : " cast ", cast.c_str());
      fclose(f);
    }
    printf("test split: run %lld on it (counted in %s)\n", static_cast<long long>(runs + 1), log.c_str());
  }
  printf("split %s, rotation %d%s%s, %lld photos, %lld true faces, match at IoU >= 0.5\n", split.c_str(),
         degrees != 0 ? degrees : turns * 90, cast.empty() ? "" : ", cast ", cast.c_str(),
         static_cast<long long>(photos), static_cast<long long>(truthTotal));
  PrintTable(
      detectors, [](const Detector& d, const void*) -> const Tally* { return &d.all; }, nullptr);
  if (bySource) {
    for (const auto& [name, counts] : sources) {
      printf("\nsource %s: %lld photos, %lld true faces\n", name.c_str(),
             static_cast<long long>(counts.first), static_cast<long long>(counts.second));
      PrintTable(
          detectors,
          [](const Detector& d, const void* key) -> const Tally* {
            const auto it = d.bySource.find(*static_cast<const std::string*>(key));
            return it == d.bySource.end() ? nullptr : &it->second;
          },
          &name);
    }
  }
  return 0;
}
