// Decode and encode sessions: opening, closing and the property-id table.

#include "codec/CodecSession.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "codec/CodecMemory.h"
#include "codec/CodecSniff.h"
#include "codec/jpeg/JpegCodecCore.h"

// ---------------------------------------------------------------------------------------------
// Session memory.

CodecSessionMem* CodecSessionMemCreate(CodecAllocator allocator) {
  // The record is allocated from the very allocator it stores, which lets CodecSessionMemDestroy
  // release it with nothing but the record itself.
  auto* mem = static_cast<CodecSessionMem*>(CodecMemAlloc(allocator, sizeof(CodecSessionMem)));
  if (mem != nullptr) mem->allocator = allocator;
  return mem;
}

void* CodecSessionMemAlloc(CodecSessionMem* mem, int32_t size) {
  if (mem == nullptr || size <= 0) return nullptr;
  return CodecMemAlloc(mem->allocator, size);
}

void CodecSessionMemFree(CodecSessionMem* mem, void* block) {
  if (mem == nullptr || block == nullptr) return;
  CodecMemFree(mem->allocator, block);
}

void CodecSessionMemDestroy(CodecSessionMem* mem) {
  if (mem == nullptr) return;
  // Blocks handed out through mem must be freed before this point, because CodecSessionMemFree
  // reads the allocator from the record released here.
  CodecMemFree(mem->allocator, mem);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Size of the id arrays as well as the search limit. Loops over the ids stop at a zero id or at
// this count, so a full list of ten needs no terminator.
constexpr int32_t kMaxCandidates = 10;
// 256 palette entries of 4 bytes each.
constexpr int32_t kPaletteBytes = 1024;

// A component may leave this slot empty; that becomes CodecUnsupported, so callers handle an
// absent slot like a refused property. s->component must be set before the call.
CodecStatus ComponentGet(CodecSession* s, uint16_t id, void* buffer, int32_t size) {
  const CodecComponentSlots* slots = CodecSlotsOf(s->component);
  if (slots->GetProperty == nullptr) return CodecUnsupported;
  return slots->GetProperty(s->component, id, buffer, size);
}

CodecStatus ComponentSet(CodecSession* s, uint16_t id, const void* buffer, int32_t size) {
  const CodecComponentSlots* slots = CodecSlotsOf(s->component);
  if (slots->SetProperty == nullptr) return CodecUnsupported;
  return slots->SetProperty(s->component, id, buffer, size);
}

// A null component or an empty Close slot counts as success. CodecSessionClose depends on this
// when an opening fails before any component was attached.
CodecStatus CloseComponent(CodecComponent* component) {
  if (component != nullptr && CodecSlotsOf(component)->Close != nullptr)
    return CodecSlotsOf(component)->Close(component);
  return CodecOk;
}

CodecAllocator SessionAllocator(CodecManager* manager) {
  CodecAllocator allocator = nullptr;
  // A manager without an allocator service is no error: the null allocator is then passed on to
  // the memory functions.
  if (CodecGetService(manager, CodecServiceAllocator, &allocator, sizeof(allocator)) != CodecOk)
    allocator = nullptr;
  return allocator;
}

// Allocated, zeroed and given its defaults; null when memory runs out.
CodecSession* NewSession(CodecManager* manager, int32_t decoding) {
  const CodecAllocator allocator = SessionAllocator(manager);
  auto* s = static_cast<CodecSession*>(CodecMemAlloc(allocator, sizeof(CodecSession)));
  if (s == nullptr) return nullptr;
  // Clearing the whole record makes each pointer null and each flag false, so CodecSessionClose
  // can take a session abandoned at any later step of opening. The nonzero defaults have to follow
  // this line.
  std::memset(s, 0, sizeof(*s));
  s->manager = manager;
  s->decoding = decoding;
  s->fillByte = 255;
  s->yuvVariant = CodecYuvVariant1;
  s->interpolation = CodecInterpolationBilinear;
  s->transparencyEnabled = true;
  s->mem = CodecSessionMemCreate(allocator);
  // Released directly instead of through CodecSessionClose, which finds the allocator in s->mem
  // and would have none to use here.
  if (s->mem == nullptr) {
    CodecMemFree(allocator, s);
    return nullptr;
  }
  return s;
}

void Layout(uint32_t rowFormat, uint32_t* code, int32_t layout[4]) {
  // Starting values describe one plane of 8 bits without subsampling; they stand for whatever the
  // call leaves unwritten. Note the order: the call takes bits before planes, while the array
  // stores planes at index 2 and bits at index 3.
  int32_t h = 1, v = 1, bits = 8, planes = 1;
  *code = CodecRowFormatLayout(rowFormat, &h, &v, &bits, &planes);
  layout[0] = h;
  layout[1] = v;
  layout[2] = planes;
  layout[3] = bits;
}

uint32_t ApplyVariant(uint32_t code, uint32_t variant) {
  // Codes outside the YUV class pass through untouched. For YUV codes the variant bits are swapped
  // and the others kept, so applying a second variant replaces the first instead of mixing with
  // it.
  if (CodecPixelClass(code) != CodecPixelClassYuv) return code;
  return (code & ~CodecPixelYuvVariantBits) | (variant & CodecPixelYuvVariantBits);
}

void Describe(CodecRowFormat rowFormat, CodecRowFormatDescription* out) {
  std::memset(out, 0, sizeof(*out));
  CodecRowFormatDescribe(rowFormat, out);
  // Written after the describe call so that the session's own value stands, whatever that call put
  // there.
  out->rowFormat = static_cast<uint32_t>(rowFormat);  // only this word is read
}

// Steps shared by both decoder openings once the component is open: sizes, native format,
// palette.
CodecStatus LearnDecoder(CodecSession* s, bool askPasses) {
  const CodecComponentSlots* slots = CodecSlotsOf(s->component);
  if (slots->GetId != nullptr) slots->GetId(s->component, &s->componentId);
  if (askPasses) {
    int32_t passes = 0;
    // Whether the component answers is what counts here; the number of passes itself is dropped.
    // Neither this property nor the transparency one is required, so a refusal does not fail the
    // opening.
    if (ComponentGet(s, CodecPropPassCount, &passes, 4) == CodecOk) s->multiPass = true;
    ComponentGet(s, CodecPropTransparency, &s->pngValue, 4);
  }
  // The native row format and the image size are mandatory: without either of them the opening
  // fails and the caller closes the session.
  CodecStatus status = ComponentGet(s, CodecPropNativeRowFormat, &s->nativeRowFormat, 4);
  if (status != CodecOk) return status;
  // Output starts equal to native, so no row bridge is needed until a different output format is
  // requested.
  s->outputRowFormat = static_cast<uint32_t>(s->nativeRowFormat);
  int32_t size[2] = {0, 0};
  status = ComponentGet(s, CodecPropImageSize, size, 8);
  if (status != CodecOk) return status;
  // Every decoder refuses a picture past the pixel limit at open; a plug-in decoder is held to it
  // here.
  if (CodecExceedsPixelLimit(size[0], size[1])) return CodecNoMemory;
  s->imageWidth = size[0];
  s->imageHeight = size[1];

  int32_t entries = 0;
  // A palette is optional. With 16 entries, 64 bytes are requested and the other 960 stay zero;
  // with 300 entries the request is capped at 256 * 4 = 1024 bytes, the size of the block.
  if (ComponentGet(s, CodecPropPaletteSize, &entries, 4) == CodecOk && entries > 0) {
    s->globalPalette = static_cast<uint8_t*>(CodecSessionMemAlloc(s->mem, kPaletteBytes));
    if (s->globalPalette == nullptr) return CodecNoMemory;
    std::memset(s->globalPalette, 0, kPaletteBytes);
    ComponentGet(s, CodecPropPalette, s->globalPalette, 4 * std::min(entries, 256));
  }
  return CodecOk;
}

bool HasWbmpExtension(const wchar_t* name) {
  // Compares from the last dot, ignoring case, and demands exactly five characters: "a.wbmp"
  // passes, "a.wbmpx" fails on the final test, and a name without a dot fails at once.
  const wchar_t* dot = std::wcsrchr(name, L'.');
  if (dot == nullptr) return false;
  static constexpr wchar_t kExt[] = L".WBMP";
  for (int i = 0; i < 5; ++i) {
    // The zero test ends the scan at the string's terminator: for "a.wbm" it returns at i = 4, so
    // dot[5] is never read past the end.
    if (dot[i] == 0 || std::towupper(static_cast<wint_t>(dot[i])) != static_cast<wint_t>(kExt[i]))
      return false;
  }
  return dot[5] == 0;
}

}  // namespace

