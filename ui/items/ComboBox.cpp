/*
 * Implements a combo box in two halves: the box element holds settings, text and list grid, while
 * a logic object runs items, selection, editor and drop-down window. Calls on the box go to the
 * logic, which updates the grid's item flags along with the item list and raises the combo events.
 * ApplyTemplate finds the grid and then has the logic bind its handlers to the template's parts. A
 * global remembers the box that opened its list, for the mouse hook. Handlers of raised events may
 * clear the box, so the code holds references and checks the owner again afterwards.
 */
#include "ui/items/ComboBox.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "foundation/StringUtils.h"
#include "platform/EditControl.h"
#include "platform/NativeWindow.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/Image.h"
#include "ui/controls/ScrollBar.h"
#include "ui/controls/TextBlock.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/core/Resources.h"
#include "ui/display/ImageDsp.h"
#include "ui/input/Edit.h"
#include "ui/items/TemplateGrid.h"
#include "ui/window/Application.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

// Virtual-key codes of the keys the box reacts to.
constexpr uint32_t kKeyEnter = 13, kKeyEscape = 27, kKeySpace = 32, kKeyLeft = 37, kKeyUp = 38,
                   kKeyRight = 39, kKeyDown = 40;
// The drop-down window: layered, tool window, topmost pop-up.
constexpr uint32_t kDropDownExStyle = 0x80088;

ComboBox* g_openComboBox = nullptr;  // not counted: a box clears it when it closes or goes

