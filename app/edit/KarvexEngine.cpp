/*
 * Drives the dynamically loaded face engine for the photo editor: detecting faces, building skin
 * masks and retouching a picture. The engine's exports are resolved once into a shared table, and
 * the model bytes sit in globals under their own lock, so LoadEngineData has to run before Create,
 * which copies the pointers to them. A wrapper then owns one engine handle over one memory pool.
 * Work on a photo follows a fixed path: its faces are gathered, installed with ResetFaceInImage,
 * and only then are masks read or effects processed. A retouch can succeed without giving a
 * picture, so callers check the result pointer as well as the HRESULT.
 */
#include "app/edit/KarvexEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>

#include "app/edit/DeSpotProcessor.h"
#include "app/edit/EditOperation.h"
#include "app/edit/StyleToEngine.h"
#include "codec/engineio/EngineData.h"
#include "codec/facade/ImageIOTools.h"
#include "engine/MemMgr.h"
#include "foundation/StepTimes.h"
#include "platform/Debug.h"
#include "platform/Folders.h"
#include "platform/Module.h"

namespace MyApp {

namespace {

// Pixel rows start directly after these bytes, both where a mask image is built and where one is
// handed to the engine.
constexpr uint64_t kBitmapHeaderBytes = 40;

// Stores the symbol even when it is null, so a missing export leaves its slot null and makes the
// caller's && chain stop there.
template <class F>
bool Resolve(plat::ModuleHandle module, const char* name, F* out) {
  *out = reinterpret_cast<F>(plat::ModuleSymbol(module, name));
  return *out != nullptr;
}

struct LoadedApi {
  KarvexApi api;
  bool ok = false;
  std::string error;
};

// The static local is initialised once even when several threads arrive together, and the outcome
// is kept either way: a failed load is not tried again in this process. Get hands out a pointer
// into this object, so the table must not be moved or rebuilt.
const LoadedApi& Loaded() {
  static const LoadedApi loaded = [] {
    LoadedApi l;
    const std::string path = KarvexApi::LibraryPath();
    plat::ModuleHandle module = plat::ModuleLoad(path);  // kept for the life of the process
    if (!module) {
      l.error = "cannot load the face engine " + path;
      return l;
    }
    KarvexApi& a = l.api;
    // The chain stops at the first missing export and leaves the later slots null, so the table
    // may be used only when ok is true.
    l.ok = Resolve(module, "KVX_Create", &a.Create) && Resolve(module, "KVX_Release", &a.Release) &&
           Resolve(module, "KVX_FaceDetect", &a.FaceDetect) &&
           Resolve(module, "KVX_KeySheetToServer", &a.KeySheetToServer) &&
           Resolve(module, "KVX_OutlineByKeySheet", &a.OutlineByKeySheet) &&
           Resolve(module, "KVX_CheckFaceFit", &a.CheckFaceFit) &&
           Resolve(module, "KVX_ResetFaceInImage", &a.ResetFaceInImage) &&
           Resolve(module, "KVX_UpdateFaceInfo", &a.UpdateFaceInfo) &&
           Resolve(module, "KVX_GetSkinMask", &a.GetSkinMask) &&
           Resolve(module, "KVX_LoadParamFromConfig", &a.LoadParamFromConfig) &&
           Resolve(module, "KVX_GetEyeMask", &a.GetEyeMask) &&
           Resolve(module, "KVX_GetLipMask", &a.GetLipMask) &&
           Resolve(module, "KVX_GetBrowCurve", &a.GetBrowCurve) &&
           Resolve(module, "KVX_Process", &a.Process) && Resolve(module, "KVX_SetSkinMask", &a.SetSkinMask);
    if (!l.ok) l.error = "the face engine " + path + " lacks an export";
    return l;
  }();
  return loaded;
}

// The process's model data, read once.
std::mutex g_dataLock;
// g_modelData points into these two vectors, so both they and it are changed only under
// g_dataLock.
std::vector<uint8_t> g_outlineModel, g_makeupModel;
KVX_ModelData g_modelData{};

// Returns false when the file does not open, leaving *out as it was, and also when it is larger
// than an int32_t size can express, leaving the bytes in *out. An empty file counts as read, so a
// caller that needs content checks for that itself.
bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return out->size() <= static_cast<size_t>(INT32_MAX);
}

// The calling thread's last retouch: the step that failed in it, or -1.
thread_local int32_t t_failedStep = -1;

}  // namespace

