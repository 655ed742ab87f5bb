// Menus, menu items and the item presenter: markup, templates, item content, layout and lookup. The
// popups, placement, keys and scrolling are in MenuPopup.cpp.

#include "ui/controls/Menu.h"

#include <algorithm>
#include <cstring>

#include "foundation/StringUtils.h"
#include "ui/controls/Grid.h"
#include "ui/controls/Image.h"
#include "ui/controls/TextBlock.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/window/Application.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

// The rows below store this constant's address as their default payload, so it must live as long
// as the table does.
const int32_t kFalse = 0;
const PropertyTableRow kMenuItemRows[] = {
    {"IsItemSelect", kPropIsItemSelect, kKindBool, &kFalse, 0},
    {"IsChecked", kPropMenuIsChecked, kKindBool, &kFalse, 0},
};

// The element-tree search hook: a menu found among children searches its items instead.
int32_t IsMenuItemTest(const Element* e) {
  return dynamic_cast<const QulMenuItem*>(e) ? 1 : 0;
}

// The constructor runs during static initialization through kInstaller, so the element tree gets
// its menu hooks without any explicit set-up call.
struct MenuSearchInstaller {
  MenuSearchInstaller() {
    SetMenuNameSearch(&QulMenu::SearchByName);
    SetMenuItemTest(&IsMenuItemTest);
  }
};
const MenuSearchInstaller kInstaller;

bool IsItem(const Element* e) {
  return dynamic_cast<const QulMenuItem*>(e) != nullptr;
}

// A navigable child: an item or other element that is no separator and is visible.
bool IsNavigable(const Element* e) {
  return e && !IsMenuSeparator(e) && e->IsVisible();
}

}  // namespace

// Sharing the id is not enough to be a separator: real items and grids carry it too and are ruled
// out by class. A null element gives 0.
int32_t IsMenuSeparator(const Element* element) {
  // The grid shares the id as well.
  return element && element->GetTypeId() == kTypeMenuItem && !IsItem(element) &&
                 !dynamic_cast<const Grid*>(element)
             ? 1
             : 0;
}

// A child is tested before its own descendants, and these before the next sibling. The element
// passed in is not tested itself.
ItemContentPresenter* FindItemContentPresenter(Element* element) {
  if (!element) return nullptr;
  for (int32_t i = 0; i < element->GetChildCount(); ++i) {
    Element* child = element->GetChildAt(i);
    if (auto* p = dynamic_cast<ItemContentPresenter*>(child)) return p;
    if (ItemContentPresenter* p = FindItemContentPresenter(child)) return p;
  }
  return nullptr;
}

MenuSizeEventArgs::MenuSizeEventArgs(EventManager* sender, double width, double height, EventManager* window)
    : EventArgs(kEventMenuPlaced, sender), width_(width), height_(height), window_(AddRefed(window)) {}

MenuSizeEventArgs::~MenuSizeEventArgs() {
  ReleaseRef(window_);
}

// ---- QulMenu ----

QulMenu::QulMenu() {
  // The whole screen serves as the placement bounds until SetBounds or UseMonitorBounds replaces
  // them.
  plat::GetWindowSystem().GetScreenSize(&screenWidth_, &screenHeight_);
  bounds_ = {0, 0, static_cast<double>(screenWidth_), static_cast<double>(screenHeight_)};
  SetFocusable(1);
}

QulMenu::~QulMenu() {
  for (Element* e : items_) e->Release();
  items_.clear();
  ReleaseRef(presenter_);
  ReleaseRef(current_);
  ReleaseRef(popupWindow_);
}

Object* QulMenu::Clone() {
  auto* m = new QulMenu;
  m->CopyFrom(this);
  return m;
}

// Copies the markup settings and saved trimming, but no items, presenter or popup state. A copy
// therefore starts without items, and its scroll buttons are looked up when its own template is
// applied.
void QulMenu::CopyFrom(Object* source) {
  Element::CopyFrom(source);
  auto* s = dynamic_cast<QulMenu*>(source);
  if (!s) return;
  itemHeight_ = s->itemHeight_;
  shortcutsEnabled_ = s->shortcutsEnabled_;
  iconPart_ = s->iconPart_;
  contentPart_ = s->contentPart_;
  shortcutPart_ = s->shortcutPart_;
  moreIconPart_ = s->moreIconPart_;
  scrollStartPart_ = s->scrollStartPart_;
  scrollEndPart_ = s->scrollEndPart_;
  itemTemplateKey_ = s->itemTemplateKey_;
  savedTrimming_[0] = s->savedTrimming_[0];
  savedTrimming_[1] = s->savedTrimming_[1];
}