// A leading # switches to hexadecimal: "#1F" gives 31, "24" gives 24. Text without leading digits
// gives 0.
int32_t ParseLongText(const std::string& text) {
  if (!text.empty() && text[0] == '#')
    return static_cast<int32_t>(std::strtol(text.c_str() + 1, nullptr, 16));
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

uint32_t ParseDwordText(const std::string& text) {
  if (!text.empty() && text[0] == '#')
    return static_cast<uint32_t>(std::strtoul(text.c_str() + 1, nullptr, 16));
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// Neither pointer may be null, as a wstring_view cannot be made from one.
bool SameTextNoCase(const wchar_t* a, const wchar_t* b) {
  return MyApp::CompareNoCase(std::wstring_view(a), std::wstring_view(b)) == 0;
}

}  // namespace

// Opens below when the list fits on the screen there and either that side is preferred or there is
// no room above; otherwise above. With the box at y 500, 24 high, and a list of 200, a screen of
// 1080 puts the list at 524; a screen of 700 cannot hold its end at 724, so it goes to 300.
ComboDropDownPlacement PlaceComboDropDown(double sx, double sy, double w1, double h1, double h2,
                                          double screenHeight, int32_t dropShowPos) {
  ComboDropDownPlacement p;
  const int32_t above = static_cast<int32_t>(sy - h2);
  const int32_t below = static_cast<int32_t>(sy + h1);
  p.rect.left = static_cast<int32_t>(sx);
  p.rect.right = static_cast<int32_t>(p.rect.left + w1);
  if ((dropShowPos == 0 || above < 0) && screenHeight >= below + h2) {
    // The rectangle spans box and list together, here 500 to 724, while the position is that of
    // the list alone. The mouse hook therefore counts the box as inside.
    p.rect.top = static_cast<int32_t>(below - h1);
    p.rect.bottom = static_cast<int32_t>(below + h2);
    p.position = {sx, static_cast<double>(below)};
    p.below = 1;
  } else {
    p.rect.top = above;
    p.rect.bottom = static_cast<int32_t>(above + h2 + h1);
    p.position = {sx, static_cast<double>(above)};
  }
  return p;
}

ComboBoxEventArgs::ComboBoxEventArgs(EventId id, ComboBox* sender, Object* originalSource,
                                     const wchar_t* text)
    : EventArgs(id, sender), text_(text) {
  SetOriginalSource(originalSource);
}

// ---- Items ----

ComboBoxItem::~ComboBoxItem() {
  if (image_) image_->Release();
}

int32_t ComboBoxItem::SetImage(ImageThumb* image) {
  // The new image is counted before the old one is released, so setting the same image again
  // cannot destroy it in between.
  if (image) image->AddRef();
  if (image_) image_->Release();
  image_ = image;
  return 1;
}

// Hands out a counted reference, which the caller must release.
ImageThumb* ComboBoxItem::GetImage() const {
  if (image_) image_->AddRef();
  return image_;
}

HRESULT CComboBoxList::QueryInterface(plat::REFIID, void**) {
  return plat::E_NOTIMPL;
}

uint32_t CComboBoxList::Release() {
  // The count is kept in a local because the object may be gone by the return.
  const int32_t n = --refs_;
  if (n == 0) delete this;
  return static_cast<uint32_t>(n);
}

// The result is not counted: it stays valid while the list or someone else holds the item. An
// index out of range gives null, so callers can pass -1 for no selection.
ComboBoxItem* CComboBoxList::Peek(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

MyApp::IUnknown* CComboBoxList::GetAt(int32_t index) {
  return AddRefed(Peek(index));
}

int32_t CComboBoxList::Add(ComboBoxItem* item) {
  if (!item) return -1;
  item->AddRef();
  items_.push_back(item);
  return Count() - 1;
}

// Removes the first entry that is this very object and answers where it was, or -1. The list's
// reference goes with it, so the item may not outlive the call unless the caller holds it.
int32_t CComboBoxList::Remove(ComboBoxItem* item) {
  const int32_t index = IndexOf(item);
  if (index < 0) return -1;
  items_.erase(items_.begin() + index);
  item->Release();
  return index;
}

int32_t CComboBoxList::Insert(int32_t index, ComboBoxItem* item) {
  // An index equal to the count is allowed and appends.
  if (!item || index < 0 || index > Count()) return 0;
  item->AddRef();
  items_.insert(items_.begin() + index, item);
  return 1;
}

int32_t CComboBoxList::RemoveAt(int32_t index) {
  ComboBoxItem* item = Peek(index);
  if (!item) return 0;
  items_.erase(items_.begin() + index);
  item->Release();
  return 1;
}

int32_t CComboBoxList::ClearItems() {
  // The items move to a local first, so the list is already empty while they are released. Each
  // one loses its image even if somebody else still holds the item.
  std::vector<ComboBoxItem*> items = std::move(items_);
  items_.clear();
  for (ComboBoxItem* item : items) {
    item->SetImage(nullptr);
    item->Release();
  }
  return 1;
}

int32_t CComboBoxList::IndexOf(const ComboBoxItem* item) const {
  if (!item) return -1;
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == item) return static_cast<int32_t>(i);
  return -1;
}

// ---- Logic ----

CComboBoxLogic::CComboBoxLogic(ComboBox* owner)
    : owner_(owner),
      delegate_(new CCBItemDelegate(this)),
      itemListener_(Make<CCBItemListener>(this)),
      items_(new CComboBoxList) {}

// Forget raises no events here. The row listener and the delegate can outlive the logic, as row
// elements or the grid may still hold them, so both are cut off from it before the references go.
CComboBoxLogic::~CComboBoxLogic() {
  Forget(false);
  itemListener_->logic = nullptr;
  if (delegate_) {
    delegate_->Forget();
    delegate_->Release();
  }
  if (items_) items_->Release();
}

ComboBox* CComboBoxLogic::GetOpenComboBox() {
  return g_openComboBox;
}

TemplateGrid* CComboBoxLogic::Grid() const {
  return owner_ ? owner_->grid_ : nullptr;
}

Element* CComboBoxLogic::EditPart() const {
  if (!owner_) return nullptr;
  Element* edit = owner_->FindPart("cb_Edit");
  return dynamic_cast<Edit2*>(edit) || dynamic_cast<Edit*>(edit) ? edit : nullptr;
}

// Asks for the length first, then reads into a buffer with one extra place for the terminator.
// Empty when there is no edit part.
std::wstring CComboBoxLogic::ReadEditText() const {
  Element* part = EditPart();
  std::wstring text;
  auto read = [&text](auto* edit) {
    const int32_t n = edit->GetText(nullptr, 0);  // both kinds answer the length for a null buffer
    if (n <= 0) return;
    text.resize(static_cast<size_t>(n) + 1);
    edit->GetText(text.data(), n + 1);
  };
  if (auto* edit2 = dynamic_cast<Edit2*>(part))
    read(edit2);
  else if (auto* edit = dynamic_cast<Edit*>(part))
    read(edit);
  // Cuts the terminator's place off again: "abc" was read into four characters and becomes three.
  text.resize(std::wcslen(text.c_str()));
  return text;
}

// Cuts the logic off from its box and gives up window, items, handlers and list panel. With
// `announce` an open list is closed through ShowDropDown, so the closed event is raised. A second
// call, as from the destructor, finds nothing left to do.
void CComboBoxLogic::Forget(bool announce) {
  if (window_ && announce) ShowDropDown(0);
  DestroyDropDownWindow();
  open_ = 0;
  rect_ = ComboRect{};
  // Compared with the owner, so that a list opened by another box stays registered.
  if (g_openComboBox == owner_) g_openComboBox = nullptr;
  ClearItems();
  UnbindParts();
  if (listPanel_) {
    Element* panel = listPanel_;
    listPanel_ = nullptr;
    Object::Dispose(panel);
  }
  // Last, because the steps above still reach the grid and the parts through the owner.
  owner_ = nullptr;
}

// The handlers run before this returns and may clear the box, which sets owner_ to null. Callers
// that go on afterwards have to check it again.
void CComboBoxLogic::RaiseCombo(EventId id, Object* source, const wchar_t* text) {
  if (!owner_) return;
  auto args = Make<ComboBoxEventArgs>(id, owner_, source, text);
  owner_->RaiseRoutedEvent(args.Get());
}

int32_t CComboBoxLogic::AddItem(ComboBoxItem* item) {
  if (!item || !items_) return -1;
  const int32_t index = items_->Add(item);
  // The grid keeps a flag per item, so each change of the list is repeated there at the same
  // index.
  if (TemplateGrid* grid = Grid(); grid && index >= 0) {
    grid->InsertItemFlag(index);
    grid->NotifyItemChanged(index);
  }
  return index;
}

int32_t CComboBoxLogic::InsertItem(int32_t index, ComboBoxItem* item) {
  if (!items_ || !items_->Insert(index, item)) return 0;
  if (TemplateGrid* grid = Grid()) {
    grid->InsertItemFlag(index);
    grid->NotifyItemChanged(index);
    // The selection stays on the same item: with index 2 selected, an insert at 1 makes it 3.
    if (selection_ >= index) ++selection_;
  }
  return 1;
}

int32_t CComboBoxLogic::DeleteItem(int32_t index) {
  if (!items_ || !items_->RemoveAt(index)) return 0;
  if (TemplateGrid* grid = Grid()) {
    grid->RemoveItemFlag(index);
    // An item removed before the selected one moves it up: with index 3 selected, deleting 1 makes
    // it 2.
    if (index < selection_) --selection_;
  }
  return 1;
}

int32_t CComboBoxLogic::RemoveItem(ComboBoxItem* item) {
  if (!items_) return -1;
  const int32_t index = items_->Remove(item);
  if (TemplateGrid* grid = Grid(); grid && index >= 0) grid->RemoveItemFlag(index);
  return index;
}

void CComboBoxLogic::ClearItems() {
  // The list is emptied before the grid reloads, so the grid finds no items to show.
  if (items_) items_->ClearItems();
  if (TemplateGrid* grid = Grid()) grid->ReloadItems();
  selection_ = -1;
}

// Selects an item and answers the previous index, or -1 for an index out of range. With
// `updateText` the item's text and image go to the box first, so a handler of the selection event
// already reads the new text.
int32_t CComboBoxLogic::SelectIndex(int32_t index, int32_t updateText, Object* source) {
  if (!items_ || index < 0 || index >= items_->Count()) return -1;
  // A handler may clear the box and drop its reference to the logic; this one keeps the members
  // usable to the end.
  Ref<CComboBoxLogic> self(this);
  const int32_t previous = selection_;
  if (updateText)
    if (ComboBoxItem* item = items_->Peek(index)) {
      if (ImageThumb* image = item->GetImage()) {
        SetEditImage(image);
        image->Release();
      }
      if (owner_) owner_->SetTextOnly(item->GetText());
      SetButtonText(item->GetText());
    }
  // Selecting the same item again raises no event, though its text has been applied again.
  if (index != selection_) {
    selection_ = index;
    RaiseCombo(kEventComboSelectionChanged, source, nullptr);
  }
  // Fetched after the event, since Grid answers null once the owner is gone. Both rows are renewed
  // because the selection mark moves from one to the other.
  if (TemplateGrid* grid = Grid()) {
    grid->NotifyItemChanged(previous);
    grid->NotifyItemChanged(selection_);
  }
  return previous;
}

void CComboBoxLogic::SetButtonText(const wchar_t* text) {
  if (!owner_) return;
  if (auto* button = dynamic_cast<Button*>(owner_->FindPart("btn_Edit")))
    button->SetContent(text ? text : L"");
}

void CComboBoxLogic::SetEditText(const wchar_t* text) {
  Element* part = EditPart();
  if (auto* edit2 = dynamic_cast<Edit2*>(part))
    edit2->SetText(text ? text : L"");
  else if (auto* edit = dynamic_cast<Edit*>(part))
    edit->SetText(text ? text : L"");
}

void CComboBoxLogic::SetEditImage(ImageThumb* image) {
  if (!owner_) return;
  if (auto* picture = dynamic_cast<Image*>(owner_->FindPart("edt_Pic"))) picture->SetImageThumb(image);
}

// Button and editor take turns: showing one hides the other. Text is selected just when the editor
// is shown, and editShown_ records the result for the key handlers and ShowDropDown.
void CComboBoxLogic::SetEditorState(int32_t showButton, int32_t focus) {
  if (!owner_) return;
  owner_->UpdateEditorParts(showButton, showButton ? 0 : 1, focus);
  editShown_ = showButton ? 0 : 1;
}

// Returns to the resting look, which is the editor for an editable box and the button otherwise,
// and then closes the list. The box is held because closing raises an event.
void CComboBoxLogic::CloseToButton() {
  if (!owner_) return;
  Ref<ComboBox> box(owner_);
  SetEditorState(owner_->GetEditable() ? 0 : 1, owner_->GetVisible());
  ShowDropDown(0);
}

// Empty text empties the box whether or not it is a cancel, but only a commit raises the event. A
// cancel with text goes back to the selected item's text; with no selected item the box's text
// stays as it is.
void CComboBoxLogic::CommitEditText(int32_t cancel) {
  if (!owner_ || !EditPart()) return;
  const std::wstring text = ReadEditText();
  if (text.empty()) {
    owner_->SetTextOnly(L"");
    if (!cancel) RaiseCombo(kEventComboEditCommitted, nullptr, nullptr);
    return;
  }
  if (cancel) {
    if (ComboBoxItem* item = items_ ? items_->Peek(selection_) : nullptr) {
      owner_->SetTextOnly(item->GetText());
      SetButtonText(item->GetText());
    }
    return;
  }
  owner_->SetTextOnly(text.c_str());
  RaiseCombo(kEventComboEditCommitted, nullptr, text.c_str());
  // The commit event may have cleared the box.
  if (owner_) SetButtonText(text.c_str());
}

void CComboBoxLogic::AttachTemplate() {
  if (!owner_) return;
  // The list panel is moved out of the template once, so the drop-down window can host it. A panel
  // from an earlier template is kept.
  if (!listPanel_)
    if (Element* holder = owner_->FindPart("cb_Panel")) {
      Element* found = nullptr;
      if (holder->FindName("cb_ListPanel", &found) && found) {
        if (Element* parent = found->GetParentElement()) parent->RemoveChild(found);
        listPanel_ = found;  // the reference FindName added
      }
    }
  BindParts();
}

void CComboBoxLogic::BindParts() {
  // Drops the earlier bindings first, so a template applied again does not leave handlers on the
  // old parts or add them twice.
  UnbindParts();
  if (Element* root = owner_->FindPart("cb_root")) {
    root->AddHandler(kEventQueryTouchStatus, this, &CComboBoxLogic::OnQueryTouchStatus);
    root->AddHandler(kEventTouchDown, this, &CComboBoxLogic::OnRootTouchDown);
    // The counted entry keeps the part alive until UnbindParts has taken the handlers off, even if
    // the template has been replaced by then.
    bound_.emplace_back(root);
  }
  if (Element* button = owner_->FindPart("btn_Edit")) {
    button->SetFocusable(1);
    button->AddHandler(kEventClicked, this, &CComboBoxLogic::OnButtonClicked);
    button->AddHandler(kEventKeyDown, this, &CComboBoxLogic::OnButtonKeyDown);
    bound_.emplace_back(button);
  }
  if (Element* arrow = owner_->FindPart("cb_BtnDown")) {
    arrow->AddHandler(kEventClicked, this, &CComboBoxLogic::OnDropButtonClicked);
    bound_.emplace_back(arrow);
  }
  if (Element* edit = EditPart()) {
    // The two kinds of edit part report typing through different events; both arrive in the same
    // handler.
    const bool framework = dynamic_cast<Edit2*>(edit) != nullptr;
    edit->AddHandler(framework ? kEventEditTextChanged : kEventNativeEditTextChanged, this,
                     &CComboBoxLogic::OnEditTextChanged);
    edit->AddHandler(kEventKeyDown, this, &CComboBoxLogic::OnEditKeyDown);
    edit->AddHandler(kEventPropertyChanged, this, &CComboBoxLogic::OnEditFocusChanged);
    if (framework) static_cast<Edit2*>(edit)->SetTipString(owner_->PeekTipText());
    bound_.emplace_back(edit);
  }
  if (TemplateGrid* grid = Grid()) {
    grid->SetFocusable(1);
    grid->SetDataSource(nullptr);
    grid->SetItemCustomizer(nullptr);
    grid->SetDataSource(items_);
    grid->SetItemCustomizer(delegate_);
    grid->AddHandler(kEventFinishedApplyTemplate, this, &CComboBoxLogic::OnListTemplateApplied);
    grid->AddHandler(kEventKeyDown, this, &CComboBoxLogic::OnListKeyDown);
    grid->AddHandler(kEventPointerHover, this, &CComboBoxLogic::OnListPointerMove);
    grid->AddHandler(kEventTemplateClicked, this, &CComboBoxLogic::OnItemClicked);
    grid->AddHandler(kEventTemplateFocused, this, &CComboBoxLogic::OnItemFocusChanged);
    grid->AddHandler(kEventTemplateUnfocused, this, &CComboBoxLogic::OnItemFocusChanged);
    bound_.emplace_back(grid);
  }
  SetEditText(owner_->PeekText());
  SetButtonText(owner_->PeekText());
  SetEditorState(owner_->GetEditable() ? 0 : 1, 0);
  // The index is the current one, so no selection event is raised. Text the box already has wins;
  // otherwise the selected item supplies it. With nothing selected the call ends at its range
  // check.
  SelectIndex(selection_, owner_->PeekText()[0] == 0 ? 1 : 0, nullptr);
}

void CComboBoxLogic::UnbindParts() {
  // bound_ does not record which part got which handlers, so the whole set is taken off each part.
  // A handler added in BindParts needs its line here too.
  for (Ref<Element>& part : bound_) {
    part->RemoveHandler(kEventQueryTouchStatus, this, &CComboBoxLogic::OnQueryTouchStatus);
    part->RemoveHandler(kEventTouchDown, this, &CComboBoxLogic::OnRootTouchDown);
    part->RemoveHandler(kEventClicked, this, &CComboBoxLogic::OnButtonClicked);
    part->RemoveHandler(kEventClicked, this, &CComboBoxLogic::OnDropButtonClicked);
    part->RemoveHandler(kEventKeyDown, this, &CComboBoxLogic::OnButtonKeyDown);
    part->RemoveHandler(kEventEditTextChanged, this, &CComboBoxLogic::OnEditTextChanged);
    part->RemoveHandler(kEventNativeEditTextChanged, this, &CComboBoxLogic::OnEditTextChanged);
    part->RemoveHandler(kEventKeyDown, this, &CComboBoxLogic::OnEditKeyDown);
    part->RemoveHandler(kEventPropertyChanged, this, &CComboBoxLogic::OnEditFocusChanged);
    part->RemoveHandler(kEventFinishedApplyTemplate, this, &CComboBoxLogic::OnListTemplateApplied);
    part->RemoveHandler(kEventKeyDown, this, &CComboBoxLogic::OnListKeyDown);
    part->RemoveHandler(kEventPointerHover, this, &CComboBoxLogic::OnListPointerMove);
    part->RemoveHandler(kEventTemplateClicked, this, &CComboBoxLogic::OnItemClicked);
    part->RemoveHandler(kEventTemplateFocused, this, &CComboBoxLogic::OnItemFocusChanged);
    part->RemoveHandler(kEventTemplateUnfocused, this, &CComboBoxLogic::OnItemFocusChanged);
    if (auto* grid = dynamic_cast<TemplateGrid*>(part.Get())) {
      grid->SetFocusable(0);
      // Lets go of the item list and the delegate, which the grid received in BindParts.
      grid->SetDataSource(nullptr);
      grid->SetItemCustomizer(nullptr);
    } else if (dynamic_cast<Button*>(part.Get()) && owner_ && part.Get() == owner_->FindPart("btn_Edit")) {
      part->SetFocusable(0);
    }
  }
  bound_.clear();
}

// ---- Drop-down window ----

void CComboBoxLogic::ShowDropDown(int32_t show) {
  // Opens or closes the list. Closing without a window does nothing and raises no event. Opening
  // runs in a fixed order: event, window, layout, show, scroll to the selection, focus.
  if (!owner_ || !items_) return;
  // Both events below can lead to the box being cleared; logic and box must last until the method
  // returns.
  Ref<CComboBoxLogic> self(this);
  Ref<ComboBox> box(owner_);
  if (!show) {
    if (!window_) return;
    // Window, open flag, global and rectangle are reset before the closed event, so a handler
    // finds the list closed and could open it again.
    DestroyDropDownWindow();
    if (auto* edit = dynamic_cast<Edit2*>(EditPart())) edit->SetKeepFocus(0);
    open_ = 0;
    if (g_openComboBox == owner_) g_openComboBox = nullptr;
    rect_ = ComboRect{};
    RaiseCombo(kEventComboDropDownClosed, nullptr, nullptr);
    return;
  }
  // Raised before the window is made and laid out, so a handler can still fill the list and the
  // height will count the new items.
  RaiseCombo(kEventComboDropDownOpening, nullptr, nullptr);
  if (!owner_) return;
  if (!open_) {
    DestroyDropDownWindow();
    CreateDropDownWindow();
  }
  TemplateGrid* grid = Grid();
  if (!grid) return;
  // Has to come before Show, as a new window starts at one by one.
  LayoutDropDown();
  if (window_) {
    if (listPanel_) listPanel_->SetVisible(1);
    window_->Show(1);
    grid->ScrollToItem(selection_);
    open_ = 1;
    // The text box keeps the keyboard focus while the list's window takes the system's.
    if (auto* edit = dynamic_cast<Edit2*>(EditPart())) edit->SetKeepFocus(1);
  }
  // With the editor shown, the focus goes there with the caret at the end, so typing can go on
  // while the list is open. Otherwise the list grid takes the focus and receives the arrow keys.
  if (editShown_) {
    owner_->UpdateEditorParts(0, 0, 1);
  } else {
    owner_->UpdateEditorParts(owner_->GetEditable() ? 0 : 1, 0, 0);
    if (Application* app = GetApplication()) app->SetFocusedElement(grid);
  }
  g_openComboBox = owner_;
}

// Makes the window, hands it the list panel and starts listening for mouse input everywhere on the
// screen. Size and position come later from LayoutDropDown.
void CComboBoxLogic::CreateDropDownWindow() {
  Application* app = GetApplication();
  if (!app) return;
  Window* w = nullptr;
  app->CreateWindow(static_cast<uint32_t>(plat::WS_POPUP), kDropDownExStyle, L"QulComboDDList", 0, 0, 1, 1,
                    nullptr, &w);
  if (!w) return;
  window_ = w;
  if (listPanel_) {
    // Out of the box's tree the list no longer reaches the dictionaries above it: the box's own one
    // and then those of its ancestors, nearest first, are searched after the list's own entries.
    Ref<Resources> list = Adopt(listPanel_->GetOrCreateResources());
    auto merge = [&list](Resources* dictionary) {
      if (!list || !dictionary || dictionary == list.Get()) return;
      // The panel keeps its resources from one opening to the next, so dictionaries merged earlier
      // are skipped instead of piling up.
      for (int32_t i = 0; i < list->GetMergedCount(); ++i) {
        Ref<Resources> m = Adopt(list->GetMergedAt(i));
        if (m.Get() == dictionary) return;
      }
      list->InsertMerged(list->GetMergedCount(), dictionary);
    };
    Ref<Resources> own = Adopt(owner_->GetOrCreateResources());
    merge(own.Get());
    for (Element* above = owner_->GetParentElement(); above; above = above->GetParentElement())
      merge(above->PeekResources());
    window_->SetContent(listPanel_, 0);
  }
  app->AddHandler(kEventLLMouseHook, this, &CComboBoxLogic::OnMouseHook);
  app->StartPopupTracking();
  // Tells DestroyDropDownWindow that handler and popup tracking were started, so that they are
  // stopped once and only if they were.
  hooked_ = true;
}

void CComboBoxLogic::DestroyDropDownWindow() {
  if (hooked_)
    if (Application* app = GetApplication()) {
      app->RemoveHandler(kEventLLMouseHook, this, &CComboBoxLogic::OnMouseHook);
      app->StopPopupTracking();
    }
  hooked_ = false;
  if (!window_) return;
  Window* w = window_;
  // Cleared before the teardown, so a call that comes back here meanwhile finds no window to
  // destroy again.
  window_ = nullptr;
  if (listPanel_) listPanel_->SetVisible(0);
  w->Show(0);
  // Takes the list panel out before the window is disposed; the panel is used again at the next
  // opening.
  w->SetContent(nullptr, 0);
  Object::Dispose(w);
}

// Works out the size of the list from rows, item height and margins, then places it at the box. It
// runs before each showing and again once the grid's template is applied.
void CComboBoxLogic::LayoutDropDown() {
  TemplateGrid* grid = Grid();
  if (!window_ || !owner_ || !grid) return;
  const int32_t count = items_ ? items_->Count() : 0;
  // With a maximum of 8, three items give three rows, twenty give eight, and an empty list still
  // gives one.
  const int32_t rows = std::max(std::min(owner_->GetMaxShowCount(), count), 1);
  // Zero means that the setting was not given, and the box's own width or height is used instead.
  const double width = owner_->GetDropWidth() ? owner_->GetDropWidth() : owner_->GetActualWidth();
  const double rowHeight = owner_->GetItemHeight() ? owner_->GetItemHeight() : owner_->GetActualHeight();
  grid->SetTemplateHeight(static_cast<int32_t>(rowHeight));
  grid->SetTemplateWidth(width);
  grid->SetOverscrollRatio(0);
  grid->SetFlickDecelerationRatio(rowHeight);
  int32_t sw = 0, sh = 0;
  plat::GetWindowSystem().GetScreenSize(&sw, &sh);
  const DPOINT box = owner_->LocalToWindowSize(width, owner_->GetActualHeight());
  DRect gm{0, 0, 0, 0}, pm{0, 0, 0, 0};
  grid->GetMargin(&gm);
  if (TGContentPresenter* presenter = grid->GetPresenter()) presenter->GetMargin(&pm);
  const double popupWidth = width + pm.left + pm.right;
  // Three rows of 24 with grid margins of 1 and presenter margins of 2 on both sides make 72 + 2 +
  // 4 = 78. The grid itself gets 76, since its own margins lie outside its height.
  const double popupHeight = rows * rowHeight + gm.top + gm.bottom + pm.top + pm.bottom;
  // Box and list are converted to window units for comparison with the screen height; the sizes
  // given to the grid and to SetPlacement stay unconverted.
  const DPOINT popup = owner_->LocalToWindowSize(popupWidth, popupHeight);
  grid->SetHeight(popupHeight - gm.top - gm.bottom);
  grid->SetWidth(popupWidth - gm.left - gm.right);
  DPOINT screen{0, 0};
  const DPOINT local = owner_->LocalToWindow({owner_->GetActualX(), owner_->GetActualY()});
  if (Window* own = owner_->GetWindow()) own->ClientToScreen(&local, &screen);
  const ComboDropDownPlacement p =
      PlaceComboDropDown(screen.x, screen.y, box.x, box.y, popup.y, sh, owner_->GetDropShowPos());
  rect_ = p.rect;
  below_ = p.below;
  DPOINT position{0, 0};
  // The placement was worked out in screen coordinates and goes back to those of the window before
  // it is applied.
  window_->ScreenToClient(&p.position, &position);
  const DPOINT size{popupWidth, popupHeight};
  window_->SetPlacement(&position, &size);
}

// ---- Input ----

namespace {

// Null for a listener of another type or a logic without an item list. It does not check the
// owner, so handlers that need the box test that themselves.
CComboBoxLogic* LiveLogic(Object* listener) {
  auto* logic = dynamic_cast<CComboBoxLogic*>(listener);
  return logic && logic->GetItemList() ? logic : nullptr;
}

// The logic of a box that is shown: the key handlers act only then.
CComboBoxLogic* VisibleBoxLogic(Object* listener) {
  CComboBoxLogic* logic = LiveLogic(listener);
  return logic && logic->GetOwner() && logic->GetOwner()->IsVisible() ? logic : nullptr;
}

}  // namespace

void CComboBoxLogic::OnQueryTouchStatus(Object*, EventManager*, EventArgs* args) {
  auto* query = dynamic_cast<QueryTouchStatusEventArgs*>(args);
  if (!query) return;
  // Adds one bit and keeps those that others have set.
  query->SetStatus(query->GetStatus() | 2);
  query->SetHandled(1);
}

// In a box that cannot be edited the press toggles the list. In an editable one it closes the list
// and puts the focus into the editor.
void CComboBoxLogic::OnRootTouchDown(Object* listener, EventManager*, EventArgs*) {
  CComboBoxLogic* logic = LiveLogic(listener);
  if (!logic || !logic->owner_) return;
  Ref<CComboBoxLogic> hold(logic);
  if (!logic->owner_->GetEditable()) {
    logic->ShowDropDown(logic->open_ ? 0 : 1);
  } else {
    logic->ShowDropDown(0);
    logic->SetEditorState(0, 1);
  }
}

void CComboBoxLogic::OnDropButtonClicked(Object* listener, EventManager*, EventArgs* args) {
  CComboBoxLogic* logic = LiveLogic(listener);
  if (!logic || !logic->owner_) return;
  args->SetHandled(1);
  logic->ShowDropDown(logic->open_ ? 0 : 1);
}

// With editing allowed the button gives way to the editor; otherwise it toggles the list.
void CComboBoxLogic::OnButtonClicked(Object* listener, EventManager*, EventArgs*) {
  CComboBoxLogic* logic = LiveLogic(listener);
  if (!logic || !logic->owner_) return;
  if (logic->owner_->GetEditable())
    logic->SetEditorState(0, 1);
  else
    logic->ShowDropDown(logic->open_ ? 0 : 1);
}

void CComboBoxLogic::OnButtonKeyDown(Object* listener, EventManager*, EventArgs* args) {
  auto* key = dynamic_cast<KeyEventArgs*>(args);
  CComboBoxLogic* logic = key ? VisibleBoxLogic(listener) : nullptr;
  if (!logic) return;
  Ref<CComboBoxLogic> hold(logic);
  switch (key->GetKey()) {
    case kKeyEnter:
    case kKeyLeft:
    case kKeyUp:
    case kKeyRight:
    case kKeyDown:
      // While the editor is shown, these keys are left to it.
      if (logic->editShown_) break;
      logic->ShowDropDown(logic->open_ ? 0 : 1);
      if (logic->open_)
        if (Application* app = GetApplication(); app && logic->Grid()) app->SetFocusedElement(logic->Grid());
      break;
    case kKeyEscape:
      logic->CloseToButton();
      break;
    case kKeySpace:
      // Space starts editing, so it has no effect here in a box that cannot be edited.
      if (logic->owner_->GetEditable()) {
        logic->ShowDropDown(0);
        logic->SetEditorState(0, 1);
      }
      break;
    default:
      break;
  }
}

// Moves the highlighted row one step and copies its text to the box. selection_ is left alone, so
// the choice becomes final only with Enter, Space or a click.
void CComboBoxLogic::MoveFocusedItem(int32_t step) {
  TemplateGrid* grid = Grid();
  if (!grid || !items_) return;
  const int32_t i = grid->GetFocusedItem();
  const int32_t next = i + step;
  // Stops at both ends without wrapping: with three items, Down on index 2 does nothing. With no
  // focused row, an index of -1, Down goes to the first one and Up does nothing.
  if (step < 0 ? i <= 0 : i >= items_->Count() - 1) return;
  // Set before the list scrolls. A row that slides under a resting pointer reports mouse-over, and
  // OnItemPropertyChanged would otherwise take the highlight back; real pointer movement clears
  // the flag.
  keyNav_ = 1;
  grid->SetFocusedItem(next);
  if (ComboBoxItem* item = items_->Peek(next))
    if (owner_) owner_->SetText(item->GetText());
  grid->ScrollToItem(next);
}

void CComboBoxLogic::OnListKeyDown(Object* listener, EventManager*, EventArgs* args) {
  auto* key = dynamic_cast<KeyEventArgs*>(args);
  CComboBoxLogic* logic = key ? VisibleBoxLogic(listener) : nullptr;
  if (!logic) return;
  Ref<CComboBoxLogic> hold(logic);
  switch (key->GetKey()) {
    case kKeyEnter:
    case kKeySpace:
      if (TemplateGrid* grid = logic->Grid()) {
        Ref<Object> source = Adopt(key->GetOriginalSource());  // the getter adds a reference
        // Takes the highlighted row as the selection with its text. The list is closed afterwards,
        // also when no row was highlighted and the index was rejected.
        logic->SelectIndex(grid->GetFocusedItem(), 1, source.Get());
      }
      logic->CloseToButton();
      break;
    case kKeyEscape:
      logic->CloseToButton();
      break;
    case kKeyUp:
    case kKeyDown:
      logic->MoveFocusedItem(key->GetKey() == kKeyUp ? -1 : 1);
      key->SetHandled(1);
      break;
    default:
      break;
  }
}

void CComboBoxLogic::OnEditKeyDown(Object* listener, EventManager* sender, EventArgs* args) {
  auto* key = dynamic_cast<KeyEventArgs*>(args);
  CComboBoxLogic* logic = key ? VisibleBoxLogic(listener) : nullptr;
  if (!logic) return;
  Element* edit = logic->EditPart();
  // Ignores key events whose sender is not the current edit part.
  if (!edit || sender != edit) return;
  Ref<CComboBoxLogic> hold(logic);
  switch (key->GetKey()) {
    case kKeyEnter:
      if (!edit->IsFocused()) break;
      // The commit must come before the close: when the editor loses the focus, its handler writes
      // the box's text back into it, so the typed text has to be stored by then.
      logic->CommitEditText(0);
      logic->CloseToButton();
      break;
    case kKeyEscape:
      logic->CommitEditText(1);
      logic->CloseToButton();
      break;
    case kKeySpace:
      if (!edit->IsFocused()) logic->SetEditorState(0, 1);
      break;
    case kKeyUp:
    case kKeyDown:
      // On a closed list the arrow just opens it; the highlight moves from the next press on.
      if (logic->open_)
        logic->MoveFocusedItem(key->GetKey() == kKeyUp ? -1 : 1);
      else
        logic->ShowDropDown(1);
      break;
    default:
      break;
  }
}

// Takes typed text over into the box and the button and raises the changed event. Empty text is
// reported as null and leaves the button as it is.
void CComboBoxLogic::OnEditTextChanged(Object* listener, EventManager*, EventArgs*) {
  CComboBoxLogic* logic = LiveLogic(listener);
  if (!logic || !logic->owner_ || logic->cutting_) return;
  Ref<CComboBoxLogic> hold(logic);
  std::wstring text = logic->ReadEditText();
  if (text.empty()) {
    logic->owner_->SetTextOnly(L"");
    logic->RaiseCombo(kEventComboEditTextChanged, nullptr, nullptr);
    return;
  }
  // A limit of 0 means none. With a limit of 5, "abcdefg" becomes "abcde" in the editor and in the
  // box.
  const uint32_t limit = logic->owner_->GetLimitEditLen();
  if (limit > 0 && text.size() > limit) {
    text.resize(limit);
    // A native control reports the cut text as a change of its own: this call answers for both.
    logic->cutting_ = true;
    logic->SetEditText(text.c_str());
    logic->cutting_ = false;
    // Writing to the editor can run other handlers, so the owner is checked again.
    if (!logic->owner_) return;
  }
  logic->owner_->SetTextOnly(text.c_str());
  logic->SetButtonText(text.c_str());
  logic->RaiseCombo(kEventComboEditTextChanged, nullptr, text.c_str());
}

// Reacts to the focus property of the edit part alone. Losing the focus restores the resting look
// from the box's text; gaining it shows the editor in place of the button.
void CComboBoxLogic::OnEditFocusChanged(Object* listener, EventManager*, EventArgs* args) {
  CComboBoxLogic* logic = LiveLogic(listener);
  auto* change = dynamic_cast<PropertyChgArgs*>(args);
  if (!logic || !change || change->GetPropertyId() != kPropIsFocused || !logic->owner_) return;
  Element* edit = logic->EditPart();
  if (!edit) return;
  Ref<CComboBoxLogic> hold(logic);
  if (!edit->IsFocused()) {
    // Raised before the text is written back, so a handler can still change the box's text and
    // have that appear in the editor.
    logic->RaiseCombo(kEventComboEditUnfocused, nullptr, nullptr);
    if (!logic->owner_) return;
    logic->SetEditText(logic->owner_->PeekText());
    logic->SetButtonText(logic->owner_->PeekText());
    logic->SetEditorState(logic->owner_->GetEditable() ? 0 : 1, 0);
    return;
  }
  if (auto* native = dynamic_cast<Edit*>(edit)) {
    // A native edit has a window of its own, which needs the system focus besides that of the
    // element.
    if (Element* button = logic->owner_->FindPart("btn_Edit")) button->SetVisible(0);
    if (plat::HWND control = native->GetWindowHandle()) plat::SetFocus(control);
  } else {
    // Focus is asked for only if the editor was not yet shown; one that already has it would
    // otherwise be given it again from within its own focus event.
    logic->SetEditorState(0, logic->editShown_ ? 0 : 1);
  }
  logic->RaiseCombo(kEventComboEditFocused, nullptr, nullptr);
  // An empty list is not left open while the user types.
  if (logic->items_ && logic->items_->Count() == 0) logic->ShowDropDown(0);
}

void CComboBoxLogic::OnListTemplateApplied(Object* listener, EventManager*, EventArgs*) {
  CComboBoxLogic* logic = LiveLogic(listener);
  TemplateGrid* grid = logic ? logic->Grid() : nullptr;
  if (!grid) return;
  if (!grid->GetScrollBarName().empty()) {
    Element* found = nullptr;
    if (grid->FindName(grid->GetScrollBarName().c_str(), &found) && found) {
      Ref<Element> held = Adopt(found);
      if (auto* bar = dynamic_cast<ScrollBar*>(found)) {
        // One step of the scroll bar is one row, with the same fallback to the box's height as in
        // the layout.
        const int32_t h = logic->owner_->GetItemHeight();
        bar->SetSmallChange(h ? h : logic->owner_->GetActualHeight());
      }
    }
  }
  // The presenter's margins count only once the grid has a presenter, so the size is worked out
  // again after its template is applied.
  logic->LayoutDropDown();
}

void CComboBoxLogic::OnListPointerMove(Object* listener, EventManager*, EventArgs* args) {
  CComboBoxLogic* logic = LiveLogic(listener);
  if (!logic) return;
  if (auto* touch = dynamic_cast<TouchEventArgs*>(args)) {
    const DPOINT& p = touch->GetPosition();
    // An event at the same position is not a movement of the mouse. It leaves keyNav_ set, so
    // scrolling by key under a resting pointer does not give the highlight back to the mouse.
    if (p.x != logic->lastHover_.x || p.y != logic->lastHover_.y) {
      logic->keyNav_ = 0;
      logic->lastHover_ = p;
    }
  }
  args->SetHandled(1);
}

// Takes the clicked row as the selection. It sets the index itself instead of calling SelectIndex,
// so a click on the row already selected raises the selection event too.
void CComboBoxLogic::OnItemClicked(Object* listener, EventManager*, EventArgs* args) {
  CComboBoxLogic* logic = LiveLogic(listener);
  auto* click = dynamic_cast<TemplateItemEventArgs*>(args);
  if (!logic || !click || !logic->owner_) return;
  Ref<CComboBoxLogic> hold(logic);
  // The event below may clear the box, and the touch event made later still names it as sender.
  Ref<ComboBox> box(logic->owner_);
  const int32_t previous = logic->selection_;
  logic->selection_ = click->GetItemIndex();
  if (TemplateGrid* grid = logic->Grid()) {
    grid->NotifyItemChanged(previous);
    grid->NotifyItemChanged(logic->selection_);
  }
  // Text, image, button and editor are filled before the selection event, so a handler sees the
  // new state in all of them.
  if (ComboBoxItem* item = logic->items_->Peek(logic->selection_)) {
    logic->owner_->SetTextOnly(item->GetText());
    if (ImageThumb* image = item->GetImage()) {
      logic->SetEditImage(image);
      image->Release();
    }
    logic->SetButtonText(logic->owner_->PeekText());
    logic->SetEditText(logic->owner_->PeekText());
  }
  Ref<Object> source = Adopt(click->GetOriginalSource());  // the getter adds a reference
  logic->RaiseCombo(kEventComboSelectionChanged, source.Get(), nullptr);
  if (!logic->owner_) return;
  if (Element* element = click->GetItemData()) {
    Element* text = nullptr;
    if (element->FindName("_itemText", &text) && text) {
      Ref<Element> held = Adopt(text);
      // Passes the click on to the row's text element as a touch-down sent by the box, for
      // handlers attached to that element. This comes before the close, while the list is still in
      // its window.
      auto down = Make<TouchEventArgs>(kEventTouchDown, logic->owner_, DPOINT{0, 0}, 0, 0);
      text->RaiseEvent(down.Get());
    }
  }
  logic->CloseToButton();
}

void CComboBoxLogic::OnItemFocusChanged(Object* listener, EventManager*, EventArgs* args) {
  CComboBoxLogic* logic = LiveLogic(listener);
  auto* focus = dynamic_cast<TemplateItemEventArgs*>(args);
  if (!logic || !focus) return;
  // Sent for the row that gains the focus and for the one that loses it, so the highlight can be
  // renewed on both.
  if (TemplateGrid* grid = logic->Grid()) grid->NotifyItemChanged(focus->GetItemIndex());
}

void CComboBoxLogic::OnMouseHook(Object*, EventManager*, EventArgs* args) {
  auto* hook = dynamic_cast<LLMouseHookEventArgs*>(args);
  // Takes the box from the global instead of the listener, so the input is judged against the list
  // that is registered as open.
  ComboBox* box = g_openComboBox;
  if (!hook || !box || !box->GetLogic()) return;
  CComboBoxLogic* logic = box->GetLogic();
  if (!logic->open_) return;
  Ref<ComboBox> hold(box);
  Ref<CComboBoxLogic> holdLogic(logic);
  const ComboRect& r = logic->rect_;
  const double x = hook->GetX(), y = hook->GetY();
  // Left and bottom edges count as inside, right and top do not. The rectangle includes the box,
  // so a press there is left to the box's own handlers, which toggle the list.
  if (r.left <= x && x < r.right && r.top < y && y <= r.bottom) return;
  logic->SetEditorState(box->GetEditable() ? 0 : 1, 0);
  auto pressed = Make<ComboBoxEventArgs>(kEventComboOutsidePressed, box, nullptr, nullptr);
  pressed->SetPoint(x, y);
  box->RaiseRoutedEvent(pressed.Get());
  // A handler keeps the list open by marking the event handled. It may also have cleared the box,
  // so the logic is read again instead of using the earlier pointer.
  if (pressed->GetHandled() || !box->GetLogic()) return;
  box->GetLogic()->ShowDropDown(0);
  // The press that closes the list is kept from what lies under it, unless the application's
  // option lets it through.
  if (Application* app = GetApplication(); app && !app->GetOption(kOptionPassOutsideClick))
    hook->SetSwallow(1);
}

// ---- Item delegate ----

HRESULT CCBItemDelegate::QueryInterface(plat::REFIID iid, void** out) {
  if (!out) return plat::E_INVALIDARG;
  if (iid == MyApp::IID_IUnknown || iid == IID_IDCDataItemUICustomize) {
    *out = static_cast<IDCDataItemUICustomize*>(this);
    AddRef();
    return plat::S_OK;
  }
  return plat::E_FAIL;
}

uint32_t CCBItemDelegate::Release() {
  const int32_t n = --refs_;
  if (n == 0) delete this;
  return static_cast<uint32_t>(n);
}

// Fills a row's element from its item: text, picture, highlight and selection mark. Parts that the
// item template lacks are skipped, and an index without an item leaves the element as it was.
void CCBItemDelegate::UpdateItem(Element* container, int32_t index, Element* element) {
  auto* grid = dynamic_cast<TemplateGrid*>(container);
  ComboBoxItem* item = logic_ && logic_->items_ ? logic_->items_->Peek(index) : nullptr;
  if (!item || !element) return;
  auto part = [element](const char* name) -> Element* {
    Element* found = nullptr;
    if (!element->FindName(name, &found) || !found) return nullptr;
    found->Release();  // the item element holds it
    return found;
  };
  // The element's own Visible: a row is filled while the grid realises it, before it is in the shown
  // tree, so the inherited visibility would hide every mark of a newly realised row.
  const int32_t shown = element->GetVisible();
  if (auto* text = dynamic_cast<TextBlock*>(part("_itemText"))) text->SetText(item->GetText());
  if (auto* picture = dynamic_cast<Image*>(part("_itemPic"))) {
    ImageThumb* image = item->GetImage();
    picture->SetImageThumb(image);
    // A row without an image hides its picture part, so a reused element does not show an empty
    // one.
    picture->SetVisible(shown && image ? 1 : 0);
    if (image) image->Release();
  }
  // The highlight follows the grid's focused item, the mark below follows the selection; while the
  // user moves through the list they can be on different rows.
  if (Element* roll = part("_roll")) roll->SetVisible(shown && grid && grid->IsFocusedItem(index) ? 1 : 0);
  if (Element* push = part("_push")) push->SetVisible(shown && index == logic_->selection_ ? 1 : 0);
}

void CCBItemDelegate::BindItem(Element*, int32_t index, Element* element) {
  if (!logic_ || !logic_->items_ || !logic_->items_->Peek(index) || !element) return;
  // The handler is registered on the small listener object and not on the logic. When the logic
  // goes, it sets the listener's pointer to null, and late events end there.
  element->AddHandler(kEventPropertyChanged, logic_->itemListener_.Get(),
                      &CCBItemDelegate::OnItemPropertyChanged);
}

void CCBItemDelegate::UnbindItem(Element*, int32_t, Element* element) {
  // Also once the item is gone: the handler holds the logic, and a pooled element keeping it would
  // keep the logic, its list panel and the grid alive.
  if (!logic_ || !element) return;
  element->RemoveHandler(kEventPropertyChanged, logic_->itemListener_.Get(),
                         &CCBItemDelegate::OnItemPropertyChanged);
}

// Lets the highlight follow the mouse: a row that the pointer enters becomes the focused item.
// Leaving a row changes nothing, so the last one stays highlighted.
void CCBItemDelegate::OnItemPropertyChanged(Object* listener, EventManager* sender, EventArgs* args) {
  auto* hook = dynamic_cast<CCBItemListener*>(listener);
  CComboBoxLogic* logic = hook ? hook->logic : nullptr;
  auto* change = dynamic_cast<PropertyChgArgs*>(args);
  auto* element = dynamic_cast<Element*>(sender);
  if (!logic || !logic->owner_ || !change || !element || change->GetPropertyId() != kPropIsMouseOver) return;
  TemplateGrid* grid = logic->Grid();
  // While keyNav_ is set the keyboard leads, and a row that scrolled under the pointer is ignored.
  if (!grid || !element->IsMouseOver() || logic->keyNav_) return;
  const int32_t index = grid->GetItemIndexOfElement(element);
  if (index >= 0) grid->SetFocusedItem(index);
}

// ---- Box ----

ComboBox::ComboBox() : logic_(new CComboBoxLogic(this)) {
  SetFocusable(1);
}

ComboBox::~ComboBox() {
  // The grid lets go of the item list and the delegate before the logic that owns them is
  // released.
  if (grid_) {
    grid_->SetDataSource(nullptr);
    grid_->SetItemCustomizer(nullptr);
  }
  if (logic_) {
    // Others may still hold the logic, so it is cut off from the box before the reference is given
    // up. No events are raised from a box that is being destroyed.
    logic_->Forget(false);
    logic_->Release();
  }
  ReleaseRef(grid_);
}

Object* ComboBox::Clone() {
  auto* copy = new ComboBox;
  copy->CopyFrom(this);
  return copy;
}

void ComboBox::CopyFrom(Object* source) {
  Element::CopyFrom(source);
  // Settings are copied, items and selection are not: the clone has a new logic with an empty
  // list.
  if (auto* other = dynamic_cast<ComboBox*>(source)) {
    dropShowPos_ = other->dropShowPos_;
    maxShowCount_ = other->maxShowCount_;
    editable_ = other->editable_;
    dropWidth_ = other->dropWidth_;
    itemHeight_ = other->itemHeight_;
  }
}

void ComboBox::Clear() {
  if (grid_) {
    grid_->SetDataSource(nullptr);
    grid_->SetItemCustomizer(nullptr);
  }
  if (logic_) {
    CComboBoxLogic* logic = logic_;
    // Set to null before Forget raises the closed event, so calls that a handler makes on the box
    // find no logic and do nothing. grid_ is released later because Forget still uses it.
    logic_ = nullptr;
    logic->Forget(true);
    logic->Release();
  }
  ReleaseRef(grid_);
  Element::Clear();
}

int32_t ComboBox::LoadFromMarkup(MarkupLoader* loader) {
  if (!Element::LoadFromMarkup(loader)) return 0;
  if (!loader) return 1;
  std::string text;
  // A missing or empty attribute counts as not given and leaves the setting at its earlier value.
  auto read = [&](const wchar_t* name) { return loader->GetAttributeA(text, name) && !text.empty(); };
  if (read(L"MaxShowCount")) maxShowCount_ = ParseLongText(text);
  if (read(L"DropShowPos")) dropShowPos_ = ParseBool(text.c_str());
  if (read(L"Editable")) editable_ = ParseBool(text.c_str());
  if (read(L"DropWidth")) dropWidth_ = ParseLongText(text);
  if (read(L"LimitEditLen")) limitEditLen_ = ParseDwordText(text);
  if (read(L"ItemHeight")) itemHeight_ = ParseLongText(text);
  return 1;
}

Element* ComboBox::FindPart(const char* name) {
  Element* found = nullptr;
  if (!FindName(name, &found) || !found) return nullptr;
  found->Release();  // the part stays in the template, which holds it
  // The search can answer the box itself when it bears the name; treating that as a part would
  // make the box act on itself.
  return found == this ? nullptr : found;
}

int32_t ComboBox::ApplyTemplate(Object* templateObject) {
  if (!Element::ApplyTemplate(templateObject)) return 0;
  ReleaseRef(grid_);
  Element* found = nullptr;
  if (FindName("cb_ComboGrid", &found) && found) {
    // The reference from FindName is kept in grid_ until the next template or the end of the box;
    // an element of another type is released at once.
    grid_ = dynamic_cast<TemplateGrid*>(found);
    if (!grid_) found->Release();
  }
  // The list grid is the one required part. Without it the call fails and the logic is not
  // attached.
  if (!grid_) return 0;
  grid_->SetFocusable(1);
  Element* edit = FindPart("cb_Edit");
  Element* button = FindPart("btn_Edit");
  if (edit && button) {
    edit->SetEnable(editable_);
    edit->SetVisible(editable_);
    button->SetVisible(editable_ ? 0 : 1);
  }
  // Comes last because the logic reaches the grid through grid_ when it binds the parts.
  if (logic_) logic_->AttachTemplate();
  return 1;
}

DPOINT ComboBox::MeasureOverride(const DPOINT& available) {
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChildAt(i)->Measure(available.x, available.y);
  return available;
}

void ComboBox::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  DRect own;
  GetActualRect(&own);
  // All children get the box's full rectangle and lie on top of each other.
  for (int32_t i = 0; i < GetChildCount(); ++i)
    GetChildAt(i)->Arrange(own.left, own.top, own.right, own.bottom);
}

