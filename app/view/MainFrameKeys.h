#pragma once
// The main frame's keyboard and mouse dispatcher. The edit screen has no accelerator table: every
// window message that reaches the focused main window while the main frame is active is offered to
// DispatchMainFrameMessage, which decides each shortcut in code from the frame's state and performs
// its action through the host. The answer says whether the message was consumed; an unconsumed
// message goes on to the focused element as usual. The main frame is the host; the tests record.

#include <cstdint>

namespace MyApp {

// Virtual keys of the shortcuts that the platform layer does not name.
constexpr uint32_t kVkB = 'B';
constexpr uint32_t kVkD = 'D';
constexpr uint32_t kVkE = 'E';
constexpr uint32_t kVkF = 'F';
constexpr uint32_t kVkK = 'K';
constexpr uint32_t kVkL = 'L';
constexpr uint32_t kVkO = 'O';
constexpr uint32_t kVkS = 'S';
constexpr uint32_t kVkY = 'Y';
constexpr uint32_t kVkZ = 'Z';
constexpr uint32_t kVkAdd = 107;       // numeric-pad plus
constexpr uint32_t kVkSubtract = 109;  // numeric-pad minus
constexpr uint32_t kVkOemPlus = 187;   // main-keyboard plus/equals
constexpr uint32_t kVkOemMinus = 189;  // main-keyboard minus

// Usage actions sent by shortcuts.
constexpr int32_t kUsageOpenPhotos = 2301;
constexpr uint8_t kUsageOpenPhotosByKey = 2;
constexpr int32_t kUsageSaveAs = 3601;

// The custom panel's id among the side panels.
constexpr int32_t kSidePanelCustom = 1;

class IMainFrameKeyHost {
 public:
  virtual ~IMainFrameKeyHost() = default;

  // What the dispatcher reads.
  virtual bool IsFrameActive() const = 0;
  virtual bool IsGuideActive() const = 0;  // the first-run guide exists and is active
  virtual bool IsCtrlDown() const = 0;
  virtual bool IsShiftDown() const = 0;
  virtual bool HasSidePanel() const = 0;
  virtual int32_t CurrentSidePanel() const = 0;
  virtual bool HasCustomPanel() const = 0;
  virtual bool HasSpotSubPanel() const = 0;
  virtual bool IsSpotSubPanelActive() const = 0;
  virtual bool IsSpotToolShown() const = 0;
  virtual bool HasViewMgr() const = 0;
  virtual bool HasViewer() const = 0;
  virtual bool IsSpotPressed() const = 0;  // the left button that places a spot is held on the photo
  virtual bool HasPhotoSet() const = 0;
  virtual int32_t PhotoCount() const = 0;
  virtual int32_t CurrentIndex() const = 0;
  virtual bool IsFocusInTextBox() const = 0;
  virtual bool IsMouseOverWheelElement() const = 0;
  virtual bool IsMouseOverView() const = 0;
  virtual bool CanSpotUndo() const = 0;
  virtual bool CanSpotRedo() const = 0;
  // The edit screen's history in force outside the spot tool: the key points' while they are shown,
  // else the side panel's (the panel in front).
  virtual bool CanEditUndo() const = 0;
  virtual bool CanEditRedo() const = 0;

  // What the shortcuts do.
  virtual void SelectNextFace() = 0;
  virtual void DeactivateSpotTool() = 0;
  virtual void ClearFocus() = 0;
  virtual void SpaceKeyDown() = 0;
  virtual void SpaceKeyUp() = 0;
  virtual void PreviousPhoto() = 0;
  virtual void NextPhoto() = 0;
  virtual void SetCurrentIndex(int32_t index) = 0;
  virtual void RemoveAllPhotos() = 0;
  virtual void DeleteCurrentPhoto() = 0;
  virtual void ToggleCompareMode() = 0;
  virtual void OpenSkinAreaDialog() = 0;
  virtual void Export() = 0;
  virtual void ToggleActualSizeFit() = 0;
  virtual void ToggleKeypoints() = 0;
  virtual void ToggleLockFace() = 0;
  virtual void ReportUsage(int32_t action, uint8_t value) = 0;
  virtual void OpenPhotosDialog() = 0;
  virtual void ShowSaveAs() = 0;
  virtual void SpotUndo() = 0;
  virtual void SpotRedo() = 0;
  virtual void EditUndo() = 0;
  virtual void EditRedo() = 0;
  virtual void ZoomIn() = 0;
  virtual void ZoomOut() = 0;
  virtual void OpenHelpPage() = 0;
  virtual void ChangeSpotSize(bool up) = 0;
  virtual void ViewerLButtonDown() = 0;
  virtual void WheelZoom(bool zoomIn) = 0;  // one wheel step, then the navigator shows the zoom
};

// Offers one window message; true when it was consumed.
bool DispatchMainFrameMessage(IMainFrameKeyHost& host, uint32_t message, uint64_t wParam);

}  // namespace MyApp
