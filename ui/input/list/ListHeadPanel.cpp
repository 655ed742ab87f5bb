// The list's column header: one item per column and one edge after each, cloned from the list's
// templates, laid out from the column widths and the horizontal offset; resizing a column by dragging
// its edge, presses on items, and header item drags through the system drag session.

#include <algorithm>
#include <cmath>

#include "platform/NativeWindow.h"
#include "ui/controls/Button.h"
#include "ui/input/dragdrop/SysDropTarget.h"
#include "ui/input/dragdrop/SystemDragSession.h"
#include "ui/input/list/ListCtrl.h"
#include "ui/window/InputEventArgs.h"

namespace PubQuillon {

ListHeadPanel::ListHeadPanel() {
  SetClipBound(1);
}

ListHeadPanel::~ListHeadPanel() {
  FreeChain(&nodes_);
  FreeNode(fill_);
  fill_ = nullptr;
  ReleaseDragSession();
}

Object* ListHeadPanel::Clone() {
  auto* copy = new ListHeadPanel;
  copy->CopyFrom(this);
  return copy;
}

void ListHeadPanel::Clear() {
  Element::Clear();
  FreeChain(&nodes_);
  FreeNode(fill_);
  fill_ = nullptr;
  ReleaseDragSession();
}

void ListHeadPanel::ReleaseDragSession() {
  if (SystemDragDropAndClipBoardSession* s = dragSession_) {
    dragSession_ = nullptr;
    s->Release();
  }
}

void ListHeadPanel::SetCursor(int32_t cursor) const {
  plat::GetWindowSystem().SetSystemCursor(cursor);
}

void ListHeadPanel::RaiseCreated(EventId id, Element* element, int32_t index) {
  auto args = Make<TemplateItemEventArgs>(id, this, element, index);
  RaiseRoutedEvent(args.Get());
}

Element* ListHeadPanel::MakeItem(int32_t column) {
  Element* item = list_->CreateFromKey(list_->GetHeadItemKey());
  if (!item) return nullptr;
  totalWidth_ += list_->PeekColumnWidth(column);
  AttachItemHandlers(item);
  return item;
}

Element* ListHeadPanel::MakeEdge(int32_t /*column*/) {
  Element* edge = list_->CreateFromKey(list_->GetHeadEdgeKey());
  if (!edge) return nullptr;
  totalWidth_ += list_->GetEdgeWidth();
  edge->SetWidth(list_->GetEdgeWidth());
  return edge;
}

void ListHeadPanel::Build() {
  const int32_t columns = list_->GetColumnCount();
  for (int32_t k = 0; k < columns; ++k) {
    Element* item = MakeItem(k);
    if (!item) continue;
    InsertChild(-1, item);
    nodes_.Append(NewNode(item, 2 * k));
    RaiseCreated(kEventHeadElementCreated, item, 2 * k);
    item->Release();
  }
  for (int32_t k = columns - 1; k >= 0; --k) {
    Element* edge = MakeEdge(k);
    if (!edge) continue;
    InsertChild(-1, edge);
    nodes_.Append(NewNode(edge, 2 * k + 1));
    RaiseCreated(kEventHeadElementCreated, edge, 2 * k + 1);
    AttachEdgeHandlers(edge);
    edge->Release();
  }
}

DPOINT ListHeadPanel::MeasureOverride(const DPOINT& available) {
  if (!list_) return available;
  if (!nodes_.head && list_->GetColumnCount() > 0) Build();
  const double sum = list_->GetTotalColumnWidth();
  const int32_t fillIndex = 2 * list_->GetColumnCount();
  if (sum < available.x && list_->GetLastFill() && !fill_) {
    if (Element* item = list_->CreateFromKey(list_->GetFillHeadItemKey())) {
      InsertChild(std::min(fillIndex, GetChildCount()), item);
      fill_ = NewNode(item, fillIndex);
      RaiseCreated(kEventHeadFillItemCreated, item, fillIndex);
      item->Release();
    }
  } else if (sum >= available.x && list_->GetLastFill() && fill_) {
    RemoveFillItem();
  }
  return available;
}

void ListHeadPanel::RemoveFillItem() {
  if (!fill_) return;
  ElementListNode* node = fill_;
  fill_ = nullptr;
  if (node->element) RemoveChild(node->element);
  FreeNode(node);
}

DRect ListHeadPanel::NodeRect(int32_t index) const {
  DRect r{0, 0, 0, 0};
  if (!list_) return r;
  const int32_t column = index / 2;
  const double edge = list_->GetEdgeWidth();
  double left = 0;
  for (int32_t i = 0; i < column; ++i) left += list_->PeekColumnWidth(i) + edge;
  double right = 0;
  if (index % 2 == 0) {
    right = left + list_->PeekColumnWidth(column);
  } else {
    left += list_->PeekColumnWidth(column);
    right = left + edge;
  }
  const double dx = GetActualX() - list_->GetHorizontalOffset();
  r.left = left + dx;
  r.right = right + dx;
  r.top = GetActualY();
  r.bottom = GetActualY() + list_->GetHeadHeight();
  return r;
}

void ListHeadPanel::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  if (!list_) return;
  for (ElementListNode* n = nodes_.head; n; n = n->next) {
    if (!n->element) continue;
    const DRect r = NodeRect(n->index);
    n->element->Measure(r.right - r.left, r.bottom - r.top);
    n->element->Arrange(r.left, r.top, r.right, r.bottom);
  }
  if (fill_ && fill_->element) {
    const double edge = list_->GetEdgeWidth();
    double left = 0;
    for (int32_t k = 0; k < list_->GetColumnCount(); ++k) left += list_->PeekColumnWidth(k) + edge;
    // The right edge of the header's own rectangle, as a header coordinate.
    const double right = finalRect.right - GetActualX();
    const double dx = GetActualX() - list_->GetHorizontalOffset();
    const DRect r{left + dx, GetActualY(), std::max(right, left) + dx, GetActualY() + list_->GetHeadHeight()};
    fill_->element->Measure(r.right - r.left, r.bottom - r.top);
    fill_->element->Arrange(r.left, r.top, r.right, r.bottom);
  }
}