int32_t CodecFormatSubType(uint32_t format) {
  // The result forms the low bits of a component search key. Callers treat 0 as a format that has
  // no component of its own.
  switch (format) {
    case CodecFormatBmp:
      return 1;
    case CodecFormatJpeg:
      return 2;
    case CodecFormatGif:
      return 3;
    case CodecFormatPng:
      return 4;
    case CodecFormatWbmp:
      return 5;
    case CodecFormatTiff:
      return 6;
    case CodecFormatSwf:
      return 7;
    case CodecFormatOther:
      return 8;
    case CodecFormatIcon:
      return 9;
    case CodecFormatRawImage:
      return 10;
    default:
      return 0;
  }
}

CodecStatus CodecFindComponents(CodecManager* manager, uint32_t key, uint32_t* outIds, int32_t capacity) {
  if (manager == nullptr || outIds == nullptr || capacity <= 0) return CodecBadArgument;
  CodecEnumState* state = nullptr;
  CodecStatus status = CodecEnumComponentsBegin(manager, &state);
  if (status != CodecOk) return status;
  CodecComponentInfo kept[kMaxCandidates];
  int32_t count = 0;
  // The top byte of the key selects the main type and the low 16 bits the sub type; bits 16 to 23
  // take no part in the match.
  const int32_t mainType = static_cast<int32_t>(key & 0xFF000000u);
  const int32_t subType = static_cast<int32_t>(key & 0xFFFFu);
  CodecComponentInfo info{};
  // The count is tested before the next component is fetched, so kept cannot overflow. Sorting
  // therefore covers the first ten matches in enumeration order.
  while (count < kMaxCandidates && CodecEnumComponentsNext(manager, state, &info) == CodecOk) {
    // A component registered with sub type 0xFFFF matches whatever sub type is asked for, and
    // competes with the specific ones by priority alone.
    if (info.mainType == mainType && (info.subType == 0xFFFF || info.subType == subType))
      kept[count++] = info;
  }
  // Ends the enumeration ahead of both the empty and the successful return, so state is released
  // on either path.
  CodecEnumComponentsEnd(manager, state);
  if (count == 0) return CodecNoComponent;
  // Stable, so components of equal priority stay in the order in which the manager enumerated
  // them.
  std::stable_sort(kept, kept + count, [](const CodecComponentInfo& a, const CodecComponentInfo& b) {
    return a.priority > b.priority;
  });
  // Entries past the last match are left as they were. Callers that loop until a zero id must pass
  // an array already filled with zeros.
  for (int32_t i = 0; i < count && i < capacity; ++i) outIds[i] = kept[i].id;
  return CodecOk;
}

