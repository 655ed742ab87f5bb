/*
 * Labels pixels as skin or background by a minimum cut: likeness between neighbours becomes edge
 * capacity, and colour evidence becomes capacity to the source (skin) or the sink (background).
 * The full cut gives every pixel a node and learns its colour statistics from the trimap's sure
 * skin; the band cut gives nodes just to undecided pixels and takes a finished colour model. Both
 * compute edge weights first, then create nodes, add terminal weights and edges, run the flow and
 * read each node's side. The id plane ties pixels to nodes and has to live until the mask is
 * written.
 */
#include "engine/skin/extract/GraphCut.h"

#include <cstring>
#include <initializer_list>

namespace {

// Numerators of the edge weights. Two equal pixels get the full number: 147456000 is 2250 << 16,
// which compares directly with the terminal weights, also shifted by 16. The band's numerators are
// smaller, 150 << 16 and 50 << 16, so there the colour evidence counts for more against the
// neighbours.
constexpr int32_t kFullEdge3 = 147456000;
constexpr int32_t kFullEdgeYuyv = 29491200;
constexpr int32_t kBandEdge3 = 9830400;
constexpr int32_t kBandEdgeYuyv = 3276800;
// FullTerminal shifts these down by 24 bits. 167772160 is 10 << 24, so a colour at the histogram's
// peak adds at most 10 to the source weight, or 20 in the YUYV form.
constexpr int32_t kColourTerm3 = 167772160;
constexpr int32_t kColourTermYuyv = 335544320;
constexpr int32_t kDistanceTerm = 167772160;
constexpr int32_t kSoftWeight3 = 800;
constexpr int32_t kSoftWeightYuyv = 255;
constexpr int32_t kNoColour = 15;  // terminal weight of a colour its histogram never saw
// Added to one terminal weight rather than tying the pixel down: a pixel marked sure can still end
// on the other side when the edges to its neighbours outweigh this.
constexpr int32_t kSureBackground = 50, kSureSkin = 100;
constexpr int32_t kExtraNodes = 10, kBandExtra = 50;
// Terminal weights go to the graph as w << 16; larger ones (from a channel without variance) would
// leave the 32-bit capacities.
constexpr int64_t kMaxTerminal = 32767;
constexpr int64_t kMaxDistance = int64_t{1} << 30;
// Slots among the four 32-bit numbers of a weight pixel. A link is stored at the upper or left
// pixel of its pair, so two slots are enough.
enum : int32_t { kLower = 1, kRight = 3 };

bool Three(int32_t format) {
  return format == DERMISK_FMT_BGR24 || format == DERMISK_FMT_YUV24;
}

const uint8_t* ImageRow(const Dermisk_Image* im, int32_t y) {
  return im->plane[0] + static_cast<int64_t>(y) * im->pitch[0];
}

int32_t* WeightAt(Dermisk_Plane* w, int32_t x, int32_t y) {
  return reinterpret_cast<int32_t*>(w->rows[y]) + 4 * x;
}
const int32_t* WeightAt(const Dermisk_Plane* w, int32_t x, int32_t y) {
  return reinterpret_cast<const int32_t*>(w->rows[y]) + 4 * x;
}
int32_t& IdAt(Dermisk_Plane* ids, int32_t x, int32_t y) {
  return reinterpret_cast<int32_t*>(ids->rows[y])[x];
}
int32_t IdAt(const Dermisk_Plane* ids, int32_t x, int32_t y) {
  return reinterpret_cast<const int32_t*>(ids->rows[y])[x];
}

// At most 3 * 255 * 255 = 195075, so the sum and the + 1 of the edge formula stay well inside 32
// bits.
int32_t Diff3(const uint8_t* a, const uint8_t* b) {
  int32_t s = 0;
  for (int32_t c = 0; c < 3; ++c) s += (a[c] - b[c]) * (a[c] - b[c]);
  return s;
}

// The loops index planes with the image's coordinates, so this check of size and depth is what
// keeps their accesses in range.
bool Fits(const Dermisk_Image* image, const Dermisk_Plane* p, int32_t bits) {
  return p != nullptr && p->rows != nullptr && p->bits == bits && p->width == image->width &&
         p->height == image->height;
}

// The limit leaves room for the shift by 16: 32767 << 16 is 2147418112, still a positive 32-bit
// number.
int32_t Clamp16(int64_t v) {
  return static_cast<int32_t>(v < -kMaxTerminal ? -kMaxTerminal : (v > kMaxTerminal ? kMaxTerminal : v));
}

// Has to use the same cell layout as Dermisk_SoftHistAdd. With 16 bins per channel the colour
// (200, 130, 90) falls into bins 12, 8 and 5, which is cell (12 * 16 + 8) * 16 + 5 = 3205.
int32_t SoftBin(const Dermisk_SoftHistogram* h, int32_t c0, int32_t c1, int32_t c2) {
  const int32_t b0 = (h->bins[0] * c0) >> 8, b1 = (h->bins[1] * c1) >> 8, b2 = (h->bins[2] * c2) >> 8;
  return (b0 * h->bins[1] + b1) * h->bins[2] + b2;
}

// Source and sink weight of one pixel of the full cut.
void FullTerminal(Dermisk_Graph* g, int32_t node, const int32_t* v, int32_t trimap,
                  const Dermisk_SoftHistogram* skin, const Dermisk_SkinStats* s, int32_t colourTerm) {
  int64_t d2 = 0;
  for (int32_t c = 0; c < 3; ++c) {
    // Inverse variance with 16 fraction bits; the + 1 keeps a channel without variance from
    // dividing by zero. A value 20 away from the mean at variance 99 gives iv = 655 and 400 * 655
    // = 262000, which the shift after the loop brings down to 3.
    const int64_t iv = 65536 / (static_cast<int64_t>(s->variance[c]) + 1);
    const int64_t d = v[c] - s->mean[c];
    d2 += d * d * iv;
  }
  d2 >>= 16;
  if (d2 > kMaxDistance) d2 = kMaxDistance;
  const int32_t q = skin->value[SoftBin(skin, v[0], v[1], v[2])];
  const int32_t p = skin->peak;
  // Without any sure skin the histogram is empty and only the distance speaks.
  const int64_t colour = p > 0 ? static_cast<int64_t>(q) * (colourTerm / p) : 0;
  // Grows with the colour's share of the peak and with nearness to the mean. In the three-byte
  // form p = 1000, q = 500 and d2 = 3 give 83886000 + 41943040, and the shift makes that 7. The +
  // 1 covers a pixel exactly at the mean.
  int64_t src = (colour + kDistanceTerm / (d2 + 1)) >> 24;
  int32_t l = kNoColour;
  if (q > 0 && p > 0) l = static_cast<int32_t>(Dermisk_LogInt(p) - Dermisk_LogInt(q) + 0.5f);
  // 13107 / 65536 is about a fifth, so the sink weight is roughly a tenth of the distance plus
  // four fifths of l. An unseen colour (l = 15) at d2 = 20 gives (10 + 60) * 13107 >> 16 = 13.
  int64_t snk = (((d2 >> 1) + 4 * l) * 13107) >> 16;
  if (trimap == DERMISK_TRIMAP_SKIN)
    src += kSureSkin;
  else if (trimap != DERMISK_TRIMAP_UNDECIDED)
    snk += kSureBackground;
  Dermisk_GraphAddTWeights(g, node, Clamp16(src) << 16, Clamp16(snk) << 16);
}

// Negative logarithm of the colour's frequency, rounded: 0 for a colour that makes up the whole
// histogram, larger the rarer it is. A count of 0 has no logarithm and gets the fixed weight.
int32_t LogWeight(int32_t total, int32_t count) {
  if (count == 0) return kNoColour;
  return static_cast<int32_t>(Dermisk_LogInt(total) - Dermisk_LogInt(count) + 0.5f);
}

void BandTerminal(Dermisk_Graph* g, int32_t node, int32_t c0, int32_t c1, int32_t c2,
                  const Dermisk_ColourModel* m) {
  const int32_t b = m->bins;
  const int32_t bin = (((b * c0) >> 8) * b + ((b * c1) >> 8)) * b + ((b * c2) >> 8);
  // The histograms are crossed. The source weight is what the cut pays for calling the pixel
  // background, so it is high when the colour is rare in the background; the sink weight is high
  // when it is rare in skin.
  const int32_t src = LogWeight(m->backgroundCount, m->background[bin]);
  const int32_t snk = LogWeight(m->skinCount, m->skin[bin]);
  Dermisk_GraphAddTWeights(g, node, Clamp16(src) << 16, Clamp16(snk) << 16);
}

template <typename Fn>
void EachPixelColour(const Dermisk_Image* image, Fn&& fn) {
  const bool yuyv = image->format == DERMISK_FMT_YUYV;
  for (int32_t y = 0; y < image->height; ++y) {
    const uint8_t* p = ImageRow(image, y);
    if (yuyv) {
      // Four bytes hold two pixels: bytes 0 and 2 are their own luma values, bytes 1 and 3 are the
      // chroma they share. Going by pairs covers an even width in full.
      for (int32_t k = 0; k < image->width / 2; ++k) {
        const uint8_t* q = p + 4 * k;
        fn(2 * k, y, q[0], q[1], q[3]);
        fn(2 * k + 1, y, q[2], q[1], q[3]);
      }
    } else {
      for (int32_t x = 0; x < image->width; ++x) fn(x, y, p[3 * x], p[3 * x + 1], p[3 * x + 2]);
    }
  }
}

// Weights N / (difference + 1) to the lower and right neighbours. The full three-byte form leaves
// column 0 without weights and gives the last column its lower and the last row its right weights;
// the other forms give both weights to the pixels of rows 0 .. H - 2 and columns 0 .. W - 2 (of the
// trimap value, when a trimap is given).
void EdgeWeights(const Dermisk_Image* image, const Dermisk_Plane* trimap, int32_t value, Dermisk_Plane* w,
                 int32_t n, bool luma, bool fullThree) {
  // Slots passed over below keep what the plane held, and the graph builders still read some of
  // them, such as those of column 0 in the full three-byte form. The plane therefore has to start
  // out zeroed.
  const int32_t width = image->width, height = image->height;
  // In YUYV a step of two bytes lands on the next pixel's luma, so byte 0 is compared and the
  // shared chroma is left out.
  const int32_t bpp = luma ? 2 : 3;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = ImageRow(image, y);
    const uint8_t* below = y + 1 < height ? ImageRow(image, y + 1) : nullptr;
    for (int32_t x = fullThree ? 1 : 0; x < width; ++x) {
      if (trimap != nullptr && trimap->rows[y][x] != value) continue;
      const bool interior = below != nullptr && x + 1 < width;
      const bool lower = fullThree ? below != nullptr : interior;
      const bool right = fullThree ? x + 1 < width : interior;
      const uint8_t* p = row + bpp * x;
      int32_t* out = WeightAt(w, x, y);
      if (lower) {
        const uint8_t* q = below + bpp * x;
        const int32_t d = luma ? (p[0] - q[0]) * (p[0] - q[0]) : Diff3(p, q);
        // The more two pixels differ, the cheaper it is to cut between them: a squared difference
        // of 100 takes the full three-byte weight from 147456000 down to 147456000 / 101 =
        // 1459960. The + 1 covers equal pixels.
        out[kLower] = n / (d + 1);
      }
      if (right) {
        const uint8_t* q = p + bpp;
        const int32_t d = luma ? (p[0] - q[0]) * (p[0] - q[0]) : Diff3(p, q);
        out[kRight] = n / (d + 1);
      }
    }
  }
}

}  // namespace

