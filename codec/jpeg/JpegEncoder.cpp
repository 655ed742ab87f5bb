// The JPEG encoder: baseline JFIF output from grey, YCbCr, RGB, 5-6-5 or coefficient input, with
// quality tables, the fast forward DCT, quantisation, Huffman coding, restart markers, a decoded
// preview, the random-access index and the first-MCU trailer.
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>

#include "codec/jpeg/JpegSimd.h"
#endif

#include "codec/jpeg/JpegInternal.h"

using namespace jpeg;

namespace {

// Sized from the coder's limits: a block takes at most 27 bits for DC and 63 times 26 bits for AC,
// so six blocks make 9990 bits, about 1249 bytes, or 2498 if each byte were 0xFF and gained a
// stuffed zero. The buffer is allocated this much larger than its flush threshold, because block
// coding itself doesn't check for room.
constexpr int32_t kSpare = 4096;  // room for the overflow of one MCU (worst case with stuffing)

// A table in two forms. The code arrays are indexed by symbol for coding, with a length of 0
// meaning the symbol has no code. src keeps the body of the DHT segment (class and slot byte, 16
// counts, symbols) exactly as WriteHeader sends it, so srcLen is 17 plus the number of symbols.
struct HuffCode {
  uint16_t len[256];
  uint16_t code[256];
  // Per symbol: its code shifted past the value bits that follow it (the symbol's low four bits
  // say how many), above five bits of the code's length plus those value bits.
  uint32_t packed[256];
  uint8_t src[17 + 256];
  int32_t srcLen;
};

// State of one component. in, stride and step say where its samples lie for the current call and
// are borrowed from the caller. pred is the DC value of the component's previous block, the base
// for the next difference. last is the zigzag position of the last nonzero coefficient just coded,
// which the preview transform reads right afterwards.
struct EncComponent {
  int32_t id = 0, h = 1, v = 1, tq = 0, table = 0;
  int16_t pred = 0;
  int32_t width = 0, height = 0;
  const uint8_t* in = nullptr;
  int32_t stride = 0, step = 1;
  uint8_t* preview = nullptr;
  int32_t previewStride = 0, previewStep = 1, previewDouble = 0;
  int32_t last = 0;
};

struct McuPos {
  uint8_t comp, x, y;
};

// Output state. The low nbits bits of acc are coded but not yet in the buffer, and the bytes from
// buf to wp are in the buffer but not yet handed to the stream. flushed counts the bytes handed
// over. left counts down the MCUs to the next restart marker, and number is the marker's index
// from 0 to 7. Once failed is set it stays set.
struct Writer {
  uint8_t* buf = nullptr;
  int32_t size = 0;
  uint8_t* wp = nullptr;
  uint64_t acc = 0;
  int32_t nbits = 0;
  int64_t flushed = 0;
  int32_t interval = 0, left = 0, number = 0;
  bool failed = false;
};

// One allocation holds a 16-byte header, then a 32-bit bit position per entry, then nc 16-bit DC
// predictors per entry. remaining counts the entries still unrecorded, and the index is handed out
// once it reaches 0.
struct EncIndex {
  uint8_t* block = nullptr;
  int32_t size = 0, group = 0, groupsPerRow = 0, entries = 0, remaining = 0;
};

}  // namespace

struct JpegEncoder {
  Memory mem;
  Io io;
  int32_t width = 0, height = 0;
  bool openHeight = false;
  int32_t type = 0, cls = 2, sampling = 0, nc = 3;
  EncComponent comp[3];
  McuPos pos[6];
  // Blocks in one MCU, from 1 for grey to 6 for 4:2:0; pos lists them in coding order, and block,
  // edge and trailerBlocks are indexed the same way.
  int32_t blocks = 0;
  int32_t hmax = 1, vmax = 1, wholeCols = 0, wholeRows = 0, mcusPerRow = 0, mcuRows = 0;
  int32_t curCol = 0, curRow = 0;
  int32_t quality = 85;
  int16_t quant[4][64] = {};
  uint16_t qmult[4][64] = {}, qbias[4][64] = {};
  int32_t previewMult[4][64] = {};
  HuffCode huff[4];  // DC 0, AC 0, DC 1, AC 1
  // Borrowed, not copied: the caller's bytes must stay in place until the header has been written.
  const uint8_t* header = nullptr;
  int32_t headerLen = 0;
  // Absolute stream position of the height field in the most recent SOF0, or -1 while none has
  // been written. Finish and the frame size property seek to it.
  int64_t streamStart = 0, sofHeightPos = -1;
  bool headersWritten = false, finished = false, headersAtCreation = false;
  bool anyMcu = false;
  int32_t rounding = 0;
  JpegProgressCallback progress = nullptr;
  void* progressUser = nullptr;
  // Base-two logarithm of the preview's reduction (0 to 3), or -1 for no preview.
  int32_t previewShift = -1;
  uint8_t* previewPlanes[3] = {};
  int32_t previewStrides[3] = {};
  bool previewSet = false;
  int32_t previewRows[3] = {};
  int32_t restartInterval = 0;
  int32_t bufferSize = 4096;
  EncIndex index;
  bool trailer = false;
  int16_t trailerBlocks[6 * 64] = {};
  int32_t trailerHave = 0;
  int64_t trailerFirstMcuBits = 0;
  int32_t rotation = 0;
  Writer w;
  uint8_t* mcuBuf = nullptr;              // class 3: one plane per component, 8H x 8V samples
  alignas(16) int16_t block[6][64] = {};  // the coefficients of one MCU's blocks
  alignas(16) uint8_t edge[6][64] = {};   // padded copies of the blocks crossing the picture's edge
  JpegStatus finishStatus = JpegOk;
};

namespace {

// ---- quality, quantisers, Huffman codes -----------------------------------------------------------

void BuildQuantisers(JpegEncoder* e) {
  const uint16_t* fs = FdctScale();
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < 64; ++k) {
      int32_t q = uint16_t(e->quant[t][k]);
      // A rounded reciprocal in 1/32768 units: for q = 16 it is (32768 + 8) / 16 = 2048.
      // Multiplied by the transform's scale factor, it lets quantisation be one multiply and a
      // shift by 15 instead of a division.
      uint32_t recip = q <= 1 ? 32768u : uint32_t((32768 + q / 2) / q);
      e->qmult[t][k] = uint16_t((recip * fs[k]) >> 15);
      // 0x4000 is half of the 32768 that the shift by 15 divides by, so adding it rounds to
      // nearest. The bias takes part when the rounding property is 1; otherwise magnitudes are cut
      // off towards zero.
      e->qbias[t][k] = q > 1 ? 0x4000 : uint16_t(fs[k] >> 1);
    }
    // With the preview off the shift is -1, so the multipliers are built for full size to keep the
    // argument in range.
    int s = e->previewShift < 0 ? 0 : e->previewShift;
    RebuildMultipliers(e->previewMult[t], e->quant[t], s);
  }
}

// Swaps each entry above the diagonal with its mirror, for instance index 1 with index 8, so a
// second call undoes the first. A picture turned by a quarter exchanges horizontal and vertical
// frequencies, and its tables have to follow.
void Transpose(int16_t* t) {
  for (int y = 0; y < 8; ++y)
    for (int x = y + 1; x < 8; ++x) {
      int16_t a = t[y * 8 + x];
      t[y * 8 + x] = t[x * 8 + y];
      t[x * 8 + y] = a;
    }
}

void SetQuality(JpegEncoder* e, int32_t quality) {
  // s is a percentage applied to the base tables: quality 50 gives 100 and leaves them as they
  // are, 85 gives 30, 25 gives 200. Quality 100 and above give 0, which the clamp below turns into
  // divisors of 1.
  int32_t s;
  if (quality <= 0)
    s = 5000;
  else if (quality > 100)
    s = 0;
  else if (quality < 50)
    s = 5000 / quality;
  else
    s = 200 - 2 * quality;
  // Chroma is not coarsened beyond 240 percent. Quality 21 still gives 238 for both tables, while
  // quality 20 gives 250 for luma and 240 for chroma.
  int32_t sc = s < 240 ? s : 240;
  for (int k = 0; k < 64; ++k) {
    int32_t l = (kLumaQuant[k] * s + 50) / 100;
    int32_t c = (kChromaQuant[k] * sc + 50) / 100;
    // Entries stay within 1 to 255, since the DQT segment written here has one byte per entry and
    // BuildQuantisers divides by them. A base entry of 16 at quality 85 becomes (16 * 30 + 50) /
    // 100 = 5.
    e->quant[0][k] = int16_t(l <= 0 ? 1 : (l >= 256 ? 255 : l));
    e->quant[1][k] = int16_t(c <= 0 ? 1 : (c >= 256 ? 255 : c));
  }
  // The tables were just rebuilt from the upright base tables, so a quarter-turn rotation chosen
  // earlier has to be applied again.
  if (e->rotation == 90 || e->rotation == 270) {
    Transpose(e->quant[0]);
    Transpose(e->quant[1]);
  }
  e->quality = quality;
  BuildQuantisers(e);
}

// Assigns canonical codes: symbols are taken in order of length, each gets the next code, and the
// code is doubled on moving to the next length. The class and slot also go into src for the DHT
// segment.
JpegStatus BuildCode(HuffCode& h, int cls, int slot, const uint8_t* counts, const uint8_t* symbols) {
  std::memset(h.len, 0, sizeof h.len);
  std::memset(h.code, 0, sizeof h.code);
  std::memset(h.packed, 0, sizeof h.packed);
  h.src[0] = uint8_t(cls << 4 | slot);
  std::memcpy(h.src + 1, counts, 16);
  int n = 0;
  for (int i = 0; i < 16; ++i) n += counts[i];
  std::memcpy(h.src + 17, symbols, size_t(n));
  h.srcLen = 17 + n;
  uint32_t code = 0;
  int k = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < counts[len - 1]; ++i, ++k) {
      // A code that needs more than len bits means the counts ask for more codes than that length
      // can hold: a third one-bit code would be 2, which is not below 2. A symbol listed twice is
      // refused just below, as it would overwrite its first code.
      if (code >= (1u << len)) return JpegBadArgument;
      uint8_t s = symbols[k];
      if (h.len[s]) return JpegBadArgument;
      h.len[s] = uint16_t(len);
      h.code[s] = uint16_t(code);
      // For symbol 0x02 with the two-bit code 01 this gives (1 << 2) << 5 | (2 + 2) = 132: the
      // coder ORs the two value bits into the gap and sends four bits. A 16-bit code with the DC
      // limit of 11 value bits fills the 32 bits exactly, so the limits on value sizes in
      // EncodeBlockInto matter here too.
      h.packed[s] = (code << (s & 15)) << 5 | uint32_t(len + (s & 15));
      ++code;
    }
    code <<= 1;
  }
  return JpegOk;
}

// ---- writer -----------------------------------------------------------------------------------

JpegStatus Flush(JpegEncoder* e) {
  Writer& w = e->w;
  int32_t n = int32_t(w.wp - w.buf);
  if (n > 0) {
    int32_t got = IoWrite(e->io, w.buf, n);
    w.flushed += n;
    w.wp = w.buf;
    if (got != n) {
      w.failed = true;
      return JpegWriteFailed;
    }
  }
  return w.failed ? JpegWriteFailed : JpegOk;
}

// Called between blocks or MCUs, the points where wp may have run past size into the spare room.
// Bringing it back below size gives the next MCU the whole spare room again.
inline JpegStatus FlushIfFull(JpegEncoder* e) {
  if (e->w.wp - e->w.buf >= e->w.size) return Flush(e);
  return JpegOk;
}

// Inside coded data 0xFF would start a marker, so a zero byte follows it. Marker bytes themselves
// must therefore not go through here.
inline void EmitByte(Writer& w, uint8_t b) {
  *w.wp++ = b;
  if (b == 0xFF) *w.wp++ = 0;
}

