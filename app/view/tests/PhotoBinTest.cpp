// The photo bin's selection, delete and mark rules, and the strip's centring arithmetic.

#include <gtest/gtest.h>

#include <string>

#include "app/library/MediaInfo.h"
#include "app/view/PhotoBinRules.h"

namespace apptest {
namespace {

using namespace MyApp;

// Builds a three-photo list and drives its selection, removal and delete rules without a real
// strip. Paths identify the photos, while the results are indexes that shift when an earlier photo
// goes. DeletePhoto reaches its surroundings through a host interface, and a logging host here
// turns the order of those calls into one string to compare. The mark and centring tests call free
// functions on plain structs and numbers. Each test builds its own list, so no selection carries
// over.
CPhotoBinList ThreePhotos() {
  CPhotoBinList bin;
  for (const wchar_t* p : {L"/p/a.jpg", L"/p/b.jpg", L"/p/c.jpg"}) bin.AppendIfMissing(p);
  return bin;
}

TEST(PhotoBin, PathsAreKeysLetterForLetter) {
  // The file system tells upper and lower case apart: "C.jpg" beside "c.jpg" is another photo.
  CPhotoBinList bin = ThreePhotos();
  EXPECT_EQ(bin.IndexOfPath(L"/p/b.jpg"), 1);
  EXPECT_EQ(bin.IndexOfPath(L"/P/B.JPG"), -1);
  // Appending a path already in the list returns false and adds nothing, which is why the count
  // below is 4 and not 5.
  EXPECT_FALSE(bin.AppendIfMissing(L"/p/c.jpg"));
  EXPECT_TRUE(bin.AppendIfMissing(L"/p/C.jpg"));
  EXPECT_EQ(bin.Count(), 4);
  EXPECT_EQ(bin.IndexOfPath(L"/p/C.jpg"), 3);
  EXPECT_FALSE(bin.Item(3).selected);
}

TEST(PhotoBin, SelectionFollowsAndLeadsTheCurrentPhoto) {
  struct Case {
    const char* name;
    int32_t index;
    bool selected, notify;
    bool makesCurrent;
    int32_t selectedAfter;
  };
  // Each case starts with photo 0 selected. The return value asks the caller to make the photo
  // current, which takes a valid index, a selection and the notify flag together. Deselecting
  // photo 0 leaves nothing selected (-1), and an index past the end leaves the old selection
  // alone.
  const Case cases[] = {
      {"user selection makes current", 1, true, true, true, 1},
      {"program selection without notify", 2, true, false, false, 2},
      {"deselection", 0, false, true, false, -1},
      {"outside the list", 5, true, true, false, 0},
  };
  for (const Case& c : cases) {
    CPhotoBinList bin = ThreePhotos();
    bin.SelectCurrent(0);
    EXPECT_EQ(bin.OnSelected(c.index, c.selected, c.notify), c.makesCurrent) << c.name;
    EXPECT_EQ(bin.FirstSelected(), c.selectedAfter) << c.name;
    // Selecting another item must drop the earlier one, so the list never ends a case with two
    // selected.
    EXPECT_LE(bin.SelectedCount(), 1) << c.name;
  }
  CPhotoBinList bin = ThreePhotos();
  EXPECT_TRUE(bin.SelectCurrent(2));
  EXPECT_FALSE(bin.SelectCurrent(3));
  EXPECT_FALSE(bin.SelectCurrent(-1));
  // The two refused calls, one past the end and one negative, must not have cleared the selection
  // of item 2.
  EXPECT_EQ(bin.FirstSelected(), 2);
}

TEST(PhotoBin, RemovingTellsWhetherTheCurrentWent) {
  CPhotoBinList bin = ThreePhotos();
  bin.SelectCurrent(1);
  // Preset to the opposite of the expected answer, so the check fails if RemoveItems does not
  // write the flag.
  bool current = true;
  // A path that is not in the list is skipped without stopping the rest: only a.jpg goes, and the
  // count drops from 3 to 2. The selected b.jpg moves to index 0 but stays current.
  bin.RemoveItems({L"/p/a.jpg", L"/p/x.jpg"}, &current);
  EXPECT_FALSE(current);
  EXPECT_EQ(bin.Count(), 2);
  bin.RemoveItems({L"/p/b.jpg"}, &current);
  EXPECT_TRUE(current);
  EXPECT_EQ(bin.Count(), 1);
  bool was = true;
  // A removal that finds nothing returns false and still writes false to the flag.
  EXPECT_FALSE(bin.RemoveItemByPath(L"/p/none", &was));
  EXPECT_FALSE(was);
}

// Records each action of DeletePhoto as a word in the log, so that one string comparison checks
// which steps ran and in which order. The public fields are the answers a test sets beforehand.
class DeleteHost : public IPhotoBinDeleteHost {
 public:
  int32_t setting = 1;
  int32_t answer = 1;
  int32_t photos = 3;
  std::string log;
  bool HasPhotoSet() const override { return true; }
  bool HasProfile() const override { return true; }
  int32_t DeletePicDlgSetting() const override { return setting; }
  int32_t ShowDeleteWarning() override {
    log += "ask ";
    return answer;
  }
  void RemoveGridItem(int32_t index) override { log += "grid" + std::to_string(index) + " "; }
  // Lowering the count here lets DeletePhoto see the number of photos left when it asks PhotoCount
  // after this step.
  void RemoveFromPhotoSet(const std::wstring&) override {
    log += "set ";
    --photos;
  }
  int32_t PhotoCount() const override { return photos; }
  void RestartScrollRetry() override { log += "retry "; }
  void DisableStyleItems() override { log += "disable-styles "; }
  // Adds no trailing space, unlike the other entries; the expected strings therefore end right
  // after the value.
  void ReportUsage(int32_t action, uint8_t value) override {
    log += "usage" + std::to_string(action) + ":" + std::to_string(value);
  }
};

TEST(PhotoBin, DeleteRules) {
  struct Case {
    const char* name;
    int32_t setting, answer, photos;
    bool ask;
    int32_t selected;
    const wchar_t* path;
    bool deleted;
    const char* log;
  };
  // Only answer 1 confirms; 2 and -1 both stop before anything is removed. The grid item goes
  // before the photo set entry, and the usage report comes last. The scroll retry runs when the
  // selected photo went and others remain, so deleting c.jpg while a.jpg is selected skips it.
  // When the host's count falls from 1 to 0, the style items are disabled instead. The cases that
  // must not ask carry answer 2, which would block the delete if the warning were shown.
  const Case cases[] = {
      {"confirmed, selected one", 1, 1, 3, true, 1, L"/p/b.jpg", true, "ask grid1 set retry usage2901:1"},
      {"confirmed, another one", 1, 1, 3, true, 0, L"/p/c.jpg", true, "ask grid2 set usage2901:1"},
      {"warning declined", 1, 2, 3, true, 1, L"/p/b.jpg", false, "ask "},
      {"warning closed", 1, -1, 3, true, 1, L"/p/b.jpg", false, "ask "},
      {"warning turned off", 0, 2, 3, true, 1, L"/p/b.jpg", true, "grid1 set retry usage2901:1"},
      {"last photo", 1, 1, 1, true, 0, L"/p/a.jpg", true, "ask grid0 set disable-styles usage2901:1"},
      {"without asking", 1, 2, 3, false, 0, L"/p/a.jpg", true, "grid0 set retry usage2901:1"},
  };
  for (const Case& c : cases) {
    CPhotoBinList bin = ThreePhotos();
    bin.SelectCurrent(c.selected);
    DeleteHost host;
    host.setting = c.setting;
    host.answer = c.answer;
    host.photos = c.photos;
    EXPECT_EQ(bin.DeletePhoto(c.path, c.ask, host), c.deleted) << c.name;
    EXPECT_EQ(host.log, c.log) << c.name;
    EXPECT_EQ(bin.Count(), c.deleted ? 2 : 3) << c.name;
  }
}

TEST(PhotoBin, ThumbnailRefreshOnlyForVisibleItemsWithoutOne) {
  CPhotoBinList bin = ThreePhotos();
  // An index comes back only for an item in the visible range whose thumbnail is not loaded yet;
  // otherwise the result is -1 and nothing needs redrawing.
  EXPECT_EQ(bin.ItemToRefreshOnThumb(L"/p/b.jpg", 0, 2), 1);
  EXPECT_EQ(bin.ItemToRefreshOnThumb(L"/p/c.jpg", 0, 1), -1);  // outside the visible range
  bin.Item(1).thumbLoaded = true;
  EXPECT_EQ(bin.ItemToRefreshOnThumb(L"/p/b.jpg", 0, 2), -1);
  // A range of -1 to -1 stands for no visible items, so even the first photo is not refreshed.
  EXPECT_EQ(bin.ItemToRefreshOnThumb(L"/p/a.jpg", -1, -1), -1);
}

TEST(PhotoBin, ItemMarks) {
  struct Case {
    int32_t faceState;
    bool edited;
    bool editInfo, noFace;
  };
  // A failed face status wins over an edit: the no-face mark shows and the edit mark stays off
  // even for an edited photo. In the other states the edit mark follows the edited flag.
  const Case cases[] = {
      {kFaceStatusStored, true, true, false}, {kFaceStatusStored, false, false, false},
      {kFaceStatusFailed, true, false, true}, {kFaceStatusFailed, false, false, true},
      {kFaceStatusNone, true, true, false},   {kFaceStatusPlanned, false, false, false},
  };
  for (const Case& c : cases) {
    // Freshly bound marks have editInfo on, so the unedited cases also prove that the update
    // clears a mark and does not just set it.
    tagBinItemMarks m = BoundItemMarks();
    UpdateItemMarks(&m, c.faceState, c.edited);
    EXPECT_EQ(m.editInfo, c.editInfo) << c.faceState << c.edited;
    EXPECT_EQ(m.noFace, c.noFace) << c.faceState << c.edited;
    EXPECT_TRUE(m.display);
  }
  tagBinItemMarks m = BoundItemMarks();
  EXPECT_TRUE(m.editInfo && m.display && m.norm);
  EXPECT_FALSE(m.noFace || m.select || m.roll || m.deleteBtn);
  // The arguments after the marks are pointer over the item and item selected. Hovering swaps the
  // normal look for the roll look and shows the delete button; leaving reverses both.
  UpdateHoverMarks(&m, true, false);
  EXPECT_TRUE(m.deleteBtn && m.roll && !m.norm);
  UpdateHoverMarks(&m, false, false);
  EXPECT_TRUE(!m.deleteBtn && !m.roll && m.norm);
  UpdateSelectMark(&m, true);
  UpdateHoverMarks(&m, true, true);  // a selected item keeps its normal look under the pointer
  EXPECT_TRUE(m.deleteBtn && !m.roll && m.norm && m.select);
}

TEST(PhotoBin, CentringArithmetic) {
  // The item's centre is 500 + 112 / 2 = 556 and the area's is 200 + 600 / 2 = 500, so the strip
  // must scroll by 56. An item starting at 444 is already centred and gives 0.
  EXPECT_DOUBLE_EQ(CentreScrollDelta(500, 112, 200, 600), 56);
  EXPECT_DOUBLE_EQ(CentreScrollDelta(444, 112, 200, 600), 0);
  // The bin spans the window (0..1088), the centre area is 0..768: the centre line is at 384.
  const tagBinMargins m = BinTemplateMargins(0, 1088, 0, 768, 112);
  // Centring in the window alone would give (1088 - 112) / 2 = 488 on both sides. The centre
  // area's middle lies 544 - 384 = 160 further left, so the left margin shrinks to 328 and the
  // right one grows to 648, their sum staying 976.
  EXPECT_DOUBLE_EQ(m.left, 488 - 160);
  EXPECT_DOUBLE_EQ(m.right, 488 + 160);
  // The first template's centre then lies on the centre line.
  EXPECT_DOUBLE_EQ(m.left + 56, 384);
}

}  // namespace
}  // namespace apptest
