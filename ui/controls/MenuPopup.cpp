// Menu popups (context popups and sub-menus in popup windows of their own), their placement on the
// monitor, the closing of popup chains, the menu keys and the scrolling of menus that do not fit.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/StringUtils.h"
#include "platform/NativeWindow.h"
#include "ui/controls/Menu.h"
#include "ui/core/Resources.h"
#include "ui/window/Application.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Tracker.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

constexpr uint32_t kPopupExStyle = 0x80088;  // layered, tool window, topmost
constexpr uint32_t kPopupStyle = plat::WS_POPUP;
// Passed to Show in PlacePopup, so the popup appears without taking activation from the window the
// user is working in.
constexpr int32_t kShowNoActivate = 4;

bool KeyHeld(uint32_t vk) {
  return plat::GetWindowSystem().IsKeyDown(vk);
}

// Closes the popups opened after the one that hosts the element (all of them when it is in none).
void ClosePopupsAfter(Application* app, Element* element) {
  if (!app) return;
  Tracker* host = nullptr;
  app->FindPopupForElement(element, &host);
  // The lookup hands back a reference through its out parameter. Adopt takes it over, so it is
  // dropped on return while host stays usable for the call below.
  Ref<Tracker> held = Adopt(host);
  // A null host makes the chain end before its first popup, which is how an element outside every
  // popup closes them all.
  app->ReplacePopups(host, nullptr, -1);
}

// Hands a popup window to the owner's tracker and opens it after the popup that hosts `anchorElement`.
void OpenPopup(Application* app, Object* owner, QulMenu* menu, Window* window, Element* anchorElement) {
  Tracker* tracker = nullptr;
  app->GetOrCreateTracker(owner, &tracker);
  Ref<Tracker> t = Adopt(tracker);
  if (!t) return;
  Tracker* host = nullptr;
  // Without an anchor element host stays null, so the new popup replaces the whole open chain.
  // With one, the popups up to and including its host stay open.
  if (anchorElement) app->FindPopupForElement(anchorElement, &host);
  Ref<Tracker> hosting = Adopt(host);
  // Both handlers and the target are set before ReplacePopups, because OnPopupOpened reads the
  // window from the tracker's target and must already be attached when the popup opens.
  t->AddHandler(kEventPopupOpened, menu, &QulMenu::OnPopupOpened);
  t->AddHandler(kEventTrackerCleared, menu, &QulMenu::OnPopupClosed);
  t->SetTarget(window);
  app->ReplacePopups(host, t.Get(), -1);
}

}  // namespace

// ---- Placement ----

MenuPlacement PlaceContextPopup(const MenuPlacementInput& in) {
  MenuPlacement out;
  // A negative overflow means the full height fits. PlacePopup stores the value only when it is
  // zero or more.
  out.overflow = -1;
  double w = in.width, h = in.height, px = in.anchorX, py = in.anchorY;
  const double L = in.left, T = in.top, R = in.right, B = in.bottom;
  const double W = std::trunc(R - L), H = std::trunc(B - T);
  // Horizontal fit with a monitor from 0 to 1920: a 300 wide popup anchored at 1800 slides left to
  // 1620, while a 2000 wide one is put at 0, cut to 1920 and marked as trimmed.
  if (w > W) {
    px = L;
    w = W;
    out.trimmed = 1;
  } else if (px + w > R) {
    px = R - w;
  }
  // Opening upward treats the anchor as the popup's bottom edge. With top 0, anchor 500 and height
  // 200 the popup starts at 300. With height 600 it starts at 0: shiftToFit keeps all 600 if the
  // monitor is tall enough and lets the popup cover the anchor, otherwise the height is cut to 500
  // and overflow is 100.
  if (in.upward) {
    if (py - h >= T) {
      py -= h;
    } else if (in.shiftToFit) {
      if (h > H) {
        out.overflow = h - H;
        h = H;
      }
      py = T;
    } else {
      if (h > py - T) {
        out.overflow = h - (py - T);
        h = py - T;
      }
      py = T;
    }
  } else if (py + h > B) {
    if (in.shiftToFit) {
      if (h > H) {
        py = T;
        out.overflow = h - H;
        h = H;
      } else {
        py = B - h;
      }
    } else {
      out.overflow = h - (B - py);
      h = B - py;
    }
  }
  out.x = px;
  out.y = py;
  out.width = w;
  out.height = h;
  // The reference keeps the requested anchor, not the shifted position, so that
  // AlignPresenterToAnchor can still tell which point the content should meet.
  out.refX = in.anchorX;
  out.refY = in.anchorY;
  return out;
}

