// Set-ups of the ten lookup-table effects, the clamp-table filler and the composition that folds
// consecutive table effects of one list into one object.

#include <algorithm>
#include <cmath>

#include "codec/CodecMemory.h"
#include "imagefx/EffectSetups.h"

namespace {

// Three tables of 256 bytes. Single-table effects get the full size too, because
// ComposeLookupTables may later widen a held table to three within the same block.
constexpr int32_t kLookupBlockBytes = 768;

uint8_t ClampByte(int32_t v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

uint8_t* AllocLookupBlock() {
  auto* t = static_cast<uint8_t*>(CodecMemAlloc(nullptr, kLookupBlockBytes));
  if (t != nullptr) CodecMemSet(t, 0, kLookupBlockBytes);
  return t;
}

// Builds one table (kind 5) by rule(i).
template <typename Rule>
int32_t SetupSingle(ImageEffectObject* o, Rule rule) {
  uint8_t* t = AllocLookupBlock();
  if (t == nullptr) return ImageEffectNoMemory;
  for (int32_t i = 0; i < 256; ++i) t[i] = rule(i);
  // The block now belongs to the composition, which either keeps it in the object or frees it, so
  // t must not be used afterwards.
  return ComposeLookupTables(o, t, EffectTableLookup1, 256);
}

// Builds three tables (kind 9) by rule(channel, i).
template <typename Rule>
int32_t SetupThree(ImageEffectObject* o, Rule rule) {
  uint8_t* t = AllocLookupBlock();
  if (t == nullptr) return ImageEffectNoMemory;
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t i = 0; i < 256; ++i) t[256 * c + i] = rule(c, i);
  return ComposeLookupTables(o, t, EffectTableLookup3, 768);
}

}  // namespace

// Entry v + 256 holds v clamped to 0..255, for v from -256 to 511: 256 zeros, the ramp, then 256
// times 255.
void FillClampTable(uint8_t* destination) {
  if (destination == nullptr) return;
  for (int32_t i = 0; i < 768; ++i) destination[i] = ClampByte(i - 256);
}

// Takes ownership of `table`. The first table is stored as it is; a later one is merged into the
// held block, so that block must have room for 768 bytes.
int32_t ComposeLookupTables(ImageEffectObject* o, uint8_t* table, int32_t kind, uint32_t size) {
  if (table == nullptr) return ImageEffectOk;
  if (o->table.data == nullptr) {
    o->table = {size, kind, table};
    return ImageEffectOk;
  }
  const bool heldThree = (o->table.kind & EffectTableThreeBit) != 0;
  const bool newThree = (kind & EffectTableThreeBit) != 0;
  uint8_t* held = o->table.data;
  // A separate buffer is needed: widening in place would overwrite the single held table while
  // channels 1 and 2 still read it.
  uint8_t composed[768];
  for (int32_t i = 0; i < 256; ++i) {
    for (int32_t c = 0; c < 3; ++c) {
      const uint8_t h = held[heldThree ? 256 * c + i : i];
      // The held effect applies first, and the order matters: negative then solarize takes 200 to
      // 55 and leaves 55, while solarize then negative takes it to 55 and then 200.
      composed[256 * c + i] = table[newThree ? 256 * c + h : h];
    }
  }
  const bool three = heldThree || newThree;
  // With two single tables the three thirds are equal, so the first 256 bytes are enough.
  CodecMemCopy(held, composed, three ? 768 : 256);
  o->table.size = std::max(o->table.size, size);
  o->table.kind = three ? EffectTableLookup3 : EffectTableLookup1;
  CodecMemFree(nullptr, table);
  return ImageEffectOk;
}

int32_t SetupBrightnessStretch(ImageEffectObject* o) {
  // Clamped locally; the parameter copy keeps the caller's values.
  const int32_t s = std::clamp(o->params[0], -128, 127), e = std::clamp(o->params[1], -128, 127);
  // With e at most 127, d is at least 1, so the division is defined; r rounds to nearest. For s =
  // 0 and e = 5, d is 245 and 128 stays 128.
  const int32_t d = 255 - 2 * e, r = d / 2;
  return SetupSingle(o, [&](int32_t i) -> uint8_t {
    const int32_t x = i + s;
    if (x < e) return 0;
    if (x > 255 - e) return 255;
    return ClampByte(((x - e) * 255 + r) / d);
  });
}

