// Fuzzes the JPEG decoder through every decoding route.
#include <cstddef>
#include <cstdint>

#include "fuzz/jpeg/JpegDecoderExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return ExerciseJpegDecoder(data, size);
}
