// The trained tables read from the data folder: the files the library found are the ones the
// trainers wrote into data/outline, and a folder with a file missing, cut short, grown or damaged is
// refused with the file named, never half read.
#include <gtest/gtest.h>

#include <stdio.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/outline/LocatorModels.h"
#include "engine/outline/OutlineModel.h"
#include "engine/outline/TrainedTables.h"
#include "platform/tests/TempDir.h"

namespace {

// A file that cannot be opened comes back as an empty vector, the same as an empty file, so the
// damage loop below asserts that a source file has bytes before it copies it.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t chunk[65536];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, f)) > 0;) out.insert(out.end(), chunk, chunk + got);
  fclose(f);
  return out;
}

// The ASSERT macros return from the function they stand in, so this one has to return void; a
// failure ends Put and is recorded, but the calling test runs on. The close is checked too,
// because buffered bytes may reach the disk only then.
void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  ASSERT_EQ(fclose(f), 0);
}

// Stores the bit pattern of x with its lowest byte first, whatever the byte order of the machine:
// 1.0f, 0x3F800000, becomes 00 00 80 3F. The four bytes from at must already exist, as nothing is
// appended.
void PutFloat(std::vector<uint8_t>* v, size_t at, float x) {
  uint32_t u;
  memcpy(&u, &x, 4);
  for (int32_t b = 0; b < 4; ++b) (*v)[at + b] = static_cast<uint8_t>(u >> (8 * b));
}

}  // namespace

// Compares the tables the library serves with the set read straight from the source folder and
// with the raw files. Matching the raw bytes also shows that the reader loses nothing a file
// holds.
TEST(TrainedTables, LibraryReadsTheTrainersFiles) {
  std::string why;
  ASSERT_TRUE(Lineth_LoadTrainedTables(&why)) << why;
  EXPECT_TRUE(why.empty());
  Lineth_TrainedTableSet source;
  ASSERT_TRUE(Lineth_ReadTrainedTables(LINETH_TABLES_SOURCE, &source, &why)) << why;
  // What the library uses is what data/outline holds, written back byte for byte.
  for (int32_t stage = 1; stage <= 4; ++stage) {
    const Lineth_TrainedLearners* t = Lineth_TrainedStageLearners(stage);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->stage, stage);
    // Only stage 2 carries scores; for the other three stages the pointer has to be null.
    EXPECT_EQ(t->scores != nullptr, stage == 2);
    const std::string used = Lineth_LearnersFileBytes(*t);
    // learners counts from 0 while stages count from 1, so stage 1 sits in learners[0].
    EXPECT_EQ(used, Lineth_LearnersFileBytes(source.learners[stage - 1]));
    EXPECT_EQ(std::vector<uint8_t>(used.begin(), used.end()),
              Bytes(std::string(LINETH_TABLES_SOURCE) + "/stage" + std::to_string(stage) + "-learners.bin"));
  }
  const std::string lips = Lineth_LipLearnersFileBytes(*Lineth_TrainedLips());
  EXPECT_EQ(std::vector<uint8_t>(lips.begin(), lips.end()),
            Bytes(std::string(LINETH_TABLES_SOURCE) + "/stage5-lip-learners.bin"));
  const std::string mouth = Lineth_MouthLearnersFileBytes(*Lineth_TrainedMouthCheck());
  EXPECT_EQ(std::vector<uint8_t>(mouth.begin(), mouth.end()),
            Bytes(std::string(LINETH_TABLES_SOURCE) + "/stage5-mouth-learners.bin"));
  std::string shapes;
  // The records are joined in the order of source.shapes, so the match with shapes.bin holds only
  // while the reader keeps the order of the file.
  for (const Lineth_TrainedShape& s : source.shapes) {
    const Lineth_TrainedShape* used = Lineth_TrainedShapeModel(s.stage, s.model);
    ASSERT_NE(used, nullptr);
    shapes += Lineth_ShapeRecordBytes(*used);
  }
  EXPECT_EQ(std::vector<uint8_t>(shapes.begin(), shapes.end()),
            Bytes(std::string(LINETH_TABLES_SOURCE) + "/shapes.bin"));
  const LocatorModels& m = LocatorBuiltinModels();
  EXPECT_EQ(std::vector<uint8_t>(m.eye, m.eye + m.eyeSize), source.eye);
  EXPECT_EQ(std::vector<uint8_t>(m.nose, m.nose + m.noseSize), source.nose);
  EXPECT_EQ(std::vector<uint8_t>(m.mouth, m.mouth + m.mouthSize), source.mouthCascade);
  // Every stage's built-in tables come out of them.
  for (int32_t stage = 1; stage <= 5; ++stage) EXPECT_NE(Lineth_BuiltinStageTables(stage), nullptr);
}

