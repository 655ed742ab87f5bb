/*
 * Steps a command's prepared statement and copies values of the current row into the caller's
 * memory. MoveNext does the stepping and alone clears m_end, so a new record set has no readable
 * row until MoveNext or MoveFirst returns S_OK. Reads by index pass through Column, which checks
 * m_end and the index, and reads by name look up the index first. The statement belongs to the
 * command and is shared with it, so a reset here moves the command's statement too.
 */
#include "foundation/SQLiteRecordSet.h"

#include <sqlite3.h>

#include <cstring>

#include "foundation/SQLiteCommand.h"
#include "foundation/StringUtils.h"

namespace MyApp {

CAppSQLiteRecordSet::CAppSQLiteRecordSet(CAppSQLiteCommand* command)
    : CSQLiteObject(IID_IAPPSQLiteRecordSet), m_command(command) {}

// Resetting ends a read that stopped before the last row, so the statement no longer holds its
// lock on the database. Bound values survive a reset.
CAppSQLiteRecordSet::~CAppSQLiteRecordSet() {
  m_end = 1;
  if (m_command)
    if (sqlite3_stmt* stmt = m_command->Statement()) sqlite3_reset(stmt);
}

int32_t CAppSQLiteRecordSet::GetColumnCount() {
  sqlite3_stmt* stmt = m_command ? m_command->Statement() : nullptr;
  return stmt ? sqlite3_column_count(stmt) : 0;
}

HRESULT CAppSQLiteRecordSet::MoveFirst() {
  sqlite3_stmt* stmt = m_command ? m_command->Statement() : nullptr;
  if (!stmt) return E_FAIL;
  m_end = 1;
  // sqlite3_reset repeats the error of the last failed step, so after such a step this call can
  // return E_FAIL although the statement has been reset.
  if (sqlite3_reset(stmt) != SQLITE_OK) return E_FAIL;
  return MoveNext();
}

// Returns S_OK only on a row. SQLite starts a finished statement over when it is stepped again, so
// a reading loop has to stop at S_FALSE.
HRESULT CAppSQLiteRecordSet::MoveNext() {
  sqlite3_stmt* stmt = m_command ? m_command->Statement() : nullptr;
  if (!stmt) return E_FAIL;
  uint32_t busy = 0;
  uint32_t misuse = 0;
  for (;;) {
    // Set before the step, so that every way out except SQLITE_ROW leaves the columns unreadable.
    m_end = 1;
    const int rc = sqlite3_step(stmt);
    switch (rc) {
      case SQLITE_ROW:
        m_end = 0;
        return S_OK;
      case SQLITE_DONE:
        return S_FALSE;
      case SQLITE_ERROR:
        return MYAPP_E_SQL_ERROR;
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
        // The count is compared before it grows: with a limit of 3 there are three retries, and
        // the fourth busy answer gives up. Misuse is counted separately in the same way.
        if (busy++ >= SQLiteBusyRetryLimit()) {
          sqlite3_reset(stmt);
          return E_FAIL;
        }
        break;
      case SQLITE_MISUSE:
        if (misuse++ >= kSQLiteMisuseRetries) {
          sqlite3_reset(stmt);
          return E_FAIL;
        }
        break;
      default:
        return E_FAIL;
    }
    sqlite3_reset(stmt);
    SQLiteBusyWait();
  }
}

// Also 1 before the first step and after a failed one, so it does not by itself prove that the
// rows ran out.
BOOL CAppSQLiteRecordSet::IsEOF() {
  return m_end;
}

sqlite3_stmt* CAppSQLiteRecordSet::Column(int32_t index) {
  sqlite3_stmt* stmt = m_command ? m_command->Statement() : nullptr;
  if (!stmt || m_end || index < 0 || index >= sqlite3_column_count(stmt)) return nullptr;
  return stmt;
}

// Returns -1 for an empty or unknown name, which Column then rejects.
int32_t CAppSQLiteRecordSet::IndexOf(const char* name) {
  if (!name || !*name) return -1;
  const int32_t n = GetColumnCount();
  sqlite3_stmt* stmt = m_command->Statement();
  for (int32_t i = 0; i < n; ++i) {
    const char* column = sqlite3_column_name(stmt, i);
    if (column && CompareNoCase(std::string_view(column), std::string_view(name)) == 0) return i;
  }
  return -1;
}

HRESULT CAppSQLiteRecordSet::GetBlob(int32_t index, void* buffer, int32_t* size) {
  sqlite3_stmt* stmt = Column(index);
  if (!stmt || !size) return E_FAIL;
  // The value is fetched before its byte count, because fetching may convert it and the count must
  // describe the converted form.
  const void* bytes = sqlite3_column_blob(stmt, index);
  const int n = sqlite3_column_bytes(stmt, index);
  if (!buffer) {
    *size = n;
    return S_OK;
  }
  // On success *size is left as passed in; the exact count comes from the call without a buffer.
  if (*size < n) return E_FAIL;
  // SQLite gives a null pointer for an empty blob, so nothing is copied then. A NULL column
  // likewise reads as 0 bytes.
  if (n > 0) std::memcpy(buffer, bytes, static_cast<size_t>(n));
  return S_OK;
}

HRESULT CAppSQLiteRecordSet::GetInt64Parts(int32_t index, int32_t* parts) {
  int64_t v = 0;
  if (!parts) return E_FAIL;
  const HRESULT hr = GetInt64(index, &v);
  if (hr != S_OK) return hr;
  // Split as unsigned bits: 4294967298 gives parts 2 and 1, and -1 gives -1 in both.
  const auto u = static_cast<uint64_t>(v);
  parts[0] = static_cast<int32_t>(static_cast<uint32_t>(u));
  parts[1] = static_cast<int32_t>(static_cast<uint32_t>(u >> 32));
  return S_OK;
}

HRESULT CAppSQLiteRecordSet::GetText(int32_t index, char* buffer, int32_t size) {
  sqlite3_stmt* stmt = Column(index);
  if (!stmt || !buffer) return E_FAIL;
  // The type is asked before the text is fetched, since a conversion would make the type
  // unreliable.
  if (sqlite3_column_type(stmt, index) == SQLITE_NULL) return MYAPP_E_NULL_VALUE;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
  const int n = sqlite3_column_bytes(stmt, index);
  // The column is not NULL here, so a null pointer means SQLite ran out of memory while
  // converting.
  if (!text) return E_OUTOFMEMORY;
  // Written as size - 1 so that n + 1 cannot overflow. Five bytes of text need a size of 6: with
  // 5, 4 < 5 refuses.
  if (size < 1 || size - 1 < n) return E_OUTOFMEMORY;
  std::memcpy(buffer, text, static_cast<size_t>(n));
  buffer[n] = '\0';
  return S_OK;
}

// SQLite converts the column as needed; NULL and text that is no number both read as 0.
HRESULT CAppSQLiteRecordSet::GetDouble(int32_t index, double* value) {
  sqlite3_stmt* stmt = Column(index);
  if (!stmt || !value) return E_FAIL;
  *value = sqlite3_column_double(stmt, index);
  return S_OK;
}

HRESULT CAppSQLiteRecordSet::GetInt64(int32_t index, int64_t* value) {
  sqlite3_stmt* stmt = Column(index);
  if (!stmt || !value) return E_FAIL;
  *value = sqlite3_column_int64(stmt, index);
  return S_OK;
}

// Reads 64 bits and keeps the low 32, so 4294967295 arrives whole, while -1 also becomes
// 4294967295.
HRESULT CAppSQLiteRecordSet::GetUInt(int32_t index, uint32_t* value) {
  int64_t v = 0;
  if (!value) return E_FAIL;
  const HRESULT hr = GetInt64(index, &v);
  if (hr == S_OK) *value = static_cast<uint32_t>(static_cast<uint64_t>(v));
  return hr;
}

// Values beyond 32 bits lose their upper half: 4294967298 reads as 2.
HRESULT CAppSQLiteRecordSet::GetInt(int32_t index, int32_t* value) {
  sqlite3_stmt* stmt = Column(index);
  if (!stmt || !value) return E_FAIL;
  *value = sqlite3_column_int(stmt, index);
  return S_OK;
}

// The name forms refuse at the end of the rows and read the first column of that name.
#define MYAPP_BY_NAME(call) \
  if (m_end) return E_FAIL; \
  return call

// A name that is not found passes -1 to the index form, which answers E_FAIL and leaves the buffer
// alone.
HRESULT CAppSQLiteRecordSet::GetBlob(const char* name, void* buffer, int32_t* size) {
  MYAPP_BY_NAME(GetBlob(IndexOf(name), buffer, size));
}
HRESULT CAppSQLiteRecordSet::GetInt64Parts(const char* name, int32_t* parts) {
  MYAPP_BY_NAME(GetInt64Parts(IndexOf(name), parts));
}
HRESULT CAppSQLiteRecordSet::GetText(const char* name, char* buffer, int32_t size) {
  MYAPP_BY_NAME(GetText(IndexOf(name), buffer, size));
}
HRESULT CAppSQLiteRecordSet::GetDouble(const char* name, double* value) {
  MYAPP_BY_NAME(GetDouble(IndexOf(name), value));
}
HRESULT CAppSQLiteRecordSet::GetInt64(const char* name, int64_t* value) {
  MYAPP_BY_NAME(GetInt64(IndexOf(name), value));
}
HRESULT CAppSQLiteRecordSet::GetUInt(const char* name, uint32_t* value) {
  MYAPP_BY_NAME(GetUInt(IndexOf(name), value));
}
HRESULT CAppSQLiteRecordSet::GetInt(const char* name, int32_t* value) {
  MYAPP_BY_NAME(GetInt(IndexOf(name), value));
}

#undef MYAPP_BY_NAME

}  // namespace MyApp
