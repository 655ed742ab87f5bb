// Row bridge between a decoder's rows and the caller's, and the opening of general converters.

#include "codec/CodecRowBridge.h"

#include <cstring>

#include "codec/CodecMemory.h"

CodecStatus CodecConverterOpen(CodecManager* /*manager*/, CodecConverterHandle** outHandle,
                               CodecConvertImageDesc* target, CodecConvertImageDesc* source,
                               CodecConvertOptions* options, CodecConverter** outConverter) {
  if (outHandle != nullptr) *outHandle = nullptr;
  if (outConverter != nullptr) *outConverter = nullptr;
  if (outHandle == nullptr || target == nullptr || source == nullptr || options == nullptr)
    return CodecBadArgument;
  options->reserved = 0;
  options->passMode = 256;
  options->alpha = 255;

  auto* handle = static_cast<CodecConverterHandle*>(CodecMemAlloc(nullptr, sizeof(CodecConverterHandle)));
  if (handle == nullptr) return CodecNoMemory;
  std::memset(handle, 0, sizeof(*handle));
  handle->slot = &handle->converter;

  // Palette and grey sources read their levels through a palette; give them white and black
  // when the caller has none. The palette has room for every index of an 8-bit source (the
  // converter reads as many entries as the source's bits can name), the rest black.
  if ((source->format & 0x40000000u) != 0 && source->palette == nullptr) {
    handle->defaultPalette = static_cast<uint8_t*>(CodecMemAlloc(nullptr, kCodecBridgePaletteBytes));
    if (handle->defaultPalette == nullptr) {
      CodecConverterClose(handle);
      return CodecNoMemory;
    }
    std::memset(handle->defaultPalette, 0, kCodecBridgePaletteBytes);
    std::memset(handle->defaultPalette, 255, 3);
    source->palette = handle->defaultPalette;
  }

  CodecStatus status = CodecConverterCreate(target, source, options, handle->slot);
  if (status == CodecOk && handle->converter == nullptr) status = CodecNotFound;
  if (status != CodecOk) {
    if (source->palette == handle->defaultPalette) source->palette = nullptr;
    CodecConverterClose(handle);
    return status;
  }
  *outHandle = handle;
  if (outConverter != nullptr) *outConverter = handle->converter;
  return CodecOk;
}

CodecStatus CodecConverterClose(CodecConverterHandle* handle) {
  if (handle == nullptr) return CodecOk;
  if (handle->converter != nullptr && handle->notOwned == 0) CodecConverterDestroy(handle->converter);
  CodecMemFree(nullptr, handle->defaultPalette);
  CodecMemFree(nullptr, handle);
  return CodecOk;
}

namespace {

bool HasSimpleRows(CodecRowFormat f) {
  return (f >= CodecRowRgb24 && f <= CodecRowBgr565) || f == CodecRowRgb444 || f == CodecRowLuma8 ||
         (f >= CodecRowIndex1 && f <= CodecRowBgra32);
}

uint32_t WithVariant(uint32_t code, uint32_t bits) {
  if (CodecPixelClass(code) != CodecPixelClassYuv) return code;
  return (code & ~CodecPixelYuvVariantBits) | (bits & CodecPixelYuvVariantBits);
}

}  // namespace

