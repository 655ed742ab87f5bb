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
  // database, damaged pages, no version row, tables of another kind, or a schema holding anything
  // but the library's own tables and indexes) is moved aside under kDamagedSuffix (a name of its
  // own for each copy) and a new one started. Every program of the user does this under one lock
  // file beside the database, so none takes another's new file for damage.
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
  // Init's work once it holds the lock beside the file.
  HRESULT OpenLocked(const std::wstring& widePath, const std::string& path);
  HRESULT Unusable(std::string why);
  // Moves a damaged file (and its journal) aside under a name no copy before it has; *aside gets it.
  static bool MoveAside(const std::wstring& path, std::wstring* aside);

  CAppAutoPtr<IAPPSQLiteConnection> m_connection;
  std::string m_problem;
  std::string m_writeFailure;  // why BuildSchema's write failed
};

}  // namespace MyApp
