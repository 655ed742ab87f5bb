#include "app/edit/ImageLoaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "app/framework/NotificationCenter.h"
#include "app/library/LibraryServices.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/tests/LibraryTestUtil.h"
#include "foundation/MyOperationQueueMgr.h"
#include "foundation/MyThreadTaskBase.h"
#include "foundation/StringUtils.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Sync.h"
#include "platform/Thread.h"
#include "platform/tests/TempDir.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace MyApp;
using plat::test::TempDir;

struct Change {
  int32_t code;
  std::wstring path;
  uint32_t thread;
};

class Listener final : public CUnknownObject<IUnknown> {
 public:
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  std::vector<Change> seen;
  std::vector<std::wstring> Paths(int32_t code) const {
    std::vector<std::wstring> out;
    for (const auto& c : seen)
      if (c.code == code) out.push_back(c.path);
    return out;
  }
};

int32_t Log(IUnknown* l, int32_t code, uint32_t, uint32_t, CAppEventParam* param, int32_t, int32_t*) {
  Change c{code, param ? NotifyInfoOf(param).path : L"", plat::CurrentThreadId()};
  static_cast<Listener*>(l)->seen.push_back(c);
  return 0;
}

using libtest::Pump;

class LoaderTest : public ::testing::Test {
 protected:
  // `count` photo files: one small JPEG, hard-linked under every name (one decode each is cheap).
  std::vector<std::wstring> MakeFiles(int32_t count, int32_t w = 64, int32_t h = 48) {
    const std::wstring original = Utf8ToWide(tmp_.path() + "/original.jpg");
    auto image = libtest::MakeImage(w, h, 24, 120);
    EXPECT_TRUE(services_.GetImageIOTools()->SaveImage(image.Get(), SIZE{w, h}, original.c_str(), 90,
                                                       CodecPixelBgr24, nullptr, nullptr));
    std::vector<std::wstring> paths;
    for (int32_t i = 0; i < count; ++i) {
      const std::string name = tmp_.path() + "/p" + std::to_string(i) + ".jpg";
      std::filesystem::create_hard_link(WideToUtf8(original), name);
      paths.push_back(Utf8ToWide(name));
    }
    return paths;
  }
  std::wstring Damaged() {
    const std::string name = tmp_.path() + "/damaged.jpg";
    std::ofstream(name, std::ios::binary) << "\xFF\xD8\xFF\xE0 not a photo after all";
    return Utf8ToWide(name);
  }
  CAppAutoPtr<CMediaGroup> MakeSet(const std::vector<std::wstring>& paths) {
    CAppAutoPtr<CMediaGroup> set(new CMediaGroup(kSetKindUser, L""));
    for (const auto& p : paths) {
      CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(p, kSetKindUser, &services_));
      set->AddMediaInfo(p.c_str(), photo.Get());
    }
    return set;
  }
  static void Observe(CMediaChangeObserver* set, Listener* bin) {
    for (int32_t code : {MEDIA_CHANGE_THUMBLOAD_FINISH, MEDIA_CHANGE_ORGIMAGELOAD_FINISH}) {
      tagMediaObserverEntry e{bin, Log, code, kSourcePhotoBin};
      set->AddObserver(&e);
    }
  }
  static CAppAutoPtr<CMediaInfo> At(CMediaSetSingleGroup* set, int32_t i) {
    CMediaInfo* raw = nullptr;
    EXPECT_TRUE(set->GetMediaInfoAt(i, &raw));
    CAppAutoPtr<CMediaInfo> p;
    p.Attach(raw);
    return p;
  }

  // A set of the photos, a bin observing it and a started loader of kind `Loader` working for it.
  template <class Loader>
  struct Watched {
    CAppAutoPtr<CMediaGroup> set;
    CAppAutoPtr<Listener> bin;
    CAppAutoPtr<Loader> loader;
  };
  template <class Loader>
  Watched<Loader> Watch(const std::vector<std::wstring>& paths) {
    Watched<Loader> w{MakeSet(paths), new Listener(), nullptr};
    Observe(w.set.Get(), w.bin.Get());
    w.loader = new Loader(&services_, w.set.Get(), w.set.Get());
    w.loader->Start();
    return w;
  }

  // A library set and a review set listing the library's records (as the export's review does),
  // each with a bin observing it and a started loader of kind `Loader`.
  template <class Loader>
  struct SharedSets {
    CAppAutoPtr<CMediaGroup> library, review;
    CAppAutoPtr<Listener> libraryBin, reviewBin;
    CAppAutoPtr<Loader> ofLibrary, ofReview;
    void Stop() {
      ofReview->Stop();
      ofLibrary->Stop();
      review->Uninit();
      library->Uninit();
    }
  };
  template <class Loader>
  SharedSets<Loader> MakeSharedSets(const std::vector<std::wstring>& paths) {
    SharedSets<Loader> s;
    s.library = MakeSet(paths);
    s.review = new CMediaGroup(kSetKindSample, L"");
    for (size_t i = 0; i < paths.size(); ++i)
      s.review->AddMediaInfo(paths[i].c_str(), At(s.library.Get(), static_cast<int32_t>(i)).Get());
    s.libraryBin = new Listener();
    s.reviewBin = new Listener();
    Observe(s.library.Get(), s.libraryBin.Get());
    Observe(s.review.Get(), s.reviewBin.Get());
    s.ofLibrary = new Loader(&services_, s.library.Get(), s.library.Get());
    s.ofReview = new Loader(&services_, s.review.Get(), s.review.Get());
    s.ofLibrary->Start();
    s.ofReview->Start();
    return s;
  }

  template <typename F>
  void OnUiThread(F body) {
    libtest::OnUiThread(&services_, body);
  }

  TempDir tmp_;
  CLibraryServices services_{L""};
};

