/*
 * Takes one image through the engine, from finding faces to retouching it in place. Open has to
 * succeed first; then come the faces, by FindFaces or by PlaceFaces with FitOutlines, then
 * Install, then Process. The image is kept as a pointer from the face step on, so it must outlive
 * Process. m_faces and m_outlines are parallel: index f means the same face in both, and an
 * outline is usable only when its count is KVX_OUTLINE_POINTS.
 */
#include "tools/retouch/Session.h"

#include <algorithm>

#include "app/edit/KarvexEngine.h"
#include "engine/frame/Handle.h"

namespace retouch {

Session::~Session() {
  KVX_Release(m_handle);
}

bool Session::Open(const ModelFiles& files, std::string* error) {
  KVX_ModelData data{};
  data.outlineModel = files.outline.data();
  data.outlineModelSize = static_cast<int32_t>(files.outline.size());
  data.makeupModel = files.makeup.data();
  data.makeupModelSize = static_cast<int32_t>(files.makeup.size());
  data.decode = DecodeTemplateImage;
  if (KVX_Create(nullptr, &data, &m_handle) != KVX_OK) {
    *error = "the engine cannot start (out of memory)";
    return false;
  }
  return true;
}

int32_t Session::OutlinedCount() const {
  int32_t n = 0;
  for (int32_t f = 0; f < m_faces.count; ++f) n += m_outlines[f].count == KVX_OUTLINE_POINTS;
  return n;
}

// The order matters: the false-face check judges the fitted outlines, so it can only run after the
// fit.
bool Session::FindFaces(KVX_Image* image, std::string* error) {
  if (!Detect(image, error)) return false;
  FitOutlines();
  DropFalseFaces();
  return true;
}

bool Session::Detect(KVX_Image* image, std::string* error) {
  m_image = image;
  m_faces = KVX_FaceRects{};
  const int rc = KVX_FaceDetect(m_handle, image, kFaceScale, &m_faces);
  if (rc != KVX_OK) {
    *error = "face detection failed (engine result " + std::to_string(rc) + ")";
    return false;
  }
  return true;
}

// Stands in for Detect when the faces are already known, writing them straight into the engine
// handle. It does not touch m_outlines, which keep their earlier contents until FitOutlines runs.
void Session::PlaceFaces(KVX_Image* image, const KVX_FaceRects& faces) {
  m_image = image;
  m_handle->image = *image;
  m_faces = faces;
  // Clamped before the count reaches the handle or bounds the loop, which fills one slot per face;
  // a negative count becomes 0.
  m_faces.count = std::clamp(m_faces.count, 0, static_cast<int32_t>(KVX_MAX_FACES));
  m_handle->faceCount = m_faces.count;
  m_handle->detectedCount = 0;
  for (int32_t f = 0; f < m_faces.count; ++f) {
    m_handle->faceRect[f] = m_faces.rect[f];
    m_handle->faceRoll[f] = m_faces.roll[f];
    m_handle->fitScored[f] = 0;
  }
}

void Session::FitOutlines() {
  for (int32_t f = 0; f < m_faces.count; ++f) {
    // A face whose fit fails keeps no outline: the skin effects still work on it.
    m_outlines[f] = KVX_OutlinePoints{};
    if (KVX_KeySheetToServer(m_handle, f) == nullptr) continue;
    KVX_OutlineRef out{};
    // The outline call takes no face index: it depends on the call just before it, which was given
    // face f.
    if (KVX_OutlineByKeySheet(m_handle, &out) != KVX_OK || out.points == nullptr ||
        out.count != KVX_OUTLINE_POINTS)
      continue;
    // A degenerate fit (the two eyes' reference points on one column) counts as failed, as in the
    // application, which keeps no such face.
    if (out.points[60].x == out.points[39].x) continue;
    std::copy(out.points, out.points + KVX_OUTLINE_POINTS, m_outlines[f].point);
    m_outlines[f].count = KVX_OUTLINE_POINTS;
  }
}

// Closes the gaps in place: if face 1 of 0, 1, 2 is rejected, face 2 moves to slot 1, slot 2 loses
// its outline, the count becomes 2 and the result is 1. Since kept never passes f, no unread face
// is overwritten.
int32_t Session::DropFalseFaces() {
  int32_t kept = 0;
  for (int32_t f = 0; f < m_faces.count; ++f) {
    if (m_outlines[f].count == KVX_OUTLINE_POINTS) {
      const KVX_OutlineRef ref{m_outlines[f].point, KVX_OUTLINE_POINTS};
      // Only this result drops a face. One without an outline is not checked and stays, and so
      // does one whose check returns another error.
      if (KVX_CheckFaceFit(m_handle, &ref, f) == KVX_ERR_NOT_A_FACE) continue;
    }
    m_faces.rect[kept] = m_faces.rect[f];
    m_faces.roll[kept] = m_faces.roll[f];
    m_outlines[kept] = m_outlines[f];
    ++kept;
  }
  const int32_t dropped = m_faces.count - kept;
  for (int32_t f = kept; f < m_faces.count; ++f) m_outlines[f] = KVX_OutlinePoints{};
  m_faces.count = kept;
  return dropped;
}

bool Session::Install(std::string* error) {
  KVX_OutlineRef refs[KVX_MAX_FACES]{};
  // The references point into m_outlines and do not copy the points. A face whose fit failed is
  // passed with a count of 0.
  for (int32_t f = 0; f < m_faces.count; ++f)
    refs[f] = KVX_OutlineRef{m_outlines[f].point, m_outlines[f].count};
  const int rc = KVX_ResetFaceInImage(m_handle, m_image, &m_faces, refs, nullptr, nullptr, 0);
  // A face without an outline keeps the skin effects; the reset reports it and is complete.
  if (rc != KVX_OK && rc != KVX_ERR_NO_OUTLINE && rc != KVX_ERR_NO_SHORT_OUTLINE) {
    *error = "the engine cannot install the faces (result " + std::to_string(rc) + ")";
    return false;
  }
  return true;
}

bool Session::LoadStyle(const std::vector<uint8_t>& bytes, KVX_ParamTable* table, std::string* error) {
  *table = KVX_ParamTable{};
  // No bytes means no style: the zeroed table is a valid result, ready for ApplySettings.
  if (bytes.empty()) return true;
  if (bytes.size() > INT32_MAX) {
    *error = "style too large";
    return false;
  }
  const int rc = KVX_LoadParamFromConfig(m_handle, table, bytes.data(), static_cast<int>(bytes.size()));
  if (rc != KVX_OK) {
    *error = rc == KVX_ERR_TEMPLATE ? "not a valid style template"
                                    : "the style cannot be loaded (result " + std::to_string(rc) + ")";
    return false;
  }
  return true;
}

bool Session::Process(const KVX_ParamTable& table, KVX_ProgressCallback progress, void* context,
                      std::string* warning, std::string* error) {
  // m_image is both source and destination, so the retouched pixels replace the ones passed in.
  const int rc = KVX_Process(m_handle, m_image, &table, nullptr, m_image, progress, context);
  // The step codes run downwards from KVX_ERR_STEP_FAILED, so the difference is the index of the
  // step's name: the first code gives 0, the one below it 1. The result is still true, and the
  // caller learns of the failed step only through *warning.
  if (rc <= KVX_ERR_STEP_FAILED && rc >= KVX_ERR_STEP_FAILED_LAST) {
    // One step failed on a face; the pipeline ran the others.
    *warning = std::string("the ") + MyApp::kEngineStepNames[KVX_ERR_STEP_FAILED - rc] +
               " step failed on a face; the other effects were applied";
    return true;
  }
  if (rc != KVX_OK) {
    *error = "retouching failed (engine result " + std::to_string(rc) + ")";
    return false;
  }
  return true;
}

}  // namespace retouch
