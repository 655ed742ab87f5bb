/*
 * Hands out read-only pointers to version records. The engine's own record is a constant, the one
 * for the loaded style lives in each handle and is filled by KVX_InitConfigVersion, the outline
 * and Juvena records are built in function-local statics, and the last three getters pass on the
 * pointer their module returns.
 */
#include <cstring>

#include "engine/detect/Detector.h"
#include "engine/frame/EngineVersion.h"
#include "engine/frame/Handle.h"
#include "engine/makeup/MakeupEngine.h"
#include "engine/outline/OutlineModel.h"
#include "engine/skin/SkinContext.h"
#include "engine/skin/extract/Extract.h"
#include "engine/warp/Warp.h"

namespace {

const char kEngineDate[] = "11/18/2013";
const char kEngineNotice[] =
    "Karvex Face engine: face detection, outlines and portrait retouching. (C) 2013 Velmora.";

const KVX_Version kEngineVersion = {KVX_ENGINE_CODEBASE, KVX_ENGINE_MAJOR,        KVX_ENGINE_MINOR,
                                    KVX_ENGINE_BUILD,    KVX_ENGINE_VERSION_TEXT, kEngineDate,
                                    kEngineNotice};

}  // namespace

KVX_API const KVX_Version* KVX_GetIntegrateVersion(void) {
  return &kEngineVersion;
}

// Each handle has a record of its own (handles on other threads load their own styles).
KVX_API const KVX_Version* KVX_GetConfigVersion(KVX_Handle* handle) {
  if (!handle) return nullptr;
  // The pointer leads into the handle itself, so it must not be used after the handle is released.
  return &handle->configVersion;
}

void KVX_InitConfigVersion(KVX_Handle* handle) {
  // The text field refers to the handle's templateName, so a style name read later by
  // KVX_LoadParamFromConfig shows here without another call.
  handle->configVersion = {0, 0, 0, 0, handle->templateName, kEngineDate, kEngineNotice};
}

// The records below are built once, by the first call from any thread, and only read afterwards.
KVX_API const KVX_Version* KVX_GetOutlineVersion(void) {
  static const KVX_Version version = [] {
    const Lineth_VersionRecord* r = Lineth_GetVersion();
    // Filled by position: a change in the member order of KVX_Version would mix these values up.
    return KVX_Version{r->major, r->minor, r->build, r->revision, r->version, r->date, r->notice};
  }();
  return &version;
}

KVX_API const KVX_Version* KVX_GetJuvenaVersion(void) {
  static const KVX_Version version = [] {
    // Zeroed first, so a field that Juvena_GetVersion leaves alone reads as zero.
    KVX_Version v{};
    Juvena_GetVersion(&v);
    return v;
  }();
  return &version;
}

KVX_API const KVX_Version* KVX_GetTessaryVersion(void) {
  return KFS_GetVersion();
}

KVX_API const KVX_Version* KVX_GetGlamyrVersion(void) {
  return KFM_GetVersion();
}

KVX_API const KVX_Version* KVX_GetFaceMaskVersion(void) {
  return Dermisk_GetVersion();
}