// Places a sub-menu beside or below its parent item. A horizontal parent drops it below the item
// or opens it above. A vertical parent opens it to the right, or to the left when the right has no
// room or the chain already runs left. Overflow, refX and refY have the same meaning as for a
// context popup.
MenuPlacement PlaceSubMenu(const MenuPlacementInput& in) {
  MenuPlacement out;
  out.overflow = -1;
  double w = in.width, h = in.height, px = 0, py = 0;
  const double L = in.left, T = in.top, R = in.right, B = in.bottom;
  const auto H = static_cast<int32_t>(B - T);
  if (in.parentHorizontal) {
    px = in.itemLeft;
    py = in.itemBottom;
    // An item in the lower half of the monitor opens upward from its top edge. With top 0 and
    // bottom 1080 the limit is 540, so an item whose bottom is at 600 opens upward.
    if (py - T > H / 2) {
      py = in.itemTop;
      out.refX = px;
      out.refY = py;
      if (h > py - T) {
        out.overflow = h - (py - T);
        h = py - T;
        py = T;
      } else {
        py -= h;
      }
    } else {
      out.refX = px;
      out.refY = py;
      // Opening below keeps the top edge on the item and cuts the height: a start at 500, height
      // 700 and bottom 1080 give overflow 120 and height 580.
      if (py + h > B) {
        out.overflow = py + h - B;
        h = B - py;
      }
    }
    if (px + w > R) {
      px -= w;
      out.openedLeft = 1;
    }
  } else {
    px = in.itemRight;
    py = in.itemTop;
    out.openedLeft = 0;
    // The reference is the item's corner the sub-menu is placed against, taken before any shift.
    out.refX = px;
    out.refY = py;
    if (px + w > R) {
      px = in.itemLeft;
      out.refX = px;
      // The left side is the last choice, so a menu wider than the room there is narrowed to it
      // instead of being moved again. With the item's left edge at 200 and the monitor starting at
      // 0, a width of 260 becomes 200.
      if (w > px - L) {
        w = px - L;
        px = L;
      } else {
        px -= w;
        out.openedLeft = 1;
      }
      out.trimmed = 1;
    } else if (in.parentOpenedLeft) {
      // A chain that already turned left goes on leftward, so that a deeper menu does not cover
      // its ancestors. If the left is too narrow it goes back to the right, which the test above
      // has already found wide enough.
      px = in.itemLeft;
      out.refX = px;
      if (w > px - L) {
        px = in.itemRight;
        out.refX = px;
      } else {
        px -= w;
        out.openedLeft = 1;
      }
    }
    // The menu is first moved up, and cut only if that is not enough. With monitor 0 to 1080,
    // height 400 at 800 moves to 680, while height 1200 starts at 0 with overflow 120 and height
    // 1080.
    if (py + h > B) {
      py = B - h;
      if (py < T) {
        py = T;
        out.overflow = h - (B - T);
        h = B - T;
      }
    }
  }
  out.x = px;
  out.y = py;
  out.width = w;
  out.height = h;
  return out;
}

void QulMenu::UseMonitorBounds() {
  // The whole rectangle (not the work area) of the monitor nearest the pointer.
  const plat::WindowSystem& system = plat::GetWindowSystem();
  int32_t x = 0, y = 0;
  system.GetCursorPos(&x, &y);
  plat::MonitorDesc m;
  // On failure, or for an empty rectangle below, bounds_ keeps its previous value, so placement
  // goes on with the last usable monitor.
  if (!system.GetMonitorNearest(x, y, &m)) return;
  const plat::PixelBox& r = m.bounds;
  if (r.right <= r.left || r.bottom <= r.top) return;
  bounds_ = {static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right),
             static_cast<double>(r.bottom)};
}

// Moves the popup so that the presenter inside the menu, not the menu's outer frame, meets the
// reference point. It changes only the position in p, not the size, and leaves p alone when the
// measurements do not describe the current layout.
void QulMenu::AlignPresenterToAnchor(DPOINT* p, const DPOINT& size, const DPOINT& ref) const {
  if (!presenter_) return;
  const double A = GetActualWidth(), Bh = GetActualHeight();
  const double C = presenter_->GetDesiredWidthWithMargin(), D = presenter_->GetDesiredHeightWithMargin();
  // Nothing is aligned before both sizes are known, or when the menu is no larger than its
  // presenter and so has no frame to make up for.
  if (A <= 0 || Bh <= 0 || C <= 0 || D <= 0 || (A <= C && Bh <= D)) return;
  // The left and top thickness of the frame, taken as the presenter's offset inside the menu.
  const double dx = presenter_->GetActualX() - GetActualX(), dy = presenter_->GetActualY() - GetActualY();
  // A frame lies within the menu's extra size. An offset outside it comes from parts still laid out for
  // another rectangle (the first layout in a new popup window, at that window's starting size): placing
  // by it would put the popup hundreds of pixels off until the next layout, and on X11 the window can
  // stay there.
  if (dx < 0 || dy < 0 || dx > std::max(0.0, A - C) + 0.5 || dy > std::max(0.0, Bh - D) + 0.5) return;
  // Likewise a menu not yet laid out at the size it is placed with still has the new window's size.
  if (std::fabs(A - size.x) > 0.5 || std::fabs(Bh - size.y) > 0.5) return;
  // The presenter would start right of the reference, so the popup moves left by the frame. With
  // p.x 100, dx 8 and reference 100 it moves to 92.
  if (p->x + dx > ref.x) {
    p->x = ref.x - dx;
  } else {
    // The presenter's right edge once placed, where A - dx - C is the right side of the frame. For
    // a popup opened to the left with p.x 80, width 220, presenter width 204 and dx 8, that edge
    // is at 292. A reference of 300 moves p.x to 88.
    const double e = p->x + size.x - (A - dx - C);
    if (ref.x > e) p->x += ref.x - e;
  }
  // The same rule vertically: the first branch fits popups that open downward, the second those
  // that open upward.
  if (p->y + dy > ref.y) {
    p->y = ref.y - dy;
  } else {
    const double e = p->y + size.y - (Bh - dy - D);
    if (ref.y > e) p->y += ref.y - e;
  }
}