// The value is kept per thread, so it has to be taken on the thread that ran the retouch. A second
// call without a new run gives -1.
int32_t TakeFailedEngineStep() {
  const int32_t step = t_failedStep;
  t_failedStep = -1;
  return step;
}

std::string KarvexApi::LibraryPath() {
  // The engine lies beside the module this code was built into: the program, or the plug-in edition's
  // library, whose host program lives elsewhere.
  const std::string self = plat::ModuleFileOf(reinterpret_cast<const void*>(&KarvexApi::LibraryPath));
  const size_t slash = self.rfind('/');
  // Only an absolute path ending in .so counts as a library. Code built into /opt/host/edit.so
  // looks in /opt/host, while code built into the program itself falls back to the program folder.
  // The leading slash also guarantees that the rfind above found something.
  const bool library = !self.empty() && self[0] == '/' && self.size() > 3 && self.ends_with(".so");
  return (library ? self.substr(0, slash) : plat::ProgramFolder()) + "/libvelmora_karvexface.so";
}

// Writes *error only on failure, so a caller's string keeps its old text when the table is
// returned.
const KarvexApi* KarvexApi::Get(std::string* error) {
  const LoadedApi& l = Loaded();
  if (!l.ok) {
    if (error) *error = l.error;
    return nullptr;
  }
  return &l.api;
}

int32_t CKarvexEngine::LoadEngineData(const std::string& programFolder) {
  std::lock_guard<std::mutex> guard(g_dataLock);
  // Both files are tried even if the first fails, so one missing model does not keep the other
  // from being loaded.
  const bool outline = ReadWhole(programFolder + "/KarvexData/outline.dat", &g_outlineModel);
  const bool makeup = ReadWhole(programFolder + "/KarvexData/makeup_basic.dat", &g_makeupModel);
  // A failed read can leave old or oversized bytes behind. Clearing them makes the pointer null
  // and the size 0 below, and keeps the size casts in range.
  if (!outline) g_outlineModel.clear();
  if (!makeup) g_makeupModel.clear();
  // The pointers are taken only after both vectors have their final contents, because filling a
  // vector may move its storage.
  g_modelData = KVX_ModelData{};
  g_modelData.outlineModel = g_outlineModel.empty() ? nullptr : g_outlineModel.data();
  g_modelData.outlineModelSize = static_cast<int32_t>(g_outlineModel.size());
  g_modelData.makeupModel = g_makeupModel.empty() ? nullptr : g_makeupModel.data();
  g_modelData.makeupModelSize = static_cast<int32_t>(g_makeupModel.size());
  // Image files that templates embed (a contact lens picture) are decoded as the engine reads them.
  g_modelData.decode = engineio::DecodeTemplateImage;
  return outline && makeup ? 1 : 0;
}

// Resets the shared pointers along with the bytes they point to, so a later Create passes null
// models until LoadEngineData runs again.
void CKarvexEngine::FreeEngineData() {
  std::lock_guard<std::mutex> guard(g_dataLock);
  g_modelData = KVX_ModelData{};
  g_outlineModel = {};
  g_makeupModel = {};
}

