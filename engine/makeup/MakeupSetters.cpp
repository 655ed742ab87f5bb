// Effect setters: each stores its value in the context; model setters copy the model's head.
#include <cstring>

#include "engine/makeup/MakeupEngine.h"

namespace {

// The member pointer selects the field, so the single-value setters share one null check. The
// value is stored as given, without a range check.
int32_t StoreValue(KFM_Engine* e, int32_t KFM_Engine::*field, int32_t v) {
  if (!e) return KFM_ERR_ARGUMENT;
  e->*field = v;
  return KFM_OK;
}

// Copies 1..4 list entries and stores the count shared by the effect's lists.
int32_t StoreList(KFM_Engine* e, int32_t (KFM_Engine::*list)[KFM_MAX_LAYERS], int32_t KFM_Engine::*count,
                  const int32_t* values, int32_t n) {
  // Both checks come before the first write, so a refused call leaves list and count as they were.
  // Entries from n upwards keep their earlier values.
  if (!e) return KFM_ERR_ARGUMENT;
  if (n < 1 || n > KFM_MAX_LAYERS || !values) return KFM_ERR_LIST_COUNT;
  std::memcpy(e->*list, values, sizeof(int32_t) * static_cast<size_t>(n));
  e->*count = n;
  return KFM_OK;
}

// Either null pointer is refused before the slot is touched, so a failed call keeps the model set
// earlier. A model cannot be cleared by passing null.
int32_t StoreModel(KFM_Engine* e, KFM_ModelSlot KFM_Engine::*slot, const KVX_EffectModel* model) {
  if (!e || !model) return KFM_ERR_ARGUMENT;
  KFM_CopyModel(&(e->*slot), model);
  return KFM_OK;
}

// Writes all KFM_MAX_LAYERS entries and leaves the count alone, so layers that come into use with
// a later, larger count already hold this level.
int32_t StoreAll(KFM_Engine* e, int32_t (KFM_Engine::*list)[KFM_MAX_LAYERS], int32_t v) {
  if (!e) return KFM_ERR_ARGUMENT;
  for (int32_t& x : e->*list) x = v;
  return KFM_OK;
}

}  // namespace

