#pragma once
// The view tool bar's logic without elements: which of its controls show, are checked or enabled,
// how the key-point and lock-face check boxes move the face-mode state and what they ask of the view
// manager and the viewer, the width of the face strip, the next face to select and the file name
// shown over the photo. CViewToolBar applies the control states to its elements.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/view/ViewStateRules.h"

namespace MyApp {

// The tool bar's named elements, in the order they are bound.
enum ViewToolBarControl : int32_t {
  kBarInfo = 0,
  kBarFileName,
  kBarSize,
  kBarRefreshFace,
  kBarShowKeypoints,
  kBarShowDemo,
  kBarLockFace,
  kBarControlCount
};
extern const std::array<const char*, kBarControlCount> kViewToolBarElementNames;

// Usage actions the check boxes report, with their byte values.
constexpr int32_t kUsageShowKeypoints = 3101;
constexpr int32_t kUsageShowKeypointsValue = 2;
constexpr int32_t kUsageLockFace = 2402;
constexpr int32_t kUsageLockFaceValue = 1;
// The face strip shows at most this many templates; the rest scroll.
constexpr int32_t kFaceStripVisibleFaces = 5;
// The file name over the photo keeps at most this many characters.
constexpr std::size_t kBarFileNameMax = 260;

// The width of "TMG_portrait" for n faces with templates w wide: n × w + (4n − 4) + 42, at most that
// of five faces.
int32_t FaceStripWidth(int32_t faces, int32_t templateWidth);
// The face after selected, wrapping; -1 when nothing is to change (fewer than two faces, or no valid
// selection).
int32_t NextFaceIndex(int32_t selected, int32_t count);

// What the tool bar asks of its owner: the view manager and, through it, the compare viewer.
class IViewToolBarHost {
 public:
  virtual ~IViewToolBarHost() = default;
  virtual void LockFace(int32_t on) = 0;
  virtual void ShowKeypoints(int32_t on) = 0;
  virtual bool HasViewer() const = 0;
  // The viewer's compare check box and split line.
  virtual void ShowCompareControls(bool show) = 0;
  virtual void SetCompareMode(int32_t mode) = 0;
  virtual void ZoomToFit() = 0;
  virtual void ReportUsage(int32_t action, int32_t value) = 0;
  // The user setting GeneralSetting/AdjustDemo_NeedShow (1 when unset).
  virtual int32_t DemoNeedShow() const = 0;
};

// One named element as the tool bar sees it; a missing one skips its own steps.
struct tagBarControlState {
  bool present = true;
  bool visible = true;
  bool checked = false;
  bool enabled = true;
};

class CViewToolBarState {
 public:
  explicit CViewToolBarState(IViewToolBarHost* host) : m_host(host) {}

  // Marks an element missing from the markup.
  void SetPresent(ViewToolBarControl control, bool present);
  const tagBarControlState& Control(ViewToolBarControl control) const {
    return m_controls[static_cast<std::size_t>(control)];
  }
  // The check boxes as the user left them after a click.
  void SetChecked(ViewToolBarControl control, bool checked);

  // Create: the face controls, the size text and the viewer's compare controls hidden.
  void Create();
  // Nothing when the flag is unchanged; active shows the face checks and the compare controls.
  void Activate(int32_t active, int32_t argument);
  int32_t IsActive() const { return m_active; }
  int32_t ActivationArgument() const { return m_argument; }

  // The check box clicks: the usage report, then the toggle without inverting.
  void OnKeypointsClicked();
  void OnLockFaceClicked();
  // The reactions to the two check boxes; with toggle the check box is inverted first (shortcuts).
  void ToggleKeypoints(int32_t toggle);
  void ToggleLockFace(int32_t toggle);

  void EnableFaceChecks(int32_t block);
  void SetKeypointsCheck(int32_t on);
  void SetLockFaceCheck(int32_t on);
  void ResetFaceChecks();
  int32_t IsKeypointsChecked() const;
  void RefreshDemoCheck();
  // The manual spot tool opened (1) or closed (0): opening ends lock-face mode (state 0) or key-point
  // mode (state 2), blocks the face checks and shows the compare controls; closing unblocks them.
  void SetSpotMode(int32_t on);
  // The compare mode changed (from the viewer's callback).
  FaceModeExit OnCompareModeChanged(int32_t compareMode);

  // A rebuilt face strip with this many faces; returns the strip width (0 for no faces, when it is
  // left as it was) and applies the checked face modes again.
  int32_t OnFaceStripBuilt(int32_t faces, int32_t templateWidth);
  // The face strip emptied and the face controls hidden.
  void ClearFaceControls();

  // The photo's file name over the photo: without folder and extension (at most 260 characters),
  // the whole path as tool tip and "Dpl_Info" shown; no photo (null) empties both and hides it.
  void ShowFileName(const wchar_t* path);
  const std::wstring& FileName() const { return m_fileName; }
  const std::wstring& FileNameTip() const { return m_fileTip; }

  int32_t FaceModeState() const { return m_faceMode; }
  void SetFaceModeState(int32_t state) { m_faceMode = state; }

 private:
  tagBarControlState& At(ViewToolBarControl control) { return m_controls[static_cast<std::size_t>(control)]; }
  void SetVisible(ViewToolBarControl control, bool visible);
  void ShowCompare(bool show);

  IViewToolBarHost* m_host = nullptr;
  std::array<tagBarControlState, kBarControlCount> m_controls{};
  int32_t m_active = 0;
  int32_t m_argument = 0;
  int32_t m_faceMode = kFaceModeNone;
  std::wstring m_fileName;
  std::wstring m_fileTip;
};

}  // namespace MyApp
