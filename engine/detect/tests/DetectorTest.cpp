#include "engine/detect/Detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A caller's pool of engine memory.
struct Pool {
    std::vector<uint8_t> bytes;
    MemMgr* mgr;
    explicit Pool(size_t size = 64u << 20) : bytes(size), mgr(MemMgrCreate(bytes.data(), static_cast<int32_t>(size))) {}
};

// A 4:2:0 photo: a smooth skin-coloured background with darker blobs, deterministic.
struct Photo {
    int32_t w, h;
    std::vector<uint8_t> y, u, v;
    KVX_Image image{};
    Photo(int32_t width, int32_t height, uint32_t seed = 1) : w(width), h(height)
    {
        y.resize(static_cast<size_t>(w) * h);
        u.assign(static_cast<size_t>(w / 2) * (h / 2), 110);
        v.assign(static_cast<size_t>(w / 2) * (h / 2), 160);
        uint32_t s = seed;
        for (int32_t r = 0; r < h; ++r) {
            for (int32_t c = 0; c < w; ++c) {
                s = s * 1664525u + 1013904223u;
                const double fx = c * 6.28 / w, fy = r * 6.28 / h;
                const double val = 128 + 50 * std::sin(3 * fx) * std::cos(2 * fy) + 30 * std::sin(11 * fx + 7 * fy) +
                                   static_cast<double>(s >> 28);
                y[static_cast<size_t>(r) * w + c] = static_cast<uint8_t>(val < 0 ? 0 : val > 255 ? 255 : val);
            }
        }
        image.format = KVX_FMT_I420;
        image.width = w;
        image.height = h;
        image.plane[0] = y.data();
        image.plane[1] = u.data();
        image.plane[2] = v.data();
        image.pitch[0] = w;
        image.pitch[1] = image.pitch[2] = w / 2;
    }
};

struct Faces {
    int32_t rects[32][4];
    int32_t rolls[32];
    QuorvelResult result{rects, 0, rolls};
    std::vector<int32_t> Flat() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < result.count; ++i) {
            out.insert(out.end(), rects[i], rects[i] + 4);
            out.push_back(rolls[i]);
        }
        return out;
    }
};

TEST(Detector, SmokeRun)
{
    Pool pool;
    QuorvelHandle* h = nullptr;
    ASSERT_EQ(Quorvel_Init(pool.mgr, &h, 2, 36, 32), 0);
    Photo photo(900, 600);
    Faces f;
    EXPECT_EQ(Quorvel_Detect(pool.mgr, h, &photo.image, 1, &f.result, nullptr, nullptr), 0);
    printf("faces %d\n", f.result.count);
    EXPECT_EQ(Quorvel_Release(pool.mgr, h), 0);
}

}  // namespace
