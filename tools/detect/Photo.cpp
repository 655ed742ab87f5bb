/*
 * Decodes PNG and JPEG files into packed RGB, writes PNG files and runs the face detector once
 * over a photo. DetectInPhoto builds the input image, creates a detector in a local memory block,
 * writes the settings' overrides into its state, detects, and copies the results out before
 * releasing it. The image, the trace and the result are views onto local buffers, so those buffers
 * have to stay alive and unresized until the run is over. The oracle settings reach the detector
 * through a callback that can overturn its verdicts.
 */
#include "tools/detect/Photo.h"

#include <png.h>
#include <stdio.h>
#include <string.h>
#include <turbojpeg.h>

#include "codec/CodecImageApi.h"
#include "codec/CodecTypes.h"
#include "codec/engineio/EngineData.h"
#include "codec/facade/SaveSupport.h"
#include "engine/detect/Detector.h"
#include "engine/detect/I420Photo.h"
#include "platform/Text.h"

namespace {

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart. On
  // an error the bytes read so far stay in the vector.
  const bool ok = !ferror(f);
  fclose(f);
  return ok;
}

int32_t Degrees(int32_t roll) {
  static const int32_t kDegrees[13] = {0, 0, 90, 270, 180, 30, 60, 120, 150, 210, 240, 300, 330};
  // Codes 1 to 12 index the table, so 3 gives 270 and 5 gives 30. Code 0 and anything out of range
  // count as upright, 0 degrees.
  return roll >= 1 && roll <= 12 ? kDegrees[roll] : 0;
}

std::string TooLarge(const std::string& path, uint32_t w, uint32_t h) {
  return path + ": " + std::to_string(w) + "x" + std::to_string(h) + " is too large for the pixel limit (" +
         std::to_string(CodecGetPixelLimit()) + " pixels)";
}

}  // namespace

bool LoadPhoto(const std::string& path, RgbPhoto* out, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes)) {
    *error = "cannot read " + path;
    return false;
  }
  // The content decides the format, not the file's extension. Anything without the PNG signature,
  // including a file shorter than 8 bytes, goes on to the JPEG decoder, which reports it if it
  // cannot read it.
  if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
      *error = image.message;
      return false;
    }
    // Checked on the header's dimensions, before the pixel buffer is allocated, so an oversized
    // photo costs no large allocation. The read has begun by now, so leaving here has to free
    // libpng's state.
    if (CodecExceedsPixelLimit(image.width, image.height)) {
      *error = TooLarge(path, image.width, image.height);
      png_image_free(&image);
      return false;
    }
    image.format = PNG_FORMAT_RGB;
    out->width = static_cast<int32_t>(image.width);
    out->height = static_cast<int32_t>(image.height);
    out->rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without padding, as RgbPhoto requires. With no background
    // given, libpng blends transparent pixels onto what the buffer holds; resize zeroes a fresh
    // one, so they turn out black. By now the output's size has been replaced, so after a failure
    // the photo's contents are not usable.
    if (!png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr)) {
      *error = image.message;
      png_image_free(&image);
      return false;
    }
    return true;
  }
  tjhandle tj = tjInitDecompress();
  if (!tj) {
    *error = "cannot start the JPEG decoder";
    return false;
  }
  int w = 0, h = 0, sub = 0, space = 0;
  // Reads only the header, which gives the size needed for the limit check and the buffer. From
  // here `ok` carries a failure of either step to the one error message below.
  bool ok = tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h, &sub,
                                &space) == 0;
  if (ok && CodecExceedsPixelLimit(w, h)) {
    *error = TooLarge(path, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    tjDestroy(tj);
    return false;
  }
  if (ok) {
    out->width = w;
    out->height = h;
    out->rgb.resize(static_cast<size_t>(w) * h * 3);
    ok = tjDecompress2(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), out->rgb.data(), w, 0, h,
                       TJPF_RGB, 0) == 0;
  }
  // The message has to be fetched before tjDestroy, since it belongs to the decoder handle.
  if (!ok) *error = path + ": not a PNG or JPEG file (" + tjGetErrorStr2(tj) + ")";
  tjDestroy(tj);
  return ok;
}

