#pragma once
// What the image file facade's saves rest on: encoding a whole file into memory, and writing a file
// so that it appears under its name complete or not at all.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codec/CodecManager.h"
#include "codec/CodecStream.h"
#include "codec/CodecTypes.h"

namespace MyApp {

// Encodes the image into the bytes of a file of the given format. False when the encoder fails or
// what it produced is not a complete file (a JPEG must start with SOI and end with EOI); the
// encoder's status goes to outStatus when given (0x1004 for an incomplete file).
bool EncodeToMemory(CodecManager* manager, CodecImageFormat fileFormat, const CodecImage& image,
                    int32_t quality, CodecPixelFormat outputFormat, std::vector<uint8_t>* outBytes,
                    CodecStatus* outStatus = nullptr);

class SafeFileWrite;

// Encodes the image straight into the temporary file of a save (no copy of the file in memory):
// false when the file cannot be made, the encoder fails, a JPEG does not end with EOI (0x1004) or
// the file cannot be forced to the disk; the encoder's status goes to outStatus when given, and
// `file` says why a write failed.
bool EncodeToFile(CodecManager* manager, CodecImageFormat fileFormat, const CodecImage& image,
                  int32_t quality, CodecPixelFormat outputFormat, SafeFileWrite* file,
                  CodecStatus* outStatus = nullptr);
// The same for any encode that writes a whole file into the stream it is given.
bool EncodeToFileWith(CodecImageFormat fileFormat, const std::function<CodecStatus(CodecStream*)>& encode,
                      SafeFileWrite* file, CodecStatus* outStatus = nullptr);

// A file written under a temporary name in its target's folder and renamed into place by Commit.
// Whatever is not committed is removed when the object goes away, so a failed save leaves neither
// a partial file nor a temporary one, and an existing file of that name stays as it was. The
// temporary file is forced to the disk before the rename and the folder after it, so that a power
// cut leaves the old file or the new one, never an empty one. Temporary files that saves of
// processes no longer running left in the folder (".save-PID-....tmp") are removed by the next save
// into it. The temporary file is always made new under random letters, so a file or a link that
// someone else put in a shared folder is never opened, followed or truncated.
class SafeFileWrite {
 public:
  explicit SafeFileWrite(const wchar_t* path);
  ~SafeFileWrite();
  SafeFileWrite(const SafeFileWrite&) = delete;
  SafeFileWrite& operator=(const SafeFileWrite&) = delete;

  // Creates the temporary file with these bytes; false when any write, the flush to the disk or the
  // close fails (Error says why).
  bool Write(const uint8_t* bytes, size_t count);
  // The same through a stream, for a writer that produces the file piece by piece (an encoder
  // writing straight into it): Open creates the temporary file (null when it cannot; Error says
  // why), Finish forces what was written to the disk and closes the stream; `ok` false (a failed
  // encode) or a failing flush or close gives false. The stream reads as well, so a writer may
  // check what it wrote.
  CodecStream* Open();
  bool Finish(CodecStream* stream, bool ok);
  // The temporary file's name once Write or Open made it (random letters after the process id).
  const wchar_t* TempPath() const { return m_temp.c_str(); }
  // Renames the temporary file over the target, keeping an existing target's permission bits, and
  // forces the folder to the disk.
  bool Commit();
  // The system error of the failed step (ENOSPC for a full disk, EFBIG past a size limit), 0 when
  // none is known; ErrorText words it ("disk full").
  int Error() const { return m_error; }
  std::string ErrorText() const;

  // True when both name one existing file (same path, hard link or symbolic link): a tool refuses
  // to write its output over its input.
  static bool SameFile(const wchar_t* a, const wchar_t* b);
  // Removes the temporary files of dead processes' saves from a folder ("" is the current one).
  static void RemoveLeftovers(const std::wstring& folder);

 private:
  // Makes the temporary file new under a name nobody can guess; its handle, or -1 (m_error set).
  int32_t CreateTemp();

  std::wstring m_path;
  std::wstring m_folder;
  std::wstring m_temp;
  bool m_written = false;
  bool m_committed = false;
  int m_error = 0;
};

}  // namespace MyApp
