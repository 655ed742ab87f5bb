// Generator of structurally valid cascade blobs for the locator's feature and eye cascades.
//
// The blocks it makes have the stored layouts and sizes, with values drawn from a seeded generator
// or set so that every stage passes or one stage always rejects. They are NOT trained: they stand in
// for the trained locator models until those exist, and give the tests blocks of known behaviour.
#pragma once

#include <cstdint>
#include <vector>

enum class BlobBehaviour : int32_t {
  Random = 0,    // leaves, thresholds and tables from the seed
  PassAll = 1,   // every stage passes any window with enough variance
  RejectAt = 2,  // stages before rejectStage pass, that one always rejects
};

struct FeatureBlobSpec {
  int32_t width = 18, height = 13;
  std::vector<int32_t> stageCounts;  // classifiers per stage
  uint32_t seed = 1;
  BlobBehaviour behaviour = BlobBehaviour::Random;
  int32_t rejectStage = 0;
  int32_t sizeHint = -1;        // -1: 256 bytes per classifier
  int32_t threeRectCount = -1;  // features with three rectangles, spread evenly; -1: drawn at random
};

// The layouts of the locator's two feature cascades (18 x 13 windows).
FeatureBlobSpec NoseBlobLayout();   // 8 stages, 8819 bytes
FeatureBlobSpec MouthBlobLayout();  // 7 stages, 10597 bytes
std::vector<uint8_t> MakeFeatureCascadeBlob(const FeatureBlobSpec& spec);

struct EyeBlobSpec {
  int32_t width = 20, height = 20;
  // Per stage the eleven category counts c1 .. c11.
  std::vector<std::vector<int32_t>> categoryCounts;
  uint32_t seed = 1;
  BlobBehaviour behaviour = BlobBehaviour::Random;
  int32_t rejectStage = 0;
};

EyeBlobSpec EyeBlobLayout();  // 8 stages of 5, 10, 20, 30, 40, 50, 60, 70 features, 59740 bytes
std::vector<uint8_t> MakeEyeCascadeBlob(const EyeBlobSpec& spec);
