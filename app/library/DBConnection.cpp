#include "app/library/DBConnection.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/DBWriteTrans.h"
#include "foundation/FileSystem.h"
#include "foundation/PathUtils.h"
#include "foundation/SQLiteConnection.h"
#include "foundation/StringUtils.h"
#include "platform/File.h"
#include "platform/FileTree.h"

namespace MyApp {

namespace {

// Beside the database: the lock every program of the user holds while it opens, checks or builds it.
constexpr const wchar_t* kLockSuffix = L".lock";
constexpr const char* kLockSuffixUtf8 = ".lock";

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

// Why a write failed, in the user's words: the cause SQLite met, not what a rollback said after it.
std::string WriteFailure(CAppSQLiteTransConnection* conn, const std::wstring& path) {
  const int32_t code = conn->LastErrorCode();
  const int32_t system = conn->LastSystemError();
  // SQLITE_FULL, or a failed write (SQLITE_IOERR) that the disk or the process's file-size limit
  // refused: SQLite does not always keep the system's reason, so the room left is looked at.
  constexpr uint64_t kRoomForAWrite = 256 * 1024;
  if (code == kSQLiteFull ||
      (code == kSQLiteIoErr &&
       (system == ENOSPC || system == EDQUOT || system == EFBIG ||
        plat::NoRoomToGrow(path + L"-journal", kRoomForAWrite) || plat::NoRoomToGrow(path, kRoomForAWrite))))
    return "the disk is full";
  switch (code) {
    case kSQLiteReadOnly:
      return "it is read-only";
    case kSQLiteBusy:
    case kSQLiteLocked:
      return "another program keeps it busy";
    case kSQLitePerm:
    case kSQLiteAuth:
      return "no permission to write it";
    case kSQLiteIoErr:
      return "the disk gave a read or write error" +
             (system != 0 ? " (" + plat::FileErrorText(system) + ")" : std::string());
    default: {
      const std::string text = conn->LastErrorText();
      return text.empty() ? "no reason given" : text;
    }
  }
}

// Runs the statements in one write transaction on the calling thread's connection; true when all
// ran and the commit succeeded, else *why says the first failure's cause (everything is rolled
// back). Binds `version` into a statement holding "?".
bool RunWrite(CAppSQLiteConnection* db, const std::wstring& path, const std::vector<const char*>& statements,
              uint32_t version, std::string* why) {
  CAppSQLiteTransConnection* conn = db->GetThreadConnection();
  if (!conn) {
    *why = "it cannot be opened";
    return false;
  }
  auto fail = [&]() {
    *why = WriteFailure(conn, path);
    conn->Execute("ROLLBACK;");
    return false;
  };
  if (conn->Execute("BEGIN IMMEDIATE;") != S_OK) {
    *why = WriteFailure(conn, path);
    return false;
  }
  for (const char* sql : statements) {
    IAPPSQLiteCommand* raw = nullptr;
    if (conn->CreateCommand(&raw) != S_OK || !raw) return fail();
    CAppAutoPtr<IAPPSQLiteCommand> cmd;
    cmd.Attach(raw);
    if (cmd->Prepare(sql) != S_OK) return fail();
    if (std::strchr(sql, '?') && cmd->BindUInt(0, version) != S_OK) return fail();
    if (cmd->Execute() != S_OK) return fail();
  }
  if (conn->Execute("COMMIT;") != S_OK) return fail();
  return true;
}

// One write that changes nothing, committed: false when the file or its folder cannot be written
// (read-only, full, busy), *why saying which.
bool CanWrite(CAppSQLiteConnection* db, const std::wstring& path, std::string* why) {
  return RunWrite(db, path, {"UPDATE tblVersion SET VersionNum = VersionNum"}, 0, why);
}

// True when the file holds no table, index, view or trigger at all: a file just made.
bool IsEmptyFile(IAPPSQLiteConnection* db) {
  IAPPSQLiteRecordSet* raw = nullptr;
  if (db->Query("select count(*) from sqlite_master", &raw) != S_OK || !raw) return false;
  CAppAutoPtr<IAPPSQLiteRecordSet> rs;
  rs.Attach(raw);
  int32_t objects = -1;
  return !rs->IsEOF() && rs->GetInt(0, &objects) == S_OK && objects == 0;
}

// The library's own tables and indexes, and the indexes SQLite makes for their keys.
bool IsOwnSchemaObject(const std::string& type, const std::string& name, const std::string& table) {
  static const char* const kTables[] = {"tblVersion", "tblFile", "tblFaceThumb", "tblSkinMask",
                                        "tblSpotParam"};
  static const char* const kIndexes[][2] = {{"idxtblFileUnique", "tblFile"},
                                            {"idxtblFaceThumbUnique", "tblFaceThumb"},
                                            {"idxtblSkinMaskUnique", "tblSkinMask"},
                                            {"idxttblSpotParamUnique", "tblSpotParam"}};
  if (type == "table") {
    for (const char* t : kTables)
      if (name == t && table == t) return true;
    return false;
  }
  if (type != "index") return false;
  for (const auto& index : kIndexes)
    if (name == index[0] && table == index[1]) return true;
  // "sqlite_autoindex_<table>_<n>" for a key of one of the tables.
  for (const char* t : kTables)
    if (table == t && name.rfind(std::string("sqlite_autoindex_") + t + "_", 0) == 0) return true;
  return false;
}

// True when the schema holds the library's own tables and indexes only (no trigger, view or other
// table whose SQL would run or be read); false too when it cannot be read.
bool HoldsOnlyOwnSchema(IAPPSQLiteConnection* db, std::string* stranger) {
  IAPPSQLiteRecordSet* raw = nullptr;
  if (db->Query("select type, name, tbl_name from sqlite_master", &raw) != S_OK || !raw) return false;
  CAppAutoPtr<IAPPSQLiteRecordSet> rs;
  rs.Attach(raw);
  while (!rs->IsEOF()) {
    char type[64] = {}, name[256] = {}, table[256] = {};
    const bool read = rs->GetText(0, type, sizeof type) == S_OK &&
                      rs->GetText(1, name, sizeof name) == S_OK &&
                      rs->GetText(2, table, sizeof table) == S_OK;
    if (!read || !IsOwnSchemaObject(type, name, table)) {
      *stranger = read ? std::string(type) + " " + name : std::string("schema entry of another kind");
      return false;
    }
    if (Failed(rs->MoveNext())) return false;
  }
  return true;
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

HRESULT CDBConnection::BuildSchema(IAPPSQLiteConnection* db, const char* path) {
  // SQLite's own page size suits every file system here; the text encoding is fixed first.
  db->Execute("PRAGMA encoding = \"UTF-8\"");
  std::vector<const char*> statements(std::begin(kSchema), std::end(kSchema));
  statements.push_back("delete from tblVersion");
  statements.push_back("insert into tblVersion(VersionNum) values(?)");
  m_writeFailure.clear();
  return RunWrite(static_cast<CAppSQLiteConnection*>(db), Utf8ToWide(path), statements, kSchemaVersion,
                  &m_writeFailure)
             ? S_OK
             : E_FAIL;
}

HRESULT CDBConnection::Unusable(std::string why) {
  m_problem = "the photo database cannot be used: " + why + "; faces are found anew and not kept";
  return E_FAIL;
}

bool CDBConnection::MoveAside(const std::wstring& path, std::wstring* aside) {
  // A name of its own for each copy: ".damaged", then ".damaged-2", ".damaged-3"... A name is taken
  // with a link that never replaces a file, so no copy moved aside before is ever lost. Its journal
  // goes with it: left beside a new file of the same name it would be played into it.
  for (int n = 1; n < 1000; ++n) {
    const std::wstring name = path + kDamagedSuffix + (n == 1 ? std::wstring() : L"-" + std::to_wstring(n));
    bool exists = false;
    if (FileExists((name + L"-journal").c_str())) continue;
    if (!plat::LinkFileNoReplace(path, name, &exists)) {
      if (exists) continue;
      return false;
    }
    const std::wstring journal = path + L"-journal";
    if (FileExists(journal.c_str()) && !plat::LinkFileNoReplace(journal, name + L"-journal", &exists)) {
      plat::RemoveFile(name);
      return false;
    }
    plat::RemoveFile(journal);
    plat::RemoveFile(path);
    *aside = name;
    return true;
  }
  return false;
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
  // Every program of the user opens, checks, builds and moves the file aside under this lock: no
  // program sees another's file half built.
  const plat::FileHandle lock = plat::LockFileExclusive(widePath + kLockSuffix);
  if (lock == plat::kInvalidFile)
    return Unusable(path + kLockSuffixUtf8 + " cannot be locked (" +
                    plat::FileErrorText(plat::LastFileError()) + ")");
  const HRESULT result = OpenLocked(widePath, path);
  plat::FileClose(lock);
  return result;
}

HRESULT CDBConnection::OpenLocked(const std::wstring& widePath, const std::string& path) {
  CAppAutoPtr<CAppSQLiteConnection> db = OpenFile(path);
  if (!db) return Unusable(path + " cannot be opened or created");
  plat::KeepToOwner(path);
  uint32_t version = 0;
  std::string damage;
  const bool readable = ReadSchemaVersion(db.Get(), &version) == S_OK;
  if (!readable) {
    // Not a database, damaged pages, or no version row: damaged. Anything else (a lock held past
    // the wait, a read error) leaves it alone.
    if (!IsDamage(db.Get()) && !VersionRowMissing(db.Get()))
      return Unusable(path + " cannot be read (" + ErrorText(db.Get()) + ")");
    damage = "damaged";
  } else if (version == 0 && !IsEmptyFile(db.Get())) {
    damage = "damaged (it holds tables of another kind)";
  } else if (version == kSchemaVersion) {
    std::string stranger;
    if (!HoldsOnlyOwnSchema(db.Get(), &stranger)) {
      if (stranger.empty() && !IsDamage(db.Get()))
        return Unusable(path + " cannot be read (" + ErrorText(db.Get()) + ")");
      damage = stranger.empty() ? "damaged" : "damaged (it holds a " + stranger + " of another program)";
    }
  } else if (version != 0) {  // a newer program's file: neither changed nor used
    return Unusable(path + " was made by a newer version of the program (schema " + std::to_string(version) +
                    ")");
  }
  if (!damage.empty()) {
    db->Close();
    db = nullptr;
    std::wstring aside;
    if (!MoveAside(widePath, &aside)) return Unusable(path + " is damaged and cannot be moved aside");
    m_problem = "the photo database " + path + " was " + damage + ": it was moved aside to " +
                WideToUtf8(aside) + " and a new one was started";
    db = OpenFile(path);
    if (!db) return Unusable(path + " cannot be created");
    plat::KeepToOwner(path);
  } else if (version == kSchemaVersion) {
    // Kept for reading even when it cannot be written: the faces it holds are still good.
    std::string why;
    if (!CanWrite(db.Get(), widePath, &why))
      m_problem =
          "the photo database " + path + " cannot be written (" + why + "); faces found now are not kept";
    m_connection = db.Get();
    return S_OK;
  }
  // A new (empty) file, or the new one beside a damaged file moved aside.
  if (BuildSchema(db.Get(), path.c_str()) != S_OK)
    return Unusable(path + " cannot be written (" + m_writeFailure + ")");
  m_connection = db.Get();
  return S_OK;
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
