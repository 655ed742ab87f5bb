// Entropy decoding: buffered byte source, Huffman lookups and block decoders.
#include "codec/jpeg/JpegEntropy.h"

#include <cstring>

namespace jpeg {

// ---- Huffman lookup ---------------------------------------------------------------------------

JpegStatus BuildHuffLookup(HuffLookup* t, const uint8_t* counts, const uint8_t* symbols, bool ac) {
  // Zero means "no code" in both tables, and Sym returns -1 on it. A real entry cannot be zero,
  // because its low bits hold a length of at least 1, even for symbol 0.
  std::memset(t->e, 0, sizeof t->e);
  std::memset(t->fast, 0, sizeof t->fast);
  int total = 0;
  for (int i = 0; i < 16; ++i) total += counts[i];
  if (total > 256) return JpegBadArgument;
  uint16_t codes[256];
  uint8_t lens[256];
  uint32_t code = 0;
  int n = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < counts[len - 1]; ++i) {
      // Codes of one length count upwards, so a code that no longer fits its length means too many
      // counts: with three codes of length 1 the third would be 2, and 2 >= 1 << 1 fails the
      // build. This also keeps the table indices below in range.
      if (code >= (1u << len)) return JpegBadArgument;
      codes[n] = uint16_t(code);
      lens[n] = uint8_t(len);
      ++n;
      ++code;
    }
    code <<= 1;
  }
  // For each 8-bit prefix of the longer codes, the largest number of bits that follow it. It sizes
  // the prefix's second-level table, so it must be complete before the next loop reserves entries.
  uint8_t extra[256] = {};
  for (int i = 0; i < n; ++i) {
    int len = lens[i];
    if (len <= 8) {
      int first = codes[i] << (8 - len);
      // A short code owns every index that starts with it: code 101 of length 3 fills 160 to 191.
      // The largest such entry, 255 << 6 | 8 = 16328, stays within 0x3FFF, while links start at
      // 256 << 6 = 0x4000; that is how Sym tells the two apart.
      for (int j = 0; j < (1 << (8 - len)); ++j) t->e[first + j] = uint16_t(symbols[i] << 6 | len);
    } else {
      int idx = codes[i] >> (len - 8);
      if (len - 8 > extra[idx]) extra[idx] = uint8_t(len - 8);
    }
  }
  int next = 256;
  for (int i = 0; i < n; ++i) {
    int len = lens[i];
    if (len <= 8) continue;
    int idx = codes[i] >> (len - 8);
    int ex = extra[idx];
    // The first long code with this prefix reserves 1 << ex entries and leaves a link; later ones
    // find the link and share the table. If the 320 entries behind the first level cannot hold all
    // of them, the build fails.
    if (t->e[idx] <= 0x3FFF) {
      if (next + (1 << ex) > 576) return JpegBadArgument;
      t->e[idx] = uint16_t(next << 6 | ex);
      next += 1 << ex;
    }
    int base = t->e[idx] >> 6;
    int rest = len - 8;
    int fill = 1 << (ex - rest);
    // With ex = 3, the 10-bit code 1111111110 has rest 2 and two entries to fill, starting at
    // (1022 << 1) & 7 = 4. The entry keeps only the length after the first 8 bits; Sym adds the 8
    // back.
    int start = (codes[i] << (ex - rest)) & ((1 << ex) - 1);
    for (int j = 0; j < fill; ++j) t->e[base + start + j] = uint16_t(symbols[i] << 6 | rest);
  }
  // The one-step table, from the codes themselves: every index whose first bits are a code of at
  // most kFastBits bits gets that code's symbol, with its value bits when they fit too.
  for (int i = 0; i < n; ++i) {
    const int len = lens[i];
    if (len > kFastBits) continue;
    const int sym = symbols[i];
    const int size = ac ? (sym & 15) : sym, run = ac ? (sym >> 4) : 0;
    const int first = codes[i] << (kFastBits - len);
    for (int j = 0; j < (1 << (kFastBits - len)); ++j) {
      const uint32_t p = uint32_t(first + j);
      // Symbol 0 alone gets the end-of-block flag; other AC symbols of size 0 stay out of this
      // table and are decoded through Sym.
      if (ac && size == 0) {
        if (sym == 0) t->fast[p] = len | 1 << 12;
        continue;
      }
      if (size > 15 || len + size > kFastBits) continue;
      int32_t v = 0;
      if (size) {
        // The value bits follow the code directly. For length 3 and size 2 they are bits 7 and 6
        // of the 11-bit index: 01 gives 1 - 4 + 1 = -2 and 10 gives 2, as Extend would.
        uint32_t bits = (p >> (kFastBits - len - size)) & ((1u << size) - 1);
        v = bits < (1u << (size - 1)) ? int32_t(bits) - (1 << size) + 1 : int32_t(bits);
      }
      t->fast[p] = int32_t(uint32_t(v) << 16) | run << 8 | (len + size);
    }
  }
  return JpegOk;
}

