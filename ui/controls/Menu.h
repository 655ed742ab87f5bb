#pragma once
// Menus (markup "Menu"), their items (markup "MenuItem") and the item presenter of a menu's template
// (markup "ItemContentPresenter"). One menu class serves as a menu bar in a window's tree, as a sub-menu
// attached to an item and as a context popup shown at a point; sub-menus and context popups live in
// popup windows of their own, entered in the application's popup list through trackers. An item reports
// its command by raising kEventMenuCommand on itself.
//
// A separator shares the item's type id, so an item is told from a separator by its class, never by
// the type id alone.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/core/EventArgs.h"
#include "ui/window/CallbackList.h"
#include "ui/window/Element.h"

namespace PubQuillon {

class ItemContentPresenter;
class QulMenuItem;
class Tracker;

inline constexpr TypeId kTypeMenu = 101;
inline constexpr TypeId kTypeItemContentPresenter = 104;
inline constexpr TypeId kTypeMenuItem = 105;

inline constexpr PropertyId kPropIsItemSelect = 0x690001;
inline constexpr PropertyId kPropMenuIsChecked = 0x690002;
inline constexpr PropertyId kPropMenuIcon = 0x690003;
inline constexpr PropertyId kPropMenuHeader = 0x690004;
inline constexpr PropertyId kPropMenuGesture = 0x690005;
inline constexpr PropertyId kPropMenuMoreIcon = 0x690006;

inline constexpr EventId kEventMenuCommand = 0x690000;
inline constexpr EventId kEventMenuItemChecked = 0x690001;
inline constexpr EventId kEventMenuItemUnchecked = 0x690002;
inline constexpr EventId kEventMenuPopupClosed = 0x650003;
inline constexpr EventId kEventMenuPlaced = 0x650004;
inline constexpr EventId kEventMenuPopupOpened = 0x650005;

// 1 for a separator (the item's type id without being an item).
int32_t IsMenuSeparator(const Element* element);

// The size and window of a context popup after placement.
class MenuSizeEventArgs : public EventArgs {
 public:
  MenuSizeEventArgs(EventManager* sender, double width, double height, EventManager* window);
  ~MenuSizeEventArgs() override;
  double GetWidth() const { return width_; }
  double GetHeight() const { return height_; }
  EventManager* GetWindow() const { return window_; }

 private:
  double width_, height_;
  EventManager* window_;  // one reference
};

// What placement decides for a popup of natural size (w, h): all in screen pixels.
struct MenuPlacementInput {
  double anchorX = 0, anchorY = 0;                  // context popup: the anchor point
  double width = 0, height = 0;                     // natural size
  double left = 0, top = 0, right = 0, bottom = 0;  // monitor bounds
  int32_t upward = 0, shiftToFit = 0;
  // Sub-menus: the parent item's corners and its menu's orientation and leftward flag.
  double itemLeft = 0, itemTop = 0, itemRight = 0, itemBottom = 0;
  int32_t parentHorizontal = 0, parentOpenedLeft = 0;
};
struct MenuPlacement {
  double x = 0, y = 0, width = 0, height = 0;
  double refX = 0, refY = 0;  // the corner the presenter is aligned to
  double overflow = 0;        // unchanged (-1) when nothing was cut
  int32_t trimmed = 0;        // the item texts are trimmed again (narrowed to the monitor)
  int32_t openedLeft = 0;
};
MenuPlacement PlaceContextPopup(const MenuPlacementInput& in);
MenuPlacement PlaceSubMenu(const MenuPlacementInput& in);

class QulMenu : public Element {
 public:
  QulMenu();
  ~QulMenu() override;

