#pragma once
// The manual spot tool inside the blemish sub-panel: while it is open the photo view is in spot mode
// (each click on the result adds a round spot, filled by the edit processor). It chooses one of five
// spot sizes, keeps its own undo history of spot lists (the viewer adds one entry per spot), and
// offers Revert (every spot goes), Reset (back to the spots of the moment it opened), Undo, Redo and
// Done. Closing it turns all its changes into one undo step of the custom panel.

#include <cstdint>

#include "app/panels/DIYSubPanelBase.h"
#include "app/view/SpotToolHook.h"

namespace MyApp {

class CDeblemishPanel;
class CEditOperation;
class CEditOPHistoryMgr;
class CMediaInfo;

// The spot radii of "Chk_Spot1" to "Chk_Spot5", in image pixels at 100 %.
inline constexpr int32_t kSpotToolRadii[5] = {10, 20, 40, 60, 80};
// Usage report of opening the tool through its base operation.
inline constexpr int32_t kUsageSpotToolOpened = 3001;

class CDeSpotSubPanel : public CDIYSubPanelBase, public ISpotTool {
 public:
  // `root` is the tool's area "Dpl_ManualSpot"; `opener` the blemish panel's "Chk_BLManualOpen";
  // `blemish` the panel that owns the tool.
  CDeSpotSubPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CCustomPanel* owner,
                  Element* opener, CDeblemishPanel* blemish);
  ~CDeSpotSubPanel() override;

  // Controls, in table order.
  enum Part : size_t {
    kArea = 0,  // "Dpl_ManualSpot"
    kCaption,   // "Txt_Pen"
    kSizes,     // "Dpl_SpotSize"
    kSize1,     // "Chk_Spot1" .. "Chk_Spot5"
    kSize2,
    kSize3,
    kSize4,
    kSize5,
    kRevert,  // "Btn_SpotRevert"
    kReset,   // "Btn_SpotReset"
    kUndo,    // "Btn_SpotUndo"
    kRedo,    // "Btn_SpotRedo"
    kOk,      // "Btn_SpotOk"
    kControlCount
  };

  void BindElements() override;
  // 0 without the root or the history.
  int32_t Create() override;
  void Destroy() override;
  // On enters spot mode and refreshes; off closes with the commit.
  void Activate(int32_t flag, int32_t argument) override;
  void Refresh() override;
  // Closing: leaves spot mode, and the changes become one undo step of the custom panel.
  void Collapse() override;
  // Opening through the base operation: reports the usage, then spot mode.
  void Expand() override;
  void SetPresetLevel(int32_t level) override { m_presetLevel = level; }

  // Spot mode on or off (the custom panel, the frame, the viewer and the photo's spot image). 1 when
  // every step ran; 0 when one of them had nothing to act on (the steps before stay done).
  int32_t SetSpotMode(int32_t on);
  // The size of a size box (any other element: the smallest).
  void SetSpotSize(Element* box);
  void ShowSpotSize();
  int32_t GetSpotRadius() const { return m_radius; }
  void UpdateButtons();
  // The photo gets the operation's spot list (null: the one it had when the tool opened) and is redone.
  void ApplySpotList(CEditOperation* op);
  void Revert();
  void Reset();
  const tagSpotParam& GetSnapshot() const { return m_snapshot; }

  // ISpotTool.
  bool IsSpotToolOpen() const override { return m_active != 0; }
  bool IsToolShown() const override;
  void ChangeSpotSize(bool bigger) override;
  bool CanUndo() const override;
  bool CanRedo() const override;
  void Undo() override;
  void Redo() override;
  void CloseTool() override { Activate(0, 0); }
  CEditOPHistoryMgr* GetSpotHistory() const override { return m_history.Get(); }
  void OnSpotAdded() override;

 protected:
  void FindControls() override;

 private:
  CMediaInfo* CurrentPhoto() const;
  // The photo's spot list goes to the database so that it survives a restart.
  void StoreSpots(CMediaInfo* photo) const;
  void OnSizeHover(Element* sender, EventArgs* args);
  void OnButton(Element* sender);
  static void OnSizeProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* args);
  static void OnHoverProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* args);
  static void OnButtonProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* args);

  int32_t m_radius = kSpotToolRadii[0];
  CAppAutoPtr<CEditOPHistoryMgr> m_history;
  tagSpotParam m_snapshot{};
  Element* m_opener;           // uncounted: the blemish panel holds it and destroys the tool first
  CDeblemishPanel* m_blemish;  // uncounted: it owns this tool
};

}  // namespace MyApp
