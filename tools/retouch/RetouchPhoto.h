// A photo on its way through the retouch program: read through the image-file facade (any format
// the codecs read, JPEGs turned upright by their Exif orientation), held as 24-bit BGR rows, handed
// to the engine as packed Y0 U Y1 V (full-range BT.601), the pixels the engine changed taken back,
// and saved through the facade, a JPEG with the input's Exif (orientation 1: the pixels are upright).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "codec/facade/ImageIOTools.h"
#include "engine/KarvexFace.h"

namespace retouch {

// The codec pixel code of the engine's working format with full-range BT.601 samples.
constexpr CodecPixelFormat kCodecYuyvFullRange = 0x50001010;
constexpr int32_t kDefaultQuality = 92;

class Photo {
 public:
  Photo();
  ~Photo();
  Photo(const Photo&) = delete;
  Photo& operator=(const Photo&) = delete;

  // False with a one-line message when the file cannot be read as an image.
  bool Load(const std::string& path, std::string* error);
  int32_t Width() const { return m_size.cx; }
  // What the output cannot keep of the loaded file (more than 8 bits a sample, an alpha channel),
  // one phrase each; empty when nothing is lost.
  std::vector<std::string> Losses() const;
  int32_t Height() const { return m_size.cy; }

  // The engine image: the photo's even-width part as Y0 U Y1 V (an odd last column stays out of it
  // and keeps its pixels).
  bool ToEngine(std::string* error);
  KVX_Image* Engine() { return &m_engine; }
  // The engine image's pixels back into the photo: only the pixels the engine changed (the working
  // format's samples compared with those it was given); every other pixel stays as it was read.
  bool FromEngine(std::string* error);
  // How many pixels the last FromEngine took from the engine.
  int64_t ChangedPixels() const { return m_changed; }

  // Saves in the format of the path's extension; the Exif of a JPEG comes from the loaded file.
  // Refuses to write over the loaded file.
  bool Save(const std::string& path, int32_t quality, std::string* error);

 private:
  CodecImage Rows() const;

  // One reference each, given back by the destructor.
  MyApp::CImageIOTools* m_io = nullptr;
  MyApp::CImageData* m_image = nullptr;
  MyApp::SIZE m_size{};
  std::string m_path;
  std::unique_ptr<uint8_t[]> m_yuyv;  // the engine image's pixels
  int64_t m_changed = 0;
  KVX_Image m_engine{};
};

// Gives back one reference. Not inlined: inlined, the object's delete through its second base reads to
// GCC's -Wfree-nonheap-object as freeing a pointer into the object.
[[gnu::noinline]] void ReleaseReference(MyApp::IUnknown* object);

// False with a message when the path's extension names no format the program writes.
bool CheckOutputFormat(const std::string& path, std::string* error);

// False with a message when the output cannot be written there: a folder, or in a folder that does
// not exist.
bool CheckOutputPlace(const std::string& path, std::string* error);

// True when both paths name one existing file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace retouch