  TypeId GetTypeId() const override { return kTypeMenu; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  void OnPropertyChanged(PropertyId id) override;
  int32_t ApplyTemplate(Object* templateObject) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  void OnArranged() override;
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;
  void OnKeyDown(EventArgs* args) override;
  void OnSysKeyDown(EventArgs* args) override;
  void OnKeyUp(EventArgs* args) override;
  void OnKillFocus(EventArgs*) override {}
  void OnSetFocus(EventArgs*) override {}
  void ApplySizeLimits(DPOINT*) override {}

  // Items.
  int32_t FindItemByName(const char* name, Element** out);
  int32_t InsertItem(Element* element, int32_t index);
  int32_t RemoveItem(Element* element);
  int32_t GetItemCount() const;
  // The markup loader's link of an item or separator written inside the menu.
  void AppendMarkupItem(Element* element);
  void SetCurrentItem(QulMenuItem* item);
  QulMenuItem* GetCurrentItem() const { return current_; }  // no reference added
  QulMenuItem* GetFirstItem() const;
  QulMenuItem* GetLastItem() const;
  QulMenuItem* GetNextItem(QulMenuItem* item) const;
  QulMenuItem* GetPreviousItem(QulMenuItem* item) const;
  QulMenuItem* FindItemByGesture(const wchar_t* text) const;
  QulMenuItem* FindItemByAccessKey(const std::string& letter) const;
  QulMenuItem* CreateItem(const wchar_t* icon, const wchar_t* header, const wchar_t* gesture,
                          const wchar_t* moreIcon, int32_t accessKey);
  ItemContentPresenter* GetPresenter() const { return presenter_; }
  QulMenuItem* GetParentItem() const { return parentItem_; }
  void SetParentItem(QulMenuItem* item) { parentItem_ = item; }
  // Fills the item template's named parts of an item from its texts.
  void BuildItemContent(QulMenuItem* item);

  // Roles and navigation flags.
  int32_t IsContextPopup() const { return contextPopup_; }
  int32_t IsPopupMenu() const { return parentItem_ || contextPopup_; }
  int32_t GetKeyboardActive() const { return keyboardActive_; }
  int32_t GetOpenOnMove() const { return openOnMove_; }
  void SetOpenOnMove(int32_t on) { openOnMove_ = on; }
  void SetKeyboardActive(int32_t on) { keyboardActive_ = on; }
  int32_t GetOpenedLeft() const { return openedLeft_; }
  double GetItemHeight() const { return itemHeight_; }
  double GetOverflow() const { return overflow_; }
  double GetVisibleHeight() const { return visibleHeight_; }
  double GetScrollStep() const { return scrollStep_; }
  int32_t GetShortcutsEnabled() const { return shortcutsEnabled_; }

  // Popups.
  int32_t ShowAt(Element* anchor, int32_t x, int32_t y, int32_t upward, int32_t shiftToFit);
  void CloseMenuChain();
  int32_t ClosePopup();
  void SetBounds(const DRect& bounds) { bounds_ = bounds; }
  const DRect& GetBounds() const { return bounds_; }
  void UseMonitorBounds();
  void SetDescendsFromContext(int32_t on) { descendsFromContext_ = on; }
  int32_t GetDescendsFromContext() const { return descendsFromContext_; }
  Window* GetPopupWindow() const { return popupWindow_; }
  void ClearTextTrimming();
  void RestoreTextTrimming();
  static void OnPopupOpened(Object* listener, EventManager* sender, EventArgs* args);
  static void OnPopupClosed(Object* listener, EventManager* sender, EventArgs* args);

  // Scrolling.
  Element* GetScrollButton(int32_t towardEnd) const;
  void ShowScrollButton(int32_t towardEnd, int32_t show);
  int32_t IsScrollButtonHovered(int32_t towardEnd) const;
  static void OnScrollButtonEnter(Object* listener, EventManager* sender, EventArgs* args);

  // Searches a menu (and its sub-menus) for a name; installed as the element tree's menu search.
  static int32_t SearchByName(Element* menu, const char* name, Element** out);

 private:
  friend class QulMenuItem;
  friend class ItemContentPresenter;
  DPOINT GetNaturalSize() const;
  void PlacePopup();
  void AlignPresenterToAnchor(DPOINT* p, const DPOINT& size, const DPOINT& ref) const;
  void ResetOpenState();
  void Highlight(QulMenuItem* item);
  void Unhighlight();
  void MoveHighlight(int32_t forward);
  void OpenAndHighlightFirst(QulMenuItem* item);
  void FollowVertically(int32_t down);
  void FollowHorizontally(int32_t right);
  void CloseAfterParentPopup();
  void CtrlShortcut(uint32_t key);
  void AccessLetter(uint32_t key);
  void SetOffsets(double committed, double displayed);
  void RemoveScrollHandlers();

  std::string itemTemplateKey_;
  std::string iconPart_ = "Menudefault", contentPart_ = "Menudefault", shortcutPart_ = "Menudefault";
  std::string moreIconPart_ = "Menudefault", scrollStartPart_ = "Menudefault", scrollEndPart_ = "Menudefault";
  double itemHeight_ = 0;
  int32_t shortcutsEnabled_ = 1;
  ItemContentPresenter* presenter_ = nullptr;  // one reference
  std::vector<Element*> items_;                // one reference each
  QulMenuItem* parentItem_ = nullptr;          // uncounted
  QulMenuItem* current_ = nullptr;             // one reference
  int32_t contextPopup_ = 0, descendsFromContext_ = 0, openedLeft_ = 0;
  int32_t keyboardActive_ = 0, openOnMove_ = 0;
  double overflow_ = 0, scrollStep_ = 0;
  int32_t scrollButtonsShown_ = 0;
  Element* scrollButtons_[2] = {nullptr, nullptr};  // uncounted: parts of the template
  // Popup state.
  int32_t screenWidth_ = 0, screenHeight_ = 0;
  DRect bounds_{0, 0, 0, 0};
  DPOINT anchor_{0, 0};
  Window* anchorWindow_ = nullptr;  // uncounted
  int32_t upward_ = 0, shiftToFit_ = 0;
  Window* popupWindow_ = nullptr;  // one reference while a context popup is open
  double visibleHeight_ = 0;
  int32_t needsPlacement_ = 1, trimmedToWidth_ = 0;
  // Placement waits for the after-layout pass: set by a size change, and when the popup opened (the
  // first layout in the popup's window places it even when the menu keeps the size it had in an earlier
  // opening, so that no size change would place it).
  int32_t placementPending_ = 0;
  uint32_t savedTrimming_[2] = {0, 0};
  Ref<Element> savedRoot_;     // while the popup is open
  Ref<Element> detachedFrom_;  // the tree parent the popup took the menu from
  size_t mergedMark_ = 0;
};

class QulMenuItem : public Element {
 public:
  QulMenuItem();
  ~QulMenuItem() override;

