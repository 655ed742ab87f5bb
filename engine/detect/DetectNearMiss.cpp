// Windows that nearly pass: view 11's windows that the cascade rejects late, pooled over
// neighbouring positions and adjacent levels. A background texture seldom gets that deep at many
// neighbours at once; a face the late stages turn away often does. A pool dense and deep enough
// becomes a candidate, which the verification then accepts or rejects as any other.
#include <string.h>

#include <algorithm>

#include "engine/detect/Detector.h"

namespace {

QuorvelCandidate Square(const QuorvelNearMiss& r) {
  return QuorvelCandidate{0, 0, r.x, r.y, r.side, r.side, 1};
}

int32_t Centre(const QuorvelNearMiss& r) {
  return r.x + (r.side >> 1);
}

}  // namespace

int32_t Quorvel_PoolNearMisses(QuorvelNearMiss* records, int32_t count, int32_t family,
                               const QuorvelNearMissRule& rule, QuorvelCandidate* out, int32_t capacity,
                               int32_t shortSide) {
  if (count <= 0 || capacity <= 0) return 0;
  // One family's records together, in the order of their centres' columns, so that a pool's
  // members lie in one run around its seed.
  std::sort(records, records + count, [](const QuorvelNearMiss& a, const QuorvelNearMiss& b) {
    if (a.family != b.family) return a.family < b.family;
    if (Centre(a) != Centre(b)) return Centre(a) < Centre(b);
    if (a.y != b.y) return a.y < b.y;
    if (a.level != b.level) return a.level < b.level;
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.normalised < b.normalised;
  });
  int32_t begin = 0;
  while (begin < count && records[begin].family < family) ++begin;
  int32_t end = begin;
  int32_t deepest = 0;
  // A wide pool may take shallower records than the others; a pool takes only records of its own
  // depth or deeper.
  const bool widePools = rule.wideMembers > 0 && shortSide > 0;
  const int32_t shallowest = widePools ? std::min(rule.depth, rule.wideDepth) : rule.depth;
  for (; end < count && records[end].family == family; ++end) {
    records[end].taken = records[end].depth < shallowest;
    if (records[end].depth > deepest) deepest = records[end].depth;
  }
  int32_t written = 0;
  // Seeds deepest first, each taking every free record on its face.
  for (int32_t d = deepest; d >= shallowest && written < capacity; --d) {
    for (int32_t i = begin; i < end && written < capacity; ++i) {
      const QuorvelNearMiss& seed = records[i];
      if (seed.taken || seed.depth != d) continue;
      const bool wide = Quorvel_WidePool(rule, seed.side, shortSide);
      const int32_t depth = wide ? rule.wideDepth : rule.depth;
      if (d < depth) continue;
      const QuorvelCandidate s = Square(seed);
      // Members are on one face by grouping's test: their sides within 1.5 times the seed's,
      // centres within a quarter of the larger side.
      const int32_t reach = (seed.side * 3 / 2 >> 2) + 1;
      const int32_t from = static_cast<int32_t>(
          std::lower_bound(records + begin, records + end, Centre(seed) - reach,
                           [](const QuorvelNearMiss& r, int32_t c) { return Centre(r) < c; }) -
          records);
      int32_t members = 0, normalised = 0;
      int64_t sx = 0, sy = 0, ss = 0;
      uint32_t levels = 0;
      for (int32_t j = from; j < end && Centre(records[j]) <= Centre(seed) + reach; ++j) {
        QuorvelNearMiss& r = records[j];
        if (r.taken || r.depth < depth) continue;
        const QuorvelCandidate c = Square(r);
        if (!Quorvel_SameFace(&s, &c)) continue;
        r.taken = 1;
        ++members;
        normalised += r.normalised;
        sx += r.x;
        sy += r.y;
        ss += r.side;
        const int32_t step = r.level - seed.level + 8;
        if (step >= 0 && step < 17) levels |= 1u << step;
      }
      if (members < (wide ? rule.wideMembers : rule.members) || __builtin_popcount(levels) < rule.levels)
        continue;
      QuorvelCandidate& c = out[written++];
      c.score = 0;
      c.code = 32 * family + (2 * normalised > members ? 21 : 11);
      c.x = static_cast<int32_t>((2 * sx + members) / (2 * members));
      c.y = static_cast<int32_t>((2 * sy + members) / (2 * members));
      c.width = c.height = static_cast<int32_t>((2 * ss + members) / (2 * members));
      c.hits = 2;
    }
  }
  return written;
}

