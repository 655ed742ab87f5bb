/*
 * Reads ten table files from one folder into a set of records and hands out pointers into that
 * set. The first call that needs a table reads them all through TheTables, and what that reading
 * found, good or bad, stands for the rest of the run. Learner and shape files are checked as they
 * are read, the cascades by a trial load once every file is in. One failure empties the whole set,
 * so callers get all the tables or none. The records hold bare pointers into vectors of the same
 * set. The byte writers lay fields out in the order the readers take them.
 */
#include "engine/outline/TrainedTables.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <mutex>

#include "engine/outline/EyeCascade.h"
#include "engine/outline/FeatureCascade.h"
#include "engine/outline/LocatorModels.h"
#include "engine/outline/OutlineModel.h"

namespace {

// Learners of stages 1..4 (the classifiers' counts times their learners), of the lip stage after its
// mouth check, and of the mouth check: the score tables of the model file's sections, stage 2's
// 44 classifiers of 50 learners apart.
constexpr size_t kStageLearnerCounts[4] = {
    (LINETH_OFFSET_STAGE3 - LINETH_OFFSET_STAGE1) / LINETH_TABLE_BYTES, 44 * kStageLearners,
    (LINETH_OFFSET_STAGE4 - LINETH_OFFSET_STAGE3) / LINETH_TABLE_BYTES,
    (LINETH_OFFSET_MOUTH_CHECK - LINETH_OFFSET_STAGE4) / LINETH_TABLE_BYTES};
// The lip stage's sections close the model file, mouth check first, so this count runs from the
// plain pass to the file's end and the next one stops where the plain pass starts.
constexpr size_t kLipLearners = (LINETH_MODEL_FILE_BYTES - LINETH_OFFSET_PLAIN_PASS) / LINETH_TABLE_BYTES;
constexpr size_t kMouthLearners = (LINETH_OFFSET_PLAIN_PASS - LINETH_OFFSET_MOUTH_CHECK) / LINETH_TABLE_BYTES;
constexpr size_t kLipThresholds =
    static_cast<size_t>(LINETH_LIP_GROUPS) * LINETH_LEVELS * LINETH_LIP_POINTS * LINETH_CASCADE_STAGES;

// Replaces what *out held, so one buffer can serve file after file. fread gives 0 both at the end
// and on an error; only ferror tells a short read from a whole file.
bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  uint8_t chunk[65536];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, f)) > 0;) out->insert(out->end(), chunk, chunk + got);
  const bool ok = ferror(f) == 0;
  fclose(f);
  return ok;
}

// Built byte by byte, low byte first, so p needs no alignment and the host's byte order does not
// matter: 00 00 80 3F gives 1.0.
float FloatAt(const uint8_t* p) {
  return std::bit_cast<float>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The inverse of FloatAt: appends each float's bit pattern, low byte first.
void PutFloats(std::string* out, const float* v, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t u = std::bit_cast<uint32_t>(v[i]);
    for (int32_t b = 0; b < 4; ++b) out->push_back(static_cast<char>(u >> (8 * b)));
  }
}

