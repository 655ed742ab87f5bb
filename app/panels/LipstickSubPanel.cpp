/*
 * Writes one lip colour and two intensities into a style block and shows them again from it. The
 * constructor fills the tables the base class works from; the base then calls Apply when the user
 * changes something, while Refresh goes the other way, from block to controls.
 */
#include "app/panels/LipstickSubPanel.h"

#include "app/panels/CustomPanel.h"

namespace MyApp {
namespace {

constexpr SubPanelControlName kLipNames[] = {
    "Chk_Lipstick", "Chk_LipsticktRI", "Pan_LPShowhide",  "Scr_LP",      "Edt_LPName",
    "Dpl_6",        "Scr_LPG",         "Edt_LPGlossName", "Pan_LPColor", "Dpl_LPColorPie"};
// Indexes into kLipNames, so both must keep the same order: 3 is Scr_LP, 9 is Dpl_LPColorPie.
enum : size_t {
  kLPScroll = 3,
  kLPNumber = 4,
  kLPShown = 5,
  kLPGloss = 6,
  kLPGlossNumber = 7,
  kLPPatch = 8,
  kLPHost = 9
};
int32_t g_lipReentry = 0;
int32_t g_glossReentry = 0;

}  // namespace

CLipLipstickSubPanel::CLipLipstickSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                                           CCustomPanel* owner)
    : CMakeupSubPanel(framework, manager, content, owner, kSubLipstick, kLipNames, std::size(kLipNames)) {
  // The order must match kLipstick (0) and kGloss (1), by which Apply and ShowValues address the
  // pairs.
  m_sliders.push_back({kLPScroll, kLPNumber, &g_lipReentry});
  m_sliders.push_back({kLPGloss, kLPGlossNumber, &g_glossReentry});
  m_visibleOnFind = {kLPShown};
  m_colorPatch = kLPPatch;
}

int32_t CLipLipstickSubPanel::CreateParts() {
  return CreateColorSelector(kLPHost);
}

void CLipLipstickSubPanel::Apply(int32_t enable, int32_t /*recordUndo*/) {
  const bool sliders = Control(kLPScroll) && Control(kLPGloss);
  // Switching on needs both scroll bars, else nothing is written and the box is unchecked.
  // Switching off works without them and stores 30 or 20 for a missing bar.
  tagStyleParam* block = enable && !sliders ? nullptr : CurrentBlock(true);
  if (!block) {
    ShowOnOff(false);
    return;
  }
  if (enable) block->enableMakeup = 1;
  block->lipstickEnable = enable ? 1 : 0;
  block->lipGlossEnable = 1;
  block->lipGlossIntensity = Control(kLPGloss) ? SliderValue(kGloss) : kDefaultGloss;
  block->lipstickIntensity = Control(kLPScroll) ? SliderValue(kLipstick) : kDefaultIntensity;
  block->lipstickColor = m_color;
  Reprocess();
  ShowOnOff(enable != 0);
}

void CLipLipstickSubPanel::ShowValues(int32_t color, int32_t intensity, int32_t gloss) {
  if (m_selector) m_selector->SetColor(color);
  ShowColorPatch(kLPPatch, m_color);
  SetSliderValue(kLipstick, intensity);
  SetSliderValue(kGloss, gloss);
}

void CLipLipstickSubPanel::Refresh() {
  tagStyleParam* block = CurrentBlock(false);
  // Set before the selector gets the colour, so OnColorChosen would drop the same colour if it
  // were reported back.
  m_color = block ? block->lipstickColor : kDefaultLipstickColor;
  if (block && block->lipstickEnable)
    ShowValues(m_color, block->lipstickIntensity, block->lipGlossEnable ? block->lipGlossIntensity : 0);
  else
    ShowValues(m_color, kDefaultIntensity, kDefaultGloss);
  ShowOnOff(block && block->lipstickEnable);
}

}  // namespace MyApp
