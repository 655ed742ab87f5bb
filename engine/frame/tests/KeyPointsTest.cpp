// Key-point sets, their conversions to and from outlines, roll codes and the libraries' image records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/frame/FaceInstall.h"
#include "engine/frame/tests/FramePhoto.h"

namespace {

// Members are initialised in declaration order, so buffer must stay above mgr. A copied Arena
// would have a manager that still works in the first one's buffer.
struct Arena {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(1u << 20);
  MemMgr* mgr = MemMgrCreate(buffer.data(), static_cast<int32_t>(buffer.size()));
};

// Lists the group sizes in group order, so one comparison covers a set's whole layout.
std::vector<int32_t> Counts(const KVX_KeyPointSet& s) {
  std::vector<int32_t> c;
  for (const KVX_KeyPointGroup& g : s.group) c.push_back(g.count);
  return c;
}

// The hand-placed outline of the sample portrait.
KVX_OutlinePoints PortraitOutline() {
  const std::vector<KVX_Point> p =
      framephoto::ReadOutline(std::string(LUMETRIX_TESTDATA) + "/engine/outline/grace_hopper.txt");
  KVX_OutlinePoints o{};
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one. The loop below therefore guards its own range.
  EXPECT_EQ(p.size(), 95u);
  for (size_t i = 0; i < p.size() && i < 95; ++i) o.point[i] = p[i];
  o.count = 95;
  return o;
}

TEST(KeyPointSet, BuffersByKindAndLipForm) {
  // The counts add up to 4 points for KVX_KIND_4 and 15 for KVX_KIND_16. KVX_KIND_95 gives 22 with
  // 0x20, 32 with 0x10 and 24 without flags; only the last two groups, the lips, change with the
  // flags.
  const struct {
    int32_t kind;
    uint32_t flags;
    std::vector<int32_t> counts;
  } cases[] = {
      {KVX_KIND_4, 0, {0, 0, 0, 1, 1, 0, 2, 0}},
      {KVX_KIND_16, 0x30, {2, 2, 2, 2, 2, 1, 4, 0}},
      {KVX_KIND_95, 0x20, {2, 3, 3, 4, 4, 2, 4, 0}},
      {KVX_KIND_95, 0x30, {2, 3, 3, 4, 4, 2, 4, 0}},  // 0x20 wins
      {KVX_KIND_95, 0x10, {2, 3, 3, 4, 4, 2, 7, 7}},
      {KVX_KIND_95, 0, {2, 3, 3, 4, 4, 2, 4, 2}},
      {KVX_KIND_NONE, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  Arena arena;
  for (const auto& c : cases) {
    KVX_KeyPointSet set;
    // Zeroed first so that the KVX_KIND_NONE row, which expects no buffer, cannot be decided by
    // leftover stack values.
    std::memset(&set, 0, sizeof(set));
    ASSERT_EQ(KVX_AllocKeyPointSet(arena.mgr, &set, c.kind, c.flags), KVX_OK);
    EXPECT_EQ(Counts(set), c.counts) << c.kind << " " << c.flags;
    // The groups follow each other in one buffer.
    for (int g = 1; g < KVX_KP_GROUPS && set.group[0].points; ++g) {
      // An empty group shares its address with the next one. For KVX_KIND_4 groups 0 to 3 all
      // start at the buffer's beginning, group 4 one point later, groups 5 and 6 two points later
      // and group 7 at the end.
      EXPECT_EQ(set.group[g].points, set.group[g - 1].points + set.group[g - 1].count);
    }
    // Group 0 carries the buffer's address even when it has no points itself, as with KVX_KIND_4,
    // so a null here means that there is no buffer at all.
    EXPECT_EQ(set.group[0].points == nullptr, c.kind == KVX_KIND_NONE);
    KVX_FreeKeyPointSet(arena.mgr, &set);
    EXPECT_EQ(set.group[0].points, nullptr);
  }
  // An exhausted manager.
  std::vector<uint8_t> tiny(256);
  MemMgr* small = MemMgrCreate(tiny.data(), static_cast<int32_t>(tiny.size()));
  KVX_KeyPointSet set;
  int rc = KVX_OK;
  // Each round drops the previous buffer on purpose; the memory belongs to tiny and goes with it.
  // Allowing several rounds keeps the test independent of how much room the manager takes for
  // itself.
  for (int i = 0; i < 16 && rc == KVX_OK; ++i) rc = KVX_AllocKeyPointSet(small, &set, KVX_KIND_95, 0x10);
  EXPECT_EQ(rc, KVX_ERR_OUT_OF_MEMORY);
}

TEST(KeyPointSet, FullOutlineToKeyPointsAndBack) {
  Arena arena;
  const KVX_OutlinePoints o = PortraitOutline();
  // The two lip forms: without flags the mouth has 4 points and the inner lip 2, with 0x10 they
  // have 7 each.
  for (uint32_t flags : {0u, 0x10u}) {
    KVX_KeyPointSet set;
    ASSERT_EQ(KVX_AllocKeyPointSet(arena.mgr, &set, KVX_KIND_95, flags), KVX_OK);
    ASSERT_TRUE(KVX_OutlineToKeyPoints(&o, &set));
    const KVX_KeyPointGroup* g = set.group;
    EXPECT_EQ(g[KVX_KP_FACE_EDGE].points[1].x, o.point[15].x);
    // A brow's middle is no outline point of its own but the mean of two, 21 and 26 here and 32
    // and 37 for the second brow.
    EXPECT_EQ(g[KVX_KP_FIRST_BROW].points[1].x, (o.point[21].x + o.point[26].x) / 2);
    EXPECT_EQ(g[KVX_KP_SECOND_BROW].points[1].y, (o.point[32].y + o.point[37].y) / 2);
    EXPECT_EQ(g[KVX_KP_SECOND_EYE].points[3].x, o.point[60].x);
    EXPECT_EQ(g[KVX_KP_NOSE].points[0].y, o.point[67].y);
    // The same lip index means different outline points in the two forms, so each form needs its
    // own expectations.
    if (flags == 0x10) {
      EXPECT_EQ(g[KVX_KP_MOUTH].points[6].x, o.point[85].x);
      EXPECT_EQ(g[KVX_KP_INNER_LIP].points[6].y, o.point[94].y);
    } else {
      EXPECT_EQ(g[KVX_KP_MOUTH].points[3].x, o.point[84].x);
      EXPECT_EQ(g[KVX_KP_INNER_LIP].points[1].y, o.point[93].y);
    }
    // Back into an outline of other points: the key points land where they came from, each brow's
    // middle on both of its points, and every other point stays.
    KVX_OutlinePoints back{};
    // Negative markers cannot be mistaken for points of the photo, and each tells its own index:
    // an untouched point 63 still reads -63.
    for (int i = 0; i < 95; ++i) back.point[i] = {-i, -i};
    ASSERT_EQ(KVX_KeyPointsToOutline(&set, &back), KVX_OK);
    EXPECT_EQ(back.count, 95);
    // Points that must come back unchanged in both lip forms. The brow middles are checked apart,
    // since averaging loses the two original points.
    const std::vector<int> kept = {3, 15, 19, 24, 29, 34, 39, 42, 45, 48, 51, 54, 57, 60, 67, 70, 75, 78, 81};
    for (int i : kept) EXPECT_EQ(back.point[i].x, o.point[i].x) << i;
    EXPECT_EQ(back.point[21].x, g[KVX_KP_FIRST_BROW].points[1].x);
    EXPECT_EQ(back.point[26].x, g[KVX_KP_FIRST_BROW].points[1].x);
    EXPECT_EQ(back.point[0].x, 0);
    EXPECT_EQ(back.point[63].x, -63);
    // Point 87 is a key point only in the 0x10 form; otherwise its marker has to survive.
    EXPECT_EQ(back.point[87].x, flags == 0x10 ? o.point[87].x : -87);
    KVX_FreeKeyPointSet(arena.mgr, &set);
  }
}

// Outline points near the int32 limits (a damaged library row): each brow's middle is their mean,
// truncated toward zero, without an overflow.
TEST(KeyPointSet, BrowMiddleOfPointsNearTheIntLimits) {
  Arena arena;
  KVX_OutlinePoints o = PortraitOutline();
  // Odd sums show the rounding: -3 and 0 give -1, where a right shift would give -2. INT32_MAX and
  // INT32_MIN add up to -1, whose half is 0. Two values of INT32_MAX need a sum wider than 32
  // bits.
  const struct {
    KVX_Point a, b, mean;
  } cases[] = {
      {{INT32_MAX, INT32_MAX - 2}, {INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MAX - 1}},
      {{INT32_MIN, INT32_MIN}, {INT32_MIN, INT32_MIN + 1}, {INT32_MIN, INT32_MIN + 1}},
      {{INT32_MAX, -3}, {INT32_MIN, 0}, {0, -1}},
  };
  for (const auto& c : cases) {
    // Only this pair is replaced, as the first brow's middle depends on nothing else.
    o.point[21] = c.a;
    o.point[26] = c.b;
    KVX_KeyPointSet set;
    ASSERT_EQ(KVX_AllocKeyPointSet(arena.mgr, &set, KVX_KIND_95, 0), KVX_OK);
    ASSERT_TRUE(KVX_OutlineToKeyPoints(&o, &set));
    EXPECT_EQ(set.group[KVX_KP_FIRST_BROW].points[1].x, c.mean.x);
    EXPECT_EQ(set.group[KVX_KP_FIRST_BROW].points[1].y, c.mean.y);
    KVX_FreeKeyPointSet(arena.mgr, &set);
  }
}

TEST(KeyPointSet, ShortFormsRoundTrip) {
  Arena arena;
  for (int32_t kind : {KVX_KIND_16, KVX_KIND_4}) {
    const int32_t n = KVX_KindPoints(kind);
    KVX_OutlinePoints o{};
    // Every point differs and x and y grow at different rates, so a swapped index or axis shows:
    // point 5 is (105, 215). No value is zero, which sets copied points apart from the zeroed
    // outline they return to.
    for (int i = 0; i < n; ++i) o.point[i] = {100 + i, 200 + 3 * i};
    o.count = n;
    KVX_KeyPointSet set;
    ASSERT_EQ(KVX_AllocKeyPointSet(arena.mgr, &set, kind, 0), KVX_OK);
    ASSERT_TRUE(KVX_OutlineToKeyPoints(&o, &set));
    KVX_OutlinePoints back{};
    ASSERT_EQ(KVX_KeyPointsToOutline(&set, &back), KVX_OK);
    EXPECT_EQ(back.count, n);
    for (int i = 0; i < n; ++i) {
      // Point 14 of the 16-point outline has no key-point role.
      if (kind == KVX_KIND_16 && i == 14) {
        // The set has 15 places for 16 points, so this one keeps the zero that back started with,
        // not 114.
        EXPECT_EQ(back.point[i].x, 0);
      } else {
        EXPECT_EQ(back.point[i].x, o.point[i].x) << kind << " " << i;
        EXPECT_EQ(back.point[i].y, o.point[i].y) << kind << " " << i;
      }
    }
    KVX_FreeKeyPointSet(arena.mgr, &set);
  }
}

// An outline never writes into a set laid out for another form (a 16-point buffer takes no 95-point
// key points), and malformed caller sets write nothing.
TEST(KeyPointSet, MismatchedAndMalformedSets) {
  Arena arena;
  const KVX_OutlinePoints o = PortraitOutline();
  KVX_KeyPointSet small;
  ASSERT_EQ(KVX_AllocKeyPointSet(arena.mgr, &small, KVX_KIND_16, 0), KVX_OK);
  EXPECT_FALSE(KVX_OutlineToKeyPoints(&o, &small));
  for (int g = 0; g < KVX_KP_GROUPS; ++g) {
    // Relies on KVX_AllocKeyPointSet handing out zeroed points; a conversion that wrote some of
    // them before refusing would show here.
    for (int i = 0; i < small.group[g].count; ++i) EXPECT_EQ(small.group[g].points[i].x, 0);
  }
  KVX_FreeKeyPointSet(arena.mgr, &small);

  KVX_Point pts[8] = {};
  // Each row fills the leading groups and leaves the others empty. The largest group holds 7
  // points, so 8 is one too many even though pts really has that many.
  const KVX_KeyPointSet bad[] = {
      {{{pts, 8}}},                // more points than any group holds
      {{{pts, -1}}},               // negative count
      {{{pts, 2}, {nullptr, 3}}},  // points missing
  };
  for (const KVX_KeyPointSet& s : bad) {
    // Starts as a full outline so that any write shows. In the third set group 0 is valid and
    // group 1 is not, so all groups must be checked before the first point is stored.
    KVX_OutlinePoints out = o;
    EXPECT_EQ(KVX_KeyPointsToOutline(&s, &out), KVX_ERR_NO_KEY_POINTS);
    EXPECT_EQ(std::memcmp(&out, &o, sizeof(o)), 0);
  }
  // A set without points is valid, unlike the malformed ones: the call succeeds and replaces the
  // count of 95 with 0.
  const KVX_KeyPointSet empty{};
  KVX_OutlinePoints out = o;
  EXPECT_EQ(KVX_KeyPointsToOutline(&empty, &out), KVX_OK);
  EXPECT_EQ(out.count, 0);
}

TEST(FaceRecords, RollCodes) {
  // Only the twelve multiples of 30 from 0 to 330 have a code. Nothing is rounded or wrapped: 45
  // and 1 give 0, and so do -30 and 360, though they name the same angles as 330 and 0.
  const int32_t degrees[] = {0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 45, -30, 360, 1};
  const int32_t codes[] = {1, 5, 6, 2, 7, 8, 4, 9, 10, 3, 11, 12, 0, 0, 0, 0};
  for (size_t i = 0; i < std::size(degrees); ++i) EXPECT_EQ(KVX_RollDegreesToCode(degrees[i]), codes[i]);
}

TEST(FaceRecords, SkinAndMakeupImages) {
  uint8_t planes[4][4] = {};
  // packed selects which part of the skin record is checked: one, with a single plane, or pl, with
  // several. The unknown format 0x999 becomes 0 with null planes in the skin record, but passes
  // unchanged into the makeup record.
  const struct {
    uint32_t format;
    uint32_t skin, makeup;
    bool packed;
  } cases[] = {
      {0x501, 2, 0x23, true},   {0x506, 1, 0x123, true},   {0x601, 5, 0x423, false},
      {0x603, 6, 0x523, false}, {0x604, 10, 0xB23, false}, {0x801, 3, 0x223, false},
      {0x802, 4, 0x323, false}, {0x803, 9, 0xA23, false},  {0x999, 0, 0x999, false},
  };
  for (const auto& c : cases) {
    KVX_Image im{};
    im.format = c.format;
    im.width = 6;
    im.height = 4;
    for (int i = 0; i < 4; ++i) {
      im.plane[i] = planes[i];
      // Pitches 8, 9, 10 and 11 differ, so a value read from the wrong plane is noticed.
      im.pitch[i] = 8 + i;
    }
    const KFS_Image s = KVX_ToSkinImage(&im);
    EXPECT_EQ(s.format, c.skin) << std::hex << c.format;
    EXPECT_EQ(s.width, 6);
    EXPECT_EQ(s.height, 4);
    if (c.packed) {
      EXPECT_EQ(s.one.pitch, 8);
      EXPECT_EQ(s.one.data, planes[0]);
    } else if (c.skin != 0) {
      EXPECT_EQ(s.pl.pitch[2], 10);
      EXPECT_EQ(s.pl.plane[1], planes[1]);
    } else {
      EXPECT_EQ(s.pl.plane[0], nullptr);
    }
    const KFM_Image m = KVX_ToMakeupImage(&im);
    EXPECT_EQ(m.format, c.makeup) << std::hex << c.format;
    // The makeup record takes over planes and pitches whatever the format, so these two checks
    // hold for every row.
    EXPECT_EQ(m.plane[2], planes[2]);
    EXPECT_EQ(m.pitch[3], 11);
  }
  // A null image yields an empty record instead of a failure.
  EXPECT_EQ(KVX_ToSkinImage(nullptr).width, 0);
  EXPECT_EQ(KVX_ToMakeupImage(nullptr).format, 0u);
}

}  // namespace
