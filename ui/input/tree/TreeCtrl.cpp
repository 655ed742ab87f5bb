// The tree view's nodes, their realisation, and the control's markup, template, node operations,
// selection, current and focus items.

#include "ui/input/tree/TreeCtrl.h"

#include <algorithm>

#include "ui/controls/Button.h"
#include "ui/controls/ScrollBar.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/core/Templates.h"
#include "ui/window/InputEventArgs.h"

namespace PubQuillon {
namespace {

// Releases a sibling chain one node at a time: a node that only the chain holds hands its next sibling
// over before it goes, so a long list never recurses through its own links.
void ReleaseChain(TreeItem* node) {
  // The loop owns one reference to the node in hand. When that is the last one, the node's
  // reference to its next sibling becomes the loop's and the link is cleared, so the destructor
  // finds nothing to release. A node with a count of 2 is merely released: it keeps its next
  // sibling, and the walk stops there.
  while (node) {
    TreeItem* after = nullptr;
    if (node->GetRefCount() == 1) {
      after = node->GetNextSibling();
      node->SetNextSibling(nullptr);
      if (after) after->SetPrevSibling(nullptr);
    }
    node->Release();
    node = after;
  }
}

// Climbs the parent links; a node counts as inside its own subtree, and a null node is inside
// none.
bool IsInSubtree(const TreeItem* node, const TreeItem* top) {
  for (const TreeItem* p = node; p; p = p->GetParent())
    if (p == top) return true;
  return false;
}

// Leaves the output untouched when the attribute is missing or empty, so a value already set
// survives the load.
bool ReadText(MarkupLoader* loader, const wchar_t* name, std::string* out) {
  std::string text;
  if (!loader->GetAttributeA(text, name) || text.empty()) return false;
  *out = text;
  return true;
}

// The pointer returned carries the reference that QueryInterface added; the caller must release
// it.
ITreeItemUICustomize* QueryCustomizer(MyApp::IUnknown* object) {
  if (!object) return nullptr;
  void* out = nullptr;
  if (object->QueryInterface(IID_ITreeItemUICustomize, &out) != plat::S_OK || !out) return nullptr;
  return static_cast<ITreeItemUICustomize*>(out);
}

// Searches depth first and returns the first match as a borrowed pointer, without a reference.
TreeCtrlContentPresenter* FindTreePresenter(Element* e) {
  for (int32_t i = 0; i < e->GetChildCount(); ++i) {
    Element* c = e->GetChildAt(i);
    if (auto* p = dynamic_cast<TreeCtrlContentPresenter*>(c)) return p;
    if (TreeCtrlContentPresenter* p = FindTreePresenter(c)) return p;
  }
  return nullptr;
}

}  // namespace

// ---- Node ----

TreeItem::TreeItem(TreeCtrl* owner, int32_t level, int32_t isRoot)
    : owner_(owner), logic_(new CTreeItemLogic(this, owner)), isRoot_(isRoot), level_(level) {}

TreeItem::~TreeItem() {
  // A child that something else still holds outlives this node, so its plain parent pointer has to
  // be cleared first.
  for (TreeItem* c = firstChild_; c; c = c->nextSibling_) c->parent_ = nullptr;
  TreeItem* child = firstChild_;
  firstChild_ = nullptr;
  ReleaseChain(child);
  // The reference this node held on its next sibling passes to ReleaseChain, which lets the rest
  // of the list go in a loop.
  TreeItem* next = nextSibling_;
  nextSibling_ = nullptr;
  if (next) next->prevSibling_ = nullptr;
  ReleaseChain(next);
  parent_ = nullptr;
  prevSibling_ = nullptr;
  Unrealize();
  if (logic_) {
    // The logic object may be held elsewhere and live on; with its node pointer null, its handlers
    // do nothing for this node.
    logic_->ForgetNode();
    ReleaseRef(logic_);
  }
}

// An ordinary node shows its expander whenever it is expandable. The root also needs an owner with
// kTreeRootExpander set.
int32_t TreeItem::ExpanderVisible() const {
  if (!(itemFlags_ & kTreeItemExpandable)) return 0;
  if (isRoot_) return owner_ && (owner_->GetTreeFlags() & kTreeRootExpander) ? 1 : 0;
  return 1;
}

void TreeItem::SetItemFlags(int32_t flags) {
  if (flags == itemFlags_) return;
  itemFlags_ = flags;
  // An unrealised node needs no update here, because BindParts reads the flags when the row is
  // made.
  if (!logic_ || !logic_->GetElement()) return;
  Ref<CheckBox> expander = Adopt(logic_->GetExpander());
  if (expander) expander->SetVisible(ExpanderVisible());
}

// Raises its event on each call, even when the state stays the same, and does not rebuild the
// shown rows. ExpandItem does that afterwards.
void TreeItem::SetExpanded(int32_t expanded) {
  expanded_ = expanded ? 1 : 0;
  if (!logic_) return;
  if (logic_->GetElement()) {
    Ref<CheckBox> expander = Adopt(logic_->GetExpander());
    // The box is checked while the node is collapsed: expanded_ 1 gives unchecked, 0 gives
    // checked. BindParts uses the same inverse.
    if (expander) expander->SetIsChecked(!expanded_);
  }
  if (owner_) owner_->RaiseItemEvent(expanded_ ? kEventTreeItemExpanded : kEventTreeItemCollapsed, this);
  if (!expanded_ && (itemFlags_ & kTreeItemCollapseSubtree)) CollapseSubtree(firstChild_);
}

// Goes through SetExpanded, so each descendant raises its own collapsed event, including those
// that were collapsed already.
void TreeItem::CollapseSubtree(TreeItem* first) {
  for (TreeItem* n = first; n; n = n->nextSibling_) {
    n->SetExpanded(0);
    CollapseSubtree(n->firstChild_);
  }
}

Element* TreeItem::Realize() {
  return logic_ ? logic_->Realize() : nullptr;
}

void TreeItem::Unrealize() {
  if (logic_) logic_->Unrealize();
  // The next row is made afresh and may measure differently, so the old width must not be reused.
  cachedWidth_ = 0;
}

// ---- Node realisation ----

TreeItem::CTreeItemLogic::~CTreeItemLogic() {
  if (row_) Object::Dispose(row_);
}

Element* TreeItem::CTreeItemLogic::FindPart(const char* name) const {
  if (!row_) return nullptr;
  Element* found = nullptr;
  if (!row_->FindName(name, &found)) return nullptr;
  return found;
}

// The reference from the name lookup passes to the caller. A part of another type has its
// reference given back and counts as missing.
CheckBox* TreeItem::CTreeItemLogic::GetExpander() const {
  Element* e = FindPart(kTreePartExpander);
  if (auto* box = dynamic_cast<CheckBox*>(e)) return box;
  if (e) e->Release();
  return nullptr;
}

Element* TreeItem::CTreeItemLogic::GetHitTestPart() const {
  return FindPart(kTreePartHitTest);
}

Element* TreeItem::CTreeItemLogic::GetBody() const {
  return FindPart(kTreePartBody);
}

Element* TreeItem::CTreeItemLogic::Realize() {
  // Repeated calls return the existing row; the customiser runs just once for each row made here.
  if (row_) return row_;
  if (!control_ || !node_) return nullptr;
  Element* row = control_->CreateFromTemplate(0);
  if (!row) return nullptr;
  // The row is stored before the customiser and BindParts run, because FindPart and the node's
  // GetElement both go through row_.
  row_ = row;
  row->SetHeight(control_->GetItemHeight());
  if (ITreeItemUICustomize* c = QueryCustomizer(control_->GetItemCustomizer())) {
    c->UpdateItem(node_, row);
    c->Release();
  }
  BindParts();
  Element* extras = FindPart(kTreePartExtras);
  if (extras) {
    const double indent = control_->GetIndent();
    if (indent <= 0) {
      extras->SetWidth(0);
    } else {
      // The children of a hidden root are at level 0 and the root itself at -1, so neither gets a
      // block. Level 3 with an indent of 16 gets three blocks of 16.
      const int32_t level = std::max(0, node_->GetLevel());
      for (int32_t i = 0; i < level; ++i) {
        Element* block = control_->CreateFromTemplate(1);
        if (!block) continue;
        block->SetWidth(indent);
        extras->InsertChild(-1, block);
        block->Release();
      }
      // The width counts levels, not blocks made, so rows stay aligned even if a block could not
      // be created: level 3 at 16 is 48.
      extras->SetWidth(level * indent);
    }
    extras->Release();
  }
  return row_;
}

void TreeItem::CTreeItemLogic::Unrealize() {
  if (!row_) return;
  // The handlers come off while row_ is still set, since UnbindParts finds the parts through it.
  UnbindParts();
  Element* row = row_;
  // Cleared before the row leaves its parent, so the node already reads as unrealised during the
  // removal and disposal.
  row_ = nullptr;
  if (Element* parent = row->GetParentElement()) parent->RemoveChild(row);
  Object::Dispose(row);
}

void TreeItem::CTreeItemLogic::BindParts() {
  if (!row_) return;
  if (Ref<CheckBox> expander = Adopt(GetExpander())) {
    if (node_) {
      expander->SetVisible(node_->ExpanderVisible());
      expander->SetIsChecked(!node_->IsExpanded());
    }
    // The logic object is the listener. UnbindParts has to name the same event, listener and
    // function for each handler added here.
    expander->AddHandler(kEventClicked, this, &OnExpanderClicked);
  }
  if (Ref<Element> hit = Adopt(GetHitTestPart())) {
    hit->AddHandler(kEventQueryTouchStatus, this, &OnQueryTouchStatus);
    hit->AddHandler(kEventTouchDown, this, &OnTouchDown);
    hit->AddHandler(kEventTouchUp, this, &OnTouchUp);
    hit->AddHandler(kEventDoubleClicked, this, &OnDoubleClicked);
  }
}

void TreeItem::CTreeItemLogic::UnbindParts() {
  if (!row_) return;
  if (Ref<CheckBox> expander = Adopt(GetExpander()))
    expander->RemoveHandler(kEventClicked, this, &OnExpanderClicked);
  if (Ref<Element> hit = Adopt(GetHitTestPart())) {
    hit->RemoveHandler(kEventQueryTouchStatus, this, &OnQueryTouchStatus);
    hit->RemoveHandler(kEventTouchDown, this, &OnTouchDown);
    hit->RemoveHandler(kEventTouchUp, this, &OnTouchUp);
    hit->RemoveHandler(kEventDoubleClicked, this, &OnDoubleClicked);
  }
}

void TreeItem::CTreeItemLogic::OnExpanderClicked(Object* listener, EventManager*, EventArgs* args) {
  auto* self = static_cast<CTreeItemLogic*>(listener);
  // Marked handled even when the node is gone, so a click on the expander is not also taken as a
  // click on the row.
  args->SetHandled(1);
  if (self->node_ && self->control_) self->control_->OnExpanderClicked(self->node_);
}

void TreeItem::CTreeItemLogic::OnQueryTouchStatus(Object*, EventManager*, EventArgs* args) {
  // The hit-test part answers the query with the double-click status, matching the double-click
  // handler bound to it.
  if (auto* query = dynamic_cast<QueryTouchStatusEventArgs*>(args)) query->SetStatus(kTouchDoubleClick);
  args->SetHandled(1);
}

void TreeItem::CTreeItemLogic::OnTouchDown(Object* listener, EventManager*, EventArgs* args) {
  auto* self = static_cast<CTreeItemLogic*>(listener);
  args->SetHandled(1);
  if (self->node_ && self->control_) self->control_->OnRowPressed(self->node_);
}

// Unlike the other handlers of these parts, this one leaves the event unhandled.
void TreeItem::CTreeItemLogic::OnTouchUp(Object*, EventManager*, EventArgs*) {}

void TreeItem::CTreeItemLogic::OnDoubleClicked(Object* listener, EventManager*, EventArgs* args) {
  auto* self = static_cast<CTreeItemLogic*>(listener);
  args->SetHandled(1);
  if (self->node_ && self->control_) self->control_->OnRowDoubleClicked(self->node_);
}

// ---- Event arguments ----

TreeCtrlEventArgs::TreeCtrlEventArgs(EventId id, EventManager* sender, TreeItem* node)
    : EventArgs(id, sender), node_(AddRefed(node)), element_(node ? node->GetElement() : nullptr) {}

TreeCtrlEventArgs::~TreeCtrlEventArgs() {
  // Just the node is released; the element is a plain pointer that took no reference.
  ReleaseRef(node_);
}

// ---- Control ----

TreeCtrl::TreeCtrl() {
  SetFocusable(1);
}

TreeCtrl::~TreeCtrl() {
  ReleaseAll();
}

Object* TreeCtrl::Clone() {
  auto* copy = new TreeCtrl;
  copy->CopyFrom(this);
  return copy;
}

void TreeCtrl::CopyFrom(Object* source) {
  Element::CopyFrom(source);
  // The markup settings travel with a copy (a tree inside a template keeps its rows' look); the nodes,
  // the selection and the scroll state do not.
  auto* other = dynamic_cast<TreeCtrl*>(source);
  // A source of another type contributes only what the base class copied.
  if (!other) return;
  itemTemplateKey_ = other->itemTemplateKey_;
  indentTemplateKey_ = other->indentTemplateKey_;
  barHName_ = other->barHName_;
  barVName_ = other->barVName_;
  indent_ = other->indent_;
  itemHeight_ = other->itemHeight_;
  autoHideScroll_ = other->autoHideScroll_;
  multiSelect_ = other->multiSelect_;
}

void TreeCtrl::ReleaseAll() {
  if (presenter_) {
    // The rows go before the nodes that own them.
    presenter_->ClearItems(1);
    // Others may still hold the presenter, so its pointer back to this control is cut before the
    // reference goes.
    presenter_->SetTree(nullptr);
    ReleaseRef(presenter_);
  }
  ReleaseRef(customizer_);
  ReleaseNodes();
}

// The selected and focused flags are reset first, because a node the application still holds would
// otherwise go on reporting them.
void TreeCtrl::ReleaseNodes() {
  for (TreeItem* n : selection_) {
    n->SetSelected(0);
    n->Release();
  }
  selection_.clear();
  ReleaseRef(current_);
  if (focus_) focus_->SetFocused(0);
  ReleaseRef(focus_);
  ReleaseRef(root_);
}

void TreeCtrl::Clear() {
  ReleaseAll();
  Element::Clear();
}

int32_t TreeCtrl::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  ReadText(loader, L"TemplateKeyItem", &itemTemplateKey_);
  ReadText(loader, L"TemplateKeyIndent", &indentTemplateKey_);
  ReadText(loader, L"ScrollBarV", &barVName_);
  ReadText(loader, L"ScrollBarH", &barHName_);
  std::string text;
  // A negative indent becomes 0, which Realize treats as no indentation at all.
  if (ReadText(loader, L"Indent", &text)) indent_ = std::max(0.0, ParseDouble(text.c_str()));
  if (ReadText(loader, L"TemplateItemHeight", &text)) itemHeight_ = ParseDouble(text.c_str());
  if (ReadText(loader, L"AutoHideScroll", &text)) autoHideScroll_ = ParseBool(text.c_str()) ? 1 : 0;
  if (ReadText(loader, L"MultiSelect", &text)) multiSelect_ = ParseBool(text.c_str()) ? 1 : 0;
  return 1;
}

