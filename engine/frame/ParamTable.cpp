/*
 * Installs default effect settings, marks what a face can have, and merges a caller's settings
 * into the engine's table. The list kStatusArrays ties each status array to its item number and
 * log name, and the loops for defaults, marks and merging run over it. KVX_InitDefaultParams comes
 * first, KVX_SetFaceDisabled then opens a face's items for enabling, and KVX_ApplyFaceSupport has
 * to follow it, since both write the same slots and the later write wins. KVX_ParamUpdate works on
 * a copy, in which MergeStatus decides each face's status and TakeValues moves the values, which
 * are shared by all faces.
 */
#include "engine/frame/ParamTable.h"

#include <cstring>
#include <initializer_list>

#include "engine/frame/Handle.h"

using StatusField = KVX_StatusField;

// The order here is the order of merging and of the log lines. eEyeLiner and eEyeLash stand twice,
// because the lower liner and lower lash have their own status array but share the item number.
// Code that must tell such a pair apart has to compare the status member, not the item.
const KVX_StatusArrayInfo kStatusArrays[KVX_STATUS_ARRAYS] = {
    {eDeblemish, "eDeblemish", &KVX_ParamTable::deblemishStatus},
    {eEyeBright, "eEyeBright", &KVX_ParamTable::eyeBrightStatus},
    {eDepouch, "eDepouch", &KVX_ParamTable::depouchStatus},
    {eTeethWhite, "eTeethWhite", &KVX_ParamTable::teethWhiteStatus},
    {eRemoveShine, "eRemoveShine", &KVX_ParamTable::removeShineStatus},
    {eSkinSoften, "eSkinSoften", &KVX_ParamTable::skinSoftenStatus},
    {eSkinBright, "eSkinBright", &KVX_ParamTable::skinBrightStatus},
    {eFoundation, "eFoundation", &KVX_ParamTable::foundationStatus},
    {eSkinMend, "eSkinMend", &KVX_ParamTable::skinMendStatus},
    {eSkinColor, "eSkinColor", &KVX_ParamTable::skinColorStatus},
    {eEyeBrow, "eEyeBrow", &KVX_ParamTable::eyeBrowStatus},
    {eEyeColor, "eEyeColor", &KVX_ParamTable::eyeColorStatus},
    {eContactLen, "eContactLen", &KVX_ParamTable::contactLenStatus},
    {eCatchLight, "eCatchLight", &KVX_ParamTable::catchLightStatus},
    {eEyeLiner, "eEyeLiner", &KVX_ParamTable::eyeLinerStatus},
    {eEyeLiner, "eEyeLowerLiner", &KVX_ParamTable::eyeLowerLinerStatus},
    {eEyeShadow, "eEyeShadow", &KVX_ParamTable::eyeShadowStatus},
    {eEyeLash, "eEyeLash", &KVX_ParamTable::eyeLashStatus},
    {eEyeLash, "eEyeLowerLash", &KVX_ParamTable::eyeLowerLashStatus},
    {eBlush, "eBlush", &KVX_ParamTable::blushStatus},
    {eLipstick, "eLipstick", &KVX_ParamTable::lipstickStatus},
    {eLipTattoos, "eLipTattoos", &KVX_ParamTable::lipTattoosStatus},
    {eNoseHighlight, "eNoseHighlight", &KVX_ParamTable::noseHighlightStatus},
    {eEyeEnlargment, "eEyeEnlargment", &KVX_ParamTable::eyeEnlargmentStatus},
    {eSmileDefine, "eSmileDefine", &KVX_ParamTable::smileDefineStatus},
    {eCheekLift, "eCheekLift", &KVX_ParamTable::cheekLiftStatus},
    {eSlenderFace, "eSlenderFace", &KVX_ParamTable::slenderFaceStatus},
};

