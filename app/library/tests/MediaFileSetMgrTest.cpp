/*
 * Runs the photo set on real image files in a temporary folder: queued parse passes, folder walks,
 * synchronous adds, removal and stopping, then the library services in their framework slots.
 * OnUiThread builds a notification centre, a set and a listener on one thread; a queued pass posts
 * its changes to that thread, and Pump delivers them into the listener. A test therefore pumps
 * until FINISH_PARSEALL has arrived before it reads the counts. The slot tests work on global
 * registrations and empty the slots they used.
 */
#include "app/library/MediaFileSetMgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <filesystem>
#include <thread>
#include <vector>

#include "app/framework/Framework.h"
#include "app/framework/NotificationCenter.h"
#include "app/library/LibraryServices.h"
#include "app/library/ModelFileSetMgr.h"
#include "app/library/PhotoSetService.h"
#include "app/library/tests/LibraryTestUtil.h"
#include "foundation/MyOperationQueue.h"
#include "foundation/MyOperationQueueMgr.h"
#include "foundation/StringUtils.h"
#include "platform/Clock.h"
#include "platform/Thread.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;
using plat::test::TempDir;

// Small frame bounds, so a few tiny photos cover every filter outcome.
class TestServices final : public CLibraryServices {
 public:
  TestServices() : CLibraryServices(L"") {}
  // The default passed in is ignored: key "Max" gives 200 and any other key gives 20. A 40 x 30
  // photo lies between the bounds, 20 x 20 (area 400) still counts as too small, and 200 x 201 is
  // too large.
  int32_t GetAppInt(const wchar_t*, const wchar_t* key, int32_t) override {
    return std::wstring(key) == L"Max" ? 200 : 20;
  }
  // The file-type service's choice when set (the framework's "PhotoSupport/OpenType").
  bool IsOpenablePhoto(const std::wstring& path) override {
    // An empty function falls back to the library's own choice, so tests that don't set openable
    // get the normal behaviour.
    return openable ? openable(path) : CLibraryServices::IsOpenablePhoto(path);
  }
  std::function<bool(const std::wstring&)> openable;
};

// One delivered change. path repeats info.path for short checks and is empty when the change
// carried no record; thread is the thread Log ran on, not the one that did the parsing.
struct Change {
  int32_t code;
  uint32_t second;
  std::wstring path;
  tagMEDIASET_NOTIFY_INFO info;
  uint32_t thread;
};

class Listener final : public CUnknownObject<IUnknown> {
 public:
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  std::vector<Change> seen;
  int32_t Count(int32_t code) const {
    int32_t n = 0;
    for (const auto& c : seen) n += c.code == code;
    return n;
  }
  // Walks backwards to find the newest record of a code, or null if there is none. The pointer
  // goes into seen, so a later delivery or a clear() makes it invalid; fetch it again after each
  // pump.
  const Change* Last(int32_t code) const {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (it->code == code) return &*it;
    return nullptr;
  }
};

int32_t Log(IUnknown* l, int32_t code, uint32_t, uint32_t second, CAppEventParam* param, int32_t, int32_t*) {
  Change c{code, second, L"", {}, plat::CurrentThreadId()};
  // The type is tested first because NotifyInfoOf throws for a parameter that holds no record, and
  // some changes come without one.
  if (param && param->GetValueAs<tagMEDIASET_NOTIFY_INFO>()) c.info = NotifyInfoOf(param);
  c.path = c.info.path;
  static_cast<Listener*>(l)->seen.push_back(c);
  return 0;
}

using libtest::Pump;

class PhotoSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The queue has to be in the services before a test starts a pass, since a queued pass takes
    // its worker from there.
    queue_ = mgr_.CreateOperationQueue(nullptr, 2, true);
    services_.SetDefaultOperationQueue(queue_);
  }
  void TearDown() override { mgr_.Close(); }

  // Writes a real image and returns its path. The name may contain sub-folders, as in
  // "A/deep/d.jpg", which are created first. A failed save marks the test as failed but still
  // returns the path.
  std::wstring Photo(const std::string& name, int32_t w, int32_t h) {
    std::filesystem::create_directories(std::filesystem::path(tmp_.path() + "/" + name).parent_path());
    const std::wstring path = Utf8ToWide(tmp_.path() + "/" + name);
    auto image = libtest::MakeImage(w, h, 24, 120);
    EXPECT_TRUE(services_.GetImageIOTools()->SaveImage(image.Get(), SIZE{w, h}, path.c_str(), 90,
                                                       CodecPixelBgr24, nullptr, nullptr));
    return path;
  }

  // The centre and the set live on one thread of their own, the UI thread of the test.
  template <typename F>
  void OnUiThread(F body) {
    // The body is used by reference, which is sound because join() waits before this function
    // returns. An ASSERT in the body leaves just the body, so the teardown below still runs.
    std::thread([&] {
      // Built inside the thread because the centre is given the current thread's id as the one
      // that receives its changes.
      CAppAutoPtr<CMainThreadNotificationCenter> centre(
          new CMainThreadNotificationCenter(plat::CurrentThreadId(), nullptr));
      centre->CreateNotifyWindow(nullptr);
      services_.SetNotificationCenter(centre.Get());
      CAppAutoPtr<CMediaFileSetMgr> set(new CMediaFileSetMgr(kSetKindUser, &services_));
      set->LoadFilterSettings(1);
      CAppAutoPtr<Listener> bin(new Listener());
      for (int32_t code :
           {MEDIA_CHANGE_CURRENTFILE_CHANGE, MEDIA_CHANGE_ADD_FIRSTFILE, MEDIA_CHANGE_BEGIN_PARSEFILE,
            MEDIA_CHANGE_PROGRESS_ENUMDIR, MEDIA_CHANGE_FINISH_PARSEFILE, MEDIA_CHANGE_FINISH_PARSEALL}) {
        // The listener is registered under the photo bin's source, so a change raised with
        // kSourcePhotoBin would be hidden from it. Tests that change the current photo themselves
        // pass kSourceSet.
        tagMediaObserverEntry e{bin.Get(), Log, code, kSourcePhotoBin};
        set->AddObserver(&e);
      }
      body(set.Get(), bin.Get());
      // The set is shut down while the centre still has its window. The services outlive this
      // thread, so their pointer to the centre is reset last, before the local reference goes.
      set->Uninit();
      centre->DestroyNotifyWindow();
      services_.SetNotificationCenter(nullptr);
    }).join();
  }

  // Pumps the UI thread's queue until the pass's final change arrived (or a generous limit passed).
  static void PumpUntilFinished(Listener* bin, int32_t finals = 1) {
    // finals counts every FINISH_PARSEALL still in seen, so a second pass needs 2 unless the list
    // was cleared before it. After 20 seconds the loop simply ends, and the expectations that
    // follow report the failure.
    const uint64_t until = plat::GetTickCount64() + 20000;
    while (bin->Count(MEDIA_CHANGE_FINISH_PARSEALL) < finals && plat::GetTickCount64() < until) {
      Pump();
      std::this_thread::yield();
    }
  }

  // Declared first and so destroyed last: the folder outlasts the services and the queue manager
  // that work on its files.
  TempDir tmp_;
  TestServices services_;
  CMyOperationQueueMgr mgr_;
  CMyOperationQueue* queue_ = nullptr;
};

TEST_F(PhotoSetTest, TakesFilesByTheFileTypeServiceNotTheCodecsList) {
  const std::wstring png = Photo("open/a.png", 40, 30), jpg = Photo("open/b.jpg", 40, 30);
  // The length check keeps the subtraction from wrapping on short paths; a bare ".png" of 4
  // characters is refused.
  services_.openable = [](const std::wstring& path) {
    return path.size() > 4 && path.substr(path.size() - 4) == L".png";
  };
  OnUiThread([&](CMediaFileSetMgr* set, Listener* bin) {
    MediaInfoList photos;
    set->CreateMediaInfosForPaths({jpg, png}, &photos);
    set->QueueParseFiles(photos, 1, jpg.c_str(), 0, 0);
    PumpUntilFinished(bin);
    EXPECT_EQ(set->GetCount(), 1);
    const Change* done = bin->Last(MEDIA_CHANGE_FINISH_PARSEALL);
    ASSERT_NE(done, nullptr);
    // The jpg is a readable image of a fitting size, yet it counts as unsupported because the
    // service refused it by name.
    EXPECT_EQ(done->info.unsupported, 1);
    std::vector<std::wstring> list;
    set->GetFilteredFiles(kFilteredUnsupported, &list);
    EXPECT_EQ(list, (std::vector<std::wstring>{jpg}));
    // A folder's walk lists only what the service opens.
    set->Clear();
    set->EnumFolderAsync(Utf8ToWide(tmp_.path() + "/open").c_str(), 0, 1);
    // seen still holds the first pass's final change, so the walk is over when the count reaches
    // 2.
    PumpUntilFinished(bin, 2);
    EXPECT_EQ(set->GetCount(), 1);
  });
  services_.openable = nullptr;
}

