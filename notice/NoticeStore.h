#pragma once
// The notice program's side of the store client's database: the pending notice in table "PopMessage",
// whether its dates are current, and marking it displayed. Every value reaches the database as a bound
// parameter.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/StoreDatabase.h"

namespace dravnote {

// The one notice the program works on.
struct PendingNotice {
  int32_t productId = 0;  // the product a launch request from the page starts
  std::wstring id;        // the key that marks the notice displayed
  std::wstring url;       // the page the window shows
  std::wstring startdate, expiredate;
};

// A local calendar day.
struct CivilDate {
  int32_t year = 0, month = 0, day = 0;
};
// Today in local time.
CivilDate LocalToday();

// The non-empty stretches of `text` between separators, each trimmed of blanks at both ends.
std::vector<std::wstring> SplitText(const std::wstring& text, wchar_t separator);
// Removes the blanks (U+0020 only) at both ends.
void TrimSpaces(std::wstring* text);
// The text as the narrow (UTF-8) text the date check reads; nothing when it converts to no characters.
std::optional<std::string> ToAnsiText(const std::wstring& text);
// True when `today` lies between the two "year-month-day" dates, both days included; false for a
// date that is not three parts or not a calendar date.
bool IsNoticeCurrent(const std::string& start, const std::string& expiry, const CivilDate& today);

// True when the count of rows of `table` with `column` = value is above 0 (a failed query counts 0).
// The table and column are the program's own names, never outside text.
bool CountRows(plat::StoreConnection* connection, const char* table, const char* column, int32_t value);
// Reads a text column: a column without a value gives the empty text; false when it cannot be read.
bool ReadTextColumn(plat::StoreRowSet* rows, const char* column, std::wstring* text);

class NoticeStore {
 public:
  // The store client's database: <data>/Velmora/dravent/DB/AppStore.db3 (folders made on the way).
  NoticeStore();
  explicit NoticeStore(std::string databasePath) : path_(std::move(databasePath)) {}
  static std::string DefaultDatabasePath();
  const std::string& GetPath() const { return path_; }

  // An open connection, or null.
  std::unique_ptr<plat::StoreConnection> OpenStoreDatabase() const;
  bool HasPendingNotice() const;
  // The first pending notice whose dates are current on `today`, the earliest start first (rows with
  // dates not yet or no longer current are passed over and stay pending); false when there is none.
  bool LoadPendingNotice(plat::StoreConnection* connection, const CivilDate& today,
                         PendingNotice* notice) const;
  // Sets `displayed` to 1 for the notice's id.
  void MarkNoticeDisplayed(const PendingNotice& notice) const;

 private:
  std::string path_;
};

}  // namespace dravnote
