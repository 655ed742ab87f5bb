#pragma once
// The concrete two-dimensional transforms: rotate, scale, skew, translate, perspective and a free
// matrix, each turning a few double properties into one 3 x 3 matrix for its owner's reference box,
// and the group that multiplies its children's matrices in order (the first child acts first). Markup
// builds them from an element's "<Type>.RenderTransform" property element.
//
// Centres: the effective centre of a rotation, scale, skew or perspective is (CenterX + RefX x RefWidth,
// CenterY + RefY x RefHeight), so CenterX/CenterY are offsets from the owner's origin point. Angles
// are in degrees.

#include <cstddef>
#include <vector>

#include "foundation/XmlNode.h"
#include "ui/core/ObjectList.h"
#include "ui/core/PropertyRegistry.h"
#include "ui/core/QulTransform.h"

namespace PubQuillon {

class MarkupLoader;

// Type ids.
inline constexpr TypeId kTypeRotateTransform = 106;
inline constexpr TypeId kTypeScaleTransform = 107;
inline constexpr TypeId kTypeSkewTransform = 108;
inline constexpr TypeId kTypeTranslateTransform = 109;
inline constexpr TypeId kTypePerspectiveTransform = 110;
inline constexpr TypeId kTypeTransformGroup = 111;
inline constexpr TypeId kTypeMatrixTransform = 113;

// Property ids: (class code << 16) + row.
inline constexpr PropertyId kPropRotateAngle = 0x6A0001;
inline constexpr PropertyId kPropRotateCenterX = 0x6A0002;
inline constexpr PropertyId kPropRotateCenterY = 0x6A0003;
inline constexpr PropertyId kPropScaleX = 0x6B0001;
inline constexpr PropertyId kPropScaleY = 0x6B0002;
inline constexpr PropertyId kPropScaleCenterX = 0x6B0003;
inline constexpr PropertyId kPropScaleCenterY = 0x6B0004;
inline constexpr PropertyId kPropSkewAngleX = 0x6C0001;
inline constexpr PropertyId kPropSkewAngleY = 0x6C0002;
inline constexpr PropertyId kPropSkewCenterX = 0x6C0003;
inline constexpr PropertyId kPropSkewCenterY = 0x6C0004;
inline constexpr PropertyId kPropTranslateX = 0x6D0001;
inline constexpr PropertyId kPropTranslateY = 0x6D0002;
inline constexpr PropertyId kPropPerspectiveEyeDist = 0x6E0001;
inline constexpr PropertyId kPropPerspectiveEROffset = 0x6E0002;
inline constexpr PropertyId kPropPerspectiveAngleAxes = 0x6E0003;
inline constexpr PropertyId kPropPerspectiveAngle = 0x6E0004;
inline constexpr PropertyId kPropPerspectiveCenterX = 0x6E0005;
inline constexpr PropertyId kPropPerspectiveCenterY = 0x6E0006;
inline constexpr PropertyId kPropMatrixM11 = 0x710001;  // M12 .. M33 follow row by row

// The six simple kinds share their table protocol: markup attributes and GetPropertyId/ParseValue by
// row name, and a change of any own row drops the matrix and notifies the owner element.
class QulTableTransform : public QulTransform {
 public:
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  void OnPropertyChanged(PropertyId id) override;

 protected:
  // The class's rows (all doubles, in markup reading order).
  virtual const PropertyTableRow* GetRows(size_t* count) const = 0;
  // Stores a double with kind 4; returns what SetValue returns.
  int32_t SetDouble(PropertyId id, double v) { return SetValue(id, kKindDouble, &v); }
  // The effective centre from the two centre offsets.
  DPOINT EffectiveCenter(PropertyId centerX, PropertyId centerY);
};

class QulRotateTransform : public QulTableTransform {
 public:
  TypeId GetTypeId() const override { return kTypeRotateTransform; }
  Object* Clone() override;
  static const PropertyTableRow* GetPropertyRows(size_t* count);
  static void RegisterProperties();

  int32_t SetAngle(double v) { return SetDouble(kPropRotateAngle, v); }
  double GetAngle() { return GetDouble(kPropRotateAngle, 0); }
  int32_t SetCenterX(double v) { return SetDouble(kPropRotateCenterX, v); }
  double GetCenterX() { return GetDouble(kPropRotateCenterX, 0); }
  int32_t SetCenterY(double v) { return SetDouble(kPropRotateCenterY, v); }
  double GetCenterY() { return GetDouble(kPropRotateCenterY, 0); }

 protected:
  const PropertyTableRow* GetRows(size_t* count) const override { return GetPropertyRows(count); }
  void ComputeMatrix(QulMatrix* out) override;
};

class QulScaleTransform : public QulTableTransform {
 public:
  TypeId GetTypeId() const override { return kTypeScaleTransform; }
  Object* Clone() override;
  static const PropertyTableRow* GetPropertyRows(size_t* count);
  static void RegisterProperties();

