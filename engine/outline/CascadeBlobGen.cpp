// Structurally valid (untrained) blobs for the locator's cascades; see CascadeBlobGen.h.
#include "engine/outline/CascadeBlobGen.h"

#include <cstring>

namespace {

// Linear congruential generator modulo 2^32. The same seed replays the same draws, so the output
// depends on both the seed and the order of the calls; adding, dropping or moving a draw changes
// every value drawn after it.
struct Lcg {
  uint32_t s;
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    // The low bits of such a generator repeat with short periods, so the lowest eight are dropped.
    return s >> 8;
  }
  // Needs lo <= hi. Range(2, 3) takes Next() % 2 and so gives 2 or 3; Range(0, 0) gives 0 but
  // still consumes a draw.
  int32_t Range(int32_t lo, int32_t hi) {  // inclusive
    return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1));
  }
};

// Appends the bytes of v in host byte order with no padding between fields. The offset is taken
// before resize and data() is read after it, since resize may move the buffer; memcpy allows
// unaligned positions.
template <typename T>
void Put(std::vector<uint8_t>& out, T v) {
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &v, sizeof(T));
}

// Scale of the 64-bit leaves and stage thresholds: leaves are drawn in steps of about a thousandth
// of it and stay within plus or minus 2^40.
constexpr int64_t kOne40 = int64_t{1} << 40;

}  // namespace

// The size follows from the record layout: 7 header bytes, 12 per stage, 34 per two-rectangle
// classifier and 5 for a third rectangle. With 249 classifiers that is 7 + 96 + 8466 + 250 = 8819.
FeatureBlobSpec NoseBlobLayout() {
  FeatureBlobSpec s;
  s.stageCounts = {7, 10, 16, 22, 28, 38, 54, 74};
  s.threeRectCount = 50;
  return s;
}

// By the same sum, 304 classifiers give 7 + 84 + 10336 + 170 = 10597 bytes.
FeatureBlobSpec MouthBlobLayout() {
  FeatureBlobSpec s;
  s.stageCounts = {6, 15, 32, 51, 68, 54, 78};
  s.threeRectCount = 34;
  return s;
}

std::vector<uint8_t> MakeFeatureCascadeBlob(const FeatureBlobSpec& spec) {
  Lcg rng{spec.seed * 2654435761u + 17};
  std::vector<uint8_t> out;
  // g numbers the classifiers across all stages, so three-rectangle features are spread over the
  // whole cascade and not per stage.
  int32_t total = 0, g = 0;
  for (int32_t c : spec.stageCounts) total += c;
  Put<int32_t>(out, 0);  // size hint, patched below
  Put<uint8_t>(out, static_cast<uint8_t>(spec.stageCounts.size()));
  Put<uint8_t>(out, static_cast<uint8_t>(spec.width));
  Put<uint8_t>(out, static_cast<uint8_t>(spec.height));
  for (size_t k = 0; k < spec.stageCounts.size(); ++k) {
    const int32_t count = spec.stageCounts[k];
    Put<int32_t>(out, count);
    const bool reject =
        spec.behaviour == BlobBehaviour::RejectAt && static_cast<int32_t>(k) == spec.rejectStage;
    // With one leaf per classifier a stage of count classifiers sums to at most count * 2^40 in
    // magnitude, so 4 * (count + 1) * 2^40 lies beyond reach on either side. For count 7 that is
    // 32 against 7. The random threshold centres on -count / 16, here -0.4375, with a jitter of
    // about 0.25.
    int64_t threshold;
    if (spec.behaviour == BlobBehaviour::Random)
      threshold = -kOne40 / 4 * count / 4 + static_cast<int64_t>(rng.Range(-1000, 1000)) * (kOne40 / 4000);
    else if (reject)
      threshold = kOne40 * 4 * (count + 1);
    else
      threshold = -kOne40 * 4 * (count + 1);
    Put<int64_t>(out, threshold);
    for (int32_t i = 0; i < count; ++i) {
      const int64_t left = static_cast<int64_t>(rng.Range(-1000, 1000)) * (kOne40 / 1000);
      const int64_t right = static_cast<int64_t>(rng.Range(-1000, 1000)) * (kOne40 / 1000);
      Put<int64_t>(out, left);
      Put<int64_t>(out, right);
      Put<int8_t>(out, 0);   // left link
      Put<int8_t>(out, -1);  // right link
      Put<int32_t>(out, rng.Range(-(1 << 28), 1 << 28));
      Put<uint8_t>(out, 0);  // tag
      // Drawn even when threeRectCount decides. The quotient test then picks exactly
      // threeRectCount features if that is at most total: with 50 of 249, g = 4 is the first, as 5
      // * 50 / 249 is 1 while 4 * 50 / 249 is 0.
      int32_t rects = rng.Range(2, 3);
      if (spec.threeRectCount >= 0)
        rects = (int64_t{g + 1} * spec.threeRectCount / total) != (int64_t{g} * spec.threeRectCount / total)
                    ? 3
                    : 2;
      ++g;
      Put<int8_t>(out, static_cast<int8_t>(rects));
      // Rectangle 0 the whole, the others inside it.
      const int32_t w = rng.Range(2, spec.width), h = rng.Range(2, spec.height);
      // The position is drawn after the size, so x + w never exceeds the window width; a
      // full-width rectangle leaves only x = 0.
      const int32_t x = rng.Range(0, spec.width - w), y = rng.Range(0, spec.height - h);
      Put<int8_t>(out, -1);
      Put<uint8_t>(out, static_cast<uint8_t>(x));
      Put<uint8_t>(out, static_cast<uint8_t>(y));
      Put<uint8_t>(out, static_cast<uint8_t>(w));
      Put<uint8_t>(out, static_cast<uint8_t>(h));
      for (int32_t r = 1; r < rects; ++r) {
        const int32_t rw = rng.Range(1, w), rh = rng.Range(1, h);
        Put<int8_t>(out, static_cast<int8_t>(rng.Range(2, 3)));
        Put<uint8_t>(out, static_cast<uint8_t>(x + rng.Range(0, w - rw)));
        Put<uint8_t>(out, static_cast<uint8_t>(y + rng.Range(0, h - rh)));
        Put<uint8_t>(out, static_cast<uint8_t>(rw));
        Put<uint8_t>(out, static_cast<uint8_t>(rh));
      }
    }
  }
  // The hint covers the expanded records with room to spare.
  const int32_t hint = spec.sizeHint >= 0 ? spec.sizeHint : 256 * total;
  // Overwrites the four bytes reserved at the start. A sizeHint of 0 is taken as given; only
  // negative values select the default.
  std::memcpy(out.data(), &hint, 4);
  return out;
}

