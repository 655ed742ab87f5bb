// The notice table: which notice is pending and current, the date rules, and marking it displayed.

#include <gtest/gtest.h>

#include <fstream>

#include "notice/NoticeStore.h"
#include "notice/ProductLauncher.h"
#include "notice/tests/NoticeFixture.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"

namespace dravnote {
namespace {

using test::NoticeDatabase;

TEST(NoticeDates, MayIsCurrentOnEveryDayOfMayAndNoOther) {
  for (int32_t day = 1; day <= 31; ++day)
    EXPECT_TRUE(IsNoticeCurrent("2013-05-01", "2013-05-31", {2013, 5, day})) << day;
  const CivilDate outside[] = {{2013, 4, 30}, {2013, 6, 1}, {2012, 5, 15}, {2014, 5, 15}};
  for (const CivilDate& d : outside)
    EXPECT_FALSE(IsNoticeCurrent("2013-05-01", "2013-05-31", d)) << d.year << "-" << d.month << "-" << d.day;
}

TEST(NoticeDates, TextForms) {
  const CivilDate may1{2013, 5, 1};
  struct Case {
    const char* start;
    bool current;
  } cases[] = {
      {" 2013 - 5 - 1 ", true},  // blanks around each part and at both ends
      {"2013-05-01", true},
      {"2013--05-01", true},     // an empty stretch between separators is skipped
      {"-2013-5-1", true},       // so is a leading separator
      {"2013/05/01", false},     // one part
      {"2013-05", false},        // two parts
      {"2013-05-01-02", false},  // four parts
      {"2013-02-30", false},     // not a calendar date
      {"2013-13-01", false},
      {"2013-x-01", false},  // a part without digits counts 0: month 0
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsNoticeCurrent(c.start, "2013-05-31", may1), c.current) << c.start;
  EXPECT_TRUE(IsNoticeCurrent("2012-02-29", "2012-02-29", {2012, 2, 29}));
  EXPECT_FALSE(IsNoticeCurrent("2013-02-29", "2013-03-01", {2013, 3, 1}));
}

TEST(NoticeText, SplitAndTrim) {
  EXPECT_EQ(SplitText(L"a-b-c", L'-'), (std::vector<std::wstring>{L"a", L"b", L"c"}));
  EXPECT_EQ(SplitText(L"--a--b-", L'-'), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(SplitText(L" a - b ", L'-'), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(SplitText(L"a-   -b", L'-'), (std::vector<std::wstring>{L"a", L"", L"b"}));  // blanks count
  EXPECT_TRUE(SplitText(L"", L'-').empty());
  std::wstring t = L"  x y  ";
  TrimSpaces(&t);
  EXPECT_EQ(t, L"x y");
  t = L"\tx\t";  // only blanks are trimmed
  TrimSpaces(&t);
  EXPECT_EQ(t, L"\tx\t");
  EXPECT_FALSE(ToAnsiText(L"").has_value());
  EXPECT_EQ(ToAnsiText(L"2013-5-1").value_or(""), "2013-5-1");
}

TEST(NoticeStore, PendingCurrentNoticeIsTheEarliestStart) {
  NoticeDatabase db;
  NoticeStore store(db.path());
  EXPECT_FALSE(store.HasPendingNotice());
  db.Add({"expired", 1, "old.html", "2013-1-1", "2013-1-31"});
  db.Add({"later", 2, "later.html", "2013-5-10", "2013-6-30"});
  db.Add({"future", 3, "future.html", "2013-7-1", "2013-7-31"});
  db.Add({"first", 4, "first.html", "2013-5-1", "2013-5-31"});
  EXPECT_TRUE(store.HasPendingNotice());
  auto connection = store.OpenStoreDatabase();
  ASSERT_TRUE(connection);
  PendingNotice notice;
  // The expired row written first hides nothing; of the two current rows the earlier start wins.
  ASSERT_TRUE(store.LoadPendingNotice(connection.get(), {2013, 5, 15}, &notice));
  EXPECT_EQ(notice.id, L"first");
  EXPECT_EQ(notice.productId, 4);
  EXPECT_EQ(notice.url, L"first.html");
  store.MarkNoticeDisplayed(notice);
  EXPECT_EQ(db.Displayed("first"), 1);
  EXPECT_EQ(db.Displayed("later"), 0);
  EXPECT_EQ(db.Displayed("expired"), 0);  // stays pending, but no longer in the way
  ASSERT_TRUE(store.LoadPendingNotice(connection.get(), {2013, 5, 15}, &notice));
  EXPECT_EQ(notice.id, L"later");
  // A notice whose start lies ahead is not shown and stays pending.
  EXPECT_FALSE(store.LoadPendingNotice(connection.get(), {2013, 4, 1}, &notice));
  EXPECT_EQ(db.Displayed("future"), 0);
}

TEST(NoticeStore, IdsAndValuesAreBoundNotSpliced) {
  NoticeDatabase db;
  NoticeStore store(db.path());
  const std::string quoted = "a' OR '1'='1";
  db.Add({quoted, 1, "x.html", "2013-5-1", "2013-5-31"});
  db.Add({"other", 1, "y.html", "2013-5-1", "2013-5-31"});
  PendingNotice notice;
  ASSERT_TRUE(store.LoadPendingNotice(store.OpenStoreDatabase().get(), {2013, 5, 2}, &notice));
  EXPECT_EQ(notice.id, L"a' OR '1'='1");
  store.MarkNoticeDisplayed(notice);
  EXPECT_EQ(db.Displayed(quoted), 1);
  EXPECT_EQ(db.Displayed("other"), 0);
  // The wrapper runs one statement a call: a second one after it is refused.
  auto c = store.OpenStoreDatabase();
  EXPECT_LT(c->Execute("UPDATE PopMessage SET displayed=1; DELETE FROM PopMessage", {}), 0);
  EXPECT_EQ(db.Displayed("other"), 0);
}

TEST(NoticeStore, MissingValuesAndUnusableDatabases) {
  NoticeDatabase db;
  NoticeStore store(db.path());
  auto c = store.OpenStoreDatabase();
  c->Execute("INSERT INTO PopMessage(id, startdate, expiredate) VALUES('bare', '2013-5-1', '2013-5-31')", {});
  PendingNotice notice;
  ASSERT_TRUE(store.LoadPendingNotice(c.get(), {2013, 5, 3}, &notice));
  EXPECT_EQ(notice.url, L"");  // a column without a value reads as the empty text
  EXPECT_EQ(notice.productId, 0);

  // No table, a file that is not a database, a folder that is not there: no pending notice.
  plat::test::TempDir dir;
  EXPECT_FALSE(NoticeStore(dir / "empty.db3").HasPendingNotice());
  std::ofstream(dir / "junk.db3") << "this is not a database file, it is text written by the test";
  EXPECT_FALSE(NoticeStore(dir / "junk.db3").HasPendingNotice());
  EXPECT_FALSE(NoticeStore(dir / "no/such/folder/AppStore.db3").HasPendingNotice());
  EXPECT_FALSE(NoticeStore(std::string()).HasPendingNotice());
}

TEST(NoticeStore, DefaultPathIsTheStoreClientsDatabase) {
  plat::test::TempDir dir;
  plat::test::ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
  EXPECT_EQ(NoticeStore::DefaultDatabasePath(), dir.path() + "/Velmora/dravent/DB/AppStore.db3");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/Velmora/dravent/DB"));
}

TEST(NoticeProducts, FoundByTheirIdTextUpToTwoLevelsBelowTheMaker) {
  plat::test::TempDir dir;
  std::ofstream(dir / "registry.ini")
      << "[SOFTWARE\\Velmora\\Editor]\nAppID=7\nAppName=/opt/editor/bin/editor\n"
         "[SOFTWARE\\Velmora\\Suite\\Viewer]\nAppID=12\nAppName=/opt/viewer/viewer\n"
         "[SOFTWARE\\Velmora\\Suite\\Second]\nAppID=12\nAppName=/opt/second\n"
         "[SOFTWARE\\Velmora\\Named]\nAppID=Ab\nAppName=relative/path\n"
         "[SOFTWARE\\Other\\Thing]\nAppID=9\nAppName=/opt/other\n";
  plat::test::ScopedEnv registry("LUMETRIX_REGISTRY", (dir / "registry.ini").c_str());
  std::string path;
  ASSERT_TRUE(FindProductApp(L"12", &path));
  EXPECT_EQ(path, "/opt/viewer/viewer");        // earlier keys before later ones
  EXPECT_FALSE(FindProductApp(L"012", &path));  // the texts are compared, not the numbers
  ASSERT_TRUE(FindProductApp(L"7", &path));
  EXPECT_EQ(path, "/opt/editor/bin/editor");
  EXPECT_TRUE(FindProductApp(L"aB", &path));  // case ignored
  EXPECT_FALSE(FindProductApp(L"9", &path));  // another maker's key
  // Only registered products with an absolute path start.
  ProductLauncher launcher;
  EXPECT_FALSE(launcher.StartProduct(99, L"x"));
}

TEST(NoticeLinks, OnlyWebAddressesOpen) {
  struct Case {
    const wchar_t* address;
    bool web;
  } cases[] = {{L"https://lumetrix.example/new", true},
               {L"HTTP://lumetrix.example/", true},
               {L"file:///etc/passwd", false},
               {L"javascript:alert(1)", false},
               {L"http://", false},
               {L"https://a.example/\nx", false},
               {L"/usr/bin/xterm", false},
               {L"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.web) << plat::WideToUtf8(c.address);
  ProductLauncher launcher;
  EXPECT_FALSE(launcher.OpenLink(L"file:///etc/passwd"));
}

}  // namespace
}  // namespace dravnote
