#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/export/ExportFilePath.h"
#include "app/export/ExportNoUIMgr.h"
#include "app/export/ExportOriginals.h"
#include "app/export/ResultFileSetMgr.h"
#include "app/framework/CommandLine.h"
#include "app/library/tests/LibraryTestUtil.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/MyOperationQueueMgr.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "platform/tests/TrashHome.h"
#include "testdata/MissingTool.h"

namespace {

using namespace MyApp;
namespace fs = std::filesystem;

void Touch(const std::string& path) {
  std::ofstream(path, std::ios::binary) << "x";
}

// The look-ahead over photos of 2-24 units (the largest 24, two of them the budget): always one
// photo past the last done and never more than six; small photos up to 7/8 of the budget; photos decoded
// into their working images alone (s) count three fifths, so a third of the largest comes in beside
// two but not a fourth, and not beside more small photos than a quarter of the largest.
TEST(ExportLookAhead, AdmitsAsATable) {
  struct Case {
    const char* what;
    std::vector<int64_t> pixels;
    std::string strips;  // 's' at a photo decoded into its working image alone
    size_t done, i;
    bool admitted;
  };
  const Case cases[] = {
      {"one past the last done, whatever its size", {24, 24, 24}, "...", 1, 2, true},
      {"small photos up to seven eighths of two of the largest", {12, 12, 12, 6}, "....", 0, 3, true},
      {"small photos past it", {12, 12, 12, 6, 2}, ".....", 0, 4, false},
      {"two of the largest in small photos", {12, 12, 12, 12}, "....", 0, 3, false},
      {"never seven photos ahead", {2, 2, 2, 2, 2, 2, 2, 2}, "........", 0, 7, false},
      {"six ahead", {2, 2, 2, 2, 2, 2, 2, 2}, "........", 0, 6, true},
      {"three large ones holding their pictures", {24, 24, 24}, "...", 0, 2, false},
      {"three large ones decoded into working images", {24, 24, 24}, "sss", 0, 2, true},
      {"four of them", {24, 24, 24, 24}, "ssss", 0, 3, false},
      {"two large with a small one between", {24, 2, 24}, "s.s", 0, 2, true},
      {"two large with a quarter of the largest between", {24, 4, 2, 24}, "s..s", 0, 3, true},
      {"two large with more than a quarter between", {24, 6, 2, 24}, "s..s", 0, 3, false},
      {"the window starts at the last done", {24, 24, 2, 24}, "ss.s", 1, 3, true},
  };
  for (const Case& c : cases) {
    std::vector<bool> strips;
    for (char ch : c.strips) strips.push_back(ch == 's');
    EXPECT_EQ(LookAheadAdmits(c.pixels, strips, 24, c.done, c.i), c.admitted) << c.what;
  }
}

TEST(ExportFilePath, NamesAsATable) {
  plat::test::TempDir dir;
  const std::wstring out = plat::Utf8ToWide(dir.path());
  struct Case {
    const char* existing;  // files made before the call, ';'-separated
    const wchar_t* rule;
    int32_t photo, result;
    const wchar_t* want;  // the file name, or null for a refusal
  } cases[] = {
      {"", L"", 0, 0, L"beach.jpg"},
      {"beach.jpg", L"", 0, 0, L"beach_1.jpg"},
      {"beach.jpg;beach_1.jpg", L"", 3, 2, L"beach_2.jpg"},  // the numbers do not count without a rule
      {"", L"Photoname", 0, 0, L"Photoname_1.jpg"},
      {"", L"Photoname", 4, 2, L"Photoname_5_2.jpg"},
      {"Photoname_3.jpg", L"Photoname", 2, 0, L"Photoname_3_1.jpg"},
      {"beach.jpg", L"", 0, 0, L"beach_1.jpg"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    std::string list = c.existing;
    for (size_t at = 0; !list.empty();) {
      const size_t end = list.find(';', at);
      Touch(dir / list.substr(at, end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    std::wstring got;
    ASSERT_EQ(MakeExportFilePath(out, L"/pics/beach.png", c.rule, L".jpg", c.photo, c.result, &got), 1);
    EXPECT_EQ(got, out + L"/" + c.want) << plat::WideToUtf8(c.want);
    // With or without a final separator: the same path.
    std::wstring again;
    ASSERT_EQ(MakeExportFilePath(out + L"/", L"/pics/beach.png", c.rule, L".jpg", c.photo, c.result, &again),
              1);
    EXPECT_EQ(again, got);
  }
  std::wstring untouched = L"keep";
  EXPECT_EQ(MakeExportFilePath(L"", L"/a.jpg", L"", L".jpg", 0, 0, &untouched), 0);
  EXPECT_EQ(MakeExportFilePath(out, L"/a.jpg", L"", L"", 0, 0, &untouched), 0);
  EXPECT_EQ(MakeExportFilePath(out + L"/" + std::wstring(kMaxExportPathBytes, L'd'), L"/a.jpg", L"", L".jpg",
                               0, 0, &untouched),
            0);
  EXPECT_EQ(untouched, L"keep");
}

TEST(ResultSet, PlansOneRecordPerResult) {
  CAppAutoPtr<CLumetrixEditResLoader> loader(new CLumetrixEditResLoader(EditResPaths{}, nullptr));
  tagStyleParam on = tagStyleParam::MakeDefault();
  on.enableSkin = on.skinCleanEnable = 1;
  CStyleResource* chosen = nullptr;
  plat::test::TempDir dir;
  ASSERT_EQ(loader->CreateCustomStyle(L"Chosen", dir / "9001.ini", &on, &chosen, 9001), S_OK);
  CAppAutoPtr<CStyleResource> chosenRef;
  chosenRef.Attach(chosen);
  CAppAutoPtr<CStyleResource> own(new CStyleResource(on));
  std::vector<CAppAutoPtr<CMediaInfo>> photos;
  for (const wchar_t* p : {L"/a.jpg", L"/b.jpg", L"/c.jpg", L"/d.jpg"})
    photos.push_back(new CMediaInfo(p, kSetKindUser, nullptr));
  photos[0]->SetStyleResource(own.Get());             // a style with an effect
  photos[1]->GetSpotParam(1)->AddSpot(5, 5, 3);       // spots only
  photos[3]->SetFaceDetectStatus(kFaceStatusFailed);  // detection failed: its original
  CAppAutoPtr<CResultFileSetMgr> set(new CResultFileSetMgr(loader.Get()));
  set->BuildResults(photos, {L"chosen", L"nobody", L"Chosen"});
  struct Want {
    size_t count;
    int32_t original, spotsOnly;
    bool ownStyle;
  } want[] = {{2, 0, 0, true}, {2, 0, 1, false}, {2, 1, 0, false}, {1, 1, 0, false}};
  for (size_t i = 0; i < photos.size(); ++i) {
    ResultList list;
    ASSERT_TRUE(set->FindGroupByPath(photos[i]->GetPath(), &list));
    ASSERT_EQ(list.size(), want[i].count) << i;  // the unknown name ends the chosen styles
    EXPECT_EQ(list[0]->IsOriginal(), want[i].original) << i;
    EXPECT_EQ(list[0]->IsSpotsOnly(), want[i].spotsOnly) << i;
    EXPECT_EQ(list[0]->GetStyle() == own.Get(), want[i].ownStyle) << i;
    if (list.size() > 1) {
      EXPECT_EQ(list[1]->GetStyle(), chosen);
    }
  }
  EXPECT_EQ(set->GetTotalCount(), 7);
  EXPECT_EQ(set->AreAllResultsExported(L"/A.JPG"), 0);
  ResultList d;
  set->FindGroupByPath(L"/d.jpg", &d);
  d[0]->SetExportedFile(L"/out/d.jpg", 10, 0, nullptr);
  EXPECT_EQ(set->AreAllResultsExported(L"/d.jpg"), 1);
  EXPECT_EQ(set->AreAllResultsExported(L"/none.jpg"), 0);
  set->ResetAllExported();
  EXPECT_EQ(set->AreAllResultsExported(L"/d.jpg"), 0);

  // Dropping a group leaves the later ones found with their own records; a name in other case is
  // another file.
  EXPECT_FALSE(set->EraseGroupByPath(L"/B.jpg"));
  EXPECT_TRUE(set->EraseGroupByPath(L"/b.jpg"));
  EXPECT_FALSE(set->EraseGroupByPath(L"/b.jpg"));
  EXPECT_EQ(set->GetGroupCount(), 3);
  ResultList c, d2;
  ASSERT_TRUE(set->FindGroupByPath(L"/c.jpg", &c));
  EXPECT_EQ(c.size(), 2u);
  ASSERT_TRUE(set->FindGroupByPath(L"/d.jpg", &d2));
  EXPECT_EQ(d2.size(), 1u);
  EXPECT_FALSE(set->FindGroupByPath(L"/b.jpg", nullptr));

  // Two photos whose names differ only in case: each its own group, its result its own.
  std::vector<CAppAutoPtr<CMediaInfo>> pair;
  for (const wchar_t* p : {L"/x/IMG_1.jpg", L"/x/img_1.jpg"})
    pair.push_back(new CMediaInfo(p, kSetKindUser, nullptr));
  CAppAutoPtr<CResultFileSetMgr> two(new CResultFileSetMgr(loader.Get()));
  two->BuildResults(pair, {});
  EXPECT_EQ(two->GetGroupCount(), 2);
  EXPECT_EQ(two->GetTotalCount(), 2);
  for (const auto& photo : pair) {
    ResultList list;
    ASSERT_TRUE(two->FindGroupByPath(photo->GetPath(), &list));
    ASSERT_EQ(list.size(), 1u) << plat::WideToUtf8(photo->GetPath());
  }
}

struct SetChange {
  int32_t code;
  int32_t first;
  std::wstring path;
};

struct SetListener final : public CUnknownObject<IUnknown> {
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  static int32_t On(IUnknown* self, int32_t code, uint32_t first, uint32_t, CAppEventParam* param, int32_t,
                    int32_t*) {
    static_cast<SetListener*>(self)->seen.push_back(
        {code, static_cast<int32_t>(first), param ? NotifyInfoOf(param).path : L""});
    return 0;
  }
  std::vector<SetChange> seen;
};

// Selecting in the result set aims its loaders at the one record shown and tells the set's observers
// of what its groups and loaders report; the export photo set lets a photo go without marking the
// library's record. The loaders have no queue here: the test runs their work itself.
TEST(ResultSet, SelectionAimsTheLoadersAndObserversHearTheGroups) {
  plat::test::TempDir dir;
  CLibraryServices services{L""};
  const std::wstring written = plat::Utf8ToWide(dir / "written.jpg");
  fs::copy_file(std::string(LUMETRIX_SAMPLES) + "/grace_hopper.jpg", dir / "written.jpg");
  libtest::OnUiThread(&services, [&] {
    CAppAutoPtr<CLumetrixEditResLoader> loader(new CLumetrixEditResLoader(EditResPaths{}, nullptr));
    CAppAutoPtr<CCompareFileSetMgr> sets(new CCompareFileSetMgr(loader.Get(), &services));
    ASSERT_EQ(sets->Init(), 1);
    CResultFileSetMgr* results = sets->ResultSet();
    ASSERT_NE(results->GetThumbLoader(), nullptr);
    ASSERT_NE(results->GetImageLoader(), nullptr);
    std::vector<CAppAutoPtr<CMediaInfo>> photos;
    for (const wchar_t* p : {L"/a.jpg", L"/b.jpg", L"/c.jpg"})
      photos.push_back(new CMediaInfo(p, kSetKindUser, &services));
    sets->ExportSet()->ReplacePhotos(photos);
    results->BuildResults(photos, {});
    results->ReplaceGroup(L"/b.jpg", {});  // a photo whose results were all taken away
    CAppAutoPtr<SetListener> review(new SetListener());
    for (int32_t code : {MEDIA_CHANGE_CURRENTFILE_CHANGE, MEDIA_CHANGE_FILE_REMOVE,
                         MEDIA_CHANGE_THUMBLOAD_FINISH, MEDIA_CHANGE_ORGIMAGELOAD_FINISH}) {
      const tagMediaObserverEntry e{review.Get(), &SetListener::On, code, kSourceReviewObserver};
      results->AddObserver(&e);
    }

    EXPECT_EQ(results->SelectGroup(3, kSourceReviewPhoto, 1), 0);
    EXPECT_EQ(results->SelectGroup(1, kSourceReviewPhoto, 1), 1);  // empty: told with index -1
    ASSERT_EQ(review->seen.size(), 1u);
    EXPECT_EQ(review->seen[0].code, MEDIA_CHANGE_CURRENTFILE_CHANGE);
    EXPECT_EQ(review->seen[0].first, -1);
    EXPECT_EQ(results->CountExportedInCurrentGroup(), 0);
    EXPECT_EQ(results->AreAllResultsExported(L"/b.jpg"), 1);

    // An unwritten record is shown without asking for a file; a written one is loaded, both images.
    review->seen.clear();
    sets->SetCurrent(0, 0, kSourceExportGrid, 1);
    EXPECT_EQ(results->GetImageLoader()->RequestCount(), 0u);
    ResultList a;
    ASSERT_TRUE(results->FindGroupByPath(L"/a.jpg", &a));
    a[0]->SetExportedFile(written, 7, 0, nullptr);
    EXPECT_EQ(a[0]->CMediaInfo::GetPath(), L"");  // until the UI thread hands it to the loaders
    sets->SetCurrent(0, 0, kSourceExportGrid, 1);
    EXPECT_EQ(a[0]->CMediaInfo::GetPath(), written);
    EXPECT_EQ(sets->ExportSet()->GetCurrentIndex(), 0);
    EXPECT_EQ(results->CountExportedInCurrentGroup(), 1);
    ASSERT_EQ(results->GetImageLoader()->RequestCount(), 1u);
    results->GetImageLoader()->ReadOriginalPro(1);
    results->GetThumbLoader()->ReadThumbPro(
        static_cast<uint32_t>(results->GetThumbLoader()->GetCurrentList()));
    libtest::Pump();
    EXPECT_EQ(a[0]->GetOrgImageStatus(), kImageStatusReady);
    EXPECT_EQ(a[0]->GetThumbStatus(), kImageStatusReady);
    std::vector<int32_t> codes;
    for (const auto& c : review->seen)
      if (c.path == written) codes.push_back(c.code);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int32_t>{MEDIA_CHANGE_THUMBLOAD_FINISH, MEDIA_CHANGE_ORGIMAGELOAD_FINISH}));
    // The photo's own record was never touched by the result's loaders.
    EXPECT_EQ(photos[0]->GetOrgImageStatus(), kImageStatusNone);

    // A reset gives unwritten records; the old one keeps what the loaders had.
    results->ResetAllExported();
    EXPECT_EQ(results->CountExportedInCurrentGroup(), 0);
    ResultList again;
    results->FindGroupByPath(L"/a.jpg", &again);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->GetPath(), L"");
    EXPECT_EQ(again[0]->CMediaInfo::GetPath(), L"");
    EXPECT_EQ(a[0]->CMediaInfo::GetPath(), written);

    // Removing the current record, then taking a photo out of both sets: its library record stays.
    review->seen.clear();
    EXPECT_EQ(results->RemoveCurrent(kSourceReviewResult), 1);
    EXPECT_EQ(results->AreAllResultsExported(L"/a.jpg"), 1);
    ASSERT_FALSE(review->seen.empty());
    EXPECT_EQ(review->seen[0].code, MEDIA_CHANGE_FILE_REMOVE);
    sets->RemoveByPath(L"/a.jpg");
    EXPECT_EQ(photos[0]->IsRemoved(), 0);
    EXPECT_EQ(sets->ExportSet()->GetCount(), 2);
    EXPECT_EQ(results->GetGroupCount(), 2);
    EXPECT_EQ(results->IndexOfPhoto(L"/c.jpg"), 1);
    EXPECT_EQ(sets->ExportSet()->GetCurrentIndex(), 0);  // b, which moved into a's place
    sets->Uninit();
  });
}

// ---- the processor on a queue, its events through a centre ----

// The UI thread's centre without a window: the test delivers what was posted.
class QueueCentre final : public CAppEventServBase {
 public:
  HRESULT PostEvent(int32_t id, uint32_t wparam, uint32_t lparam, CAppEventParam* param) override {
    AppEventRecord r{id, wparam, lparam, CAppAutoPtr<CAppEventParam>(param)};
    return EnqueueEvent(r, false) ? S_OK : E_FAIL;
  }
  void Deliver() {
    while (PumpEvents()) {
    }
  }
};

struct Heard final : public CUnknownObject<IUnknown> {
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  static void On(IUnknown* self, int32_t event, uint32_t, uint32_t, CAppEventParam* param) {
    auto* h = static_cast<Heard*>(self);
    const auto* info = param ? param->GetValueAs<tagEXPORT_NOTIFY_INFO>() : nullptr;
    h->events.push_back({event, info ? plat::WideToUtf8(info->outputPath) : ""});
    h->reasons.push_back(info ? info->reason : "");
  }
  std::vector<std::pair<int32_t, std::string>> events;
  std::vector<std::string> reasons;  // what each event says of a failure
};

// Photos whose detection found no face are exported as copies of their originals: no engine needed.
// A photo whose detection has not ended holds the run, so that Cancel meets a running task.
// A photo that is not written says why, even when the processor has nothing to work with.
TEST(ExportTask, APhotoNotWrittenSaysWhy) {
  CAppAutoPtr<CExportProcessor> processor(new CExportProcessor(ExportServices{}, nullptr));
  CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(L"/missing/a.jpg", kSetKindUser, nullptr));
  ExportPhotoOutcome outcome;
  EXPECT_EQ(processor->DoExport(photo.Get(), 0, &outcome), E_FAIL);
  EXPECT_NE(outcome.status, S_OK);
  EXPECT_FALSE(outcome.failure.empty());
}

TEST(ExportTask, RunsOnTheQueueForwardsItsEventsAndCancelWaitsForIt) {
  plat::test::TempDir dir;
  const std::string out = dir / "out";
  fs::create_directories(out);
  std::vector<CAppAutoPtr<CMediaInfo>> photos;
  for (const char* name : {"a.jpg", "b.jpg", "held.jpg"}) {
    fs::copy_file(std::string(LUMETRIX_SAMPLES) + "/grace_hopper.jpg", dir / name);
    photos.push_back(new CMediaInfo(plat::Utf8ToWide(dir / name), kSetKindUser, nullptr));
  }
  photos[0]->SetFaceDetectStatus(kFaceStatusFailed);
  photos[1]->SetFaceDetectStatus(kFaceStatusFailed);
  CAppAutoPtr<CLumetrixEditResLoader> loader(new CLumetrixEditResLoader(EditResPaths{}, nullptr));
  CAppAutoPtr<CCompareFileSetMgr> sets(new CCompareFileSetMgr(loader.Get()));
  sets->Init();
  CAppAutoPtr<QueueCentre> centre(new QueueCentre());
  CMyOperationQueueMgr queues;
  int32_t queueId = 0;
  CAppAutoPtr<CEditProcessorMgr> edit(new CEditProcessorMgr(LUMETRIX_PROGRAM_BIN));
  ExportServices s;
  s.edit = edit.Get();
  s.centre = centre.Get();
  s.queue = queues.CreateOperationQueue(&queueId, 1, false);
  std::atomic<bool> detecting{true};
  s.detectionRunning = [&] { return detecting.load(); };
  // The second photo is the one the edit screen shows.
  s.keepImages = [&](CMediaInfo* p) { return p == photos[1].Get(); };
  CAppAutoPtr<CExportProcessor> processor(new CExportProcessor(s, sets.Get()));
  processor->RegisterEvents(1);
  CAppAutoPtr<Heard> heard(new Heard());
  for (int32_t e :
       {MSGWND_EVENT_BEGIN_EXPORT_ONEFILE, MSGWND_EVENT_FINISH_EXPORT_ONESTYLE,
        MSGWND_EVENT_FINISH_EXPORT_ONEFILE, MSGWND_EVENT_FINISH_EXPORT, MSGWND_EVENT_FAIL_EXPORT_ONEFILE}) {
    const CExportProcessor::tagNotifyCallback c{heard.Get(), &Heard::On, e};
    EXPECT_EQ(processor->AddNotifyCallback(&c), S_OK);
    EXPECT_EQ(processor->AddNotifyCallback(&c), S_OK);  // once only
  }
  ExportRequest request;
  request.destination = plat::Utf8ToWide(out) + L"/";
  request.extension = L".jpg";
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  auto waitUntil = [](const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
  };

  // An automatic skin mask goes with the photo's decoded images once it is exported; a painted one
  // stays, and so does everything of the photo the edit screen shows (its result is still used).
  CAppAutoPtr<CImageData> mask(new CImageData());
  for (int i = 0; i < 2; ++i) {
    photos[static_cast<size_t>(i)]->SetSkinMask(mask.Get());
    photos[static_cast<size_t>(i)]->SetSkinMaskStatus(kImageStatusReady);
    photos[static_cast<size_t>(i)]->SetResultImage(mask.Get());
    photos[static_cast<size_t>(i)]->SetResultImageStatus(kImageStatusReady);
  }
  photos[1]->SetSkinMaskAuto(0);

  // A whole run of the two photos: the events reach the callbacks only when the centre delivers.
  sets->ExportSet()->ReplacePhotos({photos[0], photos[1]});
  sets->ResultSet()->BuildResults({photos[0], photos[1]}, {});
  EXPECT_EQ(processor->StartExport(request), 0);
  ASSERT_TRUE(waitUntil([&] { return !processor->Running(); }));
  EXPECT_TRUE(heard->events.empty());
  centre->Deliver();
  const std::vector<std::pair<int32_t, std::string>> want = {
      {MSGWND_EVENT_BEGIN_EXPORT_ONEFILE, out + "/a.jpg"},
      {MSGWND_EVENT_FINISH_EXPORT_ONESTYLE, out + "/a.jpg"},
      {MSGWND_EVENT_FINISH_EXPORT_ONEFILE, (dir / "a.jpg")},
      {MSGWND_EVENT_BEGIN_EXPORT_ONEFILE, out + "/b.jpg"},
      {MSGWND_EVENT_FINISH_EXPORT_ONESTYLE, out + "/b.jpg"},
      {MSGWND_EVENT_FINISH_EXPORT_ONEFILE, (dir / "b.jpg")},
      {MSGWND_EVENT_FINISH_EXPORT, ""}};
  EXPECT_EQ(heard->events, want);
  EXPECT_EQ(processor->Statistics().resultsWritten, 2);
  EXPECT_EQ(files(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(photos[0]->GetSkinMaskStatus(), kImageStatusNone);
  EXPECT_EQ(photos[0]->GetResultImageStatus(), kImageStatusNone);
  EXPECT_EQ(photos[1]->GetSkinMaskStatus(), kImageStatusReady);
  EXPECT_EQ(photos[1]->GetResultImageStatus(), kImageStatusReady);

  // Cancelled while the third photo waits for its detection: Cancel returns once the task has ended,
  // the first two are written (as a_1, b_1 beside the earlier ones), no end event and nothing else.
  heard->events.clear();
  sets->ExportSet()->ReplacePhotos(photos);
  sets->ResultSet()->BuildResults(photos, {});
  processor->StartExport(request);
  ASSERT_TRUE(waitUntil([&] { return centre->QueuedEventCount() >= 6; }));
  EXPECT_TRUE(processor->Running());
  processor->Cancel();
  EXPECT_FALSE(processor->Running());
  centre->Deliver();
  ASSERT_EQ(heard->events.size(), 6u);
  EXPECT_EQ(heard->events.back().first, MSGWND_EVENT_FINISH_EXPORT_ONEFILE);
  EXPECT_EQ(files(), (std::vector<std::string>{"a.jpg", "a_1.jpg", "b.jpg", "b_1.jpg"}));
  EXPECT_EQ(photos[2]->IsExported(), 0);

  // A request without an extension changes nothing; after Stop nobody is told.
  ExportRequest none = request;
  none.extension.clear();
  processor->StartExport(none);
  EXPECT_FALSE(processor->Running());
  processor->Stop();
  const CExportProcessor::tagNotifyCallback gone{heard.Get(), &Heard::On, MSGWND_EVENT_FINISH_EXPORT};
  EXPECT_EQ(processor->RemoveNotifyCallback(&gone), E_FAIL);
  detecting.store(false);
  queues.Shutdown(plat::INFINITE);
  sets->Uninit();
}

// Where results go with the to-source-folder option, a second start while a run is held, and the
// failure event reaching a page's callback. Photos without faces need no engine: their one result is
// the original, which stays itself in its own folder and is copied elsewhere.
TEST(ExportTask, SourceFolderOptionSecondStartAndFailuresReachThePage) {
  plat::test::TempDir dir;
  const std::string src = dir / "src", pictures = dir / "pictures", samples = dir / "samples";
  for (const std::string& f : {src, pictures, samples}) fs::create_directories(f);
  fs::copy_file(std::string(LUMETRIX_SAMPLES) + "/grace_hopper.jpg", src + "/user.jpg");
  fs::copy_file(std::string(LUMETRIX_SAMPLES) + "/grace_hopper.jpg", samples + "/model.jpg");
  Touch(dir / "not-a-folder");
  CAppAutoPtr<CMediaInfo> user(new CMediaInfo(plat::Utf8ToWide(src + "/user.jpg"), kSetKindUser, nullptr));
  CAppAutoPtr<CMediaInfo> sample(
      new CMediaInfo(plat::Utf8ToWide(samples + "/model.jpg"), kSetKindSample, nullptr));
  CAppAutoPtr<CMediaInfo> held(new CMediaInfo(plat::Utf8ToWide(src + "/user.jpg"), kSetKindUser, nullptr));
  for (auto* p : {user.Get(), sample.Get()}) p->SetFaceDetectStatus(kFaceStatusFailed);
  CAppAutoPtr<CLumetrixEditResLoader> loader(new CLumetrixEditResLoader(EditResPaths{}, nullptr));
  CAppAutoPtr<CCompareFileSetMgr> sets(new CCompareFileSetMgr(loader.Get()));
  sets->Init();
  CAppAutoPtr<QueueCentre> centre(new QueueCentre());
  CMyOperationQueueMgr queues;
  CAppAutoPtr<CEditProcessorMgr> edit(new CEditProcessorMgr(LUMETRIX_PROGRAM_BIN));
  ExportServices s;
  s.edit = edit.Get();
  s.centre = centre.Get();
  s.queue = queues.CreateOperationQueue(nullptr, 1, false);
  std::atomic<bool> detecting{true};
  s.detectionRunning = [&] { return detecting.load(); };
  s.picturesFolder = [&] { return plat::Utf8ToWide(pictures); };
  CAppAutoPtr<CExportProcessor> processor(new CExportProcessor(s, sets.Get()));
  processor->RegisterEvents(1);
  CAppAutoPtr<Heard> heard(new Heard());
  const CExportProcessor::tagNotifyCallback failed{heard.Get(), &Heard::On, MSGWND_EVENT_FAIL_EXPORT_ONEFILE};
  processor->AddNotifyCallback(&failed);
  auto resultPath = [&](CMediaInfo* photo) {
    ResultList list;
    sets->ResultSet()->FindGroupByPath(photo->GetPath(), &list);
    return list.size() == 1 && list[0]->IsExported() ? plat::WideToUtf8(list[0]->GetPath()) : std::string();
  };
  auto run = [&](const std::vector<CAppAutoPtr<CMediaInfo>>& photos, const ExportRequest& request) {
    sets->ExportSet()->ReplacePhotos(photos);
    sets->ResultSet()->BuildResults(photos, {});
    EXPECT_EQ(processor->SyncExport(request), 0);
    centre->Deliver();
  };

  // Each photo's own folder, without a destination: the user's photo is its own result, the sample's
  // result is a copy in the pictures folder.
  ExportRequest own;
  own.extension = L".jpg";
  own.toSourceFolder = 1;
  run({user, sample}, own);
  EXPECT_EQ(resultPath(user.Get()), src + "/user.jpg");
  EXPECT_EQ(resultPath(sample.Get()), pictures + "/model.jpg");
  EXPECT_EQ(processor->Statistics().resultsWritten, 2);
  EXPECT_TRUE(heard->events.empty());

  // A destination that is a file: the copy fails and the page hears why.
  ExportRequest broken;
  broken.extension = L".jpg";
  broken.destination = plat::Utf8ToWide(dir / "not-a-folder");
  run({user}, broken);
  EXPECT_EQ(resultPath(user.Get()), "");
  ASSERT_EQ(heard->events.size(), 1u);
  EXPECT_EQ(heard->events[0].first, MSGWND_EVENT_FAIL_EXPORT_ONEFILE);

  // No room for the whole copy (the file-size limit stands in for a full disk): the page hears that the
  // disk is full, not of an input/output error, and no part of the file is left.
  ExportRequest roomy;
  roomy.extension = L".jpg";
  roomy.destination = plat::Utf8ToWide(dir / "out");
  fs::create_directories(dir / "out");
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 20000;  // the photo has 61306 bytes
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  run({user}, roomy);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, handler);
  ASSERT_EQ(heard->reasons.size(), 2u);
  EXPECT_EQ(heard->reasons[1], "cannot copy: disk full");
  EXPECT_TRUE(fs::is_empty(dir / "out"));

  // A run held by a photo whose detection has not ended: a second start changes nothing.
  held->SetFaceDetectStatus(kFaceStatusPlanned);
  sets->ExportSet()->ReplacePhotos({held});
  sets->ResultSet()->BuildResults({held}, {});
  EXPECT_EQ(processor->StartExport(own), 0);
  EXPECT_TRUE(processor->Running());
  EXPECT_EQ(processor->StartExport(broken), kExportBusy);
  EXPECT_EQ(processor->SyncExport(broken), kExportBusy);
  held->SetFaceDetectStatus(kFaceStatusFailed);
  for (int i = 0; i < 2000 && processor->Running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(processor->Running());
  EXPECT_EQ(resultPath(held.Get()), src + "/user.jpg");  // the first request's option held
  processor->Stop();
  queues.Shutdown(plat::INFINITE);
  sets->Uninit();
}

// Which originals may go to the trash after an export: only the user's photos whose every result was
// written to another file; then they go to the trash, one progress call each.
TEST(ExportOriginals, OnlyPhotosWhoseEveryResultWentElsewhereGoToTheTrash) {
  const std::string root = plat::test::TrashHome::Root() + "/originals";
  fs::create_directories(root + "/out");
  struct Case {
    const char* name;
    int32_t kind;
    const char* results;  // per planned result: 'e' written elsewhere, 's' the photo itself, '-' not written
    bool listed;
  } cases[] = {
      {"done.jpg", kSetKindUser, "ee", true},     {"failed.jpg", kSetKindUser, "e-", false},
      {"inplace.jpg", kSetKindUser, "se", false}, {"sample.jpg", kSetKindSample, "e", false},
      {"gone.jpg", kSetKindUser, "e", false},  // its file is removed before the list is made
  };
  CAppAutoPtr<CLumetrixEditResLoader> loader(new CLumetrixEditResLoader(EditResPaths{}, nullptr));
  CAppAutoPtr<CResultFileSetMgr> results(new CResultFileSetMgr(loader.Get()));
  std::vector<CAppAutoPtr<CMediaInfo>> photos;
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = root + "/" + c.name;
    Touch(path);
    CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(plat::Utf8ToWide(path), c.kind, nullptr));
    ResultList list;
    for (const char* r = c.results; *r; ++r) {
      CAppAutoPtr<CResultMediaInfo> result(new CResultMediaInfo(photo.Get(), 0, 1, 0, nullptr));
      const std::string out = *r == 's' ? path : root + "/out/" + std::to_string(n++) + ".jpg";
      if (*r != '-') {
        if (*r == 'e') Touch(out);
        result->SetExportedFile(plat::Utf8ToWide(out), 1, 0, nullptr);
      }
      list.push_back(result);
    }
    results->AddResultGroup(photo->GetPath(), list);
    photos.push_back(photo);
  }
  fs::remove(root + "/gone.jpg");
  const std::vector<std::wstring> listed = CollectOriginalsToDelete(photos, results.Get());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], plat::Utf8ToWide(root + "/done.jpg"));
  // Two files to trash, one of them already gone: both count, two progress calls.
  std::vector<std::pair<int32_t, int32_t>> seen;
  const int32_t moved = TrashOriginals({listed[0], plat::Utf8ToWide(root + "/gone.jpg")},
                                       [&](int32_t i, int32_t count) { seen.emplace_back(i, count); });
  EXPECT_EQ(moved, 2);
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {1, 2}}));
  EXPECT_FALSE(fs::exists(root + "/done.jpg"));
  EXPECT_TRUE(fs::exists(plat::test::TrashHome::Trash() + "/files/done.jpg"));
  for (const char* kept : {"failed.jpg", "inplace.jpg", "sample.jpg"})
    EXPECT_TRUE(fs::exists(root + "/" + kept));
}

