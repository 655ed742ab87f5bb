/*
 * Turns manifest text into rows and back, scores found boxes against true ones, and carries boxes
 * along when a photo is turned. ReadManifest loads a file and hands its text to ParseManifest,
 * which splits each line at tabs and validates it before adding a row. Matching rests on IoU,
 * computed for every pair of true and found box. Boxes have exclusive right and bottom edges
 * throughout, so widths are plain differences and turning needs no one-pixel corrections.
 */
#include "tools/detecteval/EvalData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// Empty fields are kept, so n tabs always give n + 1 fields. ParseManifest's count of 5 relies on
// this, since a row without boxes ends in an empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// Empty text is valid and gives no boxes. Boxes are appended as they pass, so after a false return
// the ones before the bad group are still in *boxes.
bool ParseBoxes(const std::string& text, std::vector<Box>* boxes) {
  std::vector<int32_t> v;
  const char* p = text.data();
  const char* end = p + text.size();
  for (;;) {
    while (p < end && *p == ' ') ++p;
    if (p == end) break;
    int32_t x = 0;
    const auto r = std::from_chars(p, end, x);
    // A number must end at a space or at the end of the text, so "12,5" is rejected instead of
    // being read as 12.
    if (r.ec != std::errc() || (r.ptr < end && *r.ptr != ' ')) return false;
    v.push_back(x);
    p = r.ptr;
  }
  if (v.size() % 4 != 0) return false;
  for (size_t i = 0; i < v.size(); i += 4) {
    const Box b{v[i], v[i + 1], v[i + 2], v[i + 3]};
    if (b.right <= b.left || b.bottom <= b.top) return false;
    boxes->push_back(b);
  }
  return true;
}

}  // namespace

// Rows are appended to *rows without clearing it, and on failure the rows parsed before the bad
// line remain there.
bool ParseManifest(const std::string& text, const std::string& baseDir, std::vector<ManifestRow>* rows,
                   std::string* error) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = SplitTabs(line);
    // Returns false after setting the message, so each check can report and leave in one
    // statement.
    auto fail = [&](const char* what) {
      *error = "manifest line " + std::to_string(lineNo) + ": " + what;
      return false;
    };
    if (f.size() != 5) return fail("expected 5 tab-separated fields");
    if (f[0].empty()) return fail("empty path");
    if (f[1] != "train" && f[1] != "heldout" && f[1] != "tune" && f[1] != "test")
      return fail("split is none of train, heldout, tune, test");
    if (f[2] != "faces" && f[2] != "teacher" && f[2] != "unlabelled" && f[2] != "crop" && f[2] != "negative")
      return fail("unknown kind");
    ManifestRow row;
    row.file = f[0];
    // Reading f[0][0] relies on the empty-path check above. With baseDir "data", "a.jpg" becomes
    // "data/a.jpg", while "/x/a.jpg" stays as it is.
    row.path = (f[0][0] == '/' || baseDir.empty()) ? f[0] : baseDir + "/" + f[0];
    row.split = f[1];
    row.kind = f[2];
    row.source = f[3];
    if (!ParseBoxes(f[4], &row.boxes))
      return fail("boxes must be groups of left top right bottom, non-empty");
    if (row.kind == "negative" && !row.boxes.empty()) return fail("a negative photo with boxes");
    rows->push_back(std::move(row));
  }
  return true;
}

bool ReadManifest(const std::string& file, std::vector<ManifestRow>* rows, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = "cannot open " + file;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  const size_t slash = file.rfind('/');
  const std::string base = slash == std::string::npos ? "." : file.substr(0, slash);
  return ParseManifest(ss.str(), base, rows, error);
}

std::string FormatManifest(const std::vector<ManifestRow>& rows) {
  std::string out =
      "# lumetrix-train manifest 1\n"
      "# path\tsplit\tkind\tsource\tboxes (left top right bottom, right and bottom exclusive)\n";
  for (const ManifestRow& r : rows) {
    // The tab after the source is written even when the row has no boxes; without it the line
    // would have four fields and ParseManifest would refuse it.
    out += r.file + "\t" + r.split + "\t" + r.kind + "\t" + r.source + "\t";
    for (size_t i = 0; i < r.boxes.size(); ++i) {
      const Box& b = r.boxes[i];
      if (i) out += ' ';
      out += std::to_string(b.left) + " " + std::to_string(b.top) + " " + std::to_string(b.right) + " " +
             std::to_string(b.bottom);
    }
    out += '\n';
  }
  return out;
}

// Boxes 0 0 10 10 and 5 0 15 10 share 50 pixels of a union of 100 + 100 - 50 = 150, which gives
// 0.333.
double IoU(const Box& a, const Box& b) {
  const int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  // Both differences are negative for boxes apart on both axes, and their product would pass for a
  // real overlap. Leaving here also keeps empty boxes from causing a division by zero.
  if (w <= 0 || h <= 0) return 0.0;
  const int64_t inter = w * h;
  const int64_t areaA = static_cast<int64_t>(a.right - a.left) * (a.bottom - a.top);
  const int64_t areaB = static_cast<int64_t>(b.right - b.left) * (b.bottom - b.top);
  return static_cast<double>(inter) / static_cast<double>(areaA + areaB - inter);
}

MatchCount MatchBoxes(const std::vector<Box>& truth, const std::vector<Box>& found, double minIoU) {
  return MatchBoxes(truth, found, minIoU, nullptr, nullptr);
}

