#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <queue>
#include <random>
#include <vector>

#include "engine/skin/extract/MaxFlow.h"

namespace {

// Plain Edmonds-Karp on a capacity matrix; node n is the source and n + 1 the sink.
int64_t EdmondsKarp(std::vector<std::vector<int64_t>> cap, int32_t s, int32_t t) {
  const size_t n = cap.size();
  int64_t flow = 0;
  for (;;) {
    std::vector<int32_t> prev(n, -1);
    prev[s] = s;
    std::queue<int32_t> q;
    q.push(s);
    while (!q.empty() && prev[t] < 0) {
      const int32_t u = q.front();
      q.pop();
      for (size_t v = 0; v < n; ++v)
        if (prev[v] < 0 && cap[u][v] > 0) {
          prev[v] = u;
          q.push(static_cast<int32_t>(v));
        }
    }
    if (prev[t] < 0) return flow;
    int64_t b = INT64_MAX;
    for (int32_t v = t; v != s; v = prev[v]) b = std::min(b, cap[prev[v]][v]);
    for (int32_t v = t; v != s; v = prev[v]) {
      cap[prev[v]][v] -= b;
      cap[v][prev[v]] += b;
    }
    flow += b;
  }
}

struct Edge {
  int32_t i, j, c, reverse;
};

TEST(MaxFlow, RandomGraphsMatchEdmondsKarpAndTheCutIsMinimal) {
  std::mt19937 rng(33);
  for (int round = 0; round < 300; ++round) {
    const int32_t n = 1 + static_cast<int32_t>(rng() % 24);
    const int32_t edgeCount = static_cast<int32_t>(rng() % (3 * n + 1));
    const int32_t maxCap = (round % 3 == 0) ? 3 : 1000;  // small capacities give many ties
    std::vector<int32_t> src(n), snk(n);
    std::vector<Edge> edges;
    for (int32_t k = 0; k < n; ++k) {
      src[k] = (rng() % 3 == 0) ? 0 : static_cast<int32_t>(rng() % maxCap);
      snk[k] = (rng() % 3 == 0) ? 0 : static_cast<int32_t>(rng() % maxCap);
    }
    for (int32_t e = 0; e < edgeCount; ++e) {
      const int32_t i = static_cast<int32_t>(rng() % n), j = static_cast<int32_t>(rng() % n);
      if (i != j)
        edges.push_back({i, j, static_cast<int32_t>(rng() % maxCap), static_cast<int32_t>(rng() % maxCap)});
    }

    Dermisk_Graph g;
    ASSERT_EQ(Dermisk_GraphCreate(nullptr, &g, n, 2 * static_cast<int32_t>(edges.size())), DERMISK_OK);
    for (int32_t k = 0; k < n; ++k) ASSERT_EQ(Dermisk_GraphAddNode(&g), k);
    for (const Edge& e : edges) Dermisk_GraphAddEdge(&g, e.i, e.j, e.c, e.reverse);
    // Terminal weights in two calls so that the accumulation is exercised as well.
    for (int32_t k = 0; k < n; ++k) {
      Dermisk_GraphAddTWeights(&g, k, src[k] / 2, snk[k] / 2);
      Dermisk_GraphAddTWeights(&g, k, src[k] - src[k] / 2, snk[k] - snk[k] / 2);
    }
    ASSERT_EQ(Dermisk_MaxFlow(nullptr, &g, 4 + round % 5), DERMISK_OK);  // tiny blocks chain many

    std::vector<std::vector<int64_t>> cap(n + 2, std::vector<int64_t>(n + 2, 0));
    for (int32_t k = 0; k < n; ++k) {
      cap[n][k] += src[k];
      cap[k][n + 1] += snk[k];
    }
    for (const Edge& e : edges) {
      cap[e.i][e.j] += e.c;
      cap[e.j][e.i] += e.reverse;
    }
    const int64_t expected = EdmondsKarp(cap, n, n + 1);
    EXPECT_EQ(g.flow, expected) << "round " << round;

    // The trees are a cut of exactly that capacity. A node left free keeps the side of the tree it
    // was last in, so the minimal cut is the sink tree against everything else.
    const auto inSinkTree = [&](int32_t k) {
      return Dermisk_GraphIsSink(&g, k) != 0 && g.nodes[k].parent != DERMISK_NONE;
    };
    int64_t cut = 0;
    for (int32_t k = 0; k < n; ++k) cut += inSinkTree(k) ? src[k] : snk[k];
    for (const Edge& e : edges) {
      const bool si = inSinkTree(e.i), sj = inSinkTree(e.j);
      if (!si && sj) cut += e.c;
      if (si && !sj) cut += e.reverse;
    }
    EXPECT_EQ(cut, expected) << "round " << round;
    Dermisk_GraphFree(nullptr, &g);
    EXPECT_EQ(g.nodes, nullptr);
  }
}

TEST(MaxFlow, TerminalOnlyGraphs) {
  Dermisk_Graph g;
  ASSERT_EQ(Dermisk_GraphCreate(nullptr, &g, 3, 4), DERMISK_OK);
  for (int k = 0; k < 3; ++k) Dermisk_GraphAddNode(&g);
  EXPECT_EQ(Dermisk_GraphAddNode(&g), DERMISK_NONE);  // beyond the node capacity
  Dermisk_GraphAddEdge(&g, 0, 1, 5, 5);
  Dermisk_GraphAddEdge(&g, 1, 2, 5, 5);
  Dermisk_GraphAddEdge(&g, 0, 2, 5, 5);  // beyond the link capacity: dropped
  EXPECT_EQ(g.linkCount, 4);
  // Equal source and sink capacity: residual 0, the amount counts as flow at once.
  Dermisk_GraphAddTWeights(&g, 1, 7, 7);
  EXPECT_EQ(g.nodes[1].terminal, 0);
  EXPECT_EQ(g.flow, 7);
  ASSERT_EQ(Dermisk_MaxFlow(nullptr, &g, 16), DERMISK_OK);
  EXPECT_EQ(g.flow, 7);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(Dermisk_GraphIsSink(&g, k), 0) << k;  // nothing attached: all source side
  Dermisk_GraphFree(nullptr, &g);
}

TEST(MaxFlow, ChainSplitsAtItsWeakestLink) {
  // source -> 0 -(9)- 1 -(2)- 2 -(9)- 3 -> sink: the cut falls between 1 and 2.
  Dermisk_Graph g;
  ASSERT_EQ(Dermisk_GraphCreate(nullptr, &g, 4, 6), DERMISK_OK);
  for (int k = 0; k < 4; ++k) Dermisk_GraphAddNode(&g);
  Dermisk_GraphAddEdge(&g, 0, 1, 9, 9);
  Dermisk_GraphAddEdge(&g, 1, 2, 2, 2);
  Dermisk_GraphAddEdge(&g, 2, 3, 9, 9);
  Dermisk_GraphAddTWeights(&g, 0, 100, 0);
  Dermisk_GraphAddTWeights(&g, 3, 0, 100);
  ASSERT_EQ(Dermisk_MaxFlow(nullptr, &g, 8), DERMISK_OK);
  EXPECT_EQ(g.flow, 2);
  const int32_t expected[] = {0, 0, 1, 1};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Dermisk_GraphIsSink(&g, k), expected[k]) << k;
  Dermisk_GraphFree(nullptr, &g);
}

