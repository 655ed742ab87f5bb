#include "ui/markup/Transforms.h"

#include <cmath>
#include <string>

#include "foundation/StringUtils.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"

namespace PubQuillon {
namespace {

const double kZero = 0;
const double kOne = 1;

const PropertyTableRow kRotateRows[] = {
    {"Angle", kPropRotateAngle, kKindDouble, &kZero, 0},
    {"CenterX", kPropRotateCenterX, kKindDouble, &kZero, 0},
    {"CenterY", kPropRotateCenterY, kKindDouble, &kZero, 0},
};
const PropertyTableRow kScaleRows[] = {
    {"ScaleX", kPropScaleX, kKindDouble, &kOne, 0},
    {"ScaleY", kPropScaleY, kKindDouble, &kOne, 0},
    {"CenterX", kPropScaleCenterX, kKindDouble, &kZero, 0},
    {"CenterY", kPropScaleCenterY, kKindDouble, &kZero, 0},
};
const PropertyTableRow kSkewRows[] = {
    {"AngleX", kPropSkewAngleX, kKindDouble, &kZero, 0},
    {"AngleY", kPropSkewAngleY, kKindDouble, &kZero, 0},
    {"CenterX", kPropSkewCenterX, kKindDouble, &kZero, 0},
    {"CenterY", kPropSkewCenterY, kKindDouble, &kZero, 0},
};
const PropertyTableRow kTranslateRows[] = {
    {"X", kPropTranslateX, kKindDouble, &kZero, 0},
    {"Y", kPropTranslateY, kKindDouble, &kZero, 0},
};
const PropertyTableRow kPerspectiveRows[] = {
    {"EyeDist", kPropPerspectiveEyeDist, kKindDouble, &kOne, 0},
    {"EROffset", kPropPerspectiveEROffset, kKindDouble, &kOne, 0},
    {"AngleAxes", kPropPerspectiveAngleAxes, kKindDouble, &kZero, 0},
    {"Angle", kPropPerspectiveAngle, kKindDouble, &kZero, 0},
    {"CenterX", kPropPerspectiveCenterX, kKindDouble, &kZero, 0},
    {"CenterY", kPropPerspectiveCenterY, kKindDouble, &kZero, 0},
};
const PropertyTableRow kMatrixRows[] = {
    {"M11", kPropMatrixM11 + 0, kKindDouble, &kOne, 0},  {"M12", kPropMatrixM11 + 1, kKindDouble, &kZero, 0},
    {"M13", kPropMatrixM11 + 2, kKindDouble, &kZero, 0}, {"M21", kPropMatrixM11 + 3, kKindDouble, &kZero, 0},
    {"M22", kPropMatrixM11 + 4, kKindDouble, &kOne, 0},  {"M23", kPropMatrixM11 + 5, kKindDouble, &kZero, 0},
    {"M31", kPropMatrixM11 + 6, kKindDouble, &kZero, 0}, {"M32", kPropMatrixM11 + 7, kKindDouble, &kZero, 0},
    {"M33", kPropMatrixM11 + 8, kKindDouble, &kOne, 0},
};

template <size_t N>
const PropertyTableRow* RowsOf(const PropertyTableRow (&rows)[N], size_t* count) {
  if (count) *count = N;
  return rows;
}

template <class T>
Object* CloneOf(T* self) {
  auto* copy = new T;
  copy->CopyFrom(self);
  return copy;
}

}  // namespace

// ---- The table protocol ----

int32_t QulTableTransform::LoadFromMarkup(MarkupLoader* loader) {
  DependencyObject::LoadFromMarkup(loader);
  if (!loader) return 1;
  size_t count = 0;
  const PropertyTableRow* rows = GetRows(&count);
  for (size_t i = 0; i < count; ++i) {
    std::string text;
    if (!loader->GetAttributeA(text, MyApp::AnsiToWide(rows[i].name).c_str()) || text.empty()) continue;
    if (ApplyMarkupExtensionText(loader, rows[i].id, text.c_str())) continue;
    SetDouble(rows[i].id, ParseDouble(text.c_str()));
  }
  return 1;
}

PropertyId QulTableTransform::GetPropertyId(const char* name) {
  size_t count = 0;
  const PropertyTableRow* rows = GetRows(&count);
  if (const PropertyTableRow* row = name ? FindPropertyRow(rows, count, name) : nullptr) return row->id;
  return DependencyObject::GetPropertyId(name);
}

int32_t QulTableTransform::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  size_t count = 0;
  const PropertyTableRow* rows = GetRows(&count);
  const PropertyTableRow* row = name ? FindPropertyRow(rows, count, name) : nullptr;
  if (!row) return DependencyObject::ParseValue(name, text, out);
  if (!text || !out) return 0;
  *out = QulValue::FromText(kKindDouble, text);
  return *out ? 1 : 0;
}

