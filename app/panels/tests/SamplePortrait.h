#pragma once
// The shipped sample portrait with its face found by the face engine, redone by the edit service as
// the export redoes a photo: the panels' blocks checked against the pixels they produce.

#include <string>

#include "app/edit/EditProcessorMgr.h"
#include "app/library/MediaInfo.h"
#include "codec/engineio/EngineData.h"
#include "codec/facade/ImageIOTools.h"

namespace paneltest {

class SamplePortrait {
 public:
  // Loads data/SampleFolder/grace_hopper.jpg (the program folder's engine files from the build's bin)
  // and finds its face; false with the reason otherwise.
  bool Load(std::string* why);
  // The portrait redone with the block (the portrait itself when the edit leaves it as it is).
  MyApp::CAppAutoPtr<MyApp::CImageData> Edit(const MyApp::tagStyleParam& block);
  // The number of pixels in which two images of the portrait's size differ.
  static int64_t ChangedPixels(MyApp::CImageData* a, MyApp::CImageData* b);
  MyApp::CImageData* Image() const { return m_image.Get(); }
  MyApp::CImageIOTools* Io() const { return m_io.Get(); }
  ~SamplePortrait();

 private:
  MyApp::CAppAutoPtr<MyApp::CEditProcessorMgr> m_service;
  MyApp::CAppAutoPtr<MyApp::CImageIOTools> m_io;
  MyApp::CAppAutoPtr<MyApp::CImageData> m_image;
  MyApp::CAppAutoPtr<MyApp::CYUVImageData> m_yuv;
  MyApp::CAppAutoPtr<MyApp::CMediaInfo> m_photo;
};

}  // namespace paneltest