// Bits collect in a 64-bit accumulator and leave it 32 at a time (bytes one by one only when
// one of them is 0xFF and needs its stuffed zero).
inline void PutBits(Writer& w, uint32_t bits, int n) {
  // n must be below 32 for the mask's shift to be defined. With at most 32 bits held on entry, the
  // sum fits the 64-bit accumulator.
  w.acc = (w.acc << n) | (bits & ((1u << n) - 1));
  w.nbits += n;
  if (w.nbits >= 32) {
    uint32_t word = uint32_t(w.acc >> (w.nbits - 32));
    uint32_t x = ~word;
    // The bytes of word equal to 0xFF are zero bytes in x, and this expression is nonzero exactly
    // when x has a zero byte. For word 0x12FF3456, x is 0xED00CBA9 and the result is 0x00800000,
    // so the bytes go out singly.
    if (((x - 0x01010101u) & ~x & 0x80808080u) == 0) {
      // The earliest bit is the highest one, so the word has to be stored with its top byte first.
      uint32_t be = __builtin_bswap32(word);
      std::memcpy(w.wp, &be, 4);
      w.wp += 4;
    } else {
      EmitByte(w, uint8_t(word >> 24));
      EmitByte(w, uint8_t(word >> 16));
      EmitByte(w, uint8_t(word >> 8));
      EmitByte(w, uint8_t(word));
    }
    w.nbits -= 32;
    w.acc &= (uint64_t(1) << w.nbits) - 1;
  }
}

// Moves the whole bytes of the accumulator to the buffer.
inline void EmitWhole(Writer& w) {
  while (w.nbits >= 8) {
    EmitByte(w, uint8_t(w.acc >> (w.nbits - 8)));
    w.nbits -= 8;
  }
  w.acc &= (uint64_t(1) << w.nbits) - 1;
}

// Pads the last byte with one bits and empties the accumulator. With 13 bits held, three ones make
// 16 and two bytes leave; with a whole number of bytes held nothing is added. It must run before
// markers or raw bytes are written after coded data, because those go straight to the buffer and
// would overtake the pending bits.
void FillByte(Writer& w) {
  if (w.nbits & 7) PutBits(w, 0xFF, 8 - (w.nbits & 7));
  EmitWhole(w);
}

// Copies bytes without stuffing, in as many pieces as the buffer needs, so n may exceed the
// buffer. It may fill the spare room as well, which is why it ends with FlushIfFull: coding that
// follows relies on wp being below size.
JpegStatus PutRaw(JpegEncoder* e, const void* data, int64_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    int64_t room = e->w.size + kSpare - (e->w.wp - e->w.buf);
    if (room <= 0) {
      JpegStatus st = Flush(e);
      if (st) return st;
      continue;
    }
    int64_t take = room < n ? room : n;
    std::memcpy(e->w.wp, p, size_t(take));
    e->w.wp += take;
    p += take;
    n -= take;
  }
  return FlushIfFull(e);
}

JpegStatus PutMarker(JpegEncoder* e, uint8_t code, const uint8_t* body, int32_t len) {
  // The length field counts its own two bytes but not the marker: the 65 bytes of a quantisation
  // table are announced as 67.
  uint8_t head[4] = {0xFF, code, uint8_t((len + 2) >> 8), uint8_t(len + 2)};
  JpegStatus st = PutRaw(e, head, 4);
  if (!st) st = PutRaw(e, body, len);
  return st;
}

// Counts from the encoder's own first byte, headers and stuffed zeros included, and not from the
// start of the stream. Bits still in the accumulator count as well, so the value is exact in the
// middle of a byte.
inline int64_t BitsWritten(const JpegEncoder* e) {
  return (e->w.flushed + (e->w.wp - e->w.buf)) * 8 + e->w.nbits;
}

// ---- geometry ----------------------------------------------------------------------------------

int32_t Ceil(int64_t a, int64_t b) {
  return int32_t((a + b - 1) / b);
}

// Works out what follows from size, sampling and component count, and must run again when any of
// them changes. Width 100 with 4:2:0 gives MCUs 16 wide, wholeCols 6, mcusPerRow 7 and chroma 50
// samples wide. While wholeCols is below mcusPerRow, the MCU at column wholeCols is the one
// crossing the right edge.
void SetGeometry(JpegEncoder* e) {
  static const int32_t hv[5][2] = {{2, 2}, {2, 1}, {1, 2}, {1, 1}, {1, 1}};
  int s = e->sampling;
  e->hmax = hv[s][0];
  e->vmax = hv[s][1];
  e->comp[0].h = e->hmax;
  e->comp[0].v = e->vmax;
  for (int c = 0; c < 3; ++c) {
    e->comp[c].id = c + 1;
    if (c > 0) e->comp[c].h = e->comp[c].v = 1;
    e->comp[c].tq = c == 0 ? 0 : 1;
    e->comp[c].table = c == 0 ? 0 : 1;
  }
  if (e->nc == 1) e->comp[0].h = e->comp[0].v = 1, e->hmax = e->vmax = 1;
  int n = 0;
  // Coding order within the MCU: component by component, rows before columns. For 4:2:0 that is
  // four luma blocks (top left, top right, bottom left, bottom right), then one block for each
  // chroma component.
  for (int c = 0; c < e->nc; ++c)
    for (int y = 0; y < e->comp[c].v; ++y)
      for (int x = 0; x < e->comp[c].h; ++x) e->pos[n++] = McuPos{uint8_t(c), uint8_t(x), uint8_t(y)};
  e->blocks = n;
  // An open height counts as 0 rows here; JpegEncoderEncodeRows recomputes mcuRows and wholeRows
  // as rows arrive.
  int32_t h = e->height > 0 ? e->height : 0;
  for (int c = 0; c < e->nc; ++c) {
    e->comp[c].width = Ceil(int64_t(e->width) * e->comp[c].h, e->hmax);
    e->comp[c].height = Ceil(int64_t(h) * e->comp[c].v, e->vmax);
  }
  e->wholeCols = e->width / (8 * e->hmax);
  e->wholeRows = h / (8 * e->vmax);
  e->mcusPerRow = Ceil(e->width, 8 * e->hmax);
  e->mcuRows = Ceil(h, 8 * e->vmax);
  e->curCol = e->curRow = 0;
}

// ---- header ------------------------------------------------------------------------------------

// SOF0 with the frame size and the components' sampling and tables; remembers where the height
// sits so that a later frame size can be patched in.
JpegStatus WriteSof(JpegEncoder* e) {
  uint8_t sof[6 + 9];
  sof[0] = 8;
  sof[1] = uint8_t(e->height >> 8);
  sof[2] = uint8_t(e->height);
  sof[3] = uint8_t(e->width >> 8);
  sof[4] = uint8_t(e->width);
  sof[5] = uint8_t(e->nc);
  for (int c = 0; c < e->nc; ++c) {
    sof[6 + 3 * c] = uint8_t(e->comp[c].id);
    sof[7 + 3 * c] = uint8_t(e->comp[c].h << 4 | e->comp[c].v);
    sof[8 + 3 * c] = uint8_t(e->comp[c].tq);
  }
  // Height follows two marker bytes, two length bytes and the sample precision, hence 5. Bytes
  // still in the buffer are included, since the position has to hold after they are flushed.
  e->sofHeightPos = e->streamStart + e->w.flushed + (e->w.wp - e->w.buf) + 5;
  return PutMarker(e, kMarkerSof0, sof, 6 + 3 * e->nc);
}

// DRI when restarts are on, and the bit writer's restart count started afresh.
JpegStatus WriteRestartInterval(JpegEncoder* e) {
  if (e->restartInterval > 0) {
    uint8_t dri[2] = {uint8_t(e->restartInterval >> 8), uint8_t(e->restartInterval)};
    const JpegStatus st = PutMarker(e, kMarkerDri, dri, 2);
    if (st) return st;
  }
  e->w.interval = e->restartInterval;
  // Starting at the full interval means no marker comes before the first MCU:
  // JpegEncoderEncodeRows writes one when this reaches 0.
  e->w.left = e->restartInterval;
  e->w.number = 0;
  return JpegOk;
}

// SOS of the one interleaved sequential scan.
JpegStatus WriteSos(JpegEncoder* e) {
  uint8_t sos[1 + 6 + 3];
  sos[0] = uint8_t(e->nc);
  for (int c = 0; c < e->nc; ++c) {
    sos[1 + 2 * c] = uint8_t(e->comp[c].id);
    // The same slot number serves for the DC table in the high half and the AC table in the low
    // half, matching the order in which JpegEncoderCreate fills huff.
    sos[2 + 2 * c] = uint8_t(e->comp[c].table << 4 | e->comp[c].table);
  }
  sos[1 + 2 * e->nc] = 0;
  // Coefficients 0 to 63 in one pass, with no successive approximation.
  sos[2 + 2 * e->nc] = 63;
  sos[3 + 2 * e->nc] = 0;
  return PutMarker(e, kMarkerSos, sos, 4 + 2 * e->nc);
}

// The frame and scan headers without the tables, for JpegEncoderEncodeRows when the full header
// already went out at creation. WriteSof moves sofHeightPos, so later patches of the frame size go
// to this newer SOF0.
JpegStatus WriteSofSos(JpegEncoder* e) {
  JpegStatus st = WriteSof(e);
  if (st) return st;
  st = WriteRestartInterval(e);
  if (st) return st;
  return WriteSos(e);
}

// Writes everything up to the first coded bit. Caller-supplied header bytes take the place of the
// JFIF segment and are sent as they are, markers and lengths included. Grey pictures get one
// quantiser and one pair of Huffman tables, colour pictures two of each.
JpegStatus WriteHeader(JpegEncoder* e) {
  static const uint8_t soi[2] = {0xFF, kMarkerSoi};
  JpegStatus st = PutRaw(e, soi, 2);
  if (st) return st;
  if (e->headerLen > 0 && e->header) {
    st = PutRaw(e, e->header, e->headerLen);
  } else {
    static const uint8_t app0[14] = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    st = PutMarker(e, kMarkerApp0, app0, 14);
  }
  if (st) return st;
  int slots = e->nc == 1 ? 1 : 2;
  for (int t = 0; t < slots; ++t) {
    uint8_t dqt[65];
    dqt[0] = uint8_t(t);
    // quant is kept in natural order for the transform, while the segment lists entries in zigzag
    // order.
    for (int k = 0; k < 64; ++k) dqt[1 + k] = uint8_t(e->quant[t][kZigzagToNatural[k]]);
    st = PutMarker(e, kMarkerDqt, dqt, 65);
    if (st) return st;
  }
  // SOF0 before DHT, as the order of the segments says.
  st = WriteSof(e);
  if (st) return st;
  for (int t = 0; t < slots; ++t) {
    for (int k = 0; k < 2; ++k) {
      const HuffCode& h = e->huff[t * 2 + k];
      st = PutMarker(e, kMarkerDht, h.src, h.srcLen);
      if (st) return st;
    }
  }
  st = WriteRestartInterval(e);
  if (st) return st;
  st = WriteSos(e);
  // From here on the setters for size, sampling, header bytes and buffer size refuse, and a
  // quality change is accepted only for headers written at creation with no MCU coded yet.
  e->headersWritten = true;
  return st;
}

// ---- forward DCT, quantisation, Huffman coding ---------------------------------------------------

inline void Forward(int32_t x0, int32_t x1, int32_t x2, int32_t x3, int32_t x4, int32_t x5, int32_t x6,
                    int32_t x7, int32_t shift, int32_t* o) {
  // shift takes the sample offset out of the sums of pairs: 256 is 128 for each of the two
  // samples. The differences need nothing, as the offset cancels in them.
  int32_t t0 = x0 + x7 - shift, t1 = x1 + x6 - shift, t2 = x2 + x5 - shift, t3 = x3 + x4 - shift;
  int32_t t4 = x3 - x4, t5 = x2 - x5, t6 = x1 - x6, t7 = x0 - x7;
  o[0] = t0 + t3 + t1 + t2;
  o[4] = t0 + t3 - t1 - t2;
  int32_t z1 = ((t1 - t2 + t0 - t3) * 45) >> 6;
  o[2] = t0 - t3 + z1;
  o[6] = t0 - t3 - z1;
  int32_t a = t4 + t5, b = t5 + t6, c = t6 + t7;
  int32_t z5 = ((a - c) * 3) >> 3;
  int32_t z2 = ((a * 17) >> 5) + z5;
  int32_t z4 = c + ((c * 19) >> 6) + z5;
  int32_t z3 = (b * 45) >> 6;
  int32_t z11 = t7 + z3, z13 = t7 - z3;
  o[5] = z13 + z2;
  o[3] = z13 - z2;
  o[1] = z11 + z4;
  o[7] = z11 - z4;
}