// Gives every shadow layer the same level and thereby replaces levels set one by one; the later of
// the two calls wins.
int32_t KFM_SetEyeShadowIntensity(KFM_Engine* e, int32_t v) {
  return StoreAll(e, &KFM_Engine::shadowLevel, v);
}
int32_t KFM_SetEyeShadowMultiIntensity(KFM_Engine* e, const int32_t* v, int32_t n) {
  return StoreList(e, &KFM_Engine::shadowLevel, &KFM_Engine::shadowCount, v, n);
}
// Shares shadowCount with the level list, so the last list call decides the count for both.
// Callers should pass lists of equal length: three colours followed by two levels leave a count of
// 2, with the third colour stored but outside it.
int32_t KFM_SetEyeShadowMultiColor(KFM_Engine* e, const int32_t* v, int32_t n) {
  return StoreList(e, &KFM_Engine::shadowColor, &KFM_Engine::shadowCount, v, n);
}
// Sparkle has its own levels but no count of its own: n overwrites shadowCount and so also changes
// how many shadow layers count as set.
int32_t KFM_SetEyeSparkleMultiIntensity(KFM_Engine* e, const int32_t* v, int32_t n) {
  return StoreList(e, &KFM_Engine::sparkleLevel, &KFM_Engine::shadowCount, v, n);
}
int32_t KFM_SetEyeGlitterIntensity(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::glitterLevel, v);
}
int32_t KFM_SetEyeShadowModel(KFM_Engine* e, const KVX_EffectModel* m) {
  return StoreModel(e, &KFM_Engine::shadowModel, m);
}
int32_t KFM_SetEyeSparkleModel(KFM_Engine* e, const KVX_EffectModel* m) {
  return StoreModel(e, &KFM_Engine::sparkleModel, m);
}
int32_t KFM_SetEyeLineIntensity(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::lineLevel, v);
}
int32_t KFM_SetEyeLineColor(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::lineColor, v);
}
int32_t KFM_SetUpperEyeLineModel(KFM_Engine* e, const KVX_EffectModel* m) {
  return StoreModel(e, &KFM_Engine::upperLineModel, m);
}
// The flag is kept exactly as passed, not reduced to 0 or 1.
int32_t KFM_EnableLowerEyeLine(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::lowerLineOn, v);
}
int32_t KFM_SetLowerEyeLineModel(KFM_Engine* e, const KVX_EffectModel* m) {
  return StoreModel(e, &KFM_Engine::lowerLineModel, m);
}
int32_t KFM_SetEyeLashIntensity(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::lashLevel, v);
}
int32_t KFM_SetEyeLashColor(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::lashColor, v);
}
int32_t KFM_SetUpperEyeLashModel(KFM_Engine* e, const KVX_EffectModel* m) {
  return StoreModel(e, &KFM_Engine::upperLashModel, m);
}
int32_t KFM_EnableLowerEyeLash(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::lowerLashOn, v);
}
int32_t KFM_SetLowerEyeLashModel(KFM_Engine* e, const KVX_EffectModel* m) {
  return StoreModel(e, &KFM_Engine::lowerLashModel, m);
}
// Sets the level of each blush layer; how many layers are in use still depends on the blush list
// setters.
int32_t KFM_SetBlushIntensity(KFM_Engine* e, int32_t v) {
  return StoreAll(e, &KFM_Engine::blushLevel, v);
}
int32_t KFM_SetBlushMultiIntensity(KFM_Engine* e, const int32_t* v, int32_t n) {
  return StoreList(e, &KFM_Engine::blushLevel, &KFM_Engine::blushCount, v, n);
}
// Levels and colours share blushCount in the way the shadow lists share theirs, so the two lists
// should have the same length.
int32_t KFM_SetBlushMultiColor(KFM_Engine* e, const int32_t* v, int32_t n) {
  return StoreList(e, &KFM_Engine::blushColor, &KFM_Engine::blushCount, v, n);
}
int32_t KFM_SetBlushModel(KFM_Engine* e, const KVX_EffectModel* m) {
  return StoreModel(e, &KFM_Engine::blushModel, m);
}
int32_t KFM_SetIrisIntensity(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::irisLevel, v);
}
int32_t KFM_SetIrisColor(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::irisColor, v);
}
int32_t KFM_SetIrisModel(KFM_Engine* e, const KVX_EffectModel* m) {
  return StoreModel(e, &KFM_Engine::irisModel, m);
}
int32_t KFM_SetContactLenIntensity(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::lensLevel, v);
}
int32_t KFM_SetLenModel(KFM_Engine* e, const KVX_EffectModel* m, int32_t plain) {
  const int32_t r = StoreModel(e, &KFM_Engine::lensModel, m);
  // The flag describes the model just stored, so it changes only when the copy was accepted. A
  // refused model leaves the old model and its flag together.
  if (r == KFM_OK) e->lensPlain = plain;
  return r;
}
int32_t KFM_SetLightIntensity(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::lightLevel, v);
}
int32_t KFM_SetLightShape(KFM_Engine* e, const KVX_EffectModel* m) {
  return StoreModel(e, &KFM_Engine::lightModel, m);
}
int32_t KFM_SetLipStickIntensity(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::lipLevel, v);
}
int32_t KFM_SetLipGlossIntensity(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::glossLevel, v);
}
int32_t KFM_SetLipSmoothIntensity(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::smoothLevel, v);
}
int32_t KFM_SetLipStickColor(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::lipColor, v);
}
int32_t KFM_SetLipTattoosIntensity(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::tattooLevel, v);
}
// Needs a lip form in the context first. Without one the call fails with KFM_ERR_NO_GEOMETRY, even
// when the model is null as well.
int32_t KFM_SetLipTattoosModel(KFM_Engine* e, const KVX_EffectModel* m) {
  // StoreModel repeats this check, but lipForm is read before that call, so the null test has to
  // stand here too.
  if (!e) return KFM_ERR_ARGUMENT;
  if (e->lipForm == KFM_LIP_NONE) return KFM_ERR_NO_GEOMETRY;
  return StoreModel(e, &KFM_Engine::tattooModel, m);
}
int32_t KFM_SetEyebrowIntensity(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::browLevel, v);
}
int32_t KFM_SetEyebrowThickness(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::browThickness, v);
}
int32_t KFM_SetEyeBrowModel(KFM_Engine* e, const KVX_EffectModel* m) {
  return StoreModel(e, &KFM_Engine::browModel, m);
}
int32_t KFM_SetEyeBrowColor(KFM_Engine* e, int32_t v) {
  return StoreValue(e, &KFM_Engine::browColor, v);
}
int32_t KFM_EnableAdaptiveLipMask(KFM_Engine* e, int32_t on) {
  if (!e) return KFM_ERR_ARGUMENT;
  // The lip mask belongs to the setting it was made under, so a change releases it, while
  // repeating the current value keeps it. The comparison must run before the new value is stored,
  // and it compares raw values: going from 1 to 2 also drops the mask.
  if (on != e->adaptiveLipMask) KFM_MaskFree(e->mem, &e->lipMask);
  e->adaptiveLipMask = on;
  return KFM_OK;
}
