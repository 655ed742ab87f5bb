/*
 * Decompresses a zlib stream (header, deflate blocks, Adler-32) piece by piece from and into
 * buffers the caller supplies. PngInflate is a state machine: it copies the bit buffer and
 * pointers into locals, works until input or output runs out, then stores them back so that the
 * next call resumes in the same mode. Build turns code lengths into lookup tables placed in the
 * state's codes array, and the decoding modes follow these. Matches reaching back past the current
 * call's output read from a circular window, which is refreshed as a call ends. PngInflateReset
 * has to run before a new stream.
 */
#include "codec/png/PngInflate.h"

#include <cstring>

namespace {

constexpr uint16_t kLenBase[31] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
                                   35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
// 16 plus the number of extra bits. Symbol 265 (index 8) has 17 and base 11: one extra bit chooses
// length 11 or 12. The last two entries lack the 16 bit and have the 64 bit, so symbols 286 and
// 287 decode as errors.
constexpr uint8_t kLenOp[31] = {16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 18, 18, 18, 18,
                                19, 19, 19, 19, 20, 20, 20, 20, 21, 21, 21, 21, 16, 76, 66};
constexpr uint16_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769, 1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
// Same scheme as kLenOp; distance symbols 30 and 31 carry 64 and are rejected when met.
constexpr uint8_t kDistOp[32] = {16, 16, 16, 16, 17, 17, 18, 18, 19, 19, 20, 20, 21, 21, 22, 22,
                                 23, 23, 24, 24, 25, 25, 26, 26, 27, 27, 28, 28, 29, 29, 64, 64};
// The order in which a dynamic block sends the lengths of its code length code; those it leaves
// out at the end count as zero.
constexpr uint8_t kLenLenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Huffman codes arrive first bit first, while the bit buffer is read from its low end, so table
// indexes need the code mirrored: 110 of length 3 becomes 011.
uint32_t Reverse(uint32_t code, uint32_t len) {
  uint32_t r = 0;
  for (uint32_t i = 0; i < len; ++i) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

// Packs a symbol as op, bits, val. Op 0 is a plain value, 16 and up a base with (op & 15) extra
// bits, 64 an invalid code, 96 the end of a block. Ops 1 to 15 are left for the sub-table links
// Build makes, which is how the decoders tell them apart.
PngCode EntryFor(int32_t kind, uint32_t sym, uint32_t bits) {
  const uint8_t b = static_cast<uint8_t>(bits);
  if (kind == 0) return {0, b, static_cast<uint16_t>(sym)};
  if (kind == 1) {
    if (sym < 256) return {0, b, static_cast<uint16_t>(sym)};
    if (sym == 256) return {96, b, 0};
    return {kLenOp[sym - 257], b, kLenBase[sym - 257]};
  }
  return {kDistOp[sym], b, kDistBase[sym]};
}

// Canonical Huffman table: a root table of 2^root entries indexed by the next root bits (least
// significant first) and sub-tables for longer codes linked from their root entries.
int32_t Build(int32_t kind, const uint16_t* lens, uint32_t n, uint32_t root, PngCode* table, uint32_t space,
              uint32_t* rootOut, uint32_t* usedOut, uint16_t* work) {
  // Returns 0, 1 when the table does not fit in space, or -1 when the lengths form no acceptable
  // code. count[0] collects the unused symbols.
  uint16_t count[16] = {};
  for (uint32_t i = 0; i < n; ++i) count[lens[i] & 15]++;
  uint32_t max = 15;
  while (max >= 1 && count[max] == 0) --max;
  // No symbol has a code, as in a block without matches. The table is accepted, but both of its
  // entries are invalid, so the error comes only if the stream uses it.
  if (max == 0) {
    if (space < 2) return 1;
    table[0] = table[1] = PngCode{64, 1, 0};
    *rootOut = 1;
    *usedOut = 2;
    return 0;
  }
  uint32_t min = 1;
  while (count[min] == 0) ++min;
  // Codes no longer than max need no wider index; the caller must use the width returned through
  // rootOut.
  if (root > max) root = max;
  if (root < min) root = min;
  // left counts the codes still free at each length. Lengths 1, 2, 2 give 1 then 0, a complete
  // code; three codes of length 1 give -1, more than the bits can tell apart.
  int32_t left = 1;
  for (uint32_t len = 1; len <= 15; ++len) {
    left <<= 1;
    left -= count[len];
    if (left < 0) return -1;
  }
  // An incomplete code is accepted only as a single one-bit code, and not for the code length
  // code.
  if (left > 0 && (kind == 0 || max != 1)) return -1;

  // Counting sort: work receives the symbols by length and, within a length, by symbol number, the
  // order in which canonical codes are handed out.
  uint16_t offs[16];
  offs[1] = 0;
  for (uint32_t len = 1; len < 15; ++len) offs[len + 1] = static_cast<uint16_t>(offs[len] + count[len]);
  uint32_t total = 0;
  for (uint32_t sym = 0; sym < n; ++sym) {
    if (lens[sym] != 0) {
      work[offs[lens[sym]]++] = static_cast<uint16_t>(sym);
      ++total;
    }
  }

  const uint32_t rootSize = 1u << root;
  if (rootSize > space) return 1;
  // Patterns that no code claims stay invalid.
  for (uint32_t i = 0; i < rootSize; ++i) table[i] = PngCode{64, 1, 0};
  uint32_t used = rootSize;
  uint16_t remaining[16];
  std::memcpy(remaining, count, sizeof remaining);

  uint32_t code = 0;
  uint32_t prevLen = 0;
  int64_t curPrefix = -1;
  PngCode* sub = nullptr;
  uint32_t subBits = 0;
  for (uint32_t k = 0; k < total; ++k) {
    const uint32_t sym = work[k];
    const uint32_t len = lens[sym];
    // Next canonical code, widened with zeros when the length grows: lengths 1, 2, 2 give 0, 10,
    // 11.
    if (k == 0)
      code = 0;
    else
      code = (code + 1) << (len - prevLen);
    prevLen = len;
    const uint32_t rev = Reverse(code, len);
    // The index bits beyond a short code belong to whatever follows it, so its entry is repeated
    // for all their values. With root 3, a mirrored two-bit code 1 fills entries 1 and 5.
    if (len <= root) {
      const PngCode e = EntryFor(kind, sym, len);
      for (uint32_t i = rev; i < rootSize; i += 1u << len) table[i] = e;
    } else {
      // Long codes sharing their first root bits come one after another in this order, so one
      // sub-table is open at a time.
      const uint32_t prefix = code >> (len - root);
      if (static_cast<int64_t>(prefix) != curPrefix) {
        // Widens the sub-table until the codes not yet placed fill it or the longest length is
        // reached. With root 8 and lengths 9, 10, 10 left, it starts at one bit, has one slot
        // over, and ends at two bits, four entries.
        uint32_t curr = len - root;
        int32_t room = 1 << curr;
        while (curr + root < max) {
          room -= remaining[curr + root];
          if (room <= 0) break;
          ++curr;
          room <<= 1;
        }
        if (used + (1u << curr) > space) return 1;
        sub = table + used;
        for (uint32_t i = 0; i < (1u << curr); ++i) sub[i] = PngCode{64, 1, 0};
        // Link entry: op is the sub-table's index width, bits the root bits to drop, val the
        // offset from the start of this table. The width is at most 7 for a root of 8, so it
        // cannot be mistaken for another op.
        table[rev & (rootSize - 1)] =
            PngCode{static_cast<uint8_t>(curr), static_cast<uint8_t>(root), static_cast<uint16_t>(used)};
        used += 1u << curr;
        subBits = curr;
        curPrefix = prefix;
      }
      // Sub-table entries count only the bits after the root, since the decoder drops the root
      // bits separately.
      const uint32_t subLen = len - root;
      const PngCode e = EntryFor(kind, sym, subLen);
      for (uint32_t i = rev >> root; i < (1u << subBits); i += 1u << subLen) sub[i] = e;
    }
    remaining[len]--;
  }
  *rootOut = root;
  *usedOut = used;
  return 0;
}

// Tables for blocks with the predefined code. All 288 and 32 symbols are included, even those that
// decode as errors, because Build refuses an incomplete code. The roots equal the longest lengths,
// 9 and 5, so no sub-tables arise and the arrays are filled exactly.
struct FixedTables {
  PngCode len[512];
  PngCode dist[32];
  FixedTables() {
    uint16_t lens[288];
    uint16_t work[288];
    uint32_t root = 0;
    uint32_t used = 0;
    for (int i = 0; i < 144; ++i) lens[i] = 8;
    for (int i = 144; i < 256; ++i) lens[i] = 9;
    for (int i = 256; i < 280; ++i) lens[i] = 7;
    for (int i = 280; i < 288; ++i) lens[i] = 8;
    Build(1, lens, 288, 9, len, 512, &root, &used, work);
    for (int i = 0; i < 32; ++i) lens[i] = 5;
    Build(2, lens, 32, 5, dist, 32, &root, &used, work);
  }
};

// Built on first use and then shared, read-only, by all decoders.
const FixedTables& Fixed() {
  static const FixedTables tables;
  return tables;
}

// Continues a running checksum: a sums the bytes, b sums the values of a. Starting from 1, the
// byte 97 gives 0x00620062.
uint32_t Adler32(uint32_t adler, const uint8_t* data, uint32_t n) {
  uint32_t a = adler & 0xFFFF;
  uint32_t b = adler >> 16;
  while (n > 0) {
    // 5552 bytes is the longest run for which b cannot overflow 32 bits before the modulo.
    uint32_t chunk = n < 5552 ? n : 5552;
    n -= chunk;
    for (; chunk >= 8; chunk -= 8, data += 8) {
      a += data[0], b += a;
      a += data[1], b += a;
      a += data[2], b += a;
      a += data[3], b += a;
      a += data[4], b += a;
      a += data[5], b += a;
      a += data[6], b += a;
      a += data[7], b += a;
    }
    while (chunk--) {
      a += *data++;
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  return (b << 16) | a;
}

// Appends the n bytes that end at end to the circular window. wnext is the next write position and
// whave the number of valid bytes; until the window has filled once, the two are equal.
void UpdateWindow(PngInflateState* s, const uint8_t* end, uint32_t n) {
  if (s->wsize == 0) {
    s->wsize = 1u << s->wbits;
    s->wnext = 0;
    s->whave = 0;
  }
  if (n >= s->wsize) {
    std::memcpy(s->window, end - s->wsize, s->wsize);
    s->wnext = 0;
    s->whave = s->wsize;
    return;
  }
  // Fills up to the window's end first, then wraps. With wsize 32768, wnext 32760 and n 20, 8
  // bytes go to the end, 12 to the start, and wnext becomes 12.
  uint32_t dist = s->wsize - s->wnext;
  if (dist > n) dist = n;
  std::memcpy(s->window + s->wnext, end - n, dist);
  n -= dist;
  if (n > 0) {
    std::memcpy(s->window, end - n, n);
    s->wnext = n;
    s->whave = s->wsize;
  } else {
    s->wnext += dist;
    if (s->wnext == s->wsize) s->wnext = 0;
    if (s->whave < s->wsize) s->whave += dist;
  }
}

}  // namespace

int32_t PngInflateBuildTable(PngInflateState* s, int32_t kind, uint32_t first, uint32_t count,
                             const PngCode** table, uint32_t* rootBits) {
  // Code length codes have at most 7 bits, so root 7 spares them sub-tables.
  const uint32_t root = kind == 0 ? 7 : 8;
  uint32_t space = static_cast<uint32_t>(s->codes + kPngCodeSpace - s->next);
  // Keeps the length table from using up the room of the distance table, which is built behind it.
  if (kind == 1 && space > 1455) space = 1455;
  uint32_t used = 0;
  const int32_t r = Build(kind, s->lens + first, count, root, s->next, space, rootBits, &used, s->work);
  if (r != 0) return r;
  *table = s->next;
  // next moves only on success, so the following table starts right after this one.
  s->next += used;
  return 0;
}

// Leaves the buffers, window and wbits as the caller set them. Zeroing wsize makes UpdateWindow
// start the window afresh, and 1 is the Adler-32 starting value.
int32_t PngInflateReset(PngInflateState* s) {
  if (s == nullptr) return kPngInflateStateError;
  s->totalIn = s->totalOut = 0;
  s->mode = PngInflHeader;
  s->last = 0;
  s->wsize = s->whave = s->wnext = 0;
  s->hold = s->bits = 0;
  s->lencode = s->distcode = s->next = s->codes;
  s->check = 1;
  return 0;
}

int32_t PngInflate(PngInflateState* s) {
  if (s == nullptr || s->nextOut == nullptr || (s->nextIn == nullptr && s->availIn != 0) ||
      s->mode > PngInflBad)
    return kPngInflateStateError;
  const uint8_t* next = s->nextIn;
  uint32_t have = s->availIn;
  uint8_t* put = s->nextOut;
  uint32_t left = s->availOut;
  uint32_t hold = s->hold;
  uint32_t bits = s->bits;
  const uint32_t in = have;
  const uint32_t out = left;
  uint8_t* adlerFrom = put;
  uint8_t* const begin = put;
  int32_t ret = kPngInflateOk;

// With no input left, this jumps out with mode and the bits gathered so far intact, and the next
// call enters the same case from its top. A case must therefore gather what it needs before it
// changes state that a second pass would misread.
#define PULLBYTE()                                  \
  do {                                              \
    if (have == 0) goto leave;                      \
    --have;                                         \
    hold += static_cast<uint32_t>(*next++) << bits; \
    bits += 8;                                      \
  } while (0)
#define NEEDBITS(n)                                     \
  do {                                                  \
    while (bits < static_cast<uint32_t>(n)) PULLBYTE(); \
  } while (0)
#define BITS(n) (hold & ((1u << (n)) - 1))
#define DROPBITS(n) \
  do {              \
    hold >>= (n);   \
    bits -= (n);    \
  } while (0)
// Bad is a lasting mode: the default case reports the data error now and on later calls.
#define BAD()             \
  do {                    \
    s->mode = PngInflBad; \
    goto again;           \
  } while (0)

  for (;;) {
  again:
    switch (s->mode) {
      case PngInflHeader: {
        NEEDBITS(16);
        const uint32_t cmf = hold & 0xFF;
        const uint32_t flg = (hold >> 8) & 0xFF;
        // The two header bytes, read big-endian, must divide by 31, the method must be 8 and the
        // window must not exceed wbits. 0x78 0x9C passes: 30876 is 31 x 996, and 7 + 8 asks for 15
        // bits.
        if (((cmf << 8) + flg) % 31 != 0 || (cmf & 15) != 8 || (cmf >> 4) + 8 > s->wbits) BAD();
        s->check = 1;
        hold = 0;
        bits = 0;
        s->mode = PngInflType;
        break;
      }
      case PngInflType:
        // last belongs to the block just finished. The checksum starts on a byte boundary, so the
        // rest of the current byte is dropped.
        if (s->last) {
          DROPBITS(bits & 7);
          s->mode = PngInflCheck;
          break;
        }
        // All three bits are gathered before last is stored; a pause in between would make the
        // next pass take this block for the end.
        NEEDBITS(3);
        s->last = BITS(1);
        DROPBITS(1);
        switch (BITS(2)) {
          case 0:
            s->mode = PngInflStored;
            break;
          case 1:
            s->lencode = Fixed().len;
            s->lenbits = 9;
            s->distcode = Fixed().dist;
            s->distbits = 5;
            s->mode = PngInflLen;
            break;
          case 2:
            s->mode = PngInflTable;
            break;
          default:
            s->mode = PngInflBad;
        }
        DROPBITS(2);
        break;
      case PngInflStored:
        // Stored data starts on a byte boundary. On resuming, bits is already a multiple of 8 and
        // nothing more is dropped.
        DROPBITS(bits & 7);
        NEEDBITS(32);
        // The length is followed by its complement: 5 comes as 0x0005, 0xFFFA.
        if ((hold & 0xFFFF) != ((hold >> 16) ^ 0xFFFF)) BAD();
        s->length = hold & 0xFFFF;
        hold = 0;
        bits = 0;
        s->mode = PngInflCopy;
        break;
      case PngInflCopy: {
        if (s->length == 0) {
          s->mode = PngInflType;
          break;
        }
        // The bit buffer is empty here, so bytes can be copied straight from the input, as many as
        // both buffers allow.
        uint32_t copy = s->length;
        if (copy > have) copy = have;
        if (copy > left) copy = left;
        if (copy == 0) goto leave;
        std::memcpy(put, next, copy);
        have -= copy;
        next += copy;
        left -= copy;
        put += copy;
        s->length -= copy;
        break;
      }
      case PngInflTable:
        NEEDBITS(14);
        s->nlen = BITS(5) + 257;
        DROPBITS(5);
        s->ndist = BITS(5) + 1;
        DROPBITS(5);
        s->ncode = BITS(4) + 4;
        DROPBITS(4);
        if (s->nlen > 286 || s->ndist > 30) BAD();
        s->have = 0;
        s->mode = PngInflLenLens;
        break;
      case PngInflLenLens:
        while (s->have < s->ncode) {
          NEEDBITS(3);
          s->lens[kLenLenOrder[s->have++]] = static_cast<uint16_t>(BITS(3));
          DROPBITS(3);
        }
        while (s->have < 19) s->lens[kLenLenOrder[s->have++]] = 0;
        // Drops the previous block's tables.
        s->next = s->codes;
        if (PngInflateBuildTable(s, 0, 0, 19, &s->lencode, &s->lenbits) != 0) BAD();
        s->have = 0;
        s->mode = PngInflCodeLens;
        break;
      case PngInflCodeLens: {
        while (s->have < s->nlen + s->ndist) {
          PngCode here;
          for (;;) {
            // The lookup may use bits that have not arrived and read as zero. The entry counts
            // only once its own length is covered by the bits held.
            here = s->lencode[BITS(s->lenbits)];
            if (here.bits <= bits) break;
            PULLBYTE();
          }
          if (here.op == 64) BAD();
          if (here.val < 16) {
            DROPBITS(here.bits);
            s->lens[s->have++] = here.val;
            continue;
          }
          uint32_t len = 0;
          uint32_t copy = 0;
          if (here.val == 16) {
            // Code and repeat count are needed together before anything is dropped, so that a
            // pause can repeat the lookup.
            NEEDBITS(here.bits + 2);
            DROPBITS(here.bits);
            if (s->have == 0) BAD();
            len = s->lens[s->have - 1];
            copy = 3 + BITS(2);
            DROPBITS(2);
          } else if (here.val == 17) {
            NEEDBITS(here.bits + 3);
            DROPBITS(here.bits);
            copy = 3 + BITS(3);
            DROPBITS(3);
          } else {
            NEEDBITS(here.bits + 7);
            DROPBITS(here.bits);
            copy = 11 + BITS(7);
            DROPBITS(7);
          }
          // A run may cross from the literal/length codes into the distance codes, but not past
          // both.
          if (s->have + copy > s->nlen + s->ndist) BAD();
          while (copy--) s->lens[s->have++] = static_cast<uint16_t>(len);
        }
        // The code length table has done its work, so its space is reused for the two real tables.
        s->next = s->codes;
        if (PngInflateBuildTable(s, 1, 0, s->nlen, &s->lencode, &s->lenbits) != 0) BAD();
        if (PngInflateBuildTable(s, 2, s->nlen, s->ndist, &s->distcode, &s->distbits) != 0) BAD();
        s->mode = PngInflLen;
        break;
      }
      case PngInflLen: {
        // The quick path for large buffers; close to the end of either one, the code below it goes
        // on one step at a time.
        if (have >= 8 && left >= 258) {
          // Inner loop: at least eight input bytes and room for the longest match, so no check
          // per bit. The bits sit in a 64-bit accumulator refilled a word at a time (at least 56
          // bits after a refill: a whole length and distance pair with their extra bits).
          const uint8_t* const inLast = next + have - 7;
          uint8_t* const outStart = put;
          uint8_t* const outEnd = put + left;
          uint8_t* const outLast = outEnd - 257;
          const PngCode* const lcode = s->lencode;
          const PngCode* const dcode = s->distcode;
          const uint64_t lmask = (uint64_t{1} << s->lenbits) - 1, dmask = (uint64_t{1} << s->distbits) - 1;
          const uint32_t wsize = s->wsize, whave = s->whave, wnext = s->wnext;
          const uint8_t* const window = s->window;
          uint64_t acc = hold;
          uint32_t n = bits;
          // Refill: the next eight bytes behind the bits held; only whole bytes taken count. A
          // code pair needs at most 48 bits, so the refill waits until fewer are held.
          const auto refill = [&] {
            uint64_t word;
            std::memcpy(&word, next, 8);
            // Relies on little-endian byte order. With n = 20, five bytes are taken and n becomes
            // 60, which is 20 | 56. Bits above n may already be set from a byte not counted; the
            // next refill ORs the same values over them.
            acc |= word << n;
            next += (63 - n) >> 3;
            n |= 56;
          };
          do {
            if (n < 48) refill();
            PngCode here = lcode[acc & lmask];
            // Link: drop the root bits and look again in the sub-table.
            if (here.op != 0 && (here.op & 0xF0) == 0) {
              acc >>= here.bits;
              n -= here.bits;
              here = lcode[here.val + (acc & ((1u << here.op) - 1))];
            }
            acc >>= here.bits;
            n -= here.bits;
            if (here.op == 0) {
              *put++ = static_cast<uint8_t>(here.val);
              // Goes to the loop condition, so the input and output limits are tested after a
              // literal too.
              continue;
            }
            if (!(here.op & 16)) {
              s->mode = here.op == 96 ? PngInflType : PngInflBad;
              break;
            }
            uint32_t len = here.val;
            uint32_t extra = here.op & 15;
            if (extra) {
              len += static_cast<uint32_t>(acc & ((1u << extra) - 1));
              acc >>= extra;
              n -= extra;
            }
            // Up to 15 + 5 bits were used since the refill: 36 or more remain, enough for a
            // distance code (at most 15 bits) and its extra bits (at most 13).
            here = dcode[acc & dmask];
            if (here.op != 0 && (here.op & 0xF0) == 0) {
              acc >>= here.bits;
              n -= here.bits;
              here = dcode[here.val + (acc & ((1u << here.op) - 1))];
            }
            acc >>= here.bits;
            n -= here.bits;
            if (!(here.op & 16)) {
              s->mode = PngInflBad;
              break;
            }
            uint32_t dist = here.val;
            extra = here.op & 15;
            if (extra) {
              dist += static_cast<uint32_t>(acc & ((1u << extra) - 1));
              acc >>= extra;
              n -= extra;
            }
            // Valid history is the window from earlier calls plus what this call has written.
            if (dist > whave + static_cast<uint32_t>(put - begin)) {
              s->mode = PngInflBad;
              break;
            }
            if (dist >= 8 && dist <= static_cast<uint32_t>(put - begin) &&
                outEnd - put >= std::ptrdiff_t(len) + 8) {
              // Inside this call's output and at least eight bytes back: eight bytes a step (a step
              // never reads what it writes); the last step may write up to seven bytes beyond the
              // match, which later output overwrites.
              const uint8_t* from = put - dist;
              uint8_t* const stop = put + len;
              do {
                uint64_t chunk;
                std::memcpy(&chunk, from, 8);
                std::memcpy(put, &chunk, 8);
                put += 8;
                from += 8;
              } while (put < stop);
              put = stop;
              continue;
            }
            while (len > 0) {
              const uint32_t produced = static_cast<uint32_t>(put - begin);
              const uint8_t* from;
              uint32_t copy;
              // Starts in the window. With wnext 100 and 150 bytes to go back, the first 50 come
              // from the window's end, the next 100 from its start, and the rest of the match from
              // the output.
              if (dist > produced) {
                copy = dist - produced;
                if (copy > wnext) {
                  copy -= wnext;
                  from = window + (wsize - copy);
                } else {
                  from = window + (wnext - copy);
                }
                if (copy > len) copy = len;
              } else {
                from = put - dist;
                copy = len;
              }
              len -= copy;
              // Byte by byte, because source and target may overlap: distance 1 repeats the last
              // byte.
              do {
                *put++ = *from++;
              } while (--copy);
            }
          } while (next < inLast && put < outLast);
          // Whole bytes not yet used go back to the input.
          const uint32_t giveBack = n >> 3;
          next -= giveBack;
          n -= giveBack << 3;
          bits = n;
          // The mask clears bits that refill left above the count; PULLBYTE adds new bytes there
          // and would otherwise corrupt them.
          hold = static_cast<uint32_t>(acc & ((uint64_t{1} << bits) - 1));
          have = static_cast<uint32_t>(inLast + 7 - next);
          left -= static_cast<uint32_t>(put - outStart);
          break;
        }
        PngCode here;
        for (;;) {
          here = s->lencode[BITS(s->lenbits)];
          if (here.bits <= bits) break;
          PULLBYTE();
        }
        if (here.op != 0 && (here.op & 0xF0) == 0) {
          const PngCode link = here;
          for (;;) {
            // The root bits stay in the buffer until the sub-table entry is complete, so a pause
            // can start again from the root.
            here = s->lencode[link.val + (BITS(link.bits + link.op) >> link.bits)];
            if (static_cast<uint32_t>(link.bits + here.bits) <= bits) break;
            PULLBYTE();
          }
          DROPBITS(link.bits);
        }
        DROPBITS(here.bits);
        if (here.op == 0) {
          // The value is saved under a mode of its own, so a full output buffer loses nothing.
          s->length = here.val;
          s->mode = PngInflLit;
        } else if (here.op == 96) {
          s->mode = PngInflType;
        } else if (here.op & 64) {
          s->mode = PngInflBad;
        } else {
          s->length = here.val;
          s->extra = here.op & 15;
          s->mode = PngInflLenExt;
        }
        break;
      }
      case PngInflLenExt:
        if (s->extra) {
          NEEDBITS(s->extra);
          s->length += BITS(s->extra);
          DROPBITS(s->extra);
        }
        s->mode = PngInflDist;
        break;
      case PngInflDist: {
        PngCode here;
        for (;;) {
          here = s->distcode[BITS(s->distbits)];
          if (here.bits <= bits) break;
          PULLBYTE();
        }
        if (here.op != 0 && (here.op & 0xF0) == 0) {
          const PngCode link = here;
          for (;;) {
            here = s->distcode[link.val + (BITS(link.bits + link.op) >> link.bits)];
            if (static_cast<uint32_t>(link.bits + here.bits) <= bits) break;
            PULLBYTE();
          }
          DROPBITS(link.bits);
        }
        DROPBITS(here.bits);
        if (here.op & 64) BAD();
        s->offset = here.val;
        s->extra = here.op & 15;
        s->mode = PngInflDistExt;
        break;
      }
      case PngInflDistExt:
        if (s->extra) {
          NEEDBITS(s->extra);
          s->offset += BITS(s->extra);
          DROPBITS(s->extra);
        }
        // out - left is the output of this call, which is not yet in the window.
        if (s->offset > s->whave + (out - left)) BAD();
        s->mode = PngInflMatch;
        break;
      case PngInflMatch: {
        // A match may be spread over several passes and calls: length shrinks while offset stays,
        // and after a return the earlier output is found in the window.
        if (left == 0) goto leave;
        uint32_t copy = out - left;
        const uint8_t* from;
        if (s->offset > copy) {
          copy = s->offset - copy;
          if (copy > s->wnext) {
            copy -= s->wnext;
            from = s->window + (s->wsize - copy);
          } else {
            from = s->window + (s->wnext - copy);
          }
          if (copy > s->length) copy = s->length;
        } else {
          from = put - s->offset;
          copy = s->length;
        }
        if (copy > left) copy = left;
        left -= copy;
        s->length -= copy;
        do {
          *put++ = *from++;
        } while (--copy);
        if (s->length == 0) s->mode = PngInflLen;
        break;
      }
      case PngInflLit:
        if (left == 0) goto leave;
        *put++ = static_cast<uint8_t>(s->length);
        --left;
        s->mode = PngInflLen;
        break;
      case PngInflCheck: {
        NEEDBITS(32);
        // Adds output not yet summed; moving adlerFrom keeps the exit code from counting it twice.
        s->check = Adler32(s->check, adlerFrom, static_cast<uint32_t>(put - adlerFrom));
        adlerFrom = put;
        // The stored sum is big-endian: bytes 00 62 00 62 sit in hold as 0x62006200 and are turned
        // into 0x00620062.
        const uint32_t stored =
            ((hold & 0xFF) << 24) | ((hold & 0xFF00) << 8) | ((hold >> 8) & 0xFF00) | (hold >> 24);
        hold = 0;
        bits = 0;
        if (stored != s->check) BAD();
        s->mode = PngInflDone;
        break;
      }
      case PngInflDone:
        ret = kPngInflateEnd;
        goto leave;
      default:
        ret = kPngInflateDataError;
        goto leave;
    }
  }

leave:
  if (put != adlerFrom) s->check = Adler32(s->check, adlerFrom, static_cast<uint32_t>(put - adlerFrom));
  s->nextIn = next;
  s->availIn = have;
  s->nextOut = put;
  s->availOut = left;
  s->hold = hold;
  s->bits = bits;
  // Keeps history for the next call. A stream completed in one call skips this, as no later match
  // can need it.
  if (out != left && (s->wsize != 0 || s->mode < PngInflCheck) && s->window != nullptr)
    UpdateWindow(s, put, out - left);
  s->totalIn += in - have;
  s->totalOut += out - left;
  // Neither input nor output moved, so the caller must supply more of one before calling again.
  if (in == have && out == left && ret == kPngInflateOk) ret = kPngInflateNoProgress;
  return ret;
#undef PULLBYTE
#undef NEEDBITS
#undef BITS
#undef DROPBITS
#undef BAD
}