// Columns first, then rows, then quantisation, leaving natural order in out. step is the distance
// between samples in a row and stride the distance between rows. A flat block of 138 gives 80 in
// the first row of every column and then 640 for DC, which is 64 times (138 - 128), and 0
// elsewhere.
void ForwardDct(int16_t* out, const uint8_t* src, int32_t step, int32_t stride, const uint16_t* mult,
                const uint16_t* bias, int32_t mode) {
  int16_t ws[64];
  for (int c = 0; c < 8; ++c) {
    const uint8_t* p = src + c * step;
    int32_t o[8];
    Forward(p[0], p[stride], p[2 * stride], p[3 * stride], p[4 * stride], p[5 * stride], p[6 * stride],
            p[7 * stride], 256, o);
    for (int r = 0; r < 8; ++r) ws[r * 8 + c] = int16_t(o[r]);
  }
  for (int r = 0; r < 8; ++r) {
    const int16_t* w = ws + r * 8;
    int32_t o[8];
    Forward(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], 0, o);
    for (int k = 0; k < 8; ++k) {
      int idx = r * 8 + k;
      int32_t v = o[k] * int32_t(mult[idx]);
      // The magnitude is quantised and the sign put back, because shifting a negative number right
      // would round it away from zero.
      int32_t a = v < 0 ? -v : v;
      a = mode ? (a + bias[idx]) >> 15 : a >> 15;
      out[idx] = int16_t(v < 0 ? -a : a);
    }
  }
}

#if defined(__x86_64__)

// Forward on eight columns at once, in 32-bit lanes. Input and output share x, so the sums and
// differences of all eight inputs are taken before the first result is stored.
AVX2_FN inline void VForward(__m256i* x, int32_t shift) {
  __m256i sh = _mm256_set1_epi32(shift);
  __m256i t0 = _mm256_sub_epi32(_mm256_add_epi32(x[0], x[7]), sh);
  __m256i t1 = _mm256_sub_epi32(_mm256_add_epi32(x[1], x[6]), sh);
  __m256i t2 = _mm256_sub_epi32(_mm256_add_epi32(x[2], x[5]), sh);
  __m256i t3 = _mm256_sub_epi32(_mm256_add_epi32(x[3], x[4]), sh);
  __m256i t4 = _mm256_sub_epi32(x[3], x[4]), t5 = _mm256_sub_epi32(x[2], x[5]);
  __m256i t6 = _mm256_sub_epi32(x[1], x[6]), t7 = _mm256_sub_epi32(x[0], x[7]);
  __m256i s03 = _mm256_add_epi32(t0, t3), d03 = _mm256_sub_epi32(t0, t3);
  __m256i s12 = _mm256_add_epi32(t1, t2), d12 = _mm256_sub_epi32(t1, t2);
  x[0] = _mm256_add_epi32(s03, s12);
  x[4] = _mm256_sub_epi32(s03, s12);
  __m256i z1 = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_add_epi32(d12, d03), _mm256_set1_epi32(45)), 6);
  x[2] = _mm256_add_epi32(d03, z1);
  x[6] = _mm256_sub_epi32(d03, z1);
  __m256i a = _mm256_add_epi32(t4, t5), b = _mm256_add_epi32(t5, t6), c = _mm256_add_epi32(t6, t7);
  __m256i z5 = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(a, c), _mm256_set1_epi32(3)), 3);
  __m256i z2 = _mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(a, _mm256_set1_epi32(17)), 5), z5);
  __m256i z4 = _mm256_add_epi32(
      _mm256_add_epi32(c, _mm256_srai_epi32(_mm256_mullo_epi32(c, _mm256_set1_epi32(19)), 6)), z5);
  __m256i z3 = _mm256_srai_epi32(_mm256_mullo_epi32(b, _mm256_set1_epi32(45)), 6);
  __m256i z11 = _mm256_add_epi32(t7, z3), z13 = _mm256_sub_epi32(t7, z3);
  x[5] = _mm256_add_epi32(z13, z2);
  x[3] = _mm256_sub_epi32(z13, z2);
  x[1] = _mm256_add_epi32(z11, z4);
  x[7] = _mm256_sub_epi32(z11, z4);
}

using jpeg::simd::VTranspose;
using jpeg::simd::VTranspose16;

// The same transform and quantisation on eight lanes (samples one byte apart only).
AVX2_FN void ForwardDctAvx2(int16_t* out, const uint8_t* src, int32_t step, int32_t stride,
                            const uint16_t* mult, const uint16_t* bias, int32_t mode) {
  // The vector load takes eight consecutive bytes per row, so interleaved samples go to the plain
  // routine, with the same result.
  if (step != 1) {
    ForwardDct(out, src, step, stride, mult, bias, mode);
    return;
  }
  __m256i v[8];
  for (int r = 0; r < 8; ++r)
    v[r] = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + int64_t(r) * stride)));
  VForward(v, 256);  // columns: v[r] is row r of the first pass
  VTranspose(v);
  VForward(v, 0);  // v[k] holds coefficient column k of every row
  VTranspose(v);   // v[r] holds row r, natural order
  for (int r = 0; r < 8; r += 2) {
    __m256i q[2];
    for (int i = 0; i < 2; ++i) {
      __m256i m =
          _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mult + (r + i) * 8)));
      __m256i p = _mm256_mullo_epi32(v[r + i], m);
      __m256i a = _mm256_abs_epi32(p);
      if (mode) {
        __m256i b =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bias + (r + i) * 8)));
        a = _mm256_add_epi32(a, b);
      }
      // Low 16 bits, as the plain routine's conversion keeps them.
      q[i] = _mm256_and_si256(_mm256_sign_epi32(_mm256_srli_epi32(a, 15), p), _mm256_set1_epi32(0xFFFF));
    }
    // The pack works within each 128-bit half and leaves the four quarters in the order row r, row
    // r + 1, row r, row r + 1. Swapping the middle two puts each row together again. The values
    // were masked to 16 bits above so that the unsigned saturation cannot change them.
    __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(q[0], q[1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r * 8), packed);
  }
}

// The transform on sixteen 16-bit lanes, a row of two blocks side by side. Every intermediate of
// the plain routine fits 16 bits (below 22000 in magnitude), and each product-and-shift is one
// high multiply by the constant scaled to 2^16 (the argument doubled where the constant would not
// fit), which rounds down as the shifts do: the same integers.
AVX2_FN inline void VForward16(__m256i* x, int32_t shift) {
  const __m256i sh = _mm256_set1_epi16(int16_t(shift));
  __m256i t0 = _mm256_sub_epi16(_mm256_add_epi16(x[0], x[7]), sh);
  __m256i t1 = _mm256_sub_epi16(_mm256_add_epi16(x[1], x[6]), sh);
  __m256i t2 = _mm256_sub_epi16(_mm256_add_epi16(x[2], x[5]), sh);
  __m256i t3 = _mm256_sub_epi16(_mm256_add_epi16(x[3], x[4]), sh);
  __m256i t4 = _mm256_sub_epi16(x[3], x[4]), t5 = _mm256_sub_epi16(x[2], x[5]);
  __m256i t6 = _mm256_sub_epi16(x[1], x[6]), t7 = _mm256_sub_epi16(x[0], x[7]);
  __m256i s03 = _mm256_add_epi16(t0, t3), d03 = _mm256_sub_epi16(t0, t3);
  __m256i s12 = _mm256_add_epi16(t1, t2), d12 = _mm256_sub_epi16(t1, t2);
  x[0] = _mm256_add_epi16(s03, s12);
  x[4] = _mm256_sub_epi16(s03, s12);
  // (v * 45) >> 6 = (2v * 23040) >> 16; (v * 3) >> 3 = (v * 24576) >> 16;
  // (v * 17) >> 5 = (2v * 17408) >> 16; (v * 19) >> 6 = (v * 19456) >> 16.
  const __m256i k45 = _mm256_set1_epi16(23040), k3 = _mm256_set1_epi16(24576);
  const __m256i k17 = _mm256_set1_epi16(17408), k19 = _mm256_set1_epi16(19456);
  // For v = 100 the plain form gives 4500 >> 6 = 70 and this one 200 * 23040 >> 16 = 70. The
  // constant for 45/64 without the doubling would be 46080, too large for a signed 16-bit lane.
  __m256i z1 = _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_add_epi16(d12, d03), 1), k45);
  x[2] = _mm256_add_epi16(d03, z1);
  x[6] = _mm256_sub_epi16(d03, z1);
  __m256i a = _mm256_add_epi16(t4, t5), b = _mm256_add_epi16(t5, t6), c = _mm256_add_epi16(t6, t7);
  __m256i z5 = _mm256_mulhi_epi16(_mm256_sub_epi16(a, c), k3);
  __m256i z2 = _mm256_add_epi16(_mm256_mulhi_epi16(_mm256_slli_epi16(a, 1), k17), z5);
  __m256i z4 = _mm256_add_epi16(_mm256_add_epi16(c, _mm256_mulhi_epi16(c, k19)), z5);
  __m256i z3 = _mm256_mulhi_epi16(_mm256_slli_epi16(b, 1), k45);
  __m256i z11 = _mm256_add_epi16(t7, z3), z13 = _mm256_sub_epi16(t7, z3);
  x[5] = _mm256_add_epi16(z13, z2);
  x[3] = _mm256_sub_epi16(z13, z2);
  x[1] = _mm256_add_epi16(z11, z4);
  x[7] = _mm256_sub_epi16(z11, z4);
}

// Eight 16-bit values of x in the low half, eight of y in the high half.
AVX2_FN inline __m256i JoinRows(const uint16_t* x, const uint16_t* y) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(y)), 1);
}

// Two blocks of samples one byte apart at once (block a in the low half of every register, b in
// the high half), each with its own quantiser; the plain routine's coefficients. Quantisation in
// 16 bits: |v| * mult as its high and low halves, (product + bias) >> 15 taken from them, the low
// 16 bits kept as the plain routine keeps them.
AVX2_FN void ForwardDctPairAvx2(int16_t* outA, int16_t* outB, const uint8_t* a, int32_t strideA,
                                const uint8_t* b, int32_t strideB, const uint16_t* multA,
                                const uint16_t* multB, const uint16_t* biasA, const uint16_t* biasB,
                                int32_t mode) {
  __m256i v[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + int64_t(r) * strideA));
    const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + int64_t(r) * strideB));
    // Both rows sit side by side before widening, so each block ends up in its own 128-bit half
    // and the transpose can treat the halves separately.
    v[r] = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(lo, hi));
  }
  VForward16(v, 256);  // columns: v[r] is row r of the first pass
  VTranspose16(v);
  VForward16(v, 0);  // v[k] holds coefficient column k of every row
  VTranspose16(v);   // v[r] holds row r, natural order
  const __m256i one = _mm256_set1_epi16(1);
  for (int r = 0; r < 8; ++r) {
    const __m256i m = JoinRows(multA + r * 8, multB + r * 8);
    const __m256i bias = mode ? JoinRows(biasA + r * 8, biasB + r * 8) : _mm256_setzero_si256();
    const __m256i mag = _mm256_abs_epi16(v[r]);
    const __m256i lo = _mm256_mullo_epi16(mag, m), hi = _mm256_mulhi_epu16(mag, m);
    // (lo + bias) >> 15 without leaving 16 bits: halves added with the carry of their low bits.
    const __m256i half =
        _mm256_add_epi16(_mm256_add_epi16(_mm256_srli_epi16(lo, 1), _mm256_srli_epi16(bias, 1)),
                         _mm256_and_si256(_mm256_and_si256(lo, bias), one));
    // The product is hi * 65536 + lo, so shifting it by 15 gives hi * 2 plus what lo and the bias
    // contribute. With lo = 50000 and bias = 16384, half is 25000 + 8192 = 33192 and its shift by
    // 14 gives 2, the same as 66384 >> 15, although that sum would not fit 16 bits.
    const __m256i q = _mm256_add_epi16(_mm256_slli_epi16(hi, 1), _mm256_srli_epi16(half, 14));
    // Gives each magnitude the sign of the coefficient it came from.
    const __m256i out = _mm256_sign_epi16(q, v[r]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outA + r * 8), _mm256_castsi256_si128(out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outB + r * 8), _mm256_extracti128_si256(out, 1));
  }
}

