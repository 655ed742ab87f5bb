#pragma once
// The face selection's rules without elements: where a face's rectangle goes over the shown photo
// (kept inside it, or a default size centred when the face has no rectangle), which parts of a
// rectangle show in each state, and whether unchecking a face is allowed. CFaceRect and CFaceRectMgr
// apply them to the rectangles over the compare viewer's photo views.

#include <cstdint>

namespace MyApp {

// The default rectangle of a face without one, in view units.
constexpr int32_t kDefaultFaceRectWidth = 140;
constexpr int32_t kDefaultFaceRectHeight = 175;
constexpr double kDefaultFaceRectShare = 0.8;
// The face-selection mode of the rectangles (check boxes on each); mode 0 is key-point correction.
constexpr int32_t kFaceRectModeSelect = 1;
constexpr int32_t kUsageFaceChecked = 2403;

struct tagRectI {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmptyFace() const { return left == right || top == bottom; }
};

// A face rectangle mapped to the view, moved (never resized) until it lies inside the photo's
// bounds: top, then left, then bottom, then right.
tagRectI KeepFaceRectInPhoto(tagRectI rect, const tagRectI& photoBounds);
// The rectangle of a face without one: 140 by 175 when the photo is shown at least that large, else
// a share of the photo's shorter side; centred on the photo.
tagRectI DefaultFaceRect(const tagRectI& photoBounds);

// Which parts of a rectangle are shown.
struct tagFaceRectLook {
  bool sample = false;       // "Chk_Sample", the check box
  bool faceSel = false;      // "Pan_FaceSel"
  bool faceNor = false;      // "Pan_FaceNor"
  bool lockFaceNor = false;  // "Pan_LockFaceNor"
  bool noFace = false;       // "Pan_NoFace"
  bool sampleChecked = false;
  bool hitTestVisible = true;
};
// The state of the face: the current face lets pointer input through; the check follows the face.
void RefreshFaceRectState(tagFaceRectLook* look, bool isCurrentFace, bool faceChecked);
void ShowFaceSelector(tagFaceRectLook* look, bool show, bool faceChecked);
// The manager's layout pass shows the selectors only with more than one rectangle in selection mode.
bool SelectorShownOnLayout(int32_t rectCount, int32_t mode);

// What unchecking a face comes to.
enum class FaceUncheck {
  RefusedLastFace,  // the last checked face: the message is shown and the check put back
  Declined,         // the delete warning was not confirmed: the check is put back
  Apply,
};
// checkedCount counts the checked faces before the change; warningAnswer is asked only when needed.
template <typename AskWarning>
FaceUncheck DecideFaceUncheck(int32_t checkedCount, int32_t deleteFaceDlgSetting, AskWarning askWarning) {
  if (checkedCount == 1) return FaceUncheck::RefusedLastFace;
  if (checkedCount > 1 && deleteFaceDlgSetting != 0 && askWarning() != 1) return FaceUncheck::Declined;
  return FaceUncheck::Apply;
}

}  // namespace MyApp