// The greedy choice does not seek the largest number of matches. If truth A overlaps X at 0.8 and
// Y at 0.6, and truth B overlaps only X at 0.7, A takes X, B is left unmatched and Y counts as a
// false positive.
MatchCount MatchBoxes(const std::vector<Box>& truth, const std::vector<Box>& found, double minIoU,
                      std::vector<bool>* truthMatched, std::vector<bool>* foundMatched) {
  struct Pair {
    double iou;
    size_t t, f;
  };
  std::vector<Pair> pairs;
  for (size_t t = 0; t < truth.size(); ++t)
    for (size_t f = 0; f < found.size(); ++f) {
      const double iou = IoU(truth[t], found[f]);
      if (iou >= minIoU) pairs.push_back({iou, t, f});
    }
  // The stable sort leaves equal IoUs in order of true box, then found box, so ties resolve the
  // same way on every run.
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.iou > b.iou; });
  std::vector<bool> truthUsed(truth.size()), foundUsed(found.size());
  MatchCount c;
  for (const Pair& p : pairs) {
    if (truthUsed[p.t] || foundUsed[p.f]) continue;
    truthUsed[p.t] = foundUsed[p.f] = true;
    ++c.matched;
  }
  c.falsePositives = static_cast<int32_t>(found.size()) - c.matched;
  if (truthMatched) *truthMatched = truthUsed;
  if (foundMatched) *foundMatched = foundUsed;
  return c;
}

// Both limits belong to the middle band: widths 39, 40, 80 and 81 give 0, 1, 1 and 2.
int32_t SizeBand(const Box& b) {
  const int32_t w = b.right - b.left;
  return w < kBandSmall ? 0 : (w <= kBandLarge ? 1 : 2);
}

Box RotateBox(const Box& b, int32_t width, int32_t height, int32_t quarterTurns) {
  // The double modulo folds negative turns into 0 to 3: -1 becomes 3, a counter-clockwise quarter.
  switch (((quarterTurns % 4) + 4) % 4) {
    case 1:
      // In a photo 100 wide and 50 high, the box 10 5 30 20 becomes 30 10 45 30: the old bottom
      // edge becomes the left one, and width and height trade places.
      return Box{height - b.bottom, b.left, height - b.top, b.right};
    case 2:
      return Box{width - b.right, height - b.bottom, width - b.left, height - b.top};
    case 3:
      return Box{b.top, width - b.right, b.bottom, width - b.left};
    default:
      return b;
  }
}

Turn::Turn(int32_t w, int32_t h, double deg) : degrees(deg), width(w), height(h) {
  const double rad = deg * 3.14159265358979323846 / 180.0;
  cosA = std::cos(rad);
  sinA = std::sin(rad);
  // Exact values at quarter turns, so that those agree with RotateBox to the pixel.
  if (std::fabs(cosA) < 1e-12) cosA = 0;
  if (std::fabs(sinA) < 1e-12) sinA = 0;
  // The canvas is the bounding box of the turned photo. Subtracting 1e-9 keeps floating-point
  // noise just above a whole number from making ceil add a pixel.
  outWidth = static_cast<int32_t>(std::ceil(std::fabs(w * cosA) + std::fabs(h * sinA) - 1e-9));
  outHeight = static_cast<int32_t>(std::ceil(std::fabs(w * sinA) + std::fabs(h * cosA) - 1e-9));
}

void Turn::Map(double x, double y, double* outX, double* outY) const {
  const double dx = x - width / 2.0, dy = y - height / 2.0;
  *outX = outWidth / 2.0 + dx * cosA - dy * sinA;
  *outY = outHeight / 2.0 + dx * sinA + dy * cosA;
}

Box Turn::MapBox(const Box& b) const {
  double cx = 0, cy = 0;
  Map((b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0, &cx, &cy);
  double w = b.right - b.left, h = b.bottom - b.top;
  // Past the halfway point to a quarter turn the sides trade places: at 30 degrees (sine 0.5,
  // cosine 0.87) they stay, at 60 they swap.
  if (std::fabs(sinA) > std::fabs(cosA)) std::swap(w, h);
  return Box{static_cast<int32_t>(std::lround(cx - w / 2)), static_cast<int32_t>(std::lround(cy - h / 2)),
             static_cast<int32_t>(std::lround(cx + w / 2)), static_cast<int32_t>(std::lround(cy + h / 2))};
}

void Turn::InverseMatrix(double m[6]) const {
  // Pixel index i covers [i, i+1): its centre is i + 0.5 in continuous coordinates. Inverting
  // Map (a turn by -degrees) and moving to indices on both sides gives the affine matrix.
  const double ox = outWidth / 2.0, oy = outHeight / 2.0, ix = width / 2.0, iy = height / 2.0;
  // The inverse of a rotation is its transpose, hence the minus sign sits on m[3], whereas Map has
  // it in the x row.
  m[0] = cosA;
  m[1] = sinA;
  m[3] = -sinA;
  m[4] = cosA;
  // x = ix + (X - ox) cos + (Y - oy) sin, with X = i' + 0.5 and x = i + 0.5.
  m[2] = ix - 0.5 + (0.5 - ox) * cosA + (0.5 - oy) * sinA;
  // Check with a 100 x 50 photo turned by 90: m[2] is 0 and m[5] is 49, so canvas pixel (0, 0)
  // reads photo pixel (0, 49), the bottom left corner.
  m[5] = iy - 0.5 - (0.5 - ox) * sinA + (0.5 - oy) * cosA;
}

// Signs are dropped, so leaning or turning either way lands in the same band. The upper limits
// differ: a roll of exactly 30 is still band 1, a yaw of exactly 30 is already band 2.
PoseBands PoseBandsOf(double yaw, double roll) {
  PoseBands b;
  const double r = std::fabs(roll), y = std::fabs(yaw);
  b.roll = r < 10 ? 0 : r <= 30 ? 1 : 2;
  b.yaw = y < 20 ? 0 : y < 30 ? 1 : 2;
  b.uprightFrontal = r < 10 && y < 20;
  return b;
}
