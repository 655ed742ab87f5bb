#pragma once
// The database interfaces: a connection that hands every thread its own SQLite connection, the
// thread connection, the prepared command and the record set over its rows.
// SQL text and paths are UTF-8. Values from outside reach SQL only through the typed binds.

#include <cstdint>

#include "foundation/UnknownImp.h"

namespace MyApp {

// A step that SQLite answers with an SQL error.
constexpr HRESULT MYAPP_E_SQL_ERROR = static_cast<HRESULT>(0x81000001u);
// A text column that holds NULL.
constexpr HRESULT MYAPP_E_NULL_VALUE = static_cast<HRESULT>(0x81000002u);

// {77432EE6-25D1-48A5-A313-B4B1734EC9F6}
constexpr plat::IID IID_IAPPSQLiteConnection{
    0x77432EE6, 0x25D1, 0x48A5, {0xA3, 0x13, 0xB4, 0xB1, 0x73, 0x4E, 0xC9, 0xF6}};
// {39B11A4F-4966-43F0-83B4-2CA68D5639BC}
constexpr plat::IID IID_IAPPSQLiteTransConnection{
    0x39B11A4F, 0x4966, 0x43F0, {0x83, 0xB4, 0x2C, 0xA6, 0x8D, 0x56, 0x39, 0xBC}};
// {9DACA092-498F-40D2-A7CA-8D0EEBAA4557}
constexpr plat::IID IID_IAPPSQLiteCommand{
    0x9DACA092, 0x498F, 0x40D2, {0xA7, 0xCA, 0x8D, 0x0E, 0xEB, 0xAA, 0x45, 0x57}};
// {B9275A5C-578B-402E-B3BC-CBF9ABFFF460}
constexpr plat::IID IID_IAPPSQLiteRecordSet{
    0xB9275A5C, 0x578B, 0x402E, {0xB3, 0xBC, 0xCB, 0xF9, 0xAB, 0xFF, 0xF4, 0x60}};

// One database to attach: its file and the schema name it is known by. Both NUL-terminated.
struct tagSQLiteAttachInfo {
  char path[260];
  char alias[260];
};
static_assert(sizeof(tagSQLiteAttachInfo) == 520, "attach records are 520 bytes");

class IAPPSQLiteRecordSet : public IUnknown {
 public:
  virtual int32_t GetColumnCount() = 0;
  virtual HRESULT MoveFirst() = 0;
  // 0 on a row, S_FALSE (1) at the end, MYAPP_E_SQL_ERROR or E_FAIL on failure.
  virtual HRESULT MoveNext() = 0;
  // Without a buffer the column's byte count goes to *size; with one, *size must hold it.
  virtual HRESULT GetBlob(int32_t index, void* buffer, int32_t* size) = 0;
  virtual HRESULT GetBlob(const char* name, void* buffer, int32_t* size) = 0;
  // Low half into parts[0], high half into parts[1].
  virtual HRESULT GetInt64Parts(int32_t index, int32_t* parts) = 0;
  virtual HRESULT GetInt64Parts(const char* name, int32_t* parts) = 0;
  // MYAPP_E_NULL_VALUE for NULL; E_OUTOFMEMORY when `size` cannot hold the text and its NUL.
  virtual HRESULT GetText(int32_t index, char* buffer, int32_t size) = 0;
  virtual HRESULT GetText(const char* name, char* buffer, int32_t size) = 0;
  virtual HRESULT GetDouble(int32_t index, double* value) = 0;
  virtual HRESULT GetDouble(const char* name, double* value) = 0;
  virtual HRESULT GetInt64(int32_t index, int64_t* value) = 0;
  virtual HRESULT GetInt64(const char* name, int64_t* value) = 0;
  virtual HRESULT GetUInt(int32_t index, uint32_t* value) = 0;
  virtual HRESULT GetUInt(const char* name, uint32_t* value) = 0;
  virtual HRESULT GetInt(int32_t index, int32_t* value) = 0;
  virtual HRESULT GetInt(const char* name, int32_t* value) = 0;
  virtual BOOL IsEOF() = 0;
};

class IAPPSQLiteCommand : public IUnknown {
 public:
  virtual HRESULT Prepare(const char* sql) = 0;
  // Binds take a 0-based parameter index. Without the copy flag SQLite keeps the caller's pointer,
  // which must stay valid until the command is prepared again, re-bound or destroyed.
  virtual HRESULT BindBlob(int32_t index, const void* bytes, int32_t size) = 0;
  virtual HRESULT BindInt64(int32_t index, const int64_t* value) = 0;
  virtual HRESULT BindText(int32_t index, const char* text) = 0;
  virtual HRESULT BindDouble(int32_t index, double value) = 0;
  virtual HRESULT BindInt64(int32_t index, int64_t value) = 0;
  virtual HRESULT BindUInt(int32_t index, uint32_t value) = 0;
  virtual HRESULT BindInt(int32_t index, int32_t value) = 0;
  virtual HRESULT BindBlob(int32_t index, const void* bytes, int32_t size, BOOL copy) = 0;
  virtual HRESULT BindText(int32_t index, const char* text, BOOL copy) = 0;
  virtual HRESULT Execute() = 0;
  virtual HRESULT Query(IAPPSQLiteRecordSet** out) = 0;
  virtual int64_t GetLastInsertRowId() = 0;
  virtual HRESULT Execute(int32_t* changed) = 0;
};

class IAPPSQLiteTransConnection : public IUnknown {
 public:
  virtual HRESULT BeginTransaction() = 0;
  virtual HRESULT Commit() = 0;
  virtual HRESULT Rollback() = 0;
  virtual HRESULT Execute(const char* sql) = 0;
  virtual HRESULT Query(const char* sql, IAPPSQLiteRecordSet** out) = 0;
  virtual HRESULT CreateCommand(IAPPSQLiteCommand** out) = 0;
  virtual int64_t GetLastInsertRowId() = 0;
};

class IAPPSQLiteConnection : public IUnknown {
 public:
  virtual HRESULT Open(const char* path, const char* name2, const char* name3) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT Execute(const char* sql) = 0;
  virtual HRESULT Query(const char* sql, IAPPSQLiteRecordSet** out) = 0;
  virtual HRESULT CreateCommand(IAPPSQLiteCommand** out) = 0;
  // 0 while no database is open (never an error code).
  virtual int64_t GetLastInsertRowId() = 0;
  virtual HRESULT GetTransConnection(IAPPSQLiteTransConnection** out) = 0;
  virtual HRESULT OpenEx(const char* path, const char* name2, const char* name3, int32_t count,
                         const tagSQLiteAttachInfo* attach) = 0;
  virtual HRESULT EnableNoCaseCollation() = 0;
};

// QueryInterface for the database classes: their own interface id or IID_IUnknown.
template <class Interface>
class CSQLiteObject : public CUnknownObject<Interface> {
 public:
  explicit CSQLiteObject(const plat::IID& iid) : m_iid(iid) {}
  HRESULT InternalQueryInterface(REFIID iid, void** out) override {
    if (!out || (iid != m_iid && iid != IID_IUnknown)) return E_FAIL;
    Interface* self = this;
    *out = self;
    self->AddRef();
    return S_OK;
  }

 private:
  plat::IID m_iid;
};

}  // namespace MyApp
