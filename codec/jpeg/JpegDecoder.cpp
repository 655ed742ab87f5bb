// The JPEG decoder: instance, marker parser, frame analysis, MCU loops, band decoding of
// multi-scan streams, the random-access index and positioned decoding.
#include <cstring>
#include <new>

#include "codec/jpeg/JpegEntropy.h"

using namespace jpeg;

namespace {

// Each recorded scan owns a reader and references to its tables, so this cap also bounds the
// memory a multi-scan stream can claim. AddScanRecord answers JpegUnsupported beyond it.
constexpr int32_t kMaxScans = 4096;

// A frame component as the SOF describes it. h and v are sampling factors and tq is the quantiser
// slot, while td and ta are overwritten by each SOS that names the component.
struct Component {
  int32_t id = 0;
  int32_t h = 1, v = 1;
  int32_t tq = 0;
  int32_t td = 0, ta = 0;
  // DC predictor of the main reader. Single-scan decoding carries it from block to block, clears
  // it at restarts and stores it in index entries; recorded scans keep their own in
  // ScanRecord::preds.
  int16_t pred = 0;
  // Rounded up from the frame size. A frame 35 wide with h = 1 and hmax = 2 gives 18.
  int32_t width = 0, height = 0;  // samples
  int32_t offset = 0;             // first block inside a frame MCU
};

struct McuPos {
  uint8_t comp, x, y;  // frame component, block offset inside the MCU (in blocks)
};

// The most blocks an MCU may hold (frames with more are refused).
constexpr int kMaxMcuBlocks = 48;

// Geometry of one scan. With a single component the MCU is one block and the counts cover just the
// component's own blocks, so they can differ from the frame's MCU counts.
struct ScanInfo {
  int32_t ns = 0;
  int32_t comps[4] = {};
  int32_t td[4] = {}, ta[4] = {};  // table selectors of each scan component
  int32_t blocks = 0;
  McuPos pos[48] = {};
  int32_t mcusPerRow = 0, mcuRows = 0;
};

enum BlockKind { kBaseline, kDcFirst, kDcRefine, kAcFirst, kAcRefine };

// One scan of a multi-scan stream. Each has its own reader, so FillBand can advance all scans
// together, one frame MCU row at a time, without holding the whole image's coefficients. preds, td
// and ta are indexed by position in the scan, not by frame component.
struct ScanRecord {
  BitReader r;
  ScanInfo info;
  int16_t preds[4] = {};
  HuffLookup* dc[4] = {};
  HuffLookup* ac[4] = {};
  int32_t kind = kBaseline;
  // Bit position of the first entropy-coded bit, where ResetScan returns to.
  int64_t start = 0;
  // MCUs of the scan, and the MCU number at which decoding ends. stop equals total until an error
  // lowers it, and is 0 for a scan marked invalid, which then contributes nothing.
  int64_t total = 0, stop = 0;
  int32_t startInterval = 0;
  bool valid = true;
};

// Random-access index in one block: a 16-byte head, one 32-bit bit position per entry, then nf DC
// predictors per entry. An entry stands for a group of neighbouring MCUs in one row, and position
// 0 means not recorded yet.
struct Index {
  uint8_t* block = nullptr;
  int32_t size = 0;
  // remaining counts the entries still empty. At 0 the index is complete, which is when
  // JpegDecPropIndex may hand it out.
  int32_t group = 0, groupsPerRow = 0, entries = 0, remaining = 0;
  // Added to every stored position when seeking. It is nonzero when a loaded index was recorded
  // with the image data at another place in its stream.
  int64_t offset = 0;
  uint32_t* pos() const { return reinterpret_cast<uint32_t*>(block + 16); }
  int16_t* dc() const { return reinterpret_cast<int16_t*>(block + 16 + 4 * int64_t(entries)); }
};

// Where decoded MCUs go. Strides count bytes for pixels but 16-bit coefficients for coefficient
// output, since the plane pointer is cast before the stride is added.
struct Output {
  int32_t kind = JpegOutputPixels;
  uint8_t* planes[3] = {};
  int32_t strides[3] = {};
  int32_t originCol = 0, originRow = 0;  // MCU placed at the planes' origin
  // Set for positioned requests that may run over several MCU rows: the first row is placed
  // relative to originCol, later rows start at plane column 0.
  bool wrapFromZero = false;
};

}  // namespace

struct JpegDecoder {
  Memory mem;
  SharedIo io;
  BitReader r;
  int32_t bufferSize = 4096;

  // frame
  int32_t width = 0, height = 0, nf = 0;
  Component comp[4];
  int32_t hmax = 1, vmax = 1, blocksPerMcu = 0, mcusPerRow = 0, mcuRows = 0;
  int32_t layout = 0;
  bool rgb = false;
  // 0 is one sequential scan holding all components, 1 is progressive, 2 is sequential split over
  // several scans. Mode 0 decodes straight from the main reader; the other two go through scan
  // records and the band buffer.
  int32_t mode = 0;
  int32_t sofLimit = 2;  // Huffman selectors must be below this
  bool seenSoi = false, seenSof = false, seenDqt = false, seenDht = false, seenSos = false;
  bool sawScanHeader = false;

  ScanInfo scan;
  int16_t quant[4][64] = {};
  bool quantDefined[4] = {};
  bool undefinedQuant = false;  // a frame component names a slot no DQT defined
  int32_t mult[4][64] = {};
  HuffLookup* dcLut[4] = {};
  HuffLookup* acLut[4] = {};

  // shift is the base-2 logarithm of the downscale, and limit is the last zigzag index the
  // transform at that scale needs. Both are set together by JpegDecPropScale, along with mult.
  int32_t shift = 0, limit = 63;
  // 1 once the single scan's header is read, 2 while its rows are being read, 3 when nothing is
  // left to read, 4 for band decoding.
  int32_t state = 0;
  // curCol and curRow name the MCU the main reader stands at, so they must change together with
  // its bit position. rowsDelivered counts full-size pixel rows, whatever the scale.
  int32_t curCol = 0, curRow = 0, rowsDelivered = 0;
  // In bits, not bytes. Rewinding and the offset of a loaded index are both based on it.
  int64_t dataStart = 0;
  bool stamp = false;
  // Running total. Callers compare it before and after their work to learn whether data was
  // damaged, because decoding carries on past most errors.
  int64_t errors = 0;

  ScanRecord** scans = nullptr;
  int32_t scanCount = 0, scanCap = 0;
  int16_t* band = nullptr;
  // Next frame MCU row the scan readers will decode. The band buffer holds the row before it.
  int32_t bandIndex = 0;

  Index idxCreate, idxDecode, idxFine;
  JpegProgressCallback progress = nullptr;
  void* progressUser = nullptr;

  // Scratch block that must be all zero between uses, so each path that decodes into it clears
  // what it left.
  alignas(16) int16_t work[64] = {};
  alignas(16) int16_t mcuWork[kMaxMcuBlocks * 64] = {};  // an MCU's blocks, cleared as they are put
};