int32_t TreeCtrl::ApplyTemplate(Object* templateObject) {
  if (presenter_) {
    TreeCtrlContentPresenter* old = presenter_;
    // The member is cleared before the teardown, so calls that arrive meanwhile find no presenter
    // instead of the one being dismantled.
    presenter_ = nullptr;
    old->ClearItems(1);
    old->SetTree(nullptr);
    if (old->GetParentElement() == this) RemoveChild(old);
    Object::Dispose(old);
  }
  const int32_t result = Element::ApplyTemplate(templateObject);
  // The search returns a borrowed pointer, so the control adds its own reference. It must follow
  // the base call, which applies the template that supplies the presenter.
  presenter_ = AddRefed(FindTreePresenter(this));
  if (presenter_) presenter_->SetTree(this);
  if (Ref<ScrollBar> h = Adopt(GetScrollBarH())) h->AddHandler(kEventScroll, this, &TreeCtrl::OnScrollBarH);
  if (Ref<ScrollBar> v = Adopt(GetScrollBarV())) {
    // A small step is one row and a large step three: with a row height of 20, that is 20 and 60.
    v->SetSmallChange(itemHeight_);
    v->SetLargeChange(3 * itemHeight_);
    v->AddHandler(kEventScroll, this, &TreeCtrl::OnScrollBarV);
  }
  return result;
}

