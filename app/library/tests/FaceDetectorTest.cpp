#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/framework/NotificationCenter.h"
#include "app/library/DBFaceOp.h"
#include "app/library/FaceDetector.h"
#include "app/library/LibraryServices.h"
#include "app/library/MediaChangeObserver.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/tests/LibraryTestUtil.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/MyOperationQueueMgr.h"
#include "foundation/StringUtils.h"
#include "platform/Debug.h"
#include "platform/Folders.h"
#include "platform/Thread.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;

class Detector : public testing::Test {
 protected:
  static void SetUpTestSuite() { CKarvexEngine::LoadEngineData(LUMETRIX_PROGRAM_BIN); }
  // Photos whose files do not exist: each detection fails at once, which is enough to see the order.
  std::vector<CAppAutoPtr<CMediaInfo>> Photos(int32_t n) {
    std::vector<CAppAutoPtr<CMediaInfo>> photos;
    for (int32_t i = 0; i < n; ++i)
      photos.emplace_back(
          new CMediaInfo(L"/missing/" + std::to_wstring(i) + L".jpg", kSetKindUser, &services_));
    return photos;
  }
  std::vector<int32_t> RunOrder(CFaceDetetor* detector, const std::vector<CAppAutoPtr<CMediaInfo>>& photos,
                                int32_t first, int32_t last) {
    std::vector<int32_t> order;
    detector->SetListener([&](int32_t event, const std::wstring& path, HRESULT) {
      if (event == MSGWND_EVENT_BEGIN_FACEDETECT)
        order.push_back(std::stoi(path.substr(9, path.size() - 13)));
    });
    detector->PreparePhotoBinTaskList(photos, first, last, true);
    return order;
  }
  plat::test::ScopedEnv program_{plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN};
  plat::test::TempDir tmp_;
  CLibraryServices services_{Utf8ToWide(tmp_.path())};
};

TEST_F(Detector, VisibleFirstThenAfterThenBefore) {
  CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(&services_, nullptr));
  struct Case {
    int32_t first, last;
    std::vector<int32_t> order;
  };
  const Case cases[] = {{4, 5, {4, 5, 6, 7, 8, 9, 0, 1, 2, 3}},
                        {8, 20, {8, 9, 0, 1, 2, 3, 4, 5, 6, 7}},
                        {-3, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}};
  for (const Case& c : cases) {
    auto photos = Photos(10);
    EXPECT_EQ(RunOrder(detector.Get(), photos, c.first, c.last), c.order) << c.first << ".." << c.last;
    for (auto& p : photos) EXPECT_EQ(p->GetFaceDetectStatus(), kFaceStatusFailed);
  }
  // Known, planned, undetectable and sample photos are not planned; dropped faces are.
  auto photos = Photos(6);
  photos[0]->SetFaceDetectStatus(kFaceStatusStored);
  photos[1]->SetFaceDetectStatus(kFaceStatusFailed);
  photos[2]->SetFaceDetectStatus(kFaceStatusPlanned);
  photos[3]->SetFaceDetectStatus(kFaceStatusDropped);
  photos[4]->MarkRemoved();
  photos[5] = new CMediaInfo(L"/missing/5.jpg", kSetKindSample, &services_);
  EXPECT_EQ(RunOrder(detector.Get(), photos, 0, 5), (std::vector<int32_t>{3}));

  // The plan of a set is the plan of its photos.
  CMediaSetSingleGroup set(kSetKindUser);
  for (auto& p : Photos(4)) set.AddMediaInfo(p->GetPath().c_str(), p.Get());
  std::vector<int32_t> order;
  detector->SetListener([&](int32_t event, const std::wstring& path, HRESULT) {
    if (event == MSGWND_EVENT_BEGIN_FACEDETECT) order.push_back(std::stoi(path.substr(9, path.size() - 13)));
  });
  EXPECT_EQ(detector->PreparePhotoBinTaskList(&set, 2, 2, true), 4);
  EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 0, 1}));
}