int32_t ComboBox::GetCount() const {
  return logic_ ? logic_->GetItemList()->Count() : 0;
}

void ComboBox::ClearItems() {
  if (logic_) logic_->ClearItems();
}

int32_t ComboBox::AddItem(const wchar_t* text) {
  if (!logic_) return -1;
  // The local reference ends with the method; from then on the item lives through the list's own.
  auto item = Make<ComboBoxItem>();
  item->SetText(text);
  return logic_->AddItem(item.Get());
}

// Answers the index or -1, where the logic's method of the same name answers 1 or 0.
int32_t ComboBox::InsertItem(int32_t index, const wchar_t* text) {
  if (!logic_ || index < 0 || index > GetCount()) return -1;
  auto item = Make<ComboBoxItem>();
  item->SetText(text);
  // Without a list grid the selection index stays where it was (it follows the grid's flags).
  if (!logic_->InsertItem(index, item.Get())) return -1;
  return index;
}

int32_t ComboBox::DeleteItem(int32_t index) {
  return logic_ ? logic_->DeleteItem(index) : 0;
}

int32_t ComboBox::RemoveItemsByText(int32_t start, const wchar_t* text) {
  if (!logic_ || !text) return -1;
  bool removed = false;
  // The index stays put after a deletion because the next item has moved into its place. Removing
  // "b" from A, B, B, C deletes index 1 twice and answers 2, the count left; no match answers -1.
  for (int32_t i = std::max(start, 0); i < GetCount();) {
    if (SameTextNoCase(GetItemText(i), text)) {
      DeleteItem(i);
      removed = true;
    } else {
      ++i;
    }
  }
  return removed ? GetCount() : -1;
}

