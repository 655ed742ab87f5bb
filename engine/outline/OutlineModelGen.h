// Generator of valid outline model data: an outline model file and the built-in stage tables of the
// stated layouts, filled with reproducible pseudo-random feature geometry, bounds and score tables,
// and shape models whose means follow the built-in mean shape and whose modes are orthonormal.
//
// This is NOT trained data. The library's built-in stage tables (Lineth_BuiltinStageTables) come from
// this generator with one exception: their shape models are the trained ones of TrainedShapes.h. The
// enable bytes follow the stages' rules; the feature descriptors, bounds, stage-2 score tables and
// lip thresholds, and the outline model file's score tables, are placeholders until trained.
#pragma once

#include <stdint.h>

#include <vector>

// The outline model file (LINETH_MODEL_FILE_BYTES bytes).
std::vector<uint8_t> Lineth_GenerateModelFile(uint32_t seed);
// The stage-table blob of one stage (1..5), in the layout Lineth_ReadStageTables reads.
std::vector<uint8_t> Lineth_GenerateStageTables(int32_t stage, uint32_t seed);
// The enable bytes [3][points] of a stage, by the stages' rules.
std::vector<uint8_t> Lineth_StageEnableBytes(int32_t stage);
