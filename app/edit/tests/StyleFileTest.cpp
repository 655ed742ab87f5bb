#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/edit/EditResLoader.h"
#include "app/edit/StyleFile.h"
#include "foundation/AppEventServBase.h"
#include "platform/tests/TempDir.h"
#include "platform/tests/TrashHome.h"

namespace {

using namespace MyApp;

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Mentions(const StyleFileFindings& f, const std::string& part) {
  for (const auto& line : f)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

TEST(IniParser, RefusedSyntaxAsATable) {
  plat::test::TempDir dir;
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"[CustomInfo]\nStyleType=1\n[CustomInfo]\nActionID=3\n", false},  // section twice
      {"[SkinClean]\nenable=1\nEnable=0\n", false},                      // key twice, ignoring case
      {"Enable=1\n[SkinClean]\n", false},                                // key before a section
      {"[SkinClean\nEnable=1\n", false},                                 // no "]"
      {"[SkinClean]\n=1\n", false},                                      // "=" first
      {"[SkinClean]\nEnable\n", false},                                  // no "="
      {"; note\n# note\n\n[ SkinClean ]\n  Intensity  =  70 \r\n", true},
  };
  for (const Case& c : cases) {
    Write(dir / "s.ini", c.text);
    CMyIniParser2 ini(true);
    EXPECT_EQ(ini.Load(dir / "s.ini"), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(ini.GetInt("skinclean", "INTENSITY", 0), 70);
    }
  }
  tagStyleParam b = tagStyleParam::MakeDefault();
  StyleFileHeader h;
  StyleFileFindings f;
  Write(dir / "bad.ini", "[CustomInfo]\nStyleType=0\nEnable=1\n[CustomInfo]\n");
  EXPECT_FALSE(ReadStyleFile(dir / "bad.ini", &b, &h, &f));
  EXPECT_TRUE(Mentions(f, "line 4")) << f[0];
  EXPECT_EQ(b.lipstickColor, kDefaultLipstickColor);  // nothing read
}

TEST(StyleFile, RoundTripKeepsTheBlockAndForeignKeys) {
  plat::test::TempDir dir;
  tagStyleParam b{};
  b.enableSkin = b.enableMakeup = 1;
  b.skinCleanEnable = 1, b.skinCleanIntensity = 42;
  b.skinToneColor = 0x123456;
  b.blushEnable = 1, b.blushColorCount = 3, b.blushColors[0] = 0xFF, b.blushColors[1] = 0xFF00,
  b.blushColors[2] = 0xFF0000;
  std::strcpy(b.blushTemplate, "0123456789012345678901234567890");  // 31 characters
  b.eyeShadowColorCount = 1, b.eyeShadowColors[0] = 0xBAA8FF;
  b.lipstickColor = 0xBAA8FF, b.lipGlossEnable = 0;
  StyleFileHeader h;
  h.styleType = 0, h.actionId = 9005, h.customName = L"Mine";
  Write(dir / "s.ini", "[CustomInfo]\nRESID=IDS_KEEP\n[Extra]\nA=1\n");
  ASSERT_TRUE(WriteStyleFile(dir / "s.ini", b, h));
  const std::string text = Read(dir / "s.ini");
  EXPECT_NE(text.find("RESID=IDS_KEEP"), std::string::npos);
  EXPECT_NE(text.find("[Extra]\nA=1\n[ParamsEnable]"), std::string::npos);  // old sections first
  EXPECT_NE(text.find("Color_2=#0000ff"), std::string::npos);
  EXPECT_NE(text.find("[Lipstick]\nEnable=0\nIntensity=0\nColor=#ffa8ba\nGlossEnable=0"), std::string::npos);

  tagStyleParam r = tagStyleParam::MakeDefault();
  StyleFileHeader rh;
  StyleFileFindings f;
  ASSERT_TRUE(ReadStyleFile(dir / "s.ini", &r, &rh, &f));
  EXPECT_EQ(std::memcmp(&r, &b, sizeof(b)), 0);
  EXPECT_EQ(rh.styleType, 0);
  EXPECT_EQ(rh.actionId, 9005);
  EXPECT_EQ(rh.customName, L"Mine");
  EXPECT_EQ(rh.resId, "IDS_KEEP");
  EXPECT_TRUE(Mentions(f, "[Extra]"));

  // A count that drops leaves the old colour lines; only the first is read back.
  b.blushColorCount = 1;
  ASSERT_TRUE(WriteStyleFile(dir / "s.ini", b, h));
  EXPECT_NE(Read(dir / "s.ini").find("Color_2=#0000ff"), std::string::npos);
  ASSERT_TRUE(ReadStyleFile(dir / "s.ini", &r, &rh));
  EXPECT_EQ(r.blushColorCount, 1);
  EXPECT_EQ(r.blushColors[1], 0);
}

