/*
 * Checks the inflater against streams made by zlib, and against hand-made broken ones. Compress
 * produces a zlib stream, Inflater owns a ready state and its window, and InflateAll drives the
 * state in slices of chosen sizes until it returns something other than kPngInflateOk. Callers
 * compare both that final status and the bytes written.
 */
#include "codec/png/PngInflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data, int level,
                              int strategy = Z_DEFAULT_STRATEGY) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy);
  // The bound plus some slack lets a single deflate call with Z_FINISH write the whole stream.
  std::vector<uint8_t> out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Owns the state and the window it points to. Clearing the state has to come first, as it would
// wipe wbits and window, and the reset runs once both are set. The window is 2^15 = 32768 bytes to
// match wbits 15.
struct Inflater {
  std::unique_ptr<PngInflateState> state = std::make_unique<PngInflateState>();
  std::vector<uint8_t> window = std::vector<uint8_t>(32768);
  Inflater() {
    *state = PngInflateState{};
    state->wbits = 15;
    state->window = window.data();
    PngInflateReset(state.get());
  }
};

// Feeds the input in slices of `inStep` bytes and drains the output in slices of `outStep`,
// which forces the machine to stop and resume at arbitrary points.
int32_t InflateAll(const std::vector<uint8_t>& in, size_t expected, size_t inStep, size_t outStep,
                   std::vector<uint8_t>* out) {
  Inflater inf;
  PngInflateState* s = inf.state.get();
  // The spare byte shows up output that is too long, and gives an empty stream some output space
  // while its trailer is read.
  out->assign(expected + 1, 0);
  size_t inPos = 0;
  size_t outPos = 0;
  for (int guard = 0; guard < 100000000; ++guard) {
    // New input is given only once the last slice is used up. When the input has run out, availIn
    // stays 0 and a stream that wants more ends with kPngInflateNoProgress.
    if (s->availIn == 0 && inPos < in.size()) {
      s->nextIn = in.data() + inPos;
      s->availIn = static_cast<uint32_t>(std::min(inStep, in.size() - inPos));
      inPos += s->availIn;
    }
    s->nextOut = out->data() + outPos;
    s->availOut = static_cast<uint32_t>(std::min(outStep, out->size() - outPos));
    const uint32_t before = s->availOut;
    const int32_t r = PngInflate(s);
    // The drop in availOut is the number of bytes written. Cutting the vector to that total lets a
    // plain comparison catch short output too.
    outPos += before - s->availOut;
    if (r != kPngInflateOk) {
      out->resize(outPos);
      return r;
    }
  }
  // Reached only if the inflater keeps answering kPngInflateOk, so an endless loop becomes a
  // failed test.
  return 99;
}

std::vector<uint8_t> Sample(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  // Repetitive text-like data with random stretches: long matches, literals and far distances.
  for (size_t i = 0; i < n; ++i) {
    // Copies from 32669 to 32768 bytes back, at the edge of the 32 KB window. The 40000 limit
    // keeps the index inside the vector, as 300 does for the near copies of 1 to 300 bytes.
    if (i > 40000 && rng() % 4 == 0)
      v[i] = v[i - 32768 + rng() % 100];
    else if (i > 300 && rng() % 3 == 0)
      v[i] = v[i - 1 - rng() % 300];
    else
      v[i] = static_cast<uint8_t>(rng() % 20 + 'a');
  }
  return v;
}

TEST(PngInflate, MatchesZlibAcrossLevelsAndSlicing) {
  // 200000 bytes go round the 32 KB window about six times, so wrapping is covered. The fixed seed
  // gives the same data on each run.
  const auto data = Sample(200000, 7);
  // Level 0 gives stored blocks, Z_FIXED the built-in codes, Z_HUFFMAN_ONLY literals without
  // matches and Z_RLE matches at distance 1. Output steps below the longest match of 258 force a
  // stop in the middle of a copy.
  struct Case {
    int level;
    int strategy;
    size_t inStep, outStep;
  } cases[] = {{0, Z_DEFAULT_STRATEGY, 8192, 100000},
               {1, Z_DEFAULT_STRATEGY, 1, 7},
               {6, Z_DEFAULT_STRATEGY, 8192, 301},
               {9, Z_DEFAULT_STRATEGY, 3, 1},
               {6, Z_FIXED, 8192, 8192},
               {6, Z_HUFFMAN_ONLY, 17, 1000},
               {6, Z_RLE, 8192, 257}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " strategy " << c.strategy);
    const auto z = Compress(data, c.level, c.strategy);
    std::vector<uint8_t> out;
    ASSERT_EQ(InflateAll(z, data.size(), c.inStep, c.outStep, &out), kPngInflateEnd);
    ASSERT_EQ(out, data);
  }
}