TEST_F(Detector, QueuedRunsNeverOverlapAndTheRealPortraitIsStored) {
  CMyOperationQueueMgr queues;
  CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(&services_, &queues));
  std::atomic<int32_t> running{0}, most{0}, finished{0};
  detector->SetListener([&](int32_t event, const std::wstring&, HRESULT) {
    if (event == MSGWND_EVENT_BEGIN_FACEDETECT) {
      most.store(std::max(most.load(), ++running));
    } else {
      --running;
      ++finished;
    }
  });
  const std::string copy = tmp_ / "portrait.jpg";
  std::filesystem::copy_file(LUMETRIX_SAMPLES "/grace_hopper.jpg", copy);
  auto photos = Photos(8);
  photos.emplace_back(new CMediaInfo(Utf8ToWide(copy), kSetKindUser, &services_));
  photos.back()->SetFrameInfo(PhotoFrameInfo{512, 600, 2, 0, 24});
  for (int32_t round = 0; round < 4; ++round)
    detector->PreparePhotoBinTaskList(photos, round, round + 1, false);
  // Every photo is planned by some run; wait until each has its answer.
  auto settled = [&] {
    for (auto& p : photos)
      if (p->GetFaceDetectStatus() == kFaceStatusNone || p->GetFaceDetectStatus() == kFaceStatusPlanned)
        return false;
    return true;
  };
  for (int i = 0; i < 6000 && !settled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  queues.Shutdown(60000);
  EXPECT_EQ(most.load(), 1);
  EXPECT_GT(finished.load(), 0);
  // A plan that still holds the portrait detects it; its faces reach the record and the database.
  if (photos.back()->GetFaceDetectStatus() != kFaceStatusStored)
    detector->PreparePhotoBinTaskList(photos, 8, 8, true);
  ASSERT_EQ(photos.back()->GetFaceDetectStatus(), kFaceStatusStored);
  EXPECT_GE(photos.back()->GetFaceCount(), 1);
  IAPPSQLiteConnection* raw = nullptr;
  ASSERT_EQ(services_.GetDBConnection(&raw), S_OK);
  CAppAutoPtr<IAPPSQLiteConnection> db;
  db.Attach(raw);
  FileInfoRecord row;
  CDBFaceOp op(&services_);
  ASSERT_EQ(op.GetFileInfo(db.Get(), photos.back()->GetPath().c_str(), &row), S_OK);
  EXPECT_EQ(row.faceCount, static_cast<uint32_t>(photos.back()->GetFaceCount()));
  detector->Exit();
}

// The program's exit shuts the queues down before it stops the detector: a plan made in between (or
// even once the queue manager is gone) reaches the closed queue the detector still holds, which
// refuses it; nothing runs.
TEST_F(Detector, PlansAfterTheQueuesShutDownRunNothing) {
  auto queues = std::make_unique<CMyOperationQueueMgr>();
  CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(&services_, queues.get()));
  std::atomic<int32_t> begun{0};
  detector->SetListener([&](int32_t event, const std::wstring&, HRESULT) {
    if (event == MSGWND_EVENT_BEGIN_FACEDETECT) ++begun;
  });
  detector->PreparePhotoBinTaskList(Photos(2), 0, 1, false);  // makes the detector's queue
  queues->Shutdown(plat::INFINITE);
  const int32_t seen = begun.load();
  plat::SetDebugOutputSink([](std::string_view) {});
  auto later = Photos(2);
  EXPECT_EQ(detector->PreparePhotoBinTaskList(later, 0, 1, false), 2);
  queues.reset();
  EXPECT_EQ(detector->PreparePhotoBinTaskList(later, 0, 1, false), 2);
  plat::SetDebugOutputSink({});
  EXPECT_EQ(begun.load(), seen);
  detector->Exit();
}