void Dermisk_EdgeWeights3(const Dermisk_Image* image, Dermisk_Plane* weights) {
  if (image == nullptr || !Fits(image, weights, 128)) return;
  EdgeWeights(image, nullptr, 0, weights, kFullEdge3, false, true);
}

void Dermisk_EdgeWeightsYuyv(const Dermisk_Image* image, Dermisk_Plane* weights) {
  if (image == nullptr || !Fits(image, weights, 128)) return;
  EdgeWeights(image, nullptr, 0, weights, kFullEdgeYuyv, true, false);
}

// Weights are stored for pixels whose trimap byte equals value, whatever the neighbour's byte is.
// Dermisk_BuildBandGraph does the check of the neighbour before it uses them.
void Dermisk_BandEdgeWeights3(const Dermisk_Image* image, const Dermisk_Plane* trimap, int32_t value,
                              Dermisk_Plane* weights) {
  if (image == nullptr || !Fits(image, weights, 128) || !Fits(image, trimap, 8)) return;
  EdgeWeights(image, trimap, value, weights, kBandEdge3, false, false);
}

void Dermisk_BandEdgeWeightsYuyv(const Dermisk_Image* image, const Dermisk_Plane* trimap, int32_t value,
                                 Dermisk_Plane* weights) {
  if (image == nullptr || !Fits(image, weights, 128) || !Fits(image, trimap, 8)) return;
  EdgeWeights(image, trimap, value, weights, kBandEdgeYuyv, true, false);
}

