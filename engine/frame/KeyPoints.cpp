// Key-point sets of a face, their conversions to and from outlines, and the libraries' image records.
#include <cstring>

#include "engine/frame/FaceInstall.h"
#include "engine/frame/Handle.h"

namespace {

// Point count of each group, indexed by the KVX_KP_ group numbers. A set is recognised by these
// counts alone, since it stores no kind of its own.
struct Form {
  int32_t count[KVX_KP_GROUPS];
};

constexpr Form kForm4 = {{0, 0, 0, 1, 1, 0, 2, 0}};
// Adds up to 15 key points, not 16: outline point 14 is in none of the k16 tables, so it is
// dropped on the way to key points and left as it was on the way back.
constexpr Form kForm16 = {{2, 2, 2, 2, 2, 1, 4, 0}};
constexpr Form kForm95Lips40 = {{2, 3, 3, 4, 4, 2, 4, 0}};
constexpr Form kForm95Lips77 = {{2, 3, 3, 4, 4, 2, 7, 7}};
// The form taken when neither lip flag is set. The three 95-point forms differ only in mouth and
// inner lip and hold 22, 32 and 24 key points in the order listed.
constexpr Form kForm95Lips42 = {{2, 3, 3, 4, 4, 2, 4, 2}};

// Outline points of the 16-point form, group by group (brows, eyes, edge, nose, mouth).
constexpr int32_t k16Edge[2] = {12, 13};
constexpr int32_t k16Brow[2][2] = {{1, 2}, {5, 6}};
constexpr int32_t k16Eye[2][2] = {{0, 3}, {4, 7}};
constexpr int32_t k16Nose = 15;
constexpr int32_t k16Mouth[4] = {8, 9, 10, 11};

// Outline points of the 95-point form. A brow's middle key point is the mean of two outline points.
constexpr int32_t k95Edge[2] = {3, 15};
constexpr int32_t k95Brow[2][4] = {{19, 21, 26, 24}, {29, 32, 37, 34}};  // first, middle pair, last
constexpr int32_t k95Eye[2][4] = {{39, 42, 45, 48}, {51, 54, 57, 60}};
constexpr int32_t k95Nose[2] = {67, 70};
constexpr int32_t k95Mouth4[4] = {75, 78, 81, 84};
// Not a superset of the four-point mouth: 75, 78 and 81 are shared, but 83 and 85 stand in place
// of 84. The inner-lip tables differ likewise, as 93 is only in the two-point one.
constexpr int32_t k95Mouth7[7] = {75, 77, 78, 79, 81, 83, 85};
constexpr int32_t k95Inner2[2] = {89, 93};
constexpr int32_t k95Inner7[7] = {87, 88, 89, 90, 91, 92, 94};

// Compares counts only, so callers must check the buffers separately before they read or write
// points.
bool HasForm(const KVX_KeyPointSet& s, const Form& f) {
  for (int32_t g = 0; g < KVX_KP_GROUPS; ++g) {
    if (s.group[g].count != f.count[g]) return false;
  }
  return true;
}

// Group g has n points and a buffer.
bool Group(const KVX_KeyPointSet& s, int32_t g, int32_t n) {
  return s.group[g].count == n && (n == 0 || s.group[g].points);
}

// Looser than the three kForm95 tables: mouth and inner lip are judged separately, so a mouth of 7
// with an inner lip of 2 also passes. Each group that has points must have a buffer too.
bool Is95Form(const KVX_KeyPointSet& s) {
  return Group(s, KVX_KP_FACE_EDGE, 2) && Group(s, KVX_KP_FIRST_BROW, 3) && Group(s, KVX_KP_SECOND_BROW, 3) &&
         Group(s, KVX_KP_FIRST_EYE, 4) && Group(s, KVX_KP_SECOND_EYE, 4) && Group(s, KVX_KP_NOSE, 2) &&
         (Group(s, KVX_KP_MOUTH, 4) || Group(s, KVX_KP_MOUTH, 7)) &&
         (Group(s, KVX_KP_INNER_LIP, 0) || Group(s, KVX_KP_INNER_LIP, 2) || Group(s, KVX_KP_INNER_LIP, 7));
}

// Gathers scattered outline points into a dense group: with k16Edge, to[0] = from[12] and to[1] =
// from[13].
void CopyPoints(const KVX_Point* from, const int32_t* index, int32_t n, KVX_Point* to) {
  for (int32_t i = 0; i < n; ++i) to[i] = from[index[i]];
}

// The inverse of CopyPoints: it scatters a dense group to its outline places and leaves the places
// not named in index alone.
void PlacePoints(const KVX_Point* from, const int32_t* index, int32_t n, KVX_Point* to) {
  for (int32_t i = 0; i < n; ++i) to[index[i]] = from[i];
}

// The sum is taken in 64 bits (points near the int32 limits would overflow it); the mean always
// fits, truncated toward zero as the 32-bit sum's half is.
int32_t Half(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) + static_cast<int64_t>(b)) / 2);
}

