#pragma once
// The working canvas of the skin-area tool: the blue overlay of a photo's skin mask at working size,
// the brush library's layer that the mask brush and the eraser paint, and the rules that turn the
// painted layer back into mask values. No window and no photo record: the caller hands in mask rows
// and receives the rectangles to repaint, so every rule here runs headless.
//
// Masks are 8-bit planes of the canvas size given by a row pitch; row r of a mask, of the overlay and
// of the brush layer describe the same image row. Every rectangle that reaches the planes is clipped
// to the canvas first, so a stroke running off the photo's edge touches nothing outside it.
#include <cstdint>
#include <vector>

#include "app/skinmask/VelBrush.h"

// Overlay alpha codes.
inline constexpr uint8_t kOverlayErased = 0;
inline constexpr uint8_t kOverlayNotSkin = 1;
inline constexpr uint8_t kOverlayPainted = 100;
inline constexpr uint8_t kOverlaySkin = 101;
// Overlay colour bytes (blue, green, red), written once when the overlay is built.
inline constexpr uint8_t kOverlayBlue = 195;
inline constexpr uint8_t kOverlayGreen = 115;
inline constexpr uint8_t kOverlayRed = 0;

// Tuning defaults of the "SkinSelectDlg" section of the program configuration.
inline constexpr int32_t kSkinDefaultThreshold = 30;
inline constexpr int32_t kSkinDefaultMaxSize = 2000;
inline constexpr int32_t kSkinDefaultMaxFaceMultiple = 6;
// Undo depth of the painting context.
inline constexpr int32_t kSkinUndoDepth = 30;

struct SkinWorkingSize {
  int32_t width;
  int32_t height;
  double factor;   // longer photo side / MaxSize; 1.0 when the photo is used as it is
  bool resampled;  // the photo has more than MaxSize x MaxSize pixels
};
// The size the photo is painted at: by pixel count, a photo above MaxSize x MaxSize is resampled so
// that its longer side is MaxSize (integer arithmetic).
SkinWorkingSize ComputeWorkingSize(int32_t width, int32_t height, int32_t maxSize);

struct SkinPoint {
  double x;
  double y;
};
// The eye and mouth rectangles of one face from its 24 key points (photo pixels), divided by the
// resample factor; left and top inclusive, right and bottom exclusive. Not clipped.
void EyeLipRects(const SkinPoint (&points)[24], double factor, CodecRect out[3]);
// Raises the rectangles' bytes of the mask to 255: every byte while the photo follows the automatic
// mask, else only bytes that are not 0 (erased pixels stay erased). Each rectangle is clipped to the
// mask first.
void RaiseRectsAsSkin(uint8_t* mask, int32_t width, int32_t height, int32_t pitch, const CodecRect* rects,
                      int32_t count, bool followsAuto);
// The clipped rectangle; empty (right <= left or bottom <= top) when nothing of it lies inside.
CodecRect ClipRect(const CodecRect& rect, int32_t width, int32_t height);

class SkinMaskCanvas {
 public:
  enum class Tool { kMaskBrush, kEraser };

  SkinMaskCanvas() = default;
  ~SkinMaskCanvas();
  SkinMaskCanvas(const SkinMaskCanvas&) = delete;
  SkinMaskCanvas& operator=(const SkinMaskCanvas&) = delete;

  // The painting context at the working size with one direct layer, a mask brush and an eraser.
  // False (and no context) when it cannot be made.
  bool Create(int32_t width, int32_t height, int32_t threshold);
  bool HasContext() const { return m_context != nullptr; }
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  int32_t Threshold() const { return m_threshold; }

  // Ties the brush to its on-screen outline: screen radius r at viewer scale s paints a brush of
  // radius trunc(r / s + 0.5) working pixels (size 2r' - 1). Nothing for r below 1.
  void SetBrushRadius(int32_t screenRadius, double viewerScale);
  int32_t BrushRadius() const { return m_brushRadius; }

  // Mask to display: the overlay's alpha codes from a working-size mask, the layer seeded with them.
  // An existing overlay keeps its erased pixels where the mask is not skin. False without a context.
  bool BuildOverlay(const uint8_t* mask, int32_t pitch);
  bool HasOverlay() const { return !m_overlay.empty(); }
  void DropOverlay() { m_overlay.clear(); }
  uint8_t OverlayAlpha(int32_t x, int32_t y) const { return m_overlay[Index(x, y) * 4 + 3]; }
  // BGRA rows of the overlay (pitch width x 4); empty without an overlay.
  const std::vector<uint8_t>& OverlayPixels() const { return m_overlay; }

  // A stroke in working pixels; time is the caller's clock in milliseconds. Each step flushes the
  // tool's brush and merges the painted rectangle into the overlay; the returned rectangle is what
  // changed (empty when nothing did). The end queues its last dabs for the next flush.
  CodecRect StrokeBegin(int32_t x, int32_t y, Tool tool, int32_t time);
  CodecRect StrokeMove(int32_t x, int32_t y, int32_t time);
  void StrokeEnd(int32_t x, int32_t y, int32_t time);
  // Paints what the last strokes queued for the tool and merges it.
  CodecRect Flush(Tool tool);

  bool CanUndo() const;
  bool CanRedo() const;
  bool Undo(CodecRect* changed);
  bool Redo(CodecRect* changed);
  // The layer's painting and history go (a reset or a revert).
  void ClearLayer();

  // Alpha codes into the overlay for the layer's values inside the rectangle (clipped first):
  // 100 or more paints skin (101 stays 101), 0 erases, 1 is not skin, 2 to 99 change nothing.
  void MergeRect(const CodecRect& rect);

  // Write-back of the overlay into mask values: s is the photo's mask, t the automatic mask, both at
  // working size. True when any value changed.
  bool WriteBack(uint8_t* s, int32_t sPitch, const uint8_t* t, int32_t tPitch) const;

  // The brush layer's plane (pitch LayerPitch()); null without a context.
  uint8_t* LayerPixels() const;
  int32_t LayerPitch() const;

 private:
  size_t Index(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x);
  }
  int32_t BrushId(Tool tool) const { return tool == Tool::kMaskBrush ? m_maskBrush : m_eraser; }

  VelBrushContext* m_context = nullptr;  // owned
  int32_t m_width = 0, m_height = 0;
  int32_t m_threshold = kSkinDefaultThreshold;
  int32_t m_maskBrush = -1, m_eraser = -1;
  int32_t m_brushRadius = 0;
  Tool m_strokeTool = Tool::kMaskBrush;
  std::vector<uint8_t> m_overlay;  // BGRA, width x height
};
