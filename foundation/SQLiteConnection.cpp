/*
 * Opens an SQLite database with a separate handle for each thread that asks, and runs SQL on it
 * through commands. CAppSQLiteConnection keeps what OpenEx was given and a map from thread id to
 * connection, which GetThreadConnection fills. Its own Execute, Query and CreateCommand go to
 * m_main, the connection of the thread that called OpenEx, while GetTransConnection gives callers
 * the one of their own thread. SQL passes through CreateCommand, which refuses when no handle is
 * open. EnableNoCaseCollation has to come before OpenEx, because a connection copies the flag when
 * it is made.
 */
#include "foundation/SQLiteConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/SQLiteCommand.h"
#include "foundation/StringUtils.h"
#include "platform/Thread.h"

namespace MyApp {

using plat::Failed;
using plat::Succeeded;

namespace {

// The least Fit allocates, so that a run of short values shares one allocation.
constexpr int kMinCollateBuffer = 2000;

// Folds ASCII letters alone, whatever the locale; the bytes of multi-byte UTF-8 characters come
// back unchanged.
int Lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// _stricmp over two values, each read up to its length or its first NUL.
int CompareRanges(const char* a, size_t na, const char* b, size_t nb) {
  size_t i = 0;
  for (;; ++i) {
    // The end of a value and a NUL byte inside it both read as 0, so "ab" sorts before "abc"
    // because 0 is less than 'c'. The unsigned cast places bytes from 0x80 up after ASCII.
    const int x = i < na ? Lower(static_cast<unsigned char>(a[i])) : 0;
    const int y = i < nb ? Lower(static_cast<unsigned char>(b[i])) : 0;
    if (x != y) return x < y ? -1 : 1;
    // Both values ended at the same place. Without this test two equal values would never leave
    // the loop.
    if (x == 0) return 0;
  }
}

// Schema names of attached databases are plain identifiers; they cannot be bound.
bool IsPlainIdentifier(const std::string& s) {
  if (s.empty() || s.size() > 128) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // A digit may not come first: "db2" passes and "2db" does not. Quotes fail too, so Attach can
    // put the name between double quotes without escaping it.
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (i > 0 && c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// b must not be null, since a string_view is built from it; OpenEx checks its arguments before
// calling this.
bool SameName(const std::string& a, const char* b) {
  return CompareNoCase(std::string_view(a), std::string_view(b)) == 0;
}

}  // namespace

// ---- collation -------------------------------------------------------------------------------

tagNOCASECOLLATINGFUNC_CONTEXT::tagNOCASECOLLATINGFUNC_CONTEXT(Allocator allocate)
    : m_allocate(allocate ? allocate : &std::malloc) {}

// The buffers are released with std::free, so an allocator given to the constructor has to return
// memory that std::free accepts.
tagNOCASECOLLATINGFUNC_CONTEXT::~tagNOCASECOLLATINGFUNC_CONTEXT() {
  std::free(m_buffer1);
  std::free(m_buffer2);
}

// Makes room for the needed bytes; old contents are not kept. Starting empty, a request for 6
// bytes allocates 2000, and a later one for 3001 replaces that with 3001. A request equal to the
// capacity allocates anew as well.
bool tagNOCASECOLLATINGFUNC_CONTEXT::Fit(char*& buffer, int32_t& capacity, int needed) {
  if (needed < capacity) return true;
  std::free(buffer);
  buffer = nullptr;
  // The capacity falls to 0 together with the buffer, so after a failed allocation the next call
  // tries again instead of using a null pointer.
  capacity = 0;
  const int size = std::max(kMinCollateBuffer, needed);
  buffer = static_cast<char*>(m_allocate(static_cast<size_t>(size)));
  if (!buffer) return false;
  capacity = size;
  return true;
}

int tagNOCASECOLLATINGFUNC_CONTEXT::Compare(int length1, const void* value1, int length2,
                                            const void* value2) {
  // A negative length counts as an empty value.
  const size_t n1 = length1 > 0 ? static_cast<size_t>(length1) : 0;
  const size_t n2 = length2 > 0 ? static_cast<size_t>(length2) : 0;
  const auto* a = static_cast<const char*>(value1);
  const auto* b = static_cast<const char*>(value2);
  // The two buffers are shared by all comparisons on this context, so the lock is held until the
  // result is known.
  CAppAutoLock lock(m_lock);
  // The bound keeps n + 1, the value and its NUL, within an int.
  if (n1 < 0x7FFFFFFF && n2 < 0x7FFFFFFF && Fit(m_buffer1, m_capacity1, static_cast<int>(n1) + 1) &&
      Fit(m_buffer2, m_capacity2, static_cast<int>(n2) + 1)) {
    if (n1) std::memcpy(m_buffer1, a, n1);
    m_buffer1[n1] = '\0';
    if (n2) std::memcpy(m_buffer2, b, n2);
    m_buffer2[n2] = '\0';
    return CompareRanges(m_buffer1, n1, m_buffer2, n2);
  }
  // Without room for the copies the values are compared where they are: same order, never "equal"
  // for values that differ.
  return CompareRanges(a, n1, b, n2);
}

int NoCaseCollate(void* context, int length1, const void* value1, int length2, const void* value2) {
  // Lengths are looked at before pointers, so two empty values are equal even when just one
  // pointer is null.
  if ((length1 == 0 && length2 == 0) || (!value1 && !value2)) return 0;
  if (!value1) return -1;
  if (!value2) return 1;
  if (!context) return 0;
  return static_cast<tagNOCASECOLLATINGFUNC_CONTEXT*>(context)->Compare(length1, value1, length2, value2);
}

// ---- thread connection -----------------------------------------------------------------------

CAppSQLiteTransConnection::CAppSQLiteTransConnection(BOOL collation, uint32_t threadId, std::string path,
                                                     std::string name2, std::string name3,
                                                     std::vector<SQLiteAttachment> attachments)
    : CSQLiteObject(IID_IAPPSQLiteTransConnection),
      m_collation(collation),
      m_threadId(threadId),
      m_path(std::move(path)),
      m_name2(std::move(name2)),
      m_name3(std::move(name3)),
      m_attachments(std::move(attachments)) {}

// This body runs before the members are destroyed, so the handle is given up while m_collate,
// whose address SQLite may hold, still exists.
CAppSQLiteTransConnection::~CAppSQLiteTransConnection() {
  CloseDatabase();
}

sqlite3* CAppSQLiteTransConnection::Handle() const {
  return m_db.load();
}

// The header writes these codes as plain numbers and does not include sqlite3.h; compilation stops
// here if one of them differs from SQLite's own.
static_assert(kSQLiteCorrupt == SQLITE_CORRUPT && kSQLiteNotADatabase == SQLITE_NOTADB);
static_assert(kSQLitePerm == SQLITE_PERM && kSQLiteBusy == SQLITE_BUSY && kSQLiteLocked == SQLITE_LOCKED &&
              kSQLiteReadOnly == SQLITE_READONLY && kSQLiteIoErr == SQLITE_IOERR &&
              kSQLiteFull == SQLITE_FULL && kSQLiteAuth == SQLITE_AUTH);

// The mask drops the extended part of a code: 266, a read error, becomes 10, which is
// kSQLiteIoErr.
int32_t CAppSQLiteTransConnection::LastErrorCode() const {
  sqlite3* db = m_db.load();
  return db ? sqlite3_errcode(db) & 0xFF : 0;
}

std::string CAppSQLiteTransConnection::LastErrorText() const {
  sqlite3* db = m_db.load();
  return db ? sqlite3_errmsg(db) : "";
}

int32_t CAppSQLiteTransConnection::LastSystemError() const {
  sqlite3* db = m_db.load();
  return db ? sqlite3_system_errno(db) : 0;
}

HRESULT CAppSQLiteTransConnection::OpenDatabase() {
  if (m_db.load()) return S_OK;
  if (m_path.empty()) return E_FAIL;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(m_path.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // SQLite can hand back a handle even when the open fails, and that handle still has to be
  // closed.
  if (rc != SQLITE_OK) {
    if (db) sqlite3_close_v2(db);
    return E_FAIL;
  }
  // A file's own schema runs nothing of its maker's choosing: functions with side effects stay out
  // of triggers and views, and the schema cannot be written around SQLite's checks.
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // Stored before the attachments are made, because Attach goes through CreateCommand, which fails
  // while m_db is null.
  m_db.store(db);
  HRESULT hr = S_OK;
  for (const auto& a : m_attachments) {
    hr = Attach(a);
    if (Failed(hr)) break;
  }
  // SQLite keeps the address of m_collate and passes it to NoCaseCollate, so the context must live
  // as long as the handle.
  if (Succeeded(hr) && m_collation &&
      sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, &m_collate, &NoCaseCollate) != SQLITE_OK)
    hr = E_FAIL;
  // A half-prepared handle is not kept: m_db returns to null and a later OpenDatabase starts from
  // the beginning.
  if (Failed(hr)) CloseDatabase();
  return hr;
}

HRESULT CAppSQLiteTransConnection::Attach(const SQLiteAttachment& attachment) {
  // The file name goes in as a bound value; the schema name must be a plain identifier.
  if (!IsPlainIdentifier(attachment.alias) || attachment.path.empty()) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteCommand> cmd;
  IAPPSQLiteCommand* raw = nullptr;
  if (Failed(CreateCommand(&raw))) return E_FAIL;
  cmd.Attach(raw);
  const std::string sql = "ATTACH DATABASE ? AS \"" + attachment.alias + "\"";
  // Index 0 is the one question mark in the statement, and the final 1 asks SQLite to copy the
  // path.
  if (Failed(cmd->Prepare(sql.c_str())) || Failed(cmd->BindText(0, attachment.path.c_str(), 1)) ||
      Failed(cmd->Execute()))
    return E_FAIL;
  return S_OK;
}

HRESULT CAppSQLiteTransConnection::CloseDatabase() {
  // close_v2 waits for statements still held by commands and then closes: nothing stays open.
  if (sqlite3* db = m_db.exchange(nullptr)) sqlite3_close_v2(db);
  return S_OK;
}

// IMMEDIATE takes the write lock at once, so a competing writer shows up here and not at the first
// write. SQLite does not nest BEGIN, so a second call inside an open transaction fails.
HRESULT CAppSQLiteTransConnection::BeginTransaction() {
  return Execute("BEGIN IMMEDIATE;");
}

HRESULT CAppSQLiteTransConnection::Commit() {
  if (Failed(Execute("COMMIT;"))) {
    // A COMMIT that fails, for instance on a busy database, can leave the transaction open;
    // rolling back ends it so that the next BEGIN can work.
    Rollback();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CAppSQLiteTransConnection::Rollback() {
  return Execute("ROLLBACK;");
}

HRESULT CAppSQLiteTransConnection::Execute(const char* sql) {
  if (!sql || !*sql) return E_FAIL;
  IAPPSQLiteCommand* raw = nullptr;
  if (Failed(CreateCommand(&raw))) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteCommand> cmd;
  cmd.Attach(raw);
  if (Failed(cmd->Prepare(sql)) || Failed(cmd->Execute())) return E_FAIL;
  return S_OK;
}

HRESULT CAppSQLiteTransConnection::Query(const char* sql, IAPPSQLiteRecordSet** out) {
  if (!sql || !*sql || !out) return E_FAIL;
  IAPPSQLiteCommand* raw = nullptr;
  if (Failed(CreateCommand(&raw))) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteCommand> cmd;
  cmd.Attach(raw);
  if (Failed(cmd->Prepare(sql))) return E_FAIL;
  // The local command pointer ends with this call, but CAppSQLiteRecordSet holds its command
  // through m_command, so the rows stay readable.
  return cmd->Query(out);
}

HRESULT CAppSQLiteTransConnection::CreateCommand(IAPPSQLiteCommand** out) {
  if (!out || !m_db.load()) return E_FAIL;
  CAppAutoPtr<IAPPSQLiteCommand> cmd(new CAppSQLiteCommand(this));
  return CopyInterface(cmd.Get(), out);
}

// The result is 0 without an open handle and also before the first insert on this connection.
int64_t CAppSQLiteTransConnection::GetLastInsertRowId() {
  sqlite3* db = m_db.load();
  return db ? sqlite3_last_insert_rowid(db) : 0;
}

// ---- connection ------------------------------------------------------------------------------

CAppSQLiteConnection::CAppSQLiteConnection() : CSQLiteObject(IID_IAPPSQLiteConnection) {}

CAppSQLiteConnection::~CAppSQLiteConnection() {
  Close();
}

HRESULT CAppSQLiteConnection::Open(const char* path, const char* name2, const char* name3) {
  return OpenEx(path, name2, name3, 0, nullptr);
}

HRESULT CAppSQLiteConnection::OpenEx(const char* path, const char* name2, const char* name3, int32_t count,
                                     const tagSQLiteAttachInfo* attach) {
  // The names may be empty but not null, and attach may be null only when count is 0.
  if (!path || !name2 || !name3 || count < 0 || (count != 0 && !attach)) return E_FAIL;
  CAppAutoLock lock(m_lock);
  if (!m_threads.empty()) {
    // Already open: only the same database is accepted, and nothing is opened again.
    return SameName(m_path, path) && SameName(m_name2, name2) && SameName(m_name3, name3) ? S_OK : E_FAIL;
  }
  // Built aside from the members, so a bad record leaves the stored settings as they were.
  std::vector<SQLiteAttachment> list;
  for (int32_t i = 0; i < count; ++i) {
    // The search stops at the field's end. A result of 260 means no NUL was found; the longest
    // accepted text is 259 bytes.
    const size_t pathLength = strnlen(attach[i].path, sizeof attach[i].path);
    const size_t aliasLength = strnlen(attach[i].alias, sizeof attach[i].alias);
    if (pathLength == sizeof attach[i].path || aliasLength == sizeof attach[i].alias)
      return E_FAIL;  // no NUL
    list.push_back({std::string(attach[i].path, pathLength), std::string(attach[i].alias, aliasLength)});
  }
  m_path = path;
  m_name2 = name2;
  m_name3 = name3;
  m_attachments = std::move(list);
  // GetThreadConnection locks m_lock again on this same thread, so the lock has to be re-entrant.
  CAppSQLiteTransConnection* conn = GetThreadConnection();
  if (!conn) return E_FAIL;
  m_main = conn;
  return S_OK;
}

// The returned pointer is borrowed from m_threads and is good until Close clears the map, unless
// the caller takes its own reference.
CAppSQLiteTransConnection* CAppSQLiteConnection::GetThreadConnection() {
  CAppAutoLock lock(m_lock);
  const uint32_t id = plat::CurrentThreadId();
  const auto it = m_threads.find(id);
  if (it != m_threads.end()) return it->second.Get();
  if (m_path.empty()) return nullptr;
  CAppAutoPtr<CAppSQLiteTransConnection> conn(
      new CAppSQLiteTransConnection(m_collation, id, m_path, m_name2, m_name3, m_attachments));
  // Only an opened connection enters the map, so a thread whose open failed tries again on its
  // next request.
  if (Failed(conn->OpenDatabase())) return nullptr;
  m_threads[id] = conn;
  return conn.Get();
}

HRESULT CAppSQLiteConnection::GetTransConnection(IAPPSQLiteTransConnection** out) {
  if (!out) return E_FAIL;
  CAppSQLiteTransConnection* conn = GetThreadConnection();
  if (!conn) return E_FAIL;
  IAPPSQLiteTransConnection* p = conn;
  return CopyInterface(p, out);
}

// Returns a counted reference taken under the lock. Callers then run SQL outside the lock, and a
// Close on another thread cannot destroy the object under them.
CAppAutoPtr<CAppSQLiteTransConnection> CAppSQLiteConnection::Main() {
  CAppAutoLock lock(m_lock);
  return m_main;
}

HRESULT CAppSQLiteConnection::Execute(const char* sql) {
  const auto main = Main();
  return main ? main->Execute(sql) : E_FAIL;
}

HRESULT CAppSQLiteConnection::Query(const char* sql, IAPPSQLiteRecordSet** out) {
  const auto main = Main();
  return main ? main->Query(sql, out) : E_FAIL;
}

HRESULT CAppSQLiteConnection::CreateCommand(IAPPSQLiteCommand** out) {
  const auto main = Main();
  return main ? main->CreateCommand(out) : E_FAIL;
}

// Reads m_main, so inserts made through another thread's connection do not show here.
int64_t CAppSQLiteConnection::GetLastInsertRowId() {
  const auto main = Main();
  return main ? main->GetLastInsertRowId() : 0;
}

HRESULT CAppSQLiteConnection::Close() {
  CAppAutoLock lock(m_lock);
  // Closed one by one because references held elsewhere can keep these objects alive; their
  // CreateCommand then fails on the null handle.
  for (auto& entry : m_threads) entry.second->CloseDatabase();
  m_threads.clear();
  m_attachments.clear();
  m_main = nullptr;
  return S_OK;
}

HRESULT CAppSQLiteConnection::EnableNoCaseCollation() {
  CAppAutoLock lock(m_lock);
  // Connections already made would not see the change, so the flag is refused once one exists.
  if (!m_threads.empty()) return E_FAIL;
  m_collation = 1;
  return S_OK;
}

}  // namespace MyApp