KVX_Point Mean(KVX_Point a, KVX_Point b) {
  return {Half(a.x, b.x), Half(a.y, b.y)};
}

}  // namespace

int32_t KVX_OutlineKind(uint32_t flags) {
  const int32_t kind = static_cast<int32_t>(flags & KVX_RESET_KIND_MASK);
  // A kind that is not one of the three named here falls back to the 95-point outline, so the
  // result is always one of four kinds.
  return kind == KVX_KIND_16 || kind == KVX_KIND_NONE || kind == KVX_KIND_4 ? kind : KVX_KIND_95;
}

int32_t KVX_KindPoints(int32_t kind) {
  switch (kind) {
    case KVX_KIND_16:
      return 16;
    case KVX_KIND_4:
      return 4;
    case KVX_KIND_NONE:
      return 0;
    default:
      return KVX_OUTLINE_POINTS;
  }
}

int32_t KVX_RollDegreesToCode(int32_t degrees) {
  // Codes by angle / 30: 0, 30, 60, ..., 330 degrees.
  static const int32_t kCodes[12] = {1, 5, 6, 2, 7, 8, 4, 9, 10, 3, 11, 12};
  // The negative test matters on its own: -30 is a multiple of 30 and would index the table at -1.
  // 360 is refused rather than wrapped to 0.
  if (degrees < 0 || degrees >= 360 || degrees % 30 != 0) return 0;
  // For example, 90 degrees is entry 3 and gives code 2, and 270 is entry 9 and gives code 3.
  return kCodes[degrees / 30];
}

// Translates the record only; the planes still point at the caller's pixels, which must outlive
// the result. A null image gives an all-zero record.
KFS_Image KVX_ToSkinImage(const KVX_Image* image) {
  KFS_Image out;
  std::memset(&out, 0, sizeof(out));
  if (!image) return out;
  out.width = image->width;
  out.height = image->height;
  switch (image->format) {
    // The packed formats have a single plane, kept in the record's one member, so they return
    // before the planar copy below.
    case KVX_FMT_YUYV:
    case KVX_FMT_YVYU_SWAP:
      out.format = image->format == KVX_FMT_YUYV ? KFS_FMT_YUYV : KFS_FMT_Y1VY0U;
      out.one.pitch = image->pitch[0];
      out.one.data = image->plane[0];
      return out;
    case KVX_FMT_I420:
      out.format = KFS_FMT_I420;
      break;
    case KVX_FMT_I422:
      out.format = KFS_FMT_I422;
      break;
    case KVX_FMT_I444:
      out.format = KFS_FMT_I444;
      break;
    case KVX_FMT_NV12:
      out.format = KFS_FMT_NV12;
      break;
    case KVX_FMT_NV21:
      out.format = KFS_FMT_NV21;
      break;
    case KVX_FMT_NV16:
      out.format = KFS_FMT_NV16;
      break;
    default:
      // Width and height stay filled in, but no plane is set.
      out.format = KFS_FMT_UNKNOWN;
      return out;
  }
  for (int32_t i = 0; i < 4; ++i) {
    out.pl.pitch[i] = image->pitch[i];
    out.pl.plane[i] = image->plane[i];
  }
  return out;
}

KFM_Image KVX_ToMakeupImage(const KVX_Image* image) {
  KFM_Image out;
  std::memset(&out, 0, sizeof(out));
  if (!image) return out;
  // The whole record is copied as bytes, so both structs must keep the same layout; this assertion
  // catches a change of size but not a reordering of fields.
  static_assert(sizeof(KFM_Image) == sizeof(KVX_Image));
  std::memcpy(&out, image, sizeof(out));
  switch (image->format) {
    case KVX_FMT_YUYV:
      out.format = 0x23;
      break;
    case KVX_FMT_YVYU_SWAP:
      out.format = 0x123;
      break;
    case KVX_FMT_I420:
      out.format = 0x423;
      break;
    case KVX_FMT_I422:
      out.format = 0x523;
      break;
    case KVX_FMT_I444:
      out.format = 0xB23;
      break;
    case KVX_FMT_NV12:
      out.format = 0x223;
      break;
    case KVX_FMT_NV21:
      out.format = 0x323;
      break;
    case KVX_FMT_NV16:
      out.format = 0xA23;
      break;
    // An unlisted format keeps the engine's own code from the copy, unlike in KVX_ToSkinImage,
    // which marks it unknown.
    default:
      break;
  }
  return out;
}

