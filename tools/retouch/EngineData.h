// The engine's data beside the program: its model files, and the decoder of the image files that
// style templates embed.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/KarvexFace.h"

namespace retouch {

// The engine's data files: "outline.dat" and "makeup_basic.dat" of the data folder.
struct ModelFiles {
  std::vector<uint8_t> outline;
  std::vector<uint8_t> makeup;
};
bool ReadModelFiles(const std::string& dataDir, ModelFiles* out, std::string* error);

// Decodes an image file embedded in a style template (8-bit grey or 24-bit BGR rows padded to 4
// bytes, allocated from the manager). The engine's decode callback.
int DecodeTemplateImage(MemMgr* mgr, const uint8_t* bytes, int length, uint8_t** pixels, int* width,
                        int* height, int* bitsPerPixel);

}  // namespace retouch