DPOINT TreeCtrl::MeasureOverride(const DPOINT& available) {
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChildAt(i)->Measure(available.x, available.y);
  // Claims all the space offered whatever the children measured; content that does not fit is
  // reached by scrolling.
  return available;
}

void TreeCtrl::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  for (int32_t i = 0; i < GetChildCount(); ++i)
    GetChildAt(i)->Arrange(GetActualX(), GetActualY(), GetActualX() + GetActualWidth(),
                           GetActualY() + GetActualHeight());
}

Element* TreeCtrl::CreateFromTemplate(int32_t which) {
  // Any value other than 0 picks the indent template.
  const std::string& key = which == 0 ? itemTemplateKey_ : indentTemplateKey_;
  Ref<DependencyObject> made = Adopt(InstantiateDataTemplate(this, key.c_str()));
  auto* element = dynamic_cast<Element*>(made.Get());
  if (!element) {
    // An instance that is not an element cannot serve as a row or block, so it is disposed of here
    // and the caller gets null.
    if (made) Object::Dispose(made.Detach());
    return nullptr;
  }
  // Detaching hands the reference to the caller; otherwise the holder would release the element on
  // return.
  made.Detach();
  return element;
}

int32_t TreeCtrl::HasItemTemplate() {
  Ref<DataTemplate> tmpl = Adopt(FindDataTemplate(this, itemTemplateKey_.c_str()));
  return tmpl ? 1 : 0;
}