// Every float finite: a table with a NaN or an infinity is a damaged file.
bool Finite(const std::vector<float>& v) {
  for (float x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

// Reads a learners file of `learners` learners with `scored` score tables and `extra` floats after
// them into the set's storage: the descriptors, the bounds, the scores and the extra floats.
struct Learners {
  // Where one file's parts ended up in the set's storage; scores stays null for a file read
  // without score tables.
  const uint8_t* descriptors;
  const float* bounds;
  const int16_t* scores;
  const float* extra;
};
bool ReadLearners(const std::vector<uint8_t>& file, size_t learners, bool scored, size_t extra,
                  Lineth_TrainedTableSet* set, Learners* out, std::string* why) {
  // A learner takes 13 bytes, or 77 with 32 scores. The mouth check's 220 learners and six
  // thresholds make 220 * 13 + 4 * 6 = 2884 bytes. The exact match also covers every read below,
  // none of which checks for the end of the file.
  const size_t want = learners * (5 + 8 + (scored ? 2 * LINETH_BINS : 0)) + 4 * extra;
  if (file.size() != want) {
    *why = "expected " + std::to_string(want) + " bytes, found " + std::to_string(file.size());
    return false;
  }
  // The descriptors are copied because the caller reuses the file buffer for the next file.
  set->bytes.emplace_back(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(5 * learners));
  for (size_t i = 0; i < learners; ++i)
    if (set->bytes.back()[5 * i] < 1 || set->bytes.back()[5 * i] > 4) {
      *why = "learner " + std::to_string(i) + " has no feature type";
      return false;
    }
  out->descriptors = set->bytes.back().data();
  const uint8_t* p = file.data() + 5 * learners;
  std::vector<float> bounds(2 * learners);
  for (float& v : bounds) v = FloatAt(p), p += 4;
  std::vector<int16_t> scores(scored ? LINETH_BINS * learners : 0);
  // Low byte first, then narrowed to signed: FF FF is 65535 and becomes -1.
  for (int16_t& v : scores) v = static_cast<int16_t>(p[0] | p[1] << 8), p += 2;
  std::vector<float> tail(extra);
  for (float& v : tail) v = FloatAt(p), p += 4;
  if (!Finite(bounds) || !Finite(tail)) {
    *why = "a bound or a threshold is not a finite number";
    return false;
  }
  // A vector's elements stay at their address when the vector is moved, so the pointers taken here
  // hold while later tables are added to the outer vectors. They do not follow a copy of the set:
  // a copy's records would still point into the original.
  set->floats.push_back(std::move(bounds));
  out->bounds = set->floats.back().data();
  set->floats.push_back(std::move(tail));
  out->extra = set->floats.back().data();
  set->scores.push_back(std::move(scores));
  out->scores = scored ? set->scores.back().data() : nullptr;
  return true;
}

// Walks the records back to back; each header gives the length of its record, so the next one is
// found only once this one has been sized.
bool ReadShapes(const std::vector<uint8_t>& file, Lineth_TrainedTableSet* set, std::string* why) {
  for (size_t at = 0; at < file.size();) {
    if (file.size() - at < 4) {
      *why = "a shape model's header is cut short";
      return false;
    }
    // The third byte holds 2n, the count of coordinates. Halving drops an odd bit, which is why
    // the raw byte is tested again below.
    const int32_t stage = file[at], model = file[at + 1], n = file[at + 2] / 2, m = file[at + 3];
    // Mean, eigenvalues and mode rows together. With a third byte of 4 and m = 3, n is 2 and the
    // floats are 4 + 3 + 12 = 19, so the record is 4 + 76 = 80 bytes long.
    const size_t floats = static_cast<size_t>(2 * n + m + 2 * n * m);
    if (stage < 1 || stage > 5 || n < 1 || m < 1 || file[at + 2] % 2 != 0) {
      *why = "a shape model header at byte " + std::to_string(at) + " is not one of a stage";
      return false;
    }
    // At least 4 bytes are known to be left, so the subtraction cannot wrap below zero.
    if (file.size() - at - 4 < 4 * floats) {
      *why = "stage " + std::to_string(stage) + " shape model " + std::to_string(model) + " is cut short";
      return false;
    }
    for (const Lineth_TrainedShape& s : set->shapes)
      if (s.stage == stage && s.model == model) {
        *why = "stage " + std::to_string(stage) + " shape model " + std::to_string(model) + " comes twice";
        return false;
      }
    std::vector<float> v(floats);
    const uint8_t* p = file.data() + at + 4;
    for (float& x : v) x = FloatAt(p), p += 4;
    if (!Finite(v)) {
      *why = "stage " + std::to_string(stage) + " shape model " + std::to_string(model) + " is not finite";
      return false;
    }
    set->floats.push_back(std::move(v));
    const float* f = set->floats.back().data();
    // One block holds all three parts: the mean at 0, the eigenvalues at 2n, the mode rows at 2n +
    // m.
    set->shapes.push_back({stage, model, n, m, f, f + 2 * n, f + 2 * n + m});
    at += 4 + 4 * floats;
  }
  if (set->shapes.empty()) {
    *why = "no shape models";
    return false;
  }
  return true;
}

// The cascades are tried by their own loaders, which refuse a block that does not hold together.
bool CheckCascades(const Lineth_TrainedTableSet& set, std::string* why, const char** file) {
  // These loads are only a trial: each cascade is released at once and the set keeps the raw
  // bytes. *file must be set on a failure, since the caller's name is still that of the last file
  // read.
  for (int32_t k = 0; k < 2; ++k) {
    const std::vector<uint8_t>& blob = k == 0 ? set.nose : set.mouthCascade;
    FeatureCascade* c = FeatureCascadeLoad(nullptr, blob.data(), blob.size());
    if (!c) {
      *file = kTrainedTableFiles[7 + k];
      *why = "not a feature cascade";
      return false;
    }
    FeatureCascadeRelease(&c, nullptr);
  }
  Lineth_EyeCascade* eye = Lineth_EyeCascadeLoad(nullptr, set.eye.data(), set.eye.size(), 3, 1);
  if (!eye) {
    *file = kTrainedTableFiles[9];
    *why = "not an eye cascade";
    return false;
  }
  Lineth_EyeCascadeRelease(&eye, nullptr);
  return true;
}

struct Loaded {
  Lineth_TrainedTableSet set;
  bool ok = false;
  std::string why;
};

// Threads that arrive during the first reading wait in call_once until it is done. A failed
// reading is not tried again, and its empty set stays in place for the accessors.
Loaded& TheTables() {
  static Loaded loaded;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string folder = Lineth_TrainedTablesFolder();
    loaded.ok = Lineth_ReadTrainedTables(folder, &loaded.set, &loaded.why);
    if (!loaded.ok) loaded.set = Lineth_TrainedTableSet{};
  });
  return loaded;
}

}  // namespace

