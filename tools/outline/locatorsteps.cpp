// Measures each step of the key-point locator against the outline teacher's points on one split of
// the point set, and draws the steps' results on the faces:
//
//   locatorsteps POINTS.tsv CACHE [--split tune] [--sheet OUT.png] [--faces N] [--limit N]
//
// Every face the detector finds (as outlineeval matches them) goes through the feature pass step by
// step on its key sheet, with the engine's own step functions: the eye pair, the nose, the mouth
// cascade, the mouth corners, the eye corners with brows and lips, then the contour pass. Each step's
// points are measured against the teacher's as a share (%) of the teacher's inter-ocular distance, and
// each step is also run once more from the teacher's points in place of the steps before it, which
// tells what the step itself loses from what it inherits.
//
// Teacher targets: eye centres = the middles of the corners 39/45 and 51/57; eye corners 39 45 51 57;
// brow ends 19 24 29 34; nose = the middle of the nostrils 67/70, its wings 66 and 71; mouth centre =
// the middle of the corners' middle and the lip middles' middle; mouth corners 75 81; lip middles 78
// and three quarters of the way from 78 to 84; face edges 4 14; chin 9.
//
// --sheet draws the first N faces (default 12): the teacher's points white; eye-pair centres cyan
// (with the cascade's boxes), nose centre and wings magenta, the mouth cascade's box red and the box
// the corner search used orange, mouth corners and lip middles red, eye corners green, brows yellow,
// chin and face edges blue.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/kit/Storage.h"
#include "engine/outline/EyeCorners.h"
#include "engine/outline/EyePair.h"
#include "engine/outline/Locator.h"
#include "engine/outline/LocatorCrops.h"
#include "engine/outline/NoseMouth.h"
#include "engine/outline/SheetKeys.h"
#include "tools/common/ToolCli.h"
#include "tools/detect/Photo.h"
#include "tools/outline/FaceMatch.h"
#include "tools/outline/SheetTools.h"
#include "tools/outline/TeacherFaces.h"

namespace {

constexpr int32_t kTile = 320;

struct Pt {
  double x, y;
};

Pt Mid(Pt a, Pt b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// Mean errors of named measurements, in the order first seen.
struct Table {
  std::vector<std::string> order;
  std::map<std::string, std::pair<double, int32_t>> sums;
  void Add(const std::string& name, double share) {
    if (!sums.count(name)) order.push_back(name);
    sums[name].first += share;
    ++sums[name].second;
  }
  void Print() const {
    for (const std::string& n : order) {
      const auto& [s, c] = sums.at(n);
      printf("%-58s %6.1f  %d\n", n.c_str(), 100 * s / c, c);
    }
  }
};

// Points between the gray crop G, the key sheet and the photo.
struct Frames {
  int32_t box[4];  // inclusive, in the sheet
  int32_t u;       // crop factor x 1024
  Lineth_CropRecord crop;
  Lineth_RotationRecord rotation;

  Pt ToPhoto(Lineth_LocatorPoint g) const {  // gray-crop point as the feature pass maps it
    auto s = [this](int32_t v) { return static_cast<int32_t>((static_cast<int64_t>(u) * v + 512) >> 10); };
    return SheetToPhoto({box[0] + s(g.x), box[1] + s(g.y)});
  }
  Pt SheetToPhoto(Lineth_LocatorPoint p) const {
    const int32_t in[2] = {p.x, p.y};
    int32_t out[2];
    SheetToSource(in, crop, rotation, out);
    return {static_cast<double>(out[0]), static_cast<double>(out[1])};
  }
  Lineth_LocatorPoint PhotoToSheet(Pt p) const {
    const int32_t in[2] = {static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y))};
    int32_t out[2];
    SourceToSheet(in, crop, rotation, out);
    return {out[0], out[1]};
  }
  Lineth_LocatorPoint PhotoToCrop(Pt p) const {
    const Lineth_LocatorPoint s = PhotoToSheet(p);
    return {static_cast<int32_t>(std::lround((s.x - box[0]) * 1024.0 / u)),
            static_cast<int32_t>(std::lround((s.y - box[1]) * 1024.0 / u))};
  }
};

