/*
 * Turns style settings between sectioned key=value text and the fields of a tagStyleParam block.
 * CMyIniParser2 holds a whole file in memory: Load parses it, the getters and SetString work on
 * the parsed sections, and Close writes them back in read-write mode and clears them. The table
 * kFields ties a section and key to a byte offset in the block; ReadStyleFile and WriteStyleFile
 * both walk it, so a row added there is read, written and recognised at once. Colour lists, whose
 * length varies, have a small table of their own. Reading corrects odd values and reports them as
 * findings, while writing starts from the file already there.
 */
#include "app/edit/StyleFile.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/StringUtils.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace MyApp {

namespace {

// The sizes are compared first because std::equal reads as many characters from b as a holds. The
// casts keep bytes above 0x7F from reaching tolower as negative numbers, for which it is
// undefined.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Names are compared without regard to the case of A-Z: their lower-case form is the index key.
std::string Folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Text that is all white space gives an empty string: the first loop brings b up to e, and the
// second then stops at once.
std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

// The decimal value of the leading characters (white space, sign, digits); 0 without digits. Values
// beyond 32 bits are held at the 32-bit limits.
int64_t LeadingInteger(const std::string& text) {
  // strtoll stops at the first character that does not fit, so "75%" gives 75 and "abc" gives 0.
  // It holds its own overflow at the 64-bit limits, and the clamp then brings 99999999999 down to
  // 2147483647, so the callers' cast to int32_t loses nothing.
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  return std::clamp<long long>(v, INT32_MIN, INT32_MAX);
}

}  // namespace

// ---- CMyIniParser2 ----

bool CMyIniParser2::Load(const std::string& path) {
  // Close must run before m_path changes: it writes edits still pending from an earlier Load, and
  // they belong under the old path.
  Close();
  m_path = path;
  bool parsed = false;
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // An empty file parses as true with no sections, so a reader then gets its fallbacks
      // throughout. Text cut short by a read error is not parsed.
      parsed = !in.bad() && Parse(text);
    }
  }
  // The result means different things in the two modes: read-only, that the file was read and
  // parsed; read-write, that the path can be written.
  if (m_readOnly) return parsed;
  // Read-write: Close writes the file whole through a temporary one, so nothing is made under the
  // name before then (an empty file left there by a full disk or a kill would pass for a style).
  // An existing file, or a missing one in an existing folder, may be written.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare name such as "mine.ini" has an empty parent path, so the current folder is tested in
  // its place. Passing ec keeps these queries from throwing.
  m_open = !path.empty() && (std::filesystem::is_regular_file(path, ec) ||
                             (!std::filesystem::exists(path, ec) &&
                              std::filesystem::is_directory(folder.empty() ? "." : folder, ec)));
  return m_open;
}

// Stops at the first line it cannot accept and keeps its number and reason for the caller's
// message. Sections read before that line stay in memory. Comment lines and blank lines are not
// stored, so a file written back by Close holds sections and keys alone.
bool CMyIniParser2::Parse(const std::string& text) {
  m_badLine = 0;
  m_badReason.clear();
  // Points into m_sections, which may move its elements when a section is added; it stays valid
  // because it is replaced by AddSection's result each time.
  Section* current = nullptr;
  size_t at = 0;
  int32_t lineNo = 0;
  // lineNo is raised before a line is looked at, so the reported number counts from 1.
  auto refuse = [&](const char* why) {
    m_badLine = lineNo;
    m_badReason = why;
    return false;
  };
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a newline is still read; at then becomes size + 1, which ends the loop.
    if (end == std::string::npos) end = text.size();
    ++lineNo;
    // The file is opened in binary mode, so a line from a CRLF file still ends in a carriage
    // return; Trim removes it along with the spaces.
    const std::string line = Trim(std::string_view(text).substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close == std::string::npos) return refuse("a section line without \"]\"");
      // Text after the bracket is ignored: "[ Blush ] x" opens the section Blush.
      const std::string name = Trim(std::string_view(line).substr(1, close - 1));
      // The index keeps one position per folded name, so a second [blush] after [Blush] could not
      // be found by name; it is refused instead.
      if (FindSection(name.c_str())) return refuse("a section named twice");
      current = AddSection(name);
      continue;
    }
    if (!current) return refuse("a key before the first section");
    const size_t eq = line.find('=');
    // The line is already trimmed, so a "=" at position 0 is the one way a key could be empty. The
    // first "=" splits the line: "a=b=c" gives the key "a" and the value "b=c".
    if (eq == std::string::npos || eq == 0) return refuse("a line without a key and \"=\"");
    std::string key = Trim(std::string_view(line).substr(0, eq));
    std::string value = Trim(std::string_view(line).substr(eq + 1));
    if (FindKey(*current, key)) return refuse("a key named twice in one section");
    AddKey(*current, std::move(key), std::move(value));
  }
  return true;
}