namespace {

// The decoders for a format, highest priority first; "unsupported" when the list is empty.
CodecStatus FindDecoders(CodecManager* manager, uint32_t subType, uint32_t (&ids)[kMaxCandidates]) {
  const CodecStatus found = CodecFindComponents(
      manager, static_cast<uint32_t>(CodecMainTypeDecoder) | subType, ids, kMaxCandidates);
  if (found != CodecOk) return found;
  // A first id of 0 would end the callers' loops before they tried anything, so it is reported as
  // an empty list.
  return ids[0] == 0 ? CodecUnsupported : CodecOk;
}

}  // namespace

CodecStatus CodecSessionOpenDecoder(CodecManager* manager, CodecStream* stream, uint32_t componentId,
                                    CodecSession** outSession) {
  if (manager == nullptr || stream == nullptr || outSession == nullptr) return CodecBadArgument;
  CodecSession* s = NewSession(manager, 1);
  if (s == nullptr) return CodecNoMemory;

  CodecImageFormat format = 0;
  CodecProbeFormat(stream, &format);
  s->sniffedFormat = format;
  const int32_t subType = CodecFormatSubType(format);
  // The stream has to be recognised even when the caller names a component, since this test comes
  // before componentId is looked at.
  if (format == 0 || subType == 0) {
    CodecSessionClose(s);
    return CodecUnsupported;
  }

  uint32_t ids[kMaxCandidates] = {};
  if (componentId != 0) {
    // The rest of the array is zero, so a named component is the sole candidate and there is no
    // fallback if it refuses the stream.
    ids[0] = componentId;
  } else {
    const CodecStatus found = FindDecoders(manager, subType, ids);
    if (found != CodecOk) {
      CodecSessionClose(s);
      return found;
    }
  }

  CodecStatus status = CodecUnsupported;
  // Candidates are tried in priority order. A component that cannot be created ends the whole
  // opening, whereas one that is created but refuses the stream is closed and the next one gets
  // its turn.
  for (int32_t i = 0; i < kMaxCandidates && ids[i] != 0; ++i) {
    CodecComponent* component = nullptr;
    status = CodecCreateComponent(manager, ids[i], &component);
    if (status != CodecOk) {
      CodecSessionClose(s);
      return status;
    }
    status = CodecSlotsOf(component)->Open(component, stream);
    if (status == CodecOk) {
      // Attached to the session only after a successful Open; from here on CodecSessionClose is
      // responsible for closing it.
      s->component = component;
      break;
    }
    CloseComponent(component);
  }
  // No candidate opened the stream, so the caller receives the answer of the last one tried.
  if (s->component == nullptr) {
    CodecSessionClose(s);
    return status;
  }
  status = LearnDecoder(s, true);
  if (status != CodecOk) {
    CodecSessionClose(s);
    return status;
  }
  *outSession = s;
  return CodecOk;
}

