#pragma once
// The photo side of the skin-area painting view: loads a photo's skin mask onto the working canvas
// (resampled above MaxSize x MaxSize pixels, the eye and mouth areas shown as skin), runs strokes,
// undo, redo, Reset and Revert, takes the automatic mask when it arrives, and writes the painted mask
// back into the photo record on OK or puts the opening mask back on Cancel. The window side (viewer,
// outline, cursors) drives it with photo points and the tool from the panel; the clock and the edit
// processor's requests come in through Hooks, so all of it runs headless.
#include <cstdint>
#include <functional>

#include "app/library/MediaInfo.h"
#include "app/skinmask/SkinMaskCanvas.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/ImageData.h"

namespace MyApp {

class ILibraryServices;

class SkinMaskSession {
 public:
  struct Tuning {
    int32_t threshold = kSkinDefaultThreshold;
    int32_t maxSize = kSkinDefaultMaxSize;
    int32_t maxFaceMultiple = kSkinDefaultMaxFaceMultiple;
  };
  struct Hooks {
    // Asks the edit processor for the photo's automatic mask (edit kind 16); false without one.
    std::function<bool(CMediaInfo*)> requestAutoMask;
    // The dialog's waiting cover (show, spin).
    std::function<void(bool, bool)> showWaiting;
    // Milliseconds for stroke times.
    std::function<int32_t()> clock;
    // A block the session needed (a mask copy or the display overlay) could not be allocated; the
    // session goes on without it.
    std::function<void()> outOfMemory;
  };

  SkinMaskSession(ILibraryServices* framework, Tuning tuning, Hooks hooks);

  // Loads the photo (not referenced; it outlives the dialog). False when no overlay could be built
  // yet (no context, no mask, or a face still waiting for the automatic mask).
  bool LoadPhoto(CMediaInfo* photo);
  CMediaInfo* Photo() const { return m_photo; }
  const SkinWorkingSize& WorkingSize() const { return m_size; }
  SkinMaskCanvas& Canvas() { return m_canvas; }
  const SkinMaskCanvas& Canvas() const { return m_canvas; }

  // A stroke in working pixels with the tool chosen at its start; each step merges what it painted.
  CodecRect StrokeBegin(int32_t x, int32_t y, SkinMaskCanvas::Tool tool);
  CodecRect StrokeMove(int32_t x, int32_t y);
  void StrokeEnd(int32_t x, int32_t y);
  bool StrokeActive() const { return m_stroking; }

  bool CanUndo() const { return m_canvas.CanUndo(); }
  bool CanRedo() const { return m_canvas.CanRedo(); }
  bool Undo() { return m_canvas.Undo(nullptr); }
  bool Redo() { return m_canvas.Redo(nullptr); }
  // Back to the backup mask (or the photo's current mask after a Revert); the layer's history goes.
  bool ResetPainting();
  // Back to the automatic skin area: user photos ask the edit processor for a fresh automatic mask
  // and show the waiting cover; sample photos take their automatic mask at once.
  bool RevertToAutoMask();
  // The automatic mask arrived (edit-finished notification of edit kind 16 for the photo).
  void RefreshWhenAutoSkinFinished(CMediaInfo* photo);

  // OK: the painted mask becomes the photo's skin mask (stored in the database). False, changing
  // nothing, when the masks it needs are not ready; false too when the database did not keep it
  // (SaveFailed then tells; the photo holds the mask for this run).
  bool ConvertDisplayDataToMaskData();
  bool SaveFailed() const { return m_saveFailed; }
  bool IsModified() const { return m_modified; }
  // The mask as it was when the photo was loaded, with a reference; false without one.
  bool GetBackupMask(CImageData** out) const;

  // The dialog's OK: the write-back, then, when the mask changed and the photo's style has an
  // enabled effect, `redoEdit` runs the photo's edit again. False when the write-back failed.
  bool ApplyOK(const std::function<void()>& redoEdit);
  // The dialog's Cancel: when the photo meanwhile returned to the automatic mask (a Revert), the
  // mask it had at opening is put back as a painted mask.
  void ApplyCancel();

 private:
  bool MaskImageChange();
  // A copy of the mask; null, reported as out of memory, when its block cannot be had.
  CAppAutoPtr<CImageData> CopyMask(CImageData* mask);
  void ReportOutOfMemory();
  bool ConvertMaskDataToDisplayData(CImageData* mask);
  // The mask at working size (a copy, or resampled); null on failure.
  CAppAutoPtr<CImageData> MaskAtWorkingSize(CImageData* mask);
  bool AddEyeLipRects(CImageData* workMask);
  bool FaceWaitsForAutoMask();
  void TakeBackup();

  ILibraryServices* m_framework;  // no reference added
  Tuning m_tuning;
  Hooks m_hooks;
  CMediaInfo* m_photo = nullptr;  // no reference added
  SkinWorkingSize m_size{0, 0, 1.0, false};
  SkinMaskCanvas m_canvas;
  CAppAutoPtr<CImageData> m_backup;
  int32_t m_autoFlagAtLoad = 1;
  bool m_backupStale = false;
  bool m_modified = false;
  bool m_saveFailed = false;  // the last write-back's mask was not kept by the database
  bool m_stroking = false;
};

// Rows of an 8-bit packed mask (after its 40-byte header); null when the block is too small for
// its width and height.
uint8_t* MaskRows(CImageData* mask, int32_t* pitch);
// A new 8-bit packed mask of the size, every byte `fill`.
CAppAutoPtr<CImageData> NewMask(int32_t width, int32_t height, uint8_t fill);

// Running out of memory on purpose: while set, each block a session allocates (mask copies and the
// display overlay) is first offered to `fails` with its size in bytes and is not had when it answers
// true. Null (the default) leaves every allocation to the heap.
using SkinMaskAllocationFault = bool (*)(uint64_t bytes);
void SetSkinMaskAllocationFault(SkinMaskAllocationFault fails);

}  // namespace MyApp
