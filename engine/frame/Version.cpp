#include <cstring>

#include "engine/detect/Detector.h"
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

const KVX_Version kEngineVersion = {
    2, 2, 0, 4609, "Velmora_KarvexFace_2.2.0.4609", kEngineDate, kEngineNotice};

KVX_Version gOutlineVersion;
KVX_Version gJuvenaVersion;
KVX_Version gConfigVersion = {0, 0, 0, 0, "", kEngineDate, kEngineNotice};

}  // namespace

KVX_API const KVX_Version* KVX_GetIntegrateVersion(void) {
  return &kEngineVersion;
}

KVX_API const KVX_Version* KVX_GetConfigVersion(KVX_Handle* handle) {
  if (!handle) return nullptr;
  gConfigVersion.version = handle->templateName;
  return &gConfigVersion;
}

KVX_API const KVX_Version* KVX_GetOutlineVersion(void) {
  const Lineth_VersionRecord* r = Lineth_GetVersion();
  gOutlineVersion.codebase = r->major;
  gOutlineVersion.major = r->minor;
  gOutlineVersion.minor = r->build;
  gOutlineVersion.build = r->revision;
  gOutlineVersion.version = r->version;
  gOutlineVersion.date = r->date;
  gOutlineVersion.notice = r->notice;
  return &gOutlineVersion;
}

KVX_API const KVX_Version* KVX_GetJuvenaVersion(void) {
  Juvena_GetVersion(&gJuvenaVersion);
  return &gJuvenaVersion;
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
