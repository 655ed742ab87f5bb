// Arbitrary settings-file text through the ini parser: lookups, edits, and the text it would write
// back, which must parse again to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/framework/IniParser.h"

using namespace MyApp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CMyIniParser ini(true);
  ini.Parse(text);
  std::string value;
  ini.GetString("USER", "LangCode", "en", value);
  ini.GetInt("GeneralSetting", "Keep", 0);
  ini.SetString("Fuzz", "Key", value.c_str());
  ini.SetInt("USER", "Count", ini.GetInt("USER", "Count", 0));
  const std::string written = ini.Serialize();
  CMyIniParser back(true);
  back.Parse(written);
  if (back.Serialize() != written) std::abort();  // what is written back reads back the same
  return 0;
}
