#pragma once
// A prepared statement of one thread connection. It keeps the connection alive; once the database is
// closed its operations fail.
//
// SQLite's busy and locked answers (another connection holds the file) are waited out in steps of
// 1 ms of real time, at most SQLiteBusyRetryLimit() times; then the operation fails. A misuse answer is retried
// only a few times, since waiting cannot clear it.

#include <cstdint>

#include "foundation/AppAutoPtr.h"
#include "foundation/SQLiteInterfaces.h"

struct sqlite3_stmt;

namespace MyApp {

class CAppSQLiteTransConnection;

inline constexpr uint32_t kDefaultSQLiteBusyRetries = 10000;  // about ten seconds
inline constexpr uint32_t kSQLiteMisuseRetries = 3;
uint32_t SQLiteBusyRetryLimit();
void SetSQLiteBusyRetryLimit(uint32_t retries);
// One step of the wait for a busy or locked database. The lock is another connection's, released in
// real time, so the step is real time too, whatever clock the thread's timers run on: on a clock that
// only moves when its own thread moves it, a wait on that clock would never end.
void SQLiteBusyWait();

class CAppSQLiteCommand : public CSQLiteObject<IAPPSQLiteCommand> {
 public:
  explicit CAppSQLiteCommand(CAppSQLiteTransConnection* connection);
  ~CAppSQLiteCommand() override;

  HRESULT Prepare(const char* sql) override;
  HRESULT BindBlob(int32_t index, const void* bytes, int32_t size) override;
  HRESULT BindInt64(int32_t index, const int64_t* value) override;
  HRESULT BindText(int32_t index, const char* text) override;
  HRESULT BindDouble(int32_t index, double value) override;
  HRESULT BindInt64(int32_t index, int64_t value) override;
  HRESULT BindUInt(int32_t index, uint32_t value) override;
  HRESULT BindInt(int32_t index, int32_t value) override;
  HRESULT BindBlob(int32_t index, const void* bytes, int32_t size, BOOL copy) override;
  HRESULT BindText(int32_t index, const char* text, BOOL copy) override;
  HRESULT Execute() override;
  HRESULT Query(IAPPSQLiteRecordSet** out) override;
  int64_t GetLastInsertRowId() override;
  HRESULT Execute(int32_t* changed) override;

  // The current statement while the database is open, else null.
  sqlite3_stmt* Statement() const;

 private:
  int Parameter(int32_t index) const;  // SQLite's 1-based number, 0 when invalid
  CAppAutoPtr<CAppSQLiteTransConnection> m_connection;
  sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace MyApp
