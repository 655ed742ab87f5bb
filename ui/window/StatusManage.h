#pragma once
// The application's element state managers: for each state id (a pointer id, or 0 for the keyboard
// focus) the element that holds the state. Setting an element notifies the old and the new one in the
// way the manager's kind says: the capture manager sets the captured bit, the mouse-over manager the
// IsMouseDirectlyOver and IsMouseOver states along the ancestor chain, the pressed manager IsPressed,
// the focus manager IsFocused and IsFocusWithin with the KillFocus and SetFocus events. Every entry holds
// one reference on its element.

#include <cstdint>
#include <vector>

namespace PubQuillon {

class Element;

class QulStatusManage {
 public:
  enum class Kind { kPlain, kCapture, kMouseOver, kFocus, kPressed };
  explicit QulStatusManage(Kind kind = Kind::kPlain) : kind_(kind) {}
  ~QulStatusManage();
  QulStatusManage(const QulStatusManage&) = delete;
  QulStatusManage& operator=(const QulStatusManage&) = delete;

  // Records the element for the state (null removes the entry) and notifies the old and the new one.
  void SetElement(int32_t stateId, Element* element);
  Element* GetElement(int32_t stateId) const;  // no reference added
  void RemoveState(int32_t stateId) { SetElement(stateId, nullptr); }
  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
  // 1 and the entry at the index (element without reference), 0 outside the range.
  int32_t GetEntry(int32_t index, int32_t* stateId, Element** element) const;
  // 1 when some state is held by an element.
  int32_t IsHeld(int32_t stateId) const { return GetElement(stateId) ? 1 : 0; }
  int32_t HasElement(const Element* element) const { return CountElement(element) > 0 ? 1 : 0; }
  // 1 when an element other than the given one (any element for null) holds a state.
  int32_t HasOtherElement(const Element* element) const;
  int32_t CountElement(const Element* element) const;
  // Drops every state the element holds (a destroyed element leaves nothing behind).
  void ForgetElement(const Element* element);
  void Clear();

 private:
  struct Entry {
    int32_t stateId;
    Element* element;  // one reference
  };
  void Notify(Element* element, bool gained, int32_t stateId);
  Kind kind_;
  std::vector<Entry> entries_;
};

}  // namespace PubQuillon
