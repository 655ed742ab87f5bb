// noticedb: writes and reads the store client's notice table, for tests and demonstrations.
//
//   noticedb DB add ID PRODUCT URL START EXPIRE    adds a pending notice (dates "year-month-day", or
//                                                  "today", "today+N", "today-N")
//   noticedb DB list                               prints each notice: id, product, url, dates, displayed
//
// DB is the database file (made with its table when missing).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/StoreDatabase.h"
#include "platform/Text.h"
#include "tools/common/ToolCli.h"

namespace {

const toolcli::Tool kTool{
    "noticedb",
    "Usage: noticedb DB add ID PRODUCT URL START EXPIRE\n"
    "       noticedb DB list",
    "Adds a pending notice to a store database's notice table (made when missing), or lists "
    "the notices. Dates are year-month-day, or today, today+N, today-N.",
    {}};

int Usage(const char* message) {
  return toolcli::UsageError(kTool, message);
}

// "today+N" and the like as year-month-day; other texts as they stand.
std::string DateText(const std::string& text) {
  if (text.rfind("today", 0) != 0) return text;
  long days = 0;
  if (text.size() > 5) {
    char* end = nullptr;
    days = std::strtol(text.c_str() + 5, &end, 10);
    if (!end || *end || days < -36500 || days > 36500) return {};
  }
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&t, &local);
  local.tm_mday += static_cast<int>(days);
  local.tm_hour = 12;
  std::mktime(&local);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d-%d-%d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return buffer;
}

std::string Text(plat::StoreRowSet* rows, const char* column) {
  int32_t length = 0;
  if (rows->GetText(column, nullptr, &length) < 0) return {};
  std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
  int32_t capacity = length + 1;
  if (rows->GetText(column, buffer.data(), &capacity) < 0) return {};
  buffer.resize(static_cast<size_t>(length));
  return plat::WideToUtf8(buffer);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  if (argc < 3) return Usage("expected a database and a command");
  auto db = plat::StoreGetConnection(plat::CLSID_StoreDatabase, plat::IID_StoreDatabaseConnection);
  if (!db || db->Open(argv[1], L"", L"") < 0) {
    std::fprintf(stderr, "noticedb: cannot open %s\n", argv[1]);
    return 1;
  }
  if (db->Execute("CREATE TABLE IF NOT EXISTS PopMessage(id TEXT, ProductID INTEGER, title TEXT, url TEXT,"
                  " startdate TEXT, expiredate TEXT, displayed INTEGER DEFAULT 0)",
                  {}) < 0) {
    std::fprintf(stderr, "noticedb: cannot make the notice table in %s\n", argv[1]);
    return 1;
  }
  const std::string command = argv[2];
  if (command == "add" && argc == 8) {
    char* end = nullptr;
    const long product = std::strtol(argv[4], &end, 10);
    const std::string start = DateText(argv[6]), expire = DateText(argv[7]);
    if (!end || *end || product < INT32_MIN || product > INT32_MAX || start.empty() || expire.empty())
      return Usage("expected a whole product number and dates as year-month-day or today+N");
    using V = plat::StoreValue;
    if (db->Execute("INSERT INTO PopMessage(id, ProductID, title, url, startdate, expiredate, displayed)"
                    " VALUES(?, ?, ?, ?, ?, ?, 0)",
                    {V::Text(argv[3]), V::Number(static_cast<int32_t>(product)), V::Text("Notice"),
                     V::Text(argv[5]), V::Text(start), V::Text(expire)}) < 0) {
      std::fprintf(stderr, "noticedb: cannot add the notice to %s\n", argv[1]);
      return 1;
    }
    return 0;
  }
  if (command == "list" && argc == 3) {
    std::unique_ptr<plat::StoreRowSet> rows;
    if (db->Query("SELECT * FROM PopMessage ORDER BY rowid", {}, &rows) < 0 || !rows) return 1;
    for (; !rows->AtEnd(); rows->MoveNext()) {
      int32_t product = 0, displayed = 0;
      rows->GetInteger("ProductID", &product);
      rows->GetInteger("displayed", &displayed);
      std::printf("%s\t%d\t%s\t%s\t%s\t%d\n", Text(rows.get(), "id").c_str(), product,
                  Text(rows.get(), "url").c_str(), Text(rows.get(), "startdate").c_str(),
                  Text(rows.get(), "expiredate").c_str(), displayed);
    }
    return 0;
  }
  return Usage("expected \"add\" with six values or \"list\"");
}