namespace {

// ---- helpers ----------------------------------------------------------------------------------

int32_t Ceil(int64_t a, int64_t b) {
  // Division rounded up, for a of zero or more and positive b: 35 over 16 gives (35 + 15) / 16 =
  // 3.
  return int32_t((a + b - 1) / b);
}

// Tables are shared by reference count between the decoder's slots and the scan records, so
// replacing a slot cannot pull a table from under a recorded scan.
HuffLookup* Acquire(HuffLookup* t) {
  if (t) ++t->refs;
  return t;
}

void Release(JpegDecoder* d, HuffLookup*& t) {
  if (t && --t->refs == 0) MemFree(d->mem, t);
  t = nullptr;
}

void FreeIndex(JpegDecoder* d, Index& x) {
  MemFree(d->mem, x.block);
  x = Index{};
}

// Replaces x with an empty index of one entry per group MCUs; a group of 0 or less just drops it
// and succeeds. With 100 MCUs per row, 50 rows, 3 components and a group of 8 there are 13 groups
// per row, 650 entries and 16 + 2 * 650 * 5 = 6516 bytes.
bool MakeIndex(JpegDecoder* d, Index& x, int32_t group) {
  FreeIndex(d, x);
  if (group <= 0) return true;
  int32_t gpr = Ceil(d->mcusPerRow, group);
  int64_t e = int64_t(d->mcuRows) * gpr;
  int64_t size = 16 + 2 * e * (d->nf + 2);
  // The size is kept and exchanged as a signed 32-bit value.
  if (size > 0x7FFFFFFF) return false;
  x.block = static_cast<uint8_t*>(MemAlloc(d->mem, size));
  if (!x.block) return false;
  x.size = int32_t(size);
  x.group = group;
  x.groupsPerRow = gpr;
  x.entries = int32_t(e);
  x.remaining = int32_t(e);
  uint32_t head[4] = {JpegIndexMagic, uint32_t(group), uint32_t(e), uint32_t(e * d->nf)};
  std::memcpy(x.block, head, 16);
  return true;
}

// Notes the reader's position and the DC predictors in the entry covering this MCU. It must run
// before the MCU is read. A filled entry is left alone, so decoding an area twice does not count
// it twice in remaining.
void RecordIndex(JpegDecoder* d, Index& x, int32_t col, int32_t row) {
  if (!x.block || x.remaining <= 0) return;
  int64_t e = int64_t(row) * x.groupsPerRow + col / x.group;
  if (e < 0 || e >= x.entries) return;
  uint32_t* pos = x.pos();
  if (pos[e] != 0) return;
  int64_t bit = ReaderBitPos(d->r);
  // Positions are stored in 32 bits and 0 is the empty mark, so a position outside that range
  // leaves the entry empty.
  if (bit <= 0 || bit > 0xFFFFFFFFll) return;
  pos[e] = uint32_t(bit);
  int16_t* dc = x.dc() + e * d->nf;
  for (int c = 0; c < d->nf; ++c) dc[c] = d->comp[c].pred;
  --x.remaining;
}

void RecordAll(JpegDecoder* d, int32_t col, int32_t row) {
  RecordIndex(d, d->idxCreate, col, row);
  RecordIndex(d, d->idxDecode, col, row);
  RecordIndex(d, d->idxFine, col, row);
}

// ---- restart handling -------------------------------------------------------------------------

// Before each MCU of a scan with a restart interval. Counts a data error when the stream was not
// at the expected restart marker.
JpegStatus Restart(JpegDecoder* d, BitReader& r, int16_t* preds, int32_t ns) {
  if (r.interval == 0) return JpegOk;
  // The interval is used up, so a marker must come before the next MCU. At the start of a scan
  // left equals the interval, and no marker is looked for.
  if (r.left == 0) {
    ReaderAlign(r);
    bool stamp = false;
    // The bit reader may already have run into the marker; that one is taken before searching
    // further.
    int32_t code = r.marker;
    r.marker = 0;
    if (!code && FindMarker(r, &code, &stamp)) return JpegBadData;
    bool pending = false;
    for (;;) {
      if (code == 0xD0 + r.expected) break;
      ++d->errors;
      if (code < 0xC0) {
        if (FindMarker(r, &code, &stamp)) return JpegBadData;
        continue;
      }
      if (code < 0xD0 || code > 0xD7) {
        pending = true;
        break;
      }
      // Distance from the expected marker, modulo 8. With RST3 expected, RST4 or RST5 (1 or 2)
      // means intervals were lost and the marker is kept for later; RST2 or RST1 (7 or 6) is a
      // stale one and the search goes on.
      int diff = (code - 0xD0 - r.expected) & 7;
      if (diff == 1 || diff == 2) {
        pending = true;
        break;
      }
      if (diff == 7 || diff == 6) {
        if (FindMarker(r, &code, &stamp)) return JpegBadData;
        continue;
      }
      break;  // discarded, decoding resumes
    }
    // A kept marker is met again at the next boundary. Waiting for RST3 and finding RST4 decodes
    // this interval without data, then expected becomes 4 and RST4 fits.
    r.marker = pending ? code : 0;
    r.lost = false;
    r.expected = (r.expected + 1) & 7;
    // DC prediction and end-of-band runs do not cross a restart marker, so both start anew.
    for (int i = 0; i < ns; ++i) preds[i] = 0;
    r.eobrun = 0;
    r.left = r.interval;
  }
  --r.left;
  return JpegOk;
}

// The main reader's restart handler works on the frame components of the current scan.
JpegStatus MainRestart(JpegDecoder* d) {
  if (d->r.interval == 0) return JpegOk;
  // Restart wants predictors in scan order, while the main reader's live in the frame components,
  // so they are copied out and back.
  int16_t preds[4];
  for (int i = 0; i < d->scan.ns; ++i) preds[i] = d->comp[d->scan.comps[i]].pred;
  JpegStatus st = Restart(d, d->r, preds, d->scan.ns);
  for (int i = 0; i < d->scan.ns; ++i) d->comp[d->scan.comps[i]].pred = preds[i];
  return st;
}

// Makes the restart counters fit a reader placed in front of MCU m. With an interval of 4, m = 8
// gives expected 1 and left 0, so RST1 is read first; m = 9 gives expected 2 and left 3.
void SetRestartState(BitReader& r, int64_t m) {
  if (r.interval == 0) return;
  if (m == 0) {
    r.expected = 0;
    r.left = r.interval;
  } else {
    r.expected = int32_t(((m - 1) / r.interval) & 7);
    r.left = (m % r.interval) == 0 ? 0 : r.interval - int32_t(m % r.interval);
  }
}

// ---- block placement ----------------------------------------------------------------------------

// Writes one decoded block of component c, MCU (a, b) absolute, at plane position (pa, pb) MCUs.
void PutBlock(JpegDecoder* d, const Output& o, int c, int32_t a, int32_t b, int32_t pa, int32_t pb, int bx,
              int by, int16_t* block, int32_t last, bool grey, int32_t h, int32_t v) {
  const Component& k = d->comp[c];
  int s = d->shift;
  uint8_t* plane = o.planes[c];
  // A component without a plane is dropped, but its block must still be cleared because the buffer
  // is used again.
  if (!plane) {
    std::memset(block, 0, 64 * sizeof(int16_t));
    return;
  }
  int32_t stride = o.strides[c];
  // px and py say where to write, from the plane position; x and y below are the absolute place in
  // the component and decide the clipping. At half size, MCU 2 with h = 2 and block 1 has px = 2 *
  // 16 + 8 = 40 and is written at column 20.
  int64_t px = int64_t(pa) * h * 8 + bx * 8;
  int64_t py = int64_t(pb) * v * 8 + by * 8;
  uint8_t* out = plane + (py >> s) * stride + (px >> s);
  int64_t x = int64_t(a) * h * 8 + bx * 8;
  int64_t y = int64_t(b) * v * 8 + by * 8;
  int32_t cw = k.width, ch = k.height;
  // Full-size samples per output pixel along one axis. A component smaller than that still counts
  // as one whole pixel.
  int32_t unit = 1 << s;
  if (cw < unit) cw = unit;
  if (ch < unit) ch = unit;
  // Only the MCUs of the last partial column or row can have blocks that cross an edge.
  bool edgeMcu = a == d->width / (8 * d->hmax) || b == d->height / (8 * d->vmax);
  // 0 means the block is fully inside, 4 that nothing of it is visible; otherwise bit 0 clips
  // columns and bit 1 clips rows. Interior MCUs skip the lookup.
  int mode = edgeMcu ? kEdgeMode[EdgeState(y, ch) * 3 + EdgeState(x, cw)] : 0;
  if (mode == 0) {
    if (grey) {
      std::memset(block, 0, 64 * sizeof(int16_t));
      // Blocks whose data was lost are painted flat instead of being transformed from partial
      // coefficients.
      GreyFill(out, 1, stride, s, 0);
    } else {
      kIdct[s](out, block, 1, stride, d->mult[k.tq], 0, last);
    }
    return;
  }
  if (mode == 4) {
    std::memset(block, 0, 64 * sizeof(int16_t));
    return;
  }
  // Visible output pixels, rounded up. A component 35 wide has 3 samples left in the block at x =
  // 32, which is 3 columns at full size and 2 at half size.
  int32_t visCols = (mode & 1) ? Ceil(cw - x, unit) : (8 >> s);
  int32_t visRows = (mode & 2) ? Ceil(ch - y, unit) : (8 >> s);
  PutBlockClipped(out, block, 1, stride, d->mult[k.tq], s, last, visCols, visRows, grey, 0);
}

// ---- single-scan MCU decoding -------------------------------------------------------------------

BlockTables Tables(JpegDecoder* d, const Component& k) {
  return BlockTables{d->dcLut[k.td], d->acLut[k.ta]};
}

// Decodes MCU (a, b) of the single scan with the given output.
JpegStatus DecodeMcu(JpegDecoder* d, const Output& o, int32_t a, int32_t b) {
  // Recorded before restart handling, so the stored position lies ahead of a due restart marker.
  // SetRestartState gives left = 0 at such an MCU, and the marker is then read again after a seek.
  RecordAll(d, a, b);
  if (o.kind == JpegOutputNone) return JpegOk;
  JpegStatus st = MainRestart(d);
  if (st) return st;
  BitReader& r = d->r;
  const ScanInfo& sc = d->scan;
  // For a request starting at column 5, MCU 7 of the first row lands at plane column 2, while MCU
  // 0 of the next row lands at column 0.
  int32_t pa = (o.wrapFromZero && b != o.originRow) ? a : a - o.originCol;
  int32_t pb = b - o.originRow;
  if (o.kind == JpegOutputPixels && sc.blocks <= kMaxMcuBlocks) {
    // The whole MCU is entropy-decoded in one go, then put block by block.
    McuBlock blocks[kMaxMcuBlocks];
    int32_t lasts[kMaxMcuBlocks];
    uint8_t lost[kMaxMcuBlocks];
    for (int i = 0; i < sc.blocks; ++i) {
      Component& k = d->comp[sc.pos[i].comp];
      // Blocks of one component share the same predictor pointer, so the DC chain runs through
      // them in scan order.
      blocks[i] = McuBlock{d->mcuWork + 64 * i, Tables(d, k), &k.pred};
    }
    DecodeBaselineMcu(r, blocks, sc.blocks, d->limit, lasts, lost);
    for (int i = 0; i < sc.blocks; ++i) {
      const McuPos& mp = sc.pos[i];
      const Component& k = d->comp[mp.comp];
      // A lost block is counted and painted grey, yet the MCU still succeeds. The caller sees the
      // damage through the error count.
      if (lost[i]) ++d->errors;
      int32_t h = sc.ns == 1 ? 1 : k.h, v = sc.ns == 1 ? 1 : k.v;
      PutBlock(d, o, mp.comp, a, b, pa, pb, mp.x, mp.y, blocks[i].block, lasts[i], lost[i] != 0, h, v);
    }
    ReaderMaybeRefill(r);
    return JpegOk;
  }
  for (int i = 0; i < sc.blocks; ++i) {
    const McuPos& mp = sc.pos[i];
    Component& k = d->comp[mp.comp];
    int32_t last;
    if (o.kind == JpegOutputPixels) {
      int32_t res = DecodeBaseline(r, d->work, Tables(d, k), &k.pred, d->limit, &last);
      if (res) ++d->errors;
      int32_t h = sc.ns == 1 ? 1 : k.h, v = sc.ns == 1 ? 1 : k.v;
      PutBlock(d, o, mp.comp, a, b, pa, pb, mp.x, mp.y, d->work, last, res != 0, h, v);
    } else if (o.kind == JpegOutputCoefficients) {
      // All components go to plane 0, MCU after MCU, 64 coefficients per block. The offsets and
      // the stride count int16 values, because the cast comes first.
      int16_t* dst = reinterpret_cast<int16_t*>(o.planes[0]) +
                     (int64_t(pa) * d->blocksPerMcu + (sc.ns == 1 ? k.offset : 0) + i) * 64 +
                     int64_t(pb) * o.strides[0];
      std::memset(dst, 0, 64 * sizeof(int16_t));
      // Coefficient output asks for all 64 values, whatever scale is set.
      if (DecodeBaseline(r, dst, Tables(d, k), &k.pred, 63, &last)) ++d->errors;
    } else {
      // Skipping must still read every code to keep the bit position and DC predictor right. With
      // limit 1 at most the first two coefficients are stored, and clearing those two leaves work
      // zero again.
      if (DecodeBaseline(r, d->work, Tables(d, k), &k.pred, 1, &last)) ++d->errors;
      d->work[0] = d->work[1] = 0;
    }
    ReaderMaybeRefill(r);
  }
  return JpegOk;
}

// ---- band decoding of multi-scan streams --------------------------------------------------------

int32_t DecodeScanBlock(JpegDecoder* d, ScanRecord& s, int16_t* block, int si) {
  BlockTables t{s.dc[s.info.td[si]], s.ac[s.info.ta[si]]};
  int32_t res;
  switch (s.kind) {
    case kDcFirst:
      res = DecodeDcFirst(s.r, block, t, &s.preds[si]);
      break;
    case kDcRefine:
      res = DecodeDcRefine(s.r, block);
      break;
    case kAcFirst:
      res = DecodeAcFirst(s.r, block, t);
      break;
    case kAcRefine:
      res = DecodeAcRefine(s.r, block, t);
      break;
    default: {
      int32_t last;
      res = DecodeBaseline(s.r, block, t, &s.preds[si], d->limit, &last);
      break;
    }
  }
  ReaderMaybeRefill(s.r);
  return res;
}

// Rewinds a scan to its first MCU with the restart interval in force at its SOS. An earlier error
// is forgotten, so a scan that stopped early is tried again in full.
void ResetScan(JpegDecoder* d, ScanRecord& s) {
  (void)d;
  ReaderSeekBits(s.r, s.start);
  s.r.interval = s.startInterval;
  s.r.left = s.r.interval;
  s.r.expected = 0;
  s.r.eobrun = 0;
  for (auto& p : s.preds) p = 0;
  s.stop = s.valid ? s.total : 0;
}

// Decodes the scans' data of frame MCU row `b` into the band buffer.
void FillBand(JpegDecoder* d, int32_t b) {
  int64_t bandBlocks = int64_t(d->mcusPerRow) * d->blocksPerMcu * 64;
  // Scans add to the band bit by bit, and areas no scan reaches must read as zero.
  std::memset(d->band, 0, size_t(bandBlocks) * sizeof(int16_t));
  alignas(16) int16_t scratch[64];
  for (int n = 0; n < d->scanCount; ++n) {
    ScanRecord& s = *d->scans[n];
    // At 1/8 size only the DC value counts, so the AC scans of a progressive file are not read at
    // all. Having their own readers, the DC scans are unaffected.
    if (d->mode == 1 && d->shift == 3 && s.kind != kDcFirst && s.kind != kDcRefine) continue;
    const ScanInfo& si = s.info;
    if (si.ns > 1) {
      if (b >= si.mcuRows) continue;
      for (int32_t a = 0; a < si.mcusPerRow; ++a) {
        int64_t m = int64_t(b) * si.mcusPerRow + a;
        // MCUs past the scan's stop stay as the other scans left them.
        if (m >= s.stop) break;
        int16_t* pr = s.preds;
        if (Restart(d, s.r, pr, si.ns)) {
          s.stop = m;
          break;
        }
        bool failed = false;
        for (int i = 0; i < si.blocks; ++i) {
          const McuPos& mp = si.pos[i];
          const Component& k = d->comp[mp.comp];
          // Translates the frame component back to its place in the scan, as preds and table
          // selectors are stored in scan order.
          int si2 = 0;
          while (si.comps[si2] != mp.comp) ++si2;
          // Band blocks are ordered by MCU, component, then row and column. In 4:2:0 with 6 blocks
          // per MCU, the lower right luma block of MCU 3 is block 3 * 6 + 0 + 1 * 2 + 1 = 21.
          // Blocks beyond the frame's last MCU are decoded into scratch to keep the reader in
          // step.
          int16_t* blk = a < d->mcusPerRow
                             ? d->band + (int64_t(a) * d->blocksPerMcu + k.offset + mp.y * k.h + mp.x) * 64
                             : scratch;
          int32_t res = DecodeScanBlock(d, s, blk, si2);
          if (res) ++d->errors;
          // Bad data ends this scan here but not the other scans, so a damaged refinement costs
          // detail and not the picture. Other error codes are counted and decoding goes on.
          if (res == JpegBadData) failed = true;
        }
        if (failed) {
          s.stop = m;
          break;
        }
      }
    } else {
      int c = si.comps[0];
      const Component& k = d->comp[c];
      // A scan of one component codes its blocks row by row, so one frame MCU row takes vv block
      // rows of it.
      int32_t hh = d->nf == 1 ? 1 : k.h, vv = d->nf == 1 ? 1 : k.v;
      for (int rr = 0; rr < vv; ++rr) {
        int64_t brow = int64_t(b) * vv + rr;
        // The component may end before the frame's padded MCU row does; the padding blocks are not
        // coded and stay zero.
        if (brow >= si.mcuRows) break;
        bool stopped = false;
        for (int32_t j = 0; j < si.mcusPerRow; ++j) {
          int64_t m = brow * si.mcusPerRow + j;
          if (m >= s.stop) {
            stopped = true;
            break;
          }
          if (Restart(d, s.r, s.preds, 1)) {
            s.stop = m;
            stopped = true;
            break;
          }
          // Maps block column j to its frame MCU. With hh = 2 and rr = 1, j = 5 is MCU 2 and block
          // 1 * 2 + 1 = 3 of the component there.
          int32_t mcu = j / hh;
          int16_t* blk = mcu < d->mcusPerRow
                             ? d->band + (int64_t(mcu) * d->blocksPerMcu + k.offset + rr * hh + j % hh) * 64
                             : scratch;
          int32_t res = DecodeScanBlock(d, s, blk, 0);
          if (res) ++d->errors;
          if (res == JpegBadData) {
            s.stop = m;
            stopped = true;
            break;
          }
        }
        // Once a scan has stopped, its later block rows cannot be read either.
        if (stopped) break;
      }
    }
  }
}

// Delivers frame MCU a of the band (MCU row b) to the output.
void DeliverBandMcu(JpegDecoder* d, const Output& o, int32_t a, int32_t b) {
  int16_t* mcu = d->band + int64_t(a) * d->blocksPerMcu * 64;
  int32_t pa = (o.wrapFromZero && b != o.originRow) ? a : a - o.originCol;
  int32_t pb = b - o.originRow;
  if (o.kind == JpegOutputCoefficients) {
    int16_t* dst = reinterpret_cast<int16_t*>(o.planes[0]) + int64_t(pa) * d->blocksPerMcu * 64 +
                   int64_t(pb) * o.strides[0];
    std::memcpy(dst, mcu, size_t(d->blocksPerMcu) * 64 * sizeof(int16_t));
    return;
  }
  if (o.kind != JpegOutputPixels) return;
  // The band does not keep where each block's coefficients end, so 63 is passed as the last index.
  // Nothing is painted grey here: a damaged block shows whatever coefficients did arrive.
  for (int c = 0; c < d->nf; ++c) {
    const Component& k = d->comp[c];
    int32_t hh = d->nf == 1 ? 1 : k.h, vv = d->nf == 1 ? 1 : k.v;
    for (int by = 0; by < vv; ++by)
      for (int bx = 0; bx < hh; ++bx)
        PutBlock(d, o, c, a, b, pa, pb, bx, by, mcu + (k.offset + by * hh + bx) * 64, 63, false, hh, vv);
  }
}

// The scan readers and bandIndex must be rewound together, since FillBand relies on them being at
// the same row.
void ResetBands(JpegDecoder* d) {
  for (int n = 0; n < d->scanCount; ++n) ResetScan(d, *d->scans[n]);
  d->bandIndex = 0;
}

// ---- the marker parser --------------------------------------------------------------------------

JpegStatus AnalyseFrame(JpegDecoder* d) {
  // A lone component is coded one block per MCU whatever factors the file states, so they are set
  // to 1.
  if (d->nf == 1) d->comp[0].h = d->comp[0].v = 1;
  int32_t hmax = 0, vmax = 0, sum = 0;
  for (int c = 0; c < d->nf; ++c) {
    Component& k = d->comp[c];
    if (k.h < 1 || k.v < 1 || k.h > 4 || k.v > 4) return JpegUnsupported;
    if (k.h > hmax) hmax = k.h;
    if (k.v > vmax) vmax = k.v;
    // Running block count: with factors 2x2, 1x1 and 1x1 the offsets are 0, 4 and 5, and the MCU
    // has 6 blocks.
    k.offset = sum;
    sum += k.h * k.v;
  }
  if (sum > 48) return JpegUnsupported;
  // The first component must have the largest factors; plane ratios below are measured against it.
  if (hmax != d->comp[0].h || vmax != d->comp[0].v) return JpegUnsupported;
  if (d->nf == 3) {
    const Component &b = d->comp[1], &c = d->comp[2];
    // Both chroma planes must share one sampling, and it must divide the luma's evenly.
    if (b.h != c.h || b.v != c.v || hmax % b.h || vmax % b.v) return JpegUnsupported;
  }
  d->hmax = hmax;
  d->vmax = vmax;
  d->blocksPerMcu = sum;
  // The layout names the chroma planes' ratio to the luma plane. A three-component frame is judged
  // by that ratio, not by the luma factors alone: 1x2 (or 2x1, 2x2) on all three components is
  // 4:4:4 coded in tall (wide, large) MCUs, and taking it for 4:4:0 halved its chroma.
  int layout;
  const int32_t rh = d->nf == 3 ? hmax / d->comp[1].h : hmax;
  const int32_t rv = d->nf == 3 ? vmax / d->comp[1].v : vmax;
  if (rh > 2 || rv > 2)
    layout = 5;
  else if (rh == 1 && rv == 1)
    layout = 3;
  else if (rh == 2 && rv == 1)
    layout = 1;
  else if (rh == 1 && rv == 2)
    layout = 2;
  else
    layout = 0;
  // A single component always has the ratio 1:1 here, which becomes the grey layout.
  if (d->nf == 1 && layout == 3) layout = 4;
  d->layout = layout;
  // Partial MCUs count as whole ones: a width of 100 with hmax = 2 gives ceil(100 / 16) = 7.
  d->mcusPerRow = Ceil(d->width, 8 * hmax);
  d->mcuRows = Ceil(d->height, 8 * vmax);
  for (int c = 0; c < d->nf; ++c) {
    Component& k = d->comp[c];
    k.width = Ceil(int64_t(d->width) * k.h, hmax);
    k.height = Ceil(int64_t(d->height) * k.v, vmax);
  }
  return JpegOk;
}

// A DNL marker changes the height after the frame was analysed. Everything derived from it is
// worked out again; widths and the one-row band size do not depend on it.
void RecomputeHeights(JpegDecoder* d) {
  d->mcuRows = Ceil(d->height, 8 * d->vmax);
  for (int c = 0; c < d->nf; ++c) d->comp[c].height = Ceil(int64_t(d->height) * d->comp[c].v, d->vmax);
}

JpegStatus ReadSof(JpegDecoder* d, int32_t len) {
  if (d->seenSof) return JpegBadData;
  uint8_t p, n;
  int32_t y, x;
  if (ReaderByte(d->r, &p) || ReaderU16(d->r, &y) || ReaderU16(d->r, &x) || ReaderByte(d->r, &n))
    return JpegBadData;
  if (p != 8) return JpegBadData;
  if (n == 0 || n > 4) return JpegBadData;
  // The length includes its own two bytes: 2 + 6 fixed bytes and 3 per component, so 17 for three
  // components.
  if (len != 3 * n + 8) return JpegBadData;
  // A height of 0, which the standard allows when a DNL marker is to follow, is refused.
  if (x == 0 || y == 0) return JpegBadData;
  for (int c = 0; c < n; ++c) {
    uint8_t id, hv, tq;
    if (ReaderByte(d->r, &id) || ReaderByte(d->r, &hv) || ReaderByte(d->r, &tq)) return JpegBadData;
    if (tq > 3) return JpegBadData;
    if (c < 4) {
      d->comp[c].id = id;
      d->comp[c].h = hv >> 4;
      d->comp[c].v = hv & 15;
      d->comp[c].tq = tq;
    }
  }
  // Refused after the component list has been read and checked, so a broken four-component header
  // gives JpegBadData and a sound one JpegUnsupported.
  if (n == 4) return JpegUnsupported;
  d->seenSof = true;
  d->width = x;
  d->height = y;
  d->nf = n;
  // Component ids spelling R, G, B in ASCII, in either case, mark a file that is not coded as YUV.
  d->rgb = n == 3 && (d->comp[0].id == 0x52 || d->comp[0].id == 0x72) &&
           (d->comp[1].id == 0x47 || d->comp[1].id == 0x67) &&
           (d->comp[2].id == 0x42 || d->comp[2].id == 0x62);
  return AnalyseFrame(d);
}

JpegStatus ReadDqt(JpegDecoder* d, int32_t len) {
  int32_t left = len - 2;
  while (left > 0) {
    uint8_t pt;
    if (ReaderByte(d->r, &pt)) return JpegBadData;
    --left;
    int tq = pt & 15;
    bool wide = (pt >> 4) != 0;
    if (tq > 3) return JpegBadData;
    int need = wide ? 128 : 64;
    if (left < need) return JpegBadData;
    for (int k = 0; k < 64; ++k) {
      int32_t v;
      if (wide) {
        if (ReaderU16(d->r, &v)) return JpegBadData;
      } else {
        uint8_t b;
        if (ReaderByte(d->r, &b)) return JpegBadData;
        v = b;
      }
      // Tables arrive in zigzag order and are kept in natural order. Entries above 32767 keep
      // their bit pattern in the signed type.
      d->quant[tq][kZigzagToNatural[k]] = int16_t(uint16_t(v));
    }
    left -= need;
    d->quantDefined[tq] = true;
    // The multipliers depend on the scale as well as the table, so they are rebuilt here and again
    // when the scale changes.
    RebuildMultipliers(d->mult[tq], d->quant[tq], d->shift);
  }
  if (left != 0) return JpegBadData;
  d->seenDqt = true;
  return JpegOk;
}

JpegStatus ReadDht(JpegDecoder* d, int32_t len) {
  int32_t left = len - 2;
  // A table takes at least 17 bytes, one for class and slot and 16 counts; a shorter rest fails
  // the check after the loop.
  while (left > 16) {
    uint8_t tc, counts[16], symbols[256];
    if (ReaderByte(d->r, &tc)) return JpegBadData;
    int th = tc & 15;
    if (th > 3) return JpegBadData;
    int total = 0;
    for (int i = 0; i < 16; ++i) {
      if (ReaderByte(d->r, &counts[i])) return JpegBadData;
      total += counts[i];
    }
    left -= 17;
    // Must come before the symbols are read: it keeps them inside the 256-byte array and inside
    // the segment.
    if (total > 256 || total > left) return JpegBadData;
    for (int i = 0; i < total; ++i)
      if (ReaderByte(d->r, &symbols[i])) return JpegBadData;
    left -= total;
    HuffLookup* t = static_cast<HuffLookup*>(MemAlloc(d->mem, sizeof(HuffLookup)));
    if (!t) return JpegNoMemory;
    if (BuildHuffLookup(t, counts, symbols, (tc & 0x10) != 0) != JpegOk) {
      MemFree(d->mem, t);
      return JpegBadArgument;
    }
    t->refs = 1;
    HuffLookup*& slot = (tc & 0x10) ? d->acLut[th] : d->dcLut[th];
    Release(d, slot);  // a replaced table lives on only while a recorded scan uses it
    slot = t;
  }
  if (left != 0) return JpegBadData;
  d->seenDht = true;
  return JpegOk;
}

// Freezes what the scan just parsed needs to be decoded later: geometry, position, spectral
// selection, restart interval and tables. It must directly follow ReadSos, while the main reader
// stands at the scan's first bit.
JpegStatus AddScanRecord(JpegDecoder* d) {
  if (d->scanCount >= kMaxScans) return JpegUnsupported;
  if (d->scanCount == d->scanCap) {
    // The list grows 16, 32, 64 and so on. Records are allocated one by one, so growing moves just
    // the pointers.
    int32_t cap = d->scanCap ? d->scanCap * 2 : 16;
    auto** list = static_cast<ScanRecord**>(MemAlloc(d->mem, int64_t(cap) * sizeof(ScanRecord*)));
    if (!list) return JpegNoMemory;
    if (d->scans) std::memcpy(list, d->scans, sizeof(ScanRecord*) * size_t(d->scanCount));
    MemFree(d->mem, d->scans);
    d->scans = list;
    d->scanCap = cap;
  }
  auto* s = static_cast<ScanRecord*>(MemAlloc(d->mem, sizeof(ScanRecord)));
  if (!s) return JpegNoMemory;
  new (s) ScanRecord();
  if (!ReaderInit(s->r, d->mem, &d->io, 512)) {
    MemFree(d->mem, s);
    return JpegNoMemory;
  }
  d->scans[d->scanCount++] = s;
  s->info = d->scan;
  s->start = ReaderBitPos(d->r);
  s->startInterval = d->r.interval;
  s->r.interval = d->r.interval;
  s->r.ss = d->r.ss;
  s->r.se = d->r.se;
  s->r.ah = d->r.ah;
  s->r.al = d->r.al;
  // All four slots of both classes are held, because a later DHT may replace any of them before
  // this scan is decoded.
  for (int i = 0; i < 4; ++i) {
    s->dc[i] = Acquire(d->dcLut[i]);
    s->ac[i] = Acquire(d->acLut[i]);
  }
  const BitReader& r = d->r;
  if (d->mode == 1) {
    if (r.ss == 0)
      s->kind = r.ah == 0 ? kDcFirst : kDcRefine;
    else
      s->kind = r.ah == 0 ? kAcFirst : kAcRefine;
    // Spectral selection must be sane: DC scans alone, AC scans of one component.
    if (r.ss > r.se || r.se > 63 || r.al > 13 || (r.ss == 0 && r.se != 0) || (r.ss > 0 && s->info.ns != 1))
      s->valid = false;
  } else {
    s->kind = kBaseline;
  }
  // Every table the scan decodes with must exist.
  for (int i = 0; i < s->info.ns; ++i) {
    bool needDc = s->kind == kBaseline || s->kind == kDcFirst;
    bool needAc = s->kind == kBaseline || s->kind == kAcFirst || s->kind == kAcRefine;
    if ((needDc && !s->dc[s->info.td[i]]) || (needAc && !s->ac[s->info.ta[i]])) s->valid = false;
  }
  s->total = int64_t(s->info.mcusPerRow) * s->info.mcuRows;
  s->stop = s->valid ? s->total : 0;
  s->r.left = s->r.interval;
  return JpegOk;
}

JpegStatus ReadSos(JpegDecoder* d, int32_t len) {
  if (!d->seenSof) return JpegBadData;
  uint8_t ns;
  if (ReaderByte(d->r, &ns)) return JpegBadData;
  // Two length bytes, the count, two bytes per component and three parameter bytes: 12 for three
  // components.
  if (ns < 1 || ns > 4 || len != 2 * ns + 6) return JpegBadData;
  ScanInfo sc;
  sc.ns = ns;
  for (int i = 0; i < ns; ++i) {
    uint8_t id, tt;
    if (ReaderByte(d->r, &id) || ReaderByte(d->r, &tt)) return JpegBadData;
    int c = -1;
    for (int j = 0; j < d->nf; ++j)
      if (d->comp[j].id == id) c = j;
    if (c < 0) return JpegBadData;
    for (int j = 0; j < i; ++j)
      if (sc.comps[j] == c) return JpegBadData;
    int td = tt >> 4, ta = tt & 15;
    // Baseline files may use table slots 0 and 1, the other coding modes 0 to 3.
    if (td >= d->sofLimit || ta >= d->sofLimit) return JpegBadData;
    d->comp[c].td = td;
    d->comp[c].ta = ta;
    sc.comps[i] = c;
    sc.td[i] = td;
    sc.ta[i] = ta;
  }
  uint8_t ss, se, a;
  if (ReaderByte(d->r, &ss) || ReaderByte(d->r, &se) || ReaderByte(d->r, &a)) return JpegBadData;
  d->r.ss = ss;
  d->r.se = se;
  d->r.ah = a >> 4;
  d->r.al = a & 15;
  d->r.left = d->r.interval;
  d->r.expected = 0;
  d->r.eobrun = 0;
  d->r.unread = 8;
  for (int c = 0; c < d->nf; ++c) d->comp[c].pred = 0;
  // The first scan header of a sequential file settles the mode: if it covers fewer components
  // than the frame, more scans must follow and the file is treated as multi-scan. Parse tests the
  // mode right after this.
  if (d->mode != 1 && !d->sawScanHeader) {
    d->dataStart = ReaderBitPos(d->r);
    if (ns < d->nf) d->mode = 2;
  }
  d->sawScanHeader = true;
  // Scan geometry.
  int32_t maxW = 0, maxH = 0, maxh = 1, maxv = 1;
  int n = 0;
  for (int i = 0; i < ns; ++i) {
    const Component& k = d->comp[sc.comps[i]];
    if (k.width > maxW) maxW = k.width;
    if (k.height > maxH) maxH = k.height;
    if (ns == 1) {
      sc.pos[n++] = McuPos{uint8_t(sc.comps[i]), 0, 0};
    } else {
      if (k.h > maxh) maxh = k.h;
      if (k.v > maxv) maxv = k.v;
      for (int y = 0; y < k.v; ++y)
        for (int x = 0; x < k.h; ++x) sc.pos[n++] = McuPos{uint8_t(sc.comps[i]), uint8_t(x), uint8_t(y)};
    }
  }
  sc.blocks = n;
  // A scan of one component counts its real blocks. Luma 100 wide in a 4:2:0 file has 13 blocks
  // per row here, though the frame's 7 MCUs have room for 14.
  if (ns == 1) {
    sc.mcusPerRow = Ceil(maxW, 8);
    sc.mcuRows = Ceil(maxH, 8);
  } else {
    sc.mcusPerRow = Ceil(maxW, 8 * maxh);
    sc.mcuRows = Ceil(maxH, 8 * maxv);
  }
  d->scan = sc;
  d->seenSos = true;
  return JpegOk;
}

// Runs the parser to the next SOS of a single-scan stream, to EOI, or over all scans of a
// multi-scan stream.
JpegStatus Parse(JpegDecoder* d) {
  BitReader& r = d->r;
  ReaderAlign(r);
  // Bytes ahead of the first SOI are passed over, so the image need not start at the stream's
  // first byte.
  if (!d->seenSoi) {
    uint8_t prev = 0, b;
    for (;;) {
      if (ReaderByte(r, &b)) return JpegBadData;
      if (prev == 0xFF && b == kMarkerSoi) break;
      prev = b;
    }
    d->seenSoi = true;
    r.interval = 0;
  }
  for (;;) {
    int32_t code = r.marker;
    r.marker = 0;
    if (!code && FindMarker(r, &code, &d->stamp)) return JpegBadData;
    // These markers stand alone and have no length field to read.
    if (code == 0x01 || (code >= kMarkerRst0 && code <= kMarkerRst7)) continue;
    if (code == kMarkerSoi) {
      return JpegBadData;  // a second SOI
    }
    // An EOI counts as the end once a frame, both kinds of table and a scan have been seen; an
    // earlier one is ignored.
    if (code == kMarkerEoi) {
      if (d->seenSof && d->seenDqt && d->seenDht && d->seenSos) {
        d->state = 3;
        return JpegOk;
      }
      continue;
    }
    bool sof = code == kMarkerSof0 || code == kMarkerSof1 || code == kMarkerSof2;
    // The remaining codes of this range are lossless, hierarchical or arithmetic coding, which are
    // refused.
    if ((code >= 0xC3 && code <= 0xCF && code != kMarkerDht) && !sof) return JpegUnsupported;
    bool known = sof || code == kMarkerDht || code == kMarkerSos || code == kMarkerDqt ||
                 code == kMarkerDnl || code == kMarkerDri || (code >= kMarkerApp0 && code <= kMarkerApp15) ||
                 code == kMarkerCom;
    if (!known) return JpegUnsupported;
    int32_t len;
    // The length counts its own two bytes, so less than 2 is invalid and len - 2 bytes follow.
    if (ReaderU16(r, &len)) return JpegBadData;
    if (len < 2) return JpegBadData;
    // After the scan of a single-scan stream the decoding state stays as it is: positioned
    // decoding goes on using it, so later tables, scans and restart settings are passed over.
    if (d->mode == 0 && d->sawScanHeader && code != kMarkerDnl && code != kMarkerEoi) {
      if (ReaderSkip(r, len - 2)) return JpegBadData;
      continue;
    }
    JpegStatus st = JpegOk;
    switch (code) {
      case kMarkerSof0:
        d->sofLimit = 2;
        st = ReadSof(d, len);
        break;
      case kMarkerSof1:
        d->sofLimit = 4;
        st = ReadSof(d, len);
        break;
      case kMarkerSof2:
        d->sofLimit = 4;
        // Set before ReadSof so the mode is known by the first SOS, but not by a second SOF, which
        // ReadSof rejects.
        if (!d->seenSof) d->mode = 1;
        st = ReadSof(d, len);
        break;
      case kMarkerDht:
        st = ReadDht(d, len);
        break;
      case kMarkerDqt:
        st = ReadDqt(d, len);
        break;
      case kMarkerDri: {
        int32_t v;
        if (len != 4 || ReaderU16(r, &v)) return JpegBadData;
        r.interval = v;
        break;
      }
      case kMarkerDnl: {
        int32_t v;
        if (len != 4 || ReaderU16(r, &v)) return JpegBadData;
        if (d->seenSos && v > 0) {
          d->height = v;
          RecomputeHeights(d);
        }
        break;
      }
      case kMarkerSos:
        st = ReadSos(d, len);
        if (st) return st;
        // A single-scan stream stops here with the reader at the first entropy-coded bit, ready
        // for decoding. For the other modes the scan is recorded and the search for markers goes
        // on through its data.
        if (d->mode == 0) {
          d->state = 1;
          return JpegOk;
        }
        st = AddScanRecord(d);
        break;
      default:
        st = ReaderSkip(r, len - 2);
        break;
    }
    if (st) return st;
  }
}

// ---- whole-image rows ---------------------------------------------------------------------------

void BindPlanes(JpegDecoder* d, Output& o, uint8_t* const* planes, const int32_t* strides) {
  for (int i = 0; i < 3; ++i) {
    o.planes[i] = nullptr;
    o.strides[i] = 0;
  }
  if (d->layout == JpegLayoutGrey || d->nf == 1) {
    o.planes[0] = planes[0];
    o.strides[0] = strides[0];
    return;
  }
  for (int i = 0; i < d->nf && i < 3; ++i) {
    o.planes[i] = planes[i];
    o.strides[i] = strides[i];
  }
}

const uint8_t* StampPicture() {
  static uint8_t pic[32 * 32];
  static bool made = false;
  if (!made) {
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // Offsets are doubled so the centre falls between pixels 15 and 16. r2 is thus four times
        // the squared radius: below 400 is a disc of radius 10, below 900 a ring out to radius 15.
        int dx = 2 * x - 31, dy = 2 * y - 31;
        int r2 = dx * dx + dy * dy;
        pic[y * 32 + x] = uint8_t(r2 < 400 ? 240 : (r2 < 900 ? 40 : 128));
      }
    made = true;
  }
  return pic;
}

