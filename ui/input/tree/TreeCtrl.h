#pragma once
// The tree view (markup "TreeCtrl") and the presenter inside its template that shows the rows (markup
// "TreeCtrlContentPresenter"). The control owns a tree of data-less nodes; the application tells nodes
// apart by the node objects and fills a node's row through an item customiser when the row is made.
// Each shown node is one row of the control's fixed row height, cloned from the "TemplateKeyItem" data
// template and indented by level with blocks of the "TemplateKeyIndent" template. The control keeps a
// selection (single or multiple), a current item and a focus item, reports each change as a routed
// event, drives two named scroll bars and takes pointer, wheel and key input.
//
// The presenter collects the shown nodes in display order (a node, then the children of an expanded
// node, depth first, then its next sibling) and gives row elements only to the rows inside its
// viewport: a row that scrolls out, or is hidden, gives its element back, and gets a fresh one from the
// template (and the customiser) when it is shown again.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Guid.h"
#include "ui/core/EventArgs.h"
#include "ui/window/Element.h"

namespace PubQuillon {

class CheckBox;
class MarkupLoader;
class ScrollBar;
class TreeCtrl;
class TreeCtrlContentPresenter;

inline constexpr TypeId kTypeTreeCtrl = 0x2a;
inline constexpr TypeId kTypeTreeCtrlContentPresenter = 0x2b;

inline constexpr EventId kEventTreeItemSelected = 0x2a0000;
inline constexpr EventId kEventTreeItemUnselected = 0x2a0001;
inline constexpr EventId kEventTreeCurrentItemChanged = 0x2a0002;
inline constexpr EventId kEventTreeItemFocused = 0x2a0003;
inline constexpr EventId kEventTreeItemUnfocused = 0x2a0004;
inline constexpr EventId kEventTreeItemExpanded = 0x2a0005;
inline constexpr EventId kEventTreeItemCollapsed = 0x2a0006;
inline constexpr EventId kEventTreeSelectBegin = 0x2a0007;
inline constexpr EventId kEventTreeSelectEnd = 0x2a0008;
inline constexpr EventId kEventTreeCurrentChangeBegin = 0x2a0009;
inline constexpr EventId kEventTreeCurrentChangeEnd = 0x2a000a;

// Tree flags (TreeCtrl::CreateRoot).
inline constexpr uint16_t kTreeShowRoot = 0x1;
inline constexpr uint16_t kTreeExpandRoot = 0x2;
inline constexpr uint16_t kTreeRootExpander = 0x4;

// Item flags of a node.
inline constexpr int32_t kTreeItemExpandable = 0x1;
inline constexpr int32_t kTreeItemCollapseSubtree = 0x2;

// Scroll axes.
inline constexpr int32_t kTreeAxisH = 0;
inline constexpr int32_t kTreeAxisV = 1;

// The template part names inside a row.
inline constexpr const char* kTreePartExpander = "chk_treeItem_body_expand";
inline constexpr const char* kTreePartHitTest = "dp_treeItem_body_hittest";
inline constexpr const char* kTreePartExtras = "dp_treeItem_extras";
inline constexpr const char* kTreePartBody = "treeItem_body";

class TreeItem;

// What fills a node's row when the row is made.
// {79869850-47F2-474E-AAB8-2B340C645823}
inline constexpr plat::IID IID_ITreeItemUICustomize{
    0x79869850, 0x47F2, 0x474E, {0xAA, 0xB8, 0x2B, 0x34, 0x0C, 0x64, 0x58, 0x23}};

class ITreeItemUICustomize : public MyApp::IUnknown {
 public:
  virtual int32_t UpdateItem(TreeItem* node, Element* row) = 0;
};

// One node of the tree. A parent holds its first child and each node holds its next sibling; the other
// links are plain. Node pointers returned by the getters carry no reference.
class TreeItem : public Object {
 public:
  // A node's realisation: the row element (owned; null while unrealised) and the handlers on its
  // parts. It is the listener of those handlers.
  class CTreeItemLogic : public Object {
   public:
    CTreeItemLogic(TreeItem* node, TreeCtrl* control) : node_(node), control_(control) {}
    ~CTreeItemLogic() override;
    Element* Realize();
    void Unrealize();
    Element* GetElement() const { return row_; }
    TreeCtrl* GetControl() const { return control_; }
    void ForgetNode() { node_ = nullptr; }
    // The named parts of the row, each with a reference for the caller; null when missing.
    CheckBox* GetExpander() const;
    Element* GetHitTestPart() const;
    Element* GetBody() const;
    void BindParts();
    void UnbindParts();

