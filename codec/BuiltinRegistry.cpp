/*
 * Fills a manager with the JPEG, BMP, TIFF and PNG components by walking one constant table and
 * handing its rows to the manager one at a time, so adding a format means adding its rows here.
 */
#include "codec/BuiltinRegistry.h"

#include "codec/BuiltinComponents.h"
#include "codec/CodecSession.h"
#include "codec/jpeg/JpegComponents.h"

namespace {

struct Registration {
  uint32_t id;
  int32_t mainType;
  CodecImageFormat format;
  CodecComponentFactory factory;
};

// Table order is registration order, and after a failure it decides which components are already
// in: if the third row is refused, the JPEG pair stays registered and no later row is tried.
constexpr Registration kBuiltins[] = {
    {CodecIdJpegDecoder, CodecMainTypeDecoder, CodecFormatJpeg, JpegDecoderComponentCreate},
    {CodecIdJpegEncoder, CodecMainTypeEncoder, CodecFormatJpeg, JpegEncoderComponentCreate},
    {CodecIdBmpDecoder, CodecMainTypeDecoder, CodecFormatBmp, BmpDecoderComponentCreate},
    {CodecIdBmpEncoder, CodecMainTypeEncoder, CodecFormatBmp, BmpEncoderComponentCreate},
    {CodecIdTiffDecoder, CodecMainTypeDecoder, CodecFormatTiff, TiffDecoderComponentCreate},
    {CodecIdTiffEncoder, CodecMainTypeEncoder, CodecFormatTiff, TiffEncoderComponentCreate},
    {CodecIdPngDecoder, CodecMainTypeDecoder, CodecFormatPng, PngDecoderComponentCreate},
    {CodecIdPngEncoder, CodecMainTypeEncoder, CodecFormatPng, PngEncoderComponentCreate},
};

}  // namespace

CodecStatus CodecRegisterBuiltinComponents(CodecManager* manager, int32_t priority) {
  if (manager == nullptr) return CodecBadArgument;
  for (const Registration& r : kBuiltins) {
    const CodecStatus status =
        CodecRegisterComponent(manager, r.id, r.mainType, CodecFormatSubType(r.format), priority, r.factory);
    if (status != CodecOk) return status;
  }
  return CodecOk;
}
