// Manifests, image reading, window cutting with augmentation and the engine images of a window.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/detect/Integral.h"
#include "engine/kit/Image.h"
#include "tools/detect/Photo.h"
#include "tools/train/Train.h"

#include <turbojpeg.h>

namespace train {

namespace {

// Accepts an optional minus sign and digits only, so "+5" and "3.0" are refused. The limit of nine
// characters, sign included, keeps r at or below 999999999, so the running product cannot overflow
// int32_t. On failure *v is left as it was.
bool ParseInt(const std::string& s, int32_t* v) {
  if (s.empty() || s.size() > 9) return false;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '-') {
    neg = true;
    i = 1;
  }
  if (i == s.size()) return false;
  int32_t r = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    r = r * 10 + (s[i] - '0');
  }
  *v = neg ? -r : r;
  return true;
}

}  // namespace

// Two row shapes are told apart by the number of tab-separated columns. With up to three,
// everything after the path is boxes as x y w h. With four or more it is a collection row, whose
// boxes are two corners. Rows gather in a local list and reach *out only once the whole text has
// parsed, so a bad line leaves the caller's list untouched.
bool ParseManifest(const std::string& text, const std::string& baseDir, std::vector<ManifestEntry>* out,
                   std::string* error, bool heldOut) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  std::vector<ManifestEntry> entries;
  while (std::getline(in, line)) {
    ++lineNo;
    // With CRLF text getline leaves the carriage return on. Kept, it would become part of the path
    // on a row without boxes and make an empty line look filled.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    ManifestEntry e;
    std::vector<std::string> cols;
    // Empty columns are kept, which the count below depends on: "a\t\tb" gives three columns and a
    // trailing tab adds an empty last one.
    for (size_t start = 0;;) {
      const size_t tab = line.find('\t', start);
      cols.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    const std::string where = "line " + std::to_string(lineNo) + ": ";
    e.path = cols[0];
    if (e.path.empty()) {
      *error = where + "empty path";
      return false;
    }
    // Four columns already count as a collection row, so a row with its boxes column missing is
    // reported rather than read as plain numbers.
    const bool collection = cols.size() >= 4;
    if (collection) {
      if (cols.size() != 5 && cols.size() != 6) {
        *error = where +
                 "a collection row has five columns (path, split, kind, source, boxes) and may have a sixth "
                 "(pose per box)";
        return false;
      }
      if (cols[1] != "train" && cols[1] != "heldout") {
        *error = where + "unknown split: " + cols[1];
        return false;
      }
      static const struct {
        const char* name;
        PhotoKind kind;
      } kKinds[] = {{"faces", PhotoKind::Faces},
                    {"teacher", PhotoKind::Faces},  // boxes of a teacher detector
                    {"crop", PhotoKind::Crop},
                    {"negative", PhotoKind::Negative},
                    {"unlabelled", PhotoKind::Unlabelled}};
      bool known = false;
      for (const auto& k : kKinds) {
        if (cols[2] == k.name) {
          e.kind = k.kind;
          known = true;
        }
      }
      if (!known) {
        *error = where + "unknown kind: " + cols[2];
        return false;
      }
    }
    if (cols.size() > 1) {
      // A plain row hands over all the text after its first tab. The extraction splits at any
      // white space, so its numbers may be parted by tabs or spaces.
      std::istringstream nums(collection ? cols[4] : line.substr(line.find('\t') + 1));
      std::vector<int32_t> v;
      std::string tok;
      while (nums >> tok) {
        int32_t n;
        if (!ParseInt(tok, &n)) {
          *error = where + "not a number: " + tok;
          return false;
        }
        v.push_back(n);
      }
      if (v.size() % 4 != 0) {
        *error = where + "boxes need four numbers each";
        return false;
      }
      for (size_t i = 0; i < v.size(); i += 4) {
        FaceBox b{v[i], v[i + 1], v[i + 2], v[i + 3]};
        if (collection) {
          // Collection corners become a size here: "10 20 50 80" gives x 10, y 20, w 40, h 60.
          // ParseInt's nine-character limit keeps these differences within int32_t. Corners in the
          // wrong order come out zero or negative and fail the area check that follows.
          b.w -= b.x;
          b.h -= b.y;
        }
        if (b.w <= 0 || b.h <= 0) {
          *error = where + "box with no area";
          return false;
        }
        e.faces.push_back(b);
      }
      if (collection && cols.size() == 6) {
        // Pose per box: yaw, roll and pitch in degrees.
        std::istringstream pose(cols[5]);
        std::vector<double> a;
        double x;
        while (pose >> x) a.push_back(x);
        // The loop stops at the end of the column or at text that is no number; eof tells the two
        // apart. An empty pose column passes only when the row has no boxes.
        if (!pose.eof() || a.size() != 3 * e.faces.size()) {
          *error = where + "the pose column needs three numbers per box";
          return false;
        }
        // The third number of each group, the pitch, counts towards the length check but is not
        // stored.
        for (size_t i = 0; i < e.faces.size(); ++i) {
          e.faces[i].yaw = a[3 * i];
          e.faces[i].roll = a[3 * i + 1];
        }
      }
      // Rows of kind "teacher" pass as well, since the table maps them to PhotoKind::Faces.
      if (collection && !e.faces.empty() && e.kind != PhotoKind::Faces) {
        *error = where + "boxes on a row of kind " + cols[2];
        return false;
      }
    }
    // The split is applied after all checks, so a malformed row stops the parse even when it
    // belongs to the split not asked for. Plain rows have no split and are returned only when
    // heldOut is false.
    if ((collection && cols[1] == "heldout") != heldOut) continue;
    // Only a plain row turns negative for want of boxes. A collection row keeps the kind it names,
    // so a "faces" row with an empty box column stays Faces.
    if (!collection && e.faces.empty()) e.kind = PhotoKind::Negative;
    // Reading path[0] is valid because empty paths were refused above. Only a leading slash marks
    // a path as absolute.
    if (!baseDir.empty() && e.path[0] != '/') e.path = baseDir + "/" + e.path;
    entries.push_back(std::move(e));
  }
  *out = std::move(entries);
  return true;
}

