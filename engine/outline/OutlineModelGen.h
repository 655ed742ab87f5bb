// Generator of valid outline model data: an outline model file and the built-in stage tables of the
// stated layouts, filled with reproducible pseudo-random feature geometry, bounds and score tables,
// and shape models whose means follow the built-in mean shape and whose modes are orthonormal.
//
// This is NOT trained data. The library's built-in stage tables (Lineth_BuiltinStageTables) take the
// generator's layout and enable bytes (the stages' rules) and replace every generated value by the
// trained one: the shape models (TrainedShapes.h), the point classifiers of stages 1 to 4 with stage
// 2's score tables (TrainedPoints.h), and the lip stage's classifiers, cascades, mouth check and their
// thresholds (TrainedLips.h); a table that is not trained keeps the generator's values. The outline
// model file's score tables are trained where outlinemodel is given their sections.
#pragma once

#include <stdint.h>

#include <vector>

// The outline model file (LINETH_MODEL_FILE_BYTES bytes).
std::vector<uint8_t> Lineth_GenerateModelFile(uint32_t seed);
// The stage-table blob of one stage (1..5), in the layout Lineth_ReadStageTables reads.
std::vector<uint8_t> Lineth_GenerateStageTables(int32_t stage, uint32_t seed);
// The enable bytes [3][points] of a stage, by the stages' rules.
std::vector<uint8_t> Lineth_StageEnableBytes(int32_t stage);
