/*
 * Recovers face rectangles, outlines and an optional skin mask carried inside a picture file, and
 * builds the bytes of files that carry them. LoadEmbeddedFaceData picks a reader by file
 * extension, checks the record's tag and picture size, then turns it into face objects and stores
 * those before it looks at the mask. Both readers use the record as input and output: recordSize
 * must be set beforehand, as Empty does, because it decides how many bytes are copied. The writers
 * work on memory buffers only and leave saving to the caller.
 */
#include "app/library/EmbeddedFaceData.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/library/FolderWalk.h"
#include "app/library/LibraryServices.h"
#include "app/library/MediaInfo.h"
#include "foundation/StringUtils.h"

namespace MyApp {

namespace {

// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File OpenForReading(const std::string& path) {
  return File(std::fopen(path.c_str(), "rb"));
}

bool ReadBytes(FILE* f, void* buffer, size_t n) {
  return std::fread(buffer, 1, n, f) == n;
}

// recordSize becomes the length of a memcpy into the record, so it must be positive and at most
// 3440.
bool IsRecordSizeSound(const EmbeddedFaceRecord* record) {
  return record && record->recordSize > 0 && record->recordSize <= static_cast<int32_t>(sizeof(*record));
}

}  // namespace

EmbeddedFaceRecord EmbeddedFaceRecord::Empty() {
  EmbeddedFaceRecord r{};
  r.recordSize = sizeof(EmbeddedFaceRecord);
  return r;
}

// Reads the last 7 + recordSize bytes, 3447 for a full record. The record stays untouched on
// failure; on success its recordSize is overwritten from the file too.
bool ReadFaceTrailer(const std::string& path, EmbeddedFaceRecord* record) {
  if (!IsRecordSizeSound(record)) return false;
  File f = OpenForReading(path);
  if (!f) return false;
  const long size = record->recordSize;
  // Seeking to before the start fails, which turns away files shorter than tag and record.
  if (std::fseek(f.get(), -(7 + size), SEEK_END) != 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(7 + size));
  if (!ReadBytes(f.get(), bytes.data(), bytes.size())) return false;
  if (std::memcmp(bytes.data(), kTrailerTag, 7) != 0) return false;
  std::memcpy(record, bytes.data() + 7, static_cast<size_t>(size));
  return true;
}

// Clearing `trailing` first means a failed read never leaves bytes from an earlier file.
bool ReadFaceSegment(const std::string& path, EmbeddedFaceRecord* record, std::vector<uint8_t>* trailing) {
  if (trailing) trailing->clear();
  File f = OpenForReading(path);
  if (!f) return false;
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return false;
  const long fileSize = std::ftell(f.get());
  if (fileSize <= 200 || std::fseek(f.get(), 0, SEEK_SET) != 0) return false;
  uint8_t marker[2];
  if (!ReadBytes(f.get(), marker, 2) || marker[0] != 0xFF || marker[1] != 0xD8) return false;
  // Walk the marker segments up to the first FF EE.
  for (;;) {
    if (!ReadBytes(f.get(), marker, 2)) return false;
    // Each segment must begin with FF, so the walk gives up when it runs into other data.
    if (marker[0] != 0xFF || marker[1] == 0xD8) return false;
    uint8_t lengthBytes[2];
    if (!ReadBytes(f.get(), lengthBytes, 2)) return false;
    // The length is big-endian and counts its own two bytes: 0D 7B is 3451, leaving a payload of
    // 3449, exactly the 9-byte tag and a 3440-byte record.
    const int32_t length = lengthBytes[0] << 8 | lengthBytes[1];
    // A smaller length would make length - 2 negative, giving a huge payload size or a backward
    // seek.
    if (length < 2) return false;
    if (marker[1] == 0xEE) {
      if (!IsRecordSizeSound(record)) return false;
      const size_t payload = static_cast<size_t>(length - 2);
      std::vector<uint8_t> bytes(payload);
      if (!ReadBytes(f.get(), bytes.data(), payload)) return false;
      const size_t recordSize = static_cast<size_t>(record->recordSize);
      // A payload too short for its tag and record is refused: nothing is taken from beyond it.
      if (payload < sizeof(kSegmentTag) + recordSize) return false;
      // Only the first FF EE segment is considered; one with another tag ends the search.
      if (std::memcmp(bytes.data(), kSegmentTag, sizeof(kSegmentTag)) != 0) return false;
      std::memcpy(record, bytes.data() + sizeof(kSegmentTag), recordSize);
      if (trailing)
        trailing->assign(bytes.begin() + static_cast<long>(sizeof(kSegmentTag) + recordSize), bytes.end());
      return true;
    }
    // A seek beyond the end can succeed, but the next marker read then fails and ends the loop.
    if (std::fseek(f.get(), length - 2, SEEK_CUR) != 0) return false;
  }
}