// Takes the menu apart while it may still be referenced. The self reference keeps it alive should
// disposing an item drop the last outside one. Scroll handlers go first because scrollButtons_
// holds uncounted pointers into the template, which Element::Clear may tear down.
void QulMenu::Clear() {
  Ref<QulMenu> self(this);
  RemoveScrollHandlers();
  if (presenter_) presenter_->StopScroll();
  ReleaseRef(presenter_);
  std::vector<Element*> items;
  // The list is emptied before any item is disposed, so code that runs during the disposal finds
  // no half-dead entries in items_.
  items.swap(items_);
  for (Element* e : items) {
    // An item's menu_ is uncounted. Anyone still holding the item would otherwise be left with a
    // pointer to a cleared menu.
    if (auto* item = dynamic_cast<QulMenuItem*>(e)) item->SetOwnerMenu(nullptr);
    Object::Dispose(e);  // ends with the list's reference
  }
  ReleaseRef(current_);
  ReleaseRef(popupWindow_);
  savedRoot_ = nullptr;
  detachedFrom_ = nullptr;
  Element::Clear();
}

int32_t QulMenu::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  struct Row {
    const wchar_t* name;
    std::string* target;
  };
  // Maps each attribute to the member it fills. A missing or empty attribute leaves the member at
  // its default, and text is cleared before each read so that one row's value cannot pass for the
  // next one's.
  const Row rows[] = {{L"TemplateKeyItem", &itemTemplateKey_}, {L"IconCtrl", &iconPart_},
                      {L"MoreIconCtrl", &moreIconPart_},       {L"ContentCtrl", &contentPart_},
                      {L"ShortkeyCCtr", &shortcutPart_},       {L"ScrollTopLeft", &scrollStartPart_},
                      {L"ScrollBtnRight", &scrollEndPart_}};
  std::string text;
  for (const Row& r : rows) {
    text.clear();
    if (loader->GetAttributeA(text, r.name) && !text.empty()) *r.target = text;
  }
  text.clear();
  if (loader->GetAttributeA(text, L"TemplateItemHeight") && !text.empty())
    itemHeight_ = ParseDouble(text.c_str());
  text.clear();
  if (loader->GetAttributeA(text, L"ShortCutEnable") && !text.empty())
    shortcutsEnabled_ = ParseBool(text.c_str());
  return 1;
}

// Moves the items collected so far from items_ into the template's presenter. A presenter that is
// already set ends the call at once, so the items are not inserted twice. When the template holds
// no presenter, the items stay in items_ and a later call can still place them.
int32_t QulMenu::ApplyTemplate(Object* templateObject) {
  if (presenter_) return 1;
  const int32_t result = Element::ApplyTemplate(templateObject);
  ItemContentPresenter* p = FindItemContentPresenter(this);
  if (!p) return result;
  presenter_ = AddRefed(p);
  p->SetMenu(this);
  for (Element* e : items_) {
    // The template key is set before the item joins the presenter. items_ keeps its references
    // afterwards, because FindItemByName searches that list and not the presenter.
    if (auto* item = dynamic_cast<QulMenuItem*>(e)) item->SetTemplateByKey(itemTemplateKey_.c_str());
    e->SetParent(nullptr);  // the markup loader's link to the menu
    p->InsertChild(-1, e);
  }
  Element* found = nullptr;
  // Index 0 is the button at the start and 1 the one at the end, matching the towardEnd argument
  // used elsewhere. A part the template lacks leaves a null entry.
  for (int32_t end = 0; end < 2; ++end) {
    found = nullptr;
    FindName(end ? scrollEndPart_.c_str() : scrollStartPart_.c_str(), &found);
    scrollButtons_[end] = found;
    if (found) {
      found->AddHandler(kEventMouseEnter, this, &QulMenu::OnScrollButtonEnter);
      found->Release();  // a part of the menu's own template
    }
  }
  // Both buttons start hidden; MeasureOverride shows the end one once the content no longer fits.
  ShowScrollButton(0, 0);
  ShowScrollButton(1, 0);
  return result;
}

// The loop variable is a reference to the array slot, so the slot itself is cleared and a second
// call does nothing.
void QulMenu::RemoveScrollHandlers() {
  for (Element*& b : scrollButtons_) {
    if (b) b->RemoveHandler(kEventMouseEnter, this, &QulMenu::OnScrollButtonEnter);
    b = nullptr;
  }
}

// The size comes from the template's root, the first child, plus the menu's own margin. A visible
// end button is taken off again along the menu's direction, so that showing it does not count as
// content. With a root 500 wide, margins of 4 and 4 and a button 20 wide, a horizontal menu
// reports 500 + 8 - 20 = 488.
DPOINT QulMenu::GetNaturalSize() const {
  if (GetChildCount() == 0) return {0, 0};
  Element* first = GetChildAt(0);
  DRect margin{0, 0, 0, 0};
  GetMargin(&margin);
  DPOINT size{first->GetDesiredWidthWithMargin() + margin.left + margin.right,
              first->GetDesiredHeightWithMargin() + margin.top + margin.bottom};
  Element* end = scrollButtons_[1];
  if (end && end->IsVisible()) {
    if (GetLayoutMethod() == 0)
      size.x -= end->GetDesiredWidthWithMargin();
    else
      size.y -= end->GetDesiredHeightWithMargin();
  }
  return size;
}

