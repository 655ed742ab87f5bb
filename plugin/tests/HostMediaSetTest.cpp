// The host photo set and the hand-back: the photo built from the exchange record, told to the set's
// observers on the UI thread, its faces found again on a second run, its result copied into the record,
// and the OK, Cancel and out-of-memory endings.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/library/FaceInfo.h"
#include "app/library/MediaChangeObserver.h"
#include "app/library/tests/LibraryTestUtil.h"
#include "foundation/MyOperationQueue.h"
#include "foundation/MyOperationQueueMgr.h"
#include "foundation/StringUtils.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "plugin/HostMediaSet.h"
#include "plugin/ResultHandBack.h"
#include "plugin/SettingsFiles.h"
#include "plugin/tests/HostRecordFixture.h"

namespace {

using namespace MyApp;
using plat::test::TempDir;

using plugintest::HostImage;

struct Change {
  int32_t code;
  int32_t result;
  uint32_t thread;
};

// The window's side of the set: each change it was told of, with the thread that told it.
class Listener final : public CUnknownObject<IUnknown> {
 public:
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  std::vector<Change> seen;
  int32_t Count(int32_t code) const {
    return static_cast<int32_t>(
        std::count_if(seen.begin(), seen.end(), [code](const Change& c) { return c.code == code; }));
  }
};

int32_t Log(IUnknown* l, int32_t code, uint32_t, uint32_t, CAppEventParam* param, int32_t, int32_t*) {
  Change c{code, 0, plat::CurrentThreadId()};
  if (param && param->GetValueAs<tagMEDIASET_NOTIFY_INFO>()) c.result = NotifyInfoOf(param).reserved;
  static_cast<Listener*>(l)->seen.push_back(c);
  return 0;
}

class HostSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    queue_ = mgr_.CreateOperationQueue(nullptr, 2, true);
    services_.SetDefaultOperationQueue(queue_);
    services_.SetOperationQueueMgr(&mgr_);
  }
  void TearDown() override {
    mgr_.Close();
    services_.CloseDatabase();
  }

  // The set, its observer and the centre live on a thread of their own, the UI thread of the test.
  template <typename F>
  void OnUiThread(PluginExchangeRecord* record, F body) {
    std::thread([&] {
      CAppAutoPtr<CMainThreadNotificationCenter> centre(
          new CMainThreadNotificationCenter(plat::CurrentThreadId(), nullptr));
      centre->CreateNotifyWindow(nullptr);
      services_.SetNotificationCenter(centre.Get());
      CAppAutoPtr<CMediaFileSetMgr> set(new CMediaFileSetMgr(kSetKindUser, &services_));
      CAppAutoPtr<Listener> window(new Listener());
      for (int32_t code : {MEDIA_CHANGE_CURRENTFILE_CHANGE, MEDIA_CHANGE_FINISH_PARSEALL}) {
        tagMediaObserverEntry e{window.Get(), Log, code, kSourceMainWindow};
        set->AddObserver(&e);
      }
      CAppAutoPtr<CHostImageSet> host(new CHostImageSet(set.Get(), &services_));
      host->InitFromHostRecord(record);
      body(host.Get(), window.Get(), plat::CurrentThreadId());
      host->Uninit();
      set->Uninit();
      centre->DestroyNotifyWindow();
      services_.SetNotificationCenter(nullptr);
    }).join();
  }

  static void PumpUntilLoaded(Listener* window) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (window->Count(MEDIA_CHANGE_FINISH_PARSEALL) == 0 && std::chrono::steady_clock::now() < until) {
      libtest::Pump();
      std::this_thread::yield();
    }
  }

  static CAppAutoPtr<CMediaInfo> Current(CHostImageSet* host) {
    CAppAutoPtr<CMediaInfo> photo;
    CMediaInfo* raw = nullptr;
    if (host->GetSet()->GetCurrentMediaInfo(&raw) >= 0) photo.Attach(raw);
    return photo;
  }

  TempDir tmp_;
  CLibraryServices services_{Utf8ToWide(tmp_.path())};
  CMyOperationQueueMgr mgr_;
  CMyOperationQueue* queue_ = nullptr;
};

