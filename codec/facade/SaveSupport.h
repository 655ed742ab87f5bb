#pragma once
// What the image file facade's saves rest on: encoding a whole file into memory, and writing a file
// so that it appears under its name complete or not at all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/CodecManager.h"
#include "codec/CodecTypes.h"

namespace MyApp {

// Encodes the image into the bytes of a file of the given format. False when the encoder fails or
// what it produced is not a complete file (a JPEG must start with SOI and end with EOI).
bool EncodeToMemory(CodecManager* manager, CodecImageFormat fileFormat, const CodecImage& image,
                    int32_t quality, CodecPixelFormat outputFormat, std::vector<uint8_t>* outBytes);

// A file written under a temporary name in its target's folder and renamed into place by Commit.
// Whatever is not committed is removed when the object goes away, so a failed save leaves neither
// a partial file nor a temporary one, and an existing file of that name stays as it was.
class SafeFileWrite {
 public:
  explicit SafeFileWrite(const wchar_t* path);
  ~SafeFileWrite();
  SafeFileWrite(const SafeFileWrite&) = delete;
  SafeFileWrite& operator=(const SafeFileWrite&) = delete;

  // Creates the temporary file with these bytes; false when any write, the flush or the close fails.
  bool Write(const uint8_t* bytes, size_t count);
  const wchar_t* TempPath() const { return m_temp.c_str(); }
  // Renames the temporary file over the target, keeping an existing target's permission bits.
  bool Commit();

 private:
  std::wstring m_path;
  std::wstring m_temp;
  bool m_written = false;
  bool m_committed = false;
};

}  // namespace MyApp
