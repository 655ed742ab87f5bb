/*
 * Runs the SQLite wrapper against real database files in a temporary folder: typed binds and
 * reads, collation, transactions, attached files, threads and locking. The fixture makes a closed
 * connection for a test, and the test opens it itself, because the collation can be enabled only
 * before the open. Statements and results come back through raw out-pointers that already carry a
 * reference, so they go straight into owning pointers. The two collation tests at the centre call
 * the comparison function directly, with no database at all. Where threads take part, results are
 * carried out in locals and checked after the join.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "foundation/DBWriteTrans.h"
#include "foundation/SQLiteCommand.h"
#include "foundation/SQLiteConnection.h"
#include "foundation/SQLiteRecordSet.h"
#include "platform/Clock.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;
using plat::test::TempDir;

// Attach takes over the reference that the out-pointer already carries and adds none, so the
// caller writes no Release. Wrapping the same raw pointer twice would release it twice.
template <class T>
CAppAutoPtr<T> Take(T* raw) {
  CAppAutoPtr<T> p;
  p.Attach(raw);
  return p;
}

class SQLite : public testing::Test {
 protected:
  void SetUp() override {
    db_ = new CAppSQLiteConnection();
    path_ = tmp_ / "Lumetrix_3_1.db";
  }
  // The order matters: enabling the collation is refused once the connection is open. A failed
  // ASSERT returns from this helper only, not from the test that called it.
  void OpenWithCollation() {
    ASSERT_EQ(db_->EnableNoCaseCollation(), S_OK);
    ASSERT_EQ(db_->Open(path_.c_str(), "", ""), S_OK);
  }
  // EXPECT is used because ASSERT needs a function that returns void. If no command could be
  // created, the null pointer is handed on unprepared.
  CAppAutoPtr<IAPPSQLiteCommand> Command(const char* sql) {
    IAPPSQLiteCommand* raw = nullptr;
    EXPECT_EQ(db_->CreateCommand(&raw), S_OK);
    auto cmd = Take(raw);
    if (cmd) {
      EXPECT_EQ(cmd->Prepare(sql), S_OK) << sql;
    }
    return cmd;
  }
  CAppAutoPtr<IAPPSQLiteRecordSet> Query(const char* sql) {
    IAPPSQLiteRecordSet* raw = nullptr;
    EXPECT_EQ(db_->Query(sql, &raw), S_OK) << sql;
    return Take(raw);
  }
  // A new record set already stands on its first row, so column 0 can be read without a move. The
  // start value -1 tells a failed read from a real count, which can't be negative.
  int64_t Count(const char* sql) {
    auto rs = Query(sql);
    int64_t n = -1;
    if (rs) {
      EXPECT_EQ(rs->GetInt64(0, &n), S_OK);
    }
    return n;
  }

  // Members are destroyed in reverse order, so db_ lets go of its connection before tmp_ is
  // destroyed. Declaring db_ first would turn that round.
  TempDir tmp_;
  std::string path_;
  CAppAutoPtr<CAppSQLiteConnection> db_;
};

TEST_F(SQLite, TypedBindsRoundTripThroughAFile) {
  OpenWithCollation();
  ASSERT_EQ(db_->Execute("CREATE TABLE photo(id INTEGER PRIMARY KEY, path TEXT, size INTEGER, w INTEGER, "
                         "h INTEGER, scale REAL, mask BLOB, note TEXT)"),
            S_OK);
  auto ins = Command("INSERT INTO photo(path, size, w, h, scale, mask, note) VALUES (?, ?, ?, ?, ?, ?, ?)");
  // Too large for 32 bits, so a bind or a read that narrows the value would be noticed.
  const int64_t size = 5000000000LL;
  // Zero bytes at both ends and 0xFF inside catch code that treats the blob as text or stops at a
  // NUL.
  const unsigned char mask[] = {0, 1, 2, 0xFF, 0};
  std::string path = "/p/IMG_0001.JPG";
  // The last argument 1 asks for a copy. The string is overwritten before the statement runs, so
  // the path read back later proves that the bind kept its own bytes.
  EXPECT_EQ(ins->BindText(0, path.c_str(), 1), S_OK);
  path = "overwritten after a copying bind";
  EXPECT_EQ(ins->BindInt64(1, &size), S_OK);
  // The largest unsigned 32-bit value; bound through a signed int it would be stored as -1.
  EXPECT_EQ(ins->BindUInt(2, 4294967295u), S_OK);
  EXPECT_EQ(ins->BindInt(3, -1), S_OK);
  EXPECT_EQ(ins->BindDouble(4, 0.25), S_OK);
  EXPECT_EQ(ins->BindBlob(5, mask, sizeof mask), S_OK);
  // Parameter 6 stays unbound: NULL.
  EXPECT_EQ(ins->BindInt(7, 1), E_FAIL);
  // Parameters count from 0, so seven of them take the indexes 0 to 6. The refused binds here must
  // also leave the values bound before them alone: the row read back still has the first path,
  // size and mask.
  EXPECT_EQ(ins->BindInt(-1, 1), E_FAIL);
  EXPECT_EQ(ins->BindInt64(1, static_cast<const int64_t*>(nullptr)), E_FAIL);
  EXPECT_EQ(ins->BindBlob(5, mask, 0), E_FAIL);
  EXPECT_EQ(ins->BindText(0, nullptr), E_FAIL);
  int32_t changed = -1;
  ASSERT_EQ(ins->Execute(&changed), S_OK);
  EXPECT_EQ(changed, 1);
  // The id column is an INTEGER PRIMARY KEY and so is the row id itself; the first row of a new
  // table gets 1. Command and connection must report the same id.
  EXPECT_EQ(ins->GetLastInsertRowId(), 1);
  EXPECT_EQ(db_->GetLastInsertRowId(), 1);

  auto rs = Query("SELECT path, size, w, h, scale, mask, note FROM photo");
  ASSERT_TRUE(rs);
  // The record set is on its first row straight after the query; a MoveNext before reading would
  // skip the only row.
  EXPECT_FALSE(rs->IsEOF());
  EXPECT_EQ(rs->GetColumnCount(), 7);
  char text[64];
  // Column names are found whatever their case: "PATH" reads path and "Size" reads size.
  EXPECT_EQ(rs->GetText("PATH", text, sizeof text), S_OK);
  EXPECT_STREQ(text, "/p/IMG_0001.JPG");
  int64_t v64 = 0;
  EXPECT_EQ(rs->GetInt64("Size", &v64), S_OK);
  EXPECT_EQ(v64, size);
  uint32_t u = 0;
  EXPECT_EQ(rs->GetUInt(2, &u), S_OK);
  EXPECT_EQ(u, 4294967295u);
  int32_t parts[2] = {0, 0};
  // parts[0] is the low half and parts[1] the high half. A stored -1 is widened with its sign to
  // 64 one bits, so both halves read as -1.
  EXPECT_EQ(rs->GetInt64Parts("h", parts), S_OK);
  EXPECT_EQ(parts[0], -1);
  EXPECT_EQ(parts[1], -1);
  EXPECT_EQ(rs->GetInt64Parts(1, parts), S_OK);  // 5000000000 = 0x1'2A05F200
  EXPECT_EQ(static_cast<uint32_t>(parts[0]), 0x2A05F200u);
  EXPECT_EQ(parts[1], 1);
  double d = 0;
  EXPECT_EQ(rs->GetDouble("scale", &d), S_OK);
  // 0.25 is a power of two and exact in binary, so plain equality is fine here.
  EXPECT_EQ(d, 0.25);

  int32_t blobSize = 0;
  // A null buffer asks for the size alone. The size then goes back in as the capacity of the
  // second call, so it must hold 5 by that point.
  EXPECT_EQ(rs->GetBlob(5, nullptr, &blobSize), S_OK);
  EXPECT_EQ(blobSize, 5);
  unsigned char back[5] = {};
  EXPECT_EQ(rs->GetBlob("mask", back, &blobSize), S_OK);
  EXPECT_EQ(std::memcmp(back, mask, sizeof mask), 0);
  // A capacity of 4 for 5 bytes is an error, not a shortened copy.
  int32_t small = 4;
  EXPECT_EQ(rs->GetBlob(5, back, &small), E_FAIL);
  EXPECT_EQ(rs->GetBlob(5, back, nullptr), E_FAIL);

  // NULL text is told apart from empty text.
  EXPECT_EQ(rs->GetText("note", text, sizeof text), MYAPP_E_NULL_VALUE);
  // Exactly length + 1 fits; one byte less does not and copies nothing.
  char exact[16];
  std::memset(exact, '#', sizeof exact);
  // The path has 15 characters, so 16 bytes are needed with the NUL. The '#' written beforehand
  // shows that the refused call left the buffer alone.
  EXPECT_EQ(rs->GetText(0, exact, 15), E_OUTOFMEMORY);
  EXPECT_EQ(exact[0], '#');
  EXPECT_EQ(rs->GetText(0, exact, 16), S_OK);
  EXPECT_STREQ(exact, "/p/IMG_0001.JPG");
  EXPECT_EQ(rs->GetText(0, nullptr, 16), E_FAIL);

  // Bad indexes and names.
  int32_t i32 = 0;
  // Seven columns take the indexes 0 to 6, so 7 is the first one past the end.
  EXPECT_EQ(rs->GetInt(7, &i32), E_FAIL);
  EXPECT_EQ(rs->GetInt(-1, &i32), E_FAIL);
  EXPECT_EQ(rs->GetInt("nope", &i32), E_FAIL);
  EXPECT_EQ(rs->GetInt("", &i32), E_FAIL);
  EXPECT_EQ(rs->GetInt(0, nullptr), E_FAIL);

  // Stepping past the last row gives S_FALSE, which is not an error code. Reads then fail until
  // MoveFirst goes back to the row.
  EXPECT_EQ(rs->MoveNext(), S_FALSE);
  EXPECT_TRUE(rs->IsEOF());
  EXPECT_EQ(rs->GetInt("w", &i32), E_FAIL);
  EXPECT_EQ(rs->MoveFirst(), S_OK);
  EXPECT_EQ(rs->GetInt64(1, &v64), S_OK);
  EXPECT_EQ(v64, size);
}

// Every thread's connection distrusts the file's own schema (a trigger or view may not call
// functions with side effects) and keeps SQLite's defensive checks on (the schema cannot be
// written around them).
TEST_F(SQLite, ConnectionsDistrustTheFilesSchema) {
  ASSERT_EQ(db_->Open(path_.c_str(), "", ""), S_OK);
  // Round 0 checks the connection of the test's own thread, round 1 that of a new thread, so
  // settings made on the first connection alone would not pass.
  for (int thread = 0; thread < 2; ++thread) {
    int trusted = -1, defensive = -1;
    auto check = [&] {
      CAppSQLiteTransConnection* conn = db_->GetThreadConnection();
      ASSERT_NE(conn, nullptr);
      // With -1 SQLite leaves the setting as it is and only writes its current state to the last
      // argument.
      sqlite3_db_config(conn->Handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted);
      sqlite3_db_config(conn->Handle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    };
    // The thread is joined at once, so trusted and defensive are complete before they are
    // compared.
    if (thread == 0)
      check();
    else
      std::thread(check).join();
    EXPECT_EQ(trusted, 0) << thread;
    EXPECT_EQ(defensive, 1) << thread;
  }
  EXPECT_EQ(db_->Execute("PRAGMA writable_schema = ON"), S_OK);
  EXPECT_NE(db_->Execute("UPDATE sqlite_master SET sql = 'x'"), S_OK);
}

TEST_F(SQLite, OneParameterTakesIndexZeroOnly) {
  OpenWithCollation();
  auto cmd = Command("SELECT ?");
  // SQLite's own parameter numbers start at 1, the wrapper's at 0. With a single parameter, index
  // 1 is therefore already out of range.
  EXPECT_EQ(cmd->BindInt(0, 7), S_OK);
  EXPECT_EQ(cmd->BindInt(1, 7), E_FAIL);
  IAPPSQLiteRecordSet* raw = nullptr;
  ASSERT_EQ(cmd->Query(&raw), S_OK);
  auto rs = Take(raw);
  int32_t v = 0;
  EXPECT_EQ(rs->GetInt(0, &v), S_OK);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(cmd->Query(nullptr), E_FAIL);
}

TEST_F(SQLite, QueriesWithoutRowsAndUpdateCounts) {
  OpenWithCollation();
  ASSERT_EQ(db_->Execute("CREATE TABLE t(a INTEGER)"), S_OK);
  for (int i = 0; i < 3; ++i) {
    auto ins = Command("INSERT INTO t VALUES (?)");
    ASSERT_EQ(ins->BindInt(0, i), S_OK);
    ASSERT_EQ(ins->Execute(), S_OK);
  }
  auto none = Query("SELECT a FROM t WHERE a > 10");
  ASSERT_TRUE(none);
  // A query that finds nothing still succeeds and gives a record set, which is at its end from the
  // start.
  EXPECT_TRUE(none->IsEOF());
  // The table holds 0, 1 and 2. The condition a >= 1 matches two rows, which become 101 and 102,
  // so the change count is 2.
  auto upd = Command("UPDATE t SET a = a + 100 WHERE a >= ?");
  ASSERT_EQ(upd->BindInt(0, 1), S_OK);
  int32_t changed = 0;
  EXPECT_EQ(upd->Execute(&changed), S_OK);
  EXPECT_EQ(changed, 2);

  // SQL errors: in prepare, and in a step.
  IAPPSQLiteCommand* raw = nullptr;
  ASSERT_EQ(db_->CreateCommand(&raw), S_OK);
  auto bad = Take(raw);
  EXPECT_EQ(bad->Prepare("SELEC nothing"), E_FAIL);
  // A failed Prepare leaves nothing to run, so Execute fails as well.
  EXPECT_EQ(bad->Execute(), E_FAIL);
  EXPECT_EQ(bad->Prepare(nullptr), E_FAIL);
  ASSERT_EQ(db_->Execute("CREATE TABLE u(a INTEGER UNIQUE)"), S_OK);
  ASSERT_EQ(db_->Execute("INSERT INTO u VALUES (1)"), S_OK);
  // This text compiles without trouble; the UNIQUE rule is broken only when the statement steps.
  // Both kinds of error come out as E_FAIL.
  EXPECT_EQ(db_->Execute("INSERT INTO u VALUES (1)"), E_FAIL);
  EXPECT_EQ(db_->Execute(""), E_FAIL);
  EXPECT_EQ(db_->Execute(nullptr), E_FAIL);
}

TEST_F(SQLite, NoCaseCollationFindsPathsWhateverTheirCase) {
  OpenWithCollation();
  EXPECT_EQ(db_->EnableNoCaseCollation(), E_FAIL);  // only while closed
  ASSERT_EQ(db_->Execute("CREATE TABLE media(path TEXT COLLATE NOCASE)"), S_OK);
  // The null entry leaves the parameter unbound, which inserts a NULL path for the ordering check
  // below.
  const char* const values[] = {"C:/PHOTOS/IMG_0001.JPG", "/p/b.jpg", nullptr};
  for (const char* p : values) {
    auto ins = Command("INSERT INTO media VALUES (?)");
    if (p) {
      ASSERT_EQ(ins->BindText(0, p, 1), S_OK);
    }
    ASSERT_EQ(ins->Execute(), S_OK);
  }
  // The column's NOCASE collation applies to the comparison, so the lower-case path finds the row
  // stored in upper case, and that row alone.
  auto find = Command("SELECT count(*) FROM media WHERE path = ?");
  ASSERT_EQ(find->BindText(0, "c:/photos/img_0001.jpg", 1), S_OK);
  IAPPSQLiteRecordSet* raw = nullptr;
  ASSERT_EQ(find->Query(&raw), S_OK);
  auto rs = Take(raw);
  int32_t n = 0;
  EXPECT_EQ(rs->GetInt(0, &n), S_OK);
  EXPECT_EQ(n, 1);
  // NULL sorts before any text.
  auto ordered = Query("SELECT path FROM media ORDER BY path");
  char text[64];
  EXPECT_EQ(ordered->GetText(0, text, sizeof text), MYAPP_E_NULL_VALUE);
  // After the NULL comes "/p/b.jpg": '/' is 47, below the 'c' (99) that "C:/PHOTOS" folds to.
  ASSERT_EQ(ordered->MoveNext(), S_OK);
  EXPECT_EQ(ordered->GetText(0, text, sizeof text), S_OK);
  EXPECT_STREQ(text, "/p/b.jpg");
}

// Stands in for memory that has run out: whatever size is asked for, the result is null.
void* FailingAllocator(size_t) {
  return nullptr;
}

// Checks the comparison without a database. Lengths are passed beside the texts, as SQLite does
// for a collation. A null value sorts before any text, and a text sorts before a longer one that
// begins with it, as "ab" before "abc".
TEST(SQLiteCollation, OrderRules) {
  tagNOCASECOLLATINGFUNC_CONTEXT ctx;
  struct Case {
    const char* a;
    int na;
    const char* b;
    int nb;
    int sign;
  } cases[] = {
      {"abc", 3, "ABC", 3, 0}, {"abc", 3, "ABD", 3, -1},  {"b", 1, "A", 1, 1},
      {"ab", 2, "abc", 3, -1}, {"", 0, "", 0, 0},         {nullptr, 0, "a", 1, -1},
      {"a", 1, nullptr, 0, 1}, {"a\0x", 3, "a\0y", 3, 0},  // compared up to a NUL byte
      {"_", 1, "a", 1, -1},  // '_' (95) below 'a' (97): letters fold to lower case
  };
  for (const auto& c : cases) {
    const int r = NoCaseCollate(&ctx, c.na, c.a, c.nb, c.b);
    // Just the sign of the result has a meaning, so it is reduced to -1, 0 or 1 first: a result of
    // -32 becomes (0) - (1) = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
  }
  // Values longer than the first buffers make them grow.
  const std::string longA(5000, 'x'), longB = std::string(4999, 'X') + "y";
  EXPECT_LT(NoCaseCollate(&ctx, 5000, longA.data(), 5000, longB.data()), 0);
}

// With no buffers to be had, the function must still give the true order. Calling different texts
// equal would make a UNIQUE index treat two paths as one. Texts that differ in case alone still
// compare as 0.
TEST(SQLiteCollation, NoMemoryNeverMeansEqual) {
  tagNOCASECOLLATINGFUNC_CONTEXT ctx(&FailingAllocator);
  EXPECT_LT(NoCaseCollate(&ctx, 3, "abc", 3, "ABD"), 0);
  EXPECT_GT(NoCaseCollate(&ctx, 3, "abd", 3, "abc"), 0);
  EXPECT_EQ(NoCaseCollate(&ctx, 3, "abc", 3, "ABC"), 0);
}

TEST_F(SQLite, TransactionsOnTheFile) {
  OpenWithCollation();
  IAPPSQLiteTransConnection* raw = nullptr;
  ASSERT_EQ(db_->GetTransConnection(&raw), S_OK);
  auto tc = Take(raw);
  ASSERT_EQ(tc->Execute("CREATE TABLE t(a INTEGER)"), S_OK);
  ASSERT_EQ(tc->BeginTransaction(), S_OK);
  ASSERT_EQ(tc->Execute("INSERT INTO t VALUES (1)"), S_OK);
  ASSERT_EQ(tc->Rollback(), S_OK);
  // The insert is undone, but the table stays, since it was created before the transaction began.
  EXPECT_EQ(Count("SELECT count(*) FROM t"), 0);
  ASSERT_EQ(tc->BeginTransaction(), S_OK);
  ASSERT_EQ(tc->Execute("INSERT INTO t VALUES (2)"), S_OK);
  ASSERT_EQ(tc->Commit(), S_OK);
  // Commit without a transaction fails (and rolls back, which fails harmlessly too).
  EXPECT_EQ(tc->Commit(), E_FAIL);

  // The data is on the file: a fresh connection reads it.
  db_->Close();
  // A new connection object has no state from the first one, so what it reads must come from the
  // file.
  CAppAutoPtr<CAppSQLiteConnection> again(new CAppSQLiteConnection());
  ASSERT_EQ(again->Open(path_.c_str(), "", ""), S_OK);
  IAPPSQLiteRecordSet* rsRaw = nullptr;
  ASSERT_EQ(again->Query("SELECT a FROM t", &rsRaw), S_OK);
  auto rs = Take(rsRaw);
  int32_t a = 0;
  EXPECT_EQ(rs->GetInt(0, &a), S_OK);
  EXPECT_EQ(a, 2);
  // The committed 2 is the only row; the 1 that was rolled back must not turn up behind it.
  EXPECT_EQ(rs->MoveNext(), S_FALSE);
}

TEST_F(SQLite, AttachRunsInOrderAndFailuresLeaveItClosed) {
  // Zeroed records, filled by strcpy into fixed arrays. Path and alias must each end in a NUL
  // inside their array; the end of this test checks what happens when one doesn't.
  tagSQLiteAttachInfo attach[2] = {};
  const std::string faces = tmp_ / "faces]one.db";  // a name that would break a quoted SQL text
  const std::string thumbs = tmp_ / "thumbs.db";
  std::strcpy(attach[0].path, faces.c_str());
  std::strcpy(attach[0].alias, "faces");
  std::strcpy(attach[1].path, thumbs.c_str());
  std::strcpy(attach[1].alias, "thumbs");
  ASSERT_EQ(db_->OpenEx(path_.c_str(), "", "", 2, attach), S_OK);
  // SQLite numbers main 0, temp 1 and attached files from 2 upwards in the order they were
  // attached, so sorting by seq shows that order. The temp entry is filtered out because it isn't
  // part of what is tested.
  auto list = Query("SELECT name FROM pragma_database_list WHERE name <> 'temp' ORDER BY seq");
  std::vector<std::string> names;
  // Starting with S_OK reads the first row before any move; the S_FALSE after the last row ends
  // the loop.
  for (HRESULT hr = S_OK; hr == S_OK; hr = list->MoveNext()) {
    char name[32];
    ASSERT_EQ(list->GetText(0, name, sizeof name), S_OK);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"main", "faces", "thumbs"}));
  // The alias works as a schema name in front of a table.
  ASSERT_EQ(db_->Execute("CREATE TABLE faces.face(id INTEGER)"), S_OK);
  // Drops the record set before the connection it came from is closed.
  list = nullptr;
  db_->Close();

  // The second attachment fails: nothing stays open.
  std::strcpy(attach[1].path, (tmp_ / "no/such/folder/x.db").c_str());
  // The main file and the first attachment are fine; the missing folder stops the second. The
  // calls below show that the main connection isn't left half open.
  EXPECT_EQ(db_->OpenEx(path_.c_str(), "", "", 2, attach), E_FAIL);
  EXPECT_EQ(db_->Execute("SELECT 1"), E_FAIL);
  IAPPSQLiteTransConnection* tc = nullptr;
  EXPECT_EQ(db_->GetTransConnection(&tc), E_FAIL);

  // A schema name is never spliced into SQL unless it is a plain identifier.
  std::strcpy(attach[1].path, thumbs.c_str());
  // The path is valid again here, so the alias alone is the reason for the refusal.
  std::strcpy(attach[1].alias, "x; DROP TABLE face; --");
  EXPECT_EQ(db_->OpenEx(path_.c_str(), "", "", 2, attach), E_FAIL);
  // Records without their NUL are refused.
  std::memset(attach[1].alias, 'a', sizeof attach[1].alias);
  // The alias is filled to its last byte, so reading it as a C string would run on past the array.
  EXPECT_EQ(db_->OpenEx(path_.c_str(), "", "", 2, attach), E_FAIL);
  // A count without an array and a negative count are both refused.
  EXPECT_EQ(db_->OpenEx(path_.c_str(), "", "", 1, nullptr), E_FAIL);
  EXPECT_EQ(db_->OpenEx(path_.c_str(), "", "", -1, attach), E_FAIL);
}

TEST_F(SQLite, OpenTwiceAndClosedOperations) {
  EXPECT_EQ(db_->Execute("SELECT 1"), E_FAIL);
  EXPECT_EQ(db_->GetLastInsertRowId(), 0);  // never E_FAIL passed off as a row id
  IAPPSQLiteCommand* raw = nullptr;
  EXPECT_EQ(db_->CreateCommand(&raw), E_FAIL);
  EXPECT_EQ(db_->Open(nullptr, "", ""), E_FAIL);
  // SQLite creates a missing file but not the folders above it.
  EXPECT_EQ(db_->Open((tmp_ / "missing/dir/x.db").c_str(), "", ""), E_FAIL);

  ASSERT_EQ(db_->Open(path_.c_str(), "", ""), S_OK);
  // Opening the same path again succeeds and changes nothing, so callers may repeat the call.
  EXPECT_EQ(db_->Open(path_.c_str(), "", ""), S_OK);
  // Another file while this one is open is refused, not reported as opened.
  EXPECT_EQ(db_->Open((tmp_ / "other.db").c_str(), "", ""), E_FAIL);

  ASSERT_EQ(db_->Execute("CREATE TABLE t(a)"), S_OK);
  ASSERT_EQ(db_->Execute("INSERT INTO t VALUES (1)"), S_OK);
  // The command and the record set are kept on purpose across the Close below.
  auto cmd = Command("SELECT a FROM t");
  auto rs = Query("SELECT a FROM t");
  db_->Close();
  // Commands and record sets outlive the close but can do nothing more.
  EXPECT_EQ(cmd->Execute(), E_FAIL);
  EXPECT_EQ(rs->MoveNext(), E_FAIL);
  EXPECT_EQ(rs->GetColumnCount(), 0);
  EXPECT_EQ(db_->GetLastInsertRowId(), 0);
}

TEST_F(SQLite, InterfacesAnswered) {
  struct Case {
    IUnknown* object;
    const plat::IID* own;
  };
  ASSERT_EQ(db_->Open(path_.c_str(), "", ""), S_OK);
  auto cmd = Command("SELECT 1");
  auto rs = Query("SELECT 1");
  IAPPSQLiteTransConnection* tcRaw = nullptr;
  ASSERT_EQ(db_->GetTransConnection(&tcRaw), S_OK);
  auto tc = Take(tcRaw);
  const Case cases[] = {{db_.Get(), &IID_IAPPSQLiteConnection},
                        {tc.Get(), &IID_IAPPSQLiteTransConnection},
                        {cmd.Get(), &IID_IAPPSQLiteCommand},
                        {rs.Get(), &IID_IAPPSQLiteRecordSet}};
  for (const auto& c : cases) {
    void* out = nullptr;
    ASSERT_EQ(c.object->QueryInterface(*c.own, &out), S_OK);
    // The address must be the object's own, not that of another object answering for it.
    EXPECT_EQ(out, static_cast<void*>(c.object));
    // A successful QueryInterface adds a reference. It is released by hand, since out is a plain
    // pointer.
    c.object->Release();
    ASSERT_EQ(c.object->QueryInterface(IID_IUnknown, &out), S_OK);
    c.object->Release();
    // Filled with a known address, so that a failed query which writes to it, even a null, is
    // noticed.
    void* untouched = &out;
    // The foreign interface is the command's, except for the command itself, which is asked for
    // the record set's instead.
    EXPECT_EQ(
        c.object->QueryInterface(
            IID_IAPPSQLiteCommand == *c.own ? IID_IAPPSQLiteRecordSet : IID_IAPPSQLiteCommand, &untouched),
        E_FAIL);
    EXPECT_EQ(untouched, static_cast<void*>(&out));
    EXPECT_EQ(c.object->QueryInterface(*c.own, nullptr), E_FAIL);
  }
}

TEST_F(SQLite, EachThreadGetsItsOwnConnectionAndBusyIsBounded) {
  ASSERT_EQ(db_->Open(path_.c_str(), "", ""), S_OK);
  ASSERT_EQ(db_->Execute("CREATE TABLE t(a INTEGER)"), S_OK);
  IAPPSQLiteTransConnection* a1 = nullptr;
  IAPPSQLiteTransConnection* a2 = nullptr;
  ASSERT_EQ(db_->GetTransConnection(&a1), S_OK);
  ASSERT_EQ(db_->GetTransConnection(&a2), S_OK);
  auto mine = Take(a1);
  // Both calls return the same object but each gives a reference of its own. The temporary drops
  // the second one at once, while mine keeps the object alive for the address checks below.
  Take(a2);
  EXPECT_EQ(a1, a2);

  // This thread holds the write lock; the other thread's writes are refused after the bounded wait.
  ASSERT_EQ(mine->BeginTransaction(), S_OK);
  ASSERT_EQ(mine->Execute("INSERT INTO t VALUES (1)"), S_OK);
  // The limit is shared by the tests, so the old one is put back after the join. Five retries keep
  // the refused wait short.
  const uint32_t oldLimit = SQLiteBusyRetryLimit();
  SetSQLiteBusyRetryLimit(5);
  IAPPSQLiteTransConnection* theirs = nullptr;
  HRESULT begin = S_OK, got = S_OK;
  std::thread other([&] {
    // Results go into locals and are checked after the join, on the test's own thread.
    got = db_->GetTransConnection(&theirs);
    if (theirs) begin = theirs->BeginTransaction();
  });
  other.join();
  SetSQLiteBusyRetryLimit(oldLimit);
  ASSERT_EQ(got, S_OK);
  // Holding this connection to the end keeps its address in use, so the later check that third
  // differs from theirs can't be upset by reused memory.
  auto theirsPtr = Take(theirs);
  EXPECT_NE(theirs, mine.Get());
  // The refusal comes from BeginTransaction itself: the lock is asked for there, not at the first
  // write.
  EXPECT_EQ(begin, E_FAIL);
  ASSERT_EQ(mine->Commit(), S_OK);

  // Once the lock is free another thread writes through a connection of its own.
  HRESULT write = E_FAIL;
  IAPPSQLiteTransConnection* third = nullptr;
  std::thread again([&] {
    if (db_->GetTransConnection(&third) != S_OK) return;
    write = third->Execute("INSERT INTO t VALUES (2)");
  });
  again.join();
  auto thirdPtr = Take(third);
  EXPECT_EQ(write, S_OK);
  EXPECT_NE(third, mine.Get());
  EXPECT_NE(third, theirs);
  // One row from this thread's commit and one from the third connection. The refused thread wrote
  // nothing.
  EXPECT_EQ(Count("SELECT count(*) FROM t"), 2);
}

// Another connection lets go of the file in real time, so a busy file is waited out in real time, also
// while the program's timers run on a clock that moves only when a thread of the program moves it (the
// headless screen tests' clock, moved by the very thread that reads). Both waits: a connection that has
// read the schema waits in its step, a fresh one already in its prepare.
TEST_F(SQLite, ABusyFileIsWaitedOutInRealTimeWhateverClockTheTimersRunOn) {
  ASSERT_EQ(db_->Open(path_.c_str(), "", ""), S_OK);
  ASSERT_EQ(db_->Execute("CREATE TABLE t(a INTEGER)"), S_OK);
  ASSERT_EQ(db_->Execute("INSERT INTO t VALUES (7)"), S_OK);
  // Opened but given no statement, so its first contact with the schema falls into the time when
  // the file is locked.
  CAppAutoPtr<CAppSQLiteConnection> fresh(new CAppSQLiteConnection());
  ASSERT_EQ(fresh->Open(path_.c_str(), "", ""), S_OK);
  sqlite3* holder = nullptr;
  // Opened through plain SQLite, so the lock is held outside the wrapper and its retry rules.
  ASSERT_EQ(sqlite3_open(path_.c_str(), &holder), SQLITE_OK);
  plat::ManualClock clock;
  plat::ScopedClock installed(clock);
  for (CAppSQLiteConnection* reader : {db_.Get(), fresh.Get()}) {
    SCOPED_TRACE(reader == db_.Get() ? "schema read" : "fresh connection");
    // Outside WAL mode an exclusive transaction keeps readers out as well, so a plain SELECT has
    // to wait.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // launch::async forces a thread of its own. A deferred call would not start until get() and
    // would never meet the lock. A failed read returns -1.
    std::future<int64_t> read = std::async(std::launch::async, [reader] {
      IAPPSQLiteRecordSet* raw = nullptr;
      int64_t n = -1;
      if (reader->Query("SELECT a FROM t", &raw) == S_OK && raw) raw->GetInt64(0, &n);
      if (raw) raw->Release();
      return n;
    });
    // Gives the reader time to run into the lock before it is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    // Noted before the loop below moves the clock; otherwise a read that was let go by that loop
    // would count as a pass.
    const bool done = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // A read stuck on the test's clock is let go, so that the test ends.
    while (read.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) clock.Advance(3600000);
    EXPECT_TRUE(done) << "the read waited on the timers' clock";
    EXPECT_EQ(read.get(), 7);
  }
  sqlite3_close(holder);
}

// The guard is given the address of result and looks at it when it is destroyed: zero or above
// commits, a negative value rolls back.
TEST_F(SQLite, WriteTransactionCommitsUnlessTheResultIsNegative) {
  OpenWithCollation();
  ASSERT_EQ(db_->Execute("CREATE TABLE t(v INTEGER)"), S_OK);
  for (HRESULT last : {S_OK, E_FAIL}) {
    // Starting with E_FAIL means that leaving the block early rolls back. It is declared outside
    // the block so that it outlives the guard that points to it.
    HRESULT result = E_FAIL;
    {
      CMBDBWriteTrans trans(db_.Get(), &result);
      IAPPSQLiteCommand* raw = nullptr;
      ASSERT_EQ(trans.Begin(&raw), S_OK);
      // Declared after trans, so the command is released before the guard ends the transaction.
      auto cmd = Take(raw);
      ASSERT_EQ(cmd->Prepare("INSERT INTO t VALUES(1)"), S_OK);
      ASSERT_EQ(cmd->Execute(), S_OK);
      // Must be set before the closing brace, where the guard decides.
      result = last;
    }
    EXPECT_EQ(result, last);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM t"), 1);  // the second one rolled back
  HRESULT result = E_FAIL;
  // Without a connection the guard can still be created and destroyed; Begin is what reports the
  // failure.
  CMBDBWriteTrans none(nullptr, &result);
  IAPPSQLiteCommand* raw = nullptr;
  EXPECT_EQ(none.Begin(&raw), E_FAIL);
}

}  // namespace