// A photo detected from its decoded image hands out the working image made of it (the bytes a new
// conversion gives), before its status says the faces are stored; a photo decoded privately does not.
TEST_F(Detector, DecodedPhotoHandsOutItsWorkingImage) {
  CMyOperationQueueMgr queues;
  CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(&services_, &queues));
  detector->DetectFacesProc(0);  // makes the engine
  CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
  for (const bool decoded : {true, false}) {
    const std::string copy = tmp_ / (decoded ? "decoded.jpg" : "private.jpg");
    std::filesystem::copy_file(LUMETRIX_SAMPLES "/grace_hopper.jpg", copy);
    CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(Utf8ToWide(copy), kSetKindUser, &services_));
    CAppAutoPtr<CImageData> image;
    if (decoded) {
      CImageData* raw = nullptr;
      ASSERT_TRUE(io->LoadImage(photo->GetPath().c_str(), &raw, 0, CodecPixelBgr24));
      image.Attach(raw);
      photo->SetOrgImage(image.Get());
      photo->SetOrgImageStatus(kImageStatusReady);
    }
    CAppAutoPtr<CYUVImageData> kept;
    int32_t statusWhenKept = -1;
    ASSERT_EQ(detector->DoDetectFace(photo.Get(),
                                     [&](CYUVImageData* working) {
                                       kept = working;
                                       statusWhenKept = photo->GetFaceDetectStatus();
                                     }),
              S_OK);
    EXPECT_EQ(photo->GetFaceDetectStatus(), kFaceStatusStored);
    if (!decoded) {
      EXPECT_FALSE(kept);
      continue;
    }
    ASSERT_TRUE(kept);
    EXPECT_NE(statusWhenKept, kFaceStatusStored);
    CAppAutoPtr<CYUVImageData> fresh(new CYUVImageData());
    ASSERT_EQ(fresh->FromImageData(image.Get()), S_OK);
    const KVX_Image* a = kept->Image();
    const KVX_Image* b = fresh->Image();
    ASSERT_EQ(a->width, b->width);
    ASSERT_EQ(a->height, b->height);
    EXPECT_EQ(std::memcmp(a->plane[0], b->plane[0], static_cast<size_t>(a->pitch[0]) * a->height), 0);
  }
  queues.Shutdown(60000);
  detector->Exit();
}

// A photo whose working image was made from its file's strips (no decoded picture) gets the faces,
// the working image and the face thumbnails in the database of the same photo detected from its
// decoded picture: at the sample's size and at an odd one whose last rows and columns are left out
// of the working image.
TEST_F(Detector, WorkingImageFromTheFileGivesTheFacesAndThumbnailsOfTheDecodedPicture) {
  CMyOperationQueueMgr queues;
  CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(&services_, &queues));
  detector->DetectFacesProc(0);  // makes the engine
  CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
  CImageData* raw = nullptr;
  ASSERT_TRUE(
      io->LoadImage(Utf8ToWide(LUMETRIX_SAMPLES "/grace_hopper.jpg").c_str(), &raw, 0, CodecPixelBgr24));
  CAppAutoPtr<CImageData> sample;
  sample.Attach(raw);
  SIZE own{};
  sample->GetSize(&own);
  for (const SIZE size : {own, SIZE{own.cx * 5 / 4 + 1, own.cy * 5 / 4 + 1}}) {
    SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
    const std::string tag = std::to_string(size.cx);
    const std::string decodedPath = tmp_ / ("decoded-" + tag + ".jpg"),
                      stripPath = tmp_ / ("strips-" + tag + ".jpg");
    ASSERT_TRUE(io->SaveImage(sample.Get(), size, Utf8ToWide(decodedPath).c_str(), 90, CodecPixelBgr24,
                              nullptr, nullptr));
    std::filesystem::copy_file(decodedPath, stripPath);
    CAppAutoPtr<CMediaInfo> decoded(new CMediaInfo(Utf8ToWide(decodedPath), kSetKindUser, &services_));
    CAppAutoPtr<CImageData> image;
    ASSERT_TRUE(io->LoadImage(decoded->GetPath().c_str(), &raw, 0, CodecPixelBgr24));
    image.Attach(raw);
    decoded->SetOrgImage(image.Get());
    decoded->SetOrgImageStatus(kImageStatusReady);
    CAppAutoPtr<CYUVImageData> fromPicture, fromFile;
    ASSERT_EQ(detector->DoDetectFace(decoded.Get(), [&](CYUVImageData* w) { fromPicture = w; }), S_OK);

    CAppAutoPtr<CMediaInfo> strips(new CMediaInfo(Utf8ToWide(stripPath), kSetKindUser, &services_));
    CAppAutoPtr<CYUVImageData> made(new CYUVImageData());
    ASSERT_EQ(made->FromFileStrips(io.Get(), strips->GetPath().c_str(), size.cx, size.cy), S_OK);
    ASSERT_EQ(detector->DoDetectFace(
                  strips.Get(), [&](CYUVImageData* w) { fromFile = w; }, made.Get()),
              S_OK);
    EXPECT_EQ(strips->GetFaceDetectStatus(), kFaceStatusStored);
    EXPECT_NE(strips->GetOrgImageStatus(), kImageStatusReady);

    ASSERT_TRUE(fromPicture && fromFile);
    const KVX_Image* a = fromPicture->Image();
    const KVX_Image* b = fromFile->Image();
    ASSERT_EQ(b->width, a->width);
    ASSERT_EQ(b->height, a->height);
    EXPECT_EQ(b->width, size.cx & ~1);
    EXPECT_EQ(std::memcmp(a->plane[0], b->plane[0], static_cast<size_t>(a->pitch[0]) * a->height), 0);
    CFaceInfoSet* set = nullptr;
    ASSERT_TRUE(decoded->GetFaceInfoSet(&set));
    CAppAutoPtr<CFaceInfoSet> facesA;
    facesA.Attach(set);
    ASSERT_TRUE(strips->GetFaceInfoSet(&set));
    CAppAutoPtr<CFaceInfoSet> facesB;
    facesB.Attach(set);
    ASSERT_GT(facesA->GetFaceCount(), 0);
    ASSERT_EQ(facesB->GetFaceCount(), facesA->GetFaceCount());
    for (int32_t i = 0; i < facesA->GetFaceCount(); ++i) {
      CImageData* thumbA = nullptr;
      CImageData* thumbB = nullptr;
      ASSERT_TRUE(decoded->GetFaceThumb(&thumbA, i));
      ASSERT_TRUE(strips->GetFaceThumb(&thumbB, i));
      CAppAutoPtr<CImageData> ta, tb;
      ta.Attach(thumbA);
      tb.Attach(thumbB);
      ASSERT_EQ(tb->GetDataSize(), ta->GetDataSize());
      EXPECT_EQ(std::memcmp(ta->GetData(), tb->GetData(), ta->GetDataSize()), 0) << "face " << i;
    }
  }
  queues.Shutdown(60000);
  detector->Exit();
}

