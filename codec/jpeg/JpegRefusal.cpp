/*
 * Walks the marker segments of a JPEG held in memory, from SOI to the first frame header at most,
 * and turns what it finds into a short text. JpegUnsupportedReason does the walk and remembers the
 * Adobe colour transform on the way; the frame marker then goes to ProcessName for a coding
 * process that is not decoded and to FrameReason for the three that are. FrameReason tests
 * precision, component count and sampling factors in that order, so the text names the first
 * obstacle met. A segment that runs past the data gives an empty string.
 */
#include "codec/jpeg/JpegRefusal.h"

#include <algorithm>
#include <cstdio>

namespace jpeg {

namespace {

constexpr uint8_t kMarkerSoi = 0xD8;
constexpr uint8_t kMarkerSof0 = 0xC0;
constexpr uint8_t kMarkerSof1 = 0xC1;
constexpr uint8_t kMarkerSof2 = 0xC2;
constexpr uint8_t kMarkerDht = 0xC4;
constexpr uint8_t kMarkerDac = 0xCC;
constexpr uint8_t kMarkerSof15 = 0xCF;
constexpr uint8_t kMarkerSos = 0xDA;
constexpr uint8_t kMarkerApp14 = 0xEE;
constexpr int kMaxBlocksPerMcu = 48;

struct Factors {
  int id, h, v;
};

// Expects a frame marker other than SOF0, SOF1 and SOF2. The number in the text is the distance
// from SOF0: 0xC9 gives 9.
std::string ProcessName(uint8_t code) {
  switch (code) {
    case kMarkerSof0 + 3:
      return "lossless coding (SOF3)";
    case kMarkerSof0 + 5:
    case kMarkerSof0 + 6:
    case kMarkerSof0 + 7:
      return "hierarchical (differential) coding (SOF" + std::to_string(code - kMarkerSof0) + ")";
    case kMarkerSof0 + 9:
    case kMarkerSof0 + 10:
      return "arithmetic coding (SOF" + std::to_string(code - kMarkerSof0) + ")";
    default:
      return "arithmetic hierarchical coding (SOF" + std::to_string(code - kMarkerSof0) + ")";
  }
}

// Setting bit 0x20 folds ASCII capitals to small letters: 'R' (0x52) becomes 0x72. Three entries
// are read, so the frame must have three components.
bool IsRgb(const Factors* f) {
  return (f[0].id | 0x20) == 'r' && (f[1].id | 0x20) == 'g' && (f[2].id | 0x20) == 'b';
}

std::string FactorText(const Factors* f, int n) {
  static const char* const kYcc[3] = {"Y", "Cb", "Cr"};
  static const char* const kRgb[3] = {"R", "G", "B"};
  const char* const* names = IsRgb(f) ? kRgb : kYcc;
  std::string text = "sampling factors";
  for (int c = 0; c < n; ++c) {
    text += (c == 0 ? " " : ", ") + std::string(names[c]) + " " + std::to_string(f[c].h) + "x" +
            std::to_string(f[c].v);
  }
  return text;
}

// The frame's property that the decoder refuses, from the frame header's fields.
std::string FrameReason(const uint8_t* sof, size_t length, int adobeTransform) {
  // The fixed part is precision, two bytes of height, two of width and the component count; three
  // bytes per component follow, so three components need 15.
  if (length < 6) return {};
  const int precision = sof[0];
  const int n = sof[5];
  if (precision != 8) return std::to_string(precision) + "-bit samples (only 8-bit samples are decoded)";
  if (n == 4) {
    // With no Adobe segment before the frame header (-1), or a value other than 0 and 2, the
    // choice stays open.
    const char* kind = adobeTransform == 2 ? "YCCK" : (adobeTransform == 0 ? "CMYK" : "CMYK or YCCK");
    return std::string("four components (") + kind + " colour)";
  }
  if (n != 1 && n != 3) return std::to_string(n) + " components";
  if (length < size_t(6 + 3 * n)) return {};
  Factors f[3];
  for (int c = 0; c < n; ++c) f[c] = {sof[6 + 3 * c], sof[7 + 3 * c] >> 4, sof[7 + 3 * c] & 15};
  if (n == 1) return {};  // one component: its factors are not used
  int hmax = 0, vmax = 0, blocks = 0;
  for (const Factors& k : f) {
    if (k.h < 1 || k.h > 4 || k.v < 1 || k.v > 4) return FactorText(f, n) + ": factors outside 1..4";
    hmax = std::max(hmax, k.h), vmax = std::max(vmax, k.v), blocks += k.h * k.v;
  }
  if (blocks > kMaxBlocksPerMcu) return FactorText(f, n) + ": more than 48 blocks per MCU";
  // Past this test hmax and vmax are the first component's own factors, so the ratios below are
  // luma to chroma.
  if (f[0].h != hmax || f[0].v != vmax)
    return FactorText(f, n) + ": the second or third component sampled more finely than the first";
  if (f[1].h != f[2].h || f[1].v != f[2].v)
    return FactorText(f, n) + ": the second and third components sampled differently";
  // 3x1 against 2x1 stops here: 3 % 2 is 1, and the division below would drop the remainder.
  if (hmax % f[1].h != 0 || vmax % f[1].v != 0)
    return FactorText(f, n) + ": luma factors not a multiple of the chroma factors";
  const int rh = hmax / f[1].h, rv = vmax / f[1].v;
  if (IsRgb(f) && (rh != 1 || rv != 1)) return FactorText(f, n) + ": subsampled RGB components";
  const bool known = (rh <= 2 && rv <= 2) || (rh == 2 && rv == 4) || (rh == 4 && rv == 1) ||
                     (rh == 1 && rv == 4) || (rh == 3 && rv == 1);
  if (!known) {
    std::string ratio = "chroma ratio " + std::to_string(rh) + "x" + std::to_string(rv);
    if (rh == 4 && rv == 2) ratio += " (4:1:0)";
    return FactorText(f, n) + ": " + ratio;
  }
  return {};
}

}  // namespace

std::string JpegUnsupportedReason(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 4 || data[0] != 0xFF || data[1] != kMarkerSoi) return {};
  int adobeTransform = -1;
  size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return {};
    const uint8_t code = data[at + 1];
    // Moves one byte only, as the next 0xFF may be the one that starts the marker.
    if (code == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const size_t length = (size_t(data[at + 2]) << 8) | data[at + 3];
    // The length counts its own two bytes but not the marker, so the segment ends at at + 2 +
    // length.
    if (length < 2 || at + 2 + length > size) return {};
    const uint8_t* body = data + at + 4;
    const size_t bodySize = length - 2;
    if (code == kMarkerDac) return "arithmetic coding (DAC segment)";
    if (code == kMarkerApp14 && bodySize >= 12 && std::equal(body, body + 5, "Adobe"))
      adobeTransform = body[11];
    if (code >= kMarkerSof0 && code <= kMarkerSof15 && code != kMarkerDht && code != kMarkerDac) {
      if (code != kMarkerSof0 && code != kMarkerSof1 && code != kMarkerSof2) return ProcessName(code);
      return FrameReason(body, bodySize, adobeTransform);
    }
    if (code == kMarkerSos) return {};
    at += 2 + length;
  }
  return {};
}

}  // namespace jpeg