using FdctFn = void (*)(int16_t*, const uint8_t*, int32_t, int32_t, const uint16_t*, const uint16_t*,
                        int32_t);
// These constants are initialised at start-up in the order they are defined, so kAvx2 has to stay
// above kFdct.
const bool kAvx2 = __builtin_cpu_supports("avx2");
const FdctFn kFdct = kAvx2 ? ForwardDctAvx2 : ForwardDct;
#else
using FdctFn = void (*)(int16_t*, const uint8_t*, int32_t, int32_t, const uint16_t*, const uint16_t*,
                        int32_t);
const FdctFn kFdct = ForwardDct;
const bool kAvx2 = false;
#endif

// Bit n set when natural position n holds a nonzero value.
uint64_t NonzeroMaskPlain(const int16_t* blk) {
  uint64_t m = 0;
  for (int n = 0; n < 64; ++n) m |= uint64_t(blk[n] != 0) << n;
  return m;
}
#if defined(__x86_64__)
__attribute__((target("avx2,bmi2"))) uint64_t NonzeroMaskAvx2(const int16_t* blk) {
  __m256i z = _mm256_setzero_si256();
  uint64_t m = 0;
  for (int i = 0; i < 4; ++i) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blk + i * 16));
    __m256i eq = _mm256_cmpeq_epi16(v, z);
    // Two bits per int16 lane; keep one.
    uint32_t bits = ~uint32_t(_mm256_movemask_epi8(eq));
    m |= uint64_t(_pext_u32(bits, 0x55555555u)) << (i * 16);
  }
  return m;
}
using MaskFn = uint64_t (*)(const int16_t*);
const MaskFn kNonzeroMask =
    __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") ? NonzeroMaskAvx2 : NonzeroMaskPlain;
#else
using MaskFn = uint64_t (*)(const int16_t*);
const MaskFn kNonzeroMask = NonzeroMaskPlain;
#endif

// The inverse of kZigzagToNatural, filled once at start-up: natural position 8 is third in zigzag
// order, so of[8] is 2.
struct ZigzagIndex {
  uint8_t of[64];
  ZigzagIndex() {
    for (int k = 0; k < 64; ++k) of[kZigzagToNatural[k]] = uint8_t(k);
  }
};
const ZigzagIndex kNaturalToZigzag;

inline int BitLength(uint32_t v) {
  // Zero is handled apart because the leading-zero count is undefined for it. Examples: 0 gives 0,
  // 1 gives 1, 5 gives 3.
  return v ? 32 - __builtin_clz(v) : 0;
}

// The writer's state in locals for the length of one block (kept in registers), written back at
// the end. Inside the block the bits leave 64 at a time; written back, the writer holds what
// PutBits would have left (fewer than 32 bits), so the bytes and the bit counts are the same.
struct BlockBits {
  uint64_t acc;  // the last 64 - free bits put are its low bits; the bits above them are stale
  int32_t free;
  uint8_t* wp;
  explicit BlockBits(const Writer& w) : acc(w.acc), free(64 - w.nbits), wp(w.wp) {}
  void Store(Writer& w) {
    // As many as 64 bits may be pending here, and at most one 32-bit word is sent.
    int32_t nbits = 64 - free;
    // Whole 32-bit words go out as PutBits sends them; the buffer has room for four bytes more.
    const bool whole = nbits >= 32;
    const uint32_t word = uint32_t(acc >> (whole ? nbits - 32 : 0));
    const uint32_t x = ~word;
    if (whole & (((x - 0x01010101u) & ~x & 0x80808080u) != 0)) {
      Byte(uint8_t(word >> 24));
      Byte(uint8_t(word >> 16));
      Byte(uint8_t(word >> 8));
      Byte(uint8_t(word));
    } else {
      const uint32_t be = __builtin_bswap32(word);
      // With less than a word pending the four bytes are stored all the same, but wp does not
      // move, so the next write covers them.
      std::memcpy(wp, &be, 4);
      wp += whole ? 4 : 0;
    }
    nbits -= whole ? 32 : 0;
    w.acc = acc & ((uint64_t(1) << nbits) - 1);
    w.nbits = nbits;
    w.wp = wp;
  }
  void Byte(uint8_t b) {
    *wp++ = b;
    if (b == 0xFF) *wp++ = 0;
  }
  // Eight bytes, each 0xFF followed by its stuffed zero.
  void Word(uint64_t word) {
    // The same test for an 0xFF byte as in PutBits, over eight bytes.
    const uint64_t x = ~word;
    if (((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) == 0) [[likely]] {
      const uint64_t be = __builtin_bswap64(word);
      std::memcpy(wp, &be, 8);
      wp += 8;
    } else {
      wp = StuffedWord(wp, word);
    }
  }
  // Out of line, so that the loop for the stuffed case is not copied into each place where Put is
  // inlined.
  __attribute__((noinline)) static uint8_t* StuffedWord(uint8_t* out, uint64_t word) {
    for (int shift = 56; shift >= 0; shift -= 8) {
      const uint8_t byte = uint8_t(word >> shift);
      *out++ = byte;
      if (byte == 0xFF) *out++ = 0;
    }
    return out;
  }
  // n (1 to 31) low bits of `bits`; bits above them must be clear.
  void Put(uint32_t bits, int n) {
    free -= n;
    if (free >= 0) [[likely]] {
      acc = (acc << n) | bits;
      return;
    }
    // The accumulator filled: its 64 bits with the first n - over bits of `bits` leave, the last
    // `over` stay.
    const int over = -free;
    // Suppose 3 places are free and the 5 bits 10110 arrive: over is 2, the accumulator moves up
    // by 3 and takes 101, and the full word leaves.
    Word((acc << (n - over)) | (uint64_t(bits) >> over));
    // Continuing that example, the last two bits, 10, are the valid ones and free becomes 62. The
    // three sent bits above them are stale but harmless, as they are shifted out or masked off
    // before use.
    acc = bits;
    free += 64;
  }
};

// Codes one block whose nonzero AC positions (zigzag order, bit 0 clear) `mask` gives into `b`.
// Inlined into a plain and a bit-manipulation build of the same code.
__attribute__((always_inline)) inline JpegStatus EncodeBlockInto(BlockBits& b, JpegEncoder* e,
                                                                 const int16_t* blk, EncComponent& c,
                                                                 uint64_t mask) {
  const HuffCode& dc = e->huff[c.table * 2];
  const HuffCode& ac = e->huff[c.table * 2 + 1];
  // DC is coded as the difference from the component's previous block. pred is updated before the
  // size check, so it changes even when the block is then refused.
  int32_t diff = blk[0] - c.pred;
  c.pred = blk[0];
  uint32_t mag = uint32_t(diff < 0 ? -diff : diff);
  int cat = BitLength(mag);
  // More than 11 value bits has no DC category in baseline coding and would not fit the packed
  // code either.
  if (cat > 11) return JpegValueTooLarge;
  // A code and its value bits go in one step (at most 16 + 11 bits).
  const uint32_t dcValue = uint32_t(diff < 0 ? diff - 1 : diff) & ((1u << cat) - 1);
  const uint32_t dcCode = dc.packed[cat];
  b.Put((dcCode >> 5) | dcValue, int(dcCode & 31));
  const uint32_t* acCode = ac.packed;
  uint64_t prev = 0;  // zigzag position of the previous nonzero value
  // Jumps from one nonzero coefficient to the next by taking the lowest set bit, so zeros cost no
  // iterations. prev starts at 0, the DC position, which gives a run of 0 when position 1 is
  // nonzero.
  while (mask) {
    const uint64_t k = uint64_t(__builtin_ctzll(mask));
    mask &= mask - 1;
    uint64_t run = k - prev - 1;
    // A symbol's run field holds at most 15, so each full 16 zeros go out as symbol 0xF0: a run of
    // 20 sends one of them and leaves 4 for the coefficient's own symbol.
    if (run >= 16) [[unlikely]] {
      do {
        b.Put(acCode[0xF0] >> 5, int(acCode[0xF0] & 31));
        run -= 16;
      } while (run >= 16);
    }
    const int32_t v = blk[kZigzagToNatural[k]];
    const int32_t sign = v >> 31;
    const uint32_t m = uint32_t((v ^ sign) - sign);
    const uint32_t sz = uint32_t(__builtin_clz(m) ^ 31) + 1;  // v is not zero
    // Baseline AC values have at most 10 bits, a magnitude up to 1023. This can fail for
    // coefficient input, so the caller has to look at the status.
    if (sz > 10) [[unlikely]] {
      c.last = int32_t(prev);
      return JpegValueTooLarge;
    }
    // Run in the high four bits, size in the low four. For a run of 2 and v = -3, sz is 2, the
    // symbol is 0x22, and the value bits are -4 & 3 = 00.
    const uint32_t code = acCode[run << 4 | sz];
    // v - 1 for a negative v, its low sz bits.
    const uint32_t value = uint32_t(v + sign) & ((1u << sz) - 1);
    b.Put((code >> 5) | value, int(code & 31));
    prev = k;
  }
  c.last = int32_t(prev);
  // The end-of-block symbol stands for the zeros after the last nonzero value. It is left out when
  // position 63 itself was coded, and a block without AC values consists of DC and this symbol.
  if (prev != 63) b.Put(acCode[0] >> 5, int(acCode[0] & 31));
  return JpegOk;
}

// One block, the writer's state in locals for its length (on a refusal, what was coded of the
// block stays written, as before).
__attribute__((always_inline)) inline JpegStatus EncodeBlockWith(JpegEncoder* e, const int16_t* blk,
                                                                 EncComponent& c, uint64_t mask) {
  BlockBits b(e->w);
  const JpegStatus st = EncodeBlockInto(b, e, blk, c, mask);
  b.Store(e->w);
  return st;
}

// The nonzero AC positions of a block in zigzag order from those in natural order.
uint64_t ZigzagAcMask(uint64_t natural) {
  // Bit 0 is DC, which is coded separately; the coding loop depends on it being clear.
  natural &= ~uint64_t(1);
  uint64_t mask = 0;
  while (natural) {
    int n = __builtin_ctzll(natural);
    natural &= natural - 1;
    mask |= uint64_t(1) << kNaturalToZigzag.of[n];
  }
  return mask;
}

JpegStatus EncodeBlockPlain(JpegEncoder* e, const int16_t* blk, EncComponent& c) {
  return EncodeBlockWith(e, blk, c, ZigzagAcMask(kNonzeroMask(blk)));
}

// Every block of an MCU (the coefficients in e->block) with the writer's state in locals
// throughout; the buffer's spare room holds an MCU's worst case.
JpegStatus EncodeMcuPlain(JpegEncoder* e) {
  BlockBits b(e->w);
  JpegStatus st = JpegOk;
  // Stops at the first refused block, but Store still runs after the loop, so the writer stays
  // consistent with the bytes already produced.
  for (int i = 0; i < e->blocks && !st; ++i)
    st = EncodeBlockInto(b, e, e->block[i], e->comp[e->pos[i].comp], ZigzagAcMask(kNonzeroMask(e->block[i])));
  b.Store(e->w);
  return st;
}

#if defined(__x86_64__)
// Byte shuffles that gather zigzag positions 32h .. 32h + 31 from the 16 natural positions 16l ..
// 16l + 15 (index h * 4 + l; 0x80 where a position comes from another quarter).
struct ZigzagShuffles {
  // The alignment is required: ZigzagAcMaskAvx2 reads these with aligned loads.
  alignas(32) uint8_t control[8][32];
  ZigzagShuffles() {
    for (int h = 0; h < 2; ++h)
      for (int l = 0; l < 4; ++l)
        for (int p = 0; p < 32; ++p) {
          const int n = kZigzagToNatural[h * 32 + p];
          control[h * 4 + l][p] = n / 16 == l ? uint8_t(n % 16) : 0x80;
        }
  }
};
const ZigzagShuffles kZigzagShuffles;

// The nonzero AC positions in zigzag order: a byte per coefficient (0xFF for zero), the bytes put
// in zigzag order by shuffles of each quarter of the block, their top bits gathered.
__attribute__((target("avx2"))) inline uint64_t ZigzagAcMaskAvx2(const int16_t* blk) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i* in = reinterpret_cast<const __m256i*>(blk);
  const __m256i e0 = _mm256_cmpeq_epi16(_mm256_loadu_si256(in), z);
  const __m256i e1 = _mm256_cmpeq_epi16(_mm256_loadu_si256(in + 1), z);
  const __m256i e2 = _mm256_cmpeq_epi16(_mm256_loadu_si256(in + 2), z);
  const __m256i e3 = _mm256_cmpeq_epi16(_mm256_loadu_si256(in + 3), z);
  // Natural positions 0-31 and 32-63 as bytes.
  const __m256i lo = _mm256_permute4x64_epi64(_mm256_packs_epi16(e0, e1), 0xD8);
  const __m256i hi = _mm256_permute4x64_epi64(_mm256_packs_epi16(e2, e3), 0xD8);
  // The byte shuffle cannot reach across 128-bit halves. Each 16-byte quarter is therefore copied
  // into both halves, so either half of the result can draw on it.
  const __m256i q[4] = {_mm256_permute2x128_si256(lo, lo, 0x00), _mm256_permute2x128_si256(lo, lo, 0x11),
                        _mm256_permute2x128_si256(hi, hi, 0x00), _mm256_permute2x128_si256(hi, hi, 0x11)};
  const __m256i* ctl = reinterpret_cast<const __m256i*>(kZigzagShuffles.control);
  uint64_t zero = 0;
  for (int h = 0; h < 2; ++h) {
    __m256i g = _mm256_shuffle_epi8(q[0], _mm256_load_si256(ctl + h * 4));
    for (int l = 1; l < 4; ++l)
      g = _mm256_or_si256(g, _mm256_shuffle_epi8(q[l], _mm256_load_si256(ctl + h * 4 + l)));
    zero |= uint64_t(uint32_t(_mm256_movemask_epi8(g))) << (h * 32);
  }
  // The gathered bits mark zeros, so they are inverted, and the DC bit is dropped.
  return ~zero & ~uint64_t(1);
}