int32_t Dermisk_SoftHistAlloc(MemMgr* mgr, Dermisk_SoftHistogram* h, int32_t b0, int32_t b1, int32_t b2) {
  if (h == nullptr || b0 <= 0 || b1 <= 0 || b2 <= 0) return DERMISK_ERR_NULL;
  *h = Dermisk_SoftHistogram{{b0, b1, b2}, 0, nullptr};
  // 16 x 32 x 32 cells take 65536 bytes. The product is formed in 64 bits so that the size check
  // sees the true number before it is narrowed for MemAlloc.
  const int64_t bytes = static_cast<int64_t>(b0) * b1 * b2 * 4;
  if (bytes > INT32_MAX) return DERMISK_ERR_MEMORY;
  h->value = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(bytes)));
  if (h->value == nullptr) return DERMISK_ERR_MEMORY;
  std::memset(h->value, 0, static_cast<size_t>(bytes));
  return DERMISK_OK;
}

void Dermisk_SoftHistFree(MemMgr* mgr, Dermisk_SoftHistogram* h) {
  if (h == nullptr) return;
  MemFree(mgr, h->value);
  h->value = nullptr;
}

// Spreads one pixel's weight over the up to eight cells whose centres surround its colour, so that
// near colours share cells instead of falling on either side of a bin limit. Returns the largest
// cell touched, from which the caller tracks the peak; 0 also stands for refused input.
int32_t Dermisk_SoftHistAdd(uint32_t colour, Dermisk_SoftHistogram* h, int32_t weight, const int32_t* bins) {
  if (h == nullptr || h->value == nullptr || bins == nullptr) return 0;
  const int32_t c[3] = {static_cast<int32_t>((colour >> 16) & 255), static_cast<int32_t>((colour >> 8) & 255),
                        static_cast<int32_t>(colour & 255)};
  int32_t len[3], lo[3], hi[3];
  int64_t product = 1;
  for (int32_t k = 0; k < 3; ++k) {
    if (bins[k] <= 0 || bins[k] > 256) return 0;
    len[k] = 256 / bins[k];
    product *= len[k];
    // lo and hi are the centres of the two bins around the value. With bins 16 wide, c = 100 gives
    // lo = 8 * 11 = 88 and hi = 104; the lower bin then gets 104 - 100 = 4 parts of 16 and the
    // upper one 100 - 88 = 12.
    lo[k] = len[k] * ((c[k] + len[k] / 2) / len[k]) - len[k] / 2;
    hi[k] = lo[k] + len[k];
  }
  // The shares are scaled by a shift instead of a division, so the product of the bin widths must
  // be a power of two: 16 * 16 * 16 gives a shift of 12, 16 * 8 * 8 one of 10. Other bin counts
  // are refused before a cell is changed.
  int32_t shift = 0;
  while ((int64_t{1} << shift) < product) ++shift;
  if ((int64_t{1} << shift) != product) return 0;
  int32_t best = 0;
  for (int32_t corner = 0; corner < 8; ++corner) {
    int32_t centre[3], wt[3];
    bool inside = true;
    for (int32_t k = 0; k < 3; ++k) {
      // Bit 2 of corner chooses the side in channel 0, bit 1 in channel 1 and bit 0 in channel 2.
      const bool upper = (corner >> (2 - k)) & 1;
      centre[k] = upper ? hi[k] : lo[k];
      wt[k] = upper ? c[k] - lo[k] : hi[k] - c[k];
      // Near the ends of the range one centre falls outside 0 to 255 and has no cell. Its share is
      // dropped, not handed to the other side: c = 2 with bins 16 wide has centres -8 and 8, and
      // just 10 of 16 parts are kept.
      if ((upper && centre[k] > 255) || (!upper && centre[k] < 1)) inside = false;
    }
    if (!inside) continue;
    const int32_t b0 = (bins[0] * centre[0]) >> 8, b1 = (bins[1] * centre[1]) >> 8,
                  b2 = (bins[2] * centre[2]) >> 8;
    int32_t& cell = h->value[(b0 * bins[1] + b1) * bins[2] + b2];
    // The multiplications come before the shift, which keeps the fraction until the end. With 16
    // bins per channel and weight 800 the product is at most 800 * 4096 = 3276800; a colour at a
    // cell's centre in all three channels puts the full 800 there.
    cell += ((weight * wt[0]) * wt[1]) * wt[2] >> shift;
    if (cell > best) best = cell;
  }
  return best;
}

