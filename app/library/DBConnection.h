#pragma once
// The application database "Lumetrix_3_1.db" in the per-user data folder: opens the file, checks
// its schema version and builds the schema of a new (or version 0) file.

#include <cstdint>
#include <string>

#include "foundation/AppAutoPtr.h"
#include "foundation/SQLiteInterfaces.h"

namespace MyApp {

constexpr const wchar_t* kDatabaseFileName = L"Lumetrix_3_1.db";
constexpr uint32_t kSchemaVersion = 1;
// Appended to the name of a damaged database file moved aside.
constexpr const wchar_t* kDamagedSuffix = L".damaged";

class CDBConnection final : public CUnknownObject<IUnknown> {
 public:
  CDBConnection() = default;

  // Opens or creates the database in the folder (made when missing, kept to its owner); 0 or a
  // failure code. A file of a newer schema is left alone and gives E_FAIL; a damaged one (not a
  // database, damaged pages, no version row) is moved aside under kDamagedSuffix and a new one
  // started.
  HRESULT Init(const wchar_t* dataFolder);
  // Why the last Init could not use the file, or what it had to do to it (moved a damaged file
  // aside, cannot write); empty when all went well. One line for the user.
  const std::string& Problem() const { return m_problem; }
  HRESULT GetConnection(IAPPSQLiteConnection** out);
  void Close();

  // 0 for a file without tblVersion; E_FAIL when tblVersion has no row.
  static HRESULT ReadSchemaVersion(IAPPSQLiteConnection* db, uint32_t* version);

 private:
  ~CDBConnection() override { Close(); }
  HRESULT BuildSchema(IAPPSQLiteConnection* db, const char* path);
  HRESULT Unusable(std::string why);
  static bool MoveAside(const std::wstring& path);

  CAppAutoPtr<IAPPSQLiteConnection> m_connection;
  std::string m_problem;
};

}  // namespace MyApp
