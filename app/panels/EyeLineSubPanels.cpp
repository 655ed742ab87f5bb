/*
 * Runs lashes and liner through one class, with a constant EyeLineTraits record per effect
 * supplying control indices, template kinds and the way to its fields in the style block. A user's
 * choice goes from OnTemplateSelected through TakeTemplate into the strip names, and Apply then
 * writes names, colour and intensity to the block and has the photo reprocessed. Refresh goes the
 * other way, from the block to the controls. The strip names and m_color are the state both
 * directions share.
 */
#include "app/panels/EyeLineSubPanels.h"

#include "app/panels/CustomPanel.h"
#include "foundation/PathUtils.h"

namespace MyApp {
namespace {

// The order matters: the traits below refer to these controls by position, such as 3 for
// "Scrl_EyeLashes" and 9 for "Pan_ELColor". Inserting a name means renumbering the traits.
constexpr SubPanelControlName kLashNames[] = {
    "Chk_EyeLashes", "Chk_EyeLashestRI", "Pan_ELShowhide",  "Scrl_EyeLashes", "Edt_ELName",    "Dpl_EL",
    "Dpl_ELEdt",     "tgd_ELFacebin",    "tgd_ELFacebin_B", "Pan_ELColor",    "Dpl_ELColorPie"};
// One entry shorter than the lash table, with no counterpart of "Dpl_EL", so the strips, patch and
// selector host sit one position lower here: the upper strip is 6, not 7.
constexpr SubPanelControlName kLinerNames[] = {
    "Chk_EyeLiners", "Chk_EyeLinerstRI", "Pan_ELiShowhide",  "Scrl_EyeLiner", "Edt_ELiName",
    "Dpl_ELiEdt",    "tgd_ELiFacebin",   "tgd_ELiFacebin_B", "Pan_ELiColor",  "Dpl_ELiColorPie"};
// One counter per effect, handed to that effect's slider entry by pointer. Being file-wide, it is
// shared by every panel of the same effect.
int32_t g_lashReentry = 0;
int32_t g_linerReentry = 0;

const EyeLineTraits kLashTraits{kSubEyeLashes,
                                kLashNames,
                                std::size(kLashNames),
                                kKindEyeLashUpper,
                                kKindEyeLashLower,
                                3,
                                4,
                                7,
                                8,
                                9,
                                10,
                                5,
                                false,
                                &g_lashReentry,
                                [](tagStyleParam* b) {
                                  // Addresses inside the block, not copies, so writing through
                                  // them changes the block. The block must not be null; callers
                                  // test it first.
                                  return EyeLineFields{&b->eyeLashEnable, &b->eyeLashIntensity,
                                                       &b->eyeLashColor, b->eyeLashUpperTemplate,
                                                       b->eyeLashLowerTemplate};
                                }};
const EyeLineTraits kLinerTraits{kSubEyeLiner,
                                 kLinerNames,
                                 std::size(kLinerNames),
                                 kKindEyeLinerUpper,
                                 kKindEyeLinerLower,
                                 3,
                                 4,
                                 6,
                                 7,
                                 8,
                                 9,
                                 SIZE_MAX,
                                 true,
                                 &g_linerReentry,
                                 [](tagStyleParam* b) {
                                   return EyeLineFields{&b->eyeLinerEnable, &b->eyeLinerIntensity,
                                                        &b->eyeLinerColor, b->eyeLinerUpperTemplate,
                                                        b->eyeLinerLowerTemplate};
                                 }};

}  // namespace

// The traits are kept by reference, so they must outlive the panel; both records have static
// lifetime.
CEyeLineSubPanel::CEyeLineSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                                   CCustomPanel* owner, const EyeLineTraits& traits)
    : CMakeupSubPanel(framework, manager, content, owner, traits.id, traits.names, traits.count),
      m_traits(traits) {
  // Upper first, lower second: the rest of the class relies on index 0 being the upper lid and
  // index 1 the lower.
  m_strips.push_back({traits.upperStrip, traits.upperKind, false, {}, {}, {}});
  m_strips.push_back({traits.lowerStrip, traits.lowerKind, false, {}, {}, {}});
  m_sliders.push_back({traits.scroll, traits.number, traits.reentry});
  m_wheelStrips = {traits.upperStrip, traits.lowerStrip};
  if (traits.shownOnFind != SIZE_MAX) m_visibleOnFind = {traits.shownOnFind};
  m_colorPatch = traits.patch;
}

CEyeLashesSubPanel::CEyeLashesSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                                       CCustomPanel* owner)
    : CEyeLineSubPanel(framework, manager, content, owner, kLashTraits) {}

CEyeLinerSubPanel::CEyeLinerSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                                     CCustomPanel* owner)
    : CEyeLineSubPanel(framework, manager, content, owner, kLinerTraits) {}

