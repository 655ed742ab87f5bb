/*
 * Connects a framework grid to an array of item objects. The grid asks the customiser to bind,
 * update and unbind presenters, and the customiser passes each request to the item at that index;
 * grid events arrive in Dispatch and become item calls and selection state. AttachItemCustomizer
 * has to run before SetItemArray, which is where the grid receives the customiser. The customiser
 * holds a counted reference to the wrapper, so DetachGrid must run to let the wrapper go.
 */
#include "app/window/TemplateGridCtrl.h"

#include "ui/items/TemplateGrid.h"
#include "ui/items/TemplateGridEventArgs.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// Used both to add and to remove the handlers, so the two sets cannot drift apart. An event added
// here also needs a case in Dispatch, whose default ignores it.
constexpr EventId kGridEvents[] = {kEventTemplateSelected,      kEventTemplateUnselected,
                                   kEventTemplateClicked,       kEventTemplateDblClicked,
                                   kEventTemplateSelectBegin,   kEventTemplateSelectEnd,
                                   kEventVisibleTemplateChanged};

// Arguments of another type give -1, for which GetItem returns null, so the handlers then call no
// item.
int32_t IndexOf(EventArgs* args) {
  auto* a = dynamic_cast<TemplateItemEventArgs*>(args);
  return a ? a->GetItemIndex() : -1;
}

}  // namespace

// ---- Item array ---------------------------------------------------------------------------------

IUnknown* CMyGridItemArray::GetAt(int32_t index) {
  CGridItemBase* item = GetItemAt(index);
  // The caller receives its own reference and must release it, unlike with GetItemAt, which
  // returns a plain pointer.
  if (item) item->AddRef();
  return item;
}

CGridItemBase* CMyGridItemArray::GetItemAt(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(m_items.size())) return nullptr;
  return m_items[static_cast<size_t>(index)].Get();
}

void CMyGridItemArray::AddItem(CGridItemBase* item) {
  if (!item) return;
  item->OnAttach();
  m_items.emplace_back(item);
}

void CMyGridItemArray::InsertAt(int32_t index, CGridItemBase* item) {
  // An index equal to the count is allowed and appends; AppendItem relies on this.
  if (!item || index < 0 || index > static_cast<int32_t>(m_items.size())) return;
  item->OnAttach();
  m_items.insert(m_items.begin() + index, Ref<CGridItemBase>(item));
}

void CMyGridItemArray::RemoveAt(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(m_items.size())) return;
  // This reference keeps the item alive after the erase drops the array's own, so that Detach runs
  // on a live object that is no longer in the array.
  Ref<CGridItemBase> item = m_items[static_cast<size_t>(index)];
  m_items.erase(m_items.begin() + index);
  item->Detach();
}

void CMyGridItemArray::Clear() {
  // The items are moved out first, so an item that reaches back into the array from Detach finds
  // it empty and cannot disturb the loop.
  std::vector<Ref<CGridItemBase>> items;
  items.swap(m_items);
  for (auto& item : items) item->Detach();
}

// ---- Customiser ---------------------------------------------------------------------------------

CGridItemUICustomize::CGridItemUICustomize(CMyTemplateGridCtrl* wrapper) : m_wrapper(wrapper) {
  if (m_wrapper) m_wrapper->AddRef();
}

CGridItemUICustomize::~CGridItemUICustomize() {
  Forget();
}

void CGridItemUICustomize::Forget() {
  // The field is cleared before the release because releasing may destroy the wrapper and lead
  // back here. A second call, such as the one from the destructor, then does nothing.
  CMyTemplateGridCtrl* wrapper = m_wrapper;
  m_wrapper = nullptr;
  if (wrapper) wrapper->Release();
}

HRESULT CGridItemUICustomize::InternalQueryInterface(REFIID iid, void** out) {
  if (!out) return E_FAIL;
  // The cast matters because the result leaves as an untyped pointer: the caller reads it as this
  // interface, so it must be the address of that base.
  if (iid == IID_IDCDataItemUICustomize || iid == IID_IUnknown) {
    *out = static_cast<IDCDataItemUICustomize*>(this);
    AddRef();
    return S_OK;
  }
  return E_FAIL;
}

void CGridItemUICustomize::UpdateItem(Element* grid, int32_t index, Element* presenter) {
  if (!grid || !presenter || !m_wrapper) return;
  if (CGridItemBase* item = m_wrapper->GetItem(index)) item->UpdateItem(grid, index, presenter);
}

void CGridItemUICustomize::BindItem(Element* grid, int32_t index, Element* presenter) {
  // After Forget the wrapper is null, so a request that a grid still sends late is dropped.
  if (!grid || !presenter || !m_wrapper) return;
  if (CGridItemBase* item = m_wrapper->GetItem(index))
    item->BindItem(grid, index, presenter, m_wrapper->IsItemSelected(index));
}

