#include "ui/controls/ComboBox.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "foundation/StringUtils.h"
#include "platform/NativeWindow.h"
#include "ui/controls/Button.h"
#include "ui/controls/Image.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/core/Resources.h"
#include "ui/display/ImageDsp.h"
#include "ui/window/Application.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

// Virtual-key codes of the keys the box reacts to.
constexpr uint32_t kKeyEnter = 13, kKeyEscape = 27, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
// The drop-down window: layered, tool window, topmost pop-up.
constexpr uint32_t kDropDownExStyle = 0x80088;

ComboBox* g_openComboBox = nullptr;  // not counted: a box clears it when it closes or goes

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

bool SameTextNoCase(const wchar_t* a, const wchar_t* b) {
  return MyApp::CompareNoCase(std::wstring_view(a), std::wstring_view(b)) == 0;
}

}  // namespace

ComboDropDownPlacement PlaceComboDropDown(double sx, double sy, double w1, double h1, double h2,
                                          double screenHeight, int32_t dropShowPos) {
  ComboDropDownPlacement p;
  const int32_t above = static_cast<int32_t>(sy - h2);
  const int32_t below = static_cast<int32_t>(sy + h1);
  p.rect.left = static_cast<int32_t>(sx);
  p.rect.right = static_cast<int32_t>(p.rect.left + w1);
  if ((dropShowPos == 0 || above < 0) && screenHeight >= below + h2) {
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
  if (image) image->AddRef();
  if (image_) image_->Release();
  image_ = image;
  return 1;
}

ImageThumb* ComboBoxItem::GetImage() const {
  if (image_) image_->AddRef();
  return image_;
}

ComboBoxItem* CComboBoxList::Peek(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

ComboBoxItem* CComboBoxList::GetAt(int32_t index) const {
  return AddRefed(Peek(index));
}

int32_t CComboBoxList::Add(ComboBoxItem* item) {
  if (!item) return -1;
  item->AddRef();
  items_.push_back(item);
  return GetCount() - 1;
}

int32_t CComboBoxList::Remove(ComboBoxItem* item) {
  const int32_t index = IndexOf(item);
  if (index < 0) return -1;
  items_.erase(items_.begin() + index);
  item->Release();
  return index;
}

int32_t CComboBoxList::Insert(int32_t index, ComboBoxItem* item) {
  if (!item || index < 0 || index > GetCount()) return 0;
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

CComboBoxLogic::CComboBoxLogic(ComboBox* owner) : owner_(owner), items_(new CComboBoxList) {}

CComboBoxLogic::~CComboBoxLogic() {
  Forget(false);
  if (items_) items_->Release();
}

ComboBox* CComboBoxLogic::GetOpenComboBox() {
  return g_openComboBox;
}

void CComboBoxLogic::Forget(bool announce) {
  if (window_ && announce) ShowDropDown(0);
  DestroyDropDownWindow();
  open_ = 0;
  rect_ = ComboRect{};
  if (g_openComboBox == owner_) g_openComboBox = nullptr;
  UnbindParts();
  if (listPanel_) {
    Element* panel = listPanel_;
    listPanel_ = nullptr;
    Object::Dispose(panel);
  }
  owner_ = nullptr;
}

void CComboBoxLogic::RaiseCombo(EventId id, Object* source, const wchar_t* text) {
  if (!owner_) return;
  auto args = Make<ComboBoxEventArgs>(id, owner_, source, text);
  owner_->RaiseRoutedEvent(args.Get());
}

int32_t CComboBoxLogic::AddItem(ComboBoxItem* item) {
  if (!item || !items_) return -1;
  return items_->Add(item);
}

int32_t CComboBoxLogic::InsertItem(int32_t index, ComboBoxItem* item) {
  if (!items_ || !items_->Insert(index, item)) return 0;
  return 1;
}

int32_t CComboBoxLogic::DeleteItem(int32_t index) {
  if (!items_ || !items_->RemoveAt(index)) return 0;
  return 1;
}

int32_t CComboBoxLogic::RemoveItem(ComboBoxItem* item) {
  return items_ ? items_->Remove(item) : -1;
}

void CComboBoxLogic::ClearItems() {
  if (items_) items_->ClearItems();
  selection_ = -1;
}

int32_t CComboBoxLogic::SelectIndex(int32_t index, int32_t updateText, Object* source) {
  if (!items_ || index < 0 || index >= items_->GetCount()) return -1;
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
  if (index != selection_) {
    selection_ = index;
    RaiseCombo(kEventComboSelectionChanged, source, nullptr);
  }
  return previous;
}

void CComboBoxLogic::SetButtonText(const wchar_t* text) {
  if (!owner_) return;
  if (auto* button = dynamic_cast<Button*>(owner_->FindPart("btn_Edit")))
    button->SetContent(text ? text : L"");
}

void CComboBoxLogic::SetEditImage(ImageThumb* image) {
  if (!owner_) return;
  if (auto* picture = dynamic_cast<Image*>(owner_->FindPart("edt_Pic"))) picture->SetImageThumb(image);
}

void CComboBoxLogic::AttachTemplate() {
  if (!owner_) return;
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
  UnbindParts();
  if (Element* root = owner_->FindPart("cb_root")) {
    root->AddHandler(kEventQueryTouchStatus, this, &CComboBoxLogic::OnQueryTouchStatus);
    root->AddHandler(kEventTouchDown, this, &CComboBoxLogic::OnRootTouchDown);
    bound_.emplace_back(root);
  }
  if (Element* button = owner_->FindPart("btn_Edit")) {
    button->SetFocusable(1);
    button->AddHandler(kEventClicked, this, &CComboBoxLogic::OnClicked);
    button->AddHandler(kEventKeyDown, this, &CComboBoxLogic::OnButtonKeyDown);
    bound_.emplace_back(button);
  }
  if (Element* arrow = owner_->FindPart("cb_BtnDown")) {
    arrow->AddHandler(kEventClicked, this, &CComboBoxLogic::OnClicked);
    bound_.emplace_back(arrow);
  }
  SetButtonText(owner_->PeekText());
  SelectIndex(selection_, owner_->PeekText()[0] == 0 ? 1 : 0, nullptr);
}

void CComboBoxLogic::UnbindParts() {
  for (Ref<Element>& part : bound_) {
    part->RemoveHandler(kEventQueryTouchStatus, this, &CComboBoxLogic::OnQueryTouchStatus);
    part->RemoveHandler(kEventTouchDown, this, &CComboBoxLogic::OnRootTouchDown);
    part->RemoveHandler(kEventClicked, this, &CComboBoxLogic::OnClicked);
    part->RemoveHandler(kEventKeyDown, this, &CComboBoxLogic::OnButtonKeyDown);
  }
  bound_.clear();
}

// ---- Drop-down window ----

void CComboBoxLogic::ShowDropDown(int32_t show) {
  if (!owner_ || !items_) return;
  Ref<CComboBoxLogic> self(this);
  Ref<ComboBox> box(owner_);
  if (!show) {
    if (!window_) return;
    DestroyDropDownWindow();
    open_ = 0;
    if (g_openComboBox == owner_) g_openComboBox = nullptr;
    rect_ = ComboRect{};
    RaiseCombo(kEventComboDropDownClosed, nullptr, nullptr);
    return;
  }
  RaiseCombo(kEventComboDropDownOpening, nullptr, nullptr);
  if (!owner_) return;
  if (!open_) {
    DestroyDropDownWindow();
    CreateDropDownWindow();
  }
  LayoutDropDown();
  if (window_) {
    if (listPanel_) listPanel_->SetVisible(1);
    window_->Show(1);
    open_ = 1;
  }
  g_openComboBox = owner_;
}

void CComboBoxLogic::CreateDropDownWindow() {
  Application* app = GetApplication();
  if (!app) return;
  Window* w = nullptr;
  app->CreateWindow(static_cast<uint32_t>(plat::WS_POPUP), kDropDownExStyle, L"QulComboDDList", 0, 0, 1, 1,
                    nullptr, &w);
  if (!w) return;
  window_ = w;
  if (listPanel_) {
    Ref<Resources> own = Adopt(owner_->GetOrCreateResources());
    Ref<Resources> list = Adopt(listPanel_->GetOrCreateResources());
    if (own && list && list.Get() != own.Get()) {
      bool merged = false;
      for (int32_t i = 0; i < list->GetMergedCount() && !merged; ++i) {
        Ref<Resources> m = Adopt(list->GetMergedAt(i));
        merged = m.Get() == own.Get();
      }
      if (!merged) list->InsertMerged(list->GetMergedCount(), own.Get());
    }
    window_->SetContent(listPanel_, 0);
  }
  app->AddHandler(kEventLLMouseHook, this, &CComboBoxLogic::OnMouseHook);
  app->StartPopupTracking();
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
  window_ = nullptr;
  if (listPanel_) listPanel_->SetVisible(0);
  w->Show(0);
  w->SetContent(nullptr, 0);
  Object::Dispose(w);
}

void CComboBoxLogic::LayoutDropDown() {
  if (!window_ || !owner_) return;
  const int32_t count = items_ ? items_->GetCount() : 0;
  const int32_t rows = std::max(std::min(owner_->GetMaxShowCount(), count), 1);
  const double width = owner_->GetDropWidth() ? owner_->GetDropWidth() : owner_->GetActualWidth();
  const double rowHeight = owner_->GetItemHeight() ? owner_->GetItemHeight() : owner_->GetActualHeight();
  int32_t sw = 0, sh = 0;
  plat::GetWindowSystem().GetScreenSize(&sw, &sh);
  const DPOINT box = owner_->LocalToWindowSize(width, owner_->GetActualHeight());
  const double popupWidth = width, popupHeight = rows * rowHeight;
  const DPOINT popup = owner_->LocalToWindowSize(popupWidth, popupHeight);
  DPOINT screen{0, 0};
  const DPOINT local = owner_->LocalToWindow({owner_->GetActualX(), owner_->GetActualY()});
  if (Window* own = owner_->GetWindow()) own->ClientToScreen(&local, &screen);
  const ComboDropDownPlacement p =
      PlaceComboDropDown(screen.x, screen.y, box.x, box.y, popup.y, sh, owner_->GetDropShowPos());
  rect_ = p.rect;
  below_ = p.below;
  DPOINT position{0, 0};
  window_->ScreenToClient(&p.position, &position);
  const DPOINT size{popupWidth, popupHeight};
  window_->SetPlacement(&position, &size);
}

// ---- Input ----

void CComboBoxLogic::OnQueryTouchStatus(Object*, EventManager*, EventArgs* args) {
  auto* query = dynamic_cast<QueryTouchStatusEventArgs*>(args);
  if (!query) return;
  query->SetStatus(query->GetStatus() | 2);
  query->SetHandled(1);
}

void CComboBoxLogic::OnRootTouchDown(Object* listener, EventManager*, EventArgs*) {
  auto* logic = dynamic_cast<CComboBoxLogic*>(listener);
  if (logic && logic->owner_) logic->ShowDropDown(logic->open_ ? 0 : 1);
}

void CComboBoxLogic::OnClicked(Object* listener, EventManager*, EventArgs* args) {
  auto* logic = dynamic_cast<CComboBoxLogic*>(listener);
  if (!logic || !logic->owner_) return;
  args->SetHandled(1);
  logic->ShowDropDown(logic->open_ ? 0 : 1);
}

void CComboBoxLogic::OnButtonKeyDown(Object* listener, EventManager*, EventArgs* args) {
  auto* logic = dynamic_cast<CComboBoxLogic*>(listener);
  auto* key = dynamic_cast<KeyEventArgs*>(args);
  if (!logic || !key || !logic->owner_ || !logic->owner_->IsVisible()) return;
  switch (key->GetKey()) {
    case kKeyEnter:
    case kKeyLeft:
    case kKeyUp:
    case kKeyRight:
    case kKeyDown:
      logic->ShowDropDown(logic->open_ ? 0 : 1);
      break;
    case kKeyEscape:
      logic->ShowDropDown(0);
      break;
    default:
      break;
  }
}

void CComboBoxLogic::OnMouseHook(Object*, EventManager*, EventArgs* args) {
  auto* hook = dynamic_cast<LLMouseHookEventArgs*>(args);
  ComboBox* box = g_openComboBox;
  if (!hook || !box || !box->GetLogic()) return;
  CComboBoxLogic* logic = box->GetLogic();
  if (!logic->open_) return;
  Ref<ComboBox> hold(box);
  const ComboRect& r = logic->rect_;
  const double x = hook->GetX(), y = hook->GetY();
  if (r.left <= x && x < r.right && r.top < y && y <= r.bottom) return;
  auto pressed = Make<ComboBoxEventArgs>(kEventComboOutsidePressed, box, nullptr, nullptr);
  pressed->SetPoint(x, y);
  box->RaiseRoutedEvent(pressed.Get());
  if (pressed->GetHandled() || !box->GetLogic()) return;
  box->GetLogic()->ShowDropDown(0);
  if (Application* app = GetApplication(); app && !app->GetOption(kOptionPassOutsideClick))
    hook->SetSwallow(1);
}

// ---- Box ----

ComboBox::ComboBox() : logic_(new CComboBoxLogic(this)) {
  SetFocusable(1);
}

ComboBox::~ComboBox() {
  if (logic_) {
    logic_->Forget(false);
    logic_->Release();
  }
}

Object* ComboBox::Clone() {
  auto* copy = new ComboBox;
  copy->CopyFrom(this);
  return copy;
}

void ComboBox::CopyFrom(Object* source) {
  Element::CopyFrom(source);
  if (auto* other = dynamic_cast<ComboBox*>(source)) {
    dropShowPos_ = other->dropShowPos_;
    maxShowCount_ = other->maxShowCount_;
    editable_ = other->editable_;
    dropWidth_ = other->dropWidth_;
    itemHeight_ = other->itemHeight_;
  }
}

void ComboBox::Clear() {
  if (logic_) {
    CComboBoxLogic* logic = logic_;
    logic_ = nullptr;
    logic->Forget(true);
    logic->Release();
  }
  Element::Clear();
}

int32_t ComboBox::LoadFromMarkup(MarkupLoader* loader) {
  if (!Element::LoadFromMarkup(loader)) return 0;
  if (!loader) return 1;
  std::string text;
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
  return found == this ? nullptr : found;
}

int32_t ComboBox::ApplyTemplate(Object* templateObject) {
  if (!Element::ApplyTemplate(templateObject)) return 0;
  if (Element* button = FindPart("btn_Edit")) button->SetVisible(1);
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
  for (int32_t i = 0; i < GetChildCount(); ++i)
    GetChildAt(i)->Arrange(own.left, own.top, own.right, own.bottom);
}

int32_t ComboBox::GetCount() const {
  return logic_ ? logic_->GetItemList()->GetCount() : 0;
}

void ComboBox::ClearItems() {
  if (logic_) logic_->ClearItems();
}

int32_t ComboBox::AddItem(const wchar_t* text) {
  if (!logic_) return -1;
  auto item = Make<ComboBoxItem>();
  item->SetText(text);
  return logic_->AddItem(item.Get());
}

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

int32_t ComboBox::FindItemExact(int32_t start, const wchar_t* text) const {
  if (!logic_ || !text || start < 0) return -1;
  for (int32_t i = start; i < GetCount(); ++i)
    if (SameTextNoCase(GetItemText(i), text)) return i;
  return -1;
}

const wchar_t* ComboBox::GetItemText(int32_t index) const {
  ComboBoxItem* item = logic_ ? logic_->GetItemList()->Peek(index) : nullptr;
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
  return item ? item->GetImage() : nullptr;
}

void ComboBox::SetText(const wchar_t* text) {
  text_ = text ? text : L"";
  if (logic_) logic_->SetButtonText(text_.c_str());
}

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
