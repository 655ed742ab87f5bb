// Measures the outline fit against the outline teacher's points (tools/traindata/teacher/points.mjs)
// on one split of its point set, or against the hand-placed key points of tools/outlineeval/hand-keys.tsv:
//
//   outlineeval POINTS.tsv CACHE [--split test] [--model outline.dat] [--fitted OUT.tsv] [--limit N]
//               [--roll DEG] [--hand hand-keys.tsv] [--faces]
//               [--runs OUT.tsv [--jitter N] [--seed S] [--inputs] [--teacher-boxes]] [--no-refine] [--refine-rounded]
//
// --roll turns every photo clockwise by DEG degrees onto a canvas that holds it whole (black around
// it), as `detecteval --rotate` does, with the teacher's points and boxes, before the detector sees
// it: the figures of rolled faces.
//
// The model file is the program folder's KarvexData/outline.dat unless --model names another.
//
// Each photo goes through the engine frame as a caller's photo does: KVX_FaceDetect finds the faces
// with their rolls, and for each face KVX_KeySheetToServer builds the key sheet (turning faces rolled
// off the quarter turns upright into the frame's de-rotation image first) and KVX_OutlineByKeySheet
// fits the outline on it and maps the points back into the photo. Each teacher face takes the
// detected face that overlaps its box best (IoU >= 0.3, one to one), and faces the detector misses
// are counted, not measured. On each found face's key sheet it also measures, against the teacher,
// with the same sheet and the frame's maps:
//   - the mean shape placed in the face box (no search): what the fit starts from without keys;
//   - the 16 key points of the locator alone;
//   - the start shape built from those keys;
//   - the whole chain (locator and five stages): the frame's own outline;
//   - the start shape and the five stages from the teacher's own key points (apart from the locator).
// Errors are point distances over the teacher's inter-ocular distance (between the middles of the eye
// corners 39/45 and 51/57), averaged per face over each group (face edge 0-18, brows 19-38, eyes
// 39-62, nose 63-74, lips 75-94; key points: edge K12-K14, brows K1 K2 K5 K6, eyes K0 K3 K4 K7, nose
// K15, lips K8-K11), then over the faces. A face fails when its mean error over all its points
// exceeds 10%. --fitted writes the whole chain's points in the point set's layout (for the contact
// sheet, tools/train/outlinesheet.py). The rolls the detector reported for the measured faces are
// counted, and compared with each face's own roll (the teacher's eye line): a reported roll is right
// when it leaves at most 15 degrees of it; the chain's row is split by that too.
//
// --runs writes, for every found face, the whole chain's points from the detected box and from the
// box moved: without --jitter by -2 and +2 pixels across, then down, and scaled by 0.9 and 1.1 about
// its centre (the stability figures); with --jitter N from N boxes drawn at random (seed S: shifts up
// to 6% of the box side, scale 0.88 to 1.12), as training data for the refinement. One line a fit:
// path, split, variant, the teacher's inter-ocular distance, the box (l t r b), the reported roll, the
// teacher's 95 points and the chain's ("-" when the fit failed), all in photo pixels; --inputs adds
// the refinement's image inputs at the chain's points (Refine.h); --teacher-boxes adds the faces the
// detector misses, fitted in the teacher's box as upright faces (reported roll -1).
// --no-refine switches the outline's trained refinement off (the chain as its fixed steps leave it),
// --refine-rounded rounds the points to whole pixels after every round (Lineth_SetRefineExact(false)),
// --no-trees leaves the tree cascade after the rounds out (Lineth_SetTreeCascadeOn(false)),
// --tree-cascade FILE runs the cascade of FILE (traintrees.sh's format) in place of the model file's,
// --tree-placing EXACT,PASSES places the cascade as Lineth_SetTreeCascadePlacing does (EXACT 0 or 1;
// 0,1 the single rounded pass),
// --sheet-dump DIR writes each fit's key sheet as DIR/N.pgm and a line of DIR/index.tsv for it (the
// sheet's crop and turn records, its map into the photo, the teacher's points and the chain's in the
// sheet's source), what tools/dlibshape train-sheets trains the cascade on;
// --lids switches its lid round on (off by default: Lineth_SetLidRefinement); --box-snap Q,K snaps
// the face box to a grid before the key sheet is cut (Lineth_SetBoxSnap; 0,0 leaves it as given;
// Q,K,centre snaps its centre only; --snap-min-side N leaves boxes under N pixels as given);
// --mouth-guard A,B sets the mouth search's guard (Lineth_SetMouthGuard);
// --box-fits N sets how many cuts of the key sheet the chain is fitted on and averaged (1: the
// single fit; Lineth_SetBoxFits), --box-median takes their median per coordinate in place of the
// mean (Lineth_SetBoxFitMedian); --key-cuts N how many cuts the key-point locator's keys are
// averaged over before the one fit (Lineth_SetKeyCuts); --key-boxes N how many face boxes inside the
// one sheet the locator's keys are taken from, by their median (Lineth_SetKeyBoxes). --chain-part
// stops the chain for measuring it part by part: "keys" gives the start shape the located keys
// place, 1 to 5 the points after that stage (5: before the refinement rounds). --box-in-sheet fits
// every box variant of --runs on the sheet cut from the detected box with only the face box in the
// sheet moved, which parts what the box itself moves from what the cut's new pixels move.
//
// --hand measures the faces of the hand-placed file instead (any split; photos under CACHE or the
// source tree): the 16 key points of (a) the teacher (the point set's face nearest to the hand
// points' eyes, when there is one), (b) the locator alone and (c) the whole chain (the key points of
// its outline, as the teacher's are derived from the teacher's outline), as shares of the hand
// points' inter-ocular distance. --faces prints each face's figures too (with the teacher's point
// set: each photo's detected faces with their rolls and the teacher's boxes).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/KarvexFace.h"
#include "engine/frame/Handle.h"
#include "engine/outline/NoseMouth.h"
#include "engine/outline/OutlineFit.h"
#include "engine/outline/Refine.h"
#include "engine/outline/SheetKeys.h"
#include "engine/outline/TreeCascade.h"
#include "platform/Folders.h"
#include "tools/common/ToolCli.h"
#include "tools/detect/Photo.h"
#include "tools/outline/SheetTools.h"
#include "tools/outlineeval/EvalCore.h"