// Compares whole texts without regard to case. A negative start finds nothing here, while
// RemoveItemsByText treats it as 0.
int32_t ComboBox::FindItemExact(int32_t start, const wchar_t* text) const {
  if (!logic_ || !text || start < 0) return -1;
  for (int32_t i = start; i < GetCount(); ++i)
    if (SameTextNoCase(GetItemText(i), text)) return i;
  return -1;
}

const wchar_t* ComboBox::GetItemText(int32_t index) const {
  ComboBoxItem* item = logic_ ? logic_->GetItemList()->Peek(index) : nullptr;
  // Null means that there is no such item, which a caller can tell from an item with empty text.
  return item ? item->GetText() : nullptr;
}

int32_t ComboBox::SetItemText(int32_t index, const wchar_t* text) {
  ComboBoxItem* item = logic_ ? logic_->GetItemList()->Peek(index) : nullptr;
  if (!item) return 0;
  item->SetText(text);
  return 1;
}

int32_t ComboBox::GetCurSel() const {
  return logic_ ? logic_->GetCurSel() : 0;
}

int32_t ComboBox::SetCurSel(int32_t index) {
  return logic_ ? logic_->SelectIndex(index, 1, nullptr) : -1;
}

uintptr_t ComboBox::GetItemData(int32_t index) const {
  ComboBoxItem* item = logic_ ? logic_->GetItemList()->Peek(index) : nullptr;
  // A bad index gives 0 as well, so it cannot be told from an item whose data is 0.
  return item ? item->GetData() : 0;
}

