/*
 * Fixes the numbers by which element code names its properties and events, keeps its state bits,
 * and passes layout changes and enumerated values around. A property id is what the getters,
 * setters, IsSet and the markup reader work with; an event id goes into the EventArgs that an
 * element raises. The state bits share one 32-bit word: a request sets a bit, and the pass that
 * does the work clears it. The layout bits are sorted by Element::GetLayoutInvalidation into a new
 * measure or a new arrange.
 */
#pragma once
// Property and event ids of Element (class code 2). Properties and events are numbered separately in
// one form: 0x20011 is both the FontFamily property and the PropertyChanged event. Ids 0x21xxx are the
// computed inherited flags, 0x22xxx the states the framework writes.

#include <cstdint>

#include "ui/core/EventManager.h"
#include "ui/core/PropertyRegistry.h"

namespace PubQuillon {

// Once set, the exact width or height replaces the measured size, and the minimum and maximum of
// that axis are not consulted.
inline constexpr PropertyId kPropWidth = 0x20001;
inline constexpr PropertyId kPropHeight = 0x20002;
inline constexpr PropertyId kPropForeground = 0x20003;
inline constexpr PropertyId kPropBkColor = 0x20004;
inline constexpr PropertyId kPropLayoutMothed = 0x20005;  // markup attribute "LayoutMethod"
inline constexpr PropertyId kPropHorizontalAlignment = 0x20006;
inline constexpr PropertyId kPropVerticalAlignment = 0x20007;
inline constexpr PropertyId kPropDockPanelDock = 0x20008;
// Left wins over Right and Top over Bottom when both are set. An axis with neither keeps the head
// edge of its slot, see Element::ArrangeInCanvas.
inline constexpr PropertyId kPropCanvasLeft = 0x20009;
inline constexpr PropertyId kPropCanvasTop = 0x2000a;
inline constexpr PropertyId kPropCanvasRight = 0x2000b;
inline constexpr PropertyId kPropCanvasBottom = 0x2000c;
inline constexpr PropertyId kPropMargin = 0x2000f;
inline constexpr PropertyId kPropPadding = 0x20010;
inline constexpr PropertyId kPropFontFamily = 0x20011;
inline constexpr PropertyId kPropFontSize = 0x20012;
inline constexpr PropertyId kPropFontStyle = 0x20013;
inline constexpr PropertyId kPropFontWeight = 0x20014;
inline constexpr PropertyId kPropVisible = 0x20015;
inline constexpr PropertyId kPropEnable = 0x20016;
inline constexpr PropertyId kPropStyle = 0x20017;
inline constexpr PropertyId kPropTemplate = 0x20018;
inline constexpr PropertyId kPropShadowFeather = 0x20019;
// Markup accepts 0 to 1; a number outside that range is stored as 1.
inline constexpr PropertyId kPropShadowOpacity = 0x2001a;
inline constexpr PropertyId kPropShadowOffset = 0x2001b;
inline constexpr PropertyId kPropShadowColor = 0x2001c;
inline constexpr PropertyId kPropGlowFeather = 0x2001d;
inline constexpr PropertyId kPropGlowColor = 0x2001e;
inline constexpr PropertyId kPropTextAlignment = 0x2001f;
inline constexpr PropertyId kPropTextWrapping = 0x20020;
inline constexpr PropertyId kPropTextTrimming = 0x20021;
inline constexpr PropertyId kPropFocusable = 0x20022;
inline constexpr PropertyId kPropBackground = 0x20023;
// The maximum is applied before the minimum, so where the two contradict each other the minimum
// wins.
inline constexpr PropertyId kPropMaxWidth = 0x20024;
inline constexpr PropertyId kPropMaxHeight = 0x20025;
inline constexpr PropertyId kPropGridColumn = 0x20026;
inline constexpr PropertyId kPropGridRow = 0x20027;
inline constexpr PropertyId kPropMinWidth = 0x20028;
inline constexpr PropertyId kPropMinHeight = 0x20029;
inline constexpr PropertyId kPropBackgroundInstant = 0x2002a;
inline constexpr PropertyId kPropRenderTransform = 0x2002b;
inline constexpr PropertyId kPropRenderTransformForSub = 0x2002c;
inline constexpr PropertyId kPropRenderTransformOrigin = 0x2002d;
inline constexpr PropertyId kPropRenderTransformOriginForSub = 0x2002e;
inline constexpr PropertyId kPropTips = 0x2002f;
inline constexpr PropertyId kPropPosInteger = 0x20030;
// Read from each element sharing a render layer: one that has it set is enough to freeze the layer
// once its pixels were taken.
inline constexpr PropertyId kPropGatherPMOnce = 0x20031;
inline constexpr PropertyId kPropTextUnderline = 0x20032;
inline constexpr PropertyId kPropDefaultStatus = 0x20033;
inline constexpr PropertyId kPropFontFrom = 0x20034;
// A computed flag has the id of its source property plus 0x1000: Visible 0x20015 gives 0x21015,
// Enable 0x20016 gives 0x21016, PosInteger 0x20030 gives 0x21030.
inline constexpr PropertyId kPropIsVisible = 0x21015;
inline constexpr PropertyId kPropIsEnable = 0x21016;
inline constexpr PropertyId kPropIsPosInteger = 0x21030;
inline constexpr PropertyId kPropIsMouseDirectlyOver = 0x22001;
inline constexpr PropertyId kPropIsMouseOver = 0x22002;
inline constexpr PropertyId kPropIsPressed = 0x22003;
inline constexpr PropertyId kPropIsFocused = 0x22004;
inline constexpr PropertyId kPropIsFocusWithin = 0x22005;
// These four mirror the actual-rectangle members of the element; SetActualRect writes member and
// property together.
inline constexpr PropertyId kPropActualX = 0x22065;
inline constexpr PropertyId kPropActualY = 0x22066;
inline constexpr PropertyId kPropActualWidth = 0x22067;
inline constexpr PropertyId kPropActualHeight = 0x22068;
inline constexpr PropertyId kPropBackObject = 0x22069;

inline constexpr EventId kEventTouchDown = 0x20000;
inline constexpr EventId kEventTouchUp = 0x20001;
inline constexpr EventId kEventTouchMove = 0x20002;
inline constexpr EventId kEventSysBeginGesture = 0x20003;
inline constexpr EventId kEventSysEndGesture = 0x20004;
inline constexpr EventId kEventSysZoomGesture = 0x20005;
inline constexpr EventId kEventSysPanGesture = 0x20006;
inline constexpr EventId kEventSysRotateGesture = 0x20007;
inline constexpr EventId kEventMouseWheel = 0x20008;
inline constexpr EventId kEventQuerySysGestureStatus = 0x20009;
inline constexpr EventId kEventSysFlick = 0x2000a;
inline constexpr EventId kEventQueryDragDropStatus = 0x2000b;
inline constexpr EventId kEventDragDrop = 0x2000c;
inline constexpr EventId kEventKeyDown = 0x2000d;
inline constexpr EventId kEventKeyUp = 0x2000e;
inline constexpr EventId kEventKillFocus = 0x2000f;
inline constexpr EventId kEventSetFocus = 0x20010;
inline constexpr EventId kEventQueryTouchStatus = 0x20012;
inline constexpr EventId kEventBeginGesture = 0x20013;
inline constexpr EventId kEventEndGesture = 0x20014;
inline constexpr EventId kEventZoomGesture = 0x20015;
inline constexpr EventId kEventPanGesture = 0x20016;
inline constexpr EventId kEventRotateGesture = 0x20017;
inline constexpr EventId kEventManipulationGesture = 0x20018;
inline constexpr EventId kEventMultiSelectGesture = 0x20019;
inline constexpr EventId kEventFlick = 0x2001a;
inline constexpr EventId kEventDoubleClicked = 0x2001b;
inline constexpr EventId kEventStartDragDrop = 0x2001c;
inline constexpr EventId kEventEndDragDrop = 0x2001d;
inline constexpr EventId kEventRButtonDown = 0x2001e;
inline constexpr EventId kEventRButtonUp = 0x2001f;
inline constexpr EventId kEventFinishedApplyTemplate = 0x20020;
inline constexpr EventId kEventQueryDragImageStatus = 0x20021;
inline constexpr EventId kEventQueryStartDragImageStatus = 0x20022;
inline constexpr EventId kEventQueryEndDragImageStatus = 0x20023;
// Raised as a routed event after OnArranged, when the queued arranged notification is processed.
inline constexpr EventId kEventIntegrateStage = 0x20024;
inline constexpr EventId kEventRenderTransformChanged = 0x20025;
inline constexpr EventId kEventMouseEnter = 0x20026;
inline constexpr EventId kEventMouseLeave = 0x20027;
inline constexpr EventId kEventMouseOverQuery = 0x20028;
inline constexpr EventId kEventChar = 0x20029;
inline constexpr EventId kEventIMEChar = 0x2002a;
inline constexpr EventId kEventSysKeyDown = 0x2002b;
// Handed to the element's own handlers with InvokeHandlers, not routed, and only while the
// element's layer has a surface.
inline constexpr EventId kEventTakePMData = 0x2002c;
inline constexpr EventId kEventPointerHover = 0x2002d;
inline constexpr EventId kEventSystemDragDropIn = 0x2002e;
inline constexpr EventId kEventStartComposition = 0x20033;
inline constexpr EventId kEventEndComposition = 0x20034;

// State flags of an element (its state word; the queued marks 0x20-0x200 are the update queues').
inline constexpr uint32_t kStateTemplateApplied = 0x1;
inline constexpr uint32_t kStateLoadingTemplate = 0x2;
inline constexpr uint32_t kStateTemplateChildren = 0x4;
// While set, the recorded last drawn area is current. InvalidateVisual clears it, and a
// recomputing render-state pass sets it again.
inline constexpr uint32_t kStateClipValid = 0x8;
// Code that uses the layer tests this bit together with the layer pointer, so the two must be set
// and dropped together.
inline constexpr uint32_t kStateOwnsLayer = 0x10;
// Set together with the arrange bit, because a new measure also calls for a new arrange. It also
// makes Measure accept an offer equal to the last one.
inline constexpr uint32_t kStateMeasureDirty = 0x400;
inline constexpr uint32_t kStateArrangeDirty = 0x800;
inline constexpr uint32_t kStateArrangedPending = 0x1000;
inline constexpr uint32_t kStateTransformDirty = 0x2000;
inline constexpr uint32_t kStateRenderDirty = 0x4000;
// Set on an element with a layer when something in that layer changed; RenderMergeCache does
// nothing without it.
inline constexpr uint32_t kStateMergeCacheDirty = 0x8000;
inline constexpr uint32_t kStateSizeToContentX = 0x10000;
inline constexpr uint32_t kStateSizeToContentY = 0x20000;
inline constexpr uint32_t kStateStyleReapplyPending = 0x40000;
// One of two reasons to stand in the merge-cache queue, the other being kStateRebuildRequest. The
// element leaves the queue only when neither is set.
inline constexpr uint32_t kStateContentRequest = 0x80000;
// Set when the layer gets new rectangles, so that the next drawing covers its whole bounds instead
// of the window's render rectangle.
inline constexpr uint32_t kStateResetLayerClip = 0x100000;
inline constexpr uint32_t kStateUseMergeCache = 0x200000;
inline constexpr uint32_t kStateRebuildRequest = 0x400000;
// Set when the device is lost and turned into a rebuild request the next time the element is
// drawn.
inline constexpr uint32_t kStateDeviceLostMark = 0x800000;
// Guards EnsureRenderResources, which returns at once when this is clear.
inline constexpr uint32_t kStateRenderResourcesMissing = 0x1000000;
// Leaves out the one-unit border otherwise added around the layer's bounds.
inline constexpr uint32_t kStateNoLayerMargin = 0x2000000;
inline constexpr uint32_t kStateRemeasurePending = 0x4000000;  // measure again when its arrange comes up
// The sum of 0x1000000, 0x1000, 0x800 and 0x400: render resources missing, arranged notification
// pending, arrange dirty, measure dirty. A change to one of those bits must be repeated here.
inline constexpr uint32_t kStateInitial = 0x1001C00;

// Change kinds of InvalidateLayout and child-change kinds of IsAffectedByChildChange.
inline constexpr uint32_t kLayoutWidth = 0x1;
inline constexpr uint32_t kLayoutHeight = 0x2;
// Both bits lie in the measure mask 0x5BF, so a new offer always leads to a measure.
inline constexpr uint32_t kLayoutAvailable = 0x30;
// Lies in the arrange mask 0xA40: a new slot moves the element without measuring it again.
inline constexpr uint32_t kLayoutFinalRect = 0x40;
inline constexpr uint32_t kLayoutChildren = 0x80;
inline constexpr uint32_t kLayoutMargin = 0x100;
// This and kLayoutCanvas ask for an arrange only, whereas a changed margin or child list asks for
// a measure.
inline constexpr uint32_t kLayoutPanel = 0x200;
inline constexpr uint32_t kLayoutCanvas = 0x800;
// The child kinds use the top bits, apart from the masks of GetLayoutInvalidation; given to that
// method they would yield 0.
inline constexpr uint32_t kChildDesiredWidth = 0x80000000u;
inline constexpr uint32_t kChildDesiredHeight = 0x40000000u;
inline constexpr uint32_t kChildDock = 0x8000000u;
inline constexpr uint32_t kChildCanvas = 0x4000000u;

// Layout methods (the element property "LayoutMethod"): the axis of a panel's stack or a scroll bar.
inline constexpr uint32_t kLayoutHorizontal = 0;
// The word table in ElementMarkup.cpp repeats these values as plain numbers, so both places must
// change together.
inline constexpr uint32_t kLayoutVertical = 1;
inline constexpr uint32_t kLayoutOverlay = 2;

// Alignments (HorizontalAlignment, VerticalAlignment).
inline constexpr uint32_t kAlignHead = 0;
// Center and Stretch are placed by the same formula; they look different only when the element's
// size is smaller or larger than its slot.
inline constexpr uint32_t kAlignCenter = 1;
inline constexpr uint32_t kAlignTail = 2;
inline constexpr uint32_t kAlignStretch = 3;

}  // namespace PubQuillon
