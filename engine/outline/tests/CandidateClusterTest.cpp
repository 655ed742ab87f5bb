#include "engine/outline/CandidateCluster.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CandidateList, KeepsTheTenBestNewestFirstAmongEqualScores) {
  Lineth_Candidate e[LINETH_CANDIDATES] = {};
  Lineth_CandidateList list{0, e};
  Lineth_CandidateInsert(&list, 5, 1, 0, 0, 0);
  Lineth_CandidateInsert(&list, 7, 2, 0, 0, 0);
  Lineth_CandidateInsert(&list, 7, 3, 0, 0, 0);
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(e[0].x, 3);  // the second 7
  EXPECT_EQ(e[1].x, 2);
  EXPECT_EQ(e[2].x, 1);
  for (int32_t s = 10; s < 17; ++s) Lineth_CandidateInsert(&list, s, 100 + s, 0, 0, 0);
  ASSERT_EQ(list.count, 10);
  EXPECT_EQ(e[9].score, 5);
  Lineth_CandidateInsert(&list, 6, 42, 0, 0, 0);  // above the last entry: the 5 is dropped
  EXPECT_EQ(list.count, 10);
  EXPECT_EQ(e[9].score, 6);
  EXPECT_EQ(e[9].x, 42);
  const Lineth_Candidate before = e[9];
  Lineth_CandidateInsert(&list, 1, 99, 0, 0, 0);  // below all ten: nothing changes
  EXPECT_EQ(e[9].x, before.x);
}

TEST(CandidateList, SortIsStableAndDescending) {
  Lineth_Candidate e[4] = {{2, 0, 0, 0, 0}, {5, 1, 0, 0, 0}, {5, 2, 0, 0, 0}, {1, 3, 0, 0, 0}};
  Lineth_CandidateList list{4, e};
  Lineth_CandidateSort(&list);
  const int32_t scores[4] = {5, 5, 2, 1}, ids[4] = {1, 2, 0, 3};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(e[i].score, scores[i]);
    EXPECT_EQ(e[i].x, ids[i]);
  }
}

TEST(KMeans, GeneratorAndClusters) {
  Lineth_ClusterRandom rng;
  EXPECT_EQ(rng.Draw(), 2740851741u);
  // Two well separated groups of five are found, and no cluster is left empty.
  const float samples[20] = {0,  0,  1,  0,  0,  1,  1,  1,  0.5f,  0.5f,
                             50, 50, 51, 50, 50, 51, 51, 51, 50.5f, 50.5f};
  int32_t labels[10];
  ASSERT_EQ(Lineth_KMeans(samples, 10, 2, 2, labels, 10, 1.0), 0);
  for (int32_t i = 1; i < 5; ++i) EXPECT_EQ(labels[i], labels[0]);
  for (int32_t i = 6; i < 10; ++i) EXPECT_EQ(labels[i], labels[5]);
  EXPECT_NE(labels[0], labels[5]);
  // All samples equal: every one goes to cluster 0, and then one is moved to fill cluster 1.
  const float same[6] = {3, 3, 3, 3, 3, 3};
  int32_t l3[3];
  ASSERT_EQ(Lineth_KMeans(same, 3, 2, 2, l3, 10, 1.0), 0);
  EXPECT_EQ((l3[0] == 1) + (l3[1] == 1) + (l3[2] == 1), 1);
  EXPECT_EQ(Lineth_KMeans(samples, 10, 3, 2, labels, 10, 1.0), -1);  // 6 centre values: beyond the storage
}

TEST(KMeans, ConsensusTakesTheLargerClusterAndLabelZeroOnATie) {
  Lineth_Candidate e[LINETH_CANDIDATES];
  Lineth_CandidateList list{0, e};
  // Seven near (10, 10), three near (40, 40): the seven win.
  for (int32_t i = 0; i < 7; ++i) Lineth_CandidateInsert(&list, 100 - i, 10 + i % 2, 10 + i % 3, 10, 10);
  for (int32_t i = 0; i < 3; ++i) Lineth_CandidateInsert(&list, 200 - i, 40, 40 + i, 10, 10);
  int32_t x, y;
  ASSERT_TRUE(Lineth_ConsensusPosition(&list, list.count, 1, &x, &y));
  EXPECT_EQ(x, (10 + 11 + 10 + 11 + 10 + 11 + 10) / 7);
  EXPECT_EQ(y, (10 + 11 + 12 + 10 + 11 + 12 + 10) / 7);
  // Five and five: the cluster labelled 0 gives the point.
  Lineth_Candidate f[LINETH_CANDIDATES];
  Lineth_CandidateList tie{0, f};
  for (int32_t i = 0; i < 5; ++i) Lineth_CandidateInsert(&tie, 50 - i, 0, 2 * i, 10, 10);
  for (int32_t i = 0; i < 5; ++i) Lineth_CandidateInsert(&tie, 40 - i, 100, 2 * i, 10, 10);
  float samples[20];
  int32_t labels[10];
  for (int32_t i = 0; i < 10; ++i)
    samples[2 * i] = static_cast<float>(f[i].x), samples[2 * i + 1] = static_cast<float>(f[i].y);
  Lineth_KMeans(samples, 10, 2, 2, labels, 10, 1.0);
  ASSERT_TRUE(Lineth_ConsensusPosition(&tie, tie.count, 1, &x, &y));
  EXPECT_EQ(x, labels[0] == 0 ? f[0].x : f[9].x);
  // Short lists below the clustering threshold take their best entry; an empty list gives nothing.
  Lineth_CandidateList two{2, f};
  ASSERT_TRUE(Lineth_ConsensusPosition(&two, 2, 3, &x, &y));
  EXPECT_EQ(x, f[0].x);
  EXPECT_EQ(y, f[0].y);
  Lineth_CandidateList none{0, f};
  EXPECT_FALSE(Lineth_ConsensusPosition(&none, 0, 1, &x, &y));
}

}  // namespace