TEST_F(LoaderTest, ThumbnailsVisibleFirstThenAfterAndFarOnesReleased) {
  const auto paths = MakeFiles(300, 320, 240);
  OnUiThread([&] {
    auto [set, bin, loader] = Watch<CThumbLoader>(paths);
    // Far photos hold thumbnails that must go; photo 5 is made already and is passed over.
    for (int32_t i = 149; i < 300; ++i) {
      At(set.Get(), i)->SetThumbnail(libtest::MakeImage(4, 4, 24, 0).Get());
      At(set.Get(), i)->SetThumbStatus(kImageStatusReady);
    }
    At(set.Get(), 5)->SetThumbStatus(kImageStatusReady);
    // Without a queue manager the plan is worked off here, on the caller's thread.
    loader->SetVisibleRange(0, 20);
    ASSERT_EQ(loader->GetCurrentList(), 0);
    EXPECT_EQ(loader->ReadThumbPro(1), E_FAIL);  // not the current list
    EXPECT_EQ(loader->ReadThumbPro(0), S_OK);
    Pump();
    std::vector<std::wstring> expected;
    for (int32_t i = 0; i <= 148; ++i)
      if (i != 5) expected.push_back(paths[static_cast<size_t>(i)]);
    EXPECT_EQ(bin->Paths(MEDIA_CHANGE_THUMBLOAD_FINISH), expected);
    for (const auto& c : bin->seen) EXPECT_EQ(c.thread, plat::CurrentThreadId());
    CImageData* thumb = nullptr;
    ASSERT_TRUE(At(set.Get(), 148)->GetThumbnail(&thumb));
    SIZE size{};
    thumb->GetSize(&size);
    EXPECT_EQ(size.cx, 160);  // 320x240 fitted into the 160 box
    EXPECT_EQ(size.cy, 120);
    thumb->Release();
    EXPECT_EQ(At(set.Get(), 149)->GetThumbStatus(), kImageStatusNone);
    EXPECT_FALSE(At(set.Get(), 299)->GetThumbnail(&thumb));
    loader->Stop();
    set->Uninit();
  });
}

TEST_F(LoaderTest, ThumbnailFailuresReportAndClearedTasksNever) {
  auto paths = MakeFiles(3);
  paths.push_back(Damaged());
  OnUiThread([&] {
    auto [set, bin, loader] = Watch<CThumbLoader>(paths);

    // A cleared plan reports nothing.
    loader->SetVisibleRange(0, 3);
    loader->ClearAllTask();
    loader->ReadThumbPro(0);
    Pump();
    EXPECT_TRUE(bin->seen.empty());

    // A file deleted after planning gets no event; a damaged one gets status 0 and its event.
    loader->SetVisibleRange(0, 3);
    std::filesystem::remove(WideToUtf8(paths[1]));
    loader->ReadThumbPro(static_cast<uint32_t>(loader->GetCurrentList()));
    Pump();
    EXPECT_EQ(bin->Paths(MEDIA_CHANGE_THUMBLOAD_FINISH),
              (std::vector<std::wstring>{paths[0], paths[2], paths[3]}));
    EXPECT_EQ(At(set.Get(), 3)->GetThumbStatus(), kImageStatusNone);
    EXPECT_EQ(At(set.Get(), 1)->GetThumbStatus(), kImageStatusNone);
    EXPECT_EQ(At(set.Get(), 0)->GetThumbStatus(), kImageStatusReady);

    // After Stop the loader's event reaches nobody, and a plan has no set to work on.
    loader->SetVisibleRange(0, 3);
    const int32_t list = loader->GetCurrentList();
    loader->Stop();
    EXPECT_EQ(loader->ReadThumbPro(static_cast<uint32_t>(list)), E_FAIL);
    const size_t before = bin->seen.size();
    tagMEDIASET_NOTIFY_INFO info;
    info.path = paths[3];
    CAppAutoPtr<CAppEventParam> param(new CAppEventParam(std::move(info)));
    services_.GetNotificationCenter()->PostEvent(loader->GetEventId(), loader->GetEventTag(), 0, param.Get());
    Pump();
    EXPECT_EQ(bin->seen.size(), before);
    set->Uninit();
  });
}

// Two sets of one kind share their loaders' event ids: each set hears of its own photos only.
TEST_F(LoaderTest, SetsOfOneKindHearOnlyTheirOwnLoaders) {
  const auto paths = MakeFiles(2, 40, 30);
  OnUiThread([&] {
    auto thumbsA = Watch<CThumbLoader>({paths[0]});
    auto thumbsB = Watch<CThumbLoader>({paths[1]});
    auto fullA = Watch<CImageDataLoader>({paths[0]});
    auto fullB = Watch<CImageDataLoader>({paths[1]});
    for (auto* w : {&thumbsA, &thumbsB}) {
      w->loader->SetVisibleRange(0, 0);
      EXPECT_EQ(w->loader->ReadThumbPro(0), S_OK);
    }
    for (auto* w : {&fullA, &fullB}) {
      w->set->SetCurrentIndex(0, kSourceSet, 0);
      w->loader->RequestOrgImage(-1, 0);
      EXPECT_EQ(w->loader->ReadOriginalPro(1), S_OK);
    }
    Pump();
    const std::vector<std::wstring> a{paths[0]}, b{paths[1]};
    EXPECT_EQ(thumbsA.bin->Paths(MEDIA_CHANGE_THUMBLOAD_FINISH), a);
    EXPECT_EQ(thumbsB.bin->Paths(MEDIA_CHANGE_THUMBLOAD_FINISH), b);
    EXPECT_EQ(fullA.bin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH), a);
    EXPECT_EQ(fullB.bin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH), b);
    for (auto* w : {&thumbsA, &thumbsB}) {
      w->loader->Stop();
      w->set->Uninit();
    }
    for (auto* w : {&fullA, &fullB}) {
      w->loader->Stop();
      w->set->Uninit();
    }
  });
}