// Starts by dropping any earlier handle and pool, so a failed call leaves the wrapper without a
// handle instead of with its old one. The other methods test for that and refuse to work.
int32_t CKarvexEngine::Create(int32_t smallPool) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Uninitialize();
  m_api = KarvexApi::Get();
  if (!m_api) return 0;
  const int32_t size = smallPool ? kEngineSmallPoolSize : kEnginePoolSize;
  // The array form without parentheses leaves the bytes uninitialised, which avoids clearing up to
  // 64 MiB, and nothrow turns a shortage of memory into a 0 return.
  m_pool.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!m_pool) return 0;
  MemMgr* manager = MemMgrCreate(m_pool.get(), size);
  KVX_ModelData data;
  {
    std::lock_guard<std::mutex> dataGuard(g_dataLock);
    // Copies the pointers and sizes, not the model bytes. The data lock is held just for this copy
    // and is taken inside m_lock, an order that other code needing both must keep.
    data = g_modelData;
  }
  KVX_Handle* handle = nullptr;
  if (!manager || m_api->Create(manager, &data, &handle) != KVX_OK || !handle) {
    Uninitialize();
    return 0;
  }
  m_handle = handle;
  // ProcessEditOPForYUV counts up from here to decide when to ask for the next fresh handle.
  m_runs = 0;
  m_poolSize = size;
  return 1;
}

void CKarvexEngine::Uninitialize() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The handle goes before the pool because the engine's memory lies in that pool. Calling this
  // again, or after a failed Create, does nothing more.
  if (m_handle && m_api) m_api->Release(m_handle);
  m_handle = nullptr;
  m_pool.reset();
}

// The return value tells whether the detector reported a face, not whether one was added: if every
// candidate is rejected below, the result is still 1 and the set is unchanged.
int32_t CKarvexEngine::DetectFaceFeaturePoints(CMediaInfo* photo, CYUVImageData* image, CFaceInfoSet* faces,
                                               int32_t faceScale) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!photo || !image || !faces || !m_handle) return 0;
  auto rects = std::make_unique<KVX_FaceRects>();
  int found = 0;
  {
    // The inner block ends this timer before the outline timer starts, so the two steps are
    // measured apart.
    StepTimer timer(Step::Detect);
    found = m_api->FaceDetect(m_handle, image->Image(), faceScale, rects.get());
  }
  if (found != KVX_OK || rects->count <= 0) return 0;
  StepTimer outlines(Step::Outline);
  // Limits the loop to the engine's face maximum, whatever count was reported.
  const int32_t count = std::min<int32_t>(rects->count, KVX_MAX_FACES);
  for (int32_t k = 0; k < count; ++k) {
    // Cancelling ends the loop but keeps the faces already added, and the method still returns 1.
    if (m_cancel.load() || photo->IsRemoved()) break;
    // Selects face k for the outline call that follows, so the two must stay paired in this order.
    // A failure in either ends the search, whereas a poor fit further down skips just that face.
    if (!m_api->KeySheetToServer(m_handle, k)) break;
    KVX_OutlineRef outline{};
    if (m_api->OutlineByKeySheet(m_handle, &outline) != KVX_OK || outline.count != KVX_OUTLINE_POINTS ||
        !outline.points)
      break;
    if (outline.points[60].x == outline.points[39].x) continue;  // a degenerate fit
    const KVX_Rect& r = rects->rect[k];
    // A detector's false face (a collar, fur, a painted face) gets no retouch.
    if (m_api->CheckFaceFit(m_handle, &outline, k) == KVX_ERR_NOT_A_FACE) continue;
    CFaceFeaturePointsParam points;
    points.rect = FaceRect{r.left, r.top, r.right, r.bottom};
    points.flag = 0;
    for (int32_t p = 0; p < kOutlinePointCount; ++p)
      points.outline[p] = FacePoint{outline.points[p].x, outline.points[p].y};
    points.UpdateKeyPoints();
    points.rollCode = rects->roll[k];
    CAppAutoPtr<CFaceInfo> face(new CFaceInfo(photo->GetFaceKey(points.rect)));
    face->SetFeaturePoints(&points);
    faces->AddFace(face.Get());
  }
  return 1;
}

