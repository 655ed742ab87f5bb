/*
 * Ties the effects together by two keys: the name a user writes and the record type number. A
 * constant table holds one entry per effect, and the two finders search it from the front and hand
 * out pointers into it. FieldsOf takes a type number and turns it into pointers to that effect's
 * members of a parameter table, so callers can treat the effects alike. The colour functions
 * convert between text and the colour word and depend on neither.
 */
#include "tools/stylewriter/StyleEffects.h"

#include <stdio.h>

namespace style {

// Built on the first call and constant from then on, so the Effect pointers the finders return
// stay valid and can be compared to tell effects apart. A new effect needs both a row here and a
// case in FieldsOf, which are matched by the type number alone.
const std::vector<Effect>& Effects() {
  // name, type, what, level, colours, model, decoder, status kept
  static const std::vector<Effect> kEffects = {
      {"deblemish", 1, "removes blemishes (on/off, no level)", false, 0, false, false, true},
      {"eye-bags", 2, "removes eye bags (on/off, no level)", false, 0, false, false, true},
      {"eye-bright", 3, "brightens the eyes", true, 0, false, false, true},
      {"teeth", 4, "whitens the teeth", true, 0, false, false, true},
      {"shine", 5, "removes shine from the skin", true, 0, false, false, true},
      {"brighten", 6, "brightens the skin", true, 0, false, false, true},
      {"foundation", 7, "lays a foundation colour on the skin", true, 1, false, false, true},
      {"skin-colour", 8, "skin colour model (kept in the template, never run by the engine)", true, 0, true,
       false, true},
      {"soften", 9, "softens the skin", true, 0, false, false, true},
      {"eyebrow", 10, "darkens and tints the eyebrows (level = darkening)", true, 1, true, true, true},
      {"eyebrow-thickness", 11, "eyebrow thickness (with status on)", true, 0, false, false, false},
      {"eye-colour", 12, "tints the irises", true, 1, true, true, true},
      {"contact-lens", 13, "draws contact lenses", true, 0, true, true, true},
      {"catch-light", 14, "adds catch lights to the eyes", true, 0, true, true, true},
      {"eyeliner", 15, "draws the upper eye line", true, 1, true, true, true},
      {"lower-liner", 16, "adds the lower eye line to the eyeliner (on/off)", false, 0, true, true, true},
      {"eyelash", 17, "draws the upper lashes", true, 1, true, true, true},
      {"lower-lash", 18, "adds the lower lashes to the eyelashes (on/off)", false, 0, true, true, true},
      {"shadow", 19, "eye shadow, up to four colours", true, kMaxColours, true, true, true},
      {"blush", 20, "blush on the cheeks, up to four colours", true, kMaxColours, true, true, true},
      {"lipstick", 21, "colours the lips", true, 1, false, false, true},
      {"lip-gloss", 22, "lip gloss over the lipstick (with status on)", true, 0, false, false, false},
      {"lip-tattoo", 23, "draws a pattern on the lips", true, 0, true, false, true},
      {"nose", 24, "nose highlight (narrows the nose)", true, 0, false, false, true},
      {"eye-enlarge", 25, "enlarges the eyes", true, 0, false, false, true},
      {"smile", 26, "lifts the corners of the mouth", true, 0, false, false, true},
      {"cheek-lift", 27, "lifts the cheeks", true, 0, false, false, true},
      {"slim", 28, "slims the face", true, 0, false, false, true},
  };
  return kEffects;
}

// Exact, case-sensitive match: "teeth" finds type 4, "Teeth" gives null.
const Effect* FindEffect(const std::string& name) {
  for (const Effect& e : Effects())
    if (name == e.name) return &e;
  return nullptr;
}

// Searches by the type member rather than indexing, because types start at 1 while positions start
// at 0. Types outside the table, such as 0 or the style name's 29, give null.
const Effect* EffectOfType(uint32_t type) {
  for (const Effect& e : Effects())
    if (e.type == type) return &e;
  return nullptr;
}

// The result points into the caller's table, so it is good only as long as that table is. The
// braced assignments fill the members in declaration order (status, level, colours, colourCount,
// levelCount, model) and leave the ones not listed null.
TableFields FieldsOf(KVX_ParamTable* t, uint32_t type) {
  TableFields f;
  switch (type) {
    case 1:
      f.status = t->deblemishStatus;
      break;
    case 2:
      f.status = t->depouchStatus;
      break;
    case 3:
      f = {t->eyeBrightStatus, &t->eyeBrightLevel};
      break;
    case 4:
      f = {t->teethWhiteStatus, &t->teethWhiteLevel};
      break;
    case 5:
      f = {t->removeShineStatus, &t->removeShineLevel};
      break;
    case 6:
      f = {t->skinBrightStatus, &t->skinBrightLevel};
      break;
    case 7:
      f = {t->foundationStatus, &t->foundationLevel, &t->foundationColor};
      break;
    case 8:
      f = {t->skinColorStatus, &t->skinColorLevel};
      // Set after the braced assignment, which replaces the whole struct and would reset the model
      // to null if it came later.
      f.model = &t->skinColorModel;
      break;
    case 9:
      f = {t->skinSoftenStatus, &t->skinSoftenLevel};
      break;
    case 10:
      f = {t->eyeBrowStatus, &t->eyeBrowDarken, &t->eyeBrowColor};
      f.model = &t->eyeBrowModel;
      break;
    case 11:
      // No status here: the effect's row has statusKept false, so a caller has to test status for
      // null before writing to it.
      f.level = &t->eyeBrowThickness;
      break;
    case 12:
      f = {t->eyeColorStatus, &t->eyeColorLevel, &t->eyeColorColor};
      f.model = &t->eyeColorModel;
      break;
    case 13:
      f = {t->contactLenStatus, &t->contactLenLevel};
      f.model = &t->contactLenModel;
      break;
    case 14:
      f = {t->catchLightStatus, &t->catchLightLevel};
      f.model = &t->catchLightModel;
      break;
    case 15:
      f = {t->eyeLinerStatus, &t->eyeLinerLevel, &t->eyeLinerColor};
      f.model = &t->eyeLinerUpperModel;
      break;
    case 16:
      // The lower line has its own status and model slot but no level or colour, so those two stay
      // null.
      f.status = t->eyeLowerLinerStatus;
      f.model = &t->eyeLinerLowerModel;
      break;
    case 17:
      f = {t->eyeLashStatus, &t->eyeLashLevel, &t->eyeLashColor};
      f.model = &t->eyeLashUpperModel;
      break;
    case 18:
      f.status = t->eyeLowerLashStatus;
      f.model = &t->eyeLashLowerModel;
      break;
    case 19:
      // Level and colour are passed without & because they hold several values; the pointers
      // address the first, and the two count members tell how many are in use.
      f = {t->eyeShadowStatus,      t->eyeShadowLevel,       t->eyeShadowColor,
           &t->eyeShadowColorCount, &t->eyeShadowLevelCount, &t->eyeShadowModel};
      break;
    case 20:
      f = {t->blushStatus,      t->blushLevel,       t->blushColor,
           &t->blushColorCount, &t->blushLevelCount, &t->blushModel};
      break;
    case 21:
      f = {t->lipstickStatus, &t->lipstickLevel, &t->lipstickColor};
      break;
    case 22:
      f.level = &t->lipstickGlossLevel;
      break;
    case 23:
      f = {t->lipTattoosStatus, &t->lipTattoosLevel};
      f.model = &t->lipTattoosModel;
      break;
    case 24:
      f = {t->noseHighlightStatus, &t->noseHighlightLevel};
      break;
    case 25:
      f = {t->eyeEnlargmentStatus, &t->eyeEnlargmentLevel};
      break;
    case 26:
      f = {t->smileDefineStatus, &t->smileDefineLevel};
      break;
    case 27:
      f = {t->cheekLiftStatus, &t->cheekLiftLevel};
      break;
    case 28:
      f = {t->slenderFaceStatus, &t->slenderFaceLevel};
      break;
    default:
      // An unknown type gets the all-null result, not an error.
      break;
  }
  return f;
}

// Reads the digits with red as the highest byte, then swaps red and blue: "#FF8000" gives rgb
// 0xFF8000 and the word 0x000080FF. The top byte stays 0, so no parsed colour, not even white
// (0x00FFFFFF), equals kLevelDefault (-1). On failure *word is left untouched.
bool ParseColour(const std::string& text, int32_t* word) {
  if (text.size() != 7 || text[0] != '#') return false;
  uint32_t rgb = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    // Six digits of four bits fill 24 bits, so the shift loses nothing.
    rgb = rgb << 4 | digit;
  }
  *word = static_cast<int32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
  return true;
}

// Red comes from the lowest byte, so 0x000080FF prints as "#FF8000". The top byte is ignored and
// the digits are upper case, whatever case was parsed.
std::string ColourText(int32_t word) {
  const uint32_t w = static_cast<uint32_t>(word);
  // Exactly '#', six digits and the terminator; the masks keep each part to two digits.
  char text[8];
  snprintf(text, sizeof(text), "#%02X%02X%02X", w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF);
  return text;
}

}  // namespace style