TEST_F(LoaderTest, FullSizeNewestFirstAndOnlyTheCurrentPhotoKept) {
  auto paths = MakeFiles(5, 40, 30);
  paths.push_back(Damaged());
  OnUiThread([&] {
    auto [set, bin, loader] = Watch<CImageDataLoader>(paths);

    // The user passes photos 1 and 2 and stops on 3 faster than decoding.
    set->SetCurrentIndex(1, kSourceSet, 0);
    loader->RequestOrgImage(-1, 1);
    set->SetCurrentIndex(2, kSourceSet, 0);
    loader->RequestOrgImage(1, 2);
    set->SetCurrentIndex(3, kSourceSet, 0);
    loader->RequestOrgImage(2, 3);
    loader->RequestOrgImage(3, 3);  // queued again: not loading or loaded yet
    EXPECT_EQ(loader->RequestCount(), 4u);
    EXPECT_EQ(loader->ReadOriginalPro(1), S_OK);
    Pump();
    EXPECT_EQ(bin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH), (std::vector<std::wstring>{paths[3]}));
    CImageData* image = nullptr;
    ASSERT_TRUE(At(set.Get(), 3)->GetOrgImage(&image));
    SIZE size{};
    image->GetSize(&size);
    EXPECT_EQ(size.cx, 40);
    image->Release();
    EXPECT_EQ(At(set.Get(), 3)->GetOrgImageStatus(), kImageStatusReady);
    EXPECT_EQ(At(set.Get(), 3)->GetResultImageStatus(), kImageStatusReady);
    for (int32_t i : {1, 2}) {
      EXPECT_EQ(At(set.Get(), i)->GetOrgImageStatus(), kImageStatusNone) << i;
      EXPECT_FALSE(At(set.Get(), i)->GetOrgImage(&image)) << i;
    }
    // A loaded photo is not queued again; moving on frees the old photo's images.
    loader->RequestOrgImage(3, 3);
    EXPECT_EQ(loader->RequestCount(), 0u);
    set->SetCurrentIndex(5, kSourceSet, 0);
    loader->RequestOrgImage(3, 5);
    EXPECT_EQ(At(set.Get(), 3)->GetOrgImageStatus(), kImageStatusNone);
    EXPECT_FALSE(At(set.Get(), 3)->GetOrgImage(&image));

    // The damaged photo: decode failed, faces given up, and the view is told.
    loader->ReadOriginalPro(1);
    Pump();
    EXPECT_EQ(At(set.Get(), 5)->GetOrgImageStatus(), kImageStatusDecodeFailed);
    EXPECT_EQ(At(set.Get(), 5)->GetFaceDetectStatus(), kFaceStatusFailed);
    EXPECT_EQ(bin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH).back(), paths[5]);
    // It is asked for again when it becomes current again.
    loader->RequestOrgImage(5, 5);
    EXPECT_EQ(loader->RequestCount(), 1u);
    loader->Stop();
    EXPECT_EQ(loader->RequestCount(), 0u);
    EXPECT_EQ(loader->ReadOriginalPro(1), E_FAIL);
    set->Uninit();
  });
}

// A set may ask for the photo it is about to show before it makes it current (the export's sets do),
// and a small photo can be decoded in between: the photo asked for last is kept and told, in both
// kinds of set; one the view left before its decode ended (asked for nothing else) is thrown away.
TEST_F(LoaderTest, FullSizePhotoAskedForBeforeTheSetMovesIsKept) {
  const auto paths = MakeFiles(3, 40, 30);
  OnUiThread([&] {
    auto single = MakeSet(paths);
    // Of another kind: each loader sees only its own set's event.
    CAppAutoPtr<CMediaSetMultiGroup> multi(new CMediaSetMultiGroup(kSetKindSample));
    for (const auto& p : paths) {
      CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(p, kSetKindSample, &services_));
      multi->AddMediaInfo(L"/g", photo.Get());
    }
    CAppAutoPtr<Listener> bin(new Listener());
    Observe(single.Get(), bin.Get());
    Observe(multi.Get(), bin.Get());
    CAppAutoPtr<CImageDataLoader> ofSingle(new CImageDataLoader(&services_, single.Get(), single.Get()));
    CAppAutoPtr<CImageDataLoader> ofMulti(new CImageDataLoader(&services_, multi.Get(), multi.Get()));
    ofSingle->Start();
    ofMulti->Start();
    CMediaGroup* rawGroup = nullptr;
    ASSERT_TRUE(multi->GetGroupAt(0, &rawGroup));
    CAppAutoPtr<CMediaGroup> group;
    group.Attach(rawGroup);

    single->SetCurrentIndex(0, kSourceSet, 0);
    ofSingle->RequestOrgImage(0, 1);
    ofSingle->ReadOriginalPro(1);  // done while photo 0 is still current
    single->SetCurrentIndex(1, kSourceSet, 0);
    multi->SetCurrent(0, 0, kSourceSet, 0);
    ofMulti->RequestOrgImageInGroup(0, 0, 0, 2);
    ofMulti->ReadOriginalPro(1);
    multi->SetCurrent(0, 2, kSourceSet, 0);
    Pump();
    EXPECT_EQ(bin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH), (std::vector<std::wstring>{paths[1], paths[2]}));
    EXPECT_EQ(At(single.Get(), 1)->GetOrgImageStatus(), kImageStatusReady);
    EXPECT_EQ(At(group.Get(), 2)->GetOrgImageStatus(), kImageStatusReady);

    // Record 1 asked for, then left for a record with no file to load before the set moved.
    ofMulti->RequestOrgImageInGroup(0, 2, 0, 1);
    ofMulti->RemoveUselessImage(0, 1, 0, 0);
    ofMulti->ReadOriginalPro(1);
    Pump();
    EXPECT_EQ(bin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH).size(), 2u);
    EXPECT_EQ(At(group.Get(), 1)->GetOrgImageStatus(), kImageStatusNone);
    ofSingle->Stop();
    ofMulti->Stop();
    single->Uninit();
    multi->Uninit();
  });
}

