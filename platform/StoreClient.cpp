#include "platform/StoreClient.h"

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <mutex>

#include "platform/Debug.h"

namespace plat {
namespace {

constexpr uint16_t kMaxValueBytes = 1024;

class LocalMessageClient final : public StoreMessageClient {
 public:
  explicit LocalMessageClient(std::string path) : m_path(std::move(path)) {}
  ~LocalMessageClient() override { Shutdown(); }

  void Setup(const StoreProductRecord* product, int32_t /*value*/) override {
    if (product) m_product = *product;
  }

  int32_t Initialize(const StoreProductRecord* product) override {
    std::lock_guard<std::mutex> g(m_mutex);
    if (!product) return -1;
    m_product = *product;
    if (!m_db && sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr) != SQLITE_OK) {
      sqlite3_close(m_db);
      m_db = nullptr;
      return -1;
    }
    const char* schema =
        "CREATE TABLE IF NOT EXISTS Messages(Id INTEGER PRIMARY KEY, Product INTEGER, VersionLow INTEGER,"
        " VersionHigh INTEGER, Kind INTEGER, Code INTEGER, Value INTEGER, Data BLOB,"
        " Time INTEGER DEFAULT (strftime('%s','now')));";
    return sqlite3_exec(m_db, schema, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : -1;
  }

  int32_t Send(const StoreMessageRecord* record) override {
    std::lock_guard<std::mutex> g(m_mutex);
    if (!m_db || !record || record->size != static_cast<int32_t>(sizeof(StoreMessageRecord))) return -1;
    if (record->dataLength > kMaxValueBytes || (record->dataLength && !record->dataAddress)) return -1;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db,
                           "INSERT INTO Messages(Product, VersionLow, VersionHigh, Kind, Code, Value, Data)"
                           " VALUES(?,?,?,?,?,?,?);",
                           -1, &st, nullptr) != SQLITE_OK) {
      return -1;
    }
    sqlite3_bind_int(st, 1, m_product.productId);
    sqlite3_bind_int(st, 2, m_product.versionLow);
    sqlite3_bind_int(st, 3, m_product.versionHigh);
    sqlite3_bind_int(st, 4, record->kind);
    sqlite3_bind_int(st, 5, record->code);
    sqlite3_bind_int(st, 6, record->value);
    const void* data = reinterpret_cast<const void*>(static_cast<uintptr_t>(record->dataAddress));
    sqlite3_bind_blob(st, 7, data, record->dataLength, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    // Delivery to the store is what a real client would try next; here it is refused.
    StoreNetworkRequest("usage report upload");
    return rc == SQLITE_DONE ? 0 : -1;
  }

  void Shutdown() override {
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
  }

 private:
  std::mutex m_mutex;
  std::string m_path;
  sqlite3* m_db = nullptr;
  StoreProductRecord m_product;
};

std::atomic<bool> g_networkRefusalLogged{false};

}  // namespace

std::unique_ptr<StoreMessageClient> StoreCreateObject(const CLSID& clsid, const std::string& databasePath) {
  if (clsid != CLSID_StoreMessageClient || databasePath.empty()) return nullptr;
  return std::make_unique<LocalMessageClient>(databasePath);
}

bool StoreNetworkRequest(const char* what) {
  if (!g_networkRefusalLogged.exchange(true)) {
    OutputDebugString(std::string("---->store client: no store server is reachable from this system; ") +
                      (what ? what : "request") + " refused, records stay in AppStore.db3\n");
  }
  return false;
}

}  // namespace plat