int32_t SetupNegative(ImageEffectObject* o) {
  return SetupSingle(o, [](int32_t i) { return static_cast<uint8_t>(255 - i); });
}

int32_t SetupSolarize(ImageEffectObject* o) {
  return SetupSingle(o, [](int32_t i) { return static_cast<uint8_t>(i < 128 ? i : 255 - i); });
}

int32_t SetupWashOut(ImageEffectObject* o) {
  return SetupSingle(o, [](int32_t i) { return static_cast<uint8_t>((i + 255) / 2); });
}

int32_t SetupPosterize(ImageEffectObject* o) {
  const int32_t levels = std::clamp(o->params[0], 2, 10);
  // Four levels give b = 64 and k = 16: inputs below 16 become 0, 16..63 become 32, 64..127 become
  // 96. With three levels b is 85 and input 255 reaches 297, hence the limit.
  const int32_t b = static_cast<int32_t>(256.0 / levels + 0.5);
  const int32_t k = static_cast<int32_t>(b * 0.25 + 0.5);
  return SetupSingle(o, [&](int32_t i) -> uint8_t {
    if (i < k) return 0;
    return static_cast<uint8_t>(std::min(static_cast<int32_t>(((i / b) + 0.5) * b), 255));
  });
}

int32_t SetupChannelGain(ImageEffectObject* o) {
  // The clamped gains are written back to the object; -100 blackens a channel and 0 leaves it
  // unchanged.
  for (int32_t c = 0; c < 3; ++c) o->params[c] = std::clamp(o->params[c], -100, 255);
  return SetupThree(o, [&](int32_t c, int32_t i) { return ClampByte((i * (o->params[c] + 100)) / 100); });
}

int32_t SetupChannelScaleOffset(ImageEffectObject* o) {
  // Row c of the 3 x 4 matrix: the channel's own weight m[c][c] and its offset m[c][3], 256 = 1.0.
  return SetupThree(o, [&](int32_t c, int32_t i) {
    const int64_t gain = o->params[4 * c + c], offset = o->params[4 * c + 3];
    // The 64-bit value is limited before narrowing, so large weights cannot wrap. Gain 512 with
    // offset -2560 takes 100 to 190.
    return ClampByte(static_cast<int32_t>(std::clamp<int64_t>((i * gain + offset) / 256, -1, 256)));
  });
}

int32_t SetupLinearChannelGain(ImageEffectObject* o) {
  return SetupThree(o, [&](int32_t c, int32_t i) {
    const double x = i * 0.00392156862745098;
    const double linear = x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    // The gain acts on linear light in units of 1/1024. The half is added before it, so at 1024
    // input 0 gives 6.
    double e = (linear * 255 + 0.5) * o->params[c] * 0.0009765625;
    if (e > 255) e = 255;
    const double f = e * 0.00392156862745098;
    const double encoded = f <= 0.00304 ? f * 12.92 : 1.055 * std::pow(f, 0.4166666666666667) - 0.055;
    // Negative gains give negative values, which the byte cannot hold: they become 0.
    return ClampByte(static_cast<int32_t>(std::max(encoded * 255 + 0.5, -1.0)));
  });
}

int32_t SetupWarmCast(ImageEffectObject* o) {
  return SetupThree(o, [](int32_t c, int32_t i) -> uint8_t {
    if (c == 0) return static_cast<uint8_t>(std::min(i + 30, 255));
    if (c == 1) return static_cast<uint8_t>(std::min(i + 20, 255));
    // The floor of 20 meets the slope at 40, so there is no jump.
    return static_cast<uint8_t>(i <= 40 ? 20 : i - 20);
  });
}

int32_t SetupCoolCast(ImageEffectObject* o) {
  return SetupThree(o, [](int32_t c, int32_t i) -> uint8_t {
    if (c == 0) return static_cast<uint8_t>(std::max(i - 30, 0));
    if (c == 1) return static_cast<uint8_t>(std::min(i + 10, 255));
    return static_cast<uint8_t>(i);
  });
}