TEST_F(PhotoSetTest, AsyncPassFiltersAndReportsOnTheUiThread) {
  const std::wstring a = Photo("a.png", 40, 30), b = Photo("b.jpg", 64, 48);
  const std::wstring small = Photo("small.png", 20, 20);  // area equals min x min
  const std::wstring large = Photo("large.png", 200, 201);
  // Neither this file nor notes.txt is ever written. fake.jpg passes the name check but yields no
  // frame size, so it ends among the too small ones; notes.txt is turned away by its name.
  const std::wstring fake = Utf8ToWide(tmp_.path() + "/fake.jpg");  // supported name, no image
  const std::wstring text = Utf8ToWide(tmp_.path() + "/notes.txt");
  OnUiThread([&](CMediaFileSetMgr* set, Listener* bin) {
    const uint32_t ui = plat::CurrentThreadId();
    MediaInfoList photos;
    set->CreateMediaInfosForPaths({a, small, text, large, fake, b}, &photos);
    ASSERT_EQ(photos.size(), 6u);
    set->QueueParseFiles(photos, 1, a.c_str(), 0, 0);
    EXPECT_TRUE(bin->seen.empty());  // nothing is raised on the caller's stack
    PumpUntilFinished(bin);

    EXPECT_EQ(set->GetCount(), 2);
    // BEGIN is raised for each queued file and FINISH for each accepted one: 6 queued are 2 added,
    // 2 too small, 1 too large and 1 unsupported.
    EXPECT_EQ(bin->Count(MEDIA_CHANGE_BEGIN_PARSEFILE), 6);
    EXPECT_EQ(bin->Count(MEDIA_CHANGE_FINISH_PARSEFILE), 2);
    EXPECT_EQ(bin->Count(MEDIA_CHANGE_ADD_FIRSTFILE), 1);
    for (const auto& c : bin->seen) EXPECT_EQ(c.thread, ui);
    const Change* first = bin->Last(MEDIA_CHANGE_ADD_FIRSTFILE);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->path, a);
    // The second value is the photo's index in the set, 0 for a; for b it is 1 further down.
    EXPECT_EQ(first->second, 0u);
    EXPECT_EQ(set->GetCurrentIndex(), 0);  // the first photo became current
    const Change* done = bin->Last(MEDIA_CHANGE_FINISH_PARSEALL);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->info.queued, 6);
    EXPECT_EQ(done->info.added, 2);
    EXPECT_EQ(done->info.tooSmall, 2);
    EXPECT_EQ(done->info.tooLarge, 1);
    EXPECT_EQ(done->info.unsupported, 1);
    EXPECT_EQ(done->info.firstPath, a);
    std::vector<std::wstring> list;
    set->GetFilteredFiles(kFilteredTooSmall, &list);
    // The list keeps queue order: small was queued before fake.
    EXPECT_EQ(list, (std::vector<std::wstring>{small, fake}));
    // The vector is reused without clearing, since each call replaces its content.
    set->GetFilteredFiles(kFilteredTooLarge, &list);
    EXPECT_EQ(list, (std::vector<std::wstring>{large}));
    set->GetFilteredFiles(kFilteredUnsupported, &list);
    EXPECT_EQ(list, (std::vector<std::wstring>{text}));

    CMediaInfo* photo = nullptr;
    // The photo comes back with a reference that the caller must give up, hence the Release below.
    ASSERT_TRUE(set->GetMediaInfoAt(1, &photo));
    int32_t frame[2] = {};
    EXPECT_EQ(photo->GetFrameSize(frame), S_OK);
    EXPECT_EQ(frame[0], 64);
    EXPECT_EQ(frame[1], 48);
    EXPECT_GT(photo->GetFileSize(), 0u);  // listed when the pass accepted it
    photo->Release();

    // A photo already in the set counts as added and is announced again.
    bin->seen.clear();
    // A new object with the path of b: the set recognises photos by path, so the count stays 2 and
    // the existing index 1 is announced and made current.
    MediaInfoList again{CAppAutoPtr<CMediaInfo>(new CMediaInfo(b, kSetKindUser, &services_))};
    set->QueueParseFiles(again, 1, nullptr, 0, 0);
    PumpUntilFinished(bin);
    EXPECT_EQ(set->GetCount(), 2);
    ASSERT_NE(bin->Last(MEDIA_CHANGE_ADD_FIRSTFILE), nullptr);
    EXPECT_EQ(bin->Last(MEDIA_CHANGE_ADD_FIRSTFILE)->second, 1u);
    EXPECT_EQ(set->GetCurrentIndex(), 1);
  });
}