int32_t ComboBox::SetItemData(int32_t index, uintptr_t data) {
  ComboBoxItem* item = logic_ ? logic_->GetItemList()->Peek(index) : nullptr;
  if (!item) return 0;
  item->SetData(data);
  return 1;
}

int32_t ComboBox::SetItemImage(int32_t index, ImageThumb* image) {
  ComboBoxItem* item = logic_ ? logic_->GetItemList()->Peek(index) : nullptr;
  return item ? item->SetImage(image) : 0;
}

ImageThumb* ComboBox::GetItemImage(int32_t index) const {
  ComboBoxItem* item = logic_ ? logic_->GetItemList()->Peek(index) : nullptr;
  // Adds a reference for the caller, which has to release it.
  return item ? item->GetImage() : nullptr;
}

// Puts the text into box, editor and button and leaves the selection alone. It works before a
// template is applied, as BindParts copies the stored text to the parts.
void ComboBox::SetText(const wchar_t* text) {
  text_ = text ? text : L"";
  if (!logic_) return;
  const std::wstring shown = text_;  // the edit part's change event may rewrite text_
  logic_->SetEditText(shown.c_str());
  // Checked again because the editor's change event may have cleared the box.
  if (logic_) logic_->SetButtonText(shown.c_str());
}

void ComboBox::SetTipText(const wchar_t* text) {
  // Stored as well, so that an editor from a later template gets it in BindParts.
  tipText_ = text ? text : L"";
  if (auto* edit = dynamic_cast<Edit2*>(FindPart("cb_Edit"))) edit->SetTipString(tipText_.c_str());
}

