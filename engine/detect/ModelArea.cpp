// Layout of the built-in model area and the deterministic generator that fills it.
#include "engine/detect/ModelArea.h"

#include "engine/detect/Cascade.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

// clang-format off
const ModelBlockInfo kViewModels[kViewModelCount] = {
    {1846640, 13, -1, 1922752, false},
    {1922752, 13, -1, 1995440, false},
    {1995440, 13,  1, 2001984, false},
    {2001984, 11, -1, 2055760, false},
    {2055760, 11,  3, 2061168, false},
    {2061168, 12, -1, 2118688, false},
    {2118688, 12,  5, 2124208, false},
    {2124208, 12, -1, 2182272, false},
    {2182272, 12,  7, 2187712, false},
    {2187712, 20, -1, 2394112, false},
    {2394112, 20,  9, 0,       false},
    {1275808, 18, -1, 1426496, false},
    {1426496, 13, -1, 1504928, false},
    {1504928, 13, 12, 1511088, false},
    {1511088, 13, -1, 1590128, false},
    {1590128, 13, 14, 1846640, true},
};

// Blocks lie end to end: each limit is the next entry's offset, the first starts at 65536, right
// behind the 256 x 256 lighting table, and the last ends at 1275808, where entry 11 of kViewModels
// begins. A mirrored entry directly follows the entry its pairFirst names; GenerateAll relies on
// that to plan the two together.
const ModelBlockInfo kVerifyModels[kVerifyModelCount] = {
    {  65536, 14, -1,  155120, false},
    { 155120, 14, -1,  242784, false},
    { 242784, 14,  1,  265936, false},
    { 265936, 13, -1,  344544, false},
    { 344544, 13,  3,  367280, false},
    { 367280, 13, -1,  535424, true},
    { 535424, 13,  5,  582032, true},
    { 582032, 12, -1,  726960, true},
    { 726960, 12,  7,  767920, true},
    { 767920, 21, -1, 1170960, true},
    {1170960, 21,  9, 1275808, true},
};
// clang-format on