// Sections and keys are found through their indexes, so a file of many keys reads in linear time.
const CMyIniParser2::Section* CMyIniParser2::FindSection(const char* name) const {
  // The returned pointer leads into m_sections and must not be held across AddSection or Close.
  const auto it = m_sectionIndex.find(Folded(name));
  return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

// The caller must have looked the name up first, since emplace leaves an existing entry as it is.
// The index entry is made before the push so that size() is the new section's position and name
// has not yet been moved from.
CMyIniParser2::Section* CMyIniParser2::AddSection(std::string name) {
  m_sectionIndex.emplace(Folded(name), m_sections.size());
  m_sections.push_back(Section{std::move(name), {}, {}});
  return &m_sections.back();
}

// Returns the stored value itself, not a copy, so a later AddKey on the same section may leave the
// pointer dangling.
const std::string* CMyIniParser2::FindKey(const Section& s, const std::string& key) {
  const auto it = s.keyIndex.find(Folded(key));
  return it == s.keyIndex.end() ? nullptr : &s.keys[it->second].second;
}

// Has the same order and precondition as AddSection: look up first, index next, then store. The
// vector keeps file order for Close, while the index serves lookups.
void CMyIniParser2::AddKey(Section& s, std::string key, std::string value) {
  s.keyIndex.emplace(Folded(key), s.keys.size());
  s.keys.emplace_back(std::move(key), std::move(value));
}

const std::string* CMyIniParser2::Find(const char* section, const char* key) const {
  if (!section || !key) return nullptr;
  const Section* s = FindSection(section);
  return s ? FindKey(*s, key) : nullptr;
}

// The fallback stands in for a missing key, not for an unreadable value: with a fallback of 50, no
// "Intensity" line gives 50, but "Intensity=" or "Intensity=abc" gives 0.
int32_t CMyIniParser2::GetInt(const char* section, const char* key, int32_t fallback) const {
  const std::string* v = Find(section, key);
  return v ? static_cast<int32_t>(LeadingInteger(*v)) : fallback;
}

// Returns the value's full length, which may exceed what was copied: a 100-character value and a
// 64-byte buffer give 63 characters and the result 100. A missing key returns 0 even though the
// buffer then holds the fallback. Without a key or a usable buffer, nothing is written.
size_t CMyIniParser2::GetString(const char* section, const char* key, const char* fallback, char* buffer,
                                size_t length) const {
  if (!key || !buffer || length == 0) return 0;
  const std::string def = fallback ? fallback : "";
  std::memset(buffer, 0, length);
  std::memcpy(buffer, def.data(), std::min(def.size(), length - 1));
  const std::string* v = Find(section, key);
  if (!v) return 0;
  // Clears the fallback before the value goes in; otherwise "ab" over "default" would read
  // "abfault". It also leaves zeros after the text, right to the end of the buffer.
  std::memset(buffer, 0, length);
  // At most length - 1 characters, so the buffer always ends in NUL.
  std::memcpy(buffer, v->data(), std::min(v->size(), length - 1));
  return v->size();
}

// Changes memory alone; the file changes at Close. An existing key keeps its place and its
// spelling, and a new one goes to the end of its section. Returns 0 for a null argument and 1
// otherwise.
int32_t CMyIniParser2::SetString(const char* section, const char* key, const char* value) {
  if (!section || !key || !value) return 0;
  Section* s = const_cast<Section*>(FindSection(section));
  if (!s) s = AddSection(section);
  if (const std::string* v = FindKey(*s, key)) {
    *const_cast<std::string*>(v) = value;
    return 1;
  }
  AddKey(*s, key, value);
  return 1;
}

// Returns true when there was nothing to write, and false when the write failed. The state is
// cleared in both cases, so a failed write cannot be tried again without loading and setting the
// values anew.
bool CMyIniParser2::Close() {
  bool written = true;
  if (!m_readOnly && m_open && !m_sections.empty()) {
    std::string text;
    for (const Section& s : m_sections) {
      // A section without a name or without keys is dropped from the written file.
      if (s.name.empty() || s.keys.empty()) continue;
      text += "[" + s.name + "]\n";
      for (const auto& kv : s.keys) text += kv.first + "=" + kv.second + "\n";
    }
    // Replaced whole: a write that fails leaves the old file as it was.
    written = plat::WriteFileAtomically(plat::Utf8ToWide(m_path), text);
  }
  m_open = false;
  m_sections.clear();
  m_sectionIndex.clear();
  m_path.clear();
  return written;
}

// ---- the block's keys ----

namespace {

// Decides how a field is stored and checked. Switch and Level are int32_t values, of which Level
// is held to 0-kMaxLevel on reading; Color is an int32_t cut to 24 bits on reading; Template is a
// character array of sizeof(StyleTemplateName) bytes.
enum class FieldKind { Switch, Level, Color, Template };

struct KeyedField {
  const char* section;
  const char* key;
  FieldKind kind;
  // Counted in bytes from the start of tagStyleParam. The field found there must have the type its
  // kind implies, as IntAt and TextAt cast without checking.
  size_t offset;
  // Used for Switch and Level when the key is missing; a missing Color becomes 0 and a missing
  // Template an empty name, whatever stands here.
  int32_t fallback;
};

// Takes the field by name, so a row whose field is renamed or removed in tagStyleParam fails to
// compile rather than pointing at the wrong bytes.
#define F(sec, key, kind, field, def) \
  { sec, key, FieldKind::kind, offsetof(tagStyleParam, field), def }
// In writer order; the colour lists follow their effect's other keys (see kColorLists).
const KeyedField kFields[] = {
    F("ParamsEnable", "EnableSkinClear", Switch, enableSkin, 0),
    F("ParamsEnable", "EnableCleanup", Switch, enableCleanup, 0),
    F("ParamsEnable", "EnableMakeup", Switch, enableMakeup, 0),
    F("SkinClean", "Enable", Switch, skinCleanEnable, 0),
    F("SkinClean", "Intensity", Level, skinCleanIntensity, 50),
    F("SkinTone", "Enable", Switch, skinToneEnable, 0),
    F("SkinTone", "Color", Color, skinToneColor, 0),
    F("SkinTone", "Intensity", Level, skinToneIntensity, 50),
    F("SkinBright", "Enable", Switch, skinBrightEnable, 0),
    F("SkinBright", "Intensity", Level, skinBrightIntensity, 50),
    F("DeBlemish", "TotalEnable", Switch, deBlemishTotalEnable, 0),
    F("DeBlemish", "Enable", Switch, deBlemishEnable, 0),
    F("Depoush", "Enable", Switch, depouchEnable, 0),
    F("EyeBrighten", "Enable", Switch, eyeBrightenEnable, 0),
    F("EyeBrighten", "Intensity", Level, eyeBrightenIntensity, 50),
    F("Smile", "Enable", Switch, smileEnable, 0),
    F("Smile", "Intensity", Level, smileIntensity, 50),
    F("SlenderFace", "Enable", Switch, slenderFaceEnable, 0),
    F("SlenderFace", "Intensity", Level, slenderFaceIntensity, 50),
    F("LiftCheek", "Enable", Switch, liftCheekEnable, 0),
    F("LiftCheek", "Intensity", Level, liftCheekIntensity, 50),
    F("EyeEnlarger", "Enable", Switch, eyeEnlargerEnable, 0),
    F("EyeEnlarger", "Intensity", Level, eyeEnlargerIntensity, 50),
    F("NoseHighlight", "Enable", Switch, noseHighlightEnable, 0),
    F("NoseHighlight", "Intensity", Level, noseHighlightIntensity, 50),
    F("AntiShine", "Enable", Switch, antiShineEnable, 0),
    F("AntiShine", "Intensity", Level, antiShineIntensity, 50),
    F("TeethWhiten", "Enable", Switch, teethWhitenEnable, 0),
    F("TeethWhiten", "Intensity", Level, teethWhitenIntensity, 50),
    F("Blush", "Enable", Switch, blushEnable, 0),
    F("Blush", "Intensity", Level, blushIntensity, 50),
    F("Blush", "Template", Template, blushTemplate, 0),
    F("Lipstick", "Enable", Switch, lipstickEnable, 0),
    F("Lipstick", "Intensity", Level, lipstickIntensity, 50),
    F("Lipstick", "Color", Color, lipstickColor, 0),
    F("Lipstick", "GlossEnable", Switch, lipGlossEnable, 1),
    F("Lipstick", "GlossIntensity", Level, lipGlossIntensity, 50),
    F("ContactLens", "Enable", Switch, contactLensEnable, 0),
    F("ContactLens", "Intensity", Level, contactLensIntensity, 50),
    F("ContactLens", "Template", Template, contactLensTemplate, 0),
    F("EyeColor", "Enable", Switch, eyeColorEnable, 0),
    F("EyeColor", "Intensity", Level, eyeColorIntensity, 50),
    F("EyeColor", "Color", Color, eyeColor, 0),
    F("EyeColor", "Template", Template, eyeColorTemplate, 0),
    F("EyeLash", "Enable", Switch, eyeLashEnable, 0),
    F("EyeLash", "Intensity", Level, eyeLashIntensity, 50),
    F("EyeLash", "Color", Color, eyeLashColor, 0),
    F("EyeLash", "Template_Upper", Template, eyeLashUpperTemplate, 0),
    F("EyeLash", "Template_Lower", Template, eyeLashLowerTemplate, 0),
    F("EyeLiner", "Enable", Switch, eyeLinerEnable, 0),
    F("EyeLiner", "Intensity", Level, eyeLinerIntensity, 50),
    F("EyeLiner", "Color", Color, eyeLinerColor, 0),
    F("EyeLiner", "Template_Upper", Template, eyeLinerUpperTemplate, 0),
    F("EyeLiner", "Template_Lower", Template, eyeLinerLowerTemplate, 0),
    F("EyeShadow", "Enable", Switch, eyeShadowEnable, 0),
    F("EyeShadow", "Intensity", Level, eyeShadowIntensity, 50),
    F("EyeShadow", "GlitterIntensity", Level, eyeShadowGlitterIntensity, 50),
    F("EyeShadow", "SparkleIntensity", Level, eyeShadowSparkleIntensity, 50),
    F("EyeShadow", "Template", Template, eyeShadowTemplate, 0),
    F("EyeBrow", "Enable", Switch, eyeBrowEnable, 0),
    F("EyeBrow", "DarknessIntensity", Level, eyeBrowDarknessIntensity, 50),
    F("EyeBrow", "ThicknessIntensity", Level, eyeBrowThicknessIntensity, 50),
    F("EyeBrow", "Color", Color, eyeBrowColor, 0),
    F("EyeBrow", "Template", Template, eyeBrowTemplate, 0),
};
#undef F

// Both size_t members are byte offsets into tagStyleParam: one of the first colour slot, one of
// the int32_t that says how many slots are in use.
struct ColorList {
  const char* section;
  size_t colors;  // four slots
  size_t count;
};
// WriteStyleFile picks these by position, 0 for Blush and 1 for EyeShadow, so their order must not
// change on its own.
const ColorList kColorLists[] = {
    {"Blush", offsetof(tagStyleParam, blushColors), offsetof(tagStyleParam, blushColorCount)},
    {"EyeShadow", offsetof(tagStyleParam, eyeShadowColors), offsetof(tagStyleParam, eyeShadowColorCount)},
};

// The keys accepted under CustomInfo without a finding.
const char* const kHeaderKeys[] = {"StyleType", "ActionID", "CustomName", "RESID"};

int32_t* IntAt(tagStyleParam* block, size_t offset) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(block) + offset);
}
const int32_t* IntAt(const tagStyleParam* block, size_t offset) {
  return reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(block) + offset);
}
char* TextAt(tagStyleParam* block, size_t offset) {
  return reinterpret_cast<char*>(block) + offset;
}
const char* TextAt(const tagStyleParam* block, size_t offset) {
  return reinterpret_cast<const char*>(block) + offset;
}