// The same code where the processor has AVX2 and the bit-manipulation instructions (shifts by any
// register, trailing-zero counts).
__attribute__((target("avx2,bmi,bmi2"))) JpegStatus EncodeBlockBmi(JpegEncoder* e, const int16_t* blk,
                                                                   EncComponent& c) {
  return EncodeBlockWith(e, blk, c, ZigzagAcMaskAvx2(blk));
}
__attribute__((target("avx2,bmi,bmi2"))) JpegStatus EncodeMcuBmi(JpegEncoder* e) {
  BlockBits b(e->w);
  JpegStatus st = JpegOk;
  for (int i = 0; i < e->blocks && !st; ++i)
    st = EncodeBlockInto(b, e, e->block[i], e->comp[e->pos[i].comp], ZigzagAcMaskAvx2(e->block[i]));
  b.Store(e->w);
  return st;
}
using EncodeFn = JpegStatus (*)(JpegEncoder*, const int16_t*, EncComponent&);
using EncodeMcuFn = JpegStatus (*)(JpegEncoder*);
// All three features are needed, as the functions chosen below are compiled for the three
// together. The order of definition matters here too: the function pointers read kBmi at start-up.
const bool kBmi =
    __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
const EncodeFn kEncodeBlock = kBmi ? EncodeBlockBmi : EncodeBlockPlain;
const EncodeMcuFn kEncodeMcu = kBmi ? EncodeMcuBmi : EncodeMcuPlain;
#else
using EncodeFn = JpegStatus (*)(JpegEncoder*, const int16_t*, EncComponent&);
using EncodeMcuFn = JpegStatus (*)(JpegEncoder*);
const EncodeFn kEncodeBlock = EncodeBlockPlain;
const EncodeMcuFn kEncodeMcu = EncodeMcuPlain;
#endif

inline JpegStatus EncodeBlock(JpegEncoder* e, const int16_t* blk, EncComponent& c) {
  return kEncodeBlock(e, blk, c);
}

// Ends the current interval: pads to a whole byte, writes the marker without stuffing, and clears
// the predictors so that the next MCU can be decoded without the ones before it. The marker index
// wraps from 7 to 0.
void WriteRestart(JpegEncoder* e) {
  Writer& w = e->w;
  FillByte(w);
  *w.wp++ = 0xFF;
  *w.wp++ = uint8_t(kMarkerRst0 + w.number);
  w.number = (w.number + 1) & 7;
  for (auto& c : e->comp) c.pred = 0;
  w.left = w.interval;
}

// ---- input layouts -------------------------------------------------------------------------------

int ClassOf(int type) {
  if (type == 5 || type == 16 || type == 23) return 3;
  if (type == 6 || type == 17 || type == 19 || type == 20) return 1;
  return 2;
}

// The sampling a layout implies, as an index into the table in SetGeometry, or -1 where
// JpegEncoderCreate takes it from the caller. type must lie within 0 to 23.
int FixedSampling(int type) {
  static const int8_t s[24] = {4, 0, 1, 2, 3,  -1, -1, -1, -1, -1, -1, 2,
                               2, 2, 2, 3, -1, -1, -1, -1, -1, 0,  0,  -1};
  return s[type];
}

bool HalfHeightChroma(int type) {
  return type == 1 || type == 3 || type == 21 || type == 22;
}

// Binds each component to its first sample of row `row` of the planes. For previews `preview`
// selects the preview strides (row doubling for packed 4:2:2 input coded as 4:2:0).
void BindLayout(JpegEncoder* e, const uint8_t* const* p, const int32_t* s, int32_t row, bool preview) {
  int t = e->type;
  struct Bind {
    const uint8_t* base;
    int32_t stride, step, dbl;
  } b[3] = {};
  auto plane = [&](int c, const uint8_t* base, int32_t stride, int32_t step, int32_t r) {
    b[c] = Bind{base + int64_t(r) * stride, stride, step, 0};
  };
  switch (t) {
    case 0:
      plane(0, p[0], s[0], 1, row);
      break;
    case 1:
    case 2:
    case 3:
    case 4:
      plane(0, p[0], s[0], 1, row);
      plane(1, p[1], s[1], 1, HalfHeightChroma(t) ? row / 2 : row);
      plane(2, p[2], s[2], 1, HalfHeightChroma(t) ? row / 2 : row);
      break;
    case 7:
    case 8:
    case 9:
    case 10: {
      // Byte offsets of the three components in each four-byte group of two pixels. Luma comes
      // every 2 bytes and each chroma component every 4.
      static const int8_t off[4][3] = {{0, 1, 3}, {1, 0, 2}, {0, 3, 1}, {1, 2, 0}};
      const int8_t* o = off[t - 7];
      const uint8_t* base = p[0] + int64_t(row) * s[0];
      b[0] = Bind{base + o[0], s[0], 2, 0};
      bool half = e->sampling == 0;
      for (int c = 1; c < 3; ++c) {
        if (preview)
          b[c] = Bind{base + o[c], s[0], 4, half ? 1 : 0};
        else
          b[c] = Bind{base + o[c], half ? 2 * s[0] : s[0], 4, 0};
      }
      break;
    }
    case 11:
    case 12:
    case 13:
    case 14: {
      const uint8_t* base = p[0] + int64_t(row) * s[0];
      int yOff = t <= 12 ? 0 : 1, cOff = t <= 12 ? 1 : 0;
      bool cbFirst = t == 11 || t == 13;
      b[0] = Bind{base + yOff, s[0], 2, 0};
      const uint8_t* first = base + cOff;
      // One chroma component sits on the first row and the other on the second, alternating down
      // the picture. Each is thus a plane with twice the stride that starts one row apart from the
      // other.
      const uint8_t* second = base + s[0] + cOff;
      b[1] = Bind{cbFirst ? first : second, 2 * s[0], 2, 0};
      b[2] = Bind{cbFirst ? second : first, 2 * s[0], 2, 0};
      break;
    }
    case 15: {
      const uint8_t* base = p[0] + int64_t(row) * s[0];
      for (int c = 0; c < 3; ++c) b[c] = Bind{base + c, s[0], 3, 0};
      break;
    }
    case 21:
    case 22:
      plane(0, p[0], s[0], 1, row);
      // The two chroma components are interleaved, so both step by 2; the caller passes a pointer
      // to the first sample of each.
      plane(1, p[1], s[1], 2, row / 2);
      plane(2, p[2], s[2], 2, row / 2);
      break;
    default:
      break;
  }
  for (int c = 0; c < e->nc; ++c) {
    if (preview) {
      e->comp[c].preview = const_cast<uint8_t*>(b[c].base);
      e->comp[c].previewStride = b[c].stride;
      e->comp[c].previewStep = b[c].step;
      e->comp[c].previewDouble = b[c].dbl;
    } else {
      e->comp[c].in = b[c].base;
      e->comp[c].stride = b[c].stride;
      e->comp[c].step = b[c].step;
    }
  }
}

// ---- MCU coding ----------------------------------------------------------------------------------

void RecordIndex(JpegEncoder* e, int32_t col, int32_t row) {
  EncIndex& x = e->index;
  if (!x.block || x.remaining <= 0) return;
  int64_t en = int64_t(row) * x.groupsPerRow + col / x.group;
  if (en < 0 || en >= x.entries) return;
  uint32_t* pos = reinterpret_cast<uint32_t*>(x.block + 16);
  if (pos[en] != 0) return;
  int64_t bits = BitsWritten(e);
  // A position beyond 32 bits is not stored. remaining then never reaches 0, and the index
  // property reports that there is no index.
  if (bits <= 0 || bits > 0xFFFFFFFFll) return;
  pos[en] = uint32_t(bits);
  int16_t* dc = reinterpret_cast<int16_t*>(x.block + 16 + 4 * int64_t(x.entries)) + en * e->nc;
  for (int c = 0; c < e->nc; ++c) dc[c] = e->comp[c].pred;
  --x.remaining;
}

// Replaces any existing index; the old block goes first, so a failure leaves none. The size
// follows from the geometry at the time of the call, so frame size and sampling have to be set
// before.
bool MakeIndex(JpegEncoder* e, int32_t group) {
  MemFree(e->mem, e->index.block);
  e->index = EncIndex{};
  if (group <= 0) return true;
  int32_t gpr = Ceil(e->mcusPerRow, group);
  int64_t en = int64_t(e->mcuRows) * gpr;
  // Each entry takes 4 bytes of position and 2 per component: with 7 MCUs per row, 5 rows, groups
  // of 3 and three components there are 3 * 5 = 15 entries and 16 + 150 = 166 bytes.
  int64_t size = 16 + 2 * en * (e->nc + 2);
  if (size > 0x7FFFFFFF) return false;
  e->index.block = static_cast<uint8_t*>(MemAlloc(e->mem, size));
  if (!e->index.block) return false;
  e->index.size = int32_t(size);
  e->index.group = group;
  e->index.groupsPerRow = gpr;
  e->index.entries = int32_t(en);
  e->index.remaining = int32_t(en);
  uint32_t head[4] = {JpegIndexMagic, uint32_t(group), uint32_t(en), uint32_t(en * e->nc)};
  std::memcpy(e->index.block, head, 16);
  return true;
}

// Codes block `blockIndex` of the MCU from its coefficients.
JpegStatus CodeBlock(JpegEncoder* e, EncComponent& c, int blockIndex, bool firstMcu, uint8_t* preview) {
  int16_t* blk = e->block[blockIndex];
  // Coding has to come before the preview, since it sets c.last, which tells the inverse transform
  // how far the nonzero coefficients reach.
  JpegStatus st = EncodeBlock(e, blk, c);
  if (st) return st;
  if (e->trailer && firstMcu) std::memcpy(e->trailerBlocks + blockIndex * 64, blk, 128);
  if (preview)
    kIdct[e->previewShift](preview, blk, c.previewStep, c.previewStride, e->previewMult[c.tq],
                           c.previewDouble, c.last);
  return JpegOk;
}

