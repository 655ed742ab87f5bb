/*
 * Carries the blush settings between the controls and the current style block. The constructor
 * registers one strip, one slider and the swatches with the base class; TakeTemplate then records
 * a chosen template's name and colours. Apply writes that state into the block and reprocesses,
 * while Refresh goes the other way and fills the controls from the block. The name in m_strips[0]
 * and m_colorCount together decide whether there is anything to apply.
 */
#include "app/panels/BlushSubPanel.h"

#include "app/panels/CustomPanel.h"

namespace MyApp {
namespace {

constexpr SubPanelControlName kBlushNames[] = {"Chk_Blush",        "Chk_Blushtri",     "Dpl_Blush",
                                               "Scr_IntenBlush",   "Edt_BlushName",    "tgd_BlushColorS",
                                               "tgd_BlushFacebin", "Dpl_BlushColorPie"};
// These index kBlushNames, so both must change together: 3 is "Scr_IntenBlush" and 7 is
// "Dpl_BlushColorPie".
enum : size_t { kBLScroll = 3, kBLNumber = 4, kBLSwatches = 5, kBLStrip = 6, kBLHost = 7 };
int32_t g_blushReentry = 0;

}  // namespace

CMakeupBlushSubPanel::CMakeupBlushSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                                           CCustomPanel* owner)
    : CMakeupSubPanel(framework, manager, content, owner, kSubBlush, kBlushNames, std::size(kBlushNames)) {
  m_strips.push_back({kBLStrip, kKindBlush, true, {}, {}, {}});
  m_sliders.push_back({kBLScroll, kBLNumber, &g_blushReentry});
  m_wheelStrips = {kBLStrip};
  m_swatchesKeptWhenEmpty = true;
}

int32_t CMakeupBlushSubPanel::CreateParts() {
  // All three parts are created before any result is checked, so a failure of one does not keep
  // the others from being built.
  const int32_t swatches = CreateColorGrid(kBLSwatches);
  const int32_t selector = CreateColorSelector(kBLHost);
  const int32_t strip = FillTemplateGrid(m_strips[0]);
  if (Element* host = Control(kBLHost)) host->SetVisible(1);
  return swatches && selector && strip ? 1 : 0;
}

void CMakeupBlushSubPanel::Destroy() {
  m_strips[0].keys.clear();
  CMakeupSubPanel::Destroy();
}

// The name is stored even when the answer is false, as for a template without colours. The
// argument must not be null.
bool CMakeupBlushSubPanel::TakeTemplate(CfgTemplate* chosen) {
  m_strips[0].name = chosen->GetName();
  if (m_strips[0].name.empty()) return false;
  TakeTemplateColors(m_strips[0].name);
  return m_colorCount != 0;
}

// Switching off still stores intensity, template and colours, and clears blushEnable alone;
// enableMakeup is raised here but not lowered.
void CMakeupBlushSubPanel::Apply(int32_t enable, int32_t /*recordUndo*/) {
  tagStyleParam* block = nullptr;
  if (!m_strips[0].name.empty() && m_colorCount != 0 && Control(kBLScroll)) block = CurrentBlock(true);
  if (!block) {
    ShowOnOff(false);
    return;
  }
  if (enable) block->enableMakeup = 1;
  block->blushEnable = enable ? 1 : 0;
  block->blushIntensity = SliderValue(0);
  CopyName(block->blushTemplate, m_strips[0].name);
  StoreBlockColors(block->blushColors, &block->blushColorCount);
  // The block must be complete before this call, so that the new picture is made from the new
  // values.
  Reprocess();
  ShowOnOff(enable != 0);
}

// An intensity of 0 is shown as the default: 0 gives 30, while 45 stays 45.
void CMakeupBlushSubPanel::ShowValues(int32_t intensity) {
  ShowTemplate(m_strips[0], m_strips[0].name);
  SetSliderValue(0, intensity ? intensity : kDefaultIntensity);
}

void CMakeupBlushSubPanel::Refresh() {
  tagStyleParam* block = CurrentBlock(false);
  if (block) LoadBlockColors(block->blushColors, block->blushColorCount);
  if (block && block->blushEnable) {
    m_strips[0].name = NameOf(block->blushTemplate);
    // Goes back to the first swatch, since the index left from another template may lie beyond
    // this one's colours.
    m_colorIndex = 0;
    FillColorGrid(false);
    ShowValues(block->blushIntensity);
  } else {
    SelectStripItem(m_strips[0], 0);
    SelectTemplateByIndex(0);
    ShowValues(kDefaultIntensity);
  }
  ShowOnOff(block && block->blushEnable);
}

}  // namespace MyApp
