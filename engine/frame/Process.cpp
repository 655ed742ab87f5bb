/*
 * Runs the effect pipeline on one image: KVX_Process checks its arguments, copies the source into
 * the destination, merges the caller's settings and then works on the destination in place. Skin
 * steps 0 to 10 come first, makeup steps 11 to 20 next and warp steps 21 to 25 last, so each
 * effect builds on the pixels the earlier ones left. A Run object carries the working table, the
 * image views, the progress and the first failed step through the passes. A failed step does not
 * end the run and only shapes the result, while a nonzero answer from the progress callback stops
 * it.
 */
#include "engine/frame/Process.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/frame/FaceInstall.h"
#include "engine/frame/Handle.h"
#include "engine/frame/ParamTable.h"
#include "engine/makeup/Blush.h"
#include "engine/makeup/CatchLight.h"
#include "engine/makeup/EyeLineLash.h"
#include "engine/makeup/EyeShadow.h"
#include "engine/makeup/Eyebrow.h"
#include "engine/makeup/IrisColour.h"
#include "engine/makeup/IrisDetect.h"
#include "engine/makeup/LipTattoo.h"
#include "engine/makeup/Lipstick.h"
#include "engine/makeup/MakeupEngine.h"
#include "engine/skin/BlemishRemove.h"
#include "engine/skin/Complexion.h"
#include "engine/skin/EyeBagRemove.h"
#include "engine/skin/EyeBrighten.h"
#include "engine/skin/ShineRemove.h"
#include "engine/skin/SkinMaskDetect.h"
#include "engine/skin/SkinMend.h"
#include "engine/skin/SkinSoften.h"
#include "engine/skin/TeethWhiten.h"
#include "engine/warp/Warp.h"

namespace {

// Compares all four plane pointers and no pitches. A difference in a plane the format does not use
// only leads to KVX_CopyImagePlanes, which passes over the planes that are already in place.
bool SamePlanes(const KVX_Image& a, const KVX_Image& b) {
  for (int i = 0; i < 4; ++i) {
    if (a.plane[i] != b.plane[i]) return false;
  }
  return true;
}

int32_t Now() {
  return KVX_TimeNow();
}

// Names and log lines of the steps, in pipeline order (step n is entry n - 1).
struct StepInfo {
  const char* logName;  // "Deblemish" ...
  const char* item;     // the warp calls' error name, "eNoseHighlight" ...
};
// The position in this list is the step number less one, and step numbers reach callers through
// the error code of KVX_Process. Moving or inserting an entry therefore changes the meaning of
// results as well as the log.
constexpr StepInfo kSteps[KVX_PIPELINE_STEPS] = {
    {"Deblemish", "eDeblemish"},         {"Depouch", "eDepouch"},         {"EyeBright", "eEyeBright"},
    {"TeethWhite", "eTeethWhite"},       {"RemoveShine", "eRemoveShine"}, {"SkinSoften", "eSkinSoften"},
    {"SkinBright", "eSkinBright"},       {"Foundation", "eFoundation"},   {"SkinMend", "eSkinMend"},
    {"SkinColor", "eSkinColor"},         {"EyeBrow", "eEyeBrow"},         {"IrisColor", "eEyeColor"},
    {"ContactLen", "eContactLen"},       {"CatchLight", "eCatchLight"},   {"EyeLine", "eEyeLiner"},
    {"EyeShadow", "eEyeShadow"},         {"EyeLash", "eEyeLash"},         {"Blush", "eBlush"},
    {"Lipstick", "eLipstick"},           {"LipTattoos", "eLipTattoos"},   {"NoseHighlight", "eNoseHighlight"},
    {"EyeEnlargment", "eEyeEnlargment"}, {"SmileDefine", "eSmileDefine"}, {"CheekLift", "eCheekLift"},
    {"SlenderFace", "eSlenderFace"},
};

enum : int32_t {
  // The mask search has a number for error reports but no entry in kSteps. It must not be passed
  // to LogSkip, LogFailed or LogDone, which would then read entry -1.
  kStepSkinMask = 0,
  kStepSkinBright = 7,
  kStepFoundation = 8,
  kStepSkinColor = 10,
  kStepBlush = 18,
  kFirstWarpStep = 21,
  kNarrowNumberSteps = 11,  // steps 1-11 print their number two wide
};

using MakeupEffect = int32_t (*)(KFM_Engine*, const KVX_Image*);

// State of one KVX_Process call.
class Run {
 public:
  Run(KVX_Handle* h, KVX_ProgressCallback progress, void* context)
      : handle(h), progress_(progress), context_(context) {}

  // Progress after a finished or skipped step; false when the callback stopped the run.
  bool Advance() {
    // A run over one face advances 26 times: 11 in the skin pass, 10 in the makeup pass and 5 in
    // the warp pass. More faces advance further, so the percentage is held at its end value and
    // the callback may see that value repeatedly.
    percent_ =
        percent_ + KVX_PROGRESS_STEP > KVX_PROGRESS_END ? KVX_PROGRESS_END : percent_ + KVX_PROGRESS_STEP;
    return Report();
  }
  bool Report() {
    // Without a callback the run cannot be stopped. With one, its answer is kept, because
    // KVX_Process later returns that same number to the caller.
    if (!progress_) return true;
    stop_ = progress_(percent_, 0, context_);
    return stop_ == 0;
  }
  int32_t Stopped() const { return stop_; }

  // A call of step n: logs a failure and remembers the first failed step.
  void Check(int32_t step, const char* name, int32_t code) {
    // Setters and effects both report here, so a refused level marks the step as failed even if
    // the effect then succeeds. Only the first failed step is kept: if steps 5 and 12 fail, both
    // are logged and 5 is remembered.
    if (code == 0) return;
    KVX_LogError(name, code);
    if (failedStep_ < 0) failedStep_ = step;
  }
  int32_t FailedStep() const { return failedStep_; }

  KVX_Handle* handle;
  // Effects read their settings from this copy, so changes made for a single photo, as in
  // KeepFlatColour, do not reach the settings stored in the handle.
  KVX_ParamTable table;  // working copy of the engine table
  // The source view serves only the search for the skin mask. The effects read and write the
  // destination, in the skin library's record here and in the makeup library's record below.
  KFS_Image skinSource;
  KFS_Image skinDestination;
  KVX_Image makeupDestination;
  KVX_Image destination;
  int32_t softenMode = KVX_SOFTEN_MODE_DEFAULT;

