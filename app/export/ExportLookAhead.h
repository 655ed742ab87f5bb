#pragma once
// How far the export without a window decodes ahead of its retouch: the rule that lets the next
// photo be decoded, by what the photos not yet done hold.

#include <cstdint>
#include <span>

namespace MyApp {

// What the look-ahead knows of a photo not yet done (its save has not let its pixels go).
struct LookAheadPhoto {
  int64_t pixels = 0;
  bool detected = false;     // its faces are found (or known)
  bool pictureGone = false;  // its decoded picture went once its faces were found (saved from its file)
};

// Always decoded: this many photos past the first not done (one retouched or saved, the next decoded).
constexpr int32_t kDecodeAhead = 1;
// Never decoded further past the first not done than this.
constexpr int32_t kDecodeAheadMost = 6;

// A photo of more than half the pixels of the run's largest (saved from its file where it can be).
inline bool IsLargePhoto(int64_t pixels, int64_t biggest) {
  return pixels * 2 > biggest;
}

// True when the last of `photos` may be decoded now. `photos` runs from the first photo not done to
// that one; `biggest` is the pixels of the run's largest photo. Between kDecodeAhead and
// kDecodeAheadMost photos ahead, a photo is decoded no further than one past the photo whose faces
// are being found, and while the photos in flight hold no more pixels than two of the largest. A
// small photo also
// goes once every large photo in flight has let its picture go, while the small photos in flight,
// it included, come to no more than half the largest.
bool MayDecodeNext(std::span<const LookAheadPhoto> photos, int64_t biggest);

}  // namespace MyApp