// Two sets listing the same records (the export's review lists the library's), each with its own
// loader: a photo the library's loader is decoding when the review asks for it reaches the review too,
// told when the library kept the image, decoded for the review when the library threw it away.
TEST_F(LoaderTest, PhotoAnotherSetsLoaderIsDecodingReachesThisSetToo) {
  const auto paths = MakeFiles(2, 40, 30);
  OnUiThread([&] {
    auto s = MakeSharedSets<CImageDataLoader>(paths);
    s.ofReview->SetBorrowedRecords();
    // The library's decode of photo i waits at its look at the set's current photo (the set's lock,
    // held here) while the review asks for the photo and `meanwhile` runs.
    auto reviewAsksWhileTheLibraryDecodes = [&](int32_t i, const std::function<void()>& meanwhile) {
      std::thread decoder;
      {
        CAppAutoLock hold(s.library->GetLock());
        decoder = std::thread([&] { s.ofLibrary->ReadOriginalPro(1); });
        while (At(s.library.Get(), i)->GetOrgImageStatus() != kImageStatusLoading) std::this_thread::yield();
        s.ofReview->RequestOrgImage(-1, i);
        s.review->SetCurrentIndex(i, kSourceSet, 0);
        meanwhile();
      }
      decoder.join();
      Pump();
    };

    // The library shows photo 0 and keeps its decode: the review is told of it and decodes nothing.
    s.library->SetCurrentIndex(0, kSourceSet, 0);
    s.ofLibrary->RequestOrgImage(-1, 0);
    reviewAsksWhileTheLibraryDecodes(0, [] {});
    EXPECT_EQ(s.libraryBin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH), (std::vector<std::wstring>{paths[0]}));
    EXPECT_EQ(s.reviewBin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH), (std::vector<std::wstring>{paths[0]}));
    EXPECT_EQ(At(s.review.Get(), 0)->GetOrgImageStatus(), kImageStatusReady);
    EXPECT_EQ(s.ofReview->RequestCount(), 0u);

    // The library leaves photo 1 while decoding it and throws the image away: the review decodes it.
    s.library->SetCurrentIndex(1, kSourceSet, 0);
    s.ofLibrary->RequestOrgImage(0, 1);
    reviewAsksWhileTheLibraryDecodes(1, [&] {
      s.library->SetCurrentIndex(0, kSourceSet, 0);
      s.ofLibrary->RemoveUselessImage(1, 0);
    });
    EXPECT_EQ(At(s.library.Get(), 1)->GetOrgImageStatus(), kImageStatusNone);
    EXPECT_EQ(s.ofReview->RequestCount(), 1u);
    EXPECT_EQ(s.ofReview->ReadOriginalPro(1), S_OK);
    Pump();
    EXPECT_EQ(s.reviewBin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH),
              (std::vector<std::wstring>{paths[0], paths[1]}));
    EXPECT_EQ(At(s.review.Get(), 1)->GetOrgImageStatus(), kImageStatusReady);
    EXPECT_EQ(s.libraryBin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH).size(), 1u);
    s.Stop();
  });
}

// Two sets listing the same records, each with its thumbnail loader: a thumbnail the library's loader
// is decoding when the review's loader comes to it reaches the review too. The library's decode is
// held at the opening of its file, a pipe, while the review's loader runs; the pipe then gives
// nothing and the decode fails, and the review's next run decodes the photo, which by then is a real
// file under the same name.
TEST_F(LoaderTest, ThumbnailAnotherSetsLoaderIsDecodingReachesThisSetToo) {
  const std::string stem = tmp_.path() + "/gated";
  ASSERT_EQ(::mkfifo((stem + ".pipe").c_str(), 0600), 0);
  std::filesystem::create_hard_link(stem + ".pipe", stem + ".jpg");
  std::filesystem::copy_file(WideToUtf8(MakeFiles(1)[0]), stem + ".real");
  const std::wstring path = Utf8ToWide(stem + ".jpg");
  OnUiThread([&] {
    auto s = MakeSharedSets<CThumbLoader>({path});
    s.ofLibrary->SetVisibleRange(0, 0);
    s.ofReview->SetVisibleRange(0, 0);
    std::thread decoder([&] { s.ofLibrary->ReadThumbPro(0); });
    while (At(s.library.Get(), 0)->GetThumbStatus() != kImageStatusLoading) std::this_thread::yield();
    EXPECT_EQ(s.ofReview->ReadThumbPro(0), S_OK);
    std::filesystem::rename(stem + ".real", stem + ".jpg");   // the decode in hand still has the pipe
    std::ofstream(stem + ".pipe", std::ios::binary).close();  // opens once the decode has opened it
    decoder.join();
    Pump();
    EXPECT_EQ(s.libraryBin->Paths(MEDIA_CHANGE_THUMBLOAD_FINISH), (std::vector<std::wstring>{path}));
    EXPECT_EQ(At(s.library.Get(), 0)->GetThumbStatus(), kImageStatusNone);
    EXPECT_TRUE(s.reviewBin->Paths(MEDIA_CHANGE_THUMBLOAD_FINISH).empty());
    EXPECT_EQ(s.ofReview->ReadThumbPro(0), S_OK);
    Pump();
    EXPECT_EQ(s.reviewBin->Paths(MEDIA_CHANGE_THUMBLOAD_FINISH), (std::vector<std::wstring>{path}));
    EXPECT_EQ(At(s.review.Get(), 0)->GetThumbStatus(), kImageStatusReady);
    EXPECT_EQ(s.libraryBin->Paths(MEDIA_CHANGE_THUMBLOAD_FINISH).size(), 1u);
    s.Stop();
  });
}

