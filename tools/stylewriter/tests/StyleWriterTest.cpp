// The style writer: descriptions read or refused with their line, the template bytes of a record,
// and the shipped styles as their descriptions give them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/stylewriter/StyleText.h"

namespace {

namespace fs = std::filesystem;
using style::ParseDescription;
using style::StyleDescription;
using style::WriteTemplate;

StyleDescription Parse(const std::string& text, const std::string& base = "") {
  StyleDescription d;
  std::string error;
  EXPECT_TRUE(ParseDescription(text, base, "test.txt", &d, &error)) << error;
  return d;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return out;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(StyleDescription, BadLinesAreRefusedWithTheirLineNumber) {
  struct Case {
    const char* text;
    const char* message;  // "test.txt:<line>: ..."
  } cases[] = {
      {"# comment\n\nglitter on 40\n", "test.txt:3: unknown effect \"glitter\""},
      {"soften\n", "test.txt:1: soften: expected a status: on, off or keep"},
      {"soften yes 40\n", "test.txt:1: bad status \"yes\" (on, off or keep)"},
      {"soften on 140\n", "test.txt:1: level 140 outside 0-100"},
      {"soften on 40 50\n", "test.txt:1: the level comes once, right after the status"},
      {"deblemish on 40\n", "test.txt:1: deblemish takes no level"},
      {"soften on 40 #FF0000\n", "test.txt:1: soften takes no colour"},
      {"lipstick on 40 #FF00\n", "test.txt:1: bad colour \"#FF00\" (expected #RRGGBB)"},
      {"lipstick on 40 #FF0000 #00FF00\n", "test.txt:1: lipstick takes at most 1 colour"},
      {"blush on 40 #111111 #222222 #333333 #444444 #555555\n", "test.txt:1: blush takes at most 4 colours"},
      {"soften on 10\nsoften off\n", "test.txt:2: soften already given on line 1"},
      {"lipstick on 40 image a.png\n", "test.txt:1: lipstick has no model"},
      {"eyebrow on 40 point 3\n", "test.txt:1: bad point \"3\" (expected <x>,<y>)"},
      {"eyebrow on 40 name\n", "test.txt:1: name: expected a value"},
      {"eyebrow on 40 name abcdefghijabcdefghijabcdefghijXY\n",
       "test.txt:1: model name longer than 31 bytes"},
      {"eyebrow on 40 image missing.png\n", "test.txt:1: cannot read missing.png"},
      {"style\n", "test.txt:1: style: expected a name"},
      {"style A\nstyle B\n", "test.txt:2: the style is named twice"},
      {"soften on 40 sparkly\n", "test.txt:1: unexpected \"sparkly\""},
  };
  for (const Case& c : cases) {
    StyleDescription d;
    std::string error;
    EXPECT_FALSE(ParseDescription(c.text, "", "test.txt", &d, &error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
  }
  StyleDescription d;
  std::string error;
  EXPECT_FALSE(ParseDescription("style " + std::string(64, 'n') + "\n", "", "test.txt", &d, &error));
  EXPECT_EQ(error, "test.txt:1: style name longer than 63 bytes");
}

TEST(StyleDescription, ModelsFromUndecodedSlotsTakePlanesOrBlobOnly) {
  const fs::path dir = fs::temp_directory_path() / ("stylewriter-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "pattern.bin", std::ios::binary) << "pattern";
  StyleDescription d;
  std::string error;
  EXPECT_FALSE(ParseDescription("lip-tattoo on 40 image pattern.bin\n", dir.string(), "t", &d, &error));
  EXPECT_EQ(error, "t:1: lip-tattoo models are read without a decoder: use planes or blob");
  EXPECT_FALSE(
      ParseDescription("eyebrow on 40 image pattern.bin blob pattern.bin\n", dir.string(), "t", &d, &error));
  EXPECT_EQ(error, "t:1: image/scrambled, planes and blob exclude each other");
  EXPECT_TRUE(ParseDescription("lip-tattoo on 40 blob pattern.bin\n", dir.string(), "t", &d, &error))
      << error;
  ASSERT_EQ(d.records.size(), 1u);
  EXPECT_EQ(d.records[0].model.blob, std::vector<uint8_t>({'p', 'a', 't', 't', 'e', 'r', 'n'}));
  fs::remove_all(dir);
}

TEST(StyleTemplate, RecordsAreLaidOutWordByWord) {
  // Name first, unpadded; the teeth record right after it although written last; a colour record
  // without a colour carries one "keep" colour; a model record its points, kind and name tag.
  const StyleDescription d = Parse(
      "style Ab\n"
      "lipstick on 40 #C03040\n"
      "eyebrow keep point 1,2 name br\n"
      "blush on\n"
      "teeth off 20\n");
  std::vector<uint8_t> want = Words({29, 2});
  want.push_back('A'), want.push_back('b');
  for (const auto& part : {Words({4, 2, 20, 0, 0, 0}), Words({21, 1, 40, 0, 0, 1, 0x4030C0}),
                           Words({10, 0, 0xFFFFFFFF, 1, 1, 2, 0, 1, 0xFFFFFFFF, 4, 2}),
                           Words({'b' | 'r' << 8}), Words({20, 1, 0xFFFFFFFF, 0, 0, 1, 0xFFFFFFFF})})
    want.insert(want.end(), part.begin(), part.end());
  EXPECT_EQ(WriteTemplate(d), want);
}

TEST(StyleTemplate, ShippedStylesAreWhatTheirDescriptionsGive) {
  const fs::path folder = LUMETRIX_STYLES;
  int32_t checked = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".txt") continue;
    const std::vector<uint8_t> text = ReadBytes(entry.path());
    StyleDescription d;
    std::string error;
    ASSERT_TRUE(ParseDescription(std::string(text.begin(), text.end()), folder.string(),
                                 entry.path().string(), &d, &error))
        << error;
    fs::path cng = entry.path();
    cng.replace_extension(".cng");
    EXPECT_EQ(ReadBytes(cng), WriteTemplate(d)) << cng << " is stale: run tools/stylewriter/regenerate.sh";
    EXPECT_FALSE(d.name.empty()) << entry.path();
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
