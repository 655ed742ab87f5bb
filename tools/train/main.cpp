// traincascade: trains one view (point) or verification (rectangle) cascade and writes its block
// and, on request, the mirrored second block of its pair.
//
//   traincascade --kind point|rect --out block.bin [--mirror-out second.bin]
//                [--positives manifest]... [--crops dir]... [--negatives manifest|dir]...
//                [--stages N] [--rotate degrees] [--copies N] [--hit-rate R] [--false-alarm F]
//                [--max-features N] [--pool N] [--smooth N] [--negatives-per-stage N] [--seed N] [--verbose]
//                [--eval-heldout] [--turned-negatives] [--turned-scenes]
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "engine/detect/ModelArea.h"
#include "tools/common/ToolCli.h"
#include "tools/train/Train.h"

using namespace train;

namespace {

const toolcli::Tool kTool{
    "traincascade",
    "Usage: traincascade --kind point|rect --out FILE [--mirror-out FILE] [--positives MANIFEST]... [--crops "
    "DIR]...\n"
    "                    [--negatives MANIFEST|DIR]... [--stages N] [--rotate DEG] [--copies N] [--hit-rate "
    "R]\n"
    "                    [--false-alarm F] [--max-features N] [--pool N] [--smooth N] [--negatives-per-stage "
    "N] "
    "[--seed N] [--verbose]\n"
    "                    [--eval-heldout] [--slot view:K|verify:K] [--reject-all] [--turned-negatives] "
    "[--turned-scenes] [--threads N] [--window-scale S] [--blur P] [--jpeg P]\n"
    "                    [--rot-jitter DEG] [--scale-jitter F] [--shift-jitter F] [--gamma G] [--gradient P] "
    "[--noise P]\n"
    "                    [--low-res P] [--crop-copies N] [--folder-cap N] [--backgrounds MANIFEST]... "
    "[--background-overlap F]\n"
    "                    [--normalised MANIFEST] [--normalised-negatives-only]\n"
    "                    [--low-light P] [--flat P] [--roll-share P] [--roll-max DEG] [--small-faces N]\n"
    "                    [--mine-attempts N] [--keep-negatives] [--hard-negatives MANIFEST]... "
    "[--hard-weight K]\n"
    "                    [--mirror-samples 0|1|2] [--glasses P] [--colour-cast P] [--cast-strength S] "
    "[--paste-backgrounds P]\n"
    "                    [--unbounded-room] [--partial-out FILE] [--run-stages N]\n",
    "Trains one view (point) or verification (rectangle) cascade of the face detector and writes its\n"
    "block and, with --mirror-out, the mirrored second block of its pair.",
    {},
    true};

int Usage(const std::string& why) {
  return toolcli::UsageError(kTool, why);
}

// One spelling of a path, for matching the lists that name an image.
std::string SamePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

// A face box in an image brought down by `scale`.
FaceBox ScaledBox(const FaceBox& b, double scale) {
  FaceBox s = b;
  s.x = static_cast<int32_t>(lround(b.x * scale));
  s.y = static_cast<int32_t>(lround(b.y * scale));
  s.w = std::max(1, static_cast<int32_t>(lround(b.w * scale)));
  s.h = std::max(1, static_cast<int32_t>(lround(b.h * scale)));
  return s;
}

bool Number(const char* s, double lo, double hi, double* out) {
  char* end = nullptr;
  const double v = strtod(s, &end);
  if (!end || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  f.close();
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  TrainParams p;
  Augment aug;
  std::string kind, out, mirrorOut, slot, partialOut;
  bool evalHeldOut = false, rejectAll = false, turnedNegatives = false, normalisedNegativesOnly = false;
  bool turnedScenes = false, unboundedRoom = false;
  int32_t runStages = 0;
  int32_t folderCap = 0;
  double backgroundOverlap = 0.25;
  std::vector<std::string> posManifests, cropDirs, negSources, backgroundManifests, normalisedManifests;
  std::vector<std::string> hardLists;
  double hardWeight = 1;
  // Colour casts: a share of the face photos cut once more as seen under coloured light. Pasting:
  // a share of the positive windows copied once more with their background outside the face
  // replaced by a window of a negative image.
  double colourCast = 0, castStrength = 0.6, pasteBackgrounds = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Switches take no value.
    const std::pair<const char*, bool*> switches[] = {
        {"--verbose", &p.verbose},
        {"--eval-heldout", &evalHeldOut},
        {"--reject-all", &rejectAll},
        {"--turned-negatives", &turnedNegatives},
        {"--turned-scenes", &turnedScenes},
        {"--normalised-negatives-only", &normalisedNegativesOnly},
        {"--keep-negatives", &p.keepNegatives},
        {"--unbounded-room", &unboundedRoom},
    };
    bool isSwitch = false;
    for (const auto& [name, flag] : switches) {
      if (a == name) *flag = isSwitch = true;
    }
    if (isSwitch) continue;
    if (i + 1 >= argc) return Usage(a + " needs a value (or is not an option of this program)");
    const char* v = argv[++i];
    double n = 0;
    auto num = [&](double lo, double hi) {
      if (!Number(v, lo, hi, &n)) {
        exit(Usage(a + ": bad value " + v));
      }
      return n;
    };
    if (a == "--kind")
      kind = v;
    else if (a == "--out")
      out = v;
    else if (a == "--mirror-out")
      mirrorOut = v;
    else if (a == "--positives")
      posManifests.push_back(v);
    else if (a == "--crops")
      cropDirs.push_back(v);
    else if (a == "--negatives")
      negSources.push_back(v);
    else if (a == "--hard-negatives")
      hardLists.push_back(v);
    else if (a == "--hard-weight")
      hardWeight = num(1, 1000);
    else if (a == "--backgrounds")
      backgroundManifests.push_back(v);
    else if (a == "--normalised")
      normalisedManifests.push_back(v);
    else if (a == "--background-overlap")
      backgroundOverlap = num(0.05, 1);
    else if (a == "--stages")
      p.stages = static_cast<int32_t>(num(1, 64));
    else if (a == "--rotate")
      aug.rotation = num(-360, 360);
    else if (a == "--copies")
      aug.copies = static_cast<int32_t>(num(1, 100));
    else if (a == "--hit-rate")
      p.hitRate = num(0.5, 1);
    else if (a == "--false-alarm")
      p.falseAlarm = num(0.01, 1);
    else if (a == "--run-stages")
      runStages = static_cast<int32_t>(num(1, 64));
    else if (a == "--max-features")
      p.maxFeatures = static_cast<int32_t>(num(3, 2000));
    else if (a == "--pool")
      p.pool = static_cast<int32_t>(num(1, 1000000));
    else if (a == "--smooth")
      p.smooth = static_cast<int32_t>(num(0, 16));
    else if (a == "--negatives-per-stage")
      p.negatives = static_cast<int32_t>(num(10, 10000000));
    else if (a == "--seed")
      p.seed = static_cast<uint32_t>(num(0, 4294967295.0));
    else if (a == "--threads")
      p.threads = static_cast<int32_t>(num(1, 64));
    else if (a == "--window-scale")
      aug.windowScale = num(0.5, 2);
    else if (a == "--mirror-samples") {
      // 0: no mirrored copies; 1: mirrored windows; 2: windows of the mirrored face (same roll).
      const double m = num(0, 2);
      aug.mirror = m != 0;
      aug.mirrorFace = m == 2;
    } else if (a == "--blur")
      aug.blur = num(0, 1);
    else if (a == "--jpeg")
      aug.jpeg = num(0, 1);
    else if (a == "--rot-jitter")
      aug.rotJitter = num(0, 45);
    else if (a == "--scale-jitter")
      aug.scaleJitter = num(0, 0.5);
    else if (a == "--shift-jitter")
      aug.shiftJitter = num(0, 0.5);
    else if (a == "--gamma")
      aug.gamma = num(0, 3);
    else if (a == "--gradient")
      aug.gradient = num(0, 1);
    else if (a == "--noise")
      aug.noise = num(0, 1);
    else if (a == "--low-res")
      aug.lowRes = num(0, 1);
    else if (a == "--low-light")
      aug.lowLight = num(0, 1);
    else if (a == "--flat")
      aug.flat = num(0, 1);
    else if (a == "--glasses")
      aug.glasses = num(0, 1);
    else if (a == "--colour-cast")
      colourCast = num(0, 1);
    else if (a == "--cast-strength")
      castStrength = num(0, 2);
    else if (a == "--paste-backgrounds")
      pasteBackgrounds = num(0, 1);
    else if (a == "--roll-share")
      aug.rollShare = num(0, 1);
    else if (a == "--roll-max")
      aug.rollMax = num(0, 60);
    else if (a == "--small-faces")
      aug.smallFaces = static_cast<int32_t>(num(0, 20));
    else if (a == "--crop-copies")
      aug.cropCopies = static_cast<int32_t>(num(1, 100));
    else if (a == "--folder-cap")
      folderCap = static_cast<int32_t>(num(1, 1000000));
    else if (a == "--slot")
      slot = v;
    else if (a == "--partial-out")
      partialOut = v;
    else if (a == "--mine-attempts")
      p.mineAttempts = static_cast<int64_t>(num(1000, 1e12));
    else
      return Usage("unknown option " + a);
  }
  if (!slot.empty()) {
    // view:K or verify:K: the slot's stage count and the room of its blocks in the area.
    const size_t colon = slot.find(':');
    const std::string which = slot.substr(0, colon);
    const int k = colon == std::string::npos ? -1 : atoi(slot.c_str() + colon + 1);
    const bool rect = which == "verify";
    const int count = rect ? kVerifyModelCount : kViewModelCount;
    const ModelBlockInfo* slots = rect ? kVerifyModels : kViewModels;
    if ((!rect && which != "view") || k < 0 || k >= count || slots[k].pairFirst >= 0) {
      return Usage("--slot " + slot + ": not the first model of a slot");
    }
    kind = rect ? "rect" : "point";
    p.stages = slots[k].stages;
    p.fillStages = true;
    // The detector leaves the last stage of views 0 and 11 out (engine/detect/DetectSetup.cpp):
    // that stage only passes, and its features go to the stages that run.
    if (!rect && (k == 0 || k == 11)) p.runStages = p.stages - 1;
    const bool paired = k + 1 < count && slots[k + 1].pairFirst == k;
    p.firstBytes = (paired ? slots[k + 1].offset : slots[k].limit) - slots[k].offset;
    if (paired) {
      // The last block of the area has no successor: give it the room of a typical second.
      p.secondBytes = slots[k + 1].limit ? slots[k + 1].limit - slots[k + 1].offset : 6144;
    }
    // For measuring what a block would do with more room than its slot has: the stage count
    // stays, the byte budgets go. Such a block does not fit the area (buildarea refuses it).
    if (unboundedRoom) p.firstBytes = p.secondBytes = 0;
  }
  // Fewer stages trained than the block holds: the later ones pass every window, and their room
  // goes to the stages that are trained.
  if (runStages > 0) p.runStages = std::min(runStages, p.runStages > 0 ? p.runStages : p.stages);
  if ((kind != "point" && kind != "rect") || out.empty())
    return Usage("--kind point|rect and --out are needed");
  p.rect = kind == "rect";
  if (rejectAll) {
    // A silent slot: no data is read.
    const Cascade c = RejectAllCascade(p.rect, p.stages);
    const int32_t tag = static_cast<int32_t>(BlockSize(c, false));
    if (!WriteFile(out, WriteBlock(c, false, tag))) {
      fprintf(stderr, "cannot write the block\n");
      return 1;
    }
    printf("%s: %d stages that accept no window, %zu bytes\n", out.c_str(), p.stages, BlockSize(c, false));
    return 0;
  }

  // The detector scans each photo twice: as it is and lighting-normalised. With --normalised the
  // samples come from both, the normalised copies made with the table derived from MANIFEST's
  // face photos (buildarea --lighting MANIFEST).
  std::vector<uint8_t> lighting;
  if (!normalisedManifests.empty()) {
    std::string why;
    if (!LightingTableFromManifests(normalisedManifests, &lighting, nullptr, &why)) {
      fprintf(stderr, "--normalised: %s\n", why.c_str());
      return 1;
    }
  }
  // The detector's work image at its usual face scale (36: 720 pixels on the longer side).
  constexpr int32_t kWorkSide = 720;

  // Negative images of the hard lists are drawn hardWeight times as often, window for window.
  std::set<std::string> hard;
  std::string err;
  for (const std::string& m : hardLists) {
    std::vector<ManifestEntry> entries;
    if (!ReadManifest(m, &entries, &err)) {
      fprintf(stderr, "%s\n", err.c_str());
      return 1;
    }
    for (const ManifestEntry& e : entries)
      if (e.kind == PhotoKind::Negative) hard.insert(SamePath(e.path));
  }
  std::mt19937 rng(p.seed);
  std::vector<GrayImage> positives, negatives;
  std::vector<double> negWeight;  // of each negative image (its copies take its weight)
  auto sceneWeight = [&](const std::string& path) { return hard.count(SamePath(path)) ? hardWeight : 1.0; };
  std::set<std::string> negativePaths;  // each negative image once, whatever lists it
  std::vector<size_t> scenes;           // the negative images without faces (not turned face photos)
  for (const std::string& m : posManifests) {
    std::vector<ManifestEntry> entries;
    if (!ReadManifest(m, &entries, &err)) {
      fprintf(stderr, "%s\n", err.c_str());
      return 1;
    }
    if (const size_t dropped = CapFacePhotosPerFolder(&entries, folderCap))
      fprintf(stderr, "%s: %zu face photos left out (at most %d a folder)\n", m.c_str(), dropped, folderCap);
    size_t unlabelled = 0;
    for (const ManifestEntry& e : entries) {
      if (e.kind == PhotoKind::Unlabelled) {
        ++unlabelled;
        continue;
      }
      GrayImage g;
      if (!LoadGray(e.path, &g, &err)) {
        fprintf(stderr, "skipped: %s\n", err.c_str());
        continue;
      }
      if (e.kind == PhotoKind::Negative) {
        if (negativePaths.insert(e.path).second) {
          scenes.push_back(negatives.size());
          negatives.push_back(std::move(g));
          negWeight.push_back(sceneWeight(e.path));
        }
      } else if (e.kind == PhotoKind::Crop) {
        CutCrop(g, aug, rng, &positives);
      } else {
        for (const FaceBox& b : e.faces) CutPositives(g, b, aug, rng, &positives);
        for (const FaceBox& b : e.faces) CutSmallFaces(g, b, aug, rng, &positives);
      }
      // The photo once more under coloured light (blue stage light, orange lamps, green shade):
      // the detector sees luma, and a cast moves the skin's luma against its surroundings. No
      // draw from the generator without the option, so other recipes stay as they were.
      if (colourCast > 0 && e.kind != PhotoKind::Negative &&
          std::uniform_real_distribution<double>(0.0, 1.0)(rng) < colourCast) {
        double gains[3];
        RandomCast(castStrength, rng, gains);
        GrayImage c;
        if (LoadGrayCast(e.path, gains, &c, &err)) {
          if (e.kind == PhotoKind::Crop)
            CutCrop(c, aug, rng, &positives);
          else
            for (const FaceBox& b : e.faces) CutPositives(c, b, aug, rng, &positives);
        }
      }
      if (e.kind != PhotoKind::Negative && e.kind != PhotoKind::Crop) {
        GrayImage n;
        double scale = 1;
        if (!lighting.empty() && !normalisedNegativesOnly &&
            NormalisedCopy(g, lighting, kWorkSide, &n, &scale)) {
          for (const FaceBox& b : e.faces) CutPositives(n, ScaledBox(b, scale), aug, rng, &positives);
        }
        // The photo turned by a quarter either way: its faces on their side are what the
        // upright and slightly rolled views must reject (the turned families find them).
        if (turnedNegatives && std::abs(aug.rotation) < 45) {
          negatives.push_back(TurnQuarter(g, true));
          negatives.push_back(TurnQuarter(g, false));
          negWeight.insert(negWeight.end(), 2, 1.0);
        }
      }
    }
    if (unlabelled) fprintf(stderr, "%s: %zu unlabelled photos left out\n", m.c_str(), unlabelled);
  }
  for (const std::string& d : cropDirs) {
    for (const std::string& f : ListImages(d)) {
      GrayImage g;
      if (LoadGray(f, &g, &err))
        CutCrop(g, aug, rng, &positives);
      else
        fprintf(stderr, "skipped: %s\n", err.c_str());
    }
  }
  for (const std::string& s : negSources) {
    std::vector<std::string> files;
    if (std::filesystem::is_directory(s)) {
      files = ListImages(s);
    } else {
      std::vector<ManifestEntry> entries;
      if (!ReadManifest(s, &entries, &err)) {
        fprintf(stderr, "%s\n", err.c_str());
        return 1;
      }
      for (const ManifestEntry& e : entries)
        if (e.kind == PhotoKind::Negative) files.push_back(e.path);
    }
    for (const std::string& f : files) {
      if (!negativePaths.insert(f).second) continue;
      GrayImage g;
      if (!LoadGray(f, &g, &err)) {
        fprintf(stderr, "skipped: %s\n", err.c_str());
        continue;
      }
      scenes.push_back(negatives.size());
      negatives.push_back(std::move(g));
      negWeight.push_back(sceneWeight(f));
    }
  }
  // The negative images on their side as well: an upright view turned by the scan kernels meets
  // every scene turned, and one false face in a turned family steers the whole scan there. The
  // copies are brought down to the detector's work image, the largest it ever scans.
  if (turnedScenes) {
    for (const size_t i : scenes) {
      GrayImage smaller;
      const GrayImage& g = BringDown(negatives[i], kWorkSide, &smaller, nullptr) ? smaller : negatives[i];
      // Both turns before either is added: adding them grows the list that may hold g.
      GrayImage left = TurnQuarter(g, true), right = TurnQuarter(g, false);
      negatives.push_back(std::move(left));
      negatives.push_back(std::move(right));
      negWeight.insert(negWeight.end(), 2, negWeight[i]);
    }
  }
  // Face photos whose backgrounds serve as negatives: every window clear of their faces.
  std::vector<std::vector<FaceBox>> avoid;
  size_t backgrounds = 0;
  for (const std::string& m : backgroundManifests) {
    std::vector<ManifestEntry> entries;
    if (!ReadManifest(m, &entries, &err)) {
      fprintf(stderr, "%s\n", err.c_str());
      return 1;
    }
    for (const ManifestEntry& e : entries) {
      if (e.kind != PhotoKind::Faces || e.faces.empty() || !negativePaths.insert(e.path).second) continue;
      GrayImage g;
      if (!LoadGray(e.path, &g, &err)) {
        fprintf(stderr, "skipped: %s\n", err.c_str());
        continue;
      }
      avoid.resize(negatives.size());
      negatives.push_back(std::move(g));
      negWeight.push_back(1.0);
      avoid.push_back(e.faces);
      ++backgrounds;
    }
  }
  if (!lighting.empty()) {
    // Every negative image once more as the normalised pass sees it (a background keeps its
    // faces to keep clear of).
    const size_t plain = negatives.size();
    avoid.resize(plain);
    for (size_t i = 0; i < plain; ++i) {
      GrayImage n;
      double scale = 1;
      if (!NormalisedCopy(negatives[i], lighting, kWorkSide, &n, &scale)) continue;
      std::vector<FaceBox> faces;
      for (const FaceBox& b : avoid[i]) faces.push_back(ScaledBox(b, scale));
      negatives.push_back(std::move(n));
      negWeight.push_back(negWeight[i]);
      avoid.push_back(std::move(faces));
    }
  }
  // Faces laid onto other photos' backgrounds: the corners of a window around a face show hair,
  // walls and rooms the training photos share; a window of a scene without faces in their place
  // keeps a view from leaning on them.
  if (pasteBackgrounds > 0 && !scenes.empty()) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const size_t count = positives.size();
    for (size_t i = 0; i < count; ++i) {
      if (u(rng) >= pasteBackgrounds) continue;
      const GrayImage& scene =
          negatives[scenes[static_cast<size_t>(u(rng) * static_cast<double>(scenes.size())) % scenes.size()]];
      const double most = std::min(scene.width, scene.height);
      if (most < kWindow) continue;
      const double side = kWindow + (most - kWindow) * u(rng) * u(rng);
      const double cx = side / 2 + (scene.width - side) * u(rng),
                   cy = side / 2 + (scene.height - side) * u(rng);
      positives.push_back(PasteOnBackground(positives[i], CutWindow(scene, cx, cy, side, 0, false)));
    }
  }
  fprintf(stderr, "%zu positive windows, %zu negative images", positives.size(), negatives.size());
  if (backgrounds) fprintf(stderr, " (%zu of them face photos' backgrounds)", backgrounds);
  fprintf(stderr, "\n");
  if (positives.empty() || negatives.empty()) {
    fprintf(stderr, "need positives and negative images\n");
    return 1;
  }
  if (!hard.empty()) {
    const size_t n = static_cast<size_t>(
        std::count_if(negWeight.begin(), negWeight.end(), [](double w) { return w > 1; }));
    fprintf(stderr, "%zu negative images (copies included) drawn %.3g times as often\n", n, hardWeight);
  }
  NegativeSource source(std::move(negatives), p.seed + 1, avoid, backgroundOverlap, negWeight);
  TrainReport report;
  if (!partialOut.empty()) {
    p.afterStage = [&](const Cascade& part) {
      const int32_t partTag = static_cast<int32_t>(BlockSize(part, false));
      // Under another name first: a reader never sees half a block.
      std::error_code ec;
      if (!WriteFile(partialOut + ".tmp", WriteBlock(part, false, partTag)))
        fprintf(stderr, "cannot write %s.tmp\n", partialOut.c_str());
      else
        std::filesystem::rename(partialOut + ".tmp", partialOut, ec);
    };
  }
  const Cascade c = TrainCascade(positives, source, p, &report);
  if (c.stages.empty()) {
    fprintf(stderr, "no stage could be trained\n");
    return 1;
  }
  const int32_t tag = static_cast<int32_t>(BlockSize(c, false));
  if (!WriteFile(out, WriteBlock(c, false, tag)) ||
      (!mirrorOut.empty() && !WriteFile(mirrorOut, WriteBlock(c, true, tag)))) {
    fprintf(stderr, "cannot write the blocks\n");
    return 1;
  }
  for (size_t s = 0; s < report.stages.size(); ++s) {
    const auto& i = report.stages[s];
    printf("stage %2zu: %3d features  hit %.4f  false alarm %.4f  (%d negatives)\n", s, i.features, i.hitRate,
           i.falseAlarm, i.negatives);
  }
  if (evalHeldOut) {
    // The held-out rows with boxes of the positive manifests, scanned with this cascade alone.
    ScanResult total;
    for (const std::string& m : posManifests) {
      std::vector<ManifestEntry> entries;
      if (!ReadManifest(m, &entries, &err, true)) continue;
      for (const ManifestEntry& e : entries) {
        GrayImage g;
        if (e.kind != PhotoKind::Faces || !LoadGray(e.path, &g, &err)) continue;
        const ScanResult r = ScanPhoto(c, g, e.faces);
        printf("held out %s: %d of %d faces, %lld windows accepted, %lld false of %lld\n", e.path.c_str(),
               r.found, r.faces, static_cast<long long>(r.accepted), static_cast<long long>(r.falsePositives),
               static_cast<long long>(r.windows));
        total.faces += r.faces;
        total.found += r.found;
        total.windows += r.windows;
        total.accepted += r.accepted;
        total.falsePositives += r.falsePositives;
      }
    }
    printf(
        "held out: %d of %d faces found, %lld false windows of %lld (%.2e)\n", total.found, total.faces,
        static_cast<long long>(total.falsePositives), static_cast<long long>(total.windows),
        total.windows ? static_cast<double>(total.falsePositives) / static_cast<double>(total.windows) : 0.0);
  }
  if (report.exhausted) printf("negative mining ran out after %zu stages\n", c.stages.size());
  printf("%s: %d stages, %zu bytes\n", out.c_str(), static_cast<int>(c.stages.size()), BlockSize(c, false));
  return 0;
}
