#pragma once
// The combo box (markup "ComboBox"): a box showing the current item's text on a button part (or in an
// editable text part) and its image, and a list of items that drops down in a pop-up window of its own,
// above or below the box as the screen leaves room. Its look comes from its control template, whose
// parts it finds by name: "cb_root" (the pointer surface), "cb_BtnDown" (the arrow), "btn_Edit" (the
// text), "cb_Edit" (the editable text: a framework text box or a native one), "edt_Pic" (the image),
// "cb_Panel" holding "cb_ListPanel" (the drop-down's content) with the list grid "cb_ComboGrid" inside.
// The list grid is an ordinary template grid whose data object is the box's item list and whose item
// customiser is the box's item delegate; each item element shows "_itemText", "_itemPic", "_roll" (the
// list's focused item) and "_push" (the selected item). The behaviour lives in the box's logic object.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/core/EventArgs.h"
#include "ui/items/DataContainer.h"
#include "ui/window/Element.h"

namespace PubQuillon {

class ComboBox;
class ImageThumb;
class MarkupLoader;
class TemplateGrid;
class Window;

inline constexpr TypeId kTypeComboBox = 112;
inline constexpr TypeId kTypeComboBoxItem = 1;

inline constexpr EventId kEventComboDropDownOpening = 0x700001;
inline constexpr EventId kEventComboDropDownClosed = 0x700002;
inline constexpr EventId kEventComboSelectionChanged = 0x700003;
inline constexpr EventId kEventComboEditTextChanged = 0x700004;
inline constexpr EventId kEventComboEditCommitted = 0x700005;
inline constexpr EventId kEventComboEditFocused = 0x700006;
inline constexpr EventId kEventComboEditUnfocused = 0x700007;
inline constexpr EventId kEventComboOutsidePressed = 0x700008;

// Rectangle of screen pixels.
struct ComboRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ComboRect&) const = default;
};

// Where the drop-down goes: the rectangle of the box and its list together, the window's screen
// position, and whether it opened below the box.
struct ComboDropDownPlacement {
  ComboRect rect;
  DPOINT position{0, 0};
  int32_t below = 0;
};

// The box at screen point (sx, sy), (w1, h1) its size and h2 the list's height in pixels: below when the
// box prefers it (or above has no room on the screen) and below fits; otherwise above.
ComboDropDownPlacement PlaceComboDropDown(double sx, double sy, double w1, double h1, double h2,
                                          double screenHeight, int32_t dropShowPos);

class ComboBoxEventArgs : public EventArgs {
 public:
  ComboBoxEventArgs(EventId id, ComboBox* sender, Object* originalSource, const wchar_t* text);
  const wchar_t* GetText() const { return text_; }  // valid while the event is dispatched; may be null
  void SetPoint(double x, double y) { point_ = {x, y}; }
  const DPOINT& GetPoint() const { return point_; }

 private:
  const wchar_t* text_;
  DPOINT point_{0, 0};
};

class ComboBoxItem : public Object {
 public:
  ComboBoxItem() = default;
  ~ComboBoxItem() override;
  TypeId GetTypeId() const override { return kTypeComboBoxItem; }
  void SetText(const wchar_t* text) { text_ = text ? text : L""; }
  const wchar_t* GetText() const { return text_.c_str(); }
  void SetData(uintptr_t data) { data_ = data; }
  uintptr_t GetData() const { return data_; }
  int32_t SetImage(ImageThumb* image);
  ImageThumb* GetImage() const;  // reference added

 private:
  ImageThumb* image_ = nullptr;  // one reference
  std::wstring text_;
  uintptr_t data_ = 0;
};

// The items of a box, in order, each held with one reference: the list grid's data object.
class CComboBoxList : public QulArray {
 public:
  CComboBoxList() = default;
  CComboBoxList(const CComboBoxList&) = delete;
  CComboBoxList& operator=(const CComboBoxList&) = delete;
  HRESULT QueryInterface(plat::REFIID iid, void** out) override;  // E_NOTIMPL for everything
  uint32_t AddRef() override { return static_cast<uint32_t>(++refs_); }
  uint32_t Release() override;
  int32_t GetCount() override { return static_cast<int32_t>(items_.size()); }
  MyApp::IUnknown* GetAt(int32_t index) override;  // the item, reference added; null outside the list
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  ComboBoxItem* Peek(int32_t index) const;  // no reference added
  int32_t Add(ComboBoxItem* item);
  int32_t Remove(ComboBoxItem* item);
  int32_t Insert(int32_t index, ComboBoxItem* item);
  int32_t RemoveAt(int32_t index);
  int32_t ClearItems();  // each item loses its image, then its reference
  int32_t IndexOf(const ComboBoxItem* item) const;

