// Writes the detector's model area to a file and prints where every block lies.
//
// The area is the trained one the engine carries (tools/train builds it): the lighting table and
// every view and verification block at its offset, pairs with their mirrored second blocks.
// Usage: detectmodel <out.bin>
#include <stdio.h>

#include <vector>

#include "engine/detect/Cascade.h"
#include "engine/detect/ModelArea.h"
#include "tools/common/ToolCli.h"

namespace {

const toolcli::Tool kTool{
    "detectmodel",
    "Usage: detectmodel OUT.bin",
    "Writes the face detector's built-in model area to OUT.bin and lists where every block lies.",
    {}};

void List(const char* kind, const ModelBlockInfo* blocks, int count, bool rect) {
  const uint8_t* area = ModelArea();
  for (int m = 0; m < count; ++m) {
    const ModelBlockInfo& b = blocks[m];
    const bool second = b.pairFirst >= 0;
    const size_t size =
        rect ? RectCascadeBlockSize(area + b.offset, second) : PointCascadeBlockSize(area + b.offset, second);
    printf("%s%-2d offset %8u  stages %2d  bytes %7zu  %s\n", kind, m, b.offset, b.stages, size,
           second ? "second of pair" : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  if (argc != 2) return toolcli::UsageError(kTool, "expected the output file");
  const uint8_t* area = ModelArea();
  if (!area) {
    fprintf(stderr, "the model area cannot be generated\n");
    return 1;
  }
  FILE* f = fopen(argv[1], "wb");
  if (!f) {
    perror(argv[1]);
    return 1;
  }
  const size_t size = ModelAreaSize();
  const bool ok = fwrite(area, 1, size, f) == size;
  if (fclose(f) != 0 || !ok) {
    fprintf(stderr, "%s: write failed\n", argv[1]);
    return 1;
  }
  printf("lighting table: offset 0, 65536 bytes\n");
  List("VR", kVerifyModels, kVerifyModelCount, true);
  List("view ", kViewModels, kViewModelCount, false);
  printf("%zu bytes written to %s\n", size, argv[1]);
  return 0;
}