// An original the trash refuses stays where it is, and the review is told which and why.
TEST(ExportOriginals, FilesTheTrashRefusesAreToldWithTheirReason) {
  const std::string root = plat::test::TrashHome::Root() + "/refused";
  fs::create_directories(root);
  std::vector<std::wstring> paths;
  for (const char* name : {"a.jpg", "b.jpg"}) {
    Touch(root + "/" + name);
    paths.push_back(plat::Utf8ToWide(root + "/" + name));
  }
  std::vector<KeptOriginal> kept;
  int32_t moved = 0;
  {
    plat::test::BlockedTrash blocked;
    moved = TrashOriginals(paths, nullptr, &kept);
  }
  EXPECT_EQ(moved, 0);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].path, paths[0]);
  EXPECT_FALSE(kept[0].why.empty());
  for (const char* name : {"a.jpg", "b.jpg"}) EXPECT_TRUE(fs::exists(root + "/" + name)) << name;
  const std::wstring text = KeptOriginalsText(L"Stayed:", kept, 1);
  EXPECT_EQ(text.rfind(L"Stayed:\na.jpg: ", 0), 0u) << plat::WideToUtf8(text);
  EXPECT_NE(text.find(plat::Utf8ToWide(kept[0].why)), std::wstring::npos);
  EXPECT_NE(text.find(L"\n(1 more)"), std::wstring::npos) << plat::WideToUtf8(text);
  EXPECT_EQ(KeptOriginalsText(L"Stayed:", {}, 12), L"");
}

