#pragma once
// Connects one framework MultiTemplateGrid (items in groups, each group with a title) to application
// objects: a list of groups, each a list of items. The grid gets the group list as its data source and
// a customiser that forwards its title and item bind, update and unbind requests and its drag query to
// those objects; the grid's item events become calls on the items and groups.
//
// The grid names an item by one 64-bit reference: the group index in the low half, the item index
// within the group in the high half. The wrapper and its customiser hold each other until Detach.

#include <cstdint>
#include <vector>

#include "foundation/UnknownImp.h"
#include "ui/core/Object.h"
#include "ui/items/MultiTemplateGridData.h"

namespace PubQuillon {
class EventArgs;
class EventManager;
class MultiTemplateGrid;
}  // namespace PubQuillon

namespace MyApp {

using PubQuillon::Element;
using PubQuillon::EventArgs;
using PubQuillon::EventManager;
using PubQuillon::MTGItemRef;
using PubQuillon::MultiTemplateGridData;

class CMyMultiTemplateGridNew;

// One item of a grouped grid: the presenter it is bound to and its selected flag.
class CMTGItemBase : public CUnknownObject<IUnknown> {
 public:
  virtual void OnAttach() {}
  virtual void Detach() {}
  virtual void UpdateItem(MultiTemplateGridData* /*grid*/, MTGItemRef /*item*/, Element* /*presenter*/) {}
  // The base keeps the presenter while bound; derived items fill it and call these.
  virtual void BindItem(MultiTemplateGridData* /*grid*/, MTGItemRef /*item*/, Element* presenter) {
    m_presenter = presenter;
  }
  virtual void UnbindItem(MultiTemplateGridData* /*grid*/, MTGItemRef /*item*/, Element* /*presenter*/) {
    m_presenter = nullptr;
  }
  virtual int32_t IsSelected() { return m_selected; }
  virtual int32_t SetSelected(int32_t selected) { return m_selected = selected; }
  virtual void Clicked(MTGItemRef /*item*/) {}
  virtual void DoubleClicked(MTGItemRef /*item*/) {}
  virtual void Focused(int32_t /*selected*/) {}
  virtual void Unfocused(int32_t /*selected*/) {}
  virtual int32_t StoreSelected(int32_t selected) { return m_selected = selected; }
  virtual void OnFlag(int32_t /*flag*/) {}
  Element* GetBoundPresenter() const { return m_presenter.Get(); }

 protected:
  ~CMTGItemBase() override = default;
  CAppAutoPtr<Element> m_presenter;  // while bound
  int32_t m_selected = 0;
};

// One group: its items (one reference each) and the title presenter it is bound to.
class CMTGItemArrayBase : public CUnknownObject<PubQuillon::QulArray> {
 public:
  int32_t GetCount() override { return static_cast<int32_t>(m_items.size()); }
  IUnknown* GetAt(int32_t index) override;  // reference added
  virtual int32_t OnAdded() { return 1; }
  virtual void RemoveAll();
  // The base keeps the title presenter while bound; derived groups fill it and call these.
  virtual void BindTitle(MultiTemplateGridData* /*grid*/, int32_t /*group*/, Element* presenter) {
    m_title = presenter;
  }
  virtual void UnbindTitle(MultiTemplateGridData* /*grid*/, int32_t /*group*/, Element* /*presenter*/) {
    m_title = nullptr;
  }
  virtual void UpdateTitle(MultiTemplateGridData* /*grid*/, int32_t /*group*/, Element* /*presenter*/) {}
  virtual void OnTitlePressed() {}
  int32_t AddItem(CMTGItemBase* item);
  void RemoveItemAt(int32_t index);
  CMTGItemBase* GetItemAt(int32_t index) const;
  Element* GetBoundTitlePresenter() const { return m_title.Get(); }

 protected:
  // Items still held are detached and released, so a group dropped without RemoveAll leaks nothing.
  ~CMTGItemArrayBase() override;
  std::vector<CMTGItemBase*> m_items;  // one reference each
  CAppAutoPtr<Element> m_title;        // while bound

 private:
  // Each item in order told Detach and released; the list left empty.
  void ReleaseItems();
};

// The groups of a grouped grid (one reference each), as the grid's data source.
class CMTGArrayArray final : public CUnknownObject<PubQuillon::QulArrayArray> {
 public:
  int32_t GetCount() override { return static_cast<int32_t>(m_groups.size()); }
  PubQuillon::QulArray* GetAt(int32_t index) override;  // reference added
  CMTGItemArrayBase* GetGroupAt(int32_t index) const;
  int32_t AddGroup(CMTGItemArrayBase* group);
  int32_t AddItemToGroup(int32_t group, CMTGItemBase* item);
  void RemoveItem(MTGItemRef item);
  void Clear();

