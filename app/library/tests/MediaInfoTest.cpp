/*
 * Checks the state one photo object keeps: frame size, image slots, spots and style, faces and
 * their selection, the face key, and the skin mask's response to unchecked faces. Photos are made
 * from a path and a size without services. GiveFaces and MakeImage supply faces and pixels, and
 * the mask tests follow one path: SetFaceChecked marks a face, then UpdateSkinMaskForFaceSelection
 * writes the mask, which MaskByte reads back.
 */
#include <gtest/gtest.h>

#include "app/library/MediaInfo.h"
#include "app/library/tests/LibraryTestUtil.h"
#include "foundation/MD5.h"

namespace {

using namespace MyApp;
using namespace libtest;

CAppAutoPtr<CMediaInfo> NewPhoto(const wchar_t* path = L"/photos/a.jpg", uint64_t size = 1000,
                                 int32_t kind = kSetKindUser) {
  return CAppAutoPtr<CMediaInfo>(new CMediaInfo(path, size, 5, kind, nullptr));
}

TEST(MediaInfo, FrameSizeAndInterface) {
  auto photo = NewPhoto();
  int32_t size[2] = {0, 0};
  // Until frame info is set, the call fails instead of reporting a 0 x 0 frame.
  EXPECT_EQ(photo->GetFrameSize(size), E_FAIL);
  photo->SetFrameInfo(PhotoFrameInfo{640, 480, 2, 0, 24});
  ASSERT_EQ(photo->GetFrameSize(size), S_OK);
  EXPECT_EQ(size[0], 640);
  EXPECT_EQ(size[1], 480);
  wchar_t path[64];
  // No buffer length is passed, so the caller must provide enough room for the path and its
  // terminator.
  ASSERT_EQ(photo->GetFilePath(path), S_OK);
  EXPECT_STREQ(path, L"/photos/a.jpg");
  void* base = nullptr;
  ASSERT_EQ(photo->QueryInterface(IID_IMediaInfoBase, &base), S_OK);
  // A successful query adds a reference, which has to be given back here. An unknown id answers
  // E_FAIL, not E_NOINTERFACE.
  static_cast<IMediaInfoBase*>(base)->Release();
  EXPECT_EQ(photo->QueryInterface(plat::IID{1, 2, 3, {}}, &base), E_FAIL);
}

TEST(MediaInfo, SlotsKeepTheirOwnRules) {
  auto photo = NewPhoto();
  auto img = MakeImage(4, 4, 24, 0);
  EXPECT_FALSE(photo->SetThumbnail(nullptr));
  EXPECT_TRUE(photo->SetThumbnail(img.Get()));
  EXPECT_FALSE(photo->SetThumbnail(nullptr));
  CImageData* out = nullptr;
  ASSERT_TRUE(photo->GetThumbnail(&out));  // null kept the old thumbnail
  out->Release();
  photo->SetSkinMask(img.Get());
  // Null empties this slot, whereas the thumbnail slot refuses null and keeps what it has.
  photo->SetSkinMask(nullptr);
  EXPECT_FALSE(photo->GetSkinMask(&out));

  photo->SetOrgImage(img.Get());
  photo->SetOrgImageStatus(kImageStatusReady);
  tagSpotParam spots{};
  spots.AddSpot(1, 2, 3);
  // The spot image is stored together with the spots it belongs to, and both come back in one
  // call.
  photo->SetSpotImage(img.Get(), &spots);
  tagSpotParam back{};
  ASSERT_TRUE(photo->GetSpotImage(&out, &back));
  out->Release();
  EXPECT_TRUE(back == spots);
  photo->ReleaseImages();
  EXPECT_EQ(photo->GetOrgImageStatus(), kImageStatusNone);
  EXPECT_FALSE(photo->GetOrgImage(&out));
  EXPECT_FALSE(photo->GetSpotImage(&out, &back));
  ASSERT_TRUE(photo->GetThumbnail(&out));  // the thumbnail stays
  out->Release();
}

TEST(MediaInfo, SpotsStyleAndEdited) {
  auto photo = NewPhoto();
  EXPECT_EQ(photo->GetSpotParam(0), nullptr);
  // With 1 the block is created if missing, with 0 it is just looked up. An empty block does not
  // count as an edit; the first spot does.
  tagSpotParam* spots = photo->GetSpotParam(1);
  ASSERT_NE(spots, nullptr);
  EXPECT_EQ(photo->GetSpotParam(0), spots);
  EXPECT_EQ(photo->HasSpotParam(), 0);
  spots->AddSpot(3, 4, 5);
  EXPECT_EQ(photo->HasSpotParam(), 1);
  EXPECT_EQ(photo->IsEdited(), 1);
  photo->SetSpotParam(nullptr);
  EXPECT_EQ(photo->IsEdited(), 0);

  tagStyleParam block{};
  block.enableMakeup = 1;
  block.lipstickEnable = 1;
  CAppAutoPtr<CStyleResource> style(new CStyleResource(block));
  photo->SetStyleResource(style.Get());
  EXPECT_EQ(photo->HasStyleEffect(), 1);
  EXPECT_EQ(photo->IsEdited(), 1);
  // The style is still attached, but after a failed face detection it no longer makes the photo
  // edited.
  photo->SetFaceDetectStatus(kFaceStatusFailed);
  EXPECT_EQ(photo->IsEdited(), 0);
}

TEST(MediaInfo, SelectFaceAndChecks) {
  auto photo = NewPhoto();
  int32_t previous = 5;
  // Without faces even a forced selection fails.
  EXPECT_FALSE(photo->SelectFace(0, &previous, 1));
  GiveFaces(photo.Get(), {{10, 10, 50, 50}, {60, 10, 90, 50}});
  EXPECT_EQ(photo->GetFaceCount(), 2);
  // Face 0 is already current, so the call returns false while still reporting the previous index.
  // The last argument 1 forces the selection, but it does not help with index 2 when there are two
  // faces.
  EXPECT_FALSE(photo->SelectFace(0, &previous, 0));
  EXPECT_EQ(previous, 0);
  EXPECT_TRUE(photo->SelectFace(0, &previous, 1));
  EXPECT_FALSE(photo->SelectFace(2, &previous, 1));
  EXPECT_TRUE(photo->SelectFace(1, &previous, 0));
  EXPECT_EQ(previous, 0);
  // The result says whether the face is the current one: 1 for face 1, 0 for face 0.
  EXPECT_EQ(photo->SetFaceChecked(1, 0), 1);  // face 1 is current
  EXPECT_EQ(photo->SetFaceChecked(0, 0), 0);
  EXPECT_EQ(photo->IsFaceChecked(1), 0);
  EXPECT_EQ(photo->GetCheckedFaceCount(), 0);
  EXPECT_EQ(photo->IsFaceDataChanged(), 0);  // the caller marks the change
}

TEST(MediaInfo, FaceKeyNamesPathSizeAndRectangle) {
  const FaceRect r{1, 2, 3, 4};
  auto a = NewPhoto(L"/x/a.jpg", 100), b = NewPhoto(L"/x/b.jpg", 100), a2 = NewPhoto(L"/x/a.jpg", 101);
  auto upper = NewPhoto(L"/x/A.jpg", 100);
  EXPECT_EQ(a->GetFaceKey(r).size(), 32u);
  // A different object with equal path, size and rectangle gives the same key, so the key can
  // identify a face across objects.
  EXPECT_EQ(a->GetFaceKey(r), NewPhoto(L"/x/a.jpg", 100)->GetFaceKey(r));
  EXPECT_NE(a->GetFaceKey(r), b->GetFaceKey(r));
  EXPECT_NE(a->GetFaceKey(r), a2->GetFaceKey(r));
  EXPECT_NE(a->GetFaceKey(r), upper->GetFaceKey(r));
  EXPECT_NE(a->GetFaceKey(r), a->GetFaceKey(FaceRect{1, 2, 3, 5}));
  // "%s%lld%d%d%d%d" over the UTF-8 path: the key of "/x/a.jpg" "100" "1234".
  CMyMD5 md5;
  EXPECT_EQ(a->GetFaceKey(r), md5.HashString("/x/a.jpg1001234"));
  std::wstring longPath = L"/";
  // Each round adds 4 characters but 6 UTF-8 bytes. The whole path has 326 characters and 486
  // bytes, which the key must take in without a fixed buffer overflowing.
  for (int i = 0; i < 80; ++i) longPath += L"\u00e9t\u00e9/";
  EXPECT_EQ(NewPhoto((longPath + L"p.jpg").c_str())->GetFaceKey(r).size(), 32u);
}

TEST(MediaInfo, ExcludedFaceList) {
  auto photo = NewPhoto();
  // A face that is not on the excluded list counts as having been in the mask.
  EXPECT_EQ(photo->WasFaceInSkinMask(3), 1);
  photo->SetFaceInSkinMask(3, 1);
  EXPECT_EQ(photo->GetExcludedFaceCount(), 0);
  photo->SetFaceInSkinMask(3, 0);
  photo->SetFaceInSkinMask(1, 0);
  // Duplicates are kept: the list is now 3, 1, 3. Putting face 3 back drops the first entry and
  // leaves 1, 3, so the face still counts as excluded.
  photo->SetFaceInSkinMask(3, 0);
  EXPECT_EQ(photo->WasFaceInSkinMask(3), 0);
  photo->SetFaceInSkinMask(3, 1);
  EXPECT_EQ(photo->GetExcludedFaceCount(), 2);
  EXPECT_EQ(photo->WasFaceInSkinMask(3), 0);  // only the first entry went
  photo->ClearExcludedFaces();
  EXPECT_EQ(photo->GetExcludedFaceCount(), 0);
}

// Reads one mask pixel. The rows start 40 bytes into the block, and RowBytes gives the distance
// from row to row, which may exceed the width. There is no range check, so x and y must lie inside
// the mask.
uint8_t MaskByte(CImageData* mask, int32_t x, int32_t y) {
  SIZE s{};
  mask->GetSize(&s);
  const uint64_t stride = CImageData::RowBytes(8, static_cast<uint32_t>(s.cx));
  return static_cast<uint8_t*>(
      mask->GetData())[40 + stride * static_cast<uint64_t>(y) + static_cast<uint64_t>(x)];
}

TEST(MediaInfo, UncheckedFaceLeavesTheSkinMaskAndComesBack) {
  auto photo = NewPhoto();
  photo->SetFrameInfo(PhotoFrameInfo{1000, 800, 2, 0, 24});
  // The mask is a tenth of the frame, so face 1 covers x 10 to 29 and y 10 to 39 in it; right and
  // bottom are exclusive. The pixels at x 30, y 40 and x 9 must keep their 200.
  GiveFaces(photo.Get(), {{500, 500, 700, 700}, {100, 100, 300, 400}});
  auto mask = MakeImage(100, 80, 8, 200);
  auto autoMask = MakeImage(100, 80, 8, 77);
  photo->SetSkinMask(mask.Get());
  photo->SetSkinMaskStatus(kImageStatusReady);
  photo->SetResultImageStatus(kImageStatusReady);

  // This just marks the face; the mask changes in the update that follows.
  photo->SetFaceChecked(1, 0);
  photo->UpdateSkinMaskForFaceSelection();
  EXPECT_EQ(photo->GetExcludedFaceCount(), 1);
  EXPECT_EQ(photo->WasFaceInSkinMask(1), 0);
  EXPECT_EQ(photo->GetSkinMaskStatus(), kImageStatusReady);
  EXPECT_EQ(MaskByte(mask.Get(), 10, 10), 1);
  EXPECT_EQ(MaskByte(mask.Get(), 29, 39), 1);
  EXPECT_EQ(MaskByte(mask.Get(), 30, 39), 200);
  EXPECT_EQ(MaskByte(mask.Get(), 10, 40), 200);
  EXPECT_EQ(MaskByte(mask.Get(), 9, 10), 200);

  // Checked again while the automatic mask is not ready: nothing changes.
  photo->SetFaceChecked(1, 1);
  photo->UpdateSkinMaskForFaceSelection();
  EXPECT_EQ(photo->GetExcludedFaceCount(), 1);
  // A ready automatic mask of another size: nothing changes either.
  auto other = MakeImage(50, 40, 8, 77);
  // At 50 x 40 its pixels do not correspond to those of the 100 x 80 mask, so there is nothing
  // usable to copy back.
  photo->SetAutoSkinMask(other.Get());
  photo->SetAutoSkinMaskStatus(kImageStatusReady);
  photo->UpdateSkinMaskForFaceSelection();
  EXPECT_EQ(MaskByte(mask.Get(), 10, 10), 1);

  photo->SetAutoSkinMask(autoMask.Get());
  // With matching sizes the automatic mask's 77 is copied into the face's rectangle, and the face
  // leaves the excluded list.
  photo->UpdateSkinMaskForFaceSelection();
  EXPECT_EQ(photo->GetExcludedFaceCount(), 0);
  EXPECT_EQ(MaskByte(mask.Get(), 10, 10), 77);
  EXPECT_EQ(MaskByte(mask.Get(), 29, 39), 77);
  EXPECT_EQ(MaskByte(mask.Get(), 30, 39), 200);
}

TEST(MediaInfo, FaceRectanglePastTheMaskWritesOnlyInside) {
  auto photo = NewPhoto();
  photo->SetFrameInfo(PhotoFrameInfo{100, 80, 2, 0, 24});
  // The rectangle exceeds the 100 x 80 frame on every side, so clipping leaves the whole 10 x 8
  // mask, and both opposite corners become 1.
  GiveFaces(photo.Get(), {{-50, -50, 500, 500}});
  auto mask = MakeImage(10, 8, 8, 9);
  photo->SetSkinMask(mask.Get());
  photo->SetResultImageStatus(kImageStatusReady);
  photo->SetFaceChecked(0, 0);
  photo->UpdateSkinMaskForFaceSelection();  // ASan reports any write outside the block
  EXPECT_EQ(MaskByte(mask.Get(), 0, 0), 1);
  EXPECT_EQ(MaskByte(mask.Get(), 9, 7), 1);
}

TEST(MediaInfo, FaceRectangleFarOutsideTheFrameIsClippedBeforeScaling) {
  // A mask ten times the frame: the scaled edges of such a rectangle pass the int32 range.
  auto photo = NewPhoto();
  photo->SetFrameInfo(PhotoFrameInfo{10, 8, 2, 0, 24});
  // Scaled by 10, the right edge would be 10,000,000,000, far above the int32 limit of
  // 2,147,483,647. Clipped to the frame first, the rectangle is 0, 4, 10, 8 and scales to 0, 40,
  // 100, 80: row 39 stays 9 and row 40 becomes 1.
  GiveFaces(photo.Get(), {{-1000000000, 4, 1000000000, 2100000000}});
  auto mask = MakeImage(100, 80, 8, 9);
  photo->SetSkinMask(mask.Get());
  photo->SetResultImageStatus(kImageStatusReady);
  photo->SetFaceChecked(0, 0);
  photo->UpdateSkinMaskForFaceSelection();  // UBSan reports a float-to-int overflow
  EXPECT_EQ(MaskByte(mask.Get(), 0, 39), 9);
  EXPECT_EQ(MaskByte(mask.Get(), 0, 40), 1);
  EXPECT_EQ(MaskByte(mask.Get(), 99, 79), 1);
}

}  // namespace