// Image paths are resolved against the manifest's own folder, not the working directory. A
// manifest named without a folder gives an empty dir, and ParseManifest then leaves the paths as
// they are. Its line errors get the manifest's path in front.
bool ReadManifest(const std::string& path, std::vector<ManifestEntry>* out, std::string* error,
                  bool heldOut) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *error = path + ": cannot be read";
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string dir = std::filesystem::path(path).parent_path().string();
  if (!ParseManifest(ss.str(), dir, out, error, heldOut)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

namespace {

bool LoadPgm(const std::string& path, GrayImage* out, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int32_t w = 0, h = 0, maxv = 0;
  f >> magic;
  // Header fields may be parted by white space and by comment lines starting with '#', in any mix,
  // so this runs before each number.
  auto skip = [&] {
    f >> std::ws;
    while (f.peek() == '#') {
      std::string c;
      std::getline(f, c);
      f >> std::ws;
    }
  };
  skip();
  f >> w;
  skip();
  f >> h;
  skip();
  f >> maxv;
  // A failed open or a missing number also ends here, through the stream state. Requiring maxv 255
  // fixes one byte per pixel, which the single block read below relies on.
  if (!f || magic != "P5" || w <= 0 || h <= 0 || w > 65535 || h > 65535 || maxv != 255) {
    *error = path + ": not an 8-bit binary PGM";
    return false;
  }
  // Exactly one white space byte separates the header from the pixels. Calling skip() here instead
  // would swallow leading pixels whose values happen to be white space or '#'.
  f.get();
  out->width = w;
  out->height = h;
  // The product is formed in size_t because 65535 * 65535 does not fit in int32_t.
  out->px.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  f.read(reinterpret_cast<char*>(out->px.data()), static_cast<std::streamsize>(out->px.size()));
  if (!f) {
    *error = path + ": truncated";
    return false;
  }
  return true;
}

std::string Lower(std::string s) {
  // The cast to unsigned char matters for bytes above 127: tolower is undefined for negative
  // values other than EOF.
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The extension alone, in any letter case, picks the reader: ".pgm" is read as grey directly, the
// rest goes through LoadPhoto and is reduced to luma.
bool LoadGray(const std::string& path, GrayImage* out, std::string* error) {
  if (Lower(std::filesystem::path(path).extension().string()) == ".pgm") return LoadPgm(path, out, error);
  RgbPhoto photo;
  if (!LoadPhoto(path, &photo, error)) return false;
  out->width = photo.width;
  out->height = photo.height;
  out->px.resize(static_cast<size_t>(photo.width) * static_cast<size_t>(photo.height));
  for (size_t i = 0; i < out->px.size(); ++i) {
    const uint8_t* p = &photo.rgb[3 * i];
    // The weights add up to 256, so the shift divides by their total and 128 rounds to nearest. A
    // grey pixel keeps its value: 200 gives (200 * 256 + 128) >> 8 = 200.
    out->px[i] = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
  }
  return true;
}

// As LoadGray, but each colour channel is multiplied by its gain before the reduction to grey.
// With all gains 1 the result equals LoadGray's.
bool LoadGrayCast(const std::string& path, const double gains[3], GrayImage* out, std::string* error) {
  if (Lower(std::filesystem::path(path).extension().string()) == ".pgm") {
    if (!LoadPgm(path, out, error)) return false;
    // A grey file has no channels to tint, so only the mean gain is left to apply, as a change of
    // brightness.
    const double g = (gains[0] + gains[1] + gains[2]) / 3;
    for (uint8_t& v : out->px) v = static_cast<uint8_t>(std::min(255.0, v * g + 0.5));
    return true;
  }
  RgbPhoto photo;
  if (!LoadPhoto(path, &photo, error)) return false;
  out->width = photo.width;
  out->height = photo.height;
  out->px.resize(static_cast<size_t>(photo.width) * static_cast<size_t>(photo.height));
  // Each entry already holds the gained, rounded, clipped and weighted value, leaving three
  // lookups and a shift per pixel. Clipping comes before weighting, so a channel saturates by
  // itself: red 230 at gain 1.2 counts as 255, not 276.
  int32_t lut[3][256];
  static const int32_t kWeight[3] = {77, 150, 29};
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v)
      lut[c][v] = kWeight[c] * static_cast<int32_t>(std::min(255.0, v * gains[c] + 0.5));
  for (size_t i = 0; i < out->px.size(); ++i) {
    const uint8_t* q = &photo.rgb[3 * i];
    out->px[i] = static_cast<uint8_t>((lut[0][q[0]] + lut[1][q[1]] + lut[2][q[2]] + 128) >> 8);
  }
  return true;
}

// Fills gains with three factors whose product is 1: the components of v sum to zero, so the
// exponents cancel. With a = 0 and t = 0.2 the gains are about 1.18, 0.92 and 0.92.
void RandomCast(double strength, std::mt19937& rng, double gains[3]) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // A direction in the plane orthogonal to grey (1, 1, 1): an angle picks the light's hue.
  const double a = 2 * M_PI * u(rng);
  const double v[3] = {cos(a) * sqrt(2.0 / 3.0), cos(a - 2 * M_PI / 3) * sqrt(2.0 / 3.0),
                       cos(a + 2 * M_PI / 3) * sqrt(2.0 / 3.0)};
  // The size of the cast lies between half of strength and all of it, so a non-zero strength never
  // gives a nearly neutral draw.
  const double t = strength * (0.5 + 0.5 * u(rng));
  for (int c = 0; c < 3; ++c) gains[c] = exp(t * v[c]);
}

// Keeps an upright ellipse of the face and fills the corners from the background. Both images are
// read at the same coordinates, so the background must be at least as large as the face.
GrayImage PasteOnBackground(const GrayImage& face, const GrayImage& background) {
  GrayImage out = face;
  const double cx = (face.width - 1) / 2.0, cy = (face.height - 1) / 2.0;
  const double ax = 0.44 * face.width, ay = 0.5 * face.height;
  // The edge is about two pixels wide along the shorter half-axis, expressed in units of r. For a
  // 20 by 20 face ax is 8.8 and feather 0.227, so keep falls from 1 at r = 0.886 to 0 at r =
  // 1.114.
  const double feather = 2.0 / std::max(1.0, std::min(ax, ay));
  for (int32_t y = 0; y < face.height; ++y)
    for (int32_t x = 0; x < face.width; ++x) {
      const double dx = (x - cx) / ax, dy = (y - cy) / ay;
      const double r = sqrt(dx * dx + dy * dy);
      // 1 inside, 0 outside, linear across the feathered edge.
      const double keep = std::clamp((1.0 + feather / 2 - r) / feather, 0.0, 1.0);
      const double v = face.At(x, y) * keep + background.At(x, y) * (1 - keep);
      out.px[static_cast<size_t>(y) * static_cast<size_t>(face.width) + static_cast<size_t>(x)] =
          static_cast<uint8_t>(lround(v));
    }
  return out;
}

// Looks at the folder itself, not its subfolders. A folder that cannot be opened sets ec and gives
// an empty list instead of an exception.
std::vector<std::string> ListImages(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (!e.is_regular_file()) continue;
    const std::string ext = Lower(e.path().extension().string());
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".pgm") files.push_back(e.path().string());
  }
  // Directory iteration has no defined order; sorting gives the same list each time, which seeded
  // random draws over it need to be repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

