// imagefxtool: applies one effect of the image effect engine, by id and parameter words, to a photo
// and writes the result. The photo is decoded into the pixel format asked (the codec's formats, or
// the semi-planar nv21 / nv12 made here from 24-bit pixels), the effect runs on it whole or in bands
// of rows, and the result is written as 24-bit pixels in the format of the output's extension.
//
//   imagefxtool --list
//   imagefxtool IN OUT --effect 0x2D00 [--params 4,...] [--bytes N] [--format F] [--bands ROWS]
//               [--aux FILE [--aux-at X,Y]] [--mask FILE [--mask-at X,Y]]
//
// Exit status: 0 done, 1 the file or the effect failed, 2 bad command line.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/BuiltinRegistry.h"
#include "codec/CodecImageApi.h"
#include "codec/facade/SaveSupport.h"
#include "imagefx/EffectTable.h"
#include "imagefx/ImageEffect.h"
#include "platform/Text.h"
#include "tools/codec/Options.h"
#include "tools/common/ToolCli.h"

namespace {

constexpr int kExitFailed = 1;
// This tool handles these two formats itself: Load fills them from 24-bit pixels and Run turns
// them back with SemiPlanarToBgr, so neither code is passed to the decoder or to CodecResizeImage.
constexpr uint32_t kNv21 = 0x70000002, kNv12 = 0x70000003;

const char* kUsage =
    "Usage: imagefxtool --list\n"
    "       imagefxtool IN OUT --effect ID [--params P0,P1,...] [--bytes N] [--format F] [--bands ROWS]\n"
    "                   [--aux FILE [--aux-at X,Y]] [--mask FILE [--mask-at X,Y]]\n"
    "Applies one effect of the image effect engine to a photo and writes the result in the format of\n"
    "OUT's extension.\n"
    "--effect: the effect id (0x1100..0x7B00; --list names them); --params: the parameter block as\n"
    "  int32 words (default none); --bytes: the block's size when it is not 4 x the words given;\n"
    "--format: the pixel format the effect runs on: bgr24 (default), rgb24, bgra32, rgba32, rgb565,\n"
    "  grey8, yuv420p, nv21, nv12, or a code; --bands: apply in bands of ROWS rows (default whole).\n"
    "--aux: the second image of the blend toward an image (0x1100), in the same pixel format, its\n"
    "  top-left pixel at X,Y of the photo (default 0,0); --mask: a mask for either blend (0x1100,\n"
    "  0x1200), read as grey (255 keeps the photo), at X,Y. The photo stays where they do not reach.\n"
    "Effects not built yet answer \"unsupported\".\n";

// Returns the code it was given, so Run can print a message and leave in one return statement;
// Load ignores the result and calls it for the message alone.
int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "imagefxtool: %s\n", message.c_str());
  return code;
}

// Accepts decimal or 0x-prefixed hex and only when the whole text is consumed: "12a", "" and a
// bare "0x" all fail. *out is written on success only, so a caller's default survives a bad
// number.
bool ParseNumber(const std::string& text, int64_t* out) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  if (begin == end) return false;
  int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value, hex ? 16 : 10);
  if (ec != std::errc() || ptr != end) return false;
  *out = value;
  return true;
}

// Appends to *out without clearing it, so a repeated --params adds to the words before it. An
// empty item fails in ParseNumber, which refuses "", "4," and "4,,5" alike.
bool ParseWords(const std::string& text, std::vector<int32_t>* out) {
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    int64_t v = 0;
    // The range spans both signed and unsigned 32-bit words, so a parameter with its top bit set
    // can be written in hex: 0xFFFFFFFF passes and is stored as -1, the same as writing -1.
    if (!ParseNumber(text.substr(start, comma - start), &v) || v < INT32_MIN || v > UINT32_MAX) return false;
    out->push_back(static_cast<int32_t>(static_cast<uint32_t>(v)));
    if (out->size() > 66) return false;
    start = comma + 1;
  }
  return true;
}

// The parsed command line. After ParseOptions succeeds, bytes is no longer negative and params
// holds enough words to cover it; bands of 0 means the whole image at once.
struct Options {
  std::string input, output;
  uint32_t effect = 0;
  std::vector<int32_t> params;
  int32_t bytes = -1;
  uint32_t format = CodecPixelBgr24;
  int32_t bands = 0;
  std::string aux, mask;  // the auxiliary images' files (empty: none)
  int32_t auxAt[2] = {0, 0}, maskAt[2] = {0, 0};
};

