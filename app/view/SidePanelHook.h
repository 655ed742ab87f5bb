#pragma once
// How the main frame reaches the side panel on its right without depending on it: the side panel's
// library gives the program a factory, the program hands it to the main frame, and the frame makes the
// panel on "Grd_SetPlace" on its first activation. Without a factory the frame has no side panel and
// every command that needs one does nothing.

#include <cstdint>
#include <functional>

#include "ui/core/Object.h"
#include "ui/window/Element.h"

namespace MyApp {

class IAPPFramework;
class ISpotTool;
class CMainWndMgr;
class CUIMainFrame;
class CStyleResource;

// Panel ids of the side panel.
inline constexpr int32_t kSidePanelStyle = 0;

class IMainFrameSidePanel {
 public:
  virtual ~IMainFrameSidePanel() = default;
  virtual int32_t Create() = 0;
  virtual void Destroy() = 0;
  virtual void Activate(int32_t active, int32_t mode) = 0;
  // 0 the style panel, 1 the custom panel.
  virtual int32_t GetCurrentPanelId() const = 0;
  // Face detection of the current photo finished (ready: at least one face).
  virtual void OnFaceDetectFinished(int32_t ready, CStyleResource* style) = 0;
  virtual void EnableStyleItems(int32_t enable) = 0;
  virtual bool IsSpotToolActive() const { return false; }
  // The custom panel's manual spot tool once it was made, else null.
  virtual ISpotTool* GetSpotTool() const { return nullptr; }
  virtual void ShowSkinSelectDlg() {}
  // Undo and redo over the history of the panel in front (the style panel's picks, the custom
  // panel's changes).
  virtual bool CanPanelUndo() const { return false; }
  virtual bool CanPanelRedo() const { return false; }
  virtual void PanelUndo() {}
  virtual void PanelRedo() {}
};

// Makes the side panel over its host; the object owns the panel, which it also is.
using SidePanelFactory = std::function<PubQuillon::Ref<PubQuillon::Object>(
    IAPPFramework* framework, CMainWndMgr* manager, PubQuillon::Element* host, CUIMainFrame* frame)>;

}  // namespace MyApp
