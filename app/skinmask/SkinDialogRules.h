#pragma once
// The rules of the skin-area dialog that need no window: where it opens (about the restored main
// window's size, centred on the work area) and what each key, character and wheel turn does while
// the waiting cover, a text box and an armed stroke allow it. The dialog class feeds its window
// messages through SkinDialogInput and carries out the command.
#include <cstdint>

// Virtual-key codes and characters the dialog reacts to.
inline constexpr uint32_t kSkinVkReturn = 13;
inline constexpr uint32_t kSkinVkEscape = 27;
inline constexpr uint32_t kSkinVkSpace = 32;
inline constexpr uint32_t kSkinVkF = 70;
inline constexpr uint32_t kSkinVkZ = 90;
inline constexpr uint32_t kSkinVkAdd = 107;
inline constexpr uint32_t kSkinVkPlus = 187;
inline constexpr uint32_t kSkinVkSubtract = 109;
inline constexpr uint32_t kSkinVkMinus = 189;
inline constexpr uint32_t kSkinVkF1 = 112;

// Minimum track size of the dialog.
inline constexpr int32_t kSkinDialogMinWidth = 1088;
inline constexpr int32_t kSkinDialogMinHeight = 690;

struct SkinRect {
  int32_t left, top, right, bottom;
};
// The dialog's rectangle: dx = (work width - restored width) / 2, dy likewise, truncated toward zero;
// the work area shrunk by dx and dy on each side.
SkinRect SkinDialogRect(const SkinRect& work, int32_t restoredWidth, int32_t restoredHeight);

enum class SkinInputKind { kKeyDown, kKeyUp, kChar, kLeftButtonDown, kWheel };

struct SkinDialogState {
  bool coverHidden = true;  // "Dpl_Cover" exists and is not visible
  bool panelPresent = true;
  bool viewPresent = true;
  bool textBoxFocused = false;  // an Edit has the keyboard focus
  bool dialogFocused = true;    // the dialog window has the focus
  bool strokeArmed = false;     // the painting view has a stroke armed
  bool viewerBusy = false;      // the viewer is animating a zoom
  bool ctrl = false;
  bool shift = false;
};

enum class SkinCommand {
  kPassOn,   // to the dialog base's filter
  kIgnore,   // neither consumed nor passed on (a stroke is armed)
  kConsume,  // swallowed, nothing done
  kClearFocus,
  kOK,
  kCancel,
  kBeginSpacePan,
  kEndSpacePan,
  kToggleFit,  // Ctrl+F
  kUndo,
  kRedo,
  kZoomIn,
  kZoomOut,
  kHelp,  // F1
  kModeBrush,
  kModeEraser,
  kModePan,
  kSizeSmaller,
  kSizeLarger,
  kButtonDown,  // the painting view's OnButtonDown; passed on too
};

// What a message does: key codes for key messages, the character for kChar, the wheel delta.
SkinCommand SkinDialogInput(SkinInputKind kind, uint32_t code, int32_t wheelDelta,
                            const SkinDialogState& state);
