#pragma once
// A style's effect block turned into the engine's parameter table before a processing run: the
// makeup templates of the enabled effects loaded from the program folder's "featuremodel", then
// each item's status (enabled for every face, or disabled) and its levels and colours.

#include <cstdint>
#include <string>

#include "app/edit/KarvexEngine.h"
#include "app/edit/StyleParam.h"
#include "engine/KarvexFace.h"

namespace MyApp {

// Template kinds, as the block's template fields name them.
enum TemplateKind : int32_t {
  kTemplateEyelineLower = 0,
  kTemplateEyelineUpper = 1,
  kTemplateEyelashLower = 2,
  kTemplateEyelashUpper = 3,
  kTemplateIrisColor = 4,
  kTemplateContactLens = 5,
  kTemplateEyeShadow = 6,
  kTemplateBlush = 7,
  kTemplateEyeBrow = 8,
  kTemplateKindCount = 9,
};

// "featuremodel/<kind folder>/" under the program folder.
const char* TemplateKindFolder(int32_t kind);
// <program folder>/featuremodel/<kind folder>/<stem>.cng; empty for an unknown kind.
std::string TemplateModelPath(const std::string& programFolder, int32_t kind, const char* stem);

// Step 2 alone: statuses and parameters from the block (no engine needed).
void WriteEngineParams(const tagStyleParam& block, KVX_ParamTable* table);
// The whole translation: templates through the engine, then WriteEngineParams. Nothing happens
// without a table or an engine handle; template failures are skipped.
void ToEngineParams(const tagStyleParam& block, KVX_ParamTable* table, CKarvexEngine* engine,
                    const std::string& programFolder, const KVX_Image* image);

}  // namespace MyApp
