#pragma once
// The text engine of the text block: lays a text out for an available size and draws it into a
// premultiplied 32-bit packed bitmap with an optional drop shadow and glow. Callers work in logical
// units; the engine scales by its display factors for everything it measures or draws.

#include <cstdint>
#include <memory>
#include <string>

#include "ui/display/ImageDsp.h"

namespace PubQuillon {

struct TextFontDescription {
  int32_t height = 0;  // the font's cell height in logical units
  int32_t weight = 0;  // 0-900
  bool italic = false, underline = false, strikeout = false;
  std::wstring faceName;
};

struct TextShadow {
  int32_t size = 48;
  double feather = 0;
  uint32_t colour = 0xFF000000u;
  double offsetX = 0, offsetY = 0;
  double opacity = 1.0;
};

struct TextGlow {
  int32_t size = 24;
  double feather = 0;
  uint32_t colour = 0xFF000000u;
};

struct TextIntRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
bool RectIsEmpty(const TextIntRect* r);
// 0 (destination unchanged) when both are empty.
int32_t RectUnion(TextIntRect* out, const TextIntRect& a, const TextIntRect& b);
void RectInflate(TextIntRect* r, int32_t dx, int32_t dy);
void RectOffset(TextIntRect* r, int32_t dx, int32_t dy);
int32_t CeilAboveOne(double x);
int32_t DoublesDiffer(double a, double b);

// A packed bitmap allocation (header and rows in one block).
struct PackedBitmapDeleter {
  void operator()(PackedBitmapHeader* p) const { delete[] reinterpret_cast<uint8_t*>(p); }
};
using PackedBitmap = std::unique_ptr<PackedBitmapHeader, PackedBitmapDeleter>;
// A zeroed packed bitmap of 32 or 8 bits per pixel (8-bit rows exactly `width` bytes); null on failure.
PackedBitmap NewPackedBitmap(int32_t width, int32_t height, int32_t bitCount);
inline uint8_t* BitmapRows(PackedBitmapHeader* b) {
  return reinterpret_cast<uint8_t*>(b + 1);
}

class Element;

class TextRenderer {
 public:
  TextRenderer();
  int32_t SetText(const wchar_t* text);
  void SetFont(const TextFontDescription& font);
  void SetForeground(uint32_t argb);
  void SetHotkeyPrefix(int32_t v);
  void SetTextAlignment(int32_t v);
  void SetWrapping(int32_t v);
  void SetLayoutKind(int32_t v);
  void SetFontFrom(int32_t v);
  void SetShadow(const TextShadow* shadow);
  void SetGlow(const TextGlow* glow);
  void SetScale(double sx, double sy) {
    scaleX_ = sx;
    scaleY_ = sy;
  }
  double GetScaleX() const { return scaleX_; }
  double GetScaleY() const { return scaleY_; }
  // Takes the scale text is drawn at: the element's own window scale with the application's option 3,
  // else the display scale. On a change it lays out again at the last available size; 1 when that
  // changed the desired size (the bitmap is then marked dirty).
  int32_t UpdateScale(const Element* element);

  int32_t Render(double availableWidth, double availableHeight);
  int32_t Rerender() { return Render(lastW_, lastH_); }
  double GetDesiredWidth() const { return desiredW_; }
  double GetDesiredHeight() const { return desiredH_; }
  void GetLayoutBoxSize(double* w, double* h) const {
    *w = boxW_;
    *h = boxH_;
  }
  // The laid-out text's size from the last layout, in device pixels (before effect margins).
  void GetTextBounds(double* w, double* h) const {
    *w = rawW_;
    *h = rawH_;
  }
  double GetLastAvailableWidth() const { return lastW_; }
  double GetLastAvailableHeight() const { return lastH_; }
  int32_t IsBitmapDirty() const { return bitmapDirty_; }
  void MarkBitmapDirty() { bitmapDirty_ = 1; }
  int32_t IsLayoutDirty() const { return layoutDirty_; }
  void MarkLayoutDirty() { layoutDirty_ = 1; }
  std::unique_ptr<TextRenderer> Clone() const;

  // The rectangle (0, 0, 1, 1) grown by the shadow's and the glow's margins.
  void GetShadowMargins(TextIntRect* r) const;
  void GetGlowMargins(TextIntRect* r) const;
  void GetEffectMargins(int32_t* ew, int32_t* eh) const;

  PackedBitmap DrawBitmap();
  PackedBitmap ComposeEffects(const PackedBitmapHeader* mask) const;
  PackedBitmap MakeGlowMask(const PackedBitmapHeader* mask) const;

 private:
  std::wstring text_;
  TextFontDescription font_;
  int32_t alignment_ = 0, wrapping_ = 1, layoutKind_ = 0, hotkey_ = 0;
  uint32_t foreground_ = 0;
  double lastW_ = 0, lastH_ = 0, desiredW_ = 0, desiredH_ = 0;
  int32_t layoutDirty_ = 0, bitmapDirty_ = 0, fontFrom_ = 0;
  std::unique_ptr<TextShadow> shadow_;
  std::unique_ptr<TextGlow> glow_;
  double scaleX_ = 1, scaleY_ = 1;
  double originX_ = 0, originY_ = 0, boxW_ = 0, boxH_ = 0;
  double rawW_ = 0, rawH_ = 0;  // the last measured size before margins and scaling
};

// Colours an 8-bit coverage mask: premultiplied colour, alpha = coverage (the colour's alpha unused).
PackedBitmap ColourCoverage(const PackedBitmapHeader* mask, uint32_t colour);

struct TextureLimits {
  uint32_t screenWidth = 256, screenHeight = 256, maxTextureWidth = 256, maxTextureHeight = 256;
};
// Filled on first use from the screen and the default device's largest surface.
const TextureLimits& GetTextureLimits();

}  // namespace PubQuillon