  int32_t SetScaleX(double v) { return SetDouble(kPropScaleX, v); }
  double GetScaleX() { return GetDouble(kPropScaleX, 1); }
  int32_t SetScaleY(double v) { return SetDouble(kPropScaleY, v); }
  double GetScaleY() { return GetDouble(kPropScaleY, 1); }
  int32_t SetCenterX(double v) { return SetDouble(kPropScaleCenterX, v); }
  double GetCenterX() { return GetDouble(kPropScaleCenterX, 0); }
  int32_t SetCenterY(double v) { return SetDouble(kPropScaleCenterY, v); }
  double GetCenterY() { return GetDouble(kPropScaleCenterY, 0); }

 protected:
  const PropertyTableRow* GetRows(size_t* count) const override { return GetPropertyRows(count); }
  void ComputeMatrix(QulMatrix* out) override;
};

class QulSkewTransform : public QulTableTransform {
 public:
  TypeId GetTypeId() const override { return kTypeSkewTransform; }
  Object* Clone() override;
  static const PropertyTableRow* GetPropertyRows(size_t* count);
  static void RegisterProperties();

  int32_t SetAngleX(double v) { return SetDouble(kPropSkewAngleX, v); }
  double GetAngleX() { return GetDouble(kPropSkewAngleX, 0); }
  int32_t SetAngleY(double v) { return SetDouble(kPropSkewAngleY, v); }
  double GetAngleY() { return GetDouble(kPropSkewAngleY, 0); }
  int32_t SetCenterX(double v) { return SetDouble(kPropSkewCenterX, v); }
  double GetCenterX() { return GetDouble(kPropSkewCenterX, 0); }
  int32_t SetCenterY(double v) { return SetDouble(kPropSkewCenterY, v); }
  double GetCenterY() { return GetDouble(kPropSkewCenterY, 0); }

 protected:
  const PropertyTableRow* GetRows(size_t* count) const override { return GetPropertyRows(count); }
  void ComputeMatrix(QulMatrix* out) override;
};

class QulTranslateTransform : public QulTableTransform {
 public:
  TypeId GetTypeId() const override { return kTypeTranslateTransform; }
  Object* Clone() override;
  static const PropertyTableRow* GetPropertyRows(size_t* count);
  static void RegisterProperties();

  int32_t SetX(double v) { return SetDouble(kPropTranslateX, v); }
  double GetX() { return GetDouble(kPropTranslateX, 0); }
  int32_t SetY(double v) { return SetDouble(kPropTranslateY, v); }
  double GetY() { return GetDouble(kPropTranslateY, 0); }

 protected:
  const PropertyTableRow* GetRows(size_t* count) const override { return GetPropertyRows(count); }
  void ComputeMatrix(QulMatrix* out) override;
};

// Tilts the plane about an axis through the centre (the horizontal axis turned by AngleAxes) by Angle
// and projects it from an eye EyeDist logical units away. An EyeDist of 0 is not guarded: the matrix
// then holds infinities and the owner is neither drawn nor hit.
class QulPerspectiveTransform : public QulTableTransform {
 public:
  TypeId GetTypeId() const override { return kTypePerspectiveTransform; }
  Object* Clone() override;
  static const PropertyTableRow* GetPropertyRows(size_t* count);
  static void RegisterProperties();

  int32_t SetEyeDist(double v) { return SetDouble(kPropPerspectiveEyeDist, v); }
  double GetEyeDist() { return GetDouble(kPropPerspectiveEyeDist, 1); }
  int32_t SetEROffset(double v) { return SetDouble(kPropPerspectiveEROffset, v); }
  double GetEROffset() { return GetDouble(kPropPerspectiveEROffset, 1); }
  int32_t SetAngleAxes(double v) { return SetDouble(kPropPerspectiveAngleAxes, v); }
  double GetAngleAxes() { return GetDouble(kPropPerspectiveAngleAxes, 0); }
  int32_t SetAngle(double v) { return SetDouble(kPropPerspectiveAngle, v); }
  double GetAngle() { return GetDouble(kPropPerspectiveAngle, 0); }
  int32_t SetCenterX(double v) { return SetDouble(kPropPerspectiveCenterX, v); }
  double GetCenterX() { return GetDouble(kPropPerspectiveCenterX, 0); }
  int32_t SetCenterY(double v) { return SetDouble(kPropPerspectiveCenterY, v); }
  double GetCenterY() { return GetDouble(kPropPerspectiveCenterY, 0); }