// Rebuilds the engine's input from the stored rectangles, roll codes and outlines without running
// detection again. It passes no image to either engine call and covers the faces whether checked
// or not.
int32_t CKarvexEngine::RefreshFaceInfo(CMediaInfo* photo) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_handle || !photo) return 0;
  CAppAutoPtr<CFaceInfoSet> set;
  CFaceInfoSet* raw = nullptr;
  if (photo->GetFaceInfoSet(&raw)) set.Attach(raw);
  if (!set) return 0;
  auto rects = std::make_unique<KVX_FaceRects>();
  // Sized in full before the loop because refs keeps raw pointers into its elements; growing it
  // later would leave them dangling.
  std::vector<KVX_OutlinePoints> outlines(KVX_MAX_FACES);
  KVX_OutlineRef refs[KVX_MAX_FACES]{};
  const int32_t count = std::min<int32_t>(set->GetFaceCount(), KVX_MAX_FACES);
  for (int32_t i = 0; i < count; ++i) {
    const CFaceFeaturePointsParam* p = set->FaceAt(i)->GetFeaturePoints();
    rects->rect[i] = KVX_Rect{p->rect.left, p->rect.top, p->rect.right, p->rect.bottom};
    rects->roll[i] = p->rollCode;
    for (int32_t k = 0; k < kOutlinePointCount; ++k)
      outlines[static_cast<size_t>(i)].point[k] = KVX_Point{p->outline[k].x, p->outline[k].y};
    outlines[static_cast<size_t>(i)].count = KVX_OUTLINE_POINTS;
    refs[i] = KVX_OutlineRef{outlines[static_cast<size_t>(i)].point, KVX_OUTLINE_POINTS};
  }
  rects->count = count;
  auto table = std::make_unique<KVX_ParamTable>();
  if (m_api->ResetFaceInImage(m_handle, nullptr, rects.get(), refs, table.get(), nullptr, 0) != KVX_OK)
    return 0;
  return m_api->UpdateFaceInfo(m_handle, nullptr, nullptr, nullptr, table.get(), table.get(), nullptr) ==
                 KVX_OK
             ? 1
             : 0;
}

int32_t CKarvexEngine::LoadTemplateParam(KVX_ParamTable* table, const std::string& path,
                                         const KVX_Image* image) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_handle || !table || path.empty()) return 0;
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, &bytes) || bytes.empty()) return 0;
  // The template has to be parsed into the table before UpdateFaceInfo merges that table, which
  // serves as both input and output there.
  if (m_api->LoadParamFromConfig(m_handle, table, bytes.data(), static_cast<int>(bytes.size())) != KVX_OK)
    return 0;
  return m_api->UpdateFaceInfo(m_handle, image, nullptr, nullptr, table, table, nullptr) == KVX_OK ? 1 : 0;
}

// Like the three getters after it, returns the engine's own code, or -1 without a handle. The lock
// is recursive, so code that a retouch calls with this wrapper can use these getters while the
// retouch holds it.
int32_t CKarvexEngine::GetSkinMask(int32_t face, KVX_Mask* out) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_handle ? m_api->GetSkinMask(m_handle, face, out) : -1;
}

int32_t CKarvexEngine::GetEyeMask(int32_t face, KVX_Mask* first, KVX_Mask* second) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_handle ? m_api->GetEyeMask(m_handle, face, first, second) : -1;
}

int32_t CKarvexEngine::GetLipMask(int32_t face, KVX_Mask* out) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_handle ? m_api->GetLipMask(m_handle, face, out) : -1;
}

int32_t CKarvexEngine::GetBrowCurve(int32_t face, KVX_BrowCurve* first, KVX_BrowCurve* second) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_handle ? m_api->GetBrowCurve(m_handle, face, first, second) : -1;
}

