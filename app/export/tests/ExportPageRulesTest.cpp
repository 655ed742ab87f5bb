// The export dialog's window-less rules, as tables.
#include <gtest/gtest.h>

#include "app/export/ExportPageRules.h"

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
  for (const Case& c : cases) {
    bool clamped = !c.clamped;
    EXPECT_EQ(ParseQualityText(c.typed, &clamped), c.want) << c.typed;
    EXPECT_EQ(clamped, c.clamped) << c.typed;
  }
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
  EXPECT_EQ(SplitSizeList(L"1;2;2048;"), (std::vector<std::wstring>{L"1", L"2", L"2048"}));
  EXPECT_EQ(SplitSizeList(L"1;;800"), (std::vector<std::wstring>{L"1", L"", L"800"}));
  const std::vector<std::wstring> sizes = {L"1", L"2", L"2048", L"nonsense"};
  using Size = std::pair<uint32_t, uint32_t>;
  EXPECT_EQ(ComputeResize(0, sizes, 1920, 1080), Size(0, 0));
  EXPECT_EQ(ComputeResize(1, sizes, 1920, 1080), Size(1920, 1080));
  EXPECT_EQ(ComputeResize(2, sizes, 1920, 1080), Size(2048, 2048));
  EXPECT_EQ(ComputeResize(3, sizes, 1920, 1080), Size(0, 0));
  EXPECT_EQ(ComputeResize(9, sizes, 1920, 1080), Size(0, 0));  // beyond the list: the photo's own size
}

TEST(ExportPageRules, DestinationStampMegabytesAndCover) {
  std::tm t{};
  t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 8, t.tm_hour = 9, t.tm_min = 5;
  EXPECT_EQ(SubFolderStamp(t), L"202612080905");
  EXPECT_EQ(DestinationFolder(L"/p/out", 1, L"Trip", 0), L"/p/out/Trip/");
  EXPECT_EQ(DestinationFolder(L"/p/out/", 0, L"Trip", 0), L"/p/out/");
  EXPECT_EQ(DestinationFolder(L"/p/out", 1, L"..", 0), L"/p/out/");
  EXPECT_EQ(DestinationFolder(L"/p/out", 1, L"Trip", 1), L"/p/out/");
  EXPECT_EQ(DestinationFolder(L"", 1, L"Trip", 0), L"");
  EXPECT_EQ(SpaceUsedMegabytes(5242880), 6u);
  EXPECT_EQ(SpaceUsedMegabytes(0), 1u);
  EXPECT_EQ(DeleteProgressText(0, 1), L"");
  EXPECT_EQ(DeleteProgressText(0, 4), L"25%");
  EXPECT_EQ(DeleteProgressText(2, 4), L"75%");
  EXPECT_EQ(DeleteProgressText(3, 4), L"");
  EXPECT_EQ(CentreInWorkArea(0, 0, 1366, 728, 1088, 690), (CentredRect{139, 19, 1227, 709}));
  EXPECT_EQ(CentreInWorkArea(0, 0, 1089, 690, 1088, 690), (CentredRect{0, 0, 1089, 690}));
}

}  // namespace
