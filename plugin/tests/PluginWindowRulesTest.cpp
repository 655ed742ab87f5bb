// The edition window's rules without a window: placement, the photo set's changes, finished edits,
// the keys and the one ending of a failed run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/library/MediaChangeObserver.h"
#include "app/library/MediaInfo.h"
#include "plugin/PluginWindowRules.h"

namespace {

using namespace MyApp;

TEST(PluginWindowTest, OpensWithItsSavedSizeCentredAndKnowsItsRestoreMode) {
  const PluginWorkArea screen{0, 0, 1920, 1080};
  struct Case {
    int32_t showWindMax, l, r, t, b;
    PluginWindowPlacement want;
  } cases[] = {
      {0, 0, 1088, 0, 690, {416, 195, 1504, 885, 1, 1}},
      {0, 100, 1300, 50, 850, {360, 140, 1560, 940, 2, 1}},
      {1, 0, 1088, 0, 690, {416, 195, 1504, 885, 0, 3}},
  };
  for (const Case& c : cases) {
    const PluginWindowPlacement p = PlacePluginWindow(c.showWindMax, screen, c.l, c.r, c.t, c.b, 1);
    EXPECT_EQ(p.left, c.want.left);
    EXPECT_EQ(p.top, c.want.top);
    EXPECT_EQ(p.right, c.want.right);
    EXPECT_EQ(p.bottom, c.want.bottom);
    EXPECT_EQ(p.restoreMode, c.want.restoreMode);
    EXPECT_EQ(p.showCommand, c.want.showCommand);
  }
}

struct Box {
  std::vector<std::wstring> shown;
  int closes = 0;
  bool texts = true;
  CPluginRunEnding::Hooks Hooks() {
    CPluginRunEnding::Hooks h;
    h.loadString = [this](const char* id) {
      return texts ? std::wstring(id, id + std::string(id).size()) : L"";
    };
    h.showMessage = [this](const std::wstring& text, const std::wstring& caption) {
      shown.push_back(caption + L": " + text);
    };
    h.closeWindow = [this] {
      ++closes;
      return S_OK;
    };
    return h;
  }
};

TEST(PluginWindowTest, CentresOnTheEditorsWindowInsideTheWorkArea) {
  const PluginWorkArea work{0, 0, 1920, 1040}, window{0, 0, 1088, 690};
  struct Case {
    PluginWorkArea owner;
    int32_t left, top;
  } cases[] = {{{100, 50, 1500, 950}, 256, 155},      // inside: centred
               {{-400, 0, 400, 600}, 0, 0},           // off the left edge: kept in
               {{1600, 800, 2400, 1400}, 832, 350}};  // off the bottom right
  for (const Case& c : cases) {
    const PluginWorkArea r = CentreOnOwner(window, c.owner, work);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.right - r.left, 1088);
    EXPECT_EQ(r.bottom - r.top, 690);
  }
}

TEST(PluginWindowTest, AFailedRunEndsOnceWithWhatFailed) {
  Box box;
  CPluginRunEnding ending(box.Hooks());
  // A failed edit of the photo shown ends the run; its listeners are not told.
  EXPECT_EQ(OnPluginEditFinished(false, E_FAIL, &ending), S_OK);  // another photo's edit
  EXPECT_EQ(OnPluginEditFinished(true, S_OK, &ending), S_OK);
  EXPECT_EQ(box.closes, 0);
  EXPECT_EQ(OnPluginEditFinished(true, E_FAIL, &ending), E_FAIL);
  // The load's out-of-memory end seen by a second observer afterwards shows nothing more.
  EXPECT_EQ(ending.Report(PluginFailure::kLoad, E_OUTOFMEMORY), S_FALSE);
  EXPECT_EQ(OnPluginEditFinished(true, E_FAIL, &ending), E_FAIL);
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0], L"IDS_APPTITLE: IDS_PluginEditFailed");
  EXPECT_EQ(box.closes, 1);

  // Without its texts the run still ends.
  Box silent;
  silent.texts = false;
  CPluginRunEnding quiet(silent.Hooks());
  EXPECT_EQ(quiet.Report(PluginFailure::kEdit, E_OUTOFMEMORY), S_OK);
  EXPECT_TRUE(silent.shown.empty());
  EXPECT_EQ(silent.closes, 1);

  EXPECT_STREQ(PluginFailureStringId(PluginFailure::kEdit, E_OUTOFMEMORY), "IDS_NoEnoughMemory");
  EXPECT_STREQ(PluginFailureStringId(PluginFailure::kFaceDetection, E_FAIL), "IDS_PluginDetectFailed");
}