namespace {

int32_t SoftHistograms(const Dermisk_Image* image, const Dermisk_Plane* mask, int32_t skinKey, int32_t bgKey,
                       Dermisk_SoftHistogram* skin, Dermisk_SoftHistogram* bg, int32_t weight) {
  // Both histograms start from zero on each call, so nothing carries over from an earlier image.
  for (Dermisk_SoftHistogram* h : {skin, bg}) {
    const int64_t n = static_cast<int64_t>(h->bins[0]) * h->bins[1] * h->bins[2];
    std::memset(h->value, 0, static_cast<size_t>(n) * 4);
    h->peak = 0;
  }
  EachPixelColour(image, [&](int32_t x, int32_t y, int32_t c0, int32_t c1, int32_t c2) {
    const int32_t key = mask->rows[y][x];
    // Pixels with neither key are left out. If both keys are equal, the skin histogram takes the
    // pixel.
    Dermisk_SoftHistogram* h = key == skinKey ? skin : (key == bgKey ? bg : nullptr);
    if (h == nullptr) return;
    const int32_t v =
        Dermisk_SoftHistAdd(static_cast<uint32_t>((c0 << 16) | (c1 << 8) | c2), h, weight, h->bins);
    // Cells never shrink while pixels are added, so the largest value returned on the way is the
    // final peak.
    if (v > h->peak) h->peak = v;
  });
  return DERMISK_OK;
}

bool SoftArgsOk(const Dermisk_Image* image, const Dermisk_Plane* mask, const Dermisk_SoftHistogram* skin,
                const Dermisk_SoftHistogram* bg) {
  return image != nullptr && image->plane[0] != nullptr && Fits(image, mask, 8) && skin != nullptr &&
         bg != nullptr && skin->value != nullptr && bg->value != nullptr;
}

}  // namespace