// Measures the template, then compares the result with the room offered to decide on scrolling.
// Layout method 0 is the horizontal menu; other values are handled as vertical.
DPOINT QulMenu::MeasureOverride(const DPOINT& available) {
  // A menu in a popup measures its items at their full size: placement sizes the window afterwards.
  const bool inPopup = IsPopupMenu() != 0;
  const double w = inPopup ? 1e6 : available.x, h = inPopup ? 1e6 : available.y;
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChildAt(i)->Measure(w, h);
  DPOINT desired{0, 0};
  if (presenter_ && presenter_->GetChildCount() > 1) {
    desired = GetNaturalSize();
    // The qualified call is needed: this class overrides ApplySizeLimits with an empty body, so a
    // plain call would apply no limits.
    Element::ApplySizeLimits(&desired);
  }
  if (GetLayoutMethod() == 0) {
    if (desired.x > available.x) {
      // The step is worked out once, when the overflow begins, as the average room per child: 600
      // wide with 6 children gives 100. overflow_ is refreshed on every overflowing pass, so 450
      // available gives 600 - 450 = 150.
      if (!scrollButtonsShown_) {
        ShowScrollButton(1, 1);
        scrollStep_ = presenter_ ? desired.x / presenter_->GetChildCount() : 0;
        scrollButtonsShown_ = 1;
      }
      overflow_ = desired.x - available.x;
    } else {
      // Everything fits again, so a menu that was scrolled must return to the start; its items
      // would otherwise stay shifted while the buttons that could bring them back are hidden.
      if (presenter_ && presenter_->GetCommittedOffset() > 0) SetOffsets(0, 0);
      ShowScrollButton(0, 0);
      ShowScrollButton(1, 0);
      scrollButtonsShown_ = 0;
    }
  } else if (desired.y > available.y && !scrollButtonsShown_) {
    ShowScrollButton(1, 1);
    scrollButtonsShown_ = 1;
  }
  return desired;
}

void QulMenu::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  const double x = GetActualX(), y = GetActualY();
  for (int32_t i = 0; i < GetChildCount(); ++i)
    GetChildAt(i)->Arrange(x, y, x + GetActualWidth(), y + GetActualHeight());
}

// As an unsigned comparison this holds exactly when at least one of the two highest bits of the
// mask is set.
int32_t QulMenu::IsAffectedByChildChange(Element*, uint32_t mask) {
  return mask >= 0x40000000u ? 3 : 0;
}

void QulMenu::AppendMarkupItem(Element* element) {
  if (!element) return;
  items_.push_back(AddRefed(element));
  if (auto* item = dynamic_cast<QulMenuItem*>(element)) item->SetOwnerMenu(this);
}

// Once the template is applied the presenter takes the element; before that it waits in items_. An
// index of -1 or the current count appends. Any other index outside the list returns 0 before a
// reference is taken.
int32_t QulMenu::InsertItem(Element* element, int32_t index) {
  if (!element) return 0;
  if (presenter_) return presenter_->InsertChild(index, element);
  const auto count = static_cast<int32_t>(items_.size());
  if (index == -1 || index == count) {
    items_.push_back(AddRefed(element));
  } else if (index >= 0 && index < count) {
    items_.insert(items_.begin() + index, AddRefed(element));
  } else {
    return 0;
  }
  return 1;
}

int32_t QulMenu::RemoveItem(Element* element) {
  if (!presenter_ || !element) return 0;
  return presenter_->RemoveChild(element);
}

// Separators are counted too, from whichever container InsertItem currently feeds.
int32_t QulMenu::GetItemCount() const {
  return presenter_ ? presenter_->GetChildCount() : static_cast<int32_t>(items_.size());
}

// The new item is referenced and stored before the old one is released, so code that runs during
// the release already sees the new current item.
void QulMenu::SetCurrentItem(QulMenuItem* item) {
  if (item == current_) return;
  QulMenuItem* old = current_;
  current_ = AddRefed(item);
  ReleaseRef(old);
}