bool Lineth_ReadTrainedTables(const std::string& folder, Lineth_TrainedTableSet* out, std::string* why) {
  *out = Lineth_TrainedTableSet{};
  // Reserving only saves moves of the inner vectors; the records' pointers do not depend on it.
  out->bytes.reserve(8), out->floats.reserve(40), out->scores.reserve(8);
  std::vector<uint8_t> file;
  std::string what;
  const char* name = nullptr;
  bool good = true;
  // The place of a name in kTrainedTableFiles decides how the file is read: 0 to 3 stage learners,
  // 4 lips, 5 mouth check, 6 shapes, 7 to 9 cascades. Reordering the list means changing these
  // branches and the indices in CheckCascades.
  for (size_t f = 0; good && f < std::size(kTrainedTableFiles); ++f) {
    name = kTrainedTableFiles[f];
    if (!ReadFile(folder + "/" + name, &file)) {
      what = "cannot be read";
      good = false;
      break;
    }
    Learners l{};
    if (f < 4) {
      // Only the second file, stage 2's, carries scores.
      good = ReadLearners(file, kStageLearnerCounts[f], f == 1, 0, out, &l, &what);
      out->learners[f] = {static_cast<int32_t>(f + 1), kStageLearnerCounts[f], l.descriptors, l.bounds,
                          l.scores};
    } else if (f == 4) {
      good = ReadLearners(file, kLipLearners, false, kLipThresholds, out, &l, &what);
      out->lips = {kLipLearners, l.descriptors, l.bounds, l.extra};
    } else if (f == 5) {
      good = ReadLearners(file, kMouthLearners, false, LINETH_MOUTH_STAGES, out, &l, &what);
      out->mouth = {kMouthLearners, l.descriptors, l.bounds, l.extra};
    } else if (f == 6) {
      good = ReadShapes(file, out, &what);
    } else {
      (f == 7 ? out->nose : f == 8 ? out->mouthCascade : out->eye) = file;
    }
  }
  if (good) good = CheckCascades(*out, &what, &name);
  if (!good) {
    if (why) *why = folder + "/" + name + ": " + what;
    *out = Lineth_TrainedTableSet{};
  }
  return good;
}

// dladdr on this function's own address names the module it was linked into, program or library.
// For a module /opt/app/lib.so the folder lies under /opt/app; a module name without a slash gives
// one under the working directory, as does a failed dladdr.
std::string Lineth_TrainedTablesFolder() {
  std::string folder = "KarvexData/outline";
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Lineth_TrainedTablesFolder), &info) != 0 && info.dli_fname) {
    // Links are resolved first, so a linked module finds the data beside the real file. If that
    // fails the name is used as dladdr gave it, and free takes the null.
    char* resolved = realpath(info.dli_fname, nullptr);
    const std::string module = resolved ? resolved : info.dli_fname;
    free(resolved);
    const size_t slash = module.rfind('/');
    folder = (slash == std::string::npos ? "." : module.substr(0, slash)) + "/KarvexData/outline";
  }
