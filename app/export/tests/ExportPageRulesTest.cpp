// The export dialog's window-less rules, as tables.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/export/ExportPageRules.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
// The two conditions are nested because a preprocessor without __has_feature could not parse the
// inner one; without this macro the leak brackets further down compile to nothing.
#define LUMETRIX_LSAN 1
#endif
#endif

// POSIX leaves this declaration to the program; MakeLocale passes it on so the child process
// inherits the environment.
extern char** environ;

namespace {

using namespace MyApp;

TEST(ExportPageRules, TypedNamesLoseTheNineCharactersAndAreCut) {
  struct Case {
    std::wstring typed, want;
    bool changed;
  } cases[] = {
      {L"Trip", L"Trip", false},
      {L"a\"b*c/d:e<f>g?h\\i|j", L"abcdefghij", true},
      {L"..", L"..", false},
      {std::wstring(300, L'x'), std::wstring(kMaxNameChars, L'x'), false},
  };
  // The flag starts as the opposite of what is wanted, so a call that leaves it unwritten fails.
  // It reports removed characters only: 300 x's are cut to kMaxNameChars and it still reads false.
  for (const Case& c : cases) {
    bool changed = !c.changed;
    EXPECT_EQ(CleanNameText(c.typed, &changed), c.want);
    EXPECT_EQ(changed, c.changed);
  }
}

TEST(ExportPageRules, QualityBoxPresetsAndExampleNames) {
  struct Case {
    const wchar_t* typed;
    int32_t want;
    bool clamped;
  } cases[] = {
      {L"85", 85, false}, {L"150", 100, true}, {L"-4", 0, true}, {L"", 0, false}, {L"70abc", 70, false}};
  // Leading digits count and the rest is dropped, so "70abc" gives 70. Empty text gives 0 without
  // counting as clamped, unlike "-4", which is raised to 0.
  for (const Case& c : cases) {
    bool clamped = !c.clamped;
    EXPECT_EQ(ParseQualityText(c.typed, &clamped), c.want) << c.typed;
    EXPECT_EQ(clamped, c.clamped) << c.typed;
  }
  // The first three indexes ignore the second argument; only the custom index hands it back.
  EXPECT_EQ(QualityForIndex(0, 42), 100);
  EXPECT_EQ(QualityForIndex(1, 42), 85);
  EXPECT_EQ(QualityForIndex(2, 42), 60);
  EXPECT_EQ(QualityForIndex(kQualityCustomIndex, 42), 42);
  EXPECT_EQ(ExampleFileName(L"Trip", kFormatJpeg), L"Trip_1.jpg");
  EXPECT_EQ(ExampleFileName(L"", kFormatJpeg), L"Photoname.jpg");
  EXPECT_EQ(ExampleFileName(L"Trip", kFormatTiff), L"Trip_1.tiff");
}

TEST(ExportPageRules, SizeListAndOutputSize) {
  EXPECT_TRUE(SplitSizeList(L"").empty());
  // A closing semicolon adds no entry, but an empty one between two semicolons is kept, so the
  // entries after it hold their index.
  EXPECT_EQ(SplitSizeList(L"1;2;2048;"), (std::vector<std::wstring>{L"1", L"2", L"2048"}));
  EXPECT_EQ(SplitSizeList(L"1;;800"), (std::vector<std::wstring>{L"1", L"", L"800"}));
  const std::vector<std::wstring> sizes = {L"1", L"2", L"2048", L"nonsense"};
  using Size = std::pair<uint32_t, uint32_t>;
  EXPECT_EQ(ComputeResize(0, sizes, 1920, 1080), Size(0, 0));
  EXPECT_EQ(ComputeResize(1, sizes, 1920, 1080), Size(1920, 1080));
  // A plain number becomes both sides, whatever the photo's shape: 2048 gives 2048 x 2048 for 1920
  // x 1080. Text that is no number gives 0 x 0.
  EXPECT_EQ(ComputeResize(2, sizes, 1920, 1080), Size(2048, 2048));
  EXPECT_EQ(ComputeResize(3, sizes, 1920, 1080), Size(0, 0));
  EXPECT_EQ(ComputeResize(9, sizes, 1920, 1080), Size(0, 0));  // beyond the list: the photo's own size
}

TEST(ExportPageRules, DestinationStampMegabytesAndCover) {
  std::tm t{};
  // tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026.
  t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 8, t.tm_hour = 9, t.tm_min = 5;
  EXPECT_EQ(SubFolderStamp(t), L"202612080905");
  // The subfolder is added only when the second argument is 1 and the last is 0. A name of ".." is
  // dropped so the path cannot climb, and an empty base stays empty instead of becoming "/Trip/".
  EXPECT_EQ(DestinationFolder(L"/p/out", 1, L"Trip", 0), L"/p/out/Trip/");
  EXPECT_EQ(DestinationFolder(L"/p/out/", 0, L"Trip", 0), L"/p/out/");
  EXPECT_EQ(DestinationFolder(L"/p/out", 1, L"..", 0), L"/p/out/");
  EXPECT_EQ(DestinationFolder(L"/p/out", 1, L"Trip", 1), L"/p/out/");
  EXPECT_EQ(DestinationFolder(L"", 1, L"Trip", 0), L"");
  // 5242880 is exactly 5 x 1024 x 1024 and still gives 6, so this is not plain rounding up; zero
  // bytes give 1.
  EXPECT_EQ(SpaceUsedMegabytes(5242880), 6u);
  EXPECT_EQ(SpaceUsedMegabytes(0), 1u);
  // The index counts from 0, so 0 of 4 reads (0 + 1) / 4 = 25%. The last item gives no text, which
  // is why a single one never shows any.
  EXPECT_EQ(DeleteProgressText(0, 1), L"");
  EXPECT_EQ(DeleteProgressText(0, 4), L"25%");
  EXPECT_EQ(DeleteProgressText(2, 4), L"75%");
  EXPECT_EQ(DeleteProgressText(3, 4), L"");
  // The spare space is halved: (1366 - 1088) / 2 = 139 and (728 - 690) / 2 = 19. With one spare
  // pixel across and none down, the whole work area comes back, 1089 wide.
  EXPECT_EQ(CentreInWorkArea(0, 0, 1366, 728, 1088, 690), (CentredRect{139, 19, 1227, 709}));
  EXPECT_EQ(CentreInWorkArea(0, 0, 1089, 690, 1088, 690), (CentredRect{0, 0, 1089, 690}));
}

// Compiles a locale from the system's sources into `folder` (none of them need be installed).
bool MakeLocale(const std::string& source, const std::string& folder) {
  const std::string out = folder + "/" + source + ".UTF-8";
  std::string args[] = {"/usr/bin/localedef", "-i", source, "-f", "UTF-8", out};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                  args[4].data(), args[5].data(), nullptr};
  pid_t pid = -1;
  // posix_spawn returns the error number itself, so anything but 0 means there is no child to wait
  // for.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::exists(out);
}