namespace {

// Walks from index in steps of +1 or -1, passing over separators and hidden children. The first
// other child ends the walk even when it is not a menu item, and the result is then null. A start
// outside the list also gives null.
QulMenuItem* Scan(const ItemContentPresenter* p, int32_t index, int32_t step) {
  if (!p) return nullptr;
  for (int32_t i = index; i >= 0 && i < p->GetChildCount(); i += step) {
    Element* e = p->GetChildAt(i);
    if (IsNavigable(e)) return dynamic_cast<QulMenuItem*>(e);
  }
  return nullptr;
}

int32_t IndexOf(const ItemContentPresenter* p, const Element* e) {
  for (int32_t i = 0; i < p->GetChildCount(); ++i)
    if (p->GetChildAt(i) == e) return i;
  // An element that is not found yields the child count. GetPreviousItem then starts at the last
  // child, so without a known item it returns the last one, while GetNextItem starts past the end
  // and returns null.
  return p->GetChildCount();
}

}  // namespace

QulMenuItem* QulMenu::GetFirstItem() const {
  return Scan(presenter_, 0, 1);
}

QulMenuItem* QulMenu::GetLastItem() const {
  return presenter_ ? Scan(presenter_, presenter_->GetChildCount() - 1, -1) : nullptr;
}

QulMenuItem* QulMenu::GetNextItem(QulMenuItem* item) const {
  return presenter_ ? Scan(presenter_, IndexOf(presenter_, item) + 1, 1) : nullptr;
}

QulMenuItem* QulMenu::GetPreviousItem(QulMenuItem* item) const {
  return presenter_ ? Scan(presenter_, IndexOf(presenter_, item) - 1, -1) : nullptr;
}

// Compares the menu's own name first, then goes depth first: an item, then its sub-menu's name and
// contents, then the next item. Separators are matched by name as well, and other elements are
// passed over. On success out receives a reference the caller must release.
int32_t QulMenu::FindItemByName(const char* name, Element** out) {
  if (!name || !out) return 0;
  if (std::strcmp(GetName(), name) == 0) {
    *out = AddRefed(this);
    return 1;
  }
  for (Element* e : items_) {
    if (auto* item = dynamic_cast<QulMenuItem*>(e)) {
      if (std::strcmp(item->GetName(), name) == 0) {
        *out = AddRefed(e);
        return 1;
      }
      if (item->subMenu_ && item->subMenu_->FindItemByName(name, out)) return 1;
    } else if (IsMenuSeparator(e) && std::strcmp(e->GetName(), name) == 0) {
      *out = AddRefed(e);
      return 1;
    }
  }
  return 0;
}

// -1 tells the element tree that the element is no menu, as distinct from 0 for a menu in which
// the name was not found.
int32_t QulMenu::SearchByName(Element* menu, const char* name, Element** out) {
  auto* m = dynamic_cast<QulMenu*>(menu);
  return m ? m->FindItemByName(name, out) : -1;
}

// Goes through the presenter's children, so a menu or sub-menu whose template has not been applied
// yields nothing. The text must equal the item's cached gesture exactly, and an item is tested
// before its sub-menu.
QulMenuItem* QulMenu::FindItemByGesture(const wchar_t* text) const {
  if (!presenter_ || !text) return nullptr;
  for (int32_t i = 0; i < presenter_->GetChildCount(); ++i) {
    auto* item = dynamic_cast<QulMenuItem*>(presenter_->GetChildAt(i));
    if (!item) continue;
    if (item->gesture_ == text) return item;
    if (item->subMenu_)
      if (QulMenuItem* found = item->subMenu_->FindItemByGesture(text)) return found;
  }
  return nullptr;
}

// Unlike the gesture search this stays on one level and does not enter sub-menus. The comparison
// is exact, including case.
QulMenuItem* QulMenu::FindItemByAccessKey(const std::string& letter) const {
  if (!presenter_) return nullptr;
  for (int32_t i = 0; i < presenter_->GetChildCount(); ++i) {
    auto* item = dynamic_cast<QulMenuItem*>(presenter_->GetChildAt(i));
    if (item && item->accessLetter_ == letter) return item;
  }
  return nullptr;
}

// The owner and texts are set before the template key: QulMenuItem::ApplyTemplate gives up without
// a menu, and BuildItemContent shows these cached texts wherever the matching property is unset.
// The new item is not yet in the menu; InsertItem puts it there.
QulMenuItem* QulMenu::CreateItem(const wchar_t* icon, const wchar_t* header, const wchar_t* gesture,
                                 const wchar_t* moreIcon, int32_t accessKey) {
  auto* item = new QulMenuItem;
  item->SetOwnerMenu(this);
  item->icon_ = icon ? icon : L"";
  item->header_ = header ? header : L"";
  item->gesture_ = gesture ? gesture : L"";
  item->moreIcon_ = moreIcon ? moreIcon : L"";
  item->accessKey_ = accessKey;
  item->SetTemplateByKey(itemTemplateKey_.c_str());
  return item;
}