#ifdef LINETH_BUILD_DATA
  // Beside the module when it has the folder (its errors then name it), else the build tree's.
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 && stat(LINETH_BUILD_DATA "/outline", &st) == 0)
    return LINETH_BUILD_DATA "/outline";
#endif
  return folder;
}

bool Lineth_LoadTrainedTables(std::string* why) {
  const Loaded& t = TheTables();
  if (why) *why = t.why;
  return t.ok;
}

// Mirrors ReadLearners. The counts are not checked here: the reader takes the image back only if
// t.learners is the count it expects for that file.
std::string Lineth_LearnersFileBytes(const Lineth_TrainedLearners& t) {
  std::string out(reinterpret_cast<const char*>(t.descriptors), 5 * t.learners);
  PutFloats(&out, t.bounds, 2 * t.learners);
  if (t.scores)
    for (size_t i = 0; i < LINETH_BINS * t.learners; ++i) {
      // Taken as unsigned before it is split, low byte first: -2 is FFFE and goes out as FE FF.
      const uint16_t u = static_cast<uint16_t>(t.scores[i]);
      out.push_back(static_cast<char>(u)), out.push_back(static_cast<char>(u >> 8));
    }
  return out;
}

// t.thresholds must hold kLipThresholds floats, whatever t.learners says.
std::string Lineth_LipLearnersFileBytes(const Lineth_TrainedLipTables& t) {
  std::string out(reinterpret_cast<const char*>(t.descriptors), 5 * t.learners);
  PutFloats(&out, t.bounds, 2 * t.learners);
  PutFloats(&out, t.thresholds, kLipThresholds);
  return out;
}

std::string Lineth_MouthLearnersFileBytes(const Lineth_TrainedMouthTables& t) {
  std::string out(reinterpret_cast<const char*>(t.descriptors), 5 * t.learners);
  PutFloats(&out, t.bounds, 2 * t.learners);
  PutFloats(&out, t.thresholds, LINETH_MOUTH_STAGES);
  return out;
}

// The header has one byte a field, so a shape can have at most 127 points (2n = 254) and 255 modes
// to be read back; 95 points are written as 190.
std::string Lineth_ShapeRecordBytes(const Lineth_TrainedShape& s) {
  std::string out{static_cast<char>(s.stage), static_cast<char>(s.model), static_cast<char>(2 * s.points),
                  static_cast<char>(s.modes)};
  PutFloats(&out, s.mean, static_cast<size_t>(2 * s.points));
  PutFloats(&out, s.eigenvalues, static_cast<size_t>(s.modes));
  PutFloats(&out, s.modeRows, static_cast<size_t>(2 * s.points * s.modes));
  return out;
}

const Lineth_TrainedLearners* Lineth_TrainedStageLearners(int32_t stage) {
  const Loaded& t = TheTables();
  return t.ok && stage >= 1 && stage <= 4 ? &t.set.learners[stage - 1] : nullptr;
}

const Lineth_TrainedLipTables* Lineth_TrainedLips() {
  const Loaded& t = TheTables();
  return t.ok ? &t.set.lips : nullptr;
}

const Lineth_TrainedMouthTables* Lineth_TrainedMouthCheck() {
  const Loaded& t = TheTables();
  return t.ok ? &t.set.mouth : nullptr;
}

// Needs no test of ok: after a failed reading the list of shapes is empty and the search ends in
// null.
const Lineth_TrainedShape* Lineth_TrainedShapeModel(int32_t stage, int32_t model) {
  const Loaded& t = TheTables();
  for (const Lineth_TrainedShape& s : t.set.shapes)
    if (s.stage == stage && s.model == model) return &s;
  return nullptr;
}

// The blocks point into the loaded set, which is not changed after its one reading, so the models
// can be built once and kept.
const LocatorModels& LocatorBuiltinModels() {
  // Null blocks when the tables are not there: the locator's loaders refuse them.
  static const LocatorModels models = [] {
    const Loaded& t = TheTables();
    return LocatorModels{t.set.nose.data(),         t.set.nose.size(), t.set.mouthCascade.data(),
                         t.set.mouthCascade.size(), t.set.eye.data(),  t.set.eye.size()};
  }();
  return models;
}
