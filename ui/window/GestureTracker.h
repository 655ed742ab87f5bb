#pragma once
// The touch contacts an element holds while pointers are captured on it, the pointers still owed a
// TouchUp (the pressed list), the element's last answer to the touch-status query and the state of a
// two-finger gesture. Owned by the element; made by its first captured press and deleted when its last
// contact ends (or when the element is cleared).

#include <algorithm>
#include <cmath>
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
  // Every contact starts again where it is now.
  void Rebase() {
    for (auto& c : contacts) {
      c.start = c.previous = c.current;
      c.startStamp = c.previousStamp = c.currentStamp;
    }
  }

  // The values of a two-finger gesture, over the first two contacts (start and current points). Each
  // needs two contacts; without them they read 0 (and the scale is not computable).
  static constexpr double kPi = 3.1415926;
  static constexpr double kTwoPi = 6.2831852;
  static double Distance(const DPOINT& a, const DPOINT& b) { return std::hypot(b.x - a.x, b.y - a.y); }
  static double Moved(const TrackedContact& c) { return Distance(c.start, c.current); }
  // |P0P1| / |S0S1|; false while the two start points coincide.
  bool Scale(double* out) const {
    if (contacts.size() < 2) return false;
    const double from = Distance(contacts[0].start, contacts[1].start);
    if (from == 0) return false;
    *out = Distance(contacts[0].current, contacts[1].current) / from;
    return true;
  }
  double DistanceChange() const {
    if (contacts.size() < 2) return 0;
    return Distance(contacts[0].current, contacts[1].current) -
           Distance(contacts[0].start, contacts[1].start);
  }
  // The turn of the line between the two contacts, in degrees in [0, 360).
  double Rotation() const {
    if (contacts.size() < 2) return 0;
    const auto angle = [](const DPOINT& a, const DPOINT& b) {
      const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
      if (length == 0) return 0.0;
      const double t = std::asin(std::clamp(dy / length, -1.0, 1.0));
      return dx < 0 ? kPi - t : t;
    };
    double r = angle(contacts[0].current, contacts[1].current) - angle(contacts[0].start, contacts[1].start);
    if (r < 0) r += kTwoPi;
    return r * 180 / kPi;
  }
  // Midpoint of the current points less the midpoint of the start points.
  DPOINT PanOffset() const {
    if (contacts.size() < 2) return {0, 0};
    return {(contacts[0].current.x + contacts[1].current.x - contacts[0].start.x - contacts[1].start.x) / 2,
            (contacts[0].current.y + contacts[1].current.y - contacts[0].start.y - contacts[1].start.y) / 2};
  }
};

}  // namespace PubQuillon
