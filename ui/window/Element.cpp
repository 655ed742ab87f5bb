// Element: the property table, construction, copying, teardown and the property accessors.

#include "ui/window/Element.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "ui/core/QulTransform.h"
#include "ui/core/Resources.h"
#include "ui/window/Application.h"
#include "ui/window/GestureTracker.h"
#include "ui/window/ToolTips.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

// The rows below store addresses of these defaults, not copies, so each must live as long as the
// program; many rows share one constant, and a changed value here changes the default of each row
// that points to it.
const double kZero = 0.0;
const uint32_t kDwordZero = 0;
const uint32_t kDwordOne = 1;
const uint32_t kWeightNormal = 4;
const int32_t kLongZero = 0;
const int32_t kTrue = 1;
const int32_t kFalse = 0;
// A string default is a pointer variable, and its row takes the address of that variable, the same
// shape SetTips and SetFontFamily pass to SetValue (&text).
const wchar_t* const kEmptyWide = L"";
const char* const kEmptyNarrow = "";
// Four doubles in the order left, top, right, bottom, as ReadRect unpacks them.
const double kZeroRect[4] = {0, 0, 0, 0};
const double kZeroPoint[2] = {0, 0};

// The 64 rows, in the order GetPropertyId scans them and ApplyTemplate walks them.
const PropertyTableRow kElementRows[] = {
    {"Width", kPropWidth, kKindDouble, &kZero, 0},
    {"Height", kPropHeight, kKindDouble, &kZero, 0},
    {"Foreground", kPropForeground, kKindDword, &kDwordZero, 0},
    {"BkColor", kPropBkColor, kKindDword, &kDwordZero, 0},
    {"LayoutMothed", kPropLayoutMothed, kKindDword, &kDwordZero, 0},
    {"HorizontalAlignment", kPropHorizontalAlignment, kKindDword, &kDwordOne, 1},
    {"VerticalAlignment", kPropVerticalAlignment, kKindDword, &kDwordOne, 1},
    {"DockPanel.Dock", kPropDockPanelDock, kKindDword, &kDwordZero, 1},
    {"Canvas.Left", kPropCanvasLeft, kKindDouble, &kZero, 0},
    {"Canvas.Top", kPropCanvasTop, kKindDouble, &kZero, 0},
    {"Canvas.Right", kPropCanvasRight, kKindDouble, &kZero, 0},
    {"Canvas.Bottom", kPropCanvasBottom, kKindDouble, &kZero, 0},
    {"Tips", kPropTips, kKindWString, &kEmptyWide, 0},
    {"Margin", kPropMargin, kKindRect, kZeroRect, 0},
    {"Padding", kPropPadding, kKindRect, kZeroRect, 0},
    {"FontFamily", kPropFontFamily, kKindWString, &kEmptyWide, 0},
    {"FontFrom", kPropFontFrom, kKindLong, &kLongZero, 0},
    {"FontSize", kPropFontSize, kKindLong, &kLongZero, 0},
    {"FontStyle", kPropFontStyle, kKindDword, &kDwordZero, 1},
    {"FontWeight", kPropFontWeight, kKindDword, &kWeightNormal, 1},
    {"Visible", kPropVisible, kKindBool, &kTrue, 0},
    {"Enable", kPropEnable, kKindBool, &kTrue, 0},
    {"Style", kPropStyle, kKindObject, nullptr, 0},
    {"Template", kPropTemplate, kKindObject, nullptr, 0},
    {"Shadow.Feather", kPropShadowFeather, kKindDouble, &kZero, 0},
    {"Shadow.Opacity", kPropShadowOpacity, kKindDouble, &kZero, 0},
    {"Shadow.Offset", kPropShadowOffset, kKindPoint, kZeroPoint, 0},
    {"Shadow.Color", kPropShadowColor, kKindDword, &kDwordZero, 0},
    {"Glow.Feather", kPropGlowFeather, kKindDouble, &kZero, 0},
    {"Glow.Color", kPropGlowColor, kKindDword, &kDwordZero, 0},
    {"TextAlignment", kPropTextAlignment, kKindDword, &kDwordZero, 1},
    {"TextWrapping", kPropTextWrapping, kKindDword, &kDwordOne, 1},
    {"TextTrimming", kPropTextTrimming, kKindDword, &kDwordZero, 1},
    {"Focusable", kPropFocusable, kKindBool, &kFalse, 0},
    {"Background", kPropBackground, kKindString, &kEmptyNarrow, 0},
    {"MaxWidth", kPropMaxWidth, kKindDouble, &kZero, 0},
    {"MaxHeight", kPropMaxHeight, kKindDouble, &kZero, 0},
    {"Grid.Column", kPropGridColumn, kKindDword, &kDwordZero, 0},
    {"Grid.Row", kPropGridRow, kKindDword, &kDwordZero, 0},
    {"MinWidth", kPropMinWidth, kKindDouble, &kZero, 0},
    {"MinHeight", kPropMinHeight, kKindDouble, &kZero, 0},
    {"BackgroundInstant", kPropBackgroundInstant, kKindObject, nullptr, 0},
    {"RenderTransform", kPropRenderTransform, kKindObject, nullptr, 0},
    {"RenderTransformForSub", kPropRenderTransformForSub, kKindObject, nullptr, 0},
    {"RenderTransformOrigin", kPropRenderTransformOrigin, kKindPoint, kZeroPoint, 0},
    {"RenderTransformOriginForSub", kPropRenderTransformOriginForSub, kKindPoint, kZeroPoint, 0},
    {"Tips", kPropTips, kKindWString, &kEmptyWide, 0},
    {"PosInteger", kPropPosInteger, kKindBool, &kTrue, 0},
    {"GatherPMOnce", kPropGatherPMOnce, kKindBool, &kFalse, 0},
    {"TextUnderline", kPropTextUnderline, kKindBool, &kFalse, 0},
    {"DefaultStatus", kPropDefaultStatus, kKindBool, &kFalse, 0},
    {"IsVisible", kPropIsVisible, kKindBool, &kTrue, 0},
    {"IsEnable", kPropIsEnable, kKindBool, &kTrue, 0},
    {"IsPosInteger", kPropIsPosInteger, kKindBool, &kTrue, 0},
    {"IsMouseDirectlyOver", kPropIsMouseDirectlyOver, kKindBool, &kFalse, 0},
    {"IsMouseOver", kPropIsMouseOver, kKindBool, &kFalse, 0},
    {"IsPressed", kPropIsPressed, kKindBool, &kFalse, 0},
    {"IsFocused", kPropIsFocused, kKindBool, &kFalse, 0},
    {"IsFocusWithin", kPropIsFocusWithin, kKindBool, &kFalse, 0},
    {"ActualX", kPropActualX, kKindDouble, &kZero, 0},
    {"ActualY", kPropActualY, kKindDouble, &kZero, 0},
    {"ActualWidth", kPropActualWidth, kKindDouble, &kZero, 0},
    {"ActualHeight", kPropActualHeight, kKindDouble, &kZero, 0},
    {"BackObject", kPropBackObject, kKindObject, nullptr, 0},
};
// Adding or removing a row stops the build here until the count is changed too.
static_assert(sizeof(kElementRows) / sizeof(kElementRows[0]) == 64, "Element registers 64 rows");

}  // namespace

