/*
 * Keeps a plain list of photo items beside the grid and answers with an index, a flag or a number,
 * leaving the grid work to the caller. A path is looked up by a scan from the front, and appending
 * goes through that lookup first, so one photo gets one item. Selecting rewrites the flag of each
 * item, which keeps at most one selected. Deletion is the one flow that calls out, through the
 * host interface. The mark and margin functions hold no state.
 */
#include "app/view/PhotoBinRules.h"

#include "app/library/MediaInfo.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"

namespace MyApp {

int32_t CPhotoBinList::IndexOfPath(const std::wstring& path) const {
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (SameFilePath(m_items[i].path, path)) return static_cast<int32_t>(i);
  }
  return -1;
}

bool CPhotoBinList::AppendIfMissing(const std::wstring& path) {
  if (ContainsPath(path)) return false;
  m_items.push_back(tagBinItem{path, false, false});
  return true;
}

// The flag is cleared before the lookup, so a path that isn't found reports false rather than the
// caller's old value.
bool CPhotoBinList::RemoveItemByPath(const std::wstring& path, bool* wasSelected) {
  if (wasSelected) *wasSelected = false;
  const int32_t index = IndexOfPath(path);
  if (index < 0) return false;
  if (wasSelected) *wasSelected = m_items[static_cast<size_t>(index)].selected;
  m_items.erase(m_items.begin() + index);
  return true;
}

void CPhotoBinList::RemoveItems(const std::vector<std::wstring>& paths, bool* currentRemoved) {
  if (currentRemoved) *currentRemoved = false;
  for (const std::wstring& path : paths) {
    bool selected = false;
    // The result is gathered over the loop: a later unselected or unknown path doesn't clear what
    // an earlier one set.
    RemoveItemByPath(path, &selected);
    if (selected && currentRemoved) *currentRemoved = true;
  }
}

bool CPhotoBinList::SelectCurrent(int32_t index) {
  if (index < 0 || index >= Count()) return false;
  for (size_t i = 0; i < m_items.size(); ++i) m_items[i].selected = static_cast<int32_t>(i) == index;
  return true;
}

bool CPhotoBinList::OnSelected(int32_t index, bool selected, bool notify) {
  if (index < 0 || index >= Count()) return false;
  if (selected) {
    // Single selection: the grid takes the others' selection away.
    for (size_t i = 0; i < m_items.size(); ++i) m_items[i].selected = static_cast<int32_t>(i) == index;
  } else {
    m_items[static_cast<size_t>(index)].selected = false;
  }
  // A deselection never answers true, so clearing an item leaves the set's current photo where it
  // is.
  return selected && notify && SelectedCount() == 1;
}

int32_t CPhotoBinList::SelectedCount() const {
  int32_t n = 0;
  for (const tagBinItem& item : m_items) n += item.selected ? 1 : 0;
  return n;
}

int32_t CPhotoBinList::FirstSelected() const {
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i].selected) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t CPhotoBinList::ItemToRefreshOnThumb(const std::wstring& path, int32_t firstVisible,
                                            int32_t lastVisible) const {
  if (firstVisible < 0) return -1;
  // lastVisible is inclusive and may lie past the end: with 5 items and a range of 2 to 9, items 2
  // to 4 are checked.
  for (int32_t i = firstVisible; i <= lastVisible && i < Count(); ++i) {
    const tagBinItem& item = m_items[static_cast<size_t>(i)];
    if (SameFilePath(item.path, path)) return item.thumbLoaded ? -1 : i;
  }
  return -1;
}

bool CPhotoBinList::DeletePhoto(const std::wstring& path, bool ask, IPhotoBinDeleteHost& host) {
  if (!host.HasPhotoSet() || !host.HasProfile()) return false;
  // The setting is read only when ask is true, and a setting of 0 skips the warning.
  if (ask && host.DeletePicDlgSetting() != 0 && host.ShowDeleteWarning() != kDeleteWarningConfirmed) {
    return false;
  }
  // A photo without an item in the bin is still removed from the set and reported.
  const int32_t index = IndexOfPath(path);
  bool wasSelected = false;
  if (index >= 0) {
    wasSelected = m_items[static_cast<size_t>(index)].selected;
    m_items.erase(m_items.begin() + index);
    // List and grid drop the same index before the set sends its notification, so both already
    // lack the item by then.
    host.RemoveGridItem(index);
  }
  host.RemoveFromPhotoSet(path);
  // The count is taken after the removal, so deleting the last photo disables the style items.
  if (host.PhotoCount() > 0) {
    if (wasSelected) host.RestartScrollRetry();
  } else {
    host.DisableStyleItems();
  }
  host.ReportUsage(kUsageDeletePhoto, kUsageDeletePhotoValue);
  return true;
}

tagBinItemMarks BoundItemMarks() {
  return tagBinItemMarks{};
}

void UpdateItemMarks(tagBinItemMarks* marks, int32_t faceState, bool edited) {
  if (faceState == kFaceStatusFailed) {
    marks->noFace = true;
    marks->editInfo = false;
  } else {
    marks->noFace = false;
    marks->editInfo = edited;
  }
  marks->display = true;
}

void UpdateSelectMark(tagBinItemMarks* marks, bool selected) {
  marks->select = selected;
}

void UpdateHoverMarks(tagBinItemMarks* marks, bool over, bool selected) {
  if (over) {
    marks->deleteBtn = true;
    // Over a selected item only the delete button changes; roll and norm stay as they were.
    if (!selected) {
      marks->roll = true;
      marks->norm = false;
    }
  } else {
    marks->deleteBtn = false;
    marks->roll = false;
    marks->norm = true;
  }
}

double CentreScrollDelta(double presenterX, double presenterWidth, double centreX, double centreWidth) {
  return (presenterX + 0.5 * presenterWidth) - (centreX + 0.5 * centreWidth);
}

tagBinMargins BinTemplateMargins(double gridX, double gridWidth, double centreX, double centreWidth,
                                 double templateWidth) {
  // d is how far the grid's centre lies right of the centre line. Grid 0 wide 1000, centre 100
  // wide 1000 and template 100 give d = -100 and margins 550 and 350; the first template then
  // spans 550 to 650, centred on 600.
  const double d = (gridX + 0.5 * gridWidth) - (centreX + 0.5 * centreWidth);
  return {(gridWidth - templateWidth) * 0.5 - d, (gridWidth - templateWidth) * 0.5 + d};
}

}  // namespace MyApp