// The teacher's targets of the nineteen working points (photo coordinates).
struct Targets {
  Pt eyeA, eyeB, p[19];
};

Targets TargetsOf(const TeacherFace& t) {
  auto P = [&](int32_t i) { return Pt{t.points[i][0], t.points[i][1]}; };
  Targets r{};
  r.eyeA = Mid(P(39), P(45));
  r.eyeB = Mid(P(51), P(57));
  const int32_t direct[] = {39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, -1, 4, 14, 9, -1, 66, 71, -1};
  for (int32_t i = 0; i < 19; ++i)
    if (direct[i] >= 0) r.p[i] = P(direct[i]);
  r.p[11] = {P(78).x + 0.75 * (P(84).x - P(78).x), P(78).y + 0.75 * (P(84).y - P(78).y)};
  r.p[15] = Mid(P(67), P(70));
  r.p[18] = Mid(Mid(P(75), P(81)), Mid(P(78), P(84)));
  return r;
}

double Dist(Pt a, Pt b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// A face's drawing: marks and boxes in photo coordinates, drawn onto the face's tile.
struct Rgb {
  uint8_t r, g, b;
};
struct Drawing {
  struct Mark {
    Pt p;
    Rgb c;
    bool cross;
  };
  struct Box {
    Pt a, b;
    Rgb c;
  };
  std::vector<Mark> marks;
  std::vector<Box> boxes;
};
void Put(RgbPhoto& t, int32_t x, int32_t y, Rgb c) {
  if (x < 0 || y < 0 || x >= t.width || y >= t.height) return;
  uint8_t* q = &t.rgb[(static_cast<size_t>(y) * t.width + x) * 3];
  q[0] = c.r, q[1] = c.g, q[2] = c.b;
}
RgbPhoto Tile(const RgbPhoto& p, double l, double t, double side, const Drawing& d) {
  RgbPhoto out;
  out.width = out.height = kTile;
  out.rgb.resize(static_cast<size_t>(kTile) * kTile * 3);
  for (int32_t y = 0; y < kTile; ++y)
    for (int32_t x = 0; x < kTile; ++x) {
      const int32_t sx = std::clamp(static_cast<int32_t>(l + x * side / kTile), 0, p.width - 1);
      const int32_t sy = std::clamp(static_cast<int32_t>(t + y * side / kTile), 0, p.height - 1);
      memcpy(&out.rgb[(static_cast<size_t>(y) * kTile + x) * 3],
             &p.rgb[(static_cast<size_t>(sy) * p.width + sx) * 3], 3);
    }
  auto tx = [&](double v) { return static_cast<int32_t>(std::lround((v - l) * kTile / side)); };
  auto ty = [&](double v) { return static_cast<int32_t>(std::lround((v - t) * kTile / side)); };
  for (const Drawing::Box& b : d.boxes) {
    const int32_t x0 = tx(b.a.x), y0 = ty(b.a.y), x1 = tx(b.b.x), y1 = ty(b.b.y);
    for (int32_t x = x0; x <= x1; ++x) Put(out, x, y0, b.c), Put(out, x, y1, b.c);
    for (int32_t y = y0; y <= y1; ++y) Put(out, x0, y, b.c), Put(out, x1, y, b.c);
  }
  for (const Drawing::Mark& m : d.marks) {
    const int32_t x = tx(m.p.x), y = ty(m.p.y);
    if (!m.cross) {
      Put(out, x, y, m.c), Put(out, x + 1, y, m.c), Put(out, x, y + 1, m.c), Put(out, x + 1, y + 1, m.c);
      continue;
    }
    for (int32_t k = -3; k <= 3; ++k) Put(out, x + k, y + k, m.c), Put(out, x + k, y - k, m.c);
  }
  return out;
}

// What the feature pass left after each step (gray-crop coordinates).
struct Steps {
  Lineth_LocatorPoints eyes{}, nose{}, mouthCascade{}, mouthCorners{}, features{};
  int32_t eyeBoxes[2][4] = {};
  bool eyeCascade = false;
  int32_t noseCount = 0, mouthCount = 0;
  MouthBox mouthBox{}, searchBox{};
};

// The eye finder's centres into points 0 and 7, as the feature pass takes them, and its boxes.
bool Eyes(MemMgr* mgr, const ImageHeader* g, Steps* s) {
  Lineth_FaceEyes eyes{};
  if (Lineth_LocateEyePair(mgr, LocatorBuiltinModels(), g, &s->eyes, &eyes) != LINETH_OK) return false;
  memcpy(s->eyeBoxes, eyes.box, sizeof(s->eyeBoxes));
  s->eyeCascade = eyes.box[0][2] > 1 || eyes.box[1][2] > 1;
  return true;
}

// The steps after the eyes, from the given points 0 and 7 (and, when `nose` is set, from the given
// nose points 15 to 17 in place of the nose search).
bool AfterEyes(MemMgr* mgr, const ImageHeader* g, int32_t side, Steps* s, const Lineth_LocatorPoints* nose) {
  const LocatorModels& models = LocatorBuiltinModels();
  int32_t rc = LINETH_OK;
  s->nose = s->eyes;
  FeatureCascade* nc = FeatureCascadeLoad(mgr, models.nose, models.noseSize);
  if (!nc) return false;
  s->noseCount = Lineth_FindNose(mgr, nc, g, &s->nose, &rc);
  FeatureCascadeRelease(&nc, mgr);
  if (nose) {
    for (int32_t i = LP_NOSE; i <= LP_NOSE_B; ++i) s->nose.p[i] = nose->p[i];
    s->noseCount = 1;
  }
  s->mouthCascade = s->nose;
  FeatureCascade* mc = FeatureCascadeLoad(mgr, models.mouth, models.mouthSize);
  if (!mc) return false;
  s->mouthCount = Lineth_FindMouth(mgr, mc, g, &s->mouthCascade, side, &s->mouthBox, &rc);
  FeatureCascadeRelease(&mc, mgr);
  s->mouthCorners = s->mouthCascade;
  s->searchBox =
      Lineth_MouthSearchBox(s->mouthCorners, s->mouthCount, s->noseCount, s->mouthBox, g->width, g->height);
  Lineth_PlaceMouthCorners(mgr, g, &s->mouthCorners, s->mouthCount, s->noseCount, s->mouthBox);
  s->features = s->mouthCorners;
  Lineth_PlaceBrowAndLipPoints(mgr, &s->features, g);
  return rc == LINETH_OK;
}

const toolcli::Tool kTool{
    "locatorsteps",
    "Usage: locatorsteps POINTS.tsv CACHE [--split S] [--sheet OUT.png] [--faces N] [--limit N]",
    "Measures each step of the key-point locator against the outline teacher's points on one split of\n"
    "the point set (default tune) and draws the steps' results on the faces (--sheet).",
    {{"--split", true}, {"--sheet", true}, {"--faces", true}, {"--limit", true}}};

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  std::string split = "tune", sheetPath;
  int32_t sheetFaces = 12, limit = 1 << 30;
  std::vector<std::string> args;
  for (int32_t i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--split" || a == "--sheet" || a == "--faces" || a == "--limit") && i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "--split") split = v;
      if (a == "--sheet") sheetPath = v;
      if (a == "--faces") sheetFaces = atoi(v.c_str());
      if (a == "--limit") limit = atoi(v.c_str());
    } else if (!a.empty() && a[0] == '-') {
      return toolcli::UsageError(kTool, a + " needs a value");
    } else {
      args.push_back(a);
    }
  }
  if (args.size() != 2 || limit <= 0)
    return toolcli::UsageError(kTool, "expected the point set and the cache, and a positive --limit");
  std::ifstream in(args[0]);
  if (!in) {
    fprintf(stderr, "cannot read %s\n", args[0].c_str());
    return 1;
  }
  std::map<std::string, std::vector<TeacherFace>> photos;
  std::string line, faceSplit;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    TeacherFace f;
    if (!ParseTeacherFace(line, &f, &faceSplit)) {
      fprintf(stderr, "%s: malformed line\n", args[0].c_str());
      return 1;
    }
    if (faceSplit == split) photos[f.path].push_back(f);
  }

  std::vector<uint64_t> block((64u << 20) / 8);
  MemMgr* mgr = MemMgrCreate(block.data(), 64 << 20);
  std::vector<uint8_t> sheetPixels(LINETH_SHEET_BUFFER_BYTES);
  Table found, oracle, layout;
  std::vector<RgbPhoto> tiles;
  int32_t seen = 0, measured = 0, photosRead = 0, eyeCascadeFaces = 0, noseFaces = 0, mouthFaces = 0;
  for (auto& [path, teacher] : photos) {
    if (photosRead++ >= limit) break;
    RgbPhoto photo;
    std::string error;
    if (!LoadPhoto(args[1] + "/" + path, &photo, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::vector<FoundFace> faces;
    if (DetectInPhoto(photo, &faces) != 0) {
      fprintf(stderr, "%s: detection failed\n", path.c_str());
      return 1;
    }
    std::vector<const double*> boxes;
    for (const TeacherFace& t : teacher) boxes.push_back(t.box);
    const std::vector<int32_t> match = MatchTeacherFaces(boxes, faces);
    std::vector<uint8_t> yuyv = PhotoToYuyv(photo);
    const KVX_Image image = YuyvImageOf(photo, yuyv);
    for (size_t i = 0; i < teacher.size(); ++i) {
      ++seen;
      if (match[i] < 0) continue;
      const TeacherFace& t = teacher[i];
      const FoundFace& f = faces[match[i]];
      const Targets tg = TargetsOf(t);
      const double iod = Dist(tg.eyeA, tg.eyeB);
      if (!(iod > 1)) continue;
      Lineth_SheetImage sheet{0, sheetPixels.data(), 0, 0, 0};
      const Lineth_FaceBox fb{f.left, f.top, f.right - f.left, f.bottom - f.top};
      Lineth_FaceBox inSheet;
      Frames fr{};
      if (Lineth_MakeKeySheet(nullptr, &image, &sheet, RotationCode(f.degrees), &fb, &inSheet, &fr.rotation,
                              &fr.crop) != 0)
        continue;
      const Lineth_LocatorImage li{sheet.width, sheet.height, LOC_FMT_YUYV, sheet.pitch, sheet.pixels};
      Lineth_LocatorRequest req{};
      Lineth_LocatorBoxFromExclusive(inSheet.x, inSheet.y, inSheet.width, inSheet.height, &req);
      req.orientation = 1;
      req.kind = 8;
      memcpy(fr.box, &req.left, sizeof(fr.box));
      int32_t side = 0;
      float factor = 1;
      ImageHeader* g = Lineth_GrayCrop(mgr, li, fr.box, 1, &side, &factor);
      if (!g) continue;
      fr.u = static_cast<int32_t>(factor * 1024);
      ++measured;
      auto err = [&](Lineth_LocatorPoint p, Pt want) { return Dist(fr.ToPhoto(p), want) / iod; };

      // The steps as the locator runs them.
      Steps s;
      Eyes(mgr, g, &s);
      AfterEyes(mgr, g, side, &s, nullptr);
      eyeCascadeFaces += s.eyeCascade;
      noseFaces += s.noseCount != 0;
      mouthFaces += s.mouthCount != 0;
      found.Add("eye pair: centres", (err(s.eyes.p[0], tg.eyeA) + err(s.eyes.p[7], tg.eyeB)) / 2);
      found.Add(
          s.eyeCascade ? "eye pair: centres (cascade faces)" : "eye pair: centres (band estimate faces)",
          (err(s.eyes.p[0], tg.eyeA) + err(s.eyes.p[7], tg.eyeB)) / 2);
      found.Add("nose: centre 15", err(s.nose.p[15], tg.p[15]));
      found.Add("nose: wings 16 17", (err(s.nose.p[16], tg.p[16]) + err(s.nose.p[17], tg.p[17])) / 2);
      if (s.mouthCount != 0)
        found.Add("mouth cascade: centre 18 (faces it found)", err(s.mouthCascade.p[18], tg.p[18]));
      found.Add("mouth corners: centre 18", err(s.mouthCorners.p[18], tg.p[18]));
      found.Add("mouth corners: 8 10",
                (err(s.mouthCorners.p[8], tg.p[8]) + err(s.mouthCorners.p[10], tg.p[10])) / 2);
      found.Add("eye corners: 0 3 4 7", (err(s.features.p[0], tg.p[0]) + err(s.features.p[3], tg.p[3]) +
                                         err(s.features.p[4], tg.p[4]) + err(s.features.p[7], tg.p[7])) /
                                            4);
      found.Add("brows: 1 2 5 6", (err(s.features.p[1], tg.p[1]) + err(s.features.p[2], tg.p[2]) +
                                   err(s.features.p[5], tg.p[5]) + err(s.features.p[6], tg.p[6])) /
                                      4);
      found.Add("lip middles: 9 11", (err(s.features.p[9], tg.p[9]) + err(s.features.p[11], tg.p[11])) / 2);
      // Signed offsets along the face (photo axes, share of the eye distance), for the biggest errors.
      auto off = [&](const char* name, Lineth_LocatorPoint p, Pt want) {
        const Pt q = fr.ToPhoto(p);
        found.Add(std::string("  dx ") + name, (q.x - want.x) / iod);
        found.Add(std::string("  dy ") + name, (q.y - want.y) / iod);
      };
      off("eye A centre", s.eyes.p[0], tg.eyeA);
      off("eye B centre", s.eyes.p[7], tg.eyeB);
      off("mouth corner A", s.mouthCorners.p[8], tg.p[8]);
      off("mouth corner B", s.mouthCorners.p[10], tg.p[10]);
      off("eye A outer corner", s.features.p[0], tg.p[0]);
      off("eye A inner corner", s.features.p[3], tg.p[3]);
      off("brow A outer", s.features.p[1], tg.p[1]);
      off("brow A inner", s.features.p[2], tg.p[2]);
      off("brow B inner", s.features.p[5], tg.p[5]);
      off("brow B outer", s.features.p[6], tg.p[6]);
      off("upper lip", s.features.p[9], tg.p[9]);
      off("lower lip", s.features.p[11], tg.p[11]);

      // Where the teacher's features lie in the gray crop (shares of its width), against the regions
      // the steps search.
      {
        const double gw = g->width;
        auto at = [&](Pt p) { return fr.PhotoToCrop(p); };
        layout.Add("eye centres' row", (at(tg.eyeA).y + at(tg.eyeB).y) / 2.0 / gw);
        const Lineth_LocatorPoint a = at(tg.eyeA), b = at(tg.eyeB);
        layout.Add("eye distance", std::hypot(b.x - a.x, b.y - a.y) / gw);
        layout.Add("mouth corners' row", (at(tg.p[8]).y + at(tg.p[10]).y) / 2.0 / gw);
        layout.Add("chin row", at(tg.p[14]).y / gw);
        layout.Add("crop height", g->height / gw);
        layout.Add("eye centres' middle column", (at(tg.eyeA).x + at(tg.eyeB).x) / 2.0 / gw);
      }
      // The whole locator (the contour pass, and every point on the contour crop's grid).
      int32_t keys[16][2];
      Lineth_LocateSheetKeys(mgr, &sheet, &inSheet, keys);
      auto kerr = [&](int32_t k, Pt want) {
        return Dist(fr.SheetToPhoto({keys[k][0], keys[k][1]}), want) / iod;
      };
      found.Add("contour: chin 14", kerr(14, tg.p[14]));
      found.Add("contour: face edges 12 13", (kerr(12, tg.p[12]) + kerr(13, tg.p[13])) / 2);
      {
        const Pt a = fr.SheetToPhoto({keys[12][0], keys[12][1]}),
                 b = fr.SheetToPhoto({keys[13][0], keys[13][1]}),
                 c = fr.SheetToPhoto({keys[14][0], keys[14][1]});
        found.Add("  dx face edge A", (a.x - tg.p[12].x) / iod);
        found.Add("  dx face edge B", (b.x - tg.p[13].x) / iod);
        found.Add("  dy face edges", (a.y + b.y - tg.p[12].y - tg.p[13].y) / 2 / iod);
        found.Add("  dx chin", (c.x - tg.p[14].x) / iod);
        found.Add("  dy chin", (c.y - tg.p[14].y) / iod);
      }
      double all = 0;
      for (int32_t k = 0; k < 16; ++k) {
        const Pt want = k == 15 ? tg.p[15] : tg.p[k];
        all += kerr(k, want);
      }
      found.Add("locator: all 16 keys", all / 16);

      // Each step from the teacher's points before it.
      Steps o;
      o.eyes.p[0] = fr.PhotoToCrop(tg.eyeA);
      o.eyes.p[7] = fr.PhotoToCrop(tg.eyeB);
      Lineth_LocatorPoints teacherNose{};
      teacherNose.p[15] = fr.PhotoToCrop(tg.p[15]);
      teacherNose.p[16] = fr.PhotoToCrop(tg.p[16]);
      teacherNose.p[17] = fr.PhotoToCrop(tg.p[17]);
      teacherNose.p[16].y = teacherNose.p[17].y = teacherNose.p[15].y;
      AfterEyes(mgr, g, side, &o, nullptr);
      oracle.Add("nose: centre 15, teacher's eyes", err(o.nose.p[15], tg.p[15]));
      if (o.mouthCount != 0)
        oracle.Add("mouth cascade: centre 18, teacher's eyes (faces it found)",
                   err(o.mouthCascade.p[18], tg.p[18]));
      oracle.Add("mouth corners: 8 10, teacher's eyes",
                 (err(o.mouthCorners.p[8], tg.p[8]) + err(o.mouthCorners.p[10], tg.p[10])) / 2);
      oracle.Add("eye corners: 0 3 4 7, teacher's eyes",
                 (err(o.features.p[0], tg.p[0]) + err(o.features.p[3], tg.p[3]) +
                  err(o.features.p[4], tg.p[4]) + err(o.features.p[7], tg.p[7])) /
                     4);
      Steps o2;
      o2.eyes = o.eyes;
      AfterEyes(mgr, g, side, &o2, &teacherNose);
      oracle.Add("mouth corners: 8 10, teacher's eyes and nose",
                 (err(o2.mouthCorners.p[8], tg.p[8]) + err(o2.mouthCorners.p[10], tg.p[10])) / 2);
      oracle.Add("mouth corners: centre 18, teacher's eyes and nose", err(o2.mouthCorners.p[18], tg.p[18]));
      // Brows and lips from the teacher's eye centres and mouth corners.
      Lineth_LocatorPoints b = o.eyes;
      b.p[8] = fr.PhotoToCrop(tg.p[8]);
      b.p[10] = fr.PhotoToCrop(tg.p[10]);
      Lineth_PlaceBrowAndLipPoints(mgr, &b, g);
      oracle.Add(
          "brows: 1 2 5 6, teacher's eyes and mouth corners",
          (err(b.p[1], tg.p[1]) + err(b.p[2], tg.p[2]) + err(b.p[5], tg.p[5]) + err(b.p[6], tg.p[6])) / 4);
      oracle.Add("lip middles: 9 11, teacher's mouth corners",
                 (err(b.p[9], tg.p[9]) + err(b.p[11], tg.p[11])) / 2);
      // The contour pass from the teacher's first twelve points (sheet coordinates).
      Lineth_LocatorPoints c{};
      for (int32_t k = 0; k < 12; ++k) c.p[k] = fr.PhotoToSheet(tg.p[k]);
      Lineth_LocateContourStage(mgr, li, req, &c, nullptr, nullptr);
      oracle.Add("contour: chin 14, teacher's points 0-11", Dist(fr.SheetToPhoto(c.p[14]), tg.p[14]) / iod);
      oracle.Add(
          "contour: face edges 12 13, teacher's points 0-11",
          (Dist(fr.SheetToPhoto(c.p[12]), tg.p[12]) + Dist(fr.SheetToPhoto(c.p[13]), tg.p[13])) / 2 / iod);
      {
        const Pt a = fr.SheetToPhoto(c.p[12]), bb = fr.SheetToPhoto(c.p[13]), ch = fr.SheetToPhoto(c.p[14]);
        oracle.Add("  dx face edge A, teacher's points", (a.x - tg.p[12].x) / iod);
        oracle.Add("  dx face edge B, teacher's points", (bb.x - tg.p[13].x) / iod);
        oracle.Add("  dy chin, teacher's points", (ch.y - tg.p[14].y) / iod);
      }

      if (!sheetPath.empty() && static_cast<int32_t>(tiles.size()) < sheetFaces) {
        Drawing d;
        for (int32_t k = 0; k < 95; ++k)
          d.marks.push_back({{t.points[k][0], t.points[k][1]}, {255, 255, 255}, false});
        auto box = [&](const int32_t* b4, bool xywh, Rgb col) {
          const Lineth_LocatorPoint a{b4[0], b4[1]},
              z{xywh ? b4[0] + b4[2] : b4[2], xywh ? b4[1] + b4[3] : b4[3]};
          d.boxes.push_back({fr.ToPhoto(a), fr.ToPhoto(z), col});
        };
        if (s.eyeCascade) box(s.eyeBoxes[0], true, {0, 230, 230}), box(s.eyeBoxes[1], true, {0, 230, 230});
        if (s.mouthCount != 0) box(&s.mouthBox.left, false, {255, 40, 40});
        box(&s.searchBox.left, false, {255, 160, 0});
        auto mark = [&](Lineth_LocatorPoint p, Rgb col) { d.marks.push_back({fr.ToPhoto(p), col, true}); };
        mark(s.eyes.p[0], {0, 230, 230});
        mark(s.eyes.p[7], {0, 230, 230});
        for (int32_t k = 15; k <= 17; ++k) mark(s.nose.p[k], {255, 0, 255});
        for (int32_t k : {8, 9, 10, 11, 18}) mark(s.features.p[k], {255, 40, 40});
        for (int32_t k : {0, 3, 4, 7}) mark(s.features.p[k], {0, 230, 0});
        for (int32_t k : {1, 2, 5, 6}) mark(s.features.p[k], {255, 220, 0});
        for (int32_t k : {12, 13, 14})
          d.marks.push_back({fr.SheetToPhoto({keys[k][0], keys[k][1]}), {40, 140, 255}, true});
        const double side2 = (f.right - f.left) * 1.25;
        tiles.push_back(Tile(photo, (f.left + f.right) / 2.0 - side2 / 2,
                             (f.top + f.bottom) / 2.0 - side2 * 0.4, side2, d));
      }
      AlignedFree(&g, mgr);
    }
  }
  printf(
      "split %s: %d teacher faces, %d measured; eye cascade on %d, nose cascade on %d, mouth cascade on %d\n",
      split.c_str(), seen, measured, eyeCascadeFaces, noseFaces, mouthFaces);
  printf("mean error, %% of the teacher's inter-ocular distance (dx, dy: mean signed offset)\n");
  found.Print();
  printf("\nfrom the teacher's points in place of the steps before:\n");
  oracle.Print();
  printf("\nthe teacher's features in the gray crop, shares (%%) of its width:\n");
  layout.Print();
  if (!sheetPath.empty() && !tiles.empty()) {
    const int32_t cols = 4, rows = (static_cast<int32_t>(tiles.size()) + cols - 1) / cols;
    RgbPhoto out;
    out.width = cols * (kTile + 4);
    out.height = rows * (kTile + 4);
    out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, 255);
    for (size_t k = 0; k < tiles.size(); ++k) {
      const int32_t ox = static_cast<int32_t>(k % cols) * (kTile + 4) + 2,
                    oy = static_cast<int32_t>(k / cols) * (kTile + 4) + 2;
      for (int32_t y = 0; y < kTile; ++y)
        memcpy(&out.rgb[(static_cast<size_t>(oy + y) * out.width + ox) * 3],
               &tiles[k].rgb[static_cast<size_t>(y) * kTile * 3], kTile * 3);
    }
    std::string error;
    if (!SavePng(sheetPath, out, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