namespace {

// The faces handed to the engine for a run.
struct GatheredFaces {
  std::unique_ptr<KVX_FaceRects> rects = std::make_unique<KVX_FaceRects>();
  // Has one entry for each possible face from the start, since refs points into these buffers and
  // they must not move.
  std::vector<KVX_OutlinePoints> outlines = std::vector<KVX_OutlinePoints>(KVX_MAX_FACES);
  KVX_OutlineRef refs[KVX_MAX_FACES]{};
};

// The faces in face order, at most 32; with `checkedOnly` those the photo uses in edits.
void GatherFaces(CMediaInfo* photo, CFaceInfoSet* set, bool checkedOnly, GatheredFaces* g) {
  const int32_t count = std::min<int32_t>(set->GetFaceCount(), KVX_MAX_FACES);
  for (int32_t i = 0; i < count; ++i) {
    CFaceInfo* face = set->FaceAt(i);
    // A missing face or missing points ends the gathering, keeping the faces collected so far,
    // while an unchecked face is merely passed over.
    if (!face) break;
    if (checkedOnly && !photo->IsFaceChecked(i)) continue;
    const CFaceFeaturePointsParam* p = face->GetFeaturePoints();
    if (!p) break;
    // Slots are packed while outline buffers keep the face's own index. With faces 0, 1 and 2 and
    // face 1 unchecked, slot 1 describes face 2 and its reference points to outlines[2].
    const int32_t slot = g->rects->count;
    g->rects->rect[slot] = KVX_Rect{p->rect.left, p->rect.top, p->rect.right, p->rect.bottom};
    g->rects->roll[slot] = p->rollCode;
    ++g->rects->count;
    KVX_OutlinePoints& buffer = g->outlines[static_cast<size_t>(i)];
    for (int32_t k = 0; k < kOutlinePointCount; ++k)
      buffer.point[k] = KVX_Point{p->outline[k].x, p->outline[k].y};
    buffer.count = KVX_OUTLINE_POINTS;
    g->refs[slot] = KVX_OutlineRef{buffer.point, KVX_OUTLINE_POINTS};
  }
}

// True when the block runs an effect that works on the skin mask.
bool UsesSkinMask(const tagStyleParam& b) {
  // Each group needs its main switch as well as one of its effects: enableSkin alone, or
  // deBlemishEnable without deBlemishTotalEnable, does not count. When this is false, the photo's
  // masks are neither prepared nor handed over.
  return (b.enableSkin && (b.skinCleanEnable || b.skinBrightEnable || b.skinToneEnable)) ||
         (b.enableCleanup && b.deBlemishTotalEnable && b.deBlemishEnable);
}

int ProgressCallback(int /*percent*/, int /*reserved*/, void* context) {
  // The context is the caller's exit flag. Null means the run cannot be stopped this way; once the
  // flag is set, the negative return asks the engine to stop.
  const auto* exiting = static_cast<const std::atomic<bool>*>(context);
  return exiting && exiting->load() ? -3 : 0;
}

}  // namespace

