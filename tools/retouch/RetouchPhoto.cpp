#include "tools/retouch/RetouchPhoto.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "codec/CodecImageApi.h"
#include "codec/CodecStream.h"
#include "codec/engineio/EngineData.h"
#include "codec/facade/SaveSupport.h"
#include "codec/jpeg/JpegRefusal.h"
#include "platform/Text.h"
#include "platform/VirtualMemory.h"

namespace retouch {

namespace {

constexpr int32_t kHeaderBytes = 40;  // the bitmap information header before a block's rows
constexpr wchar_t kSoftware[] = L"Lumetrix retouch";

// A photo-sized block whose bytes the caller writes before reading: no clearing pass, and large
// pages asked for before the first touch.
std::unique_ptr<uint8_t[]> FreshBlock(size_t bytes) {
  auto block = std::make_unique_for_overwrite<uint8_t[]>(bytes);
  plat::PreferLargePages(block.get(), bytes);
  return block;
}

// Converts the upper rows on this thread and the lower ones on a second, by the rule every program
// that drives the engine converts by (row by row, so the halves give the whole conversion's bytes).
void ToEngineInHalves(const CodecImage& source, uint8_t* yuyv, int32_t width, int32_t height) {
  const int32_t middle = height / 2;
  auto part = [&](int32_t first, int32_t end) {
    engineio::BgrRowsToYuyv(source.plane[0] + static_cast<ptrdiff_t>(first) * source.pitch[0],
                            source.pitch[0], yuyv + static_cast<ptrdiff_t>(first) * width * 2,
                            int64_t{width} * 2, width, end - first);
  };
  if (middle < 64) {
    part(0, height);
    return;
  }
  std::thread second([&] { part(middle, height); });
  part(0, middle);
  second.join();
}

std::wstring Wide(const std::string& path) {
  return plat::Utf8ToWide(path);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* FormatName(CodecImageFormat format) {
  switch (format) {
    case CodecFormatBmp:
      return "BMP";
    case CodecFormatJpeg:
      return "JPEG";
    case CodecFormatGif:
      return "GIF";
    case CodecFormatPng:
      return "PNG";
    case CodecFormatTiff:
      return "TIFF";
    default:
      return "image";
  }
}

// What the file's header says, as the codecs read it; false when they cannot read it.
bool Probe(const std::string& path, CodecImageInfo* info, CodecStatus* status) {
  CodecStream* stream = CodecStreamOpenFile(Wide(path).c_str(), 0);
  if (stream == nullptr) {
    *status = CodecStreamError;
    return false;
  }
  *status = CodecGetImageInfo(nullptr, stream, info);
  CodecStreamClose(stream);
  return *status == CodecOk;
}

// The first image's bits a sample and whether it carries an extra (alpha) sample, from its tags
// BitsPerSample (258) and ExtraSamples (338); nothing changes for tags it cannot read.
void TiffSamples(const std::vector<uint8_t>& b, int32_t* depth, bool* alpha) {
  if (b.size() < 8 || (b[0] != 'I' && b[0] != 'M')) return;
  const bool little = b[0] == 'I';
  auto u16 = [&](size_t at) -> uint32_t {
    if (at + 2 > b.size()) return 0;
    return little ? b[at] | b[at + 1] << 8 : b[at] << 8 | b[at + 1];
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  const size_t ifd = u32(4);
  const uint32_t count = u16(ifd);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + 12 * static_cast<size_t>(i);
    if (entry + 12 > b.size()) return;
    const uint32_t tag = u16(entry), n = u32(entry + 4);
    if (tag == 258 && n > 0) *depth = static_cast<int32_t>(n <= 2 ? u16(entry + 8) : u16(u32(entry + 8)));
    if (tag == 338 && n > 0) *alpha = true;
  }
}

// Why the codecs refused the file, as far as they can tell.
std::string RefusalReason(const std::string& path) {
  CodecImageInfo info{};
  CodecStatus status = CodecOk;
  if (!Probe(path, &info, &status)) {
    return status == CodecBadData || status == CodecStreamError ? "its header is damaged or cut short"
                                                                : "its format is not one the codecs know";
  }
  if (info.format == CodecFormatJpeg) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    const std::string why = jpeg::JpegUnsupportedReason(bytes.data(), bytes.size());
    if (!why.empty()) return "a JPEG with " + why + ", which the decoder does not read";
  }
  return std::string("the ") + FormatName(info.format) + " decoder refused its contents (" +
         std::to_string(info.width) + "x" + std::to_string(info.height) + ", " +
         std::to_string(info.bitsPerPixel) + " bits a pixel)";
}

}  // namespace

std::vector<std::string> Photo::Losses() const {
  std::vector<std::string> losses;
  CodecImageInfo info{};
  CodecStatus status = CodecOk;
  if (!Probe(m_path, &info, &status)) return losses;
  int32_t depth = 8;
  bool alpha = false;
  if (info.format == CodecFormatPng) {
    // IHDR right after the signature: bit depth at byte 24, colour type at 25 (4 and 6 carry alpha).
    const std::vector<uint8_t> bytes = ReadFile(m_path);
    if (bytes.size() > 25) {
      depth = bytes[24];
      alpha = bytes[25] == 4 || bytes[25] == 6;
    }
  } else if (info.format == CodecFormatTiff) {
    TiffSamples(ReadFile(m_path), &depth, &alpha);
  }
  if (depth > 8) losses.push_back(std::to_string(depth) + "-bit samples are written with 8 bits");
  if (alpha) losses.push_back("the alpha channel (transparency) is not kept");
  return losses;
}

bool CheckOutputFormat(const std::string& path, std::string* error) {
  const CodecImageFormat format = MyApp::GetImageFormatFromExtension(Wide(path).c_str());
  if (format == 0 || format == CodecFormatGif) {
    *error = path + ": cannot write this format (use .jpg, .png, .bmp or .tif)";
    return false;
  }
  return true;
}

bool CheckOutputPlace(const std::string& path, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    *error = "cannot write " + path + ": it is a folder (give the output photo's file name)";
    return false;
  }
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  if (!std::filesystem::is_directory(folder, ec)) {
    *error = "cannot write " + path + ": the folder " + folder.string() + " does not exist";
    return false;
  }
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  return MyApp::SafeFileWrite::SameFile(Wide(a).c_str(), Wide(b).c_str());
}