// Takes exactly one digit after the underscore: "color_3" gives index 3, while "Color_10" is eight
// characters long and is refused. The digit is not checked against the number of slots, so
// "Color_7" counts as a known key.
bool IsColorKey(const std::string& key, int32_t* index) {
  if (key.size() != 7 || !SameName(key.substr(0, 6), "Color_") || key[6] < '0' || key[6] > '9') return false;
  *index = key[6] - '0';
  return true;
}

// Every key the block and header know; anything else in the file is reported and left alone.
bool IsKnownKey(const std::string& section, const std::string& key) {
  if (SameName(section, "CustomInfo")) {
    for (const char* k : kHeaderKeys)
      if (SameName(key, k)) return true;
    return false;
  }
  for (const KeyedField& f : kFields)
    if (SameName(section, f.section) && SameName(key, f.key)) return true;
  for (const ColorList& c : kColorLists) {
    if (!SameName(section, c.section)) continue;
    int32_t index = 0;
    if (SameName(key, "ColorNum") || IsColorKey(key, &index)) return true;
  }
  return false;
}

// The colour lists need no loop here, because their sections, Blush and EyeShadow, also have rows
// in kFields.
bool IsKnownSection(const std::string& section) {
  if (SameName(section, "CustomInfo")) return true;
  for (const KeyedField& f : kFields)
    if (SameName(section, f.section)) return true;
  return false;
}

