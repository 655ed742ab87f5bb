#include "notice/NoticeStore.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cwctype>
#include <filesystem>

#include "platform/Folders.h"
#include "platform/Text.h"

namespace dravnote {
namespace {

constexpr const char* kTable = "PopMessage";
constexpr const char* kDatabaseName = "AppStore.db3";

// A part's leading decimal digits after optional blanks and a sign; 0 without digits. Kept in 16 bits
// as the date record holds it.
int32_t PartValue(const std::wstring& part) {
  size_t i = 0;
  while (i < part.size() && std::iswspace(static_cast<wint_t>(part[i]))) ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == L'+' || part[i] == L'-')) negative = part[i++] == L'-';
  uint32_t value = 0;
  for (; i < part.size() && part[i] >= L'0' && part[i] <= L'9'; ++i)
    value = (value * 10 + (part[i] - L'0')) & 0xFFFF;
  const uint16_t bits = static_cast<uint16_t>(negative ? 0u - value : value);
  return bits;  // a negative year or month wraps above 32767 and fails the calendar check
}

bool ParseDate(const std::string& text, CivilDate* out) {
  const std::vector<std::wstring> parts = SplitText(plat::Utf8ToWide(text), L'-');
  if (parts.size() != 3) return false;
  *out = {PartValue(parts[0]), PartValue(parts[1]), PartValue(parts[2])};
  return true;
}

bool IsLeap(int32_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// A date the calendar has (years 1601-30827, the range of the system's date record).
bool IsCalendarDate(const CivilDate& d) {
  static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d.year < 1601 || d.year > 30827 || d.month < 1 || d.month > 12 || d.day < 1) return false;
  const int32_t days = kDays[d.month - 1] + (d.month == 2 && IsLeap(d.year) ? 1 : 0);
  return d.day <= days;
}

int64_t Key(const CivilDate& d) {
  return (static_cast<int64_t>(d.year) * 100 + d.month) * 100 + d.day;
}

// A folder of the user's own (a new one readable by the user alone); false when it cannot be made.
bool MakeFolder(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::create_directory(path, ec))
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

CivilDate LocalToday() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void TrimSpaces(std::wstring* text) {
  const size_t first = text->find_first_not_of(L' ');
  if (first == std::wstring::npos) {
    text->clear();
    return;
  }
  const size_t last = text->find_last_not_of(L' ');
  *text = text->substr(first, last - first + 1);
}

std::vector<std::wstring> SplitText(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) {
      std::wstring part = text.substr(start, end - start);
      TrimSpaces(&part);
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  return parts;
}

std::optional<std::string> ToAnsiText(const std::wstring& text) {
  std::string narrow = plat::WideToUtf8(text);
  if (narrow.empty()) return std::nullopt;
  return narrow;
}

bool IsNoticeCurrent(const std::string& start, const std::string& expiry, const CivilDate& today) {
  CivilDate from, to;
  if (!ParseDate(start, &from) || !ParseDate(expiry, &to)) return false;
  if (!IsCalendarDate(from) || !IsCalendarDate(to)) return false;
  return Key(from) <= Key(today) && Key(today) <= Key(to);
}

bool CountRows(plat::StoreConnection* connection, const char* table, const char* column, int32_t value) {
  if (!connection) return false;
  const std::string statement =
      std::string("SELECT count(*) as count FROM ") + table + " WHERE " + column + "=?";
  std::unique_ptr<plat::StoreRowSet> rows;
  if (connection->Query(statement, {plat::StoreValue::Number(value)}, &rows) < 0 || !rows) return false;
  int32_t count = 0;
  if (!rows->AtEnd() && rows->GetInteger("count", &count) < 0) count = 0;
  return count > 0;
}

bool ReadTextColumn(plat::StoreRowSet* rows, const char* column, std::wstring* text) {
  int32_t length = 0;
  const int32_t rc = rows->GetText(column, nullptr, &length);
  if (rc == plat::kStoreNoValue) {
    text->clear();
    return true;
  }
  if (rc < 0) return false;
  if (length <= 0) {
    text->clear();
    return true;
  }
  std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
  int32_t capacity = length + 1;
  if (rows->GetText(column, buffer.data(), &capacity) < 0) return false;
  buffer.resize(std::wcslen(buffer.c_str()));
  *text = std::move(buffer);
  return true;
}

NoticeStore::NoticeStore() : path_(DefaultDatabasePath()) {}

std::string NoticeStore::DefaultDatabasePath() {
  const std::string base = plat::UserDataHome();
  if (base.empty()) return {};
  // Each level is made on the way; one that cannot be made is passed over (opening then fails).
  std::string folder = base;
  MakeFolder(folder);
  for (const char* level : {"Velmora", "dravent", "DB"}) {
    folder += "/";
    folder += level;
    MakeFolder(folder);
  }
  return folder + "/" + kDatabaseName;
}

std::unique_ptr<plat::StoreConnection> NoticeStore::OpenStoreDatabase() const {
  if (path_.empty()) return nullptr;
  auto connection = plat::StoreGetConnection(plat::CLSID_StoreDatabase, plat::IID_StoreDatabaseConnection);
  if (!connection || connection->Open(path_, L"", L"") < 0) return nullptr;
  return connection;
}

bool NoticeStore::HasPendingNotice() const {
  auto connection = OpenStoreDatabase();
  return connection && CountRows(connection.get(), kTable, "displayed", 0);
}

bool NoticeStore::LoadPendingNotice(plat::StoreConnection* connection, const CivilDate& today,
                                    PendingNotice* notice) const {
  if (!connection || !notice) return false;
  std::unique_ptr<plat::StoreRowSet> rows;
  // The pending rows in the order they were written; the earliest current one is taken below, so a
  // notice that has expired (and stays pending for good) never hides the ones after it.
  if (connection->Query("SELECT * FROM PopMessage WHERE displayed=? ORDER BY rowid",
                        {plat::StoreValue::Number(0)}, &rows) < 0 ||
      !rows)
    return false;
  std::optional<PendingNotice> best;
  int64_t bestStart = 0;
  for (; !rows->AtEnd(); rows->MoveNext()) {
    PendingNotice row;
    if (rows->GetInteger("ProductID", &row.productId) < 0) row.productId = 0;
    std::wstring title;
    ReadTextColumn(rows.get(), "id", &row.id);
    ReadTextColumn(rows.get(), "title", &title);
    ReadTextColumn(rows.get(), "url", &row.url);
    ReadTextColumn(rows.get(), "startdate", &row.startdate);
    ReadTextColumn(rows.get(), "expiredate", &row.expiredate);
    const std::optional<std::string> start = ToAnsiText(row.startdate), expiry = ToAnsiText(row.expiredate);
    if (!start || !expiry || !IsNoticeCurrent(*start, *expiry, today)) continue;
    CivilDate from;
    ParseDate(*start, &from);
    if (!best || Key(from) < bestStart) {
      bestStart = Key(from);
      best = std::move(row);
    }
  }
  if (!best) return false;
  *notice = std::move(*best);
  return true;
}

void NoticeStore::MarkNoticeDisplayed(const PendingNotice& notice) const {
  auto connection = OpenStoreDatabase();
  if (!connection) return;
  connection->Execute("UPDATE PopMessage SET displayed=1 WHERE id=?",
                      {plat::StoreValue::Text(plat::WideToUtf8(notice.id))});
}

}  // namespace dravnote