// Exactly two words are needed. Each must lie within 2^24 of zero on either side; widening to 64
// bits first keeps abs defined for INT32_MIN.
bool ParsePlace(const std::string& text, int32_t at[2]) {
  std::vector<int32_t> words;
  if (!ParseWords(text, &words) || words.size() != 2) return false;
  at[0] = words[0];
  at[1] = words[1];
  return std::abs(int64_t{at[0]}) <= 1 << 24 && std::abs(int64_t{at[1]}) <= 1 << 24;
}

// Returns an empty string on success, otherwise the message for the usage error. Checks that
// involve several options wait until the loop has ended, so options and file names may come in any
// order.
std::string ParseOptions(const std::vector<std::string>& args, Options* o) {
  std::vector<std::string> files;
  bool haveEffect = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only a leading "--" marks an option, so a name such as "-photo.jpg" counts as a file.
    if (a.rfind("--", 0) != 0) {
      files.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) return "option " + a + " needs a value";
    // The next argument is taken as the value whatever it looks like, which lets negative values
    // such as "--aux-at -8,4" through.
    const std::string& v = args[++i];
    int64_t n = 0;
    if (a == "--effect") {
      if (!ParseNumber(v, &n) || n <= 0 || n > 0xFFFF) return "bad --effect \"" + v + "\"";
      o->effect = uint32_t(n);
      haveEffect = true;
    } else if (a == "--params") {
      if (!ParseWords(v, &o->params))
        return "bad --params \"" + v + "\" (want up to 66 comma-separated int32)";
    } else if (a == "--bytes") {
      // The upper limit matches the 66 words ParseWords allows: 66 x 4 = 264 bytes.
      if (!ParseNumber(v, &n) || n < 0 || n > 264) return "bad --bytes \"" + v + "\" (want 0..264)";
      o->bytes = int32_t(n);
    } else if (a == "--format") {
      if (v == "nv21")
        o->format = kNv21;
      else if (v == "nv12")
        o->format = kNv12;
      else if (!codecimg::ParsePixelFormat(v, &o->format))
        return "unknown pixel format \"" + v + "\"";
    } else if (a == "--aux" || a == "--mask") {
      (a == "--aux" ? o->aux : o->mask) = v;
    } else if (a == "--aux-at" || a == "--mask-at") {
      if (!ParsePlace(v, a == "--aux-at" ? o->auxAt : o->maskAt))
        return "bad " + a + " \"" + v + "\" (want X,Y)";
    } else if (a == "--bands") {
      if (!ParseNumber(v, &n) || n < 1 || n > 1 << 20) return "bad --bands \"" + v + "\"";
      o->bands = int32_t(n);
    } else {
      return "unknown option " + a;
    }
  }
  if (files.size() != 2) return "give an input and an output file";
  if (!haveEffect) return "--effect is needed";
  if (codecimg::FormatFromExtension(files[1]) == 0)
    return "cannot tell the output format of \"" + files[1] + "\"";
  // The effect reads bytes from params.data(), so a longer block is padded with zero words,
  // rounded up: one word given with --bytes 10 becomes (10 + 3) / 4 = 3 words. This must precede
  // the next line, which replaces the -1 that stands for "not given" by the size of the words.
  if (o->bytes > int32_t(o->params.size() * 4)) o->params.resize(size_t(o->bytes + 3) / 4, 0);
  if (o->bytes < 0) o->bytes = int32_t(o->params.size() * 4);
  o->input = files[0];
  o->output = files[1];
  return {};
}

std::string Describe(int32_t status) {
  switch (status) {
    case 2:
      return "bad argument (2)";
    case 3:
      return "unsupported (3)";
    case 4:
      return "out of memory (4)";
    default:
      return "status " + std::to_string(status);
  }
}

// Owns the planes of one CodecImage and frees them on destruction if any were allocated. It cannot
// be copied, because two copies would free the same planes.
class Image {
 public:
  Image() = default;
  ~Image() {
    if (image_.plane[0] != nullptr) CodecImageFreePlanes(&image_);
  }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  CodecImage* get() { return &image_; }

 private:
  CodecImage image_{};
};