// ---- reader -----------------------------------------------------------------------------------

namespace {

inline int32_t Capacity(const BitReader& r) {
  return r.window + kLookAhead;
}

// Puts an end-of-image marker behind the last real byte, so that block decoding and FindMarker
// stop there as at a marker of the stream. From then on filled counts two bytes that the stream
// does not have.
void AppendEnd(BitReader& r) {
  r.end = true;
  r.buf[r.filled++] = 0xFF;
  r.buf[r.filled++] = 0xD9;
  std::memset(r.buf + r.filled, 0, kReaderSlack - 2);
}

// Reads up to `want` bytes of the stream at `from` into dst; the count read.
int32_t ReadAt(BitReader& r, int64_t from, uint8_t* dst, int32_t want, bool* failed) {
  *failed = false;
  if (from > 0x7FFFFFFF) {
    *failed = true;
    return 0;
  }
  // Readers can share one stream, so the position left by the last access decides whether to seek.
  // After a failed seek it is -1, which matches no offset and forces a seek next time.
  if (r.io->pos != from) {
    if (IoSeek(r.io->io, 0, int32_t(from)) != 0) {
      r.io->pos = -1;
      *failed = true;
      return 0;
    }
  }
  int32_t got = IoRead(r.io->io, dst, want);
  if (got < 0 || got > want) got = 0;
  r.io->pos = from + got;
  return got;
}

}  // namespace

bool ReaderInit(BitReader& r, Memory& m, SharedIo* io, int32_t window) {
  r = BitReader{};
  r.io = io;
  r.window = window;
  r.buf = static_cast<uint8_t*>(MemAlloc(m, int64_t(window) + kLookAhead + kReaderSlack));
  if (!r.buf) return false;
  r.p = r.buf;
  return true;
}

void ReaderFree(BitReader& r, Memory& m) {
  MemFree(m, r.buf);
  r.buf = nullptr;
}

JpegStatus ReaderSeekBits(BitReader& r, int64_t bitPos) {
  r.marker = 0;
  r.lost = false;
  r.eobrun = 0;
  if (bitPos < 0) bitPos = 0;
  int64_t byte = bitPos >> 3;
  // Bit position 19 lies in byte 2 with 3 bits already used, so unread becomes 5.
  r.unread = 8 - int32_t(bitPos & 7);
  int64_t realEnd = r.bufOffset + r.filled - (r.end ? 2 : 0);
  if (r.filled > 0 && byte >= r.bufOffset && byte < realEnd) {
    r.p = r.buf + (byte - r.bufOffset);
    return JpegOk;
  }
  bool failed;
  r.end = false;
  r.bufOffset = byte;
  r.p = r.buf;
  int32_t want = Capacity(r);
  r.filled = ReadAt(r, byte, r.buf, want, &failed);
  if (failed || r.filled < want) AppendEnd(r);
  return failed ? JpegBadData : JpegOk;
}

JpegStatus ReaderRefill(BitReader& r) {
  if (r.end) return JpegBadData;
  int32_t consumed = int32_t(r.p - r.buf);
  int32_t keep = r.filled - consumed;
  if (keep < 0) keep = 0;
  std::memmove(r.buf, r.p, size_t(keep));
  // bufOffset grows by exactly what p moves back, so ReaderBitPos gives the same result before and
  // after a refill. Pointers into buf taken earlier no longer match the data, which is why
  // DecodeBaselineMcu closes its accumulator first.
  r.bufOffset += consumed;
  r.p = r.buf;
  int32_t want = Capacity(r) - keep;
  bool failed;
  int32_t got = ReadAt(r, r.bufOffset + keep, r.buf + keep, want, &failed);
  r.filled = keep + got;
  if (failed || got < want) AppendEnd(r);
  return JpegOk;
}

