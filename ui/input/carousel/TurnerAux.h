#pragma once
// One drawing layer of the carousel's presenter (the main layer, the reflection layer or the alpha
// layer): a panel of effect elements, one per item slot in the presenter's slot order, each drawing the
// item element of its slot. For every realised item the layer builds a render transform from the item's
// distance to the scroll position through the position curve P (item offset -> horizontal offset in item
// widths) and the scale curve C, mirrors it in a reflection layer, sets how dim it is, and orders the
// children so that the centre item is drawn last.

#include <cstdint>

#include "ui/core/QulTransform.h"
#include "ui/input/panels/SmallContainers.h"

namespace PubQuillon {

class TurnerPresenter;
class TurnerPreElement;

// The position curve P, its inverse and the scale curve C (tables looked up with linear interpolation,
// clamped at both ends).
double TurnerPositionCurve(double offset);
double TurnerPositionCurveInverse(double widths);
double TurnerScaleCurve(double offset);

// An item's place: moved up by `shiftY` (the reflection's height), turned in perspective when a turn is
// set, scaled by (scaleX, scaleY) about the render-transform origin, then moved across by `shiftX`.
class TurnerPlacement : public QulTransform {
 public:
  TurnerPlacement(double shiftY, double scaleX, double scaleY, double shiftX)
      : shiftY_(shiftY), scaleX_(scaleX), scaleY_(scaleY), shiftX_(shiftX) {}
  double GetShiftY() const { return shiftY_; }
  double GetScaleX() const { return scaleX_; }
  double GetScaleY() const { return scaleY_; }
  double GetShiftX() const { return shiftX_; }
  // The plane tilted by `angle` degrees about the axis through the origin point turned by `angleAxes`
  // from the horizontal (90: the vertical axis), seen from `eyeDistance` away, as the framework's
  // perspective transform does it (its EROffset 1).
  void SetTurn(double angle, double eyeDistance, double angleAxes) {
    turned_ = true;
    angle_ = angle;
    eyeDistance_ = eyeDistance;
    angleAxes_ = angleAxes;
  }
  bool IsTurned() const { return turned_; }
  double GetTurnAngle() const { return angle_; }

 protected:
  void ComputeMatrix(QulMatrix* out) override;

 private:
  double shiftY_, scaleX_, scaleY_, shiftX_;
  bool turned_ = false;
  double angle_ = 0, eyeDistance_ = 500.0, angleAxes_ = 90.0;
};

class TurnerAux : public OverlayPanel {
 public:
  explicit TurnerAux(TurnerPresenter* presenter);

  void SetPosition(double p) { position_ = p; }
  void SetItemCount(int32_t n) { itemCount_ = n; }
  void SetSlotCount(uint32_t n) { slotCount_ = n; }
  void SetReflection(bool on) { reflection_ = on; }
  void SetAlphaLayer(bool on) { alphaLayer_ = on; }
  void SetPerspective(bool on) { perspective_ = on; }
  int32_t GetPerspective() const { return perspective_ ? 1 : 0; }
  int32_t IsReflection() const { return reflection_ ? 1 : 0; }
  int32_t GetFirst() const { return first_; }
  int32_t GetEnd() const { return end_; }
  void SetRange(int32_t first, int32_t end) {
    first_ = first;
    end_ = end;
  }
  int32_t GetDrawOrderStart() const { return drawOrderStart_; }
  void Detach() { presenter_ = nullptr; }

  void Reset();
  void EnsureEffectElements();
  virtual TurnerPreElement* CreateItemEffect(Element* item);
  void LayoutItems(const DRect& centre);
  void SetDrawOrder(int32_t start);
  // The child drawing slot s (the children are in slot order while the draw-order start is -1).
  TurnerPreElement* GetEffect(int32_t slot) const;

 private:
  TurnerPresenter* presenter_;  // no reference: the presenter owns the layer
  uint32_t slotCount_ = 11;
  int32_t itemCount_ = 0;
  double position_ = 0;
  bool reflection_ = false, alphaLayer_ = false, perspective_ = false;
  int32_t drawOrderStart_ = -1;
  int32_t first_ = 0, end_ = 0;
  double maxAngle_ = 45.0, eyeDistance_ = 500.0, angleAxes_ = 90.0, spacing_ = 0.86, scaleFactor_ = 1.2;
};

}  // namespace PubQuillon