// Resamples a turned square of the photo to kWindow by kWindow. The centre and side are in photo
// coordinates where pixel i spans i to i + 1, hence the half pixel taken off before sampling. The
// square may reach past the photo or be smaller than the window.
GrayImage CutWindow(const GrayImage& img, double cx, double cy, double side, double degrees, bool mirror,
                    bool mirrorFace) {
  GrayImage w;
  w.width = w.height = kWindow;
  w.px.resize(kWindow * kWindow);
  const double a = degrees * M_PI / 180.0;
  const double ca = cos(a), sa = sin(a);
  const double step = side / kWindow;
  // Enough samples per axis to average the source over each window pixel.
  const int32_t n = std::clamp(static_cast<int32_t>(ceil(step)), 1, 4);
  auto sample = [&](double x, double y) {
    // Clamping repeats the photo's border pixels wherever the window hangs over the edge, and
    // keeps the four reads below in range.
    x = std::clamp(x, 0.0, img.width - 1.0);
    y = std::clamp(y, 0.0, img.height - 1.0);
    const int32_t x0 = static_cast<int32_t>(x), y0 = static_cast<int32_t>(y);
    const int32_t x1 = std::min(x0 + 1, img.width - 1), y1 = std::min(y0 + 1, img.height - 1);
    const double fx = x - x0, fy = y - y0;
    return (img.At(x0, y0) * (1 - fx) + img.At(x1, y0) * fx) * (1 - fy) +
           (img.At(x0, y1) * (1 - fx) + img.At(x1, y1) * fx) * fy;
  };
  for (int32_t r = 0; r < kWindow; ++r) {
    for (int32_t c = 0; c < kWindow; ++c) {
      double acc = 0;
      for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
          // Window coordinates centred on 0, y down; a turn of the face by +degrees on
          // screen (counter-clockwise) is undone by reading the source turned back.
          double u = ((c + (j + 0.5) / n) - kWindow / 2.0) * step;
          const double v = ((r + (i + 0.5) / n) - kWindow / 2.0) * step;
          // Flipping u before the turn gives the exact left-right image of the unmirrored window,
          // so the turn appears reversed as well. With mirrorFace the flip is applied to dx after
          // the turn: the photo is mirrored about cx and the face keeps the same turn.
          if (mirror && !mirrorFace) u = -u;
          // At 90 degrees this gives dx = v and dy = -u, so the top of the window reads the photo
          // to the left of the centre, where the top of a face turned counter-clockwise lies.
          const double dx = u * ca + v * sa;
          acc += sample(cx + (mirror && mirrorFace ? -dx : dx) - 0.5, cy - u * sa + v * ca - 0.5);
        }
      }
      w.px[static_cast<size_t>(r * kWindow + c)] =
          static_cast<uint8_t>(std::clamp(acc / (n * n) + 0.5, 0.0, 255.0));
    }
  }
  return w;
}

// Moves pixels without resampling, so no detail is lost, and width and height change places.
GrayImage TurnQuarter(const GrayImage& img, bool clockwise) {
  GrayImage out{img.height, img.width, std::vector<uint8_t>(img.px.size())};
  for (int32_t y = 0; y < img.height; ++y) {
    for (int32_t x = 0; x < img.width; ++x) {
      // The top-left pixel goes to the top-right corner when turning clockwise and to the
      // bottom-left otherwise.
      const int32_t nx = clockwise ? img.height - 1 - y : y, ny = clockwise ? x : img.width - 1 - x;
      out.px[static_cast<size_t>(ny) * static_cast<size_t>(out.width) + static_cast<size_t>(nx)] =
          img.At(x, y);
    }
  }
  return out;
}

