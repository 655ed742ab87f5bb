#pragma once
// The maker's store client, stood in for by a small local library: message records (usage reports,
// exit notices) are kept in an SQLite database "AppStore.db3"; nothing is ever sent anywhere. There is
// no store server here, so every network call is refused; the first refusal is logged once.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Guid.h"

namespace plat {

// {36CEE1DC-A9F9-4A8F-AFF5-C718FE4CFCF1}: the message object's class.
constexpr CLSID CLSID_StoreMessageClient{
    0x36CEE1DC, 0xA9F9, 0x4A8F, {0xAF, 0xF5, 0xC7, 0x18, 0xFE, 0x4C, 0xFC, 0xF1}};

// Product record: 12 bytes.
struct StoreProductRecord {
  int32_t productId = 0;
  int32_t versionLow = 0;   // least significant 32 bits of the file version
  int32_t versionHigh = 0;  // most significant 32 bits
};
static_assert(sizeof(StoreProductRecord) == 12);

// Message record: 26 bytes, little-endian, packed.
#pragma pack(push, 1)
struct StoreMessageRecord {
  int32_t size = 26;
  int32_t kind = 0;   // 2 usage report, 1 exit notice
  int32_t code = 0;   // 103 usage report, 52 exit notice
  int32_t value = 0;  // the action code (report), 1 (exit)
  uint16_t dataLength = 0;
  uint64_t dataAddress = 0;  // address of the value bytes in this process
};
#pragma pack(pop)
static_assert(sizeof(StoreMessageRecord) == 26);
static_assert(offsetof(StoreMessageRecord, dataLength) == 16);
static_assert(offsetof(StoreMessageRecord, dataAddress) == 18);

class StoreMessageClient {
 public:
  virtual ~StoreMessageClient() = default;
  // The set-up interface's one call.
  virtual void Setup(const StoreProductRecord* product, int32_t value) = 0;
  // 0 when the database opened and the product was recorded.
  virtual int32_t Initialize(const StoreProductRecord* product) = 0;
  // 0 when the record (with a copy of its value bytes, at most 1024) was stored.
  virtual int32_t Send(const StoreMessageRecord* record) = 0;
  virtual void Shutdown() = 0;
};

// The ordinal-1 export: a message client over `databasePath` for CLSID_StoreMessageClient, else null.
std::unique_ptr<StoreMessageClient> StoreCreateObject(const CLSID& clsid, const std::string& databasePath);

// Every call that would reach the store server: refused (false); logged on the first refusal only.
bool StoreNetworkRequest(const char* what);

}  // namespace plat
