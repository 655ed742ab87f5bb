// The shipped sample portraits enlarged and cut many ways (the whole face inside, 0.3 and 0.72 of
// the cut's height, close to each side, stored as JPEG): every cut's face is found on both of the engine's
// roads, the tools' studio-range 4:2:0 at face scale 36 and the programs' full-range YUYV at the
// application's face scale 32.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/detect/Photo.h"

namespace {

struct Box {
  double left, top, right, bottom;  // right and bottom exclusive
};

// The photo resampled to w x h (bilinear, pixel centres aligned).
RgbPhoto Resize(const RgbPhoto& in, int32_t w, int32_t h) {
  RgbPhoto out;
  out.width = w;
  out.height = h;
  out.rgb.resize(static_cast<size_t>(w) * h * 3);
  const double fx = static_cast<double>(in.width) / w, fy = static_cast<double>(in.height) / h;
  for (int32_t y = 0; y < h; ++y) {
    const double sy = std::max(0.0, (y + 0.5) * fy - 0.5);
    const int32_t y0 = std::min(static_cast<int32_t>(sy), in.height - 1),
                  y1 = std::min(y0 + 1, in.height - 1);
    const double wy = sy - y0;
    for (int32_t x = 0; x < w; ++x) {
      const double sx = std::max(0.0, (x + 0.5) * fx - 0.5);
      const int32_t x0 = std::min(static_cast<int32_t>(sx), in.width - 1),
                    x1 = std::min(x0 + 1, in.width - 1);
      const double wx = sx - x0;
      for (int k = 0; k < 3; ++k) {
        auto at = [&](int32_t px, int32_t py) {
          return in.rgb[(static_cast<size_t>(py) * in.width + px) * 3 + k];
        };
        const double v = (1 - wy) * ((1 - wx) * at(x0, y0) + wx * at(x1, y0)) +
                         wy * ((1 - wx) * at(x0, y1) + wx * at(x1, y1));
        out.rgb[(static_cast<size_t>(y) * w + x) * 3 + k] = static_cast<uint8_t>(std::lround(v));
      }
    }
  }
  return out;
}

// The cut w x h at (x, y), stored as JPEG of quality 92 and read back.
RgbPhoto CutAsJpeg(const RgbPhoto& in, int32_t x, int32_t y, int32_t w, int32_t h) {
  std::vector<uint8_t> cut(static_cast<size_t>(w) * h * 3);
  for (int32_t r = 0; r < h; ++r)
    std::copy_n(&in.rgb[(static_cast<size_t>(y + r) * in.width + x) * 3], static_cast<size_t>(w) * 3,
                &cut[static_cast<size_t>(r) * w * 3]);
  RgbPhoto out;
  tjhandle enc = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const bool packed = tjCompress2(enc, cut.data(), w, 0, h, TJPF_RGB, &jpeg, &size, TJSAMP_420, 92, 0) == 0;
  tjDestroy(enc);
  if (packed) {
    tjhandle dec = tjInitDecompress();
    out.width = w;
    out.height = h;
    out.rgb.resize(cut.size());
    if (tjDecompress2(dec, jpeg, size, out.rgb.data(), w, 0, h, TJPF_RGB, 0) != 0) out.rgb.clear();
    tjDestroy(dec);
  }
  tjFree(jpeg);
  return out;
}

struct Road {
  const char* name;
  DetectSettings settings;
};

std::vector<Road> Roads() {
  DetectSettings tools;  // detectfaces and the evaluation: 4:2:0, face scale 36
  DetectSettings programs;
  programs.faceScale = 32;  // retouch and the application: YUYV, their default face scale
  programs.yuyv = true;
  return {{"I420 36", tools}, {"YUYV 32", programs}};
}

// Whether one of the faces is the true face: its centre inside the box, its side within 0.6 to 1.6
// times the box's.
bool Found(const std::vector<FoundFace>& faces, const Box& truth) {
  for (const FoundFace& f : faces) {
    const double cx = (f.left + f.right + 1) / 2.0, cy = (f.top + f.bottom + 1) / 2.0;
    const double k = (f.right - f.left + 1) / (truth.right - truth.left);
    if (cx >= truth.left && cx < truth.right && cy >= truth.top && cy < truth.bottom && k >= 0.6 && k <= 1.6)
      return true;
  }
  return false;
}

std::string Describe(const std::vector<FoundFace>& faces) {
  std::string s = std::to_string(faces.size()) + " face(s):";
  for (const FoundFace& f : faces)
    s += " [" + std::to_string(f.left) + " " + std::to_string(f.top) + " " + std::to_string(f.right) + " " +
         std::to_string(f.bottom) + " roll " + std::to_string(f.degrees) + "]";
  return s;
}

struct Cut {
  double scale;
  int32_t x, y, w, h;
};

struct Portrait {
  const char* file;
  Box face;  // in the photo as shipped
  std::vector<double> scales;
  std::vector<Cut> more;  // cuts that once lost the face, besides the generated ones
};

// The cuts of one portrait: at each scale, cut heights that give the face 0.3 and 0.72 of the
// height, landscape and portrait shapes, the face centred, high, low, left and right
// within the room the cut leaves; cuts that leave the photo are left out.
std::vector<Cut> CutsOf(const Portrait& p, int32_t width, int32_t height) {
  std::vector<Cut> cuts = p.more;
  for (double s : p.scales) {
    const int32_t W = static_cast<int32_t>(std::lround(width * s)),
                  H = static_cast<int32_t>(std::lround(height * s));
    const Box f{p.face.left * s, p.face.top * s, p.face.right * s, p.face.bottom * s};
    const double side = f.bottom - f.top;
    for (double share : {0.3, 0.72}) {
      for (double aspect : {1.25, 0.8}) {
        const int32_t h = static_cast<int32_t>(side / share), w = static_cast<int32_t>(h * aspect);
        if (w > W || h > H || w < f.right - f.left + 2) continue;
        // Where the face may sit: its box inside the cut, the cut inside the photo.
        const double xLo = std::max(0.0, std::ceil(f.right) - w),
                     xHi = std::min<double>(W - w, std::floor(f.left));
        const double yLo = std::max(0.0, std::ceil(f.bottom) - h),
                     yHi = std::min<double>(H - h, std::floor(f.top));
        if (xLo > xHi || yLo > yHi) continue;
        for (const auto& [ax, ay] :
             {std::pair{0.5, 0.5}, {0.5, 0.15}, {0.5, 0.85}, {0.15, 0.5}, {0.85, 0.5}}) {
          cuts.push_back(Cut{s, static_cast<int32_t>(xLo + ax * (xHi - xLo)),
                             static_cast<int32_t>(yLo + ay * (yHi - yLo)), w, h});
        }
      }
    }
  }
  return cuts;
}

TEST(CutPortraits, EveryCutsFaceIsFoundOnBothRoads) {
  const std::string data = std::string(LUMETRIX_SAMPLES) + "/";
  // grace_hopper: the face box the engine's real-photo tests use; eileen_collins: the astronaut's
  // box of the detector's test data, at the sample's size.
  const std::vector<Portrait> portraits = {
      {"grace_hopper.jpg",
       {180, 139, 368, 327},
       {1.0, 1.6, 1306.0 / 512},
       {{1306.0 / 512, 153, 200, 1000, 800}, {1306.0 / 512, 253, 200, 800, 600}}},
      {"eileen_collins.jpg",
       {175, 76, 268, 168},
       {1.0, 2.0, 3.0},
       {{1.0, 150, 45, 122, 153}, {2.0, 300, 91, 244, 306}}},
  };
  const bool verbose = std::getenv("LUMETRIX_CUTS_VERBOSE") != nullptr;
  for (const Portrait& p : portraits) {
    RgbPhoto photo;
    std::string error;
    ASSERT_TRUE(LoadPhoto(data + p.file, &photo, &error)) << error;
    double lastScale = 0;
    RgbPhoto scaled;
    for (const Cut& c : CutsOf(p, photo.width, photo.height)) {
      if (c.scale != lastScale) {
        lastScale = c.scale;
        scaled = Resize(photo, static_cast<int32_t>(std::lround(photo.width * c.scale)),
                        static_cast<int32_t>(std::lround(photo.height * c.scale)));
      }
      const RgbPhoto cut = CutAsJpeg(scaled, c.x, c.y, c.w, c.h);
      ASSERT_FALSE(cut.rgb.empty());
      const Box truth{p.face.left * c.scale - c.x, p.face.top * c.scale - c.y, p.face.right * c.scale - c.x,
                      p.face.bottom * c.scale - c.y};
      for (const Road& road : Roads()) {
        std::vector<FoundFace> faces;
        ASSERT_EQ(DetectInPhoto(cut, &faces, road.settings), 0);
        const bool found = Found(faces, truth);
        const std::string what = std::string(p.file) + " x" + std::to_string(c.scale).substr(0, 5) + " cut " +
                                 std::to_string(c.w) + "x" + std::to_string(c.h) + "+" + std::to_string(c.x) +
                                 "+" + std::to_string(c.y) + " on " + road.name;
        if (verbose) printf("%s %s: %s\n", found ? "found" : "MISSED", what.c_str(), Describe(faces).c_str());
        EXPECT_TRUE(found) << what << ": " << Describe(faces);
      }
    }
  }
}

}  // namespace