TEST(PngInflate, EmptyAndTinyStreams) {
  // 0 is a stream with a trailer and no data; 258 is the longest match length in deflate.
  for (size_t n : {0u, 1u, 2u, 258u}) {
    std::vector<uint8_t> data(n, 'x');
    std::vector<uint8_t> out;
    EXPECT_EQ(InflateAll(Compress(data, 9), n, 1, 1, &out), kPngInflateEnd);
    EXPECT_EQ(out, data);
  }
}

TEST(PngInflate, RefusesCorruptStreams) {
  const auto data = Sample(5000, 3);
  const auto good = Compress(data, 6);
  std::vector<uint8_t> out;

  auto badAdler = good;
  badAdler.back() ^= 1;
  EXPECT_EQ(InflateAll(badAdler, data.size(), 8192, 8192, &out), kPngInflateDataError);

  auto bigWindow = good;  // window size field 8 (64 KB)
  bigWindow[0] = 0x88;
  // Makes the header check pass so that the window size alone is at fault: 0x8800 leaves 3 modulo
  // 31, so the second byte is 28.
  bigWindow[1] = static_cast<uint8_t>(31 - (0x88 * 256) % 31);
  EXPECT_EQ(InflateAll(bigWindow, data.size(), 8192, 8192, &out), kPngInflateDataError);

  std::vector<uint8_t> badHeader = {0x78, 0x9D, 0x03, 0x00};  // check bits wrong
  // 0x789C is a multiple of 31; 0x789D leaves 1.
  EXPECT_EQ(InflateAll(badHeader, 0, 8192, 8192, &out), kPngInflateDataError);

  std::vector<uint8_t> blockType3 = {0x78, 0x9C, 0x07, 0x00};
  // 0x07 has the final bit set and then type 3, which deflate reserves.
  EXPECT_EQ(InflateAll(blockType3, 0, 8192, 8192, &out), kPngInflateDataError);

  std::vector<uint8_t> storedMismatch = {0x78, 0x9C, 0x01, 0x05, 0x00, 0xFA, 0xFE};
  // A stored block repeats its length inverted: 0x0005 needs 0xFFFA, and the bytes here give
  // 0xFEFA.
  EXPECT_EQ(InflateAll(storedMismatch, 10, 8192, 8192, &out), kPngInflateDataError);

  // Fixed block: distance 1 with nothing written before it.
  std::vector<uint8_t> farBack = {0x78, 0x9C, 0x03, 0x02, 0x00};
  // After the final bit and type 1 come seven bits for symbol 257 (length 3) and five zero bits
  // for distance 1.
  EXPECT_EQ(InflateAll(farBack, 10, 8192, 8192, &out), kPngInflateDataError);
}

TEST(PngInflate, StateErrorsAndNoProgress) {
  EXPECT_EQ(PngInflate(nullptr), kPngInflateStateError);
  EXPECT_EQ(PngInflateReset(nullptr), kPngInflateStateError);
  Inflater inf;
  uint8_t byte = 0;
  inf.state->nextOut = &byte;
  inf.state->availOut = 1;
  inf.state->nextIn = nullptr;
  inf.state->availIn = 0;
  // A null input pointer is fine while availIn is 0; with 3 bytes claimed, the same pointer is a
  // state error.
  EXPECT_EQ(PngInflate(inf.state.get()), kPngInflateNoProgress);
  inf.state->availIn = 3;
  EXPECT_EQ(PngInflate(inf.state.get()), kPngInflateStateError);
  // Back to the input that gave kPngInflateNoProgress, so the state error that follows can only
  // come from the mode.
  inf.state->availIn = 0;
  inf.state->mode = 16;
  EXPECT_EQ(PngInflate(inf.state.get()), kPngInflateStateError);
}

TEST(PngInflate, SingleDistanceCodeOfLengthOneIsAccepted) {
  // zlib emits a lone distance code for data with one repeated distance.
  std::vector<uint8_t> data;
  // The text repeats every 8 bytes, and all letters move up by one every 700 bytes, which brings
  // in fresh literals while the repeat distance stays 8.
  for (int i = 0; i < 3000; ++i) data.push_back(static_cast<uint8_t>("abcdefgh"[i % 8] + (i / 700)));
  std::vector<uint8_t> out;
  // A lone code of length one leaves half the code space unused, so a check that insists on
  // complete distance codes would refuse this valid stream.
  ASSERT_EQ(InflateAll(Compress(data, 9), data.size(), 5, 33, &out), kPngInflateEnd);
  EXPECT_EQ(out, data);
}

}  // namespace