void ComboBox::SetEditable(int32_t v) {
  editable_ = v;
  // Changes only whether the editor accepts input; which of the two parts is visible is settled by
  // the next UpdateEditorParts.
  if (Element* edit = FindPart("cb_Edit")) edit->SetEnable(v);
}

void ComboBox::ShowEditor(int32_t focus) {
  UpdateEditorParts(editable_ ? 0 : 1, 1, focus);
}

// Shows either the button or the editor and, if asked, gives it the focus. A missing part is
// skipped.
void ComboBox::UpdateEditorParts(int32_t showButton, int32_t selectAll, int32_t focus) {
  Application* app = GetApplication();
  if (Element* button = FindPart("btn_Edit")) {
    button->SetVisible(showButton ? 1 : 0);
    if (focus && showButton && app) app->SetFocusedElement(button);
  }
  Element* part = FindPart("cb_Edit");
  if (auto* native = dynamic_cast<Edit*>(part)) {
    native->SetVisible(showButton ? 0 : 1);
    if (showButton || !focus) return;
    // The native control keeps its own selection; it takes the focus for its window.
    if (plat::HWND control = native->EnsureWindow()) plat::SetFocus(control);
  } else if (auto* edit = dynamic_cast<Edit2*>(part)) {
    edit->SetVisible(showButton ? 0 : 1);
    if (showButton || !focus) return;
    // A null buffer asks for the length. The range from 0 to the length selects all the text,
    // while an empty range at the end places the caret there.
    const int32_t length = edit->GetText(nullptr, 0);
    if (selectAll)
      edit->SetSel(0, length);
    else
      edit->SetSel(length, length);
    if (app) app->SetFocusedElement(edit);
  }
}

