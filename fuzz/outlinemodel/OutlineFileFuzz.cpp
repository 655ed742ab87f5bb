// Fuzzes what the stage loaders read from the outline model file (the learners' score tables of
// stages 1, 3 and 4 and the lip stage's mouth check, plain pass and lip cascades) and the fits that
// use them. The generated file stays in memory; each input overwrites part of one stage's section,
// the stage is loaded from it with the built-in tables into a pool that lives as long as the run,
// every classifier is scored on a patch and, for one input in sixteen (by a hash of the input), the
// stage is fitted on a small sheet; then the bytes are put back.
//
// Input: byte 0 picks the stage (1, 3, 4 or 5 by b % 4); bytes 1-4 give an offset into the stage's
// section (little-endian), whose low three bits also pick the points the fit searches and whose low
// two bytes place the scored windows; the rest is written there.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "engine/outline/OutlineModel.h"
#include "engine/outline/OutlineModelGen.h"
#include "fuzz/outlinemodel/StagePool.h"
#include "fuzz/outlinemodel/StageRun.h"

namespace {

struct Fixture {
  const std::vector<uint8_t> pristine = Lineth_GenerateModelFile(1);
  std::vector<uint8_t> file = pristine;
  stagerun::Sheet sheet;
  stagerun::StagePool pool;
  stagerun::Patch patch{sheet};
};

struct Section {
  int32_t stage;
  size_t begin, end;
};
constexpr Section kSections[4] = {
    {1, LINETH_OFFSET_STAGE1, LINETH_OFFSET_STAGE3},
    {3, LINETH_OFFSET_STAGE3, LINETH_OFFSET_STAGE4},
    {4, LINETH_OFFSET_STAGE4, LINETH_OFFSET_MOUTH_CHECK},
    {5, LINETH_OFFSET_MOUTH_CHECK, LINETH_MODEL_FILE_BYTES},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fx;
  if (size < 5) return 0;
  const Section& s = kSections[data[0] % 4];
  uint32_t offset;
  memcpy(&offset, data + 1, 4);
  const size_t at = s.begin + offset % (s.end - s.begin);
  const size_t n = std::min(size - 5, s.end - at);
  memcpy(fx.file.data() + at, data + 5, n);
  stagerun::LoadAndFit(s.stage, fx.pool, fx.file.data(), fx.file.size(), Lineth_BuiltinStageTables(s.stage),
                       fx.sheet, fx.patch, offset, stagerun::FitThis(data, size));
  memcpy(fx.file.data() + at, fx.pristine.data() + at, n);
  return 0;
}
