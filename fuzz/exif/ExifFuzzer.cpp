// The Exif reader and the JPEG metadata segment walk over arbitrary bytes: every call must end
// with a status, never read or write outside its buffers, and a record it read must build into a
// block that reads back.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/CodecExifReader.h"
#include "codec/CodecExifWriter.h"
#include "codec/CodecMemory.h"
#include "codec/CodecMetadata.h"
#include "codec/jpeg/CodecJpegSegments.h"

namespace {

void WalkSegments(CodecStream* s) {
  uint8_t* buf = nullptr;
  int32_t size = 0;
  if (CodecJpegCollectAppSegments(s, &buf, &size) == CodecOk) CodecMemFree(nullptr, buf);
  if (CodecJpegExtractThumbnail(s, &buf, &size) == CodecOk) CodecJpegFreeThumbnail(buf);
  if (CodecJpegCollectFlashPix(s, &buf, &size) == CodecOk) CodecMemFree(nullptr, buf);
  int32_t found = 0, c = 0, e = 0;
  CodecJpegFindExifRegion(s, &found, &c, &e);
  CodecJpegHasApp0(s);
  int32_t w = 0, h = 0;
  CodecStreamSeek(s, CodecSeekStart, 0);
  CodecJpegReadFrameSize(s, &w, &h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  std::vector<uint8_t> copy(data, data + size);
  const int32_t n = static_cast<int32_t>(copy.size());

  // The raw bytes as a TIFF block; what was read must build and read back.
  CodecExifRecord* record = nullptr;
  if (CodecExifRecordCreate(&record, 1) == CodecOk) {
    if (CodecExifParse(copy.data(), n, record) == 0) {
      CodecMetadataBlock* block = nullptr;
      int32_t blockSize = 0;
      if (CodecExifBuild(record, &block, &blockSize) == CodecOk) {
        CodecExifRecord* back = nullptr;
        CodecExifRecordCreate(&back, 1);
        if (CodecExifParse(block + 10, blockSize - 10, back) != 0) std::abort();
        CodecExifRecordDestroy(back);
        CodecMemFree(nullptr, block);
      }
    }
    CodecExifRecordDestroy(record);
  }

  // The raw bytes as a JPEG file: reader, segment walk, metadata object.
  CodecStream* s = CodecStreamOpenMemory(copy.empty() ? nullptr : copy.data(), n);
  if (s == nullptr) return 0;
  record = nullptr;
  if (CodecExifReadFromJpeg(s, &record, 1) == CodecOk) CodecExifRecordDestroy(record);
  WalkSegments(s);
  CodecMetadata* meta = nullptr;
  CodecMetadataBlock* block = nullptr;
  int32_t blockSize = 0;
  if (CodecMetadataCreate(nullptr, &meta) == CodecOk) {
    CodecMetadataLoad(meta, s);
    const uint16_t one = 1;
    CodecMetadataSetTag(meta, 274, &one, 2);
    CodecMetadataBuild(meta, &block, &blockSize);
  }
  CodecStreamClose(s);

  // The built block written into a growing copy of the input.
  if (block != nullptr) {
    CodecStream* rw = CodecStreamOpenMemory(nullptr, 0);
    if (rw != nullptr) {
      if (n > 0) CodecStreamWrite(rw, copy.data(), n);
      CodecJpegWriteMetadata(rw, block, blockSize);
      WalkSegments(rw);
      CodecStreamClose(rw);
    }
  }
  CodecMetadataFreeBuilt(meta);
  CodecMetadataDestroy(meta);
  return 0;
}
