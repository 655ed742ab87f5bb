// Fuzzes the stage-table reader, the five stage loaders and the outline model file's size check.
// Whatever model loads (into a pool that lives as long as the run) has the classifiers whose
// learners the input changed scored on a patch (all of them when it changed the enable bytes or cut
// something short) and, for one input in sixteen (by a hash of the input), the stage's fit run on a
// small sheet. The tables and the file stay in memory: an input changes them in place and its bytes
// are put back afterwards; a cut leaves the bytes past the cut unreadable instead of copying the rest.
//
// Input: byte 0 picks the stage (1 + b % 5) and the damage ((b >> 3) % 3: 0 overwrite part of the
// stage's generated tables, 1 cut the tables short, 2 cut the model file short); bytes 1-4 give an
// offset (little-endian), whose low three bits also pick the points the fit searches and whose low
// two bytes place the scored windows; the rest is written into the tables at that offset (damage 0).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "engine/outline/OutlineFit.h"
#include "engine/outline/OutlineModelGen.h"
#include "fuzz/outlinemodel/StagePool.h"
#include "fuzz/outlinemodel/StageRun.h"

namespace {

struct Fixture {
  std::vector<uint8_t> file = Lineth_GenerateModelFile(1);
  std::vector<uint8_t> pristine[5];
  std::vector<uint8_t> tables[5];
  stagerun::Sheet sheet;
  stagerun::StagePool pool;
  stagerun::Patch patch{sheet};
  Fixture() {
    for (int32_t s = 1; s <= 5; ++s) tables[s - 1] = pristine[s - 1] = Lineth_GenerateStageTables(s, 1);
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
  std::vector<uint8_t>& tables = fx.tables[stage - 1];
  size_t tablesSize = tables.size(), fileSize = fx.file.size();
  size_t at = 0, n = 0;
  stagerun::Touched touched = stagerun::Touched::All();
  switch (damage) {
    case 0:
      at = offset % tables.size();
      n = std::min(size - 5, tables.size() - at);
      memcpy(tables.data() + at, data + 5, n);
      break;
    case 1:
      tablesSize = offset % tables.size();
      break;
    default:
      fileSize = offset % (fx.file.size() + 1);
      break;
  }
  {
    const stagerun::CutShort cutTables(tables.data(), tablesSize, tables.size());
    const stagerun::CutShort cutFile(fx.file.data(), fileSize, fx.file.size());
    Lineth_StageTables t;
    if (Lineth_ReadStageTables(stage, tables.data(), tablesSize, &t) == 0) {
      // Past the enable bytes a write changes the records of some learners (or the shape models
      // and thresholds, which only the fit reads).
      if (damage == 0 && at >= static_cast<size_t>(t.descriptors - tables.data())) {
        touched = {};
        const auto learners = static_cast<size_t>(t.learners);
        auto add = [&](const uint8_t* base, size_t stride) {
          if (base) touched.AddRecords(static_cast<size_t>(base - tables.data()), stride, learners, at, n);
        };
        add(t.descriptors, 5);
        add(t.bounds, 8);
        add(t.scores, LINETH_TABLE_BYTES);
      }
      stagerun::LoadAndFit(stage, fx.pool, fx.file.data(), fileSize, &t, fx.sheet, fx.patch, offset, touched,
                           stagerun::FitThis(data, size));
    }
  }
  memcpy(tables.data() + at, fx.pristine[stage - 1].data() + at, n);
  return 0;
}
