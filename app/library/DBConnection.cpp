#include "app/library/DBConnection.h"

#include <string>

#include "foundation/DBWriteTrans.h"
#include "foundation/FileSystem.h"
#include "foundation/PathUtils.h"
#include "foundation/SQLiteConnection.h"
#include "foundation/StringUtils.h"
#include "platform/File.h"
#include "platform/FileTree.h"

namespace MyApp {

namespace {

// The schema of version 1, in the order it is built. Paths are compared exactly: on this system
// two names that differ only in letter case are two files. Face keys are compared without case.
constexpr const char* kSchema[] = {
    "CREATE TABLE tblVersion(\t\tVersionNum\t\tINTEGER NOT NULL)",
    "CREATE TABLE tblFile(\t\tFilePath\t\tVARCHAR(260) NOT NULL PRIMARY KEY,\t\tFileSize\t\tINT64 NOT NULL "
    "DEFAULT 0,\t\tFrameWidth\t\tINTEGER DEFAULT 0,\t\tFrameHeight\t\tINTEGER DEFAULT 0,\t\tModifyTime\t\t"
    "FILETIME NOT NULL,\t\tFaceDetectStatus\tINTEGER NOT NULL DEFAULT -1,\t\tFaceInfoData\t\tBLOB)",
    "CREATE UNIQUE INDEX idxtblFileUnique ON tblFile(FilePath)",
    "CREATE TABLE tblFaceThumb(\t\tFaceKey\t\tVARCHAR(32) NOT NULL COLLATE NOCASE PRIMARY KEY,\t\tImageWidth"
    "\t\tINTEGER NOT NULL DEFAULT 0,\t\tImageHeight\t\tINTEGER NOT NULL DEFAULT "
    "0,\t\tThumbDataSize\t\tINTEGER "
    "NOT NULL DEFAULT 0,\t\tThumbData\t\tBLOB NOT NULL)",
    "CREATE UNIQUE INDEX idxtblFaceThumbUnique ON tblFaceThumb(FaceKey)",
    ("CREATE TABLE tblSkinMask(\t\tFilePath\t\tVARCHAR(260) NOT NULL PRIMARY KEY,\t\tImageWidth\t\tINTEGER "
     "NOT NULL DEFAULT 0,\t\tImageHeight\t\tINTEGER NOT NULL DEFAULT 0,\t\tThumbDataSize\t\tINTEGER NOT NULL "
     "DEFAULT 0,\t\tThumbData\t\tBLOB NOT NULL)"),
    "CREATE UNIQUE INDEX idxtblSkinMaskUnique ON tblSkinMask(FilePath)",
    ("CREATE TABLE tblSpotParam(\t\tFilePath\t\tVARCHAR(260) NOT NULL PRIMARY KEY,\t\tExistSpotParam\t\t"
     "INTEGER NOT NULL DEFAULT 0,\t\tSpotParam\t\tBLOB)"),
    "CREATE UNIQUE INDEX idxttblSpotParamUnique ON tblSpotParam(FilePath)",
};

CAppAutoPtr<CAppSQLiteConnection> OpenFile(const std::string& path) {
  CAppAutoPtr<CAppSQLiteConnection> db(new CAppSQLiteConnection());
  db->EnableNoCaseCollation();
  if (db->Open(path.c_str(), "", "") != S_OK) return {};
  return db;
}

// What SQLite said of the last failed call on this thread's connection, for the user.
std::string ErrorText(CAppSQLiteConnection* db) {
  CAppSQLiteTransConnection* conn = db ? db->GetThreadConnection() : nullptr;
  const std::string text = conn ? conn->LastErrorText() : std::string();
  return text.empty() ? "no reason given" : text;
}

// True when the file is not a database at all or its pages are damaged.
bool IsDamage(CAppSQLiteConnection* db) {
  CAppSQLiteTransConnection* conn = db->GetThreadConnection();
  const int32_t code = conn ? conn->LastErrorCode() : 0;
  return code == kSQLiteCorrupt || code == kSQLiteNotADatabase;
}

// True when the file reads as a database whose version table is there but holds no row (a lock or a
// read error is not that: the query fails).
bool VersionRowMissing(IAPPSQLiteConnection* db) {
  IAPPSQLiteRecordSet* raw = nullptr;
  if (db->Query("select count(*) from tblVersion", &raw) != S_OK || !raw) return false;
  CAppAutoPtr<IAPPSQLiteRecordSet> rs;
  rs.Attach(raw);
  int32_t rows = -1;
  return !rs->IsEOF() && rs->GetInt(0, &rows) == S_OK && rows == 0;
}

// One write that changes nothing, committed: false when the file or its folder cannot be written
// (read-only, full).
bool CanWrite(IAPPSQLiteConnection* db) {
  HRESULT result = E_FAIL;
  {
    CMBDBWriteTrans trans(db, &result);
    CAppAutoPtr<IAPPSQLiteCommand> cmd = trans.BeginCommand();
    if (!cmd) return false;
    result = cmd->Prepare("UPDATE tblVersion SET VersionNum = VersionNum");
    if (result == S_OK) result = cmd->Execute();
  }
  return result == S_OK;
}

}  // namespace

HRESULT CDBConnection::ReadSchemaVersion(IAPPSQLiteConnection* db, uint32_t* version) {
  if (!db || !version) return E_FAIL;
  IAPPSQLiteRecordSet* raw = nullptr;
  if (db->Query("select count(*) from sqlite_master where name = 'tblVersion'", &raw) != S_OK || !raw)
    return E_FAIL;
  CAppAutoPtr<IAPPSQLiteRecordSet> rs;
  rs.Attach(raw);
  int32_t tables = 0;
  if (rs->IsEOF() || rs->GetInt(0, &tables) != S_OK) return E_FAIL;
  if (tables == 0) {
    *version = 0;
    return S_OK;
  }
  raw = nullptr;
  if (db->Query("select VersionNum from tblVersion", &raw) != S_OK || !raw) return E_FAIL;
  rs.Attach(raw);
  if (rs->IsEOF()) return E_FAIL;
  return rs->GetUInt(0, version) == S_OK ? S_OK : E_FAIL;
}

HRESULT CDBConnection::BuildSchema(IAPPSQLiteConnection* db, const char* /*path*/) {
  // SQLite's own page size suits every file system here; the text encoding is fixed first.
  db->Execute("PRAGMA encoding = \"UTF-8\"");
  HRESULT result = E_FAIL;
  {
    CMBDBWriteTrans trans(db, &result);
    CAppAutoPtr<IAPPSQLiteCommand> cmd = trans.BeginCommand();
    if (!cmd) return E_FAIL;
    result = S_OK;
    for (const char* sql : kSchema) {
      result = cmd->Prepare(sql);
      if (result == S_OK) result = cmd->Execute();
      if (result != S_OK) break;
    }
    if (result == S_OK) {
      result = cmd->Prepare("delete from tblVersion");
      if (result == S_OK) result = cmd->Execute();
      if (result == S_OK) result = cmd->Prepare("insert into tblVersion(VersionNum) values(?)");
      if (result == S_OK) result = cmd->BindUInt(0, kSchemaVersion);
      if (result == S_OK) result = cmd->Execute();
    }
    if (result > 0) result = E_FAIL;  // only 0 commits
  }
  return result;
}

HRESULT CDBConnection::Unusable(std::string why) {
  m_problem = "the photo database cannot be used: " + why + "; faces are found anew and not kept";
  return E_FAIL;
}

bool CDBConnection::MoveAside(const std::wstring& path) {
  // Its journal goes with it: left beside a new file of the same name it would be played into it.
  const std::wstring aside = path + kDamagedSuffix;
  plat::RemoveFile(aside + L"-journal");
  if (FileExists((path + L"-journal").c_str()) && !plat::RenameFile(path + L"-journal", aside + L"-journal"))
    return false;
  plat::RemoveFile(aside);
  return plat::RenameFile(path, aside);
}

HRESULT CDBConnection::Init(const wchar_t* dataFolder) {
  m_problem.clear();
  if (!dataFolder || !*dataFolder) return Unusable("no data folder is known");
  if (CreateDirectoryTree(dataFolder) != S_OK)
    return Unusable("its folder " + WideToUtf8(dataFolder) + " cannot be made");
  // The folder and the file hold face thumbnails and photo paths: the user's alone.
  plat::KeepToOwner(WideToUtf8(dataFolder));
  const std::wstring widePath = AppendPath(dataFolder, kDatabaseFileName);
  const std::string path = WideToUtf8(widePath);
  CAppAutoPtr<CAppSQLiteConnection> db = OpenFile(path);
  if (!db) return Unusable(path + " cannot be opened or created");
  plat::KeepToOwner(path);
  uint32_t version = 0;
  bool rebuild = false;
  if (ReadSchemaVersion(db.Get(), &version) != S_OK) {
    // Not a database, damaged pages, or no version row: the file is moved aside and started anew,
    // as a file without a version is. Anything else (a lock, a read error) leaves it alone.
    if (!IsDamage(db.Get()) && !VersionRowMissing(db.Get()))
      return Unusable(path + " cannot be read (" + ErrorText(db.Get()) + ")");
    db->Close();
    db = nullptr;
    if (!MoveAside(widePath)) return Unusable(path + " is damaged and cannot be moved aside");
    m_problem = "the photo database " + path + " was damaged: it was moved aside to " + path +
                WideToUtf8(kDamagedSuffix) + " and a new one was started";
    db = OpenFile(path);
    if (!db) return Unusable(path + " cannot be created");
    plat::KeepToOwner(path);
    rebuild = true;
  }
  if (!rebuild && version == kSchemaVersion) {
    // Kept for reading even when it cannot be written: the faces it holds are still good.
    if (!CanWrite(db.Get()))
      m_problem = "the photo database " + path + " cannot be written (" + ErrorText(db.Get()) +
                  "); faces found now are not kept";
    m_connection = db.Get();
    return S_OK;
  }
  if (!rebuild && version != 0)  // a newer program's file: neither changed nor used
    return Unusable(path + " was made by a newer version of the program (schema " + std::to_string(version) +
                    ")");
  if (!rebuild) {
    // A new file, or one without a version: start it afresh.
    db->Close();
    db = nullptr;
    DeleteFileOrFolder(widePath.c_str(), 0, 1, nullptr);
    db = OpenFile(path);
    if (!db) return Unusable(path + " cannot be created");
    plat::KeepToOwner(path);
  }
  const HRESULT result = BuildSchema(db.Get(), path.c_str());
  if (result != S_OK) return Unusable(path + " cannot be written (" + ErrorText(db.Get()) + ")");
  m_connection = db.Get();
  return result;
}

HRESULT CDBConnection::GetConnection(IAPPSQLiteConnection** out) {
  if (!out || !m_connection) return E_FAIL;
  *out = m_connection.Get();
  (*out)->AddRef();
  return S_OK;
}

void CDBConnection::Close() {
  // Other holders keep their references; the file closes with the last one.
  m_connection = nullptr;
}

}  // namespace MyApp