// A thumbnail the library's loader made after the review's loader planned it is told to the review
// when its run comes to it, and not decoded again.
TEST_F(LoaderTest, ThumbnailAnotherSetsLoaderMadeSinceThePlanIsTold) {
  const auto paths = MakeFiles(2);
  OnUiThread([&] {
    auto s = MakeSharedSets<CThumbLoader>(paths);
    s.ofReview->SetVisibleRange(0, 1);
    s.ofLibrary->SetVisibleRange(0, 1);
    EXPECT_EQ(s.ofLibrary->ReadThumbPro(0), S_OK);
    CImageData* made = nullptr;
    ASSERT_TRUE(At(s.library.Get(), 1)->GetThumbnail(&made));
    EXPECT_EQ(s.ofReview->ReadThumbPro(0), S_OK);
    Pump();
    EXPECT_EQ(s.libraryBin->Paths(MEDIA_CHANGE_THUMBLOAD_FINISH), paths);
    EXPECT_EQ(s.reviewBin->Paths(MEDIA_CHANGE_THUMBLOAD_FINISH), paths);
    CImageData* shown = nullptr;
    ASSERT_TRUE(At(s.review.Get(), 1)->GetThumbnail(&shown));
    EXPECT_EQ(shown, made);
    shown->Release();
    made->Release();
    s.Stop();
  });
}

// Thumbnail decodes counted per file; the first decode of one file is held at a gate until Open.
class HeldDecode {
 public:
  explicit HeldDecode(std::wstring held) : held_(std::move(held)) {}
  CThumbLoader::Decode Decoder() {
    return [this](CImageIOTools* tools, const wchar_t* path, CImageData** out) {
      bool hold = false;
      {
        std::lock_guard<std::mutex> guard(lock_);
        hold = ++counts_[path] == 1 && path == held_;
      }
      if (hold) {
        started_.Set();
        gate_.Wait(20000);
      }
      return tools->LoadImageFit(path, out, CThumbLoader::kThumbBox, CodecPixelBgr24);
    };
  }
  bool Held() { return started_.Wait(20000) == plat::WAIT_OBJECT_0; }
  void Open() { gate_.Set(); }
  int Count(const std::wstring& path) {
    std::lock_guard<std::mutex> guard(lock_);
    return counts_[path];
  }

 private:
  std::wstring held_;
  std::mutex lock_;
  std::map<std::wstring, int> counts_;
  plat::Event started_{plat::EventReset::Manual}, gate_{plat::EventReset::Manual};
};

// The library lets a thumbnail go while the library's loader is decoding it. No second decode starts
// (the status stays loading), and the decode's thumbnail is kept only when a set still wants it: the
// library's view came back to the photo, or another set listing the record asked for it meanwhile.
TEST_F(LoaderTest, ThumbnailReleasedWhileItsDecodeIsInHand) {
  enum class Then { kNothing, kLibraryViewReturns, kReviewAsks };
  const struct {
    Then then;
    bool kept;
  } cases[] = {{Then::kNothing, false}, {Then::kLibraryViewReturns, true}, {Then::kReviewAsks, true}};
  const auto paths = MakeFiles(3);
  for (size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(c);
    const std::wstring path = paths[c];
    OnUiThread([&] {
      auto s = MakeSharedSets<CThumbLoader>({path});
      HeldDecode decodes(path);
      s.ofLibrary->SetDecode(decodes.Decoder());
      s.ofReview->SetDecode(decodes.Decoder());
      s.ofLibrary->SetVisibleRange(0, 0);
      if (cases[c].then == Then::kReviewAsks) s.ofReview->SetVisibleRange(0, 0);
      std::thread decoder([&] { s.ofLibrary->ReadThumbPro(0); });
      EXPECT_TRUE(decodes.Held());  // on failure the steps below still let the decoder end
      s.library->ReleaseThumbnails(0, 0);
      EXPECT_EQ(At(s.library.Get(), 0)->GetThumbStatus(), kImageStatusLoading);
      if (cases[c].then == Then::kLibraryViewReturns) s.ofLibrary->SetVisibleRange(0, 0);
      if (cases[c].then == Then::kReviewAsks) {
        EXPECT_EQ(s.ofReview->ReadThumbPro(0), S_OK);
      }
      decodes.Open();
      decoder.join();
      Pump();
      EXPECT_EQ(decodes.Count(path), 1);
      EXPECT_EQ(s.libraryBin->Paths(MEDIA_CHANGE_THUMBLOAD_FINISH), (std::vector<std::wstring>{path}));
      CImageData* thumb = nullptr;
      EXPECT_EQ(At(s.library.Get(), 0)->GetThumbnail(&thumb) != 0, cases[c].kept);
      if (thumb) thumb->Release();
      EXPECT_EQ(At(s.library.Get(), 0)->GetThumbStatus(),
                cases[c].kept ? kImageStatusReady : kImageStatusNone);
      if (cases[c].then == Then::kReviewAsks) {
        EXPECT_EQ(s.reviewBin->Paths(MEDIA_CHANGE_THUMBLOAD_FINISH), (std::vector<std::wstring>{path}));
      }
      // A thumbnail thrown away is listed by the next plan again.
      MediaInfoList planned;
      s.library->PrepareThumbTaskList(0, 0, 0, &planned);
      EXPECT_EQ(planned.size(), cases[c].kept ? 0u : 1u);
      s.Stop();
    });
  }
}