void QulTableTransform::OnPropertyChanged(PropertyId id) {
  size_t count = 0;
  const PropertyTableRow* rows = GetRows(&count);
  // Every id strictly between (class code << 16) and (class code << 16) + rows + 1.
  const PropertyId first = MakePropertyId(PropertyClassCode(rows[0].id), 0);
  if (id > first && id < first + count + 1) {
    OnMatrixPropertyChanged();
    return;
  }
  DependencyObject::OnPropertyChanged(id);
}

DPOINT QulTableTransform::EffectiveCenter(PropertyId centerX, PropertyId centerY) {
  const DPOINT ref = GetReferencePoint();
  return {GetDouble(centerX, 0) + ref.x, GetDouble(centerY, 0) + ref.y};
}

// ---- Rotate, scale, skew, translate ----

Object* QulRotateTransform::Clone() {
  return CloneOf(this);
}
const PropertyTableRow* QulRotateTransform::GetPropertyRows(size_t* count) {
  return RowsOf(kRotateRows, count);
}
void QulRotateTransform::RegisterProperties() {
  RegisterPropertyTable(kRotateRows, std::size(kRotateRows));
}
void QulRotateTransform::ComputeMatrix(QulMatrix* out) {
  const DPOINT c = EffectiveCenter(kPropRotateCenterX, kPropRotateCenterY);
  out->SetIdentity();
  out->RotateAt(GetAngle(), c.x, c.y);
}

Object* QulScaleTransform::Clone() {
  return CloneOf(this);
}
const PropertyTableRow* QulScaleTransform::GetPropertyRows(size_t* count) {
  return RowsOf(kScaleRows, count);
}
void QulScaleTransform::RegisterProperties() {
  RegisterPropertyTable(kScaleRows, std::size(kScaleRows));
}
void QulScaleTransform::ComputeMatrix(QulMatrix* out) {
  const DPOINT c = EffectiveCenter(kPropScaleCenterX, kPropScaleCenterY);
  out->SetIdentity();
  out->SetScaleTranslate(GetScaleX(), GetScaleY(), c.x, c.y);
}

Object* QulSkewTransform::Clone() {
  return CloneOf(this);
}
const PropertyTableRow* QulSkewTransform::GetPropertyRows(size_t* count) {
  return RowsOf(kSkewRows, count);
}
void QulSkewTransform::RegisterProperties() {
  RegisterPropertyTable(kSkewRows, std::size(kSkewRows));
}
void QulSkewTransform::ComputeMatrix(QulMatrix* out) {
  const DPOINT c = EffectiveCenter(kPropSkewCenterX, kPropSkewCenterY);
  out->SetIdentity();
  out->SkewAt(GetAngleX(), GetAngleY(), c.x, c.y);
}

Object* QulTranslateTransform::Clone() {
  return CloneOf(this);
}
const PropertyTableRow* QulTranslateTransform::GetPropertyRows(size_t* count) {
  return RowsOf(kTranslateRows, count);
}
void QulTranslateTransform::RegisterProperties() {
  RegisterPropertyTable(kTranslateRows, std::size(kTranslateRows));
}
void QulTranslateTransform::ComputeMatrix(QulMatrix* out) {
  out->SetIdentity();
  out->Translate(GetX(), GetY());
}

// ---- Perspective ----

