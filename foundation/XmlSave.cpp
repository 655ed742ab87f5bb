/*
 * Builds a document from nothing and writes it to a file or a string. Init comes first, since the
 * other calls fail or return an empty node without a document, and Close drops the document so
 * that Init can start another.
 */
#include "foundation/XmlSave.h"

#include "foundation/FileSystem.h"
#include "foundation/PathUtils.h"
#include "foundation/XmlInternal.h"

namespace MyApp {

CMBXmlSave::CMBXmlSave() = default;
CMBXmlSave::~CMBXmlSave() {
  Close();
}

bool CMBXmlSave::Init() {
  if (document_) return false;
  auto doc = std::make_shared<pugi::xml_document>();
  pugi::xml_node decl = doc->append_child(pugi::node_declaration);
  if (!decl) return false;
  decl.append_attribute("version").set_value("1.0");
  decl.append_attribute("encoding").set_value("UTF-8");
  document_ = std::move(doc);
  return true;
}

CMBXmlNode CMBXmlSave::AddRoot(const wchar_t* name) {
  if (!document_) return CMBXmlNode();
  // The document itself acts as the parent node, so the root lands after the declaration that Init
  // added.
  return CMBXmlNode(XmlDomNode{document_, document_->internal_object()}).AddChild(name);
}

bool CMBXmlSave::SaveFile(const wchar_t* path) {
  if (!document_ || !path || !*path) return false;
  std::wstring folder = NormalizePath(path);
  // Folders are created just when a non-empty folder part remains.
  if (RemoveFileSpec(folder) && !folder.empty() && plat::Failed(CreateDirectoryTree(folder.c_str())))
    return false;
  return xml::SaveToFile(*document_, path);
}

bool CMBXmlSave::Save(const wchar_t* path) {
  return document_ && xml::SaveToFile(*document_, path);
}

bool CMBXmlSave::GetXml(std::wstring& xml) const {
  if (!document_) return false;
  // The caller's string is left untouched when there is no document.
  xml = xml::ToXmlText(*document_);
  return true;
}

void CMBXmlSave::Close() {
  document_.reset();
}

}  // namespace MyApp
