#pragma once
// Loads an XML document from a file or from UTF-8 text and hands out its root element.
// Comments, processing instructions and the declaration are kept as nodes; white space between
// elements is not. No DTD is processed and nothing outside the document is ever loaded.

#include <memory>
#include <string>

#include "foundation/XmlNode.h"
#include "platform/Result.h"

namespace MyApp {

class CMBXmlParser {
 public:
  CMBXmlParser();
  virtual ~CMBXmlParser();
  CMBXmlParser(const CMBXmlParser&) = delete;
  CMBXmlParser& operator=(const CMBXmlParser&) = delete;

  // True when the whole file parsed; on failure the document is empty.
  bool LoadFile(const wchar_t* path);
  // A leading UTF-8 byte-order mark is skipped. 0 or E_FAIL.
  plat::HRESULT LoadXml(const char* utf8);
  bool Save(const wchar_t* path);
  // Why the last load failed: "line N: reason" (empty after a load that succeeded).
  const std::string& GetError() const { return error_; }
  CMBXmlNode GetRoot() const;
  // Releases the document; the parser cannot load again afterwards.
  void Close();

 private:
  std::shared_ptr<pugi::xml_document> document_;
  std::string error_;
};

}  // namespace MyApp
