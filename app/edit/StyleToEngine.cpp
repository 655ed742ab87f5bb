/*
 * Turns an effect block into the engine's parameter table in two steps: template files are loaded
 * for the enabled makeup effects, then statuses, levels and colours are written into the same
 * table. An effect is on only when its own flag and its group switch both are. The second step
 * passes that decision to one small helper, which sets the status either way but copies values
 * only for an effect that is on. Nothing is kept between calls; the table and the engine belong to
 * the caller.
 */
#include "app/edit/StyleToEngine.h"

#include <algorithm>
#include <cstring>

namespace MyApp {

namespace {

// Indexed by TemplateKind, so the order must follow that enum. Each entry ends in a slash because
// the file stem is appended directly.
constexpr const char* kKindFolders[kTemplateKindCount] = {
    "featuremodel/eyeline_lower/", "featuremodel/eyeline_upper/", "featuremodel/eyelash_lower/",
    "featuremodel/eyelash_upper/", "featuremodel/iriscolor/",     "featuremodel/contactlens/",
    "featuremodel/eyeshadow/",     "featuremodel/blush/",         "featuremodel/eyebrow/"};

// The status array holds one byte a face, and one call gives all KVX_MAX_FACES of them the same
// value.
void SetStatus(uint8_t* status, bool on) {
  std::memset(status, on ? KVX_STATUS_ENABLED : KVX_STATUS_DISABLED, KVX_MAX_FACES);
}

// The stem of a template field, never read past its 32 bytes.
std::string Stem(const StyleTemplateName& field) {
  // A field filled to its last byte has no NUL; strnlen then stops at 32 where strlen would run
  // into the next field.
  return std::string(field, strnlen(field, sizeof(StyleTemplateName)));
}

}  // namespace

const char* TemplateKindFolder(int32_t kind) {
  return kind >= 0 && kind < kTemplateKindCount ? kKindFolders[kind] : nullptr;
}

// A null stem counts as empty. For example, program folder "app", kTemplateBlush and stem "rose"
// give "app/featuremodel/blush/rose.cng".
std::string TemplateModelPath(const std::string& programFolder, int32_t kind, const char* stem) {
  const char* folder = TemplateKindFolder(kind);
  if (!folder) return std::string();
  return programFolder + "/" + folder + (stem ? stem : "") + ".cng";
}

void WriteEngineParams(const tagStyleParam& b, KVX_ParamTable* t) {
  if (!t) return;
  const bool skin = b.enableSkin != 0, cleanup = b.enableCleanup != 0, makeup = b.enableMakeup != 0;
  // An effect that is off gets its status cleared but keeps whatever levels and colours the table
  // already held, so those values mean nothing without the status.
  auto row = [](uint8_t* status, bool on, auto&& copy) {
    SetStatus(status, on);
    if (on) copy();
  };
  row(t->deblemishStatus, cleanup && b.deBlemishTotalEnable && b.deBlemishEnable, [] {});
  row(t->eyeBrightStatus, cleanup && b.eyeBrightenEnable,
      [&] { t->eyeBrightLevel = b.eyeBrightenIntensity; });
  row(t->depouchStatus, cleanup && b.depouchEnable, [] {});
  row(t->teethWhiteStatus, cleanup && b.teethWhitenEnable,
      [&] { t->teethWhiteLevel = b.teethWhitenIntensity; });
  row(t->removeShineStatus, cleanup && b.antiShineEnable,
      [&] { t->removeShineLevel = b.antiShineIntensity; });
  row(t->skinSoftenStatus, skin && b.skinCleanEnable, [&] { t->skinSoftenLevel = b.skinCleanIntensity; });
  row(t->skinBrightStatus, skin && b.skinBrightEnable, [&] { t->skinBrightLevel = b.skinBrightIntensity; });
  row(t->foundationStatus, skin && b.skinToneEnable, [&] {
    t->foundationColor = b.skinToneColor;
    t->foundationLevel = b.skinToneIntensity;
  });
  row(t->eyeBrowStatus, makeup && b.eyeBrowEnable, [&] {
    t->eyeBrowThickness = b.eyeBrowThicknessIntensity;
    // Brings the block's 0-100 down to 0-20 by whole-number division: 100 becomes 20, 37 becomes
    // 7, and anything below 5 becomes 0.
    t->eyeBrowDarken = b.eyeBrowDarknessIntensity / 5;
    t->eyeBrowColor = b.eyeBrowColor;
  });
  row(t->eyeColorStatus, makeup && b.eyeColorEnable, [&] {
    t->eyeColorLevel = b.eyeColorIntensity;
    t->eyeColorColor = b.eyeColor;
  });
  row(t->contactLenStatus, makeup && b.contactLensEnable,
      [&] { t->contactLenLevel = b.contactLensIntensity; });
  // One switch drives both the upper and the lower lid. The level and colour are written once, and
  // the lower liner has only a status of its own to set.
  const bool liner = makeup && b.eyeLinerEnable;
  row(t->eyeLinerStatus, liner, [&] {
    t->eyeLinerLevel = b.eyeLinerIntensity;
    t->eyeLinerColor = b.eyeLinerColor;
  });
  SetStatus(t->eyeLowerLinerStatus, liner);
  // A colour count is at most four: the table has four levels and four colour slots.
  row(t->eyeShadowStatus, makeup && b.eyeShadowEnable, [&] {
    // All four slots are copied whatever the count says; the clamped count tells how many are
    // valid. A count of 9 becomes 4 and a negative one 0, which also keeps the level loop inside
    // its array.
    std::copy(b.eyeShadowColors, b.eyeShadowColors + 4, t->eyeShadowColor);
    t->eyeShadowColorCount = std::clamp(b.eyeShadowColorCount, 0, 4);
    t->eyeShadowLevelCount = std::clamp(b.eyeShadowColorCount, 0, 4);
    // The block has one intensity for all its colours, so it is repeated: with 3 colours at 60,
    // levels 0 to 2 become 60 and the fourth stays as it was.
    for (int32_t i = 0; i < t->eyeShadowLevelCount; ++i) t->eyeShadowLevel[i] = b.eyeShadowIntensity;
    t->eyeShadowGlitterLevel = b.eyeShadowGlitterIntensity;
    t->reserved1 = nullptr;
  });
  const bool lash = makeup && b.eyeLashEnable;
  row(t->eyeLashStatus, lash, [&] {
    t->eyeLashLevel = b.eyeLashIntensity;
    t->eyeLashColor = b.eyeLashColor;
  });
  SetStatus(t->eyeLowerLashStatus, lash);
  row(t->blushStatus, makeup && b.blushEnable, [&] {
    std::copy(b.blushColors, b.blushColors + 4, t->blushColor);
    t->blushColorCount = std::clamp(b.blushColorCount, 0, 4);
    t->blushLevelCount = std::clamp(b.blushColorCount, 0, 4);
    for (int32_t i = 0; i < t->blushLevelCount; ++i) t->blushLevel[i] = b.blushIntensity;
  });
  row(t->lipstickStatus, makeup && b.lipstickEnable, [&] {
    t->lipstickLevel = b.lipstickIntensity;
    t->lipstickGlossLevel = b.lipGlossIntensity;
    t->lipstickColor = b.lipstickColor;
  });
  row(t->noseHighlightStatus, cleanup && b.noseHighlightEnable,
      [&] { t->noseHighlightLevel = b.noseHighlightIntensity; });
  row(t->eyeEnlargmentStatus, cleanup && b.eyeEnlargerEnable,
      [&] { t->eyeEnlargmentLevel = b.eyeEnlargerIntensity; });
  row(t->smileDefineStatus, cleanup && b.smileEnable, [&] { t->smileDefineLevel = b.smileIntensity; });
  row(t->cheekLiftStatus, cleanup && b.liftCheekEnable, [&] { t->cheekLiftLevel = b.liftCheekIntensity; });
  row(t->slenderFaceStatus, cleanup && b.slenderFaceEnable,
      [&] { t->slenderFaceLevel = b.slenderFaceIntensity; });
}

// The engine is handed the same table while templates load, so the block's values are written last
// and are the ones that stand when the function returns.
void ToEngineParams(const tagStyleParam& b, KVX_ParamTable* table, CKarvexEngine* engine,
                    const std::string& programFolder, const KVX_Image* image) {
  if (!table || !engine || !engine->HasHandle()) return;
  if (b.enableMakeup) {
    struct Load {
      int32_t enable;
      int32_t kind;
      const StyleTemplateName* stem;
    };
    // Liner and lashes list two files under one enable flag, a lower and an upper one. Lipstick
    // has no template field and so no entry.
    const Load loads[] = {{b.eyeBrowEnable, kTemplateEyeBrow, &b.eyeBrowTemplate},
                          {b.eyeColorEnable, kTemplateIrisColor, &b.eyeColorTemplate},
                          {b.contactLensEnable, kTemplateContactLens, &b.contactLensTemplate},
                          {b.eyeLinerEnable, kTemplateEyelineLower, &b.eyeLinerLowerTemplate},
                          {b.eyeLinerEnable, kTemplateEyelineUpper, &b.eyeLinerUpperTemplate},
                          {b.eyeShadowEnable, kTemplateEyeShadow, &b.eyeShadowTemplate},
                          {b.eyeLashEnable, kTemplateEyelashLower, &b.eyeLashLowerTemplate},
                          {b.eyeLashEnable, kTemplateEyelashUpper, &b.eyeLashUpperTemplate},
                          {b.blushEnable, kTemplateBlush, &b.blushTemplate}};
    // The load's result is not looked at: one template that fails stops neither the remaining ones
    // nor the writing of the block's values.
    for (const Load& l : loads)
      if (l.enable)
        engine->LoadTemplateParam(table, TemplateModelPath(programFolder, l.kind, Stem(*l.stem).c_str()),
                                  image);
  }
  WriteEngineParams(b, table);
}

}  // namespace MyApp
