#pragma once
// Shared by the XML reader and writer (not part of the public surface).

#include <pugixml.hpp>

#include <string>

namespace MyApp::xml {

// Comments, processing instructions, the declaration and the document type stay in the tree.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_pi | pugi::parse_comments |
                                 pugi::parse_declaration | pugi::parse_doctype;
// Written as it stands: no indentation added, no declaration added.
constexpr unsigned kWriteFlags = pugi::format_raw | pugi::format_no_declaration;

bool SaveToFile(const pugi::xml_document& doc, const wchar_t* path);
std::wstring ToXmlText(const pugi::xml_document& doc);

}  // namespace MyApp::xml