int32_t KVX_AllocKeyPointSet(MemMgr* mgr, KVX_KeyPointSet* set, int32_t kind, uint32_t flags) {
  // Old pointers are overwritten, not freed, so a set that owns a buffer must go through
  // KVX_FreeKeyPointSet first. It also leaves the set empty when the kind has no points or the
  // allocation fails.
  std::memset(set, 0, sizeof(*set));
  const Form* form = nullptr;
  switch (kind) {
    case KVX_KIND_NONE:
      return KVX_OK;
    case KVX_KIND_4:
      form = &kForm4;
      break;
    case KVX_KIND_16:
      form = &kForm16;
      break;
    default:
      // If both lip flags are set, the one without inner-lip points wins.
      form = (flags & KVX_RESET_LIPS_4_0)   ? &kForm95Lips40
             : (flags & KVX_RESET_LIPS_7_7) ? &kForm95Lips77
                                            : &kForm95Lips42;
      break;
  }
  int32_t total = 0;
  for (int32_t n : form->count) total += n;
  KVX_Point* buffer =
      static_cast<KVX_Point*>(MemAlloc(mgr, static_cast<uint32_t>(total * sizeof(KVX_Point))));
  if (!buffer) return KVX_ERR_OUT_OF_MEMORY;
  std::memset(buffer, 0, static_cast<size_t>(total) * sizeof(KVX_Point));
  KVX_Point* p = buffer;
  // One buffer is cut up in group order. With the 7 and 7 lips the groups start at points 0, 2, 5,
  // 8, 12, 16, 18 and 25 of 32.
  for (int32_t g = 0; g < KVX_KP_GROUPS; ++g) {
    // Empty groups point at their place too; the first group always holds the buffer.
    set->group[g] = {p, form->count[g]};
    p += form->count[g];
  }
  return KVX_OK;
}

void KVX_FreeKeyPointSet(MemMgr* mgr, KVX_KeyPointSet* set) {
  // The other groups point into this same buffer and must not be freed. This suits only sets laid
  // out by KVX_AllocKeyPointSet; clearing the set makes a repeated call harmless.
  if (set->group[0].points) MemFree(mgr, set->group[0].points);
  std::memset(set, 0, sizeof(*set));
}

// The set must already be allocated in the form that fits the outline's count. A mismatch returns
// false before any point is written; an outline of no points succeeds and leaves the set as it
// was.
bool KVX_OutlineToKeyPoints(const KVX_OutlinePoints* outline, KVX_KeyPointSet* set) {
  const KVX_Point* o = outline->point;
  KVX_KeyPointGroup* g = set->group;
  switch (outline->count) {
    case 0:
      return true;
    case 4:
      // Group 0 is empty in this form, yet its pointer is tested because it holds the buffer the
      // other groups share.
      if (!HasForm(*set, kForm4) || !g[0].points) return false;
      g[KVX_KP_FIRST_EYE].points[0] = o[0];
      g[KVX_KP_SECOND_EYE].points[0] = o[1];
      g[KVX_KP_MOUTH].points[0] = o[2];
      g[KVX_KP_MOUTH].points[1] = o[3];
      return true;
    case 16:
      if (!HasForm(*set, kForm16) || !g[0].points) return false;
      CopyPoints(o, k16Edge, 2, g[KVX_KP_FACE_EDGE].points);
      for (int32_t b = 0; b < 2; ++b) {
        CopyPoints(o, k16Brow[b], 2, g[KVX_KP_FIRST_BROW + b].points);
        CopyPoints(o, k16Eye[b], 2, g[KVX_KP_FIRST_EYE + b].points);
      }
      g[KVX_KP_NOSE].points[0] = o[k16Nose];
      CopyPoints(o, k16Mouth, 4, g[KVX_KP_MOUTH].points);
      return true;
    // Any count other than 0, 4 and 16 is read as a full outline.
    default:
      if (!Is95Form(*set)) return false;
      CopyPoints(o, k95Edge, 2, g[KVX_KP_FACE_EDGE].points);
      for (int32_t b = 0; b < 2; ++b) {
        KVX_Point* brow = g[KVX_KP_FIRST_BROW + b].points;
        brow[0] = o[k95Brow[b][0]];
        // For the first brow this averages points 21 and 26: y values of 100 and 107 give 103.
        brow[1] = Mean(o[k95Brow[b][1]], o[k95Brow[b][2]]);
        brow[2] = o[k95Brow[b][3]];
        CopyPoints(o, k95Eye[b], 4, g[KVX_KP_FIRST_EYE + b].points);
      }
      CopyPoints(o, k95Nose, 2, g[KVX_KP_NOSE].points);
      if (g[KVX_KP_MOUTH].count == 7) {
        CopyPoints(o, k95Mouth7, 7, g[KVX_KP_MOUTH].points);
      } else {
        CopyPoints(o, k95Mouth4, 4, g[KVX_KP_MOUTH].points);
      }
      if (g[KVX_KP_INNER_LIP].count == 7) {
        CopyPoints(o, k95Inner7, 7, g[KVX_KP_INNER_LIP].points);
      } else if (g[KVX_KP_INNER_LIP].count == 2) {
        CopyPoints(o, k95Inner2, 2, g[KVX_KP_INNER_LIP].points);
      }
      return true;
  }
}

