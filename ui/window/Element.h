#pragma once
// The base class of every visual element: a DependencyObject with the element tree (children, a back
// object drawn behind them, the host window), the cached results of layout, the hit-test switches, the
// pointer and keyboard state caches, event triggers and the transform matrices. Every visual element
// keeps the fixed order of the virtual operations declared here; derived classes override single ones.
//
// Nothing recomputes when a property is written: the property system queues the element, and the
// deferred passes of the update queues call OnPropertyChanged, measure, arrange and the transform step.
// Layout values are logical units (96 per inch) in window layout coordinates; pointer positions and hit
// points are client pixels of the host window, mapped through the element's window matrix.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "ui/core/DependencyObject.h"
#include "ui/core/ElementUpdateQueues.h"
#include "ui/core/Flags32.h"
#include "ui/core/QulMatrix.h"
#include "ui/core/Style.h"
#include "ui/core/Triggers.h"
#include "ui/window/ElementIds.h"

namespace PubQuillon {

struct BitmapInfoHeader;
class EventArgs;
class GestureTracker;
class IRenderDevice;
class QulTransform;
class RenderLayer;
class ToolTips;
class Window;

// The font description handed to text renderers (the fields text drawing reads).
struct FontDescription {
  int32_t height = 0;
  int32_t weight = 0;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t charSet = 0;
  wchar_t faceName[32] = {};
};
// The face text elements draw with when their FontFamily is empty: the UI's own, DejaVu Sans, by name, so
// that text looks the same whatever face a machine gives the generic "sans-serif".
inline constexpr wchar_t kDefaultFontFamily[] = L"DejaVu Sans";

class Element : public DependencyObject,
                public QueuedItem,
                public StyleEventTriggerHost,
                public EventNameProvider {
 public:
  Element();
  ~Element() override;

  // Object's and DependencyObject's operations.
  TypeId GetTypeId() const override;
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  DependencyObject* GetTemplatedParent() override;
  int32_t IsLoadingTemplateContent() override;
  QulValue* FindOwnResource(const char* key) override;
  QulValue* FindOwnResourceForChain(const char* key) override;
  Object* FindOwnResourceObject(const char* key) override;
  void OnPropertyChanged(PropertyId id) override;
  void OnResourcesChanged() override;
  void ConnectTemplateBindings() override;
  void ResolveOwnedBindings() override;

  // The element's operations, in their fixed order.
  virtual void CreateRenderLayer();
  virtual void UpdateLayerContent() {}
  virtual void OnDeviceRestored();
  virtual void OnDeviceLost();
  virtual void SetAlpha(uint8_t alpha);
  virtual void GetRelativeSize(double* width, double* height);
  virtual void RenderBackground();
  virtual void Render(RenderLayer* target);
  virtual int32_t GetClipRect(DRect* out);
  virtual void OnDeviceRestoredCore() {}
  virtual void OnDeviceLostCore() {}
  virtual void OnRenderStateUpdated() {}
  virtual int32_t IsTransformRoot(Element* /*candidate*/) { return 0; }
  virtual int32_t HitTestCore(const DPOINT& point, Element** out, int32_t fromParent);
  virtual int32_t IsNotRendered();
  virtual int32_t IsRenderSkipped() { return IsNotRendered(); }
  EventId GetEventIdByName(const char* name) override;
  virtual int32_t IsSubHitTestable();
  virtual int32_t ApplyTemplate(Object* templateObject);
  virtual DPOINT MeasureOverride(const DPOINT& available) { return available; }
  virtual void ArrangeOverride(const DRect& finalRect);
  virtual void OnArranged() {}
  virtual int32_t IsHitTestable();
  virtual int32_t GetLayoutInvalidation(uint32_t mask);
  virtual int32_t IsAffectedByChildChange(Element* /*child*/, uint32_t /*mask*/) { return 0; }
  virtual void OnRenderUpdate() {}
  virtual uint8_t GetAlphaAt(const DPOINT& point);
  virtual int32_t HitTestAlpha(const DPOINT& point, Element** out);
  virtual void PreviewEvent(EventArgs* args);
  // Class handlers (empty here; controls override them).
  virtual void OnTouchDown(EventArgs*) {}
  virtual void OnTouchUp(EventArgs*) {}
  virtual void OnTouchMove(EventArgs*) {}
  virtual void OnMouseEnter(EventArgs*) {}
  virtual void OnPointerHover(EventArgs*) {}
  virtual void OnMouseLeave(EventArgs*) {}
  virtual void OnRButtonDown(EventArgs*) {}
  virtual void OnRButtonUp(EventArgs*) {}
  virtual void OnDoubleClicked(EventArgs*) {}
  virtual void OnSysBeginGesture(EventArgs*) {}
  virtual void OnSysEndGesture(EventArgs*) {}
  virtual void OnSysZoomGesture(EventArgs*) {}
  virtual void OnSysPanGesture(EventArgs*) {}
  virtual void OnSysRotateGesture(EventArgs*) {}
  virtual void OnMouseWheel(EventArgs*) {}
  virtual void OnQuerySysGestureStatus(EventArgs*) {}
  virtual void OnSysFlick(EventArgs*) {}
  virtual void OnFlick(EventArgs*) {}
  virtual void OnQueryDragDropStatus(EventArgs*) {}
  virtual void OnDragDrop(EventArgs*) {}
  virtual void OnQueryDragImageStatus(EventArgs*) {}
  virtual void OnQueryStartDragImageStatus(EventArgs*) {}
  virtual void OnQueryEndDragImageStatus(EventArgs*) {}
  virtual void OnAttached();
  virtual void OnKeyDown(EventArgs*) {}
  virtual void OnSysKeyDown(EventArgs*) {}
  virtual void OnKeyUp(EventArgs*) {}
  virtual void OnKillFocus(EventArgs*) {}
  virtual void OnSetFocus(EventArgs*) {}
  virtual void OnQueryTouchStatus(EventArgs*) {}
  virtual void OnZoomGesture(EventArgs*) {}
  virtual void OnRotateGesture(EventArgs*) {}
  virtual void OnPanGesture(EventArgs*) {}
  virtual void OnManipulationGesture(EventArgs*) {}
  virtual void OnMultiSelectGesture(EventArgs*) {}
  virtual void OnBeginGesture(EventArgs*) {}
  virtual void OnEndGesture(EventArgs*) {}
  virtual void OnEventHandled(EventArgs*) {}
  virtual void OnSystemDragDropIn(EventArgs*) {}
  virtual void OnIsMouseDirectlyOverChanged();
  virtual void OnIsMouseOverChanged() {}
  virtual void OnIsPressedChanged() {}
  virtual void OnCaptureChanged() {}
  virtual void OnIsVisibleChanged();
  virtual void OnIsEnableChanged();
  virtual void OnIsPosIntegerChanged();
  virtual void OnAttachedToWindow();
  virtual void OnRenderTransformChanged() {}
  // Whether the element's tool tip may show when the pointer comes over it: a text block without
  // FullShowTipsForTextBlock offers its tip only for text that does not fit.
  virtual bool OffersToolTip() { return true; }
  virtual void ApplySizeLimits(DPOINT* size);
  virtual int32_t GetClipBound() { return clipBound_ ? 1 : 0; }
  virtual int32_t GetRenderBounds(DRect* out);

  // QueuedItem: the update queues' view of the element.
  Flags32& GetQueueMarks() override { return state_; }
  void RunQueuedStep(int32_t queue) override;
  Object* GetQueuedObject() override { return this; }

  // StyleEventTriggerHost.
  void AddStyleEventTrigger(TriggerBase* trigger) override { AddStyleTrigger(trigger); }
  Triggers* GetStyleEventTriggers() override { return styleTriggers_; }
  void AddTemplateEventTrigger(TriggerBase* trigger) override { AddTemplateTrigger(trigger); }

  // ---- Property accessors (through the property system; a failed read gives the default) ----
  double GetDoubleProperty(PropertyId id, double fallback = 0) const;
  uint32_t GetDwordProperty(PropertyId id, uint32_t fallback = 0) const;
  int32_t GetLongProperty(PropertyId id, int32_t fallback = 0) const;
  int32_t GetBoolProperty(PropertyId id, int32_t fallback = 0) const;
  int32_t SetDoubleProperty(PropertyId id, double v) { return SetValue(id, kKindDouble, &v); }
  int32_t SetDwordProperty(PropertyId id, uint32_t v) { return SetValue(id, kKindDword, &v); }
  int32_t SetLongProperty(PropertyId id, int32_t v) { return SetValue(id, kKindLong, &v); }
  int32_t SetBoolProperty(PropertyId id, int32_t v) { return SetValue(id, kKindBool, &v); }
  int32_t IsSet(PropertyId id) const { return const_cast<Element*>(this)->IsValueSet(id); }

  double GetWidth() const { return GetDoubleProperty(kPropWidth); }
  int32_t SetWidth(double v) { return SetDoubleProperty(kPropWidth, v); }
  double GetHeight() const { return GetDoubleProperty(kPropHeight); }
  int32_t SetHeight(double v) { return SetDoubleProperty(kPropHeight, v); }
  double GetMinWidth() const { return GetDoubleProperty(kPropMinWidth); }
  int32_t SetMinWidth(double v) { return SetDoubleProperty(kPropMinWidth, v); }
  double GetMinHeight() const { return GetDoubleProperty(kPropMinHeight); }
  int32_t SetMinHeight(double v) { return SetDoubleProperty(kPropMinHeight, v); }
  double GetMaxWidth() const { return GetDoubleProperty(kPropMaxWidth); }
  int32_t SetMaxWidth(double v) { return SetDoubleProperty(kPropMaxWidth, v); }
  double GetMaxHeight() const { return GetDoubleProperty(kPropMaxHeight); }
  int32_t SetMaxHeight(double v) { return SetDoubleProperty(kPropMaxHeight, v); }
  uint32_t GetForeground() const { return GetDwordProperty(kPropForeground); }
  int32_t SetForeground(uint32_t v) { return SetDwordProperty(kPropForeground, v); }
  uint32_t GetBkColor() const { return GetDwordProperty(kPropBkColor); }
  int32_t SetBkColor(uint32_t v) { return SetDwordProperty(kPropBkColor, v); }
  uint32_t GetLayoutMethod() const { return GetDwordProperty(kPropLayoutMothed); }
  int32_t SetLayoutMethod(uint32_t v) { return SetDwordProperty(kPropLayoutMothed, v); }
  uint32_t GetHorizontalAlignment() const { return GetDwordProperty(kPropHorizontalAlignment, 1); }
  int32_t SetHorizontalAlignment(uint32_t v) { return SetDwordProperty(kPropHorizontalAlignment, v); }
  uint32_t GetVerticalAlignment() const { return GetDwordProperty(kPropVerticalAlignment, 1); }
  int32_t SetVerticalAlignment(uint32_t v) { return SetDwordProperty(kPropVerticalAlignment, v); }
  uint32_t GetDockPanelDock() const { return GetDwordProperty(kPropDockPanelDock); }
  int32_t SetDockPanelDock(uint32_t v) { return SetDwordProperty(kPropDockPanelDock, v); }
  double GetCanvasLeft() const { return GetDoubleProperty(kPropCanvasLeft); }
  int32_t SetCanvasLeft(double v) { return SetDoubleProperty(kPropCanvasLeft, v); }
  double GetCanvasTop() const { return GetDoubleProperty(kPropCanvasTop); }
  int32_t SetCanvasTop(double v) { return SetDoubleProperty(kPropCanvasTop, v); }
  double GetCanvasRight() const { return GetDoubleProperty(kPropCanvasRight); }
  int32_t SetCanvasRight(double v) { return SetDoubleProperty(kPropCanvasRight, v); }
  double GetCanvasBottom() const { return GetDoubleProperty(kPropCanvasBottom); }
  int32_t SetCanvasBottom(double v) { return SetDoubleProperty(kPropCanvasBottom, v); }
  int32_t GetMargin(DRect* out) const;
  int32_t SetMargin(const DRect& r) { return SetValue(kPropMargin, kKindRect, &r); }
  int32_t GetPadding(DRect* out) const;
  int32_t SetPadding(const DRect& r) { return SetValue(kPropPadding, kKindRect, &r); }
  int32_t GetFontSize() const { return GetLongProperty(kPropFontSize); }
  int32_t SetFontSize(int32_t v) { return SetLongProperty(kPropFontSize, v); }
  int32_t GetFontFrom() const { return GetLongProperty(kPropFontFrom); }
  int32_t SetFontFrom(int32_t v) { return SetLongProperty(kPropFontFrom, v); }
  uint32_t GetFontStyle() const { return GetDwordProperty(kPropFontStyle); }
  int32_t SetFontStyle(uint32_t v) { return SetDwordProperty(kPropFontStyle, v); }
  uint32_t GetFontWeight() const { return GetDwordProperty(kPropFontWeight, 4); }
  int32_t SetFontWeight(uint32_t v) { return SetDwordProperty(kPropFontWeight, v); }
  int32_t SetFontFamily(const wchar_t* text) { return SetValue(kPropFontFamily, kKindWString, &text); }
  int32_t GetVisible() const { return GetBoolProperty(kPropVisible, 1); }
  int32_t SetVisible(int32_t v) { return SetBoolProperty(kPropVisible, v); }
  int32_t GetEnable() const { return GetBoolProperty(kPropEnable, 1); }
  int32_t SetEnable(int32_t v) { return SetBoolProperty(kPropEnable, v ? 1 : 0); }
  int32_t GetFocusable() const { return GetBoolProperty(kPropFocusable); }
  int32_t SetFocusable(int32_t v) { return SetBoolProperty(kPropFocusable, v ? 1 : 0); }
  int32_t GetPosInteger() const { return GetBoolProperty(kPropPosInteger, 1); }
  int32_t SetPosInteger(int32_t v) { return SetBoolProperty(kPropPosInteger, v); }
  int32_t GetTextUnderline() const { return GetBoolProperty(kPropTextUnderline); }
  int32_t SetTextUnderline(int32_t v) { return SetBoolProperty(kPropTextUnderline, v ? 1 : 0); }
  uint32_t GetTextAlignment() const { return GetDwordProperty(kPropTextAlignment); }
  uint32_t GetTextWrapping() const { return GetDwordProperty(kPropTextWrapping, 1); }
  uint32_t GetTextTrimming() const { return GetDwordProperty(kPropTextTrimming); }
  uint32_t GetGridColumn() const { return GetDwordProperty(kPropGridColumn); }
  int32_t SetGridColumn(uint32_t v) { return SetDwordProperty(kPropGridColumn, v); }
  uint32_t GetGridRow() const { return GetDwordProperty(kPropGridRow); }
  int32_t SetGridRow(uint32_t v) { return SetDwordProperty(kPropGridRow, v); }
  double GetShadowOpacity() const { return GetDoubleProperty(kPropShadowOpacity); }
  int32_t SetShadowOpacity(double v);  // ignores a value outside 0 to 1
  int32_t GetShadowOffset(DPOINT* out) const;
  int32_t SetShadowOffset(const DPOINT* p);
  int32_t HasShadow() const;
  int32_t HasGlow() const;
  int32_t IsWidthUnset() const { return IsSet(kPropWidth) ? 0 : 1; }
  int32_t IsHeightUnset() const { return IsSet(kPropHeight) ? 0 : 1; }
  double GetWidthWithMargin() const;
  double GetHeightWithMargin() const;
  int32_t IsEnable() const { return GetBoolProperty(kPropIsEnable, 1); }
  int32_t SetIsEnable(int32_t v) { return SetBoolProperty(kPropIsEnable, v ? 1 : 0); }
  int32_t IsFocused() const { return GetBoolProperty(kPropIsFocused); }
  int32_t SetIsFocused(int32_t v) { return SetBoolProperty(kPropIsFocused, v ? 1 : 0); }
  int32_t IsFocusWithin() const { return GetBoolProperty(kPropIsFocusWithin); }
  int32_t SetIsFocusWithin(int32_t v) { return SetBoolProperty(kPropIsFocusWithin, v ? 1 : 0); }
  int32_t IsVisible() const { return bits_.Test(kBitIsVisible) ? 1 : 0; }
  int32_t IsPosInteger() const { return bits_.Test(kBitIsPosInteger) ? 1 : 0; }
  int32_t IsMouseOver() const { return bits_.Test(kBitIsMouseOver) ? 1 : 0; }
  int32_t IsMouseDirectlyOver() const { return bits_.Test(kBitIsMouseDirectlyOver) ? 1 : 0; }
  int32_t IsPressed() const { return bits_.Test(kBitIsPressed) ? 1 : 0; }
  int32_t SetIsVisible(int32_t v);
  int32_t SetIsPosInteger(int32_t v);
  // The pointer state the application's state managers report (they write the cache and the property).
  void SetMouseOverState(bool directly, bool over);
  void SetMouseDirectlyOverState(bool directly);
  void SetMouseOverFlag(bool over);
  void SetPressedState(bool pressed);
  int32_t SetTemplateByKey(const char* key);
  int32_t GetFontFamilyName(wchar_t* buffer) const;  // at least 32 characters
  int32_t GetFontDescription(FontDescription* out) const;
  int32_t GetTips(wchar_t* buffer, size_t capacity) const;
  int32_t SetTips(const wchar_t* text) { return SetValue(kPropTips, kKindWString, &text); }
  uint32_t GetBits() const { return bits_.Bits(); }
  const Flags32& GetStateFlags() const { return state_; }
  uint8_t GetAlpha() const { return static_cast<uint8_t>(bits_.Bits() & 0xFF); }

  // Hit-test switches (not properties).
  int32_t GetHitTestVisible() const { return bits_.Test(kBitHitTestVisible) ? 1 : 0; }
  void SetHitTestVisible(int32_t on) { SetBit(kBitHitTestVisible, on != 0); }
  int32_t GetHitTestVisibleForSub() const { return bits_.Test(kBitHitTestVisibleForSub) ? 1 : 0; }
  void SetHitTestVisibleForSub(int32_t on) { SetBit(kBitHitTestVisibleForSub, on != 0); }
  int32_t GetHitAlpha() const { return hitAlpha_; }
  void SetHitAlpha(int32_t alpha) { hitAlpha_ = alpha; }
  void SetClipBound(int32_t on) { clipBound_ = on != 0; }
  int32_t OwnsInternalChildren() const { return bits_.Test(kBitOwnsInternalChildren) ? 1 : 0; }
  void SetOwnsInternalChildren(bool on) { SetBit(kBitOwnsInternalChildren, on); }
  int32_t IsCaptured() const { return bits_.Test(kBitCaptured) ? 1 : 0; }
  void SetCaptured(int32_t on);
  int32_t IsShown() const { return shown_ ? 1 : 0; }
  void SetShown(int32_t on);

  // ---- Tree (children, back object, host window) ----
  int32_t InsertChild(int32_t index, Element* child);
  int32_t RemoveChild(Element* child);
  Element* RemoveChildAt(int32_t index);  // the list's reference passes to the caller
  void MoveChildToEnd(Element* child);
  int32_t MoveChildToFront(Element* child);
  int32_t GetChildCount() const { return static_cast<int32_t>(children_.size()); }
  Element* GetChildAt(int32_t index) const;  // no reference added
  int32_t FindName(const char* name, Element** out);
  static Element* GetRoot(Element* element);
  static int32_t IsAncestorOf(const Element* ancestor, const Element* element);
  static Element* FindCommonAncestor(Element* a, Element* b);  // reference added
  Element* GetParentElement() const;                           // no reference added
  Window* GetWindow() const { return window_; }
  Element* GetBackObject() const;  // reference added
  void SetBackObject(Element* back);
  Element* PeekBackObject() const { return backObject_; }
  void SetWindow(Window* window);

  // ---- Routed events and hit testing ----
  void RaiseInputEvent(EventArgs* args);
  void RaiseRoutedEvent(EventArgs* args);
  void InvokeHandlers(EventArgs* args);
  void BubbleToParent(EventArgs* args);
  void DispatchClassHandler(EventArgs* args);
  int32_t HitTest(const DPOINT& windowPoint, Element** out);
  DPOINT WindowToLocalChecked(const DPOINT& windowPoint, bool* ok) const;
  DPOINT WindowToLocal(const DPOINT& windowPoint) const;
  DPOINT LocalToWindow(const DPOINT& localPoint) const;
  DPOINT WindowToLocalSizeChecked(double width, double height, bool* ok) const;
  DPOINT WindowToLocalSize(double width, double height) const;
  DPOINT LocalToWindowSize(double width, double height) const;
  // 1 when the pointer pair completed a double click (DoubleClicked was raised).
  int32_t DetectDoubleClick(const DPOINT& position, int32_t pointerId, int32_t time);

  // ---- Layout ----
  void Measure(double width, double height);
  void Arrange(double left, double top, double right, double bottom);
  void InvalidateLayout(uint32_t mask, bool repaint);
  void InvalidateMeasure();
  void InvalidateArrange();
  void QueueArrangedNotification();
  void InvalidateRenderTransform();
  void InvalidateRender();
  void NotifyParentOfChildChange(uint32_t mask);
  // The same for a change of this element's laid-out size: a parent to be measured again is measured
  // once its queued arranges (those of this element's siblings, as a rule) have run, not once per child.
  void NotifyParentOfChildResize(uint32_t mask);
  void ProcessMeasure();
  void ProcessArrange();
  void ProcessArrangedNotification();
  void ProcessRenderUpdate();
  double GetDesiredWidth() const { return desiredWidth_; }
  double GetDesiredHeight() const { return desiredHeight_; }
  void SetDesiredWidth(double v);
  void SetDesiredHeight(double v);
  double GetDesiredWidthWithMargin() const;
  double GetDesiredHeightWithMargin() const;
  int32_t GetSizeToContentX() const { return state_.Test(kStateSizeToContentX) ? 1 : 0; }
  void SetSizeToContentX(int32_t on) {
    on ? state_.Set(kStateSizeToContentX) : state_.Clear(kStateSizeToContentX);
  }
  int32_t GetSizeToContentY() const { return state_.Test(kStateSizeToContentY) ? 1 : 0; }
  void SetSizeToContentY(int32_t on) {
    on ? state_.Set(kStateSizeToContentY) : state_.Clear(kStateSizeToContentY);
  }
  double GetActualX() const { return actualX_; }
  double GetActualY() const { return actualY_; }
  double GetActualWidth() const { return actualWidth_; }
  double GetActualHeight() const { return actualHeight_; }
  void GetActualRect(DRect* out) const;
  // The layout of a control that shows its content children one over the other (a button, a tool tip):
  // each child takes the control's own size-to-content settings and is measured with the available
  // size, the desired size is the last child's with margins; every child is arranged into the control's
  // own laid-out rectangle.
  DPOINT MeasureContentChildren(const DPOINT& available);
  void ArrangeContentChildren();
  void ParentToLocal(DPOINT* p) const;
  void LocalToParent(DPOINT* p) const;
  void ArrangeInCanvas(DRect* rect) const;

  // ---- Render transforms ----
  int32_t SetRenderTransform(QulTransform* transform);
  int32_t SetRenderTransformForSub(QulTransform* transform);
  QulTransform* GetRenderTransform() const;        // reference added
  QulTransform* GetRenderTransformForSub() const;  // reference added
  int32_t GetRenderTransformOrigin(DPOINT* out) const;
  int32_t GetRenderTransformOriginForSub(DPOINT* out) const;
  void SetRenderTransformOrigin(const DPOINT* p);
  void SetRenderTransformOriginForSub(const DPOINT* p);
  void InvalidateRenderTree();
  // Disposes the render transforms whose parent is this element (its Clear does).
  void DisposeOwnedRenderTransforms();
  void UpdateRenderTransform();
  static int32_t ComputeWindowMatrix(Element* element, QulMatrix* out);
  void GetLayoutMatrix(QulMatrix* out) const;
  int32_t GetOwnRenderTransformMatrix(QulMatrix* out) const;
  int32_t GetAncestorRenderTransformMatrix(QulMatrix* out) const;
  const QulMatrix* GetWindowMatrix() const { return windowMatrix_; }

  // ---- Rendering: the render-state pass, the drawing pass, clip and opacity ----
  void InvalidateVisual(bool repaint);
  // Adds the last drawn area to the window's dirty rectangle; with mark, the merge caches above too.
  void RepaintLastDrawnArea(bool mark = false);
  void SetLastDrawnArea(double x, double y, double width, double height);
  const DRect& GetLastDrawnArea() const { return lastDrawn_; }  // x, y, width, height
  void RepaintTree();
  void UpdateRenderState(int32_t recompute);
  void RenderElement(RenderLayer* target);
  void RenderChildren(RenderLayer* target);
  // The element's bounding box in window pixels (all zero when it is not drawn).
  int32_t ComputeClipRect(DRect* out);
  // The bounding box in window pixels of a rectangle of window layout coordinates after the element's
  // window matrix; false (and all zero) when the matrix cannot map it.
  int32_t ComputeWindowBox(const DRect& rect, DRect* out) const;
  int32_t ComputeClipViewport(DPOINT* origin, DPOINT* size);
  int32_t ComputeVisibleRect(DRect* out);
  IRenderDevice* GetElementRenderDevice() const;
  // What Render sets up while the element draws: the drawing device, the matrix from the element's own
  // coordinates (logical units, (0, 0) its top-left corner) to the target's pixels, and the opacity.
  struct Paint {
    plat::GraphicsDevice* device = nullptr;
    plat::Affine matrix;
    uint8_t alpha = 255;
  };
  const Paint* GetPaint() const { return paint_; }

  // ---- Render layers and merge caches ----
  RenderLayer* GetRenderLayer() const { return renderLayer_; }
  RenderLayer* CreateRenderLayerNow();
  void UpdateMergeCache(Element* requester);
  int32_t IsInSharedLayer() const;
  int32_t UsesMergeCache() const { return state_.Test(kStateUseMergeCache) ? 1 : 0; }
  int32_t HasRenderLayer() const { return state_.Test(kStateOwnsLayer) ? 1 : 0; }
  void EnableMergeCache() { state_.Set(kStateUseMergeCache); }
  static void MarkMergeCacheDirty(Element* element);
  int32_t CanRefreshLayer() const;
  int32_t RenderMergeCache();
  int32_t GetSubtreeDrawnBounds(DRect* out) const;
  static void ClampToMaxTextureSize(DRect* rect);
  void InvalidateMergeCache(int32_t cancel);
  void InvalidateMergeCacheContent(int32_t cancel);
  void EnsureRenderResources();
  void ReleaseRenderResources();
  void RaiseTakePMData();
  // The layer's pixels: header (positive height, rows top row first) and premultiplied BGRA.
  int32_t CaptureLayerImage(BitmapInfoHeader* header, uint8_t* pixels);

  // ---- Property reactions, inherited flags, triggers, templates, styles ----
  int32_t UpdateInheritedFlag(PropertyId inheritedId);
  void RequeueDeferredWork();
  void NotifyResourcesChangedTree();
  void RebuildBackObject();
  void SetTriggers(Triggers* triggers);
  Triggers* GetTriggers() const;  // reference added
  void SetStyleTriggers(Triggers* triggers);
  Triggers* GetStyleTriggers() const;  // reference added
  void AddStyleTrigger(TriggerBase* trigger);
  void ClearStyleTriggers();
  void SetTemplateTriggers(Triggers* triggers);
  Triggers* GetTemplateTriggers() const;  // reference added
  void AddTemplateTrigger(TriggerBase* trigger);
  void ClearTemplateTriggers();
  void FireEventTriggers(EventId id);
  Resources* GetOrCreateResources();                       // reference added
  Resources* PeekResources() const { return resources_; }  // no reference added; null when none
  void SetResources(Resources* dictionary);
  void AddDynamicStyleKey(const char* key);
  size_t GetDynamicStyleKeyCount() const { return dynamicStyleKeys_.size(); }
  void SetTemplateObject(Object* templateObject);
  void SetTemplatedParent(Element* parent);
  void ClearTemplatedParent();
  void SetLoadingTemplateContent(bool on);
  void ReapplyStyle();
  static void ApplyStyleObject(DependencyObject* element, Object* object);

  // Touch tracking state (created by the first captured press, deleted with the last contact).
  GestureTracker* GetGestureTracker() const { return tracker_; }
  GestureTracker* GetOrCreateGestureTracker();
  void FreeTouchState();
  ToolTips* GetToolTip() const { return toolTip_; }

  // Element bits.
  static constexpr uint32_t kBitHitTestVisible = 0x100;
  static constexpr uint32_t kBitHitTestVisibleForSub = 0x200;
  static constexpr uint32_t kBitOwnsInternalChildren = 0x400;
  static constexpr uint32_t kBitCaptured = 0x800;
  static constexpr uint32_t kBitIsPosInteger = 0x1000;
  static constexpr uint32_t kBitIsVisible = 0x2000;
  static constexpr uint32_t kBitIsMouseDirectlyOver = 0x4000;
  static constexpr uint32_t kBitIsMouseOver = 0x8000;
  static constexpr uint32_t kBitIsPressed = 0x10000;

 protected:
  void SetBit(uint32_t bit, bool on) { on ? bits_.Set(bit) : bits_.Clear(bit); }
  void MeasureCore(double width, double height);
  void ArrangeCore(const DRect& rect);
  void SetActualRect(double x, double y, double width, double height);
  void PropagateTemplatedParent(Element* parent);
  void DetachFromParentWindow(Element* child);
  void ReleaseLayerState();
  // Whether the render thread's display scale factors enter the window matrix (on by default; the
  // compositing elements, which place window pixels of layers, turn it off).
  void SetDisplayScaled(bool on) { displayScaled_ = on; }

 private:
  // Actual rectangle (window layout coordinates; equal to the Actual* properties).
  double actualX_ = 0, actualY_ = 0, actualWidth_ = 0, actualHeight_ = 0;
  Flags32 bits_;  // alpha in bits 0-7 and the kBit* switches and caches
  bool clipBound_ = false;
  bool shown_ = true;
  Resources* resources_ = nullptr;  // owned reference
  double desiredWidth_ = 0, desiredHeight_ = 0;
  Element* templatedParent_ = nullptr;  // owned reference
  double availableWidth_ = 0, availableHeight_ = 0;
  DRect finalRect_{0, 0, 0, 0};
  Flags32 state_;                          // kState* flags and the queued marks
  Window* window_ = nullptr;               // owned reference
  std::vector<Element*> children_;         // one reference each
  Element* backObject_ = nullptr;          // mirrors the BackObject property (which holds the reference)
  QulMatrix* windowMatrix_ = nullptr;      // owned, pooled; null = identity
  QulMatrix* projectionMatrix_ = nullptr;  // owned, pooled
  DRect lastDrawn_{0, 0, 0, 0};            // x, y, width, height of the last drawn area
  std::vector<std::string> dynamicStyleKeys_;
  Triggers* ownTriggers_ = nullptr;       // owned
  Triggers* styleTriggers_ = nullptr;     // owned
  Triggers* templateTriggers_ = nullptr;  // owned
  ToolTips* toolTip_ = nullptr;           // owned
  std::string tipsTemplate_;
  int32_t tipsDelay_ = 0;
  int32_t fullShowTips_ = 0;
  RenderLayer* renderLayer_ = nullptr;  // the layer's registration of this element holds its reference
  const Paint* paint_ = nullptr;        // set while Render runs
  bool lastShown_ = false;
  int32_t hitAlpha_ = -1;
  GestureTracker* tracker_ = nullptr;  // owned
  bool displayScaled_ = true;
};

// Registers Element's 64-row property table (once, at framework start-up).
void InitElementProperties();

// Process-wide focus guards, both 1 at start.
extern int32_t g_focusChangeAllowed;
extern int32_t g_nativeFocusSyncEnabled;

// Forgets the last press of the double-click detection.
void ResetDoubleClickState();
// The system double-click time in milliseconds (tests may change it).
uint32_t GetDoubleClickTime();
void SetDoubleClickTime(uint32_t ms);

// The controls library's search of a menu by name: 1 found, 0 a menu without the name, -1 no menu.
using MenuNameSearch = int32_t (*)(Element* element, const char* name, Element** out);
void SetMenuNameSearch(MenuNameSearch search);
// The controls library's test for a menu item (a separator shares its type id and is none).
using MenuItemTest = int32_t (*)(const Element* element);
void SetMenuItemTest(MenuItemTest test);
int32_t IsMenuItemElement(const Element* element);

// Element event ids by markup name (ASCII case ignored); 0 when unknown.
EventId GetElementEventIdByName(const char* name);

}  // namespace PubQuillon
