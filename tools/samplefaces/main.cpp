// samplefaces: embeds the engine's own faces of a photo into the file, for the sample photos.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/edit/KarvexEngine.h"
#include "app/edit/YUVImageData.h"
#include "app/library/EmbeddedFaceData.h"
#include "app/library/FolderWalk.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/StringUtils.h"
#include "platform/Folders.h"
#include "tools/common/ToolCli.h"

using namespace MyApp;

namespace {

const toolcli::Tool kTool{
    "samplefaces",
    "Usage: samplefaces IN.jpg|IN.png OUT.jpg|OUT.png",
    "Finds the faces of a photo with the face engine and writes a copy with the face records embedded,\n"
    "as the sample photos carry them.",
    {}};

// Replaces whatever `out` held with the whole file. An empty file still counts as read and gives
// an empty vector; false means only that the file could not be opened.
bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // An existing output is replaced. main gets here only after the input has been read into memory,
  // so IN and OUT may name the same file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Returns the exit code, so that main can report and leave in one statement.
int Fail(const std::string& why) {
  std::fprintf(stderr, "samplefaces: %s\n", why.c_str());
  return 1;
}

// The engine's merged skin mask at a quarter of the photo's size, rows padded to 4 bytes.
std::vector<uint8_t> QuarterMask(CKarvexEngine* engine, int32_t width, int32_t height, int32_t* outW,
                                 int32_t* outH) {
  KVX_Mask mask{};
  // An empty result leaves `outW` and `outH` untouched; main then embeds the faces with a mask
  // length of 0.
  if (engine->GetSkinMask(-1, &mask) != KVX_OK || !mask.data) return {};
  const int32_t w = width / 4, h = height / 4;
  // For a photo 1001 pixels wide, w is 250 and each row takes 252 bytes, so rows must be stepped
  // by the stride and not by w.
  const int32_t stride = static_cast<int32_t>(CImageData::RowBytes(8, static_cast<uint32_t>(w)));
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * static_cast<size_t>(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = x * 4, sy = y * 4;
      // The engine's mask covers only the rectangle left..right, top..bottom (right and bottom
      // exclusive), so samples beyond it keep the 0 they were filled with. With mask.left at 100,
      // x = 25 gives sx = 100, which reads column 0 of the mask.
      if (sx < mask.left || sx >= mask.right || sy < mask.top || sy >= mask.bottom) continue;
      rows[static_cast<size_t>(y) * stride + x] =
          mask.data[static_cast<size_t>(sy - mask.top) * static_cast<size_t>(mask.pitch) + (sx - mask.left)];
    }
  *outW = w;
  *outH = h;
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  if (argc != 3) return toolcli::UsageError(kTool, "expected an input and an output photo");
  const std::string in = argv[1], out = argv[2];
  // The output's extension alone chooses the way of embedding below; the input's is not looked at.
  const std::wstring outExt = PhotoExtension(Utf8ToWide(out));
  const bool jpeg = CompareNoCase(WideToUtf8(outExt), ".jpg") == 0;
  if (!jpeg && CompareNoCase(WideToUtf8(outExt), ".png") != 0)
    return Fail("the output must be a .jpg or a .png");

  CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
  CImageData* raw = nullptr;
  if (!io->LoadImage(Utf8ToWide(in).c_str(), &raw, 0, CodecPixelBgr24)) return Fail("cannot decode " + in);
  CAppAutoPtr<CImageData> image;
  image.Attach(raw);
  SIZE size{};
  image->GetSize(&size);

  // The engine data has to be loaded before the API is asked for and an engine created.
  CKarvexEngine::LoadEngineData(plat::ProgramFolder());
  std::string error;
  if (!KarvexApi::Get(&error)) return Fail(error);
  CAppAutoPtr<CKarvexEngine> engine(new CKarvexEngine());
  if (!engine->Create(0)) return Fail("the engine cannot start");
  CAppAutoPtr<CYUVImageData> yuv(new CYUVImageData());
  if (yuv->FromImageData(image.Get()) != S_OK) return Fail("cannot make the engine's image");
  CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(Utf8ToWide(out), kSetKindSample, nullptr));
  CAppAutoPtr<CFaceInfoSet> faces(new CFaceInfoSet(photo->GetPath(), 0));
  // A photo without faces is a failure, and no output is written for it.
  if (!engine->DetectFaceFeaturePoints(photo.Get(), yuv.Get(), faces.Get()) || faces->GetFaceCount() == 0)
    return Fail("the engine finds no face in " + in);

