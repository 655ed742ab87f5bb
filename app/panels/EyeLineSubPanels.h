#pragma once
// The twin sub-panels of lashes (id 17) and eye liner (id 14): an upper-lid and a lower-lid template
// strip, a colour with its patch and selector, and one intensity. They differ in their controls, their
// style section, their template kinds and in the names they keep: the liner drops a template name's
// file extension, the lashes keep it whole.

#include "app/panels/MakeupSubPanel.h"

namespace MyApp {

// The fields of one effect's section of the block.
struct EyeLineFields {
  int32_t* enable;
  int32_t* intensity;
  int32_t* color;
  char* upper;
  char* lower;
};

// What tells the twins apart.
struct EyeLineTraits {
  int32_t id;
  const SubPanelControlName* names;
  size_t count;
  int32_t upperKind;
  int32_t lowerKind;
  size_t scroll, number, upperStrip, lowerStrip, patch, host;
  size_t shownOnFind;  // SIZE_MAX: none
  bool dropsExtension;
  int32_t* reentry;
  EyeLineFields (*fields)(tagStyleParam* block);
};

class CEyeLineSubPanel : public CMakeupSubPanel {
 public:
  static constexpr int32_t kDefaultIntensity = 50;
  // Both strips show their second template while the effect is off.
  static constexpr int32_t kDefaultItem = 1;

  void Refresh() override;
  void OnTemplateSelected(CfgTemplate* chosen) override;
  const std::string& GetUpperName() const { return m_strips[0].name; }
  const std::string& GetLowerName() const { return m_strips[1].name; }

 protected:
  CEyeLineSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content, CCustomPanel* owner,
                   const EyeLineTraits& traits);
  int32_t CreateParts() override;
  bool TakeTemplate(CfgTemplate* chosen) override;
  int32_t SelectTemplateByIndex(int32_t i) override;
  void Apply(int32_t enable, int32_t recordUndo) override;
  int32_t* EnableField(tagStyleParam* block) const override {
    return block ? m_traits.fields(block).enable : nullptr;
  }

 private:
  std::string KeptName(const std::string& name) const;
  void ShowValues(int32_t color, int32_t intensity);

  const EyeLineTraits& m_traits;
};

class CEyeLashesSubPanel final : public CEyeLineSubPanel {
 public:
  CEyeLashesSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content, CCustomPanel* owner);
};

class CEyeLinerSubPanel final : public CEyeLineSubPanel {
 public:
  CEyeLinerSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content, CCustomPanel* owner);
};

}  // namespace MyApp