// ---- the program itself ----

struct Ran {
  int code = -1;
  std::string output;  // stdout and stderr
};

// A command line of test-made paths, with its output.
Ran Shell(const std::string& command) {
  Ran ran;
  FILE* pipe = ::popen(command.c_str(), "r");  // NOLINT: the test's own command
  if (!pipe) return ran;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) ran.output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// Runs LumetrixEdit with its user folders inside `home` (and `env`, "NAME=value ...", set).
Ran RunProgram(const std::string& home, const std::string& arguments, const std::string& env = "") {
  return Shell(env + " HOME='" + home + "' XDG_CONFIG_HOME='" + home + "/config' XDG_DATA_HOME='" + home +
               "/data' XDG_RUNTIME_DIR='" + home + "' '" LUMETRIX_PROGRAM_BIN "/LumetrixEdit' " + arguments +
               " 2>&1");
}

std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

class ExportProgram : public testing::Test {
 protected:
  void SetUp() override {
    home = dir / "home";
    src = dir / "src";
    fs::create_directories(home + "/config");
    fs::create_directories(src + "/sub");
    style = std::string(LUMETRIX_DATA) + "/PresetStyle/natural.ini";
  }
  Ran Export(const std::string& from, const std::string& to, const std::string& param) {
    return RunProgram(
        home, "--FolderExport --src=" + Quoted(from) + " --dest=" + Quoted(to) + " --param=" + Quoted(param));
  }
  // The sample portrait, decoded (saved again at other sizes and formats through `io`).
  CAppAutoPtr<CImageData> LoadSample() {
    CImageData* raw = nullptr;
    if (!io->LoadImage(plat::Utf8ToWide(sample).c_str(), &raw, 0, CodecPixelBgr24)) return nullptr;
    CAppAutoPtr<CImageData> portrait;
    portrait.Attach(raw);
    return portrait;
  }
  plat::test::TempDir dir;
  std::string home, src, style;
  const std::string sample = LUMETRIX_SAMPLES "/grace_hopper.jpg";
  CAppAutoPtr<CImageIOTools> io{new CImageIOTools()};
};

