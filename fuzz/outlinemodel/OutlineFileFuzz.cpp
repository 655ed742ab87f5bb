// Fuzzes what the stages read from the outline model file (the learners' score tables of stages 1,
// 3 and 4 and the lip stage's mouth check, plain pass and lip cascades) and the fits that use them.
//
// The loaders read the file in one way only: each learner copies its 64-byte table, whatever the
// bytes are. So the four stages are loaded once from the generated file into a pool that lives as
// long as the run, and an input reloads just the tables it overwrote: the bytes are written into
// the file, each learner that reads one of those tables copies it again, as the loader does, and
// those learners' classifiers are scored on a patch. For one input in sixteen (by a hash of the
// input) the stage is fitted on a small sheet. Then the file and the tables are put back. Which
// learner reads which table, the j-th in loading order the section's j-th, is checked against the
// loader at the start: each stage is also loaded from a copy of the file whose every table carries
// its own number, and a learner that read another table stops the run.
//
// Input: byte 0 picks the stage (1, 3, 4 or 5 by b % 4); bytes 1-4 give an offset into the stage's
// section (little-endian), whose low three bits also pick the points the fit searches and whose low
// two bytes place the scored windows; the rest (up to a classifier's 50 tables) is written there.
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

// At most this much of an input is written: one write covers a whole classifier of stages 1 to 4
// and several lip cascades; more reaches nothing new, and every table written is reloaded.
constexpr size_t kMaxWrite = size_t{kStageLearners} * LINETH_TABLE_BYTES;

// The table a learner reads, in the file's order: the learner and the classifier it scores in.
struct Reader {
  const Lineth_PointClassifier* classifier = nullptr;
  int32_t learner = -1;
};

struct Section {
  int32_t stage;
  size_t begin, end;
  Lineth_StageModel* model = nullptr;
  std::vector<Reader> readers;  // one per table of the section
};

// Each table's first score is its number in the file, its second a mark.
constexpr int16_t kMark = 0x5A5A;
std::vector<uint8_t> NumberedFile() {
  std::vector<uint8_t> file(LINETH_MODEL_FILE_BYTES);
  for (size_t t = 0; t < LINETH_MODEL_TABLES; ++t) {
    const int16_t head[2] = {static_cast<int16_t>(t), kMark};
    memcpy(file.data() + t * LINETH_TABLE_BYTES, head, sizeof(head));
  }
  return file;
}

struct Fixture {
  const std::vector<uint8_t> pristine = Lineth_GenerateModelFile(1);
  std::vector<uint8_t> file = pristine;
  stagerun::Sheet sheet;
  stagerun::StagePool pool;
  stagerun::Patch patch{sheet};
  Section sections[4] = {
      {1, LINETH_OFFSET_STAGE1, LINETH_OFFSET_STAGE3, nullptr, {}},
      {3, LINETH_OFFSET_STAGE3, LINETH_OFFSET_STAGE4, nullptr, {}},
      {4, LINETH_OFFSET_STAGE4, LINETH_OFFSET_MOUTH_CHECK, nullptr, {}},
      {5, LINETH_OFFSET_MOUTH_CHECK, LINETH_MODEL_FILE_BYTES, nullptr, {}},
  };

  Fixture() {
    static_assert(LINETH_MODEL_TABLES <= 0x8000);
    const std::vector<uint8_t> numbered = NumberedFile();
    stagerun::StagePool scratch;
    for (Section& s : sections) {
      s.model = Lineth_LoadStageWith(s.stage, pool.Manager(), pristine.data(), pristine.size(),
                                     Lineth_BuiltinStageTables(s.stage));
      Lineth_StageModel* marked = Lineth_LoadStageWith(s.stage, scratch.Manager(), numbered.data(),
                                                       numbered.size(), Lineth_BuiltinStageTables(s.stage));
      if (!s.model || !marked) __builtin_trap();
      // Learner j in loading order reads table j of the section.
      stagerun::ForEachClassifier(s.stage, s.model, [&](const Lineth_PointClassifier* c) {
        for (int32_t k = 0; k < c->learnerCount; ++k) s.readers.push_back({c, k});
      });
      size_t j = 0;
      const size_t first = s.begin / LINETH_TABLE_BYTES;
      stagerun::ForEachClassifier(s.stage, marked, [&](const Lineth_PointClassifier* c) {
        for (int32_t k = 0; k < c->learnerCount; ++k, ++j) {
          const int16_t* head = c->learners[k]->scores;
          if (head[1] != kMark || static_cast<size_t>(static_cast<uint16_t>(head[0])) != first + j)
            __builtin_trap();
        }
      });
      if (j != s.readers.size() || j != (s.end - s.begin) / LINETH_TABLE_BYTES) __builtin_trap();
      Lineth_FreeStage(s.stage, &marked, scratch.Manager());
    }
    pool.Seal();
  }

  // Copies tables [first, last] of the section from bytes into the learners that read them, as the
  // loader does, and scores each classifier they belong to once when pick is given.
  void Reload(const Section& s, const uint8_t* bytes, size_t first, size_t last, const uint32_t* pick) const {
    const Lineth_PointClassifier* scored = nullptr;
    for (size_t t = first; t <= last; ++t) {
      const Reader& r = s.readers[t];
      const size_t tableBytes =
          std::min<size_t>(2 * static_cast<size_t>(r.classifier->binCount), LINETH_TABLE_BYTES);
      memcpy(const_cast<int16_t*>(r.classifier->learners[r.learner]->scores),
             bytes + s.begin + t * LINETH_TABLE_BYTES, tableBytes);
      if (pick && r.classifier != scored) {
        stagerun::Score(r.classifier, patch, *pick);
        scored = r.classifier;
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fx;
  if (size < 5) return 0;
  const Section& s = fx.sections[data[0] % 4];
  uint32_t offset;
  memcpy(&offset, data + 1, 4);
  const size_t at = s.begin + offset % (s.end - s.begin);
  const size_t n = std::min({size - 5, kMaxWrite, s.end - at});
  memcpy(fx.file.data() + at, data + 5, n);
  const size_t first = (at - s.begin) / LINETH_TABLE_BYTES;
  const size_t last = n ? (at + n - 1 - s.begin) / LINETH_TABLE_BYTES : first;
  fx.Reload(s, fx.file.data(), first, last, &offset);
  if (stagerun::FitThis(data, size))
    stagerun::Fit(s.stage, s.model, fx.sheet, static_cast<int32_t>(offset % 8));
  memcpy(fx.file.data() + at, fx.pristine.data() + at, n);
  fx.Reload(s, fx.pristine.data(), first, last, nullptr);
  return 0;
}