EyeBlobSpec EyeBlobLayout() {
  EyeBlobSpec s;
  // Seven of the 285 features are 2 x 2 cell features (category 5, one in each stage after the
  // first); the others rotate through the remaining categories. That gives the model's 59740 bytes.
  const int32_t totals[8] = {5, 10, 20, 30, 40, 50, 60, 70};
  const int32_t rotation[10] = {1, 2, 3, 4, 6, 7, 8, 9, 10, 11};
  // Runs on across stages: stage 0 takes categories 1, 2, 3, 4, 6 and stage 1 goes on with 7.
  int32_t next = 0;
  for (int32_t k = 0; k < 8; ++k) {
    std::vector<int32_t> c(11, 0);
    // Index is category minus one, so this is category 5, counted within the stage total.
    c[4] = k > 0 ? 1 : 0;
    for (int32_t i = c[4]; i < totals[k]; ++i) ++c[rotation[next++ % 10] - 1];
    s.categoryCounts.push_back(c);
  }
  return s;
}

namespace {

// Stored rectangles of one feature of a category, inside a W x H window.
void EyeRects(Lcg& rng, int32_t cat, int32_t W, int32_t H, std::vector<uint8_t>& out) {
  auto rect = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    out.push_back(static_cast<uint8_t>(x));
    out.push_back(static_cast<uint8_t>(y));
    out.push_back(static_cast<uint8_t>(w));
    out.push_back(static_cast<uint8_t>(h));
  };
  // Part sizes are kept so that the scaled forms stay inside the window.
  auto pick = [&](int32_t parts, int32_t limit) { return parts * rng.Range(1, (limit - 2) / parts); };
  switch (cat) {
    case 1:
    case 2:
    case 5: {
      // In a 20-wide window pick(2, W) gives even widths from 2 to 18, and x + w stays at or below
      // 18. Even sizes make the halves below exact.
      const int32_t w = pick(2, W), h = pick(2, H);
      const int32_t x = rng.Range(0, W - 2 - w), y = rng.Range(0, H - 2 - h);
      rect(x, y, w, h);
      if (cat == 1)
        rect(x, y, w / 2, h);
      else if (cat == 2)
        rect(x, y, w, h / 2);
      else {
        // Two diagonally opposite quarters, which makes this the one category with three stored
        // rectangles.
        rect(x, y, w / 2, h / 2);
        rect(x + w / 2, y + h / 2, w / 2, h / 2);
      }
      break;
    }
    case 3:
    case 4:
    case 8:
    case 9:
    case 10:
    case 11: {
      const int32_t parts = cat >= 10 ? 4 : 3;
      const bool cols = cat == 3 || cat == 8 || cat == 10;
      const int32_t w = cols ? pick(parts, W) : rng.Range(1, W - 3);
      const int32_t h = cols ? rng.Range(1, H - 3) : pick(parts, H);
      const int32_t x = rng.Range(0, W - 2 - w), y = rng.Range(0, H - 2 - h);
      rect(x, y, w, h);
      // Categories 3 and 4 mark the middle of three parts; the others mark the first or the last
      // part.
      const int32_t k = cat == 3 || cat == 4 ? 1 : (rng.Range(0, 1) ? parts - 1 : 0);
      if (cols)
        rect(x + k * (w / parts), y, w / parts, h);
      else
        rect(x, y + k * (h / parts), w, h / parts);
      break;
    }
    case 6: {
      const int32_t w = rng.Range(1, (W - 3) / 2), h = rng.Range(1, (H - 3) / 2);
      const int32_t x = rng.Range(0, W - 3 - 2 * w), y = rng.Range(0, H - 3 - 2 * h);
      switch (rng.Range(0, 2)) {
        case 0:
          rect(x, y, w, h);
          rect(x + w, y, w, h);
          break;
        case 1:
          rect(x, y, w, h);
          rect(x, y + h, w, h);
          break;
        default:
          rect(x, y, w, h);
          rect(x + w, y + h, w, h);
          break;
      }
      break;
    }
    default: {  // 7
      // The second rectangle has the sides swapped and touches the first at a corner, so the pair
      // spans a + b in both directions. In a 20 x 20 window that is at most 16.
      const int32_t a = rng.Range(1, (W - 3) / 2), b = rng.Range(1, (H - 3) / 2);
      const int32_t x = rng.Range(0, W - 3 - a - b), y = rng.Range(0, H - 3 - a - b);
      rect(x, y, a, b);
      rect(x + a, y + b, b, a);
      break;
    }
  }
}

}  // namespace