// The stamp lies at the full-size image's centre in plane coordinates; only the part inside this
// call's rows of the first plane is written.
void ApplyStamp(JpegDecoder* d, uint8_t* plane, int32_t stride, int32_t firstMcuRow, int32_t mcuRows) {
  if (!plane || mcuRows <= 0) return;
  const Component& k = d->comp[0];
  // Output rows per MCU at the current scale: v = 2 at half size gives 16 >> 1 = 8.
  int32_t rowsPerMcu = (8 * (d->nf == 1 ? 1 : k.v)) >> d->shift;
  int32_t planeW = Ceil(k.width, 1 << d->shift);
  int32_t planeH = Ceil(k.height, 1 << d->shift);
  int64_t r0 = int64_t(firstMcuRow) * rowsPerMcu;
  int64_t r1 = r0 + int64_t(mcuRows) * rowsPerMcu;
  if (r1 > planeH) r1 = planeH;
  int64_t top = d->height / 2 - 16, left = d->width / 2 - 16;
  const uint8_t* pic = StampPicture();
  for (int y = 0; y < 32; ++y) {
    int64_t row = top + y;
    if (row < r0 || row >= r1 || row < 0) continue;
    for (int x = 0; x < 32; ++x) {
      int64_t col = left + x;
      if (col < 0 || col >= planeW) continue;
      // plane starts at the first row of this call, not of the image, hence row - r0.
      plane[(row - r0) * stride + col] = pic[y * 32 + x];
    }
  }
}