int32_t CEyeLineSubPanel::CreateParts() {
  // The lower strip is filled only after the upper one had templates.
  if (!CreateColorSelector(m_traits.host)) return 0;
  if (!FillTemplateGrid(m_strips[0])) return 0;
  // The result is ignored on purpose of the return value below: a panel without lower-lid
  // templates still counts as created.
  FillTemplateGrid(m_strips[1]);
  return 1;
}

// Cuts as many characters off the end as GetFileExtensionA returns, or nothing when the traits
// keep names whole.
std::string CEyeLineSubPanel::KeptName(const std::string& name) const {
  if (!m_traits.dropsExtension) return name;
  return name.substr(0, name.size() - GetFileExtensionA(name.c_str()).size());
}

// The upper strip decides success; the lower one follows if it has an item i. With five upper
// templates and one lower, i = 1 changes the upper name and leaves the lower name as it was.
int32_t CEyeLineSubPanel::SelectTemplateByIndex(int32_t i) {
  if (!m_strips[0].grid || m_strips[0].grid->GetItemCount() <= i) return 0;
  if (CFeatureGridItem* upper = StripItem(m_strips[0], i))
    m_strips[0].name = KeptName(upper->GetTemplateName());
  if (m_strips[1].grid && m_strips[1].grid->GetItemCount() > i)
    if (CFeatureGridItem* lower = StripItem(m_strips[1], i))
      m_strips[1].name = KeptName(lower->GetTemplateName());
  return 1;
}

// The template's kind tells which lid it belongs to. The other lid keeps its name, so upper and
// lower templates combine freely, and a template of neither kind changes nothing.
bool CEyeLineSubPanel::TakeTemplate(CfgTemplate* chosen) {
  if (chosen->GetKind() == m_traits.upperKind)
    m_strips[0].name = KeptName(chosen->GetName());
  else if (chosen->GetKind() == m_traits.lowerKind)
    m_strips[1].name = KeptName(chosen->GetName());
  return true;
}

void CEyeLineSubPanel::OnTemplateSelected(CfgTemplate* chosen) {
  // No selection guard here: the panel's own selections are silent, so none reaches this.
  if (!chosen) return;
  // Must come before Apply, which copies the strip names into the block.
  TakeTemplate(chosen);
  Apply(1, 1);
}

void CEyeLineSubPanel::Apply(int32_t enable, int32_t /*recordUndo*/) {
  const bool slider = Control(m_traits.scroll) != nullptr;
  tagStyleParam* block = nullptr;
  // Switching on needs a chosen colour (-1 means none) and the slider control; switching off needs
  // neither. If the block can't be had, the panel shows itself as off.
  if (!enable || (m_color != -1 && slider)) block = CurrentBlock(true);
  if (!block) {
    ShowOnOff(false);
    return;
  }
  const EyeLineFields f = m_traits.fields(block);
  // Set when enabling but not cleared when disabling, since other effects may still use the common
  // makeup switch.
  if (enable) block->enableMakeup = 1;
  *f.enable = enable ? 1 : 0;
  *f.intensity = slider ? SliderValue(0) : kDefaultIntensity;
  // Names, intensity and colour are written when disabling too; the enable flag alone tells that
  // the effect is off.
  CopyName(f.upper, m_strips[0].name);
  CopyName(f.lower, m_strips[1].name);
  *f.color = m_color;
  // Comes after the last field is written, so that processing sees the complete section.
  Reprocess();
  ShowOnOff(enable != 0);
}

void CEyeLineSubPanel::ShowValues(int32_t color, int32_t intensity) {
  ShowTemplate(m_strips[0], m_strips[0].name);
  ShowTemplate(m_strips[1], m_strips[1].name);
  if (m_selector) m_selector->SetColor(color);
  ShowColorPatch(m_traits.patch, color);
  // A stored intensity of 0 counts as unset: 0 shows as 50, while 30 shows as 30.
  SetSliderValue(0, intensity ? intensity : kDefaultIntensity);
}

void CEyeLineSubPanel::Refresh() {
  tagStyleParam* block = CurrentBlock(false);
  const bool on = block && *m_traits.fields(block).enable;
  // Read even while the effect is off, so the stored colour is what a later Apply uses. Without a
  // block the panel keeps the colour it had.
  if (block) m_color = *m_traits.fields(block).color;
  if (on) {
    const EyeLineFields f = m_traits.fields(block);
    m_strips[0].name = NameOf(f.upper);
    m_strips[1].name = NameOf(f.lower);
    ShowValues(m_color, *f.intensity);
  } else {
    // Selecting the items only changes the strips' display; SelectTemplateByIndex then records the
    // names, which ShowValues reads. Nothing here calls Apply, so showing defaults does not switch
    // the effect on.
    SelectStripItem(m_strips[0], kDefaultItem);
    SelectStripItem(m_strips[1], kDefaultItem);
    SelectTemplateByIndex(kDefaultItem);
    ShowValues(m_color, kDefaultIntensity);
  }
  ShowOnOff(on);
}

}  // namespace MyApp
