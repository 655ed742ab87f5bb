// A model file for the refinement's tests: the fixed sections' size (zeros) followed by one round
// whose weights are zero and whose bias moves every point by (bx, by) in the normalised frame.
#pragma once

#include <string.h>

#include <cstdint>
#include <vector>

#include "engine/outline/OutlineModel.h"
#include "engine/outline/Refine.h"

inline std::vector<uint8_t> ModelWithRefiner(float bx, float by) {
  std::vector<float> f(190 + LINETH_REFINE_INPUTS + 190 * LINETH_REFINE_INPUTS + 190, 0.0f);
  Lineth_RefineReference(f.data());
  for (int32_t i = 0; i < 95; ++i) {
    f[f.size() - 190 + 2 * i] = bx;
    f[f.size() - 190 + 2 * i + 1] = by;
  }
  std::vector<uint8_t> file(LINETH_MODEL_FILE_BYTES + 12 + f.size() * sizeof(float), 0);
  uint8_t* head = file.data() + LINETH_MODEL_FILE_BYTES;
  memcpy(head, "LRF1", 4);
  head[4] = LINETH_REFINE_INPUTS & 0xFF;
  head[5] = LINETH_REFINE_INPUTS >> 8;
  head[8] = LINETH_REFINE_OUTPUTS;
  memcpy(head + 12, f.data(), f.size() * sizeof(float));
  return file;
}
