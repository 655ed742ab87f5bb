/*
 * Creates the store client's message object on first need and sends usage and exit records through
 * it. The report, the exit notice and the explicit set-up each take the mutex and then go through
 * EnsureLocked, so two threads cannot both set the object up.
 */
#include "app/framework/IPMMgr.h"

namespace MyApp {

constexpr int32_t kKindUsage = 2, kCodeUsage = 103;
constexpr int32_t kKindExit = 1, kCodeExit = 52;

CIPMMgr::CIPMMgr(int32_t productId, std::string databasePath, uint32_t versionHigh, uint32_t versionLow)
    : m_productId(productId),
      m_databasePath(std::move(databasePath)),
      m_versionHigh(versionHigh),
      m_versionLow(versionLow) {}

// The caller must hold m_mutex.
int32_t CIPMMgr::EnsureLocked() {
  if (m_client) return 1;
  auto client = plat::StoreCreateObject(plat::CLSID_StoreMessageClient, m_databasePath);
  if (!client) return 0;
  plat::StoreProductRecord product;
  product.productId = m_productId;
  product.versionLow = static_cast<int32_t>(m_versionLow);
  product.versionHigh = static_cast<int32_t>(m_versionHigh);
  client->Setup(&product, m_setupValue);
  // m_client is filled only after Initialize returns 0, so a failed set-up leaves it empty and the
  // next call starts over.
  if (client->Initialize(&product) != 0) return 0;
  m_client = std::move(client);
  return 1;
}

int32_t CIPMMgr::EnsureMessageClient() {
  std::lock_guard<std::mutex> g(m_mutex);
  return EnsureLocked();
}

int32_t CIPMMgr::ReportAction(int32_t action, uint16_t length, const void* data) {
  std::lock_guard<std::mutex> g(m_mutex);
  if (!EnsureLocked()) return 0;
  plat::StoreMessageRecord record;
  record.kind = kKindUsage;
  record.code = kCodeUsage;
  record.value = action;
  record.dataLength = data ? length : 0;
  record.dataAddress = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data));
  return m_client->Send(&record) == 0 ? 1 : 0;
}

int32_t CIPMMgr::SendExitNotice() {
  std::lock_guard<std::mutex> g(m_mutex);
  if (!EnsureLocked()) return 0;
  plat::StoreMessageRecord record;
  record.kind = kKindExit;
  record.code = kCodeExit;
  record.value = 1;
  return m_client->Send(&record) == 0 ? 1 : 0;
}

void CIPMMgr::Exit() {
  if (!HasMessageClient()) return;
  // SendExitNotice locks m_mutex itself, and a std::mutex cannot be locked twice by one thread, so
  // the lock below is taken only after it returns.
  SendExitNotice();
  std::lock_guard<std::mutex> g(m_mutex);
  m_client->Shutdown();
  m_client.reset();
}

}  // namespace MyApp
