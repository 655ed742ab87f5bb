// What the outline trainers share: the outline teacher's faces of a point set (outline-points.tsv,
// written by tools/traindata/teacher/points.mjs), the level images a training frame is cut from, and
// the float literals of the generated sources.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/outline/OutlineModel.h"
#include "engine/outline/PointFeatures.h"

struct TeacherFace {
  std::string path;  // relative to the cache
  double box[4];     // the detector's box: left top right bottom
  double points[95][2];
};

// One line of the point set; false when it is malformed.
bool ParseTeacherFace(const std::string& line, TeacherFace* face, std::string* split);

// The training split's faces, at most folderCap of a photo folder (0: all), spread over the folder, in
// folder order. False (with the message) when the file cannot be read or a line is malformed.
bool ReadTrainingFaces(const std::string& path, int32_t folderCap, std::vector<TeacherFace>* faces,
                       std::string* error);

// A square level image of the given size with its integral and squared-integral images.
struct LevelImages {
  std::vector<uint64_t> level, sum, squares;
  Lineth_GrayImage* L;
  Lineth_IntegralImage *S, *Q;
  explicit LevelImages(int32_t size);
};

// A float as a C++ literal that reads back to the same value ("0.5f", "3.0f").
std::string FloatLiteral(float f);

// Writes the bytes to path through a temporary file beside it; false (with a message on stderr) when
// it cannot.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);
