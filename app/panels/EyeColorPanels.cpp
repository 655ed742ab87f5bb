/*
 * Three eye makeup sub-panels, for contact lenses, iris colour and eye shadow, built on one
 * pattern. Each keeps its chosen template name in its single strip entry; Apply writes that name,
 * the slider values and any colours into the photo's style block and has the photo reprocessed,
 * and Refresh reads them back or selects the first template when the effect is off. They differ in
 * what Apply requires before it writes, and only the contact lens panel skips reprocessing when
 * nothing has changed.
 */
#include "app/panels/EyeColorPanels.h"

#include "app/panels/CustomPanel.h"
#include "foundation/StringUtils.h"
#include "ui/controls/ScrollBar.h"

namespace MyApp {
namespace {

// Contact lens: the strip comes before the scroll bar in its table.
constexpr SubPanelControlName kContactNames[] = {"Chk_ColoredContacts", "Chk_ColoredContactstRI",
                                                 "Pan_ShowhideCC",      "tgd_CCFacebin",
                                                 "Scr_CCIntensity",     "Edt_CCName"};
// Positions in the table above: the strip is entry 3 and the scroll bar entry 4, the reverse of
// the iris and shadow tables, where the scroll bar comes first.
enum : size_t { kCCStrip = 3, kCCScroll = 4, kCCNumber = 5 };
int32_t g_contactReentry = 0;

constexpr SubPanelControlName kIrisNames[] = {"Chk_EyeColor",  "Chk_EyeColortRI", "Pan_ECShowhide",
                                              "Scr_EC",        "Edt_ECName",      "Pan_ECColor",
                                              "tgd_ECFacebin", "Dpl_ECColorPie"};
enum : size_t { kECScroll = 3, kECNumber = 4, kECPatch = 5, kECStrip = 6, kECHost = 7 };
int32_t g_irisReentry = 0;

constexpr SubPanelControlName kShadowNames[] = {
    "Chk_ES",       "Chk_EStRI",     "Pan_ESShowhide", "Scr_EShadow",       "Edt_ESName",
    "tgd_ESColorS", "tgd_ESFacebin", "Scr_ESGlitter",  "Edt_ESGlitterName", "Dpl_ESColorPie"};
// Positions in kShadowNames, which must keep the same order; "Scr_ESGlitter", for instance, is
// entry 7.
enum : size_t {
  kESScroll = 3,
  kESNumber = 4,
  kESSwatches = 5,
  kESStrip = 6,
  kESGlitter = 7,
  kESGlitterNumber = 8,
  kESHost = 9
};
int32_t g_shadowReentry = 0;
int32_t g_glitterReentry = 0;

// Compares flags by truth and not by value, so 1 and 2 are the same while 0 and 1 differ.
bool SameFlag(int32_t a, int32_t b) {
  return (a != 0) == (b != 0);
}

}  // namespace

// ---- Contact lens --------------------------------------------------------------------------------

CEyeColoredContactsPanel::CEyeColoredContactsPanel(IAPPFramework* framework, CMainWndMgr* manager,
                                                   Element* content, CCustomPanel* owner)
    : CMakeupSubPanel(framework, manager, content, owner, kSubContactLens, kContactNames,
                      std::size(kContactNames)) {
  m_strips.push_back({kCCStrip, kKindContactLens, true, {}, {}, {}});
  m_sliders.push_back({kCCScroll, kCCNumber, &g_contactReentry});
  m_wheelStrips = {kCCStrip};
  m_lookupStopsAtMissing = true;  // the lookup of this panel ends at the first missing name
}

int32_t CEyeColoredContactsPanel::CreateParts() {
  return FillTemplateGrid(m_strips[0]);
}

void CEyeColoredContactsPanel::Apply(int32_t enable, int32_t /*recordUndo*/) {
  tagStyleParam* block = nullptr;
  // A template name and the scroll bar are required for turning off as well as on. If either is
  // missing, the block stays untouched and the switch is shown as off.
  if (!m_strips[0].name.empty() && Control(kCCScroll)) block = CurrentBlock(true);
  if (!block) {
    ShowOnOff(false);
    return;
  }
  if (enable) block->enableMakeup = 1;
  const int32_t value = SliderValue(0);
  const std::string& name = m_strips[0].name;
  const bool sameName = CompareNoCase(NameOf(block->contactLensTemplate), name) == 0;
  // Must be worked out before the assignments below, which would make every comparison come out
  // equal. If the block is on at 40 with the same template and the slider also reads 40, nothing
  // is reprocessed.
  const bool changed =
      !SameFlag(block->contactLensEnable, enable) || block->contactLensIntensity != value || !sameName;
  block->contactLensEnable = enable ? 1 : 0;
  block->contactLensIntensity = value;
  // Names are compared without regard to case, so one that differs only in case keeps the spelling
  // already stored.
  if (!sameName) CopyName(block->contactLensTemplate, name);
  if (changed) Reprocess();
  ShowOnOff(enable != 0);
}

void CEyeColoredContactsPanel::ShowValues(const std::string& name, int32_t intensity) {
  ShowTemplate(m_strips[0], name);
  // An intensity of 0 is taken as not set and shows the default.
  SetSliderValue(0, intensity ? intensity : kDefaultIntensity);
}

void CEyeColoredContactsPanel::Refresh() {
  tagStyleParam* block = CurrentBlock(false);
  if (block && block->contactLensEnable) {
    m_strips[0].name = NameOf(block->contactLensTemplate);
    ShowValues(m_strips[0].name, block->contactLensIntensity);
  } else {
    // With lenses off, the strip goes back to its first template. The name is read for ShowValues
    // only after both selection calls, so it reflects whatever they chose.
    SelectStripItem(m_strips[0], 0);
    SelectTemplateByIndex(0);
    ShowValues(m_strips[0].name, kDefaultIntensity);
  }
  ShowOnOff(block && block->contactLensEnable);
}

// ---- Iris colour ---------------------------------------------------------------------------------

CEyeIrisColorPanel::CEyeIrisColorPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                                       CCustomPanel* owner)
    : CMakeupSubPanel(framework, manager, content, owner, kSubIrisColor, kIrisNames, std::size(kIrisNames)) {
  m_strips.push_back({kECStrip, kKindIrisColor, true, {}, {}, {}});
  m_sliders.push_back({kECScroll, kECNumber, &g_irisReentry});
  m_wheelStrips = {kECStrip};
  m_colorPatch = kECPatch;
}

