#pragma once
// The application database: CAppSQLiteConnection stands for the database file and hands each calling
// thread its own SQLite connection (CAppSQLiteTransConnection), opened on the thread's first request
// and kept until the database is closed.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"
#include "foundation/SQLiteInterfaces.h"

struct sqlite3;

namespace MyApp {

struct SQLiteAttachment {
  std::string path;
  std::string alias;
};

// State of the NOCASE collating function: two grow-only buffers that hold NUL-terminated copies of
// the values compared, under a lock.
class tagNOCASECOLLATINGFUNC_CONTEXT {
 public:
  using Allocator = void* (*)(size_t);
  explicit tagNOCASECOLLATINGFUNC_CONTEXT(Allocator allocate = nullptr);
  virtual ~tagNOCASECOLLATINGFUNC_CONTEXT();
  tagNOCASECOLLATINGFUNC_CONTEXT(const tagNOCASECOLLATINGFUNC_CONTEXT&) = delete;
  tagNOCASECOLLATINGFUNC_CONTEXT& operator=(const tagNOCASECOLLATINGFUNC_CONTEXT&) = delete;

  int Compare(int length1, const void* value1, int length2, const void* value2);

 private:
  bool Fit(char*& buffer, int32_t& capacity, int needed);
  CAppLock m_lock;
  Allocator m_allocate;
  char* m_buffer1 = nullptr;
  int32_t m_capacity1 = 0;
  char* m_buffer2 = nullptr;
  int32_t m_capacity2 = 0;
};

// The collating function SQLite calls for "NOCASE": ASCII letters compared without case, other bytes
// by value, a value compared only up to a NUL byte in it; a null value sorts first.
int NoCaseCollate(void* context, int length1, const void* value1, int length2, const void* value2);

// SQLite's primary result codes for a file that is not a database or whose pages are damaged.
inline constexpr int32_t kSQLiteCorrupt = 11;
inline constexpr int32_t kSQLiteNotADatabase = 26;
// Its primary result codes for a write that could not be done, as callers word them for the user.
inline constexpr int32_t kSQLitePerm = 3;
inline constexpr int32_t kSQLiteBusy = 5;
inline constexpr int32_t kSQLiteLocked = 6;
inline constexpr int32_t kSQLiteReadOnly = 8;
inline constexpr int32_t kSQLiteIoErr = 10;
inline constexpr int32_t kSQLiteFull = 13;
inline constexpr int32_t kSQLiteAuth = 23;

class CAppSQLiteTransConnection : public CSQLiteObject<IAPPSQLiteTransConnection> {
 public:
  CAppSQLiteTransConnection(BOOL collation, uint32_t threadId, std::string path, std::string name2,
                            std::string name3, std::vector<SQLiteAttachment> attachments);
  ~CAppSQLiteTransConnection() override;

  HRESULT OpenDatabase();
  HRESULT CloseDatabase();
  sqlite3* Handle() const;
  uint32_t ThreadId() const { return m_threadId; }
  // What the last failed call on this connection met: SQLite's primary result code (0 when none)
  // and its text ("" without an open connection).
  int32_t LastErrorCode() const;
  std::string LastErrorText() const;
  // The operating system's error (an errno value) behind the last failed file access, 0 when none.
  int32_t LastSystemError() const;

  HRESULT BeginTransaction() override;
  HRESULT Commit() override;
  HRESULT Rollback() override;
  HRESULT Execute(const char* sql) override;
  HRESULT Query(const char* sql, IAPPSQLiteRecordSet** out) override;
  HRESULT CreateCommand(IAPPSQLiteCommand** out) override;
  int64_t GetLastInsertRowId() override;

 private:
  HRESULT Attach(const SQLiteAttachment& attachment);

  BOOL m_collation;
  uint32_t m_threadId;
  std::string m_path, m_name2, m_name3;
  std::vector<SQLiteAttachment> m_attachments;
  std::atomic<sqlite3*> m_db{nullptr};
  tagNOCASECOLLATINGFUNC_CONTEXT m_collate;
};

class CAppSQLiteConnection : public CSQLiteObject<IAPPSQLiteConnection> {
 public:
  CAppSQLiteConnection();
  ~CAppSQLiteConnection() override;

  HRESULT Open(const char* path, const char* name2, const char* name3) override;
  HRESULT Close() override;
  HRESULT Execute(const char* sql) override;
  HRESULT Query(const char* sql, IAPPSQLiteRecordSet** out) override;
  HRESULT CreateCommand(IAPPSQLiteCommand** out) override;
  int64_t GetLastInsertRowId() override;
  HRESULT GetTransConnection(IAPPSQLiteTransConnection** out) override;
  HRESULT OpenEx(const char* path, const char* name2, const char* name3, int32_t count,
                 const tagSQLiteAttachInfo* attach) override;
  HRESULT EnableNoCaseCollation() override;

  // The calling thread's connection, opened on its first request (no extra reference); null when
  // the database cannot be opened.
  CAppSQLiteTransConnection* GetThreadConnection();

 private:
  CAppAutoPtr<CAppSQLiteTransConnection> Main();

  CAppLock m_lock;
  std::string m_path, m_name2, m_name3;
  std::vector<SQLiteAttachment> m_attachments;
  std::map<uint32_t, CAppAutoPtr<CAppSQLiteTransConnection>> m_threads;
  CAppAutoPtr<CAppSQLiteTransConnection> m_main;
  BOOL m_collation = 0;
};

}  // namespace MyApp
