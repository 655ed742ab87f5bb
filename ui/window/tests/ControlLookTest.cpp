// Where a tool tip goes beside its control: clear of the control and of the pointer's arrow, on the
// screen.

#include <gtest/gtest.h>

#include "ui/window/ControlLook.h"

namespace PubQuillon {
namespace {

TEST(ControlLookTest, AToolTipCoversNeitherItsControlNorThePointerAndStaysOnTheScreen) {
  struct Case {
    const char* name;
    DPOINT cursor;
    DRect owner;
    double width, height;
    bool pinned;
    DPOINT expect;
  } cases[] = {
      // A button 28 high: 4 under its lower edge (the arrow reaches 20 under the hot spot, less far).
      {"under the button", {150, 114}, {100, 100, 196, 128}, 120, 24, false, {150, 134}},
      // The pointer near the button's lower edge: the arrow reaches further than the edge.
      {"under the arrow", {150, 126}, {100, 100, 196, 128}, 120, 24, false, {150, 146}},
      // No room below: 4 over the button's upper edge.
      {"over the button", {150, 1004}, {100, 990, 196, 1018}, 120, 24, false, {150, 962}},
      // Too wide for the room right of the pointer: its right edge meets the screen's.
      {"at the right edge", {1250, 114}, {1200, 100, 1270, 128}, 120, 24, false, {1160, 134}},
      // Wider than the screen: its start stays visible.
      {"wider than the screen", {600, 114}, {500, 100, 700, 128}, 1400, 24, false, {0, 134}},
      // A photo view 600 high: the tip stays by the pointer, under it, or over it near the bottom.
      {"tall control", {400, 300}, {0, 100, 800, 700}, 120, 24, false, {400, 320}},
      {"tall control, bottom", {400, 1010}, {0, 420, 800, 1020}, 120, 24, false, {400, 982}},
      // Shown from code: under the pointer, never moved over it.
      {"pinned", {400, 1010}, {100, 990, 196, 1018}, 120, 24, true, {400, 1030}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolTipRoom room;
    room.cursor = c.cursor;
    room.owner = c.owner;
    room.limits = {0, 0, 1280, 1024};
    room.width = c.width;
    room.height = c.height;
    room.pinned = c.pinned;
    const DPOINT at = PlaceToolTip(room);
    EXPECT_DOUBLE_EQ(at.x, c.expect.x);
    EXPECT_DOUBLE_EQ(at.y, c.expect.y);
    // Whatever the case, on the screen (but for the one wider than it) and off a small control.
    if (c.width <= 1280) {
      EXPECT_LE(at.x + c.width, 1280);
    }
    if (c.owner.bottom - c.owner.top <= room.tallOwner && !c.pinned) {
      EXPECT_TRUE(at.y >= c.owner.bottom || at.y + c.height <= c.owner.top);
    }
  }
}

}  // namespace
}  // namespace PubQuillon
