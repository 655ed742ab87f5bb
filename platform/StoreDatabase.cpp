#include "platform/StoreDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "platform/Text.h"

namespace plat {
namespace {

bool Bind(sqlite3_stmt* statement, const std::vector<StoreValue>& parameters) {
  for (size_t i = 0; i < parameters.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const StoreValue& v = parameters[i];
    const int rc = v.isText ? sqlite3_bind_text(statement, index, v.text.c_str(),
                                                static_cast<int>(v.text.size()), SQLITE_TRANSIENT)
                            : sqlite3_bind_int(statement, index, v.number);
    if (rc != SQLITE_OK) return false;
  }
  return true;
}

class SqliteRowSet final : public StoreRowSet {
 public:
  explicit SqliteRowSet(sqlite3_stmt* statement) : statement_(statement) { Step(); }
  ~SqliteRowSet() override { sqlite3_finalize(statement_); }

  int32_t GetText(const char* column, wchar_t* buffer, int32_t* length) override {
    const int index = ColumnIndex(column);
    if (!length || onRow_ == false) return kStoreFailed;
    if (index < 0 || sqlite3_column_type(statement_, index) == SQLITE_NULL) return kStoreNoValue;
    const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    const std::wstring text = Utf8ToWide(utf8 ? utf8 : "");
    if (!buffer) {
      *length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
      return kStoreOk;
    }
    if (*length <= 0) return kStoreFailed;
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(*length) - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = L'\0';
    return kStoreOk;
  }

  int32_t GetInteger(const char* column, int32_t* out) override {
    const int index = ColumnIndex(column);
    if (!out || !onRow_) return kStoreFailed;
    if (index < 0 || sqlite3_column_type(statement_, index) == SQLITE_NULL) return kStoreNoValue;
    const sqlite3_int64 v = sqlite3_column_int64(statement_, index);
    if (v < INT32_MIN || v > INT32_MAX) return kStoreFailed;
    *out = static_cast<int32_t>(v);
    return kStoreOk;
  }

  int32_t AtEnd() const override { return onRow_ ? 0 : 1; }
  int32_t MoveNext() override { return Step() ? kStoreOk : kStoreFailed; }
  bool Failed() const { return failed_; }

 private:
  bool Step() {
    const int rc = sqlite3_step(statement_);
    onRow_ = rc == SQLITE_ROW;
    failed_ = rc != SQLITE_ROW && rc != SQLITE_DONE;
    return !failed_;
  }
  int ColumnIndex(const char* column) const {
    if (!column) return -1;
    const int count = sqlite3_column_count(statement_);
    for (int i = 0; i < count; ++i) {
      const char* name = sqlite3_column_name(statement_, i);
      if (name && sqlite3_stricmp(name, column) == 0) return i;
    }
    return -1;
  }

  sqlite3_stmt* statement_;
  bool onRow_ = false;
  bool failed_ = false;
};

class SqliteConnection final : public StoreConnection {
 public:
  // Row sets still open keep the database until they are released.
  ~SqliteConnection() override { sqlite3_close_v2(db_); }

  int32_t Open(const std::string& path, const std::wstring&, const std::wstring&) override {
    if (db_ || path.empty()) return kStoreFailed;
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
      return kStoreFailed;
    }
    // The store client writes the same file: wait a little for its locks instead of failing at once.
    sqlite3_busy_timeout(db_, 2000);
    return kStoreOk;
  }

  int32_t Execute(const std::string& statement, const std::vector<StoreValue>& parameters) override {
    sqlite3_stmt* st = Prepare(statement, parameters);
    if (!st) return kStoreFailed;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? kStoreOk : kStoreFailed;
  }

  int32_t Query(const std::string& statement, const std::vector<StoreValue>& parameters,
                std::unique_ptr<StoreRowSet>* rows) override {
    if (!rows) return kStoreFailed;
    rows->reset();
    sqlite3_stmt* st = Prepare(statement, parameters);
    if (!st) return kStoreFailed;
    auto set = std::make_unique<SqliteRowSet>(st);
    if (set->Failed()) return kStoreFailed;
    *rows = std::move(set);
    return kStoreOk;
  }

 private:
  sqlite3_stmt* Prepare(const std::string& statement, const std::vector<StoreValue>& parameters) {
    if (!db_) return nullptr;
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, statement.c_str(), static_cast<int>(statement.size()), &st, &tail) !=
            SQLITE_OK ||
        !st) {
      sqlite3_finalize(st);
      return nullptr;
    }
    // One statement a call: anything after it is refused rather than silently dropped.
    const bool onlyOne = !tail || std::strspn(tail, " \t\r\n;") == std::strlen(tail);
    if (!onlyOne || sqlite3_bind_parameter_count(st) != static_cast<int>(parameters.size()) ||
        !Bind(st, parameters)) {
      sqlite3_finalize(st);
      return nullptr;
    }
    return st;
  }

  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<StoreConnection> StoreGetConnection(const CLSID& clsid, const IID& iid) {
  if (clsid != CLSID_StoreDatabase || iid != IID_StoreDatabaseConnection) return nullptr;
  return std::make_unique<SqliteConnection>();
}

}  // namespace plat