// Copies the engine's pixels into a new image, so the result does not depend on the engine's
// buffer. The caller receives one reference and has to attach it or release it.
CImageData* MakeSkinMaskImage(const KVX_Mask& mask) {
  const int32_t w = mask.right - mask.left, h = mask.bottom - mask.top;
  if (!mask.data || w <= 0 || h <= 0 || mask.pitch < w) return nullptr;
  const uint64_t pitch = CImageData::RowBytes(8, static_cast<uint32_t>(w));
  // Computed in 64 bits so that an oversized mask is noticed before the size is narrowed. A mask 5
  // wide and 4 high has rows of 8 bytes and needs 40 + 8 * 4 = 72.
  const uint64_t bytes = kBitmapHeaderBytes + pitch * static_cast<uint64_t>(h);
  if (bytes > UINT32_MAX) return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
  if (!block) return nullptr;
  InitBitmapInfoHeader(block, w, h, 8);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* from = mask.data + static_cast<ptrdiff_t>(y) * mask.pitch;
    uint8_t* to = block + kBitmapHeaderBytes + pitch * static_cast<uint64_t>(y);
    // A stored mask never holds 0: that value means "erased by hand".
    for (int32_t x = 0; x < w; ++x) to[x] = from[x] < 255 ? static_cast<uint8_t>(from[x] + 1) : 255;
    // malloc leaves the row padding undefined, so it is zeroed here: for width 5 and pitch 8,
    // bytes 5 to 7.
    std::memset(to + w, 0, static_cast<size_t>(pitch) - static_cast<size_t>(w));
  }
  auto* image = new CImageData();
  image->AddRef();  // the caller's reference
  // The image owns the block only once Attach succeeds, so on failure both are given back
  // separately.
  if (!image->Attach(block, static_cast<uint32_t>(bytes), w, h)) {
    std::free(block);
    image->Release();
    return nullptr;
  }
  return image;
}

// Expects m_lock to be held and the faces to be installed in the engine already. S_OK means the
// run may go on, with or without a mask handed over; E_OUTOFMEMORY is kept apart because the
// caller passes it on as an error.
HRESULT CKarvexEngine::PrepareSkinMask(CMediaInfo* photo, int32_t considered) {
  KVX_Mask engineMask{};
  const int got = m_api->GetSkinMask(m_handle, -1, &engineMask);
  if (got < 0) {
    plat::OutputDebugString(
        "---->CKarvexEngine::ProcessEditOPForYUV KVX_GetSkinMask(m_hKarvexEngine ) Failed " +
        std::to_string(got) + " \n");
    return S_FALSE;
  }
  // A face checked now that was left out when the mask was made: the engine's mask of all faces
  // becomes the automatic mask unless one is ready.
  for (int32_t i = 0; i < considered; ++i) {
    // Looks only at checked faces that the existing mask does not include.
    if (!photo->IsFaceChecked(i) || photo->WasFaceInSkinMask(i)) continue;
    if (photo->GetAutoSkinMaskStatus() != kImageStatusReady) {
      CAppAutoPtr<CImageData> image;
      image.Attach(MakeSkinMaskImage(engineMask));
      if (!image) return E_OUTOFMEMORY;
      photo->SetAutoSkinMask(image.Get());
      photo->SetAutoSkinMaskStatus(kImageStatusReady);
    }
    // One such face is enough, because the engine's mask fetched above covers all the faces at
    // once.
    break;
  }
  bool handOver = true;
  if (photo->IsSkinMaskAuto()) {
    CImageData* held = nullptr;
    const bool present = photo->GetSkinMask(&held) && held;
    // The getter gives a reference, and only the mask's presence matters here, so it is dropped at
    // once.
    if (held) held->Release();
    // An automatic mask is filled in only when none is usable, preferring the stored automatic
    // image over a new one from the engine. A mask that is already ready stays in place.
    if (photo->GetSkinMaskStatus() != kImageStatusReady || !present) {
      CAppAutoPtr<CImageData> mask;
      if (photo->GetAutoSkinMaskStatus() == kImageStatusReady) {
        CImageData* automatic = nullptr;
        if (photo->GetAutoSkinMask(&automatic) && automatic)
          mask.Attach(automatic);
        else
          mask = new CImageData();
      } else {
        mask.Attach(MakeSkinMaskImage(engineMask));
        if (!mask) return E_OUTOFMEMORY;
      }
      photo->SetSkinMask(mask.Get());
      photo->SetSkinMaskStatus(kImageStatusReady);
    }
    // Has to come before the handover below, so that the engine gets the mask as it stands for the
    // current face selection.
    photo->UpdateSkinMaskForFaceSelection();
    // With every face checked, the engine's own mask already fits and nothing is handed over. With
    // 3 faces and 2 checked, the photo's mask has to replace it.
    handOver = photo->GetFaceCount() != photo->GetCheckedFaceCount();
  } else {
    photo->UpdateSkinMaskForFaceSelection();
  }
  if (!handOver) return S_OK;
  CAppAutoPtr<CImageData> mask;
  CImageData* raw = nullptr;
  if (photo->GetSkinMaskStatus() != kImageStatusReady || !photo->GetSkinMask(&raw) || !raw) return S_FALSE;
  mask.Attach(raw);
  SIZE size{};
  mask->GetSize(&size);
  const uint64_t pitch = CImageData::RowBytes(8, static_cast<uint32_t>(std::max(size.cx, 0)));
  // The engine receives a bare pointer and dimensions, so the buffer must be shown to hold the
  // header and all padded rows first. An image without pixels ends here too.
  if (size.cx <= 0 || size.cy <= 0 ||
      mask->GetDataSize() < kBitmapHeaderBytes + pitch * static_cast<uint64_t>(size.cy))
    return S_FALSE;
  // Left and top stay 0, so right and bottom equal the width and height. The local mask pointer
  // keeps the image alive during the call.
  KVX_Mask given{};
  given.data = static_cast<uint8_t*>(mask->GetData()) + kBitmapHeaderBytes;
  given.pitch = static_cast<int32_t>(pitch);
  given.right = size.cx;
  given.bottom = size.cy;
  return m_api->SetSkinMask(m_handle, -1, &given) < 0 ? S_FALSE : S_OK;
}

