/*
 * Gives a photo its frame size, file facts, faces, skin mask and spots, from the database where a
 * saved row still fits the file and otherwise, for the frame, from the image header.
 * GetFileInfoFromDB looks up one photo, while CFolderRowCache reads a folder's rows at once and
 * serves them photo by photo; both finish in ApplyFileRow. A failed lookup leaves the frame width
 * unset, and ParseFrameInfo reads the header only in that case.
 */
#include "app/library/PhotoInfo.h"

#include "app/library/DBFaceOp.h"
#include "app/library/LibraryServices.h"
#include "foundation/StringUtils.h"
#include "platform/FileTree.h"

namespace MyApp {

// Compares areas, not sides, and both limits are exclusive. With maxSide 100 and minSide 10, a 200
// x 40 frame (8000) is accepted, 100 x 100 is too large and 10 x 10 is too small.
FrameCheck CheckFrameSize(uint32_t width, uint32_t height, uint32_t maxSide, uint32_t minSide) {
  // In 64 bits: a 65536 x 65536 header must not wrap to an area of 0.
  const uint64_t area = uint64_t{width} * height;
  if (area >= uint64_t{maxSide} * maxSide) return FrameCheck::TooLarge;
  if (area <= uint64_t{minSide} * minSide) return FrameCheck::TooSmall;
  return FrameCheck::Accepted;
}

// Both results are written in every case; a missing file, or one that is not a regular file, gives
// 0 and 0.
void FileFactsOf(const std::wstring& path, uint64_t* size, int64_t* modifyTime) {
  plat::FileFacts facts;
  *size = 0;
  *modifyTime = 0;
  if (plat::GetFileFacts(WideToUtf8(path), false, &facts) && facts.regular) {
    *size = facts.size;
    *modifyTime = facts.modifyTime;
  }
}

namespace {

// Takes a row for the photo when it still describes the file; a row of a changed file is deleted.
HRESULT ApplyFileRow(CMediaInfo* photo, const FileInfoRecord& row, IAPPSQLiteConnection* db, CDBFaceOp* op,
                     bool hasMask, bool hasSpots) {
  const std::wstring& path = photo->GetPath();
  uint64_t size = photo->GetFileSize();
  int64_t modifyTime = 0;
  photo->GetModifyTime(&modifyTime);
  if (size == 0) FileFactsOf(path, &size, &modifyTime);  // not listed: the file itself says
  // Size and time must both be equal, the frame must have a width and a height, and a row that
  // counts faces must bring at least one face record. A row with a face count of 0 is valid
  // without any.
  const bool matches = static_cast<uint64_t>(row.fileSize) == size && row.modifyTime == modifyTime &&
                       row.frameWidth != 0 && row.frameHeight != 0 &&
                       (row.faceCount == 0 || !row.faces.empty());
  if (!matches) {
    // The file changed: forget what was learnt of it.
    op->DeleteFileInfo(db, path.c_str());
    op->DeleteManualSkinMask(db, path.c_str());
    op->DeleteSpotParam(db, path.c_str());
    return E_FAIL;
  }
  photo->SetFileFacts(static_cast<uint64_t>(row.fileSize), row.modifyTime);
  // The row supplies width and height only; the other frame fields become 0. The width keeps
  // ParseFrameInfo from opening the file later.
  photo->SetFrameInfo(
      PhotoFrameInfo{static_cast<int32_t>(row.frameWidth), static_cast<int32_t>(row.frameHeight), 0, 0, 0});
  // For a row without faces the detection status is left as it is; only restored faces mark the
  // photo as stored.
  if (row.faceCount > 0) {
    CAppAutoPtr<CFaceInfoSet> set(new CFaceInfoSet(path, 0));
    int32_t current = -1;
    for (const FaceRecord& r : row.faces) {
      CFaceFeaturePointsParam points;
      points.rect = FaceRect{r.left, r.top, r.right, r.bottom};
      points.flag = 0;
      for (int32_t p = 0; p < kOutlinePointCount; ++p)
        points.outline[p] = FacePoint{r.outline[2 * p], r.outline[2 * p + 1]};
      // Key points are not taken from the row but computed from the outline just copied.
      points.UpdateKeyPoints();
      points.rollCode = r.rollCode;
      CAppAutoPtr<CFaceInfo> face(new CFaceInfo(photo->GetFaceKey(points.rect)));
      face->SetFeaturePoints(&points);
      face->m_checked = r.checked;
      // Taken before AddFace, so the count is the index this face will get. The first checked face
      // becomes current: for unchecked, checked, checked that is 1; with none checked it is 0.
      if (current < 0 && r.checked) current = set->GetFaceCount();
      set->AddFace(face.Get());
    }
    set->SetCurrentIndex(current < 0 ? 0 : current, nullptr);
    photo->SetFaceInfoSet(set.Get());
    photo->SetFaceDetectStatus(kFaceStatusStored);
  }
  CImageData* mask = nullptr;
  if (hasMask && op->GetManualSkinMask(db, path.c_str(), &mask) == S_OK && mask) {
    photo->SetSkinMask(mask);
    photo->SetSkinMaskStatus(kImageStatusReady);
    photo->SetSkinMaskAuto(0);
    // The photo has been given the mask, so the reference from the query is released here.
    mask->Release();
  }
  // The spots placed by hand come back with the photo; a damaged row is dropped.
  tagSpotParam spots{};
  // Three outcomes: S_OK restores the spots, a negative result deletes the row, and another
  // non-negative result changes nothing.
  if (hasSpots) {
    const HRESULT read = op->GetSpotParam(db, path.c_str(), &spots);
    if (read == S_OK)
      photo->SetSpotParam(&spots);
    else if (read < 0)
      op->DeleteSpotParam(db, path.c_str());
  }
  return S_OK;
}

}  // namespace

HRESULT GetFileInfoFromDB(CMediaInfo* photo, ILibraryServices* services) {
  if (!photo || !services) return E_FAIL;
  IAPPSQLiteConnection* raw = nullptr;
  if (services->GetDBConnection(&raw) != S_OK || !raw) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteConnection> db;
  db.Attach(raw);
  CDBFaceOp op(services);
  FileInfoRecord row;
  // No row, or one too damaged to read: the photo is parsed and detected as a new one, and the
  // detection's write replaces the row.
  const HRESULT found = op.GetFileInfo(db.Get(), photo->GetPath().c_str(), &row);
  if (found < 0) return found;
  // Nothing is known yet about a mask or spots, so both are looked up; the folder cache passes
  // what it found in its lists and saves those queries.
  return ApplyFileRow(photo, row, db.Get(), &op, true, true);
}

CFolderRowCache::CFolderRowCache(ILibraryServices* services) : m_services(services) {}

CFolderRowCache::~CFolderRowCache() = default;

// Meant for photos that arrive folder by folder, since one folder is held at a time and each
// change of folder reads the database again.
HRESULT CFolderRowCache::GetFileInfo(CMediaInfo* photo) {
  if (!photo || !m_services) return E_FAIL;
  if (!m_dbTried) {
    // Set before the attempt, so a failed connection is not tried again for each photo of a large
    // folder.
    m_dbTried = true;
    IAPPSQLiteConnection* raw = nullptr;
    if (m_services->GetDBConnection(&raw) == S_OK && raw) m_db.Attach(raw);
  }
  if (!m_db) return E_FAIL;
  const std::string path = WideToUtf8(photo->GetPath());
  const size_t slash = path.rfind('/');
  // "/a/b/c.jpg" gives "/a/b"; a path without a slash gives an empty folder.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  CDBFaceOp op(m_services);
  // m_loaded is needed because an empty folder name would otherwise equal the initial m_folder and
  // nothing would be read.
  if (!m_loaded || folder != m_folder) {
    m_rows.clear();
    m_masks.clear();
    m_folder = folder;
    m_loaded = true;
    std::vector<FileInfoRecord> rows;
    std::vector<std::string> masks;
    std::vector<std::string> spots;
    op.GetFolderFileInfos(m_db.Get(), folder, &rows);
    op.GetFolderMaskPaths(m_db.Get(), folder, &masks);
    op.GetFolderSpotPaths(m_db.Get(), folder, &spots);
    for (FileInfoRecord& row : rows) {
      // The key is copied before the record is moved into the map, because the record keeps its
      // own path as well.
      std::string key = row.path;
      m_rows.emplace(std::move(key), std::move(row));
    }
    m_masks.insert(masks.begin(), masks.end());
    m_spots.clear();
    m_spots.insert(spots.begin(), spots.end());
  }
  auto it = m_rows.find(path);
  if (it == m_rows.end()) return E_FAIL;
  const HRESULT hr =
      ApplyFileRow(photo, it->second, m_db.Get(), &op, m_masks.count(path) != 0, m_spots.count(path) != 0);
  // Erased after the last use of the iterator. Asking again for the same path fails until the
  // folder is reloaded.
  m_rows.erase(it);  // a row serves one photo
  return hr;
}

// A frame that is refused leaves the photo unchanged; the frame and any missing file facts are
// stored only after the size check has passed.
FrameCheck ParseFrameInfo(CMediaInfo* photo, CImageIOTools* tools, uint32_t maxSide, uint32_t minSide) {
  PhotoFrameInfo frame = photo->GetFrameInfo();
  if (frame.width == 0) {
    ImageFileInfo info{};
    if (tools && tools->ReadExifInfo(photo->GetPath().c_str(), &info))
      frame = PhotoFrameInfo{info.width, info.height, info.format, info.flags, info.bitsPerPixel};
    else
      frame = PhotoFrameInfo{};
  }
  const FrameCheck check = CheckFrameSize(static_cast<uint32_t>(frame.width),
                                          static_cast<uint32_t>(frame.height), maxSide, minSide);
  if (check != FrameCheck::Accepted) return check;
  // Size 0 means that no file facts were supplied with the photo, so they are read from the file
  // now.
  if (photo->GetFileSize() == 0) {
    uint64_t size = 0;
    int64_t modifyTime = 0;
    FileFactsOf(photo->GetPath(), &size, &modifyTime);
    photo->SetFileFacts(size, modifyTime);
  }
  photo->SetFrameInfo(frame);
  return check;
}

}  // namespace MyApp