ScrollBar* TreeCtrl::FindBar(const std::string& name) {
  // An unnamed bar is simply absent; callers test for null.
  if (name.empty()) return nullptr;
  Element* found = nullptr;
  if (!FindName(name.c_str(), &found) || !found) return nullptr;
  if (auto* bar = dynamic_cast<ScrollBar*>(found)) return bar;
  found->Release();
  return nullptr;
}

ScrollBar* TreeCtrl::GetScrollBarH() {
  return FindBar(barHName_);
}

ScrollBar* TreeCtrl::GetScrollBarV() {
  return FindBar(barVName_);
}

// ---- Events ----

void TreeCtrl::RaiseItemEvent(EventId id, TreeItem* node) {
  // The arguments hold a reference to the node, so it stays alive while the handlers run.
  auto args = Make<TreeCtrlEventArgs>(id, this, node);
  RaiseRoutedEvent(args.Get());
}

void TreeCtrl::RaisePlain(EventId id) {
  auto args = Make<EventArgs>(id, this);
  RaiseRoutedEvent(args.Get());
}

void TreeCtrl::RebuildPresenter() {
  // Nodes may be added before a template supplies the presenter, so its absence is no error.
  if (!presenter_) return;
  presenter_->ClearFlags(TreeCtrlContentPresenter::kItemsBuilt);
  presenter_->InvalidateItems();
}