CodecStatus CodecSessionOpenForFormat(CodecManager* manager, CodecStream* stream, const wchar_t* fileName,
                                      uint32_t format, uint32_t property1, const uint32_t* excludedIds,
                                      int32_t excludedCount, CodecSession** outSession) {
  if (manager == nullptr || stream == nullptr || outSession == nullptr) return CodecBadArgument;
  CodecSession* s = NewSession(manager, 1);
  if (s == nullptr) return CodecNoMemory;

  uint32_t sniffed = format;
  // A format given by the caller is taken at its word; the stream is probed and the file name
  // tested only when format is 0.
  if (format == 0) {
    CodecImageFormat probed = 0;
    CodecProbeFormat(stream, &probed);
    sniffed = probed;
    // WBMP data under another extension gets a marker format of its own. Without a file name there
    // is nothing to test, and the sniffed format stands.
    if (sniffed == CodecFormatWbmp && fileName != nullptr && !HasWbmpExtension(fileName))
      sniffed = CodecFormatWbmpMisnamed;
  }
  s->sniffedFormat = sniffed;
  // Sub type 0 is kept on purpose for unrecognised and misnamed streams: the search then yields
  // decoders registered under sub type 0 or 0xFFFF. A recognised format without a sub type is
  // refused instead.
  int32_t subType = 0;
  if (sniffed != 0 && sniffed != CodecFormatWbmpMisnamed) {
    subType = CodecFormatSubType(sniffed);
    if (subType == 0) {
      CodecSessionClose(s);
      return CodecUnsupported;
    }
  }

  uint32_t ids[kMaxCandidates] = {};
  const CodecStatus found = FindDecoders(manager, subType, ids);
  if (found != CodecOk) {
    CodecSessionClose(s);
    return found;
  }

  // This value is what the caller gets when each candidate is on the excluded list and the loop
  // never creates a component.
  CodecStatus status = CodecUnsupported;
  for (int32_t i = 0; i < kMaxCandidates && ids[i] != 0; ++i) {
    bool excluded = false;
    // A null list excludes nothing, whatever excludedCount says.
    for (int32_t k = 0; excludedIds != nullptr && k < excludedCount; ++k)
      excluded = excluded || excludedIds[k] == ids[i];
    if (excluded) continue;
    CodecComponent* component = nullptr;
    status = CodecCreateComponent(manager, ids[i], &component);
    if (status != CodecOk) {
      CodecSessionClose(s);
      return status;
    }
    if (ids[i] == CodecIdNamedPluginDecoder) {
      const CodecComponentSlots* slots = CodecSlotsOf(component);
      // Property 1 goes in before OpenNamed, so the plug-in already has it while it examines the
      // stream. Its answer is not checked.
      if (slots->SetProperty != nullptr) slots->SetProperty(component, 1, &property1, 4);
      // The cast relies on CodecNamedDecoderSlots beginning with the ordinary slot table, and on
      // components under this id registering the longer table.
      const auto* named = reinterpret_cast<const CodecNamedDecoderSlots*>(slots);
      status = named->OpenNamed != nullptr ? named->OpenNamed(component, stream, fileName, sniffed)
                                           : CodecUnsupported;
    } else {
      status = CodecSlotsOf(component)->Open(component, stream);
    }
    if (status == CodecOk) {
      s->component = component;
      break;
    }
    CloseComponent(component);
  }
  if (s->component == nullptr) {
    CodecSessionClose(s);
    return status;
  }
  // Passes and transparency are queried when the caller itself passed the PNG format. A PNG found
  // by probing arrives with format 0 and skips them.
  status = LearnDecoder(s, format == CodecFormatPng);
  if (status != CodecOk) {
    CodecSessionClose(s);
    return status;
  }
  *outSession = s;
  return CodecOk;
}

CodecStatus CodecSessionOpenEncoder(CodecManager* manager, CodecEncodeParams* params, uint32_t format,
                                    uint32_t componentId, CodecSession** outSession) {
  if (manager == nullptr || params == nullptr || outSession == nullptr) return CodecBadArgument;
  // Size checks come before any allocation, so these returns have nothing to clean up.
  if (params->width <= 0 || params->height <= 0) return CodecBadArgument;
  if (CodecExceedsPixelLimit(params->width, params->height)) return CodecNoMemory;
  CodecSession* s = NewSession(manager, 0);
  if (s == nullptr) return CodecNoMemory;

  uint32_t id = componentId;
  // With an explicit componentId the format argument is not used at all.
  if (id == 0) {
    const int32_t subType = CodecFormatSubType(format);
    if (subType == 0) {
      CodecSessionClose(s);
      return CodecUnsupported;
    }
    uint32_t ids[kMaxCandidates] = {};
    const CodecStatus found = CodecFindComponents(
        manager, static_cast<uint32_t>(CodecMainTypeEncoder) | static_cast<uint32_t>(subType), ids,
        kMaxCandidates);
    if (found != CodecOk) {
      CodecSessionClose(s);
      return found;
    }
    // Just the highest-priority encoder is used; unlike decoder opening, there is no second
    // candidate if it fails to open.
    id = ids[0];
    if (id == 0) {
      CodecSessionClose(s);
      return CodecUnsupported;
    }
  }
  CodecStatus status = CodecCreateComponent(manager, id, &s->component);
  if (status != CodecOk) {
    // Resets whatever the failed creation may have left in the field, so that CodecSessionClose
    // does not try to close it.
    s->component = nullptr;
    CodecSessionClose(s);
    return status;
  }
  const CodecComponentSlots* slots = CodecSlotsOf(s->component);
  if (slots->GetId != nullptr) slots->GetId(s->component, &s->componentId);
  s->nativeRowFormat = static_cast<int32_t>(params->rowFormat);
  // The session's own field is passed rather than a copy, so a rewrite by the encoder lands in it.
  // If the encoder refuses the property, the caller's format stays.
  ComponentSet(s, CodecPropEncRowFormat, &s->nativeRowFormat,
               4);  // the encoder may rewrite it to what it takes
  s->outputRowFormat = static_cast<uint32_t>(s->nativeRowFormat);
  // The settled format must be back in params before Open, because the encoder reads its set-up
  // from that record.
  params->rowFormat = static_cast<uint32_t>(s->nativeRowFormat);
  s->rowWidth = params->width;
  s->rowHeight = params->height;
  s->imageWidth = params->width;
  s->imageHeight = params->height;
  // An encoder's Open takes the parameter record, which carries the stream, where a decoder's Open
  // takes the stream itself.
  status = slots->Open(s->component, params);
  if (status != CodecOk) {
    CodecSessionClose(s);
    return status;
  }
  *outSession = s;
  return CodecOk;
}