int32_t KVX_KeyPointsToOutline(const KVX_KeyPointSet* set, KVX_OutlinePoints* outline) {
  bool empty = true;
  for (const KVX_KeyPointGroup& g : set->group) {
    // All groups are checked before the outline is touched, so an error leaves it unchanged and
    // the branches below can read any group with points.
    if (g.count < 0 || g.count > KVX_MAX_GROUP_POINTS || (g.count > 0 && !g.points))
      return KVX_ERR_NO_KEY_POINTS;
    empty = empty && g.count == 0;
  }
  const KVX_KeyPointGroup* g = set->group;
  KVX_Point* o = outline->point;
  // Only the count is reset; the old points stay in the array.
  if (empty) {
    outline->count = 0;
  } else if (HasForm(*set, kForm4)) {
    o[0] = g[KVX_KP_FIRST_EYE].points[0];
    o[1] = g[KVX_KP_SECOND_EYE].points[0];
    o[2] = g[KVX_KP_MOUTH].points[0];
    o[3] = g[KVX_KP_MOUTH].points[1];
    outline->count = 4;
  } else if (HasForm(*set, kForm16)) {
    PlacePoints(g[KVX_KP_FACE_EDGE].points, k16Edge, 2, o);
    for (int32_t b = 0; b < 2; ++b) {
      PlacePoints(g[KVX_KP_FIRST_BROW + b].points, k16Brow[b], 2, o);
      PlacePoints(g[KVX_KP_FIRST_EYE + b].points, k16Eye[b], 2, o);
    }
    o[k16Nose] = g[KVX_KP_NOSE].points[0];
    PlacePoints(g[KVX_KP_MOUTH].points, k16Mouth, 4, o);
    outline->count = 16;
  } else {
    // The 95-point form: each group whose count fits writes its points; the rest stays.
    if (g[KVX_KP_FACE_EDGE].count == 2) PlacePoints(g[KVX_KP_FACE_EDGE].points, k95Edge, 2, o);
    for (int32_t b = 0; b < 2; ++b) {
      const KVX_KeyPointGroup& brow = g[KVX_KP_FIRST_BROW + b];
      if (brow.count == 3) {
        o[k95Brow[b][0]] = brow.points[0];
        // The middle key point goes to both points of the pair, so their distance is lost, but
        // converting back to key points gives the same middle again.
        o[k95Brow[b][1]] = brow.points[1];
        o[k95Brow[b][2]] = brow.points[1];
        o[k95Brow[b][3]] = brow.points[2];
      }
      const KVX_KeyPointGroup& eye = g[KVX_KP_FIRST_EYE + b];
      if (eye.count == 4) PlacePoints(eye.points, k95Eye[b], 4, o);
    }
    if (g[KVX_KP_NOSE].count == 2) PlacePoints(g[KVX_KP_NOSE].points, k95Nose, 2, o);
    if (g[KVX_KP_MOUTH].count == 4) PlacePoints(g[KVX_KP_MOUTH].points, k95Mouth4, 4, o);
    if (g[KVX_KP_MOUTH].count == 7) PlacePoints(g[KVX_KP_MOUTH].points, k95Mouth7, 7, o);
    if (g[KVX_KP_INNER_LIP].count == 2) PlacePoints(g[KVX_KP_INNER_LIP].points, k95Inner2, 2, o);
    if (g[KVX_KP_INNER_LIP].count == 7) PlacePoints(g[KVX_KP_INNER_LIP].points, k95Inner7, 7, o);
    // The full count is set however few groups were written. Points with no key point keep the
    // outline's earlier values, so they mean something only if the outline was filled beforehand.
    outline->count = KVX_OUTLINE_POINTS;
  }
  return KVX_OK;
}
