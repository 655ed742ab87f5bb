#pragma once
// Helpers of the photo-library tests: photos with faces, masks and packed images.

#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/framework/NotificationCenter.h"
#include "app/library/FaceInfo.h"
#include "app/library/LibraryServices.h"
#include "app/library/MediaInfo.h"
#include "codec/facade/ImageIOTools.h"
#include "platform/Thread.h"

namespace libtest {

using namespace MyApp;

inline CAppAutoPtr<CImageData> MakeImage(int32_t width, int32_t height, int32_t bits, uint8_t fill) {
  const uint64_t stride = CImageData::RowBytes(static_cast<uint32_t>(bits), static_cast<uint32_t>(width));
  const size_t size = 40 + static_cast<size_t>(stride) * static_cast<size_t>(height);
  void* block = std::malloc(size);
  InitBitmapInfoHeader(block, width, height, bits);
  std::memset(static_cast<uint8_t*>(block) + 40, fill, size - 40);
  CAppAutoPtr<CImageData> image(new CImageData());
  image->Attach(block, static_cast<uint32_t>(size), width, height, 1, 0);
  return image;
}

inline CAppAutoPtr<CFaceInfo> MakeFace(CMediaInfo* photo, FaceRect rect) {
  CFaceFeaturePointsParam p;
  p.rect = rect;
  p.flag = 0;
  for (int32_t i = 0; i < kOutlinePointCount; ++i)
    p.outline[i] = FacePoint{rect.left + i % (rect.right - rect.left + 1), rect.top + i};
  p.UpdateKeyPoints();
  CAppAutoPtr<CFaceInfo> face(new CFaceInfo(photo->GetFaceKey(rect)));
  face->SetFeaturePoints(&p);
  return face;
}

inline void GiveFaces(CMediaInfo* photo, std::initializer_list<FaceRect> rects) {
  CAppAutoPtr<CFaceInfoSet> set(new CFaceInfoSet(photo->GetPath(), 0));
  for (const FaceRect& r : rects) set->AddFace(MakeFace(photo, r).Get());
  photo->SetFaceInfoSet(set.Get());
}

// Delivers what the calling thread's queue holds.
inline void Pump() {
  plat::MSG m;
  while (plat::PeekMessageW(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageW(&m);
}

// Runs `body` on a thread of its own with a notification centre there, the UI thread of a test; the
// services hand the centre out meanwhile.
template <typename F>
void OnUiThread(CLibraryServices* services, F body) {
  std::thread([&] {
    CAppAutoPtr<CMainThreadNotificationCenter> centre(
        new CMainThreadNotificationCenter(plat::CurrentThreadId(), nullptr));
    centre->CreateNotifyWindow(nullptr);
    services->SetNotificationCenter(centre.Get());
    body();
    centre->DestroyNotifyWindow();
    services->SetNotificationCenter(nullptr);
  }).join();
}

}  // namespace libtest
