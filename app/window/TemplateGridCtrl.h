#pragma once
// Connects one framework TemplateGrid to a list of application item objects: the grid gets an item
// array as its data source and a customiser that forwards its bind, update and unbind requests to the
// items; the grid's selection, click and double-click events become calls on the items. Two selection
// policies: an owner may veto a user's selection, and a grid may keep one item selected at all times.
//
// The wrapper and its customiser hold each other until DetachGrid, which must run before the wrapper
// is dropped.

#include <cstdint>
#include <vector>

#include "app/window/AppLogicBase.h"
#include "foundation/UnknownImp.h"
#include "ui/items/DataContainer.h"

namespace PubQuillon {
class TemplateGrid;
}

namespace MyApp {

class CMyTemplateGridCtrl;

// The base of every application grid item: the presenter it is bound to and its selected state.
class CGridItemBase : public PubQuillon::Object {
 public:
  virtual void OnAttach() {}
  virtual void Detach() {}
  virtual void UpdateItem(Element* /*grid*/, int32_t /*index*/, Element* /*presenter*/) {}
  virtual void BindItem(Element* /*grid*/, int32_t /*index*/, Element* presenter, int32_t selected) {
    m_element = presenter;
    m_selected = selected;
  }
  virtual void UnbindItem(Element* /*grid*/, int32_t /*index*/, Element* /*presenter*/) {
    m_element = nullptr;
  }
  virtual int32_t IsSelected() const { return m_selected; }
  virtual void Select(int32_t selected, int32_t /*index*/, int32_t /*byUser*/) { m_selected = selected; }
  virtual void Clicked(EventManager* /*sender*/, EventArgs* /*args*/, int32_t /*index*/) {}
  virtual void DoubleClicked(EventManager* /*sender*/, EventArgs* /*args*/, int32_t /*index*/) {}
  void SetSelected(int32_t selected) { m_selected = selected; }
  Element* GetBoundElement() const { return m_element.Get(); }

 protected:
  void Clear() override {
    m_element = nullptr;
    Object::Clear();
  }
  Ref<Element> m_element;  // the presenter while bound
  int32_t m_selected = 0;
};

// The items of a grid (one reference each), as the grid's data source.
class CMyGridItemArray final : public CUnknownObject<PubQuillon::QulArray> {
 public:
  int32_t GetCount() override { return static_cast<int32_t>(m_items.size()); }
  IUnknown* GetAt(int32_t index) override;  // reference added
  CGridItemBase* GetItemAt(int32_t index) const;
  void AddItem(CGridItemBase* item);
  void InsertAt(int32_t index, CGridItemBase* item);
  void RemoveAt(int32_t index);
  void Clear();

 private:
  ~CMyGridItemArray() override { Clear(); }
  std::vector<Ref<CGridItemBase>> m_items;
};

// Asked before a user's selection is accepted.
class CMyTemplateGridCallBack {
 public:
  virtual int32_t CanSelectItem(int32_t index) = 0;

 protected:
  ~CMyTemplateGridCallBack() = default;
};

class CGridItemUICustomize final : public CUnknownObject<PubQuillon::IDCDataItemUICustomize> {
 public:
  explicit CGridItemUICustomize(CMyTemplateGridCtrl* wrapper);
  HRESULT InternalQueryInterface(REFIID iid, void** out) override;
  void UpdateItem(Element* grid, int32_t index, Element* presenter) override;
  void BindItem(Element* grid, int32_t index, Element* presenter) override;
  void UnbindItem(Element* grid, int32_t index, Element* presenter) override;
  // Lets the wrapper go (its reference released).
  void Forget();

 private:
  ~CGridItemUICustomize() override;
  CMyTemplateGridCtrl* m_wrapper;  // one reference while set
};

class CMyTemplateGridCtrl : public PubQuillon::Object {
 public:
  CMyTemplateGridCtrl(PubQuillon::TemplateGrid* grid, uint32_t extraFlags, int32_t keepOneSelected,
                      CMyTemplateGridCallBack* owner);
  virtual int32_t AttachItemCustomizer();
  virtual void DetachGrid();
  int32_t SetVisible(int32_t visible);
  void BindGridEvents(int32_t bind);
  void SetItemArray(CMyGridItemArray* items, int32_t selectIndex);
  void AppendItem(CGridItemBase* item, int32_t select);
  void RemoveItem(int32_t index);
  int32_t SelectRange(int32_t first, int32_t last, int32_t clearOthers, int32_t userSelection);
  CGridItemBase* GetItem(int32_t index) const;
  int32_t GetItemCount() const;
  int32_t GetSelectedIndex(int32_t n) const;
  int32_t GetSelectedCount() const;
  int32_t IsItemSelected(int32_t index) const;
  void SetOwner(CMyTemplateGridCallBack* owner) { m_owner = owner; }
  PubQuillon::TemplateGrid* GetGrid() const { return m_grid.Get(); }
  int32_t GetCurrentIndex() const { return m_current; }
  int32_t GetPreviousIndex() const { return m_previous; }

  virtual void OnTemplateSelected(EventArgs* args);
  virtual void OnTemplateUnselected(EventArgs* args);
  virtual void OnTemplateClicked(EventManager* sender, EventArgs* args);
  virtual void OnTemplateDblClicked(EventManager* sender, EventArgs* args);
  virtual void OnTemplateSelectBegin(EventArgs* args);
  virtual void OnTemplateSelectEnd(EventArgs* args);
  virtual void OnVisibleItemsChanged(EventArgs* /*args*/) {}

 protected:
  void Clear() override;
  // The single-selection rule of the end of a gesture; `byUser` is the flag its re-selection carries.
  void KeepOneSelected(int32_t byUser);

  Ref<CMyGridItemArray> m_items;
  Ref<PubQuillon::TemplateGrid> m_grid;
  Ref<CGridItemUICustomize> m_customizer;
  int32_t m_visible = 0;
  int32_t m_current = -1;
  int32_t m_keepOneSelected;
  CMyTemplateGridCallBack* m_owner;  // uncounted
  int32_t m_vetoed = 0;
  int32_t m_previous = -1;
  int32_t m_userSelection = 1;
  bool m_eventsBound = false;

 private:
  static void Dispatch(Object* listener, EventManager* sender, EventArgs* args);
};

}  // namespace MyApp
