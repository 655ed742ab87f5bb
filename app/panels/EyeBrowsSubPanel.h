#pragma once
// The eyebrow sub-panel (id 19): a strip of brow templates, a colour with its patch and selector, and
// two sliders, thickness and darkness.

#include "app/panels/MakeupSubPanel.h"

namespace MyApp {

class CShapeEyeBrowsSubPanel final : public CMakeupSubPanel {
 public:
  CShapeEyeBrowsSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                         CCustomPanel* owner);
  void Refresh() override;
  static constexpr int32_t kDefaultThickness = 20;
  static constexpr int32_t kDefaultDarkness = 60;
  // Slider pairs.
  static constexpr size_t kThickness = 0;
  static constexpr size_t kDarkness = 1;

 protected:
  int32_t CreateParts() override;
  void Apply(int32_t enable, int32_t recordUndo) override;
  int32_t* EnableField(tagStyleParam* block) const override {
    return block ? &block->eyeBrowEnable : nullptr;
  }

 private:
  void ShowValues(int32_t color, int32_t darkness, int32_t thickness);
};

}  // namespace MyApp