// A Gaussian blur done as a row pass and then a column pass, with border pixels repeated. sigma
// must be above zero because the weights divide by its square.
GrayImage BlurWindow(const GrayImage& w, double sigma) {
  // The kernel ends at 2.5 sigma: 0.8 gives r = 2 and five weights.
  const int32_t r = std::max(1, static_cast<int32_t>(ceil(2.5 * sigma)));
  std::vector<double> k(static_cast<size_t>(2 * r + 1));
  double sum = 0;
  for (int32_t i = -r; i <= r; ++i)
    sum += k[static_cast<size_t>(i + r)] = exp(-0.5 * i * i / (sigma * sigma));
  // Scaling the cut-off kernel to a sum of 1 keeps the brightness of the window unchanged.
  for (double& v : k) v /= sum;
  // The row pass stays in double so that rounding to bytes happens once, after the column pass.
  std::vector<double> tmp(w.px.size());
  for (int32_t y = 0; y < w.height; ++y)
    for (int32_t x = 0; x < w.width; ++x) {
      double acc = 0;
      for (int32_t i = -r; i <= r; ++i)
        acc += k[static_cast<size_t>(i + r)] * w.At(std::clamp(x + i, 0, w.width - 1), y);
      tmp[static_cast<size_t>(y * w.width + x)] = acc;
    }
  GrayImage out = w;
  for (int32_t y = 0; y < w.height; ++y)
    for (int32_t x = 0; x < w.width; ++x) {
      double acc = 0;
      for (int32_t i = -r; i <= r; ++i)
        acc += k[static_cast<size_t>(i + r)] *
               tmp[static_cast<size_t>(std::clamp(y + i, 0, w.height - 1) * w.width + x)];
      out.px[static_cast<size_t>(y * w.width + x)] = static_cast<uint8_t>(std::clamp(acc + 0.5, 0.0, 255.0));
    }
  return out;
}

// Compresses and decompresses the window to leave real JPEG artefacts in it. out begins as a copy
// of the input, so the window comes back unchanged when a handle cannot be made or the compression
// fails.
GrayImage JpegWindow(const GrayImage& w, int32_t quality) {
  GrayImage out = w;
  tjhandle enc = tjInitCompress(), dec = tjInitDecompress();
  // A null buffer with size 0 lets TurboJPEG allocate the output itself, which is why it has to be
  // released with tjFree.
  unsigned char* jpg = nullptr;
  unsigned long size = 0;
  if (enc && dec &&
      tjCompress2(enc, w.px.data(), w.width, w.width, w.height, TJPF_GRAY, &jpg, &size, TJSAMP_GRAY, quality,
                  0) == 0)
    tjDecompress2(dec, jpg, size, out.px.data(), w.width, w.width, w.height, TJPF_GRAY, 0);
  if (jpg) tjFree(jpg);
  if (enc) tjDestroy(enc);
  if (dec) tjDestroy(dec);
  return out;
}

// An exponent above 1 darkens the mid-tones and one below 1 lightens them, while 0 and 255 stay
// put. With exponent 2, 128 becomes 64.
GrayImage GammaWindow(const GrayImage& w, double exponent) {
  uint8_t lut[256];
  for (int32_t v = 0; v < 256; ++v)
    lut[v] = static_cast<uint8_t>(std::clamp(255.0 * pow(v / 255.0, exponent) + 0.5, 0.0, 255.0));
  GrayImage out = w;
  for (uint8_t& p : out.px) p = lut[p];
  return out;
}

// Adds a linear change of brightness along the given direction, leaving the centre as it is. y
// points down, so 90 degrees brightens the bottom.
GrayImage RampWindow(const GrayImage& w, double degrees, double amount) {
  const double a = degrees * M_PI / 180.0, dx = cos(a), dy = sin(a);
  const double cx = (w.width - 1) / 2.0, cy = (w.height - 1) / 2.0;
  const double reach = std::max(1.0, std::max(cx, cy));
  GrayImage out = w;
  for (int32_t y = 0; y < w.height; ++y)
    for (int32_t x = 0; x < w.width; ++x) {
      // t is 1 at the middle of the far edge of a square window and about 1.41 in a corner along a
      // diagonal. With amount 20 at 0 degrees, the right column gains 20 and the left loses 20.
      const double t = ((x - cx) * dx + (y - cy) * dy) / reach;
      uint8_t& p = out.px[static_cast<size_t>(y * w.width + x)];
      p = static_cast<uint8_t>(std::clamp(p + amount * t + 0.5, 0.0, 255.0));
    }
  return out;
}

// Each pixel takes its own draw in row order, so the window's size decides how far rng advances.
GrayImage NoiseWindow(const GrayImage& w, double sigma, std::mt19937& rng) {
  std::normal_distribution<double> n(0.0, sigma);
  GrayImage out = w;
  for (uint8_t& p : out.px) p = static_cast<uint8_t>(std::clamp(p + n(rng) + 0.5, 0.0, 255.0));
  return out;
}

