/*
 * Keeps the tool choice behind the size boxes and step keys: the mode decides which of two stored
 * radii counts, and clicks and steps both end in OnSizeClicked, the place where a radius from the
 * table is written.
 */
#include "app/skinmask/SkinToolState.h"

bool SkinToolState::SetEditMode(int32_t mode) {
  if (mode == m_mode) return false;
  m_mode = mode;
  return true;
}

int32_t SkinToolState::GetToolRadius() const {
  if (m_mode == kSkinModeBrush) return m_brushRadius;
  if (m_mode == kSkinModeEraser) return m_eraserRadius;
  return -1;
}

bool SkinToolState::OnSizeClicked(Group group, int32_t box) {
  if (box < 0 || box > 4) return false;
  bool changed = false;
  // The mode is switched before the radius is stored, so that a click in pan mode lands in the
  // newly chosen tool. With kSkinModeNone neither branch below runs.
  if (m_mode == kSkinModePan)
    changed = SetEditMode(group == Group::kBrush ? kSkinModeBrush : kSkinModeEraser);
  if (m_mode == kSkinModeBrush)
    m_brushRadius = kSkinToolRadii[box];
  else if (m_mode == kSkinModeEraser)
    m_eraserRadius = kSkinToolRadii[box];
  return changed;
}

int32_t SkinToolState::StepSize(Group shown, bool larger) {
  const int32_t radius = shown == Group::kBrush ? m_brushRadius : m_eraserRadius;
  int32_t current = 0;
  for (int32_t i = 0; i < 5; ++i)
    if (kSkinToolRadii[i] == radius) current = i;
  // Steps stop at both ends. Radius 40 is box 2, so a larger step gives box 3 (60), while at 80 it
  // stays on box 4.
  const int32_t target = larger ? (current < 4 ? current + 1 : 4) : (current > 0 ? current - 1 : 0);
  OnSizeClicked(shown, target);
  return target;
}

bool SkinToolState::IsSizeChecked(Group group, int32_t box, bool both) const {
  if (box < 0 || box > 4) return false;
  if (group == Group::kBrush) {
    if (!(m_mode == kSkinModeBrush || m_mode == kSkinModePan || both)) return false;
    return kSkinToolRadii[box] == m_brushRadius;
  }
  if (!(m_mode == kSkinModeEraser || m_mode == kSkinModePan || both)) return false;
  return kSkinToolRadii[box] == m_eraserRadius;
}

SkinToolState::Group SkinToolState::ShownGroup(Group last) const {
  if (m_mode == kSkinModeBrush) return Group::kBrush;
  if (m_mode == kSkinModeEraser) return Group::kEraser;
  return last;
}