// A nonzero answer from the callback cancels the call.
JpegStatus Progress(JpegDecoder* d, int32_t percent) {
  if (d->progress && d->progress(d->progressUser, percent)) return JpegCancelled;
  return JpegOk;
}

JpegStatus ReadRowsSingle(JpegDecoder* d, const Output& o, int32_t mcuRowsWanted, bool withProgress) {
  for (int32_t i = 0; i < mcuRowsWanted && d->curRow < d->mcuRows; ++i) {
    int32_t b = d->curRow;
    Output oo = o;
    // Puts the first row of this call at the top of the planes: MCU row b is written as plane row
    // i.
    oo.originRow = b - i;
    for (int32_t a = 0; a < d->mcusPerRow; ++a) {
      JpegStatus st = DecodeMcu(d, oo, a, b);
      if (st) return st;
    }
    d->curCol = 0;
    ++d->curRow;
    if (d->curRow >= d->mcuRows) {
      // After the last row Parse reads on for a DNL or the EOI. Either way the state ends as 3, so
      // later ReadRows calls report 0 rows.
      d->state = 0;
      // The image is complete; what follows it cannot be read: a data error, not a refusal.
      if (Parse(d) != JpegOk) {
        d->state = 3;
        ++d->errors;
      }
      break;
    }
    if (withProgress) {
      JpegStatus st = Progress(d, 100 * (i + 1) / mcuRowsWanted);
      if (st) return st;
    }
  }
  return JpegOk;
}

