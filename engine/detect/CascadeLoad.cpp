// Loaders of the rectangle and point cascade blocks.
#include <string.h>

#include <algorithm>

#include "engine/detect/Cascade.h"

namespace {

// Puts the value together byte by byte, lowest first, so a block may start at any address and
// reads the same on a host of either byte order. The shifts are done unsigned because the top byte
// may reach the sign bit.
int32_t ReadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Rounds halves up by truncating v + 0.5, which is right only for values that are not negative:
// 21.6 gives 22.
int32_t Rnd(double v) {
  return static_cast<int32_t>(v + 0.5);
}

// Column k has scale 1.2^(count - 1 - k), built by repeated multiplication from column count - 1.
template <typename AreaFn>
void FillAreas(int32_t* area, int32_t scaleCount, AreaFn fn) {
  // With three columns and window side 20 the scales are 1.44, 1.2 and 1.0, and the rectangle
  // areas are 26^2 = 676, 22^2 = 484 and 18^2 = 324. The last column is the unscaled one.
  double x = 1.0;
  for (int32_t k = scaleCount - 1; k >= 0; --k) {
    area[k] = fn(x);
    x *= 1.2;
  }
}

constexpr size_t kHeader = 16;
constexpr int32_t kMaxScaleCount = 64;
// Thirteen int32: T, eleven category counts and the threshold.
constexpr size_t kRectStageHeader = 52;
constexpr size_t kPointStageHeader = 24;
constexpr size_t kTableBytes = kCascadeBins * 2;

// Two rectangles of four bytes or, for category 5, three, and then q and c as two int32.
size_t RectFeatureBytes(int category) {
  return category == 5 ? 20 : 16;
}

// Bytes of one rectangle stage and its numbers of features, set-A tables and table ints.
struct RectStageInfo {
  size_t bytes;
  int32_t count;
  int32_t setA;
  // Ints for one orientation row and one scale column; the loader multiplies it by both counts.
  int32_t tableLen;
};

// Takes the counts as they stand, so RectBlockValid tests their range and sum before it calls
// this. With c1 = 2, c5 = 1 and the rest 0, the features take 2 * 16 + 20 = 52 bytes and a first
// model's stage 52 + 52 + 3 * 96 = 392.
RectStageInfo RectStageAt(const uint8_t* p, bool second) {
  RectStageInfo info{};
  info.count = ReadI32(p);
  size_t featureBytes = 0;
  int32_t c5 = 0;
  for (int c = 1; c <= kRectCategories; ++c) {
    int32_t n = ReadI32(p + 4 * c);
    featureBytes += static_cast<size_t>(n) * RectFeatureBytes(c);
    if (c == 5) c5 = n;
  }
  int32_t c1 = ReadI32(p + 4);
  info.setA = c1 + c5;
  // A second model stores set A only; its other features use the first model's set B.
  int32_t tables = second ? info.setA : info.count;
  info.bytes = kRectStageHeader + featureBytes + static_cast<size_t>(tables) * kTableBytes;
  // Three ints per part: two parts make 6 per feature, and the four parts of category 5 add
  // another 6. Two features of category 1 and one of category 5 give 18 + 6 = 24.
  info.tableLen = 6 * info.count + 6 * c5;
  return info;
}

struct PointStageInfo {
  size_t bytes;
  int32_t count;
  int32_t codes;
};

// A feature of the c2, c4, c6 or c8 group has that many sample codes. With c2 = 1 and c4 = 1 there
// are 6 codes, so the stage takes 24 + 12 = 36 bytes in a second model; a first model adds 2 * (8
// + 96) for parameters and tables, 244 in all.
PointStageInfo PointStageAt(const uint8_t* p, bool second) {
  PointStageInfo info{};
  info.count = ReadI32(p);
  info.codes = 2 * ReadI32(p + 8) + 4 * ReadI32(p + 12) + 6 * ReadI32(p + 16) + 8 * ReadI32(p + 20);
  info.bytes = kPointStageHeader + 2 * static_cast<size_t>(info.codes);
  if (!second) info.bytes += static_cast<size_t>(info.count) * (8 + kTableBytes);
  return info;
}

constexpr int32_t kWindowSide = 20;  // the detector scans 20 x 20 windows
constexpr int32_t kMaxStages = 256;
// Limits each category or group, not the whole stage. It also keeps the int32 arithmetic of the
// stage infos in range: four full point groups make 20 * 65536 = 1,310,720 codes.
constexpr int32_t kMaxStageFeatures = 1 << 16;

// The length test comes first because the other tests read all 16 header bytes. When the block is
// too short, stageCount is left unwritten.
bool HeaderFits(const uint8_t* bytes, size_t length, int32_t* stageCount) {
  if (length < kHeader) return false;
  *stageCount = ReadI32(bytes + 4);
  return *stageCount > 0 && *stageCount <= kMaxStages && ReadI32(bytes + 8) == kWindowSide &&
         ReadI32(bytes + 12) == kWindowSide;
}

bool RectInWindow(const uint8_t* r) {
  // The bytes are added as int, so 200 + 100 does not wrap to a small number. An edge that ends
  // exactly at 20 is allowed: x = 12 with w = 8 passes, w = 9 does not.
  return r[0] + r[2] <= kWindowSide && r[1] + r[3] <= kWindowSide;
}

// A rectangle block that lies within length: every stage's counts add up, its features' rectangles
// lie in the window and its bytes in the block; a second model's stages have the first model's
// counts (it takes the first model's set B).
bool RectBlockValid(const uint8_t* bytes, size_t length, const RectCascade* first) {
  int32_t stageCount;
  if (!HeaderFits(bytes, length, &stageCount)) return false;
  // Must come before the loop, which indexes first->stages by this block's stage number.
  if (first && first->stageCount != stageCount) return false;
  size_t pos = kHeader;
  for (int32_t i = 0; i < stageCount; ++i) {
    // pos does not pass length, thanks to the header test and the info.bytes test below, so the
    // unsigned difference cannot wrap. Comparing it this way also works for a length of SIZE_MAX,
    // where pos + size could overflow.
    if (length - pos < kRectStageHeader) return false;
    const uint8_t* p = bytes + pos;
    int64_t sum = 0;
    for (int c = 1; c <= kRectCategories; ++c) {
      const int32_t n = ReadI32(p + 4 * c);
      if (n < 0 || n > kMaxStageFeatures) return false;
      if (first && n != first->stages[i].catCount[c - 1]) return false;
      sum += n;
    }
    // The loader sizes its copies by T but fills them by the category counts, so a difference
    // between the two would run past the allocation.
    if (ReadI32(p) != sum) return false;
    const RectStageInfo info = RectStageAt(p, first != nullptr);
    // Has to precede the rectangle loop, which reads the feature bytes this test proves to be
    // inside the block.
    if (info.bytes > length - pos) return false;
    const uint8_t* f = p + kRectStageHeader;
    for (int c = 1; c <= kRectCategories; ++c) {
      const int rects = c == 5 ? 3 : 2;
      for (int32_t k = 0; k < ReadI32(p + 4 * c); ++k) {
        for (int r = 0; r < rects; ++r) {
          if (!RectInWindow(f + 4 * r)) return false;
        }
        f += RectFeatureBytes(c);
      }
    }
    pos += info.bytes;
  }
  // Bytes after the last stage are not looked at, so a longer block still passes.
  return true;
}

// The same for a point block; every sample code names a level 0-3 and a block inside the window.
bool PointBlockValid(const uint8_t* bytes, size_t length, const PointCascade* first) {
  int32_t stageCount;
  if (!HeaderFits(bytes, length, &stageCount)) return false;
  if (first && first->stageCount != stageCount) return false;
  size_t pos = kHeader;
  for (int32_t i = 0; i < stageCount; ++i) {
    if (length - pos < kPointStageHeader) return false;
    const uint8_t* p = bytes + pos;
    int64_t sum = 0;
    for (int g = 0; g < 4; ++g) {
      const int32_t n = ReadI32(p + 8 + 4 * g);
      if (n < 0 || n > kMaxStageFeatures) return false;
      sum += n;
    }
    if (ReadI32(p) != sum) return false;
    if (first) {
      const PointStage& f = first->stages[i];
      // A second model takes the first model's parameters and tables by feature index, so each
      // group must have the same size, not just the total.
      if (f.count != sum || f.c2 != ReadI32(p + 8) || f.c4 != ReadI32(p + 12) || f.c6 != ReadI32(p + 16) ||
          f.c8 != ReadI32(p + 20)) {
        return false;
      }
    }
    const PointStageInfo info = PointStageAt(p, first != nullptr);
    if (info.bytes > length - pos) return false;
    const uint8_t* c = p + kPointStageHeader;
    for (int32_t k = 0; k < info.codes; ++k) {
      const uint16_t code = ReadU16(c + 2 * k);
      // Level from bit 10 up, row in bits 5 to 9, column in bits 0 to 4. Code 2563 is level 2, row
      // 16, column 3: a block of side 4 that ends at row 20 and just fits.
      const int32_t level = code >> 10, row = (code >> 5) & 31, column = code & 31;
      // The level is tested first so that the shifts to its right run with 3 at most; a 16-bit
      // code could hold a level of up to 63.
      if (level > 3 || row + (1 << level) > kWindowSide || column + (1 << level) > kWindowSide) return false;
    }
    pos += info.bytes;
  }
  return true;
}

}  // namespace

