/*
 * Parses command lines against real files in a temporary folder and checks the start mode, the
 * file list or export request, and the problems reported with them. The fixture lays the files out
 * before each test, because the parser's answer depends on what is on disk. Several tests hand one
 * result object to parse after parse, so they also rely on each call replacing the earlier answer.
 * Others send arguments through JoinCommandLine and SplitCommandLine, the two ends of a hand-over,
 * or read asset files directly with CMBAssetFileParser.
 */
#include "app/framework/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/framework/FileExtService.h"
#include "app/framework/ProfileHelp.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;

// gtest builds a new fixture for each test, so each has its own folder and may add or overwrite
// files freely.
class CommandLine : public ::testing::Test {
 protected:
  // Every file holds just "x": the tests that open these as photos pass because the parser goes by
  // name and existence, not by picture content.
  void SetUp() override {
    for (const char* name :
         {"a.JPG", "b.tiff", "My Pictures/x.jpeg", "in/c.jpg", "s.ini", "notes.txt", "d.png"}) {
      const std::string path = dir / name;
      // An ofstream does not create folders, so "My Pictures" and "in" must exist first. For a
      // plain name the parent is the temporary folder itself, and the call changes nothing.
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream(path) << "x";
    }
    std::filesystem::create_directories(dir / "out");
  }
  std::wstring P(const char* name) { return plat::Utf8ToWide(dir / name); }
  plat::test::TempDir dir;
};