namespace {

// True for the slots 0 to 31. Callers test this before indexing a status array, which has exactly
// KVX_MAX_FACES bytes.
bool FaceSlot(int32_t face) {
  return face >= 0 && face < KVX_MAX_FACES;
}

// A status is one byte, so memset can fill the whole array with it. The field is a pointer to
// member, which is why one function serves all 27 arrays.
void SetAll(KVX_ParamTable* t, StatusField field, uint8_t status) {
  std::memset(t->*field, status, KVX_MAX_FACES);
}

// The skin items that need only the face rectangle.
bool NeedsOnlyFaceRect(StatusField field) {
  // The list holds the six exceptions. A status array added to kStatusArrays counts as bound to
  // the outline until it is named here as well, and would then be marked unsupported for a face
  // without a usable outline.
  for (StatusField f : {&KVX_ParamTable::removeShineStatus, &KVX_ParamTable::skinSoftenStatus,
                        &KVX_ParamTable::skinBrightStatus, &KVX_ParamTable::foundationStatus,
                        &KVX_ParamTable::skinMendStatus, &KVX_ParamTable::skinColorStatus}) {
    if (f == field) return true;
  }
  return false;
}

// Writes the status for one face into the 21 arrays that NeedsOnlyFaceRect does not name, whatever
// stood there before. The face must already be a valid slot, as no range test is made here.
void MarkOutlineItems(KVX_ParamTable* t, int32_t face, uint8_t status) {
  for (const KVX_StatusArrayInfo& a : kStatusArrays) {
    if (!NeedsOnlyFaceRect(a.status)) (t->*a.status)[face] = status;
  }
}

// Values of an integer field are taken only when the new value is not negative.
void Take(int32_t& to, int32_t from) {
  // A negative value means "leave the engine's value": with 50 in the table, -1 keeps 50, while 0
  // is a real value and replaces it.
  if (from >= 0) to = from;
}

// A level is taken like a value, cut to the 0-100 the effects work in: a larger one is logged and
// taken as 100, so that no effect sees a level it was not made for.
void TakeLevel(int32_t item, const char* name, int32_t& to, int32_t from) {
  // Only the upper end is cut here, and Take handles the lower one. An incoming 130 is logged and
  // stored as 100, 70 is stored as it is, and -1 leaves the old level in place without a message.
  if (from > KVX_MAX_LEVEL) {
    KVX_PrintMessage("----%2d Warning: %s level %d cut to %d!\n", item, name, from, KVX_MAX_LEVEL);
    from = KVX_MAX_LEVEL;
  }
  Take(to, from);
}

// Bounds a caller's count before it is used as a loop limit over the four-entry lists: -2 gives 0,
// 3 stays 3, and 9 gives 4. Without it a wrong count would index past the arrays of both tables.
int32_t ListCount(int32_t count) {
  return count < 0 ? 0 : count > KVX_MAX_LAYERS ? KVX_MAX_LAYERS : count;
}

// A colour count outside 1-4 would make the makeup library refuse the whole list later: it is
// refused here and the engine's count stays.
void TakeColourCount(int32_t item, const char* name, int32_t& to, int32_t from) {
  if (from >= 1 && from <= KVX_MAX_LAYERS) {
    to = from;
  } else {
    KVX_PrintMessage("----%2d Warning: %s colour count %d refused!\n", item, name, from);
  }
}

// The shared values of one status array's item, taken when the item is enabled on both sides.
void TakeValues(int32_t index, KVX_ParamTable& w, const KVX_ParamTable& n) {
  // The values belong to the table and not to a face, so this runs again for each face on which
  // the item is enabled. The repeats store the same values, but a level over 100 logs its warning
  // each time.
  const int32_t item = kStatusArrays[index].item;
  const char* name = kStatusArrays[index].name;
  const StatusField field = kStatusArrays[index].status;
  // The two companions are caught before the switch because their item numbers are those of the
  // liner and the lash. Without these returns a lower liner enabled alone would also take the
  // level, colour and upper model of eEyeLiner. Each brings just its lower model, and a null one
  // keeps the engine's.
  if (field == &KVX_ParamTable::eyeLowerLinerStatus) {
    if (n.eyeLinerLowerModel) w.eyeLinerLowerModel = n.eyeLinerLowerModel;
    return;
  }
  if (field == &KVX_ParamTable::eyeLowerLashStatus) {
    if (n.eyeLashLowerModel) w.eyeLashLowerModel = n.eyeLashLowerModel;
    return;
  }
  switch (item) {
    case eEyeBright:
      TakeLevel(item, name, w.eyeBrightLevel, n.eyeBrightLevel);
      break;
    case eTeethWhite:
      TakeLevel(item, name, w.teethWhiteLevel, n.teethWhiteLevel);
      break;
    case eRemoveShine:
      TakeLevel(item, name, w.removeShineLevel, n.removeShineLevel);
      TakeLevel(item, name, w.removeShineArea, n.removeShineArea);
      break;
    case eSkinSoften:
      TakeLevel(item, name, w.skinSoftenLevel, n.skinSoftenLevel);
      break;
    case eSkinBright:
      TakeLevel(item, name, w.skinBrightLevel, n.skinBrightLevel);
      break;
    case eFoundation:
      TakeLevel(item, name, w.foundationLevel, n.foundationLevel);
      Take(w.foundationColor, n.foundationColor);
      break;
    case eSkinMend:
      TakeLevel(item, name, w.skinMendLevel, n.skinMendLevel);
      break;
    case eSkinColor:
      TakeLevel(item, name, w.skinColorLevel, n.skinColorLevel);
      break;
    case eEyeBrow:
      TakeLevel(item, name, w.eyeBrowDarken, n.eyeBrowDarken);
      TakeLevel(item, name, w.eyeBrowThickness, n.eyeBrowThickness);
      Take(w.eyeBrowColor, n.eyeBrowColor);
      // Unlike the liner and lash models, this one is copied even when null, so enabling the item
      // without a model clears the model set earlier. The same holds for the iris, lens, catch
      // light, shadow, sparkle, blush and tattoo models.
      w.eyeBrowModel = n.eyeBrowModel;
      break;
    case eEyeColor:
      TakeLevel(item, name, w.eyeColorLevel, n.eyeColorLevel);
      Take(w.eyeColorColor, n.eyeColorColor);
      w.eyeColorModel = n.eyeColorModel;
      break;
    case eContactLen:
      TakeLevel(item, name, w.contactLenLevel, n.contactLenLevel);
      w.contactLenModel = n.contactLenModel;
      break;
    case eCatchLight:
      TakeLevel(item, name, w.catchLightLevel, n.catchLightLevel);
      w.catchLightModel = n.catchLightModel;
      break;
    case eEyeLiner:
      TakeLevel(item, name, w.eyeLinerLevel, n.eyeLinerLevel);
      Take(w.eyeLinerColor, n.eyeLinerColor);
      // A null upper model leaves the engine's in place. The lower model is not touched here, as
      // it travels with the companion array's own entry.
      if (n.eyeLinerUpperModel) w.eyeLinerUpperModel = n.eyeLinerUpperModel;
      break;
    case eEyeShadow:
      // Levels past the caller's count are not read, so the engine keeps its own in those places.
      // With a count of 2, entries 0 and 1 are taken and entries 2 and 3 stay.
      for (int32_t i = 0; i < ListCount(n.eyeShadowLevelCount); ++i)
        TakeLevel(item, name, w.eyeShadowLevel[i], n.eyeShadowLevel[i]);
      // The colours run over all four places whatever the count says. A caller who wants to keep a
      // colour puts a negative value in its place.
      for (int32_t i = 0; i < KVX_MAX_LAYERS; ++i) Take(w.eyeShadowColor[i], n.eyeShadowColor[i]);
      TakeColourCount(item, name, w.eyeShadowColorCount, n.eyeShadowColorCount);
      w.eyeShadowModel = n.eyeShadowModel;
      // The sparkle levels pair with the colours, so the colour count limits them. The loop uses
      // the caller's clamped count, even when TakeColourCount has just refused that count: with 6,
      // four sparkle levels are taken while the engine's count stays.
      for (int32_t i = 0; i < ListCount(n.eyeShadowColorCount); ++i) {
        TakeLevel(item, name, w.eyeShadowSparkleLevel[i], n.eyeShadowSparkleLevel[i]);
      }
      TakeLevel(item, name, w.eyeShadowGlitterLevel, n.eyeShadowGlitterLevel);
      w.eyeShadowSparkleModel = n.eyeShadowSparkleModel;
      w.reserved1 = n.reserved1;
      break;
    case eEyeLash:
      TakeLevel(item, name, w.eyeLashLevel, n.eyeLashLevel);
      Take(w.eyeLashColor, n.eyeLashColor);
      if (n.eyeLashUpperModel) w.eyeLashUpperModel = n.eyeLashUpperModel;
      break;
    case eBlush:
      for (int32_t i = 0; i < ListCount(n.blushLevelCount); ++i)
        TakeLevel(item, name, w.blushLevel[i], n.blushLevel[i]);
      for (int32_t i = 0; i < KVX_MAX_LAYERS; ++i) Take(w.blushColor[i], n.blushColor[i]);
      TakeColourCount(item, name, w.blushColorCount, n.blushColorCount);
      w.blushModel = n.blushModel;
      break;
    case eLipstick:
      TakeLevel(item, name, w.lipstickLevel, n.lipstickLevel);
      TakeLevel(item, name, w.lipstickGlossLevel, n.lipstickGlossLevel);
      Take(w.lipstickColor, n.lipstickColor);
      break;
    case eLipTattoos:
      TakeLevel(item, name, w.lipTattoosLevel, n.lipTattoosLevel);
      w.lipTattoosModel = n.lipTattoosModel;
      break;
    case eNoseHighlight:
      TakeLevel(item, name, w.noseHighlightLevel, n.noseHighlightLevel);
      break;
    case eEyeEnlargment:
      TakeLevel(item, name, w.eyeEnlargmentLevel, n.eyeEnlargmentLevel);
      break;
    case eSmileDefine:
      TakeLevel(item, name, w.smileDefineLevel, n.smileDefineLevel);
      break;
    case eCheekLift:
      TakeLevel(item, name, w.cheekLiftLevel, n.cheekLiftLevel);
      break;
    case eSlenderFace:
      TakeLevel(item, name, w.slenderFaceLevel, n.slenderFaceLevel);
      break;
    default:  // eDeblemish, eDepouch: no values
      break;
  }
}

// One status array of one face: the decision table of the merge and its log line.
void MergeStatus(int32_t index, int32_t face, KVX_ParamTable& w, const KVX_ParamTable& n) {
  const KVX_StatusArrayInfo& a = kStatusArrays[index];
  // A reference into the working table, so assigning to cur in the switch is what changes the
  // status. The test after the switch then sees the new value.
  uint8_t& cur = (w.*a.status)[face];
  const uint8_t next = (n.*a.status)[face];
  switch (cur) {
    case KVX_STATUS_ENABLED:
    case KVX_STATUS_DISABLED:
      // An undefined new status is how a caller passes over an item: the engine's status stays as
      // it was. No values are taken either, because the test at the end wants the new status to be
      // enabled.
      if (next == KVX_STATUS_UNDEFINED) {
        KVX_PrintMessage("----%2d Undefined %s. Def Parameter Used!\n", a.item, a.name);
      } else if (next == KVX_STATUS_ENABLED) {
        cur = KVX_STATUS_ENABLED;
        KVX_PrintMessage("----%2d Enable %s!\n", a.item, a.name);
      } else if (next == KVX_STATUS_DISABLED) {
        cur = KVX_STATUS_DISABLED;
        KVX_PrintMessage("----%2d Disable %s!\n", a.item, a.name);
      } else {
        KVX_PrintMessage("----%2d Warning: %s wrong new status will be skiped!\n", a.item, a.name);
      }
      break;
    // Invalid and unsupported are marks about the face, so a merge cannot lift them. A request to
    // enable is logged as a warning, and any other new status passes without a message.
    case KVX_STATUS_INVALID:
      if (next == KVX_STATUS_ENABLED) {
        KVX_PrintMessage("----%2d Warning: %s Invalid! Can't Enable it!\n", a.item, a.name);
      }
      break;
    case KVX_STATUS_UNSUPPORTED:
      if (next == KVX_STATUS_ENABLED) {
        KVX_PrintMessage("----%2d Warning: %s Unsupport! Can't Enable it!\n", a.item, a.name);
      }
      break;
    // Reached when the engine's own status is none of the four above, such as undefined. The
    // status stays, so an item in this state cannot be enabled by a merge until something else has
    // set it to disabled or enabled.
    default:
      KVX_PrintMessage("----%2d Error: %s wrong original status!\n", a.item, a.name);
      break;
  }
  // Values move only if the item ended up enabled and the caller asked for it. Disabled (2)
  // meeting enabled becomes enabled and takes the values. Unsupported (4) meeting enabled stays 4,
  // and the caller's values are ignored.
  if (cur == KVX_STATUS_ENABLED && next == KVX_STATUS_ENABLED) TakeValues(index, w, n);
}

// Models and colours are printed as hexadecimal numbers of their low 32 bits.
uint32_t Hex(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}
// The overload for colours turns the signed word into the unsigned type that %x expects.
uint32_t Hex(int32_t v) {
  return static_cast<uint32_t>(v);
}

// The statuses printed are those of face slot 0, whichever faces were merged. The levels, colours
// and models are shared, so they hold for every face. For another face's status, look at the lines
// MergeStatus wrote.
void LogFinal(const KVX_ParamTable& t) {
  KVX_PrintMessage("Final Param as following...!\n");
  KVX_PrintMessage("----%2d, Final eDeblemish=%08x\n", eDeblemish, t.deblemishStatus[0]);
  KVX_PrintMessage("----%2d, Final eEyeBright=%08x,level=%d\n", eEyeBright, t.eyeBrightStatus[0],
                   t.eyeBrightLevel);
  KVX_PrintMessage("----%2d, Final eDepouch=%08x\n", eDepouch, t.depouchStatus[0]);
  KVX_PrintMessage("----%2d, Final eTeethWhite=%08x,level=%d\n", eTeethWhite, t.teethWhiteStatus[0],
                   t.teethWhiteLevel);
  KVX_PrintMessage("----%2d, Final eRemoveShine=%08x,level=%d, area=%d\n", eRemoveShine,
                   t.removeShineStatus[0], t.removeShineLevel, t.removeShineArea);
  KVX_PrintMessage("----%2d, Final eSkinSoften=%08x,level=%d\n", eSkinSoften, t.skinSoftenStatus[0],
                   t.skinSoftenLevel);
  KVX_PrintMessage("----%2d, Final eSkinBright=%08x,level=%d\n", eSkinBright, t.skinBrightStatus[0],
                   t.skinBrightLevel);
  KVX_PrintMessage("----%2d, Final eFoundation=%08x,color=%0x,level=%d\n", eFoundation, t.foundationStatus[0],
                   Hex(t.foundationColor), t.foundationLevel);
  KVX_PrintMessage("----%2d, Final eSkinMend=%08x,level=%d\n", eSkinMend, t.skinMendStatus[0],
                   t.skinMendLevel);
  KVX_PrintMessage("----%2d, Final eSkinColor=%08x,level=%d,model=%0x\n", eSkinColor, t.skinColorStatus[0],
                   t.skinColorLevel, Hex(t.skinColorModel));
  KVX_PrintMessage("----%2d, Final eEyeBrow=%08x,darken=%d,thick=%d,color=%0x,model=%0x\n", eEyeBrow,
                   t.eyeBrowStatus[0], t.eyeBrowDarken, t.eyeBrowThickness, Hex(t.eyeBrowColor),
                   Hex(t.eyeBrowModel));
  KVX_PrintMessage("----%2d, Final eEyeColor=%08x,Level=%d,color=%0x,model=%0x\n", eEyeColor,
                   t.eyeColorStatus[0], t.eyeColorLevel, Hex(t.eyeColorColor), Hex(t.eyeColorModel));
  KVX_PrintMessage("----%2d, Final eContactLen=%08x,Level=%d,model=%0x\n", eContactLen, t.contactLenStatus[0],
                   t.contactLenLevel, Hex(t.contactLenModel));
  KVX_PrintMessage("----%2d, Final eCatchLight=%08x,Level=%d, model=%0x\n", eCatchLight,
                   t.catchLightStatus[0], t.catchLightLevel, Hex(t.catchLightModel));
  KVX_PrintMessage(
      "----%2d, Final eEyeLiner=%08x,eEyeLowerLiner=%08x,Level=%d,color=%0x,upper=%0x,lower=%0x\n", eEyeLiner,
      t.eyeLinerStatus[0], t.eyeLowerLinerStatus[0], t.eyeLinerLevel, Hex(t.eyeLinerColor),
      Hex(t.eyeLinerUpperModel), Hex(t.eyeLinerLowerModel));
  KVX_PrintMessage("----%2d, Final eEyeShadow=%08x,Levelnum=%d,colornum=%d,model=%0x\n", eEyeShadow,
                   t.eyeShadowStatus[0], t.eyeShadowLevelCount, t.eyeShadowColorCount, Hex(t.eyeShadowModel));
  KVX_PrintMessage(
      "----%2d, Final eEyeLash=%08x, eEyeLowerLash=%08x, Level=%d,color=%0x,upper=%0x, lower=%0x\n", eEyeLash,
      t.eyeLashStatus[0], t.eyeLowerLashStatus[0], t.eyeLashLevel, Hex(t.eyeLashColor),
      Hex(t.eyeLashUpperModel), Hex(t.eyeLashLowerModel));
  KVX_PrintMessage("----%2d, Final eBlush=%08x,Levelnum=%d,colornum=%d,model=%0x\n", eBlush, t.blushStatus[0],
                   t.blushLevelCount, t.blushColorCount, Hex(t.blushModel));
  KVX_PrintMessage("----%2d, Final eLipstick=%08x,Level=%d,Gloss Level=%d,color=%0x\n", eLipstick,
                   t.lipstickStatus[0], t.lipstickLevel, t.lipstickGlossLevel, Hex(t.lipstickColor));
  KVX_PrintMessage("----%2d, Final eLipTattoos=%08x,Level=%d,model=%0x\n", eLipTattoos, t.lipTattoosStatus[0],
                   t.lipTattoosLevel, Hex(t.lipTattoosModel));
  KVX_PrintMessage("----%2d, Final eNoseHighlight=%08x,Level=%d\n", eNoseHighlight, t.noseHighlightStatus[0],
                   t.noseHighlightLevel);
  KVX_PrintMessage("----%2d, Final eEyeEnlargment=%08x,Level=%d\n", eEyeEnlargment, t.eyeEnlargmentStatus[0],
                   t.eyeEnlargmentLevel);
  KVX_PrintMessage("----%2d, Final eSmileDefine=%08x,Level=%d\n", eSmileDefine, t.smileDefineStatus[0],
                   t.smileDefineLevel);
  KVX_PrintMessage("----%2d, Final eCheekLift=%08x,Level=%d\n", eCheekLift, t.cheekLiftStatus[0],
                   t.cheekLiftLevel);
  KVX_PrintMessage("----%2d, Final eSlenderFace=%08x,Level=%d\n", eSlenderFace, t.slenderFaceStatus[0],
                   t.slenderFaceLevel);
}

}  // namespace