CodecStatus CodecSessionOpenEncoderEx(CodecManager* manager, CodecEncodeParams* params, uint32_t format,
                                      uint32_t componentId, CodecSession** outSession) {
  CodecSession* s = nullptr;
  CodecStatus status = CodecSessionOpenEncoder(manager, params, format, componentId, &s);
  if (status != CodecOk) return status;
  // Right after opening, native and output formats are equal, so both sides of the conversion
  // start out the same. They diverge once the caller writes CodecPropEncRowFormat with the format
  // of its own rows.
  Layout(static_cast<uint32_t>(s->nativeRowFormat), &s->targetCode, s->targetLayout);
  Layout(s->outputRowFormat, &s->sourceCode, s->sourceLayout);
  const int32_t fileFormat = s->nativeRowFormat;
  status = CodecSessionSetProperty(s, CodecPropEncRowFormat, &fileFormat, 4);
  (void)status;  // the encoder already heard its file format when the session opened
  *outSession = s;
  return CodecOk;
}

CodecStatus CodecSessionClose(CodecSession* s) {
  if (s == nullptr) return CodecBadArgument;
  CodecSessionMem* mem = s->mem;
  // Fetched now because mem is destroyed before the session block, which still needs this
  // allocator. A session closed during opening already has its mem.
  const CodecAllocator allocator = mem != nullptr ? mem->allocator : nullptr;
  // An encoder finishes its file when it is closed: its answer is the session's.
  const CodecStatus closed = CloseComponent(s->component);
  s->component = nullptr;
  CodecRowBridgeDestroy(s->bridge);
  // Plane 0 is the start of the single block that holds the work rows, so one free covers the
  // three planes.
  CodecSessionMemFree(mem, s->workPlanes[0]);
  CodecSessionMemFree(mem, s->maskRow);
  CodecSessionMemFree(mem, s->globalPalette);
  CodecSessionMemFree(mem, s->localPalette);
  // The two tables were allocated with a null allocator in CodecSessionSetProperty and must go
  // back the same way, not through mem.
  CodecMemFree(nullptr, s->lumaTable);
  CodecMemFree(nullptr, s->chromaTable);
  CodecMemFree(nullptr, s->cachePlanes[0]);
  // Has to follow the last CodecSessionMemFree above, as those calls read the allocator from mem.
  CodecSessionMemDestroy(mem);
  CodecMemFree(allocator, s);
  return closed;
}

// ---------------------------------------------------------------------------------------------
// Properties.

namespace {

void FreeWork(CodecSession* s) {
  CodecSessionMemFree(s->mem, s->workPlanes[0]);
  // The other two planes are cleared along with plane 0, so none is left pointing into the freed
  // block.
  s->workPlanes[0] = s->workPlanes[1] = s->workPlanes[2] = nullptr;
  s->workCapacity = 0;
  s->workReady = false;
}

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  // Copying the bytes works at any alignment; the value is read in the machine's own byte order.
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t ReadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

CodecStatus GetFrameDescription(CodecSession* s, void* buffer, int32_t size) {
  // The fields read below reach up to the byte at offset 28, so a shorter record cannot be
  // accepted.
  if (size < 32) return CodecBadArgument;
  const CodecStatus status = ComponentGet(s, CodecPropFrameInfo, buffer, size);
  const auto* d = static_cast<const uint8_t*>(buffer);
  s->rowWidth = ReadU16(d + 4);
  s->rowHeight = ReadU16(d + 6);
  // The new frame may have rows of another size, so the work rows are dropped and have to be set
  // up again. The palette flag is cleared for the same reason: the frame may bring its own.
  FreeWork(s);
  s->paletteApplied = false;
  s->frameTransparency = ReadU32(d + 24);
  if (s->frameTransparency != 0) {
    s->transparencyEnabled = true;
    s->transparentIndex = d[28];
  } else {
    s->transparencyEnabled = false;
  }
  // A nonzero word at offset 16 means the frame has its own palette. The block is allocated for
  // the first such frame and refilled for later ones.
  if (ReadU32(d + 16) != 0) {
    if (s->localPalette == nullptr) {
      s->localPalette = static_cast<uint8_t*>(CodecSessionMemAlloc(s->mem, kPaletteBytes));
      if (s->localPalette == nullptr) return CodecNoMemory;
      std::memset(s->localPalette, 0, kPaletteBytes);
    }
    return ComponentGet(s, CodecPropPalette, s->localPalette, kPaletteBytes);
  }
  // A frame without its own palette must not inherit the previous frame's; with the local one
  // gone, palette reads fall back to the global one.
  CodecSessionMemFree(s->mem, s->localPalette);
  s->localPalette = nullptr;
  return status;
}

}  // namespace

