#pragma once
// The lipstick sub-panel (id 20): a colour with its patch and selector, a lipstick and a gloss
// intensity. It has no templates, and every write switches the gloss on.

#include "app/panels/MakeupSubPanel.h"

namespace MyApp {

class CLipLipstickSubPanel final : public CMakeupSubPanel {
 public:
  CLipLipstickSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content, CCustomPanel* owner);
  void Refresh() override;
  static constexpr int32_t kDefaultIntensity = 30;
  static constexpr int32_t kDefaultGloss = 20;
  // Slider pairs.
  static constexpr size_t kLipstick = 0;
  static constexpr size_t kGloss = 1;

 protected:
  int32_t CreateParts() override;
  void Apply(int32_t enable, int32_t recordUndo) override;
  int32_t* EnableField(tagStyleParam* block) const override {
    return block ? &block->lipstickEnable : nullptr;
  }

 private:
  void ShowValues(int32_t color, int32_t intensity, int32_t gloss);
};

}  // namespace MyApp