// The checks run before anything is loaded: the manager without services is enough.
TEST_F(ExportProgram, RefusesPathsThatWouldMixOrOverwrite) {
  fs::create_directories(src + "/inner");
  Touch(dir / "file.txt");
  struct Case {
    std::string from, to, param;
    const char* says;
  } cases[] = {
      {src, src, style, "lies inside the source"},
      {src, src + "/inner", style, "lies inside the source"},
      {src + "/inner", src, style, "lies inside the destination"},
      {src + "/inner/..", src + "/./inner/", style, "lies inside the source"},
      {src, dir / "file.txt", style, "not a folder"},
      {dir / "missing", dir / "out", style, "no such folder"},
      {src, dir / "out", dir / "missing.ini", "no such style file"},
      {src, "", style, "are all needed"},
      {src, dir / "out", style, "needs the photo library"},  // every path fine: the services are missing
  };
  for (const Case& c : cases) {
    FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    ExportNoUIServices services;
    services.out = err, services.err = err;
    CExportNoUIMgr manager(services);
    EXPECT_FALSE(
        manager.ExportFolder(plat::Utf8ToWide(c.from), plat::Utf8ToWide(c.to), plat::Utf8ToWide(c.param)));
    std::rewind(err);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), err));
    std::fclose(err);
    EXPECT_NE(text.find(c.says), std::string::npos) << c.from << " -> " << c.to << ": " << text;
  }
  EXPECT_FALSE(fs::exists(dir / "out"));
  // One photo may go into a folder beside it: nothing is walked, and nothing is overwritten.
  Touch(src + "/one.jpg");
  FILE* err = std::tmpfile();
  ExportNoUIServices services;
  services.out = err, services.err = err;
  CExportNoUIMgr manager(services);
  manager.ExportFile(plat::Utf8ToWide(src + "/one.jpg"), plat::Utf8ToWide(src + "/inner"),
                     plat::Utf8ToWide(style));
  std::rewind(err);
  std::string text(4096, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), err));
  std::fclose(err);
  EXPECT_NE(text.find("needs the photo library"), std::string::npos) << text;
}