// The rows are static data: the caller gets no ownership, and `count` is written without a null
// check.
const PropertyTableRow* GetElementPropertyRows(size_t* count) {
  *count = sizeof(kElementRows) / sizeof(kElementRows[0]);
  return kElementRows;
}

namespace {
const wchar_t* const kEmptyText = L"";
const PropertyTableRow kToolTipsRows[] = {
    {"Content", kPropToolTipContent, kKindWString, &kEmptyText, 0},
};
}  // namespace

// Hands out the tool tip's own one-row table; InitElementProperties does not register it.
const PropertyTableRow* GetToolTipsPropertyRows(size_t* count) {
  *count = sizeof(kToolTipsRows) / sizeof(kToolTipsRows[0]);
  return kToolTipsRows;
}

void InitElementProperties() {
  RegisterPropertyTable(kElementRows, sizeof(kElementRows) / sizeof(kElementRows[0]));
}

// A new element starts opaque, visible, hit-testable and snapped to integer positions.
Element::Element() {
  bits_.Set(0xFF);  // alpha 255
  // IsVisible() and IsPosInteger() read these bits, not the properties, so the bits must start in
  // agreement with the kTrue defaults of the IsVisible and IsPosInteger rows.
  bits_.Set(kBitHitTestVisible | kBitHitTestVisibleForSub | kBitIsPosInteger | kBitIsVisible);
  state_ = Flags32(kStateInitial);
  // The table's default for this origin is (0, 0), so the centre has to be written as a value on
  // each element.
  const DPOINT centre{0.5, 0.5};
  SetValue(kPropRenderTransformOriginForSub, kKindPoint, &centre);
}

