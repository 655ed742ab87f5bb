#pragma once
// A scoped write transaction on the calling thread's database connection. The caller keeps a
// 32-bit result, starts it at E_FAIL and writes each step's result into it; when the transaction
// ends, a negative result rolls it back and anything else commits, the commit's result replacing
// the caller's.

#include <cstdint>

#include "foundation/AppAutoPtr.h"
#include "foundation/SQLiteInterfaces.h"

namespace MyApp {

class CMBDBWriteTrans {
 public:
  CMBDBWriteTrans(IAPPSQLiteConnection* connection, HRESULT* result);
  virtual ~CMBDBWriteTrans();
  CMBDBWriteTrans(const CMBDBWriteTrans&) = delete;
  CMBDBWriteTrans& operator=(const CMBDBWriteTrans&) = delete;

  // Takes the thread's transaction connection and a command on it and runs "BEGIN IMMEDIATE;".
  // 0 with the command handed out (one reference for the caller), else E_FAIL and nothing begun.
  HRESULT Begin(IAPPSQLiteCommand** outCommand);
  // Begin with the command kept by a smart pointer; null when nothing was begun.
  CAppAutoPtr<IAPPSQLiteCommand> BeginCommand() {
    IAPPSQLiteCommand* raw = nullptr;
    CAppAutoPtr<IAPPSQLiteCommand> command;
    if (Begin(&raw) == S_OK) command.Attach(raw);
    return command;
  }
  bool IsBegun() const { return m_begun; }

 private:
  CAppAutoPtr<IAPPSQLiteConnection> m_connection;
  CAppAutoPtr<IAPPSQLiteTransConnection> m_trans;
  HRESULT* m_result;
  bool m_begun = false;
};

}  // namespace MyApp