int32_t Dermisk_SoftHistograms3(const Dermisk_Image* image, const Dermisk_Plane* mask, int32_t skinKey,
                                int32_t backgroundKey, Dermisk_SoftHistogram* skin,
                                Dermisk_SoftHistogram* background) {
  if (!SoftArgsOk(image, mask, skin, background)) return DERMISK_ERR_NULL;
  if (!Three(image->format)) return DERMISK_ERR_NO_DATA;
  return SoftHistograms(image, mask, skinKey, backgroundKey, skin, background, kSoftWeight3);
}

int32_t Dermisk_SoftHistogramsYuyv(const Dermisk_Image* image, const Dermisk_Plane* mask, int32_t skinKey,
                                   int32_t backgroundKey, Dermisk_SoftHistogram* skin,
                                   Dermisk_SoftHistogram* background) {
  if (!SoftArgsOk(image, mask, skin, background)) return DERMISK_ERR_NULL;
  if (image->format != DERMISK_FMT_YUYV) return DERMISK_ERR_NO_DATA;
  return SoftHistograms(image, mask, skinKey, backgroundKey, skin, background, kSoftWeightYuyv);
}

namespace {

void FullTerminals(const Dermisk_Image* image, const Dermisk_Plane* trimap, const Dermisk_Plane* ids,
                   const Dermisk_SoftHistogram* skin, const Dermisk_SkinStats* stats, Dermisk_Graph* graph,
                   int32_t colourTerm) {
  EachPixelColour(image, [&](int32_t x, int32_t y, int32_t c0, int32_t c1, int32_t c2) {
    const int32_t v[3] = {c0, c1, c2};
    FullTerminal(graph, IdAt(ids, x, y), v, trimap->rows[y][x], skin, stats, colourTerm);
  });
}

void BandTerminals(const Dermisk_Image* image, const Dermisk_Plane* ids, const Dermisk_Plane* trimap,
                   const Dermisk_ColourModel* model, Dermisk_Graph* graph) {
  EachPixelColour(image, [&](int32_t x, int32_t y, int32_t c0, int32_t c1, int32_t c2) {
    // Pixels outside the band have no node, and their id must not reach the graph.
    if (trimap->rows[y][x] == DERMISK_TRIMAP_UNDECIDED)
      BandTerminal(graph, IdAt(ids, x, y), c0, c1, c2, model);
  });
}

// The bin count enters the cell index, so a model with other counts than those of
// Dermisk_ModelBins is turned down.
bool ModelOk(const Dermisk_ColourModel* m) {
  return m != nullptr && m->skin != nullptr && m->background != nullptr && (m->bins == 16 || m->bins == 32);
}

}  // namespace

void Dermisk_FullTerminalWeights3(const Dermisk_Image* image, const Dermisk_Plane* trimap,
                                  const Dermisk_Plane* ids, const Dermisk_SoftHistogram* skin,
                                  const Dermisk_SkinStats* stats, Dermisk_Graph* graph) {
  if (image == nullptr || !Fits(image, trimap, 8) || !Fits(image, ids, 32) || skin == nullptr ||
      skin->value == nullptr || stats == nullptr || graph == nullptr || !Three(image->format))
    return;
  FullTerminals(image, trimap, ids, skin, stats, graph, kColourTerm3);
}

