// The outline library's trained tables, read once from its data folder at start: the point
// classifiers of stages 1-4 (TrainedPoints.h), the lip stage's classifiers and its mouth check
// (TrainedLips.h), the shape models (TrainedShapes.h) and the locator's three cascades
// (LocatorModels.h). The trainers write the files into data/outline/; the build copies them into the
// program folder's KarvexData/outline/ beside the outline model file.
//
// Files, headerless and little-endian like the score sections of the outline model file; a stage's
// learner count is fixed by its layout (OutlineModelGen.h), and a file must hold exactly its bytes:
//   stage<N>-learners.bin (N = 1..4): per learner its 5-byte descriptor, then per learner its float
//     pair {lower, upper}; stage 2's then per learner its 32 int16 scores.
//   stage5-lip-learners.bin: the plain pass's and lip cascades' learners as above (the stage's
//     learners after the mouth check's), then three float thresholds per level and item of lip
//     cascades A, B and C.
//   stage5-mouth-learners.bin: the mouth check's 220 learners as above, then its six thresholds.
//   shapes.bin: one record a shape model, {byte stage, byte model, byte 2n, byte m, n (x, y) float
//     pairs, m eigenvalues, 2n rows of m floats}; every model slot of every stage has one.
//   locator-nose.bin, locator-mouth.bin: the nose and mouth feature cascades (FeatureCascade.h);
//   locator-eye.bin: the eye cascade (EyeCascade.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/outline/TrainedLips.h"
#include "engine/outline/TrainedPoints.h"
#include "engine/outline/TrainedShapes.h"

// The files, in the data folder.
inline constexpr const char* kTrainedTableFiles[] = {
    "stage1-learners.bin", "stage2-learners.bin",     "stage3-learners.bin",
    "stage4-learners.bin", "stage5-lip-learners.bin", "stage5-mouth-learners.bin",
    "shapes.bin",          "locator-nose.bin",        "locator-mouth.bin",
    "locator-eye.bin"};

// Reads the trained tables on the first call (later calls give the first call's answer): true when
// every file is there and well formed; otherwise false, with *why (when given) naming the file and
// what is wrong with it. The accessors of the tables answer null until this has succeeded.
bool Lineth_LoadTrainedTables(std::string* why = nullptr);
// The folder the tables are read from: KarvexData/outline beside the module that holds the library
// (the program, or the face engine library of the program folder, links resolved) when that folder
// is there, or else the build tree's bin/KarvexData/outline (for the tests and benchmarks, whose
// programs live elsewhere).
std::string Lineth_TrainedTablesFolder();

// A folder's tables, checked; the loader's work, open for the tests and the tools.
struct Lineth_TrainedTableSet {
  Lineth_TrainedLearners learners[4];  // stages 1..4
  Lineth_TrainedLipTables lips;
  Lineth_TrainedMouthTables mouth;
  std::vector<Lineth_TrainedShape> shapes;
  std::vector<uint8_t> nose, mouthCascade, eye;
  // The storage the records point into.
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<std::vector<float>> floats;
  std::vector<std::vector<int16_t>> scores;
};
bool Lineth_ReadTrainedTables(const std::string& folder, Lineth_TrainedTableSet* out, std::string* why);

// The file images the trainers write.
std::string Lineth_LearnersFileBytes(const Lineth_TrainedLearners& t);
std::string Lineth_LipLearnersFileBytes(const Lineth_TrainedLipTables& t);
std::string Lineth_MouthLearnersFileBytes(const Lineth_TrainedMouthTables& t);
std::string Lineth_ShapeRecordBytes(const Lineth_TrainedShape& s);
