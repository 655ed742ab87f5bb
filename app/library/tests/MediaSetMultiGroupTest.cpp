/*
 * Checks a photo set divided into one group per folder: conversion between a running index over
 * the whole set and a group and photo pair, lookup by folder path, the current position, and the
 * choice of thumbnails to make or drop around a visible window. MakeSet builds sets from group
 * sizes, and Names turns a planned list into short "group:photo" texts, so that order and repeats
 * can be compared.
 */
#include "app/library/MediaSetMultiGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/library/tests/LibraryTestUtil.h"

namespace {

using namespace MyApp;

std::wstring Folder(int32_t g) {
  return L"/photos/f" + std::to_wstring(g);
}

// Groups of the given sizes, photo paths "/photos/f<g>/<i>.jpg".
CAppAutoPtr<CMediaSetMultiGroup> MakeSet(std::initializer_list<int32_t> sizes) {
  CAppAutoPtr<CMediaSetMultiGroup> set(new CMediaSetMultiGroup(0));
  int32_t g = 0;
  for (int32_t size : sizes) {
    MediaInfoList photos;
    for (int32_t i = 0; i < size; ++i)
      photos.emplace_back(
          new CMediaInfo(Folder(g) + L"/" + std::to_wstring(i) + L".jpg", kSetKindUser, nullptr));
    // An empty group cannot come from adding zero photos here, so one photo is added and the group
    // removed. RemoveGroup leaves the emptied group in the list, which keeps the numbers of the
    // later groups in step with g.
    if (size == 0) {
      CAppAutoPtr<CMediaInfo> p(new CMediaInfo(Folder(g) + L"/x.jpg", kSetKindUser, nullptr));
      set->AddMediaInfo(Folder(g).c_str(), p.Get());
      set->RemoveGroup(Folder(g).c_str());
    } else {
      set->AddMediaInfos(Folder(g).c_str(), photos);
    }
    ++g;
  }
  return set;
}

// "g:i" of each listed photo.
std::vector<std::string> Names(const MediaInfoList& list) {
  std::vector<std::string> out;
  for (const auto& p : list) {
    // "/photos/f1/2.jpg" becomes "1:2". The search for "/f" passes over "/photos", and the 2 added
    // skips the match itself.
    const std::wstring& path = p->GetPath();
    const size_t f = path.find(L"/f") + 2, slash = path.rfind(L'/'), dot = path.rfind(L'.');
    out.push_back(
        std::string(path.begin() + static_cast<long>(f), path.begin() + static_cast<long>(slash)) + ":" +
        std::string(path.begin() + static_cast<long>(slash) + 1, path.begin() + static_cast<long>(dot)));
  }
  return out;
}

TEST(MediaSetMultiGroup, RunningIndicesPassOverEmptyGroups) {
  auto set = MakeSet({3, 0, 5});
  EXPECT_EQ(set->GetGroupCount(), 3);
  EXPECT_EQ(set->GetTotalCount(), 8);
  // The sizes before group 2 are added up: 3 + 0 + 1 gives 4. Group 3 does not exist and gives -1.
  EXPECT_EQ(set->GetGlobalIndex(2, 1), 4);
  EXPECT_EQ(set->GetGlobalIndex(0, 2), 2);
  EXPECT_EQ(set->GetGlobalIndex(3, 0), -1);
  int32_t g = -1, i = -1;
  ASSERT_TRUE(set->GetLocalPosition(4, &g, &i));
  EXPECT_EQ(g, 2);
  EXPECT_EQ(i, 1);
  // Running index 3 is the first past group 0; group 1 has no photos, so it belongs to group 2.
  ASSERT_TRUE(set->GetLocalPosition(3, &g, &i));
  EXPECT_EQ(g, 2);
  EXPECT_EQ(i, 0);
  // Valid indices run from 0 to 7, so 8 is the first one refused.
  EXPECT_FALSE(set->GetLocalPosition(8, &g, &i));
  EXPECT_FALSE(set->GetLocalPosition(-1, &g, &i));
}

TEST(MediaSetMultiGroup, GroupsAreFoundByTheirExactFolderPath) {
  CAppAutoPtr<CMediaSetMultiGroup> set(new CMediaSetMultiGroup(0));
  CAppAutoPtr<CMediaInfo> a(new CMediaInfo(L"/p/Trip/a.jpg", kSetKindUser, nullptr));
  CAppAutoPtr<CMediaInfo> b(new CMediaInfo(L"/p/Trip/b.jpg", kSetKindUser, nullptr));
  CAppAutoPtr<CMediaInfo> c(new CMediaInfo(L"/p/trip/c.jpg", kSetKindUser, nullptr));
  // The result is the photo's index within its group, not in the whole set; a null folder gives
  // -1.
  EXPECT_EQ(set->AddMediaInfo(L"/p/Trip", a.Get()), 0);
  EXPECT_EQ(set->AddMediaInfo(L"/p/Trip", b.Get()), 1);
  // A folder whose name differs only in case is another folder here.
  EXPECT_EQ(set->AddMediaInfo(L"/p/trip", c.Get()), 0);
  EXPECT_EQ(set->GetGroupCount(), 2);
  EXPECT_EQ(set->AddMediaInfo(nullptr, a.Get()), -1);
  EXPECT_EQ(set->IndexOfGroup(L"/p/trip"), 1);

  // A group whose current index is -1 gets photo 0 current.
  ASSERT_TRUE(set->SetCurrentGroupByPath(L"/p/Trip", kSourceSet, 0));
  std::wstring folder, photo;
  set->GetCurrentPaths(&folder, &photo);
  EXPECT_EQ(folder, L"/p/Trip");
  EXPECT_EQ(photo, L"/p/Trip/a.jpg");
  ASSERT_TRUE(set->SetCurrentByPaths(L"/p/Trip", L"/p/Trip/b.jpg", kSourceSet, 0));
  int32_t g = -1, i = -1;
  set->GetCurrentPosition(&g, &i);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(i, 1);
  // Both output pointers may be null when just the count is wanted.
  EXPECT_EQ(set->GetCurrentGroupCount(nullptr, nullptr), 2);
  EXPECT_FALSE(set->SetCurrentGroup(5, kSourceSet, 0));

  // Removing a group empties it and takes it out of the map; it stays in the list.
  EXPECT_TRUE(set->RemoveGroup(L"/p/Trip"));
  EXPECT_EQ(set->GetGroupByPath(L"/p/Trip"), nullptr);
  CMediaGroup* raw = nullptr;
  ASSERT_TRUE(set->GetGroupAt(0, &raw));
  CAppAutoPtr<CMediaGroup> group;
  // GetGroupAt hands over a reference, and Attach takes it without adding another, so the group is
  // released once.
  group.Attach(raw);
  EXPECT_EQ(group->GetCount(), 0);
  // The folder is no longer in the map, so a second removal finds nothing. Uninit then drops the
  // list as well.
  EXPECT_FALSE(set->RemoveGroup(L"/p/Trip"));
  set->Uninit();
  EXPECT_EQ(set->GetGroupCount(), 0);
}

TEST(MediaSetMultiGroup, ThumbnailPlansAndReleases) {
  // The window inside one group of 10 photos: the visible part runs to the group's end and the
  // sides that would pass the set's ends are skipped.
  {
    auto set = MakeSet({10});
    MediaInfoList list;
    // With extra 128 the sides would reach from -125 to 132 in a set of 0 to 9, so both are left
    // out and photos 0 to 2 are not planned.
    EXPECT_TRUE(set->PrepareThumbTaskList(0, 3, 0, 4, 128, &list));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"0:3", "0:4", "0:5", "0:6", "0:7", "0:8", "0:9"}));
  }
  // Groups 4, 3, 5; window (1,1)-(1,1), extra 2: visible 1:1..1:2, after 1:2 and 2:0 (e+2 = 6),
  // before 1:0 then 0:3 (s-2 = 3).
  {
    auto set = MakeSet({4, 3, 5});
    MediaInfoList list;
    set->PrepareThumbTaskList(1, 1, 1, 1, 2, &list);
    // Running indices are 5 for 1:1, 6 for 1:2, 7 for 2:0 and 3 for 0:3. 1:2 appears twice, once
    // in the visible part and once in the part after it. The part before is listed from the
    // nearest photo outwards.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"1:1", "1:2", "1:2", "2:0", "1:0", "0:3"}));
    // Photos with a thumbnail (or one being made) are not listed again.
    CMediaInfo* raw = nullptr;
    CMediaGroup* g = nullptr;
    ASSERT_TRUE(set->GetGroupAt(1, &g));
    CAppAutoPtr<CMediaGroup> group;
    group.Attach(g);
    ASSERT_TRUE(group->GetMediaInfoAt(2, &raw));
    // The status alone decides; no image is set here, yet both entries of 1:2 vanish from the
    // plan.
    raw->SetThumbStatus(kImageStatusReady);
    raw->Release();
    list.clear();
    set->PrepareThumbTaskList(1, 1, 1, 1, 2, &list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"1:1", "2:0", "1:0", "0:3"}));

    // Every photo gets a thumbnail; margin 1 around 1:1 keeps running 3..5 only.
    for (int32_t j = 0; j < 3; ++j) {
      ASSERT_TRUE(set->GetGroupAt(j, &g));
      CAppAutoPtr<CMediaGroup> each;
      each.Attach(g);
      for (int32_t i = 0; i < each->GetCount(); ++i) {
        ASSERT_TRUE(each->GetMediaInfoAt(i, &raw));
        raw->SetThumbnail(libtest::MakeImage(2, 2, 24, 0).Get());
        raw->SetThumbStatus(kImageStatusReady);
        raw->Release();
      }
    }
    set->ReleaseThumbnails(1, 1, 1, 1, 1);
    std::string kept;
    for (int32_t r = 0; r < set->GetTotalCount(); ++r) {
      int32_t gi = -1, ii = -1;
      ASSERT_TRUE(set->GetLocalPosition(r, &gi, &ii));
      ASSERT_TRUE(set->GetGroupAt(gi, &g));
      CAppAutoPtr<CMediaGroup> each;
      each.Attach(g);
      ASSERT_TRUE(each->GetMediaInfoAt(ii, &raw));
      kept += raw->GetThumbStatus() == kImageStatusReady ? '1' : '0';
      raw->Release();
    }
    // One digit per photo in running order, 12 in all. 1:1 has running index 5, so margin 1 keeps
    // 4, 5 and 6, which are 1:0 to 1:2; the others have lost their ready status.
    EXPECT_EQ(kept, "000011100000");
  }
}

}  // namespace
