/*
 * Parses the text of a stroke script into a list of operations and replays that list on a brush
 * context to get an 8-bit mask. Parsing checks operand counts and fills in defaults, so the replay
 * can read the operand slots without knowing which were written in the script. The replay works on
 * a single layer, which may start from a seed mask, and copies it out before the context is
 * destroyed. Errors in script lines carry the line number, which each operation keeps for the
 * replay.
 */
#include "tools/strokereplay/StrokeScript.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "app/skinmask/Brush2.h"
#include "app/skinmask/VelBrush.h"

namespace strokereplay {

namespace {

// Accepts a word only if all of it is a decimal number: "12x" stops at the x and is refused. errno
// is cleared first because strtoll sets it on overflow but does not reset it. On failure the
// output is left alone.
bool ParseInt(const std::string& word, int32_t* out) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// One row of the command table; a new command needs a row here and a case in the replay's switch.
// Operands beyond the required ones are optional and get their defaults in the parser.
struct Command {
  const char* name;
  OpKind kind;
  int32_t least;  // operands required
  int32_t most;   // operands allowed
};

constexpr Command kCommands[] = {
    {"canvas", OpKind::kCanvas, 2, 2}, {"brush", OpKind::kBrush, 2, 5}, {"param", OpKind::kParam, 2, 2},
    {"begin", OpKind::kBegin, 2, 4},   {"move", OpKind::kMove, 2, 4},   {"end", OpKind::kEnd, 2, 4},
    {"undo", OpKind::kUndo, 0, 0},     {"redo", OpKind::kRedo, 0, 0},   {"clear", OpKind::kClear, 0, 0},
};

// Returns 0 for an unknown word, which the parser turns into an error.
int32_t BrushType(const std::string& word) {
  if (word == "mask") return kVelBrushMask;
  if (word == "erase") return kVelBrushErase;
  if (word == "paint") return kVelBrushPaint;
  return 0;
}

}  // namespace

// Stops at the first bad line and returns false; the script then still holds the operations parsed
// before it.
bool ParseStrokeScript(const std::string& text, StrokeScript* script, std::string* error) {
  *script = StrokeScript{};
  std::istringstream lines(text);
  std::string line;
  int32_t number = 0;
  int32_t clock = 0;
  while (std::getline(lines, line)) {
    ++number;
    // Cuts the comment off wherever it starts. A line left blank is skipped but still counted, so
    // error messages match the lines of the text.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string name;
    if (!(words >> name)) continue;
    const Command* command = nullptr;
    for (const Command& c : kCommands)
      if (name == c.name) command = &c;
    auto fail = [&](const std::string& what) {
      *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (command == nullptr) return fail("unknown command \"" + name + "\"");
    StrokeOp op{command->kind, {0, 0, 0, 0, 0}, number};
    std::string word;
    int32_t count = 0;
    while (words >> word) {
      // Checked before the word is stored, which keeps the index inside the five operand slots, as
      // no command allows more than 5.
      if (count >= command->most) return fail("too many operands for " + name);
      if (count == 0 && command->kind == OpKind::kBrush) {
        op.v[0] = BrushType(word);
        if (op.v[0] == 0) return fail("brush type must be mask, erase or paint");
      } else if (!ParseInt(word, &op.v[count])) {
        return fail("\"" + word + "\" is not a 32-bit integer");
      }
      ++count;
    }
    if (count < command->least) return fail("too few operands for " + name);
    switch (op.kind) {
      case OpKind::kCanvas:
        if (op.v[0] <= 0 || op.v[1] <= 0 || op.v[0] > kMaxCanvasSide || op.v[1] > kMaxCanvasSide)
          return fail("canvas sides must be 1 to " + std::to_string(kMaxCanvasSide));
        // A later canvas line replaces the size set by an earlier one.
        script->width = op.v[0], script->height = op.v[1];
        break;
      case OpKind::kBrush:
        // The count includes the type word, so "brush mask 20" has 2 operands and takes all three
        // defaults, while "brush mask 20 80" sets the hardness to 80 and takes the last two.
        if (count < 3) op.v[2] = 100;  // hardness
        if (count < 4) op.v[3] = 5;    // spacing, percent of the dab width
        if (count < 5) op.v[4] = 1;    // straight segments
        break;
      case OpKind::kBegin:
      case OpKind::kMove:
      case OpKind::kEnd:
        if (count < 3) op.v[2] = 0;
        // An operation without a time comes 16 after the one before it, and an explicit time moves
        // the clock. Three operations with no time, 100 and no time get 16, 100 and 116. The clock
        // runs on from one stroke to the next.
        clock = count < 4 ? clock + 16 : op.v[3];
        op.v[3] = clock;
        break;
      default:
        break;
    }
    if (static_cast<int32_t>(script->ops.size()) >= kMaxScriptOps) return fail("too many commands");
    script->ops.push_back(op);
  }
  return true;
}

// The size comes from the caller, and is checked again because it need not come from a canvas
// line. The seed may be null; otherwise it holds width times height bytes without padding.
bool ReplayStrokes(const StrokeScript& script, int32_t width, int32_t height, const uint8_t* seed,
                   ReplayResult* result, std::string* error) {
  *result = ReplayResult{};
  if (width <= 0 || height <= 0 || width > kMaxCanvasSide || height > kMaxCanvasSide) {
    *error = "no mask size (a canvas line, a mask or a photo gives it)";
    return false;
  }
  VelBrushContext* context = VelBrushCreate(nullptr, width, height, 1, 30);
  VelBrushSetLayer(context, 0, kVelLayerDirect, width, height);
  // The layer's image is written by the seed copy and read at the end, so it is used only while
  // the context lives. Rows are copied one by one because its pitch may differ from the width.
  CodecImage* plane = VelBrushGetLayerImage(context, 0);
  if (plane == nullptr) {
    VelBrushDestroy(context);
    *error = "out of memory for a " + std::to_string(width) + " x " + std::to_string(height) + " mask";
    return false;
  }
  if (seed != nullptr)
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(plane->plane[0] + static_cast<int64_t>(y) * plane->pitch[0],
                  seed + static_cast<int64_t>(y) * width, width);
  // Holds one brush id per type, 0 until the type is first used. A second brush line of the same
  // type changes the existing brush instead of adding another.
  int32_t brushOfType[4] = {0, 0, 0, 0};
  int32_t current = 0;
  // Called after each begin, move and end, so every stroke operation is painted before the next is
  // read. It counts only the flushes that return nonzero, and does nothing while no brush is
  // chosen.
  auto flush = [&] {
    CodecRect changed{};
    if (current != 0 && Paint_Flush(context, current, 0, &changed)) ++result->flushes;
  };
  for (const StrokeOp& op : script.ops) {
    CodecRect changed{};
    switch (op.kind) {
      // Nothing to do, since the size was settled before the replay began.
      case OpKind::kCanvas:
        break;
      case OpKind::kBrush: {
        int32_t& id = brushOfType[op.v[0]];
        if (id == 0) id = VelBrushAddBrush(context, op.v[0]);
        if (id == 0) {
          VelBrushDestroy(context);
          *error = "line " + std::to_string(op.line) + ": no room for another brush";
          return false;
        }
        current = id;
        VelBrushSetBrushParam(context, id, 0, kParamHardness, op.v[2], 4);
        VelBrushSetBrushParam(context, id, 0, kParamTrackMode, op.v[4], 4);
        VelBrushSetBrushParam(context, id, 0, kParamSpacing, op.v[3], 4);
        VelBrushSetBrushParam(context, id, 0, kParamSize, op.v[1], 4);
        // Committed after all four parameters are set, so the commit sees the whole brush.
        VelBrushCommitBrush(context, id, 0);
        break;
      }
      case OpKind::kParam:
        // Tip addresses cannot come from a script.
        if (op.v[0] != kParamCustomTip) VelBrushSetBrushParam(context, current, 0, op.v[0], op.v[1], 4);
        VelBrushCommitBrush(context, current, 0);
        break;
      case OpKind::kBegin:
        VelBrushStrokeBegin(context, op.v[0], op.v[1], op.v[2], current, op.v[3], 0);
        flush();
        break;
      case OpKind::kMove:
        VelBrushStrokeMove(context, op.v[0], op.v[1], op.v[2], op.v[3], 0);
        flush();
        break;
      case OpKind::kEnd:
        VelBrushStrokeEnd(context, op.v[0], op.v[1], op.v[2], op.v[3], 0);
        flush();
        break;
      case OpKind::kUndo:
        result->undos += VelBrushUndo(context, &changed, 0, 0);
        break;
      case OpKind::kRedo:
        result->undos += VelBrushRedo(context, &changed, 0);
        break;
      case OpKind::kClear:
        VelBrushClearLayer(context, 0);
        break;
    }
  }
  // The mask must be copied out before the context is destroyed below.
  result->mask.resize(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(result->mask.data() + static_cast<int64_t>(y) * width,
                plane->plane[0] + static_cast<int64_t>(y) * plane->pitch[0], width);
  VelBrushDestroy(context);
  return true;
}

}  // namespace strokereplay