// Called from the item's ApplyTemplate, when its named parts exist. For each text, a property that
// is set replaces the cached copy, and the cached copy is then written to the part. Parts that are
// missing or of another class are skipped.
void QulMenu::BuildItemContent(QulMenuItem* item) {
  if (!item) return;
  auto text = [item](PropertyId id, std::wstring* cache) {
    // The first call only asks for the length. The buffer gets one more character for the
    // terminator, which is cut off again so that it does not become part of the cached string. An
    // empty or unset property leaves the cache as it was.
    const int32_t n = item->GetStringProperty(id, nullptr, 0);
    if (n <= 0) return;
    std::wstring buffer(static_cast<size_t>(n) + 1, L'\0');
    item->GetStringProperty(id, buffer.data(), n + 1);
    buffer.resize(static_cast<size_t>(n));
    *cache = buffer;
  };
  auto part = [item](const std::string& name) {
    Element* e = nullptr;
    item->FindName(name.c_str(), &e);
    // FindName hands out a counted reference. Adopt takes it over without adding another, so the
    // Ref releases it.
    return Ref<Element>(Adopt(e));
  };
  text(kPropMenuIcon, &item->icon_);
  if (auto* image = dynamic_cast<Image*>(part(iconPart_).Get())) image->SetFile(item->icon_.c_str());
  text(kPropMenuMoreIcon, &item->moreIcon_);
  if (auto* image = dynamic_cast<Image*>(part(moreIconPart_).Get())) image->SetFile(item->moreIcon_.c_str());
  std::wstring header;
  const int32_t hn = item->GetStringProperty(kPropMenuHeader, nullptr, 0);
  if (hn > 0) {
    text(kPropMenuHeader, &header);
    item->accessLetter_.clear();
    // The first underscore marks the access letter and becomes the text block's prefix sign: "Save
    // _As" is shown from "Save &As" with the letter "A". Later underscores stay as they are, and
    // one at the very end sets no letter. A header given only through CreateItem does not pass
    // through here, so it is shown unchanged and gets no letter.
    const size_t u = header.find(L'_');
    if (u != std::wstring::npos) {
      header[u] = L'&';
      if (u + 1 < header.size())
        item->accessLetter_ = std::string(1, static_cast<char>(header[u + 1] & 0xFF));
    }
    item->header_ = header;
  }
  Ref<Element> content = part(contentPart_);
  if (auto* block = dynamic_cast<TextBlock*>(content.Get())) {
    if (item->accessKey_) block->SetHotkeyPrefix(1);
    block->SetText(item->header_.c_str());
    // The trimming is saved before it is switched off, since the saved value would otherwise be 0.
    // There is one pair of values per menu, not per item: index 0 for the content and 1 for the
    // gesture, as left by the item built last.
    savedTrimming_[0] = block->GetTextTrimming();
    block->SetDwordProperty(kPropTextTrimming, 0);
  }
  text(kPropMenuGesture, &item->gesture_);
  if (auto* block = dynamic_cast<TextBlock*>(part(shortcutPart_).Get())) {
    block->SetText(item->gesture_.c_str());
    savedTrimming_[1] = block->GetTextTrimming();
  }
}

// ---- QulMenuItem ----

const PropertyTableRow* QulMenuItem::GetPropertyRows(size_t* count) {
  *count = sizeof(kMenuItemRows) / sizeof(kMenuItemRows[0]);
  return kMenuItemRows;
}

// Registers from the same table that GetPropertyRows hands out, so a new row needs no second entry
// here.
void QulMenuItem::RegisterProperties() {
  for (const PropertyTableRow& r : kMenuItemRows) RegisterPropertyDefault(r.id, r.kind, r.defaultPayload);
}

QulMenuItem::QulMenuItem() {
  SetHitTestVisibleForSub(0);
  SetFocusable(1);
}

QulMenuItem::~QulMenuItem() {
  ReleaseRef(subMenu_);
}

// The cached texts are copied separately because CopyFrom handles just the element part. The copy
// has no owner menu, and until SetOwnerMenu gives it one it applies no template and measures as
// zero.
Object* QulMenuItem::Clone() {
  auto* item = new QulMenuItem;
  item->CopyFrom(this);
  item->icon_ = icon_;
  item->header_ = header_;
  item->gesture_ = gesture_;
  item->moreIcon_ = moreIcon_;
  return item;
}

void QulMenuItem::CopyFrom(Object* source) {
  Element::CopyFrom(source);
}

// The sub-menu is unhooked before it is disposed: its back pointer to this item is uncounted, and
// subMenu_ must not lead to it during the disposal.
void QulMenuItem::Clear() {
  if (QulMenu* sub = subMenu_) {
    subMenu_ = nullptr;
    sub->SetParentItem(nullptr);
    Object::Dispose(sub);  // ends with the item's reference
  }
  Element::Clear();
}

