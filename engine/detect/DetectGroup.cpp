// Grouping of window hits, queueing for verification, the face list and the final rescue.
#include <stdlib.h>
#include <string.h>

#include "engine/detect/Detector.h"
#include "engine/kit/Partition.h"

namespace {

// The range starts one below 32 * family because grouping gives the code 32 * family - 1 to some
// groups. With an end of 31, family 1 covers 31 to 62 and family 2 starts at 63, so the ranges do
// not meet.
bool InFamily(const QuorvelCandidate& c, int32_t family, int32_t endExclusive) {
  return c.code >= 32 * family - 1 && c.code < 32 * family + endExclusive;
}

// Width serves for both sides; the height is not read.
void SquareRect(const QuorvelCandidate& c, int32_t r[4]) {
  r[0] = c.x;
  r[1] = c.y;
  r[2] = c.x + c.width;
  r[3] = c.y + c.width;
}

// Faces with a lower score that the square overlaps take over the candidate; true when any face
// was overlapped.
bool ReplaceOverlapped(const QuorvelState* st, QuorvelFaceList* faces, const QuorvelCandidate& c,
                       bool enlarged) {
  int32_t sq[4];
  SquareRect(c, sq);
  bool any = false;
  // Goes through all faces, so one candidate can replace several; the equal squares this leaves
  // are joined by Quorvel_MergeFaces. A face that keeps its place still sets any, so the caller
  // does not add a second face over it.
  for (int32_t i = 0; i < faces->count; ++i) {
    QuorvelFace& f = faces->faces[i];
    if (!Quorvel_Overlap(sq, f.rect)) continue;
    any = true;
    if (Quorvel_TakesFace(st, i, sq, c.score, c.hits, f)) {
      memcpy(f.rect, sq, sizeof(sq));
      f.code = c.code;
      f.score = c.score;
      f.hits = c.hits;
      f.enlarged = enlarged;
    }
  }
  return any;
}

// Candidate storage of a temporary array from the manager.
struct TempArray {
  MemMgr* mgr;
  QuorvelCandidate* items = nullptr;
  int32_t count = 0;
  // The copy lets callers clear the list and push into it while they walk the items. An empty list
  // and a failed allocation both leave items null and count 0.
  TempArray(MemMgr* m, const CandList* list) : mgr(m) {
    if (list->total <= 0) return;
    items = static_cast<QuorvelCandidate*>(
        MemAlloc(mgr, static_cast<uint32_t>(list->total) * sizeof(QuorvelCandidate)));
    if (!items) return;
    CandListForEach(list, [this](const QuorvelCandidate& c) { items[count++] = c; });
  }
  ~TempArray() { MemFree(mgr, items); }
  // A copy would free the same items a second time.
  TempArray(const TempArray&) = delete;
  TempArray& operator=(const TempArray&) = delete;
};

// s must have less than a quarter of p's area and lie strictly inside on all four sides. A 10 x 10
// box in a 20 x 20 one is not nested (400 < 400 fails); in a 21 x 21 one it can be.
bool Nested(const QuorvelCandidate& s, const QuorvelCandidate& p) {
  return 4 * s.width * s.height < p.width * p.height && p.x < s.x && p.y < s.y &&
         s.x + s.width < p.x + p.width && s.y + s.height < p.y + p.height;
}

// Face extended toward the chin by a twentieth of its width, by roll family.
void ExtendedFace(const QuorvelFace& f, int32_t family, int32_t e[4]) {
  memcpy(e, f.rect, sizeof(f.rect));
  // Integer division: a face 59 pixels wide gives 2, one under 20 gives 0 and is compared as it
  // is.
  const int32_t g = (f.rect[2] - f.rect[0] + 1) / 20;
  if (family == 1) e[3] += g;
  if (family == 2) e[2] += g;
  if (family == 3) e[0] += g;
}

}  // namespace

