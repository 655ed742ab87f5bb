#pragma once
// The self-drawn element (markup "SelfDraw"): its owner draws its content. Wherever the framework would
// fill the element's background, whenever its clip rectangle is recomputed and when the rendering device
// is lost or reset, the element raises a routed event carrying the drawing device of the current
// rendering path: the hardware (GL ES) device's drawing device, or the software device's canvas.
// Handlers on the element or an ancestor draw with it directly.

#include <cstdint>

#include "platform/Graphics.h"
#include "ui/core/EventArgs.h"
#include "ui/window/Element.h"

namespace PubQuillon {

inline constexpr TypeId kTypeSelfDraw = 37;
inline constexpr EventId kEventSelfDrawMovePass = 0x250000;
inline constexpr EventId kEventSelfDrawRender = 0x250001;
inline constexpr EventId kEventSelfDrawDeviceLost = 0x250002;
inline constexpr EventId kEventSelfDrawReset = 0x250003;

// A world matrix in the row-vector 4 x 4 form of 32-bit floats (_11 is m[0][0]).
struct SelfDrawMatrix {
  float m[4][4];
};

class SelfDrawEventArgs : public EventArgs {
 public:
  // `hardware`: the hardware path's drawing device (not counted), or null; the canvas starts null.
  SelfDrawEventArgs(EventId id, EventManager* sender, plat::GraphicsDevice* hardware)
      : EventArgs(id, sender), hardware_(hardware) {}
  // The hardware (GL ES) device's drawing device on the hardware path, else null.
  plat::GraphicsDevice* GetDirect3DDevice() const { return hardware_; }
  // The software device's canvas on the software path, else null.
  plat::GraphicsDevice* GetGraphics() const { return graphics_; }
  void SetGraphics(plat::GraphicsDevice* graphics) { graphics_ = graphics; }
  // The sender's window transform as a world matrix; the identity without a sender or a transform.
  void GetWorldTransform(SelfDrawMatrix* out) const;
  // While "Render" runs: the matrix from the element's own coordinates to the target's pixels and the
  // opacity the drawing calls take (null for the other events).
  const Element::Paint* GetPaint() const { return paint_; }
  void SetPaint(const Element::Paint* paint) { paint_ = paint; }

 private:
  plat::GraphicsDevice* hardware_;
  plat::GraphicsDevice* graphics_ = nullptr;
  const Element::Paint* paint_ = nullptr;
};

class SelfDraw : public Element {
 public:
  TypeId GetTypeId() const override { return kTypeSelfDraw; }
  Object* Clone() override;
  EventId GetEventIdByName(const char* name) override;
  void RenderBackground() override;
  int32_t GetClipRect(DRect* out) override;
  void OnDeviceLostCore() override;
  void OnDeviceRestoredCore() override;
  // Repaints the element and its window; the owner calls it when its drawing changed.
  void Invalidate();

 private:
  void RaiseSelfDraw(EventId id);
};

}  // namespace PubQuillon