namespace {

struct Rng {
    uint64_t s;
    // Steps the state by a fixed odd constant and returns a mixed copy (SplitMix64), so the
    // sequence depends on the seed alone. Adding, dropping or reordering a draw changes whatever
    // the same generator produces after it.
    uint64_t Next()
    {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    int32_t In(int32_t lo, int32_t hi)
    {
        // One draw is spent even when lo equals hi. hi must not be below lo, as hi - lo + 1 is the
        // divisor.
        return lo + static_cast<int32_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
    }
};

// Cursor into the whole area: p is the area's start and pos an absolute byte offset that each
// write moves on. That a block stays within its room is settled beforehand by its Plan, not here.
struct Writer {
    uint8_t* p;
    size_t pos;
    void I32(int32_t v)
    {
        // Unsigned shifts put the low byte first on any host, so -2 is stored as FE FF FF FF.
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) p[pos++] = static_cast<uint8_t>(u >> (8 * i));
    }
    void U16(uint32_t v)
    {
        p[pos++] = static_cast<uint8_t>(v);
        p[pos++] = static_cast<uint8_t>(v >> 8);
    }
    void U8(int32_t v) { p[pos++] = static_cast<uint8_t>(v); }
};

struct Plan {
    int32_t features;  // total T (or n)
    int32_t setA;      // rectangle: c1 + c5 in total
    int32_t c5;        // rectangle: c5 in total
    int32_t codes;     // point: sample codes in total
};

// Feature counts per stage: 3 in stage 0, the rest growing with the stage index.
std::vector<int32_t> StageCounts(int32_t stages, int32_t total)
{
    std::vector<int32_t> n(static_cast<size_t>(stages), 3);
    int32_t rest = total - 3 * stages;
    int64_t weights = 0;
    for (int32_t i = 1; i < stages; ++i) weights += i + 1;
    int32_t given = 0;
    for (int32_t i = 1; i < stages; ++i) {
        const int32_t add = static_cast<int32_t>(static_cast<int64_t>(rest) * (i + 1) / weights);
        n[static_cast<size_t>(i)] += add;
        given += add;
    }
    // The shares above round down, so the last stage takes the remainder and the counts add up to
    // total. With 13 stages and total 100, rest is 61 and weights 90: stage 1 gets 3 + 61 * 2 / 90
    // = 4, the shares sum to 56, and the last stage ends at 3 + 8 + 5 = 16.
    n.back() += rest - given;
    return n;
}

// --- rectangle models ----------------------------------------------------------------------

size_t RectSize(int32_t stages, const Plan& p, bool second)
{
    // Has to match what WriteRectModel emits: a 16-byte header, 52 bytes of counts and threshold
    // per stage, 16 bytes per feature with two rectangles, 4 more for the third rectangle of
    // category 5, and 96 bytes per table. The second model has tables for categories 1 and 5 only.
    const int32_t tables = second ? p.setA : p.features;
    return 16 + 52 * static_cast<size_t>(stages) + 16 * static_cast<size_t>(p.features) + 4 * static_cast<size_t>(p.c5) +
           96 * static_cast<size_t>(tables);
}

// Finds counts for a first model of size in [lo1, hi1] and (when lo2 > 0) a second of size in
// [lo2, hi2].
bool SolveRect(int32_t stages, int64_t lo1, int64_t hi1, int64_t lo2, int64_t hi2, Plan* out)
{
    // Tries the largest size first, in steps of 4 because every part of a model is a multiple of 4
    // bytes.
    for (int64_t l1 = hi1 & ~int64_t{3}; l1 >= lo1; l1 -= 4) {
        const int64_t r = l1 - 16 - 52 * stages;
        if (r <= 0) return false;
        // What is left after the fixed parts is 112 * t + 4 * c5. Each feature fewer frees 112
        // bytes, to be filled by 28 more features of category 5, so a few values of t give the
        // second model's range more chances to be met.
        for (int64_t t = r / 112; t >= 3 * stages && t >= r / 112 - 4; --t) {
            const int64_t rem = r - 112 * t;
            if (rem % 4) continue;
            const int64_t c5 = rem / 4;
            // Set B of about five sixths of the features, within the second model's range.
            int64_t bLo = 0, bHi = t - std::max<int64_t>(c5, 1);
            if (lo2 > 0) {
                // The second model lacks the tables of the b features outside set A, so its size
                // is l1 - 96 * b. Holding that within [lo2, hi2] bounds b from both sides, the
                // lower bound rounded up.
                bLo = std::max(bLo, (l1 - hi2 + 95) / 96);
                bHi = std::min(bHi, (l1 - lo2) / 96);
            }
            if (bLo > bHi) continue;
            // For the pair at 155120, l1 = 87664 gives t = 776 and c5 = 2. Five sixths would be
            // 646, but the second block's room of 23152 needs b = 672, leaving 104 features in set
            // A and 87664 - 96 * 672 = 23152 bytes.
            int64_t b = std::clamp<int64_t>(t * 5 / 6, bLo, bHi);
            // Division truncates toward zero, so a negative difference can pass the bounds above;
            // the exact size is checked again here.
            if (lo2 > 0 && (l1 - 96 * b < lo2 || l1 - 96 * b > hi2)) continue;
            *out = Plan{static_cast<int32_t>(t), static_cast<int32_t>(t - b), static_cast<int32_t>(c5), 0};
            return true;
        }
    }
    return false;
}

RectFeature RandomRectFeature(int category, Rng& rng)
{
    RectFeature f{};
    // Places the first rectangle inside a 20 x 20 window with a margin of one pixel on each side.
    // The extras reserve space for a second rectangle that sticks out of the first, so callers
    // pass 0 when the others lie within it.
    auto place = [&](int32_t w, int32_t h, int32_t extraLeft, int32_t extraRight, int32_t extraDown) {
        const int32_t x = rng.In(1 + extraLeft, 19 - w - extraRight);
        const int32_t y = rng.In(1, 19 - h - extraDown);
        f.r[0] = CascadeRect{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(w),
                             static_cast<uint8_t>(h)};
    };
    auto set = [&](int i, int32_t x, int32_t y, int32_t w, int32_t h) {
        f.r[i] = CascadeRect{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(w),
                             static_cast<uint8_t>(h)};
    };
    switch (category) {
    case 1: {
        // The width is drawn as a multiple of 2 so that the half is a whole number of pixels; the
        // other categories use multiples of 3 or 4 in the same way for thirds and quarters.
        place(2 * rng.In(1, 4), rng.In(2, 8), 0, 0, 0);
        const CascadeRect r = f.r[0];
        set(1, r.x, r.y, r.w / 2, r.h);
        break;
    }
    case 2: {
        place(rng.In(2, 8), 2 * rng.In(1, 4), 0, 0, 0);
        const CascadeRect r = f.r[0];
        set(1, r.x, r.y, r.w, r.h / 2);
        break;
    }
    case 3: {
        place(3 * rng.In(1, 3), rng.In(2, 8), 0, 0, 0);
        const CascadeRect r = f.r[0];
        set(1, r.x + r.w / 3, r.y, r.w / 3, r.h);
        break;
    }
    case 4: {
        place(rng.In(2, 8), 3 * rng.In(1, 3), 0, 0, 0);
        const CascadeRect r = f.r[0];
        set(1, r.x, r.y + r.h / 3, r.w, r.h / 3);
        break;
    }
    case 5: {
        place(2 * rng.In(1, 4), 2 * rng.In(1, 4), 0, 0, 0);
        const CascadeRect r = f.r[0];
        set(1, r.x, r.y, r.w / 2, r.h / 2);
        set(2, r.x + r.w / 2, r.y + r.h / 2, r.w / 2, r.h / 2);
        break;
    }
    case 6: {
        // Two equal rectangles that touch: v = 0 puts the second to the right, 1 below, 2 below
        // right and 3 below left. The extras passed to place cover just the sides that v uses.
        const int32_t w = rng.In(1, 5), h = rng.In(1, 5), v = rng.In(0, 3);
        place(w, h, v == 3 ? w : 0, (v == 0 || v == 2) ? w : 0, v >= 1 ? h : 0);
        const CascadeRect r = f.r[0];
        const int32_t x2 = v == 0 || v == 2 ? r.x + w : (v == 1 ? r.x : r.x - w);
        const int32_t y2 = v == 0 ? r.y : r.y + h;
        set(1, x2, y2, w, h);
        break;
    }
    case 7: {
        int32_t w = rng.In(1, 5), h = rng.In(1, 5);
        // Keeps the two sides different, since the second rectangle is the first with its sides
        // swapped, joined at a lower corner.
        if (w == h) w = w == 5 ? 4 : w + 1;
        const bool right = rng.In(0, 1) == 1;
        place(w, h, right ? 0 : h, right ? h : 0, w);
        const CascadeRect r = f.r[0];
        set(1, right ? r.x + w : r.x - h, r.y + h, h, w);
        break;
    }
    case 8: {
        place(3 * rng.In(1, 3), rng.In(2, 8), 0, 0, 0);
        const CascadeRect r = f.r[0];
        set(1, rng.In(0, 1) ? r.x : r.x + 2 * r.w / 3, r.y, r.w / 3, r.h);
        break;
    }
    case 9: {
        place(rng.In(2, 8), 3 * rng.In(1, 3), 0, 0, 0);
        const CascadeRect r = f.r[0];
        set(1, r.x, rng.In(0, 1) ? r.y : r.y + 2 * r.h / 3, r.w, r.h / 3);
        break;
    }
    case 10: {
        place(4 * rng.In(1, 2), rng.In(2, 8), 0, 0, 0);
        const CascadeRect r = f.r[0];
        set(1, rng.In(0, 1) ? r.x : r.x + 3 * r.w / 4, r.y, r.w / 4, r.h);
        break;
    }
    default: {
        place(rng.In(2, 8), 4 * rng.In(1, 2), 0, 0, 0);
        const CascadeRect r = f.r[0];
        set(1, r.x, rng.In(0, 1) ? r.y : r.y + 3 * r.h / 4, r.w, r.h / 4);
        break;
    }
    }
    return f;
}

// Left-right mirror; categories 1 and 5 keep storing the left half / top-left and bottom-right
// quarters of the mirrored whole.
RectFeature MirrorRectFeature(const RectFeature& f, int category)
{
    RectFeature m = f;
    const int rects = category == 5 ? 3 : 2;
    // A span [x, x + w) becomes [20 - x - w, 20 - x); y and the sizes stay.
    for (int i = 0; i < rects; ++i) m.r[i].x = static_cast<uint8_t>(20 - f.r[i].x - f.r[i].w);
    // The mirrored left half is the right half, so its x is set back. A whole at x = 3, w = 8
    // moves to 9; its half at 3, w = 4 would land on 13 and is stored at 9 instead.
    if (category == 1) m.r[1].x = m.r[0].x;
    if (category == 5) {
        m.r[1].x = m.r[0].x;
        m.r[2].x = static_cast<uint8_t>(m.r[0].x + m.r[0].w / 2);
    }
    return m;
}

void WriteTable(Writer& w, Rng& rng)
{
    const int32_t amp = rng.In(20, 120);
    const int32_t sign = rng.In(0, 1) ? 1 : -1;
    for (int b = 0; b < kCascadeBins; ++b) {
        // A ramp over the bins from -amp to amp, or falling when sign is -1, plus noise. With amp
        // = 100 and sign = 1, bin 0 is -100, bin 24 is 2 and bin 47 is 100 before the noise; the
        // size never exceeds 126, well within 16 bits.
        const int32_t v = sign * (amp * (2 * b - 47)) / 47 + rng.In(-6, 6);
        w.U16(static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
}

// Grows with the square root of the feature count and is cut toward zero: 9 features give -96, 3
// give -55.
int32_t Threshold(int32_t features) { return -static_cast<int32_t>(0.8 * 40.0 * sqrt(static_cast<double>(features))); }

struct RectModelData {
    std::vector<std::vector<int>> cats;  // per stage, sorted categories
    std::vector<std::vector<RectFeature>> features;
};

RectModelData MakeRectModel(int32_t stages, const Plan& plan, Rng& rng)
{
    std::vector<int> all;
    for (int32_t i = 0; i < plan.c5; ++i) all.push_back(5);
    for (int32_t i = 0; i < plan.setA - plan.c5; ++i) all.push_back(1);
    static const int kOthers[9] = {2, 3, 4, 6, 7, 8, 9, 10, 11};
    for (int32_t i = 0; i < plan.features - plan.setA; ++i) all.push_back(kOthers[i % 9]);
    // Shuffling a list that already holds the exact totals spreads the categories over the stages
    // without changing the counts the block size was planned from.
    for (size_t i = all.size(); i > 1; --i) std::swap(all[i - 1], all[rng.Next() % i]);
    RectModelData d;
    const std::vector<int32_t> counts = StageCounts(stages, plan.features);
    size_t k = 0;
    for (int32_t s = 0; s < stages; ++s) {
        std::vector<int> c(all.begin() + static_cast<std::ptrdiff_t>(k),
                           all.begin() + static_cast<std::ptrdiff_t>(k + static_cast<size_t>(counts[s])));
        k += static_cast<size_t>(counts[s]);
        // The model stores a count per category but no category per feature, so features must be
        // in category order, and must be sorted before the rectangles are drawn for them.
        std::sort(c.begin(), c.end());
        std::vector<RectFeature> f;
        for (int cat : c) f.push_back(RandomRectFeature(cat, rng));
        d.cats.push_back(std::move(c));
        d.features.push_back(std::move(f));
    }
    return d;
}

// Writes one model of a pair. Both get the first model's size as sizeTag, and the second must be
// written after the first because its draws continue the same random sequence.
void WriteRectModel(Writer& w, int32_t sizeTag, const RectModelData& d, bool second, Rng& rng)
{
    const int32_t stages = static_cast<int32_t>(d.cats.size());
    w.I32(sizeTag);
    w.I32(stages);
    w.I32(20);
    w.I32(20);
    for (int32_t s = 0; s < stages; ++s) {
        const auto& cats = d.cats[static_cast<size_t>(s)];
        int32_t counts[kRectCategories] = {};
        for (int c : cats) ++counts[c - 1];
        w.I32(static_cast<int32_t>(cats.size()));
        for (int c = 0; c < kRectCategories; ++c) w.I32(counts[c]);
        w.I32(Threshold(static_cast<int32_t>(cats.size())));
        for (size_t j = 0; j < cats.size(); ++j) {
            const RectFeature f = second ? MirrorRectFeature(d.features[static_cast<size_t>(s)][j], cats[j])
                                         : d.features[static_cast<size_t>(s)][j];
            const int rects = cats[j] == 5 ? 3 : 2;
            for (int r = 0; r < rects; ++r) {
                w.U8(f.r[r].x);
                w.U8(f.r[r].y);
                w.U8(f.r[r].w);
                w.U8(f.r[r].h);
            }
            // The stored value is -o plus 8192, half of the 16384 unit: a draw of 0 gives o =
            // 32768000 and stores -32759808.
            const int32_t o = (2000 + rng.In(-500, 500)) * 16384;
            w.I32(8192 - o);
            w.I32(rng.In(20000, 30000));
        }
        const int32_t setA = counts[0] + counts[4];
        // Categories 1 and 5 are the ones MirrorRectFeature sets back to the unmirrored layout,
        // and the second model carries tables for just these. Summed over the stages this is
        // plan.setA, as RectSize counts it.
        const int32_t tables = second ? setA : static_cast<int32_t>(cats.size());
        for (int32_t t = 0; t < tables; ++t) WriteTable(w, rng);
    }
}

// --- point models --------------------------------------------------------------------------

bool SolvePoint(int32_t stages, int64_t lo1, int64_t hi1, int64_t lo2, int64_t hi2, Plan* out)
{
    // The first pass wants 3 to 6 codes per feature on average; the second accepts the full 2 to 8
    // that one to four pairs allow.
    for (int pass = 0; pass < 2; ++pass) {
        for (int64_t l1 = hi1 & ~int64_t{3}; l1 >= lo1; l1 -= 4) {
            const int64_t r = l1 - 16 - 24 * stages;
            // The first model takes 104 bytes per feature plus 2 per code. For the block at
            // 1846640, l1 = 76112 leaves r = 75784; n falls from 714 until the codes reach 3 * n,
            // at n = 688 with 2116 codes.
            for (int64_t n = r / 106; n >= 3 * stages && n >= r / 120; --n) {
                const int64_t rest = r - 104 * n;
                // Keeps the number of codes even, as they are handed out in pairs.
                if (rest % 4) continue;
                const int64_t codes = rest / 2;
                const int64_t minC = pass == 0 ? 3 * n : 2 * n, maxC = pass == 0 ? 6 * n : 8 * n;
                if (codes < minC || codes > maxC) continue;
                // The second model holds neither the 8 bytes of values nor the 96-byte table of
                // each feature.
                const int64_t l2 = l1 - 104 * n;
                if (lo2 > 0 && (l2 < lo2 || l2 > hi2)) continue;
                *out = Plan{static_cast<int32_t>(n), 0, 0, static_cast<int32_t>(codes)};
                return true;
            }
        }
    }
    return false;
}

struct PointModelData {
    std::vector<std::vector<int32_t>> pairs;  // per stage, per feature: sample pairs (1..4), sorted
    // The codes of a stage's features stand one after another, 2 * pairs of them for each feature.
    std::vector<std::vector<uint16_t>> codes;
};

uint16_t RandomCode(Rng& rng)
{
    const int32_t level = rng.In(0, 3), side = 1 << level;
    const int32_t row = rng.In(0, 20 - side), col = rng.In(0, 20 - side);
    // Bits 10 and up hold the level, 5 to 9 the row and 0 to 4 the column of a square with side 1
    // << level. Level 2, row 3, column 5 is 2048 + 96 + 5 = 2149.
    return static_cast<uint16_t>(level << 10 | row << 5 | col);
}

uint16_t MirrorCode(uint16_t code)
{
    const int32_t level = code >> 10, side = 1 << level;
    const int32_t col = code & 31;
    // Only the column changes: 2149 has side 4, so column 5 becomes 20 - 4 - 5 = 11 and the code
    // 2155. Mirroring twice gives the first code back.
    return static_cast<uint16_t>((code & ~31u) | static_cast<uint32_t>(20 - side - col));
}

PointModelData MakePointModel(int32_t stages, const Plan& plan, Rng& rng)
{
    std::vector<int32_t> pairs(static_cast<size_t>(plan.features), 1);
    // Each feature starts with one pair, and the remaining pairs are dealt out below. The loop
    // ends because SolvePoint allows at most 8 codes per feature, so there is room for all of them
    // under the limit of 4 pairs.
    int32_t extra = (plan.codes - 2 * plan.features) / 2;
    std::vector<size_t> order(pairs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng.Next() % i]);
    while (extra > 0) {
        for (size_t i = 0; i < order.size() && extra > 0; ++i) {
            if (pairs[order[i]] < 4 && rng.In(0, 2) != 0) {
                ++pairs[order[i]];
                --extra;
            }
        }
    }
    PointModelData d;
    const std::vector<int32_t> counts = StageCounts(stages, plan.features);
    size_t k = 0;
    for (int32_t s = 0; s < stages; ++s) {
        std::vector<int32_t> p(pairs.begin() + static_cast<std::ptrdiff_t>(k),
                               pairs.begin() + static_cast<std::ptrdiff_t>(k + static_cast<size_t>(counts[s])));
        k += static_cast<size_t>(counts[s]);
        // The writer stores how many features have 1, 2, 3 and 4 pairs, not the pairs of each
        // feature, so this order is what ties codes to features.
        std::sort(p.begin(), p.end());
        std::vector<uint16_t> codes;
        for (int32_t q : p) {
            for (int32_t i = 0; i < 2 * q; ++i) codes.push_back(RandomCode(rng));
        }
        d.pairs.push_back(std::move(p));
        d.codes.push_back(std::move(codes));
    }
    return d;
}

void WritePointModel(Writer& w, int32_t sizeTag, const PointModelData& d, bool second, Rng& rng)
{
    const int32_t stages = static_cast<int32_t>(d.pairs.size());
    w.I32(sizeTag);
    w.I32(stages);
    w.I32(20);
    w.I32(20);
    for (int32_t s = 0; s < stages; ++s) {
        const auto& p = d.pairs[static_cast<size_t>(s)];
        int32_t counts[4] = {};
        for (int32_t q : p) ++counts[q - 1];
        w.I32(static_cast<int32_t>(p.size()));
        w.I32(Threshold(static_cast<int32_t>(p.size())));
        for (int32_t c : counts) w.I32(c);
        for (uint16_t code : d.codes[static_cast<size_t>(s)]) w.U16(second ? MirrorCode(code) : code);
        // The second model's stage ends after its codes, which makes it 104 bytes per feature
        // shorter than the first.
        if (second) continue;
        for (int32_t q : p) {
            w.I32((50 + rng.In(-10, 10)) * 16384);
            w.I32(rng.In(700000, 1200000) / q);
        }
        for (size_t j = 0; j < p.size(); ++j) WriteTable(w, rng);
    }
}

// Size range for a block: exact up to the 16-byte padding when the next used block follows it,
// else a share of the room that leaves space for the unused block behind it.
void Range(const ModelBlockInfo& b, int64_t* lo, int64_t* hi)
{
    // Needs a real limit: GenerateAll does not ask for the range of the entry whose limit is 0.
    const int64_t room = static_cast<int64_t>(b.limit) - b.offset;
    if (b.followedByUnused && b.pairFirst >= 0) {
        *hi = room;
        *lo = 1;
    } else if (b.followedByUnused) {
        *hi = room * 3 / 5;
        *lo = *hi - 2000;
    } else {
        *hi = room;
        *lo = room - 15;
    }
}

// With out null it only plans and returns the size; with a buffer it also writes, from the same
// plans. Returns 0 when a block has no solution.
size_t GenerateAll(uint8_t* out)
{
    // Lighting table: a contrast stretch of the pixel against its blurred neighbourhood.
    if (out) {
        for (int32_t b = 0; b < 256; ++b) {
            for (int32_t p = 0; p < 256; ++p) {
                // Equal values give 128; p = 100 over b = 60 gives 188, and p = 0 over b = 100
                // gives -22, clamped to 0.
                out[b * 256 + p] = static_cast<uint8_t>(std::clamp(128 + (p - b) * 3 / 2, 0, 255));
            }
        }
    }
    size_t end = 0;
    std::vector<uint8_t> scratch;

    for (int m = 0; m < kVerifyModelCount; ++m) {
        const ModelBlockInfo& b = kVerifyModels[m];
        // Mirrored entries are written together with their first model, from the same data.
        if (b.pairFirst >= 0) continue;
        const bool paired = m + 1 < kVerifyModelCount && kVerifyModels[m + 1].pairFirst == m;
        int64_t lo1, hi1, lo2 = 0, hi2 = 0;
        Range(b, &lo1, &hi1);
        if (paired) Range(kVerifyModels[m + 1], &lo2, &hi2);
        Plan plan{};
        if (!SolveRect(b.stages, lo1, hi1, lo2, hi2, &plan)) return 0;
        // A seed per block keeps its content independent of the draws made for other blocks.
        Rng rng{0x5EED0000u + static_cast<uint64_t>(m)};
        const RectModelData d = MakeRectModel(b.stages, plan, rng);
        const int32_t tag = static_cast<int32_t>(RectSize(b.stages, plan, false));
        if (out) {
            Writer w{out, b.offset};
            WriteRectModel(w, tag, d, false, rng);
            if (paired) {
                Writer w2{out, kVerifyModels[m + 1].offset};
                WriteRectModel(w2, tag, d, true, rng);
            }
        }
    }
    for (int m = 0; m < kViewModelCount; ++m) {
        const ModelBlockInfo& b = kViewModels[m];
        if (b.pairFirst >= 0) continue;
        const bool paired = m + 1 < kViewModelCount && kViewModels[m + 1].pairFirst == m;
        int64_t lo1, hi1, lo2 = 0, hi2 = 0;
        Range(b, &lo1, &hi1);
        if (paired && kViewModels[m + 1].limit != 0) Range(kViewModels[m + 1], &lo2, &hi2);
        Plan plan{};
        if (!SolvePoint(b.stages, lo1, hi1, lo2, hi2, &plan)) return 0;
        const size_t secondSize = 16 + 24 * static_cast<size_t>(b.stages) + 2 * static_cast<size_t>(plan.codes);
        const int32_t tag = static_cast<int32_t>(secondSize + 104 * static_cast<size_t>(plan.features));
        // The entry with limit 0 is last in the area, so its size sets the end. Its pair is
        // planned with 1871 features and 5660 codes: secondSize is 11816, end 2405928, and the
        // result rounds up to 2405936.
        if (paired && kViewModels[m + 1].limit == 0) end = kViewModels[m + 1].offset + secondSize;
        if (!paired && b.limit == 0) end = b.offset + static_cast<size_t>(tag);
        if (out) {
            Rng rng{0xC0DE0000u + static_cast<uint64_t>(m)};
            const PointModelData d = MakePointModel(b.stages, plan, rng);
            Writer w{out, b.offset};
            WritePointModel(w, tag, d, false, rng);
            if (paired) {
                Writer w2{out, kViewModels[m + 1].offset};
                WritePointModel(w2, tag, d, true, rng);
            }
        }
    }
    return (end + 15) & ~size_t{15};
}

}  // namespace

size_t ModelAreaSize()
{
    static const size_t size = GenerateAll(nullptr);
    return size;
}

void ModelAreaGenerate(uint8_t* out)
{
    // Clears the padding and the space between blocks that no model covers, so the whole area has
    // defined content.
    memset(out, 0, ModelAreaSize());
    GenerateAll(out);
}

const uint8_t* ModelArea()
{
    // Built once, on the first call, and shared by later ones; the pointer belongs to this static
    // vector and must not be freed. An empty area skips generation, which would write the lighting
    // table before trying any plan.
    static const std::vector<uint8_t> area = [] {
        std::vector<uint8_t> a(ModelAreaSize());
        if (!a.empty()) ModelAreaGenerate(a.data());
        return a;
    }();
    return area.empty() ? nullptr : area.data();
}