// Throws detail away by averaging down to side by side pixels and enlarging again to the old size.
// A side that is not smaller than both dimensions, or not positive, returns the window unchanged.
GrayImage LowResWindow(const GrayImage& w, int32_t side) {
  if (side <= 0 || side >= w.width || side >= w.height) return w;
  // Area average down: each small pixel covers a w.width / side wide part of the window.
  const double sx = static_cast<double>(w.width) / side, sy = static_cast<double>(w.height) / side;
  std::vector<double> small(static_cast<size_t>(side * side));
  for (int32_t r = 0; r < side; ++r)
    for (int32_t c = 0; c < side; ++c) {
      const double x0 = c * sx, x1 = (c + 1) * sx, y0 = r * sy, y1 = (r + 1) * sy;
      double acc = 0, area = 0;
      for (int32_t y = static_cast<int32_t>(y0); y < std::min(w.height, static_cast<int32_t>(ceil(y1))); ++y)
        for (int32_t x = static_cast<int32_t>(x0); x < std::min(w.width, static_cast<int32_t>(ceil(x1)));
             ++x) {
          // Source pixels cut by a cell's edge count by the part inside. From 20 to 8, sx is 2.5
          // and cell 1 spans 2.5 to 5: column 2 weighs 0.5, columns 3 and 4 weigh 1.
          const double cover = (std::min(x1, x + 1.0) - std::max(x0, static_cast<double>(x))) *
                               (std::min(y1, y + 1.0) - std::max(y0, static_cast<double>(y)));
          acc += cover * w.At(x, y);
          area += cover;
        }
      small[static_cast<size_t>(r * side + c)] = acc / area;
    }
  // Bilinear up, pixel centres aligned.
  GrayImage out = w;
  for (int32_t y = 0; y < w.height; ++y)
    for (int32_t x = 0; x < w.width; ++x) {
      // The outermost pixels lie beyond the centres of the small ones, so the position is clamped:
      // for x = 0 and sx = 2.5 it would be -0.3.
      const double u = std::clamp((x + 0.5) / sx - 0.5, 0.0, side - 1.0);
      const double v = std::clamp((y + 0.5) / sy - 0.5, 0.0, side - 1.0);
      const int32_t u0 = static_cast<int32_t>(u), v0 = static_cast<int32_t>(v);
      const int32_t u1 = std::min(u0 + 1, side - 1), v1 = std::min(v0 + 1, side - 1);
      const double fu = u - u0, fv = v - v0;
      auto at = [&](int32_t c, int32_t r) { return small[static_cast<size_t>(r * side + c)]; };
      const double val = (at(u0, v0) * (1 - fu) + at(u1, v0) * fu) * (1 - fv) +
                         (at(u0, v1) * (1 - fu) + at(u1, v1) * fu) * fv;
      out.px[static_cast<size_t>(y * w.width + x)] = static_cast<uint8_t>(std::clamp(val + 0.5, 0.0, 255.0));
    }
  return out;
}

GrayImage DarkWindow(const GrayImage& w, double level) {
  GrayImage out = w;
  for (uint8_t& p : out.px) p = static_cast<uint8_t>(std::clamp(p * level + 0.5, 0.0, 255.0));
  return out;
}

// Pulls every pixel towards the mean, lowering contrast but not overall brightness. With mean 100
// and keep 0.5, 180 becomes 140. The lower bound of 1 on the count avoids dividing by zero for an
// empty window.
GrayImage FlatWindow(const GrayImage& w, double keep) {
  double mean = 0;
  for (uint8_t p : w.px) mean += p;
  mean /= static_cast<double>(std::max<size_t>(1, w.px.size()));
  GrayImage out = w;
  for (uint8_t& p : out.px) p = static_cast<uint8_t>(std::clamp(mean + (p - mean) * keep + 0.5, 0.0, 255.0));
  return out;
}

namespace {

// The gain works about the window's mean and so changes contrast only; the offset then shifts the
// brightness.
void Light(GrayImage* w, const Augment& aug, std::mt19937& rng) {
  std::uniform_real_distribution<double> g(1 - aug.gainJitter, 1 + aug.gainJitter);
  std::uniform_int_distribution<int32_t> o(-aug.offsetJitter, aug.offsetJitter);
  const double gain = g(rng);
  const int32_t off = o(rng);
  double mean = 0;
  for (uint8_t p : w->px) mean += p;
  mean /= static_cast<double>(w->px.size());
  for (uint8_t& p : w->px)
    p = static_cast<uint8_t>(std::clamp((p - mean) * gain + mean + off + 0.5, 0.0, 255.0));
}

// A copy of the photo around the face (centre cx, cy; square box of side `side`) with glasses
// drawn on it: two lens rims joined by a bridge, temples towards the box's sides, the lenses clear,
// tinted or dark. The eyes are placed from the box alone (about an eighth of its side above its
// centre, a fifth to either side), the teachers' boxes being framed alike. The copy reaches a side
// from the centre each way, enough for every jittered window; (*ox, *oy) is its top-left corner in
// the photo.
GrayImage WithGlasses(const GrayImage& img, double cx, double cy, double side, std::mt19937& rng, int32_t* ox,
                      int32_t* oy) {
  std::uniform_real_distribution<double> p(0.0, 1.0);
  auto in = [&](double a, double b) { return a + (b - a) * p(rng); };
  // Lens position and radii, like the line width t, are fractions of the box's side measured from
  // its centre, so the glasses scale with the face.
  const double ex = in(0.18, 0.23), ey = in(-0.16, -0.08), rx = in(0.10, 0.14), ry = in(0.065, 0.10);
  const double t = in(0.012, 0.03);
  const double kind = p(rng);
  // Half of the draws leave the lenses clear, three in ten tint them and two in ten make them
  // dark.
  const double lens = kind < 0.5 ? 1.0 : kind < 0.8 ? in(0.6, 0.85) : in(0.1, 0.3);
  const double frame = p(rng) < 0.7 ? in(10, 60) : in(140, 220);
  const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(cx - side)));
  const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(cy - side)));
  const int32_t x1 = std::min(img.width, static_cast<int32_t>(std::ceil(cx + side)) + 1);
  const int32_t y1 = std::min(img.height, static_cast<int32_t>(std::ceil(cy + side)) + 1);
  GrayImage g;
  // A box wholly outside the photo would give a zero or negative size; the lower bound keeps one
  // pixel, and the clamped sx and sy below keep its read inside the photo.
  g.width = std::max(1, x1 - x0);
  g.height = std::max(1, y1 - y0);
  g.px.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height), 0);
  for (int32_t y = 0; y < g.height; ++y) {
    for (int32_t x = 0; x < g.width; ++x) {
      const int32_t sx = std::min(img.width - 1, x0 + x), sy = std::min(img.height - 1, y0 + y);
      double v = img.px[static_cast<size_t>(sy) * static_cast<size_t>(img.width) + static_cast<size_t>(sx)];
      const double a = (x0 + x + 0.5 - cx) / side, b = (y0 + y + 0.5 - cy) / side;
      bool rim = false;
      for (const double lx : {-ex, ex}) {
        // q is 1 on the lens outline, below 1 inside and above 1 outside. Multiplying the distance
        // from 1 by the smaller radius turns it into a rough length in box sides, comparable with
        // t.
        const double q = std::hypot((a - lx) / rx, (b - ey) / ry);
        if (std::abs(q - 1) * std::min(rx, ry) < t / 2)
          rim = true;
        else if (q < 1)
          v *= lens;
      }
      const double bar = ey - 0.4 * ry;
      // Bridge and temples share one horizontal bar. With ex 0.2 and rx 0.12 the bridge covers |a|
      // below 0.08 and the temples 0.32 to 0.5.
      if (std::abs(b - bar) < t / 2 &&
          (std::abs(a) < ex - rx || (std::abs(a) > ex + rx && std::abs(a) < 0.5)))
        rim = true;
      if (rim) v = frame;
      g.px[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)] =
          static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
    }
  }
  *ox = x0;
  *oy = y0;
  return g;
}

