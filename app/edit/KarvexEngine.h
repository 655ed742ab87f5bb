#pragma once
// The application's door to the face engine library. The library (libvelmora_karvexface.so in the
// program folder) is loaded at the first call that needs it; its model files (KarvexData/outline.dat
// and KarvexData/makeup_basic.dat) are read once per process. Each component makes its own wrapper:
// one engine handle over the wrapper's own memory pool. A wrapper's calls are serialised by its
// own lock, so two threads never drive one handle at once.

#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/edit/YUVImageData.h"
#include "app/library/FaceInfo.h"
#include "app/library/MediaInfo.h"
#include "engine/KarvexFace.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

// The engine's exports this program calls, resolved from the loaded library.
struct KarvexApi {
  decltype(&KVX_Create) Create = nullptr;
  decltype(&KVX_Release) Release = nullptr;
  decltype(&KVX_FaceDetect) FaceDetect = nullptr;
  decltype(&KVX_KeySheetToServer) KeySheetToServer = nullptr;
  decltype(&KVX_OutlineByKeySheet) OutlineByKeySheet = nullptr;
  decltype(&KVX_ResetFaceInImage) ResetFaceInImage = nullptr;
  decltype(&KVX_UpdateFaceInfo) UpdateFaceInfo = nullptr;
  decltype(&KVX_GetSkinMask) GetSkinMask = nullptr;
  decltype(&KVX_CheckFaceFit) CheckFaceFit = nullptr;
  decltype(&KVX_LoadParamFromConfig) LoadParamFromConfig = nullptr;
  decltype(&KVX_GetEyeMask) GetEyeMask = nullptr;
  decltype(&KVX_GetLipMask) GetLipMask = nullptr;
  decltype(&KVX_GetBrowCurve) GetBrowCurve = nullptr;
  decltype(&KVX_Process) Process = nullptr;
  decltype(&KVX_SetSkinMask) SetSkinMask = nullptr;

  // The process's table, loading the library on the first call; null (with the reason in
  // *error) when the library or one of its exports is missing.
  static const KarvexApi* Get(std::string* error = nullptr);
  // The library's path: the program folder's libvelmora_karvexface.so.
  static std::string LibraryPath();
};

// The face detector's smallest face in pixels when the configuration names none; the retouch
// program detects at the same scale, so that both find the same faces.
constexpr int32_t kDefaultFaceScale = 32;
// The largest face scale the engine's detector takes.
constexpr int32_t kMaxFaceScale = 51;
constexpr int32_t kEnginePoolSize = 0x4000000;
constexpr int32_t kEngineSmallPoolSize = 0x1000000;

class CEditOperation;

// The engine pipeline's steps by number, as a failed run names them (KVX_ERR_STEP_FAILED - n).
inline constexpr const char* kEngineStepNames[] = {
    "skin mask",   "deblemish",    "eye bags",    "eye brightening", "teeth whitening", "shine removal",
    "softening",   "brightening",  "foundation",  "skin mend",       "skin colour",     "eyebrows",
    "iris colour", "contact lens", "catch light", "eyeliner",        "eye shadow",      "eyelashes",
    "blush",       "lipstick",     "lip tattoo",  "nose highlight",  "eye enlargement", "smile",
    "cheek lift",  "face slimming"};
static_assert(std::size(kEngineStepNames) == KVX_ERR_STEP_FAILED - KVX_ERR_STEP_FAILED_LAST + 1);

// The step that failed (on some face; the run applied the others) in the calling thread's last
// retouch through CKarvexEngine::ProcessEditOPForYUV, or -1; taking it clears it.
int32_t TakeFailedEngineStep();

// A processing run re-creates the handle (and so starts the pool afresh) after this many runs.
constexpr int32_t kEngineRunsBeforeRecreate = 16;

// An 8-bit mask image of the engine's mask (rows padded to 4 bytes), every value below 255 raised
// by one so that it never holds 0; null for an empty mask or when memory runs out.
CImageData* MakeSkinMaskImage(const KVX_Mask& mask);

class CKarvexEngine final : public CUnknownObject<IUnknown> {
 public:
  CKarvexEngine() = default;

  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }

  // Reads the two model files of the program folder once per process; 1 when both were read.
  static int32_t LoadEngineData(const std::string& programFolder);
  static void FreeEngineData();

  // The pool (64 MiB, or 16 MiB with the flag) and the handle; 1 on success.
  int32_t Create(int32_t smallPool);
  void Uninitialize();
  bool HasHandle() const { return m_handle != nullptr; }

  // Finds the faces of the image and fits their outlines; 1 when the engine found a face, the
  // faces that passed appended to `faces`.
  int32_t DetectFaceFeaturePoints(CMediaInfo* photo, CYUVImageData* image, CFaceInfoSet* faces,
                                  int32_t faceScale = kDefaultFaceScale);
  // Hands the photo's faces and outlines back to the engine (the image it was last given).
  int32_t RefreshFaceInfo(CMediaInfo* photo);
  // Reads a ".cng" template file whole, parses it into the table and the engine's model slots and
  // merges the table into the engine's own; 1 on success.
  int32_t LoadTemplateParam(KVX_ParamTable* table, const std::string& path, const KVX_Image* image);
  // The engine's skin mask of one installed face, or of all faces merged (face < 0).
  int32_t GetSkinMask(int32_t face, KVX_Mask* out);
  int32_t GetEyeMask(int32_t face, KVX_Mask* first, KVX_Mask* second);
  int32_t GetLipMask(int32_t face, KVX_Mask* out);
  int32_t GetBrowCurve(int32_t face, KVX_BrowCurve* first, KVX_BrowCurve* second);

  // Retouches the source with the operation's block over the photo's checked faces: `result` gets a
  // new image (one reference). A block with no effect gives a plain copy without calling the engine.
  // An engine failure returns 0 and leaves `result` untouched; `exiting` (may be null) stops a run.
  HRESULT ProcessEditOPForYUV(CMediaInfo* photo, CYUVImageData* source, CEditOperation* operation,
                              CYUVImageData** result, const std::string& programFolder,
                              const std::atomic<bool>* exiting = nullptr);
  // Computes the photo's automatic skin mask over all its faces and stores it (and, when the photo
  // has no ready skin mask, a copy as its skin mask).
  HRESULT AutoCreateSkinMask(CMediaInfo* photo, CYUVImageData* image);
  // Processing runs since the handle was last made.
  int32_t RunCount() const { return m_runs; }

  // Set from another thread to stop a detection between faces.
  void SetCancel(bool cancel) { m_cancel.store(cancel); }

 private:
  ~CKarvexEngine() override { Uninitialize(); }
  // Makes the photo's skin mask current before a run that uses it and hands it to the engine when
  // the run needs it; S_FALSE: the run gives no result.
  HRESULT PrepareSkinMask(CMediaInfo* photo, int32_t considered);

  std::recursive_mutex m_lock;  // one caller at a time on the handle
  const KarvexApi* m_api = nullptr;
  KVX_Handle* m_handle = nullptr;
  std::unique_ptr<uint8_t[]> m_pool;  // the engine's working memory, not cleared
  std::atomic<bool> m_cancel{false};
  int32_t m_runs = 0;
  int32_t m_poolSize = kEnginePoolSize;
};

}  // namespace MyApp