// A database that cannot be used (here its folder lies under a file) keeps nothing, but the faces
// found stay with the photo as detected ones.
TEST_F(Detector, FacesStayDetectedWhenTheDatabaseCannotBeUsed) {
  const std::string blocker = tmp_ / "blocker";
  std::fclose(std::fopen(blocker.c_str(), "wb"));
  CLibraryServices noDb(Utf8ToWide(blocker + "/data"));
  CMyOperationQueueMgr queues;
  CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(&noDb, &queues));
  detector->DetectFacesProc(0);  // makes the engine
  const std::string copy = tmp_ / "portrait.jpg";
  std::filesystem::copy_file(LUMETRIX_SAMPLES "/grace_hopper.jpg", copy);
  CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(Utf8ToWide(copy), kSetKindUser, &noDb));
  EXPECT_EQ(detector->DoDetectFace(photo.Get()), S_OK);
  EXPECT_EQ(photo->GetFaceDetectStatus(), kFaceStatusStored);
  EXPECT_EQ(photo->GetFaceCount(), 1);
  EXPECT_NE(noDb.DatabaseProblem().find("cannot be used"), std::string::npos) << noDb.DatabaseProblem();
  queues.Shutdown(60000);
  detector->Exit();
}

class EventLog final : public CUnknownObject<IUnknown> {
 public:
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  std::vector<std::pair<int32_t, std::wstring>> seen;
  uint32_t thread = 0;
  static void Record(IUnknown* l, int32_t event, const std::wstring& path) {
    auto* self = static_cast<EventLog*>(l);
    self->seen.emplace_back(event, path);
    self->thread = plat::CurrentThreadId();
  }
};