// The centres may differ by a quarter of the larger width on each axis, and the larger width must
// be below one and a half times the smaller. Widths 40 and 30 allow 10 pixels and pass (40 < 45);
// 40 and 27 fail (40 < 40). The relation is symmetric but not transitive: a may match b and b
// match c while a and c do not match.
int32_t Quorvel_SameFace(const QuorvelCandidate* a, const QuorvelCandidate* b) {
  const int32_t large = a->width > b->width ? a->width : b->width;
  const int32_t small = a->width > b->width ? b->width : a->width;
  const int32_t g = large >> 2;
  const int32_t dx = (a->x + (a->width >> 1)) - (b->x + (b->width >> 1));
  const int32_t dy = (a->y + (a->width >> 1)) - (b->y + (b->width >> 1));
  return abs(dx) <= g && abs(dy) <= g && large < ((small * 3) >> 1);
}

// Corners are inclusive. Enough is more than five eighths of either area, so a small square inside
// a large one overlaps it. Two 20 x 20 squares shifted by 7 columns share 260 of 400 pixels and
// overlap (2080 > 2000); shifted by 8 they share 240 and do not.
bool Quorvel_Overlap(const int32_t a[4], const int32_t b[4]) {
  const int64_t areaA = static_cast<int64_t>(a[2] - a[0] + 1) * (a[3] - a[1] + 1);
  const int64_t areaB = static_cast<int64_t>(b[2] - b[0] + 1) * (b[3] - b[1] + 1);
  const int32_t t = a[1] > b[1] ? a[1] : b[1], bo = a[3] < b[3] ? a[3] : b[3];
  const int32_t l = a[0] > b[0] ? a[0] : b[0], r = a[2] < b[2] ? a[2] : b[2];
  // The strict comparisons make a shared strip only one pixel wide or high count as nothing.
  const int64_t inter = (t < bo && l < r) ? static_cast<int64_t>(bo - t + 1) * (r - l + 1) : 0;
  return 8 * inter > 5 * areaA || 8 * inter > 5 * areaB;
}

// Grows the square about its centre and cuts it at the image border. At x = y = 100, width 40 and
// factor 1.1, half is 20 and h is 22, giving 98, 98 and side 44. Score, code and hits are kept.
QuorvelCandidate Quorvel_EnlargeCandidate(const QuorvelCandidate& c, float factor, const QuorvelState* st) {
  QuorvelCandidate out = c;
  const int32_t half = (c.width + 1) >> 1;
  int32_t h = static_cast<int32_t>(static_cast<float>(half) * factor + 0.5f);
  int32_t left = c.x + half - h;
  int32_t side = static_cast<int32_t>(static_cast<float>(c.width) * factor);
  if (left < 0) {
    // What hangs over on the left is taken off both sides, so the centre column stays: x = 1 with
    // width 40 gives left -1, then left 0, side 42 and h 21. The smaller h then places the top
    // edge too.
    side += 2 * left;
    left = 0;
    h = c.x + half;
  }
  int32_t top = ((c.height + 1) >> 1) + c.y - h;
  if (top < 0) {
    // left moves in by as much as top did, which keeps the smaller square centred on both axes.
    left -= top;
    side += 2 * top;
    top = 0;
  }
  // On the right and bottom only the side shrinks; the top-left corner stays, so the centre shifts
  // there.
  if (left + side > st->W - 1) side = st->W - 1 - left;
  if (top + side > st->H - 1) side = st->H - 1 - top;
  out.x = left;
  out.y = top;
  out.width = out.height = side;
  return out;
}