CodecRowBridge* CodecRowBridgeCreate(CodecManager* manager, const CodecConvertOptions* options,
                                     int32_t targetWidth, int32_t targetHeight,
                                     const CodecRowFormatDescription* output, int32_t sourceWidth,
                                     int32_t sourceHeight, const CodecRowFormatDescription* native,
                                     int32_t variantFlag, uint32_t variantBits, int32_t notMultiPass) {
  if (output == nullptr || native == nullptr) return nullptr;
  const auto n = static_cast<CodecRowFormat>(native->rowFormat);
  const auto o = static_cast<CodecRowFormat>(output->rowFormat);
  auto* bridge = static_cast<CodecRowBridge*>(CodecMemAlloc(nullptr, sizeof(CodecRowBridge)));
  if (bridge == nullptr) return nullptr;
  std::memset(bridge, 0, sizeof(*bridge));

  bool simple = n != CodecRowRgb444 && ((n != o && HasSimpleRows(n) && HasSimpleRows(o)) ||
                                        (n == CodecRowGrey8 && o == CodecRowGrey8));
  if (simple && notMultiPass != 0 && (o == CodecRowRgba32 || o == CodecRowBgra32) &&
      (CodecCodeOfRowFormat(n) & 0x40000000u) == 0) {
    simple = false;  // colour rows into 32-bit alpha: the general converter
  }

  bool general = !simple;
  if (simple) {
    const uint32_t pair = (static_cast<uint32_t>(n) << 16) | static_cast<uint32_t>(o);
    if (CodecRowConverterCreate(pair, &bridge->rowConverter) == CodecOk && bridge->rowConverter != nullptr) {
      bridge->simple = 1;
    } else {
      // Pairs without a row routine (palette or 32-bit rows into grey, for instance) go through
      // the general converter, which converts whole rows: not for rows that arrive pass by pass.
      bridge->rowConverter = nullptr;
      general = notMultiPass != 0;
    }
  }
  if (general) {
    CodecConvertImageDesc target{CodecCodeOfRowFormat(o), targetWidth, targetHeight, 0, nullptr};
    CodecConvertImageDesc source{CodecCodeOfRowFormat(n), sourceWidth, sourceHeight, 0, nullptr};
    if (variantFlag != 0) {
      target.format = WithVariant(target.format, variantBits);
      source.format = WithVariant(source.format, variantBits);
    }
    CodecConvertOptions opts{};
    opts.interpolation = 0;
    opts.passMode = 256;
    opts.alpha = options != nullptr ? (options->alpha & 0xFFu) : 255u;
    if (CodecConverterOpen(manager, &bridge->handle, &target, &source, &opts, &bridge->converter) !=
        CodecOk) {
      bridge->handle = nullptr;
      bridge->converter = nullptr;
    }
  }
  if (bridge->converter == nullptr && bridge->rowConverter == nullptr) {
    CodecMemFree(nullptr, bridge);
    return nullptr;
  }
  return bridge;
}

void CodecRowBridgeDestroy(CodecRowBridge* bridge) {
  if (bridge == nullptr) return;
  if (bridge->rowConverter != nullptr) CodecRowConverterDestroy(bridge->rowConverter);
  CodecConverterClose(bridge->handle);
  CodecMemFree(nullptr, bridge);
}

CodecStatus CodecRowBridgeConvert(CodecRowBridge* bridge, uint8_t* const targetPlanes[3],
                                  const CodecRect* rect, const int32_t targetPitches[3],
                                  const uint8_t* const sourcePlanes[3], const int32_t sourcePitches[3]) {
  if (bridge == nullptr || rect == nullptr || targetPlanes == nullptr || sourcePlanes == nullptr ||
      targetPitches == nullptr || sourcePitches == nullptr) {
    return CodecBadArgument;
  }
  if (bridge->simple == 0) {
    return CodecConverterRun(bridge->converter, targetPlanes, rect, targetPitches, sourcePlanes,
                             sourcePitches);
  }
  const uint8_t* src = sourcePlanes[0];
  uint8_t* dst = targetPlanes[0];
  const int32_t count = rect->right - rect->left;
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    CodecRowConverterConvert(src, dst, count, bridge->rowConverter);
    src += sourcePitches[0];
    dst += targetPitches[0];
  }
  return CodecOk;
}