TEST(StyleFile, OutsideInputIsCappedAndReported) {
  plat::test::TempDir dir;
  Write(dir / "s.ini",
        "[CustomInfo]\nStyleType=1\nColour=red\n"
        "[Blush]\nEnable=1\nColorNum=9\nColor_0=#010203\nColor_3=#040506\nColor_8=#ffffff\n"
        "Intensity=250\nTemplate=../../etc/passwd\n"
        "[EyeShadow]\nColorNum=-3\nColor_0=#ffffff\n"
        "[SkinClean]\nIntensity=-99999999999\n"
        "[Sparkle]\nLevel=3\n");
  tagStyleParam b = tagStyleParam::MakeDefault();
  StyleFileHeader h;
  StyleFileFindings f;
  ASSERT_TRUE(ReadStyleFile(dir / "s.ini", &b, &h, &f));
  EXPECT_EQ(b.blushColorCount, 4);
  EXPECT_EQ(b.blushColors[0], 0x030201);
  EXPECT_EQ(b.blushColors[3], 0x060504);
  EXPECT_EQ(b.blushIntensity, 100);
  EXPECT_EQ(b.blushTemplate[0], '\0');
  EXPECT_EQ(b.eyeShadowColorCount, 0);
  EXPECT_EQ(b.eyeShadowColors[0], 0);
  EXPECT_EQ(b.skinCleanIntensity, 0);
  for (const char* part :
       {"Blush/ColorNum 9", "Blush/Intensity 250", "Blush/Template", "EyeShadow/ColorNum -3",
        "SkinClean/Intensity -2147483648", "[Sparkle]", "CustomInfo/Colour"})
    EXPECT_TRUE(Mentions(f, part)) << part;

  Write(dir / "big.ini", std::string(kMaxStyleFileBytes + 1, ';'));
  EXPECT_FALSE(ReadStyleFile(dir / "big.ini", &b, &h, &f));
  EXPECT_FALSE(ReadStyleFile(dir / "none.ini", &b, &h, &f));
}

// 100,000 keys in 900 KB, as a parameter file may hold: read in linear time (a parse that looks
// each key up among those before it takes minutes here), the known keys still found, and the
// unknown ones named a few at a time rather than one finding each.
TEST(StyleFile, ManyKeysReadInLinearTimeAndAreCountedNotListed) {
  plat::test::TempDir dir;
  std::string text = "[SkinClean]\nIntensity=42\nK0=0\n";
  for (int i = 1; i < 100000; ++i) text += "K" + std::to_string(i) + "=1\n";
  ASSERT_LT(text.size(), kMaxStyleFileBytes);
  Write(dir / "many.ini", text);
  tagStyleParam b = tagStyleParam::MakeDefault();
  StyleFileHeader h;
  StyleFileFindings f;
  ASSERT_TRUE(ReadStyleFile(dir / "many.ini", &b, &h, &f));
  EXPECT_EQ(b.skinCleanIntensity, 42);
  ASSERT_EQ(f.size(), kMaxUnknownNamed + 1);
  EXPECT_TRUE(Mentions(f, "SkinClean/K0 ignored"));
  EXPECT_TRUE(Mentions(f, std::to_string(100000 - kMaxUnknownNamed) + " more unknown sections and keys"));
  // A key named twice is still refused, whatever the letter case.
  Write(dir / "twice.ini", "[SkinClean]\nIntensity=1\nINTENSITY=2\n");
  EXPECT_FALSE(ReadStyleFile(dir / "twice.ini", &b, &h, &f));
}

TEST(StyleFile, MissingKeysTakeTheirDefaults) {
  plat::test::TempDir dir;
  Write(dir / "s.ini", "[SkinClean]\nEnable=1\n");
  tagStyleParam b = tagStyleParam::MakeDefault();
  StyleFileHeader h;
  ASSERT_TRUE(ReadStyleFile(dir / "s.ini", &b, &h));
  EXPECT_EQ(h.styleType, kStyleTypeUnknown);
  EXPECT_EQ(h.actionId, kFirstCustomActionId);
  EXPECT_EQ(b.skinCleanIntensity, 50);
  EXPECT_EQ(b.lipGlossEnable, 1);
  EXPECT_EQ(b.lipstickColor, 0);  // read from the file: no key, no colour
}

