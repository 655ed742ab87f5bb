/*
 * Decides, from plain state words and without touching an element, what the view shows for a photo
 * and what a finished edit changes. One function plans the display of a photo, another tells
 * whether an automatic edit has anything to do, and a third plans what follows an edit's result.
 * They keep no state between calls; the one value written back is the face-mode word the caller
 * passes in.
 */
#include "app/view/ViewStateRules.h"

#include <cstring>

#include "app/framework/AppEvents.h"
#include "app/library/MediaInfo.h"

namespace MyApp {

namespace {

bool SpotsPending(const tagSpotParam* spots) {
  return spots && spots->exists && spots->count > 0;
}

// A newer edit is on its way when the blocks differ, or only one is there and it does something.
bool StyleStillPending(const tagStyleParam* edit, const tagStyleParam* now) {
  // A byte comparison: one differing byte, padding included, counts as a newer style and keeps the
  // overlay up.
  if (edit && now) return std::memcmp(edit, now, sizeof(tagStyleParam)) != 0;
  const tagStyleParam* only = edit ? edit : now;
  return only && tagStyleParam::HasEnabledEffect(only);
}

bool SpotsStillPending(const tagSpotParam* edit, const tagSpotParam* now) {
  if (edit && now) return !(*edit == *now);
  const tagSpotParam* only = edit ? edit : now;
  return only && only->exists && only->count != 0;
}

}  // namespace

bool IsPhotoSettled(const tagPhotoState& photo) {
  if (!photo.fileExists) return true;
  const bool facesKnown = photo.faceState == kFaceStatusStored || photo.faceState == kFaceStatusFailed;
  return facesKnown && photo.sourceStatus == kImageStatusReady;
}

tagShowPhotoPlan PlanShowPhoto(const tagPhotoState& photo) {
  tagShowPhotoPlan plan;
  // A source that already failed to load sends no further event to take the overlay down.
  if (IsPhotoSettled(photo) || photo.sourceStatus == kImageStatusDecodeFailed) {
    plan.overlay = WaitOverlay::Hidden;
  } else {
    // Reached only while the source is still on its way: stored faces give EmptyText, any other
    // face state gives Detecting.
    plan.overlay = photo.faceState != kFaceStatusStored ? WaitOverlay::Detecting : WaitOverlay::EmptyText;
  }
  if (photo.sourceStatus == kImageStatusReady) {
    // The decoded source wins over the thumbnail; with neither ready the images stay Unchanged.
    plan.images = ViewImages::Source;
  } else if (photo.thumbStatus == kImageStatusReady) {
    plan.images = ViewImages::Placeholder;
  }
  if (photo.faceState == kFaceStatusStored && photo.sourceStatus == kImageStatusReady) {
    plan.bars = FaceBars::ToolBarWithAutoEdit;
  } else if (photo.faceState == kFaceStatusFailed) {
    plan.bars = FaceBars::WarningBar;
  }
  return plan;
}

bool NeedsAutomaticEdit(const tagStyleParam* style, const tagSpotParam* spots) {
  return (style && tagStyleParam::HasEnabledEffect(style)) || SpotsPending(spots);
}

tagEditFinishPlan PlanEditFinish(const tagEditFinish& edit, const tagPhotoState& photo) {
  tagEditFinishPlan plan;
  if (edit.result == 0) {
    // Result 0 never shows an image; it only lets the current photo's overlay go, provided the
    // photo is settled.
    if (edit.isCurrentPhoto) plan.overlay = OverlayAfterEdit::HideIfSettled;
    return plan;
  }
  if (edit.eventId != MSGWND_EVENT_FINISH_EDIT) return plan;
  if (photo.resultStatus != kImageStatusReady || !edit.isCurrentPhoto || !edit.hasOperation) return plan;
  if (photo.faceState == kFaceStatusFailed) {
    plan.overlay = OverlayAfterEdit::Hide;
    return plan;
  }
  // An edit of some other kind still shows its result but leaves the overlay Unchanged.
  plan.showResult = true;
  if (edit.kind == kEditKindStyle) {
    plan.overlay = StyleStillPending(edit.editStyle, edit.photoStyle) ? OverlayAfterEdit::Keep
                                                                      : OverlayAfterEdit::HideIfSettled;
  } else if (edit.kind == kEditKindSpots) {
    plan.overlay = SpotsStillPending(edit.editSpots, edit.viewerSpots) ? OverlayAfterEdit::Keep
                                                                       : OverlayAfterEdit::HideIfSettled;
  }
  return plan;
}

FaceModeExit OnCompareModeChange(int32_t compareMode, int32_t* faceModeState) {
  if (compareMode != kCompareModeLeavesFaceModes || *faceModeState == kFaceModeLeftByCompare) {
    return FaceModeExit::None;
  }
  // The old state is read before it is overwritten. With compare mode 2 and state 3 the call
  // returns LeaveKeypoints and stores 2; a repeated call then returns None.
  const int32_t was = *faceModeState;
  *faceModeState = kFaceModeLeftByCompare;
  if (was == kFaceModeLockFace) return FaceModeExit::LeaveLockFace;
  if (was == kFaceModeKeypoints) return FaceModeExit::LeaveKeypoints;
  return FaceModeExit::None;
}

}  // namespace MyApp
