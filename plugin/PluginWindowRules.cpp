/*
 * Turns plain values (rectangles, key codes, change codes, status numbers) into decisions that the
 * window code carries out. Nearly all of it is stateless: the same arguments give the same answer,
 * and the caller applies the returned placement or action. The exception is the run's ending,
 * which remembers that it was reported. Failed edits go through that ending, while a load that ran
 * out of memory is only answered with an action, leaving the caller to report it.
 */
#include "plugin/PluginWindowRules.h"

#include <algorithm>
#include <cwctype>
#include <iterator>

#include "app/library/MediaChangeObserver.h"
#include "app/library/MediaInfo.h"

namespace MyApp {

PluginWindowPlacement PlacePluginWindow(int32_t showWindMax, const PluginWorkArea& work, int32_t savedL,
                                        int32_t savedR, int32_t savedT, int32_t savedB, int32_t showCommand) {
  PluginWindowPlacement p{};
  const bool maximised = showWindMax == 1;
  // Only the saved width and height count, not the saved position. A work area 0..1920 with a
  // saved width of 1088 gives dx = 416, so the window spans 416..1504. A saved size larger than
  // the work area makes the margin negative, and the window sticks out equally on both sides.
  const int32_t dx = (work.right + savedL - savedR - work.left) / 2;
  const int32_t dy = (work.bottom + savedT - savedB - work.top) / 2;
  p.left = work.left + dx;
  p.right = work.right - dx;
  p.top = work.top + dy;
  p.bottom = work.bottom - dy;
  if (maximised)
    p.restoreMode = 0;
  else
    p.restoreMode = (savedR - savedL == 1088 && savedB - savedT == 690) ? 1 : 2;
  p.showCommand = maximised ? 3 : showCommand;
  return p;
}

PluginWorkArea CentreOnOwner(const PluginWorkArea& window, const PluginWorkArea& owner,
                             const PluginWorkArea& work) {
  const int32_t w = window.right - window.left, h = window.bottom - window.top;
  int32_t x = (owner.left + owner.right) / 2 - w / 2, y = (owner.top + owner.bottom) / 2 - h / 2;
  // The lower bound is applied last, so a window too large for the work area keeps its left edge
  // visible: with work 0..800 and w = 1000, min gives at most -200 and max brings it back to 0.
  x = std::max(work.left, std::min(x, work.right - w));
  y = std::max(work.top, std::min(y, work.bottom - h));
  return PluginWorkArea{x, y, x + w, y + h};
}

const char* PluginFailureStringId(PluginFailure what, HRESULT code) {
  // Tested before the switch, so running out of memory gives the same message whichever step
  // failed.
  if (code == E_OUTOFMEMORY) return "IDS_NoEnoughMemory";
  switch (what) {
    case PluginFailure::kLoad:
      return "IDS_PluginLoadFailed";
    case PluginFailure::kFaceDetection:
      return "IDS_PluginDetectFailed";
    case PluginFailure::kEdit:
      return "IDS_PluginEditFailed";
    case PluginFailure::kResult:
      return "IDS_PluginResultFailed";
    case PluginFailure::kSkinArea:
      return "IDS_PluginSkinAreaFailed";
  }
  return "IDS_PluginEditFailed";
}

HRESULT CPluginRunEnding::Report(PluginFailure what, HRESULT code) {
  if (m_ended) return S_FALSE;
  // Set before the hooks run, so a failure reported while the message is showing or the window is
  // closing returns S_FALSE instead of starting a second ending.
  m_ended = true;
  if (m_hooks.loadString && m_hooks.showMessage) {
    const std::wstring caption = m_hooks.loadString("IDS_APPTITLE");
    const std::wstring text = m_hooks.loadString(PluginFailureStringId(what, code));
    if (!caption.empty() && !text.empty()) m_hooks.showMessage(text, caption);
  }
  // Outside the text check: a missing string drops the message but still closes the window.
  if (m_hooks.closeWindow) m_hooks.closeWindow();
  return S_OK;
}

PluginSetAction OnPluginMediaSetChange(int32_t code, bool photoAtIndex, HRESULT loadResult) {
  switch (code) {
    case MEDIA_CHANGE_CURRENTFILE_CHANGE:
      return photoAtIndex ? PluginSetAction::kShowFrame : PluginSetAction::kHideFrame;
    case MEDIA_CHANGE_FINISH_PARSEALL:
      // A load that failed for another reason leaves the window open on an empty frame.
      return loadResult == E_OUTOFMEMORY ? PluginSetAction::kEndRun : PluginSetAction::kToFrame;
    case MEDIA_CHANGE_FILE_REMOVE:
    case MEDIA_CHANGE_ORGIMAGELOAD_FINISH:
    case MEDIA_CHANGE_FINISH_PARSEFILE:
      return PluginSetAction::kToFrame;
    default:
      return PluginSetAction::kNone;
  }
}

HRESULT OnPluginEditFinished(bool current, HRESULT result, CPluginRunEnding* ending) {
  // An outdated edit's failure does not end the run. For the current photo anything but S_OK
  // counts as failure, S_FALSE included.
  if (!current || result == S_OK) return S_OK;
  if (ending) ending->Report(PluginFailure::kEdit, result);
  return E_FAIL;
}

PluginKeyAction PluginFilterKey(bool windowHasFocus, bool keyDown, uint32_t key, bool ctrl,
                                bool frameActive) {
  if (!windowHasFocus) return PluginKeyAction::kIgnore;
  // Comes before the frameActive test, so Ctrl+Q also works while the frame is inactive.
  if (keyDown && ctrl && (key == 'Q' || key == 'q')) return PluginKeyAction::kCloseWindow;
  // The program's keys for the other photos (Page Up, Page Down, End, Home), for removing the photo
  // (Delete) and for files (Ctrl+E, Ctrl+O, Ctrl+S): the edition has one photo and no files.
  constexpr uint32_t kPhotoKeys[] = {0x21, 0x22, 0x23, 0x24, 0x2E};
  // Modifiers are not looked at, so Ctrl+Delete is held back too; key-up messages pass on to the
  // last test.
  if (keyDown && std::find(std::begin(kPhotoKeys), std::end(kPhotoKeys), key) != std::end(kPhotoKeys))
    return PluginKeyAction::kIgnore;
  if (keyDown && ctrl && (key == 'E' || key == 'O' || key == 'S')) return PluginKeyAction::kIgnore;
  return frameActive ? PluginKeyAction::kToFrame : PluginKeyAction::kIgnore;
}

namespace {

bool SamePathIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  return true;
}

}  // namespace

PluginPhotoSwitch PluginSwitchPhoto(const std::wstring& photoPath, const wchar_t* hostFilePath,
                                    const std::wstring& shownPath, bool force, int32_t faceStatus,
                                    int32_t sourceStatus) {
  PluginPhotoSwitch s{false, shownPath, false, nullptr};
  if (!force && SamePathIgnoringCase(photoPath, shownPath)) {
    s.skip = true;
    return s;
  }
  s.shownPath = hostFilePath && *hostFilePath ? std::wstring(hostFilePath) : photoPath;
  // Failed detection counts as settled, otherwise the wait message would stay over a photo whose
  // faces cannot be found.
  const bool facesSettled = faceStatus == kFaceStatusStored || faceStatus == kFaceStatusFailed;
  s.showWait = !facesSettled || sourceStatus != kImageStatusReady;
  if (s.showWait && faceStatus != kFaceStatusStored) s.waitTextId = "IDS_DETETINGFACE";
  return s;
}

}  // namespace MyApp