 private:
  // Groups still held are emptied and released, as by Clear.
  ~CMTGArrayArray() override { Clear(); }
  std::vector<CMTGItemArrayBase*> m_groups;  // one reference each
};

// The grid's customiser: title, item and drag requests forwarded to the wrapper's objects.
class CMTGDataItemCustomize final : public PubQuillon::IMTGDataItemTitleCustomize,
                                    public PubQuillon::IMTGDataItemUICustomize,
                                    public PubQuillon::IMTGDataItemDragDrop,
                                    public CIUnknownImp {
 public:
  explicit CMTGDataItemCustomize(CMyMultiTemplateGridNew* wrapper);
  HRESULT QueryInterface(REFIID iid, void** out) override { return InternalQueryInterface(iid, out); }
  uint32_t AddRef() override { return InternalAddRef(); }
  uint32_t Release() override { return InternalRelease(); }
  HRESULT InternalQueryInterface(REFIID iid, void** out) override;

  int32_t UpdateTitle(MultiTemplateGridData* grid, int32_t group, Element* presenter) override;
  int32_t BindTitle(MultiTemplateGridData* grid, int32_t group, Element* presenter) override;
  int32_t UnbindTitle(MultiTemplateGridData* grid, int32_t group, Element* presenter) override;
  int32_t UpdateItem(MultiTemplateGridData* grid, MTGItemRef item, Element* presenter) override;
  int32_t BindItem(MultiTemplateGridData* grid, MTGItemRef item, Element* presenter) override;
  int32_t UnbindItem(MultiTemplateGridData* grid, MTGItemRef item, Element* presenter) override;
  int32_t QueryItemDrag(MultiTemplateGridData* grid, MTGItemRef item, Element* data,
                        PubQuillon::QulArray** out) override;
  // Lets the wrapper go (its reference released).
  void Forget();

 private:
  ~CMTGDataItemCustomize() override;
  CMyMultiTemplateGridNew* m_wrapper;  // one reference while set
};

class CMyMultiTemplateGridNew : public PubQuillon::Object {
 public:
  explicit CMyMultiTemplateGridNew(PubQuillon::MultiTemplateGrid* grid);
  virtual int32_t Attach();
  virtual void Detach();
  virtual int32_t SetVisible(int32_t visible);
  virtual int32_t QueryItemDrag(MultiTemplateGridData* /*grid*/, MTGItemRef /*item*/, Element* /*data*/,
                                PubQuillon::QulArray** /*out*/) {
    return 0;
  }
  virtual void BindGridEvents(int32_t bind);

  virtual void OnItemSelected(EventManager* sender, EventArgs* args);
  virtual void OnItemDeselected(EventManager* sender, EventArgs* args);
  virtual void OnItemClicked(EventManager* sender, EventArgs* args);
  virtual void OnItemDblClicked(EventManager* sender, EventArgs* args);
  virtual void OnItemFocused(EventManager* sender, EventArgs* args);
  virtual void OnItemUnfocused(EventManager* sender, EventArgs* args);
  virtual void OnIntegrateStage(EventManager* /*sender*/, EventArgs* /*args*/) {}
  virtual void OnGroupTitlePressed(EventManager* sender, EventArgs* args);
  virtual void OnVisibleItemsChanged(EventManager* /*sender*/, EventArgs* /*args*/) {}

  int32_t GetGroupCount() const;
  CMTGItemArrayBase* GetGroup(int32_t group) const;
  CMTGItemBase* GetItem(MTGItemRef item) const;
  CMTGArrayArray* GetGroups() const { return m_groups.Get(); }
  void SetGroups(CMTGArrayArray* groups);
  // Appends the item to the group and tells the grid; with `select` the grid selects it and scrolls
  // it into view. The item's index in its group, or -1.
  int32_t SelectItem(int32_t group, CMTGItemBase* item, int32_t select);
  void RemoveItem(MTGItemRef item);
  PubQuillon::MultiTemplateGrid* GetGrid() const { return m_grid.Get(); }
  int32_t GetVisible() const { return m_visible; }

 protected:
  void Clear() override;
  // Groups appended to the list after the grid last saw it are announced to the grid.
  void AnnounceNewGroups();

  CAppAutoPtr<PubQuillon::MultiTemplateGrid> m_grid;
  CAppAutoPtr<CMTGArrayArray> m_groups;
  CAppAutoPtr<CMTGDataItemCustomize> m_customizer;
  int32_t m_visible = 0;
  bool m_eventsBound = false;

 private:
  static void Dispatch(PubQuillon::Object* listener, EventManager* sender, EventArgs* args);
};

}  // namespace MyApp
