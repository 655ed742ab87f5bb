// The start selector: the whole filter run. It asks the host for the image, builds the exchange record
// from the host's rows and the host's screen rendering of them, loads the plug-in edition from the
// "bin" folder beside this module, runs it on the record with the host window disabled, and writes the
// result back into the host's output rows, blended with the selection mask.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "plugin/PluginInterface.h"
#include "plugin/shell/FilterShell.h"

namespace LumetrixShell {

using MyApp::PluginBlockAlloc;
using MyApp::PluginBlockBytes;
using MyApp::PluginBlockFree;
using MyApp::PluginExchangeRecord;
using MyApp::PluginRowStride;

namespace {

bool FileExists(const std::string& path) {
  return !path.empty() && plat::IsRegularFile(plat::Utf8ToWide(path));
}

// A path of the system code page into a terminated UTF-16 field; false (the field untouched) when it
// does not fit.
bool PathToField(const std::string& path, char16_t (&field)[MyApp::kPluginPathCapacity]) {
  const std::u16string wide = plat::Utf8ToUtf16(path);
  if (wide.size() >= MyApp::kPluginPathCapacity) return false;
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy(wide.begin(), wide.end(), field);
  return true;
}

std::string FieldToPath(const char16_t (&field)[MyApp::kPluginPathCapacity]) {
  return plat::Utf16ToUtf8(std::u16string_view(field, plat::Utf16Length(field, MyApp::kPluginPathCapacity)));
}

// Bytes per delivered input pixel: the planes asked for at set-up.
int32_t InputPixelBytes(const PSFilterRecord* f) {
  return f->planes >= 4 ? 4 : 3;
}

// The output starts as a copy of the input, row by row with each side's row length, over the filter
// rectangle's full 32-bit height; with a transparency plane only the three colour planes are copied.
void CopyInputToOutput(const PSFilterRecord* f, int32_t rows, int32_t width) {
  const auto* in = static_cast<const uint8_t*>(f->inData);
  auto* out = static_cast<uint8_t*>(f->outData);
  const int32_t inPixel = InputPixelBytes(f);
  for (int64_t y = 0; y < rows; ++y) {
    const uint8_t* src = in + y * f->inRowBytes;
    uint8_t* dst = out + y * f->outRowBytes;
    if (inPixel == 3) {
      std::memcpy(dst, src, static_cast<size_t>(std::min(f->inRowBytes, f->outRowBytes)));
    } else {
      for (int32_t x = 0; x < width; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
    }
  }
}

// The host's rows must hold the filter rectangle's pixels: width, height and row lengths checked
// before anything reads them.
bool HostRowsUsable(const PSFilterRecord* f, const PSVRect& rect) {
  const int64_t width = int64_t{rect.right} - rect.left;
  const int64_t height = int64_t{rect.bottom} - rect.top;
  if (rect.top != 0 || rect.left != 0 || width <= 0 || height <= 0) return false;
  if (f->inRowBytes < InputPixelBytes(f) * width || f->outRowBytes < 3 * width) return false;
  return PluginBlockBytes(PluginRowStride(width), height) > 0 &&
         PluginBlockBytes(f->inRowBytes, height) > 0 && PluginBlockBytes(f->outRowBytes, height) > 0;
}

}  // namespace

int32_t DisplayImageMode(int32_t mode) {
  switch (mode) {
    case kModeGray16:
      return kModeGrayScale;
    case kModeRGB48:
      return kModeRGBColor;
    case kModeLab48:
      return kModeLabColor;
    case kModeCMYK64:
      return kModeCMYKColor;
    case kModeDeepMultichannel:
      return kModeMultichannel;
    case kModeDuotone16:
      return kModeDuotone;
    default:
      return mode;
  }
}

int16_t FilterSetup() {
  PSFilterRecord* f = Context().filter;
  if ((f->inRowBytes == 0 || f->inRowBytes % 4 != 0) && !f->supportsPadding) return kFilterBadParameters;
  const PSVRect rect = GetFilterRect();
  SetInRect(rect);
  f->wantsAbsolute = 1;
  if (f->planes == 3) {
    f->inLoPlane = 0;
    f->inHiPlane = 2;
  } else if (f->planes >= 4) {
    f->inLoPlane = 0;
    f->inHiPlane = 3;
  }
  SetOutRect(rect);
  f->outLoPlane = 0;
  f->outHiPlane = 2;
  f->inputRate = 1 << 16;
  f->inputPadding = f->outputPadding = f->maskPadding = 255;
  SetMaskRect(rect);
  const int16_t result = f->advanceState ? f->advanceState() : kFilterBadParameters;
  if (result != kNoErr) return result;
  if (f->inData && f->outData) {
    if (!HostRowsUsable(f, rect)) return kFilterBadParameters;
    CopyInputToOutput(f, rect.bottom, rect.right);
  }
  return result;
}

void CompositeOverWhite(const uint8_t* in, int32_t inRowBytes, int32_t width, int32_t height, uint8_t* out,
                        int32_t outStride) {
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* src = in + y * inRowBytes;
    uint8_t* dst = out + y * outStride;
    for (int32_t x = 0; x < width; ++x, src += 4, dst += 3) {
      const uint8_t a = src[3];
      if (a == 0) {
        dst[0] = dst[1] = dst[2] = 255;
      } else if (a == 255) {
        std::memcpy(dst, src, 3);
      } else {
        const float c = static_cast<float>(a / 255.0);
        for (int k = 0; k < 3; ++k) dst[k] = static_cast<uint8_t>(src[k] * c + (1.0f - c) * 255.0f);
      }
    }
  }
}

bool MoveTileInBitmap(uint8_t* pixels, int32_t width, int32_t height, const PSVRect& rect, int32_t x,
                      int32_t y) {
  const int32_t left = std::clamp(rect.left, 0, width), right = std::clamp(rect.right, 0, width);
  const int32_t top = std::clamp(rect.top, 0, height), bottom = std::clamp(rect.bottom, 0, height);
  if (left >= right || top >= bottom) return false;
  const int32_t dx = std::clamp(x, 0, width), dy = std::clamp(y, 0, height);
  const int32_t dRight = static_cast<int32_t>(std::clamp<int64_t>(int64_t{right} - left + x, 0, width));
  const int32_t dBottom = static_cast<int32_t>(std::clamp<int64_t>(int64_t{bottom} - top + y, 0, height));
  if (dx >= dRight || dy >= dBottom) return false;
  if (dx == left && dy == top) return true;
  const int64_t stride = PluginRowStride(width);
  // The destination never reaches past the source rectangle's own size.
  const size_t rowLength = static_cast<size_t>(std::min(dRight - dx, right - left)) * 3;
  const int32_t rowCount = std::min(dBottom - dy, bottom - top);
  uint8_t* buffer = static_cast<uint8_t*>(std::calloc(rowLength, 1));
  if (!buffer) return false;
  // Bottom-up memory: image row r is memory row height - 1 - r. The last rows of both rectangles come
  // first in memory; rows are taken in increasing memory order.
  const int64_t srcFirst = int64_t{height} - (top + rowCount);
  const int64_t dstFirst = int64_t{height} - dBottom;
  for (int32_t k = 0; k < rowCount; ++k) {
    std::memcpy(buffer, pixels + (srcFirst + k) * stride + 3 * int64_t{left}, rowLength);
    std::memcpy(pixels + (dstFirst + k) * stride + 3 * int64_t{dx}, buffer, rowLength);
  }
  std::free(buffer);
  return true;
}

uint8_t* RenderForDisplay(const uint8_t* rows, int32_t rowBytes, int32_t width, int32_t height,
                          int32_t tileWidth, int32_t tileHeight, int32_t* tiles) {
  PSFilterRecord* f = Context().filter;
  if (tiles) *tiles = 0;
  if (!f->displayPixels || width <= 0 || height <= 0 || tileWidth <= 0 || tileHeight <= 0) return nullptr;
  const int64_t bytes = PluginBlockBytes(PluginRowStride(width), height);
  if (bytes < 0) return nullptr;
  uint8_t* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
  if (!pixels) return nullptr;
  PSDisplayBitmap bitmap{pixels, width, height, static_cast<int32_t>(PluginRowStride(width))};
  PSPixelMap map{};
  map.version = 1;
  map.bounds = {0, 0, height, width};
  map.imageMode = DisplayImageMode(f->imageMode);
  map.rowBytes = rowBytes;
  map.colBytes = 3;
  map.planeBytes = 1;
  map.baseAddr = const_cast<uint8_t*>(rows);
  // From the bottom-right tile to the top-left one: each tile is drawn into the bitmap's top-left
  // corner and moved to its place, which never covers a tile already placed.
  for (int32_t r = width; r > 0;) {
    const int32_t l = std::max(r - tileWidth, 0);
    for (int32_t b = height; b > 0;) {
      const int32_t t = std::max(b - tileHeight, 0);
      const PSVRect source{t, l, b, r};
      f->displayPixels(&map, &source, 0, 0, &bitmap);
      if (tiles) ++*tiles;
      MoveTileInBitmap(pixels, width, height, PSVRect{0, 0, b - t, r - l}, l, t);
      b = t;
    }
    r = l;
  }
  return pixels;
}

void FillExchangeRecord() {
  ShellContext& c = Context();
  PSFilterRecord* f = c.filter;
  PluginExchangeRecord* rec = c.record;
  if (f->planes < 4) {
    rec->sourceRows = static_cast<uint8_t*>(f->inData);
    rec->sourceStride = f->inData ? f->inRowBytes : 0;
  } else {
    const int64_t stride = PluginRowStride(rec->width);
    const int64_t bytes = PluginBlockBytes(stride, rec->height);
    rec->sourceRowsOwned = 1;
    uint8_t* copy = f->inData && bytes > 0 ? PluginBlockAlloc(static_cast<size_t>(bytes)) : nullptr;
    if (copy) {
      CompositeOverWhite(static_cast<const uint8_t*>(f->inData), f->inRowBytes, rec->width, rec->height, copy,
                         static_cast<int32_t>(stride));
      rec->sourceRows = copy;
      rec->sourceStride = static_cast<int32_t>(stride);
    }
  }
  rec->sourceBytes = rec->sourceRows ? rec->height * rec->sourceStride : 0;
  if (!rec->sourceRows) return;
  const PSPlatformData* platform = f->platformData;
  const int32_t sw = platform && platform->screenWidth > 0 ? platform->screenWidth : kDefaultScreenWidth;
  const int32_t sh = platform && platform->screenHeight > 0 ? platform->screenHeight : kDefaultScreenHeight;
  // The bitmap is made on the shared heap in the record's display layout, so it is handed over as it is.
  if (uint8_t* pixels =
          RenderForDisplay(rec->sourceRows, rec->sourceStride, rec->width, rec->height, sw, sh, nullptr)) {
    rec->displayRows = pixels;
    rec->displayStride = static_cast<int32_t>(PluginRowStride(rec->width));
    rec->displayBytes = rec->displayStride * rec->height;
  }
}

void FreeResultRows(PluginExchangeRecord* record) {
  PluginBlockFree(record->resultRows);
  record->resultRows = nullptr;
}

void FreeExchangeRecord(PluginExchangeRecord* record) {
  if (record->sourceRowsOwned) PluginBlockFree(record->sourceRows);
  if (record->sourceRowsOwned) record->sourceRows = nullptr;
  record->sourceRowsOwned = 0;
  PluginBlockFree(record->displayRows);
  record->displayRows = nullptr;
  FreeResultRows(record);
}

uint8_t MaskBlend(uint8_t source, uint8_t result, uint8_t m) {
  const float c = static_cast<float>(m / 255.0);
  return static_cast<uint8_t>(source * (1.0f - c) + result * c);
}

int16_t SetResPicDatatoPS(const uint8_t* resultRows) {
  ShellContext& c = Context();
  PSFilterRecord* f = c.filter;
  PluginExchangeRecord* rec = c.record;
  if (!resultRows) return kFilterBadParameters;
  const int32_t S = rec->sourceStride, H = rec->height, W = rec->width;
  const int32_t rw = rec->resultWidth, rh = rec->resultHeight;
  const int64_t R = PluginRowStride(rw);
  // The result block comes from another module: its rows must lie inside the block it states.
  const int64_t resultRowsUsed = std::min(rh, H);
  const bool resultFits = rw >= 0 && rh >= 0 && R * resultRowsUsed <= int64_t{rec->resultBytes};
  const auto* mask = static_cast<const uint8_t*>(f->maskData);
  if (!rec->sourceRows || !resultFits || !f->outData || (mask && f->maskRowBytes < W)) {
    FreeResultRows(rec);
    return kFilterBadParameters;
  }
  PSBufferProcs* procs = f->bufferProcs;
  PSBufferID buffer = nullptr;
  if (!procs || !procs->allocateProc || procs->allocateProc(S, &buffer) != kNoErr || !buffer) {
    plat::OutputDebugString("photoshop  SetResPicDatatoPS allocateProc image data error!");
    FreeResultRows(rec);
    return kMemFullErr;
  }
  uint8_t* row = procs->lockProc(buffer, 1);
  // Tail of a row: the bytes from the last whole result pixel of a result row's length to the end of
  // the working row are the source's.
  int64_t tail = S;
  if (S != R) tail = R - R % 3;
  auto* out = static_cast<uint8_t*>(f->outData);
  const size_t outBytes = static_cast<size_t>(std::min(S, f->outRowBytes));
  for (int64_t i = 0; i < H && row; ++i) {
    const uint8_t* source = rec->sourceRows + i * S;
    std::memset(row, 200, static_cast<size_t>(S));
    if (tail < S) std::memcpy(row + tail, source + tail, static_cast<size_t>(S - tail));
    if (i >= rh) {
      std::memcpy(row, source, static_cast<size_t>(S));
    } else {
      const uint8_t* result = resultRows + i * R;
      const uint8_t* m = mask ? mask + i * f->maskRowBytes : nullptr;
      for (int32_t j = 0; j < W && j < rw; ++j) {
        uint8_t* o = row + 3 * j;
        const uint8_t* r = result + 3 * j;
        o[0] = r[2];
        o[1] = r[1];
        o[2] = r[0];
        // A mask value of 0 takes the result unchanged, as 255 does; values between blend.
        if (m && m[j] != 0 && m[j] != 255) {
          for (int k = 0; k < 3; ++k) o[k] = MaskBlend(source[3 * j + k], o[k], m[j]);
        }
      }
    }
    std::memcpy(out + i * f->outRowBytes, row, outBytes);
  }
  if (rec->sourceRowsOwned) {
    PluginBlockFree(rec->sourceRows);
    rec->sourceRows = nullptr;
    rec->sourceRowsOwned = 0;
  }
  FreeResultRows(rec);
  if (!row) {
    procs->freeProc(buffer);
    return kMemFullErr;
  }
  plat::OutputDebugString("SetResPicDatatoPS successfully");
  procs->unlockProc(buffer);
  procs->freeProc(buffer);
  return kNoErr;
}

std::string PluginFolder() {
  static std::string folder;
  if (folder.empty()) {
    const std::string file = plat::ModuleFileOf(reinterpret_cast<const void*>(&PluginFolder));
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    folder = file.substr(0, slash);
  }
  return folder;
}

std::string EditionLibraryPath() {
  const std::string folder = PluginFolder();
  return folder.empty() ? std::string() : folder + "/" + kEditionFolder + "/" + kEditionLibrary;
}

namespace {

// Loads the edition by its absolute path (never unloaded; its own libraries are found through its
// RPATH, so the process's search path stays as it is) and asks it for the entry object.
MyApp::IAppInstanceDllMgr* LoadPluginEdition(const std::string& path) {
  plat::ModuleHandle module = plat::ModuleLoad(path);
  if (!module) return nullptr;
  auto getClassObject = reinterpret_cast<MyApp::MyDllGetClassObjectFn>(
      plat::ModuleSymbol(module, MyApp::kGetClassObjectExport));
  if (!getClassObject) return nullptr;
  void* object = nullptr;
  const MyApp::HRESULT hr =
      getClassObject(&MyApp::CLSID_AppInstanceDllMgr, &MyApp::IID_IAppInstanceDllMgr, &object);
  if (hr < 0 || !object) return nullptr;
  return static_cast<MyApp::IAppInstanceDllMgr*>(object);
}

void SetHostWindowEnabled(const PSFilterRecord* f, bool enabled) {
  if (f->platformData && f->platformData->setWindowEnabled)
    f->platformData->setWindowEnabled(f->platformData->hwnd, enabled ? 1 : 0);
}

}  // namespace

void DoStart() {
  ShellContext& c = Context();
  PSFilterRecord* f = c.filter;
  if (f->imageMode != kModeRGBColor) return SetResult(kFilterBadMode);
  LockHandles();
  if (Result() != kNoErr) return;
  ReadRegistryParams();
  uint8_t decision = 0;
  if (const int16_t read = ReadScriptParams(&decision); read != kNoErr) return SetResult(read);
  if (const int16_t setup = FilterSetup(); setup != kNoErr) return SetResult(setup);

  auto* rec = static_cast<PluginExchangeRecord*>(std::calloc(1, sizeof(PluginExchangeRecord)));
  if (!rec) return SetResult(kMemFullErr);
  rec->size = MyApp::kPluginExchangeRecordSize;
  c.record = rec;
  const PSVRect in = GetInRect();
  rec->width = in.right;
  rec->height = in.bottom;

  if (f->documentInfo && f->documentInfo->fileSpec) {
    const std::string file(f->documentInfo->fileSpec, strnlen(f->documentInfo->fileSpec, 260));
    if (file.size() < 260 && FileExists(file)) PathToField(file, rec->sourcePath);
    plat::OutputDebugString("------------- File Path: " + file + " ----------- ");
  }
  const std::string stored(c.parameters, strnlen(c.parameters, kShellParametersSize));
  if (!stored.empty() && FileExists(stored)) PathToField(stored, rec->paramFilePath);

  int16_t result = kNoErr;
  if (!f->inData || !f->outData || !HostRowsUsable(f, in)) {
    result = kFilterBadParameters;  // no rows, or rows that do not hold the image
  } else {
    try {
      FillExchangeRecord();
    } catch (const std::bad_alloc&) {
      result = kMemFullErr;
    }
  }
  if (result == kNoErr) {
    rec->hostWindow = f->platformData ? f->platformData->hwnd : nullptr;
    rec->interactive = decision != 0 ? 1 : 0;
    bool ran = false;
    if (MyApp::IAppInstanceDllMgr* edition = LoadPluginEdition(EditionLibraryPath())) {
      SetHostWindowEnabled(f, false);
      edition->Run(rec);
      edition->Release();
      SetHostWindowEnabled(f, true);
      ran = true;
    } else {
      result = kFilterBadParameters;
    }
    *c.showDialog = 0;
    if (rec->resultPresent != 0) {
      result = SetResPicDatatoPS(rec->resultRows);
      const std::string returned = FieldToPath(rec->paramFilePath);
      if (returned.size() < kShellParametersSize && FileExists(returned)) {
        std::memset(c.parameters, 0, kShellParametersSize);
        std::memcpy(c.parameters, returned.data(), returned.size());
      }
    } else if (ran) {
      // Only the window has a Cancel: a replay that ended without a result failed.
      result = rec->interactive ? kUserCanceledErr : kFilterBadParameters;
    }
  }
  FreeExchangeRecord(rec);
  std::free(rec);
  c.record = nullptr;
  SetResult(result);
}

}  // namespace LumetrixShell