std::vector<uint8_t> MakeEyeCascadeBlob(const EyeBlobSpec& spec) {
  Lcg rng{spec.seed * 2246822519u + 3};
  std::vector<uint8_t> out;
  Put<int32_t>(out, 0);
  Put<int32_t>(out, static_cast<int32_t>(spec.categoryCounts.size()));
  Put<int32_t>(out, spec.width);
  Put<int32_t>(out, spec.height);
  for (size_t k = 0; k < spec.categoryCounts.size(); ++k) {
    const std::vector<int32_t>& c = spec.categoryCounts[k];
    int32_t total = 0;
    for (int32_t v : c) total += v;
    Put<int32_t>(out, total);
    // Always eleven counts; a shorter list is padded with zeros.
    for (int32_t i = 0; i < 11; ++i) Put<int32_t>(out, i < static_cast<int32_t>(c.size()) ? c[i] : 0);
    const bool reject =
        spec.behaviour == BlobBehaviour::RejectAt && static_cast<int32_t>(k) == spec.rejectStage;
    // One table value of 1000 from each of 70 features adds up to only 70000, far inside both
    // fixed limits.
    int32_t threshold;
    if (spec.behaviour == BlobBehaviour::Random)
      threshold = rng.Range(-2000, 2000) * total;
    else if (reject)
      threshold = 1 << 30;
    else
      threshold = -(1 << 24);
    Put<int32_t>(out, threshold);
    // Features are written in ascending category order, so the stage's counts tell which category
    // each record has.
    for (int32_t cat = 1; cat <= 11; ++cat) {
      const int32_t n = cat - 1 < static_cast<int32_t>(c.size()) ? c[cat - 1] : 0;
      for (int32_t i = 0; i < n; ++i) {
        EyeRects(rng, cat, spec.width, spec.height, out);
        for (int32_t b = 0; b < 48; ++b) {
          int32_t v;
          if (spec.behaviour == BlobBehaviour::Random)
            v = rng.Range(-4000, 4000);
          else
            v = reject ? -1000 : 1000;
          Put<int32_t>(out, v);
        }
        Put<int32_t>(out, rng.Range(-4096, 4096));       // raw offset q
        Put<int32_t>(out, rng.Range(1 << 10, 1 << 14));  // scale c
      }
    }
  }
  // The true byte length, including this field itself, known only once everything is written.
  const int32_t size = static_cast<int32_t>(out.size());
  std::memcpy(out.data(), &size, 4);
  return out;
}