// Covers an element destroyed without Clear. After Clear the list is empty and the pointers are
// null, so nothing is released or deleted twice.
Element::~Element() {
  for (Element* child : children_) child->Release();
  children_.clear();
  delete windowMatrix_;
  delete projectionMatrix_;
  delete tracker_;
}

TypeId Element::GetTypeId() const {
  return kTypeElement;
}

// The new object's reference passes to the caller. It is a plain Element whatever the class of
// `this`, so a derived class has to override this to be cloned as itself.
Object* Element::Clone() {
  auto* copy = new Element;
  copy->CopyFrom(this);
  return copy;
}

// The base copies first; the lines after it carry over what Element keeps in fields outside the
// property system. Hover, press and capture bits are not taken over, nor are the window and the
// parent.
void Element::CopyFrom(Object* source) {
  DependencyObject::CopyFrom(source);
  auto* src = dynamic_cast<Element*>(source);
  // Copying from itself must stop here: the loop below would otherwise insert into the very list
  // it walks.
  if (!src || src == this) return;
  SetBit(kBitHitTestVisible, src->GetHitTestVisible());
  SetBit(kBitHitTestVisibleForSub, src->GetHitTestVisibleForSub());
  SetResources(src->resources_);
  availableWidth_ = src->availableWidth_;
  availableHeight_ = src->availableHeight_;
  hitAlpha_ = src->hitAlpha_;
  tipsTemplate_ = src->tipsTemplate_;
  tipsDelay_ = src->tipsDelay_;
  fullShowTips_ = src->fullShowTips_;
  clipBound_ = src->clipBound_;
  // Replaces only the alpha byte and keeps this element's own switches: fresh bits 0x33FF with a
  // source alpha of 0x80 become 0x3380.
  bits_ = Flags32((bits_.Bits() & ~0xFFu) | src->GetAlpha());
  // The flag is only ever turned on here; a source without it does not clear it on this element.
  if (src->state_.Test(kStateUseMergeCache)) state_.Set(kStateUseMergeCache);
  // An element that builds its own children already has them, so cloning the source's would double
  // them. Otherwise the whole subtree is copied, as each child's Clone copies its own children in
  // turn.
  if (!OwnsInternalChildren()) {
    for (Element* child : src->children_) {
      Ref<Object> clone = Adopt(child->Clone());
      if (auto* e = dynamic_cast<Element*>(clone.Get())) InsertChild(-1, e);
    }
  }
  // Makes this element the transform's parent, which is what DisposeOwnedRenderTransforms goes by
  // when Clear runs.
  if (Ref<QulTransform> t = Adopt(GetRenderTransform())) t->SetParent(this);
}

