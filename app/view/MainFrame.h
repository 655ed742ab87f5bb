#pragma once
// The working area of the main window once a photo is open: the view with the before/after viewer,
// the photo bin, the side panel's place and the remove-all and export buttons. The frame makes the
// view manager, the bin and the side panel on its first activation, routes the photo-set and
// face-detection notifications to them, carries the commands that act on the whole edit screen, and
// answers the keyboard and mouse dispatcher's questions about its state.

#include <cstdint>
#include <string>
#include <vector>

#include "app/mainwnd/AppMenus.h"
#include "app/mainwnd/EditScreen.h"
#include "app/view/EditServices.h"
#include "app/view/MainFrameKeys.h"
#include "app/view/PhotoBin.h"
#include "app/view/SidePanelHook.h"
#include "app/view/SpotToolHook.h"
#include "app/view/ViewMgr.h"
#include "app/window/UIComponentBase.h"

namespace MyApp {

class CAdjustKeypointsMgr;
class CDeleteWaringDlg;
class CNavigatorMgr;

// The markup of the frame and of the side panel under the program folder's "UI".
inline constexpr const wchar_t* kMainFrameMarkup = L"LX_MainFrame.xml";
inline constexpr const wchar_t* kSidePanelMarkup = L"LX_SidePanel.xml";
// Usage actions of the frame.
inline constexpr int32_t kUsageFrameCreated = 2201;
inline constexpr int32_t kUsageRemoveAll = 2902;
inline constexpr int32_t kUsageExport = 2903;

class CUIMainFrame : public CUIPluginBase, public IEditScreen, public IMainFrameKeyHost, public IMenuFrame {
 public:
  CUIMainFrame(IAPPFramework* framework, CMainWndMgr* manager, Element* host,
               const tagEditScreenServices& services, SidePanelFactory sidePanel = {});
  ~CUIMainFrame() override;

  // IEditScreen.
  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t active, int32_t mode) override;
  int32_t IsScreenActive() const override { return m_active; }
  int32_t OnMediaChange(int32_t code, uint32_t first, uint32_t second, CAppEventParam* param) override;
  bool DispatchMessage(uint32_t message, uint64_t wParam) override;
  void FocusViewer() override;
  void BindElements() override;

  // IMenuFrame: the edit screen's share of the menus' state and actions.
  void FillMenuState(MenuStateInput* in) override;
  bool RunMenuAction(MenuAction action) override;

  void UpdateCommandStates();
  int32_t ShowDeleteWarning(Element* element, int32_t kind);
  void AddWheelElement(Element* element);
  void RemoveWheelElement(Element* element);
  size_t WheelElementCount() const { return m_wheel.size(); }
  Element* GetCenterGrid() const { return m_bound[1].Get(); }
  void RemovePhotos(const std::vector<std::wstring>& paths);
  void ReapplyCurrentEdit(int32_t first, int32_t second);
  void EnableStyleItems(bool enable);
  // What the view manager asks of the frame.
  void RefreshCurrentBinItem();
  void OnCurrentFacesKnown() {}
  void ResetNavigator();

  CViewMgr* GetViewMgr() const { return m_view.Get(); }
  CMediaBinMgr* GetPhotoBin() const { return m_bin.Get(); }
  CNavigatorMgr* GetNavigator() const { return m_navigator.Get(); }
  IMainFrameSidePanel* GetSidePanel() const { return m_sidePanel; }
  const tagEditScreenServices& Services() const { return m_services; }
  Element* GetBound(const char* name) const;

  // The dispatcher's host: what it reads.
  bool IsFrameActive() const override { return m_active != 0; }
  bool IsGuideActive() const override;
  bool IsCtrlDown() const override;
  bool IsShiftDown() const override;
  bool HasSidePanel() const override { return m_sidePanel != nullptr; }
  int32_t CurrentSidePanel() const override { return m_sidePanel ? m_sidePanel->GetCurrentPanelId() : -1; }
  bool HasCustomPanel() const override { return m_sidePanel != nullptr; }
  bool HasSpotSubPanel() const override { return SpotTool() != nullptr; }
  bool IsSpotSubPanelActive() const override { return SpotTool() && SpotTool()->IsSpotToolOpen(); }
  bool IsSpotToolShown() const override { return SpotTool() && SpotTool()->IsToolShown(); }
  bool HasViewMgr() const override { return m_view.Get() != nullptr; }
  bool HasViewer() const override { return m_view && m_view->GetViewer(); }
  bool IsSpotPressed() const override;
  bool HasPhotoSet() const override { return m_services.photos != nullptr; }
  int32_t PhotoCount() const override;
  int32_t CurrentIndex() const override;
  bool IsFocusInTextBox() const override;
  bool IsMouseOverWheelElement() const override;
  bool IsMouseOverView() const override;
  bool CanSpotUndo() const override { return SpotTool() && SpotTool()->CanUndo(); }
  bool CanSpotRedo() const override { return SpotTool() && SpotTool()->CanRedo(); }
  bool CanEditUndo() const override;
  bool CanEditRedo() const override;

