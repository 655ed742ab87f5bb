#pragma once
// The face engine's automatic skin mask of a photo, for painting over: the photo and its faces from
// a points file (tools/skinfx's format), the engine's skin mask at its work scale, resized to the
// photo bilinearly.
#include <string>

#include "tools/strokereplay/StrokeImages.h"

namespace strokereplay {

// The photo (BGR, enlarged when the points file asks) and its skin mask of the same size.
bool EngineSkinMask(const std::string& photoPath, const std::string& pointsPath, Picture* photo,
                    Picture* mask, std::string* error);

}  // namespace strokereplay
