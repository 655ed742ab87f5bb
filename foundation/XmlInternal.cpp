#include "foundation/XmlInternal.h"

#include <sstream>

#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "platform/Text.h"

namespace MyApp {

namespace xml {

bool SaveToFile(const pugi::xml_document& doc, const wchar_t* path) {
  if (!path || !*path) return false;
  const std::string p = WideToUtf8(std::wstring_view(NormalizePath(path)));
  return doc.save_file(p.c_str(), PUGIXML_TEXT("\t"), kWriteFlags, pugi::encoding_utf8);
}

std::wstring ToXmlText(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, PUGIXML_TEXT("\t"), kWriteFlags, pugi::encoding_utf8);
  return plat::Utf8ToWide(out.str());
}

}  // namespace xml

}  // namespace MyApp