struct BlockSource {
  const uint8_t* src;
  int32_t step, stride;
};

// The coefficients of the MCU's blocks: blocks of samples one byte apart two at a time where the
// processor has AVX2, the others one by one.
void TransformMcu(JpegEncoder* e, const BlockSource* s) {
  int pending = -1;
  for (int i = 0; i < e->blocks; ++i) {
    const EncComponent& c = e->comp[e->pos[i].comp];
    if (!kAvx2 || s[i].step != 1) {
      kFdct(e->block[i], s[i].src, s[i].step, s[i].stride, e->qmult[c.tq], e->qbias[c.tq], e->rounding);
      continue;
    }
#if defined(__x86_64__)
    if (pending < 0) {
      pending = i;
      continue;
    }
    const EncComponent& pc = e->comp[e->pos[pending].comp];
    ForwardDctPairAvx2(e->block[pending], e->block[i], s[pending].src, s[pending].stride, s[i].src,
                       s[i].stride, e->qmult[pc.tq], e->qmult[c.tq], e->qbias[pc.tq], e->qbias[c.tq],
                       e->rounding);
    pending = -1;
#endif
  }
  if (pending >= 0) {
    const EncComponent& c = e->comp[e->pos[pending].comp];
    kFdct(e->block[pending], s[pending].src, 1, s[pending].stride, e->qmult[c.tq], e->qbias[c.tq],
          e->rounding);
  }
}

// Codes one MCU whose component samples start at `base` (MCU origin inside each component) with
// visible sizes; blocks crossing them are padded by repetition.
JpegStatus CodeMcu(JpegEncoder* e, const uint8_t* const* base, const int32_t* strides, const int32_t* steps,
                   const int32_t* visW, const int32_t* visH, bool edge, bool firstMcu, int32_t a,
                   int32_t mrow) {
  BlockSource sources[6];
  for (int i = 0; i < e->blocks; ++i) {
    const McuPos& mp = e->pos[i];
    int32_t bx = mp.x * 8, by = mp.y * 8;
    const uint8_t* src = base[mp.comp] + int64_t(bx) * steps[mp.comp] + int64_t(by) * strides[mp.comp];
    int mode = edge ? kEdgeMode[EdgeState(by, visH[mp.comp]) * 3 + EdgeState(bx, visW[mp.comp])] : 0;
    if (mode == 0) {
      sources[i] = {src, steps[mp.comp], strides[mp.comp]};
      continue;
    }
    uint8_t* w = e->edge[i];
    if (mode == 4) {
      // A flat 128 becomes all zeros after the level shift, so such a block costs few bits, and
      // src is not read for it.
      std::memset(w, 128, 64);
    } else {
      // With 4 visible columns, columns 4 to 7 of the copy repeat column 3; rows are treated the
      // same way. Repetition avoids a sharp step at the edge, which would cost bits and spread
      // into the visible part.
      int cols = (mode & 1) ? visW[mp.comp] - bx : 8;
      int rows = (mode & 2) ? visH[mp.comp] - by : 8;
      for (int y = 0; y < 8; ++y) {
        const uint8_t* row = src + int64_t(y < rows ? y : rows - 1) * strides[mp.comp];
        for (int x = 0; x < 8; ++x) w[y * 8 + x] = row[int64_t(x < cols ? x : cols - 1) * steps[mp.comp]];
      }
    }
    sources[i] = {w, 1, 8};
  }
  TransformMcu(e, sources);
  // Previews and the trailer's copy need work between blocks. Without them the MCU is coded in one
  // go and the buffer checked once at its end.
  if (e->previewShift < 0 && !(e->trailer && firstMcu)) {
    // Nothing but the coding to do per block.
    const JpegStatus st = kEncodeMcu(e);
    return st ? st : FlushIfFull(e);
  }
  for (int i = 0; i < e->blocks; ++i) {
    const McuPos& mp = e->pos[i];
    EncComponent& c = e->comp[mp.comp];
    int32_t bx = mp.x * 8, by = mp.y * 8;
    uint8_t* preview = nullptr;
    if (e->previewShift >= 0 && c.preview) {
      // Position in component samples, then scaled down: MCU column 3 with h = 2 and the
      // right-hand block gives (48 + 8) >> 1 = 28 at half size. mrow counts from the start of the
      // call, as JpegEncoderEncodeRows has already moved c.preview past earlier calls' rows.
      int64_t px = (int64_t(a) * c.h * 8 + bx) >> e->previewShift;
      int64_t py = (int64_t(mrow) * c.v * 8 + by) >> e->previewShift;
      int32_t rs = c.previewDouble ? c.previewStride * 2 : c.previewStride;
      preview = c.preview + px * c.previewStep + py * rs;
    }
    JpegStatus st = CodeBlock(e, c, i, firstMcu, preview);
    if (st) return st;
    st = FlushIfFull(e);
    if (st) return st;
  }
  return JpegOk;
}

// Weights in 1/65536 that add up to exactly 65536, so white gives 255 and no clamp is needed.
inline uint8_t Y601(int r, int g, int b) {
  return uint8_t((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
}
inline uint8_t Cb601(int r, int g, int b) {
  // 32767 rather than 32768 as the rounding term keeps pure blue in range: 32768 * 255 + 8388608 +
  // 32767 is 16777215, which shifts to 255. One more would give 256 and wrap to 0. The red formula
  // below has the same limit.
  return uint8_t((-11059 * r - 21709 * g + 32768 * b + (128 << 16) + 32767) >> 16);
}
inline uint8_t Cr601(int r, int g, int b) {
  return uint8_t((32768 * r - 27439 * g - 5329 * b + (128 << 16) + 32767) >> 16);
}

// Converts the visible pixels of an RGB MCU into the MCU buffer (Y plane 8Hmax x 8Vmax, chroma
// planes 8 x 8) and gives the visible size of every component plane.
void ConvertMcu(JpegEncoder* e, const uint8_t* const* p, const int32_t* s, int32_t row0, int32_t px0,
                int32_t py0, int32_t vw, int32_t vh, int32_t* visW, int32_t* visH) {
  const int mw = 8 * e->hmax, mh = 8 * e->vmax;
  uint8_t* yb = e->mcuBuf;
  uint8_t* cb = e->mcuBuf + 256;
  uint8_t* cr = e->mcuBuf + 512;
  // Chroma at full resolution before averaging, laid out with the luma plane's row length. It is
  // scratch space for one MCU, and each thread has its own.
  static thread_local uint8_t cbFull[256], crFull[256];
  auto fetch = [&](int x, int y, int& r, int& g, int& b) {
    int64_t yy = py0 + y, xx = px0 + x;
    if (e->type == 5) {
      r = p[0][int64_t(row0) * s[0] + yy * s[0] + xx];
      g = p[1][int64_t(row0) * s[1] + yy * s[0] + xx];
      b = p[2][int64_t(row0) * s[2] + yy * s[0] + xx];
    } else if (e->type == 16) {
      const uint8_t* q = p[0] + (int64_t(row0) + yy) * s[0] + xx * 3;
      r = q[0];
      g = q[1];
      b = q[2];
    } else {
      uint16_t v;
      // Copied rather than read through a cast pointer, so the rows need not be aligned to two
      // bytes. The pixel is taken in the machine's byte order.
      std::memcpy(&v, p[0] + (int64_t(row0) + yy) * s[0] + xx * 2, 2);
      r = v >> 11;
      g = (v >> 5) & 63;
      b = v & 31;
    }
  };
  if (e->type == 23) {
    // 5-6-5: luma per pixel, chroma from the top-left pixel of every 2 x 2; a partial MCU repeats
    // its last column and row.
    for (int y = 0; y < mh; ++y)
      for (int x = 0; x < mw; ++x) {
        int r, g, b;
        fetch(x < vw ? x : vw - 1, y < vh ? y : vh - 1, r, g, b);
        // The weights expand the 5-bit and 6-bit channels to byte range in the same step. The
        // largest inputs give 64088 >> 8 = 250, and black gives 0 here and 128 in both chroma
        // planes, so no clamp is needed.
        yb[y * mw + x] = uint8_t((r * 616 + g * 600 + b * 232) >> 8);
        if (!(x & 1) && !(y & 1) && e->nc == 3) {
          cb[(y / 2) * 8 + x / 2] = uint8_t((((b + 32) * 1024) - (r + g) * 336) >> 8);
          cr[(y / 2) * 8 + x / 2] = uint8_t((r * 1024 - g * 424 - b * 160 + 32768) >> 8);
        }
      }
    for (int c = 0; c < e->nc; ++c) {
      // The repetition above has already filled the MCU, so full sizes are reported and CodeMcu
      // finds nothing visible missing.
      visW[c] = c == 0 ? mw : 8;
      visH[c] = c == 0 ? mh : 8;
    }
    return;
  }
  for (int y = 0; y < vh; ++y)
    for (int x = 0; x < vw; ++x) {
      int r, g, b;
      fetch(x, y, r, g, b);
      yb[y * mw + x] = Y601(r, g, b);
      cbFull[y * mw + x] = Cb601(r, g, b);
      crFull[y * mw + x] = Cr601(r, g, b);
    }
  visW[0] = vw;
  visH[0] = vh;
  if (e->nc == 1) return;
  int sx = e->hmax, sy = e->vmax;
  int cw = Ceil(vw, sx), ch = Ceil(vh, sy);
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      int x0 = x * sx, y0 = y * sy;
      // At an odd right or bottom edge the average takes in just the pixels that exist: with 5
      // visible columns the third chroma sample starts at column 4 and uses that column alone.
      int nx = (sx == 2 && x0 + 1 < vw) ? 2 : 1;
      int ny = (sy == 2 && y0 + 1 < vh) ? 2 : 1;
      int sb = 0, sr = 0;
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          sb += cbFull[(y0 + j) * mw + x0 + i];
          sr += crFull[(y0 + j) * mw + x0 + i];
        }
      int n = nx * ny;
      int half = n / 2;
      // Rounds to nearest for averages of 1, 2 or 4 pixels: a sum of 510 over four pixels gives
      // (510 + 2) / 4 = 128.
      cb[y * 8 + x] = uint8_t((sb + half) / n);
      cr[y * 8 + x] = uint8_t((sr + half) / n);
    }
  visW[1] = visW[2] = cw;
  visH[1] = visH[2] = ch;
}

JpegStatus Progress(JpegEncoder* e, int32_t percent) {
  // A nonzero answer from the callback stops the encoding.
  if (e->progress && e->progress(e->progressUser, percent)) return JpegCancelled;
  return JpegOk;
}

// Completes the stream once; later calls return the stored status without writing. If no header
// was written, nothing is written at all.
JpegStatus Finish(JpegEncoder* e) {
  if (e->finished) return e->finishStatus;
  e->finished = true;
  JpegStatus st = JpegOk;
  if (e->headersWritten) {
    // Taken before the padding, so the trailer records where the last coded bit ends.
    int64_t endBits = BitsWritten(e);
    FillByte(e->w);
    static const uint8_t eoi[2] = {0xFF, kMarkerEoi};
    st = PutRaw(e, eoi, 2);
    if (!st && e->trailer) {
      // Size of the 40-byte head and the first MCU's coefficients: 6 * 128 + 40 = 808 for 4:2:0.
      // It is written in the head and once more after the coefficients, so a reader can start from
      // the end of the file and step back; that last copy is not included in the number.
      int32_t total = e->blocks * 128 + 40;
      uint8_t head[40] = {};
      int32_t missing = e->trailerHave ? 0 : e->blocks;
      std::memcpy(head, &total, 4);
      std::memcpy(head + 4, &e->blocks, 4);
      std::memcpy(head + 8, &missing, 4);
      for (int c = 0; c < e->nc; ++c) std::memcpy(head + 24 + 2 * c, &e->comp[c].pred, 2);
      uint32_t first = uint32_t(e->trailerFirstMcuBits), last = uint32_t(endBits);
      std::memcpy(head + 32, &first, 4);
      std::memcpy(head + 36, &last, 4);
      st = PutRaw(e, head, 40);
      if (!st) st = PutRaw(e, e->trailerBlocks, int64_t(e->blocks) * 128);
      if (!st) st = PutRaw(e, &total, 4);
    }
    if (!st) st = Flush(e);
    IoFlush(e->io);
    // The height was 0 when SOF0 went out, so it is now filled in with the rows received. This has
    // to follow the flush, as the header may still have been in the buffer, and the stream
    // position is put back to the end afterwards.
    if (!st && e->openHeight) {
      int32_t here = IoTell(e->io);
      uint8_t hw[4] = {uint8_t(e->height >> 8), uint8_t(e->height), uint8_t(e->width >> 8),
                       uint8_t(e->width)};
      if (IoSeek(e->io, 0, int32_t(e->sofHeightPos)) != 0 || IoWrite(e->io, hw, 4) != 4) st = JpegBadData;
      IoSeek(e->io, 0, here);
      IoFlush(e->io);
    }
  }
  e->finishStatus = st;
  return st;
}