// Works out the popup's rectangle from the natural size and the monitor bounds, stores the
// overflow and visible height that scrolling depends on, and then moves and shows the window. It
// runs from OnArranged, so a size change during an open popup brings it back here.
void QulMenu::PlacePopup() {
  placementPending_ = 0;
  // Bounds without an area leave the earlier screen size in place.
  if (bounds_.right - bounds_.left != 0 && bounds_.bottom - bounds_.top != 0) {
    screenWidth_ = static_cast<int32_t>(bounds_.right - bounds_.left);
    screenHeight_ = static_cast<int32_t>(bounds_.bottom - bounds_.top);
  }
  const DPOINT natural = GetNaturalSize();
  MenuPlacementInput in;
  in.width = natural.x;
  in.height = natural.y;
  in.left = bounds_.left;
  in.top = bounds_.top;
  in.right = bounds_.right;
  in.bottom = bounds_.bottom;
  Window* target = nullptr;
  Window* coordinates = nullptr;
  MenuPlacement out;
  if (contextPopup_) {
    if (!popupWindow_) return;
    in.anchorX = anchor_.x;
    in.anchorY = anchor_.y;
    in.upward = upward_;
    in.shiftToFit = shiftToFit_;
    out = PlaceContextPopup(in);
    // The full text does not fit the monitor, so the trimming taken off in OnPopupOpened comes
    // back and lets the text shorten.
    if (out.trimmed) {
      RestoreTextTrimming();
      trimmedToWidth_ = 1;
    }
    target = popupWindow_;
    coordinates = anchorWindow_;
  } else {
    // A sub-menu is placed only as the root of its popup window. While it still has a parent, or
    // its item is in no window or menu, there is nothing to place it against.
    if (GetParent() || !parentItem_ || !parentItem_->GetWindow() || !parentItem_->menu_) return;
    QulMenu* parentMenu = parentItem_->menu_;
    // Layout method 0 is a horizontal parent. Corner 1 then supplies the item's bottom edge, while
    // for a vertical parent its x is the item's right edge.
    const DPOINT bl = parentItem_->GetSubMenuAnchor(parentMenu->GetLayoutMethod() == 0 ? 1 : 0);
    const DPOINT tl = parentItem_->GetSubMenuAnchor(0);
    const DPOINT tr = parentItem_->GetSubMenuAnchor(1);
    in.itemLeft = tl.x;
    in.itemTop = tl.y;
    in.itemRight = parentMenu->GetLayoutMethod() == 0 ? tl.x : tr.x;
    in.itemBottom = parentMenu->GetLayoutMethod() == 0 ? bl.y : tl.y;
    in.parentHorizontal = parentMenu->GetLayoutMethod() == 0 ? 1 : 0;
    in.parentOpenedLeft = parentMenu->openedLeft_;
    out = PlaceSubMenu(in);
    if (out.trimmed) RestoreTextTrimming();
    // Kept on the menu because its own sub-menus read it as parentOpenedLeft, which carries the
    // direction down the chain.
    openedLeft_ = out.openedLeft;
    target = GetWindow();
    coordinates = parentItem_->GetWindow();
  }
  if (out.overflow >= 0) overflow_ = out.overflow;
  visibleHeight_ = out.height;
  if (needsPlacement_ && target) {
    DPOINT p{out.x, out.y};
    AlignPresenterToAnchor(&p, {out.width, out.height}, {out.refX, out.refY});
    // The popup's position is kept in the logical units of the window that owns it.
    DPOINT position = p;
    // Anchors and bounds are in screen coordinates, so the result is converted only here, after
    // clamping and alignment. Converting earlier would mix the two systems.
    if (coordinates) coordinates->ScreenToClient(&p, &position);
    const DPOINT size{out.width, out.height};
    target->SetPlacement(&position, &size);
    target->Show(kShowNoActivate);
    // After a context popup has been cut to the monitor width, later passes leave its window where
    // it is. They still update overflow_ and visibleHeight_ and raise the size event.
    if (contextPopup_ && trimmedToWidth_) needsPlacement_ = 0;
  }
  if (contextPopup_) {
    auto args = Make<MenuSizeEventArgs>(this, out.width, out.height, popupWindow_);
    RaiseEvent(args.Get());
  }
}

void QulMenu::OnPropertyChanged(PropertyId id) {
  if (id == kPropActualWidth || id == kPropActualHeight) {
    // Placed after the layout pass, once the menu's parts are arranged at the new size too: the
    // presenter's offset inside the menu (its frame) is read from them.
    placementPending_ = 1;
    QueueArrangedNotification();
  }
  Element::OnPropertyChanged(id);
}

void QulMenu::OnArranged() {
  Element::OnArranged();
  // The base class runs first, so the presenter's offset is already the arranged one when
  // PlacePopup reads it.
  if (placementPending_) PlacePopup();
}

// ---- Opening and closing ----

int32_t QulMenu::ShowAt(Element* anchor, int32_t x, int32_t y, int32_t upward, int32_t shiftToFit) {
  // Returns 1 when the popup was already open or has been handed over for opening, and 0 when the
  // anchor, its window, the application or the popup window is missing.
  if (!anchor) return 0;
  anchor_ = {static_cast<double>(x), static_cast<double>(y)};
  upward_ = upward;
  shiftToFit_ = shiftToFit;
  Window* w = anchor->GetWindow();
  if (!w) return 0;
  anchorWindow_ = w;
  DPOINT screen = anchor_;
  // x and y arrive relative to the anchor's window, while placement compares them with monitor
  // bounds, so the anchor is kept in screen coordinates from here on.
  w->ClientToScreen(&anchor_, &screen);
  anchor_ = screen;
  Application* app = GetApplication();
  if (!app) return 0;
  // A window left from an earlier call is used again. OnPopupClosed clears popupWindow_, so the
  // next showing after a close creates a new one.
  if (!popupWindow_) {
    Window* made = nullptr;
    app->CreateWindow(kPopupStyle, kPopupExStyle, L"", static_cast<int32_t>(anchor_.x),
                      static_cast<int32_t>(anchor_.y), 0, screenHeight_, w, &made);
    popupWindow_ = made;
  }
  // Must be set before the popup opens, since OnPopupOpened and PlacePopup choose the context
  // popup path by this flag.
  contextPopup_ = 1;
  if (!popupWindow_) return 0;
  UseMonitorBounds();
  Tracker* existing = nullptr;
  app->FindPopupForElement(this, &existing);
  Ref<Tracker> open = Adopt(existing);
  if (open && open->GetTarget() == popupWindow_) return 1;  // already open: no reopening, no move
  // The menu is its own tracker owner and no anchor element is passed, so a context popup takes
  // the place of any chain that is open.
  OpenPopup(app, this, this, popupWindow_, nullptr);
  return 1;
}