int32_t QulMenuItem::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::wstring w;
  // Puts the loader's base folder before the text, adding a slash if needed: "skin/menu" and
  // "open.png" give "skin/menu/open.png". Without a base folder the result is empty and the
  // property is left unset.
  auto path = [loader](const std::wstring& text) {
    std::wstring folder = loader->GetBaseFolderText();
    if (folder.empty()) return std::wstring();
    if (folder.back() != L'/') folder += L'/';
    return folder + text;
  };
  struct Row {
    const wchar_t* name;
    PropertyId id;
    bool isPath;
  };
  const Row rows[] = {{L"Icon", kPropMenuIcon, true},
                      {L"Header", kPropMenuHeader, false},
                      {L"InputGestureText", kPropMenuGesture, false},
                      {L"MoreIcon", kPropMenuMoreIcon, true}};
  for (const Row& r : rows) {
    w.clear();
    if (!loader->GetAttribute(w, r.name) || w.empty()) continue;
    // The raw text is offered as a markup extension first. Prefixing the folder before this test
    // would hide the extension's syntax.
    if (ApplyMarkupExtensionTextW(loader, r.id, w.c_str())) continue;
    const std::wstring value = r.isPath ? path(w) : w;
    if (!value.empty()) SetStringProperty(r.id, value.c_str());
  }
  w.clear();
  if (loader->GetAttribute(w, L"CanChecked") && !w.empty()) canChecked_ = ParseBoolW(w.c_str());
  return 1;
}

PropertyId QulMenuItem::GetPropertyId(const char* name) {
  if (name && std::strcmp(name, "IsItemSelect") == 0) return kPropIsItemSelect;
  if (name && std::strcmp(name, "IsChecked") == 0) return kPropMenuIsChecked;
  return Element::GetPropertyId(name);
}

// The two flags of this class are parsed as booleans, and the result is 1 only when a value was
// produced. Other names, and calls with a null argument, go to the base class.
int32_t QulMenuItem::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (name && text && out &&
      (std::strcmp(name, "IsItemSelect") == 0 || std::strcmp(name, "IsChecked") == 0)) {
    *out = QulValue::FromText(kKindBool, text);
    return *out ? 1 : 0;
  }
  return Element::ParseValue(name, text, out);
}

// Needs the owner menu, which supplies both the row height and the part names. The content is
// filled in after the base call because the named parts come from the template.
int32_t QulMenuItem::ApplyTemplate(Object* templateObject) {
  if (!menu_) return 0;
  const int32_t result = Element::ApplyTemplate(templateObject);
  SetHeight(menu_->GetItemHeight());
  menu_->BuildItemContent(this);
  return result;
}

// The width is the sum over the visible children, and the height is the menu's item height
// whatever the children ask for. Children 24, 120 and 60 wide give 204.
DPOINT QulMenuItem::MeasureOverride(const DPOINT& available) {
  if (!menu_) return {0, 0};
  const double h = menu_->GetItemHeight();
  double width = 0, measureWidth = available.x;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (!child->IsVisible()) continue;
    if (!child->IsWidthUnset()) measureWidth = child->GetWidthWithMargin();
    child->Measure(measureWidth, h);
    width += child->GetDesiredWidthWithMargin();
  }
  return {width, h};
}

void QulMenuItem::ArrangeOverride(const DRect& r) {
  Element::ArrangeOverride(r);
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (child->IsVisible()) child->Arrange(r.left, r.top, r.right, r.bottom);
  }
  // Kept for GetSubMenuAnchor, which needs the item's corners outside a layout pass.
  arranged_ = r;
}

int32_t QulMenuItem::IsAffectedByChildChange(Element*, uint32_t mask) {
  return mask >= 0x40000000u ? 3 : 0;
}

// Does nothing on an item that cannot be checked, so a caller cannot force the state.
void QulMenuItem::SetIsChecked(int32_t on) {
  if (canChecked_) SetBoolProperty(kPropMenuIsChecked, on ? 1 : 0);
}

// The event follows the property change, so its handlers already read the new state. An item that
// cannot be checked raises nothing.
void QulMenuItem::ToggleChecked() {
  if (!canChecked_) return;
  const int32_t now = GetIsChecked() ? 0 : 1;
  SetIsChecked(now);
  auto args = Make<EventArgs>(now ? kEventMenuItemChecked : kEventMenuItemUnchecked, this);
  RaiseEvent(args.Get());
}

int32_t QulMenuItem::SetStringProperty(PropertyId id, const wchar_t* text) {
  // The payload is the address of the value, here the address of the text pointer, just as the
  // boolean rows pass the address of kFalse.
  return SetValue(id, kKindWString, &text);
}

int32_t QulMenuItem::GetStringProperty(PropertyId id, wchar_t* buffer, int32_t capacity) const {
  return CopyTextProperty(const_cast<QulMenuItem*>(this), id, buffer, capacity);
}

