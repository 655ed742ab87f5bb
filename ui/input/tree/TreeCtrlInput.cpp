// The tree view's input: presses, double clicks and the expander on a row's parts, the wheel, and the
// navigation keys of the control.

#include "platform/NativeWindow.h"
#include "ui/controls/ScrollBar.h"
#include "ui/input/tree/TreeCtrl.h"
#include "ui/window/InputEventArgs.h"

#include <algorithm>

namespace PubQuillon {
namespace {

// A modifier as the message being handled left it, or as the keyboard holds it now.
bool Held(uint32_t vk) {
  const plat::WindowSystem& system = plat::GetWindowSystem();
  return system.IsKeyHeld(vk) || system.IsKeyDown(vk);
}

}  // namespace

// The collapse notice comes after the flip, so OnItemCollapsed finds the node already collapsed.
// The rebuild comes last, so the presenter walks the new state.
void TreeCtrl::OnExpanderClicked(TreeItem* node) {
  node->SetExpanded(!node->IsExpanded());
  if (!node->IsExpanded()) OnItemCollapsed(node);
  RebuildPresenter();
}

// With multiple selection, Ctrl on a selected row deselects it and any other press selects it,
// passing 0 with Ctrl and 1 without. With single selection a press on the selected row skips
// UserSelect but still moves current and focus.
void TreeCtrl::OnRowPressed(TreeItem* node) {
  const bool ctrl = Held(plat::VK_CONTROL);
  if (multiSelect_) {
    if (ctrl && node->IsSelected()) {
      // The last selected node stays selected.
      if (GetSelectedCount() > 1) UserDeselect(node);
      // A Ctrl press on a selected row moves the focus alone; the current node stays where it was.
      SetFocusItem(node);
      return;
    }
    UserSelect(node, ctrl ? 0 : 1);
  } else if (!node->IsSelected()) {
    UserSelect(node, 1);
  }
  UserSetCurrent(node);
  SetFocusItem(node);
}

void TreeCtrl::OnRowDoubleClicked(TreeItem* node) {
  if (multiSelect_)
    UserSelect(node, Held(plat::VK_CONTROL) ? 0 : 1);
  else if (!node->IsSelected())
    UserSelect(node, 1);
  UserSetCurrent(node);
  SetFocusItem(node);
  if (node->IsExpandable()) node->SetExpanded(!node->IsExpanded());
  RebuildPresenter();
}

void TreeCtrl::OnMouseWheel(EventArgs* args) {
  args->SetHandled(1);
  if (!presenter_) return;
  auto* wheel = dynamic_cast<MouseWheelEventArgs*>(args);
  const double delta = wheel ? wheel->GetDelta() : 0;
  // One event moves three rows however large the delta is, as just its sign is used. With 20-high
  // rows and an offset of 50, scrolling up gives 50 - 60 = -10, which the clamp turns into 0.
  const double step = 3 * itemHeight_;
  const double target = delta > 0 ? vOffset_ - step : vOffset_ + step;
  SetScrollOffset(kTreeAxisV, std::max(0.0, std::min(target, GetScrollRange(kTreeAxisV))));
}

void TreeCtrl::OnKeyUp(EventArgs* args) {
  args->SetHandled(1);
}

// Single selection with Ctrl scrolls one row and leaves the nodes alone; without Ctrl, selection,
// current and focus move together. With multiple selection Shift adds the neighbour, Ctrl moves
// the focus alone, and a plain key goes through MoveTo.
void TreeCtrl::KeyUpDown(TreeItem* f, bool down, bool ctrl, bool shift) {
  if (!multiSelect_ && ctrl) {
    const double target = vOffset_ + (down ? itemHeight_ : -itemHeight_);
    SetScrollOffset(kTreeAxisV, std::max(0.0, std::min(target, GetScrollRange(kTreeAxisV))));
    return;
  }
  // Null at either end of the list, and also when `f` is not among the shown rows.
  TreeItem* t = presenter_->GetAdjacentItem(f, down ? 1 : 0);
  if (!t) return;
  if (!multiSelect_) {
    if (!t->IsSelected()) UserSelect(t, 1);
    UserSetCurrent(t);
    SetFocusItem(t);
    EnsureVisible(t);
  } else if (shift) {
    if (!t->IsSelected()) {
      UserSelect(t, 0);
      UserSetCurrent(t);
    }
    SetFocusItem(t);
    EnsureVisible(t);
  } else if (ctrl) {
    SetFocusItem(t);
    EnsureVisible(t);
  } else {
    MoveTo(t);
  }
}

// The first press collapses an open node; a press on a closed node or a leaf goes to the parent.
void TreeCtrl::KeyLeft(TreeItem* f, bool shift) {
  if (f->IsExpandable() && f->IsExpanded()) {
    f->SetExpanded(0);
    RebuildPresenter();
    EnsureVisible(f);
    return;
  }
  TreeItem* p = f->GetParent();
  // A root that is not displayed has no row, so it must not receive selection or focus.
  if (!p || (p == root_ && !(treeFlags_ & kTreeShowRoot))) return;
  UserSelect(p, multiSelect_ && shift ? 0 : 1);
  UserSetCurrent(p);
  SetFocusItem(p);
  EnsureVisible(p);
}

// Mirrors KeyLeft: the first press opens the node, the next one enters its first child.
void TreeCtrl::KeyRight(TreeItem* f, bool shift) {
  if (!f->IsExpandable()) return;
  if (!f->IsExpanded()) {
    f->SetExpanded(1);
    RebuildPresenter();
    EnsureVisible(f);
    return;
  }
  TreeItem* c = f->GetFirstChild();
  if (!c) return;
  UserSelect(c, multiSelect_ && shift ? 0 : 1);
  UserSetCurrent(c);
  SetFocusItem(c);
  EnsureVisible(c);
}

void TreeCtrl::OnKeyDown(EventArgs* args) {
  args->SetHandled(1);
  auto* key = dynamic_cast<KeyEventArgs*>(args);
  if (!key || !presenter_ || !root_) return;
  const uint32_t vk = key->GetKey();
  // The range test relies on the virtual-key codes from Page Up to Down being consecutive; they
  // cover the eight keys of the switch below.
  if (vk < plat::VK_PRIOR || vk > plat::VK_DOWN) return;
  TreeItem* f = focus_;
  // With no focused node, whichever navigation key comes first lands on the first displayed row.
  if (!f) {
    if (TreeItem* first = GetFirstDisplayedItem()) MoveTo(first);
    return;
  }
  const bool ctrl = Held(plat::VK_CONTROL) || (key->GetForcedModifiers() & kForcedCtrl);
  const bool shift = Held(plat::VK_SHIFT);
  const int32_t count = presenter_->GetItemCount();
  const double h = itemHeight_, V = presenter_->GetActualHeight();
  // Holds the focus node while the steps below raise events that may change the tree.
  Ref<TreeItem> hold(f);
  switch (vk) {
    case plat::VK_UP:
    case plat::VK_DOWN:
      KeyUpDown(f, vk == plat::VK_DOWN, ctrl, shift);
      break;
    case plat::VK_HOME:
    case plat::VK_END:
      if (ctrl) {
        if (vk == plat::VK_HOME)
          EnsureVisible(presenter_->GetItemAt(0));
        else if (count > 1)
          EnsureVisible(presenter_->GetItemAt(count - 1));
      } else if (count > 0) {
        MoveTo(presenter_->GetItemAt(vk == plat::VK_HOME ? 0 : count - 1));
      }
      break;
    case plat::VK_PRIOR:
    case plat::VK_NEXT:
      if (ctrl) {
        // A page is one row less than the viewport, so one row stays in sight as a landmark.
        const double step = V - h;
        const double target = vOffset_ + (vk == plat::VK_NEXT ? step : -step);
        SetScrollOffset(kTreeAxisV, std::max(0.0, std::min(target, GetScrollRange(kTreeAxisV))));
      } else if (count > 0) {
        // A viewport of 200 with 20-high rows gives a page of 9, so Page Down from row 3 reaches
        // row 12. The clamp below keeps the target inside the list.
        const int32_t page = h > 0 ? static_cast<int32_t>(V / h - 1) : 0;
        const int32_t i = presenter_->IndexOfItem(f);
        int32_t t = vk == plat::VK_NEXT ? i + page : i - page;
        t = std::min(std::max(t, 0), count - 1);
        MoveTo(presenter_->GetItemAt(t));
      }
      break;
    case plat::VK_LEFT:
    case plat::VK_RIGHT:
      if (ctrl) {
        if (Ref<ScrollBar> bar = Adopt(GetScrollBarH())) {
          const double step = bar->GetSmallChange();
          const double target = hOffset_ + (vk == plat::VK_LEFT ? step : -step);
          SetScrollOffset(kTreeAxisH, std::max(0.0, std::min(target, GetScrollRange(kTreeAxisH))));
        }
      } else if (vk == plat::VK_LEFT) {
        KeyLeft(f, shift);
      } else {
        KeyRight(f, shift);
      }
      break;
    default:
      break;
  }
}

}  // namespace PubQuillon