// The selector and the strip are both attempted before the results are combined, so a failed
// selector doesn't leave the strip empty.
int32_t CEyeIrisColorPanel::CreateParts() {
  const int32_t selector = CreateColorSelector(kECHost);
  const int32_t strip = FillTemplateGrid(m_strips[0]);
  return selector && strip ? 1 : 0;
}

void CEyeIrisColorPanel::Apply(int32_t enable, int32_t /*recordUndo*/) {
  int32_t value = kDefaultIntensity;
  tagStyleParam* block = nullptr;
  if (Control(kECScroll)) value = SliderValue(0);
  // Turning on needs the scroll bar; turning off doesn't, and then stores the default intensity
  // set above. An empty template name doesn't stop either, unlike in the contact lens panel.
  if (Control(kECScroll) || !enable) block = CurrentBlock(true);
  if (!block) {
    ShowOnOff(false);
    return;
  }
  if (enable) block->enableMakeup = 1;
  // Nothing is compared with the old values here, so each call that gets a block leads to
  // reprocessing, even with the same settings.
  block->eyeColorEnable = enable ? 1 : 0;
  block->eyeColorIntensity = value;
  block->eyeColor = m_color;
  CopyName(block->eyeColorTemplate, m_strips[0].name);
  Reprocess();
  ShowOnOff(enable != 0);
}

void CEyeIrisColorPanel::ShowValues(const std::string& name, int32_t color, int32_t intensity) {
  ShowTemplate(m_strips[0], name);
  if (m_selector) m_selector->SetColor(color);
  ShowColorPatch(kECPatch, color);
  SetSliderValue(0, intensity ? intensity : kDefaultIntensity);
}

void CEyeIrisColorPanel::Refresh() {
  tagStyleParam* block = CurrentBlock(false);
  // Read whether or not the effect is on: m_color is what Apply writes back, so it must follow the
  // current photo's block. Without a block the previous colour stays.
  if (block) m_color = block->eyeColor;
  if (block && block->eyeColorEnable) {
    m_strips[0].name = NameOf(block->eyeColorTemplate);
    ShowValues(m_strips[0].name, m_color, block->eyeColorIntensity);
  } else {
    SelectStripItem(m_strips[0], 0);
    SelectTemplateByIndex(0);
    ShowValues(m_strips[0].name, m_color, kDefaultIntensity);
  }
  ShowOnOff(block && block->eyeColorEnable);
}

// ---- Eye shadow ----------------------------------------------------------------------------------

