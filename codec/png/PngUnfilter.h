#pragma once
// PNG row unfiltering (Sub, Up, Average, Paeth). The SSSE3 form, chosen at start-up when the
// processor has it, takes 3- and 4-byte pixels a pixel a step and gives the plain form's bytes.

#include <cstdint>

namespace png_unfilter {

// Undoes filter `type` (1..4) on the n bytes of `row` against the previous row `prev` (zeros for
// the first row of a pass), bpp bytes a pixel (at least 1). Other types leave the row as it is.
using UnfilterFn = void (*)(int type, uint8_t* row, const uint8_t* prev, uint32_t n, uint32_t bpp);

void UnfilterPlain(int type, uint8_t* row, const uint8_t* prev, uint32_t n, uint32_t bpp);
// Null when the processor lacks SSSE3.
UnfilterFn UnfilterSsse3();
extern const UnfilterFn kUnfilter;

}  // namespace png_unfilter
