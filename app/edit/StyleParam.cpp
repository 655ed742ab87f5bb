/*
 * Answers whether a block would change a photo, builds the starting block, appends and compares
 * hand-placed spots, and converts colours between integer and text. The functions share no state
 * and work on their arguments alone. The two colour functions mirror each other: red sits in the
 * lowest byte, so #ffa8ba and 0xBAA8FF are one colour.
 */
#include "app/edit/StyleParam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace MyApp {

// A flag counts only under its group switch, and intensities are not looked at. Lip gloss is no
// effect of its own: with just enableMakeup and lipGlossEnable set, the result is 0.
int32_t tagStyleParam::HasEnabledEffect(const tagStyleParam* b) {
  if (!b) return 0;
  if (!b->enableSkin && !b->enableCleanup && !b->enableMakeup) return 0;
  if (b->enableSkin && (b->skinCleanEnable || b->skinToneEnable || b->skinBrightEnable)) return 1;
  if (b->enableCleanup) {
    if (b->deBlemishEnable && b->deBlemishTotalEnable) return 1;
    if (b->antiShineEnable || b->slenderFaceEnable || b->eyeBrightenEnable || b->eyeEnlargerEnable ||
        b->depouchEnable || b->noseHighlightEnable || b->smileEnable || b->teethWhitenEnable ||
        b->liftCheekEnable)
      return 1;
  }
  if (!b->enableMakeup) return 0;
  return (b->blushEnable || b->eyeBrowEnable || b->eyeColorEnable || b->contactLensEnable ||
          b->eyeLashEnable || b->eyeLinerEnable || b->eyeShadowEnable || b->lipstickEnable ||
          b->unkeyedSwitch)
             ? 1
             : 0;
}

tagStyleParam tagStyleParam::MakeDefault() {
  tagStyleParam block{};
  block.lipstickColor = kDefaultLipstickColor;
  return block;
}

bool tagSpotParam::AddSpot(int32_t x, int32_t y, int32_t radius) {
  if (count < 0 || count >= kMaxSpots) return false;
  spots[count] = tagSpot{x, y, radius};
  ++count;
  if (!exists) exists = 1;
  return true;
}

// The exists field is left out, but slots past count take part, so leftovers there make two lists
// differ.
bool tagSpotParam::operator==(const tagSpotParam& other) const {
  return count == other.count && std::memcmp(spots, other.spots, sizeof(spots)) == 0;
}

std::string ColorToText(int32_t color) {
  const auto v = static_cast<uint32_t>(color);
  char text[8];
  std::snprintf(text, sizeof(text), "#%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
  return text;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int32_t TextToColor(const char* text) {
  if (!text) return 0;
  if (text[0] == '#') {
    uint32_t rgb[3] = {0, 0, 0};
    // A NUL is no hexadecimal digit, so short text ends the loop before anything past its end is
    // read.
    for (int i = 0; i < 6; ++i) {
      const int d = HexDigit(text[1 + i]);
      if (d < 0) return 0;  // too short or not hexadecimal: no colour
      rgb[i / 2] = rgb[i / 2] * 16 + static_cast<uint32_t>(d);
    }
    return static_cast<int32_t>(rgb[0] | (rgb[1] << 8) | (rgb[2] << 16));
  }
  const long long value = std::strtoll(text, nullptr, 10);
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace MyApp
