// One engine handle over one photo, driven the way the application drives it: faces detected,
// each face's outline fitted on its key sheet, faces and outlines installed, a parameter table
// (from a style and the command line) merged and the pipeline run in place on the photo's pixels.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "app/edit/KarvexEngine.h"
#include "engine/KarvexFace.h"
#include "tools/retouch/EngineData.h"

namespace retouch {

// The detector's smallest face, the application's default too (both roads must find the same faces).
constexpr int32_t kFaceScale = MyApp::kDefaultFaceScale;

class Session {
 public:
  ~Session();
  // False with a message when the handle cannot be made. The files must outlive the session.
  bool Open(const ModelFiles& files, std::string* error);
  KVX_Handle* Handle() const { return m_handle; }

  // Detects the faces of the image (whose pixels must outlive the session), fits their outlines and
  // drops the false faces among them.
  bool FindFaces(KVX_Image* image, std::string* error);
  // The steps of FindFaces: the detection, then the outline fit of every face found.
  bool Detect(KVX_Image* image, std::string* error);
  void FitOutlines();
  // Installs the image (whose pixels must outlive the session) with the caller's faces instead of
  // detecting them: boxes and rolls as given, no detector score. For the tools that fit outlines on
  // given boxes.
  void PlaceFaces(KVX_Image* image, const KVX_FaceRects& faces);
  // Drops every outlined face whose fit fails the check of false faces (a collar, fur, a doll): it
  // gets no retouch. Each drop is a line of the engine's log. Faces without an outline are kept (they
  // get the skin effects only, as before). Returns how many were dropped.
  int32_t DropFalseFaces();
  int32_t FaceCount() const { return m_faces.count; }
  int32_t OutlinedCount() const;
  const KVX_FaceRects& Faces() const { return m_faces; }
  // The outline fitted to face f (count 0 when its fit failed).
  const KVX_OutlinePoints& Outline(int32_t f) const { return m_outlines[f]; }

  // Installs the faces and outlines; the parameter table then starts from the engine's defaults.
  bool Install(std::string* error);
  // A style template into a table of its own (all zero without a style).
  bool LoadStyle(const std::vector<uint8_t>& bytes, KVX_ParamTable* table, std::string* error);
  // Merges the table and retouches the image in place. A step that failed while the others ran
  // leaves a warning and counts as done.
  bool Process(const KVX_ParamTable& table, KVX_ProgressCallback progress, void* context,
               std::string* warning, std::string* error);

 private:
  KVX_Handle* m_handle = nullptr;
  KVX_Image* m_image = nullptr;
  KVX_FaceRects m_faces{};
  KVX_OutlinePoints m_outlines[KVX_MAX_FACES]{};
};

}  // namespace retouch