// A template names a file in its kind's folder: no folder parts, no dot-names, printable ASCII.
bool IsPlainStem(const char* stem) {
  // Turns away "." and ".." as well as names like ".hidden". An empty stem passes this test and
  // the loop, and stands for no template.
  if (stem[0] == '.') return false;
  for (const char* c = stem; *c; ++c)
    if (*c == '/' || *c == '\\' || static_cast<unsigned char>(*c) < 0x20 ||
        static_cast<unsigned char>(*c) > 0x7E)
      return false;
  return true;
}

// True for a file that is binary, as the engine's style templates (".cng") are: a zero byte in its
// first block, or the template's extension.
bool LooksLikeTemplate(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".cng") return true;
  std::ifstream in(path, std::ios::binary);
  char head[512];
  in.read(head, sizeof(head));
  // A file shorter than the buffer puts the stream in a failed state, but gcount still tells how
  // many bytes arrived, and the search keeps to those. A file that could not be opened gives a
  // count of 0 and so false.
  return std::find(head, head + in.gcount(), '\0') != head + in.gcount();
}

}  // namespace

// Each return of false comes before the first write to block or header, so a failed read leaves
// both as they were. Findings are appended to what the list already holds, and a successful read
// may add some too; a null block or header fails without one.
bool ReadStyleFile(const std::string& path, tagStyleParam* block, StyleFileHeader* header,
                   StyleFileFindings* findings) {
  StyleFileFindings local;
  StyleFileFindings& found = findings ? *findings : local;
  if (!block || !header) return false;
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    found.push_back(path + ": no such style file");
    return false;
  }
  // Checked before Load, which takes the whole file into memory.
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxStyleFileBytes) {
    found.push_back(path + ": too large for a style file (" + std::to_string(size) + " bytes; at most " +
                    std::to_string(kMaxStyleFileBytes) + ")");
    return false;
  }
  CMyIniParser2 ini(true);
  if (!ini.Load(path)) {
    // Looked at after parsing has failed, to give a clearer message than a line number in binary
    // data would.
    if (LooksLikeTemplate(path)) {
      found.push_back(
          path +
          ": a style template of the face engine (.cng, what retouch --style takes), not a style "
          "file: give a style file (ini, such as PresetStyle/natural.ini in the program's folder)");
      return false;
    }
    found.push_back(path + ": not a style file: line " + std::to_string(ini.BadLine()) + " is " +
                    ini.BadLineReason());
    return false;
  }

  // Sections and keys this program does not know: reported, ignored; past the first few, counted.
  size_t unknown = 0;
  // Counts each unknown item but names just the first kMaxUnknownNamed, so a file full of foreign
  // keys cannot flood the findings. With three items past that limit, the closing line says "3
  // more".
  auto ignore = [&](std::string what) {
    if (++unknown <= kMaxUnknownNamed) found.push_back(std::move(what) + " ignored");
  };
  for (const auto& s : ini.Sections()) {
    if (!IsKnownSection(s.name)) {
      ignore("unknown section [" + s.name + "]");
      // An unknown section is one finding; its keys are not listed as well.
      continue;
    }
    for (const auto& kv : s.keys)
      if (!IsKnownKey(s.name, kv.first)) ignore("unknown key " + s.name + "/" + kv.first);
  }
  if (unknown > kMaxUnknownNamed)
    found.push_back(std::to_string(unknown - kMaxUnknownNamed) + " more unknown sections and keys ignored");

  header->styleType = ini.GetInt("CustomInfo", "StyleType", kStyleTypeUnknown);
  header->actionId = ini.GetInt("CustomInfo", "ActionID", kFirstCustomActionId);
  // Holds 63 characters and the closing NUL, so longer CustomName and RESID values are cut there.
  // The buffer is shared, which works because each value is taken out before the next GetString
  // call.
  char text[64];
  ini.GetString("CustomInfo", "CustomName", "", text, sizeof(text));
  header->customName = AnsiToWide(text);
  ini.GetString("CustomInfo", "RESID", "", text, sizeof(text));
  header->resId = text;

  // Each row writes its field whether or not the file has the key, so old contents of the block do
  // not show through for these fields.
  for (const KeyedField& f : kFields) {
    switch (f.kind) {
      case FieldKind::Switch:
        *IntAt(block, f.offset) = ini.GetInt(f.section, f.key, f.fallback);
        break;
      case FieldKind::Level: {
        const int32_t v = ini.GetInt(f.section, f.key, f.fallback);
        // A level of -5 becomes 0 and is reported, so the caller can tell the user which value was
        // really used.
        const int32_t capped = std::clamp(v, 0, kMaxLevel);
        if (capped != v)
          found.push_back(std::string(f.section) + "/" + f.key + " " + std::to_string(v) + " is outside 0-" +
                          std::to_string(kMaxLevel) + ": " + std::to_string(capped) + " used");
        *IntAt(block, f.offset) = capped;
        break;
      }
      case FieldKind::Color: {
        // Find is used so that a missing key can be told from a present one. The mask drops
        // anything above the low 24 bits: 0xFF102030 would be stored as 0x102030.
        const std::string* v = ini.Find(f.section, f.key);
        *IntAt(block, f.offset) = v ? TextToColor(v->c_str()) & 0xFFFFFF : 0;
        break;
      }
      case FieldKind::Template: {
        char* stem = TextAt(block, f.offset);
        // Reads straight into the block's own array, which GetString fills with zeros past the
        // name.
        ini.GetString(f.section, f.key, "", stem, sizeof(StyleTemplateName));
        if (!IsPlainStem(stem)) {
          found.push_back(std::string(f.section) + "/" + f.key + " \"" + stem +
                          "\" is not a template name (a file stem without folders): no template used");
          // Cleared after the finding is built, since the message quotes the refused name from
          // this same array.
          std::memset(stem, 0, sizeof(StyleTemplateName));
        }
        break;
      }
    }
  }
  for (const ColorList& c : kColorLists) {
    const int32_t stated = ini.GetInt(c.section, "ColorNum", 0);
    const int32_t count = std::clamp(stated, 0, kMaxStyleColors);
    if (count != stated)
      found.push_back(std::string(c.section) + "/ColorNum " + std::to_string(stated) + " is outside 0-" +
                      std::to_string(kMaxStyleColors) + ": " + std::to_string(count) + " colours read");
    *IntAt(block, c.count) = count;
    int32_t* slots = IntAt(block, c.colors);
    for (int32_t i = 0; i < kMaxStyleColors; ++i) {
      // Slots past the count are zeroed even when the file has a colour for them: with ColorNum=2,
      // Color_0 and Color_1 are read and a Color_2 line is passed over. A colour missing below the
      // count becomes 0.
      if (i >= count) {
        slots[i] = 0;
        continue;
      }
      const std::string key = "Color_" + std::to_string(i);
      const std::string* v = ini.Find(c.section, key.c_str());
      slots[i] = v ? TextToColor(v->c_str()) & 0xFFFFFF : 0;
    }
  }
  return true;
}