void Destroy(JpegEncoder* e) {
  MemFree(e->mem, e->w.buf);
  MemFree(e->mem, e->mcuBuf);
  MemFree(e->mem, e->index.block);
  // The allocator's state lives inside the encoder, so it is copied out before the object is
  // destroyed and then used to free the object itself. The caller's header bytes and preview
  // planes are not freed here.
  Memory m = e->mem;
  e->~JpegEncoder();
  MemFree(m, e);
  MemoryDone(m);
}

}  // namespace

// ---- public interface ---------------------------------------------------------------------------

JpegStatus JpegEncoderCreate(JpegEncoder** out, const JpegEncoderCreateParams* p) {
  if (!out) return JpegBadArgument;
  *out = nullptr;
  if (!p || (!p->stream && !p->streamHook)) return JpegBadArgument;
  if (p->inputType < 0 || p->inputType > 23 || p->inputType == 18) return JpegBadArgument;
  if (p->width <= 0 || p->width > 65535 || p->height > 65535) return JpegBadArgument;
  int cls = ClassOf(p->inputType);
  int sampling = FixedSampling(p->inputType);
  // Packed 4:2:2 input can be coded as 4:2:0 (sampling 0) or 4:2:2; any other request becomes
  // 4:2:2.
  if (p->inputType >= 7 && p->inputType <= 10) sampling = p->sampling == 0 ? 0 : 1;
  if (sampling < 0) {
    if (p->sampling < 0 || p->sampling > 4) return JpegBadArgument;
    sampling = p->sampling;
  }
  if (p->inputType == 23) sampling = 0;  // its conversion always makes 4:2:0 data
  Memory m;
  if (!MemoryInit(m, p->allocUser, p->allocHook, p->freeHook)) return JpegNoMemory;
  void* raw = MemAlloc(m, sizeof(JpegEncoder));
  if (!raw) {
    MemoryDone(m);
    return JpegNoMemory;
  }
  JpegEncoder* e = new (raw) JpegEncoder();
  e->mem = m;
  e->io.stream = p->stream;
  e->io.hook = p->streamHook;
  e->width = p->width;
  e->height = p->height > 0 ? p->height : 0;
  e->openHeight = p->height <= 0;
  e->type = p->inputType;
  e->cls = cls;
  e->sampling = sampling;
  e->nc = sampling == 4 ? 1 : 3;
  e->bufferSize = p->bufferSize > 0 ? p->bufferSize : 4096;
  e->headersAtCreation = p->writeHeadersAtCreation != 0;
  int32_t here = IoTell(e->io);
  // Positions to be patched later are relative to where the stream stands now, so a picture can
  // follow other data. A stream that cannot tell its position is taken to be at 0.
  e->streamStart = here > 0 ? here : 0;
  SetGeometry(e);
  e->w.size = e->bufferSize;
  e->w.buf = static_cast<uint8_t*>(MemAlloc(e->mem, int64_t(e->bufferSize) + kSpare, false));
  if (cls == 3) e->mcuBuf = static_cast<uint8_t*>(MemAlloc(e->mem, 768));
  if (!e->w.buf || (cls == 3 && !e->mcuBuf)) {
    Destroy(e);
    return JpegNoMemory;
  }
  e->w.wp = e->w.buf;
  SetQuality(e, 85);
  JpegStatus st = BuildCode(e->huff[0], 0, 0, kDcLumaCounts, kDcLumaSymbols);
  if (!st) st = BuildCode(e->huff[1], 1, 0, kAcLumaCounts, kAcLumaSymbols);
  if (!st) st = BuildCode(e->huff[2], 0, 1, kDcChromaCounts, kDcChromaSymbols);
  if (!st) st = BuildCode(e->huff[3], 1, 1, kAcChromaCounts, kAcChromaSymbols);
  if (!st && e->headersAtCreation) {
    st = WriteHeader(e);
    // Flushed at once, so the header is in the stream before the first rows arrive.
    if (!st) st = Flush(e);
  }
  if (st) {
    Destroy(e);
    return st;
  }
  *out = e;
  return JpegOk;
}

JpegStatus JpegEncoderDestroy(JpegEncoder* e) {
  if (!e) return JpegBadArgument;
  // The encoder is freed whatever Finish returns. When headers were written at creation nothing is
  // finished here, and the caller has to ask for the finish property to get the end marker.
  JpegStatus st = e->headersAtCreation ? JpegOk : Finish(e);
  Destroy(e);
  return st;
}

JpegStatus JpegEncoderGetProperty(JpegEncoder* e, uint32_t id, void* out, int32_t size) {
  if (!e || !out) return JpegBadArgument;
  switch (id) {
    case JpegEncPropQuality:
      if (size != 4) return JpegBadArgument;
      std::memcpy(out, &e->quality, 4);
      return JpegOk;
    case JpegEncPropPreviewSize: {
      if (size != 8) return JpegBadArgument;
      if (e->previewShift < 0) return JpegOk;
      // Sizes are rounded up to whole MCUs before scaling, since the preview is written by whole
      // blocks: 100 x 50 in 4:2:0 at quarter size is 112 >> 2 = 28 by 64 >> 2 = 16. With the
      // preview off, out is left as it was.
      int32_t v[2] = {(Ceil(e->width, 8 * e->hmax) * 8 * e->hmax) >> e->previewShift,
                      (Ceil(e->height, 8 * e->vmax) * 8 * e->vmax) >> e->previewShift};
      std::memcpy(out, v, 8);
      return JpegOk;
    }
    case JpegEncPropRounding:
      if (size != 4) return JpegBadArgument;
      std::memcpy(out, &e->rounding, 4);
      return JpegOk;
    case JpegEncPropIndex: {
      if (size != 4) return JpegBadArgument;
      if (!e->index.block || e->index.remaining != 0) return JpegNoIndex;
      uint8_t rec[16] = {};
      std::memcpy(rec, &e->index.size, 4);
      const void* ptr = e->index.block;
      std::memcpy(rec + 8, &ptr, 8);
      std::memcpy(out, rec, 16);
      return JpegOk;
    }
    case JpegEncPropFinish: {
      if (size != 4) return JpegBadArgument;
      JpegStatus st = Finish(e);
      // Bytes handed to the stream, including headers, end marker and trailer. It can be asked for
      // repeatedly, as Finish does its work once.
      int32_t total = int32_t(e->w.flushed);
      std::memcpy(out, &total, 4);
      return st;
    }
    default:
      return JpegOk;
  }
}

JpegStatus JpegEncoderSetProperty(JpegEncoder* e, int32_t id, const void* in, int32_t size) {
  if (!e || !in) return JpegBadArgument;
  int32_t v = 0;
  if (size >= 4) std::memcpy(&v, in, 4);
  auto need = [&](int32_t n) { return size == n; };
  switch (id) {
    case JpegEncPropQuality: {
      if (size < 4) return JpegBadArgument;
      if (v == e->quality) return JpegOk;
      // Tables already written must keep describing the coded data.
      if (e->headersWritten && (!e->headersAtCreation || e->anyMcu)) return JpegBadArgument;
      SetQuality(e, v);
      if (e->headersAtCreation) {
        // The buffer, bit state and byte count return to their initial values together with the
        // stream position, because WriteSof derives the height's position from them. The new
        // header then overwrites the old one.
        e->w.wp = e->w.buf;
        e->w.nbits = 0;
        e->w.acc = 0;
        e->w.flushed = 0;
        if (IoSeek(e->io, 0, int32_t(e->streamStart)) != 0) return JpegBadData;
        JpegStatus st = WriteHeader(e);
        if (!st) st = Flush(e);
        return st;
      }
      return JpegOk;
    }
    case JpegEncPropHeader: {
      if (e->headersWritten) return JpegBadArgument;
      const uint8_t* ptr;
      if (size < 0) return JpegBadArgument;
      // Takes the address itself, not the bytes behind it. A size of 0 brings back the standard
      // JFIF segment.
      std::memcpy(&ptr, &in, sizeof ptr);
      e->header = ptr;
      e->headerLen = size;
      return JpegOk;
    }
    case JpegEncPropProgress:
      if (!need(16)) return JpegBadArgument;
      std::memcpy(&e->progress, in, 8);
      std::memcpy(&e->progressUser, static_cast<const uint8_t*>(in) + 8, 8);
      return JpegOk;
    case JpegEncPropPreviewScale: {
      if (size < 4) return JpegBadArgument;
      // The value is the reduction factor: 1, 2, 4 or 8 become shifts 0 to 3, and 0 turns the
      // preview off. The preview multipliers depend on the shift and are rebuilt.
      int s = v == 0 ? -1 : v == 1 ? 0 : v == 2 ? 1 : v == 4 ? 2 : v == 8 ? 3 : -2;
      if (s == -2) return JpegBadArgument;
      e->previewShift = s;
      BuildQuantisers(e);
      return JpegOk;
    }
    case JpegEncPropPreviewPlanes: {
      if (!need(16)) return JpegBadArgument;
      // Ignored while no preview scale is set, so the scale has to come first.
      if (e->previewShift < 0) return JpegOk;
      int t = e->type;
      if (t == 5 || t == 6 || (t >= 16 && t <= 20) || t == 23) return JpegUnsupported;
      uint8_t* const* planes;
      const int32_t* strides;
      std::memcpy(&planes, in, 8);
      std::memcpy(&strides, static_cast<const uint8_t*>(in) + 8, 8);
      if (!planes || !strides) return JpegBadArgument;
      for (int c = 0; c < 3; ++c) {
        e->previewPlanes[c] = planes[c];
        e->previewStrides[c] = strides[c];
        e->previewRows[c] = 0;
      }
      e->previewSet = true;
      return JpegOk;
    }
    case JpegEncPropSize: {
      if (!need(8) || e->headersWritten) return JpegBadArgument;
      int32_t wh[2];
      std::memcpy(wh, in, 8);
      if (wh[0] <= 0 || wh[0] > 65535 || wh[1] > 65535) return JpegBadArgument;
      e->width = wh[0];
      e->height = wh[1] > 0 ? wh[1] : 0;
      e->openHeight = wh[1] <= 0;
      SetGeometry(e);
      return JpegOk;
    }
    case JpegEncPropRestart:
      if (!need(4) || v < 0 || v > 65535) return JpegBadArgument;
      e->restartInterval = v;
      return JpegOk;
    case JpegEncPropSampling:
      if (!need(4) || v < 0 || v > 4) return JpegBadArgument;
      if (e->headersWritten) return JpegBadArgument;
      // Grey input stays grey whatever is asked, while colour input cannot be turned into grey
      // this way.
      if (e->nc == 1 && v != 4) v = 4;
      if (e->nc == 3 && v == 4) return JpegBadArgument;
      e->sampling = v;
      SetGeometry(e);
      return JpegOk;
    case JpegEncPropBufferSize: {
      if (!need(4) || v <= 0 || e->headersWritten) return JpegBadArgument;
      // The new buffer is allocated before the old one is given up, so running out of memory
      // leaves the encoder as it was.
      uint8_t* nb = static_cast<uint8_t*>(MemAlloc(e->mem, int64_t(v) + kSpare, false));
      if (!nb) return JpegNoMemory;
      int32_t used = int32_t(e->w.wp - e->w.buf);
      if (used > 0) {
        JpegStatus st = Flush(e);
        if (st) {
          MemFree(e->mem, nb);
          return st;
        }
      }
      MemFree(e->mem, e->w.buf);
      e->w.buf = e->w.wp = nb;
      e->w.size = v;
      e->bufferSize = v;
      return JpegOk;
    }
    case JpegEncPropRotation:
      if (!need(4) || (v != 0 && v != 90 && v != 180 && v != 270)) return JpegBadArgument;
      if (v == 90 || v == 270) {
        Transpose(e->quant[0]);
        Transpose(e->quant[1]);
        BuildQuantisers(e);
      }
      e->rotation = v;
      return JpegOk;
    case JpegEncPropRounding:
      if (!need(4) || (v != 0 && v != 1)) return JpegBadArgument;
      e->rounding = v;
      return JpegOk;
    case JpegEncPropIndexGroup:
      if (!need(4)) return JpegBadArgument;
      // Takes effect once: while an index exists, another group size is ignored here, whereas the
      // budget property below can replace it.
      if (!e->index.block && v > 0) return MakeIndex(e, v) ? JpegOk : JpegNoMemory;
      return JpegOk;
    case JpegEncPropIndexBudget: {
      if (!need(4)) return JpegBadArgument;
      int64_t rows = e->mcuRows > 0 ? e->mcuRows : 1;
      // Spreads the budget over the rows and turns it into a group size. A budget of 1000 bytes
      // with 10 MCU rows and three components allows 1000 / (10 * 5 * 2) = 10 entries per row, so
      // 40 MCUs per row give groups of 4. A very small budget still gets one entry per row as its
      // target.
      int64_t perRow = v / (rows * (e->nc + 2) * 2);
      if (perRow <= 0) perRow = 1;
      int32_t g = int32_t(e->mcusPerRow / perRow);
      if (g < 1) g = 1;
      if (!e->index.block || e->index.group != g) return MakeIndex(e, g) ? JpegOk : JpegNoMemory;
      return JpegOk;
    }
    case JpegEncPropTrailer:
      if (!need(4)) return JpegBadArgument;
      e->trailer = v != 0;
      if (e->trailer) e->restartInterval = 0;
      return JpegOk;
    // Patches the frame size in a header already written, flushing first so that the field is
    // really in the stream. The encoder's own width and height don't change. The caller gives
    // width then height; the file has them the other way round.
    case JpegEncPropFrameSize: {
      if (!need(8)) return JpegBadArgument;
      int32_t wh[2];
      std::memcpy(wh, in, 8);
      if (e->sofHeightPos < 0) return JpegBadData;
      JpegStatus st = Flush(e);
      if (st) return st;
      int32_t here = IoTell(e->io);
      uint8_t hw[4] = {uint8_t(wh[1] >> 8), uint8_t(wh[1]), uint8_t(wh[0] >> 8), uint8_t(wh[0])};
      if (IoSeek(e->io, 0, int32_t(e->sofHeightPos)) != 0 || IoWrite(e->io, hw, 4) != 4) st = JpegBadData;
      IoSeek(e->io, 0, here);
      return st;
    }
    default:
      return JpegOk;
  }
}