// Takes the element out of everything that refers to it, then gives up what it owns. The order
// matters: steps that need the window or the parent come before those are dropped.
void Element::Clear() {
  // Leaving the parent's list can drop the last outside reference; this one keeps the element
  // alive until the end of the method.
  Ref<Element> self(this);
  // Has to run while the window is still set, since the area is added to that window's dirty
  // rectangle.
  RepaintLastDrawnArea();
  if (backObject_) {
    // The field only mirrors the property, which holds the reference. It is nulled first so that
    // code called from here finds no back object, and AddRef keeps `back` alive when ClearValue
    // drops the property's reference, so that Dispose still gets a live object.
    Element* back = backObject_;
    backObject_ = nullptr;
    back->SetParent(nullptr);
    back->SetWindow(nullptr);
    back->AddRef();
    ClearValue(kPropBackObject);
    Object::Dispose(back);
  }
  ClearTemplatedParent();
  if (DependencyObject* parent = GetParent()) {
    if (auto* pe = dynamic_cast<Element*>(parent)) pe->RemoveChild(this);
    // Still set when the parent is no Element, or when RemoveChild left the link in place.
    if (GetParent()) SetParent(nullptr);
  }
  // A destroyed element leaves no capture, press, hover, focus or touch tracker behind.
  if (Application* app = GetApplication()) app->ForgetElement(this);
  FreeTouchState();
  SetWindow(nullptr);
  // Both matrices are nulled after deletion because the destructor deletes the same fields again.
  delete windowMatrix_;
  windowMatrix_ = nullptr;
  delete projectionMatrix_;
  projectionMatrix_ = nullptr;
  if (toolTip_) {
    // Detached from the field before it is hidden, so GetToolTip gives null to anything that runs
    // meanwhile.
    ToolTips* tip = toolTip_;
    toolTip_ = nullptr;
    tip->HideTip();
    Object::Dispose(tip);
  }
  ReleaseLayerState();
  // The list is emptied before the first child goes, so nothing called during the teardown can
  // change the vector being walked. With its parent already null, a child's own Clear does not
  // call back into RemoveChild.
  std::vector<Element*> children;
  children.swap(children_);
  for (Element* child : children) {
    child->SetParent(nullptr);
    Object::Dispose(child);
  }
  // Comes before the base Clear, while the property values are still there to find the transforms
  // by.
  DisposeOwnedRenderTransforms();
  DependencyObject::Clear();
  ReleaseRef(resources_);
  // The field is null before Dispose starts, so a repeated Clear finds nothing left to dispose.
  if (ownTriggers_) Object::Dispose(std::exchange(ownTriggers_, nullptr));
  ClearStyleTriggers();
  if (templateTriggers_) Object::Dispose(std::exchange(templateTriggers_, nullptr));
}

// The update queues call this with the number of the queue or step that is due, and exactly one
// step runs; an unknown number is ignored.
void Element::RunQueuedStep(int32_t queue) {
  switch (queue) {
    case kQueueMeasure:
      ProcessMeasure();
      break;
    case kQueueArrange:
      ProcessArrange();
      break;
    case kQueueRenderTransform:
      UpdateRenderTransform();
      break;
    case kQueueArrangedNotification:
      ProcessArrangedNotification();
      break;
    case kQueueRenderUpdate:
      ProcessRenderUpdate();
      break;
    case kStepMergeCache:
      InvalidateVisual(true);
      break;
    default:
      break;
  }
}

// Gives 0 for a null or unknown name. Only Element's rows are searched, so a class with rows of
// its own has to override this.
PropertyId Element::GetPropertyId(const char* name) {
  if (!name) return 0;
  const PropertyTableRow* row =
      FindPropertyRow(kElementRows, sizeof(kElementRows) / sizeof(kElementRows[0]), name);
  return row ? row->id : 0;
}

// The reference is added for the caller, who must release it.
DependencyObject* Element::GetTemplatedParent() {
  return AddRefed(templatedParent_);
}

// True while either this element's own flag or the base class's test says so.
int32_t Element::IsLoadingTemplateContent() {
  return state_.Test(kStateLoadingTemplate) || DependencyObject::IsLoadingTemplateContent() ? 1 : 0;
}