TEST(ExportPageRules, TheSummaryDateIsWrittenAsTheLocaleWritesIt) {
  std::tm t{};
  // Day 31 cannot be read as a month, so a swapped order shows.
  t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 31;
  // No locale, the POSIX one and one this machine lacks: ISO, never the month first.
  for (const char* name : {"", "C", "POSIX", "C.UTF-8", "xx_YY.UTF-8"})
    EXPECT_EQ(LocalDateText(t, name), L"2026-12-31") << name;
  const char* tmp = std::getenv("TEST_TMPDIR");
  const std::filesystem::path folder =
      std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("locales-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The tool is looked for first, and the folder is removed here because GTEST_SKIP returns from
  // the test.
  if (!std::filesystem::exists("/usr/bin/localedef") || !MakeLocale("de_DE", folder) ||
      !MakeLocale("en_US", folder)) {
    std::filesystem::remove_all(folder);
    GTEST_SKIP() << "no locale sources to compile";
  }
  const char* before = std::getenv("LOCPATH");
  // Copied because setenv may invalidate what getenv returned; whether the pointer was null later
  // decides between restoring and unsetting.
  const std::string saved = before ? before : "";
  setenv("LOCPATH", folder.c_str(), 1);
#ifdef LUMETRIX_LSAN
  // The C library keeps the locale path of every locale it loaded from LOCPATH for the process's life.
  __lsan_disable();
#endif
  // Both locales must be loaded while LOCPATH points at the folder and before it is deleted.
  const std::wstring german = LocalDateText(t, "de_DE.UTF-8"), american = LocalDateText(t, "en_US.UTF-8");
#ifdef LUMETRIX_LSAN
  __lsan_enable();
#endif
  // The environment's order: LC_ALL over LC_TIME over LANG.
  const char* names[] = {"LC_ALL", "LC_TIME", "LANG"};
  // An unset variable and an empty one differ, so each is remembered apart and put back as it was.
  std::string kept[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr, kept[i] = v ? v : "";
  }
  // A value inherited here would outrank the two set next and hide LC_TIME winning over LANG.
  unsetenv("LC_ALL");
  setenv("LC_TIME", "de_DE.UTF-8", 1);
  setenv("LANG", "en_US.UTF-8", 1);
  const std::string fromTime = UserTimeLocale();
  setenv("LC_ALL", "C", 1);
  const std::string fromAll = UserTimeLocale();
  for (int i = 0; i < 3; ++i) had[i] ? setenv(names[i], kept[i].c_str(), 1) : unsetenv(names[i]);
  before ? setenv("LOCPATH", saved.c_str(), 1) : unsetenv("LOCPATH");
  std::filesystem::remove_all(folder);
  EXPECT_EQ(german, L"31.12.2026");
  EXPECT_EQ(american, L"12/31/2026");
  EXPECT_EQ(fromTime, "de_DE.UTF-8");
  EXPECT_EQ(fromAll, "C");
}

}  // namespace