// Renews the automatic mask on every successful call but leaves a ready skin mask alone, so
// changes made to that one survive.
HRESULT CKarvexEngine::AutoCreateSkinMask(CMediaInfo* photo, CYUVImageData* image) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!photo || !image || !m_handle) return E_FAIL;
  CAppAutoPtr<CFaceInfoSet> set;
  CFaceInfoSet* raw = nullptr;
  if (photo->GetFaceInfoSet(&raw)) set.Attach(raw);
  if (!set) return E_FAIL;
  GatheredFaces faces;
  // Passing false takes in unchecked faces as well, so the mask does not depend on the current
  // selection.
  GatherFaces(photo, set.Get(), false, &faces);
  auto table = std::make_unique<KVX_ParamTable>();
  const int reset = m_api->ResetFaceInImage(m_handle, image->Image(), faces.rects.get(), faces.refs,
                                            table.get(), nullptr, 0x1000);
  // These two codes concern an outline that did not fit and still leave the faces usable for a
  // skin mask; other negative codes end the call.
  if (reset < 0 && reset != KVX_ERR_NO_OUTLINE && reset != KVX_ERR_NO_SHORT_OUTLINE) return E_FAIL;
  if (m_api->UpdateFaceInfo(m_handle, image->Image(), nullptr, nullptr, table.get(), table.get(), nullptr) <
      0)
    return E_FAIL;
  KVX_Mask engineMask{};
  if (m_api->GetSkinMask(m_handle, -1, &engineMask) < 0) return E_FAIL;
  CAppAutoPtr<CImageData> automatic;
  automatic.Attach(MakeSkinMaskImage(engineMask));
  if (!automatic) return E_OUTOFMEMORY;
  photo->SetAutoSkinMask(automatic.Get());
  photo->SetAutoSkinMaskStatus(kImageStatusReady);
  if (photo->GetSkinMaskStatus() != kImageStatusReady) {
    CAppAutoPtr<CImageData> copy;
    // A separate copy keeps later changes to the skin mask from reaching the automatic one. If it
    // cannot be made, the automatic mask stored above remains.
    copy.Attach(CopyImageData(automatic.Get()));
    if (!copy) return E_OUTOFMEMORY;
    photo->SetSkinMask(copy.Get());
    photo->SetSkinMaskStatus(kImageStatusReady);
  }
  return S_OK;
}

