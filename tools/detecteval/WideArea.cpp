// The model area of detectevalwide: the detector as built, but with its area read from the file
// named by LUMETRIX_WIDE_AREA and view 11 read from the block buildarea --appended-view11 wrote
// after the area, which may be larger than view 11's slot. For measuring what a block would find
// with more room than the layout gives it; the engine itself never loads such an area.
//
// These definitions stand in for the engine's area and layout objects, which the link then leaves
// out of the static library.
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/detect/ModelArea.h"
#include "tools/train/Train.h"

// The layout as built, under another name, for every block but view 11.
#define kViewModels kBuiltinViewModels
#include "engine/detect/ModelLayout.cpp"
#undef kViewModels

namespace {

ModelBlockInfo WideBlock(int m) {
  if (m != 11) return kBuiltinViewModels[m];
  return {train::kAppendedView11Offset, kBuiltinViewModels[11].stages, -1, 0, false};
}

const std::vector<uint8_t>& WideArea() {
  static const std::vector<uint8_t> area = [] {
    std::vector<uint8_t> bytes;
    const char* path = getenv("LUMETRIX_WIDE_AREA");
    if (!path || !*path) {
      fprintf(stderr, "detectevalwide: LUMETRIX_WIDE_AREA names no area file\n");
      exit(2);
    }
    std::ifstream f(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (bytes.size() <= train::kAppendedView11Offset) {
      fprintf(stderr, "detectevalwide: %s holds no appended view 11 block\n", path);
      exit(2);
    }
    return bytes;
  }();
  return area;
}

}  // namespace

const ModelBlockInfo kViewModels[kViewModelCount] = {
    WideBlock(0),  WideBlock(1),  WideBlock(2),  WideBlock(3),  WideBlock(4),  WideBlock(5),
    WideBlock(6),  WideBlock(7),  WideBlock(8),  WideBlock(9),  WideBlock(10), WideBlock(11),
    WideBlock(12), WideBlock(13), WideBlock(14), WideBlock(15),
};

size_t ModelAreaSize() {
  return WideArea().size();
}

const uint8_t* ModelArea() {
  return WideArea().data();
}
