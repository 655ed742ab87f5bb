// Sessions for plug-in formats.

#include "codec/CodecWrapSession.h"

#include <cstring>

#include "codec/CodecDecode.h"
#include "codec/CodecSniff.h"
#include "codec/RawImageSource.h"

namespace {

// The two formats, 256 and 128, whose row-format values cross the wrap untranslated. For the
// others CodecWrapSessionGetProperty turns a row-format number into a pixel-format code.
bool IsPluginFormat(uint32_t format) {
  return format == CodecFormatOther || format == CodecFormatSwf;
}

bool InnerIsNamedPlugin(const CodecWrapSession* w) {
  return w->inner != nullptr && w->inner->componentId == CodecIdNamedPluginDecoder;
}

}  // namespace

// Each wrap owns a session memory object and is itself allocated from it. A failed open undoes
// what it allocated and leaves *outWrap unwritten, though the component registration is kept.
CodecStatus CodecWrapSessionOpen(CodecManager* manager, CodecStream* stream, const wchar_t* fileName,
                                 uint32_t format, uint32_t property1, const uint32_t* excludedIds,
                                 int32_t excludedCount, CodecWrapSession** outWrap) {
  if (manager == nullptr || outWrap == nullptr) return CodecBadArgument;
  // A second registration is refused by the manager, which is fine.
  CodecRegisterComponent(manager, CodecIdRawImageSource, CodecMainTypeDecoder, 10, 3,
                         RawImageSourceComponentCreate);

  CodecSessionMem* mem = CodecSessionMemCreate(CodecManagerAllocator(manager));
  if (mem == nullptr) return CodecNoMemory;
  auto* w = static_cast<CodecWrapSession*>(CodecSessionMemAlloc(mem, sizeof(CodecWrapSession)));
  if (w == nullptr) {
    CodecSessionMemDestroy(mem);
    return CodecNoMemory;
  }
  // Zeroing makes inner null, which lets CodecWrapSessionClose run on a wrap whose inner session
  // was never opened.
  std::memset(w, 0, sizeof(*w));
  w->mem = mem;
  w->manager = manager;
  w->open = true;
  w->format = format;
  // The stream is probed only when the caller gives format 0. A probe that reports nothing leaves
  // 0, which counts as plug-in mode and still goes on to the inner open.
  if (w->format == 0 && stream != nullptr) {
    CodecImageFormat sniffed = 0;
    CodecProbeFormat(stream, &sniffed);
    w->format = sniffed;
  }
  w->pluginMode = w->format != CodecFormatJpeg && w->format != CodecFormatRawImage;
  if (!w->pluginMode) {
    // The oriented region decoder these wraps would need is not part of the framework.
    CodecWrapSessionClose(w);
    return CodecUnsupported;
  }
  const CodecStatus status = CodecSessionOpenForFormat(manager, stream, fileName, w->format, property1,
                                                       excludedIds, excludedCount, &w->inner);
  if (status != CodecOk) {
    // With inner cleared, the close frees only the wrap and its memory and does not touch a
    // session that failed to open.
    w->inner = nullptr;
    CodecWrapSessionClose(w);
    return status;
  }
  *outWrap = w;
  return CodecOk;
}

CodecStatus CodecWrapSessionClose(CodecWrapSession* w) {
  if (w == nullptr) return CodecOk;
  if (w->inner != nullptr) CodecSessionClose(w->inner);
  // This pointer is stored inside the wrap, so it is copied out before the wrap is freed; the
  // memory object goes last because the wrap was allocated from it.
  CodecSessionMem* mem = w->mem;
  CodecSessionMemFree(mem, w);
  CodecSessionMemDestroy(mem);
  return CodecOk;
}

