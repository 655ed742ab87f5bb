// How the editor finds the filter: the real module in a plug-in folder of the test's own, found by the
// resources it exports among files that are no filters, listed with what its property list and
// terminology say, and loaded by the entry point they name; property lists that are cut short or do
// not describe a filter are refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "platform/tests/TempDir.h"
#include "tools/filterhost/FilterCatalog.h"
#include "tools/filterhost/FilterHost.h"

namespace filterhost {
namespace {

namespace fs = std::filesystem;

TEST(FilterCatalog, TheModuleIsFoundInItsFolderAndListedByItsResources) {
  plat::test::TempDir dir;
  const fs::path plugins = dir / "Plug-ins";
  fs::create_directories(plugins / "Velmora");
  fs::create_directories(plugins / "deep" / "deeper");
  fs::copy_file(SHELL_MODULE, plugins / "Velmora" / "LumetrixPlusShell64.so");
  fs::copy_file(SHELL_MODULE, plugins / "deep" / "deeper" / "LumetrixPlusShell64.so");  // too deep
  std::ofstream(plugins / "notes.so") << "no module at all";                            // never loaded
  std::ofstream(plugins / "fake.so") << std::string("names PSPluginResources\0 but is no module", 42);
  fs::copy_file(STANDIN_EDITION, plugins / "Velmora" / "edition.so");  // a module, exporting nothing of it

  std::vector<std::string> others;
  const std::vector<FilterListing> filters = FindFilters(plugins.string(), &others);
  ASSERT_EQ(filters.size(), 1u);
  const FilterListing& f = filters[0];
  EXPECT_EQ(f.module, (plugins / "Velmora" / "LumetrixPlusShell64.so").string());
  EXPECT_EQ(f.name, "Lumetrix+...");
  EXPECT_EQ(f.category, "Velmora");
  EXPECT_EQ(f.entryPoint, "ENTRYPOINT");
  EXPECT_EQ(f.version, 4u << 16);
  EXPECT_TRUE(f.TakesMode(kModeRGBColor));
  for (int16_t m : {kModeBitmap, kModeGrayScale, kModeIndexedColor, kModeCMYKColor, int16_t{-1}, int16_t{16}})
    EXPECT_FALSE(f.TakesMode(m)) << m;
  EXPECT_EQ(f.uniqueKey, "606EF682-62F8-4f65-8AA3-7498642B882E");
  EXPECT_EQ(f.enable.rfind("in (PSHOP_ImageMode", 0), 0u) << f.enable;
  EXPECT_EQ(f.event, "Lumetrix+");
  ASSERT_EQ(f.parameters.size(), 1u);
  EXPECT_EQ(f.parameters[0].first, PSFourCharCode("Path"));
  EXPECT_EQ(f.parameters[0].second, "parameter file name");
  // The fake is looked at and refused; the text file and the edition are never taken for filters.
  ASSERT_EQ(others.size(), 1u);
  EXPECT_NE(others[0].find("fake.so: cannot be loaded"), std::string::npos) << others[0];

  // The editor loads the filter by the entry point its listing names.
  FilterHost host;
  std::string error;
  ASSERT_TRUE(host.Load(f.module, &error)) << error;
  EXPECT_EQ(host.filter.name, "Lumetrix+...");
  EXPECT_FALSE(host.Load(STANDIN_EDITION, &error));
  EXPECT_NE(error.find("exports no plug-in resources"), std::string::npos) << error;
}

TEST(FilterCatalog, BrokenOrForeignPropertyListsAreRefused) {
  plat::ModuleHandle module = plat::ModuleLoad(SHELL_MODULE);
  ASSERT_NE(module, nullptr);
  auto resources = reinterpret_cast<PSPluginResourcesProc>(plat::ModuleSymbol(module, kPluginResourcesName));
  ASSERT_NE(resources, nullptr);
  int32_t count = 0;
  const PSPluginResource* list = resources(&count);
  ASSERT_EQ(count, 2);
  ASSERT_EQ(list[0].type, PSFourCharCode("PIPL"));
  ASSERT_EQ(list[1].type, PSFourCharCode("AETE"));
  const std::vector<uint8_t> pipl(list[0].data, list[0].data + list[0].size);
  const std::vector<uint8_t> aete(list[1].data, list[1].data + list[1].size);
  FilterListing whole;
  std::string why;
  ASSERT_TRUE(ReadPropertyList(pipl.data(), pipl.size(), &whole, &why)) << why;
  ASSERT_TRUE(ReadTerminology(aete.data(), aete.size(), &whole, &why)) << why;

  // Another kind of plug-in: its kind code ('8BFM', stored backwards) made '8BXM'.
  std::vector<uint8_t> other = pipl;
  const std::string filterKind = "MFB8";
  auto at = std::search(other.begin(), other.end(), filterKind.begin(), filterKind.end());
  ASSERT_NE(at, other.end());
  at[1] = 'X';
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  const Case lists[] = {
      {"empty", {}, "not a property list"},
      {"cut inside a property", std::vector<uint8_t>(pipl.begin(), pipl.begin() + 40),
       "ends inside a property"},
      {"another kind", other, "not a filter"},
  };
  for (const Case& c : lists) {
    FilterListing f;
    why.clear();
    EXPECT_FALSE(ReadPropertyList(c.bytes.data(), c.bytes.size(), &f, &why)) << c.what;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
  }
  // A terminology cut anywhere before its one parameter ends is refused.
  for (size_t cut : {size_t{0}, size_t{9}, aete.size() / 2, aete.size() - 12}) {
    FilterListing f;
    EXPECT_FALSE(ReadTerminology(aete.data(), cut, &f, &why)) << cut;
  }
}

}  // namespace
}  // namespace filterhost