// Ctrl-C or SIGTERM during a run: the photo under way is finished (the signal lands while the
// next photo's retouch runs beside the first one's save), the rest are not started, no temporary
// file stays, the summary says so and the exit code is not 0. A few rounds each, as the moment varies.
TEST_F(ExportProgram, InterruptOrTerminateFinishesThePhotoUnderWay) {
  constexpr int kPhotos = 5;
  const CAppAutoPtr<CImageData> portrait = LoadSample();
  ASSERT_TRUE(portrait);
  for (int i = 0; i < kPhotos; ++i)
    ASSERT_TRUE(io->SaveImage(portrait.Get(), SIZE{1536, 1800},
                              plat::Utf8ToWide(src + "/p" + std::to_string(i) + ".jpg").c_str(), 90,
                              CodecPixelBgr24, nullptr, nullptr));
  for (const char* signal : {"INT", "TERM"}) {
    for (int round = 0; round < 3; ++round) {
      const std::string out = dir / ("out-" + std::string(signal) + std::to_string(round)), log = dir / "log";
      const Ran ran = Shell("HOME='" + home + "' XDG_CONFIG_HOME='" + home + "/config' XDG_DATA_HOME='" +
                            home + "/data' XDG_RUNTIME_DIR='" + home +
                            "' '" LUMETRIX_PROGRAM_BIN "/LumetrixEdit' --FolderExport --src=" + Quoted(src) +
                            " --dest=" + Quoted(out) + " --param=" + Quoted(style) + " >" + Quoted(log) +
                            " 2>&1 & pid=$!; for i in $(seq 1 2400); do grep -q '^\\[1/' " + Quoted(log) +
                            " && break; sleep 0.02; done; kill -" + signal +
                            " $pid; wait $pid; echo \"rc=$?\"; cat " + Quoted(log));
      SCOPED_TRACE(std::string(signal) + " round " + std::to_string(round) + "\n" + ran.output);
      EXPECT_EQ(ran.output.find("rc=0"), std::string::npos);
      EXPECT_NE(ran.output.find("cancelled after "), std::string::npos);
      EXPECT_NE(ran.output.find("Export failed!"), std::string::npos);
      EXPECT_EQ(ran.output.find("FAILED"), std::string::npos);  // nothing begun is dropped
      int written = 0;
      for (const auto& e : fs::directory_iterator(out)) {
        EXPECT_EQ(e.path().filename().string().rfind(".lmx", 0), std::string::npos) << e.path();
        ++written;
      }
      EXPECT_GE(written, 1);
      EXPECT_LT(written, kPhotos);
      EXPECT_NE(ran.output.find("exported " + std::to_string(written) + " of " + std::to_string(kPhotos)),
                std::string::npos);
    }
  }
}

// The hidden temporary files of an export in a folder (its own ".lmx-export-..." and the save's
// ".save-...").
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".lmx-export-", 0) == 0 || name.rfind(".save-", 0) == 0) names.push_back(name);
  }
  return names;
}

// An export killed while it writes leaves its temporary files; the next run into the folder removes
// those of every process that is gone (a live one's stay), and a completed run leaves none.
TEST_F(ExportProgram, AKilledRunsTemporariesGoWithTheNextRun) {
  for (int i = 0; i < 3; ++i) fs::copy_file(sample, src + "/p" + std::to_string(i) + ".jpg");
  const std::string out = dir / "out";
  fs::create_directories(out);
  // A kill -9 during a write, caught a bounded number of times.
  bool caught = false;
  for (int attempt = 0; attempt < 4 && !caught; ++attempt) {
    const Ran killed = Shell("HOME='" + home + "' XDG_CONFIG_HOME='" + home + "/config' XDG_DATA_HOME='" +
                             home + "/data' XDG_RUNTIME_DIR='" + home +
                             "' '" LUMETRIX_PROGRAM_BIN "/LumetrixEdit' --FolderExport --src=" + Quoted(src) +
                             " --dest=" + Quoted(out) + " --param=" + Quoted(style) +
                             " >/dev/null 2>&1 & pid=$!; for i in $(seq 1 4000); do if ls -A " + Quoted(out) +
                             " | grep -q '^\\.lmx-export-\\|^\\.save-'; then kill -9 $pid; echo caught; "
                             "break; fi; done; wait $pid");
    caught = killed.output.find("caught") != std::string::npos && !Temporaries(out).empty();
  }
  // Leftovers of a process that is gone, whatever the kill caught, and one of a live process.
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), live = std::to_string(getpid());
  for (const std::string& name : {".lmx-export-" + dead + "-4a7bq0.jpg", ".save-" + dead + "-x81k2.tmp",
                                  ".lmx-export-" + live + "-k3.jpg"})
    std::ofstream(out + "/" + name) << "partial";

  const Ran rerun = Export(src, out, style);
  ASSERT_EQ(rerun.code, 0) << rerun.output;
  EXPECT_EQ(Temporaries(out), std::vector<std::string>{".lmx-export-" + live + "-k3.jpg"}) << caught;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::exists(out + "/p" + std::to_string(i) + ".jpg")) << i;
}

// Retouched photos are saved beside the next one's retouch: the lines still come in order, one per
// photo, each with its own file, a photo without a face is copied between them, and no temporary
// file stays.
TEST_F(ExportProgram, SavesBesideTheNextPhotoInOrder) {
  for (int i = 0; i < 3; ++i) fs::copy_file(sample, src + "/p" + std::to_string(i) + ".jpg");
  // A picture without a face: the portrait's upper left corner, made bigger than the smallest photo.
  const CAppAutoPtr<CImageData> portrait = LoadSample();
  ASSERT_TRUE(portrait);
  const CodecRect corner{0, 0, 96, 96};
  SIZE big{600, 600};
  CImageData* plain = nullptr;
  ASSERT_TRUE(io->CropResizeImage(portrait.Get(), &corner, &big, &plain));
  CAppAutoPtr<CImageData> held;
  held.Attach(plain);
  ASSERT_TRUE(io->SaveImage(plain, big, plat::Utf8ToWide(src + "/p1a.jpg").c_str(), 90, CodecPixelBgr24,
                            nullptr, nullptr));
  const std::string out = dir / "out";
  const Ran ran = Export(src, out, style);
  ASSERT_EQ(ran.code, 0) << ran.output;
  std::vector<std::string> lines;
  for (size_t at = ran.output.find("\n["); at != std::string::npos; at = ran.output.find("\n[", at + 1))
    lines.push_back(ran.output.substr(at + 1, ran.output.find('\n', at + 1) - at - 1));
  ASSERT_EQ(lines.size(), 4u) << ran.output;
  std::vector<std::string> names;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("[" + std::to_string(i + 1) + "/4] ", 0), 0u) << lines[i];
    const std::string name =
        lines[i].substr(lines[i].find("] ") + 2, lines[i].find(':') - lines[i].find("] ") - 2);
    EXPECT_NE(lines[i].find("-> " + name), std::string::npos) << lines[i];
    EXPECT_EQ(lines[i].find("no face") != std::string::npos, name == "p1a.jpg") << lines[i];
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"p0.jpg", "p1.jpg", "p1a.jpg", "p2.jpg"}));
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, names);
  EXPECT_NE(ran.output.find("exported 4 of 4 photos"), std::string::npos) << ran.output;
}