TEST(HostImageKeyTest, FollowsTheDisplayRowsOnly) {
  HostImage a(5, 3, 1), same(5, 3, 1), other(5, 3, 1, 1);
  const std::wstring key = HostImageKey(a.record);
  ASSERT_EQ(key.size(), 32u);
  for (wchar_t c : key) EXPECT_TRUE((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'));
  EXPECT_EQ(key, HostImageKey(same.record));
  EXPECT_NE(key, HostImageKey(other.record));
  a.record.displayRows[0] ^= 1;  // another display rendering of the same document
  EXPECT_NE(key, HostImageKey(a.record));
  PluginBlockFree(a.record.displayRows);
  a.record.displayRows = nullptr;
  EXPECT_TRUE(HostImageKey(a.record).empty());
}

TEST_F(HostSetTest, InteractiveLoadTellsTheObserversOnTheUiThreadAfterThePhotoIsCurrent) {
  HostImage host(5, 3, 1);
  const std::wstring key = HostImageKey(host.record);
  OnUiThread(&host.record, [&](CHostImageSet* set, Listener* window, uint32_t uiThread) {
    PumpUntilLoaded(window);
    ASSERT_EQ(window->seen.size(), 2u);
    EXPECT_EQ(window->seen[0].code, MEDIA_CHANGE_CURRENTFILE_CHANGE);
    EXPECT_EQ(window->seen[1].code, MEDIA_CHANGE_FINISH_PARSEALL);
    EXPECT_EQ(window->seen[1].result, S_OK);
    for (const Change& c : window->seen) EXPECT_EQ(c.thread, uiThread);
    CAppAutoPtr<CMediaInfo> photo = Current(set);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->GetPath(), key);
    EXPECT_EQ(photo->GetOrgImageStatus(), kImageStatusReady);
    EXPECT_EQ(photo->GetResultImageStatus(), kImageStatusReady);
    EXPECT_EQ(photo->GetFaceDetectStatus(), 0);  // a new image: its faces are still to be found
    EXPECT_EQ(photo->GetFrameInfo().width, 5);
    EXPECT_EQ(set->GetHostFilePath(), nullptr);  // the document has no file
    // The display rows were copied once and given back.
    EXPECT_EQ(host.record.displayRows, nullptr);
    EXPECT_EQ(host.record.displayBytes, 16 * 3);
  });
}

TEST_F(HostSetTest, LoadFailuresAddNoPhotoAndCarryTheirCode) {
  HostImage host(4, 2, 1);
  host.record.displayBytes = 0;
  OnUiThread(&host.record, [&](CHostImageSet* set, Listener* window, uint32_t) {
    PumpUntilLoaded(window);
    ASSERT_EQ(window->Count(MEDIA_CHANGE_FINISH_PARSEALL), 1);
    EXPECT_EQ(window->seen.back().result, E_FAIL);
    EXPECT_EQ(window->Count(MEDIA_CHANGE_CURRENTFILE_CHANGE), 0);
    EXPECT_EQ(set->GetSet()->GetCount(), 0);
  });
  // An image too large for one block of memory: the end event says out of memory.
  HostImage huge(4, 2, 1);
  huge.record.width = 1 << 30;
  OnUiThread(&huge.record, [&](CHostImageSet* set, Listener* window, uint32_t) {
    PumpUntilLoaded(window);
    ASSERT_EQ(window->Count(MEDIA_CHANGE_FINISH_PARSEALL), 1);
    EXPECT_EQ(window->seen.back().result, E_OUTOFMEMORY);
    EXPECT_EQ(set->GetSet()->GetCount(), 0);
  });
  CAppAutoPtr<CHostImageSet> unset(new CHostImageSet(nullptr, &services_));
  EXPECT_EQ(unset->InitFromHostRecord(nullptr), 0);
}

TEST_F(HostSetTest, FacesFoundOnAFirstRunAreReusedOnASecondRunOfTheSameImage) {
  {
    HostImage first(6, 4, 1);
    OnUiThread(&first.record, [&](CHostImageSet* set, Listener* window, uint32_t) {
      PumpUntilLoaded(window);
      CAppAutoPtr<CMediaInfo> photo = Current(set);
      ASSERT_TRUE(photo);
      EXPECT_EQ(photo->GetFaceDetectStatus(), 0);
      libtest::GiveFaces(photo.Get(), {FaceRect{1, 1, 4, 3}});
      CImageData* image = nullptr;
      ASSERT_TRUE(photo->GetOrgImage(&image));
      EXPECT_EQ(photo->SaveFaceInfoToDB(image), S_OK);  // as the detector stores what it found
      image->Release();
    });
  }
  HostImage second(6, 4, 1);
  OnUiThread(&second.record, [&](CHostImageSet* set, Listener* window, uint32_t) {
    PumpUntilLoaded(window);
    CAppAutoPtr<CMediaInfo> photo = Current(set);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->GetFaceDetectStatus(), kFaceStatusStored);
    EXPECT_EQ(photo->GetFaceCount(), 1);
  });
  // Another image is a new photo.
  HostImage other(6, 4, 1, 9);
  OnUiThread(&other.record, [&](CHostImageSet* set, Listener* window, uint32_t) {
    PumpUntilLoaded(window);
    CAppAutoPtr<CMediaInfo> photo = Current(set);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->GetFaceCount(), 0);
  });
}

