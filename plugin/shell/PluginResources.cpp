#include "plugin/shell/PluginResources.h"

#include <cstring>
#include <string>

#include "plugin/shell/FilterApi.h"
#include "plugin/shell/FilterShell.h"

namespace LumetrixShell {

namespace {

class Bytes {
 public:
  // Room for the largest resource up front (GCC otherwise takes the first growth of an empty vector
  // for a read from nothing).
  Bytes() { out.reserve(512); }
  void U16(uint16_t v) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Code(const char (&code)[5]) { U32(PSFourCharCode(code)); }
  void Text(const std::string& text, bool terminate) {
    out.insert(out.end(), text.begin(), text.end());
    if (terminate) out.push_back(0);
  }
  // A length byte, the characters and a terminating zero.
  void Pascal(const std::string& text) {
    out.push_back(static_cast<uint8_t>(text.size()));
    Text(text, true);
  }
  void PadTo4() {
    while (out.size() % 4) out.push_back(0);
  }
  std::vector<uint8_t> out;
};

void Property(Bytes& list, const char (&key)[5], const Bytes& data) {
  Bytes padded = data;
  padded.PadTo4();
  list.Code("8BIM");
  list.Code(key);
  list.U32(0);
  list.U32(static_cast<uint32_t>(padded.out.size()));
  list.out.insert(list.out.end(), padded.out.begin(), padded.out.end());
}

}  // namespace

std::vector<uint8_t> PluginPropertyList() {
  Bytes list;
  list.U16(1);
  list.U32(0);  // version
  list.U32(9);  // properties
  Bytes kind, name, catg, vers, entry, hstm, mode, enbl, fici;
  kind.Code("8BFM");
  Property(list, "kind", kind);
  name.Pascal(kFilterMenuName);
  Property(list, "name", name);
  catg.Pascal(kFilterCategory);
  Property(list, "catg", catg);
  vers.U32(4u << 16);
  Property(list, "vers", vers);
  entry.Text(kFilterEntryPointName, true);
  entry.out.push_back(0);
  Property(list, "8664", entry);
  hstm.U32(0);
  hstm.Code("vlmr");
  hstm.Code("vlmr");
  hstm.U16(static_cast<uint16_t>(kPropertyListId));
  hstm.U16(0);  // the unique key starts on a 4-byte boundary
  hstm.Text(kPluginUniqueKey, true);
  Property(list, "hstm", hstm);
  mode.out = {static_cast<uint8_t>(kSupportedModes >> 8), static_cast<uint8_t>(kSupportedModes & 0xFF), 0, 0};
  Property(list, "mode", mode);
  enbl.Text(kEnableExpression, true);
  Property(list, "enbl", enbl);
  // Filter cases: flat image, flat with selection, floating selection, editable transparency without
  // and with selection, protected transparency without and with selection. Input and output matted
  // with white (4); flags: do not copy source, works with blank data, filters layer masks, and with a
  // selection also writes outside it.
  const uint8_t flags[7] = {0x07, 0x0F, 0x0F, 0x07, 0x0F, 0x07, 0x0F};
  for (uint8_t f : flags) fici.out.insert(fici.out.end(), {4, 4, f, 0});
  Property(list, "fici", fici);
  return list.out;
}

std::vector<uint8_t> PluginTerminology() {
  Bytes t;
  t.U16(1);
  t.out.insert(t.out.end(), {1, 0});  // version 1.0
  t.U16(0);                           // language
  t.U16(0);                           // script
  t.U16(1);                           // suites
  auto text = [&t](const std::string& s) {
    t.out.push_back(static_cast<uint8_t>(s.size()));
    t.Text(s, false);
  };
  text(kFilterCategory);
  text(kTerminologyText);
  t.Code("vlmr");
  t.U16(1);  // level
  t.U16(1);  // version
  t.U16(1);  // events
  text("Lumetrix+");
  text(kTerminologyText);
  t.Code("vlmr");
  t.Code("vlmr");
  t.Code("null");  // reply
  text("");
  t.U16(0);
  t.Code("#ImR");  // direct parameter: an image reference
  text("");
  t.U16(0xB000);
  t.U16(1);  // parameters
  text("parameter file name");
  t.Code("Path");
  t.Code("#PtR");
  text("Lumetrix+ parameter save name");
  t.U16(0);
  t.U16(0);  // classes
  t.U16(0);  // comparison operators
  t.U16(0);  // enumerations
  return t.out;
}

}  // namespace LumetrixShell

// The module's resources for the editor that looks for filters (see PSPluginResource).
extern "C" __attribute__((visibility("default"))) const PSPluginResource* PSPluginResources(int32_t* count) {
  using namespace LumetrixShell;
  static const std::vector<uint8_t> list = PluginPropertyList();
  static const std::vector<uint8_t> terminology = PluginTerminology();
  static const PSPluginResource resources[] = {
      {PSFourCharCode("PIPL"), kPropertyListId, list.data(), static_cast<int32_t>(list.size())},
      {PSFourCharCode("AETE"), kPropertyListId, terminology.data(), static_cast<int32_t>(terminology.size())},
  };
  if (count) *count = 2;
  return resources;
}