namespace {

constexpr double kFailShare = 0.10;
constexpr double kMatchIoU = 0.3;
constexpr int kFaceScale = 36;  // the detector's smallest face, as the application asks
// A reported roll is right when it leaves at most this much of the face's own roll (half the
// detector's 30-degree steps).
constexpr double kRollSlack = 15;

struct TeacherFace {
  std::string head;  // the point set's first six fields, tab-separated
  std::string path, split;
  double box[4];  // l t r b, right and bottom exclusive
  double points[95][2];
  double keys[16][2];
};

bool ParseLine(const std::string& line, TeacherFace* f) {
  std::vector<std::string> c;
  std::stringstream s(line);
  std::string part;
  while (std::getline(s, part, '\t')) c.push_back(part);
  if (c.size() != 8) return false;
  f->head.clear();
  for (size_t i = 0; i < 6; ++i) f->head += c[i] + "\t";
  f->path = c[0];
  f->split = c[1];
  auto numbers = [](const std::string& text, double* out, size_t n) {
    std::istringstream in(text);
    for (size_t i = 0; i < n; ++i)
      if (!(in >> out[i]) || !std::isfinite(out[i])) return false;
    std::string rest;
    return !(in >> rest);
  };
  return numbers(c[4], f->box, 4) && numbers(c[6], &f->points[0][0], 190) &&
         numbers(c[7], &f->keys[0][0], 32);
}

double IoU(const double a[4], const KVX_Rect& b) {
  const double w = std::min<double>(a[2], b.right) - std::max<double>(a[0], b.left),
               h = std::min<double>(a[3], b.bottom) - std::max<double>(a[1], b.top);
  if (w <= 0 || h <= 0) return 0;
  const double u = (a[2] - a[0]) * (a[3] - a[1]) + double(b.right - b.left) * (b.bottom - b.top) - w * h;
  return u > 0 ? w * h / u : 0;
}

struct Group {
  const char* name;
  std::vector<int32_t> points, keys;
};

std::vector<Group> Groups() {
  auto range = [](int32_t a, int32_t b) {
    std::vector<int32_t> v;
    for (int32_t i = a; i <= b; ++i) v.push_back(i);
    return v;
  };
  return {{"edge", range(0, 18), {12, 13, 14}},
          {"brows", range(19, 38), {1, 2, 5, 6}},
          {"eyes", range(39, 62), {0, 3, 4, 7}},
          {"nose", range(63, 74), {15}},
          {"lips", range(75, 94), {8, 9, 10, 11}}};
}

// Sums of per-face group errors of one measured row.
struct Tally {
  std::string name;
  bool keys = false;
  std::vector<double> sum = std::vector<double>(5, 0.0);
  double all = 0;
  int32_t faces = 0, failed = 0, errors = 0;

  // Adds one face: its points against the wanted ones over the distance iod; returns the face's
  // per-group errors and its mean (six shares).
  std::vector<double> Add(const double (*pts)[2], const double (*want)[2], double iod) {
    const std::vector<Group> groups = Groups();
    std::vector<double> face;
    double total = 0;
    int32_t count = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
      const std::vector<int32_t>& idx = keys ? groups[g].keys : groups[g].points;
      double s = 0;
      for (int32_t i : idx) s += std::hypot(pts[i][0] - want[i][0], pts[i][1] - want[i][1]) / iod;
      sum[g] += s / idx.size();
      face.push_back(s / idx.size());
      total += s;
      count += static_cast<int32_t>(idx.size());
    }
    all += total / count;
    face.push_back(total / count);
    failed += total / count > kFailShare;
    ++faces;
    return face;
  }

  void Print() const {
    if (faces == 0) {
      printf("%-38s  no faces (%d errors)\n", name.c_str(), errors);
      return;
    }
    printf("%-38s", name.c_str());
    for (double s : sum) printf(" %6.1f", 100 * s / faces);
    printf(" %6.1f %7.1f%%  %d", 100 * all / faces, 100.0 * failed / faces, faces);
    if (errors) printf(" (%d not fitted)", errors);
    printf("\n");
  }
};

void PrintHeader() {
  printf("mean error per group, %% of the inter-ocular distance; failures: mean error over %.0f%%\n",
         100 * kFailShare);
  printf("%-38s %6s %6s %6s %6s %6s %6s %8s  %s\n", "", "edge", "brows", "eyes", "nose", "lips", "all",
         "failed", "faces");
}

const toolcli::Tool kTool{
    "outlineeval",
    "Usage: outlineeval POINTS.tsv CACHE [--split S] [--model OUTLINE.dat] [--fitted OUT.tsv] [--limit N]\n"
    "                   [--roll DEG] [--hand HAND-KEYS.tsv] [--faces]\n"
    "                   [--runs OUT.tsv [--jitter N] [--seed S] [--inputs] [--teacher-boxes]] [--no-refine] "
    "[--refine-rounded]\n"
    "                   [--lids] [--box-fits N [--box-median]] [--key-cuts N] [--key-boxes N]\n"
    "                   [--chain-part keys|1-5] [--box-in-sheet] [--box-snap RATIO,SHARE[,centre]] "
    "[--snap-min-side N] [--snap-guard FILE] [--mouth-guard BELOW,ASIDE]\n"
    "                   [--no-trees] [--tree-cascade FILE] [--tree-placing EXACT,PASSES] "
    "[--sheet-dump DIR]",
    "Measures the outline fit against the outline teacher's points on one split of its point set\n"
    "(default test), or against hand-placed key points (--hand).",
    {{"--split", true},
     {"--model", true},
     {"--fitted", true},
     {"--limit", true},
     {"--roll", true},
     {"--hand", true},
     {"--faces"},
     {"--runs", true},
     {"--jitter", true},
     {"--seed", true},
     {"--inputs"},
     {"--teacher-boxes"},
     {"--box-fits", true},
     {"--box-median"},
     {"--key-cuts", true},
     {"--key-boxes", true},
     {"--chain-part", true},
     {"--box-in-sheet"},
     {"--no-refine"},
     {"--refine-rounded"},
     {"--sheet-dump", true},
     {"--tree-cascade", true},
     {"--tree-placing", true},
     {"--no-trees"},
     {"--lids"},
     {"--box-snap", true},
     {"--snap-guard", true},
     {"--snap-min-side", true},
     {"--mouth-guard", true}}};

