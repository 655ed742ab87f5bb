#include "app/window/MultiTemplateGridCtrl.h"

#include "ui/items/MultiTemplateGrid.h"
#include "ui/window/ElementIds.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

constexpr EventId kGroupedGridEvents[] = {
    kEventItemSelected,  kEventItemUnselected, kEventItemClicked,  kEventItemDblClicked,    kEventItemFocused,
    kEventItemUnfocused, kEventIntegrateStage, kEventGroupClicked, kEventVisibleItemChanged};

MTGItemRef RefOf(EventArgs* args) {
  auto* a = dynamic_cast<MultiTemplateItemEventArgs*>(args);
  return a ? a->GetItemRef() : kMTGNullRef;
}

}  // namespace

// ---- One group ----------------------------------------------------------------------------------

CMTGItemArrayBase::~CMTGItemArrayBase() {
  ReleaseItems();
}

IUnknown* CMTGItemArrayBase::GetAt(int32_t index) {
  CMTGItemBase* item = GetItemAt(index);
  if (item) item->AddRef();
  return item;
}

CMTGItemBase* CMTGItemArrayBase::GetItemAt(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(m_items.size())) return nullptr;
  return m_items[static_cast<size_t>(index)];
}

int32_t CMTGItemArrayBase::AddItem(CMTGItemBase* item) {
  if (!item) return -1;
  item->OnAttach();
  item->AddRef();
  m_items.push_back(item);
  return static_cast<int32_t>(m_items.size()) - 1;
}

void CMTGItemArrayBase::RemoveItemAt(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(m_items.size())) return;
  CMTGItemBase* item = m_items[static_cast<size_t>(index)];
  m_items.erase(m_items.begin() + index);
  item->Detach();
  item->Release();
}

void CMTGItemArrayBase::RemoveAll() {
  ReleaseItems();
}

void CMTGItemArrayBase::ReleaseItems() {
  std::vector<CMTGItemBase*> items;
  items.swap(m_items);
  for (CMTGItemBase* item : items) {
    item->Detach();
    item->Release();
  }
}

// ---- The groups ---------------------------------------------------------------------------------

QulArray* CMTGArrayArray::GetAt(int32_t index) {
  CMTGItemArrayBase* group = GetGroupAt(index);
  if (group) group->AddRef();
  return group;
}

CMTGItemArrayBase* CMTGArrayArray::GetGroupAt(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(m_groups.size())) return nullptr;
  return m_groups[static_cast<size_t>(index)];
}

int32_t CMTGArrayArray::AddGroup(CMTGItemArrayBase* group) {
  if (!group) return -1;
  group->OnAdded();
  group->AddRef();
  m_groups.push_back(group);
  return static_cast<int32_t>(m_groups.size()) - 1;
}

int32_t CMTGArrayArray::AddItemToGroup(int32_t group, CMTGItemBase* item) {
  CMTGItemArrayBase* g = GetGroupAt(group);
  if (!g || !item) return -1;
  return g->AddItem(item);
}

void CMTGArrayArray::RemoveItem(MTGItemRef item) {
  if (CMTGItemArrayBase* g = GetGroupAt(MTGRefGroup(item))) g->RemoveItemAt(MTGRefItem(item));
}

void CMTGArrayArray::Clear() {
  std::vector<CMTGItemArrayBase*> groups;
  groups.swap(m_groups);
  for (CMTGItemArrayBase* group : groups) {
    group->RemoveAll();
    group->Release();
  }
}

// ---- Customiser ---------------------------------------------------------------------------------

CMTGDataItemCustomize::CMTGDataItemCustomize(CMyMultiTemplateGridNew* wrapper) : m_wrapper(wrapper) {
  if (m_wrapper) m_wrapper->AddRef();
}

CMTGDataItemCustomize::~CMTGDataItemCustomize() {
  Forget();
}

void CMTGDataItemCustomize::Forget() {
  CMyMultiTemplateGridNew* wrapper = m_wrapper;
  m_wrapper = nullptr;
  if (wrapper) wrapper->Release();
}

// Only the three customisation interfaces are answered; anything else, the base interface included,
// gives 1 with the out pointer untouched, and the grid skips that customisation.
HRESULT CMTGDataItemCustomize::InternalQueryInterface(REFIID iid, void** out) {
  if (!out) return S_FALSE;
  if (iid == IID_IMTGDataItemTitleCustomize)
    *out = static_cast<IMTGDataItemTitleCustomize*>(this);
  else if (iid == IID_IMTGDataItemUICustomize)
    *out = static_cast<IMTGDataItemUICustomize*>(this);
  else if (iid == IID_IMTGDataItemDragDrop)
    *out = static_cast<IMTGDataItemDragDrop*>(this);
  else
    return S_FALSE;
  InternalAddRef();
  return S_OK;
}

