// blockscan: which cascade of the built-in area turns a face away. Scans the photos of one split
// of a collection manifest with single blocks of the area (every window of a 1.2 pyramid of the
// photo brought down to the detector's 720-pixel work image; no skin mask, grouping or
// verification; views 0 and 11 one stage short, as the detector runs them) and prints, for every true face, the deepest stage that a window overlapping it
// by half (intersection over union) reached in each block, and whether one passed them all.
//
//   blockscan [--split NAME] [--view K]... [--verify K]... [--cuts S] <manifest.tsv>
//
// Default: --split tune, view 0, view 11 and VR0. The last lines give, per block, the faces some
// window passed and how many faces ended at each stage. --cuts S adds, per face, the stages passed
// by the unjittered window the trainer would cut of it (S times the box; from the photo as given /
// the same after an area downscale to about the window / from the work image / the same
// downscaled), and the faces whose cut passes every stage.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/detect/ModelArea.h"
#include "tools/common/ToolCli.h"
#include "tools/train/Train.h"

namespace {

using namespace train;

struct Row {
  std::string path;
  std::vector<FaceBox> faces;
};

// The rows of one split with true or teacher boxes (`faces`, `teacher`), boxes as top-left and size.
bool ReadSplit(const std::string& manifest, const std::string& split, std::vector<Row>* out) {
  std::ifstream in(manifest);
  if (!in) return false;
  const size_t slash = manifest.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : manifest.substr(0, slash);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) f.push_back(c);
    if (f.size() < 5 || f[1] != split || (f[2] != "faces" && f[2] != "teacher")) continue;
    Row r{f[0][0] == '/' ? f[0] : dir + "/" + f[0], {}};
    std::stringstream bs(f[4]);
    for (int32_t l, t, rt, b; bs >> l >> t >> rt >> b;) r.faces.push_back(FaceBox{l, t, rt - l, b - t});
    out->push_back(std::move(r));
  }
  return true;
}

// The stages one window passes (the stage count when it passes them all).
int32_t StagesPassed(const Cascade& c, const GrayImage& win, SampleMaker* mk) {
  PointSample ps;
  RectSample rs;
  if (c.rect)
    mk->Rect(win, &rs);
  else
    mk->Point(win, &ps);
  int32_t score = 0;
  const int32_t r = Classify(c, &ps, &rs, &score);
  return r == 1 ? static_cast<int32_t>(c.stages.size()) : -r;
}

// Per face: the number of stages the best window over it passed (the stage count when one passed
// them all).
std::vector<int32_t> DeepestStages(const Cascade& c, const GrayImage& img,
                                   const std::vector<FaceBox>& faces) {
  std::vector<int32_t> deepest(faces.size(), 0);
  SampleMaker mk;
  GrayImage win{kWindow, kWindow, std::vector<uint8_t>(kWindow * kWindow)};
  const int32_t stages = static_cast<int32_t>(c.stages.size());
  ForEachPyramidLevel(img, [&](const GrayImage& level, double back) {
    for (int32_t y = 0; y + kWindow <= level.height; ++y) {
      for (int32_t x = 0; x + kWindow <= level.width; ++x) {
        std::vector<size_t> over;
        for (size_t f = 0; f < faces.size(); ++f)
          if (deepest[f] < stages && WindowOverlap(x * back, y * back, kWindow * back, faces[f]) >= 0.5)
            over.push_back(f);
        if (over.empty()) continue;
        CopyWindow(level, x, y, &win);
        const int32_t passed = StagesPassed(c, win, &mk);
        for (size_t f : over) deepest[f] = std::max(deepest[f], passed);
      }
    }
  });
  return deepest;
}

// Per face, the stages passed by the unjittered window the trainer cuts of it (`CutWindow` on the
// photo as given, `windowScale` times the box) and by the same window cut after the photo was
// brought down with the area downscale until the face spans about one window: whether the
// trainer's positives look as the detector's pyramid shows the face.
void CutStages(const Cascade& c, const GrayImage& img, const std::vector<FaceBox>& faces, double windowScale,
               std::vector<int32_t>* plain, std::vector<int32_t>* averaged) {
  SampleMaker mk;
  for (const FaceBox& f : faces) {
    const double side = std::max(f.w, f.h) * windowScale;
    const double cx = f.x + f.w / 2.0, cy = f.y + f.h / 2.0;
    plain->push_back(StagesPassed(c, CutWindow(img, cx, cy, side, 0, false), &mk));
    const int32_t w = static_cast<int32_t>(img.width * kWindow / side);
    if (w >= img.width || w < kWindow) {
      averaged->push_back(plain->back());
      continue;
    }
    const GrayImage down = Downscale(img, w);
    const double s = static_cast<float>(img.width) / static_cast<float>(w);
    averaged->push_back(StagesPassed(c, CutWindow(down, cx / s, cy / s, side / s, 0, false), &mk));
  }
}

const toolcli::Tool kTool{
    "blockscan",
    "Usage: blockscan [--split NAME] [--view K]... [--verify K]... [--cuts S] MANIFEST.tsv",
    "Tells which cascade of the detector's built-in area turns each true face of one split of a\n"
    "collection manifest away (default: --split tune, view 0, view 11 and VR0).",
    {{"--split", true}, {"--view", true}, {"--verify", true}, {"--cuts", true}}};