// Every copy appends one window, or two with aug.mirror. Copy 0 is always the plain one, without
// jitter or changes of light; CutSmallFaces and the glasses branch rely on it coming first so that
// they can drop it.
void Cut(const GrayImage& img, double cx, double cy, double side, const Augment& aug, int32_t copies,
         std::mt19937& rng, std::vector<GrayImage>* out) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t k = 0; k < copies; ++k) {
    const bool plain = k == 0;
    if (!plain && aug.glasses > 0 && (u(rng) + 1) / 2 < aug.glasses) {
      // This copy (and its mirror) cut from the face with glasses on: the nested cut's first
      // window is its unjittered one, which is dropped, so only its jittered window is kept.
      int32_t ox = 0, oy = 0;
      const GrayImage g = WithGlasses(img, cx, cy, side, rng, &ox, &oy);
      Augment plainGlasses = aug;
      // With the share at zero the nested call cannot enter this branch again, which ends the
      // recursion after one level.
      plainGlasses.glasses = 0;
      std::vector<GrayImage> two;
      // The centre is moved into the copy's coordinates by taking off its top-left corner.
      Cut(g, cx - ox, cy - oy, side, plainGlasses, 2, rng, &two);
      for (size_t i = aug.mirror ? 2 : 1; i < two.size(); ++i) out->push_back(std::move(two[i]));
      continue;
    }
    const double s = side * aug.windowScale * (plain ? 1.0 : 1.0 + aug.scaleJitter * u(rng));
    const double dx = plain ? 0 : aug.shiftJitter * side * u(rng);
    const double dy = plain ? 0 : aug.shiftJitter * side * u(rng);
    double rot = aug.rotation + (plain ? 0 : aug.rotJitter * u(rng));
    // Such a copy draws its turn from the wide range rollMax in place of the usual rotJitter, not
    // on top of it.
    if (!plain && aug.rollShare > 0 && (u(rng) + 1) / 2 < aug.rollShare)
      rot = aug.rotation + aug.rollMax * u(rng);
    // A copy and its mirror share position, size and turn, but each draws its own light, blur and
    // noise.
    for (int m = 0; m < (aug.mirror ? 2 : 1); ++m) {
      GrayImage w = CutWindow(img, cx + dx, cy + dy, s, rot, m == 1, aug.mirrorFace);
      if (!plain) {
        Light(&w, aug, rng);
        std::uniform_real_distribution<double> p(0.0, 1.0);
        if (p(rng) < aug.blur) w = BlurWindow(w, 0.4 + 0.8 * p(rng));
        // When gamma is zero no draw is made, and likewise for gradient, lowRes, lowLight, flat
        // and noise, so a disabled effect leaves the random sequence alone. The blur and jpeg
        // tests draw in either case.
        if (aug.gamma > 0) {
          const double e = 1 + aug.gamma * p(rng);
          // Taking e or 1 / e with equal chance balances darkening against lightening.
          w = GammaWindow(w, p(rng) < 0.5 ? e : 1 / e);
        }
        if (aug.gradient > 0 && p(rng) < aug.gradient) w = RampWindow(w, 360 * p(rng), 12 + 36 * p(rng));
        if (aug.lowRes > 0 && p(rng) < aug.lowRes) w = LowResWindow(w, 8 + static_cast<int32_t>(8 * p(rng)));
        if (aug.lowLight > 0 && p(rng) < aug.lowLight)
          w = NoiseWindow(DarkWindow(w, 0.25 + 0.35 * p(rng)), 1.5 + 3.5 * p(rng), rng);
        if (aug.flat > 0 && p(rng) < aug.flat) w = FlatWindow(w, 0.35 + 0.35 * p(rng));
        if (aug.noise > 0 && p(rng) < aug.noise) w = NoiseWindow(w, 2 + 6 * p(rng), rng);
        // Compression comes last so that its artefacts cover the noise and all the other changes.
        // The quality lies between 30 and 89.
        if (p(rng) < aug.jpeg) w = JpegWindow(w, 30 + static_cast<int32_t>(60 * p(rng)));
      }
      out->push_back(std::move(w));
    }
  }
}

}  // namespace