void KVX_InitDefaultParams(KVX_ParamTable* t) {
  // Clears everything first, so whatever is not set below starts at zero or null: the models, the
  // sparkle, glitter and gloss levels, the skin colour level and the colours after the first. It
  // has to come before the statuses are written.
  std::memset(t, 0, sizeof(*t));
  for (const KVX_StatusArrayInfo& a : kStatusArrays) {
    // These three start undefined rather than unsupported. MergeStatus enables from neither state,
    // so a fresh table needs its face slots set to disabled, as KVX_SetFaceDisabled does, before a
    // merge can switch anything on.
    const bool offByDefault = a.status == &KVX_ParamTable::eyeLowerLinerStatus ||
                              a.status == &KVX_ParamTable::eyeLowerLashStatus ||
                              a.status == &KVX_ParamTable::lipTattoosStatus;
    SetAll(t, a.status, offByDefault ? KVX_STATUS_UNDEFINED : KVX_STATUS_UNSUPPORTED);
  }
  t->eyeBrightLevel = KVX_DEFAULT_LEVEL;
  t->teethWhiteLevel = KVX_DEFAULT_LEVEL;
  t->removeShineLevel = KVX_DEFAULT_LEVEL;
  t->removeShineArea = KVX_DEFAULT_SHINE_AREA;
  t->skinSoftenLevel = KVX_DEFAULT_LEVEL;
  t->skinBrightLevel = KVX_DEFAULT_SKIN_BRIGHT_LEVEL;
  t->foundationColor = KVX_DEFAULT_FOUNDATION_COLOR;
  t->foundationLevel = KVX_DEFAULT_LEVEL;
  t->skinMendLevel = KVX_DEFAULT_LEVEL;
  t->eyeBrowThickness = KVX_DEFAULT_BROW_THICKNESS;
  t->eyeBrowDarken = KVX_DEFAULT_BROW_DARKEN;
  t->eyeBrowColor = KVX_DEFAULT_BROW_COLOR;
  t->eyeColorLevel = KVX_DEFAULT_LEVEL;
  t->eyeColorColor = KVX_DEFAULT_EYE_COLOR;
  t->contactLenLevel = KVX_DEFAULT_LEVEL;
  t->catchLightLevel = KVX_DEFAULT_LEVEL;
  t->eyeLinerLevel = KVX_DEFAULT_LEVEL;
  t->eyeLinerColor = KVX_DEFAULT_EYE_LINER_COLOR;
  // All four levels get the default although the count says 1, so a count raised later finds
  // usable levels. Of the colours only the first is set, and the others stay 0.
  for (int32_t& level : t->eyeShadowLevel) level = KVX_DEFAULT_LEVEL;
  t->eyeShadowLevelCount = 1;
  t->eyeShadowColor[0] = KVX_DEFAULT_EYE_SHADOW_COLOR;
  t->eyeShadowColorCount = 1;
  t->eyeLashLevel = KVX_DEFAULT_LEVEL;
  t->eyeLashColor = KVX_DEFAULT_EYE_LASH_COLOR;
  for (int32_t& level : t->blushLevel) level = KVX_DEFAULT_LEVEL;
  t->blushLevelCount = 1;
  t->blushColor[0] = KVX_DEFAULT_BLUSH_COLOR;
  t->blushColorCount = 1;
  t->lipstickLevel = KVX_DEFAULT_LEVEL;
  t->lipstickColor = KVX_DEFAULT_LIPSTICK_COLOR;
  t->lipTattoosLevel = KVX_DEFAULT_LEVEL;
  t->noseHighlightLevel = KVX_DEFAULT_LEVEL;
  t->eyeEnlargmentLevel = KVX_DEFAULT_LEVEL;
  t->smileDefineLevel = KVX_DEFAULT_LEVEL;
  t->cheekLiftLevel = KVX_DEFAULT_LEVEL;
  t->slenderFaceLevel = KVX_DEFAULT_SLENDER_LEVEL;
}