// Each row is one command line with the mode, paths, export parts and worst exit code it must
// give. A problem does not always change the mode: a.JPG beside missing.jpg still starts with
// a.JPG and reports the other, while notes.txt alone leaves nothing to open and gives kStartEmpty.
TEST_F(CommandLine, RoadsAndTheirResults) {
  struct Case {
    std::vector<std::wstring> args;
    int32_t mode;
    std::vector<std::wstring> paths;        // modes 1 and 2
    // Left empty when the row expects no export request; the request is then not compared.
    std::vector<std::wstring> exportParts;  // modes 3 and 4: source, destination, parameter file
    // The highest exit code among the reported problems, so a row does not say how many there
    // were.
    int problemExit;                        // 0: none
  };
  // Folders in an export request end in exactly one "/": "out" and "out/" both give "out/", while
  // a FileExport source stays as typed. Hence the file in/c.jpg given as a folder source shows up
  // as "in/c.jpg/" with its problem. A repeated --src= is accepted when both values are equal and
  // refused when they differ.
  const Case cases[] = {
      {{}, kStartEmpty, {}, {}, 0},
      {{P("a.JPG"), P("b.tiff")}, kStartImages, {P("a.JPG"), P("b.tiff")}, {}, 0},
      {{P("My Pictures/x.jpeg")}, kStartImages, {P("My Pictures/x.jpeg")}, {}, 0},
      {{P("a.JPG"), P("missing.jpg")}, kStartImages, {P("a.JPG")}, {}, kExitMissingSource},
      {{P("notes.txt")}, kStartEmpty, {}, {}, kExitBadCommand},
      // A folder opens as Open folder does, also among photos (file managers pass folders too).
      {{P("in")}, kStartImages, {P("in")}, {}, 0},
      {{P("a.JPG"), P("My Pictures")}, kStartImages, {P("a.JPG"), P("My Pictures")}, {}, 0},
      {{L"--bogus"}, kStartEmpty, {}, {}, kExitBadCommand},
      {{L"--FolderExport", L"--src=" + P("in"), L"--dest=" + P("out"), L"--param=" + P("s.ini")},
       kStartFolderExport,
       {},
       {P("in") + L"/", P("out") + L"/", P("s.ini")},
       0},
      {{L"--FileExport", L"--src=" + P("in/c.jpg"), L"--dest=" + P("out"), L"--param=" + P("s.ini")},
       kStartFileExport,
       {},
       {P("in/c.jpg"), P("out") + L"/", P("s.ini")},
       0},
      // Both words: the folder export wins. Values keep their spaces and are trimmed.
      {{L"--FileExport", L"--FolderExport", L"--src= " + P("in") + L" ", L"--dest=" + P("out") + L"/",
        L"--param=" + P("s.ini")},
       kStartFolderExport,
       {},
       {P("in") + L"/", P("out") + L"/", P("s.ini")},
       0},
      // Without --param= it is no export; no photo either.
      {{L"--FolderExport", L"--src=" + P("in"), L"--dest=" + P("out")}, kStartEmpty, {}, {}, kExitBadCommand},
      {{L"--FileExport", L"--src=" + P("gone.jpg"), L"--dest=" + P("out"), L"--param=" + P("s.ini")},
       kStartFileExport,
       {},
       {P("gone.jpg"), P("out") + L"/", P("s.ini")},
       kExitMissingSource},
      // An export takes its own options only, each once with its "=", and a source of its kind.
      {{L"--FolderExport", L"--src", P("in"), L"--dest=" + P("out"), L"--param=" + P("s.ini")},
       kStartEmpty,
       {},
       {},
       kExitBadCommand},
      {{L"--FolderExport", L"--src=" + P("in"), L"--dest=" + P("out"), L"--param=" + P("s.ini"),
        L"--quality=50"},
       kStartEmpty,
       {},
       {},
       kExitBadCommand},
      {{L"--FolderExport", L"--src=" + P("in"), L"--src=" + P("My Pictures"), L"--dest=" + P("out"),
        L"--param=" + P("s.ini")},
       kStartEmpty,
       {},
       {},
       kExitBadCommand},
      {{L"--FolderExport", L"--src=" + P("in"), L"--src=" + P("in"), L"--dest=" + P("out"),
        L"--param=" + P("s.ini")},
       kStartFolderExport,
       {},
       {P("in") + L"/", P("out") + L"/", P("s.ini")},
       0},
      {{L"--FileExport", L"--src=" + P("in"), L"--dest=" + P("out"), L"--param=" + P("s.ini")},
       kStartFileExport,
       {},
       {P("in"), P("out") + L"/", P("s.ini")},
       kExitBadCommand},
      {{L"--FolderExport", L"--src=" + P("in/c.jpg"), L"--dest=" + P("out"), L"--param=" + P("s.ini")},
       kStartFolderExport,
       {},
       {P("in/c.jpg") + L"/", P("out") + L"/", P("s.ini")},
       kExitBadCommand},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // A new result for every row, so that a mismatch belongs to this row alone.
    CmdLineResult r;
    EXPECT_EQ(ParseCommandLine(c.args, r), c.mode) << "case " << i;
    EXPECT_EQ(r.files.paths, c.paths) << "case " << i;
    if (c.mode == kStartImages) {
      EXPECT_EQ(r.files.currentIndex, 0);
    }
    // The guard also keeps the indexing below within bounds for rows without export parts.
    if (!c.exportParts.empty()) {
      EXPECT_EQ(r.exportRequest.source, c.exportParts[0]) << "case " << i;
      EXPECT_EQ(r.exportRequest.destination, c.exportParts[1]) << "case " << i;
      EXPECT_EQ(r.exportRequest.parameterFile, c.exportParts[2]) << "case " << i;
    }
    // Starting at 0 makes "no problems" equal to the 0 in the table.
    int worst = 0;
    for (const auto& p : r.problems) worst = std::max(worst, p.exitCode);
    EXPECT_EQ(worst, c.problemExit) << "case " << i;
  }
}

// The command line takes the photo types the folder export takes: those of the file-type service
// (JPEG, BMP, TIFF and PNG by default; what "OpenType" selects otherwise).
TEST_F(CommandLine, TakesTheFileTypeServicesTypes) {
  CmdLineResult r;
  EXPECT_EQ(ParseCommandLine({P("d.png"), P("a.JPG")}, r), kStartImages);
  EXPECT_EQ(r.files.paths, (std::vector<std::wstring>{P("d.png"), P("a.JPG")}));
  EXPECT_TRUE(r.problems.empty());

  // The settings go to disk before the profile is given their path. With this entry the service
  // offers only the two JPEG patterns, so d.png, accepted a moment ago, is now refused.
  std::ofstream(dir / "AppConfig.set") << "[PhotoSupport]\nOpenType=1\n";
  // Declared before the service built on it, and therefore destroyed after it.
  CAppAutoPtr<CProfileHelp> profile(new CProfileHelp());
  profile->Init(plat::Utf8ToWide(dir / "AppConfig.set"), plat::Utf8ToWide(dir / "user.set"), true);
  CAppAutoPtr<CFileExtService> service(new CFileExtService(profile.Get(), nullptr));
  // a.JPG still matches "*.jpg": letter case does not count.
  EXPECT_EQ(ParseCommandLine({P("d.png"), P("a.JPG")}, r, PhotoTypesOf(service.Get(), L"*.jpg;*.jpeg")),
            kStartImages);
  EXPECT_EQ(r.files.paths, std::vector<std::wstring>{P("a.JPG")});
  // ASSERT, because the next lines index the first problem.
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].exitCode, kExitBadCommand);
  EXPECT_EQ(r.problems[0].text, P("d.png") + L": not a photo this program opens (*.jpg;*.jpeg)");
  EXPECT_FALSE(std::filesystem::exists(dir / "user.set"));  // only read
  // An unknown option also gives kStartEmpty; what tells --version apart is its flag and the empty
  // problem list.
  EXPECT_TRUE(ParseCommandLine({L"--version"}, r) == kStartEmpty && r.wantsVersion && r.problems.empty());
}