// The box becomes a square on its centre with the longer side as its side; Cut then applies
// windowScale.
void CutPositives(const GrayImage& img, const FaceBox& box, const Augment& aug, std::mt19937& rng,
                  std::vector<GrayImage>* out) {
  Cut(img, box.x + box.w / 2.0, box.y + box.h / 2.0, std::max(box.w, box.h), aug, aug.copies, rng, out);
}

void CutSmallFaces(const GrayImage& img, const FaceBox& box, const Augment& aug, std::mt19937& rng,
                   std::vector<GrayImage>* out) {
  if (aug.smallFaces <= 0) return;
  std::uniform_real_distribution<double> t(1.0, 1.5);
  const double side = std::max(box.w, box.h) * aug.windowScale;
  // Cut's first window is the unjittered one, which the photo's own size already gave: each draw
  // asks for two and keeps the jittered second (and its mirror).
  for (int32_t k = 0; k < aug.smallFaces; ++k) {
    // The photo is shrunk until the window spans 1 to 1.5 times kWindow. With side 100, kWindow 20
    // and a draw of 1.2 the scale is 0.24, so a photo 1000 pixels wide becomes 240. A scale of 1
    // or more means the face is already that small, and it is cut from the photo as it is.
    const double scale = t(rng) * kWindow / side;
    std::vector<GrayImage> cut;
    if (scale >= 1.0) {
      Cut(img, box.x + box.w / 2.0, box.y + box.h / 2.0, std::max(box.w, box.h), aug, 2, rng, &cut);
    } else {
      const int32_t w = std::max(1, static_cast<int32_t>(lround(img.width * scale)));
      const GrayImage down = Downscale(img, w);
      // Rounding w to whole pixels makes the real step differ slightly from 1 / scale, so the box
      // is divided by the step actually used.
      const double s = static_cast<float>(img.width) / static_cast<float>(w);  // Downscale's step
      Cut(down, (box.x + box.w / 2.0) / s, (box.y + box.h / 2.0) / s, std::max(box.w, box.h) / s, aug, 2, rng,
          &cut);
    }
    const size_t plainCount = aug.mirror ? 2 : 1;
    for (size_t i = plainCount; i < cut.size(); ++i) out->push_back(std::move(cut[i]));
  }
}

// Treats the whole crop as the face box, using the largest centred square. cropCopies replaces
// copies when it is above zero.
void CutCrop(const GrayImage& crop, const Augment& aug, std::mt19937& rng, std::vector<GrayImage>* out) {
  Cut(crop, crop.width / 2.0, crop.height / 2.0, std::min(crop.width, crop.height), aug,
      aug.cropCopies > 0 ? aug.cropCopies : aug.copies, rng, out);
}

// Thins out the Faces rows of each folder to at most cap and returns how many were removed. Other
// kinds are neither counted nor dropped, the remaining rows keep their order, and a cap of zero or
// less means no limit.
size_t CapFacePhotosPerFolder(std::vector<ManifestEntry>* entries, int32_t cap) {
  if (cap <= 0) return 0;
  auto folder = [](const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
  };
  std::map<std::string, std::vector<size_t>> byFolder;
  for (size_t i = 0; i < entries->size(); ++i)
    if ((*entries)[i].kind == PhotoKind::Faces) byFolder[folder((*entries)[i].path)].push_back(i);
  std::vector<bool> drop(entries->size(), false);
  size_t dropped = 0;
  for (const auto& [name, rows] : byFolder) {
    const size_t n = rows.size(), keep = static_cast<size_t>(cap);
    if (n <= keep) continue;
    // The j-th kept photo is the one at j * n / keep: evenly spread, the first always kept.
    std::vector<bool> kept(n, false);
    // With n = 10 and keep = 4 the indices are 0, 2, 5 and 7. They are always distinct because n
    // is larger than keep.
    for (size_t j = 0; j < keep; ++j) kept[j * n / keep] = true;
    for (size_t r = 0; r < n; ++r)
      if (!kept[r]) {
        drop[rows[r]] = true;
        ++dropped;
      }
  }
  size_t w = 0;
  for (size_t i = 0; i < entries->size(); ++i) {
    if (drop[i]) continue;
    // The test avoids moving an entry onto itself, which could empty its strings and vectors.
    if (w != i) (*entries)[w] = std::move((*entries)[i]);
    ++w;
  }
  entries->resize(w);
  return dropped;
}

// --- engine images -----------------------------------------------------------------------------

namespace {

constexpr int32_t kRows16 = kWindow + 3;

MatrixHeader Matrix(int32_t rows, int32_t cols, int32_t type, void* data, int32_t step) {
  MatrixHeader m{};
  MatrixInitHeader(&m, rows, cols, type, data, step);
  return m;
}

}  // namespace

