// codecimg: image information, decoding at any size, region and orientation, conversion and
// encoding, through the codec library's public image calls. Meant for trying each road of the
// library on real files by hand.
//
// Exit status: 0 done, 1 the file could not be read or written, 2 bad command line.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "codec/BuiltinRegistry.h"
#include "codec/CodecExifRecord.h"
#include "codec/CodecImageApi.h"
#include "codec/CodecMetadata.h"
#include "codec/CodecText.h"
#include "codec/facade/SaveSupport.h"
#include "codec/jpeg/JpegRefusal.h"
#include "platform/Text.h"
#include "tools/codec/Options.h"
#include "tools/common/ToolCli.h"

namespace {

using namespace codecimg;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A failure with its message; the exit status says whose fault it was.
struct Failure {
  // Zero means success, so "return {}" is the good result; callers test this field and not the
  // message.
  int exitCode = 0;
  std::string message;
};

Failure Fail(int code, std::string message) {
  return Failure{code, std::move(message)};
}

std::string StatusText(CodecStatus status) {
  // CodecOk takes the numeric form below on purpose of the test here, since ReadInfo can describe
  // a call that succeeded but found no format.
  if (const char* words = CodecStatusText(status); status != CodecOk && words != nullptr) return words;
  char text[32];
  std::snprintf(text, sizeof(text), "status 0x%x", static_cast<unsigned>(status));
  return text;
}

// Adds the decimal code to the words: a status 16 without words of its own reads "status 0x10
// (16)".
std::string Describe(CodecStatus status) {
  char code[16];
  std::snprintf(code, sizeof(code), "%d", status);
  return StatusText(status) + " (" + code + ")";
}

// A named code shows both forms, as in "yuv420p (0x50001811)"; a code without a name shows only
// the hex, which --format accepts back.
std::string PixelFormatText(CodecPixelFormat code) {
  char hex[16];
  std::snprintf(hex, sizeof(hex), "0x%08x", code);
  const char* name = PixelFormatName(code);
  return name != nullptr ? std::string(name) + " (" + hex + ")" : std::string(hex);
}

// The manager with the eight built-in components, as the image-file facade sets it up.
class Manager {
 public:
  // A constructor has no status to return, so failure shows as a null manager_, which main tests
  // before running any command.
  Manager() {
    if (CodecManagerCreate(CodecAllocator{}, &manager_) != CodecOk) {
      manager_ = nullptr;
      return;
    }
    if (CodecRegisterBuiltinComponents(manager_, 3) != CodecOk) {
      // A manager with only part of its components is given up at once, and the null keeps the
      // destructor from destroying it a second time.
      CodecManagerDestroy(manager_);
      manager_ = nullptr;
    }
  }
  ~Manager() {
    if (manager_ != nullptr) CodecManagerDestroy(manager_);
  }
  // A copy would hold the same pointer and destroy it twice.
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;
  CodecManager* get() const { return manager_; }