  TypeId GetTypeId() const override { return kTypeMenuItem; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  int32_t ApplyTemplate(Object* templateObject) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;
  void OnTouchDown(EventArgs* args) override;
  void OnTouchUp(EventArgs* args) override;
  void OnQueryTouchStatus(EventArgs* args) override;
  void OnIsMouseOverChanged() override;
  // The item was chosen.
  virtual void Invoke();

  void SetSubMenu(QulMenu* menu);
  void RemoveSubMenu();
  QulMenu* GetMenu() const;     // reference added
  QulMenu* GetSubMenu() const;  // reference added
  QulMenu* PeekMenu() const { return menu_; }
  QulMenu* PeekSubMenu() const { return subMenu_; }
  void SetOwnerMenu(QulMenu* menu) { menu_ = menu; }
  int32_t GetIsItemSelect() const { return GetBoolProperty(kPropIsItemSelect); }
  void SetIsItemSelect(int32_t on) { SetBoolProperty(kPropIsItemSelect, on ? 1 : 0); }
  int32_t GetIsChecked() const { return GetBoolProperty(kPropMenuIsChecked); }
  void SetIsChecked(int32_t on);
  void SetCanChecked(int32_t on) { canChecked_ = on; }
  int32_t GetCanChecked() const { return canChecked_; }
  int32_t SetStringProperty(PropertyId id, const wchar_t* text);
  int32_t GetStringProperty(PropertyId id, wchar_t* buffer, int32_t capacity) const;
  void OpenSubMenu();
  void CloseSubMenu();
  int32_t IsSubMenuOpen() const { return subMenuOpen_; }
  DPOINT GetSubMenuAnchor(int32_t corner) const;
  const std::string& GetAccessLetter() const { return accessLetter_; }
  const std::wstring& GetDisplayedHeader() const { return header_; }
  const std::wstring& GetCachedGesture() const { return gesture_; }
  const DRect& GetArrangedRect() const { return arranged_; }  // left, top, right, bottom
  void SetUserData(void* data) { userData_ = data; }
  void* GetUserData() const { return userData_; }
  // Toggles the check state of a CanChecked item and raises its checked or unchecked event.
  void ToggleChecked();

  static const PropertyTableRow* GetPropertyRows(size_t* count);
  static void RegisterProperties();

 private:
  friend class QulMenu;
  std::wstring icon_, header_, gesture_, moreIcon_;
  std::string accessLetter_;
  DRect arranged_{0, 0, 0, 0};
  QulMenu* menu_ = nullptr;     // uncounted
  QulMenu* subMenu_ = nullptr;  // one reference
  Window* pendingWindow_ = nullptr;
  int32_t subMenuOpen_ = 0, canChecked_ = 0, accessKey_ = 1;
  void* userData_ = nullptr;
};

class ItemContentPresenter : public Element {
 public:
  ItemContentPresenter() = default;
  ~ItemContentPresenter() override;
  TypeId GetTypeId() const override { return kTypeItemContentPresenter; }
  Object* Clone() override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;
  void ApplySizeLimits(DPOINT*) override {}

  void SetMenu(QulMenu* menu) { menu_ = menu; }
  QulMenu* GetMenu() const { return menu_; }
  void SetDisplayOffset(double distance, int32_t towardEnd);
  void StartScroll(int32_t towardEnd, double distance);
  void StopScroll();
  int32_t IsAnimating() const { return animating_; }
  double GetCommittedOffset() const { return committed_; }
  double GetDisplayedOffset() const { return displayed_; }
  void SetCommittedOffset(double v) { committed_ = v; }
  void SetDisplayedOffset(double v);
  static void OnTick(Object* listener, EventManager* sender, EventArgs* args);

 private:
  QulMenu* menu_ = nullptr;  // uncounted
  double committed_ = 0, displayed_ = 0, distance_ = 0;
  int64_t start_ = 0;
  double duration_ = 0.4;
  int32_t towardEnd_ = 1, animating_ = 0;
};

// The first item presenter below the element, depth first (no reference added), or null.
ItemContentPresenter* FindItemContentPresenter(Element* element);

}  // namespace PubQuillon