bool SavePng(const std::string& path, const RgbPhoto& photo, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(photo.width);
  image.height = static_cast<png_uint_32>(photo.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  std::vector<uint8_t> bytes;
  // The first call has no buffer and only works out the size needed. The second one encodes into a
  // buffer of that size and sets `size` to the bytes really written, to which the vector is then
  // trimmed.
  bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, photo.rgb.data(), 0, nullptr) != 0;
  if (ok) {
    bytes.resize(size);
    ok = png_image_write_to_memory(&image, bytes.data(), &size, 0, photo.rgb.data(), 0, nullptr) != 0;
    bytes.resize(size);
  }
  if (!ok) {
    *error = image.message;
    return false;
  }
  // Through the image-file facade's safe save: a failed write leaves the target as it was.
  MyApp::SafeFileWrite file(plat::Utf8ToWide(path).c_str());
  // Commit is reached only when the whole write succeeded; either failure ends in the same
  // message.
  if (!file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
    *error = "cannot write " + path + ": " + file.ErrorText();
    return false;
  }
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  return MyApp::SafeFileWrite::SameFile(plat::Utf8ToWide(a).c_str(), plat::Utf8ToWide(b).c_str());
}

int32_t DetectInPhoto(const RgbPhoto& photo, std::vector<FoundFace>* faces, int32_t faceScale) {
  DetectSettings settings;
  settings.faceScale = faceScale;
  return DetectInPhoto(photo, faces, settings);
}

// The verdict of the oracle (DetectSettings::oracle) on one candidate, given the detector's own.
static bool OracleVerdict(void* value, const QuorvelState* st, const uint8_t*, int32_t model, int32_t family,
                          const QuorvelCandidate& c, bool accepted) {
  const DetectSettings& s = *static_cast<const DetectSettings*>(value);
  if (s.oracle == 3) return true;
  const double scale = st->r;  // photo pixels a work pixel
  // Model -1 is judged at oracle 1 and 2, whatever the family. Otherwise only family 1 is: its
  // model 0 at both levels, its other models at level 2 alone. Every other candidate keeps the
  // detector's verdict, as does each one when no true boxes are given.
  if (s.oracle && s.truth && (model == -1 || (family == 1 && (model == 0 || s.oracle >= 2)))) {
    const double l = c.x * scale, t = c.y * scale, r = (c.x + c.width) * scale, b = (c.y + c.width) * scale;
    bool onFace = false;
    for (const auto& tb : *s.truth) {
      // On the face: its centre inside the true box, its side within half to twice the box's.
      const double cx = (l + r) / 2, cy = (t + b) / 2, k = (r - l) / std::max(1, tb[2] - tb[0]);
      // For a true box from 100 to 200 across, a candidate with a side of 60 gives k = 0.6 and can
      // match, while one of 40 gives 0.4 and cannot. The size test uses the box's width only, and
      // max(1, ...) keeps an empty box from dividing by zero.
      if (cx >= tb[0] && cx < tb[2] && cy >= tb[1] && cy < tb[3] && k >= 0.5 && k <= 2.0) onFace = true;
    }
    // Level 1 can only turn candidates down; level 2 can also take one that was rejected.
    if (accepted && !onFace) accepted = false;
    if (!accepted && onFace && s.oracle >= 2) accepted = true;
  }
  return accepted;
}