void QulMenu::OnPopupOpened(Object* listener, EventManager* sender, EventArgs*) {
  auto* menu = dynamic_cast<QulMenu*>(listener);
  auto* tracker = dynamic_cast<Tracker*>(sender);
  if (!menu || !tracker) return;
  auto* window = dynamic_cast<Window*>(tracker->GetTarget());
  if (!window) return;
  Ref<QulMenu> self(menu);
  // The root has to be read before the menu is detached below, because afterwards the menu no
  // longer leads to the tree it came from.
  menu->savedRoot_ = Element::GetRoot(menu);
  Ref<Resources> own = Adopt(menu->GetOrCreateResources());
  // Remembers how many merged resources the menu had before the root's are added. With 2 of its
  // own the mark is 2, the root's go in at index 2, and closing strips entries until 2 are left.
  menu->mergedMark_ = own ? static_cast<size_t>(own->GetMergedCount()) : 0;
  // In the popup window the menu is cut off from its former root, so the root's resources are
  // merged in to stay within reach.
  if (menu->savedRoot_.Get() != menu && own) {
    Ref<Resources> rootResources = Adopt(menu->savedRoot_->GetOrCreateResources());
    if (rootResources) own->InsertMerged(own->GetMergedCount(), rootResources.Get());
  }
  // A menu written in a tree leaves it while it is a popup's content and returns on closing.
  if (Element* parent = menu->GetParentElement()) {
    // The parent is remembered only if it really let the menu go, so closing does not insert the
    // menu where it still is.
    if (parent->RemoveChild(menu)) menu->detachedFrom_ = parent;
  }
  menu->SetParent(nullptr);
  if (!menu->parentItem_) menu->SetVisible(1);
  window->SetContent(menu, 0);
  menu->scrollButtonsShown_ = 0;
  menu->needsPlacement_ = 1;
  // Requested by hand because reopening at an unchanged size changes neither actual width nor
  // height, and without a notification the window would not be placed or shown.
  menu->placementPending_ = 1;
  menu->trimmedToWidth_ = 0;
  // The natural width has to be measured with untrimmed text. PlacePopup puts trimming back if
  // that width does not fit.
  menu->ClearTextTrimming();
  menu->QueueArrangedNotification();
  // Key events go to the focused element, so the newest popup takes focus and handles the keys.
  if (Application* app = GetApplication()) app->SetFocusedElement(menu);
  if (menu->contextPopup_) {
    auto args = Make<EventArgs>(kEventMenuPopupOpened, menu);
    menu->RaiseEvent(args.Get());
  }
}

// Clears what an open popup leaves behind: the parent item's open flag, the selection here and,
// when the parent is a top menu, that menu's keyboard state. Code that closes a popup and wants to
// go on in keyboard mode must set those flags again afterwards.
void QulMenu::ResetOpenState() {
  if (QulMenuItem* item = parentItem_) {
    item->subMenuOpen_ = 0;
    if (QulMenu* bar = item->menu_; bar && !bar->parentItem_) {
      bar->openOnMove_ = 0;
      bar->keyboardActive_ = 0;
      // Focus goes back to a menu bar, but not to a context popup.
      if (Application* app = GetApplication(); app && !bar->contextPopup_) app->SetFocusedElement(bar);
      if (bar->current_) bar->current_->SetIsItemSelect(0);
    }
  }
  openedLeft_ = 0;
  if (QulMenuItem* c = current_) {
    c->SetIsItemSelect(0);
    c->subMenuOpen_ = 0;
    SetCurrentItem(nullptr);
  }
}

void QulMenu::OnPopupClosed(Object* listener, EventManager* sender, EventArgs*) {
  auto* menu = dynamic_cast<QulMenu*>(listener);
  auto* tracker = dynamic_cast<Tracker*>(sender);
  if (!menu || !tracker) return;
  // Taking the menu out of the window's content and out of its trackers can drop other references,
  // so this one keeps it alive to the end of the handler.
  Ref<QulMenu> self(menu);
  tracker->RemoveHandler(kEventPopupOpened, menu, &QulMenu::OnPopupOpened);
  if (Ref<Resources> own = menu->IsAlive() ? Adopt(menu->GetOrCreateResources()) : Ref<Resources>()) {
    // Removes from the end down to the mark, which leaves the menu's own resources untouched. The
    // break ends the loop when a removal is refused, as the count would then stay the same.
    while (own->GetMergedCount() > static_cast<int32_t>(menu->mergedMark_)) {
      Ref<Resources> last = Adopt(own->GetMergedAt(own->GetMergedCount() - 1));
      if (!own->RemoveMerged(last.Get(), 0)) break;
    }
  }
  // A tree taken down while the popup was open gets nothing back.
  Element* root = menu->savedRoot_.Get();
  // Moving the reference out also empties detachedFrom_, so a later opening cannot send the menu
  // back to an outdated parent.
  Ref<Element> home = std::move(menu->detachedFrom_);
  if (!menu->IsAlive()) {
  } else if (home && home->IsAlive() && !menu->parentItem_) {
    home->InsertChild(-1, menu);
  } else if (menu->parentItem_) {
    menu->SetParent(menu->parentItem_);
  } else {
    menu->SetParent(root && root != menu && root->IsAlive() ? root : nullptr);
  }
  menu->savedRoot_ = nullptr;
  menu->ResetOpenState();
  menu->ShowScrollButton(0, 0);
  menu->ShowScrollButton(1, 0);
  plat::GetWindowSystem().GetScreenSize(&menu->screenWidth_, &menu->screenHeight_);
  if (menu->presenter_) {
    // The animation stops before the offsets are reset, otherwise a later tick could write a
    // scroll position over the zeros.
    menu->presenter_->StopScroll();
    menu->SetOffsets(0, 0);
  }
  if (auto* window = dynamic_cast<Window*>(tracker->GetTarget())) {
    Window* own = menu->popupWindow_;
    // The member is cleared before the window's content and reference are released, so nothing
    // reached from those calls finds the old window through the menu.
    menu->popupWindow_ = nullptr;
    window->SetContent(nullptr, 0);
    ReleaseRef(own);
  }
  if (menu->contextPopup_) {
    auto args = Make<EventArgs>(kEventMenuPopupClosed, menu);
    menu->RaiseEvent(args.Get());
  }
  if (!menu->parentItem_) menu->SetVisible(0);
}

