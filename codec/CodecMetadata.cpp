#include "codec/CodecMetadata.h"

#include <cstring>

#include "codec/CodecExifReader.h"
#include "codec/CodecSniff.h"
#include "codec/jpeg/CodecJpegSegments.h"

namespace {

// In memory only: nothing reads it from a file nor writes it into one.
struct CodecApp10Record {
  uint8_t marker[2];  // 0xFF 0xEA
  int32_t length;     // 10 + payload size
  char id[2];
  uint8_t version[2];  // 1, 0
  uint16_t value;      // 1
  uint8_t* payload;
  int32_t payloadSize;
};

}  // namespace

struct CodecMetadata {
  CodecAllocator allocator;
  CodecExifRecord* exif;
  CodecApp10Record* app10;
  uint8_t* thumbnail;
  int32_t thumbnailSize;
  int32_t thumbnailWidth;
  int32_t thumbnailHeight;
  CodecStream* source;
  uint8_t* flashPix;
  int32_t flashPixSize;
  CodecMetadataBlock* built;
};

namespace {

void FreeApp10(CodecApp10Record* r) {
  if (r == nullptr) return;
  CodecMemFree(nullptr, r->payload);
  CodecMemFree(nullptr, r);
}

void DropThumbnail(CodecMetadata* m) {
  CodecMemFree(nullptr, m->thumbnail);
  m->thumbnail = nullptr;
  m->thumbnailSize = 0;
  m->thumbnailWidth = 0;
  m->thumbnailHeight = 0;
}

void DropFlashPix(CodecMetadata* m) {
  CodecMemFree(nullptr, m->flashPix);
  m->flashPix = nullptr;
  m->flashPixSize = 0;
}

// Frame size of JPEG bytes through a memory stream over them.
CodecStatus JpegFrameSize(uint8_t* bytes, int32_t size, int32_t* w, int32_t* h) {
  CodecStream* s = CodecStreamOpenMemory(bytes, size);
  if (s == nullptr) return CodecNoMemory;
  int32_t bpp = 0;
  uint32_t flags = 0;
  const CodecStatus st = CodecReadJpegInfo(s, w, h, &bpp, &flags);
  CodecStreamClose(s);
  return st;
}

uint8_t* Copy(const void* src, int32_t size) {
  auto* p = static_cast<uint8_t*>(CodecMemAlloc(nullptr, size));
  if (p != nullptr) std::memcpy(p, src, static_cast<size_t>(size));
  return p;
}

// Variable-size data: a size query with dst null, else a copy when *size is large enough.
CodecStatus GetBytes(const uint8_t* data, int32_t n, void* dst, int32_t* size) {
  if (dst == nullptr) {
    *size = data != nullptr ? n : 0;
    return CodecOk;
  }
  if (data == nullptr || n <= 0 || *size < n) return CodecBadArgument;
  std::memcpy(dst, data, static_cast<size_t>(n));
  *size = n;
  return CodecOk;
}

}  // namespace

CodecStatus CodecMetadataCreate(CodecAllocator allocator, CodecMetadata** outObject) {
  if (outObject == nullptr) return CodecBadArgument;
  *outObject = nullptr;
  auto* m =
      static_cast<CodecMetadata*>(CodecMemAlloc(allocator, static_cast<int32_t>(sizeof(CodecMetadata))));
  if (m == nullptr) return CodecNoMemory;
  std::memset(m, 0, sizeof(*m));
  m->allocator = allocator;
  *outObject = m;
  return CodecOk;
}

CodecStatus CodecMetadataClear(CodecMetadata* m) {
  if (m == nullptr) return CodecBadArgument;
  CodecExifRecordDestroy(m->exif);
  m->exif = nullptr;
  FreeApp10(m->app10);
  m->app10 = nullptr;
  DropThumbnail(m);
  DropFlashPix(m);
  return CodecOk;
}

CodecStatus CodecMetadataDestroy(CodecMetadata* m) {
  if (m == nullptr) return CodecOk;
  CodecMetadataClear(m);
  CodecMemFree(m->allocator, m);
  return CodecOk;
}

