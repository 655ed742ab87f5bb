#pragma once
// Builds a new XML document and writes it out.

#include <memory>
#include <string>

#include "foundation/XmlNode.h"

namespace MyApp {

class CMBXmlSave {
 public:
  CMBXmlSave();
  virtual ~CMBXmlSave();
  CMBXmlSave(const CMBXmlSave&) = delete;
  CMBXmlSave& operator=(const CMBXmlSave&) = delete;

  // Creates the document with the declaration version="1.0" encoding="UTF-8"; false when one exists.
  bool Init();
  CMBXmlNode AddRoot(const wchar_t* name);
  // Creates the file's folder and its missing parents first.
  bool SaveFile(const wchar_t* path);
  bool Save(const wchar_t* path);
  bool GetXml(std::wstring& xml) const;
  void Close();

 private:
  std::shared_ptr<pugi::xml_document> document_;
};

}  // namespace MyApp