TEST(PluginWindowTest, PhotoSetChangesAndKeys) {
  EXPECT_EQ(OnPluginMediaSetChange(MEDIA_CHANGE_CURRENTFILE_CHANGE, true, S_OK), PluginSetAction::kShowFrame);
  EXPECT_EQ(OnPluginMediaSetChange(MEDIA_CHANGE_CURRENTFILE_CHANGE, false, S_OK),
            PluginSetAction::kHideFrame);
  EXPECT_EQ(OnPluginMediaSetChange(MEDIA_CHANGE_FINISH_PARSEALL, false, E_OUTOFMEMORY),
            PluginSetAction::kEndRun);
  EXPECT_EQ(OnPluginMediaSetChange(MEDIA_CHANGE_FINISH_PARSEALL, false, E_FAIL), PluginSetAction::kToFrame);
  EXPECT_EQ(OnPluginMediaSetChange(MEDIA_CHANGE_ORGIMAGELOAD_FINISH, false, S_OK), PluginSetAction::kToFrame);
  EXPECT_EQ(OnPluginMediaSetChange(MEDIA_CHANGE_THUMBLOAD_FINISH, false, S_OK), PluginSetAction::kNone);

  // Ctrl+Q closes the window, which ends the run as a cancel.
  EXPECT_EQ(PluginFilterKey(true, true, 'Q', true, true), PluginKeyAction::kCloseWindow);
  EXPECT_EQ(PluginFilterKey(true, true, 'Q', true, false), PluginKeyAction::kCloseWindow);
  EXPECT_EQ(PluginFilterKey(false, true, 'Q', true, true), PluginKeyAction::kIgnore);
  EXPECT_EQ(PluginFilterKey(true, true, 'Q', false, true), PluginKeyAction::kToFrame);
  EXPECT_EQ(PluginFilterKey(true, false, 'Q', true, true), PluginKeyAction::kToFrame);

  // The program's keys for the other photos, removing and files pass the frame by.
  struct Key {
    uint32_t key;
    bool ctrl;
    PluginKeyAction action;
  } keys[] = {{0x21, false, PluginKeyAction::kIgnore}, {0x22, false, PluginKeyAction::kIgnore},
              {0x23, false, PluginKeyAction::kIgnore}, {0x24, false, PluginKeyAction::kIgnore},
              {0x2E, false, PluginKeyAction::kIgnore}, {'E', true, PluginKeyAction::kIgnore},
              {'O', true, PluginKeyAction::kIgnore},   {'S', true, PluginKeyAction::kIgnore},
              {'S', false, PluginKeyAction::kToFrame}, {'B', true, PluginKeyAction::kToFrame},
              {'Z', true, PluginKeyAction::kToFrame},  {0x6B, false, PluginKeyAction::kToFrame}};
  for (const Key& k : keys)
    EXPECT_EQ(PluginFilterKey(true, true, k.key, k.ctrl, true), k.action) << std::hex << k.key;
}

TEST(PluginWindowTest, TheViewShowsTheHostPhotoByItsDocumentAndWaitsForItsFaces) {
  const std::wstring key = L"35c6ba3413d5de4283b7444ccc721b44";
  // The key names no file: the wait text shows all the same while the faces are being found.
  PluginPhotoSwitch s = PluginSwitchPhoto(key, nullptr, L"", false, kFaceStatusPlanned, kImageStatusReady);
  EXPECT_FALSE(s.skip);
  EXPECT_EQ(s.shownPath, key);
  EXPECT_TRUE(s.showWait);
  EXPECT_STREQ(s.waitTextId, "IDS_DETETINGFACE");
  // Faces known, the source not yet loaded: the wait message without text.
  s = PluginSwitchPhoto(key, L"/photos/portrait.psd", L"", false, kFaceStatusStored, 0);
  EXPECT_EQ(s.shownPath, L"/photos/portrait.psd");
  EXPECT_TRUE(s.showWait);
  EXPECT_EQ(s.waitTextId, nullptr);
  // Everything ready: no wait message; the same photo again is skipped unless forced.
  s = PluginSwitchPhoto(key, nullptr, L"", false, kFaceStatusFailed, kImageStatusReady);
  EXPECT_FALSE(s.showWait);
  EXPECT_TRUE(PluginSwitchPhoto(key, nullptr, L"35C6BA3413D5DE4283B7444CCC721B44", false, 0, 0).skip);
  EXPECT_FALSE(PluginSwitchPhoto(key, nullptr, key, true, 0, 0).skip);
}

}  // namespace