// Looks in this element's dictionary alone, not up the tree; null when it has none.
QulValue* Element::FindOwnResource(const char* key) {
  return resources_ ? FindInResources(resources_, key) : nullptr;
}

QulValue* Element::FindOwnResourceForChain(const char* key) {
  return FindOwnResource(key);
}

Object* Element::FindOwnResourceObject(const char* key) {
  if (!resources_) return nullptr;
  Object* out = nullptr;
  // `out` counts only when the search reports success.
  return resources_->FindObject(key, &out) ? out : nullptr;
}

// ---- Accessors ----

double Element::GetDoubleProperty(PropertyId id, double fallback) const {
  // GetValue is not const, hence the cast. The fallback is returned again on failure, so whatever
  // a failed read left in `v` is never used.
  double v = fallback;
  return const_cast<Element*>(this)->GetValue(id, kKindDouble, &v) ? v : fallback;
}

uint32_t Element::GetDwordProperty(PropertyId id, uint32_t fallback) const {
  uint32_t v = fallback;
  return const_cast<Element*>(this)->GetValue(id, kKindDword, &v) ? v : fallback;
}

int32_t Element::GetLongProperty(PropertyId id, int32_t fallback) const {
  int32_t v = fallback;
  return const_cast<Element*>(this)->GetValue(id, kKindLong, &v) ? v : fallback;
}

// Booleans are held as int32_t, not bool; GetValue writes through the address, so the local must
// have that width.
int32_t Element::GetBoolProperty(PropertyId id, int32_t fallback) const {
  int32_t v = fallback;
  return const_cast<Element*>(this)->GetValue(id, kKindBool, &v) ? v : fallback;
}

namespace {
// Always succeeds: a missing value or one of another kind gives four zeros. GetWidthWithMargin and
// GetHeightWithMargin rely on this, as they pass an uninitialised rectangle and ignore the result.
bool ReadRect(const Element* e, PropertyId id, DRect* out) {
  Ref<QulValue> v = Adopt(const_cast<Element*>(e)->GetQulValue(id));
  double four[4] = {0, 0, 0, 0};
  if (v && v->GetKind() == kKindRect) {
    // The payload belongs to the value object, so the numbers are copied out before `v` lets go of
    // it.
    const auto* d = static_cast<const double*>(v->PayloadRef());
    std::copy(d, d + 4, four);
  }
  *out = {four[0], four[1], four[2], four[3]};
  return true;
}
// Unlike ReadRect, this fails on a missing value or another kind, and then leaves `out` untouched.
bool ReadPoint(const Element* e, PropertyId id, DPOINT* out) {
  Ref<QulValue> v = Adopt(const_cast<Element*>(e)->GetQulValue(id));
  if (!v || v->GetKind() != kKindPoint) return false;
  const auto* d = static_cast<const double*>(v->PayloadRef());
  *out = {d[0], d[1]};
  return true;
}
}  // namespace

int32_t Element::GetMargin(DRect* out) const {
  if (!out) return 0;
  return ReadRect(this, kPropMargin, out) ? 1 : 0;
}

int32_t Element::GetPadding(DRect* out) const {
  if (!out) return 0;
  return ReadRect(this, kPropPadding, out) ? 1 : 0;
}

int32_t Element::SetShadowOpacity(double v) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused as well.
  if (!(v >= 0 && v <= 1)) return 0;
  return SetDoubleProperty(kPropShadowOpacity, v);
}

int32_t Element::GetShadowOffset(DPOINT* out) const {
  if (!out) return 0;
  return ReadPoint(this, kPropShadowOffset, out) ? 1 : 0;
}

int32_t Element::SetShadowOffset(const DPOINT* p) {
  if (!p) return 0;
  return SetValue(kPropShadowOffset, kKindPoint, p);
}

// Asks whether any of the four properties has been set, not what it holds: an opacity explicitly
// set to 0 still counts.
int32_t Element::HasShadow() const {
  return (IsSet(kPropShadowFeather) || IsSet(kPropShadowOpacity) || IsSet(kPropShadowOffset) ||
          IsSet(kPropShadowColor))
             ? 1
             : 0;
}