TEST_F(CommandLine, RelativePhotoPathsBecomeAbsolute) {
  // The working folder belongs to the whole process, so it is saved here and put back before the
  // results are compared.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  CmdLineResult r;
  EXPECT_EQ(ParseCommandLine({L"a.JPG", L"in"}, r), kStartImages);
  // Must run while the temporary folder is still current, since relative paths are resolved at
  // this point. The running instance may have another working folder and could not resolve them
  // itself.
  const std::wstring handed = JoinCommandLine({L"in", L"./My Pictures/x.jpeg"});
  std::filesystem::current_path(cwd);
  EXPECT_EQ(r.files.paths, (std::vector<std::wstring>{P("a.JPG"), P("in")}));
  EXPECT_EQ(SplitCommandLine(handed), (std::vector<std::wstring>{P("in"), P("My Pictures/x.jpeg")}));
  EXPECT_TRUE(ParseCommandLine({L"--help"}, r) == kStartEmpty && r.wantsHelp);
}

// Every road with names outside ASCII (the test runs in the "C" locale, as a program does before
// it sets one).
TEST_F(CommandLine, NamesOutsideAscii) {
  for (const char* name :
       {"Ünïcödé.jpg", "Ωμέγα.JPG", "写真/照片.tiff", "😀 x.jpeg", "Στυλ.xml", "Στυλ 😀.ini"}) {
    const std::string path = dir / name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x";
  }
  // Replaces the "x" the loop above wrote to this file, as an ofstream truncates by default.
  std::ofstream(dir / "Στυλ.xml") << "<AssetFile><LocalFile FilePath=\"" + (dir / "Ωμέγα.JPG") +
                                         "\"/></AssetFile>";
  CmdLineResult r;
  EXPECT_EQ(ParseCommandLine({P("Ünïcödé.jpg"), P("写真/照片.tiff"), P("😀 x.jpeg")}, r), kStartImages);
  EXPECT_EQ(r.files.paths, (std::vector<std::wstring>{P("Ünïcödé.jpg"), P("写真/照片.tiff"), P("😀 x.jpeg")}));
  // The only photo is missing, so nothing is left to open and the mode falls to kStartEmpty.
  EXPECT_EQ(ParseCommandLine({P("Λείπει.jpg")}, r), kStartEmpty);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].text, L"photo not found: " + P("Λείπει.jpg"));
  EXPECT_EQ(ParseCommandLine({L"-AssetFilePath", P("Στυλ.xml")}, r), kStartAssetFile);
  EXPECT_EQ(r.files.paths, std::vector<std::wstring>{P("Ωμέγα.JPG")});
  // The test never creates this destination folder, yet no problem is expected: a destination need
  // not exist beforehand.
  EXPECT_EQ(ParseCommandLine({L"--FolderExport", L"--src=" + P("写真"), L"--dest=" + P("出力 😀"),
                              L"--param=" + P("Στυλ 😀.ini")},
                             r),
            kStartFolderExport);
  EXPECT_TRUE(r.problems.empty());
  EXPECT_EQ(SplitCommandLine(JoinCommandLine({P("Ωμέγα.JPG")})), std::vector<std::wstring>{P("Ωμέγα.JPG")});
}

// "--x y" must come back as one argument despite its space, and unlike a relative photo path it is
// not turned into an absolute one.
TEST_F(CommandLine, HandOverTextSplitsBackIntoTheArguments) {
  const std::vector<std::wstring> args = {P("a.JPG"), L"--x y"};
  EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args);
}