void ReleaseReference(MyApp::IUnknown* object) {
  if (object != nullptr) object->Release();
}

Photo::Photo() : m_io(new MyApp::CImageIOTools()) {
  m_io->AddRef();
}

Photo::~Photo() {
  ReleaseReference(m_image);
  ReleaseReference(m_io);
}

bool Photo::Load(const std::string& path, std::string* error) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    *error = path + ": no such file";
    return false;
  }
  if (std::filesystem::is_directory(status)) {
    *error = path +
             ": a folder, not a photo: retouch takes one photo (LumetrixEdit --FolderExport retouches a "
             "folder)";
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    *error = path + ": not a file";
    return false;
  }
  MyApp::CImageData* raw = nullptr;
  if (!m_io->LoadImage(Wide(path).c_str(), &raw, 0, CodecPixelBgr24)) {
    *error = path + ": not an image the codecs can read: " + RefusalReason(path);
    return false;
  }
  ReleaseReference(m_image);
  m_image = raw;
  m_image->GetSize(&m_size);
  m_path = path;
  return true;
}

CodecImage Photo::Rows() const {
  CodecImage rows{};
  rows.format = CodecPixelBgr24;
  rows.width = m_size.cx;
  rows.height = m_size.cy;
  rows.pitch[0] = static_cast<int32_t>(MyApp::CImageData::RowBytes(24, static_cast<uint32_t>(m_size.cx)));
  rows.plane[0] = static_cast<uint8_t*>(m_image->GetData()) + kHeaderBytes;
  return rows;
}

bool Photo::ToEngine(std::string* error) {
  const int32_t width = m_size.cx & ~1, height = m_size.cy;
  if (width < 2 || height < 2) {
    *error = m_path + ": too small to retouch (" + std::to_string(m_size.cx) + "x" +
             std::to_string(m_size.cy) + ")";
    return false;
  }
  // Every byte is written by the conversion: no clearing pass over the 2 bytes a pixel first.
  const size_t bytes = static_cast<size_t>(width) * 2 * static_cast<size_t>(height);
  m_yuyv = FreshBlock(bytes);
  ToEngineInHalves(Rows(), m_yuyv.get(), width, height);
  m_engine = KVX_Image{};
  m_engine.format = KVX_FMT_YUYV;
  m_engine.width = width, m_engine.height = height;
  m_engine.plane[0] = m_yuyv.get();
  m_engine.pitch[0] = width * 2;
  return true;
}

bool Photo::FromEngine(std::string* error) {
  // Only the pixels the engine changed are converted back and taken (a face is a small part of a
  // photo), the rest keep the photo's own pixels and do not go through 4:2:2 and back. The upper
  // and lower halves of the rows go on two threads: each takes back its own rows.
  const CodecImage rows = Rows();
  const int32_t height = m_engine.height, middle = height / 2;
  int64_t lower = 0, upper = 0;
  if (middle < 64) {
    upper = engineio::TakeBackChangedRows(m_engine, rows, 0, height);
  } else {
    std::thread second([&] { lower = engineio::TakeBackChangedRows(m_engine, rows, middle, height); });
    upper = engineio::TakeBackChangedRows(m_engine, rows, 0, middle);
    second.join();
  }
  m_changed = upper < 0 || lower < 0 ? -1 : upper + lower;
  if (m_changed < 0) {
    *error = "cannot take the retouched pixels back";
    return false;
  }
  return true;
}

bool Photo::Save(const std::string& path, int32_t quality, std::string* error) {
  if (SameFile(path, m_path)) {
    *error = path + ": refusing to write the output over the input";
    return false;
  }
  if (!CheckOutputFormat(path, error)) return false;
  if (!m_io->SaveImage(m_image, m_size, Wide(path).c_str(), quality, CodecPixelBgr24, Wide(m_path).c_str(),
                       kSoftware)) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace retouch