CodecStatus CodecMetadataLoad(CodecMetadata* m, CodecStream* stream) {
  if (m == nullptr || stream == nullptr) return CodecBadArgument;
  CodecMetadataClear(m);
  m->source = stream;
  CodecExifRecord* record = nullptr;
  if (CodecExifReadFromJpeg(stream, &record, 1) == CodecOk) m->exif = record;

  uint8_t* thumb = nullptr;
  int32_t thumbSize = 0;
  const CodecStatus st = CodecJpegExtractThumbnail(stream, &thumb, &thumbSize);
  if (st == CodecNoMemory) {
    CodecMetadataClear(m);
    return CodecOk;
  }
  if (st == CodecOk && thumb != nullptr) {
    m->thumbnail = Copy(thumb, thumbSize);
    CodecJpegFreeThumbnail(thumb);
    if (m->thumbnail == nullptr) {
      CodecMetadataClear(m);
      return CodecOk;
    }
    m->thumbnailSize = thumbSize;
    int32_t w = 0, h = 0;
    if (JpegFrameSize(m->thumbnail, thumbSize, &w, &h) == CodecOk) {
      m->thumbnailWidth = w;
      m->thumbnailHeight = h;
    }
  }
  uint8_t* fpx = nullptr;
  int32_t fpxSize = 0;
  const CodecStatus fs = CodecJpegCollectFlashPix(stream, &fpx, &fpxSize);
  if (fs == CodecNoMemory) {
    CodecMetadataClear(m);
    return CodecOk;
  }
  if (fs == CodecOk) {
    m->flashPix = fpx;
    m->flashPixSize = fpxSize;
  }
  return CodecOk;
}

CodecStatus CodecMetadataGetTag(CodecMetadata* m, uint32_t tag, void* dst, int32_t* size) {
  if (m == nullptr || size == nullptr) return CodecBadArgument;
  switch (tag) {
    case CodecMetaHasExif:
    case CodecMetaThumbnailSize: {
      const int32_t n = tag == CodecMetaHasExif ? 4 : 8;
      if (dst == nullptr) {
        *size = n;
        return CodecOk;
      }
      if (*size != n) return CodecBadArgument;
      int32_t v[2] = {m->exif != nullptr ? 1 : 0, 0};
      if (tag == CodecMetaThumbnailSize) {
        v[0] = m->thumbnailWidth;
        v[1] = m->thumbnailHeight;
      }
      std::memcpy(dst, v, static_cast<size_t>(n));
      return CodecOk;
    }
    case CodecMetaThumbnail:
      return GetBytes(m->thumbnail, m->thumbnailSize, dst, size);
    case CodecMetaFlashPixCopy:
    case CodecMetaFlashPix:
      return GetBytes(m->flashPix, m->flashPixSize, dst, size);
    case CodecMetaApp10Data: {
      if (m->app10 == nullptr) return CodecBadArgument;
      // The length field may have been set apart from the payload: never read beyond what is held.
      int32_t n = m->app10->length - 10;
      if (n < 0) n = 0;
      if (n > m->app10->payloadSize) n = m->app10->payloadSize;
      if (dst == nullptr) {
        *size = n;
        return CodecOk;
      }
      if (*size < n) return CodecBadArgument;
      if (n > 0) std::memcpy(dst, m->app10->payload, static_cast<size_t>(n));
      *size = n;
      return CodecOk;
    }
    case CodecMetaApp10Length: {
      if (m->app10 == nullptr) return CodecBadArgument;
      if (dst == nullptr) {
        *size = 4;
        return CodecOk;
      }
      if (*size < 4) return CodecBadArgument;
      const int32_t n = m->app10->length >= 10 ? m->app10->length - 10 : 0;
      std::memcpy(dst, &n, 4);
      return CodecOk;
    }
    default:
      if (m->exif == nullptr) return CodecRefused;
      return CodecExifGetTag(m->exif, tag, dst, size);
  }
}