// The photo as the engine's packed 4:2:2 image (the pixels stay in `yuyv`).
KVX_Image EngineImage(const RgbPhoto& photo, std::vector<uint8_t>* yuyv) {
  *yuyv = PhotoToYuyv(photo);
  KVX_Image image{};
  image.format = KVX_FMT_YUYV;
  image.width = photo.width & ~1;
  image.height = photo.height;
  image.plane[0] = yuyv->data();
  image.pitch[0] = image.width * 2;
  return image;
}

// The 16 key points of an outline in photo pixels, derived as the teacher's are.
void KeysOf(const double (*pts)[2], double keys[16][2]) {
  // KeysFromOutline works on whole pixels; a fixed factor keeps the fractions.
  constexpr double kScale = 64;
  int32_t scaled[95][2];
  for (int32_t k = 0; k < 95; ++k)
    for (int32_t j = 0; j < 2; ++j) scaled[k][j] = static_cast<int32_t>(std::lround(pts[k][j] * kScale));
  Lineth_SheetKeys out;
  KeysFromOutline(scaled, &out);
  for (int32_t k = 0; k < 16; ++k)
    for (int32_t j = 0; j < 2; ++j) keys[k][j] = out.point[k][j] / kScale;
}

std::string RollCounts(const std::map<int32_t, int32_t>& rolls) {
  std::string s;
  for (const auto& [deg, n] : rolls)
    s += (s.empty() ? "" : ", ") + std::to_string(deg) + ": " + std::to_string(n);
  return s.empty() ? "none" : s;
}

bool LoadModel(const std::string& modelPath, std::vector<uint8_t>* model) {
  std::string path = modelPath;
  // The program folder's model file, which the build writes.
  if (path.empty()) path = plat::ProgramFolder() + "/KarvexData/outline.dat";
  std::ifstream m(path, std::ios::binary);
  model->assign(std::istreambuf_iterator<char>(m), {});
  if (model->size() < LINETH_MODEL_FILE_BYTES) {
    fprintf(stderr, "%s: %zu bytes, an outline model file holds %u (give --model)\n", path.c_str(),
            model->size(), static_cast<unsigned>(LINETH_MODEL_FILE_BYTES));
    return false;
  }
  return true;
}

