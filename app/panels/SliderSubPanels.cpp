/*
 * Defines the slider panels as data: each constructor hands the shared base a control table, a
 * pair of block fields, a group and a re-entry flag. Bright skin and lift cheek then replace parts
 * of the protocol, and dark-circle removal works without a slider. In the handlers written out
 * here, Apply moves control state into the block and requests an edit, while Refresh only reads
 * the block and updates the controls. Both finish by setting the on/off box and syncing the group
 * check box.
 */
#include "app/panels/SliderSubPanels.h"

#include "app/panels/CustomPanel.h"
#include "ui/controls/ScrollBar.h"

namespace MyApp {

namespace {

// The slider tables hold eight names in one fixed slot order: expand, on/off, panel, scroll bar,
// number box, then the three preset boxes. Code addresses controls by slot, so a name in the wrong
// place would bind the wrong control. CSliderSubPanel passes a count of 8 itself, so a shorter
// table would be read past its end.
constexpr SubPanelControlName kSoftSkinNames[] = {"Chk_SSOpen", "Chk_SSOnOff", "Dpl_SS",  "Scr_SS",
                                                  "Edt_SSNum",  "Chk_SSL",     "Chk_SSM", "Chk_SSH"};
constexpr SubPanelControlName kRemoveShineNames[] = {"Chk_RSOpen", "Chk_RSOnOff", "Dpl_RS",  "Scr_RS",
                                                     "Edt_RSNum",  "Chk_RSL",     "Chk_RSM", "Chk_RSH"};
constexpr SubPanelControlName kSlimFaceNames[] = {"Chk_SFOpen", "Chk_SFOnOff", "Dpl_SF",  "Scr_SF",
                                                  "Edt_SFNum",  "Chk_SFL",     "Chk_SFM", "Chk_SFH"};
constexpr SubPanelControlName kBrightenEyeNames[] = {"Chk_BEOpen", "Chk_BEOnOff", "Dpl_BE",  "Scr_BE",
                                                     "Edt_BENum",  "Chk_BEL",     "Chk_BEM", "Chk_BEH"};
constexpr SubPanelControlName kEnlargeEyeNames[] = {"Chk_EEOpen", "Chk_EEOnOff", "Dpl_EE",  "Scr_EE",
                                                    "Edt_EENum",  "Chk_EEL",     "Chk_EEM", "Chk_EEH"};
constexpr SubPanelControlName kEnhanceNoseNames[] = {"Chk_ENOpen", "Chk_ENOnOff", "Dpl_EN",  "Scr_EN",
                                                     "Edt_ENNum",  "Chk_ENL",     "Chk_ENM", "Chk_ENH"};
constexpr SubPanelControlName kDeepenSmileNames[] = {"Chk_DSOpen", "Chk_DSOnOff", "Dpl_DS",  "Scr_DS",
                                                     "Edt_DSNum",  "Chk_DSL",     "Chk_DSM", "Chk_DSH"};
constexpr SubPanelControlName kWhitenTeethNames[] = {"Chk_WTOpen", "Chk_WTOnOff", "Dpl_WT",  "Scr_WT",
                                                     "Edt_WTNum",  "Chk_WTL",     "Chk_WTM", "Chk_WTH"};
constexpr SubPanelControlName kBrightSkinNames[] = {"Chk_BrightenSkinTOpen",
                                                    "Chk_BrightenSkinOnOff",
                                                    "Dpl_BrightenSkin",
                                                    "Scr_BS",
                                                    "Edt_BSNum",
                                                    "Chk_BSL",
                                                    "Chk_BSM",
                                                    "Chk_BSH"};
// These names follow another pattern than the other tables, but the slots mean the same.
constexpr SubPanelControlName kLiftCheekNames[] = {"Chk_LifeCheek", "Chk_LifeCheektRI", "Pan_ShowhideLC",
                                                   "Scr_IntenLC",   "Edt_LCName",       "Chk_LCL",
                                                   "Chk_LCM",       "Chk_LCH"};
// A single entry, so the on/off box sits at index 0 here and is reached with Control(0), not with
// kSubOnOff.
constexpr SubPanelControlName kRemoveCircleNames[] = {"Chk_RCOnOff"};

// One re-entry flag per class.
int32_t g_softSkinFlag = 0, g_removeShineFlag = 0, g_slimFaceFlag = 0, g_brightenEyeFlag = 0,
        g_enlargeEyeFlag = 0, g_enhanceNoseFlag = 0, g_deepenSmileFlag = 0, g_whitenTeethFlag = 0,
        g_brightSkinFlag = 0, g_liftCheekFlag = 0;

}  // namespace

// The fields are passed as pointers to members and resolved against a block on each access, so the
// panel keeps no pointer into a style that may be replaced. The two fields must belong to the same
// effect, since one switches it and the other sets its strength.
CSkinSoftSkinSubPanel::CSkinSoftSkinSubPanel(IAPPFramework* f, CMainWndMgr* m, Element* c, CCustomPanel* o)
    : CSliderSubPanel(f, m, c, o, kSubSoftSkin, SubPanelGroup::kSkin, kSoftSkinNames,
                      &tagStyleParam::skinCleanEnable, &tagStyleParam::skinCleanIntensity, &g_softSkinFlag) {}

// The group argument has to agree with the group flag that covers these fields: the style info
// list shows antiShineEnable under enableCleanup, hence kCleanup.
CSkinRemoveShineSubPanel::CSkinRemoveShineSubPanel(IAPPFramework* f, CMainWndMgr* m, Element* c,
                                                   CCustomPanel* o)
    : CSliderSubPanel(f, m, c, o, kSubRemoveShine, SubPanelGroup::kCleanup, kRemoveShineNames,
                      &tagStyleParam::antiShineEnable, &tagStyleParam::antiShineIntensity,
                      &g_removeShineFlag) {}

// The control names and the block use different words for this effect: the SF controls drive the
// slenderFace fields.
CFaceSlimFaceSubPanel::CFaceSlimFaceSubPanel(IAPPFramework* f, CMainWndMgr* m, Element* c, CCustomPanel* o)
    : CSliderSubPanel(f, m, c, o, kSubSlimFace, SubPanelGroup::kCleanup, kSlimFaceNames,
                      &tagStyleParam::slenderFaceEnable, &tagStyleParam::slenderFaceIntensity,
                      &g_slimFaceFlag) {}

CEyeBrightenEyeSubPanel::CEyeBrightenEyeSubPanel(IAPPFramework* f, CMainWndMgr* m, Element* c,
                                                 CCustomPanel* o)
    : CSliderSubPanel(f, m, c, o, kSubBrightenEye, SubPanelGroup::kCleanup, kBrightenEyeNames,
                      &tagStyleParam::eyeBrightenEnable, &tagStyleParam::eyeBrightenIntensity,
                      &g_brightenEyeFlag) {}

CEyeEnlargeEyeSubPanel::CEyeEnlargeEyeSubPanel(IAPPFramework* f, CMainWndMgr* m, Element* c, CCustomPanel* o)
    : CSliderSubPanel(f, m, c, o, kSubEnlargeEye, SubPanelGroup::kCleanup, kEnlargeEyeNames,
                      &tagStyleParam::eyeEnlargerEnable, &tagStyleParam::eyeEnlargerIntensity,
                      &g_enlargeEyeFlag) {}

CFaceEnhanceNoseSubPanel::CFaceEnhanceNoseSubPanel(IAPPFramework* f, CMainWndMgr* m, Element* c,
                                                   CCustomPanel* o)
    : CSliderSubPanel(f, m, c, o, kSubEnhanceNose, SubPanelGroup::kCleanup, kEnhanceNoseNames,
                      &tagStyleParam::noseHighlightEnable, &tagStyleParam::noseHighlightIntensity,
                      &g_enhanceNoseFlag) {}

CLipDeepenSmileSubPanel::CLipDeepenSmileSubPanel(IAPPFramework* f, CMainWndMgr* m, Element* c,
                                                 CCustomPanel* o)
    : CSliderSubPanel(f, m, c, o, kSubDeepenSmile, SubPanelGroup::kCleanup, kDeepenSmileNames,
                      &tagStyleParam::smileEnable, &tagStyleParam::smileIntensity, &g_deepenSmileFlag) {}

CLipWhitenTeethSubPanel::CLipWhitenTeethSubPanel(IAPPFramework* f, CMainWndMgr* m, Element* c,
                                                 CCustomPanel* o)
    : CSliderSubPanel(f, m, c, o, kSubWhitenTeeth, SubPanelGroup::kCleanup, kWhitenTeethNames,
                      &tagStyleParam::teethWhitenEnable, &tagStyleParam::teethWhitenIntensity,
                      &g_whitenTeethFlag) {}

// Bright skin.

CSkinBrightSubPanel::CSkinBrightSubPanel(IAPPFramework* f, CMainWndMgr* m, Element* c, CCustomPanel* o)
    : CSliderSubPanel(f, m, c, o, kSubBrightSkin, SubPanelGroup::kSkin, kBrightSkinNames,
                      &tagStyleParam::skinBrightEnable, &tagStyleParam::skinBrightIntensity,
                      &g_brightSkinFlag) {}

// The lookup comes first because the preset is shown through the controls it finds; the preset
// comes last so that its 50 replaces whatever the reset left in the slider.
void CSkinBrightSubPanel::FindControls() {
  LookUpAndReset();
  SetPresetLevel(kPresetMedium);
}

void CSkinBrightSubPanel::Refresh() {
  tagStyleParam* block = CurrentBlock(false);
  // A missing block and a switched-off effect take the same path: the box is cleared and the
  // slider is not touched. A slider left at 70 therefore still shows 70 after the refresh.
  if (block && block->skinBrightEnable) {
    CSliderSubPanel::Refresh();
    return;
  }
  SetChecked(Control(kSubOnOff), false);
  SyncGroupCheck();
}

// Lift cheek.

CFaceLifeCheekSubPanel::CFaceLifeCheekSubPanel(IAPPFramework* f, CMainWndMgr* m, Element* c, CCustomPanel* o)
    : CSliderSubPanel(f, m, c, o, kSubLiftCheek, SubPanelGroup::kCleanup, kLiftCheekNames,
                      &tagStyleParam::liftCheekEnable, &tagStyleParam::liftCheekIntensity, &g_liftCheekFlag) {
}

void CFaceLifeCheekSubPanel::SetIntensityOrDefault(int32_t value) {
  // Only an exact 0 is replaced: 0 shows as 25, 60 shows as 60. The block is not written here, so
  // a stored 0 stays 0 until the next Apply.
  SetIntensity(value == 0 ? 25 : value);
}

// Three cases: no block, a block without a slider, and a block with one. `on` is lowered to 0
// where the effect can't be applied, so the check box at the end shows the real outcome and not
// the request.
void CFaceLifeCheekSubPanel::Apply(int32_t on, int32_t /*recordUndo*/) {
  tagStyleParam* block = CurrentBlock(true);
  if (!block) {
    on = 0;
  } else if (!ScrollControl()) {
    if (on) {
      on = 0;  // a switch-on needs the slider's value
    } else {
      // Switching off needs no slider; 25 is stored so that the field holds the same value Refresh
      // shows for a switched-off effect.
      block->liftCheekEnable = 0;
      block->liftCheekIntensity = 25;
      RequestEdit();
    }
  } else {
    // Set only when switching on. The cleanup flag is shared with other effects, so switching this
    // one off must not clear it.
    if (on) block->enableCleanup = 1;
    block->liftCheekEnable = on ? 1 : 0;
    // Stored when switching off too, so the block keeps the strength: off with the slider at 60
    // leaves enable 0 and intensity 60.
    block->liftCheekIntensity = ScrollValue();
    RequestEdit();
  }
  SetChecked(Control(kSubOnOff), on != 0);
  SyncGroupCheck();
}

void CFaceLifeCheekSubPanel::Refresh() {
  tagStyleParam* block = CurrentBlock(false);
  // The low preset matches the 25 shown below when the effect is off.
  int32_t level = kPresetLow;
  bool on = false;
  if (block && block->liftCheekEnable) {
    SetIntensityOrDefault(block->liftCheekIntensity);
    // Worked out from the stored value, not from the 25 that stands in for a stored 0.
    level = PresetLevelOf(block->liftCheekIntensity);
    on = true;
  } else if (ScrollControl()) {
    SetIntensity(25);
  }
  // Comes after the intensity is set, since a level that has a preset also sets the slider; it
  // also replaces the level left from the previous style.
  SetPresetLevel(level);
  SetChecked(Control(kSubOnOff), on);
  SyncGroupCheck();
}

// Dark-circle removal.

CSkinRemoveCircleSubPanel::CSkinRemoveCircleSubPanel(IAPPFramework* f, CMainWndMgr* m, Element* c,
                                                     CCustomPanel* o)
    : CDIYSubPanelBase(f, m, c, o, kSubRemoveCircle, SubPanelGroup::kCleanup, kRemoveCircleNames, 1) {}

// Replaces the base version without calling it, as there is no slider, number box or preset to
// prepare. Without a root element it returns 0 before anything is looked up. The box is cleared
// before its handler is bound, so this first reset is not taken for a click.
int32_t CSkinRemoveCircleSubPanel::Create() {
  if (!GetRootElement()) return 0;
  LookUpControls();
  SetChecked(Control(0), false);
  BindElements();
  return 1;
}

void CSkinRemoveCircleSubPanel::BindElements() {
  BindCheck(0);
}

void CSkinRemoveCircleSubPanel::OnCheckClicked(Element* sender) {
  // The null test matters: if the check box was not found, Control(0) is null too and a null
  // sender would compare equal to it.
  if (sender && sender == Control(0)) Apply(IsChecked(sender), 1);
}

// Writes the enable field and requests an edit on every call, without comparing with the old
// value. With no block, `on` becomes 0 and the box the user just ticked is cleared again.
void CSkinRemoveCircleSubPanel::Apply(int32_t on, int32_t /*recordUndo*/) {
  tagStyleParam* block = CurrentBlock(true);
  if (!block) {
    on = 0;
  } else {
    // As with lift cheek, the shared cleanup flag is raised when switching on and left alone when
    // switching off.
    if (on) block->enableCleanup = 1;
    block->depouchEnable = on ? 1 : 0;
    RequestEdit();
  }
  SetChecked(Control(0), on != 0);
  SyncGroupCheck();
}

// Reads only and requests no edit, so showing another photo's style can't change that style. A
// missing block shows as off.
void CSkinRemoveCircleSubPanel::Refresh() {
  tagStyleParam* block = CurrentBlock(false);
  SetChecked(Control(0), block && block->depouchEnable);
  SyncGroupCheck();
}

}  // namespace MyApp