// ---- Nodes ----

TreeItem* TreeCtrl::CreateRoot(uint16_t flags) {
  // A tree has one root at a time; the present one must be deleted before another can be made.
  if (root_) return nullptr;
  treeFlags_ = flags;
  // A hidden root sits at level -1 so that its children land at level 0 and start without
  // indentation.
  root_ = new TreeItem(this, (flags & kTreeShowRoot) ? 0 : -1, 1);
  if (presenter_) {
    if (flags & kTreeExpandRoot) root_->SetExpanded(1);
    RebuildPresenter();
  }
  // The tree keeps the creation reference; the caller gets a borrowed pointer.
  return root_;
}

TreeItem* TreeCtrl::InsertItem(TreeItem* parent, TreeItem* after) {
  if (!parent) return nullptr;
  // A node to insert after must be one of the parent's children, or the lists would cross.
  if (after && after->GetParent() != parent) return nullptr;
  // The creation reference becomes the one held by the link that will point here, and the
  // reference that link had on the next sibling moves to this node. No count needs changing.
  auto* node = new TreeItem(this, parent->GetLevel() + 1, 0);
  // Restores the flag that DeleteItem clears when a parent loses its last child.
  parent->SetItemFlags(parent->GetItemFlags() | kTreeItemExpandable);
  node->SetParent(parent);
  // With children A and B, inserting after A gives A, node, B; a null position gives node, A, B.
  TreeItem* next = after ? after->GetNextSibling() : parent->GetFirstChild();
  node->SetNextSibling(next);
  if (next) next->SetPrevSibling(node);
  node->SetPrevSibling(after);
  if (after)
    after->SetNextSibling(node);
  else
    parent->SetFirstChild(node);
  if (presenter_) {
    // Under a collapsed parent the set of shown rows is unchanged, so a layout pass is enough and
    // the rows are not collected again.
    if (parent->IsExpanded()) presenter_->ClearFlags(TreeCtrlContentPresenter::kItemsBuilt);
    presenter_->InvalidateItems();
  }
  return node;
}