// Loads the existing file first, so sections and keys not set here, RESID among them, are carried
// over into the new one. Returns false when the path cannot be written or the final write fails.
bool WriteStyleFile(const std::string& path, const tagStyleParam& block, const StyleFileHeader& header) {
  CMyIniParser2 ini(false);
  if (!ini.Load(path)) return false;
  ini.SetString("CustomInfo", "StyleType", std::to_string(header.styleType).c_str());
  ini.SetString("CustomInfo", "ActionID", std::to_string(header.actionId).c_str());
  ini.SetString("CustomInfo", "CustomName", WideToUtf8(header.customName).c_str());
  auto colorList = [&](const ColorList& c) {
    // The clamp keeps the loop below within the block's colour slots. When the count shrinks from
    // 3 to 2, an old Color_2 line stays in the file, but ReadStyleFile stops at ColorNum and
    // ignores it.
    const int32_t count = std::clamp(*IntAt(&block, c.count), 0, kMaxStyleColors);
    ini.SetString(c.section, "ColorNum", std::to_string(count).c_str());
    for (int32_t i = 0; i < count; ++i)
      ini.SetString(c.section, ("Color_" + std::to_string(i)).c_str(),
                    ColorToText(IntAt(&block, c.colors)[i]).c_str());
  };
  // The row order sets the order of keys new to the file; keys already present keep their places.
  // Blush and EyeShadow have one Template row each, so each colour list is written once, just
  // before it.
  for (const KeyedField& f : kFields) {
    // The colour lists go after their effect's intensities, as the file format lists them.
    if (f.kind == FieldKind::Template && (SameName(f.section, "Blush") || SameName(f.section, "EyeShadow")))
      colorList(SameName(f.section, "Blush") ? kColorLists[0] : kColorLists[1]);
    switch (f.kind) {
      case FieldKind::Switch:
      case FieldKind::Level:
        ini.SetString(f.section, f.key, std::to_string(*IntAt(&block, f.offset)).c_str());
        break;
      case FieldKind::Color:
        ini.SetString(f.section, f.key, ColorToText(*IntAt(&block, f.offset)).c_str());
        break;
      case FieldKind::Template: {
        // The array starts as zeros and its last byte is never copied over, so the text ends in
        // NUL even if the block's name fills its field completely.
        char stem[sizeof(StyleTemplateName)] = {};
        std::memcpy(stem, TextAt(&block, f.offset), sizeof(stem) - 1);
        ini.SetString(f.section, f.key, stem);
        break;
      }
    }
  }
  // The SetString calls above changed memory alone; this is where the file is replaced, so the
  // result of Close is the result of the whole save.
  return ini.Close();
}

}  // namespace MyApp
