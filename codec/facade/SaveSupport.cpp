/*
 * Encodes images either into a byte vector or into a temporary file that later replaces its target
 * by a rename. Both encode paths check that a JPEG ends with its end marker and report a missing
 * one as CodecStatus1004. For files, a SafeFileWrite is filled by one Write, or by Open, an
 * encoder and Finish; EncodeToFileWith runs that second sequence but does not commit. The caller
 * then calls Commit, and the destructor removes a temporary file that was never committed.
 */
#include "codec/facade/SaveSupport.h"

#include <cstdio>

#include "codec/CodecImageApi.h"
#include "codec/CodecStream.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/Thread.h"

namespace MyApp {

bool EncodeToMemory(CodecManager* manager, CodecImageFormat fileFormat, const CodecImage& image,
                    int32_t quality, CodecPixelFormat outputFormat, std::vector<uint8_t>* outBytes,
                    CodecStatus* outStatus) {
  CodecStatus status = CodecNoMemory;
  // A local status stands in for a missing one, so the code below can write through outStatus
  // without testing it again.
  if (outStatus == nullptr) outStatus = &status;
  *outStatus = CodecNoMemory;
  CodecStream* memory = CodecStreamOpenMemory(nullptr, 0);
  // This return leaves outBytes as it was; later failures empty it.
  if (memory == nullptr) return false;
  *outStatus = CodecEncodeImage(manager, memory, fileFormat, &image, quality, outputFormat);
  bool ok = *outStatus == CodecOk;
  const int32_t size = ok ? CodecStreamGetSize(memory) : -1;
  // The size is -1 after a failed encode, which skips the seek and the read. The seek is needed
  // because the bytes are read back from the start.
  ok = size > 0 && CodecStreamSeek(memory, CodecSeekStart, 0) == 0;
  if (ok) {
    outBytes->resize(static_cast<size_t>(size));
    ok = CodecStreamRead(memory, outBytes->data(), size) == size;
  }
  CodecStreamClose(memory);
  if (ok && fileFormat == CodecFormatJpeg) {
    const std::vector<uint8_t>& b = *outBytes;
    ok = b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8 && b[b.size() - 2] == 0xFF && b[b.size() - 1] == 0xD9;
  }
  if (!ok) outBytes->clear();
  // The encoder reported success but the bytes failed a check, so the status must not stay
  // CodecOk.
  if (!ok && *outStatus == CodecOk) *outStatus = CodecStatus1004;
  return ok;
}

bool EncodeToFile(CodecManager* manager, CodecImageFormat fileFormat, const CodecImage& image,
                  int32_t quality, CodecPixelFormat outputFormat, SafeFileWrite* file,
                  CodecStatus* outStatus) {
  return EncodeToFileWith(
      fileFormat,
      [&](CodecStream* stream) {
        return CodecEncodeImage(manager, stream, fileFormat, &image, quality, outputFormat);
      },
      file, outStatus);
}

bool EncodeToFileWith(CodecImageFormat fileFormat, const std::function<CodecStatus(CodecStream*)>& encode,
                      SafeFileWrite* file, CodecStatus* outStatus) {
  CodecStatus status = CodecNoMemory;
  if (outStatus == nullptr) outStatus = &status;
  *outStatus = CodecWriteError;
  if (file == nullptr) return false;
  CodecStream* stream = file->Open();
  if (stream == nullptr) return false;
  *outStatus = encode(stream);
  if (*outStatus == CodecOk && fileFormat == CodecFormatJpeg) {
    // A complete JPEG ends with EOI.
    uint8_t tail[2] = {0, 0};
    const int32_t size = CodecStreamGetSize(stream);
    // Reads only the last two bytes: for a 1000-byte file it seeks to 998 and expects FF D9.
    if (size < 4 || CodecStreamSeek(stream, CodecSeekStart, size - 2) != 0 ||
        CodecStreamRead(stream, tail, 2) != 2 || tail[0] != 0xFF || tail[1] != 0xD9)
      *outStatus = CodecStatus1004;
  }
  const bool encoded = *outStatus == CodecOk;
  // Called after a failed encode too, because Finish is what closes the stream.
  const bool finished = file->Finish(stream, encoded);
  if (encoded && !finished) *outStatus = CodecWriteError;
  return finished;
}

namespace {

// Digits [at, end) of a name as a process id; 0 when they are not all digits.
int64_t DigitsAt(const std::wstring& name, size_t at, size_t end) {
  // Ten digits give at most 9999999999, so the 64-bit sum cannot overflow.
  if (at >= end || end - at > 10) return 0;
  int64_t v = 0;
  for (size_t i = at; i < end; ++i) {
    if (name[i] < L'0' || name[i] > L'9') return 0;
    v = v * 10 + (name[i] - L'0');
  }
  return v;
}

// The process that made a temporary file of a save: ".save-PID-REST.tmp" (the facade's own
// temporary files, and the Exif rewrite's made beside them); 0 for any other name.
int64_t LeftoverOwner(const std::wstring& name) {
  const std::wstring save = L".save-", tmp = L".tmp";
  // The length test comes first so that the subtraction in the suffix comparison cannot wrap
  // around.
  if (name.size() <= save.size() + tmp.size() || name.compare(0, save.size(), save) != 0 ||
      name.compare(name.size() - tmp.size(), tmp.size(), tmp) != 0)
    return 0;
  const size_t dash = name.find(L'-', save.size());
  // Something must stand between the second dash and the suffix: ".save-4711-ab.tmp" gives 4711,
  // ".save-4711-.tmp" gives 0.
  if (dash == std::wstring::npos || dash + 1 >= name.size() - tmp.size()) return 0;
  return DigitsAt(name, save.size(), dash);
}

}  // namespace

SafeFileWrite::SafeFileWrite(const wchar_t* path) : m_path(path != nullptr ? path : L"") {
  const size_t slash = m_path.rfind(L'/');
  // Keeps the slash, so "a/b.jpg" gives "a/"; a bare name gives an empty folder, the current one.
  m_folder = slash == std::wstring::npos ? std::wstring() : m_path.substr(0, slash + 1);
}

int32_t SafeFileWrite::CreateTemp() {
  // A short name beside the target (a target name near the length limit still has room), made new
  // under random letters: a file or link another user planted in a shared folder is never opened.
  const std::wstring prefix =
      L".save-" + std::to_wstring(static_cast<long long>(plat::CurrentProcessId())) + L"-";
  const plat::FileHandle fd = plat::CreateUniqueFile(m_folder, prefix, L".tmp", &m_temp);
  if (fd == plat::kInvalidFile) {
    m_error = plat::LastFileError();
    m_temp.clear();
    return -1;
  }
  // Set as soon as the file exists, before any byte is written: the destructor then removes it
  // after any later failure, and a second Write or Open is refused.
  m_written = true;
  // The new file takes an existing target's permission bits while it is still ours alone.
  plat::FileCopyModeOf(fd, m_path);
  return fd;
}

SafeFileWrite::~SafeFileWrite() {
  if (m_written && !m_committed) plat::RemoveFile(m_temp);
}

void SafeFileWrite::RemoveLeftovers(const std::wstring& folder) {
  const std::wstring prefix = folder.empty() || folder.back() == L'/' ? folder : folder + L"/";
  const int64_t self = plat::CurrentProcessId();
  for (const std::wstring& name : plat::FolderEntries(folder)) {
    const int64_t owner = LeftoverOwner(name);
    // This process's own files are skipped because another save here may still be writing one.
    if (owner <= 0 || owner == self || plat::ProcessExists(owner)) continue;
    if (plat::IsRegularFile(prefix + name)) plat::RemoveFile(prefix + name);
  }
}

bool SafeFileWrite::SameFile(const wchar_t* a, const wchar_t* b) {
  return a != nullptr && b != nullptr && plat::SameFile(a, b);
}

std::string SafeFileWrite::ErrorText() const {
  return m_error != 0 ? plat::FileErrorText(m_error) : std::string("write failed");
}

bool SafeFileWrite::Write(const uint8_t* bytes, size_t count) {
  // The stream takes a 32-bit signed length, hence the upper limit on count.
  if (m_path.empty() || m_written || count > INT32_MAX) return false;
  RemoveLeftovers(m_folder);
  const int32_t fd = CreateTemp();
  if (fd < 0) return false;
  CodecStream* file = CodecStreamOpenHandle(fd);
  if (file == nullptr) return false;
  const int32_t n = static_cast<int32_t>(count);
  bool ok = CodecStreamWrite(file, bytes, n) == n;
  if (!ok) m_error = plat::LastFileError();
  // The flush forces the bytes to the disk (fsync).
  if (ok && CodecStreamFlush(file) == 0) {
    ok = false;
    m_error = plat::LastFileError();
  }
  // The close stands first in the condition so that it runs even when an earlier step failed; only
  // the first error is kept.
  if (CodecStreamClose(file) == 0 && ok) {
    ok = false;
    m_error = plat::LastFileError();
  }
  return ok;
}

CodecStream* SafeFileWrite::Open() {
  if (m_path.empty() || m_written) return nullptr;
  RemoveLeftovers(m_folder);
  const int32_t fd = CreateTemp();
  if (fd < 0) return nullptr;
  return CodecStreamOpenHandle(fd);
}

bool SafeFileWrite::Finish(CodecStream* file, bool ok) {
  if (file == nullptr) return false;
  // Taken before the flush and close below can change the system error; one already recorded
  // stays.
  if (!ok && m_error == 0) m_error = plat::LastFileError();
  if (ok && CodecStreamFlush(file) == 0) {
    ok = false;
    m_error = plat::LastFileError();
  }
  if (CodecStreamClose(file) == 0 && ok) {
    ok = false;
    m_error = plat::LastFileError();
  }
  return ok;
}

bool SafeFileWrite::Commit() {
  // m_written says only that the temporary file exists, so call this only after Write or Finish
  // returned true.
  if (!m_written || m_committed) return false;
  if (!plat::RenameFile(m_temp, m_path)) {
    m_error = plat::LastFileError();
    // m_committed stays false, so the destructor still removes the temporary file.
    return false;
  }
  m_committed = true;
  // The new name reaches the disk with the folder.
  plat::FolderFlush(m_folder);
  return true;
}

}  // namespace MyApp
