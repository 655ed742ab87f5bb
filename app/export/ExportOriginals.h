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

// An original that could not go to the trash and stayed where it is, with the reason.
struct KeptOriginal {
  std::wstring path;
  std::string why;  // the trash's own words ("no permission", "no trash on that disk"...)
};

// Moves each path to the trash (a file that cannot go there stays, and is added to `kept` when
// given), calling `progress` (index, count) after each; the number moved (a file already gone
// counts as moved).
int32_t TrashOriginals(const std::vector<std::wstring>& paths,
                       const std::function<void(int32_t index, int32_t count)>& progress,
                       std::vector<KeptOriginal>* kept = nullptr);
// The review's words for the originals that stayed: one line per file (its name and why), at most
// `maxShown` of them and then how many more; empty when none stayed.
std::wstring KeptOriginalsText(const std::wstring& heading, const std::vector<KeptOriginal>& kept,
                               size_t maxShown);

}  // namespace MyApp
