#pragma once
// The touch contacts an element holds while pointers are captured on it, the pointers still owed a
// TouchUp (the pressed list), the element's last answer to the touch-status query and the state of a
// two-finger gesture. Owned by the element; made by its first captured press and deleted when its last
// contact ends (or when the element is cleared).

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ui/core/MarkupValue.h"

namespace PubQuillon {

struct TrackedContact {
  int32_t pointerId;
  DPOINT start, previous, current;  // window coordinates
  int64_t startStamp, previousStamp, currentStamp;
};

class GestureTracker {
 public:
  int32_t gestureKind = 0;  // 0 none, 1 zoom, 2 rotate, 3 pan, 4 manipulation, 5 multi-select, -1 undecided
  uint32_t status = 0;
  std::vector<TrackedContact> contacts;  // press order
  std::vector<int32_t> pressed;          // pointers owed a TouchUp

  TrackedContact* Find(int32_t pointerId) {
    for (auto& c : contacts)
      if (c.pointerId == pointerId) return &c;
    return nullptr;
  }
  void Enter(int32_t pointerId, const DPOINT& p, int64_t stamp) {
    if (Find(pointerId)) return;
    contacts.push_back({pointerId, p, p, p, stamp, stamp, stamp});
  }
  void Remove(int32_t pointerId) {
    contacts.erase(std::remove_if(contacts.begin(), contacts.end(),
                                  [pointerId](const TrackedContact& c) { return c.pointerId == pointerId; }),
                   contacts.end());
  }
  bool IsPressed(int32_t pointerId) const {
    return std::find(pressed.begin(), pressed.end(), pointerId) != pressed.end();
  }
  void AddPressed(int32_t pointerId) {
    if (!IsPressed(pointerId)) pressed.push_back(pointerId);
  }
  void RemovePressed(int32_t pointerId) {
    pressed.erase(std::remove(pressed.begin(), pressed.end(), pointerId), pressed.end());
  }
};

}  // namespace PubQuillon