void KVX_CopyParamTable(KVX_ParamTable* to, const KVX_ParamTable* from) {
  // A null on either side makes the call do nothing. Copying a table onto itself is skipped too,
  // as memcpy must not be given overlapping memory. Models are copied as pointers, so both tables
  // then refer to the same model data.
  if (to && from && to != from) std::memcpy(to, from, sizeof(*to));
}

void KVX_SetFaceDisabled(KVX_ParamTable* t, int32_t face) {
  if (!t || !FaceSlot(face)) return;
  for (const KVX_StatusArrayInfo& a : kStatusArrays) {
    // The skin colour status keeps what it had. After the defaults that is unsupported, so a merge
    // goes on refusing the item, while the other items of the face can now be enabled.
    if (a.status != &KVX_ParamTable::skinColorStatus) (t->*a.status)[face] = KVX_STATUS_DISABLED;
  }
}

void KVX_ApplyFaceSupport(KVX_ParamTable* t, int32_t face, int32_t outlineCount, bool outlineMissing) {
  if (!t || !FaceSlot(face)) return;
  using P = KVX_ParamTable;
  // Writes only the unsupported mark and never lifts one, so a face that gains a better outline
  // must be set to disabled again before this function is called for it.
  auto mark = [&](std::initializer_list<StatusField> fields) {
    for (StatusField f : fields) (t->*f)[face] = KVX_STATUS_UNSUPPORTED;
  };
  switch (outlineCount) {
    // Of the 21 items bound to the outline, 17 go. Teeth whitening, eye enlargement, smile and
    // slender face stay available beside the six skin items.
    case 4:
      mark({&P::deblemishStatus, &P::eyeBrightStatus, &P::depouchStatus, &P::eyeBrowStatus,
            &P::eyeColorStatus, &P::contactLenStatus, &P::catchLightStatus, &P::eyeLinerStatus,
            &P::eyeLowerLinerStatus, &P::eyeShadowStatus, &P::eyeLashStatus, &P::eyeLowerLashStatus,
            &P::blushStatus, &P::lipstickStatus, &P::lipTattoosStatus, &P::noseHighlightStatus,
            &P::cheekLiftStatus});
      break;
    case 16:
      mark({&P::eyeBrowStatus, &P::eyeLinerStatus, &P::eyeLowerLinerStatus, &P::eyeShadowStatus,
            &P::eyeLashStatus, &P::eyeLowerLashStatus, &P::lipTattoosStatus, &P::noseHighlightStatus,
            &P::cheekLiftStatus});
      break;
    case KVX_OUTLINE_POINTS:
      break;
    default:
      MarkOutlineItems(t, face, KVX_STATUS_UNSUPPORTED);
      break;
  }
  // Must come after the switch, since it overwrites the marks made there. A missing outline with a
  // count of 4 ends as invalid (3) for all 21 items, including the four that the case for 4 points
  // had left alone.
  if (outlineMissing) MarkOutlineItems(t, face, KVX_STATUS_INVALID);
}

