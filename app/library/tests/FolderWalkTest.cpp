/*
 * Builds small folder trees on disk and checks which photos a walk finds, in what order, and how
 * stored rows are matched to them. A walk is started on a folder and then emptied one folder at a
 * time, or run in one call; each file found carries path, size and modification time. Those three
 * values make a photo object, whose saved row is served again only while the file still matches
 * it. The row tests therefore save first, then change the file and look the row up again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/library/DBFaceOp.h"
#include "app/library/FolderWalk.h"
#include "app/library/LibraryServices.h"
#include "app/library/PhotoInfo.h"
#include "app/library/tests/LibraryTestUtil.h"
#include "foundation/StringUtils.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;
namespace fs = std::filesystem;

// Creates missing parent folders and leaves a file of exactly one byte, a size the tests below
// rely on.
void Touch(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "x";
}

// Cuts the root and the slash after it, so with root /t the path /t/A/a.png becomes A/a.png. Every
// path must begin with root spelled the same way, since only its length is used.
std::vector<std::string> Relative(const std::vector<FoundFile>& found, const std::string& root) {
  std::vector<std::string> out;
  for (const FoundFile& f : found) out.push_back(WideToUtf8(f.path).substr(root.size() + 1));
  return out;
}

TEST(FolderWalk, BreadthFirstWithoutLinksOrHiddenEntries) {
  plat::test::TempDir tmp, outside;
  // The canonical form has links resolved, so a temporary folder that is itself reached through a
  // link still matches the paths the walk reports.
  const std::string root = fs::canonical(tmp.path()).string();
  Touch(root + "/top.jpg");
  Touch(root + "/notes.txt");
  Touch(root + "/.hidden.jpg");
  Touch(root + "/.hiddendir/in.jpg");
  Touch(root + "/A/a.png");
  Touch(root + "/A/deep/d.jpg");
  Touch(root + "/B/b.JPG");
  Touch(outside.path() + "/secret.jpg");
  fs::create_directory_symlink(root, root + "/A/loop");                 // a loop
  fs::create_directory_symlink(outside.path(), root + "/B/elsewhere");  // out of the folder
  fs::create_symlink(outside.path() + "/secret.jpg", root + "/link.jpg");

  CFolderWalk walk;
  std::vector<FoundFile> found;
  ASSERT_TRUE(walk.Start(Utf8ToWide(root), true));
  std::vector<std::string> folders;
  // Each call lists one folder and queues its subfolders for later calls. The queue starts with
  // root, then holds A and B, and A/deep joins behind B; four folders in all, because hidden and
  // linked ones are not entered.
  while (walk.HasFolders()) {
    std::wstring folder;
    walk.EnumOneDir(&found, &folder);
    folders.push_back(WideToUtf8(folder));
  }
  auto files = Relative(found, root);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"A/a.png", "A/deep/d.jpg", "B/b.JPG", "top.jpg"}));
  ASSERT_EQ(folders.size(), 4u);
  EXPECT_EQ(folders[0], root);
  EXPECT_EQ(folders[3], root + "/A/deep");  // after both A and B
  EXPECT_EQ(found[0].size, 1u);
  EXPECT_GT(found[0].modifyTime, 116444736000000000LL);  // after 1970 as a FILETIME

  // Without recursion only root's own files count: the text file, the hidden photo and the linked
  // photo drop out, which leaves one.
  EXPECT_EQ(Relative(CFolderWalk().WalkAll(Utf8ToWide(root), false), root),
            (std::vector<std::string>{"top.jpg"}));
  // A folder given through a link is walked where the link points, and no further.
  fs::create_directory_symlink(root + "/A", outside.path() + "/toA");
  // The two are a.png and deep/d.jpg; the loop link inside A is still not followed.
  EXPECT_EQ(CFolderWalk().WalkAll(Utf8ToWide(outside.path() + "/toA"), true).size(), 2u);
}

// A folder's photos come in the order of their names, whatever order the file system keeps them in (a
// shoot is seen in the order it was taken); upper and lower case count alike, as on the desktop.
TEST(FolderWalk, AFolderIsListedInNameOrder) {
  plat::test::TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  for (const char* name : {"IMG_0007.jpg", "b.jpg", "IMG_0002.jpg", "Zeta/z.jpg", "C.JPG", "IMG_0010.jpg",
                           "a.jpg", "alpha/x.jpg", "IMG_0001.jpg", "d.png"})
    Touch(root + "/" + name);
  // Plain byte order would put C.JPG before a.jpg and Zeta before alpha. The files of the root
  // come before those of its subfolders, because a folder is listed whole before the next one is
  // opened.
  EXPECT_EQ(Relative(CFolderWalk().WalkAll(Utf8ToWide(root), true), root),
            (std::vector<std::string>{"a.jpg", "b.jpg", "C.JPG", "d.png", "IMG_0001.jpg", "IMG_0002.jpg",
                                      "IMG_0007.jpg", "IMG_0010.jpg", "alpha/x.jpg", "Zeta/z.jpg"}));
}

TEST(FolderWalk, NamesAreExactAndMayBeAnyUtf8OfAnyLength) {
  plat::test::TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  // Two names that differ only in case are two files here, so this test needs a file system that
  // tells case apart.
  Touch(root + "/Photo.jpg");
  Touch(root + "/photo.jpg");
  std::string deep = root;
  // Each level adds 34 bytes, or 28 characters, so twelve levels add 408 bytes and pass 260 in
  // either count.
  for (int i = 0; i < 12; ++i) deep += "/\xe7\x85\xa7\xe7\x89\x87-\xc3\xa9t\xc3\xa9-" + std::string(20, 'x');
  Touch(deep + "/\xf0\x9f\x98\x80 smile.png");
  ASSERT_GT(deep.size(), 260u);
  auto found = CFolderWalk().WalkAll(Utf8ToWide(root), true);
  ASSERT_EQ(found.size(), 3u);
  std::vector<std::wstring> paths;
  for (auto& f : found) paths.push_back(f.path);
  EXPECT_NE(std::find(paths.begin(), paths.end(), Utf8ToWide(root + "/Photo.jpg")), paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), Utf8ToWide(root + "/photo.jpg")), paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), Utf8ToWide(deep + "/\xf0\x9f\x98\x80 smile.png")),
            paths.end());
}

// A name in Latin-1 (not UTF-8) cannot be named by a wide path: the walk says so instead of
// dropping it without a word, and goes on with the others.
TEST(FolderWalk, NamesThatAreNotUtf8AreSaid) {
  plat::test::TempDir tmp;
  const std::string root = fs::canonical(tmp.path()).string();
  Touch(root + "/caf\xe9.jpg");
  Touch(root + "/sub\xff/ok.jpg");    // under a folder of such a name: said as well
  Touch(root + "/r\xe9sum\xe9.txt");  // not a photo: not said
  Touch(root + "/fine.jpg");
  CFolderWalk walk;
  ASSERT_TRUE(walk.Start(Utf8ToWide(root), true));
  std::vector<FoundFile> found;
  std::vector<std::wstring> bad;
  while (walk.HasFolders()) {
    walk.EnumOneDir(&found);
    // Taking the names also empties the walk's list, so collecting after each folder gives every
    // name once.
    for (auto& name : walk.TakeBadNames()) bad.push_back(name);
  }
  EXPECT_EQ(Relative(found, root), std::vector<std::string>{"fine.jpg"});
  // A byte that is not valid UTF-8 is spelled out as a backslash, x and two hexadecimal digits.
  // For a folder with such a name, the photo inside is reported rather than the folder.
  EXPECT_EQ(bad, (std::vector<std::wstring>{Utf8ToWide(root) + L"/caf\\xE9.jpg",
                                            Utf8ToWide(root) + L"/sub\\xFF/ok.jpg"}));
  EXPECT_TRUE(walk.TakeBadNames().empty());
}

TEST(PhotoInfo, FrameFilterBounds) {
  struct Case {
    uint32_t w, h;
    FrameCheck expected;
  };
  // The results fit limits on area rather than on single sides: 8000 x 8000 is 64,000,000 pixels
  // and refused, 8000 x 7999 is 63,992,000 and passes, and 4000 x 17000 is 68,000,000 and refused
  // although one side is short. At the low end 480 x 480 is still too small, and one more column
  // is enough.
  const Case cases[] = {{480, 480, FrameCheck::TooSmall},    {481, 480, FrameCheck::Accepted},
                        {8000, 8000, FrameCheck::TooLarge},  {8000, 7999, FrameCheck::Accepted},
                        {4000, 17000, FrameCheck::TooLarge}, {0, 0, FrameCheck::TooSmall}};
  for (const Case& c : cases)
    EXPECT_EQ(CheckFrameSize(c.w, c.h, kDefaultMaxFrameSide, kDefaultMinFrameSide), c.expected)
        << c.w << "x" << c.h;
}

TEST(PhotoInfo, RowServesTheUnchangedFileAndGoesWithAChangedOne) {
  plat::test::TempDir tmp;
  CLibraryServices services(Utf8ToWide(tmp.path()));
  const std::string file = tmp / "p.jpg";
  Touch(file);
  auto found = CFolderWalk().WalkAll(Utf8ToWide(tmp.path()), false);
  ASSERT_EQ(found.size(), 1u);
  auto make = [&](const FoundFile& f) {
    return CAppAutoPtr<CMediaInfo>(new CMediaInfo(f.path, f.size, f.modifyTime, kSetKindUser, &services));
  };
  auto first = make(found[0]);
  EXPECT_EQ(GetFileInfoFromDB(first.Get(), &services), E_FAIL);  // nothing stored yet
  EXPECT_EQ(ParseFrameInfo(first.Get(), services.GetImageIOTools()), FrameCheck::TooSmall);  // not a picture
  // The one-byte file yields no frame size, so it is set by hand before saving.
  first->SetFrameInfo(PhotoFrameInfo{900, 700, 2, 0, 24});
  libtest::GiveFaces(first.Get(), {{10, 10, 60, 70}, {100, 100, 200, 200}});
  // Unchecking face 0 makes face 1 the first checked one, which the reloaded set must pick as
  // current.
  first->SetFaceChecked(0, 0);
  ASSERT_EQ(first->SaveFaceInfoToDB(libtest::MakeImage(900, 700, 24, 1).Get()), S_OK);

  auto again = make(found[0]);
  ASSERT_GE(GetFileInfoFromDB(again.Get(), &services), 0);
  EXPECT_EQ(again->GetFaceDetectStatus(), kFaceStatusStored);
  EXPECT_EQ(again->GetFaceCount(), 2);
  CFaceInfoSet* set = nullptr;
  ASSERT_TRUE(again->GetFaceInfoSet(&set));
  EXPECT_EQ(set->GetCurrentIndex(), 1);  // the first checked face
  set->Release();
  int32_t size[2];
  ASSERT_EQ(again->GetFrameSize(size), S_OK);
  EXPECT_EQ(size[0], 900);

  std::ofstream(file, std::ios::app) << "more";  // the file changed: the row goes
  auto changed = make(CFolderWalk().WalkAll(Utf8ToWide(tmp.path()), false)[0]);
  EXPECT_EQ(GetFileInfoFromDB(changed.Get(), &services), E_FAIL);
  // This object still has the old size and time that matched before. It fails too, which shows
  // that the lookup with the changed file deleted the row instead of just passing over it.
  EXPECT_EQ(GetFileInfoFromDB(again.Get(), &services), E_FAIL);
}

// The rows of a folder are read by one query and serve exactly the photos directly inside it.
TEST(PhotoInfo, FolderRowsServeTheirOwnFolderOnly) {
  plat::test::TempDir tmp;
  CLibraryServices services(Utf8ToWide(tmp.path()));
  for (const char* d : {"a", "a/sub", "ab"}) std::filesystem::create_directories(tmp / d);
  // The folders are chosen to be confused: a/sub lies below a, and ab merely begins with the same
  // letter, so a bare prefix match on the path would mix their rows.
  const std::vector<std::string> names = {"a/p1.jpg", "a/p2.jpg", "a/sub/p3.jpg", "ab/p4.jpg", "a/p5.jpg"};
  std::map<std::string, FoundFile> files;
  for (const auto& n : names) {
    Touch(tmp / n);
    for (const auto& f : CFolderWalk().WalkAll(Utf8ToWide(tmp.path()), true)) files[WideToUtf8(f.path)] = f;
  }
  auto make = [&](const std::string& n) {
    const FoundFile& f = files.at(tmp / n);
    return CAppAutoPtr<CMediaInfo>(new CMediaInfo(f.path, f.size, f.modifyTime, kSetKindUser, &services));
  };
  for (const auto& n : names) {
    auto p = make(n);
    p->SetFrameInfo(PhotoFrameInfo{900, 700, 2, 0, 24});
    libtest::GiveFaces(p.Get(), {{10, 10, 60, 70}});
    ASSERT_EQ(p->SaveFaceInfoToDB(libtest::MakeImage(900, 700, 24, 1).Get()), S_OK) << n;
  }
  std::ofstream(tmp / "a/p5.jpg", std::ios::app) << "changed";  // its row no longer fits
  // The seven bytes just appended are added to the recorded size, while the recorded time stays
  // old; the size alone must make the row unfit.
  files[tmp / "a/p5.jpg"].size += 7;

  CFolderRowCache rows(&services);
  // Ending with a/p1.jpg returns to the first folder after two others, so the cache must serve a
  // folder again after moving on.
  for (const char* n : {"a/p1.jpg", "a/p2.jpg", "a/sub/p3.jpg", "ab/p4.jpg", "a/p1.jpg"}) {
    auto p = make(n);
    ASSERT_EQ(rows.GetFileInfo(p.Get()), S_OK) << n;
    EXPECT_EQ(p->GetFaceCount(), 1) << n;
  }
  auto changed = make("a/p5.jpg");
  EXPECT_EQ(rows.GetFileInfo(changed.Get()), E_FAIL);
  EXPECT_EQ(GetFileInfoFromDB(changed.Get(), &services), E_FAIL);  // and the row went
  // No such file or row exists, so a folder whose other rows are known must still answer with a
  // failure.
  CAppAutoPtr<CMediaInfo> absent(new CMediaInfo(Utf8ToWide(tmp / "a/none.jpg"), kSetKindUser, &services));
  EXPECT_EQ(rows.GetFileInfo(absent.Get()), E_FAIL);
}

}  // namespace