void TreeCtrl::DeleteItem(TreeItem* node) {
  if (!root_ || !node) return;
  // The presenter forgets its rows before the links change. Passing 0 lets the nodes keep their
  // elements for the rebuild.
  if (presenter_) presenter_->ClearItems(0);
  // Deleting the root empties the whole tree: offsets return to 0, and selection, current and
  // focus go without their usual events.
  if (node == root_) {
    vOffset_ = hOffset_ = 0;
    if (autoHideScroll_) {
      if (Ref<ScrollBar> h = Adopt(GetScrollBarH())) h->SetVisible(0);
      if (Ref<ScrollBar> v = Adopt(GetScrollBarV())) v->SetVisible(0);
    }
    ReleaseNodes();
    RebuildPresenter();
    return;
  }
  TreeItem* parent = node->GetParent();
  // A parentless node other than the root is not in this tree. The rows were already cleared
  // above, so they still have to be rebuilt.
  if (!parent) {
    RebuildPresenter();
    return;
  }
  // Unlink: the holder of the node takes over the node's next sibling.
  TreeItem* prev = node->GetPrevSibling();
  TreeItem* next = node->GetNextSibling();
  if (next) next->SetPrevSibling(prev);
  if (prev)
    prev->SetNextSibling(next);
  else
    parent->SetFirstChild(next);
  // The node's destructor would release a next sibling it still pointed to, although that
  // reference now belongs to the new holder.
  node->SetNextSibling(nullptr);
  node->SetPrevSibling(nullptr);
  // A parent without children loses its expander and is collapsed, which raises the collapsed
  // event for it.
  if (!parent->GetFirstChild()) {
    parent->SetItemFlags(parent->GetItemFlags() & ~kTreeItemExpandable);
    parent->SetExpanded(0);
  }
  // The previous sibling is never chosen: deleting C from A, B, C moves to the parent, deleting B
  // moves to C.
  TreeItem* replacement = next ? next : parent;
  const bool currentInside = current_ && IsInSubtree(current_, node);
  const bool focusInside = focus_ && IsInSubtree(focus_, node);
  if (multiSelect_) {
    if (node->IsSelected()) UserDeselect(node);
    // The index stays put after a removal, because erasing shifts the next selected node into the
    // same slot.
    for (size_t i = 0; i < selection_.size();) {
      TreeItem* s = selection_[i];
      if (IsInSubtree(s, node)) {
        UserDeselect(s);
        continue;
      }
      ++i;
    }
    // With multiple selection, the replacement is selected only if the deletion left nothing
    // selected.
    if (selection_.empty()) {
      UserSelect(replacement, 1);
      EnsureVisible(replacement);
    }
    if (currentInside) UserSetCurrent(replacement);
    if (focusInside) SetFocusItem(replacement);
  } else {
    bool selectedInside = false;
    for (TreeItem* s : selection_)
      if (IsInSubtree(s, node)) selectedInside = true;
    // With single selection, the current and focus items follow the selection to the replacement,
    // wherever they were.
    if (selectedInside) {
      UserSelect(replacement, 1);
      UserSetCurrent(replacement);
      SetFocusItem(replacement);
      EnsureVisible(replacement);
    } else {
      // The current and focus items never stay on a node that has left the tree.
      if (currentInside) UserSetCurrent(replacement);
      if (focusInside) SetFocusItem(replacement);
    }
  }
  // The parent link has to last until here, as IsInSubtree climbs through it. The release then
  // drops the tree's reference and may destroy the node.
  node->SetParent(nullptr);
  node->Release();
  RebuildPresenter();
}

