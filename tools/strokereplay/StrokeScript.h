#pragma once
// Stroke scripts for the brush library: a text list of brushes and pointer events, replayed onto
// an 8-bit mask the way the skin-area view drives the library (one context, one layer, undo depth
// 30, a flush after every begin and move and after each end).
//
// One command a line, '#' starts a comment:
//   canvas <width> <height>                  size of the mask when no image gives it
//   brush <mask|erase|paint> <size> [hardness] [spacing %] [track mode]
//                                            adds the brush the first time (at most 4), then selects it
//   param <id> <value>                       any further parameter of the selected brush
//   begin|move|end <x> <y> [pressure] [time] pointer events on track 0; time defaults to 16 ms steps
//   undo | redo | clear                      the layer's history
#include <cstdint>
#include <string>
#include <vector>

namespace strokereplay {

enum class OpKind { kCanvas, kBrush, kParam, kBegin, kMove, kEnd, kUndo, kRedo, kClear };

struct StrokeOp {
  OpKind kind;
  int32_t v[5];  // operands in script order
  int32_t line;
};

struct StrokeScript {
  std::vector<StrokeOp> ops;
  int32_t width = 0;  // from a canvas line, 0 when none
  int32_t height = 0;
};

inline constexpr int32_t kMaxScriptOps = 1 << 20;
inline constexpr int32_t kMaxCanvasSide = 16384;

// False with a message naming the line for a bad command or operand.
bool ParseStrokeScript(const std::string& text, StrokeScript* script, std::string* error);

struct ReplayResult {
  std::vector<uint8_t> mask;  // width x height, rows without padding
  int32_t flushes = 0;        // flushes that painted something
  int32_t undos = 0;          // undo and redo calls that took effect
};

// Replays onto a mask of width x height seeded from `seed` (width x height bytes, or null for 0).
bool ReplayStrokes(const StrokeScript& script, int32_t width, int32_t height, const uint8_t* seed,
                   ReplayResult* result, std::string* error);

}  // namespace strokereplay
