#pragma once
// The store client's database library, stood in for by a small SQLite wrapper over the same local
// "AppStore.db3" the store client keeps (platform/StoreClient.h). Callers get a connection object for
// the library's class and interface; statements take their values as bound parameters only, so a value
// read from a row or a page never becomes part of a statement's text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Guid.h"

namespace plat {

// {B12057F9-F564-452B-AFDE-28B3AE4D870C}: the database library's connection class.
constexpr CLSID CLSID_StoreDatabase{
    0xB12057F9, 0xF564, 0x452B, {0xAF, 0xDE, 0x28, 0xB3, 0xAE, 0x4D, 0x87, 0x0C}};
// {0AEC337B-D290-4817-8755-C5A3BCE7C85D}: its connection interface.
constexpr IID IID_StoreDatabaseConnection{
    0x0AEC337B, 0xD290, 0x4817, {0x87, 0x55, 0xC5, 0xA3, 0xBC, 0xE7, 0xC8, 0x5D}};

// Results: non-negative on success.
inline constexpr int32_t kStoreOk = 0;
inline constexpr int32_t kStoreFailed = -1;
// A column without a value (SQL NULL) or without that name.
inline constexpr int32_t kStoreNoValue = static_cast<int32_t>(0x81040002u);

// One bound statement parameter: text or a 32-bit integer.
struct StoreValue {
  bool isText = false;
  int32_t number = 0;
  std::string text;  // UTF-8
  static StoreValue Text(std::string value) { return {true, 0, std::move(value)}; }
  static StoreValue Number(int32_t value) { return {false, value, {}}; }
};

// The rows of a query, positioned on the first row.
class StoreRowSet {
 public:
  virtual ~StoreRowSet() = default;
  // With a null buffer: *length becomes the characters the text needs (without a terminator). With a
  // buffer of *length characters: the text, cut to fit and terminated. kStoreNoValue for a column
  // without a value.
  virtual int32_t GetText(const char* column, wchar_t* buffer, int32_t* length) = 0;
  virtual int32_t GetInteger(const char* column, int32_t* out) = 0;
  // 0 while the set is on a row.
  virtual int32_t AtEnd() const = 0;
  // Moves to the next row.
  virtual int32_t MoveNext() = 0;
};

class StoreConnection {
 public:
  virtual ~StoreConnection() = default;
  // Opens (creating when missing) the database file. The user and password are accepted and ignored:
  // the local file has none.
  virtual int32_t Open(const std::string& path, const std::wstring& user, const std::wstring& password) = 0;
  virtual int32_t Execute(const std::string& statement, const std::vector<StoreValue>& parameters) = 0;
  virtual int32_t Query(const std::string& statement, const std::vector<StoreValue>& parameters,
                        std::unique_ptr<StoreRowSet>* rows) = 0;
};

// The library's class-object export: a new connection for the class and interface above, else null.
std::unique_ptr<StoreConnection> StoreGetConnection(const CLSID& clsid, const IID& iid);

}  // namespace plat