  EmbeddedFaceRecord record = EmbeddedFaceRecord::Empty();
  // Faces beyond the record's capacity are dropped. The loop below runs to this capped count,
  // which keeps its indexes within the record's arrays.
  record.faceCount = std::min(faces->GetFaceCount(), kEmbeddedMaxFaces);
  record.imageWidth = size.cx;
  record.imageHeight = size.cy;
  std::strcpy(record.productTag, kProductTag);
  for (int32_t i = 0; i < record.faceCount; ++i) {
    const CFaceFeaturePointsParam* p = faces->FaceAt(i)->GetFeaturePoints();
    const int32_t rect[4] = {p->rect.left, p->rect.top, p->rect.right, p->rect.bottom};
    std::memcpy(record.rects[i], rect, sizeof(rect));
    for (int32_t k = 0; k < kOutlinePointCount; ++k) {
      // Points are stored flat as x, y pairs: point 3 goes to elements 6 and 7.
      record.outlines[i][2 * k] = p->outline[k].x;
      record.outlines[i][2 * k + 1] = p->outline[k].y;
    }
  }

  std::vector<uint8_t> bytes, result;
  if (jpeg) {
    // The segment is added to the input's own bytes, not to the decoded pixels, so the picture is
    // not compressed a second time.
    if (!ReadFile(in, &bytes)) return Fail("cannot read " + in);
    std::vector<uint8_t> mask;
    // RefreshFaceInfo is given only the photo, so the detected faces must be attached to it first.
    // If it fails, the mask stays empty and the faces are embedded without one.
    photo->SetFaceInfoSet(faces.Get());
    if (engine->RefreshFaceInfo(photo.Get()))
      mask = QuarterMask(engine.Get(), size.cx, size.cy, &record.maskWidth, &record.maskHeight);
    record.maskLength = static_cast<int32_t>(mask.size());
    if (!AddFaceSegment(bytes, record, mask, &result)) {
      // The sizes are cleared before the second try so that the record does not announce a mask
      // that is not there.
      record.maskLength = record.maskWidth = record.maskHeight = 0;  // too large for one segment
      if (!AddFaceSegment(bytes, record, {}, &result)) return Fail(in + " is not a JPEG file");
    }
  } else {
    // A PNG is written anew from the decoded pixels, so the input may be of another format. For
    // a.png the intermediate file is a.png.tmp.png; it is removed before the read is judged, so a
    // failure there does not leave it behind.
    const std::string plain = out + ".tmp.png";
    if (!io->SaveImage(image.Get(), size, Utf8ToWide(plain).c_str(), 90, CodecPixelBgr24, nullptr, nullptr))
      return Fail("cannot write " + plain);
    const bool read = ReadFile(plain, &bytes);
    std::remove(plain.c_str());
    if (!read || !AddFaceTrailer(bytes, record, &result)) return Fail("cannot write " + out);
  }
  if (!WriteFile(out, result)) return Fail("cannot write " + out);
  // The temporary string behind c_str() lives until the end of the whole printf statement, so the
  // pointer is valid while it prints.
  std::printf("%s: %d face(s)%s\n", out.c_str(), record.faceCount,
              record.maskLength ? (", skin mask " + std::to_string(record.maskWidth) + "x" +
                                   std::to_string(record.maskHeight))
                                      .c_str()
                                : "");
  return 0;
}