// Holds a pool thread until its gate opens.
class GatedTask final : public CMyThreadTaskBase {
 public:
  GatedTask(plat::Event* started, plat::Event* gate)
      : CMyThreadTaskBase(1, 0, 0, nullptr, false), m_started(started), m_gate(gate) {}
  HRESULT Run() override {
    m_started->Set();
    m_gate->Wait(20000);
    return S_OK;
  }

 private:
  plat::Event* m_started;
  plat::Event* m_gate;
};

// The services' queue manager for a test: one pool thread, kept at work until Free (or the end).
class OneBusyPoolThread {
 public:
  explicit OneBusyPoolThread(CLibraryServices* services) : services_(services) {
    queues_.SetPoolLimit(false, 1);
    services_->SetOperationQueueMgr(&queues_);
    queues_.CreateOperationQueue(nullptr, 1, false)->AddOperation(new GatedTask(&started_, &gate_), false);
  }
  ~OneBusyPoolThread() {
    gate_.Set();
    queues_.Close();
    services_->SetOperationQueueMgr(nullptr);
  }
  OneBusyPoolThread(const OneBusyPoolThread&) = delete;
  OneBusyPoolThread& operator=(const OneBusyPoolThread&) = delete;
  bool Busy() { return started_.Wait(20000) == plat::WAIT_OBJECT_0; }
  void Free() { gate_.Set(); }

 private:
  CLibraryServices* services_;
  CMyOperationQueueMgr queues_;
  plat::Event started_{plat::EventReset::Manual}, gate_{plat::EventReset::Manual};
};

// The review asked for a photo before the library's loader made it, or before that loader began
// decoding it: when the review's run comes to it, the review is told too (at once when made, when
// that decode ends when it is in hand), and decodes nothing. The review, which borrows the library's
// records, leaves the library's image alone when it moves on.
TEST_F(LoaderTest, FullSizePhotoAnotherSetsLoaderMadeSinceTheRequestReachesThisSetToo) {
  const auto paths = MakeFiles(2, 40, 30);
  OnUiThread([&] {
    auto s = MakeSharedSets<CImageDataLoader>(paths);
    s.ofReview->SetBorrowedRecords();
    auto bothAskFor = [&](int32_t was, int32_t i) {
      s.review->SetCurrentIndex(i, kSourceSet, 0);
      s.ofReview->RequestOrgImage(was, i);
      s.library->SetCurrentIndex(i, kSourceSet, 0);
      s.ofLibrary->RequestOrgImage(was, i);
    };

    // Photo 0 is made before the review's run.
    bothAskFor(-1, 0);
    EXPECT_EQ(s.ofLibrary->ReadOriginalPro(1), S_OK);
    EXPECT_EQ(s.ofReview->ReadOriginalPro(1), S_OK);
    Pump();
    EXPECT_EQ(s.reviewBin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH), (std::vector<std::wstring>{paths[0]}));

    // Photo 1's decode is in hand, held at its look at the library's current photo (the set's lock,
    // held here), when the review's run comes to it.
    bothAskFor(0, 1);
    std::thread decoder;
    {
      CAppAutoLock hold(s.library->GetLock());
      decoder = std::thread([&] { s.ofLibrary->ReadOriginalPro(1); });
      while (At(s.library.Get(), 1)->GetOrgImageStatus() != kImageStatusLoading) std::this_thread::yield();
      EXPECT_EQ(s.ofReview->ReadOriginalPro(1), S_OK);
      EXPECT_EQ(s.ofReview->RequestCount(), 0u);
    }
    decoder.join();
    Pump();
    EXPECT_EQ(s.reviewBin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH), paths);
    EXPECT_EQ(s.libraryBin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH), paths);
    EXPECT_EQ(s.ofReview->RequestCount(), 0u);
    s.ofReview->RemoveUselessImage(1, 0);
    EXPECT_EQ(At(s.library.Get(), 1)->GetOrgImageStatus(), kImageStatusReady);
    s.Stop();
  });
}

// The files of the directory opened since the watch began, by name.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, dir.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  bool ok() const { return fd_ >= 0; }
  std::map<std::string, int> Take() {
    std::map<std::string, int> opened;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len > 0) ++opened[e->name];
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return opened;
  }

 private:
  int fd_;
};

