/*
 * Works out the colours, focus ring and tooltip position that controls use when they draw and lay
 * out. Drawing code asks ShowsFocusRing before DrawFocusRing, and GrowByFocusRing widens a box by
 * the same outset so that the ring fits inside it. The one piece of shared state is the keyboard
 * flag, which SetKeyboardInUse changes and ShowsFocusRing reads.
 */
#include "ui/window/ControlLook.h"

#include <algorithm>

#include "ui/window/Application.h"
#include "ui/window/Element.h"

namespace PubQuillon {
namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFF;
// How far a ground other than the palette's moves toward white under the pointer and toward black while
// pressed (in 256ths): about the palette's own step from the control ground to its hover ground.
constexpr uint32_t kLightenStep = 16;
constexpr uint32_t kDarkenStep = 32;

bool g_keyboardInUse = false;

// Weighted mean per channel, rounded by the 128; the alpha of `colour` is kept and that of
// `target` ignored. Darkening 0x80 by 32 gives (128 * 224 + 128) >> 8 = 0x70.
uint32_t MixChannels(uint32_t colour, uint32_t target, uint32_t weight) {
  uint32_t out = colour & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t c = (colour >> shift) & 0xFF, t = (target >> shift) & 0xFF;
    const uint32_t mixed = (c * (256 - weight) + t * weight + 128) >> 8;
    out |= std::min<uint32_t>(mixed, 255) << shift;
  }
  return out;
}

}  // namespace

// Colour channels are scaled by the colour's own alpha first, then all four by `alpha`, so none
// exceeds the resulting alpha: 0x80FF0000 at 128 becomes 0x40400000.
uint32_t PremultipliedArgb(uint32_t argb, uint8_t alpha) {
  uint32_t a = argb >> 24;
  auto channel = [&](int shift) { return ((a * ((argb >> shift) & 0xFF)) + 127) / 255; };
  uint32_t r = channel(16), g = channel(8), b = channel(0);
  if (alpha != 255) {
    auto fade = [alpha](uint32_t c) { return (c * alpha + 127) / 255; };
    a = fade(a);
    r = fade(r);
    g = fade(g);
    b = fade(b);
  }
  return (a << 24) | (r << 16) | (g << 8) | b;
}

void EnableCommand(Element* command, bool on) {
  if (!command) return;
  command->SetEnable(on ? 1 : 0);
  command->SetForeground(on ? kLookText : kLookTextDisabled);
}

uint32_t StateGroundColour(uint32_t ground, bool hover, bool pressed) {
  if ((ground >> 24) == 0 || (!hover && !pressed)) return ground;
  const uint32_t alpha = ground & 0xFF000000u, rgb = ground & kRgbMask;
  // Palette grounds are matched without their alpha, so a translucent one still takes the
  // palette's step. Pressed wins over hover; a pressed accent falls through to the darkening
  // below.
  if (rgb == (kLookControl & kRgbMask))
    return alpha | ((pressed ? kLookControlPressed : kLookControlHover) & kRgbMask);
  if (rgb == (kLookAccent & kRgbMask) && !pressed) return alpha | (kLookAccentHover & kRgbMask);
  return pressed ? MixChannels(ground, 0, kDarkenStep) : MixChannels(ground, 0xFFFFFF, kLightenStep);
}

bool IsKeyboardInUse() {
  return g_keyboardInUse;
}

void SetKeyboardInUse(bool on) {
  // An unchanged flag returns early and costs no repaint.
  if (g_keyboardInUse == on) return;
  g_keyboardInUse = on;
  // The focused control shows or drops its ring.
  Application* app = GetApplication();
  if (Element* focused = app ? app->GetFocusedElement() : nullptr) {
    focused->InvalidateVisual(true);
    focused->RepaintLastDrawnArea(true);
  }
}

bool ShowsFocusRing(const Element* control, FocusRing when) {
  if (!control || when == FocusRing::kNone || !control->IsFocused() || !control->IsEnable()) return false;
  return when == FocusRing::kFocused || g_keyboardInUse;
}

void DrawFocusRing(const Element::Paint& paint, double width, double height) {
  if (!paint.device) return;
  const uint32_t colour = PremultipliedArgb(kLookAccent, paint.alpha);
  const double o = kFocusRingOutset, w = kFocusRingWidth;
  // Four bands round the control, each in the control's own coordinates moved by the matrix.
  auto band = [&](double x, double y, double bw, double bh) {
    // The offset goes through the matrix's linear part, so bands stay in place on a scaled or
    // rotated control.
    plat::Affine m = paint.matrix;
    m.e += m.a * x + m.c * y;
    m.f += m.b * x + m.d * y;
    paint.device->FillRect(m, bw, bh, colour);
  };
  band(-o, -o, width + 2 * o, w);
  band(-o, height + o - w, width + 2 * o, w);
  // The side bands start below the top band and end above the bottom one; overlapping corners
  // would blend twice when the colour is translucent.
  band(-o, -o + w, w, height + 2 * (o - w));
  band(width + o - w, -o + w, w, height + 2 * (o - w));
}

void GrowByFocusRing(const Element& control, DRect* box) {
  if (!box) return;
  // The outset is in the control's units and must be converted before it is added to a
  // window-space box.
  const DPOINT unit = control.LocalToWindowSize(kFocusRingOutset, kFocusRingOutset);
  *box = {box->left - unit.x, box->top - unit.y, box->right + unit.x, box->bottom + unit.y};
}

DPOINT PlaceToolTip(const ToolTipRoom& room) {
  DPOINT at{room.cursor.x, 0};
  if (room.pinned) {
    at.y = room.cursor.y + room.below;
  } else if (room.owner.bottom - room.owner.top > room.tallOwner) {
    at.y = room.cursor.y + room.below;
    if (at.y + room.height > room.limits.bottom) at.y = room.cursor.y - room.gap - room.height;
  } else {
    // Clears both owner and cursor. With owner 100 to 130, cursor 120, below 20, gap 4, height 40
    // and limit 160, y is 140, overflows, and flips to 100 - 4 - 40 = 56.
    at.y = std::max(room.owner.bottom + room.gap, room.cursor.y + room.below);
    if (at.y + room.height > room.limits.bottom)
      at.y = std::min(room.owner.top, room.cursor.y) - room.gap - room.height;
  }
  if (at.x + room.width > room.limits.right) at.x = room.limits.right - room.width;
  // Left and top are clamped last, so an oversized tip keeps its top-left corner within the
  // limits.
  at.x = std::max(at.x, room.limits.left);
  at.y = std::max(at.y, room.limits.top);
  return at;
}

}  // namespace PubQuillon
