// The store client's notice table with rows made from the input, read as the notice program reads it:
// whether a notice is pending, the first current one with its dates, and marking it displayed.
//
// The input: byte 0 picks the table's form (bit 0: the columns without declared types, so that every
// value keeps the kind it was written with; bit 1: no title and url columns) and bits 2-7 with byte 1
// the day looked at (2013-01-01 and on). Then rows separated by '\n', each of fields separated by '\t'
// in the order id, ProductID, title, url, startdate, expiredate, displayed. A missing or empty field
// is written as no value (SQL NULL); "#n" is written as the number n; anything else as text.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "notice/NoticeStore.h"
#include "platform/StoreDatabase.h"

using namespace dravnote;

namespace {

const std::string& DatabasePath() {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/lumetrix-fuzz-notice-XXXXXX";
    if (!mkdtemp(folder.data())) return std::string();
    return folder + "/AppStore.db3";
  }();
  return path;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = DatabasePath();
  if (path.empty() || size < 2 || size > 8192) return 0;
  unlink(path.c_str());
  const bool untyped = data[0] & 1, narrow = data[0] & 2;
  const int32_t day = ((data[0] >> 2) | (data[1] << 6)) % (366 * 4);
  const CivilDate today{2013 + day / 366, 1 + (day % 366) / 31 % 12, 1 + (day % 366) % 31};

  {
    auto connection = plat::StoreGetConnection(plat::CLSID_StoreDatabase, plat::IID_StoreDatabaseConnection);
    if (!connection || connection->Open(path, L"", L"") < 0) return 0;
    const char* columns[] = {"id", "ProductID", "title", "url", "startdate", "expiredate", "displayed"};
    const char* types[] = {" TEXT", " INTEGER", " TEXT", " TEXT", " TEXT", " TEXT", " INTEGER DEFAULT 0"};
    std::string create = "CREATE TABLE PopMessage(", insert = "INSERT INTO PopMessage VALUES(";
    std::vector<int> used;
    for (int i = 0; i < 7; ++i) {
      if (narrow && (i == 2 || i == 3)) continue;
      if (!used.empty()) create += ", ";
      create += std::string(columns[i]) + (untyped ? "" : types[i]);
      used.push_back(i);
    }
    if (connection->Execute(create + ")", {}) < 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    for (const std::string& row : Split(text, '\n')) {
      std::vector<std::string> fields = Split(row, '\t');
      fields.resize(7);
      std::string statement = insert;
      std::vector<plat::StoreValue> values;
      for (size_t k = 0; k < used.size(); ++k) {
        const std::string& field = fields[static_cast<size_t>(used[k])];
        statement += k ? ", " : "";
        if (field.empty()) {
          statement += "NULL";
          continue;
        }
        statement += "?";
        if (field[0] == '#')
          values.push_back(
              plat::StoreValue::Number(static_cast<int32_t>(std::strtol(field.c_str() + 1, nullptr, 10))));
        else
          values.push_back(plat::StoreValue::Text(field));
      }
      connection->Execute(statement + ")", values);
    }
  }

  const NoticeStore store(path);
  if (!store.HasPendingNotice()) return 0;
  auto connection = store.OpenStoreDatabase();
  PendingNotice notice;
  if (store.LoadPendingNotice(connection.get(), today, &notice)) store.MarkNoticeDisplayed(notice);
  return 0;
}
