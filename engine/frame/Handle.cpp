/*
 * Builds and tears down the engine handle that the exported calls work on. KVX_Create zero-fills
 * the record, so whatever is not set yet reads as null or 0, then takes the key-point and iris
 * arrays from the same memory manager; a failed allocation undoes the earlier ones and sets the
 * caller's pointer to null. Trained tables that fail to load are only logged, and creation still
 * succeeds. KVX_Release frees inner buffers before the arrays that point to them, and the handle
 * last.
 */
#include "engine/frame/Handle.h"

#include <cstring>
#include <string>

#include "engine/detect/Detector.h"
#include "engine/makeup/MakeupEngine.h"
#include "engine/outline/TrainedTables.h"
#include "engine/skin/SkinContext.h"

namespace {

template <typename T>
T* AllocZeroed(MemMgr* mgr, uint32_t count) {
  const uint64_t bytes = static_cast<uint64_t>(sizeof(T)) * count;
  void* p = MemAlloc(mgr, static_cast<uint32_t>(bytes));
  if (p) std::memset(p, 0, static_cast<size_t>(bytes));
  return static_cast<T*>(p);
}

template <typename T>
void FreeAndClear(MemMgr* mgr, T*& p) {
  // The pointer comes in by reference, so the caller's own copy becomes null and a second call
  // does nothing.
  if (p) MemFree(mgr, p);
  p = nullptr;
}

void LogVersions() {
  KVX_PrintMessage("Karvex Face - %s\n", KVX_GetIntegrateVersion()->version);
  KVX_PrintMessage("%s\n", Quorvel_GetVersion()->text);
  KVX_PrintMessage("%s\n", KVX_GetOutlineVersion()->version);
  KVX_PrintMessage("%s\n", KVX_GetTessaryVersion()->version);
  KVX_PrintMessage("Glamyr - %s\n", KVX_GetGlamyrVersion()->version);
  KVX_PrintMessage("Juvena - %s\n", KVX_GetJuvenaVersion()->version);
}

}  // namespace

void KVX_FreeEffectModel(MemMgr* mgr, KVX_EffectModel* model) {
  for (uint8_t*& plane : model->plane) FreeAndClear(mgr, plane);
  FreeAndClear(mgr, model->blob);
  FreeAndClear(mgr, model->points);
  model->blobLength = 0;
  model->pointCount = 0;
}

KVX_API int KVX_Create(MemMgr* manager, const KVX_ModelData* data, KVX_Handle** out) {
  KVX_LogBanner("KVX_Create");
  if (!out) return KVX_ERR_BAD_ARGUMENT;
  KVX_Handle* h = AllocZeroed<KVX_Handle>(manager, 1);
  if (!h) {
    *out = nullptr;
    return KVX_ERR_OUT_OF_MEMORY;
  }
  if (data) h->model = *data;
  h->keyPoints = AllocZeroed<KVX_KeyPointSet>(manager, KVX_MAX_FACES);
  h->iris = AllocZeroed<KVX_IrisInfo>(manager, KVX_MAX_FACES);
  // One check covers both arrays: the one that was allocated is freed and the null one skipped.
  if (!h->keyPoints || !h->iris) {
    FreeAndClear(manager, h->keyPoints);
    FreeAndClear(manager, h->iris);
    MemFree(manager, h);
    *out = nullptr;
    return KVX_ERR_OUT_OF_MEMORY;
  }
  h->faceInfo.keyPoints = h->keyPoints;
  h->faceInfo.iris = h->iris;
  KVX_InitConfigVersion(h);
  LogVersions();
  // The outline library's trained tables are read at start; without them every outline call fails.
  if (std::string why; !Lineth_LoadTrainedTables(&why)) KVX_PrintMessage("Error: %s!!!\n", why.c_str());
  // The failure paths above use the argument; KVX_Release has only this stored manager to free
  // with.
  h->mgr = manager;
  *out = h;
  return KVX_OK;
}

KVX_API int KVX_Release(KVX_Handle* handle) {
  KVX_LogBanner("KVX_Release");
  if (!handle) return KVX_OK;
  // Copied out first because the last MemFree destroys the record that holds it.
  MemMgr* mgr = handle->mgr;
  for (KVX_EffectModel& model : handle->templateModel) KVX_FreeEffectModel(mgr, &model);
  if (handle->keyPoints) {
    for (int32_t i = 0; i < KVX_MAX_FACES; ++i) {
      // The groups of a set share one buffer, which the first group's pointer owns.
      KVX_KeyPointSet& set = handle->keyPoints[i];
      FreeAndClear(mgr, set.group[0].points);
      std::memset(&set, 0, sizeof(set));
    }
  }
  FreeAndClear(mgr, handle->keyPoints);
  FreeAndClear(mgr, handle->iris);
  for (int32_t i = 0; i < KVX_MAX_FACES; ++i) {
    KFS_Release(handle->skin[i]);
    KFM_ReleaseEngine(handle->makeup[i]);
    handle->skin[i] = nullptr;
    handle->makeup[i] = nullptr;
  }
  FreeAndClear(mgr, handle->skinMaskBuffer);
  // Takes the handle itself, so it has to run before the handle is freed.
  KVX_FreeKeySheet(handle);
  MemFree(mgr, handle);
  return KVX_OK;
}