// Closes this menu and its ancestors by walking up through the parent items. The recursion ends at
// a context popup, which is closed, or at a top menu, which stays and takes the focus.
void QulMenu::CloseMenuChain() {
  Ref<QulMenu> self(this);
  Application* app = GetApplication();
  if (!app) return;
  if (parentItem_) {
    ClosePopupsAfter(app, this);
    QulMenuItem* item = parentItem_;
    item->subMenuOpen_ = 0;
    if (QulMenu* up = item->menu_) up->CloseMenuChain();
    return;
  }
  if (contextPopup_) {
    ClosePopup();
    return;
  }
  ClosePopupsAfter(app, this);
  app->SetFocusedElement(this);
}

int32_t QulMenu::ClosePopup() {
  if (!contextPopup_) return 0;
  Application* app = GetApplication();
  if (app) app->ReplacePopups(nullptr, nullptr, -1);
  // Cleared only after ReplacePopups, because OnPopupClosed reads the flag to decide whether to
  // raise the closed event.
  contextPopup_ = 0;
  if (app) {
    Element* focus = app->GetFocusedElement();
    // Focus is dropped only if a menu or menu item holds it. Focus that has already moved
    // elsewhere is left alone.
    if (focus && (dynamic_cast<QulMenu*>(focus) || dynamic_cast<QulMenuItem*>(focus)))
      app->SetFocusedElement(nullptr);
  }
  return 1;
}

void QulMenu::ClearTextTrimming() {
  if (!presenter_) return;
  for (int32_t i = 0; i < presenter_->GetChildCount(); ++i) {
    // Goes on from i to the first visible item that is no separator. An item following a separator
    // can therefore be reached twice, which only writes the same zero again.
    for (int32_t j = i; j < presenter_->GetChildCount(); ++j) {
      Element* e = presenter_->GetChildAt(j);
      if (IsMenuSeparator(e) || !e->IsVisible()) continue;
      for (const std::string* name : {&contentPart_, &shortcutPart_}) {
        Element* part = nullptr;
        e->FindName(name->c_str(), &part);
        if (part) part->SetDwordProperty(kPropTextTrimming, 0);
        ReleaseRef(part);
      }
      break;
    }
  }
}

void QulMenu::RestoreTextTrimming() {
  if (!presenter_) return;
  for (int32_t i = 0; i < presenter_->GetChildCount(); ++i) {
    Element* e = presenter_->GetChildAt(i);
    if (IsMenuSeparator(e) || !e->IsVisible()) continue;
    // The order must match savedTrimming_: index 0 is the content part and index 1 the shortcut
    // part.
    const std::string* names[2] = {&contentPart_, &shortcutPart_};
    for (int k = 0; k < 2; ++k) {
      Element* part = nullptr;
      e->FindName(names[k]->c_str(), &part);
      if (part) part->SetDwordProperty(kPropTextTrimming, savedTrimming_[k]);
      ReleaseRef(part);
    }
  }
}

void QulMenuItem::OpenSubMenu() {
  // A disabled item or an empty sub-menu opens nothing, and subMenuOpen_ stays as it was.
  if (!subMenu_ || !GetEnable() || subMenu_->GetItemCount() < 1) return;
  Application* app = GetApplication();
  if (!app) return;
  Ref<QulMenuItem> self(this);
  if (!pendingWindow_) {
    Window* made = nullptr;
    app->CreateWindow(kPopupStyle, kPopupExStyle, L"", 0, 0, 0, subMenu_->screenHeight_, GetWindow(), &made);
    pendingWindow_ = made;
  }
  if (!pendingWindow_) return;
  subMenu_->UseMonitorBounds();
  // Passes the context origin down at any depth. The Right key tests it, since a chain that starts
  // from a context popup has no menu bar to move along.
  if (menu_) subMenu_->descendsFromContext_ = menu_->contextPopup_ ? 1 : menu_->descendsFromContext_;
  OpenPopup(app, this, subMenu_, pendingWindow_, this);
  ReleaseRef(pendingWindow_);
  // Set after the opening, because replacing popups can close an earlier one, and ResetOpenState
  // then clears this flag.
  subMenuOpen_ = 1;
}

void QulMenuItem::CloseSubMenu() {
  Application* app = GetApplication();
  if (!app) return;
  Ref<QulMenuItem> self(this);
  // Closes what was opened after the popup holding this item, including deeper sub-menus, and
  // keeps the item's own popup open.
  ClosePopupsAfter(app, this);
  if (menu_) app->SetFocusedElement(menu_);
  subMenuOpen_ = 0;
}

// ---- Keys ----

void QulMenu::Highlight(QulMenuItem* item) {
  SetCurrentItem(item);
  if (item) item->SetIsItemSelect(1);
}

void QulMenu::Unhighlight() {
  if (current_) current_->SetIsItemSelect(0);
  SetCurrentItem(nullptr);
}

void QulMenu::MoveHighlight(int32_t forward) {
  QulMenuItem* target = nullptr;
  if (current_) target = forward ? GetNextItem(current_) : GetPreviousItem(current_);
  // With no neighbour, or no current item, the highlight wraps to the other end. The old item is
  // deselected only once a target exists, so a menu without items keeps its state.
  if (!target) target = forward ? GetFirstItem() : GetLastItem();
  if (!target) return;
  if (current_) current_->SetIsItemSelect(0);
  Highlight(target);
}

void QulMenu::OpenAndHighlightFirst(QulMenuItem* item) {
  if (!item) return;
  item->OpenSubMenu();
  if (QulMenu* sub = item->subMenu_) {
    if (QulMenuItem* first = sub->GetFirstItem()) {
      if (sub->current_) sub->current_->SetIsItemSelect(0);
      sub->Highlight(first);
    }
  }
}

// Closes only this level. The popup holding the parent item stays open and its menu gets the
// focus. If the parent is a top menu, opening on movement is switched off so that arrow keys do
// not bring a popup straight back.
void QulMenu::CloseAfterParentPopup() {
  Application* app = GetApplication();
  QulMenuItem* item = parentItem_;
  if (!app || !item) return;
  QulMenu* up = item->menu_;
  ClosePopupsAfter(app, up);
  item->subMenuOpen_ = 0;
  if (up) {
    app->SetFocusedElement(up);
    if (!up->parentItem_) up->openOnMove_ = 0;
  }
}

