#pragma once
// Decoding state shared by the PNG chunk reader and the row reader.

#include <cstdint>

#include "codec/bmp/BitmapInfoHeader.h"
#include "codec/png/PngDecoder.h"
#include "codec/png/PngInflate.h"

constexpr uint32_t kPngZBufSize = 8192;

enum : uint32_t { PngModeIhdr = 1, PngModePlte = 2, PngModeData = 4 };
enum : uint32_t { PngRowStarted = 0x40, PngRowStreamEnd = 0x20 };
enum : uint32_t {
  PngValidGama = 1,
  PngValidSbit = 2,
  PngValidPlte = 8,
  PngValidTrns = 0x10,
  PngValidBkgd = 0x20,
  PngValidPhys = 0x80
};

struct PngReadState {
  CodecStream* stream;
  PngInflateState* inflate;
  uint8_t* window;
  uint8_t* zbuf;
  uint32_t mode;
  uint32_t idatRemaining;
  uint32_t rowFlags;
  uint32_t idatCrc;
  bool crcPending;   // the current image-data chunk's checksum is still to be read
  bool streamShort;  // a read came back short: the file ends inside the image data
  bool endRead;      // the chunks after the image data were read up to IEND
  uint8_t chunkType[4];

  uint8_t channels, bitDepth, colorType, filterMethod, pixelDepth, pass, hasAlpha, interlace, status;
  uint32_t width, height;

  // Row bookkeeping.
  uint32_t rowNumber;
  uint32_t passWidth;
  uint32_t passRowBytes;  // filter byte included
  uint32_t rowBufLen;
  uint8_t* prevRow;
  uint8_t* row;
  uint32_t fullRowBytes;

  uint32_t gamma;
  uint16_t transCount, paletteCount;
  uint8_t colorTable[256][4];  // blue, green, red, alpha
  uint8_t sigRed, sigGreen, sigBlue, sigGrey, sigAlpha;
  PngBackground background;
  PngTransparentColor trans;
  uint32_t physX, physY;
  uint8_t physUnit;
  uint32_t valid;

  uint32_t outWidth, outHeight;
  uint8_t outMode, keepAlpha;
  bool scaled;
  double colScale, rowScale;
  uint32_t* colMap;  // output width entries, made when the width is reduced
  uint8_t* rowSel;   // image height entries, made when the height is reduced
  uint16_t table16[256];
  uint8_t work[256][4];
  uint32_t clrUsed;

  // 8-bit values used by the converters.
  uint8_t bgRed, bgGreen, bgBlue, bgGrey;
  uint8_t trRed, trGreen, trBlue, trGrey;
};

struct PngDecoder {
  CodecStream* stream;
  uint8_t passes;
  void* (*alloc)(int32_t size);
  void (*release)(void* block);
  PngReadState* state;
  BitmapInfoHeader header;
};

uint32_t PngCrc32(uint32_t crc, const uint8_t* data, uint32_t n);

// Row reader: 0, 1 failed with a recorded status, 4 a stream read came back short.
int32_t PngReadRow(PngReadState* s, uint8_t* dst, bool discard);
// Grey table, background, transparency reduction, row buffers. false when memory runs out or the
// row is too long to hold.
bool PngPrepareRows(PngDecoder* d);
void PngSetOutputMode(PngDecoder* d, uint8_t mode);
void PngBuildColumnMap(uint32_t* map, uint32_t width, uint32_t outWidth);
void PngBuildRowFlags(uint8_t* flags, uint32_t height, uint32_t outHeight);