void CGridItemUICustomize::UnbindItem(Element* grid, int32_t index, Element* presenter) {
  if (!grid || !presenter || !m_wrapper) return;
  // A stale unbind for a presenter meanwhile given to another item is ignored.
  if (CGridItemBase* item = m_wrapper->GetItem(index))
    if (item->GetBoundElement() == presenter) item->UnbindItem(grid, index, presenter);
}

// ---- Wrapper ------------------------------------------------------------------------------------

CMyTemplateGridCtrl::CMyTemplateGridCtrl(TemplateGrid* grid, uint32_t extraFlags, int32_t keepOneSelected,
                                         CMyTemplateGridCallBack* owner)
    : m_grid(grid), m_keepOneSelected(keepOneSelected), m_owner(owner) {
  if (m_grid) {
    m_grid->SetFlags(m_grid->GetFlags() | extraFlags);
    m_grid->SetScrollStepRatio(3.0);
  }
}

void CMyTemplateGridCtrl::Clear() {
  DetachGrid();
  Object::Clear();
}

int32_t CMyTemplateGridCtrl::AttachItemCustomizer() {
  if (!m_grid) return 0;
  // Only created here; the grid gets it in SetItemArray. The customiser counts this wrapper from
  // now on.
  m_customizer = new CGridItemUICustomize(this);
  BindGridEvents(1);
  return 1;
}

void CMyTemplateGridCtrl::DetachGrid() {
  // Must come while m_grid is still set, since BindGridEvents returns at once without a grid and
  // the handlers would stay registered.
  BindGridEvents(0);
  if (m_grid) {
    m_grid->SetItemCustomizer(nullptr);
    m_grid->SetDataSource(nullptr);
  }
  m_grid = nullptr;
  // Called explicitly because someone else may still hold the customiser; waiting for its
  // destructor could keep this wrapper alive.
  if (m_customizer) m_customizer->Forget();
  m_customizer = nullptr;
  m_items = nullptr;
  m_visible = 0;
}

int32_t CMyTemplateGridCtrl::SetVisible(int32_t visible) {
  m_visible = visible;
  if (m_grid) m_grid->SetVisible(visible ? 1 : 0);
  return 1;
}

void CMyTemplateGridCtrl::BindGridEvents(int32_t bind) {
  // Does nothing when the requested state already holds, so attaching twice does not register the
  // handlers twice.
  if (!m_grid || (bind != 0) == m_eventsBound) return;
  m_eventsBound = bind != 0;
  for (EventId id : kGridEvents) {
    if (bind)
      m_grid->AddHandler(id, this, &CMyTemplateGridCtrl::Dispatch);
    else
      m_grid->RemoveHandler(id, this, &CMyTemplateGridCtrl::Dispatch);
  }
}

void CMyTemplateGridCtrl::Dispatch(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CMyTemplateGridCtrl*>(listener);
  // Keeps the wrapper alive until the handler returns, even if an item or the owner lets go of it
  // during the call.
  Ref<Object> hold(self);
  switch (args->GetEventId()) {
    case kEventTemplateSelected:
      self->OnTemplateSelected(args);
      break;
    case kEventTemplateUnselected:
      self->OnTemplateUnselected(args);
      break;
    case kEventTemplateClicked:
      self->OnTemplateClicked(sender, args);
      break;
    case kEventTemplateDblClicked:
      self->OnTemplateDblClicked(sender, args);
      break;
    case kEventTemplateSelectBegin:
      self->OnTemplateSelectBegin(args);
      break;
    case kEventTemplateSelectEnd:
      self->OnTemplateSelectEnd(args);
      break;
    case kEventVisibleTemplateChanged:
      self->OnVisibleItemsChanged(args);
      break;
    default:
      break;
  }
}

void CMyTemplateGridCtrl::SetItemArray(CMyGridItemArray* items, int32_t selectIndex) {
  m_items = items;
  if (!m_grid) return;
  // The old source and customiser are taken off before the new pair goes in, so the grid never
  // works with a mix of the two. A null array stops after this step and leaves the grid empty.
  m_grid->SetDataSource(nullptr);
  m_grid->SetItemCustomizer(nullptr);
  if (!items) return;
  m_grid->SetDataSource(items);
  m_grid->SetItemCustomizer(m_customizer ? static_cast<IDCDataItemUICustomize*>(m_customizer.Get())
                                         : nullptr);
  if (items->GetCount() <= 0) return;
  // A negative index asks for no selection; 0 or more selects that one item as a program
  // selection.
  if (selectIndex < 0) {
    m_current = m_previous = -1;
    m_grid->UnselectAll();
  } else {
    SelectRange(selectIndex, selectIndex, 1, 0);
  }
}

