#include <cstring>

#include "engine/detect/Detector.h"
#include "engine/frame/Handle.h"

namespace {

enum {
  kDetectorMode = 2,  // the detector's mode for the engine's photos
  kFirstRollCode = 1,
  kLastRollCode = 12,
  kNormalisedPass = 1,
};

// The detector also reads single grey planes.
constexpr uint32_t kGreyFormat = 0x701;

// 0 when the detector may read the image; formats the engine does not know are left to the detector,
// which refuses them with its own code.
int32_t CheckDetectorInput(const KVX_Image* image) {
  if (image->format == kGreyFormat) {
    const bool ok = image->width > 0 && image->height > 0 && image->plane[0] &&
                    image->pitch[0] >= image->width && int64_t{image->pitch[0]} * image->height <= INT32_MAX;
    return ok ? KVX_OK : KVX_ERR_BAD_ARGUMENT;
  }
  const int32_t rc = KVX_CheckImage(image);
  return rc == KVX_ERR_PIXEL_FORMAT ? KVX_OK : rc;
}

// Roll code (1-12) to degrees.
const int32_t kRollDegrees[kLastRollCode + 1] = {0, 0, 90, 270, 180, 30, 60, 120, 150, 210, 240, 300, 330};

}  // namespace

int32_t KVX_RollCodeToDegrees(int32_t code) {
  if (code < kFirstRollCode || code > kLastRollCode) return -1;
  return kRollDegrees[code];
}

KVX_API int KVX_FaceDetect(KVX_Handle* handle, const KVX_Image* image, int faceScale, KVX_FaceRects* out) {
  KVX_LogBanner("KVX_FaceRectsDetect");
  if (!handle || !image) return KVX_ERR_BAD_ARGUMENT;
  // An image whose planes or pitches do not hold its rows is refused before the detector reads it;
  // the handle keeps its image and faces.
  int32_t result = CheckDetectorInput(image);
  const bool readable = result == KVX_OK;
  QuorvelHandle* detector = nullptr;
  if (!readable) {
    KVX_LogError("KVX_FaceDetect", result);
  } else {
    handle->image = *image;
    result = Quorvel_Init(handle->mgr, &detector, kDetectorMode, faceScale, KVX_MAX_FACES);
  }
  if (!readable) {
    // Nothing ran: the handle's faces go out as they stand.
  } else if (result == 0) {
    int32_t rects[KVX_MAX_FACES][4] = {};
    QuorvelResult found = {rects, 0, handle->faceRoll};
    result = Quorvel_Detect(handle->mgr, detector, &handle->image, kNormalisedPass, &found, nullptr, nullptr);
    if (result == 0) {
      const int32_t count = found.count < 0 ? 0 : found.count > KVX_MAX_FACES ? KVX_MAX_FACES : found.count;
      handle->faceCount = count;
      // The detector's rectangles are inclusive; the engine's exclusive on the right and bottom.
      for (int32_t i = 0; i < count; ++i) {
        handle->faceRect[i] = {rects[i][0], rects[i][1], rects[i][2] + 1, rects[i][3] + 1};
      }
      // The detector's face list is in the result's order.
      handle->detectedCount = count;
      std::memset(handle->fitScored, 0, sizeof(handle->fitScored));
      for (int32_t i = 0; i < count; ++i) {
        handle->detectedRect[i] = handle->faceRect[i];
        handle->detectedScore[i] = detector->faces->faces[i].score;
        handle->detectedPooled[i] = detector->faces->faces[i].pooled;
      }
      for (int32_t i = 0; i < count; ++i) {
        const int32_t degrees = KVX_RollCodeToDegrees(handle->faceRoll[i]);
        if (degrees < 0) {
          result = KVX_ERR_FACE_RANGE;
          break;
        }
        handle->faceRoll[i] = degrees;
      }
    } else {
      KVX_LogError("Quorvel_Detect", result);
    }
  } else {
    KVX_LogError("Quorvel_Init", result);
  }
  if (out) {
    out->count = handle->faceCount;
    std::memcpy(out->roll, handle->faceRoll, sizeof(out->roll));
    std::memcpy(out->rect, handle->faceRect, sizeof(out->rect));
  }
  if (detector) Quorvel_Release(handle->mgr, detector);
  return result;
}