void Dermisk_FullTerminalWeightsYuyv(const Dermisk_Image* image, const Dermisk_Plane* trimap,
                                     const Dermisk_Plane* ids, const Dermisk_SoftHistogram* skin,
                                     const Dermisk_SkinStats* stats, Dermisk_Graph* graph) {
  if (image == nullptr || !Fits(image, trimap, 8) || !Fits(image, ids, 32) || skin == nullptr ||
      skin->value == nullptr || stats == nullptr || graph == nullptr || image->format != DERMISK_FMT_YUYV)
    return;
  FullTerminals(image, trimap, ids, skin, stats, graph, kColourTermYuyv);
}

// Takes ids before trimap, the reverse of the full form's order. Both have the same type;
// exchanged planes fail the depth checks, and the function returns without adding weights.
void Dermisk_BandTerminalWeights3(const Dermisk_Image* image, const Dermisk_Plane* ids,
                                  const Dermisk_Plane* trimap, const Dermisk_ColourModel* model,
                                  Dermisk_Graph* graph) {
  if (image == nullptr || !Fits(image, trimap, 8) || !Fits(image, ids, 32) || !ModelOk(model) ||
      graph == nullptr || !Three(image->format))
    return;
  BandTerminals(image, ids, trimap, model, graph);
}

void Dermisk_BandTerminalWeightsYuyv(const Dermisk_Image* image, const Dermisk_Plane* ids,
                                     const Dermisk_Plane* trimap, const Dermisk_ColourModel* model,
                                     Dermisk_Graph* graph) {
  if (image == nullptr || !Fits(image, trimap, 8) || !Fits(image, ids, 32) || !ModelOk(model) ||
      graph == nullptr || image->format != DERMISK_FMT_YUYV)
    return;
  BandTerminals(image, ids, trimap, model, graph);
}

int32_t Dermisk_BuildFullGraph(MemMgr* mgr, const Dermisk_Image* image, Dermisk_Graph* graph,
                               const Dermisk_Plane* weights, const Dermisk_Plane* trimap,
                               Dermisk_Plane* ids) {
  if (image == nullptr || graph == nullptr || !Fits(image, weights, 128) || !Fits(image, trimap, 8) ||
      !Fits(image, ids, 32))
    return DERMISK_ERR_NULL;
  const int32_t w = image->width, h = image->height;
  const bool yuyv = image->format == DERMISK_FMT_YUYV;
  if (!yuyv && !Three(image->format)) return DERMISK_ERR_NULL;
  // The trimap reduced to two values: 255 on sure skin and 0 on the rest. Undecided pixels thus
  // count as background in the histograms and stay out of the skin statistics.
  Dermisk_Plane* sure = Dermisk_CreatePlane(mgr, w, h, 8, 1);
  Dermisk_SoftHistogram skin{}, bg{};
  const int32_t b12 = yuyv ? 32 : 16;
  int32_t rc = sure == nullptr ? DERMISK_ERR_MEMORY : DERMISK_OK;
  if (rc == DERMISK_OK) rc = Dermisk_SoftHistAlloc(mgr, &skin, 16, b12, b12);
  if (rc == DERMISK_OK) rc = Dermisk_SoftHistAlloc(mgr, &bg, 16, b12, b12);
  if (rc == DERMISK_OK) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) sure->rows[y][x] = trimap->rows[y][x] == DERMISK_TRIMAP_SKIN ? 255 : 0;
    Dermisk_SkinStats stats{};
    Dermisk_ComputeSkinStats(image, sure, &stats);
    // Nodes must exist before terminal weights and edges can name them, so this pass fills the id
    // plane completely first.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) IdAt(ids, x, y) = Dermisk_GraphAddNode(graph);
    if (yuyv) {
      Dermisk_SoftHistogramsYuyv(image, sure, 255, 0, &skin, &bg);
      Dermisk_FullTerminalWeightsYuyv(image, trimap, ids, &skin, &stats, graph);
    } else {
      Dermisk_SoftHistograms3(image, sure, 255, 0, &skin, &bg);
      Dermisk_FullTerminalWeights3(image, trimap, ids, &skin, &stats, graph);
    }
    // Each pair of neighbours is visited once, from its upper or left pixel, and gets the same
    // capacity in both directions: parting the two costs the same whichever of them is skin.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const int32_t* wt = WeightAt(weights, x, y);
        if (y + 1 < h)
          Dermisk_GraphAddEdge(graph, IdAt(ids, x, y), IdAt(ids, x, y + 1), wt[kLower], wt[kLower]);
        if (x + 1 < w)
          Dermisk_GraphAddEdge(graph, IdAt(ids, x, y), IdAt(ids, x + 1, y), wt[kRight], wt[kRight]);
      }
  }
  Dermisk_SoftHistFree(mgr, &skin);
  Dermisk_SoftHistFree(mgr, &bg);
  Dermisk_FreePlane(mgr, &sure);
  return rc;
}