CodecStatus CodecSessionGetProperty(CodecSession* s, uint16_t id, void* buffer, int32_t size) {
  if (s == nullptr) return CodecBadArgument;
  if (id == CodecPropOutputRowFormat) {
    if (buffer == nullptr) return CodecBadArgument;
    std::memcpy(buffer, &s->outputRowFormat, 4);
    return CodecOk;
  }
  // The current frame's palette takes precedence over the global one. Without either copy the
  // request goes on to the component, as it does for encoders.
  if (id == CodecPropPalette && s->decoding != 0 &&
      (s->localPalette != nullptr || s->globalPalette != nullptr)) {
    if (buffer == nullptr || size <= 0) return CodecBadArgument;
    std::memcpy(buffer, s->localPalette != nullptr ? s->localPalette : s->globalPalette,
                static_cast<size_t>(std::min(size, kPaletteBytes)));
    return CodecOk;
  }
  if (s->component == nullptr) return CodecBadArgument;
  if (id == CodecPropFrameInfo) {
    if (buffer == nullptr) return CodecBadArgument;
    return GetFrameDescription(s, buffer, size);
  }
  const CodecStatus status = ComponentGet(s, id, buffer, size);
  // The answer announces a global palette through a nonzero 32-bit word at offset 8, hence the
  // minimum of 12 bytes.
  if (id == CodecPropGlobalPaletteInfo && status == CodecOk && buffer != nullptr && size >= 12 &&
      ReadU32(static_cast<const uint8_t*>(buffer) + 8) != 0) {
    // The replacement is allocated and filled before the old palette is freed, so running out of
    // memory leaves the session with the palette it had.
    auto* palette = static_cast<uint8_t*>(CodecSessionMemAlloc(s->mem, kPaletteBytes));
    if (palette == nullptr) return CodecNoMemory;
    std::memset(palette, 0, kPaletteBytes);
    ComponentGet(s, CodecPropPalette, palette, kPaletteBytes);
    CodecSessionMemFree(s->mem, s->globalPalette);
    s->globalPalette = palette;
    s->paletteApplied = false;
  }
  return status;
}

