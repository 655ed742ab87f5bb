/*
 * Carries the eyebrow settings between the sub-panel's controls and the photo's style block. Apply
 * writes the controls into the block and asks for reprocessing; Refresh goes the other way and
 * falls back to defaults when eyebrows are off. The constructor's tables tie control positions to
 * the strip and sliders that the base class works with.
 */
#include "app/panels/EyeBrowsSubPanel.h"

#include "app/panels/CustomPanel.h"

namespace MyApp {
namespace {

// The enum below indexes this table by position, so the two must change together: "Scr_SE" is
// entry 3, which is kSEThickness.
constexpr SubPanelControlName kBrowNames[] = {"Chk_SE",     "Chk_SEtRI",   "Pan_SEShowhide", "Scr_SE",
                                              "Edt_SEName", "Dpl_SE",      "Pan_SEColor",    "tgd_SEFacebin",
                                              "Scr_SED",    "Edt_SEDName", "Dpl_SEColorPie"};
enum : size_t {
  kSEThickness = 3,
  kSEThicknessNumber = 4,
  kSEShown = 5,
  kSEPatch = 6,
  kSEStrip = 7,
  kSEDarkness = 8,
  kSEDarknessNumber = 9,
  kSEHost = 10
};
int32_t g_thicknessReentry = 0;
int32_t g_darknessReentry = 0;

}  // namespace

CShapeEyeBrowsSubPanel::CShapeEyeBrowsSubPanel(IAPPFramework* framework, CMainWndMgr* manager,
                                               Element* content, CCustomPanel* owner)
    : CMakeupSubPanel(framework, manager, content, owner, kSubEyeBrows, kBrowNames, std::size(kBrowNames)) {
  m_strips.push_back({kSEStrip, kKindEyeBrow, true, {}, {}, {}});
  // The order of these two entries gives kThickness (0) and kDarkness (1) their meaning; swapping
  // them would store each value in the other's field.
  m_sliders.push_back({kSEThickness, kSEThicknessNumber, &g_thicknessReentry});
  m_sliders.push_back({kSEDarkness, kSEDarknessNumber, &g_darknessReentry});
  m_wheelStrips = {kSEStrip};
  m_visibleOnFind = {kSEShown};
  m_colorPatch = kSEPatch;
}

// Both parts are attempted even if the first fails, and 1 is returned only when both succeed.
int32_t CShapeEyeBrowsSubPanel::CreateParts() {
  const int32_t selector = CreateColorSelector(kSEHost);
  const int32_t strip = FillTemplateGrid(m_strips[0]);
  return selector && strip ? 1 : 0;
}

void CShapeEyeBrowsSubPanel::Apply(int32_t enable, int32_t /*recordUndo*/) {
  const bool sliders = Control(kSEThickness) && Control(kSEDarkness);
  // Turning on needs both sliders. Turning off goes ahead without them, and a missing one then
  // stores its default below.
  tagStyleParam* block = enable && !sliders ? nullptr : CurrentBlock(true);
  if (!block) {
    ShowOnOff(false);
    return;
  }
  // Turning eyebrows on also turns on makeup as a whole; turning them off leaves that switch
  // alone, as other makeup may be using it.
  if (enable) block->enableMakeup = 1;
  block->eyeBrowEnable = enable ? 1 : 0;
  block->eyeBrowDarknessIntensity = Control(kSEDarkness) ? SliderValue(kDarkness) : kDefaultDarkness;
  block->eyeBrowThicknessIntensity = Control(kSEThickness) ? SliderValue(kThickness) : kDefaultThickness;
  block->eyeBrowColor = m_color;
  CopyName(block->eyeBrowTemplate, m_strips[0].name);
  Reprocess();
  ShowOnOff(enable != 0);
}

void CShapeEyeBrowsSubPanel::ShowValues(int32_t color, int32_t darkness, int32_t thickness) {
  ShowTemplate(m_strips[0], m_strips[0].name);
  if (m_selector) m_selector->SetColor(color);
  ShowColorPatch(kSEPatch, color);
  // A stored 0 counts as not set: thickness 0 shows as 20 and darkness 0 as 60.
  SetSliderValue(kThickness, thickness ? thickness : kDefaultThickness);
  SetSliderValue(kDarkness, darkness ? darkness : kDefaultDarkness);
}

void CShapeEyeBrowsSubPanel::Refresh() {
  tagStyleParam* block = CurrentBlock(false);
  // The colour is taken even when eyebrows are off, so both branches below show the block's own
  // colour.
  if (block) m_color = block->eyeBrowColor;
  if (block && block->eyeBrowEnable) {
    m_strips[0].name = NameOf(block->eyeBrowTemplate);
    ShowValues(m_color, block->eyeBrowDarknessIntensity, block->eyeBrowThicknessIntensity);
  } else {
    SelectStripItem(m_strips[0], 0);
    SelectTemplateByIndex(0);
    ShowValues(m_color, kDefaultDarkness, kDefaultThickness);
  }
  ShowOnOff(block && block->eyeBrowEnable);
}

}  // namespace MyApp