CodecStatus CodecRowBridgeConvertMasked(CodecRowBridge* bridge, uint8_t* const targetPlanes[3],
                                        const CodecRect* rect, const int32_t targetPitches[3],
                                        const uint8_t* const sourcePlanes[3], const int32_t sourcePitches[3],
                                        const uint8_t* maskRow, int32_t maskPitch) {
  if (bridge == nullptr || bridge->simple == 0 || rect == nullptr || targetPlanes == nullptr ||
      sourcePlanes == nullptr || targetPitches == nullptr || sourcePitches == nullptr) {
    return CodecBadArgument;
  }
  const uint8_t* src = sourcePlanes[0];
  uint8_t* dst = targetPlanes[0];
  const int32_t count = rect->right - rect->left;
  for (int32_t y = rect->top; y < rect->bottom; ++y) {
    CodecRowConverterConvertMasked(src, maskRow, dst, count, bridge->rowConverter);
    src += sourcePitches[0];
    dst += targetPitches[0];
    maskRow += maskPitch;
  }
  return CodecOk;
}

CodecStatus CodecRowBridgeSetPalette(CodecRowBridge* bridge, const uint8_t* palette,
                                     const uint8_t* secondPalette) {
  if (bridge == nullptr) return CodecUnsupported;
  if (bridge->simple == 0) {
    // A general converter over palette rows reads the bridge's own palette: the file's colours
    // go there.
    if (bridge->handle == nullptr || bridge->handle->defaultPalette == nullptr) return CodecUnsupported;
    if (palette == nullptr) return CodecBadArgument;
    std::memcpy(bridge->handle->defaultPalette, palette, kCodecBridgePaletteBytes);
    return CodecOk;
  }
  return CodecRowConverterSetPalettes(bridge->rowConverter, palette, secondPalette);
}

CodecStatus CodecRowBridgeNextPass(CodecRowBridge* bridge, int32_t passKind) {
  if (bridge == nullptr || bridge->simple == 0) return CodecUnsupported;
  if (passKind != 1) return CodecBadArgument;
  return CodecRowConverterUseSecondPass(bridge->rowConverter);
}

#define CODEC_BRIDGE_SETTER(name, call)                                    \
  CodecStatus name {                                                       \
    if (bridge == nullptr || bridge->simple == 0) return CodecUnsupported; \
    call;                                                                  \
    return CodecOk;                                                        \
  }

CODEC_BRIDGE_SETTER(CodecRowBridgeSetFillByte(CodecRowBridge* bridge, uint32_t value),
                    CodecRowConverterSetOpaqueAlpha(bridge->rowConverter, value))
CODEC_BRIDGE_SETTER(CodecRowBridgeSetBackground(CodecRowBridge* bridge, uint32_t color),
                    CodecRowConverterSetReplacementColor(bridge->rowConverter, color))
CODEC_BRIDGE_SETTER(CodecRowBridgeSetPngValue(CodecRowBridge* bridge, int32_t value),
                    CodecRowConverterSetPaletteAlpha(bridge->rowConverter, value))
CODEC_BRIDGE_SETTER(CodecRowBridgeSetFrameTransparency(CodecRowBridge* bridge, int32_t value),
                    CodecRowConverterSetIndexTransparency(bridge->rowConverter, value))
CODEC_BRIDGE_SETTER(CodecRowBridgeSetTransparencyEnabled(CodecRowBridge* bridge, int32_t value),
                    CodecRowConverterSetKeepTransparency(bridge->rowConverter, value))
CODEC_BRIDGE_SETTER(CodecRowBridgeSetAlpha(CodecRowBridge* bridge, int32_t on, int32_t value),
                    CodecRowConverterSetOutputAlpha(bridge->rowConverter, on, value))
CODEC_BRIDGE_SETTER(CodecRowBridgeSetTransparentIndex(CodecRowBridge* bridge, int32_t index),
                    CodecRowConverterSetTransparentIndex(bridge->rowConverter, index))
CODEC_BRIDGE_SETTER(CodecRowBridgeSetMaskMode(CodecRowBridge* bridge, int32_t value),
                    CodecRowConverterSetMaskMode(bridge->rowConverter, value))

#undef CODEC_BRIDGE_SETTER