// Walks the stage headers without a length to stop at, so the block must be complete. second must
// match the kind of block: it changes the size of a stage, and with it where the next header is
// read.
size_t RectCascadeBlockSize(const uint8_t* bytes, bool second) {
  int32_t stages = ReadI32(bytes + 4);
  size_t pos = kHeader;
  for (int32_t i = 0; i < stages; ++i) pos += RectStageAt(bytes + pos, second).bytes;
  return pos;
}

size_t PointCascadeBlockSize(const uint8_t* bytes, bool second) {
  int32_t stages = ReadI32(bytes + 4);
  size_t pos = kHeader;
  for (int32_t i = 0; i < stages; ++i) pos += PointStageAt(bytes + pos, second).bytes;
  return pos;
}

// Makes one allocation for the record, areas, stages, feature copies, parameters and offset
// tables. The score tables stay in bytes, which must therefore outlive the cascade; for a second
// model so must the first model's bytes, where set B lies. The offset tables are only reserved
// here and hold nothing usable until RectCascadeBuildTables fills them.
RectCascade* RectCascadeLoad(MemMgr* mgr, RectCascade* first, const uint8_t* bytes, size_t length,
                             int32_t scaleCount) {
  if (!bytes || scaleCount <= 0 || scaleCount > kMaxScaleCount || !RectBlockValid(bytes, length, first)) {
    return nullptr;
  }
  const bool second = first != nullptr;
  const int32_t stageCount = ReadI32(bytes + 4);
  if (stageCount <= 0 || (second && first->stageCount != stageCount)) return nullptr;

  // First pass: the sizes of the copies and of the offset tables.
  size_t features = 0, tableInts = 0;
  size_t pos = kHeader;
  for (int32_t i = 0; i < stageCount; ++i) {
    RectStageInfo info = RectStageAt(bytes + pos, second);
    features += static_cast<size_t>(info.count);
    tableInts += static_cast<size_t>(info.tableLen) * kCascadeOrientations * static_cast<size_t>(scaleCount);
    pos += info.bytes;
  }
  // Rounded up to 8 because the stage records, which contain pointers, start right behind the
  // areas.
  const size_t recordBytes =
      (sizeof(RectCascade) + sizeof(int32_t) * static_cast<size_t>(scaleCount) + 7) & ~size_t{7};
  const size_t stageBytes = sizeof(RectStage) * static_cast<size_t>(stageCount);
  const size_t copyBytes = features * (sizeof(RectFeature) + 2 * sizeof(int32_t));
  const size_t total = recordBytes + stageBytes + copyBytes + tableInts * sizeof(int32_t) + 16;
  // MemAlloc takes a 32-bit size; without this test the cast below could cut a large total down to
  // a small block.
  if (total > 0xFFFFFFF0u) return nullptr;

  auto* block = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(total)));
  if (!block) return nullptr;
  // Clears only the record and the stages, so the bound image pointers start as null. The copies
  // are written in the second pass.
  memset(block, 0, recordBytes + stageBytes);
  auto* cascade = reinterpret_cast<RectCascade*>(block);
  cascade->area = reinterpret_cast<int32_t*>(block + sizeof(RectCascade));
  cascade->stages = reinterpret_cast<RectStage*>(block + recordBytes);
  uint8_t* cursor = block + recordBytes + stageBytes;
  auto* featureCopies = reinterpret_cast<RectFeature*>(cursor);
  cursor += features * sizeof(RectFeature);
  auto* paramCopies = reinterpret_cast<int32_t*>(cursor);
  cursor += features * 2 * sizeof(int32_t);
  auto* tableSpace = reinterpret_cast<int32_t*>(cursor);

  cascade->stageCount = stageCount;
  cascade->scaleCount = scaleCount;
  cascade->width = ReadI32(bytes + 8);
  cascade->height = ReadI32(bytes + 12);
  const int32_t w = cascade->width;
  FillAreas(cascade->area, scaleCount, [w](double x) {
    int32_t side = Rnd((w - 2) * x);
    return side * side;
  });

  // Second pass: copy geometry and parameters, point at the score tables.
  pos = kHeader;
  for (int32_t i = 0; i < stageCount; ++i) {
    const uint8_t* p = bytes + pos;
    RectStageInfo info = RectStageAt(p, second);
    RectStage& st = cascade->stages[i];
    st.count = info.count;
    for (int c = 0; c < kRectCategories; ++c) st.catCount[c] = ReadI32(p + 4 + 4 * c);
    st.threshold = ReadI32(p + 48);
    st.features = featureCopies;
    st.params = paramCopies;
    st.tableLen = info.tableLen;
    st.tables = tableSpace;
    const uint8_t* f = p + kRectStageHeader;
    int32_t j = 0;
    for (int c = 1; c <= kRectCategories; ++c) {
      const int rects = c == 5 ? 3 : 2;
      for (int32_t k = 0; k < st.catCount[c - 1]; ++k, ++j) {
        RectFeature& rf = st.features[j];
        for (int r = 0; r < rects; ++r) {
          // For the two-rectangle categories r[2] stays unwritten and must not be read.
          rf.r[r] = CascadeRect{f[4 * r], f[4 * r + 1], f[4 * r + 2], f[4 * r + 3]};
        }
        f += 4 * rects;
        // Taken modulo 2^32, as the stored offset is: a q of INT32_MIN would overflow a signed sum.
        st.params[2 * j] = static_cast<int32_t>(8192u - static_cast<uint32_t>(ReadI32(f)));
        st.params[2 * j + 1] = ReadI32(f + 4);
        f += 8;
      }
    }
    // The feature loop leaves f just past the last feature, which is where set A begins.
    st.setA = reinterpret_cast<const int16_t*>(f);
    st.setB = second ? first->stages[i].setB
                     : reinterpret_cast<const int16_t*>(f + static_cast<size_t>(info.setA) * kTableBytes);
    featureCopies += info.count;
    paramCopies += 2 * info.count;
    // Advances by the same product the first pass summed; the two must change together or stages
    // would overlap.
    tableSpace += static_cast<size_t>(info.tableLen) * kCascadeOrientations * static_cast<size_t>(scaleCount);
    pos += info.bytes;
  }
  return cascade;
}