// Four sets listing the same records, their thumbnail loaders' runs let go at once over the same
// plan, round after round: each thumbnail is decoded once (its file opened by one decode only, however
// the runs meet), and every set is told of every photo.
TEST_F(LoaderTest, ThumbnailLoadersMeetingAtAnUnmadeOneDecodeItOnce) {
  constexpr int32_t kPhotos = 2, kSets = 4, kRounds = 1000;
  const auto paths = MakeFiles(kPhotos);
  OpenWatch watch(tmp_.path());
  ASSERT_TRUE(watch.ok());
  // The opens of one decode.
  CImageData* raw = nullptr;
  ASSERT_TRUE(services_.GetImageIOTools()->LoadImageFit(paths[0].c_str(), &raw, 160, CodecPixelBgr24));
  raw->Release();
  const auto once = watch.Take();
  ASSERT_EQ(once.size(), 1u);
  const int perDecode = once.begin()->second;
  OnUiThread([&] {
    std::vector<CAppAutoPtr<CMediaGroup>> sets{MakeSet(paths)};
    for (int32_t k = 1; k < kSets; ++k) {
      sets.emplace_back(new CMediaGroup(kSetKindSample, L""));
      for (int32_t i = 0; i < kPhotos; ++i)
        sets.back()->AddMediaInfo(paths[static_cast<size_t>(i)].c_str(), At(sets[0].Get(), i).Get());
    }
    std::vector<CAppAutoPtr<Listener>> bins;
    std::vector<CAppAutoPtr<CThumbLoader>> loaders;
    for (auto& set : sets) {
      bins.emplace_back(new Listener());
      Observe(set.Get(), bins.back().Get());
      loaders.emplace_back(new CThumbLoader(&services_, set.Get(), set.Get()));
      loaders.back()->Start();
    }
    std::vector<std::wstring> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    // One thread per loader, each round's runs let go together.
    std::atomic<int32_t> go{0}, done{0};
    std::vector<std::thread> runners;
    for (auto& loader : loaders)
      runners.emplace_back([&, l = loader.Get()] {
        for (int32_t round = 1; round <= kRounds; ++round) {
          while (go.load() < round) std::this_thread::yield();
          if (go.load() > kRounds) break;  // given up
          l->ReadThumbPro(static_cast<uint32_t>(l->GetCurrentList()));
          ++done;
        }
      });
    struct GiveUp {
      std::atomic<int32_t>& go;
      std::vector<std::thread>& runners;
      ~GiveUp() {
        go.store(kRounds + 1);
        for (auto& t : runners) t.join();
      }
    } giveUp{go, runners};
    for (int32_t round = 0; round < kRounds; ++round) {
      sets[0]->ReleaseThumbnails(0, kPhotos - 1);
      for (auto& loader : loaders) loader->SetVisibleRange(0, kPhotos - 1);
      go.store(round + 1);
      while (done.load() < kSets * (round + 1)) std::this_thread::yield();
      Pump();
      const auto opened = watch.Take();
      for (const auto& path : paths) {
        const std::string name = std::filesystem::path(WideToUtf8(path)).filename().string();
        const auto it = opened.find(name);
        ASSERT_EQ(it == opened.end() ? 0 : it->second, perDecode) << name << ", round " << round;
      }
      for (auto& bin : bins) {
        auto told = bin->Paths(MEDIA_CHANGE_THUMBLOAD_FINISH);
        std::sort(told.begin(), told.end());
        told.erase(std::unique(told.begin(), told.end()), told.end());
        ASSERT_EQ(told, sorted) << "round " << round;
        bin->seen.clear();
      }
    }
    for (auto& loader : loaders) loader->Stop();
    for (auto& set : sets) set->Uninit();
  });
}

// A stopped loader lets go of its queue: a task still waiting there for a pool thread goes with it,
// and nothing holds the loader until the queues shut down.
TEST_F(LoaderTest, StoppedLoadersLetGoOfTheirQueues) {
  const auto paths = MakeFiles(2, 40, 30);
  OneBusyPoolThread pool(&services_);
  ASSERT_TRUE(pool.Busy());
  OnUiThread([&] {
    auto thumbs = Watch<CThumbLoader>(paths);
    auto full = Watch<CImageDataLoader>(paths);
    thumbs.loader->SetVisibleRange(0, 1);  // the runs wait for the busy pool thread
    full.set->SetCurrentIndex(0, kSourceSet, 0);
    full.loader->RequestOrgImage(-1, 0);
    thumbs.loader->Stop();
    full.loader->Stop();
    auto references = [](IUnknown* object) {
      object->AddRef();
      return object->Release();
    };
    EXPECT_EQ(references(thumbs.loader.Get()), 1u);  // this test's own
    EXPECT_EQ(references(full.loader.Get()), 1u);
    thumbs.set->Uninit();
    full.set->Uninit();
  });
}

// The loaders of a grouped set: the plan runs through the groups and the full-size photo is the
// current group's current photo.
TEST_F(LoaderTest, GroupedSetLoaders) {
  const auto paths = MakeFiles(5, 40, 30);
  OnUiThread([&] {
    CAppAutoPtr<CMediaSetMultiGroup> set(new CMediaSetMultiGroup(kSetKindUser));
    for (size_t i = 0; i < paths.size(); ++i) {
      CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(paths[i], kSetKindUser, &services_));
      set->AddMediaInfo(i < 2 ? L"/g0" : L"/g1", photo.Get());
    }
    CAppAutoPtr<Listener> bin(new Listener());
    Observe(set.Get(), bin.Get());
    CAppAutoPtr<CThumbLoader> thumbs(new CThumbLoader(&services_, set.Get(), set.Get()));
    CAppAutoPtr<CImageDataLoader> full(new CImageDataLoader(&services_, set.Get(), set.Get()));
    thumbs->Start();
    full->Start();
    // Visible 1:0 - 1:1, extra 128 reaches past both ends: only the visible part (to the group's end).
    thumbs->SetVisibleRangeInGroup(1, 0, 1, 1);
    thumbs->ReadThumbPro(static_cast<uint32_t>(thumbs->GetCurrentList()));
    set->SetCurrent(1, 2, kSourceSet, 0);
    full->RequestOrgImageInGroup(-1, -1, 1, 2);
    full->ReadOriginalPro(1);
    Pump();
    EXPECT_EQ(bin->Paths(MEDIA_CHANGE_THUMBLOAD_FINISH),
              (std::vector<std::wstring>{paths[2], paths[3], paths[4]}));
    EXPECT_EQ(bin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH), (std::vector<std::wstring>{paths[4]}));
    // Moving to the other group frees every decoded image of the old one.
    set->SetCurrent(0, 0, kSourceSet, 0);
    full->RequestOrgImageInGroup(1, 2, 0, 0);
    CMediaInfo* raw = nullptr;
    CMediaGroup* group = nullptr;
    ASSERT_TRUE(set->GetGroupAt(1, &group));
    ASSERT_TRUE(group->GetMediaInfoAt(2, &raw));
    EXPECT_EQ(raw->GetOrgImageStatus(), kImageStatusNone);
    raw->Release();
    group->Release();
    EXPECT_EQ(full->RequestCount(), 1u);
    thumbs->Stop();
    full->Stop();
    set->Uninit();
  });
}

