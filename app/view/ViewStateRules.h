#pragma once
// The view manager's rules without elements: when a photo is settled, what showing a photo puts up
// (the wait overlay and its text, the source or the thumbnail placeholder, the tool bar or the
// warning bar, the automatic edit), what a finished edit does to the result view and the overlay, and
// how a compare-mode change leaves the face modes. CViewMgr applies them to its elements.

#include <cstdint>

#include "app/edit/EditProcessorMgr.h"
#include "app/edit/StyleParam.h"

namespace MyApp {

// The tool bar's face-mode state.
constexpr int32_t kFaceModeNone = 0;
constexpr int32_t kFaceModeLockFace = 1;
constexpr int32_t kFaceModeLeftByCompare = 2;
constexpr int32_t kFaceModeKeypoints = 3;
// The compare mode that leaves the face modes.
constexpr int32_t kCompareModeLeavesFaceModes = 2;
constexpr int32_t kUsageRedetect = 3102;

// The photo's state words as the view reads them.
struct tagPhotoState {
  bool fileExists = true;
  int32_t sourceStatus = 0;
  int32_t thumbStatus = 0;
  int32_t resultStatus = 0;
  int32_t faceState = 0;
};

// Settled: the file is gone, or the faces are known (found or given up) and the source is decoded.
bool IsPhotoSettled(const tagPhotoState& photo);

enum class WaitOverlay { Hidden, Detecting, Processing, EmptyText };
enum class ViewImages { Unchanged, Source, Placeholder };
enum class FaceBars { Unchanged, ToolBarWithAutoEdit, WarningBar };

// What ShowPhoto puts up.
struct tagShowPhotoPlan {
  WaitOverlay overlay = WaitOverlay::Hidden;
  ViewImages images = ViewImages::Unchanged;
  FaceBars bars = FaceBars::Unchanged;
};
tagShowPhotoPlan PlanShowPhoto(const tagPhotoState& photo);

// The automatic edit runs when the style has an enabled effect or hand-placed spots exist.
bool NeedsAutomaticEdit(const tagStyleParam* style, const tagSpotParam* spots);

// A finished edit of the edit processor.
struct tagEditFinish {
  int32_t result = 0;
  int32_t eventId = 0;
  bool isCurrentPhoto = false;
  bool hasOperation = false;
  int32_t kind = 0;
  // The edit's blocks and the ones in use now (the photo's style, the viewer's spot list).
  const tagStyleParam* editStyle = nullptr;
  const tagStyleParam* photoStyle = nullptr;
  const tagSpotParam* editSpots = nullptr;
  const tagSpotParam* viewerSpots = nullptr;
};
enum class OverlayAfterEdit { Unchanged, Keep, HideIfSettled, Hide };
struct tagEditFinishPlan {
  bool showResult = false;
  OverlayAfterEdit overlay = OverlayAfterEdit::Unchanged;
};
tagEditFinishPlan PlanEditFinish(const tagEditFinish& edit, const tagPhotoState& photo);

// A compare-mode change: the face mode left (lock face or key points), and the new state.
enum class FaceModeExit { None, LeaveLockFace, LeaveKeypoints };
FaceModeExit OnCompareModeChange(int32_t compareMode, int32_t* faceModeState);

}  // namespace MyApp
