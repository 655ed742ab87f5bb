/*
 * Compiles an SQL statement, binds values to it and runs it through a record set. Prepare must
 * succeed before binding or Execute, which fail when Statement answers null. Callers number
 * parameters from zero, and Parameter converts that to SQLite's numbering. The busy retry limit is
 * one atomic value shared by the whole process.
 */
#include "foundation/SQLiteCommand.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "foundation/SQLiteConnection.h"
#include "foundation/SQLiteRecordSet.h"

namespace MyApp {
namespace {

std::atomic<uint32_t> g_busyRetries{kDefaultSQLiteBusyRetries};

}  // namespace

uint32_t SQLiteBusyRetryLimit() {
  return g_busyRetries.load();
}
void SetSQLiteBusyRetryLimit(uint32_t retries) {
  g_busyRetries.store(retries);
}
void SQLiteBusyWait() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CAppSQLiteCommand::CAppSQLiteCommand(CAppSQLiteTransConnection* connection)
    : CSQLiteObject(IID_IAPPSQLiteCommand), m_connection(connection) {}

CAppSQLiteCommand::~CAppSQLiteCommand() {
  if (m_stmt) sqlite3_finalize(m_stmt);
}

sqlite3_stmt* CAppSQLiteCommand::Statement() const {
  if (!m_connection || !m_connection->Handle()) return nullptr;
  return m_stmt;
}

HRESULT CAppSQLiteCommand::Prepare(const char* sql) {
  if (!m_connection || !sql) return E_FAIL;
  sqlite3* db = m_connection->Handle();
  if (!db) return E_FAIL;
  for (uint32_t attempt = 0;; ++attempt) {
    // The former statement goes before the new one is compiled, so a Prepare that fails while
    // compiling leaves the command with no statement.
    if (m_stmt) {
      sqlite3_finalize(m_stmt);
      m_stmt = nullptr;
    }
    const int rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    if (rc == SQLITE_OK) return S_OK;
    if (m_stmt) {
      sqlite3_finalize(m_stmt);
      m_stmt = nullptr;
    }
    // The limit counts waits, not tries: with a limit of 2 there are up to three tries and two
    // waits, and with 0 a busy answer fails at once. It is read again after each failure, so a
    // change also affects a running loop.
    if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || attempt >= SQLiteBusyRetryLimit()) return E_FAIL;
    SQLiteBusyWait();
  }
}

int CAppSQLiteCommand::Parameter(int32_t index) const {
  sqlite3_stmt* stmt = Statement();
  if (!stmt || index < 0 || index >= sqlite3_bind_parameter_count(stmt)) return 0;
  return index + 1;
}

HRESULT CAppSQLiteCommand::BindBlob(int32_t index, const void* bytes, int32_t size) {
  return BindBlob(index, bytes, size, 0);
}

HRESULT CAppSQLiteCommand::BindInt64(int32_t index, const int64_t* value) {
  if (!value) return E_FAIL;
  return BindInt64(index, *value);
}

HRESULT CAppSQLiteCommand::BindText(int32_t index, const char* text) {
  return BindText(index, text, 0);
}

HRESULT CAppSQLiteCommand::BindDouble(int32_t index, double value) {
  const int p = Parameter(index);
  if (!p) return E_FAIL;
  return sqlite3_bind_double(m_stmt, p, value) == SQLITE_OK ? S_OK : E_FAIL;
}

HRESULT CAppSQLiteCommand::BindInt64(int32_t index, int64_t value) {
  const int p = Parameter(index);
  if (!p) return E_FAIL;
  return sqlite3_bind_int64(m_stmt, p, value) == SQLITE_OK ? S_OK : E_FAIL;
}

HRESULT CAppSQLiteCommand::BindUInt(int32_t index, uint32_t value) {
  // Widened to 64 bits so that values above 2147483647, such as 4000000000, stay positive.
  return BindInt64(index, static_cast<int64_t>(value));
}

HRESULT CAppSQLiteCommand::BindInt(int32_t index, int32_t value) {
  const int p = Parameter(index);
  if (!p) return E_FAIL;
  return sqlite3_bind_int(m_stmt, p, value) == SQLITE_OK ? S_OK : E_FAIL;
}

HRESULT CAppSQLiteCommand::BindBlob(int32_t index, const void* bytes, int32_t size, BOOL copy) {
  const int p = Parameter(index);
  if (!p || !bytes || size <= 0) return E_FAIL;
  // Without copy SQLite keeps only the pointer, so the bytes must stay valid and unchanged until
  // the parameter is bound again or the statement is finalized. The overloads without a copy
  // argument bind this way.
  return sqlite3_bind_blob(m_stmt, p, bytes, size, copy ? SQLITE_TRANSIENT : SQLITE_STATIC) == SQLITE_OK
             ? S_OK
             : E_FAIL;
}

HRESULT CAppSQLiteCommand::BindText(int32_t index, const char* text, BOOL copy) {
  const int p = Parameter(index);
  if (!p || !text) return E_FAIL;
  const size_t n = std::strlen(text);
  // SQLite takes the length as an int; a longer text would not survive the cast. Empty text is
  // accepted, unlike an empty blob.
  if (n > 0x7FFFFFFFu) return E_FAIL;
  return sqlite3_bind_text(m_stmt, p, text, static_cast<int>(n), copy ? SQLITE_TRANSIENT : SQLITE_STATIC) ==
                 SQLITE_OK
             ? S_OK
             : E_FAIL;
}

HRESULT CAppSQLiteCommand::Execute() {
  return Execute(nullptr);
}

HRESULT CAppSQLiteCommand::Execute(int32_t* changed) {
  if (!Statement()) return E_FAIL;
  CAppAutoPtr<CAppSQLiteRecordSet> rs(new CAppSQLiteRecordSet(this));
  const HRESULT hr = rs->MoveNext();
  if (hr != S_OK && hr != S_FALSE) return E_FAIL;
  // Rewinds the statement so it can be bound and run again; a reset keeps the bound values.
  sqlite3_reset(m_stmt);
  // SQLite counts the rows of the latest INSERT, UPDATE or DELETE on the connection, so after
  // another kind of statement this is still the earlier count.
  if (changed) *changed = sqlite3_changes(m_connection->Handle());
  return S_OK;
}

HRESULT CAppSQLiteCommand::Query(IAPPSQLiteRecordSet** out) {
  if (!out) return E_FAIL;
  CAppAutoPtr<CAppSQLiteRecordSet> rs(new CAppSQLiteRecordSet(this));
  // The set is moved once before it is handed out, so a statement that fails at the start is
  // reported here. There is no reset as in Execute, because that would rewind the rows.
  const HRESULT hr = rs->MoveNext();
  if (hr != S_OK && hr != S_FALSE) return E_FAIL;
  IAPPSQLiteRecordSet* p = rs.Get();
  return CopyInterface(p, out);
}

int64_t CAppSQLiteCommand::GetLastInsertRowId() {
  return m_connection ? m_connection->GetLastInsertRowId() : 0;
}

}  // namespace MyApp
