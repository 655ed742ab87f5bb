/*
 * Turns a parsed style description into the program's parameter block and saves it as a preset
 * file. A table of member pointers tells which fields each effect fills, so one generic step
 * serves the effects with at most one colour, while "shadow" and "blush" have their own branches
 * because they carry colour lists. WritePresetStyle reads and parses the text, has
 * BlockFromDescription fill the block, then replaces the output file. Effects without a field are
 * reported by name and do not stop the run.
 */
#include "tools/presetstyles/PresetStyle.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/edit/StyleFile.h"
#include "platform/Text.h"

namespace presets {

namespace {

using MyApp::tagStyleParam;

// Which group switch, enable field, level field and colour field an effect fills.
struct Target {
  const char* effect;
  // Must be set in every row: BlockFromDescription writes through it without a null check, unlike
  // the three pointers below.
  int32_t tagStyleParam::*group;
  // Null for an effect without a switch of its own, such as "eyebrow-thickness", which turns on
  // the makeup group but no enable field.
  int32_t tagStyleParam::*enable;
  // Null for an effect that is only on or off, such as "deblemish"; a level in its record is then
  // dropped.
  int32_t tagStyleParam::*level;
  int32_t tagStyleParam::*color;
};

// A new effect with one switch, level and colour needs only a row here. Names must match the
// description's effect names exactly.
constexpr Target kTargets[] = {
    {"deblemish", &tagStyleParam::enableCleanup, &tagStyleParam::deBlemishEnable, nullptr, nullptr},
    {"eye-bags", &tagStyleParam::enableCleanup, &tagStyleParam::depouchEnable, nullptr, nullptr},
    {"eye-bright", &tagStyleParam::enableCleanup, &tagStyleParam::eyeBrightenEnable,
     &tagStyleParam::eyeBrightenIntensity, nullptr},
    {"teeth", &tagStyleParam::enableCleanup, &tagStyleParam::teethWhitenEnable,
     &tagStyleParam::teethWhitenIntensity, nullptr},
    {"shine", &tagStyleParam::enableCleanup, &tagStyleParam::antiShineEnable,
     &tagStyleParam::antiShineIntensity, nullptr},
    {"brighten", &tagStyleParam::enableSkin, &tagStyleParam::skinBrightEnable,
     &tagStyleParam::skinBrightIntensity, nullptr},
    {"foundation", &tagStyleParam::enableSkin, &tagStyleParam::skinToneEnable,
     &tagStyleParam::skinToneIntensity, &tagStyleParam::skinToneColor},
    {"soften", &tagStyleParam::enableSkin, &tagStyleParam::skinCleanEnable,
     &tagStyleParam::skinCleanIntensity, nullptr},
    {"eyebrow", &tagStyleParam::enableMakeup, &tagStyleParam::eyeBrowEnable,
     &tagStyleParam::eyeBrowDarknessIntensity, &tagStyleParam::eyeBrowColor},
    {"eyebrow-thickness", &tagStyleParam::enableMakeup, nullptr, &tagStyleParam::eyeBrowThicknessIntensity,
     nullptr},
    {"eye-colour", &tagStyleParam::enableMakeup, &tagStyleParam::eyeColorEnable,
     &tagStyleParam::eyeColorIntensity, &tagStyleParam::eyeColor},
    {"contact-lens", &tagStyleParam::enableMakeup, &tagStyleParam::contactLensEnable,
     &tagStyleParam::contactLensIntensity, nullptr},
    {"eyeliner", &tagStyleParam::enableMakeup, &tagStyleParam::eyeLinerEnable,
     &tagStyleParam::eyeLinerIntensity, &tagStyleParam::eyeLinerColor},
    {"eyelash", &tagStyleParam::enableMakeup, &tagStyleParam::eyeLashEnable, &tagStyleParam::eyeLashIntensity,
     &tagStyleParam::eyeLashColor},
    {"lipstick", &tagStyleParam::enableMakeup, &tagStyleParam::lipstickEnable,
     &tagStyleParam::lipstickIntensity, &tagStyleParam::lipstickColor},
    {"lip-gloss", &tagStyleParam::enableMakeup, &tagStyleParam::lipGlossEnable,
     &tagStyleParam::lipGlossIntensity, nullptr},
    {"nose", &tagStyleParam::enableCleanup, &tagStyleParam::noseHighlightEnable,
     &tagStyleParam::noseHighlightIntensity, nullptr},
    {"eye-enlarge", &tagStyleParam::enableCleanup, &tagStyleParam::eyeEnlargerEnable,
     &tagStyleParam::eyeEnlargerIntensity, nullptr},
    {"smile", &tagStyleParam::enableCleanup, &tagStyleParam::smileEnable, &tagStyleParam::smileIntensity,
     nullptr},
    {"cheek-lift", &tagStyleParam::enableCleanup, &tagStyleParam::liftCheekEnable,
     &tagStyleParam::liftCheekIntensity, nullptr},
    {"slim", &tagStyleParam::enableCleanup, &tagStyleParam::slenderFaceEnable,
     &tagStyleParam::slenderFaceIntensity, nullptr},
};

// Copies at most kMaxStyleColors colours and drops the rest, so the fixed array in the block is
// not overrun. Slots past the count keep the zeros of the empty block.
void ColorList(const style::StyleRecord& r, int32_t* slots, int32_t* count) {
  const size_t n = std::min<size_t>(r.colours.size(), MyApp::kMaxStyleColors);
  std::copy(r.colours.begin(), r.colours.begin() + static_cast<std::ptrdiff_t>(n), slots);
  *count = static_cast<int32_t>(n);
}

}  // namespace

// Records are applied in order, so a repeated effect overwrites its earlier switch and level.
// `skipped` may be null when the caller does not want the names.
tagStyleParam BlockFromDescription(const style::StyleDescription& style, std::vector<std::string>* skipped) {
  tagStyleParam b{};
  // The engine-side defaults for what a description leaves to the engine: a plain level.
  constexpr int32_t kLevelWhenKept = 50;
  for (const style::StyleRecord& r : style.records) {
    const std::string name = r.effect->name;
    const bool on = r.status == style::kStatusWordOn;
    // The level is stored even for an effect that is off; only the switch tells whether it
    // applies.
    const int32_t level = r.level == style::kLevelDefault ? kLevelWhenKept : r.level;
    if (name == "shadow") {
      // The group switch is or-ed, the effect's own switch assigned: with shadow on and blush off,
      // enableMakeup stays 1 while blushEnable is 0.
      b.enableMakeup |= on, b.eyeShadowEnable = on, b.eyeShadowIntensity = level;
      ColorList(r, b.eyeShadowColors, &b.eyeShadowColorCount);
      continue;
    }
    if (name == "blush") {
      b.enableMakeup |= on, b.blushEnable = on, b.blushIntensity = level;
      ColorList(r, b.blushColors, &b.blushColorCount);
      continue;
    }
    const auto t = std::find_if(std::begin(kTargets), std::end(kTargets),
                                [&](const Target& x) { return name == x.effect; });
    if (t == std::end(kTargets)) {
      if (skipped) skipped->push_back(name);
      continue;
    }
    // Only ever set, never cleared, because several effects share a group: "teeth" off after
    // "shine" on must leave enableCleanup at 1.
    if (on) b.*(t->group) = 1;
    if (t->enable) b.*(t->enable) = on;
    if (t->level) b.*(t->level) = level;
    // Only the first colour fits here. Without one, the field keeps what it had, 0 in a fresh
    // block.
    if (t->color && !r.colours.empty()) b.*(t->color) = r.colours[0];
  }
  // Blemish removal needs its master switch beside its own.
  b.deBlemishTotalEnable = b.deBlemishEnable;
  return b;
}

bool WritePresetStyle(const std::string& description, const std::string& out, int32_t actionId,
                      std::vector<std::string>* skipped, std::string* error) {
  std::ifstream file(description, std::ios::binary);
  if (!file) {
    *error = "cannot read " + description;
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  style::StyleDescription parsed;
  const std::string folder = std::filesystem::path(description).parent_path().string();
  // Parsing comes before the removal below, so a faulty description leaves an existing preset
  // untouched.
  if (!style::ParseDescription(text, folder, description, &parsed, error)) return false;
  const tagStyleParam block = BlockFromDescription(parsed, skipped);
  MyApp::StyleFileHeader header;
  header.styleType = MyApp::kStyleTypePreset;
  header.actionId = actionId;
  header.customName = plat::Utf8ToWide(parsed.name);
  // A fresh file each time: nothing of an older one is kept.
  std::error_code ec;
  // The error_code form does not throw, and its result is ignored because a missing file is the
  // normal case on a first run.
  std::filesystem::remove(out, ec);
  if (!MyApp::WriteStyleFile(out, block, header)) {
    *error = "cannot write " + out;
    return false;
  }
  return true;
}

}  // namespace presets