 protected:
  const PropertyTableRow* GetRows(size_t* count) const override { return GetPropertyRows(count); }
  void ComputeMatrix(QulMatrix* out) override;
};

// The nine matrix entries as properties, with editing operations that read the current matrix, change
// it and write all nine back. Centres of the editing operations: the reference point, plus (cx, cy) for
// the *At forms.
class QulMatrixTransform : public QulTableTransform {
 public:
  TypeId GetTypeId() const override { return kTypeMatrixTransform; }
  Object* Clone() override;
  static const PropertyTableRow* GetPropertyRows(size_t* count);
  static void RegisterProperties();

  // Entry `index` 0..8 (M11 .. M33 row by row).
  int32_t SetM(int index, double v) { return SetDouble(kPropMatrixM11 + static_cast<PropertyId>(index), v); }
  double GetM(int index) {
    return GetDouble(kPropMatrixM11 + static_cast<PropertyId>(index), index % 4 == 0 ? 1.0 : 0.0);
  }
  int32_t SetM11(double v) { return SetM(0, v); }
  int32_t SetM12(double v) { return SetM(1, v); }
  int32_t SetM13(double v) { return SetM(2, v); }
  int32_t SetM21(double v) { return SetM(3, v); }
  int32_t SetM22(double v) { return SetM(4, v); }
  int32_t SetM23(double v) { return SetM(5, v); }
  int32_t SetM31(double v) { return SetM(6, v); }
  int32_t SetM32(double v) { return SetM(7, v); }
  int32_t SetM33(double v) { return SetM(8, v); }
  double GetM11() { return GetM(0); }
  double GetM12() { return GetM(1); }
  double GetM13() { return GetM(2); }
  double GetM21() { return GetM(3); }
  double GetM22() { return GetM(4); }
  double GetM23() { return GetM(5); }
  double GetM31() { return GetM(6); }
  double GetM32() { return GetM(7); }
  double GetM33() { return GetM(8); }

  void GetMatrixValue(QulMatrix* out);
  void SetMatrix(const QulMatrix& m);
  void SetIdentity();
  void Append(const QulMatrix& m);
  // 0 and nothing changed when the matrix is singular.
  int32_t Invert();
  void Translate(double dx, double dy);
  void Rotate(double degrees);
  void RotateAt(double degrees, double cx, double cy);
  void Scale(double sx, double sy);
  void ScaleAt(double sx, double sy, double cx, double cy);
  void Skew(double ax, double ay);
  void SkewAt(double ax, double ay, double cx, double cy);
  // Maps through the current matrix with the division by w; false when the point has no image.
  bool TransformPoint(DPOINT* out, const DPOINT& p);

 protected:
  const PropertyTableRow* GetRows(size_t* count) const override { return GetPropertyRows(count); }
  void ComputeMatrix(QulMatrix* out) override;

 private:
  template <class Edit>
  void EditMatrix(Edit edit);
};

// The children's matrices multiplied in list order; the group is each child's parent and holds one
// reference on it. The reference-box setters go to every child; the getters read 0.
class QulTransformGroup : public QulTransform {
 public:
  ~QulTransformGroup() override;
  TypeId GetTypeId() const override { return kTypeTransformGroup; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  void ResolveOwnedBindings() override;

  // A null child is ignored. Adding does not drop the cache nor notify the owner: add the children
  // before the group is attached.
  void AddChild(QulTransform* child);
  int32_t GetChildCount() const { return children_.GetCount(); }
  QulTransform* GetChild(int32_t index) const { return children_.GetAt(index); }  // reference added

 protected:
  void ComputeMatrix(QulMatrix* out) override;
  void SetRefXSlot(double v) override;
  double GetRefXSlot() const override { return 0; }
  void SetRefYSlot(double v) override;
  double GetRefYSlot() const override { return 0; }
  void SetRefWidthSlot(double v) override;
  double GetRefWidthSlot() const override { return 0; }
  void SetRefHeightSlot(double v) override;
  double GetRefHeightSlot() const override { return 0; }

 private:
  ObjectList<QulTransform> children_;  // disposed by Clear: each child holds the group as its parent
};

// The transform of a "<Type>.RenderTransform" property element: each child transform is built (a
// "TransformGroup" with its simple children in document order; a group nested in a group builds
// nothing) and the last one built is the result, with `owner` (the element) as its parent. New with one
// reference, or null when no child builds.
QulTransform* LoadRenderTransformNode(MarkupLoader* loader, const MyApp::CMBXmlNode& node,
                                      DependencyObject* owner);

// The transform of a markup element name ("RotateTransform", ... "MatrixTransform", "TransformGroup"),
// new with one reference; null for any other name.
QulTransform* CreateTransformByName(const wchar_t* name);

}  // namespace PubQuillon
