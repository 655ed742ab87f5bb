#pragma once
// Which originals of a finished export may go to the trash, and moving them there. Only a photo of the
// user's own (never a sample) whose every planned result was written, each to a file other than the
// photo itself, is listed: a photo whose export failed, or whose result is the photo in its own folder,
// keeps its file.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/export/ResultFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "foundation/AppAutoPtr.h"

namespace MyApp {

// The paths to trash, in the photos' order (stopping at the first missing photo).
std::vector<std::wstring> CollectOriginalsToDelete(const std::vector<CAppAutoPtr<CMediaInfo>>& photos,
                                                   CResultFileSetMgr* results);

// Moves each path to the trash (a file that cannot go there stays), calling `progress` (index, count)
// after each; the number moved.
int32_t TrashOriginals(const std::vector<std::wstring>& paths,
                       const std::function<void(int32_t index, int32_t count)>& progress);

}  // namespace MyApp