 protected:
  ~CComboBoxList() override { ClearItems(); }

 private:
  std::vector<ComboBoxItem*> items_;
  std::atomic<int32_t> refs_{1};
};

class CComboBoxLogic;

// The list grid's item customiser: fills each item element from its item and follows the pointer.
class CCBItemDelegate : public IDCDataItemUICustomize {
 public:
  explicit CCBItemDelegate(CComboBoxLogic* logic) : logic_(logic) {}
  CCBItemDelegate(const CCBItemDelegate&) = delete;
  CCBItemDelegate& operator=(const CCBItemDelegate&) = delete;
  HRESULT QueryInterface(plat::REFIID iid, void** out) override;
  uint32_t AddRef() override { return static_cast<uint32_t>(++refs_); }
  uint32_t Release() override;
  void UpdateItem(Element* grid, int32_t index, Element* presenter) override;
  void BindItem(Element* grid, int32_t index, Element* presenter) override;
  void UnbindItem(Element* grid, int32_t index, Element* presenter) override;
  void Forget() { logic_ = nullptr; }

 protected:
  ~CCBItemDelegate() override = default;

 private:
  // The item element's PropertyChanged; the listener is the logic.
  static void OnItemPropertyChanged(Object* listener, EventManager* sender, EventArgs* args);

  CComboBoxLogic* logic_;  // not counted
  std::atomic<int32_t> refs_{1};
};

// The listener of the item elements' handlers: it names the logic without holding it, so a realised
// or pooled item element never keeps the logic (and through it the list and its grid) alive.
class CCBItemListener : public Object {
 public:
  explicit CCBItemListener(CComboBoxLogic* logic) : logic(logic) {}
  CComboBoxLogic* logic;  // not counted; null once the logic goes
};

// The behaviour of one box: selection, the drop-down window and the reactions of the box's parts.
class CComboBoxLogic : public Object {
 public:
  explicit CComboBoxLogic(ComboBox* owner);
  ~CComboBoxLogic() override;

  CComboBoxList* GetItemList() const { return items_; }
  ComboBox* GetOwner() const { return owner_; }
  int32_t GetCurSel() const { return selection_; }
  int32_t IsOpen() const { return open_; }
  const ComboRect& GetDropDownRect() const { return rect_; }
  Window* GetDropDownWindow() const { return window_; }
  int32_t OpenedBelow() const { return below_; }

  int32_t AddItem(ComboBoxItem* item);
  int32_t InsertItem(int32_t index, ComboBoxItem* item);
  int32_t DeleteItem(int32_t index);
  int32_t RemoveItem(ComboBoxItem* item);
  void ClearItems();
  int32_t SelectIndex(int32_t index, int32_t updateText, Object* source);

  void AttachTemplate();
  void ShowDropDown(int32_t show);
  void LayoutDropDown();
  void SetButtonText(const wchar_t* text);
  void SetEditText(const wchar_t* text);
  void SetEditImage(ImageThumb* image);
  void SetEditorState(int32_t showButton, int32_t focus);
  void CommitEditText(int32_t cancel);
  int32_t IsKeyboardNavigating() const { return keyNav_; }
  int32_t IsEditShown() const { return editShown_; }
  // The box goes: close (raising the closed event only when `announce` is set: not from the box's
  // destructor) and let go of everything.
  void Forget(bool announce);

  // The box whose drop-down is open, or null.
  static ComboBox* GetOpenComboBox();

 private:
  friend class CCBItemDelegate;
  TemplateGrid* Grid() const;
  Element* EditPart() const;  // "cb_Edit" when it is one of the two text boxes
  std::wstring ReadEditText() const;
  void BindParts();
  void UnbindParts();
  void CreateDropDownWindow();
  void DestroyDropDownWindow();
  void RaiseCombo(EventId id, Object* source, const wchar_t* text);
  void CloseToButton();  // the editor state of a box closing, then close
  void MoveFocusedItem(int32_t step);
  static void OnRootTouchDown(Object* listener, EventManager* sender, EventArgs* args);
  static void OnQueryTouchStatus(Object* listener, EventManager* sender, EventArgs* args);
  static void OnDropButtonClicked(Object* listener, EventManager* sender, EventArgs* args);
  static void OnButtonClicked(Object* listener, EventManager* sender, EventArgs* args);
  static void OnButtonKeyDown(Object* listener, EventManager* sender, EventArgs* args);
  static void OnMouseHook(Object* listener, EventManager* sender, EventArgs* args);
  static void OnEditTextChanged(Object* listener, EventManager* sender, EventArgs* args);
  static void OnEditKeyDown(Object* listener, EventManager* sender, EventArgs* args);
  static void OnEditFocusChanged(Object* listener, EventManager* sender, EventArgs* args);
  static void OnListTemplateApplied(Object* listener, EventManager* sender, EventArgs* args);
  static void OnListKeyDown(Object* listener, EventManager* sender, EventArgs* args);
  static void OnListPointerMove(Object* listener, EventManager* sender, EventArgs* args);
  static void OnItemClicked(Object* listener, EventManager* sender, EventArgs* args);
  static void OnItemFocusChanged(Object* listener, EventManager* sender, EventArgs* args);