// S_OK with *result untouched means that the engine gave no picture. E_FAIL is kept for missing
// arguments, no handle or no face set.
HRESULT CKarvexEngine::ProcessEditOPForYUV(CMediaInfo* photo, CYUVImageData* source,
                                           CEditOperation* operation, CYUVImageData** result,
                                           const std::string& programFolder,
                                           const std::atomic<bool>* exiting) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Cleared before the first return, so a call that ends early cannot report a step from an
  // earlier run.
  t_failedStep = -1;
  if (!photo || !source || !operation || !result || !m_handle) return E_FAIL;
  CAppAutoPtr<CFaceInfoSet> set;
  CFaceInfoSet* raw = nullptr;
  if (photo->GetFaceInfoSet(&raw)) set.Attach(raw);
  if (!set) return E_FAIL;
  const tagStyleParam* block = operation->StyleParam();
  const bool effect = block && tagStyleParam::HasEnabledEffect(block);
  // The engine's run starts by copying the source into its result: a result to be run on is only
  // made, not filled.
  CAppAutoPtr<CYUVImageData> out(new CYUVImageData());
  const HRESULT copied = out->SetOffScreenYUV(source->Image(), !effect);
  if (Failed(copied)) return copied;
  if (!effect) {
    *result = out.Detach();
    return S_OK;
  }
  GatheredFaces faces;
  GatherFaces(photo, set.Get(), true, &faces);
  // The 17th run makes the count 17, which exceeds 16, and Create sets it back to 0, so 16 more
  // runs pass before the next renewal. The renewal must come before the faces are installed,
  // because they would be lost with the old handle. If it fails, the wrapper has no handle and
  // later calls return E_FAIL.
  if (++m_runs > kEngineRunsBeforeRecreate) {
    // A fresh handle over a fresh pool every 17th run.
    if (!Create(m_poolSize == kEngineSmallPoolSize ? 1 : 0)) return S_OK;
  }
  auto table = std::make_unique<KVX_ParamTable>();
  const int reset = m_api->ResetFaceInImage(m_handle, source->Image(), faces.rects.get(), faces.refs,
                                            table.get(), nullptr, 0x1000);
  // A face whose outline did not fit keeps the skin effects; the reset reports it and is complete.
  if (reset < 0 && reset != KVX_ERR_NO_OUTLINE && reset != KVX_ERR_NO_SHORT_OUTLINE) return S_OK;
  // Fills in the block's settings after the reset has prepared the table for these faces, and
  // before the mask and the run that depend on it.
  ToEngineParams(*block, table.get(), this, programFolder, source->Image());
  if (UsesSkinMask(*block)) {
    const HRESULT masked = PrepareSkinMask(photo, std::min<int32_t>(set->GetFaceCount(), KVX_MAX_FACES));
    if (masked == E_OUTOFMEMORY) return masked;
    if (masked != S_OK) return S_OK;  // no result
  }
  // The cast only fits the flag to the callback's untyped context; ProgressCallback reads it back
  // as const.
  const int rc = m_api->Process(m_handle, source->Image(), table.get(), nullptr, out->Image(),
                                ProgressCallback, const_cast<std::atomic<bool>*>(exiting));
  // A step that failed on one face while the others ran (such as the skin mask on a face without
  // skin) still leaves a retouched picture; any other failure gives none.
  const bool stepFailed = rc <= KVX_ERR_STEP_FAILED && rc >= KVX_ERR_STEP_FAILED_LAST;
  if (rc < 0 && !stepFailed) return S_OK;
  // Turns the code into an index for kEngineStepNames: KVX_ERR_STEP_FAILED itself gives 0, the
  // skin mask, and a code 3 lower gives 3, eye brightening.
  if (stepFailed) t_failedStep = KVX_ERR_STEP_FAILED - rc;
  *result = out.Detach();
  return S_OK;
}

}  // namespace MyApp
