// Face data embedded in sample photos: a face record (and, in a JPEG, the skin-mask rows after it)
// put into a small file the way the sample-photo tool does, or the bytes taken as the whole file,
// then read into a photo record as the program reads a sample photo.
//
// The first byte chooses: bits 0-1 the container (0 a PNG trailer, 1 a GIF trailer, 2 a JPEG
// segment, 3 the rest of the input is the whole file, named .jpg); bit 2 leaves the photo's frame
// unknown, so it is read from the file. The rest is laid over a sound record (its first bytes
// replaced), then the bytes past the record are the JPEG segment's mask rows.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/library/EmbeddedFaceData.h"
#include "app/library/LibraryServices.h"
#include "app/library/MediaInfo.h"
#include "fuzz/app/ScratchFolder.h"
#include "platform/Text.h"

using namespace MyApp;

namespace {

// One face of 95 outline points inside a 64 x 48 frame, with a 16 x 12 mask.
EmbeddedFaceRecord SoundRecord() {
  EmbeddedFaceRecord r = EmbeddedFaceRecord::Empty();
  r.faceCount = 1;
  r.imageWidth = 64;
  r.imageHeight = 48;
  const int32_t rect[4] = {10, 8, 50, 40};
  std::memcpy(r.rects[0], rect, sizeof rect);
  for (int32_t p = 0; p < 95; ++p) {
    r.outlines[0][2 * p] = 10 + p % 40;
    r.outlines[0][2 * p + 1] = 8 + p % 32;
  }
  std::strncpy(r.productTag, kProductTag, sizeof r.productTag - 1);
  r.maskWidth = 16;
  r.maskHeight = 12;
  r.maskLength = 16 * 12;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  static CLibraryServices services(L"");  // no database: nothing is kept
  const int container = data[0] & 3;
  const bool frameKnown = (data[0] & 4) == 0;
  std::vector<uint8_t> file;
  std::string name;
  if (container == 3) {
    file.assign(data + 1, data + size);
    name = "whole.jpg";
  } else {
    EmbeddedFaceRecord record = SoundRecord();
    const size_t laid = std::min(size - 1, sizeof record);
    std::memcpy(&record, data + 1, laid);
    const std::vector<uint8_t> mask(data + 1 + laid, data + size);
    static const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    static const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    if (container == 0 && !AddFaceTrailer(png, record, &file)) return 0;
    if (container == 1 && !AddFaceTrailer(gif, record, &file)) return 0;
    if (container == 2 && !AddFaceSegment(jpeg, record, mask, &file)) return 0;
    name = container == 0 ? "face.png" : container == 1 ? "face.gif" : "face.jpg";
  }
  const std::string path = fuzzapp::WriteScratch(name, file.data(), file.size());
  CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(plat::Utf8ToWide(path), kSetKindSample, &services));
  if (frameKnown) {
    EmbeddedFaceRecord peek = EmbeddedFaceRecord::Empty();
    std::vector<uint8_t> trailing;
    const bool read = container == 2 || container == 3 ? ReadFaceSegment(path, &peek, &trailing)
                                                       : ReadFaceTrailer(path, &peek);
    if (read) photo->SetFrameInfo(PhotoFrameInfo{peek.imageWidth, peek.imageHeight, 2, 0, 24});
  }
  if (photo->LoadEmbeddedFaceData()) {
    photo->SetFaceChecked(0, 0);
    photo->SetResultImageStatus(kImageStatusReady);
    photo->UpdateSkinMaskForFaceSelection();
  }
  return 0;
}