 private:
  CodecManager* manager_ = nullptr;
};

// Owns at most one open codec stream and closes it at the end of the scope, so the early returns
// in the Run functions need no cleanup. It may be empty, as it is before OpenInput fills it.
class Stream {
 public:
  explicit Stream(CodecStream* s = nullptr) : stream_(s) {}
  ~Stream() { Close(); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  CodecStream* get() const { return stream_; }
  void Reset(CodecStream* s) {
    // The stream held so far is closed first, or its handle would be lost.
    Close();
    stream_ = s;
  }
  // True when everything written reached the file.
  bool Close() {
    if (stream_ == nullptr) return true;
    const bool ok = CodecStreamClose(stream_) == 1;
    // Clearing the pointer makes a later Close, such as the destructor's, do nothing and return
    // true.
    stream_ = nullptr;
    return ok;
  }

 private:
  CodecStream* stream_;
};

// An image whose planes this program owns.
class Image {
 public:
  Image() = default;
  ~Image() { Free(); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  // Gives the codec calls write access: callers set format, and where needed width and height, and
  // the call fills in the planes.
  CodecImage* get() { return &image_; }
  const CodecImage& operator*() const { return image_; }
  void Free() {
    // The first plane pointer is the sign that there is something to free. The reset afterwards
    // makes a second Free harmless and also clears format and size.
    if (image_.plane[0] != nullptr) CodecImageFreePlanes(&image_);
    image_ = CodecImage{};
  }
  // Trades ownership without copying pixels. Transform and Rotate use it to hand over a finished
  // picture, after which their local Image frees the old planes.
  void Swap(Image& other) { std::swap(image_, other.image_); }

 private:
  CodecImage image_{};
};

Failure OpenInput(const std::string& path, Stream* out) {
  std::error_code ec;
  // The error_code form reports trouble through ec instead of throwing, so a bad path ends as a
  // Failure.
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return Fail(kExitFailed, path + ": no such file");
  // Tested separately because opening a folder would give a less helpful message, or on some
  // platforms succeed.
  if (std::filesystem::is_directory(status)) return Fail(kExitFailed, path + ": is a folder");
  CodecStream* s = CodecStreamOpenFile(plat::Utf8ToWide(path).c_str(), CodecStreamModeRead);
  if (s == nullptr) return Fail(kExitFailed, path + ": cannot open: " + std::strerror(errno));
  out->Reset(s);
  return {};
}

// For a JPEG the decoder refused: ": " and the property it does not decode (the headers are read
// again from the file for that); empty otherwise.
std::string RefusalDetail(const std::string& path, CodecImageFormat format, CodecStatus status) {
  // One mebibyte, 1048576 bytes.
  constexpr size_t kHeaderBytes = size_t{1} << 20;  // segments before the frame header fit in this
  if (status != CodecUnsupported || format != CodecFormatJpeg) return {};
  std::vector<uint8_t> head(kHeaderBytes);
  FILE* f = std::fopen(path.c_str(), "rb");
  // This text only adds detail to an error already being reported, so trouble here yields nothing
  // instead of a second error.
  if (f == nullptr) return {};
  // Cuts the buffer to the bytes really read, so that a short file is not examined together with
  // the zeros behind it.
  head.resize(std::fread(head.data(), 1, head.size(), f));
  std::fclose(f);
  const std::string reason = jpeg::JpegUnsupportedReason(head.data(), head.size());
  return reason.empty() ? std::string() : ": " + reason;
}

Failure ReadInfo(CodecManager* manager, const std::string& path, CodecStream* stream, CodecImageInfo* info) {
  const CodecStatus status = CodecGetImageInfo(manager, stream, info);
  // A successful status is not enough: a format of 0 also means that nothing recognised the file.
  if (status != CodecOk || info->format == 0) {
    return Fail(kExitFailed, path + ": not an image this program can read (" + Describe(status) + ")");
  }
  // Later steps rely on both sides being positive; OutputSize, for one, divides by them.
  if (info->width <= 0 || info->height <= 0)
    return Fail(kExitFailed, path + ": the file gives no image size");
  return {};
}

// Pictures past the codec pixel limit are refused before anything is decoded or allocated.
Failure CheckPixelLimit(const std::string& path, const CodecImageInfo& info) {
  // Judges the stored size only. RunDecode tests the output size as well, since a small file can
  // be asked for at a huge size.
  if (!CodecExceedsPixelLimit(info.width, info.height)) return {};
  return Fail(kExitFailed, path + ": " + std::to_string(info.width) + "x" + std::to_string(info.height) +
                               " is too large for the pixel limit (" + std::to_string(CodecGetPixelLimit()) +
                               " pixels)");
}

// What the decoder says of the stream: its own row format (0 when none opens it), the interlace
// passes, and whether the picture carries transparency (an alpha channel or a PNG tRNS chunk).
struct DecoderFacts {
  CodecRowFormat rowFormat = 0;
  int32_t passes = 0;
  bool alpha = false;
};

DecoderFacts ReadDecoderFacts(CodecManager* manager, CodecStream* stream) {
  DecoderFacts facts;
  // The stream is shared with earlier and later readers, so it is rewound both before and after
  // the session.
  CodecStreamSeek(stream, CodecSeekStart, 0);
  CodecSession* session = nullptr;
  if (CodecSessionOpenDecoder(manager, stream, 0, &session) == CodecOk) {
    // A failed query puts the field back to 0, so callers never see a half-written value. If no
    // decoder opens at all, the defaults stand, and RunInfo prints that as "none".
    if (CodecSessionGetProperty(session, CodecPropNativeRowFormat, &facts.rowFormat, 4) != CodecOk)
      facts.rowFormat = 0;
    if (CodecSessionGetProperty(session, CodecPropPassCount, &facts.passes, 4) != CodecOk) facts.passes = 0;
    int32_t transparency = 0;
    // Either sign is enough: a native row format with an alpha class, or a nonzero transparency
    // property on a format without one.
    facts.alpha = CodecPixelClass(CodecFromRowFormat(facts.rowFormat)) == CodecPixelClassRgbAlpha ||
                  (CodecSessionGetProperty(session, CodecPropTransparency, &transparency, 4) == CodecOk &&
                   transparency != 0);
  }
  // Tests the pointer and not the status, so a session left behind by a failed open is closed too.
  if (session != nullptr) CodecSessionClose(session);
  CodecStreamSeek(stream, CodecSeekStart, 0);
  return facts;
}

// The pixel format that keeps what the file holds: grey, colour, or colour with alpha (kept by
// default wherever the output format stores it).
CodecPixelFormat NaturalFormat(const CodecImageInfo& info, const DecoderFacts& facts,
                               CodecImageFormat outputFormat) {
  const bool alphaKept = outputFormat == CodecFormatPng || outputFormat == CodecFormatTiff;
  // A file of 32 bits per pixel counts as having alpha even when the decoder reports none. Such a
  // picture goes to PNG or TIFF as bgra32, but to JPEG or BMP as bgr24.
  const bool alpha = facts.alpha || info.bitsPerPixel == 32;
  // Grey is tried first, but only without transparency: a grey picture with it must become bgra32,
  // or bgr24 where the output keeps no alpha.
  if (facts.rowFormat == CodecToRowFormat(CodecPixelGrey8) && !facts.alpha) return CodecPixelGrey8;
  if (alpha && alphaKept) return CodecPixelBgra32;
  return CodecPixelBgr24;
}

// The pixel format the output file stores, for an image of the given format.
CodecPixelFormat FileFormatFor(CodecPixelFormat image, CodecImageFormat file) {
  const uint32_t cls = CodecPixelClass(image);
  if (file == CodecFormatJpeg) {
    if (cls == 6) return CodecPixelGrey8;
    // The five yuv layouts named in Options.cpp go into the JPEG as they are, so the chroma layout
    // picked with --format survives. Other formats, bgr24 for instance, are stored as yuv420p.
    switch (image) {
      case 0x50001811:
      case 0x50001810:
      case 0x50001801:
      case 0x50001800:
      case 0x50001010:
        return image;
      default:
        return 0x50001811;  // 4:2:0
    }
  }
  if (cls == 6) return CodecPixelGrey8;
  // BMP is left out here, so a bgra32 picture is written to it through the last line, as bgr24.
  if (cls == 3 && file != CodecFormatBmp) return CodecPixelBgra32;
  return file == CodecFormatTiff ? CodecPixelRgb24 : CodecPixelBgr24;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // Without this case "/a.png" would give an empty folder name. "a.png" gives "." and "out/a.png"
  // gives "out".
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Output checks made before any decoding: the output must not be the input, nor a folder.
Failure CheckOutput(const std::string& input, const std::string& output) {
  std::error_code ec;
  if (std::filesystem::exists(output, ec)) {
    // Compares the files themselves and not their names, so another spelling of the path or a link
    // to the input is caught. If the comparison fails, the run goes on, and OpenInput reports an
    // input that is missing.
    if (std::filesystem::equivalent(input, output, ec) && !ec) {
      return Fail(kExitUsage, output + ": is the input file; it is never overwritten");
    }
    if (std::filesystem::is_directory(output, ec)) return Fail(kExitUsage, output + ": is a folder");
  }
  // No folder is ever created here, so a missing one is reported before time is spent on decoding.
  if (!std::filesystem::is_directory(FolderOf(output), ec)) {
    return Fail(kExitFailed, output + ": the folder " + FolderOf(output) + " does not exist");
  }
  return {};
}

// Encodes in memory and saves through the image-file facade's safe save: a temporary file next to
// the output, checked writes forced to the disk, then a rename, so that the output is either the
// whole new file or what it was before.
Failure WriteImage(CodecManager* manager, const CodecImage& image, const std::string& path,
                   CodecPixelFormat fileFormat, int32_t quality) {
  // ParseOptions has already refused output names for which this gives 0.
  const CodecImageFormat format = FormatFromExtension(path);
  // The encoder writes straight into the save's temporary file: no copy of the file in memory.
  MyApp::SafeFileWrite file(plat::Utf8ToWide(path).c_str());
  CodecStatus status = CodecOk;
  if (!MyApp::EncodeToFile(manager, format, image, quality, fileFormat, &file, &status)) {
    // Separates two kinds of failure: here the encoder refused the picture or the format pair, so
    // both formats are named. Write and stream errors, or a failure that left the status at
    // CodecOk, are described by the file object below.
    if (status != CodecOk && status != CodecWriteError && status != CodecStreamError) {
      return Fail(kExitFailed, path + ": encoding as " + FormatName(format) + " from " +
                                   PixelFormatText(image.format) + " to " + PixelFormatText(fileFormat) +
                                   " failed: " + Describe(status));
    }
    return Fail(kExitFailed, path + ": writing failed: " + file.ErrorText());
  }
  // The last step, reached only after a complete encode; each error return above leaves without
  // it.
  if (!file.Commit()) return Fail(kExitFailed, path + ": cannot put the file in place: " + file.ErrorText());
  return {};
}

// Copies the source rectangle into a new image of the wanted (turned) size, turned and mirrored.
Failure Transform(CodecManager* manager, Image* image, const CodecRect& sourceRect, int32_t width,
                  int32_t height, int32_t angle, int32_t flags) {
  // The result is built beside the source and swapped in only after success, so on failure *image
  // still holds the untouched picture.
  Image target;
  CodecImage* t = target.get();
  t->format = (**image).format;
  // width and height are the size before the turn, and a quarter turn exchanges them: 640x480 with
  // angle 90 makes a 480x640 target.
  t->width = (angle == 90 || angle == 270) ? height : width;
  t->height = (angle == 90 || angle == 270) ? width : height;
  CodecStatus status = CodecImageAllocPlanes(t);
  if (status != CodecOk)
    return Fail(kExitFailed, "cannot make a " + std::to_string(t->width) + "x" + std::to_string(t->height) +
                                 " image: " + Describe(status));
  const CodecRect targetRect{0, 0, t->width, t->height};
  // One call crops, scales, turns and mirrors, since the source rectangle is mapped onto the whole
  // target.
  status = CodecTransformImage(manager, image->get(), t, &sourceRect, &targetRect, angle, flags);
  if (status != CodecOk) return Fail(kExitFailed, "transform failed: " + Describe(status));
  image->Swap(target);
  return {};
}

// Turns the picture by a free angle through the public rotation (the image effect engine).
Failure Rotate(CodecManager* manager, Image* image, int32_t degrees, bool bilinear) {
  Image target;
  CodecImage* t = target.get();
  t->format = (**image).format;
  // The frame keeps its size at every angle, unlike in Transform, where a quarter turn swaps the
  // sides.
  t->width = (**image).width;
  t->height = (**image).height;
  CodecStatus status = CodecImageAllocPlanes(t);
  if (status != CodecOk) return Fail(kExitFailed, "cannot make the rotated image: " + Describe(status));
  status = CodecRotateImageSampled(manager, image->get(), t, degrees, bilinear ? 1 : 0);
  if (status != CodecOk)
    return Fail(kExitFailed, "rotating " + PixelFormatText(t->format) + " failed: " + Describe(status));
  image->Swap(target);
  return {};
}

// A region of a JPEG decoded band by band at the output scale, through a decode session: only the
// rows the region needs are decoded. The region is placed in a whole picture scaled by the same
// factor, as the decode loop expects its output region.
CodecStatus DecodeJpegRegion(CodecManager* manager, CodecStream* stream, const CodecRect& region,
                             int32_t outW, int32_t outH, CodecImage* image) {
  CodecStreamSeek(stream, CodecSeekStart, 0);
  CodecSession* session = nullptr;
  CodecStatus status = CodecSessionOpenDecoder(manager, stream, 0, &session);
  // The loop runs once; it exists so that each failing step can break to the shared cleanup, which
  // closes the session and rewinds the stream.
  do {
    if (status != CodecOk) break;
    int32_t source[2] = {0, 0};
    status = CodecSessionGetProperty(session, CodecPropImageSize, source, 8);
    if (status != CodecOk) break;
    // Both are above zero because ParseOptions demands W and H above zero, so the divisions below
    // are defined. The 64-bit type keeps the products from overflowing.
    const int64_t rw = region.right - region.left, rh = region.bottom - region.top;
    CodecRect out;
    // Example: region 100,50,200,100 sent to 100x50 has left = 100 * 100 / 200 = 50 and top = 50 *
    // 50 / 100 = 25, so out is {50, 25, 150, 75}.
    out.left = static_cast<int32_t>(int64_t{region.left} * outW / rw);
    out.top = static_cast<int32_t>(int64_t{region.top} * outH / rh);
    out.right = out.left + outW;
    out.bottom = out.top + outH;
    // Scales the whole picture by the same factor, rounded to nearest. With the region of the
    // example above, an 800x600 source gives 400x300.
    int32_t whole[2] = {static_cast<int32_t>((int64_t{source[0]} * outW * 2 + rw) / (rw * 2)),
                        static_cast<int32_t>((int64_t{source[1]} * outH * 2 + rh) / (rh * 2))};
    // The output region must not reach past the whole picture, so its right and bottom edges are
    // the least size allowed.
    whole[0] = std::max(whole[0], out.right);
    whole[1] = std::max(whole[1], out.bottom);
    status = CodecSessionSetProperty(session, CodecPropOutputRegion, &out, 16);
    if (status != CodecOk) break;
    status = CodecSessionSetProperty(session, CodecPropOutputSize, whole, 8);
    if (status != CodecOk) break;
    const int32_t bilinear = 2;
    // The result is not checked: interpolation affects quality only, and a session that refuses it
    // still decodes.
    CodecSessionSetProperty(session, CodecPropInterpolation, &bilinear, 4);
    // The caller must have set image->format; it fixes both the rows the session delivers and the
    // planes allocated below.
    const int32_t rowFormat = CodecToRowFormat(image->format);
    status = CodecSessionSetProperty(session, CodecPropOutputRowFormat, &rowFormat, 4);
    if (status != CodecOk) break;
    // The size has to be in place before the planes are allocated. It is that of the region alone,
    // not of the whole scaled picture.
    image->width = outW;
    image->height = outH;
    status = CodecImageAllocPlanes(image);
    if (status != CodecOk) break;
    const int32_t size[2] = {outW, outH};
    const int32_t offset[2] = {0, 0};
    // The offset is 0,0 because the image holds nothing but the region.
    status = CodecDecodeIntoImage(session, 1, 0, size, image, offset);
  } while (false);
  if (session != nullptr) CodecSessionClose(session);
  CodecStreamSeek(stream, CodecSeekStart, 0);
  return CodecNarrowStatus(status, kCodecAllowedDecode);
}

std::string SizeText(int32_t w, int32_t h) {
  return std::to_string(w) + "x" + std::to_string(h);
}

// One Exif value as text, by the form its slot stores.
std::string ExifValueText(CodecExifForm form, const std::vector<uint8_t>& v) {
  // Reads the low byte first: 2C 01 gives 0x012C = 300. Both readers return 0 when the value is
  // too short, so a truncated tag prints zeros and is never read past its end.
  const auto u16 = [&](size_t at) { return at + 2 <= v.size() ? uint32_t(v[at] | (v[at + 1] << 8)) : 0u; };
  const auto u32 = [&](size_t at) {
    uint32_t x = 0;
    // Copied bytewise because the position in the vector need not be aligned for a 32-bit read.
    if (at + 4 <= v.size()) std::memcpy(&x, &v[at], 4);
    return x;
  };
  std::string out;
  switch (form) {
    case CodecExifForm::Short:
    case CodecExifForm::SetOnlyShort:
      return std::to_string(u16(0));
    case CodecExifForm::Word:
    case CodecExifForm::Offset:
    case CodecExifForm::ReadOnlyWord:
      return std::to_string(u32(0));
    // Numerator and denominator are printed as stored, "1/125", without dividing, so a denominator
    // of 0 does no harm.
    case CodecExifForm::Rational:
      return std::to_string(u32(0)) + "/" + std::to_string(u32(4));
    // The cast brings back the sign: 0xFFFFFFFF prints as -1.
    case CodecExifForm::SRational:
      return std::to_string(static_cast<int32_t>(u32(0))) + "/" +
             std::to_string(static_cast<int32_t>(u32(4)));
    case CodecExifForm::Rational3:
      // Three fractions of eight bytes each, at 0, 8 and 16, as in "48/1 51/1 30/1".
      for (size_t i = 0; i < 3; ++i)
        out += (i ? " " : "") + std::to_string(u32(8 * i)) + "/" + std::to_string(u32(8 * i + 4));
      return out;
    case CodecExifForm::TwoShorts:
      return std::to_string(u16(0)) + " " + std::to_string(u16(2));
    case CodecExifForm::Byte:
      return v.empty() ? std::string() : std::to_string(v[0]);
    case CodecExifForm::Shorts:
      // Shows at most 32 numbers, since i counts bytes and stops at 64; an odd byte at the end is
      // dropped.
      for (size_t i = 0; i + 1 < v.size() && i < 64; i += 2) out += (i ? " " : "") + std::to_string(u16(i));
      return out;
    case CodecExifForm::Bytes4:
    case CodecExifForm::Blob:
      // Long values are cut to 32 bytes with the full length added: 40 bytes print as 32 hex pairs
      // and then " ... (40 bytes)".
      for (size_t i = 0; i < v.size() && i < 32; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", v[i]);
        out += (i ? " " : "") + std::string(hex);
      }
      if (v.size() > 32) out += " ... (" + std::to_string(v.size()) + " bytes)";
      return out;
    case CodecExifForm::Text: {
      // A comment may hold NULs inside its text: they are shown as \0, the closing ones dropped.
      size_t n = v.size();
      while (n > 0 && v[n - 1] == 0) --n;
      for (size_t i = 0; i < n; ++i) out += v[i] == 0 ? std::string("\\0") : std::string(1, char(v[i]));
      return "\"" + out + "\"";
    }
    case CodecExifForm::Char:
    case CodecExifForm::Date:
    case CodecExifForm::Id33:
    default:
      out.assign(v.begin(), v.end());
      // Ends the text at its first NUL. c_str() supplies a terminator of its own, so a value
      // stored without one is handled as well.
      out.resize(std::strlen(out.c_str()));
      return "\"" + out + "\"";
  }
}

// A JPEG's Exif facts, or with `all` every tag its record holds.
Failure PrintExif(CodecStream* stream, bool all) {
  CodecMetadata* meta = nullptr;
  if (CodecMetadataCreate(CodecAllocator{}, &meta) != CodecOk) return Fail(kExitFailed, "out of memory");
  CodecStreamSeek(stream, CodecSeekStart, 0);
  // The result is not looked at; whether there is Exif is asked for separately just below.
  CodecMetadataLoad(meta, stream);
  int32_t hasExif = 0;
  int32_t size = 4;
  if (CodecMetadataGetTag(meta, CodecMetaHasExif, &hasExif, &size) != CodecOk) hasExif = 0;
  std::printf("exif: %s\n", hasExif != 0 ? "yes" : "no");
  if (hasExif != 0) {
    uint16_t orientation = 0;
    // The size is passed by pointer and may be changed by a call, so it is set anew before each
    // read to match the buffer.
    size = 2;
    if (CodecMetadataGetTag(meta, 274, &orientation, &size) == CodecOk)
      std::printf("orientation: %u\n", orientation);
    int32_t thumb[2] = {0, 0};
    size = 8;
    if (CodecMetadataGetTag(meta, CodecMetaThumbnailSize, thumb, &size) == CodecOk && thumb[0] > 0) {
      std::printf("thumbnail: %s\n", SizeText(thumb[0], thumb[1]).c_str());
    }
    static constexpr struct {
      uint32_t tag;
      const char* label;
    } kTexts[] = {{271, "make"}, {272, "model"}, {306, "date"}, {36867, "date taken"}};
    for (const auto& t : kTexts) {
      int32_t length = 0;
      // A null buffer asks for the length only. Empty texts and those over 4096 bytes are passed
      // over, so a damaged length cannot cause a huge allocation.
      if (CodecMetadataGetTag(meta, t.tag, nullptr, &length) != CodecOk || length <= 0 || length > 4096)
        continue;
      std::string text(static_cast<size_t>(length), '\0');
      if (CodecMetadataGetTag(meta, t.tag, text.data(), &length) != CodecOk) continue;
      // The stored length may include closing NULs, which would otherwise count as part of the
      // text.
      text.resize(std::strlen(text.c_str()));
      if (!text.empty()) std::printf("%s: %s\n", t.label, text.c_str());
    }
  }
  if (hasExif != 0 && all) {
    for (int32_t i = 0; i < kExifSlotCount; ++i) {
      const CodecExifSlotInfo* slot = CodecExifSlotOf(i);
      // Slots numbered 0xFFFF0000 and up are left out of the listing; tag numbers in an Exif
      // record are 16 bits wide.
      if (slot == nullptr || slot->tag >= 0xFFFF0000u) continue;
      int32_t length = 0;
      // Asks for the length first, as for the texts above, here with a limit of one mebibyte per
      // value.
      if (CodecMetadataGetTag(meta, slot->tag, nullptr, &length) != CodecOk || length <= 0 ||
          length > (1 << 20))
        continue;
      std::vector<uint8_t> value(static_cast<size_t>(length));
      if (CodecMetadataGetTag(meta, slot->tag, value.data(), &length) != CodecOk) continue;
      // Keeps only the bytes the second call reports. The floor of 0 matters because a negative
      // length turned into size_t would ask for an enormous vector.
      value.resize(static_cast<size_t>(std::max(0, length)));
      // Tags 0 to 28 are the GPS record's.
      std::printf("%s 0x%04x: %s\n", slot->tag <= 28 ? "gps tag" : "tag", slot->tag,
                  ExifValueText(slot->form, value).c_str());
    }
  }
  // Every run that created the object comes through here, because the loops above skip a bad tag
  // with continue and do not return.
  CodecMetadataDestroy(meta);
  return {};
}

// True when the stream starts with a JPEG's start-of-image marker.
bool StartsAsJpeg(CodecStream* stream) {
  uint8_t head[2] = {0, 0};
  CodecStreamSeek(stream, CodecSeekStart, 0);
  // A file shorter than two bytes fails the count test, so the zeros in head are not taken for
  // data.
  const bool jpeg = CodecStreamRead(stream, head, 2) == 2 && head[0] == 0xFF && head[1] == 0xD8;
  CodecStreamSeek(stream, CodecSeekStart, 0);
  return jpeg;
}

Failure RunInfo(CodecManager* manager, const Options& o) {
  Stream stream;
  if (Failure f = OpenInput(o.input, &stream); f.exitCode != 0) return f;
  CodecImageInfo info{};
  if (Failure f = ReadInfo(manager, o.input, stream.get(), &info); f.exitCode != 0) {
    // A JPEG with its Exif but no image data (a camera's metadata-only file): the Exif it holds
    // is still shown.
    if (!StartsAsJpeg(stream.get())) return f;
    std::printf("format: JPEG\n");
    std::printf("image: none (%s)\n", f.message.c_str());
    if (Failure e = PrintExif(stream.get(), o.listExif); e.exitCode != 0) return e;
    // The facts have gone to standard output, yet the run still ends with status 1, so that
    // scripts notice the missing picture.
    return Fail(kExitFailed, o.input + ": the file holds no image data");
  }
  const DecoderFacts facts = ReadDecoderFacts(manager, stream.get());
  const CodecRowFormat native = facts.rowFormat;
  const int32_t passes = facts.passes;

  std::printf("format: %s\n", FormatName(info.format));
  std::printf("size: %s\n", SizeText(info.width, info.height).c_str());
  std::printf("bits per pixel: %d\n", info.bitsPerPixel);
  if (native != 0) {
    std::printf("decoder row format: %d = %s\n", native, PixelFormatText(CodecFromRowFormat(native)).c_str());
  } else {
    std::printf("decoder row format: none (no decoder opens the file)\n");
  }
  // Only GIF gets this line; flags 3 and 2 have words of their own, and other values print "not
  // read".
  if (info.format == CodecFormatGif) {
    std::printf("frames: %s\n", info.flags == 3 ? "several" : info.flags == 2 ? "one" : "not read");
  }
  if (info.format == CodecFormatPng && passes > 0) std::printf("interlace passes: %d\n", passes);
  // Other formats end here, so --exif adds nothing for them.
  if (info.format != CodecFormatJpeg) return {};
  return PrintExif(stream.get(), o.listExif);
}

Failure RunDecode(CodecManager* manager, const Options& o) {
  const CodecImageFormat outputFormat = FormatFromExtension(o.output);
  // Done before the input is opened, so a bad output name costs no decoding.
  if (Failure f = CheckOutput(o.input, o.output); f.exitCode != 0) return f;
  Stream stream;
  if (Failure f = OpenInput(o.input, &stream); f.exitCode != 0) return f;
  CodecImageInfo info{};
  if (Failure f = ReadInfo(manager, o.input, stream.get(), &info); f.exitCode != 0) return f;
  if (Failure f = CheckPixelLimit(o.input, info); f.exitCode != 0) return f;

  CodecRect region{0, 0, info.width, info.height};
  if (o.hasRegion) {
    region = o.region;
    // ParseOptions could check only signs and limits; here the picture's size is known.
    if (!CodecRectIsValid(region, info.width, info.height)) {
      return Fail(kExitUsage, "the region " + std::to_string(region.left) + "," + std::to_string(region.top) +
                                  "," + SizeText(region.right - region.left, region.bottom - region.top) +
                                  " does not lie inside the " + SizeText(info.width, info.height) + " image");
    }
  }
  int32_t outW = 0, outH = 0;
  // The size options apply to the region and not to the whole picture: --scale 1/2 on a 200x100
  // region gives 100x50.
  OutputSize(o, region.right - region.left, region.bottom - region.top, &outW, &outH);
  if (CodecExceedsPixelLimit(outW, outH)) {
    return Fail(kExitUsage, "the output size " + SizeText(outW, outH) +
                                " is too large for the pixel limit (" + std::to_string(CodecGetPixelLimit()) +
                                " pixels)");
  }
  // The decoder is questioned only when no --format was given.
  const CodecPixelFormat format =
      o.hasFormat ? o.format : NaturalFormat(info, ReadDecoderFacts(manager, stream.get()), outputFormat);
  int32_t angle = 0, flags = 0;
  OrientationTransform(o.orientation, &angle, &flags);

  Image image;
  image.get()->format = format;
  CodecStatus status = CodecOk;
  bool transformed = false;
  // Three roads follow: the whole picture decoded at the output size, a JPEG region through a
  // session, or a full decode that is cut afterwards.
  if (!o.hasRegion) {
    image.get()->width = outW;
    image.get()->height = outH;
    status = CodecDecodeImage(manager, stream.get(), 0, image.get());
  } else if (info.format == CodecFormatJpeg) {
    status = DecodeJpegRegion(manager, stream.get(), region, outW, outH, image.get());
  } else {
    // Other decoders read whole pictures: the region is cut out (and scaled and turned) afterwards.
    status = CodecDecodeImage(manager, stream.get(), 0, image.get());
    if (status == CodecOk) {
      if (Failure f = Transform(manager, &image, region, outW, outH, angle, flags); f.exitCode != 0) return f;
      // Transform has applied the orientation along with the cut, so the general step below must
      // not turn the picture again.
      transformed = true;
    }
  }
  if (status != CodecOk) {
    return Fail(kExitFailed, o.input + ": decoding " + FormatName(info.format) + " into " +
                                 PixelFormatText(format) + " at " + SizeText(outW, outH) + " failed: " +
                                 Describe(status) + RefusalDetail(o.input, info.format, status));
  }
  // The first two roads still need their orientation undone. With no turn and no mirroring the
  // copy is skipped.
  if (!transformed && (angle != 0 || flags != 0)) {
    const CodecRect whole{0, 0, (*image).width, (*image).height};
    if (Failure f = Transform(manager, &image, whole, (*image).width, (*image).height, angle, flags);
        f.exitCode != 0) {
      return f;
    }
  }
  // Comes after the orientation, so the degrees are counted from the upright picture.
  if (o.rotate != 0) {
    if (Failure f = Rotate(manager, &image, o.rotate, o.bilinear); f.exitCode != 0) return f;
  }
  // For decode, --format chose the pixels in memory; what the file stores is derived from it:
  // yuv420p written to PNG is stored as bgr24.
  return WriteImage(manager, *image, o.output, FileFormatFor(format, outputFormat), o.quality);
}

// convert and encode: the whole picture, decoded in a format that keeps what it holds, written in
// the format the output's extension (and for encode the --format option) asks.
Failure RunConvert(CodecManager* manager, const Options& o) {
  const CodecImageFormat outputFormat = FormatFromExtension(o.output);
  if (Failure f = CheckOutput(o.input, o.output); f.exitCode != 0) return f;
  Stream stream;
  if (Failure f = OpenInput(o.input, &stream); f.exitCode != 0) return f;
  CodecImageInfo info{};
  if (Failure f = ReadInfo(manager, o.input, stream.get(), &info); f.exitCode != 0) return f;
  if (Failure f = CheckPixelLimit(o.input, info); f.exitCode != 0) return f;
  // Even when encode names a --format, the picture is first decoded in its natural format, and the
  // encoder does the conversion.
  const CodecPixelFormat format = NaturalFormat(info, ReadDecoderFacts(manager, stream.get()), outputFormat);
  Image image;
  image.get()->format = format;
  const CodecStatus status = CodecDecodeImage(manager, stream.get(), 0, image.get());
  if (status != CodecOk) {
    return Fail(kExitFailed, o.input + ": decoding " + std::string(FormatName(info.format)) + " failed: " +
                                 Describe(status) + RefusalDetail(o.input, info.format, status));
  }
  // ParseOptions refuses --format for convert, so that command always takes the derived format.
  // For encode, "--format yuv422p" reaches the encoder as 0x50001810.
  const CodecPixelFormat fileFormat =
      (o.command == Command::Encode && o.hasFormat) ? o.format : FileFormatFor(format, outputFormat);
  return WriteImage(manager, *image, o.output, fileFormat, o.quality);
}

}  // namespace

int main(int argc, char** argv) {
  const toolcli::Tool tool{"codecimg", UsageText(), "", {}, true};
  // Shared options are handled first; any result but kGoOn is already the exit status.
  if (const int rc = toolcli::StandardOptions(argc, argv, tool); rc != toolcli::kGoOn) return rc;
  std::vector<std::string> args(argv + 1, argv + argc);
  // "help" is answered here because ParseOptions would call it an unknown command.
  if (!args.empty() && args[0] == "help") {
    std::fputs(toolcli::HelpText(tool).c_str(), stdout);
    return 0;
  }
  if (args.empty()) return toolcli::UsageError(tool, "expected a command: info, decode, convert or encode");
  Options options;
  // The whole command line is checked before the codec components are set up.
  const std::string error = ParseOptions(args, &options);
  if (!error.empty()) return toolcli::UsageError(tool, error);
  // Declared outside the Run functions, so it outlives the streams and images they create, which
  // are gone when they return.
  Manager manager;
  if (manager.get() == nullptr) {
    std::fprintf(stderr, "codecimg: cannot set up the codec components\n");
    return kExitFailed;
  }
  Failure result;
  switch (options.command) {
    case Command::Info:
      result = RunInfo(manager.get(), options);
      break;
    case Command::Decode:
      result = RunDecode(manager.get(), options);
      break;
    case Command::Convert:
    // Both share one function, which looks at the command again only to decide about --format.
    case Command::Encode:
      result = RunConvert(manager.get(), options);
      break;
  }
  if (result.exitCode != 0) {
    // Errors go to standard error, so they do not mix with what info prints on standard output.
    std::fprintf(stderr, "codecimg: %s\n", result.message.c_str());
    return result.exitCode;
  }
  return 0;
}
