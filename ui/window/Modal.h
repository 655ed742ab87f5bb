#pragma once
// One nested message loop of the UI thread. The application is the outermost loop; each modal dialog
// runs a further loop made by Application::CreateModal as the child of the innermost running one. A
// loop runs until EndModal gives it a result code; ending a loop ends every loop nested in it first.
// Each message a loop takes is offered to its message filters before it is dispatched.

#include <cstdint>

#include "ui/core/EventManager.h"
#include "ui/window/CallbackList.h"

namespace PubQuillon {

inline constexpr TypeId kTypeModal = 80;
inline constexpr EventId kEventModalFilter = 0x500000;
inline constexpr EventId kEventModalEnded = 0x500001;

class Modal : public EventManager {
 public:
  Modal();
  ~Modal() override;
  TypeId GetTypeId() const override { return kTypeModal; }
  void Clear() override;

  // The message loop; returns the result code.
  int32_t Run();
  // Processes at most one queued message; the running flag afterwards.
  int32_t RunOnce();
  void EndModal(int32_t result);
  int32_t IsRunning() const { return running_; }
  int32_t GetResult() const { return result_; }
  void SetChildModal(Modal* child);
  void SetParentModal(Modal* parent) { parent_ = parent; }
  Modal* GetChildModal() const { return child_; }
  Modal* GetParentModal() const { return parent_; }
  // The innermost alive loop of the child chain, this one when no child qualifies; null when this
  // loop is not alive.
  Modal* GetInnermostModal();
  // Raises the loop-ended event the first time.
  void OnEnded();

  int32_t AddMessageFilter(const CallbackEntry* entry) { return filters_.Add(entry); }
  int32_t RemoveMessageFilter(const CallbackEntry* entry) { return filters_.Remove(entry); }
  void RemoveAllMessageFilters() { filters_.RemoveAll(); }
  // The filters' result for a native message (non-zero: consumed).
  int32_t PreTranslateMessage(const void* message);

 private:
  int32_t result_ = 0;
  int32_t running_ = 1;
  int32_t endedRaised_ = 0;
  Modal* child_ = nullptr;   // one reference
  Modal* parent_ = nullptr;  // uncounted
  CallbackList filters_;
};

}  // namespace PubQuillon