// The begin and finish events reach the detector's observers on the UI thread; a photo without faces
// loses its style there; a change of the current photo plans a run around it.
TEST_F(Detector, EventsReachTheObserversOnTheUiThread) {
  libtest::OnUiThread(&services_, [&] {
    CAppAutoPtr<CMediaFileSetMgr> set(new CMediaFileSetMgr(kSetKindUser, &services_));
    auto photos = Photos(3);
    for (auto& p : photos) set->AddMediaInfo(p->GetPath().c_str(), p.Get());
    CAppAutoPtr<CStyleResource> style(new CStyleResource());
    photos[1]->SetStyleResource(style.Get());

    CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(&services_, nullptr));
    EXPECT_EQ(detector->Init(0, set.Get()), 1);
    CAppAutoPtr<EventLog> log(new EventLog());
    const tagNotifyCallback finish{log.Get(), &EventLog::Record, MSGWND_EVENT_FINISH_FACEDETECT};
    const tagNotifyCallback begin{log.Get(), &EventLog::Record, MSGWND_EVENT_BEGIN_FACEDETECT};
    EXPECT_EQ(detector->AddObserver(&finish), S_OK);
    EXPECT_EQ(detector->AddObserver(&finish), S_OK);  // kept once
    EXPECT_EQ(detector->AddObserver(&begin), S_OK);
    EXPECT_EQ(detector->AddObserver(nullptr), E_FAIL);

    // Without a queue the plan that the current-photo change starts is not run; an explicit one is.
    set->SetCurrentIndex(1, kSourceSet, 0);
    detector->PreparePhotoBinTaskList(set.Get(), 1, 1, true);
    EXPECT_TRUE(log->seen.empty());  // nothing before the UI thread's queue is served
    libtest::Pump();
    const std::vector<std::pair<int32_t, std::wstring>> expected{
        {MSGWND_EVENT_BEGIN_FACEDETECT, photos[1]->GetPath()},
        {MSGWND_EVENT_FINISH_FACEDETECT, photos[1]->GetPath()},
        {MSGWND_EVENT_BEGIN_FACEDETECT, photos[2]->GetPath()},
        {MSGWND_EVENT_FINISH_FACEDETECT, photos[2]->GetPath()},
        {MSGWND_EVENT_BEGIN_FACEDETECT, photos[0]->GetPath()},
        {MSGWND_EVENT_FINISH_FACEDETECT, photos[0]->GetPath()}};
    EXPECT_EQ(log->seen, expected);
    EXPECT_EQ(log->thread, plat::CurrentThreadId());
    CStyleResource* kept = nullptr;
    EXPECT_FALSE(photos[1]->GetStyleResource(&kept));  // no face found: the style went

    EXPECT_EQ(detector->RemoveObserver(&begin), S_OK);
    EXPECT_EQ(detector->RemoveObserver(&begin), E_FAIL);
    detector->Exit();
    set->Uninit();
  });
}

// With an out-of-memory handler (the plug-in edition's), a detection or a photo load that ran out of
// memory goes to it alone; other results go on as before.
TEST_F(Detector, OutOfMemoryGoesToItsHandlerInPlaceOfTheObservers) {
  CAppAutoPtr<CMediaFileSetMgr> set(new CMediaFileSetMgr(kSetKindUser, &services_));
  CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(&services_, nullptr));
  EXPECT_EQ(detector->Init(1, set.Get()), 1);
  CAppAutoPtr<EventLog> log(new EventLog());
  const tagNotifyCallback finish{log.Get(), &EventLog::Record, MSGWND_EVENT_FINISH_FACEDETECT};
  detector->AddObserver(&finish);
  int32_t ended = 0;
  detector->SetOutOfMemoryHandler([&] { ++ended; });
  const struct {
    HRESULT result;
    int32_t ended;
    size_t told;
  } cases[] = {{E_OUTOFMEMORY, 1, 0}, {E_FAIL, 1, 1}, {S_OK, 1, 2}};
  for (const auto& c : cases) {
    CAppAutoPtr<CAppEventParam> param(
        new CAppEventParam(CFaceDetetor::tagNotifyInfo{L"/missing/a.jpg", c.result}));
    EXPECT_EQ(detector->OnFinishFaceDetect(0, 0, param.Get()), E_FAIL);
    EXPECT_EQ(ended, c.ended) << c.result;
    EXPECT_EQ(log->seen.size(), c.told) << c.result;
  }
  tagMEDIASET_NOTIFY_INFO load;
  load.reserved = E_OUTOFMEMORY;
  CAppAutoPtr<CAppEventParam> loaded(new CAppEventParam(load));
  int32_t stop = 0;
  EXPECT_EQ(
      CFaceDetetor::OnMediaChange(detector.Get(), MEDIA_CHANGE_FINISH_PARSEALL, 0, 0, loaded.Get(), 0, &stop),
      0);
  EXPECT_EQ(ended, 2);
  load.reserved = S_OK;
  CAppAutoPtr<CAppEventParam> fine(new CAppEventParam(load));
  CFaceDetetor::OnMediaChange(detector.Get(), MEDIA_CHANGE_FINISH_PARSEALL, 0, 0, fine.Get(), 0, &stop);
  EXPECT_EQ(ended, 2);
  detector->Exit();
  set->Uninit();
}

}  // namespace