  ComboBox* owner_;  // not counted
  ComboRect rect_;
  int32_t selection_ = -1;
  int32_t keyNav_ = 0;
  int32_t open_ = 0;
  int32_t below_ = 0;
  int32_t editShown_ = 0;
  bool cutting_ = false;  // writing the cut edit text back
  DPOINT lastHover_{0, 0};
  CCBItemDelegate* delegate_;  // one reference
  Ref<CCBItemListener> itemListener_;
  CComboBoxList* items_;             // one reference
  Element* listPanel_ = nullptr;     // one reference
  Window* window_ = nullptr;         // one reference, only while open
  std::vector<Ref<Element>> bound_;  // parts that carry our handlers
  bool hooked_ = false;
};

class ComboBox : public Element {
 public:
  ComboBox();
  ~ComboBox() override;

  TypeId GetTypeId() const override { return kTypeComboBox; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  int32_t ApplyTemplate(Object* templateObject) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;

  // Items.
  int32_t GetCount() const;
  void ClearItems();
  int32_t AddItem(const wchar_t* text);
  int32_t InsertItem(int32_t index, const wchar_t* text);
  int32_t RemoveItemsByText(int32_t start, const wchar_t* text);
  int32_t DeleteItem(int32_t index);
  int32_t FindItemExact(int32_t start, const wchar_t* text) const;
  const wchar_t* GetItemText(int32_t index) const;
  int32_t SetItemText(int32_t index, const wchar_t* text);
  int32_t GetCurSel() const;
  int32_t SetCurSel(int32_t index);
  uintptr_t GetItemData(int32_t index) const;
  int32_t SetItemData(int32_t index, uintptr_t data);
  int32_t SetItemImage(int32_t index, ImageThumb* image);
  ImageThumb* GetItemImage(int32_t index) const;  // reference added

  // Text.
  void SetText(const wchar_t* text);
  int32_t GetText(wchar_t* buffer, int32_t length) const;
  const wchar_t* PeekText() const { return text_.c_str(); }
  void SetTipText(const wchar_t* text);
  const wchar_t* PeekTipText() const { return tipText_.c_str(); }

  // Drop-down.
  void ShowDropDown(int32_t show);
  int32_t IsDropDownOpen() const;
  void GetDropDownRect(ComboRect* out) const;
  void ShowEditor(int32_t focus);
  void UpdateEditorParts(int32_t showButton, int32_t selectAll, int32_t focus);

  int32_t GetEditable() const { return editable_; }
  void SetEditable(int32_t v);
  int32_t GetDropShowPos() const { return dropShowPos_; }
  void SetDropShowPos(int32_t v) { dropShowPos_ = v; }
  int32_t GetMaxShowCount() const { return maxShowCount_; }
  void SetMaxShowCount(int32_t v) { maxShowCount_ = v; }
  int32_t GetDropWidth() const { return dropWidth_; }
  void SetDropWidth(int32_t v) { dropWidth_ = v; }
  int32_t GetItemHeight() const { return itemHeight_; }
  void SetItemHeight(int32_t v) { itemHeight_ = v; }
  uint32_t GetLimitEditLen() const { return limitEditLen_; }
  void SetLimitEditLen(uint32_t v) { limitEditLen_ = v; }

  CComboBoxLogic* GetLogic() const { return logic_; }
  TemplateGrid* GetListGrid() const { return grid_; }
  // The named part of the template (no reference added), or null.
  Element* FindPart(const char* name);

 private:
  friend class CComboBoxLogic;
  void SetTextOnly(const wchar_t* text) { text_ = text ? text : L""; }

  int32_t dropShowPos_ = 0;
  int32_t maxShowCount_ = 3;
  int32_t editable_ = 0;
  int32_t dropWidth_ = 0;
  int32_t itemHeight_ = 0;
  uint32_t limitEditLen_ = 0;
  CComboBoxLogic* logic_;         // one reference; null after Clear
  TemplateGrid* grid_ = nullptr;  // one reference: "cb_ComboGrid"
  std::wstring text_;
  std::wstring tipText_;
};

}  // namespace PubQuillon
