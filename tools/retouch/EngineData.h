// The engine's data for the retouch tools: the shared pieces under their old names.
#pragma once

#include "codec/engineio/EngineData.h"

namespace retouch {

using engineio::DecodeTemplateImage;
using engineio::ModelFiles;
using engineio::ReadModelFiles;

}  // namespace retouch