   private:
    static void OnExpanderClicked(Object* listener, EventManager* sender, EventArgs* args);
    static void OnQueryTouchStatus(Object* listener, EventManager* sender, EventArgs* args);
    static void OnTouchDown(Object* listener, EventManager* sender, EventArgs* args);
    static void OnTouchUp(Object* listener, EventManager* sender, EventArgs* args);
    static void OnDoubleClicked(Object* listener, EventManager* sender, EventArgs* args);
    Element* FindPart(const char* name) const;

    TreeItem* node_;
    TreeCtrl* control_;
    Element* row_ = nullptr;
  };

  TreeItem(TreeCtrl* owner, int32_t level, int32_t isRoot);
  ~TreeItem() override;

  TreeItem* GetParent() const { return parent_; }
  TreeItem* GetFirstChild() const { return firstChild_; }
  TreeItem* GetPrevSibling() const { return prevSibling_; }
  TreeItem* GetNextSibling() const { return nextSibling_; }
  Element* GetElement() const { return logic_ ? logic_->GetElement() : nullptr; }
  CTreeItemLogic* GetLogic() const { return logic_; }
  TreeCtrl* GetOwner() const { return owner_; }
  int32_t IsExpanded() const { return expanded_; }
  int32_t IsRoot() const { return isRoot_; }
  int32_t GetLevel() const { return level_; }
  int32_t IsSelected() const { return selected_; }
  int32_t IsFocused() const { return focused_; }
  int32_t GetItemFlags() const { return itemFlags_; }
  int32_t IsExpandable() const { return (itemFlags_ & kTreeItemExpandable) ? 1 : 0; }
  double GetCachedWidth() const { return cachedWidth_; }

  void SetItemFlags(int32_t flags);
  void SetExpanded(int32_t expanded);
  Element* Realize();
  void Unrealize();
  // Collapses the node and each of its following siblings, and their descendants, depth first.
  static void CollapseSubtree(TreeItem* first);

  // Plain stores: no reference counting, no notification.
  void SetParent(TreeItem* p) { parent_ = p; }
  void SetFirstChild(TreeItem* c) { firstChild_ = c; }
  void SetPrevSibling(TreeItem* s) { prevSibling_ = s; }
  void SetNextSibling(TreeItem* s) { nextSibling_ = s; }
  void SetSelected(int32_t on) { selected_ = on; }
  void SetFocused(int32_t on) { focused_ = on; }
  void SetCachedWidth(double w) { cachedWidth_ = w; }
  void ResetCachedWidth() { cachedWidth_ = 0; }
  // Whether the expander shows: the root's follows the tree's root-expander flag too.
  int32_t ExpanderVisible() const;

  // The presenter's bookkeeping: the node's index in its rows (-1 when absent) and whether the presenter
  // gave the node its row element.
  int32_t rowIndex = -1;
  bool presented = false;

 private:
  TreeCtrl* owner_;
  CTreeItemLogic* logic_ = nullptr;
  int32_t isRoot_;
  TreeItem* parent_ = nullptr;
  TreeItem* firstChild_ = nullptr;  // held
  TreeItem* prevSibling_ = nullptr;
  TreeItem* nextSibling_ = nullptr;  // held
  int32_t level_;
  int32_t selected_ = 0;
  int32_t focused_ = 0;
  int32_t expanded_ = 0;
  int32_t itemFlags_ = kTreeItemExpandable;
  double cachedWidth_ = 0;
};

// The arguments of the per-node events: the node (held while the arguments live) and its row element at
// the time of the event (null when the node has none).
class TreeCtrlEventArgs : public EventArgs {
 public:
  TreeCtrlEventArgs(EventId id, EventManager* sender, TreeItem* node);
  ~TreeCtrlEventArgs() override;
  TreeItem* GetItem() const { return node_; }
  Element* GetElement() const { return element_; }

