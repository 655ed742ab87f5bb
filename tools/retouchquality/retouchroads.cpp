// retouchroads [--data DIR] <photo> <null> <first> <second>
// retouchroads --outlines <photo>...
//
// Compares two retouches of one photo (the application's export and the retouch program, say) with
// a run of the same photo through the same save without any effect (<null>: the photo saved as the
// retouches are, so that the save's own losses are not counted as changes). Prints one line:
//   outside1 outside2   share of the pixels outside the faces' skin that a retouch changed by more
//                       than 6 levels in one of R, G and B
//   corr                correlation of the two change maps (per pixel the largest change of R, G
//                       and B) over the whole photo; 1 when neither changed anything
//   chroma1 chroma2     mean chroma the retouch added off the photo's own tint, over the faces'
//                       area: per pixel the distance of its (U, V) from the line through grey along
//                       the null run's mean tint (from grey itself when the photo is grey), after
//                       the retouch less before; for grey and toned photos, where a tint of its own
//                       is a colour the photo did not have
//   tinted1 tinted2     share of the faces' area where that distance grew by more than 6
// With --outlines: per photo the faces the application's road finds (its decode, its working image,
// CKarvexEngine at the detector's face scale) and those the retouch program's road finds, and the
// largest distance between their outline points, face by face (-1 when the face counts differ).
// The faces are those the engine finds on <photo> as the retouch program finds them; their skin is
// the ellipse of each fitted outline's box, raised by 0.4 of its height for the forehead and made a
// tenth larger all round.
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/edit/KarvexEngine.h"
#include "app/edit/YUVImageData.h"
#include "codec/facade/ImageIOTools.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "tools/common/ToolCli.h"
#include "tools/retouch/RetouchPhoto.h"
#include "tools/retouch/Session.h"

namespace {

using namespace retouch;

struct Rgb {
  int32_t w = 0, h = 0, pitch = 0;
  std::vector<uint8_t> px;
  const uint8_t* At(int32_t x, int32_t y) const { return px.data() + static_cast<size_t>(y) * pitch + 3 * x; }
};

bool Read(const std::string& path, Rgb* out) {
  MyApp::CImageIOTools* io = new MyApp::CImageIOTools();
  io->AddRef();
  MyApp::CImageData* image = nullptr;
  const bool ok = io->LoadImage(plat::Utf8ToWide(path).c_str(), &image, 0, CodecPixelBgr24) && image;
  if (ok) {
    MyApp::SIZE size{};
    image->GetSize(&size);
    out->w = size.cx, out->h = size.cy;
    out->pitch = static_cast<int32_t>(MyApp::CImageData::RowBytes(24, static_cast<uint32_t>(size.cx)));
    const uint8_t* rows = static_cast<const uint8_t*>(image->GetData()) + 40;
    out->px.assign(rows, rows + static_cast<size_t>(out->pitch) * out->h);
  }
  ReleaseReference(image);
  ReleaseReference(io);
  return ok;
}

// U and V (less 128) of a B G R pixel, BT.601 full range.
void Chroma(const uint8_t* p, double* u, double* v) {
  const double y = 0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0];
  *u = 0.564 * (p[0] - y), *v = 0.713 * (p[2] - y);
}