// An earlier trailer is not removed; the reader measures from the end and so finds the newest.
bool AddFaceTrailer(const std::vector<uint8_t>& file, const EmbeddedFaceRecord& record,
                    std::vector<uint8_t>* out) {
  if (!out || file.empty()) return false;
  *out = file;
  const auto* r = reinterpret_cast<const uint8_t*>(&record);
  out->insert(out->end(), kTrailerTag, kTrailerTag + 7);
  out->insert(out->end(), r, r + sizeof(record));
  return true;
}

// `out` must be a different vector from `file`, which is still read after `out` is overwritten.
bool AddFaceSegment(const std::vector<uint8_t>& file, const EmbeddedFaceRecord& record,
                    const std::vector<uint8_t>& maskRows, std::vector<uint8_t>* out) {
  if (!out || file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return false;
  const size_t payload = sizeof(kSegmentTag) + sizeof(record) + maskRows.size();
  // The 16-bit length must cover itself too, which leaves at most 65535 - 2 - 9 - 3440 = 62084
  // bytes for mask rows.
  if (payload + 2 > 0xFFFF) return false;
  // Drop an FF EE segment already at the front, so the tool can run again on its own output.
  size_t rest = 2;
  if (file.size() >= 6 && file[2] == 0xFF && file[3] == 0xEE) {
    // The length field starts at offset 4 and counts itself, so the old segment ends at 4 +
    // length; 3451 gives 3455.
    const size_t length = static_cast<size_t>(file[4] << 8 | file[5]);
    if (4 + length > file.size()) return false;
    rest = 4 + length;
  }
  out->assign(file.begin(), file.begin() + 2);
  out->push_back(0xFF);
  out->push_back(0xEE);
  out->push_back(static_cast<uint8_t>((payload + 2) >> 8));
  out->push_back(static_cast<uint8_t>((payload + 2) & 0xFF));
  const auto* r = reinterpret_cast<const uint8_t*>(&record);
  out->insert(out->end(), kSegmentTag, kSegmentTag + sizeof(kSegmentTag));
  out->insert(out->end(), r, r + sizeof(record));
  out->insert(out->end(), maskRows.begin(), maskRows.end());
  out->insert(out->end(), file.begin() + static_cast<long>(rest), file.end());
  return true;
}

// Returns 1 once at least one face is stored, with or without a mask. Every return of 0 comes
// before the first setter call.
BOOL CMediaInfo::LoadEmbeddedFaceData() {
  EmbeddedFaceRecord record = EmbeddedFaceRecord::Empty();
  const std::wstring ext = PhotoExtension(m_path);
  const std::string extUtf8 = WideToUtf8(ext);
  const std::string path = WideToUtf8(m_path);
  std::vector<uint8_t> trailing;
  bool found = false;
  if (CompareNoCase(extUtf8, ".gif") == 0 || CompareNoCase(extUtf8, ".png") == 0)
    found = ReadFaceTrailer(path, &record);
  else if (CompareNoCase(extUtf8, ".jpg") == 0)
    found = ReadFaceSegment(path, &record, &trailing);
  if (!found) return 0;
  // The tag comes from the file and may lack a NUL, which string_view needs to find its end.
  record.productTag[sizeof(record.productTag) - 1] = '\0';
  if (CompareNoCase(std::string_view(record.productTag), kProductTag) != 0) return 0;

  PhotoFrameInfo frame = GetFrameInfo();
  // With no frame size known yet, the dimensions are read from the photo itself.
  if (frame.width == 0) {
    CImageIOTools* tools = m_framework ? m_framework->GetImageIOTools() : nullptr;
    if (!tools) return 0;
    ImageFileInfo info{};
    if (!tools->ReadExifInfo(m_path.c_str(), &info)) return 0;
    frame.width = info.width;
    frame.height = info.height;
  }
  if (record.imageWidth != frame.width || record.imageHeight != frame.height) return 0;

  CAppAutoPtr<CFaceInfoSet> set(new CFaceInfoSet(m_path, 0));
  // A count of -1 becomes 0 and one of 9 becomes 4, so the record's arrays are not overrun.
  const int32_t n = std::min(std::max(record.faceCount, 0), kEmbeddedMaxFaces);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t* r = record.rects[i];
    const FaceRect rect{r[0], r[1], r[2], r[3]};
    // Subtracting in 64 bits avoids overflow with extreme values, such as right 2147483647 and
    // left -1. Empty or inverted rectangles are skipped.
    if (static_cast<int64_t>(rect.right) - rect.left <= 0 ||
        static_cast<int64_t>(rect.bottom) - rect.top <= 0)
      continue;
    // The key depends on the clamped count, not on how many faces survive: of two records with one
    // empty rectangle, the remaining face still gets a key.
    CAppAutoPtr<CFaceInfo> face(new CFaceInfo(n >= 2 ? GetFaceKey(rect) : std::string()));
    CFaceFeaturePointsParam points;
    points.rect = rect;
    for (int32_t p = 0; p < kOutlinePointCount; ++p)
      points.outline[p] = FacePoint{record.outlines[i][2 * p], record.outlines[i][2 * p + 1]};
    points.UpdateKeyPoints();
    points.flag = 0;
    points.rollCode = 0;
    face->SetFeaturePoints(&points);
    set->AddFace(face.Get());
  }
  if (set->GetFaceCount() == 0) return 0;
  SetFaceInfoSet(set.Get());
  SetFaceDetectStatus(kFaceStatusStored);

  // The mask is taken only when the segment holds every padded row it claims.
  const int64_t length = record.maskLength;
  // Negative dimensions become 0 before the unsigned cast, and the 64-bit product cannot wrap as a
  // 32-bit one could.
  const int64_t rows =
      static_cast<int64_t>(CImageData::RowBytes(8, static_cast<uint32_t>(std::max(record.maskWidth, 0)))) *
      std::max(record.maskHeight, 0);
  // GIF and PNG files leave `trailing` empty, so a positive maskLength in their trailer is never
  // honoured.
  if (length > 0 && record.maskWidth > 0 && record.maskHeight > 0 && length >= rows &&
      static_cast<uint64_t>(length) <= trailing.size()) {
    const size_t blockSize = 40 + static_cast<size_t>(length);
    void* block = std::malloc(blockSize);
    // If the allocation fails, the faces stay stored and only the mask is left out.
    if (block) {
      InitBitmapInfoHeader(block, record.maskWidth, record.maskHeight, 8);
      std::memcpy(static_cast<uint8_t*>(block) + 40, trailing.data(), static_cast<size_t>(length));
      CAppAutoPtr<CImageData> mask(new CImageData());
      mask->Attach(block, static_cast<uint32_t>(blockSize), record.maskWidth, record.maskHeight, 1, 0);
      // The same mask object serves as both the current and the automatic mask.
      SetSkinMask(mask.Get());
      SetSkinMaskStatus(kImageStatusReady);
      SetAutoSkinMask(mask.Get());
      SetAutoSkinMaskStatus(kImageStatusReady);
      SetSkinMaskAuto(0);
    }
  }
  return 1;
}

}  // namespace MyApp