// A null menu is ignored; RemoveSubMenu is the way to detach one. The new menu is referenced
// first, and the old one loses its uncounted back pointer before its reference is given up, as it
// may live on elsewhere.
void QulMenuItem::SetSubMenu(QulMenu* menu) {
  if (!menu || menu == subMenu_) return;
  QulMenu* old = subMenu_;
  subMenu_ = AddRefed(menu);
  if (old) {
    old->SetParentItem(nullptr);
    old->Release();
  }
  // The parent item is what makes IsPopupMenu true for the sub-menu; the second call links it into
  // the element tree.
  menu->SetParentItem(this);
  menu->SetParent(this);
}

// Also empties the image that marks an item with a sub-menu. Without an owner menu the part's name
// is unknown, so that step is left out.
void QulMenuItem::RemoveSubMenu() {
  if (QulMenu* sub = subMenu_) {
    subMenu_ = nullptr;
    sub->SetParentItem(nullptr);
    sub->Release();
  }
  if (!menu_) return;
  Element* e = nullptr;
  FindName(menu_->moreIconPart_.c_str(), &e);
  Ref<Element> part = Adopt(e);
  if (auto* image = dynamic_cast<Image*>(part.Get())) image->SetFile(L"");
}

QulMenu* QulMenuItem::GetMenu() const {
  return AddRefed(menu_);
}

QulMenu* QulMenuItem::GetSubMenu() const {
  return AddRefed(subMenu_);
}

// Corner 0 is the item's top left. Any other value gives the corner where a sub-menu attaches:
// bottom left in a horizontal menu, top right in a vertical one. An item spanning (10, 0) to (90,
// 24) gives (10, 24) or (90, 0), then converted to screen coordinates. The item must have been
// arranged before.
DPOINT QulMenuItem::GetSubMenuAnchor(int32_t corner) const {
  Window* w = GetWindow();
  if (!w || !menu_) return {0, 0};
  DPOINT p{arranged_.left, arranged_.top};
  if (menu_->GetLayoutMethod() == 0) {
    if (corner) p.y = arranged_.bottom;
  } else if (corner) {
    p.x = arranged_.right;
  }
  DPOINT out = p;
  w->ClientToScreen(&p, &out);
  return out;
}

void QulMenuItem::OnTouchDown(EventArgs* args) {
  args->SetHandled(1);
  if (Application* app = GetApplication()) app->SetPressedElement(this);
}

// A release chooses the item only if it lands on the item or something inside it, so sliding off
// cancels. The pressed element is cleared before any early return. The self reference matters
// because Invoke can close the menu and drop other references to the item.
void QulMenuItem::OnTouchUp(EventArgs* args) {
  args->SetHandled(1);
  Ref<QulMenuItem> self(this);
  if (Application* app = GetApplication()) app->SetPressedElement(nullptr);
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return;
  Element* hit = nullptr;
  if (!HitTest(touch->GetPosition(), &hit)) return;
  Ref<Element> held = Adopt(hit);
  if (hit != this && !Element::IsAncestorOf(this, hit)) return;
  Invoke();
  // The command is raised after Invoke, so its handlers see the toggled check state, and any
  // checked or unchecked event has come before it.
  auto command = Make<TouchEventArgs>(kEventMenuCommand, this, touch->GetPosition(), touch->GetPointerId(),
                                      touch->GetTime());
  RaiseEvent(command.Get());
}

void QulMenuItem::OnQueryTouchStatus(EventArgs* args) {
  args->SetHandled(1);
}

// Toggles the check state, then acts by the menu's place. In a menu with a tree parent, as a menu
// bar has, choosing an item opens its sub-menu and choosing it again closes it. In a menu without
// one, an item with a closed sub-menu opens it, and an item with none ends the whole chain.
void QulMenuItem::Invoke() {
  Ref<QulMenuItem> self(this);
  ToggleChecked();
  // Read after ToggleChecked, since a handler of its event may have taken the item out of its
  // menu.
  if (!menu_) return;
  QulMenu* menu = menu_;
  if (menu->GetParent()) {
    menu->SetCurrentItem(this);
    menu->SetKeyboardActive(1);
    if (subMenuOpen_) {
      menu->SetOpenOnMove(0);
      CloseSubMenu();
    } else {
      menu->SetOpenOnMove(1);
      OpenSubMenu();
    }
    SetIsItemSelect(1);
    return;
  }
  if (subMenuOpen_) return;
  if (subMenu_) {
    menu->Highlight(this);
    OpenSubMenu();
  } else {
    menu->CloseMenuChain();
  }
}

