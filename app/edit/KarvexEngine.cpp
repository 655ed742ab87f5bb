#include "app/edit/KarvexEngine.h"

#include "tools/retouch/EngineData.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>

#include "app/edit/EditOperation.h"
#include "app/edit/StyleToEngine.h"
#include "engine/MemMgr.h"
#include "platform/Folders.h"
#include "platform/Module.h"

namespace MyApp {

namespace {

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
    l.ok = Resolve(module, "KVX_Create", &a.Create) && Resolve(module, "KVX_Release", &a.Release) &&
           Resolve(module, "KVX_FaceDetect", &a.FaceDetect) &&
           Resolve(module, "KVX_KeySheetToServer", &a.KeySheetToServer) &&
           Resolve(module, "KVX_OutlineByKeySheet", &a.OutlineByKeySheet) &&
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
std::vector<uint8_t> g_outlineModel, g_makeupModel;
KVX_ModelData g_modelData{};

bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return out->size() <= static_cast<size_t>(INT32_MAX);
}

}  // namespace

std::string KarvexApi::LibraryPath() {
  return plat::ProgramFolder() + "/libvelmora_karvexface.so";
}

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
  const bool outline = ReadWhole(programFolder + "/KarvexData/outline.dat", &g_outlineModel);
  const bool makeup = ReadWhole(programFolder + "/KarvexData/makeup_basic.dat", &g_makeupModel);
  if (!outline) g_outlineModel.clear();
  if (!makeup) g_makeupModel.clear();
  g_modelData = KVX_ModelData{};
  g_modelData.outlineModel = g_outlineModel.empty() ? nullptr : g_outlineModel.data();
  g_modelData.outlineModelSize = static_cast<int32_t>(g_outlineModel.size());
  g_modelData.makeupModel = g_makeupModel.empty() ? nullptr : g_makeupModel.data();
  g_modelData.makeupModelSize = static_cast<int32_t>(g_makeupModel.size());
  // Image files that templates embed (a contact lens picture) are decoded as the engine reads them.
  g_modelData.decode = retouch::DecodeTemplateImage;
  return outline && makeup ? 1 : 0;
}

void CKarvexEngine::FreeEngineData() {
  std::lock_guard<std::mutex> guard(g_dataLock);
  g_modelData = KVX_ModelData{};
  g_outlineModel = {};
  g_makeupModel = {};
}

int32_t CKarvexEngine::Create(int32_t smallPool) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Uninitialize();
  m_api = KarvexApi::Get();
  if (!m_api) return 0;
  const int32_t size = smallPool ? kEngineSmallPoolSize : kEnginePoolSize;
  m_pool.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!m_pool) return 0;
  MemMgr* manager = MemMgrCreate(m_pool.get(), size);
  KVX_ModelData data;
  {
    std::lock_guard<std::mutex> dataGuard(g_dataLock);
    data = g_modelData;
  }
  KVX_Handle* handle = nullptr;
  if (!manager || m_api->Create(manager, &data, &handle) != KVX_OK || !handle) {
    Uninitialize();
    return 0;
  }
  m_handle = handle;
  m_runs = 0;
  m_poolSize = size;
  return 1;
}

void CKarvexEngine::Uninitialize() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_handle && m_api) m_api->Release(m_handle);
  m_handle = nullptr;
  m_pool.reset();
}

int32_t CKarvexEngine::DetectFaceFeaturePoints(CMediaInfo* photo, CYUVImageData* image, CFaceInfoSet* faces,
                                               int32_t faceScale) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!photo || !image || !faces || !m_handle) return 0;
  auto rects = std::make_unique<KVX_FaceRects>();
  if (m_api->FaceDetect(m_handle, image->Image(), faceScale, rects.get()) != KVX_OK || rects->count <= 0)
    return 0;
  const int32_t count = std::min<int32_t>(rects->count, KVX_MAX_FACES);
  for (int32_t k = 0; k < count; ++k) {
    if (m_cancel.load() || photo->IsRemoved()) break;
    if (!m_api->KeySheetToServer(m_handle, k)) break;
    KVX_OutlineRef outline{};
    if (m_api->OutlineByKeySheet(m_handle, &outline) != KVX_OK || outline.count != KVX_OUTLINE_POINTS ||
        !outline.points)
      break;
    if (outline.points[60].x == outline.points[39].x) continue;  // a degenerate fit
    CFaceFeaturePointsParam points;
    const KVX_Rect& r = rects->rect[k];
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

int32_t CKarvexEngine::RefreshFaceInfo(CMediaInfo* photo) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_handle || !photo) return 0;
  CAppAutoPtr<CFaceInfoSet> set;
  CFaceInfoSet* raw = nullptr;
  if (photo->GetFaceInfoSet(&raw)) set.Attach(raw);
  if (!set) return 0;
  auto rects = std::make_unique<KVX_FaceRects>();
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
  if (m_api->LoadParamFromConfig(m_handle, table, bytes.data(), static_cast<int>(bytes.size())) != KVX_OK)
    return 0;
  return m_api->UpdateFaceInfo(m_handle, image, nullptr, nullptr, table, table, nullptr) == KVX_OK ? 1 : 0;
}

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