TEST_F(PhotoSetTest, FolderWalkIsBreadthFirstAndAddsNothingTwice) {
  Photo("top.png", 40, 30);
  Photo("A/a.png", 40, 30);
  Photo("A/deep/d.jpg", 40, 30);
  Photo("B/b.png", 10, 10);  // too small
  const std::wstring root = Utf8ToWide(tmp_.path());
  OnUiThread([&](CMediaFileSetMgr* set, Listener* bin) {
    set->EnumFolderAsync(root.c_str(), 1, 1);
    PumpUntilFinished(bin);
    EXPECT_EQ(set->GetCount(), 3);
    // One progress change per folder visited: the root, A, B and A/deep.
    EXPECT_EQ(bin->Count(MEDIA_CHANGE_PROGRESS_ENUMDIR), 4);
    EXPECT_EQ(bin->Count(MEDIA_CHANGE_ADD_FIRSTFILE), 1);
    const Change* done = bin->Last(MEDIA_CHANGE_FINISH_PARSEALL);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->info.queued, 4);
    EXPECT_EQ(done->info.added, 3);
    EXPECT_EQ(done->info.tooSmall, 1);
    // Folder order: the root, then its sub-folders, then theirs.
    std::vector<std::wstring> order;
    for (const auto& c : bin->seen)
      if (c.code == MEDIA_CHANGE_FINISH_PARSEFILE)
        order.push_back(std::filesystem::path(c.path).filename().wstring());
    // b.png has no entry here because 10 x 10 is too small to be accepted.
    EXPECT_EQ(order, (std::vector<std::wstring>{L"top.png", L"a.png", L"d.jpg"}));

    // Clearing the records lets the next wait count from zero again.
    bin->seen.clear();
    set->EnumFolderAsync(root.c_str(), 1, 1);
    PumpUntilFinished(bin);
    EXPECT_EQ(set->GetCount(), 3);
    EXPECT_EQ(bin->Count(MEDIA_CHANGE_BEGIN_PARSEFILE), 1);  // only the left-out photo is looked at again
    // Unlike QueueParseFiles, which announces a photo already in the set once more, a walk passes
    // over it without BEGIN or FINISH.
    EXPECT_EQ(bin->Count(MEDIA_CHANGE_FINISH_PARSEFILE), 0);
    ASSERT_NE(bin->Last(MEDIA_CHANGE_FINISH_PARSEALL), nullptr);
    EXPECT_EQ(bin->Last(MEDIA_CHANGE_FINISH_PARSEALL)->info.added, 0);

    // Without recursion only the folder itself is listed; a missing folder posts nothing.
    bin->seen.clear();
    set->Clear();
    // As this walk sends no final change, the one awaited below belongs to the second walk, which
    // finds top.png alone.
    set->EnumFolderAsync((root + L"/missing").c_str(), 1, 1);
    set->EnumFolderAsync(root.c_str(), 0, 1);
    PumpUntilFinished(bin);
    EXPECT_EQ(set->GetCount(), 1);
    EXPECT_EQ(bin->Count(MEDIA_CHANGE_PROGRESS_ENUMDIR), 1);
  });
}