TEST_F(CommandLine, AssetFiles) {
  // The temporary stream closes at the end of its statement, so the file is complete before its
  // path is returned.
  auto write = [&](const char* name, const std::string& xml) {
    std::ofstream(dir / name) << xml;
    return P(name);
  };
  // Of the children, only the LocalFile nodes give paths. The attribute name may be in lower case,
  // and /z.jpg is listed although the test never creates it.
  const std::wstring three = write(
      "three.xml", "<AssetFile><CurrentFileIndex Index=\"5\"/><LocalFile FilePath=\"" + (dir / "a.JPG") +
                       "\"/><DLNAFile FilePath=\"/dlna.jpg\"/><LocalFile filepath=\"" + (dir / "b.tiff") +
                       "\"/><Other/><LocalFile FilePath=\"/z.jpg\" MediaType=\"3\"/></AssetFile>");
  // Index counts from 0: with two files, 1 selects the last. In three.xml the valid range is 0 to
  // 2, so 5 falls back to 0.
  const std::wstring second =
      write("second.xml",
            "<AssetFile><CurrentFileIndex Index=\"1\"/><LocalFile FilePath=\"/p.jpg\"/>"
            "<LocalFile FilePath=\"/q.jpg\"/></AssetFile>");
  const std::wstring dlna = write("dlna.xml", "<AssetFile><DLNAFile FilePath=\"/d.jpg\"/></AssetFile>");
  // The root element's name, unlike the attribute's, must match in letter case.
  const std::wstring wrongRoot = write("root.xml", "<assetfile><LocalFile FilePath=\"/p.jpg\"/></assetfile>");

  CmdLineResult r;
  EXPECT_EQ(ParseCommandLine({L"-AssetFilePath", three}, r), kStartAssetFile);
  EXPECT_EQ(r.files.paths, (std::vector<std::wstring>{P("a.JPG"), P("b.tiff"), L"/z.jpg"}));
  EXPECT_EQ(r.files.currentIndex, 0);  // 5 is past the end
  EXPECT_EQ(ParseCommandLine({L"-AssetFilePath", second}, r), kStartAssetFile);
  EXPECT_EQ(r.files.currentIndex, 1);
  // Only DLNA files: mode 0, no image scan.
  EXPECT_EQ(ParseCommandLine({L"-AssetFilePath", dlna, P("a.JPG")}, r), kStartEmpty);
  EXPECT_EQ(ParseCommandLine({L"-AssetFilePath", wrongRoot}, r), kStartEmpty);
  // A missing asset file goes on to the other roads, reported.
  EXPECT_EQ(ParseCommandLine({L"-AssetFilePath", P("none.xml"), P("a.JPG")}, r), kStartImages);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].exitCode, kExitMissingSource);

  CMBAssetFileParser parser;
  ASSERT_TRUE(parser.Open(three));
  auto node = parser.GetFirstFileNode();
  ASSERT_TRUE(node);
  // The walk also returns children that are not files, so a caller has to look at the kind of each
  // node.
  EXPECT_EQ(node->GetKind(), CMBAssetFileNode::Kind::Other);  // CurrentFileIndex
  node = parser.GetNextFileNode();
  // This LocalFile has no MediaType attribute, which reads as 0.
  EXPECT_EQ(node->GetMediaType(), 0);
  EXPECT_EQ(node->SetFileID(12), S_OK);
  EXPECT_EQ(node->GetFileID(), 12);
  parser.Close();
}

// An export source whose name is not UTF-8 (here Latin-1) reaches the program with its bad bytes
// replaced: it is not called missing, the line says why it cannot be opened.
TEST_F(CommandLine, AnExportSourceNamedInLatin1IsSaidForWhatItIs) {
  // The byte E9 would open a three-byte UTF-8 sequence, but a dot follows, so the name cannot be
  // valid UTF-8.
  const std::string latin1 = dir / "caf\xe9.jpg";
  std::ofstream(latin1) << "x";
  CmdLineResult r;
  ParseCommandLine(
      {L"--FileExport", plat::Utf8ToWide("--src=" + latin1), L"--dest=" + P("out"), L"--param=" + P("s.ini")},
      r);
  ASSERT_EQ(r.problems.size(), 1u);
  // The exit code is the one for a missing source; only the text tells the two cases apart.
  EXPECT_EQ(r.problems[0].exitCode, kExitMissingSource);
  const std::string text = plat::WideToUtf8(r.problems[0].text);
  EXPECT_EQ(text.find("not found"), std::string::npos) << text;
  EXPECT_NE(text.find("is not UTF-8 text"), std::string::npos) << text;
}

}  // namespace
