#pragma once
// The face record that sample photos carry inside their files: GIF and PNG files end with a
// "KFTMOLO" trailer holding the record; a JPEG holds the record, then the skin-mask rows, in an
// FF EE segment tagged "LUMETRIX+". The program reads them; the sample-photo tool writes them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace MyApp {

constexpr int32_t kEmbeddedMaxFaces = 4;
constexpr const char kTrailerTag[7] = {'K', 'F', 'T', 'M', 'O', 'L', 'O'};
constexpr const char kSegmentTag[9] = {'L', 'U', 'M', 'E', 'T', 'R', 'I', 'X', '+'};
constexpr const char* kProductTag = "Lumetrix+";

// 3440 bytes, little-endian.
struct EmbeddedFaceRecord {
  int32_t recordSize;  // 3440
  int32_t faceCount;   // only the first 4 are read
  int32_t imageWidth;  // must equal the photo's frame
  int32_t imageHeight;
  int32_t rects[kEmbeddedMaxFaces][4];  // left, top, right, bottom
  uint8_t unused[48];
  int32_t outlines[kEmbeddedMaxFaces][190];  // 95 points each, x then y
  char productTag[260];
  int32_t maskWidth;
  int32_t maskHeight;
  int32_t maskLength;  // mask bytes after the record in a JPEG segment; 0 for none

  // Zeroed with its size field set.
  static EmbeddedFaceRecord Empty();
};
static_assert(sizeof(EmbeddedFaceRecord) == 3440);
static_assert(offsetof(EmbeddedFaceRecord, outlines) == 128);
static_assert(offsetof(EmbeddedFaceRecord, productTag) == 3168);
static_assert(offsetof(EmbeddedFaceRecord, maskLength) == 3436);

// Reads the trailer of a GIF or PNG file over `record` (its size field says how many bytes).
bool ReadFaceTrailer(const std::string& path, EmbeddedFaceRecord* record);
// Reads the first FF EE segment of a JPEG file; the bytes after the record go to `trailing`.
bool ReadFaceSegment(const std::string& path, EmbeddedFaceRecord* record, std::vector<uint8_t>* trailing);

// Writers for the sample-photo tool: the file's bytes with the record added (a trailer appended,
// or the segment put right after FF D8, replacing an FF EE segment already there). False when the
// bytes are not of the kind or the segment would not fit.
bool AddFaceTrailer(const std::vector<uint8_t>& file, const EmbeddedFaceRecord& record,
                    std::vector<uint8_t>* out);
bool AddFaceSegment(const std::vector<uint8_t>& file, const EmbeddedFaceRecord& record,
                    const std::vector<uint8_t>& maskRows, std::vector<uint8_t>* out);

}  // namespace MyApp