// Answers the full length whatever the buffer holds. The text is copied only if it fits with its
// terminator: "abc" needs a length of 4, and a buffer of 3 receives an empty string and the answer
// 3.
int32_t ComboBox::GetText(wchar_t* buffer, int32_t length) const {
  const auto n = static_cast<int32_t>(text_.size());
  if (buffer && length > 0) {
    buffer[0] = 0;
    if (length > n) std::wmemcpy(buffer, text_.c_str(), static_cast<size_t>(n) + 1);
  }
  return n;
}

void ComboBox::ShowDropDown(int32_t show) {
  if (logic_) logic_->ShowDropDown(show);
}

int32_t ComboBox::IsDropDownOpen() const {
  return logic_ ? logic_->IsOpen() : 0;
}

void ComboBox::GetDropDownRect(ComboRect* out) const {
  if (!out) return;
  *out = ComboRect{};
  // While the list is closed the caller gets a fresh rectangle, not the last one used.
  if (!logic_ || !logic_->IsOpen()) return;
  *out = logic_->GetDropDownRect();
  const double width = dropWidth_ ? dropWidth_ : GetActualWidth();
  const double h = LocalToWindowSize(width, GetActualHeight()).y;
  // The window's own rectangle on whichever side it opened.
  if (!logic_->OpenedBelow())
    out->bottom = static_cast<int32_t>(out->bottom - h);
  else
    out->top = static_cast<int32_t>(out->top + h);
}

}  // namespace PubQuillon
