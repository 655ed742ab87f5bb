/*
 * Turns hand-placed key point lines into faces, rotates photos, and runs single faces through the
 * engine while carrying the points back to photo pixels. ReadHandKeys hands each data line to
 * ParseHandLine, which uses KeyInterOcular as its last check. RunFace has the handle cut a key
 * sheet, takes its maps through SheetMapOf and sends the measured points back through them. The
 * sheet lives in the handle, so all work on it must come before the closing KVX_OutlineByKeySheet
 * call.
 */
#include "tools/outlineeval/EvalCore.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/outline/OutlineFit.h"
#include "engine/outline/SheetKeys.h"
#include "tools/outline/SheetTools.h"

bool ParseHandLine(const std::string& line, HandFace* f, std::string* why) {
  std::vector<std::string> c;
  std::stringstream s(line);
  std::string part;
  while (std::getline(s, part, '\t')) c.push_back(part);
  // getline yields nothing after a final tab, so a line with an empty fourth field counts as 3
  // fields and stops here.
  if (c.size() != 4) {
    *why = "expected 4 tab-separated fields, found " + std::to_string(c.size());
    return false;
  }
  if (c[0] != "cache" && c[0] != "repo") {
    *why = "root must be cache or repo, not '" + c[0] + "'";
    return false;
  }
  // Two dots are refused anywhere in the path, so a name like a..b.jpg fails too.
  if (c[1].empty() || c[1][0] == '/' || c[1].find("..") != std::string::npos) {
    *why = "photo path must be relative and stay below its root";
    return false;
  }
  // The face is filled before its points are checked, so after a false return it may be half
  // written; ReadHandKeys drops it.
  f->root = c[0];
  f->path = c[1];
  f->split = c[2];
  std::istringstream in(c[3]);
  for (auto& p : f->keys)
    for (double& v : p)
      if (!(in >> v) || !std::isfinite(v) || v < 0) {
        *why = "expected 16 x y pairs of non-negative numbers";
        return false;
      }
  std::string rest;
  if (in >> rest) {
    *why = "more than 16 points";
    return false;
  }
  // Negated so that a NaN, which huge coordinates can produce, is refused along with distances of
  // 1 or less.
  if (!(KeyInterOcular(f->keys) > 1)) {
    *why = "the eyes' corners give no inter-ocular distance";
    return false;
  }
  return true;
}

bool ReadHandKeys(const std::string& path, std::vector<HandFace>* faces, std::string* why) {
  std::ifstream in(path);
  if (!in) {
    *why = "cannot read " + path;
    return false;
  }
  std::string line, reason;
  int32_t n = 0;
  while (std::getline(in, line)) {
    // Comments and blank lines count too, so the reported number matches the line in the file.
    ++n;
    if (line.empty() || line[0] == '#') continue;
    HandFace f;
    if (!ParseHandLine(line, &f, &reason)) {
      *why = path + ":" + std::to_string(n) + ": " + reason;
      return false;
    }
    // Faces read before a malformed line stay in the list even though the call returns false.
    faces->push_back(f);
  }
  return true;
}

double KeyInterOcular(const double k[16][2]) {
  // Corners at x 100, 120, 160 and 180 on one level give (160 + 180 - 100 - 120) / 2 = 60.
  return std::hypot((k[4][0] + k[7][0] - k[0][0] - k[3][0]) / 2, (k[4][1] + k[7][1] - k[0][1] - k[3][1]) / 2);
}

RgbPhoto TurnRgb(const RgbPhoto& in, const Turn& turn) {
  RgbPhoto out;
  out.width = turn.outWidth;
  out.height = turn.outHeight;
  out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, 0);
  double m[6];
  // Walking the output and looking back into the input gives each output pixel a value, with no
  // holes.
  turn.InverseMatrix(m);
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) {
      const double sx = m[0] * x + m[1] * y + m[2], sy = m[3] * x + m[4] * y + m[5];
      // floor, not a plain cast, keeps the fractions in 0 to 1 left of the photo: sx = -0.25 gives
      // x0 = -1 and fx = 0.75.
      const int32_t x0 = static_cast<int32_t>(std::floor(sx)), y0 = static_cast<int32_t>(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      uint8_t* o = &out.rgb[(static_cast<size_t>(y) * out.width + x) * 3];
      for (int32_t k = 0; k < 3; ++k) {
        double v = 0;
        for (int32_t j = 0; j < 4; ++j) {
          const int32_t px = x0 + (j & 1), py = y0 + (j >> 1);
          // A neighbour outside the photo adds nothing and the other weights are not scaled up, so
          // edges fade to black: at sx = -0.25 a border value of 200 becomes 150.
          if (px < 0 || py < 0 || px >= in.width || py >= in.height) continue;
          const double w = ((j & 1) ? fx : 1 - fx) * ((j >> 1) ? fy : 1 - fy);
          v += w * in.rgb[(static_cast<size_t>(py) * in.width + px) * 3 + k];
        }
        o[k] = static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
      }
    }
  return out;
}

