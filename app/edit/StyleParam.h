#pragma once
// The two fixed records that carry every retouching decision from the panels to the engine: the
// effect parameter block of a style and the list of spots the user removed by hand. Both are plain
// 32-bit little-endian records without pointers, copied whole.

#include <cstddef>
#include <cstdint>
#include <string>

namespace MyApp {

// A makeup template's file stem: NUL-terminated, at most 31 characters; empty for none.
using StyleTemplateName = char[32];

// The effect parameter block (588 bytes). Enable fields are 0 or non-zero, intensities 0-100,
// colours 0x00BBGGRR. An effect takes part in an edit only when its group switch is on too.
struct tagStyleParam {
  // Group switches ("ParamsEnable").
  int32_t enableSkin;
  int32_t enableCleanup;
  int32_t enableMakeup;
  // Skin group.
  int32_t skinCleanEnable;
  int32_t skinCleanIntensity;
  int32_t skinToneEnable;
  int32_t skinToneColor;
  int32_t skinToneIntensity;
  int32_t skinBrightEnable;
  int32_t skinBrightIntensity;
  // Clean-up and shape group; blemish removal needs both of its switches.
  int32_t deBlemishTotalEnable;
  int32_t deBlemishEnable;
  int32_t depouchEnable;
  int32_t eyeBrightenEnable;
  int32_t eyeBrightenIntensity;
  int32_t smileEnable;
  int32_t smileIntensity;
  int32_t slenderFaceEnable;
  int32_t slenderFaceIntensity;
  int32_t liftCheekEnable;
  int32_t liftCheekIntensity;
  int32_t eyeEnlargerEnable;
  int32_t eyeEnlargerIntensity;
  int32_t noseHighlightEnable;
  int32_t noseHighlightIntensity;
  int32_t antiShineEnable;
  int32_t antiShineIntensity;
  int32_t teethWhitenEnable;
  int32_t teethWhitenIntensity;
  // Makeup group.
  int32_t blushEnable;
  int32_t blushIntensity;
  int32_t blushColors[4];
  int32_t blushColorCount;
  StyleTemplateName blushTemplate;
  int32_t lipstickEnable;
  int32_t lipstickIntensity;
  int32_t lipGlossEnable;
  int32_t lipGlossIntensity;
  int32_t lipstickColor;
  // No style-file key names this area; its first word counts as a makeup switch.
  int32_t unkeyedSwitch;
  uint8_t unkeyedRest[36];
  int32_t contactLensEnable;
  int32_t contactLensIntensity;
  StyleTemplateName contactLensTemplate;
  int32_t eyeColorEnable;
  int32_t eyeColorIntensity;
  int32_t eyeColor;
  StyleTemplateName eyeColorTemplate;
  int32_t eyeLashEnable;
  int32_t eyeLashIntensity;
  int32_t eyeLashColor;
  StyleTemplateName eyeLashLowerTemplate;
  StyleTemplateName eyeLashUpperTemplate;
  int32_t eyeLinerEnable;
  int32_t eyeLinerIntensity;
  int32_t eyeLinerColor;
  StyleTemplateName eyeLinerLowerTemplate;
  StyleTemplateName eyeLinerUpperTemplate;
  int32_t eyeShadowEnable;
  int32_t eyeShadowIntensity;
  int32_t eyeShadowGlitterIntensity;
  int32_t eyeShadowSparkleIntensity;
  int32_t eyeShadowColors[4];
  int32_t eyeShadowColorCount;
  StyleTemplateName eyeShadowTemplate;
  int32_t eyeBrowEnable;
  int32_t eyeBrowThicknessIntensity;
  int32_t eyeBrowDarknessIntensity;
  int32_t eyeBrowColor;
  StyleTemplateName eyeBrowTemplate;

  // 1 when the block switches at least one effect on (switches and enable flags only).
  static int32_t HasEnabledEffect(const tagStyleParam* block);
  // The block every new style starts from: all zero but the lipstick colour.
  static tagStyleParam MakeDefault();
};
static_assert(sizeof(tagStyleParam) == 588);
static_assert(offsetof(tagStyleParam, blushTemplate) == 144);
static_assert(offsetof(tagStyleParam, unkeyedSwitch) == 196);
static_assert(offsetof(tagStyleParam, contactLensEnable) == 236);
static_assert(offsetof(tagStyleParam, eyeShadowTemplate) == 508);
static_assert(offsetof(tagStyleParam, eyeBrowTemplate) == 556);

// The lipstick colour of a block built from nothing (text form #ffa8ba).
constexpr int32_t kDefaultLipstickColor = 0xBAA8FF;

// One spot removed by hand: centre and radius in source-photo pixels.
struct tagSpot {
  int32_t x;
  int32_t y;
  int32_t radius;
};

constexpr int32_t kMaxSpots = 256;

// The spots of one photo (3080 bytes), in the order the user placed them.
struct tagSpotParam {
  int32_t exists;  // 1 once a spot was ever added
  int32_t count;   // valid spots, 0-256
  tagSpot spots[kMaxSpots];

  // Appends a spot; false (nothing changed) when the list is full.
  bool AddSpot(int32_t x, int32_t y, int32_t radius);
  // Equal counts and all 256 slots equal.
  bool operator==(const tagSpotParam& other) const;
};
static_assert(sizeof(tagSpotParam) == 3080);

// "#rrggbb" of a 0x00BBGGRR colour.
std::string ColorToText(int32_t color);
// "#rrggbb" (either case) or a leading decimal integer; 0 for empty text.
int32_t TextToColor(const char* text);

}  // namespace MyApp
