// Fuzzes the stage-table reader, the five stage loaders and the outline model file's size check, and
// runs the stage's fit on a small sheet with whatever model loads.
//
// Input: byte 0 picks the stage (1 + b % 5) and the damage ((b >> 3) % 3: 0 overwrite part of the
// stage's generated tables, 1 cut the tables short, 2 cut the model file short); bytes 1-4 give an
// offset (little-endian); the rest is written into the tables at that offset (damage 0).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "engine/outline/OutlineFit.h"
#include "engine/outline/OutlineModelGen.h"

namespace {

struct Fixture {
  std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  std::vector<uint8_t> tables[5];
  std::vector<uint8_t> pixels = std::vector<uint8_t>(400 * 240 * 2);
  Fixture() {
    for (int32_t s = 1; s <= 5; ++s) tables[s - 1] = Lineth_GenerateStageTables(s, 1);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fx;
  if (size < 5) return 0;
  const int32_t stage = 1 + data[0] % 5;
  const int32_t damage = (data[0] >> 3) % 3;
  uint32_t offset;
  memcpy(&offset, data + 1, 4);
  std::vector<uint8_t> tables = fx.tables[stage - 1];
  size_t fileSize = fx.file.size();
  switch (damage) {
    case 0: {
      const size_t at = offset % tables.size();
      const size_t n = std::min(size - 5, tables.size() - at);
      memcpy(tables.data() + at, data + 5, n);
      break;
    }
    case 1:
      tables.resize(offset % tables.size());
      break;
    default:
      fileSize = offset % (fx.file.size() + 1);
      break;
  }
  Lineth_StageTables t;
  if (Lineth_ReadStageTables(stage, tables.data(), tables.size(), &t) != 0) return 0;
  Lineth_StageModel* model = Lineth_LoadStageWith(stage, nullptr, fx.file.data(), fileSize, &t);
  if (model) {
    Lineth_SheetImage sheet{LINETH_FMT_YUYV, fx.pixels.data(), 400, 240, 800};
    const Lineth_FaceBox face{100, 40, 200, 200};
    int32_t points[95][2];
    for (int32_t i = 0; i < 95; ++i) points[i][0] = 120 + (i * 7) % 160, points[i][1] = 60 + (i * 11) % 150;
    const Lineth_SheetKeys keys{0,
                                {{140, 100},
                                 {125, 80},
                                 {180, 78},
                                 {180, 101},
                                 {220, 101},
                                 {222, 78},
                                 {276, 81},
                                 {260, 100},
                                 {165, 185},
                                 {200, 175},
                                 {235, 185},
                                 {200, 195},
                                 {110, 150},
                                 {290, 150},
                                 {200, 232},
                                 {200, 150}}};
    const Lineth_RotationRecord rotation{1, 0, 200, 0, 1, 140};
    const Lineth_CropRecord crop{0, 0, 400, 400};
    if (stage == 1) Lineth_FitStage1(model, nullptr, &sheet, &face, points, nullptr, 1, 1, &keys);
    if (stage == 2) Lineth_FitStage2(model, nullptr, &sheet, &face, points, nullptr, 1, 1);
    if (stage == 3) Lineth_FitStage3(model, nullptr, &sheet, &face, points, nullptr, 1, 1);
    if (stage == 4) Lineth_FitStage4(model, nullptr, &sheet, &face, points, nullptr, 1, 1);
    if (stage == 5) Lineth_FitStage5(model, nullptr, &sheet, &face, points, nullptr, 1, 1, &rotation, &crop);
  }
  Lineth_FreeStage(stage, &model, nullptr);
  return 0;
}