uint8_t Clamp(int32_t v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// 24-bit B, G, R <-> semi-planar full-range YUV 4:2:0 (chroma of each pair from its top-left pixel),
// the conversions of the engine's YUV kernels.
void BgrToSemiPlanar(const CodecImage& bgr, CodecImage* yuv) {
  // The luma weights add up to 1024, so the shift by 10 keeps white at 255. The blue-difference
  // weights cancel on grey, which leaves the 128 that stands for no colour.
  for (int32_t y = 0; y < bgr.height; ++y)
    for (int32_t x = 0; x < bgr.width; ++x) {
      const uint8_t* p = bgr.plane[0] + size_t(y) * bgr.pitch[0] + size_t(x) * 3;
      const int32_t b = p[0], g = p[1], r = p[2];
      yuv->plane[0][size_t(y) * yuv->pitch[0] + x] = Clamp((306 * r + 601 * g + 117 * b) >> 10);
      // One chroma pair serves a 2 x 2 block, written from its even row and column. Indexing by x
      // rather than x / 2 steps over the interleaved partner byte; which of the two comes first is
      // settled by the plane pointers, so the same code serves nv21 and nv12.
      if ((x & 1) == 0 && (y & 1) == 0) {
        yuv->plane[1][size_t(y >> 1) * yuv->pitch[1] + x] =
            Clamp(((512 * b - 339 * g - 173 * r) >> 10) + 128);
        yuv->plane[2][size_t(y >> 1) * yuv->pitch[2] + x] = Clamp(((512 * r - 428 * g - 83 * b) >> 10) + 128);
      }
    }
}

void SemiPlanarToBgr(const CodecImage& yuv, CodecImage* bgr) {
  for (int32_t y = 0; y < yuv.height; ++y)
    for (int32_t x = 0; x < yuv.width; ++x) {
      const int32_t l = yuv.plane[0][size_t(y) * yuv.pitch[0] + x];
      const int32_t u = yuv.plane[1][size_t(y >> 1) * yuv.pitch[1] + (x & ~1)];
      const int32_t v = yuv.plane[2][size_t(y >> 1) * yuv.pitch[2] + (x & ~1)];
      uint8_t* p = bgr->plane[0] + size_t(y) * bgr->pitch[0] + size_t(x) * 3;
      // The constants combine the chroma offset of 128 with half a unit for rounding: 183296 =
      // 1436 x 128 - 512. Neutral chroma therefore returns the luma: l = 100 gives (102400 + 512)
      // >> 10 = 100.
      p[2] = Clamp((1024 * l + 1436 * v - 183296) >> 10);
      p[1] = Clamp((1024 * l - 352 * u - 731 * v + 139136) >> 10);
      p[0] = Clamp((1024 * l + 1815 * u - 231808) >> 10);
    }
}

// Format and size have to be set before CodecImageAllocPlanes, which gets nothing but the image to
// work from. The planes belong to the image, so the caller's Image frees them.
int32_t Allocate(CodecImage* image, uint32_t format, int32_t w, int32_t h) {
  image->format = format;
  image->width = w;
  image->height = h;
  return CodecImageAllocPlanes(image);
}

// The auxiliary images of a blend and their places; null images when not given.
struct AuxImages {
  CodecImage* image = nullptr;
  CodecImage* mask = nullptr;
  int32_t imageAt[2] = {0, 0}, maskAt[2] = {0, 0};
};

ImageEffectPlanes PlanesOf(const CodecImage& image) {
  ImageEffectPlanes p{};
  for (int i = 0; i < 3; ++i) {
    p.pitch[i] = image.pitch[i];
    p.plane[i] = image.plane[i];
  }
  return p;
}

// Whole image or bands: each band's output rows follow the previous band's. With auxiliary images
// (a blend, whose output never lags its input) each band is written in place, where the images
// reach.
int32_t ApplyEffect(ImageEffect* effect, CodecImage* target, CodecImage* source, int32_t bands,
                    const AuxImages& aux) {
  const bool semiPlanar = source->format == kNv21 || source->format == kNv12;
  const bool planar = (source->format >> 28) == 5;
  // The number of image rows that share one chroma row: 2 for the semi-planar formats and for
  // planar codes whose low digit is 1, otherwise 1. planesAt divides by it to find where a band
  // starts in planes 1 and 2.
  const int32_t chromaRows = semiPlanar || (planar && (source->format & 0xF) == 1) ? 2 : 1;
  auto planesAt = [&](CodecImage* img, int32_t row) {
    ImageEffectPlanes p{};
    for (int i = 0; i < 3; ++i) {
      p.pitch[i] = img->pitch[i];
      if (img->plane[i] != nullptr)
        p.plane[i] = img->plane[i] + int64_t(i == 0 ? row : row / chromaRows) * img->pitch[i];
    }
    return p;
  };
  const int32_t step = bands > 0 ? bands : source->height;
  // The row of the target where the next band's output begins. It can trail the source row, since
  // an effect may write fewer rows than it was given.
  int32_t next = 0;
  for (int32_t top = 0; top < source->height; top += step) {
    const bool inPlace = aux.image != nullptr || aux.mask != nullptr;
    // The band is rows top up to but not including bottom, the last one cut at the image height:
    // 100 rows in bands of 40 give 0-40, 40-80 and 80-100.
    ImageEffectAuxRect r{{0, top, source->width, std::min(top + step, source->height)},
                         aux.imageAt[0],
                         aux.imageAt[1],
                         aux.maskAt[0],
                         aux.maskAt[1]};
    const ImageEffectPlanes t = planesAt(target, inPlace ? top : next), s = planesAt(source, top);
    const ImageEffectPlanes a = aux.image ? PlanesOf(*aux.image) : ImageEffectPlanes{};
    const ImageEffectPlanes m = aux.mask ? PlanesOf(*aux.mask) : ImageEffectPlanes{};
    const int32_t status =
        ImageEffectApplyAux(effect, &t, &s, aux.image ? &a : nullptr, aux.mask ? &m : nullptr, &r);
    if (status != ImageEffectOk) return status;
    // The rectangle is read back after the call, and its bottom row is where the following band's
    // output starts. An empty rectangle leaves the write position where it was.
    if (r.band.bottom > r.band.top) next = r.band.bottom;
  }
  return ImageEffectOk;
}

// Every plane row of `from` into `to` (the same format and size).
void CopyPlanes(const CodecImage& from, CodecImage* to) {
  const bool semiPlanar = from.format == kNv21 || from.format == kNv12;
  const bool halfRows = semiPlanar || ((from.format >> 28) == 5 && (from.format & 0xF) == 1);
  // Rounded up, so an odd height keeps its last chroma row: 5 rows need 3.
  const int32_t chromaRows = halfRows ? (from.height + 1) / 2 : from.height;
  for (int32_t y = 0; y < from.height; ++y)
    std::memcpy(to->plane[0] + int64_t{y} * to->pitch[0], from.plane[0] + int64_t{y} * from.pitch[0],
                size_t(std::min(from.pitch[0], to->pitch[0])));
  for (int p = 1; p < 3; ++p) {
    if (from.plane[p] == nullptr) continue;
    // Semi-planar chroma: one interleaved row from the earlier of the two pointers.
    if (semiPlanar && from.plane[p] > from.plane[3 - p]) continue;
    for (int32_t y = 0; y < chromaRows; ++y)
      std::memcpy(to->plane[p] + int64_t{y} * to->pitch[p], from.plane[p] + int64_t{y} * from.pitch[p],
                  size_t(std::min(from.pitch[p], to->pitch[p])));
  }
}

// A photo decoded into `format` (the semi-planar ones made here from 24-bit pixels): the image in
// `decoded` or in `converted`, or null after a message.
CodecImage* Load(CodecManager* manager, const std::string& path, uint32_t format, Image* decoded,
                 Image* converted) {
  // The stream is closed right after decoding and before the status is looked at, so both outcomes
  // release it. The returned pointer refers to one of the caller's two Image objects, which must
  // outlive its use.
  CodecStream* stream = CodecStreamOpenFile(plat::Utf8ToWide(path).c_str(), CodecStreamModeRead);
  if (stream == nullptr) {
    Fail(kExitFailed, path + ": cannot open");
    return nullptr;
  }
  const bool semiPlanar = format == kNv21 || format == kNv12;
  // The format set here is the request to the decoder; for nv21 and nv12 that is bgr24, converted
  // further down.
  decoded->get()->format = semiPlanar ? CodecPixelBgr24 : format;
  const int32_t status = CodecDecodeImage(manager, stream, 0, decoded->get());
  CodecStreamClose(stream);
  if (status != CodecOk) {
    Fail(kExitFailed, path + ": decoding failed: " + Describe(status));
    return nullptr;
  }
  if (!semiPlanar) return decoded->get();
  if (Allocate(converted->get(), format, decoded->get()->width, decoded->get()->height) != CodecOk) {
    Fail(kExitFailed, "no memory for the image");
    return nullptr;
  }
  BgrToSemiPlanar(*decoded->get(), converted->get());
  return converted->get();
}

int Run(const Options& o) {
  CodecManager* manager = nullptr;
  if (CodecManagerCreate(CodecAllocator{}, &manager) != CodecOk) return Fail(kExitFailed, "no codec manager");
  // Declared before the Image objects below, so it is destroyed after them: their planes are freed
  // while the manager still exists. It also covers the early returns.
  struct ManagerGuard {
    CodecManager* m;
    ~ManagerGuard() { CodecManagerDestroy(m); }
  } guard{manager};
  if (CodecRegisterBuiltinComponents(manager, 3) != CodecOk) return Fail(kExitFailed, "no codec components");

  Image decoded, converted, auxDecoded, auxConverted, maskDecoded, maskConverted;
  CodecImage* src = Load(manager, o.input, o.format, &decoded, &converted);
  if (src == nullptr) return kExitFailed;
  const int32_t w = src->width, h = src->height;
  AuxImages aux;
  if (!o.aux.empty() && (aux.image = Load(manager, o.aux, o.format, &auxDecoded, &auxConverted)) == nullptr)
    return kExitFailed;
  // The mask is read as grey whatever --format says, while the second image takes the photo's own
  // format.
  if (!o.mask.empty() &&
      (aux.mask = Load(manager, o.mask, CodecPixelGrey8, &maskDecoded, &maskConverted)) == nullptr)
    return kExitFailed;
  std::copy(o.auxAt, o.auxAt + 2, aux.imageAt);
  std::copy(o.maskAt, o.maskAt + 2, aux.maskAt);

  Image target, bgr;
  if (Allocate(target.get(), o.format, w, h) != CodecOk) return Fail(kExitFailed, "no memory for the image");
  // A blend writes only where its auxiliary images reach: the photo stays elsewhere.
  if (aux.image != nullptr || aux.mask != nullptr) CopyPlanes(*src, target.get());

  const ImageEffectGeometry g{o.format, w, h};
  const ImageEffectGeometry ga{o.format, aux.image ? aux.image->width : 0, aux.image ? aux.image->height : 0};
  const ImageEffectGeometry gm{CodecPixelGrey8, aux.mask ? aux.mask->width : 0,
                               aux.mask ? aux.mask->height : 0};
  // The descriptor points into o.params and does not copy it; o outlives the effect, which is
  // destroyed in this function.
  const ImageEffectDesc desc{o.effect, o.params.empty() ? nullptr : o.params.data(), o.bytes};
  const ImageEffectDescList list{&desc, 1, 0};
  ImageEffect* effect = nullptr;
  int32_t status =
      ImageEffectBuild(&g, &g, aux.image ? &ga : nullptr, aux.mask ? &gm : nullptr, &list, &effect);
  if (status != ImageEffectOk) return Fail(kExitFailed, "creating the effect failed: " + Describe(status));
  status = ApplyEffect(effect, target.get(), src, o.bands, aux);
  // The effect is released before the status is tested, so a failed run does not leak it.
  ImageEffectDestroy(effect);
  if (status != ImageEffectOk) return Fail(kExitFailed, "applying the effect failed: " + Describe(status));

  // The encoder is given bgr24 in every case. Both images have the same size, so CodecResizeImage
  // serves here purely as a pixel format conversion.
  if (Allocate(bgr.get(), CodecPixelBgr24, w, h) != CodecOk)
    return Fail(kExitFailed, "no memory for the image");
  if (o.format == kNv21 || o.format == kNv12)
    SemiPlanarToBgr(*target.get(), bgr.get());
  else if ((status = CodecResizeImage(manager, target.get(), bgr.get())) != CodecOk)
    return Fail(kExitFailed, "converting the result failed: " + Describe(status));
  MyApp::SafeFileWrite file(plat::Utf8ToWide(o.output).c_str());
  // Commit runs only after a successful encode, and its own failure is reported like an encoding
  // failure.
  if (!MyApp::EncodeToFile(manager, codecimg::FormatFromExtension(o.output), *bgr.get(), 92, CodecPixelBgr24,
                           &file) ||
      !file.Commit())
    return Fail(kExitFailed, o.output + ": writing failed: " + file.ErrorText());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const toolcli::Tool tool{"imagefxtool", kUsage, "", {}, true};
  if (const int rc = toolcli::StandardOptions(argc, argv, tool); rc != toolcli::kGoOn) return rc;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return toolcli::UsageError(tool, "expected --list, or an input, an output and --effect");
  // --list is recognised only as the first argument; anywhere else ParseOptions treats it as an
  // unknown option or one lacking a value.
  if (args[0] == "--list") {
    int32_t count = 0;
    const EffectIdEntry* entries = EffectEntries(&count);
    for (int32_t i = 0; i < count; ++i) {
      const EffectIdEntry& e = entries[i];
      // The temporary string made by std::to_string lives until the end of the printf statement,
      // so its c_str() stays valid for the call. An entry with a null row is listed as not built.
      std::printf("0x%04X  %-28s %s  %s\n", e.id, e.name,
                  e.paramBytes < 0 ? "no parameters" : (std::to_string(e.paramBytes) + " bytes").c_str(),
                  e.row != nullptr ? "" : "(not built yet)");
    }
    return 0;
  }
  Options options;
  const std::string error = ParseOptions(args, &options);
  if (!error.empty()) return toolcli::UsageError(tool, error);
  return Run(options);
}