// Does nothing when the array is full, without telling the caller. The limit here is the array's
// capacity; callers compare the count with maxFaces themselves.
void Quorvel_AddFace(QuorvelState* st, QuorvelFaceList* faces, const QuorvelCandidate& c, bool enlarged) {
  if (faces->count >= faces->capacity) return;
  QuorvelFace& f = faces->faces[faces->count++];
  f.rect[0] = c.x;
  f.rect[1] = c.y;
  // Stored corners are inclusive: x = 10 with width 20 ends at 29.
  f.rect[2] = c.x + c.width - 1;
  f.rect[3] = c.y + c.width - 1;
  f.code = c.code;
  f.score = c.score;
  f.hits = c.hits;
  f.enlarged = enlarged;
  f.pooled = 0;
  f.pooledLook = 0.0f;
  // A face of a full top level stays open for the next level, which blanks it when it ends.
  const bool open =
      st->openTopFaces && st->fullScanFrom > 0.0 && st->P >= st->fullScanFrom && !st->finalPhase;
  // So does a face whose box reaches the work image's edge while windows may hang over it: a window
  // of the border may be larger than the face (its box then clamped to the photo), where the next
  // levels' windows inside the photo fit it.
  const bool over =
      st->levelReach > 0 && (c.x <= 0 || c.y <= 0 || c.x + c.width >= st->W || c.y + c.width >= st->H);
  f.open = over && !st->finalPhase ? 3 : 0;
  // f.open records only the border case. A face held open by the top level alone has f.open 0 and
  // is still not blanked here.
  if (!open && f.open == 0) Quorvel_BlankFace(st, f.rect);
}

// Clears the face's area in a mask of half the image's resolution, cut to the mask's bounds. The
// rectangle 10, 20, 49, 59 clears rows 10 to 28 and columns 5 to 24: one row fewer than columns.
// The width is used for both directions.
void Quorvel_BlankFace(QuorvelState* st, const int32_t rect[4]) {
  const int32_t x = rect[0], y = rect[1], width = rect[2] - rect[0] + 1;
  const int32_t r0 = y / 2, r1 = y / 2 + width / 2 - 2;
  const int32_t c0 = x / 2, c1 = x / 2 + width / 2 - 1;
  for (int32_t r = r0 < 0 ? 0 : r0; r <= r1 && r < st->mask.height; ++r) {
    for (int32_t k = c0 < 0 ? 0 : c0; k <= c1 && k < st->mask.width; ++k) {
      st->mask.data[static_cast<int64_t>(r) * st->mask.step + k] = 0;
    }
  }
}

bool Quorvel_TakesFace(const QuorvelState* st, int32_t i, const int32_t sq[4], int32_t score, int32_t hits,
                       const QuorvelFace& f) {
  // An open face gives way to any smaller square, whatever the scores; otherwise rank decides. i
  // must be the index of f, since openness is looked up by index and size is read from f.
  if (Quorvel_FaceOpen(st, i) && sq[2] - sq[0] < f.rect[2] - f.rect[0]) return true;
  return Quorvel_Outranks(score, hits, f);
}

namespace {

int32_t SameFacePredicate(const void* a, const void* b, void*) {
  return Quorvel_SameFace(static_cast<const QuorvelCandidate*>(a), static_cast<const QuorvelCandidate*>(b));
}

}  // namespace