TEST_F(HostSetTest, ReplayLoadsTheDocumentPixelsOnItsOwnThreadAndHandsThemBack) {
  // A replay: no pool task; the photo is loaded by the caller and added at once.
  HostImage host(5, 3, 0);
  const std::string doc = tmp_.path() + "/portrait.png";
  std::ofstream(doc) << "x";
  const std::u16string docPath = plat::Utf8ToUtf16(doc);
  std::memcpy(host.record.sourcePath, docPath.data(), docPath.size() * 2);
  OnUiThread(&host.record, [&](CHostImageSet* set, Listener*, uint32_t) {
    EXPECT_EQ(set->GetSet()->GetCount(), 0);
    ASSERT_EQ(set->LoadHostMediaItem(), S_OK);
    ASSERT_EQ(set->GetSet()->GetCount(), 1);
    ASSERT_NE(set->GetHostFilePath(), nullptr);
    EXPECT_EQ(plat::WideToUtf8(set->GetHostFilePath()), doc);
    EXPECT_NE(host.record.displayRows, nullptr);  // only the window's load takes the display rows
    ASSERT_EQ(WriteResultToHostRecord(set), S_OK);
    // Top-down B, G, R rows padded to 4 bytes; the working images are gone.
    EXPECT_EQ(host.record.resultWidth, 5);
    EXPECT_EQ(host.record.resultStride, 16);
    EXPECT_EQ(host.record.resultBytes, 48);
    const uint8_t* px = host.record.resultRows + 2 * 16 + 3 * 4;  // (4, 2)
    EXPECT_EQ(px[0], 7);
    EXPECT_EQ(px[1], 40);
    EXPECT_EQ(px[2], 40);
    CAppAutoPtr<CMediaInfo> photo = Current(set);
    EXPECT_EQ(photo->GetResultImageStatus(), 0);
    // Nothing ready any more: no second hand-back.
    EXPECT_EQ(WriteResultToHostRecord(set), E_FAIL);
  });
}

// The window as the endings see it: what they asked of it.
struct FakeWindow {
  std::vector<std::string> calls;
  bool outOfMemory = false;
  PluginWindowHooks Hooks(const std::wstring& folder, const tagStyleParam* settings) {
    PluginWindowHooks h;
    h.setCursor = [this](int32_t c) { calls.push_back("cursor " + std::to_string(c)); };
    h.closeWindow = [this] {
      calls.push_back("close");
      return S_OK;
    };
    h.hideWindow = [this] { calls.push_back("hide"); };
    h.reapplyEdit = [this] { calls.push_back("edit"); };
    h.showOutOfMemoryBox = [this] { calls.push_back("box"); };
    h.currentSettings = [settings](tagStyleParam* out) {
      if (settings) *out = *settings;
      return settings != nullptr;
    };
    h.userDataFolder = folder;
    return h;
  }
};