// The hand-placed faces: teacher, locator and chain key points against the hand points.
int RunHand(const std::string& handPath, const std::vector<TeacherFace>& teacher, const std::string& cache,
            const std::vector<uint8_t>& model, bool perFace) {
  std::vector<HandFace> hand;
  std::string why;
  if (!ReadHandKeys(handPath, &hand, &why)) {
    fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  KVX_ModelData data{model.data(), static_cast<int32_t>(model.size()), nullptr, 0, nullptr};
  KVX_Handle* h = nullptr;
  if (KVX_Create(nullptr, &data, &h) != KVX_OK) return 1;
  Tally teacherRow{"(a) teacher's key points", true}, locatorRow{"(b) key points of the locator", true},
      chainRow{"(c) key points of locator + five stages", true};
  Tally teacherSame = teacherRow, chainSame = chainRow;
  teacherSame.name = "(a) on the faces (a) and (c) share";
  chainSame.name = "(c) on the faces (a) and (c) share";
  int32_t found = 0;
  std::map<int32_t, int32_t> rolls;
  if (perFace)
    printf("%-44s %-5s %8s  %-26s %-26s %-26s\n", "face", "split", "iod", "(a) eyes lips all",
           "(b) eyes lips all", "(c) eyes lips all");
  for (const HandFace& f : hand) {
    const std::string file = (f.root == "repo" ? std::string(LUMETRIX_SOURCE_DIR) : cache) + "/" + f.path;
    RgbPhoto photo;
    if (!LoadPhoto(file, &photo, &why)) {
      fprintf(stderr, "%s\n", why.c_str());
      KVX_Release(h);
      return 1;
    }
    const double iod = KeyInterOcular(f.keys);
    // The hand face's centre: the middle of its eyes and mouth corners.
    const double cx = (f.keys[0][0] + f.keys[7][0] + f.keys[8][0] + f.keys[10][0]) / 4,
                 cy = (f.keys[0][1] + f.keys[7][1] + f.keys[8][1] + f.keys[10][1]) / 4;
    // The teacher's face of the same person: eyes within a third of the hand distance.
    const TeacherFace* t = nullptr;
    double best = iod / 3;
    for (const TeacherFace& c : teacher) {
      if (f.root != "cache" || c.path != f.path) continue;
      const double d = std::hypot((c.keys[0][0] + c.keys[7][0] - f.keys[0][0] - f.keys[7][0]) / 2,
                                  (c.keys[0][1] + c.keys[7][1] - f.keys[0][1] - f.keys[7][1]) / 2);
      if (d < best) best = d, t = &c;
    }
    std::vector<double> a, b, c;
    if (t) a = teacherRow.Add(t->keys, f.keys, iod);

    std::vector<uint8_t> yuyv;
    const KVX_Image image = EngineImage(photo, &yuyv);
    KVX_FaceRects rects{};
    if (KVX_FaceDetect(h, &image, kFaceScale, &rects) != KVX_OK) {
      fprintf(stderr, "%s: detection failed\n", f.path.c_str());
      KVX_Release(h);
      return 1;
    }
    // The detected face whose box holds the hand face's centre, the nearest box centre first.
    int32_t face = -1;
    double nearest = 1e30;
    for (int32_t j = 0; j < rects.count; ++j) {
      const KVX_Rect& r = rects.rect[j];
      if (cx < r.left || cx >= r.right || cy < r.top || cy >= r.bottom) continue;
      const double d = std::hypot((r.left + r.right) / 2.0 - cx, (r.top + r.bottom) / 2.0 - cy);
      if (d < nearest) nearest = d, face = j;
    }
    if (face >= 0) {
      ++found;
      ++rolls[rects.roll[face]];
      const FaceRun run = RunFace(h, face, model, nullptr);
      if (run.located)
        b = locatorRow.Add(run.locatorKeys, f.keys, iod);
      else
        ++locatorRow.errors;
      if (run.fitted) {
        double keys[16][2];
        KeysOf(run.chain, keys);
        c = chainRow.Add(keys, f.keys, iod);
        if (t) {
          teacherSame.Add(t->keys, f.keys, iod);
          chainSame.Add(keys, f.keys, iod);
        }
      } else {
        ++chainRow.errors;
      }
    }
    if (perFace) {
      auto cell = [](const std::vector<double>& v) {
        char s[64];
        if (v.empty()) return std::string("-");
        snprintf(s, sizeof s, "%5.1f %5.1f %5.1f", 100 * v[2], 100 * v[4], 100 * v[5]);
        return std::string(s);
      };
      printf("%-44s %-5s %8.1f  %-26s %-26s %-26s\n", f.path.c_str(), f.split.c_str(), iod, cell(a).c_str(),
             cell(b).c_str(), cell(c).c_str());
    }
  }
  KVX_Release(h);
  printf("hand-placed faces: %zu, %d found by the detector (rolls: %s)\n", hand.size(), found,
         RollCounts(rolls).c_str());
  printf("key points against the hand points, shares of the hand points' inter-ocular distance\n");
  PrintHeader();
  for (const Tally* r : {&teacherRow, &locatorRow, &chainRow, &teacherSame, &chainSame}) r->Print();
  return 0;
}

// One box variant of a face for --runs: a name and the box (l t r b).
struct BoxVariant {
  std::string name;
  KVX_Rect rect;
};

std::vector<BoxVariant> Variants(const KVX_Rect& r, int32_t random, std::mt19937* rng) {
  std::vector<BoxVariant> v{{"base", r}};
  auto moved = [&](const char* name, double dx, double dy, double scale) {
    const double cx = (r.left + r.right) / 2.0 + dx, cy = (r.top + r.bottom) / 2.0 + dy;
    const double hw = (r.right - r.left) / 2.0 * scale, hh = (r.bottom - r.top) / 2.0 * scale;
    v.push_back({name,
                 {static_cast<int32_t>(std::lround(cx - hw)), static_cast<int32_t>(std::lround(cy - hh)),
                  static_cast<int32_t>(std::lround(cx + hw)), static_cast<int32_t>(std::lround(cy + hh))}});
  };
  if (random <= 0) {
    moved("x-2", -2, 0, 1);
    moved("x+2", 2, 0, 1);
    moved("y-2", 0, -2, 1);
    moved("y+2", 0, 2, 1);
    moved("s0.9", 0, 0, 0.9);
    moved("s1.1", 0, 0, 1.1);
    return v;
  }
  std::uniform_real_distribution<double> shift(-0.06, 0.06), scale(0.88, 1.12);
  const double side = r.right - r.left;
  for (int32_t k = 0; k < random; ++k) {
    const double dx = shift(*rng) * side, dy = shift(*rng) * side, s = scale(*rng);
    moved(("r" + std::to_string(k)).c_str(), dx, dy, s);
  }
  return v;
}

// Where --chain-part stops the chain: 0 the whole chain (the default), -1 the start shape the located
// keys place, 1 to 5 after that stage (5: the 95-point fit before the refinement rounds).
int32_t gChainPart = 0;
// --box-in-sheet: every box variant is fitted on the sheet cut from the detected box, only its face
// box in the sheet moved (the same pixels, another box).
bool gBoxInSheet = false;

// The chain up to gChainPart on the sheet, in photo pixels.
bool ChainPart(KVX_Handle* h, const std::vector<uint8_t>& model, const SheetMap& map, double pts[95][2]) {
  const KVX_KeySheet& sheet = h->keySheet;
  int32_t fit[95][2];
  // The keys as the chain takes them (from several boxes when --key-boxes asks for it).
  Lineth_SheetKeys keys;
  Lineth_MedianBoxKeys(h->mgr, sheet.image, sheet.faceBox, Lineth_KeyBoxes(), &keys);
  if (gChainPart < 0) {
    if (keys.result != 0) return false;
    Lineth_StartShapeRecord start;
    Lineth_BuildStartShape(&start, &sheet.faceBox, keys.point);
    for (int32_t k = 0; k < 95; ++k) map.ToPhoto(start.points[k], pts[k]);
    return true;
  }
  if (Lineth_FitStagesTo(h->mgr, model.data(), model.size(), &sheet.image, &sheet.faceBox, &sheet.rotation,
                         &sheet.crop, &keys, gChainPart, fit) != 0)
    return false;
  for (int32_t k = 0; k < 95; ++k)
    gChainPart < 5 ? map.ToPhoto(fit[k], pts[k]) : map.SourceToPhoto(fit[k], pts[k]);
  return true;
}

// --sheet-dump DIR: each fit's gray key sheet as DIR/N.pgm and, in DIR/index.tsv, the records that
// map the sheet's source onto it and the photo, the teacher's points and the chain's in the source.
struct SheetDump {
  std::string dir;
  FILE* index = nullptr;
  int32_t next = 0;
  // The last fit's sheet, written by ChainOnSheet for WriteRuns' index line.
  int32_t id = -1;
  Lineth_CropRecord crop{};
  Lineth_RotationRecord rotation{};
  float inverse[6] = {};
  int32_t fit[95][2] = {};
} gDump;
std::vector<uint8_t> gTreeCascade;

void DumpSheet(KVX_Handle* h, const Lineth_GrayImage* gray, const int32_t fit[95][2]) {
  const std::string path = gDump.dir + "/" + std::to_string(gDump.next) + ".pgm";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fprintf(f, "P5\n%d %d\n255\n", gray->width, gray->height);
  for (int32_t y = 0; y < gray->height; ++y) fwrite(gray->rows[y], 1, static_cast<size_t>(gray->width), f);
  fclose(f);
  gDump.id = gDump.next++;
  gDump.crop = h->keySheet.crop;
  gDump.rotation = h->keySheet.rotation;
  std::copy(h->sheetInverse, h->sheetInverse + 6, gDump.inverse);
  memcpy(gDump.fit, fit, sizeof(gDump.fit));
}

// The whole chain on the handle's key sheet of one face, as the frame runs it, in photo pixels; with
// `inputs` also the refinement's image inputs at the fitted points (the shape inputs left out), with
// `meanShape` the mean shape placed in the sheet's face box.
bool ChainOnSheet(KVX_Handle* h, int32_t face, const std::vector<uint8_t>& model, double pts[95][2],
                  std::vector<float>* inputs, double (*meanShape)[2], const KVX_Rect* inSheet = nullptr) {
  bool ok = false;
  if (KVX_KeySheetToServer(h, face) && h->keySheet.image.pixels) {
    KVX_KeySheet& sheet = h->keySheet;
    const SheetMap map = SheetMapOf(h);
    if (inSheet) {
      // The box the sheet was cut from and the moved box, both mapped onto the sheet: the sheet's face
      // box moves by their difference, corner by corner.
      auto corners = [&](const KVX_Rect& r, int32_t out[4]) {
        const double a[2] = {static_cast<double>(r.left), static_cast<double>(r.top)};
        const double b[2] = {static_cast<double>(r.right), static_cast<double>(r.bottom)};
        int32_t p[2], q[2];
        map.ToSheet(a, p);
        map.ToSheet(b, q);
        out[0] = std::min(p[0], q[0]), out[1] = std::min(p[1], q[1]);
        out[2] = std::max(p[0], q[0]), out[3] = std::max(p[1], q[1]);
      };
      int32_t from[4], to[4];
      corners(h->faceRect[face], from);
      corners(*inSheet, to);
      Lineth_FaceBox& fb = sheet.faceBox;
      const int32_t right = fb.x + fb.width + to[2] - from[2], bottom = fb.y + fb.height + to[3] - from[3];
      fb.x += to[0] - from[0];
      fb.y += to[1] - from[1];
      fb.width = std::max(1, right - fb.x);
      fb.height = std::max(1, bottom - fb.y);
    }
    int32_t fit[95][2];
    if (meanShape) {
      Lineth_PlaceMeanShape(&sheet.faceBox, fit, Lineth_MeanShapeX, Lineth_MeanShapeY);
      for (int32_t k = 0; k < 95; ++k) map.ToPhoto(fit[k], meanShape[k]);
    }
    if (gChainPart != 0) {
      ok = ChainPart(h, model, map, pts);
    } else if (Lineth_FitOutline(h->mgr, model.data(), model.size(), &sheet.image, &sheet.faceBox,
                                 &sheet.rotation, &sheet.crop, nullptr, fit) == 0) {
      ok = true;
      for (int32_t k = 0; k < 95; ++k) map.SourceToPhoto(fit[k], pts[k]);
      gDump.id = -1;
      if (gDump.index) {
        int32_t result = 0;
        Lineth_GrayImage* gray = Lineth_MakeSheetGray(h->mgr, &sheet.image, &result);
        if (gray) DumpSheet(h, gray, fit);
        if (gray) MemFree(h->mgr, gray);
      }
      if (inputs) {
        float reference[190], in[LINETH_REFINE_INPUTS];
        Lineth_RefineReference(reference);
        int32_t result = 0;
        Lineth_GrayImage* gray = Lineth_MakeSheetGray(h->mgr, &sheet.image, &result);
        ok = gray && Lineth_RefineInputs(reference, gray, &sheet.rotation, &sheet.crop, fit, in);
        if (gray) MemFree(h->mgr, gray);
        inputs->assign(in + LINETH_REFINE_SHAPE_INPUTS, in + LINETH_REFINE_INPUTS);
      }
    }
  }
  KVX_FreeKeySheet(h);
  return ok;
}

// --snap-guard FILE: a fit on a snapped cut whose geometry in the box as given lies far from where
// true faces lie in the detector's boxes (eye and mouth middles, chin, eye distance; a mean, an
// inverse covariance and a distance threshold, guardref.py's output) is replaced by the fit from the
// box as given. Upright faces only.
struct SnapGuard {
  bool on = false;
  double mean[6] = {}, inverse[6][6] = {}, threshold = 0;
  // The snap as set (--box-snap, --snap-min-side), which the guard's refit puts back.
  float ratio = 0, share = 0;
  bool sides = true;
  int32_t minSide = 0;
  int32_t checked = 0, fired = 0;
};
SnapGuard gGuard;

bool LoadGuard(const std::string& path) {
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return false;
  char line[4096];
  std::vector<double> v;
  while (fgets(line, sizeof line, f)) {
    if (line[0] == '#') continue;
    char* p = line;
    for (char* end = nullptr;; p = end) {
      const double x = strtod(p, &end);
      if (end == p) break;
      v.push_back(x);
    }
  }
  fclose(f);
  if (v.size() != 43) return false;
  for (int32_t i = 0; i < 6; ++i) gGuard.mean[i] = v[i];
  for (int32_t i = 0; i < 36; ++i) gGuard.inverse[i / 6][i % 6] = v[6 + i];
  gGuard.threshold = v[42];
  gGuard.on = true;
  return true;
}

double GuardDistance(const double pts[95][2], const KVX_Rect& r) {
  const double l = r.left, t = r.top, w = r.right - r.left, h = r.bottom - r.top;
  auto mid = [&](int32_t a, int32_t b, double out[2]) {
    out[0] = out[1] = 0;
    for (int32_t k = a; k <= b; ++k) out[0] += pts[k][0], out[1] += pts[k][1];
    out[0] /= b - a + 1, out[1] /= b - a + 1;
  };
  double le[2], re[2], mouth[2];
  mid(39, 50, le);
  mid(51, 62, re);
  mid(75, 86, mouth);
  const double f[6] = {(0.5 * (le[0] + re[0]) - l) / w,
                       (0.5 * (le[1] + re[1]) - t) / h,
                       (mouth[0] - l) / w,
                       (mouth[1] - t) / h,
                       (pts[9][1] - t) / h,
                       std::hypot(re[0] - le[0], re[1] - le[1]) / w};
  double d = 0;
  for (int32_t i = 0; i < 6; ++i)
    for (int32_t j = 0; j < 6; ++j)
      d += (f[i] - gGuard.mean[i]) * gGuard.inverse[i][j] * (f[j] - gGuard.mean[j]);
  return std::sqrt(std::max(0.0, d));
}

// The --runs lines of one face: the chain from every box variant (the detected box restored after).
void WriteRuns(FILE* out, KVX_Handle* h, int32_t face, const std::vector<uint8_t>& model,
               const TeacherFace& t, double iod, int32_t random, std::mt19937* rng, bool withInputs,
               bool teacherBox) {
  const KVX_Rect detected = h->faceRect[face];
  auto head = [&](const char* variant, const KVX_Rect& r) {
    fprintf(out, "%s\t%s\t%s\t%.3f\t%d %d %d %d\t%d\t", t.path.c_str(), t.split.c_str(), variant, iod, r.left,
            r.top, r.right, r.bottom, teacherBox ? -1 : h->faceRoll[face]);
    for (int32_t k = 0; k < 95; ++k)
      fprintf(out, "%s%.1f %.1f", k ? " " : "", t.points[k][0], t.points[k][1]);
    fprintf(out, "\t");
  };
  for (const BoxVariant& b : Variants(detected, random, rng)) {
    h->faceRect[face] = b.rect;
    double chain[95][2], mean[95][2] = {};
    std::vector<float> inputs;
    const bool base = b.name == "base";
    if (gBoxInSheet) h->faceRect[face] = detected;
    bool fitted = ChainOnSheet(h, face, model, chain, withInputs ? &inputs : nullptr, base ? mean : nullptr,
                               gBoxInSheet ? &b.rect : nullptr);
    if (fitted && gGuard.on && !teacherBox && h->faceRoll[face] == 0) {
      ++gGuard.checked;
      if (GuardDistance(chain, b.rect) > gGuard.threshold) {
        ++gGuard.fired;
        fprintf(stderr, "snap guard: %s %s refitted from the box as given\n", t.path.c_str(), b.name.c_str());
        Lineth_SetBoxSnap(0, 0);
        fitted = ChainOnSheet(h, face, model, chain, withInputs ? &inputs : nullptr, nullptr, nullptr);
        Lineth_SetBoxSnap(gGuard.ratio, gGuard.share, gGuard.sides, gGuard.minSide);
      }
    }
    if (base) {
      // The mean shape in the detected box: what the fit starts from without keys.
      head("meanshape", b.rect);
      for (int32_t k = 0; k < 95; ++k) fprintf(out, "%s%.2f %.2f", k ? " " : "", mean[k][0], mean[k][1]);
      fprintf(out, withInputs ? "\t-\n" : "\n");
    }
    if (fitted && gDump.index && gDump.id >= 0) {
      fprintf(gDump.index, "%d\t%s\t%s\t%s\t%.3f\t%d %d %d %d\t%d %d %d %d %d %d\t", gDump.id, t.path.c_str(),
              t.split.c_str(), b.name.c_str(), iod, gDump.crop.x, gDump.crop.y, gDump.crop.size,
              gDump.crop.sheetWidth, gDump.rotation.a, gDump.rotation.b, gDump.rotation.tx, gDump.rotation.c,
              gDump.rotation.d, gDump.rotation.ty);
      for (int32_t k = 0; k < 6; ++k) fprintf(gDump.index, "%s%.9g", k ? " " : "", gDump.inverse[k]);
      fprintf(gDump.index, "\t");
      for (int32_t k = 0; k < 95; ++k)
        fprintf(gDump.index, "%s%.2f %.2f", k ? " " : "", t.points[k][0], t.points[k][1]);
      fprintf(gDump.index, "\t");
      for (int32_t k = 0; k < 95; ++k)
        fprintf(gDump.index, "%s%d %d", k ? " " : "", gDump.fit[k][0], gDump.fit[k][1]);
      fprintf(gDump.index, "\n");
    }
    head(b.name.c_str(), b.rect);
    if (fitted)
      for (int32_t k = 0; k < 95; ++k) fprintf(out, "%s%.2f %.2f", k ? " " : "", chain[k][0], chain[k][1]);
    else
      fprintf(out, "-");
    if (withInputs) {
      fprintf(out, "\t");
      if (fitted)
        for (size_t k = 0; k < inputs.size(); ++k) fprintf(out, "%s%.4g", k ? " " : "", inputs[k]);
      else
        fprintf(out, "-");
    }
    fprintf(out, "\n");
  }
  h->faceRect[face] = detected;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  std::string split = "test", modelPath, fittedPath, handPath, runsPath;
  int32_t limit = 1 << 30, jitter = 0;
  uint32_t seed = 1;
  double roll = 0;
  bool perFace = false, withInputs = false, teacherBoxes = false;
  std::vector<std::string> args;
  for (int32_t i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--split" || a == "--model" || a == "--fitted" || a == "--limit" || a == "--roll" ||
         a == "--hand" || a == "--runs" || a == "--jitter" || a == "--seed") &&
        i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "--split") split = v;
      if (a == "--model") modelPath = v;
      if (a == "--fitted") fittedPath = v;
      if (a == "--limit") limit = atoi(v.c_str());
      if (a == "--roll") roll = atof(v.c_str());
      if (a == "--hand") handPath = v;
      if (a == "--runs") runsPath = v;
      if (a == "--jitter") jitter = atoi(v.c_str());
      if (a == "--seed") seed = static_cast<uint32_t>(strtoul(v.c_str(), nullptr, 10));
    } else if (a == "--faces") {
      perFace = true;
    } else if (a == "--inputs") {
      withInputs = true;
    } else if (a == "--teacher-boxes") {
      teacherBoxes = true;
    } else if (a == "--box-fits" && i + 1 < argc) {
      Lineth_SetBoxFits(atoi(argv[++i]));
    } else if (a == "--box-median") {
      Lineth_SetBoxFitMedian(true);
    } else if (a == "--key-cuts" && i + 1 < argc) {
      Lineth_SetKeyCuts(atoi(argv[++i]));
    } else if (a == "--key-boxes" && i + 1 < argc) {
      Lineth_SetKeyBoxes(atoi(argv[++i]));
    } else if (a == "--box-in-sheet") {
      gBoxInSheet = true;
    } else if (a == "--chain-part" && i + 1 < argc) {
      const std::string v = argv[++i];
      gChainPart = v == "keys" ? -1 : std::clamp(atoi(v.c_str()), 0, 5);
    } else if (a == "--sheet-dump" && i + 1 < argc) {
      gDump.dir = argv[++i];
      std::filesystem::create_directories(gDump.dir);
      gDump.index = fopen((gDump.dir + "/index.tsv").c_str(), "w");
      if (!gDump.index) return toolcli::UsageError(kTool, "cannot write " + gDump.dir + "/index.tsv");
    } else if (a == "--tree-cascade" && i + 1 < argc) {
      std::ifstream in(argv[++i], std::ios::binary);
      gTreeCascade.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (!Lineth_SetTreeCascadeOverride(gTreeCascade.data(), gTreeCascade.size()))
        return toolcli::UsageError(kTool, std::string(argv[i]) + " is not a tree cascade");
    } else if (a == "--tree-placing" && i + 1 < argc) {
      int exact = 0, passes = 1;
      if (sscanf(argv[++i], "%d,%d", &exact, &passes) != 2 || exact < 0 || exact > 1 || passes < 1 ||
          passes > 4)
        return toolcli::UsageError(kTool, "--tree-placing takes EXACT (0 or 1),PASSES (1 to 4)");
      Lineth_SetTreeCascadePlacing(exact == 1, passes);
    } else if (a == "--no-trees") {
      Lineth_SetTreeCascadeOn(false);
    } else if (a == "--refine-rounded") {
      Lineth_SetRefineExact(false);
    } else if (a == "--no-refine") {
      Lineth_SetRefinement(false);
    } else if (a == "--lids") {
      Lineth_SetLidRefinement(true);
    } else if (a == "--box-snap" && i + 1 < argc) {
      float ratio = 0, share = 0;
      char what[16] = "";
      const int n = sscanf(argv[++i], "%f,%f,%15s", &ratio, &share, what);
      if (n < 2 || (n == 3 && strcmp(what, "centre") != 0))
        return toolcli::UsageError(kTool, "--box-snap RATIO,SHARE[,centre]");
      gGuard.ratio = ratio, gGuard.share = share, gGuard.sides = n < 3;
      Lineth_SetBoxSnap(gGuard.ratio, gGuard.share, gGuard.sides, gGuard.minSide);
    } else if (a == "--mouth-guard" && i + 1 < argc) {
      float below = 0, aside = 0;
      if (sscanf(argv[++i], "%f,%f", &below, &aside) != 2 || below < 0 || aside < 0)
        return toolcli::UsageError(kTool, "--mouth-guard BELOW,ASIDE");
      Lineth_SetMouthGuard(below, aside);
    } else if (a == "--snap-min-side" && i + 1 < argc) {
      gGuard.minSide = atoi(argv[++i]);
      if (gGuard.minSide < 0) return toolcli::UsageError(kTool, "--snap-min-side takes a side in pixels");
      Lineth_SetBoxSnap(gGuard.ratio, gGuard.share, gGuard.sides, gGuard.minSide);
    } else if (a == "--snap-guard" && i + 1 < argc) {
      if (!LoadGuard(argv[++i]))
        return toolcli::UsageError(kTool, "--snap-guard FILE (guardref.py's output)");
    } else if (!a.empty() && a[0] == '-') {
      return toolcli::UsageError(kTool, a + " needs a value");
    } else {
      args.push_back(a);
    }
  }
  if (args.size() != 2 || limit <= 0 || jitter < 0)
    return toolcli::UsageError(kTool, "expected the point set and the cache, and a positive --limit");

  std::ifstream in(args[0]);
  if (!in) {
    fprintf(stderr, "cannot read %s\n", args[0].c_str());
    return 1;
  }
  std::vector<TeacherFace> all;
  std::string line;
  int32_t lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    TeacherFace f;
    if (!ParseLine(line, &f)) {
      fprintf(stderr, "%s:%d: malformed line\n", args[0].c_str(), lineNo);
      return 1;
    }
    all.push_back(f);
  }
  std::vector<uint8_t> model;
  if (!LoadModel(modelPath, &model)) return 1;
  if (!handPath.empty()) return RunHand(handPath, all, args[1], model, perFace);

  std::map<std::string, std::vector<TeacherFace>> photos;  // in path order
  for (const TeacherFace& f : all)
    if (f.split == split) photos[f.path].push_back(f);

  FILE* fitted = nullptr;
  if (!fittedPath.empty() && !(fitted = fopen(fittedPath.c_str(), "w"))) {
    fprintf(stderr, "cannot write %s\n", fittedPath.c_str());
    return 1;
  }
  FILE* runs = nullptr;
  if (!runsPath.empty() && !(runs = fopen(runsPath.c_str(), "w"))) {
    fprintf(stderr, "cannot write %s\n", runsPath.c_str());
    if (fitted) fclose(fitted);
    return 1;
  }
  if (runs) {
    fprintf(
        runs,
        "# path\tsplit\tvariant\tiod\tbox\troll\tteacher 95 points\tchain 95 points%s (outlineeval --runs)\n",
        withInputs ? "\timage inputs" : "");
    if (withInputs) {
      // The frame's reference shape the inputs were measured in.
      float reference[190];
      Lineth_RefineReference(reference);
      fprintf(runs, "# reference");
      for (float v : reference) fprintf(runs, " %.9g", v);
      fprintf(runs, "\n");
    }
  }
  std::mt19937 rng(seed);
  if (fitted)
    fprintf(fitted, "# outline fitted by the engine on the teacher's %s faces (outlineeval)\n",
            split.c_str());

  KVX_ModelData data{model.data(), static_cast<int32_t>(model.size()), nullptr, 0, nullptr};
  KVX_Handle* h = nullptr;
  if (KVX_Create(nullptr, &data, &h) != KVX_OK) return 1;

  Tally meanShape{"mean shape in the face box"}, locator{"key points of the locator", true},
      start{"start shape from the locator"}, chain{"locator + five stages"},
      teacherStart{"start shape from the teacher's keys"}, given{"five stages from the teacher's keys"};
  Tally chainRollRight{"  of them: reported roll right"}, chainRollWrong{"  of them: reported roll off"};
  int32_t seen = 0, found = 0, photosRead = 0, rollsRight = 0, rollsWrong = 0;
  std::map<int32_t, int32_t> rolls;
  for (auto& [path, teacherFaces] : photos) {
    if (photosRead >= limit) break;
    ++photosRead;
    RgbPhoto photo;
    std::string error;
    if (!LoadPhoto(args[1] + "/" + path, &photo, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      KVX_Release(h);
      return 1;
    }
    std::vector<TeacherFace>& teacher = teacherFaces;
    if (roll != 0) {
      const Turn turn(photo.width, photo.height, roll);
      photo = TurnRgb(photo, turn);
      for (TeacherFace& f : teacher) {
        for (auto& p : f.points) TurnPoint(turn, p[0], p[1], &p[0], &p[1]);
        for (auto& p : f.keys) TurnPoint(turn, p[0], p[1], &p[0], &p[1]);
        const Box b = turn.MapBox(
            Box{static_cast<int32_t>(std::lround(f.box[0])), static_cast<int32_t>(std::lround(f.box[1])),
                static_cast<int32_t>(std::lround(f.box[2])), static_cast<int32_t>(std::lround(f.box[3]))});
        f.box[0] = b.left, f.box[1] = b.top, f.box[2] = b.right, f.box[3] = b.bottom;
      }
    }
    std::vector<uint8_t> yuyv;
    const KVX_Image image = EngineImage(photo, &yuyv);
    KVX_FaceRects rects{};
    if (KVX_FaceDetect(h, &image, kFaceScale, &rects) != KVX_OK) {
      fprintf(stderr, "%s: detection failed\n", path.c_str());
      KVX_Release(h);
      return 1;
    }
    if (perFace) {
      printf("%s: %d detected", path.c_str(), rects.count);
      for (int32_t j = 0; j < rects.count; ++j)
        printf(" [%d %d %d %d roll %d]", rects.rect[j].left, rects.rect[j].top, rects.rect[j].right,
               rects.rect[j].bottom, rects.roll[j]);
      printf("; teacher");
      for (const TeacherFace& f : teacher)
        printf(" [%.0f %.0f %.0f %.0f]", f.box[0], f.box[1], f.box[2], f.box[3]);
      printf("\n");
    }
    // One to one, best overlap first.
    std::vector<std::tuple<double, size_t, int32_t>> cand;
    for (size_t i = 0; i < teacher.size(); ++i)
      for (int32_t j = 0; j < rects.count; ++j) {
        const double v = IoU(teacher[i].box, rects.rect[j]);
        if (v >= kMatchIoU) cand.emplace_back(-v, i, j);
      }
    std::sort(cand.begin(), cand.end());
    std::vector<int32_t> match(teacher.size(), -1);
    std::vector<bool> used(rects.count, false);
    for (const auto& [v, i, j] : cand)
      if (match[i] < 0 && !used[j]) match[i] = j, used[j] = true;

    for (size_t i = 0; i < teacher.size(); ++i) {
      ++seen;
      const TeacherFace& t = teacher[i];
      const double iod =
          std::hypot((t.points[51][0] + t.points[57][0] - t.points[39][0] - t.points[45][0]) / 2,
                     (t.points[51][1] + t.points[57][1] - t.points[39][1] - t.points[45][1]) / 2);
      if (match[i] < 0 && runs && teacherBoxes && iod > 1 && h->faceCount < KVX_MAX_FACES) {
        // A face the detector missed, fitted in the teacher's box as an upright face (reported roll
        // -1 in the runs file).
        const int32_t slot = h->faceCount++;
        h->faceRect[slot] = {
            static_cast<int32_t>(std::lround(t.box[0])), static_cast<int32_t>(std::lround(t.box[1])),
            static_cast<int32_t>(std::lround(t.box[2])), static_cast<int32_t>(std::lround(t.box[3]))};
        h->faceRoll[slot] = 0;
        WriteRuns(runs, h, slot, model, t, iod, jitter, &rng, withInputs, true);
        --h->faceCount;
        continue;
      }
      if (match[i] < 0) continue;
      ++found;
      if (!(iod > 1)) continue;
      ++rolls[rects.roll[match[i]]];
      if (runs) {
        // Only the runs: the box variants of the whole chain.
        WriteRuns(runs, h, match[i], model, t, iod, jitter, &rng, withInputs, false);
        continue;
      }
      const FaceRun r = RunFace(h, match[i], model, t.points);
      if (!r.sheet) {
        ++chain.errors;
        continue;
      }
      meanShape.Add(r.meanShape, t.points, iod);
      std::vector<double> keysErr, chainErr, startErr, givenErr;
      if (r.located) {
        keysErr = locator.Add(r.locatorKeys, t.keys, iod);
        start.Add(r.locatorStart, t.points, iod);
      } else {
        ++locator.errors, ++start.errors;
      }
      // The face's own roll (counter-clockwise on screen, as the detector reports it) from the
      // teacher's eye line, and what the reported roll leaves of it.
      const double faceRoll =
          std::atan2(-(t.points[51][1] + t.points[57][1] - t.points[39][1] - t.points[45][1]),
                     t.points[51][0] + t.points[57][0] - t.points[39][0] - t.points[45][0]) *
          180 / 3.14159265358979323846;
      const double left = std::remainder(faceRoll - rects.roll[match[i]], 360.0);
      const bool rollRight = std::fabs(left) <= kRollSlack;
      ++(rollRight ? rollsRight : rollsWrong);
      if (r.fitted) {
        (rollRight ? chainRollRight : chainRollWrong).Add(r.chain, t.points, iod);
        chainErr = chain.Add(r.chain, t.points, iod);
        if (fitted) {
          fprintf(fitted, "%s", t.head.c_str());
          for (int32_t k = 0; k < 95; ++k)
            fprintf(fitted, "%s%.0f %.0f", k ? " " : "", r.chain[k][0], r.chain[k][1]);
          fprintf(fitted, "\t");
          for (int32_t k = 0; k < 16; ++k) fprintf(fitted, "%s0 0", k ? " " : "");
          fprintf(fitted, "\n");
        }
      } else {
        ++chain.errors;
      }
      startErr = teacherStart.Add(r.givenStart, t.points, iod);
      if (r.given)
        givenErr = given.Add(r.givenFit, t.points, iod);
      else
        ++given.errors;
      if (perFace) {
        auto all = [](const std::vector<double>& v) { return v.empty() ? -1.0 : 100 * v.back(); };
        printf(
            "  face [%.0f %.0f %.0f %.0f] roll %d (the face's %.0f): all %% locator keys %.1f, chain %.1f, "
            "start from the teacher's keys %.1f, stages from them %.1f\n",
            t.box[0], t.box[1], t.box[2], t.box[3], rects.roll[match[i]], faceRoll, all(keysErr),
            all(chainErr), all(startErr), all(givenErr));
      }
    }
  }
  KVX_Release(h);
  if (fitted) fclose(fitted);
  if (runs) {
    fclose(runs);
    printf("split %s: %d teacher faces in %d photos, %d found by the detector; runs in %s\n", split.c_str(),
           seen, photosRead, found, runsPath.c_str());
    if (gGuard.on) printf("snap guard: %d of %d upright fits refitted\n", gGuard.fired, gGuard.checked);
    return 0;
  }

  printf("split %s%s: %d teacher faces in %d photos, %d found by the detector (%.1f%%)\n", split.c_str(),
         roll != 0 ? (", turned clockwise by " + std::to_string(roll) + " degrees").c_str() : "", seen,
         photosRead, found, seen ? 100.0 * found / seen : 0.0);
  printf("rolls the detector reported for them (degrees: faces): %s\n", RollCounts(rolls).c_str());
  printf(
      "reported roll within %.0f degrees of the face's own (teacher's eye line): %d faces, off by more: %d\n",
      kRollSlack, rollsRight, rollsWrong);
  PrintHeader();
  for (const Tally* t :
       {&meanShape, &locator, &start, &chain, &chainRollRight, &chainRollWrong, &teacherStart, &given})
    t->Print();
  return 0;
}
