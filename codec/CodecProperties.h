#pragma once
// Property ids of sessions and components: 16-bit numbers, each read or written with an explicit
// byte size (given after the name). The session answers some of them itself and keeps copies of
// others; every id passes on to the component unchanged. Ids only one format's component knows
// are named in that component's header (codec/bmp/BmpComponents.h, codec/jpeg/JpegComponents.h,
// codec/tiff/TiffComponents.h, codec/RawImageSource.h).

#include <cstdint>

using CodecPropertyId = uint16_t;

// ---------------------------------------------------------------------------------------------
// Session level and every decoder.
constexpr CodecPropertyId CodecPropDelivery = 0x0001;         // 4: how rows come (CodecDelivery*)
constexpr CodecPropertyId CodecPropImageSize = 0x0002;        // 8: width, height
constexpr CodecPropertyId CodecPropOutputRowFormat = 0x0003;  // 4: the CodecRowFormat the caller receives
constexpr CodecPropertyId CodecPropFillByte = 0x0004;         // 1: opaque alpha value given to the row bridge
constexpr CodecPropertyId CodecPropYuvVariant = 0x0005;  // 4: CodecYuvVariant* (bits 12-13 of a YUV code)
constexpr CodecPropertyId CodecPropBackground = 0x0006;  // 4: replacement colour of transparent pixels

constexpr CodecPropertyId CodecPropPaletteSize = 0x1000;      // 4: palette entries (BMP: bytes)
constexpr CodecPropertyId CodecPropPalette = 0x1001;          // <= 1024: 4-byte entries B, G, R, reserved
constexpr CodecPropertyId CodecPropProgress = 0x1002;         // 16: CodecProgress callback and user value
constexpr CodecPropertyId CodecPropBitsPerPixel = 0x1005;     // 4
constexpr CodecPropertyId CodecPropSourceRegion = 0x1006;     // 16: CodecRect of the component's source
constexpr CodecPropertyId CodecPropOutputSize = 0x1007;       // 8: output width, height
constexpr CodecPropertyId CodecPropNativeRowFormat = 0x1008;  // 4: the CodecRowFormat the component delivers
constexpr CodecPropertyId CodecPropOutputRegion = 0x100A;     // 16: CodecRect of the requested output
constexpr CodecPropertyId CodecPropInterpolation = 0x100B;    // 4: CodecInterpolation*; kept by the session
constexpr CodecPropertyId CodecPropHasAlpha = 0x100E;         // 4: 1 when the pixels carry alpha
constexpr CodecPropertyId CodecPropBitmapHeader = 0x1204;     // 40: the BITMAPINFOHEADER of the image

// Frames and palettes of animated formats.
constexpr CodecPropertyId CodecPropGlobalPaletteInfo = 0x1302;  // >= 12: nonzero word at 8 = palette changed
constexpr CodecPropertyId CodecPropFrameInfo = 0x1305;          // 32: frame description
constexpr CodecPropertyId CodecPropFrameCount = 0x1306;         // 4

// Interlaced rows.
constexpr CodecPropertyId CodecPropPassCount = 0x1401;     // 4: interlace passes (7 or 1)
constexpr CodecPropertyId CodecPropTransparency = 0x1402;  // 4: the PNG value kept for the row bridge

// Band delivery (CodecDeliveryBands) and its tables.
constexpr CodecPropertyId CodecPropBandSizes = 0x1504;    // 12: bytes of the three band planes
constexpr CodecPropertyId CodecPropBandPitches = 0x1505;  // 12: pitches of the three band planes
constexpr CodecPropertyId CodecPropLumaTable = 0x1509;    // 1024: luma offset table
constexpr CodecPropertyId CodecPropChromaTable = 0x1510;  // 1024: chroma offset table
constexpr CodecPropertyId CodecPropDither = 0x1511;       // 4: dither option of 16-bit targets
constexpr CodecPropertyId CodecPropJpegMcuSize = 0xFF01;  // get 8: MCU width and height of a JPEG decoder

constexpr CodecPropertyId CodecPropMaskRow = 0x1602;     // 8: current row of an icon's AND mask
constexpr CodecPropertyId CodecPropAlphaValue = 0x1803;  // 4: alpha of the output when set

// Every encoder.
constexpr CodecPropertyId CodecPropEncPalette = 0x2001;    // palette of 4-byte entries
constexpr CodecPropertyId CodecPropEncRowFormat = 0x2002;  // 4, in/out: offered row format, rewritten
constexpr CodecPropertyId CodecPropEncProgress = 0x2003;   // 16: callback and user value

// Answers to CodecPropDelivery.
constexpr int32_t CodecDeliveryPasses = 1;  // row-wise, an interlaced image once per pass
constexpr int32_t CodecDeliveryRows = 2;    // row-wise
constexpr int32_t CodecDeliveryBands = 4;   // whole bands into the component's own plane layout

// Values of CodecPropYuvVariant.
constexpr uint32_t CodecYuvVariant0 = 0x0000;
constexpr uint32_t CodecYuvVariant1 = 0x1000;  // the default
constexpr uint32_t CodecYuvVariant2 = 0x2000;
constexpr uint32_t CodecYuvVariant3 = 0x3000;

// Values of CodecPropInterpolation.
constexpr int32_t CodecInterpolationNearest = 1;
constexpr int32_t CodecInterpolationBilinear = 2;  // the default
constexpr int32_t CodecInterpolationAuto = 8;
