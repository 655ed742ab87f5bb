#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/library/DBConnection.h"
#include "app/library/DBFaceOp.h"
#include "app/library/LibraryServices.h"
#include "app/library/MediaInfo.h"
#include "app/library/PhotoInfo.h"
#include "app/library/tests/LibraryTestUtil.h"
#include "foundation/SQLiteCommand.h"
#include "foundation/StringUtils.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;
using namespace libtest;
using plat::test::TempDir;

// Raw SQL on the file, beside the program's own connection.
struct RawDb {
  explicit RawDb(const std::string& path) { sqlite3_open(path.c_str(), &db); }
  ~RawDb() { sqlite3_close(db); }
  void Exec(const char* sql) {
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  std::string Text(const char* sql) {
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(st);
    return out;
  }
  sqlite3* db = nullptr;
};

// While it lives, a busy database is retried a few times only: a held lock shows as well as with
// the default's many retries.
struct FewBusyRetries {
  uint32_t old = SQLiteBusyRetryLimit();
  FewBusyRetries() { SetSQLiteBusyRetryLimit(5); }
  ~FewBusyRetries() { SetSQLiteBusyRetryLimit(old); }
};

class Database : public testing::Test {
 protected:
  std::wstring Folder() const { return Utf8ToWide(tmp_.path()); }
  std::string File() const { return tmp_ / "Lumetrix_3_1.db"; }
  CAppAutoPtr<IAPPSQLiteConnection> Open(HRESULT expected = S_OK) {
    CAppAutoPtr<CDBConnection> db(new CDBConnection());
    EXPECT_EQ(db->Init(Folder().c_str()), expected);
    IAPPSQLiteConnection* raw = nullptr;
    CAppAutoPtr<IAPPSQLiteConnection> c;
    if (db->GetConnection(&raw) == S_OK) c.Attach(raw);
    return c;
  }
  // A user photo with faces, its frame known, on services of this folder.
  CAppAutoPtr<CMediaInfo> Photo(const std::wstring& path, std::initializer_list<FaceRect> rects) {
    CAppAutoPtr<CMediaInfo> p(new CMediaInfo(path, 1234, 99, kSetKindUser, &services_));
    p->SetFrameInfo(PhotoFrameInfo{200, 160, 2, 0, 24});
    GiveFaces(p.Get(), rects);
    return p;
  }
  CAppAutoPtr<IAPPSQLiteConnection> Connection() {
    IAPPSQLiteConnection* raw = nullptr;
    CAppAutoPtr<IAPPSQLiteConnection> db;
    if (services_.GetDBConnection(&raw) == S_OK) db.Attach(raw);
    return db;
  }
  // The connection after a photo with one face was stored at `path`; null when it was not.
  CAppAutoPtr<IAPPSQLiteConnection> StoredWithOneFace(const wchar_t* path) {
    auto photo = Photo(path, {{10, 10, 60, 70}});
    auto source = MakeImage(200, 160, 24, 0);
    if (photo->SaveFaceInfoToDB(source.Get()) != S_OK) return {};
    return Connection();
  }
  TempDir tmp_;
  CLibraryServices services_{Utf8ToWide(tmp_.path())};
};

TEST_F(Database, FirstRunBuildsTheSchemaAndTheSecondKeepsIt) {
  {
    auto db = Open();
    ASSERT_TRUE(db);
    ASSERT_EQ(db->Execute("INSERT INTO tblFile(FilePath,ModifyTime) VALUES('/a',1)"), S_OK);
  }
  RawDb raw(File());
  EXPECT_EQ(raw.Text("select count(*) from sqlite_master where name not like 'sqlite_%'"), "9");
  EXPECT_EQ(raw.Text("select group_concat(VersionNum) from tblVersion"), "1");
  auto again = Open();
  EXPECT_EQ(raw.Text("select count(*) from tblFile"), "1");
}

TEST_F(Database, SchemaVersionsDecideWhatHappensToTheFile) {
  struct Case {
    const char* setup;
    HRESULT init;
    const char* filesAfter;  // rows of tblFile afterwards ("" when the table is gone)
  };
  const Case cases[] = {
      {"CREATE TABLE tblVersion(VersionNum INTEGER); INSERT INTO tblVersion VALUES(0);"
       "CREATE TABLE tblFile(FilePath); INSERT INTO tblFile VALUES('x');",
       S_OK, "0"},
      {"CREATE TABLE other(a); INSERT INTO other VALUES(1);", S_OK, "0"},
      {"CREATE TABLE tblVersion(VersionNum INTEGER); INSERT INTO tblVersion VALUES(2);"
       "CREATE TABLE tblFile(FilePath); INSERT INTO tblFile VALUES('x');",
       E_FAIL, "1"},
      // No version row: damaged, moved aside and started anew.
      {"CREATE TABLE tblVersion(VersionNum INTEGER); CREATE TABLE tblFile(FilePath);"
       "INSERT INTO tblFile VALUES('x');",
       S_OK, "0"},
  };
  for (const Case& c : cases) {
    std::remove(File().c_str());
    {
      RawDb raw(File());
      ASSERT_EQ(sqlite3_exec(raw.db, c.setup, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    auto db = Open(c.init);
    EXPECT_EQ(static_cast<bool>(db), c.init == S_OK) << c.setup;
    db = nullptr;
    RawDb raw(File());
    EXPECT_EQ(raw.Text("select count(*) from tblFile"), c.filesAfter) << c.setup;
  }
}

TEST_F(Database, FileAndFolderAreTheOwnersAlone) {
  ASSERT_TRUE(Open());
  struct stat folder {
  }, file{};
  ASSERT_EQ(stat(tmp_.path().c_str(), &folder), 0);
  ASSERT_EQ(stat(File().c_str(), &file), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
}

// What happens to a file the program cannot use, and the one line that says so.
TEST_F(Database, UnusableFileIsSaidWhyAndADamagedOneIsMovedAside) {
  struct Case {
    const char* what;
    std::string bytes;  // the file before (written as it stands), or SQL run on a new file
    bool sql;
    HRESULT init;
    const char* problem;  // a part of the line
    bool movedAside;
  };
  const Case cases[] = {
      {"not a database", std::string(4096, 'x'), false, S_OK, "was damaged: it was moved aside", true},
      {"damaged header", std::string("SQLite format 3\0", 16) + std::string(200, '\xff'), false, S_OK,
       "was damaged", true},
      {"no version row", "CREATE TABLE tblVersion(VersionNum INTEGER);", true, S_OK, "was damaged", true},
      {"newer schema", "CREATE TABLE tblVersion(VersionNum INTEGER); INSERT INTO tblVersion VALUES(7);", true,
       E_FAIL, "was made by a newer version of the program (schema 7)", false},
  };
  for (const Case& c : cases) {
    std::remove(File().c_str());
    std::remove((File() + ".damaged").c_str());
    if (c.sql) {
      RawDb raw(File());
      raw.Exec(c.bytes.c_str());
    } else {
      FILE* f = std::fopen(File().c_str(), "wb");
      ASSERT_TRUE(f);
      std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
      std::fclose(f);
    }
    CAppAutoPtr<CDBConnection> db(new CDBConnection());
    EXPECT_EQ(db->Init(Folder().c_str()), c.init) << c.what;
    EXPECT_NE(db->Problem().find(c.problem), std::string::npos) << c.what << ": " << db->Problem();
    struct stat st {};
    EXPECT_EQ(stat((File() + ".damaged").c_str(), &st) == 0, c.movedAside) << c.what;
    if (c.init == S_OK) {
      // The new file works.
      IAPPSQLiteConnection* raw = nullptr;
      ASSERT_EQ(db->GetConnection(&raw), S_OK);
      EXPECT_EQ(raw->Execute("INSERT INTO tblFile(FilePath,ModifyTime) VALUES('/a',1)"), S_OK) << c.what;
      raw->Release();
    }
  }
  // A file another process holds locked is not damage: left where it is, said.
  {
    std::remove(File().c_str());
    ASSERT_TRUE(Open());
    FewBusyRetries few;
    RawDb writer(File());
    writer.Exec("BEGIN EXCLUSIVE;");
    CAppAutoPtr<CDBConnection> locked(new CDBConnection());
    EXPECT_EQ(locked->Init(Folder().c_str()), E_FAIL);
    EXPECT_NE(locked->Problem().find("cannot be read"), std::string::npos) << locked->Problem();
    struct stat st {};
    EXPECT_NE(stat((File() + ".damaged").c_str(), &st), 0);
    writer.Exec("COMMIT;");
  }
  // A data folder that cannot be made.
  CAppAutoPtr<CDBConnection> db(new CDBConnection());
  const std::wstring inFile = Utf8ToWide(File() + "/sub");  // under a file
  EXPECT_EQ(db->Init(inFile.c_str()), E_FAIL);
  EXPECT_NE(db->Problem().find("cannot be made"), std::string::npos) << db->Problem();
}

TEST_F(Database, ServicesTellTheProblemOnce) {
  struct Told : CLibraryServices {
    using CLibraryServices::CLibraryServices;
    void ReportDatabaseProblem(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
  };
  {
    RawDb raw(File());
    raw.Exec("CREATE TABLE tblVersion(VersionNum INTEGER); INSERT INTO tblVersion VALUES(9);");
  }
  Told told(Folder());
  IAPPSQLiteConnection* raw = nullptr;
  EXPECT_EQ(told.GetDBConnection(&raw), E_FAIL);
  EXPECT_EQ(told.GetDBConnection(&raw), E_FAIL);
  ASSERT_EQ(told.lines.size(), 1u);
  EXPECT_NE(told.lines[0].find("newer version"), std::string::npos);
  EXPECT_EQ(told.DatabaseProblem(), told.lines[0]);
}

TEST_F(Database, FacesRoundTripWithThumbnails) {
  auto photo = Photo(L"/photos/Ünïcödé name.jpg", {{10, 10, 60, 70}, {100, 20, 150, 90}});
  auto source = MakeImage(200, 160, 24, 128);
  ASSERT_EQ(photo->SaveFaceInfoToDB(source.Get()), S_OK);

  CAppAutoPtr<IAPPSQLiteConnection> db = Connection();
  ASSERT_TRUE(db);
  CDBFaceOp op(&services_);
  FileInfoRecord back;
  ASSERT_EQ(op.GetFileInfo(db.Get(), photo->GetPath().c_str(), &back), S_OK);
  EXPECT_EQ(back.path, WideToUtf8(photo->GetPath()));
  EXPECT_EQ(back.fileSize, 1234);
  EXPECT_EQ(back.modifyTime, 99);
  EXPECT_EQ(back.frameWidth, 200u);
  ASSERT_EQ(back.faceCount, 2u);
  EXPECT_EQ(back.faces[1].left, 100);
  EXPECT_EQ(back.faces[1].checked, 1);
  EXPECT_EQ(std::string(back.faces[0].faceKey), photo->GetFaceKey(FaceRect{10, 10, 60, 70}));

  CImageData* thumb = nullptr;
  ASSERT_TRUE(photo->GetFaceThumb(&thumb, 1));
  SIZE s{};
  thumb->GetSize(&s);
  EXPECT_EQ(s.cx, kFaceThumbSide);
  EXPECT_EQ(s.cy, kFaceThumbSide);
  thumb->Release();
  EXPECT_EQ(op.GetFaceThumb(db.Get(), "0123456789abcdef0123456789abcdef", &thumb), E_FAIL);

  // A second photo whose name differs only in case is a photo of its own.
  auto other = Photo(L"/photos/ünïcödé name.jpg", {{1, 1, 20, 20}});
  ASSERT_EQ(other->SaveFaceInfoToDB(source.Get()), S_OK);
  ASSERT_EQ(op.GetFileInfo(db.Get(), photo->GetPath().c_str(), &back), S_OK);
  EXPECT_EQ(back.faceCount, 2u);

  // Corrections reach the row once; a reset drops count and thumbnails.
  photo->SetFaceChecked(0, 0);
  photo->SetFaceDataChanged(1);
  EXPECT_EQ(photo->UpdateFaceInfoInDB(), S_OK);
  EXPECT_EQ(photo->UpdateFaceInfoInDB(), E_FAIL);
  ASSERT_EQ(op.GetFileInfo(db.Get(), photo->GetPath().c_str(), &back), S_OK);
  EXPECT_EQ(back.faces[0].checked, 0);
  EXPECT_EQ(photo->ResetFaceInfoInDB(), S_OK);
  EXPECT_EQ(photo->GetFaceCount(), 0);
  EXPECT_EQ(photo->GetFaceDetectStatus(), kFaceStatusDropped);
  ASSERT_EQ(op.GetFileInfo(db.Get(), photo->GetPath().c_str(), &back), S_OK);
  EXPECT_EQ(back.faceCount, 0u);
  EXPECT_EQ(op.GetFaceThumb(db.Get(), photo->GetFaceKey(FaceRect{10, 10, 60, 70}).c_str(), &thumb), E_FAIL);
}

TEST_F(Database, WritesThatMustNotHappen) {
  auto source = MakeImage(200, 160, 24, 0);
  auto sample = CAppAutoPtr<CMediaInfo>(new CMediaInfo(L"/s.jpg", kSetKindSample, &services_));
  GiveFaces(sample.Get(), {{1, 1, 9, 9}});
  EXPECT_EQ(sample->SaveFaceInfoToDB(source.Get()), E_FAIL);
  EXPECT_EQ(sample->ResetFaceInfoInDB(), E_FAIL);
  EXPECT_EQ(sample->GetFaceCount(), 0);
  auto empty = Photo(L"/e.jpg", {});
  EXPECT_EQ(empty->SaveFaceInfoToDB(source.Get()), E_FAIL);

  CAppAutoPtr<IAPPSQLiteConnection> db = Connection();
  ASSERT_TRUE(db);
  CDBFaceOp op(&services_);
  FileInfoRecord none;
  none.path = "/n.jpg";
  EXPECT_EQ(op.InsertFileInfo(db.Get(), none, source.Get()), E_FAIL);
  RawDb file(File());
  EXPECT_EQ(file.Text("select count(*) from tblFile"), "0");
}

TEST_F(Database, CountOnlyUpdateKeepsTheRecords) {
  CAppAutoPtr<IAPPSQLiteConnection> db = StoredWithOneFace(L"/p.jpg");
  ASSERT_TRUE(db);
  CDBFaceOp op(&services_);
  ASSERT_EQ(op.UpdateFaceInfo(db.Get(), L"/p.jpg", 0, nullptr), S_OK);
  RawDb file(File());
  EXPECT_EQ(file.Text("select FaceDetectStatus || ':' || length(FaceInfoData) from tblFile"), "0:856");

  // Two faces with one key: the first thumbnail stays.
  auto twin = Photo(L"/p.jpg", {{10, 10, 60, 70}});
  auto bright = MakeImage(200, 160, 24, 255);
  ASSERT_EQ(twin->SaveFaceInfoToDB(bright.Get()), S_OK);
  CImageData* thumb = nullptr;
  ASSERT_TRUE(twin->GetFaceThumb(&thumb, 0));
  EXPECT_EQ(static_cast<uint8_t*>(thumb->GetData())[40], 0);
  thumb->Release();
}

TEST_F(Database, WritesAnswerTheirCommit) {
  CAppAutoPtr<IAPPSQLiteConnection> db = StoredWithOneFace(L"/c.jpg");
  ASSERT_TRUE(db);
  CDBFaceOp op(&services_);
  auto source = MakeImage(200, 160, 24, 0);
  FileInfoRecord other;
  ASSERT_EQ(op.GetFileInfo(db.Get(), L"/c.jpg", &other), S_OK);
  other.path = "/d.jpg";
  auto mask = MakeImage(10, 6, 8, 3);
  {
    // Another reader holds the file: each write runs, but its commit cannot take the file.
    FewBusyRetries few;
    RawDb reader(File());
    reader.Exec("BEGIN; SELECT count(*) FROM tblFile;");
    EXPECT_EQ(op.InsertFileInfo(db.Get(), other, source.Get()), E_FAIL);
    EXPECT_EQ(op.UpdateFaceInfo(db.Get(), L"/c.jpg", 0, nullptr), E_FAIL);
    EXPECT_EQ(op.DeleteFileInfo(db.Get(), L"/c.jpg"), E_FAIL);
    EXPECT_EQ(op.InsertManualSkinMask(db.Get(), L"/c.jpg", mask.Get()), E_FAIL);
    reader.Exec("COMMIT;");
  }
  RawDb file(File());
  EXPECT_EQ(file.Text("select group_concat(FilePath || ':' || FaceDetectStatus) from tblFile"), "/c.jpg:1");
  EXPECT_EQ(file.Text("select count(*) from tblSkinMask"), "0");
  // Once the reader is gone the same writes commit.
  EXPECT_EQ(op.InsertFileInfo(db.Get(), other, source.Get()), S_OK);
  EXPECT_EQ(op.DeleteFileInfo(db.Get(), L"/c.jpg"), S_OK);
  EXPECT_EQ(file.Text("select group_concat(FilePath) from tblFile"), "/d.jpg");
}

TEST_F(Database, PaintedMaskIsReplaced) {
  auto photo = Photo(L"/m.jpg", {});
  CAppAutoPtr<IAPPSQLiteConnection> db = Connection();
  ASSERT_TRUE(db);
  CDBFaceOp op(&services_);
  photo->SetSkinMask(MakeImage(10, 6, 8, 3).Get());
  EXPECT_EQ(photo->SaveSkinMaskToDB(), S_OK);
  photo->SetSkinMask(MakeImage(12, 6, 8, 4).Get());
  EXPECT_EQ(photo->SaveSkinMaskToDB(), S_OK);
  CImageData* mask = nullptr;
  ASSERT_EQ(op.GetManualSkinMask(db.Get(), L"/m.jpg", &mask), S_OK);
  SIZE s{};
  mask->GetSize(&s);
  EXPECT_EQ(s.cx, 12);
  EXPECT_EQ(static_cast<uint8_t*>(mask->GetData())[40], 4);
  mask->Release();
  CAppAutoPtr<CImageData> empty(new CImageData());
  EXPECT_EQ(op.InsertManualSkinMask(db.Get(), L"/m.jpg", empty.Get()), E_FAIL);
  EXPECT_EQ(op.DeleteManualSkinMask(db.Get(), L"/m.jpg"), S_OK);
  EXPECT_EQ(op.GetManualSkinMask(db.Get(), L"/m.jpg", &mask), E_FAIL);
}

// A painted mask or a spot list that cannot reach the database is said by its save: none when the
// database is held by another program, nor without a database at all.
TEST_F(Database, SavesThatFailSayIt) {
  tagSpotParam spots{};
  spots.AddSpot(40, 30, 10);
  auto photo = Photo(L"/f.jpg", {});
  photo->SetSkinMask(MakeImage(10, 6, 8, 3).Get());
  photo->SetSpotParam(&spots);
  ASSERT_TRUE(Connection());
  {
    FewBusyRetries few;
    RawDb writer(File());
    writer.Exec("BEGIN EXCLUSIVE;");
    EXPECT_LT(photo->SaveSkinMaskToDB(), 0);
    EXPECT_LT(photo->SaveSpotParamToDB(), 0);
    writer.Exec("COMMIT;");
  }
  EXPECT_EQ(photo->SaveSkinMaskToDB(), S_OK);
  EXPECT_EQ(photo->SaveSpotParamToDB(), S_OK);
  // Services whose database cannot be made (its folder lies under a file).
  CLibraryServices broken(Utf8ToWide(File() + "/sub"));
  CAppAutoPtr<CMediaInfo> lost(new CMediaInfo(L"/g.jpg", 1234, 99, kSetKindUser, &broken));
  lost->SetSkinMask(MakeImage(10, 6, 8, 3).Get());
  lost->SetSpotParam(&spots);
  EXPECT_LT(lost->SaveSkinMaskToDB(), 0);
  EXPECT_LT(lost->SaveSpotParamToDB(), 0);
}

// The spots placed by hand survive a restart (a new program on the same database) by both roads a
// photo takes in, go when the list is removed, and go with a row of a file that changed.
TEST_F(Database, SpotListComesBackAfterARestartAndGoesWithAChangedFile) {
  tagSpotParam spots{};
  spots.AddSpot(40, 30, 10);
  spots.AddSpot(120, 90, 40);
  spots.AddSpot(199, 159, 80);
  {
    ASSERT_TRUE(StoredWithOneFace(L"/s/a.jpg"));
    auto photo = Photo(L"/s/a.jpg", {{10, 10, 60, 70}});
    photo->SetSpotParam(&spots);
    ASSERT_EQ(photo->SaveSpotParamToDB(), S_OK);
  }
  auto reopened = [&](bool byFolder, uint64_t size) {
    CLibraryServices restarted(Utf8ToWide(tmp_.path()));
    CAppAutoPtr<CMediaInfo> p(new CMediaInfo(L"/s/a.jpg", size, 99, kSetKindUser, &restarted));
    HRESULT hr;
    if (byFolder) {
      CFolderRowCache cache(&restarted);
      hr = cache.GetFileInfo(p.Get());
    } else {
      hr = GetFileInfoFromDB(p.Get(), &restarted);
    }
    const tagSpotParam* got = p->GetSpotParam(0);
    return std::pair{hr, got ? std::optional<tagSpotParam>(*got) : std::nullopt};
  };
  for (bool byFolder : {false, true}) {
    auto [hr, got] = reopened(byFolder, 1234);
    EXPECT_GE(hr, 0) << byFolder;
    ASSERT_TRUE(got.has_value()) << byFolder;
    EXPECT_TRUE(*got == spots) << byFolder;
  }
  // Removed by hand: the row goes.
  {
    auto photo = Photo(L"/s/a.jpg", {});
    photo->SetSpotParam(nullptr);
    ASSERT_EQ(photo->SaveSpotParamToDB(), S_OK);
    EXPECT_FALSE(reopened(false, 1234).second.has_value());
    photo->SetSpotParam(&spots);
    ASSERT_EQ(photo->SaveSpotParamToDB(), S_OK);
  }
  // The file changed on disk: its row, mask and spots are forgotten.
  EXPECT_LT(reopened(false, 4321).first, 0);
  RawDb file(File());
  EXPECT_EQ(file.Text("select count(*) from tblSpotParam"), "0");
  // A sample photo keeps its spots in memory only.
  CAppAutoPtr<CMediaInfo> sample(new CMediaInfo(L"/s/b.jpg", 1, 2, kSetKindSample, &services_));
  sample->SetSpotParam(&spots);
  EXPECT_EQ(sample->SaveSpotParamToDB(), S_OK);
  EXPECT_EQ(file.Text("select count(*) from tblSpotParam"), "0");
}

TEST_F(Database, DamagedSpotRowsAreRefusedAndDropped) {
  ASSERT_TRUE(StoredWithOneFace(L"/d.jpg"));
  CAppAutoPtr<IAPPSQLiteConnection> db = Connection();
  ASSERT_TRUE(db);
  CDBFaceOp op(&services_);
  tagSpotParam good{};
  good.AddSpot(5, 5, 10);
  tagSpotParam tooMany = good;
  tooMany.count = 300;
  tagSpotParam negative = good;
  negative.spots[0].radius = -4;
  tagSpotParam badFlag = good;
  badFlag.exists = 7;
  for (const tagSpotParam* bad : {&tooMany, &negative, &badFlag})
    EXPECT_EQ(op.InsertSpotParam(db.Get(), L"/d.jpg", *bad), E_FAIL);
  RawDb file(File());
  const char* rows[] = {
      "INSERT OR REPLACE INTO tblSpotParam VALUES('/d.jpg',1,zeroblob(100))",  // short blob
      "INSERT OR REPLACE INTO tblSpotParam VALUES('/d.jpg',0,NULL)",           // no blob
  };
  for (const char* sql : rows) {
    file.Exec(sql);
    tagSpotParam out{};
    EXPECT_EQ(op.GetSpotParam(db.Get(), L"/d.jpg", &out), E_FAIL) << sql;
    auto photo = Photo(L"/d.jpg", {});
    EXPECT_GE(GetFileInfoFromDB(photo.Get(), &services_), 0) << sql;
    EXPECT_EQ(photo->GetSpotParam(0), nullptr) << sql;
    EXPECT_EQ(file.Text("select count(*) from tblSpotParam"), "0") << sql;
  }
  tagSpotParam out{};
  EXPECT_EQ(op.GetSpotParam(db.Get(), L"/none.jpg", &out), S_FALSE);
}

TEST_F(Database, DamagedRowsAreRefusedNotUsed) {
  auto db = Open();
  ASSERT_TRUE(db);
  RawDb file(File());
  // Face counts that disagree with the stored records, or that are absurd.
  file.Exec("INSERT INTO tblFile VALUES('/short',1,2,3,4,3,zeroblob(856))");
  file.Exec("INSERT INTO tblFile VALUES('/huge',1,2,3,4,2000000000,zeroblob(856))");
  file.Exec("INSERT INTO tblFile VALUES('/negative',1,2,3,4,-5,NULL)");
  file.Exec("INSERT INTO tblFile VALUES('/long',1,2,3,4,1,zeroblob(900))");
  // Thumbnails whose sizes disagree with each other or with the bitmap header.
  file.Exec("INSERT INTO tblFaceThumb VALUES('k1',256,256,999999,zeroblob(10))");
  file.Exec("INSERT INTO tblFaceThumb VALUES('k2',256,256,100,zeroblob(100))");
  file.Exec("INSERT INTO tblFaceThumb VALUES('k3',-1,-1,-1,zeroblob(4))");
  CDBFaceOp op(nullptr);
  FileInfoRecord r;
  for (const wchar_t* path : {L"/short", L"/huge", L"/negative", L"/long"})
    EXPECT_EQ(op.GetFileInfo(db.Get(), path, &r), E_FAIL);
  CImageData* image = nullptr;
  for (const char* key : {"k1", "k2", "k3"}) EXPECT_NE(op.GetFaceThumb(db.Get(), key, &image), S_OK) << key;
  EXPECT_EQ(image, nullptr);

  // The photo of a damaged row is treated as new: parsed, detected, and its row written afresh.
  auto photo = Photo(L"/short", {{10, 10, 60, 70}});
  photo->SetFaceDetectStatus(kFaceStatusNone);
  EXPECT_LT(GetFileInfoFromDB(photo.Get(), &services_), 0);
  EXPECT_EQ(photo->GetFaceDetectStatus(), kFaceStatusNone);
  ASSERT_EQ(photo->SaveFaceInfoToDB(MakeImage(200, 160, 24, 0).Get()), S_OK);
  ASSERT_EQ(op.GetFileInfo(db.Get(), L"/short", &r), S_OK);
  EXPECT_EQ(r.faceCount, 1u);
}

// Outline points far outside the photo (beyond its size and a margin either side, as values near
// the int32 limits from a damaged or hostile row are) make the row damaged where it is read: the
// photo is detected anew and nothing computes with them. A face cut by the photo's edge, its outline
// partly outside, is kept.
TEST_F(Database, RowsWithPointsFarOutsideThePhotoAreRefused) {
  auto db = StoredWithOneFace(L"/far.jpg");
  ASSERT_TRUE(db);
  CDBFaceOp op(nullptr);
  FileInfoRecord stored;
  ASSERT_EQ(op.GetFileInfo(db.Get(), L"/far.jpg", &stored), S_OK);
  ASSERT_EQ(stored.faces.size(), 1u);
  struct Case {
    int index;  // into the outline, x then y
    int32_t value;
    HRESULT read;
  } cases[] = {
      {2 * 21, INT32_MAX, E_FAIL},
      {2 * 26 + 1, INT32_MIN, E_FAIL},
      {0, 2 * 200 + 4097, E_FAIL},
      {1, -160 - 4097, E_FAIL},
      {1, -5, S_OK},
      {2 * 94, 205, S_OK},
      {2 * 3, 2 * 200 + 4000, S_OK},
  };
  RawDb raw(File());
  for (const Case& c : cases) {
    FaceRecord face = stored.faces[0];
    face.outline[c.index] = c.value;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw.db, "UPDATE tblFile SET FaceInfoData = ? WHERE FilePath = '/far.jpg'",
                                 -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_blob(st, 1, &face, sizeof face, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    FileInfoRecord r;
    EXPECT_EQ(op.GetFileInfo(db.Get(), L"/far.jpg", &r), c.read) << c.index << " " << c.value;
  }
}

// The child writes rows for ever and reports each commit through the pipe; the parent kills it with
// SIGKILL at a different point each round and checks the file.
void WriteForever(const std::string& folder, int reportFd) {
  CLibraryServices services(Utf8ToWide(folder));
  auto source = MakeImage(200, 160, 24, 90);
  for (int i = 0;; ++i) {
    CAppAutoPtr<CMediaInfo> p(new CMediaInfo(L"/kill/photo" + std::to_wstring(i % 50) + L".jpg",
                                             1000 + static_cast<uint64_t>(i), i, kSetKindUser, &services));
    p->SetFrameInfo(PhotoFrameInfo{200, 160, 2, 0, 24});
    GiveFaces(p.Get(), {{10, 10, 60, 70}, {100, 20, 150, 90}});
    p->SaveFaceInfoToDB(source.Get());
    const char byte = 1;
    if (write(reportFd, &byte, 1) != 1) _exit(1);
  }
}

TEST_F(Database, KilledWriterLeavesAnIntactFile) {
  for (int round = 0; round < 2; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      WriteForever(tmp_.path(), fds[1]);
      _exit(0);
    }
    close(fds[1]);
    char byte;
    for (int commits = 0; commits < 2 + round * 3; ++commits) ASSERT_EQ(read(fds[0], &byte, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto db = Open();  // the next start reads it
    ASSERT_TRUE(db);
    {
      RawDb file(File());
      EXPECT_EQ(file.Text("PRAGMA integrity_check"), "ok");
      EXPECT_EQ(
          file.Text(
              "select count(*) from tblFile where FaceDetectStatus != 2 or length(FaceInfoData) != 1712"),
          "0");
    }
    CDBFaceOp op(nullptr);
    FileInfoRecord r;
    EXPECT_EQ(op.GetFileInfo(db.Get(), L"/kill/photo0.jpg", &r), S_OK);
  }
}

// The copies moved aside in the data folder ("Lumetrix_3_1.db.damaged..."), without journals.
std::vector<std::string> AsideCopies(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("Lumetrix_3_1.db.damaged", 0) == 0 && name.find("-journal") == std::string::npos)
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Programs started together on a new library: each opens it, builds or checks its schema and
// writes its photos' rows. No program takes another's half-built file for damage, so every row is
// there afterwards and nothing was moved aside.
TEST_F(Database, ProgramsStartedTogetherOnANewLibraryKeepEveryRow) {
  constexpr int kPrograms = 8, kRows = 4, kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    const std::string folder = tmp_ / ("round" + std::to_string(round));
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kPrograms; ++p) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(gate[1]);
        char byte;
        if (read(gate[0], &byte, 1) != 0) _exit(5);  // all start when the gate closes
        CAppAutoPtr<CDBConnection> db(new CDBConnection());
        if (db->Init(Utf8ToWide(folder).c_str()) != S_OK || !db->Problem().empty()) _exit(2);
        IAPPSQLiteConnection* raw = nullptr;
        if (db->GetConnection(&raw) != S_OK) _exit(3);
        for (int r = 0; r < kRows; ++r) {
          const std::string sql = "INSERT INTO tblFile(FilePath,ModifyTime) VALUES('/p" + std::to_string(p) +
                                  "/" + std::to_string(r) + ".jpg',1)";
          if (raw->Execute(sql.c_str()) != S_OK) _exit(4);
        }
        raw->Release();
        db = nullptr;
        _exit(0);
      }
      children.push_back(child);
    }
    close(gate[0]);
    close(gate[1]);
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": " << status;
    }
    RawDb raw(folder + "/Lumetrix_3_1.db");
    ASSERT_EQ(raw.Text("select count(*) from tblFile"), std::to_string(kPrograms * kRows))
        << "round " << round;
    EXPECT_TRUE(AsideCopies(folder).empty()) << "round " << round;
    if (HasFailure()) break;
  }
}

// The library's own schema holds tables and indexes only: a trigger (here one that deletes every
// painted mask), a view or a table of another program makes the file damaged. It is moved aside
// whole, with its masks, and the stored SQL never runs.
TEST_F(Database, AFileWhoseSchemaRunsSqlIsDamagedAndKeptAside) {
  const char* foreign[] = {
      "CREATE TRIGGER wipe AFTER INSERT ON tblFile BEGIN DELETE FROM tblSkinMask; END",
      "CREATE VIEW masks AS SELECT * FROM tblSkinMask",
      "CREATE TABLE tblExtra(a)",
      "CREATE INDEX idxOther ON tblFile(FileSize)",
  };
  int index = 0;
  for (const char* sql : foreign) {
    std::remove(File().c_str());
    for (const std::string& name : AsideCopies(tmp_.path())) std::remove((tmp_ / name).c_str());
    {
      auto db = Open();
      ASSERT_TRUE(db);
      ASSERT_EQ(db->Execute("INSERT INTO tblSkinMask(FilePath,ThumbData) VALUES('/painted.jpg',x'01')"),
                S_OK);
    }
    {
      RawDb raw(File());
      raw.Exec(sql);
    }
    CAppAutoPtr<CDBConnection> db(new CDBConnection());
    ASSERT_EQ(db->Init(Folder().c_str()), S_OK) << sql;
    EXPECT_NE(db->Problem().find("was damaged"), std::string::npos) << sql << ": " << db->Problem();
    IAPPSQLiteConnection* conn = nullptr;
    ASSERT_EQ(db->GetConnection(&conn), S_OK);
    EXPECT_EQ(conn->Execute("INSERT INTO tblFile(FilePath,ModifyTime) VALUES('/a.jpg',1)"), S_OK);
    conn->Release();
    const std::vector<std::string> aside = AsideCopies(tmp_.path());
    ASSERT_EQ(aside.size(), 1u) << sql;
    RawDb copy(tmp_ / aside[0]);
    EXPECT_EQ(copy.Text("select count(*) from tblSkinMask"), "1") << sql;
    RawDb fresh(File());
    EXPECT_EQ(fresh.Text("select count(*) from sqlite_master where type not in ('table', 'index')"), "0");
    ++index;
  }
  EXPECT_EQ(index, 4);
}

// Each damaged file moved aside keeps a name of its own: a second never replaces the first.
TEST_F(Database, EveryDamagedCopyKeepsItsOwnName) {
  for (int i = 0; i < 3; ++i) {
    FILE* f = std::fopen(File().c_str(), "wb");
    ASSERT_TRUE(f);
    const std::string bytes(4096, static_cast<char>('a' + i));
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    CAppAutoPtr<CDBConnection> db(new CDBConnection());
    ASSERT_EQ(db->Init(Folder().c_str()), S_OK);
    const std::vector<std::string> aside = AsideCopies(tmp_.path());
    ASSERT_EQ(aside.size(), static_cast<size_t>(i + 1));
    // The line names the copy this start made.
    bool named = false;
    for (const std::string& name : aside) named = named || db->Problem().find(name) != std::string::npos;
    EXPECT_TRUE(named) << db->Problem();
  }
  std::string kinds;
  for (const std::string& name : AsideCopies(tmp_.path())) {
    FILE* f = std::fopen((tmp_ / name).c_str(), "rb");
    ASSERT_TRUE(f);
    kinds += static_cast<char>(std::fgetc(f));
    std::fclose(f);
  }
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, "abc");
}

// A library that cannot be written is said with its real cause: a full disk (here the process's
// file-size limit, in a child) or a lock another program holds, never a rollback's complaint.
TEST_F(Database, ALibraryThatCannotBeWrittenSaysWhy) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      1024, 1024
    };
    setrlimit(RLIMIT_FSIZE, &limit);
    CAppAutoPtr<CDBConnection> db(new CDBConnection());
    db->Init(Folder().c_str());
    const std::string problem = db->Problem();
    if (write(fds[1], problem.data(), problem.size()) < 0) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  std::string problem;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    problem.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(child, nullptr, 0);
  EXPECT_NE(problem.find("cannot be written (the disk is full)"), std::string::npos) << problem;
  EXPECT_EQ(problem.find("rollback"), std::string::npos) << problem;

  std::remove(File().c_str());
  ASSERT_TRUE(Open());
  FewBusyRetries few;
  RawDb writer(File());
  writer.Exec("BEGIN IMMEDIATE;");
  CAppAutoPtr<CDBConnection> db(new CDBConnection());
  db->Init(Folder().c_str());
  EXPECT_EQ(db->Problem().find("rollback"), std::string::npos) << db->Problem();
  EXPECT_NE(db->Problem().find("another program"), std::string::npos) << db->Problem();
  writer.Exec("COMMIT;");
}

}  // namespace