ElementListNode* ListHeadPanel::FindNode(int32_t index) const {
  for (ElementListNode* n = nodes_.head; n; n = n->next)
    if (n->index == index) return n;
  return nullptr;
}

int32_t ListHeadPanel::IndexOfElement(Element* element) const {
  for (Element* e = element; e && e != this; e = e->GetParentElement())
    for (ElementListNode* n = nodes_.head; n; n = n->next)
      if (n->element == e) return n->index;
  return -1;
}

Element* ListHeadPanel::GetElement(int32_t index) const {
  ElementListNode* n = FindNode(index);
  Element* e = n ? n->element : nullptr;
  if (e) e->AddRef();
  return e;
}

// ---- Columns ----

void ListHeadPanel::OnColumnInserted(int32_t column) {
  if (!list_) return;
  list_->InsertColumnWidth(column);
  const int32_t columns = list_->GetColumnCount();
  for (ElementListNode* n = nodes_.head; n; n = n->next)
    if (n->index % 2 == 0 && n->index >= 2 * column) n->index += 2;
  if (Element* item = MakeItem(column)) {
    InsertChild(std::min(column, GetChildCount()), item);
    // Items stay in column order ahead of the edges.
    ElementListNode* node = NewNode(item, 2 * column);
    ElementListNode** link = &nodes_.head;
    while (*link && (*link)->index % 2 == 0 && (*link)->index < 2 * column) link = &(*link)->next;
    node->next = *link;
    *link = node;
    if (!node->next) nodes_.tail = node;
    RaiseCreated(kEventHeadElementCreated, item, 2 * column);
    item->Release();
  }
  for (ElementListNode* n = nodes_.head; n; n = n->next)
    if (n->index % 2 == 1 && n->index > 2 * column - 1) n->index += 2;
  if (Element* edge = MakeEdge(column)) {
    InsertChild(std::min(2 * columns - column - 1, GetChildCount()), edge);
    // Edges run from the last column back to the first.
    ElementListNode* node = NewNode(edge, 2 * column + 1);
    ElementListNode** link = &nodes_.head;
    while (*link && ((*link)->index % 2 == 0 || (*link)->index > 2 * column + 1)) link = &(*link)->next;
    node->next = *link;
    *link = node;
    if (!node->next) nodes_.tail = node;
    RaiseCreated(kEventHeadElementCreated, edge, 2 * column + 1);
    AttachEdgeHandlers(edge);
    edge->Release();
  }
  InvalidateLayout(kLayoutChildren, true);
}