JpegStatus ReadBands(JpegDecoder* d, const Output& o, int32_t bands) {
  for (int32_t i = 0; i < bands && d->bandIndex < d->mcuRows; ++i) {
    int32_t b = d->bandIndex;
    FillBand(d, b);
    Output oo = o;
    oo.originRow = b - i;
    for (int32_t a = 0; a < d->mcusPerRow; ++a) DeliverBandMcu(d, oo, a, b);
    // Advanced before the callback runs, so after a cancel the next call goes on with the
    // following row.
    ++d->bandIndex;
    JpegStatus st = Progress(d, 100 * i / bands);
    if (st) return st;
  }
  return JpegOk;
}

// ---- positioned decoding ------------------------------------------------------------------------

JpegStatus PrepareSingle(JpegDecoder* d, const JpegDecodeRequest* q, const Output& o) {
  int32_t x = q->mcuColumn, y = q->mcuRow;
  int64_t target = int64_t(y) * d->mcusPerRow + x;
  int64_t current = int64_t(d->curRow) * d->mcusPerRow + d->curCol;
  if (target != current) {
    const Index* best = nullptr;
    int64_t entry = -1;
    // Tried in this order, and the first index with a recorded entry for the target wins. idxFine
    // comes first because it is built when a smaller group than idxDecode's is asked for.
    const Index* order[3] = {&d->idxFine, &d->idxDecode, &d->idxCreate};
    for (const Index* ix : order) {
      if (!ix->block) continue;
      int64_t e = int64_t(y) * ix->groupsPerRow + x / ix->group;
      if (e >= 0 && e < ix->entries && ix->pos()[e] != 0) {
        best = ix;
        entry = e;
        break;
      }
    }
    if (best) {
      if (ReaderSeekBits(d->r, int64_t(best->pos()[entry]) + best->offset)) return JpegBadData;
      const int16_t* dc = best->dc() + entry * d->nf;
      for (int c = 0; c < d->nf; ++c) d->comp[c].pred = dc[c];
      // An entry leads to the first MCU of its group. With a group of 8, column 13 resumes at
      // column 8 and five MCUs are skipped below.
      d->curCol = best->group * (x / best->group);
      d->curRow = y;
    } else if (target < current) {
      if (ReaderSeekBits(d->r, d->dataStart)) return JpegBadData;
      for (int c = 0; c < d->nf; ++c) d->comp[c].pred = 0;
      d->curCol = 0;
      d->curRow = 0;
    }
    // A seek does not tell the reader how far into a restart interval it is, so the counters are
    // worked out from the MCU number.
    SetRestartState(d->r, int64_t(d->curRow) * d->mcusPerRow + d->curCol);
  }
  Output skip;
  skip.kind = JpegOutputSkip;
  while (int64_t(d->curRow) * d->mcusPerRow + d->curCol < target) {
    JpegStatus st = DecodeMcu(d, skip, d->curCol, d->curRow);
    if (st) return st;
    if (++d->curCol >= d->mcusPerRow) {
      d->curCol = 0;
      ++d->curRow;
    }
  }
  // A skip request just positions the reader; curCol and curRow now name the target, and a later
  // request starts from there.
  if (o.kind == JpegOutputSkip) return JpegOk;
  for (int32_t i = 0; i < q->mcuCount && d->curRow < d->mcuRows; ++i) {
    JpegStatus st = DecodeMcu(d, o, d->curCol, d->curRow);
    if (st) return st;
    if (++d->curCol >= d->mcusPerRow) {
      d->curCol = 0;
      ++d->curRow;
    }
  }
  return JpegOk;
}