// The folder's photos go through decoding, retouch and save side by side; each photo exported alone
// has nothing beside it. Each retouch is held until the decoding has gone as far ahead as it may, so
// several decoded photos (and their working images) wait at once: every file is the same byte for
// byte either way, under its own photo's name, and a photo that cannot be read among them fails alone.
// In the folder the photos under half the largest one's pixels keep their decoded pictures for the
// save, while each photo alone (the largest of its run) is saved from its file, decoded again strip by
// strip: the two roads give the same files.
TEST_F(ExportProgram, OverlappedPhotosGiveTheBytesOfPhotosExportedAlone) {
  const CAppAutoPtr<CImageData> portrait = LoadSample();
  ASSERT_TRUE(portrait);
  fs::copy_file(sample, src + "/a.jpg");
  // Sizes apart, so that no two results could pass for each other; the large one lets the smaller
  // ones after it be decoded further ahead.
  for (const auto& [name, size] : {std::pair{"b.jpg", SIZE{640, 750}}, std::pair{"c.jpg", SIZE{1024, 1200}},
                                   std::pair{"d.jpg", SIZE{560, 660}}, std::pair{"e.jpg", SIZE{600, 704}}})
    ASSERT_TRUE(io->SaveImage(portrait.Get(), size, plat::Utf8ToWide(src + "/" + name).c_str(), 85,
                              CodecPixelBgr24, nullptr, nullptr));
  {
    std::ifstream in(sample, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(src + "/b2.jpg", std::ios::binary) << bytes.substr(0, bytes.size() / 3);
  }
  const std::vector<std::string> good{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};
  const std::string out = dir / "out";
  const Ran together = RunProgram(
      home, "--FolderExport --src=" + Quoted(src) + " --dest=" + Quoted(out) + " --param=" + Quoted(style),
      "LUMETRIX_EXPORT_DECODE_FIRST=1");
  EXPECT_EQ(together.code, 1) << together.output;
  EXPECT_NE(together.output.find("b2.jpg: FAILED: cannot read"), std::string::npos) << together.output;
  EXPECT_NE(together.output.find("exported 5 of 6 photos"), std::string::npos) << together.output;
  for (const std::string& name : good) {
    EXPECT_NE(together.output.find(name + ": 1 face -> " + name), std::string::npos) << together.output;
    const std::string alone = dir / ("alone-" + name);
    const Ran one = RunProgram(home, "--FileExport --src=" + Quoted(src + "/" + name) +
                                         " --dest=" + Quoted(alone) + " --param=" + Quoted(style));
    ASSERT_EQ(one.code, 0) << one.output;
    const std::string a =
        Shell("cmp '" + out + "/" + name + "' '" + alone + "/" + name + "' && echo same").output;
    EXPECT_EQ(a, "same\n") << name;
  }
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, good);
}

// A save from the file that fails on the way (the file size limit trips in the middle of the encode)
// is told with its reason, and leaves neither the file nor its temporary one.
TEST_F(ExportProgram, ASaveFailingOnTheWayLeavesNoFile) {
  // Without an Exif thumbnail, so that its save takes the strip road.
  const CAppAutoPtr<CImageData> portrait = LoadSample();
  ASSERT_TRUE(portrait);
  ASSERT_TRUE(io->SaveImage(portrait.Get(), SIZE{1024, 1200}, plat::Utf8ToWide(src + "/a.jpg").c_str(), 90,
                            CodecPixelBgr24, nullptr, nullptr));
  const std::string out = dir / "out";
  const Ran ran = RunProgram(
      home, "--FolderExport --src=" + Quoted(src) + " --dest=" + Quoted(out) + " --param=" + Quoted(style),
      "ulimit -f 64; trap '' XFSZ;");
  EXPECT_NE(ran.code, 0) << ran.output;
  EXPECT_NE(ran.output.find("a.jpg: 1 face FAILED: cannot save in"), std::string::npos) << ran.output;
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path().filename().string());
  EXPECT_TRUE(files.empty()) << files.front();
}

// Two photos of one name, a large one and then a small one whose save may start while the large
// one's still runs: the names are taken in the photos' order (the first keeps its own name).
TEST_F(ExportProgram, SavesAtOnceTakeTheirNamesInOrder) {
  const CAppAutoPtr<CImageData> portrait = LoadSample();
  ASSERT_TRUE(portrait);
  ASSERT_TRUE(io->SaveImage(portrait.Get(), SIZE{2560, 3000}, plat::Utf8ToWide(src + "/x.jpg").c_str(), 90,
                            CodecPixelBgr24, nullptr, nullptr));
  fs::copy_file(sample, src + "/sub/x.jpg");
  const Ran ran = Export(src, dir / "out", style);
  ASSERT_EQ(ran.code, 0) << ran.output;
  const size_t first = ran.output.find("[1/2] "), second = ran.output.find("[2/2] ");
  ASSERT_NE(first, std::string::npos) << ran.output;
  ASSERT_NE(second, std::string::npos) << ran.output;
  EXPECT_NE(ran.output.find(": 1 face -> x.jpg", first), std::string::npos) << ran.output;
  EXPECT_LT(ran.output.find(": 1 face -> x.jpg", first), second) << ran.output;
  EXPECT_NE(ran.output.find(": 1 face -> x_1.jpg", second), std::string::npos) << ran.output;
}

