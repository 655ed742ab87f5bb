// retouchquality [--data DIR] [--dump DIR] [--reset-flags N] <photo>... -- [--style S] [--<effect> <value>]...
//
// Runs the engine on each photo as the retouch program does and prints, for the first face of each,
// what the run did to the regions a retouch must respect, as ratios after / before:
//   eyes      Laplacian variance of the luma over the eyes and brows (detail kept: 1.0)
//   hair      the same over the band above the brows (hairline, fringe)
//   side      the same beside the face's edge from the brows to the eyes (hair at the temples)
//   frame     the same around the eyes, eyes and brows left out (glasses frames where there are any)
//   cheeks    the same over the cheeks (skin texture: softening lowers it)
//   skinsat   mean HSV saturation of the cheeks
// and, for the mouth (pixels inside the fitted outer lip line, sorted by their colour before):
//   lips      share of the red lip pixels whose colour changed
//   teeth     share of the bright, unsaturated pixels (teeth) whose colour changed
//   dark      share of the dark pixels (the open mouth) whose colour changed
//   kept      share of the photo's pixels the engine left exactly as they were
// "Changed" is a change of more than 6 in Y + |U| + |V| of the engine's working format.
// --dump writes the mouth before and after, the engine's skin and lip masks as PGM/PPM files, and the
// outline (after the mouth crop's top-left corner) as text.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "tools/common/ToolCli.h"
#include "tools/retouch/Options.h"
#include "tools/retouch/RetouchPhoto.h"
#include "tools/retouch/Session.h"

namespace {

using namespace retouch;

struct Box {
  int32_t x0, y0, x1, y1;
};

struct Planes {
  int32_t width = 0, height = 0, pitch = 0;
  const uint8_t* p = nullptr;
  int32_t Y(int32_t x, int32_t y) const { return p[y * pitch + 2 * x]; }
  int32_t U(int32_t x, int32_t y) const { return p[y * pitch + 4 * (x >> 1) + 1]; }
  int32_t V(int32_t x, int32_t y) const { return p[y * pitch + 4 * (x >> 1) + 3]; }
  void Rgb(int32_t x, int32_t y, double* r, double* g, double* b) const {
    const double yy = Y(x, y), u = U(x, y) - 128.0, v = V(x, y) - 128.0;
    *r = std::clamp(yy + 1.402 * v, 0.0, 255.0);
    *g = std::clamp(yy - 0.344136 * u - 0.714136 * v, 0.0, 255.0);
    *b = std::clamp(yy + 1.772 * u, 0.0, 255.0);
  }
  double Saturation(int32_t x, int32_t y) const {
    double r, g, b;
    Rgb(x, y, &r, &g, &b);
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    return hi <= 0 ? 0 : (hi - lo) / hi;
  }
};

Box Clip(Box b, const Planes& p) {
  return {std::clamp(b.x0, 1, p.width - 1), std::clamp(b.y0, 1, p.height - 1),
          std::clamp(b.x1, 1, p.width - 1), std::clamp(b.y1, 1, p.height - 1)};
}

Box Bounds(const int32_t* pts, int32_t first, int32_t last) {
  Box b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t i = first; i <= last; ++i) {
    b.x0 = std::min(b.x0, pts[2 * i]), b.x1 = std::max(b.x1, pts[2 * i]);
    b.y0 = std::min(b.y0, pts[2 * i + 1]), b.y1 = std::max(b.y1, pts[2 * i + 1]);
  }
  return b;
}

// Over the pixels of b that the optional test keeps.
template <typename Keep = bool (*)(int32_t, int32_t)>
double LaplacianVariance(
    const Planes& p, Box b, Keep keep = [](int32_t, int32_t) { return true; }) {
  b = Clip(b, p);
  double sum = 0, sq = 0;
  int64_t n = 0;
  for (int32_t y = b.y0; y < b.y1; ++y)
    for (int32_t x = b.x0; x < b.x1; ++x) {
      if (!keep(x, y)) continue;
      const double l = 4.0 * p.Y(x, y) - p.Y(x - 1, y) - p.Y(x + 1, y) - p.Y(x, y - 1) - p.Y(x, y + 1);
      sum += l, sq += l * l, ++n;
    }
  if (n == 0) return 0;
  const double m = sum / n;
  return sq / n - m * m;
}

double MeanSaturation(const Planes& p, Box b) {
  b = Clip(b, p);
  double s = 0;
  int64_t n = 0;
  for (int32_t y = b.y0; y < b.y1; ++y)
    for (int32_t x = b.x0; x < b.x1; ++x) s += p.Saturation(x, y), ++n;
  return n ? s / n : 0;
}