JpegStatus ReaderByte(BitReader& r, uint8_t* b) {
  if (r.p >= r.buf + r.filled) {
    // The two bytes from AppendEnd are handed out like data, so JpegBadData comes only after them.
    if (r.end || ReaderRefill(r) != JpegOk || r.p >= r.buf + r.filled) return JpegBadData;
  }
  *b = *r.p++;
  return JpegOk;
}

JpegStatus ReaderU16(BitReader& r, int32_t* v) {
  uint8_t a, b;
  if (ReaderByte(r, &a) || ReaderByte(r, &b)) return JpegBadData;
  *v = a << 8 | b;
  return JpegOk;
}

JpegStatus ReaderSkip(BitReader& r, int64_t count) {
  while (count > 0) {
    int64_t avail = r.buf + r.filled - r.p;
    if (avail <= 0) {
      if (r.end || ReaderRefill(r) != JpegOk) return JpegBadData;
      continue;
    }
    int64_t take = avail < count ? avail : count;
    r.p += take;
    count -= take;
  }
  return JpegOk;
}

void ReaderAlign(BitReader& r) {
  if (r.unread >= 8) return;
  const uint8_t* lim = r.buf + r.filled;
  if (r.p < lim) {
    if (*r.p == 0xFF && r.p + 1 < lim && r.p[1] == 0)
      r.p += 2;
    else
      ++r.p;
  }
  r.unread = 8;
}

namespace {
const uint8_t kSignature[16] = {'L', 'M', 'X', '-', 'S', 'T', 'A', 'M',
                                'P', '-', '5', 'A', 'C', '3', '9', '6'};
}

JpegStatus FindMarker(BitReader& r, int32_t* code, bool* stamp) {
  bool atStart = true;
  for (;;) {
    uint8_t b;
    if (ReaderByte(r, &b)) return JpegBadData;
    if (atStart) {
      atStart = false;
      if (b == 0x01) {
        if (r.buf + r.filled - r.p < 16 && !r.end) ReaderRefill(r);
        if (r.buf + r.filled - r.p >= 16 && std::memcmp(r.p, kSignature, 16) == 0) *stamp = true;
      }
    }
    if (b != 0xFF) continue;
    do {
      if (ReaderByte(r, &b)) return JpegBadData;
    } while (b == 0xFF);
    if (b == 0x00) {
      atStart = true;
      continue;
    }
    *code = b;
    return JpegOk;
  }
}

// ---- bit access inside one block ----------------------------------------------------------------

