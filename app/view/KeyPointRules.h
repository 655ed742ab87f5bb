#pragma once
// The key-point correction's rules without elements: the 24 points and their groups, the selection
// (one point with its group shown, or a whole eye or the mouth), the drag of one point and of a group
// within the shown photo, the group hit test, Tab order, and the way a drawn position goes back to a
// photo point. CAdjustPointCtrl applies them to the point elements over the left photo view.

#include <array>
#include <cstdint>
#include <vector>

#include "app/library/FaceInfo.h"  // kKeyPointCount

namespace MyApp {

constexpr int32_t kKeyPointGroupCount = 7;
// Groups, in the numbering of the face's key points.
constexpr int32_t kGroupLeftEye = 0;
constexpr int32_t kGroupRightEye = 1;
constexpr int32_t kGroupMouth = 2;
constexpr int32_t kGroupLeftEyebrow = 3;
constexpr int32_t kGroupRightEyebrow = 4;
constexpr int32_t kGroupFaceSides = 5;
constexpr int32_t kGroupNose = 6;
// Only these groups can be picked and moved whole with the pointer.
constexpr int32_t kPickableGroupCount = 3;
// A key nudges a point or a group by this many view units.
constexpr double kKeyNudge = 2.0;
// The points are drawn one view unit below their mapped photo position.
constexpr double kPointDrawOffsetY = 1.0;

// The group's points as the half-open range [first, end); false outside 0 to 6.
bool GetGroupRange(int32_t group, int32_t* first, int32_t* end);
// The group a point belongs to, -1 outside 0 to 23.
int32_t GroupOfPoint(int32_t index);
// The hint text id of a point, empty outside 0 to 23.
const char* KeyPointHintId(int32_t index);
// Tab order over the 24 points, wrapping both ways.
int32_t NextPointForTab(int32_t index, bool backwards);

struct tagPointD {
  double x = 0;
  double y = 0;
};
struct tagBoundsD {
  double left = 0, top = 0, right = 0, bottom = 0;
};
// Keeps a canvas position within the drag bounds.
tagPointD ClampToBounds(tagPointD p, const tagBoundsD& bounds);

// The selection: the selected point (with the other points of its group shown checked), or the
// points of the current group.
class CKeyPointSelection {
 public:
  CKeyPointSelection() : m_selection{0} {}
  void SelectPoint(int32_t index);
  bool SelectGroup(int32_t group);
  void ClearSelection();
  void ClearGroupMembers() { m_members.clear(); }
  bool IsSelected(int32_t index) const;
  // Checked: selected or a member of the selected point's group.
  bool IsChecked(int32_t index) const;
  int32_t CurrentGroup() const { return m_group; }
  const std::vector<int32_t>& Selection() const { return m_selection; }
  const std::vector<int32_t>& Members() const { return m_members; }
  // The one selected point, -1 when none or a group.
  int32_t SinglePoint() const { return m_selection.size() == 1 ? m_selection[0] : -1; }

 private:
  void HighlightGroupMembers(int32_t index);

  int32_t m_group = -1;
  std::vector<int32_t> m_selection;
  std::vector<int32_t> m_members;
};

// One point dragged with the pointer: the point follows the pointer's movement within the bounds,
// and a pointer that went beyond the bounds must come back before the point follows again.
class CPointDrag {
 public:
  void Begin(tagPointD pointer) {
    m_last = pointer;
    m_moved = false;
  }
  // The point's new canvas position from its old one.
  tagPointD Move(tagPointD position, tagPointD pointer, const tagBoundsD& bounds);
  // A key nudge: the last position advances by the requested step.
  tagPointD Nudge(tagPointD position, double dx, double dy, const tagBoundsD& bounds);
  bool Moved() const { return m_moved; }
  void ClearMoved() { m_moved = false; }
  tagPointD Last() const { return m_last; }

 private:
  tagPointD m_last;
  bool m_moved = false;
};

// The common offset that moves every point of a group by (dx, dy) as far as the bounds allow, so the
// group keeps its shape.
tagPointD GroupMoveOffset(const std::vector<tagPointD>& positions, double dx, double dy,
                          const tagBoundsD& bounds);

// A point element's laid-out box.
struct tagPointBox {
  double x = 0, y = 0, width = 0, height = 0;
};
// The first pickable group whose points' boxes (their union; left and top inclusive) hold the
// position, -1 when none.
int32_t GroupAtPoint(const std::array<tagPointBox, kKeyPointCount>& boxes, double x, double y);

// The view position a point element stands for (its canvas position plus the canvas's place, the
// drawing unit taken off again), so that a point written back unmoved stays where it was.
tagPointD PointElementToView(tagPointD canvasPosition, double canvasX, double canvasY);
// The canvas position of a mapped photo point.
tagPointD ViewToPointElement(tagPointD view, double canvasX, double canvasY);
// A photo point from the mapped position, rounded.
struct tagPointI {
  int32_t x = 0;
  int32_t y = 0;
};
tagPointI RoundPhotoPoint(tagPointD photo);

}  // namespace MyApp
