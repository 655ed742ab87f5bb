/*
 * Runs a real photo through face detection and the edit service, then counts the pixels an edit
 * changed. Load must have succeeded before Edit is called, since Edit uses the service, both forms
 * of the image and the photo record without checking them. ChangedPixels needs no loaded state and
 * compares two images directly.
 */
#include "app/panels/tests/SamplePortrait.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/edit/EditOperation.h"
#include "app/edit/KarvexEngine.h"
#include "app/library/FaceInfo.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace paneltest {

using namespace MyApp;

SamplePortrait::~SamplePortrait() {
  // The service is null when Load was never called. Exit runs before the members are released, so
  // the images and the photo still exist while it stops.
  if (m_service) m_service->Exit();
}

bool SamplePortrait::Load(std::string* why) {
  ::setenv(plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN, 1);  // the engine's files
  m_service = new CEditProcessorMgr(LUMETRIX_PROGRAM_BIN);
  m_service->Init();
  m_io = new CImageIOTools();
  const std::wstring path = plat::Utf8ToWide(std::filesystem::path(LUMETRIX_UI_DIR).parent_path().string() +
                                             "/SampleFolder/grace_hopper.jpg");
  CImageData* raw = nullptr;
  if (!m_io->LoadImage(path.c_str(), &raw, 0, CodecPixelBgr24)) {
    *why = "the sample portrait does not load";
    return false;
  }
  // Attach takes over the reference LoadImage handed out, so no separate release is needed.
  m_image.Attach(raw);
  m_yuv = new CYUVImageData();
  if (m_yuv->FromImageData(m_image.Get()) != S_OK) {
    *why = "no working image";
    return false;
  }
  m_photo = new CMediaInfo(path, kSetKindUser, nullptr);
  CAppAutoPtr<CFaceInfoSet> faces(new CFaceInfoSet(path, 0));
  CAppAutoPtr<CKarvexEngine> detector(new CKarvexEngine());
  // Detection works on the converted image, so the conversion above has to come first; the photo
  // receives the face set only when a face was found.
  if (detector->Create(0) != 1 ||
      detector->DetectFaceFeaturePoints(m_photo.Get(), m_yuv.Get(), faces.Get()) != 1) {
    *why = "the face engine finds no face";
    return false;
  }
  m_photo->SetFaceInfoSet(faces.Get());
  return true;
}

CAppAutoPtr<CImageData> SamplePortrait::Edit(const tagStyleParam& block) {
  CAppAutoPtr<CEditOperation> op(new CEditOperation());
  op->SetStyleParam(&block);
  CImageData* out = nullptr;
  CAppAutoPtr<CImageData> result;
  // When the export fails or yields no image, the result shares the loaded portrait rather than a
  // copy, so ChangedPixels against Image() gives 0.
  if (m_service->ExportEdit(m_photo.Get(), m_image.Get(), m_yuv.Get(), op.Get(), &out) == S_OK && out)
    result.Attach(out);
  else
    result = m_image;
  return result;
}

int64_t SamplePortrait::ChangedPixels(CImageData* a, CImageData* b) {
  // -1 means the two cannot be compared, which keeps it apart from 0 for equal images.
  if (!a || !b || a->GetDataSize() != b->GetDataSize()) return -1;
  SIZE size{};
  a->GetSize(&size);
  const uint64_t stride = CImageData::RowBytes(24, static_cast<uint32_t>(size.cx));
  const auto* x = static_cast<const uint8_t*>(a->GetData()) + 40;
  const auto* y = static_cast<const uint8_t*>(b->GetData()) + 40;
  int64_t changed = 0;
  for (int32_t r = 0; r < size.cy; ++r)
    for (int32_t c = 0; c < size.cx; ++c) {
      // Pixels take 3 bytes and rows are `stride` apart, so row 2, column 5 lies at 2 * stride +
      // 15. A pixel counts once however many of its bytes differ.
      const uint64_t at = stride * static_cast<uint64_t>(r) + 3 * static_cast<uint64_t>(c);
      changed += std::memcmp(x + at, y + at, 3) != 0;
    }
  return changed;
}

}  // namespace paneltest
