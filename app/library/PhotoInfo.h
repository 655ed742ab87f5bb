#pragma once
// What a photo set learns of a new photo without decoding it: its frame from the database row when
// the row still describes the file (with its faces, painted mask and spots), else from the file header,
// with the frame-size filter.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/library/DBFaceOp.h"
#include "app/library/MediaInfo.h"
#include "codec/facade/ImageIOTools.h"

namespace MyApp {

class ILibraryServices;

// Default frame-size bounds (edge lengths in pixels).
constexpr uint32_t kDefaultMaxFrameSide = 8000;
constexpr uint32_t kDefaultMinFrameSide = 480;

enum class FrameCheck { Accepted, TooSmall, TooLarge };

// Frame area against the squares of the bounds (unsigned 32-bit products, as the filter is
// defined): at or below min x min is too small, at or above max x max too large.
// Size and write time of a plain file from one listing; both 0 when there is none.
void FileFactsOf(const std::wstring& path, uint64_t* size, int64_t* modifyTime);

FrameCheck CheckFrameSize(uint32_t width, uint32_t height, uint32_t maxSide, uint32_t minSide);

// Fills the photo from its database row when the row's size, write time and frame still match the
// file; >= 0 when it did. A row that no longer matches, or that is damaged, is deleted with the
// photo's painted mask, and the photo is parsed anew.
HRESULT GetFileInfoFromDB(CMediaInfo* photo, ILibraryServices* services);

// The same from the rows of the photo's folder, which are read by one query when a photo of another
// folder than the last one is asked for. Photos come folder by folder from a walk, so an opened
// folder costs one query instead of one per photo. For one pass: rows written meanwhile are not seen.
class CFolderRowCache {
 public:
  explicit CFolderRowCache(ILibraryServices* services);
  ~CFolderRowCache();
  CFolderRowCache(const CFolderRowCache&) = delete;
  CFolderRowCache& operator=(const CFolderRowCache&) = delete;
  HRESULT GetFileInfo(CMediaInfo* photo);

 private:
  ILibraryServices* m_services;
  bool m_dbTried = false;
  CAppAutoPtr<IAPPSQLiteConnection> m_db;
  bool m_loaded = false;
  std::string m_folder;
  std::unordered_map<std::string, FileInfoRecord> m_rows;
  std::unordered_set<std::string> m_masks;
  std::unordered_set<std::string> m_spots;
};

// Reads the frame from the file header (no decode) unless it is known; stores it when it passes
// the filter. A file whose header cannot be read has a 0 x 0 frame and is too small.
FrameCheck ParseFrameInfo(CMediaInfo* photo, CImageIOTools* tools, uint32_t maxSide = kDefaultMaxFrameSide,
                          uint32_t minSide = kDefaultMinFrameSide);

}  // namespace MyApp