int32_t CMTGDataItemCustomize::UpdateTitle(MultiTemplateGridData* grid, int32_t group, Element* presenter) {
  if (!grid || !presenter || !m_wrapper) return 0;
  if (CMTGItemArrayBase* g = m_wrapper->GetGroup(group)) g->UpdateTitle(grid, group, presenter);
  return 0;
}

int32_t CMTGDataItemCustomize::BindTitle(MultiTemplateGridData* grid, int32_t group, Element* presenter) {
  if (!grid || !presenter || !m_wrapper) return 0;
  if (CMTGItemArrayBase* g = m_wrapper->GetGroup(group)) g->BindTitle(grid, group, presenter);
  return 0;
}

int32_t CMTGDataItemCustomize::UnbindTitle(MultiTemplateGridData* grid, int32_t group, Element* presenter) {
  if (!grid || !presenter || !m_wrapper) return 0;
  // A stale unbind for a presenter meanwhile given to another group is ignored.
  if (CMTGItemArrayBase* g = m_wrapper->GetGroup(group))
    if (g->GetBoundTitlePresenter() == presenter) g->UnbindTitle(grid, group, presenter);
  return 0;
}

int32_t CMTGDataItemCustomize::UpdateItem(MultiTemplateGridData* grid, MTGItemRef item, Element* presenter) {
  if (!grid || !presenter || !m_wrapper) return 0;
  if (CMTGItemBase* i = m_wrapper->GetItem(item)) i->UpdateItem(grid, item, presenter);
  return 0;
}

int32_t CMTGDataItemCustomize::BindItem(MultiTemplateGridData* grid, MTGItemRef item, Element* presenter) {
  if (!grid || !presenter || !m_wrapper) return 0;
  if (CMTGItemBase* i = m_wrapper->GetItem(item)) i->BindItem(grid, item, presenter);
  return 0;
}

int32_t CMTGDataItemCustomize::UnbindItem(MultiTemplateGridData* grid, MTGItemRef item, Element* presenter) {
  if (!grid || !presenter || !m_wrapper) return 0;
  if (CMTGItemBase* i = m_wrapper->GetItem(item))
    if (i->GetBoundPresenter() == presenter) i->UnbindItem(grid, item, presenter);
  return 0;
}

int32_t CMTGDataItemCustomize::QueryItemDrag(MultiTemplateGridData* grid, MTGItemRef item, Element* data,
                                             QulArray** out) {
  if (!grid || !data || !m_wrapper) return 0;
  return m_wrapper->QueryItemDrag(grid, item, data, out);
}

// ---- Wrapper ------------------------------------------------------------------------------------

CMyMultiTemplateGridNew::CMyMultiTemplateGridNew(MultiTemplateGrid* grid) : m_grid(grid) {}

void CMyMultiTemplateGridNew::Clear() {
  Detach();
  Object::Clear();
}

int32_t CMyMultiTemplateGridNew::Attach() {
  if (!m_grid) return 0;
  m_groups = new CMTGArrayArray;
  m_grid->SetDataSource(m_groups.Get());
  if (m_customizer) m_customizer->Forget();
  m_customizer = new CMTGDataItemCustomize(this);
  m_grid->SetItemCustomizer(static_cast<IMTGDataItemUICustomize*>(m_customizer.Get()));
  BindGridEvents(1);
  return 1;
}

void CMyMultiTemplateGridNew::Detach() {
  BindGridEvents(0);
  if (m_grid) {
    m_grid->SetDataSource(nullptr);
    m_grid->SetItemCustomizer(nullptr);
    m_grid = nullptr;
  }
  if (m_groups) {
    m_groups->Clear();
    m_groups = nullptr;
  }
  if (m_customizer) m_customizer->Forget();
  m_customizer = nullptr;
}

int32_t CMyMultiTemplateGridNew::SetVisible(int32_t visible) {
  m_visible = visible;
  if (m_grid) m_grid->SetVisible(visible ? 1 : 0);
  return 1;
}

void CMyMultiTemplateGridNew::BindGridEvents(int32_t bind) {
  if (!m_grid || (bind != 0) == m_eventsBound) return;
  m_eventsBound = bind != 0;
  for (EventId id : kGroupedGridEvents) {
    if (bind)
      m_grid->AddHandler(id, this, &CMyMultiTemplateGridNew::Dispatch);
    else
      m_grid->RemoveHandler(id, this, &CMyMultiTemplateGridNew::Dispatch);
  }
}

