/*
 * Turns point indices, pointer positions and steps into groups, selections and bounded moves,
 * working on plain numbers only. One table of index ranges, kGroups, drives the group lookup, the
 * hint ids, the selection and the hit test, so a change there reaches all of them.
 * CKeyPointSelection keeps the selected points apart from the highlighted members, and CPointDrag
 * carries the last pointer position from one call to the next, so Begin has to come before the
 * first Move of a drag.
 */
#include "app/view/KeyPointRules.h"

#include <algorithm>

namespace MyApp {

namespace {

struct GroupRange {
  int32_t first;
  int32_t end;
};
// Indexed by the kGroup constants, so the order matters, and the first kPickableGroupCount entries
// are the ones GroupAtPoint tries. Together the ranges cover 0 to 23 without overlap, which gives
// each point exactly one group.
constexpr GroupRange kGroups[kKeyPointGroupCount] = {{8, 12}, {12, 16}, {18, 24}, {2, 5},
                                                     {5, 8},  {0, 2},   {16, 18}};

}  // namespace

bool GetGroupRange(int32_t group, int32_t* first, int32_t* end) {
  if (group < 0 || group >= kKeyPointGroupCount) return false;
  *first = kGroups[group].first;
  *end = kGroups[group].end;
  return true;
}

int32_t GroupOfPoint(int32_t index) {
  for (int32_t g = 0; g < kKeyPointGroupCount; ++g) {
    if (index >= kGroups[g].first && index < kGroups[g].end) return g;
  }
  return -1;
}

const char* KeyPointHintId(int32_t index) {
  switch (GroupOfPoint(index)) {
    case kGroupLeftEye:
      return "IDD_TipLeftEye";
    case kGroupRightEye:
      return "IDD_TipRightEye";
    case kGroupMouth:
      return "IDD_TipMouth";
    case kGroupLeftEyebrow:
      return "IDD_TipLeftEyebrow";
    case kGroupRightEyebrow:
      return "IDD_TipRightEyebrow";
    case kGroupFaceSides:
      // The group holds two points, 0 and 1, so the index alone tells left from right; the nose
      // does the same with 16 and 17.
      return index == 0 ? "IDD_TipLeftSideFace" : "IDD_TipRightSideFace";
    case kGroupNose:
      return index == 16 ? "IDD_TipLeftNose" : "IDD_TipRightNose";
    default:
      return "";
  }
}

int32_t NextPointForTab(int32_t index, bool backwards) {
  // Backwards adds 23 instead of subtracting 1, because % keeps a negative sign in C++: from 0
  // this gives 23 % 24 = 23, where -1 % 24 would stay -1.
  return backwards ? (index + kKeyPointCount - 1) % kKeyPointCount : (index + 1) % kKeyPointCount;
}

tagPointD ClampToBounds(tagPointD p, const tagBoundsD& bounds) {
  // std::clamp is undefined when the upper limit is below the lower one; std::max prevents that,
  // and inverted bounds pin the point to left or top.
  return {std::clamp(p.x, bounds.left, std::max(bounds.left, bounds.right)),
          std::clamp(p.y, bounds.top, std::max(bounds.top, bounds.bottom))};
}

void CKeyPointSelection::HighlightGroupMembers(int32_t index) {
  const int32_t group = GroupOfPoint(index);
  if (group < 0) return;
  for (int32_t i = kGroups[group].first; i < kGroups[group].end; ++i) {
    // Appends without clearing, so SelectPoint empties m_members first.
    if (i != index) m_members.push_back(i);
  }
}

void CKeyPointSelection::SelectPoint(int32_t index) {
  ClearGroupMembers();
  ClearSelection();
  m_selection = {index};
  HighlightGroupMembers(index);
}

bool CKeyPointSelection::SelectGroup(int32_t group) {
  // A bad group number returns before ClearSelection, so the old selection survives the failed
  // call.
  if (group < 0 || group >= kKeyPointGroupCount) return false;
  ClearSelection();
  m_group = group;
  for (int32_t i = kGroups[group].first; i < kGroups[group].end; ++i) m_selection.push_back(i);
  return true;
}

void CKeyPointSelection::ClearSelection() {
  m_selection.clear();
  m_group = -1;
}

bool CKeyPointSelection::IsSelected(int32_t index) const {
  return std::find(m_selection.begin(), m_selection.end(), index) != m_selection.end();
}

bool CKeyPointSelection::IsChecked(int32_t index) const {
  return IsSelected(index) || std::find(m_members.begin(), m_members.end(), index) != m_members.end();
}

tagPointD CPointDrag::Move(tagPointD position, tagPointD pointer, const tagBoundsD& bounds) {
  const tagPointD moved =
      ClampToBounds({position.x + (pointer.x - m_last.x), position.y + (pointer.y - m_last.y)}, bounds);
  // m_last advances by the distance the point really went, not the pointer's. With a right bound
  // of 100, a point at 95 and the pointer going from 50 to 70, the point stops at 100 and m_last
  // becomes 55, so the point moves left again only once the pointer is below 55.
  m_last.x += moved.x - position.x;
  m_last.y += moved.y - position.y;
  m_moved = true;
  return moved;
}

tagPointD CPointDrag::Nudge(tagPointD position, double dx, double dy, const tagBoundsD& bounds) {
  m_last.x += dx;
  m_last.y += dy;
  m_moved = true;
  return ClampToBounds({position.x + dx, position.y + dy}, bounds);
}

tagPointD GroupMoveOffset(const std::vector<tagPointD>& positions, double dx, double dy,
                          const tagBoundsD& bounds) {
  // Each point can only tighten the offset left by those before it: with right at 100, dx 5 and
  // points at 90 and 97, dx stays 5 and then becomes 3. This relies on the points starting inside
  // the bounds; an empty list returns the offset unchanged.
  for (const tagPointD& p : positions) {
    if (dx < 0) {
      dx = std::max(dx, bounds.left - p.x);
    } else {
      dx = std::min(dx, bounds.right - p.x);
    }
    if (dy < 0) {
      dy = std::max(dy, bounds.top - p.y);
    } else {
      dy = std::min(dy, bounds.bottom - p.y);
    }
  }
  return {dx, dy};
}

int32_t GroupAtPoint(const std::array<tagPointBox, kKeyPointCount>& boxes, double x, double y) {
  for (int32_t g = 0; g < kPickableGroupCount; ++g) {
    double left = 0, top = 0, right = 0, bottom = 0;
    for (int32_t i = kGroups[g].first; i < kGroups[g].end; ++i) {
      const tagPointBox& b = boxes[static_cast<size_t>(i)];
      if (i == kGroups[g].first) {
        // The first box seeds the union; starting from the zeros would stretch it to the origin.
        left = b.x, top = b.y, right = b.x + b.width, bottom = b.y + b.height;
      } else {
        left = std::min(left, b.x);
        top = std::min(top, b.y);
        right = std::max(right, b.x + b.width);
        bottom = std::max(bottom, b.y + b.height);
      }
    }
    if (x >= left && x < right && y >= top && y < bottom) return g;
  }
  return -1;
}

tagPointD PointElementToView(tagPointD canvasPosition, double canvasX, double canvasY) {
  return {canvasPosition.x + canvasX, canvasPosition.y + canvasY - kPointDrawOffsetY};
}

tagPointD ViewToPointElement(tagPointD view, double canvasX, double canvasY) {
  return {view.x - canvasX, view.y - canvasY + kPointDrawOffsetY};
}

tagPointI RoundPhotoPoint(tagPointD photo) {
  // The cast truncates, so adding 0.5 rounds non-negative coordinates: 10.4 gives 10 and 10.6
  // gives 11.
  return {static_cast<int32_t>(photo.x + 0.5), static_cast<int32_t>(photo.y + 0.5)};
}

}  // namespace MyApp