TEST(TrainedTables, DamagedFolderIsRefusedWithTheFileNamed) {
  struct Case {
    const char* what;
    const char* file;
    std::function<void(std::vector<uint8_t>*)> damage;  // null: the file is removed
  } cases[] = {
      {"missing", "stage3-learners.bin", nullptr},
      {"missing cascade", "locator-eye.bin", nullptr},
      {"cut short", "stage1-learners.bin", [](std::vector<uint8_t>* v) { v->resize(v->size() - 1); }},
      {"one byte over", "stage2-learners.bin", [](std::vector<uint8_t>* v) { v->push_back(0); }},
      {"empty", "stage5-mouth-learners.bin", [](std::vector<uint8_t>* v) { v->clear(); }},
      {"feature type 0", "stage4-learners.bin", [](std::vector<uint8_t>* v) { (*v)[5 * 7] = 0; }},
      {"bound not a number", "stage1-learners.bin",
       [](std::vector<uint8_t>* v) { PutFloat(v, 5 * 7400 + 8, NAN); }},
      {"threshold infinite", "stage5-lip-learners.bin",
       [](std::vector<uint8_t>* v) { PutFloat(v, v->size() - 4, INFINITY); }},
      {"shape cut short", "shapes.bin", [](std::vector<uint8_t>* v) { v->resize(v->size() - 10); }},
      {"shape header cut", "shapes.bin", [](std::vector<uint8_t>* v) { v->push_back(1), v->push_back(0); }},
      {"shape of no stage", "shapes.bin", [](std::vector<uint8_t>* v) { (*v)[0] = 9; }},
      {"shape twice", "shapes.bin",
       [](std::vector<uint8_t>* v) {
         // The first record is 4 bytes and then 190 + 30 + 5700 = 5920 floats, 23684 bytes in all,
         // so what is added is a whole record that repeats a stage and model.
         const size_t first = 4 + 4 * (190 + 30 + 190 * 30);
         v->insert(v->end(), v->begin(), v->begin() + static_cast<std::ptrdiff_t>(first));
       }},
      {"cascade cut short", "locator-nose.bin", [](std::vector<uint8_t>* v) { v->resize(v->size() / 2); }},
      {"cascade garbled", "locator-mouth.bin", [](std::vector<uint8_t>* v) { (*v)[4] = 255, (*v)[20] = 77; }},
      {"eye cascade cut short", "locator-eye.bin", [](std::vector<uint8_t>* v) { v->resize(100); }},
  };
  // Each case starts from a fresh folder in which the other files are good copies, so a refusal
  // can only come from the one file the case names.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    for (const char* name : kTrainedTableFiles) {
      std::vector<uint8_t> bytes = Bytes(std::string(LINETH_TABLES_SOURCE) + "/" + name);
      ASSERT_FALSE(bytes.empty()) << name;
      // This check has to come before the call below, since calling an empty std::function throws.
      if (std::string(name) == c.file && !c.damage) continue;
      if (std::string(name) == c.file) c.damage(&bytes);
      Put(dir / name, bytes);
    }
    Lineth_TrainedTableSet set;
    std::string why;
    EXPECT_FALSE(Lineth_ReadTrainedTables(dir.path(), &set, &why));
    EXPECT_NE(why.find(dir / c.file), std::string::npos) << why;
    // A refusal has to leave the caller's set empty, even though the other files in the folder
    // could be read.
    EXPECT_TRUE(set.shapes.empty() && set.eye.empty() && set.learners[0].descriptors == nullptr);
  }
  // The undamaged copy is taken.
  plat::test::TempDir dir;
  // Without this control, a failure of the copying itself could make the refusals above pass for
  // the wrong reason.
  for (const char* name : kTrainedTableFiles)
    Put(dir / name, Bytes(std::string(LINETH_TABLES_SOURCE) + "/" + name));
  Lineth_TrainedTableSet set;
  std::string why;
  EXPECT_TRUE(Lineth_ReadTrainedTables(dir.path(), &set, &why)) << why;
  EXPECT_EQ(set.shapes.size(), 11u);
}
