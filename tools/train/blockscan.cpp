// blockscan: which cascade of the built-in area turns a face away. Scans the photos of one split
// of a collection manifest with single blocks of the area (every window of a 1.2 pyramid of the
// photo brought down to the detector's 720-pixel work image; no skin mask, grouping or
// verification; views 0 and 11 one stage short, as the detector runs them) and prints, for every true face, the deepest stage that a window overlapping it
// by half (intersection over union) reached in each block, and whether one passed them all.
//
//   blockscan [--split NAME] [--view K]... [--verify K]... <manifest.tsv>
//
// Default: --split tune, view 0, view 11 and VR0. The last lines give, per block, the faces some
// window passed and how many faces ended at each stage.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/detect/ModelArea.h"
#include "tools/train/Train.h"

namespace {

using namespace train;

struct Row {
  std::string path;
  std::vector<FaceBox> faces;
};

// The `kind faces` rows of one split, boxes as top-left and size.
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
    if (f.size() < 5 || f[1] != split || f[2] != "faces") continue;
    Row r{f[0][0] == '/' ? f[0] : dir + "/" + f[0], {}};
    std::stringstream bs(f[4]);
    for (int32_t l, t, rt, b; bs >> l >> t >> rt >> b;) r.faces.push_back(FaceBox{l, t, rt - l, b - t});
    out->push_back(std::move(r));
  }
  return true;
}

// Per face: the number of stages the best window over it passed (the stage count when one passed
// them all).
std::vector<int32_t> DeepestStages(const Cascade& c, const GrayImage& img,
                                   const std::vector<FaceBox>& faces) {
  std::vector<int32_t> deepest(faces.size(), 0);
  SampleMaker mk;
  GrayImage win{kWindow, kWindow, std::vector<uint8_t>(kWindow * kWindow)};
  const int32_t stages = static_cast<int32_t>(c.stages.size());
  for (double scale = 1.0;; scale *= 1.2) {
    const int32_t w0 = static_cast<int32_t>(img.width / scale);
    if (w0 < kWindow) break;
    const GrayImage level = scale == 1.0 ? img : Downscale(img, w0);
    const int32_t w = level.width, h = level.height;
    if (h < kWindow) break;
    const double back = static_cast<double>(img.width) / w;
    for (int32_t y = 0; y + kWindow <= h; ++y) {
      for (int32_t x = 0; x + kWindow <= w; ++x) {
        std::vector<size_t> over;
        for (size_t f = 0; f < faces.size(); ++f)
          if (deepest[f] < stages && WindowOverlap(x * back, y * back, kWindow * back, faces[f]) >= 0.5)
            over.push_back(f);
        if (over.empty()) continue;
        for (int32_t k = 0; k < kWindow; ++k)
          std::copy_n(&level.px[static_cast<size_t>((y + k) * w + x)], kWindow,
                      &win.px[static_cast<size_t>(k * kWindow)]);
        PointSample ps;
        RectSample rs;
        if (c.rect)
          mk.Rect(win, &rs);
        else
          mk.Point(win, &ps);
        int32_t score = 0;
        const int32_t r = Classify(c, &ps, &rs, &score);
        const int32_t passed = r == 1 ? stages : -r;
        for (size_t f : over) deepest[f] = std::max(deepest[f], passed);
      }
    }
  }
  return deepest;
}

int Usage() {
  fprintf(stderr, "usage: blockscan [--split NAME] [--view K]... [--verify K]... <manifest.tsv>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string split = "tune", manifest;
  std::vector<std::pair<bool, int>> blocks;  // (verification model, index)
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--split" && i + 1 < argc) {
      split = argv[++i];
    } else if ((a == "--view" || a == "--verify") && i + 1 < argc) {
      const int k = atoi(argv[++i]);
      const bool rect = a == "--verify";
      if (k < 0 || k >= (rect ? kVerifyModelCount : kViewModelCount)) return Usage();
      if ((rect ? kVerifyModels[k] : kViewModels[k]).pairFirst >= 0) {
        fprintf(stderr, "%s %d is the mirrored second block of a pair: give its first\n", a.c_str() + 2, k);
        return 2;
      }
      blocks.emplace_back(rect, k);
    } else if (!a.empty() && a[0] != '-' && manifest.empty()) {
      manifest = a;
    } else {
      return Usage();
    }
  }
  if (manifest.empty()) return Usage();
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
    }
    printf("\n");
  }
  for (size_t b = 0; b < cascades.size(); ++b) {
    printf("%s: %d of %d faces passed every stage; faces by the stages their best window passed:",
           names[b].c_str(), passedAll[b], faces[b]);
    for (size_t s = 0; s < endedAt[b].size(); ++s) printf(" %zu:%d", s, endedAt[b][s]);
    printf("\n");
  }
  return 0;
}
