/*
 * Adapts CMakeupSubPanel to three eye-area effects by overriding its hooks. CreateParts builds a
 * panel's parts, Refresh shows the stored values through ShowValues, and Apply takes the panel's
 * state to the style block. EnableField gives the base the address of the effect's own switch in
 * that block. The template strip and colour count used here are members inherited from the base.
 */
#pragma once
// The eye-area colour sub-panels: coloured contact lenses (id 15), iris colour (id 16) and eye shadow
// with glitter and up to four colours (id 18). Each picks a template of its kind from a strip and
// writes its section of the current photo's style block.

#include "app/panels/MakeupSubPanel.h"

namespace MyApp {

class CEyeColoredContactsPanel final : public CMakeupSubPanel {
 public:
  CEyeColoredContactsPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                           CCustomPanel* owner);
  void Refresh() override;
  static constexpr int32_t kDefaultIntensity = 50;

 protected:
  int32_t CreateParts() override;
  // An empty name on the first strip means no template is chosen, so there is nothing for an
  // intensity to act on.
  bool CanMoveSliders() const override { return !m_strips[0].name.empty(); }
  void Apply(int32_t enable, int32_t recordUndo) override;
  // A null block gives a null result, so the caller must test the pointer. It points into the
  // block and is valid only as long as the block is.
  int32_t* EnableField(tagStyleParam* block) const override {
    return block ? &block->contactLensEnable : nullptr;
  }

 private:
  void ShowValues(const std::string& name, int32_t intensity);
};

class CEyeIrisColorPanel final : public CMakeupSubPanel {
 public:
  CEyeIrisColorPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content, CCustomPanel* owner);
  void Refresh() override;
  static constexpr int32_t kDefaultIntensity = 50;

 protected:
  int32_t CreateParts() override;
  void Apply(int32_t enable, int32_t recordUndo) override;
  int32_t* EnableField(tagStyleParam* block) const override {
    return block ? &block->eyeColorEnable : nullptr;
  }

 private:
  // Takes a colour besides the intensity, unlike the ShowValues of the contact lenses.
  void ShowValues(const std::string& name, int32_t color, int32_t intensity);
};

class CEyeEyeShadowSubPanel final : public CMakeupSubPanel {
 public:
  CEyeEyeShadowSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                        CCustomPanel* owner);
  void Refresh() override;
  static constexpr int32_t kDefaultIntensity = 65;
  static constexpr int32_t kDefaultGlitter = 10;

 protected:
  int32_t CreateParts() override;
  // Stricter than the contact lenses: a named template with no colours still keeps the sliders
  // locked.
  bool CanMoveSliders() const override { return !m_strips[0].name.empty() && m_colorCount != 0; }
  bool TakeTemplate(CfgTemplate* chosen) override;
  int32_t SelectTemplateByIndex(int32_t i) override;
  void OnColorChosen(int32_t color) override { ChooseSwatchColor(color); }
  void Apply(int32_t enable, int32_t recordUndo) override;
  int32_t* EnableField(tagStyleParam* block) const override {
    return block ? &block->eyeShadowEnable : nullptr;
  }

 private:
  void ShowValues(const std::string& name, int32_t intensity, int32_t glitter);
};

}  // namespace MyApp