void QulMenu::CtrlShortcut(uint32_t key) {
  if (!shortcutsEnabled_ || !KeyHeld(plat::VK_CONTROL)) return;
  char text[16];
  // Letter keys have their character as key code, so key 'S' produces "Ctrl+S", the form that is
  // looked up among the gestures.
  std::snprintf(text, sizeof(text), "%s+%c", "Ctrl", static_cast<char>(key));
  const std::wstring wide = MyApp::AnsiToWide(text);
  QulMenuItem* found = FindItemByGesture(wide.c_str());
  if (!found) return;
  // A disabled command is never run from its shortcut.
  if (!found->GetEnable()) return;
  Ref<QulMenuItem> hold(found);
  // The chain closes before the command is raised, so its handler runs with the menus already
  // down. The reference above keeps the item alive through the closing.
  CloseMenuChain();
  auto args = Make<EventArgs>(kEventMenuCommand, found);
  found->RaiseEvent(args.Get());
}

void QulMenu::AccessLetter(uint32_t key) {
  // Letters with Alt belong to the top menu or a context popup. A sub-menu has a parent item and
  // is refused here.
  if (parentItem_ || !KeyHeld(plat::VK_MENU)) return;
  char text[4];
  std::snprintf(text, sizeof(text), "%c", static_cast<char>(key));
  QulMenuItem* found = FindItemByAccessKey(text);
  if (!found) return;
  Ref<QulMenuItem> hold(found);
  Unhighlight();
  found->OpenSubMenu();
  // Highlight and flags follow the opening because closing another popup goes through
  // ResetOpenState, which deselects the top menu's item and clears both flags.
  Highlight(found);
  keyboardActive_ = 1;
  openOnMove_ = 1;
}

void QulMenu::OnKeyUp(EventArgs* args) {
  args->SetHandled(1);
}

void QulMenu::OnKeyDown(EventArgs* args) {
  // Marked as handled before anything else, so keys the menu has no use for do not travel on to
  // other elements either.
  args->SetHandled(1);
  auto* k = dynamic_cast<KeyEventArgs*>(args);
  if (!k) return;
  Ref<QulMenu> self(this);
  const uint32_t key = k->GetKey();
  const double o = overflow_, h = itemHeight_;
  if (!IsPopupMenu()) {
    switch (key) {
      case plat::VK_RETURN:
      case plat::VK_ESCAPE:
        if (current_) Unhighlight();
        keyboardActive_ = 0;
        if (key == plat::VK_RETURN) openOnMove_ = 0;
        return;
      case plat::VK_LEFT:
      case plat::VK_RIGHT:
        if (!keyboardActive_) return;
        if (current_ && current_->subMenuOpen_) current_->CloseSubMenu();
        MoveHighlight(key == plat::VK_RIGHT);
        if (current_ && !current_->subMenuOpen_ && openOnMove_) OpenAndHighlightFirst(current_);
        FollowHorizontally(key == plat::VK_RIGHT);
        return;
      case plat::VK_UP:
      case plat::VK_DOWN:
        if (keyboardActive_ && current_ && !current_->subMenuOpen_) {
          // Copied because opening can change current_, and the test below must concern the item
          // that was opened.
          QulMenuItem* item = current_;
          OpenAndHighlightFirst(item);
          if (item->subMenu_) openOnMove_ = 1;
        }
        return;
      default:
        if (key >= 'A' && key <= 'Z') CtrlShortcut(key);
        return;
    }
  }
  switch (key) {
    case plat::VK_RETURN: {
      if (!current_) {
        keyboardActive_ = openOnMove_ = 0;
        CloseMenuChain();
        return;
      }
      Ref<QulMenuItem> item(current_);
      if (item->subMenu_) {
        if (!item->subMenuOpen_) OpenAndHighlightFirst(item.Get());
        return;
      }
      // A disabled command is highlighted but never run.
      if (!item->GetEnable()) return;
      // The check state changes before the command is raised, so the handler sees the new state.
      item->ToggleChecked();
      CloseMenuChain();
      auto command = Make<EventArgs>(kEventMenuCommand, item.Get());
      item->RaiseEvent(command.Get());
      keyboardActive_ = openOnMove_ = 0;
      return;
    }
    case plat::VK_ESCAPE:
      // Escape closes one level in a sub-menu, but in a context popup it closes everything that is
      // open.
      if (parentItem_) {
        CloseAfterParentPopup();
      } else if (Application* app = GetApplication()) {
        app->ReplacePopups(nullptr, nullptr, -1);
      }
      return;
    case plat::VK_END:
    case plat::VK_HOME:
      if (contextPopup_) return;
      if (current_) current_->SetIsItemSelect(0);
      Highlight(key == plat::VK_END ? GetLastItem() : GetFirstItem());
      if (presenter_ && o != 0) {
        // End leaves only the button toward the start visible, and Home only the one toward the
        // end. End sets both offsets to the overflow plus one item height, for example 60 + 20 =
        // 80.
        ShowScrollButton(0, key == plat::VK_END);
        ShowScrollButton(1, key == plat::VK_HOME);
        if (key == plat::VK_END)
          SetOffsets(o + h, o + h);
        else
          SetOffsets(0, 0);
      }
      return;
    case plat::VK_LEFT:
      if (contextPopup_) {
        if (current_) current_->SetIsItemSelect(1);
        return;
      }
      if (parentItem_) {
        QulMenu* up = parentItem_->menu_;
        Ref<QulMenu> hold(up);
        CloseAfterParentPopup();
        if (up && !up->parentItem_) {
          // Closing the popup has just cleared these flags through ResetOpenState. Without them
          // the top menu would ignore the Left key passed on below, or move without opening the
          // neighbour.
          up->keyboardActive_ = up->openOnMove_ = 1;
          auto left = Make<KeyEventArgs>(kEventKeyDown, up, plat::VK_LEFT, 1);
          up->RaiseInputEvent(left.Get());
        }
      }
      return;
    case plat::VK_RIGHT: {
      if (current_ && current_->subMenu_) {
        if (!current_->subMenuOpen_) OpenAndHighlightFirst(current_);
        return;
      }
      // In a context chain Right on a plain item does nothing, since there is no neighbouring top
      // item to move to.
      if (contextPopup_ || descendsFromContext_) return;
      QulMenu* up = parentItem_ ? parentItem_->menu_ : nullptr;
      Ref<QulMenu> hold(up);
      CloseMenuChain();
      if (up) {
        if (!up->parentItem_) up->keyboardActive_ = up->openOnMove_ = 1;
        // The key is passed to the menu above. If that is itself a popup it does the same, so the
        // key climbs to the top menu, which moves to the next item.
        auto right = Make<KeyEventArgs>(kEventKeyDown, up, plat::VK_RIGHT, 1);
        up->RaiseInputEvent(right.Get());
      }
      return;
    }
    case plat::VK_UP:
    case plat::VK_DOWN:
      MoveHighlight(key == plat::VK_DOWN);
      // Follows the move because it reads the position of the newly highlighted item.
      FollowVertically(key == plat::VK_DOWN);
      return;
    default:
      if (key >= 'A' && key <= 'Z' && contextPopup_) CtrlShortcut(key);
      return;
  }
}