int32_t Element::HasGlow() const {
  return (IsSet(kPropGlowFeather) || IsSet(kPropGlowColor)) ? 1 : 0;
}

// Uses the Width property, not the laid-out width: a width of 100 with margins 5 and 7 gives 112,
// and with the width unset the result is 12.
double Element::GetWidthWithMargin() const {
  DRect m;
  GetMargin(&m);
  return GetWidth() + m.left + m.right;
}

double Element::GetHeightWithMargin() const {
  DRect m;
  GetMargin(&m);
  return GetHeight() + m.top + m.bottom;
}

// The bit is written before the property, so a reaction to the property change already reads the
// new state from IsVisible().
int32_t Element::SetIsVisible(int32_t v) {
  SetBit(kBitIsVisible, v != 0);
  return SetBoolProperty(kPropIsVisible, v);
}

int32_t Element::SetIsPosInteger(int32_t v) {
  SetBit(kBitIsPosInteger, v != 0);
  return SetBoolProperty(kPropIsPosInteger, v);
}

void Element::SetMouseOverState(bool directly, bool over) {
  SetMouseDirectlyOverState(directly);
  SetMouseOverFlag(over);
}

// An unchanged state returns early and writes no property, so repeated pointer reports cause no
// property work. The two setters below follow the same pattern.
void Element::SetMouseDirectlyOverState(bool directly) {
  if (IsMouseDirectlyOver() == (directly ? 1 : 0)) return;
  SetBit(kBitIsMouseDirectlyOver, directly);
  SetBoolProperty(kPropIsMouseDirectlyOver, directly ? 1 : 0);
}

void Element::SetMouseOverFlag(bool over) {
  if (IsMouseOver() == (over ? 1 : 0)) return;
  SetBit(kBitIsMouseOver, over);
  SetBoolProperty(kPropIsMouseOver, over ? 1 : 0);
}

void Element::SetPressedState(bool pressed) {
  if (IsPressed() == (pressed ? 1 : 0)) return;
  SetBit(kBitIsPressed, pressed);
  SetBoolProperty(kPropIsPressed, pressed ? 1 : 0);
}

int32_t Element::SetTemplateByKey(const char* key) {
  return SetDynamicResource(kPropTemplate, key);
}

// Capture has no property, only the bit, so the change is announced by a direct call, after the
// bit holds the new state. Any non-zero `on` means captured.
void Element::SetCaptured(int32_t on) {
  if (IsCaptured() == (on ? 1 : 0)) return;
  SetBit(kBitCaptured, on != 0);
  OnCaptureChanged();
}

// Reports the laid-out size; either pointer may be null when only one side is wanted.
void Element::GetRelativeSize(double* width, double* height) {
  if (width) *width = actualWidth_;
  if (height) *height = actualHeight_;
}

int32_t Element::GetRenderBounds(DRect* out) {
  return GetClipRect(out);
}

// The base element is one flat ground, so the point does not matter: a BkColor of 0x80FF0000 gives
// 0x80, and the default colour 0 gives 0.
uint8_t Element::GetAlphaAt(const DPOINT& /*point*/) {
  return static_cast<uint8_t>(GetBkColor() >> 24);
}

// Drawing needs all three: a live element, a host window and the cached visible bit.
// IsRenderSkipped uses this answer unless overridden.
int32_t Element::IsNotRendered() {
  return (IsAlive() && window_ && IsVisible()) ? 0 : 1;
}

// The element keeps ownership; the pointer is good only until FreeTouchState or Clear.
GestureTracker* Element::GetOrCreateGestureTracker() {
  if (!tracker_) tracker_ = new GestureTracker;
  return tracker_;
}

// Nulling the field lets the next GetOrCreateGestureTracker start afresh and makes a second call
// do nothing.
void Element::FreeTouchState() {
  delete tracker_;
  tracker_ = nullptr;
}

}  // namespace PubQuillon