void TreeCtrl::ExpandItem(TreeItem* node, int32_t expand) {
  if (!node) return;
  node->SetExpanded(expand);
  // Collapsing hides the descendants, so selection, current or focus items among them may have to
  // move up to this node.
  if (!node->IsExpanded() && node->IsExpandable()) OnItemCollapsed(node);
  RebuildPresenter();
}

TreeItem* TreeCtrl::GetFirstDisplayedItem() const {
  if (!root_) return nullptr;
  if (treeFlags_ & kTreeShowRoot) return root_;
  if (treeFlags_ & kTreeExpandRoot) return root_->GetFirstChild();
  // With the root hidden and not flagged to expand, nothing is displayed, even if the root has
  // children.
  return nullptr;
}

void TreeCtrl::RefreshItem(TreeItem* node) {
  if (!node) return;
  // A node without a row needs no update, since Realize calls the customiser when the row is made.
  if (Element* row = node->GetElement()) {
    node->ResetCachedWidth();
    if (ITreeItemUICustomize* c = QueryCustomizer(customizer_)) {
      c->UpdateItem(node, row);
      c->Release();
    }
  }
  RebuildPresenter();
}

void TreeCtrl::OnItemCollapsed(TreeItem* node) {
  if (!node) return;
  // With multiple selection, hidden nodes stay selected and only the current and focus items move
  // up.
  if (multiSelect_) {
    if (node->GetFirstChild()) {
      if (current_ && current_ != node && IsInSubtree(current_, node)) UserSetCurrent(node);
      if (focus_ && focus_ != node && IsInSubtree(focus_, node)) SetFocusItem(node);
    }
  } else {
    if (!node->GetFirstChild()) return;
    bool selectedBelow = false;
    for (TreeItem* s : selection_)
      if (s != node && IsInSubtree(s, node)) selectedBelow = true;
    // With single selection, nothing moves or scrolls unless the selected node has just been
    // hidden.
    if (!selectedBelow) return;
    UserSelect(node, 1);
    UserSetCurrent(node);
    SetFocusItem(node);
  }
  EnsureVisible(node);
}

// ---- Selection, current and focus items ----

void TreeCtrl::SelectItem(TreeItem* node, int32_t exclusive) {
  // Single selection makes each selection exclusive, whatever the caller asked for.
  if (!multiSelect_) exclusive = 1;
  bool found = false;
  for (size_t i = 0; i < selection_.size();) {
    TreeItem* s = selection_[i];
    if (s == node) {
      found = true;
      if (!exclusive) break;
      ++i;
      continue;
    }
    if (!exclusive) {
      ++i;
      continue;
    }
    s->SetSelected(0);
    // The node leaves the list before its event, so handlers see the new selection, and is
    // released only after it, so it is still alive for them.
    selection_.erase(selection_.begin() + static_cast<std::ptrdiff_t>(i));
    RaiseItemEvent(kEventTreeItemUnselected, s);
    s->Release();
  }
  // A node already selected raises no event: with A, B, C selected, choosing B exclusively
  // unselects A and C and leaves B as it was. A null node with exclusive set just clears the
  // selection.
  if (found || !node) return;
  node->AddRef();
  node->SetSelected(1);
  selection_.push_back(node);
  RaiseItemEvent(kEventTreeItemSelected, node);
}