 private:
  KVX_ProgressCallback progress_;
  void* context_;
  int32_t percent_ = KVX_PROGRESS_START;
  int32_t stop_ = 0;
  int32_t failedStep_ = -1;
};

// Any status other than enabled counts as off, and so does a face outside 0 to 31, so callers need
// no range test of their own.
bool Enabled(const uint8_t* status, int32_t face) {
  return face >= 0 && face < KVX_MAX_FACES && status[face] == KVX_STATUS_ENABLED;
}

void LogSkip(int32_t step, int32_t face) {
  // The step must be 1 to 25, since step - 1 indexes kSteps. The same holds for the two functions
  // below.
  KVX_PrintMessage("%2d----Face(%1d) %s Skip! \n", step, face, kSteps[step - 1].logName);
}

void LogFailed(int32_t step, int32_t face, int32_t code) {
  KVX_PrintMessage("%2d----Face(%1d) %s Failed (%d)!\n", step, face, kSteps[step - 1].logName, code);
}

void LogDone(int32_t step, int32_t face, int32_t ms) {
  // Steps up to 11 pad the number to two places, and blush gets one more tab than the rest. The
  // formats differ in nothing else and take the same arguments.
  const char* format = step < kNarrowNumberSteps + 1 ? "%2d----Face(%1d) %s OK!\t\ttime= %-6dms\n"
                       : step == kStepBlush          ? "%d----Face(%1d) %s OK!\t\t\ttime= %-6dms\n"
                                                     : "%d----Face(%1d) %s OK!\t\ttime= %-6dms\n";
  KVX_PrintMessage(format, step, face, kSteps[step - 1].logName, ms);
}

// ---------------------------------------------------------------------------------------------------
// Skin pass

using SkinEffect = int32_t (*)(KFS_SkinContext*, const KFS_Image*, KFS_Image*);

// Runs one skin effect: status test, setters, effect, log. The setters are a plain function
// pointer, so the lambdas passed in cannot capture anything and receive the run, step and context
// as arguments. Null means the effect has nothing to set.
void SkinStep(Run& r, int32_t step, int32_t face, const uint8_t* status, KFS_SkinContext* skin,
              const char* name, SkinEffect effect, void (*setters)(Run&, int32_t, KFS_SkinContext*)) {
  if (!Enabled(status, face)) {
    LogSkip(step, face);
    return;
  }
  const int32_t start = Now();
  if (setters) setters(r, step, skin);
  // Input and output are the same image, so an effect sees the result of the steps before it. It
  // runs even if a setter failed, and the log then says OK while the run still remembers the
  // failure.
  const int32_t rc = effect(skin, &r.skinDestination, &r.skinDestination);
  r.Check(step, name, rc);
  if (rc != 0)
    LogFailed(step, face, rc);
  else
    LogDone(step, face, Now() - start);
}

int32_t Deblemish(KFS_SkinContext* c, const KFS_Image* s, KFS_Image* d) {
  return KDB_Deblemish(c, s, d, nullptr, 0);
}
int32_t DePouch(KFS_SkinContext* c, const KFS_Image* s, KFS_Image* d) {
  return KDP_DePouch(c, s, d, nullptr, 0);
}

// Returns false when the progress callback stopped the run.
bool SkinPass(Run& r, int32_t face, KFS_SkinContext* skin, KFM_Engine* makeup) {
  const KVX_ParamTable& t = r.table;
  {
    const int32_t start = Now();
    KFS_MaskView mask = {};
    // Runs before any skin effect of this face and reads the source view. The view of the mask is
    // dropped after the call, as nothing here uses it. The "OK" line below is printed whatever the
    // result was; a failure shows in the error log and as step 0.
    r.Check(kStepSkinMask, "KFS_SkinMaskDetect", KFS_SkinMaskDetect(skin, makeup, &r.skinSource, &mask));
    KVX_PrintMessage("**----Face(%1d) Skin Mask Detect OK!\ttime= %-6dms\n", face, Now() - start);
    if (!r.Advance()) return false;
  }
  SkinStep(r, 1, face, t.deblemishStatus, skin, "KDB_Deblemish", Deblemish, nullptr);
  if (!r.Advance()) return false;
  SkinStep(r, 2, face, t.depouchStatus, skin, "KDP_DePouch", DePouch, nullptr);
  if (!r.Advance()) return false;
  SkinStep(r, 3, face, t.eyeBrightStatus, skin, "KEB_Eye_Brightening", KEB_Eye_Brightening,
           [](Run& run, int32_t n, KFS_SkinContext* c) {
             run.Check(n, "KEB_SetLevel", KEB_SetLevel(c, run.table.eyeBrightLevel));
           });
  if (!r.Advance()) return false;
  SkinStep(r, 4, face, t.teethWhiteStatus, skin, "KTW_Teeth_Whitening", KTW_Teeth_Whitening,
           [](Run& run, int32_t n, KFS_SkinContext* c) {
             run.Check(n, "KTW_SetLevel", KTW_SetLevel(c, run.table.teethWhiteLevel));
           });
  if (!r.Advance()) return false;
  SkinStep(r, 5, face, t.removeShineStatus, skin, "KAS_Antishine", KAS_Antishine,
           [](Run& run, int32_t n, KFS_SkinContext* c) {
             run.Check(n, "KAS_SetLevel", KAS_SetLevel(c, run.table.removeShineLevel));
             run.Check(n, "KAS_SetArea", KAS_SetArea(c, run.table.removeShineArea));
           });
  if (!r.Advance()) return false;
  SkinStep(r, 6, face, t.skinSoftenStatus, skin, "KSS_SkinSoften", KSS_SkinSoften,
           [](Run& run, int32_t n, KFS_SkinContext* c) {
             // Both setters answer the previous value.
             const int32_t mode = KSS_SetMode(c, run.softenMode);
             // Only KFS_ERR_ARGUMENT counts as a failure. Passing the answer on unfiltered would
             // report the previous mode or level, such as a level of 50, as an error code of step
             // 6.
             run.Check(n, "KSS_SetMode", mode == KFS_ERR_ARGUMENT ? mode : 0);
             const int32_t level = KSS_SetLevel(c, run.table.skinSoftenLevel);
             run.Check(n, "KSS_SetLevel", level == KFS_ERR_ARGUMENT ? level : 0);
           });
  if (!r.Advance()) return false;

  // Skin brightening and foundation are one effect.
  const bool bright = Enabled(t.skinBrightStatus, face);
  const bool foundation = Enabled(t.foundationStatus, face);
  if (bright || foundation) {
    const int32_t start = Now();
    r.Check(kStepFoundation, "KFS_SetSkinComplexionColor",
            KFS_SetSkinComplexionColor(skin, t.foundationColor));
    // The half that is off gets level 0. With brightening on at 30 and foundation off, the call
    // receives 30 and 0, and the effect still runs once for both.
    r.Check(
        kStepFoundation, "KFS_SetSkinComplexionLevel",
        KFS_SetSkinComplexionLevel(skin, bright ? t.skinBrightLevel : 0, foundation ? t.foundationLevel : 0));
    const int32_t rc = KFS_SkinComplexion(skin, &r.skinDestination, &r.skinDestination);
    r.Check(kStepFoundation, "KFS_SkinComplexion", rc);
    // One result is logged for two steps. The whole time goes to the foundation and brightening
    // shows 0, so adding up the log does not count it twice. In the error code a failure is always
    // step 8.
    for (const int32_t step : {kStepSkinBright, kStepFoundation}) {
      if (rc != 0)
        LogFailed(step, face, rc);
      else
        LogDone(step, face, step == kStepFoundation ? Now() - start : 0);
    }
  } else {
    LogSkip(kStepSkinBright, face);
    LogSkip(kStepFoundation, face);
  }
  // Two steps were finished, so progress moves twice. If the callback stops the run at the first
  // report, the || keeps it from being called a second time.
  if (!r.Advance() || !r.Advance()) return false;
  SkinStep(r, 9, face, t.skinMendStatus, skin, "KSM_SkinMend", KSM_SkinMend,
           [](Run& run, int32_t n, KFS_SkinContext* c) {
             run.Check(n, "KSM_SetLevel", KSM_SetLevel(c, run.table.skinMendLevel));
           });
  if (!r.Advance()) return false;
  // The skin library has no skin-colour effect: the step has nothing to run.
  LogSkip(kStepSkinColor, face);
  return r.Advance();
}

// ---------------------------------------------------------------------------------------------------
// Makeup pass

bool ModelSet(const KVX_EffectModel* m) {
  return m != nullptr;
}

// The makeup counterpart of SkinStep. The setters are called without a null test, so each step
// must pass some. They also receive the face, which the liner and lash steps need to look up the
// status of their lower part.
void MakeupStep(Run& r, int32_t step, int32_t face, const uint8_t* status, KFM_Engine* e, const char* name,
                MakeupEffect effect, void (*setters)(Run&, int32_t, int32_t, KFM_Engine*)) {
  if (!Enabled(status, face)) {
    LogSkip(step, face);
    return;
  }
  const int32_t start = Now();
  setters(r, step, face, e);
  const int32_t rc = effect(e, &r.makeupDestination);
  r.Check(step, name, rc);
  if (rc != 0)
    LogFailed(step, face, rc);
  else
    LogDone(step, face, Now() - start);
}

// The lids' distance at the middle of an eye of a 95-point outline (its four points from `first`: outer
// corner, upper lid, inner corner, lower lid, three apart) per mille of the corners' distance; 0 for any
// other outline.
int32_t LidGap(const KVX_OutlinePoints& o, int32_t first) {
  if (o.count != KVX_OUTLINE_POINTS) return 0;
  // The points used are first, first + 3, first + 6 and first + 9, so the eye at 39 reads 39, 42,
  // 45 and 48. Corners 60 pixels apart with lids 15 apart give 250. Corners less than a pixel
  // apart give 0, which avoids dividing by zero.
  const KVX_Point *p = o.point + first, a = p[0], top = p[3], b = p[6], low = p[9];
  const double width = std::hypot(b.x - a.x, b.y - a.y);
  return width < 1 ? 0 : static_cast<int32_t>(1000 * std::hypot(low.x - top.x, low.y - top.y) / width);
}

constexpr int32_t kMinMouthWidth = 24;  // pixels between the mouth's corners

// The distance between the mouth's corners of a 95-point outline; 0 for any other outline.
int32_t MouthWidth(const KVX_OutlinePoints& o) {
  constexpr int32_t kCornerA = 75, kCornerB = 81;
  if (o.count != KVX_OUTLINE_POINTS) return 0;
  // Corners at (100,200) and (118,224) differ by 18 and 24, which gives the root of 900, a width
  // of 30 pixels whatever way the head is tilted.
  const double dx = o.point[kCornerB].x - o.point[kCornerA].x, dy = o.point[kCornerB].y - o.point[kCornerA].y;
  return static_cast<int32_t>(std::lround(std::sqrt(dx * dx + dy * dy)));
}

bool MakeupPass(Run& r, int32_t face) {
  KVX_Handle* h = r.handle;
  KFM_Engine* e = h->makeup[face];
  const KVX_OutlinePoints& outline = h->outline[face];
  // The face's geometry, irises and default models; failures here show in the steps that need them.
  const int32_t lineth = KFM_SetInputLineth(e, outline.point, outline.count);
  if (lineth != 0) KVX_LogError("KFM_SetInputLineth", lineth);
  const KVX_IrisInfo& iris = h->iris[face];
  const KFM_IrisCircle first = {iris.firstX, iris.firstY, iris.firstRadius};
  const KFM_IrisCircle second = {iris.secondX, iris.secondY, iris.secondRadius};
  const int32_t circles = KFM_SetInputIrisCircle(e, &first, &second);
  if (circles != 0) KVX_LogError("KFM_SetInputIrisCircle", circles);
  if (h->model.makeupModel && h->model.makeupModelSize > 0) {
    const int32_t models = KFM_SetModelData(e, h->model.makeupModel, h->model.makeupModelSize);
    if (models != 0) KVX_LogError("KFM_SetModelData", models);
  }
  const KVX_ParamTable& t = r.table;

  MakeupStep(r, 11, face, t.eyeBrowStatus, e, "KFM_Eyebrow", KFM_Eyebrow,
             [](Run& run, int32_t n, int32_t, KFM_Engine* c) {
               const KVX_ParamTable& p = run.table;
               run.Check(n, "KFM_SetEyebrowIntensity", KFM_SetEyebrowIntensity(c, p.eyeBrowDarken));
               run.Check(n, "KFM_SetEyeBrowColor", KFM_SetEyeBrowColor(c, p.eyeBrowColor));
               run.Check(n, "KFM_SetEyebrowThickness", KFM_SetEyebrowThickness(c, p.eyeBrowThickness));
               if (ModelSet(p.eyeBrowModel)) {
                 run.Check(n, "KFM_SetEyeBrowModel", KFM_SetEyeBrowModel(c, p.eyeBrowModel));
               }
             });
  if (!r.Advance()) return false;
  // Without irises found (sunglasses, closed eyes, a failed search) the iris effects have nothing to
  // work on: the eyes are left as they are.
  static const uint8_t kNone[KVX_MAX_FACES] = {};
  const bool irises = h->irisFound[face] != 0;
  if (!irises && (Enabled(t.eyeColorStatus, face) || Enabled(t.contactLenStatus, face) ||
                  Enabled(t.catchLightStatus, face)))
    KVX_PrintMessage("Face(%1d) no iris found: iris colour, contact lens and catch light left out\n", face);
  // With no irises the step gets the all-zero status array, so MakeupStep logs it as skipped in
  // the normal way. The numbering and the progress stay the same for every face.
  MakeupStep(r, 12, face, irises ? t.eyeColorStatus : kNone, e, "KFM_IrisColor", KFM_IrisColor,
             [](Run& run, int32_t n, int32_t, KFM_Engine* c) {
               const KVX_ParamTable& p = run.table;
               run.Check(n, "KFM_SetIrisIntensity", KFM_SetIrisIntensity(c, p.eyeColorLevel));
               run.Check(n, "KFM_SetIrisColor", KFM_SetIrisColor(c, p.eyeColorColor));
               if (ModelSet(p.eyeColorModel))
                 run.Check(n, "KFM_SetIrisModel", KFM_SetIrisModel(c, p.eyeColorModel));
             });
  if (!r.Advance()) return false;
  MakeupStep(r, 13, face, irises ? t.contactLenStatus : kNone, e, "KFM_ContactLen", KFM_ContactLen,
             [](Run& run, int32_t n, int32_t, KFM_Engine* c) {
               const KVX_ParamTable& p = run.table;
               run.Check(n, "KFM_SetContactLenIntensity", KFM_SetContactLenIntensity(c, p.contactLenLevel));
               if (ModelSet(p.contactLenModel)) {
                 const KVX_EffectModel* m = p.contactLenModel;
                 // The model's name decides how the lens is laid on: 1 is passed when "actual"
                 // occurs anywhere in it, else 0. The search is bounded by the size of the name
                 // field, so a name that fills the field without a closing zero is not overrun.
                 const int32_t actual = KVX_FindText(m->name, sizeof(m->name), "actual") >= 0 ? 1 : 0;
                 run.Check(n, "KFM_SetLenModel", KFM_SetLenModel(c, m, actual));
               }
             });
  if (!r.Advance()) return false;
  MakeupStep(r, 14, face, irises ? t.catchLightStatus : kNone, e, "KFM_CatchLight", KFM_CatchLight,
             [](Run& run, int32_t n, int32_t, KFM_Engine* c) {
               const KVX_ParamTable& p = run.table;
               run.Check(n, "KFM_SetLightIntensity", KFM_SetLightIntensity(c, p.catchLightLevel));
               if (ModelSet(p.catchLightModel)) {
                 run.Check(n, "KFM_SetLightShape", KFM_SetLightShape(c, p.catchLightModel));
               }
             });
  if (!r.Advance()) return false;
  // An eye whose iris the search did not find has its lid over it: no line or lashes go on it, and the
  // shadow keeps off the lid's opening. Where the other eye's iris was found, only an eye whose lids
  // are clearly closer than the other's counts so (else the search missed an open eye).
  const bool lostA = iris.firstRadius <= 0, lostB = iris.secondRadius <= 0;
  const int32_t gapA = LidGap(outline, 39), gapB = LidGap(outline, 51);
  // An example with only eye A lost: gaps of 200 and 300 give 800 < 900, so A counts as closed,
  // while 240 and 300 give 960, so it counts as open. If both are lost, both are missing whatever
  // the gaps. For an outline without 95 points both gaps are 0, and a single lost eye is not
  // missing.
  const bool missingA = lostA && (lostB || 4 * gapA < 3 * gapB);
  const bool missingB = lostB && (lostA || 4 * gapB < 3 * gapA);
  // Called even when both eyes are present and when steps 15 to 17 are off, so the makeup engine
  // gets this photo's answer each time. It must come before those steps, and a failure counts as
  // step 15.
  r.Check(15, "KFM_SetIrisMissing", KFM_SetIrisMissing(e, missingA ? 1 : 0, missingB ? 1 : 0));
  if ((missingA || missingB) &&
      (Enabled(t.eyeLinerStatus, face) || Enabled(t.eyeLashStatus, face) || Enabled(t.eyeShadowStatus, face)))
    KVX_PrintMessage(
        "Face(%1d) no iris found in eye %s: eye line and eye lash left off there, eye shadow "
        "kept off the lid's opening\n",
        face,
        missingA && missingB ? "A and B"
        : missingA           ? "A"
                             : "B");
  MakeupStep(r, 15, face, t.eyeLinerStatus, e, "KFM_EyeLine", KFM_EyeLine,
             [](Run& run, int32_t n, int32_t f, KFM_Engine* c) {
               const KVX_ParamTable& p = run.table;
               run.Check(n, "KFM_SetEyeLineIntensity", KFM_SetEyeLineIntensity(c, p.eyeLinerLevel));
               run.Check(n, "KFM_SetEyeLineColor", KFM_SetEyeLineColor(c, p.eyeLinerColor));
               if (ModelSet(p.eyeLinerUpperModel)) {
                 run.Check(n, "KFM_SetUpperEyeLineModel", KFM_SetUpperEyeLineModel(c, p.eyeLinerUpperModel));
               }
               run.Check(n, "KFM_EnableLowerEyeLine",
                         KFM_EnableLowerEyeLine(c, Enabled(p.eyeLowerLinerStatus, f) ? 1 : 0));
               // The later call decides about the lower line. An upper model without a lower one
               // switches the lower line off again even if its status is enabled. With neither
               // model set, the status passed just above stands.
               if (ModelSet(p.eyeLinerLowerModel)) {
                 run.Check(n, "KFM_SetLowerEyeLineModel", KFM_SetLowerEyeLineModel(c, p.eyeLinerLowerModel));
               } else if (ModelSet(p.eyeLinerUpperModel)) {
                 run.Check(n, "KFM_EnableLowerEyeLine", KFM_EnableLowerEyeLine(c, 0));
               }
             });
  if (!r.Advance()) return false;
  MakeupStep(r, 16, face, t.eyeShadowStatus, e, "KFM_EyeShadow", KFM_EyeShadow,
             [](Run& run, int32_t n, int32_t, KFM_Engine* c) {
               const KVX_ParamTable& p = run.table;
               // A single level goes through the call for one intensity, and any other count
               // through the list call. The colours use the list call even when there is only one.
               if (p.eyeShadowLevelCount == 1) {
                 run.Check(n, "KFM_SetEyeShadowIntensity", KFM_SetEyeShadowIntensity(c, p.eyeShadowLevel[0]));
               } else {
                 run.Check(n, "KFM_SetEyeShadowMultiIntensity",
                           KFM_SetEyeShadowMultiIntensity(c, p.eyeShadowLevel, p.eyeShadowLevelCount));
               }
               run.Check(n, "KFM_SetEyeShadowMultiColor",
                         KFM_SetEyeShadowMultiColor(c, p.eyeShadowColor, p.eyeShadowColorCount));
               if (ModelSet(p.eyeShadowModel)) {
                 run.Check(n, "KFM_SetEyeShadowModel", KFM_SetEyeShadowModel(c, p.eyeShadowModel));
               }
               // The sparkle levels have no count of their own and are passed with the number of
               // colours, the same count that TakeValues reads them by.
               run.Check(n, "KFM_SetEyeSparkleMultiIntensity",
                         KFM_SetEyeSparkleMultiIntensity(c, p.eyeShadowSparkleLevel, p.eyeShadowColorCount));
               if (ModelSet(p.eyeShadowSparkleModel)) {
                 run.Check(n, "KFM_SetEyeSparkleModel", KFM_SetEyeSparkleModel(c, p.eyeShadowSparkleModel));
               }
               run.Check(n, "KFM_SetEyeGlitterIntensity",
                         KFM_SetEyeGlitterIntensity(c, p.eyeShadowGlitterLevel));
               if (ModelSet(p.eyeShadowSparkleModel)) {
                 run.Check(n, "KFM_SetEyeSparkleModel", KFM_SetEyeSparkleModel(c, p.eyeShadowSparkleModel));
               }
             });
  if (!r.Advance()) return false;
  MakeupStep(r, 17, face, t.eyeLashStatus, e, "KFM_EyeLash", KFM_EyeLash,
             [](Run& run, int32_t n, int32_t f, KFM_Engine* c) {
               const KVX_ParamTable& p = run.table;
               run.Check(n, "KFM_SetEyeLashIntensity", KFM_SetEyeLashIntensity(c, p.eyeLashLevel));
               run.Check(n, "KFM_SetEyeLashColor", KFM_SetEyeLashColor(c, p.eyeLashColor));
               if (ModelSet(p.eyeLashUpperModel)) {
                 run.Check(n, "KFM_SetUpperEyeLashModel", KFM_SetUpperEyeLashModel(c, p.eyeLashUpperModel));
               }
               run.Check(n, "KFM_EnableLowerEyeLash",
                         KFM_EnableLowerEyeLash(c, Enabled(p.eyeLowerLashStatus, f) ? 1 : 0));
               // The same rule as for the lower eye line: an upper lash model given alone turns
               // the lower lashes off, whatever their status says.
               if (ModelSet(p.eyeLashLowerModel)) {
                 run.Check(n, "KFM_SetLowerEyeLashModel", KFM_SetLowerEyeLashModel(c, p.eyeLashLowerModel));
               } else if (ModelSet(p.eyeLashUpperModel)) {
                 run.Check(n, "KFM_EnableLowerEyeLash", KFM_EnableLowerEyeLash(c, 0));
               }
             });
  if (!r.Advance()) return false;
  MakeupStep(
      r, 18, face, t.blushStatus, e, "KFM_Blush", KFM_Blush, [](Run& run, int32_t n, int32_t, KFM_Engine* c) {
        const KVX_ParamTable& p = run.table;
        if (ModelSet(p.blushModel)) run.Check(n, "KFM_SetBlushModel", KFM_SetBlushModel(c, p.blushModel));
        if (p.blushLevelCount == 1) {
          run.Check(n, "KFM_SetBlushIntensity", KFM_SetBlushIntensity(c, p.blushLevel[0]));
        } else {
          run.Check(n, "KFM_SetBlushMultiIntensity",
                    KFM_SetBlushMultiIntensity(c, p.blushLevel, p.blushLevelCount));
        }
        run.Check(n, "KFM_SetBlushMultiColor", KFM_SetBlushMultiColor(c, p.blushColor, p.blushColorCount));
      });
  if (!r.Advance()) return false;
  // Under this width the lip mask cannot tell the lips from the teeth and the open mouth between them:
  // the lip effects are left off.
  const int32_t mouth = MouthWidth(outline);
  // A width of 0 means the outline could not tell, and the lips are then kept. A mouth of 30
  // pixels keeps them too, and one of 23 gets the all-zero status for steps 19 and 20.
  const bool lips = mouth == 0 || mouth >= kMinMouthWidth;
  if (!lips && (Enabled(t.lipstickStatus, face) || Enabled(t.lipTattoosStatus, face)))
    KVX_PrintMessage("Face(%1d) mouth %d px wide, under %d: lipstick and lip tattoos left off\n", face, mouth,
                     kMinMouthWidth);
  MakeupStep(r, 19, face, lips ? t.lipstickStatus : kNone, e, "KFM_LipStick", KFM_LipStick,
             [](Run& run, int32_t n, int32_t, KFM_Engine* c) {
               const KVX_ParamTable& p = run.table;
               run.Check(n, "KFM_SetLipStickIntensity", KFM_SetLipStickIntensity(c, p.lipstickLevel));
               run.Check(n, "KFM_SetLipGlossIntensity", KFM_SetLipGlossIntensity(c, p.lipstickGlossLevel));
               // Smoothing has no setting of its own and follows the gloss level, so a gloss of 0
               // asks for no smoothing either.
               run.Check(n, "KFM_SetLipSmoothIntensity", KFM_SetLipSmoothIntensity(c, p.lipstickGlossLevel));
               run.Check(n, "KFM_SetLipStickColor", KFM_SetLipStickColor(c, p.lipstickColor));
             });
  if (!r.Advance()) return false;
  MakeupStep(r, 20, face, lips ? t.lipTattoosStatus : kNone, e, "KFM_LipTattoos", KFM_LipTattoos,
             [](Run& run, int32_t n, int32_t, KFM_Engine* c) {
               const KVX_ParamTable& p = run.table;
               run.Check(n, "KFM_SetLipTattoosIntensity", KFM_SetLipTattoosIntensity(c, p.lipTattoosLevel));
               if (ModelSet(p.lipTattoosModel)) {
                 run.Check(n, "KFM_SetLipTattoosModel", KFM_SetLipTattoosModel(c, p.lipTattoosModel));
               }
             });
  return r.Advance();
}

// ---------------------------------------------------------------------------------------------------
// Warp pass

struct WarpStep {
  int32_t type;
  const uint8_t (KVX_ParamTable::*status)[KVX_MAX_FACES];
  int32_t KVX_ParamTable::*level;
};
// The position fixes the step number, 21 for the first entry and 25 for the last. The order must
// therefore match the last five entries of kSteps, from which the names in the log are taken.
constexpr WarpStep kWarps[] = {
    {JUVENA_NOSE_HIGHLIGHT, &KVX_ParamTable::noseHighlightStatus, &KVX_ParamTable::noseHighlightLevel},
    {JUVENA_EYE_ENLARGE, &KVX_ParamTable::eyeEnlargmentStatus, &KVX_ParamTable::eyeEnlargmentLevel},
    {JUVENA_SMILE, &KVX_ParamTable::smileDefineStatus, &KVX_ParamTable::smileDefineLevel},
    {JUVENA_CHEEK_LIFT, &KVX_ParamTable::cheekLiftStatus, &KVX_ParamTable::cheekLiftLevel},
    {JUVENA_SLENDER_FACE, &KVX_ParamTable::slenderFaceStatus, &KVX_ParamTable::slenderFaceLevel},
};

bool WarpPass(Run& r, int32_t face) {
  KVX_Handle* h = r.handle;
  const KVX_Image& d = r.destination;
  JuvenaImage image = {};
  // An odd width is rounded down, because two pixels of the packed formats share one chroma pair:
  // 641 becomes 640 and the last column is not warped.
  image.width = d.width & ~1;
  image.height = d.height;
  // Both formats are packed in one plane, so plane 0 is all a warp needs. For any other format the
  // record keeps its zero format, pitch and null pixels from the initialiser.
  if (d.format == KVX_FMT_YUYV || d.format == KVX_FMT_YVYU_SWAP) {
    image.format = d.format == KVX_FMT_YUYV ? JUVENA_YUYV : JUVENA_Y1VY0U;
    image.pitch = d.pitch[0];
    image.pixels = d.plane[0];
  }
  const KVX_Rect& box = h->faceRect[face];
  const int32_t rect[1][4] = {{box.left, box.top, box.right, box.bottom}};
  const KVX_OutlinePoints& outline = h->outline[face];
  // The outline is passed as a pointer to the first x, so the points must lie one after another as
  // plain x, y pairs. The rectangle and the outline are read through these pointers on every warp
  // and must live until the loop ends.
  const JuvenaFaces faces = {rect, 1, &outline.point[0].x, outline.count};
  for (int32_t i = 0; i < static_cast<int32_t>(sizeof(kWarps) / sizeof(kWarps[0])); ++i) {
    const int32_t step = kFirstWarpStep + i;
    const WarpStep& w = kWarps[i];
    if (!Enabled(r.table.*w.status, face)) {
      LogSkip(step, face);
    } else {
      const int32_t start = Now();
      const char* name = kSteps[step - 1].item;
      int32_t level = r.table.*w.level;
      if (w.type == JUVENA_SLENDER_FACE) {
        // The slender level is scaled by a fixed ratio and the others go as they are. The product
        // is formed in 64 bits so that it cannot overflow, and the division drops the fraction.
        level = static_cast<int32_t>(int64_t{level} * KVX_SLENDER_SCALE_NUM / KVX_SLENDER_SCALE_DEN);
      }
      JuvenaWarp* warp = nullptr;
      int32_t result = Juvena_Create(h->mgr, w.type, &warp);
      if (result == JUVENA_OK) {
        result = Juvena_SetLevel(warp, level);
        // The image is both input and output, so each warp works on the result of the one before,
        // while the outline stays where the face was before warping.
        if (result == JUVENA_OK) result = Juvena_Process(warp, &image, &faces, &image);
        // Destroyed on every path once it was created, including a refused level or a failed warp.
        // The first error stays in result and is reported below.
        Juvena_Destroy(warp);
      }
      r.Check(step, name, result);
      if (result != 0)
        LogFailed(step, face, result);
      else
        LogDone(step, face, Now() - start);
    }
    if (!r.Advance()) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Preparation

// Writes the caller's key points of the range into the outline blocks.
void UpdateKeyPoints(KVX_Handle* h, const KVX_FaceInfo& info, int32_t first, int32_t count) {
  for (int32_t f = first; f < first + count; ++f) {
    KVX_PrintMessage("Update Key Points Face(%d) ...\n", f);
    // The key points are indexed by face number and not from the start of the range, so for first
    // 2 and count 1 the caller's array must reach entry 2. A failure is only logged and the run
    // goes on.
    const int32_t result = KVX_KeyPointsToOutline(&info.keyPoints[f], &h->outline[f]);
    if (result != 0) KVX_LogError("KVX_KeyPointsToOutline", result);
  }
}

void LogFeaturePoints(const KVX_Handle* h, int32_t first, int32_t count) {
  for (int32_t f = first; f < first + count; ++f) {
    if (h->outlineMissing[f]) {
      KVX_PrintMessage("Face(%d) No Feature Points Valid!\n", f);
      continue;
    }
    KVX_PrintMessage("Face(%d) Feature Points Updated!", f);
    const KVX_OutlinePoints& o = h->outline[f];
    const int32_t n = o.count < 0 ? 0 : o.count > KVX_OUTLINE_POINTS ? KVX_OUTLINE_POINTS : o.count;
    for (int32_t i = 0; i < n; i += 4) {
      // Four points fit even in the worst case: with 11-character coordinates and indexes up to 94
      // a point takes 29 characters, so the row holds 5 + 4 * 29 = 121. That keeps used below the
      // buffer's size and the remaining length positive. More points in a row need a larger
      // buffer.
      char row[128];
      int32_t used = std::snprintf(row, sizeof(row), "\n----");
      for (int32_t j = i; j < i + 4 && j < n; ++j) {
        used += std::snprintf(row + used, sizeof(row) - static_cast<size_t>(used), "%2d=(%4d,%4d)\t", j,
                              o.point[j].x, o.point[j].y);
      }
      KVX_PrintMessage("%s", row);
    }
    KVX_PrintMessage("\n");
  }
}

// Photos whose chroma spreads less than this about its mean at each luma count as of flat colour.
constexpr int32_t kFlatChromaSpread = 3;

// The spread, in chroma steps, of a photo's chroma about its mean chroma at each luma (0 on a grey
// photo, small on a toned one: sepia, cyanotype, one tint over all); -1 for a format not sampled.
int32_t ChromaSpread(const KVX_Image& image) {
  if ((image.format != KVX_FMT_YUYV && image.format != KVX_FMT_YVYU_SWAP) || !image.plane[0] ||
      image.width < 2 || image.height < 1)
    return -1;
  constexpr int32_t kBins = 16, kSamples = 128;
  int64_t n[kBins] = {}, su[kBins] = {}, sv[kBins] = {}, suu[kBins] = {}, svv[kBins] = {};
  // Samples a grid of roughly 128 by 128, so the cost hardly grows with the photo. A 1024 by 768
  // image steps 4 pixel pairs across and 6 rows down. The max keeps the step at 1 for small
  // images, where the division gives 0.
  const int32_t stepX = std::max(1, image.width / 2 / kSamples), stepY = std::max(1, image.height / kSamples);
  for (int32_t y = 0; y < image.height; y += stepY) {
    const uint8_t* row = image.plane[0] + static_cast<int64_t>(y) * image.pitch[0];
    for (int32_t pair = 0; pair < image.width / 2; pair += stepX) {
      const uint8_t* p = row + 4 * static_cast<int64_t>(pair);
      // The two lumas of a pair are averaged and sorted into 16 bins of 16 steps each, so an
      // average of 100 falls into bin 6. The two formats differ in the order of the chroma bytes,
      // which does not matter, as both spreads are summed.
      const int32_t bin = (p[0] + p[2]) / 2 / (256 / kBins), u = p[1], v = p[3];
      ++n[bin], su[bin] += u, sv[bin] += v, suu[bin] += u * u, svv[bin] += v * v;
    }
  }
  int64_t count = 0;
  double spread = 0;
  for (int32_t b = 0; b < kBins; ++b) {
    if (n[b] == 0) continue;
    const double mu = static_cast<double>(su[b]) / n[b], mv = static_cast<double>(sv[b]) / n[b];
    // Adds the squared distances from the bin's mean as the sum of squares less mean times sum.
    // Two samples with u 126 and 130 and equal v give 32776 - 128 * 256 = 8. Over 2 samples that
    // is 4, and the root is a spread of 2. Taking the mean per bin lets a tint change with
    // brightness and still count as flat.
    spread += static_cast<double>(suu[b]) - mu * su[b] + static_cast<double>(svv[b]) - mv * sv[b];
    count += n[b];
  }
  return count > 0 ? static_cast<int32_t>(std::sqrt(spread / count) + 0.5) : -1;
}

// A photo of flat colour (grey or one tint) keeps its chroma: the effects that lay a colour of their
// own (foundation, blush, eye shadow, iris colour, contact lenses, lipstick, lip tattoos, skin colour)
// are left out, and the lines and lashes and the brows are drawn in the grey of their colour.
void KeepFlatColour(const KVX_Image& source, KVX_ParamTable* t) {
  const int32_t spread = ChromaSpread(source);
  // A format that could not be sampled gives -1 and is treated as a colour photo, so nothing is
  // switched off for it.
  if (spread < 0 || spread > kFlatChromaSpread) return;
  KVX_PrintMessage("Flat colour photo (chroma spread %d): colour effects left out, lines in grey\n", spread);
  // Clears the status for all face slots, so the steps are skipped and logged as such. This must
  // act on the run's copy: in the handle's own table it would switch the effects off for later
  // photos as well.
  for (uint8_t* status : {t->foundationStatus, t->blushStatus, t->eyeShadowStatus, t->eyeColorStatus,
                          t->contactLenStatus, t->lipstickStatus, t->lipTattoosStatus, t->skinColorStatus})
    std::memset(status, 0, KVX_MAX_FACES);
  auto grey = [](int32_t c) {
    // Green weighs double, and adding 2 rounds the division by 4. The default brow 0x19344A gives
    // (25 + 104 + 74 + 2) / 4 = 51, so 0x333333. The bits above the colour are kept.
    const int32_t g = (((c >> 16) & 0xFF) + 2 * ((c >> 8) & 0xFF) + (c & 0xFF) + 2) / 4;
    return (c & ~0xFFFFFF) | g << 16 | g << 8 | g;
  };
  t->eyeBrowColor = grey(t->eyeBrowColor);
  t->eyeLinerColor = grey(t->eyeLinerColor);
  t->eyeLashColor = grey(t->eyeLashColor);
}

// Every return of KVX_Process goes through here, so any nonzero result is logged, including the
// number with which the callback stopped the run.
int32_t Finish(int32_t result) {
  if (result != 0) KVX_LogError("KVX_Process", result);
  return result;
}

}  // namespace

int32_t KVX_FindText(const char* name, int32_t length, const char* text) {
  const int32_t n = static_cast<int32_t>(std::strlen(text));
  int32_t end = 0;
  while (end < length && name[end] != '\0') ++end;
  // Searches the name up to its closing zero or its length, whichever comes first. In
  // "soft_actual" the text "actual" is found at 5. A text longer than the name never enters the
  // loop and gives -1.
  for (int32_t i = 0; i + n <= end; ++i) {
    if (std::memcmp(name + i, text, static_cast<size_t>(n)) == 0) return i;
  }
  return -1;
}

bool KVX_ImageShape(const KVX_Image& image, KVX_PlaneShape* s) {
  const int64_t w = image.width;
  const int32_t h = image.height;
  // Halves round up, so an odd last column or row keeps its chroma. A 5 by 5 NV12 image has rows
  // of 5 and 6 bytes and plane heights of 5 and 3, and a YUYV row of 5 pixels takes 12 bytes.
  const int64_t halfW = (w + 1) / 2;
  const int32_t halfH = (h + 1) / 2;
  switch (image.format) {
    case KVX_FMT_YUYV:
    case KVX_FMT_YVYU_SWAP:
      *s = {1, {4 * halfW, 0, 0}, {h, 0, 0}};
      return true;
    case KVX_FMT_I420:
      *s = {3, {w, halfW, halfW}, {h, halfH, halfH}};
      return true;
    case KVX_FMT_I422:
      *s = {3, {w, halfW, halfW}, {h, h, h}};
      return true;
    case KVX_FMT_I444:
      *s = {3, {w, w, w}, {h, h, h}};
      return true;
    case KVX_FMT_NV12:
    case KVX_FMT_NV21:
      *s = {2, {w, 2 * halfW, 0}, {h, halfH, 0}};
      return true;
    case KVX_FMT_NV16:
      *s = {2, {w, 2 * halfW, 0}, {h, h, 0}};
      return true;
    default:
      return false;
  }
}

int32_t KVX_CheckImage(const KVX_Image* image) {
  if (!image || image->width <= 0 || image->height <= 0) return KVX_ERR_BAD_ARGUMENT;
  KVX_PlaneShape s;
  // The size was tested just before, so each plane in use has a positive row length. The pitch
  // test below therefore also turns away zero and negative pitches.
  if (!KVX_ImageShape(*image, &s)) return KVX_ERR_PIXEL_FORMAT;
  for (int32_t i = 0; i < s.planes; ++i) {
    // The engine addresses a plane with 32-bit offsets: its rows must fit them.
    if (!image->plane[i] || image->pitch[i] < s.rowBytes[i] ||
        int64_t{image->pitch[i]} * s.rows[i] > INT32_MAX) {
      return KVX_ERR_BAD_ARGUMENT;
    }
  }
  return KVX_OK;
}

int32_t KVX_CopyImagePlanes(const KVX_Image* source, KVX_Image* destination) {
  KVX_PlaneShape s;
  if (!KVX_ImageShape(*source, &s)) return KVX_ERR_PIXEL_FORMAT;
  // All planes are tested before the first byte is written, so a refused copy leaves the
  // destination as it was. The shape comes from the source alone, and the caller must have made
  // sure that both images have the same size and format.
  for (int32_t i = 0; i < s.planes; ++i) {
    if (!source->plane[i] || !destination->plane[i] || source->pitch[i] < s.rowBytes[i] ||
        destination->pitch[i] < s.rowBytes[i]) {
      return KVX_ERR_BAD_ARGUMENT;
    }
  }
  for (int32_t i = 0; i < s.planes; ++i) {
    const uint8_t* from = source->plane[i];
    uint8_t* to = destination->plane[i];
    // A plane that is already in place needs no copy. Rows are copied one by one because the
    // pitches may differ, and the padding after a row is not touched.
    if (from == to && source->pitch[i] == destination->pitch[i]) continue;
    for (int32_t y = 0; y < s.rows[i]; ++y) {
      std::memmove(to + static_cast<int64_t>(y) * destination->pitch[i],
                   from + static_cast<int64_t>(y) * source->pitch[i], static_cast<size_t>(s.rowBytes[i]));
    }
  }
  return KVX_OK;
}

KVX_API int KVX_Process(KVX_Handle* handle, const KVX_Image* source, const KVX_ParamTable* incoming,
                        const KVX_FaceInfo* info, KVX_Image* destination, KVX_ProgressCallback progress,
                        void* context) {
  KVX_LogBanner("KVX_Process");
  if (!handle || !source || !destination) return Finish(KVX_ERR_BAD_ARGUMENT);
  if (destination->width != source->width || destination->height != source->height ||
      destination->format != source->format) {
    return Finish(KVX_ERR_IMAGE_MISMATCH);
  }
  if (source->width <= 0 || source->height <= 0) return Finish(KVX_ERR_BAD_ARGUMENT);
  // Both images are read (and the destination written) row by row with their own pitches.
  for (const KVX_Image* image : {source, static_cast<const KVX_Image*>(destination)}) {
    const int32_t checked = KVX_CheckImage(image);
    if (checked != KVX_OK) return Finish(checked);
  }
  const bool wholeImage = (handle->resetFlags & KVX_RESET_WHOLE_IMAGE) != 0;
  // In whole-image mode the skin pass uses the contexts and statuses of face 0, so a range that
  // starts at another face is refused.
  if (wholeImage && info && info->firstFace != 0) return Finish(KVX_ERR_SKIN_MODE);
  // The face range must lie within the installed faces.
  const int32_t first = info ? info->firstFace : 0;
  const int32_t count = info ? info->faceCount : handle->faceCount;
  // The sum is formed in 64 bits, as a huge count could otherwise wrap to a negative number and
  // pass the test. With 3 installed faces, first 1 and count 2 is accepted, and first 2 and count
  // 2 is not.
  if (first < 0 || count < 0 || int64_t{first} + count > handle->faceCount)
    return Finish(KVX_ERR_BAD_ARGUMENT);
  if (info && count > 0 && !info->keyPoints) return Finish(KVX_ERR_BAD_ARGUMENT);

  if (!SamePlanes(*source, *destination)) {
    const int32_t copied = KVX_CopyImagePlanes(source, destination);
    if (copied != KVX_OK) return Finish(copied);
  }
  if (incoming) {
    // The merge writes to the handle's table, so these settings stay for later calls, even if this
    // run is stopped. A merge that fails is only logged.
    const int32_t merged = KVX_ParamUpdate(&handle->params, incoming, first, count);
    if (merged != 0) KVX_LogError("_ParamUpdate", merged);
  }
  if (info) UpdateKeyPoints(handle, *info, first, count);
  LogFeaturePoints(handle, first, count);

  Run run(handle, progress, context);
  // The starting percentage is reported before any effect. A callback that stops here leaves the
  // destination as a plain copy of the source, with the settings and key points already updated.
  if (!run.Report()) return Finish(run.Stopped());
  KVX_PrintMessage("Process all features...\n");
  // Copied after the merge, so the run sees the new settings, and before KeepFlatColour, which
  // changes only this copy.
  run.table = handle->params;
  KeepFlatColour(*source, &run.table);
  run.destination = *destination;
  run.skinSource = KVX_ToSkinImage(source);
  run.skinDestination = KVX_ToSkinImage(destination);
  const KFM_Image makeup = KVX_ToMakeupImage(destination);
  std::memcpy(&run.makeupDestination, &makeup, sizeof(makeup));  // the same record, its code translated
  run.softenMode = (handle->resetFlags & KVX_RESET_SOFTEN_MODE) != 0 ? 0 : KVX_SOFTEN_MODE_DEFAULT;

  // The skin steps, once over all faces in whole-image mode.
  bool going = true;
  // In this mode the statuses of face 0 decide about the skin steps for the whole image. Makeup
  // and warps still go face by face.
  if (wholeImage) {
    going = SkinPass(run, 0, handle->skin[0], handle->makeup[0]);
  } else {
    for (int32_t f = first; going && f < first + count; ++f) {
      going = SkinPass(run, f, handle->skin[f], handle->makeup[f]);
    }
  }
  for (int32_t f = first; going && f < first + count; ++f) going = MakeupPass(run, f);
  // Warps come last, after the makeup of all faces. They move pixels, and the outlines are not
  // moved along, so makeup drawn afterwards would miss the shifted features.
  for (int32_t f = first; going && f < first + count; ++f) going = WarpPass(run, f);
  // A stopped run returns the callback's own number, and step failures up to then are only in the
  // log. The destination keeps the effects applied so far.
  if (!going) return Finish(run.Stopped());
  // The step number is subtracted from the base code: a failure first seen in step 8 returns
  // KVX_ERR_STEP_FAILED - 8, and a failed mask search, step 0, returns the base code itself.
  return Finish(run.FailedStep() < 0 ? KVX_OK : KVX_ERR_STEP_FAILED - run.FailedStep());
}
