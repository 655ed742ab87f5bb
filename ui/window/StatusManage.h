#pragma once
// The application's element state managers: for each state id (a pointer id, -1 for the mouse, or 0
// for the keyboard focus) the element that holds the state. Setting an element tells the old holder
// that it lost the state and the new one that it gained it, in the way the manager's kind says:
//   QulStatusManage      nothing (the press source: the element hit when a pointer went down);
//   QulCaptureManage     the element's captured flag;
//   QulMouseOverManage   IsMouseDirectlyOver on the holder, IsMouseOver along the ancestor chain;
//   QulFocusManage       IsFocused with the KillFocus and SetFocus events, IsFocusWithin along the chain;
//   QulPressedManage     IsPressed.
// Entries are kept in ascending id order and may hold null (a cleared id stays until RemoveState).
// Every non-null entry holds one reference on its element. UI thread only; no locks.

#include <cstdint>
#include <map>

namespace PubQuillon {

class Element;

class QulStatusManage {
 public:
  QulStatusManage() = default;
  virtual ~QulStatusManage();
  QulStatusManage(const QulStatusManage&) = delete;
  QulStatusManage& operator=(const QulStatusManage&) = delete;

  // Called with a non-null element: held 1 when it has just gained the state for the id, 0 when lost.
  virtual void OnStateChanged(Element* element, int32_t stateId, int32_t held);
  // Called after every SetElement with the replaced element (null when none) and the new one.
  virtual int32_t OnElementChanged(Element* oldElement, Element* newElement);

  // Stores the element (or null) for the id and notifies; returns what OnElementChanged returns.
  int32_t SetElement(int32_t stateId, Element* element);
  Element* GetElement(int32_t stateId) const;  // no reference added
  // Erases the id's entry without notifying or releasing (callers set it to null first); 0 when absent.
  int32_t RemoveState(int32_t stateId);
  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
  // 1 and the entry at the index in ascending id order (the element with a reference added, which the
  // caller releases); 0 past the end, writing nothing.
  int32_t GetEntry(Element** element, int32_t* stateId, uint32_t index) const;
  // Element: whether it holds id -1. Null: whether anything holds id -1.
  int32_t IsHeld(const Element* element) const;
  // 1 when an entry other than id -1 holds the element (null: holds any element).
  int32_t HasElement(const Element* element) const;
  // 1 when an entry of any id holds a non-null element other than the given one.
  int32_t HasOtherElement(const Element* element) const;
  // Entries holding the element (null: holding any element).
  int32_t CountElement(const Element* element) const;

  // Drops, without notifying, every entry the element holds (a cleared element leaves nothing behind).
  void ForgetElement(const Element* element);
  // Releases every element held and empties the map.
  void Clear();

 private:
  std::map<int32_t, Element*> entries_;  // one reference per non-null element
};

// The pointer capture: the captured flag of the holder.
class QulCaptureManage : public QulStatusManage {
 public:
  void OnStateChanged(Element* element, int32_t stateId, int32_t held) override;
};

// The mouse-over element (id -1): IsMouseDirectlyOver on the holder, IsMouseOver on it and its ancestors.
class QulMouseOverManage : public QulStatusManage {
 public:
  void OnStateChanged(Element* element, int32_t stateId, int32_t held) override;
  int32_t OnElementChanged(Element* oldElement, Element* newElement) override;
};

// The keyboard focus (id 0): IsFocused, KillFocus and SetFocus, then IsFocusWithin along the chains.
class QulFocusManage : public QulStatusManage {
 public:
  void OnStateChanged(Element* element, int32_t stateId, int32_t held) override;
  int32_t OnElementChanged(Element* oldElement, Element* newElement) override;
};

// The pressed element per pointer: IsPressed.
class QulPressedManage : public QulStatusManage {
 public:
  void OnStateChanged(Element* element, int32_t stateId, int32_t held) override;
};

}  // namespace PubQuillon
