#pragma once
// The drawing device beneath the UI framework's rendering devices. Two implementations: the software
// device over cairo image surfaces (ARGB32 premultiplied, what the framework's software path draws
// into) and the hardware device over OpenGL ES 2 through SDL2's EGL context (a framebuffer object per
// surface, GLSL for the texture stages). Both draw the same way so that their pictures agree:
//
// - Pixels are premultiplied blue, green, red, alpha bytes in memory (a 32-bit 0xAARRGGBB value), rows
//   top row first, every row of a caller's buffer `stride` bytes long.
// - Shapes are not antialiased: a pixel is covered when its centre lies inside the shape.
// - Blending is source-over on premultiplied colour: dst = src + dst * (1 - src alpha).
// - Surfaces are sampled bilinearly, clamped to their edge, inside the quad they are drawn on.
// - Coordinates are target pixels with (0, 0) at the target's top-left corner; shapes are placed with
//   an affine matrix (x' = a x + c y + e, y' = b x + d y + f).
//
// A hardware device can be lost (a test triggers it with SimulateLoss): every operation then fails or
// does nothing until Reset, and surfaces made before the loss are dead (their owners make them again).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class NativeWindow;

struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  PixelRect Intersect(const PixelRect& o) const;
};

struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  static Affine Translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  // this applied first, then `then`.
  Affine Then(const Affine& then) const;
  bool IsFinite() const;
};

// A plane seen in perspective: (x, y) goes to ((a x + c y + e) / w, (b x + d y + f) / w) with
// w = p x + q y + r. Only the part of a shape where w > 0 (in front of the eye) is drawn.
struct Projective {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0, p = 0, q = 0, r = 1;
  static Projective FromAffine(const Affine& m) { return {m.a, m.b, m.c, m.d, m.e, m.f, 0, 0, 1}; }
  bool IsAffine() const { return p == 0 && q == 0 && r == 1; }
  Affine ToAffine() const { return {a, b, c, d, e, f}; }
  // this applied first, then `then`.
  Projective Then(const Affine& then) const;
  bool IsFinite() const;
};

// An area of a surface in its pixels; fractions allowed, and left == right (top == bottom) names the
// single column (row) of samples at left (top).
struct SourceArea {
  double left = 0, top = 0, right = 0, bottom = 0;
};

class GraphicsSurface {
 public:
  virtual ~GraphicsSurface() = default;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // 0 once the device that made it was lost or reset.
  virtual bool IsAlive() const = 0;
};

// What the device reports of itself (renderer name, limits) for the capability check.
struct GraphicsInfo {
  std::string renderer;        // "cairo image surface", or the GL renderer string
  std::string version;         // cairo or GL version
  int32_t maxSurfaceSize = 0;  // largest width or height of a surface
  bool accelerated = false;    // false for software rasterisers (llvmpipe, softpipe, cairo)
};

class GraphicsDevice {
 public:
  virtual ~GraphicsDevice() = default;
  virtual bool IsHardware() const = 0;
  virtual GraphicsInfo GetInfo() const = 0;

  // A surface cleared to transparent black; null when the size is outside 1..max or the device is lost.
  virtual std::unique_ptr<GraphicsSurface> CreateSurface(int32_t width, int32_t height) = 0;
  // A surface holding premultiplied pixels (layout above); null on failure.
  virtual std::unique_ptr<GraphicsSurface> CreateSurfaceFromPixels(int32_t width, int32_t height,
                                                                   const uint8_t* pixels, int32_t stride) = 0;

  // A surface that is the window's own drawing buffer, w x h (its client size): drawn into directly,
  // shown by Present without a copy, what it shows kept from one frame to the next. Null where the
  // device cannot draw into the window (the software device; a window not made for the device; a
  // window system that does not keep the buffer): the caller draws into a surface of its own then. It
  // is no source of draws nor of WritePixels; ReadPixels reads what it shows (opaque where the window
  // keeps no alpha).
  virtual std::unique_ptr<GraphicsSurface> CreateWindowSurface(NativeWindow* /*window*/, int32_t /*width*/,
                                                               int32_t /*height*/) {
    return nullptr;
  }