TEST_F(PhotoSetTest, SyncAddClearAndRemove) {
  const std::wstring a = Photo("a.png", 40, 30), b = Photo("b.png", 50, 30), c = Photo("c.png", 60, 30);
  const std::wstring tiny = Photo("tiny.png", 8, 8);
  OnUiThread([&](CMediaFileSetMgr* set, Listener* bin) {
    // AddFiles runs its pass before it returns; the changes still arrive through the centre.
    set->AddFiles({a, Utf8ToWide(tmp_.path() + "/x.txt")});
    EXPECT_EQ(set->GetCount(), 1);
    EXPECT_TRUE(bin->seen.empty());
    // A single Pump is enough: AddFiles has posted its changes by the time it returns, so there is
    // no worker to wait for.
    Pump();
    EXPECT_EQ(bin->Count(MEDIA_CHANGE_FINISH_PARSEFILE), 1);

    // Already present first: code 8 once for it, code 11 for each new one, code 12 at the end.
    bin->seen.clear();
    MediaInfoList list, added;
    for (const auto& p : {a, tiny, b, c}) list.emplace_back(new CMediaInfo(p, kSetKindUser, &services_));
    // Changes from this call reach the listener directly. The counts below are read without a
    // Pump, unlike after AddFiles.
    set->SyncAddMediaInfoSet(list, &added, 0);
    // added receives the new photos alone: a was already there and tiny is too small, which leaves
    // b and c. The set now holds a, b, c.
    EXPECT_EQ(added.size(), 2u);
    EXPECT_EQ(set->GetCount(), 3);
    EXPECT_EQ(bin->Count(MEDIA_CHANGE_ADD_FIRSTFILE), 1);
    EXPECT_EQ(bin->Count(MEDIA_CHANGE_FINISH_PARSEFILE), 2);
    ASSERT_NE(bin->Last(MEDIA_CHANGE_FINISH_PARSEALL), nullptr);
    EXPECT_EQ(bin->Last(MEDIA_CHANGE_FINISH_PARSEALL)->info.firstPath, b);

    // Removing the current photo makes the first one current; others keep the current photo.
    set->SetCurrentIndex(2, kSourceSet, 1);
    // added[0] is b at index 1, while c at index 2 is current. After the removal c has moved to
    // index 1 and must still be the current photo, so the set has to correct its index.
    MediaInfoList gone{added[0]};
    set->RemoveMediaInfos(gone);
    EXPECT_TRUE(added[0]->IsRemoved());
    EXPECT_EQ(set->GetCount(), 2);
    CMediaInfo* current = nullptr;
    ASSERT_GE(set->GetCurrentMediaInfo(&current), 0);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetPath(), c);
    current->Release();
    MediaInfoList all;
    // The 1 returned signals success and is not the count, which is 2. The references in all also
    // keep the photos alive, so that IsRemoved can be asked after Clear.
    EXPECT_EQ(set->CollectMediaInfos(&all, 0), 1);
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(set->IsNoneEdited(), 1);
    EXPECT_EQ(set->IsAllExported(), 0);

    bin->seen.clear();
    set->Clear();
    EXPECT_EQ(set->GetCount(), 0);
    // -1 stands for no current photo. Clear announces this loss at once with a single change,
    // again without a Pump.
    EXPECT_EQ(set->GetCurrentIndex(), -1);
    EXPECT_TRUE(all[0]->IsRemoved());
    EXPECT_EQ(bin->Count(MEDIA_CHANGE_CURRENTFILE_CHANGE), 1);
  });
}

TEST_F(PhotoSetTest, StopEmptiesTheQueueAndAPassWithoutCentreFails) {
  // Built outside OnUiThread, so the services have no centre and the refusal can be checked
  // directly on the test's own thread.
  CAppAutoPtr<CMediaFileSetMgr> set(new CMediaFileSetMgr(kSetKindUser, &services_));
  MediaInfoList photos{CAppAutoPtr<CMediaInfo>(new CMediaInfo(L"/nowhere/a.png", kSetKindUser, &services_))};
  CAppAutoPtr<CAppEventParam> param(new CAppEventParam(tagMEDIASET_NOTIFY_INFO{}));
  set->QueueParseFiles(photos, 0, nullptr, 1, 0);  // no centre: the pass refuses, the photo stays queued
  EXPECT_EQ(set->QueuedParseCount(), 1u);
  EXPECT_EQ(set->ParseFileSetProc(0, 0, param.Get()), E_FAIL);
  // The failed pass did not consume the queue; stopping empties it and leaves the set marked as
  // stopped.
  set->StopParsing();
  EXPECT_EQ(set->QueuedParseCount(), 0u);
  EXPECT_TRUE(set->IsStopped());
}

}  // namespace