int32_t DetectInPhoto(const RgbPhoto& photo, std::vector<FoundFace>* faces, const DetectSettings& settings) {
  // Rounds down to even sizes, because a chroma sample covers two pixels: 641x481 becomes 640x480.
  // A width or height of 1, 0 or less fails the next test before any conversion starts.
  const int32_t w = photo.width & ~1, h = photo.height & ~1;
  if (w < 2 || h < 2) return QUORVEL_BAD_ARGUMENT;
  const I420Photo input(photo.rgb.data(), photo.width, photo.height);
  KVX_Image image = input.image;
  std::vector<uint8_t> packed;
  if (settings.yuyv) {
    // As retouch hands photos to the engine: the codec's conversion into full-range YUYV.
    packed.resize(static_cast<size_t>(w) * 2 * h);
    CodecImage rgb{};
    rgb.format = CodecPixelRgb24;
    rgb.width = photo.width;
    rgb.height = photo.height;
    rgb.pitch[0] = photo.width * 3;
    rgb.plane[0] = const_cast<uint8_t*>(photo.rgb.data());
    CodecImage yuyv{};
    yuyv.format = engineio::kCodecYuyvFullRange;
    yuyv.width = w;
    yuyv.height = h;
    yuyv.pitch[0] = w * 2;
    yuyv.plane[0] = packed.data();
    // The same even-sized rectangle is used for source and target, so nothing is scaled and an odd
    // last column or row of the photo is left out.
    const CodecRect all{0, 0, w, h};
    if (CodecTransformImage(nullptr, &rgb, &yuyv, &all, &all, 0, 0) != CodecOk) return QUORVEL_BAD_ARGUMENT;
    image = KVX_Image{};
    image.format = KVX_FMT_YUYV;
    image.width = w;
    image.height = h;
    image.plane[0] = packed.data();
    image.pitch[0] = w * 2;
  }
  std::vector<uint8_t> chroma;
  if (settings.noMask) {
    // One skin-coloured chroma pair everywhere (Cb 110, Cr 150), the luma untouched.
    constexpr uint8_t kCb = 110, kCr = 150;
    if (image.format == KVX_FMT_YUYV) {
      // Four bytes hold two pixels as Y0 U Y1 V, so bytes 1 and 3 are the chroma, and bytes 0 and
      // 2, the luma, stay as they are.
      for (size_t i = 0; i + 3 < packed.size(); i += 4) {
        packed[i + 1] = kCb;
        packed[i + 3] = kCr;
      }
    } else {
      // Each chroma plane has half the rows, rounded up: 480 rows give 240 times the pitch. Both
      // planes share one new buffer, U first and V behind it, so the input's own planes are not
      // written to.
      const size_t uSize = static_cast<size_t>(image.pitch[1]) * static_cast<size_t>((image.height + 1) / 2);
      const size_t vSize = static_cast<size_t>(image.pitch[2]) * static_cast<size_t>((image.height + 1) / 2);
      chroma.resize(uSize + vSize);
      memset(chroma.data(), kCb, uSize);
      memset(chroma.data() + uSize, kCr, vSize);
      image.plane[1] = chroma.data();
      image.plane[2] = chroma.data() + uSize;
    }
  }
  if (settings.grey) {
    // The detector's 8-bit grey input: the luma plane alone, no chroma, so no skin-tone mask.
    image.format = 0x701;
    image.plane[1] = image.plane[2] = nullptr;
    image.pitch[1] = image.pitch[2] = 0;
  }

  // The detector's memory manager works inside this 64 MiB block, so the block has to outlive both
  // the manager and the handle.
  std::vector<uint8_t> memory(64u << 20);
  MemMgr* mgr = MemMgrCreate(memory.data(), static_cast<int32_t>(memory.size()));
  QuorvelHandle* handle = nullptr;
  int32_t rc = Quorvel_Init(mgr, &handle, settings.mode, settings.faceScale, 32);
  if (rc != 0) return rc;
  // Room for 32 faces, matching the limit given to Quorvel_Init; the two have to change together.
  int32_t rects[32][4], rolls[32];
  QuorvelResult result{rects, 0, rolls};
  const bool counted = settings.classified || settings.verified;
  // The pass list is allocated and the trace attached only when a caller asks for a count.
  std::vector<QuorvelPassTime> passes(counted ? 1024 : 0);
  QuorvelScanTrace trace{passes.data(), static_cast<int32_t>(passes.size()), 0};
  if (counted) handle->state->trace = &trace;
  // The overrides go in between Quorvel_Init, which creates the state, and Quorvel_Detect, which
  // runs on it. This rule is written on every run, its defaults being QuorvelNearMissRule's own.
  // The settings after it are written only when they differ from their "engine's own" value, such
  // as -1 or INT32_MIN.
  handle->state->nearRule = QuorvelNearMissRule{
      settings.nearMisses,   settings.nearDepth,     settings.nearMembers,     settings.nearLevels,
      settings.nearLookLine, settings.nearWideShare, settings.nearWideMembers, settings.nearWideDepth};
  if (settings.fullScanFrom >= 0.0) handle->state->fullScanFrom = settings.fullScanFrom;
  if (settings.openTopFaces) handle->state->openTopFaces = true;
  if (settings.fullScanMends) handle->state->fullScanMends = true;
  if (settings.verifyRejectedAgain) handle->state->verifyRejectedAgain = true;
  if (settings.levelReach >= 0) handle->state->levelReach = settings.levelReach;
  if (settings.turnDegrees >= 0) handle->state->turnDegrees = settings.turnDegrees;
  if (settings.turnDegreesWide >= 0) handle->state->turnDegreesWide = settings.turnDegreesWide;
  if (settings.turnWideSecondLookLine >= -100.0f)
    handle->state->turnWideSecondLookLine = settings.turnWideSecondLookLine;
  if (settings.turnMinHits >= 0) handle->state->turnMinHits = settings.turnMinHits;
  if (settings.turnMinScore != INT32_MIN) handle->state->turnMinScore = settings.turnMinScore;
  if (settings.turnBothWays) handle->state->turnBothWays = true;
  if (settings.turnVerifyUpright >= 0) handle->state->turnVerifyUpright = settings.turnVerifyUpright;
  if (settings.turnUprightVerdicts) handle->state->turnUprightVerdicts = true;
  if (settings.turnedViewsUprightVerify) handle->state->turnedViewsUprightVerify = true;
  if (settings.plainLookSkipsTurnedViews) handle->state->plainLookSkipsTurnedViews = true;
  // This look and the two below have three states. With the flag off the engine's choice stands;
  // with it on, a line of 0.5 switches the look on at 0.5, and a line of -100 switches it off.
  if (settings.plainLookFamilies) {
    handle->state->plainSecondLookFamilies = settings.plainLookFamilyLine > -100.0f;
    handle->state->plainSecondLookFamilyLine = settings.plainLookFamilyLine;
  }
  if (settings.plainSecondLook) {
    handle->state->plainSecondLook = settings.plainSecondLookLine > -100.0f;
    handle->state->plainSecondLookLine = settings.plainSecondLookLine;
  }
  if (settings.turnSecondLook) {
    handle->state->turnSecondLook = settings.turnSecondLookLine > -100.0f;
    handle->state->turnSecondLookLine = settings.turnSecondLookLine;
  }
  if (settings.oracle) {
    handle->state->verdictHook = OracleVerdict;
    // The hook receives this pointer back as its `value`. The const_cast only fits the field's
    // type: OracleVerdict reads the settings through a const reference.
    handle->state->verdictHookValue = const_cast<DetectSettings*>(&settings);
  }
  rc = Quorvel_Detect(mgr, handle, &image, settings.normalisedPass ? 1 : 0, &result, nullptr, nullptr);
  if (settings.classified) {
    if (trace.count > trace.capacity)
      fprintf(stderr, "the scan ran %d passes, %d counted\n", trace.count, trace.capacity);
    // The count can exceed the capacity, so the loop stops at whichever is smaller: of 1030
    // passes, the first 1024 are summed. The totals are added to the caller's counters, which lets
    // one counter run over many photos.
    for (int32_t i = 0; i < trace.count && i < trace.capacity; ++i)
      *settings.classified += passes[i].classified;
  }
  if (settings.verified) *settings.verified += trace.verifyWindows;
  // The count starts at 0, so a run that reports no faces adds none. Faces are appended, and what
  // the caller's vector already holds stays.
  for (int32_t i = 0; i < result.count; ++i) {
    const QuorvelFace& f = handle->faces->faces[i];
    // Results from turnedFrom onwards are the ones the turned scans alone found. Earlier ones get
    // 0 or false for the fields that describe turned images, while the pooling fields are copied
    // for both kinds.
    const bool turned = i >= handle->state->turnedFrom;
    faces->push_back(FoundFace{rects[i][0], rects[i][1], rects[i][2], rects[i][3], rolls[i],
                               Degrees(rolls[i]), f.score, f.hits, turned, turned ? f.turns : 0,
                               turned && f.upright != 0, turned ? f.turnedRoll : 0});
    if (turned) faces->back().look = f.look;
    faces->back().pooled = f.pooled != 0;
    faces->back().pooledLook = f.pooledLook;
    if (settings.patches) {
      FoundFace& out = faces->back();
      out.patchRoll = turned ? f.turnedRoll : Quorvel_TurnedRoll(f, 0);
      out.patch.resize(static_cast<size_t>(kUprightPatchSide) * kUprightPatchSide);
      // The patch is cut with the help of the detector's state, so this has to happen before
      // Quorvel_Release.
      Quorvel_UprightPatch(handle->state, f, out.patchRoll, out.patch.data());
    }
  }
  Quorvel_Release(mgr, handle);
  return rc;
}