CEyeEyeShadowSubPanel::CEyeEyeShadowSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                                             CCustomPanel* owner)
    : CMakeupSubPanel(framework, manager, content, owner, kSubEyeShadow, kShadowNames,
                      std::size(kShadowNames)) {
  m_strips.push_back({kESStrip, kKindEyeShadow, true, {}, {}, {}});
  // The order matters: pair 0 is the shadow intensity and pair 1 the glitter, and Apply and
  // ShowValues address them by these numbers.
  m_sliders.push_back({kESScroll, kESNumber, &g_shadowReentry});
  m_sliders.push_back({kESGlitter, kESGlitterNumber, &g_glitterReentry});
  m_wheelStrips = {kESStrip};
}

int32_t CEyeEyeShadowSubPanel::CreateParts() {
  const int32_t swatches = CreateColorGrid(kESSwatches);
  const int32_t selector = CreateColorSelector(kESHost);
  const int32_t strip = FillTemplateGrid(m_strips[0]);
  // The selector's host is made visible here, whether or not creating the selector succeeded.
  if (Element* host = Control(kESHost)) host->SetVisible(1);
  return swatches && selector && strip ? 1 : 0;
}

// Overridden so that picking a template by position brings its colours along with its name;
// Refresh relies on this when shadow is off.
int32_t CEyeEyeShadowSubPanel::SelectTemplateByIndex(int32_t i) {
  return SelectTemplateAndColors(i);
}

// Expects a non-null template. The name is stored before it is checked, so an unnamed template
// returns false with the strip's name already emptied but the colours left as they were; Apply
// then refuses to write until a named one is chosen.
bool CEyeEyeShadowSubPanel::TakeTemplate(CfgTemplate* chosen) {
  m_strips[0].name = chosen->GetName();
  if (m_strips[0].name.empty()) return false;
  TakeTemplateColors(m_strips[0].name);
  return true;
}

void CEyeEyeShadowSubPanel::Apply(int32_t enable, int32_t /*recordUndo*/) {
  tagStyleParam* block = nullptr;
  // All four are needed, for turning off as well: a template name, at least one colour and both
  // sliders. Otherwise the block isn't touched and the switch is shown as off.
  if (!m_strips[0].name.empty() && m_colorCount != 0 && Control(kESScroll) && Control(kESGlitter))
    block = CurrentBlock(true);
  if (!block) {
    ShowOnOff(false);
    return;
  }
  if (enable) block->enableMakeup = 1;
  block->eyeShadowEnable = enable ? 1 : 0;
  block->eyeShadowIntensity = SliderValue(0);
  block->eyeShadowGlitterIntensity = SliderValue(1);
  CopyName(block->eyeShadowTemplate, m_strips[0].name);
  // Colours and their count are written together, since LoadBlockColors in Refresh reads them back
  // as a pair.
  StoreBlockColors(block->eyeShadowColors, &block->eyeShadowColorCount);
  Reprocess();
  ShowOnOff(enable != 0);
}

void CEyeEyeShadowSubPanel::ShowValues(const std::string& name, int32_t intensity, int32_t glitter) {
  ShowTemplate(m_strips[0], name);
  // Each slider has its own default for a stored 0, so an intensity of 0 with a glitter of 30
  // shows the default intensity and 30.
  SetSliderValue(0, intensity ? intensity : kDefaultIntensity);
  SetSliderValue(1, glitter ? glitter : kDefaultGlitter);
}

void CEyeEyeShadowSubPanel::Refresh() {
  tagStyleParam* block = CurrentBlock(false);
  // Loaded before the on/off test, so the grid filled in the first branch shows this photo's
  // colours and not those of the one before.
  if (block) LoadBlockColors(block->eyeShadowColors, block->eyeShadowColorCount);
  if (block && block->eyeShadowEnable) {
    m_strips[0].name = NameOf(block->eyeShadowTemplate);
    // Set back to the first colour before the grid is filled, because an index left from another
    // template could lie beyond this one's colours.
    m_colorIndex = 0;
    FillColorGrid(false);
    ShowValues(m_strips[0].name, block->eyeShadowIntensity, block->eyeShadowGlitterIntensity);
  } else {
    SelectStripItem(m_strips[0], 0);
    // With shadow off, the first template's colours take the place of those just loaded from the
    // block, through the override above.
    SelectTemplateByIndex(0);
    ShowValues(m_strips[0].name, kDefaultIntensity, kDefaultGlitter);
  }
  ShowOnOff(block && block->eyeShadowEnable);
}

}  // namespace MyApp