TEST(MaxFlow, ArgumentsAndMemory) {
  Dermisk_Graph g;
  EXPECT_EQ(Dermisk_GraphCreate(nullptr, nullptr, 1, 1), DERMISK_ERR_NULL);
  EXPECT_EQ(Dermisk_MaxFlow(nullptr, nullptr, 16), DERMISK_ERR_NULL);
  EXPECT_EQ(Dermisk_GraphAddTWeights(nullptr, 0, 1, 1), DERMISK_ERR_NULL);
  ASSERT_EQ(Dermisk_GraphCreate(nullptr, &g, 2, 2), DERMISK_OK);
  Dermisk_GraphAddNode(&g);
  EXPECT_EQ(Dermisk_MaxFlow(nullptr, &g, DERMISK_MAX_ORPHAN_BLOCK + 1), DERMISK_ERR_BLOCK_SIZE);
  EXPECT_EQ(Dermisk_MaxFlow(nullptr, &g, DERMISK_MAX_ORPHAN_BLOCK), DERMISK_OK);
  Dermisk_GraphFree(nullptr, &g);
  Dermisk_GraphFree(nullptr, nullptr);

  // A manager too small for the arrays: -1 and nothing left allocated.
  alignas(16) static uint8_t buffer[4096];
  MemMgr* mgr = MemMgrCreate(buffer, sizeof(buffer));
  ASSERT_NE(mgr, nullptr);
  const uint32_t before = mgr->remaining;
  EXPECT_EQ(Dermisk_GraphCreate(mgr, &g, 40, 400), DERMISK_ERR_MEMORY);
  EXPECT_EQ(mgr->remaining, before);
  EXPECT_EQ(g.nodes, nullptr);
}

}  // namespace