Object* QulPerspectiveTransform::Clone() {
  return CloneOf(this);
}
const PropertyTableRow* QulPerspectiveTransform::GetPropertyRows(size_t* count) {
  return RowsOf(kPerspectiveRows, count);
}
void QulPerspectiveTransform::RegisterProperties() {
  RegisterPropertyTable(kPerspectiveRows, std::size(kPerspectiveRows));
}
void QulPerspectiveTransform::ComputeMatrix(QulMatrix* out) {
  const DPOINT c = EffectiveCenter(kPropPerspectiveCenterX, kPropPerspectiveCenterY);
  const double eye = GetEyeDist(), offset = GetEROffset(), axes = GetAngleAxes();
  const double theta = GetAngle() * QulMatrix::kRadiansPerDegree;
  const double s = std::sin(theta);
  QulMatrix projection;
  projection.m[4] = (offset / eye) * s + std::cos(theta);
  projection.m[5] = s / eye;
  out->SetIdentity();
  out->Translate(-c.x, -c.y);
  out->Rotate(-axes);
  out->Multiply(projection);
  out->Rotate(axes);
  out->Translate(c.x, c.y);
}

// ---- Matrix ----

Object* QulMatrixTransform::Clone() {
  return CloneOf(this);
}
const PropertyTableRow* QulMatrixTransform::GetPropertyRows(size_t* count) {
  return RowsOf(kMatrixRows, count);
}
void QulMatrixTransform::RegisterProperties() {
  RegisterPropertyTable(kMatrixRows, std::size(kMatrixRows));
}
void QulMatrixTransform::ComputeMatrix(QulMatrix* out) {
  GetMatrixValue(out);
}

void QulMatrixTransform::GetMatrixValue(QulMatrix* out) {
  if (!out) return;
  for (int i = 0; i < 9; ++i) out->m[i] = GetM(i);
}

void QulMatrixTransform::SetMatrix(const QulMatrix& m) {
  for (int i = 0; i < 9; ++i) SetM(i, m.m[i]);
}

template <class Edit>
void QulMatrixTransform::EditMatrix(Edit edit) {
  QulMatrix m;
  GetMatrix(&m);
  edit(m, GetReferencePoint());
  SetMatrix(m);
}

void QulMatrixTransform::SetIdentity() {
  SetMatrix(QulMatrix());
}

void QulMatrixTransform::Append(const QulMatrix& other) {
  EditMatrix([&](QulMatrix& m, DPOINT) { m.Multiply(other); });
}

int32_t QulMatrixTransform::Invert() {
  QulMatrix m;
  GetMatrix(&m);
  if (!m.InvertInPlace()) return 0;
  SetMatrix(m);
  return 1;
}

void QulMatrixTransform::Translate(double dx, double dy) {
  EditMatrix([&](QulMatrix& m, DPOINT) { m.Translate(dx, dy); });
}

void QulMatrixTransform::Rotate(double degrees) {
  RotateAt(degrees, 0, 0);
}

void QulMatrixTransform::RotateAt(double degrees, double cx, double cy) {
  EditMatrix([&](QulMatrix& m, DPOINT ref) { m.RotateAt(degrees, ref.x + cx, ref.y + cy); });
}

void QulMatrixTransform::Scale(double sx, double sy) {
  ScaleAt(sx, sy, 0, 0);
}

void QulMatrixTransform::ScaleAt(double sx, double sy, double cx, double cy) {
  EditMatrix([&](QulMatrix& m, DPOINT ref) { m.SetScaleTranslate(sx, sy, ref.x + cx, ref.y + cy); });
}

void QulMatrixTransform::Skew(double ax, double ay) {
  SkewAt(ax, ay, 0, 0);
}

void QulMatrixTransform::SkewAt(double ax, double ay, double cx, double cy) {
  EditMatrix([&](QulMatrix& m, DPOINT ref) { m.SkewAt(ax, ay, ref.x + cx, ref.y + cy); });
}

bool QulMatrixTransform::TransformPoint(DPOINT* out, const DPOINT& p) {
  QulMatrix m;
  GetMatrix(&m);
  return out && m.TransformPoint(out, p);
}

// ---- Group ----

QulTransformGroup::~QulTransformGroup() = default;

Object* QulTransformGroup::Clone() {
  return CloneOf(this);
}

void QulTransformGroup::CopyFrom(Object* source) {
  auto* src = dynamic_cast<QulTransformGroup*>(source);
  if (!src || src == this) return;
  QulTransform::CopyFrom(source);
  for (int32_t i = 0; i < src->GetChildCount(); ++i) {
    QulTransform* child = src->children_.Peek(i);
    Ref<Object> copy = Adopt(child->Clone());
    AddChild(dynamic_cast<QulTransform*>(copy.Get()));
  }
}

