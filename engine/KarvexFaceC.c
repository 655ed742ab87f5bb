/* The exported interface header must stay plain C: this file compiles it as C with the same layout
 * checks as the C++ side. */
#include "engine/KarvexFace.h"

#include <stddef.h>

_Static_assert(sizeof(KVX_Image) == 64, "KVX_Image");
_Static_assert(offsetof(KVX_Image, pitch) == 48, "KVX_Image.pitch");
_Static_assert(sizeof(KVX_FaceRects) == 644, "KVX_FaceRects");
_Static_assert(sizeof(KVX_OutlinePoints) == 764, "KVX_OutlinePoints");
_Static_assert(sizeof(KVX_KeyPointSet) == 128, "KVX_KeyPointSet");
_Static_assert(sizeof(KVX_EffectModel) == 128, "KVX_EffectModel");
_Static_assert(sizeof(KVX_ParamTable) == 1224, "KVX_ParamTable");
_Static_assert(sizeof(KVX_Version) == 40, "KVX_Version");
_Static_assert(sizeof(MemMgr) == 16, "MemMgr");
