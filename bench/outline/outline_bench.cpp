// Times the outline of one face as the engine frame makes it (KVX_KeySheetToServer, then
// KVX_OutlineByKeySheet: the key sheet, the key-point locator and the five stages) against dlib's
// shape predictor in the same face boxes of the same photos, both on this one thread, interleaved
// face by face and run by run. The predictor is the one tools/dlibshape trains on the outline
// teacher's training points (dlib's own models are not used).
//
// Usage: outline_bench [--runs N] [--cache DIR] [--model FILE.dat ...] [photo ...]
//   photo ...   JPEG or PNG files: every face the detector finds in them. Default: the faces of the
//               training cache's test split (outline-points.tsv) that the detector finds, matched to
//               the teacher's boxes as tools/outlineeval matches them; without the cache, every face
//               the detector finds in the repository's sample photos.
//   --runs N    timed runs per face and method (default 15); each face's median is printed
//   --cache DIR the training cache (default $LUMETRIX_TRAIN_CACHE, else ~/.cache/lumetrix-train)
//   --key-cuts N the cuts of the key-cut row (2 to 13, default 5)
//   --box-fits N the cuts of the combined-cuts row (2 to 13, default 13)
//   --box-median that row combines the fits by each coordinate's median (Lineth_SetBoxFitMedian)
//   --key-boxes N the boxes of the key-boxes row (2 to 13, default 5; Lineth_SetKeyBoxes)
//   --model F   a predictor of tools/dlibshape (repeatable). Default: <cache>/dlibshape-dlibshape.dat
//               and <cache>/dlibshape-dlibshape-68.dat, those that exist; none: our rows only.
//
// Both start from the photo already in their input form (ours the engine's packed 4:2:2 image, the
// predictor a grey image), made once per photo and not timed. Faces come from the engine's own
// detection (KVX_FaceDetect, not timed); the predictor gets the same box. Ours is also timed with
// its trained refinement switched off (Lineth_SetRefinement), run by run beside the others, which
// gives the refinement's own share, and with the fits on 13 cuts of the sheet averaged
// (Lineth_SetBoxFits(13); --box-fits N, --box-median), which gives their cost, and with the locator's keys averaged over N cuts
// before the one fit (Lineth_SetKeyCuts; --key-cuts N, default 5), which gives theirs, and with its
// lid round switched on (Lineth_SetLidRefinement; off by default), which gives the lid round's cost,
// and with the keys taken from N boxes inside the one sheet (Lineth_SetKeyBoxes; --key-boxes N).
// Then the chain part by part on the face's key sheet: the cut of the sheet, the locator alone (the
// key point search and the contour pass), stage 1 from those keys, stages 1 to 5, and the whole fit
// (stages and refinement) from the sheet; the differences give each part's share.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/KarvexFace.h"
#include "engine/frame/Handle.h"
#include "engine/outline/OutlineFit.h"
#include "engine/outline/Refine.h"
#include "engine/outline/SheetKeys.h"
#include "engine/outline/TreeCascade.h"
#include "tools/detect/Photo.h"
#include "tools/dlibshape/ShapeSet.h"
#include "tools/outline/SheetTools.h"

#if LUMETRIX_WITH_DLIB
#include <dlib/image_processing/shape_predictor.h>
#endif

namespace {

constexpr int32_t kFaceScale = 36;  // the detector's smallest face, as the application asks

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::string CacheFolder() {
  if (const char* c = getenv("LUMETRIX_TRAIN_CACHE")) return c;
  if (const char* x = getenv("XDG_CACHE_HOME")) return std::string(x) + "/lumetrix-train";
  if (const char* h = getenv("HOME")) return std::string(h) + "/.cache/lumetrix-train";
  return "";
}

// The photos to time and, per photo, the teacher's boxes its faces must match (none: every face).
struct PhotoJob {
  std::string path, name;
  std::vector<std::array<double, 4>> teacher;
  bool matchTeacher = false;
};

// The test split's photos and faces of the point set; false when there is no point set.
bool TestSplit(const std::string& cache, std::vector<PhotoJob>* jobs) {
  std::ifstream in(cache + "/outline-points.tsv");
  if (!in) return false;
  std::map<std::string, PhotoJob> byPath;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> c;
    std::stringstream s(line);
    std::string part;
    while (std::getline(s, part, '\t')) c.push_back(part);
    if (c.size() < 5 || c[1] != "test") continue;
    std::array<double, 4> box{};
    std::istringstream b(c[4]);
    if (!(b >> box[0] >> box[1] >> box[2] >> box[3])) continue;
    PhotoJob& job = byPath[c[0]];
    job.path = cache + "/" + c[0];
    job.name = c[0];
    job.matchTeacher = true;
    job.teacher.push_back(box);
  }
  for (auto& [path, job] : byPath) jobs->push_back(job);
  return !jobs->empty();
}