// Splits source by family, partitions the current family into classes of like squares and sends
// each class one of three ways: into the face list, to destination for verification, or back to
// source. The result is 1 only when this call filled the face list; a list already full on entry
// returns 0 and leaves source as it was.
int32_t Quorvel_GroupCandidates(MemMgr* mgr, CandList* source, CandList* destination, QuorvelState* st,
                                int32_t minimumHits, QuorvelFaceList* faces) {
  if (source->total == 0 || faces->count == st->maxFaces) return 0;
  const int32_t F = st->family;
  // Both lists belong to the state and are scratch space here, so neither may be passed as source
  // or destination.
  CandListClear(st->otherList);
  CandListClear(st->inFamilyList);
  CandListForEach(source, [&](const QuorvelCandidate& c) {
    CandListPush(InFamily(c, F, 31) ? st->inFamilyList : st->otherList, c);
  });
  // Emptied only after the split has copied everything; it is refilled below with weak classes and
  // the other families.
  CandListClear(source);
  int32_t full = 0;
  if (st->inFamilyList->total > 0) {
    TempArray items(mgr, st->inFamilyList);
    Seq* labelSeq = nullptr;
    const int32_t classes = items.items ? SeqPartition(CandListManager(st->inFamilyList), st->inFamilyList,
                                                       nullptr, &labelSeq, SameFacePredicate, nullptr, 0)
                                        : 0;
    auto* labels = static_cast<int32_t*>(MemAlloc(mgr, static_cast<uint32_t>(items.count) * 4));
    // Label i belongs to item i because the array was copied from the same list in the same order.
    for (int32_t i = 0; labels && labelSeq && i < items.count; ++i) labels[i] = *SeqAt<int32_t>(labelSeq, i);
    struct Acc {
      int32_t maxScore, code, n, hits;
      int64_t sx, sy, ss;
      bool sawZero;
      int32_t best;     // the member that names the group: highest score, then hits, then fit
      int32_t ownHits;  // hits of the members of the group's own view
      int32_t ownN;     // those members, and the sums of their squares
      int64_t ownX, ownY, ownS;
    };
    // Sized by the number of items, since there cannot be more classes than members.
    Acc* acc = static_cast<Acc*>(MemAlloc(mgr, static_cast<uint32_t>(items.count) * sizeof(Acc)));
    if (classes > 0 && labels && labelSeq && acc) {
      memset(acc, 0, static_cast<size_t>(classes) * sizeof(Acc));
      for (int32_t i = 0; i < items.count; ++i) {
        const QuorvelCandidate& c = items.items[i];
        Acc& a = acc[labels[i]];
        a.hits += c.hits;
        a.sx += c.x;
        a.sy += c.y;
        a.ss += c.width;
        if (c.code == 32 * F) a.sawZero = true;
        ++a.n;
      }
      // How far a member's square lies from its group's mean square (times the member count).
      const auto misfit = [&](int32_t i) {
        const QuorvelCandidate& c = items.items[i];
        const Acc& a = acc[labels[i]];
        // Multiplies by the member count instead of dividing the sums, which keeps the measure
        // exact. It is only compared within one group, where that count is the same.
        return llabs(a.n * static_cast<int64_t>(c.x) - a.sx) + llabs(a.n * static_cast<int64_t>(c.y) - a.sy) +
               llabs(a.n * static_cast<int64_t>(c.width) - a.ss);
      };
      // The cleared value 0 would name the first item as best of every group.
      for (int32_t k = 0; k < classes; ++k) acc[k].best = -1;
      for (int32_t i = 0; i < items.count; ++i) {
        const QuorvelCandidate& c = items.items[i];
        Acc& a = acc[labels[i]];
        if (a.best < 0) {
          a.best = i;
          continue;
        }
        const QuorvelCandidate& b = items.items[a.best];
        // Only a strictly better member takes over, so of full equals the first in list order
        // stays.
        if (c.score > b.score ||
            (c.score == b.score && (c.hits > b.hits || (c.hits == b.hits && misfit(i) < misfit(a.best)))))
          a.best = i;
      }
      for (int32_t k = 0; k < classes; ++k) {
        Acc& a = acc[k];
        a.maxScore = items.items[a.best].score;
        // One member of sub-view 0 is enough to give the group the code below the family's range:
        // 63 for family 2, which makes j below -1. InFamily still accepts that code if the group
        // is sorted again.
        a.code = a.sawZero ? 32 * F - 1 : items.items[a.best].code;
      }
      // A separate pass, because the group's own view is known only after best is settled. Members
      // of sub-view 0 carry 32 * F, not the group's 32 * F - 1, so that code is matched here. At
      // least one member matches either way, which keeps the ownN divisor above 0.
      for (int32_t i = 0; i < items.count; ++i) {
        Acc& a = acc[labels[i]];
        const int32_t own = a.sawZero ? 32 * F : items.items[a.best].code;
        const QuorvelCandidate& c = items.items[i];
        if (c.code != own) continue;
        a.ownHits += c.hits;
        ++a.ownN;
        a.ownX += c.x;
        a.ownY += c.y;
        a.ownS += c.width;
      }
      for (int32_t k = 0; k < classes && !full; ++k) {
        const Acc& a = acc[k];
        if (a.hits > minimumHits) {
          QuorvelCandidate g{};
          g.score = a.maxScore;
          g.code = a.code;
          // During the scan the box is the mean of the group's own view, whose windows share one
          // framing; the other views' hits only add evidence. The final phase averages them all.
          const bool all = st->finalPhase;
          const int64_t n = all ? a.n : a.ownN;
          // The mean rounded to nearest in integers: a sum of 32 over 3 members gives (3 + 64) / 6
          // = 11, a sum of 31 gives 65 / 6 = 10.
          g.x = static_cast<int32_t>((n + 2 * (all ? a.sx : a.ownX)) / (2 * n));
          g.y = static_cast<int32_t>((n + 2 * (all ? a.sy : a.ownY)) / (2 * n));
          g.width = g.height = static_cast<int32_t>((n + 2 * (all ? a.ss : a.ownS)) / (2 * n));
          g.hits = a.hits;
          const int32_t j = a.code - 32 * F;
          // The hits must exceed this. During the scan, sub-view 13 with 4 hits of its own goes to
          // verification and with 5 is taken; sub-views 9 and 10 go there whatever their hits.
          const int32_t threshold = st->finalPhase                                   ? 5
                                    : ((j >= 12 && j <= 15) || (j >= 22 && j <= 25)) ? 4
                                                                                     : 3;
          // During the scan a group is accepted at once on the hits of its own view, as when each
          // view was grouped by itself, and the hits of the other views take it to verification.
          // The final phase counts them all.
          const int32_t direct = st->finalPhase ? a.hits : a.ownHits;
          const bool takenAtOnce = direct > threshold && j != 9 && j != 10;
          // The verdict hook sees the groups taken at once too (model -1, no patch); one it turns
          // down is dropped.
          if (takenAtOnce && st->verdictHook &&
              !st->verdictHook(st->verdictHookValue, st, nullptr, -1, F, g, true))
            continue;
          if (takenAtOnce) {
            const bool enlarged = j < 11 || (j >= 16 && j <= 20);
            if (enlarged) g = Quorvel_EnlargeCandidate(g, 1.1f, st);
            // Replacing is tried first; a new face is added only where no present face overlaps.
            if (!ReplaceOverlapped(st, faces, g, enlarged)) {
              Quorvel_AddFace(st, faces, g, enlarged);
              // A full list ends the loop: later groups are not handled, and the other families'
              // candidates are not put back into source.
              if (faces->count >= st->maxFaces) full = 1;
            }
          } else {
            CandListPush(destination, g);
          }
        } else {
          // A single one-hit member goes back unchanged.
          for (int32_t i = 0; i < items.count; ++i) {
            // Every member of the class returns, not a merged box, so a later call can group them
            // with new hits. With minimumHits 2, two one-hit members both go back.
            if (labels[i] == k) CandListPush(source, items.items[i]);
          }
        }
      }
    }
    MemFree(mgr, acc);
    MemFree(mgr, labels);
  }
  if (!full) CandListForEach(st->otherList, [&](const QuorvelCandidate& c) { CandListPush(source, c); });
  return full;
}