bool Inside(const int32_t* pts, int32_t first, int32_t last, double x, double y) {
  bool in = false;
  for (int32_t i = first, j = last; i <= last; j = i++) {
    const double xi = pts[2 * i], yi = pts[2 * i + 1], xj = pts[2 * j], yj = pts[2 * j + 1];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

bool Changed(const Planes& a, const Planes& b, int32_t x, int32_t y) {
  return std::abs(a.Y(x, y) - b.Y(x, y)) + std::abs(a.U(x, y) - b.U(x, y)) + std::abs(a.V(x, y) - b.V(x, y)) >
         6;
}

struct Share {
  int64_t all = 0, changed = 0;
  void Add(bool c) { ++all, changed += c; }
  std::string Text() const {
    if (all < 20) return "    -";
    char t[32];
    snprintf(t, sizeof t, "%5.2f", double(changed) / double(all));
    return t;
  }
};

void WritePgm(const std::string& path, const Planes& p, Box b, bool colour) {
  b = Clip(b, p);
  std::ofstream out(path, std::ios::binary);
  out << (colour ? "P6\n" : "P5\n") << b.x1 - b.x0 << " " << b.y1 - b.y0 << "\n255\n";
  for (int32_t y = b.y0; y < b.y1; ++y)
    for (int32_t x = b.x0; x < b.x1; ++x) {
      if (!colour) {
        out.put(static_cast<char>(p.Y(x, y)));
        continue;
      }
      double r, g, bb;
      p.Rgb(x, y, &r, &g, &bb);
      out.put(static_cast<char>(lround(r)))
          .put(static_cast<char>(lround(g)))
          .put(static_cast<char>(lround(bb)));
    }
}

bool ReadAll(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

const toolcli::Tool kTool{
    "retouchquality",
    "Usage: retouchquality [--data DIR] [--dump DIR] [--reset-flags N] PHOTO... -- [RETOUCH OPTIONS]",
    "Runs the engine on each photo as the retouch program does, with the style and effects after --\n"
    "(retouch --help lists them), and prints what the run did to the regions a retouch must respect:\n"
    "detail over the eyes, hair, temples, glasses frames and cheeks, skin saturation, how much of the\n"
    "lips, teeth and open mouth changed colour, and the share of pixels kept. --dump writes the mouth\n"
    "before and after, the engine's masks and the outline into DIR.",
    {{"--data", true}, {"--dump", true}, {"--reset-flags", true}}};

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  std::vector<std::string> photos, effectArgs{"in.png", "out.png"};
  std::string dataDir, dump;
  bool effects = false;
  int32_t resetFlags = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (effects) {
      effectArgs.push_back(a);
    } else if (a == "--") {
      effects = true;
    } else if (a == "--reset-flags" && i + 1 < argc) {
      resetFlags = static_cast<int32_t>(strtol(argv[++i], nullptr, 0));
    } else if ((a == "--data" || a == "--dump") && i + 1 < argc) {
      (a == "--data" ? dataDir : dump) = argv[++i];
    } else {
      photos.push_back(a);
    }
  }
  Options options;
  std::string error;
  if (photos.empty()) return toolcli::UsageError(kTool, "expected at least one photo");
  if (!ParseOptions(effectArgs, &options, &error)) return toolcli::UsageError(kTool, error);
  if (dataDir.empty()) dataDir = plat::ProgramFolder() + "/KarvexData";
  ModelFiles files;
  if (!ReadModelFiles(dataDir, &files, &error)) {
    fprintf(stderr, "retouchquality: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> styleBytes;
  if (!options.style.empty()) {
    const std::string path = options.style.find('/') != std::string::npos
                                 ? options.style
                                 : dataDir + "/styles/" + options.style + ".cng";
    if (!ReadAll(path, &styleBytes)) {
      fprintf(stderr, "retouchquality: cannot read the style %s\n", path.c_str());
      return 1;
    }
  }
  if (!dump.empty()) std::filesystem::create_directories(dump);
  printf("%-28s %6s %6s %6s %6s %6s %7s %5s %5s %5s %6s\n", "photo", "eyes", "hair", "side", "frame",
         "cheeks", "skinsat", "lips", "teeth", "dark", "kept");
  for (const std::string& path : photos) {
    const std::filesystem::path file(path);
    const std::string name = file.parent_path().filename().string() + "-" + file.stem().string();
    Photo photo;
    Session session;
    KVX_ParamTable table{};
    if (!photo.Load(path, &error) || !photo.ToEngine(&error) || !session.Open(files, &error) ||
        !session.FindFaces(photo.Engine(), &error)) {
      printf("%-28s %s\n", name.c_str(), error.c_str());
      continue;
    }
    int32_t pts[2 * KVX_OUTLINE_POINTS] = {};
    int count = 0;
    if (session.FaceCount() > 0 && session.Install(&error))
      KVX_GetFeaturePoints(session.Handle(), 0, pts, &count, nullptr);
    if (count != KVX_OUTLINE_POINTS) {
      printf("%-28s no outlined face\n", name.c_str());
      continue;
    }
    if (resetFlags != 0) {
      // The faces again, with the caller's reset flags (lip forms, adaptive lip mask).
      static int32_t outlines[KVX_MAX_FACES][2 * KVX_OUTLINE_POINTS];
      KVX_OutlineRef refs[KVX_MAX_FACES]{};
      for (int32_t f = 0; f < session.FaceCount(); ++f) {
        int n = 0;
        KVX_GetFeaturePoints(session.Handle(), f, outlines[f], &n, nullptr);
        refs[f] = KVX_OutlineRef{reinterpret_cast<KVX_Point*>(outlines[f]), n};
      }
      KVX_ResetFaceInImage(session.Handle(), photo.Engine(), &session.Faces(), refs, nullptr, nullptr,
                           resetFlags);
    }
    const KVX_Image* image = photo.Engine();
    const std::vector<uint8_t> original(image->plane[0],
                                        image->plane[0] + size_t(image->pitch[0]) * image->height);
    if (!session.LoadStyle(styleBytes, &table, &error)) {
      printf("%-28s %s\n", name.c_str(), error.c_str());
      continue;
    }
    ApplySettings(options.effects, &table);
    std::string warning;
    if (!session.Process(table, nullptr, nullptr, &warning, &error)) {
      printf("%-28s %s\n", name.c_str(), error.c_str());
      continue;
    }
    const Planes before{image->width, image->height, image->pitch[0], original.data()};
    const Planes after{image->width, image->height, image->pitch[0], image->plane[0]};

    // Regions from the outline: eyes 39-62, brows 19-38, nose 63-74, outer lip 75-86.
    const Box eyes = Bounds(pts, 39, 62), brows = Bounds(pts, 19, 38), nose = Bounds(pts, 63, 74),
              mouth = Bounds(pts, 75, 86), leftEye = Bounds(pts, 39, 50), rightEye = Bounds(pts, 51, 62);
    const int32_t ew = std::max(eyes.x1 - eyes.x0, 8);
    const Box eyeRegion{std::min(eyes.x0, brows.x0) - ew / 10, std::min(eyes.y0, brows.y0) - ew / 20,
                        std::max(eyes.x1, brows.x1) + ew / 10, eyes.y1 + ew / 10};
    const Box hair{eyeRegion.x0, eyeRegion.y0 - ew / 2, eyeRegion.x1, eyeRegion.y0};
    const int32_t cheekTop = std::max(leftEye.y1, rightEye.y1) + ew / 12;
    const int32_t cheekBottom = std::max(cheekTop + 4, (nose.y1 + mouth.y0) / 2);
    const Box cheekA{leftEye.x0, cheekTop, std::min(leftEye.x1, nose.x0), cheekBottom};
    const Box cheekB{std::max(rightEye.x0, nose.x1), cheekTop, rightEye.x1, cheekBottom};
    // Temples: outside the contour's top points (0 and 18), a quarter of the eyes' span wide.
    const int32_t edgeA = std::min(pts[0], pts[2]), edgeB = std::max(pts[2 * 18], pts[2 * 17]);
    const int32_t sideTop = brows.y0 - ew / 4, sideBottom = std::max(pts[3], pts[2 * 17 + 1]);
    const Box sideA{edgeA - ew / 4, sideTop, edgeA, sideBottom},
        sideB{edgeB, sideTop, edgeB + ew / 4, sideBottom};
    // Around each eye: its box grown by a third of its width, less the eyes and the brows.
    auto grow = [](Box b) {
      const int32_t d = (b.x1 - b.x0) / 3;
      return Box{b.x0 - d, b.y0 - d, b.x1 + d, b.y1 + d};
    };
    const Box ringA = grow(leftEye), ringB = grow(rightEye), browA = Bounds(pts, 19, 28),
              browB = Bounds(pts, 29, 38);
    auto in = [](Box b, int32_t x, int32_t y) { return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1; };
    auto ring = [&](int32_t x, int32_t y) {
      return !in(leftEye, x, y) && !in(rightEye, x, y) && !in(browA, x, y) && !in(browB, x, y);
    };
    const Box ringBox{std::min(ringA.x0, ringB.x0), std::min(ringA.y0, ringB.y0),
                      std::max(ringA.x1, ringB.x1), std::max(ringA.y1, ringB.y1)};
    auto inRing = [&](int32_t x, int32_t y) { return (in(ringA, x, y) || in(ringB, x, y)) && ring(x, y); };
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    auto pair = [&](Box a, Box b) {
      return ratio(LaplacianVariance(after, a) + LaplacianVariance(after, b),
                   LaplacianVariance(before, a) + LaplacianVariance(before, b));
    };
    const double sideDetail = pair(sideA, sideB), cheekDetail = pair(cheekA, cheekB);
    const double frameDetail =
        ratio(LaplacianVariance(after, ringBox, inRing), LaplacianVariance(before, ringBox, inRing));
    const double eyeDetail = ratio(LaplacianVariance(after, eyeRegion), LaplacianVariance(before, eyeRegion));
    const double hairDetail = ratio(LaplacianVariance(after, hair), LaplacianVariance(before, hair));
    const double satBefore = MeanSaturation(before, cheekA) + MeanSaturation(before, cheekB);
    const double satAfter = MeanSaturation(after, cheekA) + MeanSaturation(after, cheekB);

    Share lips, teeth, dark;
    const Box m = Clip(mouth, before);
    for (int32_t y = m.y0; y < m.y1; ++y)
      for (int32_t x = m.x0; x < m.x1; ++x) {
        if (!Inside(pts, 75, 86, x + 0.5, y + 0.5)) continue;
        double r, g, b;
        before.Rgb(x, y, &r, &g, &b);
        const bool c = Changed(before, after, x, y);
        const double s = before.Saturation(x, y);
        if (before.Y(x, y) < 50)
          dark.Add(c);
        else if (s < 0.22 && before.Y(x, y) > 105)
          teeth.Add(c);
        else if (r > 1.15 * g && s > 0.25)
          lips.Add(c);
      }
    int64_t keptPixels = 0;
    for (int32_t y = 0; y < before.height; ++y)
      for (int32_t x = 0; x < before.width; ++x)
        keptPixels += before.Y(x, y) == after.Y(x, y) && before.U(x, y) == after.U(x, y) &&
                      before.V(x, y) == after.V(x, y);
    printf("%-28s %6.3f %6.3f %6.3f %6.3f %6.3f %7.3f %s %s %s %6.3f%s\n", name.c_str(), eyeDetail,
           hairDetail, sideDetail, frameDetail, cheekDetail, ratio(satAfter, satBefore), lips.Text().c_str(),
           teeth.Text().c_str(), dark.Text().c_str(),
           double(keptPixels) / (double(before.width) * before.height),
           warning.empty() ? "" : " (a step failed)");
    if (!dump.empty()) {
      const int32_t pad = (m.x1 - m.x0) / 4;
      const Box around{m.x0 - pad, m.y0 - pad, m.x1 + pad, m.y1 + pad};
      WritePgm(dump + "/" + name + ".mouth-before.ppm", before, around, true);
      WritePgm(dump + "/" + name + ".mouth-after.ppm", after, around, true);
      std::ofstream points(dump + "/" + name + ".points.txt");
      points << around.x0 << " " << around.y0 << "\n";
      for (int32_t i = 0; i < KVX_OUTLINE_POINTS; ++i) points << pts[2 * i] << " " << pts[2 * i + 1] << "\n";
      KVX_Mask skin{};
      if (KVX_GetSkinMask(session.Handle(), 0, &skin) == KVX_OK && skin.data != nullptr) {
        std::ofstream out(dump + "/" + name + ".skinmask.pgm", std::ios::binary);
        out << "P5\n" << skin.right - skin.left << " " << skin.bottom - skin.top << "\n255\n";
        for (int32_t y = 0; y < skin.bottom - skin.top; ++y)
          out.write(reinterpret_cast<const char*>(skin.data + y * skin.pitch), skin.right - skin.left);
      }
      KVX_Mask lip{};
      if (KVX_GetLipMask(session.Handle(), 0, &lip) == KVX_OK && lip.data != nullptr) {
        std::ofstream out(dump + "/" + name + ".lipmask.pgm", std::ios::binary);
        out << "P5\n" << lip.right - lip.left << " " << lip.bottom - lip.top << "\n255\n";
        for (int32_t y = 0; y < lip.bottom - lip.top; ++y)
          out.write(reinterpret_cast<const char*>(lip.data + y * lip.pitch), lip.right - lip.left);
      }
    }
  }
  return 0;
}
