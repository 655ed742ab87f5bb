/*
 * Creates a PopMessage table in a database file of its own and lets a test add rows and read their
 * `displayed` flag back. Each operation opens a fresh connection through Connection(), so the file
 * at path() is all that is shared with the store under test.
 */
#pragma once
// A store database with a notice table for one test, in a temporary folder.

#include <string>

#include "notice/NoticeStore.h"
#include "platform/StoreDatabase.h"
#include "platform/tests/TempDir.h"

namespace dravnote::test {

struct NoticeRow {
  std::string id;
  int32_t product = 0;
  std::string url;
  std::string start, expire;
};

class NoticeDatabase {
 public:
  NoticeDatabase() : path_(dir_ / "AppStore.db3") {
    Connection()->Execute(
        "CREATE TABLE PopMessage(id TEXT, ProductID INTEGER, title TEXT, url TEXT, startdate TEXT,"
        " expiredate TEXT, displayed INTEGER DEFAULT 0)",
        {});
  }
  const std::string& path() const { return path_; }
  const plat::test::TempDir& dir() const { return dir_; }

  void Add(const NoticeRow& row) {
    using V = plat::StoreValue;
    // The values go in by column position. The title is the same for each row and `displayed`
    // starts at 0, so an added notice begins as pending.
    Connection()->Execute(
        "INSERT INTO PopMessage VALUES(?, ?, 'Notice', ?, ?, ?, 0)",
        {V::Text(row.id), V::Number(row.product), V::Text(row.url), V::Text(row.start), V::Text(row.expire)});
  }
  // The row's `displayed` value, -1 when there is no such row.
  int32_t Displayed(const std::string& id) const {
    std::unique_ptr<plat::StoreRowSet> rows;
    auto c = Connection();
    if (c->Query("SELECT displayed FROM PopMessage WHERE id=?", {plat::StoreValue::Text(id)}, &rows) < 0 ||
        !rows || rows->AtEnd())
      return -1;
    int32_t v = -1;
    rows->GetInteger("displayed", &v);
    return v;
  }

 private:
  std::unique_ptr<plat::StoreConnection> Connection() const {
    auto c = plat::StoreGetConnection(plat::CLSID_StoreDatabase, plat::IID_StoreDatabaseConnection);
    c->Open(path_, L"", L"");
    return c;
  }
  // Must stay declared before path_: members are initialised in this order, and path_ is built
  // from dir_.
  plat::test::TempDir dir_;
  std::string path_;
};

}  // namespace dravnote::test