namespace {

// The program's exit while 200 photos wait for detection: the run stops after the photo in hand,
// by the queue's cancel (the framework's queue shutdown) or by the exiting flag, within a second.
class ExitingServices final : public CLibraryServices {
 public:
  using CLibraryServices::CLibraryServices;
  bool IsExiting() override { return exiting.load(); }
  std::atomic<bool> exiting{false};
};

class DetectorExit : public Detector {
 protected:
  std::vector<CAppAutoPtr<CMediaInfo>> RealPhotos(ILibraryServices* services, int32_t n) {
    std::vector<CAppAutoPtr<CMediaInfo>> photos;
    for (int32_t i = 0; i < n; ++i) {
      const std::string copy = tmp_ / ("p" + std::to_string(i) + ".png");
      std::filesystem::copy_file(LUMETRIX_TESTDATA "/library/grace_hopper_small.png", copy);
      photos.emplace_back(new CMediaInfo(Utf8ToWide(copy), kSetKindUser, services));
    }
    return photos;
  }
  // Plans the photos on the queue and waits for the first detection to begin.
  void StartRun(CFaceDetetor* detector, const std::vector<CAppAutoPtr<CMediaInfo>>& photos) {
    detector->SetListener([&](int32_t event, const std::wstring&, HRESULT) {
      if (event == MSGWND_EVENT_BEGIN_FACEDETECT) ++begun;
    });
    ASSERT_EQ(detector->PreparePhotoBinTaskList(photos, 0, static_cast<int32_t>(photos.size()) - 1, false),
              200);
    for (int i = 0; i < 3000 && begun.load() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(begun.load(), 0);
  }
  std::atomic<int32_t> begun{0};
};

// The run is cut short: the photo under way ends and no later one begins (how long that takes is the
// detection's own speed, which the benchmarks measure).
TEST_F(DetectorExit, TheQueueShutdownCancelsARunOf200Photos) {
  CMyOperationQueueMgr queues;
  ExitingServices services(Utf8ToWide(tmp_.path()));
  CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(&services, &queues));
  auto photos = RealPhotos(&services, 200);
  StartRun(detector.Get(), photos);
  EXPECT_TRUE(queues.Shutdown(plat::INFINITE));
  const int32_t seen = begun.load();
  EXPECT_LT(seen, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(begun.load(), seen);
  detector->Exit();
}

TEST_F(DetectorExit, TheExitingFlagEndsARunOf200Photos) {
  CMyOperationQueueMgr queues;
  ExitingServices services(Utf8ToWide(tmp_.path()));
  CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(&services, &queues));
  auto photos = RealPhotos(&services, 200);
  StartRun(detector.Get(), photos);
  services.exiting.store(true);
  const auto start = std::chrono::steady_clock::now();
  // The run ends by itself: the queue goes idle without a cancel.
  auto idle = [&] {
    for (auto& p : photos)
      if (p->GetFaceDetectStatus() == kFaceStatusPlanned) return false;
    return true;
  };
  // A bound for a hung run only: the photo under way ends, then nothing more is taken.
  while (!idle() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(idle());
  const int32_t seen = begun.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(begun.load(), seen);
  EXPECT_LT(seen, 200);
  queues.Shutdown(plat::INFINITE);
  detector->Exit();
}

}  // namespace

namespace {

// The program configuration's "Custom" / "FaceScale" is the smallest face looked for; a value the
// engine cannot take leaves the default.
class ScaleServices final : public CLibraryServices {
 public:
  using CLibraryServices::CLibraryServices;
  int32_t GetAppInt(const wchar_t* section, const wchar_t* key, int32_t fallback) override {
    if (std::wstring(section) == L"Custom" && std::wstring(key) == L"FaceScale") return configured;
    return fallback;
  }
  int32_t configured = 0;
};

TEST_F(Detector, FaceScaleFromTheProgramConfiguration) {
  const struct {
    int32_t configured, used;
  } cases[] = {{40, 40},
               {1, 1},
               {51, 51},
               {0, kDefaultFaceScale},
               {-5, kDefaultFaceScale},
               {52, kDefaultFaceScale},
               {kDefaultFaceScale, kDefaultFaceScale}};
  for (const auto& c : cases) {
    ScaleServices services(Utf8ToWide(tmp_.path()));
    services.configured = c.configured;
    CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(&services, nullptr));
    EXPECT_EQ(detector->GetFaceScale(), kDefaultFaceScale);
    detector->Init(1, nullptr);
    EXPECT_EQ(detector->GetFaceScale(), c.used) << c.configured;
    detector->Exit();
  }
}

}  // namespace