void CMyMultiTemplateGridNew::Dispatch(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CMyMultiTemplateGridNew*>(listener);
  Ref<Object> hold(self);
  switch (args->GetEventId()) {
    case kEventItemSelected:
      self->OnItemSelected(sender, args);
      break;
    case kEventItemUnselected:
      self->OnItemDeselected(sender, args);
      break;
    case kEventItemClicked:
      self->OnItemClicked(sender, args);
      break;
    case kEventItemDblClicked:
      self->OnItemDblClicked(sender, args);
      break;
    case kEventItemFocused:
      self->OnItemFocused(sender, args);
      break;
    case kEventItemUnfocused:
      self->OnItemUnfocused(sender, args);
      break;
    case kEventIntegrateStage:
      self->OnIntegrateStage(sender, args);
      break;
    case kEventGroupClicked:
      self->OnGroupTitlePressed(sender, args);
      break;
    case kEventVisibleItemChanged:
      self->OnVisibleItemsChanged(sender, args);
      break;
    default:
      break;
  }
}

void CMyMultiTemplateGridNew::OnItemSelected(EventManager*, EventArgs* args) {
  if (CMTGItemBase* item = GetItem(RefOf(args))) item->SetSelected(1);
}

void CMyMultiTemplateGridNew::OnItemDeselected(EventManager*, EventArgs* args) {
  if (CMTGItemBase* item = GetItem(RefOf(args))) item->SetSelected(0);
}

void CMyMultiTemplateGridNew::OnItemClicked(EventManager*, EventArgs* args) {
  const MTGItemRef ref = RefOf(args);
  if (CMTGItemBase* item = GetItem(ref)) item->Clicked(ref);
}

void CMyMultiTemplateGridNew::OnItemDblClicked(EventManager*, EventArgs* args) {
  const MTGItemRef ref = RefOf(args);
  if (CMTGItemBase* item = GetItem(ref)) item->DoubleClicked(ref);
}

void CMyMultiTemplateGridNew::OnItemFocused(EventManager*, EventArgs* args) {
  const MTGItemRef ref = RefOf(args);
  if (CMTGItemBase* item = GetItem(ref)) item->Focused(m_grid ? m_grid->IsItemSelected(ref) : 0);
}

void CMyMultiTemplateGridNew::OnItemUnfocused(EventManager*, EventArgs* args) {
  const MTGItemRef ref = RefOf(args);
  if (CMTGItemBase* item = GetItem(ref)) item->Unfocused(m_grid ? m_grid->IsItemSelected(ref) : 0);
}

void CMyMultiTemplateGridNew::OnGroupTitlePressed(EventManager*, EventArgs* args) {
  const MTGItemRef ref = RefOf(args);
  if (ref == kMTGNullRef) return;
  if (CMTGItemArrayBase* group = GetGroup(MTGRefGroup(ref))) group->OnTitlePressed();
}

int32_t CMyMultiTemplateGridNew::GetGroupCount() const {
  return m_groups ? m_groups->GetCount() : 0;
}

CMTGItemArrayBase* CMyMultiTemplateGridNew::GetGroup(int32_t group) const {
  return m_groups ? m_groups->GetGroupAt(group) : nullptr;
}

CMTGItemBase* CMyMultiTemplateGridNew::GetItem(MTGItemRef item) const {
  if (item == kMTGNullRef) return nullptr;
  CMTGItemArrayBase* group = GetGroup(MTGRefGroup(item));
  return group ? group->GetItemAt(MTGRefItem(item)) : nullptr;
}

void CMyMultiTemplateGridNew::SetGroups(CMTGArrayArray* groups) {
  m_groups = groups;
  if (!m_grid) return;
  m_grid->SetDataSource(nullptr);
  if (groups) m_grid->SetDataSource(groups);
}

void CMyMultiTemplateGridNew::AnnounceNewGroups() {
  if (!m_grid || !m_groups) return;
  for (int32_t g = m_grid->GetGroupCount(); g < m_groups->GetCount(); ++g) m_grid->InsertGroup(g);
}

int32_t CMyMultiTemplateGridNew::SelectItem(int32_t group, CMTGItemBase* item, int32_t select) {
  if (!m_grid || !m_groups) return -1;
  // Groups appended straight to the list since the grid last looked get their flags first, so the
  // new item's flag lands in a group the grid knows.
  AnnounceNewGroups();
  const int32_t i = m_groups->AddItemToGroup(group, item);
  if (i < 0) return -1;
  const MTGItemRef ref = MakeMTGRef(group, i);
  m_grid->InsertItem(ref);
  if (select) {
    m_grid->SelectItem(ref, 1);
    m_grid->EnsureItemVisible(ref, 1);
  }
  return i;
}

void CMyMultiTemplateGridNew::RemoveItem(MTGItemRef item) {
  // A reference to no item changes nothing, in the list or in the grid's flags.
  if (!GetItem(item)) return;
  m_groups->RemoveItem(item);
  if (m_grid) m_grid->RemoveItem(item);
}

}  // namespace MyApp