int32_t Dermisk_BuildBandGraph(const Dermisk_Image* image, const Dermisk_Plane* weights,
                               const Dermisk_Plane* trimap, const Dermisk_ColourModel* model,
                               Dermisk_Plane* ids, Dermisk_Graph* graph) {
  if (image == nullptr || graph == nullptr || !Fits(image, weights, 128) || !Fits(image, trimap, 8) ||
      !Fits(image, ids, 32) || !ModelOk(model))
    return DERMISK_ERR_NULL;
  const int32_t w = image->width, h = image->height;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      IdAt(ids, x, y) =
          trimap->rows[y][x] == DERMISK_TRIMAP_UNDECIDED ? Dermisk_GraphAddNode(graph) : DERMISK_NONE;
  if (image->format == DERMISK_FMT_YUYV)
    Dermisk_BandTerminalWeightsYuyv(image, ids, trimap, model, graph);
  else
    Dermisk_BandTerminalWeights3(image, ids, trimap, model, graph);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (trimap->rows[y][x] != DERMISK_TRIMAP_UNDECIDED) continue;
      const int32_t* wt = WeightAt(weights, x, y);
      // An edge needs a node at both ends. Sure pixels next to the band have none, so they do not
      // pull on it; the band is decided by its terminal weights and its inner edges.
      if (y + 1 < h && trimap->rows[y + 1][x] == DERMISK_TRIMAP_UNDECIDED)
        Dermisk_GraphAddEdge(graph, IdAt(ids, x, y), IdAt(ids, x, y + 1), wt[kLower], wt[kLower]);
      if (x + 1 < w && trimap->rows[y][x + 1] == DERMISK_TRIMAP_UNDECIDED)
        Dermisk_GraphAddEdge(graph, IdAt(ids, x, y), IdAt(ids, x + 1, y), wt[kRight], wt[kRight]);
    }
  return DERMISK_OK;
}

int32_t Dermisk_BandCutToMask(const Dermisk_Graph* graph, const Dermisk_Plane* trimap,
                              const Dermisk_Plane* ids, Dermisk_Plane* out) {
  if (graph == nullptr || trimap == nullptr || ids == nullptr || out == nullptr || trimap->rows == nullptr ||
      ids->rows == nullptr || out->rows == nullptr)
    return DERMISK_ERR_NULL;
  for (int32_t y = 0; y < out->height; ++y)
    for (int32_t x = 0; x < out->width; ++x) {
      const uint8_t t = trimap->rows[y][x];
      uint8_t v = 0;
      if (t == DERMISK_TRIMAP_SKIN) {
        v = 255;
      } else if (t == DERMISK_TRIMAP_UNDECIDED) {
        const int32_t id = IdAt(ids, x, y);
        // The conditional covers the whole test: background needs a valid node on the sink side,
        // and an undecided pixel with an id out of range becomes skin.
        v = id >= 0 && id < graph->nodeCount && Dermisk_GraphSinkSide(graph, id) ? 0 : 255;
      }
      out->rows[y][x] = v;
    }
  return DERMISK_OK;
}