namespace {

TEST(LibraryServices, TheFrameworkSlotsOfThePhotoSetAndTheDetectorAreFilled) {
  using namespace MyApp;
  RegisterLibraryServices();
  for (ServiceSlot slot : {ServiceSlot::PhotoSet, ServiceSlot::FaceDetector}) {
    ServiceFactory factory = GetServiceFactory(slot);
    ASSERT_TRUE(factory);
    auto service = factory();
    EXPECT_NE(service, nullptr);
    if (slot == ServiceSlot::PhotoSet) {
      auto* set = dynamic_cast<IPhotoSetService*>(service.get());
      ASSERT_NE(set, nullptr);
      EXPECT_EQ(set->GetPhotoSet(), nullptr);  // made when the framework starts it
    }
    // An empty factory frees the slot again, so the registration does not reach into later tests.
    RegisterServiceFactory(slot, {});
  }
}

// The sample set reads the framework's program folder, not the folder of the running executable: in
// the plug-in edition the executable is the image editor, whose folder holds no samples of ours.
TEST(LibraryServices, TheSampleSetReadsTheFrameworksProgramFolder) {
  using namespace MyApp;
  plat::test::TempDir tmp;
  const std::filesystem::path program = std::filesystem::path(tmp.path()) / "edition";
  std::filesystem::create_directories(program / "Flash");
  std::filesystem::create_directories(program / "SampleFolder");
  std::filesystem::copy_file(std::string(LUMETRIX_DATA) + "/Flash/mm.jpg", program / "Flash/mm.jpg");
  std::filesystem::copy_file(std::string(LUMETRIX_DATA) + "/Flash/mm.jpg", program / "SampleFolder/one.jpg");
  // The windowed road's window: it only looks at the sample set once the set's loader is done.
  struct Seen {
    int32_t count = -1;
    bool demo = false;
  };
  // Static because a local class cannot use the automatic variables of the function around it. The
  // reset below matters when the test is repeated in one process.
  static Seen seen;
  seen = Seen{};
  class LookingWindow final : public IMainWindowService {
   public:
    bool Start(CAPPFramework& framework, bool) override {
      // Run reads this pointer, so Start has to come first.
      framework_ = &framework;
      return true;
    }
    void Stop() override {}
    bool Run(const CmdLineFileList&) override {
      auto* samples = dynamic_cast<ISampleSetService*>(framework_->GetService(ServiceSlot::SampleSet));
      CModelFileSetMgr* set = samples ? samples->GetSampleSet() : nullptr;
      // Without a sample set Run gives up, seen keeps -1 and false, and the expectations at the
      // end fail.
      if (!set) return false;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      // The set loads in the background, so the demo image is polled every 5 ms for up to 20
      // seconds. A returned image carries a reference, which is released at once.
      while (!seen.demo && std::chrono::steady_clock::now() < until) {
        CImageData* raw = nullptr;
        if (set->GetDemoImage(&raw) && raw) {
          raw->Release();
          seen.demo = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      seen.count = set->GetCount();
      return true;
    }
    HRESULT OpenFiles(const CmdLineFileList&) override { return E_FAIL; }
    HRESULT ActivateMainWindow() override { return E_FAIL; }
    HRESULT CloseMainWindow() override { return E_FAIL; }

   private:
    CAPPFramework* framework_ = nullptr;
  };
  RegisterLibraryServices();
  // The factory has to be in place before InitInstance, which creates the window service and calls
  // its Run; seen is therefore filled when InitInstance returns.
  RegisterServiceFactory(ServiceSlot::MainWndMgr, [] { return std::make_unique<LookingWindow>(); });
  FrameworkPaths paths;
  // The folder paths end in a slash, while userConfigFile names a complete file.
  paths.programFolder = Utf8ToWide(program.string() + "/");
  paths.userDataFolder = Utf8ToWide(tmp.path() + "/user/");
  paths.userConfigFile = Utf8ToWide(tmp.path() + "/UserConfig.set");
  paths.appDataHome = Utf8ToWide(tmp.path() + "/");
  CAppAutoPtr<CAPPFramework> framework(new CAPPFramework(paths));
  framework->SetHosted(1);
  framework->InitInstance(nullptr, CmdLineResult{});
  EXPECT_TRUE(seen.demo);
  EXPECT_EQ(seen.count, 1);
  for (ServiceSlot slot :
       {ServiceSlot::MainWndMgr, ServiceSlot::SampleSet, ServiceSlot::PhotoSet, ServiceSlot::FaceDetector})
    RegisterServiceFactory(slot, {});
}

}  // namespace