// Works like RectCascadeLoad, but a second model points into the first cascade's own allocation
// for its parameters. The first cascade must therefore stay allocated as long as the second is in
// use, along with the bytes that hold the score tables.
PointCascade* PointCascadeLoad(MemMgr* mgr, PointCascade* first, const uint8_t* bytes, size_t length,
                               int32_t scaleCount) {
  if (!bytes || scaleCount <= 0 || scaleCount > kMaxScaleCount || !PointBlockValid(bytes, length, first)) {
    return nullptr;
  }
  const bool second = first != nullptr;
  const int32_t stageCount = ReadI32(bytes + 4);
  if (stageCount <= 0 || (second && first->stageCount != stageCount)) return nullptr;

  size_t codes = 0, features = 0;
  size_t pos = kHeader;
  for (int32_t i = 0; i < stageCount; ++i) {
    PointStageInfo info = PointStageAt(bytes + pos, second);
    codes += static_cast<size_t>(info.codes);
    features += static_cast<size_t>(info.count);
    pos += info.bytes;
  }
  // Each group has an even number of codes per feature, so the halving is exact.
  const size_t pairs = codes / 2;
  const size_t recordBytes =
      (sizeof(PointCascade) + sizeof(int32_t) * static_cast<size_t>(scaleCount) + 7) & ~size_t{7};
  const size_t stageBytes = sizeof(PointStage) * static_cast<size_t>(stageCount);
  const size_t paramBytes = second ? 0 : features * 2 * sizeof(int32_t);
  const size_t tableBytes = pairs * 4 * (sizeof(uint64_t) + sizeof(uint32_t));
  const size_t codeBytes = (codes * sizeof(uint16_t) + 7) & ~size_t{7};
  const size_t total = recordBytes + stageBytes + tableBytes + paramBytes + codeBytes + 16;
  if (total > 0xFFFFFFF0u) return nullptr;

  auto* block = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(total)));
  if (!block) return nullptr;
  memset(block, 0, recordBytes + stageBytes);
  auto* cascade = reinterpret_cast<PointCascade*>(block);
  cascade->area = reinterpret_cast<int32_t*>(block + sizeof(PointCascade));
  cascade->stages = reinterpret_cast<PointStage*>(block + recordBytes);
  uint8_t* cursor = block + recordBytes + stageBytes;
  // The arrays follow each other in falling element size, 8, 4, 4 and 2 bytes, so none needs
  // padding before it.
  auto* levelSpace = reinterpret_cast<uint64_t*>(cursor);
  cursor += pairs * 4 * sizeof(uint64_t);
  auto* patchSpace = reinterpret_cast<uint32_t*>(cursor);
  cursor += pairs * 4 * sizeof(uint32_t);
  auto* paramSpace = reinterpret_cast<int32_t*>(cursor);
  cursor += paramBytes;
  auto* codeSpace = reinterpret_cast<uint16_t*>(cursor);

  cascade->stageCount = stageCount;
  cascade->scaleCount = scaleCount;
  cascade->width = ReadI32(bytes + 8);
  cascade->height = ReadI32(bytes + 12);
  const int32_t w = cascade->width, h = cascade->height;
  FillAreas(cascade->area, scaleCount, [w, h](double x) { return Rnd((h - 2) * x) * Rnd((w - 2) * x); });

  pos = kHeader;
  for (int32_t i = 0; i < stageCount; ++i) {
    const uint8_t* p = bytes + pos;
    PointStageInfo info = PointStageAt(p, second);
    PointStage& st = cascade->stages[i];
    st.count = info.count;
    st.threshold = ReadI32(p + 4);
    st.c2 = ReadI32(p + 8);
    st.c4 = ReadI32(p + 12);
    st.c6 = ReadI32(p + 16);
    st.c8 = ReadI32(p + 20);
    st.codeCount = info.codes;
    st.codes = codeSpace;
    const uint8_t* c = p + kPointStageHeader;
    for (int32_t k = 0; k < info.codes; ++k) st.codes[k] = ReadU16(c + 2 * k);
    c += 2 * static_cast<size_t>(info.codes);
    if (second) {
      st.params = first->stages[i].params;
      st.tables = first->stages[i].tables;
    } else {
      // Only a first model's block holds parameters at this place; paramBytes is 0 for a second
      // model, so there would be no room to copy them.
      for (int32_t k = 0; k < 2 * info.count; ++k) paramSpace[k] = ReadI32(c + 4 * k);
      st.params = paramSpace;
      paramSpace += 2 * info.count;
      st.tables = reinterpret_cast<const int16_t*>(c + 8 * static_cast<size_t>(info.count));
    }
    const size_t stagePairs = static_cast<size_t>(info.codes) / 2;
    for (int o = 0; o < 4; ++o) {
      st.levelOffsets[o] = levelSpace;
      levelSpace += stagePairs;
    }
    for (int o = 0; o < 4; ++o) {
      st.patchOffsets[o] = patchSpace;
      patchSpace += stagePairs;
    }
    codeSpace += info.codes;
    pos += info.bytes;
  }
  if (stageCount > 0) {
    // The best score each feature of the first stage can add, summed against its threshold.
    const PointStage& st = cascade->stages[0];
    // 64 bits because a stage may have 4 * 65536 features, and that many scores of 32767 exceed an
    // int32.
    int64_t best = 0;
    for (int32_t j = 0; j < st.count; ++j) {
      int32_t top = st.tables[kCascadeBins * j];
      for (int32_t b = 1; b < kCascadeBins; ++b)
        top = std::max<int32_t>(top, st.tables[kCascadeBins * j + b]);
      best += top;
    }
    // Passing needs a sum above the threshold, so equality rejects too: best scores 300 and 200
    // against a threshold of 500 give 0 and set the flag.
    cascade->rejectsAll = best - st.threshold <= 0;
  }
  return cascade;
}

// One call is enough since everything the cascade owns is in its single allocation.
void RectCascadeFree(MemMgr* mgr, RectCascade* cascade) {
  MemFree(mgr, cascade);
}

void PointCascadeFree(MemMgr* mgr, PointCascade* cascade) {
  MemFree(mgr, cascade);
}
