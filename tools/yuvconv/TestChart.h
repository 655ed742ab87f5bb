// A synthetic colour chart for fixtures: colour bars, a grey ramp and a soft skin-toned disc.
#pragma once

#include <algorithm>

#include "tools/yuvconv/YuvConvert.h"

namespace yuvconv {

RgbImage MakeTestChart(int32_t width, int32_t height);

}  // namespace yuvconv
