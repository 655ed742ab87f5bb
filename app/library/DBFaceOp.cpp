/*
 * Stores and reads what the library keeps for a photo in the SQLite database: its row of found
 * faces, the face thumbnails, a skin mask and a spot list. Reads prepare a command, bind the key
 * and check stored sizes and values before handing anything out, so a row that fails the checks is
 * not passed on. Writes run their steps inside WriteInTransaction, which ends the transaction
 * before it returns the result. Files, masks and spots are keyed by the photo's UTF-8 path,
 * thumbnails by face key. The caller supplies the connection for each call.
 */
#include "app/library/DBFaceOp.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "app/library/LibraryServices.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/DBWriteTrans.h"
#include "foundation/StringUtils.h"

namespace MyApp {

namespace {

// ReadFileRow reads these columns by index, 0 to 6, so this list and the one in kSelectFolderFiles
// must keep the same order. FaceDetectStatus holds the number of faces, which is what sizes
// FaceInfoData.
constexpr const char* kSelectFile =
    "SELECT FilePath,FileSize,FrameWidth,FrameHeight,ModifyTime,\t\t\t\tFaceDetectStatus,FaceInfoData FROM "
    "tblFile WHERE FilePath=?";
constexpr const char* kSelectFolderFiles =
    "SELECT FilePath,FileSize,FrameWidth,FrameHeight,ModifyTime,FaceDetectStatus,FaceInfoData FROM tblFile "
    "WHERE FilePath >= ? AND FilePath < ?";
constexpr const char* kSelectFolderMasks =
    "SELECT FilePath FROM tblSkinMask WHERE FilePath >= ? AND FilePath < ?";
// A plain INSERT: FilePath is the primary key, so a path already stored makes Execute fail and the
// transaction roll back. Delete the old row first to replace it.
constexpr const char* kInsertFile =
    "INSERT INTO tblFile\t\t(FilePath, FileSize, FrameWidth, FrameHeight, ModifyTime, "
    "FaceDetectStatus,FaceInfoData) VALUES(?,?,?,?,?,?,?)";
// OR IGNORE keeps the thumbnail already stored under a face key, so a repeated key does not end
// the insert. The key column ignores letter case: "ab12" and "AB12" are one thumbnail.
constexpr const char* kInsertThumb =
    "INSERT OR IGNORE INTO tblFaceThumb(FaceKey,ImageWidth,ImageHeight,ThumbDataSize,ThumbData) "
    "VALUES(?,?,?,?,?)";
constexpr const char* kDeleteFile = "DELETE FROM tblFile WHERE FilePath=?";
constexpr const char* kUpdateFaces =
    "UPDATE tblFile SET FaceDetectStatus = ?, FaceInfoData =?\t\t\t\t\t\t\t\t   WHERE FilePath = ?";
constexpr const char* kUpdateCount =
    "UPDATE tblFile SET FaceDetectStatus = ?\t\t\t\t\t\t\t\t   WHERE FilePath = ?";
constexpr const char* kSelectThumb =
    "SELECT ImageWidth,ImageHeight,ThumbDataSize,\t\t\t\t\t\t\tThumbData FROM tblFaceThumb WHERE FaceKey=?";
constexpr const char* kDeleteThumb = "DELETE FROM tblFaceThumb WHERE FaceKey=?";
constexpr const char* kSelectMask =
    "SELECT ImageWidth,ImageHeight,ThumbDataSize,\t\t\t   ThumbData FROM tblSkinMask WHERE FilePath=?";
// Unlike tblFile, a second mask for the same path replaces the first one, so no delete is needed
// before it. The spot list below works the same way.
constexpr const char* kInsertMask =
    "INSERT OR REPLACE INTO tblSkinMask(FilePath,ImageWidth,ImageHeight,ThumbDataSize,ThumbData) "
    "VALUES(?,?,?,?,?)";
constexpr const char* kDeleteMask = "DELETE FROM tblSkinMask WHERE FilePath=?";
constexpr const char* kSelectFolderSpots =
    "SELECT FilePath FROM tblSpotParam WHERE FilePath >= ? AND FilePath < ?";
constexpr const char* kSelectSpots = "SELECT ExistSpotParam,SpotParam FROM tblSpotParam WHERE FilePath=?";
constexpr const char* kInsertSpots =
    "INSERT OR REPLACE INTO tblSpotParam(FilePath,ExistSpotParam,SpotParam) VALUES(?,?,?)";
constexpr const char* kDeleteSpots = "DELETE FROM tblSpotParam WHERE FilePath=?";

// An empty pointer stands for failure, so callers test it before Prepare. Attach takes over the
// reference CreateCommand handed out instead of adding a second one.
CAppAutoPtr<IAPPSQLiteCommand> NewCommand(IAPPSQLiteConnection* db) {
  IAPPSQLiteCommand* raw = nullptr;
  CAppAutoPtr<IAPPSQLiteCommand> cmd;
  if (db->CreateCommand(&raw) == S_OK) cmd.Attach(raw);
  return cmd;
}

CAppAutoPtr<IAPPSQLiteRecordSet> RunQuery(IAPPSQLiteCommand* cmd) {
  IAPPSQLiteRecordSet* raw = nullptr;
  CAppAutoPtr<IAPPSQLiteRecordSet> rs;
  if (cmd->Query(&raw) == S_OK) rs.Attach(raw);
  return rs;
}

// Runs `steps` on a command inside one write transaction and answers the transaction's result: a
// failed step rolls back (its result), otherwise the commit's result. The transaction ends before
// the result is read, so a commit that fails is never reported as success.
template <class Steps>
HRESULT WriteInTransaction(IAPPSQLiteConnection* db, Steps steps) {
  // Starts as a failure, and the transaction holds its address: leaving early because no command
  // could be begun must not look like success to either the transaction or the caller.
  HRESULT result = E_FAIL;
  {
    CMBDBWriteTrans trans(db, &result);
    // Declared after the transaction, so it is destroyed first: this reference to the command is
    // gone by the time the transaction ends.
    CAppAutoPtr<IAPPSQLiteCommand> cmd = trans.BeginCommand();
    if (!cmd) return E_FAIL;
    result = steps(cmd.Get());
  }
  return result;
}

// Built byte by byte, so neither alignment nor the machine's byte order matters: 28 00 00 00 (hex)
// gives 40. The bytes are widened to unsigned before the shift because a high last byte shifted by
// 24 would not fit a signed int.
int32_t ReadLE32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// All fields zero except `checked`, which starts at 1.
FaceRecord FaceRecord::Prepared() {
  FaceRecord r{};
  r.checked = 1;
  return r;
}

// Tests that a block is a bitmap with a 40-byte header that agrees with the width and height
// stored beside it. The size is tested first, since the fields up to byte 15 are read straight
// from the block.
bool IsBitmapBlockSound(const void* block, uint64_t size, int64_t width, int64_t height) {
  if (!block || size < 40 || size > kMaxStoredBlock || width <= 0 || height <= 0) return false;
  const auto* h = static_cast<const uint8_t*>(block);
  const int32_t headerSize = ReadLE32(h);
  const int32_t w = ReadLE32(h + 4);
  const int32_t hh = ReadLE32(h + 8);
  const int32_t bits = static_cast<int32_t>(h[14] | h[15] << 8);
  // A bitmap header may give a negative height for rows stored top down, so 200 and -200 both
  // match a stored height of 200. The negation is done in 64 bits and cannot overflow.
  if (headerSize != 40 || w != width || (hh != height && hh != -height)) return false;
  if (bits != 8 && bits != 24) return false;
  // Computed in 64 bits from sizes already known to be positive, so a large width times a large
  // height is compared at its true value and not a wrapped one.
  const uint64_t rows = CImageData::RowBytes(static_cast<uint32_t>(bits), static_cast<uint32_t>(width)) *
                        static_cast<uint64_t>(height);
  return 40 + rows <= size;
}

namespace {

// True when a coordinate lies on the photo or near it: a face cut by the photo's edge has its
// outline partly outside, up to about a face's size, so the photo's extent and a margin either side
// are taken; a point further out (values near the int32 limits, from a damaged or hostile row) is
// damage.
constexpr int64_t kOutsideMargin = 4096;
// For an extent of 1000 the range is -5096 to 6096. The sums are made in 64 bits, because twice a
// large extent would overflow 32.
bool NearThePhoto(int32_t v, uint32_t extent) {
  const int64_t e = extent;
  return v >= -e - kOutsideMargin && v <= 2 * e + kOutsideMargin;
}

// The face's rectangle and outline near a photo of the row's frame (a frame that fits 31 bits).
bool InsideThePhoto(const FaceRecord& face, uint32_t width, uint32_t height) {
  // A frame of zero is refused, so a row that has faces must also have a real frame size. Rows
  // without faces do not come through here.
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return false;
  if (!NearThePhoto(face.left, width) || !NearThePhoto(face.right, width) ||
      !NearThePhoto(face.top, height) || !NearThePhoto(face.bottom, height))
    return false;
  for (size_t p = 0; p + 1 < std::size(face.outline); p += 2)  // x then y
    if (!NearThePhoto(face.outline[p], width) || !NearThePhoto(face.outline[p + 1], height)) return false;
  return true;
}

// One row of tblFile at the record set's cursor; E_FAIL for a damaged one (faces far outside the
// photo included).
HRESULT ReadFileRow(IAPPSQLiteRecordSet* rs, FileInfoRecord* out) {
  // Filled here and moved to *out only at the end, so a row that fails halfway leaves the caller's
  // record unchanged.
  FileInfoRecord r;
  // Paths of any length: the stored text is read at its own size.
  int32_t textSize = 0;
  // With a null buffer GetBlob gives only the stored size; the text is then read into a buffer one
  // byte longer, for its terminator.
  HRESULT hr = rs->GetBlob(0, nullptr, &textSize);
  if (hr != S_OK || textSize < 0) return E_FAIL;
  std::vector<char> text(static_cast<size_t>(textSize) + 1, '\0');
  if ((hr = rs->GetText(0, text.data(), textSize + 1)) != S_OK) return hr;
  r.path = text.data();
  if ((hr = rs->GetInt64(1, &r.fileSize)) != S_OK) return hr;
  if ((hr = rs->GetUInt(2, &r.frameWidth)) != S_OK) return hr;
  if ((hr = rs->GetUInt(3, &r.frameHeight)) != S_OK) return hr;
  if ((hr = rs->GetInt64(4, &r.modifyTime)) != S_OK) return hr;
  // Read as a signed 64-bit value so that damage is seen before it is narrowed. The schema's
  // default of -1, a row whose faces were never set, is refused by the same range test.
  int64_t count = 0;
  if ((hr = rs->GetInt64(5, &count)) != S_OK) return hr;
  // A count that is negative, absurd or disagrees with the stored records is damage.
  if (count < 0 || count > static_cast<int64_t>(kMaxStoredFaces)) return E_FAIL;
  r.faceCount = static_cast<uint32_t>(count);
  if (r.faceCount > 0) {
    int32_t blobSize = 0;
    if (rs->GetBlob(6, nullptr, &blobSize) != S_OK) return E_FAIL;
    const int64_t expected = static_cast<int64_t>(r.faceCount) * static_cast<int64_t>(sizeof(FaceRecord));
    // The blob must be exactly as long as the count says: 3 faces need 3 * sizeof(FaceRecord)
    // bytes, no more and no fewer. This also means that changing the layout of FaceRecord makes
    // rows written before unreadable.
    if (blobSize != expected) return E_FAIL;
    r.faces.assign(r.faceCount, FaceRecord::Prepared());
    int32_t capacity = static_cast<int32_t>(expected);
    if ((hr = rs->GetBlob(6, r.faces.data(), &capacity)) != S_OK) return hr;
    for (FaceRecord& face : r.faces) {
      // The key came from the file as raw bytes and is later used as a C string, so it is
      // terminated whatever was stored.
      face.faceKey[sizeof(face.faceKey) - 1] = '\0';
      if (!InsideThePhoto(face, r.frameWidth, r.frameHeight)) return E_FAIL;
    }
  }
  *out = std::move(r);
  return S_OK;
}

// The key range of the paths under a folder: from "folder/" up to "folder0" ('/' + 1), so the
// primary key's index answers it. Paths are compared byte by byte. The texts are bound without a
// copy, so they live as long as the query.
struct FolderRange {
  // For "/p/a" the range runs from "/p/a/" up to but not including "/p/a0": "/p/a/x.jpg" is
  // inside, "/p/ab.jpg" is not. Subfolders are inside as well, which is why the callers also ask
  // DirectlyIn.
  explicit FolderRange(const std::string& folder) : from(folder + "/"), to(folder + "0") {}
  bool Bind(IAPPSQLiteCommand* cmd) const {
    return cmd->BindText(0, from.c_str()) == S_OK && cmd->BindText(1, to.c_str()) == S_OK;
  }
  std::string from, to;
};

// Whether `path` lies directly in `folder`.
bool DirectlyIn(const std::string& path, const std::string& folder) {
  // With folder "/p/a", "/p/a/x.jpg" passes, while "/p/a/b/x.jpg" fails on its second slash and
  // "/p/a/" fails because no name follows. The length test comes first and keeps the index below
  // within the text.
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/' && path.find('/', folder.size() + 1) == std::string::npos;
}

}  // namespace

HRESULT CDBFaceOp::GetFileInfo(IAPPSQLiteConnection* db, const wchar_t* path, FileInfoRecord* out) {
  if (!db || !path || !out) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteCommand> cmd = NewCommand(db);
  if (!cmd || cmd->Prepare(kSelectFile) != S_OK) return E_FAIL;
  const std::string utf8 = WideToUtf8(path);
  if (cmd->BindText(0, utf8.c_str()) != S_OK) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteRecordSet> rs = RunQuery(cmd.Get());
  // No row and a query that failed both give E_FAIL; the caller cannot tell them apart here.
  if (!rs || rs->IsEOF()) return E_FAIL;
  return ReadFileRow(rs.Get(), out);
}

HRESULT CDBFaceOp::GetFolderFileInfos(IAPPSQLiteConnection* db, const std::string& folder,
                                      std::vector<FileInfoRecord>* out) {
  if (!db || !out) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteCommand> cmd = NewCommand(db);
  const FolderRange range(folder);
  if (!cmd || cmd->Prepare(kSelectFolderFiles) != S_OK || !range.Bind(cmd.Get())) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteRecordSet> rs = RunQuery(cmd.Get());
  if (!rs) return E_FAIL;
  for (; !rs->IsEOF(); rs->MoveNext()) {
    FileInfoRecord row;
    // A damaged row is passed over and does not fail the folder. Rows are added to what *out
    // already holds; it is not cleared.
    if (ReadFileRow(rs.Get(), &row) == S_OK && DirectlyIn(row.path, folder)) out->push_back(std::move(row));
  }
  return S_OK;
}

HRESULT CDBFaceOp::GetFolderMaskPaths(IAPPSQLiteConnection* db, const std::string& folder,
                                      std::vector<std::string>* out) {
  return GetFolderKeyPaths(db, kSelectFolderMasks, folder, out);
}

HRESULT CDBFaceOp::GetFolderSpotPaths(IAPPSQLiteConnection* db, const std::string& folder,
                                      std::vector<std::string>* out) {
  return GetFolderKeyPaths(db, kSelectFolderSpots, folder, out);
}

// Shared by the mask and spot lists: `sql` must select the path as column 0 and take the two range
// bounds as its parameters. Rows whose text cannot be read are skipped.
HRESULT CDBFaceOp::GetFolderKeyPaths(IAPPSQLiteConnection* db, const char* sql, const std::string& folder,
                                     std::vector<std::string>* out) {
  if (!db || !out) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteCommand> cmd = NewCommand(db);
  const FolderRange range(folder);
  if (!cmd || cmd->Prepare(sql) != S_OK || !range.Bind(cmd.Get())) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteRecordSet> rs = RunQuery(cmd.Get());
  if (!rs) return E_FAIL;
  for (; !rs->IsEOF(); rs->MoveNext()) {
    int32_t size = 0;
    if (rs->GetBlob(0, nullptr, &size) != S_OK || size < 0) continue;
    std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
    if (rs->GetText(0, text.data(), size + 1) != S_OK) continue;
    if (DirectlyIn(text.data(), folder)) out->emplace_back(text.data());
  }
  return S_OK;
}

HRESULT CDBFaceOp::InsertFileInfo(IAPPSQLiteConnection* db, const FileInfoRecord& record,
                                  CImageData* source) {
  return InsertFileInfo(db, record, CropsOf(m_framework ? m_framework->GetImageIOTools() : nullptr, source));
}

// The maker holds bare pointers to the tools and the image, so both must outlive it. Without a
// source it is empty, which InsertFileInfo refuses with E_FAIL; without tools it exists but makes
// no thumbnail, so the row is stored alone.
CDBFaceOp::ThumbMaker CDBFaceOp::CropsOf(CImageIOTools* tools, CImageData* source) {
  if (!source) return {};
  return [tools, source](const CodecRect& rect, SIZE* size, CImageData** out) -> BOOL {
    return tools && tools->CropResizeImage(source, &rect, size, out) ? 1 : 0;
  };
}

// Writes the file row and its thumbnails in one transaction. A record with no faces is refused, as
// is one with fewer faces than its count; faces beyond the count are not written.
HRESULT CDBFaceOp::InsertFileInfo(IAPPSQLiteConnection* db, const FileInfoRecord& record,
                                  const ThumbMaker& thumbOf) {
  if (!db || !thumbOf || record.faceCount == 0 || record.faces.size() < record.faceCount) return E_FAIL;
  return WriteInTransaction(db, [&](IAPPSQLiteCommand* cmd) -> HRESULT {
    if (cmd->Prepare(kInsertFile) != S_OK) return E_FAIL;
    const int64_t blobSize =
        static_cast<int64_t>(record.faceCount) * static_cast<int64_t>(sizeof(FaceRecord));
    cmd->BindText(0, record.path.c_str());
    cmd->BindInt64(1, record.fileSize);
    cmd->BindUInt(2, record.frameWidth);
    cmd->BindUInt(3, record.frameHeight);
    cmd->BindInt64(4, record.modifyTime);
    cmd->BindUInt(5, record.faceCount);
    cmd->BindBlob(6, record.faces.data(), static_cast<int32_t>(blobSize));
    if (cmd->Execute() != S_OK) return E_FAIL;  // the row is not there: nothing to commit
    if (cmd->Prepare(kInsertThumb) != S_OK) return E_FAIL;
    // A thumbnail that cannot be made or stored ends the thumbnails; the row itself stays.
    for (uint32_t i = 0; i < record.faceCount; ++i) {
      const FaceRecord& face = record.faces[i];
      const CodecRect rect{face.left, face.top, face.right, face.bottom};
      SIZE target{kFaceThumbSide, kFaceThumbSide};
      CImageData* thumbRaw = nullptr;
      // Leaving the loop still reaches S_OK: if the third of five thumbnails fails, the row and
      // the first two are committed and the last two are not tried.
      if (!thumbOf(rect, &target, &thumbRaw) || !thumbRaw) break;
      CAppAutoPtr<CImageData> thumb;
      thumb.Attach(thumbRaw);
      SIZE size{};
      thumb->GetSize(&size);
      cmd->BindText(0, face.faceKey);
      cmd->BindInt(1, size.cx);
      cmd->BindInt(2, size.cy);
      cmd->BindInt(3, static_cast<int32_t>(thumb->GetDataSize()));
      cmd->BindBlob(4, thumb->GetData(), static_cast<int32_t>(thumb->GetDataSize()));
      if (cmd->Execute() != S_OK) break;
    }
    return S_OK;
  });
}

// `sql` must have a single parameter, the key. The text is not copied when bound, so the key has
// to live until the call returns.
HRESULT CDBFaceOp::DeleteByKey(IAPPSQLiteConnection* db, const char* sql, const char* key) {
  if (!db || !key) return E_FAIL;
  return WriteInTransaction(db, [&](IAPPSQLiteCommand* cmd) -> HRESULT {
    HRESULT hr;
    if ((hr = cmd->Prepare(sql)) != S_OK) return hr;
    if ((hr = cmd->BindText(0, key)) != S_OK) return hr;
    return cmd->Execute();
  });
}

// Removes the tblFile row alone. Thumbnails, mask and spots of the photo stay until their own
// delete calls are made.
HRESULT CDBFaceOp::DeleteFileInfo(IAPPSQLiteConnection* db, const wchar_t* path) {
  if (!path) return E_FAIL;
  // The temporary UTF-8 text lives until the end of this full expression, so it is still there
  // when DeleteByKey runs the statement.
  return DeleteByKey(db, kDeleteFile, WideToUtf8(path).c_str());
}

HRESULT CDBFaceOp::DeleteFaceThumb(IAPPSQLiteConnection* db, const char* faceKey) {
  return DeleteByKey(db, kDeleteThumb, faceKey);
}

HRESULT CDBFaceOp::DeleteManualSkinMask(IAPPSQLiteConnection* db, const wchar_t* path) {
  if (!path) return E_FAIL;
  return DeleteByKey(db, kDeleteMask, WideToUtf8(path).c_str());
}

// Without records only the count is changed and the stored blob stays. ReadFileRow then accepts
// the row only if that blob is exactly `count` records long; for a count of 0 it does not look at
// the blob.
HRESULT CDBFaceOp::UpdateFaceInfo(IAPPSQLiteConnection* db, const wchar_t* path, uint32_t count,
                                  const FaceRecord* records) {
  if (!db || !path || count > kMaxStoredFaces) return E_FAIL;
  const std::string utf8 = WideToUtf8(path);
  return WriteInTransaction(db, [&](IAPPSQLiteCommand* cmd) -> HRESULT {
    const bool withRecords = records && count > 0;
    if (cmd->Prepare(withRecords ? kUpdateFaces : kUpdateCount) != S_OK) return E_FAIL;
    // The count is the first parameter in both statements, but the path is the third when records
    // are written and the second when they are not.
    cmd->BindUInt(0, count);
    if (withRecords) {
      cmd->BindBlob(1, records, static_cast<int32_t>(count * sizeof(FaceRecord)));
      cmd->BindText(2, utf8.c_str());
    } else {
      cmd->BindText(1, utf8.c_str());
    }
    return cmd->Execute() == S_OK ? S_OK : E_FAIL;
  });
}

// Reads a thumbnail or a mask: both statements give width, height, size and data in that order,
// and the indexes below rely on it.
HRESULT CDBFaceOp::ReadBitmapRow(IAPPSQLiteConnection* db, const char* sql, const char* key,
                                 CImageData** out) {
  if (!db || !key || !out) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteCommand> cmd = NewCommand(db);
  if (!cmd || cmd->Prepare(sql) != S_OK || cmd->BindText(0, key) != S_OK) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteRecordSet> rs = RunQuery(cmd.Get());
  if (!rs || rs->IsEOF()) return E_FAIL;
  uint32_t width = 0, height = 0, size = 0;
  HRESULT hr;
  if ((hr = rs->GetUInt(0, &width)) != S_OK) return hr;
  if ((hr = rs->GetUInt(1, &height)) != S_OK) return hr;
  if ((hr = rs->GetUInt(2, &size)) != S_OK) return hr;
  // A row with no data answers S_OK without setting *out, so callers should start with a null
  // pointer and test it.
  if (size == 0) return S_OK;
  // The stored sizes must agree with each other and with the block itself before it is used.
  int32_t blobSize = 0;
  if (rs->GetBlob(3, nullptr, &blobSize) != S_OK || blobSize < 0 || static_cast<uint32_t>(blobSize) != size ||
      size > kMaxStoredBlock)
    return E_FAIL;
  // Allocated only after the size has been held against kMaxStoredBlock. It is freed here on
  // failure; once attached, it belongs to the image.
  void* block = std::malloc(size);
  if (!block) return E_FAIL;
  int32_t capacity = static_cast<int32_t>(size);
  // A stored width or height above the int32 range turns negative in the cast, 3000000000 into
  // -1294967296, and is refused as not positive.
  if ((hr = rs->GetBlob(3, block, &capacity)) != S_OK ||
      !IsBitmapBlockSound(block, size, static_cast<int32_t>(width), static_cast<int32_t>(height))) {
    std::free(block);
    return hr != S_OK ? hr : E_FAIL;
  }
  CAppAutoPtr<CImageData> image(new CImageData());
  image->Attach(block, size, static_cast<int32_t>(width), static_cast<int32_t>(height), 1, 0);
  *out = image.Detach();
  return S_OK;
}

HRESULT CDBFaceOp::GetFaceThumb(IAPPSQLiteConnection* db, const char* faceKey, CImageData** out) {
  return ReadBitmapRow(db, kSelectThumb, faceKey, out);
}

HRESULT CDBFaceOp::GetManualSkinMask(IAPPSQLiteConnection* db, const wchar_t* path, CImageData** out) {
  if (!path) return E_FAIL;
  return ReadBitmapRow(db, kSelectMask, WideToUtf8(path).c_str(), out);
}

HRESULT CDBFaceOp::InsertManualSkinMask(IAPPSQLiteConnection* db, const wchar_t* path, CImageData* mask) {
  if (!db || !path || !mask) return E_FAIL;
  const std::string utf8 = WideToUtf8(path);
  return WriteInTransaction(db, [&](IAPPSQLiteCommand* cmd) -> HRESULT {
    SIZE size{};
    mask->GetSize(&size);
    // Tested before the statement is prepared, so an empty mask cannot replace one already stored;
    // the failure rolls the transaction back.
    if (!mask->GetData() || mask->GetDataSize() == 0 || size.cx == 0 || size.cy == 0) return E_FAIL;
    HRESULT hr;
    if ((hr = cmd->Prepare(kInsertMask)) != S_OK) return hr;
    cmd->BindText(0, utf8.c_str());
    cmd->BindInt(1, size.cx);
    cmd->BindInt(2, size.cy);
    cmd->BindUInt(3, mask->GetDataSize());
    cmd->BindBlob(4, mask->GetData(), static_cast<int32_t>(mask->GetDataSize()));
    return cmd->Execute();
  });
}

// Used both before writing and after reading, so a list InsertSpotParam accepts also passes
// GetSpotParam. The count is checked before it bounds the loop, and entries past it are not
// examined.
bool IsSpotListSound(const tagSpotParam& spots) {
  if (spots.exists != 0 && spots.exists != 1) return false;
  if (spots.count < 0 || spots.count > kMaxSpots) return false;
  for (int32_t i = 0; i < spots.count; ++i)
    if (spots.spots[i].radius < 0 || spots.spots[i].radius > kMaxStoredSpotRadius) return false;
  return true;
}

HRESULT CDBFaceOp::GetSpotParam(IAPPSQLiteConnection* db, const wchar_t* path, tagSpotParam* out) {
  if (!db || !path || !out) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteCommand> cmd = NewCommand(db);
  const std::string utf8 = WideToUtf8(path);
  if (!cmd || cmd->Prepare(kSelectSpots) != S_OK || cmd->BindText(0, utf8.c_str()) != S_OK) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteRecordSet> rs = RunQuery(cmd.Get());
  // S_FALSE tells a photo without a stored list apart from a damaged row, which gives E_FAIL. *out
  // is unchanged in both cases.
  if (!rs || rs->IsEOF()) return S_FALSE;
  int32_t exists = 0;
  int32_t size = 0;
  if (rs->GetInt(0, &exists) != S_OK || rs->GetBlob(1, nullptr, &size) != S_OK ||
      size != static_cast<int32_t>(sizeof(tagSpotParam)))
    return E_FAIL;
  tagSpotParam spots{};
  int32_t capacity = size;
  // The exists flag is stored twice, in its own column and inside the blob; a difference between
  // the two counts as damage.
  if (rs->GetBlob(1, &spots, &capacity) != S_OK || capacity != size || spots.exists != exists ||
      !IsSpotListSound(spots))
    return E_FAIL;
  *out = spots;
  return S_OK;
}

HRESULT CDBFaceOp::InsertSpotParam(IAPPSQLiteConnection* db, const wchar_t* path, const tagSpotParam& spots) {
  if (!db || !path || !IsSpotListSound(spots)) return E_FAIL;
  const std::string utf8 = WideToUtf8(path);
  return WriteInTransaction(db, [&](IAPPSQLiteCommand* cmd) -> HRESULT {
    HRESULT hr;
    if ((hr = cmd->Prepare(kInsertSpots)) != S_OK) return hr;
    cmd->BindText(0, utf8.c_str());
    cmd->BindInt(1, spots.exists);
    // The whole structure is stored as it lies in memory, unused entries included, so its size is
    // constant. GetSpotParam demands that same size, and a change to tagSpotParam makes lists
    // stored before unreadable.
    cmd->BindBlob(2, &spots, static_cast<int32_t>(sizeof(tagSpotParam)));
    return cmd->Execute();
  });
}

HRESULT CDBFaceOp::DeleteSpotParam(IAPPSQLiteConnection* db, const wchar_t* path) {
  if (!path) return E_FAIL;
  return DeleteByKey(db, kDeleteSpots, WideToUtf8(path).c_str());
}

}  // namespace MyApp