int32_t Dermisk_FullGraphCut(MemMgr* mgr, const Dermisk_Image* image, const Dermisk_Plane* trimap,
                             const int32_t* box, Dermisk_Plane* out) {
  if (image == nullptr || image->plane[0] == nullptr || box == nullptr || !Fits(image, trimap, 8) ||
      !Fits(image, out, 8))
    return DERMISK_ERR_NULL;
  const int32_t w = image->width, h = image->height;
  const int64_t pixels = static_cast<int64_t>(w) * h;
  // Checked before anything is allocated; the same number of nodes is later passed to
  // Dermisk_MaxFlow.
  if (pixels + kExtraNodes > DERMISK_MAX_ORPHAN_BLOCK) return DERMISK_ERR_BLOCK_SIZE;
  Dermisk_Plane* ids = Dermisk_CreatePlane(mgr, w, h, 32, 1);
  Dermisk_Plane* weights = Dermisk_CreatePlane(mgr, w, h, 128, 1);
  Dermisk_Graph graph{};
  int32_t rc = ids == nullptr || weights == nullptr ? DERMISK_ERR_MEMORY : DERMISK_OK;
  if (rc == DERMISK_OK) {
    if (image->format == DERMISK_FMT_YUYV)
      Dermisk_EdgeWeightsYuyv(image, weights);
    else
      Dermisk_EdgeWeights3(image, weights);
    // A pixel has at most two links, right and lower, so 4 * pixels leaves room for both
    // directions of each. A 100 x 100 crop has 19800 links against a capacity of 40000.
    rc = Dermisk_GraphCreate(mgr, &graph, static_cast<int32_t>(pixels) + kExtraNodes,
                             static_cast<int32_t>(4 * pixels));
  }
  if (rc == DERMISK_OK) rc = Dermisk_BuildFullGraph(mgr, image, &graph, weights, trimap, ids);
  // The capacities are in the graph by now, so these 16 bytes per pixel are given back before the
  // flow needs memory of its own.
  Dermisk_FreePlane(mgr, &weights);
  if (rc == DERMISK_OK) rc = Dermisk_MaxFlow(mgr, &graph, static_cast<int32_t>(pixels) + kExtraNodes);
  // Written after the last read of the trimap and just on success, so out may be the same plane as
  // trimap, and a failure leaves it unchanged.
  if (rc == DERMISK_OK)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        out->rows[y][x] = Dermisk_GraphSinkSide(&graph, IdAt(ids, x, y)) ? 0 : 255;
  Dermisk_GraphFree(mgr, &graph);
  Dermisk_FreePlane(mgr, &ids);
  return rc;
}

int32_t Dermisk_BandGraphCut(MemMgr* mgr, const Dermisk_Image* image, const Dermisk_Plane* trimap,
                             const Dermisk_ColourModel* model, Dermisk_Plane* out) {
  if (image == nullptr || image->plane[0] == nullptr || !Fits(image, trimap, 8) || !Fits(image, out, 8) ||
      !ModelOk(model))
    return DERMISK_ERR_NULL;
  const int32_t w = image->width, h = image->height;
  int64_t e = 0;
  // The comparison adds 1 for each undecided pixel. The count sizes the graph, so it must use the
  // same test as Dermisk_BuildBandGraph.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) e += trimap->rows[y][x] == DERMISK_TRIMAP_UNDECIDED;
  if (e + kBandExtra > DERMISK_MAX_ORPHAN_BLOCK) return DERMISK_ERR_BLOCK_SIZE;
  Dermisk_Plane* ids = Dermisk_CreatePlane(mgr, w, h, 32, 1);
  Dermisk_Plane* weights = Dermisk_CreatePlane(mgr, w, h, 128, 1);
  Dermisk_Graph graph{};
  int32_t rc = ids == nullptr || weights == nullptr ? DERMISK_ERR_MEMORY : DERMISK_OK;
  if (rc == DERMISK_OK) {
    if (image->format == DERMISK_FMT_YUYV)
      Dermisk_BandEdgeWeightsYuyv(image, trimap, DERMISK_TRIMAP_UNDECIDED, weights);
    else
      Dermisk_BandEdgeWeights3(image, trimap, DERMISK_TRIMAP_UNDECIDED, weights);
    // The extra entries keep both sizes above zero when the trimap has no undecided pixel; the
    // mask is then simply the sure skin.
    rc = Dermisk_GraphCreate(mgr, &graph, static_cast<int32_t>(e) + kBandExtra,
                             static_cast<int32_t>(4 * e) + kBandExtra);
  }
  if (rc == DERMISK_OK) rc = Dermisk_BuildBandGraph(image, weights, trimap, model, ids, &graph);
  Dermisk_FreePlane(mgr, &weights);
  if (rc == DERMISK_OK) rc = Dermisk_MaxFlow(mgr, &graph, static_cast<int32_t>(e) + kBandExtra);
  if (rc == DERMISK_OK) rc = Dermisk_BandCutToMask(&graph, trimap, ids, out);
  // Reached on success and failure alike. The graph started out zeroed, so this also runs when
  // Dermisk_GraphCreate was not called.
  Dermisk_GraphFree(mgr, &graph);
  Dermisk_FreePlane(mgr, &ids);
  return rc;
}