TEST(EditResLoader, CustomStylesByNameAndWindowlessWait) {
  plat::test::TempDir dir;
  CAppAutoPtr<CLumetrixEditResLoader> loader(
      new CLumetrixEditResLoader(EditResPaths{dir.path() + "/", dir.path() + "/"}, nullptr));
  loader->Init(1);
  loader->LoadFeatureMode();  // what the template task does; it sets the loaded event
  EXPECT_EQ(loader->WaitLoaded(), 1);
  CCfgTemplateArray* array = nullptr;
  EXPECT_EQ(loader->GetTemplateArray(9, &array), E_FAIL);
  EXPECT_EQ(loader->GetTemplateArray(-1, &array), E_FAIL);
  ASSERT_EQ(loader->GetTemplateArray(8, &array), S_OK);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->GetCount(), 0);
  array->Release();

  tagStyleParam b = tagStyleParam::MakeDefault();
  CStyleResource* first = nullptr;
  ASSERT_EQ(loader->CreateCustomStyle(L"Mine", dir / "9001.ini", &b, &first, 9001), S_OK);
  CStyleResource* second = nullptr;
  ASSERT_EQ(loader->CreateCustomStyle(L"MINE", dir / "9002.ini", &b, &second, 9002), S_OK);
  EXPECT_EQ(loader->StyleCount(), 1u);  // the same name replaces the entry; both files stay
  EXPECT_TRUE(std::filesystem::exists(dir / "9001.ini"));
  CStyleResource* found = nullptr;
  ASSERT_EQ(loader->FindStyleByName(&found, L"mine"), S_OK);
  EXPECT_EQ(found, second);
  found->Release();

  CStyleResource* loaded = nullptr;
  ASSERT_EQ(loader->LoadStyleFile(dir / "9001.ini", &loaded), 1);
  EXPECT_EQ(loaded->GetStyleType(), kStyleTypeCustom);
  EXPECT_EQ(loaded->GetActionId(), 9001);
  std::vector<CAppAutoPtr<CStyleResource>> custom;
  loader->GetStylesByType(kStyleTypeCustom, &custom);
  EXPECT_EQ(custom.size(), 2u);
  EXPECT_EQ(loader->DeleteStyle(L"Mine"), S_OK);  // exactly that name: the loaded 9001.ini
  EXPECT_FALSE(std::filesystem::exists(dir / "9001.ini"));
  EXPECT_TRUE(std::filesystem::exists(dir / "9002.ini"));
  loaded->Release();
  first->Release();
  second->Release();
  loader->Exit();
}

// The number of files in the test's trash.
size_t Trashed() {
  std::error_code ec;
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(plat::test::TrashHome::Trash() + "/files", ec);
       !ec && it != std::filesystem::directory_iterator(); ++it)
    ++n;
  return n;
}