  // Drawing goes into the target of the innermost BeginDraw; EndDraw returns to the previous target
  // and its clip. The clip starts as the whole target.
  virtual bool BeginDraw(GraphicsSurface* target) = 0;
  virtual void EndDraw() = 0;
  virtual void SetClip(const PixelRect& clip) = 0;
  // Replaces the pixels of the area (inside the clip) with one colour.
  virtual void Clear(const PixelRect& area, uint32_t premultipliedArgb) = 0;
  // Source-over fill of the rectangle (0, 0, width, height) placed by the matrix.
  virtual void FillRect(const Affine& matrix, double width, double height, uint32_t premultipliedArgb) = 0;
  // Source-over draw of the whole source (its pixel rectangle placed by the matrix), faded by alpha.
  virtual void DrawSurface(GraphicsSurface* source, const Affine& matrix, uint8_t alpha) = 0;
  // Source-over draw of an area of the source stretched onto the rectangle (0, 0, width, height) placed
  // by the matrix, faded by alpha. Samples come from the whole source, clamped to its edges (not to the
  // area), so areas of one source drawn side by side join without seams.
  virtual void DrawSurfaceArea(GraphicsSurface* source, const SourceArea& area, const Affine& matrix,
                               double width, double height, uint8_t alpha) = 0;
  // DrawSurfaceArea with the rectangle placed in perspective; the texture follows the plane (samples
  // are taken where the plane's point lies, not interpolated across the screen). An affine placement
  // draws as DrawSurfaceArea.
  virtual void DrawSurfaceAreaProjective(GraphicsSurface* source, const SourceArea& area,
                                         const Projective& matrix, double width, double height,
                                         uint8_t alpha);
  // DrawSurfaceArea with a mask: every premultiplied channel c of the source becomes c x m x alpha,
  // m the mask's alpha at the matching place of `maskArea` (1 - that alpha with `reverse`), all three
  // as fractions of 255; the mask is clamped to its edges like the source. This implementation, the
  // software device's, works in whole pixels (areas rounded to them, the mask taken at the nearest
  // pixel) and rounds once: (c x m x alpha + 32512) / 65025, so 255 x 255 x 255 stays 255.
  virtual void DrawSurfaceMasked(GraphicsSurface* source, const SourceArea& area, GraphicsSurface* mask,
                                 const SourceArea& maskArea, bool reverse, const Affine& matrix, double width,
                                 double height, uint8_t alpha);

  // Copies an area of a surface into the caller's buffer (layout above); false outside the surface.
  virtual bool ReadPixels(GraphicsSurface* source, const PixelRect& area, uint8_t* out, int32_t stride) = 0;
  // Replaces the pixels of an area of a surface with the caller's (layout above, the area's top-left
  // pixel first); false, with the surface as it was, outside the surface or on a surface that holds no
  // pixels of its own (a window's) or on a device that cannot (the caller makes a new surface then).
  virtual bool WritePixels(GraphicsSurface* /*target*/, const PixelRect& /*area*/, const uint8_t* /*pixels*/,
                           int32_t /*stride*/) {
    return false;
  }
  // Shows an area of the surface in the window's client area (same coordinates).
  virtual bool Present(GraphicsSurface* source, NativeWindow* window, const PixelRect& area) = 0;

  // The frame query: IssueFrameQuery marks the end of a frame's drawing, IsFrameDone tells whether the
  // device has finished it. The software device draws synchronously and is always done.
  virtual void IssueFrameQuery() {}
  virtual bool IsFrameDone() { return true; }

  // Device loss (hardware only; the software device is never lost).
  virtual bool IsLost() const { return false; }
  virtual void SimulateLoss() {}
  // Makes the device usable again; false while it cannot be.
  virtual bool Reset() { return true; }
};

std::unique_ptr<GraphicsDevice> CreateSoftwareGraphics();

// PNG files of premultiplied pixels (layout above), for golden pictures and contact sheets. ReadPng
// gives the pixels premultiplied again; both return false on any failure.
bool WritePng(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels, int32_t stride);
// The same PNG file's bytes in memory (for a write that must replace a file whole: WriteFileAtomically).
bool EncodePng(int32_t width, int32_t height, const uint8_t* pixels, int32_t stride, std::string* out);
bool ReadPng(const std::string& path, int32_t* width, int32_t* height, std::vector<uint8_t>* pixels);
// Null when no display or no GL ES context can be had.
std::unique_ptr<GraphicsDevice> CreateGlesGraphics();

}  // namespace plat
