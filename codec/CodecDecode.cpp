// The decode loop: plain road through the row bridge and region road through a converter.

#include "codec/CodecDecode.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "codec/CodecMemory.h"
#include "codec/convert/RowFormat.h"
#include "platform/VirtualMemory.h"

namespace {

// GetProperty is an optional slot. A component without it answers CodecUnsupported, which callers
// either return or replace by a default, as for the progress callback, the MCU size and the band
// pitches.
CodecStatus Get(CodecSession* s, uint16_t id, void* buffer, int32_t size) {
  const CodecComponentSlots* slots = CodecSlotsOf(s->component);
  return slots->GetProperty != nullptr ? slots->GetProperty(s->component, id, buffer, size)
                                       : CodecUnsupported;
}

// firstRow and rowCount go in and out through the same pointers: the component sees the wanted
// count, and the callers read back what was delivered.
CodecStatus Process(CodecSession* s, uint8_t* const planes[3], const int32_t pitches[3], int32_t* firstRow,
                    int32_t* rowCount) {
  CodecDecodeRowArgs args{planes, pitches, firstRow, rowCount};
  return CodecSlotsOf(s->component)->Process(s->component, &args);
}

CodecStatus SetRect(CodecSession* s, uint16_t id, const CodecRect& r) {
  return CodecSessionSetPropertyDirect(s, id, &r, sizeof(r));
}

CodecStatus SetSize(CodecSession* s, int32_t w, int32_t h) {
  const int32_t size[2] = {std::max(1, w), std::max(1, h)};
  return CodecSessionSetPropertyDirect(s, CodecPropOutputSize, size, 8);
}

int32_t CeilDiv(int32_t a, int32_t b) {
  return (a + b - 1) / b;
}

// Output size of the component for its region C at 1/t.
CodecStatus SetReducedSize(CodecSession* s, const CodecRect& c, uint32_t shift) {
  // Left and top round down, right and bottom round up, so partly covered pixels count: columns 5
  // to 21 at shift 2 give 6 - 1 = 5, not 16 / 4 = 4.
  const int32_t t = 1 << shift;
  return SetSize(s, CeilDiv(c.right, t) - c.left / t, CeilDiv(c.bottom, t) - c.top / t);
}

// Makes the caller's rows of a photo-sized region present on a second thread, a slice at a time
// ahead of the bands that write them: the system's clearing of fresh pages then runs beside the
// decoder instead of in its stores. The bytes are neither read nor written; joined when it goes.
class RowPrefault {
 public:
  RowPrefault(uint8_t* first, int64_t bytes) {
    constexpr int64_t kWorthIt = int64_t{16} << 20;
    // Under 16 MiB no thread is started, nor on a machine that reports one hardware thread or,
    // with 0, an unknown number.
    if (first == nullptr || bytes < kWorthIt || std::thread::hardware_concurrency() < 2) return;
    // Prefaulting only saves time, so a thread the system refuses is no error and the decode goes
    // on without it.
    try {
      m_thread = std::thread([this, first, bytes] {
        constexpr int64_t kSlice = int64_t{4} << 20;
        // The stop flag is read between slices of 4 MiB, so the destructor waits for no more than
        // the slice in hand.
        for (int64_t at = 0; at < bytes && !m_stop.load(std::memory_order_relaxed); at += kSlice) {
          if (!plat::PrefaultPages(first + at, static_cast<size_t>(std::min(kSlice, bytes - at)))) return;
        }
      });
    } catch (const std::system_error&) {
    }
  }
  ~RowPrefault() {
    m_stop.store(true, std::memory_order_relaxed);
    if (m_thread.joinable()) m_thread.join();
  }
  RowPrefault(const RowPrefault&) = delete;
  RowPrefault& operator=(const RowPrefault&) = delete;

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The plain road.

CodecStatus CodecSessionPrepareRows(CodecSession* s, int32_t rows) {
  if (s == nullptr || s->component == nullptr) return CodecRefused;
  // Lays out the work buffer that the component fills and the bridge then converts. It has one of
  // two shapes: the component's whole region in up to three planes (bandMode 1), or rows in plane
  // 0 (bandMode 0).
  int32_t planeSizes[3] = {0, 0, 0};
  s->workPitches[0] = s->workPitches[1] = s->workPitches[2] = 0;
  s->outputFamily = CodecRowFormatFamily(static_cast<CodecRowFormat>(s->outputRowFormat));
  s->nativeFamily = CodecRowFormatFamily(s->nativeRowFormat);
  int32_t family = s->nativeFamily;

  int32_t delivery = 0;
  if (s->decoding != 0 && Get(s, CodecPropDelivery, &delivery, 4) == CodecOk &&
      delivery == CodecDeliveryBands) {
    CodecRect c{};
    CodecStatus status = Get(s, CodecPropSourceRegion, &c, sizeof(c));
    if (status != CodecOk) return status;
    s->componentRegion = c;
    s->bandMode = 1;
    s->rowWidth = c.right - c.left;
    s->rowHeight = c.bottom - c.top;
    status = Get(s, CodecPropBandSizes, planeSizes, 12);
    if (status != CodecOk) return status;
    status = Get(s, CodecPropBandPitches, s->workPitches, 12);
    if (status != CodecOk) return status;
    // The caller's row count is dropped here, since a band is the component's whole region.
    rows = s->rowHeight;
    // Family 1 would size the buffer as pitch times rows; as family 3 it takes the plane sizes the
    // component has just given.
    if (family == 1) family = 3;
  } else {
    // The component is asked only while both fields are 0, so a size set earlier is kept.
    if (s->rowWidth == 0 && s->rowHeight == 0) {
      int32_t size[2] = {0, 0};
      const CodecStatus status = Get(s, CodecPropOutputSize, size, 8);
      if (status != CodecOk) return status;
      s->rowWidth = size[0];
      s->rowHeight = size[1];
    }
    s->bandMode = 0;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, which take 8 words or 32
    // bytes.
    const int64_t pitch =
        ((static_cast<int64_t>(CodecRowFormatBits(s->nativeRowFormat)) * s->rowWidth + 31) >> 5) * 4;
    if (pitch <= 0 || pitch > INT32_MAX || rows <= 0) return CodecBadArgument;
    s->workPitches[0] = static_cast<int32_t>(pitch);
    planeSizes[0] = s->workPitches[0];  // one row at a time
  }

  int64_t total = 0;
  if (family == 1) {
    total = static_cast<int64_t>(s->workPitches[0]) * rows;
  } else {
    for (int32_t size : planeSizes) total += std::max(0, size);
  }
  if (total <= 0 || total > INT32_MAX) return CodecBadArgument;
  // A block that is large enough is reused with its old contents. The capacity is zeroed before
  // the allocation, so a failure cannot leave it describing freed memory.
  if (total > s->workCapacity) {
    CodecSessionMemFree(s->mem, s->workPlanes[0]);
    s->workPlanes[0] = nullptr;
    s->workCapacity = 0;
    s->workPlanes[0] = static_cast<uint8_t*>(CodecSessionMemAlloc(s->mem, static_cast<int32_t>(total)));
    if (s->workPlanes[0] == nullptr) return CodecNoMemory;
    std::memset(s->workPlanes[0], 0, static_cast<size_t>(total));
    s->workCapacity = static_cast<int32_t>(total);
    if (s->sniffedFormat == CodecFormatIcon) {
      CodecSessionMemFree(s->mem, s->maskRow);
      s->maskPitch = ((s->rowWidth + 31) >> 5) * 4;
      s->maskRow = static_cast<uint8_t*>(CodecSessionMemAlloc(s->mem, s->maskPitch));
      if (s->maskRow == nullptr) return CodecNoMemory;
      std::memset(s->maskRow, 0, static_cast<size_t>(s->maskPitch));
    }
  }
  // The plane starts are worked out on every call, even for a reused block, because the plane
  // sizes may have changed.
  const int32_t plane0 = family == 1 ? s->workPitches[0] * rows : planeSizes[0];
  s->workPlanes[1] = s->workPlanes[0] + plane0;
  s->workPlanes[2] = s->workPlanes[1] + planeSizes[1];
  s->workReady = 1;
  return CodecOk;
}

void CodecSessionApplyPalette(CodecSession* s) {
  if (s == nullptr) return;
  // Set before a palette is looked for, so ReadRows comes here once even when the image has none.
  s->paletteApplied = 1;
  // localPalette wins over globalPalette. With the global one, only a GIF passes its transparency
  // on to the bridge.
  if (s->localPalette != nullptr) {
    CodecRowBridgeSetFrameTransparency(s->bridge, static_cast<int32_t>(s->frameTransparency));
    if (s->frameTransparency != 0)
      CodecRowBridgeSetTransparentIndex(s->bridge, static_cast<int32_t>(s->transparentIndex));
    CodecRowBridgeSetPalette(s->bridge, s->localPalette, nullptr);
  } else if (s->globalPalette != nullptr) {
    if (s->sniffedFormat == CodecFormatGif) {
      CodecRowBridgeSetFrameTransparency(s->bridge, static_cast<int32_t>(s->frameTransparency));
      if (s->frameTransparency != 0) {
        CodecRowBridgeSetTransparentIndex(s->bridge, static_cast<int32_t>(s->transparentIndex));
      }
    }
    CodecRowBridgeSetPalette(s->bridge, s->globalPalette, nullptr);
  }
}

CodecStatus CodecSessionReadRows(CodecSession* s, uint8_t* const planes[3], const int32_t pitches[3],
                                 int32_t* firstRow, int32_t* rowCount) {
  if (s == nullptr || s->component == nullptr) return CodecRefused;
  if (planes == nullptr || pitches == nullptr || rowCount == nullptr) return CodecBadArgument;
  int32_t first = 0;
  if (firstRow == nullptr) firstRow = &first;
  // With no bridge the component writes straight into the caller's planes and no conversion takes
  // place.
  if (s->bridge == nullptr) return Process(s, planes, pitches, firstRow, rowCount);

  if (s->paletteApplied == 0) CodecSessionApplyPalette(s);
  if (s->workReady == 0) {
    const CodecStatus status = CodecSessionPrepareRows(s, 1);
    if (status != CodecOk) return status;
  }
  const uint8_t* const work[3] = {s->workPlanes[0], s->workPlanes[1], s->workPlanes[2]};

  if (s->bandMode != 0) {
    // The incoming *rowCount is not used in band mode: one call decodes the whole region, and the
    // caller's planes must have room for all rowHeight rows.
    int32_t count = s->rowHeight;
    CodecStatus status = Process(s, s->workPlanes, s->workPitches, firstRow, &count);
    if (status != CodecOk) return status;
    const CodecRect rect{0, 0, s->rowWidth, s->rowHeight};
    status = CodecRowBridgeConvert(s->bridge, planes, &rect, pitches, work, s->workPitches);
    // Blocks above 32 KiB are given back after each band; smaller ones wait for the next call.
    if (s->workCapacity > 0x8000) {
      CodecSessionMemFree(s->mem, s->workPlanes[0]);
      s->workPlanes[0] = s->workPlanes[1] = s->workPlanes[2] = nullptr;
      s->workCapacity = 0;
    }
    // Makes the next call prepare again and so read the component's region afresh. RegionBands
    // moves that region before each band, and old sizes would convert the wrong area.
    s->workReady = 0;
    if (status == CodecOk) *rowCount = count;
    return status;
  }

  const bool planar = s->outputFamily == 3;
  uint8_t* target[3] = {planes[0], planar ? planes[1] : nullptr, planar ? planes[2] : nullptr};
  const int32_t targetPitches[3] = {pitches[0], planar ? pitches[1] : 0, planar ? pitches[2] : 0};
  const int32_t wanted = *rowCount;
  int32_t calls = 0;
  for (int32_t i = 0; i < wanted; ++i) {
    // Bytes the component leaves unwritten reach the bridge as 0 and not as pixels of the row
    // before.
    std::memset(s->workPlanes[0], 0, static_cast<size_t>(s->workPitches[0]));
    int32_t delivered = 1;
    CodecStatus status = Process(s, s->workPlanes, s->workPitches, firstRow, &delivered);
    ++calls;
    // Reports the rows finished before the failing call: a failure in the fourth call gives 3.
    if (status != CodecOk) {
      *rowCount = calls - 1;
      return status;
    }
    // In a multi-pass image, delivering row 0 marks the start of a pass. The bridge is told when
    // the counter stands at 1; otherwise the pass is only counted.
    if (s->multiPass != 0 && *firstRow == 0) {
      if (s->passCounter == 1) {
        status = CodecRowBridgeNextPass(s->bridge, 1);
        if (status != CodecOk) return status;
      }
      ++s->passCounter;
    }
    delivered = std::clamp(delivered, 0, 1);  // one row of work buffer is all there is
    const CodecRect rect{0, 0, s->rowWidth, delivered};
    if (s->sniffedFormat == CodecFormatIcon && s->outputRowFormat == CodecRowBgra32 &&
        s->maskRow != nullptr) {
      Get(s, CodecPropMaskRow, s->maskRow, 8);
      status = CodecRowBridgeConvertMasked(s->bridge, target, &rect, targetPitches, work, s->workPitches,
                                           s->maskRow, s->maskPitch);
    } else {
      status = CodecRowBridgeConvert(s->bridge, target, &rect, targetPitches, work, s->workPitches);
    }
    if (status != CodecOk) return status;
    // Each call owns one target row, so the pointer moves on even if the component delivered
    // nothing.
    target[0] += pitches[0];
  }
  *rowCount = calls;
  return CodecOk;
}

// ---------------------------------------------------------------------------------------------
// Helpers of the region road.

void CodecChooseReduction(const int32_t imageSize[2], const int32_t sourceSize[2],
                          const int32_t targetSize[2], int32_t reducedSize[2], uint32_t* shift) {
  // Picks how far the component itself shrinks the picture, from 1/1 down to 1/8, which leaves the
  // converter less to do. The larger ratio decides, so that neither axis is reduced below its
  // target: 1000x800 to 300x200 has the ratios 0.3 and 0.25, so 1/2 is chosen, the component
  // delivers 500x400 and the converter scales the rest.
  const int32_t ws = sourceSize[0], hs = sourceSize[1];
  // An empty source side counts as ratio 1, which rules out any reduction.
  const double rw = ws > 0 ? static_cast<double>(targetSize[0]) / ws : 1.0;
  const double rh = hs > 0 ? static_cast<double>(targetSize[1]) / hs : 1.0;
  const double r = std::max(rw, rh);
  uint32_t sh = 0;
  int32_t w = ws, h = hs;
  // Judged by the whole image and not by the region: with fewer than 16 pixels on either side
  // nothing is reduced.
  if (imageSize[0] >= 16 && imageSize[1] >= 16) {
    if (r == 0.125 || r == 0.25 || r == 0.5) {
      sh = r == 0.125 ? 3 : r == 0.25 ? 2 : 1;
      w = targetSize[0];
      h = targetSize[1];
    } else if (r < 0.125) {
      sh = 3;
      w = (ws + 7) / 8;
      h = (hs + 7) / 8;
    } else if (r < 0.25) {
      sh = 2;
      w = (ws + 3) / 4;
      h = (hs + 3) / 4;
    } else if (r < 0.5) {
      sh = 1;
      w = (ws + 1) / 2;
      h = (hs + 1) / 2;
    }
  }
  if (reducedSize != nullptr) {
    reducedSize[0] = w;
    reducedSize[1] = h;
  }
  if (shift != nullptr) *shift = sh;
}

CodecStatus CodecChooseInterpolation(const CodecConvertImageDesc* target, const CodecConvertImageDesc* source,
                                     int32_t* mode) {
  if (mode == nullptr) return CodecBadArgument;
  // Only 8 is replaced: by 2 when the source has more than 1.25 times the target's pixels,
  // otherwise by 1. From 100x100, a target of 80x80 compares 80000 with 64000 and gives 2; one of
  // 90x90 compares 80000 with 81000 and gives 1. Other modes pass unchanged, even with null
  // descriptions.
  if (*mode != 8) return CodecOk;
  if (target == nullptr || source == nullptr) return CodecBadArgument;
  const int64_t s = static_cast<int64_t>(source->width) * source->height * 8;
  const int64_t t = static_cast<int64_t>(target->width) * target->height * 10;
  *mode = s > t ? 2 : 1;
  return CodecOk;
}

CodecStatus CodecBandBufferAlloc(CodecBandSize size, int32_t* outRows, uint8_t* planes[3], int32_t pitches[3],
                                 CodecRowFormat rowFormat) {
  if (planes == nullptr || pitches == nullptr || size.width <= 0 || size.rows <= 0) return CodecBadArgument;
  const int64_t w = size.width, r = size.rows;
  // c is the width rounded up to 16, and e is about half the width in steps of 8: a width of 100
  // gives 112 and 56.
  const int64_t c = (w + 15) & ~15LL;
  const int64_t e = ((w + 15) >> 1) & ~7LL;
  int64_t p0 = c, p12 = 0, rows12 = 0, perRow = 0;
  switch (static_cast<uint32_t>(rowFormat)) {
    case CodecRowRgb24:
    case CodecRowBgr24:
      p0 = ((w * 24 + 31) >> 5) * 4;
      perRow = p0;
      break;
    case CodecRowYuvH2V2:
    case CodecRowGrey8:
      p12 = e;
      // Halved and quartered row counts round down, so the buffer's rows have to be a multiple of
      // the vertical factor; RegionBands passes multiples of 4.
      rows12 = r >> 1;
      perRow = c + c / 2;
      break;
    case CodecRowYuvH1V2:
      p12 = c;
      rows12 = r >> 1;
      perRow = 2 * c;
      break;
    case CodecRowYuvH2V1:
      p12 = e;
      rows12 = r;
      perRow = 2 * c;
      break;
    case CodecRowYuvH1V1:
      p12 = c;
      rows12 = r;
      perRow = 3 * c;
      break;
    case CodecRowYuvH4V1:
      p12 = ((w + 15) >> 2) & ~3LL;
      rows12 = r;
      perRow = c + c / 2;
      break;
    case CodecRowYuvH1V4:
    case 0x50000803:
      p12 = c;
      rows12 = r >> 2;
      perRow = c + c / 2;
      break;
    case 0x50000813:
      p12 = e;
      rows12 = r >> 2;
      perRow = c + c / 4;
      break;
    // Chroma a third as wide, as high as luma: a row of chroma for every row.
    case 0x50000820:
      // Here the rounding matters: for a width of 100, c is 112, its third is 37 and the pitch
      // becomes 48. A row then needs 112 + 2 * 48 = 208 bytes while perRow says 186, and the
      // larger total below covers it.
      p12 = (c / 3 + 15) & ~15LL;
      rows12 = r;
      perRow = c + 2 * c / 3;
      break;
    default:
      return CodecUnsupported;
  }
  // The block holds every plane even where the chroma pitch was rounded up past its share.
  const int64_t bytes = std::max(r * perRow, r * p0 + 2 * rows12 * p12);
  if (bytes > INT32_MAX) return CodecNoMemory;
  // One block holds all planes and plane 0 owns it. It comes from the null allocator, the same one
  // CodecBandBufferFree hands it back to.
  auto* block = static_cast<uint8_t*>(CodecMemAlloc(nullptr, static_cast<int32_t>(bytes)));
  if (block == nullptr) return CodecNoMemory;
  std::memset(block, 0xFF, static_cast<size_t>(bytes));
  planes[0] = block;
  planes[1] = p12 != 0 ? block + r * p0 : nullptr;
  planes[2] = p12 != 0 ? planes[1] + rows12 * p12 : nullptr;
  pitches[0] = static_cast<int32_t>(p0);
  pitches[1] = pitches[2] = static_cast<int32_t>(p12);
  if (outRows != nullptr) *outRows = size.rows;
  return CodecOk;
}

void CodecBandBufferFree(uint8_t* planes[3]) {
  if (planes == nullptr) return;
  // Planes 1 and 2 point into the block of plane 0, so they are cleared and not freed.
  CodecMemFree(nullptr, planes[0]);
  planes[0] = planes[1] = planes[2] = nullptr;
}

CodecStatus CodecSessionResetRegion(CodecSession* s) {
  if (s == nullptr) return CodecBadArgument;
  // The region road calls this before it sets a region of its own and again when it ends, which
  // drops the region of the last band.
  const CodecStatus status = SetRect(s, CodecPropSourceRegion, CodecRect{0, 0, 16, 16});
  if (status != CodecOk) return status;
  return SetSize(s, 16, 16);
}

// ---------------------------------------------------------------------------------------------
// The region road.

namespace {

// What one region decode holds and must undo. RegionBands fills it in step by step and may return
// at any error; CodecSessionDecodeRegion then closes the handle, frees the band and restores the
// interpolation and the progress callback.
struct RegionRun {
  CodecSession* s;
  CodecConverterHandle* handle = nullptr;
  CodecConverter* converter = nullptr;
  uint8_t* band[3] = {nullptr, nullptr, nullptr};
  int32_t bandPitches[3] = {0, 0, 0};
  int32_t bandRows = 0;
  // Rows of luma per row of chroma in the band buffer; 0 where the native rows carry no chroma
  // planes (grey), whose spare planes in the buffer are never read or written.
  int32_t chromaVertical = 0;
  CodecProgress progress{};
  bool progressReplaced = false;
  int32_t entryInterpolation = 0;
};

// JPEG samples are full range, but three of the JPEG decoder's layouts are named by codes of the
// limited-range family (variant bits 0): unless the caller chose a variant, they are read as the
// full-range layouts they are.
uint32_t FullRangeJpegCode(const CodecSession* s) {
  // Used only to describe the source to the converter: 0x50000803 becomes 0x50001803.
  // s->sourceCode itself stays as it is, and the test for the direct path in RegionBands compares
  // that one.
  const uint32_t code = s->sourceCode;
  const bool named = code == 0x50000803u || code == 0x50000813u || code == 0x50000820u;
  return named && s->componentId == CodecIdJpegDecoder && s->variantSet == 0 ? (code | 0x1000u) : code;
}

// Moves buffer rows [from, from + count) of every plane to the start of the buffer.
void KeepRows(RegionRun& run, int32_t from, int32_t count) {
  if (from <= 0 || count <= 0 || static_cast<int64_t>(from) + count > run.bandRows) return;
  // The two ranges may overlap, as when 40 rows are kept from row 8, hence memmove and not memcpy.
  std::memmove(run.band[0], run.band[0] + static_cast<int64_t>(from) * run.bandPitches[0],
               static_cast<size_t>(count) * static_cast<size_t>(run.bandPitches[0]));
  if (run.chromaVertical <= 0) return;
  const int32_t v = run.chromaVertical;
  // Turns luma rows into chroma rows: with v 2, keeping 5 rows from row 16 moves 3 chroma rows
  // from row 8. The cap stops the move at the end of the chroma plane.
  const int32_t f = from / v, n = std::min(CeilDiv(count, v), run.bandRows / v - f);
  if (n <= 0) return;
  for (int p = 1; p < 3; ++p) {
    if (run.band[p] == nullptr) continue;
    std::memmove(run.band[p], run.band[p] + static_cast<int64_t>(f) * run.bandPitches[p],
                 static_cast<size_t>(n) * static_cast<size_t>(run.bandPitches[p]));
  }
}

CodecStatus RegionBands(RegionRun& run, uint8_t* const planes[3], const int32_t pitches[3],
                        int32_t* rowCount) {
  // Decodes the region in bands of output rows. For each band the converter names the source rows
  // it needs, the component decodes those not yet held, and the converter writes the result to the
  // caller's planes. Three pixel counts meet here: R and y are output pixels, S and want are
  // full-size source pixels, and got, heldFirst and heldEnd are source pixels after the
  // component's own reduction by 1 << shift. C begins as full-size and is reduced once the output
  // size is set.
  CodecSession* s = run.s;
  const CodecRect R = s->region;
  const uint32_t Wo = s->outputWidth, Ho = s->outputHeight, Wi = s->sourceWidth, Hi = s->sourceHeight;
  if (Wo == 0 || Ho == 0 || Wi == 0 || Hi == 0) return CodecBadArgument;
  if (!CodecRectIsValid(R, static_cast<int32_t>(Wo), static_cast<int32_t>(Ho))) return CodecBadArgument;

  // Source pixels per output pixel in 16.16 fixed point: 4000 to 1000 gives 4 << 16. They yield a
  // first S, enough to choose the reduction and try the direct path; the band road takes S from
  // the converter's own mapping.
  const uint64_t xs = (static_cast<uint64_t>(Wi) << 16) / Wo;
  const uint64_t ys = (static_cast<uint64_t>(Hi) << 16) / Ho;
  if (Get(s, CodecPropProgress, &run.progress, sizeof(run.progress)) != CodecOk)
    run.progress = CodecProgress{};

  CodecRect S{static_cast<int32_t>((R.left * xs) >> 16), static_cast<int32_t>((R.top * ys) >> 16),
              static_cast<int32_t>((R.right * xs + 0x8000) >> 16),
              static_cast<int32_t>((R.bottom * ys + 0x8000) >> 16)};

  int32_t image[2] = {0, 0};
  CodecStatus status = Get(s, CodecPropImageSize, image, 8);
  if (status != CodecOk) return status;
  uint32_t shift = 0;
  {
    const int32_t src[2] = {S.right - S.left, S.bottom - S.top};
    const int32_t dst[2] = {R.right - R.left, R.bottom - R.top};
    CodecChooseReduction(image, src, dst, nullptr, &shift);
  }
  s->reductionShift = shift;
  CodecConvertImageDesc target{s->targetCode, static_cast<int32_t>(Wo), static_cast<int32_t>(Ho), 0, nullptr};
  // The source is described at its reduced size, because the component does that part of the
  // scaling before the converter sees a row.
  CodecConvertImageDesc source{FullRangeJpegCode(s), std::max<int32_t>(1, static_cast<int32_t>(Wi >> shift)),
                               std::max<int32_t>(1, static_cast<int32_t>(Hi >> shift)), 0, nullptr};
  const uint32_t yr = static_cast<uint32_t>((static_cast<uint64_t>(Hi >> shift) << 16) / Ho);

  // Band height.
  const int32_t sh = s->sourceLayout[0], sv = s->sourceLayout[1];
  // f is roughly twice the samples per pixel: 6 for three full planes, 3 with chroma halved both
  // ways, 4 for other planar layouts. It is 2 for packed pixels, whose byte size is in B.
  const int32_t f = s->sourceLayout[2] == 3 ? (sh == sv ? (6 >> (sh - 1)) : 4) : 2;
  const uint32_t B = static_cast<uint32_t>(std::max(1, s->sourceLayout[3] / 8));
  const uint32_t Wr = std::max<uint32_t>(1, Wi >> shift);
  int32_t b = 16;
  // Asks whether 16 output rows take more than about 1 MiB of source. With f 6, B 1, a width of
  // 4000 and 4 source rows per output row it is 6 * 64 * 4000 = 1536000, below 0x200000, so b
  // stays 16.
  if (((static_cast<uint64_t>(f) * ((yr & 0x0FFFFFFFu) >> 12) * Wr * B) & ~1ULL) > 0x200000) {
    b >>= 1;
    while (b > 1 && static_cast<uint32_t>(static_cast<uint32_t>(f) * Wr * static_cast<uint32_t>(b) * B * yr) >
                        0x100000)
      b >>= 1;
  }
  b = std::max(1, std::min(b, R.bottom - R.top));

  const int32_t tv = std::max(1, s->targetLayout[1]), th = std::max(1, s->targetLayout[0]);
  // Masks for edges on whole MCUs of the target layout: 7 for a sampling factor of 1, 15 for a
  // factor of 2.
  const int32_t mv = (8 << (tv - 1)) - 1, mh = (8 << (th - 1)) - 1;

  status = CodecSessionResetRegion(s);
  if (status == CodecOk) status = SetRect(s, CodecPropSourceRegion, S);
  CodecRect C{};
  // Read back because the component may widen the region to boundaries it can decode.
  if (status == CodecOk) status = Get(s, CodecPropSourceRegion, &C, sizeof(C));
  if (status != CodecOk) return status;

  const bool sameSize = (Hi >> shift) == Ho && (Wi >> shift) == Wo;
  // Aligned regions of the same format and size go straight into the caller's planes.
  if ((R.bottom - R.top == image[1] || (S.bottom & mv) == 0) &&
      (R.right - R.left == image[0] || (S.right & mh) == 0) && (S.left & mh) == 0 && (S.top & mv) == 0 &&
      s->targetCode == s->sourceCode && sameSize) {
    uint32_t directShift = 0;
    const int32_t csize[2] = {C.right - C.left, C.bottom - C.top};
    const int32_t rsize[2] = {R.right - R.left, R.bottom - R.top};
    CodecChooseReduction(image, csize, rsize, nullptr, &directShift);
    if (SetReducedSize(s, C, directShift) == CodecOk) {
      int32_t first = 0, count = R.bottom - R.top;
      // A failure here is not returned: the band road below resets the region and starts over.
      if (CodecSessionReadRows(s, planes, pitches, &first, &count) == CodecOk) {
        *rowCount = R.bottom - R.top;
        return CodecOk;
      }
    }
  }

  int32_t mode = s->interpolation;
  if (sameSize) {
    mode = 1;
  } else {
    CodecChooseInterpolation(&target, &source, &mode);
  }
  // Overwritten for this run only; CodecSessionDecodeRegion puts the entry value back.
  s->interpolation = mode;
  // Mode 2 also reads around the mapped rectangle, so two more reduced pixels are fetched on each
  // side, which is 8 full-size pixels at shift 2, and the buffer gets four more rows.
  const int32_t margin = mode == 2 ? (2 << shift) : 0;
  const int32_t kept = mode == 2 ? 4 : 0;

  CodecConvertOptions options{};
  options.interpolation = mode;
  options.passMode = 256;
  status = CodecConverterOpen(s->manager, &run.handle, &target, &source, &options, &run.converter);
  if (status != CodecOk) return status;

  CodecRect need{};
  CodecRect out = R;
  status = CodecConverterMapRect(run.converter, &out, &need);
  if (status != CodecOk) return status;
  // The mapping answers in reduced pixels. The shift turns them into full-size ones, and the
  // image's edges limit the margin.
  S = CodecRect{std::max(0, (need.left << shift) - margin), std::max(0, (need.top << shift) - margin),
                std::min(static_cast<int32_t>(Wi), (need.right << shift) + margin),
                std::min(static_cast<int32_t>(Hi), (need.bottom << shift) + margin)};
  s->sourceRect = S;
  status = CodecSessionResetRegion(s);
  if (status == CodecOk) status = SetRect(s, CodecPropSourceRegion, S);
  if (status == CodecOk) status = Get(s, CodecPropSourceRegion, &C, sizeof(C));
  if (status == CodecOk) status = SetRect(s, CodecPropSourceRegion, C);
  // This needs C in full-size pixels, as read just above; the read that follows gives it in
  // reduced ones. Swapping the two would apply the reduction twice.
  if (status == CodecOk) status = SetReducedSize(s, C, shift);
  if (status == CodecOk) status = Get(s, CodecPropSourceRegion, &C, sizeof(C));
  if (status != CodecOk) return status;
  s->componentRegion = C;

  // The component region is in reduced pixels and starts and ends on whole MCUs (a JPEG decoder
  // answers the scaled, aligned region); the component writes whole MCUs, so the buffer is as wide
  // as the component's own rows and has room for a partial MCU row at either end of a band.
  int32_t mcu[2] = {0, 0};
  // Without an MCU size the unit falls back to one row, or two for the paired formats.
  if (Get(s, CodecPropJpegMcuSize, mcu, 8) != CodecOk) mcu[0] = mcu[1] = 0;
  const int32_t mcuRows = std::max(1, mcu[1] >> shift);
  // Bands are decoded in whole units of rows. A JPEG decoder repeats the last chroma row of a
  // region of odd height in formats 15, 19 and 20, so those units are an even number of rows:
  // only the image's own last row can end a decode on an odd count, as it does for the whole
  // image, and every row of a band matches the whole decode.
  const uint32_t nativeFormat = static_cast<uint32_t>(s->nativeRowFormat);
  const bool pairRows =
      nativeFormat == CodecRowYuvH2V2 || nativeFormat == CodecRowYuvH1V2 || nativeFormat == CodecRowYuvH2V1;
  // MCUs of 8 rows at shift 3 leave 1 row, which a paired format doubles to 2; MCUs of 16 rows
  // leave 2 and need no doubling.
  const int32_t unit = pairRows && (mcuRows % 2) != 0 ? 2 * mcuRows : mcuRows;
  // Rounded up, whereas reducedHeight below rounds down: 1001 rows at shift 1 decode to 501, but
  // the converter is told of 500.
  const int32_t componentBottom = CeilDiv(static_cast<int32_t>(Hi), 1 << shift);
  int32_t componentPitches[3] = {0, 0, 0};
  if (Get(s, CodecPropBandPitches, componentPitches, 12) != CodecOk) componentPitches[0] = 0;
  const int32_t bandWidth = std::max(C.right - C.left, componentPitches[0] / static_cast<int32_t>(B));
  // A whole number of chroma rows at every vertical factor (at most 4).
  const int32_t rows = static_cast<int32_t>(
      (((((static_cast<int64_t>(b) * yr + 0xFFFF) >> 16) + 47) & ~15LL) + kept + 2 * unit + 3) & ~3LL);
  // With b 16, two source rows per output row, a unit of 16 and mode 2, rows is 64 + 4 + 32, or
  // 100: the band itself with slack, the kept rows, and a unit at either end.
  status = CodecBandBufferAlloc(CodecBandSize{bandWidth, rows}, &run.bandRows, run.band, run.bandPitches,
                                s->nativeRowFormat);
  if (status != CodecOk) return status;
  {
    int32_t nh = 1, nv = 1, nbits = 8, nplanes = 1;
    CodecRowFormatLayout(nativeFormat, &nh, &nv, &nbits, &nplanes);
    run.chromaVertical = nplanes == 3 && run.band[1] != nullptr ? std::max(1, sv) : 0;
  }

  // The caller's planes, taken as pixel (0, 0) of the output.
  const int32_t tbytes = std::max(1, s->targetLayout[3] / 8);
  // Moved back so that output coordinates index it directly: pixel (R.left, R.top) falls on
  // planes[0]. The pointer may lie before the caller's memory, so it is good only for coordinates
  // inside R.
  uint8_t* dst[3] = {
      planes[0] - static_cast<int64_t>(R.top) * pitches[0] - static_cast<int64_t>(R.left) * tbytes, nullptr,
      nullptr};
  if (s->targetLayout[2] == 3) {
    for (int p = 1; p < 3; ++p) {
      // Chroma positions are the region's corner divided by the target's sampling factors, rounded
      // up.
      dst[p] = planes[p] - static_cast<int64_t>(CeilDiv(R.top, tv)) * pitches[p] -
               static_cast<int64_t>(CeilDiv(R.left, th)) * tbytes;
    }
  }
  *rowCount = 0;

  // With several bands the component sees only one at a time, so its callback is taken out and the
  // loop below reports progress over the whole region. A region of one band keeps the component's
  // own reports.
  if (R.bottom - R.top > b && run.progress.function != nullptr) {
    const CodecProgress none{};
    status = CodecSessionSetPropertyDirect(s, CodecPropProgress, &none, sizeof(none));
    if (status != CodecOk) return status;
    run.progressReplaced = true;
  }

  // Plane 0 of a packed target, top row first.
  const int64_t rowBytes = static_cast<int64_t>(R.right - R.left) * tbytes;
  // The last row counts only up to its last pixel, because the caller's memory may end there.
  // Planar targets and pitches smaller than a row, negative ones included, get no prefault. As a
  // local it is joined before this function returns, so the thread cannot touch the rows after the
  // caller has them back.
  const RowPrefault prefault(s->targetLayout[2] == 3 || pitches[0] < rowBytes ? nullptr : planes[0],
                             static_cast<int64_t>(R.bottom - R.top - 1) * pitches[0] + rowBytes);

  const int32_t reducedLeft = C.left;
  const int32_t sbytes = static_cast<int32_t>(B);
  const int32_t reducedHeight = static_cast<int32_t>(std::max<uint32_t>(1, Hi >> shift));
  const int32_t align = std::max(1, sv);
  int32_t heldFirst = 0, heldEnd = 0;  // reduced source rows now in the band buffer
  for (int32_t y = R.top; y < R.bottom; y += b) {
    const int32_t yEnd = std::min(y + b, R.bottom);
    CodecRect bandOut{R.left, y, R.right, yEnd};
    CodecRect bandSrc{};
    status = CodecConverterMapRect(run.converter, &bandOut, &bandSrc);
    if (status != CodecOk) return status;
    // Mode 2 takes one more row above and below, and both ends then widen to whole chroma rows: a
    // mapped 33 to 49 with align 2 becomes 32 to 50.
    int32_t n0 = std::max(0, bandSrc.top - (mode == 2 ? 1 : 0));
    n0 -= n0 % align;
    int32_t n1 = std::min(reducedHeight, bandSrc.bottom + (mode == 2 ? 1 : 0));
    n1 = std::min(reducedHeight, CeilDiv(n1, align) * align);
    // A mapping that comes out empty still asks for one aligned step of rows, as far as the image
    // reaches.
    if (n1 <= n0) n1 = std::min(reducedHeight, n0 + align);

    // Keep the rows the previous band already decoded.
    if (n0 >= heldFirst && n0 < heldEnd) {
      // The move needs the old heldFirst, so it comes before the update: with 0 to 48 held and n0
      // at 44, four rows go to the start and heldFirst becomes 44.
      KeepRows(run, n0 - heldFirst, heldEnd - n0);
      heldFirst = n0;
    } else {
      // Nothing held is of use, so the buffer restarts on a unit boundary: n0 44 with a unit of 16
      // starts at 32.
      heldFirst = heldEnd = n0 - n0 % unit;
    }
    // When enlarging, several bands can fall on rows already held; then nothing is decoded and
    // only the converter runs.
    if (n1 > heldEnd) {
      // Asked in full-size pixels; answered in reduced pixels, widened to whole MCU rows.
      const int32_t end = std::min(componentBottom, CeilDiv(n1, unit) * unit);
      // Starts at heldEnd, so just the missing rows are requested. The full width is asked for
      // each time to keep got.left equal to C.left.
      const CodecRect want{C.left << shift, heldEnd << shift,
                           std::min(static_cast<int32_t>(Wi), C.right << shift),
                           std::min(static_cast<int32_t>(Hi), end << shift)};
      status = SetRect(s, CodecPropSourceRegion, want);
      CodecRect got{};
      if (status == CodecOk) status = Get(s, CodecPropSourceRegion, &got, sizeof(got));
      if (status != CodecOk) return status;
      // The answer must begin at the same column, leave no gap after the held rows and reach the
      // last row needed; otherwise the converter would read rows that were not decoded.
      if (got.left != C.left || got.top > heldEnd || got.bottom < n1) return CodecBadData;
      if (got.top < heldFirst) heldFirst = got.top;  // the kept rows are decoded again
      const int32_t off = got.top - heldFirst;
      // The new rows must start on a whole chroma row and fit in the buffer. This check stands
      // before the write, as the component may have widened the region by more than was planned
      // for.
      if (off % align != 0 || static_cast<int64_t>(off) + (got.bottom - got.top) > run.bandRows)
        return CodecBadData;
      uint8_t* at[3] = {run.band[0] + static_cast<int64_t>(off) * run.bandPitches[0], nullptr, nullptr};
      for (int p = 1; p < 3 && run.chromaVertical > 0; ++p)
        at[p] = run.band[p] + static_cast<int64_t>(off / align) * run.bandPitches[p];
      int32_t first = 0, count = got.bottom - got.top;
      status = CodecSessionReadRows(s, at, run.bandPitches, &first, &count);
      if (status != CodecOk) return status;
      *rowCount += count;
      heldEnd = got.bottom;
    }

    // Moved back like dst, so that reduced source coordinates index the buffer although it starts
    // at row heldFirst and column reducedLeft.
    const uint8_t* src[3] = {run.band[0] - static_cast<int64_t>(heldFirst) * run.bandPitches[0] -
                                 static_cast<int64_t>(reducedLeft) * sbytes,
                             nullptr, nullptr};
    for (int p = 1; p < 3; ++p) {
      if (run.chromaVertical > 0) {
        src[p] = run.band[p] - static_cast<int64_t>(heldFirst / align) * run.bandPitches[p] -
                 static_cast<int64_t>(reducedLeft / std::max(1, sh));
      }
    }
    status = CodecConverterRun(run.converter, dst, &bandOut, pitches, src, run.bandPitches);
    if (status != CodecOk) return status;

    // Called after the band is written: 160 of 640 rows done reports 25. A non-zero answer ends
    // the decode, and the rows written so far stay in the caller's planes.
    if (run.progressReplaced) {
      const int32_t percent = static_cast<int32_t>(100LL * (yEnd - R.top) / (R.bottom - R.top));
      if (run.progress.function(percent, run.progress.user) != 0) return CodecCancelled;
    }
  }
  *rowCount = R.bottom - R.top;
  return CodecOk;
}

}  // namespace

CodecStatus CodecSessionDecodeRegion(CodecSession* s, uint8_t* const planes[3], const int32_t pitches[3],
                                     int32_t* firstRow, int32_t* rowCount) {
  if (s == nullptr || s->component == nullptr) return CodecRefused;
  if (s->regionMode == 0) return CodecSessionReadRows(s, planes, pitches, firstRow, rowCount);
  if (planes == nullptr || planes[0] == nullptr || pitches == nullptr || rowCount == nullptr)
    return CodecBadArgument;

  RegionRun run{s};
  // Saved before RegionBands runs, since it stores the mode it has settled on in the session.
  run.entryInterpolation = s->interpolation;
  CodecStatus status = RegionBands(run, planes, pitches, rowCount);
  // Runs after a failed decode too, but its own status counts only if the decode succeeded, so the
  // first error is the one returned.
  const CodecStatus reset = CodecSessionResetRegion(s);
  if (status == CodecOk) {
    status = reset;
    if (status == CodecOk) *rowCount = s->region.bottom - s->region.top;
  }
  if (firstRow != nullptr) *firstRow = s->region.top;
  s->interpolation = run.entryInterpolation;
  CodecConverterClose(run.handle);
  CodecBandBufferFree(run.band);
  // Restored last, so that the reset above does not run with the caller's callback in place.
  if (run.progressReplaced)
    CodecSessionSetPropertyDirect(s, CodecPropProgress, &run.progress, sizeof(run.progress));
  return status;
}
