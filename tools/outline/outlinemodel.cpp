// Writes the outline model file: the generator's score tables (OutlineModelGen.h, NOT trained), with
// the stage-1 section replaced by the trained score tables when --stage1 names them (the file that
// tools/outline/trainpoints writes with the engine's built-in stage-1 learners).
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/outline/OutlineModel.h"
#include "engine/outline/OutlineModelGen.h"

int main(int argc, char** argv) {
  std::string out, stage1;
  for (int32_t i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--stage1") == 0 && i + 1 < argc) {
      stage1 = argv[++i];
    } else if (out.empty() && argv[i][0] != '-') {
      out = argv[i];
    } else {
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    fprintf(stderr, "usage: %s <out.dat> [--stage1 stage1-scores.bin]\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  if (!stage1.empty()) {
    FILE* in = fopen(stage1.c_str(), "rb");
    std::vector<uint8_t> section(LINETH_OFFSET_STAGE3 + 1);
    const size_t got = in ? fread(section.data(), 1, section.size(), in) : 0;
    if (in) fclose(in);
    if (got != LINETH_OFFSET_STAGE3) {
      fprintf(stderr, "%s: expected the %u bytes of the stage-1 section\n", stage1.c_str(),
              static_cast<unsigned>(LINETH_OFFSET_STAGE3));
      return 1;
    }
    memcpy(file.data() + LINETH_OFFSET_STAGE1, section.data(), LINETH_OFFSET_STAGE3);
  }
  FILE* f = fopen(out.c_str(), "wb");
  if (!f || fwrite(file.data(), 1, file.size(), f) != file.size() || fclose(f) != 0) {
    fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  printf("%s: %zu bytes, %u score tables (%s)\n", out.c_str(), file.size(),
         static_cast<unsigned>(LINETH_MODEL_TABLES),
         stage1.empty() ? "generator data, not trained" : "stage 1 trained, the other stages generator data");
  return 0;
}