// Moves the highlight with the pointer. A menu with a tree parent opens sub-menus on hover only in
// open-on-move mode; a menu without one calls OpenSubMenu on every entry to an item whose sub-menu
// is not open.
void QulMenuItem::OnIsMouseOverChanged() {
  if (!menu_) return;
  Ref<QulMenuItem> self(this);
  QulMenu* menu = menu_;
  QulMenuItem* current = menu->GetCurrentItem();
  if (menu->GetParent()) {
    if (IsMouseOver()) {
      if (current) {
        current->SetIsItemSelect(0);
        if (current != this && current->IsSubMenuOpen()) {
          current->CloseSubMenu();
          // Set after the neighbour's sub-menu was closed, so that the test below opens this
          // item's and the bar stays in hover mode.
          menu->SetOpenOnMove(1);
        }
      }
      if (!subMenuOpen_ && menu->GetOpenOnMove()) OpenSubMenu();
      menu->SetCurrentItem(this);
      SetIsItemSelect(1);
    } else if (!menu->GetOpenOnMove()) {
      SetIsItemSelect(0);
    }
    return;
  }
  // Leaving an item changes nothing here: its highlight and sub-menu last until another item is
  // entered.
  if (!IsMouseOver()) return;
  if (current) {
    current->SetIsItemSelect(0);
    if (current != this && current->IsSubMenuOpen()) current->CloseSubMenu();
  }
  menu->SetCurrentItem(this);
  SetIsItemSelect(1);
  if (!subMenuOpen_) OpenSubMenu();
}

// ---- ItemContentPresenter ----

ItemContentPresenter::~ItemContentPresenter() {
  StopScroll();
}

Object* ItemContentPresenter::Clone() {
  auto* p = new ItemContentPresenter;
  p->CopyFrom(this);
  return p;
}

// Horizontally the widths of the visible children add up and the height is one row. Vertically the
// heights add up and the widest item sets the width; separators do not widen it. With rows 24
// high, items 120 and 150 wide and a separator 5 high, the vertical result is 150 by 53.
DPOINT ItemContentPresenter::MeasureOverride(const DPOINT& available) {
  if (!menu_) return {0, 0};
  const double h = menu_->GetItemHeight();
  const bool horizontal = menu_->GetLayoutMethod() == 0;
  double widest = 0;
  DPOINT desired{0, 0};
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (!child->IsVisible()) continue;
    if (child->IsWidthUnset()) {
      // The width from the previous pass counts as well, so an item that now measures narrower
      // does not narrow the column in this pass.
      if (IsItem(child)) widest = std::max(widest, child->GetDesiredWidthWithMargin());
      child->Measure(available.x, h);
    } else {
      child->Measure(child->GetWidthWithMargin(), h);
    }
    if (IsItem(child)) widest = std::max(widest, child->GetDesiredWidthWithMargin());
    if (horizontal) {
      desired.x += child->GetDesiredWidthWithMargin();
      desired.y = h;
    } else {
      desired.x = widest;
      desired.y += IsMenuSeparator(child) ? child->GetDesiredHeightWithMargin() : h;
    }
  }
  // Qualified for the same reason as in the menu: the override in this class is empty.
  Element::ApplySizeLimits(&desired);
  return desired;
}

// Lays the children out in a line shifted back by displayed_, which is how scrolling moves them.
// Hidden children take no room and separators keep their own height, as in MeasureOverride; the
// two must agree or the rows would not fill the measured size. With rows 24 high and displayed_ at
// 24, the third row starts at 48 - 24 = 24.
void ItemContentPresenter::ArrangeOverride(const DRect& r) {
  Element::ArrangeOverride(r);
  if (!menu_) return;
  const bool horizontal = menu_->GetLayoutMethod() == 0;
  const double h = menu_->GetItemHeight();
  double at = 0;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (!child->IsVisible()) continue;
    if (horizontal) {
      const double x = r.left + at - displayed_, w = child->GetDesiredWidthWithMargin();
      child->Arrange(x, r.top, x + w, r.bottom);
      at += w;
    } else {
      const double y = r.top + at - displayed_;
      const double hh = IsMenuSeparator(child) ? child->GetDesiredHeightWithMargin() : h;
      child->Arrange(r.left, y, r.right, y + hh);
      at += hh;
    }
  }
}

int32_t ItemContentPresenter::IsAffectedByChildChange(Element*, uint32_t mask) {
  return mask >= 0x40000000u ? 3 : 0;
}

// The distance counts from committed_, which stays unchanged, so repeated calls with a growing
// distance do not add up. From a committed 100, a distance of 30 gives 130 toward the end or 70
// toward the start, and 120 toward the start stops at 0. No upper limit is applied here.
void ItemContentPresenter::SetDisplayOffset(double distance, int32_t towardEnd) {
  displayed_ = towardEnd ? committed_ + distance : std::max(0.0, committed_ - distance);
  InvalidateLayout(0x80, true);
}

// Takes an absolute offset as it is, without the lower limit of SetDisplayOffset, and asks for a
// new layout because the offset takes effect in ArrangeOverride.
void ItemContentPresenter::SetDisplayedOffset(double v) {
  displayed_ = v;
  InvalidateLayout(0x80, true);
}

}  // namespace PubQuillon
