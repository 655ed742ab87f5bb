#pragma once
// The cursor over the rows of a command's current statement. It keeps the command alive.

#include <cstdint>

#include "foundation/AppAutoPtr.h"
#include "foundation/SQLiteInterfaces.h"

struct sqlite3_stmt;

namespace MyApp {

class CAppSQLiteCommand;

class CAppSQLiteRecordSet : public CSQLiteObject<IAPPSQLiteRecordSet> {
 public:
  explicit CAppSQLiteRecordSet(CAppSQLiteCommand* command);
  ~CAppSQLiteRecordSet() override;

  int32_t GetColumnCount() override;
  HRESULT MoveFirst() override;
  HRESULT MoveNext() override;
  HRESULT GetBlob(int32_t index, void* buffer, int32_t* size) override;
  HRESULT GetBlob(const char* name, void* buffer, int32_t* size) override;
  HRESULT GetInt64Parts(int32_t index, int32_t* parts) override;
  HRESULT GetInt64Parts(const char* name, int32_t* parts) override;
  HRESULT GetText(int32_t index, char* buffer, int32_t size) override;
  HRESULT GetText(const char* name, char* buffer, int32_t size) override;
  HRESULT GetDouble(int32_t index, double* value) override;
  HRESULT GetDouble(const char* name, double* value) override;
  HRESULT GetInt64(int32_t index, int64_t* value) override;
  HRESULT GetInt64(const char* name, int64_t* value) override;
  HRESULT GetUInt(int32_t index, uint32_t* value) override;
  HRESULT GetUInt(const char* name, uint32_t* value) override;
  HRESULT GetInt(int32_t index, int32_t* value) override;
  HRESULT GetInt(const char* name, int32_t* value) override;
  BOOL IsEOF() override;

 private:
  // The statement when `index` names one of its columns and the cursor stands on a row.
  sqlite3_stmt* Column(int32_t index);
  int32_t IndexOf(const char* name);
  CAppAutoPtr<CAppSQLiteCommand> m_command;
  BOOL m_end = 1;
};

}  // namespace MyApp
