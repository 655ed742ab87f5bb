#pragma once
// The side panel manager: the right-hand column of the edit screen. The navigator sits on top; below
// it one of two side panels, chosen by the tabs "Chk_Style" and "Chk_Beautify": the style panel
// (panel 0) and the custom panel (panel 1). It follows the current photo, showing the panel that fits
// the photo's style, and covers the column while the photo cannot be decoded.

#include <cstdint>
#include <map>

#include "app/panels/SidePanelBase.h"
#include "app/window/UIComponentBase.h"

namespace MyApp {

class CAppEventParam;
class CCustomPanel;
class CMediaInfo;
class CStylePanel;
class CStyleResource;
class ISidePanelHost;
struct tagStyleParam;

inline constexpr int32_t kStylePanelId = 0;
inline constexpr int32_t kCustomPanelId = 1;
inline constexpr int32_t kNoPanelId = 2;
// The flags of the manager's photo-set observer.
inline constexpr int32_t kSidePanelObserverFlags = 9;

// The usage level of an intensity: 1 for 0-10, one more per started 10 up to 10 for 91-100, 0
// outside 0-100.
int32_t UsageLevel(int32_t intensity);

// The navigator of the column, made by the edit screen at the first activation; the manager only
// keeps it and takes it down.
class ISideNavigator {
 public:
  virtual void Destroy() = 0;

 protected:
  virtual ~ISideNavigator() = default;
};

class CSidePanelMgr : public CUIComponentBase {
 public:
  // `root` is the main frame's "Grd_SetPlace" (holding the side panel's markup).
  CSidePanelMgr(IAPPFramework* framework, CMainWndMgr* manager, Element* root, ISidePanelHost* edit);
  ~CSidePanelMgr() override;

  void BindElements() override;
  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t active, int32_t mode) override;

  CSidePanelBase* FindPanel(int32_t id) const;
  CSidePanelBase* CreatePanel(int32_t id);
  CStylePanel* GetStylePanel() const;
  CCustomPanel* GetCustomPanel() const;
  CSidePanelBase* ShowPanel(int32_t id, CStyleResource* style, int32_t mode, int32_t noActivation);
  void ShowStylePanel(CStyleResource* style);
  void ShowCustomPanel(CStyleResource* style);
  void SyncTabChecks(int32_t id);
  // The current photo changed (the photo set's change code 1 comes here while active).
  void OnCurrentPhotoChanged(CMediaInfo* photo);
  void OnFaceDetectFinished(int32_t ready, CStyleResource* style);
  void ShowSkinSelectDlg();
  void ReportStyleUsage(const tagStyleParam* block);
  // The photo set's observer: E_FAIL while inactive.
  HRESULT OnPhotoSetChange(int32_t code, int32_t index);

  int32_t GetCurrentPanelId() const { return m_current; }
  Element* Control(size_t index) const { return index < 6 ? m_elements[index].Get() : nullptr; }
  ISidePanelHost* GetHost() const { return m_edit; }

 private:
  void ShowTabPanel(int32_t id, CStyleResource* style);
  void RegisterObserver(bool on);
  static int32_t MediaChangeProc(IUnknown* listener, int32_t code, uint32_t first, uint32_t second,
                                 CAppEventParam* param, int32_t setKind, int32_t* stop);
  static void OnClickedProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* args);

  ISidePanelHost* m_edit;      // uncounted: the edit screen outlives its side column
  Ref<Element> m_elements[6];  // "np_SidePanel", "np_SideMask", "Chk_Style", "Chk_Beautify",
                               // "Dpl_PresetStyle", "Dpl_Edit"
  int32_t m_current = kNoPanelId;
  std::map<int32_t, Ref<CSidePanelBase>> m_panels;
};

}  // namespace MyApp
