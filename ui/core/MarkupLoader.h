#pragma once
// The loading context handed to every LoadFromMarkup: the current markup node, the folder of the markup
// file, the stack of dictionaries being loaded and the template-content flag. The element-tree loader of
// the markup library drives it; the object model only reads attributes and looks resources up through it.
// Also the table of element factories that markup type names are created through.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/XmlNode.h"
#include "ui/core/QulValue.h"

namespace PubQuillon {

class DependencyObject;
class Resources;

class MarkupLoader {
 public:
  MarkupLoader();
  ~MarkupLoader();
  MarkupLoader(const MarkupLoader&) = delete;
  MarkupLoader& operator=(const MarkupLoader&) = delete;

  void SetCurrentNode(const MyApp::CMBXmlNode& node) { node_ = node; }
  const MyApp::CMBXmlNode& GetCurrentNode() const { return node_; }
  void SetBaseFolder(const std::wstring& folder) { folder_ = folder; }

  // 1 and the text when the current node has the attribute; 0 and the string unchanged otherwise.
  int32_t GetAttribute(std::wstring& out, const wchar_t* name) const;
  int32_t GetAttributeA(std::string& out, const wchar_t* name) const;
  int32_t GetNodeText(std::wstring& out) const;
  // Copies the markup folder (at most capacity - 1 characters); 0 when empty, no buffer or capacity < 2.
  int32_t GetBaseFolder(wchar_t* buffer, size_t capacity) const;
  const std::wstring& GetBaseFolderText() const { return folder_; }

  // The dictionaries being loaded, innermost last (a reference held while pushed).
  void PushResources(Resources* dictionary);
  void PopResources();
  size_t GetResourcesDepth() const { return stack_.size(); }
  // The element's own dictionary and its ancestors', then the loader's dictionaries innermost first,
  // then the application's. Reference added, or null.
  QulValue* FindResource(DependencyObject* element, const char* key) const;

  void SetLoadingTemplateContent(bool on) { loadingTemplate_ = on; }
  bool IsLoadingTemplateContent() const { return loadingTemplate_; }

 private:
  MyApp::CMBXmlNode node_;
  std::wstring folder_;
  std::vector<Resources*> stack_;
  bool loadingTemplate_ = false;
};

// Makes `node` the loader's current node for the lifetime of the guard.
class MarkupNodeScope {
 public:
  MarkupNodeScope(MarkupLoader* loader, const MyApp::CMBXmlNode& node)
      : loader_(loader), previous_(loader->GetCurrentNode()) {
    loader_->SetCurrentNode(node);
  }
  ~MarkupNodeScope() { loader_->SetCurrentNode(previous_); }
  MarkupNodeScope(const MarkupNodeScope&) = delete;
  MarkupNodeScope& operator=(const MarkupNodeScope&) = delete;

 private:
  MarkupLoader* loader_;
  MyApp::CMBXmlNode previous_;
};

// Element factories by markup type name (exact, case-sensitive). A factory returns a new object with
// one reference. The window library registers the element classes; a name registered twice keeps its
// first factory.
using ElementFactory = DependencyObject* (*)();
void RegisterElementFactory(const wchar_t* name, ElementFactory factory);
void UnregisterElementFactory(const wchar_t* name);
DependencyObject* CreateElementByName(const wchar_t* name);

}  // namespace PubQuillon
