#pragma once
// A popup as the application tracks it: the object that owns the popup (a menu, a drop-down) and the
// popup's window. Disposing the tracker closes the window.

#include "ui/core/EventManager.h"

namespace PubQuillon {

inline constexpr TypeId kTypeTracker = 99;
inline constexpr EventId kEventPopupOpened = 0x630000;
inline constexpr EventId kEventTrackerCleared = 0x630001;

class Tracker : public EventManager {
 public:
  explicit Tracker(Object* tracked);
  ~Tracker() override;
  TypeId GetTypeId() const override { return kTypeTracker; }
  void Clear() override;
  // Takes the new window and disposes the old one (which closes it).
  void SetTarget(EventManager* window);
  EventManager* GetTarget() const { return target_; }  // no reference added
  Object* GetTracked() const { return tracked_; }      // no reference added
  void RaiseOpened();

 private:
  EventManager* target_ = nullptr;  // one reference
  Object* tracked_ = nullptr;       // one reference
};

}  // namespace PubQuillon
