/*
 * Holds the tool bar's state as plain data and turns clicks, shortcuts and viewer events into
 * changes of it and requests to the host. A face mode moves in two halves: ToggleKeypoints and
 * ToggleLockFace read the check box and call the host, while SetKeypointsCheck and
 * SetLockFaceCheck record the mode as entered. Visibility and check marks of a control that is not
 * present stay as they are, and a null host is tolerated throughout. Nothing here touches an
 * element.
 */
#include "app/view/ViewToolBarRules.h"

#include "foundation/PathUtils.h"

namespace MyApp {

// The enum value is the index into this table, so a new control needs its name at the same
// position as in ViewToolBarControl.
const std::array<const char*, kBarControlCount> kViewToolBarElementNames = {
    "Dpl_Info",          "Btn_FileName", "Txt_Size",    "Btn_RefreshFace",
    "Chk_ShowKeypoints", "Chk_ShowDemo", "Chk_LockFace"};

// With templates 60 wide, three faces give 180 + 8 + 42 = 230. Five faces and nine faces both give
// 300 + 16 + 42 = 358.
int32_t FaceStripWidth(int32_t faces, int32_t templateWidth) {
  if (faces <= 0) return 0;
  const int32_t shown = faces > kFaceStripVisibleFaces ? kFaceStripVisibleFaces : faces;
  // The gaps between templates and the strip's own margins.
  return shown * templateWidth + (4 * shown - 4) + 42;
}

// Of five faces, 4 wraps to 0. A single face gives -1 rather than 0, so the caller can tell that
// there is nothing to select.
int32_t NextFaceIndex(int32_t selected, int32_t count) {
  if (count < 2 || selected < 0 || selected >= count) return -1;
  return (selected + 1) % count;
}

void CViewToolBarState::SetPresent(ViewToolBarControl control, bool present) {
  At(control).present = present;
}

void CViewToolBarState::SetChecked(ViewToolBarControl control, bool checked) {
  if (At(control).present) At(control).checked = checked;
}

void CViewToolBarState::SetVisible(ViewToolBarControl control, bool visible) {
  if (At(control).present) At(control).visible = visible;
}

void CViewToolBarState::ShowCompare(bool show) {
  if (m_host != nullptr && m_host->HasViewer()) m_host->ShowCompareControls(show);
}

void CViewToolBarState::Create() {
  SetVisible(kBarRefreshFace, false);
  SetVisible(kBarShowDemo, false);
  SetVisible(kBarLockFace, false);
  SetVisible(kBarShowKeypoints, false);
  ShowCompare(false);
  SetVisible(kBarSize, false);
}

// A repeated flag returns before the argument is stored, so ActivationArgument keeps the value of
// the last real change. Deactivating hides nothing; ClearFaceControls does that.
void CViewToolBarState::Activate(int32_t active, int32_t argument) {
  if (active == m_active) return;
  m_active = active;
  m_argument = argument;
  if (active != 0) {
    SetVisible(kBarLockFace, true);
    SetVisible(kBarShowKeypoints, true);
    ShowCompare(true);
  }
}

void CViewToolBarState::OnKeypointsClicked() {
  if (m_host != nullptr) m_host->ReportUsage(kUsageShowKeypoints, kUsageShowKeypointsValue);
  ToggleKeypoints(0);
}

void CViewToolBarState::OnLockFaceClicked() {
  if (m_host != nullptr) m_host->ReportUsage(kUsageLockFace, kUsageLockFaceValue);
  ToggleLockFace(0);
}

// The checked branch asks the host for the mode but does not write m_faceMode; SetKeypointsCheck
// does. Lock-face mode is ended first, so the two modes do not overlap. The unchecked branch
// writes kFaceModeNone itself, because SetKeypointsCheck(0) leaves the mode alone.
void CViewToolBarState::ToggleKeypoints(int32_t toggle) {
  tagBarControlState& check = At(kBarShowKeypoints);
  if (!check.present || m_host == nullptr) return;
  if (toggle != 0) check.checked = !check.checked;
  if (check.checked) {
    if (m_faceMode == kFaceModeKeypoints) return;
    if (m_faceMode == kFaceModeLockFace) m_host->LockFace(0);
    if (m_host->HasViewer()) {
      m_host->ShowCompareControls(false);
      m_host->SetCompareMode(kCompareModeLeavesFaceModes);
    }
    m_host->ShowKeypoints(1);
  } else {
    if (m_host->HasViewer()) {
      m_host->ShowCompareControls(true);
      m_host->SetCompareMode(0);
    }
    m_host->ShowKeypoints(0);
    m_faceMode = kFaceModeNone;
  }
}

void CViewToolBarState::ToggleLockFace(int32_t toggle) {
  tagBarControlState& check = At(kBarLockFace);
  if (!check.present || m_host == nullptr) return;
  if (toggle != 0) check.checked = !check.checked;
  if (!check.checked) {
    m_host->LockFace(0);
    m_faceMode = kFaceModeNone;
    return;
  }
  // A box that is checked again while its mode is already on must not repeat the zoom and the
  // lock.
  if (m_faceMode == kFaceModeLockFace) return;
  if (m_faceMode == kFaceModeKeypoints) m_host->ShowKeypoints(0);
  if (!m_host->HasViewer()) return;
  m_host->ShowCompareControls(true);
  m_host->SetCompareMode(0);
  m_host->ZoomToFit();
  m_host->LockFace(1);
}

void CViewToolBarState::EnableFaceChecks(int32_t block) {
  for (ViewToolBarControl control : {kBarLockFace, kBarShowKeypoints}) {
    if (At(control).present) At(control).enabled = block == 0;
  }
}

// Without the check box nothing changes, not even the mode. Switching off hides the two dependent
// controls but keeps m_faceMode for the caller to settle.
void CViewToolBarState::SetKeypointsCheck(int32_t on) {
  if (!At(kBarShowKeypoints).present) return;
  At(kBarShowKeypoints).checked = on != 0;
  if (on == 0) {
    SetVisible(kBarRefreshFace, false);
    SetVisible(kBarShowDemo, false);
    return;
  }
  SetVisible(kBarRefreshFace, true);
  SetVisible(kBarShowDemo, true);
  RefreshDemoCheck();
  m_faceMode = kFaceModeKeypoints;
}

void CViewToolBarState::SetLockFaceCheck(int32_t on) {
  SetChecked(kBarLockFace, on != 0);
  if (on != 0) m_faceMode = kFaceModeLockFace;
}

void CViewToolBarState::ResetFaceChecks() {
  m_faceMode = kFaceModeNone;
  SetChecked(kBarShowKeypoints, false);
  SetChecked(kBarLockFace, false);
}

int32_t CViewToolBarState::IsKeypointsChecked() const {
  const tagBarControlState& check = Control(kBarShowKeypoints);
  return check.present && check.checked ? 1 : 0;
}

void CViewToolBarState::RefreshDemoCheck() {
  SetChecked(kBarShowDemo, m_host == nullptr || m_host->DemoNeedShow() != 0);
}

void CViewToolBarState::SetSpotMode(int32_t on) {
  if (on == 0) {
    EnableFaceChecks(0);
    return;
  }
  if (m_host != nullptr) {
    if (m_faceMode == kFaceModeLockFace) {
      m_host->LockFace(0);
      m_faceMode = kFaceModeNone;
    } else if (m_faceMode == kFaceModeKeypoints) {
      // The state is written after the host call, so it holds whatever the host does to it
      // meanwhile. It differs from kFaceModeNone, which keeps a record that key points were on.
      m_host->ShowKeypoints(0);
      m_faceMode = kFaceModeLeftByCompare;
    }
  }
  EnableFaceChecks(1);
  ShowCompare(true);
}

// The rule gets the address of m_faceMode and can therefore move the state as well as return the
// exit.
FaceModeExit CViewToolBarState::OnCompareModeChanged(int32_t compareMode) {
  return OnCompareModeChange(compareMode, &m_faceMode);
}

int32_t CViewToolBarState::OnFaceStripBuilt(int32_t faces, int32_t templateWidth) {
  const int32_t width = FaceStripWidth(faces, templateWidth);
  if (faces > 0) {
    SetVisible(kBarLockFace, true);
    SetVisible(kBarShowKeypoints, true);
    ShowCompare(true);
  }
  // Runs for zero faces too, so a mode that is still checked is requested again after each
  // rebuild.
  if (m_host != nullptr) {
    if (Control(kBarLockFace).present && Control(kBarLockFace).checked) m_host->LockFace(1);
    if (Control(kBarShowKeypoints).present && Control(kBarShowKeypoints).checked) m_host->ShowKeypoints(1);
  }
  return width;
}

void CViewToolBarState::ClearFaceControls() {
  SetVisible(kBarRefreshFace, false);
  SetVisible(kBarShowDemo, false);
  SetVisible(kBarShowKeypoints, false);
  SetVisible(kBarLockFace, false);
  ShowCompare(false);
}

void CViewToolBarState::ShowFileName(const wchar_t* path) {
  if (path == nullptr || *path == L'\0') {
    SetVisible(kBarInfo, false);
    m_fileName.clear();
    m_fileTip.clear();
    return;
  }
  SetVisible(kBarInfo, true);
  m_fileName = GetFileBaseName(path);
  // Only the shown name is cut; the tool tip keeps the full path.
  if (m_fileName.size() > kBarFileNameMax) m_fileName.resize(kBarFileNameMax);
  m_fileTip = path;
}

}  // namespace MyApp
