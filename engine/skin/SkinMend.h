// Skin mend: brightens the skin luma and pulls the blue of each skin pixel toward its green, on Y0 U Y1 V
// images; other layouts are left as they are.
#pragma once

#include <cstdint>

#include "engine/skin/SkinTypes.h"

// Stores the level unless it is -1.
int32_t KSM_SetLevel(KFS_SkinContext* context, int32_t level);
// Source and destination must be the same record.
int32_t KSM_SkinMend(KFS_SkinContext* context, const KFS_Image* source, KFS_Image* destination);
