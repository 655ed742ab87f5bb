#include "app/export/ExportLookAhead.h"

#include <utility>

namespace MyApp {

namespace {

// What a photo saved from its file counts once it has left the engine: its engine result, two bytes
// a pixel, against the picture and working image (five) of a photo in detection, so that the next
// large photo is decoded and its faces found beside that save (and beside the retouch of a small
// photo between them); the photos in flight then hold less than one large photo retouched beside the
// next one detected, the run's peak.
constexpr std::pair<int64_t, int64_t> kSavingShare{3, 4};

}  // namespace

bool MayDecodeNext(std::span<const LookAheadPhoto> photos, int64_t biggest) {
  if (photos.empty()) return true;
  const size_t ahead = photos.size() - 1;
  if (ahead <= static_cast<size_t>(kDecodeAhead)) return true;
  if (ahead > static_cast<size_t>(kDecodeAheadMost)) return false;
  // No further than the photo after the one whose faces are being found: detection is the slower
  // step, and a picture decoded further ahead would only wait, holding its memory.
  int32_t undetected = 0;
  for (size_t j = 0; j < ahead; ++j) undetected += photos[j].detected ? 0 : 1;
  if (undetected > 1) return false;
  const int64_t budget = biggest * (kDecodeAhead + 1);
  int64_t held = 0;
  for (const LookAheadPhoto& p : photos)
    held += p.resultOnly ? p.pixels * kSavingShare.first / kSavingShare.second : p.pixels;
  if (held <= budget) return true;
  // The core the engine's run of a large photo leaves finds the faces of small photos meanwhile.
  if (IsLargePhoto(photos.back().pixels, biggest)) return false;
  int64_t small = 0;
  for (const LookAheadPhoto& p : photos) {
    if (!IsLargePhoto(p.pixels, biggest))
      small += p.pixels;
    else if (!p.detected || !p.pictureGone)
      return false;
  }
  return small * 2 <= biggest;
}

}  // namespace MyApp