// Drops family candidates whose centre lies in a known face or that are nested in another
// candidate, and moves the rest to the state's queue. The result tells whether the face list is
// full. If memory runs out, familyList is left untouched.
int32_t Quorvel_QueueCandidates(QuorvelFaceList* faces, QuorvelState* st, CandList* familyList, MemMgr* mgr,
                                QuorvelResult* result, QuorvelProgress progress, void* value) {
  if (familyList->total == 0) return 0;
  TempArray items(mgr, familyList);
  if (!items.items) return faces->count >= st->maxFaces;
  auto* keep = static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(items.count)));
  if (!keep) return faces->count >= st->maxFaces;
  int32_t left = 0;
  for (int32_t i = 0; i < items.count; ++i) {
    const QuorvelCandidate& c = items.items[i];
    const int32_t cx = c.x + c.width / 2, cy = c.y + c.height / 2;
    // Marks used below: 0 is dropped or already queued, 1 is to be queued, 2 is nested.
    keep[i] = 1;
    for (int32_t f = 0; f < faces->count; ++f) {
      int32_t e[4];
      ExtendedFace(faces->faces[f], st->family, e);
      if (e[0] - 4 <= cx && cx <= e[2] && e[1] <= cy && cy <= e[3]) {
        keep[i] = 0;
        break;
      }
    }
    left += keep[i];
  }
  CandListClear(familyList);
  // With nothing to queue or no room for faces, the survivors return to familyList; on the normal
  // path that list ends up empty.
  if (faces->count == st->maxFaces || left == 0) {
    for (int32_t i = 0; i < items.count; ++i) {
      if (keep[i]) CandListPush(familyList, items.items[i]);
    }
    MemFree(mgr, keep);
    return faces->count >= st->maxFaces;
  }
  for (int32_t i = 0; i < items.count; ++i) {
    if (!keep[i]) continue;
    for (int32_t p = 0; p < items.count; ++p) {
      // Any nonzero mark counts for the container, so the outcome does not depend on the order in
      // which items are visited.
      if (p != i && keep[p] && Nested(items.items[i], items.items[p])) {
        keep[i] = 2;  // dropped, but still counts as a container for the others
        break;
      }
    }
  }
  // Best score first, the first of equal scores first.
  int32_t queued = 0;
  for (;;) {
    int32_t best = -1;
    for (int32_t i = 0; i < items.count; ++i) {
      if (keep[i] == 1 && (best < 0 || items.items[i].score > items.items[best].score)) best = i;
    }
    if (best < 0) break;
    CandListPush(st->queue, items.items[best]);
    // Clearing the mark is what ends the loop: each round removes one candidate until none has
    // mark 1.
    keep[best] = 0;
    ++queued;
  }
  MemFree(mgr, keep);
  if (queued > 0 && progress) {
    // The result is refreshed first so that the callback sees the current faces. It is called only
    // if something was queued.
    Quorvel_FacesToResult(st, faces, result);
    progress(result, value);
  }
  return faces->count >= st->maxFaces;
}