 private:
  TreeItem* node_;
  Element* element_;
};

class TreeCtrlContentPresenter : public Element {
 public:
  TreeCtrlContentPresenter();
  ~TreeCtrlContentPresenter() override;

  TypeId GetTypeId() const override { return kTypeTreeCtrlContentPresenter; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  void OnPropertyChanged(PropertyId id) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;
  void OnTouchDown(EventArgs*) override {}
  void OnTouchUp(EventArgs*) override {}
  void OnQueryTouchStatus(EventArgs*) override {}

  TreeCtrl* GetTree() const { return control_; }
  void SetTree(TreeCtrl* control) { control_ = control; }

  // Collects the shown nodes again when the items-built flag is clear; 0 when nothing was done.
  int32_t RebuildItems();
  void MeasureItems();
  void ArrangeItems();
  // Takes every row element out of the presenter and forgets the rows; with unrealise the nodes give
  // their row elements up too.
  void ClearItems(int32_t unrealise);
  void RemoveItem(TreeItem* node, int32_t unrealise);
  void InvalidateItems();
  int32_t GetItemCount() const { return static_cast<int32_t>(rows_.size()); }
  TreeItem* GetItemAt(int32_t index) const;
  int32_t IndexOfItem(TreeItem* node) const;
  int32_t ContainsItem(TreeItem* node) const { return IndexOfItem(node) >= 0 ? 1 : 0; }
  TreeItem* GetAdjacentItem(TreeItem* node, int32_t next) const;
  // The first shown row (display order) whose row rectangle holds the point; with rowOnly only its top
  // and bottom count. Bounds inclusive.
  TreeItem* HitTest(const DPOINT& point, int32_t rowOnly) const;
  DPOINT GetExtent() const;
  // The rows that have their element in the presenter now, in display order.
  int32_t GetRealizedCount() const { return static_cast<int32_t>(live_.size()); }
  TreeItem* GetRealizedAt(int32_t i) const { return i >= 0 && i < GetRealizedCount() ? live_[i] : nullptr; }

  void SetFlags(int32_t bits) { flags_ |= bits; }
  void ClearFlags(int32_t bits) { flags_ &= ~bits; }
  int32_t TestFlags(int32_t bits) const { return (flags_ & bits) == bits ? 1 : 0; }
  static constexpr int32_t kItemsBuilt = 0x1;

 private:
  void AppendShown(TreeItem* node);
  void DropLive(size_t index, bool unrealise);
  void MeasureRow(TreeItem* node);
  // Unrealises the parked nodes (with `all`, also those the presenter shows again) and lets them go.
  void ReleaseParked(bool all);

  TreeCtrl* control_ = nullptr;
  std::vector<TreeItem*> rows_;  // one reference each
  std::vector<TreeItem*> live_;  // realised rows in display order, one reference each
  // Nodes taken out of the presenter with their elements, one reference each.
  std::vector<TreeItem*> parked_;
  int32_t flags_ = 0;
  double widest_ = 0;  // the widest row measured since the rows were collected
};

class TreeCtrl : public Element {
 public:
  TreeCtrl();
  ~TreeCtrl() override;

