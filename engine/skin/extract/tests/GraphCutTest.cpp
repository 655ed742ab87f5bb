/*
 * Checks the graph cut from its parts up to whole cuts: soft colour histograms, neighbour weights,
 * the full and the band cut on two-coloured images, and the max-flow solver on its own. The image
 * tests draw a known colour boundary, mark only the outer columns as decided and expect the cut to
 * find the boundary exactly. The solver tests need no image: they compare the flow with a cut or a
 * sum worked out independently. Random input comes from fixed seeds, so failures repeat.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/skin/extract/GraphCut.h"

namespace {

// Owns a plane made without a memory manager. bits is the size of one element, so 128 gives four
// 32-bit weights per pixel. Pass it by reference: a copy would free the same plane twice.
struct Plane {
  Dermisk_Plane* p;
  Plane(int32_t w, int32_t h, int32_t bits = 8) : p(Dermisk_CreatePlane(nullptr, w, h, bits, 1)) {}
  ~Plane() { Dermisk_FreePlane(nullptr, &p); }
  uint8_t& at(int32_t x, int32_t y) { return p->rows[y][x]; }
};

// Owns the image's planes. row reaches only the first plane, which is enough for the packed
// formats used here, and steps by the pitch because a row may be longer than its pixels.
struct Image {
  Dermisk_Image im{};
  Image(int32_t format, int32_t w, int32_t h) { Dermisk_AllocImage(nullptr, &im, format, w, h); }
  ~Image() { Dermisk_FreeImage(nullptr, &im); }
  uint8_t* row(int32_t y) { return im.plane[0] + y * im.pitch[0]; }
};

TEST(DermiskSoftHistogram, SpreadsOverTheNearestCentres) {
  Dermisk_SoftHistogram h{};
  ASSERT_EQ(Dermisk_SoftHistAlloc(nullptr, &h, 16, 16, 16), DERMISK_OK);
  // Adds up all 16 x 16 x 16 bins, so weight that landed in an unexpected bin is noticed too.
  const auto total = [&] {
    int64_t s = 0;
    for (int32_t i = 0; i < 4096; ++i) s += h.value[i];
    return s;
  };
  // A colour on a bin centre (8 + 16k) puts everything into that bin.
  EXPECT_EQ(Dermisk_SoftHistAdd((24u << 16) | (40u << 8) | 56u, &h, 800, h.bins), 800);
  // The channel in the highest byte is the slowest index. 24, 40 and 56 are the centres of bins 1,
  // 2 and 3, which gives (1 * 16 + 2) * 16 + 3 = 291.
  EXPECT_EQ(h.value[(1 * 16 + 2) * 16 + 3], 800);
  EXPECT_EQ(total(), 800);
  std::memset(h.value, 0, 4096 * 4);
  // Halfway between centres 24 and 40 in channel 0: half each.
  EXPECT_EQ(Dermisk_SoftHistAdd((32u << 16) | (40u << 8) | 56u, &h, 800, h.bins), 400);
  // Both bins hold 400, yet the call returned 400 and not 800, so its result is not the total that
  // was added.
  EXPECT_EQ(h.value[(1 * 16 + 2) * 16 + 3], 400);
  EXPECT_EQ(h.value[(2 * 16 + 2) * 16 + 3], 400);
  std::memset(h.value, 0, 4096 * 4);
  // Below 8 the lower centre (-8) lies outside: only the upper bin gets its part (11 / 16).
  Dermisk_SoftHistAdd((3u << 16) | (40u << 8) | 56u, &h, 800, h.bins);
  // 3 lies 5 away from centre 8, so that bin gets (16 - 5) / 16 of 800 = 550. The other 250 belong
  // to the centre outside and are dropped, not moved to a neighbour.
  EXPECT_EQ(h.value[(0 * 16 + 2) * 16 + 3], 800 * 11 / 16);
  EXPECT_EQ(total(), 800 * 11 / 16);
  // Bin widths whose product is not a power of two add nothing.
  const int32_t odd[3] = {3, 16, 16};
  // 3 * 16 * 16 = 768 is not a power of two.
  EXPECT_EQ(Dermisk_SoftHistAdd(0x808080u, &h, 800, odd), 0);
  Dermisk_SoftHistFree(nullptr, &h);
}

TEST(DermiskGraphCut, NeighbourWeightsFollowTheColourSteps) {
  Image im(DERMISK_FMT_BGR24, 4, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) std::memset(im.row(y) + 3 * x, x < 2 ? 10 : 20, 3);
  Plane w(4, 3, 128);
  Dermisk_EdgeWeights3(&im.im, w.p);
  // Each pixel has four slots; slot 1 holds the weight to the pixel below and slot 3 the one to
  // the right.
  const auto weight = [&](int32_t x, int32_t y, int32_t k) {
    return reinterpret_cast<int32_t*>(w.p->rows[y])[4 * x + k];
  };
  EXPECT_EQ(weight(0, 0, 1), 0);  // column 0 carries no weights
  EXPECT_EQ(weight(0, 0, 3), 0);
  EXPECT_EQ(weight(1, 0, 1), 147456000);        // no difference downwards
  // The divisor is the squared colour distance plus 1: 300 + 1 = 301. The 1 keeps equal colours
  // from dividing by zero and gives them the full constant, as in the line above.
  EXPECT_EQ(weight(1, 0, 3), 147456000 / 301);  // 3 x 10^2 to the right
  EXPECT_EQ(weight(3, 0, 1), 147456000);        // the last column keeps its lower weight
  EXPECT_EQ(weight(3, 0, 3), 0);
  EXPECT_EQ(weight(2, 2, 3), 147456000);  // the last row its right weight
  EXPECT_EQ(weight(2, 2, 1), 0);
  Image yuyv(DERMISK_FMT_YUYV, 4, 2);
  // Bytes 0 and 2 of a YUYV group are the luma of its two pixels. Byte 1 is chroma, and its 99
  // must leave the weights unchanged.
  yuyv.row(0)[0] = 10, yuyv.row(0)[2] = 14, yuyv.row(1)[0] = 13, yuyv.row(0)[1] = 99;
  Plane w2(4, 2, 128);
  Dermisk_EdgeWeightsYuyv(&yuyv.im, w2.p);
  const auto weight2 = [&](int32_t x, int32_t y, int32_t k) {
    return reinterpret_cast<int32_t*>(w2.p->rows[y])[4 * x + k];
  };
  EXPECT_EQ(weight2(0, 0, 3), 29491200 / 17);  // luma only: (10 - 14)^2
  // The luma step downwards is 13 - 10 = 3, so the divisor is 9 + 1 = 10.
  EXPECT_EQ(weight2(0, 0, 1), 29491200 / 10);
  EXPECT_EQ(weight2(3, 0, 1), 0);  // only columns 0 .. W - 2
}

// Two colours, left half skin-like, right half background-like, with mild noise.
void TwoColours(Image& im, int32_t split, std::mt19937& rng) {
  const bool yuyv = im.im.format == DERMISK_FMT_YUYV;
  for (int32_t y = 0; y < im.im.height; ++y)
    for (int32_t x = 0; x < im.im.width; ++x) {
      const bool skin = x < split;
      // Adds 0 to 6, far less than the distance between the two colours, so their ranges never
      // overlap. The generator is shared, so the noise depends on the images drawn before.
      const auto n = [&] { return static_cast<int32_t>(rng() % 7); };
      if (yuyv) {
        // Two pixels share one group of 4 bytes and its chroma, which is written once for each of
        // them. split therefore has to be even, or the boundary pair would end up with background
        // chroma under a skin pixel.
        uint8_t* q = im.row(y) + 4 * (x / 2);
        q[(x & 1) * 2] = static_cast<uint8_t>((skin ? 160 : 60) + n());
        q[1] = static_cast<uint8_t>(skin ? 110 : 150);
        q[3] = static_cast<uint8_t>(skin ? 160 : 110);
      } else {
        // B G R and YUV images get the same byte values; the test needs two separable colours, not
        // real skin tones.
        uint8_t* q = im.row(y) + 3 * x;
        q[0] = static_cast<uint8_t>((skin ? 120 : 200) + n());
        q[1] = static_cast<uint8_t>((skin ? 150 : 90) + n());
        q[2] = static_cast<uint8_t>((skin ? 210 : 60) + n());
      }
    }
}

TEST(DermiskGraphCut, FullCutFindsTheColourBoundary) {
  std::mt19937 rng(7);
  for (int32_t format : {DERMISK_FMT_BGR24, DERMISK_FMT_YUV24, DERMISK_FMT_YUYV}) {
    Image im(format, 40, 30);
    TwoColours(im, 22, rng);
    Plane trimap(40, 30), out(40, 30);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) trimap.at(x, y) = x < 10 ? 255 : (x >= 34 ? 0 : 128);
    // The box covers the whole crop. The true boundary at column 22 lies 12 columns from both
    // decided areas, so the trimap alone cannot give the right answer.
    const int32_t box[4] = {0, 0, 40, 30};
    ASSERT_EQ(Dermisk_FullGraphCut(nullptr, &im.im, trimap.p, box, out.p), DERMISK_OK) << format;
    int32_t wrong = 0;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) wrong += out.at(x, y) != (x < 22 ? 255 : 0);
    EXPECT_EQ(wrong, 0) << format;
    EXPECT_EQ(Dermisk_FullGraphCut(nullptr, &im.im, trimap.p, nullptr, out.p), DERMISK_ERR_NULL);
  }
}

TEST(DermiskGraphCut, FullCutWithoutSureSkinOrVarianceStaysDefined) {
  // No 255 in the trimap leaves the skin histogram empty (peak 0); a flat image has variance 0.
  Image im(DERMISK_FMT_BGR24, 12, 10);
  std::memset(im.im.plane[0], 90, static_cast<size_t>(im.im.pitch[0]) * 10);
  Plane trimap(12, 10), out(12, 10);
  std::memset(trimap.p->data, 128, static_cast<size_t>(trimap.p->size));
  const int32_t box[4] = {0, 0, 12, 10};
  // Only the return code is checked here, since with a flat image and no sure skin neither side is
  // more right.
  ASSERT_EQ(Dermisk_FullGraphCut(nullptr, &im.im, trimap.p, box, out.p), DERMISK_OK);
  // A single skin sample, so the skin statistics have no spread either.
  trimap.at(3, 3) = 255;
  // Byte 30 is channel 0 of pixel 10 in that row.
  im.row(8)[30] = 255;  // far from the zero-variance mean
  ASSERT_EQ(Dermisk_FullGraphCut(nullptr, &im.im, trimap.p, box, out.p), DERMISK_OK);
  // Which side a pixel falls on is left open; the mask just has to hold nothing but 0 and 255.
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 12; ++x) ASSERT_TRUE(out.at(x, y) == 0 || out.at(x, y) == 255);
  // A crop above the orphan block limit is refused before anything is built.
  Image big(DERMISK_FMT_BGR24, 300, 300);
  Plane bt(300, 300), bo(300, 300);
  // box is still the 12 x 10 one that passed above, so the limit does not go by the box.
  EXPECT_EQ(Dermisk_FullGraphCut(nullptr, &big.im, bt.p, box, bo.p), DERMISK_ERR_BLOCK_SIZE);
}

TEST(DermiskGraphCut, BandCutDecidesOnlyTheUndecidedPixels) {
  std::mt19937 rng(11);
  for (int32_t format : {DERMISK_FMT_BGR24, DERMISK_FMT_YUYV}) {
    Image im(format, 40, 30);
    TwoColours(im, 20, rng);
    Plane trimap(40, 30), out(40, 30), seed(40, 30);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        trimap.at(x, y) = x < 12 ? 255 : (x >= 28 ? 0 : 128);
        // Undecided pixels get 1, which is neither of the two values handed to
        // Dermisk_ColourHistograms, so they enter neither histogram.
        seed.at(x, y) = x < 12 ? 255 : (x >= 28 ? 0 : 1);
      }
    Dermisk_ColourModel model{};
    // Has to be set before the histograms are built and must suit the image's format.
    model.bins = format == DERMISK_FMT_BGR24 ? 16 : 32;
    // Fills model.skin and model.background with memory that the caller has to free, as done at
    // the end of the loop.
    ASSERT_EQ(Dermisk_ColourHistograms(nullptr, &im.im, seed.p, 255, 0, &model), DERMISK_OK);
    ASSERT_EQ(Dermisk_BandGraphCut(nullptr, &im.im, trimap.p, &model, out.p), DERMISK_OK);
    int32_t wrong = 0;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) wrong += out.at(x, y) != (x < 20 ? 255 : 0);
    EXPECT_EQ(wrong, 0) << format;
    // Without any undecided pixel the graph is empty: the output is the trimap's sure skin.
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) trimap.at(x, y) = x < 5 ? 255 : (x < 30 ? 0 : 7);
    // The value 7 is neither undecided nor sure skin and must come out as 0. out still holds the
    // previous cut with 255 up to column 19, so a pixel that is not rewritten would show.
    ASSERT_EQ(Dermisk_BandGraphCut(nullptr, &im.im, trimap.p, &model, out.p), DERMISK_OK);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(out.at(x, y), x < 5 ? 255 : 0);
    // The bin count is right but both histograms are null, which has to be refused before they are
    // read.
    Dermisk_ColourModel empty{model.bins, 0, 0, nullptr, nullptr};
    EXPECT_EQ(Dermisk_BandGraphCut(nullptr, &im.im, trimap.p, &empty, out.p), DERMISK_ERR_NULL);
    MemFree(nullptr, model.skin);
    MemFree(nullptr, model.background);
  }
}

// The cuts read each node's side from its tree: on random grid graphs that labelling must be a
// minimum cut, its capacity equal to the flow.
TEST(DermiskGraphCut, TreeSidesAreAMinimumCutOnRandomGrids) {
  std::mt19937 rng(2024);
  for (int32_t trial = 0; trial < 300; ++trial) {
    // Sides of 2 to 7 give graphs of 4 to 49 nodes.
    const int32_t w = 2 + static_cast<int32_t>(rng() % 6), h = 2 + static_cast<int32_t>(rng() % 6), n = w * h;
    Dermisk_Graph g{};
    // A w x h grid has fewer than 2 * n neighbour pairs, and each pair carries a capacity in both
    // directions, so 4 * n is enough.
    ASSERT_EQ(Dermisk_GraphCreate(nullptr, &g, n, 4 * n), DERMISK_OK);
    std::vector<int32_t> src(n), snk(n);
    // c is the capacity from i to j, r the one from j back to i.
    struct Edge {
      int32_t i, j, c, r;
    };
    std::vector<Edge> edges;
    for (int32_t k = 0; k < n; ++k) {
      Dermisk_GraphAddNode(&g);
      // At least a third of the terminal capacities are 0 on average, so nodes without a link to
      // one or both terminals occur as well.
      src[k] = static_cast<int32_t>(rng() % 3 == 0 ? 0 : rng() % 40);
      snk[k] = static_cast<int32_t>(rng() % 3 == 0 ? 0 : rng() % 40);
      Dermisk_GraphAddTWeights(&g, k, src[k], snk[k]);
    }
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const int32_t k = y * w + x;
        if (y + 1 < h)
          edges.push_back({k, k + w, static_cast<int32_t>(rng() % 30), static_cast<int32_t>(rng() % 30)});
        if (x + 1 < w)
          edges.push_back({k, k + 1, static_cast<int32_t>(rng() % 30), static_cast<int32_t>(rng() % 30)});
      }
    for (const Edge& e : edges) Dermisk_GraphAddEdge(&g, e.i, e.j, e.c, e.r);
    ASSERT_EQ(Dermisk_MaxFlow(nullptr, &g, n + 10), DERMISK_OK);
    int64_t cut = 0;
    // A node on the sink side cuts its link from the source, one on the source side its link to
    // the sink. A lone node with src 5 and snk 3 has flow 3 and must be on the source side: cut 3,
    // where the other side would cost 5.
    for (int32_t k = 0; k < n; ++k) cut += Dermisk_GraphSinkSide(&g, k) ? src[k] : snk[k];
    for (const Edge& e : edges) {
      const bool si = Dermisk_GraphSinkSide(&g, e.i), sj = Dermisk_GraphSinkSide(&g, e.j);
      // An edge costs only the capacity that leads from the source side to the sink side; within
      // one side it costs nothing.
      if (!si && sj) cut += e.c;
      if (si && !sj) cut += e.r;
    }
    // No cut can be smaller than a flow. Equality therefore proves both at once: the flow is
    // maximal and the labelling is a minimum cut.
    ASSERT_EQ(cut, g.flow) << "trial " << trial;
    Dermisk_GraphFree(nullptr, &g);
  }
}

// The cuts hand over 16.16 terminal capacities: the total over a crop leaves 32 bits.
TEST(DermiskGraphCut, FlowTotalsBeyond32Bits) {
  constexpr int32_t kNodes = 40000;
  Dermisk_Graph g{};
  // The nodes are not joined to each other, so no edge is ever added.
  ASSERT_EQ(Dermisk_GraphCreate(nullptr, &g, kNodes, 2), DERMISK_OK);
  for (int32_t k = 0; k < kNodes; ++k) {
    Dermisk_GraphAddNode(&g);
    // The source side is at most 7 and the sink side 30, so each node passes on its whole source
    // capacity.
    Dermisk_GraphAddTWeights(&g, k, (k % 7 + 1) << 16, 30 << 16);
  }
  ASSERT_EQ(Dermisk_MaxFlow(nullptr, &g, 100), DERMISK_OK);
  int64_t expected = 0;
  // Widened before the shift and summed in 64 bits. The units add up to 5714 * 28 + 1 + 2 =
  // 159995, and times 65536 that is 10485432320, more than twice what 32 bits can hold.
  for (int32_t k = 0; k < kNodes; ++k) expected += int64_t{k % 7 + 1} << 16;
  EXPECT_EQ(g.flow, expected);
  Dermisk_GraphFree(nullptr, &g);
}

}  // namespace