// Prepares everything that Point reuses: block_ holds four levels of the window one after another,
// and sum16_ and sq_ have rows of 1024 entries.
SampleMaker::SampleMaker()
    : block_(4 * kWindow * kWindow), sum16_(1024 * kRows16), sq_(1024 * kRows16), patch_(4 * 36 * 36) {
  // A one-stage block whose only use is the engine's window normalisation.
  Cascade c;
  c.stages.resize(1);
  c.stages[0].weaks.resize(3);
  for (Weak& w : c.stages[0].weaks) {
    w.point.samples = 2;
    w.point.codes[0] = 0;
    w.point.codes[1] = 1;
  }
  // The block stays in a member, so its bytes live at least as long as normaliser_, which the
  // destructor frees before the members go.
  normBytes_ = WriteBlock(c, false, 0);
  normaliser_ = PointCascadeLoad(nullptr, nullptr, normBytes_.data(), 5);
  CascadePlane lv[4], pt[4];
  for (int l = 0; l < 4; ++l) {
    lv[l] = CascadePlane{block_.data() + l * kWindow * kWindow, kWindow, kWindow, kWindow};
    pt[l] = CascadePlane{patch_.data() + l * 36 * 36, 36, 36, 36};
  }
  const CascadePlane s16{sum16_.data(), 2048, 1024, kRows16};
  // The tables are set up once over these buffers, and Point later only refills them. The vectors
  // must therefore not be resized or replaced after construction.
  PointCascadeBuildTables(normaliser_, s16, CascadePlane{sq_.data(), 4096, 1024, kRows16}, s16, lv, pt);
  PointCascadeSetScale(normaliser_, 1.0);
}

SampleMaker::~SampleMaker() {
  PointCascadeFree(nullptr, normaliser_);
}

// The window must be exactly kWindow by kWindow, since that many bytes are copied without a check.
// The calls share the member buffers, so one SampleMaker cannot serve two threads at once.
void SampleMaker::Point(const GrayImage& window, PointSample* out) {
  memcpy(block_.data(), window.px.data(), kWindow * kWindow);
  // The averages below are requested only for positions where the whole box fits, so the last rows
  // and columns of levels 1 to 3 would otherwise keep values of the previous window.
  memset(block_.data() + kWindow * kWindow, 0, 3 * kWindow * kWindow);
  const uint64_t size = static_cast<uint32_t>(kWindow) | static_cast<uint64_t>(kWindow) << 32;
  IntegralImages16(block_.data(), kWindow, sum16_.data(), 2048, sq_.data(), 4096, size);
  MatrixHeader i16 = Matrix(kRows16, 1024, CODE_16S, sum16_.data(), 2048);
  for (int32_t k = 1; k <= 3; ++k) {
    const int32_t n = 1 << k;
    MatrixHeader dst = Matrix(kWindow, kWindow, CODE_8U, block_.data() + k * kWindow * kWindow, kWindow);
    // Level k averages boxes of n by n pixels, with n being 2, 4 and 8. For a window of 20 that
    // leaves 19, 17 and 13 positions per axis. The sums must be built first, as i16 is the source.
    BoxAverage(&dst, &i16, kWindow - n + 1, kWindow - n + 1, k, 0, 0);
  }
  memcpy(out->level, block_.data(), sizeof(out->level));
  PointWindow w{0, -1};
  // Reads the sums through the tables made in the constructor, so it has to follow
  // IntegralImages16. The resulting factor is taken from w afterwards.
  PointCascadeNormalise(normaliser_, 4, &w, 1);
  out->factor = w.factor;
}

// Leaves the integral image in out->sum and a contrast factor in out->factor; the squared sums are
// needed only for the factor and stay local.
void SampleMaker::Rect(const GrayImage& window, RectSample* out) {
  MatrixHeader src = Matrix(kWindow, kWindow, CODE_8U, const_cast<uint8_t*>(window.px.data()), kWindow);
  std::vector<int32_t> sq((kWindow + 1) * (kWindow + 1));
  // The tables have one row and column more than the window, and the step is in bytes: 4 for each
  // int32_t.
  MatrixHeader sum = Matrix(kWindow + 1, kWindow + 1, CODE_32S, out->sum, 4 * (kWindow + 1));
  MatrixHeader sqm = Matrix(kWindow + 1, kWindow + 1, CODE_32S, sq.data(), 4 * (kWindow + 1));
  IntegralImage(&src, &sum, &sqm);
  // The variance box of scale 1: the window less a one-pixel border; N = 18 * 18.
  auto at = [](const int32_t* I, int32_t r, int32_t c) { return I[r * (kWindow + 1) + c]; };
  const int32_t b = 1, e = kWindow - 1;
  // The four-corner difference is taken in unsigned arithmetic, where wrapping is defined, and the
  // final value is small: at most 18 * 18 * 255 = 82620.
  const int32_t s = static_cast<int32_t>(
      static_cast<uint32_t>(at(out->sum, e, e)) - static_cast<uint32_t>(at(out->sum, b, e)) -
      static_cast<uint32_t>(at(out->sum, e, b)) + static_cast<uint32_t>(at(out->sum, b, b)));
  const uint32_t q = static_cast<uint32_t>(at(sq.data(), e, e)) - static_cast<uint32_t>(at(sq.data(), b, e)) -
                     static_cast<uint32_t>(at(sq.data(), e, b)) + static_cast<uint32_t>(at(sq.data(), b, b));
  // This is N squared times the variance. 64 bits are needed since a white window gives a first
  // product of about 6.8 billion. A flat window gives 0 and so takes the zero factor below.
  const int64_t v = int64_t{18 * 18} * q - static_cast<int64_t>(s) * s;
  if (v <= 0) {
    out->factor = 0;
    return;
  }
  const int32_t r = v < (int64_t{1} << 31) ? IntSqrtApprox(static_cast<int32_t>(v))
                                           : static_cast<int32_t>(IntSqrt64(static_cast<uint64_t>(v)));
  // The factor is 2^28 divided by N times the standard deviation. For a deviation of 40, r is
  // about 324 * 40 = 12960 and the factor about 20712, so lower contrast gives a larger factor.
  out->factor = r >= 1 ? (1 << 28) / r : 0;
}

}  // namespace train