void ListHeadPanel::OnColumnRemoved(int32_t column) {
  if (!list_) return;
  list_->RemoveColumnWidth(column);
  ElementListNode** link = &nodes_.head;
  ElementListNode* last = nullptr;
  while (*link) {
    ElementListNode* n = *link;
    if (n->index == 2 * column || n->index == 2 * column + 1) {
      *link = n->next;
      if (n->element) {
        totalWidth_ -= n->element->GetActualWidth();
        RemoveChild(n->element);
      }
      FreeNode(n);
      continue;
    }
    if (n->index > 2 * column + 1) n->index -= 2;
    last = n;
    link = &n->next;
  }
  nodes_.tail = last;
  if (list_->GetColumnCount() == 0) {
    while (ElementListNode* n = nodes_.TakeFirst()) {
      if (n->element) RemoveChild(n->element);
      FreeNode(n);
    }
    RemoveFillItem();
  }
  InvalidateLayout(kLayoutChildren, true);
}

// ---- Resizing by the edges ----

void ListHeadPanel::OnTouchMove(EventArgs* args) {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch || !list_) return;
  pressed_ = 1;
  const DPOINT p = WindowToLocal(touch->GetPosition());
  delta_ = p.x - lastPosition_.x;
  if (clamped_) deficit_ = p.x - anchor_;
  if (pressedEdge_ >= 0) {
    if (pressedEdge_ % 2 == 0) return;
    bool clampedNow = false;
    if (delta_ < 0) {
      Element* left = nullptr;
      if (ElementListNode* n = FindNode(pressedEdge_ - 1)) left = n->element;
      const double width = left ? left->GetActualWidth() : list_->PeekColumnWidth((pressedEdge_ - 1) / 2);
      if (std::fabs(delta_) > width) {
        if (!clamped_) {
          anchor_ = lastPosition_.x - width;
          deficit_ = width - std::fabs(delta_);
          clamped_ = 1;
        }
        delta_ = -width;
        clampedNow = true;
      }
    }
    if (deficit_ < 0) {
      if (clampedNow) list_->ResizeColumn(delta_, pressedEdge_);
    } else {
      list_->ResizeColumn(deficit_ != 0 ? deficit_ : delta_, pressedEdge_);
      deficit_ = 0;
      anchor_ = p.x;
      clamped_ = 0;
    }
    touch->SetHandled(1);
  }
  const double maximum = list_->GetMaxHorizontalOffset();
  if (!(maximum != 0 && list_->GetHorizontalOffset() >= maximum)) lastPosition_ = p;
}

void ListHeadPanel::OnTouchUp(EventArgs* /*args*/) {
  clamped_ = 0;
  deficit_ = 0;
  anchor_ = 0;
  pressed_ = 0;
  pressedEdge_ = -1;
  SetCursor(plat::kSystemCursorArrow);
}

void ListHeadPanel::OnQueryTouchStatus(EventArgs* args) {
  args->SetHandled(1);
}

// ---- Handlers of items and edges ----

void ListHeadPanel::AttachItemHandlers(Element* item) {
  item->AddHandler(kEventClicked, this, &ListHeadPanel::OnItemClicked);
  item->AddHandler(kEventTouchDown, this, &ListHeadPanel::OnItemClicked);
  item->AddHandler(kEventQueryTouchStatus, this, &ListHeadPanel::OnItemQueryTouchStatus);
  item->AddHandler(kEventSystemDragDropIn, this, &ListHeadPanel::OnItemDragIn);
  item->AddHandler(kEventSystemDragDropOut, this, &ListHeadPanel::OnItemDragOut);
  item->AddHandler(kEventSystemDragDropOutConfig, this, &ListHeadPanel::OnItemDragOutConfig);
  item->AddHandler(kEventTouchMove, this, &ListHeadPanel::OnItemTouchMove);
  item->AddHandler(kEventTouchUp, this, &ListHeadPanel::OnItemTouchUp);
}

void ListHeadPanel::AttachEdgeHandlers(Element* edge) {
  edge->AddHandler(kEventMouseEnter, this, &ListHeadPanel::OnEdgeEnter);
  edge->AddHandler(kEventMouseLeave, this, &ListHeadPanel::OnEdgeLeave);
  edge->AddHandler(kEventQueryTouchStatus, this, &ListHeadPanel::OnItemQueryTouchStatus);
  edge->AddHandler(kEventTouchDown, this, &ListHeadPanel::OnEdgeTouchDown);
}

void ListHeadPanel::OnItemClicked(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = dynamic_cast<ListHeadPanel*>(listener);
  auto* item = dynamic_cast<Element*>(sender);
  if (!self || !item) return;
  const int32_t index = self->IndexOfElement(item);
  if (index < 0) return;
  auto args = Make<TemplateItemEventArgs>(kEventHeadItemClicked, self, item, index / 2);
  self->RaiseRoutedEvent(args.Get());
}

