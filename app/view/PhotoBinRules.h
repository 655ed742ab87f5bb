#pragma once
// The photo bin's rules without the grid: the item list keyed by path (compared case-insensitively),
// the selection kept in step with the photo set's current photo, the delete flow with its warning,
// which marks an item shows, and the centring arithmetic of the strip. CMediaBinMgr applies them to
// the template grid "tgd_photobin"; the tests drive them directly.

#include <cstdint>
#include <string>
#include <vector>

namespace MyApp {

constexpr int32_t kUsageDeletePhoto = 2901;
constexpr uint8_t kUsageDeletePhotoValue = 1;
// The answer of the delete warning that confirms.
constexpr int32_t kDeleteWarningConfirmed = 1;
// The scroll retry's timer id and interval.
constexpr int32_t kBinScrollRetryId = 1;
constexpr int32_t kBinScrollRetryMs = 10;

// What the delete flow asks of the bin manager's surroundings.
class IPhotoBinDeleteHost {
 public:
  virtual ~IPhotoBinDeleteHost() = default;
  virtual bool HasPhotoSet() const = 0;
  virtual bool HasProfile() const = 0;
  virtual int32_t DeletePicDlgSetting() const = 0;  // GeneralSetting/DeletePicDlg, default 1
  virtual int32_t ShowDeleteWarning() = 0;          // the main frame's warning for a photo
  virtual void RemoveGridItem(int32_t index) = 0;
  virtual void RemoveFromPhotoSet(const std::wstring& path) = 0;  // with notification
  virtual int32_t PhotoCount() const = 0;
  virtual void RestartScrollRetry() = 0;
  virtual void DisableStyleItems() = 0;
  virtual void ReportUsage(int32_t action, uint8_t value) = 0;
};

// One thumbnail of the bin.
struct tagBinItem {
  std::wstring path;
  bool selected = false;
  bool thumbLoaded = false;
};

// The bin's items in set order, appended and removed but never reordered.
class CPhotoBinList {
 public:
  int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
  const tagBinItem& Item(int32_t index) const { return m_items[static_cast<size_t>(index)]; }
  tagBinItem& Item(int32_t index) { return m_items[static_cast<size_t>(index)]; }

  // The first item with the path, -1 when none.
  int32_t IndexOfPath(const std::wstring& path) const;
  bool ContainsPath(const std::wstring& path) const { return IndexOfPath(path) >= 0; }
  // A photo parsed after the bin was built: appended unselected unless it is there already.
  bool AppendIfMissing(const std::wstring& path);
  // Removes the first item with the path; wasSelected tells whether it was the selected one.
  bool RemoveItemByPath(const std::wstring& path, bool* wasSelected);
  // Removes each path's item; currentRemoved is set when any removed item was selected.
  void RemoveItems(const std::vector<std::wstring>& paths, bool* currentRemoved);
  void RemoveAll() { m_items.clear(); }

  // The photo set's current photo changed: the item at index is selected (single selection); an index
  // outside the list changes nothing.
  bool SelectCurrent(int32_t index);
  // A user or program selection of the grid. Answers true when the photo set's current photo is to
  // follow (with the bin's origin, so the bin is not told of its own change).
  bool OnSelected(int32_t index, bool selected, bool notify);
  int32_t SelectedCount() const;
  int32_t FirstSelected() const;

  // A thumbnail finished loading: the visible item with that path that has no thumbnail yet, or -1.
  int32_t ItemToRefreshOnThumb(const std::wstring& path, int32_t firstVisible, int32_t lastVisible) const;

  // The delete button and the main frame's delete command. False when nothing was deleted.
  bool DeletePhoto(const std::wstring& path, bool ask, IPhotoBinDeleteHost& host);

 private:
  std::vector<tagBinItem> m_items;
};

// Which of an item's named elements are shown.
struct tagBinItemMarks {
  bool editInfo = true;    // "Item_EditInfo"
  bool noFace = false;     // "Pan_noface"
  bool display = true;     // "img_display"
  bool select = false;     // "Item_Select"
  bool norm = true;        // "Item_Norm"
  bool roll = false;       // "Item_Roll"
  bool deleteBtn = false;  // "Btn_DeleteW"
};
// The look right after binding.
tagBinItemMarks BoundItemMarks();
// The edited and no-face marks: a photo without faces shows the badge and never the edited mark.
void UpdateItemMarks(tagBinItemMarks* marks, int32_t faceState, bool edited);
void UpdateSelectMark(tagBinItemMarks* marks, bool selected);
// The pointer came over the item or left it.
void UpdateHoverMarks(tagBinItemMarks* marks, bool over, bool selected);

// The horizontal scroll that centres an item's presenter under the centre grid.
double CentreScrollDelta(double presenterX, double presenterWidth, double centreX, double centreWidth);
// The strip's left and right template margins, so that the first and last templates can reach the
// centre line too.
struct tagBinMargins {
  double left = 0;
  double right = 0;
};
tagBinMargins BinTemplateMargins(double gridX, double gridWidth, double centreX, double centreWidth,
                                 double templateWidth);

}  // namespace MyApp
