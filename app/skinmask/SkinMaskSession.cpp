/*
 * Carries a photo's skin mask onto the painting canvas and back. On the way in, the mask is copied
 * or resampled to the working size, the eye and mouth rectangles of checked faces are raised in
 * that copy, and the canvas builds its overlay from it. On the way out, the overlay is written
 * into another working-size copy, which is brought back to the mask's own size, put into the photo
 * and saved. LoadPhoto has to come first, because it sets the photo, the working size and the
 * painting context that the other steps test for.
 */
#include "app/skinmask/SkinMaskSession.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/library/FaceInfo.h"
#include "app/library/LibraryServices.h"
#include "codec/facade/ImageIOTools.h"

namespace MyApp {

namespace {

constexpr uint32_t kBitmapHeaderBytes = 40;

// Atomic, so the hook can be set on one thread while a session allocates on another.
std::atomic<SkinMaskAllocationFault> g_allocationFault{nullptr};

bool AllocationFails(uint64_t bytes) {
  const SkinMaskAllocationFault fails = g_allocationFault.load();
  return fails && fails(bytes);
}

CAppAutoPtr<CImageData> SkinMaskOf(CMediaInfo* photo) {
  CImageData* raw = nullptr;
  CAppAutoPtr<CImageData> image;
  if (photo->GetSkinMask(&raw)) image.Attach(raw);
  return image;
}

CAppAutoPtr<CImageData> AutoMaskOf(CMediaInfo* photo) {
  CImageData* raw = nullptr;
  CAppAutoPtr<CImageData> image;
  if (photo->GetAutoSkinMask(&raw)) image.Attach(raw);
  return image;
}

// Empty for two different reasons: the hook refused the block, or SetData failed. CopyMask tells
// lack of memory from a mask without data by looking at the source.
CAppAutoPtr<CImageData> CopyOf(CImageData* image) {
  if (AllocationFails(image->GetDataSize())) return {};
  CAppAutoPtr<CImageData> copy(new CImageData());
  SIZE size{};
  image->GetSize(&size);
  if (!copy->SetData(image->GetData(), image->GetDataSize(), size.cx, size.cy, image->GetKind(),
                     image->GetFlag()))
    return {};
  return copy;
}

}  // namespace

void SetSkinMaskAllocationFault(SkinMaskAllocationFault fails) {
  g_allocationFault.store(fails);
}

// The pointer leads into the mask's own block, so it is good only while the caller holds the mask.
// The block's length is tested first, because rows of a block shorter than its width and height
// claim would be read past its end. pitch is written only on success.
uint8_t* MaskRows(CImageData* mask, int32_t* pitch) {
  if (!mask || !mask->GetData()) return nullptr;
  SIZE size{};
  mask->GetSize(&size);
  if (size.cx <= 0 || size.cy <= 0) return nullptr;
  const uint64_t stride = CImageData::RowBytes(8, static_cast<uint32_t>(size.cx));
  if (mask->GetDataSize() < kBitmapHeaderBytes + stride * static_cast<uint64_t>(size.cy)) return nullptr;
  if (pitch) *pitch = static_cast<int32_t>(stride);
  return static_cast<uint8_t*>(mask->GetData()) + kBitmapHeaderBytes;
}

CAppAutoPtr<CImageData> NewMask(int32_t width, int32_t height, uint8_t fill) {
  if (width <= 0 || height <= 0) return {};
  const uint64_t stride = CImageData::RowBytes(8, static_cast<uint32_t>(width));
  const uint64_t size = kBitmapHeaderBytes + stride * static_cast<uint64_t>(height);
  if (size > UINT32_MAX) return {};
  void* block = std::malloc(static_cast<size_t>(size));
  if (!block) return {};
  InitBitmapInfoHeader(block, width, height, 8);
  std::memset(static_cast<uint8_t*>(block) + kBitmapHeaderBytes, fill,
              static_cast<size_t>(size - kBitmapHeaderBytes));
  CAppAutoPtr<CImageData> mask(new CImageData());
  mask->Attach(block, static_cast<uint32_t>(size), width, height, 1, 0);
  return mask;
}

SkinMaskSession::SkinMaskSession(ILibraryServices* framework, Tuning tuning, Hooks hooks)
    : m_framework(framework), m_tuning(tuning), m_hooks(std::move(hooks)) {}

bool SkinMaskSession::LoadPhoto(CMediaInfo* photo) {
  if (!photo) return false;
  m_photo = photo;
  const PhotoFrameInfo frame = photo->GetFrameInfo();
  m_size = ComputeWorkingSize(frame.width, frame.height, m_tuning.maxSize);
  m_autoFlagAtLoad = photo->IsSkinMaskAuto();
  m_canvas.Create(m_size.width, m_size.height, m_tuning.threshold);
  if (FaceWaitsForAutoMask()) return false;  // the overlay follows when the automatic mask arrives
  // The face selection goes into the mask before the overlay and the backup are made, so Reset
  // brings back what was first shown.
  photo->UpdateSkinMaskForFaceSelection();
  const bool built = MaskImageChange();
  if (photo->GetSkinMaskStatus() == kImageStatusReady) TakeBackup();
  return built;
}

bool SkinMaskSession::FaceWaitsForAutoMask() {
  const int32_t count = m_photo->GetFaceCount();
  for (int32_t i = 0; i < count; ++i) {
    if (m_photo->IsFaceChecked(i) && !m_photo->WasFaceInSkinMask(i))
      return m_photo->GetAutoSkinMaskStatus() != kImageStatusReady;
  }
  return false;
}

void SkinMaskSession::TakeBackup() {
  CAppAutoPtr<CImageData> mask = SkinMaskOf(m_photo);
  if (mask) m_backup = CopyMask(mask.Get());
}

CAppAutoPtr<CImageData> SkinMaskSession::CopyMask(CImageData* mask) {
  CAppAutoPtr<CImageData> copy = CopyOf(mask);
  // With bytes to copy, only the block can have failed.
  if (!copy && mask->GetData() && mask->GetDataSize()) ReportOutOfMemory();
  return copy;
}

void SkinMaskSession::ReportOutOfMemory() {
  if (m_hooks.outOfMemory) m_hooks.outOfMemory();
}

bool SkinMaskSession::MaskImageChange() {
  if (!m_photo || m_photo->GetSkinMaskStatus() != kImageStatusReady) return false;
  CAppAutoPtr<CImageData> mask = SkinMaskOf(m_photo);
  return mask && ConvertMaskDataToDisplayData(mask.Get());
}

// Both paths give the caller a block of its own, so raising rectangles or writing back into it
// leaves the photo's mask as it was. A mask whose block is too small is refused before it is
// copied or resampled.
CAppAutoPtr<CImageData> SkinMaskSession::MaskAtWorkingSize(CImageData* mask) {
  if (!MaskRows(mask, nullptr)) return {};
  SIZE size{};
  mask->GetSize(&size);
  if (size.cx == m_size.width && size.cy == m_size.height) return CopyMask(mask);
  CImageIOTools* tools = m_framework ? m_framework->GetImageIOTools() : nullptr;
  void* block = nullptr;
  if (!tools || !tools->ResizeMask(mask->GetData(), &block, SIZE{m_size.width, m_size.height}) || !block)
    return {};
  const uint64_t stride = CImageData::RowBytes(8, static_cast<uint32_t>(m_size.width));
  CAppAutoPtr<CImageData> resized(new CImageData());
  resized->Attach(block,
                  static_cast<uint32_t>(kBitmapHeaderBytes + stride * static_cast<uint64_t>(m_size.height)),
                  m_size.width, m_size.height, 1, 0);
  return resized;
}

bool SkinMaskSession::AddEyeLipRects(CImageData* workMask) {
  CFaceInfoSet* raw = nullptr;
  if (!workMask || !m_photo || !m_photo->GetFaceInfoSet(&raw)) return false;
  CAppAutoPtr<CFaceInfoSet> faces;
  faces.Attach(raw);
  int32_t pitch = 0;
  uint8_t* rows = MaskRows(workMask, &pitch);
  if (!rows) return false;
  const PhotoFrameInfo frame = m_photo->GetFrameInfo();
  // Face size matters only when both sides exceed MaxSize. With the default 2000, the checked
  // faces of a 3000 x 1500 photo are taken whatever their size.
  const bool large = frame.width > m_tuning.maxSize && frame.height > m_tuning.maxSize;
  const bool followsAuto = m_photo->IsSkinMaskAuto() == 1;
  for (int32_t i = 0; i < faces->GetFaceCount(); ++i) {
    CFaceInfo* face = faces->FaceAt(i);
    if (!face) break;
    if (!face->m_checked) continue;
    const CFaceFeaturePointsParam* p = face->GetFeaturePoints();
    if (large) {
      // A face must span at least 1/maxFaceMultiple of the photo in both directions. With 6, a
      // face 900 wide in a photo 6000 wide gives 6.67 and is skipped, while one 1200 wide gives 5
      // and passes. Empty rectangles are ruled out before the division.
      const double fw = p->rect.right - p->rect.left, fh = p->rect.bottom - p->rect.top;
      if (fw <= 0 || fh <= 0 || frame.width / fw > m_tuning.maxFaceMultiple ||
          frame.height / fh > m_tuning.maxFaceMultiple)
        continue;
    }
    SkinPoint points[24];
    for (int32_t k = 0; k < 24; ++k)
      points[k] = SkinPoint{double(p->keyPoints[k].x), double(p->keyPoints[k].y)};
    CodecRect rects[3];
    EyeLipRects(points, m_size.factor, rects);
    RaiseRectsAsSkin(rows, m_size.width, m_size.height, pitch, rects, 3, followsAuto);
  }
  return true;
}

bool SkinMaskSession::ConvertMaskDataToDisplayData(CImageData* mask) {
  if (!m_canvas.HasContext() || !mask || !m_photo) return false;
  CAppAutoPtr<CImageData> work = MaskAtWorkingSize(mask);
  if (!work || !AddEyeLipRects(work.Get())) return false;
  int32_t pitch = 0;
  const uint8_t* rows = MaskRows(work.Get(), &pitch);
  if (!rows) return false;
  // The first overlay of the session is a 32-bit image of the working size.
  const uint64_t overlayBytes = uint64_t(m_size.width) * uint64_t(m_size.height) * 4;
  if (!m_canvas.HasOverlay() && AllocationFails(overlayBytes)) {
    ReportOutOfMemory();
    return false;
  }
  // The overlay is a std::vector, which throws when it cannot grow. Catching that here turns it
  // into the same report and false return as a refused block.
  try {
    return m_canvas.BuildOverlay(rows, pitch);
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory();
    return false;
  }
}

CodecRect SkinMaskSession::StrokeBegin(int32_t x, int32_t y, SkinMaskCanvas::Tool tool) {
  m_stroking = true;
  return m_canvas.StrokeBegin(x, y, tool, m_hooks.clock ? m_hooks.clock() : 0);
}

CodecRect SkinMaskSession::StrokeMove(int32_t x, int32_t y) {
  if (!m_stroking) return CodecRect{0, 0, 0, 0};
  return m_canvas.StrokeMove(x, y, m_hooks.clock ? m_hooks.clock() : 0);
}

void SkinMaskSession::StrokeEnd(int32_t x, int32_t y) {
  if (!m_stroking) return;
  m_stroking = false;
  m_canvas.StrokeEnd(x, y, m_hooks.clock ? m_hooks.clock() : 0);
}

bool SkinMaskSession::ResetPainting() {
  if (!m_canvas.HasContext() || !m_photo) return false;
  CAppAutoPtr<CImageData> source = m_backup;
  if (!source || m_backupStale) source = SkinMaskOf(m_photo);
  // Cleared before the conversion, which seeds the layer with the mask; clearing afterwards would
  // lose that seed.
  m_canvas.ClearLayer();
  return source && ConvertMaskDataToDisplayData(source.Get());
}

bool SkinMaskSession::RevertToAutoMask() {
  if (!m_canvas.HasContext() || !m_photo) return false;
  m_canvas.ClearLayer();
  if (m_photo->GetSetKind() == kSetKindSample) {
    if (m_photo->GetAutoSkinMaskStatus() == kImageStatusReady) {
      CAppAutoPtr<CImageData> autoMask = AutoMaskOf(m_photo);
      m_photo->SetSkinMask(autoMask.Get());
      m_photo->SetSkinMaskStatus(kImageStatusReady);
    }
    // RefreshWhenAutoSkinFinished returns early while an overlay exists and no face waits, so the
    // old overlay has to go first or the reverted mask would not be shown.
    m_canvas.DropOverlay();
    // From now on Reset takes the photo's current mask. The backup itself stays, since ApplyCancel
    // may still put it back.
    m_backupStale = true;
    RefreshWhenAutoSkinFinished(m_photo);
    return true;
  }
  if (!m_hooks.requestAutoMask) return false;  // no edit processor
  // Statuses, masks, excluded faces and the automatic flag are reset before the request goes out.
  // Until the new mask arrives, MaskImageChange finds no ready mask and builds nothing.
  m_photo->SetSkinMaskStatus(kImageStatusNone);
  m_photo->ReleaseSkinMask();
  m_photo->SetAutoSkinMaskStatus(kImageStatusNone);
  m_photo->ReleaseAutoSkinMask();
  m_photo->ClearExcludedFaces();
  m_photo->SetSkinMaskAuto(1);
  m_hooks.requestAutoMask(m_photo);
  if (m_hooks.showWaiting) m_hooks.showWaiting(true, true);
  m_canvas.DropOverlay();
  m_backupStale = true;
  return true;
}

void SkinMaskSession::RefreshWhenAutoSkinFinished(CMediaInfo* photo) {
  if (!photo || photo != m_photo || photo->GetAutoSkinMaskStatus() != kImageStatusReady) return;
  if (m_hooks.showWaiting) m_hooks.showWaiting(false, false);
  bool waiting = false;
  for (int32_t i = 0; i < photo->GetFaceCount(); ++i)
    if (photo->IsFaceChecked(i) && !photo->WasFaceInSkinMask(i)) waiting = true;
  // With an overlay on screen and no checked face left out of the mask there is nothing to add,
  // and what has been painted stays.
  if (!waiting && m_canvas.HasOverlay()) return;
  // The photo's mask needs adjusting only when some faces are unchecked or excluded, such as 2
  // checked out of 3. The backup is taken here for a photo that LoadPhoto left waiting.
  if (photo->GetFaceCount() != photo->GetCheckedFaceCount() || photo->GetExcludedFaceCount() != 0) {
    photo->UpdateSkinMaskForFaceSelection();
    if (!m_backup && photo->GetSkinMaskStatus() == kImageStatusReady) TakeBackup();
  }
  MaskImageChange();
}

bool SkinMaskSession::ConvertDisplayDataToMaskData() {
  m_saveFailed = false;
  if (!m_photo) return false;
  // With nothing to undo on a photo that follows the automatic mask, no mask values are written
  // and the record is only saved. A flag that differs from the one at load points to a Revert,
  // which counts as a modification.
  if ((!m_canvas.HasContext() || !m_canvas.CanUndo()) && m_photo->IsSkinMaskAuto() == 1) {
    if (m_photo->IsSkinMaskAuto() != m_autoFlagAtLoad) m_modified = true;
    m_saveFailed = Failed(m_photo->SaveSkinMaskToDB());
    return !m_saveFailed;
  }
  if (m_photo->GetSkinMaskStatus() != kImageStatusReady ||
      m_photo->GetAutoSkinMaskStatus() != kImageStatusReady || !m_canvas.HasOverlay())
    return false;
  CAppAutoPtr<CImageData> mask = SkinMaskOf(m_photo);
  CAppAutoPtr<CImageData> autoMask = AutoMaskOf(m_photo);
  if (!mask || !autoMask) return false;
  CAppAutoPtr<CImageData> s = MaskAtWorkingSize(mask.Get());
  CAppAutoPtr<CImageData> u = MaskAtWorkingSize(autoMask.Get());
  int32_t sPitch = 0, uPitch = 0;
  uint8_t* sRows = MaskRows(s.Get(), &sPitch);
  const uint8_t* uRows = MaskRows(u.Get(), &uPitch);
  if (!sRows || !uRows) return false;
  const bool changed = m_canvas.WriteBack(sRows, sPitch, uRows, uPitch);
  // Back to the mask's own size.
  SIZE own{};
  mask->GetSize(&own);
  CAppAutoPtr<CImageData> result;
  if (own.cx == m_size.width && own.cy == m_size.height) {
    result = s;
  } else {
    CImageIOTools* tools = m_framework ? m_framework->GetImageIOTools() : nullptr;
    void* block = nullptr;
    if (!tools || !tools->ResizeMask(s->GetData(), &block, own) || !block) return false;
    result = CAppAutoPtr<CImageData>(new CImageData());
    result->Attach(block, mask->GetDataSize(), own.cx, own.cy, 1, 0);
  }
  if (changed) m_modified = true;
  // The status becomes ready again only after the new mask is in place.
  m_photo->ReleaseSkinMask();
  m_photo->SetSkinMaskStatus(kImageStatusNone);
  m_photo->SetSkinMask(result.Get());
  m_photo->SetSkinMaskStatus(kImageStatusReady);
  m_saveFailed = Failed(m_photo->SaveSkinMaskToDB());
  if (changed) m_photo->SetSkinMaskAuto(0);
  return !m_saveFailed;
}

bool SkinMaskSession::GetBackupMask(CImageData** out) const {
  if (!out || !m_backup) return false;
  *out = m_backup.Get();
  (*out)->AddRef();
  return true;
}

// m_modified is not cleared after a write-back. If saving fails and OK is pressed again, the
// second write-back may find nothing to change, but the photo's edit is still run again.
bool SkinMaskSession::ApplyOK(const std::function<void()>& redoEdit) {
  if (!ConvertDisplayDataToMaskData()) return false;
  if (m_modified && m_photo->HasStyleEffect() && redoEdit) redoEdit();
  return true;
}

void SkinMaskSession::ApplyCancel() {
  if (!m_photo || !m_backup || m_photo->IsSkinMaskAuto() != 1) return;
  m_photo->ReleaseSkinMask();
  m_photo->SetSkinMask(m_backup.Get());
  m_photo->SetSkinMaskStatus(kImageStatusReady);
  m_photo->SetSkinMaskAuto(0);
}

}  // namespace MyApp