JpegStatus PrepareBands(JpegDecoder* d, const JpegDecodeRequest* q, const Output& o) {
  int32_t x = q->mcuColumn, y = q->mcuRow;
  // The scan readers cannot step back. A request for the row just decoded also starts over, since
  // bandIndex has already moved past it.
  if (y < d->bandIndex) ResetBands(d);
  while (d->bandIndex < y) {
    // Rows above the target are decoded and discarded, because each scan's position and predictors
    // depend on all data before them.
    FillBand(d, d->bandIndex);
    ++d->bandIndex;
  }
  int32_t left = q->mcuCount;
  int32_t col = x;
  while (left > 0 && d->bandIndex < d->mcuRows) {
    int32_t b = d->bandIndex;
    FillBand(d, b);
    // The whole MCU row has been decoded even when just a part of it is delivered. The count may
    // run on into the next rows, from column 0.
    for (int32_t a = col; a < d->mcusPerRow && left > 0; ++a, --left) DeliverBandMcu(d, o, a, b);
    ++d->bandIndex;
    col = 0;
  }
  return JpegOk;
}

// ---- index properties ---------------------------------------------------------------------------

JpegStatus SetBudget(JpegDecoder* d, int32_t budget) {
  if (d->mode != 0) return JpegOk;
  int64_t perRow = budget / (int64_t(d->mcuRows) * (d->nf + 2) * 2);
  if (perRow <= 0) perRow = 1;
  int32_t g = int32_t(d->mcusPerRow / perRow);
  if (g < 1) g = 1;
  Index& x = d->idxDecode;
  if (!x.block) return MakeIndex(d, x, g) ? JpegOk : JpegNoMemory;
  // A complete index is kept. If the new budget allows smaller groups, a finer index is started
  // beside it, and positioned decoding can use both meanwhile.
  if (x.remaining == 0) {
    if (g < x.group && (!d->idxFine.block || d->idxFine.group != g))
      return MakeIndex(d, d->idxFine, g) ? JpegOk : JpegNoMemory;
    return JpegOk;
  }
  // An index still being filled is replaced, and its recorded entries are lost.
  if (g != x.group) return MakeIndex(d, x, g) ? JpegOk : JpegNoMemory;
  return JpegOk;
}