void ListHeadPanel::OnItemQueryTouchStatus(Object*, EventManager*, EventArgs* args) {
  args->SetHandled(1);
}

void ListHeadPanel::OnItemDragOut(Object*, EventManager*, EventArgs* args) {
  if (auto* out = dynamic_cast<SystemDragDropOutEventArgs*>(args)) {
    out->SetAllowedEffects(DROPEFFECT_MOVE);
    out->SetHandled(1);
  }
}

void ListHeadPanel::OnItemDragOutConfig(Object*, EventManager* sender, EventArgs* args) {
  auto* config = dynamic_cast<SystemDragDropOutConfigEventArgs*>(args);
  auto* item = dynamic_cast<Element*>(sender);
  if (config && item) config->SetImageElement(item);
}

void ListHeadPanel::OnItemTouchMove(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = dynamic_cast<ListHeadPanel*>(listener);
  auto* item = dynamic_cast<Element*>(sender);
  if (self && item) self->StartItemDrag(item);
}

void ListHeadPanel::OnItemTouchUp(Object* listener, EventManager*, EventArgs*) {
  if (auto* self = dynamic_cast<ListHeadPanel*>(listener)) self->ReleaseDragSession();
}

void ListHeadPanel::StartItemDrag(Element* item) {
  if (dragSession_) return;
  const int32_t index = IndexOfElement(item);
  if (index < 0 || index % 2) return;
  const int32_t column = index / 2;
  auto args = Make<HeadItemDragEventArgs>(this, kHeadDragStart, column, static_cast<double>(column));
  RaiseRoutedEvent(args.Get());
  if (!args->GetAccept()) return;
  dragSession_ = new SystemDragDropAndClipBoardSession();
  dragSession_->SetSourceElement(item);
  Ref<SystemDragDropAndClipBoardSession> hold(dragSession_);
  dragSession_->Start();
}

void ListHeadPanel::OnItemDragIn(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = dynamic_cast<ListHeadPanel*>(listener);
  auto* item = dynamic_cast<Element*>(sender);
  if (self && item) self->ItemDragIn(item, args);
}

void ListHeadPanel::ItemDragIn(Element* item, EventArgs* args) {
  auto* in = dynamic_cast<SystemDragDropInEventArgs*>(args);
  if (!in) return;
  Element* target = in->GetTarget();
  const int32_t under = IndexOfElement(item);
  const int32_t dragged = target ? IndexOfElement(target) : -1;
  auto position = [&] {
    const double w = item->GetActualWidth();
    return under / 2 + (w > 0 ? (in->GetPosition().x - item->GetActualX()) / w : 0.0);
  };
  const int32_t phase = in->GetPhase();
  if (phase == kSystemDropLeave) {
    Element* to = in->GetRelatedElement();
    if (to && Element::IsAncestorOf(item, to)) return;
    in->SetHandled(1);
    in->SetEffect(DROPEFFECT_NONE);
    if (target && under >= 0 && dragged >= 0) {
      auto drag = Make<HeadItemDragEventArgs>(this, kHeadDragLeave, dragged / 2, position());
      RaiseRoutedEvent(drag.Get());
    }
    return;
  }
  if (!target) return;
  in->SetHandled(1);
  if (under < 0 || under % 2 || dragged < 0 || dragged % 2) {
    in->SetEffect(DROPEFFECT_NONE);
    return;
  }
  auto drag = Make<HeadItemDragEventArgs>(this, phase, dragged / 2, position());
  RaiseRoutedEvent(drag.Get());
  in->SetEffect(drag->GetAccept() ? DROPEFFECT_MOVE : DROPEFFECT_NONE);
}

void ListHeadPanel::OnEdgeEnter(Object*, EventManager*, EventArgs*) {
  plat::GetWindowSystem().SetSystemCursor(plat::kSystemCursorSizeWE);
}

void ListHeadPanel::OnEdgeLeave(Object* listener, EventManager*, EventArgs*) {
  auto* self = dynamic_cast<ListHeadPanel*>(listener);
  if (self && !self->pressed_) self->SetCursor(plat::kSystemCursorArrow);
}

void ListHeadPanel::OnEdgeTouchDown(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = dynamic_cast<ListHeadPanel*>(listener);
  auto* edge = dynamic_cast<Element*>(sender);
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!self || !edge || !touch) return;
  self->lastPosition_ = self->WindowToLocal(touch->GetPosition());
  self->pressedEdge_ = self->IndexOfElement(edge);
}

}  // namespace PubQuillon