int32_t Change(const uint8_t* a, const uint8_t* b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

struct FaceOutline {
  std::vector<KVX_Point> points;
};

std::vector<FaceOutline> AppRoad(const std::string& path) {
  std::vector<FaceOutline> out;
  const std::wstring wide = plat::Utf8ToWide(path);
  MyApp::CAppAutoPtr<MyApp::CImageIOTools> io(new MyApp::CImageIOTools());
  MyApp::CImageData* raw = nullptr;
  if (!io->LoadImage(wide.c_str(), &raw, 0, CodecPixelBgr24)) return out;
  MyApp::CAppAutoPtr<MyApp::CImageData> image;
  image.Attach(raw);
  MyApp::CAppAutoPtr<MyApp::CYUVImageData> yuv(new MyApp::CYUVImageData());
  MyApp::CAppAutoPtr<MyApp::CKarvexEngine> engine(new MyApp::CKarvexEngine());
  if (yuv->FromImageData(image.Get()) != MyApp::S_OK || engine->Create(0) != 1) return out;
  MyApp::CAppAutoPtr<MyApp::CMediaInfo> photo(
      new MyApp::CMediaInfo(wide, 1000, 0, MyApp::kSetKindUser, nullptr));
  MyApp::CAppAutoPtr<MyApp::CFaceInfoSet> set(new MyApp::CFaceInfoSet(wide, 0));
  if (engine->DetectFaceFeaturePoints(photo.Get(), yuv.Get(), set.Get()) != 1) return out;
  for (int32_t i = 0; i < set->GetFaceCount(); ++i) {
    const MyApp::CFaceFeaturePointsParam* p = set->FaceAt(i)->GetFeaturePoints();
    FaceOutline f;
    for (int32_t k = 0; k < MyApp::kOutlinePointCount; ++k)
      f.points.push_back(KVX_Point{p->outline[k].x, p->outline[k].y});
    out.push_back(f);
  }
  return out;
}

std::vector<FaceOutline> ToolRoad(const ModelFiles& files, const std::string& path) {
  std::vector<FaceOutline> out;
  std::string error;
  Photo photo;
  Session session;
  if (!photo.Load(path, &error) || !photo.ToEngine(&error) || !session.Open(files, &error) ||
      !session.FindFaces(photo.Engine(), &error))
    return out;
  for (int32_t i = 0; i < session.FaceCount(); ++i) {
    const KVX_OutlinePoints& o = session.Outline(i);
    if (o.count == KVX_OUTLINE_POINTS)
      out.push_back(FaceOutline{std::vector<KVX_Point>(o.point, o.point + o.count)});
  }
  return out;
}

int Outlines(const ModelFiles& files, const std::vector<std::string>& photos) {
  MyApp::CKarvexEngine::LoadEngineData(plat::ProgramFolder());
  int32_t same = 0;
  for (const std::string& path : photos) {
    const std::vector<FaceOutline> app = AppRoad(path), tool = ToolRoad(files, path);
    int32_t worst = app.size() == tool.size() ? 0 : -1;
    for (size_t f = 0; worst >= 0 && f < app.size(); ++f)
      for (size_t k = 0; k < app[f].points.size(); ++k)
        worst = std::max({worst, std::abs(app[f].points[k].x - tool[f].points[k].x),
                          std::abs(app[f].points[k].y - tool[f].points[k].y)});
    same += worst == 0;
    printf("%s %zu %zu %d\n", path.c_str(), app.size(), tool.size(), worst);
  }
  printf("photos with the same faces and outlines on both roads: %d of %zu\n", same, photos.size());
  return 0;
}

const toolcli::Tool kTool{
    "retouchroads",
    "Usage: retouchroads [--data DIR] PHOTO NULL FIRST SECOND\n"
    "       retouchroads [--data DIR] --outlines PHOTO...",
    "Compares two retouches of a photo against its save without effects: pixels changed outside the\n"
    "faces' skin, the correlation of the two change maps and the chroma added. With --outlines, the\n"
    "faces and outlines the application's road finds against the retouch program's.",
    {{"--data", true}, {"--outlines"}}};

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  std::string dataDir = plat::ProgramFolder() + "/KarvexData";
  std::vector<std::string> args;
  bool outlines = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc)
      dataDir = argv[++i];
    else if (a == "--outlines")
      outlines = true;
    else
      args.push_back(a);
  }
  if (outlines) {
    ModelFiles files;
    std::string error;
    if (!ReadModelFiles(dataDir, &files, &error)) {
      fprintf(stderr, "retouchroads: %s\n", error.c_str());
      return 1;
    }
    return Outlines(files, args);
  }
  if (args.size() != 4) {
    return toolcli::UsageError(kTool, "expected a photo and its three retouched copies");
  }
  std::string error;
  ModelFiles files;
  if (!ReadModelFiles(dataDir, &files, &error)) {
    fprintf(stderr, "retouchroads: %s\n", error.c_str());
    return 1;
  }
  Rgb null, first, second;
  if (!Read(args[1], &null) || !Read(args[2], &first) || !Read(args[3], &second)) {
    fprintf(stderr, "retouchroads: cannot read the images\n");
    return 1;
  }
  if (first.w != null.w || first.h != null.h || second.w != null.w || second.h != null.h) {
    fprintf(stderr, "retouchroads: the images differ in size\n");
    return 1;
  }
  // The faces' skin.
  std::vector<uint8_t> face(static_cast<size_t>(null.w) * null.h, 0);
  Photo photo;
  Session session;
  if (!photo.Load(args[0], &error) || !photo.ToEngine(&error) || !session.Open(files, &error) ||
      !session.FindFaces(photo.Engine(), &error) || !session.Install(&error)) {
    fprintf(stderr, "retouchroads: %s\n", error.c_str());
    return 1;
  }
  for (int32_t f = 0; f < session.FaceCount(); ++f) {
    int32_t pts[2 * KVX_OUTLINE_POINTS] = {};
    int n = 0;
    KVX_GetFeaturePoints(session.Handle(), f, pts, &n, nullptr);
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    if (n == KVX_OUTLINE_POINTS) {
      for (int k = 0; k < n; ++k) {
        x0 = std::min<double>(x0, pts[2 * k]), x1 = std::max<double>(x1, pts[2 * k]);
        y0 = std::min<double>(y0, pts[2 * k + 1]), y1 = std::max<double>(y1, pts[2 * k + 1]);
      }
    } else {
      const KVX_Rect& r = session.Faces().rect[f];
      x0 = r.left, x1 = r.right, y0 = r.top, y1 = r.bottom;
    }
    y0 -= 0.4 * (y1 - y0);
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, rx = 0.55 * (x1 - x0), ry = 0.55 * (y1 - y0);
    if (rx <= 0 || ry <= 0) continue;
    for (int32_t y = std::max(0, static_cast<int32_t>(cy - ry));
         y < std::min(null.h, static_cast<int32_t>(cy + ry) + 1); ++y)
      for (int32_t x = std::max(0, static_cast<int32_t>(cx - rx));
           x < std::min(null.w, static_cast<int32_t>(cx + rx) + 1); ++x) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        if (dx * dx + dy * dy <= 1) face[static_cast<size_t>(y) * null.w + x] = 1;
      }
  }
  double tu = 0, tv = 0;
  for (int32_t y = 0; y < null.h; ++y)
    for (int32_t x = 0; x < null.w; ++x) {
      double u, v;
      Chroma(null.At(x, y), &u, &v);
      tu += u, tv += v;
    }
  const double tint = std::sqrt(tu * tu + tv * tv);
  // Grey photos: mean chroma under one step.
  const bool grey = tint < static_cast<double>(null.w) * null.h;
  auto off = [&](const uint8_t* p) {
    double u, v;
    Chroma(p, &u, &v);
    return grey ? std::sqrt(u * u + v * v) : std::abs(u * tv - v * tu) / tint;
  };
  int64_t outside = 0, inside = 0, changed1 = 0, changed2 = 0, tinted1 = 0, tinted2 = 0;
  double added1 = 0, added2 = 0, s1 = 0, s2 = 0, s11 = 0, s22 = 0, s12 = 0;
  for (int32_t y = 0; y < null.h; ++y)
    for (int32_t x = 0; x < null.w; ++x) {
      const uint8_t *n = null.At(x, y), *a = first.At(x, y), *b = second.At(x, y);
      const double d1 = Change(a, n), d2 = Change(b, n);
      s1 += d1, s2 += d2, s11 += d1 * d1, s22 += d2 * d2, s12 += d1 * d2;
      if (face[static_cast<size_t>(y) * null.w + x]) {
        ++inside;
        const double c = off(n), c1 = off(a) - c, c2 = off(b) - c;
        added1 += std::max(0.0, c1), added2 += std::max(0.0, c2);
        tinted1 += c1 > 6, tinted2 += c2 > 6;
      } else {
        ++outside;
        changed1 += d1 > 6, changed2 += d2 > 6;
      }
    }
  const double count = static_cast<double>(null.w) * null.h;
  const double v1 = s11 / count - (s1 / count) * (s1 / count), v2 = s22 / count - (s2 / count) * (s2 / count);
  const double cov = s12 / count - (s1 / count) * (s2 / count);
  const double corr =
      v1 <= 1e-12 && v2 <= 1e-12 ? 1.0 : (v1 <= 1e-12 || v2 <= 1e-12 ? 0.0 : cov / sqrt(v1 * v2));
  auto share = [](int64_t a, int64_t b) { return b > 0 ? static_cast<double>(a) / b : 0.0; };
  printf("%d %.4f %.4f %.4f %.3f %.3f %.4f %.4f\n", session.FaceCount(), share(changed1, outside),
         share(changed2, outside), corr, inside > 0 ? added1 / inside : 0.0,
         inside > 0 ? added2 / inside : 0.0, share(tinted1, inside), share(tinted2, inside));
  return 0;
}
