#pragma once
// The blush sub-panel (id 12): a strip of blush templates, a swatch per colour layer of the current
// template, a colour selector that edits the selected swatch's colour, and one intensity.

#include "app/panels/MakeupSubPanel.h"

namespace MyApp {

class CMakeupBlushSubPanel final : public CMakeupSubPanel {
 public:
  CMakeupBlushSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content, CCustomPanel* owner);
  void Refresh() override;
  void Destroy() override;
  static constexpr int32_t kDefaultIntensity = 30;

 protected:
  int32_t CreateParts() override;
  bool CanMoveSliders() const override { return !m_strips[0].name.empty() && m_colorCount != 0; }
  bool TakeTemplate(CfgTemplate* chosen) override;
  int32_t SelectTemplateByIndex(int32_t i) override { return SelectTemplateAndColors(i); }
  void OnColorChosen(int32_t color) override { ChooseSwatchColor(color); }
  void Apply(int32_t enable, int32_t recordUndo) override;
  int32_t* EnableField(tagStyleParam* block) const override { return block ? &block->blushEnable : nullptr; }

 private:
  void ShowValues(int32_t intensity);
};

}  // namespace MyApp