// A preset "Natural" beside a custom "natural": deleting the custom one (by its object, or by its
// exact name) moves its file to the trash and leaves the preset and its file alone.
TEST(EditResLoader, DeletingAStyleTakesExactlyThatOneToTheTrash) {
  const std::string root = plat::test::TrashHome::Root() + "/styles";
  std::filesystem::create_directories(root);
  CAppAutoPtr<CLumetrixEditResLoader> loader(
      new CLumetrixEditResLoader(EditResPaths{root + "/", root + "/"}, nullptr));
  tagStyleParam b = tagStyleParam::MakeDefault();
  Write(root + "/natural-preset.ini", "[SkinClean]\nEnable=1\n");
  StyleFileHeader preset;
  preset.styleType = kStyleTypePreset;
  preset.customName = L"Natural";
  ASSERT_EQ(loader->AddStyleRecord(root + "/natural-preset.ini", b, preset, nullptr), 1);
  for (const wchar_t* byName : {L"natural", L""}) {
    // Loaded from its file at the start, after the presets.
    Write(root + "/9001.ini", "[SkinClean]\nEnable=1\n");
    StyleFileHeader mine;
    mine.styleType = kStyleTypeCustom;
    mine.customName = L"natural";
    CStyleResource* custom = nullptr;
    ASSERT_EQ(loader->AddStyleRecord(root + "/9001.ini", b, mine, &custom), 1);
    CAppAutoPtr<CStyleResource> held;
    held.Attach(custom);
    ASSERT_EQ(loader->StyleCount(), 2u);
    const size_t before = Trashed();
    if (*byName)
      EXPECT_EQ(loader->DeleteStyle(byName), S_OK);
    else
      EXPECT_EQ(loader->DeleteStyle(held.Get()), S_OK);
    EXPECT_EQ(loader->StyleCount(), 1u);
    EXPECT_FALSE(std::filesystem::exists(root + "/9001.ini"));
    // In the trash (one more file there; a second of the name is stored under a name of its own).
    EXPECT_EQ(Trashed(), before + 1);
    EXPECT_TRUE(std::filesystem::exists(root + "/natural-preset.ini"));
    CStyleResource* found = nullptr;
    ASSERT_EQ(loader->FindStyleByName(&found, L"Natural"), S_OK);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetStyleType(), kStyleTypePreset);
    found->Release();
  }
  // A file the trash refuses keeps its style listed, and says why.
  CStyleResource* custom = nullptr;
  ASSERT_EQ(loader->CreateCustomStyle(L"kept", root + "/9002.ini", &b, &custom, 9002), S_OK);
  CAppAutoPtr<CStyleResource> held;
  held.Attach(custom);
  std::string why;
  {
    plat::test::BlockedTrash blocked;
    EXPECT_EQ(loader->DeleteStyle(held.Get(), &why), E_FAIL);
  }
  EXPECT_FALSE(why.empty());
  EXPECT_TRUE(std::filesystem::exists(root + "/9002.ini"));
  EXPECT_EQ(loader->StyleCount(), 2u);
}

// The names in a folder.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `save` in a child under a file-size limit of `limit` bytes; SIGXFSZ ignored (the write fails
// with EFBIG, as on a full disk) or left to kill the child mid-write. The child's exit: its code, or
// 128 + the signal.
int InChildUnderSizeLimit(rlim_t limit, bool killed, const std::function<bool()>& save) {
  const pid_t child = fork();
  if (child == 0) {
    if (!killed) signal(SIGXFSZ, SIG_IGN);
    struct rlimit r {
      limit, limit
    };
    setrlimit(RLIMIT_FSIZE, &r);
    _exit(save() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A style file appears under its name only whole: on a full disk the save fails and leaves neither
// a file under the name nor a temporary one, an existing file keeps its content, and a save killed
// mid-write leaves nothing under the name either.
TEST(StyleFile, ASaveThatCannotFinishLeavesNothingUnderItsName) {
  plat::test::TempDir dir;
  const tagStyleParam b = tagStyleParam::MakeDefault();
  StyleFileHeader h;
  h.styleType = kStyleTypeCustom;
  h.customName = L"Full";
  const std::string path = dir / "9001.ini";
  EXPECT_EQ(InChildUnderSizeLimit(64, false, [&] { return WriteStyleFile(path, b, h); }), 1);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
  // An existing style keeps its content.
  ASSERT_TRUE(WriteStyleFile(path, b, h));
  std::ifstream before(path);
  const std::string old((std::istreambuf_iterator<char>(before)), {});
  ASSERT_GT(old.size(), 64u);
  h.customName = L"Changed";
  EXPECT_EQ(InChildUnderSizeLimit(64, false, [&] { return WriteStyleFile(path, b, h); }), 1);
  std::ifstream after(path);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), old);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"9001.ini"});
  // Killed mid-write (the limit's signal): nothing under the new name.
  EXPECT_EQ(InChildUnderSizeLimit(64, true, [&] { return WriteStyleFile(dir / "9002.ini", b, h); }),
            128 + SIGXFSZ);
  EXPECT_FALSE(std::filesystem::exists(dir / "9002.ini"));
}