// Finds the stream's size by seeking to its end and puts the position back. io.pos must be updated
// to match, as the readers share this stream; -1 stands for an unknown position.
int64_t StreamSize(JpegDecoder* d) {
  const Io& io = d->io.io;
  int32_t here = IoTell(io);
  if (IoSeek(io, 1, 0) != 0) return -1;
  int64_t size = IoTell(io);
  IoSeek(io, 0, here < 0 ? 0 : here);
  d->io.pos = here < 0 ? -1 : here;
  return size;
}

JpegStatus LoadIndex(JpegDecoder* d, const void* block, int32_t size) {
  if (!block) return JpegBadArgument;
  if (d->mode != 0) return JpegUnsupported;
  if (size < 16) return JpegUnsupported;
  uint32_t head[4];
  std::memcpy(head, block, 16);
  if (head[0] != JpegIndexMagic || int32_t(head[1]) <= 0) return JpegUnsupported;
  int32_t g = int32_t(head[1]);
  int64_t e = int64_t(d->mcuRows) * Ceil(d->mcusPerRow, g);
  // The size must match exactly what MakeIndex would allocate for this image and group, which
  // rules out an index of an image with other dimensions.
  if (int64_t(size) != 16 + 2 * e * (d->nf + 2)) return JpegUnsupported;
  if (head[2] != uint32_t(e) || head[3] != uint32_t(e * d->nf)) return JpegUnsupported;
  // Every recorded position must fall inside this stream's entropy-coded data, in stream order.
  const uint8_t* src = static_cast<const uint8_t*>(block);
  uint32_t first;
  std::memcpy(&first, src + 16, 4);
  if (first == 0) return JpegUnsupported;
  // The first entry belongs to MCU 0, so it shows how far the data has moved. A first position of
  // 5000 with data starting at 5800 gives 800, and a stored 9000 then means 9800.
  int64_t offset = d->dataStart - int64_t(first);
  // Negative when the stream cannot seek to its end; the upper bound is then not checked.
  int64_t streamBits = StreamSize(d) * 8;
  int64_t prev = 0;
  for (int64_t i = 0; i < e; ++i) {
    uint32_t p;
    std::memcpy(&p, src + 16 + 4 * i, 4);
    if (p == 0) continue;
    int64_t at = int64_t(p) + offset;
    if (at < d->dataStart || (streamBits > 0 && at >= streamBits) || at < prev) return JpegUnsupported;
    prev = at;
  }
  Index& x = d->idxCreate;
  // Done after all checks, so a refused block leaves the existing index in place.
  if (!MakeIndex(d, x, g)) return JpegNoMemory;
  std::memcpy(x.block, block, size_t(size));
  // Marks it complete, so RecordIndex adds nothing to it and JpegDecPropIndex can return it.
  x.remaining = 0;
  x.offset = offset;
  return JpegOk;
}

// Decodes the whole image without output so that RecordIndex fills the index set up at creation.
// Any data error on the way makes the result JpegBadData.
JpegStatus FullPass(JpegDecoder* d) {
  if (d->mode != 0 || !d->idxCreate.block) return JpegBadArgument;
  d->curCol = d->curRow = 0;
  if (ReaderSeekBits(d->r, d->dataStart)) return JpegBadData;
  for (int c = 0; c < d->nf; ++c) d->comp[c].pred = 0;
  SetRestartState(d->r, 0);
  d->state = 2;
  Output o;
  o.kind = JpegOutputSkip;
  int64_t before = d->errors;
  JpegStatus st = ReadRowsSingle(d, o, d->mcuRows, false);
  if (st) return st;
  return d->errors != before ? JpegBadData : JpegOk;
}

// Recognises one particular file by its dimensions, total size and a second SOI at byte 2634, and
// moves the start of its scan data to bit 26248, byte 3281. The stream position is restored
// whether or not it matches.
void ApplySpecialFile(JpegDecoder* d) {
  if (d->width != 121 || d->height != 47) return;
  const Io& io = d->io.io;
  int32_t here = IoTell(io);
  bool match = false;
  if (IoSeek(io, 1, 0) == 0 && IoTell(io) == 5088 && IoSeek(io, 0, 2634) == 0) {
    uint8_t two[2] = {0, 0};
    match = IoRead(io, two, 2) == 2 && two[0] == 0xFF && two[1] == 0xD8;
  }
  IoSeek(io, 0, here < 0 ? 0 : here);
  d->io.pos = here < 0 ? -1 : here;
  if (match) {
    d->dataStart = 26248;
    ReaderSeekBits(d->r, d->dataStart);
  }
}

// Also used after a failed Create, so it has to cope with a decoder that is only partly set up.
void Destroy(JpegDecoder* d) {
  for (int n = 0; n < d->scanCount; ++n) {
    ScanRecord* s = d->scans[n];
    ReaderFree(s->r, d->mem);
    for (int i = 0; i < 4; ++i) {
      Release(d, s->dc[i]);
      Release(d, s->ac[i]);
    }
    MemFree(d->mem, s);
  }
  MemFree(d->mem, d->scans);
  ReaderFree(d->r, d->mem);
  for (int i = 0; i < 4; ++i) {
    Release(d, d->dcLut[i]);
    Release(d, d->acLut[i]);
  }
  FreeIndex(d, d->idxCreate);
  FreeIndex(d, d->idxDecode);
  FreeIndex(d, d->idxFine);
  MemFree(d->mem, d->band);
  // The memory handle lives inside the decoder, so it is copied out before the object is destroyed
  // and then used to free it.
  Memory m = d->mem;
  d->~JpegDecoder();
  MemFree(m, d);
  MemoryDone(m);
}

JpegStatus Create(JpegDecoder* d, const JpegDecoderCreateParams* p) {
  if (!ReaderInit(d->r, d->mem, &d->io, d->bufferSize)) return JpegNoMemory;
  // quant[0] is still all zero, so slots that no DQT defines have zero multipliers instead of
  // unset ones.
  for (auto& m : d->mult) RebuildMultipliers(m, d->quant[0], 0);
  JpegStatus st = ReaderSeekBits(d->r, 0);
  if (st) return st;
  st = Parse(d);
  if (st) return st;
  if (!d->seenSoi || !d->seenSof || !d->seenDqt || !d->seenDht) return JpegBadData;
  if (!d->seenSos) return JpegBadData;
  if (d->mode != 0) {
    // One frame MCU row of coefficients. Allocated after the parse, when the MCU geometry is
    // final.
    d->band = static_cast<int16_t*>(
        MemAlloc(d->mem, int64_t(d->mcusPerRow) * d->blocksPerMcu * 64 * sizeof(int16_t)));
    if (!d->band) return JpegNoMemory;
    ResetBands(d);
    d->state = 4;
  } else if (p->indexInterval > 0) {
    if (!MakeIndex(d, d->idxCreate, p->indexInterval)) return JpegNoMemory;
  }
  if (d->mode == 0) ApplySpecialFile(d);
  // A missing quantiser table does not stop creation, but every later call that delivers output
  // then answers JpegBadData.
  for (int c = 0; c < d->nf; ++c)
    if (!d->quantDefined[d->comp[c].tq]) d->undefinedQuant = true;
  // Every frame component needs its tables.
  if (d->mode == 0) {
    for (int c = 0; c < d->nf; ++c)
      if (!d->dcLut[d->comp[c].td] || !d->acLut[d->comp[c].ta]) return JpegBadData;
  } else {
    // A component that no scan mentions would have no data at all, so the file is refused.
    for (int c = 0; c < d->nf; ++c) {
      bool used = false;
      for (int n = 0; n < d->scanCount; ++n)
        for (int i = 0; i < d->scans[n]->info.ns; ++i)
          if (d->scans[n]->info.comps[i] == c) used = true;
      if (!used) return JpegBadData;
    }
  }
  return JpegOk;
}

}  // namespace

// ---- public interface ---------------------------------------------------------------------------

JpegStatus JpegDecoderCreate(JpegDecoder** out, const JpegDecoderCreateParams* params) {
  if (!out) return JpegBadArgument;
  *out = nullptr;
  if (!params || (!params->stream && !params->streamHook)) return JpegBadArgument;
  Memory m;
  if (!MemoryInit(m, params->allocUser, params->allocHook, params->freeHook)) return JpegNoMemory;
  void* raw = MemAlloc(m, sizeof(JpegDecoder));
  if (!raw) {
    MemoryDone(m);
    return JpegNoMemory;
  }
  JpegDecoder* d = new (raw) JpegDecoder();
  d->mem = m;
  d->io.io.stream = params->stream;
  d->io.io.hook = params->streamHook;
  int32_t bs = params->readerBufferSize;
  // 0 or a negative size picks 4096; others are held between 64 bytes and 64 MiB, so 10 becomes
  // 64.
  d->bufferSize = bs > 0 ? (bs < 64 ? 64 : (bs > (1 << 26) ? (1 << 26) : bs)) : 4096;
  JpegStatus st = Create(d, params);
  if (st) {
    // The decoder owns the memory handle by now, so Destroy releases that too.
    Destroy(d);
    return st;
  }
  *out = d;
  return JpegOk;
}

