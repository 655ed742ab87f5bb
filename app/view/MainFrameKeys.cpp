/*
 * Sorts one window message into the key, character or wheel handler, each of which tests the
 * host's state and then calls its commands. No state is kept between messages: a Frame is built
 * for each one, with the answer whether the spot tool is open taken once, before any command can
 * change it. A handler returns true to consume the message and false to let it go on.
 */
#include "app/view/MainFrameKeys.h"

#include "platform/NativeWindow.h"

namespace MyApp {

namespace {

struct Frame {
  IMainFrameKeyHost& host;
  bool spotTool;  // the custom panel's manual spot tool is open

  bool Ctrl() const { return host.IsCtrlDown(); }
  bool PhotoShown() const { return host.HasPhotoSet() && host.PhotoCount() > 0 && host.CurrentIndex() != -1; }
  bool CurrentPhoto() const { return host.HasPhotoSet() && host.CurrentIndex() >= 0; }
};

// The order matters: each question about a panel is asked only after the host has said that the
// panel exists.
bool IsSpotToolOn(const IMainFrameKeyHost& host) {
  return host.HasSidePanel() && host.CurrentSidePanel() == kSidePanelCustom && host.HasCustomPanel() &&
         host.HasSpotSubPanel() && host.IsSpotSubPanelActive();
}

// Enter with the spot tool off: leaves a text box.
bool LeaveTextBox(Frame& f) {
  if (!f.host.IsFocusInTextBox()) return false;
  f.host.ClearFocus();
  return true;
}

// Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo: the spot tool's history while it is open, else the
// edit screen's history in force (the key points' while they are shown, else the side panel's).
bool UndoRedo(Frame& f, bool redo) {
  // The key is consumed even when there is nothing to undo or redo. An open spot tool with an
  // empty history does not fall back to the edit screen's history.
  IMainFrameKeyHost& h = f.host;
  if (f.spotTool) {
    if (redo) {
      if (h.CanSpotRedo()) h.SpotRedo();
    } else if (h.CanSpotUndo()) {
      h.SpotUndo();
    }
  } else if (redo) {
    if (h.CanEditRedo()) h.EditRedo();
  } else if (h.CanEditUndo()) {
    h.EditUndo();
  }
  return true;
}

// A Ctrl shortcut that needs the spot tool off: runs action and is consumed.
template <typename Action>
bool CtrlOffSpot(Frame& f, Action action) {
  // Returning false hands the key on, so with the spot tool open Ctrl+E neither exports nor is
  // consumed.
  if (!f.Ctrl() || f.spotTool) return false;
  action();
  return true;
}

bool KeyDown(Frame& f, uint32_t key) {
  IMainFrameKeyHost& h = f.host;
  switch (key) {
    case plat::VK_TAB:
      if (!f.Ctrl()) return false;
      if (h.HasViewMgr()) h.SelectNextFace();
      return true;
    case plat::VK_RETURN:
      if (f.spotTool) {
        h.DeactivateSpotTool();
        return true;
      }
      return LeaveTextBox(f);
    case plat::VK_ESCAPE:
      if (!f.spotTool) return false;
      h.DeactivateSpotTool();
      return true;
    case plat::VK_SPACE:
      // Space has three outcomes. A view manager without a viewer lets it pass, a closed spot tool
      // makes it act like Enter, and an open one starts the hold that SpaceKeyUp ends.
      if (h.HasViewMgr() && !h.HasViewer()) return false;
      if (!h.HasViewMgr() || !f.spotTool) return LeaveTextBox(f);
      if (h.IsSpotPressed()) return false;
      h.SpaceKeyDown();
      return true;
    case plat::VK_PRIOR:
      if (f.spotTool) return false;
      h.PreviousPhoto();
      return true;
    case plat::VK_NEXT:
      if (f.spotTool) return false;
      h.NextPhoto();
      return true;
    case plat::VK_END:
      if (f.spotTool || !h.HasPhotoSet()) return false;
      // With 5 photos this selects index 4. A single photo, or one already last, stays as it is,
      // yet the key is consumed.
      if (h.PhotoCount() > 1 && h.CurrentIndex() != h.PhotoCount() - 1) h.SetCurrentIndex(h.PhotoCount() - 1);
      return true;
    case plat::VK_HOME:
      if (f.spotTool || !h.HasPhotoSet()) return false;
      if (h.PhotoCount() > 1 && h.CurrentIndex() != 0) h.SetCurrentIndex(0);
      return true;
    case plat::VK_DELETE:
      if (f.spotTool || !f.CurrentPhoto()) return false;
      if (h.IsShiftDown()) {
        h.RemoveAllPhotos();
      } else {
        h.DeleteCurrentPhoto();
      }
      return true;
    case kVkB:
      if (!f.Ctrl() || !f.PhotoShown()) return false;
      h.ToggleCompareMode();
      return true;
    case kVkD:
      return CtrlOffSpot(f, [&] { h.OpenSkinAreaDialog(); });
    case kVkE:
      return CtrlOffSpot(f, [&] { h.Export(); });
    case kVkF:
      if (!f.Ctrl() || !f.PhotoShown()) return false;
      h.ToggleActualSizeFit();
      return true;
    case kVkK:
      return CtrlOffSpot(f, [&] { h.ToggleKeypoints(); });
    case kVkL:
      return CtrlOffSpot(f, [&] { h.ToggleLockFace(); });
    case kVkO:
      return CtrlOffSpot(f, [&] {
        h.ReportUsage(kUsageOpenPhotos, kUsageOpenPhotosByKey);
        h.OpenPhotosDialog();
      });
    case kVkS:
      if (!f.Ctrl() || f.spotTool || !f.CurrentPhoto()) return false;
      h.ReportUsage(kUsageSaveAs, 1);
      h.ShowSaveAs();
      return true;
    case kVkZ:
      if (!f.Ctrl()) return false;
      return UndoRedo(f, h.IsShiftDown());
    case kVkY:
      if (!f.Ctrl()) return false;
      return UndoRedo(f, true);
    case kVkAdd:
    case kVkOemPlus:
      if (!f.PhotoShown()) return false;
      h.ZoomIn();
      return true;
    case kVkSubtract:
    case kVkOemMinus:
      if (!f.PhotoShown()) return false;
      h.ZoomOut();
      return true;
    case plat::VK_F1:
      h.OpenHelpPage();
      return true;
    default:
      return false;
  }
}

bool Character(Frame& f, uint64_t ch) {
  if (ch != ']' && ch != '[') return false;
  IMainFrameKeyHost& h = f.host;
  // The viewer is asked about only when there is a view manager. A spot being placed keeps its
  // size, since the brackets are refused while the button is held.
  if (h.HasViewMgr() && (!h.HasViewer() || h.IsSpotPressed())) return false;
  if (!h.HasSidePanel()) return true;
  if (!h.HasCustomPanel() || !h.HasSpotSubPanel() || !h.IsSpotSubPanelActive()) return false;
  h.ChangeSpotSize(ch == ']');
  return true;
}

bool Wheel(Frame& f, uint64_t wParam) {
  IMainFrameKeyHost& h = f.host;
  // While the spot tool is shown the wheel is swallowed, so the photo does not zoom under it.
  if (f.spotTool && h.IsSpotToolShown()) return true;
  if (h.IsMouseOverWheelElement() || !h.IsMouseOverView()) return false;
  if (f.PhotoShown() && h.HasViewMgr() && h.HasViewer()) {
    // The high word is a signed distance: 0x0078 is 120 and zooms in, 0xFF88 becomes -120 and
    // zooms out. Without the signed cast the second would read as 65416 and zoom in.
    const auto delta = static_cast<int16_t>(static_cast<uint16_t>((wParam >> 16) & 0xFFFF));
    h.WheelZoom(delta > 0);
  }
  return false;
}

}  // namespace

bool DispatchMainFrameMessage(IMainFrameKeyHost& host, uint32_t message, uint64_t wParam) {
  if (!host.IsFrameActive() || host.IsGuideActive()) return false;
  Frame f{host, IsSpotToolOn(host)};
  switch (message) {
    case plat::WM_KEYDOWN:
      return KeyDown(f, static_cast<uint32_t>(wParam));
    case plat::WM_KEYUP:
      // The release does not ask for the spot tool, so a hold begun with it still ends if the tool
      // has closed meanwhile.
      if (wParam == plat::VK_SPACE && host.HasViewMgr() && host.HasViewer()) host.SpaceKeyUp();
      return false;
    case plat::WM_CHAR:
      return Character(f, wParam);
    case plat::WM_LBUTTONDOWN:
      if (host.HasViewMgr() && host.HasViewer()) host.ViewerLButtonDown();
      return false;
    case plat::WM_MOUSEWHEEL:
      return Wheel(f, wParam);
    default:
      return false;
  }
}

}  // namespace MyApp
