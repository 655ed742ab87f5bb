#pragma once
// Usage reports and the exit notice, passed to the store client (its local stand-in keeps them in
// "AppStore.db3"). The message object is made at the first report, so a run without reports never
// talks to the store client.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/StoreClient.h"

namespace MyApp {

constexpr int32_t kStoreProductId = 233015;

class CIPMMgr {
 public:
  // `databasePath` is where the store client keeps its records; the version words are the program's.
  CIPMMgr(int32_t productId, std::string databasePath, uint32_t versionHigh, uint32_t versionLow);
  virtual ~CIPMMgr() = default;

  // 1 when the message object took the record, else 0.
  int32_t ReportAction(int32_t action, uint16_t length, const void* data);
  // Sends the exit notice when a message object exists and shuts it down.
  void Exit();
  int32_t EnsureMessageClient();
  int32_t SendExitNotice();
  bool HasMessageClient() const { return m_client != nullptr; }

 private:
  int32_t EnsureLocked();
  const int32_t m_productId;
  const std::string m_databasePath;
  const uint32_t m_versionHigh, m_versionLow;
  const int32_t m_setupValue = 0;
  std::mutex m_mutex;  // reports come from several threads; the first set-up runs once
  std::unique_ptr<plat::StoreMessageClient> m_client;
};

}  // namespace MyApp
