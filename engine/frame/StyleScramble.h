// The scrambling of image files embedded in style templates.
//
// A scrambled file is the three bytes "Vel" followed by the scrambled bytes of the original file. The
// scrambling is a byte-wise stream cipher with cipher-text chaining, keyed by the length of the
// scrambled part (n, the file's length minus the three marker bytes):
//   state_0 = KVX_SCRAMBLE_KEY ^ n (n as uint32; a zero state becomes KVX_SCRAMBLE_KEY)
//   state_i = xorshift32(state_{i-1})         (x ^= x << 13; x ^= x >> 17; x ^= x << 5)
//   k_i     = the top byte of state_i
//   c_i     = (p_i ^ k_i) + c_{i-1}  (mod 256), c_{-1} = KVX_SCRAMBLE_CHAIN
// and unscrambling runs it backwards: p_i = (c_i - c_{i-1}) ^ k_i. Both work in place and accept any
// length, 0 included. It only keeps the embedded images from being picked out of a template with a
// file viewer; it is no protection against a reader who has this header.
//
// The style-template writer scrambles with KVX_ScrambleStyleFile; the engine's template reader
// unscrambles with KVX_UnscrambleStyleFile before handing the file to the caller's decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr char KVX_SCRAMBLE_MARKER[3] = {'V', 'e', 'l'};
inline constexpr size_t KVX_SCRAMBLE_MARKER_BYTES = 3;
inline constexpr uint32_t KVX_SCRAMBLE_KEY = 0x4B565853u;  // "KVXS"
inline constexpr uint8_t KVX_SCRAMBLE_CHAIN = 0xA5u;

// True when the file begins with the marker "Vel".
inline bool KVX_IsScrambledStyleFile(const uint8_t* bytes, size_t length) {
  return length >= KVX_SCRAMBLE_MARKER_BYTES && std::memcmp(bytes, KVX_SCRAMBLE_MARKER, 3) == 0;
}

namespace kvx_scramble_detail {

inline uint32_t Seed(size_t n) {
  const uint32_t s = KVX_SCRAMBLE_KEY ^ static_cast<uint32_t>(n);
  return s ? s : KVX_SCRAMBLE_KEY;
}

inline uint32_t Next(uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

}  // namespace kvx_scramble_detail

// Scrambles n bytes in place (the part after the marker; the marker itself is written by the caller).
inline void KVX_ScrambleStyleFile(uint8_t* bytes, size_t n) {
  uint32_t state = kvx_scramble_detail::Seed(n);
  uint8_t previous = KVX_SCRAMBLE_CHAIN;
  for (size_t i = 0; i < n; ++i) {
    state = kvx_scramble_detail::Next(state);
    const uint8_t key = static_cast<uint8_t>(state >> 24);
    previous = static_cast<uint8_t>((bytes[i] ^ key) + previous);
    bytes[i] = previous;
  }
}

// Undoes KVX_ScrambleStyleFile on n bytes in place.
inline void KVX_UnscrambleStyleFile(uint8_t* bytes, size_t n) {
  uint32_t state = kvx_scramble_detail::Seed(n);
  uint8_t previous = KVX_SCRAMBLE_CHAIN;
  for (size_t i = 0; i < n; ++i) {
    state = kvx_scramble_detail::Next(state);
    const uint8_t key = static_cast<uint8_t>(state >> 24);
    const uint8_t cipher = bytes[i];
    bytes[i] = static_cast<uint8_t>(static_cast<uint8_t>(cipher - previous) ^ key);
    previous = cipher;
  }
}