CodecStatus CodecWrapSessionGetProperty(CodecWrapSession* w, uint16_t id, void* buffer, int32_t size) {
  if (w == nullptr) return CodecBadArgument;
  if (w->inner == nullptr) return CodecRefused;
  switch (id) {
    case CodecPropOutputRowFormat:
    case CodecPropNativeRowFormat: {
      if (buffer == nullptr) return CodecBadArgument;
      const CodecStatus status = CodecSessionGetProperty(w->inner, id, buffer, 4);
      if (status == CodecOk && !IsPluginFormat(w->format)) {
        int32_t rowFormat;
        std::memcpy(&rowFormat, buffer, 4);
        const uint32_t code = CodecCodeOfRowFormat(rowFormat);
        std::memcpy(buffer, &code, 4);
      }
      return status;
    }
    case CodecPropFrameInfo: {
      const CodecStatus status = CodecSessionGetProperty(w->inner, id, buffer, size);
      // Only a request for 32 bytes or more refreshes the cached description; a shorter one leaves
      // it as it was.
      if (buffer != nullptr && size >= 32) std::memcpy(w->frame, buffer, 32);
      return status;
    }
    case CodecPropWrapFrameWord10:
    case CodecPropWrapFrameWord12: {
      // A named plug-in receives these two ids unchanged through the final call; for other
      // components the value is cut out of a freshly read frame description.
      if (InnerIsNamedPlugin(w)) break;
      if (size != 4 || buffer == nullptr) return CodecBadArgument;
      uint8_t frame[32] = {};
      const CodecStatus status = CodecSessionGetProperty(w->inner, CodecPropFrameInfo, frame, 32);
      if (id == CodecPropWrapFrameWord10) {
        // The field is two bytes wide and is zero-extended to fill the four-byte answer: a stored
        // 0xFFFF comes back as 65535, not -1.
        uint16_t v;
        std::memcpy(&v, frame + 10, 2);
        const uint32_t wide = v;
        std::memcpy(buffer, &wide, 4);
      } else {
        std::memcpy(buffer, frame + 12, 4);
      }
      return status;
    }
    case CodecPropOutputRegion:
      if (!IsPluginFormat(w->format)) break;
      CodecSessionGetProperty(w->inner, id, buffer, size);
      return CodecOk;
    case CodecPropHasAlpha:
      CodecSessionGetProperty(w->inner, id, buffer, size);
      return CodecOk;
    default:
      break;
  }
  return CodecSessionGetProperty(w->inner, id, buffer, size);
}

CodecStatus CodecWrapSessionSetProperty(CodecWrapSession* w, uint16_t id, const void* buffer, int32_t size) {
  if (w == nullptr) return CodecBadArgument;
  if (w->inner == nullptr) return CodecRefused;
  if (id == CodecPropOutputRowFormat) {
    if (buffer == nullptr || size < 4) return CodecBadArgument;
    uint32_t value;
    std::memcpy(&value, buffer, 4);
    // A caller's pixel-format code, such as 0x16000777 for BGR24, becomes a row-format number
    // here. The change is made to a local copy, so the caller's buffer keeps its code.
    if (!InnerIsNamedPlugin(w) && !IsPluginFormat(w->format)) {
      value = static_cast<uint32_t>(CodecRowFormatOfCode(value));
    }
    return CodecSessionSetPropertyDirect(w->inner, CodecPropOutputRowFormat, &value, 4);
  }
  // The refusal covers writes only: a read of the same number, 0x1306, reaches the inner session
  // through the default case of CodecWrapSessionGetProperty.
  if (id == CodecPropWrapPaletteExpansion) return CodecUnsupported;  // palette expansion is not offered
  return CodecSessionSetPropertyDirect(w->inner, id, buffer, size);
}

// This layer translates property values only; rows land in the caller's planes as the inner
// session delivers them.
CodecStatus CodecWrapSessionReadRows(CodecWrapSession* w, uint8_t* const planes[3], const int32_t pitches[3],
                                     int32_t* firstRow, int32_t* rowCount) {
  if (w == nullptr) return CodecBadArgument;
  if (w->inner == nullptr) return CodecRefused;
  return CodecSessionReadRows(w->inner, planes, pitches, firstRow, rowCount);
}