// Loading styles skips empty and torn files (a line each says so) and removes the temporary files of
// saves whose process is gone; whole styles load.
TEST(EditResLoader, EmptyAndTornStyleFilesAreSkippedWithALine) {
  plat::test::TempDir dir;
  const std::string custom = dir.path() + "/custom/";
  std::filesystem::create_directories(custom);
  const tagStyleParam b = tagStyleParam::MakeDefault();
  StyleFileHeader h;
  h.styleType = kStyleTypeCustom;
  h.customName = L"Whole";
  ASSERT_TRUE(WriteStyleFile(custom + "9001.ini", b, h));
  Write(custom + "9002.ini", "");
  Write(custom + "9003.ini", "[CustomInfo]\nStyleType=0\nCustomNa");
  // A save killed mid-write.
  h.customName = L"Killed";
  EXPECT_EQ(InChildUnderSizeLimit(64, true, [&] { return WriteStyleFile(custom + "9004.ini", b, h); }),
            128 + SIGXFSZ);
  CAppAutoPtr<CLumetrixEditResLoader> loader(
      new CLumetrixEditResLoader(EditResPaths{dir.path() + "/", custom}, nullptr));
  loader->LoadStyleRes();
  EXPECT_EQ(loader->StyleCount(), 1u);
  const std::vector<std::string> skipped = loader->SkippedStyleFiles();
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_NE(skipped[0].find("9002.ini"), std::string::npos) << skipped[0];
  EXPECT_NE(skipped[0].find("empty"), std::string::npos) << skipped[0];
  EXPECT_NE(skipped[1].find("9003.ini"), std::string::npos) << skipped[1];
  EXPECT_EQ(Names(custom), (std::vector<std::string>{"9001.ini", "9002.ini", "9003.ini"}));
}

// An event service that delivers on the test's own thread when pumped.
class PumpedCentre final : public CAppEventServBase {
 public:
  HRESULT PostEvent(int32_t id, uint32_t wparam, uint32_t lparam, CAppEventParam* param) override {
    AppEventRecord r;
    r.id = id;
    r.wparam = wparam;
    r.lparam = lparam;
    r.param = param;
    EnqueueEvent(r, false);
    return S_OK;
  }
};

// Listeners of the style list: registered once each, told by id; either change event tells the
// listeners of the style list's id; the background style load announces its end.
TEST(EditResLoader, ChangeListenersAreToldOfTheStyleList) {
  plat::test::TempDir dir;
  CAppAutoPtr<PumpedCentre> centre(new PumpedCentre());
  CAppAutoPtr<CLumetrixEditResLoader> loader(
      new CLumetrixEditResLoader(EditResPaths{dir.path() + "/", dir.path() + "/"}, nullptr));
  loader->SetEventCentre(centre.Get());
  loader->Init(0);
  std::vector<std::string> heard;
  CAppAutoPtr<CStyleListListener> styles(new CStyleListListener([&] { heard.push_back("styles"); }));
  CAppAutoPtr<CStyleListListener> custom(new CStyleListListener([&] { heard.push_back("custom"); }));
  const auto a = styles->Record(MSGWND_EVENT_STYLES_CHANGED);
  const auto b = custom->Record(MSGWND_EVENT_CUSTOM_STYLES_CHANGED);
  EXPECT_EQ(loader->AddChangeCallback(nullptr), E_FAIL);
  EXPECT_EQ(loader->AddChangeCallback(&a), S_OK);
  EXPECT_EQ(loader->AddChangeCallback(&a), S_OK);  // listed once
  EXPECT_EQ(loader->AddChangeCallback(&b), S_OK);
  const CLumetrixEditResLoader::tagNotifyCallback empty{nullptr, nullptr, MSGWND_EVENT_STYLES_CHANGED};
  EXPECT_EQ(loader->AddChangeCallback(&empty), S_OK);

  loader->NotifyChanged(MSGWND_EVENT_CUSTOM_STYLES_CHANGED);
  EXPECT_EQ(heard, (std::vector<std::string>{"custom"}));
  heard.clear();
  for (int32_t id : {MSGWND_EVENT_STYLES_CHANGED, MSGWND_EVENT_CUSTOM_STYLES_CHANGED}) {
    centre->PostEvent(id, 0, 0, nullptr);
    while (centre->PumpEvents()) {
    }
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"styles", "styles"}));
  heard.clear();
  loader->LoadStyleRes();
  while (centre->PumpEvents()) {
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"styles"}));

  heard.clear();
  EXPECT_EQ(loader->RemoveChangeCallback(&a), S_OK);
  EXPECT_EQ(loader->RemoveChangeCallback(&a), E_FAIL);
  loader->NotifyChanged(MSGWND_EVENT_STYLES_CHANGED);
  EXPECT_TRUE(heard.empty());
  loader->Exit();  // lets the rest go and stops observing
  centre->PostEvent(MSGWND_EVENT_STYLES_CHANGED, 0, 0, nullptr);
  while (centre->PumpEvents()) {
  }
  EXPECT_TRUE(heard.empty());
}

}  // namespace