std::string ParamPath(const PluginExchangeRecord& r) {
  return plat::Utf16ToUtf8(std::u16string_view(r.paramFilePath, plat::Utf16Length(r.paramFilePath, 260)));
}

TEST_F(HostSetTest, OkHandsBackTheDocumentPixelsAndSavesANewSettingsFileEachTime) {
  const std::string folder = tmp_.path() + "/user";
  std::filesystem::create_directories(folder);
  std::vector<std::string> saved;
  for (int run = 0; run < 2; ++run) {
    HostImage host(3, 2, 0);
    OnUiThread(&host.record, [&](CHostImageSet* set, Listener*, uint32_t) {
      ASSERT_EQ(set->LoadHostMediaItem(), S_OK);
      FakeWindow window;
      tagStyleParam settings = tagStyleParam::MakeDefault();
      OnPluginOK(set, window.Hooks(Utf8ToWide(folder), &settings));
      EXPECT_EQ(window.calls, (std::vector<std::string>{"cursor 2", "hide", "edit", "cursor 1", "close"}));
    });
    EXPECT_EQ(host.record.resultPresent, 1);
    EXPECT_NE(host.record.resultRows, nullptr);
    const std::string path = ParamPath(host.record);
    const std::string name = std::filesystem::path(path).filename().string();
    EXPECT_TRUE(IsSettingsFileName(name)) << name;
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("CustomName=LastPSDIY"), std::string::npos);
    saved.push_back(path);
  }
  EXPECT_NE(saved[0], saved[1]);

  // Many confirmed runs later every file is still there: an action the editor recorded names its own
  // file, however many runs ago, and must replay those settings.
  PluginExchangeRecord record{};
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(SaveConfirmedSettings(Utf8ToWide(folder), nullptr, &record), S_OK);
    saved.push_back(ParamPath(record));
  }
  for (const std::string& path : saved) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

TEST_F(HostSetTest, OkWithoutAPhotoKeepsTheFlagWithoutRowsAndCancelClearsIt) {
  HostImage host(3, 2, 0);
  const std::u16string before = u"/earlier.ini";
  std::memcpy(host.record.paramFilePath, before.data(), before.size() * 2);
  OnUiThread(&host.record, [&](CHostImageSet* set, Listener*, uint32_t) {
    FakeWindow window;
    OnPluginOK(set, window.Hooks(Utf8ToWide(tmp_.path()), nullptr));
    EXPECT_EQ(window.calls.back(), "close");
    EXPECT_EQ(host.record.resultPresent, 1);
    EXPECT_EQ(host.record.resultRows, nullptr);
    EXPECT_EQ(ParamPath(host.record), "/earlier.ini");  // no new settings after a failed render
    FakeWindow cancel;
    EXPECT_EQ(OnPluginCancel(set, cancel.Hooks(L"", nullptr)), S_OK);
    EXPECT_EQ(cancel.calls, std::vector<std::string>{"close"});
  });
  EXPECT_EQ(host.record.resultPresent, 0);
}

TEST_F(HostSetTest, OutOfMemoryInTheFinalRenderClosesTheWindowOnceThroughTheMessage) {
  HostImage host(3, 2, 0);
  OnUiThread(&host.record, [&](CHostImageSet* set, Listener*, uint32_t) {
    ASSERT_EQ(set->LoadHostMediaItem(), S_OK);
    // The document's pixels cannot be had again: rows of 3 bytes that the record's block holds, but a
    // working image of them (rows padded to 4 bytes) too large for its 32-bit byte count.
    const PluginExchangeRecord kept = host.record;
    host.record.width = 1;
    host.record.height = 600000000;
    host.record.sourceStride = 3;
    host.record.sourceBytes = 1800000000;
    FakeWindow window;
    OnPluginOK(set, window.Hooks(Utf8ToWide(tmp_.path()), nullptr));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"cursor 2", "hide", "box", "close", "cursor 1"}));
    host.record.width = kept.width;
    host.record.height = kept.height;
    host.record.sourceStride = kept.sourceStride;
    host.record.sourceBytes = kept.sourceBytes;
  });
  EXPECT_EQ(host.record.resultPresent, 1);
  EXPECT_EQ(host.record.resultRows, nullptr);
}

}  // namespace
