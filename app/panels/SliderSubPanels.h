#pragma once
// The sub-panels set by one on/off check box and one intensity 0-100: ten through the standard
// slider protocol of the sub-panel base, the dark-circle removal through its on/off check box alone.
// Each is its own class under a fixed sub-panel id; what differs between them is the control table,
// the block fields, the group and, for bright skin and lift cheek, a rule or two of their own.

#include "app/panels/DIYSubPanelBase.h"

namespace MyApp {

// The standard slider panel over one enable and one intensity field of the block. `Names` is the
// class's control table, `Flag` its number-box re-entry flag.
class CSliderSubPanel : public CDIYSubPanelBase {
 public:
  using Field = int32_t tagStyleParam::*;
  CSliderSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content, CCustomPanel* owner,
                  int32_t id, SubPanelGroup group, const SubPanelControlName* names, Field enable,
                  Field intensity, int32_t* reentry)
      : CDIYSubPanelBase(framework, manager, content, owner, id, group, names, 8),
        m_enable(enable),
        m_intensity(intensity),
        m_reentry(reentry) {}

 protected:
  int32_t* EnableField(tagStyleParam* block) const override { return block ? &(block->*m_enable) : nullptr; }
  int32_t* IntensityField(tagStyleParam* block) const override {
    return block ? &(block->*m_intensity) : nullptr;
  }
  int32_t* ReentryFlag() const override { return m_reentry; }

 private:
  Field m_enable;
  Field m_intensity;
  int32_t* m_reentry;  // the class's flag (static storage)
};

class CSkinSoftSkinSubPanel final : public CSliderSubPanel {
 public:
  CSkinSoftSkinSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                        CCustomPanel* owner);
};
class CSkinRemoveShineSubPanel final : public CSliderSubPanel {
 public:
  CSkinRemoveShineSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                           CCustomPanel* owner);
};
class CFaceSlimFaceSubPanel final : public CSliderSubPanel {
 public:
  CFaceSlimFaceSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                        CCustomPanel* owner);
};
class CEyeBrightenEyeSubPanel final : public CSliderSubPanel {
 public:
  CEyeBrightenEyeSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                          CCustomPanel* owner);
};
class CEyeEnlargeEyeSubPanel final : public CSliderSubPanel {
 public:
  CEyeEnlargeEyeSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                         CCustomPanel* owner);
};
class CFaceEnhanceNoseSubPanel final : public CSliderSubPanel {
 public:
  CFaceEnhanceNoseSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                           CCustomPanel* owner);
};
class CLipDeepenSmileSubPanel final : public CSliderSubPanel {
 public:
  CLipDeepenSmileSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                          CCustomPanel* owner);
};
class CLipWhitenTeethSubPanel final : public CSliderSubPanel {
 public:
  CLipWhitenTeethSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                          CCustomPanel* owner);
};

// Bright skin starts at the medium preset (50), and a refresh of a switched-off effect leaves the
// slider as it is.
class CSkinBrightSubPanel final : public CSliderSubPanel {
 public:
  CSkinBrightSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content, CCustomPanel* owner);
  void Refresh() override;

 protected:
  void FindControls() override;
};

// Lift cheek writes both fields and re-edits on every apply; a stored intensity of 0 shows as 25.
class CFaceLifeCheekSubPanel final : public CSliderSubPanel {
 public:
  CFaceLifeCheekSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                         CCustomPanel* owner);
  void Refresh() override;

 protected:
  void Apply(int32_t on, int32_t recordUndo) override;

 private:
  // SetIntensity, with 25 for a stored 0.
  void SetIntensityOrDefault(int32_t value);
};

// Dark-circle removal: one on/off check box, no slider.
class CSkinRemoveCircleSubPanel final : public CDIYSubPanelBase {
 public:
  CSkinRemoveCircleSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                            CCustomPanel* owner);
  void BindElements() override;
  int32_t Create() override;
  void Refresh() override;
  void Activate(int32_t /*flag*/, int32_t /*argument*/) override {}
  void Expand() override {}
  void Collapse() override {}
  void SetPresetLevel(int32_t level) override { m_presetLevel = level; }

 protected:
  void Apply(int32_t on, int32_t recordUndo) override;
  void OnCheckClicked(Element* sender) override;
};

}  // namespace MyApp