void Quorvel_VerifyNearMisses(MemMgr* mgr, QuorvelFaceList* faces, QuorvelState* st, QuorvelProgress progress,
                              void* value) {
  if (!st->nearMisses || st->nearCount == 0 || faces->count >= st->maxFaces) return;
  // With faces found, only their roll family; else each family in turn until one adds a face, as
  // the final phase does.
  int32_t families[3] = {1, 2, 3};
  int32_t familyCount = 3;
  if (faces->count > 0) {
    const int32_t code = faces->faces[0].code;
    families[0] = code + 1 < 64 ? 1 : code + 1 < 96 ? 2 : 3;
    familyCount = 1;
  }
  constexpr int32_t kMostCandidates = 64;
  QuorvelCandidate found[kMostCandidates];
  const int32_t family = st->family;
  for (int32_t i = 0; i < familyCount; ++i) {
    const int32_t f = families[i];
    const int32_t n = Quorvel_PoolNearMisses(st->nearMisses, st->nearCount, f, st->nearRule, found,
                                             kMostCandidates, std::min(st->W, st->H));
    if (n == 0) continue;
    st->family = f;
    // A face the look turns away must not hide the photo under it from what runs later (the turned
    // scans read the skin mask its verification blanked): the mask as it was is kept to put back.
    const bool looks = !st->turnedRun && st->nearRule.lookLine > -100.0f;
    const int64_t maskBytes = static_cast<int64_t>(st->mask.step) * st->mask.height;
    uint8_t* maskBefore = looks && maskBytes > 0
                              ? static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(maskBytes)))
                              : nullptr;
    if (maskBefore) memcpy(maskBefore, st->mask.data, static_cast<size_t>(maskBytes));
    CandList* list = st->familyLists[f - 1];
    CandListClear(list);
    for (int32_t k = 0; k < n; ++k) CandListPush(list, found[k]);
    const int32_t before = faces->count;
    Quorvel_QueueCandidates(faces, st, list, mgr, &st->result, progress, value);
    Quorvel_VerifyQueue(mgr, faces, st, progress, value);
    CandListClear(st->queue);
    CandListClear(st->rejected);
    CandListClear(list);
    // The plain scan looks at each new face before anything after it (the turned scans' mask)
    // is led by it; a turned scan's are looked at with the turned scans' holds, in the photo.
    int32_t kept = before;
    for (int32_t k = before; k < faces->count; ++k) {
      QuorvelFace& face = faces->faces[k];
      face.pooled = 1;
      face.pooledLook = 0.0f;
      if (!st->turnedRun) {
        uint8_t patch[kUprightPatchSide * kUprightPatchSide];
        Quorvel_UprightPatch(st, face, Quorvel_TurnedRoll(face, 0), patch);
        face.pooledLook = Quorvel_PooledLookScore(patch);
        if (!Quorvel_PooledLookKeeps(st->nearRule, face.pooledLook)) continue;
      }
      faces->faces[kept++] = face;
    }
    if (maskBefore && kept < faces->count) {
      memcpy(st->mask.data, maskBefore, static_cast<size_t>(maskBytes));
      for (int32_t k = before; k < kept; ++k)
        if (faces->faces[k].open == 0) Quorvel_BlankFace(st, faces->faces[k].rect);
    }
    MemFree(mgr, maskBefore);
    faces->count = kept;
    if (faces->count > before) return;
  }
  st->family = family;
}
