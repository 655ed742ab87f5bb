#pragma once
// The statements of the application database: one operation per read, insert, update or delete of
// a photo's row (tblFile), a face thumbnail (tblFaceThumb), a painted skin mask (tblSkinMask) or a
// photo's hand-placed spots (tblSpotParam).
// Every value reaches SQL through a bind; reads check every size and count they get back, so a
// damaged row is refused (the caller then forgets it and detects the photo again).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/edit/StyleParam.h"
#include "codec/CodecTypes.h"
#include "foundation/ImageData.h"
#include "foundation/SQLiteInterfaces.h"

namespace MyApp {

class CImageIOTools;
class ILibraryServices;

// One face of FaceInfoData (856 bytes, little-endian).
struct FaceRecord {
  int32_t left, top, right, bottom;
  int32_t zero[2];       // written as 0, not read
  int32_t rollCode;      // the detector's roll of the face
  int32_t checked;       // 1: the face takes part in edits
  int32_t outline[190];  // 95 points, x then y
  char faceKey[64];      // 32 hex digits, NUL, zeros

  // Zeros everywhere but the checked flag.
  static FaceRecord Prepared();
};
static_assert(sizeof(FaceRecord) == 856);
static_assert(offsetof(FaceRecord, rollCode) == 24);
static_assert(offsetof(FaceRecord, outline) == 32);
static_assert(offsetof(FaceRecord, faceKey) == 792);

// The in-memory row of tblFile.
struct FileInfoRecord {
  std::string path;  // UTF-8
  int64_t modifyTime = 0;
  int64_t fileSize = 0;
  uint32_t frameWidth = 0;
  uint32_t frameHeight = 0;
  uint32_t faceCount = 0;  // the FaceDetectStatus column
  std::vector<FaceRecord> faces;
};

// The most faces a row may hold: more than the detector ever reports; a larger count is damage.
constexpr uint32_t kMaxStoredFaces = 256;
// Face thumbnails are 256 x 256, 24-bit.
constexpr int32_t kFaceThumbSide = 256;
// A stored bitmap block larger than this is refused as damaged (a 2^28-pixel 8-bit mask).
constexpr uint64_t kMaxStoredBlock = (1ull << 28) + 40 + 4 * 65536ull;

// A stored spot radius above this is damage (a photo is at most 65535 pixels across).
constexpr int32_t kMaxStoredSpotRadius = 65535;

// A spot list as it may be stored: flag 0 or 1, a count of 0-256, no negative or absurd radius.
bool IsSpotListSound(const tagSpotParam& spots);

class CDBFaceOp {
 public:
  explicit CDBFaceOp(ILibraryServices* framework) : m_framework(framework) {}
  virtual ~CDBFaceOp() = default;

  HRESULT GetFileInfo(IAPPSQLiteConnection* db, const wchar_t* path, FileInfoRecord* out);
  // The rows of the files directly in `folder` (UTF-8, no trailing slash), by one query; damaged
  // rows are left out, so their photos are parsed and detected as new ones.
  HRESULT GetFolderFileInfos(IAPPSQLiteConnection* db, const std::string& folder,
                             std::vector<FileInfoRecord>* out);
  // The paths directly in `folder` that have a painted skin mask.
  HRESULT GetFolderMaskPaths(IAPPSQLiteConnection* db, const std::string& folder,
                             std::vector<std::string>* out);
  HRESULT InsertFileInfo(IAPPSQLiteConnection* db, const FileInfoRecord& record, CImageData* source);
  // A face's thumbnail of `size` for the face's rectangle in the photo (one reference for the caller);
  // 0 when it cannot be made.
  using ThumbMaker = std::function<BOOL(const CodecRect& rect, SIZE* size, CImageData** out)>;
  // The thumbnails cut from the photo's decoded picture `source` (kept by reference for the maker's
  // life); none without a picture, so that the record is refused.
  static ThumbMaker CropsOf(CImageIOTools* tools, CImageData* source);
  // The same with the thumbnails made by `thumbOf` (for a photo whose decoded picture is not held).
  HRESULT InsertFileInfo(IAPPSQLiteConnection* db, const FileInfoRecord& record, const ThumbMaker& thumbOf);
  HRESULT DeleteFileInfo(IAPPSQLiteConnection* db, const wchar_t* path);
  HRESULT UpdateFaceInfo(IAPPSQLiteConnection* db, const wchar_t* path, uint32_t count,
                         const FaceRecord* records);
  HRESULT GetFaceThumb(IAPPSQLiteConnection* db, const char* faceKey, CImageData** out);
  HRESULT DeleteFaceThumb(IAPPSQLiteConnection* db, const char* faceKey);
  HRESULT GetManualSkinMask(IAPPSQLiteConnection* db, const wchar_t* path, CImageData** out);
  HRESULT InsertManualSkinMask(IAPPSQLiteConnection* db, const wchar_t* path, CImageData* mask);
  HRESULT DeleteManualSkinMask(IAPPSQLiteConnection* db, const wchar_t* path);
  // The paths directly in `folder` that have a stored spot list.
  HRESULT GetFolderSpotPaths(IAPPSQLiteConnection* db, const std::string& folder,
                             std::vector<std::string>* out);
  // A photo's spot list: the whole 3080-byte list in one blob beside its exists flag. S_OK with *out
  // set, S_FALSE without a row, E_FAIL for a row that is damaged (wrong size, flag or counts).
  HRESULT GetSpotParam(IAPPSQLiteConnection* db, const wchar_t* path, tagSpotParam* out);
  HRESULT InsertSpotParam(IAPPSQLiteConnection* db, const wchar_t* path, const tagSpotParam& spots);
  HRESULT DeleteSpotParam(IAPPSQLiteConnection* db, const wchar_t* path);

 private:
  HRESULT GetFolderKeyPaths(IAPPSQLiteConnection* db, const char* sql, const std::string& folder,
                            std::vector<std::string>* out);
  HRESULT ReadBitmapRow(IAPPSQLiteConnection* db, const char* sql, const char* key, CImageData** out);
  HRESULT DeleteByKey(IAPPSQLiteConnection* db, const char* sql, const char* key);

  ILibraryServices* m_framework;  // uncounted
};

// True when a packed bitmap block's header agrees with the stored width, height and size: a
// 40-byte header, 8 or 24 bits, the same width and height, and room for every padded row.
bool IsBitmapBlockSound(const void* block, uint64_t size, int64_t width, int64_t height);

}  // namespace MyApp