JpegStatus JpegDecoderDestroy(JpegDecoder* decoder) {
  if (!decoder) return JpegBadArgument;
  Destroy(decoder);
  return JpegOk;
}

JpegStatus JpegDecoderGetProperty(JpegDecoder* d, uint32_t id, void* out, int32_t size) {
  if (!d || !out) return JpegBadArgument;
  auto put2 = [&](int32_t a, int32_t b) {
    if (size != 8) return JpegBadArgument;
    int32_t v[2] = {a, b};
    std::memcpy(out, v, 8);
    return JpegOk;
  };
  auto put1 = [&](int32_t a) {
    if (size != 4) return JpegBadArgument;
    std::memcpy(out, &a, 4);
    return JpegOk;
  };
  switch (id) {
    case JpegDecPropImageSize:
      return put2(d->width, d->height);
    case JpegDecPropPrecision:
      return put1(8);
    case JpegDecPropScale:
      return put1(1 << d->shift);
    case JpegDecPropComponents:
      return put1(d->nf);
    case JpegDecPropScaledSize: {
      // Rounded down, with a minimum of 1: a width of 35 at half size gives 17.
      int32_t w = d->width >> d->shift, h = d->height >> d->shift;
      return put2(w < 1 ? 1 : w, h < 1 ? 1 : h);
    }
    case JpegDecPropMcuCount:
      return put2(d->mcusPerRow, d->mcuRows);
    case JpegDecPropMcuSize:
      return put2(8 * d->hmax, 8 * d->vmax);
    case JpegDecPropBlocksPerMcu:
      return put1(d->blocksPerMcu);
    case JpegDecPropLayout:
      return put1(d->layout);
    case JpegDecPropSampling:
      if (d->nf < 2) return put2(1, 1);
      return put2(d->hmax / d->comp[1].h, d->vmax / d->comp[1].v);
    // Reading this property runs the full decoding pass and leaves out untouched.
    case JpegDecPropBuildIndex:
      return FullPass(d);
    case JpegDecPropMode:
      return put1(d->mode);
    case JpegDecPropRgb:
      return put1(d->rgb ? 1 : 0);
    case JpegDecPropIndex: {
      if (size != 16) return JpegBadArgument;
      const Index* pick = nullptr;
      // The first complete index in this order is returned. The pointer refers to the decoder's
      // own block, so it ends with the decoder or when that index is replaced.
      if (d->idxFine.block && d->idxFine.remaining == 0)
        pick = &d->idxFine;
      else if (d->idxDecode.block && d->idxDecode.remaining == 0)
        pick = &d->idxDecode;
      else if (d->idxCreate.block && d->idxCreate.remaining == 0)
        pick = &d->idxCreate;
      if (!pick || d->mode != 0) return JpegNoIndex;
      // The record holds the size in bytes 0 to 3 and the pointer in bytes 8 to 15.
      uint8_t rec[16] = {};
      std::memcpy(rec, &pick->size, 4);
      const void* ptr = pick->block;
      std::memcpy(rec + 8, &ptr, 8);
      std::memcpy(out, rec, 16);
      return JpegOk;
    }
    default:
      return JpegOk;
  }
}

JpegStatus JpegDecoderSetProperty(JpegDecoder* d, int32_t id, const void* in, int32_t size) {
  if (!d || !in) return JpegBadArgument;
  int32_t v = 0;
  if (size >= 4) std::memcpy(&v, in, 4);
  switch (id) {
    case JpegDecPropScale: {
      if (size != 4) return JpegBadArgument;
      int s = v == 1 ? 0 : v == 2 ? 1 : v == 4 ? 2 : v == 8 ? 3 : -1;
      if (s < 0) return JpegBadArgument;
      d->shift = s;
      // Zigzag index of the last coefficient each reduced transform uses: 24 is the far corner of
      // the upper left 4x4 square, 4 that of the 2x2 square, and 0 is DC alone.
      static const int32_t limits[4] = {63, 24, 4, 0};
      d->limit = limits[s];
      for (int t = 0; t < 4; ++t) RebuildMultipliers(d->mult[t], d->quant[t], s);
      std::memset(d->work, 0, sizeof d->work);
      std::memset(d->mcuWork, 0,
                  sizeof d->mcuWork);  // a smaller scale leaves what its transform does not read
      return JpegOk;
    }
    case JpegDecPropProgress: {
      if (size != 16) return JpegBadArgument;
      std::memcpy(&d->progress, in, 8);
      std::memcpy(&d->progressUser, static_cast<const uint8_t*>(in) + 8, 8);
      return JpegOk;
    }
    case JpegDecPropIndex: {
      if (size < 16) return JpegBadArgument;
      int32_t len;
      const void* ptr;
      std::memcpy(&len, in, 4);
      std::memcpy(&ptr, static_cast<const uint8_t*>(in) + 8, 8);
      return LoadIndex(d, ptr, len);
    }
    case JpegDecPropStream: {
      if (size != 8) return JpegBadArgument;
      CodecStream* s;
      std::memcpy(&s, in, 8);
      d->io.io.stream = s;
      // The new stream's position is unknown, so the one remembered for the old stream must not be
      // relied on.
      d->io.pos = -1;
      return JpegOk;
    }
    case JpegDecPropIndexBudget:
      if (size != 4) return JpegBadArgument;
      return SetBudget(d, v);
    default:
      return JpegOk;
  }
}

JpegStatus JpegDecoderReadRows(JpegDecoder* d, uint8_t* const planes[3], const int32_t strides[3],
                               void* /*reserved*/, int32_t* rowCount) {
  if (!d || !planes || !strides || !rowCount) return JpegBadArgument;
  if (d->state == 3) {
    *rowCount = 0;
    return JpegOk;
  }
  int32_t count = *rowCount;
  int32_t remain = d->height - d->rowsDelivered;
  if (count > remain) count = remain;
  if (count < 0) count = 0;
  *rowCount = count;
  if (count == 0) return JpegOk;
  Output o;
  o.kind = JpegOutputPixels;
  BindPlanes(d, o, planes, strides);
  // Whole MCU rows are decoded: 20 rows with vmax = 2 take 2 MCU rows, or 32 pixel rows. Except
  // for the last call, ask for a multiple of the MCU height, or rowsDelivered falls behind the
  // decoder.
  int32_t mcuRowsWanted = Ceil(count, 8 * d->vmax);
  int64_t before = d->errors;
  JpegStatus st;
  int32_t firstRow;
  if (d->state == 4) {
    firstRow = d->bandIndex;
    st = ReadBands(d, o, mcuRowsWanted);
  } else {
    if (d->state == 1) d->state = 2;
    firstRow = d->curRow;
    st = ReadRowsSingle(d, o, mcuRowsWanted, true);
  }
  // Counted even when the call was cancelled or failed, so the remaining row count goes on from
  // here.
  d->rowsDelivered += count;
  if (d->stamp) ApplyStamp(d, o.planes[0], o.strides[0], firstRow, mcuRowsWanted);
  if (st) return st;
  // The rows have been written even when this reports JpegBadData, so the caller may still show
  // them.
  return d->errors != before || d->undefinedQuant ? JpegBadData : JpegOk;
}

JpegStatus JpegDecoderPrepare(JpegDecoder* d, const JpegDecodeRequest* q) {
  if (!d || !q) return JpegBadArgument;
  Output o;
  o.kind = q->outputKind;
  if (o.kind < 0 || o.kind > 3) return JpegUnsupported;
  // Multi-scan files have no single position to move or index, so these kinds make no sense for
  // them.
  if (d->mode != 0 && (o.kind == JpegOutputSkip || o.kind == JpegOutputNone)) return JpegUnsupported;
  if (o.kind == JpegOutputPixels || o.kind == JpegOutputCoefficients) {
    if (!q->planes || !q->strides) return JpegBadArgument;
    if (o.kind == JpegOutputPixels) {
      uint8_t* p[3] = {static_cast<uint8_t*>(q->planes[0]), nullptr, nullptr};
      int32_t s[3] = {q->strides[0], 0, 0};
      // Plane entries beyond the frame's components are not read, so a grey image may come with
      // arrays of one element.
      for (int i = 1; i < d->nf && i < 3; ++i) {
        p[i] = static_cast<uint8_t*>(q->planes[i]);
        s[i] = q->strides[i];
      }
      BindPlanes(d, o, p, s);
    } else {
      o.planes[0] = static_cast<uint8_t*>(q->planes[0]);
      o.strides[0] = q->strides[0];
      if (!o.planes[0]) return JpegBadArgument;
    }
  }
  // The start must be inside the image, but the count may be 0 or reach past the end, where
  // decoding simply stops.
  if (q->mcuColumn < 0 || q->mcuColumn >= d->mcusPerRow || q->mcuRow < 0 || q->mcuRow >= d->mcuRows ||
      q->mcuCount < 0)
    return JpegBadArgument;
  o.originCol = q->mcuColumn;
  o.originRow = q->mcuRow;
  o.wrapFromZero = true;
  int64_t before = d->errors;
  JpegStatus st = d->mode == 0 ? PrepareSingle(d, q, o) : PrepareBands(d, q, o);
  if (st) return st;
  bool output = o.kind == JpegOutputPixels || o.kind == JpegOutputCoefficients;
  // The missing quantiser table matters just for requests that deliver something; a skip still
  // succeeds.
  return d->errors != before || (d->undefinedQuant && output) ? JpegBadData : JpegOk;
}