CodecStatus CodecMetadataSetTag(CodecMetadata* m, uint32_t tag, const void* src, int32_t size) {
  if (m == nullptr) return CodecBadArgument;
  if (m->exif == nullptr) {
    const CodecStatus st = CodecExifRecordCreate(&m->exif, 1);
    if (st != CodecOk) return st;
  }
  if (m->app10 == nullptr) {
    auto* r = static_cast<CodecApp10Record*>(
        CodecMemAlloc(nullptr, static_cast<int32_t>(sizeof(CodecApp10Record))));
    if (r == nullptr) return CodecNoMemory;
    std::memset(r, 0, sizeof(*r));
    r->marker[0] = 0xFF;
    r->marker[1] = 0xEA;
    r->length = 10;
    r->id[0] = 'L';
    r->id[1] = 'X';
    r->version[0] = 1;
    r->value = 1;
    m->app10 = r;
  }
  switch (tag) {
    case CodecMetaHasExif:
    case CodecMetaThumbnailSize:
    case CodecMetaFlashPixCopy:
      return CodecUnsupported;
    case CodecMetaThumbnail: {
      if (src != nullptr && size > 65535) return CodecBadArgument;
      if (src != nullptr && size < 0) return CodecOk;
      DropThumbnail(m);
      if (src == nullptr || size == 0) return CodecOk;
      uint8_t* copy = Copy(src, size);
      if (copy == nullptr) return CodecNoMemory;
      int32_t w = 0, h = 0;
      const CodecStatus st = JpegFrameSize(copy, size, &w, &h);
      if (st != CodecOk) {
        CodecMemFree(nullptr, copy);
        return st;
      }
      m->thumbnail = copy;
      m->thumbnailSize = size;
      m->thumbnailWidth = w;
      m->thumbnailHeight = h;
      return CodecOk;
    }
    case CodecMetaFlashPix:
      if (src != nullptr && size < 0) return CodecOk;
      DropFlashPix(m);
      if (src == nullptr || size == 0) return CodecOk;
      m->flashPix = Copy(src, size);
      if (m->flashPix == nullptr) return CodecNoMemory;
      m->flashPixSize = size;
      return CodecOk;
    case CodecMetaApp10Data:
      if (src != nullptr && size > 0) {
        if (size > INT32_MAX - 10) return CodecBadArgument;
        uint8_t* copy = Copy(src, size);
        if (copy == nullptr) return CodecNoMemory;
        CodecMemFree(nullptr, m->app10->payload);
        m->app10->payload = copy;
        m->app10->payloadSize = size;
        m->app10->length = size + 10;
      } else {
        CodecMemFree(nullptr, m->app10->payload);
        m->app10->payload = nullptr;
        m->app10->payloadSize = 0;
      }
      return CodecOk;
    case CodecMetaApp10Length:
      if (src != nullptr && size > 0) {
        int32_t v = 0;
        if (size < 4) return CodecBadArgument;
        std::memcpy(&v, src, 4);
        m->app10->length = static_cast<int32_t>(static_cast<uint32_t>(v) + 10u);
      } else {
        m->app10->length = 0;
      }
      return CodecOk;
    default:
      return CodecExifSetTag(m->exif, tag, src, size);
  }
}

CodecStatus CodecMetadataBuild(CodecMetadata* m, CodecMetadataBlock** outBlock, int32_t* outSize) {
  if (m == nullptr || outBlock == nullptr || outSize == nullptr) return CodecBadArgument;
  *outBlock = nullptr;
  *outSize = 0;
  if (m->exif == nullptr) return CodecOk;
  const CodecStatus st = CodecExifBuild(m->exif, m->thumbnail, m->thumbnailSize, m->flashPix, m->flashPixSize,
                                        outBlock, outSize);
  if (st == CodecOk) m->built = *outBlock;
  return st;
}

CodecStatus CodecMetadataFreeBuilt(CodecMetadata* m) {
  if (m == nullptr) return CodecOk;
  CodecMemFree(nullptr, m->built);
  m->built = nullptr;
  return CodecOk;
}

CodecStatus CodecMetadataWrite(CodecStream* stream, const CodecMetadataBlock* block, int32_t size) {
  if (stream == nullptr || block == nullptr || size == 0) return CodecBadArgument;
  return CodecJpegWriteMetadata(stream, block, size);
}

CodecStatus CodecMetadataWriteFile(const wchar_t* path, const CodecMetadataBlock* block, int32_t size) {
  if (path == nullptr || block == nullptr || size == 0) return CodecBadArgument;
  return CodecJpegWriteMetadataFile(path, block, size);
}
