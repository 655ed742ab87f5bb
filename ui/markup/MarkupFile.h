#pragma once
// Loads markup files: element files into element trees, resource files into dictionaries and the
// application file into the application's dictionary. One object per load; the object model's
// loading context (MarkupLoader) is the cursor that every class's LoadFromMarkup reads from.
//
// Paths are strings of any length. A load that fails says why in GetError (a file that cannot be
// read or resolved, a parse error, an unknown root); markup that fits no rule is skipped silently.

#include <cstdint>
#include <string>

#include "foundation/XmlNode.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"  // the enumeration parsers

namespace PubQuillon {

class Element;
class ControlTemplate;
class Grid;
class Resources;

class MarkupFileLoader {
 public:
  MarkupFileLoader();
  ~MarkupFileLoader();
  MarkupFileLoader(const MarkupFileLoader&) = delete;
  MarkupFileLoader& operator=(const MarkupFileLoader&) = delete;

  // Parses `text` (UTF-8) when given, else the file at `path`; the root becomes the current node
  // and the folder holding `path` the base folder. 1/0.
  int32_t Open(const std::wstring& path, const char* text = nullptr);
  void Close();

  // Builds the tree of an element file; the caller owns one reference to *root. With a context
  // dictionary, it is merged first into the root's own resources.
  int32_t LoadElementFile(const std::wstring& path, Element** root, const char* text = nullptr,
                          Resources* context = nullptr);
  // The last non-empty "<Root>.Resources" block of a resource file; the caller owns one reference.
  int32_t LoadResourceFile(const std::wstring& path, Resources** out, const char* text = nullptr);
  // An "Application" file whose Application.Resources become the application's dictionary.
  int32_t LoadApplicationFile(const std::wstring& path, const char* text = nullptr);

  // Reads the element's attributes from the current node and builds its children.
  void BuildElement(Element* element);
  // The entries of the current node (a Resources property element) into `dictionary` or a new one;
  // null (and the dictionary untouched) when the node has no children.
  Resources* LoadResources(Resources* dictionary);

  MarkupLoader* GetLoader() { return &loader_; }
  const std::wstring& GetBaseFolder() const { return folder_; }
  const std::string& GetError() const { return error_; }

 private:
  void BuildChild(Element* element, const std::wstring& ownName, const MyApp::CMBXmlNode& child);
  // The template's content element with all its children.
  void BuildTemplateContent(ControlTemplate* tmpl, const MyApp::CMBXmlNode& node);
  // The template node's content element with all its children (one reference), or null when the
  // template loader's lone content element is already all of it.
  Element* BuildTemplateTree(const MyApp::CMBXmlNode& node);
  // Each "ColumnDefinition" (or "RowDefinition") child of the block, in document order.
  void LoadGridDefinitions(Grid* grid, const MyApp::CMBXmlNode& block, bool columns);
  int32_t Fail(const std::string& message);

  MarkupLoader loader_;
  MyApp::CMBXmlNode root_;
  std::wstring folder_;
  std::string error_;
};

// The executable's folder joined with `name` (names given as "\UI\Main.xml" or "/UI/Main.xml").
std::wstring GetExeRelativePath(const std::wstring& name);

}  // namespace PubQuillon