void QulMenu::OnSysKeyDown(EventArgs* args) {
  args->SetHandled(1);
  auto* k = dynamic_cast<KeyEventArgs*>(args);
  if (!k) return;
  Ref<QulMenu> self(this);
  const uint32_t key = k->GetKey();
  if (key == plat::VK_MENU || key == plat::VK_F10) {
    if (IsPopupMenu()) {
      QulMenu* up = parentItem_ ? parentItem_->menu_ : nullptr;
      Ref<QulMenu> hold(up);
      CloseMenuChain();
      if (up) {
        auto alt = Make<KeyEventArgs>(kEventSysKeyDown, up, plat::VK_MENU, 1);
        up->RaiseInputEvent(alt.Get());
      }
      return;
    }
    // Alt and F10 toggle keyboard mode on the top menu: a highlighted item is released, otherwise
    // the first one is highlighted. Arrow keys then only move, until a sub-menu has been opened.
    if (current_) {
      Unhighlight();
      keyboardActive_ = openOnMove_ = 0;
    } else if (QulMenuItem* first = GetFirstItem()) {
      keyboardActive_ = 1;
      openOnMove_ = 0;
      Highlight(first);
      // A scrolled menu returns to its start, otherwise the highlighted first item could be out of
      // view.
      if (presenter_ && overflow_ != 0) {
        ShowScrollButton(1, 1);
        ShowScrollButton(0, 0);
        SetOffsets(0, 0);
      }
    }
    return;
  }
  if (key >= 'A' && key <= 'Z' && (!IsPopupMenu() || contextPopup_)) AccessLetter(key);
}

// ---- Scrolling ----

Element* QulMenu::GetScrollButton(int32_t towardEnd) const {
  // Index 0 is the button toward the start and index 1 the one toward the end. The towardEnd
  // arguments of the scrolling code follow the same convention.
  return scrollButtons_[towardEnd ? 1 : 0];
}

void QulMenu::ShowScrollButton(int32_t towardEnd, int32_t show) {
  Element* b = GetScrollButton(towardEnd);
  if (!b) return;
  if (show && !b->GetVisible()) b->SetVisible(1);
  if (!show && b->GetVisible()) b->SetVisible(0);
}

int32_t QulMenu::IsScrollButtonHovered(int32_t towardEnd) const {
  Element* b = GetScrollButton(towardEnd);
  return b && b->IsMouseOver() ? 1 : 0;
}

// The committed offset is where scrolling has settled, the displayed one is what an animation
// moves. Setting both makes a jump without animation.
void QulMenu::SetOffsets(double committed, double displayed) {
  if (!presenter_) return;
  presenter_->SetCommittedOffset(committed);
  presenter_->SetDisplayedOffset(displayed);
}

void QulMenu::FollowVertically(int32_t down) {
  if (!presenter_ || overflow_ == 0 || !current_) return;
  const double o = overflow_, h = itemHeight_, v = visibleHeight_;
  const double c = presenter_->GetCommittedOffset();
  const DRect& r = current_->GetArrangedRect();
  // The overflow taken to the next whole item height: overflow 50 and height 20 give (2 + 1) * 20
  // = 60. The later equality test relies on the same formula having produced the committed offset.
  const auto wrapped =
      h > 0 ? static_cast<double>((static_cast<int64_t>(o) / static_cast<int64_t>(h) + 1)) * h : 0;
  if (!down) {
    // Near the top edge, within two item heights, the list scrolls back one item, or the start
    // button goes away if less than one item is left to scroll.
    if (2 * h >= r.top) {
      if (c >= h) {
        ShowScrollButton(1, 1);
        presenter_->StartScroll(0, h);
      } else {
        ShowScrollButton(0, 0);
      }
    } else if (c == 0 && r.bottom >= v) {
      ShowScrollButton(0, 1);
      ShowScrollButton(1, 0);
      SetOffsets(wrapped, c + o + h);
    }
    return;
  }
  // The item reaches into the last visible row. With visible height 200 and item height 20 that
  // means a bottom edge beyond 180.
  if (r.bottom > v - h) {
    if (o > c) {
      ShowScrollButton(0, 1);
      presenter_->StartScroll(1, h);
    } else {
      ShowScrollButton(1, 0);
      presenter_->SetDisplayOffset(c - h - o, 0);
    }
  } else if (c == wrapped) {
    ShowScrollButton(1, 1);
    ShowScrollButton(0, 0);
    SetOffsets(0, 0);
  }
}

