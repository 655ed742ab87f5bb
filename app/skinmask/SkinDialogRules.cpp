/*
 * Maps one input event and a snapshot of the dialog state to one command; nothing is stored or
 * carried out here. SkinDialogInput picks the handler by kind, the handlers apply the cover, focus
 * and panel conditions, and a last check mutes painting shortcuts while a stroke is armed.
 * SkinDialogRect stands apart and only does arithmetic.
 */
#include "app/skinmask/SkinDialogRules.h"

SkinRect SkinDialogRect(const SkinRect& work, int32_t restoredWidth, int32_t restoredHeight) {
  // Work 0 to 1920 with a restored width of 1088 gives dx 416, so 416 to 1504. A restored width
  // above the work width makes dx negative, and the rectangle then reaches past the work area on
  // both sides.
  const int32_t dx = (work.right - work.left - restoredWidth) / 2;
  const int32_t dy = (work.bottom - work.top - restoredHeight) / 2;
  return SkinRect{work.left + dx, work.top + dy, work.right - dx, work.bottom - dy};
}

namespace {

// Keys and characters that a stroke in progress leaves alone once the cover test passed.
bool IsPaintShortcut(SkinInputKind kind, uint32_t code, bool ctrl) {
  if (kind == SkinInputKind::kWheel) return true;
  if (kind == SkinInputKind::kChar) return true;
  if (kind != SkinInputKind::kKeyDown) return false;
  if (code == kSkinVkSpace || code == kSkinVkAdd || code == kSkinVkPlus || code == kSkinVkSubtract ||
      code == kSkinVkMinus)
    return true;
  return ctrl && (code == kSkinVkF || code == kSkinVkZ);
}

SkinCommand KeyDown(uint32_t code, const SkinDialogState& s) {
  switch (code) {
    case kSkinVkReturn:
      // Return in a text box only gives up the focus, so it cannot close the dialog by accident.
      if (s.textBoxFocused) return SkinCommand::kClearFocus;
      if (s.dialogFocused && s.coverHidden) return SkinCommand::kOK;
      return SkinCommand::kPassOn;
    case kSkinVkEscape:
      // Does not ask for the cover to be hidden, so waiting can be cancelled.
      return s.dialogFocused ? SkinCommand::kCancel : SkinCommand::kPassOn;
    case kSkinVkF1:
      return SkinCommand::kHelp;
    case kSkinVkSpace:
      return s.coverHidden ? SkinCommand::kBeginSpacePan : SkinCommand::kPassOn;
    case kSkinVkAdd:
    case kSkinVkPlus:
      return s.coverHidden && s.panelPresent ? SkinCommand::kZoomIn : SkinCommand::kPassOn;
    case kSkinVkSubtract:
    case kSkinVkMinus:
      return s.coverHidden && s.panelPresent ? SkinCommand::kZoomOut : SkinCommand::kPassOn;
    default:
      break;
  }
  if (s.ctrl && code == kSkinVkF)
    return s.coverHidden && s.panelPresent && !s.viewerBusy ? SkinCommand::kToggleFit : SkinCommand::kPassOn;
  if (s.ctrl && code == kSkinVkZ) {
    // A blocked Ctrl+Z is swallowed, whereas a blocked Ctrl+F is passed on.
    if (!(s.coverHidden && s.panelPresent)) return SkinCommand::kConsume;
    return s.shift ? SkinCommand::kRedo : SkinCommand::kUndo;
  }
  return SkinCommand::kPassOn;
}

SkinCommand Char(uint32_t c, const SkinDialogState& s) {
  SkinCommand command;
  switch (c) {
    case 'B':
    case 'b':
      command = SkinCommand::kModeBrush;
      break;
    case 'E':
    case 'e':
      command = SkinCommand::kModeEraser;
      break;
    case 'H':
    case 'h':
      command = SkinCommand::kModePan;
      break;
    case '[':
      command = SkinCommand::kSizeSmaller;
      break;
    case ']':
      command = SkinCommand::kSizeLarger;
      break;
    default:
      return SkinCommand::kPassOn;
  }
  // Only the characters listed above get here; when blocked they are swallowed, not passed on.
  return s.coverHidden && s.panelPresent ? command : SkinCommand::kConsume;
}

}  // namespace

SkinCommand SkinDialogInput(SkinInputKind kind, uint32_t code, int32_t wheelDelta, const SkinDialogState& s) {
  SkinCommand command = SkinCommand::kPassOn;
  switch (kind) {
    case SkinInputKind::kKeyDown:
      command = KeyDown(code, s);
      break;
    case SkinInputKind::kKeyUp:
      // Key-up is no paint shortcut, so a space pan can still end while a stroke is armed.
      command = code == kSkinVkSpace && s.coverHidden ? SkinCommand::kEndSpacePan : SkinCommand::kPassOn;
      break;
    case SkinInputKind::kChar:
      command = Char(code, s);
      break;
    case SkinInputKind::kLeftButtonDown:
      return s.coverHidden ? SkinCommand::kButtonDown : SkinCommand::kPassOn;
    case SkinInputKind::kWheel:
      if (!(s.viewPresent && s.panelPresent && s.coverHidden)) return SkinCommand::kPassOn;
      command = wheelDelta > 0 ? SkinCommand::kZoomIn : SkinCommand::kZoomOut;
      break;
  }
  // While a stroke is armed the painting shortcuts do nothing, once their cover test has passed.
  const bool passedCover = command != SkinCommand::kPassOn && command != SkinCommand::kConsume;
  // Return, Escape and F1 keep their commands during a stroke, and a blocked Ctrl+Z stays
  // kConsume.
  if (s.strokeArmed && passedCover && IsPaintShortcut(kind, code, s.ctrl)) return SkinCommand::kIgnore;
  return command;
}