int32_t KVX_ParamUpdate(KVX_ParamTable* engine, const KVX_ParamTable* incoming, int32_t first,
                        int32_t count) {
  if (!engine || !incoming) return KVX_ERR_BAD_ARGUMENT;
  // All merging happens in this copy and is written back in one go, so the engine's table does not
  // change while the faces are being worked through.
  KVX_ParamTable work;
  KVX_CopyParamTable(&work, engine);
  // Only face slots are merged; the bounds are cut in 64 bits so that no count can wrap them.
  const int64_t begin = first < 0 ? 0 : first;
  // With first 30 and count 5 the end is 35, cut to 32, so faces 30 and 31 are merged. With first
  // -2 and count 5 the range is 0 to 2. A negative count counts as zero: nothing is merged, yet
  // the final values are still logged and the result is KVX_OK.
  int64_t end = static_cast<int64_t>(first) + (count > 0 ? count : 0);
  if (end > KVX_MAX_FACES) end = KVX_MAX_FACES;
  for (int64_t f = begin; f < end; ++f) {
    const int32_t face = static_cast<int32_t>(f);
    KVX_PrintMessage("Update Param Face(%d) ...\n", face);
    for (int32_t i = 0; i < KVX_STATUS_ARRAYS; ++i) MergeStatus(i, face, work, *incoming);
  }
  KVX_CopyParamTable(engine, &work);
  LogFinal(*engine);
  return KVX_OK;
}

KVX_API void KVX_Set_Status(uint8_t* status, uint8_t value, int face) {
  // The pointer must lead to a full array of KVX_MAX_FACES bytes, as a negative face writes every
  // slot. A face of 32 or more is ignored. The value is stored without a check, and MergeStatus
  // deals with unknown ones.
  if (!status || face >= KVX_MAX_FACES) return;
  if (face < 0) {
    std::memset(status, value, KVX_MAX_FACES);
  } else {
    status[face] = value;
  }
}

KVX_API uint8_t KVX_Get_Status(const uint8_t* status, int face) {
  // A negative face does not mean "all" here, as it does in KVX_Set_Status. It gives 0, which
  // cannot be told from a stored 0.
  if (!status || !FaceSlot(face)) return 0;
  return status[face];
}
