#pragma once
// The application database "Lumetrix_3_1.db" in the per-user data folder: opens the file, checks
// its schema version and builds the schema of a new (or version 0) file.

#include <cstdint>

#include "foundation/AppAutoPtr.h"
#include "foundation/SQLiteInterfaces.h"

namespace MyApp {

constexpr const wchar_t* kDatabaseFileName = L"Lumetrix_3_1.db";
constexpr uint32_t kSchemaVersion = 1;

class CDBConnection final : public CUnknownObject<IUnknown> {
 public:
  CDBConnection() = default;

  // Opens or creates the database in the folder (made when missing); 0 or a failure code. A file
  // of a newer schema is left alone and gives E_FAIL.
  HRESULT Init(const wchar_t* dataFolder);
  HRESULT GetConnection(IAPPSQLiteConnection** out);
  void Close();

  // 0 for a file without tblVersion; E_FAIL when tblVersion has no row.
  static HRESULT ReadSchemaVersion(IAPPSQLiteConnection* db, uint32_t* version);

 private:
  ~CDBConnection() override { Close(); }
  HRESULT BuildSchema(IAPPSQLiteConnection* db, const char* path);

  CAppAutoPtr<IAPPSQLiteConnection> m_connection;
};

}  // namespace MyApp