  TypeId GetTypeId() const override { return kTypeTreeCtrl; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  int32_t ApplyTemplate(Object* templateObject) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnMouseWheel(EventArgs* args) override;
  void OnKeyDown(EventArgs* args) override;
  void OnKeyUp(EventArgs* args) override;
  void OnKillFocus(EventArgs*) override {}
  void OnSetFocus(EventArgs*) override {}

  // ---- Nodes ----
  TreeItem* CreateRoot(uint16_t flags);
  TreeItem* GetRoot() const { return root_; }
  TreeItem* InsertItem(TreeItem* parent, TreeItem* after);
  void DeleteItem(TreeItem* node);
  void ExpandItem(TreeItem* node, int32_t expand);
  TreeItem* GetFirstDisplayedItem() const;
  void RefreshItem(TreeItem* node);
  void OnItemCollapsed(TreeItem* node);
  // The row element cloned from the item ("which" 0) or indent (1) template, one reference; or null.
  Element* CreateFromTemplate(int32_t which);
  int32_t HasItemTemplate();

  // ---- Selection, current and focus items ----
  void SelectItem(TreeItem* node, int32_t exclusive);
  void DeselectItem(TreeItem* node);
  int32_t IsItemSelected(TreeItem* node) const { return node ? node->IsSelected() : 0; }
  int32_t GetSelectedCount() const { return static_cast<int32_t>(selection_.size()); }
  TreeItem* GetSelectedItem(int32_t index) const;
  int32_t GetSelectedItems(TreeItem** array, int32_t* count) const;
  void SetCurrentItem(TreeItem* node);
  TreeItem* GetCurrentItem() const { return current_; }
  void SetFocusItem(TreeItem* node);
  TreeItem* GetFocusItem() const { return focus_; }
  void SetItemCustomizer(MyApp::IUnknown* customizer);
  MyApp::IUnknown* GetItemCustomizer() const { return customizer_; }

  // ---- Hit testing, scrolling ----
  TreeItem* HitTestRow(const DPOINT& point) const;
  TreeItem* HitTestItem(const DPOINT& point) const;
  double GetScrollOffset(int32_t axis) const { return axis == kTreeAxisV ? vOffset_ : hOffset_; }
  double GetScrollRange(int32_t axis) const;
  int32_t SetScrollOffset(int32_t axis, double value);
  double ScrollTo(int32_t axis, double value);
  double ScrollBy(int32_t axis, double delta);
  void ClampScrollOffset(int32_t axis);
  void UpdateScrollBarRange(int32_t axis);
  void UpdateScrollBarViewport(int32_t axis);
  double GetItemOffset(TreeItem* node) const;
  void EnsureVisible(TreeItem* node);
  ScrollBar* GetScrollBarH();  // reference added
  ScrollBar* GetScrollBarV();  // reference added

  uint16_t GetTreeFlags() const { return treeFlags_; }
  double GetIndent() const { return indent_; }
  double GetItemHeight() const { return itemHeight_; }
  int32_t GetMultiSelect() const { return multiSelect_; }
  int32_t GetAutoHideScroll() const { return autoHideScroll_; }
  TreeCtrlContentPresenter* GetPresenter() const { return presenter_; }

  // Raises a per-node event, or a plain one (begin and end of user changes).
  void RaiseItemEvent(EventId id, TreeItem* node);
  void RaisePlain(EventId id);
  // Clears the presenter's items-built flag and asks for a new layout pass.
  void RebuildPresenter();

  // The user's compound steps (begin/end pairs around the single operation).
  void UserSelect(TreeItem* node, int32_t exclusive);
  void UserDeselect(TreeItem* node);
  void UserSetCurrent(TreeItem* node);
  // Select exclusively, make current, focus, reveal.
  void MoveTo(TreeItem* node);
  // The row handlers of a node's parts.
  void OnRowPressed(TreeItem* node);
  void OnRowDoubleClicked(TreeItem* node);
  void OnExpanderClicked(TreeItem* node);

 private:
  static void OnScrollBarH(Object* listener, EventManager* sender, EventArgs* args);
  static void OnScrollBarV(Object* listener, EventManager* sender, EventArgs* args);
  ScrollBar* FindBar(const std::string& name);
  ScrollBar* PeekBar(int32_t axis);
  void ReleaseAll();
  // Lets the selection, the current and focus items and the root go, raising nothing.
  void ReleaseNodes();
  void KeyUpDown(TreeItem* f, bool down, bool ctrl, bool shift);
  void KeyLeft(TreeItem* f, bool shift);
  void KeyRight(TreeItem* f, bool shift);

  TreeCtrlContentPresenter* presenter_ = nullptr;  // held
  MyApp::IUnknown* customizer_ = nullptr;          // held
  uint16_t treeFlags_ = kTreeShowRoot | kTreeRootExpander;
  TreeItem* root_ = nullptr;          // held
  std::vector<TreeItem*> selection_;  // each held, in selection order
  TreeItem* current_ = nullptr;       // held
  TreeItem* focus_ = nullptr;         // held
  std::string itemTemplateKey_;
  std::string indentTemplateKey_;
  std::string barHName_;
  std::string barVName_;
  double indent_ = 0;
  double itemHeight_ = 0;
  int32_t autoHideScroll_ = 1;
  int32_t multiSelect_ = 0;
  double vOffset_ = 0;
  double hOffset_ = 0;
};

}  // namespace PubQuillon
