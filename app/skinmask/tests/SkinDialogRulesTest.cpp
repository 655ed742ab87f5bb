/*
 * Checks where the dialog is placed and which command an input gives in a given state. Small
 * builders make states that differ from the default in a few flags, and a table pairs inputs and
 * states with expected commands. The rules take plain values, so no window is needed.
 */
#include "app/skinmask/SkinDialogRules.h"

#include <gtest/gtest.h>

namespace {

using K = SkinInputKind;
using C = SkinCommand;

// The cover is hidden by default, so {} in the table means an uncovered dialog.
SkinDialogState Covered() {
  SkinDialogState s;
  s.coverHidden = false;
  return s;
}
SkinDialogState Armed() {
  SkinDialogState s;
  s.strokeArmed = true;
  return s;
}
// Takes a base state so that conditions combine: Ctrl(false, Covered()) is Ctrl held with the
// cover up.
SkinDialogState Ctrl(bool shift = false, SkinDialogState s = {}) {
  s.ctrl = true;
  s.shift = shift;
  return s;
}
SkinDialogState InTextBox() {
  SkinDialogState s;
  s.textBoxFocused = true;
  return s;
}

}  // namespace

TEST(SkinDialogRules, RectangleIsTheRestoredSizeCentredOnTheWorkArea) {
  const SkinRect work{0, 0, 1920, 1040};
  const SkinRect r = SkinDialogRect(work, 1200, 800);
  EXPECT_EQ(r.left, 360);
  EXPECT_EQ(r.top, 120);
  EXPECT_EQ(r.right - r.left, 1200);
  EXPECT_EQ(r.bottom - r.top, 800);
  // The rectangle is laid out as equal halves around the centre, 960. Half of 1201 rounds up to
  // 601, so it runs from 359 to 1561, one pixel wider than asked.
  const SkinRect odd = SkinDialogRect(work, 1201, 800);
  EXPECT_EQ(odd.left, 359);
  EXPECT_EQ(odd.right - odd.left, 1202);
  // The work area has the same size but starts at (100, 50), and the result moves by the same
  // amount.
  const SkinRect offset = SkinDialogRect(SkinRect{100, 50, 2020, 1090}, 1200, 800);
  EXPECT_EQ(offset.left, 460);
  EXPECT_EQ(offset.top, 170);
}

TEST(SkinDialogRules, KeysCharactersAndWheel) {
  struct Case {
    const char* name;
    K kind;
    // A virtual key for the key kinds and a character for kChar; wheel and button rows leave it 0.
    uint32_t code;
    int32_t wheel;
    SkinDialogState state;
    // With the cover up, Esc and F1 still act, Ctrl+Z and ] are consumed, and the other inputs
    // tried are passed on. An armed stroke turns the painting, zoom and pan inputs tried into
    // kIgnore.
    C want;
  } cases[] = {
      {"enter confirms", K::kKeyDown, kSkinVkReturn, 0, {}, C::kOK},
      {"enter in a text box leaves it", K::kKeyDown, kSkinVkReturn, 0, InTextBox(), C::kClearFocus},
      {"enter under the cover", K::kKeyDown, kSkinVkReturn, 0, Covered(), C::kPassOn},
      {"esc cancels under the cover", K::kKeyDown, kSkinVkEscape, 0, Covered(), C::kCancel},
      {"f1 under the cover", K::kKeyDown, kSkinVkF1, 0, Covered(), C::kHelp},
      {"space pans", K::kKeyDown, kSkinVkSpace, 0, {}, C::kBeginSpacePan},
      {"space released", K::kKeyUp, kSkinVkSpace, 0, {}, C::kEndSpacePan},
      {"space under the cover", K::kKeyDown, kSkinVkSpace, 0, Covered(), C::kPassOn},
      {"ctrl+z", K::kKeyDown, kSkinVkZ, 0, Ctrl(), C::kUndo},
      {"ctrl+shift+z", K::kKeyDown, kSkinVkZ, 0, Ctrl(true), C::kRedo},
      {"ctrl+z under the cover", K::kKeyDown, kSkinVkZ, 0, Ctrl(false, Covered()), C::kConsume},
      {"ctrl+f", K::kKeyDown, kSkinVkF, 0, Ctrl(), C::kToggleFit},
      {"plain z", K::kKeyDown, kSkinVkZ, 0, {}, C::kPassOn},
      {"numpad plus", K::kKeyDown, kSkinVkAdd, 0, {}, C::kZoomIn},
      {"main minus", K::kKeyDown, kSkinVkMinus, 0, {}, C::kZoomOut},
      {"zoom key under the cover", K::kKeyDown, kSkinVkPlus, 0, Covered(), C::kPassOn},
      {"b", K::kChar, 'b', 0, {}, C::kModeBrush},
      {"E", K::kChar, 'E', 0, {}, C::kModeEraser},
      {"h", K::kChar, 'h', 0, {}, C::kModePan},
      {"[", K::kChar, '[', 0, {}, C::kSizeSmaller},
      {"]", K::kChar, ']', 0, {}, C::kSizeLarger},
      {"] under the cover", K::kChar, ']', 0, Covered(), C::kConsume},
      {"other character", K::kChar, 'x', 0, {}, C::kPassOn},
      {"wheel up", K::kWheel, 0, 120, {}, C::kZoomIn},
      {"wheel down", K::kWheel, 0, -120, {}, C::kZoomOut},
      {"wheel under the cover", K::kWheel, 0, 120, Covered(), C::kPassOn},
      {"button", K::kLeftButtonDown, 0, 0, {}, C::kButtonDown},
      {"button under the cover", K::kLeftButtonDown, 0, 0, Covered(), C::kPassOn},
      // While a stroke is armed the painting shortcuts are left alone; Enter and Esc still work.
      {"armed: b", K::kChar, 'b', 0, Armed(), C::kIgnore},
      {"armed: wheel", K::kWheel, 0, 120, Armed(), C::kIgnore},
      {"armed: ctrl+z", K::kKeyDown, kSkinVkZ, 0, Ctrl(false, Armed()), C::kIgnore},
      {"armed: space", K::kKeyDown, kSkinVkSpace, 0, Armed(), C::kIgnore},
      {"armed: esc", K::kKeyDown, kSkinVkEscape, 0, Armed(), C::kCancel},
  };
  for (const Case& c : cases) EXPECT_EQ(SkinDialogInput(c.kind, c.code, c.wheel, c.state), c.want) << c.name;
}
