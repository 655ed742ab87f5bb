#pragma once
// The program's preset styles ("PresetStyle/<name>.ini") made from the same style descriptions as
// the engine templates of data/styles: each effect line sets its switch, level and colours in the
// style's parameter block; the effects the block has no field for are named back.

#include <string>
#include <vector>

#include "app/edit/StyleParam.h"
#include "tools/stylewriter/StyleText.h"

namespace presets {

// The block of a description (starting from the empty block); `skipped` gets the effects that have
// no place in it.
MyApp::tagStyleParam BlockFromDescription(const style::StyleDescription& style,
                                          std::vector<std::string>* skipped);

// Reads the description file and writes the preset style file; false with a message.
bool WritePresetStyle(const std::string& description, const std::string& out, int32_t actionId,
                      std::vector<std::string>* skipped, std::string* error);

}  // namespace presets