// A folder as a user has it: good photos (one a PNG, one in a sub-folder), a photo under the size
// rule, one over it, a JPEG cut short, text under a photo's name and a text file. Every photo file
// gets its numbered line, the summary counts every photo once, the cut file is a failure with the
// decoder's reason (nothing of it is written), and the run says it did not fully succeed. The size
// rule's lines say what it counts: pixels. No diagnostic line shows without a log setting.
TEST_F(ExportProgram, AMixedFolderGivesASummaryThatAddsUp) {
  fs::copy_file(sample, src + "/a.jpg");
  fs::copy_file(sample, src + "/sub/b.jpg");
  const CAppAutoPtr<CImageData> portrait = LoadSample();
  ASSERT_TRUE(portrait);
  ASSERT_TRUE(io->SaveImage(portrait.Get(), SIZE{512, 600}, plat::Utf8ToWide(src + "/c.png").c_str(), 90,
                            CodecPixelBgr24, nullptr, nullptr));
  ASSERT_TRUE(io->SaveImage(portrait.Get(), SIZE{256, 300}, plat::Utf8ToWide(src + "/small.jpg").c_str(), 90,
                            CodecPixelBgr24, nullptr, nullptr));
  {
    std::ifstream in(sample, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(src + "/cut.jpg", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  std::ofstream(src + "/notes.txt") << "not a photo";
  std::ofstream(src + "/text.jpg") << "not a photo either";
  {
    // The header of an 8000 x 8000 bitmap (the size rule reads no further).
    constexpr int32_t kSide = 8000, kRow = (kSide * 3 + 3) / 4 * 4;
    std::ofstream huge(src + "/huge.bmp", std::ios::binary);
    auto put = [&](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) huge.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    huge << "BM";
    put(54 + uint32_t{kRow} * kSide, 4), put(0, 4), put(54, 4), put(40, 4), put(kSide, 4), put(kSide, 4);
    put(1, 2), put(24, 2), put(0, 4), put(uint32_t{kRow} * kSide, 4), put(2835, 4), put(2835, 4);
    put(0, 4), put(0, 4);
    huge << std::string(1024, '\0');
  }
  const std::string out = dir / "out";
  const Ran ran = Export(src, out, style);
  EXPECT_EQ(ran.code, 1) << ran.output;
  EXPECT_NE(ran.output.find("small.jpg: skipped: 256x300 has fewer pixels than 480x480 (76,800 < 230,400)"),
            std::string::npos)
      << ran.output;
  EXPECT_NE(ran.output.find("huge.bmp: skipped: 8000x8000 has at least as many pixels as 8000x8000 "
                            "(64,000,000 = 64,000,000)"),
            std::string::npos)
      << ran.output;
  EXPECT_NE(ran.output.find("cut.jpg: FAILED: cannot read: decoding the JPEG failed: data cut short"),
            std::string::npos)
      << ran.output;
  EXPECT_NE(ran.output.find("text.jpg: FAILED: cannot read: not a photo the codecs read"), std::string::npos)
      << ran.output;
  // Seven photo files, seven lines [1/7] to [7/7].
  for (int i = 1; i <= 7; ++i)
    EXPECT_NE(ran.output.find("\n[" + std::to_string(i) + "/7] "), std::string::npos) << i << "\n"
                                                                                      << ran.output;
  EXPECT_EQ(ran.output.find("/8] "), std::string::npos) << ran.output;
  EXPECT_NE(ran.output.find("exported 3 of 7 photos to "), std::string::npos) << ran.output;
  EXPECT_NE(ran.output.find("; 1 skipped with no more pixels than 480x480, 1 skipped with at least as many "
                            "pixels as 8000x8000; 2 failed\n"),
            std::string::npos)
      << ran.output;
  EXPECT_EQ(ran.output.find("notes.txt"), std::string::npos) << ran.output;
  EXPECT_EQ(ran.output.find("---->"), std::string::npos) << ran.output;
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));

  // One photo under the rule, exported alone, says why nothing was written.
  const Ran alone = RunProgram(home, "--FileExport --src=" + Quoted(src + "/small.jpg") +
                                         " --dest=" + Quoted(dir / "alone") + " --param=" + Quoted(style));
  EXPECT_EQ(alone.code, 1) << alone.output;
  EXPECT_NE(
      alone.output.find("small.jpg: 256x300 has fewer pixels than 480x480 (76,800 < 230,400): the program "
                        "retouches photos with more pixels than 480x480 and fewer than 8000x8000; "
                        "nothing was exported"),
      std::string::npos)
      << alone.output;
}

// Names in Latin, Greek, CJK and emoji for the photos, their folders, the style file and the user's
// folders, under the C locale and a UTF-8 one: every path reaches the system as its UTF-8 bytes.
TEST_F(ExportProgram, NamesOutsideAsciiUnderEitherLocale) {
  for (const std::string locale : {"C", "C.UTF-8"}) {
    const std::string root = dir / ("Ünïcödé " + locale);
    const std::string from = root + "/Ωμέγα/写真";
    fs::create_directories(from);
    for (const char* name : {"Façade.jpg", "😀 写真.jpg"})
      fs::copy_file(LUMETRIX_SAMPLES "/grace_hopper.jpg", from + "/" + name);
    const std::string param = root + "/Στυλ 😀.ini";
    fs::copy_file(style, param);
    const std::string user = root + "/home 日本 ü";
    const std::string program = "LANG=" + locale + " LC_ALL=" + locale + " HOME='" + user +
                                "' XDG_CONFIG_HOME='" + user + "/config Ω' XDG_DATA_HOME='" + user +
                                "/data 😀' XDG_RUNTIME_DIR='" + user +
                                "' '" LUMETRIX_PROGRAM_BIN "/LumetrixEdit' ";
    fs::create_directories(user);
    const std::string out = root + "/out 写真 😀";
    const Ran folder = Shell(program + "--FolderExport --src=" + Quoted(root + "/Ωμέγα") +
                             " --dest=" + Quoted(out) + " --param=" + Quoted(param) + " 2>&1");
    EXPECT_EQ(folder.code, 0) << locale << "\n" << folder.output;
    EXPECT_TRUE(fs::exists(out + "/Façade.jpg")) << locale << "\n" << folder.output;
    EXPECT_TRUE(fs::exists(out + "/😀 写真.jpg")) << locale << "\n" << folder.output;
    const Ran file = Shell(program + "--FileExport --src=" + Quoted(from + "/Façade.jpg") +
                           " --dest=" + Quoted(root + "/one Ω") + " --param=" + Quoted(param) + " 2>&1");
    EXPECT_EQ(file.code, 0) << locale << "\n" << file.output;
    EXPECT_TRUE(fs::exists(root + "/one Ω/Façade.jpg")) << locale << "\n" << file.output;
    // The windowed road's photo arguments: a missing one is said by its name.
    const Ran missing = Shell(program + Quoted(from + "/Λείπει 😀.jpg") + " 2>&1");
    EXPECT_EQ(missing.code, kExitMissingSource) << locale << "\n" << missing.output;
    EXPECT_NE(missing.output.find("photo not found: " + from + "/Λείπει 😀.jpg"), std::string::npos)
        << missing.output;
  }
}

// A photo database that cannot be used (here its folder cannot be made: a file holds the name) is
// said once, and every photo keeps its real face count.
TEST_F(ExportProgram, UnusableDatabaseIsSaidOnceAndFacesAreStillCounted) {
  for (const char* name : {"a.jpg", "b.jpg"})
    fs::copy_file(LUMETRIX_SAMPLES "/grace_hopper.jpg", src + "/" + name);
  const std::string dataHome = home + "/data";
  fs::create_directories(dataHome);
  std::ofstream(dataHome + "/Lumetrix") << "a file where the database folder belongs";
  const Ran ran = Export(src, dir / "out", style);
  EXPECT_EQ(ran.code, 0) << ran.output;
  size_t said = 0;
  for (size_t at = ran.output.find("the photo database cannot be used"); at != std::string::npos;
       at = ran.output.find("the photo database cannot be used", at + 1))
    ++said;
  EXPECT_EQ(said, 1u) << ran.output;
  EXPECT_NE(ran.output.find("a.jpg: 1 face"), std::string::npos) << ran.output;
  EXPECT_NE(ran.output.find("b.jpg: 1 face"), std::string::npos) << ran.output;
  EXPECT_EQ(ran.output.find("no face"), std::string::npos) << ran.output;
}

// A photo whose name is Latin-1, not UTF-8, cannot be opened: it is named among the photos not
// exported (and the run fails), the others are exported.
TEST_F(ExportProgram, PhotoNamedInLatin1IsSaid) {
  fs::copy_file(LUMETRIX_SAMPLES "/grace_hopper.jpg", src + "/caf\xe9.jpg");
  fs::copy_file(LUMETRIX_SAMPLES "/grace_hopper.jpg", src + "/fine.jpg");
  const std::string out = dir / "out";
  const Ran ran = Export(src, out, style);
  EXPECT_EQ(ran.code, kExitFailed) << ran.output;
  EXPECT_NE(ran.output.find("caf\\xE9.jpg: its name is not UTF-8 text"), std::string::npos) << ran.output;
  EXPECT_TRUE(fs::exists(out + "/fine.jpg")) << ran.output;
}

TEST_F(ExportProgram, ExportsAFolderOfRealPhotos) {
  const std::string photo = src + "/sub/portrait.jpg";
  fs::copy_file(LUMETRIX_SAMPLES "/grace_hopper.jpg", photo);
  const bool exiftool = std::system("exiftool -ver >/dev/null 2>&1") == 0;
  const bool djpeg = std::system("djpeg -version </dev/null >/dev/null 2>&1") == 0 ||
                     std::system("command -v djpeg >/dev/null 2>&1") == 0;
  if (!exiftool || !djpeg) SKIP_OR_FAIL_MISSING("exiftool and djpeg are needed to check the output");
  ASSERT_EQ(
      std::system(
          ("exiftool -q -overwrite_original -Make=ExportTest '-DateTimeOriginal=2020:01:02 03:04:05' '" +
           photo + "'")
              .c_str()),
      0);
  fs::create_directories(home + "/config/Lumetrix");
  std::ofstream(home + "/config/Lumetrix/UserConfig.set") << "[GeneralSetting]\nKeep=1\n";
  struct stat before {};
  ASSERT_EQ(::stat((home + "/config/Lumetrix/UserConfig.set").c_str(), &before), 0);
  const std::string out = dir / "out/nested";

  // A file of the photo's name is there already: it stays, and the export takes the next free name.
  fs::create_directories(out);
  std::ofstream(out + "/portrait.jpg") << "not ours";
  // The style file holds values out of range: each is said and capped.
  const std::string bad = dir / "bad.ini";
  std::ofstream(bad)
      << "[CustomInfo]\nStyleType=0\n[ParamsEnable]\nEnableSkinClear=1\n[SkinClean]\nEnable=1\n"
         "Intensity=900\n[Blush]\nColorNum=12\n[Mystery]\nX=1\n";
  const Ran second = Export(src, out, bad);
  ASSERT_EQ(second.code, 0) << second.output;
  EXPECT_NE(second.output.find("[1/1] sub/portrait.jpg: 1 face -> portrait_1.jpg"), std::string::npos)
      << second.output;
  EXPECT_NE(second.output.find("exported 1 of 1 photos"), std::string::npos);
  EXPECT_EQ(Shell("cat '" + out + "/portrait.jpg'").output, "not ours");
  for (const char* says : {"SkinClean/Intensity 900 is outside 0-100: 100 used", "Blush/ColorNum 12",
                           "unknown section [Mystery]"})
    EXPECT_NE(second.output.find(says), std::string::npos) << says << "\n" << second.output;

  // Both outputs decode with libjpeg's own tool, keep the size and the Exif, and differ from the
  // original in the face.
  for (const char* name : {"portrait_1.jpg"}) {
    const std::string file = out + "/" + name;
    ASSERT_EQ(std::system(("djpeg -outfile /dev/null '" + file + "'").c_str()), 0) << name;
    const Ran tags =
        Shell("exiftool -s -s -s -Make -DateTimeOriginal -ImageWidth -ImageHeight '" + file + "'");
    EXPECT_EQ(tags.output, "ExportTest\n2020:01:02 03:04:05\n512\n600\n") << tags.output;
  }
  CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
  CImageData* a = nullptr;
  CImageData* b = nullptr;
  ASSERT_TRUE(io->LoadImage(plat::Utf8ToWide(photo).c_str(), &a, 0, CodecPixelBgr24));
  ASSERT_TRUE(io->LoadImage(plat::Utf8ToWide(out + "/portrait_1.jpg").c_str(), &b, 0, CodecPixelBgr24));
  // The face of the sample lies around the middle of the upper half.
  const uint64_t stride = CImageData::RowBytes(24, 512);
  double diff = 0;
  for (int y = 150; y < 350; ++y)
    for (int x = 180; x < 340; ++x)
      for (int k = 0; k < 3; ++k) {
        const uint64_t at = 40 + stride * static_cast<uint64_t>(y) + 3 * static_cast<uint64_t>(x) + k;
        diff += std::abs(static_cast<const uint8_t*>(a->GetData())[at] -
                         static_cast<const uint8_t*>(b->GetData())[at]);
      }
  a->Release();
  b->Release();
  EXPECT_GT(diff / (200 * 160 * 3), 0.5);

  // Nothing but the two files in the destination (no temporary files), the source untouched, and
  // the user's configuration not rewritten.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(out)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u);
  EXPECT_EQ(fs::directory_iterator(src + "/sub")->path().filename(), "portrait.jpg");
  struct stat after {};
  ASSERT_EQ(::stat((home + "/config/Lumetrix/UserConfig.set").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
}

// Command lines of the export as a user types them, each with its exit code and what the program
// says: one line naming the mistake, nothing exported. The engine's cases run the program from a
// folder of its own (hard-linked there), without its engine library or its model data.
TEST_F(ExportProgram, CommandLinesSayWhatHappened) {
  fs::copy_file(sample, src + "/a.jpg");
  const std::string photo = dir / "photo.jpg", out = dir / "out";
  fs::copy_file(sample, photo);
  const std::string cng = std::string(LUMETRIX_PROGRAM_BIN) + "/KarvexData/styles/natural.cng";
  // Program folders: one without the engine library, one with it but without the model data.
  const std::string bare = dir / "bare", noData = dir / "no-data";
  for (const std::string& folder : {bare, noData}) {
    fs::create_directories(folder);
    std::error_code ec;
    fs::create_hard_link(LUMETRIX_PROGRAM_BIN "/LumetrixEdit", folder + "/LumetrixEdit", ec);
    if (ec) fs::copy_file(LUMETRIX_PROGRAM_BIN "/LumetrixEdit", folder + "/LumetrixEdit");
  }
  fs::copy_file(LUMETRIX_PROGRAM_BIN "/libvelmora_karvexface.so", noData + "/libvelmora_karvexface.so");
  const std::string ok = " --dest=" + Quoted(out) + " --param=" + Quoted(style);
  struct Case {
    std::string arguments;
    int code;
    std::string says;
    std::string program = LUMETRIX_PROGRAM_BIN;  // the program's folder
  } cases[] = {
      {"--FolderExport --src " + Quoted(src) + ok, kExitBadCommand,
       "--src takes its value after \"=\", with no space: --src=FOLDER"},
      {"--FileExport --src=" + Quoted(photo) + " --dest " + Quoted(out) + " --param=" + Quoted(style),
       kExitBadCommand, "--dest takes its value after \"=\", with no space: --dest=FOLDER"},
      {"--FolderExport --src=" + Quoted(src) + ok + " --bogus", kExitBadCommand,
       "unknown option --bogus for an export (it takes --src=, --dest= and --param=)"},
      {"--FolderExport --src=" + Quoted(src) + ok + " --quality=50", kExitBadCommand,
       "unknown option --quality=50 for an export"},
      {"--FolderExport --src=" + Quoted(src) + ok + " " + Quoted(photo), kExitBadCommand,
       "unexpected argument " + photo + ": an export takes its photos from --src="},
      {"--FolderExport --src=" + Quoted(src) + " --src=" + Quoted(dir / "other") + ok, kExitBadCommand,
       "--src= is given twice (--src=" + src + ", --src=" + (dir / "other") + "): give it once"},
      {"--FileExport --src=" + Quoted(src) + ok, kExitBadCommand,
       "export source " + src +
           " is a folder: --FileExport takes one photo; use --FolderExport for a folder"},
      {"--FolderExport --src=" + Quoted(photo) + ok, kExitBadCommand,
       "export source " + photo +
           " is a file: --FolderExport takes a folder; use --FileExport for one photo"},
      {"--FolderExport --src=" + Quoted(src) + " --dest=" + Quoted(out) + " --param=" + Quoted(cng),
       kExitFailed,
       cng + ": a style template of the face engine (.cng, what retouch --style takes), not a style file: "
             "give a "
             "style file (ini"},
      {"--FolderExport --src=" + Quoted(src) + ok, kExitFailed,
       "the face engine cannot be used: cannot load the face engine " + bare +
           "/libvelmora_karvexface.so (the program looks for its engine in its own folder); nothing was "
           "exported",
       bare},
      {"--FileExport --src=" + Quoted(photo) + ok, kExitFailed,
       "the face engine cannot be used: cannot read its model data " + noData +
           "/KarvexData/outline.dat; nothing was exported",
       noData},
  };
  for (const Case& c : cases) {
    const Ran ran = Shell("HOME='" + home + "' XDG_CONFIG_HOME='" + home + "/config' XDG_DATA_HOME='" + home +
                          "/data' XDG_RUNTIME_DIR='" + home + "' " + Quoted(c.program + "/LumetrixEdit") +
                          " " + c.arguments + " 2>&1");
    SCOPED_TRACE(c.arguments + "\n" + ran.output);
    EXPECT_EQ(ran.code, c.code);
    EXPECT_NE(ran.output.find("LumetrixEdit: " + c.says), std::string::npos);
    size_t said = 0;
    for (size_t at = ran.output.find("LumetrixEdit: "); at != std::string::npos;
         at = ran.output.find("LumetrixEdit: ", at + 1))
      ++said;
    EXPECT_EQ(said, 1u);
    EXPECT_EQ(ran.output.find("no face"), std::string::npos);
    EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
  }
  // Both export words: the folder export runs, and that is said.
  const Ran both = RunProgram(home, "--FileExport --FolderExport --src=" + Quoted(src) + ok);
  EXPECT_EQ(both.code, kExitDone) << both.output;
  EXPECT_NE(
      both.output.find("LumetrixEdit: --FolderExport and --FileExport are both given: the folder export "
                       "runs"),
      std::string::npos)
      << both.output;
  EXPECT_TRUE(fs::exists(out + "/a.jpg"));
}

// A step of the engine that fails on one face while the others run (teeth whitening on faces whose
// mouth is too small for it) is named on the photo's line and counted in the summary; the photo is
// written with the other effects.
TEST_F(ExportProgram, AFailedEngineStepIsNamedOnThePhotosLine) {
  fs::copy_file(LUMETRIX_TESTDATA "/cli/six-small-faces.jpg", src + "/group.jpg");
  const std::string teeth = dir / "teeth.ini";
  std::ofstream(teeth) << "[CustomInfo]\nStyleType=0\n[ParamsEnable]\nEnableSkinClear=1\nEnableCleanup=1\n"
                          "EnableMakeup=1\n[TeethWhiten]\nEnable=1\nIntensity=80\n";
  const std::string out = dir / "out";
  const Ran ran = Export(src, out, teeth);
  EXPECT_EQ(ran.code, 0) << ran.output;
  EXPECT_NE(
      ran.output.find("[1/1] group.jpg: 6 faces -> group.jpg; warning: the teeth whitening step failed on "
                      "a face; the other effects were applied ("),
      std::string::npos)
      << ran.output;
  EXPECT_NE(ran.output.find("; 1 with an effect that could not be applied (see its line)"), std::string::npos)
      << ran.output;
  EXPECT_TRUE(fs::exists(out + "/group.jpg"));
}

// A run again into the same folder (after a kill, say) never overwrites: every photo takes the next
// free name, and the summary says how many photos had a file of their name there already.
TEST_F(ExportProgram, ARerunIntoTheSameFolderSaysWhichNamesWereTaken) {
  fs::copy_file(sample, src + "/a.jpg");
  fs::copy_file(sample, src + "/sub/b.jpg");
  const std::string out = dir / "out";
  const Ran first = Export(src, out, style);
  ASSERT_EQ(first.code, 0) << first.output;
  EXPECT_EQ(first.output.find("already had a file"), std::string::npos) << first.output;
  const std::string before = Shell("cat '" + out + "/a.jpg' | md5sum").output;
  fs::remove(out + "/b.jpg");  // the first run was killed before its second photo
  const Ran again = Export(src, out, style);
  ASSERT_EQ(again.code, 0) << again.output;
  EXPECT_NE(again.output.find("a.jpg: 1 face -> a_1.jpg"), std::string::npos) << again.output;
  EXPECT_NE(again.output.find("b.jpg: 1 face -> b.jpg"), std::string::npos) << again.output;
  EXPECT_NE(
      again.output.find("; 1 photo already had a file of the same name there (kept; the result took the "
                        "next free name, \"_1\" ...)"),
      std::string::npos)
      << again.output;
  EXPECT_EQ(Shell("cat '" + out + "/a.jpg' | md5sum").output, before);
}

}  // namespace