namespace {

// The accumulator is left-aligned: the next bit is bit 63, n counts the bits held, and the bits
// below them are zero, which Fill relies on when it ORs new bytes in. pad counts the zero bits
// made up after a marker, so n - pad is the number of real bits left and goes negative once a
// block has read too far.
struct Bits {
  uint64_t acc;
  int32_t n;
  int32_t pad;
  const uint8_t* p;
  const uint8_t* lim;
  const uint8_t* start;
  const uint8_t* markerAt;
  int32_t marker;
  bool stuffed;  // a stuffed 0xFF 0x00 pair was taken
};

inline void Fill(Bits& s) {
  // Fast path: eight plain bytes.
  if (!s.marker && s.lim - s.p >= 8) {
    uint64_t w;
    std::memcpy(&w, s.p, 8);
    // Any 0xFF byte?
    uint64_t x = ~w;
    if (((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) == 0) {
      // Takes the whole bytes that fit below 64 bits: with n = 20, take is 5 and n becomes 60.
      int take = (63 - s.n) >> 3;
      uint64_t be = __builtin_bswap64(w);
      s.acc |= (be >> (64 - take * 8)) << (64 - take * 8 - s.n);
      s.n += take * 8;
      s.p += take;
      return;
    }
  }
  while (s.n <= 56) {
    if (!s.marker) {
      if (s.p < s.lim) {
        uint32_t b = *s.p;
        if (b != 0xFF) {
          ++s.p;
          s.acc |= uint64_t(b) << (56 - s.n);
          s.n += 8;
          continue;
        }
        if (s.p + 1 < s.lim) {
          uint32_t nb = s.p[1];
          if (nb == 0) {
            s.stuffed = true;
            s.p += 2;
            s.acc |= uint64_t(0xFF) << (56 - s.n);
            s.n += 8;
            continue;
          }
          s.marker = int32_t(nb);
          s.markerAt = s.p;
          s.p += 2;
        } else {
          // 0x100 stands for the end of the buffered bytes without a marker code; End reports it
          // as 0xD9.
          s.marker = 0x100;
          s.markerAt = s.p;
        }
      } else {
        s.marker = 0x100;
        s.markerAt = s.p;
      }
    }
    s.pad += 8;
    s.n += 8;
  }
}

inline void Need(Bits& s) {
  // 32 bits cover the longest code, 16 bits, together with up to 15 value bits.
  if (s.n < 32) Fill(s);
}

inline void Begin(BitReader& r, Bits& s) {
  s.acc = 0;
  s.n = 0;
  s.pad = 0;
  s.p = r.p;
  s.lim = r.buf + r.filled;
  s.start = r.p;
  s.markerAt = nullptr;
  s.marker = 0;
  s.stuffed = false;
  Fill(s);
  if (r.unread < 8) {
    int d = 8 - r.unread;
    s.acc <<= d;
    s.n -= d;
  }
}

inline void StepBack(const uint8_t*& p, const uint8_t* start) {
  --p;
  if (*p == 0x00 && p - 1 >= start && p[-1] == 0xFF) --p;
}

// Gives back the whole bytes not used; kBlockLost when the block needed bits beyond a marker.
inline int32_t End(BitReader& r, Bits& s) {
  const uint8_t* p;
  int32_t bits;
  if (s.marker) {
    bits = s.n - s.pad;
    // More bits were used than came before the marker. r.marker now holds its code, and the block
    // decoders refuse further blocks until that is cleared, as ReaderSeekBits does.
    if (bits < 0) {
      r.marker = s.marker == 0x100 ? 0xD9 : s.marker;
      r.p = const_cast<uint8_t*>(s.marker == 0x100 ? s.markerAt : s.markerAt + 2);
      r.unread = 8;
      return kBlockLost;
    }
    p = s.markerAt;
  } else {
    p = s.p;
    bits = s.n;
    if (!s.stuffed) {
      // Without stuffing, bits map straight to bytes: 13 unused bits mean going back 2 bytes, with
      // 5 bits unread in the first of them.
      int back = (bits >> 3) + ((bits & 7) ? 1 : 0);
      r.p = const_cast<uint8_t*>(p - back);
      r.unread = (bits & 7) ? (bits & 7) : 8;
      return 0;
    }
  }
  int k = bits >> 3, rem = bits & 7;
  for (int i = 0; i < k; ++i) StepBack(p, s.start);
  if (rem) {
    StepBack(p, s.start);
    r.unread = rem;
  } else {
    r.unread = 8;
  }
  r.p = const_cast<uint8_t*>(p);
  return 0;
}

inline void Drop(Bits& s, int l) {
  s.acc <<= l;
  s.n -= l;
}

// Symbol by the lookup; -1 for a code without entry.
inline int32_t Sym(Bits& s, const HuffLookup* t) {
  uint32_t e = t->e[s.acc >> 56];
  if (e <= 0x3FFF) {
    if (e == 0) return -1;
    Drop(s, int(e & 63));
    return int32_t(e >> 6);
  }
  int ex = int(e & 63);
  uint32_t idx = uint32_t((s.acc << 8) >> (64 - ex));
  uint32_t e2 = t->e[(e >> 6) + idx];
  if (e2 == 0) return -1;
  Drop(s, 8 + int(e2 & 63));
  return int32_t(e2 >> 6);
}

inline uint32_t Raw(Bits& s, int k) {
  // k must be at least 1, since a shift by 64 is undefined; callers test for zero first.
  uint32_t v = uint32_t(s.acc >> (64 - k));
  Drop(s, k);
  return v;
}

inline int32_t Extend(uint32_t v, int k) {
  // The lower half of the range stands for negative values: with k = 3, 5 stays 5 and 2 becomes 2
  // - 8 + 1 = -5.
  return v < (1u << (k - 1)) ? int32_t(v) - (1 << k) + 1 : int32_t(v);
}

inline int32_t Lose(BitReader& r, Bits& s) {
  End(r, s);
  r.lost = true;
  return kBlockLost;
}

}  // namespace

namespace {

// One sequential block from the bits in `s`: 0, or kBlockLost after a corrupt code (the bits are
// then given back and the reader marked lost). A block that needed bits past a marker is found by
// MarkerReached.
inline int32_t BaselineBits(BitReader& r, Bits& s, int16_t* block, const BlockTables& t, int16_t* pred,
                            int32_t limit, int32_t* last) {
  int32_t diff;
  int32_t f = t.dc->fast[s.acc >> (64 - kFastBits)];
  if (f & 0xFF) {
    Drop(s, f & 0xFF);
    diff = f >> 16;
  } else {
    int32_t cat = Sym(s, t.dc);
    if (cat < 0 || cat > 15) return Lose(r, s);
    diff = cat ? Extend(Raw(s, cat), cat) : 0;
  }
  *pred = int16_t(uint16_t(*pred) + uint16_t(diff));
  block[0] = *pred;
  int32_t lastPos = 0;
  const int32_t* fast = t.ac->fast;
  for (int k = 1; k <= 63;) {
    Need(s);
    int32_t fa = fast[s.acc >> (64 - kFastBits)];
    if (fa & 0xFF) {
      Drop(s, fa & 0xFF);
      if (fa & (1 << 12)) break;  // end of block
      // A run in corrupt data can carry k beyond 63. The comparison with limit then prevents both
      // the table access and the store, so limit must not exceed 63.
      k += (fa >> 8) & 15;
      if (k <= limit) {
        block[kZigzagToNatural[k]] = int16_t(fa >> 16);
        lastPos = k;
      }
      ++k;
      continue;
    }
    int32_t sym = Sym(s, t.ac);
    if (sym < 0) return Lose(r, s);
    int run = sym >> 4, size = sym & 15;
    if (size) {
      k += run;
      if (k <= limit) {
        block[kZigzagToNatural[k]] = int16_t(Extend(Raw(s, size), size));
        lastPos = k;
      } else {
        Drop(s, size);
      }
      ++k;
    } else {
      if (sym == 0) break;
      k += 16;
    }
  }
  *last = lastPos;
  return 0;
}

inline bool MarkerReached(const Bits& s) {
  return s.marker != 0 && s.n - s.pad < 0;
}

}  // namespace

// Only nonzero AC coefficients are written, so the block must come in zeroed, and a lost block may
// keep what was stored before the failure. Nothing is refilled here: the look-ahead has to be
// restored before the call, as ReaderMaybeRefill does.
int32_t DecodeBaseline(BitReader& r, int16_t* block, const BlockTables& t, int16_t* pred, int32_t limit,
                       int32_t* last) {
  *last = 0;
  if (r.marker || r.lost || !t.dc || !t.ac) return kBlockLost;
  Bits s;
  Begin(r, s);
  if (BaselineBits(r, s, block, t, pred, limit, last)) return kBlockLost;
  if (End(r, s)) return kBlockLost;
  return 0;
}

void DecodeBaselineMcu(BitReader& r, const McuBlock* blocks, int32_t count, int32_t limit, int32_t* last,
                       uint8_t* lost) {
  // Each block starts as lost and is cleared only on completion, so the early returns below need
  // no further marking.
  for (int32_t i = 0; i < count; ++i) last[i] = 0, lost[i] = 1;
  if (r.marker || r.lost) return;
  Bits s;
  Begin(r, s);
  for (int32_t i = 0; i < count; ++i) {
    const McuBlock& b = blocks[i];
    if (!b.tables.dc || !b.tables.ac) continue;  // lost, as alone: nothing taken
    if (!r.end && s.p - r.buf >= r.window) {
      // Keep the look-ahead in front of the block: give the bits back, refill, take them again.
      End(r, s);
      ReaderRefill(r);
      Begin(r, s);
    }
    if (BaselineBits(r, s, b.block, b.tables, b.pred, limit, &last[i])) return;  // the rest is lost too
    if (MarkerReached(s)) {
      End(r, s);
      return;
    }
    lost[i] = 0;
  }
  End(r, s);
}

int32_t DecodeDcFirst(BitReader& r, int16_t* block, const BlockTables& t, int16_t* pred) {
  if (r.marker || r.lost || !t.dc) return kBlockLost;
  Bits s;
  Begin(r, s);
  int32_t cat = Sym(s, t.dc);
  if (cat < 0 || cat > 15) return Lose(r, s);
  int32_t diff = cat ? Extend(Raw(s, cat), cat) : 0;
  *pred = int16_t(uint16_t(*pred) + uint16_t(diff));
  block[0] = int16_t(uint16_t(*pred) << r.al);
  return End(r, s) ? kBlockLost : 0;
}

int32_t DecodeDcRefine(BitReader& r, int16_t* block) {
  if (r.marker || r.lost) return kBlockLost;
  Bits s;
  Begin(r, s);
  // The OR suits both signs in two's complement: with al = 0, a set bit turns 10 into 11 and -6
  // into -5.
  if (Raw(s, 1)) block[0] = int16_t(block[0] | (1 << r.al));
  return End(r, s) ? kBlockLost : 0;
}

int32_t DecodeAcFirst(BitReader& r, int16_t* block, const BlockTables& t) {
  if (r.marker || r.lost || !t.ac) return kBlockLost;
  if (r.eobrun > 0) {
    --r.eobrun;
    return 0;
  }
  Bits s;
  Begin(r, s);
  for (int k = r.ss; k <= r.se; ++k) {
    Need(s);
    int32_t sym = Sym(s, t.ac);
    if (sym < 0) return Lose(r, s);
    int run = sym >> 4, size = sym & 15;
    if (size) {
      k += run;
      int32_t v = Extend(Raw(s, size), size);
      // A run can carry k past se, up to 63 + 15 = 78 when se is 63. The cap allows index 79, so
      // kZigzagToNatural needs 80 entries.
      block[kZigzagToNatural[k > 79 ? 79 : k]] = int16_t(uint32_t(v) << r.al);
    } else {
      if (run < 15) {
        int32_t eob = 1 << run;
        if (run) eob += int32_t(Raw(s, run));
        // eobrun leaves out the current block: run 2 with the bits 11 means 4 + 3 = 7 blocks, this
        // one and 6 more.
        r.eobrun = eob - 1;
        break;
      }
      k += 15;
    }
  }
  return End(r, s) ? kBlockLost : 0;
}

int32_t DecodeAcRefine(BitReader& r, int16_t* block, const BlockTables& t) {
  if (r.marker || r.lost || !t.ac) return kBlockLost;
  const int32_t p1 = 1 << r.al;
  const int32_t m1 = -p1;
  Bits s;
  Begin(r, s);
  int k = r.ss;
  const int se = r.se;
  if (r.eobrun == 0) {
    for (; k <= se; ++k) {
      Need(s);
      int32_t sym = Sym(s, t.ac);
      if (sym < 0) return Lose(r, s);
      int run = sym >> 4, size = sym & 15;
      int32_t value = 0;
      if (size) {
        if (size != 1) {
          End(r, s);
          r.lost = true;
          return JpegBadData;
        }
        value = Raw(s, 1) ? p1 : m1;
      } else if (run != 15) {
        // Here the count includes the current block, because the tail below first refines the rest
        // of this block and then takes it off.
        r.eobrun = 1 << run;
        if (run) r.eobrun += int32_t(Raw(s, run));
        break;
      }
      while (k <= se) {
        int16_t* c = block + kZigzagToNatural[k];
        // Nonzero coefficients take a correction bit and do not count towards the run; zero ones
        // do. When the run is used up, k rests on the zero position that receives value. For run
        // 15 without a value that is the 16th zero, which the outer ++k passes over.
        if (*c != 0) {
          Need(s);
          // The test of p1 keeps a coefficient from getting the same bit twice. The step goes away
          // from zero: with p1 = 1, 6 becomes 7 and -6 becomes -7.
          if (Raw(s, 1) && (*c & p1) == 0) *c = int16_t(*c >= 0 ? *c + p1 : *c + m1);
        } else {
          if (--run < 0) break;
        }
        ++k;
      }
      if (value) block[kZigzagToNatural[k > 79 ? 79 : k]] = int16_t(value);
    }
  }
  if (r.eobrun > 0) {
    for (; k <= se; ++k) {
      int16_t* c = block + kZigzagToNatural[k];
      if (*c != 0) {
        Need(s);
        if (Raw(s, 1) && (*c & p1) == 0) *c = int16_t(*c >= 0 ? *c + p1 : *c + m1);
      }
    }
    --r.eobrun;
  }
  return End(r, s) ? kBlockLost : 0;
}

}  // namespace jpeg