  // The dispatcher's host: the commands.
  void SelectNextFace() override {
    if (m_view) m_view->SelectNextFace();
  }
  void DeactivateSpotTool() override {
    if (SpotTool()) SpotTool()->CloseTool();
  }
  void ClearFocus() override;
  void SpaceKeyDown() override;
  void SpaceKeyUp() override;
  void PreviousPhoto() override;
  void NextPhoto() override;
  void SetCurrentIndex(int32_t index) override;
  void RemoveAllPhotos() override;
  void DeleteCurrentPhoto() override;
  void ToggleCompareMode() override;
  void OpenSkinAreaDialog() override;
  void Export() override;
  void ToggleActualSizeFit() override;
  void ToggleKeypoints() override;
  void ToggleLockFace() override;
  void ReportUsage(int32_t action, uint8_t value) override;
  void OpenPhotosDialog() override;
  void ShowSaveAs() override;
  void SpotUndo() override {
    if (SpotTool()) SpotTool()->Undo();
  }
  void SpotRedo() override {
    if (SpotTool()) SpotTool()->Redo();
  }
  void EditUndo() override;
  void EditRedo() override;
  void ZoomIn() override;
  void ZoomOut() override;
  void OpenHelpPage() override;
  void ChangeSpotSize(bool up) override;
  void ViewerLButtonDown() override;
  // The manual spot tool opened (1) or closed (0): the tool bar's face modes end and the viewer
  // takes clicks as spots. 0 without a viewer.
  int32_t SetSpotMode(int32_t on);
  ISpotTool* SpotTool() const { return m_sidePanel ? m_sidePanel->GetSpotTool() : nullptr; }
  void WheelZoom(bool zoomIn) override;

 protected:
  // The value reported with the frame's creation.
  virtual uint8_t CreatedUsageValue() const { return 0; }

 private:
  CMediaInfo* CurrentPhoto() const;  // with a reference
  // The key-point mode's manager while the key points are shown, else null.
  CAdjustKeypointsMgr* ShownKeyPoints() const;
  bool CurrentHasFace() const;
  void ClearEverything();
  void ShowAfterExport(const std::wstring& shownPath);
  // One zoom step on the viewer, then the navigator shows the zoom.
  void WheelStep(bool zoomIn, bool aboutPointer);
  void LoadSidePanelMarkup();
  void RegisterFaceObservers(bool on);
  static void FaceProc(IUnknown* listener, int32_t event, const std::wstring& path);
  int32_t OnFaceDetect(int32_t event, const std::wstring& path);
  static void OnControl(Object* listener, EventManager* sender, EventArgs* args);

  tagEditScreenServices m_services;
  SidePanelFactory m_sidePanelFactory;
  // "Grd_SetPlace", "Grd_Center", "np_Viewer", "tgd_photobin", "Btn_RemoveAll", "Btn_BinAddPhoto",
  // "Btn_Export", "Dpl_BinRoot", "np_MainMask".
  Ref<Element> m_bound[9];
  std::vector<Ref<Element>> m_wheel;
  Ref<CViewMgr> m_view;
  Ref<CMediaBinMgr> m_bin;
  Ref<CNavigatorMgr> m_navigator;  // the picture and zoom in the viewer's corner
  Ref<PubQuillon::Object> m_sidePanelObject;
  IMainFrameSidePanel* m_sidePanel = nullptr;  // the object above, as its panel
  Ref<CDeleteWaringDlg> m_deleteWarning;
  bool m_observing = false;
};

// The program's edit screen for the main window, with the side panel of SetSidePanelFactory.
void RegisterEditScreen();
void SetSidePanelFactory(SidePanelFactory factory);
const SidePanelFactory& GetSidePanelFactory();
// The services of the main window's environment.
tagEditScreenServices EditServicesOf(const CMainWndMgr& manager);

}  // namespace MyApp
