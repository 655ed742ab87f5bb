#pragma once
// The program's side panel: the side panel manager as the main frame's side panel, and the edit
// screen around it (the main frame, its view manager and photo bin, the main window and the
// framework) as the panels' host. RegisterSidePanel hands its factory to the main frame.

#include <cstdint>
#include <string>

#include "app/panels/PanelHost.h"
#include "app/panels/SidePanelMgr.h"
#include "app/view/SidePanelHook.h"

namespace MyApp {

class CUIMainFrame;

// The host base comes first: the manager keeps a pointer to it from its constructor on.
class CEditScreenSidePanel final : public ISidePanelHost, public CSidePanelMgr, public IMainFrameSidePanel {
 public:
  CEditScreenSidePanel(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CUIMainFrame* frame);
  ~CEditScreenSidePanel() override;

  // Both sides' ask for the skin-area dialog (the frame's command and the custom panel's button): it
  // opens over the main window for the current photo.
  void ShowSkinSelectDlg() override;

  // IMainFrameSidePanel over the manager.
  int32_t Create() override { return CSidePanelMgr::Create(); }
  void Destroy() override { CSidePanelMgr::Destroy(); }
  void Activate(int32_t active, int32_t mode) override { CSidePanelMgr::Activate(active, mode); }
  int32_t GetCurrentPanelId() const override { return CSidePanelMgr::GetCurrentPanelId(); }
  void OnFaceDetectFinished(int32_t ready, CStyleResource* style) override {
    CSidePanelMgr::OnFaceDetectFinished(ready, style);
  }
  void EnableStyleItems(int32_t enable) override;
  bool CanPanelUndo() const override;
  bool CanPanelRedo() const override;
  void PanelUndo() override;
  void PanelRedo() override;
  bool IsSpotToolActive() const override;
  ISpotTool* GetSpotTool() const override;

  // ISidePanelHost over the edit screen.
  CMediaInfo* GetCurrentPhoto() override;
  CMediaFileSetMgr* GetPhotoSet() override;
  CLumetrixEditResLoader* GetEditResLoader() override;
  bool HasMainFrame() override { return m_frame != nullptr; }
  bool HasEditProcessor() override;
  int32_t EditCurrentPhoto(int32_t kind, const tagStyleParam* block, int32_t synchronous,
                           int32_t force) override;
  int32_t EditCurrentPhotoSpotsOnly(int32_t synchronous) override;
  void UpdateBinItem(const std::wstring& path) override;
  void RefreshVisibleBinItems() override;
  void UpdateCommandStates() override;
  void ShowWaitMessage(int32_t show, const std::wstring& text) override;
  void AddWheelElement(PubQuillon::Element* element) override;
  void RemoveWheelElement(PubQuillon::Element* element) override;
  int32_t ShowDeleteWarning(int32_t kind) override;
  void ShowStartGuideSteps(int32_t first, int32_t last) override;
  int32_t ShowMessageBox(const std::wstring& text, uint32_t buttons, int32_t icon) override;
  IAPPProfile* GetProfile() override;
  std::string GetCustomStyleFolder() override;
  std::wstring GetUiFile(const wchar_t* name) override;
  std::wstring LoadString(const char* id) override;
  void ReportUsage(int32_t action, int32_t value) override;
  int32_t ParseNumberInRange(int32_t fallback, const wchar_t* text, int32_t minimum, int32_t maximum,
                             const wchar_t* suffix, int32_t* error) override;
  PubQuillon::Application* GetUIApplication() override;
  PubQuillon::Window* GetMainWindow() override;
  HRESULT AddTimerCallback(const TimerCallbackInfo* info, uint32_t intervalMs) override;
  HRESULT RemoveTimerCallback(const TimerCallbackInfo* info) override;
  int32_t SetSpotMode(int32_t on) override;
  void SetViewerSpotSize(int32_t radius) override;
  void SetSpotCursor(int32_t show, double y, int32_t radius) override;

 private:
  CUIMainFrame* m_frame;  // uncounted: the frame owns this panel
};

// The factory that makes a CEditScreenSidePanel, and the program's call that hands it to the main frame.
SidePanelFactory EditScreenSidePanelFactory();
void RegisterSidePanel();

}  // namespace MyApp