namespace {

class CountingServices final : public CLibraryServices {
 public:
  using CLibraryServices::CLibraryServices;
  bool IsExiting() override { return exiting.load(); }
  void ReportUsageAction(int32_t action, int32_t value, int64_t) override {
    std::lock_guard<std::mutex> guard(lock);
    actions.emplace_back(action, value);
  }
  std::atomic<bool> exiting{false};
  std::mutex lock;
  std::vector<std::pair<int32_t, int32_t>> actions;
};

// Each detection taken up is counted once, whether it found faces or failed; a photo that never
// reached the detection (removed) is not.
TEST_F(Detector, EveryDetectionTakenUpIsCounted) {
  CountingServices services(Utf8ToWide(tmp_.path()));
  CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(&services, nullptr));
  auto photos = Photos(4);
  photos[3]->MarkRemoved();
  EXPECT_EQ(RunOrder(detector.Get(), photos, 0, 3).size(), 3u);
  EXPECT_EQ(services.actions, (std::vector<std::pair<int32_t, int32_t>>(3, {kUsageFaceDetected, 1})));
  detector->Exit();
}

// A photo another loader is still decoding is waited for, but not once the program is exiting:
// the wait ends and the photo is given up.
TEST_F(Detector, TheWaitForALoadingPhotoEndsWhenTheProgramExits) {
  CountingServices services(Utf8ToWide(tmp_.path()));
  CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(&services, nullptr));
  CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(L"/missing/0.jpg", kSetKindUser, &services));
  photo->SetOrgImageStatus(kImageStatusLoading);
  std::atomic<bool> done{false};
  HRESULT result = S_OK;
  std::thread run([&] {
    result = detector->DoDetectFace(photo.Get());
    done.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  services.exiting.store(true);
  // A bound for a wait that never ends; the stop flag then frees the thread so the test can end.
  const auto start = std::chrono::steady_clock::now();
  while (!done.load() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(done.load());
  detector->Exit();
  run.join();
  EXPECT_EQ(result, E_FAIL);
  EXPECT_EQ(photo->GetFaceDetectStatus(), kFaceStatusFailed);
}

// When the engine cannot be made (its library or memory missing), the photos a run takes are given up (4096)
// rather than left undetected to be planned again at every change of view.
TEST_F(Detector, AnEngineThatCannotBeMadeGivesThePhotosUp) {
  CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(&services_, nullptr));
  detector->SetEngineCreate([](CKarvexEngine*) { return false; });
  auto photos = Photos(3);
  std::vector<HRESULT> finished;
  detector->SetListener([&](int32_t event, const std::wstring&, HRESULT result) {
    if (event == MSGWND_EVENT_FINISH_FACEDETECT) finished.push_back(result);
  });
  detector->PreparePhotoBinTaskList(photos, 0, 2, true);
  EXPECT_EQ(finished, (std::vector<HRESULT>(3, E_FAIL)));
  for (auto& p : photos) EXPECT_EQ(p->GetFaceDetectStatus(), kFaceStatusFailed);
  // A later plan does not try again: its photos are given up the same way.
  auto more = Photos(2);
  detector->PreparePhotoBinTaskList(more, 0, 1, true);
  for (auto& p : more) EXPECT_EQ(p->GetFaceDetectStatus(), kFaceStatusFailed);
  detector->Exit();
}

}  // namespace
