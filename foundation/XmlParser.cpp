/*
 * Parses XML from a file or from UTF-8 text into a pugixml document held by shared pointer. Both
 * loaders build a separate document, record the reason if that fails, and then swap the new
 * document in, so a parse that fails also replaces the earlier tree. GetRoot hands out nodes that
 * carry the shared pointer along, which lets them outlive a later load or Close.
 */
#include "foundation/XmlParser.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/XmlInternal.h"
#include "platform/Text.h"

namespace MyApp {
namespace {

// "line N: reason" for a failed parse of `bytes` (the line counts the newlines before the offset).
std::string DescribeFailure(const pugi::xml_parse_result& r, std::string_view bytes) {
  if (r.status == pugi::status_no_document_element) return "no root element";
  size_t line = 1;
  const size_t end = std::min(bytes.size(), static_cast<size_t>(std::max<ptrdiff_t>(r.offset, 0)));
  for (size_t i = 0; i < end; ++i)
    if (bytes[i] == '\n') ++line;
  return "line " + std::to_string(line) + ": " + r.description();
}

}  // namespace

CMBXmlParser::CMBXmlParser() : document_(std::make_shared<pugi::xml_document>()) {}
CMBXmlParser::~CMBXmlParser() {
  Close();
}

bool CMBXmlParser::LoadFile(const wchar_t* path) {
  if (!path || !document_) return false;
  // A fresh document: nodes handed out from the previous one stay valid with it.
  auto doc = std::make_shared<pugi::xml_document>();
  const std::string p = WideToUtf8(std::wstring_view(NormalizePath(path)));
  const pugi::xml_parse_result r = doc->load_file(p.c_str(), xml::kParseFlags, pugi::encoding_auto);
  error_.clear();
  if (!r) {
    // Drops whatever was parsed before the error, so GetRoot finds no element afterwards.
    doc->reset();
    // pugixml reports just an offset, so the file is read again to turn it into a line number.
    std::ifstream in(p, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    error_ = r.status == pugi::status_file_not_found || r.status == pugi::status_io_error
                 ? std::string("cannot be read")
                 : DescribeFailure(r, bytes);
  } else if (!doc->document_element()) {
    error_ = "no root element";
  }
  document_ = std::move(doc);
  return static_cast<bool>(r) && document_->document_element();
}

plat::HRESULT CMBXmlParser::LoadXml(const char* utf8) {
  // These inputs return before the swap and leave the current document in place.
  if (!utf8 || !*utf8 || !document_) {
    error_ = "no text";
    return plat::E_FAIL;
  }
  std::string_view text(utf8);
  if (text.size() > 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
  // Ill-formed UTF-8 reads as U+FFFD, as the conversion to wide text gives it.
  const std::string clean = plat::WideToUtf8(plat::Utf8ToWide(text));
  // load_buffer copies its input, so the tree does not depend on the local string after the
  // return.
  auto doc = std::make_shared<pugi::xml_document>();
  const pugi::xml_parse_result r =
      doc->load_buffer(clean.data(), clean.size(), xml::kParseFlags, pugi::encoding_utf8);
  error_.clear();
  if (!r) {
    doc->reset();
    error_ = DescribeFailure(r, clean);
  } else if (!doc->document_element()) {
    error_ = "no root element";
  }
  document_ = std::move(doc);
  return r && document_->document_element() ? plat::S_OK : plat::E_FAIL;
}

bool CMBXmlParser::Save(const wchar_t* path) {
  return document_ && xml::SaveToFile(*document_, path);
}

CMBXmlNode CMBXmlParser::GetRoot() const {
  if (!document_) return CMBXmlNode();
  return CMBXmlNode(XmlDomNode{document_, document_->document_element().internal_object()});
}

void CMBXmlParser::Close() {
  document_.reset();
}

}  // namespace MyApp
