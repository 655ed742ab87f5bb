// The retouch program's command line and how its per-effect settings land in a parameter table.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "engine/KarvexFace.h"
#include "tools/stylewriter/StyleEffects.h"

namespace retouch {

// Exit codes of the program.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,  // an input, output or engine step failed
  kExitUsage = 2,   // a bad command line
  kExitNoFace = 3,  // no face found: nothing retouched, nothing written
};

// One "--<effect> <value>" of the command line.
struct EffectSetting {
  const style::Effect* effect = nullptr;
  bool on = true;
  int32_t level = style::kLevelDefault;  // not given: the style's or the engine's
  std::vector<int32_t> colours;          // colour words; none given: the style's or the engine's
};

struct Options {
  std::string input, output;
  std::string style;    // a .cng path or the name of a style in the data folder
  std::string dataDir;  // empty: KarvexData beside the program
  std::vector<EffectSetting> effects;
  int32_t quality = 92;
  bool listStyles = false;
  bool help = false;
  bool log = false;       // the engine's log on stderr
  bool quiet = false;     // no progress bar, no summary
  bool checkFits = true;  // false faces (whose fitted outline fails the check) left untouched
};

// False with a one-line message for a bad command line.
bool ParseOptions(const std::vector<std::string>& args, Options* out, std::string* error);
std::string UsageText();

// Writes the settings over a table (from a style, or all zero): each named item is enabled or
// disabled for every face; values not given keep the style's when the style enables the item,
// else they are set to "keep the engine's value". The shine area, which no template carries, always
// keeps the engine's.
void ApplySettings(const std::vector<EffectSetting>& settings, KVX_ParamTable* table);

}  // namespace retouch
