// Weak learners, stage scores and the writers of cascade blocks and of the model area.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "engine/detect/Detector.h"
#include "engine/detect/ModelArea.h"
#include "tools/train/Train.h"

namespace train {

namespace {

int32_t Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The scale of the rectangle cascade's last column, as the engine's tables use it.
double UnitScale() {
  static const double s = [] {
    double scales[5];
    RectCascadeScales(5, scales);
    return scales[4];
  }();
  return s;
}

int32_t RectSum(const int32_t* I, const int32_t p[4]) {
  constexpr int32_t pitch = kWindow + 1;
  const int32_t x = p[0], y = p[1], w = p[2], h = p[3];
  return Add32(Sub32(Sub32(I[(y + h) * pitch + x + w], I[y * pitch + x + w]), I[(y + h) * pitch + x]),
               I[y * pitch + x]);
}

void Put32(std::vector<uint8_t>& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

std::vector<const Weak*> Sorted(const Stage& st, bool rect) {
  std::vector<const Weak*> w;
  for (const Weak& x : st.weaks) w.push_back(&x);
  std::stable_sort(w.begin(), w.end(), [rect](const Weak* a, const Weak* b) {
    return rect ? a->rect.category < b->rect.category : a->point.samples < b->point.samples;
  });
  return w;
}

}  // namespace

int32_t PointValue(const PointFeature& f, const PointSample& s) {
  int32_t v = 0;
  for (int32_t i = 0; i < f.samples; ++i) {
    const uint16_t code = f.codes[i];
    const int32_t level = code >> 10, row = (code >> 5) & 31, col = code & 31;
    const int32_t p = s.level[level][row * kWindow + col];
    v += i < f.samples / 2 ? p : -p;
  }
  return v;
}

int32_t RectValue(const RectWeak& f, const RectSample& s) {
  int32_t parts[4][4];
  RectFeatureParts(f.f, f.category, UnitScale(), parts);
  if (f.category == 5) {
    return Sub32(Sub32(Add32(RectSum(s.sum, parts[0]), RectSum(s.sum, parts[1])), RectSum(s.sum, parts[2])),
                 RectSum(s.sum, parts[3]));
  }
  const int c = f.category;
  const int32_t weight = (c == 1 || c == 2 || c == 6 || c == 7) ? 1 : (c == 11 ? 4 : 3);
  return Sub32(Mul32(weight, RectSum(s.sum, parts[0])), RectSum(s.sum, parts[1]));
}

int32_t WeakBin(int32_t factor, int32_t value, int32_t offset, int32_t scale) {
  const int32_t t = Add32(Mul32(factor, value), offset) >> 14;
  const int32_t bin = Add32(Mul32(t, scale), 1 << 20) >> 21;
  return std::clamp(bin, 0, kCascadeBins - 1);
}

int32_t StageScore(const Stage& st, bool rect, const PointSample* ps, const RectSample* rs) {
  int32_t score = 0;
  const int32_t m = rect ? rs->factor : ps->factor;
  for (const Weak& w : st.weaks) {
    const int32_t v = rect ? RectValue(w.rect, *rs) : PointValue(w.point, *ps);
    score += w.table[WeakBin(m, v, w.offset, w.scale)];
  }
  return score;
}

int32_t Classify(const Cascade& c, const PointSample* ps, const RectSample* rs, int32_t* score) {
  if (c.rect && rs->factor == 0) {
    *score = 0;
    return 0;
  }
  int32_t margin = 0;
  const int32_t n = static_cast<int32_t>(c.stages.size());
  for (int32_t i = 0; i < n; ++i) {
    const int32_t s = StageScore(c.stages[static_cast<size_t>(i)], c.rect, ps, rs) -
                      c.stages[static_cast<size_t>(i)].threshold;
    if (s <= 0) {
      if (!c.rect) *score = n > 0 ? margin / n : 0;
      return -i;
    }
    margin += s >> 10;
  }
  *score = n > 0 ? margin / n : 0;
  return 1;
}

uint16_t MirrorCode(uint16_t code) {
  const int32_t side = 1 << (code >> 10);
  return static_cast<uint16_t>((code & ~31u) | static_cast<uint32_t>(kWindow - side - (code & 31)));
}

RectWeak MirrorRect(const RectWeak& f) {
  RectWeak m = f;
  const int rects = f.category == 5 ? 3 : 2;
  for (int i = 0; i < rects; ++i) m.f.r[i].x = static_cast<uint8_t>(kWindow - f.f.r[i].x - f.f.r[i].w);
  // Categories 1 and 5 keep naming the left half / the top-left and bottom-right quarters.
  if (f.category == 1) m.f.r[1].x = m.f.r[0].x;
  if (f.category == 5) {
    m.f.r[1].x = m.f.r[0].x;
    m.f.r[2].x = static_cast<uint8_t>(m.f.r[0].x + m.f.r[0].w / 2);
  }
  return m;
}

bool ValidCode(uint16_t code) {
  const int32_t level = code >> 10, row = (code >> 5) & 31, col = code & 31;
  return level <= 3 && row + (1 << level) <= kWindow && col + (1 << level) <= kWindow;
}

bool ValidRect(const RectWeak& f) {
  if (f.category < 1 || f.category > kRectCategories) return false;
  int32_t parts[4][4];
  const int n = RectFeatureParts(f.f, f.category, UnitScale(), parts);
  for (int p = 0; p < n; ++p) {
    if (parts[p][0] < 0 || parts[p][1] < 0 || parts[p][2] <= 0 || parts[p][3] <= 0 ||
        parts[p][0] + parts[p][2] > kWindow || parts[p][1] + parts[p][3] > kWindow)
      return false;
  }
  // The turned and larger forms must stay inside their windows as well.
  double scales[5];
  RectCascadeScales(5, scales);
  for (double s : scales) {
    const int32_t e = static_cast<int32_t>(20.0 * s + 0.5);
    for (int row = 1; row <= 3; ++row) {
      const int k = RectFeaturePartsTurned(f.f, f.category, s, row, parts);
      for (int p = 0; p < k; ++p) {
        if (parts[p][0] < 0 || parts[p][1] < 0 || parts[p][0] + parts[p][2] > e + 1 ||
            parts[p][1] + parts[p][3] > e + 1)
          return false;
      }
    }
  }
  return n > 0;
}

Cascade MirrorCascade(const Cascade& c) {
  Cascade m = c;
  for (Stage& st : m.stages) {
    for (Weak& w : st.weaks) {
      if (!c.rect) {
        for (int32_t i = 0; i < w.point.samples; ++i) w.point.codes[i] = MirrorCode(w.point.codes[i]);
        continue;
      }
      const int32_t cat = w.rect.category;
      w.rect = MirrorRect(w.rect);
      if (cat != 1 && cat != 5) continue;
      // The mirror turns the sign of these values: bin b now stands for the value whose
      // negation fell in the original bin.
      int16_t table[kCascadeBins];
      for (int32_t b = 0; b < kCascadeBins; ++b) {
        const double u = (static_cast<double>(b) * 2097152.0 / w.scale) * 16384.0 - w.offset + 8192.0;
        const double neg = std::clamp(-u, -2147483648.0, 2147483647.0);
        table[b] = w.table[WeakBin(1, static_cast<int32_t>(neg), w.offset, w.scale)];
      }
      memcpy(w.table, table, sizeof(table));
    }
  }
  return m;
}

size_t WeakBytes(const Weak& w, bool rect, bool second) {
  if (rect) {
    size_t n = w.rect.category == 5 ? 20 : 16;
    if (!second || w.rect.category == 1 || w.rect.category == 5) n += 96;
    return n;
  }
  return 2 * static_cast<size_t>(w.point.samples) + (second ? 0 : 104);
}

size_t BlockSize(const Cascade& c, bool second) {
  size_t n = 16;
  for (const Stage& st : c.stages) {
    n += c.rect ? 52 : 24;
    for (const Weak& w : st.weaks) n += WeakBytes(w, c.rect, second);
  }
  return n;
}

std::vector<uint8_t> WriteBlock(const Cascade& first, bool second, int32_t sizeTag) {
  const Cascade c = second ? MirrorCascade(first) : first;
  std::vector<uint8_t> b;
  Put32(b, sizeTag);
  Put32(b, static_cast<int32_t>(c.stages.size()));
  Put32(b, kWindow);
  Put32(b, kWindow);
  for (const Stage& st : c.stages) {
    const std::vector<const Weak*> w = Sorted(st, c.rect);
    if (c.rect) {
      int32_t counts[kRectCategories] = {};
      for (const Weak* x : w) ++counts[x->rect.category - 1];
      Put32(b, static_cast<int32_t>(w.size()));
      for (int32_t n : counts) Put32(b, n);
      Put32(b, st.threshold);
      for (const Weak* x : w) {
        for (int r = 0; r < (x->rect.category == 5 ? 3 : 2); ++r) {
          const CascadeRect& q = x->rect.f.r[r];
          b.insert(b.end(), {q.x, q.y, q.w, q.h});
        }
        Put32(b, Sub32(8192, x->offset));
        Put32(b, x->scale);
      }
      for (int pass = 0; pass < 3; ++pass) {
        if (pass == 2 && second) break;
        for (const Weak* x : w) {
          const int32_t cat = x->rect.category;
          const bool take = pass == 0 ? cat == 1 : pass == 1 ? cat == 5 : (cat != 1 && cat != 5);
          if (!take) continue;
          for (int16_t v : x->table) Put16(b, static_cast<uint16_t>(v));
        }
      }
    } else {
      int32_t counts[4] = {};
      for (const Weak* x : w) ++counts[x->point.samples / 2 - 1];
      Put32(b, static_cast<int32_t>(w.size()));
      Put32(b, st.threshold);
      for (int32_t n : counts) Put32(b, n);
      for (const Weak* x : w)
        for (int32_t i = 0; i < x->point.samples; ++i) Put16(b, x->point.codes[i]);
      if (second) continue;
      for (const Weak* x : w) {
        Put32(b, x->offset);
        Put32(b, x->scale);
      }
      for (const Weak* x : w)
        for (int16_t v : x->table) Put16(b, static_cast<uint16_t>(v));
    }
  }
  return b;
}

namespace {

struct Reader {
  const uint8_t* p;
  size_t size, pos;
  bool ok = true;
  bool Need(size_t n) {
    if (!ok || size - pos < n) ok = false;
    return ok;
  }
  int32_t I32() {
    if (!Need(4)) return 0;
    const uint8_t* q = p + pos;
    pos += 4;
    return static_cast<int32_t>(static_cast<uint32_t>(q[0]) | static_cast<uint32_t>(q[1]) << 8 |
                                static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[3]) << 24);
  }
  uint16_t U16() {
    if (!Need(2)) return 0;
    const uint16_t v = static_cast<uint16_t>(p[pos] | p[pos + 1] << 8);
    pos += 2;
    return v;
  }
  uint8_t U8() {
    if (!Need(1)) return 0;
    return p[pos++];
  }
};

constexpr int32_t kMaxStages = 64;
constexpr int32_t kMaxStageFeatures = 100000;

}  // namespace

bool ReadBlock(const uint8_t* bytes, size_t size, bool rect, Cascade* out, std::string* error) {
  Reader r{bytes, size, 0};
  Cascade c;
  c.rect = rect;
  r.I32();  // size tag
  const int32_t stages = r.I32(), w = r.I32(), h = r.I32();
  if (!r.ok || stages < 1 || stages > kMaxStages || w != kWindow || h != kWindow) {
    *error = "not a cascade block: bad header";
    return false;
  }
  for (int32_t s = 0; s < stages && r.ok; ++s) {
    Stage st;
    const int32_t n = r.I32();
    if (!r.ok || n < 1 || n > kMaxStageFeatures) {
      *error = "stage " + std::to_string(s) + ": bad feature count";
      return false;
    }
    std::vector<int32_t> cats;
    if (rect) {
      int64_t sum = 0;
      for (int k = 1; k <= kRectCategories; ++k) {
        const int32_t m = r.I32();
        if (m < 0 || m > n) break;
        sum += m;
        cats.insert(cats.end(), static_cast<size_t>(m), k);
      }
      st.threshold = r.I32();
      if (!r.ok || sum != n) {
        *error = "stage " + std::to_string(s) + ": category counts do not add up";
        return false;
      }
      st.weaks.resize(static_cast<size_t>(n));
      for (int32_t j = 0; j < n && r.ok; ++j) {
        Weak& x = st.weaks[static_cast<size_t>(j)];
        x.rect.category = cats[static_cast<size_t>(j)];
        for (int q = 0; q < (x.rect.category == 5 ? 3 : 2); ++q) {
          CascadeRect& rc = x.rect.f.r[q];
          rc.x = r.U8();
          rc.y = r.U8();
          rc.w = r.U8();
          rc.h = r.U8();
        }
        x.offset = Sub32(8192, r.I32());
        x.scale = r.I32();
        if (r.ok && !ValidRect(x.rect)) {
          *error = "stage " + std::to_string(s) + ": feature " + std::to_string(j) + " leaves the window";
          return false;
        }
      }
      // Set A (categories 1, then 5), then set B in feature order.
      for (int pass = 0; pass < 3 && r.ok; ++pass) {
        for (Weak& x : st.weaks) {
          const int32_t cat = x.rect.category;
          const bool take = pass == 0 ? cat == 1 : pass == 1 ? cat == 5 : (cat != 1 && cat != 5);
          if (!take) continue;
          for (int16_t& v : x.table) v = static_cast<int16_t>(r.U16());
        }
      }
    } else {
      st.threshold = r.I32();
      int64_t sum = 0;
      for (int g = 1; g <= 4; ++g) {
        const int32_t m = r.I32();
        if (m < 0 || m > n) break;
        sum += m;
        cats.insert(cats.end(), static_cast<size_t>(m), 2 * g);
      }
      if (!r.ok || sum != n) {
        *error = "stage " + std::to_string(s) + ": sample-count groups do not add up";
        return false;
      }
      st.weaks.resize(static_cast<size_t>(n));
      for (int32_t j = 0; j < n && r.ok; ++j) {
        Weak& x = st.weaks[static_cast<size_t>(j)];
        x.point.samples = cats[static_cast<size_t>(j)];
        for (int32_t q = 0; q < x.point.samples; ++q) {
          x.point.codes[q] = r.U16();
          if (r.ok && !ValidCode(x.point.codes[q])) {
            *error = "stage " + std::to_string(s) + ": sample code outside the window";
            return false;
          }
        }
      }
      for (Weak& x : st.weaks) {
        x.offset = r.I32();
        x.scale = r.I32();
      }
      for (Weak& x : st.weaks)
        for (int16_t& v : x.table) v = static_cast<int16_t>(r.U16());
    }
    c.stages.push_back(std::move(st));
  }
  if (!r.ok) {
    *error = "block truncated";
    return false;
  }
  *out = std::move(c);
  return true;
}

std::vector<uint8_t> ShiftLightingTable(double pull) {
  std::vector<uint8_t> t(65536);
  for (int32_t b = 0; b < 256; ++b) {
    for (int32_t p = 0; p < 256; ++p)
      t[static_cast<size_t>(b * 256 + p)] =
          static_cast<uint8_t>(std::clamp(std::lround(p + pull * (128 - b)), 0L, 255L));
  }
  return t;
}

std::vector<uint8_t> LightingTable() {
  return ShiftLightingTable(kAreaLightingPull);
}

GrayImage LightingRegion(const GrayImage& photo, const FaceBox& box) {
  const int32_t side = std::max(box.w, box.h);
  const int32_t cx = box.x + box.w / 2, cy = box.y + box.h / 2;
  const int32_t x0 = std::max(0, cx - side), y0 = std::max(0, cy - side);
  const int32_t x1 = std::min(photo.width, cx + side), y1 = std::min(photo.height, cy + side);
  GrayImage r;
  if (x1 - x0 < 2 || y1 - y0 < 2) return r;
  r.width = x1 - x0;
  r.height = y1 - y0;
  r.px.resize(static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
  for (int32_t y = 0; y < r.height; ++y)
    memcpy(
        &r.px[static_cast<size_t>(y) * static_cast<size_t>(r.width)],
        &photo.px[static_cast<size_t>(y + y0) * static_cast<size_t>(photo.width) + static_cast<size_t>(x0)],
        static_cast<size_t>(r.width));
  return r;
}

bool LightingTableFromManifests(const std::vector<std::string>& manifests, std::vector<uint8_t>* table,
                                size_t* regions, std::string* error) {
  std::vector<GrayImage> parts;
  for (const std::string& m : manifests) {
    std::vector<ManifestEntry> entries;
    if (!ReadManifest(m, &entries, error)) return false;
    for (const ManifestEntry& e : entries) {
      if (e.kind != PhotoKind::Faces || e.faces.empty()) continue;
      GrayImage g;
      std::string why;
      if (!LoadGray(e.path, &g, &why)) {
        fprintf(stderr, "skipped: %s\n", why.c_str());
        continue;
      }
      for (const FaceBox& b : e.faces) {
        GrayImage r = LightingRegion(g, b);
        if (r.width > 0) parts.push_back(std::move(r));
      }
    }
  }
  if (parts.empty()) {
    *error = "no face boxes in the manifests";
    return false;
  }
  *table = LightingTableFrom(parts);
  if (regions) *regions = parts.size();
  return true;
}

bool BringDown(const GrayImage& img, int32_t maxSide, GrayImage* out, double* scale) {
  if (scale) *scale = 1.0;
  if (std::max(img.width, img.height) <= maxSide) return false;
  const int32_t w =
      img.width >= img.height
          ? maxSide
          : std::max(1, static_cast<int32_t>(static_cast<int64_t>(img.width) * maxSide / img.height));
  *out = Downscale(img, w);
  if (scale) *scale = static_cast<double>(w) / img.width;
  return true;
}

bool NormalisedCopy(const GrayImage& img, const std::vector<uint8_t>& table, int32_t maxSide, GrayImage* out,
                    double* scale) {
  GrayImage smaller;
  const GrayImage* work = BringDown(img, maxSide, &smaller, scale) ? &smaller : &img;
  if (work->width < 2 || work->height < 2 || table.size() != kLightingTableSize) return false;
  *out = GrayImage{work->width, work->height, std::vector<uint8_t>(work->px.size())};
  std::vector<uint8_t> scratch(3 * work->px.size());
  return Quorvel_NormaliseLighting(work->px.data(), scratch.data(), out->px.data(), work->width, work->height,
                                   work->width, table.data());
}

std::vector<uint8_t> LightingTableFrom(const std::vector<GrayImage>& photos) {
  // The detector's first blur of the lighting normalisation (27 taps, shift 11).
  static const int32_t kBlur27[27] = {5,   9,   14,  22,  32, 45, 61, 80, 99, 119, 137, 151, 161, 164,
                                      161, 151, 137, 119, 99, 80, 61, 45, 32, 22,  14,  9,   5};
  std::vector<double> hist(65536, 0.0);
  for (const GrayImage& g : photos) {
    if (g.width < 2 || g.height < 2) continue;
    std::vector<uint8_t> blurred(g.px.size());
    Quorvel_Blur(g.px.data(), blurred.data(), g.width, g.height, g.width, 27, kBlur27);
    for (size_t i = 0; i < g.px.size(); ++i) hist[static_cast<size_t>(blurred[i]) * 256 + g.px[i]] += 1;
  }
  constexpr int32_t kSpread = 6;     // rows of neighbouring blurred values pooled with each row
  constexpr double kPrior = 2000.0;  // pixels' weight of the identity mapping in every row
  std::vector<uint8_t> t(65536);
  for (int32_t b = 0; b < 256; ++b) {
    double row[256] = {};
    double total = 0;
    for (int32_t d = -kSpread; d <= kSpread; ++d) {
      const int32_t bb = b + d;
      if (bb < 0 || bb > 255) continue;
      const double w = 1.0 - std::abs(d) / (kSpread + 1.0);
      for (int32_t p = 0; p < 256; ++p) row[p] += w * hist[static_cast<size_t>(bb * 256 + p)];
    }
    for (int32_t p = 0; p < 256; ++p) total += row[p];
    // Identity prior: a uniform spread of pixels around the blurred value's own range.
    const double prior = kPrior / 256.0;
    double below = 0;
    for (int32_t p = 0; p < 256; ++p) {
      const double here = row[p] + prior;
      const double rank = (below + 0.5 * here) / (total + kPrior);
      t[static_cast<size_t>(b * 256 + p)] = static_cast<uint8_t>(std::clamp(lround(rank * 255.0), 0L, 255L));
      below += here;
    }
  }
  return t;
}

std::string AreaSource(const std::vector<uint8_t>& area, const std::string& origin) {
  std::string s;
  s.reserve(area.size() * 3 + 4096);
  s += "// The detector's built-in model area: the lighting table and the trained view and\n"
       "// verification cascades at their offsets. Written by " +
       origin +
       "; do not edit.\n"
       "#include \"engine/detect/ModelArea.h\"\n\n"
       "namespace {\n\n"
       "constexpr size_t kAreaSize = " +
       std::to_string(area.size()) +
       ";\n\n"
       "// One string literal (printable bytes as they are, others as octal escapes) keeps the\n"
       "// source quick to compile.\n"
       "alignas(16) const char kArea[kAreaSize + 1] =\n\"";
  size_t line = 0;
  for (size_t i = 0; i < area.size(); ++i) {
    const uint8_t b = area[i];
    if (line >= 100) {
      s += "\"\n\"";
      line = 0;
    }
    if (b >= 32 && b < 127 && b != '"' && b != '\\' && b != '?') {
      s += static_cast<char>(b);
      ++line;
      continue;
    }
    // The shortest octal escape, unless an octal digit follows (it would join the escape):
    // then all three digits.
    const bool digitNext = i + 1 < area.size() && area[i + 1] >= '0' && area[i + 1] <= '7';
    char esc[6];
    snprintf(esc, sizeof esc, digitNext ? "\\%03o" : "\\%o", b);
    s += esc;
    line += strlen(esc);
  }
  s += "\";\n\n}  // namespace\n\n"
       "size_t ModelAreaSize() { return kAreaSize; }\n\n"
       "const uint8_t* ModelArea() { return reinterpret_cast<const uint8_t*>(kArea); }\n";
  return s;
}

namespace {

bool PlaceSlots(const ModelBlockInfo* slots, int count, const std::vector<Cascade>& models, bool rect,
                const char* kind, std::vector<uint8_t>* area, std::string* error) {
  if (static_cast<int>(models.size()) != count) {
    *error = std::string(kind) + ": " + std::to_string(count) + " cascades needed";
    return false;
  }
  for (int m = 0; m < count; ++m) {
    const ModelBlockInfo& s = slots[m];
    const bool second = s.pairFirst >= 0;
    const Cascade& c = models[static_cast<size_t>(second ? s.pairFirst : m)];
    const std::string name = std::string(kind) + std::to_string(m);
    if (c.rect != rect) {
      *error = name + ": wrong cascade kind";
      return false;
    }
    if (static_cast<int32_t>(c.stages.size()) != s.stages) {
      *error = name + ": " + std::to_string(c.stages.size()) + " stages, the slot holds " +
               std::to_string(s.stages);
      return false;
    }
    const int32_t tag = static_cast<int32_t>(BlockSize(c, false));
    const std::vector<uint8_t> bytes = WriteBlock(c, second, tag);
    const size_t end = s.offset + bytes.size();
    if (s.limit != 0 && end > s.limit) {
      *error = name + ": " + std::to_string(bytes.size()) + " bytes overrun the next block at " +
               std::to_string(s.limit);
      return false;
    }
    if (area->size() < end) area->resize(end, 0);
    memcpy(area->data() + s.offset, bytes.data(), bytes.size());
  }
  return true;
}

}  // namespace

bool WriteModelArea(const std::vector<Cascade>& views, const std::vector<Cascade>& verify,
                    std::vector<uint8_t>* area, std::string* error) {
  return WriteModelArea(views, verify, LightingTable(), area, error);
}

bool WriteModelArea(const std::vector<Cascade>& views, const std::vector<Cascade>& verify,
                    const std::vector<uint8_t>& lighting, std::vector<uint8_t>* area, std::string* error) {
  if (lighting.size() != kLightingTableSize) {
    *error = "the lighting table must hold 65536 bytes";
    return false;
  }
  std::vector<uint8_t> a = lighting;
  if (!PlaceSlots(kVerifyModels, kVerifyModelCount, verify, true, "VR", &a, error)) return false;
  if (!PlaceSlots(kViewModels, kViewModelCount, views, false, "view ", &a, error)) return false;
  a.resize((a.size() + 15) & ~size_t{15}, 0);
  *area = std::move(a);
  return true;
}

bool ParseStrictness(const std::string& text, Strictness* out) {
  const char* s = text.c_str();
  char* end = nullptr;
  Strictness r;
  r.all = strtod(s, &end);
  if (end == s || !(r.all >= -100 && r.all <= 100)) return false;
  if (*end == ',') {
    const char* n = end + 1;
    const long from = strtol(n, &end, 10);
    if (end == n || *end != ':' || from < 3 || from > 64) return false;
    r.from = static_cast<int32_t>(from);
    const char* v = end + 1;
    r.late = strtod(v, &end);
    if (end == v || !(r.late >= -100 && r.late <= 100)) return false;
  }
  if (*end) return false;
  *out = r;
  return true;
}

void ApplyStrictness(Cascade* c, const Strictness& s) {
  for (size_t st = 3; st < c->stages.size(); ++st) {
    Stage& stage = c->stages[st];
    if (stage.weaks.size() == 1 && stage.threshold == -1) continue;
    const double d = s.from >= 3 && st >= static_cast<size_t>(s.from) ? s.late : s.all;
    stage.threshold += static_cast<int32_t>(lround(d * 1024.0));
  }
}

}  // namespace train