// The faces handed to a processing run: the checked ones, at most 32, in face order.
struct GatheredFaces {
  std::unique_ptr<KVX_FaceRects> rects = std::make_unique<KVX_FaceRects>();
  std::vector<KVX_OutlinePoints> outlines = std::vector<KVX_OutlinePoints>(KVX_MAX_FACES);
  KVX_OutlineRef refs[KVX_MAX_FACES]{};
};

void GatherCheckedFaces(CMediaInfo* photo, CFaceInfoSet* set, GatheredFaces* g) {
  const int32_t count = std::min<int32_t>(set->GetFaceCount(), KVX_MAX_FACES);
  for (int32_t i = 0; i < count; ++i) {
    CFaceInfo* face = set->FaceAt(i);
    if (!face) break;
    if (!photo->IsFaceChecked(i)) continue;
    const CFaceFeaturePointsParam* p = face->GetFeaturePoints();
    if (!p) break;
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

int ProgressCallback(int /*percent*/, int /*reserved*/, void* context) {
  const auto* exiting = static_cast<const std::atomic<bool>*>(context);
  return exiting && exiting->load() ? -3 : 0;
}

}  // namespace

HRESULT CKarvexEngine::ProcessEditOPForYUV(CMediaInfo* photo, CYUVImageData* source,
                                           CEditOperation* operation, CYUVImageData** result,
                                           const std::string& programFolder,
                                           const std::atomic<bool>* exiting) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!photo || !source || !operation || !result || !m_handle) return E_FAIL;
  CAppAutoPtr<CFaceInfoSet> set;
  CFaceInfoSet* raw = nullptr;
  if (photo->GetFaceInfoSet(&raw)) set.Attach(raw);
  if (!set) return E_FAIL;
  CAppAutoPtr<CYUVImageData> out(new CYUVImageData());
  const HRESULT copied = out->SetOffScreenYUV(source->Image());
  if (Failed(copied)) return copied;
  const tagStyleParam* block = operation->StyleParam();
  if (!block || !tagStyleParam::HasEnabledEffect(block)) {
    *result = out.Detach();
    return S_OK;
  }
  GatheredFaces faces;
  GatherCheckedFaces(photo, set.Get(), &faces);
  if (++m_runs > kEngineRunsBeforeRecreate) {
    // A fresh handle over a fresh pool every 17th run.
    if (!Create(m_poolSize == kEngineSmallPoolSize ? 1 : 0)) return S_OK;
  }
  auto table = std::make_unique<KVX_ParamTable>();
  const int reset = m_api->ResetFaceInImage(m_handle, source->Image(), faces.rects.get(), faces.refs,
                                            table.get(), nullptr, 0x1000);
  // A face whose outline did not fit keeps the skin effects; the reset reports it and is complete.
  if (reset < 0 && reset != KVX_ERR_NO_OUTLINE && reset != KVX_ERR_NO_SHORT_OUTLINE) return S_OK;
  ToEngineParams(*block, table.get(), this, programFolder, source->Image());
  const int rc = m_api->Process(m_handle, source->Image(), table.get(), nullptr, out->Image(),
                                ProgressCallback, const_cast<std::atomic<bool>*>(exiting));
  // A step that failed on one face while the others ran (such as the skin mask on a face without
  // skin) still leaves a retouched picture; any other failure gives none.
  const bool stepFailed = rc <= KVX_ERR_STEP_FAILED && rc >= KVX_ERR_STEP_FAILED_LAST;
  if (rc < 0 && !stepFailed) return S_OK;
  *result = out.Detach();
  return S_OK;
}

}  // namespace MyApp
