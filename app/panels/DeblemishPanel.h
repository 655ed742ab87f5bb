#pragma once
// The blemish sub-panel of the custom panel's clean-up group: switches blemish removal and the
// engine's automatic blemish removal on and off, and opens the manual spot tool (CDeSpotSubPanel)
// in its body. The photo's own spot list is applied only while blemish removal is on.

#include <cstdint>

#include "app/panels/DIYSubPanelBase.h"

namespace MyApp {

class CDeSpotSubPanel;

class CDeblemishPanel : public CDIYSubPanelBase {
 public:
  CDeblemishPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content, CCustomPanel* owner);
  ~CDeblemishPanel() override;

  // Controls, in table order.
  enum Part : size_t {
    kOpen = 0,        // "Chk_BLOpen": expand
    kOnOff = 1,       // "Chk_BLOnOff": blemish removal
    kBody = 2,        // "Dpl_BL"
    kAutomatic = 3,   // "Chk_DEOnOff": the engine's automatic removal
    kManualOpen = 4,  // "Chk_BLManualOpen": opens and closes the spot tool
    kManualSpot = 5,  // "Dpl_ManualSpot": the spot tool's area
  };

  void BindElements() override;
  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t flag, int32_t argument) override;
  void Refresh() override;
  void Collapse() override;
  void Expand() override;
  void SetPresetLevel(int32_t level) override { m_presetLevel = level; }

  // Writes the two switches into the current block (one undo step and an edit when they changed).
  // The base's (on, record) pair is this panel's (blemish, automatic) pair.
  void Apply(int32_t blemish, int32_t automatic) override;
  void SetChecks(int32_t blemish, int32_t automatic);
  // After a spot was added: the blemish box on (force) or as it is.
  void SyncSpotState(int32_t force);
  CDeSpotSubPanel* GetDeSpotSubPanel() const { return m_spotTool.Get(); }
  // Creates the spot tool on its first opening, then opens or closes it.
  void OpenSpotTool(int32_t open);
  void ShowContent(int32_t show);

 protected:
  void FindControls() override;
  void OnCheckClicked(Element* sender) override;

 private:
  void OnAutoClicked();
  void OnManualOpenClicked();
  static void OnAutoProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* args);
  static void OnManualOpenProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* args);

  Ref<CDeSpotSubPanel> m_spotTool;
};

}  // namespace MyApp
