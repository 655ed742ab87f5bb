#pragma once
// The controls' common look: the palette the state colours are taken from, the lighter and darker grounds
// of a control under the pointer and while pressed, the keyboard focus ring, and the place of a tool tip
// next to its control. Every control draws its states through these, so that all screens show them
// alike.

#include <cstdint>

#include "ui/core/QulValue.h"
#include "ui/window/Element.h"

namespace PubQuillon {

// The palette (0xAARRGGBB).
inline constexpr uint32_t kLookWindow = 0xFF1F2024;
inline constexpr uint32_t kLookPanel = 0xFF2A2C31;
inline constexpr uint32_t kLookControl = 0xFF3A3D44;
inline constexpr uint32_t kLookControlHover = 0xFF454952;
inline constexpr uint32_t kLookControlPressed = 0xFF4F535D;
inline constexpr uint32_t kLookLine = 0xFF3F424A;
inline constexpr uint32_t kLookText = 0xFFE8E8EA;
inline constexpr uint32_t kLookTextSecondary = 0xFFA3A6AD;
inline constexpr uint32_t kLookTextDisabled = 0xFF6B6E75;
inline constexpr uint32_t kLookAccent = 0xFF4D8DFF;
inline constexpr uint32_t kLookAccentHover = 0xFF6AA0FF;
// The UI face and its size for text and controls.
inline constexpr wchar_t kLookFontFamily[] = L"Liberation Sans";
inline constexpr int32_t kLookFontSize = 13;

// 0xAARRGGBB premultiplied (channels (A * c + 127) / 255), then all four faded by `alpha`: what the
// devices' fills take.
uint32_t PremultipliedArgb(uint32_t argb, uint8_t alpha);

// The ground a control with ground colour `ground` shows in its state: the palette's own hover and
// pressed colours for the control and accent grounds; any other ground lightens under the pointer and
// darkens while pressed. The alpha stays; a clear ground stays clear.
uint32_t StateGroundColour(uint32_t ground, bool hover, bool pressed);

// Enables or disables a command (a button with its own text colour), its text in the text colour or the
// disabled one, so that a command that can do nothing looks it. Null is ignored.
void EnableCommand(Element* command, bool on);

// The keyboard focus ring: 2 units of accent, 1 unit off the control's edge all round.
inline constexpr double kFocusRingWidth = 2;
inline constexpr double kFocusRingGap = 1;
inline constexpr double kFocusRingOutset = kFocusRingWidth + kFocusRingGap;
// When a control shows its ring.
enum class FocusRing : uint8_t {
  kNone,      // never
  kKeyboard,  // while focused and the keyboard is in use (a push button: not after a click)
  kFocused,   // whenever focused (a text box, which takes the typing)
};
// The keyboard is in use from a key press to the next pointer press (the windows' input tells); a change
// repaints the focused control.
bool IsKeyboardInUse();
void SetKeyboardInUse(bool on);
// Whether `control` (focused and enabled) shows its ring now.
bool ShowsFocusRing(const Element* control, FocusRing when);
// Draws the ring round a control of `width` x `height` units with the control's own paint (its matrix
// and opacity).
void DrawFocusRing(const Element::Paint& paint, double width, double height);
// Grows a control's drawn box (window pixels) by the ring round it.
void GrowByFocusRing(const Element& control, DRect* box);

// The tool tip: the text in the text colour on the panel ground inside a one-unit line, 13 units of the
// UI face with 8 units left and right of it and 4 above and below.
inline constexpr double kToolTipPaddingX = 8;
inline constexpr double kToolTipPaddingY = 4;
inline constexpr double kToolTipBorder = 1;

// Where a tool tip of `width` x `height` goes (all in screen pixels), for the pointer at `cursor` over
// its control `owner`, on the area `limits`: under the pointer's arrow and under the control, so that
// it covers neither; above the control where the room below runs out; moved left where it would pass
// the right limit, then right and down where it would pass the left or top one (so a tip wider than the
// limits shows its start). `gap` is the room left between the tip and the control, `below` how far
// under the pointer's hot spot its arrow reaches. A control taller than `tallOwner` keeps the tip by the
// pointer (under it, or above it near the bottom), as a tip under such a control would be far from it.
struct ToolTipRoom {
  DPOINT cursor{0, 0};
  DRect owner{0, 0, 0, 0};
  DRect limits{0, 0, 0, 0};
  double width = 0, height = 0;
  double gap = 4, below = 20, tallOwner = 160;
  bool pinned = false;  // a tip shown at a point from code: under the pointer, never moved above it
};
DPOINT PlaceToolTip(const ToolTipRoom& room);

}  // namespace PubQuillon