CodecStatus CodecSessionSetProperty(CodecSession* s, uint16_t id, const void* buffer, int32_t size) {
  if (s == nullptr || buffer == nullptr) return CodecBadArgument;
  int32_t value = 0;
  if (size >= 4) std::memcpy(&value, buffer, 4);
  // Region mode is switched on and off for this decoder alone; other components get the region
  // properties passed straight through.
  const bool jpegDecoder = s->decoding != 0 && s->componentId == CodecIdJpegDecoder;

  switch (id) {
    case CodecPropOutputRowFormat:
      // In region mode the caller's format is kept as the conversion target, and the component is
      // held to its native rows. Passing the native format to the direct call also removes a
      // bridge left from an earlier output format.
      if (s->regionMode != 0) {
        if (size < 4) return CodecBadArgument;
        Layout(static_cast<uint32_t>(value), &s->targetCode, s->targetLayout);
        Layout(static_cast<uint32_t>(s->nativeRowFormat), &s->sourceCode, s->sourceLayout);
        // Layout has just overwritten sourceCode, losing a variant chosen earlier, so it is
        // applied again.
        if (s->variantSet != 0) s->sourceCode = ApplyVariant(s->sourceCode, s->yuvVariant);
        const int32_t native = s->nativeRowFormat;
        const CodecStatus status = CodecSessionSetPropertyDirect(s, CodecPropOutputRowFormat, &native, 4);
        s->outputRowFormat = static_cast<uint32_t>(s->nativeRowFormat);
        return status;
      }
      return CodecSessionSetPropertyDirect(s, id, buffer, size);
    case CodecPropYuvVariant: {
      if (size != 4) return CodecBadArgument;
      const auto variant = static_cast<uint32_t>(value);
      if (variant != CodecYuvVariant0 && variant != CodecYuvVariant1 && variant != CodecYuvVariant2 &&
          variant != CodecYuvVariant3)
        return CodecBadArgument;
      s->yuvVariant = variant;
      s->variantSet = true;
      // The variant describes the component's side of the conversion: the source when decoding,
      // the target when encoding.
      if (s->decoding != 0)
        s->sourceCode = ApplyVariant(s->sourceCode, variant);
      else
        s->targetCode = ApplyVariant(s->targetCode, variant);
      return CodecOk;
    }
    case CodecPropSourceRegion:
      if (jpegDecoder) s->regionMode = false;
      return CodecSessionSetPropertyDirect(s, id, buffer, size);
    case CodecPropOutputSize: {
      if (s->regionMode == 0) return CodecSessionSetPropertyDirect(s, id, buffer, size);
      if (size != 8) return CodecBadArgument;
      int32_t wanted[2];
      std::memcpy(wanted, buffer, 8);
      // An output side of 0 or less has no scale to decode at.
      if (wanted[0] <= 0 || wanted[1] <= 0) return CodecBadArgument;
      s->outputWidth = static_cast<uint32_t>(wanted[0]);
      s->outputHeight = static_cast<uint32_t>(wanted[1]);
      if (s->component == nullptr) return CodecRefused;
      // Asked again at each size request, so that the source and output sizes the scale is derived
      // from belong together.
      int32_t source[2] = {0, 0};
      const CodecStatus status = ComponentGet(s, CodecPropImageSize, source, 8);
      s->sourceWidth = static_cast<uint32_t>(source[0]);
      s->sourceHeight = static_cast<uint32_t>(source[1]);
      return status;
    }
    case CodecPropOutputRegion: {
      if (jpegDecoder && s->regionMode == 0) {
        s->regionMode = true;
        // Until an output row format is asked for, the region road delivers native rows.
        if (s->targetCode == 0 && s->sourceCode == 0) {
          Layout(static_cast<uint32_t>(s->nativeRowFormat), &s->sourceCode, s->sourceLayout);
          s->targetCode = s->sourceCode;
          std::memcpy(s->targetLayout, s->sourceLayout, sizeof(s->targetLayout));
        }
      }
      if (s->regionMode == 0) return CodecSessionSetPropertyDirect(s, id, buffer, size);
      if (size != 16) return CodecBadArgument;
      CodecRect r;
      std::memcpy(&r, buffer, sizeof(r));
      // Cached rows span the columns of the last region. Moving it down from left 0, right 100 to
      // the same columns keeps the cache usable; changing left to 10 invalidates it.
      if (r.left != s->previousRegion.left || r.right != s->previousRegion.right) s->cacheValid = false;
      s->region = r;
      s->previousRegion = r;
      return CodecOk;
    }
    case CodecPropInterpolation:
      s->interpolation = value;
      return CodecOk;
    case CodecPropLumaTable:
    case CodecPropChromaTable: {
      if (size != 1024) return CodecBadArgument;
      // A reference to the field, so a new block is stored in the session directly. Later writes
      // reuse that block and replace its contents.
      uint8_t*& table = id == CodecPropLumaTable ? s->lumaTable : s->chromaTable;
      if (table == nullptr) table = static_cast<uint8_t*>(CodecMemAlloc(nullptr, 1024));
      if (table == nullptr) return CodecNoMemory;
      std::memcpy(table, buffer, 1024);
      return CodecOk;
    }
    case CodecPropDither:
      if (size < 4) return CodecBadArgument;
      s->ditherOption = static_cast<uint32_t>(value);
      return CodecOk;
    case CodecPropAlphaValue:
      if (size != 4) return CodecBadArgument;
      s->alphaValue = static_cast<uint32_t>(value);
      // Recorded separately because 0 is a valid alpha and could not be told from a value never
      // written.
      s->alphaSet = true;
      return CodecOk;
    case CodecPropEncRowFormat: {
      if (size < 4) return CodecBadArgument;
      // Encoding runs the other way round: the file's format is the target and the value written
      // here, the caller's row format, is the source. The component is told its own native format
      // again, not the caller's.
      Layout(static_cast<uint32_t>(s->nativeRowFormat), &s->targetCode, s->targetLayout);
      Layout(static_cast<uint32_t>(value), &s->sourceCode, s->sourceLayout);
      const int32_t native = s->nativeRowFormat;
      const CodecStatus status = CodecSessionSetPropertyDirect(s, CodecPropEncRowFormat, &native, 4);
      s->outputRowFormat = static_cast<uint32_t>(s->nativeRowFormat);
      if (s->decoding == 0 && CodecPixelClass(s->targetCode) == CodecPixelClassYuv && s->variantSet != 0) {
        s->targetCode = ApplyVariant(s->targetCode, s->yuvVariant);
      }
      return status;
    }
    default:
      return CodecSessionSetPropertyDirect(s, id, buffer, size);
  }
}