#if LUMETRIX_WITH_DLIB
struct Peer {
  std::string path;
  dlib::shape_predictor predictor;
};
#else
struct Peer {
  std::string path;
};
#endif

// One face's outline through the frame calls; true when all 95 points were fitted. The two methods
// are functions of their own so that an instruction counter can be limited to each
// (valgrind --tool=callgrind --toggle-collect=OurOutline*).
__attribute__((noinline)) bool OurOutline(KVX_Handle* handle, int32_t face) {
  KVX_OutlineRef out{};
  if (KVX_KeySheetToServer(handle, face) == nullptr) return false;
  return KVX_OutlineByKeySheet(handle, &out) == KVX_OK && out.count == KVX_OUTLINE_POINTS;
}

// The chain part by part on one face's key sheet, ms: the cut, the locator, stage 1 from its keys,
// stages 1 to 5 from its keys, the whole fit from the sheet.
bool PartTimes(KVX_Handle* h, int32_t face, double ms[5]) {
  const auto t0 = std::chrono::steady_clock::now();
  if (KVX_KeySheetToServer(h, face) == nullptr || !h->keySheet.image.pixels || !h->model.outlineModel) {
    KVX_FreeKeySheet(h);
    return false;
  }
  const auto t1 = std::chrono::steady_clock::now();
  const KVX_KeySheet& s = h->keySheet;
  const size_t size = static_cast<size_t>(std::max(0, h->model.outlineModelSize));
  Lineth_SheetKeys keys;
  keys.result = Lineth_LocateSheetKeys(h->mgr, &s.image, &s.faceBox, keys.point);
  const auto t2 = std::chrono::steady_clock::now();
  int32_t pts[95][2];
  Lineth_FitStagesTo(h->mgr, h->model.outlineModel, size, &s.image, &s.faceBox, &s.rotation, &s.crop, &keys,
                     1, pts);
  const auto t3 = std::chrono::steady_clock::now();
  Lineth_FitStagesTo(h->mgr, h->model.outlineModel, size, &s.image, &s.faceBox, &s.rotation, &s.crop, &keys,
                     5, pts);
  const auto t4 = std::chrono::steady_clock::now();
  const bool ok = Lineth_FitOutline(h->mgr, h->model.outlineModel, size, &s.image, &s.faceBox, &s.rotation,
                                    &s.crop, nullptr, pts) == 0;
  const auto t5 = std::chrono::steady_clock::now();
  KVX_FreeKeySheet(h);
  ms[0] = Ms(t1 - t0), ms[1] = Ms(t2 - t1), ms[2] = Ms(t3 - t2), ms[3] = Ms(t4 - t3), ms[4] = Ms(t5 - t4);
  return ok;
}

#if LUMETRIX_WITH_DLIB
// The predictor in the engine's face box (right and bottom exclusive; dlib's are inclusive).
__attribute__((noinline)) dlib::full_object_detection PeerShape(const dlib::shape_predictor& predictor,
                                                                const dlib::array2d<unsigned char>& grey,
                                                                const KVX_Rect& r) {
  return predictor(grey, dlib::rectangle(r.left, r.top, r.right - 1, r.bottom - 1));
}
#endif

// One face's timed runs.
struct FaceRow {
  std::string photo;
  int32_t width = 0;  // face box width, pixels
  bool fitted = false;
  std::vector<double> ours, plain;  // plain: without the refinement
  std::vector<double> cuts;         // the fits on N cuts of the sheet combined (Lineth_SetBoxFits(N))
  std::vector<double> keyed;        // one fit from the keys averaged over cuts (Lineth_SetKeyCuts)
  std::vector<double> lids;         // the lid round on (Lineth_SetLidRefinement(true))
  std::vector<double> boxed;        // one fit from the keys of N boxes in the sheet (Lineth_SetKeyBoxes)
  std::vector<double> untreed;      // without the tree cascade (Lineth_SetTreeCascadeOn(false))
  std::vector<double> part[5];      // cut, locator, stage 1, stages 1-5, whole fit (PartTimes)
  std::vector<std::vector<double>> peers;
};

}  // namespace