// Joins overlapping faces until no pair is left. Each change restarts the search, since the kept
// slot may now hold another rectangle that overlaps faces already passed; it ends because each
// round removes one face.
void Quorvel_MergeFaces(QuorvelFaceList* faces) {
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t i = 0; i < faces->count && !changed; ++i) {
      for (int32_t j = faces->count - 1; j > i; --j) {
        if (!Quorvel_Overlap(faces->faces[i].rect, faces->faces[j].rect)) continue;
        const QuorvelFace& later = faces->faces[j];
        // Must come before the memmove: later is a reference into the array and would then name
        // the next face. The better record lands in the earlier slot, so the order of the others
        // is kept.
        if (Quorvel_Outranks(later.score, later.hits, faces->faces[i])) faces->faces[i] = later;
        memmove(faces->faces + j, faces->faces + j + 1,
                static_cast<size_t>(faces->count - j - 1) * sizeof(QuorvelFace));
        --faces->count;
        changed = true;
        break;
      }
    }
  }
}

// Gives leftover candidates a last chance while there is room for faces. With no candidates, or no
// memory for the marks, it only merges the faces.
int32_t Quorvel_Rescue(MemMgr* mgr, CandList* candidates, QuorvelFaceList* faces, QuorvelState* st) {
  TempArray items(mgr, candidates);
  auto* keep =
      items.count > 0 ? static_cast<uint8_t*>(MemAlloc(mgr, static_cast<uint32_t>(items.count))) : nullptr;
  for (int32_t i = 0; keep && i < items.count; ++i) {
    const QuorvelCandidate& c = items.items[i];
    const int32_t px = c.x + c.width / 2, py = c.y + c.width / 2;
    keep[i] = 1;
    for (int32_t f = 0; f < faces->count; ++f) {
      int32_t e[4];
      ExtendedFace(faces->faces[f], st->family, e);
      // Tested before the merge, so a candidate inside a face that is about to be merged away is
      // dropped as well.
      if (e[0] <= px && px <= e[2] && e[1] <= py && py <= e[3]) {
        keep[i] = 0;
        break;
      }
    }
  }
  Quorvel_MergeFaces(faces);
  if (keep && faces->count < st->maxFaces) {
    for (int32_t i = 0; i < items.count; ++i) {
      if (!keep[i]) continue;
      for (int32_t p = 0; p < items.count; ++p) {
        if (p != i && keep[p] && Nested(items.items[i], items.items[p])) {
          keep[i] = 2;
          break;
        }
      }
    }
    for (int32_t i = 0; i < items.count; ++i) {
      const QuorvelCandidate& c = items.items[i];
      // The family is taken from code + 1 because 32 * family - 1 belongs to the family above it:
      // code 63 is family 2 with j = -1.
      const int32_t j = c.code - 32 * (c.code + 1 < 64 ? 1 : c.code + 1 < 96 ? 2 : 3);
      // Eight hits are enough alone, as is a score above 110. Between 101 and 110 the score counts
      // only outside sub-views 9 and 10: 105 with three hits is strong for j = 8 and weak for j =
      // 9.
      const bool strong = c.hits > 7 || (c.score > 100 && j != 9 && j != 10) || c.score > 110;
      // Comes after the nesting pass, so a weak container has already removed the boxes inside it.
      if (keep[i] == 1 && !strong) keep[i] = 0;
    }
    while (faces->count < st->maxFaces) {
      int32_t best = -1;
      for (int32_t i = 0; i < items.count; ++i) {
        if (keep[i] == 1 && (best < 0 || items.items[i].score > items.items[best].score)) best = i;
      }
      if (best < 0) break;
      // Cleared before the verdict hook is asked; a candidate it turns down would otherwise be
      // chosen again without end.
      keep[best] = 0;
      const QuorvelCandidate& c = items.items[best];
      // The verdict hook sees the rescue's candidates too (model -1, no patch).
      if (st->verdictHook && !st->verdictHook(st->verdictHookValue, st, nullptr, -1, c.code / 32, c, true))
        continue;
      int32_t sq[4];
      SquareRect(c, sq);
      int32_t hit = -1;
      // Stops at the first overlapped face, unlike ReplaceOverlapped. A candidate that overlaps
      // one but does not outrank it is lost rather than added.
      for (int32_t f = 0; f < faces->count && hit < 0; ++f) {
        if (Quorvel_Overlap(sq, faces->faces[f].rect)) hit = f;
      }
      if (hit >= 0) {
        QuorvelFace& f = faces->faces[hit];
        if (Quorvel_Outranks(c.score, c.hits, f)) {
          memcpy(f.rect, sq, sizeof(sq));
          f.code = c.code;
          f.score = c.score;
          f.hits = c.hits;
          f.enlarged = 0;
        }
      } else {
        QuorvelFace& f = faces->faces[faces->count++];
        f.rect[0] = c.x;
        f.rect[1] = c.y;
        f.rect[2] = c.x + c.width - 1;
        f.rect[3] = c.y + c.width - 1;
        f.code = c.code;
        f.score = c.score;
        f.hits = c.hits;
        f.enlarged = 0;
        f.open = 0;
        f.pooled = 0;
        f.pooledLook = 0.0f;
      }
    }
  }
  MemFree(mgr, keep);
  return 0;
}