void CMyTemplateGridCtrl::AppendItem(CGridItemBase* item, int32_t select) {
  if (!m_grid || !m_items) return;
  // The old count is the new item's index: with three items, the fourth goes to index 3 in the
  // array and in the grid's selection flags.
  const int32_t n = m_items->GetCount();
  m_items->InsertAt(n, item);
  m_grid->InsertItemFlag(n);
  if (select) SelectRange(n, n, 1, 0);
}

void CMyTemplateGridCtrl::RemoveItem(int32_t index) {
  if (!m_grid || !m_items) return;
  m_items->RemoveAt(index);
  m_grid->RemoveItemFlag(index);
}

int32_t CMyTemplateGridCtrl::SelectRange(int32_t first, int32_t last, int32_t clearOthers,
                                         int32_t userSelection) {
  if (!m_grid) return 0;
  // Stored before the grid is called, because the selection handlers read it to tell a user's
  // choice from the program's.
  m_userSelection = userSelection;
  m_grid->SelectRange(first, last, clearOthers);
  return 1;
}

CGridItemBase* CMyTemplateGridCtrl::GetItem(int32_t index) const {
  return m_items ? m_items->GetItemAt(index) : nullptr;
}

int32_t CMyTemplateGridCtrl::GetItemCount() const {
  return m_items ? m_items->GetCount() : 0;
}

int32_t CMyTemplateGridCtrl::GetSelectedIndex(int32_t n) const {
  return m_grid ? m_grid->GetSelectedIndex(n) : 0;
}

int32_t CMyTemplateGridCtrl::GetSelectedCount() const {
  return m_grid ? m_grid->GetSelectedCount() : 0;
}

int32_t CMyTemplateGridCtrl::IsItemSelected(int32_t index) const {
  return m_grid ? m_grid->IsSelected(index) : 0;
}

void CMyTemplateGridCtrl::OnTemplateSelectBegin(EventArgs*) {
  m_userSelection = 1;
}

void CMyTemplateGridCtrl::OnTemplateSelected(EventArgs* args) {
  const int32_t i = IndexOf(args);
  // Only a user's selection can be refused, and only when there is an owner to ask. The refusal is
  // just recorded here, and the item is not told that it was selected; OnTemplateSelectEnd acts on
  // it once the grid has finished, unless one item must stay selected.
  if (m_userSelection == 1 && m_owner && !m_owner->CanSelectItem(i)) {
    m_current = i;
    m_vetoed = 1;
    return;
  }
  // Shifts the history by one: going from item 2 to item 5 leaves m_previous at 2 and m_current at
  // 5.
  m_previous = m_current;
  m_current = i;
  m_vetoed = 0;
  if (CGridItemBase* item = GetItem(i)) item->Select(1, i, m_userSelection);
}

void CMyTemplateGridCtrl::OnTemplateUnselected(EventArgs* args) {
  const int32_t i = IndexOf(args);
  if (CGridItemBase* item = GetItem(i)) item->Select(0, i, m_userSelection);
}

void CMyTemplateGridCtrl::OnTemplateClicked(EventManager* sender, EventArgs* args) {
  const int32_t i = IndexOf(args);
  if (CGridItemBase* item = GetItem(i)) item->Clicked(sender, args, i);
}

void CMyTemplateGridCtrl::OnTemplateDblClicked(EventManager* sender, EventArgs* args) {
  const int32_t i = IndexOf(args);
  if (CGridItemBase* item = GetItem(i)) item->DoubleClicked(sender, args, i);
}

void CMyTemplateGridCtrl::KeepOneSelected(int32_t byUser) {
  if (!m_grid) return;
  // With nothing selected, the last current item is selected again, or the first item if there was
  // none. An empty grid is left without a selection.
  if (m_grid->GetSelectedIndex(0) == -1) {
    if (m_current != -1) {
      SelectRange(m_current, m_current, 1, byUser);
    } else if (GetItemCount() > 0) {
      SelectRange(0, 0, 1, byUser);
      // Set directly as well, so the two fields are right even while the grid's events are not
      // bound.
      m_current = 0;
      m_previous = -1;
    }
  } else {
    m_vetoed = 0;
  }
}

void CMyTemplateGridCtrl::OnTemplateSelectEnd(EventArgs* args) {
  if (!args || !m_grid) return;
  if (m_keepOneSelected) {
    KeepOneSelected(0);
    return;
  }
  if (m_grid->GetSelectedIndex(0) == -1) {
    m_current = m_previous = -1;
  } else if (m_vetoed) {
    // Cleared before the selection changes, so an end event raised by that change does not handle
    // the same refusal again.
    m_vetoed = 0;
    if (m_previous != -1) {
      SelectRange(m_previous, m_previous, 1, 0);
    } else {
      m_current = -1;
      m_grid->UnselectAll();
    }
  }
}

}  // namespace MyApp
