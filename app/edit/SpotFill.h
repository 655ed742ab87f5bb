#pragma once
// Removes one round blemish from a 24-bit buffer: the neighbouring square (at twice the radius in
// one of eight directions, further out when none of those will do) most like the square around the
// spot, among those whose middle is even skin of the spot's own kind (close in colour and in texture
// to the spot's rim, outside the face's features, as bright as the square's own edge), is blended in
// by a Poisson solve, keeping its texture while its colours join the surroundings, with a feathered
// edge.

#include <cstdint>

namespace MyApp {

constexpr int32_t kSpotFillMissing = -1001;
constexpr int32_t kSpotFillNoMemory = -1003;
constexpr int32_t kSpotFillSizeMismatch = -1005;
constexpr int32_t kSpotFillNoPixels = -1006;
constexpr int32_t kSpotFillKindMismatch = -1007;
constexpr int32_t kSpotFillLayoutMismatch = -1008;

constexpr int32_t kSpotImageColor = 2;  // 24-bit, three 8-bit channels
constexpr int32_t kSpotImageMask = 3;   // 8-bit mask

struct SpotFillImage {
  int32_t width = 0, height = 0, kind = 0, stride = 0;
  uint8_t* pixels = nullptr;
};

// What a pixel shows, for the choice of a spot's source: skin (or anything else), or one of the
// face's features. A spot takes its source only from skin and from the feature it lies on itself.
enum SpotRegion : uint8_t {
  kSpotRegionSkin = 0,
  kSpotRegionLips = 1,
  kSpotRegionEyes = 2,
  kSpotRegionBrows = 3
};

// 0 when the spot was filled, -1 when no source square was found or the blend failed. The centre's
// row `cy` counts from the buffer's last row (row H - 1 - cy from the top). `regions`, when given,
// holds one SpotRegion a pixel, width x height, its rows in the pixels' order.
int32_t SpotFill(uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t cx, int32_t cy,
                 int32_t radius, const uint8_t* regions = nullptr);

// Blends the patch into the destination under the mask (0-63 keep, 64-192 solve, 193-255 copy)
// with its top-left corner at (originX, originY) and a feather band of `band` pixels.
int32_t SpotFillSolve(const SpotFillImage* source, SpotFillImage* destination, const SpotFillImage* patch,
                      const SpotFillImage* mask, int32_t originX, int32_t originY, int32_t band);

}  // namespace MyApp