// Codes rowCount rows beginning at firstRow of the given planes, and may be called repeatedly for
// a picture delivered in bands. Headers come first, then the layout is bound, then MCUs are coded
// row by row. A last MCU row that isn't full is padded, so bands other than the final one need a
// multiple of the MCU height to join without padding in between.
JpegStatus JpegEncoderEncodeRows(JpegEncoder* e, const uint8_t* const planes[3], const int32_t strides[3],
                                 const int32_t* firstRow, const int32_t* rowCount) {
  if (!e || !planes || !strides || !firstRow || !rowCount) return JpegBadArgument;
  if (*rowCount <= 0 || *firstRow < 0) return JpegBadArgument;
  if (e->finished) return JpegBadArgument;
  JpegStatus st;
  if (!e->headersWritten) {
    st = WriteHeader(e);
    if (st) return st;
  } else if (e->headersAtCreation) {
    // Pending bits are brought to a byte boundary first, because the headers that follow bypass
    // the accumulator.
    FillByte(e->w);
    st = WriteSofSos(e);
    if (st) return st;
  }
  int t = e->type;
  if (t == 17 || t == 19 || t == 20) return JpegUnsupported;
  int32_t rows = *rowCount;
  int32_t r0 = *firstRow;
  // Coefficient input comes as a whole picture, so the row count passed in is replaced by the full
  // height.
  if (t == 6) rows = e->height;
  if (t == 5 || t == 6 || t == 16 || t == 23) e->previewShift = -1;
  if (e->openHeight) {
    // With an open height each call adds its rows; Finish writes the total into SOF0.
    e->height += rows;
    if (e->height > 65535) return JpegBadArgument;
  }
  bool preview = e->previewShift >= 0 && e->previewSet;
  if (e->cls == 2) BindLayout(e, planes, strides, r0, false);
  if (preview) {
    const uint8_t* pp[3];
    int32_t ps[3];
    for (int c = 0; c < 3; ++c) {
      pp[c] = e->previewPlanes[c];
      ps[c] = e->previewStrides[c];
    }
    BindLayout(e, pp, ps, 0, true);
    for (int c = 0; c < e->nc; ++c) {
      EncComponent& k = e->comp[c];
      if (!k.preview) continue;
      int32_t rs = k.previewDouble ? k.previewStride * 2 : k.previewStride;
      // Continues below the preview rows produced by earlier calls.
      k.preview += int64_t(e->previewRows[c]) * (k.previewDouble ? k.previewStride : rs);
    }
  }
  int32_t callW[3], callH[3];
  for (int c = 0; c < e->nc; ++c) {
    callW[c] = Ceil(int64_t(e->width) * e->comp[c].h, e->hmax);
    callH[c] = Ceil(int64_t(rows) * e->comp[c].v, e->vmax);
  }
  e->mcuRows = Ceil(e->height, 8 * e->vmax);
  e->wholeRows = e->height / (8 * e->vmax);
  int32_t callRows = Ceil(rows, 8 * e->vmax);
  const int16_t* coef = reinterpret_cast<const int16_t*>(planes[0]);
  for (int32_t mr = 0; mr < callRows; ++mr) {
    for (int32_t a = 0; a < e->mcusPerRow; ++a) {
      // Must come before the coding, as it records the state in which this MCU begins. It also
      // precedes a restart marker due here, so position and predictors are those from before the
      // marker.
      RecordIndex(e, a, e->curRow);
      if (e->w.interval > 0) {
        // With an interval of 2, markers come before the third, fifth and seventh MCU, and none
        // before the first.
        if (e->w.left == 0) WriteRestart(e);
        --e->w.left;
      }
      bool first = !e->anyMcu;
      e->anyMcu = true;
      if (e->cls == 1) {
        for (int i = 0; i < e->blocks; ++i) {
          // strides[0] is the byte distance between MCU rows, halved because coef counts 16-bit
          // values. Within a row the blocks follow one another in MCU order, 64 values each in
          // natural order.
          const int16_t* blk = coef + (int64_t(mr) * strides[0]) / 2 + (int64_t(a) * e->blocks + i) * 64;
          EncComponent& c = e->comp[e->pos[i].comp];
          st = EncodeBlock(e, blk, c);
          if (st) return st;
          if (e->trailer && first) std::memcpy(e->trailerBlocks + i * 64, blk, 128);
          st = FlushIfFull(e);
          if (st) return st;
        }
      } else if (e->cls == 2) {
        const uint8_t* base[3];
        int32_t st3[3], sp3[3];
        // When the width is a multiple of the MCU width, wholeCols equals mcusPerRow and a never
        // reaches it, so the right edge needs no padding.
        bool edge = a == e->wholeCols || (mr == callRows - 1 && rows % (8 * e->vmax) != 0);
        for (int c = 0; c < e->nc; ++c) {
          const EncComponent& k = e->comp[c];
          base[c] = k.in + int64_t(a) * k.h * 8 * k.step + int64_t(mr) * k.v * 8 * k.stride;
          st3[c] = k.stride;
          sp3[c] = k.step;
        }
        int32_t visW[3], visH[3];
        for (int c = 0; c < e->nc; ++c) {
          // Samples left from this MCU's origin to the edge, which may be far more than one MCU;
          // CodeMcu compares them with each block's own offset.
          visW[c] = callW[c] - a * e->comp[c].h * 8;
          visH[c] = callH[c] - mr * e->comp[c].v * 8;
        }
        st = CodeMcu(e, base, st3, sp3, visW, visH, edge, first, a, mr);
        if (st) return st;
      } else {
        int32_t px0 = a * 8 * e->hmax, py0 = mr * 8 * e->vmax;
        int32_t vw = e->width - px0, vh = rows - py0;
        if (vw > 8 * e->hmax) vw = 8 * e->hmax;
        if (vh > 8 * e->vmax) vh = 8 * e->vmax;
        int32_t visW[3], visH[3];
        ConvertMcu(e, planes, strides, r0, px0, py0, vw, vh, visW, visH);
        const uint8_t* base[3] = {e->mcuBuf, e->mcuBuf + 256, e->mcuBuf + 512};
        int32_t st3[3] = {8 * e->hmax, 8, 8}, sp3[3] = {1, 1, 1};
        bool edge = vw < 8 * e->hmax || vh < 8 * e->vmax;
        st = CodeMcu(e, base, st3, sp3, visW, visH, edge, first, a, mr);
        if (st) return st;
      }
      if (first) {
        e->trailerHave = 1;
        // Measured after the first MCU, so it marks the end of that MCU's bits.
        e->trailerFirstMcuBits = BitsWritten(e);
      }
    }
    ++e->curRow;
    if (mr + 1 < callRows) {
      // Reported between MCU rows, and 100 comes from the end of the function: three MCU rows give
      // 33, 66 and 100. Cancelling leaves the coded rows in place.
      st = Progress(e, (mr + 1) * 100 / callRows);
      if (st) return st;
    }
  }
  if (preview) {
    // Moves the preview on by the scaled row count for the next call. Chroma advances by half
    // where the layout stores it at half height or on alternating rows.
    int32_t adv = rows >> e->previewShift;
    bool halfChroma = HalfHeightChroma(t) || (t >= 11 && t <= 14);
    e->previewRows[0] += adv;
    for (int c = 1; c < 3; ++c) e->previewRows[c] += halfChroma ? adv / 2 : adv;
  }
  return Progress(e, 100);
}

namespace jpeg {

// Uses the plain mask whatever the processor offers, which gives a reference for comparing with
// the fast version.
uint64_t ZigzagAcMaskPlain(const int16_t* block) {
  return ZigzagAcMask(NonzeroMaskPlain(block));
}

uint64_t ZigzagAcMaskFast(const int16_t* block) {
#if defined(__x86_64__)
  // Follows the choice made at start-up, so the mask comes from the routine that block coding
  // really uses.
  if (kEncodeBlock == EncodeBlockBmi) return ZigzagAcMaskAvx2(block);
#endif
  return ZigzagAcMask(kNonzeroMask(block));
}

void ForwardDctPlain(int16_t* out, const uint8_t* src, int32_t stride, const uint16_t* mult,
                     const uint16_t* bias, int32_t rounding) {
  ForwardDct(out, src, 1, stride, mult, bias, rounding);
}

void ForwardDctPair(int16_t* outA, int16_t* outB, const uint8_t* a, int32_t strideA, const uint8_t* b,
                    int32_t strideB, const uint16_t* multA, const uint16_t* multB, const uint16_t* biasA,
                    const uint16_t* biasB, int32_t rounding) {
#if defined(__x86_64__)
  if (kAvx2) {
    ForwardDctPairAvx2(outA, outB, a, strideA, b, strideB, multA, multB, biasA, biasB, rounding);
    return;
  }
#endif
  // Without AVX2 the pair is two single transforms, with the same coefficients.
  kFdct(outA, a, 1, strideA, multA, biasA, rounding);
  kFdct(outB, b, 1, strideB, multB, biasB, rounding);
}

}  // namespace jpeg