// Every pool thread is at work when the photo is asked for: it is decoded and told once one is free.
TEST_F(LoaderTest, FullSizePhotoAskedForWhileEveryPoolThreadIsBusyStillComes) {
  const auto paths = MakeFiles(2, 40, 30);
  OneBusyPoolThread pool(&services_);
  ASSERT_TRUE(pool.Busy());
  OnUiThread([&] {
    auto [set, bin, loader] = Watch<CImageDataLoader>(paths);
    set->SetCurrentIndex(1, kSourceSet, 0);
    loader->RequestOrgImage(-1, 1);
    pool.Free();
    const uint64_t until = plat::GetTickCount64() + 20000;
    while (bin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH).empty() && plat::GetTickCount64() < until) {
      Pump();
      std::this_thread::yield();
    }
    EXPECT_EQ(bin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH), (std::vector<std::wstring>{paths[1]}));
    EXPECT_EQ(At(set.Get(), 1)->GetOrgImageStatus(), kImageStatusReady);
    loader->Stop();
    set->Uninit();
  });
}

// The program closes the queues before it stops the photo sets: requests made in between reach the
// closed queues the loaders still hold, which refuse them; nothing is decoded.
TEST_F(LoaderTest, RequestsAfterTheQueuesShutDownAreRefused) {
  const auto paths = MakeFiles(2, 40, 30);
  CMyOperationQueueMgr queues;
  services_.SetOperationQueueMgr(&queues);
  OnUiThread([&] {
    auto set = MakeSet(paths);
    CAppAutoPtr<CImageDataLoader> full(new CImageDataLoader(&services_, set.Get(), set.Get()));
    CAppAutoPtr<CThumbLoader> thumbs(new CThumbLoader(&services_, set.Get(), set.Get()));
    full->Start();
    thumbs->Start();
    set->SetCurrentIndex(0, kSourceSet, 0);
    full->RequestOrgImage(-1, 0);  // each loader makes its queue
    thumbs->SetVisibleRange(0, 0);
    queues.Shutdown(plat::INFINITE);
    plat::SetDebugOutputSink([](std::string_view) {});
    set->SetCurrentIndex(1, kSourceSet, 0);
    full->RequestOrgImage(0, 1);
    thumbs->SetVisibleRange(1, 1);
    plat::SetDebugOutputSink({});
    EXPECT_EQ(At(set.Get(), 1)->GetOrgImageStatus(), kImageStatusNone);
    EXPECT_EQ(At(set.Get(), 1)->GetThumbStatus(), kImageStatusNone);
    full->Stop();
    thumbs->Stop();
    set->Uninit();
  });
  services_.SetOperationQueueMgr(nullptr);
}

// The photo set's own loaders on pool queues: results reach the UI thread, and Uninit stops a
// running thumbnail run so that nothing more is reported.
TEST_F(LoaderTest, PhotoSetLoadersRunOnTheirQueuesAndStopAtShutDown) {
  const auto paths = MakeFiles(200);
  CMyOperationQueueMgr queues;
  services_.SetOperationQueueMgr(&queues);
  OnUiThread([&] {
    CAppAutoPtr<CMediaFileSetMgr> set(new CMediaFileSetMgr(kSetKindUser, &services_));
    set->LoadFilterSettings(0);
    ASSERT_NE(set->GetThumbLoader(), nullptr);
    ASSERT_NE(set->GetImageDataLoader(), nullptr);
    EXPECT_EQ(set->CreateThumbLoader(), 0);
    for (const auto& p : paths) {
      CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(p, kSetKindUser, &services_));
      set->AddMediaInfo(p.c_str(), photo.Get());
    }
    CAppAutoPtr<Listener> bin(new Listener());
    Observe(set.Get(), bin.Get());
    set->SetCurrentIndex(7, kSourceSet, 0);
    set->GetImageDataLoader()->RequestOrgImage(-1, 7);
    set->GetThumbLoader()->SetVisibleRange(0, 9);
    const uint64_t until = plat::GetTickCount64() + 20000;
    while ((bin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH).empty() ||
            bin->Paths(MEDIA_CHANGE_THUMBLOAD_FINISH).size() < 10) &&
           plat::GetTickCount64() < until) {
      Pump();
      std::this_thread::yield();
    }
    EXPECT_EQ(bin->Paths(MEDIA_CHANGE_ORGIMAGELOAD_FINISH), (std::vector<std::wstring>{paths[7]}));
    ASSERT_GE(bin->Paths(MEDIA_CHANGE_THUMBLOAD_FINISH).size(), 10u);
    for (const auto& c : bin->seen) EXPECT_EQ(c.thread, plat::CurrentThreadId());

    MediaInfoList photos;
    set->GetAllMediaInfos(&photos);
    auto made = [&] {
      size_t n = 0;
      for (const auto& p : photos) n += p->GetThumbStatus() == kImageStatusReady;
      return n;
    };
    set->Uninit();  // the thumbnail run may still be working through the 128 after the range
    EXPECT_EQ(set->GetThumbLoader(), nullptr);
    const size_t seen = bin->seen.size(), thumbs = made();
    queues.Close();
    Pump();
    EXPECT_EQ(bin->seen.size(), seen);
    EXPECT_EQ(made(), thumbs);  // the run ended with Uninit
  });
  services_.SetOperationQueueMgr(nullptr);
}

}  // namespace