void QulTransformGroup::Clear() {
  children_.DisposeAll();
  QulTransform::Clear();
}

void QulTransformGroup::ResolveOwnedBindings() {
  QulTransform::ResolveOwnedBindings();
  for (int32_t i = 0; i < GetChildCount(); ++i) children_.Peek(i)->ResolveBindings();
}

void QulTransformGroup::AddChild(QulTransform* child) {
  if (!child) return;
  children_.Append(child);
  child->SetParent(this);
}

void QulTransformGroup::ComputeMatrix(QulMatrix* out) {
  out->SetIdentity();
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    QulMatrix m;
    children_.Peek(i)->GetMatrix(&m);
    out->Multiply(m);
  }
}

void QulTransformGroup::SetRefXSlot(double v) {
  for (int32_t i = 0; i < GetChildCount(); ++i) children_.Peek(i)->SetRefX(v);
}
void QulTransformGroup::SetRefYSlot(double v) {
  for (int32_t i = 0; i < GetChildCount(); ++i) children_.Peek(i)->SetRefY(v);
}
void QulTransformGroup::SetRefWidthSlot(double v) {
  for (int32_t i = 0; i < GetChildCount(); ++i) children_.Peek(i)->SetRefWidth(v);
}
void QulTransformGroup::SetRefHeightSlot(double v) {
  for (int32_t i = 0; i < GetChildCount(); ++i) children_.Peek(i)->SetRefHeight(v);
}

QulTransform* CreateTransformByName(const wchar_t* name) {
  if (!name) return nullptr;
  const std::wstring n(name);
  if (n == L"RotateTransform") return new QulRotateTransform;
  if (n == L"ScaleTransform") return new QulScaleTransform;
  if (n == L"SkewTransform") return new QulSkewTransform;
  if (n == L"TranslateTransform") return new QulTranslateTransform;
  if (n == L"PerspectiveTransform") return new QulPerspectiveTransform;
  if (n == L"MatrixTransform") return new QulMatrixTransform;
  if (n == L"TransformGroup") return new QulTransformGroup;
  return nullptr;
}

namespace {

// One transform node: created by name, its attributes read with the node current; a group also builds
// its simple children.
// The owner becomes the parent before the attributes are read, so that resource references find the
// dictionaries of the owner and its ancestors.
Ref<QulTransform> LoadTransformNode(MarkupLoader* loader, const MyApp::CMBXmlNode& node,
                                    DependencyObject* owner, bool insideGroup) {
  const std::wstring name = node.GetName();
  if (insideGroup && name == L"TransformGroup") return Ref<QulTransform>();
  Ref<QulTransform> made = Adopt(CreateTransformByName(name.c_str()));
  if (!made) return made;
  made->SetParent(owner);
  MarkupNodeScope scope(loader, node);
  made->LoadFromMarkup(loader);
  if (auto* group = dynamic_cast<QulTransformGroup*>(made.Get())) {
    for (MyApp::CMBXmlNode c = node.GetFirstChild(); c.IsValid(); c = c.GetNextSibling()) {
      if (c.GetNodeType() != MyApp::kXmlElement) continue;
      Ref<QulTransform> child = LoadTransformNode(loader, c, group, true);
      group->AddChild(child.Get());
    }
  }
  return made;
}

}  // namespace

QulTransform* LoadRenderTransformNode(MarkupLoader* loader, const MyApp::CMBXmlNode& node,
                                      DependencyObject* owner) {
  if (!loader) return nullptr;
  Ref<QulTransform> last;
  for (MyApp::CMBXmlNode c = node.GetFirstChild(); c.IsValid(); c = c.GetNextSibling()) {
    if (c.GetNodeType() != MyApp::kXmlElement) continue;
    Ref<QulTransform> t = LoadTransformNode(loader, c, owner, false);
    if (!t) continue;
    if (last) Object::Dispose(last.Detach());  // replaced: the loader made it and drops it
    last = t;
  }
  return last.Detach();
}

}  // namespace PubQuillon