int main(int argc, char** argv) {
  int32_t runs = 15;
  int32_t keyCuts = 5;
  int32_t boxFits = 13;
  int32_t keyBoxes = 5;
  bool boxMedian = false;
  std::string cache = CacheFolder();
  std::vector<std::string> modelPaths, photos;
  for (int32_t i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, atoi(argv[++i]));
    } else if (a == "--key-cuts" && i + 1 < argc) {
      keyCuts = std::clamp(atoi(argv[++i]), 2, 13);
    } else if (a == "--box-fits" && i + 1 < argc) {
      boxFits = std::clamp(atoi(argv[++i]), 2, 13);
    } else if (a == "--key-boxes" && i + 1 < argc) {
      keyBoxes = std::clamp(atoi(argv[++i]), 2, 13);
    } else if (a == "--box-median") {
      boxMedian = true;
    } else if (a == "--cache" && i + 1 < argc) {
      cache = argv[++i];
    } else if (a == "--model" && i + 1 < argc) {
      modelPaths.push_back(argv[++i]);
    } else if (a.rfind("--", 0) == 0) {
      fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    } else {
      photos.push_back(a);
    }
  }

  std::vector<PhotoJob> jobs;
  const char* faceSet = "the faces the detector finds in the photos given";
  if (!photos.empty()) {
    for (const std::string& p : photos) jobs.push_back({p, p.substr(p.find_last_of('/') + 1), {}, false});
  } else if (TestSplit(cache, &jobs)) {
    faceSet = "the test split's teacher faces the detector finds";
  } else {
    faceSet = "the faces the detector finds in the repository's sample photos (no training cache)";
    for (const char* p : {"/data/samples/grace_hopper.jpg", "/testdata/engine/detect/astronaut.jpg"})
      jobs.push_back(
          {std::string(OUTLINE_BENCH_SOURCE) + p, p + std::string(p).find_last_of('/') + 1, {}, false});
  }
  if (modelPaths.empty())
    for (const char* m : {"/dlibshape-dlibshape.dat", "/dlibshape-dlibshape-68.dat"})
      if (std::filesystem::is_regular_file(cache + m)) modelPaths.push_back(cache + m);

  std::vector<std::unique_ptr<Peer>> peers;
  for (const std::string& m : modelPaths) {
#if LUMETRIX_WITH_DLIB
    auto peer = std::make_unique<Peer>();
    peer->path = m;
    try {
      dlib::deserialize(m) >> peer->predictor;
    } catch (const std::exception& e) {
      fprintf(stderr, "%s: %s\n", m.c_str(), e.what());
      return 1;
    }
    peers.push_back(std::move(peer));
#else
    fprintf(stderr, "built without dlib: %s is left out\n", m.c_str());
#endif
  }

  std::ifstream modelFile(OUTLINE_BENCH_MODEL, std::ios::binary);
  const std::vector<uint8_t> outlineModel{std::istreambuf_iterator<char>(modelFile), {}};
  if (outlineModel.empty()) {
    fprintf(stderr, "cannot read %s\n", OUTLINE_BENCH_MODEL);
    return 1;
  }
  KVX_ModelData data{};
  data.outlineModel = outlineModel.data();
  data.outlineModelSize = static_cast<int32_t>(outlineModel.size());
  KVX_Handle* handle = nullptr;
  if (KVX_Create(nullptr, &data, &handle) != KVX_OK) {
    fprintf(stderr, "the engine cannot start\n");
    return 1;
  }

  std::vector<FaceRow> rows;
  int32_t teacherFaces = 0;
  for (const PhotoJob& job : jobs) {
    RgbPhoto photo;
    std::string error;
    if (!LoadPhoto(job.path, &photo, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      KVX_Release(handle);
      return 1;
    }
    std::vector<uint8_t> yuyv = PhotoToYuyv(photo);
    KVX_Image image = YuyvImageOf(photo, yuyv);
    KVX_FaceRects faces{};
    if (KVX_FaceDetect(handle, &image, kFaceScale, &faces) != KVX_OK) {
      fprintf(stderr, "%s: detection failed\n", job.name.c_str());
      continue;
    }
    std::vector<int32_t> timed;  // face slots
    if (job.matchTeacher) {
      std::vector<FoundFace> found;
      for (int32_t f = 0; f < faces.count; ++f)
        found.push_back({faces.rect[f].left, faces.rect[f].top, faces.rect[f].right - 1,
                         faces.rect[f].bottom - 1, 0, faces.roll[f]});
      teacherFaces += static_cast<int32_t>(job.teacher.size());
      for (int32_t m : MatchFaces(job.teacher, found))
        if (m >= 0) timed.push_back(m);
    } else {
      for (int32_t f = 0; f < faces.count; ++f) timed.push_back(f);
    }
    if (timed.empty()) continue;
#if LUMETRIX_WITH_DLIB
    dlib::array2d<unsigned char> grey;
    if (!peers.empty()) {
      const std::vector<uint8_t> g = GreyOf(photo);
      grey.set_size(photo.height, photo.width);
      for (int32_t y = 0; y < photo.height; ++y)
        for (int32_t x = 0; x < photo.width; ++x) grey[y][x] = g[static_cast<size_t>(y) * photo.width + x];
    }
#endif
    for (int32_t f : timed) {
      FaceRow row;
      row.photo = job.name;
      row.width = faces.rect[f].right - faces.rect[f].left;
      row.peers.resize(peers.size());
      const KVX_Rect& r = faces.rect[f];
      // The first round warms the caches and is not counted.
      for (int32_t run = 0; run <= runs; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool fitted = OurOutline(handle, f);
        const auto t1 = std::chrono::steady_clock::now();
        Lineth_SetRefinement(false);
        const auto t4 = std::chrono::steady_clock::now();
        OurOutline(handle, f);
        const auto t5 = std::chrono::steady_clock::now();
        Lineth_SetRefinement(true);
        Lineth_SetTreeCascadeOn(false);
        const auto t14 = std::chrono::steady_clock::now();
        OurOutline(handle, f);
        const auto t15 = std::chrono::steady_clock::now();
        Lineth_SetTreeCascadeOn(true);
        const int32_t keep = Lineth_BoxFits();
        Lineth_SetBoxFits(boxFits);
        Lineth_SetBoxFitMedian(boxMedian);
        const auto t6 = std::chrono::steady_clock::now();
        OurOutline(handle, f);
        const auto t7 = std::chrono::steady_clock::now();
        Lineth_SetBoxFits(keep);
        Lineth_SetBoxFitMedian(false);
        Lineth_SetKeyCuts(keyCuts);
        const auto t8 = std::chrono::steady_clock::now();
        OurOutline(handle, f);
        const auto t9 = std::chrono::steady_clock::now();
        Lineth_SetKeyCuts(1);
        Lineth_SetLidRefinement(true);
        const auto t10 = std::chrono::steady_clock::now();
        OurOutline(handle, f);
        const auto t11 = std::chrono::steady_clock::now();
        Lineth_SetLidRefinement(false);
        Lineth_SetKeyBoxes(keyBoxes);
        const auto t12 = std::chrono::steady_clock::now();
        OurOutline(handle, f);
        const auto t13 = std::chrono::steady_clock::now();
        Lineth_SetKeyBoxes(1);
        double parts[5] = {};
        PartTimes(handle, f, parts);
        if (run == 0) {
          row.fitted = fitted;
        } else {
          row.ours.push_back(Ms(t1 - t0));
          row.plain.push_back(Ms(t5 - t4));
          row.cuts.push_back(Ms(t7 - t6));
          row.keyed.push_back(Ms(t9 - t8));
          row.lids.push_back(Ms(t11 - t10));
          row.boxed.push_back(Ms(t13 - t12));
          row.untreed.push_back(Ms(t15 - t14));
          for (int32_t k = 0; k < 5; ++k) row.part[k].push_back(parts[k]);
        }
        for (size_t p = 0; p < peers.size(); ++p) {
#if LUMETRIX_WITH_DLIB
          const auto t2 = std::chrono::steady_clock::now();
          const dlib::full_object_detection shape = PeerShape(peers[p]->predictor, grey, r);
          const auto t3 = std::chrono::steady_clock::now();
          if (shape.num_parts() == 0) fprintf(stderr, "no shape\n");
          if (run > 0) row.peers[p].push_back(Ms(t3 - t2));
#else
          (void)r;
#endif
        }
      }
      rows.push_back(std::move(row));
    }
  }
  KVX_Release(handle);
  if (rows.empty()) {
    fprintf(stderr, "no faces\n");
    return 1;
  }

  printf("faces: %s: %zu", faceSet, rows.size());
  if (teacherFaces) printf(" of %d", teacherFaces);
  printf("\none thread, %d timed runs per face and method (median), ms per face\n", runs);
  for (size_t p = 0; p < peers.size(); ++p) {
#if LUMETRIX_WITH_DLIB
    printf("peer %zu: dlib shape predictor, %lu points (%s)\n", p + 1, peers[p]->predictor.num_parts(),
           peers[p]->path.c_str());
#endif
  }
  if (peers.empty()) printf("no dlib predictor model: our rows only\n");
  const std::string keyedName = std::to_string(keyCuts) + " keycuts";
  const std::string cutsName = std::to_string(boxFits) + (boxMedian ? " median" : " cuts");
  const std::string boxedName = std::to_string(keyBoxes) + " keyboxes";
  printf("%-44s %6s %8s %8s %8s %9s %8s %10s", "photo", "box", "ours", "unrefined", cutsName.c_str(),
         keyedName.c_str(), "lids on", boxedName.c_str());
  for (size_t p = 0; p < peers.size(); ++p) printf("  peer%zu ms  ratio", p + 1);
  printf("\n");
  std::vector<double> ours, plain, refinement, single, cutsExtra, keyed, keyedExtra, lidExtra, boxedExtra,
      treeShare;
  std::vector<double> partMedian[5];
  std::vector<std::vector<double>> peer(peers.size()), ratio(peers.size());
  int32_t notFitted = 0;
  for (const FaceRow& row : rows) {
    const double o = Median(row.ours), u = Median(row.plain), c = Median(row.cuts), k = Median(row.keyed),
                 l = Median(row.lids), b = Median(row.boxed);
    lidExtra.push_back(l - o);
    boxedExtra.push_back(b - o);
    treeShare.push_back(o - Median(row.untreed));
    for (int32_t k = 0; k < 5; ++k) partMedian[k].push_back(Median(row.part[k]));
    ours.push_back(o);
    keyed.push_back(k);
    keyedExtra.push_back(k - o);
    single.push_back(c);
    cutsExtra.push_back(c - o);
    plain.push_back(u);
    refinement.push_back(o - u);
    notFitted += !row.fitted;
    std::string name = row.photo.size() > 44 ? "..." + row.photo.substr(row.photo.size() - 41) : row.photo;
    printf("%-44s %6d %8.3f %8.3f %8.3f %9.3f %8.3f %10.3f", name.c_str(), row.width, o, u, c, k, l, b);
    for (size_t p = 0; p < peers.size(); ++p) {
      const double d = Median(row.peers[p]);
      peer[p].push_back(d);
      ratio[p].push_back(o / d);
      printf("  %8.3f %6.2f", d, o / d);
    }
    printf("%s\n", row.fitted ? "" : "  (our fit failed)");
  }
  printf(
      "median over the faces: ours %.3f ms, unrefined %.3f ms (refinement per face, median %.3f ms), %d "
      "cuts %s %.3f ms (added per face, median %.3f ms)",
      Median(ours), Median(plain), Median(refinement), boxFits, boxMedian ? "median" : "averaged",
      Median(single), Median(cutsExtra));
  printf(", lid round added per face, median %.3f ms", Median(lidExtra));
  printf(", keys over %d cuts %.3f ms (added per face, median %.3f ms)", keyCuts, Median(keyed),
         Median(keyedExtra));
  for (size_t p = 0; p < peers.size(); ++p)
    printf(", peer%zu %.3f ms (ours / peer per face, median: %.2f)", p + 1, Median(peer[p]),
           Median(ratio[p]));
  printf("\n");
  printf("keys from %d boxes in the sheet added per face, median %.3f ms\n", keyBoxes, Median(boxedExtra));
  printf("tree cascade per face (ours less ours without it), median %.3f ms\n", Median(treeShare));
  const double cut = Median(partMedian[0]), locator = Median(partMedian[1]), first = Median(partMedian[2]),
               stages = Median(partMedian[3]), whole = Median(partMedian[4]);
  printf(
      "parts, median over the faces: key sheet cut %.3f ms, locator (key search and contour pass) %.3f ms, "
      "stage 1 %.3f ms, stages 2-5 %.3f ms, refinement %.3f ms (whole fit from the sheet %.3f ms)\n",
      cut, locator, first, stages - first, whole - locator - stages, whole);
  if (notFitted) printf("%d face(s) where our fit failed are timed as well\n", notFitted);
  return 0;
}