CodecStatus CodecSessionSetPropertyDirect(CodecSession* s, uint16_t id, const void* buffer, int32_t size) {
  if (s == nullptr || buffer == nullptr || size <= 0) return CodecBadArgument;
  if (s->component == nullptr) return CodecRefused;
  switch (id) {
    case CodecPropOutputRowFormat: {
      if (s->decoding == 0) return CodecUnsupported;
      if (size < 4) return CodecBadArgument;
      uint32_t wanted;
      std::memcpy(&wanted, buffer, 4);
      // Asking for the current format again leaves the existing bridge and its settings alone.
      if (wanted == s->outputRowFormat) return CodecOk;
      s->outputRowFormat = wanted;
      // If the component accepts, it delivers the wanted rows itself and native follows. If it
      // refuses, native keeps its old value and the bridge below converts from it.
      if (ComponentSet(s, CodecPropOutputRowFormat, &wanted, 4) == CodecOk)
        s->nativeRowFormat = static_cast<int32_t>(wanted);
      // The old bridge was built for the previous pair of formats, so it goes even when no new one
      // is needed.
      CodecRowBridgeDestroy(s->bridge);
      s->bridge = nullptr;
      s->paletteApplied = false;
      s->workReady = false;
      const auto output = static_cast<CodecRowFormat>(s->outputRowFormat);
      // Grey rows from the JPEG decoder get a bridge even though both formats are equal; other
      // equal pairs do without.
      const bool greyOnJpeg = output == CodecRowGrey8 && s->nativeRowFormat == CodecRowGrey8 &&
                              s->componentId == CodecIdJpegDecoder;
      if (output != s->nativeRowFormat || greyOnJpeg) {
        std::memset(&s->converterOptions, 0, sizeof(s->converterOptions));
        // Just the low byte counts: 0x180 gives 0x80, and without a written value rows are opaque
        // at 255. Alpha is picked up at this point, so it should be set before the output row
        // format.
        s->converterOptions.alpha = s->alphaSet != 0 ? (s->alphaValue & 0xFFu) : 255u;
        Describe(output, &s->outputDesc);
        Describe(s->nativeRowFormat, &s->nativeDesc);
        s->bridge = CodecRowBridgeCreate(s->manager, &s->converterOptions, 25600, 25600, &s->outputDesc,
                                         25600, 25600, &s->nativeDesc, 0, 0, s->multiPass == 0 ? 1 : 0);
        if (s->bridge == nullptr) return CodecUnsupported;
      }
      // Transparency stays on for the two 32-bit formats that carry alpha and is switched off for
      // the rest.
      if (output != CodecRowRgba32 && output != CodecRowBgra32) s->transparencyEnabled = false;
      if (s->bridge != nullptr) {
        // Where transparency comes from depends on the file format: BMP rows get none, icons use
        // their mask, and the others take the settings gathered by the session.
        if (s->sniffedFormat == CodecFormatBmp) {
          CodecRowBridgeSetTransparencyEnabled(s->bridge, 0);
        } else if (s->sniffedFormat == CodecFormatIcon) {
          CodecRowBridgeSetMaskMode(s->bridge, 1);
        } else {
          CodecRowBridgeSetFrameTransparency(s->bridge, static_cast<int32_t>(s->frameTransparency));
          CodecRowBridgeSetPngValue(s->bridge, static_cast<int32_t>(s->pngValue));
          CodecRowBridgeSetFillByte(s->bridge, s->fillByte);
          CodecRowBridgeSetTransparencyEnabled(s->bridge, s->transparencyEnabled);
        }
        if (output == CodecRowRgba32 || output == CodecRowBgra32) {
          CodecRowBridgeSetAlpha(s->bridge, static_cast<int32_t>(s->alphaSet),
                                 static_cast<int32_t>(s->alphaValue));
        }
      }
      return CodecOk;
    }
    case CodecPropFillByte:
      if (size != 1) return CodecBadArgument;
      s->fillByte = *static_cast<const uint8_t*>(buffer);
      // Stored as well as forwarded, so a bridge created later starts with the same fill byte.
      if (s->bridge != nullptr) CodecRowBridgeSetFillByte(s->bridge, s->fillByte);
      return CodecOk;
    case CodecPropBackground: {
      if (size != 4) return CodecBadArgument;
      uint32_t color;
      std::memcpy(&color, buffer, 4);
      // The colour is not kept in the session: it reaches the bridge that exists now, so it
      // belongs after the output row format.
      if (s->bridge != nullptr) CodecRowBridgeSetBackground(s->bridge, color);
      return CodecOk;
    }
    default:
      return ComponentSet(s, id, buffer, size);
  }
}

CodecStatus CodecMapCoreStatus(int32_t coreStatus, int32_t decoder) {
  switch (coreStatus) {
    case JpegOk:
      return CodecOk;
    case JpegBadArgument:
    case JpegValueTooLarge:
      return CodecBadArgument;
    case JpegNoMemory:
      return CodecNoMemory;
    case JpegUnsupported:
      return CodecUnsupported;
    case JpegBadData:
      // The same core status has two meanings: a damaged file when decoding, a failed write when
      // encoding.
      return decoder != 0 ? CodecBadData : CodecWriteError;
    case JpegWriteFailed:
      return CodecWriteError;
    case JpegCancelled:
      return CodecNotFound;
    default:
      // Statuses not listed go through with their number unchanged.
      return coreStatus;
  }
}
