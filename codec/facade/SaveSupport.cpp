#include "codec/facade/SaveSupport.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "codec/CodecImageApi.h"
#include "codec/CodecStream.h"
#include "platform/Text.h"
#include "platform/Thread.h"

namespace MyApp {

bool EncodeToMemory(CodecManager* manager, CodecImageFormat fileFormat, const CodecImage& image,
                    int32_t quality, CodecPixelFormat outputFormat, std::vector<uint8_t>* outBytes) {
  CodecStream* memory = CodecStreamOpenMemory(nullptr, 0);
  if (memory == nullptr) return false;
  bool ok = CodecEncodeImage(manager, memory, fileFormat, &image, quality, outputFormat) == CodecOk;
  const int32_t size = ok ? CodecStreamGetSize(memory) : -1;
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
  return ok;
}

namespace {

std::atomic<uint32_t> g_tempCounter{0};

std::string Narrow(const std::wstring& path) {
  return plat::WideToUtf8(path);
}

}  // namespace

SafeFileWrite::SafeFileWrite(const wchar_t* path) : m_path(path != nullptr ? path : L"") {
  // A short name beside the target, so that a target name near the length limit still has room.
  const size_t slash = m_path.rfind(L'/');
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : m_path.substr(0, slash + 1);
  m_temp = folder + L".save-" + std::to_wstring(plat::CurrentProcessId()) + L"-" +
           std::to_wstring(++g_tempCounter) + L".tmp";
}

SafeFileWrite::~SafeFileWrite() {
  if (m_written && !m_committed) std::remove(Narrow(m_temp).c_str());
}

bool SafeFileWrite::Write(const uint8_t* bytes, size_t count) {
  if (m_path.empty() || m_written || count > INT32_MAX) return false;
  CodecStream* file = CodecStreamOpenFile(m_temp.c_str(), CodecStreamModeCreate);
  if (file == nullptr) return false;
  m_written = true;
  const int32_t n = static_cast<int32_t>(count);
  bool ok = CodecStreamWrite(file, bytes, n) == n;
  ok = CodecStreamFlush(file) != 0 && ok;
  ok = CodecStreamClose(file) != 0 && ok;
  return ok;
}

bool SafeFileWrite::Commit() {
  if (!m_written || m_committed) return false;
  const std::string target = Narrow(m_path), temp = Narrow(m_temp);
  std::error_code ec;
  const auto status = std::filesystem::status(target, ec);
  if (!ec && std::filesystem::is_regular_file(status)) {
    std::filesystem::permissions(temp, status.permissions(), ec);
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) return false;
  m_committed = true;
  return true;
}

}  // namespace MyApp