// Enlarges by a tenth about the centre: 100 to 139 has centre 120 and h = 22, giving 98 to 142.
// What one edge loses at the border is also taken from an edge of the other axis, so the result
// stays square.
void Quorvel_EnlargeRect(int32_t rect[4], int32_t W, int32_t H) {
  const int32_t cx = (rect[0] + rect[2] + 1) >> 1, cy = (rect[1] + rect[3] + 1) >> 1;
  const int32_t h = static_cast<int32_t>(((rect[2] - rect[0] + 1) >> 1) * 1.1 + 0.5);
  int32_t l = cx - h, t = cy - h, r = cx + h, b = cy + h;
  if (t < 0) {
    l += -t;
    t = 0;
  }
  // Tested after the top, because the correction above may already have moved l back inside.
  if (l < 0) {
    t += -l;
    l = 0;
  }
  if (b > H - 1) {
    r -= b - (H - 1);
    b = H - 1;
  }
  if (r > W - 1) {
    b -= r - (W - 1);
    r = W - 1;
  }
  rect[0] = l;
  rect[1] = t;
  rect[2] = r;
  rect[3] = b;
}

void Quorvel_FacesToResult(const QuorvelState* st, const QuorvelFaceList* faces, QuorvelResult* out) {
  const int32_t n = faces->count < st->maxFaces ? faces->count : st->maxFaces;
  // The scale as fixed point with 10 fraction bits: 1.5 becomes 1536, and a coordinate of 100
  // gives 153600 >> 10 = 150.
  const int32_t a = static_cast<int32_t>(st->r * 1024.0f);
  for (int32_t i = 0; i < n; ++i) {
    const QuorvelFace& f = faces->faces[i];
    // Cuts a local copy to the image; the stored face keeps its corners.
    int32_t r[4] = {f.rect[0] < 0 ? 0 : f.rect[0], f.rect[1] < 0 ? 0 : f.rect[1],
                    f.rect[2] > st->W - 1 ? st->W - 1 : f.rect[2],
                    f.rect[3] > st->H - 1 ? st->H - 1 : f.rect[3]};
    const int32_t family = f.code + 1 < 64 ? 1 : (f.code + 1 < 96 ? 2 : 3);
    const int32_t j = f.code - 32 * family;
    int32_t roll = family == 1 ? 1 : family == 2 ? 2 : 3;
    bool enlarge = true;
    // The sub-view decides both the roll value and whether the box may still grow. Code 78 is
    // family 2 with j = 14: roll 7, not enlarged. Sub-views without a case, -1 among them, keep
    // the family's roll and may be enlarged.
    switch (j) {
      case 11:
      case 12:
      case 13:
      case 21:
      case 22:
      case 23:
        enlarge = false;
        break;
      case 3:
      case 6:
      case 7:
      case 19:
        roll = family == 1 ? 5 : family == 2 ? 7 : 11;
        break;
      case 14:
      case 24:
        roll = family == 1 ? 5 : family == 2 ? 7 : 11;
        enlarge = false;
        break;
      case 4:
      case 5:
      case 8:
      case 20:
        roll = family == 1 ? 12 : family == 2 ? 6 : 10;
        break;
      case 15:
      case 25:
        roll = family == 1 ? 12 : family == 2 ? 6 : 10;
        enlarge = false;
        break;
      default:
        break;
    }
    // The views' windows frame the face as their training boxes do; a square enlarged once by
    // grouping or verification is handed out as it is, any other once here.
    if (enlarge && !f.enlarged) Quorvel_EnlargeRect(r, st->W, st->H);
    for (int k = 0; k < 4; ++k)
      out->rects[i][k] = static_cast<int32_t>((static_cast<int64_t>(a) * r[k]) >> 10);
    out->rolls[i] = roll;
  }
  out->count = n;
}
