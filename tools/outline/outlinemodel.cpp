// Writes an outline model file of the stated layout from the generator (OutlineModelGen.h). The data
// is NOT trained: it gives the stages valid tables until the trained file replaces it.
#include <stdio.h>

#include <vector>

#include "engine/outline/OutlineModel.h"
#include "engine/outline/OutlineModelGen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <out.dat>\n", argv[0]);
    return 2;
  }
  const std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  FILE* f = fopen(argv[1], "wb");
  if (!f || fwrite(file.data(), 1, file.size(), f) != file.size() || fclose(f) != 0) {
    fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  printf("%s: %zu bytes, %u score tables (generator data, not trained)\n", argv[1], file.size(),
         static_cast<unsigned>(LINETH_MODEL_TABLES));
  return 0;
}
