/*
 * Opens the photo database on the first request, hands out its connection after that, and gives
 * each thread an image-file facade of its own. Requests and closing share one lock, so the
 * database cannot be dropped while its connection is being fetched.
 */
#include "app/library/LibraryServices.h"

#include "app/library/DBConnection.h"
#include "app/library/FolderWalk.h"
#include "foundation/StringUtils.h"
#include "platform/Folders.h"

namespace MyApp {

CLibraryServices::CLibraryServices(std::wstring dataFolder) : m_dataFolder(std::move(dataFolder)) {}

CLibraryServices::~CLibraryServices() {
  CloseDatabase();
}

HRESULT CLibraryServices::GetDBConnection(IAPPSQLiteConnection** out) {
  if (!out) return E_FAIL;
  CAppAutoLock guard(m_dbLock);
  if (!m_dbTried) {
    m_dbTried = true;
    CAppAutoPtr<CDBConnection> db(new CDBConnection());
    if (!m_dataFolder.empty()) {
      if (db->Init(m_dataFolder.c_str()) == S_OK) m_db = db;
      // Said once: the database is tried once per run.
      m_dbProblem = db->Problem();
      if (!m_dbProblem.empty()) ReportDatabaseProblem(m_dbProblem);
    }
  }
  if (!m_db) return E_FAIL;
  return m_db->GetConnection(out);
}

CImageIOTools* CLibraryServices::GetImageIOTools() {
  // One facade per thread, as the codec manager is not shared between threads.
  thread_local CAppAutoPtr<CImageIOTools> tools(new CImageIOTools());
  return tools.Get();
}

void CLibraryServices::CloseDatabase() {
  CAppAutoLock guard(m_dbLock);
  // m_dbTried stays set, so a request after the closing gets E_FAIL rather than a database opened
  // anew.
  m_db = nullptr;
}

std::wstring CLibraryServices::DefaultDataFolder() {
  return Utf8ToWide(plat::UserDataFolder("Lumetrix"));
}

}  // namespace MyApp
