#pragma once
// Why a JPEG stream is refused: reads the headers (up to the frame header) of a stream the decoder
// answered "unsupported" for and names the property it does not decode (coding process, sample
// precision, component count, sampling factors), for messages to the user.

#include <cstddef>
#include <cstdint>
#include <string>

namespace jpeg {

// The unsupported property of the stream in `data`, e.g. "arithmetic coding (SOF9)" or "sampling
// factors Y 1x1, Cb 2x2, Cr 2x2: chroma sampled more finely than luma"; empty when the headers
// show nothing this decoder refuses (or cannot be read).
std::string JpegUnsupportedReason(const uint8_t* data, size_t size);

}  // namespace jpeg
