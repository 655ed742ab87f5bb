/*
 * Checks a CMediaSetSingleGroup filled with small fake photos: which paths count as the same
 * photo, where the current index goes when photos leave, how lists are added and compared, and
 * which thumbnails stay loaded around a view. The fixture's Fill adds the photos first and
 * registers the recorder afterwards, so notices raised while filling are not recorded. Each later
 * notice becomes one triple of code and two numbers, and the tests compare these triples with the
 * expected ones. Photos and faces handed out through raw out pointers carry a reference that the
 * test has to give back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/library/MediaSetSingleGroup.h"
#include "app/library/tests/LibraryTestUtil.h"

namespace {

using namespace MyApp;

// The observer object: the set passes it back as the first argument of Record, which appends to
// seen. It must therefore be registered together with Record, whose cast relies on this type.
class Recorder final : public CUnknownObject<IUnknown> {
 public:
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  std::vector<std::vector<int32_t>> seen;  // code, first, second
};

// The two unsigned arguments are stored as signed numbers, so "no index", which travels as
// 0xFFFFFFFF, reads as -1 in the expected triples.
int32_t Record(IUnknown* l, int32_t code, uint32_t a, uint32_t b, CAppEventParam*, int32_t, int32_t*) {
  static_cast<Recorder*>(l)->seen.push_back({code, static_cast<int32_t>(a), static_cast<int32_t>(b)});
  return 0;
}

class SingleGroup : public testing::Test {
 protected:
  // Photo i gets the path /p/i.jpg and lands at index i, so index and name agree until the first
  // removal. The observers register under kSourceMainWindow, which is why a change made with that
  // same source is not told to them.
  void Fill(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      const std::wstring path = L"/p/" + std::to_wstring(i) + L".jpg";
      set_.AddMediaInfo(path.c_str(),
                        CAppAutoPtr<CMediaInfo>(new CMediaInfo(path, kSetKindUser, nullptr)).Get());
    }
    for (int32_t code : {MEDIA_CHANGE_CURRENTFILE_CHANGE, MEDIA_CHANGE_FILE_REMOVE}) {
      tagMediaObserverEntry e{rec_.Get(), Record, code, kSourceMainWindow};
      set_.AddObserver(&e);
    }
  }
  CMediaSetSingleGroup set_{kSetKindUser};
  CAppAutoPtr<Recorder> rec_{new Recorder()};
};

TEST_F(SingleGroup, PathsAreExactAndCurrentChangesAreTold) {
  Fill(4);
  CAppAutoPtr<CMediaInfo> upper(new CMediaInfo(L"/p/3.JPG", kSetKindUser, nullptr));
  EXPECT_EQ(set_.AddMediaInfo(L"/p/3.JPG", upper.Get()), 4);  // another file, not photo 3
  CAppAutoPtr<CMediaInfo> again(new CMediaInfo(L"/p/3.jpg", kSetKindUser, nullptr));
  // The path is already at index 3, so that index comes back and the count stays at 4 + 1 = 5,
  // although the photo object is a new one.
  EXPECT_EQ(set_.AddMediaInfo(L"/p/3.jpg", again.Get()), 3);
  EXPECT_EQ(set_.GetCount(), 5);
  EXPECT_EQ(set_.AddMediaInfo(nullptr, again.Get()), -1);

  // With 0 as the last argument a notice goes out when the index really changes; with 1 it goes
  // out even when the index stays the same.
  EXPECT_TRUE(set_.SetCurrentIndex(2, kSourcePhotoBin, 0));
  EXPECT_TRUE(set_.SetCurrentIndex(2, kSourcePhotoBin, 0));  // no change, no notice
  EXPECT_TRUE(set_.SetCurrentIndex(2, kSourcePhotoBin, 1));
  // With five photos the highest index is 4, so 5 is refused and raises no notice.
  EXPECT_FALSE(set_.SetCurrentIndex(5, kSourcePhotoBin, 1));
  EXPECT_TRUE(set_.SetCurrentIndex(1, kSourceMainWindow, 0));  // its own change: not told
  // Five calls leave two notices. {1, 2, -1} is the change from no current photo to index 2, and
  // {1, 2, 2} is the forced repeat, whose old and new index are equal.
  EXPECT_EQ(rec_->seen, (std::vector<std::vector<int32_t>>{{1, 2, -1}, {1, 2, 2}}));
  int32_t index = 77;
  // An unknown path still returns true but leaves the out index alone; 77 is a marker that shows
  // it was not written.
  EXPECT_TRUE(set_.SetCurrentByPath(L"/nowhere.jpg", kSourceSet, 0, &index));
  EXPECT_EQ(index, 77);
}

TEST_F(SingleGroup, RemovalsKeepTheCurrentPhotoInStep) {
  Fill(5);
  set_.SetCurrentIndex(2, kSourceSet, 0);
  rec_->seen.clear();
  CMediaInfo* removed = nullptr;
  // The reference taken here keeps the photo alive after the set has dropped it, so its removed
  // mark can still be read.
  ASSERT_TRUE(set_.GetMediaInfoAt(0, &removed));
  EXPECT_TRUE(set_.RemoveAt(0, kSourceSet));  // before the current one: it moves up, untold
  EXPECT_EQ(removed->IsRemoved(), 1);
  removed->Release();
  EXPECT_EQ(set_.GetCurrentIndex(), 1);
  EXPECT_TRUE(set_.RemoveByPath(L"/p/2.jpg", kSourceSet));  // the current one: its follower takes its place
  EXPECT_EQ(set_.GetCurrentIndex(), 1);
  // Photos 1, 3 and 4 are left with photo 3 current at index 1. Taking out photo 4 behind it does
  // not move the index.
  EXPECT_TRUE(set_.RemoveAt(2, kSourceSet));
  set_.SetCurrentIndex(1, kSourceSet, 1);
  EXPECT_TRUE(set_.RemoveAt(1, kSourceSet));  // the last one and current: the one before
  EXPECT_EQ(set_.GetCurrentIndex(), 0);
  EXPECT_TRUE(set_.RemoveAt(0, kSourceSet));
  // An empty set has no current photo, so the index becomes -1, and a further removal at index 0
  // fails.
  EXPECT_EQ(set_.GetCurrentIndex(), -1);
  EXPECT_FALSE(set_.RemoveAt(0, kSourceSet));
  // A removal notice carries the removed index and then the current index as it was before the
  // removal: photo 0 left while index 2 was current.
  EXPECT_EQ(rec_->seen[0], (std::vector<int32_t>{3, 0, 2}));
  EXPECT_EQ(rec_->seen[1], (std::vector<int32_t>{3, 1, 1}));
  // The follower took over index 1, so the number did not change, yet the photo did. The old index
  // is given as -1, and the notice comes after that of the removal.
  EXPECT_EQ(rec_->seen[2], (std::vector<int32_t>{1, 1, -1}));
  EXPECT_EQ(rec_->seen.back(), (std::vector<int32_t>{1, -1, -1}));
}

// Adding many photos at once (plain records or counted ones, with or without the path rule), the
// comparison with a list, the quiet removal and the current face.
TEST_F(SingleGroup, ListsAddCompareAndLeaveQuietly) {
  Fill(2);
  CAppAutoPtr<CMediaInfo> a(new CMediaInfo(L"/p/0.jpg", kSetKindUser, nullptr));
  CAppAutoPtr<CMediaInfo> b(new CMediaInfo(L"/p/9.jpg", kSetKindUser, nullptr));
  // Photo a is a different object from the one Fill added but has the same path, so the path rule
  // drops it. The null entry is passed over without failing the call.
  EXPECT_TRUE(set_.AddMediaInfos({a.Get(), b.Get(), b.Get(), nullptr}, 1));  // only 9 is new, once
  EXPECT_EQ(set_.GetCount(), 3);
  EXPECT_FALSE(set_.AddMediaInfos({}, 1));
  EXPECT_TRUE(set_.AddMediaInfos({a.Get(), nullptr}, 0));  // without the rule: present or not
  EXPECT_EQ(set_.GetCount(), 4);
  EXPECT_FALSE(set_.AddMediaInfoList({}));

  CMediaSetSingleGroup other(kSetKindUser);
  MediaInfoList listed;
  EXPECT_FALSE(other.DiffersFrom(listed));  // two empty lists do not differ
  listed = {a, b};
  EXPECT_TRUE(other.DiffersFrom(listed));
  EXPECT_TRUE(other.AddMediaInfoList(listed));
  EXPECT_FALSE(other.DiffersFrom({b, a}));  // the order does not matter
  CAppAutoPtr<CMediaInfo> c(new CMediaInfo(L"/p/8.jpg", kSetKindUser, nullptr));
  // Both sides hold two photos here, so equal counts are not enough; the members have to match as
  // well.
  EXPECT_TRUE(other.DiffersFrom({a, c}));
  EXPECT_TRUE(other.DiffersFrom({a}));
  EXPECT_EQ(other.GetSetKind(), kSetKindUser);
  EXPECT_EQ(other.GetGroupFlag(), 0);

  // Quiet removal: the current index follows as with RemoveByPath; nothing is told or marked.
  set_.SetCurrentIndex(2, kSourceSet, 0);
  rec_->seen.clear();
  CMediaInfo* first = nullptr;
  ASSERT_TRUE(set_.GetMediaInfoAt(0, &first));
  CAppAutoPtr<CMediaInfo> held;
  // Attach takes over the reference handed out by GetMediaInfoAt, so no Release is needed
  // afterwards.
  held.Attach(first);
  EXPECT_TRUE(set_.RemoveByPathQuiet(L"/p/0.jpg"));
  EXPECT_EQ(held->IsRemoved(), 0);
  EXPECT_EQ(set_.GetCurrentIndex(), 1);
  // The quiet removal compares paths exactly too: the different case of the extension finds
  // nothing.
  EXPECT_FALSE(set_.RemoveByPathQuiet(L"/p/0.JPG"));
  EXPECT_TRUE(rec_->seen.empty());

  // The current photo's current face.
  CMediaInfo* photo = nullptr;
  CFaceInfo* face = nullptr;
  int32_t index = -7;
  EXPECT_FALSE(set_.GetCurrentFace(&photo, nullptr, &index));
  EXPECT_FALSE(set_.GetCurrentFace(&photo, &face, &index));  // no faces: the photo all the same
  ASSERT_NE(photo, nullptr);
  CAppAutoPtr<CMediaInfo> current;
  // The call before returned false but filled in the photo, so its reference must be taken over
  // here or it would leak.
  current.Attach(photo);
  EXPECT_EQ(current->GetPath(), L"/p/9.jpg");
  libtest::GiveFaces(current.Get(), {{10, 10, 60, 60}, {100, 10, 150, 60}});
  CFaceInfoSet* rawSet = nullptr;
  ASSERT_TRUE(current->GetFaceInfoSet(&rawSet));
  CAppAutoPtr<CFaceInfoSet> faces;
  faces.Attach(rawSet);
  faces->SetCurrentIndex(1, nullptr);
  // Cleared so that the check below cannot be met by the old pointer; current still holds the
  // reference to that photo.
  photo = nullptr;
  EXPECT_TRUE(set_.GetCurrentFace(&photo, &face, &index));
  CAppAutoPtr<CMediaInfo> again;
  again.Attach(photo);
  CAppAutoPtr<CFaceInfo> heldFace;
  heldFace.Attach(face);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(heldFace.Get(), faces->FaceAt(1));
}

TEST_F(SingleGroup, ThumbnailsOutsideTheViewAreReleased) {
  Fill(1000);
  auto thumb = libtest::MakeImage(4, 4, 24, 0);
  MediaInfoList all;
  ASSERT_TRUE(set_.GetAllMediaInfos(&all));
  for (auto& p : all) {
    p->SetThumbnail(thumb.Get());
    p->SetThumbStatus(kImageStatusReady);
  }
  // The margin of 128 is added on both sides of the view, ends included: 300 - 128 = 172 and 310 +
  // 128 = 438 are still kept, while 171 and 439 are released.
  set_.ReleaseThumbnailsOutside(300, 310, 128);
  for (int32_t i : {0, 171, 439, 999}) EXPECT_EQ(all[static_cast<size_t>(i)]->GetThumbStatus(), 0) << i;
  for (int32_t i : {172, 300, 438}) EXPECT_EQ(all[static_cast<size_t>(i)]->GetThumbStatus(), 16) << i;

  all[5]->SetFaceDetectStatus(kFaceStatusStored);
  MediaInfoList need;
  // Both ends belong to the range: 4 to 7 are four photos, and photo 5 drops out because its faces
  // are stored already, which leaves three. An end of 1000 lies past the last index 999 and makes
  // the whole call fail.
  ASSERT_TRUE(set_.GetMediaInfosNeedFaceDetect(4, 7, &need));
  EXPECT_EQ(need.size(), 3u);
  EXPECT_FALSE(set_.GetMediaInfosNeedFaceDetect(4, 1000, &need));
}

}  // namespace