void TreeCtrl::DeselectItem(TreeItem* node) {
  if (!node) return;
  auto it = std::find(selection_.begin(), selection_.end(), node);
  if (it == selection_.end()) return;
  // The list's reference is dropped last, after the event, because it may be the node's final one.
  node->SetSelected(0);
  selection_.erase(it);
  RaiseItemEvent(kEventTreeItemUnselected, node);
  node->Release();
}

TreeItem* TreeCtrl::GetSelectedItem(int32_t index) const {
  if (index < 0 || index >= GetSelectedCount()) return nullptr;
  return selection_[static_cast<size_t>(index)];
}

int32_t TreeCtrl::GetSelectedItems(TreeItem** array, int32_t* count) const {
  if (!count) return 0;
  // A null array asks for the number of selected nodes, so the caller can size its buffer and call
  // again.
  if (!array) {
    *count = GetSelectedCount();
    return 1;
  }
  *count = std::max(0, std::min(*count, GetSelectedCount()));
  // Each node returned carries a reference the caller must release. The count is clamped first:
  // room for 5 with 3 selected yields 3, and a negative count yields 0.
  for (int32_t i = 0; i < *count; ++i) array[i] = AddRefed(selection_[static_cast<size_t>(i)]);
  return 1;
}

void TreeCtrl::SetCurrentItem(TreeItem* node) {
  if (node == current_) return;
  ReplaceRef(current_, node);
  // Clearing the current item with null raises no event.
  if (current_) RaiseItemEvent(kEventTreeCurrentItemChanged, current_);
}

void TreeCtrl::SetFocusItem(TreeItem* node) {
  if (node == focus_) return;
  if (TreeItem* old = focus_) {
    // Raised before anything changes, so handlers still see the old node as focused and as the
    // control's focus item.
    RaiseItemEvent(kEventTreeItemUnfocused, old);
    old->SetFocused(0);
    focus_ = nullptr;
    old->Release();
  }
  if (!node) return;
  node->SetFocused(1);
  focus_ = AddRefed(node);
  RaiseItemEvent(kEventTreeItemFocused, node);
}

void TreeCtrl::SetItemCustomizer(MyApp::IUnknown* customizer) {
  // Null is ignored, so the present customiser stays. A new one affects rows as they are made or
  // refreshed, not those already built.
  if (!customizer) return;
  ReplaceRef(customizer_, customizer);
}

// The begin and end events are raised even when the selection turns out not to change.
void TreeCtrl::UserSelect(TreeItem* node, int32_t exclusive) {
  RaisePlain(kEventTreeSelectBegin);
  SelectItem(node, exclusive);
  RaisePlain(kEventTreeSelectEnd);
}

void TreeCtrl::UserDeselect(TreeItem* node) {
  RaisePlain(kEventTreeSelectBegin);
  DeselectItem(node);
  RaisePlain(kEventTreeSelectEnd);
}

void TreeCtrl::UserSetCurrent(TreeItem* node) {
  RaisePlain(kEventTreeCurrentChangeBegin);
  SetCurrentItem(node);
  RaisePlain(kEventTreeCurrentChangeEnd);
}

void TreeCtrl::MoveTo(TreeItem* node) {
  UserSelect(node, 1);
  UserSetCurrent(node);
  SetFocusItem(node);
  EnsureVisible(node);
}

TreeItem* TreeCtrl::HitTestRow(const DPOINT& point) const {
  if (!root_ || !presenter_) return nullptr;
  // Only the height of the point matters here, so a point beside a row's content still finds the
  // row; HitTestItem tests the width as well.
  return presenter_->HitTest(point, 1);
}

TreeItem* TreeCtrl::HitTestItem(const DPOINT& point) const {
  if (!root_ || !presenter_) return nullptr;
  return presenter_->HitTest(point, 0);
}

}  // namespace PubQuillon
