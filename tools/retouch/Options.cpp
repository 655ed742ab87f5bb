/*
 * Turns the command line into an Options value and lays its effect settings over an engine
 * parameter table. ParseOptions walks the arguments once, hands each effect's value to
 * ParseSetting, and checks the photo names only after the loop, so options may stand before,
 * between or after them. ApplySettings then works on a table that is already filled from a style
 * or zeroed, because what it writes depends on whether the style had the effect switched on.
 */
#include "tools/retouch/Options.h"

#include <cstring>

namespace retouch {

namespace {

constexpr uint32_t kEyeBrowRecord = 10;
constexpr uint32_t kLipstickRecord = 21;

// Accepts one to three decimal digits and nothing else: no sign, no spaces. The length limit keeps
// the sum at 999 or below, so it cannot overflow before the range test; "0100" is refused for its
// length although its value is 100.
bool ParseLevel(const std::string& text, int32_t* out) {
  if (text.empty() || text.size() > 3) return false;
  int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > style::kMaxLevel) return false;
  *out = v;
  return true;
}

// "<level>[:#RRGGBB...]", "on" or "off".
bool ParseSetting(const style::Effect& effect, const std::string& value, EffectSetting* out,
                  std::string* error) {
  const std::string option = std::string("--") + effect.name;
  out->effect = &effect;
  // Both words leave the level at kLevelDefault and the colours empty, which ApplySettings reads
  // as "not given". They are accepted for effects with and without a level.
  if (value == "on" || value == "off") {
    out->on = value == "on";
    return true;
  }
  size_t start = 0;
  std::vector<std::string> parts;
  // Splits at the colons: "40:#C03040" gives "40" and "#C03040". Even an empty value yields one
  // part, so parts[0] exists below.
  for (;;) {
    const size_t colon = value.find(':', start);
    parts.push_back(value.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (!effect.level) {
    *error = option + " takes on or off, not \"" + value + "\"";
    return false;
  }
  if (!ParseLevel(parts[0], &out->level)) {
    *error = option + ": bad level \"" + parts[0] + "\" (0-100, on or off)";
    return false;
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    int32_t colour = 0;
    if (!style::ParseColour(parts[i], &colour)) {
      *error = option + ": bad colour \"" + parts[i] + "\" (expected #RRGGBB)";
      return false;
    }
    // Tested before the colour is added, so the list never outgrows effect.colours. ApplySettings
    // stores the list's size as the colour count and relies on that bound.
    if (static_cast<int32_t>(out->colours.size()) == effect.colours) {
      *error = effect.colours == 0 ? option + " takes no colour"
                                   : option + " takes at most " + std::to_string(effect.colours) +
                                         (effect.colours == 1 ? " colour" : " colours");
      return false;
    }
    out->colours.push_back(colour);
  }
  // Level 0 switches an effect off, so "--soften 0" ends with on false. The eyebrow thickness is
  // the exception: there 0 is a setting like the others and stays on.
  out->on = out->level > 0 || effect.type == style::kRecordEyeBrowThickness;
  return true;
}

}  // namespace

std::string UsageText() {
  std::string text =
      "Usage: retouch IN OUT [--style FILE.cng|NAME] [--EFFECT VALUE]... [OPTIONS]\n"
      "       retouch --list-styles [--data DIR]\n"
      "Retouches the faces of a photo (JPEG, PNG, BMP, TIFF) and saves the result, a JPEG with the\n"
      "input's Exif. The output format follows its extension; the input is never overwritten, an\n"
      "existing OUT is replaced (and that is said).\n"
      "Options:\n"
      "  --style <s>     a style template (.cng), or the name of one in <data>/styles\n"
      "  --list-styles   lists the styles of <data>/styles\n"
      "  --data <dir>    the engine's data folder (default: KarvexData beside the program)\n"
      "  --quality <n>   JPEG quality 1-100 (default 92)\n"
      "  --log           the engine's log on stderr\n"
      "  --quiet         no progress bar and no summary\n"
      "  --no-fit-check  retouch every outlined face, also those whose fitted outline is not a face's\n"
      "                  (far from a face's shape, or with little skin inside; by default such a\n"
      "                  false face is left untouched and --log names it)\n"
      "Effects: --<effect> <level 0-100>[:#RRGGBB...], or on (the style's or engine's level) or off;\n"
      "level 0 switches an effect off. Colours: one for the single-colour effects, up to four for\n"
      "shadow and blush. Example: --soften 60 --lipstick 40:#C03040\n";
  for (const style::Effect& e : style::Effects()) {
    std::string line = "  --" + std::string(e.name);
    // Pads the option to 22 columns so the descriptions line up; a longer one would be cut to 22
    // characters.
    line.resize(22, ' ');
    text += line + e.what + (e.colours == 1 ? " (+ colour)" : "") + "\n";
  }
  return text;
}

// On failure *out may be partly filled; only a true result makes it usable. After --help or
// --list-styles the input and output stay empty even on success, so the caller has to look at
// those flags first.
bool ParseOptions(const std::vector<std::string>& args, Options* out, std::string* error) {
  *out = Options{};
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An argument with a single dash, such as "-x", is taken as a photo name and not as an option.
    if (a.size() < 2 || a.compare(0, 2, "--") != 0) {
      positional.push_back(a);
      continue;
    }
    const std::string name = a.substr(2);
    if (name == "help") {
      // Returns at once: later arguments are not checked, and missing photo names are no error.
      out->help = true;
      return true;
    }
    if (name == "list-styles") {
      out->listStyles = true;
      continue;
    }
    if (name == "log") {
      out->log = true;
      continue;
    }
    if (name == "no-fit-check") {
      out->checkFits = false;
      continue;
    }
    if (name == "quiet") {
      out->quiet = true;
      continue;
    }
    const style::Effect* effect = style::FindEffect(name);
    const bool takesValue = effect != nullptr || name == "style" || name == "data" || name == "quality";
    if (!takesValue) {
      *error = "unknown option " + a + " (retouch --help lists them)";
      return false;
    }
    if (i + 1 == args.size()) {
      *error = a + " needs a value";
      return false;
    }
    // The next argument is the value whatever it looks like: in "--style --quiet", "--quiet"
    // becomes the style's name and is not seen as an option.
    const std::string& value = args[++i];
    if (name == "style") {
      out->style = value;
    } else if (name == "data") {
      out->dataDir = value;
    } else if (name == "quality") {
      int32_t q = 0;
      // Quality borrows the level parser for its digits and upper limit; the lower limit of 1 is
      // added here because a level may be 0.
      if (!ParseLevel(value, &q) || q < 1) {
        *error = "--quality: expected 1-100, not \"" + value + "\"";
        return false;
      }
      out->quality = q;
    } else {
      // A repeated effect is an error, while a repeated --style, --data or --quality lets the last
      // one win.
      for (const EffectSetting& s : out->effects)
        if (s.effect == effect) {
          *error = a + " given twice";
          return false;
        }
      EffectSetting setting;
      if (!ParseSetting(*effect, value, &setting, error)) return false;
      out->effects.push_back(setting);
    }
  }
  if (out->listStyles) {
    if (!positional.empty()) {
      *error = "--list-styles takes no photos";
      return false;
    }
    return true;
  }
  if (positional.size() != 2) {
    *error = positional.size() < 2 ? "expected an input and an output photo (retouch --help)"
                                   : "unexpected argument \"" + positional[2] + "\"";
    return false;
  }
  out->input = positional[0];
  out->output = positional[1];
  return true;
}

void ApplySettings(const std::vector<EffectSetting>& settings, KVX_ParamTable* table) {
  // No template record carries the shine area: a table read from a template holds 0 there, which the
  // merge would take. Negative keeps the engine's area.
  table->removeShineArea = style::kLevelDefault;
  // True when the command line mentions the type at all, even to switch it off. It searches the
  // whole list, so the thickness and gloss handling below does not depend on the order of the
  // arguments.
  const auto named = [&](uint32_t type) {
    for (const EffectSetting& s : settings)
      if (s.effect->type == type) return true;
    return false;
  };
  for (const EffectSetting& s : settings) {
    const style::TableFields f = style::FieldsOf(table, s.effect->type);
    // Has to be read before the memset below overwrites it. The first face's status stands for the
    // whole table.
    const bool styleOn = f.status != nullptr && f.status[0] == style::kStatusWordOn;
    // The style's values survive only where the style has the effect on and the command line
    // leaves it on. Switching it off, or enabling it where the style did not, discards them.
    const bool keepStyle = styleOn && s.on;
    if (f.status != nullptr)
      std::memset(f.status, s.on ? style::kStatusWordOn : style::kStatusWordOff, KVX_MAX_FACES);
    if (f.status == nullptr) {
      // Thickness and gloss have no status: off is level 0.
      if (f.level != nullptr) *f.level = s.on ? s.level : 0;
      continue;
    }
    // With a style level of 55, "--soften on" leaves 55 in place and "--soften 60" writes 60. If
    // the style has the effect off, "on" writes kLevelDefault, so the table's old level is not
    // picked up.
    if (f.level != nullptr && (s.level != style::kLevelDefault || !keepStyle)) *f.level = s.level;
    // The thickness and the gloss merge with the eyebrow and the lipstick: keep the engine's unless
    // the style or the command line gives them.
    if (!keepStyle && s.effect->type == kEyeBrowRecord && !named(style::kRecordEyeBrowThickness))
      table->eyeBrowThickness = style::kLevelDefault;
    if (!keepStyle && s.effect->type == kLipstickRecord && !named(style::kRecordLipGloss))
      table->lipstickGlossLevel = style::kLevelDefault;
    // A zeroed table has a count of 0 here; a higher count from a style is left as it is.
    if (f.levelCount != nullptr && *f.levelCount < 1) *f.levelCount = 1;
    if (f.colours == nullptr) continue;
    const int32_t capacity = s.effect->colours;
    if (!s.colours.empty()) {
      // Unused slots are cleared so no style colour remains behind the new ones: two colours for
      // an effect that takes four give both colours, then 0, 0, with a count of 2.
      for (int32_t i = 0; i < capacity; ++i)
        f.colours[i] = i < static_cast<int32_t>(s.colours.size()) ? s.colours[static_cast<size_t>(i)] : 0;
      if (f.colourCount != nullptr) *f.colourCount = static_cast<int32_t>(s.colours.size());
    } else if (!keepStyle) {
      for (int32_t i = 0; i < capacity; ++i) f.colours[i] = style::kLevelDefault;
      if (f.colourCount != nullptr) *f.colourCount = style::kLevelDefault;
    }
  }
}

}  // namespace retouch