void QulMenu::FollowHorizontally(int32_t right) {
  if (!presenter_ || overflow_ == 0 || !current_) return;
  const double o = overflow_, s = scrollStep_, W = GetActualWidth();
  const double c = presenter_->GetCommittedOffset(), w = current_->GetActualWidth();
  const DRect& r = current_->GetArrangedRect();
  if (!right) {
    // The horizontal counterpart works with scrollStep_ as the margin at either edge and the
    // current item's width as the distance, since items in a row differ in width.
    if (s >= r.left) {
      if (c >= s) {
        ShowScrollButton(1, 1);
        presenter_->StartScroll(0, w);
      } else {
        ShowScrollButton(0, 0);
        SetOffsets(0, 0);
      }
    } else if (c <= 0) {
      ShowScrollButton(0, 1);
      ShowScrollButton(1, 0);
      SetOffsets(o + w, c + o + w);
    }
    return;
  }
  if (r.right > W - s) {
    if (o > c) {
      ShowScrollButton(0, 1);
      presenter_->StartScroll(1, w);
    } else {
      ShowScrollButton(1, 0);
      SetOffsets(o + w, o + w);
    }
  } else if (c >= o) {
    ShowScrollButton(1, 1);
    ShowScrollButton(0, 0);
    SetOffsets(0, 0);
  }
}

void QulMenu::OnScrollButtonEnter(Object* listener, EventManager* sender, EventArgs*) {
  auto* menu = dynamic_cast<QulMenu*>(listener);
  if (!menu) return;
  Ref<QulMenu> self(menu);
  // The items are about to move under the pointer, so the highlight goes and an open sub-menu
  // closes instead of staying at the item's old place.
  if (QulMenuItem* c = menu->current_) {
    c->SetIsItemSelect(0);
    if (c->subMenuOpen_) c->CloseSubMenu();
  }
  ItemContentPresenter* p = menu->presenter_;
  // A running scroll is left alone. OnTick goes on by itself while the pointer stays on the
  // button, so entering only has to start the first step.
  if (!p || p->IsAnimating()) return;
  const double step = menu->IsPopupMenu() ? menu->itemHeight_ : menu->scrollStep_;
  const double c = p->GetCommittedOffset();
  if (sender == menu->scrollButtons_[0]) {
    if (c >= 0) {
      menu->ShowScrollButton(1, 1);
      p->StartScroll(0, step);
    } else {
      menu->ShowScrollButton(0, 0);
    }
  } else if (sender == menu->scrollButtons_[1]) {
    if (menu->overflow_ >= c) {
      Element* start = menu->scrollButtons_[0];
      // The start button appears with the first step toward the end. In a popup both offsets
      // advance by its height before the scroll starts: from 0 with a 16 high button, both become
      // 16.
      if (start && !start->GetVisible()) {
        start->SetVisible(1);
        if (menu->IsPopupMenu()) {
          const double bh = start->GetHeight();
          p->SetDisplayedOffset(c + bh);
          p->SetCommittedOffset(bh);
        }
      }
      p->StartScroll(1, step);
    } else {
      menu->ShowScrollButton(1, 0);
    }
  }
}

void ItemContentPresenter::StartScroll(int32_t towardEnd, double distance) {
  Application* app = GetApplication();
  Application::GetPerformanceCounter(&start_);
  // A restart during an animation only replaces its start, direction and distance. The clock
  // callback is registered once per run, matching the single removal in StopScroll.
  if (app && !animating_) {
    const CallbackEntry entry{this, &ItemContentPresenter::OnTick};
    app->RegisterClockCallback(&entry);
  }
  towardEnd_ = towardEnd;
  distance_ = distance;
  animating_ = 1;
}

void ItemContentPresenter::StopScroll() {
  if (!animating_) return;
  animating_ = 0;
  if (Application* app = GetApplication()) {
    const CallbackEntry entry{this, &ItemContentPresenter::OnTick};
    app->UnregisterClockCallback(&entry);
  }
}

void ItemContentPresenter::OnTick(Object* listener, EventManager*, EventArgs* args) {
  auto* p = dynamic_cast<ItemContentPresenter*>(listener);
  auto* tick = dynamic_cast<TimerEventArgs*>(args);
  if (!p || !tick || !p->animating_) return;
  Ref<ItemContentPresenter> self(p);
  int64_t counter = 0, frequency = 1;
  tick->GetCounter(&counter);
  tick->GetFrequency(&frequency);
  // Zero counts as no start time, so this tick becomes the start and movement begins with the next
  // one.
  if (p->start_ == 0) {
    p->start_ = counter;
    return;
  }
  // Elapsed seconds, capped at the duration so that the last tick gives exactly the full distance.
  // Halfway through, a distance of 20 gives an offset of 10.
  const double t =
      std::min(p->duration_, static_cast<double>(counter - p->start_) / static_cast<double>(frequency));
  p->SetDisplayOffset(p->distance_ * t / p->duration_, p->towardEnd_);
  if (t < p->duration_) return;
  // Stopping first clears animating_ and removes the callback, so StartScroll further down can
  // register a new run.
  p->StopScroll();
  QulMenu* menu = p->menu_;
  const double o = menu ? menu->overflow_ : 0;
  // The result is committed only inside the scroll range, which extends one step past the
  // overflow: overflow 60 and distance 20 allow 0 to 80. Otherwise the previous committed offset
  // remains.
  if (p->displayed_ >= 0 && p->displayed_ <= o + p->distance_) p->committed_ = p->displayed_;
  if (!menu) return;
  if (p->committed_ == 0) menu->ShowScrollButton(0, 0);
  // Scrolling repeats while the pointer rests on the button for this direction. Without it, a
  // scroll started by a key ends after one step.
  if (!menu->IsScrollButtonHovered(p->towardEnd_)) return;
  if (p->towardEnd_) {
    if (o > p->committed_) {
      menu->ShowScrollButton(0, 1);
      p->StartScroll(1, p->distance_);
    } else {
      menu->ShowScrollButton(1, 0);
      p->SetDisplayOffset(p->committed_ - p->distance_ - o, 0);
    }
  } else if (static_cast<int64_t>(std::ceil(p->committed_)) >= static_cast<int64_t>(p->distance_)) {
    menu->ShowScrollButton(1, 1);
    p->StartScroll(0, p->distance_);
  } else {
    menu->ShowScrollButton(0, 0);
  }
}

}  // namespace PubQuillon
