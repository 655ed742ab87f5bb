#pragma once
// The tool choice of the skin-area tool panel without its window: the edit mode, the radius of each
// tool, the size steps of the [ and ] keys and the size boxes that show as checked. The panel binds
// its check boxes to this state and stores it in the user configuration between dialogs.
#include <cstdint>

// Edit modes (the panel's second state word).
inline constexpr int32_t kSkinModeNone = -1;
inline constexpr int32_t kSkinModeBrush = 0;
inline constexpr int32_t kSkinModeEraser = 1;
inline constexpr int32_t kSkinModePan = 3;

// The five screen radii of each tool's size boxes, in box order.
inline constexpr int32_t kSkinToolRadii[5] = {10, 20, 40, 60, 80};
inline constexpr int32_t kSkinDefaultRadius = 10;

class SkinToolState {
 public:
  enum class Group { kBrush, kEraser };

  int32_t GetEditMode() const { return m_mode; }
  // True when the mode changed.
  bool SetEditMode(int32_t mode);
  // A saved mode of -1 (nothing chosen yet) becomes `first` at activation.
  void Activate(int32_t first) {
    if (m_mode == kSkinModeNone) m_mode = first;
  }

  int32_t GetBrushRadius() const { return m_brushRadius; }
  int32_t GetEraserRadius() const { return m_eraserRadius; }
  void SetRadii(int32_t brush, int32_t eraser) {
    m_brushRadius = brush;
    m_eraserRadius = eraser;
  }
  // The brush radius in brush mode, the eraser radius in eraser mode, -1 otherwise.
  int32_t GetToolRadius() const;

  // A size box clicked: box 0 to 4 of its group. In pan mode the group's tool is chosen first.
  // Returns true when the mode changed on the way.
  bool OnSizeClicked(Group group, int32_t box);
  // The [ and ] keys on the shown group: the next or previous box from the one of the group's radius
  // (a radius that is none of the five counts as the first box). The box it lands on.
  int32_t StepSize(Group shown, bool larger);

  // Whether the size box shows as checked (both: the dialog's first refresh).
  bool IsSizeChecked(Group group, int32_t box, bool both) const;
  // Which size group the panel shows: the brush's unless the eraser is the tool (pan keeps the last).
  Group ShownGroup(Group last) const;

 private:
  int32_t m_mode = kSkinModeNone;
  int32_t m_brushRadius = kSkinDefaultRadius;
  int32_t m_eraserRadius = kSkinDefaultRadius;
};