int Usage(const std::string& why) {
  return toolcli::UsageError(kTool, why);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  std::string split = "tune", manifest;
  double cutScale = 0;                       // --cuts: also the trainer's own windows of each face
  std::vector<std::pair<bool, int>> blocks;  // (verification model, index)
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--split" && i + 1 < argc) {
      split = argv[++i];
    } else if ((a == "--view" || a == "--verify") && i + 1 < argc) {
      const int k = atoi(argv[++i]);
      const bool rect = a == "--verify";
      if (k < 0 || k >= (rect ? kVerifyModelCount : kViewModelCount)) return Usage(a + ": no such block");
      if ((rect ? kVerifyModels[k] : kViewModels[k]).pairFirst >= 0) {
        return Usage(a.substr(2) + " " + std::to_string(k) +
                     " is the mirrored second block of a pair: give its first");
      }
      blocks.emplace_back(rect, k);
    } else if (a == "--cuts" && i + 1 < argc) {
      cutScale = atof(argv[++i]);
      if (!(cutScale > 0.5 && cutScale < 2)) return Usage("--cuts takes a scale between 0.5 and 2");
    } else if (!a.empty() && a[0] != '-' && manifest.empty()) {
      manifest = a;
    } else {
      return Usage(toolcli::LooksLikeOption(a) ? a + " needs a value" : "one manifest only");
    }
  }
  if (manifest.empty()) return Usage("expected the manifest");
  if (blocks.empty()) blocks = {{false, 0}, {false, 11}, {true, 0}};

  std::vector<Cascade> cascades;
  std::vector<std::string> names;
  std::string err;
  for (const auto& [rect, k] : blocks) {
    const ModelBlockInfo& info = rect ? kVerifyModels[k] : kViewModels[k];
    Cascade c;
    if (!ReadBlock(ModelArea() + info.offset, ModelAreaSize() - info.offset, rect, &c, &err)) {
      fprintf(stderr, "%s %d: %s\n", rect ? "VR" : "view", k, err.c_str());
      return 1;
    }
    // The detector runs views 0 and 11 one stage short of their data.
    if (!rect && (k == 0 || k == 11) && !c.stages.empty()) c.stages.pop_back();
    cascades.push_back(std::move(c));
    names.push_back((rect ? "VR" : "view ") + std::to_string(k));
  }

  std::vector<Row> rows;
  if (!ReadSplit(manifest, split, &rows)) {
    fprintf(stderr, "cannot read %s\n", manifest.c_str());
    return 1;
  }
  std::vector<int32_t> passedAll(cascades.size(), 0), faces(cascades.size(), 0);
  // Faces whose unjittered training cut passes every stage: from the photo as given, from the
  // work image, each also after an area downscale to about the window.
  std::vector<std::array<int32_t, 4>> cutPassed(cascades.size(), std::array<int32_t, 4>{});
  std::vector<std::vector<int32_t>> endedAt(cascades.size());
  for (size_t b = 0; b < cascades.size(); ++b) endedAt[b].assign(cascades[b].stages.size() + 1, 0);
  for (const Row& row : rows) {
    GrayImage photo, work;
    if (!LoadGray(row.path, &photo, &err)) {
      fprintf(stderr, "%s\n", err.c_str());
      return 1;
    }
    double scale = 1;
    std::vector<FaceBox> boxes = row.faces;
    if (BringDown(photo, 720, &work, &scale)) {
      for (FaceBox& f : boxes) {
        f.x = static_cast<int32_t>(f.x * scale);
        f.y = static_cast<int32_t>(f.y * scale);
        f.w = static_cast<int32_t>(f.w * scale);
        f.h = static_cast<int32_t>(f.h * scale);
      }
    } else {
      work = photo;
    }
    printf("%s", row.path.c_str());
    for (size_t b = 0; b < cascades.size(); ++b) {
      const std::vector<int32_t> d = DeepestStages(cascades[b], work, boxes);
      printf("\t%s:", names[b].c_str());
      for (size_t f = 0; f < d.size(); ++f) {
        printf(" %d", d[f]);
        ++faces[b];
        ++endedAt[b][static_cast<size_t>(d[f])];
        if (d[f] == static_cast<int32_t>(cascades[b].stages.size())) ++passedAll[b];
      }
      if (cutScale > 0) {
        std::vector<int32_t> cuts[4];
        CutStages(cascades[b], photo, row.faces, cutScale, &cuts[0], &cuts[1]);
        CutStages(cascades[b], work, boxes, cutScale, &cuts[2], &cuts[3]);
        printf(" cuts:");
        for (size_t f = 0; f < d.size(); ++f) {
          printf(" %d/%d/%d/%d", cuts[0][f], cuts[1][f], cuts[2][f], cuts[3][f]);
          for (int k = 0; k < 4; ++k)
            if (cuts[k][f] == static_cast<int32_t>(cascades[b].stages.size())) ++cutPassed[b][k];
        }
      }
    }
    printf("\n");
  }
  for (size_t b = 0; b < cascades.size(); ++b) {
    printf("%s: %d of %d faces passed every stage; faces by the stages their best window passed:",
           names[b].c_str(), passedAll[b], faces[b]);
    for (size_t s = 0; s < endedAt[b].size(); ++s) printf(" %zu:%d", s, endedAt[b][s]);
    printf("\n");
    if (cutScale > 0)
      printf(
          "%s: unjittered cuts passing every stage: photo %d, photo averaged %d, work image %d, work "
          "averaged %d\n",
          names[b].c_str(), cutPassed[b][0], cutPassed[b][1], cutPassed[b][2], cutPassed[b][3]);
  }
  return 0;
}
