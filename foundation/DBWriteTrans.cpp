#include "foundation/DBWriteTrans.h"

namespace MyApp {

CMBDBWriteTrans::CMBDBWriteTrans(IAPPSQLiteConnection* connection, HRESULT* result)
    : m_connection(connection), m_result(result) {}

CMBDBWriteTrans::~CMBDBWriteTrans() {
  if (!m_begun || !m_trans) return;
  if (m_result && *m_result < 0) {
    m_trans->Rollback();
    return;
  }
  const HRESULT committed = m_trans->Commit();
  if (m_result) *m_result = committed;
}

HRESULT CMBDBWriteTrans::Begin(IAPPSQLiteCommand** outCommand) {
  if (!outCommand || !m_connection || m_begun) return E_FAIL;
  IAPPSQLiteTransConnection* trans = nullptr;
  if (m_connection->GetTransConnection(&trans) != S_OK || !trans) return E_FAIL;
  m_trans.Attach(trans);
  IAPPSQLiteCommand* command = nullptr;
  if (m_trans->CreateCommand(&command) != S_OK || !command) return E_FAIL;
  if (m_trans->BeginTransaction() != S_OK) {
    command->Release();
    return E_FAIL;
  }
  *outCommand = command;
  m_begun = true;
  return S_OK;
}

}  // namespace MyApp
