#include "app/export/ExportLookAhead.h"

namespace MyApp {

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
  for (const LookAheadPhoto& p : photos) held += p.pixels;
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