void TurnPoint(const Turn& turn, double x, double y, double* ox, double* oy) {
  // x and y are copies, so the outputs may point at the same variables the inputs came from.
  turn.Map(x + 0.5, y + 0.5, ox, oy);
  *ox -= 0.5;
  *oy -= 0.5;
}

void SheetMap::ToPhoto(const int32_t sheet[2], double out[2]) const {
  int32_t s[2];
  SheetToSource(sheet, crop, rotation, s);
  SourceToPhoto(s, out);
}

void SheetMap::SourceToPhoto(const int32_t s[2], double out[2]) const {
  const float* m = inverse;
  out[0] = static_cast<double>(m[0]) * s[0] + static_cast<double>(m[1]) * s[1] + m[2];
  out[1] = static_cast<double>(m[3]) * s[0] + static_cast<double>(m[4]) * s[1] + m[5];
}

void SheetMap::ToSheet(const double p[2], int32_t out[2]) const {
  const double a = inverse[0], b = inverse[1], c = inverse[2], d = inverse[3], e = inverse[4], f = inverse[5];
  // Solves the 2x2 part of the inverse map, so det must not be zero. With inverse 2 0 10 0 2 20,
  // photo point (30, 60) gives det 4 and source point (10, 20).
  const double det = a * e - b * d;
  const double x = p[0] - c, y = p[1] - f;
  const int32_t s[2] = {static_cast<int32_t>(std::lround((e * x - b * y) / det)),
                        static_cast<int32_t>(std::lround((a * y - d * x) / det))};
  SourceToSheet(s, crop, rotation, out);
}

SheetMap SheetMapOf(const KVX_Handle* h) {
  SheetMap m;
  m.crop = h->keySheet.crop;
  m.rotation = h->keySheet.rotation;
  std::copy(h->sheetInverse, h->sheetInverse + 6, m.inverse);
  return m;
}

namespace {

void ToPhoto(const SheetMap& map, const int32_t (*in)[2], int32_t n, double (*out)[2]) {
  for (int32_t k = 0; k < n; ++k) map.ToPhoto(in[k], out[k]);
}

}  // namespace

FaceRun RunFace(KVX_Handle* h, int32_t face, const std::vector<uint8_t>& model, const double (*teacher)[2]) {
  // Only the flags start with values; an array holds points only once its step has run, so check
  // the flag first.
  FaceRun r;
  if (!KVX_KeySheetToServer(h, face)) return r;
  const KVX_KeySheet& sheet = h->keySheet;
  if (sheet.image.pixels) {
    r.sheet = true;
    const SheetMap map = SheetMapOf(h);
    int32_t pts[95][2];
    Lineth_PlaceMeanShape(&sheet.faceBox, pts, Lineth_MeanShapeX, Lineth_MeanShapeY);
    ToPhoto(map, pts, 95, r.meanShape);

    int32_t keys[16][2];
    if (Lineth_LocateSheetKeys(h->mgr, &sheet.image, &sheet.faceBox, keys) == 0) {
      r.located = true;
      Lineth_StartShapeRecord work;
      Lineth_BuildStartShape(&work, &sheet.faceBox, keys);
      ToPhoto(map, work.points, 95, r.locatorStart);
      ToPhoto(map, keys, 16, r.locatorKeys);
    }
    if (teacher) {
      // The teacher's outline on the sheet gives the keys the stages start from.
      int32_t onSheet[95][2];
      // Rounding to sheet pixels happens here, so the start shape and fit below begin from
      // slightly moved teacher points.
      for (int32_t k = 0; k < 95; ++k) map.ToSheet(teacher[k], onSheet[k]);
      Lineth_SheetKeys teacherKeys;
      KeysFromOutline(onSheet, &teacherKeys);
      Lineth_StartShapeRecord work;
      Lineth_BuildStartShape(&work, &sheet.faceBox, teacherKeys.point);
      ToPhoto(map, work.points, 95, r.givenStart);
      // pts is reused: the mean shape in it has already been copied out, and the fit overwrites
      // it.
      if (Lineth_FitOutline(h->mgr, model.data(), model.size(), &sheet.image, &sheet.faceBox, &sheet.rotation,
                            &sheet.crop, &teacherKeys, pts) == 0) {
        r.given = true;
        // The fit returns the points in the sheet's source, as the frame maps them.
        for (int32_t k = 0; k < 95; ++k) map.SourceToPhoto(pts[k], r.givenFit[k]);
      }
    }
  }
  // The frame's own fit, mapped back by the frame; it frees the sheet whatever happened.
  KVX_OutlineRef out{nullptr, 0};
  // The count is checked because the loop reads exactly 95 points.
  if (KVX_OutlineByKeySheet(h, &out) == KVX_OK && out.points && out.count == 95) {
    r.fitted = true;
    for (int32_t k = 0; k < 95; ++k) r.chain[k][0] = out.points[k].x, r.chain[k][1] = out.points[k].y;
  }
  return r;
}
