#include "app/library/DBConnection.h"

#include "foundation/DBWriteTrans.h"
#include "foundation/FileSystem.h"
#include "foundation/PathUtils.h"
#include "foundation/SQLiteConnection.h"
#include "foundation/StringUtils.h"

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

CAppAutoPtr<IAPPSQLiteConnection> OpenFile(const std::string& path) {
  CAppAutoPtr<IAPPSQLiteConnection> db(new CAppSQLiteConnection());
  db->EnableNoCaseCollation();
  if (db->Open(path.c_str(), "", "") != S_OK) return {};
  return db;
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

HRESULT CDBConnection::Init(const wchar_t* dataFolder) {
  if (!dataFolder || !*dataFolder) return E_FAIL;
  if (CreateDirectoryTree(dataFolder) != S_OK) return E_FAIL;
  const std::wstring widePath = AppendPath(dataFolder, kDatabaseFileName);
  const std::string path = WideToUtf8(widePath);
  CAppAutoPtr<IAPPSQLiteConnection> db = OpenFile(path);
  if (!db) return E_FAIL;
  uint32_t version = 0;
  if (ReadSchemaVersion(db.Get(), &version) != S_OK) return E_FAIL;
  if (version == kSchemaVersion) {
    m_connection = db;
    return S_OK;
  }
  if (version != 0) return E_FAIL;  // a newer program's file: neither changed nor used
  // A new file, or one without a version: start it afresh.
  db->Close();
  db = nullptr;
  DeleteFileOrFolder(widePath.c_str(), 0, 1, nullptr);
  db = OpenFile(path);
  if (!db) return E_FAIL;
  const HRESULT result = BuildSchema(db.Get(), path.c_str());
  if (result == S_OK) m_connection = db;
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
