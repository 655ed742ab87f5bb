#pragma once
// The skin-tone sub-panel: on/off, an intensity 0-100 and a tone colour picked with a colour
// selector. It follows the slider protocol of the sub-panel base without presets; a colour the user
// picks is applied at once and switches the effect (and the skin group) on.

#include "app/panels/DIYSubPanelBase.h"

namespace MyApp {

class CColorSelector;

// The tone shown whenever the effect is off (red 255, green 227, blue 209).
inline constexpr int32_t kDefaultSkinToneColor = 0x00D1E3FF;

class CSkinToneSubPanel final : public CDIYSubPanelBase {
 public:
  CSkinToneSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content, CCustomPanel* owner);
  ~CSkinToneSubPanel() override;

  void BindElements() override;
  int32_t Create() override;
  void Destroy() override;
  void Refresh() override;
  // Levels 0-2 show 25, 50 or 75 with the current colour; every level is stored.
  void SetPresetLevel(int32_t level) override;

  // The scroll bar and number box show `intensity`, the selector `color` (without calling back).
  void SetIntensityAndColor(int32_t color, int32_t intensity);
  int32_t CreateColorSelector();
  // The selector's colour-changed callback.
  static void OnColorChosen(int32_t color, Object* panel);

  int32_t GetCurrentColor() const { return m_color; }
  CColorSelector* GetColorSelector() const { return m_selector.Get(); }

 protected:
  void Apply(int32_t on, int32_t recordUndo) override;
  int32_t* EnableField(tagStyleParam* block) const override {
    return block ? &block->skinToneEnable : nullptr;
  }
  int32_t* IntensityField(tagStyleParam* block) const override {
    return block ? &block->skinToneIntensity : nullptr;
  }
  int32_t* ReentryFlag() const override;
  void FindControls() override;

 private:
  static void OnInvalidNumber(int32_t minimum, int32_t maximum, Object* panel);

  Ref<CColorSelector> m_selector;
  int32_t m_color = 0;
};

}  // namespace MyApp
